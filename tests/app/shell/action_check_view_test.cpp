#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_code.h"
#include "app/dialogs/dialog_bg_color.h"
#include "app/dialogs/dialog_grid.h"
#include "app/dialogs/dialog_guide.h"
#include "app/document/comic_guide_widget.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/settings/dialog_cms.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The grid when the grid row's set-up ended.
CDovidGrid gGrid;

// What the guide dialog remembered when the guide row's set-up ended.
struct
{
    int dir;
    double value;
    int unit;
} gGuide;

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

// A guide added through its dialog with the dialog's own position.
void Guided(CActionCheck& h)
{
    Painted(h);
    h.answers().accept();
    h.use(A::action_ViewGuidesAdd);
    ASSERT_EQ(h.engine()->guides.size(), 1u);
}

CDovidSystem* System()
{
    return AM()->System();
}

// The ruler's unit as a row's verify.
TActionVerify Unit(int unit)
{
    return [unit](CActionCheck&) { EXPECT_EQ(System()->rulerUnit, unit); };
}

// A painted document whose ruler counts in another unit than the row's, chosen in the menu.
TActionSetup PaintedIn(A unit)
{
    return [unit](CActionCheck& h) {
        Painted(h);
        h.use(unit);
    };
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
    Toggles(
        A::action_ViewFlip, Painted,
        [](CActionCheck& h) { return h.canvas()->Canvas()->View()->Info()->UseMirror(); }, kEffectCanvasView),
    // Only the active layer shows: the lower layer's paint leaves the canvas.
    Toggles(
        A::action_ViewActiveLayer,
        [](CActionCheck& h) {
            Painted(h);
            h.use(A::action_LayerAddARGB);
        },
        [](CActionCheck& h) { return h.engine()->SoloMode(); }, kEffectCanvasView),
    Toggles(A::action_ViewCMS, Managed, [](CActionCheck& h) { return h.engine()->CMS()->Enabled(); }),
    Toggles(
        A::action_ViewCMSProof,
        [](CActionCheck& h) {
            Managed(h);
            h.use(A::action_ViewCMS);
        },
        [](CActionCheck& h) { return h.engine()->CMS()->CMYKSoftProof(); }),
    // Profiles chosen and colour management switched on in the dialog, which edits the document live: OK
    // keeps it (Cancel would put the kept state back).
    {A::action_ViewCMSSettings,
     [](CActionCheck& h) {
         Painted(h);
         ASSERT_FALSE(h.engine()->CMS()->Enabled());
         AnswerWith<DialogCMS>(h, [](DialogCMS* d) {
             ChooseProfiles(d);
             ClickBox(d->checkEnabled);
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck& h) {
         const CDovidEngineCMS* cms = h.engine()->CMS();
         EXPECT_TRUE(cms->HasProfileRGB() && cms->HasProfileCMYK());
         EXPECT_TRUE(cms->Enabled());
         h.refreshMenusOf(A::action_ViewCMS);
         EXPECT_TRUE(h.ui()->action_ViewCMS->isChecked());
     },
     "DialogCMS"},
    Toggles(
        A::action_ViewGrid, Painted, [](CActionCheck&) { return System()->grid.Enabled(); },
        kEffectCanvasView),
    Toggles(
        A::action_ViewPixelGrid,
        [](CActionCheck& h) {
            Painted(h);
            h.use(A::action_ViewZoom200);
            h.use(A::action_ViewZoomIn);
            h.use(A::action_ViewZoomIn);
        },
        [](CActionCheck&) { return System()->grid.PixelGrid(); }),
    {A::action_ViewGridSettings,
     [](CActionCheck& h) {
         Document(h);
         gGrid = System()->grid;
         AnswerWith<DialogGrid>(h, [](DialogGrid* d) {
             QTest::mouseClick(d->tabs->tabBar(), Qt::LeftButton, {}, d->tabs->tabBar()->tabRect(0).center());
             Type(d->pixelPage->widthEdit, QStringLiteral("37"));
             Type(d->pixelPage->heightEdit, QStringLiteral("29"));
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck&) {
         EXPECT_EQ(System()->grid.Unit(), 0);
         EXPECT_EQ(System()->grid.PixelX(), 37);
         EXPECT_EQ(System()->grid.PixelY(), 29);
         // The grid belongs to the process: the rows after this one get the one they had.
         System()->grid = gGrid;
     },
     "Grid Settings"},
    Toggles(
        A::action_ViewRuler, Painted, [](CActionCheck&) { return System()->rulerShown != 0; },
        kEffectCanvasView),
    Toggles(
        A::action_ViewGuides, Guided, [](CActionCheck&) { return System()->guidesShown != 0; },
        kEffectCanvasView),
    Toggles(A::action_ViewBrushSize, nullptr, [](CActionCheck&) { return System()->brushSizeShown != 0; }),
    Toggles(
        A::action_ViewHideBrushCursor,
        [](CActionCheck& h) {
            if (!System()->brushSizeShown) h.use(A::action_ViewBrushSize);
        },
        [](CActionCheck& h) { return h.window().hideBrushCursor(); }, kEffectSetting),
    // Shown only on a comic page, and then ticked while its guide lines show: the page made by OK in the
    // comic guide's dialog.
    Toggles(
        A::action_ViewComicShow,
        [](CActionCheck& h) {
            Painted(h);
            h.answers().accept();
            h.use(A::action_ViewComicSettings);
            ASSERT_TRUE(h.engine()->comicGuide.inUse);
        },
        [](CActionCheck& h) { return h.engine()->comicGuide.visible; }),
    // A finish width typed over the page's own becomes the document's guide.
    {A::action_ViewComicSettings,
     [](CActionCheck& h) {
         Document(h);
         AnswerWith<DialogComicGuide>(h, [](DialogComicGuide* d) {
             Type(d->widget->outerWidthEdit, QStringLiteral("16"));
             PressOk(d);
         });
     },
     kEffectDialog | kEffectUndo | kEffectCanvasView,
     [](CActionCheck& h) {
         EXPECT_TRUE(h.engine()->comicGuide.inUse);
         EXPECT_EQ(h.engine()->comicGuide.outerWidth, 16.0);
     },
     "DialogComicGuide"},
    Toggles(A::action_ViewGray, Painted, [](CActionCheck& h) { return h.engine()->GreyView(); }),
    Toggles(
        A::action_ViewTrans, Painted, [](CActionCheck& h) { return h.engine()->CheckerBG(); },
        kEffectCanvasView | kEffectUndo),
    Toggles(
        A::action_ViewCheckerDark, Transparent, [](CActionCheck& h) { return h.engine()->CheckerDark(); },
        kEffectCanvasView),
    // A paper colour typed into the dialog's code fields becomes the document's opaque background.
    {A::action_ViewBG,
     [](CActionCheck& h) {
         Document(h);
         AnswerWith<DialogBgColor>(h, [](DialogBgColor* d) {
             Type(d->code()->editRed, QStringLiteral("40"));
             Type(d->code()->editGreen, QStringLiteral("120"));
             Type(d->code()->editBlue, QStringLiteral("200"));
             PressOk(d);
         });
     },
     kEffectDialog | kEffectUndo | kEffectCanvasView,
     [](CActionCheck& h) {
         EXPECT_EQ(h.engine()->BackgroundColor().Word(), 0xFF2878C8u);
         EXPECT_FALSE(h.engine()->CheckerBG());
     },
     "DialogBgColor"},
    {A::action_ViewPriorityResponse, [](CActionCheck& h) { h.use(A::action_ViewPriorityPerformance); },
     kEffectTick, [](CActionCheck&) { EXPECT_EQ(System()->viewDelay, 1); }},
    {A::action_ViewPriorityPerformance, [](CActionCheck& h) { h.use(A::action_ViewPriorityResponse); },
     kEffectTick, [](CActionCheck&) { EXPECT_EQ(System()->viewDelay, 0); }},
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
    {A::action_ViewRulerCm, PaintedIn(A::action_ViewRulerPixel), kEffectTick | kEffectCanvasView, Unit(0)},
    {A::action_ViewRulerInch, PaintedIn(A::action_ViewRulerCm), kEffectTick | kEffectCanvasView, Unit(1)},
    {A::action_ViewRulerPixel, PaintedIn(A::action_ViewRulerInch), kEffectTick | kEffectCanvasView, Unit(2)},
    // A horizontal guide 37 pixels in, typed into the dialog instead of its remembered 100.
    {A::action_ViewGuidesAdd,
     [](CActionCheck& h) {
         Document(h);
         gGuide = {DialogGuide::gDir, DialogGuide::gValue, DialogGuide::gUnit};
         AnswerWith<DialogGuide>(h, [](DialogGuide* d) {
             ClickBox(d->horizontalRadio);
             ASSERT_TRUE(d->horizontalRadio->isChecked());
             d->sizeUnit->unitCombo->setFocus();
             QTest::keyClick(d->sizeUnit->unitCombo, Qt::Key_Home);
             Type(d->sizeUnit->edit, QStringLiteral("37"));
             PressOk(d);
         });
     },
     kEffectDialog | kEffectUndo | kEffectCanvasView,
     [](CActionCheck& h) {
         ASSERT_EQ(h.engine()->guides.size(), 1u);
         EXPECT_EQ(h.engine()->guides[0].dir, 1);
         EXPECT_EQ(h.engine()->guides[0].pos, 37.0);
         // The dialog remembers what it was given for the run: the rows after this one get what it had.
         DialogGuide::gDir = gGuide.dir;
         DialogGuide::gValue = gGuide.value;
         DialogGuide::gUnit = gGuide.unit;
     },
     "Add Guide"},
    {A::action_ViewGuidesClear, Guided, kEffectUndo,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->guides.empty()); }},
};

} // namespace

KV_ACTION_GROUP(menu_View, kRows, std::span<const TInertRow>())
