// Materials and panel frames drawn over a layer: a list of owned items drawn, in order, into one overlay
// image of the layer's size with its own pyramid. The drawing and placement of items join this class
// later; the list, its stream hand-back and its sizing are here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

// One page index given back to a release list when the holder goes; moving hands the index over.
class AutoVidx
{
public:
    AutoVidx() = default;
    AutoVidx(std::vector<int64_t>* release, int64_t index) : release(release), index(index) {}
    AutoVidx(AutoVidx&& other) noexcept : release(other.release), index(other.index) { other.index = -1; }
    AutoVidx& operator=(AutoVidx&& other) noexcept
    {
        if (this != &other) {
            Give();
            release = other.release;
            index = other.index;
            other.index = -1;
        }
        return *this;
    }
    AutoVidx(const AutoVidx&) = delete;
    AutoVidx& operator=(const AutoVidx&) = delete;
    ~AutoVidx() { Give(); }

    int64_t Index() const { return index; }
    bool Empty() const { return index < 0; }

private:
    void Give()
    {
        if (index >= 0 && release) release->push_back(index);
        index = -1;
    }
    std::vector<int64_t>* release = nullptr;
    int64_t index = -1;
};

class CDovidLayerOverlayData
{
public:
    CDovidLayerOverlayData() { mipmap.source = &img; }
    CDovidLayerOverlayData(const CDovidLayerOverlayData&) = delete;
    CDovidLayerOverlayData& operator=(const CDovidLayerOverlayData&) = delete;

    CImageTile32 img;
    CMipmapTile32 mipmap;
    AutoVidx stream;
    int32_t Kind = 0; // 0 image, 1 frame rectangle, 2 frame polygon
};

class CDovidLayerOverlay
{
public:
    CDovidLayerOverlay() = default;
    CDovidLayerOverlay(const CDovidLayerOverlay&) = delete;
    CDovidLayerOverlay& operator=(const CDovidLayerOverlay&) = delete;

    bool Exists() const { return !items.empty(); }
    int Count() const { return int(items.size()); }
    // Takes over an item at the end of the list.
    void Append(std::unique_ptr<CDovidLayerOverlayData> item) { items.push_back(std::move(item)); }
    bool Resize(int w, int h)
    {
        bool ok = img.Resize(w, h);
        mipmap.source = &img;
        mipmap.Resize();
        return ok;
    }
    // Redraws every item into the overlay image; with no item drawing yet it leaves the image empty.
    bool Update()
    {
        img.Clear();
        mipmap.Clear();
        return true;
    }
    // Deletes every item (their streams go back to their release lists); the image keeps its pixels.
    void ClearNoUpdate() { items.clear(); }
    void Clear()
    {
        ClearNoUpdate();
        Update();
    }
    // Copies the items (pixels and kind; the copies hold no stored stream) and redraws.
    void Copy(const CDovidLayerOverlay& src);
    void Trim(int dx, int dy, int w, int h)
    {
        (void)dx;
        (void)dy;
        Resize(w, h);
        Update();
    }

    CImageTile32 img;
    CMipmapTile32 mipmap;
    std::vector<std::unique_ptr<CDovidLayerOverlayData>> items;
};

} // namespace vesk
