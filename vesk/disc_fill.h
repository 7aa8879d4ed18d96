// Where a disc or brush dab lies and how it is painted, and the anti-aliased disc fill into plain images.
// The tile fills of dabs read the same two records; fields they alone read are documented with them.
#pragma once

#include "vesk/image16.h"
#include "vesk/image32.h"
#include "vesk/image8.h"
#include "vesk/pixel.h"
#include "vesk/tile_image.h"
#include "vesk/vector2.h"

#include <cstdint>

namespace vesk {

// Centre and radius in pixel coordinates of the target; pixel (px, py) covers (px, py) to (px + 1, py + 1).
struct CCirclePos
{
    double x = 0;
    double y = 0;
    double radius = 0;
};

template <class T> struct TCircleOpacity
{
    using type = uint8_t;
    static constexpr uint8_t kFull = 255;
};
template <> struct TCircleOpacity<TBpp16>
{
    using type = uint16_t;
    static constexpr uint16_t kFull = 65535;
};
template <> struct TCircleOpacity<TBpp64>
{
    using type = uint16_t;
    static constexpr uint16_t kFull = 65535;
};

template <class T> struct CCircleInfo
{
    using TAlpha = typename TCircleOpacity<T>::type;

    T color{};
    TAlpha alpha = TCircleOpacity<T>::kFull;
    bool gamma = false;
    bool antiAlias = true;
    int softEdge = 0;
    // Values below 1 are taken as 1.
    int oversample = 5;
    int stepX = 1;
    int stepY = 1;
    bool blendDA = true;
    bool screen = false;
    bool keepAlpha = false;
    bool airbrush = false;
    int airbrushKind = 0;
    double airbrushPower = 1.0;
    bool dither = false;
    bool maxBlend = false;
    bool mix = false;
    CImageTile<CImage64, 128>* source = nullptr;
    int sourceX = 0;
    int sourceY = 0;
    bool sourceKeepAlpha = false;
    CImageTile<CImage64, 128>* warp = nullptr;
    int warpMode = 0;
    int warpStrength = 0;
    CVector2<double> direction{0, 0};
};

// Largest radius (and distance of the disc's box from the image) the fixed-point arithmetic takes, and
// the largest sub-pixel grid; beyond them the fills draw nothing and return false.
constexpr double kCircleMaxRadius = 1048576.0;
constexpr int kCircleMaxOversample = 1024;

// False, with nothing written, for a radius of 0 or less, a disc whose box misses the image, a
// non-finite position or a disc beyond the limits above. The record is only read.
bool FillCircle8(const CCircleInfo<TBpp8>* info, CImage8* image, const CCirclePos& pos);
bool FillCircle16(const CCircleInfo<TBpp16>* info, CImage16* image, const CCirclePos& pos);
bool FillCircle32(const CCircleInfo<TBpp32>* info, CImage32* image, const CCirclePos& pos);

} // namespace vesk
