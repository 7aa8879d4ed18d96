// The Brush menu's command slots. The list commands act on the brush dock's list (the brush or the eraser
// list, whichever the tool shows), the size commands step and edit the size palette, the editor command
// opens and closes the brush editor and the script command the brush-script editor.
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

namespace {

WidgetBrushList* BrushList()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

} // namespace

void MainWindow::onBrushStore()
{
    if (WidgetBrushList* list = BrushList()) list->AddBrushStore();
}

void MainWindow::onBrushPrev()
{
    if (WidgetBrushList* list = BrushList()) list->PrevBrush();
}

void MainWindow::onBrushNext()
{
    if (WidgetBrushList* list = BrushList()) list->NextBrush();
}

void MainWindow::onBrushSizeEdit()
{
    if (m_brushSize) m_brushSize->onMenuEdit();
}

void MainWindow::onBrushAdd()
{
    if (WidgetBrushList* list = BrushList()) list->AddBrushNormal();
}

void MainWindow::onBrushAddMaterial()
{
    if (WidgetBrushList* list = BrushList()) list->AddBrushBitmap();
}

void MainWindow::onBrushAddScript()
{
    if (WidgetBrushList* list = BrushList()) list->AddBrushScript();
}

void MainWindow::onBrushAddGroup()
{
    if (WidgetBrushList* list = BrushList()) list->AddFolder();
}

void MainWindow::onBrushDuplicate()
{
    WidgetBrush* dock = Man()->Brush();
    if (dock && dock->Bottom()) dock->Bottom()->onDuplicate();
}

void MainWindow::onBrushRemove()
{
    WidgetBrush* dock = Man()->Brush();
    if (dock && dock->Bottom()) dock->Bottom()->onRemove();
}

void MainWindow::onBrushExport()
{
    if (WidgetBrushList* list = BrushList()) list->onMenuExport();
}

void MainWindow::onBrushImport()
{
    if (WidgetBrushList* list = BrushList()) list->onMenuImport();
}

void MainWindow::onBrushExportAll()
{
    if (WidgetBrushList* list = BrushList()) list->onMenuExportAll();
}

void MainWindow::onBrushListSimple()
{
    if (WidgetBrushList* list = BrushList()) list->SetSimple(!list->IsSimple());
}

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
    WidgetBrushList* list = BrushList();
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

// Without a current brush (an empty list) there is nothing to step.
void MainWindow::onBrushOpacityDown()
{
    WidgetBrushList* list = BrushList();
    if (list && list->activeBrush()) list->OpacityDown();
}

void MainWindow::onBrushOpacityUp()
{
    WidgetBrushList* list = BrushList();
    if (list && list->activeBrush()) list->OpacityUp();
}
