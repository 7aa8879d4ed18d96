/*
 * Checks how a comic guide is stored as the attributes of one XML element and read back. One test
 * saves a guide into an element and reads that same element; the others build the element from
 * attribute text through a shared helper, so they can feed the reader texts that a save would not
 * write. Together they separate absent or odd texts, which quietly give defaults, from malformed
 * numbers, which also give the default but make the read return false and add a warning.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/base/comic_guide.h"
#include "formats/native/qvi_comic_guide.h"
#include "vesk/core/xml_zlib.h"

namespace vesk {
namespace {

// The attribute text is pasted unescaped into a single element and the parse result is not
// checked, so callers must pass well-formed attributes. Both pointers may be left null when only
// the guide matters.
CDovidComicGuide Read(const std::string& attrs, bool* ok = nullptr,
                      std::vector<std::string>* warnings = nullptr)
{
    TiXmlDocument doc;
    doc.Parse(("<ComicGuide " + attrs + "/>").c_str());
    CDovidComicGuide g;
    const bool r = OpenQVIComicGuide(g, doc.RootElement(), warnings);
    if (ok) *ok = r;
    return g;
}

TEST(QviComicGuide, RoundTripsEveryFieldButTheInUseFlag)
{
    CDovidComicGuide g;
    g.visible = true;
    g.inUse = true;
    g.dpi = -350;
    g.spread = true;
    g.bleed = 0.125;
    g.spineWidth = 1.75;
    g.outerWidth = 18.2;
    // Zero must come back as zero, not as the 2 that an absent outerHeight gives; the negative dpi
    // and width likewise show that signs are kept.
    g.outerHeight = 0;
    g.innerWidth = -4.5;
    g.innerHeight = 1234.56;
    g.outerWidthUnit = CDovidComicGuide::UnitInch;
    g.outerHeightUnit = CDovidComicGuide::UnitPixel;
    g.innerWidthUnit = CDovidComicGuide::UnitCm;
    g.innerHeightUnit = 7; // unknown: stored as pixels
    TiXmlElement e("ComicGuide");
    SaveQVIComicGuide(g, e);
    EXPECT_EQ(Attribute(&e, "nuritashi"), "0.125");
    EXPECT_EQ(Attribute(&e, "innerHeightUnit"), "px");

    CDovidComicGuide read;
    EXPECT_TRUE(OpenQVIComicGuide(read, &e));
    CDovidComicGuide expected = g;
    expected.inUse = false;
    expected.innerHeightUnit = CDovidComicGuide::UnitPixel;
    EXPECT_EQ(read, expected);

    // A new guide keeps its values, since every attribute is written.
    TiXmlElement fresh("ComicGuide");
    SaveQVIComicGuide(CDovidComicGuide(), fresh);
    // The target still holds the first guide's values, so it equals a new guide only if the read
    // overwrites them.
    EXPECT_TRUE(OpenQVIComicGuide(read, &fresh));
    EXPECT_EQ(read, CDovidComicGuide());
}

TEST(QviComicGuide, AbsentAndOddTextsGiveTheReadingDefaults)
{
    CDovidComicGuide empty = Read("");
    EXPECT_FALSE(empty.visible);
    EXPECT_FALSE(empty.spread);
    EXPECT_EQ(empty.dpi, 0);
    EXPECT_EQ(empty.bleed, 0.3);
    EXPECT_EQ(empty.spineWidth, 0);
    EXPECT_EQ(empty.outerWidth, 2);
    EXPECT_EQ(empty.outerHeight, 2);
    EXPECT_EQ(empty.innerWidth, 1);
    EXPECT_EQ(empty.innerHeight, 1);
    EXPECT_EQ(empty.outerWidthUnit, CDovidComicGuide::UnitPixel);
    EXPECT_EQ(empty.innerHeightUnit, CDovidComicGuide::UnitPixel);

    // Booleans and units never fail: case matters, anything else is false or pixels.
    const CDovidComicGuide odd = Read("visible=\"1\" spread=\"TRUE\" outerWidthUnit=\"CM\" "
                                      "outerHeightUnit=\"inch\" innerWidthUnit=\"cm\" nuritashi=\"\"");
    EXPECT_FALSE(odd.visible);
    EXPECT_FALSE(odd.spread);
    EXPECT_EQ(odd.outerWidthUnit, CDovidComicGuide::UnitPixel);
    EXPECT_EQ(odd.outerHeightUnit, CDovidComicGuide::UnitInch);
    EXPECT_EQ(odd.innerWidthUnit, CDovidComicGuide::UnitCm);
    // An empty number text gives the same default as an absent attribute.
    EXPECT_EQ(odd.bleed, 0.3);
}

TEST(QviComicGuide, MalformedNumbersKeepTheirDefaultAndAreReported)
{
    struct Case
    {
        const char* attrs;
        const char* name;
    };
    // In order: no digits, a fraction for an integer, a value beyond 32 bits, a double that
    // overflows, a text that is not a finite number, and trailing characters after a valid number.
    const Case cases[] = {
        {"dpi=\"abc\"", "dpi"},
        {"dpi=\"600.5\"", "dpi"},
        {"dpi=\"99999999999\"", "dpi"},
        {"outerWidth=\"1e999\"", "outerWidth"},
        {"innerHeight=\"nan\"", "innerHeight"},
        {"spineWidth=\"2cm\"", "spineWidth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        bool ok = true;
        std::vector<std::string> warnings;
        // The attributes after the bad one are still read.
        const CDovidComicGuide g =
            Read(std::string(c.attrs) + " visible=\"true\" innerWidth=\"7.5\" innerHeightUnit=\"inch\"", &ok,
                 &warnings);
        EXPECT_FALSE(ok);
        ASSERT_EQ(warnings.size(), 1u);
        // The name is sought with its quotes, so a warning about innerHeightUnit could not pass
        // for one about innerHeight.
        EXPECT_NE(warnings[0].find(std::string("\"") + c.name + "\""), std::string::npos) << warnings[0];
        EXPECT_TRUE(g.visible);
        EXPECT_EQ(g.innerWidth, 7.5);
        EXPECT_EQ(g.innerHeightUnit, CDovidComicGuide::UnitInch);
        // These hold for each case: the malformed field falls back to its default, and the other
        // three are absent and have theirs.
        EXPECT_EQ(g.dpi, 0);
        EXPECT_EQ(g.outerWidth, 2);
        EXPECT_EQ(g.innerHeight, 1);
        EXPECT_EQ(g.spineWidth, 0);
    }
}

} // namespace
} // namespace vesk
