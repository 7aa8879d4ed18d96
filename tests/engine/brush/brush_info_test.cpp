/*
 * Pins the behaviour of the brush record: its kind, the parameter slots a kind installs, the size
 * and opacity arithmetic, and the yes-or-no queries about a kind. A kind setter installs the
 * slots, callers then adjust slots and stroke layers, Activate builds the lookup tables from the
 * curves, Size and SizeU read them, and Deactivate empties them again. Several queries depend on
 * the layers as well as on the kind, so they are checked once on fresh records and once with
 * layers changed. The expected tables that cover every kind are indexed by kind number, so a new
 * kind needs an entry in each of them.
 */
#include "engine/brush/brush_info.h"

#include "vesk/core/string_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vesk;

namespace {

// Indices of an input source in the enabled, curves and tables arrays of a CBrushInputControl.
constexpr int P = CBrushInputControl::SourcePressure;
constexpr int S = CBrushInputControl::SourceSpeed;

CBrushInfo OfKind(int kind)
{
    CBrushInfo b;
    // SetType does not accept the liquify kind and would leave a pen here, so that kind goes
    // through its own setter.
    if (kind == kBrushLiquify)
        b.SetLiquify();
    else
        b.SetType(kind);
    return b;
}

} // namespace

TEST(BrushInfo, NewRecordDefaultsAndIdentity)
{
    CBrushInfo a;
    CBrushInfo b;
    // Ids are handed out in sequence, so the two records must be constructed with no other record
    // created in between.
    EXPECT_EQ(b.uniqueId, a.uniqueId + 1);
    EXPECT_EQ(b.type, kBrushPen);
    EXPECT_EQ(b.name, L"NONAME");
    EXPECT_EQ(b.group, -1);
    EXPECT_EQ(b.blend, kBlendNormal);
    EXPECT_EQ(b.curSize, 10);
    EXPECT_EQ(b.size, 10);
    EXPECT_EQ(b.minSize, 0);
    EXPECT_EQ(b.alpha, 1);
    EXPECT_EQ(b.correction, -1);
    EXPECT_EQ(b.property.count, 0);
    EXPECT_FALSE(b.strokePP.enabled);
    EXPECT_EQ(b.strokePP.fadeInLen, 0.5);
    EXPECT_EQ(b.dotSize, 1);
    EXPECT_EQ(b.scriptPosX, -1);
    EXPECT_EQ(b.scriptPosY, -1);

    // Copies keep the identity and the extra fields; Initialize gives a new identity.
    b.stampOfsX = 7;
    b.liquifyKeep = 1;
    CBrushInfo c(b);
    CBrushInfo d;
    // The record d drew an id of its own when it was constructed; Copy replaces it with the one
    // from b.
    d.Copy(&b);
    EXPECT_EQ(c.uniqueId, b.uniqueId);
    EXPECT_EQ(d.uniqueId, b.uniqueId);
    EXPECT_EQ(d.stampOfsX, 7);
    EXPECT_EQ(d.liquifyKeep, 1);

    b.SetType(kBrushWC);
    b.name = L"x";
    b.alpha = 0.3;
    b.active = true;
    // The counter holds the next id to be given out, so the value read here is the one Initialize
    // must assign.
    const int before = CBrushInfo::g_uniqueID.load();
    b.Initialize();
    EXPECT_EQ(b.uniqueId, before);
    EXPECT_EQ(b.type, kBrushPen);
    EXPECT_EQ(b.property.count, 0);
    // The 70 was installed by the watercolour kind above. Initialize only sets the count back to
    // 0, so old slot contents remain behind it and must not be read as belonging to the new kind.
    EXPECT_EQ(b.property.slots[0].def, 70); // the slots themselves stay
    EXPECT_EQ(b.name, L"NONAME");
    EXPECT_EQ(b.alpha, 1);
    EXPECT_FALSE(b.active);
}

TEST(BrushInfo, KindStringForms)
{
    const CWordTable& t = CBrushInfo::TypeTable();
    for (int k = 0; k < kBrushTypeCount; ++k) {
        int32_t back = -1;
        ASSERT_TRUE(t.Find(t.Word(k), &back)) << k;
        // These three kinds are written with the word of the pen, so the text form cannot tell
        // them apart: a dot brush that is written and read back becomes a pen.
        const bool shared = k == kBrushDot || k == kBrushStamp || k == kBrushLiquify;
        EXPECT_EQ(back, shared ? kBrushPen : k) << k;
    }
    EXPECT_STREQ(t.Word(kBrushEraser), "erase");
    EXPECT_STREQ(t.Word(kBrushProgram), "program");
    EXPECT_STREQ(t.Word(kBrushLiquify), "pen");
    // The kinds run from 0 to 20, so 21 and -1 test both sides of the range. Each gives an empty
    // word rather than reading outside the table.
    EXPECT_STREQ(t.Word(21), "");
    EXPECT_STREQ(t.Word(-1), "");

    // Reading a word installs the kind's slots; unknown words leave the record.
    CBrushInfo b;
    EXPECT_TRUE(b.SetType(std::string("scatterwc")));
    EXPECT_EQ(b.type, kBrushScatterWC);
    EXPECT_EQ(b.property.count, 8);
    EXPECT_EQ(b.TypeString(), "scatterwc");
    // Matching is exact: a capital letter, a longer spelling, an empty word and a trailing space
    // are all refused. The record keeps the kind read before.
    for (const char* word : {"Pen", "eraser", "", "unified "}) {
        EXPECT_FALSE(b.SetType(std::string(word))) << word;
        EXPECT_EQ(b.type, kBrushScatterWC);
    }
}

TEST(BrushInfo, SlotTablePerKind)
{
    struct Slot
    {
        int kind, slot;
        const char* name;
        // In this table ref is -50 for the rotation angle slots and 0 for the others. A link is
        // the index of another slot of the same kind, or -1 for none: both jitter slots of the
        // bitmap brush point to slot 4, which switches the foreground colour on.
        int min, max, def, ref, link;
        bool fixed;
    };
    // clang-format off
    const Slot want[] = {
        {kBrushWC, 0, "混ざりやすさ", 0, 100, 70, 0, -1, false},
        {kBrushWC, 1, "色補充", 0, 100, 30, 0, -1, false},
        {kBrushEraser, 0, "貫通消し", 0, 1, 0, 0, -1, false},
        {kBrushEdge, 0, "ふち幅 (%)", 5, 80, 25, 0, -1, false},
        {kBrushEdge, 1, "色の入れ替え", 0, 1, 0, 0, -1, false},
        {kBrushEdge2, 0, "ふち幅 (px)", 1, 100, 2, 0, -1, false},
        {kBrushEdge2, 1, "色の入れ替え", 0, 1, 0, 0, -1, false},
        {kBrushBlur, 0, "ぼかし量", 0, 100, 40, 0, -1, false},
        {kBrushFinger, 0, "柔らかさ", 0, 100, 50, 0, -1, false},
        {kBrushBitmap, 0, "描画間隔", 2, 100, 50, 0, -1, false},
        {kBrushBitmap, 1, "沿って回転", 0, 1, 1, 0, -1, false},
        {kBrushBitmap, 2, "回転角", 0, 100, 50, -50, -1, false},
        {kBrushBitmap, 3, "ランダム回転", 0, 100, 0, 0, -1, false},
        {kBrushBitmap, 4, "前景色の適用", 0, 1, 1, 0, -1, false},
        {kBrushBitmap, 5, "色ジッター", 0, 100, 0, 0, 4, false},
        {kBrushBitmap, 6, "色相ジッター", 0, 100, 0, 0, 4, false},
        {kBrushBitmap, 7, "ランダム回転2", 0, 100, 0, 0, -1, false},
        {kBrushBitmap, 8, "ランダム素材", 0, 1, 0, 0, -1, true},
        {kBrushBitmapWC, 0, "描画間隔", 2, 100, 25, 0, -1, false},
        {kBrushBitmapWC, 1, "沿って回転", 0, 1, 1, 0, -1, false},
        {kBrushBitmapWC, 2, "回転角", 0, 100, 50, -50, -1, false},
        {kBrushBitmapWC, 3, "ランダム回転", 0, 100, 0, 0, -1, false},
        {kBrushBitmapWC, 4, "混ざりやすさ", 0, 100, 70, 0, -1, false},
        {kBrushBitmapWC, 5, "色補充", 0, 100, 30, 0, -1, false},
        {kBrushBitmapWC, 6, "ランダム回転2", 0, 100, 0, 0, -1, false},
        {kBrushBitmapWC, 7, "ランダム素材", 0, 1, 0, 0, -1, true},
        {kBrushScatter, 0, "散布強さ", 1, 100, 20, 0, -1, false},
        {kBrushScatter, 1, "粒子サイズ", 5, 100, 30, 0, -1, false},
        {kBrushScatter, 2, "粒子ランダム", 0, 100, 20, 0, -1, false},
        {kBrushScatter, 3, "沿って回転", 0, 1, 1, 0, -1, false},
        {kBrushScatter, 4, "回転角", 0, 100, 50, -50, -1, false},
        {kBrushScatter, 5, "ランダム回転", 0, 100, 100, 0, -1, false},
        {kBrushScatter, 6, "前景色の適用", 0, 1, 1, 0, -1, false},
        {kBrushScatter, 7, "色ジッター", 0, 100, 40, 0, 6, false},
        {kBrushScatter, 8, "色相ジッター", 0, 100, 0, 0, 6, false},
        {kBrushScatterWC, 0, "散布強さ", 1, 100, 80, 0, -1, false},
        {kBrushScatterWC, 1, "粒子サイズ", 5, 100, 50, 0, -1, false},
        {kBrushScatterWC, 2, "粒子ランダム", 0, 100, 20, 0, -1, false},
        {kBrushScatterWC, 3, "沿って回転", 0, 1, 1, 0, -1, false},
        {kBrushScatterWC, 4, "回転角", 0, 100, 50, -50, -1, false},
        {kBrushScatterWC, 5, "ランダム回転", 0, 100, 100, 0, -1, false},
        {kBrushScatterWC, 6, "混ざりやすさ", 0, 100, 70, 0, -1, false},
        {kBrushScatterWC, 7, "色補充", 0, 100, 30, 0, -1, false},
        {kBrushScatterMix, 0, "散布強さ", 1, 100, 80, 0, -1, false},
        {kBrushScatterMix, 1, "粒子サイズ", 5, 100, 50, 0, -1, false},
        {kBrushScatterMix, 2, "粒子ランダム", 0, 100, 20, 0, -1, false},
        {kBrushScatterMix, 3, "沿って回転", 0, 1, 1, 0, -1, false},
        {kBrushScatterMix, 4, "回転角", 0, 100, 50, -50, -1, false},
        {kBrushScatterMix, 5, "ランダム回転", 0, 100, 100, 0, -1, false},
        {kBrushPattern, 0, "前景色の適用", 0, 1, 0, 0, -1, false},
        {kBrushPattern, 1, "トーン化する", 0, 1, 0, 0, -1, false},
        {kBrushRoller, 0, "前景色の適用", 0, 1, 1, 0, -1, false},
        {kBrushRoller, 1, "色相", 0, 100, 0, 0, -1, false},
        {kBrushRoller, 2, "色相ジッター", 0, 100, 0, 0, -1, false},
        {kBrushRoller, 3, "一巡だけ描画", 0, 1, 0, 0, -1, false},
        {kBrushRoller, 4, "繰り返し描画", 0, 1, 1, 0, -1, true},
        {kBrushRoller, 5, "ランダム描画", 0, 1, 0, 0, -1, true},
    };
    // clang-format on
    int count[kBrushTypeCount] = {};
    // The expected slot counts come from the rows themselves, so a kind without rows must report
    // 0, and a slot added to a kind needs a row here.
    for (const Slot& w : want)
        ++count[w.kind];
    for (int k = 0; k < kBrushTypeCount; ++k) {
        // Start from another kind, so that the operation really installs.
        CBrushInfo b;
        // The roller has six slots, which makes a leftover count visible: going from roller to pen
        // has to bring it from 6 down to 0.
        b.SetType(k == kBrushRoller ? kBrushPen : kBrushRoller);
        if (k == kBrushLiquify)
            b.SetLiquify();
        else
            b.SetType(k);
        EXPECT_EQ(b.type, k);
        EXPECT_EQ(b.property.count, count[k]) << k;
    }
    for (const Slot& w : want) {
        const CBrushInfo b = OfKind(w.kind);
        const CBrushProperty::TSlot& s = b.property.slots[w.slot];
        // Slot names are held as wide strings, so they are converted to UTF-8 before being
        // compared with the literals in the table.
        EXPECT_EQ(unicode_to_utf8(s.name), w.name) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.min, w.min) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.max, w.max) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.def, w.def) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.value, w.def) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.ref, w.ref) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.link, w.link) << w.kind << "/" << w.slot;
        EXPECT_EQ(s.fixed, w.fixed) << w.kind << "/" << w.slot;
    }
}

TEST(BrushInfo, SettingTheSameKindKeepsSlotsAndLiquifyOnlyBySetLiquify)
{
    CBrushInfo b;
    b.SetWC();
    b.property.slots[0].value = 5;
    // Choosing the kind the record already has must not reinstall the defaults, otherwise the 5
    // would go back to 70 and the user's setting would be lost.
    b.SetWC();
    b.SetType(kBrushWC);
    EXPECT_EQ(b.property.slots[0].value, 5);

    CBrushInfo pen;
    // Liquify, a number above the range and a negative number are all ignored by SetType, and the
    // record stays a pen.
    pen.SetType(kBrushLiquify);
    EXPECT_EQ(pen.type, kBrushPen);
    pen.SetType(99);
    pen.SetType(-1);
    EXPECT_EQ(pen.type, kBrushPen);

    pen.SetLiquify();
    EXPECT_EQ(pen.type, kBrushLiquify);
    EXPECT_EQ(pen.property.liquify[0], 0);
    EXPECT_EQ(pen.property.liquify[1], 10);
    EXPECT_EQ(pen.property.liquify[2], 100);
    EXPECT_EQ(pen.property.liquify[3], 1);
    EXPECT_FALSE(pen.property.liquifyFlag);
}

TEST(BrushInfo, KindOperationSideEffects)
{
    for (int k : {kBrushBitmapWC, kBrushScatter, kBrushScatterWC, kBrushScatterMix, kBrushBitmap, kBrushWC}) {
        CBrushInfo b;
        // Pressure on opacity is switched off first, so a setter that switches it on can be told
        // from one that leaves it alone. Four of the kinds listed switch it on; the plain bitmap
        // and watercolour kinds do not.
        b.unified.strokes[0].opacityControl.enabled[P] = false;
        b.SetType(k);
        const bool on = k != kBrushBitmap && k != kBrushWC;
        EXPECT_EQ(b.unified.strokes[0].opacityControl.enabled[P], on) << k;
    }
    CBrushInfo u;
    for (auto& s : u.unified.strokes)
        s.textureEnabled = true;
    u.SetUnified();
    for (auto& s : u.unified.strokes)
        EXPECT_FALSE(s.textureEnabled);
}

TEST(BrushInfo, ParameterGroups)
{
    CBrushInfo b;
    // Slot 3 gets a stray value and a fixed flag first, to show that installing a group overwrites
    // the whole slot and not just its name and default.
    b.property.slots[3].value = 9;
    b.property.slots[3].fixed = true;
    b.SetDefaultPropRot(3, 4, 5, true);
    EXPECT_EQ(unicode_to_utf8(b.property.slots[3].name), "沿って回転");
    EXPECT_EQ(b.property.slots[3].value, 1);
    EXPECT_FALSE(b.property.slots[3].fixed);
    EXPECT_EQ(b.property.slots[4].ref, -50);
    EXPECT_EQ(b.property.slots[5].def, 100);
    b.SetDefaultPropRot(3, 4, 5, false);
    EXPECT_EQ(b.property.slots[5].def, 0);

    b.SetDefaultPropJitter(7, 8, true);
    EXPECT_EQ(b.property.slots[7].def, 40);
    // Both jitter slots link to the slot just before the first of them: 7 - 1 = 6. A kind
    // therefore has to place its foreground colour switch directly ahead of the jitter pair.
    EXPECT_EQ(b.property.slots[7].link, 6);
    EXPECT_EQ(b.property.slots[8].link, 6);
    EXPECT_EQ(unicode_to_utf8(b.property.slots[8].name), "色相ジッター");

    b.SetDefaultPropParticle(0, 1, 2, true);
    EXPECT_EQ(b.property.slots[0].def, 80);
    EXPECT_EQ(b.property.slots[0].min, 1);
    EXPECT_EQ(b.property.slots[1].def, 50);
    EXPECT_EQ(b.property.slots[1].min, 5);
    b.SetDefaultPropParticle(0, 1, 2, false);
    EXPECT_EQ(b.property.slots[0].def, 20);
    EXPECT_EQ(b.property.slots[1].def, 30);
    EXPECT_EQ(b.property.slots[2].def, 20);

    b.SetDefaultPropWc(6, 9);
    EXPECT_EQ(b.property.slots[6].def, 70);
    EXPECT_EQ(b.property.slots[9].def, 30);
    EXPECT_EQ(b.property.count, 0); // groups never change the count

    // Indices outside 0..9 are skipped; the others still install.
    const CBrushProperty before = b.property;
    b.SetDefaultPropWc(-1, 10);
    // Slot 10 does not exist, so only the second parameter is installed, into slot 0. Its link is
    // still derived from the first index: 10 - 1 = 9.
    b.SetDefaultPropJitter(10, 0, false);
    EXPECT_EQ(unicode_to_utf8(b.property.slots[0].name), "色相ジッター");
    EXPECT_EQ(b.property.slots[0].link, 9);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(b.property.slots[i].name, before.slots[i].name);
}

TEST(BrushInfo, SizeSetters)
{
    CBrushInfo b;
    // Sizes are held between 0.1 and 2000. The flag decides whether the base size follows the
    // current one; with false, as with SetSizeTemp below, only curSize moves.
    b.SetSize(0.01, false);
    EXPECT_EQ(b.curSize, 0.1);
    EXPECT_EQ(b.size, 10);
    b.SetSize(5000, true);
    EXPECT_EQ(b.curSize, 2000);
    EXPECT_EQ(b.size, 2000);
    b.SetSizeTemp(-3);
    EXPECT_EQ(b.curSize, 0.1);
    EXPECT_EQ(b.size, 2000);
    // The minimum size is a fraction of the full size, so it is limited to the range 0 to 1.
    b.SetSizeMin(1.5);
    EXPECT_EQ(b.minSize, 1);
    b.SetSizeMin(-1);
    EXPECT_EQ(b.minSize, 0);

    // SetStatus stores its numbers as they come, even a minimum of 3. ForceSize afterwards brings
    // curSize and size back into range.
    b.SetStatus(5000, false, true, 3);
    EXPECT_EQ(b.curSize, 5000); // unchecked
    EXPECT_EQ(b.size, 5000);
    EXPECT_EQ(b.minSize, 3);
    EXPECT_FALSE(b.unified.strokes[0].sizeControl.enabled[P]);
    EXPECT_TRUE(b.unified.strokes[0].opacityControl.enabled[P]);
    b.curSize = 0;
    b.ForceSize();
    EXPECT_EQ(b.curSize, 0.1);
    EXPECT_EQ(b.size, 2000);

    EXPECT_EQ(b.Opacity8(), 255);
    b.alpha = 0.5;
    // The conversion cuts off the fraction: 0.5 * 255 = 127.5 becomes 127, and 0.5 * 65535 =
    // 32767.5 becomes 32767.
    EXPECT_EQ(b.Opacity8(), 127);
    EXPECT_EQ(b.Opacity16(), 32767);
    b.control = 2;
    // With control at 2 the input is squared, so 0.5 gives 0.25, and a negative input gives 0.
    EXPECT_EQ(b.Control(0.5), 0.25);
    EXPECT_EQ(b.Control(-0.5), 0);
    EXPECT_EQ(b.GammaSize(0.3), 0.3);
    EXPECT_EQ(b.GammaOpacity(-0.3), 0);
}

TEST(BrushInfo, PressureSize)
{
    CBrushInfo b;
    CBrushInputControl& c = b.unified.strokes[0].sizeControl;
    b.curSize = 20;
    c.enabled[P] = false;
    c.enabled[S] = false;
    EXPECT_EQ(b.Size(0.3), 20);

    c.enabled[P] = true;
    // The minimum is a share of the current size, and the factor covers the remainder: with 20 and
    // 0.5 the floor is 10, so half pressure gives (20 - 10) * 0.5 + 10 = 15.
    b.minSize = 0.5;
    EXPECT_EQ(b.Size(0.5), 15); // no tables: the pressure itself
    b.minSize = 0;
    EXPECT_EQ(b.Size(0.5), 10);
    double f = 0;
    // This form takes the base size as an argument instead of curSize and also hands back the
    // factor it applied.
    EXPECT_EQ(b.Size(40, 0.25, &f), 10);
    EXPECT_EQ(f, 0.25);

    // Identity curves with tables built: pressure as is, speed counts as 0.5.
    c.enabled[S] = true;
    b.minSize = 0.5;
    b.Activate(TBpp32(), TBpp32());
    EXPECT_EQ(b.Size(1), (20 - 10) * 0.5 + 10);
    EXPECT_EQ(b.Size(2), (20 - 10) * 0.5 + 10); // out of range with a table: factor 1
    EXPECT_EQ(b.SizeU(0), (20 - 10) * 0.5 + 10);

    // A bent pressure curve goes through the table.
    b.Deactivate();
    c.enabled[S] = false;
    c.curves[P].Invert();
    b.Activate(TBpp32(), TBpp32());
    // The inverted curve turns 0.25 into about 0.75, which gives 17.5. The value comes from a
    // table with a limited number of steps, hence the tolerance.
    EXPECT_NEAR(b.Size(0.25), (20 - 10) * 0.75 + 10, 0.01);
    EXPECT_NEAR(b.SizeU(0), 10, 1e-9); // the inverted curve is 0 at full pressure
    EXPECT_NEAR(b.SizeU(0, 40, 0.25, 0), (40 - 20) * 0.75 + 20, 0.01);
}

TEST(BrushInfo, SizeUOfAnotherLayer)
{
    CBrushInfo b;
    b.curSize = 30;
    b.minSize = 0.5;
    CBrushInputControl& c = b.unified.strokes[1].sizeControl;
    c.enabled[P] = false;
    EXPECT_EQ(b.SizeU(1), 30);
    EXPECT_EQ(b.SizeU(1, 8, 0.1, 0.1), 8);
    c.enabled[P] = true;
    // Without pressure arguments SizeU works at full pressure, so the result is the full 30 in
    // spite of the minimum.
    EXPECT_EQ(b.SizeU(1), 30); // table not built
    // The floor is 8 * 0.5 = 4, and half pressure gives (8 - 4) * 0.5 + 4 = 6.
    EXPECT_EQ(b.SizeU(1, 8, 0.5, 0), 6);
    b.unified.strokes[1].sizeMul = 3; // not applied here
    EXPECT_EQ(b.SizeU(1, 8, 0.5, 0), 6);
}

TEST(BrushInfo, PaintAmountOfColours)
{
    const TBpp32 black(0, 0, 0, 255), white(255, 255, 255, 255), grey(128, 128, 128, 255);
    EXPECT_EQ(CBrushInfo::Color8(black), 255);
    EXPECT_EQ(CBrushInfo::Color8(white), 0);
    EXPECT_EQ(CBrushInfo::Color16(black), 65535);
    EXPECT_EQ(CBrushInfo::Color16(white), 0);
    // The paint amount is the inverse of brightness, so grey 128 leaves 255 - 128 = 127. The wide
    // form multiplies by 256, but black gives 65535 rather than 255 * 256 = 65280, so full paint
    // reaches the top of the range.
    EXPECT_EQ(CBrushInfo::Color16(grey), 127 * 256);
    // The one-bit form switches between these two neighbours: an amount of 127 gives 0 and an
    // amount of 128 gives 1.
    EXPECT_EQ(CBrushInfo::Color1(grey), 0);
    EXPECT_EQ(CBrushInfo::Color1(TBpp32(127, 127, 127, 255)), 1);
    // The mean of 30, 60 and 90 is 60. A brightness formula with weighted channels would give
    // another number.
    EXPECT_EQ(CBrushInfo::Color8(TBpp32(30, 60, 90, 0)), 255 - 60); // plain mean, alpha ignored
}

TEST(BrushInfo, BlendListIndices)
{
    // The flag adds the through entry at position 0 and moves the rest of the list down by one,
    // which is why normal sits at 1 with it. A position outside the list reads as normal. Several
    // modes can share a position: inverse and normal both give 1 when the flag is set.
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendSub, false), 4);
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendDiv, false), 5);
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendLDodge, false), 0);
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendInverse, true), 1);
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendThrough, true), 0);
    EXPECT_EQ(CBrushInfo::Blend2IndexKV(kBlendNormal, true), 1);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(14, false), kBlendLBurn);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(0, true), kBlendThrough);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(99, false), kBlendNormal);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(-1, false), kBlendNormal);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(22, true), kBlendHardmix);
    EXPECT_EQ(CBrushInfo::Index2BlendKV(23, true), kBlendNormal);

    for (bool through : {false, true}) {
        const int n = 22 + (through ? 1 : 0);
        // Going from position to mode and back must return the same position, so no two positions
        // can hold the same mode.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(CBrushInfo::Blend2IndexKV(CBrushInfo::Index2BlendKV(i, through), through), i);
        int offered = 0;
        for (int m = 0; m < kBlendModeCount; ++m) {
            const int i = CBrushInfo::Blend2IndexKV(TBlendMode(m), through);
            // A mode counts as offered only if it survives the trip to a position and back. Modes
            // that merely fall back to an occupied position come back as a different one and are
            // not counted.
            if (CBrushInfo::Index2BlendKV(i, through) == m) ++offered;
        }
        EXPECT_EQ(offered, n);
    }
}

TEST(BrushInfo, UpdateStepPerKind)
{
    // clang-format off
    const double want[kBrushTypeCount] = {
        0.1, 0.15, 0.15, 0.1, 0.1, 0.1, 0.1, 0.2, 0.05, 0.1, 0.01,
        1.0, 1.0, 0.02, 0.02, 0.1, 0.15, 0.15, 0.15, 0.2, 0.05,
    };
    // clang-format on
    CBrushInfo b; // slot 0 is 50, layer 0 interval 0.1, no soft edge
    b.property.slots[0].value = 50;
    // The kind is passed as an argument and the record stays a pen throughout; it only supplies
    // slot 0 and the layer settings.
    for (int k = 0; k < kBrushTypeCount; ++k)
        EXPECT_DOUBLE_EQ(CBrushInfo::GetUpdateStep(&b, k, 0), want[k]) << k;
    // Kind numbers past the last one get the step of a plain pen.
    EXPECT_EQ(CBrushInfo::GetUpdateStep(&b, 21, 0), 0.1);
    EXPECT_EQ(CBrushInfo::GetUpdateStep(&b, 400, 0), 0.1);

    b.unified.strokes[0].tips[0].softEdge = true;
    EXPECT_EQ(CBrushInfo::GetUpdateStep(&b, kBrushEraser, 0), 0.15);
    // The bitmap watercolour step follows the spacing in slot 0: 50 gave 1.0 above, so 10 gives
    // 0.2.
    b.property.slots[0].value = 10;
    EXPECT_DOUBLE_EQ(CBrushInfo::GetUpdateStep(&b, kBrushBitmapWC, 0), 0.2);

    CBrushUnifiedStroke& l2 = b.unified.strokes[2];
    l2.interval = 0.3;
    // A unified brush takes twice the interval of the layer asked for, so 0.3 gives 0.6.
    // Scattering replaces that with a fixed fine step, and the draw mode set below takes
    // precedence over scattering.
    EXPECT_DOUBLE_EQ(CBrushInfo::GetUpdateStep(&b, kBrushUnified, 2), 0.6);
    l2.scatter = true;
    EXPECT_DOUBLE_EQ(CBrushInfo::GetUpdateStep(&b, kBrushUnified, 2), 0.02);
    l2.SetDraw(CBrushUnifiedStroke::TDraw(1));
    EXPECT_DOUBLE_EQ(CBrushInfo::GetUpdateStep(&b, kBrushUnified, 2), 0.1);
}

TEST(BrushInfo, PredicatesPerKind)
{
    // Per kind, with a fresh record of that kind (no soft edge, alpha 1, pressure not on opacity):
    // S SoftEdge, D Dither, X ExtendType(0), K CanKeepEdge, E TypeEdge, B UseBitmapFile, T UseTextureFile,
    // W UseWC, F Fading, L BlendEnabled, A ApplyColor, M TypeBitmap, C TypeScatter, R TypeEraseThrough,
    // c DrawScatter(0), r DrawRoller.
    // clang-format off
    const char* want[kBrushTypeCount] = {
        /* pen        */ "D T L",
        /* air        */ "D X T F L",
        /* wc         */ "S D T W F L",
        /* erase      */ "S D T",
        /* dot        */ "D L",
        /* edge       */ "D K E L",
        /* edge2      */ "D K E L",
        /* blur       */ "X",
        /* finger     */ "X",
        /* mix        */ "S D",
        /* program    */ "L",
        /* bitmap     */ "B T L A M",
        /* bitmapwc   */ "B T W L M",
        /* scatter    */ "B T L A C c",
        /* scatterwc  */ "B T W L C c",
        /* scattermix */ "B C c",
        /* stamp      */ "D L",
        /* pattern    */ "S B L",
        /* roller     */ "B L A r",
        /* unified    */ "S D B T W L",
        /* liquify    */ "D X L",
    };
    // clang-format on
    for (int k = 0; k < kBrushTypeCount; ++k) {
        CBrushInfo b = OfKind(k);
        // The scatter kinds and the bitmap watercolour kind switch this on when they are set, and
        // CanKeepEdge requires it to be off, so it is cleared after the kind is chosen.
        b.unified.strokes[0].opacityControl.enabled[P] = false;
        std::string got;
        // Letters are appended in the order of the calls below, so the strings in the table must
        // list them in that same order.
        auto add = [&](bool v, const char* c) {
            if (!v) return;
            if (!got.empty()) got += ' ';
            got += c;
        };
        add(b.SoftEdgeEnabled(), "S");
        add(b.DitherEnabled(), "D");
        add(b.ExtendType(0), "X");
        add(b.CanKeepEdge(), "K");
        add(b.TypeEdge(), "E");
        add(b.UseBitmapFile(), "B");
        add(b.UseTextureFile(), "T");
        add(b.UseWC(), "W");
        add(b.Fading(), "F");
        add(b.BlendEnabled(), "L");
        add(b.ApplyColor(), "A");
        add(b.TypeBitmap(), "M");
        add(b.TypeScatter(), "C");
        add(b.TypeEraseThrough(), "R");
        add(b.DrawScatter(0), "c");
        add(b.DrawRoller(), "r");
        EXPECT_EQ(got, want[k]) << k;
        EXPECT_TRUE(b.RedrawEnabled());
    }
    CBrushInfo above;
    // A kind number above the table still dithers and blends.
    above.type = TBrushType(25);
    EXPECT_TRUE(above.DitherEnabled());
    EXPECT_TRUE(above.BlendEnabled());
}

TEST(BrushInfo, PredicatesThatLookAtTheLayers)
{
    CBrushInfo b;
    CBrushUnifiedTip& tip0 = b.unified.strokes[0].tips[0];
    for (int k : {kBrushWC, kBrushEraser, kBrushPattern}) {
        b.SetType(k);
        tip0.softEdge = false;
        EXPECT_FALSE(b.ExtendType(0)) << k;
        tip0.softEdge = true;
        EXPECT_TRUE(b.ExtendType(0)) << k;
        EXPECT_FALSE(b.ExtendType(1)) << k; // layer 1's tip has no soft edge
    }
    // The pattern brush does not fade even with the soft edge left on by the loop. The eraser
    // does, although it did not fade in the table above, where its tip had no soft edge.
    EXPECT_FALSE(b.Fading()); // pattern
    b.SetEraser();
    EXPECT_TRUE(b.Fading());

    b.SetUnified();
    tip0.softEdge = true;
    // With this soft edge kind the unified brush stops extending but still counts as fading, so
    // the two queries cannot stand in for each other.
    tip0.softEdgeKind = 1;
    EXPECT_FALSE(b.ExtendType(0));
    EXPECT_TRUE(b.Fading());
    tip0.softEdgeKind = 0;
    EXPECT_TRUE(b.ExtendType(0));

    b.unified.dest = CBrushUnified::TDest(2);
    EXPECT_FALSE(b.BlendEnabled());
    b.unified.dest = CBrushUnified::TDest(1);
    EXPECT_TRUE(b.BlendEnabled());

    // A unified brush needs both flags: being an eraser is not enough to erase through.
    b.unified.eraser = true;
    EXPECT_FALSE(b.TypeEraseThrough());
    b.unified.eraseThrough = true;
    EXPECT_TRUE(b.TypeEraseThrough());

    CBrushUnifiedStroke& l1 = b.unified.strokes[1];
    l1.scatter = true;
    // DrawScatter looks only at the layer it is asked about and answers even for a disabled one.
    // DrawRoller looks across the layers and counts only those that are enabled.
    EXPECT_TRUE(b.DrawScatter(1));
    EXPECT_FALSE(b.DrawScatter(0));
    l1.SetDraw(CBrushUnifiedStroke::TDraw(1));
    EXPECT_FALSE(b.DrawScatter(1));
    EXPECT_FALSE(b.DrawRoller()); // layer 1 is disabled
    l1.enabled = true;
    EXPECT_TRUE(b.DrawRoller());

    CBrushInfo e;
    e.SetEraser();
    e.property.slots[0].value = 1;
    EXPECT_TRUE(e.TypeEraseThrough());

    CBrushInfo edge;
    edge.SetEdge();
    edge.unified.strokes[0].opacityControl.enabled[P] = false;
    EXPECT_TRUE(edge.CanKeepEdge());
    // The edge is kept only at full opacity: an alpha just below 1 is enough to lose it, and so is
    // pressure acting on opacity.
    edge.alpha = 0.99;
    EXPECT_FALSE(edge.CanKeepEdge());
    edge.alpha = 1;
    edge.unified.strokes[0].opacityControl.enabled[P] = true;
    EXPECT_FALSE(edge.CanKeepEdge());

    CBrushInfo sc;
    sc.SetScatter();
    // The foreground colour switch sits in a different slot for each kind: 6 for scatter here and
    // 0 for the roller below.
    sc.property.slots[6].value = 0;
    EXPECT_FALSE(sc.ApplyColor());
    CBrushInfo ro;
    ro.SetRoller();
    ro.property.slots[0].value = 0;
    EXPECT_FALSE(ro.ApplyColor());
}

TEST(BrushInfo, ActivateBuildsAndDeactivateEmpties)
{
    CBrushInfo b;
    CBrushUnifiedStroke& l1 = b.unified.strokes[1];
    l1.ofsControl.enabled[S] = true;
    b.Activate(TBpp32(0, 0, 0, 255), TBpp32(255, 255, 255, 255));
    EXPECT_TRUE(b.active);
    // Every layer is built, the disabled ones included, so enabling a layer later does not find
    // its colour tables empty.
    for (const CBrushUnifiedStroke& s : b.unified.strokes) {
        EXPECT_EQ(s.gradMap32.entries.size(), size_t(kGradTableSize));
        EXPECT_EQ(s.gradMap64.entries.size(), size_t(kGradTableSize));
        EXPECT_EQ(s.sizeControl.tables[P].size(), 65536u);
        EXPECT_TRUE(s.sizeControl.tables[S].empty()); // only enabled sources
    }
    EXPECT_EQ(l1.ofsControl.tables[S].size(), 65536u);

    // The copy is taken while the tables are full and owns its own set: they are still complete at
    // the end of the case, after those of b have been emptied.
    CBrushInfo copy(b);
    EXPECT_TRUE(copy.active);
    EXPECT_EQ(copy.unified.strokes[0].gradMap32.entries.size(), size_t(kGradTableSize));

    b.Deactivate();
    EXPECT_FALSE(b.active);
    for (const CBrushUnifiedStroke& s : b.unified.strokes) {
        EXPECT_TRUE(s.gradMap32.entries.empty());
        EXPECT_TRUE(s.gradMap64.entries.empty());
        EXPECT_TRUE(s.sizeControl.tables[P].empty());
    }
    EXPECT_TRUE(l1.ofsControl.tables[S].empty());

    // Initialize clears the flag without emptying the tables.
    copy.Initialize();
    EXPECT_FALSE(copy.active);
    EXPECT_EQ(copy.unified.strokes[0].sizeControl.tables[P].size(), 65536u);
}

TEST(BrushInfo, ResourceNames)
{
    CBrushInfo b;
    b.SetUnified();
    CBrushUnified& u = b.unified;
    u.strokes[0].tips[0].SetType(CBrushUnifiedTip::TType(2));
    u.strokes[0].tips[0].file = L"t0.png";
    u.strokes[0].textureFile = L"tex0.png";
    // Layer 1 stays disabled. Its files are left out of the lists below, but the Using queries
    // still find them.
    u.strokes[1].tips[0].file = L"hidden.png";
    u.strokes[1].tips[0].SetType(CBrushUnifiedTip::TType(2));
    u.strokes[1].textureFile = L"tex1.png";
    u.strokes[2].enabled = true;
    // A new layer has a single tip, so the second must be added before it is addressed.
    u.strokes[2].TipAdd();
    u.strokes[2].tips[1].SetType(CBrushUnifiedTip::TType(2));
    u.strokes[2].tips[1].file = L"a.png";
    u.strokes[2].tips[0].file = L"circle-file-ignored.png"; // a circle tip of a unified brush
    u.strokes[2].textureFile = L"tex2.png";
    b.property.script = L"s.bs";

    EXPECT_EQ(u.StrokeNum(), 2);
    // The list takes tips set to a file type on enabled layers, in layer order. MaterialUsing is
    // wider and matches the file name of any tip, whatever its type or layer state. Names are
    // compared with regard to case.
    EXPECT_EQ(b.MaterialFiles(), (std::vector<std::wstring>{L"t0.png", L"a.png"}));
    EXPECT_EQ(b.TextureFiles(), (std::vector<std::wstring>{L"tex0.png", L"tex2.png"}));
    for (const wchar_t* name : {L"t0.png", L"a.png", L"hidden.png", L"circle-file-ignored.png"})
        EXPECT_TRUE(b.MaterialUsing(name)) << unicode_to_utf8(name);
    EXPECT_FALSE(b.MaterialUsing(L"A.png"));
    for (const wchar_t* name : {L"tex0.png", L"tex1.png", L"tex2.png"})
        EXPECT_TRUE(b.TextureUsing(name)) << unicode_to_utf8(name);
    EXPECT_FALSE(b.TextureUsing(L"tex3.png"));
    EXPECT_TRUE(b.ScriptUsing(L"s.bs"));
    EXPECT_FALSE(b.ScriptUsing(L"S.bs"));
    // The names of the first tip, the first texture and the script are joined without a separator;
    // the other layers do not contribute.
    EXPECT_EQ(b.FileNameString(), L"t0.pngtex0.pngs.bs");

    // The older kinds list every tip, empty names included.
    CBrushInfo old;
    old.SetBitmap();
    old.unified.strokes[0].TipAdd();
    old.unified.strokes[0].tips[1].file = L"b.png";
    EXPECT_EQ(old.MaterialFiles(), (std::vector<std::wstring>{L"", L"b.png"}));
    EXPECT_TRUE(old.TextureFiles().empty());
}

TEST(BrushInfo, ExchangeStrokeThroughTheRecord)
{
    CBrushInfo b;
    CBrushUnified& u = b.unified;
    u.strokes[1].interval = 0.5;
    // Both layers have to be enabled for a swap, so nothing moves here.
    u.ExchangeStroke(0, 1); // layer 1 disabled
    EXPECT_EQ(u.strokes[0].interval, 0.1);
    EXPECT_EQ(u.strokes[1].interval, 0.5);

    u.strokes[2].enabled = true;
    u.strokes[2].interval = 0.7;
    u.ExchangeStroke(-5, 7); // clamped to 0 and 2
    EXPECT_EQ(u.strokes[0].interval, 0.7);
    EXPECT_EQ(u.strokes[2].interval, 0.1);
    // The 9 is limited to 2, so the layer is exchanged with itself and keeps its interval.
    u.ExchangeStroke(2, 9);
    EXPECT_EQ(u.strokes[2].interval, 0.1);
}

TEST(BrushInfo, BrushStrokePairsStrokeAndBrush)
{
    CBrushStroke s;
    EXPECT_EQ(s.Info(), nullptr);
    CBrushInfo b;
    s.SetInfo(&b);
    // The stroke refers to the caller's record and does not copy it, so the brush has to outlive
    // any use of Info.
    EXPECT_EQ(s.Info(), &b);
    const CBrushStroke& cs = s;
    EXPECT_EQ(cs.Info(), &b);
}
