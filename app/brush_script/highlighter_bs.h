// Colours brush-script text one line at a time: the names of the script interface, Lua keywords, Lua
// library names, double-quoted strings and line comments. Each kind is a list of regular-expression rules
// applied in order, later ones painting over earlier ones; nothing is carried from one line to the next.
//
// Two roads give the same format to every character: the rule list itself (the reference, one global
// match per rule), and one scan of the line that looks each word up in a table (the default, as the rule
// list costs 175 regular-expression passes per line).
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <cstdint>
#include <vector>

class QTextDocument;

struct HighlightRule
{
    QRegularExpression pattern;
    QTextCharFormat format;
};

class HighlighterBS : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // What a character is coloured as; a later kind wins over an earlier one.
    enum TKind : uint8_t { kPlain = 0, kInterface, kKeyword, kLibrary, kString, kComment };

    explicit HighlighterBS(QTextDocument* parent);

    // The word lists of the first three kinds, in rule order. A dot in a library name stands for any
    // character, as it does in the rule's pattern.
    static const std::vector<const char*>& InterfaceWords();
    static const std::vector<const char*>& KeywordWords();
    static const std::vector<const char*>& LibraryWords();

    // The kind of every character of one line, by the rule list or by the scan.
    static std::vector<uint8_t> KindsByRules(const QString& text);
    static std::vector<uint8_t> KindsByScan(const QString& text);
    // The road highlightBlock takes: true (the default) the scan, false the rule list. For tests and the
    // benchmark.
    static void SetScanRoad(bool on);
    static bool ScanRoad();

    const QList<HighlightRule>& Rules() const { return rules; }
    const QTextCharFormat& Format(TKind kind) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    void setBsFormat();
    void setLuaFormat();
    void setLuaFormat2();
    void addRules(const std::vector<const char*>& words, const QTextCharFormat& format);

    QList<HighlightRule> rules;
    QTextCharFormat bsFormat;
    QTextCharFormat luaFormat;
    QTextCharFormat luaFormat2;
    QTextCharFormat stringFormat;
    QTextCharFormat commentFormat;
};
