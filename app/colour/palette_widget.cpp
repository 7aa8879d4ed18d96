#include "app/colour/palette_widget.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/palette_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/pointer_round.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"

using vesk::CDovid;
using vesk::CDovidPalette;
using vesk::TBpp32;

namespace {

int FieldByte(const QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    return ok ? (v & 0xFF) : 0;
}

TBpp32 DialogColour(const DialogPaletteName& d)
{
    return TBpp32::FromWord(0xFF000000u | uint32_t(FieldByte(d.editR)) << 16 |
                            uint32_t(FieldByte(d.editG)) << 8 | uint32_t(FieldByte(d.editB)));
}

void FillChannels(DialogPaletteName& d, TBpp32 c)
{
    const uint32_t w = c.Word();
    d.editR->setText(QString::number((w >> 16) & 0xFF));
    d.editG->setText(QString::number((w >> 8) & 0xFF));
    d.editB->setText(QString::number(w & 0xFF));
}

void SavePalettes()
{
    if (CMainServices* services = MainServices()) services->saveSettingsColorPalette();
}

} // namespace

WidgetPaletteList::WidgetPaletteList(QWidget* parent, WidgetPalette* owner_) : QWidget(parent), owner(owner_)
{
    setAttribute(Qt::WA_MouseTracking);
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    model.Initialize(bar, 0, &palettes[0]);
    connect(bar, &QScrollBar::valueChanged, this, &WidgetPaletteList::onScroll);
}

QString WidgetPaletteList::GroupName() const
{
    return QStringLiteral("#%1").arg(activeGroup + 1);
}

void WidgetPaletteList::BindGroup(int i)
{
    model.Initialize(bar, 0, &palettes[size_t(i)]);
    model.ClearIndex();
    activeGroup = i;
}

void WidgetPaletteList::OnResize()
{
    const int sw = CDovid::MagInt(20);
    bar->setGeometry(width() - sw, 0, sw, height());
    model.OnResize(width() - sw, height());
    update();
}

void WidgetPaletteList::resizeEvent(QResizeEvent*)
{
    OnResize();
}

void WidgetPaletteList::onScroll(int value)
{
    bar->setValue(value);
    update();
}

void WidgetPaletteList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WidgetCanvas* canvas = MainServices() ? MainServices()->AC() : nullptr;
    vesk::CDovidEngine* engine = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    model.UpdateView(&painter, engine ? engine->CMS() : nullptr);
}

void WidgetPaletteList::setActiveIndex(int i)
{
    if (!ValidIndex(i)) return;
    vesk::AM()->Control()->SetColor(Group()[size_t(i)].color);
    NColourDockSpoit();
    model.SetActiveIndex(i);
    if (owner) owner->updateControl();
}

void WidgetPaletteList::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    pressButton = event->button() == Qt::RightButton ? 2 : 1;
    const vesk::TPaletteResult r = model.OnMouseDown(p.x(), p.y(), pressButton);
    if (r.code == 1) setActiveIndex(r.index);
    update();
}

void WidgetPaletteList::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseMove(p.x(), p.y());
    update();
    if (owner) owner->updateControl();
}

void WidgetPaletteList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    const vesk::TPaletteResult r = model.OnMouseUp(p.x(), p.y(), pressButton);
    if (r.code == 1) setActiveIndex(r.index);
    update();
}

void WidgetPaletteList::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!ValidIndex(model.activeIndex)) return;
    CDovidPalette& entry = Group()[size_t(model.activeIndex)];
    auto* dialog = new DialogPaletteName(window());
    dialog->setWindowTitle(Trans_StrPalette(101));
    FillChannels(*dialog, entry.color);
    dialog->editName->setText(QString::fromStdWString(entry.name));
    if (dialog->exec() == QDialog::Accepted) {
        entry.name = dialog->editName->text().toStdWString();
        entry.color = DialogColour(*dialog);
        vesk::AM()->Control()->SetColor(entry.color);
        NColourDockSpoit();
        if (owner) owner->syncPalette();
        update();
    }
    delete dialog;
}

void WidgetPaletteList::enterEvent(QEnterEvent*)
{
    hover = true;
    if (owner) owner->updateControl();
}

void WidgetPaletteList::leaveEvent(QEvent*)
{
    hover = false;
    if (owner) owner->updateControl();
}

WidgetPalette::WidgetPalette(QWidget* parent) : QWidget(parent)
{
    list = new WidgetPaletteList(this, this);
    toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    combo = new QComboBox(this);
    for (int i = 0; i < WidgetPaletteList::kGroups; ++i)
        combo->addItem(QString());
    combo->setMinimumWidth(CDovid::MagInt(40));
    combo->setMaxVisibleItems(40);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    actAdd = CreateAction(QStringLiteral(":/images/icon_file"), QString(), this, true);
    actAdd->setStatusTip(Trans_StrPalette(0));
    actDelete = CreateAction(QStringLiteral(":/images/icon_trash"), QString(), this, true);
    actDelete->setStatusTip(Trans_StrPalette(1));
    labelName = new QLabel(QStringLiteral("---"), this);
    labelName->setMargin(2);
    labelName->setWordWrap(true);
    toolBar->addWidget(combo);
    toolBar->addAction(actAdd);
    toolBar->addAction(actDelete);
    toolBar->addSeparator();
    toolBar->addWidget(labelName);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(list, 100);
    layout->addWidget(toolBar, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    connect(combo, &QComboBox::activated, this, &WidgetPalette::onComboSelect);
    connect(actAdd, &QAction::triggered, this, &WidgetPalette::onAdd);
    connect(actDelete, &QAction::triggered, this, &WidgetPalette::onDelete);
    updateGroupName();
    updateControl();
}

QSize WidgetPalette::sizeHint() const
{
    return QSize(CDovid::MagInt(200), CDovid::MagInt(55));
}

void WidgetPalette::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetPalette::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

void WidgetPalette::syncPalette()
{
    const uint32_t rgb = vesk::AM()->Control()->Color().Word() & 0xFFFFFFu;
    const std::vector<CDovidPalette>& group = list->Group();
    int found = -1;
    for (size_t i = 0; i < group.size() && found < 0; ++i)
        if ((group[i].color.Word() & 0xFFFFFFu) == rgb) found = int(i);
    if (found >= 0)
        list->model.SetActiveIndex(found);
    else
        list->model.ClearIndex();
    updateControl();
    list->update();
}

void WidgetPalette::updateControl()
{
    actAdd->setEnabled(true);
    actDelete->setEnabled(list->model.activeIndex >= 0);
    const std::vector<CDovidPalette>& group = list->Group();
    const auto valid = [&](int i) { return i >= 0 && i < int(group.size()); };
    QString name = QStringLiteral("---");
    if (list->hover && valid(list->model.hoverIndex))
        name = QString::fromStdWString(group[size_t(list->model.hoverIndex)].name);
    else if (valid(list->model.activeIndex))
        name = QString::fromStdWString(group[size_t(list->model.activeIndex)].name);
    labelName->setText(name);
}

void WidgetPalette::updateGroupName()
{
    for (int i = 0; i < WidgetPaletteList::kGroups; ++i)
        combo->setItemText(i, QStringLiteral("#%1 ").arg(i + 1) + groupNames[size_t(i)]);
}

void WidgetPalette::onComboSelect(int index)
{
    afterSelectCombo(index);
}

void WidgetPalette::afterSelectCombo(int index)
{
    if (index >= 0 && index < WidgetPaletteList::kGroups) {
        list->BindGroup(index);
        list->update();
    }
    list->OnResize();
    updateControl();
}

void WidgetPalette::onAdd()
{
    const TBpp32 colour = vesk::AM()->Control()->Color();
    auto* dialog = new DialogPaletteName(window());
    dialog->setWindowTitle(Trans_StrPalette(100));
    FillChannels(*dialog, colour);
    if (dialog->exec() == QDialog::Accepted) {
        std::vector<CDovidPalette>& group = list->Group();
        group.emplace_back(DialogColour(*dialog), dialog->editName->text().toStdWString());
        list->model.SetActiveIndex(int(group.size()) - 1);
        list->OnResize();
        vesk::AM()->Control()->SetColor(group.back().color);
        NColourDockSpoit();
        syncPalette();
        updateControl();
        SavePalettes();
    }
    delete dialog;
}

void WidgetPalette::onDelete()
{
    const std::vector<CDovidPalette>& group = list->Group();
    const int i = list->model.activeIndex;
    if (i < 0 || i >= int(group.size())) return;
    const QString text =
        Trans_StrPalette(2) + QStringLiteral("\n\n") + QString::fromStdWString(group[size_t(i)].name);
    if (QMessageBox::question(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::NoButton) != QMessageBox::Ok)
        return;
    list->model.EraseActive();
    list->OnResize();
    syncPalette();
    list->update();
    SavePalettes();
}

void WidgetPalette::clearPalette()
{
    const QString text = Trans_StrPalette(3) + QStringLiteral("\n\n") + list->GroupName();
    if (QMessageBox::warning(Main(), QString(), text, QMessageBox::Ok | QMessageBox::Cancel,
                             QMessageBox::NoButton) != QMessageBox::Ok)
        return;
    list->Group().clear();
    list->OnResize();
    syncPalette();
}
