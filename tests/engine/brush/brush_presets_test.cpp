/*
 * Runs brush preset setters on fresh CBrushInfo objects and compares the fields they leave behind.
 * Table rows pair a setter with its expected values, and one loop applies them. Fields are often
 * given a different value first, so a setter that skips one is caught. Other tests cover what a
 * preset must keep, such as property slots of a brush that already has the right kind, and the
 * link between an image preset and its tip file name.
 */
#include "engine/brush/brush_presets.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vesk;

namespace {

// Index of the pressure flag in the enabled arrays of both the size control and the opacity
// control.
constexpr int P = CBrushInputControl::SourcePressure;
using Preset = CDovidBrushPreset;

} // namespace

TEST(DovidBrushPreset, PlainPresetSpotValues)
{
    struct Case
    {
        // The setter is stored as a plain value and called through the row, so a new preset needs
        // one more row and no new code.
        Preset::TSetter set;
        TBrushType kind;
        double size;
        bool pressSize, pressOpacity;
        double minSize, alpha;
    };
    const Case cases[] = {
        {Preset::SetPen, kBrushPen, 15, true, false, 0, 1.0},
        {Preset::SetPencil, kBrushPen, 10, true, true, 0.3, 1.0},
        {Preset::SetPencil3, kBrushAir, 12, true, true, 0.1, 0.75},
        {Preset::SetEraser, kBrushEraser, 8.5, true, true, 0.6, 1.0},
        {Preset::SetEdge2, kBrushEdge2, 15, true, false, 0.2, 1.0},
        {Preset::SetAir2, kBrushAir, 100, true, true, 0.8, 0.2},
        {Preset::SetWater2, kBrushWC, 80, true, true, 0.5, 0.75},
        {Preset::SetBlur, kBrushBlur, 80, true, true, 0.8, 1.0},
        {Preset::SetFinger, kBrushFinger, 50, true, false, 0.6, 0.4}, // alpha unchanged
        {Preset::SetMix2, kBrushMix, 70, true, true, 0.7, 0.2},
    };
    for (const Case& c : cases) {
        CBrushInfo b;
        // A starting alpha that differs from the presets' own values. The SetFinger row expects
        // 0.4 back, which shows that this setter leaves alpha alone, while a row expecting 1.0
        // fails if alpha is not written.
        b.alpha = 0.4;
        // Both pressure flags start as the opposite of what the row expects, so the setter has to
        // write them even when the expected value is false.
        b.unified.strokes[0].sizeControl.enabled[P] = !c.pressSize;
        b.unified.strokes[0].opacityControl.enabled[P] = !c.pressOpacity;
        c.set(&b, L"名前");
        EXPECT_EQ(b.type, c.kind);
        // The current size and the base size must agree after a preset; a setter that updates one
        // of them fails here.
        EXPECT_EQ(b.curSize, c.size);
        EXPECT_EQ(b.size, c.size);
        EXPECT_EQ(b.unified.strokes[0].sizeControl.enabled[P], c.pressSize);
        EXPECT_EQ(b.unified.strokes[0].opacityControl.enabled[P], c.pressOpacity);
        EXPECT_EQ(b.minSize, c.minSize);
        EXPECT_EQ(b.alpha, c.alpha);
        EXPECT_EQ(b.name, L"名前");
    }
}

TEST(DovidBrushPreset, PlainPresetExtras)
{
    CBrushInfo canvas;
    canvas.alpha = 0.4;
    Preset::SetEraserCanvas(&canvas, L"e");
    EXPECT_EQ(canvas.alpha, 0.4);
    EXPECT_TRUE(canvas.unified.strokes[0].tips[0].softEdge);
    EXPECT_EQ(canvas.unified.strokes[0].textureFile, L"preset_canvas.qvp");
    EXPECT_EQ(canvas.size, 50);

    CBrushInfo eraser;
    // Soft edge starts switched on because SetEraser has to turn it off, whereas SetEraserCanvas
    // above has to turn it on.
    eraser.unified.strokes[0].tips[0].softEdge = true;
    Preset::SetEraser(&eraser, L"e");
    EXPECT_FALSE(eraser.unified.strokes[0].tips[0].softEdge);

    CBrushInfo pencil;
    Preset::SetPencil2(&pencil, L"p");
    EXPECT_EQ(pencil.unified.strokes[0].textureFile, L"preset_canvas.qvp");
    EXPECT_EQ(pencil.unified.strokes[0].textureEffect, 0.25);
    CBrushInfo water;
    Preset::SetWater2(&water, L"w");
    EXPECT_EQ(water.unified.strokes[0].textureFile, L"preset_noise.qvp");
    EXPECT_TRUE(water.unified.strokes[0].tips[0].softEdge);

    CBrushInfo finger;
    Preset::SetFinger(&finger, L"f");
    // This is the opacity of the stroke layer, a separate field from the brush alpha that
    // SetFinger leaves unchanged.
    EXPECT_EQ(finger.unified.strokes[0].opacity, 0.2);

    CBrushInfo fade;
    Preset::SetPenFade(&fade, L"f");
    EXPECT_TRUE(fade.strokePP.enabled);
    EXPECT_EQ(fade.strokePP.fadeInLen, 0.5);
    EXPECT_EQ(fade.strokePP.fadeOutLen, 0.5);
    EXPECT_EQ(fade.strokePP.fadeFunc, CStrokePP::FadeSmooth);
    CBrushInfo pool;
    Preset::SetPenInkPool(&pool, L"i");
    EXPECT_TRUE(pool.strokePP.enabled);
    EXPECT_EQ(pool.strokePP.inkPoolInLen, 0.15);
    // The ink pool preset enables post-processing without a fade-in, so the two effects can be
    // told apart by their lengths.
    EXPECT_EQ(pool.strokePP.fadeInLen, 0);
    CBrushInfo plain;
    Preset::SetPen(&plain, L"p");
    EXPECT_FALSE(plain.strokePP.enabled);
}

TEST(DovidBrushPreset, KindOperationsKeepOrInstallSlots)
{
    CBrushInfo pen;
    pen.property.count = 3; // a pen that somehow carries slots keeps them
    Preset::SetPen(&pen, L"p");
    EXPECT_EQ(pen.property.count, 3);

    CBrushInfo wc;
    // Here the brush arrives as another kind, so SetPen has to change the kind and the slot count
    // ends at 0, unlike the pen above.
    wc.SetWC();
    Preset::SetPen(&wc, L"p");
    EXPECT_EQ(wc.property.count, 0);

    CBrushInfo star;
    star.SetScatter();
    // Slot 4 is altered after SetScatter and before the preset. It must still read 12 afterwards,
    // so the preset may write its own slots but must not reinstall the whole set.
    star.property.slots[4].value = 12;
    Preset::SetBitmapStar(&star, L"s");
    EXPECT_EQ(star.property.slots[4].value, 12);
    EXPECT_EQ(star.property.slots[0].value, 15);
    EXPECT_EQ(star.property.slots[1].value, 30);
    EXPECT_EQ(star.property.slots[2].value, 70);
    EXPECT_EQ(star.property.slots[7].value, 70);
    EXPECT_EQ(star.property.slots[8].value, 0);
}

TEST(DovidBrushPreset, ImageTipPresets)
{
    struct Case
    {
        Preset::TSetter set;
        // Index handed to ImageTip; it must belong to the same preset as the setter, or the tip
        // name check fails.
        int index;
        TBrushType kind;
        double size;
        // Pairs of slot index and expected value. Slots left out are not checked, so an empty list
        // checks none.
        std::vector<std::pair<int, int>> values;
        const char* tip;
    };
    const Case cases[] = {
        {Preset::SetBitmapHira,
         Preset::kSetBitmapHira,
         kBrushBitmapWC,
         80,
         {{0, 10}, {1, 1}, {3, 0}, {4, 70}},
         "bb_hirafude_rnd.png"},
        {Preset::SetBitmapLeaf2,
         Preset::kSetBitmapLeaf2,
         kBrushScatterWC,
         100,
         {{0, 80}, {1, 30}, {2, 40}},
         "bb_leaf2.png"},
        {Preset::SetBitmapParticle,
         Preset::kSetBitmapParticle,
         kBrushScatter,
         150,
         {{1, 20}, {2, 100}, {7, 40}},
         "bb_particle.png"},
        {Preset::SetBitmapStalk3, Preset::kSetBitmapStalk3, kBrushRoller, 60, {{0, 1}}, "bb_stalk3.png"},
        {Preset::SetBitmapArrow, Preset::kSetBitmapArrow, kBrushRoller, 30, {}, "bb_arrow.png"},
        {Preset::SetBitmapVormel,
         Preset::kSetBitmapVormel,
         kBrushBitmap,
         80,
         {{0, 60}, {4, 0}},
         "bb_kestvormel.png"},
        {Preset::SetBitmapVormel2, Preset::kSetBitmapVormel2, kBrushPattern, 80, {}, "bb_kestvormel2.png"},
        {Preset::SetBitmapVormel3,
         Preset::kSetBitmapVormel3,
         kBrushRoller,
         80,
         {{0, 0}, {2, 100}},
         "bb_kestvormel3.png"},
    };
    for (const Case& c : cases) {
        CBrushInfo b;
        // Starts away from the 0.8 that the image presets in this table must set.
        b.minSize = 0.1;
        c.set(&b, L"n");
        EXPECT_EQ(b.type, c.kind) << c.tip;
        EXPECT_EQ(b.size, c.size) << c.tip;
        EXPECT_EQ(b.curSize, c.size) << c.tip;
        EXPECT_EQ(b.minSize, 0.8) << c.tip;
        EXPECT_EQ(b.name, L"n");
        for (auto [slot, value] : c.values)
            EXPECT_EQ(b.property.slots[slot].value, value) << c.tip << " slot " << slot;
        EXPECT_STREQ(Preset::ImageTip(c.index), c.tip);
    }
    // The count is one past the last image index. Such an index must give an empty string and not
    // null, since EXPECT_STREQ treats the two as different.
    EXPECT_STREQ(Preset::ImageTip(Preset::kImageCount), "");
}
