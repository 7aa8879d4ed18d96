// The option page of a unified brush: destination, order, eraser and erase-through, one tab per enabled
// stroke layer with its stroke editor. Until the stroke pages are built the getters hand back what the
// page was loaded with, so that a write-back leaves the record as it was.
#pragma once

#include <QString>
#include <QWidget>

#include "engine/unified/unified_settings.h"

class WidgetBrushEditStroke;

namespace vesk {
class CBrushInfo;
}

class WidgetBrushEditOption2 : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditOption2(QWidget* parent = nullptr);
    ~WidgetBrushEditOption2() override;

    void init(vesk::CBrushInfo& brush);
    // The stroke layer of the selected tab, 0 .. 2.
    int StrokeIndex() const;
    // Makes the editor of stroke i current; nothing when that stroke has no tab.
    void activateTab(int i);
    WidgetBrushEditStroke* Stroke(int i) const;
    static QString StrokeStr(int i);

    vesk::CBrushUnified::TDest GetDest() const { return dest; }
    vesk::CBrushUnified::TOrder GetOrder() const { return order; }
    bool GetEraser() const { return eraser; }
    bool GetEraseThrough() const { return eraseThrough; }
    vesk::CBrushUnified::TEraseThroughType GetEraseThroughType() const { return eraseThroughType; }
    bool GetEnabled(int i) const;

private:
    vesk::CBrushUnified::TDest dest = vesk::CBrushUnified::kDestColor;
    vesk::CBrushUnified::TOrder order = vesk::CBrushUnified::kOrderAbove;
    bool eraser = false;
    bool eraseThrough = false;
    vesk::CBrushUnified::TEraseThroughType eraseThroughType = vesk::CBrushUnified::kEraseThroughAll;
    bool enabled[vesk::CBrushUnified::StrokeLayerNum] = {};
    int current = 0;
    WidgetBrushEditStroke* strokes[vesk::CBrushUnified::StrokeLayerNum] = {};
};
