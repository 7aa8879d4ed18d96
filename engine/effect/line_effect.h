// The comic line effects: concentrated lines (strokes from the edge of the picture towards a centre),
// sea-urchin flash (strokes standing on a ring of an ellipse around a centre) and parallel speed lines.
// Each is a settings object; Rasterlize draws many tapered strokes of one colour as filled outlines (or
// one-pixel lines in hairline mode) into every target set so far. The random values come from FRand in a
// fixed order per stroke, drawn before the clip test, so that under the caller's NRandomGuard the preview
// (clipped to the view) and the final result draw the same strokes. The frame is in and out: with a mask
// set it becomes the bounds of the mask's selected pixels. A centre, scale or line width that is not
// finite draws nothing.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CShape;

class CFilterLineBase
{
public:
    // Strokes wholly beyond one of its edges are skipped; all zero clips nothing.
    NRECT mRect;
    bool mHairline = false;
    // 4 x oversampled coverage.
    bool mFineAA = false;
    CImageTile64* mTarget64 = nullptr;
    CImageTile32* mTarget32 = nullptr;
    CImageTile8* mTarget8 = nullptr;
    CImageTile1* mTarget1 = nullptr;
    TBpp64 mColor64;
    TBpp32 mColor32;
    TBpp8 mColor8 = 0;
    TBpp1 mColor1;
    const CImageTile8* mMask = nullptr;
    // The layer's offset, subtracted from the centre and the clip rectangle.
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    TProgressCallback mProgress = nullptr;
    bool mAA = true;
    double mLength = 0.5;
    double mWidth = 10.0;
    double mDensity = 0.5;
    double mLengthRandom = 0.1;
    double mDensityRandom = 0.2;
    double mWidthRandom = 0.0;
    int32_t mWaveCount = 0;
    double mWaveAmplitude = 0.1;
    // In turns.
    double mWavePhase = 0.0;

    // The distance between the points; stored in *farthest when larger.
    static void FarLength(double x0, double y0, double x1, double y1, double* farthest);
    // trunc(extent / width x density), 1 when that is not a finite number of at least 2.
    int StrokeCount(double extent) const;

protected:
    // The frame from the mask, the offset taken off the clip rectangle; false when nothing can be drawn.
    bool Begin(NRECT* frame, double scale) const;
    void ShiftClip();
    // Whether both ends lie beyond one edge of the rectangle.
    static bool Outside(const NRECT& clip, double x0, double y0, double x1, double y1);
    // Fills the outline into every target, or draws the hairline from (x0, y0) to (x1, y1).
    void Draw(const CShape& shape, double x0, double y0, double x1, double y1) const;
};

class CFilterLineRadial : public CFilterLineBase
{
public:
    // Non-zero widens the reach to (1 + |aspect| / 2) R; positive flattens vertically by 1 - aspect / 2,
    // negative horizontally by 1 + aspect / 2.
    double mAspect = 0.0;

    void Rasterlize(NRECT* frame, double scale, double cx, double cy);
    void Rasterlize(CImageTile64* image, NRECT* frame, double scale, double cx, double cy, TBpp64 c);
    void Rasterlize(CImageTile32* image, NRECT* frame, double scale, double cx, double cy, TBpp32 c);
    void Rasterlize(CImageTile8* image, NRECT* frame, double scale, double cx, double cy, TBpp8 c);
    void Rasterlize(CImageTile1* image, NRECT* frame, double scale, double cx, double cy, TBpp1 c);
};

class CFilterLineUrchin : public CFilterLineBase
{
public:
    bool mTaperOuter = true;
    bool mTaperInner = true;
    // Where the widest part lies, from the outer end, when both ends taper.
    double mFadePos = 0.5;
    // Random inward shift, as a fraction of the half axes.
    double mOffsetRandom = 0.0;

    void Rasterlize(NRECT* frame, double scale, double cx, double cy);
    void Rasterlize(CImageTile64* image, NRECT* frame, double scale, double cx, double cy, TBpp64 c);
    void Rasterlize(CImageTile32* image, NRECT* frame, double scale, double cx, double cy, TBpp32 c);
    void Rasterlize(CImageTile8* image, NRECT* frame, double scale, double cx, double cy, TBpp8 c);
    void Rasterlize(CImageTile1* image, NRECT* frame, double scale, double cx, double cy, TBpp1 c);
};

class CFilterLineParallel : public CFilterLineBase
{
public:
    // Strokes pointed at their front end.
    bool mTaper = true;
    // Direction of the strokes in radians; 0 runs towards +x.
    double mAngle = 0.0;

    void Rasterlize(NRECT* frame, double scale);
    void Rasterlize(CImageTile64* image, NRECT* frame, double scale, TBpp64 c);
    void Rasterlize(CImageTile32* image, NRECT* frame, double scale, TBpp32 c);
    void Rasterlize(CImageTile8* image, NRECT* frame, double scale, TBpp8 c);
    void Rasterlize(CImageTile1* image, NRECT* frame, double scale, TBpp1 c);
};

} // namespace vesk
