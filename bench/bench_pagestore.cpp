// The page store's hot paths: writing streams and committing them (what every auto-save pass ends with),
// plain and packed, and the latency of committing a one-page change. Peers on the same bytes: pwrite and
// fsync into a plain file (the disk floor) and zstd level 1 alone (the packed path's compression).
//
// Each iteration writes 16 MiB as streams of 1 MiB or 64 KiB, compressible or random, over the same vidx
// (so the store reaches a steady size), then commits. Files live in the system's temporary folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include "bench/support/scratch_folder.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "vesk/core/string_convert.h"

namespace {

constexpr int64_t kTotal = int64_t(16) << 20;

struct TScratch
{
    std::filesystem::path folder;
    TScratch() { folder = vesk_bench::NScratchFolder("bench_pagestore_"); }
    ~TScratch()
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::string File(const char* name) const { return (folder / name).string(); }
};

// Compressible: runs of a few values, about 10:1 with zstd level 1; random: does not compress.
std::vector<uint8_t> Bytes(int64_t n, bool compressible)
{
    std::vector<uint8_t> out(static_cast<size_t>(n));
    uint32_t x = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = compressible ? uint8_t((i / 61) % 7 + ((x >> 28) == 0 ? 1 : 0)) : uint8_t(x >> 24);
    }
    return out;
}

// Arguments: stream size, compressible (1) or random (0).
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t size : {int64_t(1) << 20, int64_t(64) << 10})
        for (int compressible : {1, 0})
            b->Args({size, compressible});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void Label(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
    state.SetLabel(std::string(state.range(0) >= (1 << 20) ? "1MiB" : "64KiB") +
                   (state.range(1) ? " compressible" : " random"));
}

// Plain streams over the page store, then Commit (every page flushed, the master published).
void BM_StreamWriteCommit(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::vector<uint8_t> data = Bytes(size, state.range(1) != 0);
    TScratch scratch;
    pagestore::PageStore store(pagestore::RawPageMapper(vesk::utf8_to_nstring(scratch.File("s.qvz")), false));
    std::vector<int64_t> vidx;
    for (int64_t at = 0; at < kTotal; at += size)
        vidx.push_back(store.TakeFreeVidx());
    bool first = true;
    for (auto _ : state) {
        for (int64_t v : vidx) {
            pagestream::StreamWriter writer(&store, v,
                                            first ? pagestream::StreamWriter::TStart::Fresh
                                                  : pagestream::StreamWriter::TStart::Rewrite);
            writer.Write(data.data(), int(size));
        }
        store.Commit();
        first = false;
    }
    Label(state);
}
BENCHMARK(BM_StreamWriteCommit)->Apply(Sizes);

// Packed entries (zstd level 1) through the packer, then the auto-save's commit.
void BM_PackedWriteCommit(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::vector<uint8_t> data = Bytes(size, state.range(1) != 0);
    TScratch scratch;
    pxvpack::PXVPackerEncode packer;
    if (!packer.Open(vesk::utf8_to_nstring(scratch.File("p.qvz")))) {
        state.SkipWithError("cannot open the store");
        return;
    }
    std::vector<int64_t> vidx;
    for (int64_t at = 0; at < kTotal; at += size)
        vidx.push_back(packer.AllocVidx());
    bool first = true;
    for (auto _ : state) {
        for (int64_t v : vidx)
            if (!packer.AddDataCompress(data.data(), int(size), v, !first)) {
                state.SkipWithError("AddDataCompress failed");
                return;
            }
        packer.CommitWithStreamGc();
        first = false;
    }
    Label(state);
}
BENCHMARK(BM_PackedWriteCommit)->Apply(Sizes);

// Peer: the same bytes with pwrite in the same pieces over a plain file, then fsync.
void BM_PeerPwriteFsync(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::vector<uint8_t> data = Bytes(size, state.range(1) != 0);
    TScratch scratch;
    const int fd = ::open(scratch.File("plain.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    for (auto _ : state) {
        for (int64_t at = 0; at < kTotal; at += size)
            if (::pwrite(fd, data.data(), size_t(size), off_t(at)) != ssize_t(size))
                state.SkipWithError("pwrite");
        if (::fsync(fd) != 0) state.SkipWithError("fsync");
    }
    ::close(fd);
    Label(state);
}
BENCHMARK(BM_PeerPwriteFsync)->Apply(Sizes);

// Peer: zstd level 1 of the same bytes, with one reused context, nothing written.
void BM_PeerZstd1(benchmark::State& state)
{
    const int64_t size = state.range(0);
    const std::vector<uint8_t> data = Bytes(size, state.range(1) != 0);
    std::vector<uint8_t> out(ZSTD_compressBound(size_t(size)));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    for (auto _ : state)
        for (int64_t at = 0; at < kTotal; at += size)
            benchmark::DoNotOptimize(
                ZSTD_compressCCtx(context, out.data(), out.size(), data.data(), size_t(size), 1));
    ZSTD_freeCCtx(context);
    Label(state);
}
BENCHMARK(BM_PeerZstd1)->Apply(Sizes);

// One page of one stream changed, then Commit: the floor of every auto-save pass.
void BM_CommitOnePage(benchmark::State& state)
{
    TScratch scratch;
    pagestore::PageStore store(pagestore::RawPageMapper(vesk::utf8_to_nstring(scratch.File("c.qvz")), false));
    const std::vector<uint8_t> data = Bytes(1000, false);
    const int64_t vidx = store.TakeFreeVidx();
    uint8_t n = 0;
    bool first = true;
    for (auto _ : state) {
        pagestream::StreamWriter writer(&store, vidx,
                                        first ? pagestream::StreamWriter::TStart::Fresh
                                              : pagestream::StreamWriter::TStart::Rewrite);
        first = false;
        writer.Write(data.data(), int(data.size()));
        writer.Write(&++n, 1);
        writer.Close();
        store.Commit();
    }
}
BENCHMARK(BM_CommitOnePage)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
