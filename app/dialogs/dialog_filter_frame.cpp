/*
 * Carries a built-in filter dialog from showing to applying. Showing positions the window and
 * calls onShown, which may start the timer; a subclass can mark itself dirty on a change and let a
 * later tick decide when UpdateChild reaches its drawPreview. applyFront first ends all previews,
 * then runs the filter callback inside the cursor, progress and timing spans its flags ask for.
 * The applying flag separates the two phases and is not cleared once set.
 */
#include "app/dialogs/dialog_filter_frame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/filter_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "vesk/core/wait_cursor.h"

namespace {

vesk::TTickSource gClock = nullptr;

} // namespace

DialogFilterFrame::DialogFilterFrame(QWidget* parent, TPlace place, TTable table, int base, int width)
    : DialogOptionFrame(parent, place, QSize()), table(table), base(base), width(width)
{
    vbox = new QVBoxLayout(this);
}

QSize DialogFilterFrame::sizeHint() const
{
    if (width <= 0) return QDialog::sizeHint();
    return QSize(vesk::CDovid::MagInt(width), 1);
}

void DialogFilterFrame::SetClock(vesk::TTickSource clock)
{
    gClock = clock;
}

uint64_t DialogFilterFrame::Now()
{
    return gClock ? gClock() : vesk::NTick();
}

WidgetCanvas* DialogFilterFrame::Canvas()
{
    CMainServices* main = MainServices();
    return main ? main->AC() : nullptr;
}

vesk::VormelCanvas* DialogFilterFrame::Controller()
{
    WidgetCanvas* c = Canvas();
    return c ? c->Canvas() : nullptr;
}

void DialogFilterFrame::UpdateChild()
{
    // The count rises only past this test, so requests refused during an apply or without a canvas
    // are not counted.
    if (applying || !Canvas()) return;
    ++previews;
    drawPreview();
}

void DialogFilterFrame::onShown()
{
    if (previewEnabled) startPreviewTimer(100);
}

void DialogFilterFrame::showEvent(QShowEvent* event)
{
    // Placed after the base handling, unlike the plain option dialogs.
    QDialog::showEvent(event);
    placeOnScreen();
    onShown();
}

void DialogFilterFrame::timerEvent(QTimerEvent* event)
{
    // Ticks of other timers, and a tick arriving after stopPreviewTimer has set timer to 0, are
    // dropped.
    if (timer == 0 || event->timerId() != timer || applying) return;
    if (!Canvas()) return;
    onTick();
}

QHBoxLayout* DialogFilterFrame::addRow(std::initializer_list<std::pair<QWidget*, int>> widgets)
{
    auto* row = new QHBoxLayout;
    for (const auto& [widget, stretch] : widgets) {
        if (widget)
            row->addWidget(widget, stretch);
        else
            row->addStretch(stretch);
    }
    vbox->addLayout(row);
    return row;
}

QSliderHD* DialogFilterFrame::newSlider(int min, int max, int value)
{
    auto* slider = new QSliderHD;
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(min, max);
    slider->setValue(value);
    return slider;
}

QLabel* DialogFilterFrame::newLabel(const QString& text)
{
    return new QLabel(text, this);
}

QCheckBox* DialogFilterFrame::addPreviewSwitch(int id)
{
    previewCheck = new QCheckBox(Str(id), this);
    previewCheck->setChecked(true);
    vbox->addWidget(previewCheck);
    // clicked fires when the user clicks but not on setChecked, so setting the switch from code
    // draws no preview.
    connect(previewCheck, &QCheckBox::clicked, this, [this](bool on) { onPreviewChecked(on); });
    return previewCheck;
}

void DialogFilterFrame::addButtons()
{
    NOkCancel(this, vbox);
}

void DialogFilterFrame::setMinimumPolicy()
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

void DialogFilterFrame::startPreviewTimer(int ms)
{
    // A restart replaces the running timer; clearing dirty keeps tickTwoWay idle until the next
    // markDirty.
    if (timer) killTimer(timer);
    timer = startTimer(ms, Qt::CoarseTimer);
    dirty = false;
}

void DialogFilterFrame::stopPreviewTimer()
{
    if (timer) killTimer(timer);
    timer = 0;
}

void DialogFilterFrame::markDirty()
{
    lastChange = Now();
    dirty = true;
}

bool DialogFilterFrame::delayedUpdate()
{
    // A missing controller, engine or system counts as false, which sends tickTwoWay to its
    // quiet-period branch.
    const vesk::VormelCanvas* c = Controller();
    const vesk::CDovidEngine* e = c ? c->Engine() : nullptr;
    const vesk::CDovidSystem* sys = e ? e->System() : nullptr;
    return sys && sys->viewDelay;
}

void DialogFilterFrame::tickTwoWay()
{
    if (!dirty) return;
    // With changes at 1000 and 1040 and ticks at 1060 and 1160, the quiet branch skips the first
    // tick (20 ms) and draws on the second (120 ms). Exactly 50 ms is still too short.
    if (delayedUpdate()) {
        UpdateChild();
        dirty = false;
    } else if (quietFor(50)) {
        updateWaiting();
        dirty = false;
    }
}

void DialogFilterFrame::updateWaiting()
{
    vesk::CWaitCursorScope wait;
    UpdateChild();
}

void DialogFilterFrame::onPreviewChecked(bool)
{
    updateWaiting();
}

void DialogFilterFrame::endPreview()
{
    stopPreviewTimer();
    previewEnabled = false;
    applying = true;
}

void DialogFilterFrame::failWarning()
{
    QMessageBox::warning(this, QString(), Trans_StrMain(700), QMessageBox::Ok);
}

void DialogFilterFrame::applyFront(const QString& label, unsigned flags,
                                   const std::function<bool(vesk::VormelCanvas*)>& apply)
{
    // Without a canvas the dialog keeps its previews. With one, main below cannot be null, because
    // Canvas() obtains the widget through MainServices().
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    endPreview();
    // The spans open as cursor, progress, timing and close in reverse order. The repaint lies
    // inside the timing, so the logged time includes it.
    const int wait = (flags & kWaitCursor) ? vesk::BeginWaitCursor() : 0;
    if (flags & kProgressSpan) BeforeQtProgress();
    CMainServices* main = MainServices();
    main->beginBench();
    const bool ok = apply(canvas->Canvas());
    if (!ok && (flags & kWarn)) failWarning();
    if (flags & kRepaint) canvas->checkRepaint();
    uint64_t ms = 0;
    main->endBench(label, ms);
    if (flags & kProgressSpan) AfterQtProgress();
    if (flags & kWaitCursor) vesk::EndWaitCursor(wait);
}

QString NSignedText(int v)
{
    // 5 gives "+5", 0 gives "0" and -3 gives "-3".
    return v > 0 ? QStringLiteral("+%1").arg(v) : QString::number(v);
}
