/*
 * Renders small text blocks through CTextBalloon and compares the images with sizes and pixels
 * worked out by other means. The fixture fixes a font in pixel units; Measure asks the block's own
 * renderer for the box of a line, Render gives the finished image, and the tests relate one to the
 * other. InkLeft, Alpha and DiscMax reduce an image to a position or a coverage map. The last two
 * tests render no text: they check copying with the edge swap, and RotateRight with a stepped
 * clock and a cancelling callback.
 */
#include "vesk/text/text_balloon.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

#include <cmath>
#include <string>

#include "vesk/image/image8.h"

#include "tests/vesk/common/gui_app.h"

using namespace vesk;
using vesk_test::App;

namespace {

class TextBalloonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before any text is measured or drawn, because Qt font work needs a QGuiApplication.
        App();
        b.SetFont(L"DejaVu Sans", 0);
        b.unit = 1; // pixels
        b.cs = 30;
        b.AA = false;
    }

    // The measured box of one line as the block's renderer sees it.
    NRECT Measure(const nstring& line)
    {
        // GetTextRender also writes the line margin through lm; a single line has no use for it.
        int lm = 0;
        CTextRender r = b.GetTextRender(72, lm);
        NRECT m;
        // With no image and false as the last argument the call only fills m. The cast picks the
        // image overload, since a bare nullptr would fit the painter pointer as well.
        r.DrawString(static_cast<CImage32*>(nullptr), line, 0, 0, &m, false);
        return m;
    }

    CImage32 Render()
    {
        CImage32 out;
        // EXPECT rather than ASSERT: a fatal assertion returns no value, so it does not compile in
        // a function that returns an image.
        EXPECT_TRUE(b.UpdateImage(&out, 72));
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so fields set in one test do not reach
    // the next.
    CTextBalloon b;
};

// Leftmost inked column within rows y0 ... y1 - 1; -1 when none.
int InkLeft(const CImage32& img, int y0, int y1)
{
    // Columns form the outer loop, so the first inked pixel met is the leftmost one, whichever row
    // it is on.
    for (int x = 0; x < img.Width(); ++x)
        for (int y = y0; y < y1; ++y)
            if (img.PixelGet(x, y).a) return x;
    return -1;
}

// Copies the alpha channel into the middle of a zero image with pad extra pixels on each side, so
// that its coordinates match those of a block grown by edges of that total width.
CImage8 Alpha(const CImage32& img, int pad)
{
    CImage8 a(img.Width() + 2 * pad, img.Height() + 2 * pad);
    a.Fill(TBpp8(0));
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            a.PixelSet(x + pad, y + pad, img.PixelGet(x, y).a);
    return a;
}

// Dilation by a disc: the highest value at distance n or less from (x, y). Near the border the
// disc passes coordinates outside the image to PixelGet, and the edge test counts on those adding
// no ink.
uint8_t DiscMax(const CImage8& img, int x, int y, int n)
{
    uint8_t m = 0;
    for (int dy = -n; dy <= n; ++dy)
        for (int dx = -n; dx <= n; ++dx)
            if (dx * dx + dy * dy <= n * n) m = std::max(m, img.PixelGet(x + dx, y + dy));
    return m;
}

} // namespace

TEST_F(TextBalloonTest, SizesFollowTheUnitAndAreCapped)
{
    b.unit = 0;
    // Unit 0 is points: 12 * 350 / 72 = 58.333. The next size would be about 97222 pixels and
    // stops at 5000.
    EXPECT_NEAR(b.SizeToPixel(12, 350), 58.333, 0.001);
    EXPECT_EQ(b.SizeToPixel(20000, 350), 5000);
    EXPECT_EQ(b.SizeToPseudoPt(-72, 100), -100); // negative sizes are not capped
    b.cs = 12;
    b.cm = 1.5;
    b.lm = -3.9;
    int lm = 0;
    CTextRender r = b.GetTextRender(350, lm);
    EXPECT_EQ(r.CharSize(), 58);
    EXPECT_EQ(r.charMargin, 7); // 7.29 truncated
    EXPECT_EQ(lm, -18);         // -18.96 truncated toward zero
    EXPECT_EQ(r.color.Word(), 0xff000000u);
    b.unit = 1;
    // The cap holds for pixel units too. It has to act before the conversion to int, which cannot
    // hold 1e12.
    b.cs = 1e12;
    EXPECT_EQ(b.GetTextRender(350, lm).CharSize(), 5000);
}

TEST_F(TextBalloonTest, LayoutArithmetic)
{
    const NRECT a = Measure(L"A"), blank = Measure(L"");
    struct TCase
    {
        const char* name;
        std::vector<nstring> lines;
        double lm;
        int edge1, edge2;
        int w, h;
    };
    // Both edges lie on each side, so 3 and 2 add 2 * (3 + 2) = 10 to width and height; with no
    // lines only that and the 3 rows of slack remain. A positive margin follows the last line as
    // well, hence 8 for two lines at margin 4.
    const TCase cases[] = {
        {"no lines, edges", {}, 0, 3, 2, 10, 13},
        {"one empty line", {L""}, 0, 0, 0, blank.width, blank.height + 3},
        {"empty first line", {L"", L"A"}, 0, 0, 0, a.width, blank.height + a.height + 3},
        // Four boxes of h - 5 at 0, h - 5, ...: a union of 4 (h - 5), 20 added back, 3 of slack.
        {"negative margin", {L"A", L"A", L"A", L"A"}, -5, 0, 0, a.width, 4 * a.height + 3},
        {"positive margin", {L"A", L"A"}, 4, 0, 0, a.width, 2 * a.height + 8 + 3},
        {"edges", {L"A"}, 0, 3, 2, a.width + 10, a.height + 3 + 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The block is shared by the cases, so each one sets the lines, the margin and both edges
        // anew.
        b.SetLines(c.lines);
        b.lm = c.lm;
        b.edgePixel = c.edge1;
        b.edgePixel2 = c.edge2;
        const CImage32 out = Render();
        EXPECT_EQ(out.Width(), c.w);
        EXPECT_EQ(out.Height(), c.h);
    }
}

TEST_F(TextBalloonTest, AlignmentAndItalicWidening)
{
    b.AddLine(L"MMMM");
    b.AddLine(L"i");
    const NRECT wide = Measure(L"MMMM"), narrow = Measure(L"i");
    // The second line fills rows rows0 to rows1 - 1, directly below the first because no line
    // margin is set here.
    const int rows0 = wide.height, rows1 = wide.height + narrow.height;
    b.align = 0;
    const CImage32 left = Render();
    // The glyph may start a little right of its box. Comparing with the left-aligned position
    // cancels that offset, leaving only the shift due to alignment.
    const int base = InkLeft(left, rows0, rows1);
    ASSERT_GE(base, 0);
    struct TCase
    {
        int align;
        int shift;
    };
    const int W = wide.width;
    // Centring halves the two widths separately. With W = 40 and a line of 5 the shift is 20 - 2 =
    // 18, whereas (40 - 5) / 2 would give 17.
    for (const TCase& c : {TCase{1, W / 2 - narrow.width / 2}, TCase{2, W - narrow.width}}) {
        b.align = c.align;
        const CImage32 out = Render();
        EXPECT_EQ(out.Width(), W);
        EXPECT_EQ(InkLeft(out, rows0, rows1), base + c.shift) << "align " << c.align;
    }

    // Italic at size 40 widens the block by 20, and right alignment uses that width.
    b.cs = 40;
    b.italic = true;
    b.align = 2;
    // Measured again because size and slant change the boxes. The measured width leaves out the
    // extra 20, which the block adds itself.
    const NRECT wideI = Measure(L"MMMM"), narrowI = Measure(L"i");
    const CImage32 out = Render();
    EXPECT_EQ(out.Width(), wideI.width + 20);
    b.align = 0;
    const CImage32 leftI = Render();
    EXPECT_EQ(InkLeft(out, wideI.height, wideI.height + narrowI.height),
              InkLeft(leftI, wideI.height, wideI.height + narrowI.height) + wideI.width + 20 - narrowI.width);
}

TEST_F(TextBalloonTest, EdgesGrowTheCoverageUnderTheText)
{
    b.AddLine(L"Ox");
    // The arguments run blue, green, red, alpha: the text is red, the inner edge white and the
    // outer edge blue, so each layer can be told by its colour.
    b.color = TBpp32(0, 0, 255, 255);
    const CImage32 plain = Render();
    b.edgePixel = 3;
    b.edgePixel2 = 2;
    b.edgeColor = TBpp32(255, 255, 255, 255);
    b.edgeColor2 = TBpp32(255, 0, 0, 255);
    const CImage32 edged = Render();
    ASSERT_EQ(edged.Width(), plain.Width() + 10);
    ASSERT_EQ(edged.Height(), plain.Height() + 10);

    // The coverage is the plain rendering's alpha, placed 5 in from every side.
    const CImage8 c = Alpha(plain, 5);
    // Counts how often each branch below is taken; with a count of zero the colour checks for that
    // layer would pass without having tested anything.
    int text = 0, inner = 0, outer = 0;
    for (int y = 0; y < edged.Height(); ++y)
        for (int x = 0; x < edged.Width(); ++x) {
            const TBpp32 p = edged.PixelGet(x, y);
            // d3 is the reach of the inner edge, d5 = 3 + 2 that of both edges together, and v the
            // text itself.
            const uint8_t d5 = DiscMax(c, x, y, 5), d3 = DiscMax(c, x, y, 3), v = c.PixelGet(x, y);
            ASSERT_EQ(p.a != 0, d5 != 0) << x << "," << y;
            // Only pixels where a single layer shows at full strength are compared by colour.
            // Partly covered pixels mix layers and match none of the three branches.
            if (v == 255) {
                ++text;
                ASSERT_EQ(p.Word(), b.color.Word());
            } else if (v == 0 && d3 == 255) {
                ++inner;
                ASSERT_EQ(p.Word(), b.edgeColor.Word());
            } else if (d3 == 0 && d5 == 255) {
                ++outer;
                ASSERT_EQ(p.Word(), b.edgeColor2.Word());
            }
        }
    EXPECT_GT(text, 0);
    EXPECT_GT(inner, 0);
    EXPECT_GT(outer, 0);
}

TEST_F(TextBalloonTest, ColumnTurnsTheBlockClockwise)
{
    b.AddLine(L"A");
    // The blank second line leaves the lower part of the flat block without ink. A clockwise turn
    // moves that part to the left, so ink there would mean a turn the other way.
    b.AddLine(L"");
    const CImage32 flat = Render();
    b.column = true;
    const CImage32 turned = Render();
    ASSERT_EQ(turned.Width(), flat.Height());
    ASSERT_EQ(turned.Height(), flat.Width());
    // The first line ends up on the right.
    int left = 0, right = 0;
    for (int y = 0; y < turned.Height(); ++y)
        for (int x = 0; x < turned.Width(); ++x)
            (x < turned.Width() / 2 ? left : right) += turned.PixelGet(x, y).a != 0;
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(TextBalloonTest, RotationGivesTheTurnedBoundingSize)
{
    b.AddLine(L"Wo");
    const CImage32 flat = Render();
    b.rotRad = M_PI / 4;
    const CImage32 turned = Render();
    // A w x h box turned by t is bounded by w * cos t + h * sin t, and at 45 degrees both factors
    // are sqrt(0.5). For 40 x 20 that is 42.43, rounded up to 43 in both directions.
    const int want = int(std::ceil((flat.Width() + flat.Height()) * std::sqrt(0.5)));
    EXPECT_NEAR(turned.Width(), want, 1);
    EXPECT_NEAR(turned.Height(), want, 1);
    int64_t inkFlat = 0, inkTurned = 0;
    for (int y = 0; y < flat.Height(); ++y)
        for (int x = 0; x < flat.Width(); ++x)
            inkFlat += flat.PixelGet(x, y).a;
    for (int y = 0; y < turned.Height(); ++y)
        for (int x = 0; x < turned.Width(); ++x)
            inkTurned += turned.PixelGet(x, y).a;
    // Resampling spreads alpha over neighbouring pixels but roughly keeps its sum, so a larger
    // difference points to clipped or rescaled text.
    EXPECT_NEAR(double(inkTurned), double(inkFlat), 0.15 * double(inkFlat));

    // A rotation that is not a number leaves the block upright instead of empty.
    b.rotRad = std::nan("");
    const CImage32 nanTurned = Render();
    EXPECT_EQ(nanTurned.Width(), flat.Width());
    EXPECT_EQ(nanTurned.Height(), flat.Height());
}

TEST_F(TextBalloonTest, OversizedBlockIsRefusedAndLeavesTheImage)
{
    b.AddLine(L"A");
    // A small image with a known fill, so that a change of size or content by a refused call shows
    // up.
    CImage32 out(3, 2);
    out.Fill(TBpp32::FromWord(0x12345678));
    struct TCase
    {
        int e1, e2;
    };
    // The first case is merely too large. In the others the doubled width, 2 * 2^30 for the
    // second, no longer fits a signed 32-bit int, so the size check must not wrap round to a small
    // value.
    for (const TCase& c : {TCase{100000, 0}, TCase{0, 1 << 30}, TCase{INT32_MAX, INT32_MAX}}) {
        b.edgePixel = c.e1;
        b.edgePixel2 = c.e2;
        EXPECT_FALSE(b.UpdateImage(&out, 72));
        ASSERT_EQ(out.Width(), 3);
        ASSERT_EQ(out.Height(), 2);
        EXPECT_EQ(out.PixelGet(2, 1).Word(), 0x12345678u);
    }
    // A negative width is no edge.
    b.edgePixel = -4;
    // Cleared because the loop left INT32_MAX here, which would have the block refused again.
    b.edgePixel2 = 0;
    const CImage32 none = Render();
    EXPECT_EQ(none.Width(), Measure(L"A").width);
}

TEST_F(TextBalloonTest, TileFormMatchesTheFlatRendering)
{
    b.AddLine(L"Tile");
    const CImage32 flat = Render();
    CImageTile<CImage32, 128> tiles;
    // The default clipping info must leave the block whole, as the tiles are compared with the
    // full flat image.
    ASSERT_TRUE(b.UpdateImage(&tiles, 72, TextClippingInfo()));
    CImage32 back;
    ASSERT_TRUE(tiles.CopyTo(back));
    ASSERT_EQ(back.Width(), flat.Width());
    ASSERT_EQ(back.Height(), flat.Height());
    for (int y = 0; y < flat.Height(); ++y)
        for (int x = 0; x < flat.Width(); ++x)
            ASSERT_EQ(back.PixelGet(x, y).Word(), flat.PixelGet(x, y).Word());
}

TEST(CTextBalloon, CopyAndEdgeSwap)
{
    CTextBalloon a;
    // The length 10 takes in the embedded null and the tail after it; the stored name is expected
    // to end at the null.
    a.SetFont(nstring(L"Serif\0tail", 10), 128);
    a.AddLine(L"one");
    a.AddLine(L"two");
    a.edgePixel = 3;
    a.edgePixel2 = 5;
    a.edgeColor = TBpp32(1, 2, 3, 4);
    a.spare1 = 7;
    a.spare2 = -9;
    a.rotRad = 0.5;
    CTextBalloon b;
    // Copy replaces the lines instead of appending to them, so this one must be gone afterwards.
    b.AddLine(L"old");
    b.Copy(a);
    EXPECT_EQ(b.font, L"Serif");
    EXPECT_EQ(b.charset, 128u);
    EXPECT_EQ(b.GetLines(), a.GetLines());
    EXPECT_EQ(b.spare1, 7);
    EXPECT_EQ(b.spare2, -9);
    EXPECT_EQ(b.rotRad, 0.5);
    EXPECT_EQ(b.FirstLine(), L"one");
    EXPECT_EQ(CTextBalloon().FirstLine(), L"");

    // Width and colour change places together, while the spare fields stay put. A second swap
    // restores the start.
    b.EdgeSwap();
    EXPECT_EQ(b.edgePixel, 5);
    EXPECT_EQ(b.edgePixel2, 3);
    EXPECT_EQ(b.edgeColor2.Word(), a.edgeColor.Word());
    EXPECT_EQ(b.spare1, 7);
    b.EdgeSwap();
    EXPECT_EQ(b.edgePixel, 3);
    EXPECT_EQ(b.edgeColor.Word(), a.edgeColor.Word());
    EXPECT_EQ(b.edgeColor2.Word(), a.edgeColor2.Word());
}

namespace {
uint64_t g_tick = 0;
// Each reading is 1000 later than the one before, so time seems to pass between two readings
// however fast the loop runs.
uint64_t SteppingClock()
{
    return g_tick += 1000;
}
int g_rows = 0;
// Returns true, meaning go on, for two calls and false from the third. The count lives in a
// global, which has to be reset before use.
bool CancelOnThirdRow(CCallbackInfo)
{
    return ++g_rows < 3;
}
} // namespace

TEST(RotateRight, TurnsClockwiseAndHonoursCancellation)
{
    // 3 x 2: a b c / d e f turns into d a / e b / f c.
    CImage32 img(3, 2);
    for (int i = 0; i < 6; ++i)
        img.PixelSet(i % 3, i / 3, TBpp32::FromWord(uint32_t(i + 1)));
    // Pixel (x, y) of an image of height H moves to (H - 1 - y, x): a from (0, 0) to (1, 0), d
    // from (0, 1) to (0, 0). The null scratch image is accepted.
    CImage32 turned(img);
    ASSERT_TRUE(RotateRight(&turned, nullptr));
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    const uint32_t want[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(turned.PixelGet(x, y).Word(), want[y][x]);

    CCallbackInfo::SetClock(SteppingClock);
    g_rows = 0;
    CImage32 scratch;
    EXPECT_FALSE(RotateRight(&img, &scratch, CancelOnThirdRow));
    // The clock is shared state, so it is reset before the ASSERT lines, which could leave the
    // test early.
    CCallbackInfo::SetClock(nullptr);
    // A cancelled turn must leave the source with its old size and pixels, not half turned.
    ASSERT_EQ(img.Width(), 3);
    ASSERT_EQ(img.Height(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(img.PixelGet(i % 3, i / 3).Word(), uint32_t(i + 1));
}
