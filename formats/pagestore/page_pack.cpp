/*
 * Packs memory blocks into zstd entries held in page-store streams, unpacks them again, and lends
 * out the contexts and scratch segments used along the way. On the write side a store is fully
 * built, with its snapshot pages protected, before it replaces the old one; entries are then
 * compressed outside the packer's mutex and written under it, and a commit first removes the
 * streams that the tracker's new set dropped. On the read side the length, claimed size and frame
 * header of a compressed entry must agree before its output buffer is allocated.
 */
#include "formats/pagestore/page_pack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <zstd.h>

#include "formats/pagestore/page_store_internal.h"
#include "vesk/core/assert.h"
#include "vesk/memory/image_memory.h"

namespace pxvpack {

namespace {

// The unused pointer parameter is only a tag: its type lets the pool template pick the matching
// zstd call, so the pool passes a null of the right type.
ZSTD_CCtx* NewContext(ZSTD_CCtx*)
{
    return ZSTD_createCCtx();
}
ZSTD_DCtx* NewContext(ZSTD_DCtx*)
{
    return ZSTD_createDCtx();
}
void FreeContext(ZSTD_CCtx* c)
{
    ZSTD_freeCCtx(c);
}
void FreeContext(ZSTD_DCtx* c)
{
    ZSTD_freeDCtx(c);
}

using pagestream::MallocBuffer;
using pagestream::ReadExactly;

std::atomic<SnapshotEntryLoader> gSnapshotLoader{nullptr};

// Stream reads and writes take an int count; large entries go in pieces.
constexpr int64_t kChunk = int64_t(1) << 30;

void WriteAll(pagestream::StreamWriter& writer, const uint8_t* in, int64_t count)
{
    while (count > 0) {
        // An entry of 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB; each piece fits an int, and a
        // count of 0 writes nothing.
        const int n = int(std::min(count, kChunk));
        writer.Write(in, n);
        in += n;
        count -= n;
    }
}

// A zstd block holds at most 128 KiB and costs at least 4 bytes (header and one RLE byte), which bounds
// what a frame of a given size can decode to.
bool FrameCanHold(int64_t compressed, int64_t size)
{
    // The +1 makes up for the rounding down of both divisions. With 40 compressed bytes the right
    // side is 40 / 4 + 1 = 11, so sizes below 12 * 128 KiB = 1.5 MiB pass and larger claims are
    // refused without allocating.
    return size / (int64_t(128) * 1024) <= compressed / 4 + 1;
}

} // namespace

template <class Context> ContextPool<Context>::~ContextPool()
{
    // Frees lent contexts as well as idle ones, so every guard must be gone before the pool is.
    for (Context* c : all)
        FreeContext(c);
}

template <class Context> Context* ContextPool<Context>::AcquireContext()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!free.empty()) {
            Context* c = free.front();
            free.pop_front();
            return c;
        }
    }
    // Created outside the lock, so other threads can take and return contexts meanwhile. The new
    // one is listed in all but not in free, because it is already lent to the caller.
    Context* c = NewContext(static_cast<Context*>(nullptr));
    if (!c) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    all.push_back(c);
    return c;
}

template <class Context> void ContextPool<Context>::ReleaseContext(Context* context)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Nothing here looks for null or a second return: a context given back twice would be lent to
    // two users at once. CPGuard releases exactly once and skips null.
    free.push_back(context);
}

template <class Context> size_t ContextPool<Context>::Created() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return all.size();
}

// The member definitions are in this source file, so these instantiations provide the code that
// other files link against.
template class ContextPool<ZSTD_CCtx>;
template class ContextPool<ZSTD_DCtx>;

void SetSnapshotEntryLoader(SnapshotEntryLoader loader)
{
    gSnapshotLoader = loader;
}

SnapshotEntryLoader GetSnapshotEntryLoader()
{
    return gSnapshotLoader.load();
}

std::vector<int64_t> ProtectableSnapshotFidx(const pagestore::PageStore& store,
                                             const SnapshotEntries& entries)
{
    const pagestore::PageEntries& table = store.WorkingEntries();
    std::vector<int64_t> out;
    // The pair (7, 120) is kept while the table maps 7 to 120; once 7 maps to 130 the pair is
    // skipped. InTable comes before EntryFidx because the pairs come from a file and may name a
    // vidx outside the table.
    for (const auto& [vidx, fidx] : entries)
        if (fidx != 0 && table.InTable(vidx) && table.EntryFidx(vidx) == fidx) out.push_back(fidx);
    return out;
}

PXVPackerEncode::PXVPackerEncode() = default;

PXVPackerEncode::~PXVPackerEncode() = default;

bool PXVPackerEncode::Open(const vesk::nstring& path)
{
    std::unique_ptr<pagestore::PageStore> opened;
    try {
        opened = std::make_unique<pagestore::PageStore>(pagestore::RawPageMapper(path, false));
        opened->ResetSnapshotPages({});
        // The snapshot is read before the store is taken, so a failure there keeps the previous store too.
        const SnapshotEntryLoader loader = GetSnapshotEntryLoader();
        // Stream 0 is the description; a newly created store has none, so there is no snapshot to
        // look for.
        if (loader && opened->IsMappedVidx(0)) {
            try {
                pagestore::ReadOnlyPageStoreAdapter view(opened.get());
                opened->ResetSnapshotPages(ProtectableSnapshotFidx(*opened, loader(view)));
            } catch (const vesk::PXVError&) {
                // A snapshot that cannot be read does not stop the file from opening; it is opened
                // with no page protected.
                opened->ResetSnapshotPages({});
            }
        }
    } catch (const std::runtime_error&) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    store = std::move(opened);
    return true;
}

void PXVPackerEncode::Close()
{
    // Declared before the lock and therefore destroyed after it: the old store is torn down once
    // the mutex has been released.
    std::unique_ptr<pagestore::PageStore> closing;
    std::lock_guard<std::mutex> lock(mutex);
    closing = std::move(store);
    tracker.committed.clear();
    tracker.current.clear();
    modified = false;
}

int64_t PXVPackerEncode::AllocVidx()
{
    if (!store) throw std::runtime_error("packer: no store is open.");
    modified = true;
    const int64_t vidx = store->TakeFreeVidx();
    if (statsLog) {
        std::lock_guard<std::mutex> lock(statsMutex);
        allocatedVidx.push_back(vidx);
    }
    return vidx;
}

bool PXVPackerEncode::AddDataCompress(const void* data, int size, int64_t vidx, bool overwrite)
{
    if (!store) throw std::runtime_error("packer: no store is open.");
    modified = true;
    // Incompressible blocks are stored raw with a 3-byte header each. Even 2 GiB is 16384 blocks
    // of 128 KiB, adding 49152 bytes, so 65536 spare bytes suffice. A negative size gets no buffer
    // and ends as a failure.
    const size_t capacity = size >= 0 ? size_t(size) + 65536 : 0;
    MallocBuffer buffer(size >= 0 ? static_cast<uint8_t*>(std::malloc(capacity)) : nullptr);
    size_t packed = 0;
    bool ok = false;
    if (buffer) {
        CPGuard<ZSTD_CCtx> context(compressionPool);
        if (context.Get()) {
            packed = ZSTD_compressCCtx(context.Get(), buffer.get(), capacity, data, size_t(size), 1);
            ok = !ZSTD_isError(packed);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Built even when compression failed, because starting the writer is what empties the stream
    // or gives the new vidx its head. It is declared after the lock, so its destructor still runs
    // under the mutex.
    pagestream::StreamWriter writer(store.get(), vidx,
                                    overwrite ? pagestream::StreamWriter::TStart::Rewrite
                                              : pagestream::StreamWriter::TStart::Fresh);
    if (!ok) return false;
    uint8_t header[9];
    header[0] = kMethodZstd;
    pagestore::StoreI64(header + 1, int64_t(size));
    writer.Write(header, 1);
    writer.Write(header + 1, 8);
    WriteAll(writer, buffer.get(), int64_t(packed));
    return true;
}

void PXVPackerEncode::DeleteStream(int64_t vidx)
{
    std::lock_guard<std::mutex> lock(mutex);
    // This path touches no page and needs no open store; what the commit deletes is decided by the
    // tracker's two sets, not by this call.
    if (streamGc) {
        if (keepDeletedForVerify) deletedForVerify.insert(vidx);
        return;
    }
    if (!store) throw std::runtime_error("packer: no store is open.");
    if (statsLog) deletedVidx.push_back(vidx);
    pagestream::DeleteStream(store.get(), vidx);
}

void PXVPackerEncode::CommitWithStreamGc()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!store) throw std::runtime_error("packer: no store is open.");
    if (streamGc) {
        // With committed {0, 5, 9} and current {0, 9, 12}, only 5 is deleted and {0, 9, 12}
        // becomes committed. Current must therefore name every stream to be kept before this runs;
        // one left out is deleted.
        for (int64_t vidx : tracker.committed) {
            if (vidx == -1 || tracker.current.count(vidx)) continue;
            if (statsLog) deletedVidx.push_back(vidx);
            if (keepDeletedForVerify) gcDeletedForVerify.insert(vidx);
            // A damaged stream is refused before any of its pages goes; it is left in place (its pages
            // stay taken) rather than keep every later save from committing.
            try {
                // The free function is called because the member would lock the mutex already held
                // here, and with streamGc on would return without deleting.
                pagestream::DeleteStream(store.get(), vidx);
            } catch (const vesk::PXVError&) {
            }
        }
        tracker.committed = std::move(tracker.current);
        // A moved-from set has unspecified contents, so it is emptied explicitly for the next
        // description.
        tracker.current.clear();
    }
    modified = false;
    // Comes last so that the deletions above belong to the same commit as the description that
    // dropped those streams.
    store->Commit();
}

void DeleteStreams(pagestore::PageStore* store, const std::vector<int64_t>& vidxes)
{
    for (int64_t vidx : vidxes)
        if (vidx != -1) pagestream::DeleteStream(store, vidx);
}

PXVPackerDecode::PXVPackerDecode() = default;

PXVPackerDecode::PXVPackerDecode(std::unique_ptr<pagestore::ReadablePageStore> store)
    : store(std::move(store))
{
}

PXVPackerDecode::~PXVPackerDecode() = default;

bool PXVPackerDecode::Open(const vesk::nstring& path)
{
    try {
        // The assignment happens only after Create returns, so a failed open keeps the previous
        // store.
        store = pagestore::RPageStoreFactory::Create(pagestore::RawPageMapper(path, true));
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

bool PXVPackerDecode::Get(int64_t vidx, uint8_t& method, int64_t& size, void*& data, int64_t maxSize)
{
    // Thrown outside the try block: the handler below would turn it into a plain PXVError, and
    // callers could no longer tell an empty vidx from damage.
    if (!store || !store->IsMappedVidx(vidx)) throw EmptyVidxError("Empty Vidx in Get");
    try {
        pagestream::StreamReader reader(store.get(), vidx);
        return Get(reader, method, size, data, maxSize);
    } catch (const vesk::PXVError& e) {
        std::ostringstream text;
        text << e.what();
        store->DebInfo(vidx, text);
        throw vesk::PXVError(text.str());
    }
}

bool PXVPackerDecode::Get(pagestream::StreamReader& reader, uint8_t& method, int64_t& size, void*& data,
                          int64_t maxSize)
{
    method = 0;
    size = 0;
    data = nullptr;
    const int64_t length = reader.Length();
    if (length < 1 || reader.Read(&method, 1) != 1) return false;
    if (method == kMethodRaw) {
        // One method byte precedes the data, so a stream of 101 bytes holds 100. An entry with no
        // data succeeds with data left null.
        size = length - 1;
        if (size > maxSize) return false;
        if (size == 0) return true;
        MallocBuffer out(static_cast<uint8_t*>(std::malloc(size_t(size))));
        if (!out) return false;
        // A layer's tile group runs to tens of megabytes, read into memory fresh from the system.
        vesk::NAdviseHugePages(out.get(), size_t(size));
        if (!ReadExactly(reader, out.get(), size)) return false;
        data = out.release();
        return true;
    }
    uint8_t raw[8];
    if (length < 9 || !ReadExactly(reader, raw, 8)) return false;
    // Read before the method is judged, so that an unknown method still reports its size.
    size = pagestore::LoadI64(raw);
    if (method != kMethodZstd) return false;
    const int64_t compressedSize = length - 9;
    if (size < 0 || size > maxSize || !FrameCanHold(compressedSize, size)) return false;

    // At least one byte is requested because malloc(0) may return null, which would look like
    // running out of memory.
    MallocBuffer compressed(static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(compressedSize, 1)))));
    if (!compressed || !ReadExactly(reader, compressed.get(), compressedSize)) return false;
    // The frame must announce exactly the size the entry claims before the output is allocated.
    const unsigned long long announced = ZSTD_getFrameContentSize(compressed.get(), size_t(compressedSize));
    // Frames without a stored content size are refused too; the one-shot compression used by
    // AddDataCompress records it.
    if (announced == ZSTD_CONTENTSIZE_ERROR || announced == ZSTD_CONTENTSIZE_UNKNOWN ||
        announced != static_cast<unsigned long long>(size))
        return false;
    MallocBuffer out(static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(size, 1)))));
    if (!out) return false;
    size_t produced = 0;
    {
        // The inner scope returns the context as soon as decoding ends, before the result is
        // checked.
        CPGuard<ZSTD_DCtx> context(decompressionPool);
        if (!context.Get()) return false;
        produced = ZSTD_decompressDCtx(context.Get(), out.get(), size_t(size), compressed.get(),
                                       size_t(compressedSize));
    }
    if (ZSTD_isError(produced) || int64_t(produced) != size) return false;
    if (size > 0) data = out.release();
    return true;
}

} // namespace pxvpack

namespace vesk::scoped_allocator {

SegmentPool::Lease& SegmentPool::Lease::operator=(Lease&& other) noexcept
{
    // Without this test, assigning a lease to itself would give its segment back and leave it
    // empty. The source is cleared below so that only one lease returns the segment.
    if (this != &other) {
        Reset();
        pool = other.pool;
        segment = other.segment;
        other.segment = nullptr;
    }
    return *this;
}

void SegmentPool::Lease::Reset()
{
    if (segment && pool) pool->GiveBack(segment);
    segment = nullptr;
}

SegmentPool::~SegmentPool()
{
    // Encoding tasks still holding segments finish first; their leases give every segment back.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The lock is dropped before each yield so that GiveBack can get in. A segment that
            // never comes back keeps this loop running forever.
            if (free.size() == created) break;
        }
        std::this_thread::yield();
    }
    while (!free.empty()) {
        NImageFree(free.back(), kSegmentSize);
        free.pop_back();
    }
}

void* SegmentPool::TakeSegment()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!free.empty()) {
            void* s = free.back();
            free.pop_back();
            return s;
        }
    }
    // Counted in created only after the allocation succeeds; a failed one counted earlier would
    // leave the destructor waiting for a segment that does not exist.
    void* s = NImageMalloc(kSegmentSize);
    if (!s) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    ++created;
    // Room for its return, so that giving it back never allocates.
    free.reserve(created);
    return s;
}

SegmentPool::Lease SegmentPool::Take()
{
    return Lease(this, TakeSegment());
}

void SegmentPool::GiveBack(void* segment)
{
    if (!segment) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (free.size() < kMaxFreeSegments) {
            free.push_back(segment);
            return;
        }
        // With 32 segments idle, the 33rd is freed instead of kept. Created drops under the same
        // lock, so Outstanding and the destructor's wait stay correct, while the release itself
        // happens outside the lock.
        --created;
    }
    NImageFree(segment, kSegmentSize);
}

size_t SegmentPool::Created() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return created;
}

size_t SegmentPool::Outstanding() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return created - free.size();
}

void SegmentPool::AssertAllBack() const
{
    VESK_ASSERT(Outstanding() == 0);
}

} // namespace vesk::scoped_allocator
