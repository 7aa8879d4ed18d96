#include "formats/pagedoc/doc_open.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zstd.h>

#include "engine/base/dovid.h"
#include "engine/base/open_memory.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "formats/native/qvi_open_info.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/pagedoc/doc_open_fixture.h"
#include "tests/support/icc_profiles.h"
#include "vesk/image/image32.h"

using namespace vesk;
using namespace doc_test;
using vesk::test::Diff;
using vesk::test::Put;

namespace {

struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
};

using TLayers = std::vector<flatbuffers::Offset<pxvinfo::Layer>>;

flatbuffers::Offset<pxvinfo::Layer> Raster(TDocFile& f, uint8_t kind, int id,
                                           const std::vector<int64_t>& groups, int64_t vidx = 0,
                                           const char* name = nullptr, int parent = -1)
{
    const auto n = name ? f.b.CreateString(name) : flatbuffers::Offset<flatbuffers::String>();
    const auto v = groups.empty() ? flatbuffers::Offset<flatbuffers::Vector<int64_t>>() : f.Vidx(groups);
    pxvinfo::LayerBuilder l(f.b);
    l.add_kind(kind);
    l.add_width(256);
    l.add_height(256);
    l.add_id(id);
    l.add_parentId(parent);
    if (name) l.add_name(n);
    if (!groups.empty()) l.add_tileGroupVidx(v);
    if (vidx) l.add_vidx(vidx);
    return l.Finish();
}

} // namespace

// The document-level fields: rulers past the tenth and vanishing points past the fourth are dropped,
// guides keep their colours, an ICC entry naming stream 0 is skipped, the comic guide keeps its units.
TEST(DocOpen, DocumentFields)
{
    TDocFile f;
    const std::vector<uint8_t> icc = test::ProfileBytes(cmsCreate_sRGBProfile());
    const int64_t iccVidx = f.SaveBytes(icc.data(), icc.size());
    std::vector<flatbuffers::Offset<pxvinfo::Snap>> snaps;
    for (int i = 0; i < 12; ++i) {
        const auto name = f.b.CreateString("r" + std::to_string(i));
        if (i == 0) {
            std::vector<pxvinfo::DPoint> pts;
            for (int k = 0; k < 6; ++k)
                pts.emplace_back(k, 10 * k);
            const auto m = pxvinfo::CreateSnapVanish(f.b, f.b.CreateVectorOfStructs(pts));
            snaps.push_back(pxvinfo::CreateSnap(f.b, name, pxvinfo::SnapUnion_SnapVanish, m.Union()));
        } else if (i == 1) {
            const std::vector<pxvinfo::DPoint> pts = {{1, 2}, {3, 4}};
            const auto m = pxvinfo::CreateSnapCurve(f.b, true, f.b.CreateVectorOfStructs(pts), true);
            snaps.push_back(pxvinfo::CreateSnap(f.b, name, pxvinfo::SnapUnion_SnapCurve, m.Union()));
        } else if (i == 2) {
            const auto m = pxvinfo::CreateSnapRadial(f.b, 30, 40);
            snaps.push_back(pxvinfo::CreateSnap(f.b, name, pxvinfo::SnapUnion_SnapRadial, m.Union()));
        } else if (i == 3) {
            snaps.push_back(pxvinfo::CreateSnap(f.b, name)); // no member: kind and geometry of a new ruler
        } else {
            const auto m = pxvinfo::CreateSnapPara(f.b, 0.5 * i);
            snaps.push_back(pxvinfo::CreateSnap(f.b, name, pxvinfo::SnapUnion_SnapPara, m.Union()));
        }
    }
    const auto snapVec = f.b.CreateVector(snaps);
    const std::vector<pxvinfo::Guide> guides = {{0, 12.5}, {1, 40.0}};
    const auto guideVec = f.b.CreateVectorOfStructs(guides);
    const auto colourVec = f.b.CreateVector(std::vector<uint32_t>{0xFF112233u});
    const std::vector<pxvinfo::ICCProfile> profiles = {{0, 0}, {2, iccVidx}, {0, iccVidx}};
    const auto iccTable =
        pxvinfo::CreateICCProfiles(f.b, true, true, false, 2, 0, 0, f.b.CreateVectorOfStructs(profiles));
    const auto comic =
        pxvinfo::CreateComicGuide(f.b, true, true, 21.0, 29.7, 18, 25, 0.5, 1.5, 350, 0, 2, 1, 1);
    const auto anim = pxvinfo::CreateAnimation(f.b, true, false, true, 12, 3, true);
    pxvinfo::PXVInfoBuilder info(f.b);
    info.add_width(640);
    info.add_height(480);
    info.add_dpi(300);
    info.add_checkerBG(false);
    info.add_checkerDark(true);
    info.add_bgColorR(0x110);
    info.add_bgColorG(20);
    info.add_bgColorB(30);
    info.add_updateTime(99);
    info.add_rev(17);
    info.add_channel16(true);
    info.add_snaps(snapVec);
    info.add_guides(guideVec);
    info.add_guideColors(colourVec);
    info.add_iccProfiles(iccTable);
    info.add_comicGuide(comic);
    info.add_animation(anim);
    f.Finish(info.Finish());
    f.Close();

    TDoc doc;
    doc.e.SetCreateTime(555);
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
    EXPECT_EQ(doc.e.Width(), 640);
    EXPECT_EQ(doc.e.Dpi(), 300);
    EXPECT_FALSE(doc.e.CheckerBG());
    EXPECT_TRUE(doc.e.CheckerDark());
    EXPECT_EQ(doc.e.BackgroundColor().Word(), 0xFF10141Eu);
    EXPECT_EQ(doc.e.Rev(), 17u);
    EXPECT_EQ(open.createTimeMissing, 1);
    EXPECT_EQ(doc.e.CreateTime(), 555u) << "a missing creation time keeps the engine's";

    ASSERT_EQ(doc.e.snaps.size(), 10u);
    EXPECT_EQ(doc.e.snaps[0].kind, 4);
    EXPECT_EQ(doc.e.snaps[0].quadState, 4u);
    EXPECT_EQ(doc.e.snaps[0].quad[3].y, 30);
    EXPECT_EQ(doc.e.snaps[1].kind, 3);
    EXPECT_TRUE(doc.e.snaps[1].curveEllipse && doc.e.snaps[1].curveClosed);
    EXPECT_EQ(doc.e.snaps[1].curve.size(), 2u);
    EXPECT_EQ(doc.e.snaps[2].center.x, 30);
    EXPECT_EQ(doc.e.snaps[3].kind, 0);
    EXPECT_EQ(doc.e.snaps[3].name, L"r3");
    EXPECT_EQ(doc.e.snaps[9].angle, 4.5);

    ASSERT_EQ(doc.e.guides.size(), 2u);
    EXPECT_EQ(doc.e.guides[0].color.Word(), 0xFF112233u);
    EXPECT_EQ(doc.e.guides[1].pos, 40.0);
    EXPECT_EQ(doc.e.guides[1].color, CDovidGuideData().color) << "a guide without a stored colour";

    CDovidEngineCMS* cms = doc.e.CMS();
    ASSERT_NE(cms, nullptr);
    EXPECT_TRUE(cms->HasProfileRGB());
    EXPECT_EQ(cms->ProfileDataRGB(), icc);
    EXPECT_FALSE(cms->HasProfileCMYK());

    const CDovidComicGuide& g = doc.e.comicGuide;
    EXPECT_TRUE(g.inUse && g.visible && g.spread);
    EXPECT_EQ(g.outerHeight, 29.7);
    EXPECT_EQ(g.bleed, 0.5);
    EXPECT_EQ(g.dpi, 350);
    EXPECT_EQ(g.innerWidthUnit, CDovidComicGuide::UnitPixel);
    EXPECT_EQ(g.innerHeightUnit, CDovidComicGuide::UnitInch);
    EXPECT_EQ(g.outerWidthUnit, CDovidComicGuide::UnitCm);

    ASSERT_NE(doc.e.Animation(), nullptr);
    EXPECT_EQ(doc.e.Animation()->Fps(), 12);

    ASSERT_EQ(doc.e.LayerCount(), 1) << "no layers table: one 32-bit layer";
    EXPECT_EQ(doc.e.LayerAt(0)->Type(), kLayer32Bpp);
    EXPECT_EQ(doc.e.ActiveIndex(), 0);

    TDoc canvasOnly;
    PXVOpenInfo open2;
    ASSERT_TRUE(OpenPXVCanvasInfoOnly(&canvasOnly.e, f.Path(), &open2));
    EXPECT_EQ(canvasOnly.e.Width(), 640);
    EXPECT_EQ(canvasOnly.e.snaps.size(), 10u);
    EXPECT_EQ(canvasOnly.e.LayerCount(), 0);
}

// Files that are refused leave the document as it was; damage below the description fails the open.
TEST(DocOpen, RefusedFilesLeaveTheDocument)
{
    CImageTile32 s;
    s.Resize(256, 256);
    Put(s, 3, 3, TBpp32(1, 2, 3, 255));
    Put(s, 200, 200, TBpp32(1, 2, 3, 255));
    struct TCase
    {
        const char* name;
        std::function<void(TDocFile&)> write;
        bool opens;
    };
    const TCase cases[] = {
        {"sound",
         [&](TDocFile& f) {
             const auto g = f.SaveImage(CImageTileX(&s));
             TLayers l = {Raster(f, kPXVLayer32, 0, g)};
             f.Finish(Info(f, 256, 256, &l));
         },
         true},
        {"canvas beyond the limit", [&](TDocFile& f) { f.Finish(Info(f, 40000, 256, nullptr)); }, false},
        {"canvas of width 0", [&](TDocFile& f) { f.Finish(Info(f, 0, 256, nullptr)); }, false},
        {"a group missing from a list of two",
         [&](TDocFile& f) {
             const auto g = f.SaveImage(CImageTileX(&s));
             TLayers l = {Raster(f, kPXVLayer32, 0, {g[0], 3000})};
             f.Finish(Info(f, 256, 256, &l));
         },
         false},
        {"a profile stream missing",
         [&](TDocFile& f) {
             const std::vector<pxvinfo::ICCProfile> profiles = {{0, 3000}};
             const auto icc = pxvinfo::CreateICCProfiles(f.b, true, false, true, 0, 0, 0,
                                                         f.b.CreateVectorOfStructs(profiles));
             pxvinfo::PXVInfoBuilder info(f.b);
             info.add_width(256);
             info.add_height(256);
             info.add_iccProfiles(icc);
             f.Finish(info.Finish());
         },
         false},
        {"a layer beyond the canvas limit is skipped",
         [&](TDocFile& f) {
             pxvinfo::LayerBuilder big(f.b);
             big.add_kind(kPXVLayer32);
             big.add_width(1 << 30);
             big.add_height(256);
             TLayers l = {big.Finish()};
             f.Finish(Info(f, 256, 256, &l));
         },
         true},
    };
    for (const TCase& c : cases) {
        TDocFile f;
        c.write(f);
        f.Close();
        TDoc doc;
        doc.e.Initialize(32, 16, kLayer8Bpp);
        PXVOpenInfo info;
        EXPECT_EQ(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, nullptr), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_EQ(doc.e.Width(), 32) << c.name;
            EXPECT_EQ(doc.e.LayerCount(), 1) << c.name;
        }
    }
}

// A description of more layers than a document holds opens what fits, with its pixels, and counts the
// rest for the user, on the open and on adding the file's layers to a document that has some.
TEST(DocOpen, MoreLayersThanFitOpenWhatFitsAndCountTheRest)
{
    CImageTile32 s;
    s.Resize(256, 256);
    Put(s, 3, 3, TBpp32(1, 2, 3, 255));
    TDocFile f;
    const auto g = f.SaveImage(CImageTileX(&s));
    TLayers l;
    for (int i = 0; i < 1100; ++i)
        l.push_back(i == 0 || i == 1023 ? Raster(f, kPXVLayer32, i, g) : Raster(f, kPXVLayerFolder, i, {}));
    f.Finish(Info(f, 256, 256, &l));
    f.Close();

    TDoc doc;
    PXVOpenInfo info;
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, nullptr));
    EXPECT_EQ(doc.e.LayerCount(), 1024);
    EXPECT_EQ(info.layersLeftOut, 76);
    EXPECT_TRUE(info.missingLayers.empty());
    // The file's first and 1024th entries, bottom and top of the table, with their pixels.
    for (const int at : {0, 1023}) {
        ASSERT_EQ(doc.e.LayerAt(at)->Type(), kLayer32Bpp) << at;
        EXPECT_EQ(doc.e.LayerAt(at)->Img32().PixelGet(3, 3), TBpp32(1, 2, 3, 255)) << at;
    }

    TDoc added;
    added.e.Initialize(256, 256);
    for (int i = 0; i < 9; ++i)
        added.e.AddLayer32(false, false);
    const int before = added.e.LayerCount();
    PXVOpenInfo addInfo;
    ASSERT_TRUE(AddLayersOfPXVFile(&added.e, f.Path(), nullptr, &addInfo));
    EXPECT_EQ(added.e.LayerCount(), 1024);
    EXPECT_EQ(addInfo.layersLeftOut, 1100 - (1024 - before));
}

// Each layer is counted against the open's budget before it is made: a file of many large empty layers
// that asks for more than is free fails with the refusal said, and opens within a budget that holds it.
TEST(DocOpen, AnOpenPastItsBudgetIsRefused)
{
    TDocFile f;
    TLayers l;
    for (int i = 0; i < 40; ++i) {
        pxvinfo::LayerBuilder big(f.b);
        big.add_kind(kPXVLayer32);
        big.add_width(6000);
        big.add_height(6000);
        big.add_id(i);
        l.push_back(big.Finish());
    }
    f.Finish(Info(f, 6000, 6000, &l));
    f.Close();

    COpenBudget roomy(uint64_t(1) << 50);
    TDoc whole;
    PXVOpenInfo info;
    info.budget = &roomy;
    ASSERT_TRUE(OpenPXVWithoutAttach(&whole.e, f.Path(), nullptr, &info, nullptr));
    EXPECT_FALSE(info.memoryRefused);
    EXPECT_EQ(whole.e.LayerCount(), 40);
    EXPECT_GT(roomy.Used(), 0u);

    COpenBudget tight(roomy.Used() / 4);
    TDoc refused;
    PXVOpenInfo refusedInfo;
    refusedInfo.budget = &tight;
    EXPECT_FALSE(OpenPXVWithoutAttach(&refused.e, f.Path(), nullptr, &refusedInfo, nullptr));
    EXPECT_TRUE(refusedInfo.memoryRefused);
    EXPECT_TRUE(tight.Refused());
    EXPECT_GT(tight.Needed(), tight.Available());
    EXPECT_LT(refused.e.LayerCount(), 40);
}

// Damage that shows only in a pixel stream's page lists (a data page outside the store's table, one never
// written, a length beyond the pages listed) used to fail the open once the layers were being read, with
// the document already replaced: it is found before the document is touched, by the open and by adding
// the file's layers.
TEST(DocOpen, DamagedStreamPagesLeaveTheDocument)
{
    CImageTile32 noise;
    noise.Resize(256, 256);
    uint32_t state = 12345;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            state = state * 1664525u + 1013904223u;
            Put(noise, x, y, TBpp32(uint8_t(state >> 8), uint8_t(state >> 16), uint8_t(state >> 24), 255));
        }
    const struct
    {
        const char* name;
        int64_t offset; // into the stream's head page
        std::function<int64_t(TDocFile&)> value;
    } cases[] = {
        {"sound", -1, nullptr},
        {"a data page beyond the table", pagestream::kHeadSlotOffset + 8,
         [](TDocFile&) { return int64_t(1) << 40; }},
        {"a data page never written", pagestream::kHeadSlotOffset + 8,
         [](TDocFile& f) { return f.packer->AllocVidx(); }},
        {"a length beyond the pages listed", pagestream::kHeadLengthOffset,
         [](TDocFile&) { return int64_t(pagestream::kHeadSlots + 1) * 65536; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDocFile f;
        const std::vector<int64_t> g = f.SaveImage(CImageTileX(&noise));
        ASSERT_EQ(g.size(), 1u);
        if (c.value) {
            uint8_t* head = f.packer->Store()->MapVPage(g[0]);
            ASSERT_NE(head[0], pagestream::kInline) << "the noise must take several pages";
            const int64_t value = c.value(f);
            std::memcpy(head + c.offset, &value, sizeof value);
        }
        TLayers l = {Raster(f, kPXVLayer32, 0, g)};
        f.Finish(Info(f, 256, 256, &l));
        f.Close();

        TDoc doc;
        doc.e.Initialize(32, 16, kLayer8Bpp);
        Put(doc.e.LayerAt(0)->Img8(), 5, 5, TBpp8(77));
        PXVOpenInfo info;
        const bool sound = !c.value;
        EXPECT_EQ(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &info, nullptr), sound);
        if (sound) {
            EXPECT_EQ(doc.e.Width(), 256);
            EXPECT_EQ(doc.e.LayerAt(0)->Img32().PixelGet(7, 9).Word(), noise.PixelGet(7, 9).Word());
            continue;
        }
        EXPECT_EQ(doc.e.Width(), 32);
        ASSERT_EQ(doc.e.LayerCount(), 1);
        EXPECT_EQ(doc.e.LayerAt(0)->Img8().PixelGet(5, 5), TBpp8(77));
        PXVOpenInfo added;
        EXPECT_FALSE(AddLayersOfPXVFile(&doc.e, f.Path(), nullptr, &added, nullptr));
        EXPECT_EQ(doc.e.LayerCount(), 1);
    }
}

// A truncated or overwritten file, or one that is no page store, gives false without a crash.
TEST(DocOpen, DamagedFiles)
{
    TDocFile f;
    CImageTile32 s;
    s.Resize(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            Put(s, x, y, TBpp32(uint8_t(x * 7), uint8_t(y), uint8_t(x ^ y), 255));
    const auto g = f.SaveImage(CImageTileX(&s));
    TLayers l = {Raster(f, kPXVLayer32, 0, g)};
    f.Finish(Info(f, 256, 256, &l));
    f.Close();
    std::ifstream in(f.dir.File(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 3u * 65536);

    auto openBytes = [&](const std::vector<char>& b) {
        const std::string path = f.dir / "damaged.qvz";
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
        TDoc doc;
        PXVOpenInfo info;
        return OpenPXVWithoutAttach(&doc.e, utf8_to_nstring(path), nullptr, &info, nullptr);
    };
    EXPECT_TRUE(openBytes(bytes));
    EXPECT_FALSE(openBytes(std::vector<char>(bytes.begin(), bytes.begin() + 131072)));
    for (size_t at : {size_t(2) * 65536, size_t(3) * 65536, bytes.size() - 65536}) {
        std::vector<char> b = bytes;
        for (size_t i = at; i < at + 65536 && i < b.size(); ++i)
            b[i] = char(0xA5 ^ (i * 31));
        openBytes(b); // any result, but no crash or hang
    }
    TDoc doc;
    PXVOpenInfo info;
    EXPECT_FALSE(OpenPXVWithoutAttach(&doc.e, utf8_to_nstring(f.dir / "missing.qvz"), nullptr, &info));
}

// Attached: layers and masks keep their stream lists, a single unmapped stream lists the layer as missing
// (as it does detached), and with collect every valid named stream is recorded once.
TEST(DocOpen, AttachKeepsStreamsAndCollects)
{
    TDocFile f;
    CImageTile32 s;
    s.Resize(256, 256);
    Put(s, 9, 9, TBpp32(4, 5, 6, 255));
    const auto g = f.SaveImage(CImageTileX(&s));
    ASSERT_EQ(g.size(), 1u);
    const int64_t missing = 3001;
    TLayers l = {Raster(f, kPXVLayer32, 0, {}, g[0], "kept"), Raster(f, kPXVLayer32, 1, {}, missing, "lost"),
                 Raster(f, kPXVLayer32, 2, {missing}, 0, "lost too")};
    const pxvinfo::Thumbnail thumb(10, 10, -1);
    const auto layers = pxvinfo::CreateLayers(f.b, 0, f.b.CreateVector(l));
    pxvinfo::PXVInfoBuilder info(f.b);
    info.add_width(256);
    info.add_height(256);
    info.add_thumbnail(&thumb);
    info.add_layers(layers);
    f.Finish(info.Finish());

    pagestore::ReadOnlyPageStoreAdapter view(f.packer->Store());
    TDoc doc;
    PXVOpenInfo open;
    pxvpack::StreamTracker tracker;
    ASSERT_TRUE(AttachPXV(&doc.e, &view, true, tracker, nullptr, &open));
    EXPECT_EQ(tracker.committed, (std::set<int64_t>{g[0], missing}));
    ASSERT_EQ(doc.e.LayerCount(), 3);
    EXPECT_EQ(doc.e.LayerAt(0)->Streams(), std::vector<int64_t>{g[0]});
    EXPECT_EQ(doc.e.LayerAt(0)->Img32().PixelGet(9, 9).Word(), TBpp32(4, 5, 6, 255).Word());
    EXPECT_TRUE(doc.e.LayerAt(1)->Streams().empty());
    EXPECT_EQ(open.missingLayers, (std::vector<std::wstring>{L"lost", L"lost too"}));
    EXPECT_TRUE(doc.e.LayerTable().FinalizeStreams());
    // The store is still the caller's.
    EXPECT_TRUE(f.packer->Store()->IsMappedVidx(g[0]));

    TDoc detached;
    PXVOpenInfo open2;
    f.Close();
    ASSERT_TRUE(OpenPXVWithoutAttach(&detached.e, f.Path(), nullptr, &open2));
    EXPECT_EQ(open2.missingLayers, (std::vector<std::wstring>{L"lost", L"lost too"}));
    EXPECT_FALSE(detached.e.LayerTable().FinalizeStreams());
}

// A packed stream written byte by byte (method byte first), for damage the writers never make.
int64_t SaveRaw(TDocFile& f, const std::vector<uint8_t>& bytes)
{
    const int64_t vidx = f.packer->AllocVidx();
    pagestream::StreamWriter writer(f.packer->Store(), vidx, pagestream::StreamWriter::TStart::Fresh);
    writer.Write(bytes.data(), int(bytes.size()));
    writer.Close();
    return vidx;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A raw group of count entries whose first names tile (0, 0) with a frame of `frame` bytes of 0xAB.
std::vector<uint8_t> RawGroup(uint32_t count, uint32_t frame)
{
    std::vector<uint8_t> out = {pxvpack::kMethodRaw};
    PutWord(out, count);
    for (uint32_t v : {0u, 0u, 3u, frame})
        PutWord(out, v);
    out.insert(out.end(), frame, 0xAB);
    return out;
}

// A pixel or mask stream that is missing, refused by the decoder or does not decode loads without those
// pixels and lists its layer, in every reader that loads layers; the reader of that layer's pixels fails.
TEST(DocOpen, DamagedPixelStreamsListTheirLayer)
{
    CImageTile32 s;
    s.Resize(256, 256);
    Put(s, 3, 3, TBpp32(1, 2, 3, 255));
    struct TCase
    {
        const char* name;
        std::function<int64_t(TDocFile&)> damaged; // the stream of layer "paint"
        bool mask = false;                         // it is the mask's stream, the pixels are sound
    };
    std::vector<uint8_t> zstdMethod = RawGroup(1, 8);
    zstdMethod[0] = pxvpack::kMethodZstd;
    std::vector<uint8_t> unknownMethod = RawGroup(1, 8);
    unknownMethod[0] = 7;
    std::vector<uint8_t> cut = RawGroup(2, 8);
    // A sound packed group whose stated raw size is damaged.
    auto packedWithRawSize = [&](TDocFile& f, uint64_t size) {
        auto streamBytes = [&](int64_t vidx) {
            pagestream::StreamReader reader(f.packer->Store(), vidx);
            std::vector<uint8_t> bytes(size_t(reader.Length()));
            EXPECT_EQ(reader.Read(bytes.data(), int(bytes.size())), int(bytes.size()));
            return bytes;
        };
        // The group of the sound image, packed whole.
        std::vector<uint8_t> group = streamBytes(f.SaveImage(CImageTileX(&s))[0]);
        EXPECT_EQ(group[0], pxvpack::kMethodRaw);
        std::vector<uint8_t> bytes = streamBytes(f.SaveBytes(group.data() + 1, group.size() - 1));
        EXPECT_EQ(bytes[0], pxvpack::kMethodZstd);
        for (int i = 0; i < 8; ++i)
            bytes[size_t(1 + i)] = uint8_t(size >> (8 * i));
        return SaveRaw(f, bytes);
    };
    // The sound image's raw group with its tile count damaged.
    auto rawWithCount = [&](TDocFile& f, uint32_t count) {
        pagestream::StreamReader reader(f.packer->Store(), f.SaveImage(CImageTileX(&s))[0]);
        std::vector<uint8_t> bytes(size_t(reader.Length()));
        EXPECT_EQ(reader.Read(bytes.data(), int(bytes.size())), int(bytes.size()));
        EXPECT_EQ(bytes[0], pxvpack::kMethodRaw);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(1 + i)] = uint8_t(count >> (8 * i));
        return SaveRaw(f, bytes);
    };
    const TCase cases[] = {
        {"a raw group counting no tile before its entry", [&](TDocFile& f) { return rawWithCount(f, 0); }},
        {"a raw group counting two tiles of one", [&](TDocFile& f) { return rawWithCount(f, 2); }},
        {"a raw size of 0", [&](TDocFile& f) { return packedWithRawSize(f, 0); }},
        {"a raw size of 1", [&](TDocFile& f) { return packedWithRawSize(f, 1); }},
        {"a raw size of 11", [&](TDocFile& f) { return packedWithRawSize(f, 11); }},
        {"a raw size past 32 bits",
         [&](TDocFile& f) { return packedWithRawSize(f, (uint64_t(1) << 32) + 37); }},
        {"a raw size of 2^40", [&](TDocFile& f) { return packedWithRawSize(f, uint64_t(1) << 40); }},
        {"a raw group marked as compressed", [&](TDocFile& f) { return SaveRaw(f, zstdMethod); }},
        {"an unknown packing method", [&](TDocFile& f) { return SaveRaw(f, unknownMethod); }},
        {"an empty stream", [&](TDocFile& f) { return SaveRaw(f, {}); }},
        {"a group cut after its first entry", [&](TDocFile& f) { return SaveRaw(f, cut); }},
        {"a tile frame that does not decompress", [&](TDocFile& f) { return SaveRaw(f, RawGroup(1, 8)); }},
        {"a stream the store does not hold", [](TDocFile&) { return int64_t(3000); }},
        {"a mask group that does not decode", [&](TDocFile& f) { return SaveRaw(f, RawGroup(1, 8)); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocFile f;
        const auto sound = f.SaveImage(CImageTileX(&s));
        const auto paintGroups = f.SaveImage(CImageTileX(&s));
        const int64_t damaged = c.damaged(f);
        const auto name = f.b.CreateString("paint");
        const auto maskVidx = f.Vidx({damaged});
        const auto mask = pxvinfo::CreateLayerMask(f.b, 256, 256, 0, 0, true, true, 0, maskVidx);
        const auto groups = f.Vidx(c.mask ? paintGroups : std::vector<int64_t>{damaged});
        pxvinfo::LayerBuilder paint(f.b);
        paint.add_kind(kPXVLayer32);
        paint.add_width(256);
        paint.add_height(256);
        paint.add_id(0);
        paint.add_name(name);
        paint.add_tileGroupVidx(groups);
        if (c.mask) paint.add_mask(mask);
        TLayers l = {paint.Finish(), Raster(f, kPXVLayer32, 1, sound, 0, "sound")};
        f.Finish(Info(f, 256, 256, &l));
        const std::vector<std::wstring> listed = {L"paint"};
        {
            pagestore::ReadOnlyPageStoreAdapter view(f.packer->Store());
            TDoc doc;
            PXVOpenInfo open;
            pxvpack::StreamTracker tracker;
            ASSERT_TRUE(AttachPXV(&doc.e, &view, false, tracker, nullptr, &open));
            EXPECT_EQ(open.missingLayers, listed) << "attached";
        }
        f.Close();
        TDoc doc;
        PXVOpenInfo open;
        ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
        EXPECT_EQ(open.missingLayers, listed) << "detached";
        EXPECT_EQ(doc.e.LayerAt(1)->Img32().PixelGet(3, 3).Word(), TBpp32(1, 2, 3, 255).Word());
        if (c.mask) {
            EXPECT_EQ(doc.e.LayerAt(0)->Img32().PixelGet(3, 3).Word(), TBpp32(1, 2, 3, 255).Word());
        }

        TDoc added;
        added.e.Initialize(256, 256, kLayer32Bpp);
        PXVOpenInfo addInfo;
        ASSERT_TRUE(AddLayersOfPXVFile(&added.e, f.Path(), nullptr, &addInfo));
        EXPECT_EQ(addInfo.missingLayers, listed) << "added";

        CImage32 image;
        int count = 0;
        EXPECT_TRUE(OpenPXVLayer(image, f.Path(), 1, count));
        EXPECT_EQ(OpenPXVLayer(image, f.Path(), 0, count), c.mask) << "a layer's pixels alone";
    }
}

namespace {

// A zstd frame that announces `announced` bytes and holds one block repeating a byte `held` times.
std::vector<uint8_t> ClaimingFrame(uint64_t announced, uint32_t held)
{
    // Magic number; a header with an 8-byte content size and a 2 MB window.
    std::vector<uint8_t> out = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x58};
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(announced >> (8 * i)));
    const uint32_t block = 1u | (1u << 1) | (held << 3); // the last block, of repeated bytes
    for (int i = 0; i < 3; ++i)
        out.push_back(uint8_t(block >> (8 * i)));
    out.push_back(0x5A);
    return out;
}

std::vector<uint8_t> Compressed(size_t bytes)
{
    std::vector<uint8_t> pixels(bytes);
    for (size_t i = 0; i < bytes; ++i)
        pixels[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> out(ZSTD_compressBound(bytes));
    const size_t n = ZSTD_compress(out.data(), out.size(), pixels.data(), bytes, 1);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

// A raw group whose one entry holds tile (0, 0) as the frame.
std::vector<uint8_t> GroupOfFrame(const std::vector<uint8_t>& frame)
{
    std::vector<uint8_t> out = {pxvpack::kMethodRaw};
    PutWord(out, 1);
    for (uint32_t v : {0u, 0u, 3u, uint32_t(frame.size())})
        PutWord(out, v);
    out.insert(out.end(), frame.begin(), frame.end());
    while ((out.size() - 1) % 4 != 0)
        out.push_back(0);
    return out;
}

} // namespace

// A tile whose frame decodes to any size but the tile's is damage in every layer kind (and in a mask): the
// open and the import list the layer, as they do for other damaged pixels, and the sound layer beside it
// loads; a frame of exactly a tile loads unlisted.
TEST(DocOpen, TileFramesOfAnyOtherSizeListTheirLayer)
{
    struct TKind
    {
        const char* name;
        uint8_t kind;
        int64_t tileBytes;
        bool mask = false; // the frame is the mask's, on a 32-bit layer
    };
    const TKind kinds[] = {
        {"64-bit", kPXVLayer64, 128 * 128 * 8}, {"32-bit", kPXVLayer32, 128 * 128 * 4},
        {"16-bit", kPXVLayer16, 128 * 128 * 2}, {"8-bit", kPXVLayer8, 128 * 128},
        {"1-bit", kPXVLayer1, 128 * 128 / 8},   {"mask", kPXVLayer32, 128 * 128 * 2, true},
    };
    struct TSize
    {
        const char* name;
        std::function<std::vector<uint8_t>(int64_t)> frame; // of a tile of that many bytes
        bool damaged = true;
    };
    const TSize sizes[] = {
        {"a whole tile", [](int64_t t) { return Compressed(size_t(t)); }, false},
        {"no bytes", [](int64_t) { return Compressed(0); }},
        {"a tile less one byte", [](int64_t t) { return Compressed(size_t(t - 1)); }},
        {"a tile and one byte", [](int64_t t) { return Compressed(size_t(t + 1)); }},
        {"2^32 bytes announced", [](int64_t t) { return ClaimingFrame(uint64_t(1) << 32, uint32_t(t)); }},
        {"2^40 bytes announced", [](int64_t t) { return ClaimingFrame(uint64_t(1) << 40, uint32_t(t)); }},
    };
    CImageTile32 s;
    s.Resize(256, 256);
    Put(s, 3, 3, TBpp32(1, 2, 3, 255));
    for (const TKind& k : kinds)
        for (const TSize& z : sizes) {
            SCOPED_TRACE(std::string(k.name) + ", " + z.name);
            TDocFile f;
            const auto sound = f.SaveImage(CImageTileX(&s));
            const int64_t frame = SaveRaw(f, GroupOfFrame(z.frame(k.tileBytes)));
            const auto name = f.b.CreateString("paint");
            const auto maskVidx = f.Vidx({frame});
            const auto mask = pxvinfo::CreateLayerMask(f.b, 256, 256, 0, 0, true, true, 0, maskVidx);
            const auto groups = f.Vidx(k.mask ? sound : std::vector<int64_t>{frame});
            pxvinfo::LayerBuilder paint(f.b);
            paint.add_kind(k.kind);
            paint.add_width(256);
            paint.add_height(256);
            paint.add_id(0);
            paint.add_name(name);
            paint.add_tileGroupVidx(groups);
            if (k.mask) paint.add_mask(mask);
            TLayers l = {paint.Finish(), Raster(f, kPXVLayer32, 1, sound, 0, "sound")};
            f.Finish(Info(f, 256, 256, &l));
            f.Close();
            const std::vector<std::wstring> listed =
                z.damaged ? std::vector<std::wstring>{L"paint"} : std::vector<std::wstring>{};

            TDoc doc;
            PXVOpenInfo open;
            ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
            EXPECT_EQ(open.missingLayers, listed) << "opened";
            ASSERT_EQ(doc.e.LayerCount(), 2);
            EXPECT_EQ(doc.e.LayerAt(1)->Img32().PixelGet(3, 3).Word(), TBpp32(1, 2, 3, 255).Word());

            TDoc added;
            added.e.Initialize(256, 256, kLayer32Bpp);
            PXVOpenInfo addInfo;
            ASSERT_TRUE(AddLayersOfPXVFile(&added.e, f.Path(), nullptr, &addInfo));
            EXPECT_EQ(addInfo.missingLayers, listed) << "imported";
        }
}

namespace {

// Writes a document of one 256 x 256 layer of the kind and name, whose entry gets what `add` adds (offsets
// made before), and opens it; the open must succeed.
void OpenOneLayer(TDocFile& f, uint8_t kind, const char* name,
                  const std::function<void(pxvinfo::LayerBuilder&)>& add, TDoc& doc, PXVOpenInfo& open)
{
    const auto n = f.b.CreateString(name);
    pxvinfo::LayerBuilder layer(f.b);
    layer.add_kind(kind);
    layer.add_width(256);
    layer.add_height(256);
    layer.add_id(0);
    layer.add_name(n);
    add(layer);
    TLayers l = {layer.Finish()};
    f.Finish(Info(f, 256, 256, &l));
    f.Close();
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
}

} // namespace

// A pen layer whose strokes' stream is damaged anywhere in its packed header, missing, or not a "Pen"
// element opens without those strokes and is listed, as a layer with damaged pixels is.
TEST(DocOpen, DamagedPenStrokesListTheirLayer)
{
    const std::string strokes = "<Pen><Obj width=\"3\"><V x=\"1\" y=\"2\"/><V x=\"5\" y=\"6\"/></Obj></Pen>";
    auto packed = [&](TDocFile& f) {
        pagestream::StreamReader reader(f.packer->Store(), f.SaveText(strokes));
        std::vector<uint8_t> bytes(size_t(reader.Length()));
        EXPECT_EQ(reader.Read(bytes.data(), int(bytes.size())), int(bytes.size()));
        EXPECT_EQ(bytes[0], pxvpack::kMethodZstd);
        return bytes;
    };
    auto withRawSize = [&](TDocFile& f, uint64_t size) {
        std::vector<uint8_t> bytes = packed(f);
        for (int i = 0; i < 8; ++i)
            bytes[size_t(1 + i)] = uint8_t(size >> (8 * i));
        return SaveRaw(f, bytes);
    };
    struct TCase
    {
        const char* name;
        std::function<int64_t(TDocFile&)> stream;
        bool listed;
    };
    const TCase cases[] = {
        {"sound", [&](TDocFile& f) { return f.SaveText(strokes); }, false},
        {"no strokes", [](TDocFile&) { return int64_t(-1); }, false},
        {"an empty entry", [&](TDocFile& f) { return f.SaveBytes("", 0); }, false},
        {"an unknown method",
         [&](TDocFile& f) {
             std::vector<uint8_t> bytes = packed(f);
             bytes[0] = 7;
             return SaveRaw(f, bytes);
         },
         true},
        {"a raw size of 0", [&](TDocFile& f) { return withRawSize(f, 0); }, true},
        {"a raw size of 11", [&](TDocFile& f) { return withRawSize(f, 11); }, true},
        {"a raw size of 2^40", [&](TDocFile& f) { return withRawSize(f, uint64_t(1) << 40); }, true},
        {"a stream cut short",
         [&](TDocFile& f) {
             std::vector<uint8_t> bytes = packed(f);
             bytes.resize(bytes.size() / 2);
             return SaveRaw(f, bytes);
         },
         true},
        {"a stream the store does not hold", [](TDocFile&) { return int64_t(3000); }, true},
        {"text that is not a pen element", [&](TDocFile& f) { return f.SaveText("<Brush/>"); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocFile f;
        const int64_t stream = c.stream(f);
        TDoc doc;
        PXVOpenInfo open;
        ASSERT_NO_FATAL_FAILURE(OpenOneLayer(
            f, kPXVLayerPen, "ink", [&](pxvinfo::LayerBuilder& pen) { pen.add_penVidx(stream); }, doc, open));
        EXPECT_EQ(open.missingLayers,
                  c.listed ? std::vector<std::wstring>{L"ink"} : std::vector<std::wstring>{});
        ASSERT_EQ(doc.e.LayerCount(), 1);
        if (std::string(c.name) == "sound") {
            EXPECT_EQ(doc.e.LayerAt(0)->Pen().Num(), 1);
        }
    }
}

// A material bitmap whose stream is missing or refused keeps its place without pixels and lists its layer.
TEST(DocOpen, DamagedMaterialBitmapsListTheirLayer)
{
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind == 0   ? "missing"
                     : kind == 1 ? "refused"
                                 : "empty, as a bitmap without coloured rows");
        TDocFile f;
        std::vector<uint8_t> unknown = {7, 1, 2, 3};
        const int64_t stream = kind == 0 ? 3000 : kind == 1 ? SaveRaw(f, unknown) : f.SaveBytes("", 0);
        pxvinfo::MaterialBitmapBuilder bitmap(f.b);
        bitmap.add_width(8);
        bitmap.add_height(8);
        bitmap.add_vidx(stream);
        const auto data = bitmap.Finish();
        const auto material =
            pxvinfo::CreateMaterial(f.b, pxvinfo::MaterialUnion_MaterialBitmap, data.Union());
        const auto materials =
            f.b.CreateVector(std::vector<flatbuffers::Offset<pxvinfo::Material>>{material});
        TDoc doc;
        PXVOpenInfo open;
        ASSERT_NO_FATAL_FAILURE(OpenOneLayer(
            f, kPXVLayer32, "framed", [&](pxvinfo::LayerBuilder& layer) { layer.add_materials(materials); },
            doc, open));
        EXPECT_EQ(open.missingLayers,
                  kind == 2 ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"framed"});
        EXPECT_EQ(doc.e.LayerAt(0)->Overlay().Count(), 1);
    }
}

// A layer or mask placed farther from the canvas than the largest canvas is wide lies beyond every canvas:
// it is left out and its layer listed, instead of being sized to reach that far (a crafted offset made the
// loader allocate gigabytes). One placed just inside the limit loads.
TEST(DocOpen, ImagesPlacedBeyondEveryCanvasListTheirLayer)
{
    CImageTile32 pixels;
    pixels.Resize(256, 256);
    Put(pixels, 3, 3, TBpp32(1, 2, 3, 255));
    CImageTile16 cover;
    cover.Resize(256, 256);
    Put(cover, 3, 3, TBpp16(700));
    // Not a multiple of the tile size, so that the loader moves the images into place.
    const int far = CDovid::kMaxResolution + 5;
    const int near = CDovid::kMaxResolution - 123;
    struct TCase
    {
        const char* name;
        int layerX, layerY, maskX, maskY;
        bool loads, keepsMask;
    };
    const TCase cases[] = {
        {"the layer past the right", far, 0, 0, 0, false, false},
        {"the layer past the top", 0, -far, 0, 0, false, false},
        {"the mask past the left", 0, 0, -far, 0, true, false},
        {"the mask past the bottom", 0, 0, 0, far, true, false},
        {"both just inside", -near, near, near, -near, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocFile f;
        const auto groups = f.Vidx(f.SaveImage(CImageTileX(&pixels)));
        const auto maskGroups = f.Vidx(f.SaveImage(CImageTileX(&cover)));
        const auto mask =
            pxvinfo::CreateLayerMask(f.b, 256, 256, c.maskX, c.maskY, true, true, 0, maskGroups);
        TDoc doc;
        PXVOpenInfo open;
        ASSERT_NO_FATAL_FAILURE(OpenOneLayer(
            f, kPXVLayer32, "placed",
            [&](pxvinfo::LayerBuilder& layer) {
                layer.add_tileGroupVidx(groups);
                layer.add_mask(mask);
                layer.add_ofsx(c.layerX);
                layer.add_ofsy(c.layerY);
            },
            doc, open));
        EXPECT_EQ(open.missingLayers,
                  c.keepsMask ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"placed"});
        ASSERT_EQ(doc.e.LayerCount(), 1);
        const CDovidLayer* layer = doc.e.LayerAt(0);
        EXPECT_EQ(layer->Name() == L"placed", c.loads);
        if (c.loads) {
            EXPECT_EQ(layer->HasMask(), c.keepsMask);
            EXPECT_LE(layer->Img32().width, 2 * CDovid::kMaxResolution + 256);
            EXPECT_LE(layer->Img32().height, 2 * CDovid::kMaxResolution + 256);
        }
    }
}

// The groups of one layer are walked as one list of tiles: a layer whose second group names a tile the
// first already gave is listed and keeps the first group's pixels, while a layer whose groups hold different
// tiles loads them all, attached or not.
TEST(DocOpen, GroupsOfALayerShareTheirTiles)
{
    auto image = [](std::initializer_list<std::pair<int, TBpp32>> at) {
        auto out = std::make_unique<CImageTile32>();
        out->Resize(256, 256);
        for (const auto& [xy, c] : at)
            Put(*out, xy, xy, c);
        return out;
    };
    const TBpp32 first(1, 2, 3, 255), second(4, 5, 6, 255), far(7, 8, 9, 255);
    const auto a = image({{3, first}});
    const auto b = image({{3, second}, {200, far}});
    const auto c = image({{200, far}});
    TDocFile f;
    const std::vector<int64_t> twice = {f.SaveImage(CImageTileX(a.get()))[0],
                                        f.SaveImage(CImageTileX(b.get()))[0]};
    const std::vector<int64_t> apart = {f.SaveImage(CImageTileX(a.get()))[0],
                                        f.SaveImage(CImageTileX(c.get()))[0]};
    TLayers l = {Raster(f, kPXVLayer32, 0, twice, 0, "twice"), Raster(f, kPXVLayer32, 1, apart, 0, "apart")};
    f.Finish(Info(f, 256, 256, &l));
    auto check = [&](CDovidEngine& e, const PXVOpenInfo& open) {
        EXPECT_EQ(open.missingLayers, std::vector<std::wstring>{L"twice"});
        ASSERT_EQ(e.LayerCount(), 2);
        EXPECT_EQ(e.LayerAt(0)->Img32().PixelGet(3, 3).Word(), first.Word());
        EXPECT_EQ(e.LayerAt(1)->Img32().PixelGet(3, 3).Word(), first.Word());
        EXPECT_EQ(e.LayerAt(1)->Img32().PixelGet(200, 200).Word(), far.Word());
    };
    {
        SCOPED_TRACE("attached");
        pagestore::ReadOnlyPageStoreAdapter view(f.packer->Store());
        TDoc doc;
        PXVOpenInfo open;
        pxvpack::StreamTracker tracker;
        ASSERT_TRUE(AttachPXV(&doc.e, &view, false, tracker, nullptr, &open));
        check(doc.e, open);
    }
    f.Close();
    SCOPED_TRACE("detached");
    TDoc doc;
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
    check(doc.e, open);
}

// Added layers take ids after the document's own, keep parent -1, and the one read last becomes active.
TEST(DocOpen, AddLayersShiftIds)
{
    TDocFile f;
    TLayers l = {Raster(f, kPXVLayer32, 0, {}, 0, "a"), Raster(f, kPXVLayer32, 1, {}, 0, "b", 0)};
    f.Finish(Info(f, 256, 256, &l));
    f.Close();

    TDoc doc;
    doc.e.Initialize(300, 300, kLayer32Bpp);
    doc.e.LayerAt(0)->SetID(6);
    ASSERT_EQ(doc.e.NextLayerID(), 7);
    const int before = doc.e.LayerCount();
    PXVOpenInfo info;
    ASSERT_TRUE(AddLayersOfPXVFile(&doc.e, f.Path(), nullptr, &info));
    ASSERT_EQ(doc.e.LayerCount(), before + 2);
    EXPECT_EQ(doc.e.Width(), 300) << "no document-level field is applied";
    const CDovidLayer* a = doc.e.FindLayerByID(7);
    const CDovidLayer* b = doc.e.FindLayerByID(8);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name(), L"a");
    EXPECT_EQ(a->ParentID(), -1);
    EXPECT_EQ(b->ParentID(), 7);
    EXPECT_EQ(doc.e.ActiveLayer(), b);
    EXPECT_EQ(b->Width(), 300) << "added layers are fitted to the canvas";

    TDocFile none;
    none.Finish(Info(none, 256, 256, nullptr));
    none.Close();
    EXPECT_FALSE(AddLayersOfPXVFile(&doc.e, none.Path(), nullptr, &info));
}

// Ids from the store that do not fit the document's range (at the int limit, or shifted past it) are
// renumbered instead of wrapping, and the next layer still gets an id above every other.
TEST(DocOpen, LayerIdsOutsideTheRangeAreRenumbered)
{
    struct TCase
    {
        const char* what;
        int fileID;
        int ownID;
    };
    const TCase cases[] = {
        {"an id at the int limit", INT32_MAX, 6},
        {"an id in range shifted past it", kQVIMaxLayerID, 6},
        {"a document at the limit", 3, kQVIMaxLayerID},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDocFile f;
        TLayers l = {Raster(f, kPXVLayer32, c.fileID, {}, 0, "a"), Raster(f, kPXVLayer32, 5, {}, 0, "b")};
        f.Finish(Info(f, 256, 256, &l));
        f.Close();
        TDoc doc;
        doc.e.Initialize(300, 300, kLayer32Bpp);
        doc.e.LayerAt(0)->SetID(c.ownID);
        PXVOpenInfo info;
        ASSERT_TRUE(AddLayersOfPXVFile(&doc.e, f.Path(), nullptr, &info));
        ASSERT_EQ(doc.e.LayerCount(), 3);
        const CDovidLayer* next = doc.e.AddLayer32(false, false);
        for (int i = 0; i < doc.e.LayerCount(); ++i) {
            const CDovidLayer* layer = doc.e.LayerAt(i);
            EXPECT_LE(layer->ID(), kQVIMaxLayerID + 4) << i;
            if (layer != next) {
                EXPECT_GT(next->ID(), layer->ID()) << i;
            }
            for (int j = 0; j < i; ++j)
                EXPECT_NE(doc.e.LayerAt(j)->ID(), layer->ID()) << j << " " << i;
        }
    }
}

// A folder whose stored id does not fit keeps its contents under the fresh id it is given, on open and on
// import; no layer is left without an id, and a single imported layer of such an id becomes active.
TEST(DocOpen, AFolderOfAnIdOutsideTheRangeKeepsItsContents)
{
    for (const int big : {INT32_MAX, kQVIMaxLayerID + 1, -7}) {
        SCOPED_TRACE(big);
        TDocFile f;
        TLayers l = {Raster(f, kPXVLayer32, 3, {}, 0, "inner", big),
                     Raster(f, kPXVLayerFolder, big, {}, 0, "f"), Raster(f, kPXVLayer32, -1, {}, 0, "loose")};
        f.Finish(Info(f, 256, 256, &l));
        f.Close();
        auto check = [](const CDovidEngine& e, int first) {
            const CDovidLayer* inner = e.LayerAt(first);
            const CDovidLayer* folder = e.LayerAt(first + 1);
            ASSERT_TRUE(folder->IsFolder());
            EXPECT_NE(folder->ID(), -1);
            EXPECT_EQ(inner->ParentID(), folder->ID());
            EXPECT_EQ(e.LayerAt(first + 2)->ParentID(), -1);
            for (int i = 0; i < e.LayerCount(); ++i) {
                EXPECT_NE(e.LayerAt(i)->ID(), -1) << i;
                for (int j = 0; j < i; ++j)
                    EXPECT_NE(e.LayerAt(j)->ID(), e.LayerAt(i)->ID()) << j << " " << i;
            }
        };
        {
            TDoc doc;
            PXVOpenInfo open;
            ASSERT_TRUE(OpenPXVWithoutAttach(&doc.e, f.Path(), nullptr, &open, nullptr));
            ASSERT_EQ(doc.e.LayerCount(), 3);
            check(doc.e, 0);
        }
        TDoc doc;
        doc.e.Initialize(300, 300, kLayer32Bpp);
        doc.e.LayerAt(0)->SetID(6);
        PXVOpenInfo info;
        ASSERT_TRUE(AddLayersOfPXVFile(&doc.e, f.Path(), nullptr, &info));
        ASSERT_EQ(doc.e.LayerCount(), 4);
        check(doc.e, 1);
        EXPECT_EQ(doc.e.ActiveLayer(), doc.e.LayerAt(3));
    }

    // One imported layer of an id outside the range gets an id and becomes active.
    TDocFile one;
    TLayers l = {Raster(one, kPXVLayer32, INT32_MAX, {}, 0, "only")};
    one.Finish(Info(one, 256, 256, &l));
    one.Close();
    TDoc doc;
    doc.e.Initialize(300, 300, kLayer32Bpp);
    PXVOpenInfo info;
    ASSERT_TRUE(AddLayersOfPXVFile(&doc.e, one.Path(), nullptr, &info));
    ASSERT_EQ(doc.e.LayerCount(), 2);
    EXPECT_NE(doc.e.LayerAt(1)->ID(), -1);
    EXPECT_NE(doc.e.LayerAt(1)->ID(), doc.e.LayerAt(0)->ID());
    EXPECT_EQ(doc.e.ActiveLayer(), doc.e.LayerAt(1));
}

// One layer's pixels as a 32-bit image; the index is checked as unsigned and kinds without pixels fail.
TEST(DocOpen, OneLayer)
{
    TDocFile f;
    CImageTile8 grey;
    grey.Resize(256, 256);
    Put(grey, 130, 5, TBpp8(200));
    const auto g = f.SaveImage(CImageTileX(&grey));
    TLayers l = {Raster(f, kPXVLayerFolder, 0, {}), Raster(f, kPXVLayer8, 1, g)};
    f.Finish(Info(f, 256, 256, &l));
    f.Close();

    CImage32 image;
    int count = -1;
    EXPECT_FALSE(OpenPXVLayer(image, f.Path(), 2, count));
    EXPECT_FALSE(OpenPXVLayer(image, f.Path(), -1, count));
    EXPECT_EQ(count, -1) << "set only for a valid index";
    EXPECT_FALSE(OpenPXVLayer(image, f.Path(), 0, count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(OpenPXVLayer(image, f.Path(), 1, count));
    ASSERT_EQ(image.Width(), 256);
    EXPECT_EQ(image.PixelGet(130, 5).a, 200);
    EXPECT_EQ(image.PixelGet(131, 5).a, 0);
}
