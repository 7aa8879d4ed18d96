/*
 * Collects what commits after a given one wrote to a page store, carries it in packed containers
 * or single page files, and builds a store file from them. CreatePXVDiff walks the latest master
 * and the linked page-entries pages, and copies the data pages whose ids are new enough. Save and
 * Load move the records through a container of fixed-size records. Restore lays down the table
 * pages first, then fetches the data pages their entries name. Creating and loading gather
 * everything in locals, so a failure leaves the caller's struct as it was.
 */
#include "formats/pagestore/page_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "formats/native/safe_save.h"
#include "formats/pagestore/page_store.h"
#include "formats/pagestore/page_store_internal.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

using pagestore::kPageSize;
// The fidx and the page id, 8 bytes each, precede the page: 16 + 65536 = 65552 bytes.
constexpr int64_t kRecordSize = 16 + kPageSize;

// Entry names are part of the container format. The loader takes a missing entry as "keep the
// caller's value", so a changed name would not be reported as an error.
const char* const kMasterName = "_MasterPageId_";
const char* const kFilePagesName = "_FilePageNum_";
const char* const kPECountName = "_PEPageInfoNum_";
const char* const kPEName = "_PEPageInfo_";
const char* const kPageCountName = "_PageInfoNum_";
const char* const kPageName = "_PageInfo_";

// Releases a mapping on every way out of a scope, a throw from a vector allocation included. A
// copy of the guard would unmap the same page twice.
struct UnmapOnExit
{
    const uint8_t* page;
    ~UnmapOnExit() { pagestore::RawPageMapper::UnmapPage(page); }
};

// The record owns its bytes, so it stays valid after the mapping or payload it came from is gone.
PXVDiffPage Copy(int64_t fidx, int64_t pageId, const uint8_t* page)
{
    return PXVDiffPage{fidx, pageId, std::vector<uint8_t>(page, page + kPageSize)};
}

// Appends the data pages of one table page's entries written after sinceId.
void AddChanged(const pagestore::RawPageMapper& mapper, const uint8_t* table, int64_t offset, int64_t count,
                int64_t sinceId, std::vector<PXVDiffPage>& out)
{
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = table + offset + 16 * i;
        const int64_t pageId = pagestore::LoadI64(e), fidx = pagestore::LoadI64(e + 8);
        // An fidx of 0 marks an unmapped entry. With sinceId 40, an entry of page id 40 is skipped
        // and one of 41 is copied.
        if (fidx == 0 || pageId <= sinceId) continue;
        const uint8_t* page = mapper.MapPageAsRead(fidx);
        UnmapOnExit unmap{page};
        out.push_back(Copy(fidx, pageId, page));
    }
}

// The entries of a table page as a difference stores it: a master (fidx 0 or 1) or a page-entries page.
void TableEntries(const PXVDiffPage& p, int64_t& offset, int64_t& count)
{
    // Slots 0 and 1 belong to the masters, so the fidx alone tells which of the two table layouts
    // applies.
    const bool master = p.fidx < 2;
    offset = master ? pagestore::kMasterEntryOffset : pagestore::kPEEntryOffset;
    count = master ? pagestore::kMasterEntries : pagestore::kPEEntries;
}

// The other functions read a full page from bytes.data(), so a record of any other size must be
// stopped here first.
bool Sound(const PXVDiffPage& p)
{
    return p.bytes.size() == size_t(kPageSize);
}

void PutI64(std::vector<uint8_t>& out, int64_t v)
{
    // An offset is kept instead of a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + 8);
    pagestore::StoreI64(out.data() + at, v);
}

// The records back to back; false when one does not hold exactly one page or the whole would not fit an
// entry.
bool Pack(const std::vector<PXVDiffPage>& records, std::vector<uint8_t>& out)
{
    // AddData takes an int32_t size. 32760 records make 2147483520 bytes and still fit; one more
    // would overflow the cast in AddRecords.
    if (int64_t(records.size()) > (int64_t(INT32_MAX) / kRecordSize)) return false;
    out.reserve(records.size() * size_t(kRecordSize));
    for (const PXVDiffPage& r : records) {
        if (!Sound(r)) return false;
        PutI64(out, r.fidx);
        PutI64(out, r.pageId);
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    return true;
}

// Both entries are added even for an empty list, since ReadRecords refuses one without the other.
bool AddRecords(CPackerEncode& pack, const char* countName, const char* name,
                const std::vector<PXVDiffPage>& records)
{
    std::vector<uint8_t> bytes;
    if (!Pack(records, bytes)) return false;
    const uint32_t count = uint32_t(records.size());
    return pack.AddData(&count, 4, countName, 0) &&
           pack.AddData(bytes.data(), int32_t(bytes.size()), name, 1);
}

// A null pages leaves out the two data-page entries, which makes a header container. An empty list
// is different: it is stored with a count of 0.
bool Save(const PXVDiffHeader& header, const std::vector<PXVDiffPage>* pages, const nstring& path)
{
    CPackerEncode pack;
    if (!pack.Open(path)) return false;
    bool ok = pack.AddData(&header.masterPageId, 8, kMasterName, 0) &&
              pack.AddData(&header.filePageNum, 8, kFilePagesName, 0) &&
              AddRecords(pack, kPECountName, kPEName, header.peInfo);
    if (ok && pages) ok = AddRecords(pack, kPageCountName, kPageName, *pages);
    // Save() stands first in the condition, so it runs even after an entry failed; the result is
    // false all the same.
    return pack.Save() && ok;
}

// Payloads from CPackerDecode::Get are released with free, so the default deleter of unique_ptr
// would not match.
struct FreeBlock
{
    void operator()(uint8_t* p) const { std::free(p); }
};
using TBlock = std::unique_ptr<uint8_t, FreeBlock>;

// The entry's payload when it is present; present false when it is missing, false when it is damaged.
bool Read(CPackerDecode& pack, const char* name, TBlock& block, int64_t& size, bool& present)
{
    TPackerHeader h{};
    uint8_t* payload = nullptr;
    present = pack.GetHeader(name, h);
    size = 0;
    // A missing entry is a success with size 0; callers must look at present before they use the
    // block.
    if (!present) return true;
    if (!pack.Get(name, h, payload)) return false;
    block.reset(payload);
    size = h.rawSize;
    // A header that promises bytes without a payload counts as damage, so callers may read the
    // block whenever size is above 0.
    return size == 0 || payload != nullptr;
}

// A missing entry leaves value as the caller set it; one that is present must be exactly 8 bytes.
bool ReadI64(CPackerDecode& pack, const char* name, int64_t& value)
{
    TBlock block;
    int64_t size = 0;
    bool present = false;
    if (!Read(pack, name, block, size, present)) return false;
    if (!present) return true;
    if (size != 8) return false;
    value = pagestore::LoadI64(block.get());
    return true;
}

// A count entry and its records; both must be present together and agree exactly.
bool ReadRecords(CPackerDecode& pack, const char* countName, const char* name, std::vector<PXVDiffPage>& out)
{
    TBlock countBlock, block;
    int64_t countSize = 0, size = 0;
    bool hasCount = false, hasRecords = false;
    if (!Read(pack, countName, countBlock, countSize, hasCount)) return false;
    if (!Read(pack, name, block, size, hasRecords)) return false;
    // With neither entry there is nothing to read, and out keeps its contents.
    if (!hasCount && !hasRecords) return true;
    if (!hasCount || !hasRecords || countSize != 4) return false;
    uint32_t count = 0;
    std::memcpy(&count, countBlock.get(), 4);
    // The product is formed in 64 bits, where the largest count cannot overflow. A count of 3
    // demands exactly 196656 bytes. Checking before the reserve keeps a false count from asking
    // for memory the payload does not back.
    if (size != int64_t(count) * kRecordSize) return false;
    std::vector<PXVDiffPage> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = block.get() + int64_t(i) * kRecordSize;
        records.push_back(Copy(pagestore::LoadI64(r), pagestore::LoadI64(r + 8), r + 16));
    }
    out = std::move(records);
    return true;
}

bool Load(const nstring& path, PXVDiffHeader& header, std::vector<PXVDiffPage>* pages)
{
    CPackerDecode pack;
    if (!pack.Open(path)) return false;
    // Everything is read first and stored only when the whole container is sound.
    int64_t master = header.masterPageId, filePages = header.filePageNum;
    // The locals start from the caller's values because an entry missing from the container keeps
    // them.
    std::vector<PXVDiffPage> pe = header.peInfo;
    // A master id of -1 is refused, whether it was stored or came in with header.
    if (!ReadI64(pack, kMasterName, master) || master == -1) return false;
    if (!ReadI64(pack, kFilePagesName, filePages)) return false;
    if (!ReadRecords(pack, kPECountName, kPEName, pe)) return false;
    if (pages) {
        std::vector<PXVDiffPage> body = *pages;
        if (!ReadRecords(pack, kPageCountName, kPageName, body)) return false;
        *pages = std::move(body);
    }
    header.masterPageId = master;
    header.filePageNum = filePages;
    header.peInfo = std::move(pe);
    return true;
}

// Extraction and restore both build names here, so they agree. Prefix "d/p" and id 17 give
// "d/p17.page".
nstring PageFileName(const nstring& prefix, int64_t pageId)
{
    return prefix + utf8_to_nstring(std::to_string(pageId) + ".page");
}

// Writes page into fidx of a file that already has every page below the header's page count.
void WritePage(pagestore::RawPageMapper& mapper, int64_t fidx, const uint8_t* page)
{
    uint8_t* to = mapper.MapPageAsWrite(fidx);
    std::memcpy(to, page, size_t(kPageSize));
    pagestore::RawPageMapper::UnmapPage(to);
}

bool Restore(const PXVDiffHeader& header, const nstring& prefix, const nstring& path)
{
    // Even a header that counts 0 pages gets a file with the two master slots.
    const int64_t pages = std::max<int64_t>(header.filePageNum, 2);
    pagestore::RawPageMapper mapper(path, false);
    // The file is grown to its full length first, because WritePage maps only pages that exist.
    for (int64_t i = mapper.PageCount(); i < pages; ++i)
        pagestore::RawPageMapper::UnmapPage(mapper.MapNewPage());
    for (const PXVDiffPage& p : header.peInfo) {
        if (!Sound(p) || p.fidx < 0 || p.fidx >= pages) return false;
        WritePage(mapper, p.fidx, p.bytes.data());
    }
    // The second pass follows the entries of the table pages just written; each mapped entry names
    // the page file to read and the fidx where it belongs.
    for (const PXVDiffPage& p : header.peInfo) {
        int64_t offset = 0, count = 0;
        TableEntries(p, offset, count);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = p.bytes.data() + offset + 16 * i;
            const int64_t pageId = pagestore::LoadI64(e), fidx = pagestore::LoadI64(e + 8);
            if (fidx == 0 || pageId == 0) continue;
            // A data page aimed at slot 0 or 1 would overwrite a master.
            if (fidx < 2 || fidx >= pages) return false;
            CFileRead file;
            // A page file longer than a page is accepted, and only its first page is used.
            if (!file.Open(PageFileName(prefix, pageId)) || file.Length() < uint64_t(kPageSize)) return false;
            WritePage(mapper, fidx, file.Buffer());
        }
    }
    return true;
}

} // namespace

bool CreatePXVDiff(int64_t sincePageId, const nstring& path, PXVDiffInfo& info)
{
    pagestore::RawPageMapper mapper(path, true);
    std::unique_ptr<pagestore::MasterPage> master = pagestore::RPageStoreFactory::MapLatestMaster(mapper);
    UnmapOnExit unmapMaster{master->data};
    const int64_t counter = pagestore::LoadI64(master->data + pagestore::kCounterOffset);
    // A counter of 12 with sincePageId 12 means no newer commit; with 11 the walk goes on.
    if (sincePageId >= counter) return false;
    PXVDiffInfo out;
    out.masterPageId = counter;
    // The master goes in first, under its slot and with the commit counter as its page id.
    out.peInfo.push_back(Copy(master->fidx, counter, master->data));
    AddChanged(mapper, master->data, pagestore::kMasterEntryOffset, pagestore::kMasterEntries, sincePageId,
               out.pageInfo);
    int64_t linkId = pagestore::LoadI64(master->data + pagestore::kFirstPEIdOffset);
    int64_t linkFidx = pagestore::LoadI64(master->data + pagestore::kFirstPEFidxOffset);
    // A damaged chain that comes back on itself is walked once.
    std::set<int64_t> seen;
    // A link fidx of 0 ends the chain, so a store without page-entries pages skips the loop.
    while (linkFidx != 0) {
        if (!seen.insert(linkFidx).second) throw PXVError("page entries chain repeats a page");
        const uint8_t* pe = mapper.MapPageAsRead(linkFidx);
        UnmapOnExit unmap{pe};
        // The id recorded for a page-entries page comes from the link that led to it; the page
        // itself holds only the link to the next one.
        out.peInfo.push_back(Copy(linkFidx, linkId, pe));
        AddChanged(mapper, pe, pagestore::kPEEntryOffset, pagestore::kPEEntries, sincePageId, out.pageInfo);
        // The first 16 bytes of a page-entries page are the id and fidx of the next. They are read
        // before the guard unmaps the page at the end of this round.
        linkId = pagestore::LoadI64(pe);
        linkFidx = pagestore::LoadI64(pe + 8);
    }
    out.filePageNum = mapper.PageCount();
    info.masterPageId = out.masterPageId;
    info.filePageNum = out.filePageNum;
    // Nothing below depends on the file any more. Records are appended to the lists info already
    // has, while the two numbers are replaced.
    for (PXVDiffPage& p : out.peInfo)
        info.peInfo.push_back(std::move(p));
    for (PXVDiffPage& p : out.pageInfo)
        info.pageInfo.push_back(std::move(p));
    return true;
}

bool SavePXVDiff(const PXVDiffInfo& info, const nstring& path)
{
    return Save(info, &info.pageInfo, path);
}

bool SavePXVDiffHeader(const PXVDiffHeader& header, const nstring& path)
{
    return Save(header, nullptr, path);
}

bool ExtractPXVDiffBody(const PXVDiffBody& body, const nstring& prefix)
{
    for (const PXVDiffPage& p : body.pageInfo) {
        const nstring name = PageFileName(prefix, p.pageId);
        CFileSeek file;
        // The size is checked before OpenWrite, so a malformed record creates no file.
        if (!Sound(p) || !file.OpenWrite(name)) {
            std::fprintf(stderr, "failed to open %s\n", nstring_to_utf8(name).c_str());
            return false;
        }
        file.Write(p.bytes.data(), kPageSize);
        file.Close();
        if (file.WriteFailed()) {
            std::fprintf(stderr, "failed to write %s\n", nstring_to_utf8(name).c_str());
            return false;
        }
    }
    return true;
}

bool LoadPXVDiff(const nstring& path, PXVDiffInfo& info)
{
    return Load(path, info, &info.pageInfo);
}

// Works on a full container too: its data-page entries are simply not read.
bool LoadPXVDiffHeader(const nstring& path, PXVDiffHeader& header)
{
    return Load(path, header, nullptr);
}

// Appends to ids without sorting or removing repeats. A record of the wrong size is passed over,
// not reported, and the result is always true.
bool ListPageIdsFromPXVDiffHeader(const PXVDiffHeader& header, std::vector<int64_t>& ids)
{
    for (const PXVDiffPage& p : header.peInfo) {
        if (!Sound(p)) continue;
        int64_t offset = 0, count = 0;
        TableEntries(p, offset, count);
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = p.bytes.data() + offset + 16 * i;
            const int64_t pageId = pagestore::LoadI64(e), fidx = pagestore::LoadI64(e + 8);
            // The same test as in Restore, so the list matches the files it will ask for.
            if (fidx != 0 && pageId != 0) ids.push_back(pageId);
        }
    }
    return true;
}

bool RestorePXVDiff(const PXVDiffHeader& header, const nstring& prefix, const nstring& destPath)
{
    if (header.filePageNum > kPXVDiffMaxFilePages || header.filePageNum < 0) return false;
    CSafeSave save;
    if (!save.Begin(destPath)) return false;
    bool ok = false;
    // The mapper throws on failure; that becomes a false result here. It lives inside Restore, so
    // it is destroyed before Commit deals with the temporary file.
    try {
        ok = Restore(header, prefix, save.Temp());
    } catch (const std::exception&) {
        ok = false;
    }
    return save.Commit(ok);
}

} // namespace vesk
