#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/base/comic_guide.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"

using namespace vesk;

namespace {

// A 1000 x 1000 document at 600 dpi with a comic page of 400 x 600 pixels (bleed 0.3 cm = 70.87 px),
// seen at zoom 0.5 with its centre on client pixel (300, 300) of a 600 x 600 client.
struct TComic
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CImage32 img;
    CDovidComicGuide& g = e.comicGuide;

    TComic()
    {
        e.Initialize(1000, 1000, kLayer32Bpp);
        e.SetDpi(600);
        v.Resize(600, 600);
        View(0, false);
        img.Resize(600, 600);
        g.visible = true;
        g.outerWidthUnit = g.outerHeightUnit = g.innerWidthUnit = g.innerHeightUnit =
            CDovidComicGuide::UnitPixel;
        g.outerWidth = 400;
        g.outerHeight = 600;
        g.innerWidth = 300;
        g.innerHeight = 500;
    }
    void View(double rot, bool mirror)
    {
        v.Info()->SetZoom(0.5);
        v.Info()->SetRot(rot);
        v.Info()->SetUseMirror(mirror);
        v.SetViewAt(500, 500, 300, 300);
    }
    CDovidViewAux& Aux() { return *v.Aux(); }
    void Draw(bool tomboOnly = false)
    {
        img.Fill(TBpp32());
        Aux().SetComicTemplateRect(nullptr);
        if (tomboOnly)
            Aux().DrawTombo(&img);
        else
            Aux().DrawComicTemplate(&img);
    }
    uint32_t At(int x, int y) const { return img.PixelGet(x, y).Word(); }
    // Whether a pixel within one of the client point is black (a trim mark).
    bool BlackNear(double x, double y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(int(std::floor(x)) + dx, int(std::floor(y)) + dy) == 0xFF000000u) return true;
        return false;
    }
    int CyanIn(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += (At(x, y) & 0xFFFFFFu) == 0x4DE2E2u;
        return n;
    }
};

class ViewAuxComic : public ::testing::Test, protected TComic
{
};

TEST_F(ViewAuxComic, TrimMarksAreShortenedForSmallDocuments)
{
    // Two centimetres are 236.2 client pixels here, (1000 + 1000) x 0.5 x 0.5 / 10 only 50.
    Draw(true);
    // The top centre mark leaves the bleed edge at y = 300 - (600 + 141.73) / 4 = 114.57 and runs 50 up.
    for (int y = 65; y <= 113; ++y) {
        EXPECT_EQ(At(299, y), 0xFF000000u) << y;
        EXPECT_EQ(At(300, y), 0xFF000000u) << y; // bold: the second column
    }
    EXPECT_EQ(At(299, 62), 0u);
    EXPECT_EQ(At(301, 90), 0u);
    // Trim marks only: no template colour.
    EXPECT_EQ(CyanIn(0, 0, 599, 599), 0);
}

TEST_F(ViewAuxComic, FramesAndMarksTurnWithThePage)
{
    // A canvas point on the top centre mark (100 canvas pixels above the bleed edge at y 129.13) must be
    // drawn where the view shows that canvas point, however it is turned or mirrored.
    const double markX = 500, markY = 500 - (600 + 2 * 600 * 0.3 / 2.54) / 2 - 50;
    const double pi = std::numbers::pi;
    for (const double rot : {0.0, pi / 2, pi / 6}) {
        for (const bool mirror : {false, true}) {
            View(rot, mirror);
            Draw(true);
            double x = 0, y = 0;
            v.ImageToClient(markX, markY, x, y);
            EXPECT_TRUE(BlackNear(x - 1, y - 1)) << rot << " " << mirror;
            // And not where the unturned layout would have put it.
            if (rot != 0.0) {
                EXPECT_FALSE(BlackNear(299, 90)) << rot << " " << mirror;
            }
        }
    }
    // Turned a quarter, the mark keeps its 50 client pixels: it ends where the canvas point 100 pixels
    // above the bleed edge shows, and stops there.
    View(pi / 2, false);
    Draw(true);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    v.ImageToClient(markX, markY + 50, x0, y0);
    v.ImageToClient(markX, markY - 50, x1, y1);
    v.ImageToClient(markX, markY - 56, x2, y2);
    EXPECT_TRUE(BlackNear(x0 - 1, y0 - 1));
    EXPECT_TRUE(BlackNear(x1 - 1, y1 - 1));
    EXPECT_FALSE(BlackNear(x2 - 1, y2 - 1));
}

TEST_F(ViewAuxComic, SafeFrameAndSpine)
{
    // The safe frame's left edge at x = 300 - 150 / 2 = 225, between the trim frame (200) and the centre.
    Draw();
    EXPECT_GT(CyanIn(224, 200, 224, 400), 100);
    g.innerWidth = 0;
    Draw();
    EXPECT_EQ(CyanIn(224, 200, 224, 400), 0);
    // A spread without a spine: the pages meet at the centre, which has the one pair of spine marks.
    g.spread = true;
    Draw();
    EXPECT_TRUE(BlackNear(299, 90));
    EXPECT_FALSE(BlackNear(300 - 59.06 - 1, 90));
    // A spine of 1 cm (118.1 client pixels): its box's top edge between the pages, and a pair of marks at
    // each of its edges.
    g.spineWidth = 1.0;
    Draw();
    EXPECT_GT(CyanIn(250, 149, 350, 149), 90);
    EXPECT_TRUE(BlackNear(299, 90));
    EXPECT_TRUE(BlackNear(300 - 59.06 - 1, 90));
    EXPECT_TRUE(BlackNear(300 + 59.06 - 1, 90));
}

TEST_F(ViewAuxComic, LinesOutsideTheUpdateRectangleAreSkipped)
{
    img.Fill(TBpp32());
    // Right of the top centre mark: the mark is culled, the right page edge's marks are not.
    const NRECT r(320, 0, 280, 600);
    Aux().SetComicTemplateRect(&r);
    Aux().DrawTombo(&img);
    EXPECT_EQ(At(299, 90), 0u);
    EXPECT_TRUE(BlackNear(300 + (400 + 141.73) / 4 + 25 - 1, 299));
}

} // namespace
