/*
 * Pins down the arithmetic of single brush dabs: default settings, conversion of colours and
 * opacities to integers, and the rectangles a dab marks as changed. Conversions truncate instead
 * of rounding, and the expected numbers depend on that. The rectangle methods build on each other,
 * from one dab's bounds through their union to a list's bounds and dirty tiles.
 */
#include "engine/stroke/brush_fragment.h"

#include "engine/brush/brush_info.h"
#include "vesk/geometry/dirty_rect.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace vesk;

// Keeps dabs copyable as raw bytes; giving the fragment a member such as a string or vector stops
// the build here.
static_assert(std::is_trivially_copyable_v<CDovidBrushFragment>);

namespace {

void ExpectRect(const NRECT& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

} // namespace

TEST(DovidBrushUpdateInfo, DefaultsAndBrushConstructor)
{
    const CDovidBrushUpdateInfo d;
    EXPECT_EQ(d.foreColor.Word(), 0xFF000000u);
    EXPECT_EQ(d.backColor.Word(), 0xFFFFFFFFu);
    EXPECT_FALSE(d.tmpEraser);
    EXPECT_TRUE(d.antiAlias);
    EXPECT_EQ(d.size, 1.0);
    EXPECT_EQ(d.opacity, 1.0);

    CBrushInfo brush;
    brush.SetSize(37, true);
    brush.alpha = 0.25;
    const CDovidBrushUpdateInfo b(brush);
    EXPECT_EQ(b.size, 37);
    EXPECT_EQ(b.opacity, 0.25);
    EXPECT_EQ(b.pressurePower, 1.0);
}

TEST(DovidBrushUpdateInfo, InkAndAlphaTruncate)
{
    CDovidBrushUpdateInfo info;
    struct Case
    {
        uint8_t grey;
        int ink1, ink8;
    };
    // Luma of a grey is the grey itself; ink 1 flips between 127 and 128.
    const Case cases[] = {{0x80, 0, 127}, {127, 1, 128}, {255, 0, 0}, {0, 1, 255}};
    for (const Case& c : cases) {
        info.foreColor = TBpp32(c.grey, c.grey, c.grey, 255);
        info.backColor = info.foreColor;
        EXPECT_EQ(info.ColorFore1(), c.ink1) << int(c.grey);
        EXPECT_EQ(info.ColorBG1(), c.ink1) << int(c.grey);
        EXPECT_EQ(info.ColorFore8(), c.ink8) << int(c.grey);
        EXPECT_EQ(info.ColorBG16(), c.ink8 * 257) << int(c.grey);
    }
    info.foreColor = TBpp32(0x12, 0x34, 0xFF, 0x80);
    EXPECT_EQ(info.ColorFore64().Word(), TBpp64(0x1212, 0x3434, 0xFFFF, 0x8080).Word());

    // 0.999 * 255 is 254.745 and must give 254; full opacity still has to reach 255.
    info.opacity = 0.999;
    EXPECT_EQ(info.Alpha8(), 254);
    info.opacity = 1.0;
    EXPECT_EQ(info.Alpha8(), 255);
    EXPECT_EQ(info.Alpha16(), 65535);
    info.opacity = 0.5;
    EXPECT_EQ(info.Alpha16(), 32767);
}

TEST(DovidBrushFragment, DefaultsOfOneDab)
{
    CBrushStroke stroke;
    CDovidBrushUpdateInfo info;
    const CDovidBrushFragment f(&stroke, &info);
    EXPECT_EQ(f.stroke, &stroke);
    EXPECT_EQ(f.info, &info);
    EXPECT_TRUE(f.rect.IsNull());
    EXPECT_TRUE(f.draw);
    EXPECT_EQ(f.symmNum, 1);
    EXPECT_EQ(f.stylus.pressure, 1);
    EXPECT_EQ(f.stylus.azimuth, 0.25);
    EXPECT_EQ(f.distance, 1.0);
    EXPECT_EQ(f.oversample, 5);
    EXPECT_EQ(f.oversampleX, 1);
    EXPECT_EQ(f.particleSize, 1.0);
}

TEST(DovidBrushFragment, UpdateUnitesTruncatedRectangles)
{
    CDovidBrushFragment f;
    // The bounds extend by the radius plus 2 on each side: 10.7 - 5 truncates to 5, 5.2 - 5 to 0,
    // and the size is 2 * (3 + 2) = 10.
    f.Update(10.7, 5.2, 3.0);
    ExpectRect(f.rect, 5, 0, 10, 10);
    // Four arguments are a plain rectangle without a margin. The union ends at 40 + 2 = 42 and 50
    // + 3 = 53, hence a width of 37 from x = 5.
    f.Update(40, 50, 2, 3);
    ExpectRect(f.rect, 5, 0, 37, 53);

    // Left of zero truncates toward zero, not down.
    CDovidBrushFragment g;
    // 1.5 - 1 - 2 is -1.5, which truncates to -1; rounding down would give -2.
    g.x = 1.5;
    g.y = 1.5;
    g.radius = 1.0;
    g.UpdateNormal();
    ExpectRect(g.rect, -1, -1, 6, 6);

    NRECT out(100, 100, 1, 1);
    // AddUpdate unites with what `out` already holds, reaching from -1 to 101, while GetUpdate
    // replaces it.
    g.AddUpdate(&out);
    ExpectRect(out, -1, -1, 102, 102);
    g.GetUpdate(&out);
    ExpectRect(out, -1, -1, 6, 6);

    CDovidBrushFragment p;
    // With the offset of 100 the points span x 110 to 115 and y 18 to 20 after truncation. The
    // rectangle starts 2 before the smallest and ends 3 after the largest, so x runs from 108 to
    // 118. An empty list leaves it unchanged.
    p.UpdatePoints({{10.9, 20.2}, {15.5, 18.0}}, 100, 0);
    ExpectRect(p.rect, 108, 16, 10, 7);
    p.UpdatePoints(std::vector<CVector2<double>>{}, 0, 0);
    ExpectRect(p.rect, 108, 16, 10, 7);
}

TEST(DovidBrushFragment, OpacitiesTruncate)
{
    CDovidBrushFragment f;
    f.opacity = 0.999;
    f.pressAlpha = 0.5;
    EXPECT_EQ(f.Opacity8(), 254);
    EXPECT_EQ(f.Opacity16(), 65469);
    // The argument scales the opacity: 0.999 * 0.5 * 255 is about 127.4. Without it pressAlpha
    // plays no part, as the 254 above shows.
    EXPECT_EQ(f.Opacity8(0.5), 127);
    EXPECT_EQ(f.PressAlpha8(), 127);
    EXPECT_EQ(f.PressAlpha16(), 32767);
}

TEST(DovidBrushFragment, GetRectCoversEveryCentreAndClearsTheMap)
{
    CDirtyRect dirty(512, 512, 128);
    NRECT rect(1, 2, 3, 4);
    // Marks a tile beforehand, so the call with an empty list has something to clear.
    dirty.Add(300, 300, 10, 10);
    CDovidBrushFragment::GetRect({}, &dirty, &rect);
    EXPECT_TRUE(rect.IsNull());
    EXPECT_TRUE(dirty.IsNull());

    std::vector<CDovidBrushFragment> list(2);
    list[0].x = 10.9;
    list[0].y = 20.1;
    list[0].radius = 3.7; // grows by 3 + 2
    list[1].x = 200.2;
    list[1].y = 150.0;
    list[1].radius = 0.2; // by 0 + 2
    CDovidBrushFragment::GetRect(list, &dirty, &rect);
    // The first dab starts at 10 - 5 = 5 and 20 - 5 = 15; the second ends at 200 + 2 + 1 = 203 and
    // 150 + 2 + 1 = 153.
    ExpectRect(rect, 5, 15, 198, 138);
    EXPECT_TRUE(dirty.Tile(0, 0)->dirty);
    EXPECT_TRUE(dirty.Tile(1, 1)->dirty);
    // Tiles are marked per dab, not from the united rectangle, which also crosses tile (1, 0).
    EXPECT_FALSE(dirty.Tile(1, 0)->dirty);
    EXPECT_FALSE(dirty.Tile(2, 2)->dirty);
}

TEST(DovidBrushBuffer, ClearLeavesEveryPointerNull)
{
    CDovidBrushBuffer b;
    CImageTile32 image(4, 4);
    b.dest32 = &image;
    // The cast pointer is just a non-null value and is never read through. Clear may drop these
    // pointers but not delete them, since the image lives on the stack.
    b.densU64[2] = reinterpret_cast<CImageTile64*>(&image);
    b.Clear();
    EXPECT_EQ(b.dest32, nullptr);
    EXPECT_EQ(b.densU64[2], nullptr);
    EXPECT_EQ(b.density, nullptr);
}
