/*
 * Turns an engine text id or a blend mode into a display string. A mode is first mapped to a layer
 * string id; both kinds of id then go to the installed source, if any, and its UTF-16 answer is
 * widened. The built-in English tables answer whenever the source is absent, lacks the function or
 * returns an empty string.
 */
#include "engine/base/strings.h"

#include <atomic>

namespace vesk {

namespace {

std::atomic<const TStringSource*> g_source{nullptr};

// clang-format off
// Layer string id of each blend mode, by mode; -1 for the modes the blend list does not name.
constexpr int kBlendIds[kBlendModeCount] = {
    -1,  310, 311, 312, 335, 330, -1,  328, 313, 314, 316, 317, 318,
    329, 319, 320, -1,  333, 321, 322, 323, 324, 325, 326, 334,
};

// The English layer strings from id 310 on.
constexpr const char16_t* kLayerEnglish[] = {
    u"Normal",      u"Multiply",   u"Add/Emission", u"Overlay",    u"Screen",      u"Pass Through",
    u"Lighten",     u"Darken",     u"Difference",   u"Color Dodge", u"Color Burn",  u"Soft Light",
    u"Hard Light",  u"Hue",        u"Saturation",   u"Color",      u"Luminosity",  u"",
    u"Divide",      u"Exclusion",  u"Subtract",     u"",           u"",            u"Linear Burn",
    u"Hard Mix",    u"Emission",
};
// clang-format on
constexpr int kLayerFirst = 310;
constexpr int kLayerCount = int(sizeof(kLayerEnglish) / sizeof(kLayerEnglish[0]));
// The table is indexed by id minus 310, so a dropped or added entry would shift later names; this
// stops the build if the last id is no longer 335.
static_assert(kLayerFirst + kLayerCount - 1 == 335);

std::wstring Widen(const std::u16string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment
            // then skips the low half.
            out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            out.push_back(wchar_t(0xFFFD)); // a lone surrogate
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return out;
}

std::wstring Lookup(std::u16string (*fn)(int), int id, const char16_t* english)
{
    if (fn) {
        std::u16string text = fn(id);
        if (!text.empty()) return Widen(text);
    }
    return Widen(english);
}

} // namespace

void SetStringSource(const TStringSource* source)
{
    // Release pairs with the acquire loads in S, so a thread that sees the pointer also sees the
    // fields filled in before this call.
    g_source.store(source, std::memory_order_release);
}

const char16_t* EngineTextEnglish(int id)
{
    switch (id) {
#define VESK_ENGINE_TEXT_CASE(n, name, english)                                                              \
    case n:                                                                                                  \
        return english;
        VESK_ENGINE_TEXTS(VESK_ENGINE_TEXT_CASE)
#undef VESK_ENGINE_TEXT_CASE
    default:
        // Gaps in the list, such as id 11, end here too.
        return u"";
    }
}

const char16_t* LayerTextEnglish(int id)
{
    return id >= kLayerFirst && id < kLayerFirst + kLayerCount ? kLayerEnglish[id - kLayerFirst] : u"";
}

int BlendModeStringId(TBlendMode mode)
{
    return int(mode) >= 0 && int(mode) < kBlendModeCount ? kBlendIds[int(mode)] : -1;
}

std::wstring S(TDovidString id)
{
    const TStringSource* source = g_source.load(std::memory_order_acquire);
    return Lookup(source ? source->engineText : nullptr, id, EngineTextEnglish(id));
}

std::wstring S(TBlendMode mode)
{
    const int id = BlendModeStringId(mode);
    // Unnamed modes return before the source is asked. Mode 4, by contrast, maps to id 335, whose
    // English fallback is entry 25, "Emission".
    if (id < 0) return {};
    const TStringSource* source = g_source.load(std::memory_order_acquire);
    return Lookup(source ? source->layerText : nullptr, id, LayerTextEnglish(id));
}

} // namespace vesk
