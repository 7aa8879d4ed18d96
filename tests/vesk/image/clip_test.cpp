/*
 * Runs one table of clipping cases through five clip functions. RunCase picks the branch for a
 * row's kind, builds that function's record or end points from `in`, calls it, and gathers the
 * fields as doubles so that one loop at the end can compare them with `out`. The functions work in
 * place, so the compared values are the ones passed in, as the clip left them.
 */
#include "vesk/image/clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace vesk;

namespace {

enum TKind { kBlt, kFill, kLine, kLine2, kStr };

// One clipping case. `in` and `out` hold the record's fields in declaration order:
// Blt (srcX, srcY, width, height, dstX, dstY); Fill (x, y, width, height); Line and Line2 (x1, y1, x2, y2);
// Str (srcX, srcY, srcWidth, srcHeight, dstX, dstY, dstWidth, dstHeight, then stepX, stepY in out).
// `a` is the source size (or the clip rectangle's width and height at `origin` for lines), `b` the
// destination size. `checkOut` is false where the record's final content is not part of the contract.
struct TCase
{
    const char* what;
    TKind kind;
    TClipSize a, b;
    // A double holds any int exactly, INT_MAX included, so whole and fractional kinds can share
    // the table. Values a row does not list are 0.
    double in[8];
    bool ok;
    double out[10];
    bool checkOut = true;
    bool swapped = false;
    // The defaults are also what a rejected line must report: (-3, 0) to (-1, 4) is taller than
    // wide, yet expects true.
    bool xMajor = true;
    int originX = 0, originY = 0;
};

// Adding an offset to this in int would overflow. The rows that use it expect a plain cut: a fill
// from x 5 in a width of 8 keeps 3.
const double kMax = INT_MAX;
// Used in line and str rows only. The blt and fill branches cast to int, which is undefined for
// NaN.
const double kNaN = NAN;

// clang-format off
const TCase kCases[] = {
    {"blt: source left edge cuts both origins", kBlt, {10, 10}, {20, 20},
     {-3, 0, 10, 10, 5, 5}, true, {0, 0, 7, 10, 8, 5}},
    {"blt: destination left edge", kBlt, {10, 10}, {20, 20},
     {0, 0, 10, 10, -3, 0}, true, {3, 0, 7, 10, 0, 0}},
    {"blt: destination right and bottom", kBlt, {10, 10}, {20, 20},
     {0, 0, 10, 10, 15, 16}, true, {0, 0, 5, 4, 15, 16}},
    {"blt: destination x at the width, unchanged", kBlt, {10, 10}, {20, 20},
     {0, 0, 5, 5, 20, 0}, false, {0, 0, 5, 5, 20, 0}},
    {"blt: width plus destination x is 0, unchanged", kBlt, {10, 10}, {20, 20},
     {0, 0, 5, 5, -5, 0}, false, {0, 0, 5, 5, -5, 0}},
    {"blt: source x at the source width, unchanged", kBlt, {10, 10}, {20, 20},
     {10, 0, 5, 5, 0, 0}, false, {10, 0, 5, 5, 0, 0}},
    {"blt: source entirely left, unchanged", kBlt, {10, 10}, {20, 20},
     {-6, 0, 5, 5, 0, 0}, false, {-6, 0, 5, 5, 0, 0}},
    {"blt: nothing left after the cuts", kBlt, {10, 10}, {20, 20},
     {-5, 0, 5, 5, 0, 0}, false, {}, false},
    {"blt: huge extents do not overflow", kBlt, {10, 10}, {20, 20},
     {0, 0, kMax, kMax, 5, 5}, true, {0, 0, 10, 10, 5, 5}},

    {"fill: top-left cut", kFill, {8, 8}, {}, {-5, -5, 10, 10}, true, {0, 0, 5, 5}},
    {"fill: bottom-right cut", kFill, {8, 8}, {}, {6, 6, 10, 10}, true, {6, 6, 2, 2}},
    {"fill: zero width", kFill, {8, 8}, {}, {0, 0, 0, 5}, false, {0, 0, 0, 5}},
    {"fill: at the right edge", kFill, {8, 8}, {}, {8, 0, 1, 1}, false, {8, 0, 1, 1}},
    {"fill: ends at the left edge", kFill, {8, 8}, {}, {-1, 0, 1, 1}, false, {-1, 0, 1, 1}},
    {"fill: huge width does not overflow", kFill, {8, 8}, {}, {5, 0, kMax, 1}, true, {5, 0, 3, 1}},

    {"line: x-major, minor axis left outside", kLine, {5, 5}, {},
     {-10, 0, 10, 10}, true, {0, 5, 5, 7.5}, true, false, true},
    {"line: y-major, ends exchanged", kLine, {5, 5}, {},
     {4, 10, 4, 0}, true, {4, 0, 4, 5}, true, true, false},
    {"line: tie counts as y-major", kLine, {5, 5}, {},
     {0, 0, 3, 3}, true, {0, 0, 3, 3}, true, false, false},
    {"line: both ends left", kLine, {5, 5}, {}, {-3, 0, -1, 4}, false, {-3, 0, -1, 4}},
    {"line: both ends below", kLine, {5, 5}, {}, {0, 6, 4, 9}, false, {0, 6, 4, 9}},
    {"line: offset rectangle", kLine, {10, 10}, {},
     {0, 12, 40, 12}, true, {10, 12, 20, 12}, true, false, true, 10, 10},
    {"line: NaN end", kLine, {5, 5}, {}, {kNaN, 0, 3, 3}, false, {}, false},

    {"line2: along the left edge", kLine2, {10, 10}, {}, {0, -5, 0, 20}, false, {0, 0, 0, 10}},
    {"line2: fully inside", kLine2, {10, 10}, {}, {1.5, 1.25, 8.75, 3.5}, true, {1.5, 1.25, 8.75, 3.5}},
    {"line2: diagonal through both corners", kLine2, {10, 10}, {}, {-5, -5, 15, 15}, true, {0, 0, 10, 10}},
    {"line2: crossing, truncated", kLine2, {10, 10}, {}, {-4, 2.5, 16, 8.5}, true, {0, 3, 10, 6}},
    {"line2: both above", kLine2, {10, 10}, {}, {0, -1, 5, -3}, false, {0, -1, 5, -3}},
    {"line2: infinite end", kLine2, {10, 10}, {}, {INFINITY, 0, 5, 5}, false, {}, false},

    {"str: destination left cut", kStr, {100, 1}, {50, 1},
     {0, 0, 100, 1, -10, 0, 50, 1}, true, {20, 0, 80, 1, 0, 0, 40, 1, 2, 1}},
    {"str: source left cut moves the destination", kStr, {10, 1}, {100, 1},
     {-10, 0, 20, 1, 0, 0, 40, 1}, true, {0, 0, 20, 1, 20, 0, 20, 1, 0.5, 1}},
    {"str: source right cut", kStr, {10, 10}, {100, 100},
     {0, 0, 20, 10, 0, 0, 40, 20}, true, {0, 0, 20, 10, 0, 0, 20, 20, 0.5, 0.5}},
    {"str: fractional destination aligns the source", kStr, {10, 10}, {100, 100},
     {2, 0, 4, 10, 1.5, 0, 8, 20}, true, {1.75, 0, 4, 10, 1.5, 0, 8, 20, 0.5, 0.5}},
    {"str: destination right of the image", kStr, {10, 10}, {20, 20},
     {0, 0, 10, 10, 20, 0, 10, 10}, false, {}, false},
    {"str: zero destination width", kStr, {10, 10}, {20, 20},
     {0, 0, 10, 10, 0, 0, 0, 10}, false, {}, false},
    {"str: NaN source", kStr, {10, 10}, {20, 20},
     {kNaN, 0, 10, 10, 0, 0, 10, 10}, false, {}, false},
};
// clang-format on

void RunCase(const TCase& c)
{
    SCOPED_TRACE(c.what);
    bool ok = false;
    double got[10] = {};
    int n = 0;
    switch (c.kind) {
    case kBlt: {
        TClipBltInfo r;
        SetClipBltInfo(&r, int(c.in[0]), int(c.in[1]), int(c.in[2]), int(c.in[3]), int(c.in[4]),
                       int(c.in[5]));
        // A cut on one side shifts the other: dstX -3 becomes 0 while srcX goes from 0 to 3 and
        // the width from 10 to 7. The rows marked unchanged check that an early refusal leaves the
        // record as it was.
        ok = ClipBltInfo(&c.a, &c.b, &r);
        double v[] = {double(r.srcX),   double(r.srcY), double(r.width),
                      double(r.height), double(r.dstX), double(r.dstY)};
        n = 6;
        std::copy(v, v + n, got);
        break;
    }
    case kFill: {
        TClipFillInfo f{int(c.in[0]), int(c.in[1]), int(c.in[2]), int(c.in[3])};
        ok = ClipFillInfo(&c.a, &f);
        double v[] = {double(f.x), double(f.y), double(f.width), double(f.height)};
        n = 4;
        std::copy(v, v + n, got);
        break;
    }
    case kLine:
    case kLine2: {
        double x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
        const NRECT rect(c.originX, c.originY, c.a.width, c.a.height);
        if (c.kind == kLine) {
            // Both flags start at the opposite of the expected value, so a call that fails to set
            // one is caught.
            bool swapped = !c.swapped, xMajor = !c.xMajor;
            // The cut follows the major axis alone: (-10, 0) to (10, 10) rises 0.5 per x, so x 0
            // and 5 give y 5 and 7.5, beyond the height of 5. Ends that run backwards are
            // exchanged.
            ok = ClipLine(x1, y1, x2, y2, rect, swapped, xMajor);
            if (c.checkOut) {
                EXPECT_EQ(swapped, c.swapped);
                EXPECT_EQ(xMajor, c.xMajor);
            }
        } else {
            // Cuts both axes and truncates a cut end: (-4, 2.5) to (16, 8.5) meets the sides at y
            // 3.7 and 6.7 and gives 3 and 6, while a line fully inside keeps its fractions. False
            // does not promise untouched ends: the row along the left edge expects false with y
            // cut to 0 and 10.
            ok = ClipLine2(x1, y1, x2, y2, rect);
        }
        got[0] = x1, got[1] = y1, got[2] = x2, got[3] = y2;
        n = 4;
        break;
    }
    case kStr: {
        TClipBltStrInfo r;
        // stepX and stepY are not set here; the call must fill them with source size over
        // destination size, such as 100 / 50 = 2.
        r.srcX = c.in[0], r.srcY = c.in[1], r.srcWidth = c.in[2], r.srcHeight = c.in[3];
        r.dstX = c.in[4], r.dstY = c.in[5], r.dstWidth = c.in[6], r.dstHeight = c.in[7];
        // A cut is carried across by the step. At a step of 0.5, cutting 10 source pixels on the
        // left moves dstX by 20. A dstX of 1.5 pulls srcX back from 2 by 0.5 * 0.5 to 1.75. A
        // source cut shortens dstWidth but leaves srcWidth as given.
        ok = ClipBltStrInfo(&c.a, &c.b, &r);
        double v[] = {r.srcX, r.srcY,     r.srcWidth,  r.srcHeight, r.dstX,
                      r.dstY, r.dstWidth, r.dstHeight, r.stepX,     r.stepY};
        n = 10;
        std::copy(v, v + n, got);
        break;
    }
    }
    EXPECT_EQ(ok, c.ok);
    if (c.checkOut) {
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(got[i], c.out[i]) << "field " << i;
    }
}

} // namespace

TEST(Clip, TableOfEdgeCases)
{
    for (const TCase& c : kCases)
        RunCase(c);
}
