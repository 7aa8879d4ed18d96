// The overlay painter of a view: rulers, grids, guides and marks drawn over the canvas. So far only the
// members the redraw and the overlay pass call, drawing nothing; a recorder, when attached, receives the
// name of every member called, in order, so the pass's order and conditions can be watched.
#pragma once

#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"

#include <string>
#include <vector>

namespace vesk {

class CDovidView;
class CDovidLayer;
class CDovidBrush;
class CDovidBrushSymmetry;
class CBrushStroke;
struct NRECT;

class CDovidViewAux
{
public:
    explicit CDovidViewAux(CDovidView* v) : view(v) {}

    // UI pixels per device pixel; the canvas widget sets it on resize.
    static inline double g_devicePixelRatio = 1.0;

    CDovidView* View() const { return view; }
    void SetRecorder(std::vector<std::string>* r) { recorder = r; }

    // Anchors, lines and grids (view_aux.cpp)
    // Canvas-space overlays into the unrotated canvas image, clipped to a rectangle of it.
    void DrawShapeGrid(CImage32* /*image*/, const NRECT& /*clip*/) { Note("DrawShapeGrid"); }
    // Client overlays; points are canvas pixels.
    bool ShowVectorAnchors() const { return showVectorAnchors; }
    void SetShowVectorAnchors(bool on) { showVectorAnchors = on; }
    void DrawAnchorVector(CImage32* /*image*/, const CDovidLayer* /*layer*/) { Note("DrawAnchorVector"); }
    void DrawAnchorMaterial(CImage32* /*image*/, const CDovidLayer* /*layer*/) { Note("DrawAnchorMaterial"); }
    void DrawAnchorLine(CImage32* /*image*/, double /*x0*/, double /*y0*/, double /*x1*/, double /*y1*/)
    {
        Note("DrawAnchorLine");
    }
    void DrawAnchorLineCat(CImage32* /*image*/, const std::vector<CVector2<double>>& /*points*/)
    {
        Note("DrawAnchorLineCat");
    }
    void DrawAnchorRect(CImage32* /*image*/, double /*x*/, double /*y*/, bool /*selected*/)
    {
        Note("DrawAnchorRect");
    }
    void DrawAnchorLineRect(CImage32* /*image*/, const NRECT& /*r*/) { Note("DrawAnchorLineRect"); }
    void DrawAnchorLineRect(CImage32* /*image*/, const NRECT& /*r*/, TBpp32 /*color*/)
    {
        Note("DrawAnchorLineRect");
    }

    // Ruler guides, guide lines and brush-script marks (view_aux_guide.cpp)
    void DrawBrushSnap(CImage32* /*image*/, const NRECT& /*clip*/) { Note("DrawBrushSnap"); }
    void DrawBrushScript(CImage32* /*image*/, const NRECT& /*clip*/, int mode)
    {
        Note(mode == 0 ? "DrawBrushScript0" : "DrawBrushScript1");
    }
    void DrawBrushSnapCurve(CImage32* /*image*/, const NRECT& /*r*/) { Note("DrawBrushSnapCurve"); }
    void DrawGuide(CImage32* /*image*/, const NRECT& /*r*/) { Note("DrawGuide"); }

    // Pen-layer anchors and dirty marks (view_aux_pen.cpp)
    void DrawPenLine(CImage32* /*image*/, const CDovidBrushSymmetry& /*s*/) { Note("DrawPenLine"); }
    void DrawPenLineHover(CImage32* /*image*/, const CDovidBrushSymmetry& /*s*/, int /*index*/)
    {
        Note("DrawPenLineHover");
    }
    void DrawPenRegion(CImage32* /*image*/, const CDovidBrushSymmetry& /*s*/) { Note("DrawPenRegion"); }
    void DrawPenAnchor(CImage32* /*image*/, const CDovidBrushSymmetry& /*s*/) { Note("DrawPenAnchor"); }
    void DrawPenAnchor(CImage32* /*image*/, const CDovidBrushSymmetry& /*s*/, int /*index*/)
    {
        Note("DrawPenAnchorHover");
    }
    void DrawPenTileRemain(CImage32* /*image*/) { Note("DrawPenTileRemain"); }

    // Symmetry lines, exclusion marks, overlay buttons and stroke marks (view_aux_marks.cpp)
    void DrawSymmetry(CImage32* /*image*/, const NRECT& /*r*/, const CDovidBrushSymmetry& /*s*/)
    {
        Note("DrawSymmetry");
    }
    void DrawFillLassoExcludes(CImage32* /*image*/) { Note("DrawFillLassoExcludes"); }
    void DrawOverlayButton(CImage32* /*image*/) { Note("DrawOverlayButton"); }
    void DrawFragment(CImage32* /*image*/, const CDovidBrush* /*brush*/) { Note("DrawFragment"); }
    void DrawStroke(CImage32* /*image*/, const CBrushStroke* /*stroke*/) { Note("DrawStroke"); }

    // Comic page template and trim marks (view_aux_comic.cpp)
    void SetComicTemplateRect(const NRECT* /*r*/) { Note("SetComicTemplateRect"); }
    void DrawComicTemplate(CImage32* /*image*/) { Note("DrawComicTemplate"); }

    // Rulers (view_aux_ruler.cpp)
    void Resize(int /*w*/, int /*h*/) {}
    void UpdateRuler() { Note("UpdateRuler"); }
    void UpdateRulerCurrent() { Note("UpdateRulerCurrent"); }
    // The ruler bars as shown: the horizontal one along the top, the vertical one along the left side.
    CImage32& ShownRulerH() { return shownRulerH; }
    CImage32& ShownRulerV() { return shownRulerV; }

private:
    void Note(const char* name)
    {
        if (recorder != nullptr) recorder->emplace_back(name);
    }

    CDovidView* view; // not owned
    std::vector<std::string>* recorder = nullptr;
    bool showVectorAnchors = true;
    CImage32 shownRulerH;
    CImage32 shownRulerV;

    // State of the anchors, lines and grids (view_aux.cpp)

    // State of the ruler guides and brush-script marks (view_aux_guide.cpp)

    // State of the pen-layer marks (view_aux_pen.cpp)

    // State of the symmetry and stroke marks (view_aux_marks.cpp)

    // State of the comic page template (view_aux_comic.cpp)

    // State of the rulers (view_aux_ruler.cpp)
};

} // namespace vesk
