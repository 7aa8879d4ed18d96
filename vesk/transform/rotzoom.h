// Rotated and zoomed copies of a colour image into a rectangle of another, by inverse mapping: every
// destination pixel computes the source position that lands on it and takes the pixel there (nearest) or
// an interpolated sample. The destination is overwritten, never blended.
//
// Angles are in radians, scale is the zoom factor (2 draws the source twice as large), the optional axis
// factors multiply the column and row directions (-1 on x mirrors horizontally); null means (1, 1).
// Source positions step in 16.16 fixed point held in 64 bits, so sources of any size sample correctly.
#pragma once

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"

#include <cstdint>
#include <vector>

namespace vesk {

// Draws into (x, y, w, h) of dst; (cx, cy) is the source point shown at the centre of the destination
// image. filter false samples the nearest pixel and leaves pixels that map outside the source unchanged;
// true interpolates bilinearly (a uniform area keeps its value exactly, the edge pixels of the source are
// sampled) and makes pixels that map outside transparent black. A negative w or h extends the rectangle
// left or up from (x, y). Scale 0 draws nothing; so does a source that is the destination itself.
void BltRotZoom32(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                  const CVector2<double>* axis, int x, int y, int w, int h, int cx, int cy);
void BltRotZoom32(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                  const CVector2<double>* axis, int cx, int cy);

// The same result with the rows split into one slice per worker of the task runner.
void BltRotZoom32MT(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                    const CVector2<double>* axis, int x, int y, int w, int h, int cx, int cy);
void BltRotZoom32MT(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                    const CVector2<double>* axis, int cx, int cy);

// A source read a row at a time, for a zoom whose source is never whole in memory.
class CRotZoomRowSource
{
public:
    virtual ~CRotZoomRowSource() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Source row y's pixels from column first on, count of them (all inside the source): a pointer into the
    // source's own memory, or buffer (count pixels) after writing them there. Called from several threads
    // at once.
    virtual const TBpp32* Row(int y, int first, int count, TBpp32* buffer) const = 0;
};

// Whether BltRotZoom32 over the whole of dst from a source of that size draws a zoom at 0 or 180 degrees
// that reads each of its destination rows from two whole source rows; only then does BltZoomRows32MT draw.
bool RotZoomReadsRows(const CImage32* dst, int srcWidth, int srcHeight, double angle, double scale,
                      bool filter, const CVector2<double>* axis, int cx, int cy);
// The pixels BltRotZoom32 (filtered) writes over the whole of dst, the source read through its rows; with
// threads, one slice of rows per worker. Draws nothing unless RotZoomReadsRows holds.
void BltZoomRows32MT(CImage32* dst, const CRotZoomRowSource& src, double angle, double scale,
                     const CVector2<double>* axis, int cx, int cy, bool threads);

// A source made of images laid over a backdrop image, read where they lie instead of being copied into it
// first: each part's image stands for the backdrop's pixels inside its rectangle, its pixel (0, 0) landing
// on backdrop pixel (x, y).
struct TRotZoomPart
{
    NRECT rect; // inside the backdrop and inside the image as it lands
    int x = 0, y = 0;
    const CImage32* image = nullptr;
};

class CRotZoomParts
{
public:
    // False, keeping nothing, when a rectangle leaves the backdrop or its image, two rectangles share a
    // pixel, or an image (the backdrop's too) keeps its pixels elsewhere than in one block of memory.
    bool Set(const CImage32* backdrop, const std::vector<TRotZoomPart>& parts);
    const CImage32* Backdrop() const { return backdrop; }

    // The backdrop cut into pieces, each a rectangle read from one image: the parts, and the backdrop's own
    // pixels between them in as few rectangles as the parts' edges allow.
    struct TPiece
    {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int32_t ox = 0, oy = 0; // where the image's pixel (0, 0) lands
        const CImage32* image = nullptr;
        bool own = false; // the backdrop's own pixels
    };
    const std::vector<TPiece>& Pieces() const { return pieces; }
    // The piece holding backdrop pixel (x, y), which lies inside the backdrop.
    int PieceAt(int64_t x, int64_t y) const;

private:
    const CImage32* backdrop = nullptr;
    std::vector<TPiece> pieces;
    std::vector<int32_t> xs, ys;    // the pieces' edges, sorted, from 0 to the backdrop's size
    std::vector<int32_t> cellPiece; // the piece of each cell between them, row by row
};

// Whether BltRotZoom32 (filtered) over the whole of dst from a source of that size turns it at an angle
// other than a quarter turn or zooms it past what BltZoomRows32MT reads, the road BltRotZoomParts32MT draws.
bool RotZoomTurns(const CImage32* dst, int srcWidth, int srcHeight, double angle, double scale,
                  const CVector2<double>* axis, int cx, int cy);
// The pixels BltRotZoom32 (filtered) writes over the whole of dst from the backdrop with every part copied
// over it, sampled from the parts' images where all four taps of a sample lie in one of them; with threads,
// a few records of rows per worker. Draws nothing unless RotZoomTurns holds.
void BltRotZoomParts32MT(CImage32* dst, const CRotZoomParts& src, double angle, double scale,
                         const CVector2<double>* axis, int cx, int cy, bool threads);

// The source positions (in source pixels) that BltRotZoom32 over the whole of dst samples at the outer
// corners of dst's corner pixels, top-left, top-right, bottom-right, bottom-left: every sample lies inside
// their quadrilateral, and its filter's taps within a pixel and a half of it. False when nothing is drawn.
bool RotZoomSourceCorners(const CImage32* dst, double angle, double scale, const CVector2<double>* axis,
                          int cx, int cy, double corners[4][2]);

// One slice of BltRotZoom32MT: the rows y0 + index * rowsPerSlice onwards of the clipped rectangle.
class CBltRotZoom32Thread
{
public:
    CImage32* dst = nullptr;
    CImage32* src = nullptr;
    int rowsPerSlice = 0;
    int index = 0;
    double angle = 0;
    double scale = 0;
    bool filter = false;
    const CVector2<double>* axis = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    int cx = 0, cy = 0;

    // task: the task runner's task pointer, whose parameter is one CBltRotZoom32Thread. Takes no lock: the
    // caller holds both images' pixels locked for the whole run.
    static void Func(void* task);
};

// Rotated text balloons and brush renderers. filter is a pixel-get filter (TPixelGetFilter): 0 nearest
// (outside leaves the pixel), 1 bilinear, 2 bicubic (outside gives transparent black); any other value
// draws nothing. (cx, cy) is the source point at the destination's centre, (ox, oy) a source offset that
// turns with the angle. The rectangle is (x, y, w, h).
void BltRotZoom(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double scale, double cx, double cy, double ox, double oy, int w, int h);
// The compositing form, beside the one above that overwrites: a sample whose 32 bits are all zero leaves
// the destination pixel, any other is composited over it at full opacity. After each row the callback
// (when given) gets the rows done out of the clipped rectangle's height.
void BltRotZoom(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double scale, double cx, double cy, double ox, double oy, int w, int h,
                TProgressCallback callback);

} // namespace vesk
