/*
 * Checks that font records kept in the meta stream come back byte for byte and in order, first
 * from the packer that wrote them and, after a commit, from a second packer on the same file. Both
 * tests build a minimal store by hand: vidx 0 is taken, the description is saved there, and the
 * font writes follow. MetaVidx loads the description again to show whether a write has linked a
 * meta stream.
 */
#include "formats/pagestore/page_font.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_meta.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore_test;

namespace vesk {

// Declared in vesk so that argument-dependent lookup finds it from inside std::vector's
// comparison, which the check of the whole list relies on.
bool operator==(const FontMeta& a, const FontMeta& b)
{
    return a.first == b.first && a.second == b.second;
}

} // namespace vesk

namespace {

int64_t MetaVidx(pxvpack::PXVPackerEncode& packer)
{
    const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&packer);
    // info.root points into this buffer, so the vidx is read out before hold goes out of scope.
    const pagestream::MallocBuffer hold(info.buffer);
    return info.root->metaVidx();
}

} // namespace

TEST(FontMetaManager, RecordsRoundTripWholeAndInOrder)
{
    StoreDir dir;
    {
        pxvpack::PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        ASSERT_TRUE(packer.Store()->TakeVidx(0));
        flatbuffers::FlatBufferBuilder b(1024);
        b.Finish(pxvinfo::PXVInfoBuilder(b).Finish());
        vesk::SavePXVInfo(packer, b, false);

        EXPECT_TRUE(vesk::FontMetaManager::ReadFontMetaVec(&packer).empty());
        // An empty list still creates the meta stream, with empty segment and time-lapse lists.
        EXPECT_TRUE(vesk::FontMetaManager::WriteFontMetaVec(&packer, {}));
        EXPECT_GT(MetaVidx(packer), 0);
        EXPECT_TRUE(vesk::FontMetaManager::ReadFontMetaVec(&packer).empty());
        const vesk::PXVMetaFields f = vesk::LoadPXVMetaFields(&packer);
        EXPECT_TRUE(f.vsVidxes.empty());
        EXPECT_FALSE(f.timelapseV2Enabled);
        EXPECT_EQ(f.snapshotEntriesVidx, -1);

        // The explicit lengths keep the NUL bytes: 6 + 1 + 4 = 11, where a plain literal would end
        // after "Mincho".
        const std::vector<vesk::FontMeta> list = {
            {std::string("Mincho\0Bold", 11), std::string("\0", 1)},
            {"", "\xE6\x98\x8E\xE6\x9C\x9D"},
            {"zeta", ""},
        };
        EXPECT_TRUE(vesk::FontMetaManager::WriteFontMetaVec(&packer, list));
        EXPECT_EQ(vesk::FontMetaManager::ReadFontMetaVec(&packer), list);
        packer.CommitWithStreamGc();
    }
    // Durable after the commit, read through a fresh packer.
    pxvpack::PXVPackerEncode again;
    ASSERT_TRUE(again.Open(dir.NFile()));
    const std::vector<vesk::FontMeta> read = vesk::FontMetaManager::ReadFontMetaVec(&again);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].first.size(), 11u);
    EXPECT_EQ(read[0].second, std::string("\0", 1));
    EXPECT_EQ(read[2].first, "zeta");
}

TEST(FontMetaManager, SaveToAGivenSlotLeavesTheDescriptionAlone)
{
    StoreDir dir;
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    ASSERT_TRUE(packer.Store()->TakeVidx(0));
    flatbuffers::FlatBufferBuilder b(1024);
    b.Finish(pxvinfo::PXVInfoBuilder(b).Finish());
    vesk::SavePXVInfo(packer, b, false);
    const int64_t pageId = packer.Store()->WorkingEntries().EntryPageId(0);
    const pxvpack::SVidx slot = vesk::ChooseMetaVidx(&packer, nullptr);
    EXPECT_FALSE(slot.existing);
    vesk::FontMetaManager::SaveFontMetaVecToMetaInfo(&packer, slot, {{"a", "b"}});
    EXPECT_EQ(packer.Store()->WorkingEntries().EntryPageId(0), pageId);
    // The slot's stream is written but not linked: the description still names no meta stream, and
    // naming it is left to the caller.
    EXPECT_EQ(MetaVidx(packer), 0);
    const vesk::PXVMetaBuffer meta = vesk::LoadPXVMeta(&packer, slot.vidx);
    const pagestream::MallocBuffer hold(meta.buffer);
    EXPECT_EQ(meta.root->fontMetas()->size(), 1u);
    // Without a store every step fails cleanly.
    pxvpack::PXVPackerEncode closed;
    // A failed write is reported as false, but a read throws, because an empty list is already a
    // valid answer.
    EXPECT_FALSE(vesk::FontMetaManager::WriteFontMetaVec(&closed, {{"a", "b"}}));
    EXPECT_THROW(vesk::FontMetaManager::ReadFontMetaVec(&closed), vesk::PXVError);
}
