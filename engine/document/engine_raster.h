// The layer compositor of a document, which flattens the layer table into pixels for saving, export,
// pixel queries, merges and transforms. Owned by the document engine.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

class CDovidCore;
class CDovidEngine;
class CDovidLayer;
class CDovidLayerProp;

namespace raster_detail {
// A worker slot's scratch images, kept between calls so that their memory is reused
// (engine_raster_internal.h).
struct CRasterSlot;
} // namespace raster_detail

// What to composite and how: a plain value copied freely by callers.
struct CRasterizeOption
{
    TBpp32 BGColor = TBpp32(0xFF, 0xFF, 0xFF, 0xFF);
    uint8_t MonoColor = 0;
    uint8_t NoHalftone = 0;
    uint8_t ExcludeText = 0;
    uint8_t Draft = 0;
    uint8_t GuideObjects = 0;
    uint8_t ColorTransform = 0;
    uint8_t BlackColor = 0;
    int32_t Tolerance = 1;
    int32_t TargetID = -1;
    uint8_t ForTransform = 0;
    uint8_t Solo = 0;
    uint8_t SelectedOnly = 0;
    // An animation frame by number (-1 for none): with no target named, only the layers of this frame and
    // of BackFrame (-1 for none) are drawn, as the canvas draws the active frame and the background frame
    // in animation mode; every other layer still shapes the clipping groups and folders it belongs to.
    int32_t Frame = -1;
    int32_t BackFrame = -1;

    CRasterizeOption() = default;
    // The document's background, or transparent when the background is marked transparent.
    void SetBGColor(const CDovidCore& core);
    // The document's background, or `transparent` when the background is marked transparent.
    void SetBGColor(const CDovidCore& core, TBpp32 transparent);
};

class CDovidEngineRaster
{
public:
    // Worker slots of the compositing buffers: worker -1 uses slot 0, workers 0 to 15 their own.
    static constexpr int kSlots = 16;

    explicit CDovidEngineRaster(CDovidEngine* e);
    ~CDovidEngineRaster();
    CDovidEngineRaster(const CDovidEngineRaster&) = delete;
    CDovidEngineRaster& operator=(const CDovidEngineRaster&) = delete;

    CDovidEngine* Engine() const { return engine; }

    // The walk over the layer table (engine_raster.cpp)
    // Composites the document (or the request's target folder) into one slice: canvas pixel (x, y) lands
    // on slice pixel (x + ofsX, y - slice * H). Either image may be null; both must have the slice size.
    // worker is -1 (slot 0) or a worker slot 0-15.
    void RasterizeSlice(CImage32* img32, CImage64* img64, const CRasterizeOption& opt, int slice, int ofsX,
                        int worker) const;
    // Whether a call of this worker collects the compositing trace: worker 0 while debug dumps are on.
    static bool TraceWanted(int worker);

    // Compositing one layer (engine_raster_layer.cpp)
    // Drawn by the walk through raster_detail::CompositeLayer (engine_raster_internal.h); the layer's
    // source, masks, vector rendering and overlay follow its kind and the request.

    // Entry points on the calling thread (engine_raster_entry.cpp)
    // Every one of them composites with worker slot 0, which worker 0 of a parallel run of the same
    // document uses too: while a parallel run is marked (BeginParallelRun) they refuse and leave their
    // outputs alone (an assertion in debug builds).
    // RasterizeSlice with no worker (slot 0).
    void RasterizeSlice(CImage32* img32, CImage64* img64, const CRasterizeOption& opt, int slice,
                        int ofsX) const;
    // The 128 x 128 tile (column, row) into img; an image of any other size is left alone.
    void RasterizeTile(CImage32* img, const CRasterizeOption& opt, int column, int row) const;
    // The whole canvas into a plain image, one 128-row slice after the other (slices 0 to height / 128,
    // progress step i of height / 128, never cancelled). False only when refused.
    bool Rasterize(CImage32* img, const CRasterizeOption& opt, TProgressCallback progress) const;
    bool Rasterize(CImage64* img, const CRasterizeOption& opt, TProgressCallback progress) const;
    // Into a tiled image: each slice is laid into it with Or (the slice itself over an empty image) and its
    // band optimised.
    void Rasterize(CImageTile32* img, const CRasterizeOption& opt) const;
    void Rasterize(CImageTile64* img, const CRasterizeOption& opt) const;
    // Only the slices meeting rows top to top + height - 1 (a slice ending exactly at top included);
    // progress is reported for every slice. The 8-bit form stores the density of a 32-bit composition.
    void Rasterize(CImageTile32* img, const CRasterizeOption& opt, int top, int height,
                   TProgressCallback progress) const;
    void Rasterize(CImageTile64* img, const CRasterizeOption& opt, int top, int height,
                   TProgressCallback progress) const;
    void Rasterize(CImageTile8* img, const CRasterizeOption& opt, int top, int height,
                   TProgressCallback progress) const;
    // Slice i of the canvas into img, resized to canvas width x 128; whether 128 i is not past the canvas.
    bool RasterizePrint(CImageTile32* img, int slice, const CRasterizeOption& opt) const;
    // One layer alone into out (resized to the canvas): a folder through the compositor on a transparent
    // background, any other layer as a plain copy of its pixels at its offset.
    void RasterizeLayer(CImageTile32* out, CDovidLayer* layer) const;
    // The bucket-fill reference: 255 where the composite differs from key, 0 where it matches. With an
    // area, only tiles within one tile of a coloured area tile are composited.
    void RasterizeBucket(CImageTile8* out, const CImageTile8* area, const CRasterizeOption& opt,
                         TBpp32 key) const;
    // Rasterize (tiled 32-bit) with exactly the listed layers visible; the visible flags are restored.
    void RasterizeSelected(CImageTile32* out, const std::vector<int>& indexes,
                           const CRasterizeOption& opt) const;
    // A reduced compositor of one 128 x 128 tile: every layer bottom to top in its blend mode, offsets in
    // whole tiles only, without visibility, folders, clipping, masks, halftone or effects.
    void RasterizeTile2(CImage32* img, const CRasterizeOption& opt, int column, int row) const;
    void Rasterize2(CImageTile32* out, const CRasterizeOption& opt) const;
    // Every layer's property record, before the clipping and masking flags of the folder and of every
    // layer outside it are cleared; AfterRasterizeFolder writes the records back by index.
    static std::vector<CDovidLayerProp> BeforeRasterizeFolder(CDovidEngine* engine, int folderIndex);
    static void AfterRasterizeFolder(const std::vector<CDovidLayerProp>& saved, CDovidEngine* engine);
    // The request's target layer loses its clipping, masking and draft flags; the three answers say which
    // were set, for AfterRasterizeSlice to set again.
    void BeforeRasterizeSlice(const CRasterizeOption& opt, bool* clipping, bool* masking, bool* draft) const;
    void AfterRasterizeSlice(const CRasterizeOption& opt, bool clipping, bool masking, bool draft) const;
    // A parallel run of this document starts or ends (the fast forms mark theirs); ParallelRuns counts
    // those in progress.
    void BeginParallelRun() const { parallelRuns.fetch_add(1, std::memory_order_acq_rel); }
    void EndParallelRun() const { parallelRuns.fetch_sub(1, std::memory_order_acq_rel); }
    int ParallelRuns() const { return parallelRuns.load(std::memory_order_acquire); }

private:
    CDovidEngine* engine; // not owned

    // State of the walk (engine_raster.cpp)
    // The slot's scratch images, made on the slot's first use; null for a worker outside -1 to 15.
    raster_detail::CRasterSlot* Slot(int worker) const;
    // Each slot is touched only by the one call that holds the slot.
    mutable std::unique_ptr<raster_detail::CRasterSlot> slots[kSlots];

    // State of the entry points (engine_raster_entry.cpp)
    // False (and an assertion in debug builds) while a parallel run of the document is in progress.
    bool SlotZeroFree() const;
    mutable std::atomic<int> parallelRuns{0};
};

} // namespace vesk
