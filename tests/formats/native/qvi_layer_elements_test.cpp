/*
 * Checks how the parts of a "Layer" element (overlay materials, mask, pen strokes and watercolour
 * effect) are written to XML and read back. The round trip tests fill a source Doc, save into an
 * element and, for pixel data, a Companion container, then load both into a second Doc and
 * compare. Other tests parse literal XML to pin down defaults, limits and the reaction to damaged
 * values. The overlay, mask and pen readers report problems in two ways, a false result and a list
 * of warnings, and the damage table checks both together with what still reached the layer.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/stroke_engine.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_layer_elements.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/formats/native/companion_fixture.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {
namespace {

using test::Companion;
using test::Diff;
using test::FillRect;
using test::Put;

// A 300 by 200 document with one layer. The pen reader and writer are tested on a pen layer,
// everything else on a 32-bit one.
struct Doc
{
    CDovidEngine engine{nullptr, nullptr, nullptr, nullptr};
    CDovidLayer* layer = nullptr;
    explicit Doc(bool pen = false)
    {
        engine.Initialize(300, 200);
        layer = pen ? engine.AddLayerPen(false, false) : engine.AddLayer32(false, false);
    }
};

// A "Layer" element parsed from text.
struct Xml
{
    // Layer() returns a pointer into this document, so the Xml object has to outlive every use of
    // the element.
    TiXmlDocument doc;
    explicit Xml(const std::string& text) { doc.Parse(text.c_str()); }
    TiXmlElement* Layer() { return doc.RootElement(); }
};

// Stream printing leaves out indentation and line breaks, so the result can be compared with a
// one-line literal.
std::string Text(const TiXmlElement& e)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

TEST(QviLayerElements, MaterialsRoundTripWithTheirPixelsAndPlacement)
{
    Doc src;
    CDovidLayerOverlay& overlay = src.layer->Overlay();
    CImageTile32 bitmap;
    ASSERT_TRUE(bitmap.Resize(130, 70)); // two tiles across, a partial second one
    FillRect(bitmap, NRECT(0, 0, 130, 3), TBpp32(1, 2, 3, 4));
    // The bottom right pixel lies in the partial tile. Losing that tile, or its last row or
    // column, would show up in the comparison.
    Put(bitmap, 129, 69, TBpp32(250, 251, 252, 253));
    CDovidLayerOverlayProp placed;
    // Positions are stored as whole numbers cut towards zero: -3.7 becomes -3, where rounding down
    // would give -4, and 12.9 becomes 12. Scale and rotation keep their fractions.
    placed.SetImg(-3.7, 12.9, 0.333333, 2.5, -1.25);
    overlay.AddImg(bitmap, placed, false);
    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(-5.5, 2.25, 1234.5, 0.125, 7);
    rect.Color = TBpp32(254, 2, 1, 255);
    overlay.AddFrame(rect, true, false);
    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({{0, 0}, {10.5, -3}, {7, 99.25}}, 0);
    poly.Color = TBpp32(9, 8, 7, 255);
    overlay.AddFrame(poly, false, false);

    // Pixels go into the companion's encoder while saving. Reopen then supplies the decoder that
    // the reader needs, so it has to come after the save.
    Companion companion;
    TiXmlElement element("Layer");
    SaveQVILayerOverlay(src.layer, element, &companion.encode, "layer3overlay");
    const TiXmlElement* first = element.FirstChildElement("Material");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Attribute(first, "x"), "-3");
    EXPECT_EQ(Attribute(first, "bpp"), "32");
    // The entry name is the prefix passed to the writer followed by the material's index, here 0.
    EXPECT_EQ(Attribute(first, "bin"), "layer3overlay0");

    Doc dst;
    std::vector<std::string> warnings;
    EXPECT_TRUE(OpenQVILayerOverlay(dst.layer, &element, companion.Reopen(), "layer3overlay", &warnings));
    EXPECT_TRUE(warnings.empty());
    const CDovidLayerOverlay& read = dst.layer->Overlay();
    ASSERT_EQ(read.Count(), 3);
    const CDovidLayerOverlayData& img = *read.Item(0);
    EXPECT_EQ(img.Kind, CDovidLayerOverlayData::kImage);
    EXPECT_EQ(Diff(img.img, bitmap), "");
    EXPECT_EQ(img.prop.x, -3);
    EXPECT_EQ(img.prop.y, 12);
    // Exact comparison is intended: the text written for a double has to read back as the very
    // same double.
    EXPECT_EQ(img.prop.mulx, 0.333333);
    EXPECT_EQ(img.prop.muly, 2.5);
    EXPECT_EQ(img.prop.rot, -1.25);
    const CDovidLayerOverlayData& r = *read.Item(1);
    EXPECT_EQ(r.Kind, CDovidLayerOverlayData::kFrameRect);
    EXPECT_EQ(r.prop.x0, -5.5);
    EXPECT_EQ(r.prop.y0, 2.25);
    EXPECT_EQ(r.prop.x1, 1234.5);
    EXPECT_EQ(r.prop.y1, 0.125);
    EXPECT_EQ(r.prop.fw, 7);
    EXPECT_EQ(r.prop.Color, rect.Color);
    const CDovidLayerOverlayData& p = *read.Item(2);
    EXPECT_EQ(p.Kind, CDovidLayerOverlayData::kFramePoly);
    EXPECT_EQ(p.prop.Points, poly.Points);
    EXPECT_EQ(p.prop.fw, 0);
    EXPECT_EQ(p.prop.Color, poly.Color);
}

// Partial and odd elements that are no errors: the documented defaults, absent entries, kinds without
// content.
TEST(QviLayerElements, MaterialDefaultsMissingEntriesAndEmptyPolygons)
{
    // Five materials go in and three come out. The polygon with no corners and the unknown type
    // "star" are dropped without an error, and the bad width of the latter is not reported either.
    Xml xml("<Layer>"
            "<Material type=\"framePoly\" num=\"0\"/>"
            "<Material type=\"frameRect\" red=\"257\"/>"
            "<Material type=\"bitmap\" width=\"40\" height=\"30\" x=\"5\"/>"
            "<Material type=\"star\" width=\"x\"/>"
            "<Material type=\"framePoly\" num=\"2\" x0=\"1.5\" y1=\"\"/>"
            "</Layer>");
    Companion companion; // holds no entry at all
    Doc dst;
    EXPECT_TRUE(OpenQVILayerOverlay(dst.layer, xml.Layer(), companion.Reopen(), "layer0overlay"));
    const CDovidLayerOverlay& read = dst.layer->Overlay();
    ASSERT_EQ(read.Count(), 3);
    // The only attribute given is "red", so the corners (0, 0) and (100, 100) and the frame width
    // 4 are all defaults.
    const CDovidLayerOverlayProp& rect = read.Item(0)->prop;
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.y0, 0);
    EXPECT_EQ(rect.x1, 100);
    EXPECT_EQ(rect.y1, 100);
    EXPECT_EQ(rect.fw, 4);
    EXPECT_EQ(rect.Color, TBpp32(0, 0, 1, 255)); // the low 8 bits of 257, opaque
    const CDovidLayerOverlayData& bitmap = *read.Item(1);
    // No entry: kept, with no pixels (the overlay gives an empty bitmap one transparent pixel).
    EXPECT_LE(bitmap.img.width, 1);
    EXPECT_EQ(bitmap.img.PixelGet(0, 0), TBpp32());
    EXPECT_EQ(bitmap.prop.x, 5);
    EXPECT_EQ(bitmap.prop.mulx, 1);
    // The first corner takes x0 = 1.5 and has no y0. The second has no x1 and an empty y1. Absent
    // and empty coordinates both read as 0.
    std::vector<CVector2<double>> corners = {{1.5, 0}, {0, 0}};
    EXPECT_EQ(read.Item(2)->prop.Points, corners);
}

// Selects which reader a row of the damage table is run through, and with it the kind of layer it
// needs.
enum TReader { kOverlay, kMask, kPen };

struct Damaged
{
    const char* name;
    TReader reader;
    // Only the children are given; the test wraps them in a "Layer" element.
    const char* xml;
    int kept; // materials, masks or pen objects that reach the layer
    // A part of the expected message, searched for inside the warning, so the wording around it
    // may change freely.
    const char* warning;
};

// clang-format off
const Damaged kDamaged[] = {
    {"material width not a number", kOverlay, "<Material type=\"bitmap\" width=\"abc\" height=\"4\"/>", 0, "is not a number"},
    {"material beyond the canvas", kOverlay, "<Material type=\"bitmap\" width=\"40000\" height=\"4\"/>", 0, "size is out of range"},
    {"material too large to hold", kOverlay, "<Material type=\"bitmap\" width=\"32760\" height=\"32760\"/>", 0, "too large"},
    {"material negative size", kOverlay, "<Material type=\"bitmap\" width=\"-1\" height=\"4\"/>", 0, "size is out of range"},
    {"material scale NaN", kOverlay, "<Material type=\"bitmap\" width=\"4\" height=\"4\" mulx=\"nan\"/>", 0, "\"mulx\" is out of range"},
    {"frame corner huge", kOverlay, "<Material type=\"frameRect\" x1=\"1e300\"/>", 0, "\"x1\" is out of range"},
    {"frame width negative", kOverlay, "<Material type=\"frameRect\" fw=\"-2\"/>", 0, "\"fw\" is out of range"},
    {"frame colour not a number", kOverlay, "<Material type=\"frameRect\" blue=\"0x10\"/>", 0, "is not a number"},
    {"polygon count too large", kOverlay, "<Material type=\"framePoly\" num=\"70000\"/>", 0, "too many frame corners"},
    {"polygon count not a number", kOverlay, "<Material type=\"framePoly\" num=\"2.5\"/>", 0, "is not a number"},
    {"polygon corner not a number", kOverlay, "<Material type=\"framePoly\" num=\"2\" x0=\"1\" y1=\"zz\"/>", 0, "is not a number"},
    {"bad material before a good one", kOverlay, "<Material type=\"frameRect\" fw=\"w\"/><Material type=\"frameRect\"/>", 1, "is not a number"},
    {"mask width zero", kMask, "<LayerMask width=\"0\" height=\"5\" binType=\"2\"/>", 0, "size is out of range"},
    {"mask height beyond the canvas", kMask, "<LayerMask width=\"5\" height=\"32761\"/>", 0, "size is out of range"},
    {"mask width not a number", kMask, "<LayerMask width=\"abc\" height=\"5\"/>", 0, "is not a number"},
    {"mask offset not a number", kMask, "<LayerMask width=\"5\" height=\"5\" ofsx=\"abc\"/>", 0, "is not a number"},
    {"mask offset huge", kMask, "<LayerMask width=\"5\" height=\"5\" ofsy=\"-99999999\"/>", 0, "offset is out of range"},
    {"pen colour not a number", kPen, "<Pen><Obj r=\"x\"><V x=\"1\" y=\"2\"/></Obj></Pen>", 0, "is not a number"},
    {"pen width infinite", kPen, "<Pen><Obj width=\"inf\"/></Pen>", 0, "\"width\" is out of range"},
    {"sample not a number", kPen, "<Pen><Obj><V x=\"1\" y=\"q\"/></Obj></Pen>", 0, "is not a number"},
    {"sample far away", kPen, "<Pen><Obj><V x=\"-1e12\" y=\"0\"/></Obj></Pen>", 0, "\"x\" is out of range"},
    {"pressure above 1", kPen, "<Pen><Obj><V x=\"1\" y=\"1\" p=\"1.5\"/></Obj></Pen>", 0, "\"p\" is out of range"},
    {"bad stroke between good ones", kPen, "<Pen><Obj/><Obj g=\"2x\"/><Obj/></Pen>", 2, "is not a number"},
    {"brush size not a number", kPen, "<Pen><Obj><Info R=\"x\"/><V x=\"1\" y=\"2\"/></Obj></Pen>", 1, "\"Info\""},
};
// clang-format on

TEST(QviLayerElements, DamagedElementsAreRejectedWithAClearReason)
{
    for (const Damaged& c : kDamaged) {
        SCOPED_TRACE(c.name);
        Xml xml(std::string("<Layer>") + c.xml + "</Layer>");
        // A row whose XML does not parse would have no root element, so a typing mistake in the
        // table stops here instead of reaching a reader.
        ASSERT_NE(xml.Layer(), nullptr);
        Doc dst(c.reader == kPen);
        std::vector<std::string> warnings;
        // Starts as true so that a row which runs no reader fails the check below.
        bool ok = true;
        int kept = 0;
        switch (c.reader) {
        case kOverlay:
            // No decoder is passed here or to the mask reader, so each rejection has to come from
            // the attributes alone.
            ok = OpenQVILayerOverlay(dst.layer, xml.Layer(), nullptr, "layer0overlay", &warnings);
            kept = dst.layer->Overlay().Count();
            break;
        case kMask:
            ok = OpenQVILayerMask(dst.layer, xml.Layer(), nullptr, "layer0mask", &warnings);
            kept = dst.layer->HasMask() ? 1 : 0;
            break;
        case kPen:
            ok = OpenQVILayerPen(dst.layer, xml.Layer(), &warnings);
            kept = dst.layer->Pen().Num();
            break;
        }
        EXPECT_FALSE(ok);
        // A bad element does not stop the reading. Of three pen objects with the middle one
        // damaged, the first and third are kept, giving 2. A bad "Info" costs less still: the
        // stroke itself stays, giving 1, yet the result is false all the same.
        EXPECT_EQ(kept, c.kept);
        // Exactly one warning per row, and it must exist before the next line indexes it.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
}

TEST(QviLayerElements, MaskRoundTripsPixelsOffsetAndFlags)
{
    Doc src;
    CDovidLayerMask* mask = src.layer->CreateMask(200, 130);
    ASSERT_NE(mask, nullptr);
    // The strip starts at column 120, is 20 pixels wide and runs down the full height of 130.
    FillRect(mask->img, NRECT(120, 0, 20, 130), TBpp16(65535));
    // The last pixel of the mask. 12345 is 0x3039, whose two bytes differ, so swapped bytes would
    // be noticed.
    Put(mask->img, 199, 129, TBpp16(12345));
    mask->SetOffset(-7, 129);
    // Both flags are set against their defaults, because a flag left at its default is not written
    // and would prove nothing here.
    mask->Enabled = false;
    src.layer->Prop().MaskLink = false;

    Companion companion;
    TiXmlElement element("Layer");
    SaveQVILayerMask(src.layer, element, &companion.encode, "layer2mask", nullptr);
    const TiXmlElement* e = element.FirstChildElement("LayerMask");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Attribute(e, "link"), "false");
    EXPECT_EQ(Attribute(e, "binType"), "2");

    Doc dst;
    // The reader follows "bin", whatever name the document reader passes.
    EXPECT_TRUE(OpenQVILayerMask(dst.layer, &element, companion.Reopen(), "other"));
    ASSERT_TRUE(dst.layer->HasMask());
    const CDovidLayerMask& read = *dst.layer->Mask();
    EXPECT_EQ(Diff(read.img, mask->img), "");
    EXPECT_EQ(read.OfsX(), -7);
    EXPECT_EQ(read.OfsY(), 129);
    EXPECT_FALSE(read.Enabled);
    EXPECT_FALSE(dst.layer->Prop().MaskLink);
}

TEST(QviLayerElements, MaskDefaultsAreNotWrittenAndReadBack)
{
    Doc src;
    ASSERT_NE(src.layer->CreateMask(3, 2), nullptr);
    TiXmlElement element("Layer");
    // Without an encoder the element is still written in full, including the name of an entry that
    // is stored nowhere.
    SaveQVILayerMask(src.layer, element, nullptr, "layer0mask", nullptr);
    // Offset, enabled state and link are all at their defaults, so none of them appears in the
    // text.
    EXPECT_EQ(Text(*element.FirstChildElement("LayerMask")),
              "<LayerMask width=\"3\" height=\"2\" binType=\"2\" bin=\"layer0mask\" />");

    Doc dst;
    // Set to false beforehand to show that a missing "link" attribute actively sets the flag to
    // true and does not just leave it alone.
    dst.layer->Prop().MaskLink = false;
    // With no decoder the mask is still created at its stated size, and this does not count as an
    // error.
    EXPECT_TRUE(OpenQVILayerMask(dst.layer, &element, nullptr, "layer0mask"));
    ASSERT_TRUE(dst.layer->HasMask());
    EXPECT_EQ(dst.layer->Mask()->Width(), 3);
    EXPECT_TRUE(dst.layer->Mask()->Enabled);
    EXPECT_TRUE(dst.layer->Prop().MaskLink);
}

// The row layout of a 16-bit mask (binType 1), an unknown layout and a damaged block.
TEST(QviLayerElements, MaskEntryLayouts)
{
    Companion companion;
    // A record is a four-byte row number followed by 64 two-byte values, 132 bytes in all.
    std::vector<uint8_t> rows(4 + 64 * 2, 0); // one record: row 1 of a 3-pixel-wide mask
    rows[0] = 1;
    // Column 2 starts at byte 4 + 2 * 2 = 8. The low byte 0x34 comes first and 0x12 follows, which
    // gives 0x1234 at (2, 1).
    rows[4 + 2 * 2] = 0x34;
    rows[4 + 2 * 2 + 1] = 0x12;
    ASSERT_TRUE(companion.encode.AddData(rows.data(), int32_t(rows.size()), "rows", 1));
    const uint8_t truncated[] = {1, 0, 0, 0, 128, 0, 0, 0, 0, 0}; // one record announced, header cut
    ASSERT_TRUE(companion.encode.AddData(truncated, sizeof truncated, "cut", 0));
    // Both entries have to be added before this call, since the one decoder serves all the cases
    // below.
    CPackerDecode* decode = companion.Reopen();

    struct Case
    {
        const char* xml;
        bool ok;
        TBpp16 pixel; // at (2, 1)
    };
    // An unknown binType is accepted and leaves the pixels at 0, whereas a block that ends too
    // early returns false with a warning.
    const Case cases[] = {
        {"<Layer><LayerMask width=\"3\" height=\"2\" binType=\"1\" bin=\"rows\"/></Layer>", true, 0x1234},
        {"<Layer><LayerMask width=\"3\" height=\"2\" binType=\"3\" bin=\"rows\"/></Layer>", true, 0},
        {"<Layer><LayerMask width=\"3\" height=\"2\" binType=\"2\" bin=\"cut\"/></Layer>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Xml xml(c.xml);
        Doc dst;
        std::vector<std::string> warnings;
        EXPECT_EQ(OpenQVILayerMask(dst.layer, xml.Layer(), decode, "", &warnings), c.ok);
        EXPECT_EQ(warnings.empty(), c.ok);
        ASSERT_TRUE(dst.layer->HasMask()); // created and sized in every case
        EXPECT_EQ(dst.layer->Mask()->Height(), 2);
        EXPECT_EQ(dst.layer->Mask()->img.PixelGet(2, 1), c.pixel);
    }
}

TEST(QviLayerElements, PenStrokesRoundTrip)
{
    Doc src(true);
    CBrushInfo brush;
    brush.SetSize(13.75, true);
    CDovidBrush recorder;
    recorder.SetType(kBrushPen);
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    // The pressures cover both ends and a value between. The 0 matters because an absent pressure
    // reads as 1, so a writer that skipped zeros would change the stroke.
    stroke.stroke.points = {CStrokePoint(1.5, -2.25, 1), CStrokePoint(100.125, 50, 0.37),
                            CStrokePoint(3, 4, 0)};
    CDovidBrushUpdateInfo info(brush);
    info.foreColor = TBpp32(30, 20, 10, 255);
    // Antialiasing off and the eraser flag on are the opposite of what the second stroke carries,
    // so each stroke has to keep its own settings.
    info.antiAlias = false;
    info.tmpEraser = true;
    src.layer->Pen().Add(stroke, recorder, info);
    // A stroke of a single sample must survive as well.
    CBrushStroke dot;
    dot.SetInfo(&brush);
    dot.stroke.points = {CStrokePoint(7, 8, 1)};
    src.layer->Pen().Add(dot, recorder, CDovidBrushUpdateInfo(brush));

    TiXmlElement layer("Layer");
    // TinyXML inserts a copy and returns a pointer to it. The strokes have to be written through
    // that pointer, as the temporary is gone after this statement.
    TiXmlElement* pen = layer.InsertEndChild(TiXmlElement("Pen"))->ToElement();
    SaveQVILayerPen(src.layer, *pen);
    const TiXmlElement* first = pen->FirstChildElement("Obj")->FirstChildElement("V");
    EXPECT_EQ(first->Attribute("p"), nullptr); // pressure exactly 1 is not written

    Doc dst(true);
    // The reader takes the "Layer" element and finds "Pen" inside it, whereas the writer was given
    // "Pen" itself.
    EXPECT_TRUE(OpenQVILayerPen(dst.layer, &layer));
    ASSERT_EQ(dst.layer->Pen().Num(), 2);
    const CPenObject& o = dst.layer->Pen().Object(0);
    // One stored width feeds two places, the brush and the update info, and both have to agree.
    EXPECT_EQ(o.brush.Size(), 13.75);
    EXPECT_EQ(o.info.size, 13.75);
    EXPECT_EQ(o.info.foreColor, info.foreColor);
    EXPECT_FALSE(o.info.antiAlias);
    EXPECT_TRUE(o.info.tmpEraser);
    ASSERT_EQ(o.Points().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(o.Points()[i].x, stroke.stroke.points[i].x);
        EXPECT_EQ(o.Points()[i].y, stroke.stroke.points[i].y);
        EXPECT_EQ(o.Points()[i].pressure, stroke.stroke.points[i].pressure);
    }
    const CPenObject& d = dst.layer->Pen().Object(1);
    EXPECT_TRUE(d.info.antiAlias);
    EXPECT_FALSE(d.info.tmpEraser);
    EXPECT_EQ(d.Points().size(), 1u);
}

TEST(QviLayerElements, PenWidthIsClampedAndDefaults)
{
    // Finite widths are brought into the range 0.1 to 2000 without an error: 5000 becomes 2000 and
    // -3 becomes 0.1. An empty width counts as absent and gives 1. An infinite one is refused, as
    // the damage table shows.
    const std::pair<const char*, double> cases[] = {{"5000", 2000}, {"0.01", 0.1}, {"", 1}, {"-3", 0.1}};
    for (const auto& [width, size] : cases) {
        SCOPED_TRACE(width);
        // The sample has no attributes at all, so it lands at 0 with full pressure 1. The colour
        // is missing too and reads as opaque black.
        Xml xml(std::string("<Layer><Pen><Obj width=\"") + width + "\"><V/></Obj></Pen></Layer>");
        Doc dst(true);
        EXPECT_TRUE(OpenQVILayerPen(dst.layer, xml.Layer()));
        ASSERT_EQ(dst.layer->Pen().Num(), 1);
        EXPECT_EQ(dst.layer->Pen().Object(0).brush.Size(), size);
        EXPECT_EQ(dst.layer->Pen().Object(0).info.foreColor, TBpp32(0, 0, 0, 255));
        const CStrokePoint& v = dst.layer->Pen().Object(0).Points().at(0);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.pressure, 1);
    }
}

TEST(QviLayerElements, WatercolourEffect)
{
    Doc src;
    src.layer->Effect().SetType(2);
    src.layer->Effect().SetWcPixel(7);
    src.layer->Effect().SetWcAlpha(-4);
    src.layer->Effect().SetWcIgnoreEdge(true);
    TiXmlElement written("Layer");
    SaveQVILayerEffect(src.layer, written);
    Doc copy;
    bool found = false;
    LoadQVILayerEffect(&written, copy.layer, found);
    EXPECT_TRUE(found);
    // Compared with what the source layer holds, not with the numbers passed above, so the check
    // stands even if a setter limits its argument.
    EXPECT_EQ(copy.layer->Effect().Prop(), src.layer->Effect().Prop());

    struct Case
    {
        const char* attrs;
        bool found;
        CDovidLayerEffect::Property prop; // type, pixel, alpha, ignore
    };
    const CDovidLayerEffect::Property start{0, 3, 255, false};
    // Pixel widths are held between 1 and 10, so 25 becomes 10 and 0 becomes 1. Attributes are
    // read in the order width, alpha, ignore, and a malformed number ends the reading: after "abc"
    // the alpha of 9 and the ignore flag have no effect. An empty width keeps 3 and reading goes
    // on. "yes" does not count as true.
    const Case cases[] = {
        {"effect=\"wcEdge\" wcEdgePx=\"25\"", true, {1, 10, 255, false}},
        {"effect=\"wcEdge2\" wcEdgePx=\"0\" wcEdgeAlpha=\"9\" wcEdgeIgnore=\"yes\"", true, {2, 1, 9, false}},
        {"effect=\"blur\" wcEdgePx=\"5\" wcEdgeAlpha=\"9\"", false, start},
        {"wcEdgePx=\"5\"", false, start},
        {"effect=\"wcEdge\" wcEdgePx=\"abc\" wcEdgeAlpha=\"9\" wcEdgeIgnore=\"true\"",
         true,
         {1, 3, 255, false}},
        {"effect=\"wcEdge\" wcEdgeAlpha=\"1e3\" wcEdgeIgnore=\"true\"", true, {1, 3, 255, false}},
        {"effect=\"wcEdge\" wcEdgePx=\"\" wcEdgeIgnore=\"true\"", true, {1, 3, 255, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        Xml xml(std::string("<Layer ") + c.attrs + "/>");
        Doc dst;
        // Reset for each case, so a result from an earlier one cannot pass for this one.
        bool f = false;
        LoadQVILayerEffect(xml.Layer(), dst.layer, f);
        EXPECT_EQ(f, c.found);
        // Also checked where no effect was found, to show that such an element leaves the property
        // at its starting values.
        EXPECT_EQ(dst.layer->Effect().Prop(), c.prop);
    }
}

} // namespace
} // namespace vesk
