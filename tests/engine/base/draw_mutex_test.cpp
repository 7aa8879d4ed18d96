/*
 * Checks that one thread can take the lock twice, that each thread asking gets its own answer, and
 * that the hold ends with the outermost guard.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/base/draw_mutex.h"

using vesk::CDrawMutex;

// The drawing lock knows its holder at every depth, and no other thread ever reads itself as the holder.
TEST(DrawMutex, KnowsTheThreadThatHoldsIt)
{
    CDrawMutex m;
    EXPECT_FALSE(m.HeldByThisThread());
    {
        std::lock_guard outer(m);
        {
            std::unique_lock inner(m);
            EXPECT_TRUE(m.HeldByThisThread());
            // Both flags start at the failing value, so the checks pass only if the other thread
            // really stored false in them.
            bool elsewhere = true, taken = true;
            std::thread([&] {
                elsewhere = m.HeldByThisThread();
                taken = m.try_lock();
                if (taken) m.unlock();
            }).join();
            EXPECT_FALSE(elsewhere);
            EXPECT_FALSE(taken);
        }
        EXPECT_TRUE(m.HeldByThisThread()) << "still held by the outer lock";
    }
    EXPECT_FALSE(m.HeldByThisThread());
    // Starts false, so a true must come from the thread that holds the lock.
    bool heldThere = false;
    std::thread([&] {
        std::lock_guard there(m);
        heldThere = m.HeldByThisThread();
    }).join();
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(m.HeldByThisThread());
}
