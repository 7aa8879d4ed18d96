/*
 * Keeps a list of recent colours and lets the user pick, rename, delete or clear them. The list
 * widget owns the entries and passes mouse input to a palette view model, whose results come back
 * through handle; a result that picks a cell sets the foreground colour and refreshes the colour
 * dock. The surrounding dock widget edits the same entries directly. After such an edit it must
 * set or clear the model's active index, lay the list out again and update the two actions.
 */
#include "app/docks/colour_history.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"

using vesk::CDovid;

WidgetColorHistoryList::WidgetColorHistoryList(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    // The model gets the address of entries and not a copy, so the vector must stay a member of
    // this widget while its contents change.
    model.Initialize(bar, 0, &entries);
    connect(bar, &QScrollBar::valueChanged, this, &WidgetColorHistoryList::onScroll);
}

// Also called after entries are added or removed, with the widget's size unchanged, to give the
// model its size again and repaint. With a width of 300 and a strip of 20, the cells get 280 and
// the bar starts at x 280.
void WidgetColorHistoryList::OnResize()
{
    const int strip = CDovid::MagInt(20);
    bar->setGeometry(width() - strip, 0, strip, height());
    model.OnResize(width() - strip, height());
    repaint();
}

void WidgetColorHistoryList::setActiveIndex(int i)
{
    if (i < 0 || i >= int(entries.size())) return;
    // The control gets the colour first, since OnSpoit makes the colour dock take it from there.
    // The history order stays as it is.
    vesk::AM()->Control()->SetColor(entries[size_t(i)].color);
    if (WidgetColor* colour = Man()->Color()) colour->OnSpoit();
    model.SetActiveIndex(i);
}

void WidgetColorHistoryList::onScroll(int value)
{
    // When the bar itself sent the value this changes nothing, and Qt emits no second
    // valueChanged, so the connection does not loop. A direct call moves the bar here.
    bar->setValue(value);
    update();
}

void WidgetColorHistoryList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Stays null when there is no active canvas or no document in it; the list is then drawn
    // without colour management.
    vesk::CDovidEngineCMS* cms = nullptr;
    if (WidgetCanvas* canvas = MainServices() ? MainServices()->AC() : nullptr)
        if (canvas->Canvas()) cms = canvas->Canvas()->Engine()->CMS();
    model.UpdateView(&painter, cms);
    model.OnResize(width() - CDovid::MagInt(20), height());
}

void WidgetColorHistoryList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

namespace {

int Round(double v)
{
    return int(std::lround(v));
}

} // namespace

void WidgetColorHistoryList::handle(const vesk::TPaletteResult& result)
{
    // Code 1 is the only result that picks an entry. Other results still repaint, as the press or
    // release may have changed what the model shows.
    if (result.code == 1) setActiveIndex(result.index);
    repaint();
}

void WidgetColorHistoryList::mousePressEvent(QMouseEvent* event)
{
    // 2 stands for the right button and 1 for every other, the middle one included. The value is
    // not reset on release, so moves and the release report the button of the last press.
    m_button = event->button() == Qt::RightButton ? 2 : 1;
    const QPointF p = event->position();
    handle(model.OnMouseDown(Round(p.x()), Round(p.y()), m_button));
}

void WidgetColorHistoryList::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    model.button = m_button;
    model.OnMouseMove(Round(p.x()), Round(p.y()));
    repaint();
}

void WidgetColorHistoryList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    handle(model.OnMouseUp(Round(p.x()), Round(p.y()), m_button));
}

namespace {

// Empty or non-numeric text gives 0, and so does a number too large for an int. Other numbers are
// clamped: 300 becomes 255 and -5 becomes 0.
int FieldByte(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    return ok ? std::clamp(v, 0, 255) : 0;
}

} // namespace

// A double click names and recolours the active entry in the palette's name dialog; the press that a
// double click also sends is dropped so that it does not start a drag.
void WidgetColorHistoryList::mouseDoubleClickEvent(QMouseEvent*)
{
    model.OnDoubleClick();
    const int i = model.activeIndex;
    if (i < 0 || i >= int(entries.size())) return;
    vesk::CDovidPalette& entry = entries[size_t(i)];
    auto* dialog = new DialogPaletteName(window());
    dialog->setWindowTitle(Trans_StrPalette(101));
    dialog->editName->setText(QString::fromStdWString(entry.name));
    const uint32_t w = entry.color.Word();
    dialog->editR->setText(QString::number((w >> 16) & 0xFF));
    dialog->editG->setText(QString::number((w >> 8) & 0xFF));
    dialog->editB->setText(QString::number(w & 0xFF));
    if (dialog->exec() == QDialog::Accepted) {
        entry.name = dialog->editName->text().toStdWString();
        // The top byte is set to 0xFF, so an accepted edit makes the entry opaque. Red 255, green
        // 128 and blue 0 give 0xFFFF8000. The entry keeps its place even if another one has the
        // same colour.
        entry.color = vesk::TBpp32::FromWord(0xFF000000u | uint32_t(FieldByte(dialog->editR)) << 16 |
                                             uint32_t(FieldByte(dialog->editG)) << 8 |
                                             uint32_t(FieldByte(dialog->editB)));
        vesk::AM()->Control()->SetColor(entry.color);
        if (WidgetColor* colour = Man()->Color()) colour->OnSpoit();
        if (WidgetPalette* palette = Man()->Palette()) palette->syncPalette();
        repaint();
    }
    delete dialog;
}

void WidgetColorHistoryList::enterEvent(QEnterEvent* event)
{
    m_mouseInside = true;
    QWidget::enterEvent(event);
}

void WidgetColorHistoryList::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    QWidget::leaveEvent(event);
}

WidgetColorHistory::WidgetColorHistory(QWidget* parent) : QWidget(parent)
{
    // Closed until the saved layout says otherwise.
    m_state.SetHidden(true);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    list = new WidgetColorHistoryList(this);
    toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    layout->addWidget(list, 100);
    layout->addWidget(toolBar, 1);
    deleteAction = CreateAction(QStringLiteral(":/images/icon_trash"), QString(), this, true);
    deleteAction->setStatusTip(Str(201));
    connect(deleteAction, &QAction::triggered, this, &WidgetColorHistory::onDelete);
    clearAction = CreateAction(QStringLiteral(":/images/icon_reset"), QString(), this, true);
    clearAction->setStatusTip(Str(202));
    connect(clearAction, &QAction::triggered, this, &WidgetColorHistory::onClear);
    toolBar->addAction(deleteAction);
    toolBar->addAction(clearAction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Needs both actions to exist; the list is still empty here, so they start disabled.
    updateControl();
}

// A colour already listed is moved to the front by erasing the old entry and inserting a new one,
// so a name given to the old entry is replaced by NONAME. The whole colour word is compared. A new
// colour in a list of 256 first cuts it to 255, dropping the oldest, and the insert brings it back
// to 256.
void WidgetColorHistory::onAdd()
{
    std::vector<vesk::CDovidPalette>& entries = list->entries;
    const vesk::CDovidPalette entry(vesk::AM()->Control()->Color(), L"NONAME");
    auto same = std::find_if(entries.begin(), entries.end(), [&](const vesk::CDovidPalette& p) {
        return p.color.Word() == entry.color.Word();
    });
    if (same != entries.end()) {
        entries.erase(same);
    } else if (int(entries.size()) >= WidgetColorHistoryList::kMaxEntries) {
        entries.resize(WidgetColorHistoryList::kMaxEntries - 1);
    }
    entries.insert(entries.begin(), entry);
    list->model.SetActiveIndex(0);
    list->OnResize();
    updateControl();
}

void WidgetColorHistory::onDelete()
{
    const int i = list->model.activeIndex;
    if (i < 0 || i >= int(list->entries.size())) return;
    list->entries.erase(list->entries.begin() + i);
    // The entries behind i have moved down by one: after deleting entry 2, the former entry 3 has
    // index 2. Keeping the old index would leave a colour chosen that the user did not pick.
    list->model.ClearIndex();
    list->OnResize();
    updateControl();
}

void WidgetColorHistory::onClear()
{
    if (QMessageBox::question(this, QString(), Str(200), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    list->entries.clear();
    list->model.ClearIndex();
    list->OnResize();
    updateControl();
    // A cleared history stays cleared even when the program does not end normally.
    if (CMainServices* m = MainServices()) m->saveSettingsColorHistory();
}

// Both actions depend only on the list having entries, not on one being chosen; onDelete checks
// the index itself.
void WidgetColorHistory::updateControl()
{
    const bool any = !list->entries.empty();
    deleteAction->setEnabled(any);
    clearAction->setEnabled(any);
}

QString WidgetColorHistory::Str(int id)
{
    return Trans_StrPalette(id);
}

QSize WidgetColorHistory::sizeHint() const
{
    return QSize(CDovid::MagInt(200), CDovid::MagInt(55));
}

void WidgetColorHistory::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

void WidgetColorHistory::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}
