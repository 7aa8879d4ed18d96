/*
 * Tests differences between committed states of a page store: creating them, saving and loading
 * them as containers, and rebuilding a file from them. DiffFixture commits patterned pages in
 * rounds and remembers the expected bytes in want. A difference takes the pages newer than a given
 * page id; its page bodies are extracted to one file per page, and RestorePXVDiff combines those
 * files with a header into a new store. The remaining tests feed damaged or contradictory input
 * and expect a refusal.
 */
#include "formats/pagestore/page_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "formats/pagestore/page_store.h"
#include "tests/formats/pagestore/stream_fixture.h"
#include "vesk/core/file.h"
#include "vesk/core/packer.h"

using namespace vesk;
using pagestore_test::Pattern;
using pagestore_test::StoreDir;

namespace {

constexpr size_t kPage = 65536;

// A page store whose vidx pages hold patterns, committed in rounds; the expected content is kept beside.
struct DiffFixture : StoreDir
{
    // Holds the latest content of each vidx, since a later round overwrites the entry. After {0,
    // 1, 4500} with seed 10 and {1, 2} with seed 30, vidx 1 expects the pattern of seed 31 and
    // vidx 0 still that of seed 10.
    std::map<int64_t, std::vector<uint8_t>> want;

    // Opens the store, writes and commits within one call, so the store object is gone before the
    // functions under test open the file by its path.
    void Round(std::initializer_list<int64_t> vidxes, uint32_t seed)
    {
        pagestore::PageStore store(pagestore::RawPageMapper(NFile(), false));
        {
            std::lock_guard<std::mutex> lock(store.Mutex());
            // Page-entries pages are added until the table reaches past the highest vidx used
            // here, 4500; otherwise that page could not be mapped.
            while (store.WorkingEntries().LastVidx() < 5000)
                store.AddPEPage();
        }
        for (int64_t v : vidxes) {
            uint8_t* page = store.MapVPage(v);
            want[v] = Pattern(kPage, seed + uint32_t(v));
            std::memcpy(page, want[v].data(), kPage);
            store.UnmapVPage(page, v);
        }
        store.Commit();
    }
    int64_t Counter() const { return GetLastCommitedPageId(NFile()); }
    nstring Path(const std::string& name) const { return utf8_to_nstring(*this / name); }
    // The trailing slash matters because the prefix is joined directly with the file name: page id
    // 12 is stored as pages/12.page.
    nstring Prefix() const { return utf8_to_nstring(*this / "pages/"); }
    // Compares only the vidxes in want, whole pages at a time. A failed assertion leaves this
    // function but not the calling test.
    void ExpectRestored(const nstring& path) const
    {
        auto store = pagestore::RPageStoreFactory::Create(pagestore::RawPageMapper(path, true));
        for (const auto& [vidx, bytes] : want) {
            SCOPED_TRACE(vidx);
            ASSERT_TRUE(store->IsMappedVidx(vidx));
            const uint8_t* page = store->MapVPage(vidx);
            EXPECT_EQ(std::memcmp(page, bytes.data(), kPage), 0);
            store->UnmapVPage(page, vidx);
        }
    }
};

} // namespace

TEST(PageDiff, DifferencesHoldExactlyThePagesOfLaterCommits)
{
    DiffFixture d;
    d.Round({0, 1, 4500}, 10); // 4500 lives in a page-entries page
    const int64_t first = d.Counter();
    d.Round({1, 2}, 20);
    const int64_t second = d.Counter();

    PXVDiffInfo none;
    // Nothing is newer than the last commit, which is reported as false with both lists left
    // empty.
    EXPECT_FALSE(CreatePXVDiff(second, d.NFile(), none));
    EXPECT_TRUE(none.peInfo.empty());
    EXPECT_TRUE(none.pageInfo.empty());

    PXVDiffInfo all;
    // -1 lies below the page ids in use, so the difference contains the whole state.
    ASSERT_TRUE(CreatePXVDiff(-1, d.NFile(), all));
    EXPECT_EQ(all.masterPageId, second);
    EXPECT_EQ(all.pageInfo.size(), 4u); // 0, 1, 2 and 4500
    ASSERT_EQ(all.peInfo.size(), 2u);   // the master and one page-entries page
    // The master comes first in the list, lies in one of the first two pages of the file and
    // carries the id of the latest commit.
    EXPECT_LT(all.peInfo[0].fidx, 2);
    EXPECT_EQ(all.peInfo[0].pageId, second);

    PXVDiffInfo since;
    ASSERT_TRUE(CreatePXVDiff(first, d.NFile(), since));
    ASSERT_EQ(since.pageInfo.size(), 2u); // only what the second commit wrote
    for (const PXVDiffPage& p : since.pageInfo)
        EXPECT_GT(p.pageId, first);

    std::vector<int64_t> ids;
    // The header carries the table pages even when their entries are old, so it also lists vidx 0
    // and 4500, which the second commit did not write.
    ASSERT_TRUE(ListPageIdsFromPXVDiffHeader(since, ids));
    EXPECT_EQ(ids.size(), 4u); // every mapped entry, old pages included
}

TEST(PageDiff, ContainersRoundTripAndTheHeaderFormLeavesPagesAlone)
{
    DiffFixture d;
    d.Round({3, 4}, 1);
    PXVDiffInfo info;
    ASSERT_TRUE(CreatePXVDiff(-1, d.NFile(), info));
    ASSERT_TRUE(SavePXVDiff(info, d.Path("full.pac")));
    ASSERT_TRUE(SavePXVDiffHeader(info, d.Path("head.pac")));

    PXVDiffInfo back;
    ASSERT_TRUE(LoadPXVDiff(d.Path("full.pac"), back));
    EXPECT_EQ(back.masterPageId, info.masterPageId);
    EXPECT_EQ(back.filePageNum, info.filePageNum);
    ASSERT_EQ(back.pageInfo.size(), info.pageInfo.size());
    EXPECT_EQ(back.pageInfo[1].bytes, info.pageInfo[1].bytes);
    EXPECT_EQ(back.peInfo[0].bytes, info.peInfo[0].bytes);

    PXVDiffInfo headOnly;
    // A recognizable page put there beforehand shows whether loading a header clears or replaces
    // the list.
    headOnly.pageInfo.push_back(PXVDiffPage{7, 7, std::vector<uint8_t>(kPage, 1)});
    ASSERT_TRUE(LoadPXVDiff(d.Path("head.pac"), headOnly));
    EXPECT_EQ(headOnly.peInfo.size(), info.peInfo.size());
    ASSERT_EQ(headOnly.pageInfo.size(), 1u); // untouched
    EXPECT_EQ(headOnly.pageInfo[0].fidx, 7);

    PXVDiffHeader refused;
    // Saving accepts a master id of -1; both loaders have to reject it.
    refused.masterPageId = -1;
    ASSERT_TRUE(SavePXVDiffHeader(refused, d.Path("minus.pac")));
    PXVDiffInfo x;
    PXVDiffHeader y;
    EXPECT_FALSE(LoadPXVDiff(d.Path("minus.pac"), x));
    EXPECT_FALSE(LoadPXVDiffHeader(d.Path("minus.pac"), y));
}

TEST(PageDiff, RestoreFromSuccessiveDifferencesRebuildsTheLatestState)
{
    DiffFixture d;
    d.Round({0, 1, 4500}, 10);
    PXVDiffInfo first;
    ASSERT_TRUE(CreatePXVDiff(-1, d.NFile(), first));
    // Extraction does not create the folder, it fails without it.
    ASSERT_TRUE(ExtractPXVDiffBody(first, d.Prefix()) == false); // the folder is not there yet
    NCreateDir(utf8_to_nstring(d / "pages"));
    ASSERT_TRUE(ExtractPXVDiffBody(first, d.Prefix()));
    const int64_t since = first.masterPageId;
    d.Round({1, 2}, 30);
    PXVDiffInfo second;
    ASSERT_TRUE(CreatePXVDiff(since, d.NFile(), second));
    // The files of the first round stay beside the new ones and supply vidx 0 and 4500, which this
    // difference does not contain.
    ASSERT_TRUE(ExtractPXVDiffBody(second, d.Prefix()));
    // The latest header picks the right page of vidx 1 among the files of both rounds.
    ASSERT_TRUE(RestorePXVDiff(second, d.Prefix(), d.Path("restored.qvz")));
    d.ExpectRestored(d.Path("restored.qvz"));
    EXPECT_EQ(GetLastCommitedPageId(d.Path("restored.qvz")), second.masterPageId);
}

TEST(PageDiff, RestoreRefusesWhatItCannotCompleteAndKeepsTheDestination)
{
    DiffFixture d;
    d.Round({0, 1}, 5);
    PXVDiffInfo info;
    ASSERT_TRUE(CreatePXVDiff(-1, d.NFile(), info));
    NCreateDir(utf8_to_nstring(d / "pages"));
    ASSERT_TRUE(ExtractPXVDiffBody(info, d.Prefix()));
    const nstring dest = d.Path("dest.qvz");
    {
        // The inner scope closes the stream, so the text is on disk before the first restore.
        std::ofstream(d / "dest.qvz") << "keep";
    }
    auto destIsKept = [&] {
        std::ifstream in(d / "dest.qvz");
        std::string s;
        in >> s;
        return s == "keep";
    };

    PXVDiffHeader big = info;
    big.filePageNum = kPXVDiffMaxFilePages + 1;
    EXPECT_FALSE(RestorePXVDiff(big, d.Prefix(), dest));

    PXVDiffHeader outside = info;
    // Valid file positions end at filePageNum - 1, so this is the first one outside.
    outside.peInfo[0].fidx = info.filePageNum; // a table page beyond the file it rebuilds
    EXPECT_FALSE(RestorePXVDiff(outside, d.Prefix(), dest));

    // A page file cut short.
    {
        // Leaves 5 bytes where 65536 are needed. This case runs last because it spoils a file the
        // others share.
        std::ofstream cut(d / ("pages/" + std::to_string(info.pageInfo[0].pageId) + ".page"),
                          std::ios::binary | std::ios::trunc);
        cut << "short";
    }
    EXPECT_FALSE(RestorePXVDiff(info, d.Prefix(), dest));
    EXPECT_TRUE(destIsKept());
}

TEST(PageDiff, LoadersRefuseCountsThatDisagreeWithTheirPayload)
{
    DiffFixture d;
    d.Round({0}, 1);
    PXVDiffInfo info;
    ASSERT_TRUE(CreatePXVDiff(-1, d.NFile(), info));
    // A container whose record count promises one more record than its payload holds.
    CPackerEncode pack;
    ASSERT_TRUE(pack.Open(d.Path("bad.pac")));
    // The master id and page number are valid, so the refusal can only come from the record count.
    ASSERT_TRUE(pack.AddData(&info.masterPageId, 8, "_MasterPageId_", 0));
    ASSERT_TRUE(pack.AddData(&info.filePageNum, 8, "_FilePageNum_", 0));
    const uint32_t count = 2;
    ASSERT_TRUE(pack.AddData(&count, 4, "_PEPageInfoNum_", 0));
    // One record is 16 bytes plus a page, 65552 bytes; the promised two would need 131104.
    std::vector<uint8_t> one(16 + kPage, 0);
    ASSERT_TRUE(pack.AddData(one.data(), int32_t(one.size()), "_PEPageInfo_", 1));
    ASSERT_TRUE(pack.Save());
    PXVDiffHeader h;
    h.masterPageId = 99;
    EXPECT_FALSE(LoadPXVDiffHeader(d.Path("bad.pac"), h));
    EXPECT_EQ(h.masterPageId, 99); // nothing stored from a refused container
}
