#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/fill/bucket_closed.h"
#include "engine/fill/fill_lasso.h"
#include "engine/layer/layer_prop.h"
#include "engine/view/view_aux.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/image32.h"

namespace vesk {
namespace {

using test::FillRect;
using TPoints = std::vector<CVector2<double>>;

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

class FillLasso : public ::testing::Test, public test::LayerCommandFixture
{
protected:
    FillLasso() : saved(CDovidEventCommands::Get())
    {
        CDovidControl& c = Control();
        c.fillLassoClosed = true;
        c.fillLassoClosedKind = kFillLassoClosedBoth;
        c.fillLassoReference = 1;
        c.fillLassoNarrow = false;
        c.fillLassoAA = false;
        c.fillLassoExtend = 0;
        c.fillLassoLeak = 0;
        c.fillLassoThreshold = 1;
        c.fillLassoFast = false;
        c.fillLassoExclude = true;
        Activate(L"32bit");
        Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    }
    ~FillLasso() override { CDovidEventCommands::Register(saved); }

    CImageTile32& Img() { return Layer(L"32bit")->Img32(); }
    // A one-pixel black square outline from (40, 40) to (120, 120) on the 32-bit layer.
    void Outline()
    {
        FillRect(Img(), NRECT(40, 40, 81, 1), kBlack);
        FillRect(Img(), NRECT(40, 120, 81, 1), kBlack);
        FillRect(Img(), NRECT(40, 40, 1, 81), kBlack);
        FillRect(Img(), NRECT(120, 40, 1, 81), kBlack);
    }
    static TPoints Square(double x0, double y0, double x1, double y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }
    bool Lasso(TPoints points, TBpp32 color = kRed, uint8_t alpha = 255)
    {
        return EventFillLasso(event, points, color, alpha);
    }
    bool Tap(TPoints points) { return EventFillLassoExcludeTap(event, points); }
    std::string Visibility() const
    {
        std::string s;
        for (int i = 0; i < e.LayerCount(); ++i)
            s += e.LayerAt(i)->Prop().Visible ? '1' : '0';
        return s;
    }

    CDovidEventCommands saved;
};

// The plain mode fills the smoothed outline with the given opacity as one step; the points come back
// replaced by the curve.
TEST_F(FillLasso, PlainModeFillsTheSmoothedOutline)
{
    Control().fillLassoClosed = false;
    TPoints points = Square(40, 40, 120, 120);
    ASSERT_TRUE(EventFillLasso(event, points, kRed, 255));
    EXPECT_GT(points.size(), 4u);
    EXPECT_EQ(Last(), "Fill Shape (Layer)");
    EXPECT_EQ(Img().PixelGet(80, 80), kRed);
    EXPECT_EQ(Img().PixelGet(20, 20), TBpp32());
    Undo();
    EXPECT_FALSE(Img().SomeTileColored());

    // The transparent setting erases instead.
    FillRect(Img(), NRECT(0, 0, kSide, kSide), kBlack);
    Control().fillLassoTransparent = true;
    ASSERT_TRUE(Lasso(Square(40, 40, 120, 120)));
    EXPECT_EQ(Img().PixelGet(80, 80).a, 0);
    EXPECT_EQ(Img().PixelGet(20, 20), kBlack);
}

// The plain mode is the shape fill's polygon: its mask label, its round corners, its busy test, and a
// folder whose mask is edited is filled through the mask.
TEST_F(FillLasso, PlainModeIsTheShapeFillsPolygon)
{
    Control().fillLassoClosed = false;
    Control().fillRound = false;
    ASSERT_TRUE(Lasso(Square(40, 40, 120, 120)));
    const uint64_t sharp = test::HashImage(Img());
    Undo();
    Control().fillRound = true;
    Control().fillRoundness = 1.0;
    ASSERT_TRUE(Lasso(Square(40, 40, 120, 120)));
    EXPECT_NE(test::HashImage(Img()), sharp) << "round corners reshape the outline";
    Undo();
    Control().fillRound = false;

    Layer(L"32bit")->SetOp(CDovidLayerProp::kOpMask);
    ASSERT_TRUE(Lasso(Square(40, 40, 120, 120)));
    EXPECT_EQ(Last(), "Fill Shape (Mask)");
    EXPECT_NE(Layer(L"32bit")->Mask()->img.PixelGet(80, 80), 0);
    Undo();
    Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);

    CDovidLayer* folder = Layer(L"folder");
    folder->CreateMask();
    Activate(L"folder");
    ASSERT_TRUE(Lasso(Square(40, 40, 120, 120)));
    EXPECT_EQ(Last(), "Fill Shape (Mask)");
    EXPECT_NE(folder->Mask()->img.PixelGet(80, 80), 0);

    Activate(L"32bit");
    const int steps = undo.Count();
    ASSERT_TRUE(event->TryBusy());
    EXPECT_FALSE(Lasso(Square(40, 40, 120, 120)));
    event->EndBusy();
    EXPECT_EQ(undo.Count(), steps);
    EXPECT_EQ(Img().PixelGet(80, 80), TBpp32());
}

// Exclusion points are in use unless switched off.
TEST(FillLassoSettings, ExclusionPointsAreOnByDefault)
{
    EXPECT_TRUE(CDovidControl().fillLassoExclude);
}

// The closed-area mode paints only what the lines enclose inside the lasso; the area outside the
// outline runs into the lasso's edge and stays empty. Every reference finds the same area, and the
// marked-layer reference hides and shows the layers again.
TEST_F(FillLasso, ClosedAreaOnEveryReference)
{
    Outline();
    Layer(L"32bit")->SetReferenced(true);
    const std::string shown = Visibility();
    for (bool fast : {false, true})
        for (int reference : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(fast) + " " + std::to_string(reference));
            Control().fillLassoFast = fast;
            Control().fillLassoReference = reference;
            TPoints points = Square(20, 20, 200, 200);
            ASSERT_TRUE(EventFillLasso(event, points, kRed, 255));
            EXPECT_TRUE(points.empty());
            EXPECT_EQ(Last(), "FillLasso (Closed)");
            EXPECT_EQ(Img().PixelGet(80, 80), kRed);
            EXPECT_EQ(Img().PixelGet(41, 119), kRed);
            EXPECT_EQ(Img().PixelGet(40, 80), kBlack);
            EXPECT_EQ(Img().PixelGet(30, 30), TBpp32());
            EXPECT_EQ(Img().PixelGet(150, 150), TBpp32());
            EXPECT_EQ(Visibility(), shown);
            Undo();
            EXPECT_EQ(Img().PixelGet(80, 80), TBpp32());
            EXPECT_EQ(Img().PixelGet(40, 80), kBlack);
        }

    // No layer marked: the composite holds no walls, the one area touches the lasso, nothing is filled,
    // and every layer is shown as before.
    Layer(L"32bit")->SetReferenced(false);
    Control().fillLassoFast = false;
    Control().fillLassoReference = 2;
    const std::string before = State();
    Lasso(Square(20, 20, 200, 200));
    EXPECT_EQ(Img().PixelGet(80, 80), TBpp32());
    EXPECT_EQ(Visibility(), shown);
    EXPECT_EQ(State(), before);
}

// With a selection the areas are looked for only inside both the lasso and the selection: a closed
// square outside the selection stays empty, and one the selection cuts runs out of the lasso.
TEST_F(FillLasso, ClosedAreaIsCutToTheSelection)
{
    Outline();
    FillRect(Img(), NRECT(150, 150, 41, 1), kBlack);
    FillRect(Img(), NRECT(150, 190, 41, 1), kBlack);
    FillRect(Img(), NRECT(150, 150, 1, 41), kBlack);
    FillRect(Img(), NRECT(190, 150, 1, 41), kBlack);
    ASSERT_TRUE(Lasso(Square(20, 20, 220, 220)));
    EXPECT_EQ(Img().PixelGet(80, 80), kRed);
    EXPECT_EQ(Img().PixelGet(170, 170), kRed);
    Undo();

    FillRect(e.CurrentSelect()->img, NRECT(0, 0, 130, 130), TBpp8(255));
    ASSERT_TRUE(Lasso(Square(20, 20, 220, 220)));
    EXPECT_EQ(Img().PixelGet(80, 80), kRed);
    EXPECT_EQ(Img().PixelGet(170, 170), TBpp32());
    EXPECT_EQ(Img().PixelGet(30, 30), TBpp32());
    Undo();

    e.CurrentSelect()->img.Clear();
    FillRect(e.CurrentSelect()->img, NRECT(0, 0, 80, kSide), TBpp8(255));
    Lasso(Square(20, 20, 220, 220));
    EXPECT_EQ(Img().PixelGet(60, 80), TBpp32());
}

// Expand grows the found area by a square window, or shrinks it; opacity is the coverage value.
TEST_F(FillLasso, ExpandAndOpacity)
{
    Outline();
    struct Case
    {
        int expand;
        int firstFilled; // first filled column on row 80
    };
    for (const Case& c : {Case{0, 41}, Case{3, 38}, Case{-3, 44}}) {
        SCOPED_TRACE(c.expand);
        Control().fillLassoExtend = c.expand;
        ASSERT_TRUE(Lasso(Square(20, 20, 200, 200)));
        EXPECT_NE(Img().PixelGet(c.firstFilled - 1, 80), kRed);
        EXPECT_EQ(Img().PixelGet(c.firstFilled, 80), kRed);
        Undo();
    }
    Control().fillLassoExtend = 0;
    ASSERT_TRUE(Lasso(Square(20, 20, 200, 200), kRed, 128));
    EXPECT_EQ(Img().PixelGet(80, 80).a, 128);
}

// Refusals: nothing changes and no step is recorded.
TEST_F(FillLasso, RefusalsChangeNothing)
{
    Outline();
    struct Case
    {
        const char* name;
        std::function<void(FillLasso&)> setup;
        TPoints points;
    };
    const TPoints lasso = Square(20, 20, 200, 200);
    const std::vector<Case> cases = {
        {"hidden", [](FillLasso& f) { f.Layer(L"32bit")->SetVisible(false); }, lasso},
        {"locked", [](FillLasso& f) { f.Layer(L"32bit")->Prop().Locked = true; }, lasso},
        {"vector layer", [](FillLasso& f) { f.Activate(L"vector"); }, lasso},
        {"16-bit grey by its own pixels", [](FillLasso& f) { f.Activate(L"16bit"); }, lasso},
        {"outside the canvas", nullptr, Square(300, 300, 400, 400)},
        {"two points", nullptr, {{20, 20}, {200, 200}}},
    };
    for (bool closed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (closed ? " closed" : " plain"));
            if (!closed && std::string(c.name).rfind("16-bit", 0) == 0) continue; // the plain mode fills it
            Control().fillLassoClosed = closed;
            if (c.setup) c.setup(*this);
            const std::string before = State();
            EXPECT_FALSE(Lasso(c.points));
            EXPECT_EQ(undo.Count(), 0);
            EXPECT_EQ(State(), before);
            Layer(L"32bit")->SetVisible(true);
            Layer(L"32bit")->Prop().Locked = false;
            Activate(L"32bit");
        }
}

// A tap spans at most max(4, 20 / zoom) canvas pixels; it adds its centre to the document's list, and a
// tap within max(12, 24 / zoom) pixels removes the first point that close.
TEST_F(FillLasso, ExclusionTaps)
{
    Control().fillLassoFast = true;
    struct Reach
    {
        double zoom;
        double span;
        bool tap;
    };
    for (const Reach& r : {Reach{1, 20, true}, Reach{1, 21, false}, Reach{8, 4, true}, Reach{8, 5, false}}) {
        SCOPED_TRACE(std::to_string(r.zoom) + " " + std::to_string(r.span));
        SetView(0, false, r.zoom);
        e.SetLassoExcludes({});
        TPoints points = {{100.5, 100.9}, {100.5 + r.span, 100.2}};
        EXPECT_EQ(EventFillLassoExcludeTap(event, points), r.tap);
        EXPECT_EQ(points.empty(), r.tap);
        EXPECT_EQ(e.LassoExcludes().size(), r.tap ? 1u : 0u);
    }
    SetView(0, false, 1);
    e.SetLassoExcludes({});
    // Truncated box 10..30 x 20..25: centre (20, 22).
    ASSERT_TRUE(Tap({{10.7, 20.2}, {30.9, 25.0}}));
    ASSERT_EQ(e.LassoExcludes().size(), 1u);
    EXPECT_EQ(e.LassoExcludes()[0].x, 20);
    EXPECT_EQ(e.LassoExcludes()[0].y, 22);
    ASSERT_TRUE(Tap(TPoints{CVector2<double>(60, 22)}));
    ASSERT_EQ(e.LassoExcludes().size(), 2u);
    // Within 24 pixels of both: the first one goes.
    ASSERT_TRUE(Tap(TPoints{CVector2<double>(40, 22)}));
    ASSERT_EQ(e.LassoExcludes().size(), 1u);
    EXPECT_EQ(e.LassoExcludes()[0].x, 60);
    // At zoom 8 the radius is 12 canvas pixels (13 adds, exactly 12 removes), not 3.
    SetView(0, false, 8);
    ASSERT_TRUE(Tap(TPoints{CVector2<double>(73, 22)}));
    ASSERT_EQ(e.LassoExcludes().size(), 2u);
    ASSERT_TRUE(Tap(TPoints{CVector2<double>(72, 22)}));
    ASSERT_EQ(e.LassoExcludes().size(), 1u);
    EXPECT_EQ(e.LassoExcludes()[0].x, 73);
    SetView(0, false, 1);
    EXPECT_EQ(undo.Count(), 0);

    // Points that are no numbers, or beyond any canvas, are no tap.
    EXPECT_FALSE(Tap(TPoints{CVector2<double>(std::nan(""), 22)}));
    EXPECT_FALSE(Tap(TPoints{CVector2<double>(1e300, 1e300)}));

    // Off in the plain mode, with the fast mode off or exclusions off: the gesture is a lasso.
    for (auto off :
         {&CDovidControl::fillLassoClosed, &CDovidControl::fillLassoFast, &CDovidControl::fillLassoExclude}) {
        Control().*off = false;
        EXPECT_FALSE(Tap(TPoints{CVector2<double>(40, 22)}));
        Control().*off = true;
    }
    EXPECT_EQ(e.LassoExcludes().size(), 1u);
}

// Taps on the canvas thread while the view draws the marks from the document's list: the marks read a
// copy, so the two never race (run under ThreadSanitizer).
TEST_F(FillLasso, MarksDrawWhileTapping)
{
    Control().fillLassoFast = true;
    ASSERT_NE(view.Aux(), nullptr);
    std::thread taps([&] {
        for (int i = 0; i < 200; ++i)
            Tap(TPoints{CVector2<double>(10 + (i % 8) * 30, 50)});
    });
    CImage32 marks;
    ASSERT_TRUE(marks.Resize(kSide, kSide));
    for (int i = 0; i < 50; ++i)
        view.Aux()->DrawFillLassoExcludes(&marks);
    taps.join();
    EXPECT_LE(e.LassoExcludes().size(), 8u);
}

// The registered commands reach the controller's table.
TEST_F(FillLasso, RegisteredInTheCommandTable)
{
    RegisterFillLassoCommands();
    const CDovidEventCommands& table = CDovidEventCommands::Get();
    ASSERT_TRUE(table.fillLasso && table.fillLassoExcludeTap);
    Control().fillLassoFast = true;
    EXPECT_TRUE(table.fillLassoExcludeTap(event, TPoints{CVector2<double>(50, 50)}));
    EXPECT_EQ(e.LassoExcludes().size(), 1u);
    Control().fillLassoClosed = false;
    EXPECT_NE(table.fillLasso(event, Square(40, 40, 120, 120), kRed.Word(), 255), 0);
    EXPECT_EQ(Img().PixelGet(80, 80), kRed);
}

} // namespace
} // namespace vesk
