/*
 * Drives a key history through presses and releases and checks what it reports about held keys,
 * chords and taps. Accepted events fill a ring of slots, each with the set of keys held after it,
 * and queries count back from the newest event at 0. Time comes from a clock the tests advance by
 * hand, so durations are exact. The last test instead reads live key state, which is fed
 * separately from the ring.
 */
#include "engine/input/key_sequence.h"

#include <gtest/gtest.h>

#include "platform/keystate/keystate.h"
#include "vesk/core/key_state.h"

using namespace vesk;

namespace {

uint64_t g_now = 0;
uint64_t TestClock()
{
    return g_now;
}

constexpr uint64_t kA = 'A', kB = 'B';

class KeySequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock value is a global shared by the tests, so each one starts it from the same
        // point.
        g_now = 1000;
        keys.Clear();
    }
    CKeySequence keys{TestClock};
};

using TSet = std::vector<uint64_t>;

} // namespace

TEST_F(KeySequence, HeldSetsFollowPressesAndReleasesInOrder)
{
    EXPECT_TRUE(keys.OnKeyDown(kA));
    EXPECT_TRUE(keys.OnKeyDown(kB));
    EXPECT_TRUE(keys.OnKeyUp(kA));
    // Three events went in, so 2 steps back is the state after the first press, when only A was
    // held.
    EXPECT_EQ(keys.KeyState(2), TSet{kA});
    EXPECT_EQ(keys.KeyState(1), (TSet{kA, kB}));
    EXPECT_EQ(keys.KeyState(0), TSet{kB});
    EXPECT_EQ(keys.Index(0), 2);
    EXPECT_EQ(keys.KeyDownNum(), 1);
    EXPECT_TRUE(keys.JustKeydown(TSet{kB}));
    EXPECT_TRUE(keys.JustKeydown(kB));
    EXPECT_FALSE(keys.JustKeydown(kA));

    uint64_t key = 0, time = 0;
    bool down = true;
    // The result matches the direction of the event: false for the release of A, true for the
    // press of B before it.
    EXPECT_FALSE(keys.GetKey(&key, &down, &time, 0));
    EXPECT_EQ(key, kA);
    EXPECT_FALSE(down);
    EXPECT_TRUE(keys.GetKey(&key, &down, &time, 1));
    EXPECT_EQ(key, kB);
}

TEST_F(KeySequence, RepeatedPressAndUnheldReleaseWriteNothing)
{
    EXPECT_FALSE(keys.OnKeyUp(kA)); // nothing held at all
    ASSERT_TRUE(keys.OnKeyDown(kA));
    EXPECT_FALSE(keys.OnKeyDown(kA));
    EXPECT_FALSE(keys.OnKeyUp(kB));
    EXPECT_EQ(keys.Cursor(), 1);
    EXPECT_EQ(keys.KeyState(0), TSet{kA});
}

TEST_F(KeySequence, RingWrapsAfterSixtyFourEvents)
{
    // 32 press and release pairs make 64 events, which fill slots 0 to 63 and bring the cursor
    // back to 0.
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(keys.OnKeyDown(kA));
        ASSERT_TRUE(keys.OnKeyUp(kA));
    }
    EXPECT_EQ(keys.Cursor(), 0);
    EXPECT_EQ(keys.Index(0), 63);
    EXPECT_TRUE(keys.NoKeydown());
    ASSERT_TRUE(keys.OnKeyDown(kB));
    EXPECT_EQ(keys.Cursor(), 1);
    EXPECT_EQ(keys.KeyState(0), TSet{kB});
    EXPECT_EQ(keys.KeyState(1), TSet{}); // slot 63, the last release of A
    EXPECT_EQ(keys.KeyState(2), TSet{kA});

    keys.Clear();
    EXPECT_EQ(keys.Cursor(), 0);
    for (int i = 0; i < CKeySequence::kSlots; ++i)
        EXPECT_TRUE(keys.KeyState(i).empty());
}

TEST_F(KeySequence, UniqueDownUpMeasuresATap)
{
    ASSERT_TRUE(keys.OnKeyDown(29));
    g_now += 100;
    ASSERT_TRUE(keys.OnKeyUp(29));
    uint64_t ms = 7;
    EXPECT_TRUE(keys.UniqueDownUp(29, &ms));
    EXPECT_EQ(ms, 100u);
    ms = 7;
    EXPECT_FALSE(keys.UniqueDownUp(kA, &ms));
    EXPECT_EQ(ms, 7u);

    // Another key pressed while 29 is held spoils the tap, and the output time keeps its old
    // value.
    ASSERT_TRUE(keys.OnKeyDown(29));
    ASSERT_TRUE(keys.OnKeyDown(kA));
    ASSERT_TRUE(keys.OnKeyUp(kA));
    ASSERT_TRUE(keys.OnKeyUp(29));
    EXPECT_FALSE(keys.UniqueDownUp(29, &ms));
    EXPECT_EQ(ms, 7u);
}

TEST_F(KeySequence, ChordsIgnoreOrderButNotCount)
{
    // An empty chord matches only while nothing is held; with A and B down it fails below.
    EXPECT_TRUE(keys.JustKeydown(TSet{}));
    ASSERT_TRUE(keys.OnKeyDown(kA));
    ASSERT_TRUE(keys.OnKeyDown(kB));
    EXPECT_TRUE(keys.JustKeydown(TSet{kB, kA}));
    EXPECT_FALSE(keys.JustKeydown(TSet{kA}));
    EXPECT_FALSE(keys.JustKeydown(TSet{kA, 'C'}));
    EXPECT_FALSE(keys.JustKeydown(TSet{}));
    EXPECT_FALSE(keys.NoKeydown());
}

TEST_F(KeySequence, NoKeydownRTReadsTheLiveKeys)
{
    KeyEventClear();
    kv::CFakeKeyState modifiers(0);
    EXPECT_TRUE(keys.NoKeydownRT());

    // Each key is released before the next, so every check depends on one key alone.
    for (uint64_t k : {uint64_t('Q'), uint64_t('7'), uint64_t(0x1000035), uint64_t(29), uint64_t(32)}) {
        KeyEventDown(k);
        EXPECT_FALSE(keys.NoKeydownRT()) << std::hex << k;
        KeyEventUp(k);
    }
    // Keys off the list do not count.
    KeyEventDown(0x1000004); // Return
    EXPECT_TRUE(keys.NoKeydownRT());
    KeyEventUp(0x1000004);

    modifiers.Press(kv::ModifierBitShift);
    EXPECT_FALSE(keys.NoKeydownRT());
    modifiers.Release(kv::ModifierBitShift);
    EXPECT_TRUE(keys.NoKeydownRT());
}
