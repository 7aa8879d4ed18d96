#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/picture_read.h"

namespace vesk {

namespace {

// What libtiff may allocate in one piece for its own tables and buffers: the directory's arrays of a file
// of many strips, a codec's state, a piece's stored bytes of a file cut short inside it (read, not mapped).
// The decoded pixels never pass through an allocation of the library's own on the rows road; the colour
// road's strip buffer is taken from the budget before it is asked for.
constexpr tmsize_t kLibraryAllocation = tmsize_t(256) << 20;

// A byte of the file read as another: the byte count of a piece whose stored bytes run past the end of
// the file, read as what the file holds of it, so that its decoder meets the end where the data ends
// instead of the piece being refused whole.
struct TPatch
{
    uint64_t at;
    uint8_t value;
};

struct TMemory
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    const std::vector<TPatch>* patches = nullptr;
    // Bytes read as if they followed the file's own: a directory made here for a reader of part of it.
    const std::vector<uint8_t>* tail = nullptr;

    uint64_t Total() const { return size + (tail ? tail->size() : 0); }
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t count)
{
    auto* m = static_cast<TMemory*>(h);
    const uint64_t total = m->Total();
    if (count <= 0 || m->pos >= total) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), total - m->pos);
    auto* to = static_cast<uint8_t*>(buf);
    const uint64_t own = m->pos < m->size ? std::min(n, m->size - m->pos) : 0;
    if (own) std::memcpy(to, m->data + m->pos, size_t(own));
    if (own < n) std::memcpy(to + own, m->tail->data() + (m->pos + own - m->size), size_t(n - own));
    if (m->patches)
        for (const TPatch& p : *m->patches)
            if (p.at >= m->pos && p.at < m->pos + n) to[p.at - m->pos] = p.value;
    m->pos += n;
    return tsize_t(n);
}

tsize_t WriteProc(thandle_t, tdata_t, tsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TMemory*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->Total();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    // Offsets past the end are allowed, as on a file: a read there finds nothing.
    if (off > UINT64_MAX - base) return toff_t(-1);
    m->pos = base + off;
    return m->pos;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    return static_cast<TMemory*>(h)->Total();
}

// The bytes are already in memory: the library reads compressed strips in place instead of copying them.
int MapProc(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* m = static_cast<TMemory*>(h);
    // Patched and added bytes are read through ReadProc.
    if ((m->patches && !m->patches->empty()) || m->tail) return 0;
    *base = const_cast<uint8_t*>(m->data);
    *size = m->size;
    return 1;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

// The library's words go nowhere: what the user is told comes from the result.
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TClose
{
    void operator()(TIFF* t) const { TIFFClose(t); }
};

struct TOptionsFree
{
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// What the file's directory says about its pixels.
struct TLayout
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    uint16_t inkset = INKSET_CMYK;
    int alpha = -1; // the sample that holds alpha, -1 for none
    bool associated = false;
    bool tiled = false;
    // A subsampled colour's rows to a block, and the stored rows its last block reaches: rows past the
    // picture's last one that hold the colour of its last rows.
    uint16_t blockRows = 1, blockColumns = 1;
    uint32_t blockHeight = 0;
    // YCbCr in separate planes: the pixels each colour difference sample covers, across and down (its planes
    // ceil(width / across) x ceil(height / down) samples).
    uint16_t chromaColumns = 1, chromaRows = 1;
    uint32_t tileWidth = 0, tileHeight = 0;
    uint32_t rowsPerStrip = 0; // clamped to the height
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
};

bool ReadLayout(TIFF* tif, TLayout& l)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    // An orientation outside the eight is taken as the usual one, as the library's conversion takes it.
    if (l.orientation < ORIENTATION_TOPLEFT || l.orientation > ORIENTATION_LEFTBOT)
        l.orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkset);
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds &&
        (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha = int(l.samples) - int(extras);
        l.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileHeight);
    } else {
        uint32_t perStrip = l.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        l.rowsPerStrip = std::clamp<uint32_t>(perStrip, 1, std::max<uint32_t>(l.height, 1));
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue);
    l.blockHeight = l.height;
    if (l.photometric == PHOTOMETRIC_YCBCR && l.compression != COMPRESSION_JPEG) {
        uint16_t across = 1, down = 1;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        if (down == 1 || down == 2 || down == 4) l.blockRows = down;
        l.blockColumns = across;
        l.blockHeight = uint32_t((uint64_t(l.height) + l.blockRows - 1) / l.blockRows * l.blockRows);
    }
    if (l.photometric == PHOTOMETRIC_YCBCR && l.planar == PLANARCONFIG_SEPARATE)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &l.chromaColumns, &l.chromaRows);
    return true;
}

// Orientations 5 to 8 store the picture's columns as the file's rows: the picture is height x width.
bool Turned(const TLayout& l)
{
    return l.orientation >= ORIENTATION_LEFTTOP;
}

// Whether each sample lies in a plane of its own, to be interleaved here.
bool Planes(const TLayout& l)
{
    return l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
}

// The samples a pixel's colour takes before its alpha.
int ColourSamples(const TLayout& l)
{
    return l.photometric == PHOTOMETRIC_RGB ? 3 : l.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
}

// Whether the rows road takes the file: grey, RGB, palette and CMYK, with or without alpha, of whole or
// packed integer samples (unsigned, or signed for all but a palette's indices) or floating point, in one
// plane or in planes of their own, in strips or tiles of any size, their samples unpacked here. Everything
// else goes through the library's own colour conversion.
bool RowsRoad(const TLayout& l)
{
    if (l.tiled && (l.tileWidth < 1 || l.tileHeight < 1)) return false;
    // Separate planes are interleaved a sample at a time, whatever its bits; in one plane, each tile of a
    // row of packed samples must begin on a whole byte of it (a width of a multiple of 16, as the format
    // asks).
    if (!Planes(l) && l.tiled && uint64_t(l.tileWidth) * l.samples * l.bits % 8 != 0) return false;
    // Floating-point grey and RGB of 16 and 32 bits, scaled from 0..1 as the toolkit scales them.
    if (l.format == SAMPLEFORMAT_IEEEFP)
        return (l.bits == 16 || l.bits == 32) &&
               ((l.photometric == PHOTOMETRIC_RGB && l.samples >= 3 && (l.alpha < 0 || l.alpha >= 3)) ||
                ((l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) &&
                 (l.alpha < 0 || l.alpha >= 1)));
    if (l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT) return false;
    if (l.format == SAMPLEFORMAT_INT && l.photometric == PHOTOMETRIC_PALETTE) return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16) && l.samples >= 1 &&
               (l.alpha < 0 || l.alpha >= 1);
    case PHOTOMETRIC_RGB:
        return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16) && l.samples >= 3 &&
               (l.alpha < 0 || l.alpha >= 3);
    case PHOTOMETRIC_SEPARATED:
        return l.inkset == INKSET_CMYK &&
               (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16) && l.samples >= 4 &&
               (l.alpha < 0 || l.alpha >= 4);
    case PHOTOMETRIC_PALETTE:
        return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1 && l.red &&
               l.green && l.blue;
    default:
        return false;
    }
}

// The planes the rows road reads (the colour's and alpha's), and the layout of the row they are
// interleaved into: those samples only, side by side.
std::vector<uint16_t> PlanesRead(const TLayout& l)
{
    std::vector<uint16_t> planes;
    for (int s = 0; s < ColourSamples(l); ++s)
        planes.push_back(uint16_t(s));
    if (l.alpha >= 0) planes.push_back(uint16_t(l.alpha));
    return planes;
}

TLayout Interleaved(const TLayout& l)
{
    if (!Planes(l)) return l;
    TLayout c = l;
    c.samples = uint16_t(PlanesRead(l).size());
    c.alpha = l.alpha >= 0 ? ColourSamples(l) : -1;
    c.planar = PLANARCONFIG_CONTIG;
    return c;
}

// The most bytes one stored byte of a codec's data can decode to (deflate's 258-byte match in two bits,
// LZW's 4096-byte string in one code, a zstd run-length block, a bit per row of a fax code), 0 where no such
// bound is known (codecs whose constant pieces cost next to nothing, or whose data lie outside the piece).
uint64_t MostPerStoredByte(uint16_t compression, uint64_t rowBytes)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_JPEG:
        return 4096;
    case COMPRESSION_ZSTD:
        return uint64_t(1) << 16;
    case COMPRESSION_LZMA:
        return uint64_t(1) << 17;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return 8 * std::max<uint64_t>(rowBytes, 1);
    default:
        return 0;
    }
}

// The rows of the picture as stored that its pieces (strips, or rows of tiles, of every plane) can hold, in
// order up to the first piece that cannot: one that begins past the end of the file, or whose stored bytes,
// at the codec's best ratio, are fewer than the rows it declares. Asked before any buffer is made, so that a
// few bytes declaring a huge piece cost nothing.
uint32_t HeldRows(TIFF* tif, const TLayout& l, uint64_t fileSize)
{
    const uint64_t rowBytes = uint64_t(std::max<tmsize_t>(TIFFScanlineSize(tif), 0));
    const uint64_t most = MostPerStoredByte(l.compression, rowBytes);
    const uint32_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const uint32_t unit = l.tiled ? l.tileHeight : l.rowsPerStrip;
    if (unit < 1) return 0;
    const uint32_t down = uint32_t((uint64_t(l.height) + unit - 1) / unit);
    const uint32_t across = l.tiled ? uint32_t((uint64_t(l.width) + l.tileWidth - 1) / l.tileWidth) : 1;
    const uint64_t perPlane = uint64_t(down) * across;
    const uint64_t pieces = l.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // A subsampled colour difference plane's pieces hold a fraction of the rows' samples.
    const uint64_t fraction =
        l.planar == PLANARCONFIG_SEPARATE
            ? uint64_t(std::max<uint16_t>(l.chromaColumns, 1)) * std::max<uint16_t>(l.chromaRows, 1)
            : 1;
    for (uint32_t d = 0; d < down; ++d) {
        const uint32_t rows = std::min(unit, l.height - d * unit);
        const uint64_t whole = l.tiled ? TIFFVTileSize64(tif, rows) : TIFFVStripSize64(tif, rows);
        for (uint32_t p = 0; p < planes; ++p) {
            const uint64_t decoded = p == 0 ? whole : (whole + fraction - 1) / fraction;
            for (uint32_t a = 0; a < across; ++a) {
                const uint64_t piece = p * perPlane + uint64_t(d) * across + a;
                if (piece >= pieces || decoded == 0) return d * unit;
                const uint64_t offset = TIFFGetStrileOffset(tif, uint32_t(piece));
                const uint64_t count = TIFFGetStrileByteCount(tif, uint32_t(piece));
                if (offset >= fileSize) return d * unit;
                const uint64_t held = std::min(count, fileSize - offset);
                if (most && (held == 0 || decoded / most > held)) return d * unit;
            }
        }
    }
    return l.height;
}

// What is added to an integer sample so that its least value reads as 0 and its greatest as the most its
// bits hold: half the range for signed samples, whose sign bit it flips, nothing for unsigned ones.
inline uint32_t SignFlip(const TLayout& l)
{
    return l.format == SAMPLEFORMAT_INT ? 1u << (l.bits - 1) : 0;
}

// Sample s of pixel x of a row of packed samples as unsigned, 16 bits scaled to 8 (a palette index as it
// stands, packed samples as their bits hold them).
inline uint32_t SampleAt(const uint8_t* row, const TLayout& l, uint32_t x, int s)
{
    const uint64_t index = uint64_t(x) * l.samples + uint64_t(s);
    switch (l.bits) {
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return ((uint32_t(v) ^ SignFlip(l)) * 255 + 32767) / 65535;
    }
    case 8:
        return row[index] ^ SignFlip(l);
    default: {
        const uint64_t bit = index * l.bits;
        return ((row[bit >> 3] >> (8 - l.bits - (bit & 7))) & ((1u << l.bits) - 1)) ^ SignFlip(l);
    }
    }
}

// Sample s of pixel x of a row of 16-bit samples as unsigned, at its own precision.
inline uint32_t Sample16(const uint8_t* row, const TLayout& l, uint32_t x, size_t s)
{
    uint16_t v;
    std::memcpy(&v, row + (size_t(x) * l.samples + s) * 2, 2);
    return uint32_t(v) ^ SignFlip(l);
}

// A pixel whose 8-bit colour is premultiplied by its alpha, made straight as the engine keeps it (an opaque
// one as it stands, a clear one black).
inline TBpp32 Straight(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (a < 255) {
        const auto straight = [a](uint32_t c) {
            return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0;
        };
        r = straight(r);
        g = straight(g);
        b = straight(b);
    }
    return TBpp32::FromWord((a << 24) | (r << 16) | (g << 8) | b);
}

// A 16-bit premultiplied sample made straight at its own precision, then scaled to 8 bits: dividing the
// 8-bit roundings would lose most of a faint pixel's colour.
inline uint32_t Straight16(uint32_t c, uint32_t a)
{
    if (a == 0) return 0;
    const uint32_t straight = std::min<uint32_t>(65535, uint32_t((uint64_t(c) * 65535 + a / 2) / a));
    return (straight * 255 + 32767) / 65535;
}

// A half float's value.
inline float Half(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    if (exponent == 0) return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    uint32_t bits = sign | (mantissa << 13);
    bits |= exponent == 0x1F ? 0x7F800000u : (exponent + 112) << 23;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Sample s of pixel x of a row of floating-point samples.
inline float FloatAt(const uint8_t* row, const TLayout& l, uint32_t x, int s)
{
    const size_t index = size_t(x) * l.samples + size_t(s);
    if (l.bits == 16) {
        uint16_t h;
        std::memcpy(&h, row + index * 2, 2);
        return Half(h);
    }
    float f;
    std::memcpy(&f, row + index * 4, 4);
    return f;
}

// 0..1 into 0..255, rounded; past the range (and not a number) clamped.
inline uint32_t Unit8(float v)
{
    return v > 0.0f ? uint32_t(std::min(v, 1.0f) * 255.0f + 0.5f) : 0;
}

void ConvertFloatRow(const uint8_t* row, const TLayout& l, TBpp32* out)
{
    const bool rgb = l.photometric == PHOTOMETRIC_RGB;
    for (uint32_t x = 0; x < l.width; ++x) {
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = FloatAt(row, l, x, rgb ? i : 0);
        if (l.photometric == PHOTOMETRIC_MINISWHITE) c[0] = c[1] = c[2] = 1.0f - c[0];
        const float a = l.alpha >= 0 ? FloatAt(row, l, x, l.alpha) : 1.0f;
        const uint32_t a8 = Unit8(a);
        if (a8 == 0) {
            out[x] = TBpp32();
            continue;
        }
        if (l.associated)
            for (float& v : c)
                v /= a;
        out[x] = TBpp32::FromWord(a8 << 24 | Unit8(c[0]) << 16 | Unit8(c[1]) << 8 | Unit8(c[2]));
    }
}

// One row of the file's samples into straight colour pixels.
void ConvertRow(const uint8_t* row, const TLayout& l, TBpp32* out)
{
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        ConvertFloatRow(row, l, out);
        return;
    }
    // The common opaque 8-bit kinds without a pass through the general unpacking.
    const bool plain = l.format == SAMPLEFORMAT_UINT;
    if (plain && l.bits == 8 && l.alpha < 0 && l.photometric == PHOTOMETRIC_MINISBLACK) {
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t v = row[size_t(x) * l.samples];
            out[x] = TBpp32::FromWord(0xFF000000u | (v << 16) | (v << 8) | v);
        }
        return;
    }
    if (plain && l.bits == 8 && l.alpha < 0 && l.photometric == PHOTOMETRIC_RGB) {
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint8_t* p = row + size_t(x) * l.samples;
            out[x] = TBpp32::FromWord(0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
        }
        return;
    }
    if (l.bits == 16 && l.alpha >= 0 && l.associated &&
        (l.photometric == PHOTOMETRIC_RGB || l.photometric == PHOTOMETRIC_MINISBLACK)) {
        const bool rgb = l.photometric == PHOTOMETRIC_RGB;
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t s[4] = {Sample16(row, l, x, 0), Sample16(row, l, x, rgb ? 1 : 0),
                                   Sample16(row, l, x, rgb ? 2 : 0), Sample16(row, l, x, size_t(l.alpha))};
            const uint32_t a = s[3];
            out[x] = TBpp32::FromWord(((a * 255 + 32767) / 65535) << 24 | Straight16(s[0], a) << 16 |
                                      Straight16(s[1], a) << 8 | Straight16(s[2], a));
        }
        return;
    }
    const uint32_t most = (1u << std::min<int>(l.bits, 8)) - 1;
    const auto grey = [&](uint32_t v) { return l.bits < 8 ? v * 255 / most : v; };
    for (uint32_t x = 0; x < l.width; ++x) {
        uint32_t r = 0, g = 0, b = 0, a = 255;
        if (l.photometric == PHOTOMETRIC_PALETTE) {
            const uint32_t i = SampleAt(row, l, x, 0);
            // A colour map's entries by their high bytes, as every reader of these files has shown them.
            r = l.red[i] >> 8;
            g = l.green[i] >> 8;
            b = l.blue[i] >> 8;
        } else if (l.photometric == PHOTOMETRIC_RGB) {
            r = grey(SampleAt(row, l, x, 0));
            g = grey(SampleAt(row, l, x, 1));
            b = grey(SampleAt(row, l, x, 2));
        } else if (l.photometric == PHOTOMETRIC_SEPARATED) {
            // Each colour what its ink and the black leave: 8-bit inks as the library's conversion takes
            // them (packed ones scaled to 8 bits first), 16-bit ones at their own precision before they are
            // scaled.
            if (l.bits == 16) {
                const auto ink = [&](int s) { return 65535u - Sample16(row, l, x, size_t(s)); };
                const uint32_t k = ink(3);
                const auto colour = [&](int s) {
                    const uint32_t v = uint32_t((uint64_t(ink(s)) * k + 32767) / 65535);
                    return (v * 255 + 32767) / 65535;
                };
                r = colour(0);
                g = colour(1);
                b = colour(2);
            } else {
                const uint32_t k = 255 - grey(SampleAt(row, l, x, 3));
                r = k * (255 - grey(SampleAt(row, l, x, 0))) / 255;
                g = k * (255 - grey(SampleAt(row, l, x, 1))) / 255;
                b = k * (255 - grey(SampleAt(row, l, x, 2))) / 255;
            }
        } else {
            r = grey(SampleAt(row, l, x, 0));
            if (l.photometric == PHOTOMETRIC_MINISWHITE) r = 255 - r;
            g = b = r;
        }
        if (l.alpha >= 0) a = l.bits < 8 ? grey(SampleAt(row, l, x, l.alpha)) : SampleAt(row, l, x, l.alpha);
        out[x] = l.associated ? Straight(r, g, b, a) : TBpp32::FromWord((a << 24) | (r << 16) | (g << 8) | b);
    }
}

// The rows of the picture as stored, in the file's order, placed where the orientation puts them in the
// picture as shown: a band of rows committed when its last row arrives (from the bottom up for a picture
// stored bottom row first), and for a picture stored turned a quarter, a column of tiles, whose rows are the
// stored rows' pixels, committed when its last stored row arrives. Either way a band's worth of pixels.
class CPlacer
{
public:
    CPlacer(const TLayout& l, CImageBands& out)
        : l(l), out(out), turned(Turned(l)),
          flipX(l.orientation == ORIENTATION_TOPRIGHT || l.orientation == ORIENTATION_BOTRIGHT ||
                l.orientation == ORIENTATION_RIGHTTOP || l.orientation == ORIENTATION_RIGHTBOT),
          flipY(l.orientation == ORIENTATION_BOTRIGHT || l.orientation == ORIENTATION_BOTLEFT ||
                l.orientation == ORIENTATION_RIGHTBOT || l.orientation == ORIENTATION_LEFTBOT)
    {
    }
    ~CPlacer() { out.Give(taken); }

    // A turned picture's column of tiles and the row a stored row is converted into, from the budget.
    bool Prepare()
    {
        if (!turned) return true;
        const uint64_t bytes = (uint64_t(kSide) + 1) * l.width * sizeof(TBpp32);
        if (!out.Take(bytes)) return false;
        taken = bytes;
        column.assign(size_t(kSide) * l.width, TBpp32());
        scratch.assign(l.width, TBpp32());
        return true;
    }

    // Where stored row f is converted to: l.width pixels.
    TBpp32* Target(uint32_t f) { return turned ? scratch.data() : out.BandRow(int(Across(f) % kSide)); }

    // Stored row f has been converted into Target(f): placed, and what it finished stored.
    bool Place(uint32_t f)
    {
        const uint32_t at = Across(f);
        if (turned) {
            TBpp32* d = column.data() + at % kSide;
            for (uint32_t x = 0; x < l.width; ++x)
                d[size_t(flipY ? l.width - 1 - x : x) * kSide] = scratch[x];
        } else if (flipX) {
            std::reverse(Target(f), Target(f) + l.width);
        }
        const bool last = flipStored() ? at % kSide == 0 : (at % kSide == kSide - 1 || at == Stored() - 1);
        return !last || Store(at / kSide);
    }

    // The read broke before stored row f: the band or column it belongs to is stored with the rows not
    // read transparent, if it holds any that were. Those never reached stay transparent.
    bool Cut(uint32_t f)
    {
        const uint32_t at = Across(f);
        const uint32_t chunk = at / kSide;
        const uint32_t first = chunk * kSide, end = std::min(first + kSide, Stored());
        const bool any = flipStored() ? at + 1 < end : at > first;
        if (!any) return true;
        // The stored rows not read: after f in the file, on one side of it in the chunk.
        const uint32_t from = flipStored() ? first : at, to = flipStored() ? at + 1 : end;
        for (uint32_t k = from; k < to; ++k) {
            if (turned) {
                for (uint32_t y = 0; y < l.width; ++y)
                    column[size_t(y) * kSide + k % kSide] = TBpp32();
            } else {
                std::fill(out.BandRow(int(k % kSide)), out.BandRow(int(k % kSide)) + l.width, TBpp32());
            }
        }
        return Store(chunk);
    }

private:
    static constexpr uint32_t kSide = CImageBands::kBand;

    // The stored rows, and where stored row f lies across them in the picture as shown: its row, or for a
    // turned picture its column.
    uint32_t Stored() const { return l.height; }
    bool flipStored() const { return turned ? flipX : flipY; }
    uint32_t Across(uint32_t f) const { return flipStored() ? l.height - 1 - f : f; }

    bool Store(uint32_t chunk)
    {
        if (!turned) return out.Commit(int(chunk));
        if (!out.CommitColumns(int(chunk), column.data(), kSide)) return false;
        ++columnsDone;
        return out.Report(100.0 * double(columnsDone) / double((l.height + kSide - 1) / kSide));
    }

    const TLayout& l;
    CImageBands& out;
    const bool turned, flipX, flipY;
    std::vector<TBpp32> column, scratch;
    uint32_t columnsDone = 0;
    uint64_t taken = 0;
};

// Opens the bytes again with a fresh decoder: for the rows of a strip whose whole read broke, and for each
// further plane of a file of separate planes, which its own decoder reads in order.
using TReopen = std::function<TIFF*()>;

// What a read took from the bands' budget beside them, given back as the read ends, whichever way.
class CGiveBack
{
public:
    CGiveBack(CImageBands& out, uint64_t bytes) : out(out), bytes(bytes) {}
    ~CGiveBack() { out.Give(bytes); }
    CGiveBack(const CGiveBack&) = delete;
    CGiveBack& operator=(const CGiveBack&) = delete;

private:
    CImageBands& out;
    uint64_t bytes;
};

// Opens the bytes with a directory that shows column a of the file's tiles as a picture in strips, a tile
// to a strip: null where it cannot.
using TColumnOpen = std::function<TIFF*(uint32_t a)>;

// The most readers of columns of tall tiles held at once (each with its codec's state and read buffer), and
// the most bytes of values stored outside their entries that each loads again: of one entry that no decoder
// reads, and of all.
constexpr uint32_t kMostColumnReaders = 256;
// A row of tiles is read a row at a time by readers of its columns where decoding it whole would take more
// than this (or where it is more than eight bands tall).
constexpr uint64_t kColumnsPast = uint64_t(64) << 20;
constexpr uint64_t kMostCopiedValue = uint64_t(64) << 10;
constexpr uint64_t kMostCopiedValues = uint64_t(1) << 20;

// Set by the library's warnings while a piece decodes: a JPEG decoder whose data ran out or broke warns
// and goes on with grey, which is damage all the same. Its other warnings (stray bytes before the end
// marker, which some writers leave) change no pixel.
struct TDecodeWords
{
    bool damaged = false;
};

int Listen(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    if (!user || !module || std::strcmp(module, "JPEGLib") != 0) return 1;
    char text[256] = {};
    std::vsnprintf(text, sizeof text, format, args);
    for (const char* broken : {"remature end", "bad Huffman", "found marker"})
        if (std::strstr(text, broken)) static_cast<TDecodeWords*>(user)->damaged = true;
    return 1;
}

// A row of a plane, whole: false where the data broke or a decoder warned of damage.
bool ReadScanline(TIFF* from, uint8_t* to, uint32_t y, uint16_t sample, TDecodeWords& words)
{
    words.damaged = false;
    return TIFFReadScanline(from, to, y, sample) >= 0 && !words.damaged;
}

// Whether a stretch of tiles stripeRows tall, which would take wholeBytes decoded whole, is read a band of
// rows at a time by readers of its columns: one far taller than a band, or one that would cost more than a
// large band. Decoding a row at a time is slower than a whole tile (the library's deflate decoder among
// them): tiles of the usual sizes are decoded whole.
bool TallTiles(uint32_t stripeRows, uint64_t wholeBytes)
{
    return stripeRows > 8 * uint32_t(CImageBands::kBand) || wholeBytes > kColumnsPast;
}

// The readers of the columns of a file's tiles: one for each column and each plane read, each showing its
// column as a picture in strips, a tile to a strip, and decoding it a row at a time as it decodes a tall
// strip. Each holds its codec's state and a read buffer of some rows of its tile's stored bytes.
class CColumnReaders
{
public:
    explicit CColumnReaders(TDecodeWords& words) : words(words) {}

    // A reader of each column of the file's tiles for each of planes planes, each checked to show its column
    // as the file's tiles hold it (as wide as a tile, at least the picture's rows, scanlines of rowBytes);
    // none where any is not, where the readers would be too many or where the codec cannot be read so.
    bool Open(const TColumnOpen& open, const TLayout& l, size_t planes, tmsize_t rowBytes)
    {
        readers.clear();
        perColumn = planes;
        if (!l.tiled || l.tileWidth < 1 || l.tileHeight < 1) return false;
        const uint32_t across = (l.width + l.tileWidth - 1) / l.tileWidth;
        if (!open || planes == 0 || uint64_t(across) * planes > kMostColumnReaders ||
            l.compression == COMPRESSION_OJPEG || rowBytes <= 0)
            return false;
        for (uint32_t a = 0; a < across; ++a)
            for (size_t i = 0; i < planes; ++i) {
                std::unique_ptr<TIFF, TClose> r(open(a));
                uint32_t width = 0, length = 0;
                if (!r || TIFFIsTiled(r.get()) || !TIFFGetField(r.get(), TIFFTAG_IMAGEWIDTH, &width) ||
                    !TIFFGetField(r.get(), TIFFTAG_IMAGELENGTH, &length) || width != l.tileWidth ||
                    length < l.height || TIFFScanlineSize(r.get()) != rowBytes) {
                    readers.clear();
                    return false;
                }
                readers.push_back(std::move(r));
            }
        return true;
    }

    bool Empty() const { return readers.empty(); }
    size_t Size() const { return readers.size(); }

    // What the readers hold, taken from the budget beside the rows they give.
    static uint64_t Bytes(uint64_t count, uint64_t rowBytes) { return count * (32 * rowBytes + (192 << 10)); }

    // Row y of the i-th plane read of column t, stored sample given: false where the data broke there.
    bool Scanline(uint32_t t, size_t i, uint8_t* to, uint32_t y, uint16_t sample)
    {
        return ReadScanline(readers[size_t(t) * perColumn + i].get(), to, y, sample, words);
    }

private:
    std::vector<std::unique_ptr<TIFF, TClose>> readers;
    size_t perColumn = 1;
    TDecodeWords& words;
};

// Sample i of each of count pixels of a plane's row into a row of n samples a pixel, a sample of b bytes.
template <size_t N> void InterleaveBytes(const uint8_t* plane, uint8_t* row, size_t i, size_t count)
{
    for (size_t x = 0; x < count; ++x)
        row[x * N + i] = plane[x];
}

void Interleave(const uint8_t* plane, uint8_t* row, size_t i, size_t n, size_t b, size_t count)
{
    switch (b) {
    case 1:
        // The usual RGB and RGBA with a stride the compiler knows.
        if (n == 3)
            InterleaveBytes<3>(plane, row, i, count);
        else if (n == 4)
            InterleaveBytes<4>(plane, row, i, count);
        else
            for (size_t x = 0; x < count; ++x)
                row[x * n + i] = plane[x];
        break;
    case 2:
        for (size_t x = 0; x < count; ++x)
            std::memcpy(row + (x * n + i) * 2, plane + x * 2, 2);
        break;
    default:
        for (size_t x = 0; x < count; ++x)
            std::memcpy(row + (x * n + i) * b, plane + x * b, b);
        break;
    }
}

// Sample i of count pixels of a plane's row, of bits each, into a row of n samples a pixel from its pixel x0
// on. Packed samples of 1, 2 or 4 bits never straddle a byte; the row's other samples are kept.
void InterleavePlane(const uint8_t* plane, uint8_t* row, size_t i, size_t n, uint16_t bits, size_t x0,
                     size_t count)
{
    if (bits % 8 == 0) {
        const size_t b = bits / 8;
        Interleave(plane, row + x0 * n * b, i, n, b, count);
        return;
    }
    const uint32_t mask = (1u << bits) - 1;
    for (size_t x = 0; x < count; ++x) {
        const uint64_t from = uint64_t(x) * bits, to = (uint64_t(x0 + x) * n + i) * bits;
        const uint32_t v = (plane[from >> 3] >> (8 - bits - (from & 7))) & mask;
        const uint32_t shift = uint32_t(8 - bits - (to & 7));
        uint8_t& d = row[to >> 3];
        d = uint8_t((d & ~(mask << shift)) | (v << shift));
    }
}

// The file's rows one after the other, as rows of the samples the conversion takes (Interleaved): whole
// strips where a strip fits in a band's worth of memory, else a scanline at a time (a tall strip decodes
// as it goes), each plane of separate planes by its own decoder; for tiles, a row of them cut to the
// picture's rows and columns, each tile decoded only as far as the picture goes; tiles taller than a band,
// where their columns are few enough, a row at a time by a reader of each column of them (of each plane).
class CRowSource
{
public:
    CRowSource(TIFF* tif, const TLayout& l, CImageBands& out, TReopen reopen, TColumnOpen columnOpen,
               TDecodeWords& words)
        : tif(tif), l(l), c(Interleaved(l)), planes(PlanesRead(l)), separate(Planes(l)), out(out),
          reopen(std::move(reopen)), columnOpen(std::move(columnOpen)), words(words)
    {
    }
    ~CRowSource() { out.Give(taken); }

    bool Prepare()
    {
        const tmsize_t line = TIFFScanlineSize(tif);
        // A plane's row where the planes are separate, else the pixels' row.
        const uint64_t packed = (uint64_t(l.width) * (separate ? 1 : l.samples) * l.bits + 7) / 8;
        if (line <= 0 || uint64_t(line) < packed) return false;
        lineBytes = separate ? size_t((uint64_t(l.width) * c.samples * l.bits + 7) / 8) : size_t(line);
        planeBytes = size_t(line);
        uint64_t bytes = lineBytes;
        if (l.tiled) {
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            if (tileRow <= 0) return false;
            stripeRows = std::min(l.tileHeight, l.height);
            tileRowBytes = size_t(tileRow);
            bytes = uint64_t(stripeRows) * (lineBytes + tileRowBytes);
            // A tall row of tiles is read a row at a time by a reader of each column (and plane) of them.
            if (TallTiles(stripeRows, bytes) && columns.Open(columnOpen, l, planes.size(), tileRow))
                bytes = lineBytes + tileRowBytes + CColumnReaders::Bytes(columns.Size(), tileRowBytes);
        } else if (separate) {
            bytes = lineBytes + planeBytes;
        } else {
            const uint64_t strip = TIFFVStripSize64(tif, l.rowsPerStrip);
            // The band buffer's size: a strip no larger decodes in one call.
            const uint64_t band = uint64_t(l.width) * CImageBands::kBand * sizeof(TBpp32);
            whole =
                strip >= uint64_t(l.rowsPerStrip) * lineBytes && strip <= std::max<uint64_t>(band, lineBytes);
            if (whole) bytes = strip;
        }
        if (!out.Take(bytes)) return false;
        taken = bytes;
        if (!columns.Empty()) {
            stripe.resize(lineBytes);
            tileBuffer.resize(tileRowBytes);
        } else if (l.tiled) {
            stripe.resize(size_t(stripeRows) * lineBytes);
            tileBuffer.resize(size_t(stripeRows) * tileRowBytes);
        } else {
            stripe.resize(size_t(whole ? bytes : lineBytes));
            if (separate) planeRow.resize(planeBytes);
        }
        // Each further plane of strips is read by a decoder of its own, so that none is restarted.
        if (separate && !l.tiled)
            for (size_t i = 1; i < planes.size(); ++i) {
                readers.emplace_back(reopen ? reopen() : nullptr);
                if (!readers.back()) return false;
            }
        return true;
    }

    // Row y, read in order from 0; null when the data broke there (the bands' stop when a report cancelled).
    const uint8_t* Row(uint32_t y)
    {
        if (!columns.Empty()) return ColumnsRow(y);
        if (l.tiled) {
            if (y >= stripeTop + stripeRows || !loaded) {
                stripeTop = y - y % l.tileHeight;
                if (!LoadStripe()) return nullptr;
                loaded = true;
            }
            return stripe.data() + size_t(y - stripeTop) * lineBytes;
        }
        if (separate) {
            for (size_t i = 0; i < planes.size(); ++i) {
                if (!Scanline(i == 0 ? tif : readers[i - 1].get(), planeRow.data(), y, planes[i]))
                    return nullptr;
                InterleavePlane(planeRow.data(), stripe.data(), i, c.samples, l.bits, 0, l.width);
            }
            return stripe.data();
        }
        if (broken) {
            // A strip whose whole read broke, read again a row at a time up to where it broke.
            if (!Scanline(broken.get(), stripe.data(), y, 0)) return nullptr;
            return stripe.data();
        }
        if (!whole) {
            if (!Scanline(tif, stripe.data(), y, 0)) return nullptr;
            return stripe.data();
        }
        const uint32_t strip = y / l.rowsPerStrip;
        const uint32_t top = strip * l.rowsPerStrip;
        if (!loaded || strip != loadedStrip) {
            const uint32_t rows = std::min(l.rowsPerStrip, l.height - top);
            const tmsize_t want = TIFFVStripSize(tif, rows);
            words.damaged = false;
            if (want <= 0 || TIFFReadEncodedStrip(tif, strip, stripe.data(), want) != want || words.damaged) {
                broken.reset(reopen ? reopen() : nullptr);
                if (!broken) return nullptr;
                for (uint32_t k = top; k < y; ++k)
                    if (!Scanline(broken.get(), stripe.data(), k, 0)) return nullptr;
                return Row(y);
            }
            loaded = true;
            loadedStrip = strip;
        }
        return stripe.data() + size_t(y - top) * lineBytes;
    }

private:
    bool Scanline(TIFF* from, uint8_t* to, uint32_t y, uint16_t sample)
    {
        return ReadScanline(from, to, y, sample, words);
    }

    // Row y of the picture from each column's reader, the tiles' columns past the picture left out.
    const uint8_t* ColumnsRow(uint32_t y)
    {
        const uint64_t pixelBits = separate ? l.bits : uint64_t(l.samples) * l.bits;
        const uint32_t across = (l.width + l.tileWidth - 1) / l.tileWidth;
        for (uint32_t t = 0; t < across; ++t) {
            const uint32_t x = t * l.tileWidth;
            for (size_t i = 0; i < planes.size(); ++i) {
                if (!columns.Scanline(t, i, tileBuffer.data(), y, planes[i])) return nullptr;
                if (separate) {
                    const size_t count = std::min<size_t>(l.tileWidth, l.width - x);
                    InterleavePlane(tileBuffer.data(), stripe.data(), i, c.samples, l.bits, x, count);
                } else {
                    const size_t at = size_t(uint64_t(x) * pixelBits / 8);
                    std::memcpy(stripe.data() + at, tileBuffer.data(),
                                std::min(tileRowBytes, lineBytes - at));
                }
            }
        }
        return stripe.data();
    }

    bool LoadStripe()
    {
        const uint32_t rows = std::min(l.tileHeight, l.height - stripeTop);
        const uint64_t pixelBits = separate ? l.bits : uint64_t(l.samples) * l.bits;
        const uint32_t across = (l.width + l.tileWidth - 1) / l.tileWidth;
        // The tile's rows past the picture are never decoded.
        const tmsize_t want = tmsize_t(uint64_t(rows) * tileRowBytes);
        const double pieces = double(across) * double(planes.size());
        for (size_t i = 0; i < planes.size(); ++i)
            for (uint32_t t = 0; t < across; ++t) {
                const uint32_t x = t * l.tileWidth;
                words.damaged = false;
                if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, stripeTop, 0, planes[i]),
                                        tileBuffer.data(), want) != want ||
                    words.damaged)
                    return false;
                if (separate) {
                    // The tile's columns past the picture are left out.
                    const size_t count = std::min<size_t>(l.tileWidth, l.width - x);
                    for (uint32_t k = 0; k < rows; ++k)
                        InterleavePlane(tileBuffer.data() + size_t(k) * tileRowBytes,
                                        stripe.data() + size_t(k) * lineBytes, i, c.samples, l.bits, x,
                                        count);
                } else {
                    // A tile's width is a multiple of 16, so each starts on a whole byte of the row.
                    const size_t at = size_t(uint64_t(x) * pixelBits / 8);
                    const size_t count = std::min(tileRowBytes, lineBytes - at);
                    for (uint32_t k = 0; k < rows; ++k)
                        std::memcpy(stripe.data() + size_t(k) * lineBytes + at,
                                    tileBuffer.data() + size_t(k) * tileRowBytes, count);
                }
                // A row of wide tiles decodes many pixels before its first band: the bar moves between tiles.
                const double done = (double(i) * across + t + 1) / pieces;
                if (!out.Report(99.0 * (double(stripeTop) + double(rows) * done) / double(l.height)))
                    return false;
            }
        return true;
    }

    TIFF* tif;
    const TLayout& l;
    const TLayout c;
    const std::vector<uint16_t> planes;
    const bool separate;
    CImageBands& out;
    TReopen reopen;
    TColumnOpen columnOpen;
    TDecodeWords& words;
    std::unique_ptr<TIFF, TClose> broken;
    std::vector<std::unique_ptr<TIFF, TClose>> readers;
    CColumnReaders columns{words};
    std::vector<uint8_t> stripe, tileBuffer, planeRow;
    size_t lineBytes = 0, planeBytes = 0, tileRowBytes = 0;
    uint32_t stripeRows = 1, stripeTop = 0, loadedStrip = 0;
    bool loaded = false, whole = false;
    uint64_t taken = 0;
};

// The end of a read at stored row f: the stop the bands met, or what the rows before f make.
TPictureRead EndAt(CImageBands& out, CPlacer& placer, uint32_t f, const TPictureInfo& info)
{
    if (out.Stop() != TBandsStop::kNone) return TPictureRead::kStopped;
    if (info.rowsRead == 0) return TPictureRead::kBad;
    return placer.Cut(f) ? TPictureRead::kCut : TPictureRead::kStopped;
}

TPictureRead ReadRows(TIFF* tif, const TLayout& l, uint32_t held, CImageBands& out, TPictureInfo& info,
                      TReopen reopen, TColumnOpen columnOpen, TDecodeWords& words)
{
    CRowSource source(tif, l, out, std::move(reopen), std::move(columnOpen), words);
    const TLayout c = Interleaved(l);
    CPlacer placer(l, out);
    if (!source.Prepare() || !placer.Prepare())
        return out.Stop() != TBandsStop::kNone ? TPictureRead::kStopped : TPictureRead::kBad;
    for (uint32_t f = 0; f < l.height; ++f) {
        const uint8_t* row = f < held ? source.Row(f) : nullptr;
        if (!row) return EndAt(out, placer, f, info);
        ConvertRow(row, c, placer.Target(f));
        ++info.rowsRead;
        info.work += l.width;
        if (!placer.Place(f)) return TPictureRead::kStopped;
    }
    return TPictureRead::kWhole;
}

// The library's conversion of a strip, handed over a band at a time. The library decodes a strip whole into
// a buffer of its own and converts it into the caller's raster with its put routine, which would hold the
// strip twice (decoded, then as colour) for one tall strip; put here in its place, the library's routine
// converts a band of the decoded rows at a time into a band's raster, and each band is placed before the
// next is converted. Plain data with the library's record first, so that the record the library hands back
// to the routine is this one.
struct TColourImage
{
    TIFFRGBAImage img;
    tileContigRoutine contig = nullptr;
    tileSeparateRoutine separate = nullptr;
    uint64_t bandBytes = 0; // the decoded bytes of a band's rows (of each plane where planes are separate)
    uint32_t bandRows = 0;  // the rows the raster holds
    uint32_t* raster = nullptr;
    const std::function<bool(uint32_t rows)>* place = nullptr; // the raster's first rows: placed, or stop
    bool stopped = false;
};

// The strip's rows a band at a time through the library's routine into the raster, each band placed before
// the next is converted. A band's rows are a multiple of four, so that a subsampled colour's blocks of rows
// are never split.
void PutContig(TIFFRGBAImage* img, uint32_t* cp, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
               int32_t fromskew, int32_t toskew, unsigned char* pp)
{
    auto* c = reinterpret_cast<TColourImage*>(img);
    (void)cp;
    (void)toskew;
    for (uint32_t k = 0; k < h && !c->stopped; k += c->bandRows) {
        const uint32_t rows = std::min(c->bandRows, h - k);
        c->contig(img, c->raster, x, y + k, w, rows, fromskew, 0,
                  pp + size_t(k / c->bandRows * c->bandBytes));
        c->stopped = !(*c->place)(rows);
    }
}

void PutSeparate(TIFFRGBAImage* img, uint32_t* cp, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                 int32_t fromskew, int32_t toskew, unsigned char* r, unsigned char* g, unsigned char* b,
                 unsigned char* a)
{
    auto* c = reinterpret_cast<TColourImage*>(img);
    (void)cp;
    (void)toskew;
    const auto at = [](unsigned char* plane, size_t offset) { return plane ? plane + offset : nullptr; };
    for (uint32_t k = 0; k < h && !c->stopped; k += c->bandRows) {
        const uint32_t rows = std::min(c->bandRows, h - k);
        const size_t offset = size_t(k / c->bandRows * c->bandBytes);
        c->separate(img, c->raster, x, y + k, w, rows, fromskew, 0, at(r, offset), at(g, offset),
                    at(b, offset), at(a, offset));
        c->stopped = !(*c->place)(rows);
    }
}

// Whether the colour's separate planes are put side by side here and converted by the library's routine for
// the same samples in one plane: whole-byte samples, up to four, none subsampled. Not YCbCr of a JPEG codec,
// which the library would take as the RGB its decoder makes of one plane's colour.
bool SideBySide(const TLayout& l)
{
    return Planes(l) && l.bits % 8 == 0 && l.samples <= 4 && l.blockRows == 1 && l.blockColumns == 1 &&
           !(l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG);
}

// Whether the colour road decodes a strip's rows itself, a band of them at a time, and has the library only
// convert them: for strips taller than a band of one plane (a subsampled colour's in whole blocks of rows;
// not a log-luminance codec's rows, whose decoded size the conversion sets), and for strips of separate
// planes put side by side, each plane read in order by a decoder of its own, so that a tall strip is never
// held decoded whole. The library makes no strip buffer then.
bool ColourScanlines(const TLayout& l)
{
    // A subsampled colour's scanlines are parts of its blocks of rows, which a strip holds whole: strips of
    // whole blocks, or one strip whose last block reaches past the picture.
    const bool blocks = l.rowsPerStrip % l.blockRows == 0 || l.rowsPerStrip >= l.height;
    const bool onePlane = (l.planar == PLANARCONFIG_CONTIG || l.samples == 1) &&
                          l.rowsPerStrip > uint32_t(CImageBands::kBand) && blocks;
    return !l.tiled && (onePlane || (SideBySide(l) && l.compression != COMPRESSION_OJPEG)) &&
           l.photometric != PHOTOMETRIC_LOGLUV && l.photometric != PHOTOMETRIC_LOGL;
}

// Whether the colour road decodes each tile itself, only as far down as the picture goes (a subsampled
// colour's to the end of its last block of rows), and has the library only convert the tiles' pixels that
// lie inside the picture: a tile far larger than its picture is never decoded whole. The library makes no
// tile buffer then. Separate planes are put side by side (SideBySide). Not a log-luminance codec's tiles,
// whose decoded size the conversion sets.
bool ColourTiles(const TLayout& l)
{
    const bool planes = l.planar == PLANARCONFIG_CONTIG || l.samples == 1 || SideBySide(l);
    return l.tiled && planes && l.photometric != PHOTOMETRIC_LOGLUV && l.photometric != PHOTOMETRIC_LOGL &&
           l.compression != COMPRESSION_OJPEG;
}

// The stored rows of a tile decoded for a stretch of rows of the picture: whole blocks of a subsampled
// colour, never past the tile.
uint32_t TileRowsDecoded(const TLayout& l, uint32_t rows)
{
    const uint32_t blocks = (rows + l.blockRows - 1) / l.blockRows * l.blockRows;
    return std::min(l.tileHeight, blocks);
}

// The part inside the picture of rows of a tile's pixels (a subsampled colour's blocks of rows, blockRowBytes
// each) converted by the library's routine into its place in a raster of width pixels, from the tile's column
// x and row y on. A subsampled colour's rows go a block of rows at a time: the library's routine for blocks
// of 4 x 4 steps over the tile's columns past the picture by too few bytes, which would shift every later
// block of a tile the picture's right edge cuts.
void PutTileRows(TIFFRGBAImage& img, uint32_t* raster, uint32_t width, uint32_t x, uint32_t y, uint32_t w,
                 uint32_t h, uint32_t tileWidth, const TLayout& l, uint64_t blockRowBytes, uint8_t* pp)
{
    const int32_t fromskew = int32_t(tileWidth - w), toskew = int32_t(width - w);
    if (l.blockRows == 1 && l.blockColumns == 1) {
        img.put.contig(&img, raster, x, y, w, h, fromskew, toskew, pp);
        return;
    }
    for (uint32_t k = 0; k < h; k += l.blockRows)
        img.put.contig(&img, raster + size_t(k) * width, x, y + k, w, std::min<uint32_t>(l.blockRows, h - k),
                       fromskew, toskew, pp + size_t(k / l.blockRows * blockRowBytes));
}

// Through the library's conversion of every other kind (YCbCr, Lab, packed samples in separate planes, odd
// sample sizes) in the file's order: a strip of one plane taller than a band, and strips of separate planes
// put side by side, decoded a band of rows at a time here (ColourScanlines), a row of tiles cut to the
// picture here (ColourTiles), any other strip or row of tiles whole by the library, so that none is decoded
// twice over. A strip's colour is made a band at a time; a row of tiles is converted whole, its tiles side by
// side. The caller has asked the library whether it converts the file, and taken the strip's buffers that
// the library makes from the budget.
TPictureRead ReadColour(TIFF* tif, const TLayout& l, uint32_t held, CImageBands& out, TPictureInfo& info,
                        const TReopen& reopen, const TColumnOpen& column, TDecodeWords& words)
{
    char message[1024] = {};
    const uint32_t stretch = std::min(l.tiled ? l.tileHeight : l.rowsPerStrip, l.height);
    uint32_t rasterRows = l.tiled ? stretch : std::min<uint32_t>(stretch, CImageBands::kBand);
    const bool scanlines = ColourScanlines(l);
    const bool tiles = ColourTiles(l);
    // Separate planes are each decoded into a plane's buffer and put side by side with the others, a
    // sample of b bytes at a time.
    const uint32_t planes = (scanlines || tiles) && SideBySide(l) ? l.samples : 1;
    const size_t b = l.bits / 8;
    // A scanline as the library writes it (of one plane where the planes are separate), and the row of
    // pixels the conversion reads.
    const tmsize_t line = scanlines ? TIFFScanlineSize(tif) : 0;
    if (scanlines && (line <= 0 || (planes > 1 && uint64_t(line) < uint64_t(l.width) * b)))
        return TPictureRead::kBad;
    const uint64_t pixelRow = planes > 1 ? uint64_t(l.width) * l.samples * b : uint64_t(line);
    // A tile's rows decoded for the tallest stretch of the picture, the first (of one plane, where the
    // planes are separate).
    const uint64_t tileBytes = tiles ? TIFFVTileSize64(tif, TileRowsDecoded(l, rasterRows)) : 0;
    if (tiles && tileBytes == 0) return TPictureRead::kBad;
    // A band's scanlines and, on the last band, the rows of its last block that lie past the picture, with
    // a plane's scanline where the planes are separate.
    const uint64_t decoded =
        scanlines    ? (uint64_t(rasterRows) + l.blockRows) * pixelRow + (planes > 1 ? uint64_t(line) : 0)
        : planes > 1 ? tileBytes * (planes + 1)
                     : tileBytes;
    uint64_t bytes = uint64_t(rasterRows) * l.width * 4 + decoded;
    // A tall row of tiles is read a band of rows at a time by a reader of each column (and plane) of them,
    // each reader's scanlines a tile's rows of a plane, or a subsampled colour's blocks' rows in order.
    CColumnReaders columns(words);
    const uint64_t blockRowBytes = tiles ? TIFFVTileSize64(tif, l.blockRows) : 0;
    const uint64_t scan = blockRowBytes / l.blockRows;
    const uint64_t bandRow = planes > 1 ? uint64_t(l.tileWidth) * l.samples * b : scan;
    if (tiles && TallTiles(stretch, bytes) && blockRowBytes > 0 && blockRowBytes % l.blockRows == 0 &&
        (planes == 1 || scan >= uint64_t(l.tileWidth) * b) &&
        columns.Open(column, l, planes, tmsize_t(scan))) {
        rasterRows = std::min<uint32_t>(stretch, CImageBands::kBand);
        bytes = uint64_t(rasterRows) * l.width * 4 + (uint64_t(rasterRows) + l.blockRows) * bandRow +
                (planes > 1 ? scan : 0) + CColumnReaders::Bytes(columns.Size(), scan);
    }
    if (!out.Take(bytes)) return TPictureRead::kStopped;
    const CGiveBack give(out, bytes);
    CPlacer placer(l, out);
    if (!placer.Prepare()) return TPictureRead::kStopped;
    TColourImage colour;
    TIFFRGBAImage& img = colour.img;
    // Separate planes put side by side are converted by the routine for one plane: the library is asked
    // for it as of a file of one plane, then the file's own layout is set back for the decoding.
    if (planes > 1 && !TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG))
        return TPictureRead::kBad;
    const bool begun = TIFFRGBAImageBegin(&img, tif, 1, message) != 0;
    if (planes > 1 && !TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE)) {
        if (begun) TIFFRGBAImageEnd(&img);
        return TPictureRead::kBad;
    }
    if (!begun || (planes > 1 && !img.put.contig)) {
        if (begun) TIFFRGBAImageEnd(&img);
        return TPictureRead::kBad;
    }
    struct TEnd
    {
        TIFFRGBAImage& img;
        ~TEnd() { TIFFRGBAImageEnd(&img); }
    } end{img};
    // Asked for the file's own orientation, the library turns nothing: the rows come in the file's order
    // and are placed here, a stretch being only part of the picture.
    img.req_orientation = l.orientation;
    std::vector<uint32_t> raster(size_t(rasterRows) * l.width);
    // The rows converted into the raster, the first of them stored row f.
    uint32_t f = 0;
    const std::function<bool(uint32_t)> place = [&](uint32_t rows) {
        for (uint32_t k = 0; k < rows; ++k, ++f) {
            const uint32_t* s = raster.data() + size_t(k) * l.width;
            TBpp32* d = placer.Target(f);
            // The library hands out premultiplied colour.
            for (uint32_t x = 0; x < l.width; ++x)
                d[x] = Straight(TIFFGetR(s[x]), TIFFGetG(s[x]), TIFFGetB(s[x]), TIFFGetA(s[x]));
            ++info.rowsRead;
            info.work += l.width;
            if (!placer.Place(f)) return false;
        }
        return true;
    };
    if (scanlines) {
        // The rows decoded in order into a band's buffer, which the library's own routine converts; each
        // further plane by a decoder of its own, so that none is restarted.
        std::vector<uint8_t> rows(static_cast<size_t>((uint64_t(rasterRows) + l.blockRows) * pixelRow));
        std::vector<uint8_t> plane(planes > 1 ? size_t(line) : 0);
        std::vector<std::unique_ptr<TIFF, TClose>> readers;
        for (uint32_t s = 1; s < planes; ++s) {
            readers.emplace_back(reopen ? reopen() : nullptr);
            if (!readers.back()) return TPictureRead::kBad;
        }
        for (uint32_t top = 0; top < l.height; top += rasterRows) {
            const uint32_t count = std::min(rasterRows, l.height - top);
            const auto scan = [&](uint32_t k) {
                uint8_t* row = rows.data() + size_t(k) * size_t(pixelRow);
                if (planes == 1) return TIFFReadScanline(tif, row, top + k, 0) >= 0;
                for (uint32_t s = 0; s < planes; ++s) {
                    if (TIFFReadScanline(s == 0 ? tif : readers[s - 1].get(), plane.data(), top + k,
                                         uint16_t(s)) < 0)
                        return false;
                    Interleave(plane.data(), row, s, l.samples, b, l.width);
                }
                return true;
            };
            uint32_t k = 0;
            while (k < count && top + k < held && scan(k))
                ++k;
            if (k == count && top + count == l.height) {
                // The last block of rows read whole, past the picture's rows; a broken one is not shown.
                uint32_t past = k;
                while (top + past < l.blockHeight && scan(past))
                    ++past;
                if (top + past < l.blockHeight) k -= k % l.blockRows;
            } else if (k < count) {
                k -= k % l.blockRows;
            }
            if (k > 0) {
                img.put.contig(&img, raster.data(), 0, top, l.width, k, 0, 0, rows.data());
                if (!place(k)) return TPictureRead::kStopped;
            }
            if (k < count) return EndAt(out, placer, f, info);
        }
        return TPictureRead::kWhole;
    }
    if (!columns.Empty()) {
        // Each column's rows of a band read in order into one buffer, which the library's routine converts
        // into the column's place in the band's raster, the tile's columns past the picture left out. The
        // last band's last block of rows is read whole, past the picture's rows; where a column's data
        // break, the rows every column holds in whole blocks are shown.
        std::vector<uint8_t> band(static_cast<size_t>((uint64_t(rasterRows) + l.blockRows) * bandRow));
        std::vector<uint8_t> plane(planes > 1 ? size_t(scan) : 0);
        const uint32_t across = (l.width + l.tileWidth - 1) / l.tileWidth;
        for (uint32_t top = 0; top < l.height; top += rasterRows) {
            const uint32_t count = std::min(rasterRows, l.height - top);
            const uint32_t need = top + count == l.height ? l.blockHeight - top : count;
            uint32_t good = count;
            for (uint32_t t = 0; t < across && good > 0; ++t) {
                const auto read = [&](uint32_t k) {
                    uint8_t* row = band.data() + size_t(k) * size_t(bandRow);
                    if (planes == 1) return columns.Scanline(t, 0, row, top + k, 0);
                    for (uint32_t s = 0; s < planes; ++s) {
                        if (!columns.Scanline(t, s, plane.data(), top + k, uint16_t(s))) return false;
                        Interleave(plane.data(), row, s, l.samples, b, l.tileWidth);
                    }
                    return true;
                };
                const uint32_t reach = good < count ? good : need;
                uint32_t k = 0;
                while (k < reach && (top + k < held || top + k >= l.height) && read(k))
                    ++k;
                if (k < reach) {
                    const uint32_t rows = std::min(k, count);
                    good = std::min(good, rows - rows % l.blockRows);
                    if (good == 0) break;
                }
                const uint32_t x = t * l.tileWidth, w = std::min(l.tileWidth, l.width - x);
                PutTileRows(img, raster.data() + x, l.width, x, top, w, good, l.tileWidth, l, blockRowBytes,
                            band.data());
            }
            if (good > 0 && !place(good)) return TPictureRead::kStopped;
            if (good < count) return EndAt(out, placer, f, info);
        }
        return TPictureRead::kWhole;
    }
    if (tiles) {
        // Each tile of a row of them decoded down to the picture's rows into one buffer, and the part of it
        // inside the picture converted by the library's routine into its place in the raster.
        std::vector<uint8_t> tile(static_cast<size_t>(tileBytes * planes));
        std::vector<uint8_t> plane(planes > 1 ? static_cast<size_t>(tileBytes) : 0);
        const size_t planeRow = size_t(std::max<tmsize_t>(TIFFTileRowSize(tif), 0));
        if (planes > 1 && (planeRow == 0 || planeRow < size_t(l.tileWidth) * b)) return TPictureRead::kBad;
        for (uint32_t top = 0; top < l.height; top += stretch) {
            const uint32_t rows = std::min(stretch, l.height - top);
            if (top >= held) return EndAt(out, placer, f, info);
            const tmsize_t want = TIFFVTileSize(tif, TileRowsDecoded(l, rows));
            if (want <= 0 || uint64_t(want) > tileBytes) return TPictureRead::kBad;
            for (uint32_t x = 0; x < l.width; x += l.tileWidth) {
                if (planes == 1) {
                    if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, top, 0, 0), tile.data(), want) !=
                        want)
                        return EndAt(out, placer, f, info);
                } else {
                    // Each plane's rows of the tile into their samples of the tile's rows of pixels.
                    for (uint16_t s = 0; s < l.samples; ++s) {
                        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, top, 0, s), plane.data(),
                                                want) != want)
                            return EndAt(out, placer, f, info);
                        for (uint32_t k = 0; k < rows; ++k)
                            Interleave(plane.data() + size_t(k) * planeRow,
                                       tile.data() + size_t(k) * l.tileWidth * l.samples * b, s, l.samples, b,
                                       l.tileWidth);
                    }
                }
                const uint32_t count = std::min(l.tileWidth, l.width - x);
                PutTileRows(img, raster.data() + x, l.width, x, top, count, rows, l.tileWidth, l,
                            blockRowBytes, tile.data());
            }
            if (!place(rows)) return TPictureRead::kStopped;
        }
        return TPictureRead::kWhole;
    }
    if (!l.tiled) {
        // As the library lays out the decoded rows: a subsampled colour's blocks of rows whole.
        colour.bandBytes = TIFFVStripSize64(tif, rasterRows);
        if (colour.bandBytes == 0) return TPictureRead::kBad;
        colour.bandRows = rasterRows;
        colour.raster = raster.data();
        colour.place = &place;
        if (img.isContig) {
            colour.contig = img.put.contig;
            img.put.contig = PutContig;
        } else {
            colour.separate = img.put.separate;
            img.put.separate = PutSeparate;
        }
    }
    for (uint32_t top = 0; top < l.height; top += stretch) {
        const uint32_t rows = std::min(stretch, l.height - top);
        img.row_offset = int(top);
        img.col_offset = 0;
        if (top >= held || !TIFFRGBAImageGet(&img, raster.data(), l.width, rows))
            return EndAt(out, placer, f, info);
        if (colour.stopped) return TPictureRead::kStopped;
        if (l.tiled && !place(rows)) return TPictureRead::kStopped;
        if (f != top + rows) return EndAt(out, placer, f, info);
    }
    return TPictureRead::kWhole;
}

// YCbCr in separate planes that the colour road would otherwise decode whole or not at all: of a JPEG codec,
// whose decoder of each plane gives that plane's samples (still YCbCr, the colour difference planes perhaps
// subsampled), and subsampled YCbCr of any other codec, which the library's conversion does not take.
bool YCbCrPlanes(const TLayout& l)
{
    return Planes(l) && l.photometric == PHOTOMETRIC_YCBCR && l.format == SAMPLEFORMAT_UINT && l.bits == 8 &&
           l.samples == 3 && l.compression != COMPRESSION_OJPEG &&
           (l.compression == COMPRESSION_JPEG || l.chromaColumns != 1 || l.chromaRows != 1);
}

// Whether the layout of YCbCrPlanes is one read here: blocks of 1, 2 or 4 pixels each way; in tiles, only
// a JPEG codec's (which lays out a subsampled plane's tiles itself), of whole blocks; in strips of another
// codec, strips of whole blocks of rows (each holding its rows over the subsampling of a plane), or one.
bool YCbCrPlanesRead(const TLayout& l)
{
    const auto block = [](uint32_t n) { return n == 1 || n == 2 || n == 4; };
    if (!block(l.chromaColumns) || !block(l.chromaRows)) return false;
    if (l.tiled)
        return l.compression == COMPRESSION_JPEG && l.tileWidth > 0 && l.tileHeight > 0 &&
               l.tileWidth % l.chromaColumns == 0 && l.tileHeight % l.chromaRows == 0;
    return l.compression == COMPRESSION_JPEG || l.rowsPerStrip >= l.height ||
           l.rowsPerStrip % l.chromaRows == 0;
}

// YCbCr in separate planes (YCbCrPlanes) a band at a time: in strips, the luma plane and each colour
// difference plane by a decoder of its own a row at a time, a colour difference row once for its block's
// rows (of a JPEG codec through the file's own reader, whose codec knows a plane's strip is smaller; of any
// other through planeReopen's, whose directory gives the plane's own size); in tiles, a row of each plane's
// tiles decoded only down to the picture's rows, their columns past the picture left out. Converted by the
// library's YCbCr conversion with the file's coefficients and reference black and white, each colour
// difference sample over its block of pixels, as the library converts the same samples side by side.
TPictureRead ReadYCbCrPlanes(TIFF* tif, const TLayout& l, uint32_t held, CImageBands& out, TPictureInfo& info,
                             const TReopen& reopen, const TReopen& planeReopen, const TColumnOpen& column,
                             TDecodeWords& words)
{
    if (!YCbCrPlanesRead(l)) return TPictureRead::kBad;
    const uint32_t across = l.chromaColumns, down = l.chromaRows;
    const bool jpeg = l.compression == COMPRESSION_JPEG;
    float* luma = nullptr;
    float* reference = nullptr;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference) || !luma || !reference)
        return TPictureRead::kBad;
    // Values the conversion divides by or scales with: finite, the green coefficient not zero.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(luma[i])) return TPictureRead::kBad;
    if (std::fabs(luma[1]) < 1e-6f) return TPictureRead::kBad;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(reference[i]) || std::fabs(reference[i]) > 2e9f) return TPictureRead::kBad;
    // The conversion's record and the tables the library lays out after it (a clamping table of 1024
    // entries and five of 256).
    std::vector<uint64_t> tables((sizeof(TIFFYCbCrToRGB) + 1024 + 5 * 256 * sizeof(int32_t)) / 8 + 8, 0);
    auto* ycbcr = reinterpret_cast<TIFFYCbCrToRGB*>(tables.data());
    if (TIFFYCbCrToRGBInit(ycbcr, luma, reference) < 0) return TPictureRead::kBad;
    const tmsize_t line = TIFFScanlineSize(tif);
    if (line <= 0 || uint64_t(line) < l.width) return TPictureRead::kBad;
    const uint32_t chromaWidth = (l.width + across - 1) / across;
    const uint32_t stripeRows = l.tiled ? std::min(l.tileHeight, l.height) : 1;
    const uint32_t chromaStripe = (stripeRows + down - 1) / down;
    const tmsize_t tileRow = l.tiled ? TIFFTileRowSize(tif) : 0;
    if (l.tiled && (tileRow <= 0 || uint64_t(tileRow) < l.tileWidth)) return TPictureRead::kBad;
    // A row of each plane (of each plane's rows of a row of tiles) and a tile's rows decoded.
    uint64_t bytes = l.tiled ? uint64_t(stripeRows) * (l.width + uint64_t(tileRow)) +
                                   2 * uint64_t(chromaStripe) * chromaWidth
                             : 3 * uint64_t(line);
    // A tall row of tiles is read a row at a time by a reader of each column of each plane, a JPEG codec's
    // colour difference plane's strip holding its tile's rows over the subsampling, as in strips.
    CColumnReaders columns(words);
    if (l.tiled && TallTiles(stripeRows, bytes) && columns.Open(column, l, 3, tileRow))
        bytes = l.width + 2 * uint64_t(chromaWidth) + uint64_t(tileRow) +
                CColumnReaders::Bytes(columns.Size(), uint64_t(tileRow));
    if (!out.Take(bytes)) return TPictureRead::kStopped;
    const CGiveBack give(out, bytes);
    CPlacer placer(l, out);
    if (!placer.Prepare()) return TPictureRead::kStopped;
    std::vector<uint8_t> lumaRows, tile;
    std::vector<uint8_t> chroma[2];
    const bool byColumns = !columns.Empty();
    const size_t chromaLine = l.tiled ? chromaWidth : size_t(line);
    const uint32_t heldRows = byColumns ? 1 : stripeRows, heldChroma = byColumns ? 1 : chromaStripe;
    lumaRows.resize(l.tiled ? size_t(heldRows) * l.width : size_t(line));
    for (std::vector<uint8_t>& c : chroma)
        c.resize(l.tiled ? size_t(heldChroma) * chromaWidth : size_t(line));
    if (l.tiled) tile.resize(size_t(heldRows) * size_t(tileRow));
    // Row f of the picture as stored from the planes' rows: the luma row and its block's colour difference
    // rows.
    const auto place = [&](uint32_t f, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
        TBpp32* d = placer.Target(f);
        for (uint32_t x = 0; x < l.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            TIFFYCbCrtoRGB(ycbcr, y[x], cb[x / across], cr[x / across], &r, &g, &b);
            d[x] = TBpp32::FromWord(0xFF000000u | (r << 16) | (g << 8) | b);
        }
        ++info.rowsRead;
        info.work += l.width;
        return placer.Place(f);
    };
    const auto scanline = [&](TIFF* from, uint8_t* to, uint32_t y, uint16_t sample) {
        return ReadScanline(from, to, y, sample, words);
    };
    if (!l.tiled) {
        std::unique_ptr<TIFF, TClose> readers[2];
        for (std::unique_ptr<TIFF, TClose>& r : readers) {
            r.reset(jpeg ? (reopen ? reopen() : nullptr) : (planeReopen ? planeReopen() : nullptr));
            if (!r) return TPictureRead::kBad;
            // A plane's reader of its own size reads rows of that size.
            if (!jpeg && TIFFScanlineSize(r.get()) > line) return TPictureRead::kBad;
        }
        for (uint32_t f = 0; f < l.height; ++f) {
            if (f >= held) return EndAt(out, placer, f, info);
            const uint32_t strip = f / l.rowsPerStrip, inStrip = f - strip * l.rowsPerStrip;
            if (inStrip % down == 0) {
                // A JPEG codec's strip of a colour difference plane holds the strip's rows over the
                // subsampling, read as the strip's first rows; a plane of its own size holds its rows in
                // order.
                const uint32_t row = jpeg ? strip * l.rowsPerStrip + inStrip / down : f / down;
                for (uint16_t s = 1; s < 3; ++s)
                    if (!scanline(readers[s - 1].get(), chroma[s - 1].data(), row, s))
                        return EndAt(out, placer, f, info);
            }
            if (!scanline(tif, lumaRows.data(), f, 0)) return EndAt(out, placer, f, info);
            if (!place(f, lumaRows.data(), chroma[0].data(), chroma[1].data())) return TPictureRead::kStopped;
        }
        return TPictureRead::kWhole;
    }
    const uint32_t tilesAcross = (l.width + l.tileWidth - 1) / l.tileWidth;
    if (byColumns) {
        for (uint32_t f = 0; f < l.height; ++f) {
            if (f >= held) return EndAt(out, placer, f, info);
            const uint32_t inTile = f % l.tileHeight, tileTop = f - inTile;
            for (uint32_t t = 0; t < tilesAcross; ++t) {
                const uint32_t x = t * l.tileWidth;
                // A colour difference row once for its block's rows.
                for (uint16_t s = 0; s < (inTile % down == 0 ? 3 : 1); ++s) {
                    const uint32_t row = s ? tileTop + inTile / down : f;
                    if (!columns.Scanline(t, s, tile.data(), row, s)) return EndAt(out, placer, f, info);
                    const uint32_t planeWidth = s ? chromaWidth : l.width, at = s ? x / across : x;
                    const size_t count =
                        std::min<size_t>(s ? l.tileWidth / across : l.tileWidth, planeWidth - at);
                    std::memcpy((s ? chroma[s - 1].data() : lumaRows.data()) + at, tile.data(), count);
                }
            }
            if (!place(f, lumaRows.data(), chroma[0].data(), chroma[1].data())) return TPictureRead::kStopped;
        }
        return TPictureRead::kWhole;
    }
    for (uint32_t top = 0; top < l.height; top += l.tileHeight) {
        if (top >= held) return EndAt(out, placer, top, info);
        const uint32_t rows = std::min(l.tileHeight, l.height - top);
        const uint32_t chromaRows = (rows + down - 1) / down;
        for (uint32_t t = 0; t < tilesAcross; ++t) {
            const uint32_t x = t * l.tileWidth;
            for (uint16_t s = 0; s < 3; ++s) {
                // A colour difference plane's tile holds the tile's pixels over the subsampling, rows of a
                // tile's row apart, as its codec lays them out.
                const uint32_t decoded = s ? chromaRows : rows;
                const tmsize_t want = tmsize_t(uint64_t(decoded) * uint64_t(tileRow));
                words.damaged = false;
                if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, top, 0, s), tile.data(), want) != want ||
                    words.damaged)
                    return EndAt(out, placer, top, info);
                const uint32_t planeWidth = s ? chromaWidth : l.width, at = s ? x / across : x;
                const size_t count =
                    std::min<size_t>(s ? l.tileWidth / across : l.tileWidth, planeWidth - at);
                uint8_t* to = s ? chroma[s - 1].data() : lumaRows.data();
                for (uint32_t k = 0; k < decoded; ++k)
                    std::memcpy(to + size_t(k) * planeWidth + at, tile.data() + size_t(k) * size_t(tileRow),
                                count);
            }
            // A row of wide tiles decodes many pixels before its first band: the bar moves between tiles.
            const double done = double(t + 1) / double(tilesAcross);
            if (!out.Report(99.0 * (double(top) + double(rows) * done) / double(l.height)))
                return TPictureRead::kStopped;
        }
        for (uint32_t k = 0; k < rows; ++k) {
            const size_t c = size_t(k / down) * chromaLine;
            if (!place(top + k, lumaRows.data() + size_t(k) * l.width, chroma[0].data() + c,
                       chroma[1].data() + c))
                return TPictureRead::kStopped;
        }
    }
    return TPictureRead::kWhole;
}

int DotsPerMeter(TIFF* tif)
{
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution) || !(resolution > 0) || resolution > 1e6f)
        return 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) return int(std::lround(double(resolution) * 39.37007874015748));
    if (unit == RESUNIT_CENTIMETER) return int(std::lround(double(resolution) * 100.0));
    return 0;
}

// The first directory of a TIFF as it is stored (plain or big, of either byte order), read in place: for the
// patches that make a reader of the bytes see other values than they hold.
class CStoredDirectory
{
public:
    CStoredDirectory(const uint8_t* data, uint64_t size) : data(data), size(size)
    {
        if (size < 16) return;
        little = data[0] == 'I';
        uint64_t version = 0;
        Get(2, 2, version);
        big = version == 43;
        found = Get(big ? 8 : 4, big ? 8 : 4, at) && Get(at, big ? 8 : 2, entries);
    }

    bool Found() const { return found; }
    bool Little() const { return little; }
    bool Big() const { return big; }
    // The entries, at most the 4096 a reader looks at.
    uint64_t Entries() const { return std::min<uint64_t>(entries, 4096); }
    // Entry e's tag, type and count, and where the field after them lies; false past the bytes.
    bool Entry(uint64_t e, uint64_t& tag, uint64_t& type, uint64_t& count, uint64_t& field) const
    {
        const uint64_t entry = at + (big ? 8 : 2) + e * (big ? 20 : 12);
        field = entry + (big ? 12 : 8);
        return Get(entry, 2, tag) && Get(entry + 2, 2, type) && Get(entry + 4, big ? 8 : 4, count);
    }
    // The value of bytes bytes at at, in the file's byte order; false past the bytes.
    bool Get(uint64_t from, unsigned bytes, uint64_t& v) const
    {
        if (from > size || bytes > size - from) return false;
        v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= uint64_t(data[from + (little ? i : bytes - 1 - i)]) << (8 * i);
        return true;
    }
    // The patches that store v in the bytes bytes at at, in the file's byte order.
    void Put(uint64_t to, unsigned bytes, uint64_t v, std::vector<TPatch>& patches) const
    {
        for (unsigned i = 0; i < bytes; ++i)
            patches.push_back(TPatch{to + (little ? i : bytes - 1 - i), uint8_t(v >> (8 * i))});
    }

private:
    const uint8_t* data;
    uint64_t size;
    bool little = false, big = false, found = false;
    uint64_t at = 0, entries = 0;
};

// The patches that make the first directory's pieces that begin inside the file and run past its end
// hold what the file has of them (a file cut short inside a piece), read from the directory as stored:
// plain or big TIFF of either byte order. None for a file whose pieces lie inside it.
std::vector<TPatch> CutCounts(const uint8_t* data, uint64_t size)
{
    std::vector<TPatch> patches;
    const CStoredDirectory d(data, size);
    if (!d.Found()) return patches;
    const unsigned inlineBytes = d.Big() ? 8 : 4;
    // Each array: where its values lie and how wide each is.
    struct TArray
    {
        uint64_t at = 0, count = 0;
        unsigned width = 0;
    } offsets, counts;
    for (uint64_t e = 0; e < d.Entries(); ++e) {
        uint64_t tag = 0, type = 0, count = 0, field = 0;
        if (!d.Entry(e, tag, type, count, field)) break;
        TArray* a = tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS         ? &offsets
                    : tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEBYTECOUNTS ? &counts
                                                                                      : nullptr;
        const unsigned width = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : type == TIFF_LONG8 ? 8 : 0;
        if (!a || width == 0 || count > size) continue;
        a->count = count;
        a->width = width;
        a->at = field;
        if (count * width > inlineBytes && !d.Get(a->at, inlineBytes, a->at)) a->count = 0;
    }
    if (offsets.count == 0 || offsets.count != counts.count) return patches;
    for (uint64_t k = 0; k < offsets.count && patches.size() < 512; ++k) {
        uint64_t offset = 0, count = 0;
        if (!d.Get(offsets.at + k * offsets.width, offsets.width, offset) ||
            !d.Get(counts.at + k * counts.width, counts.width, count))
            break;
        if (offset >= size || count <= size - offset) continue;
        const uint64_t held = size - offset;
        if (counts.width < 8 && held >> (8 * counts.width) != 0) continue;
        d.Put(counts.at + k * counts.width, counts.width, held, patches);
    }
    return patches;
}

// The patches that make the first directory say the values given of its tags of one value (width, length,
// rows per strip), where each is stored in the entry itself: for a reader of a plane smaller than the
// picture. False where a tag is not found so or its type cannot hold the value.
bool DirectoryValues(const uint8_t* data, uint64_t size,
                     const std::vector<std::pair<uint16_t, uint64_t>>& values, std::vector<TPatch>& patches)
{
    const CStoredDirectory d(data, size);
    if (!d.Found()) return false;
    for (const auto& [want, value] : values) {
        bool found = false;
        for (uint64_t e = 0; e < d.Entries() && !found; ++e) {
            uint64_t tag = 0, type = 0, count = 0, field = 0;
            if (!d.Entry(e, tag, type, count, field)) break;
            if (tag != want) continue;
            const unsigned width = type == TIFF_SHORT   ? 2
                                   : type == TIFF_LONG  ? 4
                                   : type == TIFF_LONG8 ? 8
                                                        : 0;
            if (count != 1 || width == 0 || (width < 8 && value >> (8 * width) != 0)) return false;
            if (field + width > size) return false;
            d.Put(field, width, value, patches);
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

// A directory that describes one column of a file's tiles as a picture in strips, a tile to a strip (plane
// by plane, where the planes are separate), its other entries the file's first directory's own, so that the
// codec's tables and settings they point at are read from the file's bytes as they are: the bytes to add
// after the file's (tail) and the patches that point the header at it (head). A reader of it decodes a tile
// a row at a time, as it decodes a tall strip. False where the directory cannot be made so.
bool ColumnDirectory(const uint8_t* data, uint64_t size, const std::vector<uint64_t>& offsets,
                     const std::vector<uint64_t>& counts, uint32_t width, uint64_t length, uint32_t perStrip,
                     std::vector<uint8_t>& tail, std::vector<TPatch>& head)
{
    if (size < 16 || offsets.empty() || offsets.size() != counts.size()) return false;
    const bool little = data[0] == 'I';
    const auto get = [&](uint64_t at, unsigned bytes, uint64_t& v) {
        if (at > size || bytes > size - at) return false;
        v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= uint64_t(data[at + (little ? i : bytes - 1 - i)]) << (8 * i);
        return true;
    };
    uint64_t version = 0, directory = 0, entries = 0;
    get(2, 2, version);
    const bool big = version == 43;
    if (!get(big ? 8 : 4, big ? 8 : 4, directory) || !get(directory, big ? 8 : 2, entries) || entries > 4096)
        return false;
    const unsigned entryBytes = big ? 20 : 12, fieldBytes = big ? 8 : 4;
    struct TEntry
    {
        uint16_t tag = 0, type = 0;
        uint64_t count = 0;
        uint8_t field[8] = {};
        const std::vector<uint64_t>* values = nullptr; // an array made here
        bool made = false;                             // a value made here
        uint64_t value = 0;
    };
    std::vector<TEntry> kept;
    uint64_t copied = 0;
    for (uint64_t e = 0; e < entries; ++e) {
        const uint64_t at = directory + (big ? 8 : 2) + e * entryBytes;
        uint64_t tag = 0, type = 0, count = 0;
        if (!get(at, 2, tag) || !get(at + 2, 2, type) || !get(at + 4, fieldBytes, count) ||
            at + entryBytes > size)
            return false;
        switch (tag) {
        case TIFFTAG_IMAGEWIDTH:
        case TIFFTAG_IMAGELENGTH:
        case TIFFTAG_ROWSPERSTRIP:
        case TIFFTAG_STRIPOFFSETS:
        case TIFFTAG_STRIPBYTECOUNTS:
        case TIFFTAG_TILEWIDTH:
        case TIFFTAG_TILELENGTH:
        case TIFFTAG_TILEOFFSETS:
        case TIFFTAG_TILEBYTECOUNTS:
            continue;
        default:
            break;
        }
        // Each reader of a column loads the entries' values again: large values that no decoder reads are
        // left out, and a directory whose kept values are large is not copied for every column.
        const uint64_t unit =
            type == TIFF_SHORT || type == TIFF_SSHORT                                           ? 2
            : type == TIFF_LONG || type == TIFF_SLONG || type == TIFF_FLOAT || type == TIFF_IFD ? 4
            : type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_DOUBLE || type == TIFF_LONG8 ||
                    type == TIFF_SLONG8 || type == TIFF_IFD8
                ? 8
                : 1;
        const uint64_t bytes = count > UINT64_MAX / 8 ? UINT64_MAX : count * unit;
        if (bytes > fieldBytes) {
            const bool needed = tag == TIFFTAG_JPEGTABLES || tag == TIFFTAG_COLORMAP;
            if (!needed && bytes > kMostCopiedValue) continue;
            copied += bytes;
            if (copied > kMostCopiedValues) return false;
        }
        TEntry k;
        k.tag = uint16_t(tag);
        k.type = uint16_t(type);
        k.count = count;
        std::memcpy(k.field, data + at + 4 + fieldBytes, fieldBytes);
        kept.push_back(k);
    }
    if (length > UINT32_MAX) return false;
    for (const auto& [tag, v] : {std::make_pair(uint16_t(TIFFTAG_IMAGEWIDTH), uint64_t(width)),
                                 std::make_pair(uint16_t(TIFFTAG_IMAGELENGTH), length),
                                 std::make_pair(uint16_t(TIFFTAG_ROWSPERSTRIP), uint64_t(perStrip))}) {
        TEntry k;
        k.tag = tag;
        k.type = TIFF_LONG;
        k.count = 1;
        k.made = true;
        k.value = v;
        kept.push_back(k);
    }
    const uint16_t arrayType = big ? TIFF_LONG8 : TIFF_LONG;
    const unsigned valueBytes = big ? 8 : 4;
    for (const auto& [tag, values] : {std::make_pair(uint16_t(TIFFTAG_STRIPOFFSETS), &offsets),
                                      std::make_pair(uint16_t(TIFFTAG_STRIPBYTECOUNTS), &counts)}) {
        TEntry k;
        k.tag = tag;
        k.type = arrayType;
        k.count = values->size();
        k.values = values;
        kept.push_back(k);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });
    const uint64_t base = (size + 7) / 8 * 8;
    const uint64_t directoryBytes = (big ? 8 : 2) + uint64_t(kept.size()) * entryBytes + (big ? 8 : 4);
    const bool outside = uint64_t(offsets.size()) * valueBytes > fieldBytes;
    const uint64_t arrayBytes = outside ? uint64_t(offsets.size()) * valueBytes : 0;
    const uint64_t end = base + directoryBytes + 2 * arrayBytes;
    if (!big && end > UINT32_MAX) return false;
    tail.assign(size_t(end - size), 0);
    const auto put = [&](uint64_t at, unsigned bytes, uint64_t v) {
        for (unsigned i = 0; i < bytes; ++i)
            tail[size_t(at - size + (little ? i : bytes - 1 - i))] = uint8_t(v >> (8 * i));
    };
    put(base, big ? 8 : 2, kept.size());
    uint64_t array = base + directoryBytes;
    for (size_t e = 0; e < kept.size(); ++e) {
        const TEntry& k = kept[e];
        const uint64_t at = base + (big ? 8 : 2) + e * entryBytes, field = at + 4 + fieldBytes;
        put(at, 2, k.tag);
        put(at + 2, 2, k.type);
        put(at + 4, fieldBytes, k.count);
        if (k.values) {
            const uint64_t place = outside ? array : field;
            for (size_t i = 0; i < k.values->size(); ++i) {
                const uint64_t v = (*k.values)[i];
                if (!big && v > UINT32_MAX) return false;
                put(place + i * valueBytes, valueBytes, v);
            }
            if (outside) {
                put(field, fieldBytes, array);
                array += arrayBytes;
            }
        } else if (k.made) {
            put(field, 4, k.value);
        } else {
            std::memcpy(tail.data() + (field - size), k.field, fieldBytes);
        }
    }
    for (unsigned i = 0; i < (big ? 8u : 4u); ++i)
        head.push_back(
            TPatch{uint64_t(big ? 8 : 4) + (little ? i : (big ? 7 : 3) - i), uint8_t(base >> (8 * i))});
    return true;
}

} // namespace

TPictureRead NReadTiffBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info)
{
    TPictureInfo ignored;
    if (!info) info = &ignored;
    *info = TPictureInfo();
    if (NPictureKind(data, size) != TPictureKind::kTiff) return TPictureRead::kBad;
    // Each opening of the bytes reads them from a place of its own. A JPEG decoder of YCbCr gives RGB.
    std::deque<TMemory> places;
    const std::vector<TPatch> patches = CutCounts(data, size);
    TDecodeWords words;
    bool jpegColour = false;
    const auto open = [&](tmsize_t cap, const std::vector<TPatch>* with = nullptr,
                          const std::vector<uint8_t>* tail = nullptr) -> TIFF* {
        std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options) return nullptr;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), cap);
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Listen, &words);
        places.push_back(TMemory{data, size, 0, with ? with : &patches, tail});
        TIFF* t = TIFFClientOpenExt("picture", "r", &places.back(), ReadProc, WriteProc, SeekProc, CloseProc,
                                    SizeProc, MapProc, UnmapProc, options.get());
        if (t && jpegColour) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        return t;
    };
    std::unique_ptr<TIFF, TClose> tif(open(kLibraryAllocation));
    if (!tif) return TPictureRead::kBad;
    TLayout layout;
    if (!ReadLayout(tif.get(), layout)) return TPictureRead::kBad;
    if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR &&
        layout.planar == PLANARCONFIG_CONTIG && layout.bits == 8 && layout.samples == 3) {
        // The decoder makes the colour RGB, whole rows of it: read as RGB.
        jpegColour = true;
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        layout.photometric = PHOTOMETRIC_RGB;
    }
    if (layout.width < 1 || layout.height < 1 || layout.width > uint32_t(CDovid::kMaxResolution) ||
        layout.height > uint32_t(CDovid::kMaxResolution))
        return TPictureRead::kBad;
    const bool turned = Turned(layout);
    // The stored rows a cut file lacks are its last ones, wherever the orientation shows them.
    switch (layout.orientation) {
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_BOTLEFT:
        info->lostSide = TPictureSide::kTop;
        break;
    case ORIENTATION_LEFTTOP:
    case ORIENTATION_LEFTBOT:
        info->lostSide = TPictureSide::kRight;
        break;
    case ORIENTATION_RIGHTTOP:
    case ORIENTATION_RIGHTBOT:
        info->lostSide = TPictureSide::kLeft;
        break;
    default:
        info->lostSide = TPictureSide::kBottom;
        break;
    }
    info->width = int(turned ? layout.height : layout.width);
    info->height = int(turned ? layout.width : layout.height);
    info->dotsPerMeterX = DotsPerMeter(tif.get());
    const bool rows = RowsRoad(layout);
    if (!rows) {
        // Samples of 64 bits and the like: the library's conversion takes none of them.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif.get(), message)) return TPictureRead::kOtherForm;
    }
    // A file whose first piece cannot hold its rows is damaged, said before anything is made for it.
    const uint32_t held = HeldRows(tif.get(), layout, size);
    if (held == 0) return TPictureRead::kBad;
    // Rows stored bottom first fill the bands from the bottom up, and rows that are the picture's columns
    // fill a column of tiles at a time, from the side the first stored row is shown at.
    if (turned)
        out.SetOrder(layout.orientation == ORIENTATION_RIGHTTOP || layout.orientation == ORIENTATION_RIGHTBOT
                         ? TBandOrder::kRightFirst
                         : TBandOrder::kLeftFirst);
    else if (layout.orientation == ORIENTATION_BOTRIGHT || layout.orientation == ORIENTATION_BOTLEFT)
        out.SetOrder(TBandOrder::kBottomUp);
    if (!out.Begin(info->width, info->height)) return TPictureRead::kStopped;
    // The directories made for the readers of columns of tall tiles, each reader's pointed at by the header.
    std::deque<std::vector<uint8_t>> tails;
    std::deque<std::vector<TPatch>> heads;
    const auto column = [&](uint32_t a) -> TIFF* {
        const uint32_t across = (layout.width + layout.tileWidth - 1) / layout.tileWidth;
        const uint32_t down = (layout.height + layout.tileHeight - 1) / layout.tileHeight;
        const uint32_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
        const uint64_t tiles = TIFFNumberOfTiles(tif.get());
        std::vector<uint64_t> offsets, counts;
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t d = 0; d < down; ++d) {
                const uint64_t piece = (uint64_t(p) * down + d) * across + a;
                if (piece >= tiles) return nullptr;
                offsets.push_back(TIFFGetStrileOffset(tif.get(), uint32_t(piece)));
                counts.push_back(TIFFGetStrileByteCount(tif.get(), uint32_t(piece)));
            }
        tails.emplace_back();
        heads.emplace_back();
        if (!ColumnDirectory(data, size, offsets, counts, layout.tileWidth,
                             uint64_t(layout.tileHeight) * down, layout.tileHeight, tails.back(),
                             heads.back()))
            return nullptr;
        return open(kLibraryAllocation, &heads.back(), &tails.back());
    };
    if (rows)
        return ReadRows(
            tif.get(), layout, held, out, *info, [&open] { return open(kLibraryAllocation); }, column, words);
    if (YCbCrPlanes(layout)) {
        // A subsampled plane of a codec other than JPEG is read by a reader told the plane's own size, its
        // strips of the strip's rows over the subsampling.
        std::vector<TPatch> plane = patches;
        const bool sized =
            layout.compression == COMPRESSION_JPEG || layout.tiled ||
            DirectoryValues(data, size,
                            {{TIFFTAG_IMAGEWIDTH, (uint64_t(layout.width) + layout.chromaColumns - 1) /
                                                      std::max<uint16_t>(layout.chromaColumns, 1)},
                             {TIFFTAG_IMAGELENGTH, (uint64_t(layout.height) + layout.chromaRows - 1) /
                                                       std::max<uint16_t>(layout.chromaRows, 1)}},
                            plane);
        if (!sized) return TPictureRead::kBad;
        if (layout.compression != COMPRESSION_JPEG && !layout.tiled && layout.rowsPerStrip < layout.height &&
            !DirectoryValues(
                data, size,
                {{TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip / std::max<uint16_t>(layout.chromaRows, 1)}},
                plane))
            return TPictureRead::kBad;
        return ReadYCbCrPlanes(
            tif.get(), layout, held, out, *info, [&open] { return open(kLibraryAllocation); },
            [&open, &plane] { return open(kLibraryAllocation, &plane); }, column, words);
    }
    // The strip or tile buffers the library makes for its conversion (one for each of up to four planes),
    // taken from the budget first. The library asks for them in one piece, which its own cap on one
    // allocation would refuse past a size: a file whose pieces the budget grants is opened again with the
    // cap at what was granted.
    const uint64_t piece = layout.tiled ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    const uint64_t library = ColourScanlines(layout) || ColourTiles(layout)
                                 ? 0
                                 : piece * (layout.planar == PLANARCONFIG_SEPARATE ? 4 : 1);
    if (piece == 0 || library > uint64_t(INT64_MAX) / 2) return TPictureRead::kBad;
    if (!out.Take(library)) return TPictureRead::kStopped;
    const CGiveBack give(out, library);
    std::unique_ptr<TIFF, TClose> granted;
    TIFF* colour = tif.get();
    if (library > uint64_t(kLibraryAllocation)) {
        granted.reset(open(tmsize_t(library + (uint64_t(1) << 20))));
        if (!granted) return TPictureRead::kBad;
        colour = granted.get();
    }
    if (ColourScanlines(layout) && layout.blockHeight > layout.height) {
        // The last block's rows past the picture are read as rows of the strip, which holds them.
        uint32_t perStrip = 0;
        TIFFGetFieldDefaulted(colour, TIFFTAG_ROWSPERSTRIP, &perStrip);
        if (!TIFFSetField(colour, TIFFTAG_IMAGELENGTH, layout.blockHeight) ||
            (perStrip >= layout.height && perStrip < layout.blockHeight &&
             !TIFFSetField(colour, TIFFTAG_ROWSPERSTRIP, layout.blockHeight)))
            return TPictureRead::kBad;
    }
    return ReadColour(
        colour, layout, held, out, *info, [&open] { return open(kLibraryAllocation); }, column, words);
}

} // namespace vesk
