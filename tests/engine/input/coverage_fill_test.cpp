/*
 * Exercises the coverage fills of CDovidAct at 64, 32, 8 and 1 bit and on a layer mask, plus the
 * tiled blit beneath uniform coverage tiles. The fixture owns one engine and one undo history; a
 * case re-initialises the document, seeds pixels, builds a coverage image, runs the fill and then
 * checks pixels, returned bounds and undo. A small enum picks the fill member, layer kind and
 * pixel accessor, so one test body serves several depths. The threading switch is shared state
 * that tests flip and the fixture restores. Offsets, selections and parallel versus sequential
 * runs have their own tests.
 */
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/input/coverage_fill.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/engine/support/undo_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

enum class TTarget { k64, k32, k8, k1, kMask };
using TFill = NRECT (*)(TBpp32, CImageTile8&, CDovidEngine*, CDovidUndo*, const std::string&);

// The five members share one signature, which lets table rows differ by enum value alone. The null
// result is reached only for a value outside the enum.
TFill FillOf(TTarget t)
{
    switch (t) {
    case TTarget::k64:
        return &CDovidAct::Fill64_;
    case TTarget::k32:
        return &CDovidAct::Fill32_;
    case TTarget::k8:
        return &CDovidAct::Fill8_;
    case TTarget::k1:
        return &CDovidAct::Fill1_;
    case TTarget::kMask:
        return &CDovidAct::FillMask_;
    }
    return nullptr;
}

// k32 and kMask both take the default branch: a mask has no layer kind of its own, so it is tested
// on a 32-bit layer to which Doc adds the mask.
TLayerType KindOf(TTarget t)
{
    switch (t) {
    case TTarget::k64:
        return kLayer64Bpp;
    case TTarget::k8:
        return kLayer8Bpp;
    case TTarget::k1:
        return kLayer1Bpp;
    default:
        return kLayer32Bpp;
    }
}

// The pixel of the target image at layer (or mask) position (x, y) as one word.
uint64_t Get(CDovidLayer* l, TTarget t, int x, int y)
{
    switch (t) {
    case TTarget::k64:
        return l->Img64().PixelGet(x, y).Word();
    case TTarget::k32:
        return l->Img32().PixelGet(x, y).Word();
    case TTarget::k8:
        return l->Img8().PixelGet(x, y);
    case TTarget::k1:
        return uint8_t(l->Img1().PixelGet(x, y));
    case TTarget::kMask:
        return l->Mask()->img.PixelGet(x, y);
    }
    return 0;
}

// Narrows the word to the target's pixel width, so one seed serves several depths: 0x7F406080
// keeps just its low byte 0x80 (128) on an 8-bit layer. It writes straight to the image, recording
// no undo step and leaving the engine's edit copies as they were.
void Set(CDovidLayer* l, TTarget t, int x, int y, uint64_t v)
{
    switch (t) {
    case TTarget::k64:
        Put(l->Img64(), x, y, TBpp64::FromWord(v));
        break;
    case TTarget::k32:
        Put(l->Img32(), x, y, TBpp32::FromWord(uint32_t(v)));
        break;
    case TTarget::k8:
        Put(l->Img8(), x, y, TBpp8(v));
        break;
    case TTarget::k1:
        Put(l->Img1(), x, y, TBpp1(uint8_t(v)));
        break;
    case TTarget::kMask:
        Put(l->Mask()->img, x, y, TBpp16(v));
        break;
    }
}

class CoverageFillTest : public ::testing::Test
{
protected:
    // Declaration order matters here: the engine is built from param and the undo history takes
    // the engine's address, so param, e and undo must stay in this sequence.
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};
    test::RecorderView view;
    // Read at construction, before a test body changes the switch, so that TearDown can put it
    // back for tests that run later in the same process.
    bool multiThread = NMultiThread();

    void TearDown() override { NSetMultiThread(multiThread); }

    // Re-initialises the shared engine, so a later call replaces the document an earlier layer
    // pointer came from. Copy whatever must outlive the next call.
    CDovidLayer* Doc(TTarget t, int w = 256, int h = 256)
    {
        e.Initialize(w, h, KindOf(t));
        CDovidLayer* l = e.ActiveLayer();
        if (t == TTarget::kMask) {
            l->CreateMask();
            // The mask was created after Initialize, so the engine's mask copy has to be brought
            // up to date before anything compares against it.
            e.UpdateCopyLM();
        }
        return l;
    }
    bool UndoOnce()
    {
        int type = 0;
        return CDovidUndoAct::Undo(&e, &view, &undo, type) != 0;
    }
};

std::string Text(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// Pixel words that get compared are non-negative, so -1 in a signed field cannot collide with an
// expected value such as 0.
constexpr int64_t kNoCheck = -1;

// Coverage 255 at (10, 10) and (10, 11), 127 at (11, 10), 128 at (12, 10), 0 at (11, 11); every pixel
// starts at `before`.
struct TDepthCase
{
    const char* name;
    TTarget target;
    uint32_t color;
    // Protection keeps the destination alpha while the colour changes, 0x80102030 becoming
    // 0x801E3C5A, yet colour 0 still erases to 0 with protection on.
    bool protectAlpha;
    uint64_t before;
    // For the grey targets the value is 255 minus the channel mean: 0x1E, 0x3C, 0x5A are 30, 60,
    // 90, mean 60, giving 195. The mask stores that times 257, which is 50115, so that 255 would
    // map to 65535.
    uint64_t full; // at coverage 255
    int64_t at127; // at coverage 127, when checked
    int64_t at128; // at coverage 128, when checked
};

// clang-format off
const TDepthCase kDepthCases[] = {
    {"32 paints the colour",          TTarget::k32, 0xFF1E3C5A, false, 0x00000000, 0xFF1E3C5A, kNoCheck, kNoCheck},
    {"32 over protected alpha",       TTarget::k32, 0xFF1E3C5A, true,  0x80102030, 0x801E3C5A, kNoCheck, kNoCheck},
    {"32 colour 0 erases",            TTarget::k32, 0x00000000, true,  0xFF102030, 0x00000000, kNoCheck, kNoCheck},
    {"64 paints the widened colour",  TTarget::k64, 0xFF1E3C5A, false, 0,
     0xFFFF1E1E3C3C5A5Aull, kNoCheck, kNoCheck},
    {"64 colour 0 erases",            TTarget::k64, 0x00000000, false, 0xFFFF101020203030ull,
     0, kNoCheck, kNoCheck},
    {"8 grey 255 - mean, any alpha",  TTarget::k8,  0x001E3C5A, false, 0,   195, kNoCheck, kNoCheck},
    {"8 colour 0 subtracts",          TTarget::k8,  0x00000000, false, 200, 0,   kNoCheck, kNoCheck},
    {"1 luma 127 sets",               TTarget::k1,  0xFF7F7F7F, false, 0,   1,   0,        1},
    {"1 luma 128 clears",             TTarget::k1,  0xFF808080, false, 1,   0,   1,        0},
    {"1 colour 0 clears",             TTarget::k1,  0x00000000, false, 1,   0,   1,        0},
    {"mask grey widened",             TTarget::kMask, 0xFF1E3C5A, false, 0, 195 * 257, kNoCheck, kNoCheck},
    {"mask colour 0 subtracts",       TTarget::kMask, 0x00000000, false, 65535, 0, kNoCheck, kNoCheck},
};
// clang-format on

// Each member paints its depth's form of the colour through its kernel, leaves zero coverage alone,
// returns the coverage bounds in image coordinates and records one step that undo takes back.
TEST_F(CoverageFillTest, PerDepthTable)
{
    for (bool threads : {false, true})
        for (const TDepthCase& k : kDepthCases) {
            SCOPED_TRACE(std::string(k.name) + (threads ? " threaded" : ""));
            NSetMultiThread(threads);
            // Steps from the previous case must go, or CanUndo and the label check below could be
            // satisfied by an old one.
            undo.Clear();
            CDovidLayer* l = Doc(k.target);
            l->SetProtectAlpha(k.protectAlpha);
            // The seeded block is wider than the coverage, so neighbours such as (9, 10) show
            // whether paint spilled over.
            for (int y = 8; y < 14; ++y)
                for (int x = 8; x < 14; ++x)
                    Set(l, k.target, x, y, k.before);
            // The seeds bypassed the engine's mask copy; without this refresh the later comparison
            // of copyMask with the mask could differ for reasons unrelated to the fill.
            if (k.target == TTarget::kMask) e.UpdateCopyLM();
            CImageTile8 cov(256, 256);
            Put(cov, 10, 10, TBpp8(255));
            Put(cov, 10, 11, TBpp8(255));
            Put(cov, 11, 10, TBpp8(127));
            Put(cov, 12, 10, TBpp8(128));

            const NRECT r = FillOf(k.target)(TBpp32::FromWord(k.color), cov, &e, &undo, "Fill");
            // Columns 10 to 12 and rows 10 to 11 give 3 by 2. The bounds also enclose (11, 11),
            // whose coverage is zero and which must keep its old value.
            EXPECT_EQ(Text(r), "10,10,3,2");
            EXPECT_EQ(Get(l, k.target, 10, 10), k.full);
            EXPECT_EQ(Get(l, k.target, 10, 11), k.full);
            EXPECT_EQ(Get(l, k.target, 11, 11), k.before);
            EXPECT_EQ(Get(l, k.target, 9, 10), k.before);
            // Only the 1-bit rows set these. They pin the threshold: coverage 127 leaves the
            // pixel, 128 writes it.
            if (k.at127 != kNoCheck) {
                EXPECT_EQ(int64_t(Get(l, k.target, 11, 10)), k.at127);
            }
            if (k.at128 != kNoCheck) {
                EXPECT_EQ(int64_t(Get(l, k.target, 12, 10)), k.at128);
            }
            if (k.target == TTarget::kMask) {
                EXPECT_EQ(Diff(e.copyMask, l->Mask()->img), "");
            }

            ASSERT_TRUE(undo.CanUndo());
            EXPECT_EQ(undo.NextUndo()->label, "Fill");
            ASSERT_TRUE(UndoOnce());
            for (int y = 8; y < 14; ++y)
                for (int x = 8; x < 14; ++x)
                    ASSERT_EQ(Get(l, k.target, x, y), k.before) << x << ", " << y;
        }
}

// A soft coverage over 5 x 5 tiles with a full uniform 255 tile, a full empty tile and an allocated one.
void SoftCoverage(CImageTile8& cov, std::mt19937& rng)
{
    // Clearing the low bit keeps the noise even and at most 254, so full coverage comes only from
    // the two tiles set to 255 below.
    std::uniform_int_distribution<int> v(0, 255);
    for (int y = 40; y < 600; ++y)
        for (int x = 30; x < 610; ++x)
            if ((x / 128 + y / 128) % 3 != 0) Put(cov, x, y, TBpp8(v(rng) & ~1));
    // These three writes must follow the noise loop, since tiles (2, 2), (1, 3) and (3, 1) all
    // received noise there. SetTileColor gives a tile one uniform value, whereas FillRect writes
    // 255 pixel by pixel into the last one.
    cov.SetTileColor(2, 2, 255);
    cov.SetTileColor(1, 3, 0);
    FillRect(cov, NRECT(384, 128, 128, 128), TBpp8(255));
}

// A layer at a tile-grid offset draws tile-parallel, one off the grid through the plain blit: both paint
// where the coverage is and undo takes the whole fill back.
TEST_F(CoverageFillTest, LayerOffsets)
{
    // Tiles are 128 pixels wide, so only the first pair lies on the grid; -64 and -200 are not
    // multiples of 128.
    const int offsets[][2] = {{-128, -128}, {-64, 0}, {0, -200}};
    std::mt19937 rng(5);
    for (bool threads : {false, true})
        for (const auto& o : offsets) {
            SCOPED_TRACE(std::to_string(o[0]) + "," + std::to_string(o[1]) + (threads ? " threaded" : ""));
            NSetMultiThread(threads);
            undo.Clear();
            CDovidLayer* l = Doc(TTarget::k32, 768, 768);
            l->SetOffset(o[0], o[1]);
            // Existing paint under part of the coverage makes the fill meet both painted and empty
            // pixels, and gives undo something to restore.
            FillRect(l->Img32(), NRECT(0, 0, 300, 300), TBpp32::FromWord(0xFF204060));
            const CImageTile32 before(l->Img32());
            CImageTile8 cov(768, 768);
            SoftCoverage(cov, rng);
            const NRECT r = CDovidAct::Fill32_(TBpp32::FromWord(0xFFC08040), cov, &e, &undo, "Fill");
            // Image position is canvas position minus layer offset: at (-128, -128) the coverage
            // corner (30, 40) becomes (158, 168). The size stays 580 by 560, from columns 30 to
            // 609 and rows 40 to 599.
            EXPECT_EQ(Text(r), Text(NRECT(30 - o[0], 40 - o[1], 580, 560)));
            // Canvas (300, 300) lies in the uniform 255 tile.
            EXPECT_EQ(l->Img32().PixelGet(300 - o[0], 300 - o[1]).Word(), 0xFFC08040u);
            // Column 29 is the last one before the coverage starts.
            EXPECT_EQ(l->Img32().PixelGet(29 - o[0], 300 - o[1]).Word(),
                      before.PixelGet(29 - o[0], 300 - o[1]).Word());
            ASSERT_TRUE(UndoOnce());
            EXPECT_EQ(Diff(l->Img32(), before), "");
        }
}

// With a selection the coverage is cut to it in place; coverage only outside the selection's tiles
// records nothing and leaves the layer alone.
TEST_F(CoverageFillTest, Selection)
{
    CDovidLayer* l = Doc(TTarget::k8, 512, 512);
    CDovidSelect* sel = e.CurrentSelect();
    ASSERT_NE(sel, nullptr);
    FillRect(sel->img, NRECT(0, 0, 100, 100), TBpp8(200));
    CImageTile8 cov(512, 512);
    Put(cov, 10, 10, TBpp8(255));
    Put(cov, 20, 20, TBpp8(50));
    Put(cov, 120, 120, TBpp8(255)); // inside the selection's tile, outside its pixels
    const NRECT r = CDovidAct::Fill8_(TBpp32::FromWord(0xFF000000), cov, &e, &undo, "Fill");
    // The bounds span 10 to 120, hence 111, although the pixel at (120, 120) is cut to 0: the
    // selection narrows them by tile, not by pixel.
    EXPECT_EQ(Text(r), "10,10,111,111");
    // Coverage 255 under selection 200 gives 200, and 50 gives 0. That fits coverage + selection -
    // 255 clamped at zero (50 + 200 - 255 = -5); a product would have left about 39.
    EXPECT_EQ(cov.PixelGet(10, 10), 200);
    EXPECT_EQ(cov.PixelGet(20, 20), 0);
    EXPECT_EQ(cov.PixelGet(120, 120), 0);
    // Black becomes grey 255 on this layer, so over an empty pixel the result equals the cut
    // coverage.
    EXPECT_EQ(l->Img8().PixelGet(10, 10), 200);
    EXPECT_EQ(l->Img8().PixelGet(20, 20), 0);
    EXPECT_EQ(l->Img8().PixelGet(120, 120), 0);

    undo.Clear();
    CImageTile8 outside(512, 512);
    // Falls in tile (2, 2), while the selection has pixels only in tile (0, 0).
    FillRect(outside, NRECT(300, 300, 20, 20), TBpp8(255));
    const CImageTile8 before(l->Img8());
    const NRECT none = CDovidAct::Fill8_(TBpp32::FromWord(0xFF000000), outside, &e, &undo, "Fill");
    EXPECT_TRUE(none.width <= 0 || none.height <= 0);
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(Diff(l->Img8(), before), "");
}

// Tile-parallel and sequential fills give the same pixels and the same absent tiles, the uniform 255
// tile included, on every parallel depth.
TEST_F(CoverageFillTest, ParallelEqualsSequential)
{
    std::mt19937 rng(9);
    CImageTile8 cov(768, 768);
    SoftCoverage(cov, rng);
    for (TTarget t : {TTarget::k64, TTarget::k32, TTarget::k8})
        for (uint32_t color : {0xFFC08040u, 0x80306090u, 0u}) {
            SCOPED_TRACE(std::to_string(int(t)) + " " + std::to_string(color));
            // Runs one fill on a fresh document and hands the layer back through l. Both runs
            // share the engine, so the sequential results must be copied before the threaded run
            // starts.
            auto run = [&](bool threads, CDovidLayer*& l) {
                NSetMultiThread(threads);
                undo.Clear();
                l = Doc(t, 768, 768);
                // Touches one pixel in each of the six tiles of row 2, so the fill meets allocated
                // tiles there and mostly absent ones elsewhere.
                for (int c = 0; c < 6; ++c)
                    Set(l, t, c * 128 + 5, 2 * 128 + 5, 0x7F406080u);
                // Has to follow the seeding loop, which also wrote into tile (2, 2). The tile
                // turns uniform and non-empty exactly where the coverage is a uniform 255.
                if (t == TTarget::k8) l->Img8().SetTileColor(2, 2, 90);
                if (t == TTarget::k32) l->Img32().SetTileColor(2, 2, TBpp32::FromWord(0x80102030));
                // The fill takes its coverage by mutable reference and may cut it in place, so
                // each run works on a copy of the shared input.
                CImageTile8 c(cov);
                FillOf(t)(TBpp32::FromWord(color), c, &e, &undo, "Fill");
            };
            CDovidLayer* l = nullptr;
            run(false, l);
            // Describes the 6 by 6 tile grid as a string, '1' for an allocated tile and '0' for an
            // absent one. Equal pixels alone would not reveal a tile allocated in one run and left
            // uniform in the other.
            auto absent = [&](CDovidLayer* layer) {
                std::string s;
                for (int i = 0; i < 36; ++i) {
                    const void* tile = t == TTarget::k64   ? (const void*)layer->Img64().tiles[i]
                                       : t == TTarget::k32 ? (const void*)layer->Img32().tiles[i]
                                                           : (const void*)layer->Img8().tiles[i];
                    s += tile ? '1' : '0';
                }
                return s;
            };
            const std::string seqTiles = absent(l);
            CImageTile64 s64(l->Img64());
            CImageTile32 s32(l->Img32());
            CImageTile8 s8(l->Img8());
            run(true, l);
            EXPECT_EQ(absent(l), seqTiles);
            EXPECT_EQ(Diff(l->Img64(), s64), "");
            EXPECT_EQ(Diff(l->Img32(), s32), "");
            EXPECT_EQ(Diff(l->Img8(), s8), "");
        }
}

// At the blit: a full uniform 255 coverage tile over an absent destination stays absent with the blended
// value on the workers, while the sequential path allocates and draws it, same pixels.
TEST(CoverageFillBlit, UniformTileShortcut)
{
    CImageTile8 cov(512, 512);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cov.SetTileColor(c, r, 255);
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.color = TBpp32::FromWord(0xFFC08040);
    CImageTile32 par(512, 512), seq(512, 512);
    // This tile starts uniform but not empty, so the shortcut also has to blend over an existing
    // colour. It is column 1, row 1 of a grid four wide, hence index 5 below.
    par.SetTileColor(1, 1, TBpp32::FromWord(0x80102030));
    seq.SetTileColor(1, 1, TBpp32::FromWord(0x80102030));
    TTileBlitRun run;
    ASSERT_TRUE(BltRectTiled(&info, &par, 0, 0, &cov, NRECT(0, 0, 512, 512), &run));
    EXPECT_TRUE(run.parallel);
    CBltInfo<TBpp32> local = info;
    ASSERT_TRUE(BltRectTiledSequential(&local, &seq, 0, 0, &cov, NRECT(0, 0, 512, 512)));
    EXPECT_EQ(par.tiles[5], nullptr);
    EXPECT_EQ(par.tileColors[5].Word(), 0xFFC08040u);
    EXPECT_NE(seq.tiles[5], nullptr);
    EXPECT_EQ(Diff(par, seq), "");
    // Half a tile to the left: both forms agree there too.
    CImageTile32 parHalf(512, 512), seqHalf(512, 512);
    // Shifted by -64, each coverage tile straddles two destination tiles. The 512 columns land on
    // -64 to 447, so 447 is the last painted column and 448 stays empty.
    ASSERT_TRUE(BltRectTiled(&info, &parHalf, -64, 0, &cov, NRECT(0, 0, 512, 512), &run));
    ASSERT_TRUE(BltRectTiledSequential(&local, &seqHalf, -64, 0, &cov, NRECT(0, 0, 512, 512)));
    EXPECT_EQ(Diff(parHalf, seqHalf), "");
    EXPECT_EQ(parHalf.PixelGet(447, 10).Word(), 0xFFC08040u);
    EXPECT_EQ(parHalf.PixelGet(448, 10).Word(), 0u);
}

} // namespace
