// Keys, wheel and view navigation of the canvas input controller (declared in event.h).
#include "engine/input/event.h"

namespace vesk {

int32_t CDovidEvent::OnKeyDown(uint64_t)
{
    return 0;
}
int32_t CDovidEvent::OnKeyUp(uint64_t)
{
    return 0;
}
void CDovidEvent::ChangeKeyState() {}
void CDovidEvent::ClearKeyState()
{
    keySequence.Clear();
}
int32_t CDovidEvent::OnViewRotate(bool, int)
{
    return 16;
}
void CDovidEvent::EndHandUpdate() {}
int32_t CDovidEvent::OnWheelDown()
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelDown(double, double)
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelUp()
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelUp(double, double)
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelDelta(int)
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelDelta(int, double, double)
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelDownCenter()
{
    return 0x40014;
}
int32_t CDovidEvent::OnWheelUpCenter()
{
    return 0x40014;
}
int32_t CDovidEvent::OnSetZoom(double)
{
    return 0x40014;
}
int32_t CDovidEvent::OnMulZoom(double)
{
    return 0x40014;
}
void CDovidEvent::OnNaviMouseMove(double, double) {}
void CDovidEvent::OnNaviMouseUp() {}
void CDovidEvent::OnNaviZoom(double, double, int) {}
void CDovidEvent::OnDragZoom(double, double, double, double, int) {}
void CDovidEvent::FollowZoomDrag(double, double) {}

} // namespace vesk
