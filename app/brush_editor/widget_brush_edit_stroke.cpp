#include "app/brush_editor/widget_brush_edit_stroke.h"

#include <QComboBox>

WidgetBrushEditStroke::WidgetBrushEditStroke(int i, QWidget* parent) : QWidget(parent), index(i) {}

void WidgetBrushEditStroke::init(const vesk::CBrushUnifiedStroke& stroke)
{
    (void)stroke;
}

void WidgetBrushEditStroke::store(vesk::CBrushUnifiedStroke& stroke) const
{
    (void)stroke;
}

void WidgetBrushEditStroke::SetActiveTipIndex(int i)
{
    tipIndex = i;
}

void WidgetBrushEditStroke::InsertTip(int a, int b)
{
    (void)a, (void)b;
}

void WidgetBrushEditStroke::ReloadTipMaterialCombo() {}

void WidgetBrushEditStroke::SetActiveMaterialCombo(QComboBox* combo, const std::vector<QString>& entries,
                                                   const QString& file)
{
    if (!combo) return;
    int found = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == file) {
            found = int(i);
            break;
        }
    combo->setCurrentIndex(found < combo->count() ? found : 0);
}
