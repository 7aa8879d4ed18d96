// Edit marks, tile change counters, coloured rectangles, tile allocation and pixel queries of a layer.
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vesk/image/image_blit.h"

namespace vesk {

namespace {

// Runs f on the image whose tiles hold the kind's pixels: kinds 1 to 5 and 9, and kind 8 when textToo.
// Returns false when the kind has no such image.
template <class TLayer, class F> bool WithOwn(TLayer& layer, bool textToo, F&& f)
{
    // The visit below always takes in the text image, so text is turned away here when the caller
    // does not want it. The false result is what sends the coloured-rectangle queries on to their
    // fallbacks.
    if (layer.Type() == kLayerText && !textToo) return false;
    return NVisitLayerImage<kVisitPen | kVisitText>(layer, f);
}

// An allocated tile counts as coloured without a look at its pixels, even if they are all zero. An
// absent tile counts when its uniform value has any non-zero byte.
template <class TImage> bool TileColored(const TImage& image, int index)
{
    using P = typename TImage::P;
    if (image.tiles[index]) return true;
    const P zero{};
    return std::memcmp(&image.tileColors[index], &zero, sizeof(P)) != 0;
}

} // namespace

// A kind without an image of its own reports 0.
uint64_t CDovidLayer::MaxTileEditCount() const
{
    uint64_t n = 0;
    WithOwn(*this, true, [&](const auto& image) { n = image.MaxTileEditCount(); });
    return n;
}

void CDovidLayer::SetTileEditCount(uint64_t n)
{
    if (TileEditCountLocked()) return;
    WithOwn(*this, true, [&](auto& image) { image.SetTileEditCount(n); });
}

void CDovidLayer::AddTileEditCount(uint64_t n)
{
    // The lock holds back this addition just as it does the setter above. Otherwise each tile's
    // count rises by the same amount, so differences between tiles survive, whereas
    // SetTileEditCount passes one value for the whole image.
    if (TileEditCountLocked()) return;
    WithOwn(*this, true, [&](auto& image) {
        for (auto& count : image.editCounts)
            count += n;
    });
}

NRECT CDovidLayer::ColoredRectLayer() const
{
    NRECT r;
    // Success depends on the kind having an image, not on what was found: an empty rectangle from
    // the image is returned as it is and does not fall through to the whole-layer answer.
    if (WithOwn(*this, false, [&](const auto& image) { r = image.ColoredRect(); })) return r;
    if (IsText()) return NRECT(text.OfsX(), text.OfsY(), img32.width, img32.height);
    return NRECT(0, 0, Width(), Height());
}

NRECT CDovidLayer::ColoredRectLayerDetail() const
{
    NRECT r;
    if (WithOwn(*this, false, [&](const auto& image) { r = image.ColoredRectDetail(); })) return r;
    if (IsText()) return NRECT(text.OfsX(), text.OfsY(), img32.width, img32.height);
    return NRECT(0, 0, Width(), Height());
}

NRECT CDovidLayer::ColoredRectCanvas() const
{
    NRECT r = ColoredRectLayer();
    if (Has(kKindCanvasOffset)) r.Move(prop.OfsX, prop.OfsY);
    return r;
}

NRECT CDovidLayer::ColoredRectCanvasDetail() const
{
    NRECT r = ColoredRectLayerDetail();
    if (Has(kKindCanvasOffset)) r.Move(prop.OfsX, prop.OfsY);
    return r;
}

// Unlike ColoredRectLayerDetail, a vector layer gives the union of its objects' regions here, and
// a kind matching no branch stores an empty rectangle instead of the layer's full size.
void CDovidLayer::UpdateColoredRectDetail()
{
    NRECT r;
    // The body is empty because the lambda has already filled r; the branch only keeps the later
    // cases from running.
    if (WithOwn(*this, false, [&](const auto& image) { r = image.ColoredRectDetail(); })) {
    } else if (IsText()) {
        r = NRECT(text.OfsX(), text.OfsY(), img32.width, img32.height);
    } else if (IsVector()) {
        const CDovidVectorList& list = vector.List();
        for (int i = 0; i < list.Count(); ++i) {
            if (const CDovidVector* object = list.Get(i)) {
                const NRECT region = object->RegionRect();
                r.Add(&region);
            }
        }
    }
    coloredRectDetailCache = r;
}

NRECT CDovidLayer::ColoredRectDetail()
{
    // The cache is rebuilt on each call, so the result reflects the present content at the cost of
    // a full scan.
    UpdateColoredRectDetail();
    return coloredRectDetailCache;
}

bool CDovidLayer::SomeTileColored() const
{
    bool any = false;
    WithOwn(*this, false, [&](const auto& image) { any = image.SomeTileColored(); });
    return any;
}

// The rectangle is in layer coordinates and the answer is only as fine as a tile: with r at (130,
// 0, 10, 10), a coloured tile in column 1, covering x 128 to 255, is a hit even if its only mark
// is at x 200.
bool CDovidLayer::IsTileColored(const NRECT& r) const
{
    if (!TypeBitmap()) return false;
    bool hit = false;
    WithOwn(*this, false, [&](const auto& image) {
        if (!image.tiles) return;
        // The break below leaves only the inner loop, so the outer one tests hit as well.
        for (int row = 0; row < image.rows && !hit; ++row) {
            for (int col = 0; col < image.cols; ++col) {
                if (!TileColored(image, row * image.cols + col)) continue;
                const NRECT tile(col * 128, row * 128, 128, 128);
                if (!NRECT::And(&tile, &r).IsNull()) {
                    hit = true;
                    break;
                }
            }
        }
    });
    return hit;
}

void CDovidLayer::AllocateTile(const NRECT* canvasRect)
{
    if (!canvasRect || !TypeBitmap()) return;
    // Canvas coordinates become layer coordinates, then tile indices. With OfsX 50, canvas x 300
    // to 400 is layer x 250 to 350, which touches tile columns 1 and 2.
    NRECT r(canvasRect, -prop.OfsX, -prop.OfsY);
    r.AlignDiv(128);
    auto allocate = [&](auto& image, auto& copy) {
        for (int row = r.y; row < r.Bottom(); ++row) {
            for (int col = r.x; col < r.Right(); ++col) {
                image.AllocTile(col, row);
                copy.AllocTile(col, row);
            }
        }
    };
    NVisitLayerImage(*this, [&](auto& image) { allocate(image, NLayerCopyToWrite(*this, image)); });
}

namespace {
// The mean of the (2 radius + 1)^2 square of a 16-bit image, pixels outside counting as zero.
TBpp16 Average16(const CImageTile16& image, int x, int y, int radius)
{
    if (radius <= 0) return image.PixelGet(x, y);
    uint64_t sum = 0;
    // The 64-bit indices keep y + radius and x + radius from overflowing for large radii.
    for (int64_t i = int64_t(y) - radius; i <= int64_t(y) + radius; ++i)
        for (int64_t j = int64_t(x) - radius; j <= int64_t(x) + radius; ++j)
            if (i >= 0 && i < image.height && j >= 0 && j < image.width)
                sum += image.PixelGet(int(j), int(i));
    // The divisor is the full square even at an edge. At corner (0, 0) with radius 1 and all
    // pixels 900, four pixels sum to 3600, and 3600 / 9 gives 400.
    const uint64_t side = 2 * uint64_t(radius) + 1;
    return TBpp16(sum / (side * side));
}

void SetGrey(TBpp32& colour, unsigned density)
{
    // Density runs opposite to brightness: 0 becomes 255 (white) and 255 becomes 0 (black). Alpha
    // is left to the caller.
    const uint8_t v = uint8_t(255 - density);
    colour.b = colour.g = colour.r = v;
}
} // namespace

bool CDovidLayer::Spoit(int x, int y, TBpp32& colour, int radius, bool alpha) const
{
    x -= prop.OfsX;
    y -= prop.OfsY;
    colour = alpha ? TBpp32() : TBpp32(255, 255, 255, 255);
    // With alpha set the call succeeds for every kind. Without it, false means nothing was picked
    // up and colour stays opaque white.
    bool result = alpha;
    switch (prop.Type) {
    case kLayer1Bpp:
        if (img1.PixelGetAverage(x, y, radius) != 0) {
            colour = TBpp32(0, 0, 0, 255);
            result = true;
        }
        break;
    case kLayer8Bpp:
        SetGrey(colour, img8.PixelGetAverage(x, y, radius));
        result = true;
        break;
    case kLayer16Bpp:
        // Grey density like the 8-bit kind, from the high byte.
        SetGrey(colour, unsigned(Average16(img16, x, y, radius)) >> 8);
        result = true;
        break;
    case kLayer32Bpp: {
        const TBpp32 p = img32.PixelGetAverage(x, y, radius);
        if (p.Word() != 0) {
            colour = p;
            result = true;
        }
        break;
    }
    case kLayer64Bpp: {
        const TBpp64 p = img64.PixelGetAverage(x, y, radius);
        if (p.Word() != 0) {
            colour = Bpp32(p);
            result = true;
        }
        break;
    }
    default:
        break;
    }
    if (!alpha) colour.a = 255;
    return result;
}

CImageTile32* CDovidLayer::Img32View(int level)
{
    // Level 0 is the full-size image and levels 1 to 10 map to pyramid slots 0 to 9. An active
    // effect replaces both the image and its pyramid.
    if (level < 0 || level > 10) return nullptr;
    if (effect.Type() != 0) return level == 0 ? &effect.img32 : effect.mipmap32.levels[level - 1];
    return level == 0 ? &img32 : mipmap32.levels[level - 1];
}

CImageTile64* CDovidLayer::Img64View(int level)
{
    if (level < 0 || level > 10) return nullptr;
    if (effect.Type() != 0) return level == 0 ? &effect.img64 : effect.mipmap64.levels[level - 1];
    return level == 0 ? &img64 : mipmap64.levels[level - 1];
}

bool CDovidLayer::ActFillBitmap() const
{
    return OpMask() || TypeBitmap();
}

bool CDovidLayer::ActFillVector() const
{
    return !OpMask() && IsVector();
}

bool CDovidLayer::GetMultiBrushImage(CImage32& out, bool trimmed)
{
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.opacity = 255;
    info.color = TBpp32(0, 0, 0, 255);
    bool done = false;
    auto render = [&](const auto& image) {
        const NRECT r = trimmed ? image.ColoredRectDetail() : NRECT(0, 0, image.width, image.height);
        // An empty region leaves out untouched and the result false.
        if (r.width <= 0 || r.height <= 0) return;
        if (!out.Resize(r.width, r.height)) return;
        out.Fill(TBpp32());
        // The whole image is drawn shifted so that the region's corner lands on the origin: for a
        // region at (40, 25), source pixel (43, 27) arrives at (3, 2).
        Blt(&info, &out, -r.x, -r.y, &image, 0, 0, image.width, image.height);
        done = true;
    };
    // WithOwn would accept a pen layer too; this switch limits the brush image to the five raster
    // kinds.
    switch (prop.Type) {
    case kLayer1Bpp:
    case kLayer8Bpp:
    case kLayer16Bpp:
    case kLayer32Bpp:
    case kLayer64Bpp:
        WithOwn(*this, false, render);
        break;
    default:
        break;
    }
    return done;
}

} // namespace vesk
