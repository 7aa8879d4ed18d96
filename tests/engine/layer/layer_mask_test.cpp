/*
 * Checks how a layer and its 16-bit mask work together: creating and dropping the mask, choosing
 * which of the two is edited, baking the mask or a selection into the pixels, and moving or
 * growing the mask. Layer and mask each have their own canvas offset, so one canvas point can be a
 * different pixel in each image. Mask and selection run in opposite directions: a mask value of 0
 * hides nothing and 65535 hides everything, while a selection value of 0 removes and 255 keeps.
 */
#include "engine/layer/layer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/engine/layer/layer_pixels.h"
#include "tests/engine/support/test_core.h"

namespace vesk {
namespace {

using namespace vesk::test;

TEST(LayerMask, CreateKeepsContentOnlyAtTheSameSize)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    // Without arguments the mask takes 300 x 200, here the size of both layer and canvas, starts
    // uncoloured and becomes the edit target.
    CDovidLayerMask* mask = layer.CreateMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Width(), 300);
    EXPECT_EQ(mask->Height(), 200);
    EXPECT_FALSE(mask->img.SomeTileColored());
    EXPECT_TRUE(layer.OpMask());

    // The painted pixel is a marker: asking again for the same size must return the same object
    // with this value still in it, and change only the target.
    Paint(mask->img, 10, 10, 5, 5, TBpp16(40000));
    EXPECT_EQ(layer.CreateMask(300, 200, CDovidLayerProp::kOpLayer), mask);
    EXPECT_EQ(mask->img.PixelGet(12, 12), 40000);
    EXPECT_TRUE(layer.OpLayer());

    // Another size empties the image but keeps the mask object, so the pointer from the first call
    // is still the one to read.
    layer.CreateMask(400, 200);
    EXPECT_EQ(mask->Width(), 400);
    EXPECT_FALSE(mask->img.SomeTileColored());

    // A disabled mask cannot become the target, also when it is re-sized.
    mask->Enabled = false;
    layer.CreateMask(300, 200, CDovidLayerProp::kOpMask);
    EXPECT_EQ(layer.Op(), CDovidLayerProp::kOpLayer);
}

TEST(LayerMask, EditTarget)
{
    test::TestCore core(300, 200);
    // A value outside the two named operands, as a cast from stored data could give; SetOp must
    // turn it into kOpLayer.
    const auto op2 = static_cast<CDovidLayerProp::TOperand>(2);
    struct Case
    {
        bool hasMask;
        bool enabled;
        bool link;
        // The operand passed to SetOp, followed by the one Op() must then report. They differ
        // where the mask is absent or disabled, or the value is unknown.
        CDovidLayerProp::TOperand set;
        CDovidLayerProp::TOperand op;
        // The two flags OpLinked must return. A link sets both whichever target is chosen, but
        // without a mask only the layer flag is set, as the first row shows.
        bool layer;
        bool mask;
    };
    // clang-format off
    const Case cases[] = {
        {false, true,  true,  CDovidLayerProp::kOpMask,  CDovidLayerProp::kOpLayer, true,  false},
        {true,  false, false, CDovidLayerProp::kOpMask,  CDovidLayerProp::kOpLayer, true,  false},
        {true,  true,  false, CDovidLayerProp::kOpMask,  CDovidLayerProp::kOpMask,  false, true},
        {true,  true,  false, CDovidLayerProp::kOpLayer, CDovidLayerProp::kOpLayer, true,  false},
        {true,  true,  true,  CDovidLayerProp::kOpMask,  CDovidLayerProp::kOpMask,  true,  true},
        {true,  true,  true,  CDovidLayerProp::kOpLayer, CDovidLayerProp::kOpLayer, true,  true},
        // A value from a damaged file names neither target.
        {true,  true,  false, op2,                       CDovidLayerProp::kOpLayer, true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasMask << c.enabled << c.link << int(c.set));
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, 428, 200, &core);
        // Layer and mask get different offsets and sizes, so that each Op getter below reveals
        // which of the two it read.
        layer.SetOffset(-128, 0);
        layer.Prop().MaskLink = c.link;
        if (c.hasMask) {
            // Created with the layer as target, so a change to the mask can only come from the
            // SetOp call below.
            CDovidLayerMask* mask = layer.CreateMask(556, 328, CDovidLayerProp::kOpLayer);
            mask->SetOffset(-256, -128);
            mask->Enabled = c.enabled;
        }
        layer.SetOp(c.set);
        EXPECT_EQ(layer.Op(), c.op);
        bool l = false;
        bool m = false;
        layer.OpLinked(l, m);
        EXPECT_EQ(l, c.layer);
        EXPECT_EQ(m, c.mask);
        const bool onMask = c.op == CDovidLayerProp::kOpMask;
        EXPECT_EQ(layer.OpMask(), onMask);
        EXPECT_EQ(layer.OpLayer(), !onMask);
        EXPECT_EQ(layer.OpOfsX(), onMask ? -256 : -128);
        EXPECT_EQ(layer.OpOfsY(), onMask ? -128 : 0);
        EXPECT_EQ(layer.OpWidth(), onMask ? 556 : 428);
        EXPECT_EQ(layer.OpHeight(), onMask ? 328 : 200);
        // Merging depends on the mask being present and enabled, not on the target or the link.
        EXPECT_EQ(layer.MergeMask(), c.hasMask && c.enabled);
    }

    // Kinds without an image of their own report the canvas.
    CDovidLayer pen;
    // The 50 x 50 given here must not show up: the getters answer with the 300 x 200 of the core.
    pen.Initialize(kLayerPen, 50, 50, &core);
    EXPECT_EQ(pen.OpWidth(), 300);
    EXPECT_EQ(pen.OpHeight(), 200);
}

TEST(LayerMask, RemoveHandsOnStreamsAndResetsTarget)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 300, 200, &core);
    // With no mask there is nothing to remove, which is reported as false and not as an error.
    EXPECT_FALSE(layer.RemoveMask());
    // The stream numbers must outlive the mask: removal passes them, in order, to the layer's
    // garbage list.
    layer.CreateMask()->streams = {7, 9};
    EXPECT_TRUE(layer.RemoveMask());
    EXPECT_FALSE(layer.HasMask());
    EXPECT_EQ(layer.Op(), CDovidLayerProp::kOpLayer);
    EXPECT_EQ(layer.GarbageStreams(), (std::vector<int64_t>{7, 9}));
}

struct ApplyCase
{
    TLayerType kind;
    // The whole pixel as one number; for the colour kinds the alpha is in the top bits, as in
    // 0xFF1E140A with alpha 0xFF.
    uint64_t before;
    // A 16-bit mask value in kApplyMask, but a selection value from 0 to 255 in kApplySelect.
    uint16_t m;
    uint64_t after;
};

// clang-format off
const ApplyCase kApplyMask[] = {
    {kLayer32Bpp, 0xFF1E140Au, 65535, 0x001E140Au}, // the colour stays
    {kLayer32Bpp, 0xFF1E140Au, 32768, 0x7F1E140Au},
    {kLayer32Bpp, 0xFF1E140Au, 0,     0xFF1E140Au},
    {kLayer32Bpp, 0x64010203u, 32768, 0x32010203u},
    {kLayer64Bpp, Px64(1, 2, 3, 65535), 65535, Px64(1, 2, 3, 0)},
    {kLayer64Bpp, Px64(1, 2, 3, 65535), 32768, Px64(1, 2, 3, 32767)},
    {kLayer64Bpp, Px64(1, 2, 3, 1000),  0,     Px64(1, 2, 3, 1000)},
    {kLayer8Bpp,  200, 32768, 72},
    {kLayer8Bpp,  200, 255,   200}, // only the high byte counts
    {kLayer8Bpp,  100, 65535, 0},
    {kLayer1Bpp,  1,   32768, 0},
    {kLayer1Bpp,  1,   32767, 1},
    {kLayer16Bpp, 40000, 30000, 10000},
    {kLayer16Bpp, 1000,  5000,  0},
    {kLayer16Bpp, 40000, 1,     39999},
};
// clang-format on

// The mask lies at canvas (0, 0), the layer image at (-128, 0): mask pixel (5, 5) is layer pixel (133, 5).
TEST(LayerMask, ApplyMaskPerKind)
{
    // Colour kinds scale their alpha by what the mask leaves: 100 under 32768 becomes 50. The grey
    // kinds subtract and stop at 0: in 8 bits 200 loses the mask's high byte, 128, and gives 72,
    // and in 16 bits 1000 - 5000 gives 0. A 1-bit pixel is cleared from 32768 upwards.
    test::TestCore core(300, 200);
    for (const ApplyCase& c : kApplyMask) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.before << " m " << c.m);
        CDovidLayer layer;
        layer.Initialize(c.kind, 428, 200, &core);
        layer.SetOffset(-128, 0);
        SetPixel(layer, 133, 5, c.before);
        // Lies under a mask pixel that stays 0, so it must come through unchanged.
        SetPixel(layer, 134, 5, c.before);
        SetPixel(layer, 20, 5, c.before); // canvas x -108, beside the mask image
        CDovidLayerMask* mask = layer.CreateMask();
        Paint(mask->img, 5, 5, 1, 1, TBpp16(c.m));
        // Applying uses the mask up: it is gone afterwards and the target is the layer again.
        EXPECT_TRUE(layer.ApplyMask());
        EXPECT_FALSE(layer.HasMask());
        EXPECT_EQ(layer.Op(), CDovidLayerProp::kOpLayer);
        EXPECT_EQ(GetPixel(layer, 133, 5), c.after);
        EXPECT_EQ(GetPixel(layer, 134, 5), c.before);
        EXPECT_EQ(GetPixel(layer, 20, 5), c.before);
    }
}

TEST(LayerMask, ApplyMaskOfOtherKinds)
{
    test::TestCore core(300, 200);
    CDovidLayer vector;
    vector.Initialize(kLayerVector, 300, 200, &core);
    vector.CreateMask();
    // A vector layer has no pixels to bake the mask into, so the call refuses and the mask must
    // survive.
    EXPECT_FALSE(vector.ApplyMask());
    EXPECT_TRUE(vector.HasMask());

    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 300, 200, &core);
    // For a folder the result only tells whether there was a mask; with one, the call succeeds and
    // drops it.
    EXPECT_FALSE(folder.ApplyMask());
    folder.CreateMask();
    EXPECT_TRUE(folder.ApplyMask());
    EXPECT_FALSE(folder.HasMask());

    // A new mask hides nothing.
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    SetPixel(layer, 7, 7, 0x80112233u);
    layer.CreateMask();
    EXPECT_TRUE(layer.ApplyMask());
    EXPECT_EQ(GetPixel(layer, 7, 7), 0x80112233u);
}

// clang-format off
const ApplyCase kApplySelect[] = {
    {kLayer32Bpp, 0xFF1E140Au, 255, 0xFF1E140Au},
    {kLayer32Bpp, 0xFF1E140Au, 0,   0},
    {kLayer32Bpp, 0x641E140Au, 128, 0},
    {kLayer32Bpp, 0xC81E140Au, 128, 0x491E140Au},
    {kLayer64Bpp, Px64(1, 2, 3, 65535), 255, Px64(1, 2, 3, 65535)},
    {kLayer64Bpp, Px64(1, 2, 3, 65535), 0,   Px64(1, 2, 3, 0)},
    {kLayer64Bpp, Px64(1, 2, 3, 65535), 128, Px64(1, 2, 3, 33023)},
    {kLayer8Bpp,  200, 100, 45},
    {kLayer8Bpp,  200, 0,   0},
    {kLayer1Bpp,  1,   127, 0},
    {kLayer1Bpp,  1,   128, 1},
    {kLayer16Bpp, 65535, 128, 32896},
    {kLayer16Bpp, 65535, 0,   0},
    {kLayer16Bpp, 65535, 255, 65535},
};
// clang-format on

// The selection is in canvas coordinates: its pixel (5, 5) is pixel (133, 5) of the layer at (-128, 0).
TEST(LayerMask, ApplySelectPerKind)
{
    // Here the 8-bit and 32-bit kinds subtract 255 - s: grey 200 at s = 100 gives 200 - 155 = 45,
    // and alpha 200 at s = 128 gives 200 - 127 = 73, or 0x49. A 32-bit pixel whose alpha reaches 0
    // becomes 0 as a whole, while a 64-bit one keeps its colour. A 1-bit pixel survives from 128
    // upwards.
    test::TestCore core(300, 200);
    for (const ApplyCase& c : kApplySelect) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.before << " s " << c.m);
        CDovidLayer layer;
        layer.Initialize(c.kind, 428, 200, &core);
        layer.SetOffset(-128, 0);
        SetPixel(layer, 133, 5, c.before);
        SetPixel(layer, 20, 5, c.before); // left of the selection image
        CImageTile8 selection(300, 200);
        // Everything is selected first, so that a tested value of 0 still leaves a selection with
        // content; a wholly empty one would be ignored and the pixel kept.
        Paint(selection, 0, 0, 300, 200, TBpp8(255));
        Paint(selection, 5, 5, 1, 1, TBpp8(uint8_t(c.m)));
        layer.ApplySelect(&selection);
        EXPECT_EQ(GetPixel(layer, 133, 5), c.after);
        // Canvas x is 20 - 128 = -108. Pixels outside the selection image are kept, unlike those
        // inside it with value 0.
        EXPECT_EQ(GetPixel(layer, 20, 5), c.before);
    }
}

TEST(LayerMask, ApplySelectOfNothingKeepsTheLayer)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    SetPixel(layer, 7, 7, 0xFF112233u);
    // Three forms of no selection: a sized image without content, an image without a size, and a
    // null pointer. Each must leave the layer alone instead of clearing it.
    CImageTile8 empty(300, 200);
    layer.ApplySelect(&empty);
    CImageTile8 unsized;
    layer.ApplySelect(&unsized);
    layer.ApplySelect(nullptr);
    EXPECT_EQ(GetPixel(layer, 7, 7), 0xFF112233u);

    // A selection elsewhere takes everything away.
    CImageTile8 elsewhere(300, 200);
    Paint(elsewhere, 200, 100, 10, 10, TBpp8(255));
    layer.ApplySelect(&elsewhere);
    EXPECT_EQ(GetPixel(layer, 7, 7), 0u);
}

TEST(LayerMask, MoveMaskOfEmptyMaskResetsIt)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    CDovidLayerMask* mask = layer.CreateMask(556, 200);
    mask->SetOffset(-256, 0);
    // Without content there is nothing to carry along, so the distance is ignored and the mask
    // returns to canvas size at the origin.
    layer.MoveMask(37, -12);
    EXPECT_EQ(mask->Width(), 300);
    EXPECT_EQ(mask->Height(), 200);
    EXPECT_TRUE(mask->OfsOrigin());
}

TEST(LayerMask, MoveMaskPastTheLeftEdge)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    CDovidLayerMask* mask = layer.CreateMask();
    Paint(mask->img, 5, 20, 3, 2, TBpp16(65535));
    // Content at x 5 to 7 goes to canvas x -5 to -3. The offset drops by a whole tile to -128,
    // which puts the content at image x 123 to 125, and the image must be at least 428 wide to
    // still reach the canvas's right edge.
    layer.MoveMask(-10, 0);
    EXPECT_EQ(mask->OfsX(), -128);
    EXPECT_EQ(mask->OfsY(), 0);
    EXPECT_GE(mask->Width(), 300 + 128);
    EXPECT_EQ(mask->img.ColoredRectDetail().x + mask->OfsX(), -5);
    EXPECT_EQ(mask->img.PixelGet(-5 + 128, 20), 65535);
    EXPECT_EQ(mask->img.PixelGet(-3 + 128, 21), 65535);
    // The reduced levels follow the moved content.
    EXPECT_EQ(mask->mipmap.levels[0]->width, (mask->Width() + 1) / 2);
    // Level 0 has half the size, so the left edge at 123 is found at 61.
    EXPECT_EQ(mask->mipmap.levels[0]->ColoredRectDetail().x, (-5 + 128) / 2);
}

TEST(LayerMask, UpdateFollowsTheUpkeepFlag)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    CDovidLayerMask* mask = layer.CreateMask();
    Paint(mask->img, 40, 40, 8, 8, TBpp16(65535));
    // With upkeep off, both of these OnUpdate forms must leave the reduced levels untouched,
    // although the image already has content.
    core.SetUpkeep(false);
    mask->OnUpdate();
    mask->OnUpdate(40, 40, 8, 8);
    EXPECT_FALSE(mask->mipmap.levels[0]->SomeTileColored());
    core.SetUpkeep(true);
    const NRECT r(40, 40, 8, 8);
    mask->OnUpdate(&r);
    // Both samples lie wholly inside the painted square of 40 to 47, so no blank pixel dilutes
    // them: (21, 21) at half size covers 42 to 43, and (5, 5) at an eighth covers 40 to 47.
    EXPECT_EQ(mask->mipmap.levels[0]->PixelGet(21, 21), 65535);
    EXPECT_EQ(mask->mipmap.levels[2]->PixelGet(5, 5), 65535);
}

TEST(LayerMask, ExpandMovesContentAndKeepsOffsets)
{
    CDovidLayerMask mask;
    mask.Resize(100, 50);
    mask.SetOffset(-128, 0);
    Paint(mask.img, 0, 0, 1, 1, TBpp16(123));
    Paint(mask.img, 99, 49, 1, 1, TBpp16(456));
    // The arguments are top, bottom, left and right: the width becomes 100 + 4 + 5 and the height
    // 50 + 2 + 3, and pixel (0, 0) goes to (4, 2). As the offset stays, the content shifts on the
    // canvas unless the caller lowers the offset too.
    mask.Expand(2, 3, 4, 5);
    EXPECT_EQ(mask.Width(), 109);
    EXPECT_EQ(mask.Height(), 55);
    EXPECT_EQ(mask.img.PixelGet(4, 2), 123);
    EXPECT_EQ(mask.img.PixelGet(103, 51), 456);
    EXPECT_EQ(mask.OfsX(), -128);
    EXPECT_EQ(mask.OfsY(), 0);
}

} // namespace
} // namespace vesk
