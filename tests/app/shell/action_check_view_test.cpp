#include <lcms2.h>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/shell/action_check.h"
#include "tests/support/icc_profiles.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

double Zoom(CActionCheck& h)
{
    return h.canvas()->Canvas()->View()->Info()->Zoom();
}

// Painted, so that every change of the view shows on the canvas widget.
void Painted(CActionCheck& h)
{
    h.open();
    h.stroke();
}

void Rotated(CActionCheck& h)
{
    Painted(h);
    h.use(A::action_ViewRight);
}

void Transparent(CActionCheck& h)
{
    Painted(h);
    if (!h.engine()->CheckerBG()) h.use(A::action_ViewTrans);
}

void Guided(CActionCheck& h)
{
    Painted(h);
    h.engine()->guides.push_back({});
}

// The second trigger of a switch puts its tick back.
TActionVerify TicksBack(A action)
{
    return [action](CActionCheck& h) {
        const bool ticked = h.ui()->action(action)->isChecked();
        h.use(action);
        h.refreshMenusOf(action);
        EXPECT_NE(h.ui()->action(action)->isChecked(), ticked);
    };
}

// A document with an RGB and a CMYK profile, so that colour management and its soft proof are offered.
void Managed(CActionCheck& h)
{
    Painted(h);
    CDovidEngineCMS* cms = h.engine()->CMS();
    ASSERT_NE(cms, nullptr);
    const std::vector<uint8_t> rgb = ProfileBytes(cmsCreate_sRGBProfile()),
                               cmyk = CmykProfileBytes({.version = 4.3});
    ASSERT_TRUE(cms->OpenProfileRGB(rgb.data(), unsigned(rgb.size())));
    ASSERT_TRUE(cms->OpenProfileCMYK(cmyk.data(), unsigned(cmyk.size())));
    cms->InitProfileDispSRGB();
    cms->RefreshTransform();
    ASSERT_TRUE(cms->CanTransformDisp()) << "no display transform";
}

const TActionRow kRows[] = {
    {A::action_ViewZoomIn, Painted, kEffectCanvasView},
    {A::action_ViewZoomOut, Painted, kEffectCanvasView},
    {A::action_ViewZoomAdjust,
     [](CActionCheck& h) {
         Painted(h);
         h.use(A::action_ViewZoom200);
     },
     kEffectCanvasView},
    {A::action_ViewZoom100,
     [](CActionCheck& h) {
         Painted(h);
         h.use(A::action_ViewZoom200);
     },
     kEffectCanvasView, [](CActionCheck& h) { EXPECT_EQ(Zoom(h), 1.0); }},
    {A::action_ViewZoom200, Painted, kEffectCanvasView, [](CActionCheck& h) { EXPECT_EQ(Zoom(h), 2.0); }},
    {A::action_ViewLeft, Painted, kEffectCanvasView},
    {A::action_ViewFlipInit, Rotated, kEffectCanvasView,
     [](CActionCheck& h) { EXPECT_EQ(h.canvas()->Canvas()->View()->Info()->Rot(), 0.0); }},
    {A::action_ViewRight, Painted, kEffectCanvasView},
    {A::action_ViewFlip, Painted, kEffectCanvasView | kEffectTick, TicksBack(A::action_ViewFlip)},
    {A::action_ViewActiveLayer, TwoLayers, kEffectTick, TicksBack(A::action_ViewActiveLayer)},
    {A::action_ViewCMS, Managed, kEffectTick, TicksBack(A::action_ViewCMS)},
    {A::action_ViewCMSProof,
     [](CActionCheck& h) {
         Managed(h);
         h.use(A::action_ViewCMS);
     },
     kEffectTick, TicksBack(A::action_ViewCMSProof)},
    {A::action_ViewCMSSettings, Document, kEffectDialog},
    {A::action_ViewGrid, Painted, kEffectCanvasView | kEffectTick, TicksBack(A::action_ViewGrid)},
    {A::action_ViewPixelGrid,
     [](CActionCheck& h) {
         Painted(h);
         h.use(A::action_ViewZoom200);
         h.use(A::action_ViewZoomIn);
         h.use(A::action_ViewZoomIn);
     },
     kEffectTick, TicksBack(A::action_ViewPixelGrid)},
    {A::action_ViewGridSettings, Document, kEffectDialog},
    {A::action_ViewRuler, Painted, kEffectCanvasView | kEffectTick, TicksBack(A::action_ViewRuler)},
    {A::action_ViewGuides, Guided, kEffectTick, TicksBack(A::action_ViewGuides)},
    {A::action_ViewBrushSize, nullptr, kEffectTick, TicksBack(A::action_ViewBrushSize)},
    {A::action_ViewHideBrushCursor,
     [](CActionCheck& h) {
         if (!AM()->System()->brushSizeShown) h.use(A::action_ViewBrushSize);
     },
     kEffectTick, TicksBack(A::action_ViewHideBrushCursor)},
    // Shown only on a comic page, and then ticked while its guide lines show.
    {A::action_ViewComicShow,
     [](CActionCheck& h) {
         Painted(h);
         h.engine()->comicGuide.inUse = true;
     },
     kEffectTick, TicksBack(A::action_ViewComicShow)},
    {A::action_ViewComicSettings, Document, kEffectDialog},
    {A::action_ViewGray, Painted, kEffectTick,
     [](CActionCheck& h) {
         EXPECT_TRUE(h.engine()->GreyView());
         TicksBack(A::action_ViewGray)(h);
     }},
    {A::action_ViewTrans, Painted, kEffectCanvasView | kEffectTick | kEffectUndo,
     TicksBack(A::action_ViewTrans)},
    {A::action_ViewCheckerDark, Transparent, kEffectCanvasView | kEffectTick,
     TicksBack(A::action_ViewCheckerDark)},
    {A::action_ViewBG, Document, kEffectDialog},
    {A::action_ViewPriorityResponse, [](CActionCheck& h) { h.use(A::action_ViewPriorityPerformance); },
     kEffectTick},
    {A::action_ViewPriorityPerformance, [](CActionCheck& h) { h.use(A::action_ViewPriorityResponse); },
     kEffectTick},
    {A::action_ViewPriorityMs0,
     [](CActionCheck& h) {
         h.use(A::action_ViewPriorityResponse);
         h.use(A::action_ViewPriorityMs2);
     },
     kEffectTick, [](CActionCheck&) { EXPECT_EQ(AM()->System()->viewDelayMs, 20u); }},
    {A::action_ViewPriorityMs1, [](CActionCheck& h) { h.use(A::action_ViewPriorityResponse); }, kEffectTick,
     [](CActionCheck&) { EXPECT_EQ(AM()->System()->viewDelayMs, 40u); }},
    {A::action_ViewPriorityMs2, [](CActionCheck& h) { h.use(A::action_ViewPriorityResponse); }, kEffectTick,
     [](CActionCheck&) { EXPECT_EQ(AM()->System()->viewDelayMs, 80u); }},
    {A::action_ViewRulerCm, [](CActionCheck& h) { h.use(A::action_ViewRulerPixel); }, kEffectTick},
    {A::action_ViewRulerInch, nullptr, kEffectTick},
    {A::action_ViewRulerPixel, nullptr, kEffectTick},
    {A::action_ViewGuidesAdd, Document, kEffectDialog},
    {A::action_ViewGuidesClear, Guided, kEffectUndo,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->guides.empty()); }},
};

} // namespace

KV_ACTION_GROUP(menu_View, kRows, std::span<const TInertRow>())
