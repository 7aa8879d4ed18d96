/*
 * Checks the pattern dialog at three levels: the static Generate against direct calls of the
 * pattern generators, the dialog's controls with its delayed preview, and the whole way from the
 * menu action to the filled layer. Kind, size, rotation and density live in statics that the
 * dialog reads on opening and writes as it is used, so the fixture resets them before each test.
 * Time passes only through Tick, which makes the preview delay exact.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "app/dialogs/dialog_filter_wagara.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/small_widgets.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"
#include "vesk/draw/pattern_gen.h"

using namespace vesk;
using vesk::test::FilterDialogs;
using vesk::test::TestClock;

namespace {

// Compares whole words, so alpha counts as well as colour. The sizes are compared first, which
// keeps the pixel reads inside both images.
bool SameCell(const CImageTile32& tile, const CImage32& cell)
{
    if (tile.width != cell.Width() || tile.height != cell.Height()) return false;
    for (int y = 0; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x)
            if (tile.PixelGet(x, y).Word() != cell.PixelGet(x, y).Word()) return false;
    return true;
}

// Starts each test from kind 0, size 32, no rotation and density 40, since an earlier dialog may
// have left other values in the statics.
class Wagara : public FilterDialogs
{
public:
    Wagara()
    {
        DialogFilterWagara::gIndex = 0;
        DialogFilterWagara::gSize = 32;
        DialogFilterWagara::gRot = 0;
        DialogFilterWagara::gDensity = 40;
    }
};

} // namespace

// The generator of each kind gets the size the kind asks for; the polka dots get the density as it is;
// transparency clears the background colour; a kind past the table draws nothing.
TEST_F(Wagara, GenerateMapsKindSizeAndDensity)
{
    // Two different colours, so that exchanged foreground and background would show up in the
    // comparison.
    const TBpp32 a = TBpp32::FromWord(0xFF102030u), b = TBpp32::FromWord(0xFFE0D0C0u);
    // Kinds 5, 6 and 11 hand half the size to their generator, in whole numbers: 8 becomes 4 and 9
    // becomes 4 too. Kinds 0, 9 and 12 pass the size unchanged. The two rows of kind 9 cover both
    // ends of the density.
    const struct
    {
        int kind, size, density;
        std::function<bool(CImage32&)> expected;
    } cases[] = {
        {9, 32, 0, [&](CImage32& c) { return CWagara::Mizutama(c, 32, a, b, 0, true); }},
        {9, 32, 100, [&](CImage32& c) { return CWagara::Mizutama(c, 32, a, b, 100, true); }},
        {5, 8, 40, [&](CImage32& c) { return CWagara::Yagasuri(c, 4, a, b, false, true); }},
        {6, 8, 40, [&](CImage32& c) { return CWagara::Yagasuri(c, 4, a, b, true, true); }},
        {11, 9, 40, [&](CImage32& c) { return CWagara::Kikkou(c, 4, a, b, true); }},
        {12, 10, 40, [&](CImage32& c) { return CWagara::Ichimatsu(c, 10, a, b); }},
        {0, 16, 40, [&](CImage32& c) { return CWagara::Seigaiha(c, 16, a, b, true); }},
    };
    for (const auto& c : cases) {
        CImageTile32 tile;
        DialogFilterWagara::Generate(tile, c.kind, c.size, a, b, c.density, false);
        CImage32 cell;
        ASSERT_TRUE(c.expected(cell));
        EXPECT_TRUE(SameCell(tile, cell)) << c.kind << " " << c.size << " " << c.density;
    }
    CImageTile32 clear;
    // With transparency on, the expected stripes use a default TBpp32 in place of b, while a stays
    // as it is.
    DialogFilterWagara::Generate(clear, 17, 8, a, b, 0, true);
    CImage32 stripes;
    ASSERT_TRUE(CWagara::Tatejima(stripes, 8, a, TBpp32()));
    EXPECT_TRUE(SameCell(clear, stripes));
    CImageTile32 none;
    // The combo holds 19 kinds, 0 to 18, so 19 is the first index past them.
    DialogFilterWagara::Generate(none, 19, 32, a, b, 40, false);
    for (int y = 0; y < none.height; ++y)
        for (int x = 0; x < none.width; ++x)
            EXPECT_EQ(none.PixelGet(x, y).Word(), 0u);
}

// A strip click chooses its kind like the combo (density only for the dots); a click past the last
// thumbnail changes nothing; several slider moves preview once, 500 ms after the last.
TEST_F(Wagara, StripAndDelayedPreview)
{
    Run<DialogFilterWagara>([&](DialogFilterWagara& d) {
        EXPECT_EQ(gDialogFilterWagara, &d);
        EXPECT_EQ(d.windowTitle(), "Japanese Pattern");
        EXPECT_EQ(d.kindCombo->count(), 19);
        EXPECT_FALSE(d.densitySlider->isEnabled());
        const int c = d.strip->cell;
        // Widens the strip beyond its 19 thumbnails, so that the later click at 19 * c + 5 still
        // falls inside the widget but on no thumbnail.
        d.strip->resize(20 * c + 50, d.strip->height());
        // The later checks count from here, so they do not depend on how many previews the opening
        // draws.
        const int shown = d.previewCount();
        // The middle of the tenth cell, index 9, which is the polka dots and the kind that enables
        // the density slider.
        QTest::mouseClick(d.strip, Qt::LeftButton, {}, QPoint(9 * c + c / 2, c / 2));
        EXPECT_EQ(d.kindCombo->currentIndex(), 9);
        EXPECT_EQ(DialogFilterWagara::gIndex, 9);
        EXPECT_TRUE(d.densitySlider->isEnabled());
        EXPECT_EQ(d.previewCount(), shown + 1);
        QTest::mouseClick(d.strip, Qt::LeftButton, {}, QPoint(19 * c + 5, c / 2));
        EXPECT_EQ(DialogFilterWagara::gIndex, 9);
        EXPECT_EQ(d.previewCount(), shown + 1);

        // Each move comes 200 ms after the one before and starts the wait again, so the preview is
        // not due inside the loop. The loop's last Tick already counts 200 ms after the final
        // move.
        for (int size : {40, 48, 56}) {
            d.sizeSlider->setValue(size);
            Tick(d, 200);
        }
        EXPECT_EQ(d.previewCount(), shown + 1);
        Tick(d, 200);
        EXPECT_EQ(d.previewCount(), shown + 1) << "400 ms after the last move";
        // Now 600 ms after the last move, past the 500 ms limit; the further Tick below shows that
        // the preview does not repeat.
        Tick(d, 200);
        EXPECT_EQ(d.previewCount(), shown + 2);
        Tick(d, 200);
        EXPECT_EQ(d.previewCount(), shown + 2);
        EXPECT_EQ(d.sizeLabel->text(), "56");
        d.rotSlider->setValue(-45);
        d.densitySlider->setValue(70);
    });
    // Kind, size, rotation and density all come back on the next opening, and the density slider
    // is enabled again to match kind 9.
    Run<DialogFilterWagara>([&](DialogFilterWagara& d) {
        EXPECT_EQ(d.kindCombo->currentIndex(), 9);
        EXPECT_EQ(d.sizeSlider->value(), 56);
        EXPECT_EQ(d.rotSlider->value(), -45);
        EXPECT_EQ(d.densitySlider->value(), 70);
        EXPECT_TRUE(d.densitySlider->isEnabled());
    });
}

// Through the menu: the colours come from the tool colours, exchanged on request; transparency lets the
// former background draw on a transparent ground; OK tiles the pattern over the layer as one undo step.
TEST_F(Wagara, MenuAppliesThePattern)
{
    E().Control()->SetColor(TBpp32::FromWord(0xFF000000u));
    E().Control()->SetColorBG(TBpp32::FromWord(0xFFFFFFFFu));
    const uint64_t before = PixelHash();
    const int head = Undo().Head();
    bool ran = false;
    // The answer has to be queued before the action is triggered, because the dialog runs inside
    // trigger().
    modal.answer([&](QWidget* widget) {
        auto* d = qobject_cast<DialogFilterWagara*>(widget);
        ASSERT_NE(d, nullptr);
        // An ASSERT in this function leaves only the function, and none of its checks count if it
        // is not called. The flag lets the test itself notice that.
        ran = true;
        EXPECT_EQ(d->colour1.Word(), 0xFF000000u);
        EXPECT_EQ(d->colour2.Word(), 0xFFFFFFFFu);
        // Kind 17 is the stripe pattern. Clearing the background and then exchanging black and
        // white leaves white stripes on clear ground, so no black pixel may remain.
        d->onComboType(17);
        d->transparentCheck->click();
        d->onButtonExchange();
        const CImageTile32& cell = d->param.image;
        ASSERT_GT(cell.width, 0);
        bool white = false, clear = false;
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x) {
                const uint32_t p = cell.PixelGet(x, y).Word();
                white |= p == 0xFFFFFFFFu;
                // Only alpha decides whether a pixel is clear; its colour bits do not matter.
                clear |= (p >> 24) == 0;
                EXPECT_TRUE(p == 0xFFFFFFFFu || (p >> 24) == 0) << std::hex << p;
            }
        // Both must occur, or a cell of one plain colour would pass the check inside the loop.
        EXPECT_TRUE(white && clear);
        d->accept();
    });
    // The menu state is refreshed first, because the next line depends on the action being
    // enabled.
    w.updateFilterMenu();
    ASSERT_TRUE(w.form()->action_FilterWagara->isEnabled());
    w.form()->action_FilterWagara->trigger();
    ASSERT_TRUE(ran);
    EXPECT_NE(PixelHash(), before);
    EXPECT_EQ(Undo().Head(), head + 1);
    EXPECT_EQ(LastUndoLabel(), "Fill (Texture)");
}
