// Filter kernels compiled from scripts and run by the CPU executor, in megapixels per second over
// 2048 x 2048 RGBA8 and RGBA16 buffers, beside the same kernels hand-written in OpenCL C on PoCL (same
// worker count, host-pointer buffers) and as plain C++ loops on one and on N threads. Also the time to
// build a group's kernels from its source and units. The run on layers: uploads and downloads of 2048 x 2048
// 32- and 64-bit layers (dense, and sparse with one tile in eight present) in GB/s beside memcpy of the same
// bytes, an invert run through the whole filter path on 2048 x 2048 and on a 512 x 512 work copy, and the
// run's fixed cost per group on a 1 x 1 layer (device, source, kernel build, wait). The host's preview of
// the invert on a 512 x 512 layer of a canvas, to set beside the run alone on a 512 x 512 work copy.
// Loop kernels (a range-sum box blur, a sorted-tensor median, a linear-sampler warp) beside PoCL, OpenCV and
// plain C++ loops. Every executor row first checks its pixels against PoCL's ("maxdiff", the largest channel
// difference) and is not timed where they differ by more than a rounding step.
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/kfl_host/kfl_target.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "kfl/back/finish.h"
#include "kfl/exec/metal_backend.h"
#include "kfl/exec/msl_generator.h"
#include "kfl/exec/msl_scalar.h"
#include "kfl/run/filter_run.h"

// Has to be defined before cl.h is included, because the header reads it to choose which API it
// declares. 120 means OpenCL 1.2, where clCreateCommandQueue, used below, is not yet deprecated.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <benchmark/benchmark.h>
#if KV_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kfl_internal;

// Side of every full-size picture, in pixels. The plain loops, the OpenCL global size and the
// extents handed to the executor all use it, so one RGBA8 picture is 2048 * 2048 * 4 = 16777216
// bytes and a 16-bit one is twice that.
constexpr int32_t kSide = 2048;
// The N of the multi-threaded rows. The executor and the plain loops get it as a benchmark
// argument, PoCL through its environment, so the rows stay comparable only while all of them take
// it from here.
constexpr int32_t kWorkers = 4;

// The values are indices into kScripts and the kernel name tables and are also passed as benchmark
// arguments, so a new or moved entry has to be matched in each of those tables.
enum TKernel { INVERT, LEVELS, XYZA };

// The levels script's parameters as its sliders start.
const float kBlack = 0.1f, kWhite = 0.9f, kGamma = 1.8f;

// First index is the TKernel, second is 0 for 8-bit and 1 for 16-bit channels. The init values of
// the sliders have to equal kBlack, kWhite and kGamma: the executor takes its numbers from the
// compiled script, while the OpenCL and plain versions take the constants.
const char* const kScripts[3][2] = {
    {"def result_u8 |x, y| {\n let c = input_u8(x, y)\n u8[255 - c.x, 255 - c.y, 255 - c.z, c.w] }\n",
     "def result_u16 |x, y| {\n let c = input_u16(x, y)\n u16[65535 - c.x, 65535 - c.y, 65535 - c.z, c.w] "
     "}\n"},
    {"@param_f32 black(SLIDER, min=0.0, max=1.0, init=0.1)\n@param_f32 white(SLIDER, min=0.0, max=1.0, "
     "init=0.9)\n"
     "@param_f32 gamma(SLIDER, min=0.1, max=10.0, init=1.8)\n"
     "def result_u8 |x, y| {\n let c = to_ncolor(input_u8(x, y))\n"
     " let v = clamp((c - black) / (white - black), 0.0, 1.0)\n"
     " let g = exp2(log2(v) * gamma)\n to_u8color([g.x, g.y, g.z, c.w]) }\n",
     "@param_f32 black(SLIDER, min=0.0, max=1.0, init=0.1)\n@param_f32 white(SLIDER, min=0.0, max=1.0, "
     "init=0.9)\n"
     "@param_f32 gamma(SLIDER, min=0.1, max=10.0, init=1.8)\n"
     "def result_u16 |x, y| {\n let c = f32(input_u16(x, y)) / 65535.0\n"
     " let v = clamp((c - black) / (white - black), 0.0, 1.0)\n"
     " let g = exp2(log2(v) * gamma)\n u16(clamp(65535.0 * [g.x, g.y, g.z, c.w], 0.0, 65535.0)) }\n"},
    {"def result_u8 |x, y| {\n let xyza = to_xyza(input_u8(x, y))\n"
     " xyza_to_u8color([xyza.x * 0.5, xyza.y, xyza.z, xyza.w]) }\n",
     "def result_u16 |x, y| {\n let c = f32(input_u16(x, y)) / 65535.0\n let l = gamma2linearA(c)\n"
     " let xyz = lbgr_to_xyz([l.x, l.y, l.z])\n let b = linear2gamma(xyz_to_lbgr([xyz.x * 0.5, xyz.y, "
     "xyz.z]))\n"
     " u16(clamp(65535.0 * [b.x, b.y, b.z, c.w], 0.0, 65535.0)) }\n"},
};

// Pseudo-random bytes for one picture. The seed is fixed, so each call with the same width gives
// the same bytes; the pixel comparison depends on this, because the executor and the OpenCL kernel
// each fill their own input from a separate call.
std::vector<uint8_t> Input(bool wide)
{
    const size_t bytes = size_t(kSide) * kSide * (wide ? 8 : 4);
    std::vector<uint8_t> data(bytes);
    uint32_t s = 12345;
    for (auto& b : data) {
        s = s * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        b = uint8_t(s >> 24);
    }
    return data;
}

// Declared ahead because the executor's rows need the reference pixels, while the definition has
// to follow the OpenCL types further down.
const std::vector<uint8_t>* PoclOutput(const char* name, bool wide, const float* levels);

// The largest difference of one channel between two pictures of 8-bit or 16-bit channels.
int MaxChannelDiff(const uint8_t* a, const uint8_t* b, size_t bytes, bool wide)
{
    // Wide data is compared by channel, not by byte: 0x0100 against 0x00ff is a difference of 1,
    // although the low bytes alone differ by 255.
    int diff = 0;
    if (wide) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            uint16_t x, y;
            // memcpy reads a 16-bit channel out of a byte pointer without alignment or aliasing
            // trouble.
            std::memcpy(&x, a + i, 2);
            std::memcpy(&y, b + i, 2);
            diff = std::max(diff, std::abs(int(x) - int(y)));
        }
    } else {
        for (size_t i = 0; i < bytes; ++i)
            diff = std::max(diff, std::abs(int(a[i]) - int(b[i])));
    }
    return diff;
}

// The executor on one compiled group: only the dispatch and the wait are timed, after its pixels were
// compared with the peer's (null: no peer).
void RunExecutor(benchmark::State& state, const char* script, bool wide, int32_t workers,
                 const std::vector<uint8_t>* peer)
{
    // Script compilation, source generation, library build and buffer filling all happen here,
    // ahead of the timed loop.
    auto p = kfl::CompileScript(script, {}, nullptr);
    kfl_runtime_metal::MetalBackend backend;
    backend.device->SetWorkerCount(workers);
    const auto units = kfl_msl_converter::MakeGroupUnits(p->unitOrder);
    int32_t runSeed = p->seed + 1;
    const std::string source = kfl_msl_converter::GroupSource(units, runSeed);
    auto library = backend.CompileLibrary(backend.device.get(), source, units);
    const std::vector<uint8_t> input = Input(wide);
    auto in = backend.NewBuffer(input.size());
    std::memcpy(in->Contents(), input.data(), input.size());
    auto out = backend.NewBuffer(input.size());
    // The scalar arguments by name: script parameters at their initial values, then the extents of
    // the inputs. A parameter without a value counts as 0.
    std::map<std::string, uint32_t> values;
    for (const auto& param : p->params)
        values[param.name] = param.values.empty() ? 0 : param.values[0];
    for (const auto& [name, input] : p->inputsByName) {
        // Both extents are the picture's side, for every input the script names. A script that
        // expects an input of another size cannot be run through this function.
        values[ExtentName(name, 0)] = kSide;
        values[ExtentName(name, 1)] = kSide;
    }
    // Only the first unit is dispatched, so a script passed in here has to produce its whole
    // result in that one unit.
    TLRoot& unit = *units[0].unit;
    // One complete pass over the picture; false means the wait reported no completion. The
    // pipeline, the command and the argument words are made anew in each call and so count towards
    // the measured time, while the compiled library and the two buffers are reused.
    auto run = [&] {
        auto pipeline = backend.MakePipeline(backend.device.get(), library.get(), units[0].kernelName);
        auto command = backend.BeginCommand(*pipeline, kSide, kSide, backend.queue.get());
        // The argument block starts with the grid's width and height, followed by the unit's
        // scalars in the order of unit.scalarArgs. The lookup uses at(), so a scalar that is
        // neither a parameter nor an extent throws instead of silently becoming 0.
        std::vector<int32_t> words = {kSide, kSide};
        for (const ScalarArg& a : unit.scalarArgs)
            words.push_back(int32_t(values.at(a.name)));
        // Slot 0 is the output and slot 1 the input, the reverse of the OpenCL kernels, which take
        // the input first.
        command.encoder->SetBuffer(out, 0, 0);
        command.encoder->SetBuffer(in, 0, 1);
        command.encoder->SetBytes(words.data(), words.size() * 4, 2);
        return backend.Wait(backend.DispatchAndCommit(command), nullptr);
    };
    // The peer's pixels first: a rate is only compared where both give the same picture.
    if (peer != nullptr) {
        if (!run()) {
            state.SkipWithError("cancelled");
            return;
        }
        const std::vector<uint8_t>& expected = *peer;
        // PoclOutput hands back an empty vector when OpenCL is missing or one of its steps failed,
        // and the size test catches that before the pixels are compared.
        if (expected.size() != input.size()) {
            state.SkipWithError("no PoCL output to compare with");
            return;
        }
        const int diff = MaxChannelDiff(static_cast<const uint8_t*>(out->Contents()), expected.data(),
                                        expected.size(), wide);
        state.counters["maxdiff"] = diff;
        // One step of rounding in a float formula is the same picture; more is another filter.
        if (diff > (wide ? 257 : 1)) {
            // The limit is 1 for 8-bit channels and 257 for 16-bit ones. 257 is 65535 / 255, so
            // both limits stand for the same share of the full range, one 8-bit step.
            state.SkipWithError("the executor's pixels differ from PoCL's");
            return;
        }
    }
    for (auto _ : state)
        if (!run()) state.SkipWithError("cancelled");
    // kIsRate divides the sum by the elapsed time. One iteration is 2048 * 2048 * 1e-6 = 4.194304
    // megapixels, so a run of 10 ms shows as about 419 Mpx/s.
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// Arguments are the kernel, the channel width (0 or 1) and the worker count.
void BM_Executor(benchmark::State& state)
{
    const auto kernel = TKernel(state.range(0));
    const bool wide = state.range(1) != 0;
    static const char* const names[3][2] = {
        {"invert8", "invert16"}, {"levels8", "levels16"}, {"xyza8", "xyza16"}};
    const float levels[3] = {kBlack, kWhite, kGamma};
    // The levels pointer is passed for LEVELS alone, since just those OpenCL kernels have three
    // float arguments after the two buffers; for the others null keeps the extra arguments from
    // being set.
    RunExecutor(state, kScripts[kernel][wide], wide, int32_t(state.range(2)),
                PoclOutput(names[kernel][wide], wide, kernel == LEVELS ? levels : nullptr));
}

// Building a group's kernels from its source and units, the step a run takes once per group.
void BM_KernelBuild(benchmark::State& state)
{
    // Uses the 8-bit script of the kernel. Compiling the script itself stays outside the loop; the
    // loop covers generating the source text and compiling the group from it.
    const auto kernel = TKernel(state.range(0));
    auto p = kfl::CompileScript(kScripts[kernel][0], {}, nullptr);
    const auto units = kfl_msl_converter::MakeGroupUnits(p->unitOrder);
    int32_t runSeed = p->seed + 1;
    const std::string source = kfl_msl_converter::GroupSource(units, runSeed);
    for (auto _ : state) {
        // A fresh copy of the seed in each iteration, so every build starts from the same value
        // whatever GroupSource does with its argument.
        int32_t seed = p->seed + 1;
        const std::string text = kfl_msl_converter::GroupSource(units, seed);
        benchmark::DoNotOptimize(kfl_exec::CompileGroup(text, units));
    }
}

// --- Transfers and whole runs on layers ---

template <class TTile> void FillLayer(TTile& img, bool sparse)
{
    using P = typename TTile::P;
    // A fixed seed again, so two layers of the same type, size and sparseness receive identical
    // pixels. The download benchmark builds on that.
    uint32_t seed = 99;
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c) {
            // Counts tiles row by row. With the 16 columns of a 2048 layer, columns 0 and 8 of
            // each row are filled, 32 tiles of 256; the others are never written.
            if (sparse && (r * img.cols + c) % 8 != 0) continue;
            // Tiles are 128 pixels square. The second bound stops at the layer's edge, so a 1 x 1
            // layer gets its single pixel and nothing outside it is touched.
            for (int y = r * 128; y < r * 128 + 128 && y < img.height; ++y)
                for (int x = c * 128; x < c * 128 + 128 && x < img.width; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    P v;
                    // One random byte is repeated over the whole pixel, and | 1 keeps it from
                    // being zero: 0x40 becomes 0x41. A present pixel therefore has no zero byte,
                    // which DownloadLayer uses to tell present data from empty.
                    std::memset(&v, int(seed >> 24) | 1, sizeof v);
                    img.PixelSetDA(x, y, v, vesk::TPixelTraits<P>::kFull);
                }
        }
}

// Wraps a layer for the filter path by its address, so the layer has to outlive the reference. The
// kind follows from the C++ type: CImageTile64 gives Image64, and any other type is taken as
// Image32.
template <class TTile> kfl_binary::TileReference RefOf(TTile& img)
{
    return {std::is_same_v<TTile, vesk::CImageTile64> ? kfl_binary::TileReference::Image64
                                                      : kfl_binary::TileReference::Image32,
            &img};
}

// Describes the input with the element type that matches the layer: 16-bit channels for the 8-byte
// pixels, 8-bit channels for the 4-byte ones.
TensorInfo InputInfo(bool wide)
{
    return kfl_internal::MakeOneInputInfo(wide ? IO_U16 : IO_U8, 0).TensorInfo();
}

// Size of a full dense layer, as a double for the rate formulas. Sparse rows use it too, so their
// GB/s is measured against the whole layer and not against the tiles that are present.
double Bytes(bool wide)
{
    return double(kSide) * kSide * (wide ? 8 : 4);
}

// Copying a layer into its input buffer, on the task runner by tile.
template <class TTile> void UploadLayer(benchmark::State& state, bool wide)
{
    const bool sparse = state.range(0) != 0;
    TTile img(kSide, kSide);
    FillLayer(img, sparse);
    // Holds the address of img, which is why img is declared first and lives through the loop.
    kfl_runtime_common::InputTiles tiles{{0, RefOf(img)}};
    // The store is given the device's address, so the device is declared before it and destroyed
    // after it.
    kv_metal::CMetalDevice device;
    kfl_runtime_metal::CBufferStore store(&device);
    for (auto _ : state) {
        store.UploadInput(InputInfo(wide), 0, kSide, kSide, tiles);
        // Hands the buffer's address to the benchmark library so that the compiler cannot drop the
        // upload as unused.
        benchmark::DoNotOptimize(store.tensors.begin()->second.buffers[0].buffer->Contents());
    }
    state.counters["GB/s"] =
        benchmark::Counter(Bytes(wide) * 1e-9 * double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_Upload32(benchmark::State& state)
{
    UploadLayer<vesk::CImageTile32>(state, false);
}
void BM_Upload64(benchmark::State& state)
{
    UploadLayer<vesk::CImageTile64>(state, true);
}

// Copying a result into a layer; two results take turns, so every present tile changes each time.
template <class TTile> void DownloadLayer(benchmark::State& state, bool wide)
{
    // Argument 0 is a dense layer, 1 a sparse one.
    const bool sparse = state.range(0) != 0;
    TTile a(kSide, kSide), target(kSide, kSide);
    FillLayer(a, sparse);
    FillLayer(target, sparse);
    kv_metal::CMetalDevice device;
    kfl_runtime_metal::CBufferStore sa(&device), sb(&device);
    sa.UploadInput(InputInfo(wide), 0, kSide, kSide, {{0, RefOf(a)}});
    // Uploaded from target while it still holds the same pixels as a; the loop below then makes
    // this second result different.
    sb.UploadInput(InputInfo(wide), 0, kSide, kSide, {{0, RefOf(target)}});
    // The second result differs from the first in every byte that is not zero.
    auto* bytes = static_cast<uint8_t*>(sb.tensors.begin()->second.buffers[0].buffer->Contents());
    // The filled bytes are all odd and 0x5a is even, so the XOR never turns one into zero: 0x41
    // becomes 0x1b. Zero bytes are left alone, which keeps empty tiles empty in both results.
    for (size_t i = 0; i < size_t(Bytes(wide)); ++i)
        if (bytes[i]) bytes[i] ^= 0x5a;
    kfl_binary::TileReference ref = RefOf(target);
    // Starting with false writes sb first. The target begins with the pixels of sa, so the other
    // order would make the first download one that changes nothing.
    bool flip = false;
    for (auto _ : state) {
        kfl_runtime_metal::DownloadResult((flip ? sa : sb).tensors.begin()->second, ref);
        flip = !flip;
    }
    state.counters["GB/s"] =
        benchmark::Counter(Bytes(wide) * 1e-9 * double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_Download32(benchmark::State& state)
{
    DownloadLayer<vesk::CImageTile32>(state, false);
}
void BM_Download64(benchmark::State& state)
{
    DownloadLayer<vesk::CImageTile64>(state, true);
}

// The peer of the transfers: one memcpy of a layer's bytes.
void BM_LayerMemcpy(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    // Both vectors are written on construction, so their memory is already mapped when the timing
    // starts. The copy itself runs on the calling thread alone.
    std::vector<uint8_t> from(size_t(Bytes(wide)), 7), to(size_t(Bytes(wide)));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["GB/s"] =
        benchmark::Counter(Bytes(wide) * 1e-9 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole run of an invert on a layer of the side (or 1 x 1 for the fixed cost), through the filter
// path of the host; the facade's three durations beside the total.
void BM_FilterRun(benchmark::State& state)
{
    // Arguments are the layer's side and the channel width.
    const int side = int(state.range(0));
    const bool wide = state.range(1) != 0;
    auto p = kfl::CompileScript(kScripts[INVERT][wide], {}, nullptr);
    // One facade serves all iterations, and its three durations are read after each run and added
    // up.
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    int64_t prepare = 0, kernels = 0, download = 0;
    // Generic because the two layer types share no base that is used here. The layer is both input
    // and target, so each iteration inverts the result of the one before and the colours change
    // every time, with no refill inside the loop.
    auto run = [&](auto& img) {
        FillLayer(img, false);
        kfl_runtime_common::InputTiles tiles{{0, RefOf(img)}};
        kfl_binary::TileReference target = RefOf(img);
        for (auto _ : state) {
            if (!kfl::DoFilterKFL(facade, *p, tiles, target, nullptr)) state.SkipWithError("cancelled");
            prepare += facade.prepareMs;
            kernels += facade.kernelMs;
            download += facade.downloadMs;
        }
    };
    if (wide) {
        vesk::CImageTile64 img(side, side);
        run(img);
    } else {
        vesk::CImageTile32 img(side, side);
        run(img);
    }
    // The lower bound of 1 avoids dividing by zero when no iteration ran.
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["prepare_ms"] = double(prepare) / n;
    state.counters["kernels_ms"] = double(kernels) / n;
    state.counters["download_ms"] = double(download) / n;
}

// --- Loop kernels: a 5 x 5 box through a range sum, a 3 x 3 median through sorted local tensors, a
// distortion read through a linear sampler; all on 2048 x 2048 RGBA8 ---

enum TLoop { BOX5, MEDIAN3, WARP };

// Indexed by TLoop. The ranges are half-open, so -2..<3 gives five offsets and the box sums 25
// samples. In the median, i runs over the 3 x 3 neighbours, with 0 at (-1, -1), 4 at (0, 0) and 8
// at (1, 1); after sorting, element 4 of nine is the median. The warp divides by extent - 1, so
// column 0 maps to 0.0 and column 2047 to 1.0.
const char* const kLoopScripts[3] = {
    "def result_u8 |x, y| {\n"
    " let s = rsum(-2..<3, -2..<3) |dx, dy| { to_ncolor(input_u8(x + dx, y + dy)) }\n"
    " to_u8color(s / 25.0) }\n",
    "def result_u8 |x, y| {\n"
    " @bounds(9)\n def r |i| { i32(input_u8(x + i % 3 - 1, y + i / 3 - 1).x) }\n"
    " @bounds(9)\n def g |i| { i32(input_u8(x + i % 3 - 1, y + i / 3 - 1).y) }\n"
    " @bounds(9)\n def b |i| { i32(input_u8(x + i % 3 - 1, y + i / 3 - 1).z) }\n"
    " mut! trans<r>.sort!(dim=0)\n mut! trans<g>.sort!(dim=0)\n mut! trans<b>.sort!(dim=0)\n"
    " u8[u8(r(4)), u8(g(4)), u8(b(4)), input_u8(x, y).w] }\n",
    "let s = sampler<input_u8>(coord=.NormalizedLinear)\n"
    "def result_u8 |x, y| {\n"
    " let w = f32(input_u8.extent(0) - 1)\n let h = f32(input_u8.extent(1) - 1)\n"
    " let u = (f32(x) + 0.25 * f32(y % 3)) / w\n let v = (f32(y) + 0.5 * f32(x % 2)) / h\n"
    " s(u, v) }\n",
};

// Arguments are the TLoop and the worker count. The names are those of the OpenCL kernels and
// stand in the order of the enum.
void BM_LoopExecutor(benchmark::State& state)
{
    static const char* const names[3] = {"box5", "median3", "warp"};
    RunExecutor(state, kLoopScripts[state.range(0)], false, int32_t(state.range(1)),
                PoclOutput(names[state.range(0)], false, nullptr));
}

// The sampling position of the warp, in pixels.
inline void WarpAt(int32_t x, int32_t y, float& fx, float& fy)
{
    // Pixel (5, 2) reads from (5.5, 2.5). The script and the OpenCL kernel repeat this formula in
    // their own text, so a change here has to be made there as well.
    fx = float(x) + 0.25f * float(y % 3);
    fy = float(y) + 0.5f * float(x % 2);
}

// Clamps each axis by itself, so a read beyond an edge repeats the edge pixel: (-1, 5) gives (0,
// 5). The OpenCL box and median clamp the flat index instead and read (2047, 4) there, so border
// pixels of those filters can differ from the plain loops, whose output is not compared.
inline const uint8_t* PixelAt(const uint8_t* in, int32_t x, int32_t y)
{
    x = std::clamp(x, 0, kSide - 1);
    y = std::clamp(y, 0, kSide - 1);
    return in + (size_t(y) * kSide + size_t(x)) * 4;
}

// Computes the rows y0 up to but not including y1. It reads neighbours from the whole input but
// writes only its own rows, so several threads can share both pictures without locks.
void PlainLoopRows(TLoop kernel, const uint8_t* in, uint8_t* out, int32_t y0, int32_t y1)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            uint8_t* o = out + (size_t(y) * kSide + size_t(x)) * 4;
            if (kernel == BOX5) {
                // Integer sums, at most 25 * 255 = 6375 per channel. The division by 25 truncates.
                int sum[4] = {};
                for (int32_t dy = -2; dy <= 2; ++dy)
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        const uint8_t* p = PixelAt(in, x + dx, y + dy);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                    }
                for (int c = 0; c < 4; ++c)
                    o[c] = uint8_t(sum[c] / 25);
            } else if (kernel == MEDIAN3) {
                // Colour channels only; alpha is copied from the centre pixel below, as in the
                // script.
                for (int c = 0; c < 3; ++c) {
                    uint8_t v[9];
                    for (int i = 0; i < 9; ++i)
                        v[i] = PixelAt(in, x + i % 3 - 1, y + i / 3 - 1)[c];
                    // A partial sort is enough: it puts the fifth smallest of the nine values at
                    // v[4], which is the median.
                    std::nth_element(v, v + 4, v + 9);
                    o[c] = v[4];
                }
                o[3] = PixelAt(in, x, y)[3];
            } else {
                float fx, fy;
                WarpAt(x, y, fx, fy);
                // The positions are never negative, so the cast equals a floor and the fractions
                // ax and ay lie in [0, 1).
                const int32_t ix = int32_t(fx), iy = int32_t(fy);
                const float ax = fx - float(ix), ay = fy - float(iy);
                const uint8_t* p00 = PixelAt(in, ix, iy);
                // In the last column or row the neighbour lies outside the picture; the clamp
                // makes it the same pixel, and the blend then returns that pixel's value.
                const uint8_t* p10 = PixelAt(in, ix + 1, iy);
                const uint8_t* p01 = PixelAt(in, ix, iy + 1);
                const uint8_t* p11 = PixelAt(in, ix + 1, iy + 1);
                for (int c = 0; c < 4; ++c) {
                    const float top = float(p00[c]) + (float(p10[c]) - float(p00[c])) * ax;
                    const float bottom = float(p01[c]) + (float(p11[c]) - float(p01[c])) * ax;
                    // A blend of values between 0 and 255 stays in that range, so the cast needs
                    // no clamp; it drops the fraction.
                    o[c] = uint8_t(top + (bottom - top) * ay);
                }
            }
        }
}

void BM_LoopPlain(benchmark::State& state)
{
    const auto kernel = TLoop(state.range(0));
    const int32_t threads = int32_t(state.range(1));
    const std::vector<uint8_t> input = Input(false);
    std::vector<uint8_t> output(input.size());
    for (auto _ : state) {
        // The threads are started and joined within each iteration, so that cost is part of the
        // rate. With 4 threads the bands begin at rows 0, 512, 1024 and 1536; computing both ends
        // by the same formula leaves no gap or overlap for other counts either. t is captured by
        // value because the loop goes on changing it while the threads start.
        std::vector<std::thread> pool;
        for (int32_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                PlainLoopRows(kernel, input.data(), output.data(), kSide * t / threads,
                              kSide * (t + 1) / threads);
            });
        for (auto& t : pool)
            t.join();
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

#if KV_HAVE_OPENCV
// OpenCV's own filters over the same image, on the same number of threads.
void BM_LoopOpenCV(benchmark::State& state)
{
    const auto kernel = TLoop(state.range(0));
    // This setting holds for the whole process, so each row sets it before it measures.
    cv::setNumThreads(int(state.range(1)));
    std::vector<uint8_t> input = Input(false);
    // The Mat wraps the vector's memory without copying it, so input has to stay alive and keep
    // its size.
    const cv::Mat in(kSide, kSide, CV_8UC4, input.data());
    cv::Mat out(kSide, kSide, CV_8UC4), mapX, mapY;
    // remap takes its positions from two float maps. They are filled before the timing, so this
    // row does not pay for computing positions, unlike the plain warp.
    if (kernel == WARP) {
        mapX.create(kSide, kSide, CV_32FC1);
        mapY.create(kSide, kSide, CV_32FC1);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                WarpAt(x, y, mapX.at<float>(y, x), mapY.at<float>(y, x));
    }
    for (auto _ : state) {
        // The anchor (-1, -1) means the centre of the box, and the replicated border matches
        // PixelAt. medianBlur treats all four channels alike, so here alpha is filtered too, where
        // the other medians copy it.
        if (kernel == BOX5)
            cv::boxFilter(in, out, -1, cv::Size(5, 5), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        else if (kernel == MEDIAN3)
            cv::medianBlur(in, out, 3);
        else
            cv::remap(in, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
#endif

// The host's preview of the invert over one 512 x 512 colour layer of a canvas: the work copy, the run and
// the shown preview (arg 0); and the showing alone (arg 1): the work copy refilled as the host does and the
// glue's hooks that put it on the layer and repaint the view, which the host calls and does not own.
void BM_HostPreview(benchmark::State& state)
{
    const bool showOnly = state.range(0) != 0;
    // The canvas is given the manager's address, so the manager is declared first and destroyed
    // last.
    vesk::VormelManager manager;
    vesk::VormelCanvas canvas{&manager};
    canvas.Initialize(512, 512, 350);
    canvas.View()->Resize(512, 512);
    canvas.View()->Info()->SetZoom(1.0);
    int index = -1;
    vesk::CDovidLayer* layer = canvas.Engine()->AddLayer32(true, false, &index);
    FillLayer(layer->Img32(), false);
    // Cleared before the new layer is selected, so that it ends up as the only selected one as
    // well as the active one.
    canvas.Engine()->LayerTable().ClearSelected();
    canvas.Engine()->SetActive(index);
    canvas.Engine()->LayerTable().SetSelected(index, true);
    qt_pal::KFLTarget target(canvas, [](const std::string&) {});
    target.PreviewInit();
    auto p = target.CompileScript(kScripts[INVERT][0], nullptr, {});
    // This first preview runs before the timing and leaves the inverted picture in the work copy,
    // from which result is then taken. The showing-only variant therefore has real pixels to put
    // back.
    if (!target.ApplyPreview(*p)) state.SkipWithError("preview failed");
    vesk::CDovidViewFilter::Data* work = canvas.View()->Filter()->Work(0);
    // The showing sees the work copy change twice per preview, as in the host's: layer, then result.
    const vesk::CImageTile32 result(*work->work32);
    for (auto _ : state) {
        if (showOnly) {
            // Both copies are needed: the first puts back the layer's own pixels, the second the
            // inverted ones, so the work copy really changes before the hooks run.
            work->work32->Copy(layer->Img32());
            work->work32->Copy(result);
            vesk::VormelFilter::KFL_Preview(&canvas, index, nullptr, work->work32.get());
            vesk::VormelFilter::KFL_PreviewDone(&canvas);
        } else if (!target.ApplyPreview(*p)) {
            state.SkipWithError("preview failed");
        }
    }
}

// --- Peers ---

inline float Gamma2Linear(float v)
{
    // The sRGB curve: a power function above the threshold and a straight line below it. The
    // constants are repeated in g2l and l2g of the OpenCL source and have to stay equal there.
    return v >= 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.9231f;
}
inline float Linear2Gamma(float v)
{
    // A colour that leaves the matrix slightly negative falls into the linear branch, so pow never
    // sees a negative base; the clamp at the end of PlainPixel then turns it into 0.
    return v >= 0.0031308f ? 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f : v * 12.9231f;
}

// maxv has to be the largest value of T, 255 or 65535, because it both normalises the channels and
// scales them back.
template <class T> void PlainPixel(TKernel kernel, const T* in, T* out, float maxv)
{
    if (kernel == INVERT) {
        // Exact for both widths, since a float holds every integer up to 65535 without rounding.
        // Alpha is copied.
        for (int c = 0; c < 3; ++c)
            out[c] = T(maxv - in[c]);
        out[3] = in[3];
        return;
    }
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = float(in[c]) / maxv;
    float r[4];
    if (kernel == LEVELS) {
        // Black input needs no special case: log2(0) is minus infinity, and exp2 of that is 0. For
        // an 8-bit channel of 128, 0.502 becomes about 0.5025 after the black and white points and
        // 0.2897 after the gamma, which is stored as 73. Channels up to 25 give 0, and those from
        // 230 give 255.
        for (int c = 0; c < 3; ++c)
            r[c] = std::exp2(std::log2(kfl_msl::clamp((v[c] - kBlack) / (kWhite - kBlack), 0.0f, 1.0f)) *
                             kGamma);
        r[3] = v[3];
    } else {
        float l[3];
        for (int c = 0; c < 3; ++c)
            l[c] = Gamma2Linear(v[c]);
        // Channel 0 carries the blue weights of the matrix and channel 2 the red ones, so the
        // pixels are treated as B, G, R, A. The way back below writes its rows in the same order.
        const float x = l[0] * 0.1804f + l[1] * 0.3576f + l[2] * 0.4125f;
        const float y = l[0] * 0.0722f + l[1] * 0.7152f + l[2] * 0.2127f;
        const float z = l[0] * 0.9502f + l[1] * 0.1192f + l[2] * 0.0193f;
        const float h = x * 0.5f;
        r[0] = Linear2Gamma(h * 0.05564f + y * -0.204f + z * 1.0572f);
        r[1] = Linear2Gamma(h * -0.9693f + y * 1.876f + z * 0.04156f);
        r[2] = Linear2Gamma(h * 3.2405f + y * -1.5371f + z * -0.4985f);
        r[3] = v[3];
    }
    // The cast truncates, as convert_uchar4 does by default, so a result a hair below a whole
    // number is stored one step lower.
    for (int c = 0; c < 4; ++c)
        out[c] = T(kfl_msl::clamp(maxv * r[c], 0.0f, maxv));
}

template <class T> void PlainRows(TKernel kernel, const T* in, T* out, int32_t y0, int32_t y1, float maxv)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            // Counted in channels of T and not in bytes, so the same formula serves both widths.
            const size_t i = (size_t(y) * kSide + size_t(x)) * 4;
            PlainPixel(kernel, in + i, out + i, maxv);
        }
}

void BM_PlainLoops(benchmark::State& state)
{
    const auto kernel = TKernel(state.range(0));
    const bool wide = state.range(1) != 0;
    const int32_t threads = int32_t(state.range(2));
    const std::vector<uint8_t> input = Input(wide);
    std::vector<uint8_t> output(input.size());
    for (auto _ : state) {
        // Same split into row bands, and the same thread start and join inside the timed loop, as
        // in BM_LoopPlain.
        std::vector<std::thread> pool;
        for (int32_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                const int32_t y0 = kSide * t / threads, y1 = kSide * (t + 1) / threads;
                if (wide)
                    PlainRows(kernel, reinterpret_cast<const uint16_t*>(input.data()),
                              reinterpret_cast<uint16_t*>(output.data()), y0, y1, 65535.0f);
                else
                    PlainRows(kernel, input.data(), output.data(), y0, y1, 255.0f);
            });
        for (auto& t : pool)
            t.join();
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// All peer kernels in one program, looked up by name, so a build error in one of them disables
// every PoCL row and every comparison. Only levels8 and levels16 have the three extra floats. at
// clamps each coordinate, while flat clamps the index y * w + x: for (-1, 5) in a 2048 picture
// that is 10239, which is pixel (2047, 4). The box and the colour part of the median need flat to
// agree with the script at the borders.
const char* const kOpenCl = R"CL(
float g2l(float v) { return v >= 0.04045f ? pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.9231f; }
float l2g(float v) { return v >= 0.0031308f ? 1.055f * pow(v, 1.0f / 2.4f) - 0.055f : v * 12.9231f; }
float4 levels(float4 v, float black, float white, float gamma) {
    float4 t = clamp((v - black) / (white - black), 0.0f, 1.0f);
    float4 g = exp2(log2(t) * gamma);
    return (float4)(g.x, g.y, g.z, v.w);
}
float4 xyza(float4 v) {
    float3 l = (float3)(g2l(v.x), g2l(v.y), g2l(v.z));
    float x = l.x * 0.1804f + l.y * 0.3576f + l.z * 0.4125f;
    float y = l.x * 0.0722f + l.y * 0.7152f + l.z * 0.2127f;
    float z = l.x * 0.9502f + l.y * 0.1192f + l.z * 0.0193f;
    float h = x * 0.5f;
    return (float4)(l2g(h * 0.05564f + y * -0.204f + z * 1.0572f), l2g(h * -0.9693f + y * 1.876f + z * 0.04156f),
                    l2g(h * 3.2405f + y * -1.5371f + z * -0.4985f), v.w);
}
__kernel void invert8(__global const uchar4* in, __global uchar4* out) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    uchar4 c = in[i];
    out[i] = (uchar4)(255 - c.x, 255 - c.y, 255 - c.z, c.w);
}
__kernel void invert16(__global const ushort4* in, __global ushort4* out) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    ushort4 c = in[i];
    out[i] = (ushort4)(65535 - c.x, 65535 - c.y, 65535 - c.z, c.w);
}
__kernel void levels8(__global const uchar4* in, __global uchar4* out, float b, float w, float g) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    out[i] = convert_uchar4(clamp(255.0f * levels(convert_float4(in[i]) / 255.0f, b, w, g), 0.0f, 255.0f));
}
__kernel void levels16(__global const ushort4* in, __global ushort4* out, float b, float w, float g) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    out[i] = convert_ushort4(clamp(65535.0f * levels(convert_float4(in[i]) / 65535.0f, b, w, g), 0.0f, 65535.0f));
}
__kernel void xyza8(__global const uchar4* in, __global uchar4* out) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    out[i] = convert_uchar4(clamp(255.0f * xyza(convert_float4(in[i]) / 255.0f), 0.0f, 255.0f));
}
__kernel void xyza16(__global const ushort4* in, __global ushort4* out) {
    size_t i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    out[i] = convert_ushort4(clamp(65535.0f * xyza(convert_float4(in[i]) / 65535.0f), 0.0f, 65535.0f));
}
uchar4 at(__global const uchar4* in, int x, int y, int w, int h) {
    return in[clamp(y, 0, h - 1) * w + clamp(x, 0, w - 1)];
}
// A script's tensor read: the flat index clamped into the buffer, so x beyond a side reads the row next to it.
uchar4 flat(__global const uchar4* in, int x, int y, int w, int h) {
    return in[clamp(y * w + x, 0, w * h - 1)];
}
__kernel void box5(__global const uchar4* in, __global uchar4* out) {
    int x = get_global_id(0), y = get_global_id(1), w = get_global_size(0), h = get_global_size(1);
    // The script's sum of normalised colours in its order, then its scaling and truncating conversion.
    float4 s = (float4)(0.0f);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) s += convert_float4(flat(in, x + dx, y + dy, w, h)) / 255.0f;
    out[y * w + x] = convert_uchar4(clamp(255.0f * (s / 25.0f), 0.0f, 255.0f));
}
uchar median9(uchar* v) {
    for (int i = 1; i < 9; ++i) {
        uchar t = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > t) { v[j + 1] = v[j]; --j; }
        v[j + 1] = t;
    }
    return v[4];
}
__kernel void median3(__global const uchar4* in, __global uchar4* out) {
    int x = get_global_id(0), y = get_global_id(1), w = get_global_size(0), h = get_global_size(1);
    uchar r[9], g[9], b[9];
    for (int i = 0; i < 9; ++i) {
        uchar4 p = flat(in, x + i % 3 - 1, y + i / 3 - 1, w, h);
        r[i] = p.x; g[i] = p.y; b[i] = p.z;
    }
    out[y * w + x] = (uchar4)(median9(r), median9(g), median9(b), at(in, x, y, w, h).w);
}
__kernel void warp(__global const uchar4* in, __global uchar4* out) {
    int x = get_global_id(0), y = get_global_id(1), w = get_global_size(0), h = get_global_size(1);
    float fx = x + 0.25f * (y % 3), fy = y + 0.5f * (x % 2);
    int ix = (int)fx, iy = (int)fy;
    float ax = fx - ix, ay = fy - iy;
    float4 top = mix(convert_float4(at(in, ix, iy, w, h)), convert_float4(at(in, ix + 1, iy, w, h)), ax);
    float4 bottom = mix(convert_float4(at(in, ix, iy + 1, w, h)), convert_float4(at(in, ix + 1, iy + 1, w, h)), ax);
    out[y * w + x] = convert_uchar4(mix(top, bottom, ay));
}
)CL";

// The context, queue and built program that all peer runs share. A non-empty error means they must
// not be used; the handles start as null so that the destructor can run after a constructor that
// returned early.
struct TOpenCl
{
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    std::string error;

    TOpenCl()
    {
        // The same worker count as the executor's N.
        setenv("POCL_MAX_PTHREAD_COUNT", std::to_string(kWorkers).c_str(), 1);
        // Both variables have to be set before the first OpenCL call, because PoCL reads them when
        // it initialises its CPU device. The last argument replaces a value already present in the
        // environment.
        setenv("POCL_CPU_MAX_CU_NUM", std::to_string(kWorkers).c_str(), 1);
        cl_platform_id platform;
        cl_uint count = 0;
        // Takes the first platform listed and, below, its first CPU device.
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0) {
            error = "no OpenCL platform";
            return;
        }
        cl_device_id device;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) != CL_SUCCESS) {
            error = "no OpenCL CPU device";
            return;
        }
        cl_int err = 0;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
        queue = clCreateCommandQueue(context, device, 0, &err);
        const char* text = kOpenCl;
        program = clCreateProgramWithSource(context, 1, &text, nullptr, &err);
        // The option demands correctly rounded single-precision division, so normalising by 255 or
        // 65535 gives the same floats as IEEE division elsewhere.
        if (clBuildProgram(program, 1, &device, "-cl-fp32-correctly-rounded-divide-sqrt", nullptr, nullptr) !=
            CL_SUCCESS) {
            // Zero-filled and passed one byte short, so the text is terminated whatever the call
            // writes into it.
            char log[4096] = {};
            clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log, nullptr);
            error = std::string("OpenCL build failed: ") + log;
        }
    }
    ~TOpenCl()
    {
        if (program) clReleaseProgram(program);
        if (queue) clReleaseCommandQueue(queue);
        if (context) clReleaseContext(context);
    }
};

TOpenCl& OpenCl()
{
    // Built on the first call and kept until the process ends. A failed set-up is kept as well, so
    // it is not tried again for each row.
    static TOpenCl cl;
    return cl;
}

// One peer kernel set up over Input(wide): host-pointer buffers for the input and the output, the kernel
// with its arguments. error says why it cannot run (OpenCL missing, a step refused).
struct TPoclRun
{
    // input has to stay declared before output: members are initialised in this order, and the
    // size of output is taken from input. The OpenCL buffers use the memory of these vectors
    // directly, so neither may be resized while in and out exist.
    std::vector<uint8_t> input, output;
    cl_mem in = nullptr, out = nullptr;
    cl_kernel kernel = nullptr;
    std::string error;

    TPoclRun(const char* name, bool wide, const float* levels) : input(Input(wide)), output(input.size())
    {
        TOpenCl& cl = OpenCl();
        if (!cl.error.empty()) {
            error = cl.error;
            return;
        }
        // Zero is CL_SUCCESS. The three results are checked together after the calls, and the
        // destructor releases whichever objects were made.
        cl_int err[3] = {};
        in = clCreateBuffer(cl.context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, input.size(), input.data(),
                            &err[0]);
        out = clCreateBuffer(cl.context, CL_MEM_WRITE_ONLY | CL_MEM_USE_HOST_PTR, output.size(),
                             output.data(), &err[1]);
        kernel = clCreateKernel(cl.program, name, &err[2]);
        if (err[0] != CL_SUCCESS || err[1] != CL_SUCCESS || err[2] != CL_SUCCESS) {
            error = std::string("OpenCL set-up of ") + name + " failed";
            return;
        }
        bool set = clSetKernelArg(kernel, 0, sizeof in, &in) == CL_SUCCESS &&
                   clSetKernelArg(kernel, 1, sizeof out, &out) == CL_SUCCESS;
        // Fills arguments 2 to 4 with black, white and gamma. With levels null the loop does not
        // run at all, which suits the kernels that take just the two buffers.
        for (int i = 0; levels && i < 3; ++i)
            set = set && clSetKernelArg(kernel, cl_uint(2 + i), sizeof(float), &levels[i]) == CL_SUCCESS;
        if (!set) error = std::string("OpenCL arguments of ") + name + " refused";
    }
    ~TPoclRun()
    {
        // The body of the destructor runs before the vectors are destroyed, so the buffers are
        // released while their host memory still exists.
        if (kernel) clReleaseKernel(kernel);
        if (in) clReleaseMemObject(in);
        if (out) clReleaseMemObject(out);
    }
    // A copy would release the same OpenCL handles a second time and leave buffers tied to another
    // object's vectors.
    TPoclRun(const TPoclRun&) = delete;
    TPoclRun& operator=(const TPoclRun&) = delete;

    // One run over the whole picture, waited for.
    bool Run()
    {
        // Width first, then height. The kernels take the picture's size from the global size, so
        // it is not passed as an argument.
        const size_t global[2] = {size_t(kSide), size_t(kSide)};
        return clEnqueueNDRangeKernel(OpenCl().queue, kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                      nullptr) == CL_SUCCESS &&
               clFinish(OpenCl().queue) == CL_SUCCESS;
    }
    // The output as the host sees it.
    bool Read()
    {
        // A blocking read, to be called after Run has succeeded. The target is the very memory the
        // buffer was created on; the call makes its contents valid for the host.
        return clEnqueueReadBuffer(OpenCl().queue, out, CL_TRUE, 0, output.size(), output.data(), 0, nullptr,
                                   nullptr) == CL_SUCCESS;
    }
};

// The peer kernel's output over Input(wide), made once per kernel; empty when OpenCL is missing.
const std::vector<uint8_t>* PoclOutput(const char* name, bool wide, const float* levels)
{
    // The key is the name alone. That is enough because the name includes the channel width and
    // the levels are constants; a caller with other levels under the same name would get the first
    // result back. A map keeps its elements in place, so returned pointers stay valid when more
    // kernels are added.
    static std::map<std::string, std::vector<uint8_t>> done;
    auto [it, made] = done.try_emplace(name);
    if (!made) return &it->second;
    TPoclRun run(name, wide, levels);
    // If a step fails, the entry stays empty and is found again by later calls, so the kernel is
    // not retried.
    if (run.error.empty() && run.Run() && run.Read()) it->second = std::move(run.output);
    return &it->second;
}

void RunPoCL(benchmark::State& state, const char* name, bool wide, const float* levels)
{
    // Input, buffers and kernel arguments are set up before the timing. The loop measures the
    // enqueue and the wait, without a read of the output.
    TPoclRun run(name, wide, levels);
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state)
        if (!run.Run()) state.SkipWithError("the OpenCL run failed");
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_PoCL(benchmark::State& state)
{
    // No worker argument here: the thread count was fixed by the environment when OpenCL was set
    // up.
    const auto kernel = TKernel(state.range(0));
    const bool wide = state.range(1) != 0;
    static const char* const names[3][2] = {
        {"invert8", "invert16"}, {"levels8", "levels16"}, {"xyza8", "xyza16"}};
    const float levels[3] = {kBlack, kWhite, kGamma};
    RunPoCL(state, names[kernel][wide], wide, kernel == LEVELS ? levels : nullptr);
}

void BM_LoopPoCL(benchmark::State& state)
{
    static const char* const names[3] = {"box5", "median3", "warp"};
    RunPoCL(state, names[state.range(0)], false, nullptr);
}

// Registers the six combinations of kernel and channel width, each followed by the values in
// extra. The benchmark reads them back by position, so extra has to hold exactly what it expects
// after the first two.
void Kernels(benchmark::internal::Benchmark* b, std::vector<int64_t> extra)
{
    for (int64_t k : {INVERT, LEVELS, XYZA})
        for (int64_t wide : {0, 1}) {
            std::vector<int64_t> args = {k, wide};
            args.insert(args.end(), extra.begin(), extra.end());
            b->Args(args);
        }
    // Wall-clock time, because the work runs on other threads and the CPU time of the calling
    // thread would leave it out.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// Two calls give twelve rows, six on one worker and six on kWorkers.
BENCHMARK(BM_Executor)->Apply([](benchmark::internal::Benchmark* b) {
    Kernels(b, {1});
    Kernels(b, {kWorkers});
});
BENCHMARK(BM_PoCL)->Apply([](benchmark::internal::Benchmark* b) { Kernels(b, {}); });
BENCHMARK(BM_PlainLoops)->Apply([](benchmark::internal::Benchmark* b) {
    Kernels(b, {1});
    Kernels(b, {kWorkers});
});
BENCHMARK(BM_LoopExecutor)
    ->ArgsProduct({{BOX5, MEDIAN3, WARP}, {1, kWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// DenseRange includes both ends, so all three loop kernels are covered as long as BOX5 stays the
// first and WARP the last value of TLoop.
BENCHMARK(BM_LoopPoCL)->DenseRange(BOX5, WARP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopPlain)
    ->ArgsProduct({{BOX5, MEDIAN3, WARP}, {1, kWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if KV_HAVE_OPENCV
BENCHMARK(BM_LoopOpenCV)
    ->ArgsProduct({{BOX5, MEDIAN3, WARP}, {1, kWorkers}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
// For the transfers the argument is 0 for dense and 1 for sparse layers; for BM_LayerMemcpy it
// selects 32-bit or 64-bit pixels instead.
BENCHMARK(BM_Upload32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Pairs of side and channel width. The 1 x 1 row has almost no pixel work, so its time is close to
// the fixed cost of a run.
BENCHMARK(BM_FilterRun)
    ->Args({kSide, 0})
    ->Args({kSide, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HostPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KernelBuild)->Arg(INVERT)->Arg(LEVELS)->Arg(XYZA)->Unit(benchmark::kMicrosecond);
