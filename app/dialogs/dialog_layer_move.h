// Moves the selected layers by an exact offset in pixels; the last offset moved by is offered again.
#pragma once

#include <QDialog>

class QLineEdit;

class DialogLayerMove : public QDialog
{
public:
    explicit DialogLayerMove(QWidget* parent);
    QSize sizeHint() const override;

    // The dialog, and on OK with two whole numbers the move of the active canvas's selected layers.
    static void Execute();

    QLineEdit* editX;
    QLineEdit* editY;

    static int gOfsX, gOfsY;
    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
