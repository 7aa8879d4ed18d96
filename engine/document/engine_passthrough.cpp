// Services of the brushes that change more than the active layer: the erase-through brush and liquify act
// on every eligible layer under the stroke. Each such layer saves its tiles in its own copy before the
// first change, so a cancelled stroke reverts layer by layer and the undo step reads the old pixels there.
//
// Threads: called on the document's owner thread. ApplyLiquify hands each layer's resampling to the task
// runner through the layer; the displacement map is only read while the workers run.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/stroke/brush_density.h"

namespace vesk {

namespace {

// rect moved into the layer's pixels meets what the layer has painted.
bool MeetsPainted(const CDovidLayer* layer, const NRECT& canvasRect, NRECT& layerRect)
{
    layerRect = NRECT(&canvasRect, -layer->OfsX(), -layer->OfsY());
    const NRECT painted = layer->ColoredRectLayer();
    return !NRECT::And(&layerRect, &painted).IsNull();
}

} // namespace

std::vector<int> CDovidEngine::ThroughBrushIndex(const NRECT* rect, bool onlySelected, bool skipClipped) const
{
    std::vector<int> out;
    if (!rect) return out;
    const bool skipClip = skipClipped && System() && System()->eraseSkipClipping;
    for (int i = 0; i < layers.Count(); ++i) {
        if (onlySelected && !LayerSelected(i)) continue;
        if (!LayerVisible(i) || LayerLocked(i)) continue;
        const CDovidLayer* l = layers.LayerAt(i);
        if (l->IsFolder()) continue;
        if (skipClip && l->Clipping()) continue;
        NRECT moved;
        if (MeetsPainted(l, *rect, moved)) out.push_back(i);
    }
    return out;
}

void CDovidEngine::AllocateLayerTile(const NRECT* rect)
{
    if (!rect) return;
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        if (!l->HiddenOrLocked() && LayerSelected(i)) l->AllocateTile(rect);
    }
}

void CDovidEngine::OnUpdateBrush(const NRECT* rect)
{
    if (!rect) return;
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        NRECT moved;
        if (!MeetsPainted(l, *rect, moved)) continue;
        l->OnUpdateBrush(&moved);
        l->UpdateHalftone(&moved);
    }
}

void CDovidEngine::LiquifyMax(const CImageTile64& displacement, const NRECT& rect, int& reachX, int& reachY)
{
    NRECT cells = rect;
    cells.AlignDiv(128);
    if (cells.width <= 0 || cells.height <= 0) {
        reachX = reachY = 1;
        return;
    }
    int mx = 0, my = 0;
    for (int r = cells.y; r < cells.Bottom(); ++r) {
        for (int c = cells.x; c < cells.Right(); ++c) {
            if (!displacement.InGrid(c, r)) continue;
            TBpp64 uniform;
            const CImage64* tile = displacement.GetTile(c, r, &uniform);
            if (!tile) continue;
            int fx = 0, fy = 0;
            tile->AbsMaxFxFy(fx, fy);
            mx = std::max(mx, fx);
            my = std::max(my, fy);
        }
    }
    reachX = mx / 65536 + 1;
    reachY = my / 65536 + 1;
}

void CDovidEngine::ApplyLiquify(CBrushInfo* brush, const NRECT* rect, bool saveTiles, bool markEdited)
{
    if (!rect || !ActiveLayer() || !density) return;
    CImageTile64& field = density->liqA;
    CImageLockPixelGuard<CImageTile64> lock(&field);

    NRECT reach = *rect;
    if (saveTiles) {
        int rx = 1, ry = 1;
        LiquifyMax(field, *rect, rx, ry);
        reach.Extend(rx, ry);
    }
    const TPixelGetFilter filter = brush ? brush->liquifyFilter : PGF_BILINEAR;
    std::vector<NRECT> fresh;
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        if (l->HiddenOrLocked() || !LayerSelected(i)) continue;
        NRECT moved;
        if (!MeetsPainted(l, reach, moved)) continue;
        fresh.clear();
        if (saveTiles) {
            l->copyDirty.Add(&moved);
            l->copyDirty.GetRectsOnce(fresh);
        }
        l->OnUpdateLiquify(fresh, &field, filter, *rect);
        l->OnUpdate(&moved);
        if (markEdited) l->Edit();
    }
}

void CDovidEngine::ClearLiquifyBuffer()
{
    if (density) {
        density->liqA.Clear();
        density->liqB.Clear();
    }
    LayerCopyClear();
}

} // namespace vesk
