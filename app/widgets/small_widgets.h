// Small widgets that docks, tool bars, panels and dialogs share: sliders that report key and mouse
// releases, an opacity slider, a line edit of a given size, a label that acts as a button, and the gradient
// preview strip of the tool options. Sizes are logical pixels at 100 %, scaled by the UI magnification.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include "vesk/image/image32.h"

// Makes the box editable for a typed value: what is typed is the value, so the list only offers entries
// and never completes the typed text to one of them ("3" would become "30", "1" would become "12").
void NSetTypedEditable(QComboBox* combo);

// A slider's least height, scaled.
void AdjustSliderHeight(QSlider* slider);

class QSliderAlpha : public QSlider
{
    Q_OBJECT
public:
    QSliderAlpha();
    QSize sizeHint() const override;
};

// Each signal goes out before the base handling of its event, so a receiver reading the value on a
// release sees the value of the last move.
class QSliderHD : public QSlider
{
    Q_OBJECT
public:
    QSliderHD();
    explicit QSliderHD(int hintHeight);
    QSize sizeHint() const override;

Q_SIGNALS:
    void myKeyReleased(QKeyEvent* event);
    void myMousePress(QMouseEvent* event);
    void myMouseRelease(QMouseEvent* event);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int hintHeight;
};

class QLineEditHint : public QLineEdit
{
    Q_OBJECT
public:
    QLineEditHint(int hintWidth, int hintHeight);
    QSize sizeHint() const override;

private:
    int hintWidth, hintHeight;
};

// Every mouse press, of any button, is a click; the press is not passed on to the label.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The gradient of the tool options with a gear at its right end; a press opens the gradient editor.
class WidgetGrad : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetGrad(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    vesk::CImage32 gear;
};
