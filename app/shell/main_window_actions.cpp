// The nineteen tool actions: icon-only, checkable and exclusive, each triggering its tool slot. The tool
// slots check their own action again after switching, so the check mark follows the Tool menu and keys.
#include <QAction>
#include <QActionGroup>

#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "app/widgets/ui_icons.h"

namespace {

// One table drives everything here: each row ties a MainWindow action pointer to its icon, slot
// and text id. InitAction walks the table to create, connect, group and label the actions, storing
// each through its member pointer. toolActions reads those same pointers back, so InitAction has
// to run first. A new tool needs a row here plus its member and slot in MainWindow.
struct TToolActionRow
{
    // The table sits outside the class, so the members it names must be accessible from here.
    QAction* MainWindow::*member;
    const char* icon;
    // Held as text, so a misspelled slot name still compiles.
    const char* slot;
    int tip; // main table id
};

// Creation order, which is also the group's order; the eraser comes before the dot brush here.
const TToolActionRow kToolActions[] = {
    {&MainWindow::toolBrushAction, ":/images/tool_brush", "setBrushTool()", 1},
    {&MainWindow::toolEraserAction, ":/images/tool_eraser", "setEraserTool()", 3},
    {&MainWindow::toolDotAction, ":/images/tool_dot", "setDotTool()", 2},
    {&MainWindow::toolLiquifyAction, ":/images/tool_liquify", "setLiquifyTool()", 249},
    {&MainWindow::toolMoveAction, ":/images/tool_move", "setMoveTool()", 4},
    {&MainWindow::toolBucketAction, ":/images/tool_bucket", "setBucketTool()", 5},
    {&MainWindow::toolGradientAction, ":/images/tool_gradient", "setGradTool()", 6},
    {&MainWindow::toolFillAction, ":/images/tool_fill", "setFillTool()", 7},
    {&MainWindow::toolFillLassoAction, ":/images/tool_fill_lasso", "setFillLassoTool()", 210},
    {&MainWindow::toolSelectAction, ":/images/tool_select", "setSelectTool()", 8},
    {&MainWindow::toolLassoAction, ":/images/tool_lasso", "setLassoTool()", 39},
    {&MainWindow::toolMagicWandAction, ":/images/tool_magicwand", "setWandTool()", 9},
    {&MainWindow::toolSelectPenAction, ":/images/tool_selectpen", "setSelectPenTool()", 10},
    {&MainWindow::toolSelectEraserAction, ":/images/tool_selecteraser", "setSelectEraserTool()", 11},
    {&MainWindow::toolTextAction, ":/images/tool_text", "setTextTool()", 12},
    {&MainWindow::toolOperationAction, ":/images/tool_operation", "setOpTool()", 80},
    {&MainWindow::toolDivideAction, ":/images/tool_divide", "setDivTool()", 81},
    {&MainWindow::toolEyedropperAction, ":/images/tool_eyedropper", "setSpoitTool()", 13},
    {&MainWindow::toolHandAction, ":/images/tool_hand", "setHandTool()", 14},
};

} // namespace

void MainWindow::InitAction()
{
    for (const TToolActionRow& row : kToolActions) {
        QAction* a = CreateAction(QString::fromLatin1(row.icon), QString(), this, true);
        // For the eraser row this assigns toolEraserAction.
        this->*row.member = a;
        a->setCheckable(true);
        // setChecked emits toggled, not triggered, so marking the brush as the initial tool does
        // not run setBrushTool().
        if (row.member == &MainWindow::toolBrushAction) a->setChecked(true);
        connectNamed(a, "triggered()", this, row.slot);
    }
    toolActionGroup = new QActionGroup(this);
    for (const TToolActionRow& row : kToolActions)
        toolActionGroup->addAction(this->*row.member);
    // Checking one action now unchecks the previous one, including when a tool slot checks its own
    // action from code.
    toolActionGroup->setExclusive(true);
    // The actions are created with empty text, so the tip is what names the tool; the eraser row
    // looks up id 3.
    for (const TToolActionRow& row : kToolActions)
        (this->*row.member)->setToolTip(Trans_StrMain(row.tip));
    for (const TToolActionRow& row : kToolActions)
        (this->*row.member)->setStatusTip(Trans_StrMain(row.tip));
}

// Builds a new list on each call, in table order, so index 1 is the eraser and index 2 the dot
// brush.
std::vector<QAction*> MainWindow::toolActions() const
{
    std::vector<QAction*> list;
    for (const TToolActionRow& row : kToolActions)
        list.push_back(this->*row.member);
    return list;
}
