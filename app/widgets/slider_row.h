// A slider row: a caption, a horizontal slider and the value label beside it, laid into one row of a box
// with the stretches of its dialog. The value the slider stands for goes through the row's mapper (the
// slider's own number while the mapper has no points), and the label shows that value.
#pragma once

#include <QString>

#include "vesk/geometry/curve.h"

class QBoxLayout;
class QLabel;
class QSlider;
class QWidget;

class CSliderRow
{
public:
    struct TStretch
    {
        int caption;
        int slider;
        int value;
    };

    // Lays caption, slider (a plain horizontal one when null) and a value label holding placeholder into
    // row, in that order. Labels and a new slider are children of parent (none: the layout's widget takes
    // them). The slider keeps its range and position.
    void Build(QWidget* parent, QBoxLayout* row, const QString& captionText, QSlider* control,
               TStretch stretch, const QString& placeholder = QString());

    // The value of a slider position, and the position of a value (truncated and kept in the range; not a
    // number: the minimum).
    double ValueOf(int pos) const;
    int PosOf(double v) const;
    double Value() const;
    // Moves the slider to the value's position and shows the value.
    void SetValue(double v);
    // The label shows the value of the slider's position.
    void UpdateCaption();

    QLabel* caption = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    vesk::CLinearMapper mapper;
    // The label's text of a value and its position; none: the position's number.
    QString (*text)(double v, int pos) = nullptr;
};
