/*
 * Checks that a brush of an older kind turns into a unified brush that paints with matching
 * settings. Rows pairs each old brush with the values wanted after Convert, and the tests convert
 * those brushes in place and compare field by field. Tip documents with several layers go through
 * a reader that answers from memory, passed directly or registered process-wide. The fixture saves
 * and replaces the tip folder and that reader around each test. The last test needs neither, as it
 * only moves values between the slots of a bare property table.
 */
#include "engine/unified/unified_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/data_folder.h"

using namespace vesk;

namespace {

using TStroke = CBrushUnifiedStroke;
using TTip = CBrushUnifiedTip;

// A brush-document reader answering OpenInfo from memory; the pixel readers are never needed here.
class TLayerCountReader : public CBrushDocumentReader
{
public:
    // A test sets these two before the call to choose the answer: the layer count, and whether the
    // document can be read at all.
    int layers = 3;
    bool ok = true;
    // Every path asked for, including those answered with failure, so that a test can prove a
    // document was not looked at.
    std::vector<nstring> opened;

    bool OpenInfo(const nstring& path, int* layerCount) override
    {
        opened.push_back(path);
        // On failure the caller's count is left untouched, so the code under test must go by the
        // return value and not by the number.
        if (ok && layerCount) *layerCount = layers;
        return ok;
    }
    bool OpenLayer(const nstring&, int, CImage32*, int*) override { return false; }
    bool OpenMaterial(const nstring&, TBrushType, CStrokeMaterialMulti*) override { return false; }
    bool OpenTexture(const nstring&, CImage8*) override { return false; }
};

// Brush folders and the process-wide reader are global: every test puts them back.
class UnifiedConvert : public ::testing::Test
{
protected:
    nstring savedBitmap;
    CBrushDocumentReader* savedReader = nullptr;
    TLayerCountReader reader;

    void SetUp() override
    {
        savedBitmap = CDovidFolder::GetBrushBitmap();
        savedReader = CDovidBrushResource::DocumentReader();
        CDovidFolder::SetBrushBitmap(L"/tips/");
        // Without a registered reader Convert finds no layers to expand, which keeps the plain
        // rows at one tip each. A test that wants expansion registers the reader itself.
        CDovidBrushResource::SetDocumentReader(nullptr);
    }
    void TearDown() override
    {
        CDovidFolder::SetBrushBitmap(savedBitmap);
        // The registered reader may be the fixture's own member, so the global pointer has to be
        // put back before the fixture is destroyed.
        CDovidBrushResource::SetDocumentReader(savedReader);
    }
};

CBrushInfo Brush(TBrushType kind, double alpha = 0.5, std::vector<std::pair<int, int>> slots = {})
{
    CBrushInfo b;
    if (kind == kBrushLiquify)
        b.SetLiquify();
    else
        b.SetType(int(kind));
    // Opacity and slots are written after the kind is chosen, because choosing it brings in that
    // kind's own defaults; the mixing scatter row relies on these and names no slots. Each pair is
    // a slot number and its value.
    b.alpha = alpha;
    for (auto [i, v] : slots)
        b.property.slots[i].value = v;
    return b;
}

// What a converted brush should hold; the defaults are what conversion leaves alone on a fresh brush
// (alpha 0.5 in every row, so the opacity rules show).
struct TWant
{
    // Rows use designated initialisers, which must follow the order of declaration, so moving a
    // field here breaks rows that name it.
    CBrushUnified::TDest dest = CBrushUnified::kDestColor;
    double alpha = 0.5;
    // No row changes this one: conversion moves opacity between the brush and the tip, and the
    // stroke layer stays at 1.
    double layerOpacity = 1;
    // A percentage, unlike alpha. Where the old opacity moves to the tip, alpha 0.5 becomes alpha
    // 1 with tip 50, so the product stays the same. The two full mixing kinds instead end at alpha
    // 1 and tip 100.
    int tipOpacity = 100;
    TTip::TType tipType = TTip::kTypeCircle;
    bool softEdge = false;
    bool prioritizeAA = false;
    bool eraser = false;
    TStroke::TMixColor mix = TStroke::kMixNone;
    // These values stay on kinds that do not mix, and on the finger too, whose smudging does not
    // use the water-colour settings.
    int wcMix = 70, wcExt = 0, wcWater = 70;
    bool scatter = false;
    double scatterTimes = 10, scatterSize = 50, scatterRandom = 50;
    TTip::TDrawColor drawColor = TTip::kColorFore;
    TStroke::TDraw draw = TStroke::kDrawNormal;
    // Each row names its own spacing, so this default is not what any row tests.
    double interval = 0.1;
};

struct TRow
{
    const char* name;
    CBrushInfo brush;
    TWant want;
};

using D = CBrushUnified;

// Each call builds new brushes, so a test may convert them in place without affecting the next
// one. Slot numbers mean different things per kind: for the bitmap brush slot 0 is the spacing in
// percent (30 gives 0.3, and 0 is raised to 0.01) and slot 4 chooses between material and stroke
// colour. For the scatter kinds slots 0 to 2 are times, size and randomness; slot 6 is the colour
// choice for plain scatter but the mix amount for scatterwc, with the extension in slot 7.
std::vector<TRow> Rows()
{
    // clang-format off
    return {
        {"pen", Brush(kBrushPen), {.dest = D::kDestMono, .prioritizeAA = true, .interval = 0.05}},
        {"air", Brush(kBrushAir), {.dest = D::kDestMono, .alpha = 1, .tipOpacity = 50, .softEdge = true,
                                   .interval = 0.075}},
        {"wc", Brush(kBrushWC, 0.5, {{0, 60}, {1, 25}}),
         {.dest = D::kDestLayer, .alpha = 1, .tipOpacity = 50, .mix = TStroke::kMixWC, .wcMix = 60, .wcExt = 25,
          .wcWater = 0, .interval = 0.075}},
        {"eraser", Brush(kBrushEraser), {.dest = D::kDestMono, .prioritizeAA = true, .eraser = true,
                                         .interval = 0.05}},
        {"finger", Brush(kBrushFinger), {.dest = D::kDestLayer, .softEdge = true, .mix = TStroke::kMixSmudge,
                                         .interval = 0.025}},
        {"mix", Brush(kBrushMix), {.dest = D::kDestLayer, .alpha = 1, .mix = TStroke::kMixWC, .wcMix = 100,
                                   .wcExt = 0, .wcWater = 100, .interval = 0.05}},
        {"bitmap from material", Brush(kBrushBitmap, 0.5, {{0, 30}, {4, 0}}),
         {.dest = D::kDestLayer, .tipType = TTip::kTypeBmp, .drawColor = TTip::kColorMat, .interval = 0.3}},
        {"bitmap in stroke colour", Brush(kBrushBitmap, 0.5, {{0, 30}, {4, 1}}),
         {.dest = D::kDestLayer, .tipType = TTip::kTypeBmp, .interval = 0.3}},
        {"bitmap spacing 0 clamps", Brush(kBrushBitmap, 0.5, {{0, 0}}),
         {.dest = D::kDestLayer, .tipType = TTip::kTypeBmp, .interval = 0.01}},
        {"bitmapwc", Brush(kBrushBitmapWC, 0.5, {{0, 20}, {4, 65}, {5, 15}}),
         {.dest = D::kDestLayer, .alpha = 1, .tipOpacity = 50, .tipType = TTip::kTypeBmp, .mix = TStroke::kMixWC,
          .wcMix = 65, .wcExt = 15, .wcWater = 0, .interval = 0.2}},
        {"scatter", Brush(kBrushScatter, 0.5, {{0, 40}, {1, 35}, {2, 10}, {6, 0}}),
         {.dest = D::kDestLayer, .tipType = TTip::kTypeBmp, .scatter = true, .scatterTimes = 40,
          .scatterSize = 35, .scatterRandom = 10, .drawColor = TTip::kColorMat, .interval = 0.01}},
        {"scatterwc", Brush(kBrushScatterWC, 0.5, {{0, 50}, {1, 45}, {2, 5}, {6, 80}, {7, 20}}),
         {.dest = D::kDestLayer, .alpha = 1, .tipOpacity = 50, .tipType = TTip::kTypeBmp, .mix = TStroke::kMixWC,
          .wcMix = 80, .wcExt = 20, .wcWater = 0, .scatter = true, .scatterTimes = 50, .scatterSize = 45,
          .scatterRandom = 5, .interval = 0.01}},
        {"scattermix", Brush(kBrushScatterMix),
         {.dest = D::kDestLayer, .alpha = 1, .tipType = TTip::kTypeBmp, .mix = TStroke::kMixWC, .wcMix = 100,
          .wcExt = 0, .wcWater = 100, .scatter = true, .scatterTimes = 80, .scatterSize = 50,
          .scatterRandom = 20, .interval = 0.05}},
        {"roller", Brush(kBrushRoller, 0.5, {{0, 0}}),
         {.tipType = TTip::kTypeBmp, .drawColor = TTip::kColorMat, .draw = TStroke::kDrawRoller,
          .interval = 0.075}},
        {"dot", Brush(kBrushDot), {.interval = 0.05}},
        {"edge", Brush(kBrushEdge), {.interval = 0.05}},
        {"stamp", Brush(kBrushStamp), {.interval = 0.075}},
        {"pattern", Brush(kBrushPattern), {.interval = 0.075}},
        {"liquify", Brush(kBrushLiquify), {.interval = 0.025}},
    };
    // clang-format on
}

} // namespace

TEST_F(UnifiedConvert, CanConvertRefusesOnlyBlurScriptAndUnified)
{
    // The loop covers the whole enumeration, so a newly added kind must be convertible or be
    // listed here as refused.
    for (int k = 0; k < kBrushTypeCount; ++k) {
        CBrushInfo b = Brush(TBrushType(k));
        const bool refused = k == kBrushBlur || k == kBrushProgram || k == kBrushUnified;
        EXPECT_EQ(CUnifiedConvert::CanConvert(&b), !refused) << k;
    }
    EXPECT_FALSE(CUnifiedConvert::CanConvert(nullptr));
}

TEST_F(UnifiedConvert, RefusedKindsStayAsTheyAre)
{
    // The unified kind is in this list, so a second Convert on a converted brush must leave these
    // fields alone.
    for (TBrushType k : {kBrushBlur, kBrushProgram, kBrushUnified}) {
        CBrushInfo b = Brush(k);
        b.property.slots[0].value = 33;
        const CBrushInfo before = b;
        CUnifiedConvert::Convert(&b);
        EXPECT_EQ(b.type, k);
        EXPECT_EQ(b.alpha, before.alpha);
        EXPECT_EQ(b.property.count, before.property.count);
        EXPECT_EQ(b.unified.dest, before.unified.dest);
        EXPECT_EQ(b.unified.strokes[0].interval, before.unified.strokes[0].interval);
    }
}

TEST_F(UnifiedConvert, EachOlderKindGivesItsUnifiedSettings)
{
    for (TRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        CBrushInfo& b = row.brush;
        CUnifiedConvert::Convert(&b);
        const TWant& w = row.want;
        // References are taken after Convert, since conversion may rebuild the tip list and leave
        // an earlier reference to a tip dangling.
        const TStroke& s = b.unified.strokes[0];
        // This has to stop the test on failure, as tips[0] would be out of range on an empty list.
        ASSERT_EQ(s.TipNum(), 1);
        const TTip& t = s.tips[0];
        EXPECT_EQ(b.type, kBrushUnified);
        // The old slots are dropped once their values have moved into the unified settings.
        EXPECT_EQ(b.property.count, 0);
        EXPECT_EQ(b.unified.dest, w.dest);
        EXPECT_DOUBLE_EQ(b.alpha, w.alpha);
        EXPECT_DOUBLE_EQ(s.opacity, w.layerOpacity);
        EXPECT_EQ(t.opacity, w.tipOpacity);
        EXPECT_EQ(t.type, w.tipType);
        EXPECT_EQ(t.softEdge, w.softEdge);
        EXPECT_EQ(s.prioritizeAA, w.prioritizeAA);
        EXPECT_EQ(b.unified.eraser, w.eraser);
        EXPECT_EQ(s.mixColor, w.mix);
        EXPECT_EQ(s.wcMix, w.wcMix);
        EXPECT_EQ(s.wcExt, w.wcExt);
        EXPECT_EQ(s.wcWater, w.wcWater);
        EXPECT_EQ(s.scatter, w.scatter);
        EXPECT_DOUBLE_EQ(s.scatterTimes, w.scatterTimes);
        EXPECT_DOUBLE_EQ(s.scatterSizePer, w.scatterSize);
        EXPECT_DOUBLE_EQ(s.scatterRandomPer, w.scatterRandom);
        if (w.scatter) {
            EXPECT_DOUBLE_EQ(s.scatterSpread, 1.0);
        }
        EXPECT_EQ(s.drawColor, w.drawColor);
        EXPECT_EQ(s.draw, w.draw);
        // The spacing is derived by division, such as 30 / 100, so it is compared with a
        // tolerance.
        EXPECT_NEAR(s.interval, w.interval, 1e-12);
        for (const TStroke& layer : b.unified.strokes)
            EXPECT_FALSE(layer.textureEnabled);
    }
}

// The converted brush must space its dabs like the old kind did; the roller and the mixing scatter are the
// kinds whose unified spacing is fixed whatever the old one was.
TEST_F(UnifiedConvert, ConvertedBrushKeepsTheOldSpacingAndControls)
{
    for (TRow& row : Rows()) {
        // The kind is read before Convert overwrites it with the unified one.
        if (row.brush.type == kBrushRoller || row.brush.type == kBrushScatterMix) continue;
        if (row.brush.type == kBrushBitmap && row.brush.property.slots[0].value == 0) continue; // clamped
        SCOPED_TRACE(row.name);
        CBrushInfo& b = row.brush;
        b.SetSize(24, true);
        b.blend = kBlendMul;
        // Input controls already live in the unified settings while the brush is still of an old
        // kind, so conversion must not reset them.
        b.unified.strokes[0].sizeControl.enabled[CBrushInputControl::SourcePressure] = true;
        // The old step must be measured before Convert, which changes the kind and empties the
        // slots this calculation can depend on.
        const double oldStep = CBrushInfo::GetUpdateStep(&b, b.type, 0);
        CUnifiedConvert::Convert(&b);
        EXPECT_NEAR(CBrushInfo::GetUpdateStep(&b, kBrushUnified, 0), oldStep, 1e-12);
        EXPECT_EQ(b.Size(), 24);
        EXPECT_EQ(b.blend, kBlendMul);
        EXPECT_TRUE(b.unified.strokes[0].sizeControl.enabled[CBrushInputControl::SourcePressure]);
    }
}

TEST_F(UnifiedConvert, TextureStaysOnOnlyWhenTheOldBrushHadOne)
{
    for (TBrushType k : {kBrushPen, kBrushBitmap, kBrushDot}) {
        for (bool withFile : {false, true}) {
            CBrushInfo b = Brush(k);
            // Only the file name is set here, not the enabled flag: conversion has to keep the
            // texture on for a named file and switch it off for an empty name. The other two
            // stroke layers end up off either way.
            if (withFile) b.unified.strokes[0].textureFile = L"paper.png";
            CUnifiedConvert::Convert(&b);
            EXPECT_EQ(b.unified.strokes[0].textureEnabled, withFile) << k;
            EXPECT_FALSE(b.unified.strokes[1].textureEnabled);
            EXPECT_FALSE(b.unified.strokes[2].textureEnabled);
        }
    }
}

TEST_F(UnifiedConvert, MultiLayerTipDocumentExpandsIntoOneTipPerLayer)
{
    // The columns are the tip file, the layer count the reader reports, whether it can read,
    // whether a reader is passed, and the tips wanted. The extension matches in either case;
    // another extension, an empty name, a failed read or a missing reader leaves the single tip. A
    // count of 100000 is cut to the number of material slots, since each tip needs one.
    struct
    {
        const wchar_t* file;
        int layers;
        bool readable;
        bool withReader;
        int tips;
    } cases[] = {
        {L"leaf.qvp", 3, true, true, 3},  {L"Leaf.QVP", 2, true, true, 2},
        {L"leaf.png", 3, true, true, 1},  {L"leaf.qvp", 1, true, true, 1},
        {L"leaf.qvp", 3, false, true, 1}, {L"leaf.qvp", 3, true, false, 1},
        {L"", 3, true, true, 1},          {L"many.qvp", 100000, true, true, CStrokeMaterialMulti::SlotNum},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(n);
        const auto& c = cases[n];
        CBrushInfo b = Brush(kBrushBitmap);
        // This reference is used only before the expansion, because growing the tip list may move
        // its elements; the checks below read the tips afresh.
        TTip& tip = b.unified.strokes[0].tips[0];
        tip.file = c.file;
        tip.opacity = 40;
        reader.layers = c.layers;
        reader.ok = c.readable;
        CUnifiedConvert::SetMultiBrushQVP(&b, c.withReader ? &reader : nullptr);
        const TStroke& s = b.unified.strokes[0];
        ASSERT_EQ(s.TipNum(), c.tips);
        for (int k = 0; k < s.TipNum(); ++k) {
            // Tips are numbered from 0 in layer order, and the rest is copied from the first tip,
            // shown by the opacity of 40. A brush that was not expanded must still show layer 0.
            EXPECT_EQ(s.tips[size_t(k)].layerIndex, k);
            EXPECT_EQ(s.tips[size_t(k)].file, c.file);
            EXPECT_EQ(s.tips[size_t(k)].opacity, 40);
        }
    }
}

// A tip name read from a brush file is opened inside the tip folder, whatever folders it names.
TEST_F(UnifiedConvert, TipDocumentIsOpenedInsideTheTipFolder)
{
    CBrushInfo b = Brush(kBrushBitmap);
    b.unified.strokes[0].tips[0].file = L"../../etc/leaf.qvp";
    CUnifiedConvert::SetMultiBrushQVP(&b, &reader);
    // The document is opened once per call, and the size is asserted before the first entry is
    // read.
    ASSERT_EQ(reader.opened.size(), 1u);
    EXPECT_EQ(reader.opened[0], nstring(L"/tips/leaf.qvp"));
}

// Convert reaches the document through the process-wide reader: a three-layer tip gives three tips with
// the converted settings, each showing its layer.
TEST_F(UnifiedConvert, ConvertExpandsATipDocumentThroughTheRegisteredReader)
{
    CDovidBrushResource::SetDocumentReader(&reader);
    for (TBrushType k : {kBrushBitmap, kBrushBitmapWC, kBrushScatter, kBrushScatterWC, kBrushScatterMix}) {
        CBrushInfo b = Brush(k);
        // The three tips come from the reader's default layer count, not from the file name.
        b.unified.strokes[0].tips[0].file = L"three.qvp";
        CUnifiedConvert::Convert(&b);
        const TStroke& s = b.unified.strokes[0];
        ASSERT_EQ(s.TipNum(), 3) << k;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.tips[size_t(i)].layerIndex, i);
            EXPECT_EQ(s.tips[size_t(i)].type, TTip::kTypeBmp);
            // The opacity depends on the kind, 50 for the water-colour ones and 100 for the
            // others, so the tips are compared with each other.
            EXPECT_EQ(s.tips[size_t(i)].opacity, s.tips[0].opacity);
        }
    }
    // The roller and the round kinds never look at a tip document.
    reader.opened.clear();
    for (TBrushType k : {kBrushRoller, kBrushPen}) {
        CBrushInfo b = Brush(k);
        b.unified.strokes[0].tips[0].file = L"three.qvp";
        CUnifiedConvert::Convert(&b);
        EXPECT_EQ(b.unified.strokes[0].TipNum(), 1) << k;
    }
    // A tip count of 1 could also follow from a failed read; the empty list proves that no
    // document was asked for.
    EXPECT_TRUE(reader.opened.empty());
}

// The new layouts insert slots in the middle, so later values move up. In scatterwc 70 and 30 go
// from slots 4 and 5 to 6 and 7, while 50 and 100 take their old places; the old values must be
// read before those are written. In bitmap a copy from low to high would carry the 0 of slot 3
// into slots 4 to 6 and lose the 1.
TEST(UnifiedConvertProperty, OlderLayoutsMoveIntoTheCurrentSlots)
{
    struct
    {
        const char* name;
        void (*convert)(CBrushProperty*);
        std::vector<int> before, after;
    } cases[] = {
        {"bitmap", ConvertBrushPropBitmap, {30, 1, 1, 0, 1, 0, 7}, {30, 1, 50, 100, 0, 1, 0}},
        {"bitmapwc", ConvertBrushPropBitmapWc, {25, 0, 0, 70, 30, 9}, {25, 0, 50, 0, 70, 30}},
        {"scatter", ConvertBrushPropScatter, {20, 30, 20, 1, 1, 40, 0}, {20, 30, 20, 0, 50, 100, 1, 40, 0}},
        {"scatterwc", ConvertBrushPropScatterWc, {80, 50, 20, 1, 70, 30}, {80, 50, 20, 0, 50, 100, 70, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBrushProperty p;
        for (int i = 0; i < CBrushProperty::SlotNum; ++i) {
            // Slots past the old layout get values from 900 up, so a write beyond the new layout
            // shows: in scatterwc slot 8 must still hold 908.
            p.slots[i].value = i < int(c.before.size()) ? c.before[size_t(i)] : 900 + i;
            p.slots[i].name = L"s" + std::to_wstring(i);
            p.slots[i].max = 1000 + i;
        }
        c.convert(&p);
        for (int i = 0; i < CBrushProperty::SlotNum; ++i) {
            // Slots beyond the new layout keep whatever they held.
            const int want = i < int(c.after.size())    ? c.after[size_t(i)]
                             : i < int(c.before.size()) ? c.before[size_t(i)]
                                                        : 900 + i;
            EXPECT_EQ(p.slots[i].value, want) << "slot " << i;
            // Only values move; the name and maximum stay with their slot number, so a converter
            // that swaps whole slots fails here.
            EXPECT_EQ(p.slots[i].name, L"s" + std::to_wstring(i));
            EXPECT_EQ(p.slots[i].max, 1000 + i);
        }
    }
}
