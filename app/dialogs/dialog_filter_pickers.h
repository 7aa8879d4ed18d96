// Small square pickers of the filter dialogs: a direction as an angle (motion blur, the filter-language
// direction parameter), the direction of the speed lines as a point, and the centre of the focus lines as
// a point shared by every instance (the filter-language pointer parameters read the same position).
//
// Angles are in widget coordinates, x right and y down: 0 points right, +pi/2 down.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include <functional>

#include "vesk/image/image_view.h"

class DialogFilterFrame;
class QMouseEvent;

// The speed-line dialog being shown; the speed-line picker previews it on release.
extern DialogFilterFrame* gDialogFilterLineRyusen;

class WidgetImageDir : public QWidget
{
public:
    explicit WidgetImageDir(QWidget* parent);
    QSize sizeHint() const override { return mSize; }

    // Stores the angle and redraws; the callback is not called.
    void setDir(double radians);
    double dir() const { return mDir; }
    void updateDir(QMouseEvent* event);
    void updateImage();

    double mDir = 0;
    // Called with the direction when the button is released; an empty one does nothing.
    std::function<void(double)> mCallback;
    vesk::CImageView mView;
    QImage mImage;
    QSize mSize;
    bool mPressed = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// What the two point pickers share: a 150-unit square that takes the pointer as a point relative to its
// size on the press, every move of a drag and the release, and shows its picture drawn afresh. The point
// lives in the picker class's own static pair, so every instance of a class shows the same one.
class WidgetPointPicker : public QWidget
{
public:
    QSize sizeHint() const override;
    void updateMousePos(QMouseEvent* event);
    // The picture into the work image (what paintEvent shows).
    virtual void drawPicture() = 0;

    vesk::CImageView mView;
    bool mPressed = false;

protected:
    WidgetPointPicker(QWidget* parent, double& mx, double& my);
    // After the release position was taken.
    virtual void released() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double& pointX;
    double& pointY;
};

class WidgetLineConcentCenter : public WidgetPointPicker
{
public:
    explicit WidgetLineConcentCenter(QWidget* parent);
    void drawPicture() override;

    // The centre relative to the widget, 0 ... 1, for the whole run and every instance.
    static double mMx, mMy;
    std::function<void()> mCallback;

protected:
    void released() override;
};

class WidgetLineRyusenDir : public WidgetPointPicker
{
public:
    explicit WidgetLineRyusenDir(QWidget* parent);
    void drawPicture() override;
    static double GetAngle();
    static void ResetAngle();

    // The direction as a point relative to the widget, 0 ... 1, for the whole run.
    static double mMx, mMy;

protected:
    // Previews the speed-line dialog being shown.
    void released() override;
};

// The pictures, drawn into a work image of any size: the needle of a direction picker, the arrow of the
// speed-line picker and the cross with the centre marker.
void NDrawDirPicture(vesk::CImage32& image, double radians);
void NDrawArrowPicture(vesk::CImage32& image, double radians);
void NDrawCentrePicture(vesk::CImage32& image, double mx, double my);
