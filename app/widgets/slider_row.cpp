/*
 * Joins a slider to two labels and converts between its whole-number position and the value it
 * stands for through the mapper. Build comes first, since the other methods use the slider and
 * label unchecked. Nothing here listens to the slider, so the owner calls UpdateCaption when it
 * moves.
 */
#include "app/widgets/slider_row.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

void CSliderRow::Build(QWidget* parent, QBoxLayout* row, const QString& captionText, QSlider* control,
                       TStretch stretch, const QString& placeholder)
{
    caption = new QLabel(captionText, parent);
    slider = control ? control : new QSlider(Qt::Horizontal, parent);
    value = new QLabel(placeholder, parent);
    row->addWidget(caption, stretch.caption);
    row->addWidget(slider, stretch.slider);
    row->addWidget(value, stretch.value);
}

// A mapper without points maps straight through.
double CSliderRow::ValueOf(int pos) const
{
    return mapper.GetValue(pos, slider->maximum());
}

int CSliderRow::PosOf(double v) const
{
    const double pos = mapper.GetPos(v, slider->maximum());
    // Tested first because clamp lets NaN through and its conversion to int is undefined. On a 0
    // to 100 slider a position of 7.9 gives 7 and 250 gives 100.
    if (std::isnan(pos)) return slider->minimum();
    return int(std::trunc(std::clamp(pos, double(slider->minimum()), double(slider->maximum()))));
}

double CSliderRow::Value() const
{
    return ValueOf(slider->value());
}

void CSliderRow::SetValue(double v)
{
    slider->setValue(PosOf(v));
    // The label is computed back from the position, so it can differ slightly from v.
    UpdateCaption();
}

void CSliderRow::UpdateCaption()
{
    const int pos = slider->value();
    value->setText(text ? text(ValueOf(pos), pos) : QString::number(pos));
}
