/*
 * Recolours tiled images in place through lookup tables indexed by channel value. The filters
 * build their tables and hand them to the FilterTable overload for the pixel depth, and each
 * overload forwards to the Walk template. Walk clips the request, pixel-locks image and mask, and
 * picks a row loop for each tile: pair lookup, unmasked, tile-aligned mask, or mask gathered row
 * by row. The tables are mostly locals of the filters, so they must live until Walk returns.
 * Inverting a 1-bit image and brightening a flat image do not go through Walk.
 */
#include "engine/filter/table_filter.h"

#include <cstring>
#include <vector>

#include "engine/filter/table_rows_internal.h"
#include "vesk/core/numbers.h"

namespace vesk {

using namespace table_detail;

namespace {

// A 32-bit row through two pair lookups: blue and green together (indexed by the low 16 bits), red with
// its alpha carried through (indexed by the high 16 bits).
inline void PairRow(TBpp32* row, int n, const uint16_t* __restrict gb, const uint16_t* __restrict ra)
{
    // The word is read little-endian, so blue is its lowest byte and alpha its highest. For
    // 0xFF204060 the low half 0x4060 fetches blue[0x60] and green[0x40] in one lookup, and the
    // high half 0xFF20 fetches red[0x20] with 0xFF kept above it.
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    for (int i = 0; i < n; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        w = uint32_t(gb[w & 0xFFFF]) | uint32_t(ra[w >> 16]) << 16;
        std::memcpy(p, &w, 4);
    }
}

// Areas from which building the pair tables pays.
constexpr int64_t kPairArea = int64_t(1) << 18;

// Takes the tables in the order red, green, blue, or a single one for a one-channel image. A null
// request, image or tile array and an empty work area return at once, with no progress reported.
template <class T, class... Tables>
void Walk(const CFilterInfo* info, CImageTile<T>* image, const Tables*... tables)
{
    using P = typename CImageTile<T>::P;
    constexpr bool kColourImage = CImageTile<T>::kDepth >= 32;
    if (!info || !image || !image->tiles) return;
    int c0, r0, nc, nr;
    GetFilterRange(&info->rect, &c0, &r0, &nc, &nr);
    const TWorkArea area = WorkArea(info->rect, *image);
    if (area.Empty()) return;
    const CImageTile8* mask = info->mask;
    const int ofsX = info->maskOfsX, ofsY = info->maskOfsY;
    const bool aligned = MTA_Aligned(ofsX, ofsY);
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    CImageLockPixelGuard<const CImageTile8> lockM(mask);
    const double total = double(nc) * double(nr);
    std::vector<uint16_t> pair;
    if constexpr (CImageTile<T>::kDepth == 32) {
        // The pair tables need no mask and at least 262144 pixels, two for each of the 131072
        // entries to fill. The area already includes the extension to the tile grid: a 500 x 500
        // image covered in full counts as 512 x 512 and just reaches the limit.
        if (!mask && (area.x1 - area.x0) * (area.y1 - area.y0) >= kPairArea) {
            // The pack is read by position: t[0] is red and t[2] is blue, which belongs in the low
            // byte of a pixel.
            const uint8_t* t[3] = {tables...};
            pair.resize(2 * 65536);
            for (int i = 0; i < 65536; ++i) {
                pair[size_t(i)] = uint16_t(t[2][i & 255] | t[1][i >> 8] << 8);
                pair[size_t(65536 + i)] = uint16_t(t[0][i & 255] | (i & 0xFF00));
            }
        }
    }
    int64_t counter = 0;
    // Mask values for one row; TileSpan clamps to 0..128, so n cannot exceed this buffer.
    uint8_t m[128];
    for (int r = r0; r < r0 + nr; ++r)
        for (int c = c0; c < c0 + nc; ++c) {
            // Counted before any tile is skipped, so the percentage stays a share of the whole
            // range.
            ++counter;
            TTileSpan s;
            // The grid test has to come before the index below is used, which has no bounds check
            // of its own.
            if (!image->InGrid(c, r) || !TileSpan(area, c, r, s)) continue;
            const int idx = r * image->cols + c;
            // A single-channel tile cannot be skipped like this, because a table may map 0 to
            // another value.
            if constexpr (kColourImage)
                if (!image->tiles[idx] && image->tileColors[idx] == P{}) continue;
            T* tile = image->AllocTile(c, r);
            if (!tile) continue;
            const int n = s.x1 - s.x0;
            const int64_t ox = int64_t(c) * 128, oy = int64_t(r) * 128;
            if (!mask) {
                if constexpr (CImageTile<T>::kDepth == 32) {
                    if (!pair.empty()) {
                        for (int y = s.y0; y < s.y1; ++y)
                            PairRow(RowOf(tile, y) + s.x0, n, pair.data(), pair.data() + 65536);
                        CallbackPercent(info->callback, double(counter) / total * 100.0);
                        continue;
                    }
                }
                for (int y = s.y0; y < s.y1; ++y)
                    ApplyRow(RowOf(tile, y) + s.x0, n, nullptr, tables...);
            } else if (aligned) {
                // Every mask tile lies over one image tile: the mask tile's rows, or one value for the tile.
                const int mc = c + ofsX / 128, mr = r + ofsY / 128;
                // mt is the mask tile, or null if absent, and then u holds the value of the whole
                // tile. Outside the mask's grid they stay null and 0, which counts as nothing
                // selected. With ofsX 256, image column 1 reads mask column 3.
                const CImage8* mt = nullptr;
                uint8_t u = 0;
                if (mask->InGrid(mc, mr)) {
                    mt = mask->tiles[mr * mask->cols + mc];
                    u = mask->tileColors[mr * mask->cols + mc];
                }
                // Mask pixels beyond the mask's edge read 0, as on the per-pixel path.
                const int64_t mx0 = ox + ofsX, my0 = oy + ofsY;
                // Tile-local ends of the part the mask covers. With a mask 300 wide at offset 0,
                // tile column 2 starts at pixel 256, so xe is min(128, 44) = 44 and columns 44 to
                // 127 stay as they are.
                const int xe = int(std::min<int64_t>(s.x1, mask->width - mx0));
                const int ye = int(std::min<int64_t>(s.y1, mask->height - my0));
                if (xe <= s.x0 || ye <= s.y0 || (!mt && u == 0)) {
                    CallbackPercent(info->callback, double(counter) / total * 100.0);
                    continue;
                }
                if (!mt) std::memset(m, u, sizeof m);
                // A real mask row is entered at s.x0 to line up with the image row; the uniform
                // row m needs no shift, since its entries are all equal.
                for (int y = s.y0; y < ye; ++y)
                    ApplyRow(RowOf(tile, y) + s.x0, xe - s.x0, mt ? mt->CacheMT(0, y) + s.x0 : m, tables...);
            } else {
                // Here a row can straddle two mask tiles: with ofsX 40, a full tile row reads 128
                // mask columns that cross a tile border after 88 pixels. MaskRow gathers them into
                // m first.
                for (int y = s.y0; y < s.y1; ++y) {
                    MaskRow(*mask, oy + ofsY + y, ox + ofsX + s.x0, n, m);
                    ApplyRow(RowOf(tile, y) + s.x0, n, m, tables...);
                }
            }
            CallbackPercent(info->callback, double(counter) / total * 100.0);
        }
    if constexpr (!kColourImage) {
        // The rectangle passed on is the worked area with its grid extension, not the request's
        // own, so edge tiles are covered to their end.
        NRECT worked(int(area.x0), int(area.y0), int(area.x1 - area.x0), int(area.y1 - area.y0));
        image->Optimize(&worked);
    }
}

// Three 16-bit tables, on the heap (384 KB).
struct TTables16
{
    // The vectors start out zeroed, and one may stay unfilled when channels share a table.
    std::vector<uint16_t> r = std::vector<uint16_t>(65536), g = std::vector<uint16_t>(65536),
                          b = std::vector<uint16_t>(65536);
};
struct TTables8
{
    uint8_t r[256], g[256], b[256];
};

} // namespace

void FilterTable(const CFilterInfo* info, CImageTile64* image, const uint16_t* red, const uint16_t* green,
                 const uint16_t* blue)
{
    Walk(info, image, red, green, blue);
}
void FilterTable(const CFilterInfo* info, CImageTile32* image, const uint8_t* red, const uint8_t* green,
                 const uint8_t* blue)
{
    Walk(info, image, red, green, blue);
}
void FilterTable(const CFilterInfo* info, CImageTile16* image, const uint16_t* table)
{
    Walk(info, image, table);
}
void FilterTable(const CFilterInfo* info, CImageTile8* image, const uint8_t* table)
{
    Walk(info, image, table);
}

namespace {

// Whether two levels records give the same table (the filter front passes one record for all channels).
bool SameLevels(const CLevelTableInfo* a, const CLevelTableInfo* b)
{
    // Equal pointers include two null records, and after the next test both can be read. A false
    // answer only costs another table, as happens with a NaN gamma, which equals nothing.
    if (a == b) return true;
    if (!a || !b) return false;
    return a->inputBlack == b->inputBlack && a->inputWhite == b->inputWhite &&
           a->outputBlack == b->outputBlack && a->outputWhite == b->outputWhite && a->gamma == b->gamma;
}

} // namespace

void FilterLevel(const CFilterInfo* info, CImageTile64* image, const CLevelTableInfo* red,
                 const CLevelTableInfo* green, const CLevelTableInfo* blue)
{
    // A 16-bit levels table costs 65536 powers: equal records share one.
    TTables16 t;
    // Red's table is built first and is the default for the other two channels.
    CColorTable::MakeLevel(t.r.data(), red);
    const uint16_t* g = t.r.data();
    const uint16_t* b = t.r.data();
    if (!SameLevels(red, green)) {
        CColorTable::MakeLevel(t.g.data(), green);
        g = t.g.data();
    }
    // Blue takes green's choice if those records match, keeps red's table if it matches red, and
    // is built only when it differs from both. With red and blue equal and green different, two
    // tables are made.
    if (SameLevels(green, blue)) {
        b = g;
    } else if (!SameLevels(red, blue)) {
        CColorTable::MakeLevel(t.b.data(), blue);
        b = t.b.data();
    }
    FilterTable(info, image, t.r.data(), g, b);
}
void FilterLevel(const CFilterInfo* info, CImageTile32* image, const CLevelTableInfo* red,
                 const CLevelTableInfo* green, const CLevelTableInfo* blue)
{
    // At 256 entries a channel the tables are simply built one by one, without looking for equal
    // records.
    TTables8 t;
    CColorTable::MakeLevel(t.r, red);
    CColorTable::MakeLevel(t.g, green);
    CColorTable::MakeLevel(t.b, blue);
    FilterTable(info, image, t.r, t.g, t.b);
}
void FilterLevel(const CFilterInfo* info, CImageTile16* image, const CLevelTableInfo* level)
{
    std::vector<uint16_t> t(65536);
    CColorTable::MakeLevel(t.data(), level);
    FilterTable(info, image, t.data());
}
void FilterLevel(const CFilterInfo* info, CImageTile8* image, const CLevelTableInfo* level)
{
    uint8_t t[256];
    CColorTable::MakeLevel(t, level);
    FilterTable(info, image, t);
}

void FilterNegaPosi(const CFilterInfo* info, CImageTile64* image)
{
    // One table of 128 KB, kept on the heap, is passed for all three channels.
    std::vector<uint16_t> t(65536);
    CColorTable::MakeNegaPosi(t.data());
    FilterTable(info, image, t.data(), t.data(), t.data());
}
void FilterNegaPosi(const CFilterInfo* info, CImageTile32* image)
{
    uint8_t t[256];
    CColorTable::MakeNegaPosi(t);
    FilterTable(info, image, t, t, t);
}
void FilterNegaPosi(const CFilterInfo* info, CImageTile16* image)
{
    std::vector<uint16_t> t(65536);
    CColorTable::MakeNegaPosi(t.data());
    FilterTable(info, image, t.data());
}
void FilterNegaPosi(const CFilterInfo* info, CImageTile8* image)
{
    uint8_t t[256];
    CColorTable::MakeNegaPosi(t);
    FilterTable(info, image, t);
}

void FilterNegaPosi(const CFilterInfo* info, CImageTile1* image)
{
    if (!info || !image || !image->tiles) return;
    const NRECT& R = info->rect;
    // Clips to the visible image only, without the run to the grid's end that Walk makes. The sums
    // are 64-bit so that a position near the int limit cannot overflow, and a negative size counts
    // as empty.
    const int x0 = int(std::max<int64_t>(R.x, 0));
    const int x1 = int(std::min<int64_t>(int64_t(R.x) + std::max(R.width, 0), image->width));
    const int y0 = int(std::max<int64_t>(R.y, 0));
    const int y1 = int(std::min<int64_t>(int64_t(R.y) + std::max(R.height, 0), image->height));
    if (x1 <= x0 || y1 <= y0) return;
    CImageLockPixelGuard<CImageTile1> lock(image);
    CImageLockPixelGuard<const CImageTile8> lockM(info->mask);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (info->mask && info->MaskAt(x, y) < 128) continue;
            image->PixelSet(x, y, TBpp1(uint8_t(image->PixelGet(x, y) ^ 1)));
        }
        // Progress is measured from the request's own top, not the clipped one: with R.y = -10 and
        // height 50, the first row reports step 10 of 50.
        CallbackStep(info->callback, int(y - int64_t(R.y)), R.height);
    }
    image->Optimize();
}

void FilterPoster(const CFilterInfo* info, CImageTile64* image, int levels)
{
    std::vector<uint16_t> t(65536);
    CColorTable::MakePoster(t.data(), levels);
    FilterTable(info, image, t.data(), t.data(), t.data());
}
void FilterPoster(const CFilterInfo* info, CImageTile32* image, int levels)
{
    uint8_t t[256];
    CColorTable::MakePoster(t, levels);
    FilterTable(info, image, t, t, t);
}
void FilterPoster(const CFilterInfo* info, CImageTile16* image, int levels)
{
    std::vector<uint16_t> t(65536);
    CColorTable::MakePoster(t.data(), levels);
    FilterTable(info, image, t.data());
}
void FilterPoster(const CFilterInfo* info, CImageTile8* image, int levels)
{
    uint8_t t[256];
    CColorTable::MakePoster(t, levels);
    FilterTable(info, image, t);
}

// Each channel has its own factor and so its own table; FilterTable takes none for alpha.
void FilterMul(const CFilterInfo* info, CImageTile32* image, int red, int green, int blue)
{
    TTables8 t;
    CColorTable::MakeMul(t.r, red);
    CColorTable::MakeMul(t.g, green);
    CColorTable::MakeMul(t.b, blue);
    FilterTable(info, image, t.r, t.g, t.b);
}

void FilterCurve(const CFilterInfo* info, CImageTile64* image, const double* red, const double* green,
                 const double* blue)
{
    // Unlike FilterLevel, this builds all three tables even when the curves are equal.
    TTables16 t;
    CColorTable::MakeCurve(t.r.data(), red);
    CColorTable::MakeCurve(t.g.data(), green);
    CColorTable::MakeCurve(t.b.data(), blue);
    FilterTable(info, image, t.r.data(), t.g.data(), t.b.data());
}
void FilterCurve(const CFilterInfo* info, CImageTile32* image, const double* red, const double* green,
                 const double* blue)
{
    TTables8 t;
    CColorTable::MakeCurve(t.r, red);
    CColorTable::MakeCurve(t.g, green);
    CColorTable::MakeCurve(t.b, blue);
    FilterTable(info, image, t.r, t.g, t.b);
}
void FilterCurve(const CFilterInfo* info, CImageTile8* image, const double* curve)
{
    uint8_t t[256];
    CColorTable::MakeCurve(t, curve);
    FilterTable(info, image, t);
}

void FilterBrightness(const CFilterInfo* info, CImageTile64* image, int brightness, int contrast)
{
    std::vector<uint16_t> t(65536);
    CColorTable::MakeBright(t.data(), brightness, contrast);
    FilterTable(info, image, t.data(), t.data(), t.data());
}
void FilterBrightness(const CFilterInfo* info, CImageTile32* image, int brightness, int contrast)
{
    uint8_t t[256];
    CColorTable::MakeBright(t, brightness, contrast);
    FilterTable(info, image, t, t, t);
}
void FilterBrightness(const CFilterInfo* info, CImageTile8* image, int brightness, int contrast)
{
    uint8_t t[256];
    CColorTable::MakeBright(t, brightness, contrast);
    FilterTable(info, image, t);
}
// Bypasses FilterTable, so there is no rectangle, mask or progress: Transform gets just the image
// and the table.
void FilterBrightness(CImage8* image, int brightness, int contrast)
{
    uint8_t t[256];
    CColorTable::MakeBright(t, brightness, contrast);
    CColorTable::Transform(image, t);
}

void FilterHomogen(const CFilterInfo* info, CImageTile8* image, unsigned char value)
{
    uint8_t t[256];
    // The fill covers entries 1 to 255 and leaves entry 0 alone: with value 200, pixels 1 and 255
    // both map to 200.
    t[0] = 0;
    std::memset(t + 1, value, 255);
    FilterTable(info, image, t);
}

} // namespace vesk
