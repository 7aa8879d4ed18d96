// The pixel-lock protocol with pageable image memory switched on. The switch is fixed before the first
// image allocation, so these suites run in a program of their own that turns it on during static
// initialisation.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/vesk/memory/moving_handle.h"
#include "vesk/image/image.h"
#include "vesk/image/image32.h"
#include "vesk/memory/image_memory.h"

using namespace vesk;
using namespace vesk_test;

namespace {

// A namespace-scope initialiser runs before main, so the flag is on before any test body can
// allocate an image. The lambda returns a bool only so that there is a variable to initialise, and
// the first test asserts it.
const bool kLockingOn = [] {
    NFLAGS_enable_img_handle.store(true);
    return true;
}();

// Gives the text of the runtime_error that PixelGetNC raises, or an empty string when nothing is
// thrown. An exception of another type is not caught here and fails the test.
std::string ThrownText(const CImage32& img, int x, int y)
{
    try {
        img.PixelGetNC(x, y);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// An image over a handle store whose handle moves at every first lock.
CImage32* MovingImage(int w, int h)
{
    // The caller owns the returned image. The tests that need its handle read g_fake.last right
    // after this call, before another image is built.
    auto* img = new CImage32(new CHandleImageBuffer32(FakeSource(TFakeMemory::kMoving)));
    img->Resize(w, h);
    return img;
}

} // namespace

TEST(ImageLockProtocol, PixelsAreAddressableOnlyUnderALock)
{
    ASSERT_TRUE(kLockingOn && NImagePixelLockEnabled());
    CImage32 img(4, 4);
    EXPECT_EQ(img.Buffer(), nullptr);
    // The message is compared in full, so its spelling is part of what the test pins down.
    EXPECT_EQ(ThrownText(img, 1, 1), "Shuold never called");
    {
        CImageLockPixelGuard<CImage32> guard(&img);
        EXPECT_TRUE(guard.Locked());
        ASSERT_NE(img.Buffer(), nullptr);
        img.PixelSet(1, 1, TBpp32(1, 2, 3, 4));
    }
    EXPECT_EQ(img.Buffer(), nullptr);
    {
        // The pixel was written under the earlier lock, so this also shows that the content
        // outlives the unmapping in between.
        CImageLockPixelGuard<const CImage32> guard(&img);
        EXPECT_EQ(img.PixelGet(1, 1), TBpp32(1, 2, 3, 4));
    }
    // A one-pixel image lives on its inline pixel, which needs no mapping.
    CImage32 one;
    one.PixelSet(0, 0, TBpp32(5, 5, 5, 5));
    EXPECT_EQ(one.PixelGet(0, 0), TBpp32(5, 5, 5, 5));

    // A guard over a null image is allowed: it locks nothing and reports that.
    CImageLockPixelGuard<CImage32> none(nullptr);
    EXPECT_FALSE(none.Locked());
}

TEST(ImageLockProtocol, NestedLocksMapOnceAndFollowTheMovingAddress)
{
    std::unique_ptr<CImage32> img(MovingImage(3, 3));
    CMovingHandle* h = g_fake.last;
    ASSERT_NE(h, nullptr);
    // Building and resizing the image may already have locked the handle, so the checks below
    // count from these values and not from zero.
    const int lockCalls = h->lockCalls, unlockCalls = h->unlockCalls;
    TBpp32* first = nullptr;
    {
        CImageLockPixelGuard<CImage32> outer(img.get());
        first = img->Buffer();
        ASSERT_NE(first, nullptr);
        img->PixelSet(2, 2, TBpp32(7, 8, 9, 10));
        {
            // The inner lock only deepens the nesting: the address stays the same, and its end
            // must not unmap what the outer guard still uses. Two guards therefore cost one lock
            // call and, so far, no unlock call.
            CImageLockPixelGuard<const CImage32> inner(img.get());
            EXPECT_EQ(img->Buffer(), first);
            EXPECT_EQ(img->PixelGet(2, 2), TBpp32(7, 8, 9, 10));
        }
        EXPECT_EQ(img->Buffer(), first);
        EXPECT_EQ(h->lockCalls, lockCalls + 1);
        EXPECT_EQ(h->unlockCalls, unlockCalls);
    }
    EXPECT_EQ(h->unlockCalls, unlockCalls + 1);
    EXPECT_EQ(img->Buffer(), nullptr);

    CImageLockPixelGuard<CImage32> again(img.get());
    // A new outermost lock yields another address with the same pixels, so a pointer from Buffer()
    // must not be kept beyond the lock it was read under.
    EXPECT_NE(img->Buffer(), first);
    EXPECT_EQ(img->PixelGet(2, 2), TBpp32(7, 8, 9, 10));
}

TEST(ImageLockProtocol, AreaMembersLockThemselves)
{
    std::unique_ptr<CImage32> a(MovingImage(8, 4));
    CMovingHandle* ha = g_fake.last;
    std::unique_ptr<CImage32> b(MovingImage(8, 4));

    // No guard is held from here on: each of these calls has to lock and unlock the images it
    // touches, including the source image passed to it.
    a->Fill(TBpp32(1, 1, 1, 255));
    EXPECT_TRUE(a->IsFlat(TBpp32(1, 1, 1, 255)));
    EXPECT_TRUE(b->Blt(0, 0, a.get()));
    EXPECT_TRUE(b->IsSame(a.get()));
    EXPECT_TRUE(b->DrawXLine(0, 3, 1, TBpp32(0, 0, 255, 255), 255));
    EXPECT_TRUE(b->Filter(FilterNot, TBpp32()));
    // The last two values are a width and a height: cropping gives a width of 4, where a right
    // edge of 4 would have left 4 - 2 = 2.
    const NRECT r(2, 1, 4, 2);
    EXPECT_TRUE(b->Crop(&r));
    EXPECT_EQ(b->Width(), 4);
    CImage32 copy(*a);
    EXPECT_TRUE(copy.IsSame(a.get()));
    // A lock left behind by one of the calls, on an early return for instance, would show here as
    // a nonzero count.
    EXPECT_EQ(ha->locks, 0);
    EXPECT_EQ(ha->lockCalls, ha->unlockCalls);
    EXPECT_EQ(b->Buffer(), nullptr);
}

TEST(ImageLockProtocol, ResizeUnderALockMapsTheNewMemory)
{
    std::unique_ptr<CImage32> img(MovingImage(2, 2));
    {
        CImageLockPixelGuard<CImage32> guard(img.get());
        // The guard outlives the memory it first locked. Resize has to leave the new handle locked
        // once, so that the guard's own unlock at the end of the scope still has its counterpart.
        ASSERT_TRUE(img->Resize(5, 6));
        CMovingHandle* h = g_fake.last;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->locks, 1);
        ASSERT_NE(img->Buffer(), nullptr);
        // The last pixel of the 5 x 6 image lies outside the old 2 x 2 one, so the write needs the
        // new mapping.
        img->PixelSet(4, 5, TBpp32(3, 3, 3, 3));
        EXPECT_EQ(g_fake.releasedWhileLocked, 0);
    }
    EXPECT_EQ(g_fake.last->locks, 0);
    CImageLockPixelGuard<CImage32> guard(img.get());
    EXPECT_EQ(img->PixelGet(4, 5), TBpp32(3, 3, 3, 3));
}

// Locks from several threads share one mapping: an unlock never unmaps memory another holder still reads.
TEST(ImageLockProtocol, ConcurrentLocksShareOneMapping)
{
    std::unique_ptr<CImage32> img(MovingImage(16, 16));
    img->Fill(TBpp32(4, 3, 2, 1));
    CMovingHandle* h = g_fake.last;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&img, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                CImageLockPixelGuard<const CImage32> guard(img.get());
                // The mask keeps both coordinates within 0 to 15, and t shifts the column per
                // thread: t = 1 and i = 12 read x = 17 & 15 = 1, y = 12.
                if (img->PixelGet((t * 5 + i) & 15, i & 15) != TBpp32(4, 3, 2, 1)) ++wrong;
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(h->locks, 0);
    // How many times the handle gets mapped depends on how the threads overlap, so only the
    // balance of the two counts can be checked.
    EXPECT_EQ(h->lockCalls, h->unlockCalls);
    EXPECT_EQ(img->Buffer(), nullptr);
}
