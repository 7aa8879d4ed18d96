// The mask of a layer: a 16-bit image, with an offset of its own, whose value says how much of the layer
// it takes away (0 keeps, 65535 removes). The owner layer creates and deletes it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layer/tile_save_marks.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidCore;
class CDovidLayer;

class CDovidLayerMask
{
public:
    CDovidLayerMask() { mipmap.source = &img; }
    CDovidLayerMask(const CDovidLayerMask&) = delete;
    CDovidLayerMask& operator=(const CDovidLayerMask&) = delete;

    int OfsX() const { return ofsX; }
    int OfsY() const { return ofsY; }
    void SetOffset(int x, int y)
    {
        ofsX = x;
        ofsY = y;
    }
    bool OfsOrigin() const { return ofsX == 0 && ofsY == 0; }
    // Both offsets are multiples of the tile size, negative ones included.
    bool OfsAligned() const { return ofsX % 128 == 0 && ofsY % 128 == 0; }
    int Width() const { return img.width; }
    int Height() const { return img.height; }
    // The content is lost, also at the same size; the thumbnail stays.
    void Resize(int w, int h)
    {
        img.Resize(w, h);
        mipmap.source = &img;
        mipmap.Resize();
    }
    bool ResizeMipmap() { return mipmap.Resize(); }
    void Clear()
    {
        img.Clear();
        mipmap.Clear();
    }
    // True without a document, else the document's mipmap-upkeep flag.
    bool ShouldUpdateMipmap() const;
    // After an edit of the mask pixels: the pyramid over the whole image or the rectangle, then the
    // thumbnail; nothing while the document keeps no pyramids.
    void OnUpdate();
    void OnUpdate(int x, int y, int w, int h);
    void OnUpdate(const NRECT* r);
    // Grows the image by the margins, the content moving to (left, top); the offsets stay for the caller.
    void Expand(int top, int bottom, int left, int right);
    // Pixels, offsets, the enabled flag and the thumbnail of the other mask; stream ids stay.
    void Copy(const CDovidLayerMask* src);
    // Rebuilds the thumbnail of the mask. The thumbnail drawing belongs with the layer thumbnails; until
    // it lands the thumbnail keeps its pixels.
    void UpdateThumb(CImage16& thumb);

    CDovidCore* document = nullptr; // not owned
    CDovidLayer* owner = nullptr;   // not owned
    bool Enabled = true;
    int32_t ofsX = 0;
    int32_t ofsY = 0;
    CImageTile16 img;
    CMipmapTile16 mipmap;
    CImage16 Thumb;
    // Page-store streams that hold the stored mask.
    std::vector<int64_t> streams;
    // What that store holds of the mask's tiles.
    CTileSaveMarks savedTiles;
};

} // namespace vesk
