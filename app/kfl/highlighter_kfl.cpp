/*
 * Builds a table of regular expressions and character formats when the highlighter is constructed,
 * and applies the whole table to each block of text that Qt asks to have coloured. Table order is
 * precedence, because a later format replaces an earlier one on the same characters. No state
 * passes from one block to the next.
 */
#include "app/kfl/highlighter_kfl.h"

#include <QFont>

#include "engine/base/dovid.h"

namespace {

struct TGroup
{
    std::vector<const char*> patterns;
    Qt::GlobalColor light, dark;
    bool bold, italic;
};

} // namespace

HighlighterKFL::HighlighterKFL(QTextDocument* document) : QSyntaxHighlighter(document)
{
    setKFLFormat();
}

// The word patterns end in \b so that a longer name such as letter keeps its plain colour. The one
// for mut! has none at its end, since a boundary after the exclamation mark would demand a word
// character right behind it.
void HighlighterKFL::setKFLFormat()
{
    // The caret of the power operator is escaped: as a bare pattern it would be the start-of-line anchor
    // and never colour the operator.
    const TGroup groups[] = {
        {{"\\blet\\b", "\\bdef\\b", "\\bby\\b", "\\bmut!"}, Qt::darkMagenta, Qt::magenta, true, false},
        {{"@title\\b", "@param_i32\\b", "@param_f32\\b", "@param_pos\\b", "@bounds\\b", "@print_expr\\b"},
         Qt::blue,
         Qt::yellow,
         false,
         true},
        {{"=", "\\*", "\\+", "-", "/", "\\^", "==", ">>", "<<", ">=", "<=", "\\.\\.<", "\\.\\.\\."},
         Qt::darkCyan,
         Qt::cyan,
         false,
         false},
        {{"\\(", "\\)", "\\[", "\\]", "{", "}"}, Qt::darkBlue, Qt::cyan, false, false},
        {{"\".*\""}, Qt::darkGreen, Qt::green, false, false},
        {{"#[^\n]*"}, Qt::gray, Qt::gray, false, false},
    };
    const bool dark = vesk::CDovid::DarkMode();
    m_rules.clear();
    for (const TGroup& g : groups) {
        QTextCharFormat format;
        format.setForeground(dark ? g.dark : g.light);
        if (g.bold) format.setFontWeight(700);
        if (g.italic) format.setFontItalic(true);
        for (const char* p : g.patterns)
            m_rules.push_back({QRegularExpression(QString::fromLatin1(p)), format});
    }
}

void HighlighterKFL::highlightBlock(const QString& text)
{
    for (const HighlightRule& rule : m_rules) {
        QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.format);
        }
    }
}
