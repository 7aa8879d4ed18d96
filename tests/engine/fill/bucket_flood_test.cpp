#include "engine/fill/bucket_flood.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "engine/document/engine.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Paint;
using vesk::test::Put;

namespace {

// The reference answer: a plain 4-connected breadth-first search from the seed over the pixels for which
// alike(x, y) holds, cut to the clip. Also reports the edge flag and the pixel count the flood must give.
struct TBrute
{
    std::vector<uint8_t> in;
    bool edge = false;
    uint64_t count = 0;
};

TBrute Bfs(int w, int h, int sx, int sy, const NRECT* clip, const std::function<bool(int, int)>& alike)
{
    TBrute out;
    out.in.assign(size_t(w) * h, 0);
    auto ok = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        if (clip && !clip->Inside(x, y)) return false;
        return alike(x, y);
    };
    std::deque<NPOS> queue;
    if (ok(sx, sy)) {
        out.in[size_t(sy) * w + sx] = 1;
        queue.push_back({sx, sy});
    }
    while (!queue.empty()) {
        const NPOS p = queue.front();
        queue.pop_front();
        ++out.count;
        if (p.x == 0 || p.y == 0 || p.x == w - 1 || p.y == h - 1) out.edge = true;
        const NPOS next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const NPOS& q : next)
            if (ok(q.x, q.y) && !out.in[size_t(q.y) * w + q.x]) {
                out.in[size_t(q.y) * w + q.x] = 1;
                queue.push_back(q);
            }
    }
    return out;
}

std::string Compare(const CImageTile8& coverage, const TBrute& want, int w, int h, uint8_t value)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage.PixelGet(x, y) != (want.in[size_t(y) * w + x] ? value : 0))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

// A palette of a few values per depth, chosen to meet every rule: near neighbours that join or split by
// the tolerance, transparent colours with and without colour bits, a half-transparent colour.
template <class P> std::vector<P> Palette();
template <> std::vector<TBpp32> Palette()
{
    return {TBpp32::FromWord(0),          TBpp32::FromWord(0x00123456), TBpp32::FromWord(0xFF808080),
            TBpp32::FromWord(0xFF818181), TBpp32::FromWord(0x80FF0000), TBpp32::FromWord(0xFF000000)};
}
template <> std::vector<TBpp64> Palette()
{
    std::vector<TBpp64> out;
    for (TBpp32 c : Palette<TBpp32>())
        out.push_back(c.a ? Bpp64(c) : TBpp64(c.b, c.g, c.r, 0));
    return out;
}
template <> std::vector<TBpp8> Palette()
{
    return {0, 1, 2, 100, 101, 255};
}
template <> std::vector<TBpp16> Palette()
{
    return {0, 256, 257, 600, 40000, 65535};
}
template <> std::vector<TBpp1> Palette()
{
    return {TBpp1(0), TBpp1(1)};
}

template <class P> P Norm(P p)
{
    return p;
}
template <> TBpp32 Norm(TBpp32 p)
{
    return p.a ? p : TBpp32();
}
template <> TBpp64 Norm(TBpp64 p)
{
    return p.a ? p : TBpp64();
}

bool Differs(TBpp32 a, TBpp32 b, int t)
{
    return BucketColorDiffers(a, b, t);
}
bool Differs(TBpp64 a, TBpp64 b, int t)
{
    return BucketColorDiffers(a, b, t);
}
bool Differs(TBpp8 a, TBpp8 b, int t)
{
    return std::abs(int(a) - int(b)) > t;
}
bool Differs(TBpp16 a, TBpp16 b, int t)
{
    return std::abs(int(a) - int(b)) > 256 * t;
}
bool Differs(TBpp1 a, TBpp1 b, int)
{
    return a.v != b.v;
}

// A 300 x 260 reference (partial tiles at the right and bottom): walls of line art, blobs of near values,
// a uniform tile of a near value, an absent region, and pixel tiles that are flat (Optimize collapses them).
template <class TImage> void MakeReference(TImage& image)
{
    using P = typename TImage::P;
    const std::vector<P> pal = Palette<P>();
    const int n = int(pal.size());
    ASSERT_TRUE(image.Resize(300, 260));
    image.SetTileColor(1, 1, pal[1 % n]);
    image.SetTileColor(2, 0, pal[2 % n]);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            int k = 0;
            if ((x * 7 + y * 3) % 23 == 0 || x == 60 || (y == 40 && x < 100))
                k = n - 1;
            else if ((x / 8 + y / 8) % 3 == 0)
                k = 1 + (x / 16) % (n - 2 > 0 ? n - 2 : 1);
            Put(image, x, y, pal[k % n]);
        }
    FillRect(image, NRECT(0, 128, 128, 128), pal[0]);     // a pixel tile that is flat
    FillRect(image, NRECT(256, 130, 44, 60), pal[n - 1]); // in the partial column
    for (int x = 130; x < 250; x += 3)
        Put(image, x, 200 + (x % 7), pal[(x / 3) % n]);
}

template <class TImage> void CheckAgainstBfs()
{
    using P = typename TImage::P;
    TImage ref;
    MakeReference(ref);
    const int w = ref.width, h = ref.height;
    const NRECT clip(20, 10, 200, 150);
    const NPOS seeds[] = {{3, 3}, {61, 5}, {100, 100}, {150, 150}, {20, 200}, {270, 150}, {299, 259}};
    for (bool optimized : {false, true}) {
        if (optimized) ref.Optimize();
        for (int t : {1, 2, 40}) {
            for (const NPOS& s : seeds) {
                for (const NRECT* c : {static_cast<const NRECT*>(nullptr), &clip}) {
                    const P seed = Norm(ref.PixelGet(s.x, s.y));
                    const TBrute want = Bfs(w, h, s.x, s.y, c, [&](int x, int y) {
                        return !Differs(Norm(ref.PixelGet(x, y)), seed, t);
                    });
                    CImageTile8 coverage(w, h);
                    CBucketResult result;
                    ASSERT_TRUE(BucketFlood(ref, coverage, s.x, s.y, 200, t, c, &result));
                    SCOPED_TRACE(testing::Message()
                                 << "seed (" << s.x << ", " << s.y << ") t " << t << " clip "
                                 << (c != nullptr) << " optimized " << optimized);
                    ASSERT_EQ(Compare(coverage, want, w, h, 200), "");
                    EXPECT_EQ(result.count1, want.count);
                    if (!c) {
                        EXPECT_EQ(result.edge != 0, want.edge);
                    }
                    // A coverage that already holds a value away from the region takes the queue road
                    // and gives the same region.
                    size_t outside = 0;
                    while (outside < want.in.size() && want.in[outside])
                        ++outside;
                    if (outside == want.in.size()) continue;
                    CImageTile8 marked(w, h);
                    Put(marked, int(outside % size_t(w)), int(outside / size_t(w)), TBpp8(200));
                    CBucketResult again;
                    ASSERT_TRUE(BucketFlood(ref, marked, s.x, s.y, 200, t, c, &again));
                    TBrute both = want;
                    both.in[outside] = 1;
                    ASSERT_EQ(Compare(marked, both, w, h, 200), "") << "queue road";
                    EXPECT_EQ(again.count1, want.count);
                }
            }
        }
    }
}

TEST(BucketFlood, EveryDepthMatchesBreadthFirstSearch)
{
    CheckAgainstBfs<CImageTile32>();
    CheckAgainstBfs<CImageTile64>();
    CheckAgainstBfs<CImageTile8>();
    CheckAgainstBfs<CImageTile16>();
    CheckAgainstBfs<CImageTile1>();
}

TEST(BucketFlood, SeedOutsideWritesNothing)
{
    CImageTile8 ref(10, 10);
    CImageTile8 coverage(10, 10);
    CBucketResult result;
    for (NPOS s : {NPOS{-1, 0}, NPOS{0, -1}, NPOS{10, 0}, NPOS{0, 10}})
        EXPECT_FALSE(BucketFlood(ref, coverage, s.x, s.y, 255, 1, nullptr, &result));
    EXPECT_FALSE(coverage.SomeTileColored());
    EXPECT_EQ(result.count1, 0u);
    // A seed outside the clip fills nothing either, and the fill value 0 ends without hanging.
    const NRECT clip(5, 5, 5, 5);
    EXPECT_TRUE(BucketFlood(ref, coverage, 1, 1, 255, 1, &clip, &result));
    EXPECT_TRUE(BucketFlood(ref, coverage, 6, 6, 0, 1, nullptr, &result));
    EXPECT_FALSE(coverage.SomeTileColored());
}

// clang-format off
struct TDiffCase { uint32_t a, b; int t; bool differs; };
const TDiffCase kDiffCases[] = {
    {0xFF808080, 0xFF808080, 1, false},
    {0xFF808080, 0xFF818181, 1, true},   // tolerance 1 is exact
    {0xFF808080, 0xFF818181, 2, false},  // sum 3 is not above 6
    {0xFF808080, 0xFF838383, 2, true},   // sum 9 is
    {0x00000000, 0x00123456, 1, true},   // stored bits differ
    {0x00000000, 0x00123456, 2, false},  // both look white
    {0xFFFFFFFF, 0x00000000, 254, true}, // alpha 255 apart: different although both look white
    {0xFF000000, 0xF0000000, 15, false}, // alpha 15 apart, looks near
    {0xFF000000, 0xEF000000, 15, true},  // alpha 16 apart
    {0x80FF0000, 0xFFFF7F7F, 127, false}, // half red looks like opaque pink on white
    {0x80FF0000, 0xFF0000FF, 130, true},  // alpha within, the look far apart
};
// clang-format on

TEST(BucketColorDiffers, Table)
{
    for (const TDiffCase& c : kDiffCases) {
        const TBpp32 a = TBpp32::FromWord(c.a), b = TBpp32::FromWord(c.b);
        EXPECT_EQ(BucketColorDiffers(a, b, c.t), c.differs) << std::hex << c.a << " " << c.b << " " << c.t;
        EXPECT_EQ(BucketColorDiffers(b, a, c.t), c.differs) << "symmetric";
    }
    // The 16-bit form: exact at 1, alpha against 256 t, the look on white against 768 t.
    EXPECT_TRUE(BucketColorDiffers(TBpp64(0, 0, 0, 65535), TBpp64(1, 0, 0, 65535), 1));
    EXPECT_FALSE(BucketColorDiffers(TBpp64(0, 0, 0, 65535), TBpp64(512, 512, 512, 65535), 2));
    EXPECT_TRUE(BucketColorDiffers(TBpp64(0, 0, 0, 65535), TBpp64(512, 512, 513, 65535), 2));
    EXPECT_FALSE(BucketColorDiffers(TBpp64(0, 0, 0, 0), TBpp64(5, 6, 7, 0), 2));
    EXPECT_FALSE(BucketColorDiffers(TBpp64(0, 0, 0, 65535), TBpp64(0, 0, 0, 65535 - 512), 2));
    EXPECT_TRUE(BucketColorDiffers(TBpp64(0, 0, 0, 65535), TBpp64(0, 0, 0, 65535 - 513), 2));
}

// Expand -1 pulls a region touching the border back from it; +1 grows it by one pixel in all eight
// directions, clipped by the image.
TEST(BucketExpand, GrowAndShrinkAtTheBorder)
{
    CImageTile8 grown(10, 10);
    FillRect(grown, NRECT(0, 0, 3, 3), 255);
    Put(grown, 7, 7, 255);
    ASSERT_TRUE(BucketExpand(&grown, 1));
    CImageTile8 want(10, 10);
    FillRect(want, NRECT(0, 0, 4, 4), 255);
    FillRect(want, NRECT(6, 6, 3, 3), 255);
    EXPECT_EQ(Diff(grown, want), "");

    CImageTile8 shrunk(10, 10);
    FillRect(shrunk, NRECT(0, 0, 5, 10), 255);
    ASSERT_TRUE(BucketExpand(&shrunk, -1));
    CImageTile8 want2(10, 10);
    FillRect(want2, NRECT(1, 1, 3, 8), 255);
    EXPECT_EQ(Diff(shrunk, want2), "");
}

class BucketFloodCanvasTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    void TearDown() override { NSetMaxThread(0); }
    CDovidLayer* Start(int w, int h)
    {
        e.Initialize(w, h);
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, w, h, &e);
        l->SetID(1);
        l->SetParentID(-1);
        e.SetActive(e.LayerCount() - 1);
        return l;
    }
    TBpp32 Canvas(int x, int y, bool masked = false)
    {
        NMemHandleRelease row(e.CacheLine(y, masked));
        TBpp32 p;
        std::memcpy(&p, row.Data() + 4 * x, 4);
        return p;
    }
};

TEST_F(BucketFloodCanvasTest, MatchesBreadthFirstSearchOfTheComposite)
{
    CDovidLayer* l = Start(200, 150);
    MakeReference(l->Img32());
    const int w = e.Width(), h = e.Height();
    const NRECT clip(10, 10, 150, 100);
    {
        CImageTile8 coverage(w, h);
        EXPECT_FALSE(BucketFloodCanvas(&e, coverage, w, 0, 255, 1, false, nullptr, nullptr));
        // Masked rows without a selection are not available.
        EXPECT_FALSE(BucketFloodCanvas(&e, coverage, 0, 0, 255, 1, true, nullptr, nullptr));
        EXPECT_FALSE(coverage.SomeTileColored());
    }
    // The masked rows move by a selection that crosses the slices of composited rows.
    Paint(e.CurrentSelect()->img, 30, 20, 120, 110, TBpp8(255));
    Paint(e.CurrentSelect()->img, 0, 60, 200, 10, TBpp8(90));
    for (bool masked : {false, true}) {
        for (int t : {1, 40}) {
            for (NPOS s : {NPOS{3, 3}, NPOS{100, 100}, NPOS{199, 149}}) {
                for (const NRECT* c : {static_cast<const NRECT*>(nullptr), &clip}) {
                    // The rows of the line cache are the composite the flood must see.
                    const TBpp32 seed = Canvas(s.x, s.y, masked);
                    const TBrute want = Bfs(w, h, s.x, s.y, c, [&](int x, int y) {
                        return !BucketColorDiffers(Canvas(x, y, masked), seed, t);
                    });
                    CImageTile8 coverage(w, h);
                    ASSERT_TRUE(BucketFloodCanvas(&e, coverage, s.x, s.y, 255, t, masked, c, nullptr));
                    EXPECT_EQ(Compare(coverage, want, w, h, 255), "")
                        << s.x << " " << s.y << " t " << t << " masked " << masked;
                }
            }
        }
    }
}

// The area limit stops the flood once its bounding rectangle holds that many pixels; what was written
// stays, and without the limit the same flood completes.
TEST_F(BucketFloodCanvasTest, AreaLimitStopsEarly)
{
    Start(300, 300);
    CImageTile8 limited(300, 300);
    const int64_t limit = 5000;
    EXPECT_FALSE(BucketFloodCanvas(&e, limited, 150, 150, 255, 1, false, nullptr, &limit));
    const NRECT got = limited.ColoredRectDetail();
    EXPECT_GT(got.width * got.height, 0);
    EXPECT_LT(got.width * got.height, 300 * 300);
    CImageTile8 whole(300, 300);
    const int64_t big = 300 * 300 + 1;
    EXPECT_TRUE(BucketFloodCanvas(&e, whole, 150, 150, 255, 1, false, nullptr, &big));
    EXPECT_EQ(whole.ColoredRectDetail().width * whole.ColoredRectDetail().height, 300 * 300);
}

// The layer fill through a found region: one undo step per depth (or for the mask) under its label,
// the colour landing by the depth's rule at the layer's offset, undone in full.
TEST(BucketFillLayer, EveryDepthAndTheMask)
{
    struct TCase
    {
        const wchar_t* layer;
        bool mask;
        const char* label;
    };
    const TCase cases[] = {
        {L"32bit", false, "Fill (Bucket)"}, {L"32bit", true, "Fill Mask (Bucket)"},
        {L"64bit", false, "Fill (Bucket)"}, {L"8bit", false, "Fill (Bucket)"},
        {L"1bit", false, "Fill (Bucket)"},  {L"16bit", false, "Fill (Bucket)"},
    };
    const TBpp32 black = TBpp32::FromWord(0xFF000000);
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.label) << " mask " << c.mask);
        test::LayerCommandFixture f;
        f.Activate(c.layer);
        CDovidLayer* l = f.Layer(c.layer);
        l->SetOp(c.mask ? CDovidLayerProp::kOpMask : CDovidLayerProp::kOpLayer);
        CImageTile8 coverage(f.kSide, f.kSide);
        FillRect(coverage, NRECT(50, 50, 10, 10), 255);
        ASSERT_TRUE(CDovidBucket::FillLayer(f.event, coverage, black, l));
        EXPECT_EQ(f.Last(), c.label);
        const int lx = 55 - l->OpOfsX(), ly = 55 - l->OpOfsY();
        auto value = [&](int x, int y) -> int {
            if (c.mask) return l->Mask()->img.PixelGet(x, y);
            if (l->Is32Bpp()) return int(l->Img32().PixelGet(x, y).Word() == black.Word());
            if (l->Is64Bpp()) return int(l->Img64().PixelGet(x, y).a == 65535);
            if (l->Is8Bpp()) return l->Img8().PixelGet(x, y);
            if (l->Is16Bpp()) return l->Img16().PixelGet(x, y);
            return l->Img1().PixelGet(x, y);
        };
        const int full = c.mask || l->Is16Bpp() ? 65535 : (l->Is8Bpp() ? 255 : 1);
        EXPECT_EQ(value(lx, ly), full);
        EXPECT_EQ(value(lx + 10, ly), c.mask ? value(0, 0) : 0);
        f.Undo();
        EXPECT_NE(value(lx, ly), full);
    }
}

// The settings that shape the fill: expand is clamped to 3 pixels, anti-aliasing smooths the steps of
// the outline, and colour 0 erases what the region covers.
TEST(BucketFillLayer, ExpandSmoothingAndErase)
{
    test::LayerCommandFixture f;
    f.Activate(L"32bit");
    CDovidLayer* l = f.Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    f.Control().bucketExtend = 10;
    CImageTile8 coverage(f.kSide, f.kSide);
    FillRect(coverage, NRECT(50, 50, 10, 10), 255);
    ASSERT_TRUE(CDovidBucket::FillLayer(f.event, coverage, red, l));
    EXPECT_EQ(l->Img32().ColoredRectDetail().width, 16);

    f.Control().bucketExtend = 0;
    f.Control().bucketAA = true;
    CImageTile8 stairs(f.kSide, f.kSide);
    for (int y = 0; y < 40; ++y)
        FillRect(stairs, NRECT(100, 100 + y, 4 * (y / 4) + 4, 1), 255);
    ASSERT_TRUE(CDovidBucket::FillLayer(f.event, stairs, red, l));
    int partial = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 150; ++x)
            partial += stairs.PixelGet(x, y) != 0 && stairs.PixelGet(x, y) != 255;
    EXPECT_GT(partial, 0);

    f.Control().bucketAA = false;
    CImageTile8 erase(f.kSide, f.kSide);
    FillRect(erase, NRECT(0, 0, 55, 55), 255);
    ASSERT_TRUE(CDovidBucket::FillLayer(f.event, erase, TBpp32(), l));
    EXPECT_EQ(l->Img32().PixelGet(50, 50).a, 0);
    EXPECT_EQ(l->Img32().PixelGet(56, 56), red);

    // Nothing to fill, another layer than the active one, a layer kind without pixels: refused, no step.
    const size_t steps = f.UndoLabels().size();
    CImageTile8 empty(f.kSide, f.kSide);
    EXPECT_FALSE(CDovidBucket::FillLayer(f.event, empty, red, l));
    EXPECT_FALSE(CDovidBucket::FillLayer(f.event, coverage, red, f.Layer(L"8bit")));
    f.Activate(L"folder");
    EXPECT_FALSE(CDovidBucket::FillLayer(f.event, coverage, red, f.Layer(L"folder")));
    EXPECT_EQ(f.UndoLabels().size(), steps);
}

} // namespace
