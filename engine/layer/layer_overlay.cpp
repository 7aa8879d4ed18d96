// Materials and panel frames drawn over a layer.
#include "engine/layer/layer_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/base/dovid.h"
#include "engine/transform/texmap.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

using Point = CVector2<double>;

// The pyramid level a reduced drawing reads: -1 (the full image, scale 1) above one half, else level k
// for 2^-(k+2) < e <= 2^-(k+1) at scale 2^-(k+1); everything from 2^-10 down reads level 9.
int LevelFor(double e, double* scale)
{
    // A NaN fails this test and the one in the loop below, so it ends at level 9 just like zero or
    // a negative scale.
    if (e > 0.5) {
        *scale = 1;
        return -1;
    }
    int k = 0;
    double top = 0.5;
    // For e = 0.2 the first pass halves top to 0.25 and makes k 1; 0.2 > 0.125 then ends the loop,
    // giving level 1 at scale 0.25. An e of exactly 0.25 also goes to level 1, because the
    // comparison is strict.
    while (k < 9 && !(e > top / 2)) {
        top /= 2;
        ++k;
    }
    *scale = top;
    return k;
}

// The placed corners of a w x h image centred at (cx, cy): local offsets scaled, turned by rot, moved.
struct TPlacement
{
    double cx, cy, c, s;
    // Turns the offset (u, v) by the angle whose cosine and sine are c and s, then moves it to the
    // centre. With c = 0 and s = 1 the offset (1, 0) lands at (cx, cy + 1), so a positive angle
    // turns x towards y.
    Point At(double u, double v) const { return Point(cx + u * c - v * s, cy + u * s + v * c); }
};

// An integer from a coordinate that may be huge or not a number.
int ClampToInt(double v)
{
    // Only a NaN differs from itself. std::clamp would pass it through, and converting it to int
    // is undefined.
    if (!(v == v)) return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

// Items.

void CDovidLayerOverlayData::GetCoordinate(Point* p0, Point* p1, Point* p2, Point* p3) const
{
    *p0 = *p1 = *p2 = *p3 = Point(0, 0);
    if (Kind == kImage) {
        const TPlacement at{prop.x, prop.y, std::cos(prop.rot), std::sin(prop.rot)};
        // Half the placed size: an image 200 wide at mulx 0.5 gives hw = 50. Dividing by 2.0 keeps
        // the half pixel of an odd width. A negative scale swaps the sides, so p0 is the image's
        // own first corner and not necessarily the top left one on the canvas.
        const double hw = img.width / 2.0 * prop.mulx;
        const double hh = img.height / 2.0 * prop.muly;
        *p0 = at.At(-hw, -hh);
        *p1 = at.At(hw, -hh);
        *p2 = at.At(hw, hh);
        *p3 = at.At(-hw, hh);
    } else if (Kind == kFrameRect) {
        *p0 = Point(prop.x0, prop.y0);
        *p1 = Point(prop.x1, prop.y0);
        *p2 = Point(prop.x1, prop.y1);
        *p3 = Point(prop.x0, prop.y1);
    }
}

std::vector<Point> CDovidLayerOverlayData::GetCoordinate8() const
{
    std::vector<Point> out;
    if (Kind == kImage) {
        const TPlacement at{prop.x, prop.y, std::cos(prop.rot), std::sin(prop.rot)};
        const double hw = img.width / 2.0 * prop.mulx;
        const double hh = img.height / 2.0 * prop.muly;
        // Even indexes are corners and odd ones edge middles. The middles go through the same
        // rotation as the corners, so they stay on the edges of a turned image.
        out = {at.At(-hw, -hh), at.At(0, -hh), at.At(hw, -hh), at.At(hw, 0),
               at.At(hw, hh),   at.At(0, hh),  at.At(-hw, hh), at.At(-hw, 0)};
    } else if (Kind == kFrameRect) {
        const double mx = (prop.x0 + prop.x1) / 2;
        const double my = (prop.y0 + prop.y1) / 2;
        out = {Point(prop.x0, prop.y0), Point(mx, prop.y0), Point(prop.x1, prop.y0), Point(prop.x1, my),
               Point(prop.x1, prop.y1), Point(mx, prop.y1), Point(prop.x0, prop.y1), Point(prop.x0, my)};
    }
    return out;
}

CVector2<double> CDovidLayerOverlayData::GetCenterCoordinate() const
{
    // The offsets of opposite corners cancel out, so the mean of the four is (prop.x, prop.y) for
    // an image at any scale and rotation, and the middle of the rectangle for a frame.
    if (Kind == kImage || Kind == kFrameRect) {
        Point p[4];
        GetCoordinate(&p[0], &p[1], &p[2], &p[3]);
        return Point((p[0].x + p[1].x + p[2].x + p[3].x) / 4, (p[0].y + p[1].y + p[2].y + p[3].y) / 4);
    }
    // This is the mean of the corner points, not the centre of the area: several corners close
    // together pull it towards them. The empty test keeps the division below from dividing by
    // zero.
    if (Kind == kFramePoly && !prop.Points.empty()) {
        double sx = 0, sy = 0;
        for (const Point& q : prop.Points) {
            sx += q.x;
            sy += q.y;
        }
        const double n = double(prop.Points.size());
        return Point(sx / n, sy / n);
    }
    return Point(0, 0);
}

CVector2<double> CDovidLayerOverlayData::GetBottomCoordinate() const
{
    std::vector<Point> corners;
    if (Kind == kImage || Kind == kFrameRect) {
        corners.resize(4);
        GetCoordinate(&corners[0], &corners[1], &corners[2], &corners[3]);
    } else if (Kind == kFramePoly) {
        // Only the first four points of a polygon take part. The min keeps the range inside a
        // shorter list, and an empty one leads to the (0, 0) return below.
        corners.assign(prop.Points.begin(), prop.Points.begin() + std::min<size_t>(4, prop.Points.size()));
    }
    if (corners.empty()) return Point(0, 0);
    Point best = corners[0];
    for (size_t i = 1; i < corners.size(); ++i)
        if (corners[i].y > best.y) best = corners[i];
    return best;
}

// Each axis is measured on its own and prop.rot is not used. For an image 200 wide centred at x =
// 100, a point at x = 150 gives 50 / 100 = 0.5. The result is an absolute value, so a point on
// either side of the centre gives the same scale.
void CDovidLayerOverlayData::GetMul(double px, double py, double* mx, double* my) const
{
    // Frames have no image: a zero half size would divide by zero.
    if (img.width <= 0 || img.height <= 0) {
        *mx = 1;
        *my = 1;
        return;
    }
    *mx = std::fabs((px - prop.x) / (img.width / 2.0));
    *my = std::fabs((py - prop.y) / (img.height / 2.0));
}

TBpp32 CDovidLayerOverlayData::GetPixel(double px, double py) const
{
    // A zero scale has no area to hit, and it would divide by zero below.
    if (Kind != kImage || prop.mulx == 0 || prop.muly == 0) return TBpp32();
    const double c = std::cos(prop.rot);
    const double s = std::sin(prop.rot);
    const double u = (px - prop.x) / prop.mulx;
    const double v = (py - prop.y) / prop.muly;
    // The clamped offset can be close to the int limits, so half the size is added in 64 bits and
    // the range test sees the true sum. A point exactly on the centre of a 100 x 80 image reads
    // pixel (50, 40).
    const int64_t ix = int64_t(ClampToInt(std::trunc(u * c + v * s))) + img.width / 2;
    const int64_t iy = int64_t(ClampToInt(std::trunc(-u * s + v * c))) + img.height / 2;
    if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height) return TBpp32();
    return img.PixelGet(int(ix), int(iy));
}

bool CDovidLayerOverlayData::IsInside(double px, double py) const
{
    std::vector<Point> outline;
    if (Kind == kImage || Kind == kFrameRect) {
        outline.resize(4);
        GetCoordinate(&outline[0], &outline[1], &outline[2], &outline[3]);
    } else if (Kind == kFramePoly) {
        outline = prop.Points;
    } else {
        return false;
    }
    // The line width fw takes no part: a frame is tested by the outline through its corners, as an
    // image is by its placed corners. Only a result of exactly 1 counts as a hit.
    return CPoints::InsideOutside(outline, px, py) == 1;
}

void CDovidLayerOverlayData::Align()
{
    if (Kind == kFrameRect) {
        // All four values are computed before any field is written, since storing x0 first would
        // spoil the max that follows. A rectangle with x0 = 10.6 and x1 = 3.2 becomes x0 = 3 and
        // x1 = 11.
        const double ax = std::round(std::min(prop.x0, prop.x1));
        const double bx = std::round(std::max(prop.x0, prop.x1));
        const double ay = std::round(std::min(prop.y0, prop.y1));
        const double by = std::round(std::max(prop.y0, prop.y1));
        prop.x0 = ax;
        prop.x1 = bx;
        prop.y0 = ay;
        prop.y1 = by;
    } else if (Kind == kFramePoly) {
        // The points keep their order and number, so corners less than a pixel apart can end up
        // equal.
        for (Point& q : prop.Points)
            q = Point(std::round(q.x), std::round(q.y));
    }
}

uint64_t CDovidLayerOverlayData::Size() const
{
    uint64_t tiles = 0;
    // Tiles that were never allocated are null and cost nothing; each one present counts as 65536
    // bytes. The stream and the placement are not included.
    for (int i = 0; i < img.tileCount; ++i)
        tiles += img.tiles[i] != nullptr;
    return tiles * 65536u + uint64_t(mipmap.Size());
}

// The list.

bool CDovidLayerOverlay::ExistsFrame() const
{
    for (int i = 0; i < items.count; ++i) {
        const int32_t k = items.Get(i)->Kind;
        if (k == CDovidLayerOverlayData::kFrameRect || k == CDovidLayerOverlayData::kFramePoly) return true;
    }
    return false;
}

bool CDovidLayerOverlay::Append(std::unique_ptr<CDovidLayerOverlayData> item)
{
    // Taken before Add raises the count, so it is the index of the slot that Add is about to fill.
    const int at = items.count;
    // On either failure the unique_ptr still owns the item and destroys it on return.
    if (!item || !items.Add(flags)) return false;
    // Add has put a default item in the slot. It is deleted to make room, while the entry Add made
    // for it in flags stays and now serves the new item.
    delete items.items[at];
    // The list deletes its items itself, so release must give up ownership here or the item would
    // be deleted twice. The object keeps its address, so its mipmap.source still points at its own
    // img.
    items.items[at] = item.release();
    return true;
}

bool CDovidLayerOverlay::Resize(int w, int h)
{
    const bool ok = img.Resize(w, h);
    // The pyramid's Resize is given no size, so the source has to be set, and already resized,
    // before the call. The returned flag covers the image only.
    mipmap.source = &img;
    mipmap.Resize();
    return ok;
}

void CDovidLayerOverlay::Redraw()
{
    // Items are drawn over what is already there, so without this an item that was moved would
    // also remain at its old place.
    img.Clear();
    for (int i = 0; i < items.count; ++i) {
        const CDovidLayerOverlayData* item = items.Get(i);
        switch (item->Kind) {
        case CDovidLayerOverlayData::kImage:
            DrawImage(item);
            break;
        case CDovidLayerOverlayData::kFrameRect:
            DrawFrameRect(item);
            break;
        case CDovidLayerOverlayData::kFramePoly:
            DrawFramePoly(item);
            break;
        // An item with an unknown Kind stays in the list but draws nothing.
        default:
            break;
        }
    }
    mipmap.source = &img;
    // Has to come after the last item, because the levels are built from the finished image.
    mipmap.UpdateAll();
}

bool CDovidLayerOverlay::Update()
{
    Redraw();
    return true;
}

CDovidLayerOverlayData* CDovidLayerOverlay::NewItem(int index)
{
    return index == -1 ? items.Add(flags) : items.Insert(index, flags);
}

void CDovidLayerOverlay::AddImg(AutoVidx&& stream, int index, const CImage32& image,
                                const CDovidLayerOverlayProp& prop, bool update)
{
    CDovidLayerOverlayData* item = NewItem(index);
    // The stream has not been moved from at this point, so when no item can be made it stays with
    // the caller.
    if (!item) return;
    item->img.Set(image);
    item->stream = std::move(stream);
    item->mipmap.source = &item->img;
    item->mipmap.Resize();
    // The pixels must be in place first. DrawImage reads these levels for reduced items, so stale
    // levels would show at small scales.
    item->mipmap.UpdateAll();
    item->Kind = CDovidLayerOverlayData::kImage;
    item->prop = prop;
    // Redraw chooses by Kind and places by prop, so both have to be set before this.
    if (update) Update();
}

void CDovidLayerOverlay::AddImg(const CImageTile32& image, const CDovidLayerOverlayProp& prop, bool update)
{
    CImage32 flat;
    // If the tiles cannot be flattened, no item is added and nothing is redrawn.
    if (!image.CopyTo(flat)) return;
    AddImg(AutoVidx(), -1, flat, prop, update);
}

void CDovidLayerOverlay::AddFrame(int index, const CDovidLayerOverlayProp& prop, bool rectangle, bool update)
{
    CDovidLayerOverlayData* item = NewItem(index);
    if (!item) return;
    item->Kind = rectangle ? CDovidLayerOverlayData::kFrameRect : CDovidLayerOverlayData::kFramePoly;
    // The whole record is copied, including fields the chosen kind does not read. The item's img
    // is left as it was created.
    item->prop = prop;
    if (update) Update();
}

void CDovidLayerOverlay::ClearNoUpdate()
{
    items.Clear();
    // Flags and items share indexes, so they are emptied together.
    flags.Clear();
}

void CDovidLayerOverlay::Clear()
{
    ClearNoUpdate();
    // With no items left, the redraw only clears the overlay image and rebuilds its pyramid.
    Update();
}

void CDovidLayerOverlay::Copy(const CDovidLayerOverlay& src)
{
    // Copying onto itself would delete the items before they are read.
    if (&src == this) return;
    ClearNoUpdate();
    // The adds run without update, so the list is drawn once at the end instead of once per item.
    // Selection is not taken over; it is whatever the adds leave.
    for (int i = 0; i < src.items.count; ++i) {
        const CDovidLayerOverlayData* from = src.items.Get(i);
        switch (from->Kind) {
        case CDovidLayerOverlayData::kImage:
            // From the pixels, never the page index: two lists must not give one page back twice.
            AddImg(from->img, from->prop, false);
            break;
        case CDovidLayerOverlayData::kFrameRect:
            AddFrame(-1, from->prop, true, false);
            break;
        case CDovidLayerOverlayData::kFramePoly:
            AddFrame(-1, from->prop, false, false);
            break;
        default:
            break;
        }
    }
    Resize(src.img.width, src.img.height);
    Update();
}

void CDovidLayerOverlay::Trim(int dx, int dy, int w, int h)
{
    for (int i = 0; i < items.count; ++i) {
        CDovidLayerOverlayProp& p = items.Get(i)->prop;
        // The fields of all kinds are shifted without looking at Kind. Those an item does not use
        // are not read when it is drawn, so moving them has no visible effect.
        p.x += dx;
        p.y += dy;
        p.x0 += dx;
        p.y0 += dy;
        p.x1 += dx;
        p.y1 += dy;
        for (Point& q : p.Points)
            q = Point(q.x + dx, q.y + dy);
    }
    // Must precede Update, which draws into an image of the new size.
    Resize(w, h);
    Update();
}

void CDovidLayerOverlay::Resolution(double sx, double sy)
{
    for (int i = 0; i < items.count; ++i) {
        CDovidLayerOverlayData* item = items.Get(i);
        CDovidLayerOverlayProp& p = item->prop;
        switch (item->Kind) {
        // The pixels stay as they are: an image 200 wide at mulx 1 resized with sx = 0.5 gets mulx
        // 0.5 and covers 100 pixels.
        case CDovidLayerOverlayData::kImage:
            p.x *= sx;
            p.mulx *= sx;
            p.y *= sy;
            p.muly *= sy;
            break;
        case CDovidLayerOverlayData::kFrameRect:
            p.x0 *= sx;
            p.x1 *= sx;
            p.y0 *= sy;
            p.y1 *= sy;
            break;
        case CDovidLayerOverlayData::kFramePoly:
            for (Point& q : p.Points)
                q = Point(q.x * sx, q.y * sy);
            break;
        default:
            break;
        }
    }
    // Rounds to the nearest pixel, halves away from zero: 1001 * 0.5 = 500.5 becomes 501.
    int w = ClampToInt(std::round(img.width * sx));
    int h = ClampToInt(std::round(img.height * sy));
    // The items were scaled by sx and sy above, so a size limited here does not change their
    // placement.
    CDovid::ForceResolution(w, h);
    Resize(w, h);
    Update();
}

void CDovidLayerOverlay::DrawImage(const CDovidLayerOverlayData* item)
{
    const CDovidLayerOverlayProp& p = item->prop;
    // The centre is put on a whole pixel, so an unscaled item can be copied pixel for pixel.
    const double X = std::floor(p.x);
    const double Y = std::floor(p.y);
    if (item->IsNormal()) {
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.opacity = 255;
        const int w = item->img.width;
        const int h = item->img.height;
        // Integer halves fix where an odd size starts: a width of 101 centred at 200 begins at 200
        // - 50 = 150.
        CImageTile32::Blt(&info, &img, ClampToInt(X) - w / 2, ClampToInt(Y) - h / 2, &item->img, 0, 0, w, h);
        return;
    }
    double g = 1;
    // One level serves both axes, chosen by the mean of the two scales.
    const int level = LevelFor((p.mulx + p.muly) / 2, &g);
    const CImageTile32* source = level < 0 ? &item->img : item->mipmap.levels[level];
    if (!source || source->width <= 0 || source->height <= 0) return;
    const double W = source->width;
    const double H = source->height;
    const TPlacement at{X, Y, std::cos(p.rot), std::sin(p.rot)};
    // The level is already reduced by g, so only the rest of the scale is applied. An image 400
    // wide at scale 0.25 uses level 1, where W = 100 and g = 0.25, and hw = 50 * 0.25 / 0.25 = 50,
    // the same as 400 / 2 * 0.25.
    const double hw = W / 2 * p.mulx / g;
    const double hh = H / 2 * p.muly / g;
    CTexmapVertex quad;
    const Point a = at.At(-hw, -hh), b = at.At(hw, -hh), c = at.At(hw, hh), d = at.At(-hw, hh);
    // Each placed corner is paired with the matching corner of the source, going round in the same
    // order; another pairing would mirror or twist the image.
    quad.Add(a.x, a.y, 0, 0);
    quad.Add(b.x, b.y, W, 0);
    quad.Add(c.x, c.y, W, H);
    quad.Add(d.x, d.y, 0, H);
    CTexmapInfo info;
    info.filter = PGF_BILINEAR;
    info.opacity = 255;
    Texmap(&info, &img, source, nullptr, &quad);
}

namespace {
void FillFrame(CImageTile32* image, const std::vector<Point>& outline, const CDovidLayerOverlayProp& p)
{
    // Fewer than two points make no edge to draw.
    if (outline.size() < 2) return;
    CShape2 band;
    band.Frame(outline, double(p.fw), true);
    CPolygonInfo info(false);
    // With the even-odd rule a spot enclosed by two of the band's outlines stays unpainted, which
    // keeps the inside of the frame open.
    info.SetEvenOdd();
    FillPolygonsTile(&info, image, band.outline, p.Color, uint8_t(255));
}
} // namespace

void CDovidLayerOverlay::DrawFrameRect(const CDovidLayerOverlayData* item)
{
    const CDovidLayerOverlayProp& p = item->prop;
    // The corners go round the rectangle, so the outline does not cross itself even when x0 > x1
    // or y0 > y1.
    FillFrame(&img, {Point(p.x0, p.y0), Point(p.x1, p.y0), Point(p.x1, p.y1), Point(p.x0, p.y1)}, p);
}

void CDovidLayerOverlay::DrawFramePoly(const CDovidLayerOverlayData* item)
{
    FillFrame(&img, item->prop.Points, item->prop);
}

void CDovidLayerOverlay::UpdateMoving(double zoom)
{
    double c = 1;
    const int level = LevelFor(zoom, &c);
    CImageTile32* target = level < 0 ? &img : mipmap.levels[level];
    if (!target || target->width <= 0 || target->height <= 0) return;
    // Only this level is cleared and redrawn. Apart from the one refreshed at the end, the other
    // levels keep their old content until the next Update.
    target->Clear();
    for (int i = 0; i < items.count; ++i) {
        const CDovidLayerOverlayData* item = items.Get(i);
        if (item->Kind != CDovidLayerOverlayData::kImage || item->img.width <= 0 || item->img.height <= 0)
            continue;
        const CDovidLayerOverlayProp& p = item->prop;
        const double W = item->img.width;
        const double H = item->img.height;
        // The centre is converted to the target level's coordinates and cut to a whole pixel
        // there.
        const TPlacement at{std::trunc(p.x * c), std::trunc(p.y * c), std::cos(p.rot), std::sin(p.rot)};
        // The texture is the full image, so the scale is multiplied by c, where DrawImage divides
        // by g. An image 400 wide at mulx 1 on the half-size level gives hw = 200 * 0.5 = 100.
        const double hw = W / 2 * p.mulx * c;
        const double hh = H / 2 * p.muly * c;
        CTexmapVertex quad;
        const Point a = at.At(-hw, -hh), b = at.At(hw, -hh), d = at.At(hw, hh), e = at.At(-hw, hh);
        quad.Add(a.x, a.y, 0, 0);
        quad.Add(b.x, b.y, W, 0);
        quad.Add(d.x, d.y, W, H);
        quad.Add(e.x, e.y, 0, H);
        CTexmapInfo info;
        info.filter = PGF_NEAREST;
        info.opacity = 255;
        Texmap(&info, target, &item->img, nullptr, &quad);
    }
    // The full image feeds level 0 and level k feeds level k + 1. Level 9 is the last, so nothing
    // follows it.
    if (level < 0)
        CMipmapTile32::UpdateLevel(mipmap.levels[0], &img);
    else if (level < 9)
        CMipmapTile32::UpdateLevel(mipmap.levels[level + 1], mipmap.levels[level]);
}

bool CDovidLayerOverlay::IsInside(double px, double py, int* index) const
{
    *index = -1;
    for (int i = items.count - 1; i >= 0; --i) {
        if (items.Get(i)->IsInside(px, py)) {
            *index = i;
            return true;
        }
    }
    return false;
}

TBpp32 CDovidLayerOverlay::GetPixel(double px, double py, int* index) const
{
    *index = -1;
    TBpp32 last;
    for (int i = items.count - 1; i >= 0; --i) {
        last = items.Get(i)->GetPixel(px, py);
        // A fully transparent pixel does not stop the search, so an item below can be picked
        // through the holes of one above it.
        if (last.a > 0) {
            *index = i;
            return last;
        }
    }
    // last may still hold the colour of the bottom item, so its alpha is forced to 0 to mark a
    // miss.
    last.a = 0;
    return last;
}

bool CDovidLayerOverlay::CanResetMul() const
{
    const CDovidLayerOverlayData* item = items.Get(items.active);
    // The active index may not lead to an item, hence the null test before the scales are read.
    return item && (item->prop.mulx != 1 || item->prop.muly != 1);
}

bool CDovidLayerOverlay::CanResetRot() const
{
    const CDovidLayerOverlayData* item = items.Get(items.active);
    return item && item->prop.rot != 0;
}

void CDovidLayerOverlay::ConvertGrey()
{
    for (int i = 0; i < items.count; ++i) {
        CDovidLayerOverlayData* item = items.Get(i);
        if (item->Kind != CDovidLayerOverlayData::kImage) continue;
        // A tile for which AllocTile returns null is passed over.
        for (int r = 0; r < item->img.rows; ++r)
            for (int c = 0; c < item->img.cols; ++c)
                if (CImage32* tile = item->img.AllocTile(c, r)) tile->Filter(FilterGrey, TBpp32());
        // Reduced items are drawn from the pyramid, so without this they would keep their colours.
        item->mipmap.UpdateAll();
    }
}

uint64_t CDovidLayerOverlay::Size() const
{
    uint64_t total = 0;
    for (int i = 0; i < items.count; ++i)
        total += items.Get(i)->Size();
    return total;
}

} // namespace vesk
