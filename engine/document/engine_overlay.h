// Overlay images drawn over a document's composite (page numbers of a comic project's page view): up to
// eight 32-bit tile images with their reduced levels, each at a canvas position. Owned by the document
// engine; a copied document copies them.
#pragma once

#include <memory>

#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidEngine;

class COverlayImage : public CImageTile32
{
public:
    COverlayImage();
    COverlayImage(const COverlayImage&) = delete;
    COverlayImage& operator=(const COverlayImage&) = delete;

    void SetOfs(int x, int y)
    {
        ofsX = x;
        ofsY = y;
    }
    // The flat image's pixels and size with the levels rebuilt; the offset stays.
    void Set(const CImage32* image);
    // The other overlay's pixels, levels and offset.
    void Copy(const COverlayImage* other);

    CMipmapTile32 mipmap;
    int32_t ofsX = 0;
    int32_t ofsY = 0;

private:
    void RebuildMipmap();
};

class CDovidEngineOverlay
{
public:
    static constexpr int kMaxOverlays = 8;

    explicit CDovidEngineOverlay(CDovidEngine* e) : engine(e) {}
    ~CDovidEngineOverlay() { ClearOverlay(); }
    CDovidEngineOverlay(const CDovidEngineOverlay&) = delete;
    CDovidEngineOverlay& operator=(const CDovidEngineOverlay&) = delete;

    CDovidEngine* Engine() const { return engine; }
    // A new empty overlay in the next slot; null when all eight are used.
    COverlayImage* AddOverlay();
    // A new overlay holding a copy of the image; null when all eight are used.
    COverlayImage* AddOverlay(const CImage32* image);
    // Null outside 0 .. OverlayNum() - 1.
    COverlayImage* Overlay(int i) { return i >= 0 && i < count ? items[i].get() : nullptr; }
    const COverlayImage* Overlay(int i) const { return i >= 0 && i < count ? items[i].get() : nullptr; }
    int OverlayNum() const { return count; }
    void ClearOverlay();
    // The other document's overlays, replacing these.
    void Copy(const CDovidEngineOverlay& src);

private:
    CDovidEngine* engine; // not owned
    std::unique_ptr<COverlayImage> items[kMaxOverlays];
    int32_t count = 0;
};

} // namespace vesk
