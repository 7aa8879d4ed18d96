/*
 * Runs layer commands on the canvas that the main services hand out. LayerStructureCanvas is the
 * gate for OnLayerAdd and OnLayerLM: it returns a canvas ready for editing or null, and
 * AfterLayerStructure brings the window up to date afterwards. The counting methods tell how many
 * layers a copy or paste would add, and SayLayersDoNotFit turns such a count into a warning.
 * OnLayerMove1px does not pass the gate and picks its own refresh.
 */
#include <QDialog>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/command/layer_add.h"
#include "engine/command/layer_flip.h"
#include "engine/command/layer_move.h"
#include "engine/command/panel_divide.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "vesk/core/wait_cursor.h"

using vesk::CDovidEvent;

namespace {

// The bits are 0x20, 0x200 and 0x800; the middle one alone is kViewRefresh.
constexpr int kLayerRefresh = 0xA20; // NAVI_R | CHILD_R | LAYER_R
constexpr int kViewRefresh = 0x200;  // CHILD_R

// The guard of the commands that change the layer structure. Every failed step ends the command silently.
WidgetCanvas* LayerStructureCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    if (!canvas) return nullptr;
    vesk::CDovidEngine* e = canvas->Canvas()->Engine();
    // The tests that refuse without side effects come first, so a full document or a busy canvas
    // thread leaves a running transform alone. Past them the transform is cancelled, even if the
    // menu then turns out to be forbidden.
    if (!e || !e->CanAddLayer()) return nullptr;
    if (canvas->Thread() && canvas->Thread()->Processing()) return nullptr;
    vesk::AQ()->CancelTransform();
    if (m->isMenuForbidden()) return nullptr;
    m->endFloating(false);
    return canvas;
}

void AfterLayerStructure(WidgetCanvas* canvas)
{
    canvas->onUpdate();
    if (CMainServices* m = MainServices()) m->AfterEditLayer();
}

} // namespace

int MainMisc::LayersToDuplicate(WidgetCanvas* canvas)
{
    const vesk::CDovidEngine* e = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    if (!e) return 0;
    const vesk::CDovidLayerTable& table = e->LayerTable();
    const int selected = int(table.SelectedLayerIndices().size());
    // None or several selected layers are counted as they are; a folder is expanded only when it
    // is the single selection.
    if (selected != 1) return selected;
    // One folder is copied with everything it holds.
    const vesk::CDovidLayer* active = e->ActiveLayer();
    int first = 0, last = 0;
    // Both ends of the range count: from 3 to 6 it is 6 - 3 + 1 = 4 layers. An empty folder falls
    // through to 1.
    if (active && active->IsFolder() && !table.BelongLayerIndex(table.ActiveIndex()).empty() &&
        table.FolderRange(table.ActiveIndex(), first, last))
        return last - first + 1;
    return 1;
}

int MainMisc::LayersToPaste(int source)
{
    // Source 1 is one layer, source 0 the clipboard document with its layer count. Anything else
    // gives 0, which SayLayersDoNotFit treats as fitting.
    if (source == 1) return 1;
    const vesk::CDovidEngine* own = source == 0 ? vesk::AM()->Clipboard().Document() : nullptr;
    return own ? own->LayerCount() : 0;
}

bool MainMisc::SayLayersDoNotFit(QWidget* parent, WidgetCanvas* canvas, int more, int text)
{
    const vesk::CDovidEngine* e = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    // Filling the table exactly to kMaxLayers is allowed; one layer beyond is not. A true result
    // means refused and already reported, so the caller just stops.
    if (!e || more <= 0 || e->LayerCount() + more <= vesk::CDovidLayerTable::kMaxLayers) return false;
    Prompts().warn(parent, Trans_StrMain(text).arg(QString::number(e->LayerCount()),
                                                   QString::number(vesk::CDovidLayerTable::kMaxLayers),
                                                   QString::number(more)));
    return true;
}

void MainMisc::OnLayerAdd(vesk::TLayerAddType kind, bool panel)
{
    // A full document refuses the layer in words, not by doing nothing.
    if (CMainServices* m = MainServices(); m && SayLayersDoNotFit(m->asWidget(), m->AC(), 1)) return;
    WidgetCanvas* canvas = LayerStructureCanvas();
    if (!canvas) return;
    // The menus add above; the panel's buttons follow its "Add Below" box and the keys.
    CMainServices* m = MainServices();
    const bool below = panel && m && m->layerAddBelow();
    CDovidEvent* event = canvas->Canvas()->Event();
    vesk::EventLayerAdd(event, kind, below);
    // The name is set on the active layer, so this has to follow EventLayerAdd.
    if (kind == vesk::LayerAdd3D) {
        if (vesk::CDovidLayer* layer = canvas->Canvas()->Engine()->ActiveLayer())
            layer->SetName(Trans_StrMenuSnap(12).toStdWString());
    }
    AfterLayerStructure(canvas);
}

void MainMisc::OnLayerLM(int operation)
{
    WidgetCanvas* canvas = LayerStructureCanvas();
    if (!canvas) return;
    CDovidEvent* event = canvas->Canvas()->Event();
    switch (operation) {
    case 0:
        vesk::EventLayerAddLM(event);
        break;
    case 1:
        vesk::EventLayerRemoveLM(event);
        break;
    case 2:
        vesk::EventLayerApplyLM(event);
        break;
    case 3:
        vesk::EventLayerEnableLM(event);
        break;
    // An unknown number changes nothing, though the refresh below still runs.
    default:
        break;
    }
    AfterLayerStructure(canvas);
}

void MainMisc::OnLayerMove1px(int dx, int dy)
{
    CMainServices* m = MainServices();
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    if (!canvas) return;
    CDovidEvent* event = canvas->Canvas()->Event();
    // "Determine by Each Drag": each move is its own undo step; otherwise the offset adds to the pending
    // move, which stays undetermined until the user determines it.
    bool determined = vesk::AM()->Control()->moveUndoEach;
    {
        vesk::CWaitCursorScope wait;
        if (determined)
            vesk::EventLayerMoveOffset(event, dx, dy);
        else
            vesk::EventLayerMoveOffsetFloating(event, dx, dy);
    }
    // m cannot be null here, because the canvas was obtained through it. A determined move asks
    // for the wider refresh, a pending one for kViewRefresh alone.
    m->dovidUpdate(determined ? kLayerRefresh : kViewRefresh);
}
