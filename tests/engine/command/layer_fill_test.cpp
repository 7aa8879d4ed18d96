/*
 * Tests filling, border filling and clearing of layers and masks: the value written at each depth,
 * the undo label, the return code and the timelapse log. Tests mostly paint a selection, run one
 * command through the event object, probe pixels on both sides of the selection's edge and undo
 * against the full state text. The return code alone does not tell success from refusal, since
 * clearing several layers answers 0 when it works. Undo count, label and state text therefore
 * carry the proof.
 */
#include "engine/command/layer_fill.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "engine/base/select.h"
#include "engine/filter/mask_morph.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

// The layer command fixture with a selection helper and a state that also covers the 16-bit layer, whose
// pixels the shared fingerprint leaves out.
struct FillFixture : LayerCommandFixture
{
    // Refers to the engine's own current selection, so writing through it changes what the next
    // command sees. A current selection must exist.
    CDovidSelect& Sel() { return *e.CurrentSelect(); }
    void SelectRect(const NRECT& r, TBpp8 v = 255)
    {
        // Paints over the selection that is there and does not empty it first, so calls add up;
        // tests that need none clear the image themselves.
        FillRect(Sel().img, r, v);
        Sel().type = CDovidSelect::TypeFree;
    }
    std::string Full() { return State() + " 16bit " + std::to_string(HashImage(Layer(L"16bit")->Img16())); }
    // Pixel of the layer's image of that depth at a canvas position.
    template <class TTile> typename TTile::P At(const TTile& img, const CDovidLayer* l, int x, int y)
    {
        // The canvas position is moved into the image by the layer's offset; for a layer at (-128,
        // -128), canvas (40, 50) is image pixel (168, 178).
        return img.PixelGet(x - l->OfsX(), y - l->OfsY());
    }
};

// Fill with a soft selection: a full square, one pixel at 128 and one at 127, on every raster depth and on
// a mask. Each writes its own colour form, leaves the outside alone, and undo gives the document back.
TEST(LayerFill, FillWritesEachDepthsColourThroughTheSelectionAndUndoRestores)
{
    struct Case
    {
        const wchar_t* layer;
        bool mask;
        std::function<uint64_t(FillFixture&, int, int)> read;
        // Expected values at selection 255, 128 and 127. A half of 0 means that the row makes no
        // statement about the two soft pixels, and they are not checked.
        uint64_t full, half, below;
    };
    const uint64_t red64 = Bpp64(kRed).Word();
    // The 8-bit layer stores red as 179. Soft selection scales that and drops the fraction: 179 *
    // 128 / 255 is 89.8 and 179 * 127 / 255 is 89.1, both 89. One bit switches between 127 and
    // 128. The 16-bit layer and the mask hold 179 * 257 = 46003, the same value widened so that
    // 255 becomes 65535. On the 32-bit layer the selection value becomes the alpha, 0x80 or 0x7F.
    const Case cases[] = {
        {L"1bit", false,
         [](FillFixture& f, int x, int y) {
             return uint64_t(f.At(f.Layer(L"1bit")->Img1(), f.Layer(L"1bit"), x, y));
         },
         1, 1, 0},
        {L"8bit", false,
         [](FillFixture& f, int x, int y) {
             return uint64_t(f.At(f.Layer(L"8bit")->Img8(), f.Layer(L"8bit"), x, y));
         },
         179, 89, 89},
        {L"16bit", false,
         [](FillFixture& f, int x, int y) {
             return uint64_t(f.At(f.Layer(L"16bit")->Img16(), f.Layer(L"16bit"), x, y));
         },
         179 * 257, 0, 0},
        {L"64bit", false,
         [](FillFixture& f, int x, int y) {
             return f.At(f.Layer(L"64bit")->Img64(), f.Layer(L"64bit"), x, y).Word();
         },
         red64, 0, 0},
        {L"32bit", false,
         [](FillFixture& f, int x, int y) {
             return uint64_t(f.At(f.Layer(L"32bit")->Img32(), f.Layer(L"32bit"), x, y).Word());
         },
         0xFFFF0000, 0x80FF0000, 0x7FFF0000},
        {L"32bit", true,
         [](FillFixture& f, int x, int y) { return uint64_t(f.Layer(L"32bit")->Mask()->img.PixelGet(x, y)); },
         179 * 257, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer, c.layer + wcslen(c.layer)) + (c.mask ? " mask" : ""));
        FillFixture f;
        f.Activate(c.layer);
        // The 32-bit layer has a mask, and the mask row relies on the fixture directing commands
        // at it. The other rows must switch to the pixels first.
        if (!c.mask) f.Layer(c.layer)->SetOp(CDovidLayerProp::kOpLayer);
        // Covers x 10 to 39 and y 20 to 49. The probes below take two opposite corners inside,
        // then the pixels one step to the right and to the left of it.
        f.SelectRect(NRECT(10, 20, 30, 30));
        Put(f.Sel().img, 200, 200, TBpp8(128));
        Put(f.Sel().img, 202, 200, TBpp8(127));
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerFill(f.event, kRed), kLayerFillUpdate);
        EXPECT_EQ(f.Last(), "Fill (Selected)");
        EXPECT_EQ(c.read(f, 10, 20), c.full);
        EXPECT_EQ(c.read(f, 39, 49), c.full);
        EXPECT_EQ(c.read(f, 40, 20), 0u);
        EXPECT_EQ(c.read(f, 9, 49), 0u);
        if (c.half) {
            EXPECT_EQ(c.read(f, 200, 200), c.half);
            EXPECT_EQ(c.read(f, 202, 200), c.below);
        }
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

TEST(LayerFill, FillWithoutSelectionMakesOneUniformValueOrKeepsProtectedAlpha)
{
    FillFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpLayer);
    // Green with alpha 0x64. The first fill replaces it and its undo brings it back, which the
    // protected fill further down depends on.
    Put(l->Img32(), 5, 5, TBpp32::FromWord(0x6400FF00));
    {
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerFill(f.event, kRed), kLayerFillUpdate);
        TBpp32 u{};
        // A null tile pointer means that the tile has no pixel buffer and is described by the one
        // value put into u. A fill of the whole layer must end in that form.
        EXPECT_EQ(l->Img32().GetTile(0, 0, &u), nullptr);
        EXPECT_EQ(u.Word(), kRed.Word());
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
    l->SetProtectAlpha(true);
    EXPECT_EQ(EventLayerFill(f.event, kRed), kLayerFillUpdate);
    // Protected alpha keeps 0x64 and takes only the new colour. The neighbour was fully
    // transparent, so it stays 0.
    EXPECT_EQ(l->Img32().PixelGet(5, 5).Word(), 0x64FF0000u);
    EXPECT_EQ(l->Img32().PixelGet(6, 5).Word(), 0u);

    // A 1-bit layer is set whatever the colour, white included.
    f.Activate(L"1bit");
    EXPECT_EQ(EventLayerFill(f.event, TBpp32::FromWord(0xFFFFFFFF)), kLayerFillUpdate);
    EXPECT_EQ(f.Layer(L"1bit")->Img1().PixelGet(100, 100), 1);
}

TEST(LayerFill, RefusalsRecordAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(FillFixture&)> setUp;
        std::function<int(CDovidEvent*)> run;
    };
    auto fill = [](CDovidEvent* e) { return EventLayerFill(e, kRed); };
    auto border = [](CDovidEvent* e) {
        return EventLayerFillBorder(e, kRed, BorderCentre, 4, false, nullptr);
    };
    auto clear = [](CDovidEvent* e) { return EventLayerClear(e); };
    auto onLayer = [](FillFixture& f) { f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer); };
    auto selected = [](FillFixture& f) { f.SelectRect(NRECT(10, 10, 20, 20)); };
    // Rows that activate nothing work on the 32-bit layer, which the fixture leaves active. Some
    // set-ups capture the helper lambdas by reference, so the table must not outlive this
    // function.
    const Case cases[] = {
        {"fill locked", [](FillFixture& f) { f.Layer(L"32bit")->SetLocked(true); }, fill},
        {"fill hidden", [](FillFixture& f) { f.Layer(L"32bit")->SetVisible(false); }, fill},
        {"fill pointer down", [](FillFixture& f) { f.Mouse().SetMouseDown(true); }, fill},
        {"fill folder", [](FillFixture& f) { f.Activate(L"folder"); }, fill},
        {"fill vector", [](FillFixture& f) { f.Activate(L"vector"); }, fill},
        {"border without selection", onLayer, border},
        {"border on vector",
         [&](FillFixture& f) {
             selected(f);
             f.Activate(L"vector");
         },
         border},
        {"border locked",
         [&](FillFixture& f) {
             selected(f);
             f.Layer(L"32bit")->SetLocked(true);
         },
         border},
        {"border unknown position", selected,
         [](CDovidEvent* e) { return EventLayerFillBorder(e, kRed, 7, 4, false, nullptr); }},
        {"border zero width", selected,
         [](CDovidEvent* e) { return EventLayerFillBorder(e, kRed, BorderInside, 0, false, nullptr); }},
        {"clear pointer down", [](FillFixture& f) { f.Mouse().SetMouseDown(true); }, clear},
        {"clear locked",
         [&](FillFixture& f) {
             selected(f);
             f.Layer(L"32bit")->SetLocked(true);
         },
         clear},
        {"clear empty layer", onLayer, clear},
        {"clear through without selection", onLayer, EventLayerClearThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillFixture f;
        // Recording is on so that an empty log means something: a refused command must not leave a
        // call that a replay would repeat.
        f.e.Timelapse().SetRecording(true);
        c.setUp(f);
        f.lapse.calls.clear(); // what the set-up itself logged
        const std::string before = f.Full();
        // 0 is also what a successful clear of several layers returns, so the undo count, the
        // state and the log below are needed to prove the refusal.
        EXPECT_EQ(c.run(f.event), 0);
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(f.Full(), before);
        EXPECT_EQ(f.lapse.calls, std::vector<std::string>{});
        // The pointer-down rows leave the button pressed; it is released before the fixture goes
        // away.
        f.Mouse().SetMouseDown(false);
    }
}

// While recording, a fill or clear that does its work logs the layer selection and then itself, once.
TEST(LayerFill, DoneFillsAndClearsAreLogged)
{
    FillFixture f;
    f.e.Timelapse().SetRecording(true);
    f.SelectRect(NRECT(10, 10, 20, 20));
    EXPECT_EQ(EventLayerFill(f.event, kRed), kLayerFillUpdate);
    // 4294901760 is 0xFFFF0000 in decimal, the word of the red used for the fill.
    EXPECT_EQ(f.lapse.calls, (std::vector<std::string>{"layers selected 1", "layer fill 4294901760"}));
    // Emptied after each command so that the next comparison holds the calls of one command only.
    f.lapse.calls.clear();
    EXPECT_EQ(EventLayerClear(f.event), kLayerFillUpdate);
    EXPECT_EQ(f.lapse.calls, (std::vector<std::string>{"layers selected 1", "layer clear"}));
    f.lapse.calls.clear();
    f.Select({L"32bit", L"8bit"});
    // With two layers selected the clear takes the several-layer path, which answers 0 and uses
    // the ClearMany label although it did its work.
    EXPECT_EQ(EventLayerClear(f.event), 0);
    EXPECT_EQ(f.Last(), "ClearMany (Selected)");
    EXPECT_EQ(f.lapse.calls, (std::vector<std::string>{"layers selected 2", "layer clear"}));
}

// The band of a border fill on an 8-bit layer (black paints 255, so the layer shows the band itself) is
// the grown selection minus the shrunk one: width 5 inside shrinks by 5, outside grows by 5, centred grows
// by 3 and shrinks by 2. The layer lies at (-128, -128).
TEST(LayerFill, BorderBandIsGrownMinusShrunkSelection)
{
    struct Case
    {
        int position, grow, shrink;
    };
    // Grow and shrink add up to the width of 5 in each row; centred, the odd pixel goes to the
    // outside.
    const Case cases[] = {{BorderInside, 0, 5}, {BorderOutside, 5, 0}, {BorderCentre, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FillFixture f;
        f.Activate(L"8bit");
        f.SelectRect(NRECT(40, 50, 30, 20));
        CImageTile8 outer, inner;
        // Copies, because growing and shrinking work in place and the selection itself must reach
        // the command unchanged.
        ASSERT_TRUE(outer.Copy(f.Sel().img) && inner.Copy(f.Sel().img));
        Extend(&outer, c.grow);
        Shrink(&inner, c.shrink);
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerFillBorder(f.event, TBpp32::FromWord(0xFF000000), c.position, 5, false, nullptr),
                  kLayerFillUpdate);
        EXPECT_EQ(f.Last(), "Fill (Border)");
        const CDovidLayer* l = f.Layer(L"8bit");
        // The selection covers x 40 to 69 and y 50 to 69, and growing by 5 reaches 35 to 74 and 45
        // to 74. The window is wider on all sides, so paint that strays beyond the band is caught
        // as well.
        for (int y = 30; y < 90; ++y)
            for (int x = 20; x < 100; ++x) {
                const bool in = outer.PixelGet(x, y) == 255 && inner.PixelGet(x, y) != 255;
                // A fatal check stops at the first wrong pixel; otherwise one shifted edge could
                // print a long list out of the 4800 pixels compared.
                ASSERT_EQ(f.At(l->Img8(), l, x, y), in ? 255 : 0) << x << "," << y;
            }
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

std::atomic<uint64_t> gTick{0};
uint64_t AdvancingClock()
{
    // Time moves on by 1000 at each reading, so a report that waits for time to pass becomes due
    // without a delay in the test.
    return gTick += 1000;
}

TEST(LayerFill, CancelledBorderChangesAndRecordsNothing)
{
    FillFixture f;
    f.Activate(L"8bit");
    f.SelectRect(NRECT(40, 50, 30, 20));
    const std::string before = f.Full();
    // The clock is shared by the whole process, so it is replaced just for this one call and reset
    // before any check is made.
    CCallbackInfo::SetClock(AdvancingClock);
    const int result =
        EventLayerFillBorder(f.event, kRed, BorderOutside, 6, true, [](CCallbackInfo) { return false; });
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(f.Full(), before);
}

// Clearing a mask value of 32768 or 65535 with a selection value of 128: the one-layer clear takes away in
// proportion (Sub2), the several-layer clear the value widened (Sub).
TEST(LayerFill, MaskClearOneAndMany)
{
    struct Case
    {
        TBpp16 mask;
        bool many;
        TBpp16 left;
    };
    // For one layer the mask keeps the share (255 - 128) / 255: 32768 * 127 / 255 is 16319.7,
    // rounded to 16320, and 65535 gives exactly 32639. For several layers 128 is widened to 128 *
    // 257 = 32896 and subtracted: 32768 falls below zero and stops at 0, while 65535 leaves 32639.
    // Only the smaller mask value tells the two methods apart.
    const Case cases[] = {
        {32768, false, 16320}, {32768, true, 0}, {65535, false, 32639}, {65535, true, 32639}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + (c.many ? " many" : " one"));
        FillFixture f;
        CDovidLayer* l = f.Layer(L"32bit");
        l->Mask()->img.Fill(c.mask);
        f.SelectRect(NRECT(0, 0, 16, 16), 128);
        // A second selected layer is what sends the clear down the several-layer path.
        if (c.many) f.Select({L"32bit", L"8bit"});
        const std::string before = f.Full();
        EXPECT_EQ(EventLayerClear(f.event), c.many ? 0 : kLayerFillUpdate);
        EXPECT_EQ(f.Last(), c.many ? "ClearMany (Selected)" : "Clear (Selected)");
        EXPECT_EQ(l->Mask()->img.PixelGet(3, 3), c.left);
        // x 20 lies outside the 16 x 16 selection, so the mask value there must be the one filled
        // in.
        EXPECT_EQ(l->Mask()->img.PixelGet(20, 3), c.mask);
        f.Undo();
        EXPECT_EQ(f.Full(), before);
    }
}

TEST(LayerFill, ClearSeveralSkipsLockedLayersInOneStep)
{
    FillFixture f;
    CDovidLayer* a = f.Layer(L"1bit");
    CDovidLayer* b = f.Layer(L"64bit");
    CDovidLayer* c = f.Layer(L"8bit");
    FillRect(a->Img1(), NRECT(0, 0, 40, 40), TBpp1(1));
    // The 64-bit and 8-bit images start at canvas (-128, -128), so image pixel (128, 128) is the
    // canvas origin. All four squares therefore cover the same canvas area, 0 to 39 on both axes.
    FillRect(b->Img64(), NRECT(128, 128, 40, 40), TBpp64(1, 2, 3, 65535));
    FillRect(c->Img8(), NRECT(128, 128, 40, 40), TBpp8(200));
    CDovidLayer* grey = f.Layer(L"16bit");
    FillRect(grey->Img16(), NRECT(0, 0, 40, 40), TBpp16(50000));
    // Locked but still listed in the selection below: the clear must pass over it and handle the
    // other three.
    c->SetLocked(true);
    f.Select({L"1bit", L"16bit", L"64bit", L"8bit"});
    f.SelectRect(NRECT(10, 10, 10, 10));
    const std::string before = f.Full();
    EXPECT_EQ(EventLayerClear(f.event), 0);
    // One step for all the layers, so a single undo has to bring every one of them back.
    EXPECT_EQ(f.undo.Count(), 1);
    EXPECT_EQ(f.Last(), "ClearMany (Selected)");
    // Canvas (15, 15) lies inside the selection, which covers 10 to 19, and (25, 15) lies on
    // painted ground outside it. Each layer is probed at such a pair.
    EXPECT_EQ(a->Img1().PixelGet(15, 15), 0);
    EXPECT_EQ(a->Img1().PixelGet(25, 15), 1);
    EXPECT_EQ(b->Img64().PixelGet(128 + 15, 128 + 15).a, 0);
    EXPECT_EQ(b->Img64().PixelGet(128 + 25, 128 + 15).a, 65535);
    EXPECT_EQ(c->Img8().PixelGet(128 + 15, 128 + 15), 200);
    EXPECT_EQ(grey->Img16().PixelGet(15, 15), 0);
    EXPECT_EQ(grey->Img16().PixelGet(25, 15), 50000);
    f.Undo();
    EXPECT_EQ(f.Full(), before);

    // Without a selection every listed raster image is emptied.
    f.Sel().img.Clear();
    // The undo has refilled the layers, so the clear without a selection starts from painted
    // images again.
    const std::string whole = f.Full();
    EXPECT_EQ(EventLayerClear(f.event), 0);
    EXPECT_EQ(f.Last(), "ClearMany (Whole)");
    EXPECT_FALSE(a->Img1().SomeTileColored());
    EXPECT_FALSE(b->Img64().SomeTileColored());
    EXPECT_FALSE(grey->Img16().SomeTileColored());
    EXPECT_EQ(c->Img8().PixelGet(128 + 15, 128 + 15), 200);
    f.Undo();
    EXPECT_EQ(f.Full(), whole);
}

TEST(LayerFill, ClearOneWithAndWithoutSelection)
{
    FillFixture f;
    f.Activate(L"64bit");
    CDovidLayer* l = f.Layer(L"64bit");
    FillRect(l->Img64(), NRECT(128, 128, 40, 40), TBpp64(1, 2, 3, 65535));
    // Selection value 128 over canvas x 0 to 19, the left half of the painted square, so one row
    // holds both softened and untouched pixels.
    f.SelectRect(NRECT(0, 0, 20, 40), 128);
    const std::string before = f.Full();
    EXPECT_EQ(EventLayerClear(f.event), kLayerFillUpdate);
    EXPECT_EQ(f.Last(), "Clear (Selected)");
    // A half-selected pixel keeps part of its alpha.
    const int half = l->Img64().PixelGet(128 + 5, 128 + 5).a;
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 65535);
    EXPECT_EQ(l->Img64().PixelGet(128 + 25, 128 + 5).a, 65535);
    f.Undo();
    EXPECT_EQ(f.Full(), before);

    f.Sel().img.Clear();
    const std::string whole = f.Full();
    EXPECT_EQ(EventLayerClear(f.event), kLayerFillUpdate);
    // Clearing one layer uses this label without a selection too; only the several-layer clear has
    // a separate one for the whole image.
    EXPECT_EQ(f.Last(), "Clear (Selected)");
    EXPECT_FALSE(l->Img64().SomeTileColored());
    f.Undo();
    EXPECT_EQ(f.Full(), whole);
}

// Clear through takes exactly the visible, unlocked raster layers with pixels in the selection's tiles.
TEST(LayerFill, ClearThroughClearsExactlyTheLayersWithPixelsThere)
{
    FillFixture f;
    CDovidLayer* a = f.Layer(L"1bit");
    CDovidLayer* b = f.Layer(L"64bit");
    CDovidLayer* far = f.Layer(L"8bit");
    FillRect(a->Img1(), NRECT(0, 0, 40, 40), TBpp1(1));
    FillRect(b->Img64(), NRECT(128, 128, 40, 40), TBpp64(1, 2, 3, 65535));
    // Canvas (200, 200), far from the selection at 10 to 19. This layer has pixels, but none near
    // enough to be taken.
    Put(far->Img8(), 128 + 200, 128 + 200, TBpp8(9));
    // No layers are selected here: the command finds its layers by the pixels under the selection.
    f.SelectRect(NRECT(10, 10, 10, 10));
    EXPECT_TRUE(CanEventLayerClearThrough(f.event));
    const std::string before = f.Full();
    const uint64_t farHash = HashImage(far->Img8());
    EXPECT_EQ(EventLayerClearThrough(f.event), 0);
    EXPECT_EQ(f.Last(), "ClearMany (Selected)");
    EXPECT_EQ(a->Img1().PixelGet(15, 15), 0);
    EXPECT_EQ(b->Img64().PixelGet(128 + 15, 128 + 15).a, 0);
    // The hash covers the whole image, so it would show a change in any pixel of the layer that
    // was not taken.
    EXPECT_EQ(HashImage(far->Img8()), farHash);
    f.Undo();
    EXPECT_EQ(f.Full(), before);
}

} // namespace
} // namespace vesk::test
