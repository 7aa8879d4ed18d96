/*
 * Tests the size bookkeeping of CImageBase, the heap and handle stores behind 32-bit images, and
 * the pixel lock guard. Heap use is measured as a change in the global byte count, and handle use
 * through the counters the fake memory keeps in g_fake. A common rule runs through the store
 * tests: a refused resize returns false but leaves a usable image of one pixel. For handle stores
 * larger than that, a buffer address is valid only between LockPixel and UnlockPixel.
 */
#include "vesk/image/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/vesk/memory/moving_handle.h"
#include "vesk/image/image32.h"
#include "vesk/memory/image_memory.h"

using namespace vesk;
using namespace vesk_test;

namespace {

// A concrete CImageBase without pixel storage, so that sizes as large as INT_MAX can be set
// without allocating.
struct TProbe : CImageBase
{
    bool ConsecutiveMemory() const override { return true; }
};

// The count is global to the process, so tests compare it with a value taken beforehand and not
// with zero.
int64_t HeapTotal()
{
    return NImageHeapStats()->total.load();
}

// Returns an empty string when f does not throw. Exceptions not derived from std::runtime_error
// pass through to the test framework.
std::string ThrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CImageBase, SizeFieldsAndFillTest)
{
    int w = 0, h = -5;
    CImageBase::ForceWidthHeight(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    w = 3, h = 4;
    CImageBase::ForceWidthHeight(w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);

    struct
    {
        int w, h;
        double bpp;
        // Row bytes are rounded up to whole bytes: 10 pixels at 0.125 bytes make 1.25, stored as
        // 2. The INT_MAX case needs 8589934588 bytes, more than 32 bits can hold.
        int64_t rowBytes;
        bool pow2;
    } cases[] = {{10, 3, 0.125, 2, false},
                 {64, 32, 4.0, 256, true},
                 {64, 48, 4.0, 256, false},
                 {1, 1, 0.125, 1, true},
                 {5, 8, 2.0, 10, false},
                 {9, 1, 0.125, 2, false},
                 {INT_MAX, 1, 4.0, int64_t(INT_MAX) * 4, false}};
    for (const auto& c : cases) {
        TProbe p;
        p.SetWidthHeight(c.w, c.h, c.bpp);
        EXPECT_EQ(p.Width(), c.w);
        EXPECT_EQ(p.Height(), c.h);
        EXPECT_EQ(p.RowBytes(), c.rowBytes) << c.w << " x " << c.bpp;
        EXPECT_EQ(p.IsPowerOfTwo(), c.pow2) << c.w << " x " << c.h;
    }

    TProbe p;
    p.SetWidthHeight(8, 8, 4.0);
    // The rectangle covers -3 to 0 on both axes and so still touches pixel (0, 0). The one below
    // that starts at -4 with width 4 ends at -1 and misses the image.
    EXPECT_TRUE(p.FillTest(-3, -3, 4, 4));
    EXPECT_TRUE(p.FillTest(7, 7, 100, 100));
    EXPECT_FALSE(p.FillTest(8, 0, 1, 1));
    EXPECT_FALSE(p.FillTest(-4, 0, 4, 1));
    EXPECT_FALSE(p.FillTest(0, 0, 0, 1));
}

TEST(CImageBuffer32, HeapStoreAllocatesOnlyBeyondOnePixel)
{
    CHeapImageBuffer32 store;
    const int64_t before = HeapTotal();
    ASSERT_TRUE(store.Resize(1, 1));
    // A single pixel is kept inside the store itself, so this size leaves the heap count
    // unchanged.
    EXPECT_EQ(HeapTotal(), before);
    ASSERT_NE(store.Buffer(), nullptr);
    EXPECT_EQ(store.Buffer()->Word(), 0u);

    ASSERT_TRUE(store.Resize(2, 1));
    // Two pixels of four bytes each. Asking for the same size again must keep both the address and
    // the pixels.
    EXPECT_EQ(HeapTotal(), before + 8);
    TBpp32* p = store.Buffer();
    p[1] = TBpp32(1, 2, 3, 4);
    ASSERT_TRUE(store.Resize(2, 1));
    EXPECT_EQ(store.Buffer(), p);
    EXPECT_EQ(store.Buffer()[1], TBpp32(1, 2, 3, 4));

    // After Free the recorded size has no memory behind it: the same size must allocate again.
    store.Free();
    EXPECT_EQ(HeapTotal(), before);
    EXPECT_EQ(store.Buffer(), nullptr);
    ASSERT_TRUE(store.Resize(2, 1));
    EXPECT_NE(store.Buffer(), nullptr);
    EXPECT_EQ(HeapTotal(), before + 8);

    ASSERT_TRUE(store.Resize(0, -3));
    EXPECT_EQ(store.Width(), 1);
    EXPECT_EQ(store.Height(), 1);
}

TEST(CImageBuffer32, HeapStoreRefusedAllocationFallsBackToOnePixel)
{
    CHeapImageBuffer32 store;
    ASSERT_TRUE(store.Resize(4, 4));
    // The request comes to nearly 2 to the power of 64 bytes, beyond a signed 64-bit count. The
    // earlier 4 by 4 size is not kept after the failure.
    EXPECT_FALSE(store.Resize(INT_MAX, INT_MAX));
    EXPECT_EQ(store.Width(), 1);
    EXPECT_EQ(store.Height(), 1);
    ASSERT_NE(store.Buffer(), nullptr);
    store.Buffer()->a = 7; // the fallback pixel is real memory
}

TEST(CImageBuffer32, StoresWithoutAnAddressRaise)
{
    CHeapImageBuffer32 heap;
    // The full message is compared, and the const and non-const overloads must both raise it.
    EXPECT_EQ(ThrownText([&] { heap.PixelAddressNC(0, 0); }), "Shuold never called");
    const CHeapImageBuffer32& constHeap = heap;
    EXPECT_EQ(ThrownText([&] { constHeap.PixelAddressNC(0, 0); }), "Shuold never called");
}

TEST(CImageBuffer32, HandleStoreMapsOnlyWhileLocked)
{
    CHandleImageBuffer32 store(FakeSource(TFakeMemory::kMoving));
    ASSERT_TRUE(store.Resize(3, 2));
    // Three by two pixels of four bytes. No address is available yet, because the store is not
    // locked.
    EXPECT_EQ(g_fake.lastBytes, 24u);
    ASSERT_NE(g_fake.last, nullptr);
    EXPECT_EQ(store.Buffer(), nullptr);
    // The allocation was proven usable with one balanced lock.
    EXPECT_EQ(g_fake.last->locks, 0);

    store.LockPixel();
    TBpp32* first = store.Buffer();
    ASSERT_NE(first, nullptr);
    first[5] = TBpp32(9, 8, 7, 6);
    store.UnlockPixel();
    EXPECT_EQ(store.Buffer(), nullptr);

    store.LockPixel();
    // The memory may move while unlocked, so an address from an earlier lock must not be reused;
    // the pixel values do survive the move.
    EXPECT_NE(store.Buffer(), first);
    EXPECT_EQ(store.Buffer()[5], TBpp32(9, 8, 7, 6));

    // Resizing while locked maps the new memory at once; Free unlocks the old handle before releasing it.
    ASSERT_TRUE(store.Resize(4, 4));
    EXPECT_EQ(g_fake.releasedWhileLocked, 0);
    ASSERT_NE(store.Buffer(), nullptr);
    store.Buffer()[15] = TBpp32(1, 1, 1, 1);
    store.UnlockPixel();
    EXPECT_EQ(g_fake.last->locks, 0);
    EXPECT_EQ(g_fake.last->lockCalls, g_fake.last->unlockCalls);

    store.LockPixel();
    // Freeing while locked must unlock the handle first, and the UnlockPixel that follows must
    // cope with the handle being gone.
    store.Free();
    EXPECT_EQ(g_fake.releasedWhileLocked, 0);
    store.UnlockPixel();
}

TEST(CImageBuffer32, HandleStoreRefusalsLeaveOnePixel)
{
    for (auto mode : {TFakeMemory::kRefuse, TFakeMemory::kThrow, TFakeMemory::kEmpty}) {
        CHandleImageBuffer32 store(FakeSource(mode));
        EXPECT_FALSE(store.Resize(5, 5)) << mode;
        EXPECT_EQ(store.Width(), 1);
        EXPECT_EQ(store.Height(), 1);
        // The inline pixel stays addressable without a lock.
        ASSERT_NE(store.Buffer(), nullptr);
        // Only the kEmpty mode hands out a handle, which the store must give back after finding it
        // unusable. The other two modes leave nothing to release.
        EXPECT_EQ(g_fake.released, mode == TFakeMemory::kEmpty ? 1 : 0);
    }
}

TEST(CImageBuffer32, ImageResizeFollowsTheStore)
{
    CImage32 img(5, 5);
    img.Fill(TBpp32(1, 2, 3, 4));
    // Resizing to the current size must keep the pixels, as the flat check that follows shows.
    ASSERT_TRUE(img.Resize(5, 5));
    EXPECT_TRUE(img.IsFlat(TBpp32(1, 2, 3, 4)));

    EXPECT_TRUE(img.Resize(0, 0));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 1);
    EXPECT_EQ(img.RowBytes(), 4);

    CImage32 refused(new CHandleImageBuffer32(FakeSource(TFakeMemory::kRefuse)));
    // An image on a supplied store starts with width 0. The failed Resize then gives it the
    // one-pixel size, and that pixel can be written and read.
    EXPECT_EQ(refused.Width(), 0);
    EXPECT_FALSE(refused.Resize(6, 6));
    EXPECT_EQ(refused.Width(), 1);
    EXPECT_EQ(refused.Height(), 1);
    refused.PixelSet(0, 0, TBpp32(5, 5, 5, 5));
    EXPECT_EQ(refused.PixelGet(0, 0), TBpp32(5, 5, 5, 5));

    // A copy that cannot take the other's size reports it instead of the one-pixel blit's success.
    CImage32 source(3, 3);
    source.Fill(TBpp32(0, 0, 255, 255));
    EXPECT_FALSE(refused.Copy(source));
}

TEST(CImageLockPixelGuard, DoesNothingWithPixelLockingOff)
{
    // The expectations below hold only while pixel locking is off, so the test stops here if it is
    // on.
    ASSERT_FALSE(NImagePixelLockEnabled());
    CImage32 img(2, 2);
    {
        // The inner scope destroys the guard before the buffer is checked at the end.
        CImageLockPixelGuard<CImage32> guard(&img);
        EXPECT_TRUE(guard.Locked());
    }
    CImageLockPixelGuard<const CImage32> none(nullptr);
    // With locking off a null image is accepted too, and the guard still reports success.
    EXPECT_TRUE(none.Locked());
    EXPECT_NE(img.Buffer(), nullptr);
}
