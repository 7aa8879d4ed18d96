// The property record of a document layer, the layer kinds and the per-kind facts every layer operation
// switches on. The record is plain and copyable: undo, duplication and the document files copy it whole.
#pragma once

#include <cstdint>
#include <string>

#include "vesk/blend/blend_mode.h"
#include "vesk/core/pixel.h"
#include "vesk/raster/halftone.h"

namespace vesk {

enum TLayerType : int32_t {
    kLayer1Bpp = 1,
    kLayer8Bpp = 2,
    kLayer16Bpp = 3,
    kLayer32Bpp = 4,
    kLayer64Bpp = 5,
    kLayerFolder = 6,
    kLayerVector = 7,
    kLayerText = 8,
    kLayerPen = 9,
    kLayerAdjust = 10,
};

// Anti-alias mode of vector and text content; the document files write "each", "on" and "off".
enum TLayerAA : int32_t {
    kLayerAAEach = 0,
    kLayerAAOn = 1,
    kLayerAAOff = 2,
};
// The file word of a mode and back; any unknown word reads as kLayerAAEach.
const char* LayerAAWord(TLayerAA aa);
TLayerAA LayerAAFromWord(const std::string& word);

// Facts of one layer kind; each predicate of the layer is one bit.
enum TLayerKindFlag : uint32_t {
    kKindBitmap = 1u << 0,        // raster pixels of its own
    kKindFolder = 1u << 1,        // a folder
    kKindBrush = 1u << 2,         // brushes may draw on it
    kKindBrush32 = 1u << 3,       // brushes draw at 32 bits
    kKindBrush64 = 1u << 4,       // brushes draw at 64 bits
    kKindARGB = 1u << 5,          // colour pixels
    kKindDensity = 1u << 6,       // grey density pixels
    kKindTransform = 1u << 7,     // may be transformed
    kKindLayerColor = 1u << 8,    // coverage drawn in the layer colour
    kKindLC8 = 1u << 9,           // 8 bits per channel
    kKindLC16 = 1u << 10,         // 16 bits per channel
    kKindType32 = 1u << 11,       // owns a 32-bit image in use as its pixels
    kKindType64 = 1u << 12,       // owns a 64-bit image in use as its pixels
    kKindCanvasOffset = 1u << 13, // its rectangles are moved onto the canvas by the offset
};

struct TLayerKindInfo
{
    TLayerType type;
    const char* name;
    // Depth of the image that holds the kind's pixels, also for the kinds that render into it (7, 8, 9);
    // 0 for kinds without pixels.
    int ownDepth;
    uint32_t flags;
};

// clang-format off
inline constexpr TLayerKindInfo kLayerKinds[] = {
    {kLayer1Bpp,   "1bpp",   1,  kKindBitmap | kKindBrush | kKindTransform | kKindLayerColor | kKindCanvasOffset},
    {kLayer8Bpp,   "8bpp",   8,  kKindBitmap | kKindBrush | kKindDensity | kKindTransform | kKindLayerColor |
                                 kKindLC8 | kKindCanvasOffset},
    {kLayer16Bpp,  "16bpp",  16, kKindBitmap | kKindBrush | kKindDensity | kKindTransform | kKindLC16 |
                                 kKindCanvasOffset},
    {kLayer32Bpp,  "32bpp",  32, kKindBitmap | kKindBrush | kKindBrush32 | kKindARGB | kKindTransform | kKindLC8 |
                                 kKindType32 | kKindCanvasOffset},
    {kLayer64Bpp,  "64bpp",  64, kKindBitmap | kKindBrush | kKindBrush64 | kKindARGB | kKindTransform | kKindLC16 |
                                 kKindType64 | kKindCanvasOffset},
    {kLayerFolder, "folder", 0,  kKindFolder | kKindTransform},
    {kLayerVector, "vector", 32, 0},
    {kLayerText,   "text",   32, kKindType32},
    {kLayerPen,    "pen",    32, kKindBrush | kKindBrush32 | kKindTransform | kKindType32},
    {kLayerAdjust, "adjust", 0,  0},
};
// clang-format on
inline constexpr int kLayerKindCount = int(sizeof(kLayerKinds) / sizeof(kLayerKinds[0]));

// The record of a kind, null for a value outside 1..10.
constexpr const TLayerKindInfo* LayerKindInfo(int type)
{
    return type >= 1 && type <= kLayerKindCount ? &kLayerKinds[type - 1] : nullptr;
}
constexpr bool LayerKindHas(int type, uint32_t flag)
{
    const TLayerKindInfo* info = LayerKindInfo(type);
    return info && (info->flags & flag) != 0;
}

class CDovidLayerProp
{
public:
    // Edit target: the layer pixels or its mask.
    enum TOperand : int32_t {
        kOpLayer = 0,
        kOpMask = 1,
    };

    CDovidLayerProp() = default;
    // Every field but the name back to its default.
    void Init();
    // Copies every plain field, then the name.
    void Set(const CDovidLayerProp& other) { *this = other; }

    int32_t ID = 0;
    int32_t ParentID = -1;
    int32_t ParentIndex = -1;
    TLayerType Type = kLayer32Bpp;
    TBlendMode Mode = kBlendNormal;
    // Selects the luminous variant of the "add" blend.
    uint8_t lumi = 0;
    bool Visible = true;
    uint8_t Alpha = 255;
    TBpp32 Color = TBpp32(0, 0, 0, 255);
    TBpp32 UIColor = TBpp32();
    bool Draft = false;
    bool Locked = false;
    bool Clipping = false;
    bool ProtectAlpha = false;
    bool Referenced = false;
    int32_t FrameNum = 1;
    bool OpenFolder = true;
    TOperand Op = kOpLayer;
    bool MaskLink = true;
    int32_t OfsX = 0;
    int32_t OfsY = 0;
    double MovingX = 0;
    double MovingY = 0;
    double MovingFixedX = 0;
    double MovingFixedY = 0;
    bool Masking = false;
    int32_t MaskingType = 0;
    THalftoneType HalftoneType = 0;
    int32_t HalftoneLine = 60;
    int32_t HalftoneDensityType = 0;
    int32_t HalftoneDensityValue = 10;
    bool HalftoneAA = false;
    TLayerAA AA = kLayerAAEach;
    std::wstring Name;
};

} // namespace vesk
