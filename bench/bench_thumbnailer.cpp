// The thumbnailer's cost per thumbnail, for a single-file (.qvp) and a page (.qvz) document of a 4000 x
// 4000 canvas with 20 layers of 32 bits, at the desktop's sizes 128, 256, 512 and 1024:
//   - WholeRun: the installed program as the thumbnail factory starts it, from fork to PNG written;
//   - InProcess: the provider, the drawing and the PNG written, in this process;
// each with the page cache warm and cold (the document dropped with posix_fadvise before every run).
// Counters: bytes_read per call (the bytes this process read through read calls; the page store maps its
// file, so its count is from_disk, the bytes brought in from storage on a cold run) beside the budget, the
// header, description and thumbnail entry plus 64 KiB. The breakdown of one 256 request (the reader's
// I/O and XML parse, the entry's inflate, the resample, the PNG encode) runs as separate stages. Peers:
// gdk-pixbuf-thumbnailer -s 256 on a 256 x 256 PNG of the same thumbnail (a whole run of the same small
// job), and pixman's separable box filter beside Stretch's area average on the same reduction.
//
// The documents are written with the formats' own Qt-free writers: the layer data is there at full size,
// so that a reader that touched it would show in time and bytes. KV_BENCH_THUMB_LAYERS sets the layer
// count (default 20).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvi_xml.h"
#include "formats/native/qvp_header.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pagestore/schema.h"
#include "thumbnail/png_write.h"
#include "thumbnail/thumbnail_provider.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"
#include "vesk/transform/resample.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 4000;

int LayerCount()
{
    const char* v = std::getenv("KV_BENCH_THUMB_LAYERS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 20;
}

// A thumbnail of the canvas: a colour ramp, opaque.
std::vector<uint8_t> ThumbPixels(int w, int h)
{
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            q[0] = uint8_t(x * 255 / w);
            q[1] = uint8_t(y * 255 / h);
            q[2] = uint8_t((x + y) & 0xff);
            q[3] = 255;
        }
    return p;
}

// One layer's pixels: noise over a ramp, so that it compresses as painted layers do, not to nothing.
std::vector<uint8_t> LayerPixels(int n)
{
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    uint32_t s = 1234567u + uint32_t(n);
    for (size_t i = 0; i < p.size(); i += 4) {
        s = s * 1664525u + 1013904223u;
        p[i] = uint8_t(i >> 12);
        p[i + 1] = uint8_t((s >> 28) + n);
        p[i + 2] = uint8_t(i >> 16);
        p[i + 3] = 255;
    }
    return p;
}

struct TDocs
{
    std::string folder, qvp, qvz, png256;
    int64_t qvpBudget = 0, qvzBudget = 0; // header + description + thumbnail entry + 64 KiB
};

int64_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

bool WriteQVP(const std::string& path, int layers, int64_t& budget)
{
    const std::string binPath = path + ".container";
    int64_t thumbEntry = 0;
    {
        vesk::CPackerEncode pack;
        if (!pack.Open(vesk::to_nstring(binPath))) return false;
        const std::vector<uint8_t> thumb = ThumbPixels(256, 256);
        const int64_t before = FileSize(binPath);
        (void)before;
        if (!pack.AddData(thumb.data(), int32_t(thumb.size()), "thumb", 1)) return false;
        for (int n = 0; n < layers; ++n) {
            const std::vector<uint8_t> pixels = LayerPixels(n);
            if (!pack.AddData(pixels.data(), int32_t(pixels.size()), ("layer" + std::to_string(n)).c_str(),
                              1))
                return false;
        }
        if (!pack.Save()) return false;
    }
    std::string xml = "<?xml version=\"1.0\"?><Qvidesk width=\"4000\" height=\"4000\" dpi=\"350\">"
                      "<Thumb width=\"256\" height=\"256\" bin=\"thumb\"/><Layers active=\"0\">";
    for (int n = 0; n < layers; ++n)
        xml += "<Layer name=\"layer " + std::to_string(n) +
               "\" width=\"4000\" height=\"4000\" type=\"32bpp\" bin=\"layer" + std::to_string(n) + "\"/>";
    xml += "</Layers></Qvidesk>";
    std::ifstream bin(binPath, std::ios::binary);
    const std::string container((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    fs::remove(binPath);
    std::string header("qvipack\0\0\0\0\0", 12);
    for (const size_t v : {xml.size(), container.size()})
        for (int i = 0; i < 4; ++i)
            header += char(v >> (8 * i));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << xml << container;
    // The thumbnail entry comes first in the container: its stored size is bounded by its raw size.
    thumbEntry = 256 * 256 * 4 + 64;
    budget = 20 + int64_t(xml.size()) + thumbEntry + 65536;
    return bool(out);
}

bool WriteQVZ(const std::string& path, int layers, int64_t& budget)
{
    fs::remove(path);
    pxvpack::PXVPackerEncode packer;
    if (!packer.Open(vesk::to_nstring(path))) return false;
    packer.AllocVidx(); // the description's stream
    const int64_t thumbVidx = packer.AllocVidx();
    const std::vector<uint8_t> thumb = ThumbPixels(512, 512);
    if (!packer.AddDataCompress(thumb.data(), int(thumb.size()), thumbVidx, false)) return false;
    std::vector<int64_t> layerVidx;
    for (int n = 0; n < layers; ++n) {
        const std::vector<uint8_t> pixels = LayerPixels(n);
        layerVidx.push_back(packer.AllocVidx());
        if (!packer.AddDataCompress(pixels.data(), int(pixels.size()), layerVidx.back(), false)) return false;
    }
    flatbuffers::FlatBufferBuilder builder(1 << 16);
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> list;
    for (int n = 0; n < layers; ++n) {
        const auto name = builder.CreateString("layer " + std::to_string(n));
        pxvinfo::LayerBuilder layer(builder);
        layer.add_name(name);
        layer.add_vidx(layerVidx[size_t(n)]);
        list.push_back(layer.Finish());
    }
    const auto layersTable = pxvinfo::CreateLayers(builder, 0, builder.CreateVector(list));
    const pxvinfo::Thumbnail thumbRef(512, 512, thumbVidx);
    pxvinfo::PXVInfoBuilder info(builder);
    info.add_width(kSide);
    info.add_height(kSide);
    info.add_thumbnail(&thumbRef);
    info.add_layers(layersTable);
    builder.Finish(info.Finish());
    {
        pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(builder.GetBufferPointer(), int(builder.GetSize()));
        writer.Close();
    }
    packer.CommitWithStreamGc();
    // The store's own header page, the description and the thumbnail's pages.
    budget = 65536 + int64_t(builder.GetSize()) + int64_t(thumb.size()) + 65536;
    return true;
}

const TDocs& Docs()
{
    static const TDocs docs = [] {
        TDocs d;
        d.folder = fs::temp_directory_path() / ("kv_bench_thumb_" + std::to_string(getpid()));
        fs::create_directories(d.folder);
        // The path is kept apart: at exit this handler runs after the documents' record is gone. It is set
        // before anything is written, so that a failed set-up leaves nothing either.
        static std::string made;
        made = d.folder;
        std::atexit([] { fs::remove_all(made); });
        d.qvp = d.folder + "/doc.qvp";
        d.qvz = d.folder + "/doc.qvz";
        d.png256 = d.folder + "/thumb256.png";
        const int layers = LayerCount();
        if (!WriteQVP(d.qvp, layers, d.qvpBudget) || !WriteQVZ(d.qvz, layers, d.qvzBudget)) {
            std::fprintf(stderr, "bench_thumbnailer: cannot write the documents into %s\n", d.folder.c_str());
            std::exit(1);
        }
        const std::vector<uint8_t> pixels = ThumbPixels(256, 256);
        std::vector<uint8_t> png;
        if (!kv::NEncodeThumbnailPNG(pixels.data(), 256, 256, png) || !kv::NWriteFileInPlace(d.png256, png))
            std::exit(1);
        return d;
    }();
    return docs;
}

void DropFromCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Bytes this process has read so far: through read calls ("rchar:"), or from storage, which counts the
// pages a mapped file brought in too ("read_bytes:"; only a cold run reads any).
int64_t BytesRead(const char* which = "rchar:")
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == which) return value;
    return -1;
}

int RunProcess(const std::vector<std::string>& argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& Input(int kind)
{
    return kind == 0 ? Docs().qvp : Docs().qvz;
}

void WholeRun(benchmark::State& state)
{
    const std::string& input = Input(int(state.range(0)));
    const std::string size = std::to_string(state.range(1)), out = Docs().folder + "/out_whole.png";
    const bool cold = state.range(2) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(input);
            state.ResumeTiming();
        }
        if (RunProcess({KV_THUMBNAILER, "-s", size, input, out}) != 0)
            state.SkipWithError("the program failed");
    }
    state.SetLabel(std::string(state.range(0) == 0 ? "qvp" : "qvz") + (cold ? " cold" : " warm"));
}

void InProcess(benchmark::State& state)
{
    const std::string& input = Input(int(state.range(0)));
    const double size = double(state.range(1));
    const std::string out = Docs().folder + "/out_in.png";
    const bool cold = state.range(2) != 0;
    int64_t bytes = 0, disk = 0, calls = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropFromCache(input);
            state.ResumeTiming();
        }
        const int64_t before = BytesRead(), diskBefore = BytesRead("read_bytes:");
        std::optional<kv::TThumbnailReply> reply;
        kv::QvzThumbnailProvider().ProvideThumbnailForFileRequest(
            kv::TThumbnailRequest{input, {size, size}, 1},
            [&reply](std::optional<kv::TThumbnailReply> r, std::optional<kv::TThumbnailError>) {
                reply = std::move(r);
            });
        bytes += BytesRead() - before;
        disk += BytesRead("read_bytes:") - diskBefore;
        ++calls;
        if (!reply) {
            state.SkipWithError("no thumbnail");
            break;
        }
        kv::CBitmapContext context(int(reply->contextSize.width), int(reply->contextSize.height));
        reply->drawingBlock(context);
        std::vector<uint8_t> png;
        kv::NEncodeThumbnailPNG(context.Pixels(), context.Width(), context.Height(), png);
        kv::NWriteFileInPlace(out, png);
    }
    state.counters["bytes_read"] = calls ? double(bytes) / double(calls) : 0;
    state.counters["from_disk"] = calls ? double(disk) / double(calls) : 0;
    state.counters["budget"] = double(state.range(0) == 0 ? Docs().qvpBudget : Docs().qvzBudget);
    state.counters["file"] = double(FileSize(input));
    state.SetLabel(std::string(state.range(0) == 0 ? "qvp" : "qvz") + (cold ? " cold" : " warm"));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1})
        for (int size : {128, 256, 512, 1024})
            for (int cold : {0, 1})
                b->Args({kind, size, cold});
}

BENCHMARK(WholeRun)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(InProcess)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// The stages of one single-file 256 request, warm.
void StageQVPHeaderAndDescription(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<char> text;
        int64_t offset = 0;
        benchmark::DoNotOptimize(vesk::qvpthumb::OpenQVPPrepareMem(Docs().qvp, text, &offset, nullptr));
    }
}
BENCHMARK(StageQVPHeaderAndDescription)->Unit(benchmark::kMicrosecond);

void StageQVPXmlParse(benchmark::State& state)
{
    std::vector<char> text;
    int64_t offset = 0;
    vesk::qvpthumb::OpenQVPPrepareMem(Docs().qvp, text, &offset, nullptr);
    for (auto _ : state) {
        TiXmlDocument xml;
        benchmark::DoNotOptimize(vesk::ParseQVIXml(text.data(), text.size() - 1, xml));
    }
}
BENCHMARK(StageQVPXmlParse)->Unit(benchmark::kMicrosecond);

void StageQVPInflateEntry(benchmark::State& state)
{
    std::vector<char> text;
    int64_t offset = 0;
    vesk::qvpthumb::OpenQVPPrepareMem(Docs().qvp, text, &offset, nullptr);
    for (auto _ : state) {
        vesk::TPackerHeader header{};
        uint8_t* data = nullptr;
        if (vesk::CPackerDecode::GetDirect(Docs().qvp, offset, "thumb", header, data, 256 * 256 * 4))
            std::free(data);
    }
}
BENCHMARK(StageQVPInflateEntry)->Unit(benchmark::kMicrosecond);

void StageQVZReader(benchmark::State& state)
{
    for (auto _ : state) {
        vesk::CImage32 image;
        int w = 0, h = 0;
        benchmark::DoNotOptimize(vesk::OpenTARNELThumb(&image, Docs().qvz, &w, &h));
    }
}
BENCHMARK(StageQVZReader)->Unit(benchmark::kMicrosecond);

// The reduction of a stored thumbnail (side range(0)) to range(1), by Stretch's area average.
void StageResample(benchmark::State& state)
{
    const int from = int(state.range(0)), to = int(state.range(1));
    const std::vector<uint8_t> pixels = ThumbPixels(from, from);
    vesk::CImage32 src(from, from), dst(to, to);
    std::memcpy(src.Buffer(), pixels.data(), pixels.size());
    for (auto _ : state)
        vesk::Stretch(&dst, &src, 0, 0, to, to, vesk::StretchAverage);
}
BENCHMARK(StageResample)
    ->Args({256, 128})
    ->Args({512, 128})
    ->Args({512, 256})
    ->Args({256, 1024})
    ->Unit(benchmark::kMicrosecond);

void StagePNGEncode(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<uint8_t> pixels = ThumbPixels(side, side / 2);
    for (auto _ : state) {
        std::vector<uint8_t> png;
        kv::NEncodeThumbnailPNG(pixels.data(), side, side / 2, png);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(StagePNGEncode)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Peer: a real freedesktop thumbnailer doing the same small job as a whole process.
void PeerGdkPixbufThumbnailer(benchmark::State& state)
{
    const std::string out = Docs().folder + "/out_gdk.png";
    for (auto _ : state)
        if (RunProcess({"gdk-pixbuf-thumbnailer", "-s", "256", Docs().png256, out}) != 0) {
            state.SkipWithError("gdk-pixbuf-thumbnailer failed or is not installed");
            break;
        }
}
BENCHMARK(PeerGdkPixbufThumbnailer)->Unit(benchmark::kMillisecond)->MinTime(0.2);

#if KV_HAVE_PIXMAN
// Peer: pixman's separable box filter on the same reduction as StageResample.
void PeerPixmanBox(benchmark::State& state)
{
    const int from = int(state.range(0)), to = int(state.range(1));
    std::vector<uint8_t> pixels = ThumbPixels(from, from), out(size_t(to) * size_t(to) * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, from, from,
                                                   reinterpret_cast<uint32_t*>(pixels.data()), from * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, to, to, reinterpret_cast<uint32_t*>(out.data()), to * 4);
    const double scale = double(from) / double(to);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(src, &t);
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, to, to);
    std::free(params);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(PeerPixmanBox)
    ->Args({256, 128})
    ->Args({512, 128})
    ->Args({512, 256})
    ->Args({256, 1024})
    ->Unit(benchmark::kMicrosecond);
#endif

} // namespace
