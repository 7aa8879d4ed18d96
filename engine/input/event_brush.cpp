// Construction of the stroke driver. The drawing, snapping and commit members live in their own files;
// until those land, the groups below hold do-nothing bodies, each group to be deleted with its file.
#include "engine/input/event_brush.h"

#include "engine/input/event.h"

namespace vesk {

CDovidEventBrush::CDovidEventBrush(CDovidEvent* owner) : event(owner) {}

CDovidEventBrush::~CDovidEventBrush()
{
    if (compressionHeld) CEventCompression::Release();
}


} // namespace vesk
