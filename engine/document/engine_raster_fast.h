// Parallel forms of the compositor: one task per 128-row slice or 128 x 128 tile on up to 16 workers.
#pragma once

#include "engine/document/engine_raster.h"

#include <vector>

namespace vesk {

// Composites the whole canvas into either output (null to skip it).
void RasterizeFast(CImageTile32* out32, CImageTile8* out8, CDovidEngine* engine, const CRasterizeOption& opt,
                   TProgressCallback progress);
// Composites the tiles meeting rect into a canvas-sized plain image.
void RasterizeRectFast(CImage32* out, CDovidEngine* engine, const CRasterizeOption& opt, const NRECT& rect,
                       TProgressCallback progress);
// One layer, or one folder at full strength in its own blend mode.
void RasterizeLayerFast(CDovidLayer* layer, CImageTile32* out, CDovidEngine* engine,
                        TProgressCallback progress);
// A folder alone, as a normal folder, for transforming.
void RasterizeFolderForTransformFast(int folderIndex, CImageTile32* out, CDovidEngine* engine,
                                     TProgressCallback progress);
// The bucket-fill reference of the rows meeting rect (the whole canvas when rect is null).
void RasterizeBucketFast(CImageTile8* out, CDovidEngine* engine, const CRasterizeOption& opt, TBpp32 key,
                         const NRECT* rect, TProgressCallback progress);
// One animation frame over an optional background layer (-1 for none).
void RasterAnimation(CImageTile32* out, CDovidEngine* engine, const std::vector<int>& frames, int frame,
                     int background);
// Flattens a frame onto the document's background colour.
void RasterAnimationBG(CImageTile32* out, CDovidEngine* engine);

} // namespace vesk
