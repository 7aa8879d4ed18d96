/*
 * Checks the text part of a layer: its offset places a rectangle as large as the image, moves add
 * up, and a copy stays as it was when its source changes.
 */
#include "engine/layer/text_part.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DovidLayerText, OffsetAndRect)
{
    CDovidLayerText text;
    EXPECT_EQ(text.OfsX(), 0);
    EXPECT_EQ(text.OfsY(), 0);
    EXPECT_EQ(text.TB().LineNum(), 0u);

    text.SetOffset(-20, 40);
    const CImageTile<CImage32, 128> image(300, 100);
    const NRECT r = text.Rect(image);
    EXPECT_EQ(r.x, -20);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 100);

    // Moves are relative to the current offset: -20 + 5 + 5 = -10 and 40 - 3 - 3 = 34.
    text.MoveOffset(5, -3);
    text.MoveOffset(5, -3);
    EXPECT_EQ(text.OfsX(), -10);
    EXPECT_EQ(text.OfsY(), 34);
}

TEST(DovidLayerText, CopyIsIndependentOfTheSource)
{
    CDovidLayerText src;
    src.TB().AddLine(L"first line");
    src.TB().SetFont(L"Serif", 1);
    src.TB().cs = 24;
    src.TB().color = TBpp32::FromWord(0xFF336699);
    src.SetOffset(7, -9);

    CDovidLayerText dst;
    // The target starts with two lines of its own, so a copy that appended would end with three.
    dst.TB().AddLine(L"old");
    dst.TB().AddLine(L"text");
    dst.Copy(src);
    EXPECT_EQ(dst.OfsX(), 7);
    EXPECT_EQ(dst.OfsY(), -9);
    ASSERT_EQ(dst.TB().LineNum(), 1u);
    EXPECT_EQ(dst.TB().Line(0), L"first line");
    EXPECT_EQ(dst.TB().font, L"Serif");
    EXPECT_EQ(dst.TB().cs, 24);
    EXPECT_EQ(dst.TB().color.Word(), 0xFF336699u);

    src.TB().AddLine(L"second");
    src.TB().cs = 8;
    src.MoveOffset(1, 1);
    EXPECT_EQ(dst.TB().LineNum(), 1u);
    EXPECT_EQ(dst.TB().cs, 24);
    EXPECT_EQ(dst.OfsX(), 7);

    // Copying onto itself must keep the line, which clearing the target before reading the source
    // would lose.
    dst.Copy(dst);
    EXPECT_EQ(dst.TB().LineNum(), 1u);
}
