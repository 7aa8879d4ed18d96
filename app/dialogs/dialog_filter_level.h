// The levels dialog and, in its second mode, the line extraction: input black, midtone and white points
// (and for levels the output range) dragged over a histogram of the active layer, the canvas redrawn at
// every drag step.
#pragma once

#include <QWidget>

#include "app/dialogs/dialog_filter_frame.h"
#include "app/glue/vormel_filter.h"
#include "engine/filter/color_table.h"
#include "vesk/image/image_view.h"

class WidgetLevelTrackbar;

// The histogram of the active layer, collected once, with the range outside the input points shaded.
class WidgetHistogram : public QWidget
{
public:
    explicit WidgetHistogram(QWidget* parent);
    QSize sizeHint() const override;

    // Collects the histogram of the active canvas's active layer (with the wait cursor).
    void UpdateHist();
    // Redraws the picture for the input points black and white.
    void UpdateView(int black, int white);

    vesk::CImageView picture;
    vesk::VormelFilterHistogram histogram;
    void (*pressCallback)() = nullptr;
    void (*releaseCallback)() = nullptr;
    void (*moveCallback)() = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class DialogFilterLevel : public DialogFilterTpl<DialogFilterLevel>
{
    Q_OBJECT
public:
    // Mode 0 levels, 1 line extraction.
    DialogFilterLevel(int mode, QWidget* parent);
    ~DialogFilterLevel() override;

    vesk::CLevelTableInfo Info() const;
    double Gamma() const;
    // Redraws the histogram for the present input points.
    void UpdateHistogramView();
    void Filter() override;

    WidgetHistogram* histogramView;
    WidgetLevelTrackbar* inputBar;
    WidgetLevelTrackbar* outputBar;
    int mode;

    static int gPosX, gPosY;
    static bool gPosInit;
    // The dialog being built or shown; the handle callbacks reach it only through this.
    static DialogFilterLevel* gDialogLevel;

protected:
    void drawPreview() override;
    void onShown() override;
    void resizeEvent(QResizeEvent* event) override;
};

// What every handle event of both bars calls: the histogram and the preview for the dialog, if any.
void gLevelTrackChanged();
