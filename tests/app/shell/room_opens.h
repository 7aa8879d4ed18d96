// A document opened through File > Open in rooms of address space too small for it and then in a room of
// the need its refusals named: the check the action-check suites' room tests share.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/app/shell/action_check.h"
#include "tests/app/support/memory_said.h"

namespace vesk::test {

// What a room test allows of a refusal beyond its need and what was free.
struct TRoomRefusal
{
    // Each refusal in the rooms names at least this need.
    int64_t leastNeedMB = 0;
    // Where not empty, the words of an open whose count fitted while an allocation still failed (a worker's
    // new heap on a loaded machine): met in the room of the need, they are told as memory that ran out,
    // never as damage, and the room grows by a band.
    std::string ranOut;
};

// openWithin(roomMB) opens the test's document through File > Open with roomMB of address space left. In
// each of roomsMB the open adds no document and shows one message naming a need past what was free, the
// same need whatever the room (the file's, not the room's); *needMB, where given, is set to it. Then the
// document opens, as one more document with no message, in a room of the need, the budget's reserve and a
// band of decoding beside, within four tries. What the process grows by between the room set and the
// budget read (more on a loaded machine) leaves less free than the room: a refusal there is wrong only
// where what it says was free holds the need, and the room grows by what it fell short.
inline void RefusedInEveryRoomThenOpens(CActionCheck& h, std::initializer_list<uint64_t> roomsMB,
                                        const std::function<void(uint64_t)>& openWithin,
                                        const TRoomRefusal& refusal = {}, int64_t* needMB = nullptr)
{
    std::vector<int64_t> needed;
    for (const uint64_t roomMB : roomsMB) {
        SCOPED_TRACE(roomMB);
        const size_t documents = h.window().Children().size();
        openWithin(roomMB);
        EXPECT_EQ(h.window().Children().size(), documents);
        const std::vector<std::string> told = Messages(h);
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        const TMemorySaid sizes = MemorySaid(QString::fromStdString(told[0]));
        ASSERT_TRUE(sizes.found) << told[0];
        EXPECT_GT(sizes.needMB, sizes.freeMB) << told[0];
        EXPECT_GE(sizes.needMB, refusal.leastNeedMB) << told[0];
        needed.push_back(sizes.needMB);
    }
    ASSERT_FALSE(needed.empty());
    for (const int64_t need : needed)
        EXPECT_EQ(need, needed.front()) << "the need is the file's, not the room's";
    if (needMB) *needMB = needed.front();
    const size_t documents = h.window().Children().size();
    uint64_t roomMB = uint64_t(needed.front()) + 64 + 16;
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        SCOPED_TRACE(roomMB);
        openWithin(roomMB);
        const std::vector<std::string> told = Messages(h);
        opened = told.empty() && h.window().Children().size() == documents + 1;
        if (opened) break;
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        if (!refusal.ranOut.empty() && told[0] == refusal.ranOut) {
            roomMB += 64;
            continue;
        }
        const TMemorySaid sizes = MemorySaid(QString::fromStdString(told[0]));
        ASSERT_TRUE(sizes.found) << told[0];
        ASSERT_LT(sizes.freeMB, needed.front()) << "refused where what was free held the need: " << told[0];
        roomMB += uint64_t(needed.front() - sizes.freeMB) + 16;
    }
    ASSERT_TRUE(opened);
}

} // namespace vesk::test
