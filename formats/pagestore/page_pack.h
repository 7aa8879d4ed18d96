// The packer: the layer the document savers and loaders talk to. PXVPackerEncode owns a writable page store,
// hands out stream vidx, writes packed entries, deletes streams or leaves them to the garbage collection of
// the auto-save's commit. PXVPackerDecode reads packed entries from a read-only store (or any readable one).
//
// Packed entry, the whole content of one stream: method (uint8 at 0: 3 zstd, 255 raw); method 3: the raw
// size (int64 at 1) and one zstd frame from 9; method 255: the raw bytes from 1.
//
// Entries come from untrusted files: a method-3 size is checked against the caller's limit (or a fixed cap)
// and against the frame's own content size before anything is allocated, and the decompressed count must
// equal it.
//
// Lock order: the packer's mutex outside, the page store's mutex innermost; the context pools and the
// segment pool have mutexes of their own that are never held while another lock is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "formats/pagestore/page_store.h"
#include "formats/pagestore/page_stream.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace pxvpack {

enum : uint8_t { kMethodZstd = 3, kMethodRaw = 255 };

// The largest entry a reader decodes when its caller names no smaller limit.
constexpr int64_t kMaxEntrySize = int64_t(1) << 30;

// Get on a vidx that holds no page.
class EmptyVidxError : public vesk::PXVError
{
public:
    using vesk::PXVError::PXVError;
};

// A stream slot of a description: vidx (-1 = none) and whether it already holds a stream that is
// rewritten in place.
struct SVidx
{
    int64_t vidx = -1;
    bool existing = false;
};

// Streams named by the last committed description and by the one being written; the auto-save's commit
// deletes those that the new description dropped.
struct StreamTracker
{
    std::set<int64_t> committed;
    std::set<int64_t> current;
};

// A pool of zstd contexts: created on demand, reused first in first out, freed with the pool.
template <class Context> class ContextPool
{
public:
    ContextPool() = default;
    ContextPool(const ContextPool&) = delete;
    ContextPool& operator=(const ContextPool&) = delete;
    ~ContextPool();

    // Never waits: a new context when none is free; null only when zstd cannot make one.
    Context* AcquireContext();
    void ReleaseContext(Context* context);
    size_t Created() const;

private:
    mutable std::mutex mutex;
    std::vector<Context*> all;
    std::deque<Context*> free;
};

using ZstdEncoder = ContextPool<ZSTD_CCtx_s>;
using ZstdDecoder = ContextPool<ZSTD_DCtx_s>;

// Takes a context and gives it back on every path.
template <class Context> class CPGuard
{
public:
    explicit CPGuard(ContextPool<Context>& pool) : pool(pool), context(pool.AcquireContext()) {}
    ~CPGuard()
    {
        if (context) pool.ReleaseContext(context);
    }
    CPGuard(const CPGuard&) = delete;
    CPGuard& operator=(const CPGuard&) = delete;
    Context* Get() const { return context; }

private:
    ContextPool<Context>& pool;
    Context* context;
};

// (vidx, fidx) pairs of a time-lapse snapshot, read from a store that holds a description. The reader of
// the meta description is registered at start-up; without one no page is protected.
using SnapshotEntries = std::vector<std::pair<int64_t, int64_t>>;
using SnapshotEntryLoader = SnapshotEntries (*)(pagestore::ReadablePageStore& store);
void SetSnapshotEntryLoader(SnapshotEntryLoader loader);
SnapshotEntryLoader GetSnapshotEntryLoader();
// Of a store just opened for writing, the fidx of the snapshot pairs that still hold: fidx not 0, the vidx
// inside the working table and its entry still naming that fidx. These become the store's protected pages.
std::vector<int64_t> ProtectableSnapshotFidx(const pagestore::PageStore& store,
                                             const SnapshotEntries& entries);

class PXVPackerEncode
{
public:
    PXVPackerEncode();
    ~PXVPackerEncode();
    PXVPackerEncode(const PXVPackerEncode&) = delete;
    PXVPackerEncode& operator=(const PXVPackerEncode&) = delete;

    // Opens or creates path for writing and makes it the store; the snapshot's pages are protected. false
    // when the store cannot be built; the previous store then stays.
    bool Open(const vesk::nstring& path);
    // Drops the store without a commit: the file keeps its last committed state. The tracker is emptied.
    void Close();
    pagestore::PageStore* Store() const { return store.get(); }

    // A free vidx, without a page until something maps it. Sets modified.
    int64_t AllocVidx();
    // Writes one method-3 entry as the whole content of stream vidx: over an existing stream when
    // overwrite (its old pages are freed), else over a vidx fresh from AllocVidx. Compresses outside the
    // packer's mutex and takes it for the writes, so the caller must not hold it. false on a negative size,
    // an allocation or a zstd failure; the stream is then left empty.
    bool AddDataCompress(const void* data, int size, int64_t vidx, bool overwrite);
    // With streamGc on the stream is only recorded and goes at the next commit that no longer names it;
    // otherwise it is deleted now.
    void DeleteStream(int64_t vidx);
    // The auto-save's commit: with streamGc on, deletes every stream committed names and current does not,
    // then committed := current; clears modified and commits the store. Takes the packer's mutex.
    void CommitWithStreamGc();

    std::mutex& Mutex() { return mutex; }
    StreamTracker& Tracker() { return tracker; }
    ZstdEncoder& CompressionPool() { return compressionPool; }

    bool Modified() const { return modified.load(); }
    void SetModified(bool on) { modified = on; }
    bool streamGc = true;
    bool keepDeletedForVerify = false;
    bool statsLog = false;
    std::vector<int64_t> allocatedVidx;
    std::vector<int64_t> deletedVidx;
    std::set<int64_t> deletedForVerify;
    std::set<int64_t> gcDeletedForVerify;

private:
    std::mutex mutex;
    StreamTracker tracker;
    std::unique_ptr<pagestore::PageStore> store;
    std::atomic<bool> modified{false};
    ZstdEncoder compressionPool;
    std::mutex statsMutex; // allocatedVidx is appended from tasks that hold only the store's mutex
};

// Deletes each listed stream at once, in order, skipping -1. The caller serializes it with every other
// change of the store.
void DeleteStreams(pagestore::PageStore* store, const std::vector<int64_t>& vidxes);

class PXVPackerDecode
{
public:
    PXVPackerDecode();
    // Reads through an existing store, for example a ReadOnlyPageStoreAdapter over a packer's store.
    explicit PXVPackerDecode(std::unique_ptr<pagestore::ReadablePageStore> store);
    ~PXVPackerDecode();
    PXVPackerDecode(const PXVPackerDecode&) = delete;
    PXVPackerDecode& operator=(const PXVPackerDecode&) = delete;

    // Opens path read-only; the new store replaces the previous one. false on any failure.
    bool Open(const vesk::nstring& path);
    pagestore::ReadablePageStore* Store() const { return store.get(); }

    // Reads the packed entry of stream vidx. true: data is a malloc'd buffer of size bytes (none for 0
    // bytes) that the caller frees; method is 3 or 255. false for an unknown method (method and size are
    // still reported), a size above maxSize, a frame that does not decode to exactly size bytes, or an
    // allocation failure. EmptyVidxError when vidx holds no page; a damaged stream gives PXVError with the
    // store's DebInfo lines appended. Safe on several threads at once over a read-only store.
    bool Get(int64_t vidx, uint8_t& method, int64_t& size, void*& data, int64_t maxSize = kMaxEntrySize);
    // The same over a reader standing at the start of its stream.
    bool Get(pagestream::StreamReader& reader, uint8_t& method, int64_t& size, void*& data,
             int64_t maxSize = kMaxEntrySize);

    ZstdDecoder& DecompressionPool() { return decompressionPool; }

private:
    std::unique_ptr<pagestore::ReadablePageStore> store;
    ZstdDecoder decompressionPool;
};

} // namespace pxvpack

namespace vesk::scoped_allocator {

// 4 MiB scratch segments shared by the tile-encoding tasks of one save; the last returned is reused first.
class SegmentPool
{
public:
    static constexpr size_t kSegmentSize = 4194304;
    // Idle segments kept for reuse; one given back beyond them is freed.
    static constexpr size_t kMaxFreeSegments = 32;

    // Gives its segment back to the pool when it goes, on every path.
    class Lease
    {
    public:
        Lease() = default;
        Lease(SegmentPool* pool, void* segment) : pool(pool), segment(segment) {}
        Lease(Lease&& other) noexcept : pool(other.pool), segment(other.segment) { other.segment = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { Reset(); }
        void Reset();
        void* Data() const { return segment; }
        explicit operator bool() const { return segment != nullptr; }

    private:
        SegmentPool* pool = nullptr;
        void* segment = nullptr;
    };

    SegmentPool() = default;
    SegmentPool(const SegmentPool&) = delete;
    SegmentPool& operator=(const SegmentPool&) = delete;
    // Waits until every segment ever created is back, then frees them all.
    ~SegmentPool();

    // A segment, or an empty lease when memory runs out.
    Lease Take();
    // For owners that carve segments themselves (the block pools): a bare segment and its return.
    void* TakeSegment();
    void GiveBack(void* segment);

    size_t Created() const;
    size_t Outstanding() const;
    // Debug builds stop when a segment is still out, for callers that have joined every task using the pool.
    void AssertAllBack() const;

private:
    mutable std::mutex mutex;
    std::vector<void*> free;
    size_t created = 0;
};

} // namespace vesk::scoped_allocator
