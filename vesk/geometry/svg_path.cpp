/*
 * Turns path text into Bezier sides in three stages: the text is cut into letters and number
 * tokens, a letter selects the current command, and numbers gather until that command has enough
 * of them to run. The lowercase handlers offset their numbers by currentPoint, and the smooth
 * curves also look back at the side added last, so commands have to run in text order. SVG_Path
 * drives all of this, and a false result can still leave a partly built path behind.
 */
#include "vesk/geometry/svg_path.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// A number token as a finite double; false for texts the conversion refuses (a lone '-' or '.') and for
// values out of range.
bool ReadNumber(const std::string& token, double& value)
{
    // Converting into a local leaves the caller's value untouched when the token is refused or the
    // result is not finite.
    double v = 0;
    if (!boost::conversion::try_lexical_convert(token, v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

} // namespace

// Clearing bit 0x20 folds lowercase onto uppercase. The subtraction is unsigned, so characters
// below 'A' wrap to huge values and one comparison covers both ends of the range.
bool CBezierPath::IsAlphabet(char c)
{
    return (static_cast<unsigned>(static_cast<unsigned char>(c) & ~0x20u) - 'A') < 26u;
}

// Tells whether c may continue the current token. A minus counts only as the first character, so
// it also starts a new number; dots are merely counted here, and the caller decides when there are
// too many.
bool CBezierPath::IsNumber(char c, bool first, int& dots)
{
    if (c >= '0' && c <= '9') return true;
    if (c == '.') {
        ++dots;
        return true;
    }
    if (c == '-') return first;
    return false;
}

// Needs no separators where the characters themselves show the boundary: "M10-5.5.5" gives M, 10,
// -5.5 and .5. Tokens are appended, so the list should start empty.
void CBezierPath::SVG_Parse(const std::string& text, std::vector<std::string>& tokens)
{
    // Without a NUL, find returns npos, the largest size_t, and the minimum falls back to the text
    // size.
    const size_t end = std::min(text.size(), text.find('\0'));
    size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (IsAlphabet(c)) {
            tokens.emplace_back(1, c);
            ++i;
            continue;
        }
        int dots = 0;
        if (!IsNumber(c, true, dots)) {
            ++i; // spaces, commas, '+' and any other byte only separate tokens
            continue;
        }
        size_t j = i + 1;
        // IsNumber must run before the dots test because it does the counting. A second dot stops
        // the token without being consumed, and the next pass begins a new number there with dots
        // back at 0.
        while (j < end && IsNumber(text[j], false, dots) && dots <= 1)
            ++j;
        tokens.emplace_back(text, i, j - i);
        i = j;
    }
}

// Writes its outputs only for letters it knows, so the caller has to preset None and false to
// recognise the rest. Arcs report None on purpose, which makes SVG_Path stop.
void CBezierPath::SVG_Command(const std::string& token, TSVGCommand& command, bool& relative)
{
    if (token.size() != 1) return;
    const char c = token[0];
    const bool lower = c >= 'a' && c <= 'z';
    switch (c | 0x20) {
    case 'm':
        command = TSVGCommand::Move;
        break;
    case 'l':
        command = TSVGCommand::Line;
        break;
    case 'h':
        command = TSVGCommand::Horizontal;
        break;
    case 'v':
        command = TSVGCommand::Vertical;
        break;
    case 'c':
        command = TSVGCommand::Cubic;
        break;
    case 's':
        command = TSVGCommand::SmoothCubic;
        break;
    case 'q':
        command = TSVGCommand::Quadratic;
        break;
    case 't':
        command = TSVGCommand::SmoothQuadratic;
        break;
    case 'z':
        command = TSVGCommand::Close;
        return;
    case 'a':
        command = TSVGCommand::None;
        if (lower) relative = true;
        return;
    default:
        return;
    }
    relative = lower;
}

// Runs the command once enough numbers are waiting and returns true only then. None and Close take
// no numbers and always return false.
bool CBezierPath::SVG_CheckNum(TSVGCommand command, bool relative, std::vector<double>& numbers)
{
    size_t need = 0;
    switch (command) {
    case TSVGCommand::Move:
    case TSVGCommand::Line:
    case TSVGCommand::SmoothQuadratic:
        need = 2;
        break;
    case TSVGCommand::Horizontal:
    case TSVGCommand::Vertical:
        need = 1;
        break;
    case TSVGCommand::Cubic:
        need = 6;
        break;
    case TSVGCommand::SmoothCubic:
    case TSVGCommand::Quadratic:
        need = 4;
        break;
    case TSVGCommand::None:
    case TSVGCommand::Close:
        return false;
    }
    if (numbers.size() < need) return false;
    const double* v = numbers.data();
    switch (command) {
    case TSVGCommand::Move:
        if (relative)
            SVG_m(v[0], v[1]);
        else
            SVG_M(v[0], v[1]);
        break;
    case TSVGCommand::Line:
        if (relative)
            SVG_l(v[0], v[1]);
        else
            SVG_L(v[0], v[1]);
        break;
    case TSVGCommand::Horizontal:
        if (relative)
            SVG_h(v[0]);
        else
            SVG_H(v[0]);
        break;
    case TSVGCommand::Vertical:
        if (relative)
            SVG_v(v[0]);
        else
            SVG_V(v[0]);
        break;
    case TSVGCommand::Cubic:
        if (relative)
            SVG_c(v[0], v[1], v[2], v[3], v[4], v[5]);
        else
            SVG_C(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    case TSVGCommand::SmoothCubic:
        if (relative)
            SVG_s(v[0], v[1], v[2], v[3]);
        else
            SVG_S(v[0], v[1], v[2], v[3]);
        break;
    case TSVGCommand::Quadratic:
        if (relative)
            SVG_q(v[0], v[1], v[2], v[3]);
        else
            SVG_Q(v[0], v[1], v[2], v[3]);
        break;
    case TSVGCommand::SmoothQuadratic:
        if (relative)
            SVG_t(v[0], v[1]);
        else
            SVG_T(v[0], v[1]);
        break;
    case TSVGCommand::None:
    case TSVGCommand::Close:
        break;
    }
    // Emptying the list while the command stays selected lets one letter serve several groups: "L
    // 1 2 3 4" draws two lines.
    numbers.clear();
    return true;
}

bool CBezierPath::SVG_Path(const std::string& text)
{
    Clear();
    std::vector<std::string> tokens;
    SVG_Parse(text, tokens);
    if (tokens.empty()) return false;
    TSVGCommand command = TSVGCommand::None;
    bool relative = false;
    std::vector<double> numbers;
    for (const std::string& token : tokens) {
        if (IsAlphabet(token[0])) {
            // Reset before the lookup, as SVG_Command leaves both values alone for an unknown
            // letter and the previous command would otherwise live on.
            command = TSVGCommand::None;
            relative = false;
            SVG_Command(token, command, relative);
            if (command == TSVGCommand::None) return false; // arcs and unknown letters end the path
            // Closing takes no numbers, so it runs at the letter itself instead of waiting for
            // SVG_CheckNum.
            if (command == TSVGCommand::Close) SVG_Z();
            continue;
        }
        double value = 0;
        if (!ReadNumber(token, value)) return false; // a malformed number ends the path; what was built stays
        numbers.push_back(value);
        // Further pairs after a move-to are line-tos.
        if (SVG_CheckNum(command, relative, numbers) && command == TSVGCommand::Move)
            command = TSVGCommand::Line;
    }
    return true;
}

// The second control point of the side added last, or the current point while the path has no side.
CVector2<double> CBezierPath::LastControl() const
{
    if (xSides.empty()) return currentPoint;
    return TPoint(xSides.back().c2, ySides.back().c2);
}

void CBezierPath::SVG_M(double x, double y)
{
    SetM(x, y);
}

void CBezierPath::SVG_m(double x, double y)
{
    SetM(x + currentPoint.x, y + currentPoint.y);
}

void CBezierPath::SVG_L(double x, double y)
{
    AddL(x, y);
}

void CBezierPath::SVG_l(double x, double y)
{
    AddL(x + currentPoint.x, y + currentPoint.y);
}

void CBezierPath::SVG_H(double x)
{
    AddL(x, currentPoint.y);
}

void CBezierPath::SVG_h(double x)
{
    AddL(x + currentPoint.x, currentPoint.y);
}

void CBezierPath::SVG_V(double y)
{
    AddL(currentPoint.x, y);
}

void CBezierPath::SVG_v(double y)
{
    AddL(currentPoint.x, y + currentPoint.y);
}

void CBezierPath::SVG_C(double x1, double y1, double x2, double y2, double x, double y)
{
    AddC(x1, y1, x2, y2, x, y);
}

// All three points are offset from the point where the curve starts, not from one another: at (10,
// 10), the numbers 1 2 3 4 5 6 become (11, 12), (13, 14) and (15, 16).
void CBezierPath::SVG_c(double x1, double y1, double x2, double y2, double x, double y)
{
    const TPoint c = currentPoint;
    AddC(x1 + c.x, y1 + c.y, x2 + c.x, y2 + c.y, x + c.x, y + c.y);
}

// The first control point is the previous one mirrored through the current point, which keeps the
// tangent direction across the joint: current (10, 10) and previous control (8, 7) give (12, 13).
// With no side yet, LastControl returns the current point and the mirror image falls on it too.
void CBezierPath::SVG_S(double x2, double y2, double x, double y)
{
    const TPoint c = currentPoint;
    const TPoint p = LastControl();
    AddC(2 * c.x - p.x, 2 * c.y - p.y, x2, y2, x, y);
}

// Only the given points are made absolute here; SVG_S works out the mirrored one, which is
// absolute already.
void CBezierPath::SVG_s(double x2, double y2, double x, double y)
{
    const TPoint c = currentPoint;
    SVG_S(x2 + c.x, y2 + c.y, x + c.x, y + c.y);
}

void CBezierPath::SVG_Q(double x1, double y1, double x, double y)
{
    AddC(x1, y1, x1, y1, x, y);
}

void CBezierPath::SVG_q(double x1, double y1, double x, double y)
{
    const TPoint c = currentPoint;
    AddC(x1 + c.x, y1 + c.y, x1 + c.x, y1 + c.y, x + c.x, y + c.y);
}

void CBezierPath::SVG_T(double x, double y)
{
    const TPoint c = currentPoint;
    const TPoint p = LastControl();
    const double rx = 2 * c.x - p.x;
    const double ry = 2 * c.y - p.y;
    AddC(rx, ry, rx, ry, x, y);
}

void CBezierPath::SVG_t(double x, double y)
{
    const TPoint c = currentPoint;
    SVG_T(x + c.x, y + c.y);
}

// After closing, the next relative command counts from the start of the outline, whatever point
// was drawn last.
void CBezierPath::SVG_Z()
{
    AddL(startPoint.x, startPoint.y);
    currentPoint = startPoint;
}

} // namespace vesk
