// Parallel forms of the compositor: one task per 128-row slice or 128 x 128 tile on up to 16 workers.
//
// The calling thread changes the layer flags a run needs before the parallel part and restores them after
// it on every way out (a cancelled run and an exception included); during the run the workers share the
// document and the request read-only, and each one writes only its own worker slot's buffers, its own
// temporary slice and its own band or tile of the outputs.
#pragma once

#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer_prop.h"

#include <array>
#include <vector>

namespace vesk {

// Composites the whole canvas into either output (null to skip it); the 8-bit output stores the density
// alpha x (255 - luma) / 255. Outputs are not resized.
void RasterizeFast(CImageTile32* out32, CImageTile8* out8, CDovidEngine* engine, const CRasterizeOption& opt,
                   TProgressCallback progress);
// Composites the tiles meeting rect into a canvas-sized plain image; whole tiles are written.
void RasterizeRectFast(CImage32* out, CDovidEngine* engine, const CRasterizeOption& opt, const NRECT& rect,
                       TProgressCallback progress);
// One layer, or one folder at full strength in its own blend mode (out is resized to the canvas).
void RasterizeLayerFast(CDovidLayer* layer, CImageTile32* out, CDovidEngine* engine,
                        TProgressCallback progress);
// Whether a frame's composition draws the layers marked Draft. The canvas shows them, and so do the
// playback window and the onion skin; every file made of the frames leaves them out, as every other
// export does, since a painter marks a sketch Draft to keep it out of what is sent out.
enum class TFrameDrafts : int {
    kShown = 0,
    kLeftOut = 1,
};

// One animation frame as the canvas shows it in animation mode with that frame active, on a transparent
// canvas (out is resized to the canvas): the frame's top-level layer, folder or not, at full strength in its
// own blend mode, with what clipping groups, masks, layer colours, effects and panel borders make of it, and
// text, vector and pen layers drawn; draft layers as drafts says. A frame whose composite is its own pixels
// (FrameIsOwnPixels) is copied plainly, which costs a fraction of the compositor; road forces either way.
void RasterizeFrameFast(CDovidLayer* layer, CImageTile32* out, CDovidEngine* engine,
                        TProgressCallback progress, TFrameRoad road = TFrameRoad::kAuto,
                        TFrameDrafts drafts = TFrameDrafts::kShown);
// Whether the frame of a visible top-level layer shows nothing but its own pixels, so that the plain copy
// gives what the compositor gives: a 1-, 8-, 32- or 64-bit raster layer in any blend mode and opacity, not
// clipped or masking itself, with nothing clipped to it, no mask, no layer colour other than black, no
// halftone screen, no effect, no materials or panel borders, in a document without overlays.
bool FrameIsOwnPixels(const CDovidLayer& layer, const CDovidEngine& engine);
// A folder alone, as a normal folder, for transforming (out is resized to the canvas); nothing when the
// index names no folder.
void RasterizeFolderForTransformFast(int folderIndex, CImageTile32* out, CDovidEngine* engine,
                                     TProgressCallback progress);
// The bucket-fill reference of the slices whose band touches the rows of rect, ends included (every
// slice when rect is null).
void RasterizeBucketFast(CImageTile8* out, CDovidEngine* engine, const CRasterizeOption& opt, TBpp32 key,
                         const NRECT* rect, TProgressCallback progress);
// One animation frame (frames[frame]) as RasterizeFrameFast gives it, with the background frame
// (background, the table index of its top-level layer) drawn in the same composition while the first frame
// is always shown, as the canvas draws both; a hidden frame without a background is a transparent canvas.
// The exporters leave drafts out.
void RasterAnimation(CImageTile32* out, CDovidEngine* engine, const std::vector<int>& frames, int frame,
                     int background, TFrameDrafts drafts = TFrameDrafts::kShown);
// Flattens a frame onto the document's background colour (white for a transparent document); every tile
// of out ends allocated.
void RasterAnimationBG(CImageTile32* out, CDovidEngine* engine);

// Slices of canvas height h for the parallel forms: just enough to cover it.
inline int RasterFastSliceCount(int h)
{
    return h > 0 ? (h + 127) / 128 : 0;
}

// Temporary images of one run, one per worker slot, each sized on its worker's first use.
class CRasterScratch
{
public:
    CRasterScratch(int w, int h) : width(w), height(h) {}
    // Null for a worker outside 0 to 15 (an assertion in debug builds) or refused memory.
    CImage32* Get(int worker);

private:
    int width;
    int height;
    std::array<CImage32, 16> images;
};

// The records handed to the task runner, one per slice or tile; the request and the engine are shared.
class CRasterFastThread
{
public:
    CImageTile32* out32 = nullptr;
    CImageTile8* out8 = nullptr;
    CDovidEngine* engine = nullptr;
    const CRasterizeOption* opt = nullptr;
    int slice = 0;
    CRasterScratch* scratch = nullptr;

    static void Func(void* task);
};

class CRasterRectFastThread
{
public:
    CImage32* out = nullptr;
    CDovidEngine* engine = nullptr;
    const CRasterizeOption* opt = nullptr;
    int column = 0;
    int row = 0;
    CRasterScratch* scratch = nullptr;

    static void Func(void* task);
};

class CRasterBucketFastThread
{
public:
    CImageTile8* out = nullptr;
    CDovidEngine* engine = nullptr;
    const CRasterizeOption* opt = nullptr;
    TBpp32 key{};
    int slice = 0;
    CRasterScratch* scratch = nullptr;

    static void Func(void* task);
};

// Scopes that restore what a composition changes, on every way out.

// The request's target layer without its clipping, masking and draft flags.
class CRasterTargetScope
{
public:
    CRasterTargetScope(const CDovidEngineRaster* raster, const CRasterizeOption& opt);
    ~CRasterTargetScope();
    CRasterTargetScope(const CRasterTargetScope&) = delete;
    CRasterTargetScope& operator=(const CRasterTargetScope&) = delete;

private:
    const CDovidEngineRaster* raster;
    const CRasterizeOption& opt;
    bool clipping = false;
    bool masking = false;
    bool draft = false;
};

// Every layer's property record, kept while a folder is composited alone and written back afterwards.
class CRasterFolderScope
{
public:
    CRasterFolderScope(CDovidEngine* engine, int folderIndex);
    ~CRasterFolderScope();
    CRasterFolderScope(const CRasterFolderScope&) = delete;
    CRasterFolderScope& operator=(const CRasterFolderScope&) = delete;

private:
    CDovidEngine* engine;
    std::vector<CDovidLayerProp> saved;
};

// Marks a parallel run of the document, so that slot-0 entry points refuse meanwhile.
class CRasterParallelScope
{
public:
    explicit CRasterParallelScope(const CDovidEngineRaster* r) : raster(r) { raster->BeginParallelRun(); }
    ~CRasterParallelScope() { raster->EndParallelRun(); }
    CRasterParallelScope(const CRasterParallelScope&) = delete;
    CRasterParallelScope& operator=(const CRasterParallelScope&) = delete;

private:
    const CDovidEngineRaster* raster;
};

} // namespace vesk
