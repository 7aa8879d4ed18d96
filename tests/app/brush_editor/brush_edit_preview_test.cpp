/*
 * Checks the brush editor's preview widgets by shaping the fixture's brush, showing it in the
 * dialog, and reading back captions, visibility, highlight and pixels. A brush set up before
 * Open() is shown by opening; one changed afterwards reaches the dialog through getBrushInfo, so a
 * test that edits the brush has to call it before looking at the widgets. The last test needs no
 * brush and drives a tip view on its own.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

#include "app/brush_editor/widget_brush_edit_option2.h"
#include "app/brush_editor/widget_brush_edit_preview.h"
#include "engine/base/ui_draw.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"

namespace vesk::test {
namespace {

class BrushEditPreview : public BrushEditorFixture
{
protected:
    // A unified brush drawing to the colour buffer with the given stroke layers enabled.
    void MakeUnified(std::initializer_list<int> enabled)
    {
        Brush().SetType(int(kBrushUnified));
        Brush().unified.SetDest(CBrushUnified::kDestColor);
        // Layers missing from the list are switched off, so a second call replaces the first: {0}
        // after {0, 2} leaves layer 2 disabled.
        for (int i = 0; i < CBrushUnified::StrokeLayerNum; ++i)
            Brush().unified.strokes[i].SetEnabled(std::find(enabled.begin(), enabled.end(), i) !=
                                                  enabled.end());
    }
    // True as soon as one pixel differs from the top left one, so an image filled with a single
    // colour counts as not drawn. The image must have at least one pixel.
    static bool Drawn(const CImage32& image)
    {
        const TBpp32 first = image.PixelGet(0, 0);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
                if (image.PixelGet(x, y).Word() != first.Word()) return true;
        return false;
    }
};

TEST_F(BrushEditPreview, StrokeCaptionsNameTheMerge)
{
    MakeUnified({0, 1});
    const char* const expected[] = {"Stroke 2", "Stroke 2 (Clipping)", "Stroke 2 (Masking)",
                                    "Stroke 2 (Stencil)"};
    for (int merge = 0; merge < 4; ++merge) {
        // The loop number is cast to the merge mode, so the captions above must stay in the order
        // of the enum; mode 0 adds no suffix.
        Brush().unified.strokes[1].SetMerge(CBrushUnifiedStroke::TMerge(merge));
        EXPECT_EQ(WidgetBrushEditPreview::StrokeCaption(Brush(), 1), QString::fromLatin1(expected[merge]));
    }
}

// The editor draws its main preview for every brush, and shows the stroke previews of the enabled
// layers of a unified brush; drawing on the layer leaves only the first.
TEST_F(BrushEditPreview, TheEditorShowsThePreviewsOfTheEnabledStrokes)
{
    DialogBrushEdit* d = Open();
    EXPECT_TRUE(Drawn(d->preview->render));
    for (WidgetBrushEditPreview* p : d->strokePreview)
        EXPECT_FALSE(p->isVisible());

    MakeUnified({0, 2});
    d->getBrushInfo(&Brush(), false, false);
    EXPECT_TRUE(d->strokePreview[0]->isVisible());
    EXPECT_FALSE(d->strokePreview[1]->isVisible());
    EXPECT_TRUE(d->strokePreview[2]->isVisible());
    EXPECT_TRUE(Drawn(d->strokePreview[2]->render));

    Brush().unified.SetDest(CBrushUnified::kDestLayer);
    d->getBrushInfo(&Brush(), false, false);
    EXPECT_TRUE(d->strokePreview[0]->isVisible());
    EXPECT_FALSE(d->strokePreview[2]->isVisible());
}

TEST_F(BrushEditPreview, AClickSelectsTheStrokeAndOnlyTheSelectedOfTwoIsFramed)
{
    MakeUnified({0, 2});
    DialogBrushEdit* d = Open();
    EXPECT_TRUE(d->strokePreview[0]->Highlighted());
    EXPECT_FALSE(d->strokePreview[2]->Highlighted());
    QTest::mouseClick(d->preview, Qt::LeftButton);
    EXPECT_EQ(d->StrokeIndex(), 0);
    QTest::mouseClick(d->strokePreview[2], Qt::LeftButton);
    EXPECT_EQ(d->StrokeIndex(), 2);
    EXPECT_TRUE(d->strokePreview[2]->Highlighted());
    EXPECT_FALSE(d->strokePreview[0]->Highlighted());
    EXPECT_FALSE(d->preview->Highlighted());

    // The frame drawn on paint: the highlight colour at the border, two pixels thick.
    d->strokePreview[2]->grab();
    // grab() paints the widget at once and so fills display. Pixel (1, 1) is the second one in
    // from both edges, which a frame of one pixel would miss.
    EXPECT_EQ(d->strokePreview[2]->display.PixelGet(1, 1).Word(), UIColorHighlight().Word());
    d->strokePreview[0]->grab();
    EXPECT_NE(d->strokePreview[0]->display.PixelGet(1, 1).Word(), UIColorHighlight().Word());

    // One enabled stroke: no preview is framed, even the selected one.
    MakeUnified({0});
    d->getBrushInfo(&Brush(), false, false);
    EXPECT_FALSE(d->strokePreview[0]->Highlighted());
}

TEST_F(BrushEditPreview, TipViewFitsTheShapeInASquare)
{
    WidgetTipView view;
    view.resize(200, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateView("M0 0 L10 0 L10 10 L0 10 Z");
    EXPECT_TRUE(view.Parsed());
    ASSERT_EQ(view.image.Width(), 120);
    ASSERT_EQ(view.image.Height(), 120);
    const TBpp32 bg = CDovidUI::BrushColorBG();
    // Start values outside the image: if nothing is drawn the width comes out as -1 - 1000 + 1 =
    // -1000 and the lower bound below fails.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (view.image.PixelGet(x, y).Word() != bg.Word()) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // The square takes 100 of the 120 pixels, with up to two more for partly covered edges.
    // Columns 10 to 109 would give the centre 59.5, the middle of 0 to 119.
    EXPECT_LE(maxX - minX + 1, 102);
    EXPECT_GE(maxX - minX + 1, 100);
    EXPECT_LE(maxY - minY + 1, 102);
    EXPECT_NEAR((minX + maxX) / 2.0, 59.5, 1.0);

    // A resize redraws the remembered text; text that does not parse is reported.
    view.resize(80, 90);
    QApplication::processEvents();
    // The shorter side of 80 by 90 sets the size of the square.
    EXPECT_EQ(view.image.Width(), 80);
    EXPECT_NE(view.image.PixelGet(40, 40).Word(), bg.Word());
    view.updateView("not a path");
    EXPECT_FALSE(view.Parsed());
    EXPECT_EQ(view.Text(), "not a path");
}

} // namespace
} // namespace vesk::test
