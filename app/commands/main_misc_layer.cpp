#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/main_services.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_add.h"
#include "engine/document/engine.h"

using namespace vesk;

namespace {

// The steps every layer-structure change takes before its work: the canvas, no queued input, no running
// transform, not forbidden, nothing floating. Null when a step refused.
WidgetCanvas* Prepare(CMainServices* main, bool (*allowed)(CDovidEvent*))
{
    WidgetCanvas* c = main ? main->AC() : nullptr;
    if (!c || !c->Canvas()) return nullptr;
    if (allowed && !allowed(c->Canvas()->Event())) return nullptr;
    if (c->Thread() && c->Thread()->Processing()) return nullptr;
    AQ()->CancelTransform();
    if (main->isMenuForbidden()) return nullptr;
    main->endFloating(true);
    return c;
}

void Refresh(CMainServices* main, WidgetCanvas* c)
{
    main->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD);
    c->onUpdateDirty();
    c->updateCanvasCaption();
    main->AfterEditLayer();
}

bool CanAdd(CDovidEvent* event)
{
    return event->Core()->CanAddLayer();
}

} // namespace

void MainMisc::OnLayerAdd(int kind, bool)
{
    CMainServices* main = MainServices();
    WidgetCanvas* c = Prepare(main, &CanAdd);
    if (!c) return;
    EventLayerAdd(c->Canvas()->Event(), TLayerAddType(kind), false);
    Refresh(main, c);
}

void MainMisc::OnLayerLM(int op)
{
    bool (*const guards[])(CDovidEvent*) = {&CanEventLayerAddLM, &CanEventLayerRemoveLM,
                                            &CanEventLayerApplyLM, &CanEventLayerEnableLM};
    if (op < 0 || op > 3) return;
    CMainServices* main = MainServices();
    WidgetCanvas* c = Prepare(main, guards[op]);
    if (!c) return;
    CDovidEvent* event = c->Canvas()->Event();
    switch (op) {
    case 0:
        EventLayerAddLM(event);
        break;
    case 1:
        EventLayerRemoveLM(event);
        break;
    case 2:
        EventLayerApplyLM(event);
        break;
    default:
        EventLayerEnableLM(event);
        break;
    }
    Refresh(main, c);
}
