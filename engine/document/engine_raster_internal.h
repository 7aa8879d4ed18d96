// What the compositor's walk over the layer table and its drawing of one layer share: the state of one
// call, the four requests of a layer and where the layer goes.
#pragma once

#include <string>
#include <vector>

#include "engine/document/engine_raster.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

namespace raster_detail {

struct CRasterSlot
{
    CImageTile32 folder32; // a masked folder's buffer, tiled for the mask list
    CImageTile64 folder64;
    CImageTile32 vector; // a vector layer's objects rendered for one slice
};

// The requests a layer is drawn with at one depth.
template <class P> struct TLayerRequests
{
    CBltInfo<P> merge; // into the destination
    CBltInfo<P> clip;  // a clipping layer into its group
    CBltInfo<P> mask;  // a masking layer out of its group
    CBltInfo<P> base;  // a group's base into its group

    const CBltInfo<P>& For(int mergeType) const
    {
        switch (mergeType) {
        case 1:
            return clip;
        case 2:
            return mask;
        case 3:
            return base;
        default:
            return merge;
        }
    }
};

// One call of RasterizeSlice.
struct CSliceWalk
{
    CDovidEngine* engine = nullptr;
    const CRasterizeOption* opt = nullptr;
    CImage32* img32 = nullptr;
    CImage64* img64 = nullptr;
    int ofsX = 0;   // X: canvas x lands on slice x + X
    int sliceY = 0; // -s * H: canvas y lands on slice y + sliceY
    int worker = -1;
    int active = -1;      // the active layer, -1 when none
    int throughDest = -1; // the folder a pass-through target draws into
    CRasterSlot* scratch = nullptr;
    std::vector<std::string>* trace = nullptr; // null unless the trace is collected
    std::vector<TBltRectMask> masks;           // the current layer's mask list, reused

    void Trace(const char* line) const
    {
        if (trace) trace->emplace_back(line);
    }
    void Trace(const char* text, int n) const
    {
        if (trace) trace->push_back(std::string(text) + std::to_string(n));
    }
};

// Where one visited layer goes and how.
struct CLayerRoute
{
    int mergeType = 0;
    CImage32* dst32 = nullptr; // the destination: the slice or a folder's buffer
    CImage64* dst64 = nullptr;
    CImage32* clip32 = nullptr; // the group's buffer, null when the group was not opened in this call
    CImage64* clip64 = nullptr;
    TLayerRequests<TBpp32> r32;
    TLayerRequests<TBpp64> r64;
    bool drawPixels = false;  // visible, draft-allowed and drawn in this mode
    bool drawOverlay = false; // as drawPixels, with an overlay to draw

    CImage32* Target32() const { return mergeType == 0 ? dst32 : clip32; }
    CImage64* Target64() const { return mergeType == 0 ? dst64 : clip64; }
};

// The layer's pixels, masks and overlay (engine_raster_layer.cpp).
void CompositeLayer(CSliceWalk& walk, int index, CDovidLayer& layer, const CLayerRoute& route);

// A folder's buffers of the walk's slot into the route's target, through the folder's own mask when it
// applies (engine_raster_layer.cpp).
void MergeFolder(CSliceWalk& walk, int index, CDovidLayer& folder, const CLayerRoute& route);

} // namespace raster_detail
} // namespace vesk
