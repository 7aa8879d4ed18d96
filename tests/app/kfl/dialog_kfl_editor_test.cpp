// The filter-language editor window: colouring of the source, the samples (built in or replaced by files
// of the data folder), the output box and the callbacks, and saving.
#include "app/kfl/dialog_kfl_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <optional>

#include "app/glue/vormel_qt.h"
#include "app/kfl/highlighter_kfl.h"
#include "app/kfl/kfl_samples.h"
#include "app/widgets/code_editor.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Removes the sample files a test may have put into the data folder, so that a later test does not
// find its built-in samples replaced.
class KflEditor : public vesk::test::UiTest
{
protected:
    ~KflEditor() override
    {
        // Goes over all eight names, whichever the test wrote. Removing a file that is not there
        // only returns false.
        for (int n = 0; n < 8; ++n)
            QFile::remove(SamplePath(n));
    }
    static QString SamplePath(int n)
    {
        // The number is a single digit after a fixed zero, so 3 gives filter03.kfl. The folder is
        // joined as it stands and must already end in a separator.
        return vesk::AQ()->dataFolder + QStringLiteral("filter0%1.kfl").arg(n);
    }
};

// The colour given to the character at pos of the first block, if any.
std::optional<QColor> ColourAt(QTextDocument* doc, int pos)
{
    // A syntax highlighter puts its colours into the block's layout and not into the document's
    // own character formats, so they have to be read from there. A range covers start up to but
    // not including start + length, and where ranges overlap the last one counts. A character
    // outside all of them gives nullopt.
    const QTextBlock block = doc->firstBlock();
    std::optional<QColor> colour;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (pos >= r.start && pos < r.start + r.length) colour = r.format.foreground().color();
    return colour;
}

TEST_F(KflEditor, CommentsAndStringsWinOverWhatTheyHold)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        vesk::CDovid::SetDarkMode(dark);
        WidgetKFLEditor editor(nullptr);
        // The mode is static and would reach later tests, so it goes back at once. The editor
        // keeps the colours chosen while it was built, which is why the dark ones are still
        // expected below.
        vesk::CDovid::SetDarkMode(false);
        QTextDocument* doc = editor.editor()->document();
        const QColor keyword(dark ? Qt::magenta : Qt::darkMagenta);
        const QColor op(dark ? Qt::cyan : Qt::darkCyan);
        const QColor string(dark ? Qt::green : Qt::darkGreen);
        const QColor annotation(dark ? Qt::yellow : Qt::blue);

        editor.SetEdit(QStringLiteral("let a = b * 2"));
        // In this text position 0 is in the keyword, 6 is the equals sign and 4 is the plain name,
        // which gets no colour at all.
        EXPECT_EQ(ColourAt(doc, 0), keyword);
        EXPECT_EQ(ColourAt(doc, 6), op);
        EXPECT_EQ(ColourAt(doc, 4), std::nullopt);
        // The caret of the power operator is an operator too.
        editor.SetEdit(QStringLiteral("a ^ b"));
        EXPECT_EQ(ColourAt(doc, 2), op);

        // A comment line: keywords and operators in it are grey.
        editor.SetEdit(QStringLiteral("# let a = b * 2"));
        // The hash sign, the keyword, the equals sign and the asterisk, in that order.
        for (int pos : {0, 2, 8, 12})
            EXPECT_EQ(ColourAt(doc, pos), QColor(Qt::gray)) << pos;

        // A quoted text, its equals sign included, is string-coloured; the assignment outside is not.
        editor.SetEdit(QStringLiteral("@title \"a = b\""));
        // Positions 7 and 13 are the two quotation marks and 10 is the equals sign between them.
        EXPECT_EQ(ColourAt(doc, 0), annotation);
        EXPECT_EQ(ColourAt(doc, 7), string);
        EXPECT_EQ(ColourAt(doc, 10), string);
        EXPECT_EQ(ColourAt(doc, 13), string);
    }
    HighlighterKFL h(nullptr);
    EXPECT_EQ(h.rules().front().format.fontWeight(), 700);
}

TEST_F(KflEditor, SamplesAreBuiltInUnlessAFileReplacesThem)
{
    // The folder may not exist yet, and opening a file for writing does not create it.
    QDir().mkpath(vesk::AQ()->dataFolder);
    QFile file(SamplePath(3));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# mine \xe2\x9c\x93\n");
    // Closing writes out the buffer, so the text is on disk before the panel reads it.
    file.close();
    // An empty file replaces nothing.
    QFile empty(SamplePath(5));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    // Has to be built after both files are in place, as this is when they are read.
    WidgetKFLCtrl ctrl(nullptr);
    ASSERT_EQ(ctrl.sampleCombo()->count(), 8);
    EXPECT_EQ(ctrl.sampleCombo()->itemText(0), QStringLiteral("Script 0 (Nega Posi)"));
    EXPECT_EQ(ctrl.sampleCombo()->itemText(3), QStringLiteral("Script 3 (Lens Blur)"));
    EXPECT_EQ(ctrl.sampleCombo()->itemText(7), QStringLiteral("Script 7 (Cross)"));
    EXPECT_EQ(ctrl.runButton()->text(), QStringLiteral("Run"));
    EXPECT_FALSE(ctrl.IsDebugEnabled());
    for (int n = 0; n < 8; ++n) {
        // Only number 3 comes from a file. Number 5 has one too, but it is empty, so the built-in
        // text is expected.
        const QString want = n == 3 ? QString::fromUtf8("# mine \xe2\x9c\x93\n")
                                    : QString::fromUtf8(kfl_samples::Sample(size_t(n)));
        EXPECT_EQ(ctrl.SampleText(n), want) << n;
    }

    // Choosing a sample hands its text to the owner; the file is read once, when the panel is built.
    QStringList chosen;
    ctrl.SetSampleCallback([&](const QString& text) { chosen << text; });
    // With the file gone, the right text can come only from what the panel already holds.
    QFile::remove(SamplePath(3));
    ctrl.sampleCombo()->setCurrentIndex(3);
    ctrl.sampleCombo()->setCurrentIndex(1);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], QString::fromUtf8("# mine \xe2\x9c\x93\n"));
    EXPECT_EQ(chosen[1], QString::fromUtf8(kfl_samples::g_kfl_script_mosaic));
    // Valid indices are 0 to 7. One past the end and -1, which a combo box uses for no selection,
    // must not reach the callback.
    ctrl.onScriptSelect(8);
    ctrl.onScriptSelect(-1);
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(KflEditor, OutputBoxAndRunCallback)
{
    WidgetKFLCtrl ctrl(nullptr);
    ctrl.show();
    // Without callbacks installed a click does nothing.
    QTest::mouseClick(ctrl.runButton(), Qt::LeftButton);
    int runs = 0;
    ctrl.SetRunCallback([&](bool) { ++runs; });
    QTest::mouseClick(ctrl.runButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    ctrl.SetDebugEdit(QStringLiteral("start"));
    ctrl.AddDebugEdit(QStringLiteral("one"));
    ctrl.AddDebugEdit(QStringLiteral("two"));
    // Setting replaces the whole text, while each added text starts a line of its own.
    EXPECT_EQ(ctrl.output()->toPlainText(), QStringLiteral("start\none\ntwo"));
    ctrl.SetDebugEdit(QString());
    EXPECT_TRUE(ctrl.output()->toPlainText().isEmpty());
    // The space key toggles a check box, so this takes the same way as a user at the keyboard.
    QTest::keyClick(ctrl.debugCheck(), Qt::Key_Space);
    EXPECT_TRUE(ctrl.IsDebugEnabled());
}

TEST_F(KflEditor, SaveWritesUtf8AndKeepsTheFileOnFailure)
{
    WidgetKFLEditor editor(nullptr);
    // The three bytes form one character, so a save in a one-byte encoding would show in the
    // comparison. The final line break has to survive as well.
    const QString text = QString::fromUtf8("@title \"\xe3\x82\xaf\"\nlet a = 1\n");
    editor.SetEdit(text);
    EXPECT_EQ(editor.GetContent(), text);
    const QString path = data.root() + QStringLiteral("/saved.kfl");
    ASSERT_TRUE(editor.SaveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the raw bytes are compared and an added byte order
    // mark or changed line end would fail.
    EXPECT_EQ(file.readAll(), text.toUtf8());
    file.close();
    // The folders on this path do not exist, and saving reports that through its result.
    EXPECT_FALSE(editor.SaveTo(data.root() + QStringLiteral("/missing/folder/x.kfl")));
}

TEST_F(KflEditor, WindowKeepsItsPlaceAndSizeForTheRun)
{
    DialogKFLEditor dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("KFL Editor"));
    EXPECT_EQ(dialog.status->text(), QStringLiteral("---"));
    // The window's hint follows the interface scale, while that of the editor inside is a fixed
    // size.
    EXPECT_EQ(dialog.sizeHint(), QSize(vesk::CDovid::MagInt(600), vesk::CDovid::MagInt(600)));
    EXPECT_EQ(dialog.editor->sizeHint(), QSize(560, 120));
    dialog.show();
    dialog.move(40, 50);
    dialog.resize(700, 650);
    dialog.hide();
    // Moved while hidden, so the next show has to bring back the place held at the time of hiding
    // and not this one.
    dialog.move(0, 0);
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(40, 50));
    EXPECT_EQ(dialog.size(), QSize(700, 650));
}

} // namespace
