/*
 * Pins the mapping from blend mode values to file words and kernel ids, in both directions where
 * there are two. Loops run over a hand-written table indexed by mode value, and separate lists
 * feed in values and words outside it to check the fallback to Normal.
 */
#include "vesk/blend/blend_mode.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace vesk;

namespace {

// The array index is the mode value, so row order is part of the data. "through" shares Normal's
// kernels, and onto is keep + 24 in the rows below.
struct TModeRow
{
    const char* word;
    int keep;
    int onto;
};

// Value, file word and both kernels of every blend mode, written out on purpose: the words and values are
// stored in documents, so this second copy double-checks the library's table rather than repeating it.
const TModeRow kModes[kBlendModeCount] = {
    {"through", 4, 28},  {"normal", 4, 28},      {"mul", 8, 32},        {"add", 5, 29},
    {"add2", 6, 30},     {"sub", 7, 31},         {"inverse", 27, 51},   {"div", 9, 33},
    {"overlay", 10, 34}, {"screen", 11, 35},     {"light", 12, 36},     {"dark", 13, 37},
    {"diff", 14, 38},    {"exclusion", 15, 39},  {"dodge", 16, 40},     {"burn", 17, 41},
    {"ldodge", 18, 42},  {"lburn", 19, 43},      {"softlight", 20, 44}, {"hardlight", 21, 45},
    {"hue", 22, 46},     {"saturation", 23, 47}, {"color", 24, 48},     {"luminosity", 25, 49},
    {"hardmix", 26, 50},
};

} // namespace

TEST(BlendMode, FileWordsRoundTripExactly)
{
    for (int m = 0; m < kBlendModeCount; ++m) {
        EXPECT_STREQ(ModeString(TBlendMode(m)), kModes[m].word) << m;
        EXPECT_EQ(StringMode(kModes[m].word), m);
        EXPECT_EQ(StringMode(std::string(kModes[m].word)), m);
        EXPECT_EQ(StringMode(ModeString(TBlendMode(m))), m);
    }
}

TEST(BlendMode, UnknownValuesAndWordsGiveNormal)
{
    for (int m : {-1, 25, 1000, INT_MIN, INT_MAX})
        EXPECT_STREQ(ModeString(TBlendMode(m)), "normal") << m;
    // Matching is exact in case, spacing and length. The last word holds an embedded zero byte:
    // compared as a C string it would pass for "mul".
    const std::string words[] = {
        "", "Normal", "NORMAL", "normal ", " normal", "norm", "normalx", "Hardmix", std::string("mul\0x", 5)};
    for (const std::string& w : words)
        EXPECT_EQ(StringMode(w), kBlendNormal) << '"' << w << '"';
    EXPECT_EQ(StringMode(static_cast<const char*>(nullptr)), kBlendNormal);
    EXPECT_EQ(StringMode("through"), kBlendThrough);
    EXPECT_EQ(StringMode("hardmix"), kBlendHardmix);
}

TEST(BlendMode, GetBltTypeMapsBothFamilies)
{
    for (int m = 0; m < kBlendModeCount; ++m) {
        EXPECT_EQ(GetBltType(TBlendMode(m), true), kModes[m].keep) << m;
        EXPECT_EQ(GetBltType(TBlendMode(m), false), kModes[m].onto) << m;
    }
    // -1 and 25 sit just outside the valid range 0 to 24.
    for (int m : {-3, -1, 25, 1000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(GetBltType(TBlendMode(m), true), kBltNormal) << m;
        EXPECT_EQ(GetBltType(TBlendMode(m), false), kBltNormalDA) << m;
    }
}

TEST(BlendMode, SkipableOpIsFalseForExactlyEightIds)
{
    for (int id = -5; id <= 100; ++id) {
        // These eight ids are the ones for which SkipableOp must answer false; ids outside the
        // kernel range count as skipable.
        const bool acts =
            id == 0 || id == 1 || id == 8 || id == 53 || id == 55 || id == 60 || id == 62 || id == 67;
        EXPECT_EQ(SkipableOp(TBltType(id)), !acts) << id;
    }
    EXPECT_TRUE(SkipableOp(TBltType(INT_MIN)));
}
