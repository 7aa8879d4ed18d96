/*
 * Tests brush strokes drawn along a list of points, first the sampling step alone and then the
 * whole command. BuildBrushPathSamples turns points into pressure samples; EventFillBrush draws
 * them on the active layer through the control's shared stroke and records one undo step. The
 * command tests read single pixels back or compare state strings taken before and after the call.
 * The last test reaches the command through the global command table, which it has to put back.
 */
#include "engine/fill/fill_brush_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "engine/base/select.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

using TList = std::vector<CVector2<double>>;

TEST(FillBrushPath, SamplesOfAPath)
{
    struct Case
    {
        const char* name;
        TList path;
        bool fade, curve;
        std::vector<double> pressures; // empty: not compared
        // Without a curve this is the index of the last path point, not of the last sample: two
        // equal points collapse into one sample, yet last is 1.
        int last;
    };
    TList ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({10.0 * i, 5.0 * (i % 2)});
    // The fade takes up to four steps at each end: ten points climb 0, 0.25, 0.5, 0.75, 1 and fall
    // back the same way, while three points leave room only for 0, 1, 0. A two-point path keeps
    // full pressure even with fade on.
    const Case cases[] = {
        {"two identical points", {{5, 7}, {5, 7}}, false, true, {1}, 1},
        {"straight line, curve ignored", {{0, 0}, {100, 0}}, true, true, {1, 1}, 1},
        {"ten faded points", ten, true, false, {0, 0.25, 0.5, 0.75, 1, 1, 0.75, 0.5, 0.25, 0}, 9},
        {"three faded points", {{0, 0}, {10, 0}, {20, 0}}, true, false, {0, 1, 0}, 2},
        {"ten points without fade", ten, false, false, std::vector<double>(10, 1.0), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStroke s;
        int last = -1;
        BuildBrushPathSamples(c.path, c.fade, c.curve, false, s, last);
        EXPECT_EQ(last, c.last);
        ASSERT_EQ(s.Num(), int(c.pressures.size()));
        for (int i = 0; i < s.Num(); ++i) {
            EXPECT_DOUBLE_EQ(s.Data(i).pressure, c.pressures[size_t(i)]) << i;
            EXPECT_EQ(s.Data(i).x, c.path[size_t(std::min<int>(i, int(c.path.size()) - 1))].x);
        }
    }
    // A curve passes through the points at more samples than points; closed it returns to the first.
    const TList corner = {{0, 0}, {100, 0}, {100, 100}};
    for (bool closed : {false, true}) {
        CStroke s;
        int last = -1;
        BuildBrushPathSamples(corner, false, true, closed, s, last);
        EXPECT_GT(s.Num(), 3);
        EXPECT_EQ(last, s.Num() - 1);
        EXPECT_EQ(s.Data(0).x, 0);
        const CStrokePoint end = s.LastPoint();
        EXPECT_NEAR(end.x, closed ? 0 : 100, 1e-9);
        EXPECT_NEAR(end.y, closed ? 0 : 100, 1e-9);
    }
}

struct PathFixture : LayerCommandFixture
{
    PathFixture() { Activate(L"child"); }
    CDovidLayer* Child() { return Layer(L"child"); }
    uint8_t AlphaAt(int x, int y) { return Child()->Img32().PixelGet(x, y).a; }
};

TEST(FillBrushPath, DrawsThePathAsOneStepThatUndoesExactly)
{
    PathFixture f;
    const std::string before = f.State();
    EventFillBrush(f.event, {{20, 100}, {200, 100}}, false, true, false);
    EXPECT_EQ(f.undo.Count(), 1);
    EXPECT_EQ(f.Last(), "Brush (Shape)");
    for (int x : {20, 60, 110, 200})
        EXPECT_EQ(f.AlphaAt(x, 100), 255) << x;
    // Ten pixels off the line is beyond the pen's radius of about 4, and x = 230 below is 30
    // pixels past the end of the path.
    EXPECT_EQ(f.AlphaAt(110, 110), 0) << "an 8-pixel pen";
    EXPECT_EQ(f.AlphaAt(230, 100), 0);
    EXPECT_EQ(f.Stroke().Num(), 0) << "the shared stroke is given back empty";
    EXPECT_EQ(f.view.Stroke(0).stroke.Num(), 2) << "the view keeps its copy";
    f.Undo();
    EXPECT_EQ(f.State(), before);
}

TEST(FillBrushPath, TheLayerOffsetAndTheSelectionPlaceAndLimitTheStroke)
{
    {
        // The 64-bit layer lies at (-128, -128): canvas (60, 30) is its pixel (188, 158).
        PathFixture f;
        f.Activate(L"64bit");
        const CImageTile64& img = f.Layer(L"64bit")->Img64();
        // Two equal points give a single sample, so this draws one dab. Pixel (60, 30) would be
        // hit if the layer offset were left out.
        EventFillBrush(f.event, {{60, 30}, {60, 30}}, false, false, false);
        EXPECT_EQ(img.PixelGet(188, 158).a, 65535);
        EXPECT_EQ(img.PixelGet(60, 30).a, 0);
        EXPECT_EQ(f.Last(), "Brush (Shape)");
    }
    PathFixture f;
    // NRECT takes x, y, width and height, so the selection covers x from 0 to 99 and cuts the
    // stroke at 100.
    FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 100, 256), TBpp8(255));
    EventFillBrush(f.event, {{20, 100}, {200, 100}}, false, false, false);
    EXPECT_EQ(f.AlphaAt(50, 100), 255);
    EXPECT_EQ(f.AlphaAt(150, 100), 0) << "outside the selection";
}

TEST(FillBrushPath, TheMaskBeingEditedStillTakesTheLayersPixels)
{
    PathFixture f;
    f.Activate(L"32bit");
    CDovidLayer* l = f.Layer(L"32bit");
    // The layer has to be in mask editing at this point; otherwise an unchanged mask would prove
    // nothing.
    ASSERT_TRUE(l->OpMask());
    const uint64_t mask = HashImage(l->Mask()->img);
    EventFillBrush(f.event, {{20, 100}, {200, 100}}, false, false, false);
    EXPECT_EQ(l->Img32().PixelGet(100, 100).a, 255);
    EXPECT_EQ(HashImage(l->Mask()->img), mask);
}

TEST(FillBrushPath, Refusals)
{
    struct Case
    {
        const char* name;
        std::function<void(PathFixture&)> set;
        TList path;
    };
    const TList line = {{20, 100}, {200, 100}};
    const Case cases[] = {
        {"busy", [](PathFixture& f) { f.event->TryBusy(); }, line},
        {"one point", [](PathFixture&) {}, {{20, 100}}},
        {"hidden", [](PathFixture& f) { f.Child()->SetVisible(false); }, line},
        {"locked", [](PathFixture& f) { f.Child()->SetLocked(true); }, line},
        {"no brush", [](PathFixture& f) { f.Control().SetBrushInfo(nullptr); }, line},
        {"grey 16-bit layer", [](PathFixture& f) { f.Activate(L"16bit"); }, line},
        {"folder", [](PathFixture& f) { f.Activate(L"folder"); }, line},
        {"vector layer", [](PathFixture& f) { f.Activate(L"vector"); }, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathFixture f;
        c.set(f);
        // Taken after set, since hiding or locking a layer may itself alter the state.
        const std::string before = f.State();
        EventFillBrush(f.event, c.path, false, false, false);
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.Stroke().Num(), 0);
    }
    // Another command holding the shared stroke engine: refused, not waited for under the document lock.
    PathFixture f;
    const std::string before = f.State();
    {
        // This thread holds the mutex during the call, so a command that blocked on it would never
        // return. The inner scope frees it before the second call, which must then draw.
        std::lock_guard<std::mutex> held(f.Control().StrokeLock());
        EventFillBrush(f.event, line, false, false, false);
    }
    EXPECT_EQ(f.State(), before);
    EventFillBrush(f.event, line, false, false, false);
    EXPECT_EQ(f.undo.Count(), 1) << "free again";
}

TEST(FillBrushPath, TheControllerDrawsAFinishedBrushPolylineThroughTheCommandTable)
{
    // The table is process-wide, so a copy is kept and registered again at the end. Only EXPECT
    // checks stand in between, because a failed ASSERT would return early and skip the restore.
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    RegisterBrushPathCommand();
    {
        PathFixture f;
        f.Control().brushShape = 2;
        f.event->PolygonPoints() = {{20, 50}, {120, 50}, {120, 150}};
        f.event->FinishPolygon();
        EXPECT_EQ(f.AlphaAt(70, 50), 255);
        EXPECT_EQ(f.AlphaAt(120, 100), 255);
        // (70, 100) is the midpoint of the line from (120, 150) back to (20, 50), so a closing
        // segment would colour it.
        EXPECT_EQ(f.AlphaAt(70, 100), 0) << "a polyline is not closed";
        EXPECT_EQ(f.Last(), "Brush (Shape)");
    }
    CDovidEventCommands::Register(saved);
}

} // namespace
} // namespace vesk::test
