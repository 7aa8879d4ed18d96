#include "engine/input/coverage_fill.h"

#include <algorithm>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_history.h"
#include "vesk/core/numbers.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Timing counters of the fill steps.
constexpr int kBenchUndo = 76;
constexpr int kBenchSelect = 77;
constexpr int kBenchBlit = 78;
constexpr int kBenchOptimize = 79;

bool Empty(const NRECT& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The rectangles of a fill into an image at canvas offset (ofsX, ofsY): canvas = the exact bounds of the
// non-zero coverage, undo = those bounds in image coordinates cut to the selection's tiles. Both empty
// when the coverage holds nothing.
void FillRects(int ofsX, int ofsY, const CDovidSelect* selection, const CImageTile8& coverage, NRECT& canvas,
               NRECT& undo)
{
    canvas = coverage.ColoredRectDetail();
    if (Empty(canvas)) {
        canvas = NRECT();
        undo = NRECT();
        return;
    }
    undo = NRECT(&canvas, -ofsX, -ofsY);
    if (selection && selection->HasContent()) {
        const NRECT bounds = selection->img.ColoredRect();
        const NRECT sel(&bounds, -ofsX, -ofsY);
        undo = NRECT::And(&undo, &sel);
    }
}

// Coverage = max(0, coverage - (255 - selection)) over the canvas rectangle.
void ClipToSelection(CImageTile8& coverage, const CDovidSelect* selection, const NRECT& canvas)
{
    if (!selection || !selection->HasContent()) return;
    CDovidBenchBlock bench(kBenchSelect);
    CBltInfo<TBpp8> info(kBltSub_I);
    info.opacity = 255;
    coverage.Blt(&info, canvas.x, canvas.y, &selection->img, canvas.x, canvas.y, canvas.width, canvas.height);
}

template <class TTile>
bool PushUndo(CDovidUndo* undo, const TTile& image, const NRECT& rect, int index, const std::string& label)
{
    if (Empty(rect)) return false;
    CDovidBenchBlock bench(kBenchUndo);
    return undo->PushUndoRect(image, &rect, index, label);
}

template <class TTile> struct TCollapseJob
{
    TTile* image = nullptr;
    int c = 0, r = 0;
};

template <class TTile> void CollapseTask(void* task)
{
    auto* job = static_cast<TCollapseJob<TTile>*>(GetTaskFuncParam(task));
    if (job) job->image->OptimizeTile(job->c, job->r, true);
}

// Optimize over the rectangle; with workers, one task per present tile (each touches its own tile only,
// so the result is the same as on one thread).
template <class TTile> void Collapse(TTile& image, const NRECT& rect, bool workers)
{
    constexpr int kParallelTiles = 16;
    NRECT t(rect);
    t.AlignDiv(TTile::kTile);
    if (!workers || t.Size() < kParallelTiles || !image.tiles) {
        image.Optimize(&rect);
        return;
    }
    std::vector<TCollapseJob<TTile>> jobs;
    for (int r = std::max(t.y, 0); r < std::min(t.y + t.height, image.rows); ++r)
        for (int c = std::max(t.x, 0); c < std::min(t.x + t.width, image.cols); ++c)
            if (image.tiles[r * image.cols + c]) jobs.push_back({&image, c, r});
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (auto& job : jobs)
        params.push_back(&job);
    NRunInfo info(&CollapseTask<TTile>);
    NRunTask(&info, params);
}

// The common walk of the layer fills; kThreaded says whether the depth may draw tile-parallel.
template <bool kThreaded, class TTile>
NRECT FillLayer(TTile& image, CBltInfo<typename TTile::P>& info, CImageTile8& coverage, CDovidEngine* engine,
                CDovidUndo* undo, const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || !undo) return NRECT();
    const int ofsX = layer->OfsX(), ofsY = layer->OfsY();
    NRECT canvas, rect;
    FillRects(ofsX, ofsY, engine->CurrentSelect(), coverage, canvas, rect);
    CImageLockPixelGuard<TTile> lockImage(&image);
    CImageLockPixelGuard<CImageTile8> lockCoverage(&coverage);
    // An empty undo rectangle means the selection leaves nothing to paint; a refused push leaves the
    // layer as it is rather than make an edit that cannot be undone.
    if (!PushUndo(undo, image, rect, engine->ActiveIndex(), label)) return NRECT();
    ClipToSelection(coverage, engine->CurrentSelect(), canvas);
    {
        CDovidBenchBlock bench(kBenchBlit);
        // The tiled blit needs the layer on the tile grid; an offset off it takes the plain blit.
        bool tiled = false;
        if constexpr (kThreaded) {
            tiled = NMultiThread() && MTA_Aligned(ofsX, ofsY);
            if (tiled) BltRectTiled(&info, &image, -ofsX, -ofsY, &coverage, canvas);
        }
        if (!tiled)
            TTile::Blt(&info, &image, canvas.x - ofsX, canvas.y - ofsY, &coverage, canvas.x, canvas.y,
                       canvas.width, canvas.height);
    }
    {
        CDovidBenchBlock bench(kBenchOptimize);
        const NRECT drawn(&canvas, -ofsX, -ofsY);
        Collapse(image, drawn, kThreaded && NMultiThread());
    }
    return rect;
}

// NormalDA, Normal over protected alpha, SubAlpha for colour 0 whatever the protection.
TBltType ColourKernel(TBpp32 color, const CDovidEngine* engine)
{
    if (color.Word() == 0) return kBltSubAlpha;
    const CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    return layer && layer->ProtectAlpha() ? kBltNormal : kBltNormalDA;
}

TBpp8 GreyOf(TBpp32 color)
{
    return TBpp8(255 - ARGB2Y2(color));
}

// The 16-bit grey fills (mask and grey layer): the grey of the colour widened to 16 bits under Normal,
// colour 0 subtracting the coverage; push records the step over the image rectangle before any change.
// drawn receives the rectangle drawn over, in image coordinates.
template <class FPush>
NRECT FillGrey16(CImageTile16& image, int ofsX, int ofsY, TBpp32 color, CImageTile8& coverage,
                 CDovidEngine* engine, FPush push, NRECT& drawn)
{
    NRECT canvas, rect;
    FillRects(ofsX, ofsY, engine->CurrentSelect(), coverage, canvas, rect);
    if (Empty(rect)) return NRECT();
    CImageLockPixelGuard<CImageTile16> lockImage(&image);
    CImageLockPixelGuard<CImageTile8> lockCoverage(&coverage);
    if (!push(rect)) return NRECT();
    ClipToSelection(coverage, engine->CurrentSelect(), canvas);
    CBltInfo<TBpp16> info(color.Word() == 0 ? kBltSub : kBltNormal);
    info.opacity = 65535;
    info.color = Bpp16(GreyOf(color));
    drawn = NRECT(&canvas, -ofsX, -ofsY);
    CImageTile16::Blt(&info, &image, drawn.x, drawn.y, &coverage, canvas.x, canvas.y, canvas.width,
                      canvas.height);
    image.Optimize(&drawn);
    return rect;
}

} // namespace

NRECT CDovidAct::Fill64_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return NRECT();
    CBltInfo<TBpp64> info(ColourKernel(color, engine));
    info.opacity = 65535;
    info.gamma = CDovid::DrawGamma();
    info.color = Bpp64(color);
    return FillLayer<true>(layer->Img64(), info, coverage, engine, undo, label);
}

NRECT CDovidAct::Fill32_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return NRECT();
    CBltInfo<TBpp32> info(ColourKernel(color, engine));
    info.opacity = 255;
    info.gamma = CDovid::DrawGamma();
    info.color = color;
    return FillLayer<true>(layer->Img32(), info, coverage, engine, undo, label);
}

NRECT CDovidAct::Fill8_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                        const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return NRECT();
    CBltInfo<TBpp8> info(color.Word() == 0 ? kBltSub : kBltNormal);
    info.opacity = 255;
    info.color = GreyOf(color);
    return FillLayer<true>(layer->Img8(), info, coverage, engine, undo, label);
}

NRECT CDovidAct::Fill1_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                        const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer) return NRECT();
    CBltInfo<TBpp1> info(ARGB2Y(color) < 128 && color.Word() != 0 ? kBltOr : kBltSub);
    return FillLayer<false>(layer->Img1(), info, coverage, engine, undo, label);
}

NRECT CDovidAct::FillMask_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                           const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || !layer->HasMask() || !undo) return NRECT();
    CDovidLayerMask* mask = layer->Mask();
    NRECT drawn;
    const NRECT rect = FillGrey16(
        mask->img, mask->OfsX(), mask->OfsY(), color, coverage, engine,
        [&](const NRECT& r) { return undo->PushUndoMaskRect(mask->img, &r, engine->ActiveIndex(), label); },
        drawn);
    if (!Empty(rect)) engine->copyMask.CopyTiles(mask->img, &drawn);
    return rect;
}

NRECT CDovidAct::Fill16_(TBpp32 color, CImageTile8& coverage, CDovidEngine* engine, CDovidUndo* undo,
                         const std::string& label)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || !layer->Is16Bpp() || !undo) return NRECT();
    // The undo history keeps no rectangle record of 16-bit grey images: the step holds the whole layer.
    NRECT drawn;
    return FillGrey16(
        layer->Img16(), layer->OfsX(), layer->OfsY(), color, coverage, engine,
        [&](const NRECT&) { return undo->PushUndoLayer(layer, engine->ActiveIndex(), label); }, drawn);
}

} // namespace vesk
