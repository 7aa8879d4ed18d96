// The size and opacity controls of the brush dock. The list panel refreshes them whenever the current
// brush changes.
#pragma once

#include <QWidget>

class WidgetBrushControl : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushControl(QWidget* parent = nullptr);

    // Shows the current brush's size, opacity and options.
    void updateControl();
};
