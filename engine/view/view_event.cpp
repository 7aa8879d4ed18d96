/*
 * Zoom steps share one order of work: find the canvas point to hold still, clamp it into the
 * document, change the zoom in the view's position record, put the point back, then redraw. The
 * point has to be read first, because the conversion depends on the zoom about to change. Steps
 * about a client point end in the pattern redraw, those about the centre in a plain one. Rotation
 * and mirroring change the record without re-anchoring. The outline tick leaves the record alone
 * and draws under the document's drawing lock.
 */
#include "engine/view/view_event.h"

#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_floating.h"

#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace vesk {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The ruler bars' sizes at the UI magnification and the device pixel ratio.
int RulerWidth()
{
    return CDovid::MagInt(35, CDovidViewAux::g_devicePixelRatio);
}
int RulerHeight()
{
    return CDovid::MagInt(20, CDovidViewAux::g_devicePixelRatio);
}

// Clamped before the cast: a far-off outline origin must not overflow.
int FloorInt(double v)
{
    // Floor, not a bare cast, so that origins left of or above the client round the same way as
    // the rest: -0.5 gives -1, where a cast would give 0.
    return int(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

// Without a document or settings the bars count as shown, so callers leave room for them.
bool RulerShown(const CDovidEngine* e)
{
    return e == nullptr || e->System() == nullptr || e->System()->rulerShown != 0;
}

} // namespace

// Without a document both sizes are 0 and the point collapses to (0, 0).
void CDovidViewEvent::ForceInsideCanvas(double* x, double* y) const
{
    const CDovidEngine* e = view->Core();
    const double w = e != nullptr ? e->Width() : 0.0;
    const double h = e != nullptr ? e->Height() : 0.0;
    *x = std::clamp(*x, 0.0, w);
    *y = std::clamp(*y, 0.0, h);
}

// Does nothing while the view has no bitmap to resize. The scroll bars are refitted second because
// they depend on the new client size.
void CDovidViewEvent::OnResize(int w, int h)
{
    if (view->View() == nullptr) return;
    view->Resize(w, h);
    view->ResizeScrollBar();
}

void CDovidViewEvent::OnViewCenter(double x, double y)
{
    view->SetViewCenter(x, y);
    view->UpdateView();
}

void CDovidViewEvent::OnViewMove(double x, double y, int cx, int cy)
{
    view->SetViewAt(x, y, cx, cy);
    view->UpdateView();
}

void CDovidViewEvent::OnViewMoveNA(double x, double y, int cx, int cy)
{
    view->SetViewAt(x, y, cx, cy);
    CUpdateViewState quick;
    quick.live = true;
    quick.suppressAA = false;
    quick.permitAA = true;
    quick.overlay = true;
    view->UpdateView(quick);
}

void CDovidViewEvent::OnViewMovePattern(double x, double y, int cx, int cy)
{
    view->SetViewAt(x, y, cx, cy);
    view->UpdateViewPattern();
}

// The centre is read at the old zoom and set again at the new one, so the same canvas point stays
// in the middle. A centre outside the document is first pulled to its nearest edge, which shifts
// the view.
void CDovidViewEvent::OnZoomIn()
{
    double x = 0.0, y = 0.0;
    view->GetViewCenter(x, y);
    ForceInsideCanvas(&x, &y);
    view->Info()->ZoomIn();
    view->SetViewCenter(x, y);
    view->UpdateView();
}

void CDovidViewEvent::OnZoomOut()
{
    double x = 0.0, y = 0.0;
    view->GetViewCenter(x, y);
    ForceInsideCanvas(&x, &y);
    view->Info()->ZoomOut();
    view->SetViewCenter(x, y);
    view->UpdateView();
}

// The canvas point under (cx, cy) is put back under the same client point after the step. With the
// pointer beside the canvas the nearest edge takes its place: at canvas x 130 over a document 100
// wide, x 100 ends up under the pointer.
void CDovidViewEvent::OnZoomIn(int cx, int cy)
{
    double x = 0.0, y = 0.0;
    view->ClientToImage(cx, cy, x, y);
    ForceInsideCanvas(&x, &y);
    view->Info()->ZoomIn();
    view->SetViewAt(x, y, cx, cy);
    view->UpdateViewPattern();
}

void CDovidViewEvent::OnZoomOut(int cx, int cy)
{
    double x = 0.0, y = 0.0;
    view->ClientToImage(cx, cy, x, y);
    ForceInsideCanvas(&x, &y);
    view->Info()->ZoomOut();
    view->SetViewAt(x, y, cx, cy);
    view->UpdateViewPattern();
}

// Exact single notches take the fixed zoom steps; any other delta, multiples of a notch such as
// -240 included, goes through the proportional formula below.
void CDovidViewEvent::OnZoomDelta(int cx, int cy, int delta)
{
    if (delta == -120) {
        OnZoomIn(cx, cy);
        return;
    }
    if (delta == 120) {
        OnZoomOut(cx, cy);
        return;
    }
    double x = 0.0, y = 0.0;
    view->ClientToImage(cx, cy, x, y);
    ForceInsideCanvas(&x, &y);
    const CDovidEngine* e = view->Core();
    // The speed is the wheel sensitivity the user sets for smooth scaling, in percent.
    const double speed =
        (e != nullptr && e->System() != nullptr ? e->System()->wheelSmoothSens : 100) / 100.0;
    // Zooming out by part of a notch goes at half the rate of zooming in, and keeps at least 1 %.
    const double k = delta >= 0 ? std::min(0.99, delta / 120.0 * 0.5 * speed) : delta / 120.0 * speed;
    // At 100 % sensitivity a delta of -60 gives k = -0.5 and multiplies the zoom by 1.5, while +60
    // gives k = 0.25 and multiplies it by 0.75. The cap on k matters for large turns: +480 would
    // give 2.0 and a negative zoom, but is held at 0.99.
    CDovidViewInfo* info = view->Info();
    info->SetZoom(info->Zoom() * (1.0 - k));
    view->SetViewAt(x, y, cx, cy);
    view->UpdateViewPattern();
}

void CDovidViewEvent::OnZoom(double zoom)
{
    double x = 0.0, y = 0.0;
    view->GetViewCenter(x, y);
    ForceInsideCanvas(&x, &y);
    view->Info()->SetZoom(zoom);
    view->SetViewCenter(x, y);
    view->UpdateView();
}

void CDovidViewEvent::OnZoomAdjust()
{
    const CDovidEngine* e = view->Core();
    if (e == nullptr) return;
    const bool rulers = RulerShown(e);
    int aw = view->ClientWidth();
    int ah = view->ClientHeight();
    if (rulers) {
        aw -= RulerWidth();
        ah -= RulerHeight();
    }
    // A client with almost no room beside the bars keeps its present zoom, which also keeps
    // negative sizes out of the division below.
    if (aw < 10 || ah < 10) return;
    CDovidViewInfo* info = view->Info();
    double w = e->Width();
    double h = e->Height();
    // A turned document is fitted by the upright rectangle around it. Adding 1 before truncating
    // makes sure a fraction is never cut off: 141.4 becomes 142.
    if (info->Rot() != 0.0) {
        const NRECT doc(0, 0, e->Width(), e->Height());
        MinRotRect(&doc, info->Rot(), &w, &h);
        w = std::trunc(w + 1.0);
        h = std::trunc(h + 1.0);
    }
    if (w <= 0.0 || h <= 0.0) return;
    // The tighter direction decides, less 1 % for a small border: a 1000 x 800 area and a 2000 x
    // 1000 document give min(0.5, 0.8) * 0.99 = 0.495.
    info->SetZoom(std::min(aw / w, ah / h) * 0.99);
    view->SetViewCenter();
    // The bars cover the left and top edges, so the middle of the free area lies half a bar
    // further right and down than the client centre.
    if (rulers) info->AddView(RulerWidth() / 2, RulerHeight() / 2);
}

// Wraps by one turn at most, so the angle passed must lie less than a turn outside the range 0 to
// 2 pi: -0.5 becomes about 5.78, but -3 pi would only become -pi.
void CDovidViewEvent::OnSetRot(double angle, bool full)
{
    if (angle < 0.0)
        angle += kTwoPi;
    else if (angle >= kTwoPi)
        angle -= kTwoPi;
    CDovidViewInfo* info = view->Info();
    const double old = info->Rot();
    info->SetRot(angle);
    // Leaving or entering the unturned view always gets a full-quality redraw.
    if (old != 0.0 && info->Rot() != 0.0 && !full)
        view->UpdateViewRoting();
    else
        view->UpdateView();
}

void CDovidViewEvent::OnAddRot(double delta)
{
    OnSetRot(view->Info()->Rot() + delta, false);
}

void CDovidViewEvent::OnClearRotMirror()
{
    view->Info()->SetRot(0.0);
    view->Info()->SetUseMirror(false);
    view->UpdateView();
}

void CDovidViewEvent::OnReverse()
{
    view->Info()->SetUseMirror(!view->Info()->UseMirror());
    view->UpdateView();
}

bool CDovidViewEvent::OnAnts(unsigned phase, int x, int y, bool force)
{
    CDovidEngine* e = view->Core();
    if (e == nullptr) return false;
    // Taken before the selection is fetched and held until the merge is done, so the outline is
    // read and drawn under one lock.
    std::lock_guard<CDrawMutex> drawing(e->DrawLock());
    CDovidSelect* select = e->CurrentSelect();
    if (select == nullptr) return false;
    const CDovidSystem* sys = e->System();
    const bool antsShown = sys == nullptr || sys->antsShown != 0;
    const bool paused = sys != nullptr && sys->antsPause != 0;
    // Without settings the mode is 1, whose low bit lets the outline through. The force argument
    // overrides that bit alone, not the hidden, paused or transform checks.
    const int mode = sys != nullptr ? sys->selectMode : 1;
    if (!antsShown || !select->ants.Enabled()) return false;
    const CDovidViewFloating* floating = view->Floating();
    // A running transform suppresses the outline, except when a part is being moved.
    if (floating->TransformMode() != 0 && !floating->movePart) return false;
    if (paused) return false;
    if ((mode & 1) == 0 && !force) return false;

    double cx = 0.0, cy = 0.0;
    view->ImageToClient(x, y, cx, cy);
    // The clip keeps the dashes off the ruler bars: with bars 35 wide and 20 high, an 800 x 600
    // client leaves 765 x 580 at (35, 20).
    NRECT clip(0, 0, view->ClientWidth(), view->ClientHeight());
    if (RulerShown(e))
        clip.Set(RulerWidth(), RulerHeight(), clip.width - RulerWidth(), clip.height - RulerHeight());

    const CDovidViewInfo* info = view->Info();
    CDovidAnts& ants = select->ants;
    const bool slow = ants.NeedWaitCursor(info->Zoom());
    const int cursor = slow ? BeginWaitCursor() : 0;
    // The outline is set up at the origin with the view's turn, zoom and mirror; its place in the
    // client is passed separately when it is drawn. This is the step the wait cursor covers.
    ants.SetPosition(0, 0, -info->Rot(), info->Zoom(), info->MirrorX() != 1.0);
    if (slow) EndWaitCursor(cursor);
    ants.SetClip(clip.x, clip.y, clip.width, clip.height);

    // The outline goes into the auxiliary view between its update and the merge, so these calls
    // must keep their order.
    view->UpdateAux();
    ants.PutRegionFast(view->ViewAux(), phase, TBpp32::FromWord(0xFFFFFFFF), TBpp32::FromWord(0xFF000000),
                       FloorInt(cx), FloorInt(cy));
    view->MergeView();
    return true;
}

} // namespace vesk
