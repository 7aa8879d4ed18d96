#include "engine/view/view_tile_draw.h"

#include "engine/document/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/document/engine_overlay.h"
#include "engine/document/select.h"
#include "engine/document/system_settings.h"
#include "vesk/image/image_blit.h"

#include <cmath>

namespace vesk {

namespace {

// floor(v) as an image position; clamped before the cast so that far-away canvas positions stay defined.
int Place(double v)
{
    const double f = std::floor(v);
    if (!(f > -1e9)) return -1000000000;
    if (f > 1e9) return 1000000000;
    return int(f);
}

// The image of a tiled source with reductions at a view level: the full image at 0, reduction level - 1 at
// 1 to 10, none otherwise.
template <class TTile, class TMipmap>
const TTile* AtLevel(const TTile* full, const TMipmap& mipmap, int level)
{
    if (level == 0) return full;
    if (level >= 1 && level <= 10) return mipmap.levels[level - 1];
    return nullptr;
}

template <class TTile> void BltTiled(CBltInfo<TBpp32>* info, CImage32* image, int x, int y, const TTile* src)
{
    if (src && src->width > 0 && src->height > 0) Blt(info, image, x, y, src, 0, 0, src->width, src->height);
}

const CDovidSystem& Settings(const CDovidEngine* doc)
{
    static const CDovidSystem defaults;
    return doc->System() ? *doc->System() : defaults;
}

void DrawSelectTint(CDovidEngine* doc, const CViewTileDrawHooks& hooks, CImage32* image, const NRECT& rect,
                    int level, double scale, int slot)
{
    if (!hooks.maskBltInfo) return;
    if (hooks.showSelectRegion && !hooks.showSelectRegion()) return;
    const CDovidSelect* select = doc->CurrentSelect();
    if (!select || !select->HasContent()) return;
    const CDovidSystem& sys = Settings(doc);
    const bool highlight = sys.selectMode == 2 || sys.selectMode == 3;
    const bool tintSelected = sys.selectOverlay != 0;
    if (!highlight && !tintSelected) return;
    CBltInfo<TBpp32> info;
    hooks.maskBltInfo(&info, highlight && !tintSelected, tintSelected, slot);
    BltTiled(&info, image, Place(-rect.x * scale), Place(-rect.y * scale),
             AtLevel(&select->img, select->mipmap, level));
}

} // namespace

void NViewDrawOverlay(CDovidEngine* doc, CImage32* image, const NRECT& rect, int level, double scale,
                      int slot)
{
    const CDovidEngineOverlay* overlays = doc->Overlays();
    if (!image || !overlays) return;
    for (int i = 0; i < overlays->OverlayNum(); ++i) {
        const COverlayImage* overlay = overlays->Overlay(i);
        if (!overlay) continue;
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot;
        BltTiled(&info, image, Place((overlay->ofsX - rect.x) * scale),
                 Place((overlay->ofsY - rect.y) * scale),
                 AtLevel<CImageTile32>(overlay, overlay->mipmap, level));
    }
}

void NViewDrawCanvasMipmap(CDovidEngine* doc, const CViewTileDrawHooks& hooks, CImage32* image,
                           const NRECT& rect, int level, double scale, int slot)
{
    if (!image || !doc) return;
    const bool transparent = doc->CheckerBG();
    image->Fill(transparent ? TBpp32() : doc->BackgroundColor());

    const int ox = Place(-rect.x * scale);
    const int oy = Place(-rect.y * scale);
    const CDovidEngineMerged* merged = doc->Merged();
    if (merged && merged->MergedReady()) {
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot;
        BltTiled(&info, image, ox, oy, AtLevel(&merged->Image(), merged->Mipmap(), level));
    } else if (hooks.drawLayers) {
        hooks.drawLayers(image, rect, level, scale, slot);
    }

    NViewDrawOverlay(doc, image, rect, level, scale, slot);
    if (doc->CMS()) doc->CMS()->TransformAuto(image);
    // Grey before the checkerboard and the tint, which keep their colours.
    if (doc->GreyView()) image->Filter(FilterGrey, TBpp32());

    if (transparent) {
        const CDovidSystem& sys = Settings(doc);
        const bool dark = doc->CheckerDark();
        // The squares stay fixed to the canvas while it scrolls.
        image->MergeChecker(dark ? sys.checkerDark0 : sys.checkerLight0,
                            dark ? sys.checkerDark1 : sys.checkerLight1,
                            CDovid::MagShift(dark ? sys.checkerDarkSize : sys.checkerLightSize), ox, oy);
    }
    DrawSelectTint(doc, hooks, image, rect, level, scale, slot);
}

void NViewFillCanvasOuter(CDovidEngine* doc, CImage32* image, const NRECT& rect, double scale)
{
    if (!image || !doc) return;
    const TBpp32 outside = Settings(doc).outsideColor;
    const NRECT bounds(0, 0, image->Width(), image->Height());
    // Tiles start at canvas position 0, so only the right and bottom edges can fall inside a tile.
    if (rect.x + rect.width > doc->Width()) {
        const NRECT fill(int(std::trunc(doc->Width() * scale)) % 128, 0, 128, 128);
        const NRECT r = NRECT::And(&fill, &bounds);
        if (!r.IsNull()) image->Fill(&r, outside);
    }
    if (rect.y + rect.height > doc->Height()) {
        const NRECT fill(0, int(std::trunc(doc->Height() * scale)) % 128, 128, 128);
        const NRECT r = NRECT::And(&fill, &bounds);
        if (!r.IsNull()) image->Fill(&r, outside);
    }
}

void NViewGetMipmapTile(CDovidEngine* doc, const CViewTileDrawHooks& hooks, CImage32* image,
                        const NRECT& rect, int level, double scale, int slot)
{
    NViewDrawCanvasMipmap(doc, hooks, image, rect, level, scale, slot);
    NViewFillCanvasOuter(doc, image, rect, scale);
}

void NViewRasterizeTile(CDovidEngine* doc, const CViewTileDrawHooks& hooks, CImage32* image, int column,
                        int row)
{
    NViewDrawCanvasMipmap(doc, hooks, image, NRECT(column * 128, row * 128, 128, 128), 0, 1.0, -1);
}

void NViewRasterize(CDovidEngine* doc, const CViewTileDrawHooks& hooks, CImageTile<CImage32, 128>* out)
{
    if (!doc || !out) return;
    const int cols = (doc->Width() + 127) / 128;
    const int rows = (doc->Height() + 127) / 128;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            CImage32* tile = out->AllocTile(c, r);
            if (!tile) continue;
            NViewDrawCanvasMipmap(doc, hooks, tile, NRECT(c * 128, r * 128, 128, 128), 0, 1.0, -1);
            if (tile->IsFlat(TBpp32())) out->FreeTile(c, r);
        }
    }
}

} // namespace vesk
