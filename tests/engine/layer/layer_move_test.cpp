/*
 * Checks that moving a layer keeps its pixels at the right canvas positions while the image behind
 * them is re-sized and its offset changes. The helpers turn an image into a map from canvas
 * position to value, so results can be compared whatever offset or size the image ends up with.
 * Around that, the tests cover which kinds can move or rotate, whether layer or mask follows a
 * move, the state of a drag in progress, and fitting an image back to the canvas.
 */
#include "engine/layer/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/layer/layer_visit.h"
#include "tests/engine/layer/layer_pixels.h"
#include "tests/engine/support/test_core.h"

namespace vesk {
namespace {

using namespace vesk::test;

TEST(LayerMove, GetMoveParam)
{
    struct Case
    {
        // The content's rectangle on the canvas after the move; it may stick out on any side.
        NRECT r;
        // Expected results: where the content starts inside the new image, then that image's
        // offset and size.
        int dstX, dstY, ofsX, ofsY, width, height;
    };
    // clang-format off
    const Case cases[] = {
        {NRECT(-10, 0, 100, 50),   118, 0,  -128, 0,    1128, 800},
        {NRECT(950, 0, 100, 50),   950, 0,  0,    0,    1050, 800},
        {NRECT(-10, 0, 1100, 50),  118, 0,  -128, 0,    1228, 800},
        {NRECT(-128, 0, 100, 50),  0,   0,  -128, 0,    1128, 800},
        {NRECT(20, -300, 10, 900), 20,  84, 0,    -384, 1000, 1184},
        {NRECT(0, 0, 1000, 800),   0,   0,  0,    0,    1000, 800},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height);
        // Width and height go in as the canvas size and come out as the image size. With x = -10
        // the offset is rounded down to -128, the content starts at 128 - 10 = 118 and the width
        // is 1000 + 128. At exactly -128 no further tile is added. The size need not be the
        // tightest: the third case expects 1228, though its content ends at 118 + 1100 = 1218.
        int dstX = 0, dstY = 0, ofsX = 0, ofsY = 0, width = 1000, height = 800;
        CDovidLayer::GetMoveParam(c.r, dstX, dstY, ofsX, ofsY, width, height);
        EXPECT_EQ(dstX, c.dstX);
        EXPECT_EQ(dstY, c.dstY);
        EXPECT_EQ(ofsX, c.ofsX);
        EXPECT_EQ(ofsY, c.ofsY);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

using PixelMap = std::map<std::pair<int, int>, uint64_t>;

// Every non-zero pixel of the layer's image or of the mask, keyed by canvas position.
PixelMap LayerPixels(const CDovidLayer& l)
{
    PixelMap out;
    // Only the content rectangle is scanned, in image coordinates; adding the offset makes the
    // keys canvas positions. Zero pixels are left out, so an image that merely grew gives the same
    // map.
    const NRECT r = ContentRect(l);
    for (int y = r.Top(); y < r.Bottom(); ++y)
        for (int x = r.Left(); x < r.Right(); ++x)
            if (uint64_t v = GetPixel(l, x, y)) out[{x + l.OfsX(), y + l.OfsY()}] = v;
    return out;
}

// The counterpart of LayerPixels for the mask, with the mask's own offset, which can differ from
// the layer's.
PixelMap MaskPixels(const CDovidLayerMask& m)
{
    PixelMap out;
    const NRECT r = m.img.ColoredRectDetail();
    for (int y = r.Top(); y < r.Bottom(); ++y)
        for (int x = r.Left(); x < r.Right(); ++x)
            if (uint16_t v = m.img.PixelGet(x, y)) out[{x + m.OfsX(), y + m.OfsY()}] = v;
    return out;
}

// Builds the expected map for a move. Nothing is clipped at the canvas, so a comparison against it
// demands that pixels pushed out of view are kept too.
PixelMap Shifted(const PixelMap& m, int dx, int dy)
{
    PixelMap out;
    for (const auto& [p, v] : m)
        out[{p.first + dx, p.second + dy}] = v;
    return out;
}

// Colour pixels carry some alpha: the collapse after a move cleans transparent pixels to zero.
uint64_t RandomValue(TLayerType kind, std::mt19937_64& rng)
{
    // One number is drawn whatever the kind, even for 1-bit pixels that do not use it.
    const uint64_t r = rng();
    switch (kind) {
    case kLayer1Bpp:
        return 1;
    case kLayer8Bpp:
        // Adding 1 after the remainder gives 1 to 255. A value of 0 would be missing from the
        // maps, and the pixel would go unchecked.
        return 1 + r % 255;
    case kLayer16Bpp:
        return 1 + r % 65535;
    case kLayer32Bpp:
        // Setting the lowest alpha bit makes the alpha at least 1 and leaves the other random bits
        // as they are.
        return (r & 0xFFFFFFFFu) | 0x01000000u;
    default:
        return r | (uint64_t(1) << 48);
    }
}

// Offsets stay 0 or negative multiples of 128 and the image always covers the canvas.
void ExpectPlaced(int ofsX, int ofsY, int width, int height, int canvasW, int canvasH)
{
    EXPECT_LE(ofsX, 0);
    EXPECT_LE(ofsY, 0);
    EXPECT_EQ(ofsX % 128, 0);
    EXPECT_EQ(ofsY % 128, 0);
    // An offset of -128 on a 300 wide canvas needs an image at least 428 wide, or the canvas's
    // right edge would be uncovered.
    EXPECT_GE(width, canvasW - ofsX);
    EXPECT_GE(height, canvasH - ofsY);
}

TEST(LayerMove, MovesAndTheirInverseKeepEveryPixel)
{
    const int W = 300;
    const int H = 200;
    test::TestCore core(W, H);
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(29);
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp}) {
        SCOPED_TRACE(kind);
        CDovidLayer layer;
        layer.Initialize(kind, W, H, &core);
        CDovidLayerMask* mask = layer.CreateMask(CDovidLayerProp::kOpLayer); // linked: both move
        for (int i = 0; i < 40; ++i)
            SetPixel(layer, int(rng() % W), int(rng() % H), RandomValue(kind, rng));
        for (int i = 0; i < 20; ++i)
            Paint(mask->img, int(rng() % W), int(rng() % H), 1, 1, TBpp16(uint16_t(1 + rng() % 65535)));
        // Taken once before any move; each later state is compared with these maps and not with
        // the state before it, so a loss in one step cannot become the new reference.
        const PixelMap pixels = LayerPixels(layer);
        const PixelMap maskPixels = MaskPixels(*mask);

        // Moves by whole tiles hand the tiles over instead of copying pixels; the others copy.
        std::vector<std::pair<int, int>> moves = {{256, -128}, {-384, 0}};
        // Each random distance is between -450 and 450, enough to push content past any edge of
        // the 300 x 200 canvas.
        for (int i = 0; i < 6; ++i)
            moves.emplace_back(int(rng() % 901) - 450, int(rng() % 901) - 450);
        moves.emplace_back(0, 512);
        // The running total of all moves so far, by which the original maps are shifted for the
        // comparison.
        int sx = 0;
        int sy = 0;
        auto check = [&] {
            ExpectPlaced(layer.OfsX(), layer.OfsY(), layer.Width(), layer.Height(), W, H);
            ExpectPlaced(mask->OfsX(), mask->OfsY(), mask->Width(), mask->Height(), W, H);
            EXPECT_EQ(LayerPixels(layer), Shifted(pixels, sx, sy));
            EXPECT_EQ(MaskPixels(*mask), Shifted(maskPixels, sx, sy));
        };
        for (const auto& [dx, dy] : moves) {
            SCOPED_TRACE(testing::Message() << "move " << dx << "," << dy);
            layer.Move(dx, dy);
            sx += dx;
            sy += dy;
            check();
        }
        // Undoes the moves last to first, so the content passes back through the same positions
        // and ends where it began.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
            layer.Move(-it->first, -it->second);
            sx -= it->first;
            sy -= it->second;
            check();
        }
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
    }
}

TEST(LayerMove, TargetSelectsWhatMoves)
{
    test::TestCore core(300, 200);
    for (bool toMask : {false, true}) {
        CDovidLayer layer;
        layer.Initialize(kLayer8Bpp, 300, 200, &core);
        SetPixel(layer, 10, 10, 9);
        // The target is set when the mask is made; with the link off below, it alone decides which
        // of the two moves.
        CDovidLayerMask* mask =
            layer.CreateMask(toMask ? CDovidLayerProp::kOpMask : CDovidLayerProp::kOpLayer);
        Paint(mask->img, 20, 20, 1, 1, TBpp16(7));
        // With the link on both would move, and the target would make no difference.
        layer.Prop().MaskLink = false;
        layer.Move(-30, 5);
        // When the layer moves, its pixel goes to canvas (-20, 15), and subtracting the negative
        // offset gives the index in the image. The vertical offset is left out because no content
        // goes above y = 0.
        EXPECT_EQ(GetPixel(layer, 10 - (toMask ? 0 : 30) - layer.OfsX(), toMask ? 10 : 15), 9u);
        EXPECT_EQ(mask->img.PixelGet(20 - (toMask ? 30 : 0) - mask->OfsX(), toMask ? 25 : 20), 7);
    }
}

TEST(LayerMove, KindsWithoutPixelsToRebuild)
{
    test::TestCore core(300, 200);
    // An empty raster layer goes back to the canvas size at the origin.
    CDovidLayer empty;
    empty.Initialize(kLayer32Bpp, 556, 300, &core);
    empty.SetOffset(-256, -128);
    empty.Move(40, 40);
    EXPECT_EQ(empty.Width(), 300);
    EXPECT_EQ(empty.Height(), 200);
    EXPECT_TRUE(empty.OfsOrigin());

    for (TLayerType kind : {kLayerFolder, kLayerAdjust}) {
        CDovidLayer layer;
        layer.Initialize(kind, 300, 200, &core);
        // An offset that is no multiple of 128 would not survive a rebuild; finding (3, 4) again
        // shows that Move left these kinds alone.
        layer.SetOffset(3, 4);
        layer.Move(40, 40);
        EXPECT_EQ(layer.OfsX(), 3);
        EXPECT_EQ(layer.OfsY(), 4);
    }

    // Text and vector layers move their parts and keep their offsets.
    CDovidLayer text;
    text.Initialize(kLayerText, 300, 200, &core);
    // The text has an offset of its own, apart from the layer's: 10 - 15 = -5 and 20 + 7 = 27,
    // while the layer stays at the origin.
    text.Text().SetOffset(10, 20);
    text.Move(-15, 7);
    EXPECT_EQ(text.Text().OfsX(), -5);
    EXPECT_EQ(text.Text().OfsY(), 27);
    EXPECT_TRUE(text.OfsOrigin());

    CDovidLayer vector;
    vector.Initialize(kLayerVector, 300, 200, &core);
    CDovidVector* rect = vector.Vector().List().Add();
    rect->prop.type = VectorRect;
    rect->rect = NRECT(10, 20, 30, 40);
    vector.Move(5, -6);
    // The rectangle's position takes the move: 10 + 5 = 15 and 20 - 6 = 14.
    EXPECT_EQ(rect->OfsX(), 15);
    EXPECT_EQ(rect->OfsY(), 14);
    EXPECT_TRUE(vector.OfsOrigin());
}

TEST(LayerMove, Movable)
{
    test::TestCore core(300, 200);
    auto layerOf = [&](TLayerType kind, bool paint, bool locked) {
        auto l = std::make_unique<CDovidLayer>();
        l->Initialize(kind, 300, 200, &core);
        // As a colour word, 1 has an alpha of 0, yet the table expects such a layer to be movable:
        // a pixel that is not zero is enough, it need not be visible.
        if (paint) SetPixel(*l, 5, 5, 1);
        l->SetLocked(locked);
        return l;
    };
    struct Case
    {
        TLayerType kind;
        bool paint;
        bool locked;
        // Raster kinds need content and no lock. Folder and text layers can move without pixels,
        // while an adjustment layer cannot.
        bool movable;
    };
    // clang-format off
    const Case cases[] = {
        {kLayer32Bpp, true,  false, true},  {kLayer32Bpp, true,  true, false}, {kLayer32Bpp, false, false, false},
        {kLayer64Bpp, true,  false, true},  {kLayer64Bpp, false, false, false},
        {kLayer16Bpp, true,  false, true},  {kLayer16Bpp, false, false, false},
        {kLayer8Bpp,  true,  false, true},  {kLayer8Bpp,  false, false, false},
        {kLayer1Bpp,  true,  false, true},  {kLayer1Bpp,  false, false, false},
        {kLayerPen,   false, false, false}, {kLayerFolder, false, false, true}, {kLayerFolder, false, true, false},
        {kLayerText,  false, false, true},  {kLayerAdjust, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.paint << c.locked);
        EXPECT_EQ(layerOf(c.kind, c.paint, c.locked)->Movable(), c.movable);
    }
    auto pen = layerOf(kLayerPen, false, false);
    // A pen layer is painted through its 32-bit image directly, and like the other raster kinds it
    // becomes movable once that has content.
    Paint(pen->Img32(), 1, 1, 1, 1, TBpp32(1, 2, 3, 255));
    EXPECT_TRUE(pen->Movable());
}

TEST(LayerMove, VectorLayerMovableAndRotable)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayerVector, 300, 200, &core);
    // An empty object list leaves nothing to move or turn.
    EXPECT_FALSE(layer.Movable());
    EXPECT_FALSE(layer.Rotable());

    CDovidVectorList& list = layer.Vector().List();
    list.Add()->prop.type = VectorPolygon;
    list.Add()->prop.type = VectorComic; // selected alone
    // The comic object is the only one selected and allows neither; the polygon does not count
    // while it is unselected.
    EXPECT_FALSE(layer.Movable());
    EXPECT_FALSE(layer.Rotable());

    // Adds the polygon to the selection next to the comic object; one suitable selected object is
    // enough for the layer.
    list.SetSelected(0, true);
    list[0]->prop.visible = 0;
    EXPECT_FALSE(layer.Movable()); // the only movable selected object is hidden
    EXPECT_TRUE(layer.Rotable());  // rotation does not ask
    list[0]->prop.visible = 1;
    EXPECT_TRUE(layer.Movable());

    // Only selected objects turn.
    list[0]->SetPolygon({{10, 0}, {20, 0}, {20, 10}}, false, 0);
    CDovidVector* other = list.Add();
    // The same points as the first polygon but not selected after SelectOnly, so any change here
    // would mean the selection was ignored.
    other->SetPolygon({{10, 0}, {20, 0}, {20, 10}}, false, 0);
    list.SelectOnly(0);
    // Half a turn about (0, 0) negates both coordinates: (20, 0) becomes (-20, 0) and (20, 10)
    // becomes (-20, -10). The turned points are compared with a tolerance because of
    // floating-point rounding, the untouched one exactly.
    layer.AddRoting(M_PI, 0, 0);
    EXPECT_NEAR(list[0]->points[1].x, -20, 1e-9);
    EXPECT_NEAR(list[0]->points[2].y, -10, 1e-9);
    EXPECT_EQ(other->points[1].x, 20);
    layer.SetLocked(true);
    EXPECT_FALSE(layer.Movable());
    EXPECT_FALSE(layer.Rotable());
}

TEST(LayerMove, DragState)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    EXPECT_FALSE(layer.IsMoving());
    layer.SetMoving(0, 0);
    // The steps add up to 1 + 2 = 3 and -3 - 4 = -7. The fixed values stay behind until FixMoving
    // copies the total.
    layer.AddMoving(1, -3);
    layer.AddMoving(2, -4);
    EXPECT_TRUE(layer.IsMoving());
    EXPECT_EQ(layer.MovingFixedX(), 0);
    layer.FixMoving();
    EXPECT_EQ(layer.MovingFixedX(), 3);
    EXPECT_EQ(layer.MovingFixedY(), -7);

    // While shift is on, the getters report only the longer axis: |3| is less than |-7|, so x
    // reads as 0, in the fixed and the integer form as well.
    core.SetMoveShift(true);
    EXPECT_EQ(layer.MovingX(), 0);
    EXPECT_EQ(layer.MovingY(), -7);
    EXPECT_EQ(layer.MovingFixedX(), 0);
    EXPECT_EQ(layer.MovingX_Int(), 0);
    // With equal lengths neither axis is dropped.
    layer.SetMoving(5, -5);
    EXPECT_EQ(layer.MovingX(), 5);
    EXPECT_EQ(layer.MovingY(), -5);
    core.SetMoveShift(false);

    struct Round
    {
        double v;
        int i;
    };
    // Rounding goes to the nearest integer with halves upwards, so -2.5 gives -2 and not -3;
    // std::round would go away from zero and fail here.
    for (const Round r : {Round{2.5, 3}, Round{-2.5, -2}, Round{-2.6, -3}, Round{0.49, 0}}) {
        layer.SetMoving(r.v, 0);
        EXPECT_EQ(layer.MovingX_Int(), r.i) << r.v;
    }
    layer.SetMoving(0, 0);
    EXPECT_FALSE(layer.IsMoving());
}

TEST(LayerMove, OffsetTests)
{
    CDovidLayer layer;
    struct Case
    {
        int x, y;
        bool origin, aligned;
    };
    // Aligned means both offsets are multiples of 128, of either sign; 64 in y alone is enough to
    // break it.
    for (const Case c : {Case{0, 0, true, true}, Case{-256, 0, false, true}, Case{-256, 64, false, false},
                         Case{128, -384, false, true}}) {
        layer.SetOffset(c.x, c.y);
        EXPECT_EQ(layer.OfsOrigin(), c.origin) << c.x << "," << c.y;
        EXPECT_EQ(layer.OfsAligned(), c.aligned) << c.x << "," << c.y;
    }
}

TEST(LayerMove, AdjustSize)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    SetPixel(layer, 50, 60, 0xFF010203u);
    // The tile edit count shows whether tiles were touched: a layer that already has the size and
    // sits at the origin must not be rebuilt.
    const uint64_t count = layer.MaxTileEditCount();
    layer.AdjustSize(300, 200);
    EXPECT_EQ(layer.MaxTileEditCount(), count);

    // The same size at another offset is re-based.
    CDovidLayer moved;
    moved.Initialize(kLayer32Bpp, 300, 200, &core);
    moved.SetOffset(-128, 0);
    // Image x 178 at offset -128 is canvas x 50, so after the offset has gone to 0 the pixel must
    // be found at image x 50.
    SetPixel(moved, 178, 60, 0xFF010203u);
    moved.AdjustSize(300, 200);
    EXPECT_TRUE(moved.OfsOrigin());
    EXPECT_EQ(moved.Width(), 300);
    EXPECT_EQ(GetPixel(moved, 50, 60), 0xFF010203u);
}

// A layer that grew by whole tiles (as a transform commit grows it) and is fitted back: its pixels stay
// where they were on the canvas, and what its edge tiles held beyond the old edge does not come in.
TEST(LayerMove, FitAfterGrowthKeepsPixelsAndDropsWhatLayBeyondTheEdge)
{
    const int W = 300;
    const int H = 200;
    test::TestCore core(W, H);
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer32Bpp, kLayer64Bpp}) {
        SCOPED_TRACE(kind);
        CDovidLayer layer;
        layer.Initialize(kind, W, H, &core);
        std::mt19937_64 rng(7);
        for (int i = 0; i < 30; ++i)
            SetPixel(layer, int(rng() % W), int(rng() % H), RandomValue(kind, rng));
        // The last pixel inside the image shares its tile with the stray set below, so dropping
        // the whole tile would be noticed.
        SetPixel(layer, W - 1, H - 1, RandomValue(kind, rng));
        // A stray pixel beyond the image's right and bottom edge, inside the edge tiles.
        NVisitLayerImage(
            layer,
            [&](auto& image) {
                // A 300 x 200 image has 3 x 2 tiles, the last ones only partly in use. Local pixel
                // (127, 127) of the corner tile is image pixel (383, 255), past both edges.
                auto* tile = image.AllocTile(image.cols - 1, image.rows - 1);
                // This returns from the lambda only; the test itself goes on after the visit.
                ASSERT_NE(tile, nullptr);
                CImageLockPixelGuard lock(tile);
                using P = typename std::remove_reference_t<decltype(image)>::P;
                P one{};
                // The colour pixel types are built from a word, the plain ones converted from the
                // number 1.
                if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
                    one = P::FromWord(1);
                else
                    one = P(1);
                tile->PixelSet(127, 127, one);
            },
            [](TLayerType) {});
        const PixelMap pixels = LayerPixels(layer);
        // Grow by a tile on the left and top and by the strays' width on the right, then fit.
        layer.Expand(128, 200, 128, 200);
        // The expansion put 128 pixels on the left and top, and this offset makes up for them, so
        // the content keeps its canvas position. The image is now 628 x 528, and the stray,
        // shifted to (511, 383), lies inside it.
        layer.SetOffset(-128, -128);
        // A move by nothing still refits the image to the canvas, which is the step that has to
        // discard the stray.
        layer.MoveLayer(0, 0);
        EXPECT_TRUE(layer.OfsOrigin());
        EXPECT_EQ(layer.Width(), W);
        EXPECT_EQ(LayerPixels(layer), pixels);
        // The stray would sit at canvas (383, 255): move the layer left and up by whole tiles to see it.
        layer.Move(-256, -128);
        // Had the stray survived, it would now be at canvas (127, 127) and show up as an extra
        // entry in the map.
        EXPECT_EQ(LayerPixels(layer), Shifted(pixels, -256, -128));
    }
}

} // namespace
} // namespace vesk
