/*
 * Exercises the document state held by the core: defaults, setters, copying, the preview cache and
 * the modifier keys. A test builds its own TestCore, so no document state passes between tests.
 * Setters run first and getters read the result back; Copy and the preview cache are checked by
 * moving state into other objects and comparing there. Modifier keys come from the platform layer,
 * so that test puts a fake key state in place before it asks the core to update.
 */
#include "engine/base/core.h"
#include "tests/engine/support/test_core.h"

#include <gtest/gtest.h>

#include "engine/stroke/ruler.h"
#include "platform/keystate/keystate.h"

using namespace vesk;

namespace {

// The core is only ever the base of the document engine.
using test::TestCore;

} // namespace

TEST(DovidCore, NewCoreDescribesAnEmptyDocument)
{
    // Made-up addresses serve as four distinct markers. They are compared but must not be
    // dereferenced, so a core constructor or destructor that touched these objects would break
    // here.
    auto* tool = reinterpret_cast<CDovidTool*>(0x10);
    auto* control = reinterpret_cast<CDovidControl*>(0x20);
    auto* align = reinterpret_cast<CDovidAlign*>(0x30);
    auto* system = reinterpret_cast<CDovidSystem*>(0x40);
    TestCore core(tool, control, align, system);
    EXPECT_EQ(core.Tool(), tool);
    EXPECT_EQ(core.Control(), control);
    EXPECT_EQ(core.Align(), align);
    EXPECT_EQ(core.System(), system);
    EXPECT_EQ(core.Width(), 10);
    EXPECT_EQ(core.Height(), 10);
    EXPECT_EQ(core.Dpi(), 600);
    EXPECT_EQ(core.CanvasDepth(), 8);
    EXPECT_EQ(core.LayerDepth(), 8);
    EXPECT_EQ(core.FileName(), L"Untitled");
    EXPECT_EQ(core.BackgroundColor().Word(), 0xFFFFFFFFu);
    EXPECT_TRUE(core.CheckerBG());
    EXPECT_FALSE(core.CheckerDark());
    EXPECT_FALSE(core.GreyView());
    EXPECT_TRUE(core.UpdateMipmap());
    EXPECT_EQ(core.EditID(), 0u);
    EXPECT_FALSE(core.IsEdit());
    EXPECT_EQ(core.CreateTime(), 0u);
    EXPECT_EQ(core.Rev(), 0u);
    EXPECT_EQ(core.PreviewScale(), 0.25);
    EXPECT_EQ(core.copyLayerId, -1);
    EXPECT_FALSE(core.ShowFrameMargin());
    EXPECT_EQ(core.FrameMarginVertex(), -1);
    EXPECT_FALSE(core.ShiftKeyDown() || core.CtrlKeyDown() || core.MoveShift() || core.MoveCtrl());
    EXPECT_TRUE(core.guides.empty() && core.snaps.empty());
    EXPECT_EQ(core.comicGuide, CDovidComicGuide());

    const CDovidGuideData guide;
    EXPECT_EQ(guide.dir, 0);
    EXPECT_EQ(guide.pos, 0.0);
    EXPECT_EQ(guide.color.Word(), 0xFF00E0E0u);
}

TEST(DovidCore, ResolutionAndDepthsRefuseBadValues)
{
    TestCore core;
    const struct
    {
        int set;
        int want;
    } dpis[] = {{350, 350}, {0, 600}, {-72, 600}, {1, 1}};
    for (const auto& c : dpis) {
        // Starts from 72 so that the outcome cannot be a leftover: 0 and -72 must land on the
        // default 600 rather than keep 72, while 1 is accepted as it is.
        core.SetDpi(72);
        core.SetDpi(c.set);
        EXPECT_EQ(core.Dpi(), c.want) << c.set;
    }

    core.SetCanvasDepth(16);
    EXPECT_TRUE(core.CanvasDepth16());
    // A refused depth keeps the current one, unlike SetDpi, which falls back to a default. The
    // canvas stands at 16 and the layers at 8 here, so a reset to 8 would show on the canvas.
    for (int bad : {32, 0, 1, -8, 15}) {
        core.SetCanvasDepth(bad);
        core.SetLayerDepth(bad);
        EXPECT_EQ(core.CanvasDepth(), 16) << bad;
        EXPECT_EQ(core.LayerDepth(), 8) << bad;
    }
    core.SetLayerDepth(16);
    EXPECT_TRUE(core.LayerDepth16());
    EXPECT_FALSE(core.LayerDepth8());
    core.SetCanvasDepth(8);
    EXPECT_TRUE(core.CanvasDepth8());

    // Resize stores the sizes as given, without the kind of check the setters above apply; a
    // caller that needs a limited size has to limit it beforehand.
    core.Resize(-3, 40000);
    EXPECT_EQ(core.Width(), -3);
    EXPECT_EQ(core.Height(), 40000);
}

TEST(DovidCore, EditBookkeeping)
{
    TestCore core;
    // A push raises the id by one and a pop lowers it by one: 7, 8, 9, then back to 8.
    core.SetEditID(7);
    core.PushEditID();
    core.PushEditID();
    core.PopEditID();
    EXPECT_EQ(core.EditID(), 8u);
    core.Edit();
    EXPECT_TRUE(core.IsEdit());
    core.Save();
    EXPECT_FALSE(core.IsEdit());
    core.SetRev(4);
    core.IncRev();
    EXPECT_EQ(core.Rev(), 5u);

    core.SetShowFrameMargin(true, 3);
    EXPECT_TRUE(core.ShowFrameMargin());
    EXPECT_EQ(core.FrameMarginVertex(), 3);
    core.SetMoveShift(true);
    EXPECT_TRUE(core.MoveShift());
    EXPECT_FALSE(core.MoveCtrl());
}

TEST(DovidCore, CopyCarriesTheDescriptionButNotTheViewState)
{
    // These fields get values other than their defaults, so that a copied field can be told from
    // one left alone in dst.
    TestCore src;
    src.Edit();
    src.SetEditID(42);
    src.SetFileName(L"page 3.qvi");
    src.SetCreateTime(1700000000);
    src.SetRev(9);
    src.Resize(2120, 3000);
    src.SetDpi(254);
    src.SetCanvasDepth(16);
    src.SetLayerDepth(16);
    src.SetBackgroundColor(TBpp32::FromWord(0xFF102030));
    src.SetCheckerBG(false);
    src.SetCheckerDark(true);
    src.SetGreyView(true);
    src.SetShowFrameMargin(true, 2);
    src.copyLayerId = 5;
    src.comicGuide.spread = true;
    src.comicGuide.bleed = 0.5;
    CDovidGuideData g;
    g.dir = 1;
    g.pos = 12.5;
    src.guides.push_back(g);
    src.snaps.emplace_back();
    src.snaps.back().kind = 2;
    src.snaps.back().name = L"circle";

    TestCore dst;
    dst.Copy(src);
    EXPECT_TRUE(dst.IsEdit());
    EXPECT_EQ(dst.EditID(), 42u);
    EXPECT_EQ(dst.FileName(), L"page 3.qvi");
    EXPECT_EQ(dst.CreateTime(), 1700000000u);
    EXPECT_EQ(dst.Rev(), 9u);
    EXPECT_EQ(dst.Width(), 2120);
    EXPECT_EQ(dst.Height(), 3000);
    EXPECT_EQ(dst.Dpi(), 254);
    EXPECT_TRUE(dst.CanvasDepth16() && dst.LayerDepth16());
    EXPECT_EQ(dst.BackgroundColor().Word(), 0xFF102030u);
    EXPECT_FALSE(dst.CheckerBG());
    EXPECT_EQ(dst.comicGuide, src.comicGuide);
    ASSERT_EQ(dst.guides.size(), 1u);
    EXPECT_EQ(dst.guides[0], g);
    ASSERT_EQ(dst.snaps.size(), 1u);
    EXPECT_EQ(dst.snaps[0].kind, 2);
    EXPECT_EQ(dst.snaps[0].name, L"circle");

    // View switches, the edit copies' owner and the drag state belong to the view of each document.
    EXPECT_FALSE(dst.CheckerDark());
    EXPECT_FALSE(dst.GreyView());
    EXPECT_FALSE(dst.ShowFrameMargin());
    EXPECT_EQ(dst.copyLayerId, -1);

    // A copy onto itself changes nothing.
    dst.Copy(dst);
    // The lists have to survive: a Copy that cleared its guides and snaps before reading the
    // source would end with none.
    EXPECT_EQ(dst.guides.size(), 1u);
    EXPECT_EQ(dst.snaps.size(), 1u);
}

TEST(DovidCore, PreviewCacheRoundTrips)
{
    TestCore core;
    // The two previews differ in size and in the pixel marked, so swapping them in one direction
    // would fail the checks below.
    CImage32 a(3, 2), b(6, 4);
    a.PixelSet(1, 1, TBpp32::FromWord(0xFF112233));
    b.PixelSet(5, 3, TBpp32::FromWord(0x80445566));
    core.RestorePreviewCache(a, b, 0.5);
    EXPECT_EQ(core.PreviewScale(), 0.5);

    CImage32 a2, b2;
    double scale = 0;
    core.StorePreviewCache(a2, b2, scale);
    EXPECT_EQ(scale, 0.5);
    ASSERT_EQ(a2.Width(), 3);
    ASSERT_EQ(b2.Height(), 4);
    EXPECT_EQ(a2.PixelGet(1, 1).Word(), 0xFF112233u);
    EXPECT_EQ(b2.PixelGet(5, 3).Word(), 0x80445566u);
    // The stored copies are independent of the document's previews.
    a2.PixelSet(1, 1, TBpp32::FromWord(0));
    EXPECT_EQ(core.Preview1().PixelGet(1, 1).Word(), 0xFF112233u);
}

TEST(DovidCore, KeyStateFollowsThePlatformModifiers)
{
    TestCore core;
    const struct
    {
        uint32_t bits;
        bool shift, ctrl;
    } cases[] = {{kv::ModifierBitShift, true, false},
                 {kv::ModifierBitControl, false, true},
                 {kv::ModifierBitShift | kv::ModifierBitControl | kv::ModifierBitAlt, true, true},
                 {kv::ModifierBitAlt, false, false}};
    for (const auto& c : cases) {
        // The fake has to exist before UpdateKeyState, which reads the platform modifiers and
        // keeps the result for the getters. The core is shared by the cases, so going from Shift
        // to Control also shows that a released key is cleared.
        kv::CFakeKeyState fake(c.bits);
        core.UpdateKeyState();
        EXPECT_EQ(core.ShiftKeyDown(), c.shift) << c.bits;
        EXPECT_EQ(core.CtrlKeyDown(), c.ctrl) << c.bits;
    }
    // The move modifiers are the pointer handler's, not the key state's.
    EXPECT_FALSE(core.MoveShift() || core.MoveCtrl());
}
