// The filter preview of a view: work copies of the layers a filter dialog, the pattern panel or a filter
// program previews, made at the mipmap level the view's zoom draws from and only over the visible part of
// the canvas, so that a preview at a low zoom filters a fraction of the pixels. The filter front runs the
// filter on the copies and asks for a redraw; the layer composition then draws a previewed layer from its
// copy. The records are remade from the layers on every update, so passes never accumulate.
//
// Work level of a zoom z: z > 1/2 is level 0 (the layer's own images, scale 1); level L (1 to 9) covers
// 2^-(L+1) < z <= 2^-L with scale 2^-L and reads reduction L - 1 of the layer's, mask's or selection's
// pyramid; smaller zooms have no level and get no copies.
//
// Threads: everything runs on the thread that drives the canvas and holds the document's drawing lock
// while it changes the records, which the view's tile workers read without a lock.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

class CDovidLayer;
class CDovidView;

class CDovidViewFilter
{
public:
    // The work copies of one layer; each image sized like the source image of the level, filled over the
    // shown part only, absent when not made.
    struct Data
    {
        int32_t layerIndex = -1;
        std::unique_ptr<CImageTile64> work64;
        std::unique_ptr<CImageTile32> work32;
        std::unique_ptr<CImageTile8> work8;   // also a 1-bit layer's copy at a reduced level
        std::unique_ptr<CImageTile1> work1;   // full resolution only
        std::unique_ptr<CImageTile16> work16; // a 16-bit grey layer's pixels
        std::unique_ptr<CImageTile16> workMask;

        void Clear();
    };

    // The settings the pattern panel edits in place.
    struct CPatternParam
    {
        double rotation = 0.0; // radians
        double scale = 1.0;
        bool antialias = true; // cleared for the quick redraws while a slider moves
        bool tone = false;
        int32_t hue = 0;                     // the panel's 0 to 180 hue shift
        double offsetX = 0.0, offsetY = 0.0; // canvas pixels
        bool centre = false;
        bool currentLayer = true; // read by the apply command
        CImageTile32 image;
        CMipmapTile32 mipmap;

        CPatternParam() { mipmap.source = &image; }
        CPatternParam(const CPatternParam&) = delete;
        CPatternParam& operator=(const CPatternParam&) = delete;
    };

    explicit CDovidViewFilter(CDovidView* v);
    ~CDovidViewFilter();
    CDovidViewFilter(const CDovidViewFilter&) = delete;
    CDovidViewFilter& operator=(const CDovidViewFilter&) = delete;

    CDovidView* View() const { return view; }
    bool WorkActive() const { return workActive; }
    // The copies are full-size blanks, used only when the view draws at full resolution.
    bool WorkFull() const { return workFull; }
    bool PatternMode() const { return patternMode; }
    void SetPatternMode(bool on) { patternMode = on; }
    // The scale of the present copies; 0 when there are none.
    double WorkScale() const { return workScale; }
    double ShownScale() const { return shownScale; }
    CPatternParam& Pattern() { return pattern; }
    // The current selection's image at the level of the last ShownMipmapRect (not owned), or none.
    const CImageTile8* SelectImage() const { return selectImage; }

    // Picks the work level of the view's zoom, records the selection image of that level, the scale and
    // the offset at that level of the layer (kind 1), its mask (kind 2) or what it edits (other kinds),
    // and returns the visible canvas rectangle (grown by 128) in that plane's pixels at the level.
    NRECT ShownMipmapRect(const CDovidLayer* layer, int kind);
    // The area a filter that reads up to reach pixels (at the level) around each pixel previews the layer
    // over: the shown part of what it edits grown by the reach, kept within what the filter applied to the
    // layer itself covers (the plane, and the selection's tiles when it holds any). Pixels just beyond the
    // canvas edge, or the view's edge, then feed the preview as they feed the result. A reach of 0 gives
    // ShownMipmapRect(layer, 0); both record the same.
    NRECT PreviewRect(const CDovidLayer* layer, int reach);
    // A filter's reach in full-resolution pixels as pixels of the current work level, rounded up, with one
    // to spare; 0 for none.
    int LevelReach(double reach) const;
    // The copy margin for a filter of that level reach: its area grows by the reach, and what it reads
    // around that area by the reach again.
    static int ReachMargin(int reach) { return 32 + 2 * reach; }
    void SetupOneWorkLayer(Data& data, int level, CDovidLayer* layer, int margin);
    void SetupOneWorkLayerFull(Data& data, CDovidLayer* layer);

    // Remakes every record for the listed layers (the active layer alone) at the current level.
    void WorkUpdate(const std::vector<int>& layers, int margin);
    void WorkUpdate(int margin);
    // Remakes them only when there are none or the level changed; whether it did.
    bool WorkUpdateNeeded(const std::vector<int>& layers, int margin);
    bool WorkUpdateNeeded(int margin);
    // Full-size blank copies (64-bit and 32-bit layers) for filters that write every pixel.
    void WorkUpdateFull(const std::vector<int>& layers);
    void WorkUpdateFull();
    // Ends the preview; after full copies every layer the filter applies to is reported changed whole.
    void WorkClear();
    void ClearData();

    int WorkNum() const { return int(records.size()); }
    Data* Work(int i) { return i >= 0 && i < WorkNum() ? records[size_t(i)].get() : nullptr; }
    // The record whose copies a tile of the level draws instead of the layer's own images, or null: while
    // previewing, for a record made at that level (full-size copies stand in at full resolution only).
    const Data* Substitute(int layer, int level) const;
    // -1 when i is outside the list.
    int LayerIndex(int i) const;
    // The first record of the layer, -1 if none.
    int WorkIndex(int layer) const;
    void MaskOfs(int* x, int* y) const;
    // The work copy of the layer's mask that a tile of the level shows instead of the mask itself, or null:
    // while previewing, for a record with a mask copy made at that level.
    const CImageTile16* SubstituteMask(int layer, int level) const;
    // The part to filter of the active layer at the level: the visible canvas, within the selection's
    // tiles when it holds any. Records nothing.
    NRECT FilterRect() const;

    // The pattern fill previewed into the active layer's copy, then a redraw.
    void Pattern_Preview(CPatternParam* param);
    void Pattern_Preview() { Pattern_Preview(&pattern); }

    // Stored tiles of the level's selection image.
    unsigned SelectTileNum() const;

private:
    CDovidView* view; // not owned
    double workScale = 0.0;
    const CImageTile8* selectImage = nullptr; // not owned
    int32_t maskOfsX = 0;
    int32_t maskOfsY = 0;
    double shownScale = 1.0;
    bool workActive = false;
    bool workFull = false;
    bool patternMode = false;
    CPatternParam pattern;
    std::vector<std::unique_ptr<Data>> records;
};

} // namespace vesk
