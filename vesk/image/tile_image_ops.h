// Whole-tile operations of the tile image: collapsing flat tiles back into uniform ones, the tile-level
// colour tests, the coloured bounds and the region copies between images of one size. The members are
// declared with the class in tile_image.h; this unit defines them for all five depths.
//
// Coloured: a value is coloured when its whole value is not zero, so a fully transparent colour whose
// colour channels are not zero counts as coloured. At tile level a present tile counts as coloured
// whatever its pixels hold.
#pragma once

#include "vesk/image/tile_image.h"

namespace vesk {

inline bool NIsColored(TBpp1 v)
{
    return (v.v & 1) != 0;
}
inline bool NIsColored(TBpp8 v)
{
    return v != 0;
}
inline bool NIsColored(TBpp16 v)
{
    return v != 0;
}
inline bool NIsColored(TBpp32 v)
{
    return v.Word() != 0;
}
inline bool NIsColored(TBpp64 v)
{
    return v.Word() != 0;
}

} // namespace vesk
