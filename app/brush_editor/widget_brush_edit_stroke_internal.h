// How the stroke-layer pages build their rows: label, control and value label in the stretches 2 : 4 : 1,
// groups with their margins, sliders with their range and first value, and the input-source pairs.
#pragma once

#include <QString>

#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;
class QSliderHD;
class WidgetInputControls;

namespace stroke_pages {

QString Text(int id);
// A horizontal slider of the pages' height, its value set with its signals blocked.
QSliderHD* Slider(int min, int max, int value);
// A row: label (stretch 2), control (4), value label (1) or a closing stretch (1) when value is null.
QLabel* Row(QBoxLayout* layout, const QString& label, QWidget* control, QLabel* value = nullptr);
// A row of a slider with its value label, which starts with the placeholder.
QSliderHD* SliderRow(QBoxLayout* layout, int label, int min, int max, int value, QLabel*& valueLabel,
                     const QString& placeholder, const QString& prefix = QString());
// A check box "Enabled" in a row with the label.
QCheckBox* CheckRow(QBoxLayout* layout, const QString& label);
// A combo box of the texts in a row with the label.
QComboBox* ComboRow(QBoxLayout* layout, const QString& label, std::initializer_list<int> items);
// A push button alone in its row.
QWidget* ButtonRow(QBoxLayout* layout, QWidget* button);
// A group box with the pages' margins and its vertical layout.
QGroupBox* Group(const QString& title, QVBoxLayout*& layout);
// An input-source pair on the page with the pen pressure and stroke speed texts and the write-back.
WidgetInputControls* Inputs(QWidget* page, int pressureText = 1500, int speedText = 1501);
void Gap(QBoxLayout* layout, int px);

} // namespace stroke_pages
