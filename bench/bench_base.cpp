// Throughput of the base library's per-pixel helpers.
#include "vesk/core/bits.h"
#include "vesk/core/crc32.h"
#include "vesk/core/pixel.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

static void BM_Widen32To64(benchmark::State& state)
{
    std::vector<vesk::TBpp32> src(4096, vesk::TBpp32(10, 20, 30, 200));
    std::vector<vesk::TBpp64> dst(src.size());
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); ++i)
            dst[i] = vesk::Bpp64(src[i]);
        // These two calls make the compiler treat dst as read, so it cannot drop the conversion
        // loop as dead stores.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Widen32To64);

// CRC-32 of PNG chunks, against zlib's on the same bytes.
static std::vector<uint8_t> BenchBytes(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t s = 1;
    // A linear congruential generator with a fixed seed, so both CRC benchmarks see the same
    // bytes. Bits 16 to 23 are taken because the lowest bits repeat after short periods; from s =
    // 1 the first byte is 198.
    for (auto& b : v)
        b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
    return v;
}

static void BM_CRC32(benchmark::State& state)
{
    const std::vector<uint8_t> data = BenchBytes(1 << 20);
    // Made before the timed loop, so the cost of constructing it stays out of the rate.
    vesk::CCRC32 crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.get_crc(data.data(), int64_t(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CRC32);

static void BM_CRC32_zlib(benchmark::State& state)
{
    const std::vector<uint8_t> data = BenchBytes(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CRC32_zlib);

// One-bit row copies (4096-pixel rows): arg 0 keeps the bit offset, arg 3 shifts every byte.
static void BM_CBitOpCopy(benchmark::State& state)
{
    // 4096 bits fill 512 bytes, but the copy starts at bit 5, or at bit 8 in dst when the shift is
    // 3. Its last bit is then 4103, in byte 512, and 520 bytes leave room for that.
    const std::vector<uint8_t> src = BenchBytes(520);
    std::vector<uint8_t> dst(520);
    const int shift = int(state.range(0));
    const vesk::TRop rop = vesk::TRop(state.range(1));
    for (auto _ : state) {
        vesk::CBitOp::Copy(src.data(), 5, 4096, dst.data(), 5 + shift, rop);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_CBitOpCopy)
    ->Args({0, vesk::kRopCopy})
    ->Args({3, vesk::kRopCopy})
    ->Args({0, vesk::kRopOr})
    ->Args({3, vesk::kRopOr});
