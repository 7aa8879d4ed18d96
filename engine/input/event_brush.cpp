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

// Commit (stroke_commit.cpp).
void CDovidEventBrush::Close(CStrokePoint)
{
    EndBrushing();
} // tail, undo, bookkeeping
void CDovidEventBrush::Close()
{
    EndBrushing();
} // with the last sample
void CDovidEventBrush::CloseMany(CDovidLayer*, const NRECT&) {}        // "Brushes" step
void CDovidEventBrush::CloseManyLiquify(CDovidLayer*, const NRECT&) {} // "Liquify" step
std::vector<int> CDovidEventBrush::RevertFromCopyMany(CDovidLayer*, const NRECT&, NRECT*)
{
    return {};
} // swap
void CDovidEventBrush::SyncCopy(CDovidLayer*, const NRECT&) {} // layer into its edit copy

} // namespace vesk
