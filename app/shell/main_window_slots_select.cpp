// The Select menu's command slots.
#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/select/select_command.h"
#include "engine/select/select_layer.h"

using namespace vesk;

namespace {

// The display mode's bits: 1 marching ants, 2 highlight outside. A toggle never leaves both clear: turning
// one off while it is the only one turns the other on.
int ToggledHighlight(int m)
{
    // Bit 2 is flipped and bit 1 kept: 1 becomes 3 and 3 becomes 1. From 2 the flip would give 0,
    // so that case goes to 1 instead.
    return m == 2 ? 1 : m ^ 2;
}

int ToggledAnts(int m)
{
    // The mirror case for bit 1: 2 becomes 3 and 3 becomes 2, while 1 goes to 2 because the flip
    // would leave 0.
    return m == 1 ? 2 : m ^ 1;
}

} // namespace

void MainWindow::onSelect(int kind)
{
    // The body uses the canvas and its document without a null check, so it relies on runCommand
    // to call it only when both exist.
    runCommand("FTGAW", [this, kind](WidgetCanvas* c) {
        CDovidEvent* ev = c->Canvas()->Event();
        // Kinds are 0 all, 1 deselect, 2 inverse. Another value leaves the selection as it is but
        // still refreshes below.
        if (kind == 0)
            EventSelectAll(ev);
        else if (kind == 1)
            EventSelectDeselect(ev);
        else if (kind == 2)
            EventSelectInverse(ev);
        c->onUpdate();
        updateControl();
    });
}

void MainWindow::onSelectAll()
{
    onSelect(0);
}

void MainWindow::onSelectDeselect()
{
    onSelect(1);
}

void MainWindow::onSelectInverse()
{
    onSelect(2);
}

// One dialog serves both directions: mode 0 expands and mode 1 contracts, as the two slots below
// pass it.
void MainWindow::onSelectExpand(int mode)
{
    runCommand("TGF", [mode](WidgetCanvas*) { DialogSelectExpand::Execute(mode); });
}

void MainWindow::onSelectExpand()
{
    onSelectExpand(0);
}

void MainWindow::onSelectContract()
{
    onSelectExpand(1);
}

void MainWindow::onSelectGauss()
{
    runCommand("TGF", [](WidgetCanvas*) { DialogSelectGauss::Execute(); });
}

void MainWindow::onSelectRectize()
{
    runCommand("TGFA", [this](WidgetCanvas* c) {
        EventSelectRectize(c->Canvas()->Event());
        dovidUpdate(DOVID_UPDATE_CHILD_R);
    });
}

void MainWindow::onSelectFromLayer(int kind)
{
    runCommand("TGFAW", [this, kind](WidgetCanvas* c) {
        CDovidEngine* e = c->Canvas()->Engine();
        // A document without layers gives index -1, which leaves the layer null and the mask flag
        // 0. The import is still called, with -1 as its index.
        const int index = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
        const CDovidLayer* layer = index >= 0 ? e->LayerAt(index) : nullptr;
        const bool mask = layer && layer->OpMask();
        // Kind 0 takes the layer's opacity and 1 its brightness.
        EventSelectImportLayer(c->Canvas()->Event(), index, mask ? 1 : 0, kind, false);
        c->onUpdateDirty();
        dovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
    });
}

void MainWindow::onSelectFromLayerOpacity()
{
    onSelectFromLayer(0);
}

void MainWindow::onSelectFromLayerBrightness()
{
    onSelectFromLayer(1);
}

void MainWindow::onSelectFore()
{
    runCommand("TGFAW", [](WidgetCanvas* c) {
        EventSelectForeColor(c->Canvas()->Event());
        c->onUpdateDirty();
    });
}

void MainWindow::onSelectHighlight()
{
    CDovidSystem* s = AM()->System();
    s->selectMode = ToggledHighlight(s->selectMode);
    // The mode sits in the system settings, not in a document, so it changes even with no canvas
    // open; only the refresh is skipped.
    if (WidgetCanvas* c = AC()) c->onResize();
}

void MainWindow::onSelectAnts()
{
    CDovidSystem* s = AM()->System();
    s->selectMode = ToggledAnts(s->selectMode);
    if (WidgetCanvas* c = AC()) c->onResize();
}

void MainWindow::onSelectBorder()
{
    runCommand("GFA", [](WidgetCanvas* c) { DialogBorder::Execute(c); });
}

void MainWindow::onSelectTransform()
{
    // TransformMenu takes 0 for transform, 1 for mesh and 2 for free, so the numbers don't follow
    // the order of these slots.
    runCommand("GF", [](WidgetCanvas*) { AQ()->TransformMenu(0); });
}

void MainWindow::onSelectFree()
{
    runCommand("GF", [](WidgetCanvas*) { AQ()->TransformMenu(2); });
}

void MainWindow::onSelectMesh()
{
    runCommand("GF", [](WidgetCanvas*) { AQ()->TransformMenu(1); });
}

void MainWindow::onSelectTransformTransform()
{
    // This slot and the two below open the same modes as the three above and differ only in the
    // string given to runCommand.
    runCommand("F", [](WidgetCanvas*) { AQ()->TransformMenu(0); });
}

void MainWindow::onSelectTransformFree()
{
    runCommand("F", [](WidgetCanvas*) { AQ()->TransformMenu(2); });
}

void MainWindow::onSelectTransformMesh()
{
    runCommand("F", [](WidgetCanvas*) { AQ()->TransformMenu(1); });
}
