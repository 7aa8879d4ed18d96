/*
 * Checks the text lookup S() for engine string ids and blend modes. The first two tests compare
 * the built-in English against tables written out here, including ids that have no text. The last
 * one installs a TStringSource, a pair of id-to-text functions, and checks how its answers mix
 * with the English. The installed source is global state, so that test ends by removing it.
 */
#include "engine/base/strings.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DovidStrings, EnglishEngineTexts)
{
    const struct
    {
        int id;
        const wchar_t* text;
    } cases[] = {{0, L"Layer"}, {1, L"Paste"}, {2, L"Folder"},  {3, L"Frame"}, {4, L"Mask"}, {5, L"Stencil"},
                 {6, L"Rect"},  {11, L""},     {12, L"Stroke"}, {39, L""},     {-1, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(S(TDovidString(c.id)), c.text) << c.id;
}

TEST(DovidStrings, BlendModeNames)
{
    // clang-format off
    const wchar_t* names[kBlendModeCount] = {
        L"", L"Normal", L"Multiply", L"Add/Emission", L"Emission", L"Subtract", L"", L"Divide", L"Overlay",
        L"Screen", L"Lighten", L"Darken", L"Difference", L"Exclusion", L"Color Dodge", L"Color Burn", L"",
        L"Linear Burn", L"Soft Light", L"Hard Light", L"Hue", L"Saturation", L"Color", L"Luminosity",
        L"Hard Mix",
    };
    // clang-format on
    int named = 0;
    for (int m = 0; m < kBlendModeCount; ++m) {
        EXPECT_EQ(S(TBlendMode(m)), names[m]) << m;
        // Counts modes that have a string id. Slots 0, 6 and 16 of the 25 are empty, which leaves
        // 22.
        named += BlendModeStringId(TBlendMode(m)) >= 0;
    }
    EXPECT_EQ(named, 22); // the blend list of the layer panel
    EXPECT_EQ(S(TBlendMode(25)), L"");
    EXPECT_EQ(S(TBlendMode(-1)), L"");
    // Pass-through has a layer string for folders but no name as a mode.
    EXPECT_EQ(std::u16string(LayerTextEnglish(315)), u"Pass Through");
    EXPECT_EQ(BlendModeStringId(kBlendThrough), -1);
}

namespace {

std::u16string GermanEngine(int id)
{
    // An empty result means "no translation" and lets the English text through.
    return id == 0 ? u"Ebene" : u"";
}
std::u16string LayerTable(int id)
{
    // "Multiplizieren" and a character outside the basic plane, as a surrogate pair.
    if (id == 311) return u"Multiplizieren \U0001F58C";
    return u"";
}

} // namespace

TEST(DovidStrings, AnInstalledSourceAnswersAndEnglishFillsItsGaps)
{
    const TStringSource source{&GermanEngine, &LayerTable};
    SetStringSource(&source);
    EXPECT_EQ(S(kStrLayer), L"Ebene");
    EXPECT_EQ(S(kStrFolder), L"Folder");
    EXPECT_EQ(S(kBlendMul), L"Multiplizieren \U0001F58C");
    EXPECT_EQ(S(kBlendNormal), L"Normal");
    EXPECT_EQ(S(kBlendInverse), L"");

    // A null function counts as a gap for its whole table, so kStrLayer falls back to English.
    const TStringSource half{nullptr, &LayerTable};
    SetStringSource(&half);
    EXPECT_EQ(S(kStrLayer), L"Layer");

    SetStringSource(nullptr);
    EXPECT_EQ(S(kBlendMul), L"Multiply");
}
