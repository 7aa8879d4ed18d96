// Small builders the option-bar units share: every control takes no keyboard focus unless asked, so that
// keys keep going to the canvas; combo items are appended in order and carry no data.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <QStringList>

#include <initializer_list>

#include "app/strings/main_texts.h"
#include "app/widgets/small_widgets.h"

namespace optionbar {

// The label is created without a parent; adding it to a bar with addWidget hands ownership to that
// bar. The other control builders here work the same way.
inline QLabel* Label(const QString& text, int margin)
{
    auto* label = new QLabel(text);
    label->setMargin(margin);
    return label;
}

inline QCheckBox* Check(const QString& text, bool checked, bool focus = false)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    if (!focus) box->setFocusPolicy(Qt::NoFocus);
    return box;
}

inline QPushButton* Button(const QString& text, bool enabled, bool focus = false)
{
    auto* button = new QPushButton(text);
    button->setEnabled(enabled);
    if (!focus) button->setFocusPolicy(Qt::NoFocus);
    return button;
}

inline QComboBox* Combo(const QStringList& items, int index, bool focus = false)
{
    auto* combo = new QComboBox;
    for (const QString& item : items)
        combo->insertItem(combo->count(), item);
    // Set after the items are in, since an index with no item behind it would leave the combo with
    // nothing selected.
    combo->setCurrentIndex(index);
    if (!focus) combo->setFocusPolicy(Qt::NoFocus);
    return combo;
}

// The texts keep the order of the ids, so a combo index built from this list is the position of
// the id in the call.
inline QStringList Texts(std::initializer_list<int> ids)
{
    QStringList list;
    for (int id : ids)
        list << Trans_StrMain(id);
    return list;
}

inline QSliderAlpha* Slider(int min, int max, int value, bool focus = false)
{
    auto* slider = new QSliderAlpha;
    slider->setRange(min, max);
    slider->setValue(value);
    if (!focus) slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}

// Index and shown value differ by 3: callers pass index 3 to start at "0", and index 5 would be
// "2".
inline QStringList ExpandItems()
{
    return {"-3", "-2", "-1", "0", "1", "2", "3"};
}

// The number of plus signs is the index plus one, so the index 1 that callers pass starts at "++".
inline QStringList LeakItems()
{
    return {"+", "++", "+++", "++++", "+++++"};
}

inline QStringList ReferenceItems()
{
    return Texts({425, 426, 427});
}

// Expands both ways, so in a bar it takes the free width and keeps the controls before it packed
// together.
inline QWidget* Spacer()
{
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    return spacer;
}

} // namespace optionbar
