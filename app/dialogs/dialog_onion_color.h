// The onion-skin colours: two swatches, the colour of the frames before the active one and of the frames
// after it. A click on a swatch picks its colour, which is written into the engine settings at once and
// shown on the active canvas; the command that runs the dialog puts the old colours back unless it is
// accepted.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

class DialogOnionColor;

class WidgetOnionColor : public QWidget
{
    Q_OBJECT
public:
    WidgetOnionColor(QWidget* parent, DialogOnionColor* dialog);

    QSize sizeHint() const override;
    // 0 the previous-frame colour, 1 the next-frame colour.
    int kind = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DialogOnionColor* dialog; // not owned
};

class DialogOnionColor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogOnionColor(QWidget* parent);
    static QString Str(int id);

    QSize sizeHint() const override;

    WidgetOnionColor* swatchPrev = nullptr;
    WidgetOnionColor* swatchNext = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
