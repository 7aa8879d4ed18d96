// The canvas's view cache, the pinch preview and the memory figure of the status bar.
#include <chrono>
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_tile_cache.h"

namespace vesk {

CImage32& VormelCanvas::GetViewCache(int width, int height, const CDovidViewMisc::MipmapParam& param,
                                     bool reuse)
{
    auto lock = LockDrawing(Engine());
    const int64_t editId = int64_t(Engine()->EditID());
    const uint8_t select = CanTransformUndo() ? 0 : 1;
    const uint8_t mirror = view->Info()->UseMirror() ? 1 : 0;
    if (reuse && editId == viewCacheEditId && select == viewCacheSelect && mirror == viewCacheMirror &&
        width == viewCacheWidth && height == viewCacheHeight)
        return viewCache;
    viewCacheEditId = editId;
    viewCacheSelect = select;
    viewCacheMirror = mirror;
    viewCacheWidth = width;
    viewCacheHeight = height;
    const auto start = std::chrono::steady_clock::now();
    double scale = 1.0;
    CDovidViewMisc::GetViewCache(view.get(), viewCache, width, height, param, &scale);
    viewCacheScale = scale;
    ++viewCacheBuilds;
    viewCacheMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return viewCache;
}

CImage32& VormelCanvas::GetViewCache(int width, int height, bool reuse)
{
    return GetViewCache(width, height, CDovidViewMisc::MipmapParam(view.get(), true), reuse);
}

void VormelCanvas::DrawMultiTouchMoveCPU()
{
    auto lock = LockDrawing(Engine());
    CDovidViewInfo* info = view->Info();
    const double zoom = info->Zoom(), rot = info->Rot();
    const double vx = info->ViewX(), vy = info->ViewY();
    double fx, fy, cx, cy, ax, ay;
    GetPinchCenterFirst(fx, fy);
    if (viewTransform) {
        cx = viewTransformX;
        cy = viewTransformY;
    } else {
        GetPinchCenterCurrent(cx, cy);
    }
    view->ClientToImage(fx, fy, ax, ay);
    info->SetZoom(zoom * mtZoom);
    info->SetRot(rot + mtRot);
    view->SetViewAt(ax, ay, std::trunc(cx), std::trunc(cy));
    view->UpdateView();
    // Only the image shows the pinch; the view's settings change when the gesture commits it.
    info->SetZoom(zoom);
    info->SetRot(rot);
    info->SetView(vx, vy);
}

CImage32& VormelCanvas::GetViewCacheClient()
{
    auto lock = LockDrawing(Engine());
    viewCacheClient.Copy(*view->View());
    return viewCacheClient;
}

void VormelCanvas::SetViewTransform(double cx, double cy, double zoom, double rotation)
{
    auto lock = LockDrawing(Engine());
    // The anchor stays where the first call of a series found it, so later calls zoom about one point.
    if (!viewTransform) view->ClientToImage(cx, cy, mtAnchorX, mtAnchorY);
    viewTransform = true;
    viewTransformX = cx;
    viewTransformY = cy;
    mtZoom = zoom;
    mtRot = rotation;
}

void VormelCanvas::ApplyViewTransform()
{
    auto lock = LockDrawing(Engine());
    if (!viewTransform) return;
    CDovidViewInfo* info = view->Info();
    info->SetZoom(info->Zoom() * mtZoom);
    info->SetRot(info->Rot() + mtRot);
    view->SetViewAt(mtAnchorX, mtAnchorY, std::trunc(viewTransformX), std::trunc(viewTransformY));
    view->UpdateView();
    viewTransform = false;
    mtOffsetX = mtOffsetY = 0;
    mtZoom = 1.0;
    mtRot = 0;
}

void VormelCanvas::BeginFilterMode(void (*preview)())
{
    auto lock = LockDrawing(Engine());
    // Setting the mode drops the callback, so the callback comes second.
    event->SetMode(CDovidEvent::ModeTypeFilter);
    event->SetModeFilterPreviewCallback(preview);
    view->Filter()->WorkUpdate(32);
}

void VormelCanvas::BeginFilterModeFull(void (*preview)())
{
    auto lock = LockDrawing(Engine());
    event->SetMode(CDovidEvent::ModeTypeFilter);
    event->SetModeFilterPreviewCallback(preview);
    view->Filter()->WorkUpdateFull();
}

void VormelCanvas::EndFilterMode()
{
    auto lock = LockDrawing(Engine());
    event->SetMode(CDovidEvent::ModeTypeEdit);
    view->Filter()->WorkClear();
}

namespace {

void AppendClient(const CDovidView* view, const std::vector<CVector2<double>>& image,
                  std::vector<CVector2<double>>& out)
{
    for (const CVector2<double>& p : image) {
        CVector2<double> c;
        view->ImageToClient(p.x, p.y, c.x, c.y);
        out.push_back(c);
    }
}

} // namespace

bool VormelCanvas::GetTransformAnchorRotate(std::vector<CVector2<double>>& out) const
{
    auto lock = LockDrawing(Engine());
    const CDovidViewFloating* f = view->Floating();
    if (!f || f->TransformMode() == 0 || !f->TypeRotZoom()) return false;
    std::vector<CVector2<double>> anchors;
    f->GetTransformAnchor8(anchors);
    AppendClient(view.get(), anchors, out);
    return true;
}

bool VormelCanvas::GetTransformAnchorFree(std::vector<CVector2<double>>& out) const
{
    auto lock = LockDrawing(Engine());
    const CDovidViewFloating* f = view->Floating();
    if (!f || f->TransformMode() == 0 || !f->TypeFree()) return false;
    std::vector<CVector2<double>> corners;
    f->GetTransformAnchor4(corners);
    AppendClient(view.get(), corners, out);
    return true;
}

bool VormelCanvas::GetTransformAnchorMesh(std::vector<CVector2<double>>& out) const
{
    auto lock = LockDrawing(Engine());
    const CDovidViewFloating* f = view->Floating();
    if (!f || f->TransformMode() == 0 || !f->TypeMesh()) return false;
    // Row by row, as the grid stores them; an empty grid appends nothing.
    AppendClient(view.get(), f->State().mesh, out);
    return true;
}

uint64_t VormelCanvas::Size() const
{
    auto lock = LockDrawing(Engine());
    uint64_t size = Engine()->Size() + view->SizeView() + data->Undo()->Size();
    if (view->GPU()) size += uint64_t(view->GPU()->CacheMB() * 1048576.0);
    return size;
}

void VormelCanvas::UpdateSizeCacheForce()
{
    sizeCache = Size();
    sizeUndoHead = data->Undo()->Head();
}

bool VormelCanvas::UpdateSizeCache()
{
    if (data->Undo()->Head() == sizeUndoHead) return false;
    UpdateSizeCacheForce();
    return true;
}

} // namespace vesk
