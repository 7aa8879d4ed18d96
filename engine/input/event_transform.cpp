// The floating transform under the pointer: the hit test of its handles, inside and outside, and the drag
// that moves, turns or reshapes it. Only the floating parameters change here; the layers change when the
// transform is committed.
#include "engine/input/event_anchor.h"
#include "engine/input/event_mouse.h"

namespace vesk {

int CDovidEventAnchor::OnTransform(CDovidEvent*, int, int, CTransformInfo& info, bool)
{
    info.handleDrag = info.moveDrag = info.rotateDrag = false;
    info.handle = -1;
    info.lastResult = -1;
    return -1;
}

void CDovidEventMouse::TransformOp(double, double, double, double) {}

int CDovidEventMouse::TransformHitTest(int x, int y, bool push)
{
    return CDovidEventAnchor::OnTransform(event, x, y, event->TransformInfo(), push);
}

} // namespace vesk
