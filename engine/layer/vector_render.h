// How vector objects are drawn into a 32-bit tile image: the render setup (scale, translation, drag
// offset, anti-alias mode and the hide flags) that CDovidVector::GetVectorCache turns an object's geometry
// into point lists for, and that CDovidVector::RenderObject fills them with.
#pragma once

#include <cstdint>

#include "engine/layer/layer_prop.h"

namespace vesk {

struct CRenderVectorInfo
{
    double translateX = 0;
    double translateY = 0;
    double scaleX = 1;
    double scaleY = 1;
    double movingOffsetX = 0; // document pixels, added before scaling
    double movingOffsetY = 0;
    int32_t aa = kLayerAAEach; // 1 every object anti-aliased, 2 none, else each object's own flag
    uint8_t hideGuides = 0;    // 3D objects are not drawn, the page guide only its trim marks
    uint8_t hideText = 0;      // text objects are not drawn
    uint8_t showFrameMargin = 0;
    int32_t activeVertex = -1;
    // Handed to the polygon fills (CPolygonInfo::poll): asked as a long fill goes, false stops it.
    bool (*poll)(void* context, double done) = nullptr;
    void* pollContext = nullptr;

    double X(double px) const { return (px + movingOffsetX) * scaleX + translateX; }
    double Y(double py) const { return (py + movingOffsetY) * scaleY + translateY; }
};

} // namespace vesk
