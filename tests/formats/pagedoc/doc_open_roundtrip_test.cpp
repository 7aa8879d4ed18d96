// Documents saved into a page store and opened again: nothing of them is lost, in a full save, a save that
// attaches, and an incremental save over the attached store, and the result equals the single-file
// document's round trip of the same document.
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tinyxml.h>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/stroke/ruler.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_layer_elements.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/support/icc_profiles.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;
using vesk::test::Put;

namespace {

// One engine together with its parameters. Each step of a test makes its own, so a reopened
// document can show only what came out of the file.
struct TDoc
{
    // Declared before e because members are built in declaration order and e is constructed from
    // param.
    CDovidEngineParam param;
    CDovidEngine e{param};
};

// Folds the bytes of every pixel, row by row, into 64 bits, multiplying after each xor so that the
// position of a byte counts as well as its value. It reads through PixelGet, so it compares pixel
// values and not how tiles are stored. Overflow of the unsigned product wraps, as the language
// defines.
template <class TTile> uint64_t Hash(const TTile& img)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // A copy, so that its bytes can be walked for any pixel type. They are taken in memory
            // order, so hashes are meant to be compared within one run, not stored as expected
            // values.
            const auto p = img.PixelGet(x, y);
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            for (size_t i = 0; i < sizeof(p); ++i)
                h = (h ^ b[i]) * 1099511628211ull;
        }
    // The size is mixed in because the loop alone can't tell shapes apart: blank images of 300x200
    // and 200x300 both feed 60000 equal pixels and would otherwise hash alike.
    return h ^ (uint64_t(img.width) << 40) ^ uint64_t(img.height);
}

// Picks the image accessor that matches the layer's type, since the pixel type differs between
// them. A text layer is hashed by its 32-bit image, so its drawn pixels are compared as well as
// its text.
uint64_t OwnImageHash(const CDovidLayer& l)
{
    switch (l.Type()) {
    case kLayer64Bpp:
        return Hash(l.Img64());
    case kLayer32Bpp:
    case kLayerText:
        return Hash(l.Img32());
    case kLayer16Bpp:
        return Hash(l.Img16());
    case kLayer8Bpp:
        return Hash(l.Img8());
    case kLayer1Bpp:
        return Hash(l.Img1());
    // Other kinds give 0 here and are compared by what Summary prints for them, such as the stroke
    // count of a pen layer or the objects of a vector layer.
    default:
        return 0;
    }
}

// Everything a user would see of the document, one line per part.
std::string Summary(const CDovidEngine& e)
{
    // The tests compare documents only through this text, so a property that isn't streamed here
    // isn't compared; a new one needs its own term. Floating-point values print with the stream's
    // default six significant digits, which hides smaller differences.
    std::ostringstream s;
    s << "doc " << e.Width() << "x" << e.Height() << " dpi " << e.Dpi() << " bg "
      << e.BackgroundColor().Word() << " checker " << e.CheckerBG() << e.CheckerDark() << " active "
      << e.ActiveIndex() << "\n";
    // A ruler's curve enters by its number of points, not by their coordinates.
    for (const CSnapData& r : e.snaps)
        s << "ruler " << r.kind << " " << unicode_to_utf8(r.name) << " " << r.angle << " " << r.center.x
          << "," << r.center.y << " curve " << r.curve.size() << " quad " << r.quadState << "\n";
    for (const CDovidGuideData& g : e.guides)
        s << "guide " << g.dir << " " << g.pos << " " << g.color.Word() << "\n";
    const CDovidComicGuide& c = e.comicGuide;
    s << "comic " << c.inUse << c.visible << c.spread << " " << c.dpi << " " << c.outerWidth << " "
      << c.outerHeight << " " << c.innerWidth << " " << c.innerHeight << " " << c.bleed << " " << c.spineWidth
      << " units " << c.innerWidthUnit << c.innerHeightUnit << c.outerWidthUnit << c.outerHeightUnit << "\n";
    if (const CDovidEngineAnimation* a = e.Animation())
        s << "anim " << a->Enabled() << " " << a->Fps() << "\n";
    // The profile enters by its byte count and the enabled flag.
    if (const CDovidEngineCMS* cms = e.CMS())
        s << "icc " << cms->Enabled() << " rgb " << cms->ProfileDataRGB().size() << "\n";
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer& l = *e.LayerAt(i);
        // The index comes first, so a changed layer order shows even where the layers are alike.
        // The casts to int make small integer and enum values print as numbers, not characters.
        s << "layer " << i << " type " << int(l.Type()) << " " << unicode_to_utf8(l.Name()) << " id "
          << l.ID() << " parent " << l.ParentID() << " mode " << int(l.Mode()) << " alpha " << int(l.Alpha())
          << " vis " << l.Visible() << " lock " << l.Locked() << " clip " << l.Clipping() << " ofs "
          << l.OfsX() << "," << l.OfsY() << " size " << l.Width() << "x" << l.Height() << " colour "
          << l.Color().Word() << " pixels " << OwnImageHash(l) << "\n";
        if (l.HasMask())
            s << "  mask " << Hash(l.Mask()->img) << " ofs " << l.Mask()->OfsX() << "," << l.Mask()->OfsY()
              << " enabled " << l.Mask()->Enabled << "\n";
        const CDovidLayerOverlay& o = l.Overlay();
        // Materials are printed in list order, so swapping two of them counts as a difference.
        for (int k = 0; k < o.Count(); ++k)
            s << "  material " << o.Item(k)->Kind << " " << Hash(o.Item(k)->img) << " at "
              << o.Item(k)->prop.x << "," << o.Item(k)->prop.y << "\n";
        if (l.IsText()) {
            const CTextBalloon& b = l.Text().TB();
            s << "  text " << b.LineNum() << " " << (b.LineNum() ? unicode_to_utf8(b.Line(0)) : "") << " cs "
              << b.cs << " bold " << b.bold << "\n";
        }
        if (l.IsPen()) s << "  pen " << l.Pen().Num() << "\n";
        if (l.IsVector()) {
            const CDovidVectorList& list = l.Vector().List();
            for (int k = 0; k < list.Count(); ++k) {
                const CDovidVector& v = *list.Get(k);
                // Each object's own pixel image is hashed too. Points are given as two counts,
                // those of the outline and those of the stroke, so moved points show only through
                // the rect or the pixels.
                s << "  object " << int(v.prop.type) << " " << unicode_to_utf8(v.prop.name) << " colour "
                  << v.prop.color.Word() << " alpha " << int(v.prop.alpha) << " vis " << int(v.prop.visible)
                  << " rect " << v.rect.x << "," << v.rect.y << "," << v.rect.width << "," << v.rect.height
                  << " points " << v.points.size() << "/" << v.strokePoints.size() << " rot " << v.rotation
                  << " width " << v.prop.lineWidth << " pixels " << Hash(v.img32) << "\n";
            }
        }
        if (l.IsFolder()) s << "  open " << l.OpenFolder() << "\n";
    }
    return s.str();
}

// Sets a sparse grid of pixels, x from 1 in steps of 5 and y from 3 in steps of 7, to value(x, y).
// On 300x200 that is 60 columns (1 to 296) by 29 rows (3 to 199), reaching both far edges' tiles.
// An image of height 3 or less stays untouched.
template <class TTile, class F> void Paint(TTile& img, F value)
{
    for (int y = 3; y < img.height; y += 7)
        for (int x = 1; x < img.width; x += 5)
            Put(img, x, y, value(x, y));
}

// Returns the layer it was given, so that adding, naming and painting can be chained. The ids are
// fixed by hand because Summary prints them and parent links refer to them.
CDovidLayer* Named(CDovidLayer* l, const wchar_t* name, int id)
{
    l->SetName(name);
    l->SetID(id);
    return l;
}

// A document to build, with the name that failures report. QvpRoundTrip and the test each run
// build on a new engine and the results are compared, so build must give the same document every
// time.
struct TCase
{
    const char* name;
    std::function<void(CDovidEngine&)> build;
};

// Each builder starts from the 300x200 document that Build has initialised, and sets values whose
// loss would change the Summary.
const TCase kCases[] = {
    {"every raster kind",
     [](CDovidEngine& e) {
         // The product is cut to 16 bits on purpose of the cast: x = 216 gives 64800, while x =
         // 221 gives 66300, which wraps to 764. Values from the whole range are stored this way.
         Paint(Named(e.AddLayer64(false, false), L"deep", 1)->Img64(),
               [](int x, int y) { return TBpp64(uint16_t(x * 300), uint16_t(y), 9, 65535); });
         CDovidLayer* l32 = Named(e.AddLayer32(false, false), L"paint", 2);
         Paint(l32->Img32(), [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), 4, 255); });
         l32->SetMode(TBlendMode(5));
         l32->SetAlpha(100);
         l32->SetClipping(true);
         CDovidLayer* l16 = Named(e.AddLayer16(false, false, 0), L"grey16", 3);
         Paint(l16->Img16(), [](int x, int y) { return TBpp16(x * y * 3); });
         CDovidLayer* l8 = Named(e.AddLayer8(false, false, 0), L"grey8", 4);
         Paint(l8->Img8(), [](int x, int y) { return TBpp8(x + y); });
         l8->SetColor(TBpp32(1, 2, 3, 255));
         CDovidLayer* l1 = Named(e.AddLayer1(false, false), L"mono", 5);
         // Of the painted columns 1, 6, 11, 16, 21 and so on, those divisible by 3 (6, 21, ...)
         // are set and the others cleared.
         Paint(l1->Img1(), [](int x, int) { return TBpp1(uint8_t(x % 3 == 0)); });
     }},
    {"text, folder, pen and adjustment",
     [](CDovidEngine& e) {
         CDovidLayer* folder = Named(e.AddLayerFolder(false, false), L"group", 1);
         folder->SetOpenFolder(true);
         CDovidLayer* text = Named(e.AddLayerText(false, false), L"words", 2);
         // 1 is the id given to the folder above; the link is by id, not by position.
         text->SetParentID(1);
         text->Text().TB().AddLine(L"hello");
         text->Text().TB().cs = 18;
         text->Text().TB().bold = true;
         Paint(text->Img32(), [](int x, int y) { return TBpp32(0, 0, 0, uint8_t(x ^ y)); });
         CDovidLayer* pen = Named(e.AddLayerPen(false, false), L"ink", 3);
         // The strokes come from XML through the native format's own reader. The second vertex has
         // no p and the second object no r, so absent attributes are covered too. The element
         // belongs to xml, which must outlive the call below.
         TiXmlDocument xml;
         xml.Parse("<Layer><Pen><Obj r=\"3\"><V x=\"1\" y=\"2\" p=\"0.5\"/><V x=\"40\" y=\"30\"/></Obj>"
                   "<Obj><V x=\"5\" y=\"5\"/></Obj></Pen></Layer>");
         OpenQVILayerPen(pen, xml.RootElement());
         CDovidLayer* adjust = Named(e.AddLayerAdjust(false, false), L"adjust", 4);
         adjust->SetAlpha(200);
     }},
    {"masks and materials",
     [](CDovidEngine& e) {
         CDovidLayer* l = Named(e.AddLayer32(false, false), L"masked", 1);
         Paint(l->Img32(), [](int x, int y) { return TBpp32(uint8_t(y), uint8_t(x), 7, 255); });
         CDovidLayerMask* m = l->CreateMask(e.Width(), e.Height(), CDovidLayerProp::kOpLayer);
         // At most 296 * 100 + 199 = 29799, so every value fits 16 bits without wrapping.
         Paint(m->img, [](int x, int y) { return TBpp16(x * 100 + y); });
         m->Enabled = false;
         CImage32 material;
         material.Resize(70, 20);
         material.Fill(TBpp32(9, 8, 7, 255));
         CDovidLayerOverlayProp prop;
         prop.SetImg(30, 40, 1, 1, 0);
         l->Overlay().AddImg(material, prop, false);
         CDovidLayerOverlayProp frame;
         frame.SetFrameRect(2, 3, 90, 80, 5);
         l->Overlay().AddFrame(frame, true, true);
     }},
    {"vector objects",
     [](CDovidEngine& e) {
         CDovidLayer* l = Named(e.AddLayerVector(false, false), L"shapes", 1);
         CDovidVectorList& list = l->Vector().List();
         CDovidVector* rect = list.Add();
         rect->SetRect(10, 20, 30, 40);
         rect->rotation = 0.5;
         rect->prop.name = L"box";
         rect->prop.color = TBpp32(1, 2, 3, 255);
         CDovidVector* poly = list.Add();
         poly->SetPolygon({{0, 0}, {50, 0}, {25, 40}}, false, 1);
         poly->prop.visible = 0;
         CDovidVector* stroke = list.Add();
         stroke->SetStroke({{1, 2, 0.5}, {60, 70, 1}}, 4, 0, true);
         stroke->prop.alpha = 90;
         CImageTile32 pixels;
         pixels.Resize(40, 30);
         Paint(pixels, [](int x, int y) { return TBpp32(uint8_t(x), uint8_t(y), 5, 255); });
         CDovidVector* image = list.Add();
         image->core = l->Core();
         image->SetImg32(pixels, VectorImage);
         image->SetOffset(7, 8);
     }},
    {"document settings",
     [](CDovidEngine& e) {
         // A 32-bit layer gives the incremental step of the test something to change in this case
         // too.
         Named(e.AddLayer32(false, false), L"base", 1);
         e.SetDpi(350);
         e.SetCheckerDark(true);
         CSnapData r;
         r.kind = 1;
         r.name = L"radial";
         r.center = CVector2<int32_t>(40, 50);
         e.snaps.push_back(r);
         CSnapData v;
         v.kind = 4;
         v.quadState = 4;
         v.quad[2] = CVector2<double>(7, 8);
         e.snaps.push_back(v);
         CDovidGuideData g;
         g.dir = 1;
         g.pos = 33.5;
         g.color = TBpp32(1, 2, 3, 255);
         e.guides.push_back(g);
         e.comicGuide.inUse = true;
         e.comicGuide.visible = true;
         e.comicGuide.dpi = 350;
         e.comicGuide.outerWidth = 18.2;
         // Only two of the four units are set, each to a different one, so units exchanged between
         // fields would show in the Summary.
         e.comicGuide.outerWidthUnit = CDovidComicGuide::UnitCm;
         e.comicGuide.innerHeightUnit = CDovidComicGuide::UnitInch;
         e.Animation()->SetEnabled(true);
         e.Animation()->SetFps(12);
         const std::vector<uint8_t> icc = test::ProfileBytes(cmsCreate_sRGBProfile());
         e.CMS()->OpenProfileRGB(icc.data(), unsigned(icc.size()));
         e.CMS()->SetEnabled(true);
     }},
};

// Makes the case's document ready to save or summarise. The size comes first, since builders read
// it and layers are painted up to it; the updates come last, after all painting is done.
void Build(TDoc& doc, const TCase& c)
{
    // Not a multiple of the 128-pixel tile: the last column of tiles covers 44 pixels and the last
    // row 72, so partly covered tiles are saved as well.
    doc.e.Initialize(300, 200);
    c.build(doc.e);
    // Summary prints the active index, so it is set to a known layer whatever the builder added
    // last.
    doc.e.SetActive(0);
    for (int i = 0; i < doc.e.LayerCount(); ++i)
        doc.e.LayerAt(i)->OnUpdate();
}

// Saves the case as a single file, opens it in a second engine and returns that engine's Summary.
// The checks are EXPECT because ASSERT can't be used in a function that returns a value; after a
// failure the returned text is still compared by the caller.
std::string QvpRoundTrip(const TCase& c, const vesk_test::TTempDir& dir)
{
    TDoc source;
    Build(source, c);
    const nstring path = utf8_to_nstring(dir / "doc.qvp");
    CQVISaveInfo save;
    EXPECT_TRUE(CDovidFileQVP::Save(&source.e, path, &save)) << c.name;
    TDoc back;
    CQVIOpenInfo open;
    EXPECT_TRUE(CDovidFileQVP::Open(&back.e, path, nullptr, &open, nullptr)) << c.name;
    return Summary(back.e);
}

} // namespace

TEST(DocOpenRoundTrip, FreshAttachAndIncremental)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A directory for each case, so the fixed file names below never meet a file of an earlier
        // case.
        vesk_test::TTempDir dir("qvzroundtrip");
        const std::string qvp = QvpRoundTrip(c, dir);
        TDoc source;
        Build(source, c);
        const std::string original = Summary(source.e);

        // Full save into a new file, opened detached.
        const nstring fresh = utf8_to_nstring(dir / "fresh.qvz");
        {
            PXVSaveInfo save;
            ASSERT_TRUE(SaveAsPXVWithoutAttach(&source.e, fresh, &save));
            TDoc back;
            PXVOpenInfo open;
            ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, fresh, nullptr, &open, nullptr));
            EXPECT_EQ(Summary(back.e), original);
            // Compared with both: the original shows that nothing was lost, the single-file result
            // that the two formats agree.
            EXPECT_EQ(Summary(back.e), qvp);
        }

        // Saved into a store that stays open, then attached to a second document.
        const nstring attached = utf8_to_nstring(dir / "attached.qvz");
        // Outlives the blocks below because the save, the attached document and the incremental
        // save all use this one store. It is declared before editing, which is therefore destroyed
        // first, while the store still exists.
        pxvpack::PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(attached));
        {
            PXVSaveInfo save;
            ASSERT_TRUE(SaveAsPXVAndAttach(&source.e, packer, &save));
        }
        TDoc editing;
        {
            // The adapter ends with this block, while editing goes on to be changed and saved.
            pagestore::ReadOnlyPageStoreAdapter view(packer.Store());
            PXVOpenInfo open;
            ASSERT_TRUE(AttachPXV(&editing.e, &view, packer.streamGc, packer.Tracker(), nullptr, &open));
            EXPECT_TRUE(open.missingLayers.empty());
            EXPECT_EQ(Summary(editing.e), original);
        }

        // One tile changed in the attached document, saved incrementally and read back from the file.
        CDovidLayer* changed = nullptr;
        // Takes the first 32-bit layer. A case may have none; it is then saved again unchanged and
        // must still read back the same.
        for (int i = 0; i < editing.e.LayerCount() && !changed; ++i)
            if (editing.e.LayerAt(i)->Is32Bpp()) changed = editing.e.LayerAt(i);
        if (changed) {
            // Column 250 isn't on Paint's grid (249 is no multiple of 5), so the pixel has not
            // been painted before. It lies in the second tile of the second row, and no other tile
            // changes.
            Put(changed->Img32(), 250, 150, TBpp32(200, 100, 50, 255));
            changed->OnUpdate();
        }
        // Taken before the save, so the file is compared with the document as it was edited.
        const std::string edited = Summary(editing.e);
        {
            flatbuffers::FlatBufferBuilder builder(1024);
            PXVSaveInfo save;
            // Writes the changes and the description into the store; the commit has to follow
            // before the file is read back below.
            OverwritePXVInfo(&editing.e, builder, packer, save);
            CommitPXVSave(packer, save);
        }
        TDoc reread;
        PXVOpenInfo open;
        // Opened by path while packer still holds the store open, so this reads what the commit
        // put in the file, not the state of editing.
        ASSERT_TRUE(OpenPXVWithoutAttach(&reread.e, attached, nullptr, &open, nullptr));
        EXPECT_EQ(Summary(reread.e), edited);
        if (changed) {
            // Makes sure the edit showed in the Summary at all; otherwise the comparison above
            // would also pass if the change had been lost.
            EXPECT_NE(edited, original);
        }
    }
}

// The colour of a 16-bit grey layer survives the page store.
TEST(DocOpenRoundTrip, GreyLayerColour)
{
    vesk_test::TTempDir dir("qvzroundtrip");
    TDoc source;
    source.e.Initialize(64, 64);
    CDovidLayer* l = source.e.AddLayer16(false, false, 0);
    l->SetColor(TBpp32(10, 20, 30, 255));
    // Above 32767, so a value read back as signed 16-bit would come out as -25536 and fail.
    Put(l->Img16(), 5, 6, TBpp16(40000));
    const nstring path = utf8_to_nstring(dir / "grey.qvz");
    PXVSaveInfo save;
    ASSERT_TRUE(SaveAsPXVWithoutAttach(&source.e, path, &save));
    TDoc back;
    PXVOpenInfo open;
    ASSERT_TRUE(OpenPXVWithoutAttach(&back.e, path, nullptr, &open, nullptr));
    ASSERT_EQ(back.e.LayerCount(), 1);
    EXPECT_EQ(back.e.LayerAt(0)->Color().Word(), TBpp32(10, 20, 30, 255).Word());
    EXPECT_EQ(back.e.LayerAt(0)->Img16().PixelGet(5, 6), 40000);
}

// Every pixel kind keeps its colour and the "add" mode its luminosity switch, in each format.
TEST(DocOpenRoundTrip, ColoursAndLuminositySwitchInEachFormat)
{
    vesk_test::TTempDir dir("qvzroundtrip");
    TDoc source;
    source.e.Initialize(64, 64);
    CDovidLayer* grey = source.e.AddLayer16(false, false, 0);
    grey->SetColor(TBpp32(10, 20, 30, 255));
    Put(grey->Img16(), 5, 6, TBpp16(40000));
    source.e.AddLayer64(false, false)->SetColor(TBpp32(40, 50, 60, 255));
    CDovidLayer* lit = source.e.AddLayer32(false, false);
    lit->SetColor(TBpp32(70, 80, 90, 255));
    lit->SetMode(kBlendAdd);
    // This layer and the next share the mode and differ in the switch, so a format that drops it
    // fails for one of them whatever default it reads.
    lit->SetLumi(1);
    CDovidLayer* plain = source.e.AddLayer32(false, false);
    plain->SetMode(kBlendAdd);
    plain->SetLumi(0);
    // Colour and switch of each layer in order, as "colour/switch ". A missing or extra layer
    // changes the text as well.
    auto fields = [](const CDovidEngine& e) {
        std::string out;
        for (int i = 0; i < e.LayerCount(); ++i)
            out += std::to_string(e.LayerAt(i)->Color().Word()) + "/" +
                   std::to_string(int(e.LayerAt(i)->Lumi())) + " ";
        return out;
    };
    const std::string want = fields(source.e);
    // Wraps the save and open calls of a format, whose info types and parameters differ, in one
    // signature so that a single loop can run them all.
    struct TFormat
    {
        const char* name;
        std::function<bool(CDovidEngine&, const nstring&)> save, open;
    };
    const TFormat formats[] = {
        {"qvp",
         [](CDovidEngine& e, const nstring& p) {
             CQVISaveInfo s;
             return CDovidFileQVP::Save(&e, p, &s);
         },
         [](CDovidEngine& e, const nstring& p) {
             CQVIOpenInfo o;
             return CDovidFileQVP::Open(&e, p, nullptr, &o, nullptr);
         }},
        {"qvi",
         [](CDovidEngine& e, const nstring& p) {
             CQVISaveInfo s;
             return CDovidFileQVI::Save(&e, p, &s);
         },
         [](CDovidEngine& e, const nstring& p) {
             CQVIOpenInfo o;
             return CDovidFileQVI::Open(&e, p, &o);
         }},
        {"qvz",
         [](CDovidEngine& e, const nstring& p) {
             PXVSaveInfo s;
             return SaveAsPXVWithoutAttach(&e, p, &s);
         },
         [](CDovidEngine& e, const nstring& p) {
             PXVOpenInfo o;
             return OpenPXVWithoutAttach(&e, p, nullptr, &o, nullptr);
         }},
    };
    for (const TFormat& f : formats) {
        SCOPED_TRACE(f.name);
        const nstring path = utf8_to_nstring(dir / (std::string("doc.") + f.name));
        // The same source is saved in every format, and want was taken before the first save, so a
        // save that altered the document would fail in the formats after it.
        ASSERT_TRUE(f.save(source.e, path));
        TDoc back;
        ASSERT_TRUE(f.open(back.e, path));
        EXPECT_EQ(fields(back.e), want);
        EXPECT_EQ(back.e.LayerAt(0)->Img16().PixelGet(5, 6), 40000);
    }
}
