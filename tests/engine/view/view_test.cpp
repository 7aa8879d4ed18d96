#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_tile_cache.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/view_compose_doc.h"
#include "tests/engine/support/widget_app.h"
#include "vesk/runtime/task.h"

// After the engine headers: Qt's keyword macros would clash with their member names.
#include <QApplication>
#include <QScrollBar>

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kOutside = 0xFF707070;

const NRECT* Rect(int x, int y, int w, int h)
{
    static NRECT r;
    r = NRECT(x, y, w, h);
    return &r;
}

// A 1000 x 600 document seen through a 320 x 240 client.
class ViewRedraw : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CDovidViewInfo& info = *v.Info();

    void SetUp() override
    {
        e.Initialize(1000, 600);
        v.Resize(320, 240);
        // The picture is compared without the view grid and the rulers drawn over it.
        param.system.grid.SetEnabled(false);
        param.system.rulerShown = 0;
    }

    NRECT Queued()
    {
        std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
        return v.DisplayDirty().Rect(v.View());
    }
};

TEST_F(ViewRedraw, ResizeSizesTheClientImages)
{
    EXPECT_EQ(v.ClientWidth(), 320);
    EXPECT_EQ(v.ClientHeight(), 240);
    const CImage32* images[] = {v.View(), v.ViewCache(), v.ViewCanvas(), v.ViewAux()};
    for (const CImage32* i : images) {
        EXPECT_EQ(i->Width(), 320);
        EXPECT_EQ(i->Height(), 240);
    }
    const unsigned before = v.SizeView();
    EXPECT_GE(before, 4u * 320 * 240 * 4);
    v.Resize(640, 480);
    EXPECT_GE(v.SizeView(), before * 3);
}

TEST_F(ViewRedraw, ClippingToTheDocument)
{
    struct Case
    {
        NRECT in;
        bool nothing, all;
        NRECT out;
    };
    const Case cases[] = {
        {NRECT(0, 0, 0, 0), false, true, NRECT(0, 0, 1000, 600)},
        {NRECT(-10, 590, 30, 40), false, false, NRECT(0, 590, 20, 10)},
        {NRECT(100, 200, 50, 60), false, false, NRECT(100, 200, 50, 60)},
        {NRECT(1000, 0, 10, 10), true, false, NRECT()},
        {NRECT(-20, -20, 20, 20), true, false, NRECT()},
    };
    for (const Case& c : cases) {
        int x = c.in.x, y = c.in.y, w = c.in.width, h = c.in.height;
        bool all = !c.all;
        EXPECT_EQ(v.Clipping(x, y, w, h, all), c.nothing) << c.in.x << "," << c.in.y;
        EXPECT_EQ(all, c.all);
        if (!c.nothing) {
            EXPECT_TRUE(NRECT(x, y, w, h).Same(&c.out)) << x << "," << y << " " << w << "x" << h;
        }
    }
}

TEST_F(ViewRedraw, UnrotatedCanvasImageSize)
{
    int w = 0, h = 0;
    v.GetViewTmpSize(320, 240, w, h, 1.0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // A merge zoom below 1 needs more canvas pixels; sizes come out even.
    v.GetViewTmpSize(320, 240, w, h, 0.75);
    EXPECT_EQ(w, 430); // (int)(322 / 0.75 + 1), already even
    EXPECT_EQ(h, 324); // (int)(242 / 0.75 + 1) = 323, raised to even
    // A quarter turn swaps the sides of the (w + 2) x (h + 2) box.
    info.SetRot(kPi / 2);
    v.GetViewTmpSize(320, 240, w, h, 1.0);
    EXPECT_NEAR(w, 244, 2);
    EXPECT_NEAR(h, 324, 2);
    EXPECT_EQ(w % 2, 0);
    EXPECT_EQ(h % 2, 0);
}

// The tile listing at several zooms: tile span in canvas pixels, placement side and the canvas origin.
TEST_F(ViewRedraw, TileListing)
{
    struct Case
    {
        double zoom;
        int span, side;
        double canvasZoom;
    };
    const Case cases[] = {
        {1.0, 128, 128, 1.0}, {3.0, 128, 512, 4.0}, {0.3, 256, 128, 0.5}, {0.125, 1024, 128, 0.125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        info.SetZoom(c.zoom);
        info.SetView(12, -7);
        const TMipInfo mip = info.MipInfo();
        v.GetCzMz(mip.scale, mip.residual, c.zoom);
        EXPECT_EQ(v.CanvasZoom(), c.canvasZoom);
        const double mag = std::max(v.CanvasZoom(), 1.0);
        v.InitViewTmp(v.View(), v.MergeZoom());
        const int iw = v.ViewTmp()->Width();
        const int ih = v.ViewTmp()->Height();
        std::vector<NRECT> src, dst;
        v.PrepareCanvasMipmap(NRECT(0, 0, iw, ih), src, dst, 0, 0, 1000, 600, mip.scale, mag, v.MergeZoom());
        ASSERT_EQ(src.size(), dst.size());
        ASSERT_FALSE(src.empty());
        EXPECT_EQ(v.CanvasOriginX(), int(iw * 0.5 - c.canvasZoom * 500 + 12 / v.MergeZoom()));
        EXPECT_EQ(v.CanvasOriginY(), int(ih * 0.5 - c.canvasZoom * 300 - 7 / v.MergeZoom()));
        for (size_t k = 0; k < src.size(); ++k) {
            EXPECT_EQ(src[k].width, c.span);
            EXPECT_EQ(src[k].x % c.span, 0);
            EXPECT_EQ(dst[k].width, c.side);
            // A tile lands where its canvas origin lies in the unrotated canvas image.
            EXPECT_EQ(dst[k].x, v.CanvasOriginX() + int(src[k].x / c.span * 128 * mag));
            EXPECT_EQ(dst[k].y, v.CanvasOriginY() + int(src[k].y / c.span * 128 * mag));
            EXPECT_GE(dst[k].x, -c.side);
            EXPECT_LT(dst[k].x, iw);
            EXPECT_LT(dst[k].y, ih);
        }
    }
    // Zoomed out, the whole 1000 x 600 document takes 1 x 1 tiles of 1024 canvas pixels.
    info.SetZoom(0.125);
    info.SetView(0, 0);
    std::vector<NRECT> src, dst;
    v.PrepareCanvasMipmap(NRECT(0, 0, v.ViewTmp()->Width(), v.ViewTmp()->Height()), src, dst, 0, 0, 1000, 600,
                          0.125, 1.0, 1.0);
    ASSERT_EQ(src.size(), 1u);
    EXPECT_TRUE(src[0].Same(Rect(0, 0, 1024, 1024)));
    // A small rectangle lists only the tiles it meets.
    info.SetZoom(1);
    v.GetCzMz(1, 1, 1);
    v.InitViewTmp(v.View(), 1.0);
    v.PrepareCanvasMipmap(NRECT(0, 0, 320, 240), src, dst, 500, 300, 10, 10, 1.0, 1.0, 1.0);
    ASSERT_EQ(src.size(), 1u);
    EXPECT_TRUE(src[0].Same(Rect(384, 256, 128, 128)));
}

TEST(ViewAA, FilteringChoice)
{
    const double deg = kPi / 180;
    struct Case
    {
        double angle, mergeZoom;
        bool live, suppress, force;
        bool rot, aa;
    };
    // clang-format off
    const Case cases[] = {
        {0,            1.0,  false, false, false, false, false},
        {90 * deg,     1.0,  false, false, false, false, false},
        {90.05 * deg,  1.0,  false, false, false, false, false},
        {180 * deg,    1.0,  false, false, false, false, false},
        {359.95 * deg, 1.0,  false, false, false, false, false},
        {45 * deg,     1.0,  false, false, false, true,  true},
        {0,            0.75, false, false, false, false, true},
        {45 * deg,     1.0,  true,  false, false, true,  false}, // a live turn is drawn unfiltered
        {45 * deg,     1.0,  true,  false, true,  true,  true},  // unless filtering is forced
        {90 * deg,     0.75, true,  false, false, false, true},  // a live right angle filters for the zoom
        {45 * deg,     1.0,  false, true,  false, true,  false},
        {45 * deg,     1.0,  false, true,  true,  true,  true},
    };
    // clang-format on
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v(&e);
    for (const Case& c : cases) {
        param.system.viewForceFilter = c.force;
        CUpdateViewState s;
        s.live = c.live;
        s.suppressAA = c.suppress;
        EXPECT_EQ(CDovidView::RotAA(c.angle), c.rot) << c.angle / deg;
        EXPECT_EQ(v.IsAA(c.mergeZoom, c.angle, s), c.aa)
            << c.angle / deg << " " << c.mergeZoom << " " << c.live;
    }
    param.system.viewForceFilter = 0;
    param.system.viewNoFilter = 1;
    EXPECT_FALSE(v.IsAA(0.75, 45 * deg, CUpdateViewState()));
}

// The merge puts every canvas point where the conversions say it is shown: markers placed in the
// unrotated canvas image at origin + p * canvas zoom come out at ImageToClient(p).
TEST_F(ViewRedraw, RotateZoomMergeAgreesWithTheConversions)
{
    struct Case
    {
        double zoom, rot;
        bool mirror;
    };
    const Case cases[] = {
        {1.0, 0, false}, {2.0, 0, false}, {1.0, kPi / 2, false}, {1.0, kPi, true}, {4.0, 0, true}};
    const std::vector<std::pair<int, int>> points = {{500, 300}, {470, 310}, {520, 285}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " rot " << c.rot << " mirror " << c.mirror);
        info.SetZoom(c.zoom);
        info.SetRot(c.rot);
        info.SetUseMirror(c.mirror);
        info.SetView(6, -4);
        const TMipInfo mip = info.MipInfo();
        v.GetCzMz(mip.scale, mip.residual, c.zoom);
        ASSERT_EQ(v.MergeZoom(), 1.0);
        v.InitViewTmp(v.View(), v.MergeZoom());
        std::vector<NRECT> src, dst;
        v.PrepareCanvasMipmap(NRECT(0, 0, v.ViewTmp()->Width(), v.ViewTmp()->Height()), src, dst, 0, 0, 1000,
                              600, mip.scale, std::max(v.CanvasZoom(), 1.0), v.MergeZoom());
        const double cz = v.CanvasZoom();
        for (size_t k = 0; k < points.size(); ++k) {
            const auto [px, py] = points[k];
            // The canvas pixel as a cz x cz block.
            v.ViewTmp()->Fill(v.CanvasOriginX() + int(px * cz), v.CanvasOriginY() + int(py * cz), int(cz),
                              int(cz), TBpp32::FromWord(0xFF000010 + uint32_t(k)), 255);
        }
        v.ViewCanvas()->Fill(TBpp32::FromWord(kOutside));
        v.MergeCanvasMipmap(0, 0, 1000, 600, true, std::max(cz, 1.0), src, dst, CUpdateViewState());
        for (size_t k = 0; k < points.size(); ++k) {
            const auto [px, py] = points[k];
            double cx = 0, cy = 0;
            v.ImageToClient(px + 0.5, py + 0.5, cx, cy);
            EXPECT_EQ(v.ViewCanvas()->PixelGet(int(std::floor(cx)), int(std::floor(cy))).Word(),
                      0xFF000010 + uint32_t(k))
                << px << "," << py << " at " << cx << "," << cy;
        }
    }
}

TEST_F(ViewRedraw, AWholeRedrawFillsTheClientAndQueuesIt)
{
    v.UpdateView();
    EXPECT_EQ(v.CanvasZoom(), 1.0);
    EXPECT_EQ(v.MergeZoom(), 1.0);
    EXPECT_EQ(v.ViewTmp()->Width(), 320);
    EXPECT_EQ(v.ViewTmp()->Height(), 240);
    EXPECT_TRUE(Queued().Same(Rect(0, 0, 320, 240)));
    // The document is larger than the client, so no outside colour shows at zoom 1: the empty transparent
    // canvas shows its checkerboard everywhere.
    for (int y = 0; y < 240; y += 17)
        for (int x = 0; x < 320; x += 13) {
            const uint32_t p = v.View()->PixelGet(x, y).Word();
            ASSERT_TRUE(p == 0xFFF8F8F8u || p == 0xFFE8E8E8u) << x << ", " << y << ": " << p;
        }
}

TEST_F(ViewRedraw, PartialRedrawsQueueOnlyWhatTheyTouch)
{
    // Outside the document: nothing drawn, nothing queued.
    v.UpdateViewPart(2000, 2000, 10, 10, CUpdateViewState());
    EXPECT_TRUE(Queued().IsNull());
    // Inside: the covering client rectangle, clipped to the client.
    v.UpdateViewPart(495, 295, 10, 10, CUpdateViewState());
    NRECT expect;
    v.ImageToViewRect(495, 295, 10, 10, &expect);
    EXPECT_TRUE(Queued().Same(&expect));
    // A redraw that is not for display queues nothing more.
    {
        std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
        v.DisplayDirty().Clear();
    }
    CUpdateViewState quiet;
    quiet.display = false;
    v.UpdateViewPart(495, 295, 10, 10, quiet);
    EXPECT_TRUE(Queued().IsNull());
}

TEST_F(ViewRedraw, WhileTheEngineWorksOnlyTheLastPictureIsQueued)
{
    v.View()->Fill(TBpp32::FromWord(0xFF123456));
    e.SetWorking(true);
    v.UpdateView();
    e.SetWorking(false);
    EXPECT_TRUE(Queued().Same(Rect(0, 0, 320, 240)));
    EXPECT_EQ(v.View()->PixelGet(10, 10).Word(), 0xFF123456u);
}

TEST(ViewNoEngine, RequestsWithoutADocumentDoNothing)
{
    CDovidView v(nullptr);
    v.Resize(16, 16);
    v.UpdateView();
    v.UpdateViewPart(0, 0, 4, 4, CUpdateViewState());
    v.AddDirty(0, 0, 4, 4);
    std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
    EXPECT_EQ(v.DisplayDirty().Size(), 0u);
}

// Widgets need a widget application, which the test program makes before any test runs.
using test::WidgetApp;

TEST_F(ViewRedraw, ScrollBarsFollowAndDriveTheOffset)
{
    ASSERT_TRUE(WidgetApp()) << "the program runs in a widget application";
    // Without bars nothing changes.
    info.SetView(5, 6);
    v.InitScrollBar();
    v.CorrectScrollBar();
    v.EffectScrollBar();
    EXPECT_EQ(info.ViewX(), 5.0);
    EXPECT_EQ(info.ViewY(), 6.0);

    QScrollBar h(Qt::Horizontal), vb(Qt::Vertical);
    v.SetScrollBar(&h, &vb);
    for (double r : {0.0, kPi / 2, 0.7})
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rot " << r << " mirror " << mirror);
            info.SetRot(r);
            info.SetUseMirror(mirror);
            info.SetZoom(2);
            info.SetView(40, -30);
            v.InitScrollBar();
            double bw = 0, bh = 0;
            const NRECT doc(0, 0, 1000, 600);
            MinRotRect(&doc, r, &bw, &bh);
            EXPECT_EQ(h.maximum(), int(bw * 2 + 640));
            EXPECT_EQ(vb.maximum(), int(bh * 2 + 480));
            EXPECT_EQ(h.pageStep(), 320);
            // The bars read back into the offset they were set from, to whole pixels.
            info.SetView(0, 0);
            v.EffectScrollBar();
            EXPECT_NEAR(info.ViewX(), 40, 1.5);
            EXPECT_NEAR(info.ViewY(), -30, 1.5);
        }
    // Moving a bar moves the view the other way.
    info.SetRot(0);
    info.SetUseMirror(false);
    info.SetView(0, 0);
    v.InitScrollBar();
    h.setValue(h.value() + 10);
    v.EffectScrollBar();
    EXPECT_EQ(info.ViewX(), -10.0);
}

} // namespace

namespace {

// Redraws rebuild the vector layers' render caches: a dragged layer's selected objects at the drag
// offset, a hidden layer's objects emptied.
TEST_F(ViewRedraw, VectorCachesFollowTheDragAndTheLayersVisibility)
{
    CDovidLayer* layer = e.AddLayerVector(false, false);
    ASSERT_NE(layer, nullptr);
    CDovidVectorList& list = layer->Vector().List();
    CDovidVector* a = list.Add();
    a->SetPolygon({{10, 10}, {20, 10}, {20, 30}}, false, 1);
    CDovidVector* b = list.Add(); // Add leaves only b selected
    b->SetPolygon({{50, 50}, {60, 50}, {60, 70}}, false, 1);
    layer->SetMoving(7, -3);
    ASSERT_TRUE(list.Selected(1));
    ASSERT_FALSE(list.Selected(0));
    v.UpdateView();
    ASSERT_FALSE(a->cache.points.empty());
    ASSERT_FALSE(b->cache.points.empty());
    EXPECT_EQ(a->cache.points[0].x, 10);
    EXPECT_EQ(b->cache.points[0].x, 57);
    EXPECT_EQ(b->cache.points[0].y, 47);

    layer->SetVisible(false);
    v.UpdateView();
    EXPECT_TRUE(a->cache.points.empty());
    EXPECT_TRUE(b->cache.points.empty());
}

} // namespace

namespace {

// A correction asked on another thread never touches the bars there: it waits in the UI thread's queue.
TEST_F(ViewRedraw, AScrollBarCorrectionFromAnotherThreadIsQueued)
{
    ASSERT_TRUE(WidgetApp()) << "the program runs in a widget application";
    QScrollBar h(Qt::Horizontal), vb(Qt::Vertical);
    v.SetScrollBar(&h, &vb);
    v.InitScrollBar();
    const int before = h.value();
    info.SetView(25, 0);
    std::thread([this] { v.CorrectScrollBar(); }).join();
    EXPECT_EQ(h.value(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.value(), before - 25);
}

// A redraw thread, a thread painting edits and marking and redrawing them, and a painter taking the display
// list, all at once: the painter only ever reads the client image under the list's mutex, and the final
// picture is that of a sequential redraw by a fresh view. Each whole redraw waits until the painter has
// taken the list that holds it, so the painter reads the client image while the others draw however the
// threads are scheduled, and finds each whole redraw drawn when it takes it.
TEST_F(ViewRedraw, RedrawsDirtyMarksAndThePainterRunTogether)
{
    e.AddLayer32(false, false);
    CDovidLayer* layer = e.LayerAt(0);
    info.SetRot(0.3);
    constexpr int kRedraws = 20;
    // What Resize listed was never drawn: the lists taken below hold only what the threads drew.
    {
        std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
        v.DisplayDirty().Clear();
    }
    std::atomic<bool> stop{false};
    // Lists taken that held a whole redraw, and lists whose first pixel was drawn.
    std::atomic<int> whole{0}, painted{0};
    std::thread painter([&] {
        while (!stop.load()) {
            std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
            if (v.DisplayDirty().Size() == 0) continue;
            const NRECT r = v.DisplayDirty().Rect(v.View());
            if (!r.IsNull()) painted += int(v.View()->PixelGet(r.x, r.y).a != 0);
            whole += int(r.Same(v.View()->Width(), v.View()->Height()));
            v.DisplayDirty().Clear();
        }
    });
    std::atomic<bool> unseen{false};
    std::thread redraw([&] {
        for (int i = 0; i < kRedraws; ++i) {
            const int before = whole.load();
            v.UpdateView();
            // Bounded, so that a redraw that lists nothing fails the test instead of hanging it.
            int spins = 0;
            while (!unseen.load() && whole.load() == before && ++spins < 10000000)
                std::this_thread::yield();
            if (whole.load() == before) unseen = true;
        }
    });
    std::thread edits([&] {
        for (int i = 0; i < 40; ++i) {
            // An edit changes the document under the drawing lock, as strokes and commands do.
            std::lock_guard<CDrawMutex> drawing(e.DrawLock());
            test::Paint(layer->Img32(), 300 + i * 5, 200 + i * 3, 30, 30,
                        TBpp32::FromWord(0xFF000000u | uint32_t(i * 0x050301)));
            layer->UpdateBoundRect();
            v.AddDirty(300 + i * 5, 200 + i * 3, 30, 30);
            v.UpdateViewPart(300 + i * 5, 200 + i * 3, 30, 30, CUpdateViewState());
        }
    });
    redraw.join();
    edits.join();
    stop = true;
    painter.join();
    EXPECT_FALSE(unseen.load()) << "a whole redraw listed nothing the painter could take";
    EXPECT_EQ(whole.load(), kRedraws);
    // A list holding a whole redraw starts at the client's corner, drawn by that redraw.
    EXPECT_GE(painted.load(), kRedraws);

    v.UpdateView();
    CDovidView fresh(&e);
    fresh.Resize(320, 240);
    fresh.Info()->SetRot(0.3);
    fresh.UpdateView();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(fresh.View()->PixelGet(x, y).Word(), v.View()->PixelGet(x, y).Word()) << x << "," << y;
}

} // namespace

// The view connected to its tile cache and drawer: whole and partial redraws, budgeted redraws, undo.
namespace {

constexpr TBpp32 kPaper = TBpp32::FromWord(0xFFF0F0E8);

// The document compositor's picture of canvas pixel (x, y) over the paper.
class CompositorPicture
{
public:
    explicit CompositorPicture(CDovidEngine& e) : doc(e) {}
    uint32_t At(int x, int y)
    {
        const std::pair<int, int> key(x / 128, y / 128);
        auto found = tiles.find(key);
        if (found == tiles.end()) {
            CRasterizeOption opt;
            opt.BGColor = kPaper;
            opt.Draft = 1;
            found = tiles.try_emplace(key, 128, 128).first;
            doc.Raster()->RasterizeTile(&found->second, opt, key.first, key.second);
        }
        return found->second.PixelGet(x % 128, y % 128).Word();
    }

private:
    CDovidEngine& doc;
    std::map<std::pair<int, int>, CImage32> tiles;
};

// The first client pixel of the view that differs from the compositor's canvas, with the canvas at (ox, oy).
std::string DiffToCompositor(CDovidView& v, CDovidEngine& e, int ox, int oy)
{
    CompositorPicture picture(e);
    for (int y = 0; y < e.Height(); ++y)
        for (int x = 0; x < e.Width(); ++x) {
            const uint32_t got = v.View()->PixelGet(x + ox, y + oy).Word();
            const uint32_t want = picture.At(x, y);
            if (got != want)
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                       " vs " + std::to_string(want);
        }
    return "";
}

// Paper behind the layers, and no view grid or rulers over the picture the tests compare.
void OnPaper(CDovidEngine& e)
{
    e.System()->grid.SetEnabled(false);
    e.System()->rulerShown = 0;
    e.SetCheckerBG(false);
    e.SetBackgroundColor(kPaper);
}

// A 1000 x 600 document of several overlapping 32-bit layers (normal, multiply, a clipped member), enough
// tiles for the workers.
void BuildStriped(CDovidEngine& e, int layers)
{
    e.Initialize(1000, 600, kLayer32Bpp);
    OnPaper(e);
    for (int i = 1; i < layers; ++i)
        e.AddLayer32(false, false);
    for (int i = 0; i < e.LayerCount(); ++i) {
        CDovidLayer* l = e.LayerAt(i);
        const uint32_t colour = 0x80000000u | (0x3F1F7Fu * uint32_t(i + 1) & 0xFFFFFFu);
        test::Paint(l->Img32(), (i * 97) % 700, (i * 53) % 400, 300, 200,
                    TBpp32::FromWord(colour | 0x7F000000));
        test::Paint(l->Img32(), (i * 131) % 800, (i * 71) % 300, 150, 280, TBpp32::FromWord(colour));
        if (i % 3 == 1) l->SetMode(kBlendMul);
        if (i % 4 == 3) l->SetClipping(true);
        l->UpdateBoundRect();
    }
    e.LayerTable().UpdateLayerParentIndex();
    e.CacheThroughFolderFast(false);
}

class MultiThreadScope
{
public:
    explicit MultiThreadScope(bool on) : saved(NMultiThread()) { NSetMultiThread(on); }
    ~MultiThreadScope() { NSetMultiThread(saved); }

private:
    bool saved;
};

} // namespace

TEST(ViewConnected, AWholeRedrawAtZoomOneEqualsTheDocumentCompositor)
{
    // The differential document: every grouping the view draws, 9 tiles on the calling thread.
    test::ViewComposeDoc doc;
    doc.Build(0, nullptr);
    OnPaper(doc.e);
    CDovidView v(&doc.e);
    v.Resize(doc.e.Width(), doc.e.Height());
    v.UpdateView();
    EXPECT_EQ(DiffToCompositor(v, doc.e, 0, 0), "");

    // 40 tiles, on the workers and inline; the canvas centred in a larger client.
    for (bool workers : {true, false}) {
        SCOPED_TRACE(workers ? "workers" : "inline");
        MultiThreadScope threads(workers);
        CDovidEngineParam param;
        CDovidEngine e(param);
        BuildStriped(e, 6);
        CDovidView w(&e);
        w.Resize(1020, 610);
        w.UpdateView();
        EXPECT_EQ(w.GPU()->HitPercent(), 0);
        EXPECT_EQ(DiffToCompositor(w, e, 10, 5), "");
        EXPECT_EQ(w.View()->PixelGet(5, 300).Word(), kOutside);
        // A second redraw finds every tile current.
        w.UpdateView();
        EXPECT_EQ(w.GPU()->HitPercent(), 100);
    }
}

TEST(ViewConnected, EditsRedrawOnlyTheirTilesAndNeverShowStalePixels)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    BuildStriped(e, 3);
    CDovidView v(&e);
    v.Resize(1000, 600);
    v.UpdateView();
    CDovidLayer* top = e.LayerAt(2);
    const NRECT edit(300, 200, 40, 30);
    test::Paint(top->Img32(), edit.x, edit.y, edit.width, edit.height, TBpp32::FromWord(0xFF102030));
    v.AddDirty(&edit);
    EXPECT_EQ(v.GPU()->DirtyTileNum(), 1);
    v.UpdateViewPart(&edit);
    EXPECT_EQ(v.GPU()->DirtyTileNum(), 0);
    EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
    EXPECT_EQ(v.View()->PixelGet(310, 210).Word(), 0xFF102030u);

    // Without the dirt the cached tile keeps its old pixels: the view shows what it was told about.
    test::Paint(top->Img32(), 600, 100, 10, 10, TBpp32::FromWord(0xFF00FF00));
    v.UpdateViewPart(600, 100, 10, 10, CUpdateViewState());
    EXPECT_NE(v.View()->PixelGet(605, 105).Word(), 0xFF00FF00u);
    // A whole dirtying drops every tile; the draft redraw keeps the preview filter it found.
    v.Draw()->interpolation = 3;
    v.UpdateViewDraft();
    EXPECT_EQ(v.Draw()->interpolation, 3);
    EXPECT_EQ(v.View()->PixelGet(605, 105).Word(), 0xFF00FF00u);
    EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
}

TEST(ViewConnected, BudgetedRedrawsConvergeToTheFullRedraw)
{
    for (bool workers : {true, false}) {
        SCOPED_TRACE(workers ? "workers" : "inline");
        MultiThreadScope threads(workers);
        CDovidEngineParam param;
        param.system.viewDelayMs = 1;
        CDovidEngine e(param);
        BuildStriped(e, 12);
        CDovidView v(&e);
        v.Resize(1000, 600);
        v.UpdateView();
        const int tiles = v.GPU()->DirtyTileNum();
        EXPECT_EQ(tiles, 0);
        // Every layer changes; the cached tiles stay on show, stale, until their turn.
        for (int i = 0; i < e.LayerCount(); ++i)
            e.LayerAt(i)->SetAlpha(uint8_t(120 + i));
        bool progressed = v.UpdateViewDelay(false);
        int passes = 1;
        while (progressed && passes < 1000) {
            progressed = v.UpdateViewDelay(true);
            ++passes;
        }
        EXPECT_FALSE(progressed);
        EXPECT_EQ(v.GPU()->DirtyTileNum(), 0);
        EXPECT_FALSE(v.UpdateViewDelay(true));
        EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
        // Under response priority the operating redraw is budgeted too and reports what is left.
        param.system.viewDelay = 1;
        const int left = v.UpdateViewOperating();
        EXPECT_EQ(left, v.GPU()->DirtyTileNum());
        while (v.UpdateViewDelay(true)) {
        }
        EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
    }
}

TEST(ViewConnected, AnUndoThroughTheViewRestoresThePicture)
{
    CDovidEngineParam param;
    CDovidEngine e(param);
    BuildStriped(e, 2);
    CDovidUndo undo(&e);
    CDovidLayer* layer = e.LayerAt(1);
    layer->Prop().OfsX = 7;
    CDovidView v(&e);
    v.Resize(1000, 600);
    v.UpdateView();
    CImage32 before;
    before.Copy(v.View());

    const NRECT rect(200, 150, 90, 60);
    undo.PushUndoRect(layer->Img32(), &rect, 1, "rect");
    test::Paint(layer->Img32(), rect.x, rect.y, rect.width, rect.height, TBpp32::FromWord(0xFFFF0000));
    v.LayerEdit(layer, rect);
    v.UpdateViewPart(rect.x + 7, rect.y, rect.width, rect.height);
    EXPECT_TRUE(layer->IsEdited());
    EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
    EXPECT_NE(v.View()->PixelGet(rect.x + 7, rect.y).Word(), before.PixelGet(rect.x + 7, rect.y).Word());

    int type = -1;
    CDovidUndoAct::Undo(&e, &v, &undo, type);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1000; ++x)
            ASSERT_EQ(v.View()->PixelGet(x, y).Word(), before.PixelGet(x, y).Word()) << x << ", " << y;
    CDovidUndoAct::Redo(&e, &v, &undo, type);
    EXPECT_NE(v.View()->PixelGet(rect.x + 7 + 89, rect.y + 59).Word(),
              before.PixelGet(rect.x + 7 + 89, rect.y + 59).Word());
    EXPECT_EQ(DiffToCompositor(v, e, 0, 0), "");
}

// Above zoom 1 the tiles are drawn at full size and stretched by the canvas zoom: at zoom 2 every canvas
// pixel becomes a 2 x 2 block, also after a partial redraw of an edit that cuts through its tiles.
TEST(ViewConnected, AtZoomTwoEveryCanvasPixelIsATwoByTwoBlock)
{
    test::ViewComposeDoc doc;
    doc.Build(0, nullptr);
    OnPaper(doc.e);
    CDovidView v(&doc.e);
    v.Resize(600, 520);
    v.Info()->SetZoom(2.0);
    v.UpdateView();
    ASSERT_EQ(v.CanvasZoom(), 2.0);
    ASSERT_EQ(v.MergeZoom(), 1.0);
    auto check = [&] {
        CompositorPicture picture(doc.e);
        for (int y = 0; y < 520; ++y)
            for (int x = 0; x < 600; ++x)
                ASSERT_EQ(v.View()->PixelGet(x, y).Word(), picture.At(x / 2, y / 2)) << x << ", " << y;
    };
    check();
    CDovidLayer* paper = doc.e.LayerAt(0);
    test::Paint(paper->Img32(), 100, 90, 50, 45, TBpp32::FromWord(0xFF102030));
    paper->UpdateBoundRect();
    const NRECT edit(100 + paper->OfsX(), 90 + paper->OfsY(), 50, 45);
    v.AddDirty(&edit);
    v.UpdateViewPart(&edit);
    check();
}
