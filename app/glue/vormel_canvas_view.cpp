// The canvas's view cache, the pinch preview and the memory figure of the status bar.
#include <chrono>
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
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
    GetPinchCenterCurrent(cx, cy);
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
