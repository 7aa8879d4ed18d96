/*
 * Checks the names shown for key codes, with the ends of each run and the codes around the runs
 * that must give an empty string.
 */
#include "engine/base/key_names.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(KeyNames, NamedRangesAndGaps)
{
    // The runs have no gaps inside: F1 at 0x1000030 puts F24 at 0x1000030 + 23 = 0x1000047, and
    // Num0 follows directly.
    const struct
    {
        // Needs 64 bits for the last case, which cut to 32 bits would be 0x1000010, the code of
        // Home.
        uint64_t key;
        const wchar_t* text;
    } cases[] = {
        {29, L"\u7121\u5909\u63db"},
        {32, L"Space"},
        {33, L"PageUp"},
        {34, L"PageDown"},
        {107, L"+"},
        {109, L"-"},
        {0x1000000, L"Esc"},
        {0x1000001, L"Tab"},
        {0x1000005, L"Enter"},
        {0x1000006, L"Insert"},
        {0x1000007, L"Delete"},
        {0x1000010, L"Home"},
        {0x1000011, L"End"},
        {0x1000012, L"Left"},
        {0x1000013, L"Up"},
        {0x1000014, L"Right"},
        {0x1000015, L"Down"},
        {0x1000020, L"Shift"},
        {0x1000021, L"Ctrl"},
        {0x1000023, L"Alt"},
        {0x1000030, L"F1"},
        {0x1000039, L"F10"},
        {0x1000047, L"F24"},
        {0x1000048, L"Num0"},
        {0x1000051, L"Num9"},
        {0x1000061, L"BackSpace"},
        // Codes without a name.
        {0, L""},
        {30, L""},
        {0x1000002, L""},
        {0x100000b, L""},
        {0x1000022, L""},
        {0x1000052, L""},
        {0x1000060, L""},
        // Only the whole code counts: a key above 32 bits is not the key of its low bits.
        {0x101000010ull, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NKString(c.key), std::wstring(c.text)) << std::hex << c.key;
}
