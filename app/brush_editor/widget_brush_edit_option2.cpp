/*
 * Holds the settings of a unified brush and one stroke editor per layer. init copies the brush's
 * values into members that the getters return, and loads the stroke editors. Tab changes go
 * through activateTab, which keeps current on an enabled layer.
 */
#include "app/brush_editor/widget_brush_edit_option2.h"

#include <QVBoxLayout>

#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "engine/brush/brush_info.h"

WidgetBrushEditOption2::WidgetBrushEditOption2(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i) {
        // The editors are created once, owned by the page as their parent, and start hidden.
        strokes[i] = new WidgetBrushEditStroke(i, this);
        strokes[i]->hide();
        layout->addWidget(strokes[i]);
    }
    layout->addStretch();
}

WidgetBrushEditOption2::~WidgetBrushEditOption2() = default;

void WidgetBrushEditOption2::init(vesk::CBrushInfo& brush)
{
    const vesk::CBrushUnified& u = brush.unified;
    dest = u.Dest();
    order = u.Order();
    eraser = u.Eraser();
    eraseThrough = u.EraseThrough();
    eraseThroughType = u.EraseThroughType();
    for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i)
        enabled[i] = u.strokes[i].Enabled();
    for (int i = 0; i < vesk::CBrushUnified::StrokeLayerNum; ++i)
        strokes[i]->init(brush.unified.strokes[i]);
    // If the selected layer is disabled in the new brush, selection falls back to layer 0, whose
    // own flag is not checked.
    if (!enabled[current]) current = 0;
}

int WidgetBrushEditOption2::StrokeIndex() const
{
    return current;
}

void WidgetBrushEditOption2::activateTab(int i)
{
    if (GetEnabled(i)) current = i;
}

WidgetBrushEditStroke* WidgetBrushEditOption2::Stroke(int i) const
{
    // Callers must expect null for an index outside the layers.
    return i >= 0 && i < vesk::CBrushUnified::StrokeLayerNum ? strokes[i] : nullptr;
}

QString WidgetBrushEditOption2::StrokeStr(int i)
{
    return DialogBrushEdit::Str(1040) + QStringLiteral(" ") + QString::number(i + 1);
}

bool WidgetBrushEditOption2::GetEnabled(int i) const
{
    return i >= 0 && i < vesk::CBrushUnified::StrokeLayerNum && enabled[i];
}
