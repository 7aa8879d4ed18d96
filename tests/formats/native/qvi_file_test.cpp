/*
 * Saves whole documents as a QVI pair, an XML description and a companion with the pixel entries,
 * and opens them again; two tests cover the QVP format as well. Documents are built in memory,
 * stored in a temporary folder and opened into a second engine, whose layers and pixels are then
 * compared. Other tests edit or handwrite the XML and the companion to check offsets, ids, damage
 * and repeated entries. Saves are also made to fail at chosen steps or are killed midway, after
 * which a usable pair must remain. The element hooks, the injected failure and the worker limit
 * are process-wide, so a test that changes one restores it before an assertion can end the test
 * early.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "engine/stroke/stroke_engine.h"
#include "formats/native/qvi_element_hooks.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_beyond.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/crash_harness.h"
#include "tests/formats/resource/brush_fixture.h"
#include "tests/support/cpu_time.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/packer.h"
#include "vesk/core/simd.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using test::Diff;
using test::FillRect;
using test::FillTilesWithNoise;
using test::FirstPixelBeyondTheImage;
using test::Put;
using Bytes = std::vector<char>;

// The base class builds UTF-8 paths; this operator converts them to the nstring that the file
// functions take. It hides the base operator, which is therefore called by its qualified name.
struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_qvi") {}
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

// A file that cannot be opened gives an empty vector instead of an error, so comparing it with
// expected contents still fails.
Bytes Load(const nstring& path)
{
    std::ifstream f(nstring_to_utf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter text leaves no tail of the earlier contents. Binary mode keeps
// every byte as given.
void Store(const nstring& path, const std::string& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A document owning its tool state.
struct Doc
{
    // Must stay above the engine: members are initialised in the order of declaration, and the
    // engine is constructed from this one.
    CDovidEngineParam param;
    CDovidEngine e{param};
};

// Picks the engine call that matches the kind and names the new layer. The result is null for a
// kind not listed or when the engine returns no layer.
CDovidLayer* Add(CDovidEngine& e, TLayerType type, const wchar_t* name)
{
    CDovidLayer* l = nullptr;
    switch (type) {
    case kLayer64Bpp:
        l = e.AddLayer64(false, false);
        break;
    case kLayer32Bpp:
        l = e.AddLayer32(false, false);
        break;
    case kLayer16Bpp:
        l = e.AddLayer16(false, false, 0);
        break;
    case kLayer8Bpp:
        l = e.AddLayer8(false, false, 0);
        break;
    case kLayer1Bpp:
        l = e.AddLayer1(false, false);
        break;
    case kLayerText:
        l = e.AddLayerText(false, false);
        break;
    case kLayerVector:
        l = e.AddLayerVector(false, false);
        break;
    case kLayerFolder:
        l = e.AddLayerFolder(false, false);
        break;
    case kLayerPen:
        l = e.AddLayerPen(false, false);
        break;
    case kLayerAdjust:
        l = e.AddLayerAdjust(false, false);
        break;
    default:
        break;
    }
    if (l) l->SetName(name);
    return l;
}

// One layer of every kind, pixels in each raster kind (a single pixel, a full tile of one colour and a
// partial tile), a folder holding two layers, tile-aligned offsets and the document's settings.
void BuildEveryKind(CDovidEngine& e)
{
    // With tiles of 128 pixels this canvas needs 3 x 2 tiles. The right column holds 300 - 256 =
    // 44 columns of the image and the bottom row 200 - 128 = 72 rows, so partial tiles occur on
    // both edges.
    e.Initialize(300, 200);
    e.SetDpi(350);
    e.SetCheckerBG(false);
    e.SetBackgroundColor(TBpp32::FromWord(0xFF102030));
    CSnapData ruler;
    ruler.kind = 2;
    ruler.name = L"rings";
    ruler.center = CVector2<int32_t>(40, 50);
    e.snaps = {ruler};
    e.guides = {CDovidGuideData{1, 64.5, TBpp32::FromWord(0xFF00FF00)}};
    e.Animation()->SetFps(12);
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        // Little CMS is called twice: with a null buffer it reports the size, and the second call
        // fills a buffer of that size.
        cmsSaveProfileToMem(srgb, nullptr, &size);
        std::vector<uint8_t> bytes(size);
        cmsSaveProfileToMem(srgb, bytes.data(), &size);
        cmsCloseProfile(srgb);
        EXPECT_TRUE(e.CMS()->OpenProfileRGB(bytes.data(), unsigned(bytes.size())));
    }

    CDovidLayer* c32 = Add(e, kLayer32Bpp, L"colour");
    Put(c32->Img32(), 3, 4, TBpp32::FromWord(0x80FF0000));
    // Covers exactly the second tile of the top row, x 128 to 255 and y 0 to 127, giving a tile of
    // one colour. The next rectangle lies inside a single tile and leaves it partly filled.
    FillRect(c32->Img32(), NRECT(128, 0, 128, 128), TBpp32::FromWord(0xFF00FF00));
    FillRect(c32->Img32(), NRECT(10, 150, 30, 20), TBpp32::FromWord(0xFF0000FF));
    c32->SetAlpha(128);
    // Gives one layer a mask with a 16-bit value, so the comparison has a mask to check as well as
    // layers without one.
    Put(c32->CreateMask(300, 200)->img, 9, 9, TBpp16(4321));
    c32->SetMode(kBlendAdd);
    c32->SetLumi(0);

    CDovidLayer* c64 = Add(e, kLayer64Bpp, L"deep");
    // The last pixel of the canvas, in the corner tile that the image covers only partly.
    Put(c64->Img64(), 299, 199, TBpp64(1, 2, 3, 65535));
    FillRect(c64->Img64(), NRECT(0, 128, 128, 72), TBpp64(40000, 0, 0, 65535));

    CDovidLayer* g16 = Add(e, kLayer16Bpp, L"grey16");
    Put(g16->Img16(), 7, 7, TBpp16(12345));
    FillRect(g16->Img16(), NRECT(130, 130, 20, 20), TBpp16(65535));

    CDovidLayer* g8 = Add(e, kLayer8Bpp, L"grey8");
    Put(g8->Img8(), 1, 1, TBpp8(200));
    g8->SetColor(TBpp32::FromWord(0xFF112233));
    g8->SetHalftone(1, 85, true);

    CDovidLayer* b1 = Add(e, kLayer1Bpp, L"lines");
    FillRect(b1->Img1(), NRECT(5, 5, 100, 3), TBpp1(1));
    b1->SetColor(TBpp32::FromWord(0xFF445566));
    b1->SetVisible(false);
    b1->SetLocked(true);

    CDovidLayer* folder = Add(e, kLayerFolder, L"group");
    folder->SetOpenFolder(false);
    CDovidLayer* inner = Add(e, kLayer32Bpp, L"inside");
    inner->SetParentID(folder->ID());
    inner->SetClipping(true);
    inner->SetUIColor(TBpp32::FromWord(0xFFAABBCC));
    // A layer reaching past the canvas on tile boundaries keeps its offsets.
    inner->Resize(512, 256);
    inner->SetOffset(-128, 0);
    // Layer coordinates: with the offset of -128 this is canvas position (172, 100), in a layer
    // that starts left of the canvas.
    Put(inner->Img32(), 300, 100, TBpp32::FromWord(0xFFFFFFFF));

    CDovidLayer* text = Add(e, kLayerText, L"words");
    text->Text().SetOffset(12, 34);
    Put(text->Img32(), 20, 20, TBpp32::FromWord(0xFF000000));
    Add(e, kLayerVector, L"shapes")->Vector().SetCount(5);
    Add(e, kLayerPen, L"ink");
    Add(e, kLayerAdjust, L"tone");
    // Index 4 is the 1-bit layer. The active index and the selection of the opened document are
    // checked against it.
    e.SetActive(4);
}

// The first document is the expected one. A failed ASSERT in here leaves only this function, so
// the calling test carries on. Pen and adjustment layers have no case in the switch and are
// compared by their common properties alone.
void ExpectSameLayers(const CDovidEngine& a, const CDovidEngine& b)
{
    ASSERT_EQ(a.LayerCount(), b.LayerCount());
    for (int i = 0; i < a.LayerCount(); ++i) {
        const CDovidLayer& x = *a.LayerAt(i);
        const CDovidLayer& y = *b.LayerAt(i);
        SCOPED_TRACE(nstring_to_utf8(x.Name()));
        EXPECT_EQ(y.Type(), x.Type());
        EXPECT_EQ(y.Name(), x.Name());
        EXPECT_EQ(y.ID(), x.ID());
        EXPECT_EQ(y.ParentID(), x.ParentID());
        EXPECT_EQ(y.OfsX(), x.OfsX());
        EXPECT_EQ(y.OfsY(), x.OfsY());
        EXPECT_EQ(y.Alpha(), x.Alpha());
        EXPECT_EQ(y.Mode(), x.Mode());
        EXPECT_EQ(y.Lumi(), x.Lumi());
        EXPECT_EQ(y.Visible(), x.Visible());
        EXPECT_EQ(y.Locked(), x.Locked());
        EXPECT_EQ(y.Clipping(), x.Clipping());
        EXPECT_EQ(y.UIColor().Word(), x.UIColor().Word());
        // Opening a whole document leaves no layer marked as new, in contrast to the add mode,
        // where the added layers are.
        EXPECT_FALSE(y.IsNew());
        ASSERT_EQ(y.HasMask(), x.HasMask());
        if (x.HasMask()) {
            // Diff returns an empty string for equal images and a description otherwise, so a
            // failure prints what differs.
            EXPECT_EQ(Diff(y.Mask()->img, x.Mask()->img), "");
        }
        switch (x.Type()) {
        case kLayer64Bpp:
            EXPECT_EQ(Diff(y.Img64(), x.Img64()), "");
            break;
        case kLayer32Bpp:
        case kLayerText:
            EXPECT_EQ(Diff(y.Img32(), x.Img32()), "");
            break;
        case kLayer16Bpp:
            EXPECT_EQ(Diff(y.Img16(), x.Img16()), "");
            break;
        case kLayer8Bpp:
            EXPECT_EQ(Diff(y.Img8(), x.Img8()), "");
            EXPECT_EQ(y.Color().Word(), x.Color().Word());
            EXPECT_EQ(y.HalftoneType(), x.HalftoneType());
            EXPECT_EQ(y.HalftoneLine(), x.HalftoneLine());
            break;
        case kLayer1Bpp:
            EXPECT_EQ(Diff(y.Img1(), x.Img1()), "");
            EXPECT_EQ(y.Color().Word(), x.Color().Word());
            break;
        case kLayerFolder:
            EXPECT_EQ(y.OpenFolder(), x.OpenFolder());
            break;
        case kLayerVector:
            EXPECT_EQ(y.Vector().Count(), x.Vector().Count());
            break;
        default:
            break;
        }
        // Text layers have already had their 32-bit pixels compared in the switch; this adds the
        // position of the text itself.
        if (x.IsText()) {
            EXPECT_EQ(y.Text().OfsX(), x.Text().OfsX());
            EXPECT_EQ(y.Text().OfsY(), x.Text().OfsY());
        }
    }
}

TEST(QviFile, EveryLayerKindAndTheSettingsSurviveSaveAndOpen)
{
    TempDir dir;
    Doc src;
    BuildEveryKind(src.e);
    ASSERT_EQ(src.e.LayerCount(), 11);
    // Zero means that no creation time has been given yet. The first save stamps it on the source
    // document, so Save changes the engine passed to it.
    ASSERT_EQ(src.e.CreateTime(), 0u);

    CQVISaveInfo save;
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
    EXPECT_EQ(save.errorCode, 0);
    EXPECT_NE(src.e.CreateTime(), 0u);
    // A successful save counts the revision up from 0 and clears the edited state of the source
    // document.
    EXPECT_EQ(src.e.Rev(), 1u);
    EXPECT_FALSE(src.e.IsEdit());
    // The exact list of names also proves that no temporary file was left in the folder.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc.qvi", "doc.qvibin"}));

    Doc dst;
    CQVIOpenInfo open;
    ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, dir / "doc.qvi", &open)) << open.error;
    EXPECT_TRUE(open.missingLayers.empty());
    EXPECT_EQ(open.createTimeMissing, 0);
    EXPECT_EQ(open.createTime, src.e.CreateTime());
    // One time is recorded for each layer, including the folder and other layers without raster
    // pixels.
    EXPECT_EQ(open.loadTimes.size(), 11u);
    EXPECT_EQ(dst.e.Width(), 300);
    EXPECT_EQ(dst.e.Height(), 200);
    EXPECT_EQ(dst.e.Dpi(), 350);
    EXPECT_FALSE(dst.e.CheckerBG());
    // The mask drops the top byte, so only the three colour channels are compared.
    EXPECT_EQ(dst.e.BackgroundColor().Word() & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(dst.e.CreateTime(), src.e.CreateTime());
    EXPECT_EQ(dst.e.Rev(), 1u);
    ASSERT_EQ(dst.e.snaps.size(), 1u);
    EXPECT_EQ(dst.e.snaps[0].center.y, 50);
    EXPECT_EQ(dst.e.guides, src.e.guides);
    EXPECT_EQ(dst.e.Animation()->Fps(), 12);
    EXPECT_TRUE(dst.e.CMS()->HasProfileRGB());
    EXPECT_EQ(dst.e.CMS()->ProfileDataRGB(), src.e.CMS()->ProfileDataRGB());
    EXPECT_FALSE(dst.e.CMS()->HasProfileCMYK());
    EXPECT_EQ(dst.e.ActiveIndex(), 4);
    EXPECT_EQ(dst.e.GetActiveSelected(), std::vector<int>{4});
    ExpectSameLayers(src.e, dst.e);

    // A second save counts the revision again and keeps the creation time.
    const uint64_t created = src.e.CreateTime();
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
    EXPECT_EQ(src.e.Rev(), 2u);
    EXPECT_EQ(src.e.CreateTime(), created);

    // Snappy tiles read like zlib ones.
    CQVISaveInfo snappy(false, nullptr);
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "fast.qvi", &snappy));
    Doc again;
    CQVIOpenInfo openAgain;
    ASSERT_TRUE(CDovidFileQVI::Open(&again.e, dir / "fast.qvi", &openAgain));
    ExpectSameLayers(src.e, again.e);
}

TEST(QviFile, PenStrokesKeepTheirBrush)
{
    TempDir dir;
    Doc src;
    src.e.Initialize(120, 80);
    CDovidLayer* pen = src.e.AddLayerPen(false, false);
    ASSERT_NE(pen, nullptr);
    CBrushInfo brush = test::RichUnified();
    brush.SetSize(9, true);
    CDovidBrush recorder;
    recorder.SetType(brush.Type());
    // The stroke combines brush settings and points; the pen layer records both when it is added.
    // The file then has to bring back the object count and the recorded brush.
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    stroke.stroke.points = {CStrokePoint(1, 2, 1), CStrokePoint(30, 40, 0.5)};
    pen->Pen().Add(stroke, recorder, CDovidBrushUpdateInfo(brush));
    CQVISaveInfo save;
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "pen.qvi", &save));

    Doc dst;
    CQVIOpenInfo open;
    ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, dir / "pen.qvi", &open)) << open.error;
    CDovidLayer* read = nullptr;
    // Looks for the layer by its kind, so the test does not depend on its index.
    for (int i = 0; i < dst.e.LayerCount(); ++i)
        if (dst.e.LayerAt(i)->Type() == kLayerPen) read = dst.e.LayerAt(i);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Pen().Num(), 1);
    // Names and groups are not kept with strokes.
    CBrushInfo expected = pen->Pen().Object(0).brush;
    expected.name.clear();
    expected.group = -1;
    EXPECT_EQ(test::ElementText(read->Pen().Object(0).brush), test::ElementText(expected));
    EXPECT_EQ(read->Pen().Object(0).brush.Type(), kBrushUnified);
}

TEST(QviFile, OffsetsOffTheTileGridKeepThePixelsInPlace)
{
    TempDir dir;
    Doc src;
    src.e.Initialize(256, 256);
    CDovidLayer* l = Add(src.e, kLayer32Bpp, L"shifted");
    Put(l->Img32(), 10, 10, TBpp32::FromWord(0xFF123456));
    CQVISaveInfo save;
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
    // The same file with the layer 100 pixels to the right.
    Bytes xml = Load(dir / "doc.qvi");
    std::string text(xml.begin(), xml.end());
    // A zero offset is not written, so inserting one here creates no duplicate attribute. The
    // parent of -1 is merely a place to insert that exists in the single layer's element.
    const size_t at = text.find("parentId=\"-1\"");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "ofsx=\"100\" ");
    Store(dir / "doc.qvi", text);

    Doc dst;
    CQVIOpenInfo open;
    ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, dir / "doc.qvi", &open));
    const CDovidLayer* out = dst.e.LayerAt(0);
    // 100 is no multiple of 128, so the reader has to choose an aligned offset and move the pixels
    // within the layer to make up for it.
    EXPECT_TRUE(out->OfsAligned());
    // The pixel belongs at canvas position (10 + 100, 10). Subtracting the layer's offset gives
    // its place in the layer: had the offset become 0, it would be found at x = 110.
    EXPECT_EQ(out->Img32().PixelGet(110 - out->OfsX(), 10 - out->OfsY()).Word(), 0xFF123456u);
}

// A layer placed farther from the canvas than the largest canvas is wide lies beyond every canvas: it is
// skipped and listed instead of being sized to reach that far (a crafted offset made the open allocate
// gigabytes). One placed just inside the limit keeps its pixels where they were.
TEST(QviFile, LayersPlacedBeyondEveryCanvasAreSkippedAndListed)
{
    TempDir dir;
    Doc src;
    src.e.Initialize(256, 256);
    Put(Add(src.e, kLayer32Bpp, L"placed")->Img32(), 10, 10, TBpp32::FromWord(0xFF123456));
    CQVISaveInfo save;
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
    const Bytes xml = Load(dir / "doc.qvi");
    const std::string saved(xml.begin(), xml.end());
    const int far = CDovid::kMaxResolution + 5;
    const int near = CDovid::kMaxResolution - 123;
    struct TCase
    {
        int x, y;
        bool loads;
    };
    // Covers too far to the right, too far upwards and, in the last case, large offsets of
    // opposite sign that stay within the limit on both axes.
    for (const TCase& c : {TCase{far, 0, false}, TCase{0, -far, false}, TCase{-near, near, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        std::string text = saved;
        const size_t at = text.find("parentId=\"-1\"");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, "ofsx=\"" + std::to_string(c.x) + "\" ofsy=\"" + std::to_string(c.y) + "\" ");
        Store(dir / "doc.qvi", text);
        Doc dst;
        CQVIOpenInfo open;
        ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, dir / "doc.qvi", &open));
        // The count is 1 even when the sole layer is skipped: the document then holds a layer of
        // another name instead of none at all.
        ASSERT_EQ(dst.e.LayerCount(), 1);
        const CDovidLayer* out = dst.e.LayerAt(0);
        EXPECT_EQ(out->Name() == L"placed", c.loads);
        EXPECT_EQ(open.missingLayers,
                  c.loads ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"placed"});
        if (c.loads) {
            // Canvas position minus the layer's offset, as the reader may have chosen another
            // offset while keeping the pixels in place.
            EXPECT_EQ(out->Img32().PixelGet(10 + c.x - out->OfsX(), 10 + c.y - out->OfsY()).Word(),
                      0xFF123456u);
        }
    }
}

// A document whose layers have ids 1 to 3 (the last in a folder with id 1), saved once.
struct ThreeLayerFile
{
    TempDir dir;
    Doc src;
    ThreeLayerFile()
    {
        // The layers end up at index 0 (folder f), 1 (a) and 2 (b). Later tests look for the
        // painted pixels at (1, 1) in a and (2, 2) in b.
        src.e.Initialize(200, 100);
        CDovidLayer* f = Add(src.e, kLayerFolder, L"f");
        Put(Add(src.e, kLayer32Bpp, L"a")->Img32(), 1, 1, TBpp32::FromWord(0xFF0000FF));
        CDovidLayer* b = Add(src.e, kLayer8Bpp, L"b");
        Put(b->Img8(), 2, 2, TBpp8(9));
        b->SetParentID(f->ID());
        CQVISaveInfo save;
        EXPECT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
    }
    nstring Path() const { return dir / "doc.qvi"; }
    nstring Bin() const { return dir / "doc.qvibin"; }
};

// The document's channel depth comes back as it was saved, whatever depth its layers have (a switch of the
// depth alone leaves them as they were); a file written before the depth was stored takes it from its layers.
// Adding a file's layers to a document leaves that document's depth alone.
TEST(QviFile, TheChannelDepthComesBackAsSaved)
{
    // The saved depth and the layer kind are varied independently. In the legacy rows the two
    // agree, because there the depth has to be worked out from the layers.
    const struct
    {
        const char* what;
        TLayerChannel saved;
        TLayerType layer;
        bool legacy; // the description without its depth
        TLayerChannel opened;
    } cases[] = {
        {"16-bit document of 64-bit layers", kLayerChannel16, kLayer64Bpp, false, kLayerChannel16},
        {"8-bit document of 32-bit layers", kLayerChannel8, kLayer32Bpp, false, kLayerChannel8},
        {"16-bit document of 32-bit layers", kLayerChannel16, kLayer32Bpp, false, kLayerChannel16},
        {"8-bit document of 64-bit layers", kLayerChannel8, kLayer64Bpp, false, kLayerChannel8},
        {"older file of 64-bit layers", kLayerChannel16, kLayer64Bpp, true, kLayerChannel16},
        {"older file of 32-bit layers", kLayerChannel8, kLayer32Bpp, true, kLayerChannel8},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        Doc src;
        src.e.Initialize(40, 30);
        ASSERT_NE(Add(src.e, k.layer, L"a"), nullptr);
        src.e.SetLC(k.saved);
        CQVISaveInfo save;
        ASSERT_TRUE(CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save));
        if (k.legacy) {
            const Bytes xml = Load(dir / "doc.qvi");
            std::string text(xml.begin(), xml.end());
            // The leading space belongs to the search text, so erasing the match leaves the
            // element well-formed. A missing attribute fails the test instead of silently testing
            // the current format.
            const std::string attribute =
                k.saved == kLayerChannel16 ? " channel16=\"true\"" : " channel16=\"false\"";
            const size_t at = text.find(attribute);
            ASSERT_NE(at, std::string::npos);
            Store(dir / "doc.qvi", text.erase(at, attribute.size()));
        }
        // The target starts at each depth in turn. A reader that simply left the depth as it was
        // would pass with one of them and fail with the other.
        for (const TLayerChannel before : {kLayerChannel8, kLayerChannel16}) {
            Doc dst;
            dst.e.Initialize(40, 30);
            dst.e.SetLC(before);
            CQVIOpenInfo open;
            ASSERT_TRUE(CDovidFileQVI::Open(&dst.e, dir / "doc.qvi", &open)) << open.error;
            EXPECT_EQ(dst.e.LC(), k.opened);
            // A second document with the same starting depth takes the file's layers in add mode,
            // so both results come from the same file.
            Doc into;
            into.e.Initialize(40, 30);
            into.e.SetLC(before);
            CQVIOpenInfo add;
            add.addLayers = true;
            ASSERT_TRUE(CDovidFileQVI::Open(&into.e, dir / "doc.qvi", &add)) << add.error;
            EXPECT_EQ(into.e.LC(), before) << "adding layers changed the document's depth";
        }
    }
}

TEST(QviFile, AddModeShiftsIdsPastTheOpenDocument)
{
    ThreeLayerFile file;
    Doc doc;
    doc.e.Initialize(200, 100);
    CDovidLayer* own = Add(doc.e, kLayer32Bpp, L"own");
    // The file's ids 1, 2 and 3 arrive as 9, 10 and 11, a shift of 8, which is one more than the
    // highest id here.
    own->SetID(7);
    CQVIOpenInfo info;
    info.addLayers = true;
    ASSERT_TRUE(CDovidFileQVI::Open(&doc.e, file.Path(), &info));
    ASSERT_EQ(doc.e.LayerCount(), 4);
    EXPECT_EQ(doc.e.LayerAt(0)->ID(), 7);
    EXPECT_EQ(doc.e.LayerAt(1)->ID(), 9);
    EXPECT_EQ(doc.e.LayerAt(2)->ID(), 10);
    EXPECT_EQ(doc.e.LayerAt(3)->ID(), 11);
    // The -1 marks a layer without a parent and must not be shifted: -1 + 8 = 7 would make it a
    // child of the document's own layer.
    EXPECT_EQ(doc.e.LayerAt(1)->ParentID(), -1);
    // A real parent moves by the same amount as the ids, 1 + 8 = 9, so the layer stays in its
    // folder.
    EXPECT_EQ(doc.e.LayerAt(3)->ParentID(), 9);
    EXPECT_EQ(doc.e.ActiveIndex(), 3);
    EXPECT_TRUE(doc.e.LayerAt(3)->IsNew());
    // Adding reports 1 here, as the update mode does, while opening the whole document reports 0.
    EXPECT_EQ(info.createTimeMissing, 1);
}

TEST(QviFile, UpdateModeReloadsTheLayersFoundById)
{
    ThreeLayerFile file;
    Doc doc;
    CQVIOpenInfo first;
    ASSERT_TRUE(CDovidFileQVI::Open(&doc.e, file.Path(), &first));
    // The pointer is used again after the second open, so the update has to reload the layer in
    // place and must not replace the object.
    CDovidLayer* a = doc.e.LayerAt(1);
    FillRect(a->Img32(), NRECT(0, 0, 10, 10), TBpp32::FromWord(0xFFFFFFFF));
    a->SetName(L"renamed");
    doc.e.SetDpi(72);
    CQVIOpenInfo info;
    info.updateLayers = true;
    ASSERT_TRUE(CDovidFileQVI::Open(&doc.e, file.Path(), &info));
    ASSERT_EQ(doc.e.LayerCount(), 3);
    EXPECT_EQ(a->Name(), L"a");
    EXPECT_EQ(a->Img32().PixelGet(1, 1).Word(), 0xFF0000FFu);
    // This pixel was painted white before the update and is empty in the file. Reloading therefore
    // has to clear the old pixels, not merely draw the stored ones over them.
    EXPECT_EQ(a->Img32().PixelGet(5, 5).Word(), 0u);
    // The document's own settings stay.
    EXPECT_EQ(doc.e.Dpi(), 72);
    EXPECT_EQ(info.createTimeMissing, 1);
}

// What the element hooks saw: each writer leaves a mark in its element, each reader records the mark it
// finds, so the test sees every part reach its own element and entry name and come back.
std::vector<std::string> hookLog;

TEST(QviFile, ElementHooksReachTheirElementsBothWays)
{
    // A reference to the process-wide hooks; the copy taken next is what gets restored at the end.
    CQVIElementHooks& hooks = QVIElementHooks();
    const CQVIElementHooks saved = hooks;
    hookLog.clear();
    hooks.saveMask = [](CDovidLayer*, TiXmlElement& e, CPackerEncode* c, const std::string& name,
                        CQVISaveInfo*) {
        // InsertEndChild links a copy of the element it is given and returns that copy, so the
        // attribute has to be set on the returned node.
        e.InsertEndChild(TiXmlElement("LayerMask"))->ToElement()->SetAttribute("bin", name.c_str());
        c->AddData("m", 1, name.c_str(), 0);
    };
    hooks.openMask = [](CDovidLayer*, TiXmlElement* e, CPackerDecode* c, const std::string& name,
                        std::vector<std::string>*) {
        // Called for every layer; only a layer with a mask has the element.
        if (!e->FirstChildElement("LayerMask")) return true;
        TPackerHeader h{};
        // Starts as null, so freeing it is harmless when the entry is not found. Otherwise the
        // buffer belongs to the caller, who releases it with free.
        uint8_t* data = nullptr;
        const bool found = c->Get(name.c_str(), h, data);
        std::free(data);
        hookLog.push_back("mask " + name + (found ? " ok" : " lost"));
        return true;
    };
    hooks.savePen = [](CDovidLayer*, TiXmlElement& pen) { pen.SetAttribute("strokes", "3"); };
    hooks.openPen = [](CDovidLayer*, TiXmlElement* e, std::vector<std::string>*) {
        hookLog.push_back(std::string("pen ") + Attribute(e->FirstChildElement("Pen"), "strokes"));
        return true;
    };
    hooks.saveEffect = [](CDovidLayer*, TiXmlElement& e) { e.SetAttribute("effect", "wc"); };
    // Reports through the reference whether the element carries an effect, so both outcomes can be
    // logged.
    hooks.loadEffect = [](TiXmlElement* e, CDovidLayer*, bool& found) {
        found = Attribute(e, "effect") == "wc";
        hookLog.push_back(found ? "effect" : "no effect");
    };
    hooks.saveComicGuide = [](const CDovidComicGuide&, TiXmlElement& e) { e.SetAttribute("dpi", "350"); };
    hooks.openComicGuide = [](CDovidComicGuide&, TiXmlElement* e, std::vector<std::string>*) {
        hookLog.push_back("guide " + Attribute(e, "dpi"));
        return true;
    };

    TempDir dir;
    Doc src;
    src.e.Initialize(64, 64);
    src.e.comicGuide.inUse = true;
    CDovidLayer* paint = Add(src.e, kLayer32Bpp, L"paint");
    paint->CreateMask(64, 64);
    paint->Effect().SetType(1);
    Add(src.e, kLayerPen, L"ink");
    CQVISaveInfo save;
    const bool saved_ok = CDovidFileQVI::Save(&src.e, dir / "doc.qvi", &save);
    Doc dst;
    CQVIOpenInfo open;
    const bool opened = CDovidFileQVI::Open(&dst.e, dir / "doc.qvi", &open);
    // Restored before the first ASSERT, which would otherwise return from the test and leave these
    // hooks active for later ones. This is also why the two results are kept in variables.
    hooks = saved;
    ASSERT_TRUE(saved_ok);
    ASSERT_TRUE(opened);
    // The log fixes the order too: the comic guide, then the first layer's effect and mask, then
    // the pen strokes. The mask entry is named after layer index 0. The second layer adds no "no
    // effect" line, so that hook is not called for the pen layer.
    EXPECT_EQ(hookLog, (std::vector<std::string>{"guide 350", "effect", "mask layer0mask ok", "pen 3"}));
}

TEST(QviFile, PixelSwitchesAndAnUnusableCompanion)
{
    ThreeLayerFile file;
    struct Case
    {
        const char* what;
        std::function<void(CQVIOpenInfo&)> set;
        // Appends one byte to the companion while the open call is still given the old length, so
        // the size no longer matches.
        bool growCompanion;
        std::vector<std::wstring> missing;
        // Indexed like the layers. The first value belongs to the folder, which has no pixels, and
        // is not checked.
        std::vector<bool> pixels; // whether each layer's painted pixel was read
    };
    // The target is a layer index, not an id: index 2 is b, whereas id 2 is a. Pixels that were
    // not asked for are not listed as missing, but a companion of the wrong size loses both raster
    // layers, and the document still opens.
    const std::vector<Case> cases = {
        {"all", [](CQVIOpenInfo&) {}, false, {}, {false, true, true}},
        {"target 2", [](CQVIOpenInfo& i) { i.targetLayer = 2; }, false, {}, {false, false, true}},
        {"no pixels", [](CQVIOpenInfo& i) { i.loadImage = 0; }, false, {}, {false, false, false}},
        {"companion one byte long", [](CQVIOpenInfo&) {}, true, {L"a", L"b"}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bin = Load(file.Bin());
        if (c.growCompanion) Store(file.Bin(), std::string(bin.begin(), bin.end()) + "x");
        Doc doc;
        CQVIOpenInfo info;
        c.set(info);
        const nstring binPath = file.Bin();
        ASSERT_TRUE(CDovidFileQVI::Open(&doc.e, file.Path(), binPath, 0, int64_t(bin.size()), nullptr, &info,
                                        nullptr));
        // Restored before the assertions, since the next round loads the companion again as its
        // starting point.
        Store(file.Bin(), std::string(bin.begin(), bin.end()));
        ASSERT_EQ(doc.e.LayerCount(), 3);
        EXPECT_EQ(info.missingLayers, c.missing);
        EXPECT_EQ(doc.e.LayerAt(1)->Img32().PixelGet(1, 1).Word() != 0, c.pixels[1]);
        EXPECT_EQ(doc.e.LayerAt(2)->Img8().PixelGet(2, 2) != 0, c.pixels[2]);
    }
}

TEST(QviFile, DamagedFilesGiveAClearResultAndNoHalfBuiltDocument)
{
    ThreeLayerFile file;
    const Bytes goodXml = Load(file.Path());
    const std::string good(goodXml.begin(), goodXml.end());
    const Bytes goodBin = Load(file.Bin());
    // Changes the first occurrence only. If the text is not found, a failure is recorded and the
    // good description is returned unchanged.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case
    {
        const char* what;
        std::string xml;
        std::string bin;
        bool opens;
        // The number of layers after a successful open; it has no meaning where opens is false.
        size_t layers;
        std::vector<std::wstring> missing;
    };
    const std::string bin(goodBin.begin(), goodBin.end());
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "<a>";
    // The first pixel entry is the folder's "layer0img"? No: folders have none; "layer1img" is the first.
    std::string brokenTiles = bin;
    const size_t entry = brokenTiles.find("layer1img");
    EXPECT_NE(entry, std::string::npos);
    // The payload follows the 64-byte name; its count word becomes huge.
    const size_t payload = entry + 64;
    brokenTiles[payload] = '\xFF';
    brokenTiles[payload + 1] = '\xFF';
    // Faults in the root or in the XML refuse the document, while faults in a layer cost only that
    // layer. Halving the companion loses both raster layers, but a damaged tile block loses just
    // its own. The size search ends in "mode" to pass over the root and hit the first layer, the
    // folder, which leaves two.
    const std::vector<Case> cases = {
        {"empty description", "", bin, false, 0, {}},
        {"not XML", "<Qvidesk width=\"200\"", bin, false, 0, {}},
        {"another root", "<Other width=\"200\" height=\"100\"/>", bin, false, 0, {}},
        {"document too wide", replaced("width=\"200\"", "width=\"40000\""), bin, false, 0, {}},
        {"document without size", replaced("width=\"200\"", "width=\"abc\""), bin, false, 0, {}},
        {"nesting too deep", "<Qvidesk width=\"1\" height=\"1\">" + deep, bin, false, 0, {}},
        {"companion cut short", good, bin.substr(0, bin.size() / 2), true, 3, {L"a", L"b"}},
        {"tile block damaged", good, brokenTiles, true, 3, {L"a"}},
        {"layer width not a number",
         replaced("width=\"200\" height=\"100\" mode", "width=\"x\" height=\"100\" mode"),
         bin,
         true,
         2,
         {}},
        {"unknown layer kind", replaced("type=\"8bpp\"", "type=\"hologram\""), bin, true, 2, {}},
        {"no layers", "<Qvidesk width=\"20\" height=\"10\"/>", bin, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(file.Path(), c.xml);
        Store(file.Bin(), c.bin);
        Doc doc;
        // Gives the engine a document beforehand with its own size, layer name and pixel. A
        // refused file must leave all of them as they were.
        doc.e.Initialize(64, 32);
        Put(Add(doc.e, kLayer32Bpp, L"before")->Img32(), 0, 0, TBpp32::FromWord(0xFFFFFFFF));
        CQVIOpenInfo info;
        EXPECT_EQ(CDovidFileQVI::Open(&doc.e, file.Path(), &info), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(info.error.empty());
            ASSERT_EQ(doc.e.LayerCount(), 1);
            EXPECT_EQ(doc.e.LayerAt(0)->Name(), L"before");
            EXPECT_EQ(doc.e.Width(), 64);
            EXPECT_EQ(doc.e.LayerAt(0)->Img32().PixelGet(0, 0).Word(), 0xFFFFFFFFu);
            continue;
        }
        // A description without layers is expected to open with one, so the document is not left
        // empty.
        EXPECT_EQ(size_t(doc.e.LayerCount()), c.layers);
        EXPECT_EQ(info.missingLayers, c.missing);
    }
}

// A description that names one small but highly compressible entry again and again (or one entry far
// larger than its layer) must cost no more than the layers it describes. Bounds: each open well under two
// seconds, and no allocation above 64 MB (the table also passes under ASan with
// ASAN_OPTIONS=max_allocation_size_mb=64).
TEST(QviFile, PixelEntriesAreNamedOnceAndBoundedByTheirLayer)
{
    TempDir dir;
    {
        // 32 MB of zero tile records squeezed into a few tens of KB.
        std::string block(size_t(32) << 20, '\0');
        CPackerEncode pack;
        ASSERT_TRUE(pack.Open(dir / "doc.qvibin"));
        // Both entries come from the same zero block. "small" has 65536 bytes, as much as one tile
        // of 128 x 128 pixels at four bytes each; "big" has 512 times that.
        ASSERT_TRUE(pack.AddData(block.data(), int32_t(block.size()), "big", 1));
        ASSERT_TRUE(pack.AddData(block.data(), 64 << 10, "small", 1));
        ASSERT_TRUE(pack.Save());
    }
    auto layer = [](const std::string& name, const std::string& bin, const std::string& extra = "") {
        return "<Layer name=\"" + name + "\" type=\"32bpp\" width=\"64\" height=\"64\" binType=\"2\" bin=\"" +
               bin + "\"" + extra + "/>";
    };
    std::string repeated;
    for (int i = 0; i < 1024; ++i)
        repeated += layer("l" + std::to_string(i), "small");
    struct TCase
    {
        const char* what;
        std::string layers;
        bool opens;
        std::vector<std::wstring> missing;
    };
    // Naming an entry twice refuses the whole document, and a mask's name counts along with the
    // layers' own. An entry that is merely too large costs only the layer that uses it.
    const std::vector<TCase> cases = {
        {"one entry for 1024 layers", repeated, false, {}},
        {"two layers, one entry", layer("a", "small") + layer("b", "small"), false, {}},
        {"a layer's entry is its mask's",
         "<Layer name=\"a\" type=\"32bpp\" width=\"64\" height=\"64\" binType=\"2\" bin=\"small\">"
         "<LayerMask width=\"64\" height=\"64\" binType=\"2\" bin=\"small\"/></Layer>",
         false,
         {}},
        // Far more than a 64 x 64 layer can need: not decoded, the layer is reported.
        {"an entry larger than its layer", layer("a", "big"), true, {L"a"}},
        // Names of layers without pixels are not entries.
        {"folders share a name",
         "<Layer name=\"f\" type=\"folder\" width=\"1\" height=\"1\" bin=\"x\"/>"
         "<Layer name=\"g\" type=\"folder\" width=\"1\" height=\"1\" bin=\"x\"/>",
         true,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store(dir / "doc.qvi",
              "<Qvidesk width=\"64\" height=\"64\"><Layers>" + c.layers + "</Layers></Qvidesk>");
        Doc doc;
        doc.e.Initialize(16, 8);
        const double start = vesk::test::ThreadCpuSeconds();
        CQVIOpenInfo info;
        EXPECT_EQ(CDovidFileQVI::Open(&doc.e, dir / "doc.qvi", &info), c.opens);
        // Measured in CPU time and not wall time, so that other load on the machine does not use
        // up the limit.
        EXPECT_LT(vesk::test::ThreadCpuSeconds() - start, 2.0);
        if (!c.opens) {
            EXPECT_NE(info.error.find("more than once"), std::string::npos) << info.error;
            // The size of 16 and the absence of layers are those of the document before the open,
            // which a refusal must not change.
            EXPECT_EQ(doc.e.Width(), 16);
            EXPECT_EQ(doc.e.LayerCount(), 0);
            continue;
        }
        EXPECT_EQ(info.missingLayers, c.missing);
    }
}

// Every tile of the layer holds noise to its last byte, beyond the image's edge too, as tiles are held.
// Incompressible edge tiles that hold few of the image's pixels: the writer stores them whole, and the
// reader's bound must take what the writer writes, in both native formats and at every depth; what the
// tiles held beyond the image is not written.
TEST(QviFile, EdgeTilesFullOfNoiseReadBackInBothFormats)
{
    TempDir dir;
    // Sizes just past or short of a tile boundary. For 129 x 257 the layer needs 2 x 3 tiles and
    // the corner tile holds a single pixel of the image; 1 x 1 has one pixel in its only tile.
    const std::pair<int, int> sizes[] = {{63, 173}, {1, 1}, {65, 129}, {200, 63}, {129, 257}};
    const TLayerType kinds[] = {kLayer64Bpp, kLayer32Bpp, kLayer16Bpp, kLayer8Bpp, kLayer1Bpp};
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Doc src;
        src.e.Initialize(w, h);
        for (TLayerType kind : kinds) {
            CDovidLayer* l = Add(src.e, kind, L"noise");
            ASSERT_NE(l, nullptr);
            switch (kind) {
            case kLayer64Bpp:
                FillTilesWithNoise(l->Img64(), rng);
                break;
            case kLayer32Bpp:
                FillTilesWithNoise(l->Img32(), rng);
                break;
            case kLayer16Bpp:
                FillTilesWithNoise(l->Img16(), rng);
                break;
            case kLayer8Bpp:
                FillTilesWithNoise(l->Img8(), rng);
                break;
            default:
                FillTilesWithNoise(l->Img1(), rng);
                break;
            }
        }
        for (const char* suffix : {"qvi", "qvp"}) {
            SCOPED_TRACE(suffix);
            const bool qvp = std::string(suffix) == "qvp";
            const nstring path = dir / (std::string("doc.") + suffix);
            CQVISaveInfo save;
            ASSERT_TRUE(qvp ? CDovidFileQVP::Save(&src.e, path, &save)
                            : CDovidFileQVI::Save(&src.e, path, &save));
            Doc back;
            CQVIOpenInfo open;
            // The formats are opened through different signatures, but both fill the same kind of
            // info object, so the checks below serve either one.
            ASSERT_TRUE(qvp ? CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr)
                            : CDovidFileQVI::Open(&back.e, path, &open))
                << open.error;
            EXPECT_TRUE(open.missingLayers.empty());
            ASSERT_EQ(back.e.LayerCount(), src.e.LayerCount());
            for (int i = 0; i < src.e.LayerCount(); ++i) {
                const CDovidLayer* a = src.e.LayerAt(i);
                const CDovidLayer* b = back.e.LayerAt(i);
                SCOPED_TRACE(i);
                switch (a->Type()) {
                case kLayer64Bpp:
                    EXPECT_EQ(Diff(a->Img64(), b->Img64()), "");
                    // The source tiles hold noise past the image's edge, while the ones read back
                    // must hold nothing there. Comparing the images alone would not show this.
                    EXPECT_EQ(FirstPixelBeyondTheImage(b->Img64()), "");
                    break;
                case kLayer32Bpp:
                    EXPECT_EQ(Diff(a->Img32(), b->Img32()), "");
                    EXPECT_EQ(FirstPixelBeyondTheImage(b->Img32()), "");
                    break;
                case kLayer16Bpp:
                    EXPECT_EQ(Diff(a->Img16(), b->Img16()), "");
                    EXPECT_EQ(FirstPixelBeyondTheImage(b->Img16()), "");
                    break;
                case kLayer8Bpp:
                    EXPECT_EQ(Diff(a->Img8(), b->Img8()), "");
                    EXPECT_EQ(FirstPixelBeyondTheImage(b->Img8()), "");
                    break;
                default:
                    EXPECT_EQ(Diff(a->Img1(), b->Img1()), "");
                    EXPECT_EQ(FirstPixelBeyondTheImage(b->Img1()), "");
                    break;
                }
            }
        }
    }
}

// "" when every level of the pyramid is, tile for tile, what the serial tile walk over its source leaves
// after the collapse: the same tiles present, the same uniform values and every pixel of a present tile
// equal, those beyond the level's edge included.
template <class TPyramid> std::string SerialPyramidDiff(const TPyramid& got)
{
    using TLevel = std::remove_pointer_t<std::decay_t<decltype(got.levels[0])>>;
    using P = typename TLevel::P;
    // The reference pyramid is built from the very source of the one under test. This checks only
    // the reduction; whether the source pixels are right is for the caller to compare.
    TPyramid want;
    want.source = got.source;
    // Without a source there is nothing to build from, and the comparison reports that instead of
    // passing.
    if (!want.Resize()) return "no source";
    const int w = got.source->width, h = got.source->height;
    // The full area is updated first and collapsed afterwards. The collapse must not be left out,
    // or tiles of one value would still be present here and differ from the pyramid being checked.
    CMipmapBoost::Update(want, 0, 0, w, h);
    want.Optimize(0, 0, w, h);
    for (int k = 0; k < 10; ++k) {
        const TLevel& a = *got.levels[k];
        const TLevel& b = *want.levels[k];
        const std::string at = "level " + std::to_string(k);
        if (a.width != b.width || a.height != b.height) return at + " size";
        for (int i = 0; i < b.tileCount; ++i) {
            // GetTile returns null for a tile without pixels of its own and hands its uniform
            // value back through the pointer.
            P ua{}, ub{};
            // The index runs row by row: in a level of 3 columns, i = 4 is column 1 of row 1.
            const auto* ta = a.GetTile(i % b.cols, i / b.cols, &ua);
            const auto* tb = b.GetTile(i % b.cols, i / b.cols, &ub);
            const std::string tile = at + " tile " + std::to_string(i);
            // The negations turn both pointers into truth values, so this compares presence and
            // not addresses. The text tells what the checked pyramid has.
            if (!ta != !tb) return tile + (ta ? " present" : " absent");
            if (!ta && std::memcmp(&ua, &ub, sizeof(P)) != 0) return tile + " uniform value";
            // Compares the whole tile as one block starting at its first pixel, including the part
            // past the level's edge.
            if (ta && std::memcmp(ta->PixelAddress(0, 0), tb->PixelAddress(0, 0), sizeof(P) * 128 * 128) != 0)
                return tile + " pixels";
        }
    }
    return "";
}

// Opening feeds each layer's pyramid from the tiles as the workers place them; the levels must be those of
// the serial rebuild, whatever the worker count and SIMD level, for dense and sparse layers of odd sizes.
TEST(QviFile, OpenedPyramidsAreTheSerialRebuildsTileForTile)
{
    TempDir dir;
    const int savedThreads = g_maxThread.load();
    // 6 x 4 and 9 x 3 tiles decode over the workers; 2 x 3 tiles on the calling thread.
    const std::pair<int, int> sizes[] = {{700, 390}, {1030, 260}, {129, 257}};
    std::mt19937 rng(11);
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Doc src;
        src.e.Initialize(w, h);
        for (TLayerType kind : {kLayer64Bpp, kLayer32Bpp, kLayer8Bpp})
            for (bool dense : {true, false}) {
                CDovidLayer* l = Add(src.e, kind, dense ? L"dense" : L"sparse");
                ASSERT_NE(l, nullptr);
                // Calls the first function with the layer's image in its own pixel type, so one
                // body serves all three depths. The second is for kinds without an image and does
                // nothing here.
                NVisitKindImage<kVisitText>(
                    kind, *l,
                    [&](auto& image) {
                        using P = typename std::decay_t<decltype(image)>::P;
                        P v{};
                        // Sets every byte of the pixel alike, which gives a non-zero value in each
                        // channel whatever the depth.
                        std::memset(static_cast<void*>(&v), 0x9c, sizeof(P));
                        if (dense) {
                            FillTilesWithNoise(image, rng);
                            return;
                        }
                        // Dots, a flat stretch of whole tiles and a tile of one value never painted.
                        for (int n = 0; n < 40; ++n)
                            Put(image, int(rng() % uint32_t(w)), int(rng() % uint32_t(h)), v);
                        // At a width of 700 this covers two whole tiles. At 129 only 129 - 128 = 1
                        // column is left, and the minimum keeps the rectangle inside the layer.
                        FillRect(image, NRECT(128, 0, std::min(256, w - 128), std::min(128, h)), v);
                        image.SetTileColor(image.cols - 1, image.rows - 1, v);
                        // Collapses tiles of one value, so the sparse layers are saved with
                        // uniform and empty tiles as well as painted ones.
                        image.Optimize();
                    },
                    [](TLayerType) {});
            }
        for (const char* suffix : {"qvi", "qvp"}) {
            const bool qvp = std::string(suffix) == "qvp";
            const nstring path = dir / (std::string("pyramid.") + suffix);
            CQVISaveInfo save;
            ASSERT_TRUE(qvp ? CDovidFileQVP::Save(&src.e, path, &save)
                            : CDovidFileQVI::Save(&src.e, path, &save));
            for (int workers : {1, 8})
                for (TSimdLevel simd : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
                    SCOPED_TRACE(std::string(suffix) + ", " + std::to_string(workers) + " workers, " +
                                 (simd == TSimdLevel::Avx2 ? "AVX2" : "plain"));
                    // A named object that lives until the end of the loop body, so the open and
                    // the comparison below run at the same SIMD level.
                    const CSimdLevelForTests level(simd);
                    NSetMaxThread(workers);
                    Doc back;
                    CQVIOpenInfo open;
                    const bool opened = qvp ? CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr)
                                            : CDovidFileQVI::Open(&back.e, path, &open);
                    // Reset right after the open, before the assertions, so that a failure cannot
                    // leave the changed limit to other tests.
                    NSetMaxThread(savedThreads);
                    ASSERT_TRUE(opened) << open.error;
                    ASSERT_EQ(back.e.LayerCount(), src.e.LayerCount());
                    for (int i = 0; i < back.e.LayerCount(); ++i) {
                        CDovidLayer* l = back.e.LayerAt(i);
                        SCOPED_TRACE(i);
                        switch (l->Type()) {
                        case kLayer64Bpp:
                            // The pixels are checked before the pyramid, since the pyramid check
                            // takes the opened image as its source and would not notice wrong
                            // pixels.
                            EXPECT_EQ(Diff(src.e.LayerAt(i)->Img64(), l->Img64()), "");
                            EXPECT_EQ(SerialPyramidDiff(l->Mipmap64()), "");
                            break;
                        case kLayer32Bpp:
                            EXPECT_EQ(Diff(src.e.LayerAt(i)->Img32(), l->Img32()), "");
                            EXPECT_EQ(SerialPyramidDiff(l->Mipmap32()), "");
                            break;
                        default:
                            EXPECT_EQ(Diff(src.e.LayerAt(i)->Img8(), l->Img8()), "");
                            EXPECT_EQ(SerialPyramidDiff(l->Mipmap8()), "");
                            break;
                        }
                    }
                }
        }
    }
}

// Ids of layers come from the file: those outside the document's range get fresh ones (children follow
// their folder), so no sum of the add mode and no next free id can overflow.
TEST(QviFile, LayerIdsOutsideTheRangeAreReassigned)
{
    TempDir dir;
    // The child stands before its folder, so its parent's new id is not yet known when the child
    // is met. The values are 64-bit, which lets the cases write anything up to and beyond the
    // layer range.
    auto xml = [](int64_t folderID, int64_t childID, int64_t childParent) {
        return "<Qvidesk width=\"8\" height=\"8\"><Layers>"
               "<Layer name=\"child\" type=\"folder\" width=\"8\" height=\"8\" id=\"" +
               std::to_string(childID) + "\" parentId=\"" + std::to_string(childParent) +
               "\"/><Layer name=\"folder\" type=\"folder\" width=\"8\" height=\"8\" id=\"" +
               std::to_string(folderID) + "\"/></Layers></Qvidesk>";
    };
    struct TCase
    {
        const char* what;
        int64_t folderID, childID, childParent;
        bool add;
        int ownID; // of the open document's own layer in the add mode
    };
    const int64_t top = INT32_MAX;
    // The parent equals the folder's id except in the third case, where it matches no layer. The
    // last two use the add mode, where a plain sum with the open document's ids would leave the
    // range.
    const std::vector<TCase> cases = {
        {"ids at the int limit", top, top - 1, top, false, 0},
        {"negative ids", -5, -7, -5, false, 0},
        {"a parent that is no layer", 3, 4, top, false, 0},
        {"ids in range, shifted past the limit", kQVIMaxLayerID, 2, kQVIMaxLayerID, true, 100},
        {"the open document at the limit", 1, 2, 1, true, kQVIMaxLayerID},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store(dir / "doc.qvi", xml(c.folderID, c.childID, c.childParent));
        Doc doc;
        doc.e.Initialize(8, 8);
        if (c.add) Add(doc.e, kLayer32Bpp, L"own")->SetID(c.ownID);
        CQVIOpenInfo info;
        info.addLayers = c.add;
        ASSERT_TRUE(CDovidFileQVI::Open(&doc.e, dir / "doc.qvi", &info));
        const int n = doc.e.LayerCount();
        ASSERT_EQ(n, c.add ? 3 : 2);
        // In add mode the document's own layer comes first, so the file's layers are the last two
        // either way.
        const CDovidLayer* child = doc.e.LayerAt(n - 2);
        const CDovidLayer* folder = doc.e.LayerAt(n - 1);
        EXPECT_NE(child->ID(), folder->ID());
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(doc.e.LayerAt(i)->ID(), 0);
            // Fresh ids may lie above the regular maximum, but by no more than the number of
            // layers.
            EXPECT_LE(doc.e.LayerAt(i)->ID(), kQVIMaxLayerID + n);
        }
        const bool parentIsLayer = c.childParent == c.folderID;
        // When the folder gets a new id, the child must follow to that id. A parent that is no
        // layer becomes -1.
        EXPECT_EQ(child->ParentID(), parentIsLayer ? folder->ID() : -1);
        // The next layer gets an id above every other.
        const CDovidLayer* next = doc.e.AddLayer32(false, false);
        for (int i = 0; i < doc.e.LayerCount(); ++i)
            if (doc.e.LayerAt(i) != next) {
                // Had an id of INT32_MAX been kept, one above it could not be represented.
                EXPECT_GT(next->ID(), doc.e.LayerAt(i)->ID());
            }
    }
}

TEST(QviFile, AFailedSaveLeavesTheOldPairAndNoTemporary)
{
    TempDir dir;
    Doc doc;
    doc.e.Initialize(200, 100);
    CDovidLayer* l = Add(doc.e, kLayer32Bpp, L"paint");
    Put(l->Img32(), 5, 5, TBpp32::FromWord(0xFF010203));
    CQVISaveInfo first;
    ASSERT_TRUE(CDovidFileQVI::Save(&doc.e, dir / "doc.qvi", &first));
    const Bytes oldXml = Load(dir / "doc.qvi");
    const Bytes oldBin = Load(dir / "doc.qvibin");
    const std::vector<std::string> names = dir.Names();

    // The document is changed after the first save, so any part of the new state that reached the
    // files would show in the byte comparison.
    FillRect(l->Img32(), NRECT(0, 0, 200, 100), TBpp32::FromWord(0xFFFFFFFF));
    l->SetName(L"repainted");
    // Marks the layer as edited. Failed saves must leave the mark in place, as the changes are
    // still unsaved.
    l->Edit();
    struct Case
    {
        CDovidFileQVI::TSaveStep step;
        int code;
    };
    // Failures on the companion give an error code of their own, while those on the description
    // leave the code at 0, so the code alone does not tell success from failure.
    const Case cases[] = {
        {CDovidFileQVI::kSaveStepCompanionCreate, CQVISaveInfo::kErrorContainerCreate},
        {CDovidFileQVI::kSaveStepCompanionWrite, CQVISaveInfo::kErrorLayerPixels},
        {CDovidFileQVI::kSaveStepCompanionSync, CQVISaveInfo::kErrorContainerWrite},
        {CDovidFileQVI::kSaveStepDescriptionCreate, 0},
        {CDovidFileQVI::kSaveStepDescriptionWrite, 0},
        {CDovidFileQVI::kSaveStepDescriptionSync, 0},
        {CDovidFileQVI::kSaveStepCompanionRename, CQVISaveInfo::kErrorContainerWrite},
        {CDovidFileQVI::kSaveStepDescriptionRename, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        // Static, so it applies to every save in the process until it is cleared; it is reset
        // right after the call.
        CDovidFileQVI::failSaveAt = c.step;
        CQVISaveInfo info;
        EXPECT_FALSE(CDovidFileQVI::Save(&doc.e, dir / "doc.qvi", &info));
        CDovidFileQVI::failSaveAt = CDovidFileQVI::kSaveStepNone;
        EXPECT_EQ(info.errorCode, c.code);
        EXPECT_EQ(Load(dir / "doc.qvi"), oldXml);
        // The companion is renamed before the description. When the last step fails, the new
        // companion is already in place, and the old one has to be put back to meet this check.
        EXPECT_EQ(Load(dir / "doc.qvibin"), oldBin);
        EXPECT_EQ(dir.Names(), names);
        EXPECT_EQ(doc.e.Rev(), 1u);
        EXPECT_TRUE(l->IsEdited());
    }
    // A first save that fails leaves nothing behind either.
    CDovidFileQVI::failSaveAt = CDovidFileQVI::kSaveStepDescriptionRename;
    CQVISaveInfo info;
    EXPECT_FALSE(CDovidFileQVI::Save(&doc.e, dir / "new.qvi", &info));
    CDovidFileQVI::failSaveAt = CDovidFileQVI::kSaveStepNone;
    EXPECT_EQ(dir.Names(), names);

    // The old pair still opens as it was.
    Doc back;
    CQVIOpenInfo open;
    ASSERT_TRUE(CDovidFileQVI::Open(&back.e, dir / "doc.qvi", &open));
    EXPECT_EQ(back.e.LayerAt(0)->Name(), L"paint");
    // Painted white only after the first save, so an empty pixel shows that the old contents were
    // opened.
    EXPECT_EQ(back.e.LayerAt(0)->Img32().PixelGet(0, 0).Word(), 0u);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Version v of a document: a layer named after v with v in its first pixel, over noise that makes each
// save take a few milliseconds.
bool SaveVersion(const nstring& path, int v)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    e.Initialize(256, 256);
    CDovidLayer* l = Add(e, kLayer32Bpp, (L"v" + std::to_wstring(v)).c_str());
    // Starts the noise at a different value for each version, so their pixels differ. Unsigned
    // arithmetic wraps, so a large product is well defined.
    uint32_t state = uint32_t(v) * 2654435761u + 1;
    // Touches every second row and every third column: 128 x 86 = 11008 pixels.
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 256; x += 3) {
            state = state * 1664525u + 1013904223u;
            // Setting the top byte makes each pixel opaque, whatever noise value it gets.
            Put(l->Img32(), x, y, TBpp32::FromWord(state | 0xFF000000u));
        }
    // Has to follow the loop, which also writes (0, 0). The version is split over two channels:
    // 300 is stored as 44 and 1.
    Put(l->Img32(), 0, 0, TBpp32(uint8_t(v), uint8_t(v >> 8), 0, 255));
    CQVISaveInfo info;
    return CDovidFileQVI::Save(&e, path, &info);
}

// The version the pair opens as (from its description), -1 when it does not open or its pixels belong to
// neither that version nor the next. The companion lands first, so a kill between the two renames pairs
// a description with the next version's pixels.
int OpenVersion(const nstring& path)
{
    Doc doc;
    CQVIOpenInfo info;
    // A layer without its pixels counts as a failure too, since its first pixel could then say
    // nothing about the version.
    if (!CDovidFileQVI::Open(&doc.e, path, &info) || !info.missingLayers.empty() || doc.e.LayerCount() != 1)
        return -1;
    const std::wstring name = doc.e.LayerAt(0)->Name();
    if (name.size() < 2 || name[0] != L'v') return -1;
    const int v = std::stoi(name.substr(1));
    const TBpp32 p = doc.e.LayerAt(0)->Img32().PixelGet(0, 0);
    // Joins the two bytes again, for example 44 + 1 * 256 = 300. The shift binds tighter than the
    // OR.
    const int pixels = p.b | p.g << 8;
    // Pixels one version ahead are accepted, pixels behind the description are not: those would
    // mean that the description had been replaced before the companion.
    return pixels == v || pixels == v + 1 ? v : -1;
}

void RunQviCrashHarness(int kills)
{
    TempDir dir;
    const nstring path = dir / "doc.qvi";
    // Puts a complete pair in place first, so that even a kill during the next save has an earlier
    // version to fall back on.
    ASSERT_TRUE(SaveVersion(path, 0));
    test::TCrashHarnessOptions options;
    options.kills = kills;
    options.maxRunMs = 150;
    // The harness gets one function that saves a given version and one that tells which version
    // the pair opens as. It returns an empty string when all went well.
    const std::string failure = test::RunCrashHarness([&path](int v) { return SaveVersion(path, v); },
                                                      [&path] { return OpenVersion(path); }, options);
    EXPECT_EQ(failure, "");
    // Whatever the kills left, a temporary is never taken for the pair.
    for (const std::string& name : dir.Names())
        EXPECT_TRUE(name == "doc.qvi" || name == "doc.qvibin" || name[0] == '.') << name;
}

TEST(QviFileCrash, KilledSavesLeaveTheLastOrTheNextVersion)
{
    // Few kills, so this one can run with the ordinary tests.
    RunQviCrashHarness(24);
}

// The long run: --gtest_also_run_disabled_tests --gtest_filter='QviFileCrash.*', or soak.qvi_crash.
TEST(QviFileCrash, DISABLED_ManyKills)
{
    // GoogleTest skips names starting with DISABLED_ unless asked to run them, which keeps the
    // long run out of ordinary ones.
    RunQviCrashHarness(2000);
}

} // namespace
} // namespace vesk
