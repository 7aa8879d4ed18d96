/*
 * Links the main window's actions, menus and bar controls to slots through signature strings that
 * Qt looks up at run time. InitConnect walks the form's actions and menus by index, asks
 * NActionSlot and NMenuShowSlot for each slot, and then takes the bar rows in two passes around
 * the menus' hide signals. Slot names are built from object names unless a table or a special case
 * says otherwise. The links go through connectNamed, which counts failures in m_connectFailures
 * and lets the start-up go on. Renaming an action, menu or slot therefore still compiles but can
 * break its link.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtDebug>

#include <algorithm>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/main_window_wiring.h"

namespace {

// Actions whose slot is not named "on" + object name without "action_".
constexpr TActionSlot kActionSlots[] = {
    {TFormAction::action_SelectFromOpacity, "onSelectFromLayerOpacity()"},
    {TFormAction::action_SelectFromBrightness, "onSelectFromLayerBrightness()"},
    {TFormAction::action_SnapParallel, "onSnapParaShortcut()"},
    {TFormAction::action_SnapCrisscross, "onSnapXY()"},
    {TFormAction::action_SnapSettings, "onSnapSettingButton()"},
    {TFormAction::action_LayerVertically, "onLayerRotateV()"},
    {TFormAction::action_LayerHorizontally, "onLayerRotateH()"},
    {TFormAction::action_LayerRotateDeg, "onLayerRotateDegree()"},
    {TFormAction::action_LayerAddKoma, "onLayerMaterialAddKoma()"},
    {TFormAction::action_LayerRasterizeMaterial, "onLayerMaterialRasterize()"},
    {TFormAction::action_AnimeOnionNextPrev, "onAnimeNextPrev()"},
    {TFormAction::action_AnimeOnionNextPrevLoop, "onAnimeNextPrevLoop()"},
    {TFormAction::action_AnimeOnionNum1, "onAnimeOnion1()"},
    {TFormAction::action_AnimeOnionNum2, "onAnimeOnion2()"},
    {TFormAction::action_AnimeOnionNum3, "onAnimeOnion3()"},
    {TFormAction::action_AnimeOnionBase, "onAnimeBase()"},
    {TFormAction::action_AnimeOnionSettings, "onAnimeSettings()"},
    {TFormAction::action_AnimeOnionFirst, "onAnimeFirst()"},
    {TFormAction::action_AnimeOnionLast, "onAnimeLast()"},
    {TFormAction::action_AnimeOnionBright, "onAnimeBright()"},
    {TFormAction::action_AnimeOnionOpacity, "onAnimeOpacity()"},
    {TFormAction::action_AnimeOnionColor, "onAnimeColor()"},
    {TFormAction::action_AnimeOnionPlay, "onAnimePlay()"},
    {TFormAction::action_AnimeOnionUpper, "onAnimeUpper()"},
    {TFormAction::action_AnimeOnionLower, "onAnimeLower()"},
    {TFormAction::action_HelpDebugEnableTileAllocator, "onHelpDebugTileAllocator()"},
    {TFormAction::action_HelpDebugEnableImgHandle, "onHelpDebugImgHandle()"},
    {TFormAction::action_ToolBrush, "setBrushTool()"},
    {TFormAction::action_ToolEraser, "setEraserTool()"},
    {TFormAction::action_ToolDotBrush, "setDotTool()"},
    {TFormAction::action_ToolLiquify, "setLiquifyTool()"},
    {TFormAction::action_ToolMove, "setMoveTool()"},
    {TFormAction::action_ToolFill, "setFillTool()"},
    {TFormAction::action_ToolFillLasso, "setFillLassoTool()"},
    {TFormAction::action_ToolBucket, "setBucketTool()"},
    {TFormAction::action_ToolGradient, "setGradTool()"},
    {TFormAction::action_ToolSelect, "setSelectTool()"},
    {TFormAction::action_ToolLasso, "setLassoTool()"},
    {TFormAction::action_ToolWand, "setWandTool()"},
    {TFormAction::action_ToolSelectPen, "setSelectPenTool()"},
    {TFormAction::action_ToolSelectErase, "setSelectEraserTool()"},
    {TFormAction::action_ToolText, "setTextTool()"},
    {TFormAction::action_ToolOp, "setOpTool()"},
    {TFormAction::action_toolDivide, "setDivTool()"},
    {TFormAction::action_ToolSpoit, "setSpoitTool()"},
    {TFormAction::action_ToolHand, "setHandTool()"},
    {TFormAction::action_HelpAuto, "onHelpLangAuto()"},
    {TFormAction::action_HelpEnglish, "onHelpLangEnglish()"},
    {TFormAction::action_HelpJapanese, "onHelpLangJapanese()"},
    {TFormAction::action_HelpChineseSimp, "onHelpLangChineseSimp()"},
    {TFormAction::action_HelpChineseTrad, "onHelpLangChineseTrad()"},
    {TFormAction::action_HelpKorean, "onHelpLangKorean()"},
    {TFormAction::action_HelpPortugues, "onHelpLangPortugues()"},
    {TFormAction::action_HelpSpanish, "onHelpLangSpanish()"},
    {TFormAction::action_HelpGerman, "onHelpLangGerman()"},
    {TFormAction::action_HelpFrench, "onHelpLangFrench()"},
    {TFormAction::action_HelpRussian, "onHelpLangRussian()"},
    {TFormAction::action_HelpHindi, "onHelpLangHindi()"},
    {TFormAction::action_HelpBengali, "onHelpLangBengali()"},
    {TFormAction::action_HelpPolish, "onHelpLangPolish()"},
};

// Actions that the wiring leaves alone: the recent entries (the recent menus connect them) and the always
// hidden ones that have no command.
constexpr TFormAction kUnwired[] = {
    TFormAction::action_LayerAddPen,   TFormAction::action_LayerAddAdjust, TFormAction::action_LayerAddVector,
    TFormAction::action_LayerAddLM,    TFormAction::action_LayerRemoveLM,  TFormAction::action_LayerApplyLM,
    TFormAction::action_LayerEnableLM, TFormAction::action_WindowP0,       TFormAction::action_WindowP1,
    TFormAction::action_File0,         TFormAction::action_File1,          TFormAction::action_File2,
    TFormAction::action_File3,         TFormAction::action_File4,          TFormAction::action_File5,
    TFormAction::action_File6,         TFormAction::action_File7,          TFormAction::action_FileFolder0,
    TFormAction::action_FileFolder1,   TFormAction::action_FileFolder2,    TFormAction::action_FileFolder3,
    TFormAction::action_FileFolder4,   TFormAction::action_FileFolder5,    TFormAction::action_FileFolder6,
    TFormAction::action_FileFolder7,
};

// One row is one link: control, signal, slot and, for some, the late mark. A control may have
// several rows, as LiquifyStrength has for moving and for releasing the slider. A slot may take
// fewer arguments than its signal, so currentIndexChanged(int) can call setFillTool(). That signal
// also fires when code changes the row, while activated(int) fires only on the user's choice;
// swapping them changes when the slot runs.
constexpr TBarRow kBarRows[] = {
    {TBarControl::UndoUndo, "clicked()", "onEditUndo()"},
    {TBarControl::UndoRedo, "clicked()", "onEditRedo()"},
    {TBarControl::SnapOff, "triggered(bool)", "onSnapOff()"},
    {TBarControl::SnapParallel, "triggered(bool)", "onSnapParaButton()"},
    {TBarControl::SnapCrisscross, "triggered(bool)", "onSnapXY()"},
    {TBarControl::SnapFour, "triggered(bool)", "onSnapFour()"},
    {TBarControl::SnapRadial, "triggered(bool)", "onSnapRadial()"},
    {TBarControl::SnapCircle, "triggered(bool)", "onSnapCircle()"},
    {TBarControl::SnapCurve, "triggered(bool)", "onSnapCurve()"},
    {TBarControl::Snap3D, "triggered(bool)", "onSnap3D()"},
    {TBarControl::SnapGrid, "triggered(bool)", "onSnapGrid()"},
    {TBarControl::SnapGuide, "triggered(bool)", "onSnapGuide()"},
    {TBarControl::SnapSetting, "triggered(bool)", "onSnapSettingButton()"},
    {TBarControl::BrushSoftEdge, "clicked()", "updateBrushPreview()"},
    {TBarControl::DotSize, "currentIndexChanged(int)", "onBarDotPxChange(int)"},
    {TBarControl::DotAlpha, "valueChanged(int)", "onBarDotAlphaChange(int)"},
    {TBarControl::DotAntiAlias, "clicked(bool)", "onBarDotAAChange(bool)"},
    {TBarControl::FillShape, "currentIndexChanged(int)", "setFillTool()"},
    {TBarControl::FillAlpha, "valueChanged(int)", "onBarFillAlphaChange(int)"},
    {TBarControl::FillLassoTolerance, "valueChanged(int)", "onBarFillLassoToleranceChange(int)"},
    {TBarControl::FillLassoAlpha, "valueChanged(int)", "onBarFillLassoAlphaChange(int)"},
    {TBarControl::FillLassoLeak, "clicked(bool)", "onFillLassoLeakChanged(bool)", true},
    {TBarControl::BucketTolerance, "valueChanged(int)", "onBarBucketToleranceChange(int)"},
    {TBarControl::BucketLeak, "clicked(bool)", "onBucketLeakChanged(bool)", true},
    {TBarControl::DivideAdd, "pressed()", "onDivideAddButton()"},
    {TBarControl::DivideDivide, "pressed()", "onDivideDivButton()"},
    {TBarControl::SelectShape, "currentIndexChanged(int)", "setSelectTool()"},
    {TBarControl::SelectNew, "triggered(bool)", "onSelectNew()"},
    {TBarControl::SelectAdd, "triggered(bool)", "onSelectAdd()"},
    {TBarControl::SelectSub, "triggered(bool)", "onSelectSub()"},
    {TBarControl::SelectAnd, "triggered(bool)", "onSelectAnd()"},
    {TBarControl::WandTolerance, "valueChanged(int)", "onBarWandToleranceChange(int)"},
    {TBarControl::WandLeak, "clicked(bool)", "onWandLeakChanged(bool)", true},
    {TBarControl::Liquify0, "triggered(bool)", "onLiquify0()"},
    {TBarControl::Liquify1, "triggered(bool)", "onLiquify1()"},
    {TBarControl::Liquify2, "triggered(bool)", "onLiquify2()"},
    {TBarControl::Liquify3, "triggered(bool)", "onLiquify3()"},
    {TBarControl::Liquify4, "triggered(bool)", "onLiquify4()"},
    {TBarControl::LiquifyStrength, "valueChanged(int)", "onBarLiquifyValueChange(int)"},
    {TBarControl::LiquifyStrength, "sliderReleased()", "onBarLiquifyValueReleased()"},
    {TBarControl::LiquifyFix, "clicked(bool)", "onLiquifyDone(bool)"},
    {TBarControl::PathOp0, "clicked(bool)", "onPathOp0(bool)"},
    {TBarControl::PathOp1, "clicked(bool)", "onPathOp1(bool)"},
    {TBarControl::GradKind, "activated(int)", "onGradFill(int)"},
    {TBarControl::GradShape, "activated(int)", "updateGradPreview(int)"},
    {TBarControl::GradSpread, "activated(int)", "updateGradPreview(int)"},
};

// The top-level menus whose closing runs the after-hide slot: all but Animation and Project.
constexpr TFormMenu kHideMenus[] = {
    TFormMenu::menu_File,   TFormMenu::menu_Edit, TFormMenu::menu_Layer,  TFormMenu::menu_Filter,
    TFormMenu::menu_Select, TFormMenu::menu_Snap, TFormMenu::menu_Color,  TFormMenu::menu_Brush,
    TFormMenu::menu_View,   TFormMenu::menu_Tool, TFormMenu::menu_Window, TFormMenu::menu_Help,
};

} // namespace

// The span points into a constant table that lives for the whole run, so callers may keep it.
std::span<const TBarRow> NBarRows()
{
    return kBarRows;
}

// Like NBarRows, a view of a constant table, valid for the whole run.
std::span<const TFormMenu> NAfterHideMenus()
{
    return kHideMenus;
}

// Finds the window slot of an action: first the ones without any, then the table of exceptions,
// then the naming rule. An empty result means that there is no link to make and is not a failure.
// A new action needs either a slot named by the rule or an entry in one of the two tables.
QByteArray NActionSlot(TFormAction action)
{
    // This action is linked to the application object instead, by its own line in InitConnect.
    if (action == TFormAction::action_HelpQt) return QByteArray();
    if (std::find(std::begin(kUnwired), std::end(kUnwired), action) != std::end(kUnwired))
        return QByteArray();
    // The first matching row wins, so a second row for the same action would have no effect.
    for (const TActionSlot& row : kActionSlots)
        if (row.action == action) return QByteArray(row.slot);
    // The enum value is the index, so the form's action table must keep the order of TFormAction.
    const char* name = MainWindowForm::actionTable()[int(action)].name;
    // Skips the seven characters of "action_": a name action_EditUndo becomes onEditUndo(). Letter
    // case is kept, so action_toolDivide would become ontoolDivide(), and its row in the table is
    // what leads it to setDivTool().
    return QByteArray("on") + QByteArray(name + 7) + "()";
}

// Finds the slot to run before a menu opens. Top-level menus follow the naming rule, and
// menu_FilterKFL is the one submenu with a slot, which is why it is tested before submenus are
// turned away.
QByteArray NMenuShowSlot(TFormMenu menu)
{
    if (menu == TFormMenu::menu_FilterKFL) return QByteArray("onFilterKFLSubmenu()");
    // A menu that is not its own top menu is a submenu and gets no slot.
    if (MainWindowForm::topMenuOf(menu) != menu) return QByteArray();
    // Skips the five characters of "menu_", so menu_File gives onFileMenu().
    return QByteArray("on") + QByteArray(MainWindowForm::menuTable()[int(menu)].name + 5) + "Menu()";
}

// Makes one link from plain signatures and reports whether it was made. Sender and receiver must
// exist: the sender's name is read for the warning. Signatures are matched as text, argument types
// included, so a slot declared with other arguments than the string says is not found.
bool MainWindow::connectNamed(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    // Named signatures, so that a missing slot shows when the window is built rather than never.
    const QByteArray sig = QByteArray::number(QSIGNAL_CODE) + signal;
    // Qt's string form of connect() expects the code digit that the SIGNAL and SLOT macros put in
    // front, here giving "2triggered()" and "1onFileMenu()". Both byte arrays are kept in
    // variables because connect() gets pointers into them.
    const QByteArray sl = QByteArray::number(QSLOT_CODE) + slot;
    if (QObject::connect(sender, sig.constData(), receiver, sl.constData())) return true;
    // A failed link is counted and logged, and the caller carries on, so one wrong name costs one
    // command and not the whole window.
    ++m_connectFailures;
    qWarning("InitConnect: %s::%s to %s failed", qPrintable(sender->objectName()), signal, slot);
    return false;
}

// Needs the form's actions and menus made and the bar controls registered beforehand, since a
// control registered later gets no link. It is meant for a single call: connect() does not drop
// duplicates by default, so a second run would make each slot fire twice.
void MainWindow::InitConnect()
{
    // Counts through the enum by number, so the values of TFormAction must run from 0 without
    // gaps.
    for (int i = 0; i < kFormActionCount; ++i) {
        const QByteArray slot = NActionSlot(TFormAction(i));
        if (!slot.isEmpty())
            connectNamed(m_ui->action(TFormAction(i)), "triggered()", this, slot.constData());
    }

    // The receiver is qApp and not the window, because aboutQt() is a slot of QApplication.
    m_ui->action_HelpQt->setStatusTip(tr("Show the Qt library's About box"));
    connectNamed(m_ui->action_HelpQt, "triggered()", qApp, "aboutQt()");

    for (int i = 0; i < kFormMenuCount; ++i) {
        const QByteArray slot = NMenuShowSlot(TFormMenu(i));
        // aboutToShow() comes just before the menu appears, so a slot can still change the entries
        // the user is about to see.
        if (!slot.isEmpty()) connectNamed(m_ui->menu(TFormMenu(i)), "aboutToShow()", this, slot.constData());
    }

    // The bar controls, those marked late after the menus' hide signals; a row whose control no bar
    // registered is skipped.
    for (const TBarRow& row : kBarRows)
        if (!row.late && barControl(row.control))
            connectNamed(barControl(row.control), row.signal, this, row.slot);

    // Only the listed menus are linked, so closing a submenu does not by itself run onMenuHide()
    // through these links.
    for (TFormMenu menu : kHideMenus)
        connectNamed(m_ui->menu(menu), "aboutToHide()", this, "onMenuHide()");

    // The two passes test late in opposite ways, so no row is linked twice. The marked rows are
    // the three leak checks, of the fill lasso, the bucket and the wand.
    for (const TBarRow& row : kBarRows)
        if (row.late && barControl(row.control))
            connectNamed(barControl(row.control), row.signal, this, row.slot);

    // Sums up the single warnings above. The counter is a member and is not reset here, so it
    // covers every failed connectNamed call so far.
    if (m_connectFailures > 0) qWarning("InitConnect: %d connections failed", m_connectFailures);
}
