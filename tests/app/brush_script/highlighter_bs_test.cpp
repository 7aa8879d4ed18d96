#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <random>
#include <string>

#include "app/brush_script/brush_script_samples.h"
#include "app/brush_script/highlighter_bs.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {
namespace {

// One letter per character: I interface name, K keyword, L library name, S string, C comment, . plain.
std::string Letters(const std::vector<uint8_t>& kinds)
{
    static const char letter[] = ".IKLSC";
    std::string out;
    for (uint8_t k : kinds)
        out += letter[k];
    return out;
}

// What a document coloured by the highlighter shows, read back from the layout of each line.
std::vector<std::string> DocumentLetters(const QString& text)
{
    QTextDocument doc;
    HighlighterBS h(&doc);
    doc.setPlainText(text);
    h.rehighlight();
    std::vector<std::string> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        std::vector<uint8_t> kinds(size_t(b.length() - 1), HighlighterBS::kPlain);
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            uint8_t kind = HighlighterBS::kPlain;
            for (uint8_t k = HighlighterBS::kInterface; k <= HighlighterBS::kComment; ++k)
                if (r.format == h.Format(HighlighterBS::TKind(k))) kind = k;
            EXPECT_NE(kind, HighlighterBS::kPlain) << "a format the highlighter does not give";
            for (int i = r.start; i < r.start + r.length && i < int(kinds.size()); ++i)
                kinds[size_t(i)] = kind;
        }
        out.push_back(Letters(kinds));
    }
    return out;
}

class HighlighterBSTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        UiApp();
        HighlighterBS::SetScanRoad(GetParam());
    }
    void TearDown() override { HighlighterBS::SetScanRoad(true); }
};

TEST_P(HighlighterBSTest, ColoursEachCharacterAsTheRulesInTheirOrderSay)
{
    const struct
    {
        const char* lines;
        std::vector<std::string> letters;
    } cases[] = {
        // A block comment is grey on its first line only; the next line is code.
        {"x --[[ bs_width\nbs_width end ]]", {"..CCCCCCCCCCCCC", "IIIIIIII.KKK..."}},
        // One string from the first double quote to the last, the operator between included; a lone quote
        // colours nothing.
        {"a = \"x\" .. \"y\"\nprint(\"one)", {"....SSSSSSSSSS", "..........."}},
        // Single quotes and long brackets are no strings: the names inside keep their colours.
        {"s = 'bs_width' [[end]]", {".....IIIIIIII....KKK.."}},
        // Two hyphens inside a string turn the rest grey, the closing quote included.
        {"x = \"a--b\" + 1", {"....SSCCCCCCCC"}},
        // Names inside strings and comments take their colour.
        {"\"main\" -- end", {"SSSSSS.CCCCCC"}},
        // Whole words only: the longer name by its own rule, none inside a longer word.
        {"bs_width_max my_bs_width bs_width", {"IIIIIIIIIIII.............IIIIIIII"}},
        // The dot of a library name is a wildcard; a longer word does not match.
        {"mathXabs string.length string.len", {"LLLLLLLL" + std::string(15, '.') + "LLLLLLLLLL"}},
        // Case matters; engine functions missing from the list stay plain.
        {"Main END BS_WIDTH bs_app_name", {"............................."}},
        {"local function main(x, y, p) return math.floor(p) end",
         {"KKKKK.KKKKKKKK.IIII..........KKKKKK.LLLLLLLLLL....KKK"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentLetters(QString::fromUtf8(c.lines)), c.letters) << c.lines;
}

INSTANTIATE_TEST_SUITE_P(Roads, HighlighterBSTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scan" : "Rules"; });

// The scan gives every character the kind the rule list gives it, on the samples and on lines put together
// from the pieces where the two could part: word edges, wildcards of every sort, quotes and hyphens.
TEST(HighlighterBS, TheScanAgreesWithTheRulesOnEveryCharacter)
{
    UiApp();
    std::vector<QString> lines;
    for (int k = 0; k < kBrushScriptSampleCount; ++k)
        for (const QString& line : BrushScriptSample(k).split(QLatin1Char('\n')))
            lines.push_back(line);
    const QString pieces[] = {
        "math",
        ".",
        "abs",
        "math.atan2",
        "string",
        "len",
        "gth",
        "table.sort",
        "coroutine",
        "_",
        "X",
        " ",
        "\"",
        "-",
        "--",
        "bs_width",
        "_max",
        "end",
        "param1",
        "0",
        "\u00e9",
        "\U0001F600",
        "\r",
        "\t",
        "[[",
        "'",
        "main",
        "last",
        "math\u00e9abs",
        "log10",
        "(",
        "\n",
        "bs_param10",
        "elseif",
        "math\U0001F600abs",
        "string\nlen",
        "math\rpi",
        QString(QChar(0xd800)),
        QString(QChar(0xdc00)),
        "coroutine.wrap",
        "math.pi",
        "until",
        "while",
    };
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1), count(1, 14);
    for (int n = 0; n < 4000; ++n) {
        QString line;
        for (int k = count(gen); k > 0; --k)
            line += pieces[pick(gen)];
        lines.push_back(line);
    }
    for (const QString& line : lines)
        ASSERT_EQ(Letters(HighlighterBS::KindsByScan(line)), Letters(HighlighterBS::KindsByRules(line)))
            << line.toStdString();
}

TEST(HighlighterBS, FormatsFollowTheModeAtConstruction)
{
    UiApp();
    const struct
    {
        HighlighterBS::TKind kind;
        Qt::GlobalColor light, dark;
        bool bold;
    } cases[] = {
        {HighlighterBS::kInterface, Qt::darkBlue, Qt::cyan, true},
        {HighlighterBS::kKeyword, Qt::darkMagenta, Qt::magenta, true},
        {HighlighterBS::kLibrary, Qt::darkCyan, Qt::cyan, true},
        {HighlighterBS::kString, Qt::darkGreen, Qt::green, false},
        {HighlighterBS::kComment, Qt::gray, Qt::gray, false},
    };
    const bool saved = CDovid::DarkMode();
    for (bool dark : {false, true}) {
        CDovid::SetDarkMode(dark);
        QTextDocument doc;
        HighlighterBS h(&doc);
        CDovid::SetDarkMode(!dark);
        for (const auto& c : cases) {
            const QTextCharFormat& f = h.Format(c.kind);
            EXPECT_EQ(f.foreground(), QBrush(dark ? c.dark : c.light)) << int(c.kind) << dark;
            EXPECT_EQ(f.hasProperty(QTextFormat::FontWeight), c.bold) << int(c.kind);
            if (c.bold) {
                EXPECT_EQ(f.fontWeight(), 700);
            }
        }
        EXPECT_EQ(h.Rules().size(), 99 + 21 + 55 + 2);
        EXPECT_EQ(h.Rules().back().pattern.pattern(), QStringLiteral("--[^\\n]*"));
    }
    CDovid::SetDarkMode(saved);
    EXPECT_EQ(HighlighterBS::InterfaceWords().size(), 99u);
    EXPECT_EQ(HighlighterBS::KeywordWords().size(), 21u);
    EXPECT_EQ(HighlighterBS::LibraryWords().size(), 55u);
}

} // namespace
} // namespace vesk::test
