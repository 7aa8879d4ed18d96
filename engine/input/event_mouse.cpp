// The state record of the pointer state machine and its readers, and the press, move and release.
#include "engine/input/event_mouse.h"

#include "engine/brush/ruler.h"
#include "engine/document/engine.h"
#include "engine/document/system_settings.h"
#include "engine/document/tool_state.h"
#include "engine/input/key_state.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"

namespace vesk {

// Pointer gestures: placeholders until the press, move and release land.
int32_t CDovidEventMouse::OnMouseDown(TButtonType, double, double, const CStylusParam&)
{
    return 0;
} // press
int32_t CDovidEventMouse::OnMouseMove(TButtonType, double, double, const CStylusParam&)
{
    return 0;
} // drag
int32_t CDovidEventMouse::OnMouseUp(TButtonType, double, double, const CStylusParam&)
{
    return 0;
} // release
void CDovidEventMouse::CancelDrag() {} // drops the drag
int32_t CDovidEventMouse::OnLayerMoveDone()
{
    return 0;
} // commits a move
int32_t CDovidEventMouse::OnLayerMoveCancel()
{
    return 0;
} // drops a move

// State access.

void CDovidEventMouse::InitStates()
{
    pressed = false;
    mouseDown = false;
    button = ButtonLeft;
    stylusDown = false;
    longHold = false;
    selectMoving = false;
    stampSource = false;
}

void CDovidEventMouse::ClearStates()
{
    handMoveKey = false;
    handRotKey = false;
    layerMoving = false;
    vectorCenter = {0, 0};
    materialMoving = false;
    materialRotating = false;
    penMoving = false;
    penCorner = -1;
    penHover = -1;
    penHoverPrev = -1;
    sizeDrag = false;
    sizeChanged = false;
}

void CDovidEventMouse::SetMouseDown(bool down, double x, double y)
{
    mouseDown = down;
    SetMouseDownCoord(x, y);
}

void CDovidEventMouse::SetMouseDownCoord(double x, double y)
{
    CDovidView* view = event->View();
    press = {x, y};
    view->ClientToImage(x, y, pressImage.x, pressImage.y);
    pressSnapImage = pressImage;
    CDovidEngine* e = event->Core();
    CDovidAlign* align = event->Align();
    CDovidSystem* system = event->System();
    if (e && align && system) {
        align->SnapShape(&system->grid, view->Info()->Zoom(), e->Width(), e->Height(), e->Dpi(), pressImage.x,
                         pressImage.y, &pressSnapImage.x, &pressSnapImage.y);
    }
    view->ImageToClient(pressSnapImage.x, pressSnapImage.y, pressSnap.x, pressSnap.y);
}

void CDovidEventMouse::SetStylusDown(bool down)
{
    stylusDown = down;
    if (down) lastPressTick = event->Now();
}

bool CDovidEventMouse::ObjectMoving() const
{
    return layerMoving || event->AnchorInfo().objectMove;
}

int CDovidEventMouse::HandMode() const
{
    if (selectMoving || IsKeydown(CDovidKeyState::kControl) || !mouseDown) return 0;
    const bool shift = IsKeydown(CDovidKeyState::kShift);
    if (button == ButtonMiddle) return shift ? 2 : 1;
    const int keyMode = event->KeyMode();
    if (keyMode == 1 && handMoveKey) return 1;
    if (keyMode == 2 && handRotKey) return 2;
    const CDovidTool* tool = event->Tool();
    if (!tool) return 0;
    const bool floating = event->View()->Floating() && event->View()->Floating()->Active();
    if (tool->IsViewMove()) return floating ? 0 : (shift ? 2 : 1);
    if (tool->IsViewRot()) return floating ? 0 : 2;
    return 0;
}

} // namespace vesk
