#include "formats/codec/psd_save.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <fstream>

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
        EXPECT_EQ(s.file.recordCount, int(c.records.size())) << c.what;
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
        EXPECT_EQ(*s.file.Resource(1024), (std::vector<uint8_t>{0, 0}));
        EXPECT_EQ(DocumentState(d.e), before);
        EXPECT_EQ(s.file.planes[0][5 * 20 + 5], 0x33); // the background shows through the hole
    }
    {
        // One bit: depth 1, rows of (w + 7) / 8 bytes, the leftmost pixel in the top bit, set is black.
        TPsdDoc d(10, 2);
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
        // Grey layers of 8 and 16 bits: a greyscale file of 255 - density.
        for (TLayerType kind : {kLayer8Bpp, kLayer16Bpp}) {
            TPsdDoc d(4, 1);
            CDovidLayer* l = d.Add(kind, L"grey");
            if (kind == kLayer8Bpp)
                l->Img8().PixelSet(1, 0, TBpp8(200));
            else
                l->Img16().PixelSet(1, 0, TBpp16(0xC8FF), 65535);
            const TSaved s = SaveAndRead(d.e, dir / "grey.psd");
            ASSERT_TRUE(s.ok) << kind;
            EXPECT_EQ((std::vector<int>{s.file.channels, s.file.depth, s.file.mode}),
                      (std::vector<int>{1, 8, 1}));
            EXPECT_EQ(s.file.planes[0], (std::vector<uint8_t>{255, 55, 255, 255})) << kind;
        }
    }
    {
        // No layers: layered, target 0xFFFF, no records, the background as the merged image.
        TPsdDoc d(3, 2);
        d.e.SetCheckerBG(false);
        d.e.SetBackgroundColor(TBpp32::FromWord(0xFF0A0B0Cu));
        const TSaved s = SaveAndRead(d.e, dir / "empty.psd");
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.file.channels, 4);
        EXPECT_EQ(*s.file.Resource(1024), (std::vector<uint8_t>{0xFF, 0xFF}));
        EXPECT_EQ(s.file.recordCount, 0);
        EXPECT_EQ(s.file.planes[0], std::vector<uint8_t>(6, 0x0A));
        EXPECT_EQ(s.file.planes[3], std::vector<uint8_t>(6, 0xFF));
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

// Our records in the order psd-tools lists its tree flattened (children before their folder, no
// dividers), with the peer's entry of each.
void FlattenPeer(const picojson::array& list, std::vector<const picojson::value*>& out)
{
    for (const picojson::value& v : list) {
        if (v.get("group").get<bool>()) FlattenPeer(v.get("children").get<picojson::array>(), out);
        out.push_back(&v);
    }
}

std::string Utf8(const std::u16string& units)
{
    nstring text;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        text += nchar(c);
    }
    return nstring_to_utf8(text);
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes)
        s += kHex[b >> 4], s += kHex[b & 15];
    return s;
}

// The merged image of our file as RGBA bytes, the way a reader shows it.
std::vector<uint8_t> MergedRGBA(const TPsdFile& f)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < f.width * f.height; ++i) {
        if (f.mode == 3) {
            for (int c = 0; c < 3; ++c)
                out.push_back(f.planes[size_t(c)][size_t(i)]);
            out.push_back(f.channels == 4 ? f.planes[3][size_t(i)] : 255);
        } else {
            uint8_t g = 0;
            if (f.mode == 0) {
                const int x = i % f.width, y = i / f.width;
                const uint8_t byte = f.planes[0][size_t(y * ((f.width + 7) / 8) + x / 8)];
                g = (byte >> (7 - x % 8)) & 1 ? 0 : 255;
            } else {
                g = f.planes[0][size_t(i)];
            }
            out.insert(out.end(), {g, g, g, 255});
        }
    }
    return out;
}

} // namespace

// Independent readers see what we wrote, for the golden document and for every kind of file the writer
// makes: psd-tools the tree, properties and layer pixels; ImageMagick the merged image, which for a
// layered file equals our composite.
TEST(PSDPeers, ReadersSeeOurLayersAndMergedImages)
{
    TTempDir dir("psd_peers");
    std::vector<std::string> paths;
    std::vector<TSaved> saved;
    std::vector<std::unique_ptr<TPsdDoc>> docs;
    auto save = [&](std::unique_ptr<TPsdDoc> d, const std::string& name, bool rgbOnly = false) {
        paths.push_back(dir / (name + ".psd"));
        saved.push_back(SaveAndRead(d->e, paths.back(), rgbOnly));
        ASSERT_TRUE(saved.back().ok) << name;
        docs.push_back(std::move(d));
    };
    {
        auto g = std::make_unique<TGoldenDoc>();
        g->e.SetCheckerBG(false);
        save(std::move(g), "golden");
    }
    for (bool rgbOnly : {false, true}) {
        auto d = std::make_unique<TPsdDoc>(20, 10);
        TPsdDoc::Fill32(d->Add(kLayer32Bpp, L"full"), 0, 0, 20, 10, 0xFF102030u);
        save(std::move(d), rgbOnly ? "rgb" : "rgba", rgbOnly);
    }
    {
        auto d = std::make_unique<TPsdDoc>(20, 10);
        TPsdDoc::Fill32(d->Add(kLayer32Bpp, L"holes"), 2, 2, 9, 5, 0xC0102030u);
        d->e.SetCheckerBG(false);
        d->e.SetBackgroundColor(TBpp32::FromWord(0xFF336699u));
        save(std::move(d), "background");
    }
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp}) {
        auto d = std::make_unique<TPsdDoc>(11, 3);
        CDovidLayer* l = d->Add(kind, L"flat");
        for (int x = 0; x < 11; x += 2) {
            if (kind == kLayer1Bpp) l->Img1().PixelSet(x, 1, TBpp1(1));
            if (kind == kLayer8Bpp) l->Img8().PixelSet(x, 1, TBpp8(20 * x));
            if (kind == kLayer16Bpp) l->Img16().PixelSet(x, 1, TBpp16(5000 * x), 65535);
        }
        save(std::move(d), "flat" + std::to_string(kind));
    }
    {
        auto d = std::make_unique<TPsdDoc>(16, 8);
        TPsdDoc::Fill32(d->Add(kLayerPen, L"pen"), 2, 2, 3, 3, 0xFF112233u);
        d->Add(kLayer16Bpp, L"grey16")->Img16().PixelSet(7, 1, TBpp16(0xAB12), 65535);
        d->Add(kLayerAdjust, L"adjust");
        save(std::move(d), "kinds");
    }
    save(std::make_unique<TPsdDoc>(5, 4), "empty");

    int status = -1;
    std::string command = "/usr/bin/python3 " + PeerScript();
    for (const std::string& p : paths)
        command += " '" + p + "'";
    const std::string json = RunCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << json;
    picojson::value v;
    ASSERT_TRUE(picojson::parse(v, json).empty()) << json;
    const picojson::array& files = v.get<picojson::array>();
    ASSERT_EQ(files.size(), paths.size());

    for (size_t n = 0; n < paths.size(); ++n) {
        const TPsdFile& ours = saved[n].file;
        const picojson::value& peer = files[n];
        EXPECT_EQ(peer.get("channels").get<double>(), ours.channels) << paths[n];
        EXPECT_EQ(peer.get("mode").get<double>(), ours.mode) << paths[n];
        std::vector<const picojson::value*> layers;
        FlattenPeer(peer.get("layers").get<picojson::array>(), layers);
        std::vector<const TPsdRecord*> records;
        for (const TPsdRecord& r : ours.records)
            if (r.section != 3) records.push_back(&r);
        ASSERT_EQ(layers.size(), records.size()) << paths[n];
        for (size_t i = 0; i < records.size(); ++i) {
            const TPsdRecord& r = *records[i];
            const picojson::value& l = *layers[i];
            EXPECT_EQ(l.get("name").to_str(), Utf8(r.unicode)) << paths[n] << " " << i;
            EXPECT_EQ(l.get("blend").to_str(), r.key) << paths[n] << " " << i;
            EXPECT_EQ(l.get("opacity").get<double>(), r.opacity) << paths[n] << " " << i;
            EXPECT_EQ(l.get("hidden").get<bool>(), (r.flags & 2) != 0) << paths[n] << " " << i;
            EXPECT_EQ(l.get("protected").get<bool>(), (r.flags & 1) != 0) << paths[n] << " " << i;
            if (r.section < 0 && r.right > r.left && r.bottom > r.top) {
                const picojson::array box = l.get("box").get<picojson::array>();
                EXPECT_EQ(box[0].get<double>(), r.left) << paths[n] << " " << i;
                EXPECT_EQ(box[1].get<double>(), r.top) << paths[n] << " " << i;
                std::vector<uint8_t> rgba;
                for (size_t k = 0; k < r.Channel(0)->samples.size(); ++k)
                    for (int id : {0, 1, 2, -1})
                        rgba.push_back(r.Channel(id)->samples[k]);
                EXPECT_EQ(l.get("pixels").get("hex").to_str(), Hex(rgba)) << paths[n] << " " << i;
            }
        }

        // ImageMagick's first image of a file is its merged image.
        const std::string raw =
            RunCommand("convert '" + paths[n] + "[0]' -depth 8 rgba:- 2>/dev/null", &status);
        ASSERT_EQ(status, 0) << paths[n];
        // The layer count is written positive, so a reader takes a layered file's fourth merged plane for
        // an extra channel rather than the merged transparency: compare colours there.
        std::vector<uint8_t> seen(raw.begin(), raw.end()), want = MergedRGBA(ours);
        if (ours.layerSectionLength && seen.size() == want.size())
            for (size_t k = 3; k < seen.size(); k += 4)
                seen[k] = want[k];
        EXPECT_EQ(seen, want) << paths[n];
        if (ours.layerSectionLength) {
            std::vector<uint8_t> composite;
            const std::vector<std::vector<uint8_t>> planes = Composite(docs[n]->e);
            for (size_t k = 0; k < planes[0].size(); ++k)
                for (int c = 0; c < 4; ++c)
                    composite.push_back(planes[size_t(c)][k]);
            EXPECT_EQ(MergedRGBA(ours), composite) << paths[n];
        }
    }

    // The golden document's tree in detail.
    const picojson::array& top = files[0].get("layers").get<picojson::array>();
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
