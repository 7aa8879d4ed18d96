/*
 * Shows how far a long engine operation has come and tells the engine whether to go on. A Before
 * function pushes the wait cursor and starts a span on the registered widget; QtProgress then
 * hands each report to Report, which updates the bar and lets events run. The Cancel button and
 * CancelProgress merely set a flag, which Report answers with false, so the operation stops by its
 * own handling of that result. Without a registered widget the wait cursor still changes and
 * QtProgress answers true.
 */
#include "app/widgets/progress.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/glue/canvas_readers.h"
#include "app/strings/main_texts.h"
#include "vesk/core/wait_cursor.h"

namespace {

constexpr int kCancelTextId = 605;

vesk::TTickSource gClock = nullptr;
WidgetProcessing* gWidget = nullptr;
int gWaitCursor = 0;

} // namespace

CancelDialog::CancelDialog(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Trans_StrMain(kCancelTextId), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Bound to onCancel and not to reject, because reject is also where Escape ends up and must
    // not cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, &CancelDialog::onCancel);
    setModal(true);
}

void CancelDialog::reject()
{
    // The base reject is left out, so the dialog emits no rejected signal. dialogShown stays set,
    // so a dialog hidden this way does not come back in the same span, and user input stays let
    // through.
    hide();
}

void CancelDialog::onCancel()
{
    Q_EMIT canceled();
    hide();
}

WidgetProcessing::WidgetProcessing(QWidget* parent) : QWidget(parent), startTick(Now())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new QProgressBar(this);
    layout->addWidget(bar);
    cancelDialog = new CancelDialog(this);
    connect(cancelDialog, &CancelDialog::canceled, this, [this]() { cancelled = true; });
}

void WidgetProcessing::SetClock(vesk::TTickSource clock)
{
    gClock = clock;
}

uint32_t WidgetProcessing::Now()
{
    // Cut to 32 bits to suit the unsigned subtraction in Elapsed: a start of 4294967196 and a now
    // of 900 give 1000.
    return uint32_t(gClock ? gClock() : vesk::NTick());
}

void WidgetProcessing::ClearFlags()
{
    cancelable = false;
    dialogAllowed = false;
    dialogShown = false;
    cancelled = false;
}

void WidgetProcessing::StartProcessing()
{
    startTick = Now();
    processing = true;
    ClearFlags();
}

void WidgetProcessing::StartProcessingCancelable(bool dialog)
{
    StartProcessing();
    // Set after StartProcessing, which clears both flags.
    cancelable = true;
    dialogAllowed = dialog;
}

void WidgetProcessing::EndProcessing()
{
    processing = false;
    ClearFlags();
    hide();
    cancelDialog->hide();
}

void WidgetProcessing::MayVisibleLayter()
{
    // The difference of the 32-bit ticks, so that a span across the tick's wrap is measured right.
    const uint32_t elapsed = Elapsed(startTick, Now());
    // The comparison is strict: at exactly 1000 ms the bar stays hidden.
    if (isHidden() && elapsed > kBarDelayMs) show();
    if (dialogAllowed && !dialogShown && elapsed > kDialogDelayMs) {
        cancelDialog->show();
        dialogShown = true;
    }
}

void WidgetProcessing::ProcessEvent()
{
    // Input held back is not lost; Qt delivers it on a later pass that admits user input.
    QCoreApplication::processEvents(UserInputAllowed() ? QEventLoop::AllEvents
                                                       : QEventLoop::ExcludeUserInputEvents);
}

bool WidgetProcessing::Report(const vesk::CCallbackInfo& info)
{
    // The command's pool tasks may be writing the document while the report lets the window paint (the
    // bar repaints the window's dirty widgets at once as its value changes) and its events run: the readers
    // of every canvas keep to what they showed until the command ends.
    NCanvasReaders::CProgressEvents held;
    MayVisibleLayter();
    // Tested before this report's own event pass, so a click on Cancel handled in that pass still
    // gets true here and false from the next report.
    if (cancelled) return false;
    switch (info.kind) {
    case 0:
        bar->setFormat(QStringLiteral("%p%"));
        bar->setRange(0, 100);
        bar->setValue(int(info.percent));
        break;
    case 1:
        bar->setFormat(QStringLiteral("%v/%m"));
        // With a stepCount of 0 both ends are 0, which QProgressBar shows as a busy indicator.
        bar->setRange(0, info.stepCount);
        bar->setValue(info.step);
        break;
    case 2:
        bar->setFormat(QStringLiteral("%v"));
        bar->setRange(0, 100);
        // A bare count has no end to measure against, so the bar starts over at each hundred: a
        // count of 250 gives 50, in the text as well.
        bar->setValue(info.count % 100);
        break;
    default:
        break;
    }
    ProcessEvent();
    return true;
}

WidgetProcessing* GetWidgetProcessing()
{
    return gWidget;
}

void NSetWidgetProcessing(WidgetProcessing* widget)
{
    gWidget = widget;
}

void BeforeQtProgress()
{
    gWaitCursor = vesk::BeginWaitCursor();
    if (gWidget) gWidget->StartProcessing();
}

void BeforeQtProgressCancelable()
{
    gWaitCursor = vesk::BeginWaitCursor();
    if (gWidget) gWidget->StartProcessingCancelable(true);
}

void BeforeQtProgressCancelableNoDialog()
{
    gWaitCursor = vesk::BeginWaitCursor();
    if (gWidget) gWidget->StartProcessingCancelable(false);
}

void BeforeQtProgressVisible()
{
    BeforeQtProgress();
    // Shown at once; MayVisibleLayter then finds the bar visible and its delay plays no part.
    if (gWidget) gWidget->show();
}

bool QtProgress(vesk::CCallbackInfo info)
{
    return gWidget ? gWidget->Report(info) : true;
}

void CancelProgress()
{
    if (gWidget) gWidget->Cancel();
}

void AfterQtProgress()
{
    if (gWidget) gWidget->EndProcessing();
    vesk::EndWaitCursor(gWaitCursor);
}
