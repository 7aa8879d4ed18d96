// The read side of the page store: the file mapper, the page tables and the read-only store. It needs no
// Qt, so the thumbnail build takes it as it is.
#include "formats/pagestore/page_store.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <errno.h>
#include <fcntl.h>

#include "formats/pagestore/page_store_internal.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace pagestore {

RawPageMapper::RawPageMapper(const vesk::nstring& path, bool readOnly) : readOnly(readOnly)
{
    fd = readOnly ? vesk::NOpenR(path) : vesk::NOpenW(path);
    if (fd < 0) throw std::runtime_error("can't open file " + vesk::nstring_to_utf8(path));
    try {
        fileSize = uint64_t(vesk::NGetFileSize(fd));
    } catch (...) {
        vesk::NClose(fd);
        fd = -1;
        throw;
    }
}

RawPageMapper::RawPageMapper(RawPageMapper&& other) noexcept
    : readOnly(other.readOnly), fd(other.fd), fileSize(other.fileSize)
{
    other.readOnly = false;
    other.fd = -1;
    other.fileSize = 0;
}

RawPageMapper& RawPageMapper::operator=(RawPageMapper&& other) noexcept
{
    if (this != &other) {
        if (fd != -1) vesk::NClose(fd);
        readOnly = other.readOnly;
        fd = other.fd;
        fileSize = other.fileSize;
        other.readOnly = false;
        other.fd = -1;
        other.fileSize = 0;
    }
    return *this;
}

RawPageMapper::~RawPageMapper()
{
    if (fd != -1) vesk::NClose(fd);
}

uint8_t* RawPageMapper::MapPageAsRead(int64_t fidx) const
{
    if (fidx < 0 || fidx >= PageCount())
        throw vesk::PXVError("MapPageAsRead: fidx out of file: " + std::to_string(fidx));
    return static_cast<uint8_t*>(vesk::NMMapRead(fd, fidx * kPageSize, kPageSize));
}

void RawPageMapper::ReadPage(int64_t fidx, int64_t offset, int64_t count, uint8_t* out) const
{
    if (fidx < 0 || fidx >= PageCount())
        throw vesk::PXVError("ReadPage: fidx out of file: " + std::to_string(fidx));
    if (offset < 0 || count < 0 || count > kPageSize - offset)
        throw vesk::PXVError("ReadPage: range outside the page");
    if (!vesk::NReadFileAt(fd, fidx * kPageSize + offset, out, count))
        throw vesk::PXVError("ReadPage: fail to read page " + std::to_string(fidx));
}

uint8_t* RawPageMapper::MapPageAsWrite(int64_t fidx) const
{
    if (fidx < 0 || fidx >= PageCount())
        throw vesk::PXVError("MapPageAsWrite: fidx out of file: " + std::to_string(fidx));
    if (readOnly) throw std::runtime_error("MapPageAsWrite called in readOnly mode.");
    return static_cast<uint8_t*>(vesk::NMMapWrite(fd, fidx * kPageSize, kPageSize));
}

uint8_t* RawPageMapper::MapNewPage()
{
    if (readOnly) throw std::runtime_error("MapNewPage called in readOnly mode.");
    // Appending always starts at a page boundary: the writable store refuses ragged files.
    const int64_t offset = PageCount() * kPageSize;
    // The new page's blocks are reserved now: a page that only a length change added would be written
    // through the mapping later, and a full disk would then end the process with SIGBUS instead of this
    // error. File systems that cannot reserve fall back to the plain length change.
    const int reserved = ::posix_fallocate(fd, off_t(offset), off_t(kPageSize));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        vesk::NExtendFile(fd, offset);
        throw std::runtime_error("fail to enlarge file.");
    }
    if (!vesk::NExtendFile(fd, offset + kPageSize)) throw std::runtime_error("fail to enlarge file.");
    fileSize = uint64_t(offset + kPageSize);
    return static_cast<uint8_t*>(vesk::NMMapWrite(fd, offset, kPageSize));
}

void RawPageMapper::UnmapPage(const void* page)
{
    if (page) vesk::NMunmap(const_cast<void*>(page), kPageSize);
}

PageEntries::PageEntries(PageEntries&& other) noexcept
    : master(other.master), pePages(std::move(other.pePages)), freeVidx(std::move(other.freeVidx)),
      freeFidx(std::move(other.freeFidx)), protectedFidx(std::move(other.protectedFidx)),
      unmapped(other.unmapped)
{
    other.master = nullptr;
    other.pePages.clear();
    other.unmapped = true;
}

PageEntries& PageEntries::operator=(PageEntries&& other) noexcept
{
    if (this != &other) {
        UnmapPEPages();
        master = other.master;
        pePages = std::move(other.pePages);
        freeVidx = std::move(other.freeVidx);
        freeFidx = std::move(other.freeFidx);
        protectedFidx = std::move(other.protectedFidx);
        unmapped = other.unmapped;
        other.master = nullptr;
        other.pePages.clear();
        other.unmapped = true;
    }
    return *this;
}

PageEntries::~PageEntries()
{
    UnmapPEPages();
}

void PageEntries::UnmapPEPages()
{
    if (!unmapped)
        for (PEPage& pe : pePages)
            RawPageMapper::UnmapPage(pe.data);
    unmapped = true;
}

PageEntries PageEntries::MapAsRead(const RawPageMapper& mapper, MasterPage* master, bool collectFree)
{
    PageEntries entries;
    entries.master = master;
    const int64_t pageCount = mapper.PageCount();
    // A chain can hold every page but the two masters at most once; a repeat is a cycle.
    std::unordered_set<int64_t> seen;
    int64_t next = LoadI64(master->data + kFirstPEFidxOffset);
    while (next != 0) {
        if (next < 2 || next >= pageCount)
            throw vesk::PXVError("page entries: fidx out of file: " + std::to_string(next));
        if (!seen.insert(next).second)
            throw vesk::PXVError("page entries: repeated page in chain: " + std::to_string(next));
        PEPage pe{mapper.MapPageAsRead(next)};
        entries.pePages.push_back(pe);
        next = LoadI64(pe.data + 8);
    }
    if (collectFree) entries.CollectCurrentFreeList(pageCount);
    return entries;
}

void PageEntries::CollectCurrentFreeList(int64_t pageCount)
{
    std::vector<bool> used(size_t(std::max<int64_t>(pageCount, 2)), false);
    used[0] = used[1] = true;
    auto mark = [&](int64_t fidx) {
        if (fidx >= 0 && fidx < pageCount) used[size_t(fidx)] = true;
    };
    mark(LoadI64(master->data + kFirstPEFidxOffset));
    for (const PEPage& pe : pePages)
        mark(LoadI64(pe.data + 8));

    std::vector<int64_t> vidxList;
    const int64_t last = LastVidx();
    for (int64_t v = 0; v <= last; ++v) {
        const int64_t fidx = EntryFidx(v);
        if (fidx == 0)
            vidxList.push_back(v);
        else
            mark(fidx);
    }
    std::vector<int64_t> fidxList;
    for (int64_t f = 2; f < pageCount; ++f)
        if (!used[size_t(f)]) fidxList.push_back(f);
    freeVidx = std::move(vidxList);
    freeFidx = std::move(fidxList);
}

void PageEntries::SetProtectedFidx(const std::vector<int64_t>& fidxes)
{
    protectedFidx.clear();
    for (int64_t f : fidxes)
        if (f != 0) protectedFidx.insert(f);
}

uint8_t* PageEntries::Entry(int64_t vidx) const
{
    if (vidx < kMasterEntries) return master->data + kMasterEntryOffset + 16 * vidx;
    const int64_t rel = vidx - kMasterEntries;
    return pePages[size_t(rel / kPEEntries)].data + kPEEntryOffset + 16 * (rel % kPEEntries);
}

int64_t PageEntries::EntryPageId(int64_t vidx) const
{
    return LoadI64(Entry(vidx));
}

int64_t PageEntries::EntryFidx(int64_t vidx) const
{
    return LoadI64(Entry(vidx) + 8);
}

void PageEntries::SetEntry(int64_t vidx, int64_t pageId, int64_t fidx)
{
    uint8_t* e = Entry(vidx);
    StoreI64(e, pageId);
    StoreI64(e + 8, fidx);
}

void ReadablePageStore::UnmapVPage(const void* page, int64_t)
{
    RawPageMapper::UnmapPage(page);
}

void ReadablePageStore::ReadVPage(int64_t vidx, int64_t offset, int64_t count, uint8_t* out)
{
    if (offset < 0 || count < 0 || count > kPageSize - offset)
        throw vesk::PXVError("ReadVPage: range outside the page");
    const uint8_t* page = MapVPage(vidx);
    std::memcpy(out, page + offset, size_t(count));
    UnmapVPage(page, vidx);
}

template <class Mapper>
RPageStore<Mapper>::RPageStore(Mapper&& mapper, PageEntries&& entries, std::unique_ptr<MasterPage> master)
    : mapper(std::move(mapper)), entries(std::move(entries)), master(std::move(master))
{
}

template <class Mapper> RPageStore<Mapper>::~RPageStore()
{
    entries.UnmapPEPages();
    if (master) RawPageMapper::UnmapPage(master->data);
}

template <class Mapper> uint8_t* RPageStore<Mapper>::MapVPage(int64_t vidx)
{
    if (!entries.InTable(vidx)) throw vesk::PXVError("MapVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = entries.EntryFidx(vidx);
    if (fidx <= 0 || fidx >= mapper.PageCount())
        throw vesk::PXVError("MapVPage: invalid fidx: " + std::to_string(fidx) +
                             ", vidx: " + std::to_string(vidx));
    return mapper.MapPageAsRead(fidx);
}

template <class Mapper>
void RPageStore<Mapper>::ReadVPage(int64_t vidx, int64_t offset, int64_t count, uint8_t* out)
{
    if (!entries.InTable(vidx)) throw vesk::PXVError("ReadVPage: vidx out of range: " + std::to_string(vidx));
    const int64_t fidx = entries.EntryFidx(vidx);
    if (fidx <= 0 || fidx >= mapper.PageCount())
        throw vesk::PXVError("ReadVPage: invalid fidx: " + std::to_string(fidx) +
                             ", vidx: " + std::to_string(vidx));
    mapper.ReadPage(fidx, offset, count, out);
}

template <class Mapper> bool RPageStore<Mapper>::IsMappedVidx(int64_t vidx) const
{
    return entries.InTable(vidx) && entries.EntryFidx(vidx) != 0;
}

template <class Mapper> bool RPageStore<Mapper>::IsReadableVidx(int64_t vidx) const
{
    if (!entries.InTable(vidx)) return false;
    const int64_t fidx = entries.EntryFidx(vidx);
    return fidx > 0 && fidx < mapper.PageCount();
}

template <class Mapper> void RPageStore<Mapper>::DebInfo(int64_t vidx, std::ostream& out) const
{
    out << "vidx: " << vidx << ", fidx: " << (entries.InTable(vidx) ? entries.EntryFidx(vidx) : 0) << "\n"
        << "pageNum: " << mapper.PageCount() << "\n";
}

template <class Mapper> uint8_t RPageStore<Mapper>::FormatVersion() const
{
    return master ? master->data[3] : 0;
}

template class RPageStore<RawPageMapper>;

std::unique_ptr<RPageStore<RawPageMapper>> RPageStoreFactory::Create(RawPageMapper&& mapper)
{
    if (mapper.FileSize() == 0) throw std::runtime_error("Open empty file with readOnly mode.");
    auto master = MapLatestMaster(mapper);
    return CreateWith(std::move(mapper), std::move(master));
}

std::unique_ptr<MasterPage> RPageStoreFactory::MapLatestMaster(const RawPageMapper& mapper)
{
    uint8_t* page0 = mapper.MapPageAsRead(0);
    uint8_t* page1 = nullptr;
    try {
        page1 = mapper.MapPageAsRead(1);
    } catch (...) {
        RawPageMapper::UnmapPage(page0);
        throw;
    }
    const int slot = LatestSlot(page0, page1);
    RawPageMapper::UnmapPage(slot == 1 ? page0 : page1);
    return std::make_unique<MasterPage>(MasterPage{slot, slot == 1 ? page1 : page0});
}

std::unique_ptr<RPageStore<RawPageMapper>> RPageStoreFactory::CreateWith(RawPageMapper&& mapper,
                                                                         std::unique_ptr<MasterPage> master)
{
    try {
        PageEntries entries = PageEntries::MapAsRead(mapper, master.get(), false);
        return std::make_unique<RPageStore<RawPageMapper>>(std::move(mapper), std::move(entries),
                                                           std::move(master));
    } catch (...) {
        RawPageMapper::UnmapPage(master->data);
        throw;
    }
}

} // namespace pagestore

namespace vesk {

int64_t GetLastCommitedPageId(const nstring& path)
{
    if (!IsFileExists(path)) return -1;
    const int fd = NOpenR(path);
    if (fd < 0) return -1;
    int64_t result = -1;
    try {
        // The size is taken from the open descriptor, so the mapping below lies inside the file.
        if (NGetFileSize(fd) >= 2 * pagestore::kPageSize) {
            auto* p = static_cast<const uint8_t*>(NMMapRead(fd, 0, 2 * pagestore::kPageSize));
            const int64_t c0 = pagestore::LoadI64(p + pagestore::kCounterOffset);
            const int64_t c1 = pagestore::LoadI64(p + pagestore::kPageSize + pagestore::kCounterOffset);
            result = std::max(c0, c1);
            NMunmap(const_cast<uint8_t*>(p), 2 * pagestore::kPageSize);
        }
    } catch (const std::runtime_error&) {
        result = -1;
    }
    NClose(fd);
    return result;
}

} // namespace vesk
