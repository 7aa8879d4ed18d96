/*
 * Checks how a grey layer is turned into a halftone screen, either one-bit in Img1 or anti-aliased
 * in Img16. A test paints density into Img8, picks type and ruling with SetHalftone, which
 * prepares the threshold cells, and then calls UpdateHalftone to write the screen and its mipmap.
 * Expected pixels come from the cells themselves, read at the phase GetHalftoneOffset derives from
 * the layer offset, or from a second layer built another way. Density, offset and the HalftoneAA
 * flag therefore have to be in place before the update whose result is compared.
 */
#include "engine/layer/layer.h"
#include "tests/engine/support/test_core.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

// A grey layer of the document's size with a diagonal density ramp over the left part and a flat 255
// tile, so that uniform, empty and mixed tiles all occur.
void PaintDensity(CDovidLayer& layer)
{
    CImageTile8& d = layer.Img8();
    // The ramp runs from 0 at the origin to 398 * 255 / 398 = 255 at (199, 199); halfway, x + y =
    // 199 gives 127 by integer division. It ends inside the second tile column and row, so the
    // four tiles it touches are mixed, while tile (3, 0) and the whole third row stay empty.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            d.PixelSet(x, y, TBpp8((x + y) * 255 / 398));
    d.SetTileColor(2, 0, TBpp8(255));
}

// A 400 x 300 document at 600 dpi with one painted grey layer, 4 x 3 tiles in all. The constructor
// stops short of UpdateHalftone, so a test can still move or edit the layer before the screen is
// made.
struct Screened
{
    // Declared before the layer because the layer is given its address: members are destroyed in
    // reverse order, so the core outlives the layer.
    test::TestCore core{400, 300, 600};
    CDovidLayer layer;

    explicit Screened(THalftoneType type = 1, int lines = 60, bool aa = false)
    {
        layer.Initialize(kLayer8Bpp, 400, 300, &core);
        PaintDensity(layer);
        layer.SetHalftone(type, lines, true);
        layer.Prop().HalftoneAA = aa;
    }
};

// Compares pixel values, not tile pointers, so a tile full of zeros and an absent one are not told
// apart here; tests that care look at tiles[] as well.
template <class TImage> bool SamePixels(const TImage& a, const TImage& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

// Counts allocated tiles whatever they hold, which makes zero a stricter result than an image that
// merely reads as blank.
template <class TImage> int PresentTiles(const TImage& image)
{
    int n = 0;
    for (int i = 0; i < image.tileCount; ++i)
        n += image.tiles[i] != nullptr;
    return n;
}

TEST(LayerHalftone, RulingIsStoredWithItsFloor)
{
    const struct
    {
        int asked, stored;
    } cases[] = {{0, 5}, {3, 5}, {5, 5}, {6, 6}, {60, 60}};
    for (const auto& c : cases) {
        Screened s(2, c.asked);
        EXPECT_EQ(s.layer.HalftoneLine(), c.stored) << c.asked;
        EXPECT_EQ(s.layer.HalftoneType(), 2);
        EXPECT_TRUE(s.layer.Halftone().HasCells());
    }
    // Other kinds take no screen.
    test::TestCore core(64, 64);
    CDovidLayer colour;
    colour.Initialize(kLayer32Bpp, 64, 64, &core);
    colour.SetHalftone(1, 30, true);
    // The refused call leaves both settings alone: the ruling reads 60 although 30 was asked for.
    EXPECT_EQ(colour.HalftoneType(), 0);
    EXPECT_EQ(colour.HalftoneLine(), 60);
    EXPECT_FALSE(colour.Halftone().HasCells());
}

TEST(LayerHalftone, CoarseRulingAtHighResolutionKeepsCellsBounded)
{
    test::TestCore core(256, 256, 9600);
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 256, 256, &core);
    // 9600 / 5 would ask for 1920-pixel line cells.
    layer.SetHalftone(2, 5, true);
    EXPECT_EQ(layer.HalftoneLine(), 5);
    ASSERT_TRUE(layer.Halftone().HasCells());
    // The ruling itself stays at 5 as asked; only the cell size is limited, so the stored setting
    // and the cells no longer correspond exactly.
    EXPECT_LE(layer.Halftone().CellWidth(), 256);
    EXPECT_LE(layer.Halftone().CellHeight(), 256);
}

TEST(LayerHalftone, LayerWithoutDocumentKeepsSettingsOnly)
{
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 300, 200, nullptr);
    PaintDensity(layer);
    layer.SetHalftone(1, 45, true);
    EXPECT_EQ(layer.HalftoneType(), 1);
    EXPECT_EQ(layer.HalftoneLine(), 45);
    EXPECT_FALSE(layer.Halftone().HasCells());
    // A type is set but there are no cells to screen with, so the update must leave both images
    // without tiles.
    layer.UpdateHalftone();
    EXPECT_EQ(PresentTiles(layer.Img1()), 0);
    EXPECT_EQ(PresentTiles(layer.Img16()), 0);
}

TEST(LayerHalftone, PhaseAnchorsTheScreenToTheCanvas)
{
    CHalftoneData dots;
    // 600 dpi at 600 / (10 sqrt 2) lines gives 10-pixel dot cells; the ordered thresholds between cells
    // repeat every 16 cells, 160 pixels.
    dots.Create(1, 600.0 / (10.0 * std::sqrt(2.0)), 600);
    ASSERT_EQ(dots.CellWidth(), 10);
    CHalftoneData lines;
    // 12-pixel line cells, the thresholds repeating every 8 cells.
    lines.Create(2, 50.0, 600);
    ASSERT_EQ(lines.CellWidth(), 12);
    // The phase is the offset modulo the whole repeat, taken as non-negative. For dots, -130 + 160
    // = 30 and 330 - 2 * 160 = 10; for lines, -15 + 96 = 81 and 100 - 96 = 4. A plain C++
    // remainder would stay negative for offsets such as -130.
    const struct
    {
        const CHalftoneData* cells;
        int offset, phase;
    } cases[] = {{&dots, -130, 30}, {&dots, -160, 0}, {&dots, 0, 0},     {&dots, -1, 159},
                 {&dots, 37, 37},   {&dots, 330, 10}, {&lines, -15, 81}, {&lines, -96, 0},
                 {&lines, -5, 91},  {&lines, 0, 0},   {&lines, 100, 4}};
    for (const auto& c : cases) {
        // Starting from -1, which is no valid phase, shows up an output that was never written.
        int px = -1, py = -1;
        CDovidLayer::GetHalftoneOffset(*c.cells, c.offset, 0, px, py);
        EXPECT_EQ(px, c.phase) << c.offset;
        EXPECT_EQ(py, 0);
        CDovidLayer::GetHalftoneOffset(*c.cells, 0, c.offset, px, py);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, c.phase) << c.offset;
    }
}

// A layer put on the tile grid without moving (grown to the left and up by its offset's remainder, as the
// readers and growing layers do) keeps every dot where it was on the canvas, whichever way it was off the
// grid: the screen is pinned to the canvas over its whole repeat, not over one or two cells.
TEST(LayerHalftone, RetiledLayerKeepsItsDotsOnTheCanvas)
{
    test::TestCore core(400, 300, 600);
    // Every density on a diagonal: the in-between ones pick cells by the ordered thresholds.
    auto density = [](int x, int y) { return TBpp8((x * 5 + y * 3) & 255); };
    const struct
    {
        THalftoneType type;
        int lines;
        int ox, oy;
    } cases[] = {{1, 77, -15, -90}, {1, 40, 37, 101}, {1, 133, -130, 20}, {2, 50, -5, -77}, {3, 65, 50, -3}};
    for (const auto& c : cases) {
        for (const bool aa : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " offset " << c.ox << "," << c.oy
                                            << (aa ? " anti-aliased" : ""));
            // The canvas rectangle both layers cover, at the first layer's place.
            const int w = 300, h = 260;
            // Rounds the offset down to a multiple of 128, also below zero, where % alone would
            // round towards zero. For -15 the inner remainder is -15, then 113, so gx is -128; for
            // 37 gx is 0.
            const int gx = c.ox - (((c.ox % 128) + 128) % 128), gy = c.oy - (((c.oy % 128) + 128) % 128);
            CDovidLayer off, on;
            off.Initialize(kLayer8Bpp, w, h, &core);
            off.SetOffset(c.ox, c.oy);
            // The second layer grows by exactly the distance its origin moved, 113 columns for an
            // offset of -15, so its right and bottom edges stay where they were on the canvas.
            on.Initialize(kLayer8Bpp, w + (c.ox - gx), h + (c.oy - gy), &core);
            on.SetOffset(gx, gy);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Density depends on the canvas position, so both layers hold the same value
                    // at the same canvas point and a differing dot can only come from the screen's
                    // phase.
                    const TBpp8 d = density(c.ox + x, c.oy + y);
                    off.Img8().PixelSet(x, y, d);
                    on.Img8().PixelSet(x + c.ox - gx, y + c.oy - gy, d);
                }
            for (CDovidLayer* l : {&off, &on}) {
                l->SetHalftone(c.type, c.lines, true);
                l->Prop().HalftoneAA = aa;
                l->UpdateHalftone();
            }
            int moved = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int ux = x + c.ox - gx, uy = y + c.oy - gy;
                    if (aa)
                        moved += off.Img16().PixelGet(x, y) != on.Img16().PixelGet(ux, uy);
                    else
                        moved += (off.Img1().PixelGet(x, y).v & 1) != (on.Img1().PixelGet(ux, uy).v & 1);
                }
            EXPECT_EQ(moved, 0);
        }
    }
}

TEST(LayerHalftone, ScreenFollowsTheCellsAtTheLayerPhase)
{
    for (const THalftoneType type : {1, 2, 3}) {
        Screened s(type, 40);
        s.layer.SetOffset(-37, -130);
        // The offset changed after the constructor had set up the screen, so the halftone is set
        // again before the update.
        s.layer.SetHalftone();
        s.layer.UpdateHalftone();
        const CHalftoneData& cells = s.layer.Halftone();
        int px = 0, py = 0;
        CDovidLayer::GetHalftoneOffset(cells, -37, -130, px, py);
        const CImageTile8& d = s.layer.Img8();
        const CImageTile1& screen = s.layer.Img1();
        int set = 0;
        // Covers the 3 x 2 whole tiles, so the flat 255 tile and empty areas are held to the same
        // per-pixel rule as the ramp.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 384; ++x) {
                const bool on = cells.DitherPixel(x + px, y + py, d.PixelGet(x, y)).v & 1;
                ASSERT_EQ(bool(screen.PixelGet(x, y).v & 1), on) << type << " at " << x << "," << y;
                set += on;
            }
        EXPECT_GT(set, 0);
        EXPECT_EQ(PresentTiles(s.layer.Img16()), 0) << "only the chosen screen is filled";
    }
}

TEST(LayerHalftone, UniformTilesScreenWithoutCells)
{
    for (const bool aa : {false, true}) {
        Screened s(1, 60, aa);
        s.layer.UpdateHalftone();
        // Tile (2, 0) is uniform 255, tiles (3, 0) and row 2 are uniform 0.
        if (aa) {
            const CImageTile16& screen = s.layer.Img16();
            ASSERT_TRUE(screen.tiles[2]);
            EXPECT_TRUE(screen.tiles[2]->IsFlat(TBpp16(65535)));
            EXPECT_FALSE(screen.tiles[3]);
            EXPECT_EQ(PresentTiles(s.layer.Img1()), 0);
            EXPECT_EQ(PresentTiles(*s.layer.Mipmap1().levels[0]), 0);
        } else {
            const CImageTile1& screen = s.layer.Img1();
            ASSERT_TRUE(screen.tiles[2]);
            EXPECT_TRUE(screen.tiles[2]->IsFlat(TBpp1(1)));
            EXPECT_FALSE(screen.tiles[3]);
            EXPECT_EQ(PresentTiles(s.layer.Img16()), 0);
        }
        // Tiles are stored row by row and 400 pixels need four columns, so index 8 is the first
        // tile of row 2.
        EXPECT_EQ(s.layer.Img1().tiles[2 * 4], nullptr);
    }
}

TEST(LayerHalftone, AntiAliasedScreenIsTheGreyCellTimes257)
{
    Screened s(3, 40, true);
    s.layer.UpdateHalftone();
    const CHalftoneData& cells = s.layer.Halftone();
    const CImageTile8& d = s.layer.Img8();
    // The layer has no offset, so its phase is zero and the cells are read at the layer's own
    // coordinates. The factor 257 widens 8 bits to 16 exactly: 0 stays 0 and 255 becomes 65535.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 200; x += 3)
            ASSERT_EQ(s.layer.Img16().PixelGet(x, y), cells.Pixel8(x, y, d.PixelGet(x, y)) * 257)
                << x << "," << y;
}

TEST(LayerHalftone, RectangleUpdateEqualsWholeRebuild)
{
    for (const bool aa : {false, true}) {
        Screened a(1, 50, aa);
        a.layer.UpdateHalftone();
        // A brush fragment that crosses a tile corner and the bottom edge, then an erase of a whole tile.
        auto edit = [](CDovidLayer& l) {
            for (int y = 100; y < 300; ++y)
                for (int x = 230; x < 290; ++x)
                    l.Img8().PixelSet(x, y, TBpp8(90 + x - 230));
            // Done after the brush, so it also wipes the part of the fragment that lay in this
            // tile, x 256 to 289 and y 100 to 127.
            l.Img8().SetTileColor(2, 0, TBpp8(0));
        };
        edit(a.layer);
        // The rectangle reaches down to y = 350 on a layer 300 high, so the update has to clip it.
        a.layer.UpdateHalftone(230, 100, 60, 250);
        // The first rectangle touched only a corner of the erased tile; without this one the rest
        // would keep the screen of the old 255.
        a.layer.UpdateHalftone(256, 0, 128, 128);
        Screened b(1, 50, aa);
        edit(b.layer);
        b.layer.UpdateHalftone();
        EXPECT_TRUE(SamePixels(a.layer.Img1(), b.layer.Img1())) << aa;
        // The screen not chosen is compared too, and so are both pyramids below, so a partial
        // update that wrote into the wrong one would fail.
        EXPECT_TRUE(SamePixels(a.layer.Img16(), b.layer.Img16())) << aa;
        for (int k = 0; k < 10; ++k) {
            EXPECT_TRUE(SamePixels(*a.layer.Mipmap1().levels[k], *b.layer.Mipmap1().levels[k])) << k;
            EXPECT_TRUE(SamePixels(*a.layer.Mipmap16().levels[k], *b.layer.Mipmap16().levels[k])) << k;
        }
        // The erased tile left no screen tile behind.
        EXPECT_FALSE(a.layer.Img1().tiles[2]);
        EXPECT_FALSE(a.layer.Img16().tiles[2]);
    }
}

TEST(LayerHalftone, PlainPyramidShowsTheScreenCoverage)
{
    Screened s(2, 60);
    s.layer.UpdateHalftone();
    const CImageTile1& screen = s.layer.Img1();
    const CImageTile8& level = *s.layer.Mipmap1().levels[0];
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const int n = (screen.PixelGet(2 * x, 2 * y).v & 1) + (screen.PixelGet(2 * x + 1, 2 * y).v & 1) +
                          (screen.PixelGet(2 * x, 2 * y + 1).v & 1) +
                          (screen.PixelGet(2 * x + 1, 2 * y + 1).v & 1);
            // Each set bit of the 2 x 2 block adds 64, giving 64, 128 and 192; four would make
            // 256, which does not fit in 8 bits, so a full block is 255.
            ASSERT_EQ(level.PixelGet(x, y), n == 4 ? 255 : n * 64) << x << "," << y;
        }
}

TEST(LayerHalftone, TypeZeroKeepsScreensUntilTheNextWholeUpdate)
{
    Screened s(1, 60);
    s.layer.UpdateHalftone();
    const int before = PresentTiles(s.layer.Img1());
    // Without any tiles to begin with, the checks that the count stays the same would pass for
    // nothing.
    ASSERT_GT(before, 0);
    s.layer.SetHalftone(0, 60, true);
    EXPECT_FALSE(s.layer.Halftone().HasCells());
    EXPECT_EQ(PresentTiles(s.layer.Img1()), before);
    s.layer.UpdateHalftone(0, 0, 400, 300);
    EXPECT_EQ(PresentTiles(s.layer.Img1()), before) << "the rectangle form does nothing without a screen";
    // Only the whole form clears the leftovers, so after switching the screen off the old dots
    // remain in Img1 until it is called.
    s.layer.UpdateHalftone();
    EXPECT_EQ(PresentTiles(s.layer.Img1()), 0);
}

} // namespace
} // namespace vesk
