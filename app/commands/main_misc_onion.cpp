/*
 * Switches the onion skin and animation settings of the active canvas and refreshes what depends
 * on them. Commands that change the engine or its animation stop without effect when Active()
 * finds no canvas. The mode, count and option commands set the value first and then re-apply the
 * active layer. The beneath flag and the two onion colours live in the shared system settings
 * instead, so they change even with no canvas open.
 */
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_onion_color.h"
#include "app/dialogs/dialog_timeline.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/core/wait_cursor.h"

namespace {

constexpr int kAnimationRefresh = 0x220; // NAVI_R | CHILD_R
// Holds both bits of kAnimationRefresh plus 0x20001 for the layer flags, because stepping frames
// also changes the active layer.
constexpr int kFrameRefresh = 0x20221;   // LAYER | NAVI_R | CHILD_R | LAYERACTIVE

WidgetCanvas* Active()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas()->Engine() ? c : nullptr;
}

// Call it only with a non-null result of Active(), which has already checked that the engine
// exists.
vesk::CDovidEngine* EngineOf(WidgetCanvas* c)
{
    return c->Canvas()->Engine();
}

// Re-applying the active layer rebuilds what the animation state decides about the composite.
void AnimationRefresh(WidgetCanvas* canvas)
{
    {
        // The inner block ends the wait cursor before the panels are told to update.
        vesk::CWaitCursorScope wait;
        EngineOf(canvas)->SetActive();
    }
    if (CMainServices* m = MainServices()) m->dovidUpdate(kAnimationRefresh);
}

void SetOnionMode(int mode)
{
    WidgetCanvas* c = Active();
    if (!c) return;
    vesk::CDovidEngine* e = EngineOf(c);
    e->Animation()->SetOnionMode(mode);
    // With no layers there is no index to re-apply, so -1 is passed.
    e->SetActive(e->LayerCount() > 0 ? e->ActiveIndex() : -1);
    c->onResize();
}

void SetOnionBeneath(uint8_t first)
{
    vesk::AM()->System()->onionBeneath = first;
    if (WidgetCanvas* c = Active()) c->onResize();
}

} // namespace

void MainMisc::OnionOption(int kind)
{
    WidgetCanvas* c = Active();
    if (!c) return;
    vesk::CDovidEngineAnimation* a = EngineOf(c)->Animation();
    switch (kind) {
    case 0:
        a->SetEnabled(!a->Enabled());
        break;
    case 1:
        a->SetFirstFrameAlways(!a->FirstFrameAlways());
        break;
    case 2:
        a->SetShowOnion(!a->ShowOnion());
        break;
    case 3:
        if (CMainServices* m = MainServices())
            if (QWidget* strip = m->timelineStrip()) strip->setVisible(!strip->isVisible());
        break;
    case 4:
        DialogTimeline::Execute(c);
        break;
    case 5:
        a->SetLoopOnion(!a->LoopOnion());
        break;
    default:
        break;
    }
    // Runs for every kind, including an unknown one and the timeline cases that set nothing here.
    AnimationRefresh(c);
}

void MainMisc::OnionNum(int count)
{
    WidgetCanvas* c = Active();
    if (!c) return;
    EngineOf(c)->Animation()->SetOnionNum(count);
    AnimationRefresh(c);
}

void MainMisc::OnionSelect(bool next)
{
    WidgetCanvas* c = Active();
    // Stepping needs the animation switched on, and is refused while a floating view is in
    // transform mode.
    if (!c || !EngineOf(c)->Animation()->Enabled()) return;
    const vesk::CDovidViewFloating* floating = c->Canvas()->View()->Floating();
    if (floating && floating->TransformMode()) return;
    {
        vesk::CWaitCursorScope wait;
        EngineOf(c)->SetActiveNextPrev(next);
    }
    if (CMainServices* m = MainServices()) m->dovidUpdate(kFrameRefresh);
}

void MainMisc::OnAnimeSettings()
{
    vesk::CDovidSystem* system = vesk::AM()->System();
    // Copies taken before the dialog runs, so that any result but Accepted can put both colours
    // back.
    const vesk::TBpp32 next = system->onionColorNext;
    const vesk::TBpp32 prev = system->onionColorPrev;
    auto* dialog = new DialogOnionColor(Main());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!accepted) {
        system->onionColorNext = next;
        system->onionColorPrev = prev;
        if (WidgetCanvas* c = Active()) c->onResize();
    }
    delete dialog;
}

void MainMisc::OnAnimeFirst()
{
    SetOnionBeneath(1);
}

void MainMisc::OnAnimeLast()
{
    SetOnionBeneath(0);
}

void MainMisc::OnAnimeBright()
{
    SetOnionMode(0);
}

void MainMisc::OnAnimeOpacity()
{
    SetOnionMode(1);
}

void MainMisc::OnAnimeColor()
{
    SetOnionMode(2);
}
