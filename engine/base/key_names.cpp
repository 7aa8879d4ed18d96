/*
 * Finds the display name of a key code by a linear search of a fixed table, then by arithmetic for
 * the two runs of consecutive codes, F and Num, and gives an empty string when neither matches.
 */
#include "engine/base/key_names.h"

namespace vesk {

namespace {

struct TKeyName
{
    uint64_t key;
    const wchar_t* text;
};

// clang-format off
constexpr TKeyName kKeyNames[] = {
    {29, L"\u7121\u5909\u63db"}, // the non-conversion key of Japanese keyboards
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
    {0x1000061, L"BackSpace"},
};
// clang-format on

constexpr uint64_t kKeyF1 = 0x1000030;   // F1 ... F24
// The Num run begins right after the 24 F codes: 0x1000030 + 24 is 0x1000048.
constexpr uint64_t kKeyNum0 = 0x1000048; // Num0 ... Num9

} // namespace

std::wstring NKString(uint64_t key)
{
    for (const TKeyName& k : kKeyNames)
        if (k.key == key) return k.text;
    // Code 0x1000034 is 4 past the first, so it gives "F5".
    if (key >= kKeyF1 && key < kKeyF1 + 24) return L"F" + std::to_wstring(key - kKeyF1 + 1);
    if (key >= kKeyNum0 && key < kKeyNum0 + 10) return L"Num" + std::to_wstring(key - kKeyNum0);
    return {};
}

} // namespace vesk
