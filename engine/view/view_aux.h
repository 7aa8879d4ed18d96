// The overlay painter of a view: anchors, grids, ruler guides, guide lines, symmetry lines, pen-layer marks,
// comic frames and the rulers, drawn over the canvas into images the caller hands in. It owns no document
// state: everything is read through the view on each call.
//
// A recorder, when attached, receives the name of every member the view calls, in order, so the overlay
// pass's order and conditions can be watched; members called from inside the painter are not recorded
// (each recorded member opens a TCall, and only the outermost one notes its name).
//
// Threads: a painter is used on the thread that updates its view. The ruler state it draws is shared by
// every document; what a drawing writes back for the hit tests (the curve ruler's client path and edit
// frame) is kept here, per view; the writes that belong to the shared ruler itself happen under its lock.
#pragma once

#include "engine/base/grid_settings.h"
#include "vesk/core/base.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

class CDovidView;
class CDovidLayer;
class CDovidVector;
class CDovidBrush;
class CDovidBrushSymmetry;
class CDovidSystem;
class CBrushStroke;
class CDovidViewOverlayButtonList;
class CImageView;
class CLine;
class CTextRender;
class CTextRenderCache;

class CDovidViewAux
{
public:
    explicit CDovidViewAux(CDovidView* v);
    ~CDovidViewAux();
    CDovidViewAux(const CDovidViewAux&) = delete;
    CDovidViewAux& operator=(const CDovidViewAux&) = delete;

    // UI pixels per device pixel; the canvas widget sets it on resize (UI thread) while views read it on
    // theirs.
    static inline std::atomic<double> g_devicePixelRatio{1.0};

    CDovidView* View() const { return view; }
    void SetRecorder(std::vector<std::string>* r) { recorder = r; }

    // Anchors, lines and grids (view_aux.cpp)
    // Fixed overlay sizes: UI pixels scaled by the UI magnification and the device pixel ratio, rounded up
    // (Mag) or not (MagD).
    static int Mag(int n);
    static double MagD(double x);
    // The engine settings, or their defaults for a view without a document.
    const CDovidSystem& Settings() const;
    // The anchor size of the settings (UI pixels).
    double AnchorSize() const;
    // Sizes the ruler images to a client of w x h.
    void Resize(int w, int h);
    // Icon i (0 rotate, 1 up, 2 down, 3 delete, 4 properties) of the material panel; other i are ignored.
    void SetMaterialOpIcon(int i, const CImage32& img);
    const CImage32& MaterialOpIcon(int i) const;
    // Where the material panel was drawn last; empty until the first one.
    const NRECT& MaterialPanelRect() const { return materialPanel; }
    bool ShowVectorAnchors() const { return showVectorAnchors; }
    void SetShowVectorAnchors(bool on) { showVectorAnchors = on; }
    // A canvas point to client coordinates, in place.
    void ImageToClientAnchor(double* x, double* y) const;

    // Primitives; points are canvas pixels unless the name says Client.
    void DrawAnchorRect(CImage32* image, double x, double y, bool selected);
    void DrawAnchorCircle(CImage32* image, double x, double y, TBpp32 outer, TBpp32 inner, double scale);
    void DrawAnchorCircle(CImage32* image, double x, double y);
    void DrawAnchorLineColor(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                             int alpha);
    void DrawAnchorLine(CImage32* image, double x0, double y0, double x1, double y1);
    void DrawAnchorLineA(CImage32* image, double x0, double y0, double x1, double y1, int alpha);
    void DrawAnchorLineCat(CImage32* image, const std::vector<CVector2<double>>& points);
    void DrawAnchorLineCatA(CImage32* image, const std::vector<CVector2<double>>& points, int alpha);
    void DrawAnchorLineRect(CImage32* image, const NRECT& r);
    void DrawAnchorLineRect(CImage32* image, const NRECT& r, TBpp32 color);
    // The same shapes at points already in the target's pixels.
    void DrawAnchorRectClient(CImage32* image, double cx, double cy, bool selected) const;
    void DrawAnchorCircleClient(CImage32* image, double cx, double cy, TBpp32 outer, TBpp32 inner,
                                double scale) const;
    // A two-tone line in the target's pixels: the line in c, then in outline one pixel down when it runs
    // more horizontally than vertically, else one pixel right; both at alpha (0-255, clamped).
    static void DrawTwoToneLine(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c,
                                TBpp32 outline, int alpha);
    // Anchors of the selected objects of a vector layer, and of one object.
    void DrawAnchorVector(CImage32* image, const CDovidLayer* layer);
    void DrawAnchorVector(CImage32* image, const CDovidVector* object, bool inverted);
    // Outlines and anchors of a layer's materials and the material operation panel.
    void DrawAnchorMaterial(CImage32* image, const CDovidLayer* layer);

    // Grids, into the unrotated canvas image; clip is the update rectangle in that image.
    void DrawShapeGrid(CImage32* image, const NRECT& clip);
    // What the view grid's pixels depend on besides the canvas origin: two equal looks draw the same lines
    // at the same distances from it (whether any line is drawn at all, and then the settings and geometry).
    struct TGridLook
    {
        bool drawn = false;
        bool fine = false; // the pixel grid of high zooms
        CDovidGrid grid;
        double zoom = 1.0; // canvas zoom
        int dpi = 0;
        int width = 0; // document size
        int height = 0;
        bool operator==(const TGridLook& o) const;
    };
    TGridLook GridLook() const;
    // The same drawing, not recorded: it writes nothing but the image's pixels inside clip, so several
    // threads may draw it at once over clips that share no pixel. With (dx, dy) the target stands for the
    // part of the unrotated canvas image from its pixel (dx, dy): clip and the lines are in the target's
    // pixels, each line where it falls on that part.
    void DrawShapeGridUnrecorded(CImage32* image, const NRECT& clip, int dx = 0, int dy = 0) const;
    void DrawGrid_Pixel(CImage32* image, const NRECT& clip, bool blue, int dx = 0, int dy = 0) const;
    void DrawGrid_Cm(CImage32* image, const NRECT& clip, bool blue, int dx = 0, int dy = 0) const;
    void DrawGrid_Mm(CImage32* image, const NRECT& clip, bool blue, int dx = 0, int dy = 0) const;
    void DrawGrid_Div(CImage32* image, const NRECT& clip, bool blue, int dx = 0, int dy = 0) const;
    static void DrawGrid_XLine(CImage32* image, int x0, int x1, int y, TBpp32 color, int alpha,
                               const NRECT& clip);
    static void DrawGrid_YLine(CImage32* image, int x, int y0, int y1, TBpp32 color, int alpha,
                               const NRECT& clip);
    static int NGridAlpha(int a, int unit, int index, bool pixel);
    static int CmAlpha(int a, int index);
    static TBpp32 GridColor(bool blue);

    // Ruler guides, guide lines and brush-script marks (view_aux_guide.cpp)
    // The straight rulers and the grid ruler, into the unrotated canvas image.
    // Whether DrawBrushSnap or DrawBrushScript (mode 0) would draw anything into the unrotated canvas
    // image now: false only when both would return before drawing.
    bool CanvasMarksShown() const;
    void DrawBrushSnap(CImage32* image, const NRECT& clip);
    // The curve ruler and its edit frame, into the client overlay.
    void DrawBrushSnapCurve(CImage32* image, const NRECT& r);
    // The document's guides, into the client overlay.
    void DrawGuide(CImage32* image, const NRECT& r);
    // The script base mark (mode 0, canvas image) or the Control crosshair (mode 1, client overlay).
    void DrawBrushScript(CImage32* image, const NRECT& clip, int mode);
    // What the last curve-ruler drawing of this view left for the hit tests: the smoothed path in client
    // pixels and the edit frame's rectangles (all empty when no frame was drawn).
    struct TCurveFrame
    {
        NRECT bar;
        NRECT rotate;
        NRECT close;
        NRECT flip;
        NRECT mirror;
        NRECT handles[3]; // right-middle, bottom-middle, bottom-right
    };
    const std::vector<CVector2<double>>& CurveClientPath() const { return curvePath; }
    const TCurveFrame& CurveFrame() const { return curveFrame; }
    // Whether a client point lies on the last drawn edit frame's bar or handles.
    bool OnCurveFrame(int x, int y) const;

    // Pen-layer anchors and dirty marks (view_aux_pen.cpp)
    void DrawPenLine(CImage32* image, const CDovidBrushSymmetry& s);
    void DrawPenLineHover(CImage32* image, const CDovidBrushSymmetry& s, int index);
    void DrawPenAnchor(CImage32* image, const CDovidBrushSymmetry& s, int index);
    void DrawPenAnchor(CImage32* image, const CDovidBrushSymmetry& s);
    void DrawPenRegion(CImage32* image, const CDovidBrushSymmetry& s);
    void FillPenDirty(CImage32* image, const std::vector<NRECT>& rects, TBpp32 color);
    void DrawPenDirty(CImage32* image, int mode);
    void DrawPenDirtyMerged(CImage32* image);
    void DrawPenDirtyMove(CImage32* image);
    void DrawPenTileRemain(CImage32* image);

    // Symmetry lines, exclusion marks, overlay buttons and stroke marks (view_aux_marks.cpp)
    // Every line of the symmetry ruler s (the current tool's, for the active layer), into the client overlay.
    void DrawSymmetry(CImage32* image, const NRECT& r, const CDovidBrushSymmetry& s);
    // One symmetry line between two canvas points: green with a white outline, at alpha (160 by default).
    void DrawSymmetryLine(CImage32* image, double x0, double y0, double x1, double y1, int alpha);
    void DrawSymmetryLine(CImage32* image, double x0, double y0, double x1, double y1);
    // An infinite line through the canvas rectangle; nothing when it meets fewer than two distinct points.
    void DrawSymmetryLine(CImage32* image, const CLine& line);
    // A cross at a canvas point with arms of about 12 UI pixels.
    void DrawSymmetryCross(CImage32* image, const CVector2<double>& p);
    static int GetSymmetryLineAlpha() { return 160; }
    // The anti-aliased red crosses at the lasso fill's exclusion taps.
    void DrawFillLassoExcludes(CImage32* image);
    // The visible overlay buttons, in list order.
    void DrawOverlayButton(CImage32* image);
    // Diagnostic discs at the stroke engine's fragments, a stroke's samples and touch points.
    void DrawFragment(CImage32* image, const CDovidBrush* brush);
    void DrawStroke(CImage32* image, const CBrushStroke* stroke);
    void DrawTouch(CImage32* image, const std::vector<CVector2<double>>& points);
    // A developer label at a client point: the text in 0xff404040 at size MagInt(12) on a white box a pixel
    // wider than the text on every side. Nothing without the toolkit's fonts.
    void DrawTileLabel(CImage32* image, int x, int y, const nstring& text);
    // The overlay buttons the painter draws (and the input code hit-tests).
    CDovidViewOverlayButtonList& OverlayButtons() { return *overlayButtons; }

    // Comic page template and trim marks (view_aux_comic.cpp)
    // Lines are given in unrotated client coordinates: laid out around the client point of the canvas
    // centre as if the view were neither rotated nor mirrored, canvas lengths times the zoom.
    // The update rectangle that later lines are culled against (null: none).
    void SetComicTemplateRect(const NRECT* r);
    // The bleed, trim and safe frames, centre crosses and spine, then the trim marks.
    void DrawComicTemplate(CImage32* image);
    void DrawTombo(CImage32* image);
    // One line turned with the view about the canvas centre; bold adds a second pixel row or column.
    void DrawRotLine(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 color, int alpha,
                     bool bold);
    // A w x h canvas-pixel box centred on the canvas centre, or on the unrotated client point (cx, cy).
    void DrawCenterBox(CImage32* image, double w, double h);
    void DrawCenterBox(CImage32* image, double cx, double cy, double w, double h);
    // The client point of the canvas centre.
    void GetCenter(double* x, double* y) const;
    static TBpp32 ComicColor() { return TBpp32::FromWord(0xFF4DE2E2); }
    static int ComicAlpha() { return 196; }

    // Rulers (view_aux_ruler_qt.cpp)
    // Rebuilds the scale images, then the shown ones.
    void UpdateRuler();
    // Ticks and labels of both scale images, for the current zoom, scroll, rotation and unit.
    void UpdateRulerMemory();
    // The shown images: the scale images with the pointer marker and the corner box.
    void UpdateRulerCurrent();
    // The pointer in client pixels; nothing is redrawn.
    void SetRulerPos(int x, int y)
    {
        rulerX = x;
        rulerY = y;
    }
    // One label through the string cache, its coverage blended in color.
    void DrawRulerString(CImage32* image, CTextRender& render, int x, int y, TBpp32 color,
                         const nstring& text);
    // Below a unit length of Mag(50) client pixels, whether tick n of a centimetre or inch scale gets a
    // label and a tick; from Mag(50) on the flags are left as they are.
    static void DrawRulerMemNum(double unit, bool& label, bool& tick, int n);
    // The label font of the rulers.
    static void SetRulerFont(CTextRender& render);
    static TBpp32 RulerBGLight() { return TBpp32::FromWord(0xFFFFFFFF); }
    static TBpp32 RulerBGDark() { return TBpp32::FromWord(0xFF404040); }
    static TBpp32 RulerBGInvert() { return TBpp32::FromWord(0xFF202020); }
    static TBpp32 RulerMemoryLight() { return TBpp32::FromWord(0xFF000000); }
    static TBpp32 RulerMemoryDark() { return TBpp32::FromWord(0xFFE0E0E0); }
    // The ruler bars: scale images (ticks and labels) and shown images (scale plus pointer marker); the
    // horizontal ones run along the top, the vertical ones along the left side.
    CImageView& RulerMemoryH() { return *rulerImages[0]; }
    CImageView& RulerMemoryV() { return *rulerImages[1]; }
    CImage32& ShownRulerH();
    CImage32& ShownRulerV();
    // The painter's rendered-string cache (200 entries) for ruler labels.
    CTextRenderCache& StringCache() { return *stringCache; }

private:
    bool SnapGuidesShown() const;
    bool ScriptBaseShown() const;
    // Opens a recorded member: the outermost one notes its name with the recorder.
    class TCall
    {
    public:
        TCall(CDovidViewAux* a, const char* name) : aux(a)
        {
            if (aux->callDepth++ == 0 && aux->recorder != nullptr) aux->recorder->emplace_back(name);
        }
        TCall(const CDovidViewAux* a, const char* name) : TCall(const_cast<CDovidViewAux*>(a), name) {}
        ~TCall() { --aux->callDepth; }
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

    private:
        CDovidViewAux* aux;
    };

    CDovidView* view; // not owned
    std::vector<std::string>* recorder = nullptr;
    int callDepth = 0;
    bool showVectorAnchors = true;
    NRECT materialPanel;
    CImage32 materialIcons[5];
    // Horizontal scale, vertical scale, horizontal shown, vertical shown.
    std::unique_ptr<CImageView> rulerImages[4];
    std::unique_ptr<CDovidViewOverlayButtonList> overlayButtons;
    std::unique_ptr<CTextRenderCache> stringCache;

    // State of the anchors, lines and grids (view_aux.cpp)

    // State of the ruler guides and brush-script marks (view_aux_guide.cpp)
    std::vector<CVector2<double>> curvePath;
    TCurveFrame curveFrame;

    // State of the pen-layer marks (view_aux_pen.cpp)
    // One anti-aliased segment in the target's pixels, its alpha running from a0 to a1.
    static void DrawLineAA(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c, int a0,
                           int a1);
    const CDovidLayer* ActivePenLayer() const;

    // State of the symmetry and stroke marks (view_aux_marks.cpp)

    // State of the comic page template (view_aux_comic.cpp)
    NRECT comicRect;

    // State of the rulers (view_aux_ruler_qt.cpp)
    int32_t rulerX = 0;
    int32_t rulerY = 0;
};

} // namespace vesk
