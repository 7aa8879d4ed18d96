// Erasers that erase every layer of a target set instead of the active layer alone: all visible unlocked
// layers, the layers of the active layer's folder, or the selected layers. Each layer reached is treated
// as the stroke engine treats its own target, with the layer's own copy buffer as the stroke-start copy:
// a tile is saved the first time the stroke reaches it, and every update restores the rectangle from the
// saved tiles before subtracting the stroke's density again, so erasing never exceeds the density however
// often a rectangle is updated. Putting the saved tiles back on cancel and clearing them at the end of the
// stroke are the layer's and the document's business.

#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/image/tile_blit_mt.h"

#include <climits>
#include <cstdint>

namespace vesk {

namespace {

// The rectangle moved by the offset, in 64 bits; false when it leaves the int range.
bool MovedBy(const NRECT& r, int64_t ox, int64_t oy, NRECT& out)
{
    const int64_t x = int64_t(r.x) + ox;
    const int64_t y = int64_t(r.y) + oy;
    if (x < INT_MIN || y < INT_MIN || x + r.width > INT_MAX || y + r.height > INT_MAX) return false;
    out = NRECT(int(x), int(y), r.width, r.height);
    return true;
}

// The layer or one of its folders locked, climbing by ID; a broken climb counts as locked so that a
// damaged tree is never erased into.
bool LockedThrough(const CDovidEngine& e, int index)
{
    const CDovidLayerTable& table = e.LayerTable();
    int cur = index;
    for (int steps = 0; steps <= e.LayerCount(); ++steps) {
        const CDovidLayer* l = table.LayerAt(cur);
        if (!l) return true;
        if (l->Locked()) return true;
        if (l->NoParent()) return false;
        cur = table.FindLayerIndexByID(l->ParentID());
    }
    return true;
}

bool Erasable(const CDovidLayer& l)
{
    return l.Is64Bpp() || l.Is32Bpp() || l.Is8Bpp() || l.Is1Bpp();
}

// Restores L (layer pixels) from the saved tiles, then subtracts the density over R (document pixels).
// Both images stay pixel-locked for the step (effective with pageable image memory only).
template <class TTile>
void EraseOne(TTile& image, TTile& copy, const NRECT& L, const NRECT& R, int dx, int dy, TBltType kernel,
              typename CBltInfo<typename TTile::P>::TOpacity opacity, const CImageTile16* density)
{
    using P = typename TTile::P;
    image.LockPixel();
    copy.LockPixel();
    // Tile by tile: the row-cached blit restored the rectangle on the calling thread at a fraction of
    // the speed and held the workers of the erase below waiting.
    if (!image.CopyRect(copy, &L)) {
        CBltInfo<P> reset(kBltCopy);
        TTile::Blt(&reset, &image, L.x, L.y, &copy, L.x, L.y, L.width, L.height);
    }
    CBltInfo<P> erase(kernel);
    erase.opacity = opacity;
    BltRectTiled(&erase, &image, dx, dy, density, R);
    copy.UnlockPixel();
    image.UnlockPixel();
}

} // namespace

std::vector<int> CDovidBrush::EraseThroughLayers(const CBrushInfo* brush) const
{
    std::vector<int> out;
    const CDovidEngine* e = buffer.engine;
    if (!e || !brush) return out;
    const int through = brush->unified.eraseThroughType;
    // Without an active layer the folder set is the top level.
    int folder = -1;
    if (const CDovidLayer* active = e->ActiveLayer())
        folder = active->IsFolder() ? active->ID() : active->ParentID();
    const CDovidSystem* system = e->System();
    const bool skipClipping = system && system->eraseSkipClipping;
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* l = e->LayerAt(i);
        if (!l || !Erasable(*l)) continue;
        if (!e->LayerVisible(i) || LockedThrough(*e, i)) continue;
        if (skipClipping && l->Clipping()) continue;
        if (through == CBrushUnified::kEraseThroughFolder && l->ParentID() != folder) continue;
        if (through == CBrushUnified::kEraseThroughSelected && !e->LayerSelected(i)) continue;
        out.push_back(i);
    }
    return out;
}

void CDovidBrush::UpdateBlt_EraseThrough(CBrushInfo* brush, const NRECT& bufferRect, CImageTile16* density)
{
    CDovidEngine* e = buffer.engine;
    if (!e || !brush || !density) return;
    // The classic eraser's density already carries the brush opacity, so its request runs at full
    // opacity; a unified brush's density does not, so its request carries the opacity once.
    const bool unified = brush->type == kBrushUnified;
    const uint8_t op8 = unified ? uint8_t(brush->Opacity8()) : uint8_t(255);
    const uint16_t op16 = unified ? uint16_t(brush->Opacity16()) : uint16_t(65535);
    for (const int i : EraseThroughLayers(brush)) {
        CDovidLayer* layer = e->LayerAt(i);
        NRECT L;
        if (!MovedBy(bufferRect, -int64_t(layer->OfsX()), -int64_t(layer->OfsY()), L)) continue;
        if (NRECT::And(&L, &layer->boundRect).Size() == 0) continue;
        layer->CopySave(L);
        const int dx = L.x - bufferRect.x;
        const int dy = L.y - bufferRect.y;
        if (layer->Is64Bpp())
            EraseOne(layer->Img64(), layer->copy64, L, bufferRect, dx, dy, kBltSubAlpha2, op16, density);
        else if (layer->Is32Bpp())
            EraseOne(layer->Img32(), layer->copy32, L, bufferRect, dx, dy, kBltSubAlpha2, op8, density);
        else if (layer->Is8Bpp())
            EraseOne(layer->Img8(), layer->copy8, L, bufferRect, dx, dy, kBltSub, op8, density);
        else if (layer->Is1Bpp())
            EraseOne(layer->Img1(), layer->copy1, L, bufferRect, dx, dy, kBltSub, op8, density);
    }
}

void CDovidBrush::UpdateBlt_EraseThroughOne(CBrushInfo* brush, const NRECT& bufferRect)
{
    if (!buffer.density) return;
    UpdateBlt_EraseThrough(brush, bufferRect, &buffer.density->densU16[0]);
}

} // namespace vesk
