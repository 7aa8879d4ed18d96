#include "vesk/blend/blend_mode.h"

namespace vesk {

namespace {

constexpr const char* kModeWords[kBlendModeCount] = {
    "through",   "normal",    "mul",  "add",        "add2",      "sub",        "inverse", "div",    "overlay",
    "screen",    "light",     "dark", "diff",       "exclusion", "dodge",      "burn",    "ldodge", "lburn",
    "softlight", "hardlight", "hue",  "saturation", "color",     "luminosity", "hardmix",
};

// Modes 2 to 24 in file order; the onto-alpha twin of each is the entry plus 24.
constexpr TBltType kKeepAlphaKernels[kBlendModeCount - 2] = {
    kBltMul,     kBltAdd,           kBltAdd2,        kBltSub,           kBltInv,       kBltDiv,
    kBltOverlay, kBltScreen,        kBltLight,       kBltDark,          kBltDiff,      kBltExclusion,
    kBltDodge,   kBltBurn,          kBltDodgeLinear, kBltBurnLinear,    kBltSoftLight, kBltHardLight,
    kBltHslHue,  kBltHslSaturation, kBltHslColor,    kBltHslLuminosity, kBltHardmix,
};
static_assert(kBltAddDA - kBltAdd == 24 && kBltInvDA - kBltInv == 24);

} // namespace

const char* ModeString(TBlendMode mode)
{
    const int m = int(mode);
    if (m < 0 || m >= kBlendModeCount) return kModeWords[kBlendNormal];
    return kModeWords[m];
}

TBlendMode StringMode(std::string_view s)
{
    for (int m = 0; m < kBlendModeCount; ++m)
        if (s == kModeWords[m]) return TBlendMode(m);
    return kBlendNormal;
}

TBlendMode StringMode(const char* s)
{
    return s ? StringMode(std::string_view(s)) : kBlendNormal;
}

TBltType GetBltType(TBlendMode mode, bool keepAlpha)
{
    const unsigned index = unsigned(int(mode)) - 2u;
    if (index >= unsigned(kBlendModeCount - 2)) return keepAlpha ? kBltNormal : kBltNormalDA;
    const TBltType keep = kKeepAlphaKernels[index];
    return keepAlpha ? keep : TBltType(keep + 24);
}

bool SkipableOp(TBltType type)
{
    switch (int(type)) {
    case kBltCopy:       // writes the source, zeros included
    case kBltAnd:        // and with zero clears
    case kBltMul:        // a single-channel destination times zero becomes zero
    case kBltSubAlpha_I: // the inverse of a zero source clears
    case kBltSubAlpha2_I:
    case kBltSub_I:    // subtracts the full amount
    case kBltNormal_I: // paints at full coverage
    case kBltMaxAlpha: // lowers the alpha to zero
        return false;
    default:
        return true;
    }
}

} // namespace vesk
