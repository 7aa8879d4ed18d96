// Rendered layer content: the vector buffer, text, 3D objects, the pen redraw and the histogram.
#include "engine/layer/layer.h"

#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

void CDovidLayer::UpdateHistogram()
{
    // Counting lands with the histogram work; until then the histogram keeps its entries and stays stale.
}

void CDovidLayer::UpdateVectorBuffer()
{
    // The objects render into image 32 with the vector rendering; the buffer's pyramid follows it here.
    if (ShouldUpdateMipmap()) {
        CMipmapBoost::UpdateParallelCommon(mipmap32, 0, 0, img32.width, img32.height, false);
        mipmap32.Optimize(0, 0, img32.width, img32.height);
    }
}

void CDovidLayer::UpdateText()
{
    // Text rendering lands with the text work; until then image 32 of a text layer keeps its pixels.
}

} // namespace vesk
