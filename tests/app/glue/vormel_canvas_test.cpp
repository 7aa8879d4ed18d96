#include <gtest/gtest.h>

#include "engine/input/event_mouse.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

using VormelCanvasFlow = CanvasFixture;

// A pen stroke through the pointer entry points paints, leaves one step, and undo and redo give back
// exactly the pixels before and after.
TEST_F(VormelCanvasFlow, PenStrokePaintsAndUndoRedoRestoreThePixels)
{
    const uint64_t blank = PixelHash();
    Drag(100, 100, 300, 200, T::TouchPen);
    const uint64_t painted = PixelHash();
    EXPECT_NE(painted, blank);
    EXPECT_NE(Pixel(200, 150), 0u);
    EXPECT_EQ(Undo().Count(), 1);
    EXPECT_EQ(LastUndoLabel(), "Brush");
    EXPECT_FALSE(canvas->Brushing());
    EXPECT_EQ(canvas->MouseDownCount(), 0u);

    EXPECT_TRUE(canvas->CanUndo());
    EXPECT_NE(canvas->OnUndo(), 0);
    EXPECT_EQ(PixelHash(), blank);
    EXPECT_TRUE(canvas->CanRedo());
    EXPECT_NE(canvas->OnRedo(), 0);
    EXPECT_EQ(PixelHash(), painted);
}

TEST_F(VormelCanvasFlow, CancelledStrokeLeavesNoUndoAndNoRedo)
{
    const uint64_t blank = PixelHash();
    Press(100, 100, T::TouchPen);
    for (int i = 1; i <= 6; ++i) {
        GlueClock::Advance(10);
        Move(100 + 20 * i, 100, T::TouchPen);
    }
    ASSERT_TRUE(canvas->Brushing());
    canvas->CancelActiveDrag();
    EXPECT_EQ(canvas->BrushCancelCount(), 1u);
    EXPECT_FALSE(canvas->Brushing());
    EXPECT_FALSE(Undo().CanRedo());
    EXPECT_FALSE(Undo().CanUndo());
    EXPECT_EQ(PixelHash(), blank);
}

TEST_F(VormelCanvasFlow, SelectToolDragMakesASelection)
{
    manager->Tool()->SetSelectRect();
    Drag(50, 60, 150, 160);
    EXPECT_FALSE(LastUndoLabel().empty());
    ASSERT_NE(E().CurrentSelect(), nullptr);
    EXPECT_NE(E().CurrentSelect()->img.PixelGet(100, 100), 0);
    EXPECT_EQ(E().CurrentSelect()->img.PixelGet(300, 300), 0);
}

TEST_F(VormelCanvasFlow, StrokeMovesAreNeverThinned)
{
    Press(100, 100, T::TouchPen);
    ASSERT_TRUE(canvas->Brushing());
    EXPECT_FALSE(manager->IgnoreMouseMove(canvas.get()));
    EXPECT_FALSE(manager->IgnoreMouseMove(canvas.get()));
    Release(100, 100, T::TouchPen);
    EXPECT_FALSE(manager->IgnoreMouseMove(canvas.get()));
    EXPECT_TRUE(manager->IgnoreMouseMove(canvas.get()));
}

// Steps of 120: a residue carries over, a large delta makes one step.
TEST_F(VormelCanvasFlow, WheelAccumulatesToWholeSteps)
{
    const double zoom = canvas->View()->Info()->Zoom();
    canvas->OnMouseWheel(256, 256, -119);
    EXPECT_EQ(canvas->View()->Info()->Zoom(), zoom);
    canvas->OnMouseWheel(256, 256, -1);
    const double out = canvas->View()->Info()->Zoom();
    EXPECT_NE(out, zoom);
    // One step back, not two.
    canvas->OnMouseWheel(256, 256, 240);
    EXPECT_EQ(canvas->View()->Info()->Zoom(), zoom);
    canvas->OnMouseWheel(256, 256, 119);
    EXPECT_EQ(canvas->View()->Info()->Zoom(), zoom);
}

TEST(VormelCanvas, OpensOnlyQvpDocuments)
{
    struct Case
    {
        const wchar_t* path;
        bool canOpen;
    };
    const Case cases[] = {{L"/tmp/a.QVP", true},
                          {L"/tmp/a.qvz", true},
                          {L"/tmp/a.qvi", false},
                          {L"/tmp/qvp", false},
                          {L"/tmp/a.qvp.png", false}};
    for (const Case& c : cases)
        EXPECT_EQ(VormelCanvas::CanOpenFile(c.path), c.canOpen)
            << std::string(c.path, c.path + wcslen(c.path));
}

TEST_F(VormelCanvasFlow, OpenFileRefusesQvzAndMissingFilesUntouched)
{
    Drag(100, 100, 200, 100, T::TouchPen);
    const uint64_t painted = PixelHash();
    EXPECT_FALSE(canvas->OpenFile(L"/nonexistent/a.qvz"));
    EXPECT_FALSE(canvas->OpenFile(L"/nonexistent/a.qvp"));
    EXPECT_EQ(PixelHash(), painted);
}

TEST_F(VormelCanvasFlow, DeactivationPutsThePointersAtRest)
{
    Press(100, 100, T::TouchFinger, 1);
    Press(200, 100, T::TouchFinger, 2);
    ASSERT_EQ(canvas->GetTouchCount(), 2);
    canvas->OnDeactivate();
    EXPECT_EQ(canvas->GetTouchCount(), 0);
    EXPECT_FALSE(canvas->MouseDown());
    EXPECT_EQ(canvas->MouseDownCount(), 0u);
}
