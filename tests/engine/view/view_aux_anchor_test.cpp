#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"

#include <cmath>

using namespace vesk;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kLight = 0xFFF0F0F0u;

// A document seen at zoom 1 with canvas pixel (0, 0) on client pixel (0, 0), and a transparent target.
struct TPaint
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CImage32 img;

    explicit TPaint(int w = 200, int h = 200, int cw = 320, int ch = 240)
    {
        e.Initialize(w, h, kLayer32Bpp);
        v.Resize(cw, ch);
        v.Info()->SetZoom(1.0);
        v.SetViewAt(0, 0, 0, 0);
        img.Resize(cw, ch);
        img.Fill(TBpp32());
    }
    CDovidViewAux& Aux() { return *v.Aux(); }
    uint32_t At(int x, int y) const { return img.PixelGet(x, y).Word(); }
    int AlphaAt(int x, int y) const { return img.PixelGet(x, y).a; }
};

class ViewAuxAnchor : public ::testing::Test, protected TPaint
{
};

TEST_F(ViewAuxAnchor, AnchorSquaresHaveEvenSidesAndSwapWhenSelected)
{
    struct TCase
    {
        double size;
        int outer;
        int inner;
    };
    for (const TCase c : {TCase{7.0, 8, 4}, TCase{6.0, 6, 4}, TCase{5.0, 6, 4}}) {
        for (bool selected : {false, true}) {
            param.system.anchorDistance = c.size;
            img.Fill(TBpp32());
            Aux().DrawAnchorRect(&img, 50.4, 50.9, selected);
            const uint32_t outer = selected ? kLight : kBlack, inner = selected ? kBlack : kLight;
            const int o0 = 50 - c.outer / 2, o1 = o0 + c.outer - 1;
            const int i0 = 50 - c.inner / 2, i1 = i0 + c.inner - 1;
            EXPECT_EQ(At(o0, o0), outer) << c.size;
            EXPECT_EQ(At(o1, o1), outer) << c.size;
            EXPECT_EQ(At(o0 - 1, 50), 0u) << c.size;
            EXPECT_EQ(At(o1 + 1, 50), 0u) << c.size;
            EXPECT_EQ(At(50, o1 + 1), 0u) << c.size;
            EXPECT_EQ(At(i0, i0), inner) << c.size;
            EXPECT_EQ(At(i1, i1), inner) << c.size;
            EXPECT_EQ(At(i0 - 1, i0), outer) << c.size;
            EXPECT_EQ(At(i1 + 1, i1), outer) << c.size;
        }
    }
}

TEST_F(ViewAuxAnchor, TwoToneLinesPutTheWhiteCopyBelowOrBeside)
{
    Aux().DrawAnchorLine(&img, 10, 20, 60, 22);
    EXPECT_EQ(img.PixelGet(30, 21).r, 0);
    EXPECT_EQ(AlphaAt(30, 21), 128);
    EXPECT_EQ(At(30, 22) & 0x00FFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(AlphaAt(30, 20), 0);

    img.Fill(TBpp32());
    Aux().DrawAnchorLineA(&img, 100, 10, 101, 80, 200);
    EXPECT_EQ(At(100, 40), 0xC8000000u);
    EXPECT_EQ(At(101, 40), 0xC8FFFFFFu);
    EXPECT_EQ(AlphaAt(99, 40), 0);

    // Ends far outside the target draw only the part inside it.
    img.Fill(TBpp32());
    Aux().DrawAnchorLine(&img, -1e6, 5, 1e6, 5);
    EXPECT_EQ(AlphaAt(0, 5), 128);
    EXPECT_EQ(AlphaAt(319, 6), 128);
}

TEST_F(ViewAuxAnchor, AnchorPathsOffsetTheirWhiteCopyOnceForTheWholePath)
{
    Aux().DrawAnchorLineCat(&img, {{20, 50}, {100, 50}, {180, 52}});
    EXPECT_EQ(At(60, 50), 0x80000000u);
    EXPECT_EQ(At(60, 51), 0x80FFFFFFu);
    EXPECT_EQ(AlphaAt(61, 49), 0);
    // A single point draws nothing; two make one straight two-tone line.
    img.Fill(TBpp32());
    Aux().DrawAnchorLineCat(&img, {{20, 50}});
    EXPECT_TRUE(img.IsFlat(TBpp32()));
    Aux().DrawAnchorLineCatA(&img, {{20, 50}, {20, 150}}, 200);
    EXPECT_EQ(At(20, 100), 0xC8000000u);
    EXPECT_EQ(At(21, 100), 0xC8FFFFFFu);
}

TEST_F(ViewAuxAnchor, DiscsAreCentredOnTheTruncatedPoint)
{
    param.system.anchorDistance = 10.0; // diameter 12, inner 7.2
    Aux().DrawAnchorCircle(&img, 40.7, 40.2);
    EXPECT_EQ(At(40, 40), kLight);
    EXPECT_EQ(At(40 + 5, 40), kBlack);
    EXPECT_EQ(AlphaAt(40 + 7, 40), 0);
    EXPECT_EQ(At(40 - 5, 40), kBlack);
}

// Vector objects on the active layer's object list.
CDovidVector* AddPolygon(CDovidLayer* layer, std::vector<CVector2<double>> points, bool round,
                         TVectorType kind)
{
    CDovidVector* o = layer->Vector().List().Add();
    if (kind == VectorFrame)
        o->SetFrame(points, 1);
    else
        o->SetPolygon(points, round, 1.0);
    return o;
}

TEST_F(ViewAuxAnchor, VectorAnchorsFollowTheKind)
{
    const std::vector<CVector2<double>> square = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};
    struct TCase
    {
        const char* what;
        TVectorType kind;
        bool round;
        bool topEdge;     // a line along the first edge
        bool closingEdge; // a line from the last vertex back to the first
        bool middles;     // squares at the edge middles
    };
    const TCase cases[] = {
        {"round polygon", VectorPolygon, true, true, false, false},
        {"plain polygon", VectorPolygon, false, false, false, false},
        {"frame polygon", VectorFrame, false, false, false, true},
    };
    for (const TCase& c : cases) {
        TPaint t;
        AddPolygon(t.e.ActiveLayer(), square, c.round, c.kind);
        t.Aux().DrawAnchorVector(&t.img, t.e.ActiveLayer());
        EXPECT_EQ(t.At(20, 20), kLight) << c.what; // vertex square centre
        EXPECT_EQ(t.AlphaAt(70, 20) == 128, c.topEdge) << c.what;
        EXPECT_EQ(t.AlphaAt(20, 90) == 128, c.closingEdge) << c.what;
        EXPECT_EQ(t.At(70, 20) == kLight, c.middles) << c.what;
        EXPECT_EQ(t.At(20, 70) == kLight, c.middles) << c.what; // closing edge's middle
    }

    // A rectangle gets squares on its handles and no lines between them.
    TPaint t;
    CDovidVector* r = t.e.ActiveLayer()->Vector().List().Add();
    r->SetRect(20, 20, 100, 100);
    t.Aux().DrawAnchorVector(&t.img, t.e.ActiveLayer());
    EXPECT_EQ(t.At(20, 20), kLight);
    EXPECT_EQ(t.AlphaAt(45, 20), 0);
}

TEST_F(ViewAuxAnchor, TwoSelectedObjectsInvertTheirSquares)
{
    CDovidLayer* layer = e.ActiveLayer();
    AddPolygon(layer, {{20, 20}, {60, 20}}, false, VectorPolygon);
    AddPolygon(layer, {{20, 100}, {60, 100}}, false, VectorPolygon);
    CDovidVectorList& list = layer->Vector().List();
    list.SelectOnly(1);
    Aux().DrawAnchorVector(&img, layer);
    EXPECT_EQ(At(20, 100), kLight);
    EXPECT_EQ(AlphaAt(20, 20), 0); // the unselected object shows nothing

    list.SetSelected(0, true);
    img.Fill(TBpp32());
    Aux().DrawAnchorVector(&img, layer);
    EXPECT_EQ(At(20, 20), kBlack);
    EXPECT_EQ(At(20, 100), kBlack);
    EXPECT_EQ(At(17, 100), kLight);

    // An active index outside the list draws nothing.
    list.items.active = 7;
    img.Fill(TBpp32());
    Aux().DrawAnchorVector(&img, layer);
    EXPECT_TRUE(img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxAnchor, MaterialPanelStaysInsideTheTargetBelowTheRuler)
{
    param.tool.kind = CDovidTool::KindPath;
    CImage32 icon(30, 30);
    icon.Fill(TBpp32::FromWord(0xFFFF0000));
    for (int i = 0; i < 5; ++i)
        Aux().SetMaterialOpIcon(i, icon);
    CImage32 other(4, 4);
    Aux().SetMaterialOpIcon(5, other);
    EXPECT_EQ(Aux().MaterialOpIcon(4).Width(), 30);

    struct TCase
    {
        double x0, y0, x1, y1; // frame rectangle corners, canvas pixels
        NRECT panel;
    };
    const int ruler = CDovidViewAux::Mag(20);
    const TCase cases[] = {
        {100, 50, 140, 90, NRECT(60, 95, 150, 30)},                  // centre 120, bottom 90
        {290, 50, 310, 90, NRECT(320 - 150, 95, 150, 30)},           // pushed left at the right edge
        {100, -40, 140, -30, NRECT(60, ruler, 150, 30)},             // kept below the horizontal ruler
        {0, 50, 20, 90, NRECT(CDovidViewAux::Mag(35), 95, 150, 30)}, // right of the vertical ruler
        {100, 200, 140, 230, NRECT(60, 240 - 30, 150, 30)},          // pushed up at the bottom
    };
    for (const TCase& c : cases) {
        TPaint t;
        t.param.tool.kind = CDovidTool::KindPath;
        for (int i = 0; i < 5; ++i)
            t.Aux().SetMaterialOpIcon(i, icon);
        auto item = std::make_unique<CDovidLayerOverlayData>();
        item->Kind = CDovidLayerOverlayData::kFrameRect;
        item->SetFrameRectPos(c.x0, c.y0, c.x1, c.y1, 1);
        ASSERT_TRUE(t.e.ActiveLayer()->Overlay().Append(std::move(item)));
        t.Aux().DrawAnchorMaterial(&t.img, t.e.ActiveLayer());
        const NRECT& p = t.Aux().MaterialPanelRect();
        EXPECT_TRUE(p.Same(&c.panel)) << p.x << "," << p.y;
        // A frame cannot be rotated and a single item moves neither way: those icons are dimmed; delete
        // and properties apply.
        for (int i = 0; i < 5; ++i) {
            const TBpp32 px = t.img.PixelGet(p.x + 30 * i + 15, p.y + 15);
            EXPECT_EQ(px.r, 255) << i;
            EXPECT_EQ(px.g, i < 3 ? 191 : 0) << i;
        }
    }

    // Another tool shows neither the outline nor the panel.
    TPaint t;
    auto item = std::make_unique<CDovidLayerOverlayData>();
    item->Kind = CDovidLayerOverlayData::kFrameRect;
    item->SetFrameRectPos(100, 50, 140, 90, 1);
    t.e.ActiveLayer()->Overlay().Append(std::move(item));
    t.Aux().DrawAnchorMaterial(&t.img, t.e.ActiveLayer());
    EXPECT_TRUE(t.img.IsFlat(TBpp32()));
    EXPECT_TRUE(t.Aux().MaterialPanelRect().IsNull());
}

// Grids: lines into an image standing for the unrotated canvas image at the view's canvas zoom.
class ViewAuxGrid : public ::testing::Test
{
};

TEST_F(ViewAuxGrid, PixelGridAtZoomSixWeightsEveryUnitLine)
{
    TPaint t(200, 200);
    t.v.Info()->SetZoom(6.0);
    const TMipInfo mip = t.v.Info()->MipInfo();
    t.v.GetCzMz(mip.scale, mip.residual, 6.0);
    const double s = t.v.CanvasZoom();
    CImage32 canvas(int(200 * s) + 4, int(40 * s));
    canvas.Fill(TBpp32());
    const NRECT all(0, 0, canvas.Width(), canvas.Height());
    t.Aux().DrawShapeGrid(&canvas, all);
    struct TCase
    {
        int k;
        int alpha;
    };
    for (const TCase c :
         {TCase{64, 112}, TCase{128, 112}, TCase{8, 64}, TCase{24, 64}, TCase{3, 32}, TCase{65, 32}}) {
        const int x = int(std::floor(c.k * s));
        EXPECT_EQ(canvas.PixelGet(x, 5).Word(), uint32_t(c.alpha) << 24) << c.k;
        EXPECT_EQ(canvas.PixelGet(x + 1, 5).Word(), (uint32_t(c.alpha) << 24) | 0xFFFFFFu) << c.k;
    }
    EXPECT_EQ(canvas.PixelGet(0, 5).a, 0); // the canvas edge at 0 gets no line
    EXPECT_EQ(canvas.PixelGet(3, 5).a, 0);

    // The pixel grid switched off leaves the (centimetre) grid, which has no line at a canvas pixel.
    t.param.system.grid.SetPixelGrid(false);
    canvas.Fill(TBpp32());
    t.Aux().DrawShapeGrid(&canvas, all);
    EXPECT_EQ(canvas.PixelGet(int(std::floor(64 * s)), 5).a, 0);
}

TEST_F(ViewAuxGrid, DivisionCentimetreAndInchGrids)
{
    TPaint t(100, 100);
    CDovidGrid& g = t.param.system.grid;
    t.v.GetCzMz(1.0, 1.0, 1.0);
    CImage32 canvas(120, 120);
    const NRECT all(0, 0, 120, 120);

    g.SetGridDiv(3, 3);
    canvas.Fill(TBpp32());
    t.Aux().DrawShapeGrid(&canvas, all);
    EXPECT_EQ(canvas.PixelGet(33, 10).Word(), 0x400000FFu);
    EXPECT_EQ(canvas.PixelGet(67, 10).Word(), 0x400000FFu);
    EXPECT_EQ(canvas.PixelGet(10, 33).Word(), 0x400000FFu);
    EXPECT_EQ(canvas.PixelGet(34, 10).a + canvas.PixelGet(66, 10).a, 0);
    EXPECT_EQ(canvas.PixelGet(10, 101).a, 0); // lines stop at the document's edge

    // Inch draws nothing.
    g.SetGridInch(1.0, 1.0);
    canvas.Fill(TBpp32());
    t.Aux().DrawShapeGrid(&canvas, all);
    EXPECT_TRUE(canvas.IsFlat(TBpp32()));

    // A clip rectangle keeps the lines inside it.
    g.SetGridDiv(3, 3);
    canvas.Fill(TBpp32());
    t.Aux().DrawShapeGrid(&canvas, NRECT(40, 40, 40, 40));
    EXPECT_EQ(canvas.PixelGet(33, 50).a, 0);
    EXPECT_EQ(canvas.PixelGet(67, 39).a, 0);
    EXPECT_EQ(canvas.PixelGet(67, 40).a, 64);
    EXPECT_EQ(canvas.PixelGet(67, 79).a, 64);
    EXPECT_EQ(canvas.PixelGet(67, 80).a, 0);
}

TEST_F(ViewAuxGrid, CentimetreCellsGetMillimetreLinesOnlyWhenACellSpansAHundredPixels)
{
    for (int dpi : {600, 254}) {
        TPaint t(600, 60);
        t.e.SetDpi(dpi); // 1 cm: 236.2 pixels at 600 dpi, 100 at 254 dpi, canvas zoom 1
        t.param.system.grid.SetGridCm(1.0, 1.0);
        t.v.GetCzMz(1.0, 1.0, 1.0);
        CImage32 canvas(620, 60);
        canvas.Fill(TBpp32());
        t.Aux().DrawShapeGrid(&canvas, NRECT(0, 0, 620, 60));
        const double cm = Cm2Pixel(1.0, dpi);
        // The cell line is drawn over the tenth subdivision line (32, then 64 over it).
        EXPECT_EQ(canvas.PixelGet(int(std::floor(cm)), 3).a, 87) << dpi;
        EXPECT_EQ(canvas.PixelGet(int(std::floor(cm * 0.1)), 3).a, 32) << dpi;
        EXPECT_EQ(canvas.PixelGet(int(std::floor(cm * 0.5)), 3).a, 48) << dpi;
    }
    TPaint t(600, 60);
    t.e.SetDpi(200); // 78.7 pixels: no subdivision
    t.param.system.grid.SetGridCm(1.0, 1.0);
    t.v.GetCzMz(1.0, 1.0, 1.0);
    CImage32 canvas(620, 60);
    canvas.Fill(TBpp32());
    t.Aux().DrawShapeGrid(&canvas, NRECT(0, 0, 620, 60));
    EXPECT_EQ(canvas.PixelGet(int(std::floor(Cm2Pixel(1.0, 200))), 3).a, 64);
    EXPECT_EQ(canvas.PixelGet(int(std::floor(Cm2Pixel(0.5, 200))), 3).a, 0);
}

TEST(ViewAuxGridAlpha, Rules)
{
    EXPECT_EQ(CDovidViewAux::NGridAlpha(64, 8, 64, true), 112);
    EXPECT_EQ(CDovidViewAux::NGridAlpha(64, 8, 16, true), 64);
    EXPECT_EQ(CDovidViewAux::NGridAlpha(64, 8, 5, true), 32);
    EXPECT_EQ(CDovidViewAux::NGridAlpha(64, 8, 20, false), 64);
    EXPECT_EQ(CDovidViewAux::CmAlpha(64, 15), 48);
    EXPECT_EQ(CDovidViewAux::CmAlpha(64, 20), 32);
}

} // namespace
