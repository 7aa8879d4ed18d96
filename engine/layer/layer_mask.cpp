// The layer mask and the edit target.
#include "engine/layer/layer.h"

namespace vesk {

CDovidLayerMask* CDovidLayer::CreateMask(int w, int h, CDovidLayerProp::TOperand op)
{
    if (mask) {
        prop.Op = mask->Enabled ? op : CDovidLayerProp::kOpLayer;
        if (mask->Width() != w || mask->Height() != h) mask->Resize(w, h);
        mask->UpdateThumb(mask->Thumb);
        return mask.get();
    }
    mask = std::make_unique<CDovidLayerMask>();
    mask->document = core;
    mask->owner = this;
    mask->Resize(w, h);
    mask->UpdateThumb(mask->Thumb);
    prop.Op = op;
    return mask.get();
}

bool CDovidLayer::RemoveMask()
{
    if (!mask) return false;
    garbageStreams.insert(garbageStreams.end(), mask->streams.begin(), mask->streams.end());
    mask.reset();
    prop.Op = CDovidLayerProp::kOpLayer;
    return true;
}

void CDovidLayer::SetOp(CDovidLayerProp::TOperand op)
{
    prop.Op = mask && mask->Enabled ? op : CDovidLayerProp::kOpLayer;
}

} // namespace vesk
