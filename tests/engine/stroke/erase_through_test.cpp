/*
 * Checks erase-through, where one eraser stroke removes paint from several layers of a document at
 * once. A brush is bound to a document, a target image and a coverage buffer. An update picks the
 * admitted layers, saves the tiles it meets and erases them by the coverage, starting from the
 * saved pixels. The tests cover which layers are admitted, how opacity and merged stroke layers
 * count, agreement with the plain eraser, repeated updates, and worker threads against a serial
 * run. Coverage is in document pixels, so layer offsets matter throughout, and layers must have
 * their bounds and parent links updated before a stroke.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using Ids = std::vector<int>;

// Opaque, mid-grey or set paint per depth.
template <class P> P Paint();
template <> TBpp64 Paint<TBpp64>()
{
    return TBpp64(10000, 30000, 50000, 65535);
}
template <> TBpp32 Paint<TBpp32>()
{
    return TBpp32(40, 120, 200, 255);
}
template <> TBpp8 Paint<TBpp8>()
{
    // The 8-bit test subtracts coverage from this 200, so a new value here has to be changed there
    // as well.
    return TBpp8(200);
}
template <> TBpp1 Paint<TBpp1>()
{
    return TBpp1(1);
}

// The general template has no body. Asking for a depth without a specialisation fails at link time
// instead of quietly using the wrong image.
template <class TTile> TTile& Img(CDovidLayer& l);
template <> CImageTile64& Img<CImageTile64>(CDovidLayer& l)
{
    return l.Img64();
}
template <> CImageTile32& Img<CImageTile32>(CDovidLayer& l)
{
    return l.Img32();
}
template <> CImageTile8& Img<CImageTile8>(CDovidLayer& l)
{
    return l.Img8();
}
template <> CImageTile1& Img<CImageTile1>(CDovidLayer& l)
{
    return l.Img1();
}

template <class TTile> constexpr TLayerType Kind()
{
    // The branches are chosen at compile time. A type other than the first three falls through to
    // 1-bit, so a new depth needs its own line here.
    if constexpr (std::is_same_v<TTile, CImageTile64>) return kLayer64Bpp;
    if constexpr (std::is_same_v<TTile, CImageTile32>) return kLayer32Bpp;
    if constexpr (std::is_same_v<TTile, CImageTile8>) return kLayer8Bpp;
    return kLayer1Bpp;
}

// A 384 x 256 document; every pixel layer is 256 x 256, the stroke buffers cover the document.
class EraseThroughTest : public ::testing::Test
{
protected:
    // Members are built in this order, and the engine takes param in its constructor, so param has
    // to come first. Changes made to param later still reach the engine, which AdmissionMatrix
    // relies on.
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidBrushDensity density{384, 256};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;

    EraseThroughTest()
    {
        record.SetType(kBrushEraser);
        // Slot 0 set to 1 turns on erase-through for the classic eraser. A unified brush uses its
        // own eraser and eraseThrough flags instead.
        record.property.slots[0].value = 1;
        brush.SetType(kBrushEraser);
    }

    // Appends a layer, so its index is the order of the calls, while parent is an ID, with -1 for
    // the top level. The parent may be pushed later, because the links are resolved only in
    // BindEngine. A folder gets no pixels.
    CDovidLayer* Push(int id, int parent, TLayerType type)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(id);
        l->SetParentID(parent);
        l->SetType(type);
        if (type != kLayerFolder) l->Resize(256, 256);
        return l;
    }

    // Binds the engine with a 32-bit target that nothing else uses, so that only erase-through writes.
    void BindEngine()
    {
        // Resolves parent IDs to layer indices. It has to run after the last Push, or the folder
        // rules would work on stale links.
        e.LayerTable().UpdateLayerParentIndex();
        brush.Set32(&e, &scratch, &scratchCopy, nullptr, &density);
    }

    // A horizontal coverage ramp over the document rectangle r in the first 16-bit density.
    void Ramp(const NRECT& r)
    {
        // The first column gets 0 and the last 65535, since the division is by width - 1. The
        // rectangle must therefore be at least 2 pixels wide.
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x)
                Put(density.densU16[0], x, y, TBpp16(uint16_t((x - r.x) * 65535 / (r.width - 1))));
    }

    CImageTile32 scratch{384, 256};
    CImageTile32 scratchCopy{384, 256};
};

} // namespace

TEST_F(EraseThroughTest, AdmissionMatrix)
{
    // index  layer (id)          parent
    //   8    32-bit (7)          top
    //   7    folder B (5)        top
    //   6      32-bit (6)        B
    //   5      folder A (4)      B
    //   4        64-bit (9)      A, clipping
    //   3        16-bit (8)      A
    //   2        1-bit (3)       A
    //   1        8-bit (2)       A
    //   0    32-bit (1)          top
    Push(1, -1, kLayer32Bpp);
    // Layers are pushed from the bottom up, so the calls run against the order of the table above.
    // Folder 4 is named as parent before it exists.
    Push(2, 4, kLayer8Bpp);
    Push(3, 4, kLayer1Bpp);
    Push(8, 4, kLayer16Bpp);
    Push(9, 4, kLayer64Bpp)->SetClipping(true);
    Push(4, 5, kLayerFolder);
    Push(6, 5, kLayer32Bpp);
    Push(5, -1, kLayerFolder);
    Push(7, -1, kLayer32Bpp);

    // Asked before the brush is bound to a document, the admission list is empty rather than an
    // error.
    EXPECT_TRUE(brush.EraseThroughLayers(&record).empty()) << "no document";
    BindEngine();

    struct Case
    {
        const char* name;
        // 0 erases through all layers, 1 through the folder of the active layer, and 2 through the
        // selected layers.
        int through;
        int active;
        // Layer indices, not IDs. A selected folder stands for its direct children: {5} gives 1, 2
        // and 4.
        Ids selected;
        int locked;    // index, -1 none
        int hidden;    // index, -1 none
        bool skipClip; // the engine-wide setting
        // Indices in rising order. Index 3 never appears because 16-bit layers are not admitted,
        // and folders are not listed themselves. A lock or hidden state passes down through nested
        // folders: locking folder 7 also removes 1, 2 and 4, which sit in folder 5 inside it.
        Ids expected;
    };
    // clang-format off
    const Case cases[] = {
        {"all, whatever the active layer",   0,  0, {},     -1, -1, false, {0, 1, 2, 4, 6, 8}},
        {"all without an active layer",      0, -1, {},     -1, -1, false, {0, 1, 2, 4, 6, 8}},
        {"all, clipped layers skipped",      0,  6, {},     -1, -1, true,  {0, 1, 2, 6, 8}},
        {"all, a locked layer",              0,  0, {},      6, -1, false, {0, 1, 2, 4, 8}},
        {"all, a locked folder",             0,  0, {},      7, -1, false, {0, 8}},
        {"all, a hidden nested folder",      0,  0, {},     -1,  5, false, {0, 6, 8}},
        {"all, a hidden layer",              0,  0, {},     -1,  1, false, {0, 2, 4, 6, 8}},
        {"folder of a top-level layer",      1,  8, {},     -1, -1, false, {0, 8}},
        {"folder of a nested layer",         1,  1, {},     -1, -1, false, {1, 2, 4}},
        {"folder, clipped layer skipped",    1,  1, {},     -1, -1, true,  {1, 2}},
        {"folder, a locked child",           1,  1, {},      2, -1, false, {1, 4}},
        {"active folder: its children",      1,  5, {},     -1, -1, false, {1, 2, 4}},
        {"outer folder: direct children",    1,  7, {},     -1, -1, false, {6}},
        {"folder of a layer in B",           1,  6, {},     -1, -1, false, {6}},
        {"folder without an active layer",   1, -1, {},     -1, -1, false, {0, 8}},
        {"selected layers",                  2,  0, {2, 8}, -1, -1, false, {2, 8}},
        {"a selected folder",                2,  0, {5},    -1, -1, false, {1, 2, 4}},
        {"selected without an active layer", 2, -1, {0, 3}, -1, -1, false, {0}},
        {"selected, one locked",             2,  0, {2, 8},  8, -1, false, {2}},
        {"nothing selected",                 2,  0, {},     -1, -1, false, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.unified.eraseThroughType = CBrushUnified::TEraseThroughType(c.through);
        e.LayerTable().SetActiveIndex(c.active);
        // The selection lives in the shared layer table, so it is emptied first to keep one case
        // from leaking into the next.
        e.LayerTable().ClearSelected();
        for (const int i : c.selected)
            e.LayerTable().SetSelected(i, true);
        param.system.eraseSkipClipping = c.skipClip ? 1 : 0;
        if (c.locked >= 0) e.LayerAt(c.locked)->SetLocked(true);
        if (c.hidden >= 0) e.LayerAt(c.hidden)->SetVisible(false);
        // Makes sure that index -1 really leaves the document without an active layer, so that the
        // rows built on this test what they say.
        if (c.active < 0) {
            EXPECT_EQ(e.ActiveLayer(), nullptr);
        }
        EXPECT_EQ(brush.EraseThroughLayers(&record), c.expected);
        // The lock and the hidden state are undone here. The checks above are EXPECTs, which do
        // not leave the loop on failure, so this always runs.
        if (c.locked >= 0) e.LayerAt(c.locked)->SetLocked(false);
        if (c.hidden >= 0) e.LayerAt(c.hidden)->SetVisible(true);
    }
}

// The classic eraser's density already carries its opacity: its erase request runs at full opacity, a
// unified brush's at the brush opacity, whose density does not carry it.
TEST_F(EraseThroughTest, OpacityCountsOnceForEachBrushKind)
{
    CDovidLayer* l = Push(1, -1, kLayer32Bpp);
    FillRect(l->Img32(), NRECT(0, 0, 256, 256), Paint<TBpp32>());
    // FillRect writes pixels without telling the layer. Erase-through goes by the bounds, so they
    // have to be refreshed after painting.
    l->UpdateBoundRect();
    BindEngine();
    // About half coverage. The classic eraser leaves 255 * 0.5, rounded to 128, although the
    // record's alpha is 0.5 as well; counting it again would leave about 191.
    FillRect(density.densU16[0], NRECT(0, 0, 64, 64), TBpp16(32767));
    record.alpha = 0.5;

    brush.UpdateBlt_EraseThroughOne(&record, NRECT(0, 0, 64, 64));
    EXPECT_EQ(l->Img32().PixelGet(10, 10).a, 128) << "classic eraser";

    CBrushInfo unified;
    unified.SetType(kBrushUnified);
    unified.unified.eraser = true;
    unified.unified.eraseThrough = true;
    unified.alpha = 0.5;
    brush.UpdateBlt_EraseThroughOne(&unified, NRECT(0, 0, 64, 64));
    // Coverage 0.5 times opacity 0.5 erases a quarter, which leaves about 191 of 255. The second
    // update starts from the saved pixels and not from the 128 above, which would have given 96.
    EXPECT_EQ(l->Img32().PixelGet(10, 10).a, 192) << "unified brush";
    EXPECT_EQ(l->Img32().PixelGet(100, 100).a, 255) << "outside the rectangle";
}

// Through the per-depth blit of the target, the classic eraser with erase-through gives the pixels of
// the plain eraser step on the same density, including a layer offset. (On 8-bit layers the plain step
// erases in proportion to the value, erase-through subtracts the coverage: see the test below.)
template <class TTile> struct PlainVsThrough
{
    static void Run(int ofsX)
    {
        using P = typename TTile::P;
        const NRECT rect(20, 30, 200, 90); // layer pixels
        // The same area in document pixels. The density is addressed this way, while the update
        // calls take the layer rectangle and rely on SetLayerOfs to connect the two.
        const NRECT docRect(rect.x + ofsX, rect.y, rect.width, rect.height);

        // The layer as it was, painted over its left two thirds.
        TTile before(256, 256);
        // The rectangle spans x 20 to 219 and the paint stops at 169, so both steps also have to
        // cope with pixels that are already empty.
        FillRect(before, NRECT(0, 0, 170, 256), Paint<P>());

        auto paintDensity = [&](CDovidBrushDensity& d) {
            for (int y = docRect.y; y < docRect.Bottom(); ++y)
                for (int x = docRect.x; x < docRect.Right(); ++x)
                    Put(d.densU16[0], x, y, TBpp16(uint16_t((x - docRect.x) * 65535 / (docRect.width - 1))));
        };

        // Plain eraser step onto the target from its stroke-start copy.
        CDovidBrushDensity d1(384, 256);
        paintDensity(d1);
        TTile plain(256, 256);
        ASSERT_TRUE(plain.Copy(before));
        // The target and its stroke-start copy need to be separate images with equal pixels,
        // because the step reads from the copy and writes to the target.
        TTile plainCopy(256, 256);
        ASSERT_TRUE(plainCopy.Copy(before));
        CDovidBrush b1;
        CBrushInfo r1;
        r1.SetType(kBrushEraser);
        r1.alpha = 0.5;
        CDovidBrushUpdateInfo info;
        b1.SetType(kBrushEraser);
        b1.SetLayerOfs(ofsX, 0);
        Bind(b1, nullptr, plain, plainCopy, d1);
        // Slot 0 was left alone in r1, so this is the ordinary eraser path and serves as the
        // reference for the second half.
        Update(b1, &r1, &info, rect);

        // The same stroke with erase-through on a document whose only layer is the target.
        CDovidEngineParam param;
        CDovidEngine e(param);
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(1);
        l->SetType(Kind<TTile>());
        l->Resize(256, 256);
        // The layer's own offset and the brush's layer offset have to agree. One places the layer
        // under the document's coverage, the other does it for the bound target.
        l->SetOffset(ofsX, 0);
        ASSERT_TRUE(Img<TTile>(*l).Copy(before));
        l->UpdateBoundRect();
        e.LayerTable().SetActiveIndex(0);
        e.LayerTable().UpdateLayerParentIndex();
        CDovidBrushDensity d2(384, 256);
        paintDensity(d2);
        TTile startCopy(256, 256);
        ASSERT_TRUE(startCopy.Copy(before));
        CDovidBrush b2;
        CBrushInfo r2 = r1;
        r2.property.slots[0].value = 1;
        // If the record did not ask for erase-through, the second run would be a plain step too,
        // and the comparison would prove nothing.
        ASSERT_TRUE(r2.TypeEraseThrough());
        b2.SetType(kBrushEraser);
        b2.SetLayerOfs(ofsX, 0);
        // The target is the document layer itself. The eraser's normal step and erase-through
        // therefore meet on the same pixels, and they must be erased only once.
        Bind(b2, &e, Img<TTile>(*l), startCopy, d2);
        Update(b2, &r2, &info, rect);

        if constexpr (std::is_same_v<TTile, CImageTile8>) {
            // Erase-through subtracts the coverage's high byte, stopping at 0.
            for (int x = rect.x; x < rect.Right(); ++x) {
                // For x 120 the ramp gives 100 * 65535 / 199 = 32932, whose high byte is 128, so
                // 200 drops to 72. The record's opacity of 0.5 does not enter, because the classic
                // eraser's density already carries it.
                const int cover = (x + ofsX - docRect.x) * 65535 / (docRect.width - 1);
                const int want = x < 170 ? std::max(0, 200 - (cover >> 8)) : 0;
                ASSERT_EQ(int(Img<TTile>(*l).PixelGet(x, 50)), want) << x;
            }
            EXPECT_EQ(Img<TTile>(*l).PixelGet(100, 200), 200) << "outside the rectangle";
        } else {
            EXPECT_EQ(Diff(Img<TTile>(*l), plain), "");
            // Without this check, two steps that both did nothing would count as equal.
            EXPECT_NE(Diff(plain, before), "") << "the eraser erased something";
        }
    }

    // The branches are compile-time because each setter takes its own image type; an ordinary if
    // would not compile for the other depths.
    static void Bind(CDovidBrush& b, CDovidEngine* e, TTile& dst, TTile& copy, CDovidBrushDensity& d)
    {
        if constexpr (std::is_same_v<TTile, CImageTile64>) b.Set64(e, &dst, &copy, nullptr, &d);
        if constexpr (std::is_same_v<TTile, CImageTile32>) b.Set32(e, &dst, &copy, nullptr, &d);
        if constexpr (std::is_same_v<TTile, CImageTile8>) b.Set8(e, &dst, &copy, nullptr, &d);
        if constexpr (std::is_same_v<TTile, CImageTile1>) b.Set1(e, &dst, &copy, nullptr, &d);
    }
    // Calls the update that matches the image type given to Bind. The rectangle is in layer
    // pixels.
    static void Update(CDovidBrush& b, CBrushInfo* r, CDovidBrushUpdateInfo* info, const NRECT& rect)
    {
        if constexpr (std::is_same_v<TTile, CImageTile64>) b.UpdateBlt64(r, info, rect);
        if constexpr (std::is_same_v<TTile, CImageTile32>) b.UpdateBlt32(r, info, rect);
        if constexpr (std::is_same_v<TTile, CImageTile8>) b.UpdateBlt8(r, info, rect);
        if constexpr (std::is_same_v<TTile, CImageTile1>) b.UpdateBlt1(r, info, rect);
    }
};

TEST(EraseThroughPlain, ClassicEraserMatchesThePlainStepOnEveryDepth)
{
    // Offset 128 is one whole tile, so layer tiles and document tiles line up but carry different
    // indices. An ASSERT that fails inside Run leaves only that run, and the other depths still
    // execute.
    for (const int ofs : {0, 128}) {
        SCOPED_TRACE(ofs);
        {
            SCOPED_TRACE("64-bit");
            PlainVsThrough<CImageTile64>::Run(ofs);
        }
        {
            SCOPED_TRACE("32-bit");
            PlainVsThrough<CImageTile32>::Run(ofs);
        }
        {
            SCOPED_TRACE("1-bit");
            PlainVsThrough<CImageTile1>::Run(ofs);
        }
    }
}

// Kept apart from the other depths because the plain 8-bit step follows a different formula, so
// Run compares with a computed value here instead.
TEST(EraseThroughPlain, EightBitLayersLoseTheCoverage)
{
    for (const int ofs : {0, 128}) {
        SCOPED_TRACE(ofs);
        PlainVsThrough<CImageTile8>::Run(ofs);
    }
}

TEST_F(EraseThroughTest, UpdatingARectangleTwiceEqualsOnce)
{
    // A unified brush at half opacity, so that a second subtraction would show.
    CBrushInfo unified;
    unified.SetType(kBrushUnified);
    unified.unified.eraser = true;
    unified.unified.eraseThrough = true;
    unified.alpha = 0.5;
    CDovidLayer* a = Push(1, -1, kLayer32Bpp);
    CDovidLayer* b = Push(2, -1, kLayer8Bpp);
    // Places the 8-bit layer one tile to the right, so the two layers see different parts of the
    // same coverage.
    b->SetOffset(128, 0);
    FillRect(a->Img32(), NRECT(0, 0, 256, 256), Paint<TBpp32>());
    FillRect(b->Img8(), NRECT(0, 0, 256, 256), Paint<TBpp8>());
    a->UpdateBoundRect();
    b->UpdateBoundRect();
    BindEngine();
    const NRECT r1(60, 20, 150, 100);
    const NRECT r2(100, 60, 200, 150);
    // The ramp spans the full document width, so the coverage differs from column to column and is
    // zero only at x 0 and outside the document.
    Ramp(NRECT(0, 0, 384, 256));

    brush.UpdateBlt_EraseThroughOne(&unified, r1);
    CImageTile32 onceA(256, 256);
    CImageTile8 onceB(256, 256);
    ASSERT_TRUE(onceA.Copy(a->Img32()));
    ASSERT_TRUE(onceB.Copy(b->Img8()));
    EXPECT_NE(onceA.PixelGet(200, 50).a, 255);
    // Layer pixel 60 is document pixel 188, which lies inside r1 (x 60 to 209).
    EXPECT_NE(onceB.PixelGet(60, 50), 200);

    // The density has not changed, so erasing again from the saved tiles must give the same
    // pixels. Erasing from the current pixels would take off a second share.
    brush.UpdateBlt_EraseThroughOne(&unified, r1);
    EXPECT_EQ(Diff(a->Img32(), onceA), "");
    EXPECT_EQ(Diff(b->Img8(), onceB), "");

    // An overlapping rectangle, then the first again: the overlap still holds one subtraction.
    brush.UpdateBlt_EraseThroughOne(&unified, r2);
    brush.UpdateBlt_EraseThroughOne(&unified, r1);
    // The rectangles overlap in x 100 to 209 and y 60 to 119. By now that area has been updated
    // several times, in both orders.
    brush.UpdateBlt_EraseThroughOne(&unified, r2);
    CDovidBrush fresh;
    CDovidEngineParam p2;
    CDovidEngine e2{p2};
    CDovidLayer* a2 = e2.LayerTable().Add();
    a2->SetID(1);
    a2->SetType(kLayer32Bpp);
    a2->Resize(256, 256);
    FillRect(a2->Img32(), NRECT(0, 0, 256, 256), Paint<TBpp32>());
    a2->UpdateBoundRect();
    e2.LayerTable().UpdateLayerParentIndex();
    // A new document with an untouched copy of the first layer, erased by the same density. One
    // pass over each rectangle gives the result that the repeated passes must match.
    fresh.Set32(&e2, &scratch, &scratchCopy, nullptr, &density);
    fresh.UpdateBlt_EraseThroughOne(&unified, r1);
    fresh.UpdateBlt_EraseThroughOne(&unified, r2);
    EXPECT_EQ(Diff(a->Img32(), a2->Img32()), "");
}

TEST_F(EraseThroughTest, OnlyTouchedLayersSaveTiles)
{
    CDovidLayer* hit = Push(1, -1, kLayer32Bpp);
    CDovidLayer* miss = Push(2, -1, kLayer32Bpp);
    CDovidLayer* locked = Push(3, -1, kLayer32Bpp);
    CDovidLayer* grey = Push(4, -1, kLayer16Bpp);
    FillRect(hit->Img32(), NRECT(0, 0, 64, 64), Paint<TBpp32>());
    // This paint lies in the tile that starts at (128, 128), while the update rectangle stays
    // within the first tile.
    FillRect(miss->Img32(), NRECT(200, 200, 40, 40), Paint<TBpp32>());
    FillRect(locked->Img32(), NRECT(0, 0, 64, 64), Paint<TBpp32>());
    FillRect(grey->Img16(), NRECT(0, 0, 64, 64), TBpp16(50000));
    locked->SetLocked(true);
    for (CDovidLayer* l : {hit, miss, locked, grey})
        l->UpdateBoundRect();
    CImageTile32 lockedBefore(256, 256);
    ASSERT_TRUE(lockedBefore.Copy(locked->Img32()));
    BindEngine();
    Ramp(NRECT(0, 0, 100, 100));

    // Bounds are kept per tile: the missed layer's painting lies in another tile.
    brush.UpdateBlt_EraseThroughOne(&record, NRECT(0, 0, 100, 100));

    std::vector<NRECT> saved;
    hit->copyDirty.GetRects(saved);
    // The 100 x 100 rectangle fits in the first 128 x 128 tile, so a single rectangle is saved.
    EXPECT_EQ(saved.size(), 1u) << "the tile the rectangle meets";
    // The saved tile has to hold the full paint. If it were taken after erasing, cancelling could
    // not bring the pixels back, and repeated updates would erase twice.
    EXPECT_EQ(hit->copy32.PixelGet(10, 10), Paint<TBpp32>()) << "saved before erasing";
    EXPECT_LT(hit->Img32().PixelGet(60, 10).a, 255);
    for (CDovidLayer* l : {miss, locked, grey}) {
        saved.clear();
        l->copyDirty.GetRects(saved);
        // A layer that is missed, locked or of a depth that is not admitted must not even save a
        // tile, since that would cost memory and undo work for nothing.
        EXPECT_TRUE(saved.empty()) << l->ID();
    }
    EXPECT_EQ(Diff(locked->Img32(), lockedBefore), "");
    EXPECT_EQ(grey->Img16().PixelGet(60, 10), 50000);

    // Cancelling the stroke puts the saved tiles back.
    hit->CopyRevert();
    EXPECT_EQ(hit->Img32().PixelGet(60, 10), Paint<TBpp32>());
}

namespace {

// A unified eraser erasing through a 32-bit layer and a 64-bit layer placed at (128, 0), with the given
// stroke-layer coverages (document pixels) in its density.
struct CUnifiedThrough
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidBrushDensity density{384, 256};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;
    CImageTile32 scratch{384, 256};
    CImageTile32 scratchCopy{384, 256};
    CDovidLayer* a = nullptr;
    CDovidLayer* b = nullptr;

    // Takes the brush opacity; everything else is the same in each instance, so two of them can be
    // compared directly. The bounds and parent links are updated after the layers are filled and
    // before the brush is bound.
    explicit CUnifiedThrough(double alpha)
    {
        record.SetType(kBrushUnified);
        record.unified.eraser = true;
        record.unified.eraseThrough = true;
        record.alpha = alpha;
        brush.SetType(kBrushUnified);
        a = e.LayerTable().Add();
        a->SetID(1);
        a->SetType(kLayer32Bpp);
        a->Resize(256, 256);
        FillRect(a->Img32(), NRECT(0, 0, 256, 256), Paint<TBpp32>());
        b = e.LayerTable().Add();
        b->SetID(2);
        b->SetType(kLayer64Bpp);
        b->Resize(256, 256);
        b->SetOffset(128, 0);
        FillRect(b->Img64(), NRECT(0, 0, 256, 256), Paint<TBpp64>());
        for (CDovidLayer* l : {a, b})
            l->UpdateBoundRect();
        e.LayerTable().UpdateLayerParentIndex();
        // The brush is given the addresses of this object's own members, so an instance must stay
        // where it was built and not be copied or moved.
        brush.Set32(&e, &scratch, &scratchCopy, nullptr, &density);
    }
    // Sets full density instead of adding to it, so covering an area twice is the same as covering
    // it once. r is in document pixels and L is the stroke layer.
    void Cover(int L, const NRECT& r) { FillRect(density.densU16[L], r, TBpp16(65535)); }
};

} // namespace

TEST(EraseThroughUnified, TwoStrokeLayersEraseWithTheirMergedCoverage)
{
    // Stroke layer 0 covers x 100..163, layer 1 x 132..195 (document pixels, rows 0..63). A normal merge
    // erases their union, a mask merge the part of layer 0 that layer 1 does not cover; either way at
    // the brush opacity, once, as one stroke layer holding the merged coverage does.
    const NRECT first(100, 0, 64, 64), second(132, 0, 64, 64);
    struct TCase
    {
        CBrushUnifiedStroke::TMerge merge;
        double alpha;
        // Rectangles for the single-layer reference. A normal merge overlaps itself in x 132 to
        // 163, which is harmless because Cover only sets values. The mask case leaves x 100 to 131
        // of layer 0.
        std::vector<NRECT> merged; // the merged coverage at full density
        bool secondErased;         // where layer 1 covers
    };
    const TCase cases[] = {
        {CBrushUnifiedStroke::kMergeNormal, 1.0, {first, second}, true},
        {CBrushUnifiedStroke::kMergeNormal, 0.5, {first, second}, true},
        {CBrushUnifiedStroke::kMergeMask, 1.0, {NRECT(100, 0, 32, 64)}, false},
    };
    const NRECT rect(0, 0, 300, 100);
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "merge " << int(c.merge) << " alpha " << c.alpha);
        CUnifiedThrough two(c.alpha);
        two.record.unified.strokes[1].SetEnabled(true);
        two.record.unified.strokes[1].SetMerge(c.merge);
        // Without a second active stroke layer nothing would be merged, and the comparison below
        // would lose its point.
        ASSERT_EQ(two.record.unified.StrokeNum(), 2);
        two.Cover(0, first);
        two.Cover(1, second);
        two.brush.UpdateBlt32(&two.record, &two.info, rect);

        CUnifiedThrough one(c.alpha);
        ASSERT_EQ(one.record.unified.StrokeNum(), 1);
        for (const NRECT& r : c.merged)
            one.Cover(0, r);
        // The reference has one stroke layer that already holds the merged coverage, so it goes
        // through the same erase without any merging.
        one.brush.UpdateBlt32(&one.record, &one.info, rect);

        EXPECT_EQ(Diff(two.a->Img32(), one.a->Img32()), "");
        EXPECT_EQ(Diff(two.b->Img64(), one.b->Img64()), "");
        const CImageTile32& a = two.a->Img32();
        const CImageTile64& b = two.b->Img64();
        // The sample columns cover the three cases: x 110 lies under layer 0 only, 150 under both
        // and 180 under layer 1 only. At opacity 0.5 half of 255 remains, with 1 allowed for
        // rounding.
        EXPECT_NEAR(a.PixelGet(110, 10).a, c.alpha == 1.0 ? 0 : 127, 1) << "layer 0 alone";
        EXPECT_EQ(a.PixelGet(150, 10).a < 255, c.secondErased) << "both";
        EXPECT_EQ(a.PixelGet(180, 10).a < 255, c.secondErased) << "layer 1 alone";
        // The 64-bit layer starts at document x 128, so that much is subtracted to reach the same
        // document column.
        EXPECT_EQ(b.PixelGet(150 - 128, 10).a < 65535, c.secondErased);
        EXPECT_EQ(b.PixelGet(180 - 128, 10).a < 65535, c.secondErased);
        EXPECT_EQ(a.PixelGet(220, 10).a, 255) << "outside the coverage";
        EXPECT_EQ(a.PixelGet(110, 150), Paint<TBpp32>()) << "outside the rectangle";
        // The eraser paints nothing into its own target.
        EXPECT_EQ(two.scratch.PixelGet(110, 10), TBpp32());

        // A second update of the same rectangle erases nothing more.
        CImageTile32 once(256, 256);
        ASSERT_TRUE(once.Copy(two.a->Img32()));
        two.brush.UpdateBlt32(&two.record, &two.info, rect);
        EXPECT_EQ(Diff(two.a->Img32(), once), "");
    }
}

TEST(EraseThroughPlain, OnWorkersEqualsTheSerialResult)
{
    // 640 x 512 meets 20 tiles of every layer, so each layer's erase runs one task per tile.
    struct CScene
    {
        // Everything one run needs, so the threaded and the serial run share no buffers and cannot
        // affect each other's pixels.
        CDovidEngineParam param;
        CDovidEngine e{param};
        CDovidBrushDensity density{768, 640};
        CImageTile32 scratch{768, 640};
        CImageTile32 scratchCopy{768, 640};
        CDovidBrush brush;
        CBrushInfo record;
        CDovidBrushUpdateInfo info;

        CScene()
        {
            record.SetType(kBrushEraser);
            record.property.slots[0].value = 1;
            brush.SetType(kBrushEraser);
            // One layer per depth whose erase step differs: 8-bit subtracts coverage, the others
            // follow the plain eraser.
            const TLayerType kinds[] = {kLayer32Bpp, kLayer64Bpp, kLayer8Bpp};
            for (int i = 0; i < 3; ++i) {
                CDovidLayer* l = e.LayerTable().Add();
                l->SetID(i + 1);
                l->SetType(kinds[i]);
                l->Resize(768, 640);
                const NRECT all(0, 0, 768, 640);
                if (i == 0) FillRect(l->Img32(), all, Paint<TBpp32>());
                if (i == 1) FillRect(l->Img64(), all, Paint<TBpp64>());
                if (i == 2) FillRect(l->Img8(), all, Paint<TBpp8>());
                l->UpdateBoundRect();
            }
            e.LayerTable().UpdateLayerParentIndex();
            // The pattern changes from pixel to pixel and stays within 0 to 255 * 257 = 65535. A
            // tile handled with another tile's coverage would therefore show up in the comparison.
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 640; ++x)
                    Put(density.densU16[0], x, y, TBpp16(uint16_t(((x * 37 + y * 11) % 256) * 257)));
            brush.Set32(&e, &scratch, &scratchCopy, nullptr, &density);
        }
    };
    // The threading switch is global. The value found here is put back as soon as both runs are
    // done, before the checks, so later tests see it unchanged.
    const bool multi = NMultiThread();
    CScene threaded, serial;
    NSetMultiThread(true);
    threaded.brush.UpdateBlt32(&threaded.record, &threaded.info, NRECT(0, 0, 640, 512));
    NSetMultiThread(false);
    serial.brush.UpdateBlt32(&serial.record, &serial.info, NRECT(0, 0, 640, 512));
    NSetMultiThread(multi);
    EXPECT_EQ(Diff(threaded.e.LayerAt(0)->Img32(), serial.e.LayerAt(0)->Img32()), "");
    EXPECT_EQ(Diff(threaded.e.LayerAt(1)->Img64(), serial.e.LayerAt(1)->Img64()), "");
    EXPECT_EQ(Diff(threaded.e.LayerAt(2)->Img8(), serial.e.LayerAt(2)->Img8()), "");
    // At (300, 300) the pattern gives 14400 % 256 = 64, about a quarter of full coverage, so
    // something must have been erased. This rules out two runs that agree only because neither did
    // anything.
    EXPECT_LT(threaded.e.LayerAt(0)->Img32().PixelGet(300, 300).a, 255);
    // This pixel lies beyond the 640 x 512 rectangle but inside the layer, and it has to keep its
    // paint.
    EXPECT_EQ(threaded.e.LayerAt(0)->Img32().PixelGet(700, 600), Paint<TBpp32>());
}
