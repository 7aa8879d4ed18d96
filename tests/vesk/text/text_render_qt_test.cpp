/*
 * Checks how CTextRender measures and draws a line, and how CTextRenderCache reuses rendered
 * lines. The first fixture takes expected sizes from Qt's font metrics under the renderer's own
 * style, and Layout gets the renderer's box without drawing. Other tests draw into images and
 * compare ink, colour and alpha, or compare two renderings pixel by pixel. The cache tests look up
 * texts in a fixed order and read the hit flag, so what they expect depends on the earlier
 * lookups.
 */
#include "vesk/text/text_render.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <string>

#include "vesk/core/string_convert.h"
#include "vesk/image/image_view.h"

#include "tests/vesk/common/gui_app.h"

using namespace vesk;
using vesk_test::App;

namespace {

class TextRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        r.SetFont(L"DejaVu Sans", 0);
        r.SetCharSize(20);
    }

    // Advance and bounding height of one character as the painter's metrics give them.
    struct TMetric
    {
        int advance, height;
    };
    TMetric Measure(const QString& s)
    {
        // A QPainter needs a device to give metrics; nothing is drawn on it, so 8 x 8 pixels are
        // enough.
        QImage device(8, 8, QImage::Format_RGB32);
        QPainter painter(&device);
        // Puts the renderer's font on the painter first; otherwise the metrics would describe the
        // painter's default font.
        r.SetStyleQt(&painter);
        const QFontMetrics m = painter.fontMetrics();
        return {m.horizontalAdvance(s), m.boundingRect(s).height()};
    }

    NRECT Layout(const nstring& text, int x, int y)
    {
        QImage device(8, 8, QImage::Format_RGB32);
        QPainter painter(&device);
        // Preset to values that no test expects, so a call that leaves the rectangle unfilled is
        // noticed.
        NRECT rect(99, 99, 99, 99);
        r.DrawString(&painter, text, x, y, &rect, false);
        return rect;
    }

    CTextRender r;
};

// Sums in 64 bits, so the total cannot overflow for an image of any practical size.
int64_t InkSum(const CImage8& img)
{
    int64_t s = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            s += img.PixelGet(x, y);
    return s;
}

bool SameImage(const CImage8& a, const CImage8& b)
{
    // Sizes are compared first, so the loop reads the same valid coordinates in both images.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelGet(x, y) != b.PixelGet(x, y)) return false;
    return true;
}

} // namespace

TEST_F(TextRenderTest, CharacterBoxesFollowAdvanceAndMargin)
{
    const TMetric a = Measure("A"), w = Measure("W");
    const int height = std::max(a.height, w.height);
    struct TCase
    {
        int margin;
        int width; // of "AW" laid out from x = 5
    };
    // With advances of 14 and 20, margin 3 gives 17 + 23 = 40. Margin -2 puts the second box at 12
    // and ends it at 32. The maximum matters when the second box is narrower than the overlap and
    // ends inside the first.
    const TCase cases[] = {
        {0, a.advance + w.advance},
        // Each box is 3 wider; the last box carries the trailing 3 pixels too.
        {3, a.advance + 3 + w.advance + 3},
        // The second character moves 2 closer while every box keeps its full advance.
        {-2, std::max(a.advance, a.advance - 2 + w.advance)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("margin " + std::to_string(c.margin));
        r.SetCharMargin(c.margin);
        // Starting away from the origin shows that the box carries the drawing position and that
        // its width does not include it.
        const NRECT rect = Layout(L"AW", 5, 7);
        EXPECT_EQ(rect.x, 5);
        EXPECT_EQ(rect.y, 7);
        EXPECT_EQ(rect.width, c.width);
        EXPECT_EQ(rect.height, height);
    }
}

TEST_F(TextRenderTest, EmptyTextIsTheBlankLineBox)
{
    const NRECT rect = Layout(L"", 4, 9);
    EXPECT_EQ(rect.x, 4);
    EXPECT_EQ(rect.y, 9);
    // An empty line still has a box, one pixel wide and as high as "A", so stacked lines keep
    // their distance.
    EXPECT_EQ(rect.width, 1);
    EXPECT_EQ(rect.height, Measure("A").height);

    CImage32 img(10, 10);
    // A known fill instead of a transparent one, so that even a write of zeros would show.
    img.Fill(TBpp32::FromWord(0x11223344));
    NRECT drawn;
    r.DrawString(&img, L"", 2, 2, &drawn, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(img.PixelGet(x, y).Word(), 0x11223344u);
}

TEST_F(TextRenderTest, DrawIntoImageCompositesTheColourInsideTheBox)
{
    r.SetColor(TBpp32(0, 0, 255, 255)); // red
    CImage32 img(80, 40);
    // The image starts transparent, so alpha other than zero marks a pixel touched by the text.
    img.Fill(TBpp32());
    NRECT rect;
    r.DrawString(&img, L"Hg", 10, 5, &rect, true);
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 5);
    int inked = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const TBpp32 p = img.PixelGet(x, y);
            if (p.a == 0) continue;
            ++inked;
            EXPECT_TRUE(rect.Inside(x, y)) << x << "," << y;
            // The colour stays pure red at partial alpha too: soft glyph borders lower the alpha
            // and do not darken the colour.
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 0);
            EXPECT_EQ(p.b, 0);
        }
    EXPECT_GT(inked, 20);
    // Drawing may change the colour for its own use, but the caller has to find it as it was set.
    EXPECT_EQ(r.color.Word(), TBpp32(0, 0, 255, 255).Word()) << "colour restored";
}

// Text that reaches outside the image lands with the same pixels as when drawn wholly inside.
TEST_F(TextRenderTest, TextPartlyOutsideTheImageKeepsItsPixels)
{
    for (bool italic : {false, true}) {
        SCOPED_TRACE(italic ? "italic" : "upright");
        r.SetItalic(italic);
        CImage32 big(200, 60), part(40, 60);
        big.Fill(TBpp32());
        part.Fill(TBpp32());
        NRECT a, b;
        r.DrawString(&big, L"Kestrel", 30, 10, &a, true);
        // The start moves from 30 to -20, so column x here matches column x + 50 of the large
        // image, and the first 20 columns of the text box are cut off.
        r.DrawString(&part, L"Kestrel", -20, 10, &b, true);
        // The box describes the whole text, not just the part that fits in the image.
        EXPECT_EQ(a.width, b.width);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(part.PixelGet(x, y).Word(), big.PixelGet(x + 50, y).Word()) << x << "," << y;
    }
}

TEST_F(TextRenderTest, ItalicScratchKeepsSlantedInkBeyondTheBox)
{
    // Size 40 allows for 20 extra columns of slanted ink, half the character size. Ink must reach
    // past the box but not past those 20.
    r.SetCharSize(40);
    r.SetItalic(true);
    CImage32 img(120, 80);
    img.Fill(TBpp32());
    NRECT rect;
    r.DrawString(&img, L"f", 0, 0, &rect, true);
    int beyond = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = rect.width; x < img.Width(); ++x)
            beyond += img.PixelGet(x, y).a != 0;
    EXPECT_GT(beyond, 0) << "the slanted hook of an italic f reaches past its advance";
    // Upper bound: from 20 columns past the box onwards nothing may be inked.
    for (int y = 0; y < img.Height(); ++y)
        for (int x = rect.width + 20; x < img.Width(); ++x)
            ASSERT_EQ(img.PixelGet(x, y).a, 0);
}

TEST_F(TextRenderTest, CoverageIgnoresTheColourAndOpaqueFormIsOpaque)
{
    CImage8 red, blue;
    r.SetColor(TBpp32(0, 0, 255, 255));
    r.GetString(red, L"Ab");
    EXPECT_EQ(r.color.Word(), TBpp32(0, 0, 255, 255).Word());
    // Differs from the first colour in hue and in alpha. Neither may affect the coverage, which
    // depends on the glyph shapes alone.
    r.SetColor(TBpp32(255, 0, 0, 128));
    r.GetString(blue, L"Ab");
    EXPECT_TRUE(SameImage(red, blue));
    const NRECT box = Layout(L"Ab", 0, 0);
    EXPECT_EQ(red.Width(), box.width);
    EXPECT_EQ(red.Height(), box.height);
    EXPECT_GT(InkSum(red), 0);

    // The colour form: the colour wherever there is coverage, with the coverage as alpha.
    CImage32 coloured;
    // An opaque colour, so the alpha of the result equals the coverage without scaling.
    r.SetColor(TBpp32(10, 20, 30, 255));
    r.GetString(coloured, L"Ab");
    ASSERT_EQ(coloured.Width(), red.Width());
    for (int y = 0; y < red.Height(); ++y)
        for (int x = 0; x < red.Width(); ++x) {
            const TBpp32 p = coloured.PixelGet(x, y);
            ASSERT_EQ(p.a, red.PixelGet(x, y));
            if (p.a) {
                // The mask removes alpha, already checked above, and leaves blue, green and red.
                // Pixels without coverage are skipped, so their colour is left open.
                ASSERT_EQ(p.Word() & 0xffffff, TBpp32(10, 20, 30, 0).Word());
            }
        }

    CImage32 opaque;
    r.SetColor(TBpp32(0, 0, 0, 255));
    // This overload sizes the image itself to the text box and fills it completely, so alpha is
    // 255 even between the glyphs.
    r.DrawString(opaque, L"Ab");
    ASSERT_EQ(opaque.Width(), box.width);
    ASSERT_EQ(opaque.Height(), box.height);
    bool dark = false;
    for (int y = 0; y < opaque.Height(); ++y)
        for (int x = 0; x < opaque.Width(); ++x) {
            ASSERT_EQ(opaque.PixelGet(x, y).a, 255);
            // The text is black, so a low red value is enough to show that glyphs were drawn on
            // the lighter ground.
            dark = dark || opaque.PixelGet(x, y).r < 128;
        }
    EXPECT_TRUE(dark);
}

TEST_F(TextRenderTest, VerticalFlagAndReleaseStyleChangeNoPixel)
{
    CImage8 plain, vertical;
    r.GetString(plain, L"Ty");
    QImage device(8, 8, QImage::Format_RGB32);
    QPainter painter(&device);
    // Called between the two renderings, together with the vertical flag, so an effect of either
    // on the pixels would make the images differ.
    r.ReleaseStyle(&painter);
    r.SetVertical(true);
    r.GetString(vertical, L"Ty");
    EXPECT_TRUE(SameImage(plain, vertical));
}

TEST(CTextRenderProp, IsSameComparesEveryField)
{
    using TChange = void (*)(CTextRenderProp&);
    // One change per property, each to a value unlike the default. A field added to the comparison
    // needs an entry here, or leaving it out of IsSame would go unnoticed.
    const TChange changes[] = {
        [](CTextRenderProp& p) { p.styleTag = 3; },     [](CTextRenderProp& p) { p.font = L"MS UI Gothic "; },
        [](CTextRenderProp& p) { p.charset = 128; },    [](CTextRenderProp& p) { p.charSize = 11; },
        [](CTextRenderProp& p) { p.charMargin = -1; },  [](CTextRenderProp& p) { p.bold = true; },
        [](CTextRenderProp& p) { p.italic = true; },    [](CTextRenderProp& p) { p.underline = true; },
        [](CTextRenderProp& p) { p.strikeOut = true; }, [](CTextRenderProp& p) { p.vertical = true; },
        [](CTextRenderProp& p) { p.color.a = 254; },    [](CTextRenderProp& p) { p.AA = true; },
    };
    const CTextRenderProp base;
    EXPECT_TRUE(base.IsSame(CTextRenderProp()));
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A new object for each change, so exactly one field differs from the base. Clear must
        // then bring that field back to its default.
        CTextRenderProp other;
        changes[i](other);
        EXPECT_FALSE(base.IsSame(other)) << "change " << i;
        other.Clear();
        EXPECT_TRUE(base.IsSame(other)) << "change " << i;
    }
}

class TextRenderCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        style.font = L"DejaVu Sans";
        style.charSize = 12;
    }
    // Looks a text up and reports whether it was cached. A miss also stores the text and may evict
    // another, so a lookup is never a mere query and the order of calls in the tests matters.
    bool Hit(const nstring& text)
    {
        bool hit = false;
        CImage8 out;
        cache.GetString(style, out, text, hit);
        return hit;
    }
    CTextRenderCache cache;
    CTextRenderProp style;
};

TEST_F(TextRenderCacheTest, EvictsTheLeastRecentlyUsedBeyondItsCapacity)
{
    // A miss evicts only when more than Max() texts are held. The eleventh finds ten and just adds
    // itself; the twelfth finds eleven and drops the oldest.
    ASSERT_EQ(cache.Max(), 10u);
    // Eleven distinct strings fit: eviction waits until more than the maximum are held.
    for (int i = 0; i <= 10; ++i)
        EXPECT_FALSE(Hit(IntToStringN(i)));
    EXPECT_TRUE(Hit(L"0"));   // now the most recently used
    EXPECT_FALSE(Hit(L"11")); // evicts "1", the oldest use
    EXPECT_FALSE(Hit(L"1"));  // back in, evicting "2"
    // The three survivors are checked before "2", because that miss evicts in its turn: by then
    // "4" is the oldest.
    EXPECT_TRUE(Hit(L"0"));
    EXPECT_TRUE(Hit(L"3"));
    EXPECT_TRUE(Hit(L"11"));
    EXPECT_FALSE(Hit(L"2"));
}

TEST_F(TextRenderCacheTest, HitGivesTheRenderedImageAndStylesAreKeys)
{
    CImage8 first, again, fresh;
    // Starts as true, so the false expected below must have been written by the call.
    bool hit = true;
    cache.GetString(style, first, L"Ruler 120", hit);
    EXPECT_FALSE(hit);
    cache.GetString(style, again, L"Ruler 120", hit);
    EXPECT_TRUE(hit);
    CTextRender r;
    // Assigns only the property part of the renderer, giving it the style used as the cache key.
    // Its result bypasses the cache and serves as the reference.
    static_cast<CTextRenderProp&>(r) = style;
    r.GetString(fresh, L"Ruler 120");
    EXPECT_TRUE(SameImage(first, fresh));
    EXPECT_TRUE(SameImage(again, fresh));

    // Colour plays no part in the pixels, yet it is part of the key.
    CTextRenderProp red = style;
    red.color = TBpp32(0, 0, 255, 255);
    cache.GetString(red, again, L"Ruler 120", hit);
    EXPECT_FALSE(hit);
    EXPECT_TRUE(SameImage(again, fresh));
    EXPECT_FALSE(Hit(L""));
    EXPECT_TRUE(Hit(L"")); // two empty texts match
    // Texts are compared by exact characters, so a different case is a different key.
    EXPECT_FALSE(Hit(L"ruler 120"));
}

TEST_F(TextRenderCacheTest, SetMaxEmptiesAndZeroStillKeepsOne)
{
    EXPECT_FALSE(Hit(L"a"));
    // The rule for ten applies to zero as well: the first text finds nothing held and stays, and
    // the next different one finds one held, more than zero, and replaces it.
    cache.SetMax(0);
    EXPECT_EQ(cache.Max(), 0u);
    EXPECT_FALSE(Hit(L"a")); // emptied
    EXPECT_TRUE(Hit(L"a"));
    EXPECT_FALSE(Hit(L"b")); // replaces "a"
    EXPECT_TRUE(Hit(L"b"));
    EXPECT_FALSE(Hit(L"a"));
    // The preceding miss stored "a", so the miss that follows can only come from Clear.
    cache.Clear();
    EXPECT_FALSE(Hit(L"a"));
}
