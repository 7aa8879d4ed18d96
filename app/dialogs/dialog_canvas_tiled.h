// The tiled preview: the flattened active document repeated in both directions, to see how it joins when
// repeated. One modeless dialog for the run, only shown and hidden; a one-second timer follows the active
// document.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include <cstdint>

#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class WidgetCanvas;

class WidgetCanvasTiled : public QWidget
{
public:
    explicit WidgetCanvasTiled(QWidget* parent);

    // Rebuilds the tile image when the active canvas or its document's edit id changed; true when it did.
    bool updateImage();
    void updateView();
    void updateCursor();
    QSize sizeHint() const override;

    int zoom = 1; // 1 to 4
    const vesk::CImageView& View() const { return view; }
    const vesk::CImage32& Tile() const { return tile; }
    double offsetX() const { return ofsX; }
    double offsetY() const { return ofsY; }
    bool tooLarge() const { return large; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    vesk::CImageView view;
    vesk::CImage32 tile;
    double ofsX = 0, ofsY = 0;
    double lastX = 0, lastY = 0;
    WidgetCanvas* shown = nullptr;
    int64_t shownEditId = -1;
    QSize hint;
    bool dragging = false;
    bool large = false;
};

class DialogCanvasTiled : public QDialog
{
public:
    explicit DialogCanvasTiled(QWidget* parent);
    ~DialogCanvasTiled() override;
    static QString Str(int id);
    QSize sizeHint() const override;

    void onComboZoom(int index);

    WidgetCanvasTiled widget;
    QComboBox* comboZoom;

    static int gPosX, gPosY, gPosW, gPosH;
    static bool gPosInit;

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int timerId = 0;
};

// The run's one dialog, null until first use; parented to the main window, which frees it.
extern DialogCanvasTiled* gDialogCanvasTiled;
// Made on first use with the main window as parent.
DialogCanvasTiled* GetDialogCanvasTiled();
