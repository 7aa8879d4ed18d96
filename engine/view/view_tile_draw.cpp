/*
 * Draws the pixels of one view tile from the document. NViewDrawCanvasMipmap stacks them in a
 * fixed order: background, merged image or separate layers, overlays, colour management, grey,
 * checkerboard, selection tint. NViewFillCanvasOuter then paints what lies beyond the document. A
 * canvas point lands at (point - rect origin) * scale, while level picks the matching reduction of
 * each source. The drawer's methods at the end forward to these functions, which find the document
 * through the drawer's view.
 */
#include "engine/view/view_tile_draw.h"

#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/document/engine_overlay.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_place_internal.h"
#include "engine/view/view_snap.h"
#include "vesk/image/image_blit.h"

#include <cmath>

namespace vesk {

namespace {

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
    // A null source draws nothing, which is how a level without an image passes through.
    if (src && src->width > 0 && src->height > 0) Blt(info, image, x, y, src, 0, 0, src->width, src->height);
}

const CDovidSystem& Settings(const CDovidEngine* doc)
{
    // Static because a reference to it is returned; the language has it initialised once even when
    // several workers arrive together.
    static const CDovidSystem defaults;
    return doc->System() ? *doc->System() : defaults;
}

CDovidEngine* DocOf(const CDovidViewDraw& drawer)
{
    return drawer.View() ? drawer.View()->Core() : nullptr;
}

void DrawSelectTint(CDovidViewDraw& drawer, CDovidEngine* doc, CImage32* image, const NRECT& rect, int level,
                    double scale, int slot)
{
    // The view is used unchecked: the caller has already got its document through it.
    if (!ShowSelectRegion(drawer.View()->Floating())) return;
    const CDovidSelect* select = doc->CurrentSelect();
    if (!select || !select->HasContent()) return;
    const CDovidSystem& sys = Settings(doc);
    const bool highlight = sys.selectMode == 2 || sys.selectMode == 3;
    const bool tintSelected = sys.selectOverlay != 0;
    if (!highlight && !tintSelected) return;
    CBltInfo<TBpp32> info;
    // The two tints are not asked for together: a non-zero selectOverlay tints the selected area,
    // and only without it do modes 2 and 3 tint the unselected one.
    SetMaskBltInfo(info, doc->System(), highlight && !tintSelected, tintSelected);
    info.thread = slot;
    BltTiled(&info, image, PlaceFloor(-rect.x * scale), PlaceFloor(-rect.y * scale),
             AtLevel(&select->img, select->mipmap, level));
}

} // namespace

void NViewDrawOverlay(CDovidEngine* doc, CImage32* image, const NRECT& rect, int level, double scale,
                      int slot)
{
    // doc must not be null here; CDovidViewDraw::DrawOverlay tests it before calling.
    const CDovidEngineOverlay* overlays = doc->Overlays();
    if (!image || !overlays) return;
    for (int i = 0; i < overlays->OverlayNum(); ++i) {
        const COverlayImage* overlay = overlays->Overlay(i);
        if (!overlay) continue;
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot;
        // Overlays go down in index order, so later ones cover earlier ones. At scale 0.5, an
        // overlay offset of 300 in a tile starting at 256 gives position 22.
        BltTiled(&info, image, PlaceFloor((overlay->ofsX - rect.x) * scale),
                 PlaceFloor((overlay->ofsY - rect.y) * scale),
                 AtLevel<CImageTile32>(overlay, overlay->mipmap, level));
    }
}

void NViewDrawCanvasMipmap(CDovidViewDraw& drawer, CImage32* image, const NRECT& rect, int level,
                           double scale, int slot)
{
    CDovidEngine* doc = DocOf(drawer);
    if (!image || !doc) return;
    const bool transparent = doc->CheckerBG();
    // With the checkerboard on, the image starts empty, so that uncovered pixels are still
    // transparent when the squares are merged in.
    image->Fill(transparent ? TBpp32() : doc->BackgroundColor());

    // Where canvas position 0 falls in this image: for a tile at 256 and scale 0.5 it is -128, so
    // sources are drawn from outside the left edge.
    const int ox = PlaceFloor(-rect.x * scale);
    const int oy = PlaceFloor(-rect.y * scale);
    const CDovidEngineMerged* merged = doc->Merged();
    // The merged image knows nothing of a floating operation's or a filter's preview.
    const CDovidView* view = drawer.View();
    const CDovidViewFloating* floating = view ? view->Floating() : nullptr;
    const bool filtering = view && view->Filter() && view->Filter()->WorkActive();
    if (merged && merged->MergedReady() && !(floating && floating->Active()) && !filtering) {
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot;
        BltTiled(&info, image, ox, oy, AtLevel(&merged->Image(), merged->Mipmap(), level));
    } else {
        drawer.DrawLayers(*image, rect, level, scale, slot);
    }

    NViewDrawOverlay(doc, image, rect, level, scale, slot);
    // Placed after the overlays so that they are transformed too; the checkerboard and the tint
    // come later and keep their colours as set.
    if (doc->CMS()) doc->CMS()->TransformAuto(image);
    // Grey before the checkerboard and the tint, which keep their colours.
    if (doc->GreyView()) image->Filter(FilterGrey, TBpp32());

    if (transparent) {
        const CDovidSystem& sys = Settings(doc);
        const bool dark = doc->CheckerDark();
        // The setting is the edge of one square; the checkerboard takes its period of two squares. The
        // squares stay fixed to the canvas while it scrolls.
        const int square = CDovid::MagShift(dark ? sys.checkerDarkSize : sys.checkerLightSize);
        image->MergeChecker(dark ? sys.checkerDark0 : sys.checkerLight0,
                            dark ? sys.checkerDark1 : sys.checkerLight1, 2 * square, ox, oy);
    }
    // Last, so that the tint also lies over the checkerboard.
    DrawSelectTint(drawer, doc, image, rect, level, scale, slot);
}

// Paints the part of a tile beyond the document's right and bottom edges. The edge is measured
// from a tile's corner, so the image must begin at one; after a partial render,
// CDovidViewGPU::Rasterize calls this on the whole tile once the part is in place.
void NViewFillCanvasOuter(CDovidEngine* doc, CImage32* image, const NRECT& rect, double scale)
{
    if (!image || !doc) return;
    const TBpp32 outside = Settings(doc).outsideColor;
    const NRECT bounds(0, 0, image->Width(), image->Height());
    // Tiles start at canvas position 0, so only the right and bottom edges can fall inside a tile.
    if (rect.x + rect.width > doc->Width()) {
        // For a document 300 wide at scale 1, the tile at 256 is filled from column 300 % 128 =
        // 44. The fill is a full 128 wide and is clipped to the image below.
        const NRECT fill(int(std::trunc(doc->Width() * scale)) % 128, 0, 128, 128);
        const NRECT r = NRECT::And(&fill, &bounds);
        if (!r.IsNull()) image->Fill(&r, outside);
    }
    if (rect.y + rect.height > doc->Height()) {
        // A height of 200 at scale 0.5 ends at row 100 of the first tile, so rows 100 to 127 are
        // filled. A corner tile gets both fills.
        const NRECT fill(0, int(std::trunc(doc->Height() * scale)) % 128, 128, 128);
        const NRECT r = NRECT::And(&fill, &bounds);
        if (!r.IsNull()) image->Fill(&r, outside);
    }
}

void NViewGetMipmapTile(CDovidViewDraw& drawer, CImage32* image, const NRECT& rect, int level, double scale,
                        int slot)
{
    // The canvas step covers the whole image with background, squares and tint, so the outside
    // colour has to go on afterwards.
    NViewDrawCanvasMipmap(drawer, image, rect, level, scale, slot);
    NViewFillCanvasOuter(DocOf(drawer), image, rect, scale);
}

void NViewRasterizeTile(CDovidViewDraw& drawer, CImage32* image, int column, int row)
{
    // Full size, on the calling thread (-1). Without the outer fill, pixels beyond the document
    // keep the canvas background.
    NViewDrawCanvasMipmap(drawer, image, NRECT(column * 128, row * 128, 128, 128), 0, 1.0, -1);
}

void NViewRasterize(CDovidViewDraw& drawer, CImageTile<CImage32, 128>* out)
{
    const CDovidEngine* doc = DocOf(drawer);
    if (!doc || !out) return;
    // Rounded up so that a partly covered last tile is included: a width of 300 gives 3 columns.
    const int cols = (doc->Width() + 127) / 128;
    const int rows = (doc->Height() + 127) / 128;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            CImage32* tile = out->AllocTile(c, r);
            if (!tile) continue;
            NViewDrawCanvasMipmap(drawer, tile, NRECT(c * 128, r * 128, 128, 128), 0, 1.0, -1);
            // A tile left wholly in the empty colour is given back, so the result holds tiles only
            // where something was drawn.
            if (tile->IsFlat(TBpp32())) out->FreeTile(c, r);
        }
    }
}

// The drawer's entry points.

void CDovidViewDraw::DrawCanvasMipmap(CImage32* image, const NRECT& rect, int level, double scale, int slot)
{
    NViewDrawCanvasMipmap(*this, image, rect, level, scale, slot);
}

void CDovidViewDraw::GetMipmapTile(CImage32* image, const NRECT& rect, int level, double scale, int slot)
{
    NViewGetMipmapTile(*this, image, rect, level, scale, slot);
}

void CDovidViewDraw::FillCanvasOuter(CImage32* image, const NRECT& rect, double scale)
{
    NViewFillCanvasOuter(DocOf(*this), image, rect, scale);
}

void CDovidViewDraw::DrawOverlay(CImage32* image, const NRECT& rect, int level, double scale, int slot)
{
    // The test is needed because NViewDrawOverlay uses the document at once, whereas the other
    // functions accept null.
    if (CDovidEngine* doc = DocOf(*this)) NViewDrawOverlay(doc, image, rect, level, scale, slot);
}

void CDovidViewDraw::RasterizeTile(CImage32* image, int column, int row)
{
    NViewRasterizeTile(*this, image, column, row);
}

void CDovidViewDraw::Rasterize(CImageTile<CImage32, 128>* out)
{
    NViewRasterize(*this, out);
}

} // namespace vesk
