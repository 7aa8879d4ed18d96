/*
 * Exercises the QVI description, the XML text with a document's settings and layer list, in both
 * directions: records are turned into text and read back, and handwritten XML pins down how
 * absent, odd and malformed values are read. One richly filled record feeds both the round trip
 * and the save test, and a field-by-field comparison checks its layers. Most reading goes through
 * a helper that records a test failure when parsing fails, so the damaged inputs call the parser
 * directly. The last test works in a real folder, injects a failure into three stages of a save
 * and checks that the earlier file keeps its bytes.
 */
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/native/qvi_description.h"
#include "formats/native/qvi_file.h"
#include "formats/native/safe_save.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {
namespace {

// Width grows and height shrinks with n, so neighbouring layers differ and swapped values show up.
// For n = 3 the layer is 643 x 477 with ID 4 and the entry name "layer3img".
CQVILayerDesc Layer(TLayerType type, int n)
{
    CQVILayerDesc l;
    l.prop.Type = type;
    l.prop.Name = L"layer " + std::to_wstring(n);
    l.width = 640 + n;
    l.height = 480 - n;
    l.prop.ID = n + 1;
    l.bin = CDovidFileQVI::LayerImageEntry(n);
    return l;
}

CSnapData Snap(int kind, const std::wstring& name)
{
    CSnapData s;
    s.kind = kind;
    s.name = name;
    return s;
}

// Fills the record with mostly distinct values, so that a field dropped or exchanged on its way
// through the text shows up as a difference. Tests index into the lists built here, so their order
// matters.
CQVIDocumentDesc EveryElement()
{
    CQVIDocumentDesc d;
    d.width = 2480;
    d.height = 3508;
    d.dpi = 350;
    d.checkerBG = false;
    d.checkerDark = true;
    d.bgR = 1, d.bgG = 128, d.bgB = 255;
    d.createTime = 1700000000;
    d.updateTime = 1700000100;
    d.rev = 42;
    d.thumbWidth = 181;
    d.thumbHeight = 256;

    // The name mixes XML markup characters with two non-ASCII ones, so both the escaping and the
    // UTF-8 conversion have to work for it to come back.
    CSnapData para = Snap(0, L"para <&>\"' \u00e9\u4e00");
    para.angle = 0.785398;
    CSnapData radial = Snap(1, L"radial");
    radial.center = CVector2<int32_t>(-12, 3400);
    CSnapData circle = Snap(2, L"");
    circle.center = CVector2<int32_t>(7, 9);
    CSnapData curve = Snap(3, L"curve");
    curve.curveEllipse = true;
    curve.curveClosed = true;
    // A negative coordinate, a small fraction and a value above a thousand must all keep their
    // precision as text.
    curve.curve = {{1.5, 2.25}, {-3, 1e-3}, {1000.5, 7}};
    CSnapData vanish = Snap(4, L"vanish");
    // The corners become (0, 0), (10.5, -2), (21, -4) and (31.5, -6); the round trip checks the
    // last one against these numbers.
    for (int i = 0; i < 4; ++i)
        vanish.quad[i] = CVector2<double>(i * 10.5, -i * 2.0);
    // Counts the corners that are set: a snap read from two points gets 2.
    vanish.quadState = 4;
    d.snaps = {para, radial, circle, curve, vanish};

    // A guide holding nothing but defaults sits beside one with its own direction, position and
    // colour, so both have to survive.
    d.guides = {CDovidGuideData{}, CDovidGuideData{1, 123.5, TBpp32::FromWord(0xFF102030)}};

    d.iccEnabled = true;
    d.iccCmykView = true;
    d.iccBlackPoint = false;
    d.iccIntent = 3;
    d.profiles = {{"rgb", "icc_rgb"}, {"cmyk", "icc_cmyk"}};
    d.hasComicGuide = true;
    d.animEnabled = true;
    d.animShowNextPrev = false;
    d.animShowNextPrevLoop = true;
    d.animBaseLayer = true;
    d.animFps = 12;

    CQVILayerDesc deep = Layer(kLayer64Bpp, 0);
    deep.prop.Mode = kBlendAdd;
    // An element that merely says mode "add" is read with lumi 1, so the text has to tell this 0
    // apart. The next layer carries the same mode with lumi 1.
    deep.prop.lumi = 0;
    // Zero has to be written out: an absent alpha reads as 255, and dropping it would turn the
    // layer opaque.
    deep.prop.Alpha = 0;
    deep.prop.Visible = false;
    deep.prop.OfsX = -5;
    deep.prop.OfsY = 7;
    deep.prop.ProtectAlpha = deep.prop.Locked = deep.prop.Clipping = deep.prop.Draft = true;
    deep.prop.Masking = true;
    deep.prop.MaskingType = 1;
    deep.prop.FrameNum = 3;
    deep.prop.UIColor = TBpp32::FromWord(0xFFAB12CD);
    // The description carries the parent as a plain number. Here 5 is the ID of the 1-bit layer,
    // while the folder has ID 6, and the value must still come back unaltered.
    deep.prop.ParentID = 5;
    CQVILayerDesc colour = Layer(kLayer32Bpp, 1);
    colour.prop.Mode = kBlendAdd;
    colour.prop.lumi = 1;
    CQVILayerDesc grey16 = Layer(kLayer16Bpp, 2);
    CQVILayerDesc grey = Layer(kLayer8Bpp, 3);
    grey.prop.Color = TBpp32::FromWord(0xFF0A0B0C);
    grey.prop.HalftoneType = 2;
    grey.prop.HalftoneLine = 85;
    grey.prop.HalftoneAA = true;
    grey.prop.HalftoneDensityType = 1;
    grey.prop.HalftoneDensityValue = 33;
    CQVILayerDesc mono = Layer(kLayer1Bpp, 4);
    // The top byte is not 0xFF here, so the alpha part of the colour has to survive along with the
    // other channels.
    mono.prop.Color = TBpp32::FromWord(0x80FF0000);
    CQVILayerDesc folder = Layer(kLayerFolder, 5);
    folder.prop.Mode = kBlendThrough;
    folder.prop.OpenFolder = false;
    CQVILayerDesc vector = Layer(kLayerVector, 6);
    vector.vectorCount = 17;
    vector.prop.AA = kLayerAAOff;
    CQVILayerDesc text = Layer(kLayerText, 7);
    text.prop.Color = TBpp32::FromWord(0xFF332211);
    text.textOfsX = -3;
    text.textOfsY = 11;
    text.textAA = false;
    CQVILayerDesc pen = Layer(kLayerPen, 8);
    CQVILayerDesc adjust = Layer(kLayerAdjust, 9);
    // Position in this list equals the n given to Layer(), which is why layer 3, the 8-bit grey
    // one, owns "layer3img". The active index 6 is the vector layer.
    d.layers = {deep, colour, grey16, grey, mono, folder, vector, text, pen, adjust};
    d.active = 6;
    return d;
}

// Takes the expected layer first and the one read back second. It uses non-fatal checks
// throughout, so one differing field does not hide the others. The entry name and binType are not
// compared here; the round trip checks them on one layer.
void ExpectSameLayer(const CQVILayerDesc& a, const CQVILayerDesc& b)
{
    SCOPED_TRACE(QVILayerTypeName(a.prop.Type));
    const CDovidLayerProp &p = a.prop, &q = b.prop;
    EXPECT_EQ(p.Name, q.Name);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(p.Type, q.Type);
    EXPECT_EQ(p.Mode, q.Mode);
    EXPECT_EQ(p.Alpha, q.Alpha);
    EXPECT_EQ(p.ID, q.ID);
    EXPECT_EQ(p.ParentID, q.ParentID);
    EXPECT_EQ(p.Visible, q.Visible);
    EXPECT_EQ(p.OfsX, q.OfsX);
    EXPECT_EQ(p.OfsY, q.OfsY);
    EXPECT_EQ(p.ProtectAlpha, q.ProtectAlpha);
    EXPECT_EQ(p.Locked, q.Locked);
    EXPECT_EQ(p.Clipping, q.Clipping);
    EXPECT_EQ(p.Masking, q.Masking);
    EXPECT_EQ(p.MaskingType, q.MaskingType);
    EXPECT_EQ(p.Draft, q.Draft);
    EXPECT_EQ(p.lumi, q.lumi);
    EXPECT_EQ(p.FrameNum, q.FrameNum);
    EXPECT_EQ(p.OpenFolder, q.OpenFolder);
    EXPECT_EQ(p.AA, q.AA);
    EXPECT_EQ(p.UIColor.Word(), q.UIColor.Word());
    // Every pixel kind keeps its colour; the others keep the default.
    EXPECT_EQ(p.Color.Word(), q.Color.Word());
    EXPECT_EQ(p.HalftoneType, q.HalftoneType);
    EXPECT_EQ(p.HalftoneLine, q.HalftoneLine);
    EXPECT_EQ(p.HalftoneAA, q.HalftoneAA);
    EXPECT_EQ(p.HalftoneDensityType, q.HalftoneDensityType);
    EXPECT_EQ(p.HalftoneDensityValue, q.HalftoneDensityValue);
    EXPECT_EQ(a.vectorCount, b.vectorCount);
    EXPECT_EQ(a.textOfsX, b.textOfsX);
    EXPECT_EQ(a.textOfsY, b.textOfsY);
    EXPECT_EQ(a.textAA, b.textAA);
}

// Returns a value, so it cannot use the ASSERT macros, which need a void function. After a parsing
// failure the test is marked failed, the text is printed and the caller goes on with the record as
// it stands.
CQVIDocumentDesc Parse(const std::string& text, std::string* error = nullptr)
{
    CQVIDocumentDesc d;
    EXPECT_TRUE(ParseQVIDescription(text.data(), text.size(), d, error)) << text;
    return d;
}

// Runs in memory, without a file. EveryElement leaves flags such as hasCreateTime and hasBgR
// alone, so finding them set proves that the reader met those values in the text.
TEST(QviDescription, EveryElementAndAttributeRoundTrips)
{
    const CQVIDocumentDesc d = EveryElement();
    const CQVIDocumentDesc r = Parse(QVIDescriptionText(d));
    // Text from the writer must be read without a single warning.
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.width, d.width);
    EXPECT_EQ(r.height, d.height);
    EXPECT_EQ(r.dpi, d.dpi);
    EXPECT_EQ(r.checkerBG, d.checkerBG);
    EXPECT_EQ(r.checkerDark, d.checkerDark);
    EXPECT_EQ(r.bgR, 1);
    EXPECT_EQ(r.bgG, 128);
    EXPECT_EQ(r.bgB, 255);
    EXPECT_TRUE(r.hasBgR && r.hasBgG && r.hasBgB);
    EXPECT_TRUE(r.hasCreateTime);
    EXPECT_EQ(r.createTime, d.createTime);
    EXPECT_EQ(r.updateTime, d.updateTime);
    EXPECT_EQ(r.rev, 42);
    EXPECT_EQ(r.thumbWidth, 181);
    EXPECT_EQ(r.thumbHeight, 256);
    EXPECT_EQ(r.thumbBin, "thumb");

    // The list sizes are asserted before indexing, because reading past the end of a shorter list
    // would be undefined.
    ASSERT_EQ(r.snaps.size(), 5u);
    EXPECT_EQ(r.snaps[0].name, d.snaps[0].name); // escapes and non-ASCII survive
    EXPECT_DOUBLE_EQ(r.snaps[0].angle, 0.785398);
    EXPECT_EQ(r.snaps[1].kind, 1);
    EXPECT_EQ(r.snaps[1].center.x, -12);
    EXPECT_EQ(r.snaps[1].center.y, 3400);
    EXPECT_EQ(r.snaps[2].kind, 2);
    EXPECT_EQ(r.snaps[2].center.y, 9);
    EXPECT_TRUE(r.snaps[3].curveEllipse);
    EXPECT_TRUE(r.snaps[3].curveClosed);
    ASSERT_EQ(r.snaps[3].curve.size(), 3u);
    EXPECT_DOUBLE_EQ(r.snaps[3].curve[1].y, 1e-3);
    EXPECT_DOUBLE_EQ(r.snaps[3].curve[2].x, 1000.5);
    EXPECT_EQ(r.snaps[4].quadState, 4u);
    EXPECT_DOUBLE_EQ(r.snaps[4].quad[3].x, 31.5);
    EXPECT_DOUBLE_EQ(r.snaps[4].quad[3].y, -6);

    ASSERT_EQ(r.guides.size(), 2u);
    EXPECT_EQ(r.guides[0], CDovidGuideData{});
    EXPECT_EQ(r.guides[1], d.guides[1]);

    EXPECT_TRUE(r.iccEnabled);
    EXPECT_TRUE(r.iccCmykView);
    EXPECT_FALSE(r.iccBlackPoint);
    EXPECT_EQ(r.iccIntent, 3);
    EXPECT_EQ(r.profiles, d.profiles);
    EXPECT_TRUE(r.hasComicGuide);
    EXPECT_TRUE(r.animEnabled);
    EXPECT_FALSE(r.animShowNextPrev);
    EXPECT_TRUE(r.animShowNextPrevLoop);
    EXPECT_TRUE(r.animBaseLayer);
    EXPECT_EQ(r.animFps, 12);

    EXPECT_EQ(r.active, 6);
    EXPECT_EQ(r.skippedLayers, 0);
    ASSERT_EQ(r.layers.size(), d.layers.size()); // every kind, 16-bit grey and adjustment included
    for (size_t i = 0; i < d.layers.size(); ++i)
        ExpectSameLayer(d.layers[i], r.layers[i]);
    EXPECT_EQ(r.layers[3].bin, "layer3img");
    // Layer() does not set binType, yet 2 comes back, while an element without the attribute reads
    // as 1. The writer therefore has to emit it.
    EXPECT_EQ(r.layers[3].binType, 2);
}

// Looks at the XML tree instead of the text, so that the order of elements and attributes can be
// compared exactly.
TEST(QviDescription, WriterOrderAndPresenceRules)
{
    CQVIDocumentDesc empty;
    TiXmlDocument xml;
    WriteQVIDescription(empty, xml);
    const TiXmlElement* root = xml.RootElement();
    ASSERT_NE(root, nullptr);
    std::vector<std::string> children;
    for (const TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement())
        children.push_back(c->Value());
    // These eight elements are expected from a default record, even where they have nothing to
    // hold. The comparison is exact, so an additional or moved element fails as well.
    EXPECT_EQ(children, (std::vector<std::string>{"CreateTime", "UpdateTime", "Thumb", "Snaps", "Guides",
                                                  "ICCProfiles", "Animation", "Layers"}));
    // With no layers there is no active index, which is written as -1.
    EXPECT_EQ(Attribute(root->FirstChildElement("Layers"), "active"), "-1");
    // An empty string here means that a default record stores no value for checkerDark.
    EXPECT_EQ(Attribute(root, "checkerDark"), "");

    // A plain folder writes only what differs from the defaults, "type" last.
    CQVILayerDesc folder = Layer(kLayerFolder, 0);
    TiXmlElement e("Layer");
    WriteQVILayer(folder, e);
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    // Offsets, visibility and the lock state are missing from the list because Layer() leaves them
    // at their defaults.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "width", "height", "mode", "alpha", "id", "parentId",
                                               "folderOpen", "binType", "bin", "type"}));
    EXPECT_EQ(Attribute(&e, "mode"), "normal");
    EXPECT_EQ(Attribute(&e, "bin"), "layer0img");
}

// The body goes in unescaped. Passing rootAttrs replaces the default attributes altogether, so a
// caller that still wants a valid size has to repeat width and height.
std::string Doc(const std::string& body, const std::string& rootAttrs = "width=\"10\" height=\"10\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Qvidesk " + rootAttrs + ">" + body + "</Qvidesk>";
}

// Of the eleven elements five are dropped: zero width, no height, a width that is no number, an
// empty type and an unknown type. The other six keep their order and are indexed 0 to 5 in the
// checks.
TEST(QviDescription, ReadingRulesOfLayers)
{
    const CQVIDocumentDesc d =
        Parse(Doc("<Layers active=\"x\">"
                  "<Layer width=\"0\" height=\"5\" type=\"32bpp\"/>"
                  "<Layer width=\"5\" type=\"32bpp\"/>"
                  "<Layer width=\"abc\" height=\"5\" type=\"32bpp\"/>"
                  "<Layer width=\"5\" height=\"5\" type=\"\"/>"
                  "<Layer width=\"5\" height=\"5\" type=\"3dscene\"/>"
                  "<Layer name=\"a\" width=\"5\" height=\"5\" mode=\"nosuch\" alpha=\"300\" "
                  "aa=\"on\" type=\"32bpp\"/>"
                  "<Layer width=\"5\" height=\"5\" type=\"32bpp\"/>"
                  "<Layer width=\"5\" height=\"5\" mode=\"through\" type=\"folder\"/>"
                  "<Layer width=\"5\" height=\"5\" mode=\"add\" type=\"64bpp\"/>"
                  "<Layer width=\"5\" height=\"5\" halftoneDensityType=\"step\" "
                  "halftoneLine=\"x\" halftoneType=\"odd\" type=\"8bpp\"/>"
                  "<Layer width=\"5\" height=\"5\" id=\"7\" parentId=\"1.5\" ofsx=\"3\" "
                  "type=\"32bpp\"/>"
                  "</Layers>"));
    // The active index "x" is no number and falls back to 0 without failing the document.
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.skippedLayers, 5);
    ASSERT_EQ(d.layers.size(), 6u);
    EXPECT_EQ(d.layers[0].prop.Name, L"a");
    // An unknown blend mode becomes normal; the layer itself is kept.
    EXPECT_EQ(d.layers[0].prop.Mode, kBlendNormal);
    // Alpha is reduced to its low eight bits, not clamped: 300 - 256 = 44.
    EXPECT_EQ(d.layers[0].prop.Alpha, 44);
    EXPECT_EQ(d.layers[0].prop.AA, kLayerAAOn);
    EXPECT_EQ(d.layers[0].binType, 1); // no "binType": the row layout
    EXPECT_EQ(d.layers[1].prop.Mode, kBlendNormal);
    EXPECT_EQ(d.layers[1].prop.Alpha, 255);
    EXPECT_EQ(d.layers[2].prop.Mode, kBlendThrough);
    EXPECT_EQ(d.layers[3].prop.lumi, 1);
    EXPECT_EQ(d.layers[3].prop.Color.Word(), 0xFF000000u) << "no colour stored: the default of a new layer";
    EXPECT_EQ(d.layers[4].prop.HalftoneDensityType, 1);
    EXPECT_EQ(d.layers[4].prop.HalftoneDensityValue, 0);
    // A malformed halftone line count has a fallback, 60, so reading goes on past it and no
    // warning is raised, unlike the parentId case.
    EXPECT_EQ(d.layers[4].prop.HalftoneLine, 60);
    EXPECT_EQ(d.layers[4].prop.HalftoneType, 0);
    // A malformed number with no fallback ends the element: what came before stays, the rest defaults.
    EXPECT_EQ(d.layers[5].prop.ID, 7);
    // "1.5" is not taken as an integer, so the parent stays -1 and the ofsx of 3 after it is not
    // applied, while the earlier id 7 is. The type attribute stands later still and the layer is
    // kept, so the kind does not depend on this stop.
    EXPECT_EQ(d.layers[5].prop.ParentID, -1);
    EXPECT_EQ(d.layers[5].prop.OfsX, 0);
    // The malformed parentId is the one thing that warns. Skipped layers show up in skippedLayers
    // and not here.
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(d.warnings[0].find("parentId"), std::string::npos);
}

TEST(QviDescription, ReadingRulesOfDocumentSettings)
{
    std::string snaps;
    for (int i = 0; i < 12; ++i)
        snaps += "<Snap name=\"s\" type=\"para\" rad=\"1\"/>";
    // Twelve snaps are offered and ten are kept; the surplus is dropped without failing the
    // document.
    CQVIDocumentDesc d = Parse(Doc("<Animation onionSkin=\"true\"/><Snaps>" + snaps + "</Snaps>"));
    // With no "enabled" attribute the animation follows onionSkin. The second document has both,
    // and there the explicit "false" wins.
    EXPECT_TRUE(d.animEnabled);
    EXPECT_EQ(d.snaps.size(), 10u);
    EXPECT_FALSE(d.hasCreateTime);
    EXPECT_FALSE(d.hasBgR);

    d = Parse(Doc(
        "<Animation onionSkin=\"true\" enabled=\"false\" fps=\"\"/>"
        "<Snaps><Snap type=\"vanish\"><point x=\"1\" y=\"2\"/><point x=\"3\" y=\"4\"/></Snap>"
        "<Snap type=\"bogus\" name=\"b\" rad=\"9\"/><Snap type=\"radial\" x=\"-2.9\" y=\"1e300\"/></Snaps>"
        "<Guides><Guide dir=\"1\" colorR=\"17.9\"/><Guide pos=\"x\" colorG=\"1\"/></Guides>"
        "<ICCProfiles renderingIntent=\"odd\"><ICCProfile type=\"lab\" bin=\"x\"/></ICCProfiles>",
        "width=\"10\" height=\"10\" bgColorR=\"257\" bgColorG=\"\""));
    EXPECT_FALSE(d.animEnabled);
    // An empty fps counts as no value and gives the default, 24.
    EXPECT_EQ(d.animFps, 24);
    ASSERT_EQ(d.snaps.size(), 3u);
    EXPECT_EQ(d.snaps[0].kind, 4);
    EXPECT_EQ(d.snaps[0].quadState, 2u);
    EXPECT_DOUBLE_EQ(d.snaps[0].quad[1].y, 4);
    // An unknown snap type is read as kind 0, but its rad of 9 is not taken over: the angle stays
    // 0 while the name is kept.
    EXPECT_EQ(d.snaps[1].kind, 0);
    EXPECT_EQ(d.snaps[1].angle, 0);
    EXPECT_EQ(d.snaps[1].name, L"b");
    // Fractions are cut towards zero, so -2.9 gives -2. A value beyond the integer range is
    // limited to its end, so 1e300 gives INT32_MAX.
    EXPECT_EQ(d.snaps[2].center.x, -2);
    EXPECT_EQ(d.snaps[2].center.y, INT32_MAX);
    ASSERT_EQ(d.guides.size(), 2u);
    EXPECT_EQ(d.guides[0].dir, 1);
    // Fractional colours are cut as well, 17.9 to 17. The absent green keeps the guide's default
    // of 224.
    EXPECT_EQ(d.guides[0].color.r, 17);
    EXPECT_EQ(d.guides[0].color.g, 224);
    EXPECT_EQ(d.guides[1].color.g, 224); // after the malformed "pos" the guide keeps its defaults
    EXPECT_EQ(d.iccIntent, -1);
    // A profile of an unfamiliar type stays in the list, whereas the unknown rendering intent
    // above becomes -1.
    ASSERT_EQ(d.profiles.size(), 1u);
    EXPECT_TRUE(d.hasBgR);
    // Wraps like the layer alpha: 257 - 256 = 1. The empty bgColorG counts as absent, so its flag
    // stays off.
    EXPECT_EQ(d.bgR, 1);
    EXPECT_FALSE(d.hasBgG);
}

// Every entry in the case table must make the parser return false, name the cause and leave the
// caller's record alone; the width of 77 set beforehand shows the last point.
TEST(QviDescription, DamagedDescriptionsFailClearlyAndLeaveTheRecord)
{
    // TinyXML parses nested elements by recursion, so depth like this could use up the stack if it
    // were followed instead of refused.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    struct TCase
    {
        const char* what;
        std::string text;
        // A fragment that the error message has to contain, not the whole message.
        const char* error;
    };
    // The cut-off text keeps 60 characters, which ends inside the root's start tag, just after its
    // width. The deeply nested text is not well-formed either, since its tags are never closed,
    // but it must be reported as too deep, so the nesting check has to come first.
    const std::vector<TCase> cases = {
        {"empty", "", "empty"},
        {"no root", "<?xml version=\"1.0\"?>", "no \"Qvidesk\" root"},
        {"other root", "<Other width=\"5\"/>", "no \"Qvidesk\" root"},
        {"cut off", Doc("<Layers><Layer width=\"5\"").substr(0, 60), "not well-formed"},
        {"nested too deeply", Doc("<Layers>" + deep), "nests too deeply"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQVIDocumentDesc d;
        d.width = 77;
        std::string error;
        EXPECT_FALSE(ParseQVIDescription(c.text.data(), c.text.size(), d, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(d.width, 77);
    }
    // Bytes that are no UTF-8 read as U+FFFD: a stray lead byte would otherwise swallow the quote after it
    // when the value is written back, and the layer would not read again.
    for (const std::string& bad : {std::string("\xdd"), std::string("\xf0\x80"), std::string("\xed\xa0\x80"),
                                   std::string("\xc0\xaf"), std::string("\xff")}) {
        SCOPED_TRACE(bad);
        // The bin value stands without quotes and consists of the bad bytes alone, while the name
        // has them after a valid letter, so both places are covered.
        const CQVIDocumentDesc first = Parse(Doc("<Layers><Layer width=\"6\" height=\"3\" name=\"a" + bad +
                                                 "\" bin=" + bad + " type=\"text\" /></Layers>"));
        ASSERT_EQ(first.layers.size(), 1u);
        // Only the first two characters are compared, since the test does not fix how many
        // replacement characters a bad sequence yields.
        EXPECT_EQ(first.layers[0].prop.Name.substr(0, 2), L"a\uFFFD");
        const std::string text = QVIDescriptionText(first);
        const CQVIDocumentDesc again = Parse(text);
        ASSERT_EQ(again.layers.size(), 1u) << text;
        // Writing and reading once more must change nothing: the replacement character is itself
        // valid text, so the second pass has nothing left to replace.
        EXPECT_EQ(again.layers[0].bin, first.layers[0].bin);
        EXPECT_EQ(again.layers[0].prop.Name, first.layers[0].prop.Name);
    }
    // Well-formed text of every length passes unchanged.
    EXPECT_EQ(
        Parse(Doc("<Layers><Layer width=\"1\" height=\"1\" name=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa8\" "
                  "type=\"pen\"/></Layers>"))
            .layers.at(0)
            .prop.Name,
        L"\u00e9\u20ac\U0001F3A8");

    // Quoted '>' and comments do not confuse the nesting count.
    const CQVIDocumentDesc d =
        Parse(Doc("<!-- <a><a><a> --><Layers active=\"2\"><Layer name=\"a>b\" width=\"1\" "
                  "height=\"1\" type=\"pen\"/></Layers>"));
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_EQ(d.layers[0].prop.Name, L"a>b");
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Names in the folder of path that start with prefix.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, just like one without matches, so the
    // result is meaningful only for a folder known to exist.
    if (DIR* dir = ::opendir(folder.c_str())) {
        // Dot files are listed by readdir too, which matters because the callers look for names
        // beginning with a dot. Calling rfind with position 0 tests the start of the name only.
        while (dirent* e = ::readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
        ::closedir(dir);
    }
    return out;
}

TEST(QviDescriptionFile, SafeSaveKeepsTheOldFileOnEveryFailure)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::string folder = nstring_to_utf8(NTempPath()) + "qvi_desc_" + std::to_string(::getpid());
    NCreateDir(utf8_to_nstring(folder));
    const nstring path = utf8_to_nstring(folder + "/doc.qvi");
    CQVIDocumentDesc first = EveryElement();
    ASSERT_TRUE(SaveQVIDescriptionFile(first, path));
    CFileRead before;
    ASSERT_TRUE(before.Open(path));
    const std::string old(reinterpret_cast<const char*>(before.Buffer()), before.Length());

    CQVIDocumentDesc second = first;
    // A different width tells the outcomes apart: after each failed save the old bytes must be
    // there, and after the good one the file must read 99.
    second.width = 99;
    for (CSafeSave::TStep step : {CSafeSave::kStepWrite, CSafeSave::kStepSync, CSafeSave::kStepRename}) {
        SCOPED_TRACE(int(step));
        CSafeSave save;
        // The failure is set on the object handed to this one save, so later saves made without it
        // are unaffected.
        save.failAt = step;
        std::string error;
        EXPECT_FALSE(SaveQVIDescriptionFile(second, path, &error, &save));
        EXPECT_FALSE(error.empty());
        CFileRead after;
        ASSERT_TRUE(after.Open(path));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.Buffer()), after.Length()), old);
        // The temporary shares the folder and begins with a dot followed by the target's name; a
        // failed save has to remove it.
        EXPECT_TRUE(Leftovers(folder, ".doc.qvi").empty());
    }
    ASSERT_TRUE(SaveQVIDescriptionFile(second, path));
    EXPECT_TRUE(Leftovers(folder, ".doc.qvi").empty());
    CQVIDocumentDesc back;
    ASSERT_TRUE(OpenQVIDescriptionFile(path, back));
    EXPECT_EQ(back.width, 99);

    // The size cap is checked before the file is loaded.
    std::string error;
    back.width = 5;
    // With a limit of 100 bytes the saved file is refused. Neither this nor the missing file may
    // touch the record, so the width of 5 must outlast both.
    EXPECT_FALSE(OpenQVIDescriptionFile(path, back, &error, 100));
    EXPECT_NE(error.find("too large"), std::string::npos);
    EXPECT_FALSE(OpenQVIDescriptionFile(utf8_to_nstring(folder + "/missing.qvi"), back, &error));
    EXPECT_EQ(back.width, 5);
    NRemoveFile(path);
    NRemoveDir(utf8_to_nstring(folder));
}

} // namespace
} // namespace vesk
