/*
 * Checks a selection as a whole: the mask image, its reduced levels, the thumbnail, the outline
 * and the type, and how resampling, trimming, copying and clearing keep them in step. The tests
 * paint straight into img, call an update to carry the change to the levels, and set the type by
 * hand. The threaded tests share the main-thread queue, the report variables and a replaced clock,
 * all of which outlive a single test.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// Writes pixels only: the reduced levels stay as they were until the caller runs OnUpdate.
void FillRect(CImageTile8& img, int x, int y, int w, int h, TBpp8 v)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            img.PixelSet(i, j, v);
}

// A select-all as the command makes it: uniform 255 without tiles.
void SelectAll(CDovidSelect& s, int w, int h)
{
    s.Resize(w, h);
    s.ResizeThumb();
    s.img.Fill(TBpp8(255));
    // Carries the uniform 255 on to the reduced levels and the thumbnail, which is why the
    // thumbnail gets its size first.
    s.OnUpdateFill();
    s.type = CDovidSelect::TypeAll;
}

// Compares pixel values, not storage, so a tile held in memory equals a uniform one of the same
// value.
bool SameImage(const CImageTile8& a, const CImageTile8& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.PixelGet(x, y) != b.PixelGet(x, y)) return false;
    return true;
}

bool MainQueueEmpty()
{
    CMainThreadExecutor* ex = NGetMainThreadExecutor();
    // Other threads may post to this queue, so it is read under the executor's own lock.
    std::lock_guard<std::mutex> lock(ex->mutex);
    return ex->queue.empty();
}

std::atomic<int> g_reports{0};
std::atomic<bool> g_reportOffThread{false};
// The thread that calls Resample has to store its id here before the call, since Report compares
// against it.
std::thread::id g_caller;
bool g_cancelAll = false;

// Every report passes the process-wide throttle.
std::atomic<uint64_t> g_clock{0};
// Adding to the atomic is a single step, so two threads asking at once get different times.
uint64_t AdvancingClock()
{
    return g_clock += 1000;
}

// The clock is process-wide. The destructor puts the default back even when a failed ASSERT leaves
// the test early.
struct TClockScope
{
    TClockScope() { CCallbackInfo::SetClock(AdvancingClock); }
    ~TClockScope() { CCallbackInfo::SetClock(nullptr); }
};

bool Report(CCallbackInfo)
{
    ++g_reports;
    if (std::this_thread::get_id() != g_caller) g_reportOffThread = true;
    // Returning false asks the running work to stop.
    return !g_cancelAll;
}

// A 1000 x 800 selection whose painted tiles span (128, 128, 256, 128), with a soft edge so the average
// road has something to mix.
void PaintExample(CDovidSelect& s)
{
    s.Resize(1000, 800);
    FillRect(s.img, 128, 128, 256, 128, 255);
    // The strip ends at 300 + 84 = 384, the right edge of the first rectangle, and lies inside it,
    // so the bounds stay the same and only the values vary.
    FillRect(s.img, 300, 200, 84, 10, 90);
    s.OnUpdate();
    s.type = CDovidSelect::TypeFree;
}

} // namespace

TEST(DovidSelect, StateOfNewFreeAndSelectAll)
{
    CDovidSelect s;
    s.Resize(300, 200);
    EXPECT_EQ(s.GetMask(), nullptr);
    EXPECT_FALSE(s.CanConvertRect());
    EXPECT_EQ(s.type, CDovidSelect::TypeNone);
    EXPECT_EQ(s.Size(), s.mipmap.Size());
    EXPECT_FALSE(s.ants.Enabled());

    s.img.PixelSet(10, 10, 255);
    s.img.PixelSet(200, 150, 40);
    // The rectangle just covers both pixels: 10 + 191 = 201 and 10 + 141 = 151.
    s.OnUpdate(10, 10, 191, 141);
    s.type = CDovidSelect::TypeFree;
    EXPECT_EQ(s.GetMask(), &s.img);
    EXPECT_TRUE(s.CanConvertRect());
    EXPECT_TRUE(s.ants.Enabled());
    // The pixels lie in different tiles of 128 x 128, and each tile holds 16384 bytes.
    EXPECT_EQ(s.GetAllocatedTileCount(), 2);
    EXPECT_EQ(s.Size(), 2 * 16384 + s.mipmap.Size());
    EXPECT_GT(s.mipmap.Size(), 0);
    s.type = CDovidSelect::TypeRect;
    EXPECT_FALSE(s.CanConvertRect());

    CDovidSelect all;
    SelectAll(all, 300, 200);
    // Selecting all gives no mask although there is content: the uniform value needs no tile, so
    // the size is 0 as well.
    EXPECT_EQ(all.GetMask(), nullptr);
    EXPECT_TRUE(all.HasContent());
    EXPECT_TRUE(all.ants.Enabled());
    EXPECT_FALSE(all.CanConvertRect());
    EXPECT_EQ(all.Size(), 0);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(all.mipmap.levels[k]->PixelGet(0, 0), 255) << k;
        EXPECT_TRUE(GetAllocatedTileRects(*all.mipmap.levels[k]).empty()) << k;
    }
    EXPECT_EQ(all.thumb.PixelGet(0, 0), 255);
}

TEST(DovidSelect, ThumbnailFitsFiftyAndOnlyTheThumbMembersTouchIt)
{
    CDovidSelect s;
    s.Resize(1000, 800);
    s.ResizeThumb();
    // The longer side becomes 50 and the other follows: 800 * 50 / 1000 = 40.
    EXPECT_EQ(s.thumb.Width(), 50);
    EXPECT_EQ(s.thumb.Height(), 40);
    // A value set by hand. The three UpdateThumb forms leave it in place, and OnUpdateClear wipes
    // it.
    s.thumb.PixelSet(3, 3, 77);
    s.UpdateThumb();
    s.UpdateThumb(0, 0, 1000, 800);
    const NRECT all(0, 0, 1000, 800);
    s.UpdateThumb(&all);
    EXPECT_EQ(s.thumb.PixelGet(3, 3), 77);
    s.OnUpdateClear();
    EXPECT_EQ(s.thumb.PixelGet(3, 3), 0);
}

TEST(DovidSelect, ResampleWritesTheScaledContentRectangle)
{
    // Halving gives 64, 64, 128 and 64; each length gets one pixel more at the far edge.
    const NRECT r = CDovidSelect::ResampleRect(NRECT(128, 128, 256, 128), 1000, 800, 500, 400);
    EXPECT_EQ(r.x, 64);
    EXPECT_EQ(r.y, 64);
    EXPECT_EQ(r.width, 129);
    EXPECT_EQ(r.height, 65);

    CDovidSelect s;
    PaintExample(s);
    ASSERT_TRUE(s.Resample(500, 400));
    EXPECT_EQ(s.img.width, 500);
    EXPECT_EQ(s.img.height, 400);
    EXPECT_EQ(s.type, CDovidSelect::TypeFree);
    EXPECT_EQ(s.img.PixelGet(64, 64), 255);
    EXPECT_EQ(s.img.PixelGet(120, 90), 255);
    // These three lie just outside the rectangle, which covers x 64 to 192 and y 64 to 128.
    EXPECT_EQ(s.img.PixelGet(63, 64), 0);
    EXPECT_EQ(s.img.PixelGet(100, 63), 0);
    EXPECT_EQ(s.img.PixelGet(193, 100), 0);
    EXPECT_EQ(s.mipmap.levels[0]->width, 250);
    EXPECT_EQ(s.mipmap.levels[0]->PixelGet(40, 40), 255);
    // Everything written lies inside the destination rectangle.
    const NRECT lit = s.img.ColoredRectDetail();
    EXPECT_GE(lit.x, r.x);
    EXPECT_GE(lit.y, r.y);
    EXPECT_LE(lit.x + lit.width, r.x + r.width);
    EXPECT_LE(lit.y + lit.height, r.y + r.height);
}

// The input thread resamples without anyone draining the main-thread queue: it must finish by itself,
// post nothing there, report on its own thread and give the UI thread's pixels.
TEST(DovidSelect, ResampleOffTheUiThreadMatchesAndLeavesTheMainQueueAlone)
{
    // Guards the premise: the reference result has to be made on the UI thread.
    ASSERT_TRUE(NUIThread());
    TClockScope clock;
    // Smaller, larger, and uneven: 333 x 901 shrinks the width while it stretches the height.
    for (const auto& size : {std::pair{500, 400}, std::pair{2000, 1600}, std::pair{333, 901}}) {
        CDovidSelect here, there;
        PaintExample(here);
        PaintExample(there);
        ASSERT_TRUE(here.Resample(size.first, size.second));
        bool ok = false;
        g_reports = 0;
        g_reportOffThread = false;
        std::thread worker([&] {
            g_caller = std::this_thread::get_id();
            ok = there.Resample(size.first, size.second, Report);
        });
        // The join makes the plain ok readable here without an atomic.
        worker.join();
        EXPECT_TRUE(ok);
        // With no report at all, the thread check below would pass without having tested anything.
        EXPECT_GT(g_reports.load(), 0);
        EXPECT_FALSE(g_reportOffThread.load());
        EXPECT_TRUE(MainQueueEmpty());
        EXPECT_TRUE(SameImage(here.img, there.img)) << size.first << " x " << size.second;
    }
}

TEST(DovidSelect, CancelledResampleLeavesTheSelection)
{
    CDovidSelect s;
    PaintExample(s);
    TClockScope clock;
    g_cancelAll = true;
    bool ok = true;
    std::thread worker([&] {
        g_caller = std::this_thread::get_id();
        ok = s.Resample(500, 400, Report);
    });
    worker.join();
    // Put back once the worker has ended, or later resamples with Report would be cancelled as
    // well.
    g_cancelAll = false;
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.img.width, 1000);
    // The old size and both old values, the soft 90 included, must still be there after the
    // cancel.
    EXPECT_EQ(s.img.PixelGet(200, 200), 255);
    EXPECT_EQ(s.img.PixelGet(310, 205), 90);
}

TEST(DovidSelect, TrimMovesTheRectangleToTheOrigin)
{
    CDovidSelect s;
    s.Resize(400, 300);
    s.img.PixelSet(100, 50, 200);
    s.img.PixelSet(399, 249, 255);
    // One pixel left of the crop. If the crop were off by one, its 255 would appear at the origin
    // in place of the 200.
    s.img.PixelSet(99, 50, 255);
    s.OnUpdate();
    s.type = CDovidSelect::TypeFree;
    s.Trim(NRECT(100, 50, 300, 200));
    EXPECT_EQ(s.img.width, 300);
    EXPECT_EQ(s.img.height, 200);
    EXPECT_EQ(s.img.PixelGet(0, 0), 200);
    EXPECT_EQ(s.img.PixelGet(299, 199), 255);
    EXPECT_EQ(s.img.PixelGet(1, 0), 0);
    EXPECT_EQ(s.type, CDovidSelect::TypeFree);
    EXPECT_EQ(s.mipmap.levels[0]->width, 150);
    // One of the four pixels under this one is set: 200 / 4 = 50.
    EXPECT_EQ(s.mipmap.levels[0]->PixelGet(0, 0), 50);
}

TEST(DovidSelect, SelectAllStaysSelectedThroughResampleAndTrim)
{
    struct TCase
    {
        const char* name;
        bool resample;
        NRECT r; // the new size for a resample, the crop otherwise
    };
    const TCase cases[] = {
        {"smaller", true, NRECT(0, 0, 500, 400)},
        {"larger", true, NRECT(0, 0, 3000, 250)},
        {"crop", false, NRECT(130, 10, 700, 500)},
    };
    for (const TCase& c : cases) {
        CDovidSelect s;
        SelectAll(s, 1000, 800);
        if (c.resample)
            ASSERT_TRUE(s.Resample(c.r.width, c.r.height)) << c.name;
        else
            s.Trim(c.r);
        EXPECT_EQ(s.type, CDovidSelect::TypeAll) << c.name;
        EXPECT_EQ(s.img.width, c.r.width) << c.name;
        // The result has to stay uniform; writing the pixels out would allocate tiles and turn it
        // into an ordinary mask.
        EXPECT_EQ(s.GetAllocatedTileCount(), 0) << c.name;
        EXPECT_EQ(s.GetMask(), nullptr) << c.name;
        EXPECT_EQ(s.img.PixelGet(0, 0), 255) << c.name;
        EXPECT_EQ(s.img.PixelGet(c.r.width - 1, c.r.height - 1), 255) << c.name;
        EXPECT_EQ(s.mipmap.levels[2]->PixelGet(1, 1), 255) << c.name;
        EXPECT_TRUE(s.ants.Enabled()) << c.name;
    }

    // A canvas grown past the old one selects only the old area.
    CDovidSelect s;
    SelectAll(s, 100, 100);
    // The crop runs from -10 to 110, so the old area lands on 10 to 109 and a border of ten pixels
    // stays unselected.
    s.Trim(NRECT(-10, -10, 120, 120));
    EXPECT_EQ(s.img.PixelGet(9, 9), 0);
    EXPECT_EQ(s.img.PixelGet(10, 10), 255);
    EXPECT_EQ(s.img.PixelGet(109, 109), 255);
    EXPECT_EQ(s.img.PixelGet(110, 110), 0);
}

TEST(DovidSelect, CopyAndClear)
{
    CDovidSelect s;
    s.Resize(300, 200);
    s.ResizeThumb();
    FillRect(s.img, 20, 30, 150, 10, 255);
    s.OnUpdate();
    // No update would produce this value, so a 9 in the copy shows that the thumbnail was copied,
    // not drawn again.
    s.thumb.PixelSet(1, 1, 9);
    s.type = CDovidSelect::TypeFree;
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    ASSERT_FALSE(s.ants.Ants(0).empty());

    int owner = 0;
    CDovidSelect d;
    // The owner is compared by address only. Copy takes over the contents but leaves the target
    // its own owner.
    d.SetOwner(reinterpret_cast<CDovidCore*>(&owner));
    d.Copy(s);
    EXPECT_EQ(d.Owner(), reinterpret_cast<CDovidCore*>(&owner));
    EXPECT_TRUE(SameImage(d.img, s.img));
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(SameImage(*d.mipmap.levels[k], *s.mipmap.levels[k])) << k;
    EXPECT_EQ(d.thumb.PixelGet(1, 1), 9);
    EXPECT_EQ(d.ants.Ants(0), s.ants.Ants(0));
    EXPECT_EQ(d.type, CDovidSelect::TypeFree);

    d.Clear();
    EXPECT_FALSE(d.HasContent());
    EXPECT_EQ(d.type, CDovidSelect::TypeNone);
    EXPECT_TRUE(d.ants.Ants(0).empty());
    EXPECT_EQ(d.ants.CurrentLevel(), -1);
    EXPECT_EQ(d.mipmap.levels[0]->PixelGet(20, 15), 0);
    // Clear empties the selection but keeps its size.
    EXPECT_EQ(d.img.width, 300);
}

TEST(DovidSelect, ResizingUnbuildsTheOutline)
{
    CDovidSelect s;
    s.Resize(200, 200);
    s.img.PixelSet(5, 5, 255);
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    ASSERT_TRUE(s.ants.Built(0));
    ASSERT_TRUE(s.Resample(400, 400));
    // The segments are in pixels of the old size, so a resize has to drop them; the next
    // SetPosition builds them again.
    EXPECT_FALSE(s.ants.Built(0));
    EXPECT_TRUE(s.ants.Ants(0).empty());
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    EXPECT_FALSE(s.ants.Ants(0).empty());
    s.Trim(NRECT(0, 0, 100, 100));
    EXPECT_FALSE(s.ants.Built(0));
}
