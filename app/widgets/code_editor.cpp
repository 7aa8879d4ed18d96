/*
 * Draws line numbers in a child widget laid over the editor's left margin. The child only forwards
 * its size and paint requests to the editor, which knows the text layout. Signals for line count,
 * scrolling and cursor movement keep margin, gutter and highlight in step with the text.
 */
#include "app/widgets/code_editor.h"

#include <QPainter>
#include <QTextBlock>

namespace {

class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(WidgetCodeEditor* editor) : QWidget(editor), editor(editor) {}

    QSize sizeHint() const override { return QSize(editor->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { editor->lineNumberAreaPaintEvent(event); }

private:
    WidgetCodeEditor* editor;
};

} // namespace

WidgetCodeEditor::WidgetCodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_lineNumberArea(new LineNumberArea(this))
{
    connect(this, &QPlainTextEdit::blockCountChanged, this, &WidgetCodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &WidgetCodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &WidgetCodeEditor::highlightCurrentLine);
    // The signals report only later changes, so the first margin and highlight are set by hand.
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

// Counts digits by dividing by ten: 1234 lines give 4 digits, so the width is 3 plus four times
// that of "9".
int WidgetCodeEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 3 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void WidgetCodeEditor::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    // The gutter follows the margin at once, not only at the next resize of the editor.
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

// A scroll shifts the pixels already drawn by dy; otherwise only the changed band is repainted.
// When the whole viewport is redrawn, the width is worked out again too, as the font may have
// changed.
void WidgetCodeEditor::updateLineNumberArea(const QRect& rect, int dy)
{
    if (dy)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect())) updateLineNumberAreaWidth(0);
}

void WidgetCodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void WidgetCodeEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    // For a read-only editor the list stays empty, and setting it removes an earlier highlight.
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(240, 240, 240));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // With the selection dropped, the cursor marks one position, and FullWidthSelection
        // colours just that line across the full width.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}

// Walks down from the first visible block, each block's top being the bottom of the one before.
// Blocks that are hidden or above the repainted area draw nothing but still count, so later
// numbers stay right; the walk ends below that area.
void WidgetCodeEditor::lineNumberAreaPaintEvent(QPaintEvent* event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), Qt::lightGray);
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(Qt::black);
            painter.drawText(0, top, m_lineNumberArea->width(), fontMetrics().height(), Qt::AlignRight,
                             QString::number(number));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}
