/*
 * Drives the tiled preview widget and its dialog against small canvases built in memory. A test
 * points main.active at a canvas; updateImage() then fetches that document into the tile and
 * reports whether it took a new one, and updateView() lays the tile out over the widget. Results
 * are read back as pixels from Tile() and View(), so the two calls have to run in that order. The
 * canvases are locals of the test bodies, and main.active is a plain pointer that must not be used
 * after they go.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_canvas_tiled.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class CanvasTiled : public vesk::test::UiTest
{
protected:
    // The single coloured pixel at (0, 0) marks the origin of a tile, so a test can find the grid
    // by looking for that colour.
    std::unique_ptr<WidgetCanvas> Canvas(int w, int h, TBpp32 corner)
    {
        auto c = std::make_unique<WidgetCanvas>(nullptr);
        c->Initialize(w, h, 72, kLayer32Bpp);
        c->Canvas()->Engine()->ActiveLayer()->Img32().PixelSet(0, 0, corner);
        c->Canvas()->Engine()->PushEditID();
        return c;
    }

    vesk::test::CActiveCanvasOnly main;
};

TEST_F(CanvasTiled, TilesTheActiveDocumentAndFollowsIt)
{
    // TBpp32 takes blue first and red third: (0, 0, 255, 255) is opaque red.
    const TBpp32 red(0, 0, 255, 255), blue(255, 0, 0, 255);
    auto a = Canvas(16, 12, red);
    main.active = a.get();
    WidgetCanvasTiled w(nullptr);
    w.resize(50, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.updateImage());
    EXPECT_FALSE(w.updateImage()); // nothing changed
    ASSERT_EQ(w.Tile().Width(), 16);
    w.updateView();
    // The corner pixel repeats every tile.
    EXPECT_EQ(w.View().PixelGet(0, 0), red);
    EXPECT_EQ(w.View().PixelGet(16, 12), red);
    EXPECT_EQ(w.View().PixelGet(32, 24), red);

    // A drag of 10.6 pixels moves the grid by 11.
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Built by hand because QTest::mouseMove takes whole pixels: 15.6 - 5 = 10.6 rounds to 11,
    // where truncation would give 10.
    QMouseEvent move(QEvent::MouseMove, QPointF(15.6, 5), QPointF(15.6, 5), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(16, 5));
    EXPECT_EQ(w.offsetX(), 11);
    EXPECT_EQ(w.View().PixelGet(11, 0), red);
    // With the origin at 11, column 0 shows column 5 of the tile to the left.
    EXPECT_NE(w.View().PixelGet(0, 0), red);

    // 300 %: tiles three times as large from the same origin.
    w.zoom = 3;
    w.updateView();
    EXPECT_EQ(w.View().PixelGet(11, 0), red);
    // One document pixel now covers 3 x 3, so the corner spans columns 11 to 13 and rows 0 to 2.
    // The next tile down starts at 12 * 3 = 36; row 12 is still inside the first.
    EXPECT_EQ(w.View().PixelGet(13, 2), red);
    EXPECT_EQ(w.View().PixelGet(11, 36), red);
    EXPECT_NE(w.View().PixelGet(11, 12), red);

    // Another active canvas is picked up.
    auto b = Canvas(16, 12, blue);
    main.active = b.get();
    EXPECT_TRUE(w.updateImage());
    w.zoom = 1;
    w.updateView();
    // The dragged offset of 11 survives the change of canvas.
    EXPECT_EQ(w.View().PixelGet(11, 0), blue);
}

TEST_F(CanvasTiled, LargeDocumentsShowGreyTiles)
{
    // The sizes sit on either side of the limit: 1024 x 1024 is still tiled in full, one more
    // column is too large.
    const struct
    {
        int w, h;
        bool large;
    } cases[] = {{1024, 1024, false}, {1025, 1024, true}};
    for (const auto& c : cases) {
        auto doc = Canvas(c.w, c.h, TBpp32(0, 0, 255, 255));
        main.active = doc.get();
        WidgetCanvasTiled w(nullptr);
        w.resize(300, 200);
        ASSERT_TRUE(w.updateImage());
        EXPECT_EQ(w.tooLarge(), c.large) << c.w;
        if (!c.large) {
            EXPECT_EQ(w.Tile().Width(), 1024);
            continue;
        }
        EXPECT_EQ(w.Tile().Width(), 32);
        EXPECT_EQ(w.Tile().PixelGet(5, 5), TBpp32::FromWord(0xFFE0E0E0u));
        w.show();
        w.updateView();
        // The message darkens the grey where it is drawn; the far corner stays plain grey.
        bool darker = false;
        for (int x = 8; x < 150 && !darker; ++x)
            for (int y = 8; y < 30 && !darker; ++y)
                darker = w.View().PixelGet(x, y).r < 0xC0;
        EXPECT_TRUE(darker);
        EXPECT_EQ(w.View().PixelGet(290, 190), TBpp32::FromWord(0xFFE0E0E0u));
    }
}

TEST_F(CanvasTiled, TheDialogHidesWithoutAnActiveCanvas)
{
    auto a = Canvas(16, 16, TBpp32(0, 0, 255, 255));
    main.active = a.get();
    DialogCanvasTiled* d = GetDialogCanvasTiled();
    ASSERT_EQ(d, gDialogCanvasTiled);
    EXPECT_EQ(GetDialogCanvasTiled(), d);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    // Just the pointer changes here, so the dialog has to notice by itself while qWait runs the
    // event loop.
    main.active = nullptr;
    QTest::qWait(1300);
    EXPECT_FALSE(d->isVisible());
    // The dialog is one shared instance; its destruction must clear the global, or the next caller
    // would get a dangling pointer.
    delete d;
    EXPECT_EQ(gDialogCanvasTiled, nullptr);
}

// While the input thread has queued input the document is mid-stroke: the preview waits for the next tick.
TEST_F(CanvasTiled, WaitsWhileTheInputThreadWorks)
{
    CDovidSystem* s = AM()->System();
    const int eventThread = s->eventThread;
    s->eventThread = 1;
    auto a = Canvas(16, 16, TBpp32(0, 0, 255, 255));
    main.active = a.get();
    VormelCanvasThread* t = a->Thread();
    ASSERT_NE(t, nullptr);
    // Pausing before the push keeps the event queued, so Processing() cannot turn false before it
    // is checked.
    t->SetPause(true);
    t->Push(VormelCanvasThread::EventUndo);
    ASSERT_TRUE(t->Processing());
    WidgetCanvasTiled w(nullptr);
    w.resize(40, 40);
    EXPECT_FALSE(w.updateImage());
    t->SetPause(false);
    t->Push(VormelCanvasThread::EventRedo);
    // Allows the thread about 200 * 5 = 1000 ms to drain its queue and stops early once it has.
    for (int i = 0; i < 200 && t->Processing(); ++i)
        QTest::qWait(5);
    ASSERT_FALSE(t->Processing());
    EXPECT_TRUE(w.updateImage());
    s->eventThread = eventThread;
}

} // namespace
