/*
 * Colours a script line in two ways that must agree on each character. The three word lists feed
 * both: WordPattern turns them into regular expressions for the rule list, and Words turns them
 * into lookup tables for the scan. highlightBlock reads one process-wide switch and either runs
 * the expressions in order or asks KindsByScan for one kind per UTF-16 unit and formats the runs.
 * The numeric order of the kinds, the order of the rule table and the order in which the
 * constructor appends its rules are the same, and precedence rests on that. A change to a list or
 * a pattern therefore has to hold on both roads.
 */
#include "app/brush_script/highlighter_bs.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/base/dovid.h"

namespace {

// Shared by all highlighters in the process; atomic, so a switch from another thread is no data
// race.
std::atomic<bool> gScanRoad{true};

QRegularExpression WordPattern(const char* word)
{
    // The word goes in unescaped, which is what leaves the dot of a library name as a wildcard:
    // the pattern for math.abs also matches math_abs.
    return QRegularExpression(QStringLiteral("\\b") + QString::fromLatin1(word) + QStringLiteral("\\b"));
}

// The patterns of the rule list with the kind each colours, in rule order.
const std::vector<std::pair<QRegularExpression, uint8_t>>& RuleTable()
{
    // Built once, on the first call, and shared from then on. The rows run in ascending kind, so
    // painting them in order gives the same result as keeping the highest kind, which is what Mark
    // does.
    static const std::vector<std::pair<QRegularExpression, uint8_t>> table = [] {
        std::vector<std::pair<QRegularExpression, uint8_t>> t;
        for (const char* w : HighlighterBS::InterfaceWords())
            t.emplace_back(WordPattern(w), HighlighterBS::kInterface);
        for (const char* w : HighlighterBS::KeywordWords())
            t.emplace_back(WordPattern(w), HighlighterBS::kKeyword);
        for (const char* w : HighlighterBS::LibraryWords())
            t.emplace_back(WordPattern(w), HighlighterBS::kLibrary);
        t.emplace_back(QRegularExpression(QStringLiteral("\".*\"")), HighlighterBS::kString);
        t.emplace_back(QRegularExpression(QStringLiteral("--[^\\n]*")), HighlighterBS::kComment);
        return t;
    }();
    return table;
}

// What \b and \w see: ASCII letters, digits and the underscore (no Unicode properties).
inline bool IsWord(char16_t c)
{
    return c < 128 &&
           ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

// The interface names and keywords by their text; library names by their part before the wildcard, with
// the parts after it.
struct TWordTable
{
    // The keys are views into the string literals of the word lists, which live as long as the
    // program, so nothing is copied and nothing can dangle.
    std::unordered_map<std::string_view, uint8_t> words;
    struct TLibrary
    {
        std::string_view prefix;
        std::vector<std::string_view> suffixes;
    };
    std::vector<TLibrary> libraries;
};

const TWordTable& Words()
{
    static const TWordTable table = [] {
        TWordTable t;
        // The interface list is applied first, so a word on both lists would take the keyword colour.
        for (const char* w : HighlighterBS::InterfaceWords())
            t.words[w] = HighlighterBS::kInterface;
        for (const char* w : HighlighterBS::KeywordWords())
            t.words[w] = HighlighterBS::kKeyword;
        for (const char* w : HighlighterBS::LibraryWords()) {
            // An entry needs a dot, since the length on the next line is computed from its
            // position. For math.abs the prefix is math and the stored suffix is abs.
            const char* dot = std::strchr(w, '.');
            const std::string_view prefix(w, size_t(dot - w));
            auto it = std::find_if(t.libraries.begin(), t.libraries.end(),
                                   [&](const TWordTable::TLibrary& l) { return l.prefix == prefix; });
            // The insertion may move the vector's elements, so the iterator is taken anew from
            // insert before the suffix is added through it.
            if (it == t.libraries.end()) it = t.libraries.insert(t.libraries.end(), {prefix, {}});
            it->suffixes.emplace_back(dot + 1);
        }
        return t;
    }();
    return table;
}

inline bool StartsWith(const char16_t* s, int n, int at, std::string_view word)
{
    // Checked before reading, so a word that would run past the end of the text is a plain
    // mismatch. A start equal to n is allowed and fails here.
    if (n - at < int(word.size())) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (s[at + int(k)] != char16_t(uchar(word[k]))) return false;
    return true;
}

// The length of a library name's match at a word start, or 0. The wildcard takes one code point.
int LibraryMatch(const char16_t* s, int n, int at)
{
    for (const TWordTable::TLibrary& lib : Words().libraries) {
        if (!StartsWith(s, n, at, lib.prefix)) continue;
        const int wild = at + int(lib.prefix.size());
        // A regular-expression dot does not match a line feed, and it needs a character to take.
        if (wild >= n || s[wild] == u'\n') return 0;
        // A character outside the basic plane is two UTF-16 units but one match for the dot, so
        // the suffix is looked for two units on.
        const int after = wild + (QChar::isHighSurrogate(s[wild]) && wild + 1 < n ? 2 : 1);
        for (std::string_view suffix : lib.suffixes) {
            const int end = after + int(suffix.size());
            // The suffix has to end at a word boundary. In math.atan2 the wildcard is at 4 and the
            // suffixes start at 5: atan ends at 9, where the 2 is still a word character, so it is
            // refused; atan2 ends at 10, the end of the text, and the match length is 10.
            if (StartsWith(s, n, after, suffix) && (end == n || !IsWord(s[end]))) return end - at;
        }
        // No library prefix is the beginning of another, so once one has matched the rest cannot.
        return 0;
    }
    return 0;
}

inline void Mark(std::vector<uint8_t>& kinds, int from, int to, uint8_t kind)
{
    // Taking the maximum makes the result independent of the order of the calls: a quoted word
    // inside a comment stays a comment, whichever pass marks it last.
    for (int i = from; i < to; ++i)
        kinds[size_t(i)] = std::max(kinds[size_t(i)], kind);
}

} // namespace

const std::vector<const char*>& HighlighterBS::InterfaceWords()
{
    // The scan finds an entry only if it consists of ASCII letters, digits and underscores and has
    // at most 31 characters, the limit set by the token buffer in KindsByScan. The rule list has
    // no such limit, so a longer name would be coloured on one road only. The same goes for the
    // keywords.
    static const std::vector<const char*> words = {
        "main",
        "last",
        "bs_setmode",
        "bs_setguide",
        "bs_setinterval",
        "bs_preview",
        "bs_lang",
        "bs_width",
        "bs_width_max",
        "bs_width_min",
        "bs_distance",
        "bs_atan",
        "bs_rotate",
        "bs_ms",
        "bs_count",
        "bs_base",
        "bs_srand",
        "bs_rand",
        "bs_grand",
        "bs_canvas_width",
        "bs_canvas_height",
        "bs_canvas_dpi",
        "bs_canvas_angle",
        "bs_fore",
        "bs_bg",
        "bs_forebg",
        "bs_opaque",
        "bs_opacity",
        "bs_dir",
        "bs_normal",
        "bs_pixel_get",
        "bs_pixel_get_alpha",
        "bs_pixel_get_layer",
        "bs_pixel_set",
        "bs_polygon",
        "bs_polygon_move",
        "bs_polygon_move_center",
        "bs_polygon_rotate",
        "bs_polygon_mul",
        "bs_polygon_clear",
        "bs_polygon_region",
        "bs_bezier_begin",
        "bs_bezier_c",
        "bs_bezier_v",
        "bs_bezier_y",
        "bs_bezier_l",
        "bs_bezier_m",
        "bs_bezier_svgpath",
        "bs_bezier_move",
        "bs_bezier_move_center",
        "bs_bezier_rotate",
        "bs_bezier_mul",
        "bs_bezier_clear",
        "bs_bezier_region",
        "bs_fill",
        "bs_rect",
        "bs_ellipse",
        "default_name",
        "default_size",
        "use_base",
        "bs_reset",
        "bs_debug_log",
        "bs_left",
        "bs_top",
        "bs_stroke_length",
        "bs_img32_resize",
        "bs_img32_width",
        "bs_img32_height",
        "bs_img32_copy",
        "bs_img32_crop",
        "bs_img32_clear",
        "bs_img32_fill_copy",
        "bs_img32_fill_normal",
        "bs_img32_fill_rect_copy",
        "bs_img32_fill_rect_normal",
        "bs_img32_pixel_set_copy",
        "bs_img32_pixel_set_normal",
        "bs_img32_blt_copy",
        "bs_img32_blt_normal",
        "param1",
        "param2",
        "param3",
        "param4",
        "param5",
        "param6",
        "param7",
        "param8",
        "param9",
        "param10",
        "bs_param1",
        "bs_param2",
        "bs_param3",
        "bs_param4",
        "bs_param5",
        "bs_param6",
        "bs_param7",
        "bs_param8",
        "bs_param9",
        "bs_param10",
    };
    return words;
}

const std::vector<const char*>& HighlighterBS::KeywordWords()
{
    static const std::vector<const char*> words = {
        "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",    "in",
        "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while",
    };
    return words;
}

const std::vector<const char*>& HighlighterBS::LibraryWords()
{
    // LibraryMatch relies on the form of these entries: a library name, a dot, and a member name
    // made of word characters. A new library whose name begins with that of another would break
    // its early return.
    static const std::vector<const char*> words = {
        "math.abs",         "math.acos",         "math.asin",        "math.atan",      "math.atan2",
        "math.ceil",        "math.cos",          "math.cosh",        "math.deg",       "math.exp",
        "math.floor",       "math.fmod",         "math.frexp",       "math.huge",      "math.ldexp",
        "math.log",         "math.log10",        "math.max",         "math.min",       "math.modf",
        "math.pi",          "math.pow",          "math.rad",         "math.random",    "math.randomseed",
        "math.sin",         "math.sinh",         "math.sqrt",        "math.tan",       "math.tanh",
        "string.byte",      "string.char",       "string.dump",      "string.find",    "string.format",
        "string.gmatch",    "string.gsub",       "string.len",       "string.lower",   "string.match",
        "string.rep",       "string.reverse",    "string.sub",       "string.upper",   "table.concat",
        "table.insert",     "table.maxn",        "table.remove",     "table.sort",     "coroutine.create",
        "coroutine.resume", "coroutine.running", "coroutine.status", "coroutine.wrap", "coroutine.yield",
    };
    return words;
}

void HighlighterBS::SetScanRoad(bool on)
{
    // Only stores the choice. Text already coloured keeps its formats until its block is
    // highlighted again.
    gScanRoad.store(on);
}

bool HighlighterBS::ScanRoad()
{
    return gScanRoad.load();
}

HighlighterBS::HighlighterBS(QTextDocument* parent) : QSyntaxHighlighter(parent)
{
    // These three calls append rules as well as setting formats, so their order is the precedence
    // on the rule road: interface names, keywords, library names, then strings and comments below.
    setBsFormat();
    setLuaFormat();
    setLuaFormat2();
    // The dark-mode state is read while the highlighter is constructed; its colours do not follow
    // a later change.
    const bool dark = vesk::CDovid::DarkMode();
    stringFormat.setForeground(QBrush(dark ? Qt::green : Qt::darkGreen));
    rules.append({QRegularExpression(QStringLiteral("\".*\"")), stringFormat});
    commentFormat.setForeground(QBrush(Qt::gray));
    rules.append({QRegularExpression(QStringLiteral("--[^\\n]*")), commentFormat});
}

void HighlighterBS::addRules(const std::vector<const char*>& words, const QTextCharFormat& format)
{
    // Each rule holds its own copy of the format, so the callers finish colour and weight before
    // they come here.
    for (const char* w : words)
        rules.append({WordPattern(w), format});
}

void HighlighterBS::setBsFormat()
{
    bsFormat.setForeground(QBrush(vesk::CDovid::DarkMode() ? Qt::cyan : Qt::darkBlue));
    bsFormat.setFontWeight(QFont::Bold);
    addRules(InterfaceWords(), bsFormat);
}

void HighlighterBS::setLuaFormat()
{
    luaFormat.setForeground(QBrush(vesk::CDovid::DarkMode() ? Qt::magenta : Qt::darkMagenta));
    luaFormat.setFontWeight(QFont::Bold);
    addRules(KeywordWords(), luaFormat);
}

void HighlighterBS::setLuaFormat2()
{
    luaFormat2.setForeground(QBrush(vesk::CDovid::DarkMode() ? Qt::cyan : Qt::darkCyan));
    luaFormat2.setFontWeight(QFont::Bold);
    addRules(LibraryWords(), luaFormat2);
}

const QTextCharFormat& HighlighterBS::Format(TKind kind) const
{
    switch (kind) {
    case kInterface:
        return bsFormat;
    case kKeyword:
        return luaFormat;
    case kLibrary:
        return luaFormat2;
    case kString:
        return stringFormat;
    case kComment:
        return commentFormat;
    case kPlain:
        break;
    }
    // Static because a reference to it is returned. It serves kPlain and any value outside the
    // enumeration.
    static const QTextCharFormat plain;
    return plain;
}

std::vector<uint8_t> HighlighterBS::KindsByRules(const QString& text)
{
    std::vector<uint8_t> kinds(size_t(text.size()), kPlain);
    for (const auto& [pattern, kind] : RuleTable()) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Overwrites whatever an earlier rule left. Match positions count UTF-16 units, as the
            // vector's indices do.
            std::fill_n(kinds.begin() + m.capturedStart(), m.capturedLength(), kind);
        }
    }
    return kinds;
}

std::vector<uint8_t> HighlighterBS::KindsByScan(const QString& text)
{
    // The rule list meets text that is not valid UTF-16 in its own way; such lines take that road.
    if (!text.isValidUtf16()) return KindsByRules(text);
    const int n = int(text.size());
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<uint8_t> kinds(size_t(n), kPlain);
    const TWordTable& table = Words();
    char token[32];
    for (int i = 0; i < n;) {
        if (!IsWord(s[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && IsWord(s[j]))
            ++j;
        // A word run is consumed whole, so i is at a word start here, as the leading \b demands.
        // The match may reach past j: for math.abs the run ends at 4 but 8 characters are marked.
        // The part after the dot is then visited as a word of its own, and Mark keeps the higher
        // kind.
        if (const int lib = LibraryMatch(s, n, i)) Mark(kinds, i, i + lib, kLibrary);
        // A run of 32 characters or more is longer than any listed word, so it is skipped rather
        // than cut short, which could turn it into a false hit.
        if (j - i < int(sizeof token)) {
            for (int k = i; k < j; ++k)
                token[k - i] = char(s[k]);
            const auto it = table.words.find(std::string_view(token, size_t(j - i)));
            if (it != table.words.end()) Mark(kinds, i, j, it->second);
        }
        i = j;
    }
    // Strings: from a double quote to the last double quote of its line, greedy as ".*" is.
    for (int i = 0; i < n;) {
        if (s[i] != u'"') {
            ++i;
            continue;
        }
        int lineEnd = i + 1;
        while (lineEnd < n && s[lineEnd] != u'\n')
            ++lineEnd;
        // Walks back from the line's end. For "a" .. "b" the first quote is at 0 and the last at
        // 9, so all ten characters become one string, the dots between included.
        int last = lineEnd - 1;
        while (last > i && s[last] != u'"')
            --last;
        if (last > i) {
            Mark(kinds, i, last + 1, kString);
            i = last + 1;
        } else {
            // The quote had no partner, so no other quote is left on this line and the search
            // resumes at its end.
            i = lineEnd;
        }
    }
    // Comments: from two hyphens to the end of their line.
    for (int i = 0; i + 1 < n;) {
        if (s[i] != u'-' || s[i + 1] != u'-') {
            ++i;
            continue;
        }
        int end = i + 2;
        while (end < n && s[end] != u'\n')
            ++end;
        Mark(kinds, i, end, kComment);
        i = end;
    }
    return kinds;
}

void HighlighterBS::highlightBlock(const QString& text)
{
    if (!ScanRoad()) {
        for (const HighlightRule& rule : std::as_const(rules)) {
            QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                // setFormat replaces the format of the range rather than merging into it, so the
                // last matching rule decides.
                setFormat(int(m.capturedStart()), int(m.capturedLength()), rule.format);
            }
        }
        return;
    }
    const std::vector<uint8_t> kinds = KindsByScan(text);
    const int n = int(kinds.size());
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && kinds[size_t(j)] == kinds[size_t(i)])
            ++j;
        // Neighbours of equal kind share one call: the line "if x" has kinds 2, 2, 0, 0 and yields
        // a single call for positions 0 and 1. Plain runs need none, because the base class starts
        // each block without formats.
        if (kinds[size_t(i)] != kPlain) setFormat(i, j - i, Format(TKind(kinds[size_t(i)])));
        i = j;
    }
}
