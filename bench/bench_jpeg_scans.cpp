// The picture open's band readers beside the roads they replaced.
//
// The open of a progressive JPEG of 100, 1,000 and 10,000 scans (a 1024 x 1024 grey picture whose last
// refinement scan is repeated), through the toolkit's reader as the picture open took it (one read that
// decodes every scan) beside the band reader of the open road (every scan counted, stopped at its work
// limit). The counters give the scans and the 8 x 8 blocks each road decoded: the old road's time grows
// with the scans without end, the new one's up to the limit and no further.
//
// The open of a 4000 x 3000 RGB TIFF of 8 bits, deflated with the horizontal predictor in strips of 80 rows,
// into the bands of a tile image: the band reader (whole strips), the band reader's former loop (a scanline
// at a time, kept here only) and the toolkit's reader with its picture copied into the bands, as the
// toolkit road of the open does.
//
// The open of a 4000 x 3000 CMYK TIFF in one LZW strip, which goes through the library's colour conversion:
// the band reader (the strip's rows decoded a band at a time, each band converted by the library and
// placed) beside the library's own read of the whole picture (the strip decoded whole, then converted
// whole into a raster of its size) copied into the bands: the peer holds the picture twice over, the band
// reader a band of it.
//
// The open of a 4000 x 3000 RGB TIFF of 8 bits in separate planes, deflated (one strip a plane, and strips of
// 80 rows): the band reader (a decoder for each plane, each plane's rows inflated in order once) beside the
// toolkit's reader and the library's whole-picture read, each copied into the bands. The same for the
// picture as JPEG-compressed YCbCr in separate planes (the band reader a JPEG decoder for each plane, a row
// at a time, and the library's YCbCr conversion of each row; the library decodes each plane's strip whole).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <tiffio.h>

#include "bench/support/scratch_folder.h"
#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/picture_read.h"
#include "tests/formats/codec/picture_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

constexpr int kSide = 1024;

const vesk_picture_test::TBytes& File(int scans)
{
    static std::map<int, vesk_picture_test::TBytes> files;
    auto& bytes = files[scans];
    if (bytes.empty()) {
        const auto base = vesk_picture_test::Jpeg(kSide, kSide, 1, true,
                                                  [](int x, int y) { return uint8_t((x ^ y) & 0xF0); });
        bytes = vesk_picture_test::ManyScans(base, scans);
    }
    return bytes;
}

// The toolkit's image plugins are found through the application's library paths.
void NeedApplication()
{
    static int argc = 1;
    static char name[] = "bench_jpeg_scans";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

void BM_OldToolkitRead(benchmark::State& state)
{
    NeedApplication();
    const auto& bytes = File(int(state.range(0)));
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("the toolkit read nothing");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["scans"] = double(state.range(0));
    state.counters["file_KB"] = double(bytes.size()) / 1024.0;
}

void BM_NewBandReader(benchmark::State& state)
{
    const auto& bytes = File(int(state.range(0)));
    TPictureInfo info;
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        const TPictureRead read = NReadJpegBands(bytes.data(), bytes.size(), bands, &info);
        if (read != TPictureRead::kWhole && read != TPictureRead::kScans) state.SkipWithError("not read");
    }
    state.counters["scans"] = double(info.scansRead);
    state.counters["blocks"] = double(info.work);
    state.counters["file_KB"] = double(bytes.size()) / 1024.0;
}

constexpr int kTiffWidth = 4000, kTiffHeight = 3000;

// The TIFF's path and bytes, written once by libtiff: a smooth picture with a few bits of noise in every
// sample, which deflates to about half its size as a painting or a photograph does.
struct TDeflateTiff
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// The layout of a TIFF of 8-bit samples that libtiff writes.
struct TTiffLayout
{
    int width = 0, height = 0;
    int samples = 0;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE; // PREDICTOR_NONE: no predictor tag
    uint32_t rowsPerStrip = 0;
    bool fullColour = false; // YCbCr whose colour differences are not subsampled
};

// A TIFF of the layout opened for writing at path, its tags set; null when it cannot be made.
TIFF* NewTiff(const std::string& path, const TTiffLayout& layout)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(layout.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(layout.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.fullColour) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    return tif;
}

// The bytes of the file at path; empty when it cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

// The rate of a picture of width x height read once an iteration.
void CountPixels(benchmark::State& state, int width, int height)
{
    state.counters["Mpixels_per_s"] =
        benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The band reader on the TIFF's bytes, once an iteration.
void ReadTiffBands(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        TPictureInfo info;
        if (NReadTiffBands(bytes.data(), bytes.size(), bands, &info) != TPictureRead::kWhole)
            state.SkipWithError("not read");
    }
}

// The library's whole-picture read of the TIFF at path, of width x height, its raster then copied into the
// bands, once an iteration.
void ReadTiffWholeIntoBands(benchmark::State& state, const std::string& path, int width, int height)
{
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "rm");
        if (!tif) {
            state.SkipWithError("not opened");
            break;
        }
        std::vector<uint32_t> raster(size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
            state.SkipWithError("not converted");
        TIFFClose(tif);
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        bands.Begin(width, height);
        for (int b = 0; b < bands.Bands(); ++b) {
            const int top = b * CImageBands::kBand;
            const int rows = std::min(CImageBands::kBand, height - top);
            for (int k = 0; k < rows; ++k) {
                const uint32_t* s = raster.data() + size_t(top + k) * width;
                TBpp32* out = bands.BandRow(k);
                for (int x = 0; x < width; ++x)
                    out[x] = TBpp32::FromWord(0xFF000000u | TIFFGetR(s[x]) << 16 | TIFFGetG(s[x]) << 8 |
                                              TIFFGetB(s[x]));
            }
            bands.Commit(b);
        }
    }
}

// The toolkit road: the toolkit's reader decodes the TIFF's bytes whole, which are then copied into the
// bands, once an iteration.
void ReadToolkitIntoBands(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    NeedApplication();
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "tiff");
        const QImage image = reader.read();
        if (image.isNull()) {
            state.SkipWithError("the toolkit read nothing");
            break;
        }
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        bands.Begin(image.width(), image.height());
        for (int b = 0; b < bands.Bands(); ++b) {
            const int top = b * CImageBands::kBand;
            const int rows = std::min(CImageBands::kBand, image.height() - top);
            const QImage part =
                image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_ARGB32);
            for (int k = 0; k < rows; ++k)
                std::memcpy(bands.BandRow(k), part.constScanLine(k), size_t(part.width()) * sizeof(TBpp32));
            bands.Commit(b);
        }
    }
}

const TDeflateTiff& DeflateTiff()
{
    static TDeflateTiff file;
    if (!file.path.empty()) return file;
    const std::string folder = vesk_bench::NScratchFolder("bench_tiff_");
    file.path = folder + "/deflate.tif";
    TIFF* tif = NewTiff(file.path, {.width = kTiffWidth,
                                    .height = kTiffHeight,
                                    .samples = 3,
                                    .compression = COMPRESSION_ADOBE_DEFLATE,
                                    .predictor = PREDICTOR_HORIZONTAL,
                                    .rowsPerStrip = 80u});
    if (!tif) return file;
    std::vector<uint8_t> row(size_t(kTiffWidth) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kTiffHeight; ++y) {
        for (int x = 0; x < kTiffWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                row[size_t(x) * 3 + c] = uint8_t(((x * (c + 1) + y * (3 - c)) >> 4) + (noise >> 28));
            }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    file.bytes = FileBytes(file.path);
    return file;
}

void BM_TiffDeflateBandReader(benchmark::State& state)
{
    ReadTiffBands(state, DeflateTiff().bytes);
    CountPixels(state, kTiffWidth, kTiffHeight);
}

// The band reader's loop before whole strips: a scanline at a time from the mapped file, each row unpacked
// into the band and the band committed.
void BM_TiffDeflateScanlineLoop(benchmark::State& state)
{
    const TDeflateTiff& file = DeflateTiff();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(file.path.c_str(), "r");
        if (!tif) {
            state.SkipWithError("not opened");
            break;
        }
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        bands.Begin(kTiffWidth, kTiffHeight);
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
        for (int b = 0; b < bands.Bands(); ++b) {
            const int rows = std::min(CImageBands::kBand, kTiffHeight - b * CImageBands::kBand);
            for (int k = 0; k < rows; ++k) {
                if (TIFFReadScanline(tif, line.data(), uint32_t(b * CImageBands::kBand + k), 0) < 0)
                    state.SkipWithError("a row broke");
                TBpp32* out = bands.BandRow(k);
                for (int x = 0; x < kTiffWidth; ++x) {
                    const uint8_t* p = line.data() + size_t(x) * 3;
                    out[x] =
                        TBpp32::FromWord(0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
                }
            }
            bands.Commit(b);
        }
        TIFFClose(tif);
    }
    CountPixels(state, kTiffWidth, kTiffHeight);
}

void BM_TiffDeflateToolkitRead(benchmark::State& state)
{
    ReadToolkitIntoBands(state, DeflateTiff().bytes);
    CountPixels(state, kTiffWidth, kTiffHeight);
}

constexpr int kCmykWidth = 4000, kCmykHeight = 3000;

const std::vector<uint8_t>& CmykTiff()
{
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const std::string path = vesk_bench::NScratchFolder("bench_tiff_cmyk_") + "/cmyk.tif";
    TIFF* tif = NewTiff(path, {.width = kCmykWidth,
                               .height = kCmykHeight,
                               .samples = 4,
                               .photometric = PHOTOMETRIC_SEPARATED,
                               .compression = COMPRESSION_LZW,
                               .rowsPerStrip = uint32_t(kCmykHeight)});
    if (!tif) return bytes;
    std::vector<uint8_t> row(size_t(kCmykWidth) * 4);
    for (int y = 0; y < kCmykHeight; ++y) {
        for (int x = 0; x < kCmykWidth; ++x)
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + c] = uint8_t((x * (c + 1) + y * (4 - c)) >> 5);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    bytes = FileBytes(path);
    std::remove(path.c_str());
    return bytes;
}

void BM_TiffCmykOneStripBandReader(benchmark::State& state)
{
    ReadTiffBands(state, CmykTiff());
    CountPixels(state, kCmykWidth, kCmykHeight);
}

// The library's whole-picture read from the same bytes in memory, its raster then copied into the bands.
void BM_TiffCmykOneStripLibraryWhole(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CmykTiff();
    const std::string path = vesk_bench::NScratchFolder("bench_tiff_cmyk_whole_") + "/cmyk.tif";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        state.SkipWithError("not written");
    if (f) std::fclose(f);
    ReadTiffWholeIntoBands(state, path, kCmykWidth, kCmykHeight);
    std::remove(path.c_str());
    CountPixels(state, kCmykWidth, kCmykHeight);
}

// The planar TIFF of rows per strip, written once by libtiff: the same smooth picture with noise, each plane
// whole before the next; deflated RGB, or (jpeg) JPEG-compressed YCbCr, its colour difference planes whole.
const TDeflateTiff& PlanarTiff(uint32_t rowsPerStrip, bool jpeg = false)
{
    static std::map<std::pair<uint32_t, bool>, TDeflateTiff> files;
    TDeflateTiff& file = files[{rowsPerStrip, jpeg}];
    if (!file.path.empty()) return file;
    file.path = vesk_bench::NScratchFolder("bench_tiff_planar_") + "/planar.tif";
    TIFF* tif = NewTiff(file.path, {.width = kTiffWidth,
                                    .height = kTiffHeight,
                                    .samples = 3,
                                    .photometric = jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB,
                                    .planar = PLANARCONFIG_SEPARATE,
                                    .compression = jpeg ? COMPRESSION_JPEG : COMPRESSION_ADOBE_DEFLATE,
                                    .predictor = jpeg ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL,
                                    .rowsPerStrip = rowsPerStrip,
                                    .fullColour = jpeg});
    if (!tif) return file;
    std::vector<uint8_t> row(static_cast<size_t>(kTiffWidth));
    uint32_t noise = 12345;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kTiffHeight; ++y) {
            for (int x = 0; x < kTiffWidth; ++x) {
                noise = noise * 1664525u + 1013904223u;
                row[size_t(x)] = uint8_t(((x * (c + 1) + y * (3 - c)) >> 4) + (noise >> 28));
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(c));
        }
    TIFFClose(tif);
    file.bytes = FileBytes(file.path);
    return file;
}

void BM_TiffPlanarBandReader(benchmark::State& state)
{
    ReadTiffBands(state, PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0).bytes);
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    CountPixels(state, kTiffWidth, kTiffHeight);
}

// The library's whole-picture read of the planar file (the road before the band reader took planes), its
// raster then copied into the bands.
void BM_TiffPlanarLibraryWhole(benchmark::State& state)
{
    ReadTiffWholeIntoBands(state, PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0).path, kTiffWidth,
                           kTiffHeight);
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    CountPixels(state, kTiffWidth, kTiffHeight);
}

void BM_TiffPlanarToolkitRead(benchmark::State& state)
{
    ReadToolkitIntoBands(state, PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0).bytes);
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    CountPixels(state, kTiffWidth, kTiffHeight);
}

constexpr int kTallSide = 10000;

// A TIFF of kTallSide² in one deflated tile, written once by libtiff: the smooth picture with noise as Lab,
// or (ycbcr) as YCbCr in blocks of 2 x 2. Written a row at a time as one strip, whose stored bytes are those
// of a tile of the whole picture, then stored again as that tile.
const std::vector<uint8_t>& TallColourTile(bool ycbcr)
{
    static std::map<bool, std::vector<uint8_t>> files;
    std::vector<uint8_t>& bytes = files[ycbcr];
    if (!bytes.empty()) return bytes;
    const std::string folder = vesk_bench::NScratchFolder("bench_tiff_tall_");
    const TTiffLayout layout = {.width = kTallSide,
                                .height = kTallSide,
                                .samples = 3,
                                .photometric = uint16_t(ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_CIELAB),
                                .compression = COMPRESSION_ADOBE_DEFLATE,
                                .rowsPerStrip = uint32_t(kTallSide)};
    TIFF* strip = NewTiff(folder + "/strip.tif", layout);
    if (!strip) return bytes;
    // A subsampled row is half a row of blocks: two luma samples of each block, then (on the block's lower
    // row) two more and its colour differences.
    const tmsize_t line = TIFFScanlineSize(strip);
    std::vector<uint8_t> row(size_t(std::max<tmsize_t>(line, 0)));
    uint32_t noise = 12345;
    for (int y = 0; y < kTallSide; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            row[i] = uint8_t(((int(i % 3000) + y) >> 5) + (noise >> 28));
        }
        TIFFWriteScanline(strip, row.data(), uint32_t(y), 0);
    }
    TIFFClose(strip);
    strip = TIFFOpen((folder + "/strip.tif").c_str(), "r");
    if (!strip) return bytes;
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(strip, 0)));
    raw.resize(size_t(std::max<tmsize_t>(TIFFReadRawStrip(strip, 0, raw.data(), tmsize_t(raw.size())), 0)));
    TIFFClose(strip);
    TIFF* tile = NewTiff(folder + "/tile.tif", layout);
    if (!tile) return bytes;
    TIFFUnsetField(tile, TIFFTAG_ROWSPERSTRIP);
    TIFFSetField(tile, TIFFTAG_TILEWIDTH, uint32_t(kTallSide));
    TIFFSetField(tile, TIFFTAG_TILELENGTH, uint32_t(kTallSide));
    const bool written = TIFFWriteRawTile(tile, 0, raw.data(), tmsize_t(raw.size())) >= 0;
    TIFFClose(tile);
    if (written) bytes = FileBytes(folder + "/tile.tif");
    return bytes;
}

// YCbCr of kTallSide² in separate planes of a JPEG codec, one tile a plane, the colour differences in blocks
// of 2 x 2: the smooth picture with noise, written once by libtiff.
const std::vector<uint8_t>& TallJpegPlanesTile()
{
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const std::string path = vesk_bench::NScratchFolder("bench_tiff_tall_planes_") + "/planes.tif";
    TIFF* tif = NewTiff(path, {.width = kTallSide,
                               .height = kTallSide,
                               .samples = 3,
                               .photometric = PHOTOMETRIC_YCBCR,
                               .planar = PLANARCONFIG_SEPARATE,
                               .compression = COMPRESSION_JPEG});
    if (!tif) return bytes;
    TIFFUnsetField(tif, TIFFTAG_ROWSPERSTRIP);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(kTallSide));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(kTallSide));
    // A colour difference plane's tile holds the tile over the subsampling, at the stride of a whole row.
    const size_t line = size_t(std::max<tmsize_t>(TIFFTileRowSize(tif), 0));
    bool ok = line > 0;
    uint32_t noise = 12345;
    for (uint16_t s = 0; s < 3 && ok; ++s) {
        const int rows = s ? kTallSide / 2 : kTallSide, columns = s ? kTallSide / 2 : kTallSide;
        std::vector<uint8_t> plane(line * size_t(rows), 128);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                noise = noise * 1664525u + 1013904223u;
                plane[size_t(y) * line + size_t(x)] =
                    uint8_t(((x * (s + 1) + y * (3 - s)) >> 5) + (noise >> 28));
            }
        ok = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, 0, 0, 0, s), plane.data(),
                                  tmsize_t(plane.size())) >= 0;
    }
    TIFFClose(tif);
    if (ok) bytes = FileBytes(path);
    return bytes;
}

// The band reader on a colour tile far taller than a band: Lab (0) and subsampled YCbCr (1), which the
// library's routine converts, and YCbCr in planes of a JPEG codec (2).
void BM_TiffTallColourTileBandReader(benchmark::State& state)
{
    ReadTiffBands(state, state.range(0) == 2 ? TallJpegPlanesTile() : TallColourTile(state.range(0) == 1));
    state.counters["kind"] = double(state.range(0));
    CountPixels(state, kTallSide, kTallSide);
}

// The TIFF reads' medians of seven runs in milliseconds of real time.
void TiffMedians(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

// The planar reads' medians of five runs, with one strip a plane and strips of 80 rows, of deflated RGB
// and of JPEG YCbCr.
void PlanarMedians(benchmark::internal::Benchmark* b)
{
    b->Args({kTiffHeight, 0})
        ->Args({80, 0})
        ->Args({kTiffHeight, 1})
        ->Args({80, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_TiffCmykOneStripBandReader)->Apply(TiffMedians);
BENCHMARK(BM_TiffCmykOneStripLibraryWhole)->Apply(TiffMedians);
BENCHMARK(BM_TiffDeflateBandReader)->Apply(TiffMedians);
BENCHMARK(BM_TiffDeflateScanlineLoop)->Apply(TiffMedians);
BENCHMARK(BM_TiffDeflateToolkitRead)->Apply(TiffMedians);
BENCHMARK(BM_OldToolkitRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewBandReader)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffPlanarBandReader)->Apply(PlanarMedians);
BENCHMARK(BM_TiffPlanarLibraryWhole)->Apply(PlanarMedians);
BENCHMARK(BM_TiffPlanarToolkitRead)->Apply(PlanarMedians);
BENCHMARK(BM_TiffTallColourTileBandReader)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
