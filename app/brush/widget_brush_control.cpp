#include "app/brush/widget_brush_control.h"

WidgetBrushControl::WidgetBrushControl(QWidget* parent) : QWidget(parent) {}

void WidgetBrushControl::updateControl() {}
