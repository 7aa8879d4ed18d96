// Layer placement: offsets, drags and moves.
#include "engine/layer/layer.h"

namespace vesk {

void CDovidLayer::MoveLayer(int dx, int dy)
{
    prop.OfsX += dx;
    prop.OfsY += dy;
}

void CDovidLayer::MoveMask(int dx, int dy)
{
    if (mask) mask->SetOffset(mask->OfsX() + dx, mask->OfsY() + dy);
}

void CDovidLayer::Move(int dx, int dy)
{
    bool layer = !mask || prop.Op == CDovidLayerProp::kOpLayer;
    bool maskToo = mask && prop.Op == CDovidLayerProp::kOpMask;
    if (mask && prop.MaskLink) layer = maskToo = true;
    if (layer) MoveLayer(dx, dy);
    if (maskToo) MoveMask(dx, dy);
}

} // namespace vesk
