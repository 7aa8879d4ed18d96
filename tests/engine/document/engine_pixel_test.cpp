/*
 * Checks the engine's ways of reading a pixel: through cached composites, by direct sampling, as
 * cached rows, as the resampled 3D view image, and as a list of the layers hit at a point. The
 * tests build a tiny document with Push, paint flat colours into it and call Refresh before
 * querying, so each expected value can be worked out by hand. Some queries keep earlier results,
 * so the order of painting, querying and ClearCache is part of what is tested. Where blending
 * matters, the expectation comes from the blend functions themselves, which keeps rounding
 * identical on both sides.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "tests/engine/support/paint.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::Paint;

namespace {

const TBpp32 kClear = TBpp32::FromWord(0);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

class EnginePixelTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    // The engine is built from param, so param has to stay declared before it.
    CDovidEngine e{param};
    int nextID = 1;

    void SetUp() override { e.Initialize(8, 8); }
    // The thread limit is not part of the fixture, so a value set by one test would carry into the
    // next without this call.
    void TearDown() override { NSetMaxThread(0); }

    // Layers are appended, so the first one pushed is the bottom of the stack and has index 0. A
    // parent of -1 puts the layer at the top level.
    CDovidLayer* Push(TLayerType type, int parent = -1)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        l->SetID(nextID++);
        l->SetParentID(parent);
        return l;
    }
    // Makes the topmost layer active. With no layers the index passed is -1, which the background
    // test relies on.
    void Refresh() { e.SetActive(e.LayerCount() - 1); }

    // Gives the colour an opaque white page shows under c, using the engine's own blend so that
    // comparisons can be exact.
    static TBpp32 OverWhite(TBpp32 c)
    {
        TBpp32 out = kWhite;
        PixelSet(&out, &c, uint8_t(255));
        return out;
    }
    // Pixel x of a cached row.
    static TBpp32 RowPixel(NMemHandle* row, int x)
    {
        NMemHandleRelease memory(row);
        TBpp32 p;
        // Rows hold 4 bytes per pixel, so x = 2 reads bytes 8 to 11. x is not checked against the
        // row's width.
        std::memcpy(&p, memory.Data() + 4 * x, 4);
        return p;
    }
};

TEST_F(EnginePixelTest, TransparentDocument)
{
    e.SetCheckerBG(true);
    Push(kLayer32Bpp);
    Refresh();
    EXPECT_EQ(e.PixelGetBucket(3, 3).Word(), 0u);
    // On an empty layer the queries differ only in their backdrop: some report transparent zero,
    // others the white behind the canvas. The coordinates -1 and 8 lie just outside the 8-pixel
    // canvas and give zero.
    EXPECT_EQ(e.PixelGetBucketProtect(3, 3).Word(), kWhite.Word());
    EXPECT_EQ(e.PixelGetSpoit(3, 3, false, false, true).Word(), 0u);
    EXPECT_EQ(e.PixelGetSpoit(3, 3, false, false, false).Word(), kWhite.Word());
    EXPECT_EQ(e.PixelGetSpoit(-1, 3, false, false, true).Word(), 0u);
    EXPECT_EQ(e.PixelGet(3, 3).Word(), 0u);
    EXPECT_EQ(e.PixelGet(8, 3).Word(), 0u);
    EXPECT_EQ(e.PixelGetBitmap(3, 3, false).Word(), kWhite.Word());
}

TEST_F(EnginePixelTest, DirectSampleBackgroundAndOpacity)
{
    const TBpp32 bg = TBpp32(10, 20, 30, 40);
    e.SetCheckerBG(false);
    e.SetBackgroundColor(bg);
    Refresh();
    // Outside the canvas the background colour comes back untouched, alpha 40 included; inside, it
    // is flattened over white.
    EXPECT_EQ(e.PixelGetBitmap(-1, 0, false).Word(), bg.Word());
    EXPECT_EQ(e.PixelGetBitmap(2, 2, false).Word(), OverWhite(bg).Word());

    e.SetCheckerBG(true);
    struct Case
    {
        TLayerType kind;
        uint8_t value; // alpha or density
        uint8_t opacity;
        // The alpha that reaches the page, value * opacity / 255: 128 * 128 / 255 gives 64, and
        // 255 * 128 / 255 gives 128. A set 1-bit pixel counts as full density, hence 128 for value
        // 1.
        uint8_t contribution;
    };
    for (const Case c :
         {Case{kLayer32Bpp, 255, 128, 128}, Case{kLayer32Bpp, 128, 128, 64}, Case{kLayer64Bpp, 128, 128, 64},
          Case{kLayer8Bpp, 128, 128, 64}, Case{kLayer1Bpp, 1, 128, 128}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << int(c.value));
        // Each case needs the stack to itself, otherwise the previous layer would add to the
        // sample.
        e.LayerTable().DeleteAll();
        CDovidLayer* l = Push(c.kind);
        l->SetAlpha(c.opacity);
        if (c.kind == kLayer32Bpp) Paint(l->Img32(), 0, 0, 8, 8, TBpp32(0, 0, 0, c.value));
        if (c.kind == kLayer64Bpp) Paint(l->Img64(), 0, 0, 8, 8, Bpp64(TBpp32(0, 0, 0, c.value)));
        if (c.kind == kLayer8Bpp) Paint(l->Img8(), 0, 0, 8, 8, TBpp8(c.value));
        if (c.kind == kLayer1Bpp) Paint(l->Img1(), 0, 0, 8, 8, TBpp1(1));
        Refresh();
        EXPECT_EQ(e.PixelGetBitmap(4, 4, false).Word(), OverWhite(TBpp32(0, 0, 0, c.contribution)).Word());
    }
}

TEST_F(EnginePixelTest, PixelSetDispatchesEveryLayerMode)
{
    // The source is higher than the destination in the first channel and lower in the other two,
    // so modes that keep only the larger or only the smaller value still change something in the
    // loop below.
    const TBpp32 s = TBpp32(200, 100, 50, 180);
    const TBpp32 d0 = TBpp32(30, 140, 220, 200);
    TBpp32 d = d0;
    e.PixelSet(kBlendThrough, &d, &s, 255);
    EXPECT_EQ(d.Word(), d0.Word());
    // 25 is one past the last mode the loop covers, and such a value must leave the destination
    // alone.
    e.PixelSet(TBlendMode(25), &d, &s, 255);
    EXPECT_EQ(d.Word(), d0.Word());
    d = d0;
    e.PixelSet(kBlendSub, &d, &s, 255);
    TBpp32 sub = d0;
    PixelSetSubDA(&sub, &s, 255);
    EXPECT_EQ(d.Word(), sub.Word());
    for (int m = 1; m <= 24; ++m) {
        d = d0;
        e.PixelSet(TBlendMode(m), &d, &s, 255);
        EXPECT_NE(d.Word(), d0.Word()) << "mode " << m;
    }
}

// Stack, bottom first: 0 base painted at (1, 1) only, 1 clipped onto it and painted everywhere, 2 empty
// with an overlay item over the lower right, 3 hidden, painted everywhere.
TEST_F(EnginePixelTest, PixelGetExistListsLayersWithAPixelTopDown)
{
    CDovidLayer* base = Push(kLayer32Bpp);
    Paint(base->Img32(), 1, 1, 1, 1, kRed);
    CDovidLayer* clipped = Push(kLayer8Bpp);
    clipped->SetClipping(true);
    Paint(clipped->Img8(), 0, 0, 8, 8, TBpp8(255));
    CDovidLayer* framed = Push(kLayer32Bpp);
    CImage32 item(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            item.PixelSetNC(x, y, kRed);
    CDovidLayerOverlayProp at;
    at.SetImg(6, 6, 1, 1, 0);
    framed->Overlay().AddImg(item, at, true);
    CDovidLayer* hidden = Push(kLayer1Bpp);
    Paint(hidden->Img1(), 0, 0, 8, 8, TBpp1(1));
    hidden->SetVisible(false);
    Refresh();

    std::vector<int> out;
    EXPECT_TRUE(e.PixelGetExist(1, 1, false, out));
    // Top down: 3 is hidden, 2 has nothing at this point, then 1 and its base 0 are hit.
    EXPECT_EQ(out, (std::vector<int>{1, 0}));
    out.clear();
    // The clipped layer has a pixel here but its base does not; the overlay alone lists layer 2.
    EXPECT_TRUE(e.PixelGetExist(7, 7, false, out));
    EXPECT_EQ(out, (std::vector<int>{2}));
    // Appended to, not cleared; outside the canvas nothing.
    EXPECT_FALSE(e.PixelGetExist(-1, 0, false, out));
    EXPECT_EQ(out.size(), 1u);
    base->SetVisible(false);
    out.clear();
    // Hiding the base also removes the layer clipped onto it, so nothing is left to list.
    EXPECT_FALSE(e.PixelGetExist(1, 1, false, out));
    base->SetVisible(true);
    clipped->SetDraft(true);
    out.clear();
    // With the third argument true, draft layers are passed over, which leaves only the base.
    EXPECT_TRUE(e.PixelGetExist(1, 1, true, out));
    EXPECT_EQ(out, (std::vector<int>{0}));
}

// A vector layer is picked where one of its visible objects paints the point, on the point's own row;
// hidden objects and 3D scenes (guides are left out) pick nothing.
TEST_F(EnginePixelTest, PixelGetExistRendersVectorLayers)
{
    e.Initialize(40, 20);
    CDovidLayer* under = Push(kLayer32Bpp);
    Paint(under->Img32(), 0, 0, 40, 20, kRed);
    CDovidLayer* v = Push(kLayerVector);
    // Without antialiasing the box covers whole pixels only, x 10 to 19 and y 5 to 9, so the cases
    // below can probe its exact edges.
    v->SetAA(kLayerAAOff);
    CDovidVector* box = v->Vector().List().Add();
    box->SetRect(10, 5, 10, 5);
    box->prop.color = kBlack;
    CDovidVector* hidden = v->Vector().List().Add();
    hidden->SetRect(25, 5, 5, 5);
    hidden->prop.color = kBlack;
    hidden->prop.visible = 0;
    CDovidVector* scene = v->Vector().List().Add();
    scene->Set3D(L"room");
    scene->rect = NRECT(32, 0, 8, 8);
    ASSERT_TRUE(scene->Update3D());
    Refresh();

    struct Case
    {
        int x, y;
        std::vector<int> want;
    };
    // (19, 9) is the last pixel inside the box; (9, 6), (12, 4) and (12, 10) each miss it by one.
    // (27, 7) lies in the hidden object and (35, 3) in the 3D scene. Layer 0 is painted
    // everywhere, so it appears in each answer.
    const Case cases[] = {
        {12, 6, {1, 0}}, {19, 9, {1, 0}}, {9, 6, {0}},  {12, 4, {0}},
        {12, 10, {0}},   {27, 7, {0}},    {35, 3, {0}},
    };
    for (const Case& c : cases) {
        std::vector<int> out;
        EXPECT_TRUE(e.PixelGetExist(c.x, c.y, false, out));
        EXPECT_EQ(out, c.want) << c.x << "," << c.y;
    }
    // A fully transparent layer picks nothing, even though it is still visible and its box covers
    // the point.
    v->SetAlpha(0);
    std::vector<int> out;
    EXPECT_TRUE(e.PixelGetExist(12, 6, false, out));
    EXPECT_EQ(out, std::vector<int>{0});
}

// The line cache remembers whether its rows were masked: a masked request after an unmasked one (and the
// other way round) composites afresh.
TEST_F(EnginePixelTest, CacheLineMaskedThenUnmasked)
{
    CDovidLayer* l = Push(kLayer32Bpp);
    Paint(l->Img32(), 0, 0, 8, 8, kBlack);
    Refresh();
    // Nothing is selected yet, so there is no masked row to return.
    EXPECT_EQ(e.CacheLine(3, true), nullptr);
    NMemHandle* plain = e.CacheLine(3, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(RowPixel(plain, 2).Word(), kBlack.Word());
    EXPECT_EQ(e.CacheLine(3, false), plain);
    // The whole 64-row slice was composited and kept at once: a later change is not in its rows.
    Paint(l->Img32(), 0, 0, 8, 8, kRed);
    EXPECT_EQ(RowPixel(e.CacheLine(5, false), 2).Word(), kBlack.Word());
    // Without this the rows composited before the repaint would still be served.
    e.ClearCache();
    Paint(l->Img32(), 0, 0, 8, 8, kBlack);
    EXPECT_NE(e.CacheLine(7, false), nullptr);
    EXPECT_EQ(e.CacheLine(8, false), nullptr);
    EXPECT_EQ(e.CacheLine(-1, false), nullptr);

    // Selects columns 0 to 3 only, so column 2 is changed by the mask while column 6 keeps the
    // plain composite. The cache is not cleared here: asking for masked rows is enough to drop the
    // unmasked ones.
    Paint(e.CurrentSelect()->img, 0, 0, 4, 8, TBpp8(255));
    NMemHandle* masked = e.CacheLine(3, true);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(RowPixel(masked, 2).Word(), TBpp32(127, 127, 127, 128).Word());
    EXPECT_EQ(RowPixel(masked, 6).Word(), kBlack.Word());
    EXPECT_EQ(RowPixel(e.CacheLine(3, false), 2).Word(), kBlack.Word());
}

TEST_F(EnginePixelTest, PixelCacheKeepsTheCompositeAlpha)
{
    CDovidLayer* l = Push(kLayer32Bpp);
    Paint(l->Img32(), 0, 0, 4, 4, TBpp32(0, 0, 255, 100));
    Refresh();
    // The alpha of 100 survives, whereas PixelGetBitmap would have flattened the colour over
    // white.
    EXPECT_EQ(e.PixelGet(1, 1).Word(), TBpp32(0, 0, 255, 100).Word());
    EXPECT_EQ(e.PixelGet(6, 6).Word(), 0u);
    // Cached until emptied, unless a query asks with other options (solo here).
    Paint(l->Img32(), 0, 0, 4, 4, kRed);
    EXPECT_EQ(e.PixelGet(1, 1).Word(), TBpp32(0, 0, 255, 100).Word());
    e.SetSoloMode(true);
    EXPECT_EQ(e.PixelGet(1, 1).Word(), kRed.Word());
}

TEST_F(EnginePixelTest, Overlay3DSamplesEveryRowOnce)
{
    e.Initialize(64, 48);
    nextID = 1;
    CDovidLayer* l = Push(kLayer32Bpp);
    // Each row gets its own value, at most 47 * 5 = 235, which fits a byte without wrapping. A row
    // that is skipped or taken from the wrong place therefore shows.
    for (int y = 0; y < 48; ++y)
        Paint(l->Img32(), 0, y, 64, 1, TBpp32(uint8_t(y * 5), 0, 0, 255));
    Refresh();
    for (int threads : {1, 4, 8}) {
        // Height 3 with 4 or 8 threads leaves fewer rows than threads; 24 gives each thread
        // several.
        for (int h : {3, 24}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, height " << h);
            NSetMaxThread(threads);
            CImage32 image;
            e.GetOverlay3D(NRECT(0, 0, 64, 48), NRECT(5, 5, 16, h), image);
            ASSERT_EQ(image.Width(), 16);
            ASSERT_EQ(image.Height(), h);
            // Image pixel (j, i) samples canvas pixel (4 * j, 48 * i / h). For h = 3 the rows read
            // are 0, 16 and 32, for h = 24 each second one. The target's origin (5, 5) does not
            // shift the sampling.
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ(image.PixelGet(j, i).Word(),
                              e.PixelGetBitmap(64 * j / 16, 48 * i / h, true).Word());
        }
    }
}

// In animation mode the direct sample and the 3D view's image show the active frame's layers alone, and
// the lowest frame beneath it while the first frame is always shown.
TEST_F(EnginePixelTest, DirectSampleShowsTheActiveFrame)
{
    e.SetCheckerBG(false);
    e.SetBackgroundColor(kWhite);
    const TBpp32 colours[] = {TBpp32::FromWord(0xFF0000FFu), TBpp32::FromWord(0xFF00FF00u), kRed};
    // Frame 0 paints the left half; frames 1 and 2 the right half.
    Paint(Push(kLayer32Bpp)->Img32(), 0, 0, 4, 8, colours[0]);
    for (int k = 1; k < 3; ++k)
        Paint(Push(kLayer32Bpp)->Img32(), 4, 0, 4, 8, colours[k]);
    CDovidEngineAnimation& a = *e.Animation();
    a.SetEnabled(true);
    // Onion skin would mix neighbouring frames into the sample.
    a.SetShowOnion(false);
    for (const bool background : {false, true}) {
        a.SetFirstFrameAlways(background);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message()
                         << "frame " << k << (background ? ", the first always shown" : ""));
            e.SetActive(k);
            ASSERT_EQ(a.ActiveFrame(), k);
            const TBpp32 left = k == 0 || background ? colours[0] : kWhite;
            // Frames 1 and 2 paint the same half, so with k = 1 a red result would mean that frame
            // 2, higher in the stack, leaked in.
            const TBpp32 right = k == 0 ? kWhite : colours[k];
            EXPECT_EQ(e.PixelGetBitmap(1, 1, true).Word(), left.Word());
            EXPECT_EQ(e.PixelGetBitmap(6, 1, true).Word(), right.Word());
            NSetMaxThread(3);
            CImage32 image;
            // Source and target have the same size, so image coordinates equal canvas coordinates
            // and the direct samples' colours apply unchanged.
            e.GetOverlay3D(NRECT(0, 0, 8, 8), NRECT(0, 0, 8, 8), image);
            ASSERT_EQ(image.Width(), 8);
            EXPECT_EQ(image.PixelGet(1, 5).Word(), left.Word());
            EXPECT_EQ(image.PixelGet(6, 5).Word(), right.Word());
        }
    }
}

} // namespace
