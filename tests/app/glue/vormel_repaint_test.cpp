#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/glue/canvas_fixture.h"
#include "vesk/image/image_view.h"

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
