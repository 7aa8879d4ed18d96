// Row compositing throughput in megapixels per second: our kernels through the public dispatch
// (GetBltFunc once, Blt per row), beside pixman and QPainter on the same pixels, and a memcpy of the
// destination bytes as the bandwidth limit. Every pass composites 8 rows of 4096 pixels (a working set that
// stays in the level-2 cache); the destination rows are restored (untimed) before each pass, so opaque,
// half-transparent and transparent destinations stay what they are called. The table at the end gives each of
// our kernels as a ratio to its pixman peer and to the memcpy of its destination rows.
#include "vesk/blend/blt_info.h"
#include "vesk/image/image8.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kWidth = 4096;
constexpr int kRows = 8;
// 32768 pixels a pass: 128 KiB of 32-bit destination or 256 KiB of 64-bit destination.
constexpr size_t kPixels = size_t(kWidth) * kRows;

// The values index kDstNames and the dst32, dst64 and pmDst arrays, and loops cast 0 to 2 back to
// this type, so the order here and there must agree.
enum TDstKind { kOpaque, kHalf, kTransparent };
const char* const kDstNames[] = {"opaque", "half", "transparent"};

// The pixels every contender works on, made once with a fixed seed. Source colours are random with
// random alphas (0 to 255, so soft edges, holes and solid parts all occur); destination colours are random
// with the alpha of their kind.
struct TData
{
    std::vector<TBpp32> src32;
    std::vector<TBpp64> src64;
    std::vector<TBpp8> src8;
    std::vector<TBpp16> src16;
    std::vector<TBpp32> dst32[3];
    std::vector<TBpp64> dst64[3];
    CImage8 mask{kWidth, kRows};
#if KV_HAVE_PIXMAN
    std::vector<uint32_t> pmSrc, pmDst[3];
#endif

    TData() : src32(kPixels), src64(kPixels), src8(kPixels), src16(kPixels)
    {
        std::mt19937 gen(20240601);
        auto byte = [&] { return uint8_t(gen() >> 24); };
        for (size_t i = 0; i < kPixels; ++i) {
            src32[i] = TBpp32(byte(), byte(), byte(), byte());
            // The 64-bit source starts from the widened 8-bit colour. The XOR changes just the low
            // byte of a channel, so the colours stay close to the 32-bit ones while using the
            // extra precision. Alpha is left as widened, so holes and solid pixels fall at the
            // same places at both depths.
            const TBpp64 w = Bpp64(src32[i]);
            src64[i] = TBpp64(uint16_t(w.b ^ byte()), uint16_t(w.g ^ byte()), uint16_t(w.r ^ byte()), w.a);
            src8[i] = byte();
            // Multiplying by 257 repeats the byte in both halves (0x12 becomes 0x1212) and the XOR
            // touches the lower half, so the high byte still equals src8[i] and the two coverages
            // agree.
            src16[i] = uint16_t(src8[i] * 257u ^ byte());
        }
        for (int k = 0; k < 3; ++k) {
            dst32[k].resize(kPixels);
            dst64[k].resize(kPixels);
            for (size_t i = 0; i < kPixels; ++i) {
                // kHalf takes 1 to 254, leaving out both ends: a byte of 0 gives 1, 253 gives 254
                // and 254 wraps to 1. An alpha of 0 or 255 would belong to one of the other kinds.
                const uint8_t a = k == kOpaque ? 255 : k == kTransparent ? 0 : uint8_t(1 + byte() % 254);
                dst32[k][i] = TBpp32(byte(), byte(), byte(), a);
                const TBpp64 w = Bpp64(dst32[k][i]);
                // Noise goes into the low alpha byte for kHalf alone, since an opaque destination
                // must keep full alpha and a transparent one zero.
                dst64[k][i] = TBpp64(w.b, w.g, w.r, k == kHalf ? uint16_t(w.a ^ byte()) : w.a);
            }
        }
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kWidth; ++x)
                mask.PixelSetNC(x, y, byte());
#if KV_HAVE_PIXMAN
        // pixman works on premultiplied pixels; the same colours, premultiplied.
        auto premultiply = [](const TBpp32& p) {
            // A channel is scaled by alpha / 255: 200 at alpha 128 becomes 100. The parts are then
            // packed with alpha on top, the order of PIXMAN_a8r8g8b8.
            auto c = [&](uint32_t v) { return div255(v * p.a); };
            return (uint32_t(p.a) << 24) | (c(p.r) << 16) | (c(p.g) << 8) | c(p.b);
        };
        pmSrc.resize(kPixels);
        for (size_t i = 0; i < kPixels; ++i)
            pmSrc[i] = premultiply(src32[i]);
        for (int k = 0; k < 3; ++k) {
            pmDst[k].resize(kPixels);
            for (size_t i = 0; i < kPixels; ++i)
                pmDst[k][i] = premultiply(dst32[k][i]);
        }
#endif
    }
};

TData& Data()
{
    static TData data;
    return data;
}

void SetRate(benchmark::State& state)
{
    // kIsRate divides the total by the elapsed time, so 1000 passes (32.768 million pixels) in
    // half a second show as about 65.5. CSummaryReporter looks the counter up under this exact
    // name.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(state.iterations()) * double(kPixels) / 1e6, benchmark::Counter::kIsRate);
}

// The primary template has no definition, so a kernel pair with a pixel type that lacks a
// specialisation fails to build instead of running on wrong data. Src below works the same way.
template <class D> const std::vector<D>& Dst(TDstKind kind);
template <> const std::vector<TBpp32>& Dst<TBpp32>(TDstKind kind)
{
    return Data().dst32[kind];
}
template <> const std::vector<TBpp64>& Dst<TBpp64>(TDstKind kind)
{
    return Data().dst64[kind];
}

template <class S> const S* Src();
template <> const TBpp32* Src<TBpp32>()
{
    return Data().src32.data();
}
template <> const TBpp64* Src<TBpp64>()
{
    return Data().src64.data();
}
template <> const TBpp8* Src<TBpp8>()
{
    return Data().src8.data();
}
template <> const TBpp16* Src<TBpp16>()
{
    return Data().src16.data();
}

// One of our kernels through the public dispatch, row by row as the image-level blits call it.
template <class S, class D> void Ours(benchmark::State& state, int type, TDstKind kind, bool masked)
{
    CBltInfo<D> info;
    info.type = TBltType(type);
    // The colour arguments run blue, green, red, alpha. The same 40, 120, 220 make up the solid
    // source in Pixman(), so a coverage kernel and its peer paint the same colour; the 64-bit
    // colour is close to it.
    if constexpr (std::is_same_v<D, TBpp32>)
        info.color = TBpp32(40, 120, 220, 255);
    else
        info.color = TBpp64(10000, 30000, 56000, 65535);
    if (masked) {
        info.mask = &Data().mask;
        info.maskMode = 2;
    }
    const S* src = Src<S>();
    const std::vector<D>& pristine = Dst<D>(kind);
    std::vector<D> work = pristine;
    // The kernel is chosen once, from a request whose type, colour and mask are already filled in;
    // the null pointer merely carries the source pixel type.
    const auto kernel = GetBltFunc(&info, static_cast<const S*>(nullptr));
    for (auto _ : state) {
        // The kernels write into work in place, so without this copy a second pass would start
        // from the first one's result and a transparent destination would no longer be
        // transparent.
        state.PauseTiming();
        std::memcpy(work.data(), pristine.data(), kPixels * sizeof(D));
        state.ResumeTiming();
        for (int y = 0; y < kRows; ++y) {
            // The source and destination pointers already point at the row, so this field is what
            // tells Blt the row number.
            info.y = y;
            Blt(&info, kernel, src + size_t(y) * kWidth, 0, work.data() + size_t(y) * kWidth, 0, kWidth);
        }
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

template <class D> void Memcpy(benchmark::State& state)
{
    const std::vector<D>& from = Dst<D>(kOpaque);
    std::vector<D> to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * sizeof(D));
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

#if KV_HAVE_PIXMAN
// A pixman operator over the whole block of rows in one call: its best case.
void Pixman(benchmark::State& state, pixman_op_t op, TDstKind kind, int source)
{
    TData& d = Data();
    // pixman uses the memory it is given without copying it, so this vector must stay in place,
    // unresized, until dst is released; the restore below refills the same buffer.
    std::vector<uint32_t> work = d.pmDst[kind];
    const int stride = kWidth * 4;
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kRows, work.data(), stride);
    pixman_image_t* src = nullptr;
    pixman_image_t* mask = nullptr;
    // source 0: the colour rows; 1: the colour rows under an a8 mask; 2: a solid colour under an a8 mask
    // (the coverage case).
    if (source == 2) {
        // pixman's colours have 16 bits a channel, and times 257 maps 0..255 onto 0..65535 exactly
        // (220 becomes 56540). With full alpha the premultiplied colour equals the plain one.
        const pixman_color_t c = {uint16_t(220 * 257), uint16_t(120 * 257), uint16_t(40 * 257), 0xFFFF};
        src = pixman_image_create_solid_fill(&c);
    } else {
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kRows, d.pmSrc.data(), stride);
    }
    // The last argument is the stride in bytes, so this relies on the mask's rows lying exactly
    // kWidth bytes apart. For source 0 mask stays null, which pixman takes as no mask.
    if (source != 0)
        mask = pixman_image_create_bits(PIXMAN_a8, kWidth, kRows,
                                        reinterpret_cast<uint32_t*>(d.mask.Pixels()), kWidth);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), d.pmDst[kind].data(), kPixels * 4);
        state.ResumeTiming();
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kRows);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    SetRate(state);
}
#endif

// QPainter drawing the source block over the destination image with one composition mode.
void QtPainter(benchmark::State& state, QPainter::CompositionMode mode, TDstKind kind, bool deep)
{
    TData& d = Data();
    QImage::Format format = deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
    const int bpp = deep ? 8 : 4;
    const void* srcBits = deep ? static_cast<const void*>(d.src64.data()) : d.src32.data();
    const void* pristine = deep ? static_cast<const void*>(d.dst64[kind].data()) : d.dst32[kind].data();
    std::vector<unsigned char> srcBuf(kPixels * bpp), work(kPixels * bpp);
    std::memcpy(srcBuf.data(), srcBits, srcBuf.size());
    // These images wrap the two buffers without copying, so the restore into work reaches dst
    // while the painter stays open, and both vectors must outlive the images.
    QImage src(srcBuf.data(), kWidth, kRows, kWidth * bpp, format);
    QImage dst(work.data(), kWidth, kRows, kWidth * bpp, format);
    QPainter painter(&dst);
    painter.setCompositionMode(mode);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), pristine, work.size());
        state.ResumeTiming();
        painter.drawImage(0, 0, src);
        benchmark::ClobberMemory();
    }
    painter.end();
    SetRate(state);
}

// What a kernel is measured against in the summary.
struct TEntry
{
    // All three are full benchmark names. PrintSummary joins on them by exact text, so peer and
    // limit must match what RegisterAll registers.
    std::string name, peer, limit;
};
std::vector<TEntry>& Entries()
{
    static std::vector<TEntry> entries;
    return entries;
}

template <class S, class D>
void AddOurs(const std::string& pair, const char* kernel, int type, bool masked, const char* peerOp)
{
    for (int k = 0; k < 3; ++k) {
        const TDstKind kind = TDstKind(k);
        // Gives names such as ours/32>64/NormalDA+mask/half, whose peer is then
        // pixman/OVER+a8/half and whose limit is memcpy/64.
        const std::string name = "ours/" + pair + "/" + kernel + (masked ? "+mask" : "") + "/" + kDstNames[k];
        // Captures by value: the function runs later, from RunSpecifiedBenchmarks, when the locals
        // of this loop are gone.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [=](benchmark::State& st) { Ours<S, D>(st, type, kind, masked); });
        Entries().push_back({name, std::string("pixman/") + peerOp + "/" + kDstNames[k],
                             std::is_same_v<D, TBpp64> ? "memcpy/64" : "memcpy/32"});
    }
}

void RegisterAll()
{
    // The compositing (over) kernels: colour rows onto colour rows.
    AddOurs<TBpp32, TBpp32>("32>32", "NormalDA", kBltNormalDA, false, "OVER");
    AddOurs<TBpp32, TBpp32>("32>32", "Normal", kBltNormal, false, "OVER");
    // The pixman images have 8-bit channels throughout, so a 64-bit destination is compared with a
    // peer that moves half as many destination bytes per pixel.
    AddOurs<TBpp32, TBpp64>("32>64", "NormalDA", kBltNormalDA, false, "OVER");
    AddOurs<TBpp32, TBpp64>("32>64", "NormalDA", kBltNormalDA, true, "OVER+a8");
    AddOurs<TBpp32, TBpp64>("32>64", "Normal", kBltNormal, false, "OVER");
    AddOurs<TBpp64, TBpp64>("64>64", "NormalDA", kBltNormalDA, false, "OVER");
    AddOurs<TBpp64, TBpp64>("64>64", "NormalDA", kBltNormalDA, true, "OVER+a8");
    // Coverage of the request colour (brush dabs, masks, text).
    AddOurs<TBpp8, TBpp32>("8>32", "NormalDA", kBltNormalDA, false, "solid+a8");
    // The peer table has no coverage-plus-mask case, so a masked coverage kernel is set against
    // the same solid+a8 run as the unmasked one.
    AddOurs<TBpp8, TBpp32>("8>32", "NormalDA", kBltNormalDA, true, "solid+a8");
    AddOurs<TBpp8, TBpp64>("8>64", "NormalDA", kBltNormalDA, false, "solid+a8");
    AddOurs<TBpp8, TBpp64>("8>64", "NormalDA", kBltNormalDA, true, "solid+a8");
    AddOurs<TBpp16, TBpp32>("16>32", "NormalDA", kBltNormalDA, false, "solid+a8");
    AddOurs<TBpp16, TBpp32>("16>32", "NormalDA", kBltNormalDA, true, "solid+a8");
    AddOurs<TBpp16, TBpp64>("16>64", "NormalDA", kBltNormalDA, false, "solid+a8");
    AddOurs<TBpp16, TBpp64>("16>64", "NormalDA", kBltNormalDA, true, "solid+a8");
    // Blend modes onto destination alpha.
    AddOurs<TBpp32, TBpp32>("32>32", "MulDA", kBltMulDA, false, "MULTIPLY");
    AddOurs<TBpp32, TBpp32>("32>32", "OverlayDA", kBltOverlayDA, false, "OVERLAY");
    AddOurs<TBpp32, TBpp32>("32>32", "HslColorDA", kBltHslColorDA, false, "HSL_COLOR");
    AddOurs<TBpp32, TBpp32>("32>32", "SoftLightDA", kBltSoftLightDA, false, "SOFT_LIGHT");
    AddOurs<TBpp32, TBpp32>("32>32", "ScreenDA", kBltScreenDA, false, "SCREEN");
    // The keep-alpha forms, which layers composited onto an opaque canvas take.
    AddOurs<TBpp32, TBpp32>("32>32", "SoftLight", kBltSoftLight, false, "SOFT_LIGHT");
    AddOurs<TBpp32, TBpp32>("32>32", "Overlay", kBltOverlay, false, "OVERLAY");
    AddOurs<TBpp32, TBpp32>("32>32", "Mul", kBltMul, false, "MULTIPLY");
    AddOurs<TBpp32, TBpp32>("32>32", "Screen", kBltScreen, false, "SCREEN");
    AddOurs<TBpp32, TBpp64>("32>64", "MulDA", kBltMulDA, false, "MULTIPLY");
    AddOurs<TBpp32, TBpp64>("32>64", "OverlayDA", kBltOverlayDA, false, "OVERLAY");
    AddOurs<TBpp32, TBpp64>("32>64", "SoftLightDA", kBltSoftLightDA, false, "SOFT_LIGHT");
    AddOurs<TBpp64, TBpp64>("64>64", "MulDA", kBltMulDA, false, "MULTIPLY");
    AddOurs<TBpp64, TBpp64>("64>64", "SoftLightDA", kBltSoftLightDA, false, "SOFT_LIGHT");

    benchmark::RegisterBenchmark("memcpy/32", &Memcpy<TBpp32>);
    benchmark::RegisterBenchmark("memcpy/64", &Memcpy<TBpp64>);

#if KV_HAVE_PIXMAN
    struct TPeer
    {
        const char* name;
        pixman_op_t op;
        int source;
    };
    // The names must equal the peerOp strings passed to AddOurs; an entry whose peer is not found
    // here shows a dash in the summary.
    const TPeer peers[] = {
        {"OVER", PIXMAN_OP_OVER, 0},           {"OVER+a8", PIXMAN_OP_OVER, 1},
        {"solid+a8", PIXMAN_OP_OVER, 2},       {"MULTIPLY", PIXMAN_OP_MULTIPLY, 0},
        {"OVERLAY", PIXMAN_OP_OVERLAY, 0},     {"SOFT_LIGHT", PIXMAN_OP_SOFT_LIGHT, 0},
        {"HSL_COLOR", PIXMAN_OP_HSL_COLOR, 0}, {"SCREEN", PIXMAN_OP_SCREEN, 0},
    };
    for (const TPeer& p : peers)
        for (int k = 0; k < 3; ++k) {
            const std::string name = std::string("pixman/") + p.name + "/" + kDstNames[k];
            const TPeer peer = p;
            benchmark::RegisterBenchmark(
                name.c_str(), [=](benchmark::State& st) { Pixman(st, peer.op, TDstKind(k), peer.source); });
        }
#endif

    struct TQt
    {
        const char* name;
        QPainter::CompositionMode mode;
        bool deep;
    };
    // No summary entry names a qt/ run as its peer, so these appear in the console table alone.
    const TQt qts[] = {
        {"ARGB32/SourceOver", QPainter::CompositionMode_SourceOver, false},
        {"RGBA64/SourceOver", QPainter::CompositionMode_SourceOver, true},
        {"ARGB32/Multiply", QPainter::CompositionMode_Multiply, false},
        {"ARGB32/Overlay", QPainter::CompositionMode_Overlay, false},
        {"RGBA64/SoftLight", QPainter::CompositionMode_SoftLight, true},
    };
    for (const TQt& q : qts)
        for (int k = 0; k < 3; ++k) {
            const std::string name = std::string("qt/") + q.name + "/" + kDstNames[k];
            const TQt peer = q;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
                QtPainter(st, peer.mode, TDstKind(k), peer.deep);
            });
        }
}

// The console table as usual, and the Mpx/s of every run kept for the summary (the median when the runs
// are repeated).
class CSummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> rate;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            if (r.error_occurred) continue;
            // With repeated runs the first one fills the entry, later ones leave it alone, and the
            // median then overwrites it: runs of 900, 950 and 940 end as 940. run_name lacks the
            // aggregate's suffix, so all of them share one key.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            const auto it = r.counters.find("Mpx/s");
            if (it == r.counters.end()) continue;
            std::string name = r.run_name.str();
            if (median || !rate.count(name)) rate[name] = it->second.value;
        }
    }
};

void PrintSummary(const CSummaryReporter& reporter)
{
    std::printf("\n%-36s %10s %22s %12s\n", "kernel", "Mpx/s", "vs pixman peer", "vs memcpy");
    for (const TEntry& e : Entries()) {
        const auto ours = reporter.rate.find(e.name);
        if (ours == reporter.rate.end()) continue;
        const auto peer = reporter.rate.find(e.peer);
        const auto limit = reporter.rate.find(e.limit);
        // The dash stays when the peer did not run or was not built in; a rate above zero is
        // needed for the division.
        char peerText[64] = "-";
        // substr(7) cuts off the prefix pixman/, so the peer prints as, say, OVER/half.
        if (peer != reporter.rate.end() && peer->second > 0)
            std::snprintf(peerText, sizeof peerText, "%.2f (%s)", ours->second / peer->second,
                          e.peer.substr(7).c_str());
        char limitText[32] = "-";
        if (limit != reporter.rate.end() && limit->second > 0)
            std::snprintf(limitText, sizeof limitText, "%.3f", ours->second / limit->second);
        std::printf("%-36s %10.0f %22s %12s\n", e.name.c_str(), ours->second, peerText, limitText);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Data();
    RegisterAll();
    // Initialize removes the options it knows from argv, so an argument left over is one it did
    // not recognise and ends the program before a run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
