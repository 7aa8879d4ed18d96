// The plain-text source editor the script editors embed: a line-number gutter over the left viewport margin
// and a highlighted current line. It knows no language; colouring, loading and saving are the editors'.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class WidgetCodeEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit WidgetCodeEditor(QWidget* parent);

    // Digits of the line count (at least one) times the width of "9", plus 3 pixels.
    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    QWidget* lineNumberArea() const { return m_lineNumberArea; }

public Q_SLOTS:
    void updateLineNumberAreaWidth(int);
    void updateLineNumberArea(const QRect& rect, int dy);
    void highlightCurrentLine();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_lineNumberArea;
};
