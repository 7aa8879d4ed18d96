#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/widgets/code_editor.h"
#include "tests/app/support/ui_harness.h"

namespace {

class CodeEditor : public ::testing::Test
{
protected:
    CodeEditor() : app(vesk::test::UiApp()), editor(nullptr)
    {
        editor.resize(300, 400);
        editor.show();
    }
    int Digit() const { return editor.fontMetrics().horizontalAdvance(QLatin1Char('9')); }
    // Where the text area starts: the gutter's width inside the frame.
    int TextLeft() const { return editor.viewport()->geometry().left() - editor.contentsRect().left(); }
    // Dark pixels in the gutter: the painted line numbers.
    int DarkPixels()
    {
        const QImage img = editor.lineNumberArea()->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 64) ++n;
        return n;
    }

    QApplication* app;
    WidgetCodeEditor editor;
};

// An empty document has one line: a one-digit gutter showing its number over light grey.
TEST_F(CodeEditor, EmptyDocumentShowsOne)
{
    EXPECT_EQ(editor.blockCount(), 1);
    EXPECT_EQ(editor.lineNumberAreaWidth(), Digit() + 3);
    EXPECT_EQ(TextLeft(), Digit() + 3);
    EXPECT_EQ(editor.lineNumberArea()->width(), Digit() + 3);
    EXPECT_GT(DarkPixels(), 0);
    const QImage img = editor.lineNumberArea()->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(0, img.height() - 1)), QColor(Qt::lightGray));
}

// The tenth line widens the gutter by one digit at once; taking it away narrows it again.
TEST_F(CodeEditor, GutterFollowsTheDigitsOfTheLineCount)
{
    editor.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    EXPECT_EQ(editor.lineNumberAreaWidth(), Digit() + 3);
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(QStringLiteral("\n10"));
    EXPECT_EQ(editor.blockCount(), 10);
    EXPECT_EQ(editor.lineNumberAreaWidth(), 2 * Digit() + 3);
    EXPECT_EQ(TextLeft(), 2 * Digit() + 3);
    EXPECT_EQ(editor.lineNumberArea()->width(), 2 * Digit() + 3);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_EQ(editor.blockCount(), 9);
    EXPECT_EQ(TextLeft(), Digit() + 3);
    EXPECT_EQ(editor.lineNumberArea()->width(), Digit() + 3);
}

// The current line is highlighted only while the text can be edited.
TEST_F(CodeEditor, CurrentLineHighlightOnlyWhenEditable)
{
    editor.setPlainText(QStringLiteral("a\nb"));
    ASSERT_EQ(editor.extraSelections().size(), 1);
    const QTextEdit::ExtraSelection s = editor.extraSelections()[0];
    EXPECT_EQ(s.format.background().color(), QColor(240, 240, 240));
    EXPECT_TRUE(s.format.boolProperty(QTextFormat::FullWidthSelection));
    EXPECT_FALSE(s.cursor.hasSelection());

    editor.setReadOnly(true);
    editor.moveCursor(QTextCursor::End);
    EXPECT_TRUE(editor.extraSelections().isEmpty());
}

} // namespace
