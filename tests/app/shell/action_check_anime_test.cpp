/*
 * Runs each action of the Animation menu against a three-frame document and checks what it leaves
 * in the document's animation state or in the program's onion settings. Set-ups build on one
 * another: frames are painted, animation mode is switched on, and where needed another choice is
 * made first. The small factories below return the checks that run after the trigger. Both tables
 * go to the harness at the end, which drives the rows.
 */
#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTimer>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_onion_color.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The earlier frames' onion colour when the set-up ended.
TBpp32 gOnionPrev;

// Looks the animation up afresh on each call, so a document must already be open.
CDovidEngineAnimation* Anime(CActionCheck& h)
{
    return h.engine()->Animation();
}

// Three frames, each painted in its own place, the top one active.
void Frames(CActionCheck& h)
{
    // The strokes do not overlap, so showing or hiding one frame changes the rendered canvas. Each
    // must come before the next addLayer, because it lands on the active layer.
    h.open();
    h.stroke(QPointF(10, 20), QPointF(40, 30));
    h.addLayer();
    h.stroke(QPointF(50, 40), QPointF(80, 50));
    h.addLayer();
    h.stroke(QPointF(90, 60), QPointF(120, 70));
}

// The same in animation mode.
void Animated(CActionCheck& h)
{
    Frames(h);
    h.use(A::action_AnimeMode);
    ASSERT_TRUE(Anime(h)->Enabled());
}

// The item's switch of the document flipped and the refreshed item shows it.
TActionVerify Flipped(A action, bool (CDovidEngineAnimation::*get)() const)
{
    // The getter is read after the trigger and compared twice: with the refreshed tick, which must
    // agree, and with the tick from before, which must differ. Without the second comparison an
    // action that did nothing would pass.
    return [action, get](CActionCheck& h) {
        const bool now = (Anime(h)->*get)();
        h.refreshMenusOf(action);
        EXPECT_EQ(h.ui()->action(action)->isChecked(), now);
        EXPECT_NE(now, h.before().checked);
    };
}

TActionVerify OnionNum(int n)
{
    return [n](CActionCheck& h) { EXPECT_EQ(Anime(h)->OnionNum(), n); };
}

TActionVerify OnionMode(int mode)
{
    return [mode](CActionCheck& h) { EXPECT_EQ(Anime(h)->OnionMode(), mode); };
}

// Reads the program's settings, not the document's animation.
TActionVerify Beneath(int first)
{
    return [first](CActionCheck&) { EXPECT_EQ(AM()->System()->onionBeneath, first); };
}

// An onion setting other than the one the row chooses.
TActionSetup AnimatedWith(A first)
{
    // A row whose choice is already in force would show no tick change; starting from 2, for
    // example, lets choosing 1 flip its tick.
    return [first](CActionCheck& h) {
        Animated(h);
        h.use(first);
    };
}

const TActionRow kRows[] = {
    // Animation mode shows the active frame only.
    {A::action_AnimeMode, Frames, kEffectTick | kEffectCanvasView,
     [](CActionCheck& h) { EXPECT_TRUE(Anime(h)->Enabled()); }},
    {A::action_AnimeOnionNextPrev, Animated, kEffectTick | kEffectCanvasView,
     Flipped(A::action_AnimeOnionNextPrev, &CDovidEngineAnimation::ShowOnion)},
    {A::action_AnimeOnionNextPrevLoop, Animated, kEffectTick,
     Flipped(A::action_AnimeOnionNextPrevLoop, &CDovidEngineAnimation::LoopOnion)},
    {A::action_AnimeOnionBase, Animated, kEffectTick | kEffectCanvasView,
     Flipped(A::action_AnimeOnionBase, &CDovidEngineAnimation::FirstFrameAlways)},
    {A::action_AnimeOnionNum1, AnimatedWith(A::action_AnimeOnionNum2), kEffectTick, OnionNum(1)},
    {A::action_AnimeOnionNum2, Animated, kEffectTick | kEffectCanvasView, OnionNum(2)},
    {A::action_AnimeOnionNum3, Animated, kEffectTick | kEffectCanvasView, OnionNum(3)},
    // The earlier frames' swatch clicked, a colour picked in the colour dialog it brings up, then OK.
    {A::action_AnimeOnionSettings,
     [](CActionCheck& h) {
         // Kept in a global because the set-up and the check are separate callables; the check
         // puts the colour back.
         gOnionPrev = AM()->System()->onionColorPrev;
         AnswerWith<DialogOnionColor>(h, [](DialogOnionColor* d) {
             // The colour dialog runs inside the click; a timer of its own answers it there.
             QTimer::singleShot(0, [] {
                 // The innermost modal is the picker while it is open; had the click opened none,
                 // the cast would give null.
                 auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                 ASSERT_NE(picker, nullptr) << "the swatch brought up no colour dialog";
                 picker->setCurrentColor(QColor(10, 200, 30, 128));
                 PressOk(picker);
             });
             QTest::mouseClick(d->swatchPrev, Qt::LeftButton);
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck&) {
         // The word is alpha, red, green, blue: 128, 10, 200, 30 give 80, 0A, C8, 1E.
         EXPECT_EQ(AM()->System()->onionColorPrev.Word(), 0x800AC81Eu);
         AM()->System()->onionColorPrev = gOnionPrev;
     },
     "DialogOnionColor"},
    {A::action_AnimeOnionFirst, AnimatedWith(A::action_AnimeOnionLast), kEffectTick, Beneath(1)},
    {A::action_AnimeOnionLast, AnimatedWith(A::action_AnimeOnionFirst), kEffectTick, Beneath(0)},
    {A::action_AnimeOnionBright, AnimatedWith(A::action_AnimeOnionColor), kEffectTick, OnionMode(0)},
    {A::action_AnimeOnionOpacity, Animated, kEffectTick, OnionMode(1)},
    {A::action_AnimeOnionColor, Animated, kEffectTick, OnionMode(2)},
    {A::action_AnimeOnionUpper, AnimatedWith(A::action_AnimeOnionLower), kEffectLayers | kEffectCanvasView,
     [](CActionCheck& h) { EXPECT_EQ(Anime(h)->ActiveFrame(), 2); }},
    {A::action_AnimeOnionLower, Animated, kEffectLayers | kEffectCanvasView,
     [](CActionCheck& h) { EXPECT_EQ(Anime(h)->ActiveFrame(), 1); }},
    {A::action_AnimeOnionPlay, Animated, kEffectWindow | kEffectTick},
};

const TInertRow kInert[] = {
    {A::action_AnimeTimeline, TInert::Hidden, "the Animation menu's refresh keeps the timeline strip hidden"},
    {A::action_AnimeTimelineSettings, TInert::Hidden,
     "the Animation menu's refresh keeps the timeline settings hidden"},
};

} // namespace

// Must follow both tables: statics initialise in file order, and registration takes a span that
// does not own the rows.
KV_ACTION_GROUP(menu_Anime, kRows, kInert)
