// The unified brush renderer's pieces: the set-up of one dab (what the stroke layer, its tip and the pen
// make of it) and the six drawing stages that run on it. DrawUnified (brush_draw.h) runs the set-up, then
// the stages in a fixed order: mono normal dab, mono roller step, colour normal dab, colour roller step,
// smudge, blur. Shared by the renderer files of the unified brush only.
#pragma once

#include "engine/brush/brush_info.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidBrush;
struct CDovidBrushFragment;

namespace unified {

// What the set-up of one dab works out for the stages. P is the dab centre in layer pixels, Q in canvas
// pixels; the working images of the stroke layer (D coverage, K colour) are in canvas pixels.
struct TUnifiedDab
{
    CBrushInfo* brush = nullptr;
    CBrushUnifiedStroke* stroke = nullptr;
    const CBrushUnifiedTip* tip = nullptr;
    int layer = 0;
    int kind = 0; // target kind of the engine
    double pressure = 1;
    double speed = 0;
    double r = 0; // dab radius
    double rx = 0, ry = 0;
    double ox = 0, oy = 0; // dab offset
    double px = 0, py = 0;
    double qx = 0, qy = 0;
    bool aa = true;
    bool pAA = false; // prioritise anti-aliasing: maximum compositing
    uint16_t a = 0;   // dab opacity
    uint8_t a8 = 0;   // the same on 8 bits, for the roller steps
    bool monoNormal = false, monoRoller = false, colorNormal = false, colorRoller = false;
    bool destLayer = false, smudge = false, blur = false;
    bool eraser = false, texInverted = false;
    bool materialColor = false; // the tip takes its colours from its material image
    bool wcMix = false;         // colour dabs mix into the paint already there
    TBpp64 color;
    std::vector<std::vector<CVector2<double>>> points; // path tip outline, canvas pixels
    std::vector<CVector2<double>> corners;             // roller quad, canvas pixels
    double advance = 0;                                // roller advance in tip heights
    bool rollerStop = false;
    NRECT dirty; // canvas pixels the dab may touch
    double scatterRadius = 0;
};

// Steps 1 to 15 of a dab: false when the call ends before any stage (a brush painting onto the layer on
// stroke layers 1 and 2, a watercolour mix of alpha 0, a roller step without a quad, no brush record).
bool SetupDab(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& dab);

// The mip level of a material tip drawn at `ratio` of its size and the scale left on that level: level 0
// above one half, else level k (1 .. 9) for 2^-(k+1) < ratio <= 2^-k, else level 10; scale = ratio x 2^k.
void TriLinearLevel(double ratio, int& level, double& scale);

// The stages; false ends the call without reporting drawn.
bool MonoNormal(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& dab);
bool MonoRoller(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& dab);
bool ColorNormal(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& dab);
bool ColorRoller(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& dab);
void Smudge(CDovidBrush* engine, const CDovidBrushFragment* frag, const TUnifiedDab& dab);
void Blur(CDovidBrush* engine, const TUnifiedDab& dab);

} // namespace unified

} // namespace vesk
