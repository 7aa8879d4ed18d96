#include "formats/codec/psd_save.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "formats/codec/psd_misc.h"
#include "tests/formats/codec/psd_fixture.h"

using namespace vesk;
using namespace vesk_test;

namespace {

struct TSaved
{
    bool ok = false;
    TPsdFile file;
    std::vector<int> records;
    std::vector<std::string> log;
};

TSaved SaveAndRead(CDovidEngine& e, const std::string& path, bool rgbOnly = false, CImage32* thumb = nullptr)
{
    TSaved s;
    CSavePSD w;
    w.SetRGBOnly(rgbOnly);
    s.ok = w.Save(utf8_to_nstring(path), &e, thumb, thumb ? TPSDJpegEncoder(FakeJpeg) : TPSDJpegEncoder(),
                  nullptr);
    s.records = w.RecordList();
    s.log = w.Log();
    if (s.ok) s.file = ParsePsd(ReadBytes(path));
    return s;
}

// The composite of the document as the layered merged image holds it (R, G, B, A planes).
std::vector<std::vector<uint8_t>> Composite(CDovidEngine& e)
{
    CImage32 img(e.Width(), e.Height());
    CRasterizeOption opt;
    opt.SetBGColor(e);
    EXPECT_TRUE(e.Raster()->Rasterize(&img, opt, nullptr));
    std::vector<std::vector<uint8_t>> planes(4);
    for (int y = 0; y < e.Height(); ++y)
        for (int x = 0; x < e.Width(); ++x) {
            const TBpp32 c = img.PixelGet(x, y);
            planes[0].push_back(c.r), planes[1].push_back(c.g), planes[2].push_back(c.b),
                planes[3].push_back(c.a);
        }
    return planes;
}

std::vector<uint8_t> Unhex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A reader's merged RGBA against the composite: alpha exactly; colours exactly where opaque, within what
// blending over white and taking it out again loses where partly transparent, not at all where fully.
::testing::AssertionResult SameMerged(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& want)
{
    if (seen.size() != want.size())
        return ::testing::AssertionFailure() << seen.size() << " bytes instead of " << want.size();
    for (size_t i = 0; i < want.size(); i += 4) {
        const int a = want[i + 3];
        const int tolerance = a == 255 ? 0 : 2 + 255 / std::max(a, 1);
        for (size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int(seen[i + c]) - int(want[i + c]));
            if ((c == 3 && d != 0) || (c < 3 && a != 0 && d > tolerance))
                return ::testing::AssertionFailure()
                       << "pixel " << i / 4 << " channel " << c << ": " << int(seen[i + c]) << " instead of "
                       << int(want[i + c]) << " (alpha " << a << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> CompositeRGBA(CDovidEngine& e)
{
    const std::vector<std::vector<uint8_t>> planes = Composite(e);
    std::vector<uint8_t> out;
    for (size_t k = 0; k < planes[0].size(); ++k)
        for (int c = 0; c < 4; ++c)
            out.push_back(planes[size_t(c)][k]);
    return out;
}

// The merged image of our file as R, G, B, A bytes (a grey file as opaque grey), with the white that the
// colours of transparent pixels are stored over taken out again.
std::vector<uint8_t> FileRGBA(const TPsdFile& f)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size_t(f.width) * size_t(f.height); ++i) {
        const int a = f.channels == 4 ? f.planes[3][i] : 255;
        for (int c = 0; c < 3; ++c) {
            const int v = f.channels == 4 ? f.planes[size_t(c)][i] : f.planes[0][i];
            out.push_back(a == 0 ? 0 : uint8_t(std::clamp(((v - (255 - a)) * 255 + a / 2) / a, 0, 255)));
        }
        out.push_back(uint8_t(a));
    }
    return out;
}

// The small document of the golden file: a folder with a masked grey layer, a hidden protected one-bit
// layer and a colour layer whose name Shift-JIS cannot hold; guides, resolution and a target.
struct TGoldenDoc : TPsdDoc
{
    CDovidLayer *paper, *ink, *folder, *dots, *named;
    TGoldenDoc() : TPsdDoc(40, 30)
    {
        paper = Add(kLayer32Bpp, L"paper");
        Fill32(paper, 2, 3, 20, 10, 0xFF804020u);
        Fill32(paper, 30, 20, 4, 4, 0x80FF0000u);
        paper->SetMode(kBlendMul);
        paper->SetAlpha(200);
        ink = Add(kLayer8Bpp, L"ink");
        ink->SetColor(TBpp32(0x99, 0x66, 0x33, 0xFF));
        for (int y = 5; y < 25; ++y)
            for (int x = 10; x < 35; ++x)
                ink->Img8().PixelSet(x, y, TBpp8((x * 7 + y) % 256));
        ink->CreateMask(40, 30);
        ink->Mask()->img.PixelSet(12, 6, TBpp16(65535), 65535);
        ink->Mask()->img.PixelSet(20, 9, TBpp16(32768), 65535);
        ink->Mask()->Enabled = false;
        ink->Prop().MaskLink = false;
        ink->SetClipping(true);
        dots = Add(kLayer1Bpp, L"dots");
        dots->SetColor(TBpp32(0, 0, 255, 255));
        for (int x = 0; x < 40; x += 3)
            dots->Img1().PixelSet(x, 15, TBpp1(1));
        dots->SetVisible(false);
        dots->SetProtectAlpha(true);
        // A folder's children lie directly below it in the table.
        folder = Add(kLayerFolder, L"group");
        folder->SetOpenFolder(false);
        ink->SetParentID(folder->ID());
        dots->SetParentID(folder->ID());
        named = Add(kLayer32Bpp, L"\u65E5\u672C\u8A9E \U0001F600");
        Fill32(named, 0, 0, 40, 2, 0xFF00FF00u);
        named->SetOffset(3, 4);
        e.guides.push_back({0, 10.7});
        e.guides.push_back({1, -2.5});
        e.SetDpi(350);
        e.SetActive(1);
    }
};

} // namespace

// The Part of the table each record list walk answers; each case is a table bottom first with parents.
TEST(PSDRecordList, FoldersCloseWithOneDividerEach)
{
    struct TLayerSpec
    {
        TLayerType kind;
        int parent; // table index of the folder, -1 at the top level
    };
    const struct
    {
        const char* what;
        std::vector<TLayerSpec> table;
        std::vector<int> records;
        std::vector<int> sections; // lsct of the file's records, bottom first (-1 none)
    } cases[] = {
        {"folder F holding A and B, then C",
         {{kLayer32Bpp, -1}, {kLayer32Bpp, 3}, {kLayer32Bpp, 3}, {kLayerFolder, -1}},
         {3, 2, 1, -1, 0},
         {-1, 3, -1, -1, 2}},
        {"an empty folder gets its divider below it",
         {{kLayer32Bpp, -1}, {kLayerFolder, -1}},
         {1, -1, 0},
         {-1, 3, 2}},
        {"nested folders ending at one layer",
         {{kLayer32Bpp, -1}, {kLayer32Bpp, 2}, {kLayerFolder, 3}, {kLayerFolder, -1}},
         {3, 2, 1, -1, -1, 0},
         {-1, 3, 3, -1, 2, 2}},
        {"nested folders at the bottom",
         {{kLayer32Bpp, 1}, {kLayerFolder, 2}, {kLayerFolder, -1}},
         {2, 1, 0, -1, -1},
         {3, 3, -1, 2, 2}},
    };
    for (const auto& c : cases) {
        TPsdDoc d(8, 8);
        std::vector<CDovidLayer*> made;
        for (const TLayerSpec& s : c.table) {
            CDovidLayer* l = d.Add(s.kind, L"x");
            if (s.kind == kLayerFolder) l->SetOpenFolder(false);
            made.push_back(l);
        }
        for (size_t i = 0; i < c.table.size(); ++i)
            if (c.table[i].parent >= 0) made[i]->SetParentID(made[size_t(c.table[i].parent)]->ID());
        TTempDir dir("psd_records");
        const TSaved s = SaveAndRead(d.e, dir / "r.psd");
        ASSERT_TRUE(s.ok) << c.what;
        EXPECT_EQ(s.records, c.records) << c.what;
        std::vector<int> sections;
        for (const TPsdRecord& r : s.file.records)
            sections.push_back(r.section);
        EXPECT_EQ(sections, c.sections) << c.what;
        EXPECT_EQ(std::abs(s.file.recordCount), int(c.records.size())) << c.what;
    }
}

TEST(PSDRecordList, LogNamesTheRecordsAndTheHeader)
{
    TPsdDoc d(8, 6);
    d.Add(kLayer32Bpp, L"C");
    CDovidLayer* f = d.Add(kLayerFolder, L"F");
    (void)f;
    TTempDir dir("psd_log");
    const TSaved s = SaveAndRead(d.e, dir / "l.psd");
    ASSERT_TRUE(s.ok);
    const std::vector<std::string> want = {
        "** SavePSD **", "Divider: 1,-1,0,", "DividerNum: 3", "LayerNum: 2", "OpenWrite: success",
        "Channels: 4",   "Rows: 6",          "Columns: 8",    "Depth: 8",    "Mode: 3"};
    EXPECT_EQ(s.log, want);
}

TEST(PSDSave, GoldenLayeredFile)
{
    TGoldenDoc d;
    CImage32 thumb(8, 6);
    TTempDir dir("psd_golden");
    const std::string path = dir / "golden.psd";
    const TSaved s = SaveAndRead(d.e, path, false, &thumb);
    ASSERT_TRUE(s.ok);
    const std::string golden = std::string(KV_TEST_DATA) + "/psd/layered_golden.psd";
    if (std::getenv("KV_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.file.bytes.data()), std::streamsize(s.file.bytes.size()));
    }
    EXPECT_EQ(s.file.bytes, ReadBytes(golden)) << "the file differs from " << golden;

    const TPsdFile& f = s.file;
    EXPECT_EQ(f.channels, 4);
    EXPECT_EQ(f.mode, 3);
    std::vector<int> ids;
    for (const auto& r : f.resources)
        ids.push_back(r.first);
    EXPECT_EQ(ids, (std::vector<int>{1005, 1024, 1036, 1032}));
    EXPECT_EQ(*f.Resource(1005),
              (std::vector<uint8_t>{1, 0x5E, 0, 0, 0, 1, 0, 2, 1, 0x5E, 0, 0, 0, 1, 0, 2}));
    EXPECT_EQ(*f.Resource(1024), (std::vector<uint8_t>{0, 1}));
    const std::vector<uint8_t> guides = {0, 0, 0, 1, 0, 0, 2,    0x40, 0,    0,    2,    0x40, 0,
                                         0, 0, 2, 0, 0, 1, 0x56, 0,    0xFF, 0xFF, 0xFF, 0xB0, 1};
    EXPECT_EQ(*f.Resource(1032), guides);
    const std::vector<uint8_t>& th = *f.Resource(1036);
    ASSERT_EQ(th.size(), 28u + 8u);
    EXPECT_EQ(std::string(th.begin() + 28, th.end()), "FAKEJPEG");
    EXPECT_EQ(th[15], 24); // bytes per row of 8 pixels

    // Bottom up: paper, the folder's divider, ink, dots, the folder, the named layer.
    ASSERT_EQ(f.records.size(), 6u);
    const TPsdRecord& paper = f.records[0];
    EXPECT_EQ(paper.key, "mul ");
    EXPECT_EQ(paper.opacity, 200);
    EXPECT_EQ((std::vector<int>{paper.top, paper.left, paper.bottom, paper.right}),
              (std::vector<int>{3, 2, 24, 34}));
    EXPECT_EQ(paper.name, "paper");
    const TPsdRecord* named = &f.records.back();
    EXPECT_EQ(named->name, "\x93\xfa\x96\x7b\x8c\xea ?");
    EXPECT_EQ(named->unicode, u"\u65E5\u672C\u8A9E \U0001F600");
    EXPECT_EQ((std::vector<int>{named->top, named->left, named->bottom, named->right}),
              (std::vector<int>{4, 3, 6, 43}));
}

TEST(PSDSave, FlatOrLayeredByTheDocument)
{
    TTempDir dir("psd_table");
    {
        // One opaque full-size colour layer: a flat RGB image of its pixels, with or without alpha.
        TPsdDoc d(20, 10);
        CDovidLayer* l = d.Add(kLayer32Bpp, L"full");
        TPsdDoc::Fill32(l, 0, 0, 20, 10, 0xFF102030u);
        TPsdDoc::Fill32(l, 3, 4, 5, 2, 0xFFA0B0C0u);
        for (bool rgbOnly : {false, true}) {
            const TSaved s = SaveAndRead(d.e, dir / "flat.psd", rgbOnly);
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(s.file.channels, rgbOnly ? 3 : 4);
            EXPECT_EQ(s.file.layerSectionLength, 0u);
            EXPECT_EQ(s.file.planes[0][4 * 20 + 3], 0xA0);
            EXPECT_EQ(s.file.planes[2][0], 0x30);
            if (!rgbOnly) {
                EXPECT_EQ(s.file.planes[3][0], 0xFF);
            }
        }
        EXPECT_EQ(d.e.LayerCount(), 1);

        // One transparent pixel makes it layered, with the background as a record at the bottom.
        l->Img32().PixelSet(5, 5, TBpp32());
        d.e.SetCheckerBG(false);
        d.e.SetBackgroundColor(TBpp32::FromWord(0xFF336699u));
        const std::string before = DocumentState(d.e);
        const TSaved s = SaveAndRead(d.e, dir / "bg.psd");
        ASSERT_TRUE(s.ok);
        ASSERT_EQ(s.file.records.size(), 2u);
        const TPsdRecord& bg = s.file.records[0];
        EXPECT_EQ(bg.name, "BG");
        EXPECT_EQ((std::vector<int>{bg.top, bg.left, bg.bottom, bg.right}), (std::vector<int>{0, 0, 10, 20}));
        EXPECT_EQ(bg.Channel(0)->samples, std::vector<uint8_t>(200, 0x33));
        EXPECT_EQ(bg.Channel(2)->samples, std::vector<uint8_t>(200, 0x99));
        EXPECT_EQ(bg.Channel(-1)->samples, std::vector<uint8_t>(200, 0xFF));
        EXPECT_EQ(*s.file.Resource(1024), (std::vector<uint8_t>{0, 1})) << "the layer above the paper";
        EXPECT_EQ(DocumentState(d.e), before);
        EXPECT_EQ(s.file.planes[0][5 * 20 + 5], 0x33); // the background shows through the hole
    }
    {
        // Black bits on white paper: depth 1, rows of (w + 7) / 8 bytes, the leftmost pixel in the top bit,
        // set is black.
        TPsdDoc d(10, 2);
        d.e.SetCheckerBG(false);
        CDovidLayer* l = d.Add(kLayer1Bpp, L"bits");
        l->Img1().PixelSet(0, 0, TBpp1(1));
        l->Img1().PixelSet(9, 1, TBpp1(1));
        const TSaved s = SaveAndRead(d.e, dir / "bits.psd");
        ASSERT_TRUE(s.ok);
        EXPECT_EQ((std::vector<int>{s.file.channels, s.file.depth, s.file.mode}),
                  (std::vector<int>{1, 1, 0}));
        EXPECT_EQ(s.file.planes[0], (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x40}));
    }
    {
        // A black grey layer on white paper: a greyscale file of 255 - density.
        TPsdDoc d(4, 1);
        CDovidLayer* l = d.Add(kLayer8Bpp, L"grey");
        l->Img8().PixelSet(1, 0, TBpp8(200));
        d.e.SetCheckerBG(false);
        const TSaved s = SaveAndRead(d.e, dir / "grey.psd");
        ASSERT_TRUE(s.ok);
        EXPECT_EQ((std::vector<int>{s.file.channels, s.file.depth, s.file.mode}),
                  (std::vector<int>{1, 8, 1}));
        EXPECT_EQ(s.file.planes[0], (std::vector<uint8_t>{255, 55, 255, 255}));
    }
    {
        // No layers: the paper alone is the one record; without paper there is no layer section at all
        // (readers refuse a layer info of no records). The background is the merged image.
        for (bool paper : {true, false}) {
            TPsdDoc d(3, 2);
            d.e.SetCheckerBG(!paper);
            d.e.SetBackgroundColor(TBpp32::FromWord(0xFF0A0B0Cu));
            const TSaved s = SaveAndRead(d.e, dir / "empty.psd");
            ASSERT_TRUE(s.ok);
            EXPECT_EQ(s.file.channels, 4);
            const std::vector<uint8_t> target =
                paper ? std::vector<uint8_t>{0, 0} : std::vector<uint8_t>{255, 255};
            EXPECT_EQ(*s.file.Resource(1024), target);
            EXPECT_EQ(s.file.recordCount, paper ? 1 : 0);
            EXPECT_EQ(s.file.layerSectionLength != 0, paper);
            // Transparent merged colours are stored over white.
            EXPECT_EQ(s.file.planes[0], std::vector<uint8_t>(6, paper ? 0x0A : 0xFF));
            EXPECT_EQ(s.file.planes[3], std::vector<uint8_t>(6, paper ? 0xFF : 0));
        }
    }
    {
        // A single layer whose own image is not what the canvas shows is written with layers, so that
        // the merged image is the composite.
        struct TCase
        {
            const char* what;
            std::function<void(TPsdDoc&, CDovidLayer*)> make;
            TLayerType kind = kLayer32Bpp;
        } cases[] = {
            {"hidden", [](TPsdDoc&, CDovidLayer* l) { l->SetVisible(false); }},
            {"half opacity", [](TPsdDoc&, CDovidLayer* l) { l->SetAlpha(128); }},
            {"multiply", [](TPsdDoc&, CDovidLayer* l) { l->SetMode(kBlendMul); }},
            {"clipped", [](TPsdDoc&, CDovidLayer* l) { l->SetClipping(true); }},
            {"grey in red", [](TPsdDoc&, CDovidLayer* l) { l->SetColor(TBpp32(0, 0, 255, 255)); },
             kLayer8Bpp},
            {"grey over coloured paper",
             [](TPsdDoc& d, CDovidLayer*) { d.e.SetBackgroundColor(TBpp32::FromWord(0xFF808080u)); },
             kLayer8Bpp},
            {"grey over no paper", [](TPsdDoc& d, CDovidLayer*) { d.e.SetCheckerBG(true); }, kLayer8Bpp},
            {"16-bit grey", [](TPsdDoc&, CDovidLayer*) {}, kLayer16Bpp},
            {"bits in blue", [](TPsdDoc&, CDovidLayer* l) { l->SetColor(TBpp32(255, 0, 0, 255)); },
             kLayer1Bpp},
            {"text moved", [](TPsdDoc&, CDovidLayer* l) { l->Text().SetOffset(2, 1); }, kLayerText},
        };
        for (const TCase& c : cases) {
            TPsdDoc d(6, 4);
            d.e.SetCheckerBG(false);
            CDovidLayer* l = c.kind == kLayerText ? d.e.AddLayerText(false, false) : d.Add(c.kind, L"one");
            ASSERT_NE(l, nullptr);
            if (c.kind == kLayer32Bpp || c.kind == kLayerText) TPsdDoc::Fill32(l, 0, 0, 6, 4, 0xFF000000u);
            if (c.kind == kLayer8Bpp) l->Img8().Fill(TBpp8(200));
            if (c.kind == kLayer1Bpp) l->Img1().PixelSet(2, 2, TBpp1(1));
            c.make(d, l);
            EXPECT_TRUE(CheckSaveAsLayerIncludedPSD(&d.e)) << c.what;
            const TSaved s = SaveAndRead(d.e, dir / "one.psd");
            ASSERT_TRUE(s.ok) << c.what;
            EXPECT_NE(s.file.layerSectionLength, 0u) << c.what;
            EXPECT_TRUE(SameMerged(FileRGBA(s.file), CompositeRGBA(d.e))) << c.what;
        }
    }
    {
        // A single adjustment layer has no flat image: layered, with an empty record.
        TPsdDoc d(3, 2);
        d.Add(kLayerAdjust, L"adjust");
        const TSaved s = SaveAndRead(d.e, dir / "adjust.psd");
        ASSERT_TRUE(s.ok);
        ASSERT_EQ(s.file.records.size(), 1u);
        EXPECT_EQ(s.file.records[0].Channel(0)->length, 2u);
    }
}

TEST(PSDSave, EveryPixelKindCarriesItsPixels)
{
    TPsdDoc d(16, 8);
    CDovidLayer* pen = d.Add(kLayerPen, L"pen");
    TPsdDoc::Fill32(pen, 2, 2, 3, 3, 0xFF112233u);
    CDovidLayer* grey16 = d.Add(kLayer16Bpp, L"grey16");
    grey16->SetColor(TBpp32(1, 2, 3, 255));
    grey16->Img16().PixelSet(7, 1, TBpp16(0xAB12), 65535);
    CDovidLayer* deep = d.Add(kLayer64Bpp, L"deep");
    deep->Img64().AllocTile(0, 0)->PixelSet(4, 6, TBpp64(0x1100, 0x2200, 0x3300, 0xFFFF));
    // Materials are drawn over the layer's own pixels and widen its record.
    CDovidLayer* framed = d.Add(kLayer32Bpp, L"framed");
    framed->Img32().PixelSet(1, 1, TBpp32::FromWord(0xFF0000FFu));
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(8, 2, 12, 6, 1);
    frame.Color = TBpp32::FromWord(0xFFFF0000u);
    framed->Overlay().Resize(16, 8);
    framed->Overlay().AddFrame(frame, true, true);
    ASSERT_TRUE(framed->Overlay().Exists());
    const NRECT drawn = framed->Overlay().img.ColoredRectDetail();
    ASSERT_GT(drawn.width, 0);
    TTempDir dir("psd_kinds");
    const TSaved s = SaveAndRead(d.e, dir / "kinds.psd");
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.file.records.size(), 4u);
    const TPsdRecord& m = s.file.records[3];
    EXPECT_EQ((std::vector<int>{m.top, m.left, m.bottom, m.right}),
              (std::vector<int>{1, 1, drawn.y + drawn.height, drawn.x + drawn.width}));
    const int mw = m.right - m.left;
    EXPECT_EQ(m.Channel(2)->samples[0], 0xFF); // the layer's own blue pixel at (1, 1)
    const size_t onFrame = size_t((drawn.y - 1) * mw + (drawn.x - 1));
    EXPECT_EQ(m.Channel(0)->samples[onFrame], 0xFF);
    EXPECT_EQ(m.Channel(-1)->samples[onFrame], 0xFF);
    const TPsdRecord& p = s.file.records[0];
    EXPECT_EQ((std::vector<int>{p.top, p.left, p.bottom, p.right}), (std::vector<int>{2, 2, 5, 5}));
    EXPECT_EQ(p.Channel(0)->samples, std::vector<uint8_t>(9, 0x11));
    const TPsdRecord& g = s.file.records[1];
    EXPECT_EQ((std::vector<int>{g.top, g.left, g.bottom, g.right}), (std::vector<int>{1, 7, 2, 8}));
    EXPECT_EQ(g.Channel(-1)->samples, std::vector<uint8_t>{0xAB});
    EXPECT_EQ(g.Channel(0)->samples, std::vector<uint8_t>{3});
    const TPsdRecord& q = s.file.records[2];
    EXPECT_EQ(q.Channel(1)->samples, std::vector<uint8_t>{0x22});
}

TEST(PSDSave, OnePassMergedImageEqualsThePerPlaneRoad)
{
    TPsdDoc d(300, 260);
    for (int i = 0; i < 20; ++i) {
        CDovidLayer* l = d.Add(i % 5 == 4 ? kLayer8Bpp : kLayer32Bpp, L"l" + std::to_wstring(i));
        l->SetMode(TBlendMode(1 + i % 20));
        l->SetAlpha(uint8_t(120 + 6 * i));
        for (int y = 0; y < 260; y += 1 + i % 3)
            for (int x = (i * 13) % 50; x < 300; x += 2 + i % 4) {
                if (l->Is8Bpp())
                    l->Img8().PixelSet(x, y, TBpp8((x + y * i) % 256));
                else
                    l->Img32().PixelSet(x, y,
                                        TBpp32::FromWord(0x80000000u | uint32_t(x * 2654435761u + y * i)));
            }
    }
    d.e.SetCheckerBG(false);
    TTempDir dir("psd_merged");
    std::vector<uint8_t> files[2];
    for (int road = 0; road < 2; ++road) {
        CSavePSD w;
        w.mergedOnePass = road == 0;
        const std::string path = dir / ("m" + std::to_string(road) + ".psd");
        ASSERT_TRUE(w.Save(utf8_to_nstring(path), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
        files[road] = ReadBytes(path);
    }
    EXPECT_EQ(files[0], files[1]);
    const TPsdFile f = ParsePsd(files[0]);
    EXPECT_EQ(f.planes, Composite(d.e));
}

TEST(PSDSave, FailedSaveKeepsTheOldFile)
{
    TTempDir dir("psd_fail");
    const std::string path = dir / "old.psd";
    std::ofstream(path, std::ios::binary) << "previous content";
    TPsdDoc d(8, 8);
    TPsdDoc::Fill32(d.Add(kLayer32Bpp, L"a"), 1, 1, 2, 2, 0xFF000000u);
    for (int step : {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        gPSDFailStepForTests = step;
        CSavePSD w;
        EXPECT_FALSE(w.Save(utf8_to_nstring(path), &d.e, nullptr, TPSDJpegEncoder(), nullptr)) << step;
        EXPECT_FALSE(SavePSD_CMYK(utf8_to_nstring(path), &d.e, nullptr, TPSDJpegEncoder(), nullptr)) << step;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous content") << step;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.psd"}) << step;
    }
    gPSDFailStepForTests = CSafeSave::kStepNone;
    // A folder that does not exist: nothing is opened, the log says so.
    CSavePSD w;
    EXPECT_FALSE(w.Save(utf8_to_nstring(dir / "missing/x.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
    EXPECT_EQ(w.Log().back(), "OpenWrite: failed");
    EXPECT_FALSE(
        SavePSD_CMYK(utf8_to_nstring(dir / "missing/x.psd"), &d.e, nullptr, TPSDJpegEncoder(), nullptr));
}

TEST(PSDSave, SavingLeavesTheDocumentAsItWas)
{
    TGoldenDoc d;
    d.e.PushEditID();
    TPsdDoc::Fill32(d.folder, 0, 0, 4, 4, 0xFF00FF00u); // a folder's own image is not the file's business
    const std::string before = DocumentState(d.e);
    TTempDir dir("psd_same");
    ASSERT_TRUE(SaveAndRead(d.e, dir / "s.psd").ok);
    EXPECT_EQ(DocumentState(d.e), before);
}

namespace {

// The peer's layers in the order of the document's table (children before their folder, no dividers),
// with the index of each entry's folder in the same list (-1 at the top level).
void FlattenPeer(const picojson::array& list, std::vector<const picojson::value*>& out,
                 std::vector<int>& parents, int parent = -1)
{
    for (const picojson::value& v : list) {
        if (v.get("group").get<bool>()) {
            const size_t first = out.size();
            FlattenPeer(v.get("children").get<picojson::array>(), out, parents, -2);
            for (size_t i = first; i < out.size(); ++i)
                if (parents[i] == -2) parents[i] = int(out.size());
        }
        out.push_back(&v);
        parents.push_back(parent);
    }
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes)
        s += kHex[b >> 4], s += kHex[b & 15];
    return s;
}

// A pixel of a layer's own image, as straight R, G, B, A: the kinds drawn in their layer colour give that
// colour with their values as its alpha.
TBpp32 OwnPixel(const CDovidLayer& l, int x, int y)
{
    if (l.Type32()) return l.Img32().PixelGet(x, y);
    if (l.Is64Bpp()) {
        const TBpp64 p = l.Img64().PixelGet(x, y);
        return TBpp32(uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8), uint8_t(p.a >> 8));
    }
    const TBpp32 c = l.Color();
    uint8_t a = 0;
    if (l.Is8Bpp()) a = l.Img8().PixelGet(x, y);
    if (l.Is16Bpp()) a = uint8_t(l.Img16().PixelGet(x, y) >> 8);
    if (l.Is1Bpp()) a = l.Img1().PixelGet(x, y) ? 255 : 0;
    return TBpp32(c.b, c.g, c.r, a);
}

// What the document shows of a layer in canvas coordinates: the box of its pixels that are not fully
// transparent (left, top, right, bottom) and their R, G, B, A bytes.
struct TShown
{
    std::vector<int> box{0, 0, 0, 0};
    std::vector<uint8_t> rgba;
};

TShown Shown(const CDovidLayer& l)
{
    const int w = l.Type32() ? l.Img32().width : l.Width(), h = l.Type32() ? l.Img32().height : l.Height();
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (OwnPixel(l, x, y).a)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = x + 1 > x1 ? x + 1 : x1,
                y1 = std::max(y1, y + 1);
    TShown s;
    if (x1 <= x0) return s;
    const int dx = l.OfsX() + (l.IsText() ? l.Text().OfsX() : 0);
    const int dy = l.OfsY() + (l.IsText() ? l.Text().OfsY() : 0);
    s.box = {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const TBpp32 p = OwnPixel(l, x, y);
            s.rgba.insert(s.rgba.end(), {p.r, p.g, p.b, p.a});
        }
    return s;
}

// The peer's name of each blend mode the documents below use.
std::string PeerMode(TBlendMode m)
{
    switch (m) {
    case kBlendMul:
        return "MULTIPLY";
    case kBlendScreen:
        return "SCREEN";
    case kBlendThrough:
        return "PASS_THROUGH";
    default:
        return "NORMAL";
    }
}

} // namespace

// Independent readers see what the document holds and shows: psd-tools every layer (tree, properties,
// pixels, masks) against the document's own layers, psd-tools and ImageMagick the merged image against
// the document's composite, for the golden document and for every kind of file the writer makes.
TEST(PSDPeers, ReadersSeeTheDocumentsLayersAndComposite)
{
    TTempDir dir("psd_peers");
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<TPsdDoc>> docs;
    auto save = [&](std::unique_ptr<TPsdDoc> d, const std::string& name, bool rgbOnly = false) {
        paths.push_back(dir / (name + ".psd"));
        ASSERT_TRUE(SaveAndRead(d->e, paths.back(), rgbOnly).ok) << name;
        docs.push_back(std::move(d));
    };
    auto single = [](TLayerType kind, bool paper = true) {
        auto d = std::make_unique<TPsdDoc>(40, 30);
        d->e.SetCheckerBG(!paper);
        d->Add(kind, L"one");
        return d;
    };
    {
        auto g = std::make_unique<TGoldenDoc>();
        g->e.SetCheckerBG(false);
        save(std::move(g), "golden");
    }
    save(std::make_unique<TGoldenDoc>(), "golden-no-paper");
    for (bool rgbOnly : {false, true}) {
        auto d = single(kLayer32Bpp);
        TPsdDoc::Fill32(d->e.LayerAt(0), 0, 0, 40, 30, 0xFF102030u);
        TPsdDoc::Fill32(d->e.LayerAt(0), 3, 4, 5, 6, 0xFFC0B0A0u);
        save(std::move(d), rgbOnly ? "rgb" : "rgba", rgbOnly);
    }
    {
        auto d = single(kLayer32Bpp);
        TPsdDoc::Fill32(d->e.LayerAt(0), 2, 2, 9, 5, 0xC0102030u);
        d->e.SetBackgroundColor(TBpp32::FromWord(0xFF336699u));
        save(std::move(d), "background");
    }
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp}) {
        auto d = single(kind);
        CDovidLayer* l = d->e.LayerAt(0);
        for (int x = 0; x < 40; x += 2) {
            if (kind == kLayer1Bpp) l->Img1().PixelSet(x, 1, TBpp1(1));
            if (kind == kLayer8Bpp) l->Img8().PixelSet(x, 1, TBpp8(6 * x));
            if (kind == kLayer16Bpp) l->Img16().PixelSet(x, 1, TBpp16(1500 * x), 65535);
        }
        save(std::move(d), "grey" + std::to_string(kind));
    }
    {
        auto d = single(kLayer64Bpp);
        CImage64* tile = d->e.LayerAt(0)->Img64().AllocTile(0, 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                tile->PixelSet(x, y, TBpp64(uint16_t(x * 1500), 0x80FF, uint16_t(y * 2000 + 0x7F), 0xFFFF));
        save(std::move(d), "deep");
    }
    {
        // A hidden black layer on white paper shows white; a pen layer at half opacity shows half.
        auto d = single(kLayer32Bpp);
        TPsdDoc::Fill32(d->e.LayerAt(0), 0, 0, 40, 30, 0xFF000000u);
        d->e.LayerAt(0)->SetVisible(false);
        save(std::move(d), "hidden");
        d = single(kLayerPen);
        TPsdDoc::Fill32(d->e.LayerAt(0), 0, 0, 40, 15, 0xFF112233u);
        d->e.LayerAt(0)->SetAlpha(128);
        save(std::move(d), "pen-half");
    }
    {
        // A text layer's image stands at its own offset.
        auto d = std::make_unique<TPsdDoc>(40, 30);
        d->e.SetCheckerBG(false);
        CDovidLayer* t = d->e.AddLayerText(false, false);
        ASSERT_NE(t, nullptr);
        t->SetName(L"text");
        ASSERT_TRUE(t->Img32().Resize(12, 6));
        TPsdDoc::Fill32(t, 0, 0, 12, 6, 0xFF0000FFu);
        t->Text().SetOffset(20, 10);
        save(std::move(d), "text");
    }
    {
        // Masks that hide nothing, enabled and not, beside one that hides part of its layer; no paper, so
        // the merged image has transparency.
        auto d = std::make_unique<TPsdDoc>(20, 10);
        for (int i = 0; i < 3; ++i) {
            CDovidLayer* l = d->Add(kLayer32Bpp, L"m" + std::to_wstring(i));
            TPsdDoc::Fill32(l, 2 * i, 1, 6, 6, 0x80FF8000u + uint32_t(i));
            CDovidLayerMask* m = l->CreateMask();
            ASSERT_NE(m, nullptr);
            if (i == 1) m->Enabled = false;
            if (i == 2) {
                m->img.PixelSet(5, 2, TBpp16(65535), 65535);
                m->img.PixelSet(7, 4, TBpp16(257 * 100), 65535);
            }
        }
        d->e.LayerAt(1)->SetMode(kBlendScreen);
        save(std::move(d), "masks");
    }
    {
        auto d = std::make_unique<TPsdDoc>(16, 8);
        TPsdDoc::Fill32(d->Add(kLayerPen, L"pen"), 2, 2, 3, 3, 0xFF112233u);
        d->Add(kLayer16Bpp, L"grey16")->Img16().PixelSet(7, 1, TBpp16(0xAB12), 65535);
        d->Add(kLayerAdjust, L"adjust");
        save(std::move(d), "kinds");
    }
    {
        auto d = std::make_unique<TPsdDoc>(5, 4);
        d->e.SetCheckerBG(false);
        save(std::move(d), "empty-paper");
    }
    save(std::make_unique<TPsdDoc>(5, 4), "empty");

    int status = -1;
    std::string command = "/usr/bin/python3 " + PeerScript() + " --merged";
    for (const std::string& p : paths)
        command += " '" + p + "'";
    // Its warnings (a block of ours it does not know) go to its error output.
    const std::string json = RunCommand(command + " 2>'" + (dir / "peer.err") + "'", &status);
    ASSERT_EQ(status, 0) << json << RunCommand("cat '" + (dir / "peer.err") + "'");
    picojson::value v;
    ASSERT_TRUE(picojson::parse(v, json).empty()) << json;
    const picojson::array& files = v.get<picojson::array>();
    ASSERT_EQ(files.size(), paths.size());

    for (size_t n = 0; n < paths.size(); ++n) {
        CDovidEngine& e = docs[n]->e;
        const picojson::value& peer = files[n];
        SCOPED_TRACE(paths[n]);
        std::vector<const picojson::value*> layers;
        std::vector<int> parents;
        FlattenPeer(peer.get("layers").get<picojson::array>(), layers, parents);
        const bool flat = !CheckSaveAsLayerIncludedPSD(&e);
        // The paper is the bottom record of a layered file.
        const int paper = !flat && !e.CheckerBG() ? 1 : 0;
        if (flat) {
            EXPECT_TRUE(layers.empty());
        } else {
            ASSERT_EQ(layers.size(), size_t(e.LayerCount() + paper));
        }
        if (paper) {
            const picojson::value& bg = *layers[0];
            EXPECT_EQ(bg.get("name").to_str(), "BG");
            const TBpp32 c = e.BackgroundColor();
            std::vector<uint8_t> rgba;
            for (int k = 0; k < e.Width() * e.Height(); ++k)
                rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
            EXPECT_EQ(bg.get("pixels").get("hex").to_str(), Hex(rgba));
        }
        for (int i = 0; !flat && i < e.LayerCount(); ++i) {
            const CDovidLayer& l = *e.LayerAt(i);
            const picojson::value& p = *layers[size_t(i + paper)];
            SCOPED_TRACE(nstring_to_utf8(l.Name()));
            EXPECT_EQ(p.get("name").to_str(), nstring_to_utf8(l.Name()));
            EXPECT_EQ(p.get("group").get<bool>(), l.IsFolder());
            EXPECT_EQ(p.get("opacity").get<double>(), l.Alpha());
            EXPECT_EQ(p.get("hidden").get<bool>(), !l.Visible());
            EXPECT_EQ(p.get("protected").get<bool>(), l.ProtectAlpha());
            EXPECT_EQ(p.get("clipping").get<bool>(), l.Clipping());
            EXPECT_EQ(p.get("mode").to_str(), PeerMode(l.Mode()));
            const int parent = l.ParentID() < 0 ? -1 : e.FindLayerIndexByID(l.ParentID()) + paper;
            EXPECT_EQ(parents[size_t(i + paper)], parent);
            if (!l.IsFolder()) {
                const TShown want = Shown(l);
                if (want.rgba.empty()) {
                    EXPECT_FALSE(p.contains("pixels"));
                } else {
                    const picojson::array box = p.get("box").get<picojson::array>();
                    std::vector<int> got;
                    for (const picojson::value& b : box)
                        got.push_back(int(b.get<double>()));
                    EXPECT_EQ(got, want.box);
                    EXPECT_EQ(p.get("pixels").get("hex").to_str(), Hex(want.rgba));
                }
            }
            // A mask is the peer's when it hides something; one that hides nothing stays in our own block.
            const NRECT hidden = l.HasMask() ? l.Mask()->img.ColoredRectDetail() : NRECT();
            ASSERT_EQ(p.contains("mask"), hidden.width > 0);
            if (hidden.width > 0) {
                const picojson::value& m = p.get("mask");
                EXPECT_EQ(m.get("disabled").get<bool>(), !l.Mask()->Enabled);
                EXPECT_EQ(m.get("default").get<double>(), 255);
                std::vector<uint8_t> shown;
                for (int y = hidden.y; y < hidden.y + hidden.height; ++y)
                    for (int x = hidden.x; x < hidden.x + hidden.width; ++x) {
                        const uint8_t a = uint8_t((65535 - l.Mask()->img.PixelGet(x, y)) >> 8);
                        shown.insert(shown.end(), {a, a, a, 255});
                    }
                EXPECT_EQ(m.get("pixels").get("hex").to_str(), Hex(shown));
            }
        }

        // The merged image is the composite, in both readers. A document without layers or paper has no
        // layer record to say that its merged image is transparent: readers see its colour planes.
        const std::vector<uint8_t> composite = CompositeRGBA(e);
        const bool noTransparency = e.LayerCount() == 0 && e.CheckerBG();
        const std::string raw =
            RunCommand("convert '" + paths[n] + "[0]' -depth 8 rgba:- 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        if (!noTransparency) {
            EXPECT_TRUE(SameMerged(std::vector<uint8_t>(raw.begin(), raw.end()), composite)) << "ImageMagick";
            EXPECT_TRUE(SameMerged(Unhex(peer.get("merged").get("hex").to_str()), composite)) << "psd-tools";
        }
    }

    // The golden document's tree in detail.
    const picojson::array& top = files[1].get("layers").get<picojson::array>();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].get("name").to_str(), "paper");
    const picojson::value& group = top[1];
    EXPECT_EQ(group.get("section").get<double>(), 2);
    const picojson::array& kids = group.get("children").get<picojson::array>();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].get("name").to_str(), "ink");
    EXPECT_TRUE(kids[0].get("clipping").get<bool>());
    EXPECT_TRUE(kids[0].get("mask").get("disabled").get<bool>());
    EXPECT_EQ(top[2].get("name").to_str(), "\u65E5\u672C\u8A9E \U0001F600");
}
