/*
 * Blits between tile images are checked against the same blits done row by row on flat images.
 * Random content goes into a tile image and its flat twin by identical fills, then random requests
 * run on both through one of four call forms and the pixels are compared at the end. Every change
 * to one twin has to be repeated on the other, or the comparison loses its meaning. The fixed
 * cases after that use a mostly empty source to pin down skipped rows, the recorded dirty area,
 * tile edit counts and refused calls. The last test cuts one large blit into bands for the workers
 * and expects the result of the sequential run.
 */
#include "vesk/image/tile_blit.h"

#include "vesk/image/tile_image_ops.h"
#include "vesk/runtime/task.h"

#include "tests/vesk/image/random_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk_test;

namespace {

// One-bit pixels are compared by bit 0 alone, so two values that differ only in their upper bits
// count as equal. The other types use their own equality.
template <class P> bool Same(P a, P b)
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return (a.v & 1) == (b.v & 1);
    else
        return a == b;
}

template <class P> std::string Show(P v)
{
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        return std::to_string(v.b) + "," + std::to_string(v.g) + "," + std::to_string(v.r) + "," +
               std::to_string(v.a);
    else
        return std::to_string(unsigned(v));
}

// Every pixel of the tile image against the flat one; a 32-bit image is also rendered with CopyTo.
template <class TFlat> testing::AssertionResult SamePixels(const CImageTile<TFlat>& tile, const TFlat& flat)
{
    // The sizes are compared first because the loops below use the tile image's size to read both
    // images.
    if (tile.width != flat.Width() || tile.height != flat.Height())
        return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            if (!Same(tile.PixelGet(x, y), flat.PixelGet(x, y)))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): tile " << Show(tile.PixelGet(x, y)) << ", flat "
                       << Show(flat.PixelGet(x, y));
    // CopyTo is a second way of reading the tiles, separate from PixelGet, so its output is
    // compared with the flat rows byte for byte, alpha included.
    if constexpr (std::is_same_v<TFlat, CImage32>) {
        CImage32 rendered;
        if (!tile.CopyTo(rendered)) return testing::AssertionFailure() << "CopyTo failed";
        for (int y = 0; y < tile.height; ++y)
            if (std::memcmp(rendered.PixelAddressNC(0, y), flat.PixelAddressNC(0, y), size_t(tile.width) * 4))
                return testing::AssertionFailure() << "CopyTo differs on row " << y;
    }
    return testing::AssertionSuccess();
}

// Only the size of the first image drives the loops and no size is compared, so callers pass two
// images of equal size.
template <class TFlat> testing::AssertionResult SamePixels(const TFlat& a, const TFlat& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!Same(a.PixelGet(x, y), b.PixelGet(x, y)))
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
    return testing::AssertionSuccess();
}

template <class TFlat> void FillFlat(TFlat& flat, const CBltInfo<Px<TFlat>>& info, int x, int y, int w, int h)
{
    // The one-bit image is filled with the colour directly, so the kernel and opacity of the
    // request have no effect on it. Scribble therefore keeps blended fills away from one-bit
    // images, where the twins could part.
    if constexpr (std::is_same_v<TFlat, CImage1>) {
        flat.Fill(x, y, w, h, info.color);
    } else {
        // The request is const here while the flat fill takes a pointer to a modifiable one, so it
        // works on a copy and the caller can reuse its request.
        CBltInfo<Px<TFlat>> copy = info;
        flat.Fill(&copy, x, y, w, h);
    }
}

// The same fill on both kinds of image.
template <class TFlat>
void FillBoth(CImageTile<TFlat>& tile, TFlat& flat, const CBltInfo<Px<TFlat>>& info, int x, int y, int w,
              int h)
{
    tile.Fill(&info, x, y, w, h);
    FillFlat(flat, info, x, y, w, h);
}

// Collapsing also cleans transparent colour to zero, which a later copy would carry over.
template <class TFlat> void OptimizeBoth(CImageTile<TFlat>& tile, TFlat& flat)
{
    tile.Optimize();
    flat.CleanColor();
}

// Random content: rectangles hanging over the edges, blended fills, whole uniform tiles that Optimize
// turns into absent tiles with a non-zero value, and holes of zero.
template <class TFlat> void Scribble(std::mt19937& rng, CImageTile<TFlat>& tile, TFlat& flat)
{
    using P = Px<TFlat>;
    const int w = flat.Width();
    const int h = flat.Height();
    for (int k = 0; k < 14; ++k) {
        CBltInfo<P> info(kBltCopy);
        info.color = RandomValue<P>(rng);
        // With a width of 333 this gives -30 to 362, so a rectangle can hang over either edge or
        // miss the image altogether, as one 20 wide at -30 does.
        int x = int(rng() % (w + 60)) - 30;
        int y = int(rng() % (h + 60)) - 30;
        int fw = 1 + int(rng() % 160);
        int fh = 1 + int(rng() % 160);
        // Two in six kinds leave the rectangle as drawn but change the fill: 1 blends and 2 writes
        // zero. Kind 0 covers one whole tile, and 3 to 5 stay plain copies of a random colour. For
        // one-bit images kind 1 also ends up as a plain copy.
        const int kind = int(rng() % 6);
        if (kind == 0) {
            // Corners at 0, 128 or 256 with a side of 128 match the tile grid, so the fill leaves
            // one tile uniform. In the last column or row it is clipped by the image edge.
            x = 128 * int(rng() % 3);
            y = 128 * int(rng() % 3);
            fw = fh = 128;
        } else if (kind == 1 && !std::is_same_v<TFlat, CImage1>) {
            info.type = kBltNormalDA;
            info.opacity = typename CBltInfo<P>::TOpacity(rng());
        } else if (kind == 2) {
            info.color = P{};
        }
        FillBoth(tile, flat, info, x, y, fw, fh);
    }
    OptimizeBoth(tile, flat);
}

template <class TFlat> struct TPair
{
    // The flat image is set to zero explicitly so that it starts out equal to a tile image in
    // which nothing has been drawn.
    explicit TPair(int w, int h) : tile(w, h), flat(w, h) { flat.Fill(Px<TFlat>{}); }
    CImageTile<TFlat> tile;
    TFlat flat;
};

// The plain-row loop: every row of the clipped rectangle through the kernel, nothing skipped.
template <class D, class TDstFlat, class TSrcFlat>
bool ReferenceBlt(CBltInfo<D> info, bool writeRowPosition, TDstFlat& dst, int dx, int dy, const TSrcFlat& src,
                  int sx, int sy, int w, int h)
{
    using S = Px<TSrcFlat>;
    // The request came in by value, so the positions written below never reach the caller.
    // Clipping takes the source rectangle first and the destination corner last, and may move both
    // corners and shrink the size.
    TClipBltInfo clip;
    SetClipBltInfo(&clip, sx, sy, w, h, dx, dy);
    const TClipSize ss{src.Width(), src.Height()};
    const TClipSize ds{dst.Width(), dst.Height()};
    // False means that nothing is left after clipping. Differential compares this answer with the
    // one from the tile blit, so refusals are tested along with pixels.
    if (!ClipBltInfo(&ss, &ds, &clip)) return false;
    const TBltFunc<S, D> kernel = GetBltFunc(&info, static_cast<const S*>(nullptr));
    for (int i = 0; i < clip.height; ++i) {
        // Kernels can read the mask by the position in the request. The request-first forms move
        // it to the start of each destination row, while the member form keeps what the caller
        // set, so the reference has to follow the form under test.
        if (writeRowPosition) {
            info.x = clip.dstX;
            info.y = clip.dstY + i;
        }
        vesk::Blt<D, S>(&info, kernel, src.CacheMT(0, clip.srcY + i), clip.srcX,
                        dst.CacheMT(0, clip.dstY + i), clip.dstX, clip.width);
    }
    return true;
}

// Skipping a row is invisible only if the selected kernel leaves a destination alone under an empty
// source. Pairs whose kernel unit has not landed yet stand in with their fallback for every identifier,
// which may not, so such identifiers are left out until the real kernel is there.
template <class D, class S> bool SkippingInvisible(TBltType id)
{
    // An identifier that is not skippable, or that the pair does not serve, is accepted without a
    // run. Only a served, skippable kernel has to prove itself below, by drawing 256 zero source
    // pixels over a random row and leaving its bytes unchanged.
    if (!SkipableOp(id) || !kBltServed<S, D>.Has(id)) return true;
    std::mt19937 rng(7);
    constexpr int n = 256;
    std::vector<S> zero(n);
    std::vector<D> row(n);
    for (D& d : row) {
        if constexpr (std::is_same_v<D, TBpp1>)
            d = TBpp1(uint8_t(rng()));
        else
            d = RandomValue<D>(rng);
    }
    const std::vector<D> before = row;
    CBltInfo<D> info(id);
    vesk::Blt<D, S>(&info, GetBltFunc(&info, static_cast<const S*>(nullptr)), zero.data(), 0, row.data(), 0,
                    n);
    return std::memcmp(row.data(), before.data(), sizeof(D) * n) == 0;
}

template <class D, class S> std::vector<TBltType> KernelsUnderTest()
{
    const TBltType all[] = {kBltCopy,     kBltAnd,   kBltOr,    kBltXor,   kBltNormal, kBltMul,
                            kBltNormalDA, kBltAddDA, kBltSubDA, kBltAbove, kBltSub_I,  kBltMaxAlpha};
    std::vector<TBltType> out;
    for (TBltType id : all)
        if (SkippingInvisible<D, S>(id)) out.push_back(id);
    return out;
}

enum class TForm { Request, Member, FlatSource, PlainDestination };

// Random blits (and fills between them) on tile images and on flat twins; the pixels must agree.
template <class TDstFlat, class TSrcFlat> void Differential(TForm form, uint32_t seed)
{
    using D = Px<TDstFlat>;
    using S = Px<TSrcFlat>;
    // All random choices of one run come from this generator, so the seed in the failure trace is
    // enough to repeat it.
    std::mt19937 rng(seed);
    // No side is a multiple of 128. The source is 333 wide, so its third tile column holds only 77
    // pixels, and the destination's third column holds 45.
    TPair<TSrcFlat> src(333, 290);
    TPair<TDstFlat> dst(301, 277);
    Scribble(rng, src.tile, src.flat);
    Scribble(rng, dst.tile, dst.flat);
    // Empty source tiles between coloured ones split rows into runs under skippable kernels.
    for (int r = 0; r < 2; ++r) {
        src.tile.FreeTile(1, r);
        src.flat.Fill(128, 128 * r, 128, 128, S{});
    }
    // A third image serves as the destination of the PlainDestination form. For 32-bit pixels it
    // starts as a copy of the flat twin, which takes the reference blits.
    TDstFlat plainDst(301, 277);
    plainDst.Fill(D{});
    if constexpr (std::is_same_v<TDstFlat, CImage32>) {
        ASSERT_TRUE(plainDst.Copy(dst.flat));
    }
    // The mask is far smaller than most blits, and neither 13 nor 7 divides 128, so a repeated
    // mask meets each tile at a different phase.
    CImage8 mask(13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            mask.PixelSet(x, y, TBpp8(rng()));

    const std::vector<TBltType> kernels = KernelsUnderTest<D, S>();
    // An empty list would make the modulo in the loop divide by zero.
    ASSERT_FALSE(kernels.empty());
    for (int k = 0; k < 30; ++k) {
        CBltInfo<D> info(kernels[rng() % kernels.size()]);
        info.opacity = rng() % 3 == 0 ? typename CBltInfo<D>::TOpacity(rng()) : info.opacity;
        info.color = RandomValue<D>(rng);
        // The range is -1 to 15, both ends included. Values just outside it, -2 and 16, are
        // refused, as a later test checks.
        info.thread = int(rng() % 17) - 1;
        if (rng() % 3 == 0) {
            info.mask = &mask;
            info.maskMode = int(rng() % 3);
        }
        // Corners start up to 40 pixels before the image and can pass its far edge, here up to 339
        // for a source 333 wide. Sizes may be zero. Some requests therefore clip to nothing, and
        // both sides must then return false.
        const int sx = int(rng() % 380) - 40;
        const int sy = int(rng() % 340) - 40;
        const int dx = int(rng() % 350) - 40;
        const int dy = int(rng() % 320) - 40;
        const int w = int(rng() % 360);
        const int h = int(rng() % 320);
        SCOPED_TRACE("blit " + std::to_string(k) + " kernel " + std::to_string(int(info.type)) + " src (" +
                     std::to_string(sx) + ", " + std::to_string(sy) + ", " + std::to_string(w) + ", " +
                     std::to_string(h) + ") to (" + std::to_string(dx) + ", " + std::to_string(dy) + ")");

        // If the pixel types do not fit the form, neither side runs and both flags stay false,
        // which compares as equal. Member and FlatSource need equal types and PlainDestination
        // needs 32 bits on both sides.
        bool got = false;
        bool want = false;
        if (form == TForm::Member) {
            if constexpr (std::is_same_v<TDstFlat, TSrcFlat>) {
                // A fixed position that is not the blit's own shows whether the member form leaves
                // it alone: with a mask, a position advanced by row would select other mask pixels
                // than the reference does.
                info.x = 5;
                info.y = 9;
                got = dst.tile.Blt(&info, dx, dy, &src.tile, sx, sy, w, h);
                want = ReferenceBlt(info, false, dst.flat, dx, dy, src.flat, sx, sy, w, h);
            }
        } else if (form == TForm::FlatSource) {
            if constexpr (std::is_same_v<TDstFlat, TSrcFlat>) {
                // The request-first forms write positions and the dirty area into the request, so
                // they get a copy and the reference starts from the untouched one.
                CBltInfo<D> copy = info;
                got = CImageTile<TDstFlat>::Blt(&copy, &dst.tile, dx, dy, &src.flat, sx, sy, w, h);
                want = ReferenceBlt(info, true, dst.flat, dx, dy, src.flat, sx, sy, w, h);
            }
        } else if (form == TForm::PlainDestination) {
            if constexpr (std::is_same_v<TDstFlat, CImage32> && std::is_same_v<TSrcFlat, CImage32>) {
                CBltInfo<D> copy = info;
                got = CImageTile32::Blt(&copy, &plainDst, dx, dy, &src.tile, sx, sy, w, h);
                want = ReferenceBlt(info, true, dst.flat, dx, dy, src.flat, sx, sy, w, h);
            }
        } else {
            CBltInfo<D> copy = info;
            got = CImageTile<TDstFlat>::Blt(&copy, &dst.tile, dx, dy, &src.tile, sx, sy, w, h);
            want = ReferenceBlt(info, true, dst.flat, dx, dy, src.flat, sx, sy, w, h);
        }
        ASSERT_EQ(got, want);
        // This happens after blits 3, 10, 17 and 24 of the 30.
        if (k % 7 == 3) {
            // Fills and collapsing between blits give the next blits absent, uniform and mixed tiles.
            CBltInfo<D> fill(kBltCopy);
            fill.color = RandomValue<D>(rng);
            const int fx = int(rng() % 300) - 20;
            const int fy = int(rng() % 280) - 20;
            const int fw = int(rng() % 200);
            const int fh = int(rng() % 200);
            FillBoth(dst.tile, dst.flat, fill, fx, fy, fw, fh);
            // The plain destination gets the same fill and the same cleaning as the flat twin,
            // otherwise the two would drift apart for reasons other than the blits.
            FillFlat(plainDst, fill, fx, fy, fw, fh);
            OptimizeBoth(dst.tile, dst.flat);
            plainDst.CleanColor();
        }
    }
    // In this form the blits went to the plain image and the flat twin. The destination tile image
    // received only the fills, so it cannot be compared here.
    if (form == TForm::PlainDestination) {
        if constexpr (std::is_same_v<TDstFlat, CImage32>) {
            EXPECT_TRUE(SamePixels(plainDst, dst.flat));
        }
    } else {
        EXPECT_TRUE(SamePixels(dst.tile, dst.flat));
    }
    EXPECT_TRUE(SamePixels(src.tile, src.flat)) << "the source was written";
}

template <class TDstFlat, class TSrcFlat> void DifferentialSeeds(TForm form, const char* name)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
        Differential<TDstFlat, TSrcFlat>(form, seed);
        // A failed ASSERT only returns from Differential, so the remaining seeds are stopped here.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(TileBlit, RequestFirstPairsMatchFlatRows)
{
    // The destination type comes first in the template arguments, as in the labels.
    DifferentialSeeds<CImage64, CImage8>(TForm::Request, "64 <- 8");
    DifferentialSeeds<CImage64, CImage64>(TForm::Request, "64 <- 64");
    DifferentialSeeds<CImage64, CImage32>(TForm::Request, "64 <- 32");
    DifferentialSeeds<CImage32, CImage8>(TForm::Request, "32 <- 8");
    DifferentialSeeds<CImage32, CImage32>(TForm::Request, "32 <- 32");
    DifferentialSeeds<CImage32, CImage64>(TForm::Request, "32 <- 64");
    DifferentialSeeds<CImage32, CImage16>(TForm::Request, "32 <- 16");
    DifferentialSeeds<CImage32, CImage1>(TForm::Request, "32 <- 1");
    DifferentialSeeds<CImage16, CImage8>(TForm::Request, "16 <- 8");
    DifferentialSeeds<CImage16, CImage16>(TForm::Request, "16 <- 16");
    DifferentialSeeds<CImage8, CImage8>(TForm::Request, "8 <- 8");
    DifferentialSeeds<CImage8, CImage16>(TForm::Request, "8 <- 16");
    DifferentialSeeds<CImage8, CImage32>(TForm::Request, "8 <- 32");
    DifferentialSeeds<CImage1, CImage8>(TForm::Request, "1 <- 8");
    DifferentialSeeds<CImage1, CImage1>(TForm::Request, "1 <- 1");
    DifferentialSeeds<CImage1, CImage32>(TForm::Request, "1 <- 32");
}

TEST(TileBlit, MemberFlatSourceAndPlainDestinationMatchFlatRows)
{
    DifferentialSeeds<CImage1, CImage1>(TForm::Member, "member 1");
    DifferentialSeeds<CImage8, CImage8>(TForm::Member, "member 8");
    DifferentialSeeds<CImage16, CImage16>(TForm::Member, "member 16");
    DifferentialSeeds<CImage32, CImage32>(TForm::Member, "member 32");
    DifferentialSeeds<CImage64, CImage64>(TForm::Member, "member 64");
    DifferentialSeeds<CImage1, CImage1>(TForm::FlatSource, "flat source 1");
    DifferentialSeeds<CImage8, CImage8>(TForm::FlatSource, "flat source 8");
    DifferentialSeeds<CImage16, CImage16>(TForm::FlatSource, "flat source 16");
    DifferentialSeeds<CImage32, CImage32>(TForm::FlatSource, "flat source 32");
    DifferentialSeeds<CImage64, CImage64>(TForm::FlatSource, "flat source 64");
    DifferentialSeeds<CImage32, CImage32>(TForm::PlainDestination, "plain destination 32");
}

// A source with colour only in tile (1, 1) of a 3 x 3 grid, and an empty destination.
struct SparseFixture
{
    SparseFixture() : src(384, 384), dst(384, 384)
    {
        CBltInfo<TBpp32> fill(kBltCopy);
        // The channels are given as blue, green, red and alpha, so tests that look for this colour
        // expect 30 in r. The fill covers columns 140 to 189 and rows 130 to 189.
        fill.color = TBpp32(10, 20, 30, 255);
        src.Fill(&fill, 140, 130, 50, 60);
    }
    CImageTile32 src;
    CImageTile32 dst;
};

TEST(TileBlit, RowsOfEmptySourceTilesAreSkippedUnderSkippableKernels)
{
    SparseFixture f;
    CBltInfo<TBpp32> normal(kBltNormal);
    EXPECT_TRUE(CImageTile32::Blt(&normal, &f.dst, 3, 0, &f.src, 0, 0, 384, 384));
    // Only the rows of tile row 1 were composited; the recorded area is two columns wider.
    EXPECT_EQ(normal.dirty.x, 3);
    // The colour starts at row 130 and ends at 189, yet rows 128 to 255 are recorded, because
    // emptiness is judged by whole tiles and not by pixels.
    EXPECT_EQ(normal.dirty.y, 128);
    EXPECT_EQ(normal.dirty.width, 381 + 2);
    EXPECT_EQ(normal.dirty.height, 128);

    // A segment that ends exactly on a tile boundary also tests the tile just past it.
    CBltInfo<TBpp32> edge(kBltNormal);
    // Columns 0 to 127 are empty, but the end, 128, falls in the coloured tile, so the row is
    // drawn. With a width of 127 the end stays in the first tile and the row is skipped.
    EXPECT_TRUE(CImageTile32::Blt(&edge, &f.dst, 0, 0, &f.src, 0, 128, 128, 1));
    EXPECT_EQ(edge.dirty.height, 1);
    CBltInfo<TBpp32> inside(kBltNormal);
    EXPECT_TRUE(CImageTile32::Blt(&inside, &f.dst, 0, 0, &f.src, 0, 128, 127, 1));
    EXPECT_TRUE(inside.dirty.IsNull());

    // An empty source under a skippable kernel allocates nothing and records nothing.
    CImageTile32 empty(384, 384);
    CImageTile32 target(384, 384);
    CBltInfo<TBpp32> none(kBltNormalDA);
    // The call still returns true: the answer says that the clipped rectangle was not empty, not
    // that something was drawn.
    EXPECT_TRUE(CImageTile32::Blt(&none, &target, 0, 0, &empty, 0, 0, 384, 384));
    EXPECT_TRUE(none.dirty.IsNull());
    EXPECT_TRUE(GetAllocatedTileRects(target).empty());

    // Destination tiles beside the coloured source tile are not even staged: their counts stay.
    CBltInfo<TBpp32> fill(kBltCopy);
    fill.color = TBpp32(1, 1, 1, 255);
    target.Fill(&fill, 0, 128, 384, 128);
    // Tiles are stored row by row, three to a row here, so indices 3 to 5 are tile row 1 and index
    // 4 is the tile under the colour.
    const uint64_t left = target.editCounts.at(3);
    const uint64_t middle = target.editCounts.at(4);
    const uint64_t right = target.editCounts.at(5);
    CBltInfo<TBpp32> over(kBltNormalDA);
    EXPECT_TRUE(CImageTile32::Blt(&over, &target, 0, 0, &f.src, 0, 0, 384, 384));
    EXPECT_EQ(target.editCounts.at(3), left);
    EXPECT_GT(target.editCounts.at(4), middle);
    EXPECT_EQ(target.editCounts.at(5), right);
    // The dirty area spans the whole row of 384 plus 2, though only the middle tile was edited.
    EXPECT_EQ(over.dirty.width, 386);
}

TEST(TileBlit, EmptySourceUnderCopyVisitsEveryRow)
{
    SparseFixture f;
    CImageTile32 empty(384, 384);
    CBltInfo<TBpp32> copy(kBltCopy);
    EXPECT_TRUE(CImageTile32::Blt(&copy, &f.src, 100, 100, &empty, 0, 0, 200, 50));
    EXPECT_EQ(copy.dirty.x, 100);
    EXPECT_EQ(copy.dirty.y, 100);
    EXPECT_EQ(copy.dirty.width, 202);
    EXPECT_EQ(copy.dirty.height, 50);
    // The copy covers rows 100 to 149, so row 140 has become zero while row 150, the first one
    // below, keeps its colour.
    EXPECT_EQ(f.src.PixelGet(150, 140).Word(), 0u);
    EXPECT_EQ(f.src.PixelGet(150, 150).a, 255);
    // The present tile stays present; the zeros written over absent zero tiles allocate nothing.
    const std::vector<NRECT> present = GetAllocatedTileRects(f.src);
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].x, 128);
    EXPECT_EQ(present[0].y, 128);
}

TEST(TileBlit, FlatSourceNeverSkipsRows)
{
    CImage32 flat(200, 10);
    flat.Fill(TBpp32());
    CImageTile32 dst(200, 10);
    CBltInfo<TBpp32> normal(kBltNormal);
    // The source is fully transparent, and from a tile image such rows would leave no dirty area.
    // A flat source has no tiles to test, so all 10 rows are recorded.
    EXPECT_TRUE(CImageTile32::Blt(&normal, &dst, 20, 0, &flat, 0, 0, 50, 10));
    EXPECT_EQ(normal.dirty.x, 20);
    EXPECT_EQ(normal.dirty.width, 52);
    EXPECT_EQ(normal.dirty.height, 10);
}

TEST(TileBlit, DirtyAccumulatesAcrossCallsAndMemberFormLeavesRequestAlone)
{
    SparseFixture f;
    CBltInfo<TBpp32> info(kBltNormal);
    EXPECT_TRUE(CImageTile32::Blt(&info, &f.dst, 10, 20, &f.src, 150, 140, 5, 1));
    EXPECT_EQ(info.dirty.x, 10);
    EXPECT_EQ(info.dirty.y, 20);
    EXPECT_EQ(info.dirty.width, 7);
    EXPECT_EQ(info.dirty.height, 1);
    EXPECT_EQ(info.x, 10);
    EXPECT_EQ(info.y, 20);
    // The second area, columns 40 to 46 and rows 30 to 31, joins the first. Columns 10 to 46 give
    // a width of 37 and rows 20 to 31 a height of 12.
    EXPECT_TRUE(CImageTile32::Blt(&info, &f.dst, 40, 30, &f.src, 150, 140, 5, 2));
    EXPECT_EQ(info.dirty.x, 10);
    EXPECT_EQ(info.dirty.width, 37);
    EXPECT_EQ(info.dirty.height, 12);
    // The position is left at the last row drawn, 30 + 1.
    EXPECT_EQ(info.y, 31);

    CBltInfo<TBpp32> member(kBltCopy);
    member.x = 77;
    member.y = 88;
    EXPECT_TRUE(f.dst.Blt(&member, 0, 0, &f.src, 140, 130, 20, 20));
    EXPECT_EQ(member.x, 77);
    EXPECT_EQ(member.y, 88);
    EXPECT_TRUE(member.dirty.IsNull());
    EXPECT_EQ(f.dst.PixelGet(5, 5).r, 30);
}

TEST(TileBlit, RefusedCallsChangeNothing)
{
    SparseFixture f;
    const uint64_t counts = f.dst.MaxTileEditCount();
    struct Case
    {
        const char* what;
        int thread;
        int dx, dy, sx, sy, w, h;
    } cases[] = {
        {"zero width", -1, 0, 0, 0, 0, 0, 10},
        {"zero height", -1, 0, 0, 0, 0, 10, 0},
        {"negative size", -1, 0, 0, 0, 0, -5, 10},
        {"wholly left of the destination", -1, -500, 0, 0, 0, 300, 10},
        {"wholly outside the source", -1, 0, 0, 400, 0, 50, 10},
        {"below the destination", -1, 0, 384, 0, 0, 50, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBltInfo<TBpp32> info(kBltCopy);
        info.thread = c.thread;
        // Each case clips to nothing: -500 + 300 ends left of column 0, source column 400 lies
        // past the width of 384, and destination row 384 is the first one below the image.
        EXPECT_FALSE(CImageTile32::Blt(&info, &f.dst, c.dx, c.dy, &f.src, c.sx, c.sy, c.w, c.h));
        EXPECT_TRUE(info.dirty.IsNull());
        EXPECT_EQ(info.x, 0);
    }
    EXPECT_TRUE(GetAllocatedTileRects(f.dst).empty());
    EXPECT_EQ(f.dst.MaxTileEditCount(), counts);
}

TEST(TileBlit, ProgrammingErrorsAreCaughtInDebugAndRefusedInRelease)
{
    SparseFixture f;
    for (int thread : {16, -2, 1000}) {
        SCOPED_TRACE(thread);
        CBltInfo<TBpp32> info(kBltCopy);
        info.thread = thread;
        bool ok = false;
        // In a debug build the statement runs in a child process, so ok keeps its initial false
        // here. In a release build it runs in place, and the checks below then test the returned
        // value and the request.
        EXPECT_DEBUG_DEATH(ok = CImageTile32::Blt(&info, &f.dst, 0, 0, &f.src, 0, 0, 384, 384), "worker");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(info.dirty.IsNull());
    }
    // The last worker line is usable.
    CBltInfo<TBpp32> last(kBltCopy);
    last.thread = 15;
    EXPECT_TRUE(CImageTile32::Blt(&last, &f.dst, 0, 0, &f.src, 0, 0, 384, 384));
    EXPECT_EQ(f.dst.PixelGet(150, 150).r, 30);

    // One image on both sides would share one cache line between source and destination rows.
    const uint64_t before = f.src.MaxTileEditCount();
    CBltInfo<TBpp32> self(kBltCopy);
    bool ok = false;
    EXPECT_DEBUG_DEATH(ok = CImageTile32::Blt(&self, &f.src, 1, 0, &f.src, 0, 0, 384, 384), "itself");
    EXPECT_FALSE(ok);
    EXPECT_DEBUG_DEATH(ok = f.src.Blt(&self, 1, 0, &f.src, 0, 0, 384, 384), "itself");
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.src.MaxTileEditCount(), before);
    // A copy shifted by one column would have put the empty pixel from column 139 here, so the old
    // red value shows that nothing was moved.
    EXPECT_EQ(f.src.PixelGet(140, 130).r, 30);
    EXPECT_EQ(f.src.PixelGet(139, 130).a, 0);
}

TEST(TileBlit, ImageWithoutRowCacheFailsTheCall)
{
    SparseFixture f;
    CImageTile32 freed(384, 384);
    // After Free the image cannot supply rows, so each call below must fail, whether it is the
    // source or the destination and whether the other side is tiled or flat.
    freed.Free();
    CBltInfo<TBpp32> info(kBltCopy);
    EXPECT_FALSE(CImageTile32::Blt(&info, &freed, 0, 0, &f.src, 0, 0, 384, 384));
    EXPECT_FALSE(CImageTile32::Blt(&info, &f.dst, 0, 0, &freed, 0, 0, 384, 384));
    EXPECT_FALSE(f.dst.Blt(&info, 0, 0, &freed, 0, 0, 384, 384));
    CImage32 flat(384, 384);
    flat.Fill(TBpp32());
    EXPECT_FALSE(CImageTile32::Blt(&info, &freed, 0, 0, &flat, 0, 0, 384, 384));
    EXPECT_FALSE(CImageTile32::Blt(&info, &flat, 0, 0, &freed, 0, 0, 384, 384));
    EXPECT_TRUE(info.dirty.IsNull());
}

struct BandTask
{
    // Each band owns its request, because a blit writes the row position and dirty area into it
    // and the task sets its worker index. The images are shared through borrowed pointers that
    // must outlive the run.
    CBltInfo<TBpp32> info;
    CImageTile32* dst;
    const CImageTile32* src;
    const CImageTile8* coverage;
    int dy, sy, h;
};

void RunBand(void* task)
{
    BandTask* b = static_cast<BandTask*>(GetTaskFuncParam(task));
    // The index has to be set before the first blit, so that workers running at the same time do
    // not use the same row cache line.
    b->info.thread = GetTaskFuncThreadIndex(task);
    CImageTile32::Blt(&b->info, b->dst, 37, b->dy, b->src, 11, b->sy, 700, b->h);
    CImageTile32::Blt(&b->info, b->dst, 5, b->dy, b->coverage, 3, b->sy, 700, b->h);
}

TEST(TileBlit, BandedParallelBlitsMatchSequential)
{
    std::mt19937 rng(11);
    TPair<CImage32> src(800, 1200);
    TPair<CImage8> coverage(800, 1200);
    Scribble(rng, src.tile, src.flat);
    Scribble(rng, coverage.tile, coverage.flat);
    CImageTile32 parallel(760, 1300);
    CImageTile32 sequential(760, 1300);

    const TBltType kernel = SkippingInvisible<TBpp32, TBpp32>(kBltNormalDA) ? kBltNormalDA : kBltCopy;
    CBltInfo<TBpp32> seq(kernel);
    seq.color = TBpp32(200, 100, 50, 255);
    // Nothing is clipped here: 37 + 700 stays within 760 columns, and rows 128 to 1227 within
    // 1300. The bands can therefore be cut from the same numbers.
    CImageTile32::Blt(&seq, &sequential, 37, 128, &src.tile, 11, 40, 700, 1100);
    CImageTile32::Blt(&seq, &sequential, 5, 128, &coverage.tile, 3, 40, 700, 1100);

    // Bands of 128 destination rows starting on tile rows, as the slice rasteriser cuts them.
    std::vector<BandTask> bands;
    // This gives nine bands. The last starts at row 1152 and has 1228 - 1152 = 76 rows, read from
    // source row 1064. No two bands write the same destination tile, though neighbours can read
    // the same source tiles.
    for (int top = 128; top < 128 + 1100; top += 128) {
        BandTask b{
            seq, &parallel, &src.tile, &coverage.tile, top, 40 + (top - 128), std::min(128, 1228 - top)};
        // The request is copied after the sequential run and still carries its dirty area. Without
        // the reset the union below would match even if the bands recorded nothing.
        b.info.dirty = NRECT();
        bands.push_back(b);
    }
    // The addresses are taken only once the vector is complete, since a later push_back could move
    // its elements.
    std::vector<void*> params;
    for (BandTask& b : bands)
        params.push_back(&b);
    NRunInfo run(RunBand);
    NRunTask(&run, params);
    EXPECT_EQ(run.state, 2);

    NRECT dirty;
    for (const BandTask& b : bands)
        dirty.Add(&b.info.dirty);
    // The union of the bands' areas must equal the area of the single run, so cutting the blit may
    // not change which rows are skipped.
    EXPECT_TRUE(dirty.Same(&seq.dirty));
    for (int y = 0; y < 1300; ++y)
        for (int x = 0; x < 760; ++x)
            ASSERT_EQ(parallel.PixelGet(x, y).Word(), sequential.PixelGet(x, y).Word()) << x << ", " << y;
    // Equal pixels could still hide tiles allocated needlessly, so the number of allocated tiles
    // is compared as well.
    EXPECT_EQ(GetAllocatedTileRects(parallel).size(), GetAllocatedTileRects(sequential).size());
}

} // namespace
