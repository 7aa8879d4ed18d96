#include "app/brush/widget_brush_preview.h"

WidgetBrushPreview::WidgetBrushPreview(QWidget* parent) : QWidget(parent) {}

void WidgetBrushPreview::UpdateBrush() {}

void WidgetBrushPreview::UpdateView() {}

void WidgetBrushPreview::UpdateAll()
{
    UpdateBrush();
    UpdateView();
}
