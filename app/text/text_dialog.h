// The "Edit Text" dialog of the text tool: it styles one text block (of a text layer or of a text object of
// a vector layer) and previews every change on that item a second after the last change, or at the next
// tick for colour and rotation commits. The process-wide font list that fills its font combo lives here.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/core/tick.h"
#include "vesk/image/image_view.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class DialogText;
class WidgetCanvas;

namespace vesk {
class CDovidEngine;
class CDovidLayer;
class CDovidUndo;
class CTextBalloon;
} // namespace vesk

// A colour swatch of the text dialog; a click opens the system colour dialog for the bound colour.
class WidgetTextColor : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetTextColor(QWidget* parent);

    vesk::TBpp32* color = nullptr;

    QSize sizeHint() const override;

public Q_SLOTS:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CImageView mImage;
};

// The item a dialog edits: a text layer, or a text object of a vector layer (object >= 0).
struct TTextTarget
{
    vesk::CDovidEngine* engine = nullptr;
    int layer = -1;
    int object = -1;
};

DialogText* GetTextDialog();
extern vesk::TBpp32 gTextColor;

class DialogText : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxTextSize = 1024;
    // The size field's validator minimum; a size that is no number or below it stores this.
    static constexpr double MinTextSize = 0.1;

    explicit DialogText(QWidget* parent);
    ~DialogText() override;
    static QString Str(int n);

    void InitStyle(bool antialias);
    void GetStyle(const vesk::CTextBalloon& block);
    void SetStyle(vesk::CTextBalloon& block);
    bool LinesOK() const;
    void fontSelected(int index);
    void updateControl();
    void OnChanged();
    void OnChanged2();
    void openSettings();
    void saveSettings();
    // The item the preview writes to; without one the preview does nothing.
    void SetTarget(const TTextTarget& target) { mTarget = target; }
    const TTextTarget& Target() const { return mTarget; }
    // The millisecond tick the preview rule reads (tests set their own clock).
    void SetClock(vesk::TTickSource clock) { mClock = clock; }
    // Whether a preview is pending.
    bool Pending() const { return mChanged; }
    // Runs the preview rule once, as the timer does.
    void PreviewTick();

    // Edits the text layer at index of the document: the preview goes to it, Cancel puts it back exactly,
    // OK records one undo step.
    static void Execute(vesk::CDovidEngine* engine, vesk::CDovidUndo* undo, vesk::CDovidLayer* layer,
                        int index);
    // Edits the text object at object of the vector layer at layer the same way; false when there is none.
    static bool ExecuteVector(vesk::CDovidEngine* engine, vesk::CDovidUndo* undo, int layer, int object);
    // A new text layer at the image point (x, y) of the canvas: Cancel removes it again and reactivates the
    // layer active before, OK records the addition as one undo step. The views are refreshed after both.
    static void ExecuteNew(WidgetCanvas* canvas, int x, int y, bool antialias);

    // The font list.
    static void InitFontList();
    static void UpdateFontList();
    static bool FontExists(const vesk::nstring& name, int* index);
    static int Fontname2Charset(const vesk::nstring& name);
    // The font a text starts with: the painter's choice (made in this run or stored from an earlier one),
    // else the family the program's own texts are shown in (the list's first family may be a symbol
    // font), else the list's first.
    static int StartFontIndex();

    static std::vector<vesk::nstring> g_fontListName;
    static std::vector<int> g_fontListCharset;
    static bool g_firstTextDialog;

    static vesk::TBpp32 gEdgeColor[2];
    static int gLastFontIndex;
    // Whether gLastFontIndex is the painter's choice: a font picked in this run, or the stored family found
    // in the list by the settings. Until then gLastFontIndex is not used.
    static bool gFontChosen;
    static double gLastFontSize;
    static int gLastFontUnit;
    static bool gLastFontAA;
    static int gLastSpacingChar;
    static int gLastSpacingLine;
    static int gLastAlignIndex;
    static bool gLastBold, gLastItalic, gLastStrike;
    static int gPosX, gPosY, gPosWidth, gPosHeight;
    static bool gPosInit;

    QComboBox* fontCombo = nullptr;
    QPushButton* searchButton = nullptr;
    QComboBox* sizeCombo = nullptr;
    QToolButton* minusButton = nullptr;
    QToolButton* plusButton = nullptr;
    QComboBox* unitCombo = nullptr;
    QCheckBox* checkAA = nullptr;
    QSpinBox* spacingChar = nullptr;
    QSpinBox* spacingLine = nullptr;
    QComboBox* alignCombo = nullptr;
    QCheckBox* checkBold = nullptr;
    QCheckBox* checkItalic = nullptr;
    QCheckBox* checkStrike = nullptr;
    WidgetTextColor* textColor = nullptr;
    QLabel* edgeWidthLabel[2] = {};
    QSpinBox* edgeWidth[2] = {};
    QLabel* edgeColorLabel[2] = {};
    WidgetTextColor* edgeColor[2] = {};
    QPushButton* clearButton = nullptr;
    QPushButton* swapButton = nullptr;
    QSlider* rotSlider = nullptr;
    QComboBox* rotCombo = nullptr;
    QPlainTextEdit* textEdit = nullptr;
    QDialogButtonBox* buttons = nullptr;

protected:
    void timerEvent(QTimerEvent* event) override;
    QSize sizeHint() const override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public Q_SLOTS:
    void onFontSelect(int index);
    void onFontPreview(bool);
    void onCharSize();
    void onCharSpacing(int value);
    void onLineSpacing(int value);
    void onEdge(int);
    void onClear(bool);
    void onSwap(bool);
    void onBoldItalicStrike();
    void onSizeMinus();
    void onSizePlus();
    void onSliderRot(int value);
    void onSliderRotDone();
    void onComboRot(int);
    void onComboRot2(const QString&);

private:
    // The size field's number; one that is no number or below the minimum reads as the minimum.
    double SizeValue() const;
    void Preview();

    int mTimer = 0;
    uint64_t mChangeTime = 0;
    bool mChanged = false;
    vesk::TTickSource mClock = nullptr;
    TTextTarget mTarget;
};
