// The merged-image cache of a document: the composite of the whole layer stack as a canvas-sized tile
// image with its reduced levels, one built bit per tile and the rectangle changed since a reader last
// emptied it. Owned by the document engine, which tells it of every canvas resize.
//
// A view that finds the cache ready draws the canvas from it instead of compositing again; the navigator
// reads and empties the dirty rectangle. Building is off unless enabled: then only the dirty rectangle
// grows. No lock: the tile images guard their own tile allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidEngine;

class CDovidEngineMerged
{
public:
    explicit CDovidEngineMerged(CDovidEngine* e);
    CDovidEngineMerged(const CDovidEngineMerged&) = delete;
    CDovidEngineMerged& operator=(const CDovidEngineMerged&) = delete;

    CDovidEngine* Engine() const { return engine; }
    int Width() const { return merged.width; }
    int Height() const { return merged.height; }

    // False while disabled; otherwise whether every tile is built.
    bool MergedReady() const;
    // Rebuilds one tile through the document's compositor; an index outside the grid does nothing.
    void BuildMerged(int col, int row);
    // One step of an incremental build: builds the first unbuilt tile and answers false with the share of
    // tiles before it as a percentage; true with 100 when disabled or nothing is left.
    bool BuildMerged(int* percent);
    // Builds every unbuilt tile (while enabled).
    void BuildMergedAll();
    // Marks the tiles the rectangle touches unbuilt (while enabled); the dirty rectangle stays.
    void UpdateMerged(int x, int y, int w, int h);
    // Marks every tile unbuilt.
    void UpdateMerged();
    // The whole canvas changed: every tile unbuilt, built again at once when automatic building is on.
    void AddDirty();
    // The rectangle changed: joins the dirty rectangle, and while enabled its tiles go unbuilt and, with
    // build and automatic building, are built again.
    void AddDirty(int x, int y, int w, int h, bool build);
    void AddDirty(int x, int y, int w, int h) { AddDirty(x, y, w, h, true); }
    void AddDirty(const NRECT* r, bool build) { AddDirty(r->x, r->y, r->width, r->height, build); }
    // For the reader to inspect and to empty (SetNull).
    NRECT* DirtyRect() { return &dirtyRect; }
    // The canvas is now w x h: an empty image, its levels and one unbuilt bit per tile.
    void OnResize(int w, int h);
    // Bytes of the allocated tiles of the image and of its levels.
    uint64_t Size() const;

    bool Enabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    bool AutoBuild() const { return autoBuild; }
    void SetAutoBuild(bool on) { autoBuild = on; }

    const CImageTile32& Image() const { return merged; }
    const CMipmapTile32& Mipmap() const { return mergedMipmap; }
    bool TileBuilt(int col, int row) const;

private:
    void ClearBits(int x, int y, int w, int h);
    void BuildDirty();

    CDovidEngine* engine; // not owned
    NRECT dirtyRect;
    bool enabled = false;
    bool autoBuild = false;
    CImageTile32 merged;
    CMipmapTile32 mergedMipmap;
    std::vector<bool> tileBuilt; // column + columns x row
};

} // namespace vesk
