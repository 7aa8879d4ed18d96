#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/simd.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

using TCalls = std::vector<std::string>;

// A 1000 x 600 document with one colour layer, seen through a 320 x 240 client, whose overlay painter
// reports every member the pass calls.
struct TDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CDovidSystem& sys = param.system;
    TCalls calls;

    TDoc()
    {
        e.Initialize(1000, 600, kLayer32Bpp);
        v.Resize(320, 240);
        v.Aux()->SetRecorder(&calls);
    }

    TCalls Pass(const CUpdateViewState& state)
    {
        calls.clear();
        v.UpdateAux(state);
        return calls;
    }

    NRECT Queued()
    {
        std::lock_guard<NMutex> lock(v.Dirty().mutex);
        return v.Dirty().Rect(v.View());
    }
    void ClearQueue()
    {
        std::lock_guard<NMutex> lock(v.Dirty().mutex);
        v.Dirty().Clear();
    }
    bool QueuedIs(int x, int y, int w, int h)
    {
        const NRECT want(x, y, w, h);
        return Queued().Same(&want);
    }
};

class ViewOverlay : public ::testing::Test, protected TDoc
{
};

int Count(const TCalls& c, const std::string& name)
{
    return int(std::count(c.begin(), c.end(), name));
}

// The calls with the given names removed, to compare the rest of the order.
TCalls Without(TCalls c, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        c.erase(std::remove(c.begin(), c.end(), std::string(n)), c.end());
    return c;
}

CUpdateViewState Live()
{
    CUpdateViewState s;
    s.live = true;
    return s;
}

TEST_F(ViewOverlay, PassOrderAndConditions)
{
    struct TCase
    {
        const char* what;
        std::function<void(TDoc&)> setup;
        CUpdateViewState state;
        TCalls expected;
    };
    const TCalls normal = {"DrawAnchorVector",   "DrawAnchorMaterial", "DrawSymmetry",     "DrawBrushScript1",
                           "DrawBrushSnapCurve", "DrawGuide",          "DrawOverlayButton"};
    CUpdateViewState noOverlay;
    noOverlay.overlay = false;
    CUpdateViewState noSnap;
    noSnap.snapCurve = false;
    const std::vector<TCase> cases = {
        {"default", nullptr, CUpdateViewState(), normal},
        {"no snap curve",
         nullptr,
         noSnap,
         {"DrawAnchorVector", "DrawAnchorMaterial", "DrawSymmetry", "DrawBrushScript1", "DrawGuide",
          "DrawOverlayButton"}},
        {"live navigation", nullptr, Live(), {"DrawAnchorMaterial", "DrawOverlayButton"}},
        {"live with highlight",
         [](TDoc& t) { t.v.SetHighlight(NRECT(10, 10, 50, 50)); },
         Live(),
         {"DrawAnchorMaterial", "DrawAnchorLineRect", "DrawOverlayButton"}},
        {"overlay flag clear", nullptr, noOverlay, {}},
        {"overlay setting off", [](TDoc& t) { t.sys.overlayShown = 0; }, CUpdateViewState(), {}},
        {"vector anchors off", [](TDoc& t) { t.v.Aux()->SetShowVectorAnchors(false); }, CUpdateViewState(),
         TCalls(normal.begin() + 1, normal.end())},
        {"hidden active layer", [](TDoc& t) { t.e.ActiveLayer()->SetVisible(false); }, CUpdateViewState(),
         TCalls(normal.begin() + 1, normal.end())},
        {"comic template",
         [](TDoc& t) { t.e.comicGuide.visible = true; },
         CUpdateViewState(),
         {"DrawAnchorVector", "DrawAnchorMaterial", "SetComicTemplateRect", "DrawComicTemplate",
          "DrawSymmetry", "DrawBrushScript1", "DrawBrushSnapCurve", "DrawGuide", "DrawOverlayButton"}},
        {"lasso fill",
         [](TDoc& t) {
             t.param.tool.kind = CDovidTool::KindFill;
             t.param.tool.fillMode = 10;
         },
         CUpdateViewState(),
         {"DrawAnchorVector", "DrawAnchorMaterial", "DrawSymmetry", "DrawBrushScript1",
          "DrawFillLassoExcludes", "DrawBrushSnapCurve", "DrawGuide", "DrawOverlayButton"}},
        {"developer marks",
         [](TDoc& t) {
             t.sys.debugFragmentMark = 1;
             t.sys.debugStrokeMark = 1;
         },
         CUpdateViewState(),
         {"DrawAnchorVector", "DrawAnchorMaterial", "DrawSymmetry", "DrawBrushScript1", "DrawBrushSnapCurve",
          "DrawGuide", "DrawFragment", "DrawStroke", "DrawOverlayButton"}},
        {"bound rectangles",
         [](TDoc& t) {
             t.sys.debugBoundRect = 1;
             test::Put(t.e.ActiveLayer()->Img32(), 300, 200, TBpp32::FromWord(0xFF000000));
             t.e.UpdateBoundRect();
         },
         CUpdateViewState(),
         {"DrawAnchorVector", "DrawAnchorMaterial", "DrawSymmetry", "DrawBrushScript1", "DrawBrushSnapCurve",
          "DrawGuide", "DrawAnchorLineRect", "DrawAnchorLineRect", "DrawOverlayButton"}},
        {"bound rectangles of nothing", [](TDoc& t) { t.sys.debugBoundRect = 1; }, CUpdateViewState(),
         normal},
        {"highlight after the guides",
         [](TDoc& t) { t.v.SetHighlight(NRECT(1, 2, 3, 4)); },
         CUpdateViewState(),
         {"DrawAnchorVector", "DrawAnchorMaterial", "DrawSymmetry", "DrawBrushScript1", "DrawBrushSnapCurve",
          "DrawGuide", "DrawAnchorLineRect", "DrawOverlayButton"}},
    };
    for (const TCase& c : cases) {
        TDoc t;
        if (c.setup) c.setup(t);
        EXPECT_EQ(t.Pass(c.state), c.expected) << c.what;
    }
}

// Transform handles: the rotate-zoom frame's eight anchors joined all round, the free transform's four
// corners with squares on corners and edge midpoints, the mesh's row and column curves and its points.
// None while a selected part is moved, with the handle display off, or during live navigation.
TEST_F(ViewOverlay, TransformHandles)
{
    struct TCase
    {
        const char* what;
        std::function<void(CDovidViewFloating&)> begin;
        bool handlesShown;
        CUpdateViewState state;
        int lines, curves, squares;
    };
    const std::vector<TCase> cases = {
        {"rotate-zoom", [](CDovidViewFloating& f) { f.BeginTransform(); }, true, CUpdateViewState(), 8, 0, 8},
        {"free", [](CDovidViewFloating& f) { f.BeginTransformFree(); }, true, CUpdateViewState(), 4, 0, 8},
        {"mesh 5 x 5", [](CDovidViewFloating& f) { f.BeginTransformMesh(); }, true, CUpdateViewState(), 0, 10,
         25},
        {"moving a part", [](CDovidViewFloating& f) { f.BeginMovePart(false); }, true, CUpdateViewState(), 0,
         0, 0},
        {"handles hidden", [](CDovidViewFloating& f) { f.BeginTransform(); }, false, CUpdateViewState(), 0, 0,
         0},
        {"live", [](CDovidViewFloating& f) { f.BeginTransform(); }, true, Live(), 0, 0, 0},
    };
    for (const TCase& c : cases) {
        TDoc t;
        t.sys.transformHandleShown = c.handlesShown ? 1 : 0;
        c.begin(*t.v.Floating());
        const TCalls got = t.Pass(c.state);
        EXPECT_EQ(Count(got, "DrawAnchorLine"), c.lines) << c.what;
        EXPECT_EQ(Count(got, "DrawAnchorLineCat"), c.curves) << c.what;
        EXPECT_EQ(Count(got, "DrawAnchorRect"), c.squares) << c.what;
        // Handles come right after the vector anchors and before the material anchors; all lines first.
        if (c.squares > 0) {
            const TCalls rest = Without(got, {"DrawAnchorLine", "DrawAnchorLineCat", "DrawAnchorRect"});
            EXPECT_EQ(rest.front(), "DrawAnchorVector") << c.what;
            const auto firstSquare = std::find(got.begin(), got.end(), "DrawAnchorRect");
            const auto lastLine = std::find_if(got.rbegin(), got.rend(), [](const std::string& s) {
                return s == "DrawAnchorLine" || s == "DrawAnchorLineCat";
            });
            EXPECT_LT(got.rend() - lastLine - 1, firstSquare - got.begin()) << c.what;
            EXPECT_EQ(*(firstSquare + c.squares), "DrawAnchorMaterial") << c.what;
        }
    }
}

// The pass rebuilds the overlay image inside its rectangle only, and the ruler bars land clipped to it.
TEST_F(ViewOverlay, PassClipsToItsRectangleAndCopiesTheRulersInside)
{
    const TBpp32 old = TBpp32::FromWord(0xFF112233);
    const TBpp32 ruler = TBpp32::FromWord(0xFFABCDEF);
    v.Aux()->ShownRulerH().Resize(320, 20);
    v.Aux()->ShownRulerH().Fill(ruler);
    v.Aux()->ShownRulerV().Resize(35, 240);
    v.Aux()->ShownRulerV().Fill(ruler);
    struct TCase
    {
        NRECT r;
        bool rulers;
    };
    for (const TCase& c : {TCase{NRECT(100, 10, 50, 50), true}, TCase{NRECT(20, 100, 60, 30), true},
                           TCase{NRECT(-30, -30, 100, 100), true}, TCase{NRECT(20, 5, 60, 60), false}}) {
        sys.rulerShown = c.rulers ? 1 : 0;
        v.ViewAux()->Fill(old);
        v.UpdateAux(c.r, CUpdateViewState());
        for (int y = 0; y < 240; y += 3)
            for (int x = 0; x < 320; x += 3) {
                const bool inside = c.r.Inside(x, y);
                const bool onRuler = c.rulers && (y < 20 || x < 35);
                const uint32_t want = !inside ? old.Word() : onRuler ? ruler.Word() : 0u;
                ASSERT_EQ(v.ViewAux()->PixelGet(x, y).Word(), want) << x << "," << y;
            }
    }
}

// The client image is the client canvas image with the overlay image blended over it (onto destination
// alpha): a whole-client merge sliced over the workers equals one blit on the calling thread, and a
// partial merge touches only its rectangle.
TEST_F(ViewOverlay, MergeBlendsTheOverlayOverTheCanvas)
{
    v.Resize(300, 700);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 300; ++x) {
            v.ViewCanvas()->PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), uint8_t(x + y), 255));
            // Whole transparent rows (skipped by the slices) between half-covered ones.
            const uint8_t a = (y / 40) % 3 == 0 ? 0 : uint8_t((x * 3 + y) % 256);
            v.ViewAux()->PixelSet(x, y, TBpp32(uint8_t(y), 40, uint8_t(x), a));
        }
    CImage32 expect;
    const CBltInfo<TBpp32> over(kBltNormalDA);
    NSetMultiThread(true);
    // The copy of the canvas rows rides along with the sliced blend: the same pixels at every level.
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests simd(level);
        expect.Copy(v.ViewCanvas());
        expect.Blt(&over, 0, 0, v.ViewAux());
        ClearQueue();
        v.View()->Fill(TBpp32::FromWord(0xFF0000FF));
        v.MergeView();
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(v.View()->PixelGet(x, y).Word(), expect.PixelGet(x, y).Word())
                    << x << "," << y << " level " << int(level);
        EXPECT_TRUE(Queued().Same(300, 700));
    }

    ClearQueue();
    v.View()->Fill(TBpp32::FromWord(0xFF0000FF));
    CUpdateViewState quiet;
    quiet.display = false;
    v.MergeView(NRECT(250, 650, 100, 100), quiet);
    EXPECT_EQ(v.View()->PixelGet(249, 699).Word(), 0xFF0000FFu);
    EXPECT_EQ(v.View()->PixelGet(260, 660).Word(), expect.PixelGet(260, 660).Word());
    EXPECT_EQ(v.View()->PixelGet(299, 699).Word(), expect.PixelGet(299, 699).Word());
    EXPECT_TRUE(Queued().IsNull()) << "a merge that is not for display queues nothing";
}

TEST_F(ViewOverlay, WithOverlaysOffTheClientIsTheCanvasImage)
{
    v.ViewAux()->Fill(TBpp32::FromWord(0xFFFF00FF)); // left over from an earlier pass
    sys.overlayShown = 0;
    v.UpdateView();
    for (int y = 0; y < 240; y += 5)
        for (int x = 0; x < 320; x += 5)
            ASSERT_EQ(v.View()->PixelGet(x, y).Word(), v.ViewCanvas()->PixelGet(x, y).Word());
}

TEST_F(ViewOverlay, HandOffQueuesAndMergesRectangles)
{
    // Rectangles queued before a paint are repainted together; empty ones queue nothing.
    v.PushDisplay(v.View(), 10, 10, 20, 20);
    v.PushDisplay(v.View(), NRECT(100, 50, 10, 5));
    v.PushDisplay(v.View(), 200, 200, 0, 10);
    EXPECT_TRUE(QueuedIs(10, 10, 100, 45));
    // Each client image keeps its own entry.
    v.PushDisplay(v.ViewCache(), 0, 0, 5, 5);
    {
        std::lock_guard<NMutex> lock(v.Dirty().mutex);
        EXPECT_EQ(v.Dirty().Size(), 2u);
        EXPECT_TRUE(v.Dirty().Rect(v.ViewCache()).Same(5, 5));
    }
    ClearQueue();
    v.DisplayView();
    EXPECT_TRUE(Queued().Same(320, 240));
    ClearQueue();
    v.DisplayView(NRECT(0, 0, 0, 0));
    EXPECT_TRUE(Queued().IsNull());
}

TEST_F(ViewOverlay, DisplayOverlayDrawsTheInsidePartAndQueuesItClipped)
{
    v.ViewCanvas()->Fill(TBpp32::FromWord(0xFF204060));
    v.ViewAux()->Fill(TBpp32());
    v.View()->Fill(TBpp32::FromWord(0xFF000000));
    CImage32 image(40, 30);
    image.Fill(TBpp32::FromWord(0xFFFFFFFF));
    v.DisplayOverlay(300, 220, &image);
    EXPECT_TRUE(QueuedIs(300, 220, 20, 20));
    EXPECT_EQ(v.View()->PixelGet(300, 220).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(v.View()->PixelGet(319, 239).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(v.View()->PixelGet(299, 239).Word(), 0xFF000000u);
    // Redrawing that area shows the view again.
    v.MergeView(NRECT(300, 220, 20, 20), CUpdateViewState());
    EXPECT_EQ(v.View()->PixelGet(310, 230).Word(), 0xFF204060u);
    v.DisplayOverlay(10, 10, nullptr);
}

TEST_F(ViewOverlay, CursorInsideAndHighlightState)
{
    EXPECT_TRUE(v.CursorInside());
    v.SetHover(NRECT(1, 2, 3, 4));
    v.SetCursorInside(false);
    EXPECT_FALSE(v.CursorInside());
    EXPECT_TRUE(v.Hover().IsNull());
    v.SetHover(NRECT(1, 2, 3, 4));
    v.SetCursorInside(true);
    EXPECT_TRUE(v.CursorInside());
    EXPECT_TRUE(v.Hover().IsNull());

    // The highlight is outlined while a preview sets it, and no longer once it is null again.
    v.SetHighlight(NRECT(5, 5, 10, 10));
    EXPECT_EQ(Count(Pass(CUpdateViewState()), "DrawAnchorLineRect"), 1);
    v.SetHighlight(NRECT());
    EXPECT_EQ(Count(Pass(CUpdateViewState()), "DrawAnchorLineRect"), 0);
}

TEST_F(ViewOverlay, RulerAndSnapCurveRedraws)
{
    v.Aux()->ShownRulerH().Resize(320, 20);
    v.Aux()->ShownRulerV().Resize(35, 240);
    calls.clear();
    v.UpdateViewRuler();
    EXPECT_EQ(calls.front(), "UpdateRulerCurrent");
    EXPECT_TRUE(QueuedIs(0, 0, 320, 240));
    ClearQueue();
    sys.rulerAvailable = 0;
    EXPECT_FALSE(v.ShowRuler());
    calls.clear();
    v.UpdateViewRuler();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Queued().IsNull());
    v.UpdateViewSnapCurve();
    EXPECT_EQ(Count(calls, "DrawBrushSnapCurve"), 1);
    EXPECT_TRUE(Queued().Same(320, 240));
}

TEST(ViewTileGroups, EdgeSearch)
{
    struct TCase
    {
        int w, h, groups;
        bool ok;
        int edge;
        const char* message;
    };
    const TCase cases[] = {
        {3, 2, 6, true, 1, nullptr},
        {4, 4, 1, true, 4, nullptr},
        {4, 4, 2, false, 0, "target TGNum not found. Wrong tgnum."},
        {5, 3, 0, true, 8, nullptr},
        {5, 3, 2, true, 4, nullptr},
        {1, 1, 3, false, 0, "target TGNum not found. Wrong tgnum."},
        {0, 4, 1, false, 0, "Never reached here."},
    };
    for (const TCase& c : cases) {
        int edge = -1;
        const char* message = nullptr;
        EXPECT_EQ(CDovidView::TileGroupEdge(c.w, c.h, c.groups, &edge, &message), c.ok) << c.w << "x" << c.h;
        if (c.ok)
            EXPECT_EQ(edge, c.edge) << c.w << "x" << c.h;
        else
            EXPECT_STREQ(message, c.message) << c.w << "x" << c.h;
    }
}

// A redraw thread merging whole-client pictures of alternating colours and a painter reading the client
// image under the display list's mutex: the painter never sees two colours in one frame.
TEST_F(ViewOverlay, APainterNeverSeesATornFrame)
{
    v.Resize(256, 640);
    v.ViewAux()->Fill(TBpp32());
    NSetMultiThread(true);
    const uint32_t colours[2] = {0xFF102030, 0xFF405060};
    v.ViewCanvas()->Fill(TBpp32::FromWord(colours[0]));
    v.MergeView();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> frames{0};
    std::thread painter([&] {
        while (!stop.load()) {
            std::lock_guard<NMutex> lock(v.Dirty().mutex);
            if (v.Dirty().Size() == 0) continue;
            const NRECT r = v.Dirty().Rect(v.View());
            const uint32_t first = v.View()->PixelGet(r.x, r.y).Word();
            for (int y = r.y; y < r.y + r.height; y += 9)
                for (int x = r.x; x < r.x + r.width; x += 7)
                    torn += int(v.View()->PixelGet(x, y).Word() != first);
            ++frames;
            v.Dirty().Clear();
        }
    });
    // The first merge waits until the painter has taken a frame, so the two threads meet however the
    // scheduler runs them; the merges after it run freely ahead of the painter, which may then read a frame
    // while the next is written: where a merge outside the list's lock would tear it.
    std::thread redraw([&] {
        for (int i = 0; i < 240; ++i) {
            {
                std::lock_guard<CDrawMutex> drawing(e.DrawLock());
                v.ViewCanvas()->Fill(TBpp32::FromWord(colours[(i + 1) % 2]));
            }
            v.MergeView();
            // Only a painter that never runs makes this give up.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (i == 0 && frames.load() == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        }
    });
    redraw.join();
    stop = true;
    painter.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(v.View()->PixelGet(100, 600).Word(), colours[0]);
}

// The developer overlays over a 256 x 256 document seen one client pixel per canvas pixel: the change
// rectangles are outlined where the layer was told it changed, each list under its own switch and
// collected only while that switch is on; the tile labels outline and label every tile of the layer and
// outline its tile groups in red.
struct TSmallDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CDovidSystem& sys = param.system;
    TCalls calls;

    TSmallDoc()
    {
        e.Initialize(256, 256, kLayer32Bpp);
        v.Resize(256, 256);
        v.Info()->SetZoom(1.0);
        v.Info()->SetRot(0);
        v.Info()->SetView(0, 0);
        v.Aux()->SetRecorder(&calls);
        sys.rulerShown = 0; // the ruler bars would cover the top-left tile's label
    }
    CDovidLayer& Layer() { return *e.ActiveLayer(); }
    uint32_t A(int x, int y) const { return v.ViewAux()->PixelGet(x, y).a; }
    // Whether some pixel within a pixel of (x, y) is drawn.
    bool Near(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (A(x + dx, y + dy) != 0) return true;
        return false;
    }
    int Overlaid()
    {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                n += A(x, y) != 0;
        return n;
    }
};

TEST(ViewDeveloperOverlays, ChangeRectanglesFollowTheirSwitches)
{
    TSmallDoc t;
    ASSERT_TRUE(t.Layer().Is32Bpp());
    t.Layer().OnUpdate(40, 50, 60, 30);
    const NRECT brush(120, 140, 40, 20);
    t.Layer().OnUpdateBrush(&brush);
    EXPECT_TRUE(t.Layer().ChangeList(0).Rects(32).empty()) << "nothing is collected while the switch is off";
    EXPECT_TRUE(t.Layer().ChangeList(1).Rects(32).empty());

    t.sys.debugLayerRect = 1;
    t.Layer().OnUpdate(40, 50, 60, 30);
    t.Layer().OnUpdateBrush(&brush);
    ASSERT_EQ(t.Layer().ChangeList(0).Rects(32).size(), 1u);
    EXPECT_TRUE(t.Layer().ChangeList(1).Rects(32).empty());
    t.v.UpdateAux(CUpdateViewState());
    for (const auto& [x, y] : {std::pair{40, 50}, {70, 50}, {100, 65}, {70, 80}, {40, 65}})
        EXPECT_TRUE(t.Near(x, y)) << x << "," << y;
    EXPECT_EQ(t.A(70, 65), 0u) << "outlined, not filled";
    EXPECT_FALSE(t.Near(140, 140)) << "the stroke's changes are the second list's";

    t.sys.debugSecondRect = 1;
    t.Layer().OnUpdateBrush(&brush);
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_TRUE(t.Near(120, 150));
    EXPECT_TRUE(t.Near(160, 150));
    EXPECT_TRUE(t.Near(70, 50));

    // Off, the next change drops the list, and the pass draws nothing of it.
    t.sys.debugLayerRect = 0;
    t.sys.debugSecondRect = 0;
    t.Layer().OnUpdate(0, 0, 10, 10);
    t.Layer().OnUpdateBrush(&brush);
    EXPECT_TRUE(t.Layer().ChangeList(0).Rects(32).empty());
    EXPECT_TRUE(t.Layer().ChangeList(1).Rects(32).empty());
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_EQ(t.Overlaid(), 0);

    // A list keeps only the rectangles of the depth the layer has.
    t.sys.debugLayerRect = 1;
    t.Layer().OnUpdate(40, 50, 60, 30);
    EXPECT_TRUE(t.Layer().ChangeList(0).Rects(8).empty());
    EXPECT_EQ(t.Layer().ChangeList(0).Rects(32).size(), 1u);
}

TEST(ViewDeveloperOverlays, TileLabelsAndGroups)
{
    TSmallDoc t;
    test::Put(t.Layer().Img32(), 10, 10, TBpp32::FromWord(0xFF000000));
    t.sys.debugTileLabel = 1;
    t.calls.clear();
    t.v.UpdateAux(CUpdateViewState());
    // Four tiles, each outlined and labelled, then one group over the 2 x 2 tiles (no stored groups).
    EXPECT_EQ(Count(t.calls, "DrawTileLabel"), 4);
    EXPECT_EQ(Count(t.calls, "DrawAnchorLineRect"), 5);
    // The label of the first tile on its white box at (4, 4); some of its text is dark.
    const CImage32& aux = *t.v.ViewAux();
    EXPECT_EQ(aux.PixelGet(4, 4).Word(), 0xFFFFFFFFu);
    int dark = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 60; ++x)
            dark += aux.PixelGet(x, y).a == 255 && aux.PixelGet(x, y).r < 0x80;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(aux.PixelGet(132, 132).Word(), 0xFFFFFFFFu) << "the second row's second tile";
    // The group outline is red along the document's edge; inner tile edges are not.
    const auto red = [&](int x0, int y0) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const TBpp32 p = aux.PixelGet(std::max(0, x0 + dx), std::max(0, y0 + dy));
                if (p.a != 0 && p.r > p.g + 60) return true;
            }
        return false;
    };
    EXPECT_TRUE(red(0, 200));
    EXPECT_TRUE(red(200, 0));
    EXPECT_TRUE(t.Near(128, 200));
    EXPECT_FALSE(red(128, 200));

    // Four stored groups make four one-tile groups; a count no square grid gives draws none.
    t.Layer().Streams() = {5, 6, 7, 8};
    t.calls.clear();
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_EQ(Count(t.calls, "DrawAnchorLineRect"), 8);
    EXPECT_TRUE(red(128, 200));
    t.Layer().Streams() = {5, 6, 7};
    t.calls.clear();
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_EQ(Count(t.calls, "DrawAnchorLineRect"), 4);
    EXPECT_EQ(Count(t.calls, "DrawTileLabel"), 4);

    // The tiles off the client get no label: moved up and left, only the last tile shows.
    t.Layer().SetOffset(-130, -130);
    t.calls.clear();
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_EQ(Count(t.calls, "DrawTileLabel"), 1);
    t.Layer().SetOffset(0, 0);

    // Off, nothing of it.
    t.sys.debugTileLabel = 0;
    t.calls.clear();
    t.v.UpdateAux(CUpdateViewState());
    EXPECT_EQ(Count(t.calls, "DrawTileLabel"), 0);
    EXPECT_EQ(t.Overlaid(), 0);
}

} // namespace
