#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "tests/app/glue/canvas_fixture.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/view_overlay.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

using VormelRepaint = CanvasFixture;

TEST_F(VormelRepaint, ViewCacheIsRebuiltOnlyWhenItsKeyChanges)
{
    canvas->GetViewCache(256, 256, true);
    canvas->GetViewCache(256, 256, true);
    EXPECT_EQ(canvas->ViewCacheBuilds(), 1u);
    EXPECT_EQ(canvas->GetViewCache().Width(), 256); // 512 at a half
    EXPECT_EQ(canvas->GetViewCacheScale(), 0.5);

    canvas->View()->Info()->SetUseMirror(true);
    canvas->GetViewCache(256, 256, true);
    EXPECT_EQ(canvas->ViewCacheBuilds(), 2u);
    canvas->GetViewCache(256, 256, false);
    EXPECT_EQ(canvas->ViewCacheBuilds(), 3u);
    canvas->View()->Info()->SetUseMirror(false);

    Drag(100, 100, 200, 100, T::TouchPen);
    canvas->GetViewCache(256, 256, true);
    EXPECT_EQ(canvas->ViewCacheBuilds(), 4u);
    canvas->GetViewCache(512, 512, true);
    EXPECT_EQ(canvas->ViewCacheBuilds(), 5u);
}

// At a pixel ratio of 1.5 a 10 x 10 event at (3, 3) paints from (4, 4), 17 x 17 device pixels.
TEST_F(VormelRepaint, HighDpiRectangleCoversTheFractionalEdges)
{
    QImage target(800, 800, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(1.5);
    QPainter painter(&target);
    const NRECT r = canvas->QtRepaint(&painter, QRect(3, 3, 10, 10), true);
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.y, 4);
    EXPECT_EQ(r.width, 17);
    EXPECT_EQ(r.height, 17);

    const NRECT plain = canvas->QtRepaint(&painter, QRect(3, 3, 10, 10), false);
    EXPECT_EQ(plain.x, 3);
    EXPECT_EQ(plain.width, 10);

    manager->System()->repaintPart = 0;
    const NRECT whole = canvas->QtRepaint(&painter, QRect(3, 3, 10, 10), false);
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.width, canvas->View()->View()->Width());
}

namespace {

class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

// Across canvases every tenth request is a synchronous repaint; the rest are posted updates, which are
// not painted until the event loop runs.
TEST_F(VormelRepaint, EveryTenthRequestIsSynchronous)
{
    VormelCanvas second(manager.get(), canvas->Data());
    second.View()->Resize(kSide, kSide);
    CountingWidget widget;
    widget.resize(200, 200);
    widget.show();
    QCoreApplication::processEvents();
    widget.paints = 0;

    EXPECT_FALSE(canvas->QtCheckRepaint(&widget)); // nothing dirty: no request
    const int base = gQtCheckRepaintCount;
    int synchronous = 0;
    for (int i = 1; i <= 20; ++i) {
        VormelCanvas& c = i % 2 ? *canvas : second;
        c.View()->DisplayDirty().Push(c.View()->View(), 10, 10, 20, 20);
        const int before = widget.paints;
        EXPECT_TRUE(c.QtCheckRepaint(&widget));
        if (widget.paints != before) {
            ++synchronous;
            EXPECT_EQ((base + i) % 10, 0) << i;
        }
        NRECT left;
        EXPECT_FALSE(c.NeedRepaint(&left)); // the list was cleared
    }
    EXPECT_EQ(synchronous, 2);
}

TEST_F(VormelRepaint, PinchPreviewLeavesTheViewSettings)
{
    manager->System()->touchOptions[0] = manager->System()->touchOptions[1] = 0; // no taps
    CDovidViewInfo* info = canvas->View()->Info();
    const double zoom = info->Zoom(), rot = info->Rot(), vx = info->ViewX(), vy = info->ViewY();
    Press(200, 200, T::TouchFinger, 1);
    Press(300, 200, T::TouchFinger, 2);
    GlueClock::Advance(50);
    Move(150, 200, T::TouchFinger, 1);
    Move(350, 200, T::TouchFinger, 2); // the last pointer's move draws the preview
    EXPECT_EQ(info->Zoom(), zoom);
    EXPECT_EQ(info->Rot(), rot);
    EXPECT_EQ(info->ViewX(), vx);
    EXPECT_EQ(info->ViewY(), vy);
    canvas->OnTouchReleaseAll();
    EXPECT_NEAR(info->Zoom(), zoom * 2, 1e-9);
}

TEST_F(VormelRepaint, SizeCacheFollowsTheUndoHead)
{
    EXPECT_TRUE(canvas->UpdateSizeCache());
    EXPECT_FALSE(canvas->UpdateSizeCache());
    const uint64_t blank = canvas->SizeCache();
    EXPECT_GT(blank, 0u);
    Drag(100, 100, 300, 100, T::TouchPen);
    EXPECT_TRUE(canvas->UpdateSizeCache());
    canvas->OnUndo();
    EXPECT_FALSE(canvas->UpdateSizeCache());
}

// A view transform set from outside keeps its first anchor over a series of calls, previews at its own
// centre without touching the view settings, and applying it puts that anchor under the centre.
TEST_F(VormelRepaint, SetViewTransformKeepsItsAnchorUntilApplied)
{
    CDovidView* view = canvas->View();
    CDovidViewInfo* info = view->Info();
    info->SetView(0, 0);
    canvas->ApplyViewTransform(); // nothing set: nothing happens
    EXPECT_EQ(info->Zoom(), 1.0);

    canvas->SetViewTransform(200, 100, 1.5, 0);
    canvas->SetViewTransform(260, 120, 2.0, 0); // the anchor stays the image point under (200, 100)
    EXPECT_TRUE(canvas->ViewTransformSet());
    canvas->DrawMultiTouchMoveCPU();
    EXPECT_EQ(info->Zoom(), 1.0);
    EXPECT_EQ(info->ViewX(), 0);

    canvas->ApplyViewTransform();
    EXPECT_FALSE(canvas->ViewTransformSet());
    EXPECT_NEAR(info->Zoom(), 2.0, 1e-9);
    double cx, cy;
    view->ImageToClient(200, 100, cx, cy);
    EXPECT_NEAR(cx, 260, 1e-6);
    EXPECT_NEAR(cy, 120, 1e-6);
    double zoom, rot;
    canvas->GetPinchZoomRot(zoom, rot);
    EXPECT_EQ(zoom, 1.0);
    canvas->ApplyViewTransform(); // cleared: a second apply changes nothing
    EXPECT_NEAR(info->Zoom(), 2.0, 1e-9);
}

namespace {
int g_previews = 0;
void CountPreview()
{
    ++g_previews;
}
} // namespace

// Filter mode: the input controller previews through the callback over work copies of the active layer,
// shown-area or full-size, and ending it drops the copies and the callback.
TEST_F(VormelRepaint, FilterModeHoldsWorkCopiesUntilEnded)
{
    Drag(100, 100, 300, 100, T::TouchPen);
    CDovidViewFilter* filter = canvas->View()->Filter();
    CDovidEvent* event = canvas->Event();
    for (bool full : {false, true}) {
        g_previews = 0;
        if (full)
            canvas->BeginFilterModeFull(&CountPreview);
        else
            canvas->BeginFilterMode(&CountPreview);
        EXPECT_TRUE(event->ModeFilter()) << full;
        EXPECT_TRUE(filter->WorkActive()) << full;
        EXPECT_EQ(filter->WorkFull(), full);
        EXPECT_GT(filter->WorkNum(), 0) << full;
        event->CallModeFilterPreview();
        EXPECT_EQ(g_previews, 1) << full;

        canvas->EndFilterMode();
        EXPECT_TRUE(event->ModeEdit()) << full;
        EXPECT_FALSE(filter->WorkActive()) << full;
        EXPECT_EQ(filter->WorkNum(), 0) << full;
        event->CallModeFilterPreview();
        EXPECT_EQ(g_previews, 1) << full;
    }
}

// The handles of a floating transform in client pixels, appended, for the kind in progress only.
TEST_F(VormelRepaint, TransformAnchorsAreTheHandlesInClientPixels)
{
    using TPoint = CVector2<double>;
    Drag(100, 100, 300, 100, T::TouchPen);
    CDovidView* view = canvas->View();
    view->Info()->SetZoom(2.0);
    view->Info()->SetView(0, 0);
    CDovidViewFloating* f = view->Floating();
    std::vector<TPoint> out{{-1, -1}};
    EXPECT_FALSE(canvas->GetTransformAnchorRotate(out));
    EXPECT_FALSE(canvas->GetTransformAnchorFree(out));
    EXPECT_FALSE(canvas->GetTransformAnchorMesh(out));
    EXPECT_EQ(out.size(), 1u);

    auto expectClient = [&](const std::vector<TPoint>& image, size_t from) {
        ASSERT_EQ(out.size(), from + image.size());
        for (size_t i = 0; i < image.size(); ++i) {
            double cx, cy;
            view->ImageToClient(image[i].x, image[i].y, cx, cy);
            EXPECT_NEAR(out[from + i].x, cx, 1e-9) << i;
            EXPECT_NEAR(out[from + i].y, cy, 1e-9) << i;
        }
    };
    f->BeginTransform();
    std::vector<TPoint> image;
    f->GetTransformAnchor8(image);
    EXPECT_TRUE(canvas->GetTransformAnchorRotate(out));
    expectClient(image, 1);
    // At zoom 2 the handles lie twice as far apart as in the image.
    EXPECT_NEAR(std::hypot(out[2].x - out[1].x, out[2].y - out[1].y),
                2 * std::hypot(image[1].x - image[0].x, image[1].y - image[0].y), 1e-9);
    EXPECT_FALSE(canvas->GetTransformAnchorFree(out));
    EXPECT_FALSE(canvas->GetTransformAnchorMesh(out));
    f->EndTransform();

    out.assign(1, TPoint{-1, -1});
    f->BeginTransformFree();
    f->GetTransformAnchor4(image);
    EXPECT_FALSE(canvas->GetTransformAnchorRotate(out));
    EXPECT_TRUE(canvas->GetTransformAnchorFree(out));
    expectClient(image, 1);
    f->EndTransform();

    out.assign(1, TPoint{-1, -1});
    f->BeginTransformMesh();
    EXPECT_TRUE(canvas->GetTransformAnchorMesh(out));
    expectClient(f->State().mesh, 1);
    EXPECT_EQ(out.size(), 1u + size_t(f->MeshColumns() * f->MeshRows()));
    f->State().mesh.clear();
    out.assign(1, TPoint{-1, -1});
    EXPECT_TRUE(canvas->GetTransformAnchorMesh(out));
    EXPECT_EQ(out.size(), 1u);
    f->EndTransform();
}

TEST_F(VormelRepaint, ClientSnapshotCopiesTheViewImage)
{
    Drag(100, 100, 300, 100, T::TouchPen);
    canvas->OnUpdateView();
    const CImageView& shown = *canvas->View()->View();
    const CImage32& snapshot = canvas->GetViewCacheClient();
    ASSERT_EQ(snapshot.Width(), shown.Width());
    ASSERT_EQ(snapshot.Height(), shown.Height());
    EXPECT_EQ(snapshot.PixelGet(200, 100).Word(), shown.PixelGet(200, 100).Word());
    EXPECT_NE(snapshot.PixelGet(200, 100).Word(), snapshot.PixelGet(200, 300).Word());
}

// The queued overlay commands are drawn once, lines, then ellipses, then points, at their device pixels
// divided by the ratio; the list then keeps them as its saved copy and is empty for the next paint.
TEST_F(VormelRepaint, OverlayCommandsAreDrawnOnceAndSaved)
{
    CViewDrawList* list = ViewDrawCommand();
    list->Clear();
    CViewDrawCommand c;
    c.lines.push_back({4, 8, 36, 8, TBpp32::FromWord(0xFFFF0000)});       // red, logical row 4
    c.ellipses.push_back({40, 40, 60, 60, TBpp32::FromWord(0xFF00FF00)}); // green, logical 20..30
    c.pixels.push_back({70, 70, TBpp32::FromWord(0xFF0000FF)});           // blue, logical (35, 35)
    c.pixels.push_back({20, 8, TBpp32::FromWord(0xFFFFFFFF)});            // white, over the line
    list->Append(c);

    EXPECT_EQ(canvas->QtDrawLines(nullptr), 4u);
    EXPECT_EQ(list->Size(), 4u) << "counting draws nothing and keeps the list";

    QImage image(80, 80, QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        EXPECT_EQ(canvas->QtDrawLines(&painter), 4u);
    }
    EXPECT_EQ(list->Size(), 0u);
    const auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(at(2 * 6, 2 * 4), 0xFF0000u);
    EXPECT_EQ(at(2 * 10, 2 * 4), 0xFFFFFFu) << "points come after lines";
    EXPECT_EQ(at(2 * 20, 2 * 25), 0x00FF00u) << "the ellipse's left edge";
    EXPECT_EQ(at(2 * 25, 2 * 25), 0u) << "an outline, not filled";
    EXPECT_EQ(at(2 * 35, 2 * 35), 0x0000FFu);

    EXPECT_EQ(canvas->QtDrawLines(nullptr), 0u);
    list->Pop();
    EXPECT_EQ(list->Size(), 4u) << "the saved copy holds what was drawn";
    list->Clear();
}
