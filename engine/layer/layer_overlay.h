// Materials and panel frames drawn over a layer: a list of owned items (pasted images that stay movable,
// scalable and rotatable; panel borders as rectangles or polygons of a line width) drawn, in list order,
// into one 32-bit overlay image of the layer's size with its own pyramid. They are not layer pixels.
//
// The overlay image is only as current as the last Update, Clear, Copy, Trim, Resolution or add with
// update: the placement setters and the other adds do not redraw. No lock is taken; the thread that owns
// the document uses the list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layer/auto_vidx.h"
#include "vesk/core/class_array.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

// Placement of an item. Images: centre (x, y), scale and rotation in radians about the centre (positive
// turns x towards y). Frame rectangles: two opposite corners. Frame polygons: the corners in order.
class CDovidLayerOverlayProp
{
public:
    double x = 0, y = 0;
    double mulx = 1, muly = 1;
    double rot = 0;
    double x0 = 0, y0 = 0;
    double x1 = 100, y1 = 100;
    std::vector<CVector2<double>> Points;
    TBpp32 Color = TBpp32::FromWord(0xff000000);
    int32_t fw = 1;

    void SetImg(double px, double py, double mx, double my, double r)
    {
        x = px;
        y = py;
        mulx = mx;
        muly = my;
        rot = r;
    }
    void SetFrameRect(double ax, double ay, double bx, double by, int width)
    {
        x0 = ax;
        y0 = ay;
        x1 = bx;
        y1 = by;
        fw = width;
    }
    void SetFramePoly(const std::vector<CVector2<double>>& points, int width)
    {
        Points = points;
        fw = width;
    }
    // (x0, y0, x1 - x0, y1 - y0), each truncated.
    NRECT Rect() const { return NRECT(int(x0), int(y0), int(x1 - x0), int(y1 - y0)); }
};

class CDovidLayerOverlayData
{
public:
    enum TKind : int32_t { kImage = 0, kFrameRect = 1, kFramePoly = 2 };

    CDovidLayerOverlayData() { mipmap.source = &img; }
    CDovidLayerOverlayData(const CDovidLayerOverlayData&) = delete;
    CDovidLayerOverlayData& operator=(const CDovidLayerOverlayData&) = delete;

    // Kept for the readers' call sequence; the pixels come in through the list's adds.
    void SetImage(const CImage32&) {}
    void SetImagePos(double x, double y, double mulx, double muly, double rot)
    {
        prop.SetImg(x, y, mulx, muly, rot);
    }
    void SetFrameRectPos(double x0, double y0, double x1, double y1, int fw)
    {
        prop.SetFrameRect(x0, y0, x1, y1, fw);
    }
    void SetFramePolyPos(const std::vector<CVector2<double>>& points, int fw)
    {
        prop.SetFramePoly(points, fw);
    }

    // The four corners: of the placed image, of the rectangle; all (0, 0) for polygons.
    void GetCoordinate(CVector2<double>* p0, CVector2<double>* p1, CVector2<double>* p2,
                       CVector2<double>* p3) const;
    // Corners and edge middles clockwise from the top left; empty for polygons.
    std::vector<CVector2<double>> GetCoordinate8() const;
    CVector2<double> GetCenterCoordinate() const;
    // The corner of greatest y (the earlier on a tie), where the view hangs the rotation handle.
    CVector2<double> GetBottomCoordinate() const;
    // The scale at which the unrotated image's half size reaches the point; 1 for an item without size.
    void GetMul(double px, double py, double* mx, double* my) const;
    // The image pixel under a canvas point; 0 outside the image.
    TBpp32 GetPixel(double px, double py) const;
    bool IsInside(double px, double py) const;
    // Frames onto whole pixels (rectangles also ordered so that x0 <= x1, y0 <= y1); images unchanged.
    void Align();
    bool IsNormal() const { return prop.mulx == 1 && prop.muly == 1 && prop.rot == 0; }
    uint64_t Size() const;

    CImageTile32 img;
    CMipmapTile32 mipmap;
    AutoVidx stream;
    int32_t Kind = kImage;
    CDovidLayerOverlayProp prop;
};

class CDovidLayerOverlay
{
public:
    static constexpr int kMaxItems = 1024;
    using TItems = class_array<CDovidLayerOverlayData, kMaxItems>;

    CDovidLayerOverlay() { mipmap.source = &img; }
    CDovidLayerOverlay(const CDovidLayerOverlay&) = delete;
    CDovidLayerOverlay& operator=(const CDovidLayerOverlay&) = delete;

    bool Exists() const { return items.count > 0; }
    bool ExistsFrame() const;
    int Count() const { return items.count; }
    CDovidLayerOverlayData* Item(int i) const { return items.Get(i); }
    int Active() const { return items.active; }
    bool Selected(int i) const { return i >= 0 && i < flags.count && *flags.items[i] == 1; }
    // Takes over an item at the end of the list as it is (the readers and tests); false, with the item
    // dropped, when the list is full.
    bool Append(std::unique_ptr<CDovidLayerOverlayData> item);

    // Sizes the overlay image (emptied) and its pyramid; the items are not redrawn.
    bool Resize(int w, int h);
    // Clears the overlay image, draws every item in list order and rebuilds the pyramid.
    bool Update();

    // Adds an image item at index (-1 appends) with the pixels and placement; with update the list is
    // redrawn. Nothing is made at kMaxItems items.
    void AddImg(AutoVidx&& stream, int index, const CImage32& image, const CDovidLayerOverlayProp& prop,
                bool update);
    void AddImg(const CImage32& image, const CDovidLayerOverlayProp& prop, bool update)
    {
        AddImg(AutoVidx(), -1, image, prop, update);
    }
    void AddImg(int index, const CImage32& image, const CDovidLayerOverlayProp& prop, bool update)
    {
        AddImg(AutoVidx(), index, image, prop, update);
    }
    // Appended without redraw, for materials whose pixels come from a stored page.
    void AddImg(AutoVidx&& stream, const CImage32& image, const CDovidLayerOverlayProp& prop)
    {
        AddImg(std::move(stream), -1, image, prop, false);
    }
    void AddImg(const CImageTile32& image, const CDovidLayerOverlayProp& prop, bool update);
    void AddFrame(int index, const CDovidLayerOverlayProp& prop, bool rectangle, bool update);
    void AddFrame(const CDovidLayerOverlayProp& prop, bool rectangle, bool update)
    {
        AddFrame(-1, prop, rectangle, update);
    }

    // Deletes every item (their page indices go back through their streams); the image keeps its pixels.
    void ClearNoUpdate();
    void Clear();
    // The other list's items (never its page indices), size and a redraw.
    void Copy(const CDovidLayerOverlay& src);
    // Moves every item by (dx, dy), then resizes to w x h and redraws.
    void Trim(int dx, int dy, int w, int h);
    // Scales positions, image scales and frame corners (not the line width or the pixels) and the overlay
    // size, which stays within the document limits; then redraws.
    void Resolution(double sx, double sy);

    void DrawImage(const CDovidLayerOverlayData* item);
    void DrawFrameRect(const CDovidLayerOverlayData* item);
    void DrawFramePoly(const CDovidLayerOverlayData* item);
    void UpdateMT() {}
    // A quick preview while an item is dragged: the image items only, nearest, into the one pyramid level
    // matching zoom, and the level below it.
    void UpdateMoving(double zoom);

    // Hit tests from the topmost item down; index -1 when nothing is hit.
    bool IsInside(double px, double py, int* index) const;
    TBpp32 GetPixel(double px, double py, int* index) const;

    bool CanAddMaterial() const { return items.count != kMaxItems; }
    bool CanDeleteMaterial() const { return items.count != 0; }
    bool CanResetMul() const;
    bool CanResetRot() const;
    // Materials turned grey (both depths give the same grey); the caller redraws.
    void Convert1bpp() { ConvertGrey(); }
    void Convert8bpp() { ConvertGrey(); }
    // Bytes of the items; the overlay image and its pyramid are not counted.
    uint64_t Size() const;

    CImageTile32 img;
    CMipmapTile32 mipmap;
    TItems items;
    TItems::Flags flags;

private:
    // The new item at index (-1 appends) with the selection made it alone; null at kMaxItems items.
    CDovidLayerOverlayData* NewItem(int index);
    void ConvertGrey();
    void Redraw();
};

} // namespace vesk
