/*
 * Drives a navigator panel with a test document and checks what it draws and how it reacts to the
 * mouse. Most tests set the view's angle and zoom, call UpdateView to redraw, then read the
 * panel's pixels back, so a SetView without a following UpdateView would leave the old outline to
 * be measured. The rest compare the preview scaling with two reference resamplings, follow zoom
 * drags, and check that a busy engine leaves the target untouched.
 */
#include "app/panels/navigator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "engine/document/engine.h"
#include "engine/view/view_info.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/image/image_view.h"
#include "vesk/transform/resample.h"

namespace vesk {
namespace {

struct Navi : test::PanelDoc
{
    CDovidNavigator n;
    Navi() { n.OnResize(&view, 100, 100, true, 1, true); }
    // The bounding box of the pure red outline pixels.
    NRECT RedBox() const
    {
        // The bounds start inside out, so the first match sets all four. x1 is still -1 if nothing
        // matched, which the return turns into an empty rectangle.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        const CImageView& p = n.Panel();
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) {
                const TBpp32 c = p.PixelGet(x, y);
                if (c.r > 200 && c.g < 90 && c.b < 90) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        // Both ends are inclusive, hence the + 1: red from x 4 to 6 gives a width of 3.
        return x1 < 0 ? NRECT() : NRECT(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
};

TEST(Navigator, OutlineKeepsItsMinimumSizes)
{
    Navi f;
    f.SetView(0, false, 1000.0);
    f.n.UpdateView(nullptr, &f.view);
    // Two outlines of red: 2 and then 4 pixels reaching from one pixel in, the white one over the last.
    const NRECT r = f.RedBox();
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 3);
    // Pure red: the 2 x 2 outline and the second one from (X + 1, Y + 1) to (X + 2, Y + 2), less the
    // corner the translucent white one covers; that one reaches (X + 3, Y + 3).
    const CImageView& p = f.n.Panel();
    int red = 0;
    for (int y = r.y; y < r.y + 3; ++y)
        for (int x = r.x; x < r.x + 3; ++x)
            red += p.PixelGet(x, y).Word() == 0xFFFF0000u;
    // Two 2 x 2 outlines have 8 pixels. They share (X + 1, Y + 1), and the white one covers (X +
    // 2, Y + 2), which leaves 6.
    EXPECT_EQ(red, 6);
    int ox = 0, oy = 0;
    f.n.NaviImgPos(&f.view, &ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    // Subtracting the image's offset turns panel coordinates into preview coordinates.
    const TBpp32 under = f.e.Preview1().PixelGet(r.x + 3 - ox, r.y + 3 - oy);
    EXPECT_GT(p.PixelGet(r.x + 3, r.y + 3).r, under.r);
    EXPECT_EQ(p.PixelGet(r.x + 4, r.y + 4).Word(), under.Word());
}

TEST(Navigator, QuarterTurnExchangesTheOutlineSides)
{
    Navi f;
    f.view.Resize(120, 60);
    f.SetView(0, false, 2.0);
    f.n.UpdateView(nullptr, &f.view);
    const NRECT flat = f.RedBox();
    f.SetView(std::numbers::pi / 2, false, 2.0);
    f.n.UpdateView(nullptr, &f.view);
    const NRECT turned = f.RedBox();
    // The sides must differ by more than the tolerance of 3 used below, or an outline that never
    // turned could pass.
    ASSERT_GT(flat.width, flat.height + 5);
    EXPECT_NEAR(turned.width, flat.height, 3);
    EXPECT_NEAR(turned.height, flat.width, 3);
}

TEST(Navigator, OutlineOfAViewLargerThanTheCanvasStaysInThePanel)
{
    Navi f;
    f.SetView(0, false, 0.1);
    f.n.UpdateView(nullptr, &f.view);
    const NRECT r = f.RedBox();
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.width, f.n.Panel().Width());
}

TEST(Navigator, SmallPreviewsAreAveragedLargeOnesStretched)
{
    test::InstallOnce();
    CImage32 render;
    ASSERT_TRUE(render.Resize(1000, 1000));
    // Grey values from 0 to 250 that jump between neighbours: x = 40, y = 0 gives 280 % 251 = 29,
    // or 0xFF1D1D1D. Such fine detail makes averaging and stretching give different results.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            render.PixelSetNC(x, y, TBpp32::FromWord(0xFF000000u | ((x * 7 + y * 13) % 251) * 0x010101u));
    // With false as the last argument, 320 is still averaged and 321 is stretched; true averages
    // both.
    for (int w : {320, 321}) {
        CImage32 preview, averaged, stretched;
        preview.Resize(w, 320);
        averaged.Resize(w, 320);
        stretched.Resize(w, 320);
        ASSERT_TRUE(CDovidNavigator::Draw(&preview, &render, false));
        Resample(&averaged, &render, 0, 0, w, 320, StretchAverage);
        stretched.BltStr(0, 0, w, 320, &render);
        ASSERT_FALSE(averaged.IsSame(&stretched));
        EXPECT_TRUE(preview.IsSame(w == 320 ? &averaged : &stretched)) << w;
        ASSERT_TRUE(CDovidNavigator::Draw(&preview, &render, true));
        EXPECT_TRUE(preview.IsSame(&averaged)) << w;
    }
}

TEST(Navigator, ZoomDragOfTenPixels)
{
    Navi f;
    for (auto [dy, factor] : {std::pair{-10, 0.9}, std::pair{10, 1.1}}) {
        // The view is shared by both passes, so the zoom must go back to 1.0. Both results fit 1 +
        // dy / 100.
        f.SetView(0, false, 1.0);
        f.n.OnMouseDown(nullptr, f.event, 50, 50, 2);
        f.n.OnMouseMove(nullptr, f.event, 50, 50 + dy, 2);
        f.n.OnMouseUp(nullptr, f.event, 50, 50 + dy, 2);
        EXPECT_NEAR(f.view.Info()->Zoom(), factor, 1e-9) << dy;
    }
    // Without a document a press only records the state.
    CDovidNavigator bare;
    bare.OnMouseDown(nullptr, nullptr, 5, 6, 1);
    EXPECT_TRUE(bare.pressed);
    bare.OnMouseMove(nullptr, nullptr, 7, 8, 1);
    EXPECT_EQ(bare.pointer[0], 7);
}

TEST(Navigator, NothingIsPaintedWhileTheEngineIsBusy)
{
    Navi f;
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::magenta);
    const QImage before = target.copy();
    {
        // The inner block ends the painter before the image is compared.
        QPainter p(&target);
        f.e.SetWorking(true);
        f.n.UpdateView(&p, &f.view);
        f.e.SetWorking(false);
    }
    EXPECT_EQ(target, before);
    {
        QPainter p(&target);
        f.n.UpdateView(&p, &f.view);
    }
    EXPECT_NE(target, before);
}

} // namespace
} // namespace vesk
