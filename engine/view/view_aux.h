// The overlay painter of a view: rulers, grids, guides and marks drawn over the canvas. So far only the
// members the redraw calls, drawing nothing.
#pragma once

namespace vesk {

class CDovidView;
class CImage32;
struct NRECT;

class CDovidViewAux
{
public:
    explicit CDovidViewAux(CDovidView* v) : view(v) {}

    CDovidView* View() const { return view; }
    void Resize(int /*w*/, int /*h*/) {}
    void UpdateRuler() {}
    // Canvas-space overlays into the unrotated canvas image, clipped to a rectangle of it.
    void DrawShapeGrid(CImage32* /*image*/, const NRECT& /*clip*/) {}
    void DrawBrushSnap(CImage32* /*image*/, const NRECT& /*clip*/) {}
    void DrawBrushScript(CImage32* /*image*/, const NRECT& /*clip*/, int /*mode*/) {}

private:
    CDovidView* view; // not owned
};

} // namespace vesk
