// The overlay painter's object, its shared drawing primitives (anchor squares and discs, two-tone lines,
// Catmull-Rom anchor paths, rectangle outlines), the anchors of vector objects and materials with the
// material operation panel, and the grids.
#include "engine/view/view_aux.h"

#include "engine/document/dovid.h"
#include "engine/document/engine.h"
#include "engine/document/system_settings.h"
#include "engine/view/view.h"
#include "engine/view/view_snap.h"
#include "vesk/image/image_view.h"
#include "vesk/text/text_render.h"

namespace vesk {

CDovidViewAux::CDovidViewAux(CDovidView* v)
    : view(v), overlayButtons(std::make_unique<CDovidViewOverlayButtonList>()),
      stringCache(std::make_unique<CTextRenderCache>())
{
    for (auto& image : rulerImages)
        image = std::make_unique<CImageView>();
    stringCache->SetMax(200);
}

CDovidViewAux::~CDovidViewAux() = default;

int CDovidViewAux::Mag(int n)
{
    return CDovid::MagInt(n, g_devicePixelRatio);
}

double CDovidViewAux::MagD(double x)
{
    return CDovid::MagDouble(x, g_devicePixelRatio);
}

const CDovidSystem& CDovidViewAux::Settings() const
{
    static const CDovidSystem defaults;
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    return e != nullptr && e->System() != nullptr ? *e->System() : defaults;
}

double CDovidViewAux::AnchorSize() const
{
    return Settings().anchorDistance;
}

void CDovidViewAux::Resize(int w, int h)
{
    rulerImages[0]->Resize(w, Mag(20));
    rulerImages[2]->Resize(w, Mag(20));
    rulerImages[1]->Resize(Mag(35), h);
    rulerImages[3]->Resize(Mag(35), h);
    // Transparent until the rulers are first drawn.
    for (auto& image : rulerImages)
        image->Fill(TBpp32());
}

CImage32& CDovidViewAux::ShownRulerH()
{
    return *rulerImages[2];
}

CImage32& CDovidViewAux::ShownRulerV()
{
    return *rulerImages[3];
}

void CDovidViewAux::SetMaterialOpIcon(int i, const CImage32& img)
{
    if (i < 0 || i >= 5) return;
    materialIcons[i].Copy(&img);
}

const CImage32& CDovidViewAux::MaterialOpIcon(int i) const
{
    static const CImage32 none;
    return i >= 0 && i < 5 ? materialIcons[i] : none;
}

void CDovidViewAux::ImageToClientAnchor(double* x, double* y) const
{
    view->ImageToClient(*x, *y, *x, *y);
}

void CDovidViewAux::DrawAnchorRect(CImage32*, double, double, bool)
{
    const TCall call(this, "DrawAnchorRect");
}
void CDovidViewAux::DrawAnchorCircle(CImage32*, double, double, TBpp32, TBpp32, double) {}
void CDovidViewAux::DrawAnchorCircle(CImage32*, double, double) {}
void CDovidViewAux::DrawAnchorLineColor(CImage32*, double, double, double, double, TBpp32, int) {}
void CDovidViewAux::DrawAnchorLine(CImage32*, double, double, double, double)
{
    const TCall call(this, "DrawAnchorLine");
}
void CDovidViewAux::DrawAnchorLineA(CImage32*, double, double, double, double, int) {}
void CDovidViewAux::DrawAnchorLineCat(CImage32*, const std::vector<CVector2<double>>&)
{
    const TCall call(this, "DrawAnchorLineCat");
}
void CDovidViewAux::DrawAnchorLineCatA(CImage32*, const std::vector<CVector2<double>>&, int) {}
void CDovidViewAux::DrawAnchorLineRect(CImage32*, const NRECT&)
{
    const TCall call(this, "DrawAnchorLineRect");
}
void CDovidViewAux::DrawAnchorLineRect(CImage32*, const NRECT&, TBpp32)
{
    const TCall call(this, "DrawAnchorLineRect");
}
void CDovidViewAux::DrawAnchorRectClient(CImage32*, double, double, bool) const {}
void CDovidViewAux::DrawAnchorCircleClient(CImage32*, double, double, TBpp32, TBpp32, double) const {}
void CDovidViewAux::DrawTwoToneLine(CImage32*, double, double, double, double, TBpp32, TBpp32, int) {}
void CDovidViewAux::DrawAnchorVector(CImage32*, const CDovidLayer*)
{
    const TCall call(this, "DrawAnchorVector");
}
void CDovidViewAux::DrawAnchorVector(CImage32*, const CDovidVector*, bool) {}
void CDovidViewAux::DrawAnchorMaterial(CImage32*, const CDovidLayer*)
{
    const TCall call(this, "DrawAnchorMaterial");
}
void CDovidViewAux::DrawShapeGrid(CImage32*, const NRECT&)
{
    const TCall call(this, "DrawShapeGrid");
}
void CDovidViewAux::DrawGrid_Pixel(CImage32*, const NRECT&, bool) {}
void CDovidViewAux::DrawGrid_Cm(CImage32*, const NRECT&, bool) {}
void CDovidViewAux::DrawGrid_Mm(CImage32*, const NRECT&, bool) {}
void CDovidViewAux::DrawGrid_Div(CImage32*, const NRECT&, bool) {}
void CDovidViewAux::DrawGrid_XLine(CImage32*, int, int, int, TBpp32, int, const NRECT&) {}
void CDovidViewAux::DrawGrid_YLine(CImage32*, int, int, int, TBpp32, int, const NRECT&) {}
int CDovidViewAux::NGridAlpha(int a, int, int, bool)
{
    return a;
}
int CDovidViewAux::CmAlpha(int a, int)
{
    return a;
}
TBpp32 CDovidViewAux::GridColor(bool blue)
{
    return TBpp32::FromWord(blue ? 0xFF0000FFu : 0xFFFF0000u);
}

} // namespace vesk
