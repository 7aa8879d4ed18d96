/*
 * Runs the CUnifiedPreset setters on fresh or deliberately altered CBrushInfo records and checks
 * the fields they leave behind. Setters that need pictures get them from an Images fixture, and
 * the brush then holds the addresses of those pictures. Tip pictures also pass into the global
 * gUnifiedMaterial, which outlives a single test and is shared by the brushes made from it. Enum
 * fields are compared as plain integers, so renumbering an enum breaks these expectations even
 * when the presets still pick the same names.
 */
#include "engine/unified/unified_presets.h"

#include "engine/unified/material.h"
#include "vesk/image/image8.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Index of the pressure entry in a control's enabled array.
constexpr int P = CBrushInputControl::SourcePressure;

// The fields SetDefault decides, as one comparable text.
std::string Summary(const CBrushInfo& b)
{
    // uniqueId is left out because it differs between two otherwise equal records. Floating values
    // go through std::to_string, which prints six decimals, so a smaller difference does not show
    // in the text.
    const CBrushUnified& u = b.unified;
    std::string s = std::to_string(b.type) + " " + std::to_string(b.property.count) + " " +
                    std::to_string(b.curSize) + " " + std::to_string(b.minSize) + " " +
                    std::to_string(b.alpha) + " " + std::to_string(b.control) + " " +
                    std::to_string(b.gammaSize) + " " + std::to_string(b.gammaOpacity) + " " +
                    std::to_string(b.strokePP.enabled) + " " + std::to_string(u.dest) + " " +
                    std::to_string(u.order) + " " + std::to_string(u.eraser) + " " +
                    std::to_string(u.triLinear) + " " + std::to_string(u.updateDeltaMinPx);
    // The three flags and the interval are joined without spaces. A default layer 0 reads
    // 1110.100000: enabled, textured, pressure on, then interval 0.1. Flags print as one digit
    // each, so the text stays unambiguous.
    for (const CBrushUnifiedStroke& l : u.strokes)
        s += " " + std::to_string(l.enabled) + std::to_string(l.textureEnabled) +
             std::to_string(l.opacityControl.enabled[P]) + std::to_string(l.interval);
    return s;
}

void Fill(CImage8& im, int v)
{
    // The bounds come from the image itself, so Resize has to run before Fill; an image without
    // pixels gets no writes.
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x)
            im.PixelSet(x, y, TBpp8(v));
}

// Owns the pictures that the presets point to. A brush keeps bare addresses into this object, so
// the tests declare it ahead of the brushes, which makes it the last to be destroyed.
struct Images
{
    CImage8 tip, texture, texture2, texture2Inv;
    Images()
    {
        // Width and height differ so that swapped dimensions would show, and a single pixel
        // differs from zero so that its position can be followed into the material.
        tip.Resize(4, 2);
        Fill(tip, 0);
        tip.PixelSet(1, 0, 200);
        texture.Resize(8, 8);
        Fill(texture, 100);
        // The two derived textures start at 1 by 1, unlike the 8 by 8 source, so that a resize by
        // the preset can be seen.
        texture2.Resize(1, 1);
        texture2Inv.Resize(1, 1);
    }
};

} // namespace

TEST(UnifiedPreset, DefaultRecord)
{
    // Record a is altered in several fields first while b stays as constructed. Equal summaries
    // afterwards show that SetDefault overwrites old state instead of relying on a new record.
    CBrushInfo a, b;
    a.name = L"x";
    a.SetWC();
    a.unified.strokes[1].enabled = true;
    a.unified.dest = CBrushUnified::TDest(2);
    a.unified.strokes[0].textureEnabled = false;
    CUnifiedPreset::SetDefault(&a);
    CUnifiedPreset::SetDefault(&b);
    // Ids are handed out in call order, a first and then b. Swapping the two SetDefault calls, or
    // putting another one between them, breaks this line.
    EXPECT_EQ(b.uniqueId, a.uniqueId + 1);
    EXPECT_EQ(a.type, kBrushUnified);
    EXPECT_EQ(a.property.count, 0);
    EXPECT_EQ(a.name, L"NONAME");
    EXPECT_EQ(int(a.unified.dest), 1);
    EXPECT_TRUE(a.unified.strokes[0].enabled);
    EXPECT_FALSE(a.unified.strokes[1].enabled);
    EXPECT_FALSE(a.unified.strokes[2].enabled);
    for (const CBrushUnifiedStroke& l : a.unified.strokes)
        EXPECT_TRUE(l.textureEnabled); // Clear switches them on again
    EXPECT_TRUE(a.unified.strokes[0].opacityControl.enabled[P]);
    EXPECT_EQ(Summary(a), Summary(b));

    CBrushInfo c;
    // The extra number does not reach any field in the summary: the sample preset matches the
    // default there.
    CUnifiedPreset::SetSample(&c, 12345);
    EXPECT_EQ(Summary(c), Summary(b));
    CBrushInfo d;
    CUnifiedPreset::SetOldBrushAir(&d);
    EXPECT_EQ(Summary(d), Summary(b));
}

TEST(UnifiedPreset, PresetSpotValues)
{
    // The doubles below are compared exactly. That works while a preset stores the literal itself;
    // a value reached by arithmetic, such as 0.1 + 0.2 for 0.3, can differ in the last bit and
    // would need EXPECT_NEAR.
    CBrushInfo hard, soft;
    CUnifiedPreset::SetEraserHard(&hard);
    CUnifiedPreset::SetEraserSoft(&soft);
    // The two erasers differ in destination: 1 is colour for the hard one, 2 is layer for the soft
    // one.
    EXPECT_EQ(int(hard.unified.dest), 1);
    EXPECT_EQ(int(soft.unified.dest), 2);
    EXPECT_TRUE(hard.unified.eraser);
    EXPECT_TRUE(soft.unified.eraser);
    EXPECT_FALSE(hard.unified.strokes[0].opacityControl.enabled[P]);
    EXPECT_EQ(hard.unified.strokes[0].pressureMul, 1.5);
    EXPECT_EQ(hard.control, 0.5);
    EXPECT_TRUE(soft.unified.strokes[0].tips[0].softEdge);
    EXPECT_EQ(soft.unified.strokes[0].tips[0].softEdgeHardness, 0.8);
    EXPECT_EQ(soft.unified.strokes[0].tips[0].softEdgeKind, 0);

    CBrushInfo g;
    CUnifiedPreset::SetGPen(&g);
    EXPECT_EQ(g.unified.strokes[0].interval, 0.025);
    EXPECT_TRUE(g.unified.strokes[0].prioritizeAA);
    EXPECT_EQ(g.control, 0.8);

    CBrushInfo w;
    CUnifiedPreset::SetWaterColor(&w);
    const CBrushUnifiedStroke& wl = w.unified.strokes[0];
    EXPECT_EQ(wl.opacity, 0.4);
    EXPECT_TRUE(wl.opacityByInterval);
    EXPECT_TRUE(wl.wcAroundEnabled);
    EXPECT_EQ(wl.wcAround, 70);
    EXPECT_EQ(wl.wcBrush, 30);
    EXPECT_EQ(int(wl.mixColor), 1);

    CBrushInfo s2;
    CUnifiedPreset::SetSmudge2(&s2);
    // Both the size and the current size have to be 100; setting one of them alone would fail
    // here.
    EXPECT_EQ(s2.size, 100);
    EXPECT_EQ(s2.curSize, 100);
    EXPECT_EQ(int(s2.unified.strokes[0].mixColor), 2);

    CBrushInfo ink;
    CUnifiedPreset::SetInkPool(&ink);
    EXPECT_TRUE(ink.strokePP.enabled);
    EXPECT_EQ(ink.strokePP.inkPoolInLen, 0.15);
    CBrushInfo iri;
    CUnifiedPreset::SetIriNuki(&iri);
    EXPECT_TRUE(iri.strokePP.enabled);
    EXPECT_EQ(iri.strokePP.fadeInLen, 0.5);
}

TEST(UnifiedPreset, MarkerOpacityCurve)
{
    // Both marker variants must share the pressure curve and minimum size; among the fields
    // checked here they differ in mixColor alone.
    for (bool mix : {false, true}) {
        CBrushInfo b;
        if (mix)
            CUnifiedPreset::SetSaiMarkerMix(&b);
        else
            CUnifiedPreset::SetSaiMarker(&b);
        const CBrushInputControl& c = b.unified.strokes[0].opacityControl;
        EXPECT_TRUE(c.enabled[P]);
        // Starts at 1 to skip the pressure entry. Together with the check above, this holds only
        // while SourcePressure is 0.
        for (int k = 1; k < CBrushInputControl::SourceNum; ++k)
            EXPECT_FALSE(c.enabled[k]);
        EXPECT_EQ(int(b.unified.strokes[0].mixColor), mix ? 1 : 0);
        EXPECT_EQ(b.minSize, 0.55);
        // The curve is read after Activate, and c refers into b, so it sees whatever Activate
        // changes there.
        b.Activate(TBpp32(), TBpp32());
        // The curve is bent, not straight: input 0.5 gives about 0.2, accepted from 0.198 to
        // 0.202, while full input still reaches 1.
        EXPECT_NEAR(c.Get(0.5, 0), 0.2, 0.002);
        EXPECT_NEAR(c.Get(1, 0), 1, 1e-9);
    }
}

TEST(UnifiedPreset, TexturePresetsUseTheCallersImages)
{
    Images im;
    CBrushInfo b;
    CUnifiedPreset::SetPencil_Hard(&b, &im.texture, &im.texture2, &im.texture2Inv);
    const CBrushUnifiedStroke& l = b.unified.strokes[0];
    // Addresses are compared, not pixels: the stroke must refer to the caller's own images and not
    // to copies.
    EXPECT_EQ(l.texture, &im.texture);
    EXPECT_EQ(l.texture2, &im.texture2);
    EXPECT_EQ(l.texture2Inv, &im.texture2Inv);
    // texture2 was 1 wide and the source texture is 8 wide, so this width shows that the preset
    // itself rebuilt the derived image.
    EXPECT_EQ(im.texture2.Width(), 8); // UpdateTexture ran
    EXPECT_EQ(l.textureOp, 1);
    EXPECT_EQ(l.textureEffect, 0.5);
    EXPECT_EQ(l.opacity, 0.5);
    EXPECT_EQ(b.gammaSize, 0.2);

    // Reuses the images that the hard pencil has already resized, so the width would prove nothing
    // here and only the texture settings are checked.
    CBrushInfo s;
    CUnifiedPreset::SetPencil_Soft(&s, &im.texture, &im.texture2, &im.texture2Inv);
    EXPECT_EQ(s.unified.strokes[0].textureOp, 2);
    EXPECT_EQ(s.unified.strokes[0].textureEffect, 0.8);
}

TEST(UnifiedPreset, MaterialPresets)
{
    Images im;
    CBrushInfo flat;
    CUnifiedPreset::SetOldFlat_Old(&flat, &im.tip, &im.texture, &im.texture2, &im.texture2Inv);
    EXPECT_EQ(flat.type, kBrushBitmap);
    EXPECT_EQ(flat.property.count, 9);
    // Expected values for property slots 0 to 7, in slot order; the streamed index names the slot
    // when one differs.
    const int want[8] = {2, 0, 35, 0, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(flat.property.slots[i].value, want[i]) << i;
    EXPECT_EQ(flat.minSize, 0.8);
    const CBrushUnifiedStroke& l = flat.unified.strokes[0];
    EXPECT_EQ(l.material, &gUnifiedMaterial);
    EXPECT_EQ(l.texture, &im.texture);

    // The material is the tip as opaque-black paint with the tip as alpha.
    const CStrokeMaterial* m = gUnifiedMaterial.SM(0);
    // Has to be an ASSERT: the lines below dereference m, so the test must stop here if no
    // material was made.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->image.Width(), 4);
    EXPECT_EQ(m->image.Height(), 2);
    // Pixel (1, 0) of the tip holds 200 and its neighbour (0, 0) holds 0, so these two alphas
    // confirm both the value and its place.
    EXPECT_EQ(m->image.PixelAddress(1, 0)->a, 200);
    EXPECT_EQ(m->image.PixelAddress(0, 0)->a, 0);
    // One tip picture gives one material. This is read before the next preset call, because that
    // call works with the same global.
    EXPECT_EQ(gUnifiedMaterial.Num(), 1);

    // The flat, oil and old pencil brushes all end up pointing at gUnifiedMaterial. A material is
    // therefore not private to a brush, and m is not used again once another preset has run.
    CBrushInfo oil;
    CUnifiedPreset::SetOilPastel(&oil, &im.tip, &im.texture, &im.texture2, &im.texture2Inv);
    const CBrushUnifiedStroke& ol = oil.unified.strokes[0];
    EXPECT_EQ(oil.type, kBrushUnified);
    EXPECT_EQ(int(ol.tips[0].type), 2);
    EXPECT_EQ(ol.tips[0].rotType, 1);
    EXPECT_EQ(ol.tips[0].rotDeg, -180);
    EXPECT_EQ(ol.textureOp, 0);
    EXPECT_EQ(ol.textureEffect, 0.8);
    EXPECT_EQ(oil.gammaSize, 0);
    EXPECT_EQ(ol.material, &gUnifiedMaterial);

    CBrushInfo old;
    CUnifiedPreset::SetOldPencil(&old, &im.tip, &im.texture, &im.texture2, &im.texture2Inv);
    const CBrushUnifiedStroke& pl = old.unified.strokes[0];
    EXPECT_EQ(int(old.unified.dest), 1);
    EXPECT_TRUE(pl.scatter);
    EXPECT_EQ(pl.scatterTimes, 7);
    EXPECT_EQ(pl.scatterSizePer, 160);
    EXPECT_EQ(pl.scatterSpread, 0.4);
    EXPECT_EQ(pl.tips[0].rotRandomPer, 100);
    EXPECT_EQ(pl.tips[0].colorJitter.alpha, 100);
    EXPECT_EQ(pl.material, &gUnifiedMaterial);
}

TEST(UnifiedPreset, PlainPresetTable)
{
    using Fn = void (*)(CBrushInfo*);
    // One row per preset with the expected fields of layer 0 and of the record. The function
    // pointer type admits setters that take just the record; those that need images are checked
    // after the loop.
    struct Case
    {
        Fn set;
        int dest;
        double interval, opacity, minSize, gammaSize, gammaOpacity;
        int mix;
        bool aa, soft;
    };
    // clang-format off
    const Case cases[] = {
        {CUnifiedPreset::SetBrushHard,     2, 0.075, 1.0, 0.05, 0.8, 0.2, 0, true,  false},
        {CUnifiedPreset::SetBrushSoft,     2, 0.075, 1.0, 0.7,  1,   1,   0, false, true},
        {CUnifiedPreset::SetWaterColorNew, 2, 0.03,  1.0, 0.7,  1,   1,   1, false, false},
        {CUnifiedPreset::SetSmudge,        2, 0.075, 0.2, 0.7,  1,   1,   1, false, false},
        {CUnifiedPreset::SetBlur,          2, 0.025, 1.0, 0.7,  1,   1,   3, false, true},
        {CUnifiedPreset::SetOldBrushPen,   2, 0.05,  1.0, 0,    1,   1,   0, true,  false},
        {CUnifiedPreset::SetDefault,       1, 0.1,   1.0, 0,    1,   1,   0, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new record for each row keeps one preset's settings from hiding a field that the next
        // preset fails to set.
        CBrushInfo b;
        c.set(&b);
        const CBrushUnifiedStroke& l = b.unified.strokes[0];
        EXPECT_EQ(b.type, kBrushUnified);
        EXPECT_EQ(int(b.unified.dest), c.dest);
        EXPECT_EQ(l.interval, c.interval);
        EXPECT_EQ(l.opacity, c.opacity);
        EXPECT_EQ(b.minSize, c.minSize);
        EXPECT_EQ(b.gammaSize, c.gammaSize);
        EXPECT_EQ(b.gammaOpacity, c.gammaOpacity);
        EXPECT_EQ(int(l.mixColor), c.mix);
        EXPECT_EQ(l.prioritizeAA, c.aa);
        EXPECT_EQ(l.tips[0].softEdge, c.soft);
    }
    // The preset runs again because the loop's record is gone, this time for the wc fields that
    // the table has no columns for. Unlike SetWaterColor, this one leaves wcAroundEnabled off.
    CBrushInfo wc;
    CUnifiedPreset::SetWaterColorNew(&wc);
    EXPECT_EQ(wc.unified.strokes[0].wcMix, 50);
    EXPECT_EQ(wc.unified.strokes[0].wcWater, 20);
    EXPECT_EQ(wc.unified.strokes[0].wcExt, 0);
    EXPECT_FALSE(wc.unified.strokes[0].wcAroundEnabled);

    // Felt pen and flat brush take images, so they cannot be rows of the table above. The two
    // share one Images object, which is declared before both of them.
    Images im;
    CBrushInfo felt;
    CUnifiedPreset::SetFeltPen(&felt, &im.tip, &im.texture, &im.texture2, &im.texture2Inv);
    const CBrushUnifiedStroke& fl = felt.unified.strokes[0];
    EXPECT_EQ(int(felt.unified.dest), 2);
    EXPECT_EQ(fl.interval, 0.1);
    EXPECT_EQ(fl.textureOp, 1);
    EXPECT_EQ(fl.textureEffect, 0.5);
    EXPECT_EQ(fl.tips[0].rotType, 0);
    EXPECT_EQ(felt.gammaOpacity, 0.1);
    EXPECT_EQ(felt.minSize, 1.0);
    CBrushInfo flat;
    // A different preset from SetOldFlat_Old, although both use a minimum size of 0.8.
    CUnifiedPreset::SetOldFlat(&flat, &im.tip, &im.texture, &im.texture2, &im.texture2Inv);
    EXPECT_EQ(int(flat.unified.dest), 1);
    EXPECT_EQ(flat.unified.strokes[0].interval, 0.02);
    EXPECT_EQ(flat.unified.strokes[0].tips[0].rotDeg, -54);
    EXPECT_EQ(int(flat.unified.strokes[0].tips[0].type), 2);
    EXPECT_EQ(flat.minSize, 0.8);
}
