/*
 * Checks how symmetrical copies of a brush point are computed: the first test runs a table of
 * settings, point and copy index through Apply and compares the mapped point; the second checks
 * how the copy count follows the settings and how lists of points are mapped. Apply changes the
 * coordinates it is given in place, so every case starts from fresh variables. Copy 0 is the
 * untouched point for lines and rotation, but for tiles it is the corner of a grid that reaches
 * beyond the canvas.
 */
#include "engine/stroke/symmetry.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DovidBrushSymmetry, ApplyMapsEachCopy)
{
    struct Case
    {
        const char* what;
        CDovidBrushSymmetry::TType type;
        int lineType, rotateNum;
        bool mirror;
        int tilesX, tilesY;
        bool halfDrop;
        double x, y;
        int copy;
        double wantX, wantY;
    };
    using S = CDovidBrushSymmetry;
    // Canvas 1000 x 800: the centre is (500, 400); tile origin (100, 100).
    const Case cases[] = {
        {"line x, copy 0", S::TypeLineValue, 0, 2, false, 2, 2, false, 100, 50, 0, 100, 50},
        {"line x, copy 1", S::TypeLineValue, 0, 2, false, 2, 2, false, 100, 50, 1, 900, 50},
        {"line y", S::TypeLineValue, 1, 2, false, 2, 2, false, 100, 50, 1, 100, 750},
        {"free axis (diagonal)", S::TypeLineValue, 2, 2, false, 2, 2, false, 30, 10, 1, 10, 30},
        {"unknown line type", S::TypeLineValue, 5, 2, false, 2, 2, false, 30, 10, 1, 30, 10},
        {"rotate 4, copy 1", S::TypeRotateValue, 0, 4, false, 2, 2, false, 600, 400, 1, 500, 500},
        {"rotate 4, copy 2", S::TypeRotateValue, 0, 4, false, 2, 2, false, 600, 400, 2, 400, 400},
        {"rotate 4, copy 0", S::TypeRotateValue, 0, 4, false, 2, 2, false, 600, 410, 0, 600, 410},
        {"rotate 2 mirror, copy 1", S::TypeRotateValue, 0, 2, true, 2, 2, false, 500, 300, 1, 500, 500},
        {"rotate 2 mirror, copy 2", S::TypeRotateValue, 0, 2, true, 2, 2, false, 500, 300, 2, 500, 500},
        {"rotate 2 mirror, copy 3", S::TypeRotateValue, 0, 2, true, 2, 2, false, 500, 300, 3, 500, 300},
        {"rotate 4 mirror, copy 4", S::TypeRotateValue, 0, 4, true, 2, 2, false, 600, 400, 4, 500, 300},
        {"tiles, copy 0", S::TypeTileValue, 0, 2, false, 2, 2, false, 150, 120, 0, -350, -280},
        {"tiles, copy 5", S::TypeTileValue, 0, 2, false, 2, 2, false, 150, 120, 5, 150, 120},
        {"tiles, copy 6", S::TypeTileValue, 0, 2, false, 2, 2, false, 150, 120, 6, 650, 120},
        {"tiles, copy 6 half drop", S::TypeTileValue, 0, 2, false, 2, 2, true, 150, 120, 6, 650, -80},
        {"tiles, copy 4 half drop", S::TypeTileValue, 0, 2, false, 2, 2, true, 150, 120, 4, -350, -80},
        {"tiles, copy 7 half drop", S::TypeTileValue, 0, 2, false, 2, 2, true, 150, 120, 7, 1150, 120},
        {"none", S::TypeNoneValue, 0, 2, false, 2, 2, false, 150, 120, 1, 150, 120},
    };
    // Tile cases work out as 1000 / 2 = 500 by 800 / 2 = 400 pixels per tile, with 4 copies in a
    // row. Copy 6 is column 2, row 1, one tile right of the point's own copy 5, so x goes 150 +
    // 500 = 650; half drop also moves it 400 / 2 = 200 up, 120 - 200 = -80. Copy 7 is two columns
    // away and keeps its height.
    for (const Case& c : cases) {
        CDovidBrushSymmetry s;
        s.SetType(c.type);
        s.LineType() = c.lineType;
        s.RotateNum() = c.rotateNum;
        s.RotateMirror() = c.mirror;
        s.SetTileNum(c.tilesX, c.tilesY);
        s.SetHalfDrop(c.halfDrop);
        double x = c.x, y = c.y;
        s.Apply(x, y, c.copy, 1000, 800, CVector2<double>(100, 100));
        EXPECT_NEAR(x, c.wantX, 1e-9) << c.what;
        EXPECT_NEAR(y, c.wantY, 1e-9) << c.what;
    }
}

TEST(DovidBrushSymmetry, CopyCountsCentreAndLists)
{
    CDovidBrushSymmetry s;
    EXPECT_EQ(s.StrokeNum(), 1);
    EXPECT_TRUE(s.OffsetEnabled());
    s.SetType(CDovidBrushSymmetry::TypeLineValue);
    EXPECT_EQ(s.StrokeNum(), 2);
    s.SetType(CDovidBrushSymmetry::TypeRotateValue);
    s.RotateNum() = 5;
    EXPECT_EQ(s.StrokeNum(), 5);
    s.RotateMirror() = true;
    EXPECT_EQ(s.StrokeNum(), 10);
    s.SetType(CDovidBrushSymmetry::TypeTileValue);
    s.SetTileNum(3, 2);
    // Tiles get a border of one extra copy on each side: (3 + 2) * (2 + 2) = 20.
    EXPECT_EQ(s.StrokeNum(), 20);
    EXPECT_FALSE(s.OffsetEnabled());
    s.SetTileNum(0, 40);
    // Counts outside 1 to 16 are clamped.
    EXPECT_EQ(s.TileNumX(), 1);
    EXPECT_EQ(s.TileNumY(), 16);

    // The centre offset moves the mirror line; the list forms map every point.
    CDovidBrushSymmetry line;
    line.SetType(CDovidBrushSymmetry::TypeLineValue);
    line.CenterOfs() = CVector2<double>(50, 0);
    std::vector<std::vector<CVector2<double>>> lists = {{{100, 50}, {200, 60}}, {{550, 1}}};
    line.Apply(lists, 1, 1000, 800, CVector2<double>());
    // The mirror line stands at 500 + 50 = 550, so 100 maps to 2 * 550 - 100 = 1000, and a point
    // on the line stays.
    EXPECT_EQ(lists[0][0], CVector2<double>(1000, 50));
    EXPECT_EQ(lists[0][1], CVector2<double>(900, 60));
    EXPECT_EQ(lists[1][0], CVector2<double>(550, 1));
    // A free axis of two equal points reflects through that point.
    line.LineType() = 2;
    line.LineAxis().Set(10, 10, 10, 10);
    double x = 15, y = 12;
    line.Apply(x, y, 1, 1000, 800, CVector2<double>());
    // 2 * 10 - 15 = 5 and 2 * 10 - 12 = 8; the centre offset set above plays no part.
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 8);
}
