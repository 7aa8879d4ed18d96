/*
 * Drives the reference picture panel through its own calls and reads the results back from its
 * entry list, its private canvas' view and the engine behind it. One test works on the bare list
 * and index; the others use a fixture that sizes the canvas first and then fits the picture,
 * because the fit is computed from the window size. test::InstallOnce runs before a panel is
 * constructed in each case.
 */
#include "app/panels/reference_view.h"

#include <gtest/gtest.h>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/panels/panel_fixture.h"

namespace vesk {
namespace {

TEST(ReferenceModel, IndexStaysInTheList)
{
    test::InstallOnce();
    CDovidReferenceView r;
    struct Case
    {
        int entries, current, forced;
    };
    // The index is clamped to 0 .. size - 1, and an empty list gives 0: with three entries 5
    // becomes 2 and -1 becomes 0, with none 4 becomes 0.
    for (const Case c : {Case{3, 5, 2}, Case{3, -1, 0}, Case{0, 4, 0}, Case{3, 1, 1}}) {
        r.entries.assign(size_t(c.entries), TReferenceEntry());
        r.current = c.current;
        r.ForceIndex();
        EXPECT_EQ(r.current, c.forced) << c.entries << " entries, index " << c.current;
    }

    r.entries.assign(3, TReferenceEntry());
    for (int i = 0; i < 3; ++i)
        r.entries[size_t(i)].path = nstring(1, nchar(L'a' + i));
    // Clear removes the current entry alone. Taking out index 2 of three leaves the index past the
    // end, so it falls back to 1.
    r.current = 2;
    r.Clear();
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.current, 1);
    // Removing the front entry keeps the index at 0, which now names "b", the entry that followed.
    r.current = 0;
    r.Clear();
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].path, L"b");
    r.Clear();
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.current, 0);
    // Clearing an empty list changes nothing and must not push the index below 0.
    r.Clear();
    EXPECT_EQ(r.current, 0);
}

// The private canvas over a 100 x 100 picture, fitted into a 200 x 200 window.
struct Reference
{
    Reference()
    {
        test::InstallOnce();
        r.Canvas()->OnResize(200, 200);
        r.OnZoomInit();
    }
    CDovidReferenceView r;
    CDovidEngine* Engine() const { return r.Canvas()->Engine(); }
    // The picture point under the window centre.
    void Centre(double& x, double& y) const { r.Canvas()->View()->ClientToImage(100, 100, x, y); }
};

TEST(ReferenceModel, PrivateCanvasIsAViewer)
{
    Reference f;
    EXPECT_TRUE(f.r.Manager()->Tool()->IsViewMove());
    EXPECT_FALSE(f.r.Manager()->System()->grid.Enabled());
    EXPECT_FALSE(f.r.Manager()->System()->grid.PixelGrid());
    EXPECT_EQ(f.r.Manager()->System()->rulerAvailable, 0);
    ASSERT_NE(f.Engine(), nullptr);
    EXPECT_EQ(f.Engine()->Width(), 100);
    EXPECT_EQ(f.Engine()->Height(), 100);
    EXPECT_FALSE(f.Engine()->CheckerBG());
    EXPECT_EQ(f.Engine()->PixelGet(50, 50).Word(), 0xFF707070u);
    EXPECT_EQ(f.r.current, 0);

    // Fitting keeps the ruler bars' room (35 x 20) though no ruler is drawn; zoom steps go both ways; a
    // drag pans.
    const double fitted = f.r.Canvas()->View()->Info()->Zoom();
    // The room left is 200 - 35 = 165 wide and 200 - 20 = 180 high. The smaller ratio, 165 / 100,
    // wins, and the 0.99 margin gives 1.6335.
    EXPECT_NEAR(fitted, 165 / 100.0 * 0.99, 1e-9);
    f.r.OnZoomIn();
    EXPECT_GT(f.r.Canvas()->View()->Info()->Zoom(), fitted);
    f.r.OnZoomOut();
    // Two steps out are needed, as the first one only makes up for the step in above.
    f.r.OnZoomOut();
    EXPECT_LT(f.r.Canvas()->View()->Info()->Zoom(), fitted);
    f.r.OnZoomInit();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    f.Centre(x0, y0);
    f.r.OnMouseDown(100, 100);
    EXPECT_TRUE(f.r.OnMouseMove(140, 100));
    f.r.OnMouseUp(140, 100);
    // Once the button is up a move is no longer a drag, and the false result says so.
    EXPECT_FALSE(f.r.OnMouseMove(150, 100));
    f.Centre(x1, y1);
    EXPECT_LT(x1, x0 - 5) << "dragging right shows what lies left";
    EXPECT_NEAR(y1, y0, 1);
}

TEST(ReferenceModel, EyedropperSeesThePictureOverWhite)
{
    Reference f;
    CDovidLayer* layer = f.Engine()->ActiveLayer();
    ASSERT_NE(layer, nullptr);
    // Alpha 0x80 is 128 of 255, so over white the green and blue come to about 255 - 128 = 127,
    // while red stays 255.
    TBpp32 halfRed = TBpp32::FromWord(0x80FF0000);
    layer->Img32().Fill(halfRed);
    layer->OnUpdate();
    TBpp32 c = TBpp32::FromWord(0);
    ASSERT_TRUE(f.r.OnSpoit(&c, 100, 100));
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 255);
    EXPECT_NEAR(c.g, 127, 2);
    EXPECT_NEAR(c.b, 127, 2);

    for (const auto& [x, y] : {std::pair{-500.0, 100.0}, {100.0, -500.0}, {900.0, 100.0}, {100.0, 900.0}}) {
        // The colour is zeroed before each point outside the picture, so the white found
        // afterwards must have been written by OnSpoit even though it returns false.
        c = TBpp32::FromWord(0);
        EXPECT_FALSE(f.r.OnSpoit(&c, x, y)) << x << ", " << y;
        EXPECT_EQ(c.Word(), 0xFFFFFFFFu);
    }
}

} // namespace
} // namespace vesk
