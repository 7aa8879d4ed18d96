// The dab renderers: one static function per brush kind, chosen through the renderer table, and the
// helpers several renderer families share.
//
// Every renderer keeps one contract: the caller clears the drew flag; the renderer first grows the
// fragment's update rectangle by what it may touch, draws into the targets of the engine's target kind and
// sets the flag when it called its kernel for that kind (whatever the kernel then did). A kind it does not
// handle leaves the flag false and the targets untouched. Renderers keep no state between calls: what
// lasts from dab to dab lives in the engine.
#pragma once

#include "engine/brush/brush_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/dab_fill.h"

#include <cstdint>
#include <memory>

namespace vesk {

class CDovidBrush;
struct CDovidBrushBuffer;
struct CDovidBrushWC;
struct CDovidBrushFragment;
class CStroke;
class CStrokePoint;

class CDovidBrushDraw
{
public:
    using TFuncDraw = void (*)(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // The renderer table and shared helpers (brush_draw.cpp)

    // The renderer of a brush kind; any value outside 0 .. 20 (compared unsigned) gives DrawPen.
    static TFuncDraw GetFuncDraw(TBrushType type);

    // The layer pixels a dab may touch, for a pen layer's redraw: d = ceil(2r), the d x d square around
    // the truncated centre (integer halving), grown by 2 on every side; for a unified stroke layer that
    // scatters particles, the measured particle grown by 2; for other unified dabs that square joined
    // with the square around the offset centre reaching the multiplied and stretched radius (the
    // diagonal of a stretched tip) plus 2.
    static NRECT FragmentRect(const CDovidBrush* brush, const CDovidBrushFragment* frag, int layer);

    // The texture fields of a blit request from stroke layer `layer` of the brush: the layer's tip texture
    // (inverted when `inverted`), its operation and 8-bit effect, and the engine's texture offset of that
    // layer.
    static void ApplyTextureTip(CBltInfo<TBpp64>& info, const CBrushInfo* brush, int layer,
                                const CDovidBrush* engine, bool inverted);
    static void ApplyTextureTip(CBltInfo<TBpp32>& info, const CBrushInfo* brush, int layer,
                                const CDovidBrush* engine, bool inverted);
    static void ApplyTextureTip(CBltInfo<TBpp16>& info, const CBrushInfo* brush, int layer,
                                const CDovidBrush* engine, bool inverted);
    static void ApplyTextureTip(CBltInfo<TBpp8>& info, const CBrushInfo* brush, int layer,
                                const CDovidBrush* engine, bool inverted);

    // A dab's mask-and-texture request: the mask at the given offset (0, 0 in the first form) and the
    // texture fields as ApplyTextureTip.
    static CMaskTexture<CImageTile8> GetCircleMaskTexture(const CBrushInfo* brush, int layer, bool inverted,
                                                          const CImageTile8* mask, const CDovidBrush* engine);
    static CMaskTexture<CImageTile8> GetCircleMaskTexture(const CBrushInfo* brush, int layer, bool inverted,
                                                          const CImageTile8* mask, int x, int y,
                                                          const CDovidBrush* engine);

    // Rotation from three property slots: (v(angle) - 50) / -50 x pi, plus the incoming angle when
    // v(follow) is 1, then a random turn of up to v(jitter) percent of a half turn either way (one NRand for
    // the sign, then one FRand).
    static void ApplyRotParam(const CBrushInfo* brush, int followSlot, int angleSlot, int jitterSlot,
                              double& angle);
    static void ApplyRotParam(bool follow, int angleValue, int jitterValue, double& angle);
    // The same turn for every dab of a stroke: v(slot) x (0.5 - u) x 2 pi / 100 when v(slot) > 0.
    static void ApplyRotParamStroke(const CBrushInfo* brush, int slot, double u, double& angle);
    // angle -= degrees in radians, then the random turn of ApplyRotParam with percent j.
    static void ApplyRotParamU(double degrees, int j, double& angle);

    // Moves the colour a random part (up to j percent) of the way towards `other`; one FRand when j > 0.
    static void ApplyColorJitter(TBpp32& colour, const TBpp32& other, int j);
    // Turns the hue uniformly by up to about +-1.8 j degrees; one FRand when j > 0, also for grey.
    static void ApplyHueJitter(TBpp32& colour, int j);

    // The stroke point at (index, t) and the one a hundredth of a segment further, pressures clamped to
    // 0 .. 1.
    static void GetSp(const CStroke* stroke, int index, double t, CStrokePoint& first, CStrokePoint& second);

    // Paint pickup a / 100 x 0.2 and the two brush-colour returns b / 100 x 0.15, c / 100 x 0.15.
    static void GetOldWC(int a, int b, int c, double& pickup, double& back1, double& back2);

    // Unified tri-linear brushes draw dabs below 30 pixels through the small-dab blit.
    static bool UseBltRectAA(const CBrushInfo* brush, double size);

    // Watercolour, colour-mix, finger and liquify renderers (wc_mix.cpp)

    // Watercolour: mixes the canvas under four corner points into the copy's paint, then lays the paint
    // down into the colour working image (colour targets) or the grey layer itself (0 with the temporary
    // eraser). One-bit targets draw nothing.
    static void DrawWC(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Finger: pulls the pixels under the dab from around the previous dab's centre, read from a snapshot of
    // that box; colour targets smudge the colour working image, grey ones the 16-bit density. The first dab
    // of the stroke's first copy restarts the map of tiles taken from the layer.
    static void DrawFinger(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Colour mix: mixes the average found under the dab (radius MixSampleRadius) back into the working
    // image; over transparency it draws nothing but reports drawn. The first dab restarts the tile map.
    static void DrawMix(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Liquify, on every target kind: pushes the displacement map along the motion since the previous dab,
    // reading a copy of the tiles under the dab.
    static void DrawLiquify(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // The watercolour samplers: the four points (x -+ a, y -+ a) in the order top-left, top-right,
    // bottom-right, bottom-left, truncated, read from the layer of the depth (colour depths with this
    // stroke's paint in the working image composited over), mixed into the paint with the three amounts.
    // Points outside an image read transparent black; grey depths carry their value in red.
    static void MixWC64(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                        double pickup, double back, double use);
    static void MixWC32(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                        double pickup, double back, double use);
    static void MixWC16(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                        double pickup, double back, double use);
    static void MixWC8(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                       double pickup, double back, double use);
    // The colour mix's sampling radius: trunc(r / 1.5 + 0.5), at least 1.
    static int MixSampleRadius(double r);
    // The finger's 16-bit opacity: the 8-bit opacity capped at 250, times 256 (64000 at full opacity).
    static int FingerOpacity(double opacity);

    // Particle renderers (particle.cpp)

    // One dab's tip picture, rotated and scaled from the tip material: an 8-bit coverage (mono) or a
    // 32-bit colour image. Width and height are always odd plus 2; the mask origin is where the selection
    // mask's pixel 0 lies in particle pixels.
    struct CParticle
    {
        std::unique_ptr<CImage8> mono;
        std::unique_ptr<CImage32> colour;
        bool isMono = true;
        int width = 0;
        int height = 0;
        double exactX = 0; // dab centre minus half the size, layer pixels
        double exactY = 0;
        int x = 0; // the exact top-left truncated
        int y = 0;
        int maskX = 0;
        int maskY = 0;
    };

    // Bitmap and scatter dabs: the tip picture in the foreground colour (colour jitter, hue jitter) or its
    // own colours, on every target kind. The watercolour forms lay the copy's paint down through the
    // tip's coverage, the mix form the average found under the particle; both draw on kinds 2 .. 5.
    static void DrawBitmap(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawBitmapWC(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawScatter(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawScatterWC(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawScatterMix(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // The stretch of a unified bitmap tip, as a path tip takes it: the picture is squeezed along its own
    // axes by fx and fy (at most 1, one of them 1), then scaled so that its larger side spans `size`
    // (the larger of the fragment's stretched sizes) and turned. Other brushes: the particle size, 1, 1.
    struct TTipStretch
    {
        double size = 0;
        double fx = 1, fy = 1;
        bool Squeezed() const { return fx != 1 || fy != 1; }
    };
    static TTipStretch TipStretch(const CBrushInfo* brush, const CDovidBrushFragment* frag);
    // A tip picture squeezed by (fx, fy), at least one pixel each way; null when memory was refused.
    static std::unique_ptr<CImage8> SqueezeTip(const CImage8& tip, double fx, double fy);
    static std::unique_ptr<CImage32> SqueezeTip(const CImage32& tip, double fx, double fy);

    // Measures (and unless sizeOnly renders) the particle of a fragment from the material at its tip
    // index, sampling the mip level closest above the needed scale when antiAlias is on; a unified tip
    // is stretched first (TipStretch). False when the stroke layer has no material.
    static bool GetParticle(const CBrushInfo* brush, const CDovidBrushFragment* frag,
                            const CDovidBrush* engine, bool mono, CParticle& particle, bool sizeOnly,
                            bool antiAlias);
    // Takes the coverage (mono) or alpha (colour) away outside the selection; nothing without a mask.
    static void ApplyMaskParticle(const CDovidBrushBuffer& target, CParticle& particle);
    // The particle composites of the plain, watercolour and mix renderers.
    static void BltJitterOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                             CParticle& particle, int colourJitter, int hueJitter);
    static void BltWcOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                         CParticle& particle, CDovidBrushWC* paint);
    static void BltMixOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                          CParticle& particle);
    // The fragment's particle size and angle (negated when mirrored) and the scale of its material: size
    // over the material's larger side, times the material's own scale for the older kinds; 0 without
    // a material.
    static void GetParticleMat(double& size, double& angle, double& scale, const CBrushInfo* brush,
                               const CDovidBrushFragment* frag);

    // Stamp, pattern, roller and brush-script renderers (stamp_pattern.cpp)

    // Clone stamp: on 8-bit grey and one-bit layers copies the layer's own pixels from the brush's clone
    // offset under the dab; on 32-bit layers marks coverage in the 8-bit density, from which the blend
    // copies. 16- and 64-bit targets draw nothing.
    static void DrawStamp(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Pattern: marks coverage in the 8-bit density (one-bit, 8-bit and 32-bit targets); the blend fills it
    // with the brush's pattern image.
    static void DrawPattern(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Roller: sweeps a strip of the first stroke layer's materials along the stroke, one quadrilateral per
    // dab once the roller state has three centres, texture-mapped into the working image of the depth.
    static void DrawRoller(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // Brush script: hands the dab (position, pressure, direction, colours and sizes) to the current copy's
    // `main`; the script draws through the script functions and reports its own rectangle. The first dab of
    // a stroke loads the copy and always reports at least its own pixel. A script error is kept on the
    // engine and the stroke goes on.
    static void DrawProgram(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // Rotated tip kernels, path-tip fill and roller tip images (tip_kernels.cpp)

    // Roller tip images, resized to trunc(2r) + 2 pixels high and cleared (0, transparent black) first.
    // The round tip is square with a disc of radius r at its centre; the path tip is trunc(w / h x height)
    // wide for the path's w x h bounding box, the path fitted to fill it under its own fill rule. 8-bit tips
    // hold the value (0-255) as coverage, 32-bit ones the colour at the opacity (0-255). A radius that is
    // negative or not finite, a path whose box has no width or height or is not finite, or a tip that would
    // be under one pixel wide or pass 16384 pixels a side gives an empty tip: a cleared 1 x 1 image and
    // false.
    static bool GetRollerTipCircle(CImage8& image, double r, int value, bool antiAlias);
    static bool GetRollerTipCircle(CImage32& image, double r, TBpp32 colour, int opacity, bool antiAlias);
    static bool GetRollerTipPath(CImage8& image, const CStrokePath& path, double r, int value,
                                 bool antiAlias);
    static bool GetRollerTipPath(CImage32& image, const CStrokePath& path, double r, TBpp32 colour,
                                 int opacity, bool antiAlias);

    // Unified renderer (unified_draw.cpp)

    // The unified brush: per dab its size, offset, opacity and rotation from the stroke layer, its tip and
    // the pen; coverage into the layer's 16-bit density or colour into its 64-bit colour image; a normal
    // dab or a roller step; then the smudge or blur of a brush that paints onto the layer. Reports drawn
    // when it runs to its end (an empty tip included); a skipped scatter point, a particle without
    // material, a roller without material or past its draw count, a roller step without a quad and, for a
    // brush painting onto the layer, stroke layers 1 and 2 report nothing drawn.
    static void DrawUnified(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    // The tip the n-th tip draw of the stroke layer uses, by its index mode and order; "shuffle" may draw
    // a new permutation. 0 for a layer without tips.
    static int UnifiedTipIndex(int n, double pressure, double speed, uint64_t seed,
                               CBrushUnifiedStroke& layer);
    // The rotation of the fragment's tip of stroke layer `layer` in radians: along the stroke, by the pen's
    // azimuth or none, the per-stroke random turn, the fixed angle and the per-dab random turn (one NRand,
    // then one FRand).
    static double GetUnifiedRotate(const CBrushInfo* brush, const CDovidBrushFragment* frag, int layer,
                                   uint64_t seed);
    // Opacity of overlapping dabs so that a run of dabs at this interval builds about the opacity asked:
    // 1 - (1 - a)^interval (full opacity counting as 0.999); an interval of 1 or more keeps it.
    static void ApplyIntervalAlpha(double& opacity, double interval);
    // True when the tip paints a flat colour, false when its colour comes from the material image.
    static bool ApplyColorTip(const CBrushUnifiedStroke& layer, const CBrushUnifiedTip& tip);

    // Unified working tiles of pen layers (unified_tile.cpp)

    // One tile of a pen layer's redraw: the tile whose column and row are rect.x / 128 and rect.y / 128,
    // in the engine's 32-bit layer target and in the 16-bit density of stroke layer 0. Each touches only
    // that tile of either image, so tasks for different tiles can run at the same time; a tile outside
    // the grid changes nothing.
    // The layer tile goes back to the image's default value (absent).
    static void ClearUnifiedTile(CDovidBrush* brush, const NRECT& rect);
    // Adds the dab's round coverage to the density tile (created when absent); overlapping dabs keep the
    // larger coverage. A scattered stroke layer 0 draws radius half the particle size, its opacity cut by
    // the dab's alpha-jitter value.
    static void DrawUnifiedTile(CDovidBrush* brush, CDovidBrushFragment* frag, const NRECT& rect);
    // Lays the density tile onto the layer tile in the fragment's foreground colour (the density value is
    // the coverage), then empties the density tile. Nothing without a density tile.
    static void MergeUnifiedTile(CDovidBrush* brush, CDovidBrushFragment* frag, const NRECT& rect);

    // Round-tip renderers (round_tip.cpp)

    static void DrawPen(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawErase(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawAir(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawEdge(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawEdge2(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawBlur(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);
    static void DrawDotAA(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // Walk helpers of the particle kinds (particle_param.cpp)

    // Particle size, angle, tip index and scatter offset of a fragment, for the bitmap and scatter kinds
    // (random draws in a fixed order); unified brushes also get the tip's stretch and the four colour and
    // alpha jitter values of the dab. Other kinds keep the size 2r. Called once per fragment before it is
    // drawn.
    static void GetParticleParam(const CBrushInfo* brush, const CDovidBrush* engine,
                                 CDovidBrushFragment* frag);
    // Whether the engine must compute the stroke direction for this brush and stroke layer.
    static bool NeedsDir(const CBrushInfo* brush, const CDovidBrush* engine, int layer);
    // v / 100 x 121, from property slot `slot` or from a value.
    static double ScatterStrong(const CBrushProperty& property, int slot);
    static double ScatterStrong(double value);
    // Particles per dab step: step / (2r) x x, 0 when 2r is 0.
    static double ScatterDelta(const CDovidBrushFragment* frag, double x);
    // p x 2r / 100, times (1 - q / 100 x FRand) when q > 0.
    static double ParticleSize(double r, double p, double q);
    // The odd-plus-two extent of a w x h tip rotated by angle and scaled.
    static void GetParticleSize(int w, int h, double scale, double angle, int& width, int& height);

    CDovidBrushDraw() = delete;
};

} // namespace vesk
