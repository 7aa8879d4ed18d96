// What every built-in filter dialog shares: the OK and Cancel row, texts from one block of a string table,
// the design width, the window position its class remembers for the run, the deferred preview on a 100 ms
// timer, and the apply wrapped in progress, timing and the failure warning.
//
// A dialog is made per command, run modally and deleted; the command puts the canvas into filter-preview
// mode first and drops the preview copies afterwards. Previews only change the filter view's work copies.
// While Filter runs, no preview is drawn: the progress callback lets timers run, and a preview tick then
// would redraw the work copies under the apply.
//
// Time is read through a settable clock so that the quiet periods can be tested without sleeping; a tick
// is delivered by sending a QTimerEvent with timerId() to the dialog.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

#include "app/dialogs/dialog_support.h"
#include "vesk/core/tick.h"

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QSliderHD;
class WidgetCanvas;

namespace vesk {
class VormelCanvas;
} // namespace vesk

class DialogFilterFrame : public DialogOptionFrame
{
    Q_OBJECT
public:
    using TTable = QString (*)(int);

    // The text of id base + n of the dialog's table.
    QString Str(int n) const { return table(base + n); }
    // Width of the design width in UI units, height 1 (the layout sets the height); no hint without width.
    QSize sizeHint() const override;

    // Draws the preview for the current values (or the unfiltered layer); nothing while Filter runs.
    void UpdateChild();
    // Applies the filter with the current values; called after the dialog was accepted.
    virtual void Filter() {}

    // The clock read for the quiet periods (null: the process tick).
    static void SetClock(vesk::TTickSource clock);
    static uint64_t Now();

    int timerId() const { return timer; }
    bool isDirty() const { return dirty; }
    // UpdateChild calls that drew something since construction.
    int previewCount() const { return previews; }

    // The active canvas widget and its controller, or null.
    static WidgetCanvas* Canvas();
    static vesk::VormelCanvas* Controller();

protected:
    DialogFilterFrame(QWidget* parent, TPlace place, TTable table, int base, int width);

    // The preview itself, for the current values, with an active canvas.
    virtual void drawPreview() {}
    // A tick of the dialog's own timer.
    virtual void onTick() {}
    // After positioning on show: by default the 100 ms timer when the preview is enabled.
    virtual void onShown();

    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // Layout helpers: the vertical box, a row of widgets with stretch factors, the preview switch and the
    // OK and Cancel row.
    QVBoxLayout* box() const { return vbox; }
    QHBoxLayout* addRow(std::initializer_list<std::pair<QWidget*, int>> widgets);
    QSliderHD* newSlider(int min, int max, int value);
    QLabel* newLabel(const QString& text);
    QCheckBox* addPreviewSwitch(int id);
    void addButtons();
    void setMinimumPolicy();

    void startPreviewTimer(int ms);
    void stopPreviewTimer();
    // A control changed: the time and dirty.
    void markDirty();
    void clearDirty() { dirty = false; }
    // More than ms since the last change.
    bool quietFor(uint64_t ms) const { return Now() - lastChange > ms; }
    // Whether the engine settings put response first ("view/delay").
    static bool delayedUpdate();
    // The rule of brightness and hue: at once on each tick in delayed-update mode, otherwise after 50 ms of
    // quiet under the wait cursor.
    void tickTwoWay();
    // UpdateChild under the wait cursor.
    void updateWaiting();
    // The preview switch was clicked: by default the preview (or the unfiltered layer) at once.
    virtual void onPreviewChecked(bool on);

    enum TApply : unsigned {
        kProgressSpan = 1, // BeforeQtProgress / AfterQtProgress around the apply
        kRepaint = 2,      // checkRepaint after the apply
        kWaitCursor = 4,   // the wait cursor around the whole apply
        kWarn = 8,         // a false result shows the failure warning
    };
    static constexpr unsigned kCommon = kProgressSpan | kRepaint | kWarn;
    // The common apply: stops the preview, then runs apply inside the spans flags asks for and logs the
    // elapsed time under label. Nothing without an active canvas.
    void applyFront(const QString& label, unsigned flags,
                    const std::function<bool(vesk::VormelCanvas*)>& apply);
    // Stops the timer and disables every preview for the rest of the dialog's life.
    void endPreview();
    void failWarning();

    bool previewEnabled = false;

public:
    // The preview switch, where the dialog has one.
    QCheckBox* previewCheck = nullptr;

private:
    TTable table;
    int base;
    int width;
    QVBoxLayout* vbox;
    int timer = 0;
    uint64_t lastChange = 0;
    bool dirty = false;
    bool applying = false;
    int previews = 0;
};

// The base the dialogs derive from: the frame with the class's own remembered position.
template <class D> class DialogFilterTpl : public DialogFilterFrame
{
protected:
    DialogFilterTpl(QWidget* parent, TTable table, int base, int width)
        : DialogFilterFrame(parent, TPlace{&D::gPosX, &D::gPosY, &D::gPosInit}, table, base, width)
    {
    }
};

// "+" before a positive value.
QString NSignedText(int v);
