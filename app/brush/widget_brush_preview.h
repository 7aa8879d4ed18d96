// The stroke preview of the brush dock: a sample stroke of the current brush.
#pragma once

#include <QWidget>

class WidgetBrushPreview : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushPreview(QWidget* parent = nullptr);

    // Rebuilds the sample stroke for the current brush.
    void UpdateBrush();
    // Redraws the stroke already built.
    void UpdateView();
    // Both.
    void UpdateAll();
};
