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

private:
    CDovidEngine* engine; // not owned

    // State of the walk (engine_raster.cpp)
    // The slot's scratch images, made on the slot's first use; null for a worker outside -1 to 15.
    raster_detail::CRasterSlot* Slot(int worker) const;
    // Each slot is touched only by the one call that holds the slot.
    mutable std::unique_ptr<raster_detail::CRasterSlot> slots[kSlots];

    // State of the entry points (engine_raster_entry.cpp)
};

} // namespace vesk
