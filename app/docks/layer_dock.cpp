/*
 * Builds the layer dock from a property panel, a list and a button bar, and supplies the dialog
 * for dropped files. A button press first ends any floating state and then calls a main window
 * slot by name, so this code needs no knowledge of the window's class. The button bar enables its
 * actions from what the active document's engine allows, and updatePanel must run again when that
 * changes. The dialog keeps its last choice and position in static members, shared by all its
 * instances.
 */
#include "app/docks/layer_dock.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMetaObject>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/kv_texts.h"
#include "app/strings/layer_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"

using namespace vesk;

namespace {

// The signature must be in Qt's normalized form, without spaces or parameter names, such as
// "onLayerMerge()". Methods inherited by the target are found too, and a null target gives false.
bool HasSlot(QObject* target, const char* signature)
{
    return target && target->metaObject()->indexOfMethod(signature) >= 0;
}

void EndFloating()
{
    if (CMainServices* m = MainServices()) m->endFloating(true);
}

} // namespace

// The parentheses are added here, so callers pass the bare name. True means that the slot was
// called, not that the command succeeded. The direct connection makes the command finish before
// this returns.
bool NInvokeMainCommand(const char* slot)
{
    QObject* main = Main();
    if (!HasSlot(main, (QByteArray(slot) + "()").constData())) return false;
    return QMetaObject::invokeMethod(main, slot, Qt::DirectConnection);
}

// Looks for the overload that takes a bool: a slot declared without a parameter is not found here,
// and the call returns false.
bool NInvokeMainCommand(const char* slot, bool argument)
{
    QObject* main = Main();
    if (!HasSlot(main, (QByteArray(slot) + "(bool)").constData())) return false;
    return QMetaObject::invokeMethod(main, slot, Qt::DirectConnection, Q_ARG(bool, argument));
}

WidgetLayer::WidgetLayer(QWidget* parent) : QWidget(parent)
{
    // The three parts start without a parent; setLayout below makes this widget their parent, and
    // from then on it deletes them.
    panel = new WidgetLayerPanel(nullptr);
    list = new WidgetLayerList(nullptr);
    bottom = new WidgetLayerBottom(nullptr);
    auto* layout = new QVBoxLayout;
    layout->addWidget(panel, 1);
    layout->addWidget(list, 100);
    layout->addWidget(bottom, 1);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    setLayout(layout);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

QSize WidgetLayer::sizeHint() const
{
    return QSize(CDovid::MagInt(kHintWidth), CDovid::MagInt(240));
}

void WidgetLayer::OnResize()
{
    bottom->updatePanel();
    panel->updatePanel();
    list->OnResize();
}

void WidgetLayer::enterEvent(QEnterEvent*)
{
    mouseOver = true;
}

void WidgetLayer::leaveEvent(QEvent*)
{
    mouseOver = false;
}

void WidgetLayer::showEvent(QShowEvent* event)
{
    state.OnShow();
    QWidget::showEvent(event);
}

void WidgetLayer::hideEvent(QHideEvent* event)
{
    state.OnHide();
    QWidget::hideEvent(event);
}

WidgetLayerBottom::WidgetLayerBottom(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar;
    toolBar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    layout->addWidget(toolBar);
    setLayout(layout);

    // Each action uses one text for both its tool tip and its status tip and is connected to a
    // slot of this class. Placing it on the bar is a separate step below.
    auto make = [this](const char* icon, int tip, void (WidgetLayerBottom::*slot)()) {
        QAction* a = CreateAction(QString::fromLatin1(icon), QString(), toolBar, true);
        a->setToolTip(Str(tip));
        a->setStatusTip(Str(tip));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actAdd = make(":/images/icon_file", 10, &WidgetLayerBottom::onAdd);
    actAddLM = make(":/images/icon_layermask", 8, &WidgetLayerBottom::onAddLM);
    actAddFolder = make(":/images/icon_folder", 6, &WidgetLayerBottom::onAddFolder);
    actDuplicate = make(":/images/icon_copy", 1, &WidgetLayerBottom::onDuplicate);
    actMerge = make(":/images/icon_join", 2, &WidgetLayerBottom::onMerge);
    actRemove = make(":/images/icon_trash", 3, &WidgetLayerBottom::onRemove);
    actAdd8 = make(":/images/icon_8bit", 11, &WidgetLayerBottom::onAdd8);
    actAdd1 = make(":/images/icon_1bit", 12, &WidgetLayerBottom::onAdd1);
    toolBar->addAction(actAdd);
    toolBar->addAction(actAdd8);
    toolBar->addAction(actAdd1);
    toolBar->addSeparator();
    toolBar->addAction(actAddFolder);
    toolBar->addSeparator();
    toolBar->addAction(actDuplicate);
    toolBar->addAction(actMerge);
    toolBar->addSeparator();
    toolBar->addAction(actRemove);
    // All eight actions must exist by now, since updatePanel uses each of them without a null
    // check.
    updatePanel();
}

QString WidgetLayerBottom::Str(int n)
{
    return Trans_StrLayer(n);
}

void WidgetLayerBottom::updatePanel()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    // Null when the main services, the active canvas or its document is absent. Each test below
    // checks e first, so the engine is not called in that case.
    CDovidEngine* e = c && c->Canvas() ? c->Canvas()->Engine() : nullptr;
    const bool add = e && e->CanAddLayer();
    // The three plain layer kinds and the folder share one test; the mask has its own.
    actAdd->setEnabled(add);
    actAdd8->setEnabled(add);
    actAdd1->setEnabled(add);
    actAddFolder->setEnabled(add);
    actAddLM->setEnabled(e && e->CanAddLayerMask());
    actDuplicate->setEnabled(e && e->CanDuplicateLayer());
    actMerge->setEnabled(e && e->CanMergeDownLayer());
    actRemove->setEnabled(e && e->CanRemoveLayer());
}

// The add commands place the layer themselves, from the panel's Add Below box and the modifier keys.
void WidgetLayerBottom::onAdd()
{
    // Ended before the command, as in the other slots here, so that the command does not start
    // while something is still floating.
    EndFloating();
    NInvokeMainCommand("doLayerAddARGB", true);
}

void WidgetLayerBottom::onAdd8()
{
    EndFloating();
    NInvokeMainCommand("doLayerAddDensity", true);
}

void WidgetLayerBottom::onAdd1()
{
    EndFloating();
    NInvokeMainCommand("doLayerAdd1", true);
}

void WidgetLayerBottom::onAddLM()
{
    EndFloating();
    // Called without an argument, unlike the add commands that take a bool; the overload used must
    // match the parameters of the main window's slot.
    NInvokeMainCommand("onLayerAddLM");
}

void WidgetLayerBottom::onAddFolder()
{
    EndFloating();
    NInvokeMainCommand("doLayerAddFolder", true);
}

void WidgetLayerBottom::onDuplicate()
{
    EndFloating();
    NInvokeMainCommand("onLayerDuplicate");
}

void WidgetLayerBottom::onMerge()
{
    EndFloating();
    NInvokeMainCommand("onLayerMerge");
}

void WidgetLayerBottom::onRemove()
{
    EndFloating();
    NInvokeMainCommand("onLayerRemove");
}

DialogLayerDrop::DialogLayerDrop(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    radioAdd = new QRadioButton(Str(1));
    radioPattern = new QRadioButton(Str(2));
    // Preselects the choice of the last accepted drop. The dialog only reads gType; the drop
    // handler writes it after OK, so a cancel leaves the earlier choice in place.
    radioAdd->setChecked(gType == 0);
    radioPattern->setChecked(gType == 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout;
    layout->addWidget(radioAdd);
    layout->addWidget(radioPattern);
    auto* row = new QHBoxLayout;
    row->addWidget(buttons);
    layout->addLayout(row);
    setLayout(layout);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(Str(0));
}

QString DialogLayerDrop::Str(int n)
{
    // The dialog's texts start at 4900: the title is 4900 and the two choices are 4901 and 4902.
    return Trans_StrKV(4900 + n);
}

QSize DialogLayerDrop::sizeHint() const
{
    // The height of 1 is only a lower bound, because the layout's minimum size makes the dialog as
    // tall as its contents need.
    return QSize(CDovid::MagInt(240), 1);
}

void DialogLayerDrop::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first showing in a run has no stored place and is positioned relative to the main
    // window. Later dialogs, which may be new objects, open where the last one was hidden.
    if (!gPosInit)
        InitDialogPos(this, Main());
    else
        move(gPosX, gPosY);
}

void DialogLayerDrop::hideEvent(QHideEvent* event)
{
    // Runs however the dialog was closed, so a cancelled one also leaves its position for the
    // next.
    gPosX = pos().x();
    gPosY = pos().y();
    gPosInit = true;
    QDialog::hideEvent(event);
}
