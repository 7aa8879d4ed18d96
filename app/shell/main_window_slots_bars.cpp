// The slots of the tool option bars' controls: they keep dependent controls in step and act at once where
// waiting for the next refresh tick would show; the settings themselves reach the engine through
// applyControl.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/strings/translation.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/update_flags.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"

using namespace vesk;

// The settings are applied before the update is requested, so that whatever answers the request
// finds the new values in the control.
void MainWindow::updateBrushPreview()
{
    applyControl();
    dovidUpdate(DOVID_UPDATE_BRUSHCONTROLFIXED);
}

// Reads the shape from the engine's control and not from the combo box, so a caller that has just
// changed the bar must run applyControl first; otherwise the boxes would follow the previous
// shape.
void MainWindow::updateBrushRoundCenter()
{
    CDovidControl* c = AM()->Control();
    const CDovidTool* tool = AM()->Tool();
    // Shape 6 keeps its rounding combo usable whatever TypeRound says, and its check box off. For
    // the other shapes both follow TypeRound together.
    if (c->brushShape == 6) {
        brushRoundCheck->setEnabled(false);
        brushRoundCombo->setEnabled(true);
    } else {
        const bool round = tool->TypeRound(c);
        brushRoundCheck->setEnabled(round);
        brushRoundCombo->setEnabled(round);
    }
    brushFromCenterCheck->setEnabled(tool->TypeCenter(c));
}

// Tool 7 works on the fill bar's controls, tools 9 and 10 share the select bar's, and for other
// indexes nothing is touched. The chosen set then goes through the same rules, so a change to them
// reaches both bars.
void MainWindow::updateShapeToolOptions(int toolIndex)
{
    // This one pointer stands for both bars: while it is null, the select controls are left alone
    // too.
    if (!fillShapeCombo) return;
    const bool fill = toolIndex == 7;
    if (!fill && toolIndex != 9 && toolIndex != 10) return;
    QComboBox* shape = fill ? fillShapeCombo : selectShapeCombo;
    QCheckBox* roundCheck = fill ? fillRoundCheck : selectRoundCheck;
    QComboBox* roundCombo = fill ? fillRoundCombo : selectRoundCombo;
    QCheckBox* center = fill ? fillFromCenterCheck : selectFromCenterCheck;
    QCheckBox* proportion = fill ? fillProportionCheck : selectProportionCheck;
    // Tool 10 uses none of the shape options, so all five controls go off. Since tool 9 shares
    // them, the code below has to set each of the five again, the shape combo included, or they
    // would stay off after a switch from 10 to 9.
    if (toolIndex == 10) {
        for (QWidget* widget :
             std::initializer_list<QWidget*>{shape, roundCheck, roundCombo, center, proportion})
            widget->setEnabled(false);
        return;
    }
    const CDovidTool* tool = AM()->Tool();
    const CDovidControl* control = AM()->Control();
    const bool superEllipse = fill ? tool->IsFillSuperEllipse() : tool->IsSelectSuperEllipse();
    const bool round = tool->TypeRound(control);
    shape->setEnabled(true);
    // A super ellipse needs the amount but not the switch: with superEllipse true and round false,
    // the check box is off and the combo on. Without a super ellipse both simply follow round.
    roundCheck->setEnabled(!superEllipse && round);
    roundCombo->setEnabled(superEllipse || round);
    center->setEnabled(tool->TypeCenter(control));
    proportion->setEnabled(tool->TypeAspect());
}

// The brush and dot bars show one shared switch, so each slot copies its state to the other bar.
// Setting a check box to the state it already has emits no toggled signal, which keeps two
// mirrored slots from calling each other without end.
void MainWindow::onBrushShape(bool checked)
{
    dotShapeCheck->setChecked(checked);
    brushShapeCombo->setEnabled(checked);
    dotShapeCombo->setEnabled(checked);
    updateOptionBrush();
    updateOptionDot();
    applyControl();
    // Has to come after applyControl, because it decides from the shape stored in the control.
    updateBrushRoundCenter();
}

void MainWindow::onDotShape(bool checked)
{
    brushShapeCheck->setChecked(checked);
    brushShapeCombo->setEnabled(checked);
    dotShapeCombo->setEnabled(checked);
    updateOptionDot();
    updateOptionBrush();
    applyControl();
    updateBrushRoundCenter();
}

// Brush and dot share one shape index, so both combo boxes need the same entries in the same
// order. Setting the index a combo box already has emits no change signal, so the mirroring with
// onDotTypeIndex settles after one round.
void MainWindow::onBrushTypeIndex(int index)
{
    dotShapeCombo->setCurrentIndex(index);
    applyControl();
    updateBrushRoundCenter();
}

void MainWindow::onDotTypeIndex(int index)
{
    brushShapeCombo->setCurrentIndex(index);
    applyControl();
    updateBrushRoundCenter();
}

void MainWindow::afterBrushDotTypeIndex()
{
    applyControl();
    updateBrushRoundCenter();
}

namespace {

// The brush in use takes the changed tool settings.
void ReapplyCurrentBrush()
{
    // Both the dock and its list may be absent; the settings are then applied without a brush
    // being set again.
    WidgetBrush* dock = Man()->Brush();
    if (dock && dock->List()) dock->List()->SetCurrentBrush();
}

// With all set, the whole preview is updated; otherwise just the brush and then the view that
// shows it. Without a preview panel nothing happens.
void RedrawBrushPreview(bool all)
{
    WidgetBrushPreview* preview = Man()->BrushPreview();
    if (!preview) return;
    if (all) {
        preview->UpdateAll();
        return;
    }
    preview->UpdateBrush();
    preview->UpdateView();
}

} // namespace

// The brush is set again after applyControl, so that it picks up the new size and not the one
// before.
void MainWindow::onBarDotPxChange(int)
{
    applyControl();
    ReapplyCurrentBrush();
}

void MainWindow::onBarDotAlphaChange(int value)
{
    dotAlphaLabel->setText(CTranslationManager::PercentString255(value));
    applyControl();
    ReapplyCurrentBrush();
}

void MainWindow::onBarDotAAChange(bool)
{
    applyControl();
    ReapplyCurrentBrush();
}

// Just the label changes here: unlike the dot's opacity slot, this one neither applies the
// settings nor sets the brush again.
void MainWindow::onBarFillAlphaChange(int value)
{
    fillAlphaLabel->setText(CTranslationManager::PercentString255(value));
}

void MainWindow::onBarFillLassoToleranceChange(int value)
{
    fillLassoToleranceValueLabel->setText(QString::number(value));
}

void MainWindow::onBarFillLassoAlphaChange(int value)
{
    fillLassoAlphaLabel->setText(CTranslationManager::PercentString255(value));
}

void MainWindow::onFillLassoLeakChanged(bool checked)
{
    fillLassoLeakCombo->setEnabled(checked);
}

void MainWindow::onFillLassoClosed(bool)
{
    updateOptionLasso();
}

void MainWindow::onBarBucketToleranceChange(int value)
{
    bucketToleranceValueLabel->setText(QString::number(value));
}

void MainWindow::onBucketLeakChanged(bool checked)
{
    bucketLeakCombo->setEnabled(checked);
}

void MainWindow::onBarWandToleranceChange(int value)
{
    wandToleranceValueLabel->setText(QString::number(value));
}

void MainWindow::onWandLeakChanged(bool checked)
{
    wandLeakCombo->setEnabled(checked);
}

// Floating content is ended before the layer command starts, so that the command does not run with
// it still pending.
void MainWindow::onDivideAddButton()
{
    endFloating(true);
    onLayerMaterialAddKoma();
}

void MainWindow::onDivideDivButton()
{
    endFloating(true);
    onLayerMaterialDivide();
}

void MainWindow::onBarMoveEach(bool)
{
    endFloating(true);
}

void MainWindow::onBarMoveDetermin()
{
    endFloating(true);
}

namespace {

// With moveUndoEach set, every press first ends the floating state, so each step starts anew;
// without it, successive presses carry on without that break.
void MoveBy(MainWindow* w, int dx, int dy)
{
    if (AM()->Control()->moveUndoEach) w->endFloating(true);
    MainMisc::OnLayerMove1px(dx, dy);
}

} // namespace

// Left and up pass negative offsets, right and down positive ones: with a step of 10, left gives
// (-10, 0) and down gives (0, 10).
void MainWindow::onBarMoveLeft(bool)
{
    MoveBy(this, -getMovePx(), 0);
}

void MainWindow::onBarMoveUp(bool)
{
    MoveBy(this, 0, -getMovePx());
}

void MainWindow::onBarMoveDown(bool)
{
    MoveBy(this, 0, getMovePx());
}

void MainWindow::onBarMoveRight(bool)
{
    MoveBy(this, getMovePx(), 0);
}

void MainWindow::onBarMoveAmount(bool checked)
{
    moveAmountEdit->setEnabled(checked);
}

// Sets the check marks only; the callers store the mode. The array order must match the selectMode
// values 0 to 3, and a kind outside that range would uncheck all four.
void MainWindow::onSelectOp(int kind)
{
    QAction* actions[] = {selectNewAction, selectAddAction, selectSubAction, selectAndAction};
    for (int i = 0; i < 4; ++i)
        actions[i]->setChecked(i == kind);
}

void MainWindow::onSelectNew()
{
    onSelectOp(0);
    AM()->Control()->selectMode = 0;
}

void MainWindow::onSelectAdd()
{
    onSelectOp(1);
    AM()->Control()->selectMode = 1;
}

void MainWindow::onSelectSub()
{
    onSelectOp(2);
    AM()->Control()->selectMode = 2;
}

void MainWindow::onSelectAnd()
{
    onSelectOp(3);
    AM()->Control()->selectMode = 3;
}

// Works like onSelectOp: the array order must match the modes 0 to 4 that SetLiquifyMode stores.
void MainWindow::onLiquifyType(int kind)
{
    QAction* actions[] = {liquifyExpansionAction, liquifyContractionAction, liquifyPushAction,
                          liquifyRotateRightAction, liquifyRotateLeftAction};
    for (int i = 0; i < 5; ++i)
        actions[i]->setChecked(i == kind);
}

void MainWindow::afterOnLiquify()
{
    ReapplyCurrentBrush();
    RedrawBrushPreview(true);
}

namespace {

void SetLiquifyMode(MainWindow* w, int mode)
{
    w->onLiquifyType(mode);
    // Stored before afterOnLiquify, which sets the brush again and redraws the whole preview; the
    // other way round, both would run with the previous mode.
    AM()->Control()->LiquifyBrush()->property.liquify[0] = mode;
    w->afterOnLiquify();
}

} // namespace

void MainWindow::onLiquify0()
{
    SetLiquifyMode(this, 0);
}

void MainWindow::onLiquify1()
{
    SetLiquifyMode(this, 1);
}

void MainWindow::onLiquify2()
{
    SetLiquifyMode(this, 2);
}

void MainWindow::onLiquify3()
{
    SetLiquifyMode(this, 3);
}

void MainWindow::onLiquify4()
{
    SetLiquifyMode(this, 4);
}

void MainWindow::onBarLiquifyValueChange(int value)
{
    liquifyStrengthValueLabel->setText(QString::number(value));
}

// The preview is redrawn on release, while each change on the way updates just the number, so a
// drag does not redraw it at every step.
void MainWindow::onBarLiquifyValueReleased()
{
    RedrawBrushPreview(false);
}

void MainWindow::onLiquifyDone(bool)
{
    endFloating(true);
    updateControl();
}

// The gradient source that draws the current gradient of the list.
constexpr int kGradFillCustom = 3;

// "Custom" draws the current gradient of the list and so opens its editor; any other source hides it.
void MainWindow::onGradFill(int index)
{
    // Runs before the editor is shown or hidden: it copies the list's current gradient into the
    // control and switches the shape and spread boxes off for the custom source. It reads the
    // combo box itself and ignores the index passed.
    updateGradPreview(index);
    if (index == kGradFillCustom)
        ShowDialogGrad();
    else
        HideDialogGrad();
}

void MainWindow::onPathOp0(bool)
{
    AM()->Tool()->SetPathVertex();
}

void MainWindow::onPathOp1(bool)
{
    AM()->Tool()->SetPathLayerSelect();
}
