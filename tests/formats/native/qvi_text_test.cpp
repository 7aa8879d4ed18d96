#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "formats/native/qvi_text.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/text/text_balloon.h"

namespace vesk {
namespace {

TiXmlElement Parse(const std::string& attributes, const std::string& children = "")
{
    TiXmlDocument doc;
    doc.Parse(("<S " + attributes + ">" + children + "</S>").c_str());
    EXPECT_NE(doc.RootElement(), nullptr) << attributes;
    return doc.RootElement() ? *doc.RootElement() : TiXmlElement("S");
}

// Every stored property away from its fresh value.
CTextBalloon Styled()
{
    CTextBalloon b;
    b.SetFont(L"Noto Sans \u6587", 7);
    b.bold = b.italic = b.strike = b.under = b.column = true;
    b.unit = 1;
    b.cs = 21.5;
    b.cm = -1.25;
    b.lm = 3;
    b.align = 2;
    b.rotRad = 0.5;
    b.edgePixel = 3;
    b.edgeColor = TBpp32::FromWord(0x80FF0000); // half-transparent red
    b.edgePixel2 = 2;
    b.edgeColor2 = TBpp32::FromWord(0xFF00FF00);
    b.AddLine(L"first \u00e9");
    b.AddLine(L"");
    b.AddLine(L"third");
    return b;
}

TEST(QviText, StyledBalloonRoundTripsExceptEdgeAlpha)
{
    const CTextBalloon src = Styled();
    TiXmlElement e("S");
    SetQVITextProperty(e, src);
    EXPECT_EQ(Attribute(&e, "type"), "text");
    EXPECT_EQ(Attribute(&e, "unit"), "pixel");
    EXPECT_EQ(Attribute(&e, "align"), "bottom");
    EXPECT_EQ(Attribute(&e, "edgeColor"), "FF0000");
    EXPECT_EQ(Attribute(&e, "cm"), "-1.25");

    CTextBalloon out;
    GetQVITextProperty(&e, out, nullptr);
    EXPECT_EQ(out.font, src.font);
    EXPECT_EQ(out.charset, 0u); // the font number is not stored
    EXPECT_TRUE(out.bold && out.italic && out.strike && out.under && out.column);
    EXPECT_EQ(out.unit, 1u);
    EXPECT_EQ(out.cs, 21.5);
    EXPECT_EQ(out.cm, -1.25);
    EXPECT_EQ(out.lm, 3);
    EXPECT_EQ(out.align, 2);
    EXPECT_EQ(out.rotRad, 0.5);
    EXPECT_EQ(out.edgePixel, 3);
    EXPECT_EQ(out.edgeColor.Word(), 0xFFFF0000u); // alpha is not stored: opaque red
    EXPECT_EQ(out.edgePixel2, 2);
    EXPECT_EQ(out.edgeColor2.Word(), 0xFF00FF00u);
    EXPECT_EQ(out.GetLines(), src.GetLines());
}

TEST(QviText, FreshBalloonWritesDefaultFormsAndNoEdges)
{
    CTextBalloon b;
    b.unit = 5;  // neither points nor pixels
    b.align = 7; // not a known alignment
    TiXmlElement e("Layer");
    e.SetAttribute("type", "vector"); // the owner's word is replaced
    SetQVITextProperty(e, b);
    EXPECT_EQ(Attribute(&e, "type"), "text");
    EXPECT_EQ(Attribute(&e, "unit"), "pt");
    EXPECT_EQ(Attribute(&e, "cs"), "10");
    EXPECT_EQ(Attribute(&e, "align"), "top");
    EXPECT_EQ(Attribute(&e, "bold"), "false");
    for (const char* name : {"edgePixel", "edgeColor", "edgePixel2", "edgeColor2"})
        EXPECT_EQ(e.Attribute(name), nullptr) << name;
    EXPECT_EQ(e.FirstChildElement("Line"), nullptr);

    // Reading an element without edges keeps the balloon's edges; a unit other than 0 and 1 reads as 0.
    CTextBalloon out = Styled();
    GetQVITextProperty(&e, out, nullptr);
    EXPECT_EQ(out.unit, 0u);
    EXPECT_EQ(out.edgePixel, 3);
    EXPECT_EQ(out.edgeColor.Word(), 0x80FF0000u);
    EXPECT_EQ(out.edgePixel2, 2);
}

TEST(QviText, AttributeReadingRules)
{
    struct Case
    {
        const char* attributes;
        double cs, cm, lm, rot;
        int32_t align, edge, edge2;
        uint32_t unit;
    };
    // The balloon read into is Styled(): cs 21.5, cm -1.25, lm 3, rot 0.5, align 2, edges 3 and 2, unit 1.
    // clang-format off
    const Case cases[] = {
        // absent sizes and margins give 0; absent rotation, edges, unit and alignment are kept
        {"", 0, 0, 0, 0.5, 2, 3, 2, 1},
        {"align='right'", 0, 0, 0, 0.5, 2, 3, 2, 1},
        {"align='center'", 0, 0, 0, 0.5, 1, 3, 2, 1},
        {"align='top' unit='em'", 0, 0, 0, 0.5, 2, 3, 2, 1},
        {"unit='pt' cs='1e-07'", 1e-7, 0, 0, 0.5, 2, 3, 2, 0},
        // the first malformed number ends the numbers: the later ones keep the balloon's values
        {"cs='abc' cm='4' lm='5' rotRad='1' edgePixel='9'", 21.5, -1.25, 3, 0.5, 2, 3, 2, 1},
        {"cs='8' cm='4x' lm='5' rotRad='1'", 8, -1.25, 3, 0.5, 2, 3, 2, 1},
        {"cs='8' cm='4' lm='5' rotRad='1' edgePixel='1.5' edgePixel2='7'", 8, 4, 5, 1, 2, 3, 2, 1},
        {"cs='-' edgePixel2='7'", 21.5, -1.25, 3, 0.5, 2, 3, 2, 1},
        {"cs='1e' edgePixel2='7'", 21.5, -1.25, 3, 0.5, 2, 3, 2, 1},
        {"cs='8' edgePixel='4' edgePixel2='5'", 8, 0, 0, 0.5, 2, 4, 5, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        TiXmlElement e = Parse(c.attributes, "<Line text='new'/><Line/>");
        CTextBalloon b = Styled();
        GetQVITextProperty(&e, b, nullptr);
        EXPECT_EQ(b.cs, c.cs) << c.attributes;
        EXPECT_EQ(b.cm, c.cm) << c.attributes;
        EXPECT_EQ(b.lm, c.lm) << c.attributes;
        EXPECT_EQ(b.rotRad, c.rot) << c.attributes;
        EXPECT_EQ(b.align, c.align) << c.attributes;
        EXPECT_EQ(b.edgePixel, c.edge) << c.attributes;
        EXPECT_EQ(b.edgePixel2, c.edge2) << c.attributes;
        EXPECT_EQ(b.unit, c.unit) << c.attributes;
        // Absent style flags and font read as off and empty; the lines are appended whatever happened.
        EXPECT_FALSE(b.bold || b.italic || b.strike || b.under || b.column) << c.attributes;
        EXPECT_TRUE(b.font.empty()) << c.attributes;
        ASSERT_EQ(b.LineNum(), 5u) << c.attributes;
        EXPECT_EQ(b.Line(3), L"new");
        EXPECT_EQ(b.Line(4), L"");
    }
}

TEST(QviText, OnlyTrueSwitchesAStyleOn)
{
    TiXmlElement e = Parse("bold='TRUE' italic='1' strike='true' under='yes' column='true'");
    CTextBalloon b;
    GetQVITextProperty(&e, b, nullptr);
    EXPECT_FALSE(b.bold);
    EXPECT_FALSE(b.italic);
    EXPECT_TRUE(b.strike);
    EXPECT_FALSE(b.under);
    EXPECT_TRUE(b.column);
}

} // namespace
} // namespace vesk
