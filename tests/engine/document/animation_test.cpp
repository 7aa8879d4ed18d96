#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "tests/engine/support/paint.h"

using namespace vesk;

namespace {

using Ints = std::vector<int>;

class AnimationTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidEngineAnimation& a = *e.Animation();

    CDovidLayer* Push(int id, int parent, TLayerType type = kLayer32Bpp)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        l->SetID(id);
        l->SetParentID(parent);
        return l;
    }

    // Bottom first: L0, L1 and L2 inside F3, F3 a top-level folder, L4.
    void BuildFolderTable()
    {
        e.Initialize(16, 16, kLayer32Bpp);
        e.LayerAt(0)->SetID(1);
        Push(2, 4);
        Push(3, 4);
        Push(4, -1, kLayerFolder);
        Push(5, -1);
        e.LayerTable().UpdateLayerParentIndex();
    }

    // Five frames of single opaque layers; frame f is grey 40 f + 20.
    void BuildFiveFrames()
    {
        e.Initialize(16, 16, kLayer32Bpp);
        e.LayerAt(0)->SetID(1);
        for (int f = 1; f < 5; ++f)
            Push(f + 1, -1);
        for (int f = 0; f < 5; ++f) {
            const uint8_t v = uint8_t(40 * f + 20);
            e.LayerAt(f)->Img32().Fill(TBpp32(v, v, v, 255));
        }
        e.LayerTable().UpdateLayerParentIndex();
    }

    // The 8-bit onion value of frame f (ink density of its grey), 0 for an empty slot.
    static int Ink(int f) { return f < 0 ? 0 : 255 - (40 * f + 20); }
};

TEST_F(AnimationTest, FramesFollowTheTopLevelLayers)
{
    EXPECT_EQ(a.FrameIndex(0), -1); // empty table
    BuildFolderTable();
    Ints frames;
    for (int i = -1; i <= 5; ++i)
        frames.push_back(a.FrameIndex(i));
    EXPECT_EQ(frames, (Ints{-1, 0, 1, 1, 1, 2, -1}));
    Ints roots;
    for (int f = -1; f <= 3; ++f)
        roots.push_back(a.RootLayerIndex(f));
    EXPECT_EQ(roots, (Ints{-1, 0, 3, 4, -1}));
    EXPECT_EQ(a.GetFrameLayerIndex(), (Ints{0, 3, 4}));

    // Stepping through frames: no wrap-around, an inner layer stands for its folder's frame.
    struct Case
    {
        int active, next, prev;
    };
    for (const Case c : {Case{0, 3, -1}, Case{1, 4, 0}, Case{3, 4, 0}, Case{4, -1, 3}}) {
        e.LayerTable().SetActiveIndex(c.active);
        EXPECT_EQ(a.NextIndex(), c.next) << c.active;
        EXPECT_EQ(a.PrevIndex(), c.prev) << c.active;
    }

    // The active frame and, as a background, frame 0.
    a.SetActiveFromLayer(4);
    const auto shown = [&] {
        Ints out;
        for (int i = 0; i < e.LayerCount(); ++i)
            if (a.LayerVisible(i)) out.push_back(i);
        return out;
    };
    EXPECT_EQ(shown(), (Ints{4}));
    a.SetFirstFrameAlways(true);
    EXPECT_EQ(shown(), (Ints{0, 4}));
    a.SetActiveFromLayer(2);
    EXPECT_EQ(shown(), (Ints{0, 1, 2, 3}));

    int bg = -1;
    EXPECT_EQ(a.GetFrameLayerIndex_Raster(&bg), (Ints{3, 4}));
    EXPECT_EQ(bg, 0);
    a.SetFirstFrameAlways(false);
    EXPECT_EQ(a.GetFrameLayerIndex_Raster(&bg), (Ints{0, 3, 4}));
    EXPECT_EQ(bg, 0);
}

TEST_F(AnimationTest, SingleFrameDocument)
{
    e.Initialize(16, 16, kLayer32Bpp);
    a.SetFirstFrameAlways(true);
    int bg = -1;
    EXPECT_EQ(a.GetFrameLayerIndex_Raster(&bg), (Ints{0}));
    EXPECT_EQ(bg, 0);
    EXPECT_EQ(a.NextIndex(), -1);
    EXPECT_EQ(a.PrevIndex(), -1);
    e.SetActiveNextPrev(true);
    EXPECT_EQ(e.ActiveIndex(), 0);
}

TEST_F(AnimationTest, SettingsClamp)
{
    EXPECT_FALSE(a.Enabled());
    EXPECT_TRUE(a.ShowOnion());
    EXPECT_FALSE(a.LoopOnion());
    EXPECT_EQ(a.Fps(), 24);
    EXPECT_EQ(a.OnionNum(), 1);
    struct Case
    {
        int in, fps, onion;
    };
    for (const Case c : {Case{0, 1, 1}, Case{-5, 1, 1}, Case{2, 2, 2}, Case{7, 7, 3}, Case{500, 120, 3}}) {
        a.SetFps(c.in);
        a.SetOnionNum(c.in);
        EXPECT_EQ(a.Fps(), c.fps) << c.in;
        EXPECT_EQ(a.OnionNum(), c.onion) << c.in;
    }
}

TEST_F(AnimationTest, OnionSlotsAroundTheActiveFrame)
{
    BuildFiveFrames();
    struct Case
    {
        int active, num;
        bool loop, first;
        Ints next, prev; // frames in slots 0..num-1, -1 for an emptied slot
    };
    // clang-format off
    const Case cases[] = {
        {4, 2, false, false, {-1, -1},    {3, 2}},
        {4, 2, true,  false, {0, 1},      {3, 2}},
        {4, 2, true,  true,  {1, 2},      {3, 2}},
        {1, 2, true,  true,  {2, 3},      {4, 3}},
        {0, 2, true,  true,  {-1, -1},    {-1, -1}},
        {2, 3, false, false, {3, 4, -1},  {1, 0, -1}},
        {1, 3, false, true,  {2, 3, 4},   {-1, -1, -1}},
    };
    // clang-format on
    a.SetEnabled(true);
    for (const Case& c : cases) {
        a.SetOnionNum(c.num);
        a.SetLoopOnion(c.loop);
        a.SetFirstFrameAlways(c.first);
        e.SetActive(c.active);
        EXPECT_EQ(a.FrameList(), (Ints{0, 1, 2, 3, 4}));
        EXPECT_EQ(a.ActiveFrame(), c.active);
        for (int k = 0; k < c.num; ++k) {
            EXPECT_EQ(a.Next(k)->PixelGet(5, 5), Ink(c.next[size_t(k)])) << c.active << " next " << k;
            EXPECT_EQ(a.Prev(k)->PixelGet(5, 5), Ink(c.prev[size_t(k)])) << c.active << " prev " << k;
            // The reduced levels follow the image.
            EXPECT_EQ(a.NextMM(k)->levels[0]->PixelGet(2, 2), Ink(c.next[size_t(k)]));
            EXPECT_EQ(a.PrevMM(k)->levels[3]->PixelGet(0, 0), Ink(c.prev[size_t(k)]));
        }
    }

    // Slots past the onion count keep what they held.
    a.SetOnionNum(1);
    a.SetFirstFrameAlways(false);
    e.SetActive(0);
    EXPECT_EQ(a.Next(0)->PixelGet(5, 5), Ink(1));
    EXPECT_EQ(a.Next(2)->PixelGet(5, 5), Ink(4));

    // Leaving animation mode leaves the images alone.
    a.SetEnabled(false);
    e.SetActive(3);
    EXPECT_EQ(a.Next(0)->PixelGet(5, 5), Ink(1));
    EXPECT_EQ(a.ActiveFrame(), 0);
}

TEST_F(AnimationTest, OnionModes)
{
    BuildFiveFrames();
    e.LayerAt(1)->Img32().Fill(TBpp32(0, 0, 0, 128));
    struct Case
    {
        int mode;
        int ink;       // 8-bit value of the half-transparent black frame
        bool colour32; // the 32-bit copy is kept
    };
    a.SetEnabled(true);
    for (const Case c :
         {Case{kOnionLuminance, 128, false}, Case{kOnionOpacity, 128, false}, Case{kOnionColor, 128, true}}) {
        a.SetOnionMode(c.mode);
        e.LayerAt(1)->SetVisible(true);
        e.SetActive(0);
        EXPECT_EQ(a.Next(0)->PixelGet(3, 3), c.ink) << c.mode;
        EXPECT_EQ(a.Next32(0)->PixelGet(3, 3), c.colour32 ? TBpp32(0, 0, 0, 128) : TBpp32()) << c.mode;
        EXPECT_EQ(a.NextMM32(0)->levels[0]->PixelGet(1, 1), c.colour32 ? TBpp32(0, 0, 0, 128) : TBpp32());
        EXPECT_EQ(a.NextMM(0)->levels[1]->PixelGet(1, 1), c.ink);

        // A hidden frame leaves its slot empty.
        e.LayerAt(1)->SetVisible(false);
        e.SetActive(0);
        EXPECT_FALSE(a.Next(0)->SomeTileColored()) << c.mode;
        EXPECT_EQ(a.Next(0)->PixelGet(3, 3), 0);
        EXPECT_EQ(a.Next32(0)->PixelGet(3, 3), TBpp32());
        EXPECT_EQ(a.NextMM(0)->levels[0]->PixelGet(1, 1), 0);
    }
}

TEST_F(AnimationTest, FolderFrameFlattensItsLayers)
{
    BuildFolderTable();
    // Two half-transparent black layers inside the frame folder cover about three quarters.
    e.LayerAt(1)->Img32().Fill(TBpp32(0, 0, 0, 128));
    e.LayerAt(2)->Img32().Fill(TBpp32(0, 0, 0, 128));
    a.SetEnabled(true);
    a.SetOnionMode(kOnionOpacity);
    e.SetActive(4);
    EXPECT_EQ(a.ActiveFrame(), 2);
    EXPECT_NEAR(a.Prev(0)->PixelGet(7, 7), 192, 1);
    EXPECT_EQ(a.Next(0)->PixelGet(7, 7), 0);
    e.LayerAt(3)->SetVisible(false);
    e.SetActive(4);
    EXPECT_EQ(a.Prev(0)->PixelGet(7, 7), 0);
}

TEST_F(AnimationTest, StepsThroughFramesOfFolders)
{
    BuildFolderTable();
    e.LayerAt(3)->lastActiveChildID = -1;
    e.SetActive(0);
    e.SetActiveNextPrev(true); // into the folder: its lowest direct child
    EXPECT_EQ(e.ActiveIndex(), 1);
    e.SetActiveNextPrev(true);
    EXPECT_EQ(e.ActiveIndex(), 4);
    e.SetActiveNextPrev(true); // past the last frame: the first
    EXPECT_EQ(e.ActiveIndex(), 0);
    e.SetActiveNextPrev(false); // before the first: the last
    EXPECT_EQ(e.ActiveIndex(), 4);
    e.SetActiveNextPrev(false);
    EXPECT_EQ(e.ActiveIndex(), 1);
}

// The canvas's one-pass frame test answers for every layer as the per-layer lookups do, on well-formed
// tables and on the broken ones a damaged document can hold until it is repaired: IDs repeated, parents
// that name no layer or a layer that is no folder, cached parent indexes that point down, at the layer
// itself or round a loop.
TEST_F(AnimationTest, TheOnePassFrameTestAnswersAsTheLookups)
{
    // A cached loop between two top-level folders, entered from the layer below them: the climb ends where
    // its step count runs out, which depends on where it entered.
    e.Initialize(4, 4, kLayer32Bpp);
    e.LayerAt(0)->SetID(1);
    Push(2, -1, kLayerFolder);
    Push(3, -1, kLayerFolder);
    e.LayerAt(0)->SetParentID(3);
    e.LayerTable().UpdateLayerParentIndex();
    e.LayerAt(1)->SetParentIndex(2);
    e.LayerAt(2)->SetParentIndex(1);
    e.LayerTable().SetActiveIndex(1);
    a.SetEnabled(true);
    {
        const CAnimeFrameTest frames(e);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frames.Visited(i), e.LayerVisibleAnime(i)) << "the loop, layer " << i;
    }

    std::mt19937 random(183);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    for (int round = 0; round < 400; ++round) {
        e.Initialize(4, 4, kLayer32Bpp);
        const int n = 1 + pick(24);
        const bool broken = round % 2 == 1;
        e.LayerAt(0)->SetID(1);
        for (int i = 1; i < n; ++i)
            Push(broken && pick(6) == 0 ? 1 + pick(i) : i + 1, -1, pick(3) == 0 ? kLayerFolder : kLayer32Bpp);
        // Well formed: each layer is either top level or inside the nearest folder above it that still
        // takes layers; the block of a folder ends where a lower layer leaves it.
        for (int i = n - 1; i >= 0; --i) {
            int parent = -1;
            if (!broken) {
                for (int j = i + 1; j < n && parent == -1; ++j)
                    if (e.LayerAt(j)->IsFolder() && pick(2) == 0) parent = e.LayerAt(j)->ID();
                // Only the layers directly below a folder's block may join it.
                if (parent != -1 && i + 1 < n && e.LayerAt(i + 1)->ParentID() != parent &&
                    e.LayerAt(i + 1)->ID() != parent)
                    parent = -1;
            } else if (pick(2) == 0) {
                parent = pick(4) == 0 ? 999 : 1 + pick(n);
            }
            e.LayerAt(i)->SetParentID(parent);
        }
        e.LayerTable().UpdateLayerParentIndex();
        if (broken)
            for (int i = 0; i < n; ++i)
                if (pick(4) == 0) e.LayerAt(i)->SetParentIndex(pick(n + 2) - 1);
        e.LayerTable().SetActiveIndex(pick(n));
        a.SetEnabled(true);
        a.SetFirstFrameAlways(pick(2) == 0);
        a.FrameList() = a.GetFrameLayerIndex();
        a.SetActiveFromLayer(e.LayerTable().RootLayerIndex(pick(n)));
        const CAnimeFrameTest frames(e);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(frames.Visited(i), e.LayerVisibleAnime(i)) << "round " << round << ", layer " << i;
            EXPECT_EQ(frames.Shown(i), a.LayerVisible(i)) << "round " << round << ", layer " << i;
        }
    }
}

// Three frames around the frame under test: below it (frame 0, the active one) a blue block, above it
// (frame 2) a green one, so that the onion image of frame 1 shows whatever of them leaks into it.
class OnionRoads : public AnimationTest
{
protected:
    static constexpr int kW = 40, kH = 24;

    CDovidLayer* Build(TLayerType type)
    {
        e.Initialize(kW, kH, kLayer32Bpp);
        e.LayerAt(0)->SetID(1);
        test::Paint(e.LayerAt(0)->Img32(), 0, 0, 20, 24, TBpp32(200, 40, 10, 255));
        CDovidLayer* l = Push(2, -1, type);
        Content(*l);
        CDovidLayer* above = Push(3, -1);
        test::Paint(above->Img32(), 20, 0, 20, 24, TBpp32(30, 220, 60, 255));
        e.LayerTable().UpdateLayerParentIndex();
        a.SetEnabled(true);
        a.SetOnionMode(kOnionColor);
        return l;
    }

    // Every alpha from clear to opaque in colours of every level, over the whole layer but a clear band.
    static void Content(CDovidLayer& l)
    {
        for (int y = 2; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t v = uint8_t(x * 6 + y * 11), alpha = uint8_t((x * 37 + y * 5) % 256);
                switch (l.Type()) {
                case kLayer1Bpp:
                    l.Img1().PixelSet(x, y, TBpp1((x + y) % 3 != 0));
                    break;
                case kLayer8Bpp:
                    l.Img8().PixelSet(x, y, v);
                    break;
                case kLayer16Bpp:
                    test::Paint(l.Img16(), x, y, 1, 1, TBpp16(v * 250));
                    break;
                case kLayer64Bpp:
                    // Channels between the 8-bit steps, so that any rounding apart shows.
                    test::Paint(l.Img64(), x, y, 1, 1,
                                TBpp64(uint16_t(v * 251), uint16_t(x * 1601), uint16_t(y * 2713),
                                       uint16_t(alpha * 256 + x % 7)));
                    break;
                case kLayer32Bpp:
                case kLayerPen:
                    l.Img32().PixelSet(x, y, TBpp32(v, uint8_t(x * 5), uint8_t(255 - y * 9), alpha));
                    break;
                default:
                    break;
                }
            }
    }

    // Empty when the images are the same, else how many pixels differ and the first of them.
    static std::string Diff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
    {
        int n = 0;
        std::string first;
        for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
            if (got[i] == want[i]) continue;
            if (n++ == 0) {
                char t[80];
                std::snprintf(t, sizeof t, " differ, first at (%d,%d): %08x, not %08x", int(i % kW),
                              int(i / kW), got[i], want[i]);
                first = t;
            }
        }
        return n ? std::to_string(n) + first : std::string();
    }

    // The colour onion image of frame 1, seen from frame 0, flattened by the given road.
    std::vector<uint32_t> Onion(TFrameRoad road)
    {
        a.SetFrameRoad(road);
        e.SetActive(0);
        a.SetFrameRoad(TFrameRoad::kAuto);
        std::vector<uint32_t> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                out.push_back(a.Next32(0)->PixelGet(x, y).Word());
        return out;
    }
};

// A raster frame with nothing but its own pixels to show flattens by the plain copy, and that gives what
// the compositor gives, in every blend mode at every depth, whatever its opacity and draft mark.
TEST_F(OnionRoads, PlainCopyOfARasterFrameIsItsComposite)
{
    for (TLayerType type : {kLayer1Bpp, kLayer8Bpp, kLayer32Bpp, kLayer64Bpp})
        for (int mode = 0; mode < kBlendModeCount; ++mode)
            for (int look = 0; look < 3; ++look) {
                SCOPED_TRACE("kind " + std::to_string(type) + ", mode " + std::to_string(mode) + ", look " +
                             std::to_string(look));
                CDovidLayer* l = Build(type);
                l->SetMode(TBlendMode(mode));
                if (look == 1) {
                    l->SetAlpha(77);
                    l->SetLumi(1);
                }
                if (look == 2) {
                    l->SetDraft(true);
                    l->SetOffset(5, -3);
                }
                ASSERT_TRUE(FrameIsOwnPixels(*l, e));
                const std::vector<uint32_t> composed = Onion(TFrameRoad::kComposed);
                EXPECT_EQ(Diff(Onion(TFrameRoad::kPlain), composed), "");
                EXPECT_EQ(Diff(Onion(TFrameRoad::kAuto), composed), "");
            }
}

// A frame that shows more (or less) on the canvas than its layer's own pixels is flattened by the
// compositor; where the plain copy would show something else, the row says so.
TEST_F(OnionRoads, OtherFramesTakeTheCompositor)
{
    const TBpp32 red(20, 20, 230, 255);
    struct TCase
    {
        const char* what;
        TLayerType type;
        std::function<void(CDovidEngine&, CDovidLayer&)> make;
        bool plainDiffers;
    } const cases[] = {
        {"mask", kLayer32Bpp,
         [](CDovidEngine&, CDovidLayer& l) {
             CDovidLayerMask* m = l.CreateMask();
             m->Enabled = true;
             test::Paint(m->img, 0, 0, 12, kH, TBpp16(65535));
         },
         true},
        {"clipped to the frame below", kLayer32Bpp,
         [](CDovidEngine&, CDovidLayer& l) { l.SetClipping(true); }, true},
        {"masking the frame below", kLayer32Bpp, [](CDovidEngine&, CDovidLayer& l) { l.SetMasking(true); },
         true},
        {"the frame above clipped to it", kLayer32Bpp,
         [](CDovidEngine& e, CDovidLayer&) { e.LayerAt(2)->SetClipping(true); }, false},
        {"8-bit in red", kLayer8Bpp, [red](CDovidEngine&, CDovidLayer& l) { l.SetColor(red); }, true},
        {"1-bit in red", kLayer1Bpp, [red](CDovidEngine&, CDovidLayer& l) { l.SetColor(red); }, true},
        {"8-bit halftone", kLayer8Bpp, [](CDovidEngine&, CDovidLayer& l) { l.SetHalftone(1, 60, true); },
         true},
        {"effect", kLayer32Bpp,
         [](CDovidEngine&, CDovidLayer& l) {
             l.Effect().SetType(1);
             l.UpdateEffect();
         },
         true},
        {"panel border", kLayer32Bpp,
         [](CDovidEngine&, CDovidLayer& l) {
             CDovidLayerOverlayProp border;
             border.SetFrameRect(4, 4, kW - 4, kH - 4, 2);
             l.Overlay().AddFrame(border, true, true);
         },
         true},
        {"document overlay", kLayer32Bpp,
         [](CDovidEngine& e, CDovidLayer&) {
             CImage32 patch(6, 6);
             patch.Fill(TBpp32(0, 0, 0, 255));
             e.Overlays()->AddOverlay(&patch)->SetOfs(30, 0);
         },
         true},
        {"16-bit coverage", kLayer16Bpp, [](CDovidEngine&, CDovidLayer&) {}, true},
        {"pen", kLayerPen, [](CDovidEngine&, CDovidLayer&) {}, true},
        {"folder", kLayerFolder,
         [](CDovidEngine& e, CDovidLayer& l) {
             CDovidLayer* inner = e.LayerTable().Insert(1);
             inner->Initialize(kLayer32Bpp, kW, kH, &e);
             inner->SetID(9);
             inner->SetParentID(l.ID());
             Content(*inner);
             e.LayerTable().UpdateLayerParentIndex();
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CDovidLayer* l = Build(c.type);
        c.make(e, *l);
        e.LayerTable().UpdateLayerParentIndex();
        EXPECT_FALSE(FrameIsOwnPixels(*l, e));
        const std::vector<uint32_t> composed = Onion(TFrameRoad::kComposed);
        EXPECT_EQ(Diff(Onion(TFrameRoad::kAuto), composed), "");
        if (c.plainDiffers) {
            EXPECT_NE(Diff(Onion(TFrameRoad::kPlain), composed), "");
        }
    }
}

} // namespace
