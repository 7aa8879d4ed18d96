/*
 * Checks the modifier state that key codes are looked up in, which is shared by the whole process.
 * The feed functions change the real state, while a CFakeKeyState hides it for as long as it lives
 * and uncovers what lay beneath when it ends. Tests that use the feed finish by setting it to 0,
 * so that no key stays down for the next one.
 */
#include "platform/keystate/keystate.h"

#include <thread>

#include <gtest/gtest.h>

using namespace kv;

TEST(KvKeyState, VirtualKeysMapToModifiers)
{
    CFakeKeyState keys;
    const struct
    {
        uint32_t bit;
        int32_t left, right;
    } cases[] = {
        {ModifierBitControl, 55, 54}, // Command
        {ModifierBitShift, 56, 60},
        {ModifierBitAlt, 58, 61},  // Option
        {ModifierBitMeta, 59, 62}, // Control
    };
    for (const auto& c : cases) {
        keys.Set(c.bit);
        for (const auto& other : cases) {
            bool down = other.bit == c.bit;
            EXPECT_EQ(NVirtualKeyDown(other.left), down) << other.left << " with bit " << c.bit;
            EXPECT_EQ(NVirtualKeyDown(other.right), down) << other.right << " with bit " << c.bit;
        }
    }
    // With every bit set, codes outside the table must still read as up.
    keys.Set(~0u);
    for (int32_t vk : {0, 1, 36, 57, 63, -1, 1000})
        EXPECT_FALSE(NVirtualKeyDown(vk)) << vk;
}

TEST(KvKeyState, FeedIsReadFromOtherThreads)
{
    NFeedModifierState(0);
    NFeedModifierKey(ModifierBitShift, true);
    NFeedModifierKey(ModifierBitAlt, true);
    NFeedModifierKey(ModifierBitShift, false);
    // Both start as the opposite of what is expected, so a reader that stored nothing would fail.
    bool shift = true, alt = false;
    std::thread reader([&] {
        shift = NVirtualKeyDown(56);
        alt = NVirtualKeyDown(58);
    });
    reader.join();
    EXPECT_FALSE(shift);
    EXPECT_TRUE(alt);
    NFeedModifierState(ModifierBitControl);
    EXPECT_EQ(NModifierState(), uint32_t(ModifierBitControl));
    NFeedModifierState(0);
}

TEST(KvKeyState, FakesNestAndRestore)
{
    NFeedModifierState(ModifierBitMeta);
    {
        CFakeKeyState outer(ModifierBitShift);
        EXPECT_EQ(NModifierState(), uint32_t(ModifierBitShift));
        NFeedModifierState(ModifierBitAlt); // real events go on underneath
        EXPECT_EQ(NModifierState(), uint32_t(ModifierBitShift));
        {
            CFakeKeyState inner;
            inner.Press(ModifierBitControl);
            EXPECT_EQ(NModifierState(), uint32_t(ModifierBitControl));
        }
        EXPECT_EQ(NModifierState(), uint32_t(ModifierBitShift));
        outer.Release(ModifierBitShift);
        EXPECT_EQ(NModifierState(), 0u);
    }
    // With both fakes gone the real state shows again, including the Alt fed while it was hidden.
    EXPECT_EQ(NModifierState(), uint32_t(ModifierBitAlt));
    NFeedModifierState(0);
}
