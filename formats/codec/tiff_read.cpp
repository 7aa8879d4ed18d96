#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/picture_read.h"

namespace vesk {

namespace {

// What libtiff may allocate in one piece for its own tables and buffers: the directory's arrays of a file
// of many strips, a codec's state. The pixels never pass through an allocation of the library's own on the
// rows road; the colour road's strip buffer is taken from the budget before it is asked for.
constexpr tmsize_t kLibraryAllocation = tmsize_t(256) << 20;

struct TMemory
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t count)
{
    auto* m = static_cast<TMemory*>(h);
    if (count <= 0 || m->pos >= m->size) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, size_t(n));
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
        base = m->size;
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
    return static_cast<TMemory*>(h)->size;
}

// The bytes are already in memory: the library reads compressed strips in place instead of copying them.
int MapProc(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* m = static_cast<TMemory*>(h);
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
    int alpha = -1; // the sample that holds alpha, -1 for none
    bool associated = false;
    bool tiled = false;
    uint32_t tileWidth = 0, tileHeight = 0;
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
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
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
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue);
    return true;
}

// Whether the rows road takes the file: the kinds painters meet (grey, RGB, palette, with or without
// alpha), as stored top row first, their samples unpacked here. Everything else goes through the library's
// own colour conversion.
bool RowsRoad(const TLayout& l)
{
    if (l.format != SAMPLEFORMAT_UINT || l.orientation != ORIENTATION_TOPLEFT) return false;
    if (l.planar != PLANARCONFIG_CONTIG && l.samples > 1) return false;
    if (l.tiled && (l.tileWidth < 1 || l.tileHeight < 1)) return false;
    // Each tile of a row must begin on a whole byte of it (a width of a multiple of 16, as the format asks).
    if (l.tiled && uint64_t(l.tileWidth) * l.samples * l.bits % 8 != 0) return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16) && l.samples >= 1 &&
               (l.alpha < 0 || l.alpha >= 1);
    case PHOTOMETRIC_RGB:
        return (l.bits == 8 || l.bits == 16) && l.samples >= 3 && (l.alpha < 0 || l.alpha >= 3);
    case PHOTOMETRIC_PALETTE:
        return (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1 && l.red &&
               l.green && l.blue;
    default:
        return false;
    }
}

// Sample s of pixel x of a row of packed samples, scaled to 8 bits (a palette index as it stands).
inline uint32_t SampleAt(const uint8_t* row, const TLayout& l, uint32_t x, int s)
{
    const uint64_t index = uint64_t(x) * l.samples + uint64_t(s);
    switch (l.bits) {
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return (uint32_t(v) * 255 + 32767) / 65535;
    }
    case 8:
        return row[index];
    default: {
        const uint64_t bit = index * l.bits;
        return (row[bit >> 3] >> (8 - l.bits - (bit & 7))) & ((1u << l.bits) - 1);
    }
    }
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

// One row of the file's samples into straight colour pixels.
void ConvertRow(const uint8_t* row, const TLayout& l, TBpp32* out)
{
    // The common opaque 8-bit kinds without a pass through the general unpacking.
    if (l.bits == 8 && l.alpha < 0 && l.photometric == PHOTOMETRIC_MINISBLACK) {
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t v = row[size_t(x) * l.samples];
            out[x] = TBpp32::FromWord(0xFF000000u | (v << 16) | (v << 8) | v);
        }
        return;
    }
    if (l.bits == 8 && l.alpha < 0 && l.photometric == PHOTOMETRIC_RGB) {
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint8_t* p = row + size_t(x) * l.samples;
            out[x] = TBpp32::FromWord(0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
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
            r = SampleAt(row, l, x, 0);
            g = SampleAt(row, l, x, 1);
            b = SampleAt(row, l, x, 2);
        } else {
            r = grey(SampleAt(row, l, x, 0));
            if (l.photometric == PHOTOMETRIC_MINISWHITE) r = 255 - r;
            g = b = r;
        }
        if (l.alpha >= 0) a = l.bits < 8 ? grey(SampleAt(row, l, x, l.alpha)) : SampleAt(row, l, x, l.alpha);
        out[x] = l.associated ? Straight(r, g, b, a) : TBpp32::FromWord((a << 24) | (r << 16) | (g << 8) | b);
    }
}

// The file's rows one after the other, from strips a scanline at a time or from a row of tiles at a time.
class CRowSource
{
public:
    CRowSource(TIFF* tif, const TLayout& l, CImageBands& out) : tif(tif), l(l), out(out) {}
    ~CRowSource() { out.Give(taken); }

    bool Prepare()
    {
        const tmsize_t line = TIFFScanlineSize(tif);
        const uint64_t packed = (uint64_t(l.width) * l.samples * l.bits + 7) / 8;
        if (line <= 0 || uint64_t(line) < packed) return false;
        lineBytes = size_t(line);
        // A scanline; for tiles, a row of them cut to the picture's rows, and one tile decoded at a time.
        tmsize_t tile = 0;
        if (l.tiled) {
            tile = TIFFTileSize(tif);
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            if (tile <= 0 || tileRow <= 0) return false;
            stripeRows = std::min(l.tileHeight, l.height);
            tileRowBytes = size_t(tileRow);
        }
        const uint64_t bytes = uint64_t(stripeRows) * lineBytes + uint64_t(tile);
        if (!out.Take(bytes)) return false;
        taken = bytes;
        stripe.resize(size_t(stripeRows) * lineBytes);
        tileBuffer.resize(size_t(tile));
        return true;
    }

    // Row y, read in order from 0; null when the data broke there (the bands' stop when a report cancelled).
    const uint8_t* Row(uint32_t y)
    {
        if (!l.tiled) {
            if (TIFFReadScanline(tif, stripe.data(), y, 0) < 0) return nullptr;
            return stripe.data();
        }
        if (y >= stripeTop + stripeRows || !loaded) {
            stripeTop = y - y % l.tileHeight;
            if (!LoadStripe()) return nullptr;
            loaded = true;
        }
        return stripe.data() + size_t(y - stripeTop) * lineBytes;
    }

private:
    bool LoadStripe()
    {
        const uint32_t rows = std::min(l.tileHeight, l.height - stripeTop);
        const uint64_t pixelBits = uint64_t(l.samples) * l.bits;
        const uint32_t across = (l.width + l.tileWidth - 1) / l.tileWidth;
        for (uint32_t t = 0; t < across; ++t) {
            const uint32_t x = t * l.tileWidth;
            if (TIFFReadTile(tif, tileBuffer.data(), x, stripeTop, 0, 0) < 0) return false;
            // A tile's width is a multiple of 16, so each starts on a whole byte of the row.
            const size_t at = size_t(uint64_t(x) * pixelBits / 8);
            const size_t count = std::min(tileRowBytes, lineBytes - at);
            for (uint32_t k = 0; k < rows; ++k)
                std::memcpy(stripe.data() + size_t(k) * lineBytes + at,
                            tileBuffer.data() + size_t(k) * tileRowBytes, count);
            // A row of wide tiles decodes many pixels before its first band: the bar moves between tiles.
            if (!out.Report(99.0 * (double(stripeTop) + double(rows) * (t + 1) / across) / double(l.height)))
                return false;
        }
        return true;
    }

    TIFF* tif;
    const TLayout& l;
    CImageBands& out;
    std::vector<uint8_t> stripe, tileBuffer;
    size_t lineBytes = 0, tileRowBytes = 0;
    uint32_t stripeRows = 1, stripeTop = 0;
    bool loaded = false;
    uint64_t taken = 0;
};

// The rest of band b, from row k on, transparent, and the band committed.
bool CommitCut(CImageBands& out, int b, int k)
{
    for (; k < CImageBands::kBand; ++k)
        std::fill(out.BandRow(k), out.BandRow(k) + out.Width(), TBpp32());
    return out.Commit(b);
}

TPictureRead ReadRows(TIFF* tif, const TLayout& l, CImageBands& out, TPictureInfo& info)
{
    CRowSource source(tif, l, out);
    if (!source.Prepare())
        return out.Stop() != TBandsStop::kNone ? TPictureRead::kStopped : TPictureRead::kBad;
    for (int b = 0; b < out.Bands(); ++b) {
        const int top = b * CImageBands::kBand;
        const int rows = std::min(CImageBands::kBand, int(l.height) - top);
        for (int k = 0; k < rows; ++k) {
            const uint8_t* row = source.Row(uint32_t(top + k));
            if (!row) {
                if (out.Stop() != TBandsStop::kNone) return TPictureRead::kStopped;
                if (info.rowsRead == 0) return TPictureRead::kBad;
                return CommitCut(out, b, k) ? TPictureRead::kCut : TPictureRead::kStopped;
            }
            ConvertRow(row, l, out.BandRow(k));
            ++info.rowsRead;
            info.work += l.width;
        }
        if (!out.Commit(b)) return TPictureRead::kStopped;
    }
    return TPictureRead::kWhole;
}

// Through the library's conversion of every other kind (separate planes, YCbCr, CMYK, Lab, other
// orientations, odd sample sizes), a stretch of rows at a time: whole strips or rows of tiles, so that none
// is decoded twice over, and at least a band. The caller has asked the library whether it converts the file.
TPictureRead ReadColour(TIFF* tif, const TLayout& l, CImageBands& out, TPictureInfo& info)
{
    char message[1024] = {};
    uint32_t unit = l.tileHeight;
    if (!l.tiled) {
        uint32_t perStrip = l.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        unit = perStrip;
    }
    unit = std::clamp<uint32_t>(unit, 1, l.height);
    const uint32_t band = CImageBands::kBand;
    const uint32_t stretch = std::min<uint32_t>((unit + band - 1) / band * band, l.height);
    // The raster of a stretch, and the strip or tile buffer the library makes for each plane.
    const uint64_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const tmsize_t piece = l.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (piece <= 0) return TPictureRead::kBad;
    const uint64_t bytes = uint64_t(stretch) * l.width * 4 + uint64_t(piece) * planes;
    if (!out.Take(bytes)) return TPictureRead::kStopped;
    struct TGive
    {
        CImageBands& out;
        uint64_t bytes;
        ~TGive() { out.Give(bytes); }
    } give{out, bytes};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 1, message)) return TPictureRead::kBad;
    struct TEnd
    {
        TIFFRGBAImage& img;
        ~TEnd() { TIFFRGBAImageEnd(&img); }
    } end{img};
    img.req_orientation = ORIENTATION_TOPLEFT;
    std::vector<uint32_t> raster(size_t(stretch) * l.width);
    for (uint32_t top = 0; top < l.height; top += stretch) {
        const uint32_t rows = std::min(stretch, l.height - top);
        img.row_offset = int(top);
        img.col_offset = 0;
        const bool read = TIFFRGBAImageGet(&img, raster.data(), l.width, rows) != 0;
        if (!read && top == 0) return TPictureRead::kBad;
        for (uint32_t k0 = 0; k0 < rows; k0 += band) {
            const int b = int((top + k0) / band);
            if (!read) return CommitCut(out, b, 0) ? TPictureRead::kCut : TPictureRead::kStopped;
            const uint32_t n = std::min(band, rows - k0);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t* s = raster.data() + size_t(k0 + k) * l.width;
                TBpp32* d = out.BandRow(int(k));
                // The library hands out premultiplied colour.
                for (uint32_t x = 0; x < l.width; ++x)
                    d[x] = Straight(TIFFGetR(s[x]), TIFFGetG(s[x]), TIFFGetB(s[x]), TIFFGetA(s[x]));
            }
            info.rowsRead += int(n);
            info.work += uint64_t(n) * l.width;
            if (!out.Commit(b)) return TPictureRead::kStopped;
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

} // namespace

TPictureRead NReadTiffBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info)
{
    TPictureInfo ignored;
    if (!info) info = &ignored;
    *info = TPictureInfo();
    if (NPictureKind(data, size) != TPictureKind::kTiff) return TPictureRead::kBad;
    std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return TPictureRead::kBad;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLibraryAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    TMemory memory{data, size, 0};
    std::unique_ptr<TIFF, TClose> tif(TIFFClientOpenExt("picture", "r", &memory, ReadProc, WriteProc,
                                                        SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                                        options.get()));
    if (!tif) return TPictureRead::kBad;
    TLayout layout;
    if (!ReadLayout(tif.get(), layout)) return TPictureRead::kBad;
    if (layout.width < 1 || layout.height < 1 || layout.width > uint32_t(CDovid::kMaxResolution) ||
        layout.height > uint32_t(CDovid::kMaxResolution))
        return TPictureRead::kBad;
    info->width = int(layout.width);
    info->height = int(layout.height);
    info->dotsPerMeterX = DotsPerMeter(tif.get());
    const bool rows = RowsRoad(layout);
    if (!rows) {
        // Floating-point samples and the like: the library's conversion takes none of them.
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif.get(), message)) return TPictureRead::kOtherForm;
    }
    if (!out.Begin(info->width, info->height)) return TPictureRead::kStopped;
    return rows ? ReadRows(tif.get(), layout, out, *info) : ReadColour(tif.get(), layout, out, *info);
}

} // namespace vesk
