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

const TDeflateTiff& DeflateTiff()
{
    static TDeflateTiff file;
    if (!file.path.empty()) return file;
    const std::string folder = vesk_bench::NScratchFolder("bench_tiff_");
    file.path = folder + "/deflate.tif";
    TIFF* tif = TIFFOpen(file.path.c_str(), "w");
    if (!tif) return file;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kTiffWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kTiffHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 80u);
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
    FILE* f = std::fopen(file.path.c_str(), "rb");
    if (!f) return file;
    std::fseek(f, 0, SEEK_END);
    file.bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(file.bytes.data(), 1, file.bytes.size(), f) != file.bytes.size()) file.bytes.clear();
    std::fclose(f);
    return file;
}

void BM_TiffDeflateBandReader(benchmark::State& state)
{
    const TDeflateTiff& file = DeflateTiff();
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        TPictureInfo info;
        if (NReadTiffBands(file.bytes.data(), file.bytes.size(), bands, &info) != TPictureRead::kWhole)
            state.SkipWithError("not read");
    }
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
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
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

// The toolkit road: the toolkit's reader decodes the picture whole, which is then copied into the bands.
void BM_TiffDeflateToolkitRead(benchmark::State& state)
{
    NeedApplication();
    const TDeflateTiff& file = DeflateTiff();
    const QByteArray data(reinterpret_cast<const char*>(file.bytes.data()), qsizetype(file.bytes.size()));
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
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

constexpr int kCmykWidth = 4000, kCmykHeight = 3000;

const std::vector<uint8_t>& CmykTiff()
{
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const std::string path = vesk_bench::NScratchFolder("bench_tiff_cmyk_") + "/cmyk.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return bytes;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kCmykWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kCmykHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(kCmykHeight));
    std::vector<uint8_t> row(size_t(kCmykWidth) * 4);
    for (int y = 0; y < kCmykHeight; ++y) {
        for (int x = 0; x < kCmykWidth; ++x)
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + c] = uint8_t((x * (c + 1) + y * (4 - c)) >> 5);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    std::remove(path.c_str());
    return bytes;
}

void BM_TiffCmykOneStripBandReader(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = CmykTiff();
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        TPictureInfo info;
        if (NReadTiffBands(bytes.data(), bytes.size(), bands, &info) != TPictureRead::kWhole)
            state.SkipWithError("not read");
    }
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kCmykWidth) * kCmykHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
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
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "rm");
        if (!tif) {
            state.SkipWithError("not opened");
            break;
        }
        std::vector<uint32_t> raster(size_t(kCmykWidth) * kCmykHeight);
        if (!TIFFReadRGBAImageOriented(tif, kCmykWidth, kCmykHeight, raster.data(), ORIENTATION_TOPLEFT, 1))
            state.SkipWithError("not converted");
        TIFFClose(tif);
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        bands.Begin(kCmykWidth, kCmykHeight);
        for (int b = 0; b < bands.Bands(); ++b) {
            const int top = b * CImageBands::kBand;
            const int rows = std::min(CImageBands::kBand, kCmykHeight - top);
            for (int k = 0; k < rows; ++k) {
                const uint32_t* s = raster.data() + size_t(top + k) * kCmykWidth;
                TBpp32* out = bands.BandRow(k);
                for (int x = 0; x < kCmykWidth; ++x)
                    out[x] = TBpp32::FromWord(0xFF000000u | TIFFGetR(s[x]) << 16 | TIFFGetG(s[x]) << 8 |
                                              TIFFGetB(s[x]));
            }
            bands.Commit(b);
        }
    }
    std::remove(path.c_str());
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kCmykWidth) * kCmykHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

// The planar TIFF of rows per strip, written once by libtiff: the same smooth picture with noise, each plane
// whole before the next; deflated RGB, or (jpeg) JPEG-compressed YCbCr, its colour difference planes whole.
const TDeflateTiff& PlanarTiff(uint32_t rowsPerStrip, bool jpeg = false)
{
    static std::map<std::pair<uint32_t, bool>, TDeflateTiff> files;
    TDeflateTiff& file = files[{rowsPerStrip, jpeg}];
    if (!file.path.empty()) return file;
    file.path = vesk_bench::NScratchFolder("bench_tiff_planar_") + "/planar.tif";
    TIFF* tif = TIFFOpen(file.path.c_str(), "w");
    if (!tif) return file;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kTiffWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kTiffHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, jpeg ? COMPRESSION_JPEG : COMPRESSION_ADOBE_DEFLATE);
    if (jpeg)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    else
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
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
    FILE* f = std::fopen(file.path.c_str(), "rb");
    if (!f) return file;
    std::fseek(f, 0, SEEK_END);
    file.bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(file.bytes.data(), 1, file.bytes.size(), f) != file.bytes.size()) file.bytes.clear();
    std::fclose(f);
    return file;
}

void BM_TiffPlanarBandReader(benchmark::State& state)
{
    const TDeflateTiff& file = PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        TPictureInfo info;
        if (NReadTiffBands(file.bytes.data(), file.bytes.size(), bands, &info) != TPictureRead::kWhole)
            state.SkipWithError("not read");
    }
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

// The library's whole-picture read of the planar file (the road before the band reader took planes), its
// raster then copied into the bands.
void BM_TiffPlanarLibraryWhole(benchmark::State& state)
{
    const TDeflateTiff& file = PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(file.path.c_str(), "rm");
        if (!tif) {
            state.SkipWithError("not opened");
            break;
        }
        std::vector<uint32_t> raster(size_t(kTiffWidth) * kTiffHeight);
        if (!TIFFReadRGBAImageOriented(tif, kTiffWidth, kTiffHeight, raster.data(), ORIENTATION_TOPLEFT, 1))
            state.SkipWithError("not converted");
        TIFFClose(tif);
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        bands.Begin(kTiffWidth, kTiffHeight);
        for (int b = 0; b < bands.Bands(); ++b) {
            const int top = b * CImageBands::kBand;
            const int rows = std::min(CImageBands::kBand, kTiffHeight - top);
            for (int k = 0; k < rows; ++k) {
                const uint32_t* s = raster.data() + size_t(top + k) * kTiffWidth;
                TBpp32* out = bands.BandRow(k);
                for (int x = 0; x < kTiffWidth; ++x)
                    out[x] = TBpp32::FromWord(0xFF000000u | TIFFGetR(s[x]) << 16 | TIFFGetG(s[x]) << 8 |
                                              TIFFGetB(s[x]));
            }
            bands.Commit(b);
        }
    }
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TiffPlanarToolkitRead(benchmark::State& state)
{
    NeedApplication();
    const TDeflateTiff& file = PlanarTiff(uint32_t(state.range(0)), state.range(1) != 0);
    const QByteArray data(reinterpret_cast<const char*>(file.bytes.data()), qsizetype(file.bytes.size()));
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
    state.counters["rows_per_strip"] = double(state.range(0));
    state.counters["jpeg_ycbcr"] = double(state.range(1));
    state.counters["Mpixels_per_s"] = benchmark::Counter(double(kTiffWidth) * kTiffHeight / 1e6,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_TiffCmykOneStripBandReader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffCmykOneStripLibraryWhole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffDeflateBandReader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffDeflateScanlineLoop)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffDeflateToolkitRead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OldToolkitRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewBandReader)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffPlanarBandReader)
    ->Args({kTiffHeight, 0})
    ->Args({80, 0})
    ->Args({kTiffHeight, 1})
    ->Args({80, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffPlanarLibraryWhole)
    ->Args({kTiffHeight, 0})
    ->Args({80, 0})
    ->Args({kTiffHeight, 1})
    ->Args({80, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiffPlanarToolkitRead)
    ->Args({kTiffHeight, 0})
    ->Args({80, 0})
    ->Args({kTiffHeight, 1})
    ->Args({80, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
