// The working tiles of a pen layer's tile-by-tile redraw: one stroke's coverage is gathered in one density
// tile and then laid onto the layer tile in the stroke's foreground colour. Pen-layer strokes replay as plain
// round dabs here; tips, textures and colour sources are not used on this path.
#include "engine/brush/stroke.h"
#include "engine/dab/brush_draw.h"
#include "engine/dab/dab_request.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/image/image_blit.h"
#include "vesk/raster/disc_fill.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;

// The tile's column and row (division toward zero, as the rectangle's origin is a tile corner).
void TileOf(const NRECT& rect, int& col, int& row)
{
    col = rect.x / kTile;
    row = rect.y / kTile;
}

} // namespace

void CDovidBrushDraw::ClearUnifiedTile(CDovidBrush* engine, const NRECT& rect)
{
    if (!engine) return;
    CImageTile32* layer = engine->Buffer().dest32;
    if (!layer) return;
    int col = 0, row = 0;
    TileOf(rect, col, row);
    // Counts a change only when the tile held pixels or another value.
    layer->FreeTile(col, row);
}

void CDovidBrushDraw::DrawUnifiedTile(CDovidBrush* engine, CDovidBrushFragment* frag, const NRECT& rect)
{
    if (!engine || !frag || !frag->info) return;
    CImageTile16* density = engine->Buffer().densU16[0];
    if (!density) return;
    int col = 0, row = 0;
    TileOf(rect, col, row);
    CImage16* tile = density->AllocTile(col, row);
    if (!tile) return;

    const CBrushInfo* brush = frag->stroke ? frag->stroke->Info() : nullptr;
    const bool scatter = brush && brush->IsUnified() && brush->unified.strokes[0].DrawNormalScatter();
    CCirclePos pos;
    pos.radius = scatter ? frag->particleSize * 0.5 : frag->radius;
    pos.x = frag->x - rect.x + engine->LayerOfsX();
    pos.y = frag->y - rect.y + engine->LayerOfsY();
    int o = frag->Opacity16();
    if (scatter) o = int(o * (1 - frag->random3)); // random3: the dab's alpha-jitter value

    CCircleInfo<TBpp16> c;
    if (brush) c = dab::Request<TBpp16>(brush);
    c.color = 65535;
    c.alpha = uint16_t(o);
    c.antiAlias = frag->info->antiAlias;
    dab::FragmentGrid(c, frag);
    c.blendDA = true;
    c.maxBlend = true; // overlapping dabs keep the larger coverage
    c.softEdge = 0;
    FillCircle16(&c, tile, pos);
}

void CDovidBrushDraw::MergeUnifiedTile(CDovidBrush* engine, CDovidBrushFragment* frag, const NRECT& rect)
{
    if (!engine || !frag || !frag->info) return;
    CImageTile16* density = engine->Buffer().densU16[0];
    CImageTile32* layer = engine->Buffer().dest32;
    if (!density || !layer) return;
    int col = 0, row = 0;
    TileOf(rect, col, row);
    // The writing lookup counts the change on a present tile.
    CImage16* coverage = density->GetTile(col, row, nullptr);
    if (!coverage) return;
    CImage32* target = layer->AllocTile(col, row);
    if (!target) return;
    CBltInfo<TBpp32> b(kBltNormalDA);
    b.opacity = 255;
    b.color = frag->info->foreColor;
    Blt(&b, target, 0, 0, coverage, 0, 0, coverage->Width(), coverage->Height());
    density->FreeTile(col, row);
}

} // namespace vesk
