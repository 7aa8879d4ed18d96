/*
 * Writes small page documents to disk through a fixture, opens them with OpenPXVWithoutAttach and
 * compares the loaded engine with the sources they were made from. Each test follows the same
 * path: pixels or bytes are saved first and return stream indices, the flatbuffer entries refer to
 * those indices, and the file is finished and closed before the loader reads it. Pixels are
 * compared tile image against tile image, and mipmap pyramids against a fresh rebuild. Two further
 * tests record the loader's progress callback, which can arrive from several threads, and check
 * that it climbs to its exact total.
 */
#include "formats/pagedoc/doc_load.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/runtime/future.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;
using namespace doc_test;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

// With tiles of 128 pixels this page is 3 x 2 tiles, and neither side is a multiple of 128, so the
// last column and row are partly filled tiles.
constexpr int kW = 300;
constexpr int kH = 200;

// Pixels that differ across tiles and within them, inside a rectangle crossing tile borders.
template <class TTile, class F> void Paint(TTile& image, int w, int h, F value)
{
    // The loops reach x = 269 and y = 148, which crosses the tile borders at x = 128, x = 256 and
    // y = 128. The steps of 2 and 3 leave gaps, so a tile never holds one flat colour where it is
    // painted.
    image.Resize(w, h);
    for (int y = 10; y < 150; y += 3)
        for (int x = 5; x < 270; x += 2)
            Put(image, x, y, value(x, y));
}

struct TDoc
{
    // Must stay declared before the engine: members are built in this order and destroyed in
    // reverse, so the parameter exists when the engine is constructed from it and outlives it.
    CDovidEngineParam param;
    CDovidEngine e{param};
};

// A layer of a raster or text kind whose groups are stored, with the fields the tests look at.
struct TStoredLayer
{
    uint8_t kind;
    std::function<void(TDocFile&, pxvinfo::LayerBuilder&)> extra;
};

// A raster entry of the given kind and size over stored groups, named when a name is given; more adds the
// fields a test looks at.
flatbuffers::Offset<pxvinfo::Layer> Raster(TDocFile& f, uint8_t kind, const std::vector<int64_t>& groups,
                                           int w, int h, int id, const char* name = nullptr,
                                           const std::function<void(pxvinfo::LayerBuilder&)>& more = nullptr)
{
    // The string and the index vector are created before the LayerBuilder opens, because a
    // flatbuffer table may not be interrupted by building another object. A null name leaves the
    // field out of the table altogether, which differs from storing an empty string.
    const auto n = name ? f.b.CreateString(name) : flatbuffers::Offset<flatbuffers::String>();
    const auto v = f.Vidx(groups);
    pxvinfo::LayerBuilder l(f.b);
    l.add_kind(kind);
    l.add_width(w);
    l.add_height(h);
    if (name) l.add_name(n);
    l.add_id(id);
    l.add_tileGroupVidx(v);
    // The table is still open here, so the callback may add only scalars and offsets that were
    // finished beforehand. Strings, masks and text tables have to be created by the caller before
    // Raster runs.
    if (more) more(l);
    return l.Finish();
}

// Finishes the file with the layers and opens it with a clock that moves on at every reading, so that every
// step reports, keeping the reports (step, count) in the order they came. Every report answers to go on.
bool OpenRecordingProgress(TDocFile& f, int w, int h,
                           const std::vector<flatbuffers::Offset<pxvinfo::Layer>>& layers, TDoc& doc,
                           PXVOpenInfo& info, std::vector<std::pair<int, int>>& out)
{
    // Finishing closes the builder for good, so every layer offset passed in must come from this
    // same TDocFile and be complete by now.
    f.Finish(Info(f, w, h, &layers));
    f.Close();
    // The two lambdas below capture nothing, so what they share with this function has to be
    // static. That also means two calls must not overlap, since both would write through the same
    // pointer.
    static std::mutex mutex;
    static std::vector<std::pair<int, int>>* reports = nullptr;
    static std::atomic<uint64_t> clock{0};
    reports = &out;
    // Each reading moves the clock on by 1000, so two readings never give the same time and no
    // report is held back for coming too soon. The counter is atomic because workers can read the
    // clock at the same moment.
    CCallbackInfo::SetClock([] { return clock += 1000; });
    const bool opened = OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, [](CCallbackInfo c) {
        // Reports can come from decoding workers, so the lock guards the vector as well as fixing
        // one order for them. The tests that check for a rising step rely on that order.
        std::lock_guard<std::mutex> lock(mutex);
        reports->emplace_back(c.step, c.stepCount);
        return true;
    });
    // The clock belongs to all callbacks, not to this call, so it is put back before the result is
    // returned, whether or not the file opened.
    CCallbackInfo::SetClock(nullptr);
    reports = nullptr;
    return opened;
}

// "" when the pyramid is what a fresh whole rebuild of its source gives: the same level tiles present and
// the same pixels in every level.
template <class TPyramid> std::string PyramidDiff(const TPyramid& got)
{
    // The rebuild reads the very image that the tested pyramid points to. A pyramid bound to the
    // wrong image would therefore still match, which is why callers check the source pointer
    // separately.
    TPyramid want;
    want.source = got.source;
    if (!want.Resize()) return "resize";
    const int w = got.source->width, h = got.source->height;
    auto f = CMipmapBoost::UpdateParallelCommon(want, 0, 0, w, h, true);
    // The update runs asynchronously and writes into the local pyramid, so it has to end before
    // the levels are optimised, compared or destroyed.
    FutureBlocker::Wait(f);
    want.Optimize(0, 0, w, h);
    // Pixels are compared first, then tile presence. The double negation turns pointers into
    // present or absent, because the two pyramids own different tiles and their addresses can
    // never match.
    for (int k = 0; k < 10; ++k) {
        const std::string d = Diff(*got.levels[k], *want.levels[k]);
        if (!d.empty()) return "level " + std::to_string(k) + " at " + d;
        for (int i = 0; i < want.levels[k]->tileCount; ++i)
            if (!got.levels[k]->tiles[i] != !want.levels[k]->tiles[i])
                return "level " + std::to_string(k) + " tile " + std::to_string(i);
    }
    return "";
}

} // namespace

// The parameter is the height used for both the page and its raster layers; the width stays at
// 300.
class DocLoadSizes : public ::testing::TestWithParam<int>
{
};

// Every pixel kind decodes into the image of its depth, and each kind's own fields come back: for layers of
// a few tiles, whose stages run on the loading thread, and for larger ones, whose stages run on the pool.
TEST_P(DocLoadSizes, EveryKindComesBackWithItsPixels)
{
    // Hides the constant of the same name, so every size in this test follows the parameter,
    // including that of the mask and of the layers without pixels.
    const int kH = GetParam();
    TDocFile f;
    CImageTile64 s64;
    CImageTile32 s32;
    CImageTile16 s16;
    CImageTile8 s8;
    CImageTile1 s1;
    CImageTile32 sText;
    CImageTile16 sMask;
    // The multipliers spread the values over 16 bits without wrapping: the largest are 269 * 211 =
    // 56759 and 148 * 97 = 14356. A decoder that dropped the low or high byte would give a
    // different image.
    Paint(s64, kW, kH, [](int x, int y) { return TBpp64(uint16_t(x * 211), uint16_t(y * 97), 7, 65535); });
    Paint(s32, kW, kH, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255); });
    Paint(s16, kW, kH, [](int x, int y) { return TBpp16(x * 200 + y); });
    Paint(s8, kW, kH, [](int x, int y) { return TBpp8(x + y); });
    Paint(s1, kW, kH, [](int x, int y) { return TBpp1(uint8_t((x + y) % 5 == 0)); });
    Paint(sText, kW, kH, [](int x, int y) { return TBpp32(0, 0, 0, uint8_t(x * y)); });
    sText.Optimize();
    // The mask is 260 pixels wide while its layer is 300, so a loader that sized the mask from the
    // layer would not get this image back.
    Paint(sMask, 260, kH, [](int x, int y) { return TBpp16(x * y); });

    const auto g64 = f.SaveImage(CImageTileX(&s64));
    const auto g32 = f.SaveImage(CImageTileX(&s32));
    const auto g16 = f.SaveImage(CImageTileX(&s16));
    const auto g8 = f.SaveImage(CImageTileX(&s8));
    const auto g1 = f.SaveImage(CImageTileX(&s1));
    const auto gText = f.SaveImage(CImageTileX(&sText));
    const auto gMask = f.SaveImage(CImageTileX(&sMask));
    const int64_t pen = f.SaveText("<Pen><Obj r=\"10\" g=\"20\" b=\"30\"><V x=\"1\" y=\"2\" p=\"0.5\"/>"
                                   "<V x=\"30\" y=\"40\" p=\"1\"/></Obj></Pen>");

    auto raster = [&](uint8_t kind, const std::vector<int64_t>& groups, const char* name, int id,
                      std::function<void(pxvinfo::LayerBuilder&)> more) {
        return Raster(f, kind, groups, kW, kH, id, name, more);
    };
    // The order of the pushes matters: the checks below fetch layers by position, and the ids 0 to
    // 8 are given in the same order.
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    layers.push_back(raster(kPXVLayer64, g64, "deep", 0, [](pxvinfo::LayerBuilder& l) {
        l.add_effect(2);
        l.add_wcEdgePx(4);
        l.add_wcEdgeAlpha(90);
        l.add_wcEdgeIgnore(true);
    }));
    {
        // Everything the mask table needs is complete before the layer table opens. The offsets of
        // opposite sign show that x and y are not swapped and that the sign survives, and both
        // flags are false so that the mask must come back disabled and unlinked.
        const auto mask = pxvinfo::CreateLayerMask(f.b, 260, kH, 128, -128, false, false, 0, f.Vidx(gMask));
        const auto ui = f.b.CreateString("#123456");
        layers.push_back(raster(kPXVLayer32, g32, "paint", 1, [&](pxvinfo::LayerBuilder& l) {
            l.add_mode(3);
            l.add_alpha(0x180); // the low byte counts
            l.add_visible(false);
            l.add_protectAlpha(true);
            l.add_locked(true);
            l.add_clipping(true);
            l.add_referenced(true);
            l.add_draft(true);
            // Refers to the folder that is stored later in the list, at position 6, so the loader
            // has to keep a parent id whose layer it has not met yet.
            l.add_parentId(6);
            l.add_aa(2);
            l.add_frameNum(3);
            l.add_uiColor(ui);
            l.add_mask(mask);
        }));
    }
    // The colour field is signed, so the cast only carries the 32 bits over; 0xFF in the top byte
    // makes the stored number negative, and the check reads it back as an unsigned word.
    layers.push_back(raster(kPXVLayer16, g16, "grey16", 2,
                            [](pxvinfo::LayerBuilder& l) { l.add_color(int32_t(0xFF102030u)); }));
    layers.push_back(raster(kPXVLayer8, g8, "grey8", 3, [](pxvinfo::LayerBuilder& l) {
        l.add_color(int32_t(0xFF405060u));
        l.add_halftoneType(2);
        l.add_halftoneLine(80);
        l.add_halftoneAA(true);
        l.add_halftoneDensityType(1);
        l.add_halftoneDensityValue(33);
    }));
    layers.push_back(raster(kPXVLayer1, g1, "mono", 4,
                            [](pxvinfo::LayerBuilder& l) { l.add_color(int32_t(0xFF0000FFu)); }));
    {
        const auto font = f.b.CreateString("Serif");
        const std::vector<flatbuffers::Offset<flatbuffers::String>> lines = {f.b.CreateString("one"),
                                                                             f.b.CreateString("two")};
        const auto lineVec = f.b.CreateVector(lines);
        pxvinfo::LayerTextBuilder t(f.b);
        t.add_font(font);
        t.add_cs(24);
        t.add_bold(true);
        t.add_align(1);
        t.add_edgePixel(2);
        // Stored without an alpha byte. The loaded edge colour is expected to be opaque, so
        // 0x00FF00 comes back as 0xFF00FF00.
        t.add_edgeColor(0x00FF00);
        t.add_lines(lineVec);
        const auto text = t.Finish();
        layers.push_back(raster(kPXVLayerText, gText, "words", 5, [&](pxvinfo::LayerBuilder& l) {
            l.add_text(text);
            l.add_tofsx(12);
            l.add_tofsy(-7);
            // The text's anti-alias flag and its colour are stored on the layer entry, not in the
            // text table, yet both must end up in the loaded balloon.
            l.add_taa(false);
            l.add_color(int32_t(0xFF112233u));
        }));
    }
    {
        // Folders, pen and adjustment layers are built by hand because Raster would give them a
        // tile group vector, and they have no tiles.
        const auto n = f.b.CreateString("folder");
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(kPXVLayerFolder);
        l.add_width(kW);
        l.add_height(kH);
        l.add_name(n);
        l.add_id(6);
        l.add_folderOpen(true);
        layers.push_back(l.Finish());
    }
    {
        const auto n = f.b.CreateString("ink");
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(kPXVLayerPen);
        l.add_width(kW);
        l.add_height(kH);
        l.add_name(n);
        l.add_id(7);
        // A pen layer refers to one text stream by its index instead of to a list of tile groups.
        l.add_penVidx(pen);
        layers.push_back(l.Finish());
    }
    {
        const auto n = f.b.CreateString("adjust");
        pxvinfo::LayerBuilder l(f.b);
        l.add_kind(kPXVLayerAdjust);
        l.add_width(kW);
        l.add_height(kH);
        l.add_name(n);
        l.add_id(8);
        l.add_alpha(77);
        layers.push_back(l.Finish());
    }
    // The last argument is the index of the active layer, which the engine must report after
    // loading.
    f.Finish(Info(f, kW, kH, &layers, 1));
    f.Close();

    TDoc doc;
    PXVOpenInfo info;
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, nullptr));
    ASSERT_EQ(doc.e.LayerCount(), 9);
    EXPECT_EQ(doc.e.ActiveIndex(), 1);
    EXPECT_EQ(info.loadTimes.size(), 9u) << "every raster, text, folder, pen and adjustment layer";

    CDovidLayer* l64 = doc.e.LayerAt(0);
    ASSERT_EQ(l64->Type(), kLayer64Bpp);
    EXPECT_EQ(Diff(l64->Img64(), s64), "");
    EXPECT_EQ(l64->Effect().Type(), 2);
    EXPECT_EQ(l64->Effect().WcPixel(), 4);
    EXPECT_EQ(l64->Effect().WcAlpha(), 90);
    EXPECT_TRUE(l64->Effect().WcIgnoreEdge());
    // Guards the pyramid comparison that follows: the source must be the layer's own image, or the
    // rebuild would be made from some other picture and prove nothing about this layer.
    EXPECT_EQ(l64->Mipmap64().source, &l64->Img64());
    EXPECT_EQ(PyramidDiff(l64->Mipmap64()), "");
    EXPECT_NE(l64->Mipmap64().Size(), 0) << "the pyramid holds the pixels";

    CDovidLayer* l32 = doc.e.LayerAt(1);
    ASSERT_EQ(l32->Type(), kLayer32Bpp);
    EXPECT_EQ(Diff(l32->Img32(), s32), "");
    EXPECT_EQ(PyramidDiff(l32->Mipmap32()), "");
    EXPECT_EQ(l32->Name(), L"paint");
    EXPECT_EQ(int(l32->Mode()), 3);
    EXPECT_EQ(l32->Alpha(), 0x80);
    EXPECT_FALSE(l32->Visible());
    EXPECT_TRUE(l32->ProtectAlpha() && l32->Locked() && l32->Clipping() && l32->Referenced() && l32->Draft());
    EXPECT_EQ(l32->AA(), kLayerAAOff) << "the stored anti-alias mode is applied";
    EXPECT_EQ(l32->FrameNum(), 3);
    // The colour was stored as the text "#123456"; the mask leaves the top byte out of the
    // comparison.
    EXPECT_EQ(l32->UIColor().Word() & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(l32->ParentID(), 6);
    // Stops the test when the mask is absent, since the lines below read through its pointer.
    ASSERT_TRUE(l32->HasMask());
    EXPECT_EQ(Diff(l32->Mask()->img, sMask), "");
    EXPECT_EQ(l32->Mask()->OfsX(), 128);
    EXPECT_EQ(l32->Mask()->OfsY(), -128);
    EXPECT_FALSE(l32->Mask()->Enabled);
    EXPECT_FALSE(l32->Prop().MaskLink);
    EXPECT_TRUE(l32->Mask()->streams.empty()) << "stream lists are kept only when attached";
    EXPECT_TRUE(l32->Streams().empty());

    CDovidLayer* l16 = doc.e.LayerAt(2);
    ASSERT_EQ(l16->Type(), kLayer16Bpp);
    EXPECT_EQ(Diff(l16->Img16(), s16), "");
    EXPECT_EQ(l16->Color().Word(), 0xFF102030u);
    EXPECT_EQ(l16->Mipmap16().source, &l16->Img16());
    // Only the size of the first level is checked for this depth; its pixels are not compared with
    // a rebuild.
    EXPECT_GT(l16->Mipmap16().levels[0]->width, 0) << "the 16-bit pyramid is sized";

    CDovidLayer* l8 = doc.e.LayerAt(3);
    ASSERT_EQ(l8->Type(), kLayer8Bpp);
    EXPECT_EQ(Diff(l8->Img8(), s8), "");
    EXPECT_EQ(PyramidDiff(l8->Mipmap8()), "");
    EXPECT_EQ(l8->Color().Word(), 0xFF405060u);
    EXPECT_EQ(l8->HalftoneType(), 2);
    EXPECT_EQ(l8->HalftoneLine(), 80);
    EXPECT_TRUE(l8->HalftoneAA());
    EXPECT_EQ(l8->Prop().HalftoneDensityType, 1);
    EXPECT_EQ(l8->Prop().HalftoneDensityValue, 33);

    CDovidLayer* l1 = doc.e.LayerAt(4);
    ASSERT_EQ(l1->Type(), kLayer1Bpp);
    EXPECT_EQ(Diff(l1->Img1(), s1), "");
    EXPECT_EQ(l1->Color().Word(), 0xFF0000FFu);

    CDovidLayer* text = doc.e.LayerAt(5);
    ASSERT_EQ(text->Type(), kLayerText);
    EXPECT_EQ(Diff(text->Img32(), sText), "");
    const CTextBalloon& tb = text->Text().TB();
    EXPECT_EQ(tb.font, L"Serif");
    EXPECT_EQ(tb.cs, 24);
    EXPECT_TRUE(tb.bold);
    EXPECT_EQ(tb.align, 1);
    EXPECT_EQ(tb.edgePixel, 2);
    EXPECT_EQ(tb.edgeColor.Word(), 0xFF00FF00u);
    ASSERT_EQ(tb.LineNum(), 2u);
    EXPECT_EQ(tb.Line(1), L"two");
    EXPECT_FALSE(tb.AA);
    EXPECT_EQ(tb.color.Word(), 0xFF112233u);

    CDovidLayer* folder = doc.e.LayerAt(6);
    ASSERT_EQ(folder->Type(), kLayerFolder);
    EXPECT_TRUE(folder->OpenFolder());
    EXPECT_EQ(l32->ParentID(), folder->ID());

    CDovidLayer* ink = doc.e.LayerAt(7);
    ASSERT_EQ(ink->Type(), kLayerPen);
    // The stored stream holds one Obj with two V points, and it is the Obj that counts as a stroke
    // here.
    ASSERT_EQ(ink->Pen().Num(), 1);
    EXPECT_EQ(ink->Width(), kW);

    CDovidLayer* adjust = doc.e.LayerAt(8);
    ASSERT_EQ(adjust->Type(), kLayerAdjust);
    EXPECT_EQ(adjust->Alpha(), 77);
}

// At a width of 300 these heights give 3 x 2 = 6 and 3 x 3 = 9 tiles, one on each side of the
// point where the loader hands its stages to the pool. Moving that point means choosing new
// heights, or both runs would take the same path.
INSTANTIATE_TEST_SUITE_P(DocLoad, DocLoadSizes, ::testing::Values(200, 300));

// Bitmap materials come from their row stream (a short stream leaves the bitmap empty), frames from
// their fields; a polygon without points is not added.
TEST(DocLoad, MaterialsAndFrames)
{
    TDocFile f;
    const int mw = 70;
    const int mh = 3;
    std::vector<uint8_t> rows;
    // A record is a row number in 4 bytes, lowest byte first, then 128 pixels of 4 bytes: 4 + 512
    // = 516 bytes. The bitmap is 70 wide, so the row is padded to 128. The rows are out of order
    // and row 1 is left out, which shows that a row is placed by its number and not by its
    // position.
    for (uint32_t y : {2u, 0u, 9u}) { // row 9 lies outside the bitmap and is ignored
        for (int i = 0; i < 4; ++i)
            rows.push_back(uint8_t(y >> (8 * i)));
        for (int x = 0; x < 128; ++x) {
            const uint8_t px[4] = {uint8_t(x), uint8_t(y), 9, 255};
            rows.insert(rows.end(), px, px + 4);
        }
    }
    const int64_t good = f.SaveBytes(rows.data(), rows.size());
    // 100 bytes are less than one record of 516, so no row can be read from this stream.
    const int64_t shortRows = f.SaveBytes(rows.data(), 100);

    std::vector<flatbuffers::Offset<pxvinfo::Material>> materials;
    auto bitmap = [&](int64_t vidx) {
        const auto m = pxvinfo::CreateMaterialBitmap(f.b, mw, mh, 0, 40, 50, 2.0, 0.5, 0.25, vidx);
        return pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialBitmap, m.Union());
    };
    materials.push_back(bitmap(good));
    materials.push_back(bitmap(shortRows));
    materials.push_back(bitmap(-1));
    {
        // The colour channels are 10, 20 and 0x130. The last exceeds a byte and keeps only 0x30,
        // which with 10 = 0x0A and 20 = 0x14 gives the expected 0xFF0A1430.
        const auto m = pxvinfo::CreateMaterialFrameRect(f.b, 1, 2, 30, 40, 6, 10, 20, 0x130);
        materials.push_back(
            pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialFrameRect, m.Union()));
    }
    {
        const std::vector<pxvinfo::DPoint> pts = {{0, 0}, {10, 0}, {5, 8}};
        const auto m = pxvinfo::CreateMaterialFramePoly(f.b, f.b.CreateVectorOfStructs(pts), 3, 1, 2, 3);
        materials.push_back(
            pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialFramePoly, m.Union()));
        // An offset of 0 leaves the point vector out of the table, so the loader meets a missing
        // field and not an empty list.
        const auto empty = pxvinfo::CreateMaterialFramePoly(f.b, 0, 3);
        materials.push_back(
            pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialFramePoly, empty.Union()));
    }
    const auto mv = f.b.CreateVector(materials);
    pxvinfo::LayerBuilder l(f.b);
    l.add_kind(kPXVLayer32);
    l.add_width(kW);
    l.add_height(kH);
    l.add_materials(mv);
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers = {l.Finish()};
    f.Finish(Info(f, kW, kH, &layers));
    f.Close();

    TDoc doc;
    PXVOpenInfo info;
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, nullptr));
    const CDovidLayerOverlay& o = doc.e.LayerAt(0)->Overlay();
    // Six materials were stored and only the polygon without points is dropped. The two bitmaps
    // without usable pixels still take their places, so the positions used below hold.
    ASSERT_EQ(o.Count(), 5);
    const CDovidLayerOverlayData* img = o.Item(0);
    EXPECT_EQ(img->Kind, CDovidLayerOverlayData::kImage);
    EXPECT_EQ(img->prop.x, 40);
    EXPECT_EQ(img->prop.mulx, 2.0);
    EXPECT_EQ(img->prop.rot, 0.25);
    EXPECT_EQ(img->stream.Index(), good);
    ASSERT_EQ(img->img.width, mw);
    // Column 69 is the last one inside the bitmap, and row 2 came first in the stream. Row 1 had
    // no record and must stay zero.
    EXPECT_EQ(img->img.PixelGet(69, 2).Word(), TBpp32(69, 2, 9, 255).Word());
    EXPECT_EQ(img->img.PixelGet(3, 0).Word(), TBpp32(3, 0, 9, 255).Word());
    EXPECT_EQ(img->img.PixelGet(3, 1).Word(), 0u);
    EXPECT_EQ(o.Item(1)->img.PixelGet(3, 0).Word(), 0u) << "a stream shorter than one record";
    EXPECT_EQ(o.Item(2)->stream.Index(), -1);
    const CDovidLayerOverlayData* rect = o.Item(3);
    EXPECT_EQ(rect->Kind, CDovidLayerOverlayData::kFrameRect);
    EXPECT_EQ(rect->prop.x1, 30);
    EXPECT_EQ(rect->prop.fw, 6);
    EXPECT_EQ(rect->prop.Color.Word(), 0xFF0A1430u) << "low bytes of each channel";
    EXPECT_EQ(o.Item(4)->prop.Points.size(), 3u);
}

// The loader's counter reaches 20 units per entry; a skipped empty entry adds its 20 at once.
TEST(DocLoad, ProgressReachesItsTotal)
{
    TDocFile f;
    CImageTile32 s;
    Paint(s, kW, kH, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), 1, 255); });
    const auto groups = f.SaveImage(CImageTileX(&s));
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
    // All four entries share the same stored groups. The third has width 0 and is skipped, but it
    // still counts towards the total: 4 * 20 = 80, not 60.
    for (int i = 0; i < 4; ++i)
        layers.push_back(Raster(f, kPXVLayer32, groups, i == 2 ? 0 : kW, kH, i));
    TDoc doc;
    PXVOpenInfo info;
    std::vector<std::pair<int, int>> reports;
    ASSERT_TRUE(OpenRecordingProgress(f, kW, kH, layers, doc, info, reports));
    EXPECT_EQ(doc.e.LayerCount(), 3) << "the entry of width 0 is not created";
    ASSERT_FALSE(reports.empty());
    // The total must already be complete in the first report, before any layer has been decoded.
    EXPECT_EQ(reports.front(), std::make_pair(0, 80));
    EXPECT_EQ(reports.back(), std::make_pair(80, 80));
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
}

// A layer stored as one group per tile reports from many groups at once, on the decoding workers: their
// tenths still add up to the layer's 20 units, never past them.
TEST(DocLoad, ProgressOfALayerOfManyGroupsReachesItsTotal)
{
    constexpr int w = 1000, h = 600; // 8 x 5 tiles
    TDocFile f;
    CImageTile32 s;
    Paint(s, w, h, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255); });
    // These settings act on every later save, so they are switched on just around this one and put
    // back before the first assertion, which could leave the test early.
    NEnableTileGroupSave(true);
    NSetTileGroupSizeThreshold(1);
    const auto groups = f.SaveImage(CImageTileX(&s));
    NEnableTileGroupSave(false);
    NSetTileGroupSizeThreshold(0x20000);
    // Paint touches only the top left 3 x 2 tiles, yet all 8 * 5 = 40 tiles are expected to have a
    // group of their own.
    ASSERT_EQ(groups.size(), 40u) << "one group a tile";
    TDoc doc;
    PXVOpenInfo info;
    std::vector<std::pair<int, int>> reports;
    // The entry is built while the arguments are evaluated, so it is complete before the function
    // finishes the file.
    ASSERT_TRUE(
        OpenRecordingProgress(f, w, h, {Raster(f, kPXVLayer32, groups, w, h, 0)}, doc, info, reports));
    EXPECT_TRUE(info.missingLayers.empty());
    ASSERT_EQ(doc.e.LayerCount(), 1);
    EXPECT_EQ(Diff(doc.e.LayerAt(0)->Img32(), s), "");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(20, 20));
    // Equal neighbours are allowed, since several groups can report within the same whole unit; a
    // step that falls back or passes 20 is not.
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_LE(reports[i].first, 20);
        if (i > 0) {
            EXPECT_LE(reports[i - 1].first, reports[i].first);
        }
    }
}
