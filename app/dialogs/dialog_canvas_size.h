// The two dialogs that change the canvas rectangle without resampling: "Canvas Expansion" adds a margin to
// each chosen side; "Canvas Size" gives a new size placed at one of nine anchors, previewed as a frame
// over a thumbnail of the document.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class WidgetCanvas;

namespace vesk {
class CDovidEngine;
class VormelCanvas;
} // namespace vesk

class DialogCanvasExpansion : public QDialog
{
public:
    explicit DialogCanvasExpansion(QWidget* parent);
    static QString Str(int id);
    static void Execute(WidgetCanvas* canvas);

    void init(vesk::VormelCanvas* canvas);
    // Side 0 above, 1 below, 2 left, 3 right: 0 when unchecked, else 0 to 20000 pixels.
    int getPx(int side) const;
    void updateControl();

    void onCheck(bool);
    void onEdit(int side, const QString& text);
    void onCombo(int side, int unit);

    QCheckBox* checks[4];
    QLineEdit* edits[4];
    QComboBox* units[4]; // 0 pixel, 1 cm, 2 inch

    static bool gLastCheck[4];
    static int gLastPx[4];
    static QString gLastValue[4];
    static int gLastUnit[4];
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int dpi() const;

    int px[4] = {0, 0, 0, 0};
    vesk::VormelCanvas* canvas = nullptr;
};

// The thumbnail of the document with the frame of the new canvas drawn over it.
class WidgetResizeImage : public QWidget
{
public:
    explicit WidgetResizeImage(QWidget* parent);

    void Init(vesk::CDovidEngine* e);
    void UpdateState(int anchor, int width, int height);
    // The picture paintEvent shows, drawn into the view image.
    void Render();
    const vesk::CImage32& ViewImage() const { return view; }
    const vesk::CImage32& Thumbnail() const { return thumb; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override {}

private:
    vesk::CImage32 thumb;
    vesk::CImageView view;
    double scaleX = 1.0, scaleY = 1.0;
    int anchor = 4;
    int newWidth = 1, newHeight = 1;
};

class DialogCanvasResize : public QDialog
{
public:
    explicit DialogCanvasResize(QWidget* parent);
    static QString Str(int id);
    static void Execute(WidgetCanvas* canvas);

    void initSize(int width, int height);
    void updateControl();
    // The size each field gives, 1 to 20000.
    int getWidth() const;
    int getHeight() const;
    bool getDeleteCropped() const;
    int PosIndex() const;
    // The active document's resolution; 600 without an active canvas.
    int getDpi() const;
    void setWidth(int v);
    void setHeight(int v);

    void onEditWidth(const QString&);
    void onEditHeight(const QString&);
    void onComboWidthUnit(int unit);
    void onComboHeightUnit(int unit);
    void onComboSize(int);
    void onRadioChange();

    WidgetResizeImage* preview;
    QComboBox* comboSize; // 0 free input, 1 safe line, 2 finish line, 3 bleed, 4 trim marks
    QLineEdit* editWidth;
    QComboBox* comboWidthUnit; // 0 pixel, 1 %, 2 cm, 3 inch
    QLineEdit* editHeight;
    QComboBox* comboHeightUnit;
    QRadioButton* anchors[9];
    QCheckBox* checkDelete;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const;
    QString textOf(int unit, int px, int base) const;
    void updatePreview();

    int initWidth = 1, initHeight = 1;
    int curWidth = 1, curHeight = 1;
};

// The size of a comic guide preset (1 safe line ... 4 trim marks) at dpi, each side within 1 to 20000.
void NCanvasPresetSize(const vesk::CDovidEngine* e, int preset, int dpi, int* w, int* h);
