/*
 * Tests the two sources behind the key queries: a table filled by key events for ordinary keys,
 * and the physical keyboard, replaced by CFakeKeyState, for modifiers. Held keys are compared with
 * IsQt() because they read as held only where that is true.
 */
#include "vesk/core/key_state.h"

#include <gtest/gtest.h>

#include "platform/keystate/keystate.h"
#include "vesk/core/platform_id.h"

using namespace vesk;

namespace {

constexpr uint64_t kKeyShift = 0x01000020;
constexpr uint64_t kKeyControl = 0x01000021;
constexpr uint64_t kKeyAlt = 0x01000023;

} // namespace

TEST(KeyState, TableOfHeldKeys)
{
    // The table outlives a single test, so each test empties it before relying on it.
    KeyEventClear();
    EXPECT_FALSE(IsKeydown(32));
    KeyEventDown(32);
    KeyEventDown('A');
    EXPECT_EQ(IsKeydown(32), IsQt());
    EXPECT_EQ(IsKeydown('A'), IsQt());
    // Only the low 32 bits of a code are kept.
    EXPECT_EQ(IsKeydown((uint64_t(1) << 32) | 32), IsQt());
    KeyEventUp(32);
    EXPECT_FALSE(IsKeydown(32));
    EXPECT_EQ(IsKeydown('A'), IsQt());
    KeyEventClear();
    EXPECT_FALSE(IsKeydown('A'));
    EXPECT_FALSE(IsKeydown('B')); // asked, never recorded
}

TEST(KeyState, ModifiersFollowThePhysicalKeysNotTheTable)
{
    KeyEventClear();
    kv::CFakeKeyState keys;
    EXPECT_FALSE(IsKeydown(kKeyShift));
    EXPECT_FALSE(ModifierKeydown(ModifierKeyShift));

    keys.Press(kv::ModifierBitShift);
    EXPECT_EQ(IsKeydown(kKeyShift), IsQt());
    EXPECT_EQ(ModifierKeydown(ModifierKeyShift), IsQt());
    EXPECT_FALSE(IsKeydown(kKeyControl));
    EXPECT_FALSE(ModifierKeydown(ModifierKeyCommand));

    // Set replaces the whole mask, so the Shift bit from Press is gone.
    keys.Set(kv::ModifierBitControl | kv::ModifierBitAlt);
    EXPECT_FALSE(IsKeydown(kKeyShift));
    EXPECT_EQ(IsKeydown(kKeyControl), IsQt());
    EXPECT_EQ(IsKeydown(kKeyAlt), IsQt());
    EXPECT_EQ(ModifierKeydown(ModifierKeyCommand), IsQt());

    // A key event for Shift does not make the physical Shift read as held.
    keys.Set(0);
    KeyEventDown(kKeyShift);
    EXPECT_FALSE(IsKeydown(kKeyShift));
    KeyEventClear();

    // Even with every bit held, asking for no modifier answers false.
    keys.Set(~0u);
    EXPECT_FALSE(ModifierKeydown(ModifierKeyNone));
}
