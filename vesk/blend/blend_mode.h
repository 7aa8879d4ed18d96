// Blend modes (what a layer or brush stores and the user picks) and kernel identifiers (what a compositing
// request carries to select a row kernel), with the file words of the blend modes.
#pragma once

#include <string_view>

namespace vesk {

// Stored as an int in documents and brushes; the order is that of the file format, not of the kernels.
enum TBlendMode : int {
    kBlendThrough = 0, // composites like normal wherever a kernel is asked for
    kBlendNormal = 1,
    kBlendMul = 2,
    kBlendAdd = 3,
    kBlendAdd2 = 4,
    kBlendSub = 5,
    kBlendInverse = 6,
    kBlendDiv = 7,
    kBlendOverlay = 8,
    kBlendScreen = 9,
    kBlendLight = 10,
    kBlendDark = 11,
    kBlendDiff = 12,
    kBlendExclusion = 13,
    kBlendDodge = 14,
    kBlendBurn = 15,
    kBlendLDodge = 16,
    kBlendLBurn = 17,
    kBlendSoftLight = 18,
    kBlendHardLight = 19,
    kBlendHue = 20,
    kBlendSaturation = 21,
    kBlendColor = 22,
    kBlendLuminosity = 23,
    kBlendHardmix = 24,
};
inline constexpr int kBlendModeCount = 25;

// Row kernel identifiers. 4 to 27 keep the destination alpha, 28 to 51 are their twins onto the
// destination alpha (n + 24), 52 to 71 the special operations. Any other value, like an identifier that a
// (source, destination) pair does not serve, selects that pair's fallback kernel.
enum TBltType : int {
    kBltCopy = 0,
    kBltAnd = 1,
    kBltOr = 2,
    kBltXor = 3,
    kBltNormal = 4,
    kBltAdd = 5,
    kBltAdd2 = 6,
    kBltSub = 7,
    kBltMul = 8,
    kBltDiv = 9,
    kBltOverlay = 10,
    kBltScreen = 11,
    kBltLight = 12,
    kBltDark = 13,
    kBltDiff = 14,
    kBltExclusion = 15,
    kBltDodge = 16,
    kBltBurn = 17,
    kBltDodgeLinear = 18,
    kBltBurnLinear = 19,
    kBltSoftLight = 20,
    kBltHardLight = 21,
    kBltHslHue = 22,
    kBltHslSaturation = 23,
    kBltHslColor = 24,
    kBltHslLuminosity = 25,
    kBltHardmix = 26,
    kBltInv = 27,
    kBltNormalDA = 28,
    kBltAddDA = 29,
    kBltAdd2DA = 30,
    kBltSubDA = 31,
    kBltMulDA = 32,
    kBltDivDA = 33,
    kBltOverlayDA = 34,
    kBltScreenDA = 35,
    kBltLightDA = 36,
    kBltDarkDA = 37,
    kBltDiffDA = 38,
    kBltExclusionDA = 39,
    kBltDodgeDA = 40,
    kBltBurnDA = 41,
    kBltDodgeLinearDA = 42,
    kBltBurnLinearDA = 43,
    kBltSoftLightDA = 44,
    kBltHardLightDA = 45,
    kBltHslHueDA = 46,
    kBltHslSaturationDA = 47,
    kBltHslColorDA = 48,
    kBltHslLuminosityDA = 49,
    kBltHardmixDA = 50,
    kBltInvDA = 51,
    kBltSubAlpha = 52,
    kBltSubAlpha_I = 53,
    kBltSubAlpha2 = 54,
    kBltSubAlpha2_I = 55,
    kBltMix = 56,
    kBltMixPA = 57,
    kBltAbove = 58,
    kBltAbovePA = 59,
    kBltSub_I = 60,
    kBltSub2 = 61,
    kBltNormal_I = 62,
    kBltArgbMove = 63,
    kBltKey = 64,
    kBltA_Color = 65,
    kBltBucket = 66,
    kBltMaxAlpha = 67,
    kBltCopyA = 68,
    kBltDot = 69,
    kBltDotDA = 70,
    kBltDotErase = 71,
};
inline constexpr int kBltTypeCount = 72;

// The file word of a mode ("normal", "mul", ...); "normal" for any value outside 0 to 24.
const char* ModeString(TBlendMode mode);
// The mode whose file word equals s exactly (case-sensitive, whole string); normal for anything else,
// a null pointer included.
TBlendMode StringMode(std::string_view s);
TBlendMode StringMode(const char* s);

// The kernel of a mode: the keep-destination-alpha family when keepAlpha is set, else the
// onto-destination-alpha family. Through, normal and unknown modes give Normal or NormalDA.
TBltType GetBltType(TBlendMode mode, bool keepAlpha);

// Whether an all-zero source row leaves the destination unchanged under this kernel in every pair that
// serves it, so that callers may skip such rows. True for unknown identifiers.
bool SkipableOp(TBltType type);

} // namespace vesk
