/*
 * Checks what the timelapse log stores for selections, drawn shapes and floating transforms. Plain
 * selections pass their geometry as arguments, the wand and the shape also need a control, and the
 * transform hook reads a live floating object of a view. The base fixture's reader looks only at
 * the newest event, so it must run before the next hook; where one call adds two events, the tests
 * index the list directly.
 */
#include "formats/oplog/oplog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/paint.h"

using namespace vesk;

namespace {

// Too large for 32 bits, so a timestamp narrowed on its way into the event would fail the
// comparison in Last.
int64_t FakeNow()
{
    return 1'700'000'000'123;
}

class OpLogGeometry : public ::testing::Test
{
protected:
    CTimelapseOpLog log;
    CDovidControl control;
    void SetUp() override { log.SetClock(&FakeNow); }

    // Reads the newest event as T and checks its type, time and payload kind. Failures are
    // non-fatal, and an empty log or another payload yields a shared default object.
    template <class T> const T& Last(TimelapseEventType type)
    {
        static const T none{};
        if (log.Events().empty()) {
            ADD_FAILURE() << "no event";
            return none;
        }
        const TimelapseEvent& ev = log.Events().back();
        EXPECT_EQ(ev.type, uint8_t(type));
        EXPECT_EQ(ev.time, FakeNow());
        EXPECT_EQ(ev.payload.Kind(), TTimelapsePayloadKind<T>::kKind);
        const T* r = ev.payload.As<T>();
        EXPECT_NE(r, nullptr);
        return r ? *r : none;
    }
};

} // namespace

TEST_F(OpLogGeometry, SelectionHooksStoreTheirGeometry)
{
    const double kHalfPi = std::numbers::pi / 2;
    // Coordinates are narrowed to float, so 1.1 is expected as 1.1f. Pi/2 would change if
    // narrowed, so its comparison with the full double holds only when the rotation keeps 64 bits.
    log.SelectRect(1.1, 2.2, 30.3, 40.4, 50.5, 60.6, kHalfPi, 1);
    const auto& rect = Last<SelectRectPayload>(TimelapseEventType::SelectRect);
    EXPECT_EQ(rect.rotation, 1.5707963267948966); // kept as a 64-bit value
    EXPECT_EQ(rect.x, 1.1f);
    EXPECT_EQ(rect.screenH, 60.6f);
    EXPECT_EQ(rect.op, 1);

    log.SelectEllipse(0, 0, 5, 6, 7, 8, 0.25, 3);
    const auto& ell = Last<SelectEllipsePayload>(TimelapseEventType::SelectEllipse);
    EXPECT_EQ(ell.w, 5.0f);
    EXPECT_EQ(ell.op, 3);

    log.SelectSuperEllipse(0, 0, 5, 6, 7, 8, 0.5, 0.35, 2);
    const auto& sup = Last<SelectSuperEllipsePayload>(TimelapseEventType::SelectSuperEllipse);
    EXPECT_EQ(sup.rounding, 0.35f);
    EXPECT_EQ(sup.op, 2);
    EXPECT_EQ(sup.rotation, 0.5);

    log.SelectPolygon({{0.1, 0.2}, {3, 4}, {5, 6}}, 2, true);
    const auto& poly = Last<SelectPolygonPayload>(TimelapseEventType::SelectPolygon);
    ASSERT_EQ(poly.points.size(), 3u);
    EXPECT_EQ(poly.points[0], (TTimelapsePoint{0.1f, 0.2f}));
    EXPECT_TRUE(poly.rounding);

    log.SelectLasso({{1, 2}, {3, 4}, {5, 6}}, 0);
    EXPECT_EQ(Last<SelectLassoPayload>(TimelapseEventType::SelectLasso).points.size(), 3u);

    log.SelectMove(-3, 4);
    const auto& move = Last<SelectMovePayload>(TimelapseEventType::SelectMove);
    EXPECT_EQ(move.dx, -3);
    EXPECT_EQ(move.dy, 4);
    // Six hook calls give six events: consecutive selections are not merged.
    EXPECT_EQ(log.Events().size(), 6u);
}

TEST_F(OpLogGeometry, FromControlHooksCopyTheSettingsAndNeedThem)
{
    log.SelectWand(10, 20, 1, nullptr);
    log.ShapeDraw(0, 1, 2, 3, 4, 5, 6, 0, {}, 0xFF0000FF, nullptr);
    EXPECT_TRUE(log.Events().empty());

    control.wandExtend = -2;
    control.wandThreshold = 40;
    control.wandLeak = 8;
    control.wandReference = 2;
    control.wandAA = true;
    log.SelectWand(10, 20, 1, &control);
    control.wandThreshold = 99; // a later change leaves the log alone
    const auto& wand = Last<SelectWandPayload>(TimelapseEventType::SelectWand);
    EXPECT_EQ(wand.x, 10);
    EXPECT_EQ(wand.y, 20);
    ASSERT_TRUE(wand.param.has_value());
    // Threshold (40) comes before leak (8) here, the reverse of the bucket and lasso fill
    // parameters. The last two flags are not set by this test and are expected to be false.
    EXPECT_EQ(*wand.param, (TimelapseSelectWandParam{-2, 40, 8, 2, true, false, false}));

    control.fillFrameWidth = 12.25;
    control.fillCenter = true;
    control.fillAspect = false;
    control.fillRound = true;
    control.fillRoundness = 0.4;
    control.fillOpacity = 128;
    log.ShapeDraw(3, 1, 2, 30, 40, 30, 40, 0.1, {{1.5, 2.5}}, 0xFF112233, &control);
    const auto& shape = Last<ShapeDrawPayload>(TimelapseEventType::ShapeDraw);
    EXPECT_EQ(shape.kind, 3);
    EXPECT_EQ(shape.color, 0xFF112233u);
    EXPECT_EQ(shape.rotation, 0.1);
    ASSERT_EQ(shape.points.size(), 1u);
    ASSERT_TRUE(shape.param.has_value());
    EXPECT_EQ(*shape.param, (TimelapseShapeDrawParam{12.25f, true, false, true, 0.4f, 128}));
}

// A floating transform over a 100 x 50 rectangle at (10, 20) of a small document.
class OpLogTransform : public OpLogGeometry
{
protected:
    CDovidEngineParam param;
    // Declaration order matters: param must exist before the engine is built from it, and the
    // view, which was given the engine's address, is destroyed before the engine.
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    CDovidViewFloating* f = nullptr;

    // The tests call this themselves, so one can use the log before any floating exists. The
    // engine is sized first because the layer takes its width and height.
    void Begin()
    {
        e.Initialize(400, 300);
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
        l->SetID(1);
        // The transform rectangle comes out one pixel larger on each side than the paint: x is 11
        // - 1 = 10, the width 98 + 2 = 100, the height 48 + 2 = 50.
        test::Paint(l->Img32(), 11, 21, 98, 48, TBpp32::FromWord(0xFF000000));
        e.SetActive(0);
        view = std::make_unique<CDovidView>(&e);
        f = view->Floating();
        f->BeginTransform();
        ASSERT_EQ(f->Rect().width, 100);
    }
};

TEST_F(OpLogTransform, KindsStoreTheirCornersOrMeshAndTheAlignedOffset)
{
    Begin();
    // Rotate and zoom: two empty lists; the aligned offset -2.7 (unaligned while zoomed) truncates to -2.
    f->SetTransformZoomX(2.0);
    f->SetTransformCenter(false);
    f->SetTransformOfsX(-2.7);
    f->SetTransformOfsY(3.9);
    // One call appends a transform event and then a move event. The later calls in this test do
    // the same, so their transforms sit at indices 2 and 4.
    log.TransformFromFloating(f, 4);
    ASSERT_EQ(log.Events().size(), 2u);
    const TransformPayload* t = log.Events()[0].payload.As<TransformPayload>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(log.Events()[0].type, uint8_t(TimelapseEventType::Transform));
    EXPECT_EQ(t->kind, 0);
    EXPECT_EQ(t->zoomX, 2.0f);
    EXPECT_EQ(t->filter, 4);
    EXPECT_TRUE(t->corners.empty());
    EXPECT_TRUE(t->mesh.empty());
    EXPECT_EQ(t->x, 10.0f);
    EXPECT_EQ(t->y, 20.0f);
    EXPECT_EQ(t->w, 100.0f);
    EXPECT_EQ(t->h, 50.0f);
    const auto& move = Last<TransformMovePayload>(TimelapseEventType::TransformMove);
    // Truncation goes toward zero for both signs; floor would turn -2.7 into -3.
    EXPECT_EQ(move.dx, -2);
    EXPECT_EQ(move.dy, 3);

    // Free: four corners in vertex order, no mesh.
    f->StoreVertexFree();
    f->SetTransformFree();
    // Only vertex 2 gets a position here, so finding it at corners[2] checks the order. Both
    // numbers are exact in float.
    f->FreeV(2) = {111.5, 72.25};
    log.TransformFromFloating(f, 0);
    t = log.Events()[2].payload.As<TransformPayload>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 1);
    ASSERT_EQ(t->corners.size(), 4u);
    EXPECT_EQ(t->corners[2], (TTimelapsePoint{111.5f, 72.25f}));
    EXPECT_TRUE(t->mesh.empty());

    // Mesh 3 x 2: six vertices row by row.
    f->MeshResize(3, 2);
    // Each vertex gets a unique position naming its column and row. Its stored index is j * 3 + i,
    // so column 1 of row 1 is entry 4, {1, 10}.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            f->Mesh(i, j) = {double(i), double(10 * j)};
    log.TransformFromFloating(f, 0);
    t = log.Events()[4].payload.As<TransformPayload>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 2);
    EXPECT_EQ(t->meshColumns, 3);
    EXPECT_EQ(t->meshRows, 2);
    // The corners of the free form must not appear in a mesh event, though the same floating
    // object is reused.
    EXPECT_TRUE(t->corners.empty());
    const TTimelapsePoints want = {{0, 0}, {1, 0}, {2, 0}, {0, 10}, {1, 10}, {2, 10}};
    EXPECT_EQ(t->mesh, want);
}

TEST_F(OpLogTransform, NothingWithoutAFloatingAndNoMoveWhenUntransformed)
{
    log.TransformFromFloating(nullptr, 0);
    log.TransformMove(nullptr);
    EXPECT_TRUE(log.Events().empty());
    Begin();
    log.TransformFromFloating(f, 1); // the identity: the transform event, no move event
    // With nothing moved, the call adds one event instead of the pair seen in the previous test.
    ASSERT_EQ(log.Events().size(), 1u);
    EXPECT_EQ(log.Events()[0].type, uint8_t(TimelapseEventType::Transform));
}
