// One pixel selection of a document: an 8-bit strength image of canvas size (0 not selected, 255 fully,
// values between partly) with its reduced levels, a small thumbnail and its marching-ants outline. The
// document engine owns up to 16 of them and sets the owner when it adds one; the selection tools write the
// image and then call the update members, filters and fills take the image as a mask, and the undo history
// snapshots it.
//
// Threads: no lock; used on the thread that runs the document's commands.
#pragma once

#include <cstdint>

#include "engine/base/marching_ants.h"
#include "vesk/core/progress.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidCore;

class CDovidSelect
{
public:
    // How the selection was made. The selection commands set it; the undo history keeps it with the image.
    enum TType : int32_t {
        TypeNone = 0, // nothing selected
        TypeRect = 1, // the bounding rectangle of an earlier selection
        TypeAll = 2,  // everything: the image is uniformly 255 without tiles
        TypeFree = 3, // any other shape
    };

    static constexpr int kThumbBox = 50;

    CDovidSelect();
    CDovidSelect(const CDovidSelect&) = delete;
    CDovidSelect& operator=(const CDovidSelect&) = delete;

    CDovidCore* Owner() const { return owner; }
    void SetOwner(CDovidCore* c) { owner = c; }

    // Sizes the image to the canvas (every tile empty) and its reduced levels with it.
    void Resize(int width, int height);
    // The new canvas is r in the current image's coordinates: the image becomes r's size with its old
    // content at (-r.x, -r.y). A select-all stays selected over the part of r the old canvas covered.
    void Trim(const NRECT& r);
    void Trim(const NRECT* r)
    {
        if (r) Trim(*r);
    }
    // Scales the selection to a new canvas size; the type stays. Progress reaches the callback (may be
    // null) on the calling thread. False when it failed or was cancelled, which leaves the image as it was.
    bool Resample(int width, int height, TProgressCallback progress = nullptr);
    // Where a resample writes: the content rectangle scaled to the new size, truncated, one pixel wider and
    // taller to cover the truncation.
    static NRECT ResampleRect(const NRECT& content, int oldWidth, int oldHeight, int width, int height);
    // An exact copy of the other selection: owner, image, levels, thumbnail, outline lists and type.
    void Copy(const CDovidSelect& src);
    // Nothing selected: every tile dropped, levels cleared, outline emptied, type 0.
    void Clear();

    // The image when at least one tile is allocated, else null: callers then treat the whole document as
    // editable (a select-all has no tiles).
    CImageTile8* GetMask() { return GetAllocatedTileCount() > 0 ? &img : nullptr; }
    const CImageTile8* GetMask() const { return GetAllocatedTileCount() > 0 ? &img : nullptr; }
    // Whether any tile is allocated or holds a non-zero uniform value.
    bool HasContent() const { return img.SomeTileColored(); }
    int64_t GetAllocatedTileCount() const;

    // Rebuilds the reduced levels after the image changed: all of it, or over a rectangle widened to
    // whole tiles.
    void OnUpdate();
    void OnUpdate(int x, int y, int w, int h);
    void OnUpdate(const NRECT* r);
    // The image was just replaced: the levels are cleared and rebuilt over the rectangle, the thumbnail
    // emptied.
    void OnUpdateNew(int x, int y, int w, int h);
    // The image was cleared.
    void OnUpdateClear();
    // The image was filled uniformly with 255: every level becomes uniform 255 as well.
    void OnUpdateFill();

    // The thumbnail at the largest size of the image's aspect inside 50 x 50, and back to empty.
    void ResizeThumb();
    void ClearThumb();
    // The thumbnail is not redrawn from the image; these keep the callers' update calls cheap.
    void UpdateThumb() {}
    void UpdateThumb(int, int, int, int) {}
    void UpdateThumb(const NRECT*) {}

    // Bytes held by the image's and the levels' allocated tiles (the thumbnail and the outline count
    // nothing).
    int64_t Size() const;
    // Whether turning the selection into its bounding rectangle would change anything.
    bool CanConvertRect() const;

    CImageTile8 img;
    CMipmapTile8 mipmap;
    CImage8 thumb;
    CDovidAnts ants;
    int32_t type = TypeNone;

private:
    // After a size change: levels resized and rebuilt, outline unbuilt.
    void AfterResize();
    // Whether every tile is absent with one and the same non-zero value (a select-all); *value receives it.
    bool UniformSelected(TBpp8* value) const;

    CDovidCore* owner = nullptr; // not owned
};

} // namespace vesk
