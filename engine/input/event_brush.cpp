// Construction of the stroke driver. Its drawing (stroke_driver.cpp), snapping (stroke_snap.cpp) and commit
// (stroke_commit.cpp) members live in their own files.
#include "engine/input/event_brush.h"

#include "engine/input/event.h"

namespace vesk {

CDovidEventBrush::CDovidEventBrush(CDovidEvent* owner) : event(owner) {}

CDovidEventBrush::~CDovidEventBrush()
{
    if (compressionHeld) CEventCompression::Release();
}

} // namespace vesk
