/*
 * Takes brushes through their XML form in both directions: records become text through
 * ElementText, and text becomes records through Read, which ends in CDovidFileQVB::GetElement.
 * Round trips compare the text of a reread record with the first text, so they show that reader
 * and writer agree. Fixed texts and hand-written elements then pin what the two agree on:
 * attribute order, defaults, clamping and which input makes a read fail. The last two tests cover
 * the version argument of the reader and the input controls on their own.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/unified/unified_convert.h"
#include "formats/resource/brush_xml.h"
#include "tests/formats/resource/brush_fixture.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

using test::ElementText;
using test::P;
using test::TParsed;

// Hands back the record even when the read fails, so a case can look at what was read before the
// bad value: R="3" alpha="inf" sets ok to false yet leaves the size at 3. A version of 0 asks for
// the older arrangement of bitmap options.
CBrushInfo Read(const std::string& text, bool* ok, bool withGroup = true, int version = 1)
{
    TParsed xml(text);
    CBrushInfo b;
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // record. The test therefore goes on, and the null check in the next statement keeps an
    // unparsed root away from GetElement.
    EXPECT_NE(xml.Root(), nullptr) << text;
    *ok = xml.Root() && CDovidFileQVB::GetElement(xml.Root(), b, withGroup, version);
    return b;
}

// Each kind is written, reread and written again. The values are moved off their defaults first,
// because a value that was lost and then refilled with its default would otherwise look the same.
TEST(BrushXml, EveryKindRoundTrips)
{
    for (int k = 0; k < kBrushTypeCount; ++k) {
        SCOPED_TRACE(k);
        CBrushInfo b;
        if (k == kBrushLiquify)
            b.SetLiquify();
        else
            b.SetType(k);
        b.name = L"kind";
        b.size = 12.5;
        b.group = 0;
        // Every option slot off its default, inside its range.
        for (int i = 0; i < b.property.count; ++i) {
            CBrushProperty::TSlot& s = b.property.slots[i];
            // One step up, or one step down where the default already sits at the maximum: with a
            // maximum of 100, a default of 99 becomes 100 and a default of 100 becomes 99.
            s.value = s.def < s.max ? s.def + 1 : s.def - 1;
        }
        if (b.UseBitmapFile()) b.unified.strokes[0].tips[0].file = L"tip.png";
        // Without a file name the reader skips the other texture values, so a name is needed for
        // them to take part in the comparison.
        if (b.UseTextureFile()) b.unified.strokes[0].textureFile = L"paper.png";
        const std::string text = ElementText(b);

        bool ok = false;
        const CBrushInfo r = Read(text, &ok);
        ASSERT_TRUE(ok);
        // These three kinds come back as pens, so the type is compared with kBrushPen and their
        // texts are not compared at all.
        const bool aliased = k == kBrushDot || k == kBrushStamp || k == kBrushLiquify;
        EXPECT_EQ(r.type, aliased ? kBrushPen : TBrushType(k));
        // The program kind has its type checked above, but its text is left out of the comparison.
        if (!aliased && k != kBrushProgram) {
            EXPECT_EQ(ElementText(r), text);
        }
    }
}

// One rich record exercises layers, tips, gradient and controls together, first as text and then
// field by field.
TEST(BrushXml, UnifiedBrushWithEveryPartRoundTrips)
{
    const CBrushInfo b = test::RichUnified();
    const std::string text = ElementText(b);
    bool ok = false;
    const CBrushInfo r = Read(text, &ok);
    ASSERT_TRUE(ok);
    // Everything written is read back: the reread record writes the same text.
    EXPECT_EQ(ElementText(r), text);
    // Equal texts cannot reveal a field that the writer leaves out, since it would be absent from
    // both. The direct checks from here on look at the values themselves.
    EXPECT_EQ(r.name, b.name);
    EXPECT_EQ(r.group, 1);
    const CBrushUnifiedStroke& a = r.unified.strokes[0];
    ASSERT_EQ(a.TipNum(), 3);
    EXPECT_EQ(a.tips[1].file, L"leaf.png");
    EXPECT_EQ(a.tips[2].path.svg, "M0 0 L10 0 L5 8 Z");
    EXPECT_TRUE(a.tips[2].path.enabled);
    EXPECT_EQ(a.grad.anchors.size(), 2u);
    EXPECT_TRUE(a.sizeControl.enabled[CBrushInputControl::SourceAzimuth]);
    EXPECT_FALSE(a.sizeControl.curves[CBrushInputControl::SourcePressure].linear);
    // The transparent source survives, on a layer and on a tip.
    EXPECT_EQ(r.unified.strokes[1].drawColor, CBrushUnifiedTip::kColorTrans);
    EXPECT_EQ(a.tips[1].drawColor, CBrushUnifiedTip::kColorTrans);
    EXPECT_EQ(r.unified.strokes[2].specColor, TBpp32(3, 2, 1, 255));

    // The names and the group are left out when not asked for.
    const std::string bare = ElementText(b, false, false);
    // A search by rfind that starts at 0 can match at the front alone, so this is a prefix test.
    // With R right after blend, there is no room for a name or a group between them.
    EXPECT_EQ(bare.rfind("<Brush type=\"unified\" blend=\"screen\" R=", 0), 0u) << bare;
}

// A round trip would still pass if the writer changed its order, because both texts would change
// together. A literal text catches that, and it also pins how numbers, flags and colours are
// spelled.
TEST(BrushXml, GoldenTextPinsTheAttributeOrder)
{
    CBrushInfo pen;
    pen.SetWC();
    pen.name = L"W";
    pen.SetSize(7, true);
    pen.alpha = 0.5;
    pen.unified.strokes[0].drawColor = CBrushUnifiedTip::kColorSpec;
    // TBpp32 takes blue, green, red, alpha: 3, 2, 1 is written below as R 1, G 2, B 3.
    pen.unified.strokes[0].specColor = TBpp32(3, 2, 1, 255);
    pen.unified.strokes[0].textureFile = L"t.png";
    pen.unified.strokes[0].aa = CBrushUnifiedStroke::kAAOff;
    // The texture operation, the effect of 0.5 and the two options are not set above, so this text
    // also pins the values that a brush made by SetWC starts with, 70 and 30 for the options.
    EXPECT_EQ(ElementText(pen, true, true),
              "<Brush type=\"wc\" name=\"W\" R=\"7\" alpha=\"0.5\" pressWidth=\"true\" pressTrans=\"true\" "
              "texFile=\"t.png\" texOp=\"sub\" texEffect=\"0.5\" softEdge=\"false\" drawColor=\"spec\" "
              "drawColorFixedR=\"1\" drawColorFixedG=\"2\" drawColorFixedB=\"3\" aa=\"off\" option0=\"70\" "
              "option1=\"30\" />");

    CBrushInfo u;
    u.SetUnified();
    // Clearing the three controls leaves them without a source, and such a control writes no
    // element. The two untouched layers keep their pressure source, which is why the text for a
    // disabled layer has control elements and the first layer's has none.
    u.unified.strokes[0].sizeControl.Clear();
    u.unified.strokes[0].opacityControl.Clear();
    u.unified.strokes[0].tipIndexControl.Clear();
    // Disabled layers are written too, each in its own slot.
    const std::string disabled =
        "<uStroke uEnabled=\"false\" uMerge=\"normal\" uDraw=\"normal\" uInterval=\"0.1\" "
        "uOpacityByInterval=\"false\"><uSizeControl><uInput uType=\"pressure\" /></uSizeControl>"
        "<uOpacityControl><uInput uType=\"pressure\" /></uOpacityControl><uTipIndexControl><uInput "
        "uType=\"pressure\" /></uTipIndexControl><uTips uIndex=\"repeat\" uOrder=\"ascend\"><uTip "
        "uType=\"circle\" uWeight=\"10\" uStrokeColor=\"true\" uColor=\"fore\" /></uTips></uStroke>";
    // The settings shared by the whole brush come first, then three uStroke elements in layer
    // order. Position is the sole mark of a layer's slot, as no index is written.
    EXPECT_EQ(
        ElementText(u, false, false),
        "<Brush type=\"unified\" R=\"10\" alpha=\"1\"><uUnified uDest=\"color\" uTriLinear=\"true\" />"
        "<uStroke uEnabled=\"true\" uMerge=\"normal\" uDraw=\"normal\" uInterval=\"0.1\" "
        "uOpacityByInterval=\"false\"><uTips uIndex=\"repeat\" uOrder=\"ascend\"><uTip uType=\"circle\" "
        "uWeight=\"10\" uStrokeColor=\"true\" uColor=\"fore\" /></uTips></uStroke>" +
            disabled + disabled + "</Brush>");
}

// One row of the table below: the element text, the result expected from GetElement, and a check
// of the record. The check may be null, and it also runs for rows that expect a failure.
struct THandWritten
{
    const char* name;
    std::string xml;
    bool ok;
    std::function<void(const CBrushInfo&)> check;
};

// Puts stroke elements inside a unified brush. The reader gives them to the layers in order, so
// the first child is the one L0 shows.
std::string Unified(const std::string& strokes)
{
    return "<Brush type=\"unified\" R=\"5\">" + strokes + "</Brush>";
}

// Plain kinds keep their colour and texture in layer 0 as well, so the cases for non-unified
// brushes use this too. The reference points into the record and lasts no longer than it does.
const CBrushUnifiedStroke& L0(const CBrushInfo& b)
{
    return b.unified.strokes[0];
}

// Bad input ends in one of two ways. A number out of range or an unknown word is replaced and the
// read succeeds, while text that is not a finite number, such as "nan", "inf" or "abc", makes it
// fail.
TEST(BrushXml, HandWrittenElementsReadAsTheRulesSay)
{
    // Replacement does not always mean the nearest bound. Sizes and intervals are clamped, but an
    // exponent outside its range falls back to 1: 5 and 0.001 both read as 1, while 4 is still
    // accepted.
    const THandWritten cases[] = {
        {"size above the range", "<Brush R=\"5000\"/>", true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(b.size, 2000);
             // With no curR given, the current size follows the clamped size and not the 5000 in
             // the text.
             EXPECT_EQ(b.curSize, 2000);
         }},
        {"size zero and missing", "<Brush R=\"0\" curR=\"3\"/>", true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(b.size, 0.1);
             // A curR of its own is kept, even though R had to be raised from 0 to 0.1.
             EXPECT_EQ(b.curSize, 3);
             bool ok = false;
             EXPECT_EQ(Read("<Brush/>", &ok).size, 0.1);
         }},
        {"minimum size", "<Brush R=\"4\" minR=\"1.5\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.minSize, 1); }},
        {"exponent too large", "<Brush control=\"5\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.control, 1); }},
        {"exponent too small", "<Brush control=\"0.001\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.control, 1); }},
        {"exponent at the bound", "<Brush control=\"4\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.control, 4); }},
        {"stabiliser below the global setting", "<Brush correction=\"-7\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.correction, -1); }},
        {"stabiliser", "<Brush correction=\"12\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(b.correction, 12); }},
        {"specified colour keeps the low byte", "<Brush drawColor=\"spec\" drawColorFixedR=\"300\"/>", true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(L0(b).drawColor, CBrushUnifiedTip::kColorSpec);
             // 300 is 256 + 44, so the low byte is 44. Channels that are not given read as 0.
             EXPECT_EQ(L0(b).specColor.r, 44);
             EXPECT_EQ(L0(b).specColor.g, 0);
         }},
        {"transparent colour", "<Brush drawColor=\"trans\"/>", true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).drawColor, CBrushUnifiedTip::kColorTrans); }},
        {"not-a-number size", "<Brush R=\"nan\"/>", false, nullptr},
        {"infinite opacity", "<Brush R=\"3\" alpha=\"inf\"/>", false,
         [](const CBrushInfo& b) { EXPECT_EQ(b.size, 3); }},
        {"word in an option", "<Brush type=\"bitmap\" option3=\"abc\"/>", false,
         [](const CBrushInfo& b) { EXPECT_EQ(b.type, kBrushBitmap); }},
        {"unknown blend and kind", "<Brush type=\"brushpen\" blend=\"glow\"/>", true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(b.type, kBrushPen);
             EXPECT_EQ(b.blend, kBlendNormal);
         }},
        {"unknown texture operation", "<Brush texFile=\"a.png\" texOp=\"xor\" texEffect=\"0.9\"/>", true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(L0(b).textureFile, L"a.png");
             // An unknown word gives 1, the same operation that a texture gets when none is named.
             EXPECT_EQ(L0(b).textureOp, 1);
             EXPECT_EQ(L0(b).textureEffect, 0.9);
         }},
        {"texture values without a file", "<Brush texEffect=\"0.9\" texRandom=\"true\"/>", true,
         [](const CBrushInfo& b) {
             // Without texFile the other texture attributes are ignored, so the 0.9 is dropped and
             // the default 0.5 stays.
             EXPECT_EQ(L0(b).textureEffect, 0.5);
             EXPECT_FALSE(L0(b).textureRandomOfs);
         }},
        {"post-processing alone", "<Brush pp=\"true\"/>", true,
         [](const CBrushInfo& b) {
             const CStrokePP& pp = b.strokePP;
             // The flag alone is enough to turn post-processing on; the values below are the
             // defaults for everything left out, with fades of 0.5 at both ends and no ink
             // pooling.
             EXPECT_TRUE(pp.enabled);
             EXPECT_EQ(pp.fadeInLen, 0.5);
             EXPECT_EQ(pp.fadeOutLen, 0.5);
             EXPECT_EQ(pp.fadeFunc, CStrokePP::FadeLinear);
             EXPECT_EQ(pp.inkPoolInLen + pp.inkPoolOutLen + pp.inkPoolInAdd + pp.inkPoolOutAdd, 0);
             EXPECT_EQ(pp.inkFunc, CStrokePP::InkLinear);
         }},
        {"older post-processing flag alone", "<Brush iriNuki=\"true\"/>", true,
         [](const CBrushInfo& b) { EXPECT_FALSE(b.strokePP.enabled); }},
        {"interval zero", Unified("<uStroke uEnabled=\"true\" uInterval=\"0\"/>"), true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).interval, 0.01); }},
        {"interval fifty", Unified("<uStroke uEnabled=\"true\" uInterval=\"50\"/>"), true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).interval, 10); }},
        {"interval missing", Unified("<uStroke uEnabled=\"true\"/>"), true,
         [](const CBrushInfo& b) {
             // A missing interval takes the default of 0.1, whereas the two cases above clamp a
             // given one to the range 0.01 to 10.
             EXPECT_EQ(L0(b).interval, 0.1);
             EXPECT_FALSE(L0(b).textureEnabled);
             EXPECT_TRUE(L0(b).textureFile.empty());
         }},
        {"scatter element wins over the flat form",
         Unified("<uStroke uScatterEnabled=\"true\" uScatterTimes=\"3\"><uScatter "
                 "uEnabled=\"false\"/></uStroke>"),
         true, [](const CBrushInfo& b) { EXPECT_FALSE(L0(b).scatter); }},
        {"flat scatter", Unified("<uStroke uScatterEnabled=\"true\" uScatterTimes=\"3\"/>"), true,
         [](const CBrushInfo& b) {
             EXPECT_TRUE(L0(b).scatter);
             EXPECT_EQ(L0(b).scatterTimes, 3);
             // The flat form gives no size amount, so the default of 50 stays. These flat
             // attributes count when there is no uScatter child; the case above shows the child
             // winning.
             EXPECT_EQ(L0(b).scatterSizePer, 50);
         }},
        {"roller ignores scatter values",
         Unified("<uStroke uDraw=\"roller\"><uScatter uEnabled=\"true\" uTimes=\"3\"/></uStroke>"), true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).scatterTimes, 10); }},
        {"texture file alone switches it on",
         Unified("<uStroke><uTexture uEnabled=\"false\" uFile=\"t.png\"/></uStroke>"), true,
         [](const CBrushInfo& b) {
             // The file name outweighs uEnabled="false" in the element.
             EXPECT_TRUE(L0(b).textureEnabled);
             EXPECT_EQ(L0(b).textureOp, 1);
             EXPECT_EQ(L0(b).textureEffect, 0.5);
         }},
        {"flat texture, effect control inverted",
         Unified("<uStroke uTextureFile=\"t.png\" uTextureBrightness=\"-12.9\"><uTextureEffectControl>"
                 "<uInput uType=\"speed\"/></uTextureEffectControl></uStroke>"),
         true,
         [](const CBrushInfo& b) {
             EXPECT_TRUE(L0(b).textureEnabled);
             // The fraction is cut off towards zero: -12.9 gives -12, not -13.
             EXPECT_EQ(L0(b).textureBrightness, -12);
             EXPECT_TRUE(L0(b).textureEffectControl.enabled[CBrushInputControl::SourceSpeed]);
             // The text names speed alone, yet the pressure curve is not linear either: this
             // control starts from inverted curves and not from identity ones.
             EXPECT_FALSE(L0(b).textureEffectControl.curves[CBrushInputControl::SourcePressure].linear);
         }},
        {"four layers read three",
         Unified("<uStroke uInterval=\"0.2\"/><uStroke uInterval=\"0.3\"/><uStroke uInterval=\"0.4\"/>"
                 "<uStroke uInterval=\"0.5\" uMerge=\"mask\"/>"),
         true, [](const CBrushInfo& b) { EXPECT_EQ(b.unified.strokes[2].interval, 0.4); }},
        {"first layer always merges normally", Unified("<uStroke uMerge=\"stencil\"/>"), true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).merge, CBrushUnifiedStroke::kMergeNormal); }},
        {"transparent layer", Unified("<uStroke uStrokeColor=\"trans\" uAA=\"global\"/>"), true,
         [](const CBrushInfo& b) {
             EXPECT_EQ(L0(b).drawColor, CBrushUnifiedTip::kColorTrans);
             EXPECT_EQ(L0(b).aa, CBrushUnifiedStroke::kAADefault);
         }},
        {"specified layer colour missing", Unified("<uStroke uStrokeColor=\"spec\"/>"), true,
         [](const CBrushInfo& b) { EXPECT_EQ(L0(b).specColor, TBpp32(0, 0, 0, 255)); }},
        {"tips: 300 read as 256, rotation of non-circles",
         Unified("<uStroke><uTips>" +
                 [] {
                     // Two leading tips and 298 more make 300, which is 44 beyond the 256 that are
                     // kept.
                     std::string t = "<uTip uType=\"bmp\"/><uTip uType=\"circle\"/>";
                     for (int i = 2; i < 300; ++i)
                         t += "<uTip uType=\"empty\" uColor=\"spec\"/>";
                     return t;
                 }() +
                 "</uTips></uStroke>"),
         true,
         [](const CBrushInfo& b) {
             // ASSERT leaves this lambda alone, before the tips are indexed; the loop over the
             // cases carries on.
             ASSERT_EQ(L0(b).TipNum(), 256);
             // With no rotation given, the default depends on the tip's type: none for a bitmap,
             // along the stroke for a circle.
             EXPECT_EQ(L0(b).tips[0].rotType, CBrushUnifiedTip::kRotNone);
             EXPECT_TRUE(L0(b).tips[0].file.empty());
             EXPECT_EQ(L0(b).tips[1].rotType, CBrushUnifiedTip::kRotAlong);
             // A specified colour without channels is opaque black.
             EXPECT_EQ(L0(b).tips[2].colorSpec, TBpp32(0, 0, 0, 255));
         }},
        // Files written before every layer was stored hold the enabled layers alone, in order: they still
        // fill layers 0, 1 and 2 from the children in order.
        {"enabled layers alone fill the first slots",
         Unified("<uStroke uEnabled=\"true\" uInterval=\"0.2\"/><uStroke uEnabled=\"true\" "
                 "uInterval=\"0.4\"/>"),
         true,
         [](const CBrushInfo& b) {
             EXPECT_TRUE(b.unified.strokes[1].enabled);
             EXPECT_EQ(b.unified.strokes[1].interval, 0.4);
             EXPECT_FALSE(b.unified.strokes[2].enabled);
         }},
        {"watercolour surround switch follows its amounts",
         Unified("<uStroke uStrokeMix=\"wc\" uWcAround=\"40\" uWcBrush=\"20\"/><uStroke "
                 "uStrokeMix=\"wc\"/>"),
         true,
         [](const CBrushInfo& b) {
             // The text holds no switch. The amounts 40 and 20 turn the surround on, and the
             // second layer, which has no amounts, stays off.
             EXPECT_TRUE(L0(b).wcAroundEnabled);
             EXPECT_EQ(L0(b).wcAround, 40);
             EXPECT_EQ(L0(b).wcBrush, 20);
             EXPECT_FALSE(b.unified.strokes[1].wcAroundEnabled);
         }},
        {"word in a curve point",
         Unified("<uStroke><uSizeControl><uInput uPoints=\"0 x\"/></uSizeControl></uStroke>"), false,
         nullptr},
        {"word in a gradient colour",
         Unified(
             "<uStroke uStrokeColor=\"grad\"><uGrad><Controls><Control colorR=\"12a\"/></Controls></uGrad>"
             "</uStroke>"),
         false, nullptr},
    };
    for (const THandWritten& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const CBrushInfo b = Read(c.xml, &ok);
        EXPECT_EQ(ok, c.ok);
        // This also runs after a failed read, which is how the rows expecting false check the part
        // that was read.
        if (c.check) c.check(b);
    }
}

// The same text is read as version 1 and as version 0. The older read must equal the newer one
// after ConvertBrushPropBitmap, so the reader has to apply that conversion for version 0.
TEST(BrushXml, OlderFilesRearrangeBitmapOptions)
{
    // Six different values, so that two options changing places cannot go unnoticed.
    const std::string text =
        "<Brush type=\"bitmap\" option0=\"10\" option1=\"20\" option2=\"30\" option3=\"40\" "
        "option4=\"50\" option5=\"60\"/>";
    bool ok = false;
    const CBrushInfo now = Read(text, &ok, false, 1);
    ASSERT_TRUE(ok);
    const CBrushInfo old = Read(text, &ok, false, 0);
    ASSERT_TRUE(ok);
    CBrushProperty expected = now.property;
    ConvertBrushPropBitmap(&expected);
    for (int i = 0; i < CBrushProperty::SlotNum; ++i)
        EXPECT_EQ(old.property.slots[i].value, expected.slots[i].value) << i;
    // Ties the version 1 read to the text itself: option0 stays in slot 0. The loop above compares
    // the two reads with each other and would not show this.
    EXPECT_EQ(now.property.slots[0].value, 10);
}

// Calls the writer and the reader of a control directly, without a brush around them, to pin how
// curves are spelled and how odd ones are repaired.
TEST(BrushXml, InputControls)
{
    CBrushInputControl c;
    c.enabled[CBrushInputControl::SourceSpeed] = true;
    c.curves[CBrushInputControl::SourceSpeed].Clear({P(0, 0), P(0.333333333, 1)});
    c.enabled[CBrushInputControl::SourceAltitude] = true;
    TiXmlElement e("uSizeControl");
    ASSERT_TRUE(CDovidFileQVB::SetBrushInput(c, &e));
    const TiXmlElement* speed = e.FirstChildElement("uInput");
    EXPECT_STREQ(speed->Attribute("uType"), "speed");
    // Points are a flat list of x y pairs, and 0.333333333 is shortened to six digits.
    EXPECT_STREQ(speed->Attribute("uPoints"), "0 0 0.333333 1");
    // The identity curve writes its source only.
    EXPECT_EQ(speed->NextSiblingElement("uInput")->Attribute("uPoints"), nullptr);

    CBrushInputControl none;
    TiXmlElement empty("uSizeControl");
    // False tells the caller that no source was enabled and nothing was added to the element.
    EXPECT_FALSE(CDovidFileQVB::SetBrushInput(none, &empty));
    EXPECT_EQ(empty.FirstChild(), nullptr);

    // Five numbers make the pairs (0.5, -0.5) and (1, 2) with 0.7 left over. Clamped to the range
    // 0 to 1, the pairs become (0.5, 0) and (1, 1).
    TParsed xml("<c><uInput uType=\"tilt\" uPoints=\"0.5 -0.5 1 2 0.7\"/><uInput uType=\"azimuth\" "
                "uPoints=\"0.2 0.4\"/></c>");
    CBrushInputControl r;
    CDovidFileQVB::GetBrushInput(r, xml.Root());
    // An unknown source is the pressure; the odd value is dropped and coordinates are clamped.
    EXPECT_TRUE(r.enabled[CBrushInputControl::SourcePressure]);
    const CInputOutputCurve& p = r.curves[CBrushInputControl::SourcePressure];
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_EQ(p.points[0].x, 0.5);
    EXPECT_EQ(p.points[0].y, 0);
    EXPECT_EQ(p.points[1].x, 1);
    EXPECT_EQ(p.points[1].y, 1);
    // One pair is no curve.
    EXPECT_TRUE(r.enabled[CBrushInputControl::SourceAzimuth]);
    // The source stays enabled although its single point is dropped; it falls back to the linear
    // curve.
    EXPECT_TRUE(r.curves[CBrushInputControl::SourceAzimuth].linear);
    EXPECT_FALSE(r.enabled[CBrushInputControl::SourceSpeed]);
}

} // namespace
} // namespace vesk
