// Rotating the active layer by an angle in degrees, typed or set by dragging a turning preview of the
// layer. A positive angle turns the preview clockwise on screen; the layer command gets it negated.
#pragma once

#include <QDialog>
#include <QWidget>

#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class QLineEdit;

class WidgetLayerRotate : public QWidget
{
public:
    // The preview stays the caller's.
    WidgetLayerRotate(const vesk::CImage32* preview, QWidget* parent);
    QSize sizeHint() const override;

    const vesk::CImage32* preview;
    vesk::CImageView view;
    double angle = 0;
    bool dragging = false;
    int lastX = 0, lastY = 0;
    // Shows the whole degrees on release.
    QLineEdit* angleEdit = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class DialogLayerRotate : public QDialog
{
public:
    // Only with an active canvas: the preview is its active layer.
    explicit DialogLayerRotate(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The rotate-by-angle command: cancels a running transform, then with menu commands allowed and a
    // canvas active runs the dialog and on OK with an angle other than 0 turns the active layer.
    static void Execute();

    double Deg() const { return rotateWidget->angle; }
    // A text that reads as a number becomes the angle; anything else keeps the last one.
    void onRotate(const QString& text);

    vesk::CImage32 preview;
    QLineEdit* angleEdit;
    WidgetLayerRotate* rotateWidget;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
