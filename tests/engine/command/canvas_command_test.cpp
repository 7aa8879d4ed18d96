/*
 * Runs the canvas-wide commands (trim, rotate, resample, resize, channel mode, guides, draft
 * deletion, rasterizing) on a fixture document and checks the pixels, the undo labels and the
 * history they leave. Refusals are tested as closely as successes: a command that is cancelled,
 * fails or finds the controller busy must leave the layers, the step count and the redo state as
 * they were. Tests mostly compare text snapshots of the document taken before and after a command.
 * Some install a process-wide hook or clock, which has to be removed again before the next test.
 */
#include "engine/command/canvas_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/command/layer_fill.h"
#include "engine/command/layer_flip.h"
#include "engine/command/layer_property.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/select/select_command.h"
#include "engine/select/select_shape.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/support/address_space.h"

namespace vesk::test {
namespace {

using CanvasFixture = LayerCommandFixture;

// The document without its selections: whole-document snapshots restore the selections' pixels, which
// the trim tests compare themselves.
std::string Layers(const CanvasFixture& f)
{
    // The selections are written after the layers in the state text, so cutting at the first
    // "select " leaves the part that comes before them.
    const std::string s = f.State();
    return s.substr(0, s.find("select "));
}

// Writes into the current selection directly rather than through a select command, so it adds no
// undo step to the counts the tests compare. Pixels already selected outside r stay selected.
void SelectRect(CanvasFixture& f, const NRECT& r, int type)
{
    CDovidSelect* s = f.e.CurrentSelect();
    FillRect(s->img, r, TBpp8(255));
    s->type = type;
}

// Makes the trim of an 8-bit layer throw for as long as the object lives. The hook is static and
// shared by all engines, so the destructor clears it even when a test leaves its scope early.
struct ThrowingTrim
{
    ThrowingTrim()
    {
        CDovidEngine::trimTaskHook = [](const CDovidLayer* l) {
            if (l->Is8Bpp()) throw std::runtime_error("trim");
        };
    }
    ~ThrowingTrim() { CDovidEngine::trimTaskHook = nullptr; }
};

TEST(CanvasCommand, TrimCropsToTheSelectionBounds)
{
    struct Case
    {
        const char* name;
        int type;
        bool keepsSelection;
    };
    const Case cases[] = {
        {"rectangle", CDovidSelect::TypeRect, false},
        {"free form", CDovidSelect::TypeFree, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        // The selection starts at (30, 20), so this pixel must be found at (40 - 30, 30 - 20) =
        // (10, 10) after the trim.
        Put(f.Layer(L"32bit")->Img32(), 40, 30, TBpp32::FromWord(0xFF112233));
        SelectRect(f, NRECT(30, 20, 50, 40), c.type);
        EXPECT_TRUE(EventTrim(f.event, true, nullptr));
        EXPECT_EQ(f.Last(), "Trimming");
        EXPECT_EQ(f.e.Width(), 50);
        EXPECT_EQ(f.e.Height(), 40);
        EXPECT_TRUE(f.e.IsEdit());
        EXPECT_EQ(f.Layer(L"32bit")->Img32().PixelGet(10, 10).Word(), 0xFF112233u);
        // A rectangular selection is used up by the trim, as it would cover the whole new canvas.
        // A free form one is kept and moved with the crop, so its corners now lie at (0, 0) and
        // (49, 39).
        EXPECT_EQ(f.e.CurrentSelect()->HasContent(), c.keepsSelection);
        if (c.keepsSelection) {
            EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(0, 0), 255);
            EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(49, 39), 255);
        }
    }
}

TEST(CanvasCommand, RefusedTrimLeavesDocumentAndHistory)
{
    struct Case
    {
        const char* name;
        bool select;
        bool busy;
        bool failTask;
    };
    const Case cases[] = {
        {"empty selection", false, false, false},
        {"busy controller", true, true, false},
        {"a layer task failed", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        Put(f.Layer(L"8bit")->Img8(), 200, 200, 90);
        if (c.select) SelectRect(f, NRECT(10, 10, 20, 20), CDovidSelect::TypeRect);
        const std::string before = Layers(f);
        const int steps = f.undo.Count();
        if (c.busy) {
            ASSERT_TRUE(f.event->TryBusy());
        }
        {
            // The hook exists only inside this scope and only for the failing case, so the
            // snapshots below are taken with trimming back to normal.
            std::unique_ptr<ThrowingTrim> hook(c.failTask ? new ThrowingTrim : nullptr);
            EXPECT_FALSE(EventTrim(f.event, true, nullptr));
        }
        EXPECT_EQ(Layers(f), before);
        EXPECT_EQ(f.undo.Count(), steps);
        // A rollback must not leave the abandoned step behind as something to redo.
        EXPECT_FALSE(f.undo.CanRedo());
        // A trim that finds the controller busy must not release a flag it did not take, while one
        // that fails halfway must release its own.
        EXPECT_EQ(f.event->Busy(), c.busy);
        if (c.busy) f.event->EndBusy();
        if (c.failTask) {
            // The failed trim must also leave the selection in place, which Layers does not cover.
            EXPECT_EQ(f.e.CurrentSelect()->img.PixelGet(15, 15), 255);
        }
    }
}

TEST(CanvasCommand, RotateKindsRecordTheirLabelAndTurn)
{
    struct Case
    {
        TCanvasRotateType kind;
        const char* label;
        int x, y; // where the pixel at (0, 0) of a 256 x 256 canvas ends
    };
    // On a canvas of side 256 a right turn sends (x, y) to (255 - y, x), so the corner pixel goes
    // to (255, 0). A left turn sends it to (y, 255 - x), that is (0, 255).
    const Case cases[] = {
        {kCanvasRotateRight, "Rotate (Right)", 255, 0},
        {kCanvasRotateLeft, "Rotate (Left)", 0, 255},
        {kCanvasRotate180, "Rotate (180deg)", 255, 255},
        {kCanvasRotateMirror, "Rotate (Mirror)", 255, 0},
        {kCanvasRotateUpsideDown, "Rotate (Upside Down)", 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CanvasFixture f;
        Put(f.Layer(L"32bit")->Img32(), 0, 0, TBpp32::FromWord(0xFF0000FF));
        EventRotate(f.event, c.kind, nullptr);
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_EQ(f.Layer(L"32bit")->Img32().PixelGet(c.x, c.y).Word(), 0xFF0000FFu);
        EXPECT_TRUE(f.e.IsEdit());
    }
    CanvasFixture f;
    const std::string before = f.State();
    // A value that is none of the five kinds does nothing, and in particular records no empty undo
    // step.
    EventRotate(f.event, TCanvasRotateType(5), nullptr);
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(f.State(), before);
}

TEST(CanvasCommand, ResampleSetsSizeAndResolutionOrRollsBack)
{
    CanvasFixture f;
    // Both start at a value the command is not expected to report, so a change shows that it
    // filled them in.
    uint64_t snap = UINT64_MAX, run = UINT64_MAX;
    EXPECT_TRUE(EventCanvasResample(f.event, 128, 64, 300, kResampleStandard, &snap, &run, nullptr));
    EXPECT_EQ(f.Last(), "Resolution");
    EXPECT_EQ(f.e.Width(), 128);
    EXPECT_EQ(f.e.Height(), 64);
    EXPECT_EQ(f.e.Dpi(), 300);
    EXPECT_NE(snap, UINT64_MAX);
    EXPECT_NE(run, UINT64_MAX);

    // A cancelled resample leaves the document and the history as they were.
    CanvasFixture g;
    g.Layer(L"32bit")->Img32().Fill(TBpp32::FromWord(0xFF00FF00));
    const std::string before = Layers(g);
    const TProgressCallback cancel = [](CCallbackInfo) { return false; };
    // Every report passes the progress throttle.
    static std::atomic<uint64_t> tick{0};
    // Each reading moves the clock on by 1000, so reports are not held back for coming too soon
    // and the cancelling callback is reached. The counter is static so that a lambda without
    // captures can use it.
    CCallbackInfo::SetClock([] { return tick += 1000; });
    EXPECT_FALSE(EventCanvasResample(g.event, 512, 512, 1200, kResampleStandard, cancel));
    // The clock is shared by the whole process, so it is put back before the checks and before
    // other tests run.
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(Layers(g), before);
    EXPECT_EQ(g.undo.Count(), 0);
    EXPECT_FALSE(g.undo.CanRedo());
}

// A canvas trimmed to 34 x 1 keeping what the trim cropped, so that its painted 256 x 256 layers reach far
// past it: a resample multiplies their sides by the canvas's.
void TrimKeepingTheLayers(CanvasFixture& f)
{
    CImageTile32& paint = f.Layer(L"32bit")->Img32();
    // Red and green hold the pixel's own x and y, so a pixel that ends up in the wrong place
    // changes the snapshot.
    for (int y = 0; y < paint.height; y += 3)
        for (int x = 0; x < paint.width; x += 5)
            paint.PixelSet(x, y, TBpp32(uint8_t(x), uint8_t(y), 7, 255));
    Put(f.Layer(L"8bit")->Img8(), 200, 200, 90);
    SelectRect(f, NRECT(0, 0, 34, 1), CDovidSelect::TypeRect);
    // Passing false keeps the pixels outside the new canvas. An ASSERT here returns only from this
    // helper, so callers have to check for a fatal failure themselves.
    ASSERT_TRUE(EventTrim(f.event, false, nullptr));
    ASSERT_EQ(f.e.Width(), 34);
    ASSERT_EQ(f.e.Height(), 1);
    ASSERT_GT(f.Layer(L"32bit")->Width(), 34);
}

// Resampled to the largest canvas the size dialogs offer, the 32-bit layer alone would need more than the
// machine has with its swap: the resample is refused before it takes anything, the document and its
// history are as they were, and a resample that fits still works.
TEST(CanvasCommand, ResampleBeyondTheMachinesMemoryIsRefusedBeforeItBegins)
{
    constexpr int kLargestSide = 20000;
    CanvasFixture f;
    TrimKeepingTheLayers(f);
    if (HasFatalFailure()) return;
    const CDovidLayer* paint = f.Layer(L"32bit");
    // Computed in double because the figures overflow an int: 256 * 20000 / 34 is about 150,588
    // wide and 256 * 20000 is 5,120,000 high, which at four bytes a pixel comes to roughly 3.1
    // terabytes.
    const double scaled = double(paint->Width()) * kLargestSide / f.e.Width() * double(paint->Height()) *
                          kLargestSide / f.e.Height() * 4;
    // The test only means something where the resample cannot fit, so it stops here on a machine
    // with more memory than that.
    ASSERT_GT(scaled, double(MachineMemory()));
    const std::string before = Layers(f);
    const int steps = f.undo.Count(), dpi = f.e.Dpi();

    // A resample that went ahead would report its progress; the report cancels it, so that a refusal
    // that does not come first cannot take the machine's memory on its way to failing.
    static std::atomic<uint64_t> tick{0};
    CCallbackInfo::SetClock([] { return tick += 1000; });
    static std::atomic<bool> begun{false};
    // The static flag keeps its value when the test is repeated in one process, so it is cleared
    // before each run.
    begun = false;
    const TProgressCallback watch = [](CCallbackInfo) {
        begun = true;
        return false;
    };
    const bool resampled =
        EventCanvasResample(f.event, kLargestSide, kLargestSide, 350, kResampleStandard, watch);
    CCallbackInfo::SetClock(nullptr);

    EXPECT_FALSE(resampled);
    EXPECT_FALSE(begun.load());
    EXPECT_EQ(f.e.Width(), 34);
    EXPECT_EQ(f.e.Height(), 1);
    EXPECT_EQ(f.e.Dpi(), dpi);
    EXPECT_EQ(Layers(f), before);
    EXPECT_EQ(f.undo.Count(), steps);
    EXPECT_FALSE(f.undo.CanRedo());
    // Only twice the canvas in each direction, so the same layers fit. This shows that the refusal
    // left the document and its controller usable.
    EXPECT_TRUE(EventCanvasResample(f.event, 68, 2, 350, kResampleStandard, nullptr));
    EXPECT_EQ(f.e.Width(), 68);
    EXPECT_EQ(f.e.Height(), 2);
}

// On a document whose layers reach past the canvas, a resample cancelled at its first progress report
// leaves every image of every layer as it was, at its size, the images a kind leaves empty included; each
// canvas command's undo gives back the document before it and its redo the one after it.
TEST(CanvasCommand, CanvasCommandsOnLayersBeyondTheCanvasGiveBackEveryImage)
{
    static std::atomic<uint64_t> tick{0};
    const TProgressCallback cancel = [](CCallbackInfo) { return false; };
    struct Case
    {
        const char* name;
        std::function<bool(CanvasFixture&)> command;
        bool cancelled;
    };
    // Each command returns whether it went through. EventRotate's cases return true themselves so
    // that they fit the same signature.
    const Case cases[] = {
        {"resample cancelled",
         [&cancel](CanvasFixture& f) {
             return EventCanvasResample(f.event, 68, 30, 350, kResampleStandard, cancel);
         },
         true},
        {"resample",
         [](CanvasFixture& f) {
             return EventCanvasResample(f.event, 51, 29, 350, kResampleStandard, nullptr);
         },
         false},
        {"resample nearest",
         [](CanvasFixture& f) { return EventCanvasResample(f.event, 68, 2, 350, kResampleNearest, nullptr); },
         false},
        {"resize", [](CanvasFixture& f) { return EventCanvasResize(f.event, 4, 60, 20, false, nullptr); },
         false},
        {"resize cropping",
         [](CanvasFixture& f) { return EventCanvasResize(f.event, 4, 60, 20, true, nullptr); }, false},
        {"turn",
         [](CanvasFixture& f) {
             EventRotate(f.event, kCanvasRotateRight, nullptr);
             return true;
         },
         false},
        {"flip",
         [](CanvasFixture& f) {
             EventRotate(f.event, kCanvasRotateMirror, nullptr);
             return true;
         },
         false},
    };
    CCallbackInfo::SetClock([] { return tick += 1000; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        TrimKeepingTheLayers(f);
        // Leaves the loop rather than the test, so the clock is still put back after it.
        if (HasFatalFailure()) break;
        const std::string before = Layers(f);
        const int steps = f.undo.Count();
        EXPECT_EQ(c.command(f), !c.cancelled);
        if (c.cancelled) {
            EXPECT_EQ(Layers(f), before);
            EXPECT_EQ(f.undo.Count(), steps);
            // A cancelled command has recorded no step, so an undo here would take back the trim
            // from the setup instead.
            continue;
        }
        const std::string after = Layers(f);
        // Undo comes first and redo second, each compared with its own snapshot, so a record that
        // restores one direction but spoils the other is noticed.
        f.Undo();
        EXPECT_EQ(Layers(f), before) << "undo";
        int type = -1;
        CDovidUndoAct::Redo(&f.e, &f.undoView, &f.undo, type);
        EXPECT_EQ(Layers(f), after) << "redo";
    }
    CCallbackInfo::SetClock(nullptr);
}

// Another operation holding the controller (a filter, a fill) owns the document: a canvas-wide command
// asked for meanwhile changes and records nothing, and leaves the flag to its holder.
TEST(CanvasCommand, CanvasCommandsLeaveABusyDocumentAlone)
{
    // The rotate cases return false themselves because their call gives no result to test. For
    // them the checks on layers, width and history carry the whole test.
    const std::pair<const char*, std::function<bool(CanvasFixture&)>> cases[] = {
        {"turn",
         [](CanvasFixture& f) {
             EventRotate(f.event, kCanvasRotateRight, nullptr);
             return false;
         }},
        {"flip",
         [](CanvasFixture& f) {
             EventRotate(f.event, kCanvasRotateMirror, nullptr);
             return false;
         }},
        {"resample",
         [](CanvasFixture& f) {
             return EventCanvasResample(f.event, 51, 29, 350, kResampleStandard, nullptr);
         }},
        {"resize", [](CanvasFixture& f) { return EventCanvasResize(f.event, 4, 60, 20, false, nullptr); }},
        {"expand",
         [](CanvasFixture& f) { return EventCanvasResize(f.event, NRECT(-5, -5, 60, 60), false, nullptr); }},
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        CanvasFixture f;
        Put(f.Layer(L"8bit")->Img8(), 200, 200, 90);
        const std::string before = Layers(f);
        const int width = f.e.Width(), steps = f.undo.Count();
        // The test plays the other operation: it takes the flag before the command and gives it
        // back only after checking that the command left it set.
        ASSERT_TRUE(f.event->TryBusy());
        EXPECT_FALSE(command(f));
        EXPECT_TRUE(f.event->Busy());
        f.event->EndBusy();
        EXPECT_EQ(f.e.Width(), width);
        EXPECT_EQ(Layers(f), before);
        EXPECT_EQ(f.undo.Count(), steps);
    }
}

#if KV_ADDRESS_SPACE_CAPPABLE
// Returns 1 instead of using a test assertion, because the caller passes the function's result to
// _Exit as the process's exit code. The message goes to stderr with the line of the failed check.
#define EXPECT_OR_FAIL(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);                          \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

// Runs in a process of its own. The trimmed canvas resampled to 345 x 151 would grow its layers ten by a
// hundred and fifty times, to gigabytes. With the address space capped 256 MiB above what the process
// uses, the resample is refused and the document and its history are as they were; the process goes on,
// and a resample that fits still works.
int RefusedResample()
{
    CanvasFixture f;
    TrimKeepingTheLayers(f);
    // The helper's ASSERT macros record a failure but do not stop this function, so the failure is
    // turned into an exit code here.
    EXPECT_OR_FAIL(!::testing::Test::HasFailure());
    const std::string before = Layers(f);
    const int steps = f.undo.Count();

    rlimit old{};
    EXPECT_OR_FAIL(getrlimit(RLIMIT_AS, &old) == 0);
    rlimit capped = old;
    // The 32-bit layer alone would grow to about 2,598 x 38,656 pixels, some 400 million bytes at
    // four bytes each, which is more than the 256 MiB left. Only the soft limit is lowered, so the
    // process may raise it again without privileges.
    capped.rlim_cur = rlim_t(AddressSpace() + (uint64_t(256) << 20));
    EXPECT_OR_FAIL(setrlimit(RLIMIT_AS, &capped) == 0);
    const bool resampled = EventCanvasResample(f.event, 345, 151, 350, kResampleStandard, nullptr);
    // The limit is lifted before the result is looked at, since building the snapshots and the
    // second resample need memory themselves.
    EXPECT_OR_FAIL(setrlimit(RLIMIT_AS, &old) == 0);

    EXPECT_OR_FAIL(!resampled);
    EXPECT_OR_FAIL(f.e.Width() == 34 && f.e.Height() == 1);
    EXPECT_OR_FAIL(Layers(f) == before);
    EXPECT_OR_FAIL(f.undo.Count() == steps);
    EXPECT_OR_FAIL(!f.undo.CanRedo());
    EXPECT_OR_FAIL(EventCanvasResample(f.event, 68, 2, 350, kResampleStandard, nullptr));
    EXPECT_OR_FAIL(f.e.Width() == 68 && f.e.Height() == 2);
    return 0;
}

#undef EXPECT_OR_FAIL

TEST(CanvasCommand, ResampleBeyondTheMemoryIsRefusedWithTheDocumentAsItWas)
{
    // In this style the child process starts the test program afresh instead of continuing a fork,
    // so it does not inherit locks held by threads that do not exist in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running static destructors or exit handlers, so its exit code
    // comes from RefusedResample alone.
    EXPECT_EXIT(std::_Exit(RefusedResample()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(CanvasCommand, ResizePlacesTheOldCanvas)
{
    struct Case
    {
        const char* name;
        bool rectForm;
        int anchor;
        NRECT rect;
        int x, y; // where the old (0, 0) lands
    };
    // Anchors count from the top left to the bottom right, with 4 in the centre: growing 256 to
    // 300 puts (300 - 256) / 2 = 22 columns on the left, and shrinking to 200 gives (200 - 256) /
    // 2 = -28 rows. Anchor 8 puts the whole 44 before the old canvas.
    const Case cases[] = {
        {"anchor centre", false, 4, NRECT(0, 0, 300, 200), 22, -28},
        {"anchor bottom right", false, 8, NRECT(0, 0, 300, 300), 44, 44},
        {"anchor out of range is top left", false, 9, NRECT(0, 0, 300, 300), 0, 0},
        {"expansion rectangle", true, 0, NRECT(-10, -20, 276, 296), 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        // At (30, 30) the pixel stays on the canvas even in the centred case that cuts 28 rows off
        // the top, where it lands at (52, 2).
        Put(f.Layer(L"32bit")->Img32(), 30, 30, TBpp32::FromWord(0xFF00FF00));
        const bool done =
            c.rectForm ? EventCanvasResize(f.event, c.rect, false, nullptr)
                       : EventCanvasResize(f.event, c.anchor, c.rect.width, c.rect.height, false, nullptr);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.Last(), "Resize");
        EXPECT_EQ(f.e.Width(), c.rect.width);
        EXPECT_EQ(f.e.Height(), c.rect.height);
        const CDovidLayer* l = f.Layer(L"32bit");
        // The resize may move a layer's offset instead of its pixels, so the canvas position is
        // converted to image coordinates by subtracting the offset.
        EXPECT_EQ(l->Img32().PixelGet(30 + c.x - l->OfsX(), 30 + c.y - l->OfsY()).Word(), 0xFF00FF00u);
    }
}

TEST(CanvasCommand, ChannelModeSwitch)
{
    {
        CanvasFixture f;
        // Asking for the mode the canvas already has succeeds without recording a step or marking
        // the document as edited.
        EXPECT_TRUE(EventCanvasLC(f.event, f.e.LC(), true));
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_FALSE(f.e.IsEdit());
    }
    {
        CanvasFixture f;
        EXPECT_TRUE(EventCanvasLC(f.event, kLayerChannel16, false));
        EXPECT_EQ(f.Last(), "Canvas LC");
        EXPECT_EQ(f.e.LC(), kLayerChannel16);
        // Without conversion only the canvas mode changes and the existing layer keeps its 32-bit
        // pixels. The case with true below turns them into 64-bit ones.
        EXPECT_TRUE(f.Layer(L"32bit")->Is32Bpp());
        f.Undo();
        EXPECT_EQ(f.e.LC(), kLayerChannel8);
    }
    {
        CanvasFixture f;
        EXPECT_TRUE(EventCanvasLC(f.event, kLayerChannel16, true));
        EXPECT_EQ(f.Last(), "Canvas LC (convert)");
        EXPECT_TRUE(f.Layer(L"32bit")->Is64Bpp());
        EXPECT_TRUE(f.e.IsEdit());
    }
}

TEST(CanvasCommand, GuidesAddClearAndUndo)
{
    CanvasFixture f;
    for (int i = 0; i < 3; ++i)
        EventGuideAdd(f.event, CDovidGuideData{i % 2, 10.0 * (i + 1)});
    EventGuideClear(f.event);
    EXPECT_EQ(f.UndoLabels(),
              (std::vector<std::string>{"Guide Add", "Guide Add", "Guide Add", "Guide Clear"}));
    EXPECT_TRUE(f.e.guides.empty());
    // One undo takes back the clear alone, so the three guides return in the order they were
    // added, with the last at 10.0 * 3 = 30.
    f.Undo();
    ASSERT_EQ(f.e.guides.size(), 3u);
    EXPECT_EQ(f.e.guides[2].pos, 30.0);
}

TEST(CanvasCommand, DraftDeleteRemovesEveryDraft)
{
    CanvasFixture f;
    EXPECT_FALSE(CanEventDraftDelete(f.event));
    // The indices refer to the full stack of nine layers. All three are marked before the single
    // delete, so no index shifts while they are being used.
    for (int i : {0, 2, 5})
        f.e.LayerAt(i)->SetDraft(true);
    EXPECT_TRUE(CanEventDraftDelete(f.event));
    EventDraftDelete(f.event);
    EXPECT_EQ(f.Last(), "Delete Draft");
    std::vector<std::wstring> names;
    for (int i = 0; i < f.e.LayerCount(); ++i)
        names.push_back(f.e.LayerAt(i)->Name());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"8bit", L"64bit", L"pen", L"child", L"folder", L"32bit"}));
    // The active index has to be valid again once the stack is shorter; here it points to the top
    // layer.
    EXPECT_EQ(f.e.ActiveIndex(), f.e.LayerCount() - 1);
    // A pause taken while the layers are deleted must be given back, or the count would stay above
    // zero.
    EXPECT_EQ(f.System().antsPause, 0);

    for (int i = 0; i < f.e.LayerCount(); ++i)
        f.e.LayerAt(i)->SetDraft(true);
    // When every layer is a draft the command is unavailable, since it would leave the document
    // without layers.
    EXPECT_FALSE(CanEventDraftDelete(f.event));
}

TEST(CanvasCommand, RemoveLayerRelationFlattensTheTree)
{
    CanvasFixture f;
    std::vector<std::wstring> before;
    for (int i = 0; i < f.e.LayerCount(); ++i)
        before.push_back(f.e.LayerAt(i)->Name());
    // Confirms that the fixture starts with a nested layer, without which the checks for -1 would
    // pass on a tree that was flat from the start.
    ASSERT_NE(f.Layer(L"child")->ParentID(), -1);
    EXPECT_EQ(EventRemoveLayerRelation(f.event), 2320);
    EXPECT_EQ(f.Last(), "Remove Layer Relation");
    for (int i = 0; i < f.e.LayerCount(); ++i) {
        EXPECT_EQ(f.e.LayerAt(i)->ParentID(), -1);
        // Flattening only cuts the parent links; the layers, the folder among them, stay in the
        // same order.
        EXPECT_EQ(f.e.LayerAt(i)->Name(), before[size_t(i)]);
    }
}

TEST(CanvasCommand, RasterizeSelectionAndAreas)
{
    {
        CanvasFixture f;
        f.e.SetCheckerBG(false);
        FillRect(f.Layer(L"32bit")->Img32(), NRECT(0, 0, 256, 256), TBpp32::FromWord(0xFF808080));
        SelectRect(f, NRECT(10, 20, 30, 40), CDovidSelect::TypeFree);
        // Makes a hole in the selection's top left corner, which becomes (0, 0) of the output and
        // must come out transparent although the layer is painted there.
        f.e.CurrentSelect()->img.PixelSet(10, 20, 0);
        const std::string before = f.State();
        CRasterizeInfo info;
        info.area = 1;
        EventRasterize(f.event, info);
        EXPECT_EQ(info.image32.width, 30);
        EXPECT_EQ(info.image32.height, 40);
        EXPECT_EQ(info.image32.PixelGet(0, 0).Word(), 0u);
        EXPECT_EQ(info.image32.PixelGet(29, 39).Word(), 0xFF808080u);
        // Rasterizing only reads the document, so the full state is compared here, selection
        // included.
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.undo.Count(), 0);
    }
    {
        CanvasFixture f;
        f.e.SetDpi(600);
        Put(f.Layer(L"32bit")->Img32(), 100, 100, TBpp32::FromWord(0xFF00FF00));
        CRasterizeInfo info;
        // The same area setting without a selection takes the canvas plus a margin. At 600 dpi the
        // margin is 472 pixels a side, so the output is 256 + 944 = 1200 square and canvas pixel
        // (100, 100) moves to (572, 572).
        info.area = 1;
        EventRasterize(f.event, info);
        EXPECT_EQ(info.image32.width, 256 + 2 * 472);
        EXPECT_EQ(info.image32.height, 256 + 2 * 472);
        EXPECT_EQ(info.image32.PixelGet(472 + 100, 472 + 100).Word(), 0xFF00FF00u);
    }
}

TEST(CanvasCommand, RasterizeGreyAndMonochrome)
{
    struct Case
    {
        int kind;
        uint32_t colour;
        int expected;
    };
    // Both reduced formats store darkness, so white gives 0 and black gives the full value. For
    // one bit the sum of the three channels decides: up to 383 sets the pixel, and 384 leaves it
    // clear.
    const Case cases[] = {
        {kLayer8Bpp, 0xFFFFFFFF, 0}, {kLayer8Bpp, 0xFF000000, 255},
        {kLayer1Bpp, 0xFF7F807F, 1}, // R + G + B = 382
        {kLayer1Bpp, 0xFF7F8080, 1}, // 383
        {kLayer1Bpp, 0xFF808080, 0}, // 384
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        CanvasFixture f;
        f.e.SetCheckerBG(false);
        FillRect(f.Layer(L"32bit")->Img32(), NRECT(0, 0, 256, 256), TBpp32::FromWord(c.colour));
        CRasterizeInfo info;
        info.outputKind = c.kind;
        EventRasterize(f.event, info);
        if (c.kind == kLayer8Bpp) {
            ASSERT_EQ(info.image8.width, 256);
            EXPECT_EQ(int(info.image8.PixelGet(5, 5)), c.expected);
        } else {
            ASSERT_EQ(info.image1.width, 256);
            EXPECT_EQ(int(info.image1.PixelGet(5, 5)), c.expected);
        }
        // Only the image of the requested kind is filled, so the 32-bit one must hold no painted
        // tile.
        EXPECT_FALSE(info.image32.SomeTileColored());
    }
}

// A turn lays images that no longer cover the canvas out anew; undo must give back each image at its
// size and offset, so that the records of older steps land where they were taken.
TEST(CanvasCommand, UndoOfTurnsGivesBackTheImagesTheyLaidOut)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<std::function<void()>>(CanvasFixture&)> steps;
    };
    const Case cases[] = {
        {"eight quarter turns",
         [](CanvasFixture& f) {
             // Eight quarter turns go round twice, so the layers are laid out anew from the
             // results of earlier turns and each record has to fit the layout it was taken from.
             return std::vector<std::function<void()>>(
                 8, [&f] { EventRotate(f.event, kCanvasRotateRight, nullptr); });
         }},
        {"fill then turn",
         [](CanvasFixture& f) -> std::vector<std::function<void()>> {
             // The lambda names its return type because one cannot be deduced from a braced list.
             return {[&f] { EventLayerFill(f.event, TBpp32::FromWord(0xFF808080)); },
                     [&f] { EventRotate(f.event, kCanvasRotateLeft, nullptr); }};
         }},
        {"opacity then mirror",
         [](CanvasFixture& f) -> std::vector<std::function<void()>> {
             return {[&f] { EventLayerAlpha(f.event, 40); },
                     [&f] { EventRotate(f.event, kCanvasRotateMirror, nullptr); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f;
        // The 384 x 384 layers at (-128, -128) hold pixels beyond the canvas and on it.
        FillRect(f.Layer(L"8bit")->Img8(), NRECT(20, 30, 40, 30), TBpp8(200));
        // With the offset of -128, image position (200, 210) is canvas position (72, 82), while
        // the (20, 30) of the fill before it is (-108, -98), off the canvas.
        FillRect(f.Layer(L"8bit")->Img8(), NRECT(200, 210, 50, 40), TBpp8(90));
        FillRect(f.Layer(L"64bit")->Img64(), NRECT(300, 10, 20, 20), TBpp64::FromWord(0xFFFF00008000FFFFull));
        SelectRect(f, NRECT(10, 10, 60, 40), CDovidSelect::TypeRect);
        f.Activate(L"8bit");
        EXPECT_EQ(f.UndoEach(c.steps(f)), "");
    }
}

// A resample leaves an image object's zooms at fractions, so a turn rounds its box; undoing the turn
// must give back the box as it was, not turn the rounded one back.
TEST(CanvasCommand, UndoOfATurnAfterAResampleGivesBackTheVectorObjectsExactly)
{
    const TCanvasRotateType turns[] = {kCanvasRotateRight, kCanvasRotateLeft, kCanvasRotate180,
                                       kCanvasRotateMirror, kCanvasRotateUpsideDown};
    // None of these sizes divides evenly into the 256 canvas: 173 scales it by about 0.676, which
    // makes the 7 pixel wide image about 4.73 wide. The heights use integer division, so 173 gives
    // 129.
    for (const int size : {173, 201, 333})
        for (const TCanvasRotateType turn : turns) {
            SCOPED_TRACE(testing::Message() << size << " turn " << int(turn));
            CanvasFixture f;
            CImage32 pixels(7, 5);
            pixels.Fill(TBpp32::FromWord(0xFF2040C0));
            CDovidVector* image = f.Layer(L"vector")->Vector().List().Add();
            ASSERT_TRUE(image->SetImg32(pixels, VectorImage));
            // The box has the size of the image itself, so the object is at zoom 1 before the
            // resample.
            image->rect = NRECT(33, 21, 7, 5);
            CDovidVector* line = f.Layer(L"vector")->Vector().List().Add();
            line->prop.type = VectorLine;
            line->points = {{10.25, 20.5}, {140.75, 99.125}};
            f.Activate(L"vector");
            ASSERT_TRUE(EventCanvasResample(f.event, size, size * 3 / 4, 72, kResampleStandard, nullptr));
            // Only the turn is passed as a step. The resample is setup, and its fractional result
            // is the state that undo has to bring back.
            EXPECT_EQ(f.UndoEach({[&f, turn] { EventRotate(f.event, turn, nullptr); }}), "");
        }
}

// A layer that reaches past one side of the canvas, flipped inside an inverted selection and then turned
// with the canvas: each undo gives back every pixel, at every depth.
TEST(CanvasCommand, UndoOfATurnAfterAFlipUnderAnInvertedSelection)
{
    const TCanvasRotateType turns[] = {kCanvasRotateRight, kCanvasRotateLeft, kCanvasRotate180,
                                       kCanvasRotateMirror, kCanvasRotateUpsideDown};
    for (const wchar_t* name : {L"64bit", L"8bit", L"32bit"})
        for (const bool mirror : {true, false})
            for (const TCanvasRotateType turn : turns) {
                // Widening each wchar_t into a char one by one is enough here because the layer
                // names are plain ASCII.
                SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)) << " mirror "
                                                << mirror << " turn " << int(turn));
                CanvasFixture f;
                ASSERT_TRUE(EventCanvasResize(f.event, 4, 200, 150, false, nullptr));
                // Forgets the resize, so the history starts with the four steps under test.
                f.undo.Clear();
                CDovidLayer* l = f.Layer(name);
                l->Resize(328, 150);
                // The layer now covers canvas x from -128 to 200: it reaches past the left edge
                // and ends exactly at the right edge of the 200 wide canvas.
                l->SetOffset(-128, 0);
                for (int y = 0; y < 150; y += 7)
                    for (int x = 0; x < 328; x += 5) {
                        // Blocks of 3 x 4 on a 5 x 7 grid leave gaps, and their values depend on x
                        // and y, so a shifted or mirrored block shows up as a difference.
                        const NRECT r(x, y, 3, 4);
                        if (l->Is64Bpp())
                            FillRect(l->Img64(), r,
                                     TBpp64::FromWord(0xFFFF000000000000ull | uint64_t(x * 977 + y)));
                        else if (l->Is8Bpp())
                            FillRect(l->Img8(), r, TBpp8(uint8_t(x + y * 3)));
                        else
                            FillRect(l->Img32(), r, TBpp32::FromWord(0xFF000000u | uint32_t(x * 977 + y)));
                    }
                f.Activate(name);
                f.e.UpdateCopy();
                EXPECT_EQ(f.UndoEach({[&f] { EventSelectRect(f.event, 30, 20, 70, 50, 0, 0, TSelectOp(0)); },
                                      [&f] { EventSelectInverse(f.event); },
                                      [&f, mirror] {
                                          mirror ? EventLayerMirror(f.event) : EventLayerUpsideDown(f.event);
                                      },
                                      [&f, turn] { EventRotate(f.event, turn, nullptr); }}),
                          "");
            }
}

// A resize changes every selection of the document; its undo gives back the ones that are not current
// too.
TEST(CanvasCommand, UndoOfAResizeGivesBackTheOtherSelections)
{
    CanvasFixture f;
    CDovidSelect* other = nullptr;
    // Finds a selection other than the current one, and the assertion after it requires the
    // fixture to have one.
    for (int i = 0; i < f.e.SelectCount(); ++i)
        if (f.e.SelectAt(i) != f.e.CurrentSelect()) other = f.e.SelectAt(i);
    ASSERT_NE(other, nullptr);
    // The filled area starts at x = 200, outside the new width of 160, so its pixels cannot be
    // worked out again from what remains on the smaller canvas.
    FillRect(other->img, NRECT(200, 10, 40, 30), TBpp8(255));
    other->type = CDovidSelect::TypeRect;
    EXPECT_EQ(f.UndoEach({[&] { EventCanvasResize(f.event, 0, 160, 120, false, nullptr); }}), "");
}

TEST(CanvasCommand, RasterizeFinalizeCopiesResolutionAndHiddenGuide)
{
    CanvasFixture f;
    f.e.SetDpi(350);
    // The source guide is visible, so finding it hidden in the target shows that visibility is
    // deliberately left out while the measurements and the spread flag are taken over.
    f.e.comicGuide.visible = true;
    f.e.comicGuide.outerWidth = 18.2;
    f.e.comicGuide.spread = true;
    CDovidEngineParam param;
    CDovidEngine target{param};
    // The target is an engine of its own with a different size, as the function passes on settings
    // from the event's document to a separate result.
    target.Initialize(30, 40, kLayer32Bpp);
    EventRasterizeFinalize(f.event, &target);
    EXPECT_EQ(target.Dpi(), 350);
    EXPECT_EQ(target.comicGuide.outerWidth, 18.2);
    EXPECT_TRUE(target.comicGuide.spread);
    EXPECT_FALSE(target.comicGuide.visible);
}

} // namespace
} // namespace vesk::test
