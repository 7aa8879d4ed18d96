// Pictures of a brush for the brush lists, the dock and the editor: a sample stroke, the stroke alone for
// thumbnails, a single dab, one layer of a unified brush and the icon of one tip. Each runs the real stroke
// engine on a temporary one-layer document of the picture's size, so a preview shows what the brush
// paints, scripts included. The engine draws with a copy of the brush record, so a preview never changes
// a record a canvas draws with.
//
// Threads: the caller's thread. Previews seed the C library's generator, which is process-wide, so the
// caller keeps previews from running at the same time as each other.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/brush/stroke.h"
#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

#include <atomic>
#include <string>
#include <vector>

namespace vesk {

class CBrushPreview
{
public:
    static constexpr double kAzimuthRightHanded = 0.25;
    static constexpr double kAzimuthLeftHanded = 0.75;

    explicit CBrushPreview(double scale = 1.0) : scale(scale) {}

    // Process-wide settings.
    static void SetType(int type) { g_type.store(type); }
    static int Type() { return g_type.load(); }
    static void SetBG(TBpp32 colour) { g_BG.store(colour.Word()); }
    static TBpp32 BG() { return TBpp32::FromWord(g_BG.load()); }
    static void SetRightHanded(bool on) { g_rightHanded.store(on); }
    static bool RightHanded() { return g_rightHanded.load(); }

    // Whether the brush erases: its eraser kind, a unified brush's eraser setting, else a transparent draw
    // colour of its first stroke layer.
    static bool IsEraser(const CBrushInfo* brush);
    // Brushes that show on a checker: blur, finger, mix, scatter-mix and liquify.
    static bool CheckerBG(const CBrushInfo* brush);

    // The 65 samples of the sample stroke for a w x h picture (before any post-processing).
    static void CreatePreviewStroke(CStroke& stroke, int w, int h);

    // Every drawing operation returns the script error text of a script brush (empty otherwise); an
    // empty output or no brush draws nothing. The record passed in is never changed.
    // The sample stroke over the checker and the colour marks (dock, editor, script editor).
    std::string Draw(const CBrushInfo* brush, CImage32* out, int seed);
    std::string Draw(const CBrushInfo* brush, CImage32* out, int seed, std::vector<std::string>* debugLines);
    // The sample stroke composited over a background image of the output's size.
    std::string Draw(const CBrushInfo* brush, CImage32* out, const CImage32* background, int seed);
    // The sample stroke alone on a transparent image.
    std::string DrawStrokeOnly(const CBrushInfo* brush, CImage32* out, int seed);
    std::string DrawStrokeOnly(const CBrushInfo* brush, CImage32* out, const CImage32* background, int seed);
    // A list thumbnail: loads the brush's files into a resource of its own first and marks the thumbnail
    // when that failed.
    std::string DrawForList(const CBrushInfo* brush, CImage32* out, int seed);
    // As DrawStrokeOnly, the brush's images already loaded.
    std::string DrawForListFast(const CBrushInfo* brush, CImage32* out, int seed);
    // One dab at the centre, not following the stroke direction.
    std::string DrawTip(const CBrushInfo* brush, CImage32* out, int seed);
    std::string DrawTip(const CBrushInfo* brush, CImage32* out, int seed,
                        std::vector<std::string>* debugLines);
    // A unified brush with only stroke layer `layer` (0 .. 2) enabled, in the normal merge mode at full
    // opacity; any other layer number draws nothing.
    std::string DrawUnifiedStroke(const CBrushInfo* brush, CImage32* out, int layer, int seed);
    // The icon of tip `tip` of stroke layer `layer`: a disc, the tip's material, its outline filled, or a
    // checker for an empty tip.
    void DrawUnifiedTip(const CBrushInfo* brush, CImage32* out, int layer, int tip, TBpp32 colour);

    // Backgrounds and marks.
    void DrawBG(const CBrushInfo* brush, CImage32* image) const;
    void Merge(const CBrushInfo* brush, CImage32* out, const CImage32* tile) const;
    void DrawDrawColor(const CBrushInfo* brush, CImage32* out, int layer) const;
    static void DrawUnifiedChecker(CImage32* image);

private:
    // The engine run shared by every form: draws the stroke with a copy of the brush over the background
    // into result; the brush-script error text, and the debug lines of copy 0 when asked.
    std::string DrawStroke(const CBrushInfo* brush, CStroke& stroke, CImage32* result,
                           const CImage32* background, bool tip, std::vector<std::string>* debugLines);
    // The stroke picture: DrawStroke over DrawBG or over the given background.
    std::string StrokePicture(const CBrushInfo* brush, CImage32* result, const CImage32* background, int seed,
                              std::vector<std::string>* debugLines);
    std::string TipPicture(const CBrushInfo* brush, CImage32* result, int seed,
                           std::vector<std::string>* debugLines);

    double scale = 1.0;

    static inline std::atomic<int> g_type{1};
    static inline std::atomic<bool> g_rightHanded{true};
    static inline std::atomic<uint32_t> g_BG{0};
};

} // namespace vesk
