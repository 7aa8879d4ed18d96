/*
 * Checks the reading of SVG path text in two stages: the splitting into tokens, and the building
 * of Bezier sides from them. The path tests compare all four control values of each side in x and
 * y, then the subpath grouping through the exported vertices. The last two tests feed damaged or
 * shortened text and require that the sides read so far remain usable. The supported syntax is
 * narrower than SVG's own, so the tables also record what is refused.
 */
#include "vesk/geometry/svg_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;
using Tokens = std::vector<std::string>;

// One side as its x and y control values.
struct Side
{
    double x[4];
    double y[4];
};

// A straight side is stored as a cubic whose inner controls coincide with its ends.
Side Line(double x0, double y0, double x1, double y1)
{
    return {{x0, x0, x1, x1}, {y0, y0, y1, y1}};
}

Tokens Parse(const std::string& text)
{
    Tokens tokens;
    CBezierPath::SVG_Parse(text, tokens);
    return tokens;
}

} // namespace

TEST(SvgPath, Tokenizer)
{
    // A number ends where a second dot or a minus sign begins the next, so 1.5.5 gives 1.5 and .5.
    // A plus sign merely separates, and e counts as a letter, so exponents fall apart into three
    // tokens. The text holding a NUL is built with its length of 7, since otherwise the string
    // would already stop there.
    const struct
    {
        std::string text;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {" ,\t+ ", {}},
        {"M0,0 10-5", {"M", "0", "0", "10", "-5"}},
        {"1.5.5", {"1.5", ".5"}},
        {"-.5", {"-.5"}},
        {"--5", {"-", "-5"}},
        {"+5", {"5"}},
        {"1e5", {"1", "e", "5"}},
        {"L3z", {"L", "3", "z"}},
        {std::string("M 1\0L 2", 7), {"M", "1"}}, // a NUL ends the text
        {"\x80\xff"
         "7",
         {"7"}}, // other bytes only separate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.text), c.tokens) << c.text;
}

TEST(SvgPath, PathsGiveTheirSides)
{
    // S and T mirror the previous control about the current point: after Q with control (5, 10)
    // and end (10, 0), T uses (2 * 10 - 5, 2 * 0 - 10) = (15, -10). An unsupported command such as
    // A returns false but keeps the sides before it. In the row with leftover numbers, 3 pairs
    // with the 4 after L, and the 5 stays unused. After Z, drawing resumes from the start of the
    // subpath.
    const struct
    {
        const char* text;
        bool result;
        std::vector<Side> sides;
    } cases[] = {
        {"M 0 0 L 10 0 L 10 10 Z", true, {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 0)}},
        {"M0,0 10,0 10,10", true, {Line(0, 0, 10, 0), Line(10, 0, 10, 10)}},
        {"m 5 5 10 0", true, {Line(5, 5, 15, 5)}},
        {"M 0 0 H 10 V 10 h -10 z",
         true,
         {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0)}},
        {"M 0 0 C 0 10 10 10 10 0 S 20 -10 20 0",
         true,
         {{{0, 0, 10, 10}, {0, 10, 10, 0}}, {{10, 10, 20, 20}, {0, -10, -10, 0}}}},
        {"M 0 0 Q 5 10 10 0", true, {{{0, 5, 5, 10}, {0, 10, 10, 0}}}},
        {"M 0 0 Q 5 10 10 0 T 20 0",
         true,
         {{{0, 5, 5, 10}, {0, 10, 10, 0}}, {{10, 15, 15, 20}, {0, -10, -10, 0}}}},
        {"M 10 10 c 1 2 3 4 5 6 s 1 1 2 2",
         true,
         {{{10, 11, 13, 15}, {10, 12, 14, 16}}, {{15, 17, 16, 17}, {16, 18, 17, 18}}}},
        {"l 3 4 l 3 4", true, {Line(0, 0, 3, 4), Line(3, 4, 6, 8)}}, // relative to the origin
        {"M 0 0 L 10 10 A 5 5 0 0 1 20 20 L 30 30", false, {Line(0, 0, 10, 10)}},
        {"M 0 0 L 1e2 5", false, {}},
        // Left-over numbers join the next group, also across a command letter.
        {"M 1 2 3 L 4 5", true, {Line(1, 2, 3, 4)}},
        {"M 0 0 L 5 5 Z L 2 0", true, {Line(0, 0, 5, 5), Line(5, 5, 0, 0), Line(0, 0, 2, 0)}},
        {"", false, {}},
        {" , ", false, {}},
        {"X 1 2", false, {}},
    };
    for (const auto& c : cases) {
        CBezierPath path;
        path.AddL(99, 99); // whatever the path held before is cleared
        EXPECT_EQ(path.SVG_Path(c.text), c.result) << c.text;
        // The count must match before the loop, which uses the path's length to index the expected
        // sides.
        ASSERT_EQ(path.Num(), static_cast<int>(c.sides.size())) << c.text;
        for (int i = 0; i < path.Num(); ++i) {
            const CBezier& x = *path.X(i);
            const CBezier& y = *path.Y(i);
            EXPECT_EQ((std::vector<double>{x.c0, x.c1, x.c2, x.c3}),
                      (std::vector<double>(c.sides[i].x, c.sides[i].x + 4)))
                << c.text << " side " << i;
            EXPECT_EQ((std::vector<double>{y.c0, y.c1, y.c2, y.c3}),
                      (std::vector<double>(c.sides[i].y, c.sides[i].y + 4)))
                << c.text << " side " << i;
        }
    }
}

TEST(SvgPath, SubpathsAndClose)
{
    CBezierPath path;
    ASSERT_TRUE(path.SVG_Path("M 0 0 L 10 0 L 10 10 Z M 20 20 l 5 0"));
    std::vector<List> lists;
    path.ExportVertex(lists);
    ASSERT_EQ(lists.size(), 2u);
    // The closed subpath repeats its starting point at the end; the open one does not.
    EXPECT_EQ(lists[0], (List{P(0, 0), P(10, 0), P(10, 10), P(0, 0)}));
    EXPECT_EQ(lists[1], (List{P(20, 20), P(25, 20)}));
    EXPECT_TRUE(path.ManyPath());
}

TEST(SvgPath, MalformedNumbersEndThePathCleanly)
{
    // A lone minus, a lone dot and a number of 401 digits are tokens without a usable value. Each
    // makes the call return false, while the side completed earlier survives.
    const struct
    {
        std::string text;
        int sides;
    } cases[] = {
        {"M 0 0 L 10 0 L - 5", 1},
        {"M 0 0 L 10 0 . 5", 1},
        {"M 0 0 L 10 0 L 1" + std::string(400, '0') + " 5", 1}, // beyond the range of a double
        {"M - 0", 0},
    };
    for (const auto& c : cases) {
        CBezierPath path;
        EXPECT_FALSE(path.SVG_Path(c.text)) << c.text;
        EXPECT_EQ(path.Num(), c.sides) << c.text;
    }
}

TEST(SvgPath, EveryTruncationReadsCleanly)
{
    const std::string full =
        "M 10.5 -3 C 1 2 3 4 5 6 s 7 8 9 10 Q 1 1 2 2 t 3 3 H 4 v -5 L .5 .25 z m 1 1 h 2";
    CBezierPath whole;
    ASSERT_TRUE(whole.SVG_Path(full));
    // Runs from the empty text to the full one, so a cut falls inside numbers and after command
    // letters too.
    for (size_t n = 0; n <= full.size(); ++n) {
        CBezierPath path;
        // The result is ignored because some prefixes are valid paths and others are not. What
        // must hold for either is that the side lists and the flags keep equal lengths and the
        // points stay finite.
        path.SVG_Path(full.substr(0, n));
        EXPECT_LE(path.Num(), whole.Num()) << n;
        EXPECT_EQ(path.xSides.size(), path.ySides.size());
        EXPECT_EQ(path.subpathFlags.size(), path.xSides.size());
        List all;
        path.ExportVertex(all);
        for (const P& p : all) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << n;
        }
    }
}
