// The small widgets that show a colour and let the user pick one. Three are shells over the colour bar and
// wheel model: WidgetColorBG only reports the picked colour, WidgetColorLayer writes it into the active
// layer's colour, WidgetColorPicker makes it the drawing colour. The other three draw a fixed picture: a
// swatch that opens the system colour dialog, the foreground/background pair and the transparent-colour
// button. Colours are 0xAARRGGBB. UI thread only.
#pragma once

#include <QWidget>

#include "engine/widget/color_palette.h"
#include "vesk/image/image_view.h"

class WidgetColorBG : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorBG(QWidget* parent);

    // Shown at once once the widget is laid out; before that the last colour given waits for the first
    // resize.
    void SetColor(vesk::TBpp32 color);
    vesk::CColorPalette& Model() { return model; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void colorChanged(vesk::TBpp32 color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CColorPalette model;
    vesk::TBpp32 remembered;
    bool hasRemembered = false;
    bool laidOut = false;
};

class WidgetColorLayer : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorLayer(QWidget* parent);

    // Loads the active layer's colour of the active canvas.
    void OnSpoit();
    void SetCallback(void (*callback)()) { hostCallback = callback; }
    void UpdateView() { update(); }
    // Writes the model's colour into the active layer's property record, without an undo record: the
    // hosting dialog owns the edit. Nothing without an active canvas or layer.
    void applyLayerColor();
    vesk::CColorPalette& Model() { return model; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CColorPalette model;
    void (*hostCallback)() = nullptr;
};

class WidgetColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorPicker(QWidget* parent);

    // 0 the colour bar, 1 the wheel with a square, 2 the wheel with a triangle; other values keep the type.
    void SetType(int type);
    // As SetType; -1 for a model state none of them gives.
    int Type() const;
    // Loads the drawing colour.
    void OnSpoit();
    void OnResize();
    void UpdateView() { update(); }
    vesk::CColorPalette& Model() { return model; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Dragging() const { return model.squareDrag || model.hueDrag; }
    void TakeColor();

    vesk::CColorPalette model;
};

// A swatch that opens the system colour dialog. The host sets the public members after construction.
class WidgetColorSelector : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorSelector(QWidget* parent);
    QSize sizeHint() const override;

    bool enabled = false;
    vesk::TBpp32 color = vesk::TBpp32::FromWord(0xFF000000);
    // Called after every dialog, accepted or not, with the colour and the user value.
    void (*callback)(vesk::TBpp32 color, unsigned long user) = nullptr;
    unsigned long user = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CImageView image;
};

// The foreground/background pair of the drawing colours; a press asks the host to swap them.
class WidgetForeBG : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetForeBG(QWidget* parent);
    QSize sizeHint() const override;
    const vesk::CImageView& Image() const { return image; }

Q_SIGNALS:
    // Emitted while painting: the host colour-manages the swatch image in place.
    void applyCMS(vesk::CImageView* viewColor);
    void swapColor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    vesk::CImageView image;
};

// The transparent-colour button.
class WidgetToumei : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetToumei(QWidget* parent);
    QSize sizeHint() const override;
    const vesk::CImageView& Image() const { return image; }

Q_SIGNALS:
    // Emitted while painting, with false preset: the host writes whether the transparent colour is on.
    void peekToumeiState(bool& isToumei);
    void toumeiSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    vesk::CImageView image;
};
