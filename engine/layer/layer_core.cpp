// What a layer and its mask read of the document core.
#include "engine/base/core.h"
#include "engine/layer/layer.h"

namespace vesk {

int CDovidLayer::CoreWidth() const
{
    return core ? core->Width() : 1;
}

int CDovidLayer::CoreHeight() const
{
    return core ? core->Height() : 1;
}

int CDovidLayer::CoreDpi() const
{
    return core ? core->Dpi() : CDovidCore::kDefaultDpi;
}

bool CDovidLayer::ShouldUpdateMipmap() const
{
    return !core || core->UpdateMipmap();
}

bool CDovidLayerMask::ShouldUpdateMipmap() const
{
    return !document || document->UpdateMipmap();
}

} // namespace vesk
