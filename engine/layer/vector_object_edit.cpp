// Geometry edits of vector objects: moves, vertex turns, snapping, scaling and turns with the canvas,
// centring, the text and 3D renderings and the layer-panel thumbnails.
#include <algorithm>
#include <cmath>

#include "engine/base/core.h"
#include "engine/layer/vector_object.h"
#include "engine/layer/vector_render.h"
#include "engine/stroke/ruler.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/tile_rotate.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

// Changes a vector object's position, shape and pixels in place and brings its thumbnails up to
// date. Each edit branches on the kind: box-like objects are changed through their rect, polygons,
// frames and lines through their points, strokes through their samples. The five canvas turns
// share TurnWithCanvas, which moves the geometry and then turns either the image pixels or the
// finished thumbnails. The 3D and text updates render into the object's own pixel images, and
// UpdateThumb reduces those pixels, or draws the shape itself, into the layer-panel picture.
// Canvas size and resolution come from core, with fallbacks when there is none.
enum TVectorTurn { TurnRight, TurnLeft, TurnMirror, TurnUpsideDown, Turn180 };

// Where pixel (x, y) of a w x h image goes under a turn, and the size after it.
struct Turn
{
    TVectorTurn kind;
    int w, h;

    bool Quarter() const { return kind == TurnRight || kind == TurnLeft; }
    int OutW() const { return Quarter() ? h : w; }
    int OutH() const { return Quarter() ? w : h; }
    // Works on pixel indices, hence the -1 that the point mapping in TurnWithCanvas does not have.
    // A 4 x 3 image turned right becomes 3 x 4: pixel (0, 0) goes to (2, 0) and pixel (3, 2) goes
    // to (0, 3).
    void Map(int x, int y, int& ox, int& oy) const
    {
        switch (kind) {
        case TurnRight:
            ox = h - 1 - y, oy = x;
            break;
        case TurnLeft:
            ox = y, oy = w - 1 - x;
            break;
        case TurnMirror:
            ox = w - 1 - x, oy = y;
            break;
        case TurnUpsideDown:
            ox = x, oy = h - 1 - y;
            break;
        default:
            ox = w - 1 - x, oy = h - 1 - y;
            break;
        }
    }
};

// A flat thumbnail moved pixel by pixel through a copy.
template <class TFlat> void TurnFlat(TFlat& image, TVectorTurn kind)
{
    // The size is recorded before the resize below, because the loop walks the old extents and Map
    // needs them too.
    const Turn t{kind, image.Width(), image.Height()};
    if (t.w <= 0 || t.h <= 0) return;
    TFlat copy;
    if (!copy.Copy(image)) return;
    // Mirrors, flips and half turns keep the size, so the image is resized for quarter turns
    // alone.
    if (t.Quarter() && !image.Resize(t.OutW(), t.OutH())) return;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            int ox, oy;
            t.Map(x, y, ox, oy);
            image.PixelSet(ox, oy, copy.PixelGet(x, y));
        }
}

// An object's pixels turn exactly with the canvas; a sparse image stays sparse. The turn kinds map onto
// the tile rotations one for one. A refused turn leaves the image as it was.
template <class T> void TurnTile(CImageTile<T>& image, TVectorTurn kind)
{
    // Indexed by TVectorTurn, so the two orders must stay in step; a turn kind added or moved
    // there needs the same change here.
    static constexpr TRotateType kRotation[] = {ROTATE_RIGHT, ROTATE_LEFT, ROTATE_MIRROR, ROTATE_UPSIDEDOWN,
                                                ROTATE_180};
    // An image object holds its pixels in one of three depths, and the caller passes all three
    // images; those without a size stop here.
    if (image.width <= 0 || image.height <= 0) return;
    CImageTile<T> work;
    RotateTileImage(&image, &work, kRotation[kind]);
}

// Reduces a tile image into a flat thumbnail of another size: each thumbnail pixel is the rounded mean of
// the source pixels under it; when the thumbnail is larger, each takes the source pixel at its centre.
template <class TTile, class TSum> void ReduceInto(const TTile& src, int tw, int th, TSum sum)
{
    const int64_t sw = src.width, sh = src.height;
    if (sw <= 0 || sh <= 0) return;
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = int(ty * sh / th);
        // When the thumbnail is larger than the source, the end can equal the start; forcing one
        // row keeps the pixel count that the callers divide by above zero. With 2 rows into 4, the
        // thumbnail rows read source rows 0, 0, 1 and 1.
        const int y1 = std::max(y0 + 1, int((ty + 1) * sh / th));
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = int(tx * sw / tw);
            const int x1 = std::max(x0 + 1, int((tx + 1) * sw / tw));
            sum(tx, ty, x0, y0, x1, y1);
        }
    }
}

void Reduce32(const CImageTile32& src, CImage32& out)
{
    ReduceInto(src, out.Width(), out.Height(), [&](int tx, int ty, int x0, int y0, int x1, int y1) {
        uint64_t b = 0, g = 0, r = 0, a = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const TBpp32 p = src.PixelGet(x, y);
                b += p.b, g += p.g, r += p.r, a += p.a;
            }
        // Adding half the count before dividing rounds to the nearest value instead of down. Each
        // channel, alpha included, is averaged on its own.
        const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
        out.PixelSet(tx, ty,
                     TBpp32(uint8_t((b + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((r + n / 2) / n),
                            uint8_t((a + n / 2) / n)));
    });
}

// A scale of 1 takes 8-bit values as they are; any other scale keeps the lowest bit and multiplies
// it. With scale 255, four bits of which two are set sum to 510, and (510 + 2) / 4 gives 128.
template <class TTile> void ReduceMask(const TTile& src, CImage8& out, int scale)
{
    ReduceInto(src, out.Width(), out.Height(), [&](int tx, int ty, int x0, int y0, int x1, int y1) {
        uint64_t v = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                v += uint64_t(src.PixelGet(x, y) & (scale == 1 ? 0xFF : 1)) * uint64_t(scale);
        const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
        out.PixelSet(tx, ty, TBpp8((v + n / 2) / n));
    });
}

void DrawBox(CImage32& image, int x0, int y0, int x1, int y1)
{
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    DrawLine(&image, black, 64, x0, y0, x1, y0);
    DrawLine(&image, black, 64, x1, y0, x1, y1);
    DrawLine(&image, black, 64, x1, y1, x0, y1);
    DrawLine(&image, black, 64, x0, y1, x0, y0);
}

} // namespace

// With y pointing down, a positive angle turns the same way as RotRight: at a quarter turn, a
// point 10 to the right of the centre ends 10 below it. Box-like kinds are left alone here.
void CDovidVector::AddRoting(double angle, double cx, double cy)
{
    const double c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](auto& p) {
        // Both offsets are taken before either coordinate is written, since the new y also depends
        // on the old x.
        const double dx = p.x - cx, dy = p.y - cy;
        p.x = cx + dx * c - dy * s;
        p.y = cy + dx * s + dy * c;
    };
    if (prop.TypePolygon())
        for (auto& p : points)
            turn(p);
    if (prop.TypeStroke())
        for (auto& p : strokePoints)
            turn(p);
}

void CDovidVector::SnapOffset(const CDovidAlign* align, const CDovidGrid* grid, double zoom, int dpi)
{
    if (!align) return;
    const int w = core ? core->Width() : 0, h = core ? core->Height() : 0;
    if (prop.TypeRect()) {
        // The snap works in doubles, and the result goes back into a whole-pixel rect, dropping
        // any fraction. Vertices below keep theirs.
        double x = rect.x, y = rect.y;
        align->SnapShape(grid, zoom, w, h, dpi, rect.x, rect.y, &x, &y);
        rect.x = int(x);
        rect.y = int(y);
    } else if (prop.TypePolygon()) {
        for (auto& p : points) {
            double x = p.x, y = p.y;
            align->SnapShape(grid, zoom, w, h, dpi, p.x, p.y, &x, &y);
            p.x = x;
            p.y = y;
        }
    }
}

void CDovidVector::Resample(double sx, double sy, bool keepPosition)
{
    auto position = [&] {
        if (keepPosition) return;
        rect.x = int(rect.x * sx);
        rect.y = int(rect.y * sy);
    };
    // With keepPosition the fixed point is the top-left of the list's bounding box, otherwise the
    // origin. Scaling x values 10 and 30 by 2 gives 10 and 50 in the first case, 20 and 60 in the
    // second.
    auto scaleList = [&](auto& list) {
        if (list.empty()) return;
        double mx = 0, my = 0;
        if (keepPosition) {
            mx = list[0].x, my = list[0].y;
            for (const auto& p : list) {
                mx = std::min(mx, p.x);
                my = std::min(my, p.y);
            }
        }
        for (auto& p : list) {
            p.x = (p.x - mx) * sx + mx;
            p.y = (p.y - my) * sy + my;
        }
    };
    // One width cannot follow two scales, so it takes their mean: width 4 under scales 2 and 1
    // becomes 6.
    const auto lineWidth = [&] { prop.lineWidth = int((sx + sy) / 2 * prop.lineWidth); };
    switch (prop.type) {
    case VectorRect:
    case VectorEllipse:
    case VectorFrameRect:
    case Vector3D:
        position();
        rect.width = int(rect.width * sx);
        rect.height = int(rect.height * sy);
        // A 3D object's pixels are rendered at the size of its rect, so the new size calls for a
        // new rendering.
        if (prop.type == Vector3D) Update3D();
        break;
    case VectorPolygon:
    case VectorFrame:
    case VectorLine:
        scaleList(points);
        if (prop.type != VectorPolygon) lineWidth();
        break;
    case VectorStroke:
        scaleList(strokePoints);
        lineWidth();
        break;
    case VectorImage:
        position();
        // The rect keeps the size in image pixels; the displayed size is that times the zoom, so
        // scaling the rect as well would apply the change twice.
        prop.zoomX *= sx;
        prop.zoomY *= sy;
        break;
    case VectorText:
        position();
        break;
    default:
        break;
    }
}

// Points and boxes move as the canvas pixels do. Each extent of an image object is its displayed extent
// on its own axis; a quarter turn exchanges the axes, so it exchanges the two zooms as well and the
// displayed box keeps its size whatever the zooms.
void CDovidVector::TurnWithCanvas(int turn)
{
    const TVectorTurn kind = TVectorTurn(turn);
    // These must be the canvas extents from before the turn, so objects have to be turned before
    // the document takes its new size.
    const double W = core ? core->Width() : 0, H = core ? core->Height() : 0;
    auto mapPoint = [&](auto& p) {
        const double x = p.x, y = p.y;
        switch (kind) {
        case TurnRight:
            p.x = H - y, p.y = x;
            break;
        case TurnLeft:
            p.x = y, p.y = W - x;
            break;
        case TurnMirror:
            p.x = W - x;
            break;
        case TurnUpsideDown:
            p.y = H - y;
            break;
        case Turn180:
            p.x = W - x, p.y = H - y;
            break;
        }
    };
    if (prop.TypePolygon())
        for (auto& p : points)
            mapPoint(p);
    if (prop.TypeStroke())
        for (auto& p : strokePoints)
            mapPoint(p);
    const bool image = prop.type == VectorImage;
    const bool quarter = kind == TurnRight || kind == TurnLeft;
    if (prop.TypeRect()) {
        const double f = image ? DisplayFactor() : 1;
        // Computed before the zooms are exchanged further down, because the position depends on
        // the extent along the old axes.
        const double kx = image ? f * prop.zoomX : 1, ky = image ? f * prop.zoomY : 1;
        const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
        double nx = x, ny = y;
        switch (kind) {
        case TurnRight:
            // The old bottom edge becomes the new left edge. On a canvas 100 high, a 30 x 40 box
            // at (10, 20) moves to (100 - 60, 10) = (40, 10) and becomes 40 x 30.
            nx = H - (y + h * ky), ny = x;
            break;
        case TurnLeft:
            nx = y, ny = W - (x + w * kx);
            break;
        case TurnMirror:
            nx = W - (x + w * kx);
            break;
        case TurnUpsideDown:
            ny = H - (y + h * ky);
            break;
        case Turn180:
            nx = W - (x + w * kx), ny = H - (y + h * ky);
            break;
        }
        rect.x = int(nx);
        rect.y = int(ny);
        if (quarter) std::swap(rect.width, rect.height);
        if (image && quarter) std::swap(prop.zoomX, prop.zoomY);
    }
    if (image) {
        TurnTile(img32, kind);
        TurnTile(img8, kind);
        TurnTile(img1, kind);
        // The pyramid and thumbnails of an image are derived from its pixels, so they are rebuilt
        // after the turn instead of being turned themselves.
        OnImageUpdate();
    } else {
        TurnFlat(thumb, kind);
        TurnFlat(thumbMask, kind);
    }
}

void CDovidVector::RotRight()
{
    TurnWithCanvas(TurnRight);
}
void CDovidVector::RotLeft()
{
    TurnWithCanvas(TurnLeft);
}
void CDovidVector::Mirror()
{
    TurnWithCanvas(TurnMirror);
}
void CDovidVector::UpsideDown()
{
    TurnWithCanvas(TurnUpsideDown);
}
void CDovidVector::Rot180()
{
    TurnWithCanvas(Turn180);
}

void CDovidVector::MoveCenter()
{
    const double cx = (core ? core->Width() : 0) / 2.0, cy = (core ? core->Height() : 0) / 2.0;
    // The centre used is the mean of the points, not the middle of their bounding box: x values 0,
    // 0 and 30 have their centre at 10.
    auto centre = [&](auto& list) {
        if (list.empty()) return;
        double mx = 0, my = 0;
        for (const auto& p : list) {
            mx += p.x;
            my += p.y;
        }
        const double dx = cx - mx / double(list.size()), dy = cy - my / double(list.size());
        for (auto& p : list) {
            p.x += dx;
            p.y += dy;
        }
    };
    if (prop.TypeRect()) {
        rect.x = int(cx - rect.width / 2);
        rect.y = int(cy - rect.height / 2);
    } else if (prop.TypePolygon()) {
        centre(points);
    } else if (prop.TypeStroke()) {
        centre(strokePoints);
    }
}

bool CDovidVector::Update3D()
{
    if (prop.type != Vector3D) return false;
    const int w = rect.width, h = rect.height;
    CImage32 a, b;
    if (!a.Resize(w, h) || !b.Resize(w, h)) return false;
    // The shadow picture starts out filled with this colour, and the blit below skips it. Both
    // uses must hold the same value, or the untouched background would be laid over the scene.
    const TBpp32 key = TBpp32::FromWord(0xFFFF0000);
    a.Fill(TBpp32::FromWord(0xFFFFFFFF));
    b.Fill(key);
    const CDovidAlign* align = core ? core->Align() : nullptr;
    scene.brush3D = align && align->Brush3D();
    const NRECT r(w, h);
    scene.Rasterlize(&a, &b, &r);
    // Shadows are laid over the scene faintly; pixels still holding the key colour are left out.
    CBltInfo<TBpp32> info(kBltKey);
    info.opacity = 16;
    info.key = key;
    a.Blt(&info, 0, 0, &b);
    return img32.Set(a);
}

bool CDovidVector::UpdateText()
{
    if (prop.type != VectorText) return false;
    // Taking new pixels goes through SetImg32 or SetImg1, so the position is remembered here and
    // put back at the end, whether or not the update succeeded.
    const int x = rect.x, y = rect.y;
    const int dpi = core ? core->Dpi() : CDovidVectorProp::kDefaultDpi;
    bool ok = false;
    text.color = prop.color;
    // Anti-aliasing, an edge or a rotation sends the text to 32-bit pixels; plain text is stored
    // as single bits.
    if (prop.aa || text.edgePixel != 0 || text.rotRad != 0) {
        text.AA = prop.aa != 0;
        CImage32 pixels;
        ok = text.UpdateImage(&pixels, dpi) && SetImg32(pixels, VectorText);
    } else {
        // The block has no one-bit rendering of its own: it is drawn in colour without anti-aliasing, and
        // every pixel at least half covered becomes a set bit.
        text.AA = false;
        CImage32 pixels;
        CImage1 bits;
        ok = text.UpdateImage(&pixels, dpi) && bits.Resize(pixels.Width(), pixels.Height());
        if (ok) {
            // The loop below writes set bits alone, so the rest must be cleared first.
            bits.Fill(false);
            for (int py = 0; py < pixels.Height(); ++py)
                for (int px = 0; px < pixels.Width(); ++px)
                    if (pixels.PixelGet(px, py).a >= 128) bits.PixelSet(px, py, TBpp1(1));
            ok = SetImg1(bits, VectorText);
        }
    }
    rect.x = x;
    rect.y = y;
    // The depth may just have changed between 32 and 1 bit, and the reduction takes its target
    // size from the thumbnails, so they are sized and cleared before being drawn.
    ResizeThumb();
    UpdateThumb();
    return ok;
}

void CDovidVector::UpdateThumb()
{
    UpdateThumb(&thumb, &thumbMask);
}

void CDovidVector::UpdateThumb(CImage32* t, CImage8* m)
{
    if (!t || !m) return;
    switch (prop.type) {
    case VectorImage:
    case VectorText:
        // Images of 8 or 1 bit fill the mask and leave the colour thumbnail untouched; 32-bit ones
        // do the reverse.
        if (imageBpp == 8)
            ReduceMask(img8, *m, 1);
        else if (imageBpp == 1)
            ReduceMask(img1, *m, 255);
        else
            Reduce32(img32, *t);
        break;
    case Vector3D:
        Reduce32(img32, *t);
        break;
    case VectorComic: {
        t->Fill(TBpp32::FromWord(0xFFFFFFFF));
        const int w = t->Width(), h = t->Height();
        if (!prop.open) {
            // The lower limits keep the far corner beyond the near one on tiny thumbnails: a width
            // of 64 gives a box from 4 to 59, a width of 6 gives 4 to 5.
            DrawBox(*t, 4, 4, std::max(w, 10) - 5, std::max(h, 10) - 5);
            DrawBox(*t, 8, 8, std::max(w, 18) - 9, std::max(h, 18) - 9);
        } else {
            const int half = w / 2;
            // An open guide draws two pages side by side. At width 100 the outer boxes run from 3
            // to 46 and from 53 to 96, with the fold line at 50.
            for (int x0 : {0, half}) {
                DrawBox(*t, x0 + 3, 3, x0 + std::max(half, 8) - 4, std::max(h, 8) - 4);
                DrawBox(*t, x0 + 6, 6, x0 + std::max(half, 14) - 7, std::max(h, 14) - 7);
            }
            const TBpp32 black = TBpp32::FromWord(0xFF000000);
            DrawLine(t, black, 64, half, 0, half, h);
        }
        break;
    }
    default: {
        // Drawn shapes: the object rendered over its region with a margin of an eighth on every side.
        t->Fill(TBpp32());
        NRECT r = RegionRect();
        r.Extend(r.width / 8, r.height / 8);
        if (r.width <= 0 || r.height <= 0 || t->Width() <= 0 || t->Height() <= 0) break;
        CRenderVectorInfo info;
        // Maps the widened region onto the whole thumbnail. A shape at x 100, 80 wide, gives a
        // region from 90 to 190; on 50 pixels the scale is 0.5 and the translation -45, so its
        // left edge lands at 5. The axes scale separately.
        info.scaleX = double(t->Width()) / r.width;
        info.scaleY = double(t->Height()) / r.height;
        info.translateX = -r.x * info.scaleX;
        info.translateY = -r.y * info.scaleY;
        info.aa = kLayerAAOn;
        CImageTile32 drawn(t->Width(), t->Height());
        // A cache of its own, so the object's cache, built for another setup, is not overwritten
        // by the thumbnail's scale.
        CDovidVectorCache c;
        GetVectorCache(&c, &info);
        RenderObject(&drawn, &info, &c, 0, -1);
        drawn.CopyTo(*t);
        break;
    }
    }
}

} // namespace vesk
