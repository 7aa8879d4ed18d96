/*
 * Answers each flood, bank and lasso call with false and leaves the coverage, result and bank
 * images it was handed untouched. Callers therefore have to check the return value before they use
 * any output.
 */
#include "engine/command/bucket_gap.h"

namespace vesk {

CBucketLineCache::CBucketLineCache(const CImageTile8& image) : image(image) {}
CBucketLineCache::~CBucketLineCache() = default;
// Null for every row number, so a caller must test the pointer before reading pixels. CacheBlock
// does nothing and does not change this.
const uint8_t* CBucketLineCache::Line(int)
{
    return nullptr;
}
void CBucketLineCache::CacheBlock(int) {}

bool BucketFloodLines(CBucketLineCache&, CImageTile8&, int, int, int, int, const NRECT*, const int64_t*)
{
    return false;
}

bool BucketFloodLeak(const CImageTile8&, CImageTile8&, const CImageTile8&, const CImageTile8&, int, int, int,
                     const NRECT*, CBucketResult&)
{
    return false;
}

bool CDovidBucketLeak::Bucket(int, int, const NRECT*, CImageTile8&, CImageTile8&, int)
{
    return false;
}
bool CDovidBucketLeak::Prepare(int, int, const CImageTile8&, CImageTile8&, CImageTile8&, int)
{
    return false;
}
bool CDovidBucketLeak::GetBank(const CImageTile8&, CImageTile8&, CImageTile8&, int, bool)
{
    return false;
}
bool CDovidBucketLeak::BucketLasso(int, int, const NRECT*, const CImageTile8&, const CImageTile8&,
                                   const CImageTile8&, CImageTile8&, CBucketResult&)
{
    return false;
}
bool CDovidBucketLeak::PrepareLasso(const CImageTile1&, CImageTile1&, int)
{
    return false;
}

} // namespace vesk
