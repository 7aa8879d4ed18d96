// The traditional pattern dialog: one cell of one of 19 repeating patterns, drawn in two colours, tiled
// over the active layer within the selection through the pattern fill of the filter front. A strip of
// thumbnails beside the kind list picks the kind with a click.
//
// Sliders preview 500 ms after the last change (checked on a 100 ms tick); the kind, the transparent box and
// the colour buttons preview at once. Kind, size, angle and density are kept for the run, the colours not.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include "app/dialogs/dialog_filter_frame.h"
#include "engine/view/view_filter.h"
#include "vesk/image/image32.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollBar;

class WidgetWagara : public QWidget
{
public:
    explicit WidgetWagara(QWidget* parent);
    QSize sizeHint() const override;
    // The thumbnails of every kind, side by side in cells of c x c.
    void Generate();
    // The kind under a point of the widget, or -1 past the last thumbnail.
    int kindAt(int x) const;

    int cell;
    vesk::CImage32 strip;
    vesk::CImage32 surface;
    QScrollBar* scroll;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class DialogFilterWagara : public DialogFilterTpl<DialogFilterWagara>
{
    Q_OBJECT
public:
    static constexpr int kKinds = 19;

    explicit DialogFilterWagara(QWidget* parent);
    ~DialogFilterWagara() override;

    // One cell of the kind into the tile image (sized to the cell); colour 2 is transparent when asked.
    // A kind outside 0 ... 18 draws nothing.
    static void Generate(vesk::CImageTile32& image, int kind, int size, vesk::TBpp32 colour1,
                         vesk::TBpp32 colour2, int density, bool transparent);
    static bool densityEnabled(int kind) { return kind == 9; }

    void Filter() override;
    double getAngle() const;
    // The combo steps of a kind choice without the strip repaint.
    void Select(int kind);
    void updateCaption();
    // The pattern record from the controls and the two colours.
    void buildParam(vesk::CDovidViewFilter::CPatternParam& param);

    QComboBox* kindCombo;
    WidgetWagara* strip;
    QSliderHD* sizeSlider;
    QSliderHD* rotSlider;
    QSliderHD* densitySlider;
    QLabel* sizeLabel;
    QLabel* rotLabel;
    QLabel* densityLabel;
    QLabel* densityCaption;
    QCheckBox* transparentCheck;
    vesk::TBpp32 colour1, colour2;
    vesk::CDovidViewFilter::CPatternParam param;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gIndex, gSize, gRot, gDensity;

public Q_SLOTS:
    void onComboType(int kind);
    void onSizeChange(int value);
    void onRotChange(int value);
    void onDensityChange(int value);
    void onCheckTransparent();
    void onButtonExchange();
    void onButtonRandom();

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
};

// The dialog being shown; the strip's clicks choose its kind.
extern DialogFilterWagara* gDialogFilterWagara;
