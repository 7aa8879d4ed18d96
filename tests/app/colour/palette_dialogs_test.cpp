// The palette entry dialog (R, G, B against the hexadecimal code, the samples, what OK hands back), the
// code field's validator and the group-name dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/colour/palette_dialogs.h"
#include "tests/app/colour/colour_fixture.h"

namespace vesk {
namespace {

// Gives each test a fresh entry dialog whose fields it fills and reads directly. Open stands in
// for the caller that supplies a colour, Type for the user, and Rgb for what the caller reads back
// afterwards.
struct PaletteName : test::ColourTest
{
    DialogPaletteName dialog{nullptr};

    // Fills the channels before showing the dialog. This is the colour that the previous sample
    // keeps, whatever is typed later.
    void Open(const char* r, const char* g, const char* b)
    {
        dialog.editR->setText(QString::fromLatin1(r));
        dialog.editG->setText(QString::fromLatin1(g));
        dialog.editB->setText(QString::fromLatin1(b));
        dialog.show();
    }
    // Sends real keys, because setText would bypass the validator and would not count as an edit
    // by the user. An empty text just clears the field.
    static void Type(QLineEdit* edit, const char* text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    QString Rgb() const
    {
        return dialog.editR->text() + "," + dialog.editG->text() + "," + dialog.editB->text();
    }
};

TEST_F(PaletteName, OpensWithTheCallersColourInBothSamples)
{
    Open("255", "128", "0");
    EXPECT_EQ(dialog.windowTitle(), "Add Color");
    // 255, 128 and 0 are FF, 80 and 00 in hexadecimal.
    EXPECT_EQ(dialog.editCode->text(), "FF8000");
    EXPECT_EQ(dialog.labelPrevCode->text(), "#FF8000");
    EXPECT_EQ(dialog.labelCurCode->text(), "#FF8000");
    EXPECT_TRUE(dialog.samplePrev->styleSheet().contains("background-color: #FF8000;"));
    EXPECT_TRUE(dialog.sampleCur->styleSheet().contains("background-color: #FF8000;"));
    EXPECT_EQ(dialog.editName->text(), "---");
    // The placeholder name is selected, so the first key typed replaces it.
    EXPECT_EQ(dialog.editName->selectedText(), "---");
}

TEST_F(PaletteName, TheCodeAndTheChannelsFollowEachOther)
{
    Open("255", "128", "0");
    Type(dialog.editCode, "ff");
    // The code is read as a number, not filled up from the left: "ff" is 255 and so lands in the
    // lowest byte, blue. The label pads it to six digits.
    EXPECT_EQ(Rgb(), "0,0,255");
    EXPECT_EQ(dialog.labelCurCode->text(), "#0000FF");
    EXPECT_EQ(dialog.editCode->text(), "ff"); // kept as typed
    EXPECT_EQ(dialog.labelPrevCode->text(), "#FF8000");

    // A seventh significant digit is refused; leading zeros do not count.
    Type(dialog.editCode, "ABCDEF1");
    EXPECT_EQ(dialog.editCode->text(), "ABCDEF");
    Type(dialog.editCode, "00000FF");
    EXPECT_EQ(dialog.editCode->text(), "00000FF");
    EXPECT_EQ(Rgb(), "0,0,255");

    // 300 is an unfinished red: the code shows it limited, and OK hands back 255.
    Type(dialog.editG, "0");
    Type(dialog.editB, "0");
    Type(dialog.editR, "300");
    EXPECT_EQ(dialog.editR->text(), "300");
    EXPECT_EQ(dialog.editCode->text(), "FF0000");
    EXPECT_TRUE(dialog.sampleCur->styleSheet().contains("#FF0000;"));
    // Accepting writes the limited value back into the field; until then 300 stands as typed.
    dialog.accept();
    EXPECT_EQ(Rgb(), "255,0,0");
}

TEST_F(PaletteName, AnEmptyCodeIsBlack)
{
    Open("1", "2", "3");
    // An empty code counts as zero, so it overwrites the channels 1, 2 and 3 and does not block
    // OK.
    Type(dialog.editCode, "");
    EXPECT_EQ(dialog.editCode->text(), "");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Rgb(), "0,0,0");
}

// The validator has no intermediate state, so a line edit refuses a wrong key at once. The limit
// applies to the value, not the length: 00000FF has seven digits and passes, while 1000000 is one
// above FFFFFF.
TEST_F(PaletteName, TheValidatorAcceptsOrRefusesNeverHalfway)
{
    QHexValidator v(0, 0xFFFFFF, nullptr);
    const struct
    {
        const char* text;
        QValidator::State state;
    } cases[] = {{"", QValidator::Acceptable},       {"ff", QValidator::Acceptable},
                 {"FFFFFF", QValidator::Acceptable}, {"00000FF", QValidator::Acceptable},
                 {"1000000", QValidator::Invalid},   {"-1", QValidator::Invalid},
                 {"12g", QValidator::Invalid},       {"#12", QValidator::Invalid}};
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        int pos = int(text.size());
        EXPECT_EQ(v.validate(text, pos), c.state) << c.text;
        // Both arguments are passed by reference, so this makes sure that validating changes
        // neither the text nor the cursor.
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(pos, int(text.size()));
    }
}

TEST_F(PaletteName, BothDialogsReopenWhereTheyWereHidden)
{
    // The remembered position is static, so the flag is cleared to forget what an earlier dialog
    // stored.
    DialogPaletteName::gPosInit = false;
    Open("0", "0", "0");
    dialog.move(140, 90);
    // Reads the position back instead of assuming 140, 90, since the window system may place the
    // window differently.
    const QPoint at = dialog.pos();
    dialog.reject();
    EXPECT_TRUE(DialogPaletteName::gPosInit);
    // A separate instance shows that the position is shared between dialogs and not kept in one of
    // them.
    DialogPaletteName again(nullptr);
    again.show();
    EXPECT_EQ(again.pos(), at);
    again.hide();

    DialogPaletteGroup::gPosInit = false;
    DialogPaletteGroup group(nullptr);
    EXPECT_EQ(group.windowTitle(), "Editing Palette Group Names");
    ASSERT_EQ(group.edits.size(), 16u);
    const auto labels = group.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    // Sixteen fields are labelled from 1 to 16, so "#0" must not appear.
    EXPECT_TRUE(texts.contains("#1"));
    EXPECT_TRUE(texts.contains("#16"));
    EXPECT_FALSE(texts.contains("#0"));
    group.show();
    group.move(60, 70);
    const QPoint groupAt = group.pos();
    // Plain hiding is enough to store the position; the dialog need not be accepted or rejected.
    group.hide();
    EXPECT_TRUE(DialogPaletteGroup::gPosInit);
    EXPECT_EQ(QPoint(DialogPaletteGroup::gPosX, DialogPaletteGroup::gPosY), groupAt);
}

} // namespace
} // namespace vesk
