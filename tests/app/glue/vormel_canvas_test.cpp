#include <gtest/gtest.h>

#include "app/strings/engine_texts.h"
#include "app/strings/translation.h"
#include "engine/command/canvas_command.h"
#include "engine/input/event_mouse.h"
#include "engine/view/view_floating.h"
#include "formats/autosave/auto_save.h"
#include "formats/oplog/oplog.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_save.h"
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

// The start-up list gives every document an operation log; a recorded stroke lands in it, and a stroke
// cancelled by a second finger leaves no open stroke behind.
TEST_F(VormelCanvasFlow, OperationLogHoldsTheStroke)
{
    auto* log = dynamic_cast<CTimelapseOpLog*>(canvas->Timelapse().Log());
    ASSERT_NE(log, nullptr);
    canvas->Timelapse().SetRecording(true);
    Drag(100, 100, 300, 200, T::TouchPen);
    size_t strokes = 0;
    for (const TimelapseEvent& ev : log->Events())
        if (ev.type == uint8_t(TimelapseEventType::BrushStroke)) ++strokes;
    EXPECT_EQ(strokes, 1u);
    EXPECT_FALSE(log->StrokeActive());
}

// The engine's texts come from the string tables once a manager exists: a new layer in a Japanese run
// takes its name from the Japanese table.
TEST_F(VormelCanvasFlow, JapaneseRunNamesANewLayerFromTheTable)
{
    const std::wstring english = E().AddLayer32(false, false)->Name();
    const vesk::NLanguage language = Trans()->Language();
    const bool translate = Trans()->DoTranslate();
    Trans()->SetLanguage(vesk::NLanguage(1));
    Trans()->SetDoTranslate(true);
    const std::wstring japanese = E().AddLayer32(false, false)->Name();
    const std::wstring expected = Trans_Str(kStrLayer);
    Trans()->SetLanguage(language);
    Trans()->SetDoTranslate(translate);
    EXPECT_NE(japanese, english);
    EXPECT_EQ(japanese.rfind(expected, 0), 0u) << "a name starting with the table's text";
    EXPECT_NE(expected.find_first_not_of(L"Layer 0123456789"), std::wstring::npos);
}

// A pass runs in slices on the fake clock while the document rests (started, layers ..., committed); a copy
// of the file resumed on another canvas is the live document.
TEST_F(VormelCanvasFlow, AutoSaveSlicesAndACopyResumesAsTheLiveDocument)
{
    PXVSaveInfo saveInfo;
    ASSERT_TRUE(canvas->SetupAutoSaveFromEngine(AutoSavePath("1_auto_save_path.txt"),
                                                AutoSavePath("1_auto_save.qvz"), &saveInfo));
    Drag(100, 100, 300, 200, T::TouchPen);
    DovidPXVAutoSave& a = *canvas->Data()->AutoSave();
    std::vector<int> slices;
    for (int i = 0; i < 50 && (slices.empty() || slices.back() != DovidPXVAutoSave::kSliceCommitted); ++i) {
        GlueClock::Advance(DovidPXVAutoSave::kSaveIntervalMs);
        if (a.NeedProcess(&E(), &Undo())) slices.push_back(a.Process(&E(), &Undo()));
    }
    ASSERT_GE(slices.size(), 2u);
    EXPECT_EQ(slices.front(), DovidPXVAutoSave::kSlicePassStarted);
    EXPECT_EQ(slices.back(), DovidPXVAutoSave::kSliceCommitted);
    for (size_t i = 1; i + 1 < slices.size(); ++i)
        EXPECT_EQ(slices[i], DovidPXVAutoSave::kSliceLayers) << i;

    const nstring copy = AutoSavePath("copy.qvz");
    ASSERT_TRUE(canvas->SaveQvzAs(copy));
    VormelCanvas resumed(manager.get());
    PXVOpenInfo info;
    ASSERT_TRUE(resumed.ResumeAutoSave(AutoSavePath("2_auto_save_path.txt"), copy, nullptr, &info));
    ASSERT_NE(resumed.Engine()->ActiveLayer(), nullptr);
    const uint64_t live = PixelHash();
    const CImageTile32& img = resumed.Engine()->ActiveLayer()->Img32();
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            h = (h ^ img.PixelGet(x, y).Word()) * 1099511628211ull;
    EXPECT_EQ(h, live);
    resumed.CloseAutoSaveAsFinalize();
    canvas->CloseAutoSaveAsFinalize();
}

// A resampled canvas leaves its pen layer to be redrawn gradually; the controller's timer ticks finish it
// and report the finish once, with the strokes redrawn at their new place.
TEST_F(VormelCanvasFlow, TimerTicksFinishAResampledPenLayer)
{
    CDovidLayer* penLayer = E().AddLayerPen(false, false);
    ASSERT_NE(penLayer, nullptr);
    E().SetActiveByID(penLayer->ID());
    Drag(100, 100, 400, 100, T::TouchPen);
    ASSERT_FALSE(penLayer->Pen().Drawing());
    ASSERT_NE(penLayer->Img32().PixelGet(250, 100).a, 0);

    ASSERT_TRUE(EventCanvasResample(canvas->Event(), kSide / 2, kSide / 2, 350, kResampleStandard, nullptr));
    penLayer = E().ActiveLayer();
    ASSERT_TRUE(penLayer->IsPen());
    ASSERT_TRUE(penLayer->Pen().Drawing());

    int32_t finished = 0;
    int ticks = 0;
    for (; ticks < 200 && penLayer->Pen().Drawing(); ++ticks) {
        bool longHold = false, repaint = false;
        const int32_t flags = canvas->OnTimer(longHold, repaint);
        EXPECT_TRUE(repaint);
        EXPECT_FALSE(longHold);
        finished |= flags & DOVID_UPDATE_LAYER_R;
        GlueClock::Advance(100);
    }
    EXPECT_FALSE(penLayer->Pen().Drawing()) << "not finished after " << ticks << " ticks";
    EXPECT_EQ(finished, DOVID_UPDATE_LAYER_R);
    // The stroke at half the size: on its new line, nothing left on its old one.
    EXPECT_NE(penLayer->Img32().PixelGet(125, 50).a, 0);
    EXPECT_EQ(penLayer->Img32().PixelGet(125, 100).a, 0);
    bool longHold = false, repaint = false;
    EXPECT_EQ(canvas->OnTimer(longHold, repaint) & DOVID_UPDATE_LAYER_R, 0);
}

// Undo inside a floating transform steps the transform back, not the document: a moved transform goes
// back to its start first, and the next undo ends the transform with the pixels where they were.
TEST_F(VormelCanvasFlow, UndoDuringAFloatingTransformStepsTheTransformBack)
{
    Drag(100, 100, 300, 100, T::TouchPen);
    ASSERT_EQ(Undo().Count(), 1);
    const uint64_t painted = PixelHash();
    CDovidViewFloating* f = canvas->View()->Floating();
    f->BeginTransform();
    ASSERT_TRUE(canvas->CanTransformUndo());
    EXPECT_FALSE(canvas->CanRedo());
    f->PushUndo(); // as a drag does before it moves the transform
    f->SetTransformOfsX(40);

    EXPECT_EQ(canvas->OnUndo(), DOVID_UPDATE_CHILD);
    EXPECT_TRUE(canvas->CanTransformUndo()); // back at the start, still transforming
    EXPECT_EQ(f->TransformOfsX(), 0);

    EXPECT_EQ(canvas->OnUndo(), DOVID_UPDATE_CHILD);
    EXPECT_FALSE(canvas->CanTransformUndo());
    EXPECT_EQ(PixelHash(), painted);
    EXPECT_EQ(Undo().Count(), 1); // the stroke's step is untouched
    EXPECT_FALSE(Undo().CanRedo());
}

// Pixels received for another layer land there as an undo step; the active layer and unknown ids are
// refused untouched.
TEST_F(VormelCanvasFlow, ReceivedLayerPixelsAreAnUndoableStep)
{
    CDovidLayer* active = E().ActiveLayer();
    CDovidLayer* other = E().AddLayer32(false, false);
    ASSERT_NE(other, nullptr);
    E().SetActiveByID(active->ID());
    const int otherId = other->ID();
    CImage32 image;
    ASSERT_TRUE(image.Resize(20, 10));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.PixelSet(x, y, TBpp32::FromWord(0xFF336699));
    const size_t steps = size_t(Undo().Count());
    const uint64_t edits = E().EditID();

    EXPECT_EQ(canvas->OnReceiveLayer(active->ID(), image, 5, 5), 0);
    EXPECT_EQ(canvas->OnReceiveLayer(987654, image, 5, 5), 0);
    EXPECT_EQ(size_t(Undo().Count()), steps);
    EXPECT_EQ(active->Img32().PixelGet(10, 10).Word(), 0u);

    // Partly outside the document: the part inside is written and kept.
    EXPECT_NE(canvas->OnReceiveLayer(otherId, image, kSide - 10, 40), 0);
    EXPECT_EQ(other->Img32().PixelGet(kSide - 1, 45).Word(), 0xFF336699u);
    EXPECT_EQ(other->Img32().PixelGet(kSide - 11, 45).Word(), 0u);
    EXPECT_EQ(size_t(Undo().Count()), steps + 1);
    EXPECT_GT(E().EditID(), edits); // the auto-save and the view cache see the change

    canvas->OnUndo();
    EXPECT_EQ(E().FindLayerByID(otherId)->Img32().PixelGet(kSide - 1, 45).Word(), 0u);
    canvas->OnRedo();
    EXPECT_EQ(E().FindLayerByID(otherId)->Img32().PixelGet(kSide - 1, 45).Word(), 0xFF336699u);
}
