// The editor's post-processing page. Until its controls are built the page keeps the record it was shown,
// so that a write-back stores what the brush had.
#pragma once

#include <QWidget>

#include "engine/brush/stroke_post.h"

class WidgetBrushEditPP : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPP(QWidget* parent = nullptr) : QWidget(parent) {}

    void getPP(const vesk::CStrokePP& pp, bool redrawEnabled)
    {
        shown = pp;
        (void)redrawEnabled;
    }
    void setPP(vesk::CStrokePP& pp) const { pp = shown; }

private:
    vesk::CStrokePP shown;
};
