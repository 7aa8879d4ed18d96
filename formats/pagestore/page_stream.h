// Byte streams over the page store. A stream is named by the vidx of its head page; short streams live in
// the head, longer ones list their data pages in the head and in a chain of index pages.
//
// Head page: kind (uint8 at 0: 1 inline, anything else paged), length (int64 at 1). Inline: the bytes from
// offset 9, at most 65527 of them. Paged: vidx of the first index page at 9 (-1 = none), vidx of data pages
// 0 ... 8188 from 17. Index page: vidx of the next index page at 0 (-1 = last), vidx of the following 8191
// data pages from 8. Data page i holds stream bytes i * 65536 onwards.
//
// Streams are read from untrusted files: a reader checks the head's length against its kind and against
// the slots that the head and the index chain list, walks the chain once per page at most, and refuses a
// repeated index page, all with PXVError before any data is read. Freeing a stream validates every page it
// lists before it frees the first one, so a damaged stream never frees a page twice or frees its own head.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "formats/pagestore/page_store.h"

namespace pagestream {

constexpr int64_t kInlineCapacity = 65527; // bytes an inline head holds
constexpr int64_t kHeadSlots = 8189;       // data pages listed in a paged head
constexpr int64_t kIndexSlots = 8191;      // data pages listed in one index page
constexpr int64_t kHeadLengthOffset = 1;
constexpr int64_t kHeadNextOffset = 9; // paged: first index page; inline: first byte
constexpr int64_t kHeadSlotOffset = 17;
constexpr int64_t kIndexSlotOffset = 8;

enum : uint8_t { kInline = 1, kPaged = 2 };

// Turns a mapped head page into an empty inline stream: kind 1, length 0, -1 in bytes 9 to 16.
void InitEmptyHead(uint8_t* head);
// The length field of a head page.
int64_t HeadLength(const uint8_t* head);

// One mapped page, given back to the store that mapped it when the holder goes.
class VPage
{
public:
    VPage() = default;
    VPage(pagestore::ReadablePageStore* store, int64_t vidx, uint8_t* page)
        : vidx(vidx), store(store), page(page)
    {
    }
    VPage(VPage&& other) noexcept;
    VPage& operator=(VPage&& other) noexcept;
    VPage(const VPage&) = delete;
    VPage& operator=(const VPage&) = delete;
    ~VPage() { Reset(); }

    void Reset();
    uint8_t* Data() const { return page; }
    int64_t Vidx() const { return vidx; }

private:
    int64_t vidx = -1;
    pagestore::ReadablePageStore* store = nullptr;
    uint8_t* page = nullptr;
};

// The page list of a stream as a reader sees it: the head and its index chain, mapped read-only.
class RStreamVidxes
{
public:
    RStreamVidxes() = default;
    // Maps the index chain of a paged head. PXVError for a bad first link, a repeated index page or a
    // chain longer than the head's length needs.
    void Load(pagestore::ReadablePageStore* store, const uint8_t* head);
    // The number of data pages the head and the loaded index pages list.
    int64_t SlotCount() const { return kHeadSlots + kIndexSlots * int64_t(indexPages.size()); }
    // vidx of data page i, which must be below SlotCount().
    int64_t GetVidxAt(int64_t i) const;
    // vidx of the index pages in chain order.
    std::vector<int64_t> IndexPageVidxes() const;
    // Nothing when ok; otherwise PXVError "Invalid nextVidx: 0x..." with the first 64 bytes of the head.
    void AssertInit(bool ok, int64_t nextVidx) const;

private:
    const uint8_t* head = nullptr;
    std::vector<VPage> indexPages;
};

// Reads one stream from a read-only store or a ReadOnlyPageStoreAdapter (a writable store's own
// MapVPage would copy every page it touches).
class StreamReader
{
public:
    // PXVError for a damaged head or index chain; page-store errors pass through unchanged.
    StreamReader(pagestore::ReadablePageStore* store, int64_t vidx);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    int64_t Length() const { return length; }
    int64_t Position() const { return position; }
    // Whether every data page the length needs lies inside the file, told from the page lists alone (no
    // data page is read): false where reading the stream through would fail on a page.
    bool PagesReadable() const;
    // Copies up to count bytes from the position and advances it; 0 at the end.
    int Read(void* destination, int count);

private:
    pagestore::ReadablePageStore* store;
    VPage head;
    int64_t length = 0;
    bool paged = false;
    int64_t position = 0;
    RStreamVidxes vidxes;
    VPage current;
};

// Whether the stream at vidx can be read through as far as the page store tells: its head and index chain
// are sound and every data page its length needs lies inside the file. Reads no data page.
bool StreamPagesReadable(pagestore::ReadablePageStore* store, int64_t vidx);

// The page list of a stream being written: slots are appended to the head, then to index pages added as
// the list fills.
class WStreamVidxes
{
public:
    WStreamVidxes(pagestore::PageStore* store, uint8_t* head) : store(store), head(head) {}
    // A fresh vidx for the next data page, listed in the next slot (adding an index page when the last
    // list page is full). The page itself is not mapped.
    int64_t AllocNextVidx();
    // Lists vidx in slot 0 of the head (the first data page of a stream that just became paged).
    void StartWith(int64_t vidx);
    // The vidx in the last used slot, -1 when none is used.
    int64_t LastListed() const;
    int SlotCountInLastPage() const { return slotCount; }

private:
    pagestore::PageStore* store;
    uint8_t* head;
    std::vector<VPage> indexPages;
    int slotCount = 0;
};

// Appends to one stream of a writable store. The caller serializes it with every other change of the store
// (the packer's mutex); taking vidx for new pages guards itself.
class StreamWriter
{
public:
    enum class TStart {
        Fresh,   // vidx holds no stream yet: its head is turned into an empty one, nothing is freed
        Rewrite, // vidx holds a stream: its data and index pages are freed (kept when its list is
                 // damaged), then the head is emptied
    };
    StreamWriter(pagestore::PageStore* store, int64_t vidx, TStart start);
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Appends count bytes; the head's length follows after every call.
    void Write(const void* source, int count);
    int64_t Total() const { return total; }
    int64_t Vidx() const { return head.Vidx(); }
    // Gives the mapped pages back; what was written stays in the store. Further writes are refused.
    void Close();

private:
    void ConvertToPaged();

    pagestore::PageStore* store;
    VPage head;
    int64_t total = 0;
    std::unique_ptr<WStreamVidxes> vidxes;
    VPage current;
};

// Writers over a fresh vidx and over an existing stream, held by a shared owner (writers that several
// encoding tasks share).
std::shared_ptr<StreamWriter> NewStreamWriter(pagestore::PageStore* store, int64_t vidx);
std::shared_ptr<StreamWriter> NewStreamWriterOver(pagestore::PageStore* store, int64_t vidx);

// vidx of every index page of the stream, in chain order (through a read-only view of the store).
std::vector<int64_t> CollectIndexPageVidxes(pagestore::PageStore* store, const uint8_t* head);
// Frees every data and index page of the stream whose head is given, leaving the head. The list is
// validated first (each page inside the table, mapped, named once, not the head itself): a damaged stream
// throws PXVError and frees nothing.
void FreeStreamPages(pagestore::PageStore* store, const uint8_t* head, int64_t headVidx = -1);
// Frees a stream's pages, then its head vidx. A vidx without a page is only made free.
void DeleteStream(pagestore::PageStore* store, int64_t vidx);

// Copies exactly count bytes from the reader's position; false when the stream ends first.
inline bool ReadExactly(StreamReader& reader, uint8_t* out, int64_t count)
{
    while (count > 0) {
        const int n = reader.Read(out, int(std::min<int64_t>(count, int64_t(1) << 30)));
        if (n <= 0) return false;
        out += n;
        count -= n;
    }
    return true;
}

// Buffers from malloc, the kind the stream loaders hand to their callers.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

} // namespace pagestream
