#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/fill/bucket_fill.h"
#include "engine/input/event_mouse.h"
#include "engine/select/select_shape.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk {
namespace {

using test::FillRect;
using TPoints = std::vector<CVector2<double>>;

std::string R(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

int Mul255(int v)
{
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

class SelectShape : public ::testing::Test, public test::LayerCommandFixture
{
protected:
    SelectShape() : saved(CDovidEventCommands::Get())
    {
        // The canvas controller's deselect, as the selection commands register it.
        CDovidEventCommands table = saved;
        table.selectDeselect = [](CDovidEvent* e) -> int32_t {
            CDovidSelect* s = e->Core()->CurrentSelect();
            const NRECT whole(0, 0, s->img.width, s->img.height);
            e->Undo()->PushUndoSelectRect(s->img, &whole, e->Core()->CurrentSelectIndex(),
                                          CDovidSelect::TType(s->type), "Select (Clear)");
            s->Clear();
            return 0;
        };
        CDovidEventCommands::Register(table);
        Control().selectAA = true;
        Control().selectRound = false;
        Control().selectEvenOdd = false;
    }
    ~SelectShape() override { CDovidEventCommands::Register(saved); }

    CDovidSelect& S() { return *e.CurrentSelect(); }
    CImageTile8& Img() { return S().img; }
    bool OnlyHardValues()
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (Img().PixelGet(x, y) != 0 && Img().PixelGet(x, y) != 255) return false;
        return true;
    }
    bool SomePartialValue()
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (Img().PixelGet(x, y) != 0 && Img().PixelGet(x, y) != 255) return true;
        return false;
    }
    CDovidEventCommands saved;
};

// Labels and kinds per shape and operation; undo restores the selection and its kind.
TEST_F(SelectShape, LabelsKindsAndUndo)
{
    struct Case
    {
        int shape; // 0 rect, 1 ellipse, 2 super-ellipse, 3 polygon
        TSelectOp op;
        const char* label;
        int kind;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {0, SelectOpNew, "Select (Rect)", 1},          {0, SelectOpAdd, "Select (+Rect)", 3},
        {0, SelectOpSub, "Select (-Rect)", 3},         {0, SelectOpAnd, "Select (&Rect)", 3},
        {1, SelectOpNew, "Select (Ellipse)", 3},       {1, SelectOpAdd, "Select (+Ellipse)", 3},
        {1, SelectOpSub, "Select (-Ellipse)", 3},      {1, SelectOpAnd, "Select (&Ellipse)", 3},
        {2, SelectOpNew, "Select (Ellipse)", 3},       {2, SelectOpAdd, "Select (+SuperEllipse)", 3},
        {2, SelectOpSub, "Select (-SuperEllipse)", 3}, {2, SelectOpAnd, "Select (&SuperEllipse)", 3},
        {3, SelectOpNew, "Select (Polygon)", 3},       {3, SelectOpAdd, "Select (+Polygon)", 3},
        {3, SelectOpSub, "Select (-Polygon)", 3},      {3, SelectOpAnd, "Select (&Polygon)", 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Img().Clear();
        FillRect(Img(), NRECT(20, 20, 50, 50), TBpp8(255));
        S().type = CDovidSelect::TypeRect;
        const CImageTile8 before(Img());
        switch (c.shape) {
        case 0:
            EventSelectRect(event, 40, 40, 60, 60, 60, 60, c.op);
            break;
        case 1:
            EventSelectEllipse(event, 40, 40, 60, 60, 60, 60, c.op);
            break;
        case 2:
            EventSelectSuperEllipse(event, 40, 40, 60, 60, 60, 60, 3.0, c.op);
            break;
        default:
            EventSelectPolygon(event, TPoints{{40, 40}, {100, 40}, {100, 100}, {40, 100}}, c.op, true);
        }
        EXPECT_EQ(Last(), c.label);
        EXPECT_EQ(S().type, c.kind);
        EXPECT_EQ(Img().PixelGet(50, 50), c.op == SelectOpSub ? 0 : 255);
        EXPECT_EQ(Img().PixelGet(25, 25), c.op == SelectOpAdd || c.op == SelectOpSub ? 255 : 0);
        EXPECT_EQ(Img().PixelGet(90, 90), c.op == SelectOpSub || c.op == SelectOpAnd ? 0 : 255);
        Undo();
        EXPECT_EQ(test::Diff(Img(), before), "");
        EXPECT_EQ(S().type, CDovidSelect::TypeRect);
    }
}

// A new rectangle on an unturned view is the clipped integer rectangle with hard edges; on a turned view
// it turns with the view, anti-aliased, and is free form.
TEST_F(SelectShape, AxisRectangleAndTurnedView)
{
    EventSelectRect(event, 200.7, -10.2, 100.9, 50.5, 100.9, 50.5, SelectOpNew);
    EXPECT_EQ(R(Img().ColoredRectDetail()), "200,0 56x40");
    EXPECT_TRUE(OnlyHardValues());
    EXPECT_EQ(S().type, CDovidSelect::TypeRect);
    // The same drag backwards selects the same rectangle.
    EventSelectRect(event, 301.6, 40.3, -100.9, -50.5, 100.9, 50.5, SelectOpNew);
    EXPECT_EQ(R(Img().ColoredRectDetail()), "200,0 56x40");

    SetView(M_PI / 4, false);
    EventSelectRect(event, 88, 98, 80, 60, 80, 60, SelectOpNew);
    EXPECT_EQ(S().type, CDovidSelect::TypeFree);
    EXPECT_TRUE(SomePartialValue());
    EXPECT_EQ(Img().PixelGet(128, 128), 255);
    // The corners of the unturned rectangle lie outside the turned one.
    EXPECT_EQ(Img().PixelGet(90, 100), 0);
    EXPECT_EQ(Img().PixelGet(165, 155), 0);
}

// Anti-aliasing off leaves hard edges on every rasterised shape.
TEST_F(SelectShape, AntiAliasingOffGivesHardEdges)
{
    Control().selectAA = false;
    EventSelectEllipse(event, 30.3, 40.6, 120.2, 90.1, 120.2, 90.1, SelectOpNew);
    EXPECT_TRUE(OnlyHardValues());
    EXPECT_EQ(Img().PixelGet(90, 85), 255);
    Control().selectAA = true;
    EventSelectEllipse(event, 30.3, 40.6, 120.2, 90.1, 120.2, 90.1, SelectOpNew);
    EXPECT_TRUE(SomePartialValue());
}

// Add over a partly selected pixel is the union of the coverages; subtracting a shape that covers the
// selection empties it; intersecting with a shape away from it empties it.
TEST_F(SelectShape, CombiningWithTheSelection)
{
    const TPoints half = {{10, 10}, {20.503, 10}, {20.503, 20}, {10, 20}};
    EventSelectPolygon(event, half, SelectOpNew, false);
    const int s = Img().PixelGet(20, 15);
    EXPECT_EQ(s, 128);
    Img().Clear();
    FillRect(Img(), NRECT(0, 0, kSide, kSide), TBpp8(100));
    EventSelectPolygon(event, half, SelectOpAdd, false);
    EXPECT_EQ(Img().PixelGet(20, 15), Mul255(255 * s + (255 - s) * 100));
    EXPECT_EQ(Img().PixelGet(20, 15), 177);
    EXPECT_EQ(Img().PixelGet(15, 15), 255);
    EXPECT_EQ(Img().PixelGet(30, 15), 100);

    Img().Clear();
    FillRect(Img(), NRECT(50, 50, 20, 20), TBpp8(200));
    EventSelectEllipse(event, 20, 20, 80, 80, 80, 80, SelectOpSub);
    EXPECT_FALSE(Img().SomeTileColored());
    EXPECT_EQ(S().type, CDovidSelect::TypeFree);

    FillRect(Img(), NRECT(50, 50, 20, 20), TBpp8(200));
    SetView(0.3, false);
    EventSelectRect(event, 150, 150, 40, 40, 40, 40, SelectOpAnd);
    EXPECT_FALSE(Img().SomeTileColored());
}

// A click without extent deselects whatever the operation, and does nothing on an empty selection; a
// rectangle wholly off the canvas counts as such a click.
TEST_F(SelectShape, EmptyShapesDeselect)
{
    for (TSelectOp op : {SelectOpNew, SelectOpAdd, SelectOpSub, SelectOpAnd}) {
        SCOPED_TRACE(op);
        FillRect(Img(), NRECT(10, 10, 5, 5), TBpp8(255));
        EventSelectEllipse(event, 30, 30, 0, 0, 0, 0, op);
        EXPECT_EQ(Last(), "Select (Clear)");
        EXPECT_FALSE(Img().SomeTileColored());
    }
    const int steps = undo.Count();
    EventSelectRect(event, 30, 30, 0, 0, 0, 0, SelectOpAdd);
    EventSelectRect(event, 300, 300, 20, 20, 20, 20, SelectOpNew);
    EXPECT_EQ(undo.Count(), steps);
    FillRect(Img(), NRECT(10, 10, 5, 5), TBpp8(255));
    EventSelectRect(event, -50, 10, 20, 20, 20, 20, SelectOpNew);
    EXPECT_FALSE(Img().SomeTileColored());
    // A polygon of two points with the operation new empties the selection as one step of its own.
    FillRect(Img(), NRECT(10, 10, 5, 5), TBpp8(255));
    EventSelectPolygon(event, TPoints{{0, 0}, {50, 50}}, SelectOpNew, true);
    EXPECT_EQ(Last(), "Select (Polygon)");
    EXPECT_FALSE(Img().SomeTileColored());
}

// A self-intersecting polygon keeps its doubly wound part under the non-zero rule only; the lasso
// smooths its points into a curve through them.
TEST_F(SelectShape, FillRuleAndLasso)
{
    TPoints star;
    for (int i = 0; i < 5; ++i) {
        const double t = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({128 + 100 * std::cos(t), 128 + 100 * std::sin(t)});
    }
    EventSelectPolygon(event, star, SelectOpNew, true);
    EXPECT_EQ(Img().PixelGet(128, 128), 255);
    Control().selectEvenOdd = true;
    EventSelectPolygon(event, star, SelectOpNew, true);
    EXPECT_EQ(Img().PixelGet(128, 128), 0);
    EXPECT_EQ(Img().PixelGet(128, 40), 255);

    EventSelectLasso(event, TPoints{{50, 50}, {200, 60}, {190, 200}, {60, 190}}, SelectOpNew);
    EXPECT_EQ(Last(), "Select (Polygon)");
    EXPECT_EQ(Img().PixelGet(125, 125), 255);
    EXPECT_EQ(Img().PixelGet(10, 10), 0);
}

// While the canvas is busy the commands do nothing.
TEST_F(SelectShape, BusyCanvasRefuses)
{
    ASSERT_TRUE(event->TryBusy());
    EventSelectRect(event, 10, 10, 50, 50, 50, 50, SelectOpNew);
    EventSelectPolygon(event, TPoints{{10, 10}, {60, 10}, {60, 60}}, SelectOpNew, true);
    event->EndBusy();
    EXPECT_EQ(undo.Count(), 0);
    EXPECT_FALSE(Img().SomeTileColored());
}

// Registered commands reach the controller's table; the polygon tool's gesture selects through it.
TEST_F(SelectShape, RegisteredInTheCommandTable)
{
    RegisterShapeSelectCommands();
    RegisterBucketFillCommand();
    const CDovidEventCommands& table = CDovidEventCommands::Get();
    ASSERT_TRUE(table.selectPolygon && table.selectLasso && table.fillBucket && table.selectDeselect);
    table.selectPolygon(event, TPoints{{10, 10}, {60, 10}, {60, 60}, {10, 60}}, SelectOpNew, true);
    EXPECT_EQ(Img().PixelGet(30, 30), 255);

    CDovidLayer* l = Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    Control().bucketReference = 1;
    Control().bucketProtectBlack = false;
    ASSERT_TRUE(Mouse().bucketMask.Resize(kSide, kSide));
    EXPECT_NE(table.fillBucket(event, 30, 30, 0xFFFF0000u), 0);
    EXPECT_EQ(l->Img32().PixelGet(30, 30), TBpp32::FromWord(0xFFFF0000u));
    EXPECT_EQ(Mouse().bucketMask.PixelGet(30, 30), 255);
    EXPECT_EQ(Mouse().bucketMask.PixelGet(100, 100), 0); // cut to the selection
}

// A bucket on one thread and selections on another over one document run one after the other.
TEST_F(SelectShape, SerialisedWithTheBucket)
{
    CDovidLayer* l = Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    Control().bucketReference = 0;
    Control().bucketProtectBlack = false;
    std::thread input([&] {
        for (int i = 0; i < 6; ++i) {
            CImageTile8 accumulation(kSide, kSide);
            EXPECT_TRUE(
                EventFillBucket(event, 70, 70, TBpp32::FromWord(0xFF000000u + uint32_t(i)), &accumulation));
        }
    });
    for (int i = 0; i < 6; ++i)
        EventSelectEllipse(event, 20 + i, 20, 100, 100, 100, 100, i % 2 ? SelectOpAdd : SelectOpNew);
    input.join();
    EXPECT_EQ(undo.Count(), 12);
    EXPECT_EQ(Img().PixelGet(70, 70), 255);
}

} // namespace
} // namespace vesk
