// The comic effect-line dialogs: focus lines converging on a centre, speed lines in one direction and
// burst lines radiating from a centre, drawn in the current colour onto the active layer.
//
// Unlike the other filter dialogs they draw their preview themselves into the filter view's work copies,
// on a 50 ms tick after 150 ms without slider movement, and OK fills the layer through a coverage image as
// one undo step. Each class keeps a random seed: the lines are drawn under a random guard seeded with it,
// so the preview and OK draw the same lines whatever other threads draw from the generator meanwhile.
#pragma once

#include <QString>

#include <vector>

#include "app/dialogs/dialog_filter_frame.h"
#include "vesk/geometry/rect.h"

class QLabel;
class QPushButton;
class WidgetLineConcentCenter;
class WidgetLineRyusenDir;

namespace vesk {
class CFilterLineBase;
} // namespace vesk

// The scale of the filter view's work copies at a zoom: 1 above 1/2, 2^-k for a zoom in (2^-(k+1), 2^-k]
// with k from 1 to 9, 1 again at 2^-10 and below.
double NLinePreviewScale(double zoom);

class DialogFilterLines : public DialogFilterFrame
{
    Q_OBJECT
public:
    // One slider row: its text id (base + n), range, the class's value static and its value at start.
    struct TRow
    {
        int text;
        int min, max;
        int* value;
        int initial;
    };
    enum TKind { Focus, Speed, Burst };

    // The centre in document pixels (focus and burst lines).
    double centreX = 0, centreY = 0;
    std::vector<QSliderHD*> sliders;
    std::vector<QLabel*> valueLabels;
    QPushButton* resetButton = nullptr;
    QPushButton* seedButton = nullptr;

    // Sets the centre from the canvas or the selection, then with reset the statics to their initial
    // values, then the sliders from the statics.
    void InitParam(bool reset);
    void UpdateCaption();
    // Copies every slider into its static; the seed stays.
    void SaveParam();
    void UpdateSeed();
    // The record filled from the sliders (and the centre or the direction).
    virtual void GetLineInfo(vesk::CFilterLineBase& record) = 0;
    void Filter() override;

    TKind kind() const { return lineKind; }
    int seed() const { return *seedValue; }
    // The value label text of row i for value v.
    QString valueText(size_t i, int v) const;

public Q_SLOTS:
    void onSliderMove(int value);
    void onSliderRelease();
    void onPushReset();
    void onPushSeed();

protected:
    DialogFilterLines(QWidget* parent, TPlace place, TKind kind, int base, int width, std::vector<TRow> rows,
                      int* seed);
    // The controls; left is the picker column (none for burst lines).
    void build(QWidget* picker, int pickerText, int resetText, int seedText);
    void setCentreFromCanvas();
    // The value statics and the seed back to their initial values.
    void resetStatics();
    void setSliders();

    void drawPreview() override;
    void onShown() override;
    void onTick() override;
    virtual void onReset();

    TKind lineKind;
    std::vector<TRow> rows;
    int* seedValue;
};

class DialogFilterLineConcent : public DialogFilterLines
{
    Q_OBJECT
public:
    explicit DialogFilterLineConcent(QWidget* parent);
    void GetLineInfo(vesk::CFilterLineBase& record) override;

    WidgetLineConcentCenter* picker;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gLength, gLenran, gWidth, gDensity, gDensran, gAspect, gSeed;

protected:
    void onReset() override;
};

class DialogFilterLineRyusen : public DialogFilterLines
{
    Q_OBJECT
public:
    explicit DialogFilterLineRyusen(QWidget* parent);
    ~DialogFilterLineRyusen() override;
    void GetLineInfo(vesk::CFilterLineBase& record) override;

    WidgetLineRyusenDir* picker;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gLength, gLenran, gWidth, gDensity, gDensran, gSeed;

protected:
    void onReset() override;
};

class DialogFilterLineUrchin : public DialogFilterLines
{
    Q_OBJECT
public:
    explicit DialogFilterLineUrchin(QWidget* parent);
    void GetLineInfo(vesk::CFilterLineBase& record) override;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gLength, gLenran, gWidth, gDensity, gDensran, gOfsran, gThick, gSeed;
};
