#include "formats/codec/psd_misc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/layer/layer.h"

using namespace vesk;

// One table read both ways: every mode writes a key, and reading that key back gives the mode except
// where the format has no key of its own for it.
TEST(PSDBlendKeys, WrittenKeysReadBackExceptWhereTheFormatLacksThem)
{
    const struct
    {
        TBlendMode mode;
        const char* key;
        TBlendMode readBack; // -1: the key leaves the mode unchanged
    } lossy[] = {{kBlendNormal, "norm", TBlendMode(-1)},
                 {kBlendAdd2, "lddg", kBlendAdd},
                 {kBlendInverse, "norm", TBlendMode(-1)},
                 {kBlendLDodge, "norm", TBlendMode(-1)}};
    for (int m = 0; m < kBlendModeCount; ++m) {
        const TBlendMode mode = TBlendMode(m);
        const char* key = CPSDMisc::ModeString(mode);
        ASSERT_EQ(std::strlen(key), 4u);
        TBlendMode read = kBlendHardmix == mode ? kBlendNormal : kBlendHardmix;
        const TBlendMode before = read;
        const bool known = CPSDMisc::KeyToLayerMode(key, read);
        TBlendMode want = mode;
        for (const auto& l : lossy)
            if (l.mode == mode) {
                EXPECT_STREQ(key, l.key);
                want = l.readBack == TBlendMode(-1) ? before : l.readBack;
                EXPECT_EQ(known, l.readBack != TBlendMode(-1)) << m;
            }
        EXPECT_EQ(read, want) << m;
    }
    TBlendMode mode = kBlendScreen;
    EXPECT_FALSE(CPSDMisc::KeyToLayerMode("Mul ", mode)); // keys are case-sensitive
    EXPECT_EQ(mode, kBlendScreen);
    EXPECT_STREQ(CPSDMisc::ModeString(kBlendThrough), "pass");
    EXPECT_STREQ(CPSDMisc::ModeString(kBlendExclusion), "smud");
}

TEST(PSDNames, ShiftJISNamesAreCutAtCharactersAndPadded)
{
    EXPECT_EQ(CPSDMisc::ShiftJISName(L"\u65E5\u672C"), "\x93\xfa\x96\x7b");
    EXPECT_EQ(CPSDMisc::ShiftJISName(L"a\U0001F600b"), "a?b");
    // 200 two-byte characters: 127 of them fit in 255 bytes.
    const std::wstring longName(200, L'\u65E5');
    EXPECT_EQ(CPSDMisc::ShiftJISName(longName).size(), 254u);

    CDovidLayer layer;
    layer.SetName(longName);
    CStringMerge pascal;
    CPSDMisc::SetMBLayerNameToSM(pascal, layer);
    EXPECT_EQ(pascal.Length(), 256u); // length byte, 254 bytes, one pad byte
    EXPECT_EQ(uint8_t(pascal.Buffer()[0]), 254);
    CStringMerge luni;
    CPSDMisc::SetUnicodeLayerNameToSM(luni, layer, true);
    ASSERT_EQ(luni.Length(), 8u + 4u + 4u + 400u); // the whole name
    EXPECT_EQ(std::string(luni.Buffer(), 8), "8BIMluni");
    EXPECT_EQ(uint8_t(luni.Buffer()[15]), 200);
    EXPECT_EQ(uint8_t(luni.Buffer()[16]), 0x65);
    EXPECT_EQ(uint8_t(luni.Buffer()[17]), 0xE5);

    layer.SetName(L"ab");
    CStringMerge shortName;
    CPSDMisc::SetMBLayerNameToSM(shortName, layer);
    EXPECT_EQ(std::string(shortName.Buffer(), shortName.Length()), std::string("\x02"
                                                                               "ab\0",
                                                                               4));
}
