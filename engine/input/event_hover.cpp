// The pointer steps that do not belong to one press: hover, ruler editing by the pointer, the rubber-band
// choice, double click, long hold and the overlay buttons. Placeholders until they land.
#include "engine/input/event_mouse.h"

namespace vesk {

int32_t CDovidEventMouse::OnMouseHover(double, double, bool)
{
    return 0;
} // current position
int32_t CDovidEventMouse::OnMouseDouble(bool&)
{
    return 0;
} // double click
int32_t CDovidEventMouse::OnMouseDouble()
{
    return 0;
} // double click
int32_t CDovidEventMouse::OnMouseLongHoldCheck()
{
    return 0;
} // long hold
int32_t CDovidEventMouse::OnOverlayButton(double, double)
{
    return 0;
} // ruler buttons
int32_t CDovidEventMouse::DisplayLines(TButtonType)
{
    return 0;
} // rubber band choice
bool CDovidEventMouse::CanDisplayLine() const
{
    return true;
}
CVector2<double> CDovidEventMouse::CanvasDelta() const
{
    return delta;
}
int32_t CDovidEventMouse::CheckMouseDownSnap(TButtonType, int32_t&, bool& consumed) // ruler editing
{
    consumed = false;
    return 0;
}

} // namespace vesk
