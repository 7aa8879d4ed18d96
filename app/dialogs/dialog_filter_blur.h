// The blur dialogs: a radius on a slider with a piecewise-linear scale. The Gaussian blur previews and
// applies through the filter front; the lens blur computes its preview progressively, one 100 ms slice per
// 50 ms tick, and applies with its own engine run.
#pragma once

#include "app/dialogs/dialog_filter_frame.h"
#include "engine/effect/lens_blur.h"
#include "vesk/geometry/curve.h"

class DialogFilterGauss : public DialogFilterTpl<DialogFilterGauss>
{
    Q_OBJECT
public:
    explicit DialogFilterGauss(QWidget* parent);
    void Filter() override;
    double gaussValue() const;
    void updateCaption();

    vesk::CLinearMapper mapper;
    QSliderHD* valueSlider;
    QLabel* valueLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gLastValue;

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
};

class DialogFilterLensBlur : public DialogFilterTpl<DialogFilterLensBlur>
{
    Q_OBJECT
public:
    explicit DialogFilterLensBlur(QWidget* parent);
    void Filter() override;
    double radiusValue() const;
    double brightValue() const;
    void updateCaption();
    // (Re)starts the preview computation on fresh work copies.
    void InitProgressPreview();
    // The radius the preview runs with (scaled to the work copies).
    int previewRadius() const { return lens.radius; }
    bool previewInProgress() const { return inProgress; }

    vesk::CLinearMapper mapper;
    vesk::CLensBlur lens;
    QSliderHD* radiusSlider;
    QSliderHD* brightSlider;
    QLabel* radiusLabel;
    QLabel* brightLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gLastRadius;

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
    void onPreviewChecked(bool on) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool inProgress = false;
};
