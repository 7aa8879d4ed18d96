#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The layer sits at (3, 5) in the document, so the density is read 3 right and 5 down of each layer pixel;
// 140 pixels cross a tile boundary.
constexpr int kOfsX = 3, kOfsY = 5;
constexpr int kSize = 140;

TBpp32 Colour(std::mt19937& rng, bool opaque)
{
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), opaque ? 255 : uint8_t(1 + rng() % 255));
}

TBpp64 Colour64(std::mt19937& rng)
{
    // Channel values from 258 up are where a division by 255 that is not exact shows.
    const auto c = [&] { return uint16_t(258 + rng() % (65536 - 258)); };
    return TBpp64(c(), c(), c(), c());
}

// A stroke engine bound to a layer of one depth with its stroke-start copy and the stroke density.
struct TRig
{
    CDovidBrushDensity density{kSize + kOfsX, kSize + kOfsY};
    CDovidBrush engine;
    CBrushInfo brush;
    CDovidBrushUpdateInfo info;
    const NRECT rect{0, 0, kSize, kSize};

    TRig() { engine.SetLayerOfs(kOfsX, kOfsY); }
    // The density of layer pixel (x, y).
    void Density(int x, int y, int w) { Put(density.dens8, x + kOfsX, y + kOfsY, TBpp8(uint8_t(w))); }
};

// Density by column: 0 on the left third, 255 in the middle, 128 on the right.
int Band(int x)
{
    return x < 47 ? 0 : x < 94 ? 255 : 128;
}

template <class TTile> struct TGaussCase
{
    TTile dest{kSize, kSize}, copy{kSize, kSize}, gauss{kSize, kSize};
};

TEST(BlitGauss, EndpointsAreExactOnColourLayers)
{
    std::mt19937 rng(7);
    for (const bool keepAlpha : {false, true}) {
        SCOPED_TRACE(keepAlpha);
        TRig rig;
        rig.engine.SetProtectAlpha(keepAlpha);
        TGaussCase<CImageTile32> c32;
        TGaussCase<CImageTile64> c64;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                rig.Density(x, y, Band(x));
                // Every seventh stroke-start pixel is transparent.
                TBpp32 o = Colour(rng, false);
                TBpp64 o64 = Colour64(rng);
                if ((x + y) % 7 == 0) o.a = 0, o64.a = 0;
                Put(c32.copy, x, y, o);
                Put(c32.gauss, x, y, Colour(rng, false));
                Put(c64.copy, x, y, o64);
                Put(c64.gauss, x, y, Colour64(rng));
            }
        rig.engine.GaussBlend(rig.rect, &c32.dest, &c32.gauss, &c32.copy, &rig.density.dens8);
        rig.engine.GaussBlend(rig.rect, &c64.dest, &c64.gauss, &c64.copy, &rig.density.dens8);

        const auto expect = [&](const auto& c, int x, int y) {
            const auto o = c.copy.PixelGet(x, y), b = c.gauss.PixelGet(x, y), d = c.dest.PixelGet(x, y);
            // Transparent start pixels take the blurred colour at any density.
            const auto colour = o.a == 0 || Band(x) == 255 ? b : o;
            EXPECT_EQ(d.b, colour.b);
            EXPECT_EQ(d.g, colour.g);
            EXPECT_EQ(d.r, colour.r);
            EXPECT_EQ(d.a, keepAlpha || Band(x) == 0 ? o.a : b.a);
        };
        for (int y = 0; y < kSize; y += 3)
            for (int x = 0; x < 94; x += 2) {
                expect(c32, x, y);
                expect(c64, x, y);
            }
        // Half density, rounded to nearest on 16-bit channels.
        const TBpp64 o = c64.copy.PixelGet(100, 1), b = c64.gauss.PixelGet(100, 1);
        EXPECT_EQ(c64.dest.PixelGet(100, 1).r, (128u * b.r + 127u * o.r + 127) / 255);
    }
}

TEST(BlitGauss, GreyLayersAndTheEdgesOfTheImages)
{
    TRig rig;
    CImageTile8 dest(kSize, kSize), copy(kSize, kSize), gauss(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            rig.Density(x, y, Band(x));
            Put(copy, x, y, TBpp8(uint8_t(x + y)));
            Put(gauss, x, y, TBpp8(uint8_t(200 - x)));
        }
    // A rectangle hanging over the destination's edges writes only inside.
    rig.engine.GaussBlend(NRECT(-10, -10, kSize + 20, kSize + 20), &dest, &gauss, &copy, &rig.density.dens8);
    EXPECT_EQ(dest.PixelGet(10, 20), 30);
    EXPECT_EQ(dest.PixelGet(50, 20), 150);
    EXPECT_EQ(dest.PixelGet(100, 20), DivideBy255(128 * 100 + 127 * 120));
    EXPECT_EQ(dest.PixelGet(kSize - 1, kSize - 1), DivideBy255(128 * 61 + 127 * uint8_t(2 * kSize - 2)));
}

TEST(BlitStamp, OffsetZeroKeepsOpaquePixelsAndAnOffsetClones)
{
    TRig rig;
    CImageTile32 dest(kSize, kSize), copy(kSize, kSize);
    std::mt19937 rng(3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            rig.Density(x, y, x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : 100);
            Put(copy, x, y, Colour(rng, true));
        }
    ASSERT_TRUE(dest.Copy(copy));
    rig.engine.BltStamp(&dest, &copy, rig.rect, &rig.density.dens8, 0, 0, kOfsX, kOfsY);
    for (int y = 0; y < kSize; y += 5)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(dest.PixelGet(x, y), copy.PixelGet(x, y)) << x << " " << y;

    // From 5 to the right: full density clones, no density leaves the pixel, outside the source reads
    // transparent and paints nothing over opaque pixels.
    ASSERT_TRUE(dest.Copy(copy));
    rig.engine.BltStamp(&dest, &copy, rig.rect, &rig.density.dens8, 5, 0, kOfsX, kOfsY);
    EXPECT_EQ(dest.PixelGet(10, 7), copy.PixelGet(15, 7));
    EXPECT_EQ(dest.PixelGet(9, 7), copy.PixelGet(9, 7));
    EXPECT_EQ(dest.PixelGet(kSize - 3, 7), copy.PixelGet(kSize - 3, 7));
    // Over transparency the clone starts the tile: an absent tile is created only where paint lands.
    CImageTile32 empty(kSize, kSize);
    rig.engine.BltStamp(&empty, &copy, NRECT(0, 0, 3, 3), &rig.density.dens8, 0, 0, kOfsX, kOfsY);
    EXPECT_EQ(empty.PixelGet(1, 1), copy.PixelGet(1, 1));
    EXPECT_EQ(empty.PixelGet(0, 1), TBpp32());
}

// The pattern sources: the material of stroke layer 0, or the engine's pattern images.
enum TSource { kNone, kStampColour, kMaterial, kStampDensity, kStampBits };

struct TPatternCase
{
    const char* name;
    TSource source;
    TBpp32 pattern;  // the one pixel of the colour pattern
    uint8_t level;   // the stamp density's value, the stamp bit
    bool tint;       // option 0
    bool whiteClear; // option 1
    bool eraser;
    int w;          // stroke density
    TBpp32 before;  // 32-bit: the layer before; grey and one-bit use its red and the low bit of its red
    TBpp32 after32; // expected pixel on the 32-bit layer
    int after8;
    int after1;
};

// clang-format off
constexpr TBpp32 kRed{0, 0, 255, 255}, kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};
constexpr TBpp32 kGrey{128, 128, 128, 255}, kClear{0, 0, 0, 0}, kFore{200, 100, 50, 255};
constexpr TBpp32 kDark{0, 0, 0, 200}, kHalf{0, 0, 0, 100};
const TPatternCase kPatternCases[] = {
    // name                     source         pattern lvl tint  white erase w    before  after32               8    1
    {"plain colour",            kStampColour,  kRed,   0,  false,false,false,255, kClear, kRed,                 170, 1},
    {"no density",              kStampColour,  kRed,   0,  false,false,false,0,   kGrey,  kGrey,                128, 0},
    {"tint: black is paint",    kStampColour,  kBlack, 0,  true, false,false,255, kClear, kFore,                255, 1},
    {"white clear: white",      kStampColour,  kWhite, 0,  false,true, false,255, kGrey,  kGrey,                128, 0},
    {"white clear: grey",       kStampColour,  kGrey,  0,  false,true, false,255, kClear, TBpp32(0, 0, 0, 127), 127, 0},
    {"white clear: white grey", kStampColour,  kWhite, 0,  false,true, false,255, kWhite, kWhite,               255, 1},
    {"both options",            kStampColour,  kBlack, 0,  true, true, false,255, kClear, TBpp32(0, 0, 0, 159), 255, 1},
    {"white clears one-bit",    kStampColour,  kWhite, 0,  false,false,false,255, kWhite, kWhite,               0,   0},
    {"translucent pattern",     kStampColour,  kHalf,  0,  false,false,false,255, kClear, kHalf,                39,  0},
    {"transparent pattern",     kStampColour,  kClear, 0,  false,false,false,255, kGrey,  kGrey,                128, 0},
    {"material",                kMaterial,     kBlack, 0,  false,false,false,255, kClear, kBlack,               255, 1},
    {"stamp density",           kStampDensity, kRed,   64, false,false,false,255, kClear, TBpp32(0, 0, 255, 64),64,  0},
    {"stamp bits",              kStampBits,    kRed,   1,  false,false,false,255, kClear, kRed,                 255, 1},
    {"no source",               kNone,         kRed,   0,  false,false,false,255, kClear, kBlack,               255, 1},
    {"no source, tint",         kNone,         kRed,   0,  true, false,false,255, kClear, kFore,                255, 1},
    {"eraser",                  kStampColour,  kDark,  0,  false,false,true, 128, kRed,   TBpp32(0, 0, 255, 155),177, 0},
    {"eraser below one step",   kStampDensity, kRed,   1,  false,false,true, 128, kRed,   kRed,                 255, 1},
    {"eraser, light pattern",   kStampColour,  kWhite, 0,  false,false,true, 255, kRed,   TBpp32(0, 0, 255, 0), 255, 1},
};
// clang-format on

struct TPatternRig : TRig
{
    CImageTile32 layer32{kSize, kSize}, copy32{kSize, kSize};
    CImageTile8 layer8{kSize, kSize}, copy8{kSize, kSize};
    CImageTile1 layer1{kSize, kSize}, copy1{kSize, kSize};
    CImage32 colour{2, 2};
    CImage8 level{2, 2};
    CImage1 bits{2, 2};
    CStrokeMaterialMulti materials;

    explicit TPatternRig(const TPatternCase& c)
    {
        brush.SetType(kBrushPattern);
        engine.SetType(kBrushPattern);
        brush.property.slots[0].value = c.tint ? 1 : 0;
        brush.property.slots[1].value = c.whiteClear ? 1 : 0;
        engine.SetTmpEraser(c.eraser);
        info.foreColor = kFore;
        colour.Fill(c.pattern);
        level.Fill(TBpp8(c.level));
        bits.Fill(TBpp1(c.level));
        switch (c.source) {
        case kStampColour:
            engine.SetStampPattern(&colour, nullptr, nullptr);
            break;
        case kMaterial:
            materials.Set(colour, 0, 0);
            brush.unified.strokes[0].SetMaterial(&materials);
            // The material wins over the engine's images.
            engine.SetStampPattern(&colour, &level, &bits);
            break;
        case kStampDensity:
            engine.SetStampPattern(&colour, &level, nullptr);
            break;
        case kStampBits:
            engine.SetStampPattern(&colour, nullptr, &bits);
            break;
        case kNone:
            break;
        }
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                Density(x, y, c.w);
        if (!(c.before == kClear)) {
            layer32.Fill(c.before);
            layer8.Fill(TBpp8(c.before.r));
            layer1.Fill(TBpp1(uint8_t(c.before.r & 1)));
        }
    }
};

TEST(BlitPattern, OptionTablePerDepth)
{
    for (const TPatternCase& c : kPatternCases) {
        SCOPED_TRACE(c.name);
        TPatternRig rig(c);
        rig.engine.Set32(nullptr, &rig.layer32, &rig.copy32, nullptr, &rig.density);
        rig.engine.PatternBlt32(&rig.brush, &rig.info, rig.rect);
        rig.engine.Set8(nullptr, &rig.layer8, &rig.copy8, nullptr, &rig.density);
        rig.engine.PatternBlt8(&rig.brush, rig.rect);
        rig.engine.Set1(nullptr, &rig.layer1, &rig.copy1, nullptr, &rig.density);
        rig.engine.PatternBlt1(&rig.brush, rig.rect);
        // The working colour starts afresh at every pixel, so the last pixel equals the first.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kSize - 1, kSize - 1}}) {
            EXPECT_EQ(rig.layer32.PixelGet(x, y).Word(), c.after32.Word()) << x;
            EXPECT_EQ(int(rig.layer8.PixelGet(x, y)), c.after8) << x;
            EXPECT_EQ(int(rig.layer1.PixelGet(x, y).v), c.after1) << x;
        }
    }
}

TEST(BlitPattern, RepeatsFromTheLayerOriginAndProtectsAlpha)
{
    TPatternCase c = kPatternCases[0];
    TPatternRig rig(c);
    rig.colour.PixelSet(1, 0, kBlack);
    rig.layer32.Fill(TBpp32(0, 0, 0, 0));
    rig.engine.Set32(nullptr, &rig.layer32, &rig.copy32, nullptr, &rig.density);
    rig.engine.PatternBlt32(&rig.brush, &rig.info, NRECT(4, 2, 3, 1));
    EXPECT_EQ(rig.layer32.PixelGet(4, 2), kRed);
    EXPECT_EQ(rig.layer32.PixelGet(5, 2), kBlack);
    EXPECT_EQ(rig.layer32.PixelGet(6, 2), kRed);
    EXPECT_EQ(rig.layer32.PixelGet(7, 2), TBpp32());

    // Protect-alpha composites onto the pixel and keeps its alpha: transparent stays transparent.
    TPatternRig kept(c);
    kept.engine.SetProtectAlpha(true);
    kept.layer32.Fill(TBpp32(10, 20, 30, 77));
    kept.engine.Set32(nullptr, &kept.layer32, &kept.copy32, nullptr, &kept.density);
    kept.engine.PatternBlt32(&kept.brush, &kept.info, kept.rect);
    EXPECT_EQ(kept.layer32.PixelGet(9, 9).a, 77);
}

TEST(BlitPattern, PaintingLeavesAbsentTilesAloneWhereNothingChanges)
{
    TPatternRig none(kPatternCases[3]); // white clear over grey: nothing to paint
    none.engine.Set32(nullptr, &none.layer32, &none.copy32, nullptr, &none.density);
    none.engine.PatternBlt32(&none.brush, &none.info, none.rect);
    EXPECT_EQ(none.layer32.tiles[0], nullptr);
    TPatternRig paint(kPatternCases[0]);
    paint.engine.Set32(nullptr, &paint.layer32, &paint.copy32, nullptr, &paint.density);
    paint.engine.PatternBlt32(&paint.brush, &paint.info, NRECT(130, 130, 1, 1));
    EXPECT_EQ(paint.layer32.tiles[0], nullptr);
    EXPECT_NE(paint.layer32.tiles[3], nullptr);
}

// Random pattern, layer and density, with the edge values (alpha and density 0 and 255) frequent: the
// blit equals the image's own setter applied pixel by pixel with the pattern repeated from the layer
// origin, also across tile boundaries and where the rectangle starts off the pattern's grid.
TEST(BlitPattern, RowsMatchThePerPixelSetterOnRandomInput)
{
    std::mt19937 rng(11);
    const auto edgy = [&] {
        const uint32_t r = rng() % 4;
        return uint8_t(r == 0 ? 0 : r == 1 ? 255 : 1 + rng() % 254);
    };
    for (const bool keepAlpha : {false, true}) {
        SCOPED_TRACE(keepAlpha);
        TPatternRig rig(kPatternCases[0]);
        rig.engine.SetProtectAlpha(keepAlpha);
        CImage32 pattern(5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                pattern.PixelSet(x, y, TBpp32{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), edgy()});
        rig.engine.SetStampPattern(&pattern, nullptr, nullptr);
        CImage32 expected(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const TBpp32 before{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), edgy()};
                Put(rig.layer32, x, y, before);
                expected.PixelSet(x, y, before);
                rig.Density(x, y, edgy());
            }
        const NRECT rect(3, 1, kSize - 5, kSize - 2);
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x) {
                const uint8_t w = rig.density.dens8.PixelGet(x + kOfsX, y + kOfsY);
                if (!w) continue;
                const TBpp32 c = pattern.PixelGet(x % 5, y % 3);
                if (keepAlpha)
                    expected.PixelSet(x, y, c, w);
                else
                    expected.PixelSetDA(x, y, c, w);
            }
        rig.engine.Set32(nullptr, &rig.layer32, &rig.copy32, nullptr, &rig.density);
        rig.engine.PatternBlt32(&rig.brush, &rig.info, rect);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (rig.layer32.PixelGet(x, y).Word() != expected.PixelGet(x, y).Word() && ++wrong < 5)
                    ADD_FAILURE() << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}

// Liquify hands the rectangle to the document, moved onto the active layer's area.
class BlitLiquify : public ::testing::Test
{
protected:
    static constexpr int kDoc = 256;
    CDovidEngineParam param;
    CDovidEngine doc{param};
    CBrushInfo brush;
    CDovidBrush engine;
    CDovidLayer* layer = nullptr;

    void SetUp() override
    {
        doc.Initialize(kDoc, kDoc);
        ASSERT_NE(doc.Density(), nullptr);
        brush.SetLiquify();
        brush.liquifyFilter = PGF_NEAREST;
        layer = doc.LayerTable().Add();
        layer->Initialize(kLayer32Bpp, kDoc, kDoc, &doc);
        layer->SetID(1);
        layer->SetParentID(-1);
        for (int y = 0; y < kDoc; ++y)
            for (int x = 0; x < kDoc; ++x)
                layer->Img32().PixelSet(x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x) << 8 | uint32_t(y)));
        // Every displacement pixel of the first tile moves by 2 pixels to the right.
        CImage64* t = doc.Density()->liqA.AllocTile(0, 0);
        ASSERT_NE(t, nullptr);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                t->PixelSetNC(x, y, TBpp64::FromWord(uint32_t(2 * 65536)));
        engine.SetType(kBrushLiquify);
    }
    void Activate(int index)
    {
        doc.LayerTable().UpdateLayerParentIndex();
        doc.LayerTable().SetActiveIndex(index);
        doc.LayerTable().SelectOnly(index);
    }
    bool Moved() const
    {
        return layer->Img32().PixelGet(20, 20) != TBpp32::FromWord(0xFF000000u | 20u << 8 | 20u);
    }
};

TEST_F(BlitLiquify, NeedsADocumentAndAnActiveLayer)
{
    const NRECT r(0, 0, 64, 64);
    engine.UpdateBlt_Liquify(&brush, r); // no document
    EXPECT_FALSE(Moved());
    engine.Set32(&doc, &layer->Img32(), &layer->Img32(), nullptr, doc.Density());
    doc.LayerTable().SetActiveIndex(-1);
    engine.UpdateBlt_Liquify(&brush, r);
    EXPECT_FALSE(Moved());
    Activate(0);
    engine.UpdateBlt_Liquify(&brush, r);
    EXPECT_TRUE(Moved());
}

} // namespace
