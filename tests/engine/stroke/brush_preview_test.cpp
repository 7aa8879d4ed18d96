/*
 * Draws small pictures with the brush preview and reads single pixels back, after first checking
 * the sample stroke the preview uses. Each drawing case hands a brush record and an image to the
 * preview, then checks the pixels, the returned error text, or that the record and picture stayed
 * as they were. Handedness and the bitmap and script folders are set through static calls shared
 * by all tests, so the cases that change them put them back before checking results. The last case
 * also runs a canvas stroke with the same brush for contrast.
 */
#include "engine/stroke/brush_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/base/data_folder.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/geometry/dirty_rect.h"

using namespace vesk;

namespace {

CImage32 Filled(int w, int h, uint32_t argb)
{
    CImage32 image(w, h);
    image.Fill(TBpp32::FromWord(argb));
    return image;
}

// Sizes are compared first, so the pixel loop never reads outside the smaller image. Whole words
// are compared, so a change in alpha alone counts as a difference.
bool SameImage(const CImage32& a, const CImage32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelGet(x, y).Word() != b.PixelGet(x, y).Word()) return false;
    return true;
}

TEST(BrushPreview, SampleStrokeGeometry)
{
    for (const bool right : {true, false}) {
        CBrushPreview::SetRightHanded(right);
        CStroke stroke;
        CBrushPreview::CreatePreviewStroke(stroke, 200, 100);
        // Handedness is static state. It goes back to true before the first ASSERT, which would
        // otherwise leave the function with the left-handed setting still in force.
        CBrushPreview::SetRightHanded(true);
        // With 65 points the indices 0, 16, 32, 48 and 64 fall on the quarters of the stroke. In a
        // 200 x 100 picture it runs from x 10 to 190 around y 50, so the quarter points lie at 50
        // - 25 = 25 and 50 + 25 = 75.
        ASSERT_EQ(stroke.points.size(), 65u);
        const CStrokePoint& first = stroke.points.front();
        const CStrokePoint& middle = stroke.points[32];
        EXPECT_DOUBLE_EQ(first.x, 10);
        EXPECT_DOUBLE_EQ(stroke.points.back().x, 190);
        EXPECT_DOUBLE_EQ(first.y, 50);
        EXPECT_NEAR(first.pressure, 0, 1e-12);
        EXPECT_DOUBLE_EQ(middle.pressure, 1);
        EXPECT_DOUBLE_EQ(middle.speed, 0.5);
        // A full sine of amplitude 25 that rises (to smaller y) first.
        EXPECT_DOUBLE_EQ(stroke.points[16].y, 25);
        EXPECT_DOUBLE_EQ(stroke.points[48].y, 75);
        for (const CStrokePoint& p : stroke.points)
            EXPECT_EQ(p.azimuth, right ? 0.25 : 0.75);
    }
}

TEST(BrushPreview, DrawsWithACopyOfTheRecord)
{
    CBrushInfo brush;
    brush.SetPen();
    brush.SetSize(80, true); // above half the picture's height, so the preview lowers it
    const CBrushInfo before(brush);
    CBrushPreview preview;
    CImage32 out(200, 100);
    // An empty string means that no script error was reported.
    EXPECT_EQ(preview.DrawStrokeOnly(&brush, &out, 1), "");
    EXPECT_EQ(brush.Size(), before.Size());
    EXPECT_EQ(brush.size, before.size);
    EXPECT_EQ(brush.alpha, before.alpha);
    // The stroke crosses the middle of the picture near full pressure, 50 pixels wide at most.
    EXPECT_GT(out.PixelGet(100, 50).a, 250);
    // At most 50 pixels wide around y 50, the stroke covers about y 25 to 75 here, so row 10 stays
    // clear. Column 2 lies before the stroke's start at x 10, where the pressure is 0.
    EXPECT_EQ(out.PixelGet(100, 10).a, 0);
    EXPECT_EQ(out.PixelGet(2, 50).a, 0);
}

TEST(BrushPreview, UnifiedStrokeOfAnotherLayerDrawsNothing)
{
    CBrushInfo brush;
    brush.SetUnified();
    CBrushPreview preview;
    // The picture starts opaque and coloured, so that clearing it would show up just as painting
    // would.
    CImage32 out = Filled(40, 20, 0xFF123456);
    const CImage32 before(out);
    EXPECT_EQ(preview.DrawUnifiedStroke(&brush, &out, 3, 1), "");
    EXPECT_TRUE(SameImage(out, before));
    EXPECT_EQ(preview.DrawUnifiedStroke(&brush, &out, -1, 1), "");
    EXPECT_TRUE(SameImage(out, before));
    // Index 0 is the positive control: the same brush and picture do change once a layer that
    // draws is named.
    EXPECT_EQ(preview.DrawUnifiedStroke(&brush, &out, 0, 1), "");
    EXPECT_FALSE(SameImage(out, before));
}

TEST(BrushPreview, EmptyOutputOrNoBrushDrawsNothing)
{
    CBrushInfo brush;
    CBrushPreview preview;
    CImage32 out = Filled(8, 8, 0xFF123456);
    const CImage32 before(out);
    EXPECT_EQ(preview.Draw(nullptr, &out, 1), "");
    EXPECT_TRUE(SameImage(out, before));
    EXPECT_EQ(preview.Draw(&brush, nullptr, 1), "");
}

TEST(BrushPreview, ListThumbnailMarksMissingFiles)
{
    vesk_test::TTempDir dir("brush_preview");
    const nstring saved = CDovidFolder::GetBrushBitmap();
    // The folder is prepended to the tip's file name, so it is given with its closing slash. The
    // new directory is empty, which makes the tip's file certain to be missing.
    CDovidFolder::SetBrushBitmap(to_nstring(dir.path() + "/"));
    CBrushInfo brush;
    brush.SetBitmap();
    brush.unified.strokes[0].tips.resize(1);
    brush.unified.strokes[0].tips[0].SetType(CBrushUnifiedTip::kTypeBmp);
    brush.unified.strokes[0].tips[0].SetFile(L"not_there.png");
    CBrushPreview preview;
    CImage32 out(64, 32);
    preview.DrawForList(&brush, &out, 1);
    CDovidFolder::SetBrushBitmap(saved);
    // The marker has black at (2, 2) and (11, 11) with white between them at (5, 5), so a plain
    // black or plain white thumbnail would fail.
    EXPECT_EQ(out.PixelGet(2, 2).Word(), 0xFF000000u);
    EXPECT_EQ(out.PixelGet(11, 11).Word(), 0xFF000000u);
    EXPECT_EQ(out.PixelGet(5, 5).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(brush.unified.strokes[0].Material(), nullptr); // the caller's record points nowhere new
}

TEST(BrushPreview, TipsAndBackgrounds)
{
    CBrushPreview preview;
    // A circle tip icon is a disc in the colour at the centre.
    CBrushInfo brush;
    brush.SetUnified();
    CImage32 icon(20, 20);
    icon.Fill(TBpp32());
    preview.DrawUnifiedTip(&brush, &icon, 0, 0, TBpp32::FromWord(0xFFFF0000));
    EXPECT_EQ(icon.PixelGet(10, 10).Word(), 0xFFFF0000u);
    EXPECT_EQ(icon.PixelGet(0, 0).a, 0);
    // A path tip fills its outline over 0.85 of the icon; a bitmap tip shows the largest reduced level of
    // its material that fits.
    CBrushUnifiedTip& tip = brush.unified.strokes[0].tips[0];
    tip.SetType(CBrushUnifiedTip::kTypePath);
    tip.path.Set(CStrokePath::PathRect());
    icon.Fill(TBpp32());
    preview.DrawUnifiedTip(&brush, &icon, 0, 0, TBpp32::FromWord(0xFF0000FF));
    // 0.85 of 20 pixels is 17, which leaves 1.5 pixels on each side. Column 3 is therefore inside
    // the rectangle and column 0 outside it.
    EXPECT_EQ(icon.PixelGet(3, 10).Word(), 0xFF0000FFu);
    EXPECT_EQ(icon.PixelGet(0, 10).a, 0);
    CStrokeMaterialMulti set;
    // 24 pixels do not fit the 20-pixel icon, so the half-size level of 12 is used, centred at (20
    // - 12) / 2 = 4. The material is black but the result is green: the tip gives the shape, the
    // argument the colour.
    CImage32 black(24, 24);
    black.Fill(TBpp32::FromWord(0xFF000000));
    set.Set(black, 0, 0);
    brush.unified.strokes[0].SetMaterial(&set);
    tip.SetType(CBrushUnifiedTip::kTypeBmp);
    icon.Fill(TBpp32::FromWord(0xFFFFFFFF));
    preview.DrawUnifiedTip(&brush, &icon, 0, 0, TBpp32::FromWord(0xFF00FF00));
    EXPECT_EQ(icon.PixelGet(4, 10).Word(), 0xFF00FF00u); // level 1, 12 x 12 at (4, 4)
    EXPECT_EQ(icon.PixelGet(3, 10).Word(), 0xFFFFFFFFu);

    // Erasers show on grey; unified layer brushes that mix colours on two-pixel stripes.
    CImage32 bg(8, 4);
    bg.Fill(TBpp32());
    CBrushInfo eraser;
    eraser.SetEraser();
    preview.DrawBG(&eraser, &bg);
    EXPECT_EQ(bg.PixelGet(3, 3).Word(), 0xFFB0B0B0u);
    brush.unified.SetDest(CBrushUnified::kDestLayer);
    brush.unified.strokes[0].SetMixColor(CBrushUnifiedStroke::kMixSmudge);
    preview.DrawBG(&brush, &bg);
    // Columns 0 and 1 form the grey stripe and column 2 starts the white one. The grey left by the
    // eraser background is painted over.
    EXPECT_EQ(bg.PixelGet(1, 0).Word(), 0xFF808080u);
    EXPECT_EQ(bg.PixelGet(2, 0).Word(), 0xFFFFFFFFu);
}

// A preview runs scripts with the preview flag set on its own engine; a canvas stroke afterwards sees it
// clear.
TEST(BrushPreview, ScriptsSeeThePreviewFlagOnlyInPreviews)
{
    vesk_test::TTempDir dir("brush_preview_script");
    {
        // The inner block closes the stream, so the whole script is on disk before the preview
        // loads it.
        std::ofstream f(dir / "flag.bs");
        // Both branches raise an error on purpose, because the error text is how the script
        // reports which value it saw. The nil check comes first, so a missing function gives its
        // own message.
        f << "function main(x, y, p)\n"
             "  if bs_preview == nil then error('no script functions') end\n"
             "  if bs_preview() then error('in preview') else error('on canvas') end\n"
             "end\n";
    }
    const nstring saved = CDovidFolder::GetBrushScript();
    CDovidFolder::SetBrushScript(to_nstring(dir.path() + "/"));
    CBrushInfo brush;
    brush.SetProgram();
    brush.property.script = L"flag.bs";
    CBrushPreview preview;
    CImage32 out(64, 32);
    const std::string inPreview = preview.Draw(&brush, &out, 1);

    CDovidBrush canvas;
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    stroke.stroke.points.emplace_back(10, 10, 1.0);
    stroke.stroke.points.emplace_back(30, 10, 1.0);
    CDovidBrushUpdateInfo info(brush);
    CImageTile32 dest(64, 64), copy(64, 64);
    CDovidBrushDensity density(64, 64);
    CDirtyRect dirty(64, 64, 128);
    NRECT rect;
    canvas.SetCanvas(64, 64, 600, 0, 1);
    canvas.SetType(kBrushProgram);
    canvas.Set32(nullptr, &dest, &copy, nullptr, &density);
    // The canvas keeps its script error until asked, so ProgramError is read after the stroke has
    // run.
    canvas.UpdateAll(&stroke, &info, &rect, &dirty);
    const std::string onCanvas = canvas.ProgramError();
    // The ASSERTs below can leave the test early, so the folder is restored ahead of them.
    CDovidFolder::SetBrushScript(saved);
    // A missing script host or function table is a fault of the build, not a reason to pass.
    ASSERT_FALSE(inPreview.empty()) << "the preview ran no script";
    ASSERT_EQ(inPreview.find("no script functions"), std::string::npos) << inPreview;
    EXPECT_NE(inPreview.find("in preview"), std::string::npos) << inPreview;
    EXPECT_NE(onCanvas.find("on canvas"), std::string::npos) << onCanvas;
}

} // namespace
