/*
 * Turns rows of document pixels into the bytes of a PSD channel. Each SetChannel or SetChannelMask
 * overload supplies a small row converter, and WriteRows in the header drives it once per row,
 * writing the row raw or packing it. Tiled sources pass through CachedRows, which holds the pixel
 * lock and row cache for the whole channel; colour channels of single-sample sources need no
 * pixels and go through ConstantRows. Nothing is kept between calls except the file's position, so
 * channels land in the order they are requested.
 */
#include "formats/codec/psd_util.h"

#include "vesk/core/bits.h"

namespace vesk {

// A header byte of 0 to 124 announces that many plus one literal bytes; a negative one, as a
// signed byte, announces a repeat of 1 minus header copies. Empty input appends nothing.
bool CPSDUtil::PackRLE(const uint8_t* in, size_t n, std::vector<uint8_t>& out)
{
    constexpr size_t kMax = 125;
    size_t i = 0;
    while (i < n) {
        // A lone last byte has no successor to compare with, so it becomes a one-byte literal
        // here, before in[i + 1] is read.
        if (i + 1 == n) {
            out.push_back(0);
            out.push_back(in[i]);
            ++i;
        } else if (in[i] == in[i + 1]) {
            size_t len = 2;
            while (len < kMax && i + len < n && in[i + len] == in[i])
                ++len;
            // Two copies give 0xFF (-1) and the full 125 give 0x84 (-124).
            out.push_back(uint8_t(1 - int(len)));
            out.push_back(in[i]);
            i += len;
        } else {
            // The literal takes bytes while each differs from the next one; the first byte that equals its
            // successor still belongs to it.
            size_t len = 0;
            for (;;) {
                const size_t j = i + len;
                ++len;
                // The end test comes first, so in[j + 1] is never read past the input. A B B
                // becomes the literal A B, then a one-byte literal B.
                if (j + 1 == n || in[j] == in[j + 1] || len == kMax) break;
            }
            out.push_back(uint8_t(len - 1));
            out.insert(out.end(), in + i, in + i + len);
            i += len;
        }
    }
    return true;
}

// A count of 250 gives two runs of 120 and one of 10, whose header is 0xF7 (-9). A remainder of 1
// gets header 0, a one-byte literal. Zero or negative counts append nothing.
bool CPSDUtil::PackRLERun(int64_t n, uint8_t v, std::vector<uint8_t>& out)
{
    for (int64_t k = n / 120; k > 0; --k) {
        // 0x89 is -119 as a signed byte: 120 copies.
        out.push_back(0x89);
        out.push_back(v);
    }
    const int64_t r = n > 0 ? n % 120 : 0;
    if (r > 0) {
        out.push_back(uint8_t(1 - int(r)));
        out.push_back(v);
    }
    return true;
}

bool CPSDUtil::Write16(CFileSeek& file, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return file.Write(b, 2);
}

bool CPSDUtil::Write32(CFileSeek& file, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return file.Write(b, 4);
}

bool CPSDUtil::SeekTo(CFileSeek& file, int64_t position)
{
    if (!file.SeekSet()) return false;
    return position == 0 || file.Seek(position);
}

namespace {

// Rows of a tile image read through its row cache (line 0), pixels locked for the whole channel.
template <class TImage, class F>
int64_t CachedRows(CFileSeek& file, const TImage& image, bool compress, const NRECT& rect, F&& take)
{
    CPixelLock<TImage> pixels(&image);
    CImageTileCacheGuard<TImage> cache(&image);
    auto* line = image.CacheLine(0);
    // Without the row cache every row would be written empty: the record cannot be whole.
    if (!line && rect.width > 0 && rect.height > 0 && image.width > 0 && image.height > 0) return -1;
    return CPSDUtil::WriteRows(file, rect.width, rect.height, compress, [&](int row, uint8_t* out) {
        // The returned pointer is indexed by image column, hence the rect.x added before the
        // converter sees it.
        const auto* p = image.CachePush(line, rect.x, rect.y + row, rect.width);
        if (!p) return int(CPSDUtil::kRowNone);
        take(p + rect.x, out, rect.width);
        return int(CPSDUtil::kRowData);
    });
}

} // namespace

int64_t CPSDUtil::SetChannel(CFileSeek& file, const CImageTile64& image, int channel, bool compress,
                             const NRECT& rect)
{
    return CachedRows(file, image, compress, rect, [channel](const TBpp64* p, uint8_t* out, int w) {
        for (int i = 0; i < w; ++i) {
            // Keeps the high byte without rounding: 0x80FF gives 0x80.
            const uint16_t v = channel == 0 ? p[i].r : channel == 1 ? p[i].g : channel == 2 ? p[i].b : p[i].a;
            out[i] = uint8_t(v >> 8);
        }
    });
}

int64_t CPSDUtil::SetChannel(CFileSeek& file, const CImageTile32& image, int channel, bool compress,
                             const NRECT& rect)
{
    // Bytes B, G, R, A: red is byte 2.
    const int offset = channel == 0 ? 2 : channel == 1 ? 1 : channel == 2 ? 0 : 3;
    return CachedRows(file, image, compress, rect, [offset](const TBpp32* p, uint8_t* out, int w) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p) + offset;
        for (int i = 0; i < w; ++i)
            out[i] = bytes[size_t(i) * 4];
    });
}

namespace {

uint8_t Component(TBpp32 colour, int channel)
{
    return channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
}

template <class TImage> int64_t ConstantRows(CFileSeek& file, const NRECT& rect, bool compress, uint8_t value)
{
    return CPSDUtil::WriteRows(file, rect.width, rect.height, compress, [value](int, uint8_t* out) {
        // One byte is enough: WriteRows spreads it over a raw row or packs it as runs, so a row
        // 300 wide takes 6 bytes.
        out[0] = value;
        return int(CPSDUtil::kRowConst);
    });
}

} // namespace

int64_t CPSDUtil::SetChannel(CFileSeek& file, const CImageTile8& image, TBpp32 colour, int channel,
                             bool compress, const NRECT& rect)
{
    // The colour fills the whole rectangle, even where alpha is 0.
    if (channel != 3) return ConstantRows<CImageTile8>(file, rect, compress, Component(colour, channel));
    return CachedRows(file, image, compress, rect,
                      [](const TBpp8* p, uint8_t* out, int w) { std::copy(p, p + w, out); });
}

int64_t CPSDUtil::SetChannel(CFileSeek& file, const CImageTile1& image, TBpp32 colour, int channel,
                             bool compress, const NRECT& rect)
{
    if (channel != 3) return ConstantRows<CImageTile1>(file, rect, compress, Component(colour, channel));
    CPixelLock<CImageTile1> pixels(&image);
    return WriteRows(file, rect.width, rect.height, compress, [&](int row, uint8_t* out) {
        const int y = rect.y + row;
        for (int i = 0; i < rect.width; ++i) {
            const int x = rect.x + i;
            // Pixels outside the image become 0 instead of being fetched.
            const bool inside = x >= 0 && y >= 0 && x < image.width && y < image.height;
            out[i] = inside && uint8_t(image.PixelGet(x, y)) != 0 ? 255 : 0;
        }
        return int(kRowData);
    });
}

int64_t CPSDUtil::SetChannel(CFileSeek& file, const CImageTile16& image, TBpp32 colour, int channel,
                             bool compress, const NRECT& rect)
{
    if (channel != 3) return ConstantRows<CImageTile16>(file, rect, compress, Component(colour, channel));
    return CachedRows(file, image, compress, rect, [](const TBpp16* p, uint8_t* out, int w) {
        for (int i = 0; i < w; ++i)
            out[i] = uint8_t(p[i] >> 8);
    });
}

int64_t CPSDUtil::SetChannelMask(CFileSeek& file, const CImageTile16& image, bool compress, const NRECT& rect)
{
    return CachedRows(file, image, compress, rect, [](const TBpp16* p, uint8_t* out, int w) {
        // Reduced to 8 bits before inverting, so 0 gives 255, 0x80FF gives 127 and 0xFFFF gives 0.
        for (int i = 0; i < w; ++i)
            out[i] = uint8_t(255 - (p[i] >> 8));
    });
}

int64_t CPSDUtil::SetChannelMask(CFileSeek& file, const CImageTile8& image, bool compress, const NRECT& rect)
{
    return CachedRows(file, image, compress, rect, [](const TBpp8* p, uint8_t* out, int w) {
        for (int i = 0; i < w; ++i)
            out[i] = uint8_t(255 - p[i]);
    });
}

} // namespace vesk
