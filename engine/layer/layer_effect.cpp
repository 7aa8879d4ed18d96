// The watercolour-edge effect of a layer.
#include "engine/layer/layer.h"

namespace vesk {

void CDovidLayer::UpdateEffect(const NRECT* rect)
{
    // An effect stays off until its rendering lands, so there is nothing to refresh.
    (void)rect;
}

} // namespace vesk
