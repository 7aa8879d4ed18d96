// Marks of pen layers: stroke paths, the selection box with its handles, sample anchors and the tiles that
// wait to be re-rendered.
#include "engine/view/view_aux.h"

namespace vesk {

void CDovidViewAux::DrawPenLine(CImage32*, const CDovidBrushSymmetry&)
{
    const TCall call(this, "DrawPenLine");
}
void CDovidViewAux::DrawPenLineHover(CImage32*, const CDovidBrushSymmetry&, int)
{
    const TCall call(this, "DrawPenLineHover");
}
void CDovidViewAux::DrawPenAnchor(CImage32*, const CDovidBrushSymmetry&, int)
{
    const TCall call(this, "DrawPenAnchorHover");
}
void CDovidViewAux::DrawPenAnchor(CImage32*, const CDovidBrushSymmetry&)
{
    const TCall call(this, "DrawPenAnchor");
}
void CDovidViewAux::DrawPenRegion(CImage32*, const CDovidBrushSymmetry&)
{
    const TCall call(this, "DrawPenRegion");
}
void CDovidViewAux::FillPenDirty(CImage32*, const std::vector<NRECT>&, TBpp32) {}
void CDovidViewAux::DrawPenDirty(CImage32*, int) {}
void CDovidViewAux::DrawPenDirtyMerged(CImage32*) {}
void CDovidViewAux::DrawPenDirtyMove(CImage32*) {}
void CDovidViewAux::DrawPenTileRemain(CImage32*)
{
    const TCall call(this, "DrawPenTileRemain");
}
void CDovidViewAux::DrawLineAA(CImage32*, double, double, double, double, TBpp32, int, int) {}
const CDovidLayer* CDovidViewAux::ActivePenLayer() const
{
    return nullptr;
}

} // namespace vesk
