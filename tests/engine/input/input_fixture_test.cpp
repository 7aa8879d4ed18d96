/*
 * Pins the layer stack a new fixture builds, so tests that look layers up by name can rely on
 * their order, mask, offset, width and parent.
 */
#include <gtest/gtest.h>

#include "tests/engine/support/input_fixture.h"

using namespace vesk;

TEST(InputFixture, LayersOfEveryKindInOrder)
{
    test::InputFixture f;
    const wchar_t* names[] = {L"1bit",   L"8bit",  L"16bit",  L"64bit", L"pen",
                              L"vector", L"child", L"folder", L"32bit"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.Index(names[i]), i) << i;
    // The active layer is the last one named above, index 8.
    EXPECT_EQ(f.e.ActiveIndex(), f.Index(L"32bit"));
    EXPECT_TRUE(f.Layer(L"32bit")->HasMask());
    EXPECT_EQ(f.Layer(L"8bit")->OfsX(), -128);
    EXPECT_EQ(f.Layer(L"64bit")->Width(), 384);
    EXPECT_EQ(f.Layer(L"child")->ParentID(), f.Layer(L"folder")->ID());
}
