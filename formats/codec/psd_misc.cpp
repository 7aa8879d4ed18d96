/*
 * Writes the small PSD structures a writer needs and maps blend modes to and from their
 * four-character keys. Each resource setter except the ICC one builds its payload in a local
 * CStringMerge, because the block's size field precedes the data, and then hands buffer and length
 * to AddResource, which frames it. The ICC setter passes the profile straight through. Layer names
 * go directly into the caller's stream, once as a padded Shift-JIS string and once as UTF-16
 * units. No state is kept between calls.
 */
#include "formats/codec/psd_misc.h"

#include <iconv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"

namespace vesk {

namespace {

struct TBlendKey
{
    TBlendMode mode;
    // Four characters plus a terminator, so ModeString can hand the array out as a C string;
    // KeyToLayerMode compares just the first four bytes.
    char key[5];
    bool read; // whether the key reads back as this mode
};

// One list, read both ways; lossy where several modes share a key.
constexpr TBlendKey kBlendKeys[] = {
    {kBlendThrough, "pass", true},    {kBlendNormal, "norm", false},   {kBlendMul, "mul ", true},
    {kBlendAdd, "lddg", true},        {kBlendAdd2, "lddg", false},     {kBlendSub, "fsub", true},
    {kBlendInverse, "norm", false},   {kBlendDiv, "fdiv", true},       {kBlendOverlay, "over", true},
    {kBlendScreen, "scrn", true},     {kBlendLight, "lite", true},     {kBlendDark, "dark", true},
    {kBlendDiff, "diff", true},       {kBlendExclusion, "smud", true}, {kBlendDodge, "div ", true},
    {kBlendBurn, "idiv", true},       {kBlendLDodge, "norm", false},   {kBlendLBurn, "lbrn", true},
    {kBlendSoftLight, "sLit", true},  {kBlendHardLight, "hLit", true}, {kBlendHue, "hue ", true},
    {kBlendSaturation, "sat ", true}, {kBlendColor, "colr", true},     {kBlendLuminosity, "lum ", true},
    {kBlendHardmix, "hMix", true},
};
// A new mode without a row here stops the build instead of silently falling back to "norm" in
// ModeString.
static_assert(sizeof(kBlendKeys) / sizeof(kBlendKeys[0]) == size_t(kBlendModeCount));

void Add16(CStringMerge& sm, uint16_t v, bool swap)
{
    sm.AddWORD(v, swap);
}
void Add32(CStringMerge& sm, uint32_t v, bool swap)
{
    sm.AddDWORD(v, swap);
}

// UTF-16 code units of a name held as 32-bit characters.
std::vector<uint16_t> Utf16(const std::wstring& name)
{
    std::vector<uint16_t> out;
    out.reserve(name.size());
    for (wchar_t wc : name) {
        uint32_t c = uint32_t(wc);
        // Values past Unicode's range and lone surrogates become U+FFFD, so the output holds only
        // well-formed pairs.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back(uint16_t(0xD800 + (c >> 10)));
            out.push_back(uint16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(uint16_t(c));
        }
    }
    return out;
}

} // namespace

bool CPSDMisc::KeyToLayerMode(const char key[4], TBlendMode& mode)
{
    // Rows not marked read are skipped, so "lddg" gives kBlendAdd rather than kBlendAdd2.
    for (const TBlendKey& k : kBlendKeys)
        if (k.read && std::memcmp(k.key, key, 4) == 0) {
            mode = k.mode;
            return true;
        }
    return false;
}

const char* CPSDMisc::ModeString(TBlendMode mode)
{
    for (const TBlendKey& k : kBlendKeys)
        if (k.mode == mode) return k.key;
    return "norm";
}

bool CPSDMisc::AddResource(CStringMerge& sm, uint16_t id, const char* name, const void* data, uint32_t size,
                           bool swap)
{
    sm.Add("8BIM");
    Add16(sm, id, swap);
    const size_t n = std::strlen(name);
    // The length is a single byte, so name must be at most 255 bytes long.
    sm.AddBYTE(uint8_t(n));
    sm.Add(name, (unsigned long)n);
    // Length byte and name together must be even: "Guides" takes 1 + 6 = 7 bytes and gets one
    // zero, "Thumbnail" takes 10 and gets none.
    if ((1 + n) % 2) sm.AddBYTE(0);
    // The size excludes the padding byte that follows odd data; a reader has to step over that
    // byte itself.
    Add32(sm, size, swap);
    if (size) sm.Add(data, size);
    if (size % 2) sm.AddBYTE(0);
    return !sm.Failed();
}

bool CPSDMisc::SetResolutionResource(CStringMerge& sm, int dpi, bool swap)
{
    CStringMerge d;
    // 16.16 fixed point: 72 dpi becomes 0x00480000, and the reader takes the upper 16 bits back.
    // The 64-bit product keeps a large dpi from overflowing int.
    const uint32_t fixed = uint32_t(int64_t(dpi) * 65536);
    for (int i = 0; i < 2; ++i) {
        Add32(d, fixed, swap);
        Add16(d, 1, swap); // pixels per inch
        Add16(d, 2, swap); // shown in centimetres
    }
    return AddResource(sm, kPSDResResolution, "Resolution", d.Buffer(), d.Length(), swap);
}

bool CPSDMisc::SetThumbResource(CStringMerge& sm, CImage32* image, bool swap, const TPSDJpegEncoder& encoder)
{
    void* jpeg = nullptr;
    int jpegSize = 0;
    if (encoder) encoder(image, &jpeg, &jpegSize);
    if (!jpeg || jpegSize < 0) jpegSize = 0;
    const uint32_t w = uint32_t(image->Width());
    const uint32_t h = uint32_t(image->Height());
    // Rows of 24-bit pixels rounded up to 4 bytes: a width of 5 needs 15 bytes and gives 151 / 32
    // * 4 = 16.
    const uint32_t rowBytes = (w * 24 + 31) / 32 * 4;
    CStringMerge d;
    Add32(d, 1, swap); // JPEG
    Add32(d, w, swap);
    Add32(d, h, swap);
    Add32(d, rowBytes, swap);
    Add32(d, rowBytes * h, swap);
    Add32(d, uint32_t(jpegSize), swap);
    Add16(d, 24, swap);
    Add16(d, 1, swap);
    if (jpegSize) d.Add(jpeg, (unsigned long)jpegSize);
    // Released before the failure check so that both ways out free it; a null pointer is fine
    // here.
    std::free(jpeg);
    if (d.Failed()) return false;
    return AddResource(sm, kPSDResThumbnail, "Thumbnail", d.Buffer(), d.Length(), swap);
}

bool CPSDMisc::SetTargetResource(CStringMerge& sm, uint16_t index, bool swap)
{
    CStringMerge d;
    Add16(d, index, swap);
    return AddResource(sm, kPSDResTargetLayer, "TargetLayer", d.Buffer(), d.Length(), swap);
}

bool CPSDMisc::SetGuideResource(CStringMerge& sm, const CDovidEngine& engine, bool swap)
{
    CStringMerge d;
    Add32(d, 1, swap);
    static const uint8_t kCycle[4] = {0x00, 0x00, 0x02, 0x40}; // 576 each way
    d.Add(kCycle, 4);
    d.Add(kCycle, 4);
    // The count sits at offset 12, after the version and the two cycles; the reader expects 5
    // bytes per guide from offset 16.
    Add32(d, uint32_t(engine.guides.size()), swap);
    for (const CDovidGuideData& g : engine.guides) {
        // Positions far outside any canvas are held at the 32-bit limits rather than wrapped.
        const double v = std::trunc(g.pos * 32.0);
        // NaN fails v == v and becomes 0. The range tests must precede the cast, which is
        // undefined for values outside int32_t. A position of 10.5 is stored as 336.
        const int32_t loc = !(v == v)           ? 0
                            : v > 2147483647.0  ? INT32_MAX
                            : v < -2147483648.0 ? INT32_MIN
                                                : int32_t(v);
        Add32(d, uint32_t(loc), swap);
        d.AddBYTE(uint8_t(g.dir));
    }
    if (d.Failed()) return false;
    return AddResource(sm, kPSDResGuides, "Guides", d.Buffer(), d.Length(), swap);
}

bool CPSDMisc::SetICCResource(CStringMerge& sm, const std::vector<uint8_t>& profile, bool swap)
{
    return AddResource(sm, kPSDResICCProfile, "ICC Profile", profile.data(), uint32_t(profile.size()), swap);
}

std::string CPSDMisc::ShiftJISName(const std::wstring& name, size_t limit)
{
    std::string out;
    // Characters are converted one at a time from their 32-bit value in memory, which this
    // encoding name takes to be little-endian. If the converter can't be opened, ASCII still
    // passes and the rest turns into "?".
    iconv_t cd = iconv_open("CP932", "UTF-32LE");
    for (wchar_t wc : name) {
        char encoded[8];
        size_t len = 0;
        if (cd != iconv_t(-1)) {
            uint32_t c = uint32_t(wc);
            char* in = reinterpret_cast<char*>(&c);
            size_t inLeft = 4;
            char* o = encoded;
            size_t outLeft = sizeof(encoded);
            if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1)) len = sizeof(encoded) - outLeft;
            // Puts the converter back in its initial state, so a failed character can't affect the
            // next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (uint32_t(wc) < 0x80) {
            encoded[0] = char(wc);
            len = 1;
        }
        if (len == 0) {
            encoded[0] = '?';
            len = 1;
        }
        // Stops at the first character that doesn't fit whole: with 254 of 255 bytes used, a
        // two-byte character ends the name there.
        if (out.size() + len > limit) break;
        out.append(encoded, len);
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return out;
}

bool CPSDMisc::SetMBLayerNameToSM(CStringMerge& sm, const CDovidLayer& layer)
{
    const std::string s = ShiftJISName(layer.Name());
    sm.AddBYTE(uint8_t(s.size()));
    if (!s.empty()) sm.Add(s.data(), (unsigned long)s.size());
    // n starts with the length byte counted: "BG" gives 3 and one zero follows, an empty name
    // gives 1 and three follow.
    for (size_t n = 1 + s.size(); n % 4; ++n)
        sm.AddBYTE(0);
    return !sm.Failed();
}

bool CPSDMisc::SetUnicodeLayerNameToSM(CStringMerge& sm, const CDovidLayer& layer, bool swap)
{
    const std::vector<uint16_t> units = Utf16(layer.Name());
    sm.Add("8BIMluni");
    // Covers the 4-byte unit count and two bytes per unit, so "BG" gives 8. A character above
    // U+FFFF counts as two units.
    Add32(sm, uint32_t(4 + 2 * units.size()), swap);
    Add32(sm, uint32_t(units.size()), swap);
    for (uint16_t u : units)
        Add16(sm, u, swap);
    return !sm.Failed();
}

} // namespace vesk
