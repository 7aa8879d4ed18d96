#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/view/view.h"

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
    // The document is larger than the client, so no outside colour shows at zoom 1... but no tile is
    // drawn yet, so the whole client shows the outside colour of the unrotated canvas image.
    EXPECT_EQ(v.View()->PixelGet(0, 0).Word(), kOutside);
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

// Widgets need a widget application; a program that already made a plain GUI one cannot have scroll bars.
bool WidgetApp()
{
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

TEST_F(ViewRedraw, ScrollBarsFollowAndDriveTheOffset)
{
    if (!WidgetApp()) GTEST_SKIP() << "no widget application in this program";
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
    if (!WidgetApp()) GTEST_SKIP() << "no widget application in this program";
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

// A redraw thread, a thread marking edits dirty and redrawing them, and a painter taking the display
// list, all at once: the painter only ever reads the client image under the list's mutex, and the final
// picture is that of a sequential redraw.
TEST_F(ViewRedraw, RedrawsDirtyMarksAndThePainterRunTogether)
{
    info.SetRot(0.3);
    std::atomic<bool> stop{false};
    std::atomic<int> painted{0};
    std::thread painter([&] {
        while (!stop.load()) {
            std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
            if (v.DisplayDirty().Size() == 0) continue;
            const NRECT r = v.DisplayDirty().Rect(v.View());
            if (!r.IsNull()) painted += int(v.View()->PixelGet(r.x, r.y).a != 0);
            v.DisplayDirty().Clear();
        }
    });
    std::thread redraw([&] {
        for (int i = 0; i < 20; ++i)
            v.UpdateView();
    });
    std::thread edits([&] {
        for (int i = 0; i < 40; ++i) {
            v.AddDirty(i * 20, i * 10, 30, 30);
            v.UpdateViewPart(i * 20, i * 10, 30, 30, CUpdateViewState());
        }
    });
    redraw.join();
    edits.join();
    stop = true;
    painter.join();
    EXPECT_GT(painted.load(), 0);

    CImage32 together;
    together.Copy(v.View());
    v.UpdateView();
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5)
            ASSERT_EQ(together.PixelGet(x, y).Word(), v.View()->PixelGet(x, y).Word()) << x << "," << y;
}

} // namespace
