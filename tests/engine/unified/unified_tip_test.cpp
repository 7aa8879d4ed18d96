/*
 * Pins down the data side of a brush stroke and its tips: the words that stand for enum values,
 * the defaults, what a clear or reset keeps, tip list edits, and the state derived from them.
 * Tests change public fields or call setters, run one operation, then compare the whole visible
 * result, including what must stay untouched. Textures are borrowed images: the caller supplies
 * the source plus two targets, and the stroke fills those with a scaled copy and its inverse. Edit
 * ids come from one counter shared by all strokes, so tests compare them with an earlier reading
 * or with 0, not with fixed numbers.
 */
#include "engine/unified/unified_settings.h"
#include "engine/unified/unified_tip.h"

#include "vesk/color/color_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

using namespace vesk;

namespace {

// Pairs a word table with its complete expected content. The table is held by reference, so an
// entry borrows it and must not outlive it.
struct TNamedTable
{
    const char* name;
    const CWordTable& table;
    std::vector<std::pair<int, std::string>> want;
};

std::vector<TNamedTable> AllTables()
{
    using T = CBrushUnifiedTip;
    using S = CBrushUnifiedStroke;
    using U = CBrushUnified;
    // Each list has to be complete, because its length is compared with the table's count.
    // Anti-aliasing and erase-through start at 1, so 0 has no word there; the other tables start
    // at 0.
    return {
        {"tip type", T::TypeTable(), {{0, "empty"}, {1, "circle"}, {2, "bmp"}, {3, "path"}}},
        {"rotation", T::RotTable(), {{0, "none"}, {1, "along"}, {2, "azimuth"}}},
        {"draw colour",
         T::DrawColorTable(),
         {{0, "fore"}, {1, "bg"}, {2, "spec"}, {3, "mat"}, {4, "grad"}, {5, "trans"}}},
        {"merge", S::MergeTable(), {{0, "normal"}, {1, "clipping"}, {2, "mask"}, {3, "stencil"}}},
        {"draw", S::DrawTable(), {{0, "normal"}, {1, "roller"}}},
        {"mix colour", S::MixColorTable(), {{0, "none"}, {1, "wc"}, {2, "smudge"}, {3, "blur"}}},
        {"tip index",
         S::TipIndexTable(),
         {{0, "repeat"}, {1, "pad"}, {2, "reflect"}, {3, "random"}, {4, "shuffle"}, {5, "input"}}},
        {"tip order", S::TipOrderTable(), {{0, "ascend"}, {1, "descend"}}},
        {"anti-aliasing", S::AATable(), {{1, "on"}, {2, "off"}}},
        {"texture op", S::TextureOpTable(), {{0, "mul"}, {1, "sub"}, {2, "mul2"}}},
        {"path rule", CStrokePath::RuleTable(), {{0, "evenOdd"}, {1, "nonZero"}}},
        {"dest", U::DestTable(), {{0, "mono"}, {1, "color"}, {2, "layer"}}},
        {"order", U::OrderTable(), {{0, "above"}, {1, "below"}}},
        {"erase-through", U::EraseThroughTypeTable(), {{1, "folder"}, {2, "selected"}}},
    };
}

} // namespace

TEST(BrushUnifiedWords, EveryTableRoundTripsExactly)
{
    for (const TNamedTable& t : AllTables()) {
        SCOPED_TRACE(t.name);
        // A word added to a table without a matching entry here stops the test at this point,
        // before the pairs are compared.
        ASSERT_EQ(t.table.count, int(t.want.size()));
        for (const auto& [value, word] : t.want) {
            EXPECT_EQ(t.table.Word(value), word);
            // -7 is a value none of the tables hold, so a Find that reports success without
            // writing its output is caught by the next comparison.
            int32_t v = -7;
            EXPECT_TRUE(t.table.Find(word, &v));
            EXPECT_EQ(v, value);
            // Lookup is exact: raising the first letter ("circle" to "Circle") or adding a
            // trailing space must already make it fail.
            std::string upper = word;
            upper[0] = char(std::toupper(upper[0]));
            EXPECT_FALSE(t.table.Find(upper, &v)) << upper;
            EXPECT_FALSE(t.table.Find(word + " ", &v));
        }
        // Starts again from the marker, because the loop above left v at a real value. After four
        // misses it must still be -7: a failed Find leaves its output alone, which lets setters
        // pass a field's current value through unknown words.
        int32_t v = -7;
        for (const char* unknown : {"", "Smooth", "Clipping", "unknown"})
            EXPECT_FALSE(t.table.Find(unknown, &v)) << unknown;
        EXPECT_EQ(v, -7);
        // Values outside a table, negative ones included, give an empty string and not a null
        // pointer, so callers can use the result as text directly.
        EXPECT_STREQ(t.table.Word(99), "");
        EXPECT_STREQ(t.table.Word(-1), "");
    }
}

TEST(BrushUnifiedWords, FieldsTakeKnownWordsAndKeepTheirValueOtherwise)
{
    CBrushUnifiedStroke s;
    s.SetMerge("Clipping");
    EXPECT_EQ(s.Merge(), CBrushUnifiedStroke::kMergeNormal);
    s.SetMerge("clipping");
    EXPECT_EQ(s.Merge(), CBrushUnifiedStroke::kMergeClipping);
    // Repeated with a non-default value in place, since the first miss could not tell "keep the
    // value" from "fall back to normal".
    s.SetMerge("Smooth");
    EXPECT_EQ(s.Merge(), CBrushUnifiedStroke::kMergeClipping);
    s.SetMerge(CBrushUnifiedStroke::kMergeStencil);
    EXPECT_EQ(s.MergeString(), "stencil");

    s.SetTipIndex("shuffle");
    EXPECT_EQ(s.tipIndex, 4);
    EXPECT_EQ(s.TipIndexString(), "shuffle");
    s.tipOrder = 1;
    EXPECT_EQ(s.TipOrderString(), "descend");
    s.SetDraw("roller");
    EXPECT_TRUE(s.DrawRoller());
    s.SetDrawColor("grad");
    EXPECT_TRUE(s.DrawColorGrad());
    s.SetMixColor("wc");
    EXPECT_TRUE(s.MixColorWC());
    s.SetAA("off");
    EXPECT_EQ(s.aa, 2);
    // 0 is a usable anti-aliasing value without a word, so it reads back as empty text. GetAA then
    // follows its argument.
    s.aa = 0;
    EXPECT_EQ(s.AAString(), "");
    s.SetTextureOp("mul2");
    EXPECT_EQ(s.textureOp, 2);

    CBrushUnifiedTip t;
    t.SetType("bmp");
    EXPECT_TRUE(t.TypeBmp());
    t.SetType("Path");
    EXPECT_TRUE(t.TypeBmp());
    // A value outside the enum is stored as it is and gives empty text; nothing clamps it to a
    // known type.
    t.type = CBrushUnifiedTip::TType(9);
    EXPECT_EQ(t.TypeString(), "");
    t.SetRotType("azimuth");
    EXPECT_TRUE(t.RotAzimuth());
    t.SetDrawColor("trans");
    EXPECT_TRUE(t.DrawColorTrans());
    t.path.SetRule("nonZero");
    EXPECT_EQ(t.path.Rule(), 1);
    t.path.SetRule("nonzero");
    EXPECT_EQ(t.path.Rule(), 1);
}

// Clear resets a tip except for two things: the path, both its text and its enabled state, and the
// colour space of the jitter. The jitter amounts do go back to 0. The test moves fields off their
// defaults first, so a skipped reset shows.
TEST(BrushUnifiedTip, DefaultsAndClearKeepPathAndJitterSpace)
{
    CBrushUnifiedTip t;
    EXPECT_TRUE(t.TypeCircle());
    EXPECT_TRUE(t.DrawColorStroke());
    EXPECT_TRUE(t.RotAlong());
    EXPECT_EQ(t.weight, 10);
    EXPECT_EQ(t.softEdgeKind, 1);
    EXPECT_EQ(t.colorSpec, UIColorHighlight());
    EXPECT_EQ(t.path.SVGPath(), CStrokePath::PathDefault());
    EXPECT_FALSE(t.path.Enabled());

    t.type = CBrushUnifiedTip::kTypePath;
    t.file = L"tip.png";
    t.path.Set(CStrokePath::PathRect());
    t.opacity = 40;
    t.rotDeg = 30;
    t.softEdge = true;
    t.colorJitter.space = CBrushColorOfs::SpaceHLS;
    t.colorJitter.hue = 20;
    t.colorSpec = TBpp32(1, 2, 3, 4);
    t.Clear();
    EXPECT_TRUE(t.TypeCircle());
    EXPECT_TRUE(t.file.empty());
    EXPECT_EQ(t.opacity, 100);
    EXPECT_EQ(t.rotDeg, 0);
    EXPECT_FALSE(t.softEdge);
    EXPECT_EQ(t.colorSpec, UIColorHighlight());
    EXPECT_EQ(t.colorJitter.hue, 0);
    EXPECT_EQ(t.colorJitter.space, CBrushColorOfs::SpaceHLS);
    EXPECT_EQ(t.path.SVGPath(), CStrokePath::PathRect());
    EXPECT_TRUE(t.path.Enabled());

    t.rotType = CBrushUnifiedTip::kRotNone;
    t.rotRandomPer = 5;
    t.rotStrokeRandomPer = 6;
    // ClearRot goes back to the default rotation kind, which is along the stroke and not none, and
    // zeroes both random amounts.
    t.ClearRot();
    EXPECT_TRUE(t.RotAlong());
    EXPECT_EQ(t.rotRandomPer + t.rotStrokeRandomPer, 0);
}

// Every field is first given a value that differs from its cleared one, so both halves below mean
// something: kept fields must still hold the odd value, reset ones must not. A field added to the
// stroke belongs in one of the two groups.
TEST(BrushUnifiedStroke, ClearKeepsExactlyTheListedFields)
{
    CStrokeMaterialMulti materials;
    CImage8 tex(4, 4), tex2, tex2Inv;
    CBrushUnifiedStroke s;
    s.SetEnabled(true);
    s.merge = CBrushUnifiedStroke::kMergeMask;
    s.blend = kBlendScreen;
    s.draw = CBrushUnifiedStroke::kDrawRoller;
    s.drawColor = CBrushUnifiedTip::kColorMat;
    s.interval = 3;
    s.tips[0].path.Set(CStrokePath::PathDiamond());
    s.tips[0].colorJitter.space = CBrushColorOfs::SpaceHLS;
    s.tips[0].opacity = 5;
    s.TipAdd()->file = L"b.png";
    s.SetMaterial(&materials);
    s.opacity = 0.5;
    s.sizeControl.enabled[CBrushInputControl::SourcePressure] = false;
    s.sizeControl.enabled[CBrushInputControl::SourceSpeed] = true;
    // Inverting makes the curve non-linear, which serves below as the trace that Clear left this
    // curve alone.
    s.sizeControl.curves[CBrushInputControl::SourcePressure].Invert();
    s.ofsControl.enabled[CBrushInputControl::SourceSpeed] = true;
    s.wcMixControl.enabled[CBrushInputControl::SourcePressure] = true;
    s.scatter = true;
    s.colorOfs.space = CBrushColorOfs::SpaceHLS;
    s.colorOfs.hue = 33;
    s.colorJitter.space = CBrushColorOfs::SpaceHLS;
    s.colorJitter.light = 12;
    s.pressureMul = 1.5;
    s.tipShuffle = {1, 0};
    s.textureFile = L"paper.png";
    s.SetTexture(&tex, &tex2, &tex2Inv);
    s.textureOp = 0;
    s.textureSizeMul = 2;
    // Guards the check for 0 after Clear: it would prove nothing if SetTexture had not handed out
    // an id.
    ASSERT_NE(s.textureEditId, 0);

    s.Clear();
    // kept
    EXPECT_TRUE(s.Enabled());
    EXPECT_EQ(s.tips[0].path.SVGPath(), CStrokePath::PathDiamond());
    EXPECT_TRUE(s.tips[0].path.Enabled());
    EXPECT_EQ(s.tips[0].colorJitter.space, CBrushColorOfs::SpaceHLS);
    EXPECT_EQ(s.colorJitter.space, CBrushColorOfs::SpaceHLS);
    EXPECT_EQ(s.colorOfs.space, CBrushColorOfs::SpaceHLS);
    // The offset survives whole, hue included, whereas the jitter beside it keeps its space and
    // loses its amounts.
    EXPECT_EQ(s.colorOfs.hue, 33);
    // pressure switched on, the rest of these controls left
    EXPECT_TRUE(s.sizeControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(s.sizeControl.enabled[CBrushInputControl::SourceSpeed]);
    EXPECT_FALSE(s.sizeControl.curves[CBrushInputControl::SourcePressure].linear);
    // reset
    EXPECT_FALSE(s.ofsControl.enabled[CBrushInputControl::SourceSpeed]);
    EXPECT_FALSE(s.wcMixControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_FALSE(s.wcMixControl.curves[CBrushInputControl::SourcePressure].linear); // inverted
    EXPECT_EQ(s.merge, CBrushUnifiedStroke::kMergeNormal);
    EXPECT_EQ(s.blend, kBlendNormal);
    EXPECT_TRUE(s.DrawNormal());
    EXPECT_TRUE(s.DrawColorFore());
    EXPECT_EQ(s.interval, 0.1);
    // The added tip is gone and the first one is cleared in place, which is why its path and
    // jitter space survive but its opacity returns to 100.
    ASSERT_EQ(s.TipNum(), 1);
    EXPECT_EQ(s.tips[0].opacity, 100);
    EXPECT_EQ(s.Material(), nullptr);
    EXPECT_EQ(s.opacity, 1.0);
    EXPECT_FALSE(s.scatter);
    EXPECT_EQ(s.colorJitter.light, 0);
    EXPECT_EQ(s.pressureMul, 1.0);
    EXPECT_TRUE(s.tipShuffle.empty());
    EXPECT_EQ(s.textureEditId, 0);
    EXPECT_EQ(s.texture2EditId, 0);
    EXPECT_TRUE(s.textureFile.empty());
    EXPECT_EQ(s.Texture(), nullptr);
    EXPECT_EQ(s.Texture2(), nullptr);
    EXPECT_EQ(s.Texture2Inv(), nullptr);
    EXPECT_EQ(s.textureOp, 1);
    EXPECT_EQ(s.textureSizeMul, 1.0);
    EXPECT_EQ(s.specColor, UIColorHighlight());
    EXPECT_EQ(s.grad.AnchorNum(), 2);
    EXPECT_TRUE(s.grad.GetName().empty());
}

TEST(BrushUnifiedStroke, NewLayerDefaults)
{
    CBrushUnifiedStroke s;
    EXPECT_FALSE(s.Enabled());
    ASSERT_EQ(s.TipNum(), 1);
    EXPECT_TRUE(s.opacityControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(s.sizeControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(s.gradControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(s.tipIndexControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_FALSE(s.ofsControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(s.ofsControl.curves[CBrushInputControl::SourcePressure].linear);
    EXPECT_FALSE(s.textureEffectControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_FALSE(s.textureEffectControl.curves[CBrushInputControl::SourcePressure].linear);
    // The texture switch is on by default even with no image set, so callers must test the image
    // pointer as well.
    EXPECT_TRUE(s.TextureEnabled());
    EXPECT_EQ(s.Texture(), nullptr);
    EXPECT_EQ(s.textureEffect, 0.5);
    EXPECT_EQ(s.wcAround, 70);
    EXPECT_EQ(s.wcBrush, 30);
    EXPECT_EQ(s.scatterPointDensityPer, 150);
    EXPECT_TRUE(s.gradMap32.entries.empty());
    // With no image to scale, an update does nothing and uses up no edit id.
    s.UpdateTexture();
    EXPECT_EQ(s.textureEditId, 0);
    EXPECT_EQ(s.texture2EditId, 0);
}

// Covers both modes of one reset: false restores the settings but keeps the file name and the
// three image pointers, true drops those as well.
TEST(BrushUnifiedStroke, ResetTextureKeepsOrDropsTheFile)
{
    CImage8 tex(2, 2), tex2, tex2Inv;
    CBrushUnifiedStroke s;
    s.textureFile = L"grain.png";
    s.SetTexture(&tex, &tex2, &tex2Inv);
    s.textureEnabled = false;
    s.textureTarget = 1;
    s.textureOp = 2;
    s.textureEffect = 0.9;
    s.textureEffectControl.Clear();
    s.textureInvert = s.textureInvertErasing = s.textureRandomOfs = true;
    s.textureSizeMul = 3;
    s.textureBrightness = 10;
    s.textureContrast = -10;

    s.ResetTexture(false);
    EXPECT_EQ(s.textureFile, L"grain.png");
    EXPECT_EQ(s.Texture(), &tex);
    EXPECT_EQ(s.Texture2Inv(), &tex2Inv);
    EXPECT_TRUE(s.textureEnabled);
    EXPECT_EQ(s.textureTarget, 0);
    EXPECT_EQ(s.textureOp, 1);
    EXPECT_EQ(s.textureEffect, 0.5);
    // The default effect curve is the inverted one, so a reset has to bring back a non-linear
    // curve, not a plain linear one.
    EXPECT_FALSE(s.textureEffectControl.curves[0].linear);
    EXPECT_FALSE(s.textureInvert || s.textureInvertErasing || s.textureRandomOfs);
    EXPECT_EQ(s.textureSizeMul, 1.0);
    EXPECT_EQ(s.textureBrightness + s.textureContrast, 0);

    // Dropping the texture must not draw a new number from the shared counter.
    const int64_t before = CBrushUnifiedStroke::g_textureEditID.load();
    s.ResetTexture(true);
    EXPECT_TRUE(s.textureFile.empty());
    EXPECT_EQ(s.Texture(), nullptr);
    EXPECT_EQ(s.Texture2(), nullptr);
    EXPECT_EQ(CBrushUnifiedStroke::g_textureEditID.load(), before);
}

TEST(BrushUnifiedStroke, TipListOperations)
{
    CBrushUnifiedStroke s;
    // The last remaining tip cannot be removed, so a stroke keeps at least one through this call.
    s.TipRemove(0);
    EXPECT_EQ(s.TipNum(), 1);

    s.TipExpand(0, 1);
    EXPECT_EQ(s.TipNum(), 1);
    s.tips[0].file = L"doc.vp";
    s.tips[0].opacity = 60;
    // Turns one tip into three that share file and settings and differ in layerIndex, which runs
    // 0, 1, 2. A count of 1, as above, changes nothing.
    s.TipExpand(0, 3);
    ASSERT_EQ(s.TipNum(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.tips[size_t(k)].layerIndex, k);
        EXPECT_EQ(s.tips[size_t(k)].file, L"doc.vp");
        EXPECT_EQ(s.tips[size_t(k)].opacity, 60);
    }

    s.tips[0].file = L"A";
    s.tips[1].file = L"B";
    s.tips[2].file = L"C";
    s.tips[1].path.Set(CStrokePath::PathRect());
    // The copy goes directly after its source, giving A, B, B, C, and takes the parsed path along
    // with the path text.
    s.TipDuplicate(1);
    ASSERT_EQ(s.TipNum(), 4);
    const wchar_t* order[] = {L"A", L"B", L"B", L"C"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.tips[size_t(k)].file, order[k]);
    EXPECT_TRUE(s.tips[2].path.Enabled());
    EXPECT_EQ(s.tips[2].path.SVGPath(), CStrokePath::PathRect());

    s.TipRemove(0);
    EXPECT_EQ(s.tips[0].file, L"B");
    // With three tips left, -1 and 3 are the nearest indices outside the list; both are ignored.
    s.TipRemove(-1);
    s.TipRemove(3);
    EXPECT_EQ(s.TipNum(), 3);

    s.TipAdd(0)->file = L"first";
    s.TipAdd()->file = L"last";
    EXPECT_EQ(s.tips.front().file, L"first");
    EXPECT_EQ(s.tips.back().file, L"last");
    // An insert position beyond the end adds nothing and returns null, so a caller passing an
    // index must check the pointer.
    EXPECT_EQ(s.TipAdd(99), nullptr);
    EXPECT_EQ(s.TipNum(), 5);
    // The argument is an index, not a count: 7 grows the list from 5 to 8 tips and returns the
    // last. An index already present, such as 2, returns that tip without growing, and the tips
    // filled in between are blank.
    s.TipAlloc(7)->file = L"eighth";
    EXPECT_EQ(s.TipNum(), 8);
    EXPECT_EQ(s.TipAlloc(2)->file, L"B");
    EXPECT_EQ(s.TipNum(), 8);
    EXPECT_EQ(s.tips[6].file, L"");
}

// TipSetPath parses path tips that are not yet enabled. The circle tip is skipped, and text that
// fails to parse, here a line command without coordinates, leaves the tip disabled with its text
// intact for saving or correction.
TEST(BrushUnifiedStroke, TipSetPathParsesOnlyUnparsedPathTips)
{
    CBrushUnifiedStroke s;
    s.tips[0].type = CBrushUnifiedTip::kTypePath;
    s.TipAdd()->type = CBrushUnifiedTip::kTypeCircle;
    CBrushUnifiedTip* bad = s.TipAdd();
    bad->type = CBrushUnifiedTip::kTypePath;
    bad->path.svg = "M 0 0 L";
    s.TipSetPath();
    EXPECT_TRUE(s.tips[0].path.Enabled());
    EXPECT_FALSE(s.tips[1].path.Enabled());
    EXPECT_FALSE(s.tips[2].path.Enabled());
    EXPECT_EQ(s.tips[2].path.SVGPath(), "M 0 0 L");
}

TEST(BrushUnifiedStroke, ShuffleIsAPermutation)
{
    std::srand(7);
    CBrushUnifiedStroke s;
    s.UpdateTipShuffleIndex();
    EXPECT_EQ(s.tipShuffle, std::vector<int>{0});
    for (int n : {2, 5, 13}) {
        // Index n - 1 makes exactly n tips. The sizes must rise, because TipAlloc does not shrink
        // the list.
        s.TipAlloc(n - 1);
        s.UpdateTipShuffleIndex();
        // Sorting a copy checks that each index from 0 to n - 1 occurs once, without expecting a
        // particular order.
        std::vector<int> sorted = s.tipShuffle;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> want(static_cast<size_t>(n), 0);
        for (int k = 0; k < n; ++k)
            want[size_t(k)] = k;
        EXPECT_EQ(sorted, want);
    }
    s.tips.clear();
    s.UpdateTipShuffleIndex();
    EXPECT_TRUE(s.tipShuffle.empty());
}

TEST(BrushUnifiedStroke, IntervalAndAntiAliasing)
{
    CBrushUnifiedStroke s;
    // Intervals are held between 0.01 and 10. Zero, negative numbers and NaN all end at the lower
    // limit, so stepping along a stroke has a positive distance to work with.
    const std::pair<double, double> cases[] = {
        {0, 0.01}, {25, 10}, {0.5, 0.5}, {-3, 0.01}, {std::numeric_limits<double>::quiet_NaN(), 0.01}};
    for (auto [in, want] : cases) {
        s.SetInterval(in);
        EXPECT_EQ(s.Interval(), want) << in;
    }
    s.SetIntervalPer(15);
    EXPECT_DOUBLE_EQ(s.Interval(), 0.15);
    EXPECT_EQ(s.IntervalPer(), 15);
    // 0.125 is exact in binary, so the percentage is exactly 12.5 and really tests the rounding of
    // a half.
    s.SetInterval(0.125);
    EXPECT_EQ(s.IntervalPer(), 13); // half away from zero

    // 2 forces anti-aliasing off and 1 forces it on, whatever the argument; 0 hands the decision
    // to the argument.
    s.aa = 2;
    EXPECT_FALSE(s.GetAA(true));
    s.aa = 0;
    EXPECT_FALSE(s.GetAA(false));
    EXPECT_TRUE(s.GetAA(true));
    s.aa = 1;
    EXPECT_TRUE(s.GetAA(false));
    s.aa = 7;
    EXPECT_TRUE(s.GetAA(true));
}

TEST(BrushUnifiedStroke, TextureSizeFollowsTheMultiplier)
{
    CImage8 tex(40, 20), tex2, tex2Inv;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            tex.PixelSet(x, y, TBpp8(x * 6));
    struct Case
    {
        double mul;
        int w, h;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Sides are scaled and cut to whole pixels: 0.26 gives 10.4 by 5.2, so 10 by 5. A tiny
    // multiplier still leaves one pixel. Zero, negative, NaN and infinite ones act as 1.
    const Case cases[] = {{1, 40, 20}, {0.5, 20, 10}, {0.26, 10, 5}, {2.5, 100, 50}, {1e-6, 1, 1},
                          {0, 40, 20}, {-2, 40, 20},  {nan, 40, 20}, {inf, 40, 20}};
    CBrushUnifiedStroke s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mul);
        s.textureSizeMul = c.mul;
        const int64_t id = CBrushUnifiedStroke::g_textureEditID.load();
        s.SetTexture(&tex, &tex2, &tex2Inv);
        EXPECT_EQ(tex2.Width(), c.w);
        EXPECT_EQ(tex2.Height(), c.h);
        EXPECT_EQ(tex2Inv.Width(), c.w);
        EXPECT_GT(s.textureEditId, id);
        EXPECT_GT(s.texture2EditId, 0);
        // NaN never equals itself, so this case needs its own check that the stored multiplier was
        // not replaced.
        if (std::isnan(c.mul))
            EXPECT_TRUE(std::isnan(s.textureSizeMul));
        else
            EXPECT_EQ(s.textureSizeMul, c.mul); // kept for the brush file
    }
    // A side is kept to 16384 pixels.
    CImage8 wide(2000, 1);
    // 2000 * 10 = 20000 is cut to 16384 while the height still becomes 10: each side is limited
    // separately, so the proportions change.
    s.textureSizeMul = 10;
    s.SetTexture(&wide, &tex2, &tex2Inv);
    EXPECT_EQ(tex2.Width(), 16384);
    EXPECT_EQ(tex2.Height(), 10);

    s.textureSizeMul = 1;
    s.SetTexture(&tex, &tex2, &tex2Inv);
    EXPECT_EQ(tex2.PixelGet(10, 3), 60);
    EXPECT_EQ(tex2Inv.PixelGet(10, 3), 255 - 60);
    // Changing the flag alone does not touch the images; UpdateTexture rebuilds both, and they
    // swap roles: 60 and 195 become 195 and 60.
    s.textureInvert = true;
    s.UpdateTexture();
    EXPECT_EQ(tex2.PixelGet(10, 3), 255 - 60);
    EXPECT_EQ(tex2Inv.PixelGet(10, 3), 60);

    // Without the second image nothing happens.
    CBrushUnifiedStroke t;
    t.SetTexture(&tex, nullptr, nullptr);
    EXPECT_EQ(t.textureEditId, 0);
}

TEST(BrushUnifiedStroke, TextureTargetsAndEffect)
{
    CImage8 a, b, c;
    CBrushUnifiedStroke s;
    // Sets the pointers directly, bypassing SetTexture, because only the choice of pointer matters
    // here and the images are empty.
    s.texture = &a;
    s.texture2 = &b;
    s.texture2Inv = &c;
    EXPECT_EQ(s.Texture2_Tip(), &b);
    EXPECT_EQ(s.Texture2_Tip(true), &c);
    EXPECT_EQ(s.Texture2_Stroke(), nullptr);
    s.SetTextureTarget(CBrushUnifiedStroke::kTextureTargetStroke);
    EXPECT_EQ(s.Texture2_Tip(), nullptr);
    EXPECT_EQ(s.Texture2Inv_Stroke(), &c);
    EXPECT_EQ(s.Texture2_Stroke(false), &b);

    // Targeting the stroke the control is not consulted.
    s.textureEffect = 0.5;
    // Both results are truncated, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.5 * 65535 =
    // 32767.5 gives 32767.
    EXPECT_EQ(s.TextureEffect8(), 127);
    EXPECT_EQ(s.TextureEffect16(), 32767);
    // Targeting each tip the effect follows the control: pressure through the inverted curve.
    s.SetTextureTarget(CBrushUnifiedStroke::kTextureTargetTip);
    s.textureEffectControl.enabled[CBrushInputControl::SourcePressure] = true;
    s.textureEffectControl.Activate();
    // Pressure 0.25 becomes 0.75 through the inverted curve, so the effect is 0.5 * 0.75 = 0.375,
    // and 0.375 * 255 = 95.6 is cut to 95.
    s.SetInput(0.25, 0);
    EXPECT_EQ(s.TextureEffect8(), int(0.5 * 0.75 * 255));
    s.textureEffect = 4; // kept within 0 .. 1
    // Zero pressure gives the inverted curve's full 1, so the oversized effect reaches the limit
    // and yields 255.
    s.SetInput(0, 0);
    EXPECT_EQ(s.TextureEffect8(), 255);
}

// A simple roller here means a single bitmap tip, and holds even while draw is normal. Direction
// is needed by a bitmap tip turning along the stroke, and by roller drawing even when the tip
// follows the azimuth. A draw value outside the enum needs none.
TEST(BrushUnifiedStroke, RollerAndDirection)
{
    CBrushUnifiedStroke s;
    EXPECT_FALSE(s.IsSimpleRoller());
    EXPECT_FALSE(s.NeedsDir()); // a circle needs no direction
    s.tips[0].type = CBrushUnifiedTip::kTypeBmp;
    EXPECT_TRUE(s.IsSimpleRoller());
    EXPECT_TRUE(s.NeedsDir());
    s.tips[0].rotType = CBrushUnifiedTip::kRotAzimuth;
    EXPECT_FALSE(s.NeedsDir());
    s.draw = CBrushUnifiedStroke::kDrawRoller;
    EXPECT_TRUE(s.NeedsDir());
    s.draw = CBrushUnifiedStroke::TDraw(5);
    EXPECT_FALSE(s.NeedsDir());
    s.TipAdd();
    EXPECT_FALSE(s.IsSimpleRoller());
}

TEST(BrushUnifiedStroke, CopiesShareMaterialAndTextures)
{
    // The material and images are declared before the strokes, so they are destroyed after them;
    // copies hold the same addresses, not their own images.
    CStrokeMaterialMulti m;
    CImage8 tex(2, 2), tex2, tex2Inv;
    CBrushUnifiedStroke s;
    EXPECT_EQ(s.SM(0), nullptr);
    EXPECT_EQ(s.MaterialNum(), 0);
    // Starts at 0 so that the 1 below must have been written by the call: even without a material
    // the output gets a neutral value.
    double z = 0;
    EXPECT_EQ(s.SM_Unified(3, &z), nullptr);
    EXPECT_EQ(z, 1);
    s.SetMaterial(&m);
    s.SetTexture(&tex, &tex2, &tex2Inv);
    s.TipAdd()->file = L"x";
    CBrushUnifiedStroke copy(s);
    EXPECT_EQ(copy.Material(), &m);
    EXPECT_EQ(copy.Texture2(), &tex2);
    EXPECT_EQ(copy.TipNum(), 2);
    EXPECT_EQ(copy.SM(0), m.Slot(0));
    CBrushUnifiedStroke assigned;
    assigned = s;
    EXPECT_EQ(assigned.Texture2Inv(), &tex2Inv);
    EXPECT_EQ(assigned.tips[1].file, L"x");
}

TEST(BrushUnifiedStroke, ActivateBuildsAndDeactivateEmptiesTheTables)
{
    CBrushUnifiedStroke s;
    ASSERT_TRUE(s.Activate(TBpp32(0, 0, 0, 255), TBpp32(255, 255, 255, 255)));
    EXPECT_EQ(s.gradMap32.entries.size(), size_t(kGradTableSize));
    EXPECT_EQ(s.gradMap64.entries.size(), size_t(kGradTableSize));
    EXPECT_EQ(s.gradMap32.entries.front(), TBpp32(0, 0, 0, 255));
    // A source that is switched off gets no table, so an empty one is normal after Activate.
    EXPECT_EQ(s.textureEffectControl.tables[0].size(), 0u); // pressure off: nothing tabulated
    // Size reacts to pressure by default, so a non-linear curve is enough to get a table of 65536
    // entries. Curves are tabulated in Activate, which is why the change is followed by a fresh
    // Deactivate and Activate.
    s.sizeControl.curves[0].Invert();
    s.Deactivate();
    s.Activate(TBpp32(0, 0, 0, 255), TBpp32(255, 255, 255, 255));
    EXPECT_EQ(s.sizeControl.tables[0].size(), 65536u);
    s.Deactivate();
    EXPECT_TRUE(s.gradMap32.entries.empty());
    EXPECT_TRUE(s.gradMap64.entries.empty());
    EXPECT_TRUE(s.sizeControl.tables[0].empty());
}
