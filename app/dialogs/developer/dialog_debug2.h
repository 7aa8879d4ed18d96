// The developer's test window: twelve buttons, each exercising one piece of the engine (the sub-pixel
// rectangle blits, the layer and document compositors, the engine's pixel reads, the brush preview, the
// paint-mixing colour models, a filter). Most open their result as a new "Untitled" document; only the
// last one changes the active document, as one undoable filter step.
//
// Threads: the UI thread.
#pragma once

#include <QDialog>

class QPushButton;

class DialogDebug2 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kButtonCount = 12;

    explicit DialogDebug2(QWidget* parent);

    QSize sizeHint() const override;

    QPushButton* buttons[kButtonCount] = {};

public Q_SLOTS:
    void onButton0(bool);
    void onButton1(bool);
    void onButton2(bool);
    void onButton3(bool);
    void onButton4(bool);
    void onButton5(bool);
    void onButton6(bool);
    void onButton7(bool);
    void onButton8(bool);
    void onButton9(bool);
    void onButton10(bool);
    void onButton11(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
