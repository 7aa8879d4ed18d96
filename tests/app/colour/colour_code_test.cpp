// The colour code field: fields and code from a colour, channel edits against the host's colour, the code
// menu's copy and paste items over the clipboard; and the information panel that forwards its parts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <vector>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/widgets/small_widgets.h"
#include "tests/app/colour/colour_fixture.h"

namespace vesk {
namespace {

// Plays the host of the code field: it answers the field's colour query and records what the field
// reports. Connecting is left to each test, so the field can also be tried with nobody listening.
struct RGBCode : test::ColourTest
{
    WidgetRGBCode code{nullptr};
    // Half-transparent with three different channels, so a lost alpha or a swapped channel shows
    // up in the reported word.
    uint32_t host = 0x80112233;
    std::vector<uint32_t> edited, pasted;

    // The query is answered through its reference argument, which works because these lambdas run
    // directly inside the emit. The host value is read at each query, so a test may change it
    // after connecting.
    void Connect()
    {
        QObject::connect(&code, &WidgetRGBCode::peekCurrentColor,
                         [this](TBpp32& c) { c = TBpp32::FromWord(host); });
        QObject::connect(&code, &WidgetRGBCode::RGBEdited, [this](TBpp32 c) { edited.push_back(c.Word()); });
        QObject::connect(&code, &WidgetRGBCode::handlePaste,
                         [this](TBpp32 c) { pasted.push_back(c.Word()); });
    }
    // Empties the field first, then types key by key. Intermediate values such as 3 and 30 on the
    // way to 300 may be reported too, so callers look at the last report.
    static void Type(QLineEdit* edit, const char* text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
};

TEST_F(RGBCode, SetTextShowsTheChannelsAndTheCode)
{
    // The fields show decimal numbers, while the label shows two hex digits per channel with
    // leading zeros kept.
    code.setText(TBpp32::FromWord(0xFF0A0B0C));
    EXPECT_EQ(code.editRed->text(), "10");
    EXPECT_EQ(code.editGreen->text(), "11");
    EXPECT_EQ(code.editBlue->text(), "12");
    EXPECT_EQ(code.labelCode->text(), "#0A0B0C");
    EXPECT_EQ(WidgetRGBCode::RGBStr(TBpp32::FromWord(0x00ABCDEF)), "ABCDEF"); // alpha never shown
}

TEST_F(RGBCode, ChannelEditsReplaceOneChannelOfTheHostColour)
{
    Connect();
    Type(code.editRed, "300");
    ASSERT_FALSE(edited.empty());
    EXPECT_EQ(edited.back(), 0x80FF2233u);  // clamped to 255, alpha and the other channels kept
    EXPECT_EQ(code.editRed->text(), "300"); // the field is the host's to rewrite
    Type(code.editBlue, "7");
    // Red is back at 0x11 although its field still says 300: each edit starts from the host's
    // colour, which this test never updates, and not from the other fields.
    EXPECT_EQ(edited.back(), 0x80112207u);

    edited.clear();
    code.editGreen->selectAll();
    QTest::keyClick(code.editGreen, Qt::Key_Backspace);
    EXPECT_TRUE(edited.empty()) << "an empty field emits nothing";
    QTest::keyClicks(code.editGreen, QStringLiteral("-12345"));
    EXPECT_EQ(code.editGreen->text(), "1234"); // no minus sign, at most four digits

    // Nobody answering the query: the current colour reads 0.
    WidgetRGBCode alone(nullptr);
    // Starts at a value the edit cannot produce. Typing 16 puts 0x10 into green, and the other
    // channels, alpha included, stay 0.
    uint32_t got = 1;
    QObject::connect(&alone, &WidgetRGBCode::RGBEdited, [&](TBpp32 c) { got = c.Word(); });
    Type(alone.editGreen, "16");
    EXPECT_EQ(got, 0x00001000u);
}

TEST_F(RGBCode, PasteTakesOnlySixHexDigitsOfTheClipboard)
{
    Connect();
    // Six hex digits pass, with or without one leading character, which need not be a hash.
    // Refused are five digits, eight characters, and strings of a fitting length that hold a
    // non-hex letter, as in "0x12ab" and "#12ab9g".
    const struct
    {
        const char* text; // null: no text on the clipboard
        bool enabled;
    } cases[] = {{"#12ab9F", true},   {"x12ab9F", true}, {"12ab9F", true},   {"12ab9", false},
                 {"#12ab9f0", false}, {"0x12ab", false}, {"#12ab9g", false}, {nullptr, false}};
    for (const auto& c : cases) {
        const char* shown = c.text ? c.text : "(none)";
        if (c.text)
            QApplication::clipboard()->setText(QString::fromLatin1(c.text));
        else
            QApplication::clipboard()->clear();
        // Clears the result of the previous row, so a colour left over from it cannot satisfy the
        // check.
        code.pasteColor = TBpp32::FromWord(0);
        // Reads the clipboard to set up the paste item, so it has to run after the clipboard was
        // filled.
        code.prepareCodeMenu();
        EXPECT_EQ(code.actPaste->isEnabled(), c.enabled) << shown;
        if (!c.enabled) {
            EXPECT_EQ(code.actPaste->text(), "Paste") << shown;
            continue;
        }
        // Drops the optional leading character. The menu text keeps the letter case of the
        // clipboard, here "12ab9F".
        const QString six = QString::fromLatin1(c.text).right(6);
        EXPECT_EQ(code.actPaste->text(), "Paste (#" + six + ")") << shown;
        EXPECT_EQ(code.pasteColor.Word(), 0xFF12AB9Fu) << shown; // always opaque
        pasted.clear();
        code.actPaste->trigger();
        EXPECT_EQ(pasted, std::vector<uint32_t>{0xFF12AB9Fu}) << shown;
    }

    edited.clear();
    code.pasteColorFromOutside(TBpp32::FromWord(0xFF010203));
    EXPECT_EQ(code.editRed->text() + code.editGreen->text() + code.editBlue->text(), "123");
    // One report for the whole colour, although three fields changed.
    EXPECT_EQ(edited, std::vector<uint32_t>{0xFF010203u});
}

TEST_F(RGBCode, ClickingTheCodeOffersBothCopiesOfTheHostColour)
{
    Connect();
    host = 0xFFA0B0C0;
    QString seenInMenu;
    // Queued before the click because the menu holds up the click until it closes. The timer fires
    // while the menu is open, notes its first item and closes it; without a menu the string stays
    // empty and the check fails.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seenInMenu = menu->actions().value(0)->text();
            menu->close();
        }
    });
    QTest::mouseClick(code.labelCode, Qt::LeftButton);
    EXPECT_EQ(seenInMenu, "Copy (A0B0C0)");
    EXPECT_EQ(code.actCopy2->text(), "Copy (#A0B0C0)");

    code.actCopy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "A0B0C0");
    code.actCopy2->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "#A0B0C0");
}

TEST_F(RGBCode, TheInformationPanelShowsTheDrawingColourAndForwardsItsParts)
{
    WidgetColorInfo info(nullptr);
    // Green 0x20 is the 32 expected in the field below.
    Control()->SetColor(TBpp32::FromWord(0xFF102030));
    info.updateControl();
    EXPECT_EQ(info.code->labelCode->text(), "#102030");
    EXPECT_EQ(info.code->editGreen->text(), "32");

    int swaps = 0, selected = 0;
    std::vector<uint32_t> edits;
    QObject::connect(&info, &WidgetColorInfo::swapColor, [&] { ++swaps; });
    QObject::connect(&info, &WidgetColorInfo::toumeiSelected, [&] { ++selected; });
    QObject::connect(&info, &WidgetColorInfo::peekToumeiState, [](bool& on) { on = true; });
    QObject::connect(&info, &WidgetColorInfo::peekCurrentColor,
                     [](TBpp32& c) { c = TBpp32::FromWord(0xFF000000); });
    QObject::connect(&info, &WidgetColorInfo::RGBEdited, [&](TBpp32 c) { edits.push_back(c.Word()); });
    QTest::mouseClick(info.foreBG, Qt::LeftButton);
    QTest::mouseClick(info.toumei, Qt::RightButton);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(selected, 1);
    info.toumei->grab(); // paints: the answer of the query frames the button red
    EXPECT_EQ(info.toumei->Image().PixelGet(0, 0).Word(), 0xFFFF0000u);
    // The panel passes the field's query on to its own listener, which answers opaque black. Red
    // 255 on that gives 0xFFFF0000.
    RGBCode::Type(info.code->editRed, "255");
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back(), 0xFFFF0000u);

    info.show();
    // A field can only hold the focus in an active window. The focus is asserted before it is
    // cleared, so the last check cannot pass by default.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
    info.code->editBlue->setFocus();
    ASSERT_TRUE(info.code->editBlue->hasFocus());
    info.ClearRGBFocus();
    EXPECT_FALSE(info.code->editBlue->hasFocus());
}

} // namespace
} // namespace vesk
