/*
 * Checks the plain-text reports of the canvas: memory use, the bench counters, and the timed
 * stroke run that fills both. The counters live in the shared object behind DovidBench(), so the
 * bench tests set them to known values, read the report and leave them cleared for the next test.
 * Reports come back as lists of lines whose order is part of what is tested, which is why many
 * checks address a line by its index. The stroke runs at the end draw into an image and are judged
 * by that image, by the lines and by the state in which they leave the counters.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "app/glue/vormel_bench.h"
#include "engine/base/perf_counter.h"
#include "engine/document/dovid_control.h"
#include "engine/layer/layer_effect.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/undo_data.h"
#include "engine/view/view_tile_cache.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;

namespace {

// Gives the lines that follow the first one equal to the heading, without the heading itself: {a,
// H, b} with H gives {b}. A missing heading gives an empty list, the same as a heading on the last
// line, so callers assert the size before they index.
std::vector<nstring> After(const std::vector<nstring>& lines, const nstring& heading)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == heading) return std::vector<nstring>(lines.begin() + long(i) + 1, lines.end());
    return {};
}

// Counters set by counting calls, the switch restored and every group the reports read cleared after.
class BenchCounters
{
public:
    // The switch is read in the initialiser, before anything in this class changes it. Clearing
    // here keeps counts left by earlier tests out of the exact strings compared later.
    BenchCounters() : was(DovidBench().Enabled()) { ClearAll(); }
    // Runs when a failed ASSERT leaves the test early too, so neither counts nor the switch leak
    // into the next test.
    ~BenchCounters()
    {
        ClearAll();
        DovidBench().SetEnabled(was);
    }
    // Makes the counter hold exactly n, whatever it held before, and n = 0 just empties it. The
    // switch stays on afterwards, so a test that needs it off has to turn it off after its last
    // call.
    static void Set(int id, int n)
    {
        DovidBench().SetEnabled(true);
        DovidBench().Clear(id);
        for (int i = 0; i < n; ++i)
            DovidBench().Inc(id);
    }
    // Clears group by group through the public functions. A test that sets an id outside these
    // seven groups has to clear it itself.
    static void ClearAll()
    {
        VormelCanvas::ClearStrokeBenchResult();
        VormelCanvas::ClearViewBenchResult();
        VormelCanvas::ClearBucketBenchResult();
        VormelCanvas::ClearLassoBenchResult();
        VormelCanvas::ClearTransBenchResult();
        VormelCanvas::ClearFillBenchResult();
        VormelCanvas::ClearLayerActiveBenchResult();
    }

private:
    // State of the switch at construction, put back by the destructor.
    bool was;
};

// A comma, a space and an ideographic space, used between entries of the stroke report. The other
// reports use a comma and two ordinary spaces, which look much the same on screen but do not
// compare equal.
const nstring kSep = L", \u3000";

} // namespace

TEST(VormelMemoryString, DecimalUnitsAtTheirLimits)
{
    struct Case
    {
        uint64_t bytes;
        const wchar_t* text;
    };
    // Units step at powers of 1000, and the cases sit on both sides of each step. Whole figures
    // are cut, so 999999 bytes stay at 999 KB, while figures with decimals are rounded: 9999999
    // gives 10.0 MB and 123456789012 gives 123.46 GB. From 10000000 bytes on, megabytes have no
    // decimals.
    for (const Case c : {Case{0, L"0 B"}, Case{999, L"999 B"}, Case{1000, L"1 KB"}, Case{999999, L"999 KB"},
                         Case{1000000, L"1 MB"}, Case{1500000, L"1.5 MB"}, Case{9999999, L"10.0 MB"},
                         Case{10000000, L"10 MB"}, Case{999999999, L"999 MB"}, Case{1000000000, L"1 GB"},
                         Case{1500000000, L"1.5 GB"}, Case{123456789012ull, L"123.46 GB"}})
        EXPECT_EQ(VormelCanvas::MemoryString(c.bytes), c.text) << c.bytes;
}

using VormelMemoryReport = CanvasFixture;

TEST_F(VormelMemoryReport, SummaryAndSectionsOfAFreshCanvas)
{
    const nstring line = canvas->UsedMemoryString();
    // A search from the right that may start only at position 0 is a prefix test: it returns 0 on
    // a match and npos otherwise. The same form is used for lines whose tail varies from run to
    // run.
    EXPECT_EQ(line.rfind(L"[L] " + VormelCanvas::MemoryString(E().Size()) + L"  [V] ", 0), 0u) << line;
    EXPECT_NE(line.find(L" MB  [U] "), nstring::npos) << line;

    const std::vector<nstring> r = canvas->UsedMemoryStrings();
    ASSERT_GE(r.size(), 10u);
    EXPECT_EQ(r[0], L"* Layer *");
    EXPECT_EQ(r[1], L"");
    // The fixed indices below hold for exactly one layer. A second one would add a line and move
    // the total and all that follows down by one.
    ASSERT_EQ(E().LayerCount(), 1);
    EXPECT_EQ(r[2], L" [0] " + E().LayerAt(0)->Name() + L" - " +
                        VormelCanvas::MemoryString(E().LayerAt(0)->SizeActual()));
    // With a single layer the total equals that layer's own size.
    EXPECT_EQ(r[3], L" [Total] " + VormelCanvas::MemoryString(E().LayerAt(0)->SizeActual()));
    EXPECT_EQ(r[4].rfind(L" [Ms] ", 0), 0u);
    EXPECT_EQ(r[5], L"");
    EXPECT_EQ(r[6], L"* Classes *");
    EXPECT_EQ(r[8].rfind(L"CDovidEngine: ", 0), 0u);
    EXPECT_EQ(r[14].rfind(L"CDovidLayerPen: ", 0), 0u);

    // Later sections are looked up by heading, so their indices do not depend on how long the
    // earlier ones are. Index 0 is then the line directly below the heading.
    const std::vector<nstring> engine = After(r, L"* Engine *");
    ASSERT_GE(engine.size(), 5u);
    EXPECT_EQ(engine[1], L" [Work] " + VormelCanvas::MemoryString(uint64_t(E().SizeWork())));
    EXPECT_EQ(engine[2], L" [Total] " + VormelCanvas::MemoryString(E().SizeActual()));

    const std::vector<nstring> view = After(r, L"* View *");
    ASSERT_GE(view.size(), 13u);
    // The slot count is followed by one line per cache level, levels 0 to 4 at indices 7 to 11.
    EXPECT_EQ(view[6], L" [CacheNum] " + IntToStringN(canvas->View()->GPU()->SlotNum()));
    EXPECT_EQ(view[7].rfind(L" [CacheLevel 0] ", 0), 0u);
    EXPECT_EQ(view[11].rfind(L" [CacheLevel 4] ", 0), 0u);

    // An empty history ends the report with its heading and an empty line.
    EXPECT_EQ(r[r.size() - 2], L"* Undo/Redo *");
    EXPECT_EQ(r.back(), L"");
}

TEST_F(VormelMemoryReport, UndoLinesNewestFirstAcrossTheRingStart)
{
    // 129 steps: the next-step position wraps to 1 and the ring keeps 128.
    for (int i = 0; i < CDovidUndo::kSlots + 1; ++i)
        ASSERT_TRUE(Undo().PushUndoDpi(72, 350, "Resolution"));
    // The newest step therefore sits in slot 0 and the one before it in slot 127, which is the
    // wrap the report has to follow.
    ASSERT_EQ(Undo().Head(), 1);
    const std::vector<nstring> undo = After(canvas->UsedMemoryStrings(), L"* Undo/Redo *");
    // One empty line, then an Undo and a Redo line per step: 128 steps give 257 lines. The step k
    // places back from the newest has its Undo line at 1 + 2k, so slot 127 is at index 3 and slot
    // 126 at index 5.
    ASSERT_EQ(undo.size(), 1u + 2u * size_t(Undo().Count()));
    EXPECT_EQ(undo[0], L"");
    EXPECT_EQ(undo[1].rfind(L" [0] Undo - ", 0), 0u) << undo[1];
    EXPECT_EQ(undo[2].rfind(L" [0] Redo - ", 0), 0u) << undo[2];
    EXPECT_EQ(undo[3].rfind(L" [127] Undo - ", 0), 0u) << undo[3];
    EXPECT_EQ(undo[5].rfind(L" [126] Undo - ", 0), 0u) << undo[5];
    const CUndoData* d = Undo().DataUndo(0);
    EXPECT_EQ(undo[1], L" [0] Undo - " + d->DebugString() + L", " + VormelCanvas::MemoryString(d->Size()));
}

TEST_F(VormelMemoryReport, LayerlessDocumentGivesAnEmptyLayerSection)
{
    // Deleting index 0 until none is left works for any starting count, since the rest move down.
    while (E().LayerCount() > 0)
        E().DeleteLayerAt(0);
    const std::vector<nstring> r = canvas->UsedMemoryStrings();
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0], L"* Layer *");
    EXPECT_EQ(r[1], L"");
    // No layer lines are written, so the total moves up from index 3 to index 2.
    EXPECT_EQ(r[2], L" [Total] 0 B");
    EXPECT_EQ(r[3].rfind(L" [Ms] ", 0), 0u);
}

using VormelBenchReport = CanvasFixture;

TEST_F(VormelBenchReport, FixedLinesOfEveryReportAtZero)
{
    // Has to come before the first report, as its constructor brings the counters to the zero
    // state this test expects.
    BenchCounters counters;
    const std::vector<nstring> view = VormelCanvas::GetViewBenchResult();
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0], L"UV: rsz tmp 0,  ruler 0,  raster mip 0,  rm1 0,  rm2 0,  rm count 0,  draw mip 0,  "
                       L"draw line 0,  blt rot 0,  post 0,  [Total] 0 ms");
    EXPECT_EQ(view[1],
              L"DL: onion 0,  clip buffer 0,  folder init 0,  create clip 0,  blt rect 0,  trans 0,  "
              L"blt over 0,  blt folder 0,  blt clip 0");

    const std::vector<nstring> stroke = VormelCanvas::GetStrokeBenchResult(canvas.get());
    // At zero the brush line and the dab block are left out altogether, while the stroke-engine
    // line stays as an empty string. That leaves three lines.
    ASSERT_EQ(stroke.size(), 3u);
    EXPECT_EQ(stroke[0], L"");
    EXPECT_EQ(stroke[1], L"input vertex 0 -> fragment 0");
    EXPECT_EQ(stroke[2], L"frag len: 0 frag len 2: 0 scat sum: 0");

    EXPECT_EQ(VormelCanvas::GetTransBenchResult(),
              std::vector<nstring>{L"restore 0,  undo 0,  cut 0,  trans 0,  move 0,  edit 0"});
    EXPECT_EQ(VormelCanvas::GetFillBenchResult(),
              std::vector<nstring>{L"draw 0,  undo 0,  cut 0,  blt 0,  opt 0,  edit 0"});
    EXPECT_EQ(VormelCanvas::GetLayerActiveBenchResult(),
              std::vector<nstring>{L"LA: copy 0,  work 0,  parent 0,  through 0,  bound 0,  onion 0"});
}

TEST_F(VormelBenchReport, ValuesTotalsAndSeparators)
{
    BenchCounters counters;
    // View: ids 4 to 6 stay out of the total.
    BenchCounters::Set(1, 2);
    BenchCounters::Set(5, 7);
    BenchCounters::Set(10, 3);
    // Ids 1 to 10 fill this line in order. The total is 2 + 3 = 5, and the 7 of id 5 is shown but
    // not added.
    EXPECT_EQ(
        VormelCanvas::GetViewBenchResult()[0],
        L"UV: rsz tmp 2,  ruler 0,  raster mip 0,  rm1 0,  rm2 7,  rm count 0,  draw mip 0,  draw line 0,  "
        L"blt rot 0,  post 3,  [Total] 5 ms");

    // Bucket: the total of all nine, the third line starting with the separator.
    BenchCounters::Set(44, 1);
    BenchCounters::Set(48, 4);
    BenchCounters::Set(52, 2);
    // Ids 44 to 52 run across the second and third lines: 44 is pre, 48 the first fld and 52 fill.
    // The total is 1 + 4 + 2 = 7.
    const std::vector<nstring> bucket = VormelCanvas::GetBucketBenchResult();
    ASSERT_EQ(bucket.size(), 3u);
    EXPECT_EQ(bucket[0], L"Total: 7");
    EXPECT_EQ(bucket[1], L"pre 1,  rast 0,  ext 0,  shr 0");
    EXPECT_EQ(bucket[2], L",  fld 4,  shr 0,  fld 0,  bank 0,  fill 2");

    BenchCounters::Set(66, 1);
    BenchCounters::Set(74, 9);
    // 66 and 74 are the first and last ids of this group, so a shift at either end would show.
    const std::vector<nstring> lasso = VormelCanvas::GetLassoBenchResult();
    ASSERT_EQ(lasso.size(), 2u);
    EXPECT_EQ(lasso[0], L"poly 1,  cut 0,  closed 0");
    EXPECT_EQ(lasso[1], L"mono 0,  pre 0,  bucket 0,  bucket times 0,  bucket2 0,  bucket2 times 9");

    // Brush line: percentages cut, not rounded.
    BenchCounters::Set(11, 2);
    BenchCounters::Set(12, 1);
    std::vector<nstring> stroke = VormelCanvas::GetStrokeBenchResult(canvas.get());
    ASSERT_EQ(stroke.size(), 4u);
    // The shares are taken from the sum of the brush counters, here 3: 2 of 3 is 66 and 1 of 3 is
    // 33, which need not add up to 100.
    EXPECT_EQ(stroke[0], L"draw 2 [66 %]" + kSep + L"mm 1 [33 %]" + kSep + L"view 0 [0 %]" + kSep +
                             L"ht 0 [0 %]" + kSep + L"close 0 [0 %]");
    // Without id 11 the brush line is left out, whatever the others hold.
    BenchCounters::Set(11, 0);
    EXPECT_EQ(VormelCanvas::GetStrokeBenchResult(canvas.get()).size(), 3u);

    // Stroke-engine line: every non-zero id followed by the separator, the blur blit last without one.
    BenchCounters::Set(17, 5);
    // With the brush line gone, the stroke-engine line is at index 0.
    EXPECT_EQ(VormelCanvas::GetStrokeBenchResult(canvas.get())[0], L"mb_draw 5" + kSep);
    BenchCounters::Set(17, 0);
    BenchCounters::Set(22, 5);
    EXPECT_EQ(VormelCanvas::GetStrokeBenchResult(canvas.get())[0], L"mb_blt_blur 5");

    // Dab drawing block, only with a clock on id 23; shares in whole percent.
    BenchCounters::Set(23, 4);
    BenchCounters::Set(24, 1);
    BenchCounters::Set(33, 6);
    stroke = VormelCanvas::GetStrokeBenchResult(canvas.get());
    ASSERT_EQ(stroke.size(), 5u);
    // Only entries that are not zero are listed. The share line below takes id 23 as the whole, so
    // 1 of 4 is 25%, and the number of draws from id 33 gets no share.
    EXPECT_EQ(stroke[1], L"mbd_all 4" + kSep + L"mbd_float 1" + kSep + L"mbd_draw_times 6");
    EXPECT_EQ(stroke[2], L"mbd_float 25%,  ");

    // Clearing the stroke groups leaves the view's alone.
    VormelCanvas::ClearStrokeBenchResult();
    EXPECT_EQ(DovidBench().Ms(22), 0u);
    EXPECT_EQ(DovidBench().Ms(1), 2u);
    VormelCanvas::ClearViewBenchResult();
    EXPECT_EQ(DovidBench().Ms(1), 0u);
    EXPECT_EQ(DovidBench().Ms(44), 1u);
}

TEST_F(VormelBenchReport, WatercolourEdgeAndScriptLog)
{
    BenchCounters counters;
    E().ActiveLayer()->Effect().SetType(1);
    BenchCounters::Set(11, 1);
    BenchCounters::Set(36, 2);
    CDovidBrush* brush = manager->Control()->BrushEngine();
    brush->Lua(0).debugLines = {"one", "zwei \xC3\xA4", "three"};
    const std::vector<nstring> r = VormelCanvas::GetStrokeBenchResult(canvas.get());
    // Four lines as with any brush line, one for the watercolour edge, then the log heading and
    // its three lines: 4 + 1 + 4 = 9.
    ASSERT_EQ(r.size(), 9u);
    EXPECT_NE(r[0].find(L"mm+wc 0 [0 %]"), nstring::npos) << nstring_to_utf8(r[0]);
    EXPECT_EQ(r[3], L"wc_get 0" + kSep + L"wc_ext 0" + kSep + L"wc_cpy 2" + kSep + L"wc_apl 0" + kSep +
                        L"wc_upd 0");
    EXPECT_EQ(r[5], L"Brush Script Log:");
    EXPECT_EQ(r[6], L"one");
    // The script lines are UTF-8 bytes and the report is wide text, so the two bytes C3 A4 must
    // arrive as the single character U+00E4.
    EXPECT_EQ(r[7], L"zwei \u00E4");
    EXPECT_EQ(r[8], L"three");
    // The log is drained: the next report has no log block.
    EXPECT_EQ(VormelCanvas::GetStrokeBenchResult(canvas.get()).size(), 5u);
}

TEST(VormelStrokeBench, PresetZeroDrawsTheSameEllipseTwiceAndLeavesTheCountersCleared)
{
    vesk::test::GlueApp();
    BenchCounters counters;
    // Off before the run, so the check inside the loop shows that the run puts the switch back
    // rather than leaving it on.
    DovidBench().SetEnabled(false);
    uint64_t hashes[2] = {};
    for (uint64_t& hash : hashes) {
        CImageTile32 result;
        // The line already present must survive, since the run appends to the list. It also moves
        // every index below by one.
        std::vector<nstring> lines{L"kept"};
        VormelBench::StrokeTest(0, result, lines);
        ASSERT_EQ(result.width, 5000);
        ASSERT_EQ(result.height, 5000);
        ASSERT_GE(lines.size(), 10u);
        EXPECT_EQ(lines[0], L"kept");
        EXPECT_EQ(lines[1], L"");
        EXPECT_EQ(lines[2], nstring(32, L'-'));
        EXPECT_EQ(lines[3].rfind(L"Stroke OldPen (8):  ", 0), 0u) << nstring_to_utf8(lines[3]);
        EXPECT_EQ(lines[3].substr(lines[3].size() - 3), L" ms");
        EXPECT_EQ(lines[4], nstring(32, L'-'));
        EXPECT_EQ(lines[5], L"[Brush]");
        size_t view = 0;
        for (size_t i = 6; i < lines.size(); ++i)
            if (lines[i] == L"[View]") view = i;
        // Zero stands for not found. The search starts after [Brush] at index 5, so a value above
        // 6 also proves that at least one line lies between the two headings.
        ASSERT_GT(view, 6u);
        EXPECT_EQ(lines.size(), view + 3);
        EXPECT_EQ(lines[view + 1].rfind(L"UV: rsz tmp ", 0), 0u);
        EXPECT_EQ(lines[view + 2].rfind(L"DL: onion ", 0), 0u);
        bool vertices = false;
        for (size_t i = 6; i < view; ++i)
            if (lines[i].rfind(L"input vertex ", 0) == 0)
                vertices = lines[i] != L"input vertex 0 -> fragment 0";
        EXPECT_TRUE(vertices);

        // The ellipse through its rightmost point, nothing at the centre.
        EXPECT_NE(result.PixelGet(2500 + 2250, 2500).a, 0);
        EXPECT_NE(result.PixelGet(2500, 2500 + 2250).a, 0);
        EXPECT_EQ(result.PixelGet(2500, 2500).a, 0);
        // Folds every seventh pixel of every seventh row into one number, 715 x 715 samples
        // instead of 25 million. Multiplying after each XOR makes the order count, and unsigned
        // overflow simply wraps. The value is compared only between the two runs.
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < 5000; y += 7)
            for (int x = 0; x < 5000; x += 7)
                h = (h ^ result.PixelGet(x, y).Word()) * 1099511628211ull;
        hash = h;

        EXPECT_FALSE(DovidBench().Enabled());
        EXPECT_EQ(DovidBench().Ms(11), 0u);
        EXPECT_EQ(DovidBench().Clock(33), 0u);
        EXPECT_EQ(DovidBench().Ms(10), 0u);
    }
    EXPECT_EQ(hashes[0], hashes[1]);

    // Any other preset: the default record and a header starting with a space.
    CImageTile32 result;
    std::vector<nstring> lines;
    VormelBench::StrokeTest(7, result, lines);
    ASSERT_GE(lines.size(), 3u);
    // The list started empty here, so the header is at index 2 and not at 3 as above.
    EXPECT_EQ(lines[2].rfind(L" ", 0), 0u);
    EXPECT_TRUE(lines[2].size() > 1 && iswdigit(lines[2][1])) << nstring_to_utf8(lines[2]);
}

TEST(VormelStrokeBench, DirectRunAddsToWhatTheCountersHeld)
{
    vesk::test::GlueApp();
    BenchCounters counters;
    DovidBench().SetEnabled(true);
    // A large start value for the view counter shows whether the run clears it first: anything
    // below 1000 afterwards would mean that it did.
    BenchCounters::Set(13, 1000);
    // The stroke line is written only once the draw counter holds something. The run's own draw time is
    // whole milliseconds per update, and on a loaded machine the throttle may leave it at none, so the
    // counter starts above zero as well.
    BenchCounters::Set(11, 1);
    DovidBench().SetEnabled(false);
    CBrushInfo brush;
    brush.SetSize(20.0, true);
    CImageTile32 result;
    std::vector<nstring> strokeLines{L"old"}, viewLines{L"old"};
    const int64_t ms = VormelBench::Stroke(600, 400, 300, 200, brush, result, strokeLines, viewLines);
    EXPECT_GE(ms, 0);
    EXPECT_EQ(result.width, 600);
    EXPECT_EQ(result.height, 400);
    EXPECT_FALSE(DovidBench().Enabled());
    EXPECT_GE(DovidBench().Ms(13), 1000u);
    ASSERT_FALSE(strokeLines.empty());
    // Unlike the preset run, this one replaces the contents of both lists.
    EXPECT_NE(strokeLines[0], L"old");
    // The line must show the counter as it stands after the run, the 1000 included, and not just
    // this run's share.
    EXPECT_NE(strokeLines[0].find(L"view " + IntToStringN(int(DovidBench().Ms(13)))), nstring::npos)
        << nstring_to_utf8(strokeLines[0]) << " | view counter " << DovidBench().Ms(13) << " | draw counter "
        << DovidBench().Ms(11);
    EXPECT_EQ(viewLines.size(), 2u);
}
