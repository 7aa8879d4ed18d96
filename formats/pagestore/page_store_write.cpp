// The writable page store: opening or laying out the masters, copy on write, the page tables' upkeep and
// the commit.
#include <algorithm>
#include <cstring>

#include "formats/pagestore/page_store.h"
#include "formats/pagestore/page_store_internal.h"
#include "vesk/core/file.h"

namespace pagestore {

namespace {

void WriteHeader(uint8_t* master, int64_t commitCounter)
{
    std::memcpy(master, "pxv", 3);
    master[3] = 1;
    StoreI64(master + kCounterOffset, commitCounter);
}

// The whole page except the counter, which the target slot keeps so that it never wins an open before it
// is committed itself.
void CopyMasterKeepingCounter(uint8_t* target, const uint8_t* source)
{
    std::memcpy(target, source, size_t(kCounterOffset));
    std::memcpy(target + kFirstPEIdOffset, source + kFirstPEIdOffset, size_t(kPageSize - kFirstPEIdOffset));
}

} // namespace

PageStore::PageStore(RawPageMapper&& source) : mapper(std::move(source))
{
    try {
        if (mapper.ReadOnly()) throw std::runtime_error("PageStore needs a file opened for writing.");
        const uint64_t size = mapper.FileSize();
        if (size % uint64_t(kPageSize) != 0)
            throw vesk::PXVError("page store: file size is not a whole number of pages: " +
                                 std::to_string(size));
        if (size == 0) {
            masterPages[0] = {0, mapper.MapNewPage()};
            WriteHeader(masterPages[0].data, 1);
            masterPages[1] = {1, mapper.MapNewPage()};
            WriteHeader(masterPages[1].data, 0);
            counter = 2;
            working = 1;
            entries.master = &masterPages[1];
            entries.unmapped = false;
            for (int64_t v = kMasterEntries - 1; v >= 0; --v)
                entries.freeVidx.push_back(v);
            return;
        }
        masterPages[0] = {0, mapper.MapPageAsWrite(0)};
        masterPages[1] = {1, mapper.PageCount() >= 2 ? mapper.MapPageAsWrite(1) : mapper.MapNewPage()};
        const int committed = LatestSlot(masterPages[0].data, masterPages[1].data);
        // Its header is copied into every later master: a damaged one would make the file unreadable.
        if (!ReadableHeader(masterPages[committed].data))
            throw vesk::PXVError("page store: the counting master has no valid header");
        const int64_t latest = LoadI64(masterPages[committed].data + kCounterOffset);
        // Page ids count up from the counter; a crafted counter near the top of the range would overflow.
        if (latest < 0 || latest > (int64_t(1) << 62))
            throw vesk::PXVError("page store: commit counter out of range: " + std::to_string(latest));
        working = committed ^ 1;
        counter = latest + 1;
        PageEntries read = PageEntries::MapAsRead(mapper, &masterPages[committed]);
        CopyMasterKeepingCounter(masterPages[working].data, masterPages[committed].data);
        CopyPEPagesForWrite(&masterPages[working], std::move(read));
    } catch (...) {
        for (MasterPage& m : masterPages)
            RawPageMapper::UnmapPage(m.data);
        throw;
    }
}

PageStore::~PageStore()
{
    entries.UnmapPEPages();
    for (MasterPage& m : masterPages)
        RawPageMapper::UnmapPage(m.data);
}

int64_t PageStore::TakeFreeFidx(PageEntries& from)
{
    if (!from.freeFidx.empty()) {
        const int64_t fidx = from.freeFidx.back();
        from.freeFidx.pop_back();
        if (fidx != -1) return fidx;
    }
    return mapper.PageCount();
}

uint8_t* PageStore::MapZeroedPage(int64_t fidx)
{
    if (fidx >= mapper.PageCount()) return mapper.MapNewPage();
    uint8_t* page = mapper.MapPageAsWrite(fidx);
    std::memset(page, 0, size_t(kPageSize));
    return page;
}

std::pair<int64_t, uint8_t*> PageStore::CopyPageToNew(int64_t srcFidx, PageEntries& from)
{
    const uint8_t* source = mapper.MapPageAsRead(srcFidx);
    uint8_t* target = nullptr;
    int64_t fidx = 0;
    try {
        fidx = TakeFreeFidx(from);
        target = fidx < mapper.PageCount() ? mapper.MapPageAsWrite(fidx) : mapper.MapNewPage();
    } catch (...) {
        RawPageMapper::UnmapPage(source);
        throw;
    }
    std::memcpy(target, source, size_t(kPageSize));
    RawPageMapper::UnmapPage(source);
    return {fidx, target};
}

void PageStore::CheckUsable() const
{
    if (broken) throw std::runtime_error("page store: unusable after a failed commit.");
}

uint8_t* PageStore::MapVPage(int64_t vidx)
{
    CheckUsable();
    if (!entries.InTable(vidx)) throw vesk::PXVError("MapVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = entries.EntryFidx(vidx);
    if (fidx == 0) return AllocVPage(vidx);
    const int64_t pageId = entries.EntryPageId(vidx);
    auto [newFidx, page] = CopyPageToNew(fidx, entries);
    // Released only once the copy exists, so a page that cannot be copied changes nothing.
    ReleasePage(pageId, fidx);
    entries.SetEntry(vidx, counter++, newFidx);
    return page;
}

uint8_t* PageStore::AllocVPage(int64_t vidx)
{
    CheckUsable();
    if (!entries.InTable(vidx))
        throw vesk::PXVError("AllocVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = TakeFreeFidx(entries);
    uint8_t* page = MapZeroedPage(fidx);
    entries.SetEntry(vidx, counter++, fidx);
    return page;
}

bool PageStore::IsMappedVidx(int64_t vidx) const
{
    return entries.InTable(vidx) && entries.EntryFidx(vidx) != 0;
}

void PageStore::DebInfo(int64_t vidx, std::ostream& out) const
{
    out << "vidx: " << vidx << ", fidx: " << (entries.InTable(vidx) ? entries.EntryFidx(vidx) : 0) << "\n"
        << "pageNum: " << mapper.PageCount() << "\n";
}

uint8_t PageStore::FormatVersion() const
{
    return masterPages[working ^ 1].data[3];
}

void PageStore::ReleasePage(int64_t pageId, int64_t fidx)
{
    if (entries.protectedFidx.count(fidx) == 0) return;
    const int64_t vidx = TakeFreeVidx();
    entries.SetEntry(vidx, pageId, fidx);
    entries.protectedFidx.erase(fidx);
}

int64_t PageStore::TakeFreeVidx()
{
    CheckUsable();
    std::lock_guard<std::mutex> lock(mutex);
    if (!entries.freeVidx.empty() && entries.freeVidx.back() == -1) entries.freeVidx.pop_back();
    if (entries.freeVidx.empty()) AddPEPage();
    const int64_t vidx = entries.freeVidx.back();
    entries.freeVidx.pop_back();
    return vidx;
}

bool PageStore::TakeVidx(int64_t vidx)
{
    CheckUsable();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find(entries.freeVidx.begin(), entries.freeVidx.end(), vidx);
    if (it == entries.freeVidx.end()) return false;
    entries.freeVidx.erase(it);
    return true;
}

void PageStore::AddPEPage()
{
    const int64_t fidx = TakeFreeFidx(entries);
    uint8_t* page = MapZeroedPage(fidx);
    const int64_t id = counter++;
    uint8_t* link =
        entries.pePages.empty() ? entries.master->data + kFirstPEIdOffset : entries.pePages.back().data;
    StoreI64(link, id);
    StoreI64(link + 8, fidx);
    entries.pePages.push_back(PEPage{page});
    entries.unmapped = false;
    const int64_t end = kMasterEntries + kPEEntries * int64_t(entries.pePages.size());
    for (int64_t v = end - 1; v >= end - kPEEntries; --v)
        entries.freeVidx.push_back(v);
}

void PageStore::FreeVPage(int64_t vidx)
{
    CheckUsable();
    if (!entries.InTable(vidx)) throw vesk::PXVError("FreeVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = entries.EntryFidx(vidx);
    if (fidx != 0) ReleasePage(entries.EntryPageId(vidx), fidx);
    entries.SetEntry(vidx, entries.EntryPageId(vidx), 0);
    std::lock_guard<std::mutex> lock(mutex);
    entries.freeVidx.push_back(vidx);
}

void PageStore::ResetSnapshotPages(const std::vector<int64_t>& fidxes)
{
    entries.SetProtectedFidx(fidxes);
}

void PageStore::CopyPEPagesForWrite(MasterPage* newMaster, PageEntries&& old)
{
    std::vector<PEPage> copies;
    try {
        for (size_t i = 0; i < old.pePages.size(); ++i) {
            const int64_t fidx = TakeFreeFidx(old);
            uint8_t* page = fidx < mapper.PageCount() ? mapper.MapPageAsWrite(fidx) : mapper.MapNewPage();
            std::memcpy(page, old.pePages[i].data, size_t(kPageSize));
            uint8_t* link = i == 0 ? newMaster->data + kFirstPEIdOffset : copies.back().data;
            StoreI64(link, counter++);
            StoreI64(link + 8, fidx);
            copies.push_back(PEPage{page});
        }
    } catch (...) {
        for (PEPage& pe : copies)
            RawPageMapper::UnmapPage(pe.data);
        throw;
    }
    old.UnmapPEPages();
    entries.UnmapPEPages();
    entries.master = newMaster;
    entries.pePages = std::move(copies);
    entries.freeVidx = std::move(old.freeVidx);
    entries.freeFidx = std::move(old.freeFidx);
    entries.protectedFidx = std::move(old.protectedFidx);
    entries.unmapped = false;
}

void PageStore::Commit()
{
    CheckUsable();
    const int w = working;
    // Everything the new master reaches must be on disk before the master itself.
    if (!Probe(CommitStep::FSyncFile) || !vesk::NFSync(mapper.Fd()))
        throw std::runtime_error("Commit: fail to sync file.");
    if (!Probe(CommitStep::MSyncPEPages)) throw std::runtime_error("Commit: fail to sync page entries.");
    for (PEPage& pe : entries.pePages)
        if (!vesk::NMSync(pe.data, kPageSize)) throw std::runtime_error("Commit: fail to sync page entries.");

    uint8_t* master = masterPages[w].data;
    uint8_t previousHeader[4];
    std::memcpy(previousHeader, master, 4);
    const int64_t previousCounter = LoadI64(master + kCounterOffset);
    // The whole header, not only the counter: the master published is valid whatever the slot held.
    WriteHeader(master, counter);
    if (!Probe(CommitStep::MSyncMaster) || !vesk::NMSync(master, kPageSize)) {
        // Not published: the slot takes back its losing counter, so a later write-back of this page
        // cannot make the working state count before it is committed.
        std::memcpy(master, previousHeader, 4);
        StoreI64(master + kCounterOffset, previousCounter);
        throw std::runtime_error("Commit: fail to sync master page.");
    }
    ++counter;

    Probe(CommitStep::Publish);
    working = w ^ 1;
    PageEntries committed;
    try {
        Probe(CommitStep::CopyMaster);
        CopyMasterKeepingCounter(masterPages[w ^ 1].data, master);
        Probe(CommitStep::PrepareWorking);
        committed = std::move(entries);
        committed.master = &masterPages[w];
        committed.CollectCurrentFreeList(mapper.PageCount());
        CopyPEPagesForWrite(&masterPages[w ^ 1], std::move(committed));
    } catch (...) {
        // The commit is on disk, but the working tables could not be prepared again: the store keeps
        // answering queries from the committed tables and refuses every change.
        if (!entries.master) entries = std::move(committed);
        broken = true;
        throw;
    }
}

bool ReadOnlyPageStoreAdapter::IsReadableVidx(int64_t vidx) const
{
    const PageEntries& entries = store->WorkingEntries();
    if (!entries.InTable(vidx)) return false;
    const int64_t fidx = entries.EntryFidx(vidx);
    return fidx > 0 && fidx < store->GetMapper().PageCount();
}

uint8_t* ReadOnlyPageStoreAdapter::MapVPage(int64_t vidx)
{
    const PageEntries& entries = store->WorkingEntries();
    if (!entries.InTable(vidx)) throw vesk::PXVError("MapVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = entries.EntryFidx(vidx);
    if (fidx <= 0 || fidx >= store->GetMapper().PageCount())
        throw vesk::PXVError("MapVPage: invalid fidx: " + std::to_string(fidx) +
                             ", vidx: " + std::to_string(vidx));
    return store->GetMapper().MapPageAsRead(fidx);
}

} // namespace pagestore
