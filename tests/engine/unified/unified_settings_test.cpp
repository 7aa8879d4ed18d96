/*
 * Exercises CBrushUnified, which holds three stroke layers, their tips, and settings common to the
 * whole brush such as destination, order and eraser. The tests change fields or call setters, then
 * read the result back through strings, predicates and file lists. The predicates combine the
 * common settings with those of one layer or tip, so changing the destination can alter the answer
 * for a layer that was not touched. Several tests carry one object through a chain of changes, and
 * there the order of the steps is part of the expectation.
 */
#include "engine/unified/unified_settings.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(BrushUnified, DefaultsClearAndStrings)
{
    CBrushUnified u;
    EXPECT_TRUE(u.DestColor());
    EXPECT_TRUE(u.OrderAbove());
    EXPECT_TRUE(u.TriLinear());
    EXPECT_EQ(u.UpdateDeltaMinPx(), 0.01);
    // Counts enabled layers, not the slots: three layers exist, but only layer 0 starts enabled.
    EXPECT_EQ(u.StrokeNum(), 1);
    EXPECT_TRUE(u.strokes[0].Enabled());
    EXPECT_FALSE(u.strokes[1].Enabled() || u.strokes[2].Enabled());

    const char* dests[] = {"mono", "color", "layer"};
    for (int k = 0; k < 3; ++k) {
        // The numbers 0, 1 and 2 must stay in the order of the words in dests.
        u.SetDest(CBrushUnified::TDest(k));
        EXPECT_EQ(u.DestString(), dests[k]);
    }
    u.SetOrder(CBrushUnified::kOrderBelow);
    EXPECT_EQ(u.OrderString(), "below");
    // Words are matched by exact case. The order was set to below first, so that an ignored word
    // can be told from an accepted one.
    u.SetOrder("Above");
    EXPECT_TRUE(u.OrderBelow());
    u.SetOrder("above");
    EXPECT_TRUE(u.OrderAbove());
    u.SetDest("mono");
    EXPECT_TRUE(u.DestMono());
    // An unknown word leaves the earlier value in place instead of falling back to a default, so
    // mono survives.
    u.SetDest("colour");
    EXPECT_TRUE(u.DestMono());
    EXPECT_EQ(u.EraseThroughTypeString(), ""); // all layers has no word
    u.SetEraseThroughType("selected");
    EXPECT_EQ(u.EraseThroughType(), CBrushUnified::kEraseThroughSelected);
    // A number outside the three kinds has no word, and DestString answers with an empty string.
    u.SetDest(CBrushUnified::TDest(7));
    EXPECT_EQ(u.DestString(), "");

    u.SetEraser(true);
    u.SetTriLinear(false);
    u.strokes[2].SetEnabled(true);
    u.strokes[0].SetEnabled(false);
    // Layer 1 is disabled, yet Clear must reset it too: its opacity goes from 0.2 back to 1.0.
    u.strokes[1].opacity = 0.2;
    u.Clear();
    EXPECT_FALSE(u.Eraser());
    EXPECT_TRUE(u.TriLinear());
    EXPECT_TRUE(u.DestColor());
    EXPECT_EQ(u.EraseThroughType(), CBrushUnified::kEraseThroughAll);
    EXPECT_TRUE(u.strokes[0].Enabled());
    EXPECT_FALSE(u.strokes[2].Enabled());
    EXPECT_EQ(u.strokes[1].opacity, 1.0);

    CBrushUnified copy;
    // Both changes differ from the defaults that copy starts with, so the checks cannot pass
    // unless Copy transfers the common settings and the layers.
    u.SetDest(CBrushUnified::kDestLayer);
    u.strokes[1].SetEnabled(true);
    copy.Copy(&u);
    EXPECT_TRUE(copy.DestLayer());
    EXPECT_EQ(copy.StrokeNum(), 2);
}

TEST(BrushUnified, ExchangeStrokeSwapsOnlyEnabledLayers)
{
    // The images stay empty; their addresses serve as marks to tell which layer's settings went
    // where.
    CImage8 t0, t1;
    CBrushUnified u;
    u.strokes[0].opacity = 0.3;
    u.strokes[0].texture = &t0;
    u.strokes[1].opacity = 0.7;
    u.strokes[1].texture = &t1;

    // The call is ignored as a whole, so neither layer takes over the other's values.
    u.ExchangeStroke(0, 1); // layer 1 disabled
    EXPECT_EQ(u.strokes[0].opacity, 0.3);
    EXPECT_EQ(u.strokes[1].opacity, 0.7);

    u.strokes[1].SetEnabled(true);
    // With both layers enabled the settings change places, including the texture pointer; the
    // images themselves stay where they are.
    u.ExchangeStroke(0, 1);
    EXPECT_EQ(u.strokes[0].opacity, 0.7);
    EXPECT_EQ(u.strokes[0].Texture(), &t1);
    EXPECT_EQ(u.strokes[1].opacity, 0.3);
    EXPECT_EQ(u.strokes[1].Texture(), &t0);

    u.strokes[2].SetEnabled(true);
    u.strokes[2].opacity = 0.9;
    // Layer 0 holds 0.7 from the first swap and layer 2 holds 0.9, so after this call they read
    // 0.9 and 0.7.
    u.ExchangeStroke(-5, 7); // clamped to 0 and 2
    EXPECT_EQ(u.strokes[0].opacity, 0.9);
    EXPECT_EQ(u.strokes[2].opacity, 0.7);
    // Index 4 becomes 2, which makes both arguments name one layer; its settings must survive
    // being swapped with themselves.
    u.ExchangeStroke(4, 2); // the same layer
    EXPECT_EQ(u.strokes[2].opacity, 0.7);
}

TEST(BrushUnified, SanitizeNormalisesLayerZeroOnly)
{
    CBrushUnified u;
    // Layer 0 offers no choice of merge mode, as MergeEnabled(0) is false even with a second layer
    // on, so Sanitize puts it back to normal. Layers 1 and 2 keep their modes even though they are
    // disabled here.
    u.strokes[0].SetMerge(CBrushUnifiedStroke::kMergeMask);
    u.strokes[1].SetMerge(CBrushUnifiedStroke::kMergeStencil);
    u.strokes[2].SetMerge(CBrushUnifiedStroke::kMergeClipping);
    u.Sanitize();
    EXPECT_TRUE(u.strokes[0].MergeNormal());
    EXPECT_TRUE(u.strokes[1].MergeStencil());
    EXPECT_TRUE(u.strokes[2].MergeClipping());
}

TEST(BrushUnified, LayerPredicates)
{
    CBrushUnified u;
    EXPECT_TRUE(u.DestEnabled());
    EXPECT_TRUE(u.OrderEnabled());
    EXPECT_TRUE(u.EraserEnabled());
    EXPECT_FALSE(u.MixEnabled());
    EXPECT_FALSE(u.MergeEnabled(1));
    EXPECT_FALSE(u.BlendEnabled(1));
    // Merge and blend become available for layer 1 once it is enabled, while layer 0 still has no
    // merge choice.
    u.strokes[1].SetEnabled(true);
    EXPECT_TRUE(u.MergeEnabled(1));
    EXPECT_FALSE(u.MergeEnabled(0));
    EXPECT_TRUE(u.BlendEnabled(1));
    u.strokes[1].SetMerge(CBrushUnifiedStroke::kMergeClipping);
    EXPECT_TRUE(u.BlendEnabled(1));
    // A mask layer has no blend choice, whereas the normal and clipping modes tested above do.
    u.strokes[1].SetMerge(CBrushUnifiedStroke::kMergeMask);
    EXPECT_FALSE(u.BlendEnabled(1));
    EXPECT_TRUE(u.StrokeEnabled(1));
    EXPECT_FALSE(u.OfsEnabled(0));
    // Layer 2 is still disabled, so the offset answer depends on the layer's position and not on
    // its enabled flag.
    EXPECT_TRUE(u.OfsEnabled(2));

    // While erasing, destination and order are not offered; the eraser is switched off again below
    // so that the later checks see a painting brush.
    u.SetEraser(true);
    EXPECT_FALSE(u.DestEnabled());
    EXPECT_FALSE(u.OrderEnabled());
    u.SetEraser(false);

    // Drawing to the layer leaves just layer 0 usable. Layer 1 still has its enabled flag set, but
    // StrokeEnabled and MergeEnabled now answer false for it.
    u.SetDest(CBrushUnified::kDestLayer);
    EXPECT_FALSE(u.OrderEnabled());
    EXPECT_TRUE(u.MixEnabled());
    EXPECT_TRUE(u.StrokeEnabled(0));
    EXPECT_FALSE(u.StrokeEnabled(1));
    EXPECT_FALSE(u.StrokeEnabled(2));
    EXPECT_FALSE(u.MergeEnabled(1));
    EXPECT_FALSE(u.WcMixEnabled(0));
    // The wc settings need two things at once: the layer destination and kMixWC on the stroke.
    u.strokes[0].SetMixColor(CBrushUnifiedStroke::kMixWC);
    EXPECT_TRUE(u.WcMixEnabled(0));
    EXPECT_TRUE(u.WcExtEnabled(0));
    EXPECT_TRUE(u.WcWaterEnabled(0));
    // Giving anti-aliasing priority takes away the water setting but leaves the mix setting.
    u.strokes[0].prioritizeAA = true;
    EXPECT_FALSE(u.WcWaterEnabled(0));
    EXPECT_TRUE(u.WcMixEnabled(0));
    // Layer 0 keeps kMixWC, but with the colour destination the setting no longer applies.
    u.SetDest(CBrushUnified::kDestColor);
    EXPECT_FALSE(u.WcMixEnabled(0));

    // Colour sources by mixing kind.
    struct Case
    {
        CBrushUnifiedStroke::TMixColor mix;
        CBrushUnifiedTip::TDrawColor color;
        bool drawColor, specColor, colorSpec;
    };
    // Smudge and blur take no drawing colour, so drawColor and specColor are false for them.
    // colorSpec looks at the colour kind alone: the smudge row still gives true because its kind
    // is kColorSpec. specColor needs both conditions.
    const Case cases[] = {
        {CBrushUnifiedStroke::kMixNone, CBrushUnifiedTip::kColorSpec, true, true, true},
        {CBrushUnifiedStroke::kMixWC, CBrushUnifiedTip::kColorSpec, true, true, true},
        {CBrushUnifiedStroke::kMixSmudge, CBrushUnifiedTip::kColorSpec, false, false, true},
        {CBrushUnifiedStroke::kMixBlur, CBrushUnifiedTip::kColorFore, false, false, false},
        {CBrushUnifiedStroke::kMixNone, CBrushUnifiedTip::kColorGrad, true, false, false},
    };
    for (const Case& c : cases) {
        u.strokes[2].SetMixColor(c.mix);
        u.strokes[2].SetDrawColor(c.color);
        EXPECT_EQ(u.StrokeDrawColorEnabled(2), c.drawColor);
        EXPECT_EQ(u.StrokeSpecColorEnabled(2), c.specColor);
        EXPECT_EQ(u.StrokeColorSpecEnabled(2), c.colorSpec);
    }

    // Drawing kind, scatter and anti-aliasing priority.
    CBrushUnifiedStroke& s = u.strokes[1];
    EXPECT_TRUE(u.IntervalEnabled(1));
    EXPECT_TRUE(u.AutoOpacityEnabled(1));
    EXPECT_TRUE(u.ScatterEnabled(1));
    EXPECT_FALSE(u.ScatterParamEnabled(1));
    // Scatter replaces the stepping along the stroke, so interval and automatic opacity go away
    // and the scatter parameters appear.
    s.scatter = true;
    EXPECT_FALSE(u.IntervalEnabled(1));
    EXPECT_FALSE(u.AutoOpacityEnabled(1));
    EXPECT_TRUE(u.ScatterParamEnabled(1));
    s.scatter = false;
    // Unlike scatter, anti-aliasing priority keeps the interval and removes automatic opacity
    // alone.
    s.prioritizeAA = true;
    EXPECT_TRUE(u.IntervalEnabled(1));
    EXPECT_FALSE(u.AutoOpacityEnabled(1));
    s.SetDraw(CBrushUnifiedStroke::kDrawRoller);
    EXPECT_FALSE(u.IntervalEnabled(1));
    EXPECT_FALSE(u.ScatterEnabled(1));
    // Setting the scatter flag is not enough: a roller stroke has no scatter, so its parameters
    // stay unavailable.
    s.scatter = true;
    EXPECT_FALSE(u.ScatterParamEnabled(1));
}

TEST(BrushUnified, TipPredicates)
{
    CBrushUnified u;
    CBrushUnifiedStroke& s = u.strokes[0];
    EXPECT_TRUE(u.AASoftnessEnabled(0));
    s.tips[0].softEdge = true;
    EXPECT_FALSE(u.AASoftnessEnabled(0));
    // Softness needs a circle tip and a tip without soft edge, and these may be two different
    // tips. Here tip 0 supplies the circle and tip 1 the hard edge.
    s.TipAdd()->type = CBrushUnifiedTip::kTypeBmp; // a circle with soft edge and a bitmap without
    EXPECT_TRUE(u.AASoftnessEnabled(0));
    s.tips[0].type = CBrushUnifiedTip::kTypePath;
    EXPECT_FALSE(u.AASoftnessEnabled(0)); // no circle left

    // Layer 0 now has two tips to put in order, while layer 1 has one and so nothing to order.
    EXPECT_TRUE(u.TipIndexOrderEnabled(0));
    EXPECT_FALSE(u.TipIndexOrderEnabled(1));
    EXPECT_FALSE(u.TipRandWeightEnabled(0));
    s.SetTipIndex("random");
    EXPECT_TRUE(u.TipRandWeightEnabled(0));

    struct Case
    {
        CBrushUnifiedTip::TType type;
        bool rotate, material, path, softEdge;
    };
    // Rotation applies to bitmap and path tips; a plain circle looks the same at every angle. Soft
    // edge is open to all kinds except empty.
    const Case cases[] = {
        {CBrushUnifiedTip::kTypeEmpty, false, false, false, false},
        {CBrushUnifiedTip::kTypeCircle, false, false, false, true},
        {CBrushUnifiedTip::kTypeBmp, true, true, false, true},
        {CBrushUnifiedTip::kTypePath, true, false, true, true},
    };
    for (const Case& c : cases) {
        s.tips[1].type = c.type;
        EXPECT_EQ(u.TipRotateEnabled(0, 1), c.rotate);
        EXPECT_EQ(u.TipMaterialEnabled(0, 1), c.material);
        EXPECT_EQ(u.TipPathEnabled(0, 1), c.path);
        EXPECT_EQ(u.TipSoftEdgeEnabled(0, 1), c.softEdge);
    }
    // A tip takes the stroke's colour by default, so its own colour settings open up only after
    // SetDrawColorStroke(false).
    EXPECT_FALSE(u.TipColorEnabled(0, 1));
    s.tips[1].SetDrawColorStroke(false);
    EXPECT_TRUE(u.TipColorEnabled(0, 1));
    EXPECT_FALSE(u.TipColorSpecEnabled(0, 1));
    s.tips[1].SetDrawColor(CBrushUnifiedTip::kColorSpec);
    EXPECT_TRUE(u.TipColorSpecEnabled(0, 1));

    // There are two tips, so 2 is the first index past the end. Tip 1 was left as a path with its
    // own kColorSpec colour, which would answer true to most of these, so the false answers come
    // from the index.
    for (int j : {-1, 2, 100}) {
        EXPECT_FALSE(u.TipRotateEnabled(0, j));
        EXPECT_FALSE(u.TipMaterialEnabled(0, j));
        EXPECT_FALSE(u.TipPathEnabled(0, j));
        EXPECT_FALSE(u.TipColorEnabled(0, j));
        EXPECT_FALSE(u.TipColorSpecEnabled(0, j));
        EXPECT_FALSE(u.TipSoftEdgeEnabled(0, j));
    }
}

TEST(BrushUnified, ResourceQueriesWalkLayersByTheirOwnFlag)
{
    CBrushUnified u;
    u.strokes[0].tips[0].type = CBrushUnifiedTip::kTypeBmp;
    u.strokes[0].tips[0].file = L"a.png";
    u.strokes[0].TipAdd()->file = L"circle-only.png"; // a circle tip
    u.strokes[0].textureFile = L"paper.png";
    u.strokes[1].tips[0].type = CBrushUnifiedTip::kTypeBmp;
    u.strokes[1].tips[0].file = L"disabled.png";
    u.strokes[1].textureFile = L"disabled-paper.png";
    u.strokes[2].SetEnabled(true);
    u.strokes[2].tips[0].type = CBrushUnifiedTip::kTypeBmp;
    u.strokes[2].tips[0].file = L"c.png";
    u.strokes[2].TipAdd()->type = CBrushUnifiedTip::kTypeBmp; // empty name, still listed
    u.strokes[2].textureFile = L"canvas.png";
    // The enabled layers are 0 and 2, so the count is 2 but not the last index plus one. A loop
    // from 0 up to StrokeNum would visit disabled layer 1 and miss layer 2.
    ASSERT_EQ(u.StrokeNum(), 2);

    // Names come in layer order and then tip order. With true, just the bitmap tips are listed;
    // with false, the circle tip's name joins them. Disabled layer 1 is skipped in both lists.
    EXPECT_EQ(u.MaterialFiles(true), (std::vector<std::wstring>{L"a.png", L"c.png", L""}));
    EXPECT_EQ(u.MaterialFiles(false),
              (std::vector<std::wstring>{L"a.png", L"circle-only.png", L"c.png", L""}));
    EXPECT_EQ(u.TextureFiles(), (std::vector<std::wstring>{L"paper.png", L"canvas.png"}));

    // Unlike the lists, MaterialUsing also finds names held by a disabled layer or by a circle
    // tip.
    for (const wchar_t* name : {L"a.png", L"c.png", L"disabled.png", L"circle-only.png", L""})
        EXPECT_TRUE(u.MaterialUsing(name)) << name;
    // Names are compared with their case, so A.png does not match a.png.
    EXPECT_FALSE(u.MaterialUsing(L"A.png"));
    EXPECT_FALSE(u.MaterialUsing(L"b.png"));
    // TextureUsing searches disabled layers as well, while TextureFiles above leaves them out.
    for (const wchar_t* name : {L"paper.png", L"canvas.png", L"disabled-paper.png"})
        EXPECT_TRUE(u.TextureUsing(name)) << name;
    EXPECT_FALSE(u.TextureUsing(L"Paper.png"));
}
