// The text dialog on its own: the exchange with a text block, the lines, the size steps, the edge buttons
// and the preview rule on a settable clock. Previews on real documents run in the main window's tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "app/glue/glue_startup.h"
#include "app/glue/vormel_manager.h"
#include "app/text/text_dialog.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/numbers.h"
#include "vesk/text/text_balloon.h"

namespace vesk {
namespace {

// The fonts of the machine (fonts-dejavu-core at least), in the order the font database gives them.
struct TextDialogTest : test::UiTest
{
    // The body runs after the members are built, so this copies the list as InitFontList left it,
    // before a test can add to it.
    TextDialogTest() { saved = DialogText::g_fontListName; }
    ~TextDialogTest() override
    {
        // The font lists are static and outlive the fixture, so a family pushed by one test would
        // still be there in the next. The charset list gets one zero for each saved name because
        // the two lists must keep the same length.
        DialogText::g_fontListName = saved;
        DialogText::g_fontListCharset.assign(saved.size(), 0);
    }

    // Gives the family's position in the font list, which is also its index in the dialog's font
    // box, or -1 when the list lacks it.
    static int Index(const wchar_t* family)
    {
        int i = -1;
        DialogText::FontExists(family, &i);
        return i;
    }
    bool OkEnabled() const { return d.buttons->button(QDialogButtonBox::Ok)->isEnabled(); }

    // The dialog below fills its font box from the font list when it is made: the list comes first.
    struct TFontsFirst
    {
        TFontsFirst()
        {
            // A function-local static runs its initializer once per process, so the application is
            // installed for the first test alone, although this struct is built anew for each one.
            static const bool installed = [] {
                NInstallApplication();
                return true;
            }();
            (void)installed;
            DialogText::InitFontList();
        }
    } fontsFirst;
    std::vector<nstring> saved;
    // Members are built in the order they are declared, so d must stay below fontsFirst. Moved
    // above it, the dialog would fill its font box before the list was ready.
    DialogText d{nullptr};
};

TEST_F(TextDialogTest, FontListHoldsTheDatabaseFamiliesOnce)
{
    ASSERT_GE(Index(L"DejaVu Sans"), 0);
    ASSERT_GE(Index(L"DejaVu Serif"), 0);
    EXPECT_EQ(DialogText::g_fontListName.size(), DialogText::g_fontListCharset.size());
    EXPECT_EQ(DialogText::gEdgeColor[0].Word(), 0xFFFFFFFFu);
    EXPECT_EQ(DialogText::gEdgeColor[1].Word(), 0xFF000000u);
    const size_t n = DialogText::g_fontListName.size();
    DialogText::InitFontList(); // built once: a second call adds nothing
    EXPECT_EQ(DialogText::g_fontListName.size(), n);

    // Starting at 7 shows that a miss writes -1 through the pointer instead of leaving the old
    // value there.
    int index = 7;
    EXPECT_FALSE(DialogText::FontExists(L"dejavu sans", &index)) << "case matters";
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(DialogText::FontExists(L"DejaVu", &index)) << "a prefix is no name";
    EXPECT_EQ(DialogText::Fontname2Charset(L"DejaVu Sans"), 0);
}

// Every field of a block survives GetStyle and SetStyle.
TEST_F(TextDialogTest, StyleRoundTripsEveryField)
{
    struct Case
    {
        const wchar_t* font;
        double cs;
        uint32_t unit;
        double cm, lm;
        bool aa, bold, italic, strike;
        int align;
        uint32_t color, edge1, edge2;
        int w1, w2;
        int degrees;
    };
    // The second row reverses each of the four flags of the first and swaps the signs of cm and
    // lm. A flag that the dialog ignored, and so left at one fixed value, would therefore fail in
    // one of the two rows.
    const Case cases[] = {
        {L"DejaVu Serif", 12.5, 0, 3, -4, false, true, false, true, 2, 0xFF102030, 0xFF00FF00, 0xFF0000FF, 3,
         5, 45},
        {L"DejaVu Sans", 300, 1, -512, 512, true, false, true, false, 1, 0x80FFEEDD, 0xFFABCDEF, 0xFF123456,
         32, 1, -180},
    };
    for (const Case& c : cases) {
        CTextBalloon in;
        in.SetFont(c.font, 0);
        in.AddLine(L"first");
        // An empty line in the middle must come back as its own entry, neither dropped nor merged
        // with its neighbours.
        in.AddLine(L"");
        in.AddLine(L"third");
        in.cs = c.cs;
        in.unit = c.unit;
        in.cm = c.cm;
        in.lm = c.lm;
        in.AA = c.aa;
        in.bold = c.bold;
        in.italic = c.italic;
        in.strike = c.strike;
        in.align = c.align;
        in.color = TBpp32::FromWord(c.color);
        in.edgeColor = TBpp32::FromWord(c.edge1);
        in.edgeColor2 = TBpp32::FromWord(c.edge2);
        in.edgePixel = c.w1;
        in.edgePixel2 = c.w2;
        in.rotRad = Rad(c.degrees);
        d.GetStyle(in);
        EXPECT_TRUE(OkEnabled());
        // This is a fresh block, so the values compared below have to come from the dialog. The
        // same dialog serves both rows, so the second load must replace what the first one left.
        CTextBalloon out;
        d.SetStyle(out);
        EXPECT_EQ(out.font, in.font);
        EXPECT_EQ(out.GetLines(), in.GetLines());
        EXPECT_EQ(out.cs, c.cs);
        EXPECT_EQ(out.unit, c.unit);
        EXPECT_EQ(out.cm, c.cm);
        EXPECT_EQ(out.lm, c.lm);
        EXPECT_EQ(out.AA, c.aa);
        EXPECT_EQ(out.bold, c.bold);
        EXPECT_EQ(out.italic, c.italic);
        EXPECT_EQ(out.strike, c.strike);
        EXPECT_EQ(out.align, c.align);
        EXPECT_EQ(out.color.Word(), c.color);
        EXPECT_EQ(out.edgeColor.Word(), c.edge1);
        EXPECT_EQ(out.edgeColor2.Word(), c.edge2);
        EXPECT_EQ(out.edgePixel, c.w1);
        EXPECT_EQ(out.edgePixel2, c.w2);
        EXPECT_DOUBLE_EQ(out.rotRad, Rad(c.degrees));
        EXPECT_FALSE(out.column);
        EXPECT_EQ(DialogText::gLastAlignIndex, c.align);
        EXPECT_EQ(DialogText::gLastBold, c.bold);
    }
}

TEST_F(TextDialogTest, LoadingRulesForAnglesFontsAndEdges)
{
    // 0.5236 rad is about 30.0002 degrees and loads as 30. Halves round away from zero, so -2.5
    // becomes -3 and 2.5 becomes 3. 400 degrees is held at 180 and not wrapped round to 40.
    const struct
    {
        double rad;
        int degrees;
    } angles[] = {{0.5236, 30}, {Rad(-2.5), -3}, {Rad(2.5), 3}, {Rad(400), 180}};
    for (const auto& a : angles) {
        CTextBalloon b;
        b.AddLine(L"x");
        b.rotRad = a.rad;
        d.GetStyle(b);
        EXPECT_EQ(d.rotSlider->value(), a.degrees) << a.rad;
        EXPECT_EQ(d.rotCombo->currentText(), QString::number(a.degrees));
    }

    // A font the list lacks leaves the combo where it was, and OK writes that font.
    d.fontSelected(Index(L"DejaVu Serif"));
    CTextBalloon unknown;
    unknown.SetFont(L"No Such Family", 0);
    unknown.AddLine(L"x");
    d.GetStyle(unknown);
    EXPECT_EQ(d.fontCombo->currentIndex(), Index(L"DejaVu Serif"));
    CTextBalloon out;
    d.SetStyle(out);
    EXPECT_EQ(out.font, L"DejaVu Serif");

    // An edge of width 0 keeps the dialog's colour; one above 0 brings its own.
    DialogText::gEdgeColor[0] = TBpp32::FromWord(0xFF111111);
    DialogText::gEdgeColor[1] = TBpp32::FromWord(0xFF222222);
    CTextBalloon edges;
    edges.AddLine(L"x");
    edges.edgePixel = 2;
    edges.edgeColor = TBpp32::FromWord(0xFFAA0000);
    // The second edge has a colour but no width, so 0xFF00AA00 must not reach gEdgeColor[1], which
    // keeps the 0xFF222222 set above.
    edges.edgePixel2 = 0;
    edges.edgeColor2 = TBpp32::FromWord(0xFF00AA00);
    d.GetStyle(edges);
    EXPECT_EQ(DialogText::gEdgeColor[0].Word(), 0xFFAA0000u);
    EXPECT_EQ(DialogText::gEdgeColor[1].Word(), 0xFF222222u);
}

TEST_F(TextDialogTest, AFontNamedWithAnAtSignWritesVertically)
{
    // Both lists grow together to keep their lengths equal. The fixture's own dialog filled its
    // font box before this name existed, so a second dialog is made to offer it. The fixture's
    // destructor takes the name out again.
    DialogText::g_fontListName.push_back(L"@DejaVu Sans");
    DialogText::g_fontListCharset.push_back(0);
    DialogText vertical(nullptr);
    vertical.fontSelected(int(DialogText::g_fontListName.size()) - 1);
    CTextBalloon out;
    vertical.SetStyle(out);
    EXPECT_TRUE(out.column);
    EXPECT_EQ(out.font, L"@DejaVu Sans");
}

TEST_F(TextDialogTest, LinesOfTheEditor)
{
    // A newline at the very end closes the last line and does not open another: "a\n" is one line,
    // and "\n" is one empty line, which is enough for OK. Only a wholly empty editor has no lines
    // and turns OK off. SetStyle still runs then and leaves the block without lines.
    const struct
    {
        const char* text;
        std::vector<nstring> lines;
        bool ok;
    } cases[] = {
        {"a\n", {L"a"}, true},
        {"\na", {L"", L"a"}, true},
        {"a\n\nb", {L"a", L"", L"b"}, true},
        {"\n", {L""}, true},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        d.textEdit->setPlainText(QString::fromLatin1(c.text));
        EXPECT_EQ(d.LinesOK(), c.ok) << c.text;
        EXPECT_EQ(OkEnabled(), c.ok) << c.text;
        CTextBalloon out;
        d.SetStyle(out);
        EXPECT_EQ(out.GetLines(), c.lines) << c.text;
    }
    // The last case left the editor empty, so OK is off after the reset too.
    d.InitStyle(true);
    EXPECT_FALSE(OkEnabled());
    EXPECT_TRUE(d.checkAA->isChecked());
    EXPECT_EQ(gTextColor.Word(), AM()->Control()->Color().Word());
}

TEST_F(TextDialogTest, SizeSteps)
{
    // With unit 0 the rows step by 0.5 below 20 and by 1 above it. At 20 the direction decides:
    // down gives 19.5, up gives 21. With unit 1 the step is 1 and the fraction is cut, so 5.5 goes
    // to 4.5, shown as 4, or to 6.5, shown as 6. Stepping 1.3 down would give 0.8 and is held at
    // 1.0; stepping up is held at 1024. An unreadable size counts as 0.1, so plus shows 0.6, while
    // minus leaves the text alone.
    const struct
    {
        const char* from;
        int unit;
        bool plus;
        const char* to;
    } cases[] = {
        {"20", 0, false, "19.5"},
        {"19.5", 0, false, "19.0"},
        {"19.5", 0, true, "20"},
        {"20", 0, true, "21"},
        {"1.3", 0, false, "1.0"},
        {"1.0", 0, false, "1.0"},
        {"5.5", 1, false, "4"},
        {"5.5", 1, true, "6"},
        {"1023.5", 0, true, "1024"},
        {"1024", 0, true, "1024"},
        {"25", 0, false, "24"},
        {"3", 0, true, "3.5"},
        // A size that is no number stands for the smallest size.
        {"abc", 0, true, "0.6"},
        {"abc", 0, false, "abc"},
    };
    for (const auto& c : cases) {
        d.unitCombo->setCurrentIndex(c.unit);
        d.sizeCombo->setEditText(QString::fromLatin1(c.from));
        QTest::mouseClick(c.plus ? d.plusButton : d.minusButton, Qt::LeftButton);
        EXPECT_EQ(d.sizeCombo->currentText(), QString::fromLatin1(c.to)) << c.from << (c.plus ? " +" : " -");
    }
}

// The validator's minimum is what a size that is no number, or one below it, stores.
TEST_F(TextDialogTest, AnUnreadableSizeStoresTheSmallestSize)
{
    // The static is updated by the edit itself, before SetStyle is called. The comparison is
    // exact, so the fallback must be the plain value 0.1 and not a sum that only comes close to
    // it.
    for (const char* text : {"abc", "0", "0.05", ""}) {
        d.sizeCombo->setEditText(QString::fromLatin1(text));
        EXPECT_EQ(DialogText::gLastFontSize, 0.1) << text;
        CTextBalloon out;
        d.SetStyle(out);
        EXPECT_EQ(out.cs, 0.1) << text;
    }
    d.sizeCombo->setEditText(QStringLiteral("14.5"));
    EXPECT_EQ(DialogText::gLastFontSize, 14.5);
}

TEST_F(TextDialogTest, EdgeButtons)
{
    // The second width box depends on the first width being above 0, the second colour label on
    // its own width, and the swap button on both widths. With 3 and 0 the box is on while the
    // label and the button are off.
    d.edgeWidth[0]->setValue(3);
    d.edgeWidth[1]->setValue(0);
    EXPECT_FALSE(d.swapButton->isEnabled());
    EXPECT_TRUE(d.edgeWidth[1]->isEnabled());
    EXPECT_FALSE(d.edgeColorLabel[1]->isEnabled());
    d.edgeWidth[1]->setValue(5);
    ASSERT_TRUE(d.swapButton->isEnabled());
    // The colours are set after the widths and differ from each other, so the swap has to move the
    // colours along with the widths.
    DialogText::gEdgeColor[0] = TBpp32::FromWord(0xFF0000AA);
    DialogText::gEdgeColor[1] = TBpp32::FromWord(0xFF00AA00);
    QTest::mouseClick(d.swapButton, Qt::LeftButton);
    EXPECT_EQ(d.edgeWidth[0]->value(), 5);
    EXPECT_EQ(d.edgeWidth[1]->value(), 3);
    EXPECT_EQ(DialogText::gEdgeColor[0].Word(), 0xFF00AA00u);
    EXPECT_EQ(DialogText::gEdgeColor[1].Word(), 0xFF0000AAu);

    // Clearing also restores the two default edge colours. The first width is now 0, which turns
    // the second width box off.
    QTest::mouseClick(d.clearButton, Qt::LeftButton);
    EXPECT_EQ(d.edgeWidth[0]->value(), 0);
    EXPECT_EQ(d.edgeWidth[1]->value(), 0);
    EXPECT_EQ(DialogText::gEdgeColor[0].Word(), 0xFFFFFFFFu);
    EXPECT_EQ(DialogText::gEdgeColor[1].Word(), 0xFF000000u);
    EXPECT_FALSE(d.edgeWidth[1]->isEnabled());
    EXPECT_FALSE(d.swapButton->isEnabled());
}

// A burst of delayed changes is due 1000 ms after the last; a commit of the rotation at the next tick.
TEST_F(TextDialogTest, PreviewRuleReadsTheClock)
{
    d.SetClock(&test::TestClock::Read);
    // A tick before any typing must leave nothing pending, so that the results below come from the
    // keystrokes alone.
    d.PreviewTick();
    EXPECT_FALSE(d.Pending());
    QTest::keyClicks(d.textEdit, QStringLiteral("ab"));
    // The clock moves only by these calls. With "ab" at 0 and "c" at 600, the preview is due at
    // 1600: the tick at 1599 keeps it pending and the one at 1600 runs it. Counted from the first
    // key, it would already have run at 1599.
    test::TestClock::Advance(600);
    QTest::keyClicks(d.textEdit, QStringLiteral("c"));
    test::TestClock::Advance(999);
    d.PreviewTick();
    EXPECT_TRUE(d.Pending()) << "999 ms after the last keystroke";
    test::TestClock::Advance(1);
    d.PreviewTick();
    EXPECT_FALSE(d.Pending());

    d.rotCombo->setEditText(QStringLiteral("45"));
    EXPECT_EQ(d.rotSlider->value(), 45);
    d.PreviewTick();
    EXPECT_FALSE(d.Pending()) << "a rotation commit is due at once";
    // Text that is no number is not a commit: the slider keeps 45 and no preview is scheduled.
    d.rotCombo->setEditText(QStringLiteral("4x"));
    EXPECT_EQ(d.rotSlider->value(), 45);
    EXPECT_FALSE(d.Pending());
}

} // namespace
} // namespace vesk
