/*
 * Saves a layer's vector objects as "S" elements, reads them back and compares, and also feeds
 * hand-written elements to the reader to pin down its rules for odd and unusable values. Pixels
 * travel apart from the XML, in a container whose entries are named from a prefix and the object's
 * position, so saving and opening must be given the same prefix. Source and result live in
 * separate documents, which keeps a comparison from meeting the same objects twice. A companion
 * container is filled first and reopened for reading afterwards. Tests that have text drawn from
 * its lines first require the GUI application.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvi_vector.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/native/companion_fixture.h"
#include "tests/formats/vector_fixture.h"
#include "tests/vesk/common/gui_app.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {
namespace {

using test::Companion;
using test::Diff;
using test::FillRect;
using test::Put;

using Doc = test::TVectorDoc;

// "S" elements from text, read into the document's layer.
bool Read(Doc& doc, const std::string& objects, CPackerDecode* container = nullptr,
          std::vector<std::string>* warnings = nullptr)
{
    // The wrapper gives several sibling objects the single root that an XML document needs. With
    // the prefix "p", the pixels of the first object are looked up as "p0". Only the XML syntax is
    // checked here; the reader's result is handed back because some tests expect false.
    TiXmlDocument xml;
    xml.Parse(("<Layer>" + objects + "</Layer>").c_str());
    EXPECT_FALSE(xml.Error()) << objects;
    return CDovidFileQVIVector::Open(doc.layer, xml.RootElement(), container, "p", nullptr, nullptr,
                                     warnings);
}

// One of each kind, every property away from its fresh value where the kind stores it.
void Populate(Doc& doc)
{
    // The box puts something into the 3D scene that must survive the round trip; ExpectSameObject
    // looks for it through the object count and the drawn pixels.
    test::PopulateVectors(doc, 7, [](CDovidVector& v) {
        if (v.prop.type == Vector3D) SceneAddBox(v.objects3D.get(), TBpp32::FromWord(0xFF0000FF));
    });
}

void ExpectSameObject(const CDovidVector& a, const CDovidVector& b, int i)
{
    SCOPED_TRACE("object " + std::to_string(i));
    test::ExpectSameVector(a, b);
    if (a.prop.type == Vector3D) {
        EXPECT_EQ(b.scene.culling, a.scene.culling);
        EXPECT_EQ(b.scene.shadowing, a.scene.shadowing);
        // A lost scene is recorded and the function left, because the lines below dereference it.
        // The loop of the caller goes on to the next object.
        if (!b.objects3D) {
            ADD_FAILURE() << "no scene";
            return;
        }
        EXPECT_EQ(b.objects3D->count, a.objects3D->count);
        // The scene is drawn again on reading, at the stored size.
        EXPECT_EQ(Diff(b.img32, a.img32), "");
    }
}

TEST(QviVector, EveryKindRoundTripsWithItsPixels)
{
    Doc src;
    Populate(src);
    Companion companion;
    TiXmlElement layer("Layer");
    ASSERT_TRUE(CDovidFileQVIVector::Save(src.layer, layer, true, &companion.encode, "layer3vector"));
    EXPECT_EQ(TiChildNum(&layer, "S"), src.List().Count());
    // Image and text objects name their entries after their position.
    EXPECT_EQ(Attribute(TiChildElement(&layer, "S", 7), "bin"), "layer3vector7");
    // The number counts all objects of the layer, not only those with pixels: the text at position
    // 10 gets "layer3vector10" although few objects before it have an entry.
    EXPECT_EQ(Attribute(TiChildElement(&layer, "S", 10), "bin"), "layer3vector10");

    Doc out;
    std::vector<std::string> warnings;
    // Reopening comes after saving, when the entries are in the container, and the prefix repeats
    // the one given to Save.
    ASSERT_TRUE(CDovidFileQVIVector::Open(out.layer, &layer, companion.Reopen(), "layer3vector", nullptr,
                                          nullptr, &warnings));
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector when the check holds.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // This must stop the test on a mismatch, since the loop below indexes both lists by the
    // source's count.
    ASSERT_EQ(out.List().Count(), src.List().Count());
    for (int i = 0; i < src.List().Count(); ++i)
        ExpectSameObject(src.At(i), out.At(i), i);
    // A text object is named after its first line.
    EXPECT_EQ(out.At(10).prop.name, L"Hello");
}

TEST(QviVector, ShortNumberTextAndQuantisers)
{
    // At most three decimals are written, rounded, and trailing zeros are dropped: 1.23456 gives
    // "1.235" and 2.00004 gives "2". Large values are written out without an exponent.
    const std::pair<double, const char*> texts[] = {
        {2.0, "2"},           {0.5, "0.5"}, {1.25, "1.25"}, {2.00004, "2"},        {1.23456, "1.235"},
        {10.12345, "10.123"}, {-3.0, "-3"}, {-0.5, "-0.5"}, {1e10, "10000000000"},
    };
    for (const auto& [v, text] : texts)
        EXPECT_EQ(CDovidFileQVIVector::ToString(v), text) << v;

    // The quantisers return the new value and also change their argument, so both are checked. The
    // expected results are exact binary fractions, which is why plain equality works.
    double v = 1.3;
    EXPECT_EQ(CDovidFileQVIVector::PrecLimit1(v), 1.25);
    EXPECT_EQ(v, 1.25);
    v = -1.3;
    // Rounding down instead would give a number below -1.3.
    EXPECT_EQ(CDovidFileQVIVector::PrecLimit1(v), -1.25); // toward zero
    v = 0.01;
    EXPECT_EQ(CDovidFileQVIVector::PrecLimit2(v), 1.0 / 128);
    v = 0.0009;
    // A value too small for the quantiser's step becomes zero.
    EXPECT_EQ(CDovidFileQVIVector::PrecLimit3(v), 0.0);
}

TEST(QviVector, WrittenFormsOfTheCommonAndStrokeAttributes)
{
    Doc src;
    CDovidVector& stroke = src.Add();
    // The x coordinate has more than three decimals on purpose: it is written as "10.123", and
    // that shorter number is what reading returns.
    stroke.SetStroke({{10.12345, 2, 0}}, 3, 0, true);
    stroke.prop.alpha = 200;
    CDovidVector& faint = src.Add();
    faint.SetRect(0, 0, 5, 5);
    faint.prop.color = TBpp32::FromWord(0x80ABCDEF); // the colour's alpha is not stored
    src.Add().SetEllipse(0, 0, 5, 5);
    src.At(2).prop.round = 1; // only rectangles write their rounding
    src.Add().SetPolygon({{1, 2}}, false, 1.0);

    TiXmlElement layer("Layer");
    // Without a container the objects are still written, only with no "bin" attribute to name an
    // entry.
    CDovidFileQVIVector::Save(src.layer, layer, true, nullptr, "x");
    const TiXmlElement* s0 = TiChildElement(&layer, "S", 0);
    EXPECT_EQ(s0->Attribute("type"), nullptr);
    EXPECT_EQ(s0->Attribute("c"), nullptr); // opaque black
    EXPECT_EQ(Attribute(s0, "alpha"), "200");
    // The opacity is written under two names, but the reader takes "alpha"; the rules below show
    // that "a" alone changes nothing.
    EXPECT_EQ(Attribute(s0, "a"), "200");
    EXPECT_EQ(s0->Attribute("m"), nullptr);
    EXPECT_EQ(Attribute(s0, "p"), "10.123,2,0");
    EXPECT_EQ(Attribute(TiChildElement(&layer, "S", 1), "c"), "ABCDEF");
    EXPECT_EQ(TiChildElement(&layer, "S", 2)->Attribute("round"), nullptr);
    EXPECT_EQ(Attribute(TiChildElement(&layer, "S", 3), "oddEven"), "false");
    EXPECT_EQ(TiChildElement(&layer, "S", 0)->Attribute("bin"), nullptr); // no container, no entry names

    Doc out;
    ASSERT_TRUE(CDovidFileQVIVector::Open(out.layer, &layer, nullptr, "x", nullptr, nullptr));
    EXPECT_EQ(out.At(0).prop.alpha, 200);
    EXPECT_EQ(out.At(0).strokePoints[0].x, 10.123);
    // 0x80ABCDEF is written as "ABCDEF" and returns with full alpha, as 0xFFABCDEF.
    EXPECT_EQ(out.At(1).prop.color.Word(), 0xFFABCDEFu);
}

TEST(QviVector, ReadingRules)
{
    // The lambdas capture nothing, so they convert to the plain function pointer. An ASSERT inside
    // one leaves only that lambda.
    struct Case
    {
        const char* xml;
        void (*check)(const CDovidVector& v);
    };
    const Case cases[] = {
        {"<S type='poly' p='1,2,,3,4'/>",
         [](const CDovidVector& v) {
             // The empty item between the two commas is skipped and not read as zero: 1, 2, 3, 4
             // make the points (1, 2) and (3, 4).
             ASSERT_EQ(v.points.size(), 2u);
             EXPECT_EQ(v.points[1].x, 3);
             EXPECT_EQ(v.points[1].y, 4);
             EXPECT_EQ(v.prop.roundRate, 1.0);
             EXPECT_EQ(v.prop.round, 0);
         }},
        {"<S type='poly' p='1,2,3'/>",
         [](const CDovidVector& v) {
             // An odd count does not drop the last point: its missing y takes the last number
             // read, giving (3, 3).
             ASSERT_EQ(v.points.size(), 2u);
             EXPECT_EQ(v.points[1].x, 3);
             EXPECT_EQ(v.points[1].y, 3);
         }},
        // What earlier versions wrote for an image object they had reopened without its kind: no word and
        // nothing else. It reads as an empty stroke, which draws nothing and is written again as itself.
        {"<S aa='false' visible='true' alpha='255'/>",
         [](const CDovidVector& v) {
             EXPECT_EQ(v.prop.type, VectorStroke);
             EXPECT_TRUE(v.strokePoints.empty());
             EXPECT_EQ(v.prop.lineWidth, 0);
         }},
        {"<S p='1,2,3,4' r='5.9' m='0.25' a='7'/>",
         [](const CDovidVector& v) {
             // Stroke points take three numbers each. After (1, 2, 3) only the 4 is left, and it
             // fills x, y and z of the second point. The width 5.9 is cut to 5.
             EXPECT_EQ(v.prop.type, VectorStroke);
             ASSERT_EQ(v.strokePoints.size(), 2u);
             EXPECT_EQ(v.strokePoints[1].x, 4);
             EXPECT_EQ(v.strokePoints[1].z, 4);
             EXPECT_EQ(v.prop.lineWidth, 5);
             EXPECT_EQ(v.prop.strokeValue, 0.25);
             EXPECT_EQ(v.prop.alpha, 255); // "a" is not read
         }},
        {"<S type='frect' x='50' y='10' w='-20' h='5' r='2'/>",
         [](const CDovidVector& v) {
             // A rectangle with a negative width is turned round: x becomes 50 - 20 = 30 and the
             // width 20.
             EXPECT_EQ(v.rect.x, 30);
             EXPECT_EQ(v.rect.width, 20);
             EXPECT_EQ(v.prop.lineWidth, 2);
         }},
        {"<S type='ellipse' x='1.9' w='-3.9' round='true' roundRate='0.3'/>",
         [](const CDovidVector& v) {
             // An ellipse keeps its negative width, unlike the rectangle above. Fractions are cut
             // toward zero, so 1.9 gives 1 and -3.9 gives -3.
             EXPECT_EQ(v.rect.x, 1);
             EXPECT_EQ(v.rect.width, -3);
             EXPECT_EQ(v.prop.round, 1);
             EXPECT_EQ(v.prop.roundRate, 0.3);
         }},
        {"<S type='line' p='0,0,5,5' r='3'/>",
         [](const CDovidVector& v) {
             EXPECT_EQ(v.prop.type, VectorLine);
             EXPECT_EQ(v.prop.round, 0);
             // The rate used when the attribute is absent depends on the kind: 0.5 for a line, 1.0
             // for the polygon above.
             EXPECT_EQ(v.prop.roundRate, 0.5);
         }},
        // A depth other than 32, 8 or 1 loads no pixels: the object is still an image of its size and place,
        // transparent, so that it stays one when saved again.
        {"<S type='img' x='5' y='6' width='4' height='4' bpp='16'/>",
         [](const CDovidVector& v) {
             EXPECT_EQ(v.prop.type, VectorImage);
             EXPECT_EQ(v.rect.x, 5);
             EXPECT_EQ(v.rect.y, 6);
             EXPECT_EQ(v.rect.width, 4);
             EXPECT_EQ(v.imageBpp, 32);
             EXPECT_EQ(v.img32.PixelGet(3, 3).Word(), 0u);
             EXPECT_EQ(v.prop.Dpi(), CDovidVectorProp::kDefaultDpi); // no resolution: the default
         }},
        {"<S type='star' c='00ff00' alpha='abc' visible='no' name='n'/>",
         [](const CDovidVector& v) {
             // An unknown type does not fail the layer. The object stays in the list without a
             // kind, and its common attributes are still read; an alpha that is no number leaves
             // 255, and a "visible" of "no" counts as off.
             EXPECT_EQ(v.prop.type, VectorNone);
             EXPECT_EQ(v.prop.color.Word(), 0xFF00FF00u);
             EXPECT_EQ(v.prop.alpha, 255);
             EXPECT_EQ(v.prop.visible, 0);
             EXPECT_EQ(v.prop.name, L"n");
         }},
        {"<S type='rect' alpha='300' rot='0.5'/>",
         [](const CDovidVector& v) {
             // The low byte is kept, not the nearest allowed value: 300 becomes 44, not 255.
             EXPECT_EQ(v.prop.alpha, 300 & 0xFF);
             EXPECT_EQ(v.rotation, 0.5);
         }},
        {"<S type='comic' innerWidth='' open='yes' cutSize='1'/>",
         [](const CDovidVector& v) {
             EXPECT_EQ(v.prop.type, VectorComic);
             // An empty number, like an absent one, reads as 0 here, whereas text that is no
             // number ends the layer in the next test.
             EXPECT_EQ(v.prop.innerWidth, 0.0);
             EXPECT_EQ(v.prop.outerHeight, 0.0);
             EXPECT_EQ(v.prop.cutSize, 1.0);
             EXPECT_EQ(v.prop.open, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Each case reads into a new document, so that object 0 is the one its check is meant for.
        Doc doc;
        ASSERT_TRUE(Read(doc, c.xml));
        ASSERT_EQ(doc.List().Count(), 1);
        c.check(doc.At(0));
    }
}

TEST(QviVector, UnusableValuesEndTheLayerAfterTheObjectsBefore)
{
    // Being a number is not enough: 1e300 fits a double and is still refused as a rotation, as are
    // nan, inf, a negative frame width and sizes or repeats that are too large. Nested camera and
    // box values end the layer in the same way.
    const char* bad[] = {
        "<S type='rect' x='abc'/>",
        "<S type='poly' p='1,2,x'/>",
        "<S p='1,nan,3'/>",
        "<S type='rect' rot='1e300'/>",
        "<S type='frame' r='-4' p='1,2'/>",
        "<S type='img' width='40000' height='1' bpp='32'/>",
        "<S type='img' width='10' height='10' bpp='32' repeatx='100000'/>",
        "<S type='img' width='10' height='10' bpp='32' zoomx='1e8' repeatx='1000'/>",
        "<S type='comic' openOffset='inf'/>",
        "<S type='3d' w='30000' h='30000'/>",
        "<S type='3d' w='64' h='48'><Camera ax='1' ay='?'/></S>",
        "<S type='3d' w='64' h='48'><Objects><Object type='box' divlong='100000'/></Objects></S>",
        "<S type='text' width='-1' bpp='32'><Line text='a'/></S>",
    };
    for (const char* xml : bad) {
        SCOPED_TRACE(xml);
        Doc doc;
        std::vector<std::string> warnings;
        // The failing element stands between two good ones, so the count of 2 below shows both
        // that reading got as far as it and that it stopped there.
        EXPECT_FALSE(Read(doc, std::string("<S type='rect' w='3' h='4'/>") + xml + "<S type='ellipse'/>",
                          nullptr, &warnings));
        // The object before stays whole, the failing one is in the list, the one after is not read.
        ASSERT_EQ(doc.List().Count(), 2);
        EXPECT_EQ(doc.At(0).rect.width, 3);
        ASSERT_FALSE(warnings.empty());
        // The last message is the one looked at, so earlier warnings about the same element would
        // not disturb the check.
        EXPECT_NE(warnings.back().find("the rest of the vector layer is not read"), std::string::npos);
    }
}

TEST(QviVector, SurplusObjectsAreSkipped)
{
    std::string xml;
    // Each x equals its index, so the last object kept shows that the surplus one was dropped and
    // did not replace another. Unlike an unusable value, the surplus leaves the result true.
    for (int i = 0; i < CDovidVectorList::kCapacity + 1; ++i)
        xml += "<S type='rect' x='" + std::to_string(i) + "'/>";
    Doc doc;
    EXPECT_TRUE(Read(doc, xml));
    EXPECT_EQ(doc.List().Count(), CDovidVectorList::kCapacity);
    EXPECT_EQ(doc.At(CDovidVectorList::kCapacity - 1).rect.x, CDovidVectorList::kCapacity - 1);
}

TEST(QviVector, TextObjectsWithoutPixelsAreRenderedFromTheirText)
{
    ASSERT_NE(vesk_test::App(), nullptr);
    // The stored width of 3 is far too small for a letter 30 pixels high, so a greater width
    // afterwards proves that the text was drawn and the size not just taken over. The name comes
    // from the first line, not from the "name" attribute.
    const std::string text =
        "<S type='text' name='ignored' font='DejaVu Sans' unit='pixel' cs='30' ofsx='abc' "
        "ofsy='9' width='3' height='3' bpp='32'><Line text='A'/><Line text='B'/></S>";
    {
        Doc doc; // no container: rendered, whatever "bpp" says
        ASSERT_TRUE(Read(doc, text));
        const CDovidVector& v = doc.At(0);
        EXPECT_EQ(v.prop.type, VectorText);
        EXPECT_EQ(v.prop.name, L"A");
        EXPECT_EQ(v.rect.x, 0); // "abc" leaves the position
        EXPECT_EQ(v.rect.y, 9);
        EXPECT_GT(v.rect.width, 3);
    }
    {
        // A container without the entry: rendered as well.
        Companion companion;
        Doc doc;
        ASSERT_TRUE(Read(doc, text, companion.Reopen()));
        EXPECT_GT(doc.At(0).rect.width, 3);
    }
    {
        // An entry of a depth that is not stored: neither decoded nor rendered.
        Companion companion;
        static const uint8_t none = 0;
        // The entry exists but has no bytes; the static byte only supplies a valid pointer. This
        // differs from the block above, where the entry is absent and the text is drawn.
        companion.encode.AddData(&none, 0, "p0", 1);
        Doc doc;
        std::string odd = text;
        odd.replace(odd.find("bpp='32'"), 8, "bpp='24'");
        ASSERT_TRUE(Read(doc, odd, companion.Reopen()));
        EXPECT_EQ(doc.At(0).img32.width, 0);
    }
}

TEST(QviVector, DamagedEntryKeepsTheRowsBeforeAndMarksTheLayer)
{
    Doc src;
    CImageTile32 pixels;
    pixels.Resize(70, 4);
    // Only rows 0 and 3 are coloured. The first must survive the cut below and the last must come
    // back clear, which separates the rows read from those lost.
    FillRect(pixels, NRECT(0, 0, 70, 1), TBpp32(10, 20, 30, 255));
    FillRect(pixels, NRECT(0, 3, 70, 1), TBpp32(40, 50, 60, 255));
    src.Add().SetImg32(pixels, VectorImage);
    CBitBuffer rows(1024, false);
    ASSERT_TRUE(CDovidFileQVI::SaveRowBlock(pixels, rows));

    Companion companion;
    // Row 0 whole, then a record cut short.
    const int64_t record = 4 + CDovidFileQVI::RowLayoutBytes(70, 32);
    companion.encode.AddData(rows.data, int(record + 10), "p0", 1);
    Doc out;
    std::vector<std::string> warnings;
    // Damaged pixels give false, as an unusable attribute does, but the rectangle after the image
    // is still read.
    EXPECT_FALSE(Read(out, "<S type='img' width='70' height='4' bpp='32'/><S type='rect'/>",
                      companion.Reopen(), &warnings));
    ASSERT_EQ(out.List().Count(), 2); // the reading goes on
    const CDovidVector& v = out.At(0);
    EXPECT_EQ(v.prop.type, VectorImage);
    EXPECT_EQ(v.img32.PixelGet(5, 0).Word(), TBpp32(10, 20, 30, 255).Word());
    EXPECT_EQ(v.img32.PixelGet(5, 3).Word(), 0u);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("damaged"), std::string::npos);
}

TEST(QviVector, StandaloneDocument)
{
    Doc src;
    Populate(src);
    TiXmlDocument xml;
    ASSERT_TRUE(CDovidFileQVIVector::Save(400, 300, src.layer, xml, true));
    ASSERT_NE(xml.FirstChild()->ToDeclaration(), nullptr);
    EXPECT_EQ(std::string(xml.FirstChild()->ToDeclaration()->Encoding()), "UTF-8");
    EXPECT_EQ(std::string(xml.RootElement()->Value()), "VL");
    EXPECT_EQ(Attribute(xml.RootElement(), "w"), "400");
    EXPECT_EQ(Attribute(xml.RootElement(), "h"), "300");
    // This form has no container, so even the image object names no entry.
    EXPECT_EQ(TiChildElement(xml.RootElement(), "S", 7)->Attribute("bin"), nullptr);

    vesk_test::TTempDir dir("kv_vl");
    const nstring path = utf8_to_nstring(dir / "layer.xml");
    ASSERT_TRUE(CDovidFileQVIVector::Save(400, 300, src.layer, path, true));
    ASSERT_NE(vesk_test::App(), nullptr); // the text object is drawn again
    Doc out;
    ASSERT_TRUE(CDovidFileQVIVector::Open(out.layer, path, nullptr, nullptr));
    ASSERT_EQ(out.List().Count(), src.List().Count());
    // Object 1 carries no pixels of its own, so it can be compared in full; the image is checked
    // by kind and place only.
    ExpectSameObject(src.At(1), out.At(1), 1);
    // Image objects lose their pixels, not their kind, size or place.
    EXPECT_EQ(out.At(7).prop.type, VectorImage);
    EXPECT_EQ(out.At(7).rect.x, src.At(7).rect.x);
    EXPECT_EQ(out.At(7).rect.width, src.At(7).rect.width);
    EXPECT_EQ(out.At(7).rect.height, src.At(7).rect.height);
    EXPECT_FALSE(out.At(7).img32.SomeTileColored() || out.At(7).img8.SomeTileColored() ||
                 out.At(7).img1.SomeTileColored());
    EXPECT_EQ(out.At(10).prop.type, VectorText);
    // Either depth may hold the redrawn text, so the sum of the widths is tested.
    EXPECT_GT(out.At(10).img1.width + out.At(10).img32.width, 0);

    // Another root, a missing file or a folder that cannot hold the file: false, nothing added or made.
    TiXmlDocument other;
    other.Parse("<Qvidesk><S type='rect'/></Qvidesk>");
    Doc none;
    EXPECT_FALSE(CDovidFileQVIVector::Open(none.layer, other, nullptr, nullptr));
    EXPECT_FALSE(
        CDovidFileQVIVector::Open(none.layer, utf8_to_nstring(dir / "absent.xml"), nullptr, nullptr));
    EXPECT_EQ(none.List().Count(), 0);
    EXPECT_FALSE(
        CDovidFileQVIVector::Save(400, 300, src.layer, utf8_to_nstring(dir / "no/such/x.xml"), true));
    // The listing shows that the failed save left neither a file nor the folder "no" behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"layer.xml"});
}

TEST(QviVector, DocumentsCarryVectorAndTextLayers)
{
    ASSERT_NE(vesk_test::App(), nullptr);
    vesk_test::TTempDir dir("kv_qvi_vector");
    const nstring path = utf8_to_nstring(dir / "doc.qvi");
    Doc src;
    Populate(src);
    src.layer->SetName(L"vectors");
    CDovidLayer* text = src.e.AddLayerText(false, false);
    text->SetName(L"words");
    CTextBalloon& b = text->Text().TB();
    b.SetFont(L"DejaVu Sans", 0);
    b.bold = true;
    b.cs = 14;
    b.AddLine(L"line one");
    text->UpdateText();
    CQVISaveInfo save;
    ASSERT_TRUE(CDovidFileQVI::Save(&src.e, path, &save));

    CDovidEngineParam param;
    CDovidEngine out(param);
    CQVIOpenInfo info;
    ASSERT_TRUE(CDovidFileQVI::Open(&out, path, &info));
    EXPECT_TRUE(info.missingLayers.empty());
    // Layers are looked up by ID, which is stored with the document, and not by their position.
    CDovidLayer* vectors = out.FindLayerByID(src.layer->ID());
    ASSERT_NE(vectors, nullptr);
    ASSERT_EQ(vectors->Vector().List().Count(), src.List().Count());
    for (int i = 0; i < src.List().Count(); ++i)
        ExpectSameObject(src.At(i), *vectors->Vector().List().Get(i), i);
    CDovidLayer* words = out.FindLayerByID(text->ID());
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(words->Text().TB().bold);
    EXPECT_EQ(words->Text().TB().cs, 14);
    EXPECT_EQ(words->Text().TB().GetLines(), b.GetLines());

    // Reloading the layers by id replaces the objects instead of adding the file's after them.
    CQVIOpenInfo update;
    update.updateLayers = true;
    ASSERT_TRUE(CDovidFileQVI::Open(&out, path, &update));
    // The layer pointer found earlier is still used after an update. After the full opening
    // further down it is looked up again.
    EXPECT_EQ(vectors->Vector().List().Count(), src.List().Count());

    // A vector layer that cannot be read whole opens in part and is named to the user.
    TiXmlDocument xml;
    ASSERT_TRUE(xml.LoadFile(nstring_to_utf8(path).c_str()));
    TiXmlElement* layers = xml.RootElement()->FirstChildElement("Layers");
    // The damage goes into the third object of each vector layer, with an x that is no number,
    // while the rest of the document stays as saved.
    for (TiXmlElement* l = layers->FirstChildElement("Layer"); l; l = l->NextSiblingElement("Layer"))
        if (Attribute(l, "type") == "vector") TiChildElement(l, "S", 2)->SetAttribute("x", "abc");
    ASSERT_TRUE(xml.SaveFile(nstring_to_utf8(path).c_str()));
    CQVIOpenInfo partial;
    // A partly read layer does not fail the opening; it is reported only through missingLayers.
    ASSERT_TRUE(CDovidFileQVI::Open(&out, path, &partial));
    EXPECT_EQ(partial.missingLayers, std::vector<std::wstring>{L"vectors"});
    vectors = out.FindLayerByID(src.layer->ID());
    ASSERT_NE(vectors, nullptr);
    // Objects 0 and 1 are whole, and the third is the one whose reading failed, which stays in the
    // list.
    EXPECT_EQ(vectors->Vector().List().Count(), 3);
}

} // namespace
} // namespace vesk
