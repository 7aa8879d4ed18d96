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

// Stroke driver (stroke_driver.cpp): preparation, predicates, targets, drawing, cancel and end.
void CDovidEventBrush::UpdateSeedForBrushDraw(CDovidBrush&) const {} // seeds the stroke engine
void CDovidEventBrush::SetBrushFeeling(CBrushStroke*) {}             // smoothing of the stroke
void CDovidEventBrush::SetDovidBrush(CDovidBrush&, bool) const {}    // brush type and eraser
void CDovidEventBrush::SetDovidBrushUpdateInfo(CDovidBrushUpdateInfo&, const CBrushInfo*,
                                               const CDovidControl*, const CDovidBrush&, const CDovidSystem*,
                                               bool)
{
} // colours and factors of the stroke
int CDovidEventBrush::DrawableType() const
{
    return 0;
} // hidden, locked, busy or type
bool CDovidEventBrush::BrushTypeOK() const
{
    return true;
} // brush type on the target depth
bool CDovidEventBrush::DoSnap() const
{
    return false;
} // freehand with a ruler
bool CDovidEventBrush::ValidKeyState()
{
    return true;
} // keys that block a stroke
bool CDovidEventBrush::CanBeginBrush()
{
    return true;
} // a stroke may start now
void CDovidEventBrush::ApplyOffset(const CDovidSystem*, const CDovidLayer*, CStrokePoint&) const {
} // to target
void CDovidEventBrush::RevertOffset(const CDovidSystem*, const CDovidLayer*, CStrokePoint&) const {
} // to canvas
void CDovidEventBrush::DrawBuffer(const CDovidSystem*, const CDovidLayer*, bool& l, bool& s, bool& m) const
{
    l = true; // chooses layer, selection or mask
    s = m = false;
}
void CDovidEventBrush::Draw(CStrokePoint, bool, bool) {}               // one raw sample
void CDovidEventBrush::DrawPoints(std::vector<CStrokePoint>&, bool) {} // snapped samples, rendered
void CDovidEventBrush::CancelDrag(bool& committed)
{
    committed = false;
} // restores the target
void CDovidEventBrush::EndBrushing()
{
    active = false;
} // back to idle

// Snapping (stroke_snap.cpp).
void CDovidEventBrush::Snap(CStrokePoint&) {} // one sample by ruler kind
void CDovidEventBrush::SnapXY(double x, double y, double* ox, double* oy)
{
    *ox = x, *oy = y;
} // axis rule
void CDovidEventBrush::SnapXY(CBrushStroke*) {} // whole stroke
void CDovidEventBrush::SnapGrid(double x, double y, double* ox, double* oy)
{
    *ox = x, *oy = y;
} // grid rule
void CDovidEventBrush::SnapGrid(CBrushStroke*) {} // whole stroke
void CDovidEventBrush::SnapGuide(double x, double y, double* ox, double* oy)
{
    *ox = x, *oy = y;
} // guide rule
void CDovidEventBrush::SnapGuide(CBrushStroke*) {} // whole stroke
void CDovidEventBrush::SnapPara(double x, double y, double* ox, double* oy)
{
    *ox = x, *oy = y;
} // parallel
void CDovidEventBrush::SnapPara(CBrushStroke*) {} // whole stroke
void CDovidEventBrush::Snap3D(double x, double y, double* ox, double* oy)
{
    *ox = x, *oy = y;
} // 3D rule
void CDovidEventBrush::Snap3D(CBrushStroke*) {}                   // whole stroke
void CDovidEventBrush::ParaSnapAdjust(double, double, double&) {} // turns the angle by pi
void CDovidEventBrush::SnapRedraw() {}                            // decides and redraws
int CDovidEventBrush::NearestSnapCurveSubdiv() const
{
    return -1;
} // curve point under pointer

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
