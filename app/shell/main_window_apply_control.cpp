// The option bars as the store of the tool settings: applyControl copies every control into the shared tool
// settings on each refresh tick and after the option slots that need it at once; the snap actions follow
// the ruler kind; and the move bar's arrow step.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/ui_draw.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/ruler.h"

using namespace vesk;

namespace {

// The corner roundness of an editable percentage combo: the text as a decimal integer over 100, 0 when it
// is not an integer.
double Roundness(const QComboBox* combo)
{
    // toInt() takes the whole text or nothing: "75" gives 0.75, while "75%" or an empty box clears
    // ok and ends as 0.
    bool ok = false;
    const int percent = combo->currentText().toInt(&ok, 10);
    return ok ? percent / 100.0 : 0.0;
}

// The leak setting of a check and combo pair: the combo's row, turned into a value, counts only
// while the check is on. Clearing the check stores 0 and leaves the chosen row in place for later.
int Leak(const QCheckBox* check, const QComboBox* combo)
{
    return check->isChecked() ? CDovidControl::LeakIndexToValue(combo->currentIndex()) : 0;
}

} // namespace

// The copy runs one way, from controls to settings. A value written straight into one of the
// fields set here lasts only until the next call, so code that wants to change such a setting must
// change its control.
void MainWindow::applyControl()
{
    // This one null test stands for all the controls below, which are used untested. They must
    // therefore all exist once brushShapeCheck does.
    if (!brushShapeCheck) return;
    CDovidControl* c = AM()->Control();
    const CDovidTool* tool = AM()->Tool();

    c->SetBrushShapeIndex(brushShapeCheck->isChecked(), brushShapeCombo->currentIndex());
    // Has to follow SetBrushShapeIndex, so that the shape stays off while a select tool is on. The
    // controls keep their state, and the next call with another tool copies them again.
    if (tool->IsSelect()) {
        c->brushShape = 0;
        c->brushShapeAspect = false;
    }
    c->brushCorrection = CDovidUI::BrushLatencyIndexToValue_Global(brushCorrectionCombo->currentIndex());
    c->brushAA = brushAACheck->isChecked();
    c->brushBothZero = brushBothZeroCheck->isChecked();
    // A partly checked box counts as off here, whereas isChecked() would report it as on.
    c->brushShapeRound = brushRoundCheck->checkState() == Qt::Checked;
    c->brushShapeRoundness = Roundness(brushRoundCombo);
    c->brushShapeCenter = brushFromCenterCheck->isChecked();

    CBrushInfo* dot = c->DotBrush();
    // Row 0 stands for size 1, so row 2 gives 3.
    dot->dotSize = dotPixelCombo->currentIndex() + 1;
    // Turns the slider's value into a fraction: 255 gives 1.0 and 51 gives 0.2.
    dot->alpha = dotAlphaSlider->value() / 255.0;
    dot->property.mode = dotAACheck->isChecked() ? 1 : 2;

    CBrushInfo* liquify = c->LiquifyBrush();
    liquify->liquifyKeep = liquifyFixedCheck->isChecked() ? 1 : 0;
    liquify->property.liquify[1] = liquifyStrengthSlider->value();

    c->selectAA = selectAACheck->isChecked();
    c->selectRound = selectRoundCheck->isChecked();
    c->selectRoundness = Roundness(selectRoundCombo);
    c->selectCenter = selectFromCenterCheck->isChecked();
    c->selectAspect = selectProportionCheck->isChecked();

    c->wandReference = wandReferenceCombo->currentIndex();
    c->wandThreshold = wandToleranceSlider->value();
    c->wandAA = wandAACheck->isChecked();
    // Row 3 is the neutral one: row 0 gives -3, row 3 gives 0 and row 5 gives 2. Adding or
    // removing rows at the top of the combo shifts every value; the bucket and the fill lasso
    // count the same way.
    c->wandExtend = wandExpandCombo->currentIndex() - 3;
    c->wandLeak = Leak(wandLeakCheck, wandLeakCombo);

    c->selectPenAA = selectPenAACheck->isChecked();

    c->fillOpacity = fillAlphaSlider->value();
    c->fillAA = fillAACheck->isChecked();
    c->fillRound = fillRoundCheck->isChecked();
    c->fillRoundness = Roundness(fillRoundCombo);
    c->fillCenter = fillFromCenterCheck->isChecked();
    c->fillAspect = fillProportionCheck->isChecked();

    c->bucketReference = bucketReferenceCombo->currentIndex();
    c->bucketThreshold = bucketToleranceSlider->value();
    c->bucketTransparent = bucketEraseCheck->isChecked();
    c->bucketAA = bucketAACheck->isChecked();
    c->bucketExtend = bucketExpandCombo->currentIndex() - 3;
    c->bucketLeak = Leak(bucketLeakCheck, bucketLeakCombo);

    // The closed check decides which other lasso controls can be used. Disabled ones are still
    // copied below, so their settings keep the values shown.
    const bool closed = fillLassoClosedCheck->isChecked();
    c->fillLassoClosed = closed;
    for (QWidget* w : std::initializer_list<QWidget*>{fillLassoReferenceCombo, fillLassoTargetCombo,
                                                      fillLassoToleranceSlider, fillLassoNarrowCheck,
                                                      fillLassoLeakCheck, fillLassoExpandCombo})
        w->setEnabled(closed);
    // Kept out of the loop because it needs two conditions: with closed on and the leak check off,
    // it stays disabled.
    fillLassoLeakCombo->setEnabled(closed && fillLassoLeakCheck->isChecked());
    // A combo with no current row reports -1, which the clamp turns into 0 before the cast.
    c->fillLassoClosedKind = TFillLassoClosed(std::clamp(fillLassoTargetCombo->currentIndex(), 0, 3));
    c->fillLassoReference = fillLassoReferenceCombo->currentIndex();
    c->fillLassoThreshold = fillLassoToleranceSlider->value();
    c->fillLassoAA = fillLassoAACheck->isChecked();
    c->fillLassoExtend = fillLassoExpandCombo->currentIndex() - 3;
    c->fillLassoOpacity = fillLassoAlphaSlider->value();
    c->fillLassoNarrow = fillLassoNarrowCheck->isChecked();
    c->fillLassoLeak = Leak(fillLassoLeakCheck, fillLassoLeakCombo);

    c->gradOption = gradFillCombo->currentIndex();
    c->gradType = TGradType(gradShapeCombo->currentIndex());
    c->gradSpread = TGradSpread(gradSpreadCombo->currentIndex());

    c->moveUndoEach = moveEachCheck->isChecked();
    c->moveLayerPick = moveSelectLayerCheck->isChecked();

    c->divGapX = divideXSpin->value();
    c->divGapY = divideYSpin->value();
    c->divUnitX = divideUnitXCombo->currentIndex();
    c->divUnitY = divideUnitYCombo->currentIndex();

    c->spoitSource = spoitReferenceCombo->currentIndex();
    // The two ignore checks can be used only with reference row 0, yet their state is stored for
    // the other rows too.
    const bool canvasReference = spoitReferenceCombo->currentIndex() == 0;
    spoitIgnoreLayerColorCheck->setEnabled(canvasReference);
    spoitIgnoreDraftCheck->setEnabled(canvasReference);
    c->spoitIgnoreLayerColor = spoitIgnoreLayerColorCheck->isChecked();
    c->spoitIgnoreDraft = spoitIgnoreDraftCheck->isChecked();
    c->spoitTransparent = spoitTransparentCheck->isChecked();
    c->spoitDrag = spoitDragCheck->isChecked();
    c->spoitRadius = spoitAverageCombo->currentIndex();

    c->pathIgnoreDraft = pathIgnoreDraftCheck->isChecked();
    c->pathSameFrame = pathFrameLayerCheck->isChecked();

    // Each grid check counts only while its own tool is on, and the fill one only for modes 0 to
    // 3. With fillMode 4, a checked fillGridCheck gives no grid.
    const bool shapeFill = tool->IsFill() && tool->fillMode >= 0 && tool->fillMode <= 3;
    const bool grid = (shapeFill && fillGridCheck->isChecked()) ||
                      (tool->IsSelect() && selectGridCheck->isChecked()) ||
                      (tool->IsGrad() && gradGridCheck->isChecked());
    // Set on each call, also to none, so that changing to a tool without a grid drops the earlier
    // shape.
    AM()->Align()->SetShape(grid ? CDovidAlign::ShapeGridValue : CDovidAlign::ShapeNoneValue);
}

// The ruler kind is used directly as an index, so snapActions() must list its actions in the order
// of the kinds, with at least ten entries. setChecked() does not emit triggered(), so slots linked
// to that signal do not run from here.
void MainWindow::applySnapButton()
{
    const std::vector<QAction*> actions = snapActions();
    if (!actions[0]) return;
    const int kind = AM()->Align()->Brush();
    // A kind outside 0 to 9 leaves the present check mark as it is.
    if (kind >= 0 && kind <= 9) actions[size_t(kind)]->setChecked(true);
}

int MainWindow::getMovePx()
{
    if (!moveAmountCheck || !moveAmountCheck->isChecked()) return 1;
    bool ok = false;
    const int step = moveAmountEdit->text().toInt(&ok, 10);
    // Typing 0 gives 1, 20000 gives 10000, and text that is no integer gives 1.
    return ok ? std::clamp(step, 1, 10000) : 1;
}
