// The drag tools of the pointer state machine: each turns a finished gesture into one command.
#include "engine/input/event_mouse.h"

namespace vesk {

void CDovidEventMouse::GetDragRect(double& x, double& y, double& w, double& h, double& rw, double& rh, bool,
                                   bool) const
{
    x = y = w = h = rw = rh = 0;
}
int32_t CDovidEventMouse::DoFillSelectRect(TButtonType, bool, bool)
{
    return 0;
}
int32_t CDovidEventMouse::DoFillSelectEllipse(TButtonType, bool, bool)
{
    return 0;
}
int32_t CDovidEventMouse::DoBucket(TButtonType, int)
{
    return 0;
}
int32_t CDovidEventMouse::DoWand(TButtonType)
{
    return 0;
}
int32_t CDovidEventMouse::DoSelectMove()
{
    return 0;
}
int32_t CDovidEventMouse::DoGrad()
{
    return 0;
}
int32_t CDovidEventMouse::DoStrokeLine()
{
    return 0;
}
int32_t CDovidEventMouse::DoStrokeRect()
{
    return 0;
}
int32_t CDovidEventMouse::DoStrokeEllipse()
{
    return 0;
}
int32_t CDovidEventMouse::DoDivide()
{
    return 0;
}
int32_t CDovidEventMouse::DoLayerMove()
{
    return 0;
}
int32_t CDovidEventMouse::DoMaterialMove()
{
    return 0;
}
int32_t CDovidEventMouse::DoMaterialStretch()
{
    return 0;
}
int32_t CDovidEventMouse::DoClickZoom(TButtonType)
{
    return 0;
}
int32_t CDovidEventMouse::Spoit(TButtonType, int, int)
{
    return 0;
}
int32_t CDovidEventMouse::DoRightSpoit(TButtonType)
{
    return 0;
}

} // namespace vesk
