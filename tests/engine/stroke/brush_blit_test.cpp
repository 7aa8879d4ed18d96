/*
 * Compares what the brush's UpdateBlt calls write into a layer, at five pixel depths, with images
 * composed by hand. In most tests a Scene owns the layer, its copy, the stroke buffers and the
 * brush; its constructor paints and binds them, the test then adjusts settings or buffers, and
 * Update runs last because it reads them. Expected images start from the copy, since an update
 * recomposes the rectangle from there, and receive blits with a kernel named in the test. The
 * remaining checks compare two updates with each other: repeated, shifted, or split into pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/tile_blit_mt.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// A separate void function because ASSERT_TRUE returns from the function it stands in. A failed
// copy therefore ends this helper only, and the calling test runs on with the failure recorded.
template <class TTile> void CopyImage(TTile& dst, const TTile& src)
{
    ASSERT_TRUE(dst.Copy(src));
}

// Distinct, mostly opaque values per depth for the layer's background and the paint.
TBpp64 Val(TBpp64*, int i)
{
    return TBpp64(uint16_t(1000 * i), uint16_t(30000 + 500 * i), uint16_t(60000 - 700 * i), 65535);
}
// The pointer argument is a tag that is never read: callers pass a null P* so that overload
// resolution picks the value for their depth. Scene passes i from 1 to 7, which keeps the
// narrowing casts in range; here red runs from 20 to 140 and blue from 245 down to 215.
TBpp32 Val(TBpp32*, int i)
{
    return TBpp32(uint8_t(20 * i), uint8_t(100 + 3 * i), uint8_t(250 - 5 * i), 255);
}
TBpp16 Val(TBpp16*, int i)
{
    return TBpp16(9000 + 1000 * i);
}
TBpp8 Val(TBpp8*, int i)
{
    return TBpp8(30 + 10 * i);
}
TBpp1 Val(TBpp1*, int i)
{
    // One bit has room for two values, so odd indices give 1 and even ones 0.
    return TBpp1(uint8_t(i & 1));
}

// A 384 x 256 document with a 256 x 256 layer at offset (128, 0): the layer has a painted left half and
// a transparent right half, its copy the same; the stroke buffers are painted directly.
template <class TTile> struct Scene
{
    using P = typename TTile::P;
    // The buffers have the size of the document and the two images below the size of the layer, so
    // a coordinate in one is off by the layer offset in the other.
    CDovidBrushDensity density{384, 256};
    TTile layer{256, 256};
    TTile copy{256, 256};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;
    const NRECT rect{20, 30, 120, 90}; // layer pixels; in document pixels (148, 30)

    // The layer's offset may be moved from (128, 0) by (sx, sy); the buffers move with it, so that the
    // layer receives the same pixels.
    int sx = 0, sy = 0;

    // The offset is set and the buffers are painted from the same sx and sy, which keeps the two
    // in step. The colour settings are distinct for foreground and background, and the opacity of
    // 0.6 is neither 0 nor 1, so that a kernel ignoring or misusing them shows up.
    explicit Scene(int type, int shiftX = 0, int shiftY = 0) : sx(shiftX), sy(shiftY)
    {
        // Kinds from kBrushLiquify upwards are given to the brush alone; the record then holds
        // type 0.
        record.SetType(type < kBrushLiquify ? type : 0);
        brush.SetType(type);
        brush.SetLayerOfs(128 + sx, sy);
        info.foreColor = TBpp32::FromWord(0xFF204060);
        info.backColor = TBpp32::FromWord(0xFFF0E0D0);
        info.opacity = 0.6;
        // Painted pixels are sparse, on every third row and every second column, so unpainted
        // pixels lie between them even in the left half. Pixel (4, 3) gets index 7 % 7 + 1 = 1.
        for (int y = 0; y < 256; y += 3)
            for (int x = 0; x < 128; x += 2)
                Put(layer, x, y, Val(static_cast<P*>(nullptr), (x + y) % 7 + 1));
        // Must follow the painting and precede any update: the copy is the state that updates
        // restore from and that the tests compare with.
        CopyImage(copy, layer);
        Bind();
        PaintBuffers(type != kBrushEdge && type != kBrushEdge2);
    }

    // Hands the brush pointers to this scene's own members, which later updates write through. A
    // Scene that was copied or moved would leave its brush pointing at the images of the old one.
    void Bind()
    {
        // The branches are compile-time because each setter takes tiles of its own depth; in a
        // template, the calls for the other depths are discarded instead of failing to compile.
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

    // Coverage ramps in document pixels over the dab area, edge coverage in two bands, a colour patch
    // (not for the edge kinds, which use the colour buffers as an empty scratch image).
    void PaintBuffers(bool colour)
    {
        // The loops cover exactly `rect` in document pixels: 120 columns from 148 and 90 rows from
        // 30. The edge bands take the first and last 30 rows, so rows 60 to 89 carry no edge
        // coverage and the bands never overlap.
        for (int v = 30; v < 120; ++v)
            for (int u = 148; u < 268; ++u) {
                // Runs from 0 at u = 148 to 119 * 255 / 119 = 255 at u = 267, so both extremes of
                // coverage occur. Multiplying by 257 widens it to 16 bits, with 255 giving 65535.
                const int c = (u - 148) * 255 / 119;
                const int x = u + sx, y = v + sy;
                Put(density.dens8, x, y, TBpp8(c));
                Put(density.densU16[0], x, y, TBpp16(c * 257));
                if (v < 60) Put(density.edgeA, x, y, TBpp8(255 - c));
                if (v >= 90) Put(density.edgeB, x, y, TBpp8(c));
                if (!colour) continue;
                Put(density.densU64[0], x, y, TBpp64(uint16_t(c * 100), 20000, 40000, uint16_t(c * 257)));
                Put(density.dens32, x, y, TBpp32(uint8_t(c), 80, 160, uint8_t(c)));
            }
    }

    // The working image of the mixing kinds as a renderer leaves it: the layer's tiles taken first, then
    // smeared over a band.
    void SmearWorkingImage()
    {
        // This rectangle and the band below are fixed at the offset (128, 0), so the method suits
        // a scene built without a shift. The tiles have to be taken before the band is written, or
        // taking them could replace the smear.
        const NRECT inDoc(148, 30, 120, 90);
        if constexpr (std::is_same_v<TTile, CImageTile64>) brush.AddDirtyDensity64(inDoc);
        if constexpr (std::is_same_v<TTile, CImageTile32>) brush.AddDirtyDensity32(inDoc);
        if constexpr (std::is_same_v<TTile, CImageTile16>) brush.AddDirtyDensity16(inDoc);
        if constexpr (std::is_same_v<TTile, CImageTile8>) brush.AddDirtyDensity8(inDoc);
        // The band lies inside the rectangle and stops short of its borders, so an update meets
        // both smeared and unsmeared working pixels.
        for (int y = 50; y < 70; ++y)
            for (int x = 150; x < 260; ++x) {
                Put(density.densU64[0], x, y, TBpp64(5000, 6000, 7000, 65535));
                Put(density.densU16[0], x, y, TBpp16(33333));
            }
    }

    // Takes layer pixels, not document pixels; the brush adds the layer offset itself. For `rect`,
    // x = 20 reads the buffers at 148.
    void Update(const NRECT& r)
    {
        if constexpr (std::is_same_v<TTile, CImageTile64>) brush.UpdateBlt64(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile32>) brush.UpdateBlt32(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile16>) brush.UpdateBlt16(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile8>) brush.UpdateBlt8(&record, &info, r);
        if constexpr (std::is_same_v<TTile, CImageTile1>) brush.UpdateBlt1(&record, &info, r);
    }
};

const int kCheckedKinds[] = {kBrushPen,  kBrushAir,    kBrushEraser, kBrushDot,
                             kBrushEdge, kBrushFinger, kBrushMix};

// Which of the checked kinds paint on a depth (the others leave the layer alone there).
bool Paints(int depth, int type)
{
    // The table states the expected behaviour by hand, so a kind that starts or stops painting at
    // a depth must be changed here too. It covers kCheckedKinds and says nothing reliable about
    // other kinds.
    switch (depth) {
    case 16:
        return type != kBrushDot;
    case 1:
        return type == kBrushPen || type == kBrushEraser || type == kBrushDot || type == kBrushEdge;
    default:
        return true;
    }
}

// Repeating an update must not build up paint: with an opacity of 0.6, blending onto the previous
// result instead of the copy would darken or erase further on the second pass. The depth argument
// has to match TTile, because Paints uses it to decide whether the layer should change at all.
template <class TTile> void CheckTwiceIsOnce(int depth)
{
    for (const int type : kCheckedKinds) {
        for (const bool tmpEraser : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + " type " + std::to_string(type) +
                         (tmpEraser ? " erasing" : ""));
            Scene<TTile> s(type);
            s.brush.SetTmpEraser(tmpEraser);
            // Done before the first update, since the snapshot `once` has to hold the result of
            // the same working image that the later updates read.
            if (type == kBrushFinger || type == kBrushMix) s.SmearWorkingImage();
            s.Update(s.rect);
            // Snapshot of the first result; the layer itself is overwritten by the updates that
            // follow.
            TTile once(256, 256);
            CopyImage(once, s.layer);
            s.Update(s.rect);
            EXPECT_EQ(Diff(once, s.layer), "");
            // An overlapping rectangle recomposes the same pixels from the copy as well.
            s.Update(NRECT(60, 40, 30, 30));
            EXPECT_EQ(Diff(once, s.layer), "");
            // Guards against an empty success: if an update did nothing, the two comparisons above
            // would hold as well. Kinds that do not paint at the depth must leave the layer equal
            // to its copy.
            const bool changed = !Diff(once, s.copy).empty();
            EXPECT_EQ(changed, Paints(depth, type) && !(type == kBrushAir && tmpEraser && depth == 1));
        }
    }
}

} // namespace

// A layer whose offset is not a whole number of tiles (a mask or a layer placed by hand) receives the
// same pixels as one at a whole-tile offset, for every kind and depth.
template <class TTile> void CheckUnalignedOffset(int depth)
{
    for (const int type : kCheckedKinds) {
        SCOPED_TRACE("depth " + std::to_string(depth) + " type " + std::to_string(type));
        // The shift moves the offset to (91, 11). Layer pixel (20, 30) then reads document pixel
        // (111, 41), which is where PaintBuffers put the value that the aligned scene has at (148,
        // 30), so equal layers are expected.
        Scene<TTile> aligned(type), shifted(type, -37, 11);
        aligned.Update(aligned.rect);
        shifted.Update(shifted.rect);
        EXPECT_EQ(Diff(aligned.layer, shifted.layer), "");
    }
}

TEST(BrushBlit, LayerOffsetsOffTheTileGrid)
{
    // Here the number merely labels the failure trace; the template argument chooses the depth.
    CheckUnalignedOffset<CImageTile64>(64);
    CheckUnalignedOffset<CImageTile32>(32);
    CheckUnalignedOffset<CImageTile16>(16);
    CheckUnalignedOffset<CImageTile8>(8);
    CheckUnalignedOffset<CImageTile1>(1);
}

TEST(BrushBlit, UpdatingARectangleTwiceEqualsOnce)
{
    CheckTwiceIsOnce<CImageTile64>(64);
    CheckTwiceIsOnce<CImageTile32>(32);
    CheckTwiceIsOnce<CImageTile16>(16);
    CheckTwiceIsOnce<CImageTile8>(8);
    CheckTwiceIsOnce<CImageTile1>(1);
}

// The whole layer area at once: enough tiles for the threaded tiled blits to run on the workers.
TEST(BrushBlit, LargeRectanglesGiveThePixelsOfSmallOnes)
{
    // This test builds its own images instead of a Scene, without setting a layer offset, and
    // passes the same coordinates for the buffers and the layer.
    for (const int type : {kBrushAir, kBrushEdge, kBrushMix}) {
        SCOPED_TRACE(type);
        CDovidBrushDensity density(1024, 1024);
        CImageTile32 layer(1024, 1024), copy(1024, 1024), pieces(1024, 1024);
        CDovidBrush brush;
        CBrushInfo record;
        record.SetType(type);
        brush.SetType(type);
        CDovidBrushUpdateInfo info;
        for (int y = 0; y < 1024; y += 5)
            for (int x = 0; x < 1024; x += 3) {
                Put(layer, x, y, TBpp32(uint8_t(x), uint8_t(y), 90, 255));
                // The mask is needed near the right edge: x = 1023 and y = 1020 give 66492, which
                // wraps to 956.
                Put(density.densU16[0], x, y, TBpp16((x * 64 + y) & 0xFFFF));
                Put(density.edgeA, x, y, TBpp8(x ^ y));
                Put(density.densU64[0], x, y, TBpp64(uint16_t(x * 60), uint16_t(y * 60), 100, 65535));
            }
        // Both duplicates are taken before any update, so the two runs start from identical pixels
        // and share one untouched copy.
        ASSERT_TRUE(copy.Copy(layer));
        ASSERT_TRUE(pieces.Copy(layer));
        // The first run goes into `pieces` as 8 x 8 = 64 updates of 128 x 128 pixels. Together
        // they cover the image without gaps or overlap.
        brush.Set32(nullptr, &pieces, &copy, nullptr, &density);
        for (int y = 0; y < 1024; y += 128)
            for (int x = 0; x < 1024; x += 128)
                brush.UpdateBlt32(&record, &info, NRECT(x, y, 128, 128));
        // Rebinding sends the second run to `layer`, with the same copy and the same density
        // buffers. The dirty state left by the first run is cleared in between, so the large
        // update does not start from it.
        brush.Set32(nullptr, &layer, &copy, nullptr, &density);
        brush.ClearDirtyDensity();
        brush.UpdateBlt32(&record, &info, NRECT(0, 0, 1024, 1024));
        EXPECT_EQ(Diff(pieces, layer), "");
    }
}

namespace {

// Names the stroke buffer that CheckKernels hands to Reference as the source, because the buffers
// differ in type and cannot share one pointer.
enum TSource { kDens8, kDensU16, kDensU64, kDens32, kEdgeA };

// One row describes a brush setup and the single blit that should have the same effect. The kind,
// flags and blend mode configure the brush; kernel, source, colour, opacity and tiled describe the
// reference.
struct KernelCase
{
    const char* name;
    int type;
    bool tmpEraser, protectAlpha, antiAlias;
    TBlendMode blend;
    int kernel; // -1: the brush's own kernel for its blend mode and alpha protection
    TSource source;
    // False leaves the blit's default in place, which states that the kind must ignore that
    // setting. The air rows, for example, expect no effect from the scene's opacity of 0.6.
    bool colour, opacity; // the stroke colour and the update's opacity take part
    bool tiled;           // the rectangle goes through the tiled blit (else the plain tile blit)
};

// Applies the one blit a row describes to dst, which the caller has already filled from the copy.
// The offsets are written for an unshifted scene.
template <class TTile, class TSrc>
void Reference(TTile& dst, const TSrc& src, const KernelCase& c, typename TTile::P colour,
               typename TTile::TOpacity opacity, const NRECT& rect, TBltType brushKernel)
{
    // A kernel of -1 takes the one the caller derived from the blend mode and alpha protection;
    // any row with a kernel of its own ignores brushKernel.
    CBltInfo<typename TTile::P> bi(c.kernel < 0 ? brushKernel : TBltType(c.kernel));
    if (c.colour) bi.color = colour;
    if (c.opacity) bi.opacity = opacity;
    // The source rectangle in document pixels, starting at 148 for rect.x = 20. The tiled blit
    // gets back to the layer through its offset of -128, while the plain blit is given both
    // positions.
    const NRECT R(rect.x + 128, rect.y, rect.width, rect.height);
    if (c.tiled)
        BltRectTiledSerial(&bi, &dst, -128, 0, &src, R);
    else
        TTile::Blt(&bi, &dst, rect.x, rect.y, &src, R.x, R.y, R.width, R.height);
}

// For each row, runs the brush on a fresh scene and the reference blit on a fresh duplicate of
// that scene's copy, then expects equal images. A new scene per row keeps settings and buffer
// changes from leaking into the next one.
template <class TTile>
void CheckKernels(const std::vector<KernelCase>& cases, typename TTile::P colour,
                  typename TTile::TOpacity opacity)
{
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene<TTile> s(c.type);
        // These settings must be in place before Update, which is the only brush call a row makes.
        s.record.blend = c.blend;
        s.brush.SetTmpEraser(c.tmpEraser);
        s.brush.SetProtectAlpha(c.protectAlpha);
        s.info.antiAlias = c.antiAlias;
        s.Update(s.rect);
        TTile expect(256, 256);
        CopyImage(expect, s.copy);
        const TBltType k = GetBltType(c.blend, c.protectAlpha);
        switch (c.source) {
        case kDens8:
            Reference(expect, s.density.dens8, c, colour, opacity, s.rect, k);
            break;
        case kDensU16:
            Reference(expect, s.density.densU16[0], c, colour, opacity, s.rect, k);
            break;
        case kDensU64:
            // The compile-time test keeps this blit from being instantiated for the grey depths. A
            // row naming this source there would compare with the bare copy, so the grey tables do
            // not use it; kDens32 is likewise confined to the 32-bit table.
            if constexpr (TTile::kDepth >= 32)
                Reference(expect, s.density.densU64[0], c, colour, opacity, s.rect, k);
            break;
        case kDens32:
            if constexpr (TTile::kDepth == 32)
                Reference(expect, s.density.dens32, c, colour, opacity, s.rect, k);
            break;
        case kEdgeA:
            Reference(expect, s.density.edgeA, c, colour, opacity, s.rect, k);
            break;
        }
        EXPECT_EQ(Diff(expect, s.layer), "");
    }
}

} // namespace

// clang-format off
TEST(BrushBlit, KernelChoice32)
{
    // Erasing overrides the blend mode: the pen row with kBlendMul still expects SubAlpha. The
    // aliased dot picks its kernel by flags, with DotDA normally, Dot when alpha is protected and
    // DotErase when erasing, whereas the anti-aliased dot uses the blend mode's kernel.
    const std::vector<KernelCase> cases = {
        {"pen",                        kBrushPen, false, false, true, kBlendMul, -1, kDens8, true, true, true},
        {"pen erasing: SubAlpha",      kBrushPen, true, false, true, kBlendMul, kBltSubAlpha, kDens8, true, true, true},
        {"pen protecting alpha",       kBrushPen, false, true, true, kBlendNormal, -1, kDens8, true, true, true},
        {"eraser: SubAlpha2",          kBrushEraser, false, false, true, kBlendNormal, kBltSubAlpha2, kDensU16, false, false, true},
        {"air erasing",                kBrushAir, true, false, true, kBlendNormal, kBltSubAlpha2, kDensU16, true, false, true},
        {"air",                        kBrushAir, false, false, true, kBlendScreen, -1, kDensU16, true, false, true},
        {"dot aliased, alpha kept",    kBrushDot, false, true, false, kBlendNormal, kBltDot, kDens8, true, true, false},
        {"dot aliased",                kBrushDot, false, false, false, kBlendNormal, kBltDotDA, kDens8, true, true, false},
        {"dot aliased erasing",        kBrushDot, true, false, false, kBlendNormal, kBltDotErase, kDens8, true, true, false},
        {"dot anti-aliased",           kBrushDot, false, false, true, kBlendMul, -1, kDens8, true, true, false},
        {"dot anti-aliased erasing",   kBrushDot, true, true, true, kBlendNormal, kBltSubAlpha2, kDens8, true, true, false},
        {"watercolour",                kBrushWC, false, false, true, kBlendNormal, -1, kDensU64, false, false, true},
        {"scatter erasing",            kBrushScatter, true, false, true, kBlendNormal, kBltSubAlpha2, kDensU64, false, false, true},
        {"roller erasing",             kBrushRoller, true, false, true, kBlendNormal, kBltSubAlpha, kDens32, false, true, false},
        {"roller",                     kBrushRoller, false, true, true, kBlendNormal, -1, kDens32, false, true, false},
    };
    // 153 is the scene's opacity on the 8-bit scale, 0.6 * 255, and the colour repeats the scene's
    // foreground. Changing either in Scene means changing the calls here as well.
    CheckKernels<CImageTile32>(cases, TBpp32::FromWord(0xFF204060), 153);
}

TEST(BrushBlit, KernelChoice64)
{
    // The pen reads the 16-bit density here instead of dens8, and the roller reads densU64 instead
    // of dens32. The dot still takes its coverage from dens8.
    const std::vector<KernelCase> cases = {
        {"pen",                   kBrushPen, false, false, true, kBlendNormal, -1, kDensU16, true, true, true},
        {"pen erasing",           kBrushPen, true, false, true, kBlendScreen, kBltSubAlpha, kDensU16, true, true, true},
        {"eraser",                kBrushEraser, false, false, true, kBlendNormal, kBltSubAlpha2, kDensU16, false, false, true},
        {"dot aliased",           kBrushDot, false, false, false, kBlendNormal, kBltDotDA, kDens8, true, true, false},
        {"dot aliased kept",      kBrushDot, false, true, false, kBlendNormal, kBltDot, kDens8, true, true, false},
        {"air",                   kBrushAir, false, false, true, kBlendNormal, -1, kDensU16, true, false, true},
        {"bitmap",                kBrushBitmap, false, false, true, kBlendNormal, -1, kDensU64, false, false, true},
        {"roller",                kBrushRoller, false, false, true, kBlendNormal, -1, kDensU64, false, true, false},
    };
    // The opacity is on the 16-bit scale, 0.6 * 65535 = 39321, and the foreground is widened to 64
    // bits.
    CheckKernels<CImageTile64>(cases, Bpp64(TBpp32::FromWord(0xFF204060)), 39321);
}

TEST(BrushBlit, KernelChoiceGrey)
{
    // The foreground reaches a grey layer as a single ink value, obtained here from CBrushInfo's
    // own conversion, so this test checks the kernels and not the conversion.
    const TBpp8 ink8 = TBpp8(CBrushInfo::Color8(TBpp32::FromWord(0xFF204060)));
    // Grey layers disregard the blend mode: the pen row asks for kBlendMul and expects Normal.
    // Unlike at 32 bits, the aliased dot goes through the tiled blit, and alpha protection still
    // leads to the Dot kernel.
    const std::vector<KernelCase> cases8 = {
        {"pen",                   kBrushPen, false, false, true, kBlendMul, kBltNormal, kDens8, true, true, true},
        {"pen erasing",           kBrushPen, true, false, true, kBlendNormal, kBltSub, kDens8, true, true, true},
        {"eraser: Sub2",          kBrushEraser, false, false, true, kBlendNormal, kBltSub2, kDensU16, false, false, true},
        {"dot anti-aliased",      kBrushDot, false, false, true, kBlendNormal, kBltNormal, kDens8, true, true, true},
        {"dot anti-aliased erasing", kBrushDot, true, false, true, kBlendNormal, kBltSub, kDens8, true, true, true},
        {"dot aliased",           kBrushDot, false, true, false, kBlendNormal, kBltDot, kDens8, true, true, true},
        {"dot aliased erasing",   kBrushDot, true, false, false, kBlendNormal, kBltDotErase, kDens8, true, true, true},
        {"air",                   kBrushAir, false, false, true, kBlendNormal, kBltNormal, kDensU16, true, false, true},
        {"roller erasing",        kBrushRoller, true, false, true, kBlendNormal, kBltSub, kDens8, true, true, false},
    };
    CheckKernels<CImageTile8>(cases8, ink8, 153);

    const TBpp16 ink16 = TBpp16(CBrushInfo::Color16(TBpp32::FromWord(0xFF204060)));
    // The eraser uses Sub where 8 bits uses Sub2, and the air brush NormalDA where 8 bits uses
    // Normal. There is no dot row because that kind does not paint at this depth.
    const std::vector<KernelCase> cases16 = {
        {"pen",                   kBrushPen, false, false, true, kBlendMul, kBltNormal, kDensU16, true, true, true},
        {"pen erasing",           kBrushPen, true, false, true, kBlendNormal, kBltSub, kDensU16, true, true, true},
        {"eraser",                kBrushEraser, false, false, true, kBlendNormal, kBltSub, kDensU16, false, false, true},
        {"air: NormalDA",         kBrushAir, false, false, true, kBlendNormal, kBltNormalDA, kDensU16, true, false, true},
        {"roller",                kBrushRoller, false, false, true, kBlendNormal, kBltNormal, kDensU16, true, false, false},
    };
    CheckKernels<CImageTile16>(cases16, ink16, 39321);
}
// clang-format on

TEST(BrushBlit, GreyAirEraserRemovesDensityWithColourZero)
{
    Scene<CImageTile8> s(kBrushAir);
    s.brush.SetTmpEraser(true);
    s.Update(s.rect);
    CImageTile8 expect(256, 256);
    CopyImage(expect, s.copy);
    // Erasing with the air brush is expected as a Normal blend towards 0, not as a Sub kernel. The
    // row has opacity switched off, so the 255 passed below is not used.
    KernelCase c{"", kBrushAir, true, false, true, kBlendNormal, kBltNormal, kDensU16, true, false, true};
    Reference(expect, s.density.densU16[0], c, TBpp8(0), 255, s.rect, kBltNormal);
    EXPECT_EQ(Diff(expect, s.layer), "");
    // The erasing must have altered the layer; otherwise the match above could come from two
    // untouched images.
    EXPECT_NE(Diff(s.copy, s.layer), "");
}

TEST(BrushBlit, OneBitKernels)
{
    // A dark colour sets ink (Or), a light one or the temporary eraser clears it (Sub).
    for (const auto& [fore, erase, kernel] : std::vector<std::tuple<uint32_t, bool, TBltType>>{
             {0xFF000000, false, kBltOr}, {0xFFFFFFFF, false, kBltSub}, {0xFF000000, true, kBltSub}}) {
        SCOPED_TRACE(kernel);
        Scene<CImageTile1> s(kBrushPen);
        s.info.foreColor = TBpp32::FromWord(fore);
        s.brush.SetTmpEraser(erase);
        s.Update(s.rect);
        CImageTile1 expect(256, 256);
        CopyImage(expect, s.copy);
        // Colour and opacity are off, so the TBpp1() and 0 given to Reference are placeholders: at
        // one bit the foreground decides which kernel runs and is not itself blended.
        KernelCase c{"", kBrushPen, erase, false, true, kBlendNormal, kernel, kDens8, false, false, true};
        Reference(expect, s.density.dens8, c, TBpp1(), 0, s.rect, kernel);
        EXPECT_EQ(Diff(expect, s.layer), "");

        Scene<CImageTile1> dot(kBrushDot);
        dot.info.foreColor = TBpp32::FromWord(fore);
        dot.brush.SetTmpEraser(erase);
        dot.Update(dot.rect);
        CopyImage(expect, dot.copy);
        // The dot needs its own pair of kernels and the plain blit. Black without the eraser maps
        // from Or to Dot; white, or black with the eraser, maps from Sub to DotErase.
        c.kernel = kernel == kBltOr ? kBltDot : kBltDotErase;
        c.tiled = false;
        Reference(expect, dot.density.dens8, c, TBpp1(), 0, dot.rect, kernel);
        EXPECT_EQ(Diff(expect, dot.layer), "");
    }
}

// With the colour swap (slot 1) on, the first edge band takes the background colour, on every depth.
TEST(BrushBlit, EdgeColourSwap)
{
    const TBpp32 fore = TBpp32::FromWord(0xFF204060), back = TBpp32::FromWord(0xFFF0E0D0);
    std::string withSwap32, withSwap16;
    for (const int swap : {0, 1}) {
        SCOPED_TRACE(swap);
        // c1 belongs to edgeA and c2 to edgeB. Without the swap that is foreground then
        // background, and with it the reverse.
        const TBpp32 c1 = swap ? back : fore, c2 = swap ? fore : back;
        const NRECT R(148, 30, 120, 90);

        Scene<CImageTile32> s32(kBrushEdge);
        s32.record.property.slots[1].value = swap;
        s32.Update(s32.rect);
        // At 32 bits the bands are first painted into an empty image of document size and then
        // blended into the layer in one step. The scratch image must therefore start clear, and it
        // is created anew for each swap value.
        CImageTile32 scratch(384, 256), expect32(256, 256);
        CopyImage(expect32, s32.copy);
        CBltInfo<TBpp32> paint(kBltNormalDA);
        paint.color = c1;
        BltRectTiledSerial(&paint, &scratch, 0, 0, &s32.density.edgeA, R);
        paint.color = c2;
        BltRectTiledSerial(&paint, &scratch, 0, 0, &s32.density.edgeB, R);
        // No opacity is set on this blit or on the two before it, so the expected result does not
        // depend on the scene's 0.6.
        const CBltInfo<TBpp32> blend(GetBltType(kBlendNormal, false));
        CBltInfo<TBpp32> b = blend;
        BltRectTiledSerial(&b, &expect32, -128, 0, &scratch, R);
        EXPECT_EQ(Diff(expect32, s32.layer), "");
        EXPECT_FALSE(s32.density.dens32.SomeTileColored()); // the scratch buffer is emptied

        Scene<CImageTile16> s16(kBrushEdge);
        s16.record.property.slots[1].value = swap;
        s16.Update(s16.rect);
        CImageTile16 expect16(256, 256);
        CopyImage(expect16, s16.copy);
        // At 16 bits there is no scratch image: each band is blended straight into the layer with
        // its colour converted to grey.
        CBltInfo<TBpp16> grey(kBltNormal);
        grey.color = TBpp16(CBrushInfo::Color16(c1));
        BltRectTiledSerial(&grey, &expect16, -128, 0, &s16.density.edgeA, R);
        grey.color = TBpp16(CBrushInfo::Color16(c2));
        BltRectTiledSerial(&grey, &expect16, -128, 0, &s16.density.edgeB, R);
        EXPECT_EQ(Diff(expect16, s16.layer), "");

        if (swap) {
            withSwap32 = Diff(expect32, s32.copy);
            withSwap16 = Diff(expect16, s16.copy);
        }
    }
    // Confirms that the swapped runs really painted something, so that the comparisons in the loop
    // did not pass on unchanged layers.
    EXPECT_NE(withSwap32, "");
    EXPECT_NE(withSwap16, "");
}

TEST(BrushBlit, KindsWithoutAStepAtTheDepthLeaveTheLayer)
{
    struct Case
    {
        int depth, type;
    };
    // Kinds with no step at the depth restore the rectangle and draw nothing; liquify without a document
    // has nothing to apply.
    for (const Case c :
         {Case{64, kBrushStamp}, Case{64, kBrushPattern}, Case{16, kBrushPattern}, Case{16, kBrushStamp},
          Case{16, kBrushBlur}, Case{1, kBrushProgram}, Case{1, kBrushAir}, Case{32, kBrushLiquify}}) {
        SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.type));
        // Generic over the scene type, so one check serves the different depths. The layer equals
        // its copy from the start, and the update has to keep it that way.
        const auto check = [&](auto& s) {
            s.Update(s.rect);
            EXPECT_EQ(Diff(s.layer, s.copy), "");
        };
        if (c.depth == 64) {
            Scene<CImageTile64> s(c.type);
            check(s);
        } else if (c.depth == 32) {
            Scene<CImageTile32> s(c.type);
            check(s);
        } else if (c.depth == 16) {
            Scene<CImageTile16> s(c.type);
            check(s);
        } else if (c.depth == 8) {
            Scene<CImageTile8> s(c.type);
            check(s);
        } else {
            Scene<CImageTile1> s(c.type);
            // Puts the script kind into mode 1, in which it does paint on 16-bit layers, so that
            // an unchanged 1-bit layer is due to the depth and not to an idle script.
            s.brush.SetProgramState(1, 1.0);
            check(s);
        }
    }
}

TEST(BrushBlit, BlurWritesTheBlurredCopyIntoItsBuffer)
{
    Scene<CImageTile32> s(kBrushBlur);
    s.record.SetSize(10, true);
    s.record.property.slots[0].value = 100;
    // The blur buffer is given the layer's size, not the document's, and before the update that
    // writes to it.
    s.density.ResizeGauss(256, 256);
    // Pixel (60, 60) lies inside the rectangle and is painted: (60 + 60) % 7 + 1 = 2 gives it (40,
    // 106, 240, 255). Its direct neighbours are empty, so blurring has to change it.
    s.Update(s.rect);
    // The blurred copy reaches gauss32 over the rectangle only.
    EXPECT_NE(s.density.gauss32.PixelGet(60, 60), s.copy.PixelGet(60, 60));
    // Both probes lie outside the rectangle, which spans x 20 to 139 and y 30 to 119: one is
    // beyond its far corner, the other before its near corner.
    EXPECT_EQ(s.density.gauss32.PixelGet(200, 200), TBpp32());
    EXPECT_EQ(s.density.gauss32.PixelGet(10, 10), TBpp32());
}

TEST(BrushBlit, ScriptModesOnGreyLayers)
{
    // Mode 1 without the eraser blends the 16-bit density like the pen; with it, dens8 by Sub.
    for (const bool erase : {false, true}) {
        Scene<CImageTile16> s(kBrushProgram);
        s.brush.SetProgramState(1, 1.0);
        s.brush.SetTmpEraser(erase);
        s.Update(s.rect);
        CImageTile16 expect(256, 256);
        CopyImage(expect, s.copy);
        KernelCase c{"",     kBrushProgram, erase, false, true, kBlendNormal, erase ? kBltSub : kBltSub,
                     kDens8, false,         false, true};
        // The two modes read different buffers. Erasing subtracts dens8 even from a 16-bit layer
        // and uses neither colour nor opacity, as the row's two false flags say; the TBpp16() and
        // 65535 are ignored.
        if (erase) {
            Reference(expect, s.density.dens8, c, TBpp16(), 65535, s.rect, kBltSub);
        } else {
            // Painting replaces the row's kernel and turns on colour and opacity, so the ink and
            // the 0.6 from the scene's settings now count.
            c.kernel = kBltNormal;
            c.colour = c.opacity = true;
            Reference(expect, s.density.densU16[0], c, TBpp16(CBrushInfo::Color16(s.info.foreColor)),
                      TBpp16(s.info.Alpha16()), s.rect, kBltNormal);
        }
        EXPECT_EQ(Diff(expect, s.layer), "");
    }
}
