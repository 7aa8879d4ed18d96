/*
 * Edits the engine's active brush record from a column of controls and shows the record back in
 * them. A handler looks the record up with Active(), writes the new value, calls Sync and then,
 * where the change is visible elsewhere, refreshes the preview and the list. The record is looked
 * up afresh on each call because the selection can change in between, and handlers do nothing when
 * no brush is active. The track bars report through plain functions that reach the panel through
 * gBrushControl. Option sliders differ: their moves wait behind optionChanged until a release or
 * the timer check applies them.
 */
#include "app/brush/widget_brush_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/brush/brush_editor_port.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/brush/widget_brush_size.h"
#include "app/canvas/widget_canvas.h"
#include "app/strings/brush_edit_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/strings.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_info.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

WidgetBrushControl* gBrushControl = nullptr;
// Wheel movement not yet turned into a size step, in angleDelta units, where 120 is one notch of
// an ordinary mouse. It is signed, so turning back cancels what was collected.
int gWheelDeltaSum2 = 0;

namespace {

// Keeps the replaceable clock inside a function, so it is constructed on first use and SetClock
// works at any point of start-up. While it is empty, Now falls back to the engine tick.
std::function<uint64_t()>& Clock()
{
    static std::function<uint64_t()> clock;
    return clock;
}

uint64_t Now()
{
    return Clock() ? Clock()() : vesk::NTick();
}

WidgetBrushList* List()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

// Goes through the panel registry every time and gives null when the dock, its list or the active
// brush is absent, so callers need only test this one result. The registry itself must already
// exist.
vesk::CBrushInfo* Active()
{
    WidgetBrushList* list = List();
    return list ? list->activeBrush() : nullptr;
}

WidgetCanvas* Canvas()
{
    CMainServices* main = MainServices();
    return main ? main->AC() : nullptr;
}

// Typed, dragged, wheel-stepped and programmatic sizes pass through here before they are stored in
// curSize.
double ClampSize(double v)
{
    return std::clamp(v, vesk::CBrushInfo::MIN_SIZE, vesk::CBrushInfo::MAX_SIZE);
}

// Six significant digits without trailing zeros, which hides binary rounding: 3 * 0.1 is
// 0.30000000000000004 and prints as 0.3.
QString General(double v)
{
    return QString::number(v, 'g', 6);
}

// Writes made while the search results are shown belong to the full list too.
void Sync()
{
    if (WidgetBrushList* list = List()) list->SyncFiltered();
}

// Brings the other panels up to date after a finished change. The preview needs UpdateBrush before
// UpdateView, so that it paints from the changed record. Both panels may be absent.
void RefreshListPreview()
{
    WidgetBrushList* list = List();
    if (list) list->UpdateView();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        p->UpdateBrush();
        p->UpdateView();
    }
    if (list) list->UpdateCurrentThumbCache();
}

} // namespace

void CustomScrollArea::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    const int dy = event->angleDelta().y();
    // When the content fits, minimum equals maximum and neither test passes. A purely horizontal
    // turn has dy 0 and does not scroll either. The event is accepted in both cases, which keeps
    // Qt from offering it to the parent panel.
    const bool canMove =
        (dy > 0 && bar->value() > bar->minimum()) || (dy < 0 && bar->value() < bar->maximum());
    if (canMove) QScrollArea::wheelEvent(event);
    event->accept();
}

WidgetBrushControl::WidgetBrushControl(QWidget* parent) : QWidget(parent)
{
    gBrushControl = this;
    using vesk::CDovid;
    auto* layout = new QVBoxLayout(this);
    // The layer panel's narrow margins: the dock's first width leaves the choice boxes room for their
    // longest choice beside their labels.
    layout->setContentsMargins(4, 4, 4, 4);

    auto* row1 = new QHBoxLayout;
    sizeBar = new WidgetTrackbarSimple2(this);
    InitBrushSizeTrackbarRange(sizeBar);
    // Press and move share one function, so a click on the bar takes effect at once, like a drag.
    // The slower refreshes wait for the release function.
    sizeBar->pressCallback = gBrushSizeChanged;
    sizeBar->moveCallback = gBrushSizeChanged;
    sizeBar->releaseCallback = gBrushSizeReleased;
    sizeEdit = new QLineEdit(QStringLiteral("xxx"), this);
    sizeEdit->setMaximumWidth(CDovid::MagInt(35));
    // Wide enough for the inputs the clamp turns into sizes ("3000", "0.1"); the clamp does the rest.
    auto* validator = new QDoubleValidator(0.0, 9999.0, 1, sizeEdit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    sizeEdit->setValidator(validator);
    // Without an input method, digits arrive as plain key presses and reach the validator directly
    // instead of as composed text.
    sizeEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    row1->addWidget(sizeBar, 100);
    row1->addWidget(sizeEdit);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    opacityBar = new WidgetTrackbarSimple(this);
    opacityBar->bar.InitRange(0, 100, 100);
    opacityBar->bar.SetMinOp(1);
    opacityBar->bar.SetPos(0, 100);
    opacityBar->pressCallback = gBrushOpaqueChanged;
    opacityBar->moveCallback = gBrushOpaqueChanged;
    opacityBar->releaseCallback = gBrushOpaqueReleased;
    opacityLabel = new QLabel(QStringLiteral("100%"), this);
    row2->addWidget(opacityBar, 100);
    row2->addWidget(opacityLabel);
    layout->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    auto* stabLabel = new QLabel(Trans_StrMain(21), this);
    stabilizerCombo = new QComboBox(this);
    // Labels keep their words whole and take no more than them; the boxes beside them get the rest of the
    // dock's width, so that their longest choice shows whole where the words allow.
    stabLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    stabilizerCombo->setMinimumWidth(10);
    stabilizerCombo->setMaxVisibleItems(50);
    // The item order is a contract with the BrushLatency conversions used in updateControl and
    // onStabilizer. Index 0 is the text entry, values 0 to 40 take indices 1 to 41, and 50 to 100
    // in tens take 42 to 47. So value 7 sits at index 8 and 50 at index 42. Adding or moving an
    // item shifts the meaning of those after it.
    stabilizerCombo->addItem(Trans_StrKV(2201));
    for (int i = 0; i <= 40; ++i)
        stabilizerCombo->addItem(QString::number(i));
    for (int i = 50; i <= 100; i += 10)
        stabilizerCombo->addItem(QString::number(i));
    row3->addWidget(stabLabel, 0);
    row3->addWidget(stabilizerCombo, 1);
    layout->addLayout(row3);

    aaRow = new QWidget(this);
    auto* row4 = new QHBoxLayout(aaRow);
    row4->setContentsMargins(0, 0, 0, 0);
    auto* aaLabel = new QLabel(Trans_StrKV(2205), aaRow);
    aaCombo = new QComboBox(aaRow);
    aaLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    aaCombo->setMinimumWidth(10);
    aaCombo->setMaxVisibleItems(3);
    // The index is stored directly as the record's aa value, so these three entries must stay in
    // the order 0, 1, 2.
    aaCombo->addItem(Trans_StrKV(2201));
    aaCombo->addItem(Trans_StrKV(2206));
    aaCombo->addItem(Trans_StrKV(2207));
    row4->addWidget(aaLabel, 0);
    row4->addWidget(aaCombo, 1);
    layout->addWidget(aaRow);

    optionArea = new CustomScrollArea(this);
    optionArea->setFrameShape(QFrame::NoFrame);
    optionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionArea->setWidgetResizable(true);
    optionArea->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns and
    // deletes it.
    optionInner = new QWidget;
    optionLayout = new QVBoxLayout(optionInner);
    optionLayout->setContentsMargins(2, 2, 2, 2);
    optionLayout->setSpacing(0);
    noteLabel = new QLabel(QString::fromStdWString(vesk::S(vesk::kStrHintScriptBase)), optionInner);
    noteLabel->setWordWrap(true);
    noteLabel->setAlignment(Qt::AlignCenter);
    optionLayout->addWidget(noteLabel);
    // All rows are built once and reused. updateOption fills and shows as many as the brush has
    // options, so switching brushes creates no widgets. The slider and the check box share the
    // same stretch because only one of them is shown in a row.
    for (int k = 0; k < OptionRows; ++k) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        optionName[k] = new QLabel(QStringLiteral("Option"), optionInner);
        // The option's name keeps its words whole; the slider gives up the width.
        optionName[k]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        optionSlider[k] = new QSlider(Qt::Horizontal, optionInner);
        optionCheck[k] = new QCheckBox(optionInner);
        optionCheck[k]->hide();
        optionValue[k] = new QLabel(QStringLiteral("100"), optionInner);
        row->addWidget(optionName[k], 3);
        row->addWidget(optionSlider[k], 6);
        row->addWidget(optionCheck[k], 6);
        row->addWidget(optionValue[k], 2);
        optionLayout->addLayout(row);
        // valueChanged also covers keyboard and wheel moves, which never emit sliderReleased;
        // those are applied by checkOptionChanged. A released drag and a clicked check box are
        // applied immediately.
        connect(optionSlider[k], &QSlider::valueChanged, this, &WidgetBrushControl::onSlider);
        connect(optionSlider[k], &QSlider::sliderReleased, this, qOverload<>(&WidgetBrushControl::onOption));
        connect(optionCheck[k], &QCheckBox::clicked, this, qOverload<>(&WidgetBrushControl::onOption));
    }
    optionLayout->addStretch();
    optionArea->setWidget(optionInner);
    layout->addWidget(optionArea);
    layout->addStretch();
    setMinimumHeight(CDovid::MagInt(130));

    // Connected only after the boxes are filled: the first addItem moves the current index from -1
    // to 0, and with the slot attached that would overwrite the active brush's stabiliser.
    // textEdited, unlike textChanged, stays silent on setText, so the handlers can rewrite the
    // field without calling themselves.
    connect(sizeEdit, &QLineEdit::textEdited, this, &WidgetBrushControl::onEditChange);
    connect(stabilizerCombo, &QComboBox::currentIndexChanged, this, &WidgetBrushControl::onStabilizer);
    connect(aaCombo, &QComboBox::currentIndexChanged, this, &WidgetBrushControl::onAA);
}

WidgetBrushControl::~WidgetBrushControl()
{
    // Compared first, so that destroying an older panel does not clear the pointer to a newer one.
    if (gBrushControl == this) gBrushControl = nullptr;
    NForgetBrushPanel(this);
}

QSize WidgetBrushControl::sizeHint() const
{
    // Fixes only the preferred width, scaled with the interface; the height still comes from the
    // layout.
    return QSize(vesk::CDovid::MagInt(240), QWidget::sizeHint().height());
}

void WidgetBrushControl::SetClock(std::function<uint64_t()> clock)
{
    Clock() = std::move(clock);
}

void WidgetBrushControl::InitBrushSizeTrackbarRange(WidgetTrackbarSimple2* bar)
{
    if (!bar) return;
    vesk::CSingleTrackBar& b = bar->bar;
    // Clearing first lets the scale be set again on a bar that already has one. The segments grow
    // coarser to the right: the first half of the bar covers sizes up to 25, the second half 25 to
    // 150. The points beyond 1 lie past the bar's end, where a drag can continue up to 2000.
    b.ClearPosValue();
    b.AddPosValue(0, vesk::CBrushInfo::MIN_SIZE);
    b.AddPosValue(0.5, 25);
    b.AddPosValue(0.75, 50);
    b.AddPosValue(1, 150);
    b.AddPosValue(1.5, 500);
    b.AddPosValue(1.75, 1000);
    b.AddPosValue(2, 2000);
    b.SetMinValue(vesk::CBrushInfo::MIN_SIZE);
}

// Copies the record into the controls and never the other way. It ends in updateOption, so a
// slider move still waiting for its delay is replaced by the stored value.
void WidgetBrushControl::updateControl()
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    sizeBar->bar.SetValue(brush->curSize);
    sizeBar->update();
    opacityBar->bar.SetPos(0, brush->alpha * 100);
    opacityBar->update();
    const double size = brush->curSize;
    // From 15 upwards the fraction is cut, below that one decimal is kept: 20.7 shows as 20, and
    // 7.26 becomes 73 * 0.1 and shows as 7.3. Only the text is shortened; curSize keeps its full
    // value.
    if (size >= 15)
        sizeEdit->setText(QString::number(int(std::trunc(size))));
    else
        sizeEdit->setText(General(std::round(size * 10) * 0.1));
    opacityLabel->setText(QString::number(int(std::round(brush->alpha * 100))) + QStringLiteral(" %"));
    {
        // Without the blockers, showing a brush would run onStabilizer and onAA and write the
        // boxes' values back into it. An aa outside 0 to 2 is limited for display only and stays
        // as it is in the record.
        const QSignalBlocker a(stabilizerCombo), b(aaCombo);
        stabilizerCombo->setCurrentIndex(vesk::CDovidUI::BrushLatencyValueToIndex_Local(brush->correction));
        aaCombo->setCurrentIndex(std::clamp(brush->unified.strokes[0].aa, 0, 2));
    }
    updateOption();
    update();
}

void WidgetBrushControl::updateOption()
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    const vesk::CBrushProperty& p = brush->property;
    const int count = std::clamp(p.count, 0, int(OptionRows));
    // Slots marked fixed can be changed only when the first stroke has at least two materials; see
    // enabled below.
    const bool materials = brush->unified.strokes[0].MaterialNum() >= 2;
    for (int k = 0; k < OptionRows; ++k) {
        // Blocks onSlider, which would otherwise take the values loaded here for a user's move and
        // start the delay.
        const QSignalBlocker sb(optionSlider[k]), cb(optionCheck[k]);
        if (k >= count) {
            optionName[k]->hide();
            optionSlider[k]->hide();
            optionCheck[k]->hide();
            optionValue[k]->hide();
            continue;
        }
        const vesk::CBrushProperty::TSlot& s = p.slots[k];
        const bool check = p.TypeCheck(k);
        optionName[k]->show();
        optionSlider[k]->setVisible(!check);
        optionCheck[k]->setVisible(check);
        // The range goes in before the value. QSlider limits a value to its current range, so the
        // other order could cut it to the range of the brush shown before.
        optionSlider[k]->setMaximum(s.max);
        optionSlider[k]->setMinimum(s.min);
        optionSlider[k]->setValue(s.value);
        optionCheck[k]->setChecked(s.value == 1);
        optionName[k]->setText(Trans_BrushOptionName(s.name));
        optionName[k]->setToolTip(QString::fromStdWString(s.text));
        optionValue[k]->setVisible(!check);
        // The caption is offset by ref while the slider and the record hold the bare value: value
        // 5 with ref 10 reads 15. updateOptionValueCaption must use the same sum.
        optionValue[k]->setText(QString::number(s.value + s.ref));
        const bool enabled = !s.fixed || materials;
        optionName[k]->setEnabled(enabled);
        optionCheck[k]->setEnabled(enabled);
        optionSlider[k]->setEnabled(enabled);
    }
    noteLabel->setVisible(p.ScriptBaseEnabled(int(brush->type)));
    optionChanged = false;
    aaRow->setVisible(!brush->IsUnified());
    optionArea->setVisible(count > 0);
    optionInner->setVisible(count > 0);
    optionInner->adjustSize();
}

void WidgetBrushControl::updateOptionValueCaption()
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    const int count = std::clamp(brush->property.count, 0, int(OptionRows));
    // Reads the slider, not the record, so the number follows a drag before the value has been
    // applied.
    for (int k = 0; k < count; ++k)
        optionValue[k]->setText(QString::number(optionSlider[k]->value() + brush->property.slots[k].ref));
}

double WidgetBrushControl::getBrushSize() const
{
    bool ok = false;
    const double v = sizeEdit->text().toDouble(&ok);
    return ok ? v : -1.0;
}

// Writes the field itself instead of calling updateControl, so 20.5 stays readable as 20.5 and the
// option rows are left alone.
void WidgetBrushControl::setBrushSize(double size)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    size = ClampSize(size);
    sizeEdit->setText(General(size));
    brush->curSize = size;
    Sync();
    sizeBar->bar.SetValue(size);
    sizeBar->update();
    RefreshListPreview();
}

double WidgetBrushControl::getBrushOpaque() const
{
    // A percentage, matching setBrushOpaque; the record's alpha is the same value divided by 100.
    return opacityBar->bar.Pos(0);
}

void WidgetBrushControl::setBrushOpaque(double percent)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    percent = std::clamp(percent, 0.0, 100.0);
    brush->alpha = percent / 100;
    opacityBar->bar.SetPos(0, percent);
    // The bar keeps at least 1 %, and the brush follows it.
    brush->alpha = opacityBar->bar.Pos(0) / 100;
    Sync();
    updateControl();
    RefreshListPreview();
}

void WidgetBrushControl::onEditChange()
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    const QLocale c = QLocale::c();
    bool ok = false;
    double v = c.toDouble(sizeEdit->text(), &ok);
    // The retry accepts a decimal comma and a doubled point: "1,5" and "1..5" both become 1.5.
    // Text that still is not a number counts as 0, which the clamp turns into the smallest size.
    if (!ok) {
        QString t = sizeEdit->text();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        t.replace(QStringLiteral(".."), QStringLiteral("."));
        v = c.toDouble(t, &ok);
        if (!ok) v = 0;
    }
    const double clamped = ClampSize(v);
    // An out-of-range number is replaced in the field at once, but 0 is left standing. Otherwise
    // an emptied field, or the leading zero of "0.5", would be overwritten while the user is still
    // typing.
    if (clamped != v && v != 0) sizeEdit->setText(General(clamped));
    brush->curSize = clamped;
    Sync();
    sizeBar->bar.SetValue(clamped);
    sizeBar->update();
    RefreshListPreview();
}

void WidgetBrushControl::onWheel(bool down)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    bool ok = false;
    // Steps from the shown text, not from curSize: a brush of 20.7 shows 20 and steps to 21 or 19.
    double v = sizeEdit->text().toDouble(&ok);
    if (!ok) v = 0;
    // The comparisons differ at the boundaries so that a step down undoes a step up. 14.5 goes up
    // to 15 and 15 goes down to 14.5, while 15 goes up to 16.
    if (down)
        v -= v <= 1 ? 0.1 : v <= 15 ? 0.5 : 1;
    else
        v += v < 1 ? 0.1 : v < 15 ? 0.5 : 1;
    brush->curSize = ClampSize(v);
    Sync();
    updateControl();
    RefreshListPreview();
}

void WidgetBrushControl::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().isNull() && event->pixelDelta().isNull()) return;
    gWheelDeltaSum2 += event->angleDelta().y();
    // Small deltas from fine wheels and touchpads add up: two of 60 make one step. The sum is then
    // zeroed rather than reduced by 120, so a single delta of 240 also gives one step.
    if (std::abs(gWheelDeltaSum2) >= 120) {
        onWheel(gWheelDeltaSum2 < 0);
        gWheelDeltaSum2 = 0;
    }
    event->accept();
}

void WidgetBrushControl::onSlider(int)
{
    optionChanged = true;
    lastOptionMove = Now();
    updateOptionValueCaption();
}

void WidgetBrushControl::applyOption()
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    const int count = std::clamp(brush->property.count, 0, int(OptionRows));
    for (int k = 0; k < count; ++k) {
        // isHidden reports only the row's own hide call. isVisible would also be false while the
        // whole panel is hidden, and the values would then be skipped.
        if (!optionSlider[k]->isHidden())
            brush->property.slots[k].value = optionSlider[k]->value();
        else if (!optionCheck[k]->isHidden())
            brush->property.slots[k].value = optionCheck[k]->isChecked() ? 1 : 0;
    }
    Sync();
}

// Applies first and reloads afterwards, so the rows show what the record now holds. Clearing the
// flag keeps the timer from applying the same move again.
void WidgetBrushControl::onOption()
{
    vesk::CWaitCursorScope wait;
    applyOption();
    RefreshListPreview();
    updateOption();
    optionChanged = false;
}

void WidgetBrushControl::checkOptionChanged()
{
    // Each move restarts the wait. With the last move at 1000, the checks up to 1499 do nothing
    // and the first one from 1500 on applies the values.
    if (optionChanged && Now() - lastOptionMove >= 500) onOption();
}

void WidgetBrushControl::onStabilizer(int index)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    // The limit keeps the stored value within -1 to 100 whatever the conversion returns for the
    // index.
    brush->correction = std::clamp(vesk::CDovidUI::BrushLatencyIndexToValue_Local(index), -1, 100);
    Sync();
}

void WidgetBrushControl::onAA(int index)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    brush->unified.strokes[0].aa = index;
    Sync();
}

void WidgetBrushControl::updateListPreview()
{
    RefreshListPreview();
}

void WidgetBrushControl::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetBrushControl::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

// Runs on every step of a drag. It repaints the preview and the list but leaves UpdateBrush and
// the thumbnail cache to gBrushSizeReleased. updateControl sends the clamped size back to the bar
// and the field.
void gBrushSizeChanged()
{
    WidgetBrushControl* c = gBrushControl;
    vesk::CBrushInfo* brush = Active();
    if (!c || !brush) return;
    brush->curSize = ClampSize(c->sizeBar->bar.GetValue());
    Sync();
    c->updateControl();
    if (WidgetCanvas* canvas = Canvas()) canvas->onBrushSizeCenter(brush->curSize);
    if (WidgetBrushList* list = List()) list->UpdateView();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) p->UpdateView();
}

void gBrushSizeReleased()
{
    if (WidgetCanvas* canvas = Canvas()) canvas->onUpdate();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        p->UpdateBrush();
        p->UpdateView();
    }
    if (WidgetBrushList* list = List()) {
        list->UpdateCurrentThumbCache();
        list->UpdateView();
    }
}

void gBrushOpaqueChanged()
{
    WidgetBrushControl* c = gBrushControl;
    vesk::CBrushInfo* brush = Active();
    if (!c || !brush) return;
    // The bar counts in percent and the record in fractions: position 40 is stored as 0.4.
    brush->alpha = c->opacityBar->bar.Pos(0) / 100;
    Sync();
    c->updateControl();
}

void gBrushOpaqueReleased()
{
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        p->UpdateBrush();
        p->UpdateView();
    }
    // An open brush editor shows the same record, so it is told to take over the new opacity; a
    // hidden one is left alone.
    if (CBrushEditorPort* d = NBrushEditor(); d && d->Dialog()->isVisible()) d->FollowOpacity();
    if (WidgetBrushList* list = List()) {
        list->UpdateCurrentThumbCache();
        list->UpdateView();
    }
}

void NForgetBrushPanel(const QWidget* panel)
{
    CWindowManager* m = Man();
    const auto keep = [panel](auto* p) { return static_cast<const QWidget*>(p) == panel ? nullptr : p; };
    WidgetBrushControl* control = m->BrushControl();
    WidgetBrushPreview* preview = m->BrushPreview();
    WidgetBrushSize* size = m->BrushSize();
    // A panel that is not registered leaves the registry untouched. Otherwise a leftover panel's
    // destructor would register the current ones anew for nothing.
    if (control != panel && static_cast<QWidget*>(preview) != panel && static_cast<QWidget*>(size) != panel)
        return;
    // Init takes the complete set of panels, so each other entry is passed back unchanged and only
    // the matching one becomes null.
    m->Init(m->MainWnd(), m->Navi(), m->Layer(), m->Brush(), keep(control), keep(preview), keep(size),
            m->Color(), m->ColorHistory(), m->Palette(), m->Central(), m->Reference());
}

QString QS(const wchar_t* text)
{
    // A null pointer gives a null QString, so callers can pass optional text directly.
    if (!text) return QString();
    return QString::fromWCharArray(text);
}
