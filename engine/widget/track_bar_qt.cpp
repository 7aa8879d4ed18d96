/*
 * Refreshes a bar's view from its model, then paints it at its rectangle's corner.
 */
#include "engine/widget/track_bar.h"

namespace vesk {

void CMultiTrackBar::Display(QPainter* painter, double scale)
{
    UpdateView(scale);
    view.Display(painter, rect.x, rect.y, false);
}

void CSingleTrackBar::Display(QPainter* painter)
{
    UpdateView();
    view.Display(painter, rect.x, rect.y, false);
}

void CStepTrackBar::Display(QPainter* painter)
{
    // Must precede the paint, which would otherwise show earlier contents.
    UpdateView();
    view.Display(painter, rect.x, rect.y, false);
}

} // namespace vesk
