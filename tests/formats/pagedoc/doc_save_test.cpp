/*
 * Saves small documents into page stores, reads the stores back with a separate decoder, and
 * compares the result with the document still in memory. Three routes are exercised: a full save
 * that attaches the document to its store, incremental rounds over an attached store, and a
 * detached save to a path. An incremental round queues the layers, waits for their tiles, writes
 * the description and commits, in that order. The attached tests also watch each layer's stream
 * indexes and saved-tile marks, which may move on only when a commit succeeds. Switches for tile
 * groups and for forced tile failures are process-wide and must be put back.
 */
#include "formats/pagedoc/doc_save.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/tile_group.h"
#include "formats/pagestore/schema.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/pagestore/stream_fixture.h"

namespace vesk {
namespace {

using test::FillRect;
using test::Put;

struct Doc
{
    // Declared ahead of the engine because members are built in declaration order and the engine's
    // initializer uses it.
    CDovidEngineParam param;
    CDovidEngine e{param};
};

// Restores the process-wide switches a test changes.
struct Switches
{
    // Only the group switch and the threshold are set here; a test installs its failure probe
    // later, at the point where a save has to fail.
    Switches(bool groups, uint64_t threshold)
    {
        NEnableTileGroupSave(groups);
        NSetTileGroupSizeThreshold(threshold);
    }
    // Goes back to fixed values, not to those found on entry: groups off, a threshold of 0x20000
    // and no probe. As a destructor it also runs when a failed ASSERT leaves the test early, so
    // later tests don't inherit a failing probe.
    ~Switches()
    {
        NEnableTileGroupSave(false);
        NSetTileGroupSizeThreshold(0x20000);
        NSetTileEncodeFailProbe(nullptr);
    }
};

// A committed store read back: its description and the packed entries.
struct ReadBack
{
    pxvpack::PXVPackerDecode decoder;
    PXVInfoBuffer info;

    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed open is only
    // recorded here. Tests that may meet a bad store check info.root before they use it.
    explicit ReadBack(const nstring& path)
    {
        EXPECT_TRUE(decoder.Open(path));
        info = LoadPXVInfo(&decoder);
    }
    // The description's buffer belongs to this object, so tables reached through info.root are to
    // be used only while it lives.
    ~ReadBack() { std::free(info.buffer); }

    // The index is the position in the stored layer vector, which follows the order of the
    // document's layer table. No range check is made here.
    const pxvinfo::Layer* Layer(int i) const
    {
        return info.root->layers()->layers()->Get(flatbuffers::uoffset_t(i));
    }

    // Copies one entry into a string and frees the block the decoder handed out. The length comes
    // from size, since packed data may contain zero bytes.
    std::string Entry(int64_t vidx)
    {
        uint8_t method = 0;
        int64_t size = 0;
        void* data = nullptr;
        EXPECT_TRUE(decoder.Get(vidx, method, size, data));
        std::string out(static_cast<const char*>(data), size_t(size));
        std::free(data);
        return out;
    }

    // Decodes the groups the vidx fields name into image.
    bool Decode(int64_t vidx, const flatbuffers::Vector<int64_t>* groups, const CImageTileX& image)
    {
        // A layer names its pixels in one of two ways: a vector of groups, or the single vidx when
        // that vector is absent. Both are brought into one list so that the loop below serves
        // either.
        std::vector<int64_t> list;
        if (groups)
            list.assign(groups->begin(), groups->end());
        else
            list.push_back(vidx);
        bool ok = true;
        for (int64_t v : list) {
            // A negative index marks a group with no stored tiles, such as the -1 left after a
            // tile is cleared. Its place in the image simply stays blank.
            if (v < 0) continue;
            const std::string data = Entry(v);
            if (data.empty()) return false;
            // The decoder gets a bare pointer into data, so the wait must end before this turn of
            // the loop destroys the string.
            Future<bool> f = DecodeTileGroup(image, reinterpret_cast<const uint8_t*>(data.data()),
                                             int64_t(data.size()), decoder.DecompressionPool(), nullptr);
            FutureBlocker::Wait(f);
            ok = ok && f.Result().Value();
        }
        // One bad group does not stop the others from being decoded, but it does make the whole
        // result false.
        return ok;
    }
    // Covers a layer's main pixels only; a mask has its own vidx and group fields and goes through
    // Decode directly.
    bool DecodeLayer(int i, const CImageTileX& image)
    {
        return Decode(Layer(i)->vidx(), Layer(i)->tileGroupVidx(), image);
    }
};

// The size must equal the source's so that both have the same tile grid. Since the image starts
// empty, painted pixels that match afterwards must have come from the store.
template <class TI> TI Blank(const TI& like)
{
    TI out;
    EXPECT_TRUE(out.Resize(like.width, like.height));
    return out;
}

// The layer rounds of the auto-save over an attached store, then the description and the commit.
bool IncrementalSave(CDovidEngine& e, pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& info)
{
    // With onlyEdited a round skips tiles whose saved marks are still current, and attach makes it
    // work on the streams the layers already hold.
    info.onlyEdited = true;
    info.attach = true;
    flatbuffers::FlatBufferBuilder builder(1024);
    // These offsets are positions inside builder, so the same builder has to be passed on to the
    // description.
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> offsets;
    for (int i = 0; i < e.LayerTable().Count(); ++i)
        offsets.push_back(CreateFLayerOneAsync(builder, e.LayerTable().LayerAt(i), false, &encoder, &info));
    // Every queued tile must have finished before the description is written. If one failed, what
    // the round had pending is dropped, the caller gets false and the last commit stays in force.
    if (!WaitSaveFutures(info)) {
        info.DiscardPending(encoder);
        return false;
    }
    SavePXVWithLayerVec(&e, builder, offsets, encoder, &info);
    // Nothing of the round counts until this call; it is also what moves the layers' marks and
    // stream indexes forward.
    CommitPXVSave(encoder, info);
    return true;
}

// Builds one layer of each kind, with a mask, overlays, guides and a ruler, and checks both the
// attached state in memory and the stored description.
TEST(DocSave, FullSaveDescribesEveryKindAndAttaches)
{
    pagestore_test::StoreDir dir;
    Doc doc;
    CDovidEngine& e = doc.e;
    e.Initialize(300, 200);
    CDovidLayer* c = e.AddLayer32(false, false);
    // Tiles are 128 pixels wide, so x 130 to 179 falls in the second column while the pixel at (3,
    // 4) falls in the first. More than one tile therefore has to survive.
    FillRect(c->Img32(), NRECT(130, 10, 50, 40), TBpp32::FromWord(0xFF102030));
    Put(c->Img32(), 3, 4, TBpp32::FromWord(0x80FF0000));
    c->CreateMask(300, 200);
    FillRect(c->Mask()->img, NRECT(0, 0, 20, 20), TBpp16(40000));
    CDovidLayer* g16 = e.AddLayer16(false, false, 0);
    // Covers x 200 to 229 and y 150 to 179, which is inside tile column 1, row 1, so the first
    // tile of this layer stays empty.
    FillRect(g16->Img16(), NRECT(200, 150, 30, 30), TBpp16(51234));
    g16->SetColor(TBpp32::FromWord(0xFF112233));
    CDovidLayer* g8 = e.AddLayer8(false, false, 0);
    Put(g8->Img8(), 5, 5, TBpp8(77));
    CDovidLayer* mono = e.AddLayer1(false, false);
    FillRect(mono->Img1(), NRECT(0, 100, 30, 20), TBpp1(1));
    e.AddLayerFolder(false, false)->SetName(L"folder");
    e.AddLayerPen(false, false);
    e.AddLayerAdjust(false, false);
    e.guides.push_back({0, 12.5, TBpp32::FromWord(0xFF102030)});
    e.guides.push_back({1, 40, TBpp32::FromWord(0x80FF00FF)});
    e.comicGuide.inUse = true;
    e.comicGuide.dpi = 350;
    // Only two of the units are changed. The outer width keeps its centimetres, and the check on
    // it below would show units written to each other's fields.
    e.comicGuide.innerWidthUnit = CDovidComicGuide::UnitInch;
    e.comicGuide.outerHeightUnit = CDovidComicGuide::UnitPixel;
    CSnapData ruler;
    ruler.kind = 1;
    ruler.center = {7, 9};
    e.snaps.push_back(ruler);
    CImage32 picture;
    ASSERT_TRUE(picture.Resize(70, 3));
    // The last pixel of the last row, so that both the row numbering and the padding after column
    // 69 can be checked in the stored bytes.
    picture.PixelSet(69, 2, TBpp32::FromWord(0xFF123456));
    CDovidLayerOverlayProp place;
    place.SetImg(40, 50, 2, 1, 0.5);
    // The item starts with an empty stream slot; the attached save has to fill it with the index
    // that the description names.
    c->Overlay().AddImg(AutoVidx(), picture, place);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(1, 2, 30, 40, 3);
    c->Overlay().AddFrame(frame, true, false);
    CDovidLayer* text = e.AddLayerText(false, false);
    text->Text().TB().AddLine(L"first");
    text->Text().TB().AddLine(L"zweite");
    text->Text().TB().edgePixel = 2;
    // Raised on purpose before saving, so that the checks after the save can show whether it
    // touched them.
    c->SetEdited(true);
    e.Edit();

    pxvpack::PXVPackerEncode encoder;
    ASSERT_TRUE(encoder.Open(dir.NFile()));
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVAndAttach(&e, encoder, &info));
    }
    // The auto-save wrote only its own store: the user's edits still count as unsaved.
    EXPECT_TRUE(c->IsEdited());
    EXPECT_TRUE(e.IsEdit());
    EXPECT_FALSE(c->Streams().empty());
    // A 300 x 200 image needs 3 x 2 = 6 tiles of 128 pixels, and the marks must have an entry for
    // each of them, empty tiles included.
    EXPECT_TRUE(c->SavedTiles().Covers(CImageTileX(&c->Img32()).TileCount()));

    ReadBack back(dir.NFile());
    ASSERT_NE(back.info.root, nullptr);
    const pxvinfo::PXVInfo& root = *back.info.root;
    EXPECT_EQ(root.width(), 300);
    // Initialize brought no layer of its own, so the stored index of a layer is the order in which
    // it was added above.
    ASSERT_EQ(root.layers()->layers()->size(), 8u);
    const uint8_t kinds[] = {kPXVLayer32,     kPXVLayer16,  kPXVLayer8,      kPXVLayer1,
                             kPXVLayerFolder, kPXVLayerPen, kPXVLayerAdjust, kPXVLayerText};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back.Layer(i)->kind(), kinds[i]) << i;
    // Compared as unsigned, because 0xFF112233 has its top bit set and would be negative in a
    // signed field.
    EXPECT_EQ(uint32_t(back.Layer(1)->color()), 0xFF112233u);
    EXPECT_EQ(back.Layer(4)->name()->str(), "folder");
    // Index 0 is the description, so a pen entry of its own must have a higher one.
    ASSERT_GT(back.Layer(5)->penVidx(), 0);
    EXPECT_NE(back.Entry(back.Layer(5)->penVidx()).find("<Pen"), std::string::npos);

    const pxvinfo::LayerText* t = back.Layer(7)->text();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->lines()->size(), 2u);
    EXPECT_EQ(t->lines()->Get(1)->str(), "zweite");
    EXPECT_EQ(t->edgePixel(), 2);

    // Materials: the bitmap's rows in their stream, whose index the attached item now holds.
    ASSERT_EQ(back.Layer(0)->materials()->size(), 2u);
    const pxvinfo::MaterialBitmap* bitmap = back.Layer(0)->materials()->Get(0)->data_as_MaterialBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 70);
    EXPECT_EQ(bitmap->x(), 40);
    EXPECT_EQ(bitmap->mulx(), 2);
    EXPECT_EQ(bitmap->vidx(), c->Overlay().Item(0)->stream.Index());
    const std::string rows = back.Entry(bitmap->vidx());
    // A row is a 4-byte number and 128 pixels of 4 bytes, 516 bytes in all, so three rows make
    // 1548.
    ASSERT_EQ(rows.size(), 3 * (4u + 128 * 4)) << "rows numbered, padded to 128 pixels";
    // Row 2 starts at 2 * 516 = 1032 with its number, low byte first. The length 4 is given
    // because the literal contains zeros that would otherwise end the string.
    EXPECT_EQ(rows.substr(2 * 516, 4), std::string("\2\0\0\0", 4));
    // Pixel 69 is at 1032 + 4 + 276 = 1312. The word 0xFF123456 is stored low byte first, hence 56
    // 34 12 FF.
    EXPECT_EQ(rows.substr(2 * 516 + 4 + 69 * 4, 4), std::string("\x56\x34\x12\xFF", 4));
    const pxvinfo::MaterialFrameRect* rect = back.Layer(0)->materials()->Get(1)->data_as_MaterialFrameRect();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->y1(), 40);
    EXPECT_EQ(rect->fw(), 3);

    ASSERT_EQ(root.guides()->size(), 2u);
    // Colours are kept in a vector parallel to the guides, so entry i of one belongs to entry i of
    // the other.
    ASSERT_EQ(root.guideColors()->size(), 2u);
    EXPECT_EQ(root.guideColors()->Get(1), 0x80FF00FFu);
    EXPECT_EQ(root.guides()->Get(0)->pos(), 12.5);
    ASSERT_NE(root.comicGuide(), nullptr);
    EXPECT_EQ(root.comicGuide()->dpi(), 350);
    EXPECT_EQ(root.comicGuide()->innerWidthUnit(), int(CDovidComicGuide::UnitInch));
    EXPECT_EQ(root.comicGuide()->outerHeightUnit(), int(CDovidComicGuide::UnitPixel));
    EXPECT_EQ(root.comicGuide()->outerWidthUnit(), int(CDovidComicGuide::UnitCm));
    ASSERT_EQ(root.snaps()->size(), 1u);
    EXPECT_EQ(root.snaps()->Get(0)->data_as_SnapRadial()->y(), 9);
    EXPECT_GT(root.thumbnail()->vidx(), 0);
    // The longer side is brought to 512 even when the document is smaller: 300 is scaled up here.
    EXPECT_EQ(root.thumbnail()->width(), 512);

    CImageTile32 p32 = Blank(c->Img32());
    ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p32)));
    EXPECT_EQ(test::Diff(p32, c->Img32()), "");
    CImageTile16 p16 = Blank(g16->Img16());
    ASSERT_TRUE(back.DecodeLayer(1, CImageTileX(&p16)));
    EXPECT_EQ(test::Diff(p16, g16->Img16()), "");
    CImageTile16 mask = Blank(c->Mask()->img);
    // The mask is decoded from its own stream fields, since DecodeLayer does not look at it.
    const pxvinfo::LayerMask* m = back.Layer(0)->mask();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(back.Decode(m->vidx(), m->tileGroupVidx(), CImageTileX(&mask)));
    EXPECT_EQ(test::Diff(mask, c->Mask()->img), "");
}

TEST(DocSave, EmptyDocumentStillWritesItsDescription)
{
    pagestore_test::StoreDir dir;
    Doc doc;
    doc.e.Initialize(64, 32);
    // Deletes from the front until the table is empty, however many layers Initialize made.
    while (doc.e.LayerTable().Count() > 0)
        doc.e.LayerTable().DeleteLayerAt(0);
    pxvpack::PXVPackerEncode encoder;
    ASSERT_TRUE(encoder.Open(dir.NFile()));
    PXVSaveInfo info;
    ASSERT_TRUE(SaveAsPXVAndAttach(&doc.e, encoder, &info));
    ReadBack back(dir.NFile());
    ASSERT_NE(back.info.root, nullptr);
    // With no layer to point at, the active index is stored as -1 rather than 0.
    EXPECT_EQ(back.info.root->layers()->active(), -1);
    EXPECT_EQ(back.info.root->layers()->layers()->size(), 0u);
    EXPECT_FALSE(back.info.root->redrawId());
    // Index 0 is the description itself, so here it can stand for no metadata.
    EXPECT_EQ(back.info.root->metaVidx(), 0);
}

// A document far wider than high, or the reverse, gets a thumbnail of at least one pixel a side, so it can
// be saved (and auto-saved) at all.
TEST(DocSave, ExtremeProportionsGetAThumbnail)
{
    // Scaled to a longer side of 512, the short sides come to less than one pixel: 1 * 512 / 513
    // is 0.998, 7 * 512 / 4000 is 0.896 and 30 * 512 / 20000 is 0.768. Cut to whole numbers they
    // would all be 0.
    const int sizes[][2] = {{513, 1}, {1, 600}, {4000, 7}, {20000, 30}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        pagestore_test::StoreDir dir;
        Doc doc;
        doc.e.Initialize(size[0], size[1]);
        pxvpack::PXVPackerEncode encoder;
        ASSERT_TRUE(encoder.Open(dir.NFile()));
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVAndAttach(&doc.e, encoder, &info));
        encoder.Close();
        ReadBack back(dir.NFile());
        ASSERT_NE(back.info.root, nullptr);
        ASSERT_NE(back.info.root->thumbnail(), nullptr);
        EXPECT_GE(back.info.root->thumbnail()->width(), 1);
        EXPECT_GE(back.info.root->thumbnail()->height(), 1);
        EXPECT_LE(std::max(back.info.root->thumbnail()->width(), back.info.root->thumbnail()->height()), 512);
    }
}

// With a threshold below any entry every tile is a group of its own; the incremental rounds rewrite only
// the groups whose tiles changed, whatever the layers' edited flags say.
TEST(DocSave, IncrementalSavesRewriteOnlyChangedGroups)
{
    // Lives for the whole test, so the threshold changed further down is put back as well.
    Switches switches(true, 1);
    pagestore_test::StoreDir dir;
    Doc doc;
    CDovidEngine& e = doc.e;
    e.Initialize(512, 384);
    CDovidLayer* a = e.AddLayer32(false, false);
    CDovidLayer* b = e.AddLayer32(false, false);
    // The 512 x 384 canvas has 4 x 3 tiles, and each turn paints one pixel in tile t. For t = 5
    // that is column 1, row 1, pixel (133, 135).
    for (int t = 0; t < 12; ++t)
        Put(a->Img32(), (t % 4) * 128 + t, (t / 4) * 128 + 7,
            TBpp32::FromWord(0xFF000000u + uint32_t(t) * 977));
    Put(b->Img32(), 1, 1, TBpp32::FromWord(0xFFABCDEF));

    pxvpack::PXVPackerEncode encoder;
    ASSERT_TRUE(encoder.Open(dir.NFile()));
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVAndAttach(&e, encoder, &info));
    }
    ASSERT_EQ(a->Streams().size(), 12u);
    // Copies of the marks and stream list, because the rounds below change the layer's own.
    const CTileSaveMarks before = a->SavedTiles();
    const std::vector<int64_t> streamsBefore = a->Streams();

    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
        EXPECT_EQ(info.bytesWritten.load(), 0u) << "nothing changed, nothing written";
    }
    // One tile changes, then a document save elsewhere clears the edited flag: that tile is still written,
    // and only it.
    Put(a->Img32(), 128 + 50, 128 + 60, TBpp32::FromWord(0xFF00FF00));
    a->SetEdited(false);
    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
        // The pixel painted at (178, 188) lies in column 1, row 1, and tiles are numbered row by
        // row: 1 * 4 + 1 = 5.
        const size_t changed = 1 * 4 + 1;
        // Equality with this one tile's size also proves that layer b wrote nothing.
        EXPECT_EQ(info.bytesWritten.load(), a->SavedTiles().savedSize[changed]);
        for (size_t i = 0; i < before.savedRevision.size(); ++i) {
            if (i != changed) {
                EXPECT_EQ(a->SavedTiles().savedRevision[i], before.savedRevision[i]) << i;
            }
        }
        EXPECT_NE(a->SavedTiles().savedRevision[changed], before.savedRevision[changed]);
        EXPECT_EQ(a->Streams(), streamsBefore) << "groups keep their streams";
    }
    // A tile cleared to nothing gives its group's stream up.
    FillRect(a->Img32(), NRECT(0, 0, 128, 128), TBpp32());
    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
        // The emptied group keeps its place in the list, so the other groups are still found by
        // position.
        EXPECT_EQ(a->Streams()[0], -1);
    }
    // A grid of another shape: every old stream goes and every stored tile is written.
    NSetTileGroupSizeThreshold(0x20000);
    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
        // The small tiles of this layer now fit together below the threshold, so the twelve groups
        // become one.
        EXPECT_EQ(a->Streams().size(), 1u);
        uint64_t all = 0;
        for (uint64_t s : a->SavedTiles().savedSize)
            all += s;
        for (uint64_t s : b->SavedTiles().savedSize)
            all += s;
        // Unchanged tiles count too: regrouping has to write them again, in both layers.
        EXPECT_EQ(info.bytesWritten.load(), all);
    }

    ReadBack back(dir.NFile());
    CImageTile32 pa = Blank(a->Img32());
    ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&pa)));
    EXPECT_EQ(test::Diff(pa, a->Img32()), "");
    CImageTile32 pb = Blank(b->Img32());
    ASSERT_TRUE(back.DecodeLayer(1, CImageTileX(&pb)));
    EXPECT_EQ(test::Diff(pb, b->Img32()), "");
}

// A tile that cannot be compressed fails the save: nothing is committed, the document's marks stay, and
// the next save writes that tile.
TEST(DocSave, FailedTileCommitsNothingAndIsWrittenNextTime)
{
    // Groups are off here, so the layer is stored through the single vidx.
    Switches switches(false, 0x20000);
    pagestore_test::StoreDir dir;
    Doc doc;
    CDovidEngine& e = doc.e;
    e.Initialize(256, 256);
    CDovidLayer* a = e.AddLayer32(false, false);
    Put(a->Img32(), 10, 10, TBpp32::FromWord(0xFF0000FF));
    Put(a->Img32(), 200, 200, TBpp32::FromWord(0xFF00FF00));
    pxvpack::PXVPackerEncode encoder;
    ASSERT_TRUE(encoder.Open(dir.NFile()));
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVAndAttach(&e, encoder, &info));
    }
    const CTileSaveMarks committed = a->SavedTiles();

    Put(a->Img32(), 201, 201, TBpp32::FromWord(0xFFFF0000));
    // Fails only the tile at column 1, row 1, which holds both (200, 200) and the new pixel at
    // (201, 201).
    NSetTileEncodeFailProbe([](int c, int r) { return c == 1 && r == 1; });
    {
        PXVSaveInfo info;
        EXPECT_FALSE(IncrementalSave(e, encoder, info));
    }
    {
        // A caller that goes on to the description anyway still cannot commit the failed round.
        PXVSaveInfo info;
        info.onlyEdited = info.attach = true;
        flatbuffers::FlatBufferBuilder builder(1024);
        std::vector<flatbuffers::Offset<pxvinfo::Layer>> offsets{
            CreateFLayerOneAsync(builder, a, false, &encoder, &info)};
        // Unlike IncrementalSave, this round neither discards its pending work nor stops, which
        // leaves the refusal to the commit.
        EXPECT_FALSE(WaitSaveFutures(info));
        SavePXVWithLayerVec(&e, builder, offsets, encoder, &info);
        EXPECT_THROW(CommitPXVSave(encoder, info), PXVError);
    }
    EXPECT_EQ(a->SavedTiles().savedRevision, committed.savedRevision);
    {
        ReadBack back(dir.NFile());
        CImageTile32 p = Blank(a->Img32());
        ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p)));
        EXPECT_EQ(p.PixelGet(201, 201).Word(), 0u) << "the failed save is not visible";
        // Same tile as the missing pixel above: the store still has the tile's earlier version,
        // not a hole.
        EXPECT_EQ(p.PixelGet(200, 200).Word(), 0xFF00FF00u);
    }

    // The tile was not edited again, so only the unmoved marks can make the next round pick it up.
    NSetTileEncodeFailProbe(nullptr);
    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
        EXPECT_GT(info.bytesWritten.load(), 0u);
    }
    ReadBack back(dir.NFile());
    CImageTile32 p = Blank(a->Img32());
    ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p)));
    EXPECT_EQ(test::Diff(p, a->Img32()), "");
}

// A stream given up by a save that then fails stays: the committed description still names it. Without
// stream collection it is freed once a save that no longer names it has committed.
TEST(DocSave, GivenUpStreamsGoOnlyAfterTheCommit)
{
    Switches switches(true, 1);
    pagestore_test::StoreDir dir;
    Doc doc;
    CDovidEngine& e = doc.e;
    e.Initialize(256, 128);
    CDovidLayer* a = e.AddLayer32(false, false);
    Put(a->Img32(), 5, 5, TBpp32::FromWord(0xFF0000FF));
    Put(a->Img32(), 133, 5, TBpp32::FromWord(0xFF00FF00));
    pxvpack::PXVPackerEncode encoder;
    ASSERT_TRUE(encoder.Open(dir.NFile()));
    // With collection off, freeing a given-up stream is left to the commit, which is what this
    // test watches.
    encoder.streamGc = false;
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVAndAttach(&e, encoder, &info));
    }
    ASSERT_EQ(a->Streams().size(), 2u);
    const int64_t first = a->Streams()[0];
    FillRect(a->Img32(), NRECT(0, 0, 128, 128), TBpp32());
    Put(a->Img32(), 134, 6, TBpp32::FromWord(0xFFFF0000));
    // Column 0 was emptied and gives up its stream while column 1 fails, so both happen in the
    // same round.
    NSetTileEncodeFailProbe([](int c, int) { return c == 1; });
    {
        PXVSaveInfo info;
        EXPECT_FALSE(IncrementalSave(e, encoder, info));
    }
    EXPECT_TRUE(encoder.Store()->IsMappedVidx(first));
    // The layer must also keep the index, or the next round would not know which stream to give
    // up.
    EXPECT_EQ(a->Streams()[0], first);
    NSetTileEncodeFailProbe(nullptr);
    {
        PXVSaveInfo info;
        ASSERT_TRUE(IncrementalSave(e, encoder, info));
    }
    EXPECT_EQ(a->Streams()[0], -1);
    EXPECT_FALSE(encoder.Store()->IsMappedVidx(first));
    ReadBack back(dir.NFile());
    CImageTile32 p = Blank(a->Img32());
    ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p)));
    EXPECT_EQ(test::Diff(p, a->Img32()), "");
}

// The detached route writes a complete file and must leave the layers without streams or marks,
// whether or not it succeeds.
TEST(DocSave, DetachedSaveReplacesTheFileWhole)
{
    vesk_test::TTempDir dir("docsave");
    const nstring path = utf8_to_nstring(dir / "doc.qvz");
    Doc doc;
    CDovidEngine& e = doc.e;
    e.Initialize(200, 100);
    CDovidLayer* a = e.AddLayer32(false, false);
    // Crosses the tile border at x 128 and leaves the corner pixel (199, 99) blank for the failing
    // save below.
    FillRect(a->Img32(), NRECT(0, 0, 150, 90), TBpp32::FromWord(0xFF445566));
    {
        PXVSaveInfo info;
        ASSERT_TRUE(SaveAsPXVWithoutAttach(&e, path, &info));
    }
    EXPECT_TRUE(a->Streams().empty()) << "the document stays detached";
    EXPECT_TRUE(a->SavedTiles().savedRevision.empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.qvz"}) << "no temporary is left beside the file";
    {
        ReadBack back(path);
        ASSERT_NE(back.info.root, nullptr);
        CImageTile32 p = Blank(a->Img32());
        ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p)));
        EXPECT_EQ(test::Diff(p, a->Img32()), "");
    }
    // A failed save leaves the previous file as it was.
    NSetTileEncodeFailProbe([](int, int) { return true; });
    // This corner was blank in the first save, so reading 0 there later shows the previous file is
    // still in place.
    Put(a->Img32(), 199, 99, TBpp32::FromWord(0xFFFFFFFF));
    {
        PXVSaveInfo info;
        EXPECT_FALSE(SaveAsPXVWithoutAttach(&e, path, &info));
    }
    NSetTileEncodeFailProbe(nullptr);
    ReadBack back(path);
    ASSERT_NE(back.info.root, nullptr);
    CImageTile32 p = Blank(a->Img32());
    ASSERT_TRUE(back.DecodeLayer(0, CImageTileX(&p)));
    EXPECT_EQ(p.PixelGet(199, 99).Word(), 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.qvz"});
    PXVSaveInfo info;
    // A folder that does not exist is reported as false, not thrown.
    EXPECT_FALSE(SaveAsPXVWithoutAttach(&e, utf8_to_nstring(dir / "missing/doc.qvz"), &info));
}

} // namespace
} // namespace vesk
