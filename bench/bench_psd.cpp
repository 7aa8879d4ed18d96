// Writing PSD files: CSavePSD::Save of a 2048 x 2048 document of 12 layers (two folders, two masks) beside
// Magick++ writing the same layers (and the same composite) as an RLE PSD in this program; the CMYK export
// beside the bare lcms2 transform over the same rows; and the PackBits row packer in MB/s. Reading them:
// COpenPSD::Open of the file our writer made beside Magick++ reading the same file, and the channel
// decoders in MB/s (RLE; ZIP beside zlib's uncompress of the same stream); and the open of files of 50
// to 500 nested folders, whose time per record stays flat. The document
// stays inside the resource limits of Debian's ImageMagick policy (layer images of 1024 x 1024).
#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/scratch_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/codec/psd_open.h"
#include "formats/codec/psd_save.h"
#include "formats/codec/psd_util.h"
#include "vesk/core/string_convert.h"

#if KV_HAVE_MAGICKPP
#include <Magick++.h>
#endif

using namespace vesk;

namespace {

// Each layer's block starts at an offset taken modulo kSide - kPart, so it is at most 1023 and the
// block ends by 2047, inside the canvas.
constexpr int kSide = 2048;
constexpr int kPart = 1024;

// Takes over the profile: the handle is closed here and must not be used again by the caller.
// Little CMS is asked twice, first with a null buffer to learn the size, then to fill a buffer of
// that size.
std::vector<uint8_t> ProfileBytes(cmsHPROFILE p)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Sampler that fills the Lab to CMYK table from 16-bit values. Neutral a and b sit at 32768: a
// below it adds to the first ink, a above it to the second, b above it to the third, and b below
// it adds nothing. White (65535, 32768, 32768) gives no ink; L of 0 with neutral a and b gives
// 32767 in the first three and 21845 in the fourth. A zero return would stop the sampling.
int LabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const int dark = 65535 - in[0];
    out[0] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, 32768 - int(in[1]))));
    out[1] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, int(in[1]) - 32768)));
    out[2] = cmsUInt16Number(std::min(65535, dark / 2 + std::max(0, int(in[2]) - 32768)));
    out[3] = cmsUInt16Number(dark / 3);
    return 1;
}

// The way back yields a gray: the mean of the first three inks plus half the fourth, capped at
// 65535 so that L cannot wrap below 0. It is no exact inverse of LabToInk: inks of 32767 three
// times and 21845 come back as L 21846, not 0.
int InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    out[0] = cmsUInt16Number(65535 - std::min(65535, (in[0] + in[1] + in[2]) / 3 + in[3] / 2));
    out[1] = out[2] = 32768;
    return 1;
}

// Builds a small CMYK output profile in memory, so the benchmarks need no profile file. The two
// tables cover both directions, Lab to ink and ink to Lab.
std::vector<uint8_t> CMYKProfile()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    // The version is set before any tag is written, since the library picks a table's stored
    // format by it.
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    const struct
    {
        cmsTagSignature tag;
        int in, out;
        cmsSAMPLER16 sampler;
    } luts[] = {{cmsSigBToA0Tag, 3, 4, LabToInk}, {cmsSigAToB0Tag, 4, 3, InkToLab}};
    for (const auto& l : luts) {
        // The table has 17 nodes along each input axis: 4913 nodes from Lab, 83521 from the four
        // inks. The pipeline owns the stage once it is inserted, and cmsWriteTag keeps a copy of
        // its own, so freeing the pipeline afterwards releases both.
        cmsPipeline* pipe = cmsPipelineAlloc(nullptr, cmsUInt32Number(l.in), cmsUInt32Number(l.out));
        cmsStage* clut =
            cmsStageAllocCLut16bit(nullptr, 17, cmsUInt32Number(l.in), cmsUInt32Number(l.out), nullptr);
        cmsStageSampleCLut16bit(clut, l.sampler, nullptr, 0);
        cmsPipelineInsertStage(pipe, cmsAT_BEGIN, clut);
        cmsWriteTag(p, l.tag, pipe);
        cmsPipelineFree(pipe);
    }
    return ProfileBytes(p);
}

// The document, its two colour profiles and the scratch folder that the benchmarks share. The
// profile bytes stay as members because BM_CmsDoTransform opens them again for its own transform.
struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::vector<uint8_t> srgb, cmyk;
    std::string dir;
    // The pixel layers with the canvas rectangle of their content.
    std::vector<std::pair<const CDovidLayer*, NRECT>> painted;

    TDoc()
    {
        dir = vesk_bench::NScratchFolder("kv_bench_psd_");
        // Callers append a bare file name, so dir carries its slash. If it is empty, the files go
        // to the current directory.
        if (!dir.empty()) dir += "/";
        e.Initialize(kSide, kSide);
        e.SetCheckerBG(false);
        // Bottom first: two pixel layers, folder A (four layers, one masked), folder B (three layers, one
        // masked), one layer on top: ten pixel layers and two folders.
        const int folderAt[2] = {6, 10};
        // A folder comes after its children in this order, so they wait here until the folder
        // exists and has an ID to point at.
        std::vector<CDovidLayer*> pending;
        // Counts pixel layers alone, while i also counts the folders: after folder A at i = 6, the
        // layer at i = 7 is n = 6. The masks at n = 3 and n = 7 therefore fall in folder A and
        // folder B.
        int n = 0;
        for (int i = 0; i < 12; ++i) {
            if (i == folderAt[0] || i == folderAt[1]) {
                CDovidLayer* f = e.AddLayerFolder(false, false);
                for (CDovidLayer* c : pending)
                    c->SetParentID(f->ID());
                pending.clear();
                continue;
            }
            CDovidLayer* l = e.AddLayer32(false, false);
            l->SetName(L"layer " + std::to_wstring(n));
            // Spreads the blocks so that they overlap in part; n = 4 lands at (300, 788).
            const int ox = (n * 331) % (kSide - kPart), oy = (n * 197) % (kSide - kPart);
            Paint(l, ox, oy, n);
            painted.push_back({l, NRECT(ox, oy, kPart, kPart)});
            if (n == 3 || n == 7) {
                // The mask has the size of the canvas, but only a 500 x 300 patch at the corner of
                // the layer's block is written.
                l->CreateMask(kSide, kSide);
                for (int y = oy; y < oy + 300; ++y)
                    for (int x = ox; x < ox + 500; ++x)
                        l->Mask()->img.PixelSet(x, y, TBpp16(x * 97), 65535);
            }
            // Positions 2 to 5 go to folder A and 7 to 9 to folder B. The layers at 0, 1 and 11
            // are left out and stay at the top level.
            if ((i > 1 && i < 6) || (i > 6 && i < 10)) pending.push_back(l);
            ++n;
        }
        e.SetActive(0);
        CDovidEngineCMS* cms = e.CMS();
        cms->InitProfileDispSRGB();
        srgb = ProfileBytes(cmsCreate_sRGBProfile());
        cmyk = CMYKProfile();
        cms->OpenProfileRGB(srgb.data(), unsigned(srgb.size()));
        cms->OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size()));
        cms->SetEnabled(true);
        cms->SetCMYKSoftProof(true);
        // Comes last, once both profiles and both switches are set.
        cms->RefreshTransform();
    }
    ~TDoc()
    {
        // Runs at program exit, since the one instance is a static in Doc. An empty dir means
        // there is no folder to remove.
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }

    // Painting of three textures: flat areas, stripes (runs) and noise (literals).
    static void Paint(CDovidLayer* l, int ox, int oy, int n)
    {
        // A fixed seed per layer gives the same noise on each run, so file sizes and timings stay
        // comparable, while the layers differ from one another.
        uint32_t seed = 0x9E3779B9u * uint32_t(n + 1);
        for (int y = oy; y < oy + kPart; ++y) {
            // Bands are 128 rows high, eight to a block, and n shifts where the cycle starts:
            // layer 1 begins with stripes, then noise, then flat colour.
            const int band = ((y - oy) / 128 + n) % 3;
            for (int x = ox; x < ox + kPart; ++x) {
                uint32_t c;
                if (band == 0) {
                    // Gray level 21 x n; at n = 9 it is 189 (0xBD), so no channel carries into the
                    // next.
                    c = 0xFF000000u | uint32_t(n * 0x151515);
                } else if (band == 1) {
                    // Stripes 8 pixels wide, alternating opaque with an alpha of 192, so the alpha
                    // channel has runs too and the composite has to blend.
                    c = (x / 8) % 2 ? 0xFF202020u : 0xC0E0A060u;
                } else {
                    seed = seed * 1664525u + 1013904223u;
                    // Drops the generator's low 8 bits, which repeat soonest, and forces the pixel
                    // opaque.
                    c = 0xFF000000u | (seed >> 8);
                }
                l->Img32().PixelSet(x, y, TBpp32::FromWord(c));
            }
        }
    }
};

// Built at the first call, so a benchmark picked alone by a filter still finds it. The callers
// reach it before their timed loop, which keeps the painting out of the measurements.
TDoc& Doc()
{
    static TDoc d;
    return d;
}

void BM_SavePSD(benchmark::State& state)
{
    TDoc& d = Doc();
    const nstring path = utf8_to_nstring(d.dir + "ours.psd");
    // Each pass uses a new writer and overwrites the same file.
    for (auto _ : state) {
        CSavePSD w;
        if (!w.Save(path, &d.e, nullptr, TPSDJpegEncoder(), nullptr)) state.SkipWithError("save failed");
    }
}
// Wall time is reported so that waiting for the disk counts as well; CPU time would miss it.
BENCHMARK(BM_SavePSD)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

#if KV_HAVE_MAGICKPP
void BM_MagickWritePSD(benchmark::State& state)
{
    TDoc& d = Doc();
    Magick::InitializeMagick(nullptr);
    // The same composite and layer pixels, prepared once: only the write is timed.
    std::vector<Magick::Image> list;
    {
        // The first image of the list becomes the PSD's merged picture and those after it its
        // layers, so the composite must go in first.
        CImage32 img(kSide, kSide);
        CRasterizeOption opt;
        opt.SetBGColor(d.e);
        d.e.Raster()->Rasterize(&img, opt, nullptr);
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const TBpp32 c = img.PixelGet(x, y);
                uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        list.emplace_back(kSide, kSide, "RGBA", Magick::CharPixel, rgba.data());
        // Only the painted rectangles are handed over, ten layers without the folders and masks.
        // The pixel buffer may go out of scope after each turn, as the image keeps its own copy.
        for (const auto& [layer, r] : d.painted) {
            std::vector<uint8_t> px(size_t(r.width) * r.height * 4);
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const TBpp32 c = layer->Img32().PixelGet(r.x + x, r.y + y);
                    uint8_t* p = &px[(size_t(y) * r.width + x) * 4];
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
                }
            Magick::Image im(size_t(r.width), size_t(r.height), "RGBA", Magick::CharPixel, px.data());
            // The page offset puts the cropped block back at its place on the canvas.
            im.page(Magick::Geometry(size_t(r.width), size_t(r.height), r.x, r.y));
            list.push_back(im);
        }
        for (Magick::Image& im : list) {
            im.compressType(Magick::RLECompression);
            im.depth(8);
        }
    }
    // The "psd:" prefix sets the format regardless of the file's extension.
    const std::string path = "psd:" + d.dir + "magick.psd";
    for (auto _ : state)
        Magick::writeImages(list.begin(), list.end(), path, true);
}
BENCHMARK(BM_MagickWritePSD)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

void BM_SavePSD_CMYK(benchmark::State& state)
{
    TDoc& d = Doc();
    const nstring path = utf8_to_nstring(d.dir + "cmyk.psd");
    // The export is given no profile of its own, only the engine in which TDoc opened the CMYK
    // one.
    for (auto _ : state)
        if (!SavePSD_CMYK(path, &d.e, nullptr, TPSDJpegEncoder(), nullptr))
            state.SkipWithError("export failed");
}
BENCHMARK(BM_SavePSD_CMYK)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The bare colour transform over the same rows, as the export hands them over.
void BM_CmsDoTransform(benchmark::State& state)
{
    TDoc& d = Doc();
    cmsHPROFILE in = cmsOpenProfileFromMem(d.srgb.data(), cmsUInt32Number(d.srgb.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(d.cmyk.data(), cmsUInt32Number(d.cmyk.size()));
    // Intent and flags come from the engine so that both sides do comparable colour work. With
    // cmsFLAGS_NOCACHE the library does not reuse the result of the previous pixel, so runs of
    // equal colour get no shortcut.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_CMYK_16, d.e.CMS()->IntentLCMS(),
                                         d.e.CMS()->TransformFlagLCMS() | cmsFLAGS_NOCACHE);
    CImage32 img(kSide, kSide);
    CRasterizeOption opt;
    opt.SetBGColor(d.e);
    d.e.Raster()->Rasterize(&img, opt, nullptr);
    // Three packed bytes per pixel to match TYPE_RGB_8; alpha is dropped.
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const TBpp32 c = img.PixelGet(x, y);
            uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    std::vector<uint16_t> row(size_t(kSide) * 4);
    // One iteration converts all 2048 rows, so its time can be set against one whole export.
    for (auto _ : state)
        for (int y = 0; y < kSide; ++y) {
            cmsDoTransform(t, &rgb[size_t(y) * kSide * 3], row.data(), kSide);
            benchmark::DoNotOptimize(row.data());
        }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}
BENCHMARK(BM_CmsDoTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PackRLE(benchmark::State& state)
{
    // Rows of a painting: runs, short literals and noise, as one 2048-byte row after another.
    std::vector<uint8_t> in(size_t(kSide) * 2048);
    uint32_t seed = 7;
    for (size_t i = 0; i < in.size(); ++i) {
        // A band is 4096 bytes, two rows: two constant rows, two of five-byte runs, two of noise,
        // then again.
        const size_t band = (i / 4096) % 3;
        seed = seed * 1664525u + 1013904223u;
        in[i] = band == 0 ? 40 : band == 1 ? uint8_t((i / 5) % 2 ? 200 : 10) : uint8_t(seed >> 24);
    }
    std::vector<uint8_t> out;
    // PackBits adds at most about one byte per 128, so twice the input is ample, and clear() keeps
    // the capacity: the timed loop never pays for an allocation here.
    out.reserve(in.size() * 2);
    for (auto _ : state) {
        out.clear();
        // Rows are packed one by one, as PSD stores them, so no run crosses a row boundary.
        for (size_t r = 0; r < in.size(); r += kSide)
            CPSDUtil::PackRLE(in.data() + r, kSide, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked input bytes, so the rate does not depend on how well the data shrinks.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_PackRLE)->Unit(benchmark::kMillisecond);

// The file our writer makes of the document, written once for the readers.
const nstring& WrittenFile()
{
    // Has a name of its own, apart from the files that the write benchmarks keep overwriting.
    static const nstring path = [] {
        TDoc& d = Doc();
        const nstring p = utf8_to_nstring(d.dir + "read.psd");
        CSavePSD w;
        w.Save(p, &d.e, nullptr, TPSDJpegEncoder(), nullptr);
        return p;
    }();
    return path;
}

void BM_OpenPSD(benchmark::State& state)
{
    const nstring& path = WrittenFile();
    CDovidEngineParam param;
    CDovidEngine e{param};
    for (auto _ : state) {
        COpenPSD reader;
        // Twelve is ten pixel layers plus two folders. The engine is reused, so the count also
        // confirms that an open replaces the previous document instead of adding to it.
        if (!reader.Open(path, &e, nullptr) || !reader.Complete() || e.LayerCount() != 12)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenPSD)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A file of depth folders, each inside the one above, around one painted layer, as our writer makes it
// (2 x depth + 1 records); written once per depth.
const nstring& NestedFile(int depth)
{
    // A std::map keeps its elements in place when others are inserted, so references returned
    // earlier stay valid.
    static std::map<int, nstring> files;
    nstring& path = files[depth];
    if (!path.empty()) return path;
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(256, 256);
    CDovidLayer* below = e.AddLayer32(false, false);
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x)
            below->Img32().PixelSet(x, y, TBpp32(200, 60, 30, 255));
    // Wraps from the inside out: each new folder becomes the parent of what was made before it.
    // Depth 2 gives the second folder around the first around the layer, so the engine holds depth
    // + 1 layers.
    for (int i = 0; i < depth; ++i) {
        CDovidLayer* f = e.AddLayerFolder(false, false);
        below->SetParentID(f->ID());
        below = f;
    }
    // Borrows the shared document's scratch folder, so these files are removed together with the
    // others.
    path = utf8_to_nstring(Doc().dir + "nested" + std::to_string(depth) + ".psd");
    CSavePSD w;
    w.Save(path, &e, nullptr, TPSDJpegEncoder(), nullptr);
    return path;
}

// The open of a file of N nested folders, time per record: it stays flat as N grows when the tree is
// built in one pass.
void BM_OpenPSDNestedFolders(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const nstring& path = NestedFile(depth);
    CDovidEngineParam param;
    CDovidEngine e{param};
    for (auto _ : state) {
        COpenPSD reader;
        if (!reader.Open(path, &e, nullptr) || !reader.Complete() || e.LayerCount() != depth + 1)
            state.SkipWithError("open failed");
    }
    state.counters["records"] = double(2 * depth + 1);
    // The rate is records per second over all iterations, and kInvert turns it into seconds per
    // record: 101 records opened in 1 ms would show as about 9.9 microseconds.
    state.counters["per_record"] = benchmark::Counter(
        double(2 * depth + 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenPSDNestedFolders)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

#if KV_HAVE_MAGICKPP
void BM_MagickReadPSD(benchmark::State& state)
{
    const std::string path = "psd:" + nstring_to_utf8(WrittenFile());
    Magick::InitializeMagick(nullptr);
    for (auto _ : state) {
        // Declared inside the loop, so releasing the decoded images is part of the measured time.
        std::vector<Magick::Image> list;
        Magick::readImages(&list, path);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_MagickReadPSD)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
#endif

// A 2048 x 2048 channel of the painting's textures, as the decoders meet it.
const std::vector<uint8_t>& ChannelSamples()
{
    static const std::vector<uint8_t> s = [] {
        std::vector<uint8_t> in(size_t(kSide) * kSide);
        uint32_t seed = 11;
        for (size_t i = 0; i < in.size(); ++i) {
            // Bands of 128 rows, 16 in all, of which five are noise that hardly compresses. The
            // generator steps on every sample, also where its value is not used.
            const size_t band = (i / (size_t(kSide) * 128)) % 3;
            seed = seed * 1664525u + 1013904223u;
            in[i] = band == 0 ? 40 : band == 1 ? uint8_t((i / 8) % 2 ? 200 : 10) : uint8_t(seed >> 24);
        }
        return in;
    }();
    return s;
}

void BM_UnPackRLE(benchmark::State& state)
{
    const std::vector<uint8_t>& in = ChannelSamples();
    std::vector<uint8_t> packed;
    std::vector<uint16_t> table;
    for (size_t r = 0; r < in.size(); r += kSide) {
        // PackRLE appends to its output, so the growth is the packed length of the row, which the
        // decoder needs to find the row's end. Even a row of pure noise takes about 2064 bytes,
        // well within the table's 16 bits.
        const size_t before = packed.size();
        CPSDUtil::PackRLE(in.data() + r, kSide, packed);
        table.push_back(uint16_t(packed.size() - before));
    }
    CImage8 plane(kSide, kSide);
    for (auto _ : state)
        if (!CPSDUtil::UnPackRLE(packed.data(), packed.size(), plane, int64_t(kSide) * kSide, table, 0))
            state.SkipWithError("decode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_UnPackRLE)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> Zipped()
{
    const std::vector<uint8_t>& in = ChannelSamples();
    // n goes in as the buffer's capacity and comes back as the length really written, to which the
    // buffer is then cut.
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, in.data(), uLong(in.size()), 6);
    z.resize(n);
    return z;
}

void BM_UnPackZip(benchmark::State& state)
{
    const std::vector<uint8_t> z = Zipped();
    CImage8 plane(kSide, kSide);
    for (auto _ : state)
        if (!CPSDUtil::UnPackZip(z.data(), z.size(), plane, 2)) state.SkipWithError("decode failed");
    // Counts decoded bytes, as BM_ZlibUncompress does, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ChannelSamples().size()));
}
BENCHMARK(BM_UnPackZip)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const std::vector<uint8_t> z = Zipped();
    std::vector<uint8_t> out(ChannelSamples().size());
    for (auto _ : state) {
        // Set anew on each pass, because uncompress reads it as the room available and overwrites
        // it with the decoded size.
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) state.SkipWithError("failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

} // namespace
