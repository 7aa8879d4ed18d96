/*
 * Checks that drawing through a Tipp program gives the pixels of direct drawing, and that its
 * lists and tasks behave. A test makes an instruction with CreateFunc, gives it one drawing job,
 * and pushes it, which files it under the 128-pixel tiles it touches. Nothing reaches the image
 * until Execute, which works through the tiles and leaves the lists empty. The job must be set
 * before Push, because filing depends on its extent. Threading switches and the callback clock are
 * process-wide, so tests that change them restore them.
 */
#include "engine/transform/tipp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/transform/tile_transform.h"
#include "tests/engine/transform/texmap_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using namespace texmap_test;

namespace {

// Restores the process-wide threading switches after a test changes them.
struct ThreadSettings
{
    // Both values are read when the object is made, so it has to be declared before the first NSet
    // call in a test.
    bool multi = NMultiThread();
    int max = NMaxThread();
    ~ThreadSettings()
    {
        NSetMultiThread(multi);
        NSetMaxThread(max);
    }
};

// Draws the same quads in list order by either route: one Texmap call per quad, or one pushed
// instruction per quad and a single Execute. Order matters where quads overlap.
template <class TImage>
void Draw(TImage& dst, const TImage& src, const TTexmapQuadList& quads, int filter, bool wrap, bool program)
{
    CTexmapInfo info;
    info.filter = filter;
    info.wrap = wrap;
    if (!program) {
        for (const CTexmapVertex& q : quads)
            Texmap(&info, &dst, &src, nullptr, &q);
        return;
    }
    Tipp tipp(&dst);
    for (const CTexmapVertex& q : quads) {
        TippFunc* f = tipp.CreateFunc();
        f->BltTexmap(info, q, &src);
        tipp.Push(f);
    }
    tipp.Execute();
}

TTexmapQuadList RandomQuads(std::mt19937& rng, int count, double w, double h, double sw, double sh)
{
    // Centres may fall up to 40 pixels outside the image, so some quads can be cut by its edge.
    // The angle range covers a full turn.
    std::uniform_real_distribution<double> px(-40, w + 40), py(-40, h + 40), size(10, 140), angle(0, 6.3);
    TTexmapQuadList list;
    for (int i = 0; i < count; ++i) {
        CTexmapVertex q;
        // Dividing the size by the source's side makes quads 10 to 140 pixels long whatever the
        // source. C++ doesn't fix the order in which these arguments draw from rng, so one seed
        // can give other quads in another build; the comparison holds because both routes share
        // one list. Indices 0, 1, 3 and 4 cover the four flip combinations.
        CDovidAct::RotZoomQuad(q, int(sw), int(sh), px(rng), py(rng), angle(rng), size(rng) / sw,
                               size(rng) / sh, i % 2 == 1, i % 3 == 1);
        list.push_back(q);
    }
    return list;
}

} // namespace

// The program draws exactly what direct calls draw, for every depth, filter and wrap mode: no seams at
// tile borders, no pixel drawn twice.
TEST(Tipp, RandomQuadsMatchTheDirectPath)
{
    ThreadSettings keep;
    NSetMultiThread(true);
    NSetMaxThread(8);
    std::mt19937 rng(1234);
    const TTexmapQuadList quads = RandomQuads(rng, 12, 300, 260, 37, 29);
    // The dst argument serves only to name the image type, and the two images compared are made
    // afresh inside the loops.
    auto check = [&](auto src, auto dst) {
        FillPattern(src, 77);
        for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC})
            for (bool wrap : {false, true}) {
                decltype(dst) direct(300, 260), viaTiles(300, 260);
                Draw(direct, src, quads, filter, wrap, false);
                Draw(viaTiles, src, quads, filter, wrap, true);
                // Two blank images would also match, so this makes sure that something was drawn.
                EXPECT_TRUE(direct.SomeTileColored());
                EXPECT_TRUE(SamePixels(direct, viaTiles)) << "filter " << filter << " wrap " << wrap;
            }
    };
    check(CImageTile64(37, 29), CImageTile64());
    check(CImageTile32(37, 29), CImageTile32());
    check(CImageTile16(37, 29), CImageTile16());
    check(CImageTile8(37, 29), CImageTile8());
    check(CImageTile1(37, 29), CImageTile1());
}

// The layer transforms give the same pixels with multithreading on (any worker count) and off.
TEST(Tipp, TransformsAreTheSameOnAnyNumberOfWorkers)
{
    ThreadSettings keep;
    CImageTile32 src(300, 200);
    FillPattern(src, 5);
    TFloatingTransform f;
    f.SetRect(0, 0, 300, 200);
    f.SetFreeV(1, {330, 40});
    f.SetFreeV(2, {280, 260});
    f.Mesh(2, 2) = CVector2<double>(170, 90);
    f.Mesh(1, 3) = CVector2<double>(40, 170);
    CTexmapInfo info;
    info.filter = PGF_BILINEAR;
    // Zero workers stands for the unthreaded run that serves as reference. Each transform reads
    // its own part of the shared setup: free uses the moved corners, mesh the moved vertices.
    auto run = [&](int workers, int which) {
        NSetMultiThread(workers > 0);
        if (workers > 0) NSetMaxThread(workers);
        CImageTile32 dst(400, 300);
        if (which == 0) CDovidAct::RotZoom32(&info, &dst, &src, 200, 150, 0.52, 1.3, 1.1, false, true);
        if (which == 1) CDovidAct::FreeTransform32(&info, &dst, &src, f);
        if (which == 2) CDovidAct::Mesh32(&info, &dst, &src, f, 12);
        return dst;
    };
    for (int which = 0; which < 3; ++which) {
        const CImageTile32 direct = run(0, which);
        // A 400 x 300 destination has 4 x 3 = 12 tiles, so 16 workers also covers having more
        // workers than tiles.
        for (int workers : {1, 2, 5, 16}) {
            const CImageTile32 parallel = run(workers, which);
            EXPECT_TRUE(SamePixels(direct, parallel)) << "transform " << which << " workers " << workers;
        }
    }
}

TEST(Tipp, LaterPushesLieOnTopWithinATile)
{
    CImageTile32 red(4, 4), blue(4, 4), dst(256, 256);
    red.Fill(TBpp32(0, 0, 255, 255));
    // Half-transparent blue makes the order visible: over red it gives a mix that red over blue
    // would not.
    blue.Fill(TBpp32(255, 0, 0, 128));
    CTexmapInfo info;
    Tipp tipp(&dst);
    TippFunc* a = tipp.CreateFunc();
    a->BltTexmap(info, IdentityQuad(10, 10, 4, 4), &red);
    TippFunc* b = tipp.CreateFunc();
    b->BltTexmap(info, IdentityQuad(12, 12, 4, 4), &blue);
    tipp.Push(a);
    tipp.Push(b);
    ASSERT_EQ(tipp.Units(0, 0)->size(), 2u);
    // The sequence number records the push order, which the tile must keep when it runs its units.
    EXPECT_LT((*tipp.Units(0, 0))[0].sequence, (*tipp.Units(0, 0))[1].sequence);
    tipp.Execute();
    CImageTile32 want(256, 256);
    for (const auto* src : {&red, &blue})
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Rebuilds the expected image one pixel at a time in push order. Red covers 10 to
                // 13 and blue 12 to 15 on both axes, so they overlap in 2 x 2 pixels.
                const int o = src == &red ? 10 : 12;
                TexelSet(&info, &want, x + o, y + o, src->PixelGet(x, y), 255);
            }
    EXPECT_TRUE(SamePixels(dst, want));
    EXPECT_NE(dst.PixelGet(12, 12), red.PixelGet(0, 0));
}

TEST(Tipp, UnitListsAndGrid)
{
    CImageTile8 dst(300, 130);
    Tipp tipp(&dst);
    // 300 x 130 pixels need 3 columns and 2 rows, the last of each only partly used.
    EXPECT_EQ(tipp.Columns(), 3);
    EXPECT_EQ(tipp.Rows(), 2);
    EXPECT_EQ(tipp.UnitIndex(-1, 0), -1);
    EXPECT_EQ(tipp.UnitIndex(3, 0), -1);
    EXPECT_EQ(tipp.UnitIndex(0, 2), -1);
    // Units are numbered row by row: column 2 of row 1 is 2 + 1 * 3 = 5. A position off the grid
    // gives -1.
    EXPECT_EQ(tipp.UnitIndex(2, 1), 5);
    EXPECT_EQ(tipp.AddUnit(3, 0), nullptr);
    ASSERT_NE(tipp.AddUnit(1, 1), nullptr);
    // Column 3 is off the grid, so this call must leave the unit just added to (1, 1) alone.
    tipp.ClearList(3, 0);
    EXPECT_EQ(tipp.Units(1, 1)->size(), 1u);
    tipp.ClearUnit(1, 1);
    EXPECT_TRUE(tipp.Units(1, 1)->empty());

    // A box wholly outside files nothing; one across the grid's corner only its tiles inside.
    CImageTile8 src(8, 8);
    CTexmapInfo info;
    TippFunc* outside = tipp.CreateFunc();
    outside->BltTexmap(info, IdentityQuad(-500, -500, 8, 8), &src);
    tipp.Push(outside);
    TippFunc* corner = tipp.CreateFunc();
    // The box spans x 290 to 330 and y 120 to 160, so it meets column 2 in rows 0 and 1.
    corner->BltTexmap(info, IdentityQuad(290, 120, 40, 40), &src);
    tipp.Push(corner);
    // Counting over the whole grid also shows that the quad at (-500, -500) wasn't pulled in to an
    // edge tile.
    int filed = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            filed += int(tipp.Units(c, r)->size());
    EXPECT_EQ(filed, 2);
    EXPECT_EQ(tipp.Units(2, 0)->size(), 1u);
    EXPECT_EQ(tipp.Units(2, 1)->size(), 1u);

    // An instruction without a job and a null pointer are both accepted and file nothing.
    TippFunc none;
    tipp.Push(&none);
    tipp.Push(nullptr);
    // The circle would lie inside tile (0, 0), yet an 8-bit circle fill is not filed.
    TippFunc* circle8 = tipp.CreateFunc();
    circle8->FillCircle(CCircleInfo<TBpp8>(), CCirclePos{50, 50, 10});
    tipp.Push(circle8);
    EXPECT_TRUE(tipp.Units(0, 0)->empty());
}

TEST(Tipp, EmptyProgramRunsNothingAndCoveredAbsentTilesAppear)
{
    CImageTile32 dst(300, 300);
    dst.Fill(TBpp32(1, 2, 3, 4));
    Tipp empty(&dst);
    EXPECT_TRUE(empty.Execute());
    EXPECT_EQ(empty.TaskCount(), 0u);
    TBpp32 c;
    // Fill sets the colour that absent tiles show and creates no tile, and an empty program must
    // not create one either.
    EXPECT_EQ(dst.GetTile(0, 0, &c), nullptr);

    // A quad whose coverage box reaches tile (1, 0) but draws no pixel there.
    CImageTile32 src(8, 4);
    src.Fill(TBpp32(0, 0, 255, 255));
    Tipp tipp(&dst);
    TippFunc* f = tipp.CreateFunc();
    // The right edge is 120 + 7.6 = 127.6, past the centre of pixel 127 but short of pixel 128.
    // The box is still filed under tile (1, 0), hence two tasks.
    f->BltTexmap(CTexmapInfo(), IdentityQuad(120, 10, 7.6, 4), &src);
    tipp.Push(f);
    EXPECT_TRUE(tipp.Execute());
    EXPECT_EQ(tipp.TaskCount(), 2u);
    ASSERT_NE(dst.GetTile(1, 0, &c), nullptr);
    // The tile created for nothing has to start out in the fill colour, or the untouched area
    // would change its look.
    EXPECT_EQ(dst.PixelGet(128, 10), TBpp32(1, 2, 3, 4));
    EXPECT_EQ(dst.PixelGet(200, 100), TBpp32(1, 2, 3, 4));
    EXPECT_EQ(dst.PixelGet(127, 10).r, 255);
    EXPECT_TRUE(tipp.Units(0, 0)->empty());
}

// A turned quad goes only to the tiles it meets: the corners of its box get no task and stay absent, and
// the pixels are those of the direct path.
TEST(Tipp, TurnedQuadFilesOnlyTheTilesItMeets)
{
    CImageTile32 src(512, 512);
    FillPattern(src, 5);
    TTexmapQuadList quads(1);
    // The half diagonal is 512 * 1.3 * 0.707, about 471, so the box runs from 41 to 983 and
    // touches all 8 x 8 tiles, while the turned square misses the corner ones.
    CDovidAct::RotZoomQuad(quads[0], 512, 512, 512, 512, M_PI / 4, 1.3, 1.3, false, false);
    CImageTile32 direct(1024, 1024), program(1024, 1024);
    Draw(direct, src, quads, PGF_BILINEAR, false, false);
    Draw(program, src, quads, PGF_BILINEAR, false, true);
    EXPECT_TRUE(SamePixels(direct, program));
    TBpp32 c;
    // The two passes check all four corners: (0, 0) and (0, 7), then (7, 7) and (7, 0).
    for (int corner : {0, 7}) {
        EXPECT_EQ(program.GetTile(corner, corner, &c), nullptr);
        EXPECT_EQ(program.GetTile(corner, 7 - corner, &c), nullptr);
    }
    // The tiles along the quad's edges do get theirs.
    EXPECT_NE(program.GetTile(3, 0, &c), nullptr);
    EXPECT_NE(program.GetTile(0, 4, &c), nullptr);
}

// The task list is rebuilt at every run: an instruction pushed after a run reaches tiles that had no task.
TEST(Tipp, PushAfterExecuteReachesNewTiles)
{
    CImageTile8 src(4, 4), dst(400, 400);
    src.Fill(TBpp8(200));
    Tipp tipp(&dst);
    TippFunc* a = tipp.CreateFunc();
    a->BltTexmap(CTexmapInfo(), IdentityQuad(10, 10, 4, 4), &src);
    tipp.Push(a);
    tipp.Execute();
    TippFunc* b = tipp.CreateFunc();
    b->BltTexmap(CTexmapInfo(), IdentityQuad(300, 300, 4, 4), &src);
    tipp.Push(b);
    tipp.Execute();
    // The first run emptied the lists, so the second draws b alone, and the pixels of a must
    // survive it.
    EXPECT_EQ(dst.PixelGet(11, 11), 200);
    EXPECT_EQ(dst.PixelGet(301, 301), 200);
}

namespace {
uint64_t gFakeClock = 0;
// Moves on 1000 units at each reading, so elapsed time in the test doesn't depend on the machine's
// speed.
uint64_t FakeClock()
{
    return gFakeClock += 1000;
}
// Returning false asks the run to stop, and Execute then returns false as well.
bool Stop(CCallbackInfo)
{
    return false;
}
} // namespace

TEST(Tipp, CancelledRunLeavesUnstartedTilesAndEmptiesTheLists)
{
    ThreadSettings keep;
    // With a single thread the tiles run one after another, so exactly one of the three is
    // finished when Stop takes effect.
    NSetMultiThread(false);
    CCallbackInfo::SetClock(FakeClock);
    CImageTile32 dst(384, 128);
    Tipp tipp(&dst);
    TippFunc* f = tipp.CreateFunc();
    f->FillTest(0, 0, 384, 128);
    tipp.Push(f);
    EXPECT_FALSE(tipp.Execute(Stop));
    // Put back before the checks, so no later test runs on the fake clock.
    CCallbackInfo::SetClock(nullptr);
    // Tile 0 has shade 1000000 + 3921 = 1003921, which leaves 145 modulo 256. The other two tiles
    // keep the empty colour.
    EXPECT_EQ(dst.PixelGet(5, 5), TBpp32(0, 0, uint8_t((1000000 + 1000000 / 255) % 256), 255));
    EXPECT_EQ(dst.PixelGet(200, 5), TBpp32());
    EXPECT_EQ(dst.PixelGet(300, 5), TBpp32());
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(tipp.Units(c, 0)->empty());
}

TEST(Tipp, FillTestShadesEveryTileAndBlitsCoverTheWholeSourceSize)
{
    CImageTile32 dst(384, 256);
    Tipp tipp(&dst);
    TippFunc* f = tipp.CreateFunc();
    f->FillTest(0, 0, 384, 256);
    tipp.Push(f);
    tipp.Execute();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // The tile number c + r * 3 goes into the shade, so the six tiles get 145 to 150 and a
            // swapped row and column would show.
            const int s = 1000000 + c + r * 3;
            EXPECT_EQ(dst.PixelGet(c * 128 + 64, r * 128 + 64),
                      TBpp32(0, 0, uint8_t((s + s / 255) % 256), 255));
        }

    CImageTile32 src(200, 20), out(512, 128);
    src.Fill(TBpp32(9, 9, 9, 255));
    CBltInfo<TBpp32> info;
    Tipp blit(&out);
    TippFunc* b = blit.CreateFunc();
    // Only 20 x 20 source pixels are drawn, at x 100 to 119, but filing goes by the source's width
    // of 200, which spans x 100 to 299. Tile 3 starts at 384 and stays out.
    b->BltRect(info, 100, 10, &src, 0, 0, 20, 20);
    blit.Push(b);
    EXPECT_EQ(blit.Units(1, 0)->size(), 1u); // the source's full width reaches tile 1
    EXPECT_TRUE(blit.Units(3, 0)->empty());
    blit.Execute();
    EXPECT_EQ(out.PixelGet(119, 15), TBpp32(9, 9, 9, 255));
    EXPECT_EQ(out.PixelGet(120, 15), TBpp32());
    EXPECT_EQ(out.PixelGet(150, 15), TBpp32());

    CImageTile32 whole(512, 128);
    // The static call files and runs in one step and takes the whole source, so the last pixel
    // drawn is (100 + 199, 10 + 19) = (299, 29).
    EXPECT_TRUE(Tipp::BltRect(&info, whole, 100, 10, src));
    EXPECT_EQ(whole.PixelGet(299, 29), TBpp32(9, 9, 9, 255));
    EXPECT_EQ(whole.PixelGet(300, 29), TBpp32());
}
