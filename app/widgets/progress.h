// The progress display that long engine operations on the UI thread report to. A caller opens a span with
// one of the Before functions, hands QtProgress to the engine as its progress callback, and closes the span
// with AfterQtProgress whatever the outcome. The bar appears on the first report after one second, the
// cancel dialog (in cancellable spans that allow it) on the first report after five; a cancel request turns
// the next report's result false. Each report runs the event loop once, letting user input through only
// where the user may act on the span (a cancellable span without a dialog, or once its dialog is up).
//
// Spans do not nest: a Before inside an open span restarts it and the first After ends it. The wait cursor
// does nest: every Before pushes one and every After pops one.
//
// Threads: the UI thread; the engine operation runs there too and the event loop re-enters from the
// callback.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/core/tick.h"

class QProgressBar;

class CancelDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CancelDialog(QWidget* parent);

    // Escape and the close button only hide the dialog; only the Cancel button cancels.
    void reject() override;

Q_SIGNALS:
    void canceled();

private Q_SLOTS:
    void onCancel();
};

class WidgetProcessing : public QWidget
{
    Q_OBJECT

public:
    static constexpr uint32_t kBarDelayMs = 1000;
    static constexpr uint32_t kDialogDelayMs = 5000;

    explicit WidgetProcessing(QWidget* parent = nullptr);

    // Opens a span without touching the wait cursor: start tick now, the four flags cleared.
    void StartProcessing();
    void StartProcessingCancelable(bool dialog);
    // Closes the span: the flags cleared, the bar and the dialog hidden.
    void EndProcessing();
    // Shows the bar, and the dialog where allowed, once their delays have passed.
    void MayVisibleLayter();
    // One pass of the event loop, with user input only where the span lets the user act.
    void ProcessEvent();
    // User input is let through: a cancellable span without a dialog, or once its dialog is up.
    bool UserInputAllowed() const { return cancelable && (!dialogAllowed || dialogShown); }
    // The report: false exactly when a cancel request has arrived in this span.
    bool Report(const vesk::CCallbackInfo& info);
    void Cancel() { cancelled = true; }

    bool Processing() const { return processing; }
    bool Cancelled() const { return cancelled; }
    bool DialogShown() const { return dialogShown; }
    QProgressBar* Bar() const { return bar; }
    CancelDialog* Dialog() const { return cancelDialog; }

    // The milliseconds the spans measure (null: vesk::NTick); tests set a clock of their own.
    static void SetClock(vesk::TTickSource clock);
    // Milliseconds from start to now on the 32-bit tick, right across its wrap.
    static uint32_t Elapsed(uint32_t start, uint32_t now) { return now - start; }

private:
    static uint32_t Now();
    void ClearFlags();

    QProgressBar* bar = nullptr;
    CancelDialog* cancelDialog = nullptr;
    uint32_t startTick = 0;
    bool processing = false;
    bool cancelable = false;
    bool dialogAllowed = false;
    bool dialogShown = false;
    bool cancelled = false;
};

// The one progress widget of the program, registered by the document area that owns it (null before).
WidgetProcessing* GetWidgetProcessing();
void NSetWidgetProcessing(WidgetProcessing* widget);

void BeforeQtProgress();
void BeforeQtProgressCancelable();
void BeforeQtProgressCancelableNoDialog();
void BeforeQtProgressVisible();
bool QtProgress(vesk::CCallbackInfo info);
void CancelProgress();
void AfterQtProgress();
