#include "formats/pagestore/page_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>

#include "formats/pagestore/page_store_internal.h"

namespace pagestream {

using pagestore::kPageSize;
using pagestore::LoadI64;
using pagestore::StoreI64;

void InitEmptyHead(uint8_t* head)
{
    head[0] = kInline;
    StoreI64(head + kHeadLengthOffset, 0);
    StoreI64(head + kHeadNextOffset, -1);
}

int64_t HeadLength(const uint8_t* head)
{
    return LoadI64(head + kHeadLengthOffset);
}

namespace {

int64_t PagesFor(int64_t length)
{
    return length / kPageSize + (length % kPageSize != 0 ? 1 : 0);
}

// The length a head may claim: never negative, inline at most what the head holds, paged at most what the
// listed slots cover and what the file holds (slots may repeat a page in a damaged file, and a reader must
// not allocate more than the file can justify).
void CheckLength(const pagestore::ReadablePageStore& store, const uint8_t* head, const RStreamVidxes& list)
{
    const int64_t length = HeadLength(head);
    if (length < 0) throw vesk::PXVError("stream: negative length: " + std::to_string(length));
    if (head[0] == kInline) {
        if (length > kInlineCapacity)
            throw vesk::PXVError("stream: inline length too large: " + std::to_string(length));
    } else if (PagesFor(length) > list.SlotCount()) {
        throw vesk::PXVError("stream: length " + std::to_string(length) + " needs more pages than the " +
                             std::to_string(list.SlotCount()) + " listed");
    } else if (PagesFor(length) > store.PageCount()) {
        throw vesk::PXVError("stream: length " + std::to_string(length) + " is beyond the file");
    }
}

} // namespace

VPage::VPage(VPage&& other) noexcept : vidx(other.vidx), store(other.store), page(other.page)
{
    other.vidx = -1;
    other.page = nullptr;
}

VPage& VPage::operator=(VPage&& other) noexcept
{
    if (this != &other) {
        Reset();
        vidx = other.vidx;
        store = other.store;
        page = other.page;
        other.vidx = -1;
        other.page = nullptr;
    }
    return *this;
}

void VPage::Reset()
{
    if (page && store) store->UnmapVPage(page, vidx);
    page = nullptr;
    vidx = -1;
}

void RStreamVidxes::AssertInit(bool ok, int64_t nextVidx) const
{
    if (ok) return;
    char hex[24];
    std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(uint64_t(nextVidx)));
    std::string text = std::string("Invalid nextVidx: 0x") + hex + "\nhead: ";
    for (int i = 0; i < 64; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x ", unsigned(head[i]));
        text += hex;
    }
    text += "\n";
    throw vesk::PXVError(text);
}

void RStreamVidxes::Load(pagestore::ReadablePageStore* store, const uint8_t* headPage)
{
    head = headPage;
    indexPages.clear();
    if (head[0] == kInline) return;
    int64_t next = LoadI64(head + kHeadNextOffset);
    if (next == -1) return;
    AssertInit(next > 0, next);
    // A writer adds an index page only for the data page that needs it, so a sound chain is exactly as
    // long as the length asks; a longer one, or one that repeats a vidx, is damaged and is refused before it
    // can map more pages than the stream justifies.
    const int64_t pages = PagesFor(std::max<int64_t>(HeadLength(head), 0));
    const int64_t needed = std::min(
        store->PageCount(), pages <= kHeadSlots ? 0 : (pages - kHeadSlots + kIndexSlots - 1) / kIndexSlots);
    std::unordered_set<int64_t> seen;
    while (next != -1) {
        if (!seen.insert(next).second)
            throw vesk::PXVError("stream: repeated index page in chain: " + std::to_string(next));
        if (int64_t(indexPages.size()) >= needed)
            throw vesk::PXVError("stream: index chain longer than its length needs at " +
                                 std::to_string(next));
        indexPages.emplace_back(store, next, store->MapVPage(next));
        next = LoadI64(indexPages.back().Data());
    }
}

int64_t RStreamVidxes::GetVidxAt(int64_t i) const
{
    if (i < 0 || i >= SlotCount())
        throw vesk::PXVError("stream: data page beyond the list: " + std::to_string(i));
    if (i < kHeadSlots) return LoadI64(head + kHeadSlotOffset + 8 * i);
    const int64_t rel = i - kHeadSlots;
    return LoadI64(indexPages[size_t(rel / kIndexSlots)].Data() + kIndexSlotOffset + 8 * (rel % kIndexSlots));
}

std::vector<int64_t> RStreamVidxes::IndexPageVidxes() const
{
    std::vector<int64_t> out;
    out.reserve(indexPages.size());
    for (const VPage& p : indexPages)
        out.push_back(p.Vidx());
    return out;
}

StreamReader::StreamReader(pagestore::ReadablePageStore* store, int64_t vidx) : store(store)
{
    head = VPage(store, vidx, store->MapVPage(vidx));
    vidxes.Load(store, head.Data());
    CheckLength(*store, head.Data(), vidxes);
    length = HeadLength(head.Data());
    paged = head.Data()[0] != kInline;
}

bool StreamReader::PagesReadable() const
{
    if (!paged) return true;
    const int64_t pages = PagesFor(length);
    for (int64_t i = 0; i < pages; ++i)
        if (!store->IsReadableVidx(vidxes.GetVidxAt(i))) return false;
    return true;
}

bool StreamPagesReadable(pagestore::ReadablePageStore* store, int64_t vidx)
{
    if (!store || !store->IsReadableVidx(vidx)) return false;
    try {
        return StreamReader(store, vidx).PagesReadable();
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// Reads of at least this many bytes of one page skip the mapping.
constexpr int64_t kCopyWithoutMap = 16384;
} // namespace

int StreamReader::Read(void* destination, int count)
{
    if (count <= 0 || position >= length) return 0;
    const int64_t wanted = std::min<int64_t>(count, length - position);
    auto* out = static_cast<uint8_t*>(destination);
    if (!paged) {
        std::memcpy(out, head.Data() + kHeadNextOffset + position, size_t(wanted));
        position += wanted;
        return int(wanted);
    }
    int64_t done = 0;
    while (done < wanted) {
        const int64_t vidx = vidxes.GetVidxAt(position / kPageSize);
        const int64_t offset = position % kPageSize;
        const int64_t n = std::min(kPageSize - offset, wanted - done);
        if (n >= kCopyWithoutMap && current.Vidx() != vidx) {
            // Large reads go straight from the store into the caller's buffer: mapping and unmapping every
            // page of a long stream costs more than the copy itself.
            store->ReadVPage(vidx, offset, n, out + done);
        } else {
            if (!current.Data() || current.Vidx() != vidx)
                current = VPage(store, vidx, store->MapVPage(vidx));
            std::memcpy(out + done, current.Data() + offset, size_t(n));
        }
        done += n;
        position += n;
    }
    return int(wanted);
}

void WStreamVidxes::StartWith(int64_t vidx)
{
    StoreI64(head + kHeadSlotOffset, vidx);
    slotCount = 1;
}

int64_t WStreamVidxes::LastListed() const
{
    if (slotCount == 0) return -1;
    if (indexPages.empty()) return LoadI64(head + kHeadSlotOffset + 8 * (slotCount - 1));
    return LoadI64(indexPages.back().Data() + kIndexSlotOffset + 8 * (slotCount - 1));
}

int64_t WStreamVidxes::AllocNextVidx()
{
    if (slotCount == kIndexSlots || (indexPages.empty() && slotCount == kHeadSlots)) {
        const int64_t indexVidx = store->TakeFreeVidx();
        uint8_t* page = store->MapVPage(indexVidx);
        StoreI64(page, -1);
        StoreI64(indexPages.empty() ? head + kHeadNextOffset : indexPages.back().Data(), indexVidx);
        indexPages.emplace_back(store, indexVidx, page);
        slotCount = 0;
    }
    const int64_t vidx = store->TakeFreeVidx();
    uint8_t* slot = indexPages.empty() ? head + kHeadSlotOffset + 8 * slotCount
                                       : indexPages.back().Data() + kIndexSlotOffset + 8 * slotCount;
    StoreI64(slot, vidx);
    ++slotCount;
    return vidx;
}

StreamWriter::StreamWriter(pagestore::PageStore* store, int64_t vidx, TStart start) : store(store)
{
    const bool hadStream = store->IsMappedVidx(vidx);
    head = VPage(store, vidx, store->MapVPage(vidx));
    if (start == TStart::Rewrite && hadStream) {
        // A damaged old stream cannot be freed safely (its list may name pages of other streams): its pages
        // stay taken, and the new content is written all the same rather than failing every later save.
        try {
            FreeStreamPages(store, head.Data(), vidx);
        } catch (const vesk::PXVError&) {
        }
    }
    InitEmptyHead(head.Data());
    vidxes = std::make_unique<WStreamVidxes>(store, head.Data());
}

void StreamWriter::ConvertToPaged()
{
    uint8_t* h = head.Data();
    const int64_t vidx = store->TakeFreeVidx();
    VPage first(store, vidx, store->MapVPage(vidx));
    std::memcpy(first.Data(), h + kHeadNextOffset, size_t(total));
    h[0] = kPaged;
    StoreI64(h + kHeadNextOffset, -1);
    vidxes->StartWith(vidx);
    current = std::move(first);
}

void StreamWriter::Write(const void* source, int count)
{
    uint8_t* h = head.Data();
    if (!h) throw vesk::PXVError("StreamWriter: write after close");
    if (count <= 0) return;
    const auto* in = static_cast<const uint8_t*>(source);
    if (h[0] == kInline && total + count <= kInlineCapacity) {
        std::memcpy(h + kHeadNextOffset + total, in, size_t(count));
        total += count;
        StoreI64(h + kHeadLengthOffset, total);
        return;
    }
    if (h[0] == kInline) ConvertToPaged();
    if (!current.Data() && total % kPageSize != 0) {
        const int64_t last = vidxes->LastListed();
        current = VPage(store, last, store->MapVPage(last));
    }
    int64_t left = count;
    while (left > 0) {
        const int64_t offset = total % kPageSize;
        if (offset == 0 && (total > 0 || !current.Data())) {
            const int64_t vidx = vidxes->AllocNextVidx();
            current = VPage(store, vidx, store->MapVPage(vidx));
        }
        const int64_t n = std::min(kPageSize - offset, left);
        std::memcpy(current.Data() + offset, in, size_t(n));
        in += n;
        left -= n;
        total += n;
        // Kept current page by page, so a failure part way leaves a head that covers what was written.
        StoreI64(h + kHeadLengthOffset, total);
    }
}

void StreamWriter::Close()
{
    current.Reset();
    vidxes.reset();
    head.Reset();
}

std::shared_ptr<StreamWriter> NewStreamWriter(pagestore::PageStore* store, int64_t vidx)
{
    return std::make_shared<StreamWriter>(store, vidx, StreamWriter::TStart::Fresh);
}

std::shared_ptr<StreamWriter> NewStreamWriterOver(pagestore::PageStore* store, int64_t vidx)
{
    return std::make_shared<StreamWriter>(store, vidx, StreamWriter::TStart::Rewrite);
}

std::vector<int64_t> CollectIndexPageVidxes(pagestore::PageStore* store, const uint8_t* head)
{
    pagestore::ReadOnlyPageStoreAdapter view(store);
    RStreamVidxes list;
    list.Load(&view, head);
    return list.IndexPageVidxes();
}

void FreeStreamPages(pagestore::PageStore* store, const uint8_t* head, int64_t headVidx)
{
    if (head[0] == kInline) return;
    std::vector<int64_t> data;
    std::vector<int64_t> index;
    {
        // Read through the uncommitted tables without copying anything.
        pagestore::ReadOnlyPageStoreAdapter view(store);
        RStreamVidxes list;
        list.Load(&view, head);
        CheckLength(view, head, list);
        const int64_t pages = PagesFor(HeadLength(head));
        data.reserve(size_t(pages));
        for (int64_t i = 0; i < pages; ++i)
            data.push_back(list.GetVidxAt(i));
        index = list.IndexPageVidxes();
    }
    // Validated before the first page goes: freeing a vidx twice would put it on the free list twice and
    // hand it to two streams later.
    std::set<int64_t> seen;
    auto check = [&](int64_t vidx) {
        if (vidx == headVidx || !store->IsMappedVidx(vidx) || !seen.insert(vidx).second)
            throw vesk::PXVError("stream: page list names vidx " + std::to_string(vidx) +
                                 " that is unmapped, repeated or the head");
    };
    for (int64_t v : data)
        check(v);
    for (int64_t v : index)
        check(v);
    for (int64_t v : data)
        store->FreeVPage(v);
    for (int64_t v : index)
        store->FreeVPage(v);
}

void DeleteStream(pagestore::PageStore* store, int64_t vidx)
{
    if (!store->WorkingEntries().InTable(vidx))
        throw vesk::PXVError("DeleteStream: vidx out of range: " + std::to_string(vidx));
    if (!store->IsMappedVidx(vidx)) {
        // A vidx taken but never written is made free again; one that is free already stays listed once.
        std::unique_lock<std::mutex> lock(store->Mutex());
        const auto& free = store->WorkingEntries().freeVidx;
        if (std::find(free.begin(), free.end(), vidx) != free.end()) return;
        lock.unlock();
        store->FreeVPage(vidx);
        return;
    }
    {
        pagestore::ReadOnlyPageStoreAdapter view(store);
        VPage head(&view, vidx, view.MapVPage(vidx));
        FreeStreamPages(store, head.Data(), vidx);
    }
    store->FreeVPage(vidx);
}

} // namespace pagestream
