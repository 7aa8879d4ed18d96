/*
 * Finds the borders between zero and non-zero pixels of a tiled image as lists of unit edges and
 * draws them as dashes. SetPosition picks the level for a zoom, stores the placement there and
 * calls Build when the level's built mark is unset; PutRegionFast then draws the current level's
 * list. GetRegion only drops the marks and the current level, so a SetPosition must come between a
 * change of the selection and the next drawing. Build skips empty tiles through TTileEmptiness and
 * reads across tile borders through TLevelReader.
 */
#include "engine/base/marching_ants.h"

#include <cmath>
#include <numbers>

#include "vesk/image/image.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile8::kTile;
// Zooms at or below this draw no outline.
constexpr double kSmallestZoom = 0.0009765625;

// Reads one pixel of a level image; positions outside the image are not selected.
struct TLevelReader
{
    const CImageTile8& image;
    int width, height;

    uint8_t operator()(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return image.PixelGet(x, y);
    }
};

// Whether a tile position holds no selected pixel inside the image; the result is cached per position.
class TTileEmptiness
{
public:
    // -1 means not scanned yet, 0 holds something, 1 empty. Build asks for the same tile up to
    // three times, as itself and as a neighbour, so each position is scanned once.
    explicit TTileEmptiness(const CImageTile8& image)
        : image(image), known(size_t(std::max(image.tileCount, 0)), int8_t(-1))
    {
    }

    bool operator()(int c, int r)
    {
        // Positions off the grid count as empty, which lets Build ask for column -1, row -1 and
        // the extra row and column past the end.
        if (!image.InGrid(c, r)) return true;
        const size_t index = size_t(r) * size_t(image.cols) + size_t(c);
        if (known[index] < 0) known[index] = Scan(c, r, index) ? 1 : 0;
        return known[index] == 1;
    }

private:
    bool Scan(int c, int r, size_t index) const
    {
        const CImage8* tile = image.tiles[index];
        // A position without a tile stands for one uniform value, so that value alone decides.
        if (!tile) return image.tileColors[index] == 0;
        const TBpp8* p = tile->Pixels();
        if (!p) return true;
        // Edge tiles may hold anything beyond the image; only the part inside counts.
        const int w = std::min(kTile, image.width - c * kTile);
        const int h = std::min(kTile, image.height - r * kTile);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (p[y * kTile + x] != 0) return false;
        return true;
    }

    const CImageTile8& image;
    std::vector<int8_t> known;
};

bool Differs(uint8_t a, uint8_t b)
{
    // Only zero against non-zero matters: 3 beside 200 gives no edge, 0 beside 1 does.
    return (a == 0) != (b == 0);
}

} // namespace

void CDovidAnts::Copy(const CDovidAnts& other)
{
    for (int i = 0; i < kLevels; ++i)
        levels[size_t(i)].segments = other.levels[size_t(i)].segments;
}

bool CDovidAnts::Enabled() const
{
    return mipmap && mipmap->source && mipmap->source->SomeTileColored();
}

void CDovidAnts::GetRegion(const CImageTile8*)
{
    // The old segments stay in memory until Build clears them; with no current level PutRegionFast
    // does not draw them.
    built.fill(0);
    current = -1;
}

void CDovidAnts::GetRegionRect(const CImageTile8* image, int, int, int, int)
{
    GetRegion(image);
}

void CDovidAnts::GetRegionAll(const CImageTile8* image)
{
    GetRegion(image);
}

void CDovidAnts::Clear()
{
    for (TLevel& level : levels)
        level.segments.clear();
    current = -1;
}

void CDovidAnts::Reset()
{
    Clear();
    built.fill(0);
}

int CDovidAnts::LevelForZoom(double z, double* scale)
{
    if (z > 0.5) {
        if (scale) *scale = z;
        return 0;
    }
    // Level L takes zooms above 2^-(L+1) up to 2^-L, so the scale of a reduced level lies above
    // 0.5 and at most 1. Zoom 0.3 fails 0.5, passes 0.25 and gives level 1 with scale 0.3 / 0.5 =
    // 0.6.
    for (int level = 1; level < kLevels; ++level) {
        if (z > std::ldexp(1.0, -(level + 1))) {
            if (scale) *scale = z / std::ldexp(1.0, -level);
            return level;
        }
    }
    return -1;
}

const CImageTile8* CDovidAnts::LevelImage(int level) const
{
    if (!mipmap || level < 0 || level >= kLevels) return nullptr;
    return level == 0 ? mipmap->source : mipmap->levels[level - 1];
}

bool CDovidAnts::NeedWaitCursor(double z)
{
    // This also changes the current level, but builds nothing: PutRegionFast stays idle until
    // SetPosition has built it.
    current = z > kSmallestZoom ? LevelForZoom(z) : -1;
    return current >= 0 && !built[size_t(current)];
}

void CDovidAnts::SetPosition(int x, int y, double angle, double z, bool mirror)
{
    zoom = z;
    double scale = 1.0;
    const int level = z > kSmallestZoom ? LevelForZoom(z, &scale) : -1;
    current = level;
    if (level < 0) return;
    TLevel& rec = levels[size_t(level)];
    rec.posX = x;
    rec.posY = y;
    rec.angle = angle;
    rec.scale = scale;
    rec.mirror = mirror ? 1 : 0;
    if (!built[size_t(level)]) {
        if (const CImageTile8* image = LevelImage(level)) Build(level, *image);
        // Set even when the level has no image, so the lookup is not repeated until GetRegion or
        // Reset clears the mark.
        built[size_t(level)] = 1;
    }
}

void CDovidAnts::SetClip(int width, int height)
{
    for (TLevel& level : levels) {
        level.clipWidth = width;
        level.clipHeight = height;
    }
}

void CDovidAnts::SetClip(int x, int y, int width, int height)
{
    for (TLevel& level : levels) {
        level.clipX = x;
        level.clipY = y;
        level.clipWidth = width;
        level.clipHeight = height;
    }
}

void CDovidAnts::Build(int level, const CImageTile8& image)
{
    TLevel& rec = levels[size_t(level)];
    std::vector<TSegment>& out = rec.segments;
    out.clear();
    const int W = image.width, H = image.height;
    // Stored before the early return below; PutRegionFast compares edges with these sizes to
    // recognise the right and bottom borders.
    rec.levelWidth = W;
    rec.levelHeight = H;
    const NRECT r = image.ColoredRect();
    if (r.width <= 0 || r.height <= 0) return;

    CPixelLock<CImageTile8> lock(&image);
    const TLevelReader px{image, W, H};
    TTileEmptiness empty(image);
    auto edge = [&out](int x, int y, uint8_t kind) { out.push_back(TSegment{x, y, kind}); };

    // One more tile row and column than the rectangle covers, so the right and bottom edges of its last
    // tiles are found from the neighbours' left columns and top rows.
    const int t0 = r.y / kTile, t1 = r.y / kTile + r.height / kTile + 1;
    // Start and size are divided separately, which can fall one tile short of dividing their sum;
    // the added 1 covers that as well. A start of kTile - 1 with a width of 2 ends at kTile + 1,
    // in column 1, and c1 is 0 + 0 + 1.
    const int c0 = r.x / kTile, c1 = r.x / kTile + r.width / kTile + 1;
    for (int t = t0; t <= t1; ++t) {
        for (int c = c0; c <= c1; ++c) {
            // A tile records only the left and top edges of its pixels, so just its own content
            // and the tiles to the left and above can cause one.
            if (empty(c, t) && empty(c - 1, t) && empty(c, t - 1)) continue;
            const int x0 = c * kTile, y0 = t * kTile;
            const CImage8* tile =
                image.InGrid(c, t) ? image.tiles[size_t(t) * size_t(image.cols) + size_t(c)] : nullptr;
            // A tile without pixels is uniform and has no inner edges; its left column and top row
            // are still compared below.
            if (tile && tile->Pixels()) {
                // Inside the tile every neighbour lies in the same tile.
                const TBpp8* p = tile->Pixels();
                for (int m = 1; m < kTile; ++m) {
                    const int y = y0 + m;
                    if (y >= H) break;
                    for (int a = 1; a < kTile; ++a) {
                        const int x = x0 + a;
                        if (x >= W) break;
                        const uint8_t v = p[m * kTile + a];
                        if (Differs(v, p[m * kTile + a - 1])) edge(x, y, 1);
                        if (Differs(v, p[(m - 1) * kTile + a])) edge(x, y, 0);
                    }
                }
            }
            // The left column and top row have neighbours in other tiles or off the image, hence
            // the bounds-checked reader. This loop includes the corner pixel, so the next one
            // starts at 1 to avoid recording it twice.
            for (int j = 0; j < kTile; ++j) {
                const int y = y0 + j;
                const uint8_t v = px(x0, y);
                if (Differs(v, px(x0 - 1, y))) edge(x0, y, 1);
                if (Differs(v, px(x0, y - 1))) edge(x0, y, 0);
            }
            for (int i = 1; i < kTile; ++i) {
                const int x = x0 + i;
                const uint8_t v = px(x, y0);
                if (Differs(v, px(x - 1, y0))) edge(x, y0, 1);
                if (Differs(v, px(x, y0 - 1))) edge(x, y0, 0);
            }
        }
    }

    // The image borders; edges already found above appear twice and draw the same pixels.
    for (int x = 0; x < W; ++x) {
        // The inner loops stop at the image size, so edges at x = W or y = H are found there only
        // in part; these passes complete them.
        if (px(x, 0) != 0) edge(x, 0, 0);
        if (px(x, H - 1) != 0) edge(x, H, 0);
    }
    for (int y = 0; y < H; ++y) {
        if (px(0, y) != 0) edge(0, y, 1);
        if (px(W - 1, y) != 0) edge(W, y, 1);
    }
}

void CDovidAnts::PutRegionFast(CImage32* target, unsigned phase, TBpp32 first, TBpp32 second, int ox, int oy)
{
    if (!target || current < 0 || current >= kLevels || !built[size_t(current)]) return;
    TLevel& rec = levels[size_t(current)];
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    // The stored angle is moved by one turn at most: -90 degrees becomes 270.
    if (rec.angle < 0.0)
        rec.angle += kTwoPi;
    else if (rec.angle >= kTwoPi)
        rec.angle -= kTwoPi;

    CImageLockPixelGuard<CImage32> lock(target);
    const unsigned P = phase & 0xFF;
    const double angle = rec.angle;
    const int deg = int(angle * 180.0 / std::numbers::pi) % 360;
    // Near a quarter turn a vertical image edge runs across the screen, so the dash axis has to
    // swap. At 90 degrees upright is false and put counts a vertical edge's dashes along x.
    const bool upright = !((deg >= 45 && deg <= 135) || (deg >= 225 && deg <= 315));
    const double scale = rec.scale;
    // Rounded up so that neighbouring edges meet: at scale 2.5 edges start at 0, 2, 5, 7, and
    // three pixels bridge the wider steps.
    const int n = int(std::ceil(scale));
    const bool rotated = angle != 0.0;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // The scale in 16.16 fixed point, used for unrotated drawing at 1 or less: 0.75 is 49152, and
    // x = 10 gives 491520 >> 16 = 7.
    const int64_t k = int64_t(65536.0 * scale);
    const bool mirror = rec.mirror != 0;

    // Dashes of four pixels per colour along the screen axis the edge runs on.
    auto put = [&](int x, int y, bool vertical) {
        // With phase 0, positions 0 to 3 take the first colour and 4 to 7 the second. The pattern
        // repeats every 8, so masking the phase to 8 bits leaves no jump when it wraps.
        const int s = vertical == upright ? y : x;
        target->PixelSet(x, y, ((P + unsigned(s)) & 4u) ? second : first);
    };

    for (const TSegment& seg : rec.segments) {
        int64_t tx, ty;
        if (rotated) {
            tx = int64_t(cs * seg.x * scale - sn * seg.y * scale);
            ty = int64_t(sn * seg.x * scale + cs * seg.y * scale);
        } else if (scale <= 1.0) {
            tx = (int64_t(seg.x) * k) >> 16;
            ty = (int64_t(seg.y) * k) >> 16;
        } else {
            tx = int64_t(seg.x * scale);
            ty = int64_t(seg.y * scale);
        }
        // Mirroring negates the offset after rotation and scaling, so the outline flips about the
        // vertical line through its placed origin.
        const int vx = int(ox + rec.posX + (mirror ? -tx : tx));
        const int vy = int(oy + ty + rec.posY);
        if (vx < rec.clipX || vx >= rec.clipX + rec.clipWidth || vy < rec.clipY ||
            vy >= rec.clipY + rec.clipHeight)
            continue;

        if (seg.kind == 1) {
            // The right border edge lies one past the last column, so it is drawn one pixel back:
            // at level width 100 and scale 1, x = 100 lands on 99.
            const int e = seg.x == rec.levelWidth ? 1 : 0;
            if (scale < 1.0) {
                put(vx - e, vy, true);
            } else if (!rotated) {
                for (int j = 0; j < n; ++j)
                    put(vx - e, vy + j, true);
            } else {
                // Each pixel of the edge is the offset (D, j) turned by the angle, added to the
                // already transformed start point.
                const double D = -e;
                for (int j = 0; j < n; ++j) {
                    const double F = D * cs - j * sn;
                    put(vx + int(mirror ? -F : F), vy + int(D * sn + j * cs), true);
                }
            }
        } else {
            const int e = seg.y == rec.levelHeight ? 1 : 0;
            if (scale < 1.0) {
                put(vx, vy - e, false);
            } else if (!rotated) {
                // In a mirrored view the edge extends to the left of its start point.
                for (int j = 0; j < n; ++j)
                    put(vx + (mirror ? -j : j), vy - e, false);
            } else {
                const double C = -e;
                for (int j = 0; j < n; ++j) {
                    const double G = j * cs - C * sn;
                    put(vx + int(mirror ? -G : G), vy + int(j * sn + C * cs), false);
                }
            }
        }
    }
}

} // namespace vesk
