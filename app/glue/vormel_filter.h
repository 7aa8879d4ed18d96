// The one entry through which the user interface runs the engine's built-in filters on a canvas: per filter
// an enabling test, a preview on the filter view's work copies (at the mipmap level of the zoom, never
// touching the document) and an apply that is one undo step. Stateless: every member is static and takes the
// canvas controller first.
//
// Most filters work on the filter set, the engine's SelectedIndexFilter list in ascending order. An apply
// whose undo record cannot be stored changes nothing and returns false; a progress callback that asks to stop
// makes the apply take back its own record, leaving every layer and the history as before, and return false.
//
// Threads: the user-interface thread only; the engine filters spread their own work.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/command/layer_move.h"
#include "engine/effect/color_filter.h"
#include "engine/filter/color_table.h"
#include "engine/filter/filter_request.h"
#include "engine/view/view_filter.h"
#include "vesk/core/progress.h"

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;
class CDovidView;
class CGradMapMaker;
class VormelCanvas;

// The level counts of the active layer that the levels dialog draws: for colour layers each counted pixel
// adds its red, green and blue levels to all and one level to each channel array; grey layers count into
// all alone. 64-bit channels count by their high byte.
struct VormelFilterHistogram
{
    std::vector<uint64_t> all = std::vector<uint64_t>(256);
    std::vector<uint64_t> red = std::vector<uint64_t>(256);
    std::vector<uint64_t> green = std::vector<uint64_t>(256);
    std::vector<uint64_t> blue = std::vector<uint64_t>(256);
};

class VormelFilter
{
public:
    using TRedraw = void (*)();

    // The request for applying a filter to a layer's edit target: the callback, the current selection as
    // mask when it holds an allocated tile, the edit target's offset, and as area the edit target or the
    // selection's tile bounds moved into the layer's coordinates.
    static void SetFilterInfo(CFilterInfo& info, VormelCanvas* canvas, const CDovidLayer* layer,
                              TProgressCallback callback);
    static void SetFilterInfo(CFilterInfo& info, const CDovidEngine* engine, const CDovidLayer* layer,
                              TProgressCallback callback);

    static bool ManyLayerSelected(VormelCanvas* canvas);
    static bool OpMask(VormelCanvas* canvas);
    static bool HasAnts(VormelCanvas* canvas);
    static int MaxBpp(VormelCanvas* canvas);
    // Every layer's moving offset back to (0, 0), vector layers re-rendered.
    static void InitLayerMoving(VormelCanvas* canvas);

    // Preview life cycle.
    static void DelayPreview(VormelCanvas* canvas);
    static void Original_Preview(VormelCanvas* canvas);
    static void BeginModelessPreview(VormelCanvas* canvas, TRedraw redraw);
    static void EndModelessPreview(VormelCanvas* canvas);
    static void AfterFilter(VormelCanvas* canvas);
    static void AfterFilter(CDovidView* view);

    // The filter-language host's hooks.
    static bool KFL_Enabled(VormelCanvas* canvas);
    static void KFL_PreviewInit(VormelCanvas* canvas);
    static void KFL_Preview(VormelCanvas* canvas, int layerIndex, CImageTile64* image64,
                            CImageTile32* image32);
    static void KFL_PreviewDone(VormelCanvas* canvas);

    // Clears the record and counts the active layer tile by tile, whole tiles (past the layer's edge too);
    // uniform colour tiles count only when not transparent, a folder counts its composite.
    static void GetHistogram(VormelCanvas* canvas, VormelFilterHistogram& histogram);

    // Layer alignment: the preview draws the selected layers moved and the reference rectangle as a guide,
    // then puts every moving offset back, so only the view shows the move.
    static bool LayerAlign_Enabled(VormelCanvas* canvas);
    static void LayerAlign_Preview(VormelCanvas* canvas, CLayerAlignMisc::TPos pos,
                                   CLayerAlignMisc::TBase base, CLayerAlignMisc::TRef ref);
    static void LayerAlign(VormelCanvas* canvas, CLayerAlignMisc::TPos pos, CLayerAlignMisc::TBase base,
                           CLayerAlignMisc::TRef ref);
    static void LayerAlign_Close(VormelCanvas* canvas);

    // The active layer alone. Their undo steps cannot be refused.
    static bool GradMap_Enabled(VormelCanvas* canvas);
    static void GradMap_Preview(VormelCanvas* canvas, const CGradMapMaker* gradient);
    static void GradMap(VormelCanvas* canvas, const CGradMapMaker* gradient, TProgressCallback callback);
    static void GradMap(CDovidEngine* engine, CDovidEvent* event, const CGradMapMaker* gradient,
                        TProgressCallback callback);
    // Distance in pixels (at least 1), angle in radians.
    static void MotionBlur_Preview(VormelCanvas* canvas, double distance, double angle);
    static void MotionBlur(VormelCanvas* canvas, double distance, double angle, TProgressCallback callback);
    static void LensBlur_Preview(VormelCanvas* canvas, int radius, double brightness);
    static void LensBlur(VormelCanvas* canvas, int radius, double brightness, TProgressCallback callback);
    // Modes: 0 Perlin cloud, 1 Perlin sand, 2 value-noise cloud, 3 value-noise sand, 4 the paint-mixing
    // colour round trip of the whole layer.
    static bool Simple_Enabled(VormelCanvas* canvas, int mode);
    static void Simple(VormelCanvas* canvas, int mode, TProgressCallback callback);
    static bool Pattern_Enabled(VormelCanvas* canvas);
    static void Pattern(VormelCanvas* canvas, CDovidViewFilter::CPatternParam* pattern);

    // The multi-layer catalogue.
    static bool Gauss_Enabled(VormelCanvas* canvas);
    static void Gauss_Preview(VormelCanvas* canvas, double radius);
    static bool Gauss(VormelCanvas* canvas, double radius, TProgressCallback callback);
    static bool Gauss(CDovidEngine* engine, CDovidEvent* event, double radius, TProgressCallback callback);

    static bool UnsharpMask_Enabled(VormelCanvas* canvas);
    static void UnsharpMask_Preview(VormelCanvas* canvas, double radius, int amount);
    static bool UnsharpMask(VormelCanvas* canvas, double radius, int amount, TProgressCallback callback);
    static bool UnsharpMask(CDovidEngine* engine, CDovidEvent* event, double radius, int amount,
                            TProgressCallback callback);

    static bool Mosaic_Enabled(VormelCanvas* canvas);
    static void Mosaic_Preview(VormelCanvas* canvas, int width, int height, int kind);
    static bool Mosaic(VormelCanvas* canvas, int width, int height, int kind);

    static bool ChromaticAb_Enabled(VormelCanvas* canvas);
    static void ChromaticAb_Preview(VormelCanvas* canvas, int shiftX, int shiftY);
    static bool ChromaticAb(VormelCanvas* canvas, int shiftX, int shiftY);
    static bool ChromaticAb(CDovidEngine* engine, CDovidEvent* event, int shiftX, int shiftY);

    static bool ChannelOp_Enabled(VormelCanvas* canvas);
    static void ChannelOp_Preview(VormelCanvas* canvas, int alpha, int red, int green, int blue);
    static bool ChannelOp(VormelCanvas* canvas, int alpha, int red, int green, int blue);

    static bool Balance_Enabled(VormelCanvas* canvas);
    static void Balance_Preview(VormelCanvas* canvas, TColorBalance balance);
    static bool Balance(VormelCanvas* canvas, TColorBalance balance, TProgressCallback callback);

    static bool Noise_Enabled(VormelCanvas* canvas);
    static void Noise_Preview(VormelCanvas* canvas, double amount, int kind);
    static bool Noise(VormelCanvas* canvas, double amount, int kind);

    static bool NegaPosi_Enabled(VormelCanvas* canvas);
    static void NegaPosi_Preview(VormelCanvas* canvas);
    static bool NegaPosi(VormelCanvas* canvas, TProgressCallback callback);

    static bool ToneCurve_Enabled(VormelCanvas* canvas);
    static void ToneCurve_Preview(VormelCanvas* canvas, const double* master, const double* red,
                                  const double* green, const double* blue);
    static bool ToneCurve(VormelCanvas* canvas, const double* master, const double* red, const double* green,
                          const double* blue, TProgressCallback callback);

    static bool ToneCurve16_Enabled(VormelCanvas* canvas);
    static void ToneCurve16_Preview(VormelCanvas* canvas, const double* master, const double* red,
                                    const double* green, const double* blue);
    static bool ToneCurve16(VormelCanvas* canvas, const double* master, const double* red,
                            const double* green, const double* blue, TProgressCallback callback);
    // The 256-entry curve the 32-bit and 8-bit images get from a 65536-entry one: entry i is input entry
    // 256 i divided by 256.
    static void ReduceCurve16(const double* curve65536, double* curve256);

    static bool Poster_Enabled(VormelCanvas* canvas);
    static void Poster_Preview(VormelCanvas* canvas, int levels);
    static bool Poster(VormelCanvas* canvas, int levels, TProgressCallback callback);

    static bool Mono_Enabled(VormelCanvas* canvas);
    static void Mono_Preview(VormelCanvas* canvas, int mode);
    static bool Mono(VormelCanvas* canvas, int mode, TProgressCallback callback);

    static bool Level_Enabled(VormelCanvas* canvas);
    static void Level_Preview(VormelCanvas* canvas, const CLevelTableInfo* level);
    static bool Level(VormelCanvas* canvas, const CLevelTableInfo* level, TProgressCallback callback);

    static bool Brightness_Enabled(VormelCanvas* canvas);
    static void Brightness_Preview(VormelCanvas* canvas, int brightness, int contrast);
    static bool Brightness(VormelCanvas* canvas, int brightness, int contrast, TProgressCallback callback);
    static bool Brightness(CDovidEngine* engine, CDovidEvent* event, int brightness, int contrast,
                           TProgressCallback callback);

    static bool LineExt_Enabled(VormelCanvas* canvas);
    static void LineExt_Preview(VormelCanvas* canvas, const CLevelTableInfo* level);
    static bool LineExt(VormelCanvas* canvas, const CLevelTableInfo* level, TProgressCallback callback);

    // Hue in degrees, saturation and lightness (value) in percent, 100 keeping the colour.
    static bool HLS_Enabled(VormelCanvas* canvas);
    static void HLS_Preview(VormelCanvas* canvas, int hue, int saturation, int lightness);
    static bool HLS(VormelCanvas* canvas, int hue, int saturation, int lightness, TProgressCallback callback);
    static bool HLS2_Enabled(VormelCanvas* canvas);
    static void HLS2_Preview(VormelCanvas* canvas, int hue, int saturation, int lightness);
    static bool HLS2(VormelCanvas* canvas, int hue, int saturation, int lightness,
                     TProgressCallback callback);
    static bool HLS2(CDovidEngine* engine, CDovidEvent* event, int hue, int saturation, int lightness,
                     TProgressCallback callback);
    static bool HCL_Enabled(VormelCanvas* canvas);
    static void HCL_Preview(VormelCanvas* canvas, float hue, float chroma, float luma);
    static bool HCL(VormelCanvas* canvas, float hue, float chroma, float luma, TProgressCallback callback);
    static void HSV_Preview(VormelCanvas* canvas, int hue, int saturation, int value);
    static bool HSV(VormelCanvas* canvas, int hue, int saturation, int value, TProgressCallback callback);

    static bool Swirl_Enabled(VormelCanvas* canvas);
    static void Swirl_Preview(VormelCanvas* canvas, double angle);
    static bool Swirl(VormelCanvas* canvas, double angle);
    static bool Wave_Enabled(VormelCanvas* canvas);
    static void Wave_Preview(VormelCanvas* canvas);
    static bool Wave(VormelCanvas* canvas);
    static bool Median_Enabled(VormelCanvas* canvas);
    static void Median_Preview(VormelCanvas* canvas);
    static bool Median(VormelCanvas* canvas);
};

} // namespace vesk
