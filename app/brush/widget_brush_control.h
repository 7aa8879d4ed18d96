// The size and opacity controls of the brush dock: current size, opacity, stabiliser, anti-aliasing and
// the option slots of the current brush record, written in place so the next stroke uses them. The list
// panel refreshes them whenever the current brush changes.
#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "app/widgets/dock_panel_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;
class WidgetTrackbarSimple;
class WidgetTrackbarSimple2;

// Scrolls while its bar can still move in the wheel's direction and swallows the rest, so the wheel over
// the options never reaches the panel's size stepping.
class CustomScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class WidgetBrushControl : public QWidget
{
    Q_OBJECT

public:
    enum { OptionRows = 10 };

    explicit WidgetBrushControl(QWidget* parent = nullptr);
    ~WidgetBrushControl() override;

    QSize sizeHint() const override;
    CDockPanelState& state() { return m_state; }

    // Shows the current brush's size, opacity and options.
    void updateControl();
    void updateOption();
    void updateOptionValueCaption();
    // The seven-point size scale: a quarter of the bar is 12.55, its end 150, twice its width 2000.
    static void InitBrushSizeTrackbarRange(WidgetTrackbarSimple2* bar);

    // The size text as a number, -1 when it is not one.
    double getBrushSize() const;
    void setBrushSize(double size);
    double getBrushOpaque() const;
    void setBrushOpaque(double percent);
    void onWheel(bool down);
    void applyOption();
    // Run by the main window's 100 ms timer: applies slider moves 500 ms after the last one.
    void checkOptionChanged();
    void updateListPreview();

    // The clock of the option delay; null: the system tick.
    static void SetClock(std::function<uint64_t()> clock);

    WidgetTrackbarSimple2* sizeBar = nullptr;
    WidgetTrackbarSimple* opacityBar = nullptr;
    QLineEdit* sizeEdit = nullptr;
    QLabel* opacityLabel = nullptr;
    QComboBox* stabilizerCombo = nullptr;
    QWidget* aaRow = nullptr;
    QComboBox* aaCombo = nullptr;
    CustomScrollArea* optionArea = nullptr;
    QWidget* optionInner = nullptr;
    QLabel* noteLabel = nullptr;
    QLabel* optionName[OptionRows] = {};
    QSlider* optionSlider[OptionRows] = {};
    QCheckBox* optionCheck[OptionRows] = {};
    QLabel* optionValue[OptionRows] = {};
    bool optionChanged = false;

public Q_SLOTS:
    void increaseBrushSize() { onWheel(false); }
    void decreaseBrushSize() { onWheel(true); }
    void onEditChange();
    void onSlider(int value);
    void onOption();
    void onOption(int) { onOption(); }
    void onStabilizer(int index);
    void onAA(int index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CDockPanelState m_state;
    uint64_t lastOptionMove = 0;
    QVBoxLayout* optionLayout = nullptr;
};

// The one panel, for the track-bar callbacks; null before it is made.
extern WidgetBrushControl* gBrushControl;
extern int gWheelDeltaSum2;

void gBrushSizeChanged();
void gBrushSizeReleased();
void gBrushOpaqueChanged();
void gBrushOpaqueReleased();

// Takes a brush panel that is going away out of the panel registry, so that a later main window's start-up,
// which refreshes the brush panels before it registers its own, never reaches a freed one.
void NForgetBrushPanel(const QWidget* panel);

// A NUL-terminated wide string of 4-byte characters.
QString QS(const wchar_t* text);
