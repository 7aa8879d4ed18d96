// The text tool's dialogs and the pattern placement, as the canvases and docks reach them.
#include <QCheckBox>

#include "app/canvas/widget_canvas.h"
#include "app/colour/pattern_panel.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/text/text_dialog.h"
#include "app/widgets/panel_registry.h"

using namespace vesk;

namespace {

// Null when no layer dock is registered; the dock's own list pointer is passed on as it is, so
// callers test the result.
WidgetLayerList* LayerList()
{
    WidgetLayer* dock = Man()->Layer();
    return dock ? dock->list : nullptr;
}

} // namespace

void MainWindow::newText(WidgetCanvas* canvas, int x, int y)
{
    // Without the check box in place the text is created with the flag on.
    DialogText::ExecuteNew(canvas, x, y, !textAACheck || textAACheck->isChecked());
}

void MainWindow::editText(int layer, int object)
{
    WidgetLayerList* list = LayerList();
    if (!list) return;
    // A negative object number addresses the layer itself, while zero and up picks one object
    // within a vector layer.
    if (object < 0)
        list->PropPopup(layer);
    else
        list->PropPopupVector(layer, object);
}

void MainWindow::patternApply()
{
    // Does nothing before the central widget or its pattern panel exists.
    if (m_central && m_central->pattern) m_central->pattern->Apply();
}

void MainWindow::patternCancel()
{
    if (m_central && m_central->pattern) m_central->pattern->Cancel();
}

void MainWindow::patternUpdateControl()
{
    if (m_central && m_central->pattern) m_central->pattern->UpdateControl();
}
