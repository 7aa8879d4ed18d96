// The interchange codecs on their hot paths, each beside the peer the program would otherwise use:
//  - PNG decoding and APNG encoding of a 4096 x 4096 RGBA still and of a 512 x 512 time-lapse rectangle,
//    beside libpng (png_read_image; png_write_image at zlib level 6 with filter none and with its own
//    choice of filters per row, the file sizes beside the times), both into and from
//    BGRA rows like the engine's images;
//  - animated GIF and MP4 export of 60 frames of 1920 x 1080 (MP4 at 10 Mbit/s) beside ffmpeg's own
//    command on the same raw frames (libx264 at its default preset and the same rate; its GIF encoder).
// The peers' commands are timed whole, start-up and reading the raw frames included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/support/scratch_folder.h"
#include "formats/codec/apng.h"
#include "formats/codec/gif_encoder.h"
#include "platform/mp4/mp4_writer.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// A scratch folder of the run's own, removed with what it holds when the program ends.
struct TScratch
{
    std::string path;
    TScratch()
    {
        path = vesk_bench::NScratchFolder("kv_bench_codecs_");
        if (!path.empty()) path += "/";
    }
    ~TScratch()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

const std::string& Folder()
{
    static const TScratch scratch;
    return scratch.path;
}

// A painting-like picture: soft gradients, a few hard-edged shapes and a little grain.
CImage32 Painting(int w, int h, int phase)
{
    CImage32 image;
    image.Resize(w, h);
    uint32_t seed = 12345u + uint32_t(phase);
    for (int y = 0; y < h; ++y) {
        TBpp32* row = image.PixelAddressNC(0, y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29);
            const int cx = x - (w / 3 + phase * 9), cy = y - h / 2;
            const bool disc = cx * cx + cy * cy < (h / 5) * (h / 5);
            const uint8_t r = uint8_t(disc ? 220 : (x * 255 / w + grain) & 255);
            const uint8_t g = uint8_t(disc ? 60 : (y * 255 / h + grain) & 255);
            const uint8_t b = uint8_t(disc ? 40 : ((x + y) * 128 / (w + h) + 64));
            row[x] = TBpp32(b, g, r, uint8_t(y < h / 8 ? x * 255 / w : 255));
        }
    }
    return image;
}

// filtered: libpng's own choice of a filter per row (its default); otherwise filter none.
bool LibpngWrite(const std::string& path, const CImage32& image, bool filtered)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, filtered ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_set_bgr(png);
    std::vector<png_bytep> rows(size_t(image.Height()));
    for (int y = 0; y < image.Height(); ++y)
        rows[size_t(y)] = reinterpret_cast<png_bytep>(image.PixelAddressNC(0, y));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool LibpngRead(const std::string& path, std::vector<uint8_t>& pixels)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    pixels.resize(w * h * 4);
    std::vector<png_bytep> rows(h);
    for (size_t y = 0; y < h; ++y)
        rows[y] = pixels.data() + y * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

const CImage32& Still(int side)
{
    static CImage32 big = Painting(4096, 4096, 0);
    static CImage32 small = Painting(512, 512, 3);
    return side == 4096 ? big : small;
}

std::string StillFile(int side)
{
    const std::string path = Folder() + "still" + std::to_string(side) + ".png";
    if (::access(path.c_str(), R_OK) != 0) CApngEncoder::SavePng(utf8_to_nstring(path), Still(side));
    return path;
}

void PngDecode(benchmark::State& state)
{
    const int side = int(state.range(0));
    const nstring path = utf8_to_nstring(StillFile(side));
    for (auto _ : state) {
        class_array<CImage32, CApngDecoder::kMaxFrames> frames;
        CApngDecoder decoder;
        if (!decoder.Decode(path, &frames) || frames.count != 1) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(frames[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

void PngDecodeLibpng(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::string path = StillFile(side);
    for (auto _ : state) {
        std::vector<uint8_t> pixels;
        if (!LibpngRead(path, pixels)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
}

// The size of the file written, beside the time.
void CountFileBytes(benchmark::State& state, const std::string& path)
{
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void ApngEncode(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::string path = Folder() + "ours.png";
    for (auto _ : state)
        if (!CApngEncoder::SavePng(utf8_to_nstring(path), Still(side))) state.SkipWithError("encode failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
    CountFileBytes(state, path);
}

// Argument 1: libpng's filters (its default), 0: filter none.
void ApngEncodeLibpng(benchmark::State& state)
{
    const int side = int(state.range(0));
    const bool filtered = state.range(1) != 0;
    const std::string path = Folder() + "libpng.png";
    for (auto _ : state)
        if (!LibpngWrite(path, Still(side), filtered)) state.SkipWithError("libpng failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4);
    CountFileBytes(state, path);
}

// A 512 x 512 rectangle of a 4096 x 4096 canvas added to a running recording, as the time-lapse does.
void ApngLapseRectangle(benchmark::State& state)
{
    CApngEncoder encoder;
    const CImage32& canvas = Still(4096);
    encoder.Open(utf8_to_nstring(Folder() + "lapse.png"), 30, 0);
    encoder.Add(canvas, 1);
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 512) % 3584, y = (i / 7 * 512) % 3584;
        ++i;
        if (!encoder.Add(canvas, NRECT(x, y, 512, 512), 1)) state.SkipWithError("encode failed");
    }
    encoder.Close();
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
}

// Processor seconds of every thread of this process (or of the finished children): on a busy machine the
// encoders' threads share the cores with others, so their time is the steadier measure.
double CpuSeconds(int who)
{
    rusage use{};
    ::getrusage(who, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

constexpr int kFrames = 60, kVideoW = 1920, kVideoH = 1080;

const std::vector<CImage32>& VideoFrames()
{
    static const std::vector<CImage32> frames = [] {
        std::vector<CImage32> out(kFrames);
        for (int i = 0; i < kFrames; ++i)
            out[size_t(i)].Copy(Painting(kVideoW, kVideoH, i));
        return out;
    }();
    return frames;
}

// The frames as one raw file, in the byte order the peer is told.
std::string RawFrames(bool rgba)
{
    const std::string path = Folder() + (rgba ? "frames.rgba" : "frames.bgra");
    if (::access(path.c_str(), R_OK) == 0) return path;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<uint8_t> row(size_t(kVideoW) * 4);
    for (const CImage32& frame : VideoFrames())
        for (int y = 0; y < kVideoH; ++y) {
            const TBpp32* src = frame.PixelAddressNC(0, y);
            for (int x = 0; x < kVideoW; ++x) {
                uint8_t* p = row.data() + size_t(x) * 4;
                p[0] = rgba ? src[x].r : src[x].b;
                p[1] = src[x].g;
                p[2] = rgba ? src[x].b : src[x].r;
                p[3] = src[x].a;
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
    std::fclose(f);
    return path;
}

// The frames as R, G, B, A bytes, as the GIF export hands them over.
const std::vector<std::vector<uint8_t>>& GifFrames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (const CImage32& frame : VideoFrames()) {
            std::vector<uint8_t> bytes(size_t(kVideoW) * kVideoH * 4);
            for (int y = 0; y < kVideoH; ++y)
                for (int x = 0; x < kVideoW; ++x) {
                    const TBpp32 c = frame.PixelGetNC(x, y);
                    uint8_t* p = bytes.data() + (size_t(y) * kVideoW + size_t(x)) * 4;
                    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
                }
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return frames;
}

void GifExport(benchmark::State& state)
{
    auto& frames = GifFrames();
    const std::string path = Folder() + "ours.gif";
    const double before = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        msf_gif_alpha_threshold = 0;
        msf_gif_repeat_count = 0;
        msf_gif_state gif = {};
        msf_gif_begin(&gif, kVideoW, kVideoH);
        for (const auto& f : frames)
            msf_gif_frame(&gif, const_cast<uint8_t*>(f.data()), 3, 16, kVideoW * 4);
        msf_gif_result result = msf_gif_end(&gif);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!result.data || !out) state.SkipWithError("gif failed");
        if (out) {
            std::fwrite(result.data, 1, result.dataSize, out);
            std::fclose(out);
        }
        msf_gif_free(result);
    }
    state.counters["all_threads_cpu_s"] = (CpuSeconds(RUSAGE_SELF) - before) / double(state.iterations());
}

void Mp4Export(benchmark::State& state)
{
    auto& frames = VideoFrames();
    const nstring path = utf8_to_nstring(Folder() + "ours.mp4");
    const double before = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        Mp4Writer writer;
        if (!writer.Initialize(path, kVideoW, kVideoH, 10000000, 30)) state.SkipWithError("mp4 failed");
        for (const CImage32& f : frames)
            writer.WriteFrame(reinterpret_cast<const uint8_t*>(f.PixelAddressNC(0, 0)));
        if (!writer.Finalize()) state.SkipWithError("mp4 failed");
    }
    state.counters["all_threads_cpu_s"] = (CpuSeconds(RUSAGE_SELF) - before) / double(state.iterations());
}

void PeerCommand(benchmark::State& state, const std::string& command)
{
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["all_threads_cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - before) / double(state.iterations());
}

void GifExportFfmpeg(benchmark::State& state)
{
    const std::string raw = RawFrames(true);
    PeerCommand(state, "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -r 30 -i " + raw +
                           " -f gif " + Folder() + "ffmpeg.gif");
}

void Mp4ExportFfmpeg(benchmark::State& state)
{
    const std::string raw = RawFrames(false);
    PeerCommand(state, "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i " + raw +
                           " -c:v libx264 -profile:v high -b:v 10M -pix_fmt yuv420p " + Folder() +
                           "ffmpeg.mp4");
}

} // namespace

BENCHMARK(PngDecode)->Arg(4096)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeLibpng)->Arg(4096)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(ApngEncode)->Arg(4096)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(ApngEncodeLibpng)
    ->Args({4096, 0})
    ->Args({512, 0})
    ->Args({4096, 1})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ApngLapseRectangle)->Unit(benchmark::kMillisecond);
BENCHMARK(GifExport)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GifExportFfmpeg)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Mp4Export)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mp4ExportFfmpeg)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
