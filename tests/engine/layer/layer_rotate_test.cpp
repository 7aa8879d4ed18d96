#include "engine/layer/layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "tests/engine/layer/layer_pixels.h"
#include "tests/engine/support/test_core.h"

namespace vesk {
namespace {

using test::LayerAt;
using test::MaskAt;

constexpr double kPi = 3.14159265358979323846;

// First canvas position in the window where the two readers disagree, or empty.
template <class A, class B> std::string CanvasDiff(A a, B b, const NRECT& window)
{
    for (int y = window.y; y < window.y + window.height; ++y)
        for (int x = window.x; x < window.x + window.width; ++x)
            if (a(x, y) != b(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// A quarter turn of a w x h layer at offset 0 sends canvas pixel (X, Y) to the one that was at
// (a - Y, X - b): the image grows to (h + 4) x (w + 4) and the offset moves by the growth's half.
TEST(LayerRotate, QuarterTurnMovesEveryPixelExactly)
{
    struct Case
    {
        TLayerType kind;
        int w, h, a, b;
    };
    // clang-format off
    const Case cases[] = {
        {kLayer32Bpp, 100, 60, 80, 20},
        {kLayer8Bpp, 100, 60, 80, 20},
        {kLayer16Bpp, 100, 60, 80, 20},
        {kLayer64Bpp, 100, 60, 80, 20},
        {kLayer1Bpp, 100, 60, 80, 20},
        // Odd sizes put source positions exactly on pixel edges.
        {kLayer8Bpp, 101, 61, 81, 19},
        {kLayer32Bpp, 300, 200, 250, 50},
        // Source columns beyond 32767: 32-bit 16.16 positions would wrap here.
        {kLayer32Bpp, 40000, 2, 20001, 19999},
    };
    // clang-format on
    for (const Case& k : cases) {
        test::TestCore core(k.w, k.h);
        CDovidLayer before, layer;
        before.Initialize(k.kind, k.w, k.h, &core);
        layer.Initialize(k.kind, k.w, k.h, &core);
        test::PaintLayer(before, 0, 0, k.w, k.h);
        test::PaintLayer(layer, 0, 0, k.w, k.h);
        // Bicubic is asked for; a right angle samples nearest all the same.
        ASSERT_TRUE(layer.Rotate(kPi / 2, PGF_BICUBIC));
        // The turned content lands in this canvas box; the re-fit may make the image far larger (it covers
        // the canvas as well), so the pixels are compared over the box and a one-pixel ring around it, and
        // the content bounds show that nothing was drawn elsewhere.
        const NRECT box(k.b, k.a - k.w + 1, k.h, k.w);
        int wrong = 0, painted = 0;
        for (int cy = box.y - 1; cy <= box.y + box.height; ++cy)
            for (int cx = box.x - 1; cx <= box.x + box.width; ++cx) {
                const uint64_t got = LayerAt(layer, cx, cy);
                if (got != LayerAt(before, k.a - cy, cx - k.b)) ++wrong;
                if (got != 0) ++painted;
            }
        EXPECT_EQ(wrong, 0) << k.kind << " " << k.w;
        if (k.kind != kLayer1Bpp) {
            EXPECT_EQ(painted, k.w * k.h) << k.kind << " " << k.w;
            NRECT content = test::ContentRect(layer);
            content.x += layer.OfsX();
            content.y += layer.OfsY();
            EXPECT_TRUE(content.x == box.x && content.y == box.y && content.width == box.width &&
                        content.height == box.height)
                << k.kind << " " << k.w << ": " << content.x << "," << content.y << " " << content.width
                << "x" << content.height;
        }
        EXPECT_TRUE(layer.IsEditedOrNew());
    }
}

TEST(LayerRotate, RightAngleTurnsRestorePixelsAndMask)
{
    struct Case
    {
        double angle;
        int turns;
        TLayerType kind;
        CDovidLayerProp::TOperand op;
        bool linked;
    };
    // clang-format off
    const Case cases[] = {
        {kPi / 2, 4, kLayer32Bpp, CDovidLayerProp::kOpLayer, true},
        {-kPi / 2, 4, kLayer64Bpp, CDovidLayerProp::kOpMask, false},
        {kPi, 2, kLayer8Bpp, CDovidLayerProp::kOpLayer, false},
        {-kPi, 2, kLayer16Bpp, CDovidLayerProp::kOpMask, true},
        {0.0, 1, kLayer32Bpp, CDovidLayerProp::kOpLayer, true},
    };
    // clang-format on
    // A layer turns about the centre of its image and is then re-fitted to its content on the 128-pixel
    // grid, which moves that centre unless the fit comes back to the same box. A square canvas of whole
    // tiles with the content inside it keeps the box (the canvas) through every turn, so the turns compose
    // exactly.
    const int w = 256, h = 256;
    for (const Case& k : cases) {
        test::TestCore core(w, h);
        CDovidLayer before, layer;
        for (CDovidLayer* l : {&before, &layer}) {
            l->Initialize(k.kind, w, h, &core);
            test::PaintLayer(*l, 20, 30, 150, 90);
            l->CreateMask(w, h, k.op);
            test::PaintMarked(l->Mask()->img, 100, 10, 120, 170);
            l->Prop().MaskLink = k.linked;
        }
        // Right angles sample nearest whatever is asked; angle 0 does so only when asked (bilinear would
        // sample half a pixel off).
        const TPixelGetFilter filter = k.angle == 0.0 ? PGF_NEAREST : PGF_BILINEAR;
        for (int i = 0; i < k.turns; ++i)
            ASSERT_TRUE(layer.Rotate(k.angle, filter)) << k.angle;
        const NRECT window(-200, -200, w + 400, h + 400);
        EXPECT_EQ(CanvasDiff([&](int x, int y) { return LayerAt(layer, x, y); },
                             [&](int x, int y) { return LayerAt(before, x, y); }, window),
                  "")
            << "layer, angle " << k.angle;
        EXPECT_EQ(CanvasDiff([&](int x, int y) { return MaskAt(layer, x, y); },
                             [&](int x, int y) { return MaskAt(before, x, y); }, window),
                  "")
            << "mask, angle " << k.angle;
    }
}

TEST(LayerRotate, OneBitLayerAndItsMaskTurnNearest)
{
    const int w = 200, h = 150;
    test::TestCore core(w, h);
    CDovidLayer nearest, smooth;
    for (CDovidLayer* l : {&nearest, &smooth}) {
        l->Initialize(kLayer1Bpp, w, h, &core);
        test::PaintLayer(*l, 10, 10, 170, 120);
        l->CreateMask(w, h);
        test::PaintMarked(l->Mask()->img, 0, 0, 90, 150);
    }
    ASSERT_TRUE(nearest.Rotate(0.4, PGF_NEAREST));
    ASSERT_TRUE(smooth.Rotate(0.4, PGF_BICUBIC));
    const NRECT window(-150, -150, w + 300, h + 300);
    EXPECT_EQ(CanvasDiff([&](int x, int y) { return LayerAt(nearest, x, y); },
                         [&](int x, int y) { return LayerAt(smooth, x, y); }, window),
              "");
    EXPECT_EQ(CanvasDiff([&](int x, int y) { return MaskAt(nearest, x, y); },
                         [&](int x, int y) { return MaskAt(smooth, x, y); }, window),
              "");
    EXPECT_TRUE(nearest.Img1().SomeTileColored());
}

// A free angle with a smoothing filter: the turned image is the old one's bounding box plus the margin,
// every painted pixel stays on the canvas near where the turn sends it, and uniform areas stay uniform.
TEST(LayerRotate, FreeAngleKeepsTheCentreAndUniformAreas)
{
    const int w = 256, h = 128;
    test::TestCore core(w, h);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, w, h, &core);
    const TBpp32 fill(40, 80, 120, 255);
    for (int r = 0; r < layer.Img32().rows; ++r)
        for (int c = 0; c < layer.Img32().cols; ++c)
            layer.Img32().SetTileColor(c, r, fill);
    // A callback that answers false does not stop the turn. Every report passes the throttle.
    static std::atomic<uint64_t> tick{uint64_t(1) << 40};
    static int reports = 0;
    CCallbackInfo::SetClock([] { return tick += 1000; });
    const bool turned = layer.Rotate(kPi / 6, PGF_BILINEAR, [](CCallbackInfo) {
        ++reports;
        return false;
    });
    CCallbackInfo::SetClock(nullptr);
    ASSERT_TRUE(turned);
    EXPECT_GT(reports, 0);
    // The centre (128, 64) and points well inside the turned rectangle keep the fill exactly.
    for (auto [x, y] : {std::pair{128, 64}, std::pair{60, 60}, std::pair{196, 70}})
        EXPECT_EQ(test::Packed(layer.Img32().PixelGet(x - layer.OfsX(), y - layer.OfsY())),
                  test::Packed(fill))
            << x << " " << y;
    // The turned rectangle leaves the old one's corner and reaches above its top edge.
    EXPECT_EQ(LayerAt(layer, 2, 2), 0u);
    EXPECT_NE(LayerAt(layer, 202, -48), 0u);
}

TEST(LayerRotate, OtherKinds)
{
    test::TestCore core(120, 80);

    // A vector layer is left alone, its mask included.
    CDovidLayer vector;
    vector.Initialize(kLayerVector, 120, 80, &core);
    vector.CreateMask(120, 80);
    test::PaintMarked(vector.Mask()->img, 0, 0, 50, 50);
    EXPECT_TRUE(vector.Rotate(1.0, PGF_BILINEAR));
    EXPECT_EQ(vector.Mask()->Width(), 120);
    EXPECT_EQ(vector.Mask()->OfsX(), 0);

    // A folder turns only its mask, which grows to the turned box.
    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 120, 80, &core);
    folder.CreateMask(120, 80);
    test::PaintMarked(folder.Mask()->img, 0, 0, 120, 80);
    EXPECT_TRUE(folder.Rotate(kPi / 2, PGF_NEAREST));
    EXPECT_EQ(MaskAt(folder, 10, 0), 0u);
    EXPECT_NE(MaskAt(folder, 60, -15), 0u);

    // A text block's angle wraps into [-pi, pi].
    struct TextCase
    {
        double block, angle, want;
    };
    for (const TextCase& k : {TextCase{3.0, -1.0, 4.0 - 2 * kPi}, TextCase{-3.0, 1.0, -4.0 + 2 * kPi},
                              TextCase{0.5, 0.25, 0.25}, TextCase{1.0, -20.0, 21.0 - 6 * kPi}}) {
        CDovidLayer text;
        text.Initialize(kLayerText, 120, 80, &core);
        text.Text().TB().rotRad = k.block;
        EXPECT_TRUE(text.Rotate(k.angle, PGF_BILINEAR));
        EXPECT_NEAR(text.Text().TB().rotRad, k.want, 1e-12) << k.block << " " << k.angle;
    }
}

} // namespace
} // namespace vesk
