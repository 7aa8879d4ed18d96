// Incremental copies of a page store. A difference holds the master that counts, every page-entries page
// and every data page written by a commit after a given one (page ids never repeat, so "written after" is
// "page id above"). It is saved as one packed container, or as a header container plus one file per data
// page named after its page id; a restore rebuilds a file from a header and those page files.
//
// Containers and page files are untrusted: the loaders accept only payloads of exactly the size their
// counts promise, a restore refuses a page file shorter than a page and any fidx outside the file it
// rebuilds, and it writes a temporary beside the destination that replaces it only once complete.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"

namespace vesk {

// One page as a difference carries it: 8-byte fidx, 8-byte page id, the page (65552 bytes on disk). For a
// master the fidx is its slot and the page id its commit counter.
struct PXVDiffPage
{
    int64_t fidx = 0;
    int64_t pageId = 0;
    std::vector<uint8_t> bytes; // one page
};

struct PXVDiffHeader
{
    int64_t masterPageId = 0;        // commit counter of the file when the difference was taken
    int64_t filePageNum = 0;         // page count of the file then
    std::vector<PXVDiffPage> peInfo; // the master, then the page-entries pages in chain order
};

struct PXVDiffBody
{
    std::vector<PXVDiffPage> pageInfo; // the changed data pages, in table order
};

struct PXVDiffInfo : PXVDiffHeader, PXVDiffBody
{
};

constexpr int64_t kPXVDiffMaxFilePages = 409499;

// False, info untouched, when the file has no commit newer than sincePageId. The file's own failures
// (missing, too short, a table pointing outside it) are thrown as by the page store.
bool CreatePXVDiff(int64_t sincePageId, const nstring& path, PXVDiffInfo& info);
bool SavePXVDiff(const PXVDiffInfo& info, const nstring& path);
bool SavePXVDiffHeader(const PXVDiffHeader& header, const nstring& path);
// One file per record, named prefix + page id + ".page" (no separator added). Files written before a
// failure stay; the failure is reported on the standard error stream.
bool ExtractPXVDiffBody(const PXVDiffBody& body, const nstring& prefix);
bool LoadPXVDiff(const nstring& path, PXVDiffInfo& info);
bool LoadPXVDiffHeader(const nstring& path, PXVDiffHeader& header);
// The page id of every mapped entry of every table page of the header: the page files a restore reads.
bool ListPageIdsFromPXVDiffHeader(const PXVDiffHeader& header, std::vector<int64_t>& ids);
// Writes a page store at destPath from the header and the page files under prefix. False (destPath as it
// was) for a header beyond kPXVDiffMaxFilePages pages, a table fidx outside it, or a missing or short page
// file.
bool RestorePXVDiff(const PXVDiffHeader& header, const nstring& prefix, const nstring& destPath);

} // namespace vesk
