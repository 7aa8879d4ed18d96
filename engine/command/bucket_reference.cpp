/*
 * Answers each request for a layer difference, a density or a canvas or layer area with false. No
 * argument is read or written, so an output coverage keeps the content it had before the call, and
 * the return value is the only thing a caller learns.
 */
#include "engine/command/bucket_reference.h"

namespace vesk {

bool CDovidBucketLeak::LayerDif64(const CImageTile64*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::LayerDif32(const CImageTile32*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::LayerDif16(const CImageTile16*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::LayerDif8(const CImageTile8*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::LayerDif1(const CImageTile1*, CImageTile8&, int, int)
{
    return false;
}
bool CDovidBucketLeak::GetCanvasDensity(CDovidEngine*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::GetLayerDensity(CDovidLayer*, CImageTile8&, int, int, int)
{
    return false;
}
bool CDovidBucketLeak::GetCanvas(CDovidEvent*, int, int, CImageTile8&, const NRECT*)
{
    return false;
}
bool CDovidBucketLeak::GetCanvas(CDovidEvent*, int, int, TBpp32, CDovidLayer*, const NRECT*, CImageTile8*)
{
    return false;
}
bool CDovidBucketLeak::GetLayer(CDovidEvent*, int, int, TBpp32, CDovidLayer*, const NRECT*, CImageTile8*)
{
    return false;
}
bool CDovidBucketLeak::Get32(const CImageTile32*, int, int, CImageTile8&, int, int)
{
    return false;
}
bool CDovidBucketLeak::Get1(const CImageTile1*, int, int, CImageTile8&, int)
{
    return false;
}

// Defines one CopyTilesAt overload per tile depth by pasting the number onto CImageTile: D = 32
// gives a function taking CImageTile32 for both images. Each returns false and copies nothing. A
// change to the signature has to be made here once and then holds for all five depths.
#define VESK_COPY_TILES_AT_STUB(D)                                                                           \
    bool CopyTilesAt(CImageTile##D&, int, int, const CImageTile##D&)                                         \
    {                                                                                                        \
        return false;                                                                                        \
    }
VESK_COPY_TILES_AT_STUB(64)
VESK_COPY_TILES_AT_STUB(32)
VESK_COPY_TILES_AT_STUB(16)
VESK_COPY_TILES_AT_STUB(8)
VESK_COPY_TILES_AT_STUB(1)
#undef VESK_COPY_TILES_AT_STUB

} // namespace vesk
