/*
 * Checks how a unified brush turns painted stroke coverage into layer pixels. A scene template
 * holds layer, untouched copy, coverage planes and brush; a test sets the record, paints coverage
 * in document pixels, calls Update with a rectangle in layer pixels, and compares the layer with
 * one built by plain serial blits, with a second scene or with single expected pixels. Each update
 * starts again from the copy, so repeated updates must not add up. Document x is layer x plus 128
 * throughout, which exposes code that mixes up the two coordinate systems.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/unified_settings.h"
#include "engine/unified/unified_tip.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/tile_blit_mt.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr TBpp32 kFore = TBpp32(0x60, 0x40, 0x20, 0xFF);
constexpr TBpp32 kBack = TBpp32(0xD0, 0xE0, 0xF0, 0xFF);

// A unified brush painting a w x h layer placed at (128, 0) in a (w + 128) x h document. The layer has a
// painted left half (opaque colour pixels, mid values on single channels); its copy is the same.
template <class TTile> struct UScene
{
    using P = typename TTile::P;
    // Density, layer and copy are declared before the brush, which receives their addresses in the
    // constructor, so they are built before it and destroyed after it.
    CDovidBrushDensity density;
    TTile layer;
    TTile copy;
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;

    // Without a background the layer stays transparent, so a pixel read after an update shows the
    // stroke alone.
    explicit UScene(int w = 256, int h = 256, bool background = true)
        : density(w + 128, h), layer(w, h), copy(w, h)
    {
        record.SetType(kBrushUnified);
        brush.SetType(kBrushUnified);
        brush.SetLayerOfs(128, 0);
        record.unified.SetDest(CBrushUnified::kDestMono);
        info.foreColor = kFore;
        info.backColor = kBack;
        if (background)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w / 2; ++x)
                    Put(layer, x, y, Background(x, y));
        // The copy has to be taken after the background is painted, since updates restore from it.
        // EXPECT is used because gtest's ASSERT macros do not compile in a constructor.
        EXPECT_TRUE(copy.Copy(layer));
        // Just one of these branches is compiled for each tile type. The brush is handed the
        // addresses of this scene's own members, so a scene has to stay where it was built.
        if constexpr (std::is_same_v<TTile, CImageTile64>)
            brush.Set64(nullptr, &layer, &copy, nullptr, &density);
        if constexpr (std::is_same_v<TTile, CImageTile32>)
            brush.Set32(nullptr, &layer, &copy, nullptr, &density);
        if constexpr (std::is_same_v<TTile, CImageTile16>)
            brush.Set16(nullptr, &layer, &copy, nullptr, &density);
        if constexpr (std::is_same_v<TTile, CImageTile8>)
            brush.Set8(nullptr, &layer, &copy, nullptr, &density);
        if constexpr (std::is_same_v<TTile, CImageTile1>)
            brush.Set1(nullptr, &layer, &copy, nullptr, &density);
    }

    static P Background(int x, int y)
    {
        // i runs from 0 to 4, which keeps the values below within the range of their channels: at
        // i = 4 the 32-bit pixel is (160, 100, 130, 255).
        const int i = (x + 2 * y) % 5;
        if constexpr (std::is_same_v<P, TBpp64>)
            return TBpp64(uint16_t(9000 * i), 30000, uint16_t(60000 - 7000 * i), 65535);
        else if constexpr (std::is_same_v<P, TBpp32>)
            return TBpp32(uint8_t(40 * i), 100, uint8_t(250 - 30 * i), 255);
        else if constexpr (std::is_same_v<P, TBpp16>)
            return TBpp16(9000 + 5000 * i);
        else if constexpr (std::is_same_v<P, TBpp8>)
            return TBpp8(30 + 20 * i);
        else
            return TBpp1(uint8_t(i & 1));
    }

    CBrushUnifiedStroke& S(int L) { return record.unified.strokes[L]; }

    // Coverage of stroke layer L over a document rectangle.
    void Paint(int L, const NRECT& doc, const std::function<int(int, int)>& f)
    {
        for (int y = doc.y; y < doc.y + doc.height; ++y)
            for (int x = doc.x; x < doc.x + doc.width; ++x)
                Put(density.densU16[L], x, y, TBpp16(f(x, y)));
    }

    void Update(const NRECT& r)
    {
        if constexpr (std::is_same_v<TTile, CImageTile64>) brush.UpdateBlt64(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile32>) brush.UpdateBlt32(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile16>) brush.UpdateBlt16(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile8>) brush.UpdateBlt8(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile1>) brush.UpdateBlt1(&record, &info, r);
    }
};

int Ramp(int x, int y)
{
    // A byte times 257 fills the 16-bit range and its high byte is that byte again, so 8-bit
    // targets see exact values: at (148, 30) the sum 5806 gives 174, stored as 44718, and 44718 >>
    // 8 = 174.
    return ((x * 37 + y * 11) % 256) * 257;
}
int Ramp2(int x, int y)
{
    return ((x * 5 + y * 29) % 256) * 257;
}

// Columns 20 to 179 and rows 30 to 149 also cross the tile borders at 128 both ways, so an update
// here touches four tiles.
const NRECT kRect{20, 30, 160, 120}; // layer pixels: over both halves of the layer
const NRECT kDoc{148, 30, 160, 120}; // the same in document pixels

} // namespace

TEST(UnifiedBlit, OneLayerAboveCompositesOnceAtTheBrushOpacity)
{
    UScene<CImageTile32> s;
    s.record.alpha = 0.5;
    s.Paint(0, kDoc, Ramp);
    s.Update(kRect);
    CImageTile32 expect(256, 256);
    ASSERT_TRUE(expect.Copy(s.copy));
    CBltInfo<TBpp32> bi(GetBltType(kBlendNormal, false));
    bi.color = kFore;
    // 0.5 * 255 = 127.5, cut down to 127.
    bi.opacity = 127;
    // The offset -128 takes document column 148 to layer column 20.
    BltRectTiledSerial(&bi, &expect, -128, 0, &s.density.densU16[0], kDoc);
    EXPECT_EQ(Diff(expect, s.layer), "");
    // Updating again restores the rectangle first: the opacity applies once per stroke.
    s.Update(kRect);
    // The second rectangle lies wholly inside the first, so a doubled opacity would show as a
    // square patch.
    s.Update(NRECT(40, 40, 30, 30));
    EXPECT_EQ(Diff(expect, s.layer), "");
}

TEST(UnifiedBlit, TwoLayersMergeNormallyFirstAndTakeTheOpacityOnce)
{
    UScene<CImageTile32> s;
    s.record.alpha = 0.5;
    s.record.blend = kBlendNormal;
    s.S(0).SetBlend(kBlendMul); // ignored: the first layer merges normally
    s.S(1).SetEnabled(true);
    s.S(1).SetBlend(kBlendScreen);
    s.S(1).SetDrawColor(CBrushUnifiedTip::kColorBG);
    s.Paint(0, kDoc, Ramp);
    s.Paint(1, kDoc, Ramp2);
    s.Update(kRect);

    // The expected result is built in two stages: both layers are merged at full strength in a
    // document-sized work image, 256 + 128 = 384 wide, and only that result goes onto the layer at
    // opacity 127.
    CImageTile32 work(384, 256);
    CBltInfo<TBpp32> m0(kBltNormalDA);
    m0.color = kFore;
    BltRectTiledSerial(&m0, &work, 0, 0, &s.density.densU16[0], kDoc);
    CBltInfo<TBpp32> m1(GetBltType(kBlendScreen, false));
    m1.color = kBack;
    BltRectTiledSerial(&m1, &work, 0, 0, &s.density.densU16[1], kDoc);
    CImageTile32 expect(256, 256);
    ASSERT_TRUE(expect.Copy(s.copy));
    CBltInfo<TBpp32> c(kBltNormalDA);
    c.opacity = 127;
    BltRectTiledSerial(&c, &expect, -128, 0, &work, kDoc);
    EXPECT_EQ(Diff(expect, s.layer), "");

    // Two equal layers of full coverage give what one gives: the opacity is not applied twice.
    UScene<CImageTile32> one, two;
    // Opacity applied for each layer would give 1 - 0.5 * 0.5 = 0.75 coverage in place of 0.5.
    for (auto* t : {&one, &two}) {
        t->record.alpha = 0.5;
        t->Paint(0, kDoc, [](int, int) { return 65535; });
    }
    two.S(1).SetEnabled(true);
    two.Paint(1, kDoc, [](int, int) { return 65535; });
    one.Update(kRect);
    two.Update(kRect);
    EXPECT_EQ(Diff(one.layer, two.layer), "");
}

// The split at document column 228 is layer column 100, so the probe at layer x 50 (document 178)
// lies inside the left part and the one at 150 (document 278) outside it. The scenes have no
// background, so alpha 0 means that nothing was painted.
TEST(UnifiedBlit, MaskRemovesAndClippingKeepsTheMergedAlpha)
{
    // Layer 0 covers the left part of the rectangle; layer 1 covers all of it.
    const auto left = [](int x, int) { return x < 228 ? 65535 : 0; };
    const auto all = [](int, int) { return 65535; };
    {
        UScene<CImageTile32> s(256, 256, false);
        s.S(1).SetEnabled(true);
        s.S(1).SetMerge(CBrushUnifiedStroke::kMergeMask);
        s.Paint(0, kDoc, all);
        s.Paint(1, kDoc, left);
        s.Update(kRect);
        EXPECT_EQ(s.layer.PixelGet(50, 50).a, 0) << "masked out";
        EXPECT_EQ(s.layer.PixelGet(150, 50), kFore) << "outside the mask";
    }
    {
        UScene<CImageTile32> s(256, 256, false);
        s.S(1).SetEnabled(true);
        s.S(1).SetMerge(CBrushUnifiedStroke::kMergeClipping);
        s.S(1).SetDrawColor(CBrushUnifiedTip::kColorBG);
        s.Paint(0, kDoc, left);
        s.Paint(1, kDoc, all);
        s.Update(kRect);
        EXPECT_EQ(s.layer.PixelGet(50, 50), kBack) << "clipped onto layer 0";
        EXPECT_EQ(s.layer.PixelGet(150, 50).a, 0) << "nothing of layer 0 to clip onto";
    }
    {
        // Clipping on the first layer has no effect.
        UScene<CImageTile32> s(256, 256, false);
        s.S(0).SetMerge(CBrushUnifiedStroke::kMergeClipping);
        s.Paint(0, kDoc, left);
        s.Update(kRect);
        EXPECT_EQ(s.layer.PixelGet(50, 50), kFore);
    }
}

TEST(UnifiedBlit, BelowPaintsOnlyUnderTransparency)
{
    UScene<CImageTile32> s;
    s.record.unified.SetOrder(CBrushUnified::kOrderBelow);
    s.Paint(0, kDoc, [](int, int) { return 65535; });
    s.Update(kRect);
    // These columns are in the opaque left half, which ends at 127, and hide the stroke
    // completely; column 150 is transparent and takes it at full colour.
    for (int x : {30, 100, 127})
        EXPECT_EQ(s.layer.PixelGet(x, 60), s.copy.PixelGet(x, 60)) << x;
    EXPECT_EQ(s.layer.PixelGet(150, 60), kFore);
    EXPECT_EQ(s.layer.PixelGet(10, 60), s.copy.PixelGet(10, 60)) << "outside the rectangle";
    EXPECT_EQ(s.layer.PixelGet(200, 10), TBpp32()) << "outside the rectangle";
}

TEST(UnifiedBlit, ErasersTakeTheAbovePathWhateverTheOrder)
{
    // The brush's eraser flag and the temporary eraser, each with order below, erase on top like the
    // order above does.
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary" : "flag");
        UScene<CImageTile32> above, below;
        for (auto* t : {&above, &below}) {
            if (temporary)
                t->brush.SetTmpEraser(true);
            else
                t->record.unified.SetEraser(true);
            t->Paint(0, kDoc, Ramp);
        }
        // The order is switched on one scene only, with everything else set the same, so equal
        // layers show that an eraser ignores it.
        below.record.unified.SetOrder(CBrushUnified::kOrderBelow);
        above.Update(kRect);
        below.Update(kRect);
        EXPECT_EQ(Diff(above.layer, below.layer), "");
        CImageTile32 expect(256, 256);
        ASSERT_TRUE(expect.Copy(above.copy));
        CBltInfo<TBpp32> bi(kBltSubAlpha2);
        BltRectTiledSerial(&bi, &expect, -128, 0, &above.density.densU16[0], kDoc);
        EXPECT_EQ(Diff(expect, below.layer), "");
        // Keeps the comparison from passing when nothing was erased: the pixel is opaque at first
        // and gets coverage 136 of 255 at document (228, 60).
        EXPECT_LT(below.layer.PixelGet(100, 60).a, 255);
    }
}

// With this destination the stroke holds finished 64-bit pixels rather than coverage for a colour.
// At opacity 1.0 they replace the layer's pixels, alpha included; at 0.99 they are first mixed
// with the copy in 64 bits and then narrowed once, an order the expected image has to repeat to
// match exactly.
TEST(UnifiedBlit, DestinationLayerCopiesAtFullOpacityAndMixesBelowIt)
{
    for (const double opacity : {1.0, 0.99}) {
        SCOPED_TRACE(opacity);
        UScene<CImageTile32> s;
        s.record.unified.SetDest(CBrushUnified::kDestLayer);
        s.record.alpha = opacity;
        s.brush.AddDirtyDensityU(kDoc, 0, 4); // the stroke took the layer's tiles already
        // x * 200 stays within 16 bits, as the last column 307 gives 61400.
        for (int y = kDoc.y; y < kDoc.y + kDoc.height; ++y)
            for (int x = kDoc.x; x < kDoc.x + kDoc.width; ++x)
                Put(s.density.densU64[0], x, y,
                    TBpp64(uint16_t(x * 200), 20000, 40000, uint16_t(Ramp(x, y))));
        s.Update(kRect);
        CImageTile64 mixed(384, 256);
        CBltInfo<TBpp64> copy64(kBltCopy);
        CImageTile64::Blt(&copy64, &mixed, kDoc.x, kDoc.y, &s.copy, kRect.x, kRect.y, kRect.width,
                          kRect.height);
        CBltInfo<TBpp64> mix(kBltMix);
        mix.opacity = TBpp16(s.record.Opacity16());
        mixed.Blt(&mix, kDoc.x, kDoc.y, &s.density.densU64[0], kDoc.x, kDoc.y, kDoc.width, kDoc.height);
        const CImageTile64& source = opacity == 1.0 ? s.density.densU64[0] : mixed;
        CImageTile32 expect(256, 256);
        ASSERT_TRUE(expect.Copy(s.copy));
        CBltInfo<TBpp32> narrow(kBltCopy);
        CImageTile32::Blt(&narrow, &expect, kRect.x, kRect.y, &source, kDoc.x, kDoc.y, kDoc.width,
                          kDoc.height);
        EXPECT_EQ(Diff(expect, s.layer), "");
    }
}

TEST(UnifiedBlit, ColourOnSixteenAndOneBitTargetsFallsBackToSingleColour)
{
    // The tag is a null pointer that only carries the tile type; it is never dereferenced.
    const auto check = [](auto* tag) {
        using TTile = std::remove_pointer_t<decltype(tag)>;
        UScene<TTile> colour, mono;
        colour.record.unified.SetDest(CBrushUnified::kDestColor);
        for (auto* t : {&colour, &mono})
            t->Paint(0, kDoc, Ramp);
        colour.Update(kRect);
        mono.Update(kRect);
        EXPECT_EQ(Diff(colour.layer, mono.layer), "");
        // Two scenes that both painted nothing would also be equal, so the layer has to differ
        // from its copy.
        EXPECT_NE(Diff(colour.layer, colour.copy), "");
    };
    check(static_cast<CImageTile16*>(nullptr));
    check(static_cast<CImageTile1*>(nullptr));
}

// The stencil keeps of the merged coverage only what the stencil layer covers, on every depth: the
// result with a ramp as stencil against the result with a full stencil, pixel by pixel.
TEST(UnifiedBlit, StencilKeepsOnlyTheCoveredShareOnEveryDepth)
{
    // Returns the alpha or value of each pixel in the rectangle, row by row. The stencil layer is
    // on in both runs, so they differ by its coverage alone.
    const auto run = [](auto* tag, bool full, auto&& read) {
        using TTile = std::remove_pointer_t<decltype(tag)>;
        UScene<TTile> s(256, 256, false);
        s.S(1).SetEnabled(true);
        s.S(1).SetMerge(CBrushUnifiedStroke::kMergeStencil);
        s.Paint(0, kDoc, Ramp);
        s.Paint(1, kDoc, [full](int x, int y) { return full ? 65535 : Ramp2(x, y); });
        s.Update(kRect);
        std::vector<int> out;
        for (int y = kRect.y; y < kRect.y + kRect.height; ++y)
            for (int x = kRect.x; x < kRect.x + kRect.width; ++x)
                out.push_back(read(s.layer.PixelGet(x, y)));
        return out;
    };
    const auto check = [&](auto* tag, auto&& read, auto&& stencil, const char* depth) {
        SCOPED_TRACE(depth);
        const std::vector<int> plain = run(tag, true, read);
        const std::vector<int> cut = run(tag, false, read);
        size_t i = 0, bad = 0, removed = 0;
        for (int y = kRect.y; y < kRect.y + kRect.height; ++y)
            for (int x = kRect.x; x < kRect.x + kRect.width; ++x, ++i) {
                // The layer column plus 128 gives the document column at which the stencil was
                // painted.
                const int want = stencil(plain[i], Ramp2(x + 128, y));
                // bad counts every mismatch, but only the first three are reported, as the
                // rectangle has 19200 pixels.
                if (cut[i] != want && bad++ < 3)
                    ADD_FAILURE() << x << ", " << y << ": " << cut[i] << " " << want;
                removed += cut[i] < plain[i];
            }
        EXPECT_EQ(bad, 0u);
        EXPECT_GT(removed, 0u);
    };
    // The formulas take away the uncovered share e of the alpha with integer helpers, as the match
    // has to be exact to the last unit. A stencil of 0 gives 0 without dividing.
    check(
        static_cast<CImageTile64*>(nullptr), [](TBpp64 p) { return int(p.a); },
        [](int a, int s) {
            const uint64_t e = 65535 - uint64_t(s);
            return e == 65535 ? 0 : int(a - div65535_64(e * uint64_t(a)));
        },
        "64");
    check(
        static_cast<CImageTile32*>(nullptr), [](TBpp32 p) { return int(p.a); },
        [](int a, int s) {
            // The stencil is narrowed to 8 bits first: 19018 >> 8 = 74, e = 181, and alpha 255
            // becomes 255 - 181 = 74.
            const uint32_t e = 255 - (uint32_t(s) >> 8);
            return e == 255 ? 0 : int(a - div255(e * uint32_t(a)));
        },
        "32");
    check(
        static_cast<CImageTile16*>(nullptr), [](TBpp16 v) { return int(v); },
        [](int v, int s) { return int(v - div65535_64((65535 - uint64_t(s)) * uint64_t(v))); }, "16");
    check(
        static_cast<CImageTile8*>(nullptr), [](TBpp8 v) { return int(v); },
        [](int v, int s) { return int(v - div255((255 - (uint32_t(s) >> 8)) * uint32_t(v))); }, "8");
    // One bit cannot be scaled, so the stencil works as a threshold at half coverage: 127 * 257 =
    // 32639 clears the pixel, 128 * 257 = 32896 keeps it.
    check(
        static_cast<CImageTile1*>(nullptr), [](TBpp1 v) { return int(v.v); },
        [](int v, int s) { return s < 32768 ? 0 : v; }, "1");
}

TEST(UnifiedBlit, ALargeUpdateEqualsTheSameUpdateInSmallPieces)
{
    // 640 x 512 layer pixels meet 20 tiles, so the blits run one task per tile.
    UScene<CImageTile32> whole(768, 640), pieces(768, 640);
    const NRECT big(0, 0, 640, 512);
    for (auto* t : {&whole, &pieces}) {
        t->record.alpha = 0.7;
        t->S(1).SetEnabled(true);
        t->S(1).SetBlend(kBlendMul);
        t->S(1).SetDrawColor(CBrushUnifiedTip::kColorBG);
        t->Paint(0, NRECT(128, 0, 640, 512), Ramp);
        t->Paint(1, NRECT(128, 0, 640, 512), Ramp2);
    }
    whole.Update(big);
    // Pieces of 80 x 96 do not line up with tiles of 128, so many updates cross tile borders. The
    // columns divide evenly, 8 * 80 = 640, but the last row starts at 480 and is cut to 32 high.
    for (int y = 0; y < big.height; y += 96)
        for (int x = 0; x < big.width; x += 80)
            pieces.Update(NRECT(x, y, std::min(80, big.width - x), std::min(96, big.height - y)));
    EXPECT_EQ(Diff(whole.layer, pieces.layer), "");
    EXPECT_NE(Diff(whole.layer, whole.copy), "");
}
