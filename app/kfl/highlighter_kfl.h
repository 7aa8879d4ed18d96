// Colouring of filter-language source: keywords, annotations, operators, brackets, strings and comments,
// in that order, a later rule winning where two overlap, so that nothing inside a string or a comment keeps
// the colour of a keyword.
#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

class QTextDocument;

class HighlighterKFL : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    struct HighlightRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    explicit HighlighterKFL(QTextDocument* document);

    const std::vector<HighlightRule>& rules() const { return m_rules; }

protected:
    void highlightBlock(const QString& text) override;

private:
    // The rule list, once; its colours follow the dark mode as it is at construction.
    void setKFLFormat();

    std::vector<HighlightRule> m_rules;
};
