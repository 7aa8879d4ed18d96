// Motion blur: the active layer blurred along one direction over a distance in pixels. A small preview
// shows the layer's thumbnail blurred on every paint; the canvas preview is optional and off at opening.
// The blur runs directly on the layer's tile image, recorded as one undo step.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include "app/dialogs/dialog_filter_frame.h"
#include "vesk/image/image_view.h"

class QCheckBox;
class QLabel;
class WidgetImageDir;

class WidgetMotionBlurPreview : public QWidget
{
public:
    explicit WidgetMotionBlurPreview(QWidget* parent);
    QSize sizeHint() const override { return mSize; }
    // The thumbnail blurred with the dialog's values into mImage; the old image without an active canvas.
    void updateImage();
    // The distance the thumbnail is blurred over.
    int lastDistance = 0;

    vesk::CImageView mView;
    QImage mImage;
    QSize mSize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class DialogFilterMotionBlur : public DialogFilterTpl<DialogFilterMotionBlur>
{
    Q_OBJECT
public:
    explicit DialogFilterMotionBlur(QWidget* parent);
    ~DialogFilterMotionBlur() override;
    void Filter() override;

    void updateControl();
    int getStrength() const;
    double getDirection() const;
    void updatePreview();
    // The distance the canvas preview blurs over: the intensity times the work copies' scale, 1 below 2.
    int previewDistance() const;

    WidgetImageDir* dirPicker;
    WidgetMotionBlurPreview* preview;
    QSliderHD* strengthSlider;
    QLabel* valueLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gPx;
    // The dialog being shown; the preview widget reads its values.
    static DialogFilterMotionBlur* gMotionBlurDialog;

protected:
    void drawPreview() override;
    void onShown() override;
    void onPreviewChecked(bool on) override;
};
