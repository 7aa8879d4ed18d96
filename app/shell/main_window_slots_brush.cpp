// The Brush menu's command slots. The size commands step and edit the size palette, the editor command
// opens and closes the brush editor and the script command the brush-script editor; most brush list
// commands are not in the program yet and do nothing, as a refused command does.
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/brush_script/dialog_bs.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"

using namespace vesk;

void MainWindow::onBrushStore() {}

void MainWindow::onBrushPrev() {}

void MainWindow::onBrushNext() {}

void MainWindow::onBrushSizeEdit()
{
    if (m_brushSize) m_brushSize->onMenuEdit();
}

void MainWindow::onBrushAdd() {}

void MainWindow::onBrushAddMaterial() {}

void MainWindow::onBrushAddScript() {}

void MainWindow::onBrushAddGroup() {}

void MainWindow::onBrushDuplicate() {}

void MainWindow::onBrushRemove() {}

void MainWindow::onBrushExport() {}

void MainWindow::onBrushImport() {}

void MainWindow::onBrushExportAll() {}

void MainWindow::onBrushListSimple() {}

void MainWindow::onBrushInitBase()
{
    CBrushProperty& p = AM()->Control()->BrushInfo()->property;
    p.baseA = -1;
    p.baseB = -1;
    // The canvas shows the base point's marker.
    if (WidgetCanvas* c = AC()) c->onResize();
}

void MainWindow::onBrushBS()
{
    if (!gDialogBS) {
        gDialogBS = new DialogBS(this);
        QObject::connect(gDialogBS, &QObject::destroyed, [] { gDialogBS = nullptr; });
        SetModelessDialogStayOnTop(gDialogBS);
    }
    gDialogBS->setVisible(!gDialogBS->isVisible());
    m_ui->action_BrushBS->setChecked(gDialogBS->isVisible());
}

void MainWindow::updateBSEditorControl()
{
    UpdateBSEditorControl();
}

void MainWindow::onBrushEdit()
{
    WidgetBrush* dock = Man()->Brush();
    WidgetBrushList* list = dock ? dock->List() : nullptr;
    if (list) list->ToggleEditDialog();
    m_ui->action_BrushEdit->setChecked(list && list->EditDialogVisible());
}

void MainWindow::onBrushPrevSize()
{
    if (m_brushSize) m_brushSize->prevSize();
}

void MainWindow::onBrushNextSize()
{
    if (m_brushSize) m_brushSize->nextSize();
}

void MainWindow::onBrushOpacityDown() {}

void MainWindow::onBrushOpacityUp() {}
