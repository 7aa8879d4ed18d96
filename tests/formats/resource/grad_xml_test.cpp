/*
 * Gradients are written to XML elements in memory and read back by CDovidGradXml, with no file
 * involved. The first test sends a gradient through SetGrad and GetGrad and compares both property
 * records and both anchor lists. The second reads hand-written XML to show which odd values are
 * accepted, which are altered and which make GetGrad throw.
 */
#include <string>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gtest/gtest.h>

#include "formats/resource/grad_xml.h"
#include "tests/formats/resource/brush_fixture.h"

namespace vesk {
namespace {

using test::TParsed;

TEST(GradXml, RoundTripKeepsBothRecordsAndAnchors)
{
    // The source record gets its own name and one anchor fewer, so a reader that confused it with
    // the main record would fail the comparisons below.
    CGradMapMaker g = test::TwoColourGradient();
    g.propSrc.name = L"original";
    g.propSrc.aa = false;
    g.anchorsSrc.pop_back();
    g.importFileName = L"sky.qvg";
    TiXmlElement host("Gradient");
    CDovidGradXml::SetGrad(g, &host);
    // Fore and background anchors carry no colour.
    const TiXmlElement* second =
        host.FirstChildElement("Controls")->FirstChildElement("Control")->NextSiblingElement();
    EXPECT_EQ(second->Attribute("colorR"), nullptr);

    CGradMapMaker r;
    CDovidGradXml::GetGrad(r, &host);
    EXPECT_TRUE(CGradMapMaker::IsSame(r.prop, g.prop));
    EXPECT_TRUE(CGradMapMaker::IsSame(r.propSrc, g.propSrc));
    ASSERT_EQ(r.anchors.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CGradMapMaker::Anchor& a = r.anchors[i];
        EXPECT_EQ(a.pos, g.anchors[i].pos);
        EXPECT_EQ(a.alpha, g.anchors[i].alpha);
        EXPECT_EQ(a.interp, g.anchors[i].interp);
        EXPECT_EQ(a.colorType, g.anchors[i].colorType);
    }
    // Colours are compared with literals, not with g: the second anchor was written without colour
    // attributes and so comes back as opaque black.
    EXPECT_EQ(r.anchors[0].color, TBpp32(10, 20, 30, 255));
    EXPECT_EQ(r.anchors[1].color, TBpp32(0, 0, 0, 255));
    EXPECT_EQ(r.anchorsSrc.size(), 1u);
    EXPECT_EQ(r.importFileName, L"sky.qvg");

    // No import name is written when there is none, and reading a host without it clears it.
    g.importFileName.clear();
    // A fresh element is needed because host already holds the import name. r still carries
    // "sky.qvg" from the first read, which shows that GetGrad clears it.
    TiXmlElement plain("uGrad");
    CDovidGradXml::SetGrad(g, &plain);
    EXPECT_EQ(plain.Attribute("importFileName"), nullptr);
    CDovidGradXml::GetGrad(r, &plain);
    EXPECT_TRUE(r.importFileName.empty());
}

TEST(GradXml, LenientWordsStrictNumbers)
{
    TParsed xml("<g><Prop aa=\"yes\" type=\"Radial\" repeat=\"\"/><Controls>"
                "<Control pos=\"0.2\" interp=\"cosine\" colorType=\"spec\" colorR=\"300\" colorG=\"-1\"/>"
                "<Control pos=\"0.7\" interp=\"power\"/><Control interp=\"Linear\"/></Controls>"
                "<ControlsSrc><Control pos=\"0.4\" interp=\"flat\"/></ControlsSrc></g>");
    CGradMapMaker r;
    CDovidGradXml::GetGrad(r, xml.Root());
    EXPECT_TRUE(r.prop.aa);
    EXPECT_EQ(r.prop.type, GradLinear);
    EXPECT_EQ(r.prop.repeat, 1);
    ASSERT_EQ(r.anchors.size(), 3u);
    EXPECT_EQ(r.anchors[0].interp, CGradMapMaker::InterpSmooth);
    EXPECT_EQ(r.anchors[1].interp, CGradMapMaker::InterpCubic);
    EXPECT_EQ(r.anchors[2].interp, CGradMapMaker::InterpLinear);
    // Channels are given as blue, green, red, alpha. Numbers out of range keep their low eight
    // bits: 300 - 256 = 44 for red, -1 becomes 255 for green, and the absent blue is 0.
    EXPECT_EQ(r.anchors[0].color, TBpp32(0, 255, 44, 255));
    // Two or more anchors are pinned to the ends; a single one stays where it is.
    EXPECT_EQ(r.anchors[0].pos, 0);
    EXPECT_EQ(r.anchors[2].pos, 1);
    ASSERT_EQ(r.anchorsSrc.size(), 1u);
    EXPECT_EQ(r.anchorsSrc[0].pos, 0.4);

    // Reading accepts more words than writing produces: "cosine" was read as InterpSmooth and goes
    // out as "smooth".
    TiXmlElement out("g");
    CDovidGradXml::SetAnchors(r.anchors, &out);
    EXPECT_STREQ(out.FirstChildElement("Control")->Attribute("interp"), "smooth");

    // GetGrad fills its argument in place, so the hue read before "12a" throws stays set. A caller
    // that catches the exception holds a half-filled gradient.
    TParsed bad("<g><Prop hue=\"4\"/><Controls><Control colorR=\"12a\"/></Controls></g>");
    CGradMapMaker partly;
    EXPECT_THROW(CDovidGradXml::GetGrad(partly, bad.Root()), boost::bad_lexical_cast);
    EXPECT_EQ(partly.prop.hue, 4);
}

} // namespace
} // namespace vesk
