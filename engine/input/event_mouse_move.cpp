// The pointer state machine's move and release, the cancel of a drag and the confirmation or abandonment
// of a pending Move-tool drag.
#include "engine/input/event_mouse.h"

#include "engine/view/view.h"
#include "engine/view/view_info.h"

#include <cmath>

namespace vesk {

// Placeholders until the move and release land.
int32_t CDovidEventMouse::OnMouseMove(TButtonType, double, double, const CStylusParam&)
{
    return 0;
}
int32_t CDovidEventMouse::OnMouseUp(TButtonType, double, double, const CStylusParam&)
{
    return 0;
}
void CDovidEventMouse::CancelDrag() {}
int32_t CDovidEventMouse::OnLayerMoveDone()
{
    return 0;
}
int32_t CDovidEventMouse::OnLayerMoveCancel()
{
    return 0;
}

} // namespace vesk
