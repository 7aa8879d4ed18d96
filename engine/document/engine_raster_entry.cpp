// The compositor's entry points on the calling thread: whole images, tiles, bands of rows, the bucket
// reference and the reduced tile compositor, all with worker slot 0.
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "vesk/core/assert.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/tile_image_ops.h"

#include <algorithm>

namespace vesk {

namespace {

// The walk takes its slice height from the image it is given, so temporary images must be exactly
// this high for slice i to start at canvas row 128 * i.
constexpr int kSlice = 128;

// One slice into a temporary image of the depth of the target, then laid into the tiled target.
void ComposeSlice(const CDovidEngineRaster& r, CImage32& tmp, const CRasterizeOption& opt, int slice)
{
    // Calls the worker form directly, which does not check for a parallel run; the public entry
    // points have done so before reaching this.
    r.RasterizeSlice(&tmp, nullptr, opt, slice, 0, -1);
}
void ComposeSlice(const CDovidEngineRaster& r, CImage64& tmp, const CRasterizeOption& opt, int slice)
{
    r.RasterizeSlice(nullptr, &tmp, opt, slice, 0, -1);
}

void LayInto(CImageTile32* img, const CImage32& tmp, int y, TBltType op)
{
    // y is the target row of the slice's first row, and the slice always starts at column 0.
    CBltInfo<TBpp32> info(op);
    CImageTile32::Blt(&info, img, 0, y, &tmp, 0, 0, tmp.Width(), tmp.Height());
}
void LayInto(CImageTile64* img, const CImage64& tmp, int y, TBltType op)
{
    CBltInfo<TBpp64> info(op);
    Blt(&info, img, 0, y, &tmp, 0, 0, tmp.Width(), tmp.Height());
}
void LayInto(CImageTile8* img, const CImage32& tmp, int y, TBltType op)
{
    CBltInfo<TBpp8> info(op);
    Blt(&info, img, 0, y, &tmp, 0, 0, tmp.Width(), tmp.Height());
}

// Picks the slice type for a tiled target. The general template has no body, so an unsupported
// target type fails to compile.
template <class TTile> struct TSliceOf;
template <> struct TSliceOf<CImageTile32>
{
    using T = CImage32;
};
template <> struct TSliceOf<CImageTile64>
{
    using T = CImage64;
};
// The walk writes only 32-bit and 64-bit images, so an 8-bit target is composed at 32 bits and
// reduced when it is laid in.
template <> struct TSliceOf<CImageTile8>
{
    using T = CImage32;
};

// The tiled forms: slices 0 to height / 128 of the target, those meeting rows [top, top + rows) when
// bounded; every slice is reported when a callback is given.
template <class TTile>
void RasterizeTiled(const CDovidEngineRaster& r, TTile* img, const CRasterizeOption& opt, bool bounded,
                    int top, int rows, TBltType op, TProgressCallback progress)
{
    // The loop below includes n. A height of 300 gives n = 2, and slices 0 to 2 cover rows 0 to
    // 383; a height of 256 also gives n = 2, with the last slice starting just past the image.
    const int n = img->height / kSlice;
    typename TSliceOf<TTile>::T tmp(img->width, kSlice);
    using TPix = decltype(tmp.PixelGet(0, 0));
    // A size mismatch means that the slice could not be made; the target is then left alone and no
    // progress is reported.
    if (tmp.Width() != img->width || tmp.Height() != kSlice) return;
    for (int i = 0; i <= n; ++i) {
        const int64_t y = int64_t(kSlice) * i;
        // With top 128 and 100 rows, slice 0 is taken because it ends at 128, slice 1 because 128
        // < 228, and slice 2 is left out. The sums are 64-bit so that a large top plus rows cannot
        // overflow.
        if (!bounded || (y + kSlice >= top && y < int64_t(top) + rows)) {
            // The walk can return before it fills the image; clearing first keeps the previous
            // slice from being laid in again.
            tmp.Fill(TPix{});
            ComposeSlice(r, tmp, opt, i);
            LayInto(img, tmp, int(y), op);
            const NRECT band(0, int(y), img->width, kSlice);
            // Limited to the band just written, so earlier bands are not gone over again for every
            // slice.
            img->Optimize(&band);
        }
        // Reported for skipped slices too, so the steps run evenly from 0 to n. An image under 128
        // rows high reports the single step 0 of 0.
        if (progress) CallbackStep(progress, i, n);
    }
}

template <class TImage> bool Holds(const TImage& im)
{
    return im.SomeTileColored();
}

// Restores every layer's visible flag on the way out.
class CVisibleScope
{
public:
    // Saves on construction, so it must be created before the first flag is changed. The engine
    // has to outlive the scope.
    explicit CVisibleScope(CDovidEngine* e) : engine(e) { engine->SaveLayerVisibles(saved); }
    ~CVisibleScope() { engine->RestoreLayerVisibles(saved); }
    // A copy would restore the flags a second time, possibly over later changes.
    CVisibleScope(const CVisibleScope&) = delete;
    CVisibleScope& operator=(const CVisibleScope&) = delete;

private:
    CDovidEngine* engine;
    std::vector<int> saved;
};

// The layer colour of a request after the request's colour switches.
TBpp32 RequestColor(TBpp32 c, const CRasterizeOption& opt)
{
    if (opt.MonoColor) c = CDovidEngine::IgnoredColor(c);
    // Applied after MonoColor, so black wins when both are set, as in the full compositor.
    if (opt.BlackColor) c = TBpp32(0, 0, 0, 255);
    return c;
}

} // namespace

bool CDovidEngineRaster::SlotZeroFree() const
{
    // The answer holds only for this moment and reserves nothing: no parallel run may start until
    // the caller's composition has ended.
    VESK_ASSERT(ParallelRuns() == 0, return false);
    return true;
}

void CDovidEngineRaster::RasterizeSlice(CImage32* img32, CImage64* img64, const CRasterizeOption& opt,
                                        int slice, int ofsX) const
{
    if (!SlotZeroFree()) return;
    RasterizeSlice(img32, img64, opt, slice, ofsX, -1);
}

void CDovidEngineRaster::RasterizeTile(CImage32* img, const CRasterizeOption& opt, int column, int row) const
{
    // The height matters beyond the tile's shape: the walk multiplies the row by it to find the
    // canvas position.
    if (!img || img->Width() != kSlice || img->Height() != kSlice) return;
    if (!SlotZeroFree()) return;
    // A column becomes a shift to the left: column 3 gives -384, so canvas x 400 lands on tile x
    // 16.
    RasterizeSlice(img, nullptr, opt, row, -kSlice * column, -1);
}

bool CDovidEngineRaster::Rasterize(CImage32* img, const CRasterizeOption& opt,
                                   TProgressCallback progress) const
{
    if (!img || !SlotZeroFree()) return false;
    const int n = img->Height() / kSlice;
    CImage32 tmp(img->Width(), kSlice);
    // Besides a null image or a running parallel job, a slice that cannot be made also gives
    // false, before any pixel of img is written.
    if (tmp.Width() != img->Width() || tmp.Height() != kSlice) return false;
    for (int i = 0; i <= n; ++i) {
        RasterizeSlice(&tmp, nullptr, opt, i, 0, -1);
        // The last slice usually reaches below the image (rows 256 to 383 for a height of 300), so
        // this relies on Blt to clip it.
        img->Blt(0, kSlice * i, &tmp);
        CallbackStep(progress, i, n);
    }
    return true;
}

bool CDovidEngineRaster::Rasterize(CImage64* img, const CRasterizeOption& opt,
                                   TProgressCallback progress) const
{
    if (!img || !SlotZeroFree()) return false;
    const int n = img->Height() / kSlice;
    CImage64 tmp(img->Width(), kSlice);
    if (tmp.Width() != img->Width() || tmp.Height() != kSlice) return false;
    for (int i = 0; i <= n; ++i) {
        // Only the 64-bit image is passed, so opt.ColorTransform has no effect on this form.
        RasterizeSlice(nullptr, &tmp, opt, i, 0, -1);
        img->Blt(0, kSlice * i, &tmp);
        CallbackStep(progress, i, n);
    }
    return true;
}

void CDovidEngineRaster::Rasterize(CImageTile32* img, const CRasterizeOption& opt) const
{
    if (!img || !SlotZeroFree()) return;
    // top and rows are ignored when bounded is false.
    RasterizeTiled(*this, img, opt, false, 0, 0, kBltOr, nullptr);
}

void CDovidEngineRaster::Rasterize(CImageTile64* img, const CRasterizeOption& opt) const
{
    if (!img || !SlotZeroFree()) return;
    RasterizeTiled(*this, img, opt, false, 0, 0, kBltOr, nullptr);
}

void CDovidEngineRaster::Rasterize(CImageTile32* img, const CRasterizeOption& opt, int top, int height,
                                   TProgressCallback progress) const
{
    if (!img || !SlotZeroFree()) return;
    RasterizeTiled(*this, img, opt, true, top, height, kBltOr, progress);
}

void CDovidEngineRaster::Rasterize(CImageTile64* img, const CRasterizeOption& opt, int top, int height,
                                   TProgressCallback progress) const
{
    if (!img || !SlotZeroFree()) return;
    RasterizeTiled(*this, img, opt, true, top, height, kBltOr, progress);
}

void CDovidEngineRaster::Rasterize(CImageTile8* img, const CRasterizeOption& opt, int top, int height,
                                   TProgressCallback progress) const
{
    if (!img || !SlotZeroFree()) return;
    // Copy replaces what the target held, and whole slices are laid in: top 200 with height 10
    // rewrites rows 128 to 255.
    RasterizeTiled(*this, img, opt, true, top, height, kBltCopy, progress);
}

bool CDovidEngineRaster::RasterizePrint(CImageTile32* img, int slice, const CRasterizeOption& opt) const
{
    if (!img || !SlotZeroFree()) return false;
    const int w = engine->Width();
    // The canvas width comes from the engine, which must not be null here, although the walk
    // itself accepts a null engine.
    if (!img->Resize(w, kSlice)) return false;
    CImage32 tmp(w, kSlice);
    if (tmp.Width() == w && tmp.Height() == kSlice) {
        tmp.Fill(TBpp32::FromWord(0));
        RasterizeSlice(&tmp, nullptr, opt, slice, 0, -1);
        LayInto(img, tmp, 0, kBltCopy);
        img->Optimize();
    }
    // For a height of 300, slices 0, 1 and 2 (row 256) give true and slice 3 (row 384) gives
    // false. The slice is composed before this test, so img is rewritten even when the answer is
    // false.
    return int64_t(kSlice) * slice <= engine->Height();
}

void CDovidEngineRaster::RasterizeLayer(CImageTile32* out, CDovidLayer* layer) const
{
    if (!out || !layer || !SlotZeroFree()) return;
    out->Resize(engine->Width(), engine->Height());
    if (layer->IsFolder()) {
        CRasterizeOption opt;
        opt.BGColor = TBpp32::FromWord(0);
        opt.TargetID = layer->ID();
        // The layer is passed by pointer, but the scope below works on its table index.
        const int index = engine->LayerTable().FindLayerIndexByID(layer->ID());
        // Has to live until the Rasterize call returns, since the folder's set-up must stay in
        // force for every slice.
        CRasterFolderScope props(engine, index);
        Rasterize(out, opt);
        return;
    }
    // The pixels alone: no opacity, blend mode, layer colour, mask or effect.
    const int x = layer->OfsX();
    const int y = layer->OfsY();
    switch (layer->Type()) {
    case kLayer1Bpp:
        // A layer with no coloured tile is not blitted at all, so out stays as the resize left it.
        if (Holds(layer->Img1())) {
            CBltInfo<TBpp32> info(kBltOr);
            CImageTile32::Blt(&info, out, x, y, &layer->Img1(), 0, 0, layer->Img1().width,
                              layer->Img1().height);
        }
        break;
    case kLayer8Bpp:
        if (Holds(layer->Img8())) {
            CBltInfo<TBpp32> info(kBltNormalDA);
            CImageTile32::Blt(&info, out, x, y, &layer->Img8(), 0, 0, layer->Img8().width,
                              layer->Img8().height);
        }
        break;
    case kLayer32Bpp:
        if (Holds(layer->Img32())) {
            CBltInfo<TBpp32> info(kBltOr);
            CImageTile32::Blt(&info, out, x, y, &layer->Img32(), 0, 0, layer->Img32().width,
                              layer->Img32().height);
        }
        break;
    case kLayer64Bpp:
        if (Holds(layer->Img64())) {
            CBltInfo<TBpp32> info(kBltNormalDA);
            CImageTile32::Blt(&info, out, x, y, &layer->Img64(), 0, 0, layer->Img64().width,
                              layer->Img64().height);
        }
        break;
    // Layers of other kinds, vector layers among them, add nothing to out.
    default:
        break;
    }
}

void CDovidEngineRaster::RasterizeBucket(CImageTile8* out, const CImageTile8* area,
                                         const CRasterizeOption& opt, TBpp32 key) const
{
    if (!out || !SlotZeroFree()) return;
    // Looks at the 3 x 3 block of tiles around (c, r). The same indexes serve both images, so area
    // must share the tile grid of out.
    auto nearArea = [area](int c, int r) {
        for (int rr = r - 1; rr <= r + 1; ++rr) {
            for (int cc = c - 1; cc <= c + 1; ++cc) {
                // Must come before the index is computed: for tile (0, 0) the block starts at (-1,
                // -1), outside the arrays.
                if (!area->InGrid(cc, rr)) continue;
                const int i = rr * area->cols + cc;
                // A tile counts as coloured when it has its own pixels, or when it is flat in a
                // colour other than the image's default.
                if (area->tiles[i] || !(area->tileColors[i] == area->defaultColor)) return true;
            }
        }
        return false;
    };
    CImage32 tmp(kSlice, kSlice);
    if (tmp.Width() != kSlice || tmp.Height() != kSlice) return;
    for (int r = 0; r < out->rows; ++r) {
        for (int c = 0; c < out->cols; ++c) {
            // Tiles left out here keep whatever out already held.
            if (area && !nearArea(c, r)) continue;
            // The image is one tile high, so the tile row serves as the slice number.
            RasterizeSlice(&tmp, nullptr, opt, r, -kSlice * c, -1);
            CBltInfo<TBpp8> info(kBltBucket);
            info.ref = key;
            info.tolerance = opt.Tolerance;
            Blt(&info, out, kSlice * c, kSlice * r, &tmp, 0, 0, kSlice, kSlice);
        }
    }
}

void CDovidEngineRaster::RasterizeSelected(CImageTile32* out, const std::vector<int>& indexes,
                                           const CRasterizeOption& opt) const
{
    if (!out || !SlotZeroFree()) return;
    // Created before the loop changes any flag, and destroyed after Rasterize has finished, so the
    // composition sees the temporary flags.
    CVisibleScope visibles(engine);
    // Matching by search means that duplicates in indexes change nothing and numbers outside the
    // table match no layer. An empty list hides every layer.
    for (int i = 0; i < engine->LayerCount(); ++i)
        engine->LayerAt(i)->SetVisible(std::find(indexes.begin(), indexes.end(), i) != indexes.end());
    Rasterize(out, opt);
}

void CDovidEngineRaster::RasterizeTile2(CImage32* img, const CRasterizeOption& opt, int column, int row) const
{
    if (!img || !SlotZeroFree()) return;
    // A transparent document background overrides opt.BGColor here, whereas the full compositor
    // takes BGColor as given.
    img->Fill(engine->CheckerBG() ? TBpp32::FromWord(0) : opt.BGColor);
    for (int i = 0; i < engine->LayerCount(); ++i) {
        const CDovidLayer* layer = engine->LayerAt(i);
        CBltInfo<TBpp32> info(layer->MergeOp());
        info.opacity = layer->Alpha();
        info.color = RequestColor(layer->Color(), opt);
        // Offsets count in whole tiles only, truncated toward zero.
        const int c = column - layer->OfsX() / kSlice;
        // An offset of 300 counts as 2 tiles, so canvas row 5 reads layer row 3 and the other 44
        // pixels are dropped. An offset of -100 counts as 0.
        const int r = row - layer->OfsY() / kSlice;
        auto tileOf = [&](const auto& im) {
            typename std::remove_reference_t<decltype(im)>::P v{};
            const bool present = im.GetTile(c, r, &v) != nullptr;
            // A tile without pixels of its own may still be flat in a colour, which GetTile leaves
            // in v; the blit is skipped only when that is blank too.
            if (present || NIsColored(v)) Blt(&info, img, 0, 0, &im, kSlice * c, kSlice * r, kSlice, kSlice);
        };
        switch (layer->Type()) {
        case kLayer32Bpp: {
            TBpp32 v{};
            if (layer->Img32().GetTile(c, r, &v)) {
                Blt(&info, img, 0, 0, &layer->Img32(), kSlice * c, kSlice * r, kSlice, kSlice);
            } else if (NIsColored(v)) {
                // The flat tile's colour takes the place of the layer colour, and the fill goes
                // through the request so that blend mode and opacity still apply. The request is
                // rebuilt for each layer, so this does not carry over.
                info.color = v;
                img->Fill(&info);
            }
            break;
        }
        case kLayer8Bpp:
            tileOf(layer->Img8());
            break;
        case kLayer1Bpp:
            tileOf(layer->Img1());
            break;
        // 64-bit bitmaps and vector layers are not drawn by this reduced form.
        default:
            break;
        }
    }
}

void CDovidEngineRaster::Rasterize2(CImageTile32* out, const CRasterizeOption& opt) const
{
    if (!out || !SlotZeroFree()) return;
    // Rounds up so that a partial tile at the edge is covered: a width of 300 gives 427 / 128 = 3
    // columns.
    const int cols = (engine->Width() + kSlice - 1) / kSlice;
    const int rows = (engine->Height() + kSlice - 1) / kSlice;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            CImage32* tile = out->AllocTile(c, r);
            if (!tile) continue;
            // Composes straight into the target's own tile, so no temporary image is needed.
            RasterizeTile2(tile, opt, c, r);
            // A tile that came out entirely zero is released again, so blank areas hold no pixel
            // memory.
            if (tile->IsFlat(TBpp32::FromWord(0))) out->FreeTile(c, r);
        }
    }
}

std::vector<CDovidLayerProp> CDovidEngineRaster::BeforeRasterizeFolder(CDovidEngine* engine, int folderIndex)
{
    // Taken before any flag is cleared, since these records are what AfterRasterizeFolder puts
    // back.
    std::vector<CDovidLayerProp> saved = engine->LayerTable().GetLayerProperties();
    int first = folderIndex;
    int last = folderIndex;
    // Without a range only the folder itself counts as inside, and the loop then clears the flags
    // of every layer.
    if (!engine->LayerTable().FolderRange(folderIndex, first, last)) first = last = folderIndex;
    for (int i = 0; i < engine->LayerCount(); ++i) {
        // For folder 5 with range 2 to 5, layers 2 to 4 keep their flags while 0, 1, 5 and
        // everything above lose them. The folder is tested by itself because the range may include
        // it.
        if (i == folderIndex || i < first || i > last) {
            CDovidLayer* layer = engine->LayerAt(i);
            layer->SetClipping(false);
            layer->SetMasking(false);
        }
    }
    return saved;
}

void CDovidEngineRaster::AfterRasterizeFolder(const std::vector<CDovidLayerProp>& saved, CDovidEngine* engine)
{
    // Records go back by position, so no layer may be inserted, removed or moved in between. The
    // smaller count only keeps both indexes in bounds.
    const int n = std::min(engine->LayerCount(), int(saved.size()));
    for (int i = 0; i < n; ++i)
        engine->LayerAt(i)->SetProp(saved[size_t(i)]);
}

void CDovidEngineRaster::BeforeRasterizeSlice(const CRasterizeOption& opt, bool* clipping, bool* masking,
                                              bool* draft) const
{
    bool c = false;
    bool m = false;
    bool d = false;
    // With no target, or an ID that is not found, nothing is changed and all three answers are
    // false.
    CDovidLayer* target = opt.TargetID != -1 ? engine->FindLayerByID(opt.TargetID) : nullptr;
    if (target) {
        c = target->Clipping();
        m = target->Masking();
        d = target->Draft();
        target->SetClipping(false);
        target->SetMasking(false);
        target->SetDraft(false);
    }
    // Each output pointer may be null when the caller does not need that answer.
    if (clipping) *clipping = c;
    if (masking) *masking = m;
    if (draft) *draft = d;
}

void CDovidEngineRaster::AfterRasterizeSlice(const CRasterizeOption& opt, bool clipping, bool masking,
                                             bool draft) const
{
    // Looked up again by ID, so the target is found even if its index has changed since the flags
    // were cleared.
    CDovidLayer* target = opt.TargetID != -1 ? engine->FindLayerByID(opt.TargetID) : nullptr;
    if (!target) return;
    // Flags are only ever set here, never cleared, so a false answer leaves the layer's current
    // flag as it is.
    if (clipping) target->SetClipping(true);
    if (masking) target->SetMasking(true);
    if (draft) target->SetDraft(true);
}

} // namespace vesk
