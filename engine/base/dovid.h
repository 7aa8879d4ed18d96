// Static engine-wide switches of the application, shared by every document, and the small helpers many
// parts of the engine and its panels use: resolution and drag-rectangle rules, UI magnification, the merge
// type of the compositor, pen tilt, and opening an image file into a colour image (brush tips, textures
// and patterns; documents are opened elsewhere).
//
// The switches are set on the UI thread (start-up settings, menu commands) and read from any thread,
// hence relaxed atomics: each is a single value with no ordering owed to any other.
#pragma once

#include <atomic>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"

namespace vesk {

class CDirtyRect;
class CImage32;

// The fuzzing build takes a far smaller canvas limit: every reader's check stays where it is, but a mutated
// size no longer makes an input allocate and clear a canvas of a gigabyte, which cost as much as a hundred
// ordinary inputs.
#ifdef KV_FUZZ_MAX_RESOLUTION
constexpr int kBuildMaxResolution = KV_FUZZ_MAX_RESOLUTION;
#else
constexpr int kBuildMaxResolution = 32760;
#endif

class CDovid
{
public:
    // The largest width or height of a canvas or an opened image.
    static constexpr int kMaxResolution = kBuildMaxResolution;

    // Scale factor of engine-drawn panels and previews, clamped to 0.1 ... 3.0.
    static double UIMag() { return g_uiMag.load(std::memory_order_relaxed); }
    static void SetUIMag(double m);
    // Developer switch: panels and the canvas show layer ids.
    static bool DebugLayerID() { return g_debugLayerID.load(std::memory_order_relaxed); }
    static void SetDebugLayerID(bool b) { g_debugLayerID.store(b, std::memory_order_relaxed); }
    // RGB blending with gamma correction while drawing (brush and fill blits).
    static bool DrawGamma() { return g_drawGamma.load(std::memory_order_relaxed); }
    static void SetDrawGamma(bool b) { g_drawGamma.store(b, std::memory_order_relaxed); }
    // RGB blending with gamma correction when layers are composited or merged.
    static bool LayerGamma() { return g_layerGamma.load(std::memory_order_relaxed); }
    static void SetLayerGamma(bool b) { g_layerGamma.store(b, std::memory_order_relaxed); }
    // Brush strokes may refresh through their per-tile dirty map (see UseUpdateDirty).
    static bool UpdateDirty() { return g_updateDirty.load(std::memory_order_relaxed); }
    static void SetUpdateDirty(bool b) { g_updateDirty.store(b, std::memory_order_relaxed); }
    // Dark UI colour scheme.
    static bool DarkMode() { return g_darkMode.load(std::memory_order_relaxed); }
    static void SetDarkMode(bool b) { g_darkMode.store(b, std::memory_order_relaxed); }
    // The modifier that subtracts from a selection is Alt when set, Control otherwise.
    static bool SelectSubAlt() { return g_selectSubAlt.load(std::memory_order_relaxed); }
    static void SetSelectSubAlt(bool b) { g_selectSubAlt.store(b, std::memory_order_relaxed); }

    // Each of w and h clamped into 1 ... kMaxResolution.
    static void ForceResolution(int& w, int& h);
    // Square and circle drags: both magnitudes become the larger one, each keeping its sign (a zero counts
    // as negative).
    static void FixAspect(double& a, double& b);
    // A dragged rectangle with a negative extent is turned to start at its smaller edge.
    static void AlignDrag(double& x, double& y, double& w, double& h);
    // The soft insertion marker of list drags: w pixels wide, centred between rows y - 1 and y.
    static void DrawInsertLine(CImage32* image, int x, int y, int w, TBpp32 color);

    // Sizes scaled by the UI magnification m (and an extra factor s).
    static int MagInt(int n);
    static int MagInt(int n, double s);
    static double MagDouble(double x);
    static double MagDouble(double x, double s);
    // n doubled once for each of m >= 2, m >= 4, m >= 8 (m x s in the second form).
    static int MagShift(int n);
    static int MagShift(int n, double s);
    // The magnification truncated, at least 1.
    static int MagLineWidth();
    // Resamples the image by m x s with area averaging, each side rounded up (and kept inside
    // 1 ... kMaxResolution). Nothing for a null image or when m and s are both exactly 1. False when the
    // scaled image could not be had; the image is then unchanged.
    static bool ApplyUIMag(CImage32* image, double s);

    // Whether a stroke refreshes tile by tile. Switch off: false. Switch on and not wanted: true. Both:
    // true for a changed area of at least 16384 pixels of which the dirty tiles cover at most half, else
    // false (also for a null map).
    static bool UseUpdateDirty(const CDirtyRect* dirty, bool wanted);

    // The compositor's way of putting a layer into its destination.
    enum TMergeType : int {
        MERGE_NORMAL = 0,    // blended into its destination
        MERGE_CLIPPING = 1,  // drawn into its clipping group's buffer, clipped to the base
        MERGE_MASKING = 2,   // removes alpha from its clipping group's buffer
        MERGE_CLIP_BASE = 3, // the base whose group buffer was opened for it
    };
    static int MergeType(bool clipping, bool masking, bool clipBase);

    // Qt tablet tilts (degrees from the vertical) to an azimuth as a fraction of a turn in [0, 1), 0.25
    // for an untilted pen, and an altitude from 1 (upright) to 0 (flat).
    static void TiltToAzimuthAltitudeQt(int tiltX, int tiltY, double& azimuth, double& altitude);

    // Opens a raster image file into a 32-bit image by its lower-case extension: ".tif"/".tiff" through the
    // TIFF reader (24-bit RGB only), anything else through the program's bounded picture reader registered
    // at start-up (NSetPictureOpener; without one ".bmp" and ".psd" go to the codecs' registered openers, a
    // PSD failing without one, and the rest to the Qt image loader). dpi (may be null) receives 600 unless
    // a TIFF gives its resolution; depth (may be null) is written by the TIFF path only (1, 8, 24 or 0).
    // NOpenImageBounded (image_open.h) adds a side bound and the reason of a failure.
    static bool OpenImage(CImage32* image, const nstring& path, int* dpi, int* depth);
    static bool OpenImageExt(CImage32* image, const nstring& path, const nstring& ext, int* dpi, int* depth);

private:
    static inline std::atomic<double> g_uiMag{1.0};
    static inline std::atomic<bool> g_debugLayerID{false};
    static inline std::atomic<bool> g_drawGamma{false};
    static inline std::atomic<bool> g_layerGamma{false};
    static inline std::atomic<bool> g_updateDirty{false};
    static inline std::atomic<bool> g_darkMode{false};
    static inline std::atomic<bool> g_selectSubAlt{false};
};

} // namespace vesk
