// The page store: one file cut into 65536-byte pages that holds any number of virtual pages (vidx). Two
// master pages at fidx 0 and 1 take turns: every change goes to fresh file pages (copy on write) and a
// commit flushes them, then publishes the other master with a higher counter. No page the committed master
// reaches is written before the next commit, so a crash at any moment leaves the last commit readable.
//
// Master page: "pxv", version byte, commit counter (int64 at 4), link to the first page-entries page (page
// id at 12, fidx at 20), entries of vidx 0 ... 4093 from offset 28. Page-entries page: link to the next one
// (page id at 0, fidx at 8; fidx 0 ends the chain), entries of 4095 further vidx from offset 16. An entry is
// (page id, fidx); fidx 0 means the vidx holds no page. All integers are signed 64-bit little-endian.
//
// Files are untrusted: every fidx read from a master, a link or an entry is range-checked before it is
// mapped, the page-entries chain is walked at most once per file page and a repeated page stops it, and a
// reader only addresses whole pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "vesk/core/base.h"

namespace vesk {

// A damaged or impossible page store. Failures of the operating system are plain std::runtime_error.
class PXVError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The commit counter of the master that counts, read without opening a store; -1 when the file is missing,
// shorter than two pages or cannot be read.
int64_t GetLastCommitedPageId(const nstring& path);

} // namespace vesk

namespace pagestore {

constexpr int64_t kPageSize = 65536;
constexpr int64_t kMasterEntries = 4094; // vidx 0 ... 4093 live in the master
constexpr int64_t kPEEntries = 4095;     // each page-entries page holds this many more
constexpr int64_t kMasterEntryOffset = 28;
constexpr int64_t kPEEntryOffset = 16;

// One open file: descriptor, size, read-only flag. Movable; the destructor closes the descriptor.
class RawPageMapper
{
public:
    RawPageMapper(const vesk::nstring& path, bool readOnly);
    RawPageMapper(RawPageMapper&& other) noexcept;
    RawPageMapper& operator=(RawPageMapper&& other) noexcept;
    RawPageMapper(const RawPageMapper&) = delete;
    RawPageMapper& operator=(const RawPageMapper&) = delete;
    ~RawPageMapper();

    bool ReadOnly() const { return readOnly; }
    int Fd() const { return fd; }
    uint64_t FileSize() const { return fileSize; }
    // Whole pages only: bytes past the last whole page are never addressed.
    int64_t PageCount() const { return int64_t(fileSize / uint64_t(kPageSize)); }

    // Page fidx, which must lie wholly inside the file (PXVError otherwise).
    uint8_t* MapPageAsRead(int64_t fidx) const;
    uint8_t* MapPageAsWrite(int64_t fidx) const;
    // Grows the file by one page and maps it for writing; the new page reads as zeros.
    uint8_t* MapNewPage();
    static void UnmapPage(const void* page);
    // Copies count bytes of page fidx from offset (both inside the page) without mapping it; PXVError for a
    // page outside the file or a failed read.
    void ReadPage(int64_t fidx, int64_t offset, int64_t count, uint8_t* out) const;

private:
    bool readOnly = false;
    int fd = -1;
    uint64_t fileSize = 0;
};

struct MasterPage
{
    int64_t fidx = 0;
    uint8_t* data = nullptr;
};

struct PEPage
{
    uint8_t* data = nullptr;
};

// The table of one master: its page-entries pages in chain order and the free lists of that state. Both
// lists are stacks (the last element is taken first); -1 taken from one counts as finding it empty.
class PageEntries
{
public:
    PageEntries() = default;
    PageEntries(PageEntries&& other) noexcept;
    PageEntries& operator=(PageEntries&& other) noexcept;
    PageEntries(const PageEntries&) = delete;
    PageEntries& operator=(const PageEntries&) = delete;
    ~PageEntries();

    // Maps the chain of master read-only. PXVError on a link outside the file or a repeated page.
    // collectFree also builds the free lists, which only a store that will write takes from: a walk over
    // every entry the table holds.
    static PageEntries MapAsRead(const RawPageMapper& mapper, MasterPage* master, bool collectFree = true);
    // Rebuilds freeVidx and freeFidx from the tables: every vidx without a page, every fidx of 2 or more
    // that neither the chain nor an entry reaches. The protected set is left alone.
    void CollectCurrentFreeList(int64_t pageCount);
    // Replaces the protected set with the non-zero fidx given.
    void SetProtectedFidx(const std::vector<int64_t>& fidxes);
    void UnmapPEPages();

    // The last vidx the table holds.
    int64_t LastVidx() const { return kMasterEntries - 1 + kPEEntries * int64_t(pePages.size()); }
    bool InTable(int64_t vidx) const { return vidx >= 0 && vidx <= LastVidx(); }
    // The 16 bytes of the entry of vidx, which must be inside the table.
    uint8_t* Entry(int64_t vidx) const;
    int64_t EntryPageId(int64_t vidx) const;
    int64_t EntryFidx(int64_t vidx) const;
    void SetEntry(int64_t vidx, int64_t pageId, int64_t fidx);

    MasterPage* master = nullptr;
    std::vector<PEPage> pePages;
    std::vector<int64_t> freeVidx;
    std::vector<int64_t> freeFidx;
    std::set<int64_t> protectedFidx;
    bool unmapped = false;
};

// Every store: 65536-byte pages addressed by vidx. A mapped page is given back with UnmapVPage.
class ReadablePageStore
{
public:
    virtual uint8_t* MapVPage(int64_t vidx) = 0;
    virtual void UnmapVPage(const void* page, int64_t vidx);
    // Copies count bytes of page vidx from offset (offset + count at most kPageSize). By default through a
    // mapping of the page; a store over a plain file reads them without one.
    virtual void ReadVPage(int64_t vidx, int64_t offset, int64_t count, uint8_t* out);
    virtual ~ReadablePageStore() = default;
    virtual bool IsMappedVidx(int64_t vidx) const = 0;
    // Whether MapVPage and ReadVPage of vidx would find its page inside the file, told from the tables
    // alone. By default whether it is mapped.
    virtual bool IsReadableVidx(int64_t vidx) const { return IsMappedVidx(vidx); }
    // "vidx: V, fidx: F\npageNum: N\n" for error messages.
    virtual void DebInfo(int64_t vidx, std::ostream& out) const = 0;
    virtual uint8_t FormatVersion() const = 0;
    // Whole pages of the file: no sound stream is longer than the file that holds it.
    virtual int64_t PageCount() const = 0;
};

// A read-only snapshot of the committed state at the moment of opening.
template <class Mapper> class RPageStore : public ReadablePageStore
{
public:
    RPageStore(Mapper&& mapper, PageEntries&& entries, std::unique_ptr<MasterPage> master);
    ~RPageStore() override;

    uint8_t* MapVPage(int64_t vidx) override;
    void ReadVPage(int64_t vidx, int64_t offset, int64_t count, uint8_t* out) override;
    bool IsMappedVidx(int64_t vidx) const override;
    bool IsReadableVidx(int64_t vidx) const override;
    void DebInfo(int64_t vidx, std::ostream& out) const override;
    uint8_t FormatVersion() const override;
    int64_t PageCount() const override { return mapper.PageCount(); }

    const Mapper& GetMapper() const { return mapper; }

private:
    Mapper mapper;
    PageEntries entries;
    std::unique_ptr<MasterPage> master;
};

class RPageStoreFactory
{
public:
    // PXVError for a file of fewer than two whole pages.
    static std::unique_ptr<RPageStore<RawPageMapper>> Create(RawPageMapper&& mapper);
    // Maps both masters read-only and keeps the one that counts: the larger counter, fidx 1 on a tie.
    static std::unique_ptr<MasterPage> MapLatestMaster(const RawPageMapper& mapper);
    static std::unique_ptr<RPageStore<RawPageMapper>> CreateWith(RawPageMapper&& mapper,
                                                                 std::unique_ptr<MasterPage> master);
};

// The points of a commit, in order. Tests see each one through the commit probe.
enum class CommitStep {
    FSyncFile,
    MSyncPEPages,
    MSyncMaster,
    Publish,
    CopyMaster,
    PrepareWorking,
};

// The writable store. Callers serialize every call except TakeFreeVidx, which guards itself; the store's
// mutex covers only the free vidx list and the growth of the page-entries chain.
class PageStore : public ReadablePageStore
{
public:
    // Opens the file's masters, or lays out a new store in an empty file. A file whose size is not a whole
    // number of pages is refused with PXVError before anything is written.
    explicit PageStore(RawPageMapper&& mapper);
    ~PageStore() override;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // A writable page for vidx that the committed master does not reach: a copy of its current page, or a
    // zeroed page for a vidx without one. PXVError for a vidx outside the table.
    uint8_t* MapVPage(int64_t vidx) override;
    bool IsMappedVidx(int64_t vidx) const override;
    void DebInfo(int64_t vidx, std::ostream& out) const override;
    uint8_t FormatVersion() const override; // of the committed master
    int64_t PageCount() const override { return mapper.PageCount(); }

    // Gives vidx (without a page) a zeroed free or appended page.
    uint8_t* AllocVPage(int64_t vidx);
    // Copies file page srcFidx into a page of entries' free list (or an appended one).
    std::pair<int64_t, uint8_t*> CopyPageToNew(int64_t srcFidx, PageEntries& from);
    // An entry lets go of its page; a protected page lives on under a vidx nothing else names.
    void ReleasePage(int64_t pageId, int64_t fidx);
    // Appends one zeroed page-entries page; its 4095 vidx become free. The caller holds the mutex.
    void AddPEPage();
    // vidx holds no page afterwards and is free again; its page becomes free at the next commit.
    void FreeVPage(int64_t vidx);
    // Takes a free vidx, growing the table when none is left.
    int64_t TakeFreeVidx();
    // Takes this vidx out of the free list; false when it is not free.
    bool TakeVidx(int64_t vidx);
    // Replaces the set of pages that must outlive their entries (snapshot pages).
    void ResetSnapshotPages(const std::vector<int64_t>& fidxes);

    // Makes the working state the committed one. Every sync is checked: a failure throws
    // std::runtime_error before the new master is published, and the file still opens at the previous
    // commit; the store stays usable and a later Commit tries again. A failure after publishing (no page
    // left for the working copies of the page-entries pages) keeps that commit and leaves the store
    // unusable.
    void Commit();

    // Test seam: called before each step of Commit; false makes that step's sync fail.
    void SetCommitProbe(std::function<bool(CommitStep)> probe) { commitProbe = std::move(probe); }

    const RawPageMapper& GetMapper() const { return mapper; }
    const PageEntries& WorkingEntries() const { return entries; }
    int WorkingSlot() const { return working; }
    int64_t NextPageId() const { return counter; }
    std::mutex& Mutex() { return mutex; }

private:
    int64_t TakeFreeFidx(PageEntries& from);
    uint8_t* MapZeroedPage(int64_t fidx);
    // Gives the working state private copies of old's page-entries pages, linked from newMaster.
    void CopyPEPagesForWrite(MasterPage* newMaster, PageEntries&& old);
    bool Probe(CommitStep step) const { return !commitProbe || commitProbe(step); }
    void CheckUsable() const;

    int64_t counter = 0;
    RawPageMapper mapper;
    MasterPage masterPages[2];
    int working = 1;
    PageEntries entries;
    std::mutex mutex;
    std::function<bool(CommitStep)> commitProbe;
    bool broken = false; // a commit was published but the working tables could not be prepared again
};

// Reads the current, uncommitted state of a writable store without copying anything.
class ReadOnlyPageStoreAdapter : public ReadablePageStore
{
public:
    explicit ReadOnlyPageStoreAdapter(PageStore* store) : store(store) {}

    uint8_t* MapVPage(int64_t vidx) override;
    bool IsMappedVidx(int64_t vidx) const override { return store->IsMappedVidx(vidx); }
    bool IsReadableVidx(int64_t vidx) const override;
    void DebInfo(int64_t vidx, std::ostream& out) const override { store->DebInfo(vidx, out); }
    uint8_t FormatVersion() const override { return store->FormatVersion(); }
    int64_t PageCount() const override { return store->PageCount(); }

private:
    PageStore* store;
};

} // namespace pagestore
