// Ruler guides of the brush tool, the document's guide lines and the brush-script base mark.
#include "engine/view/view_aux.h"

namespace vesk {

void CDovidViewAux::DrawBrushSnap(CImage32*, const NRECT&)
{
    const TCall call(this, "DrawBrushSnap");
}
void CDovidViewAux::DrawBrushSnapCurve(CImage32*, const NRECT&)
{
    const TCall call(this, "DrawBrushSnapCurve");
}
void CDovidViewAux::DrawGuide(CImage32*, const NRECT&)
{
    const TCall call(this, "DrawGuide");
}
void CDovidViewAux::DrawBrushScript(CImage32*, const NRECT&, int mode)
{
    const TCall call(this, mode == 0 ? "DrawBrushScript0" : "DrawBrushScript1");
}
bool CDovidViewAux::OnCurveFrame(int, int) const
{
    return false;
}

} // namespace vesk
