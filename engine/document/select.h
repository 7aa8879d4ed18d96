// One pixel selection of a document: an 8-bit coverage image of canvas size with its reduced levels and a
// thumbnail. The document engine owns up to 16 of them and sets the owner when it adds one; the selection
// tools and the undo history work on them.
#pragma once

#include <cstdint>

#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidCore;

class CDovidSelect
{
public:
    CDovidSelect();
    CDovidSelect(const CDovidSelect&) = delete;
    CDovidSelect& operator=(const CDovidSelect&) = delete;

    CDovidCore* Owner() const { return owner; }
    void SetOwner(CDovidCore* c) { owner = c; }

    // Sizes the image to the canvas (every tile empty) and its reduced levels with it.
    void Resize(int width, int height);
    // The new canvas is r in the current image's coordinates: the image becomes r's size with its old
    // content at (-r.x, -r.y).
    void Trim(const NRECT& r);
    // Stretches the image to width x height (bilinear) on the calling thread; false when it failed, which
    // leaves the image as it was.
    bool Resample(int width, int height);
    // The other selection's image, levels and thumbnail; the owner stays.
    void Copy(const CDovidSelect& src);
    // Whether any tile is allocated or holds a non-zero uniform value.
    bool HasContent() const { return img.SomeTileColored(); }
    // Bytes held by the image's allocated tiles and the thumbnail.
    int32_t Size() const;
    // The thumbnail at the owner's preview size, and back to empty.
    void ResizeThumb();
    void ClearThumb();

    CImageTile8 img;
    CMipmapTile8 mipmap;
    CImage8 thumb;

private:
    CDovidCore* owner = nullptr; // not owned
};

} // namespace vesk
