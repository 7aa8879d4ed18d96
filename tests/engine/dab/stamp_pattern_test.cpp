#include "engine/dab/brush_draw.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/base/data_folder.h"
#include "engine/unified/material.h"
#include "tests/engine/dab/brush_draw_rig.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using draw_test::TDrawRig;

namespace {

// Clone stamp per target kind: grey and mono layers copy their own pixels from the clone offset, 32-bit
// layers mark coverage at the canvas place of the dab, 16- and 64-bit layers are left alone.
TEST(StampRenderer, EachKind)
{
    for (int kind = 1; kind <= 5; ++kind) {
        TDrawRig rig(128, 128);
        rig.Target(kind);
        rig.brush.SetStamp();
        rig.brush.stampOfsX = 30;
        rig.brush.stampOfsY = -10;
        rig.engine.SetLayerOfs(7, 5);
        // The source: a square at (70 .. 79, 30 .. 39) in both grey and mono layers.
        for (int y = 30; y < 40; ++y)
            for (int x = 70; x < 80; ++x) {
                rig.dest8.PixelSet(x, y, TBpp8(200));
                rig.dest1.PixelSet(x, y, TBpp1(1));
            }
        rig.Dab(45, 45, 3);
        const bool drew = rig.Draw(kBrushStamp);
        EXPECT_EQ(drew, kind == 1 || kind == 2 || kind == 4) << kind;
        // The update square comes first, whatever the kind.
        EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(40, 40, 10, 10))) << kind;
        switch (kind) {
        case 2:
            EXPECT_EQ(rig.dest8.PixelGet(45, 45), TBpp8(200));
            EXPECT_EQ(rig.dest8.PixelGet(45, 40), TBpp8(0)); // outside the disc
            EXPECT_FALSE(draw_test::Written(rig.density.dens8));
            break;
        case 1:
            EXPECT_EQ(rig.dest1.PixelGet(45, 45), TBpp1(1));
            EXPECT_EQ(rig.dest1.PixelGet(45, 40), TBpp1(0));
            break;
        case 4:
            EXPECT_EQ(rig.density.dens8.PixelGet(52, 50), TBpp8(255));
            EXPECT_EQ(rig.density.dens8.PixelGet(45, 45), TBpp8(0));
            EXPECT_EQ(rig.dest32.PixelGet(45, 45), TBpp32());
            break;
        default:
            EXPECT_FALSE(draw_test::Written(rig.density.dens8));
            EXPECT_FALSE(draw_test::Written(rig.dest16));
            EXPECT_FALSE(draw_test::Written(rig.dest64));
            break;
        }
    }
}

TEST(StampRenderer, StampOnTheLayerReadsTheMaskAtTheLayerPlace)
{
    // The mask opens only canvas columns 50 and up; with the layer at x + 7 the dab's layer columns 43 and
    // up are inside.
    TDrawRig rig(128, 128);
    rig.Target(2);
    rig.brush.SetStamp();
    rig.brush.stampOfsX = 30;
    rig.engine.SetLayerOfs(7, 0);
    CImageTile8 mask(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 50; x < 128; ++x)
            mask.PixelSet(x, y, TBpp8(255));
    rig.engine.Buffer().mask = &mask;
    for (int y = 30; y < 60; ++y)
        for (int x = 60; x < 90; ++x)
            rig.dest8.PixelSet(x, y, TBpp8(200));
    rig.Dab(42.5, 45.5, 3);
    ASSERT_TRUE(rig.Draw(kBrushStamp));
    EXPECT_EQ(rig.dest8.PixelGet(41, 45), TBpp8(0));
    EXPECT_EQ(rig.dest8.PixelGet(44, 45), TBpp8(200));
}

// The pattern dab marks coverage at the canvas place; the blend fills it with the pattern.
TEST(PatternRenderer, MarksCoverageOnItsKinds)
{
    for (int kind = 1; kind <= 5; ++kind) {
        TDrawRig rig(128, 128);
        rig.Target(kind);
        rig.brush.SetPattern();
        rig.engine.SetLayerOfs(-4, 6);
        rig.Dab(40, 40, 5);
        rig.frag.opacity = 0.5;
        const bool on = kind == 1 || kind == 2 || kind == 4;
        EXPECT_EQ(rig.Draw(kBrushPattern), on) << kind;
        EXPECT_EQ(rig.density.dens8.PixelGet(36, 46), TBpp8(on ? 127 : 0)) << kind;
        EXPECT_EQ(rig.density.dens8.PixelGet(40, 40), TBpp8(0)) << kind;
    }
}

// A roller brush of one material on the rig; three dab centres give the first swept quadrilateral.
struct TRollerRig : TDrawRig
{
    CStrokeMaterialMulti materials;

    explicit TRollerRig(const CImage32& tip, int kind) : TDrawRig(128, 128)
    {
        Target(kind);
        brush.SetRoller();
        for (int k = 0; k < 6; ++k)
            brush.property.slots[k].value = 0;
        materials.Set(tip, 0, 0);
        brush.unified.strokes[0].SetMaterial(&materials);
        engine.ResetRollers(1);
    }

    // Dabs along y = 30 from x = 10 every `step` pixels; whether each drew.
    std::vector<bool> Roll(int count, double step, double r)
    {
        std::vector<bool> out;
        for (int i = 0; i < count; ++i) {
            Dab(10 + i * step, 30, r);
            out.push_back(Draw(kBrushRoller));
        }
        return out;
    }
};

CImage32 Solid(int w, int h, TBpp32 c)
{
    CImage32 image(w, h);
    image.Fill(c);
    return image;
}

TEST(RollerRenderer, EveryKindDrawsIntoItsWorkingImage)
{
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    for (int kind = 1; kind <= 5; ++kind) {
        TRollerRig rig(Solid(8, 8, black), kind);
        rig.engine.SetLayerOfs(5, 3);
        rig.info.antiAlias = false;
        EXPECT_EQ(rig.Roll(3, 16, 4), (std::vector<bool>{false, false, true})) << kind;
        // The quadrilateral from the first centre to the second, (15 .. 31, 29 .. 37) on the canvas; the
        // update rectangle is its box in layer pixels grown by 2.
        EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(8, 24, 21, 13))) << kind;
        switch (kind) {
        case 5:
            EXPECT_EQ(rig.density.densU64[0].PixelGet(20, 33).a, 65535);
            break;
        case 4:
            EXPECT_EQ(rig.density.dens32.PixelGet(20, 33), black);
            break;
        case 3:
            EXPECT_EQ(rig.density.densU16[0].PixelGet(20, 33), TBpp16(65535));
            break;
        default:
            EXPECT_EQ(rig.density.dens8.PixelGet(20, 33), TBpp8(255));
            break;
        }
    }
}

TEST(RollerRenderer, WithoutMaterialsNothingIsDrawn)
{
    TRollerRig rig(Solid(8, 8, TBpp32::FromWord(0xFF000000)), 2);
    rig.brush.unified.strokes[0].SetMaterial(nullptr);
    EXPECT_EQ(rig.Roll(3, 16, 4), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(draw_test::Written(rig.density.dens8));
}

TEST(RollerRenderer, OnceWithOneMaterialDoesNotRepeatAndStops)
{
    // Each piece is twice as long as the strip (k = 2), so a repeating strip covers the whole piece and a
    // once-only strip its first half; the strip position is then 2, past the only material.
    for (const bool once : {false, true}) {
        TRollerRig rig(Solid(8, 8, TBpp32::FromWord(0xFF000000)), 2);
        rig.brush.property.slots[3].value = once ? 1 : 0;
        rig.info.antiAlias = false;
        EXPECT_EQ(rig.Roll(4, 16, 4), (std::vector<bool>{false, false, true, !once})) << once;
        EXPECT_EQ(rig.density.dens8.PixelGet(12, 30), TBpp8(255)) << once;
        EXPECT_EQ(rig.density.dens8.PixelGet(22, 30), TBpp8(once ? 0 : 255)) << once;
        EXPECT_DOUBLE_EQ(rig.engine.Roller(0, 0)->total, once ? 2.0 : 4.0);
    }
}

TEST(RollerRenderer, MipLevelFollowsTheDiameterWithAntiAliasing)
{
    // A dab of diameter 8 on a 32-pixel-high material maps level 2 (8 high) with anti-aliasing and level 0
    // without. The strip carries an empty row above and below the material; across the quad's 8 rows its
    // top pixel row samples v = 0.625 of a 10-row strip at level 2 (mostly the empty row) but v = 2.125 of
    // a 34-row strip at level 0 (inside the material).
    for (const bool aa : {false, true}) {
        TRollerRig rig(Solid(32, 32, TBpp32::FromWord(0xFF000000)), 2);
        rig.info.antiAlias = aa;
        ASSERT_EQ(rig.Roll(3, 16, 4), (std::vector<bool>{false, false, true}));
        const int top = rig.density.dens8.PixelGet(20, 26);
        if (aa) {
            EXPECT_GT(top, 16);
            EXPECT_LT(top, 64);
        } else {
            EXPECT_EQ(top, 255);
        }
        EXPECT_EQ(rig.density.dens8.PixelGet(20, 30), TBpp8(255)) << aa;
    }
}

// A script brush on the rig, its script written to a folder of its own, and the dabs of a stroke along
// y = 11.2.
struct TScriptRig : TDrawRig
{
    vesk_test::TTempDir dir{"program_renderer"};
    nstring saved = CDovidFolder::GetBrushScript();

    explicit TScriptRig(const std::string& text) : TDrawRig(64, 64)
    {
        std::ofstream(dir / "script.bs") << text;
        CDovidFolder::SetBrushScript(to_nstring(dir.path() + "/"));
        Target(4);
        brush.SetProgram();
        brush.property.script = L"script.bs";
        engine.SetType(kBrushProgram);
        stroke.stroke.Add(CStrokePoint(20.7, 11.2, 1.0));
        stroke.stroke.Add(CStrokePoint(30.7, 11.2, 1.0));
    }
    ~TScriptRig() { CDovidFolder::SetBrushScript(saved); }

    bool DrawDab(double x, bool first)
    {
        Dab(x, 11.2, 3);
        frag.first = first;
        frag.pointIndex = 0;
        frag.pointFraction = (x - 20.7) / 10;
        return Draw(kBrushProgram);
    }
};

TEST(ProgramRenderer, FirstDabThatDrawsNothingReportsItsPixel)
{
    TScriptRig rig("function main(x, y, p)\nend\n");
    EXPECT_TRUE(rig.DrawDab(20.7, true));
    ASSERT_TRUE(rig.engine.LuaSize() > 0 && rig.engine.Lua(0).loaded) << rig.engine.ProgramError();
    EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(20, 11, 1, 1)));
    EXPECT_TRUE(rig.engine.ProgramError().empty()) << rig.engine.ProgramError();
    // Later dabs report only what the script drew.
    EXPECT_TRUE(rig.DrawDab(25.5, false));
    EXPECT_TRUE(rig.frag.rect.IsNull());
}

TEST(ProgramRenderer, ScriptErrorIsKeptAndTheNextDabRunsAgain)
{
    TScriptRig rig("n = 0\nfunction main(x, y, p)\n  n = n + 1\n  error('dab ' .. n)\nend\n");
    EXPECT_TRUE(rig.DrawDab(20.7, true));
    EXPECT_NE(rig.engine.ProgramError().find("dab 1"), std::string::npos) << rig.engine.ProgramError();
    EXPECT_TRUE(rig.DrawDab(25.5, false));
    EXPECT_NE(rig.engine.ProgramError().find("dab 2"), std::string::npos) << rig.engine.ProgramError();
    EXPECT_FALSE(draw_test::Written(rig.density.dens8));
    EXPECT_FALSE(draw_test::Written(rig.dest32));
}

TEST(ProgramRenderer, NoScriptNoDrawing)
{
    TScriptRig rig("this is not lua");
    EXPECT_FALSE(rig.DrawDab(20.7, true));
    EXPECT_FALSE(rig.engine.ProgramError().empty());
}

} // namespace
