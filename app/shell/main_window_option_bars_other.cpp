// The option bars of the tools that move, select, divide, pick or deform: move, panel divide, selection,
// magic wand, select pen, text, eyedropper, liquify, path operation, and the empty bar of the hand tool.
#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>

#include "app/commands/main_misc.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_option_bars_internal.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"

using namespace optionbar;

namespace {

QAction* BarAction(QObject* parent, const char* icon, int tip, bool checkable, bool checked)
{
    QAction* a = CreateAction(QLatin1String(icon), QString(), parent, true);
    a->setToolTip(Trans_StrMain(tip));
    // Checkable goes first because a checked state only shows on an action that is checkable. For
    // the four move arrows both flags are false, so they act as plain push buttons; the selection
    // and liquify modes pass true and keep their state.
    a->setCheckable(checkable);
    a->setChecked(checked);
    return a;
}

// Values run from 1 to 100, so a gap of zero cannot be entered. The range is set before the value
// because a spin box clamps a value to the range it has at that moment: its default range ends at
// 99, so a start value of 100 would be cut to 99 if the two calls were swapped.
QSpinBox* GapSpin(int value)
{
    auto* spin = new QSpinBox;
    spin->setRange(1, 100);
    spin->setSingleStep(1);
    spin->setValue(value);
    spin->setFocusPolicy(Qt::NoFocus);
    return spin;
}

// Radio buttons with the same parent exclude each other, so a pair becomes exclusive once both
// have been added to the same bar. Pass checked as true for one button of a group. Unlike the
// shared builders, this one leaves the focus policy at Qt's default.
QRadioButton* Radio(const QString& text, bool checked)
{
    auto* radio = new QRadioButton(text);
    radio->setChecked(checked);
    return radio;
}

} // namespace

// Works in three stages: create the controls with their start states, place them from left to
// right, then connect them. Because the connections come last, setting the start states runs no
// slot. Signals and slots are named by strings, so the compiler does not notice a renamed slot;
// the string and the slot have to be changed together.
void MainWindow::buildMoveBar()
{
    moveBar = newOptionBar("MoveBar", false);

    moveEachCheck = Check(Trans_StrMain(170), false);
    moveDetermineButton = Button(Trans_StrMain(171), false);
    moveSelectLayerCheck = Check(Trans_StrMain(73), false);
    moveLeftAction = BarAction(this, ":/images/move_left", 174, false, false);
    moveUpAction = BarAction(this, ":/images/move_up", 175, false, false);
    moveDownAction = BarAction(this, ":/images/move_down", 176, false, false);
    moveRightAction = BarAction(this, ":/images/move_right", 177, false, false);
    moveAmountCheck = Check(Trans_StrMain(178), false);
    moveAmountEdit = new QLineEdit(QStringLiteral("10"));
    // Starts disabled to match the unchecked box created just above; the box reports its new state
    // to onBarMoveAmount(bool).
    moveAmountEdit->setEnabled(false);
    moveAmountEdit->setMaximumWidth(vesk::CDovid::MagInt(64));

    QToolBar* bar = moveBar;
    bar->addWidget(moveEachCheck);
    bar->addWidget(moveDetermineButton);
    bar->addSeparator();
    bar->addWidget(moveSelectLayerCheck);
    bar->addSeparator();
    bar->addWidget(new QLabel(Trans_StrMain(173)));
    // The list order is the order on the bar: left, up, down, right.
    for (QAction* a : {moveLeftAction, moveUpAction, moveDownAction, moveRightAction})
        bar->addAction(a);
    bar->addWidget(moveAmountCheck);
    bar->addWidget(moveAmountEdit);
    bar->addWidget(new QLabel(QStringLiteral(" px")));
    addToolBar(Qt::TopToolBarArea, bar);

    // clicked(bool) comes from a click and not from setChecked, so code that changes the box
    // itself does not run the slot.
    connectNamed(moveEachCheck, "clicked(bool)", this, "onBarMoveEach(bool)");
    // pressed() fires as the mouse button goes down, without waiting for the release, and carries
    // no argument, so the slot takes none either.
    connectNamed(moveDetermineButton, "pressed()", this, "onBarMoveDetermin()");
    connectNamed(moveLeftAction, "triggered(bool)", this, "onBarMoveLeft(bool)");
    connectNamed(moveUpAction, "triggered(bool)", this, "onBarMoveUp(bool)");
    connectNamed(moveDownAction, "triggered(bool)", this, "onBarMoveDown(bool)");
    connectNamed(moveRightAction, "triggered(bool)", this, "onBarMoveRight(bool)");
    connectNamed(moveAmountCheck, "clicked(bool)", this, "onBarMoveAmount(bool)");
}

void MainWindow::buildDivideBar()
{
    divideBar = newOptionBar("DivideBar", false);

    divideXSpin = GapSpin(2);
    // Index 1 is "mm", so with the spin values the bar opens at 2 mm for X and 6 mm for Y. Both
    // unit combos use the same order, 0 for pixel and 1 for mm.
    divideUnitXCombo = Combo({"pixel", "mm"}, 1);
    divideYSpin = GapSpin(6);
    divideUnitYCombo = Combo({"pixel", "mm"}, 1);
    // Both buttons start disabled. They are passed to setBarControl by id at the end of the
    // method, which has to come after they are created.
    divideAddButton = Button(Trans_StrMain(84), false);
    divideDivButton = Button(Trans_StrMain(99), false);

    QToolBar* bar = divideBar;
    bar->addWidget(new QLabel(Trans_StrMain(82)));
    bar->addWidget(divideXSpin);
    bar->addWidget(divideUnitXCombo);
    bar->addSeparator();
    bar->addWidget(new QLabel(Trans_StrMain(83)));
    bar->addWidget(divideYSpin);
    bar->addWidget(divideUnitYCombo);
    bar->addSeparator();
    bar->addWidget(divideAddButton);
    bar->addWidget(divideDivButton);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::DivideAdd, divideAddButton);
    setBarControl(TBarControl::DivideDivide, divideDivButton);
}

// Also creates the four mode actions that buildWandBar puts on its own bar, so this method has to
// run before that one.
void MainWindow::buildSelectBar()
{
    selectBar = newOptionBar("SelectBar", false);
    const int m = m_labelMargin;

    selectShapeCombo = new QComboBox;
    selectShapeCombo->setFocusPolicy(Qt::NoFocus);
    // The row order becomes the combo index: 0 has the select icon, 1 and 2 share the ellipse icon
    // and differ only in their text, and 3 has the polygon icon. A row inserted in the middle
    // would shift the index of those after it, so code that reads the index would have to change
    // too.
    const std::pair<const char*, int> shapes[] = {{":/images/tool_select", 34},
                                                  {":/images/tool_select_ellipse", 35},
                                                  {":/images/tool_select_ellipse", 301},
                                                  {":/images/tool_select_polygon", 36}};
    for (const auto& [icon, text] : shapes)
        selectShapeCombo->insertItem(selectShapeCombo->count(), UIIcon(QLatin1String(icon)),
                                     Trans_StrMain(text));
    // The "new" mode is the one that starts checked; the other three start unchecked, so exactly
    // one mode is on when the bar first appears.
    selectNewAction = BarAction(this, ":/images/select_new", 221, true, true);
    selectAddAction = BarAction(this, ":/images/select_add", 222, true, false);
    selectSubAction = BarAction(this, ":/images/select_sub", 223, true, false);
    selectAndAction = BarAction(this, ":/images/select_and", 224, true, false);
    selectGridCheck = Check(Trans_StrMain(123), false);
    selectAACheck = Check(Trans_StrMain(20), true);
    selectRoundCheck = Check(Trans_StrMain(22), false);
    selectRoundCombo = new QComboBox;
    MainMisc::InitRoundCombo(selectRoundCombo);
    selectFromCenterCheck = Check(Trans_StrMain(85), false);
    selectProportionCheck = Check(Trans_StrMain(86), false);
    selectDeselectButton = Button(Trans_StrMain(122), true);
    selectTransformButton = Button(Trans_StrMain(190), true);
    selectFreeButton = Button(Trans_StrMain(191), true);
    selectMeshButton = Button(Trans_StrMain(192), true);

    QToolBar* bar = selectBar;
    bar->addWidget(selectShapeCombo);
    bar->addSeparator();
    for (QAction* a : {selectNewAction, selectAddAction, selectSubAction, selectAndAction})
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(selectGridCheck);
    bar->addWidget(selectAACheck);
    bar->addSeparator();
    bar->addWidget(selectRoundCheck);
    bar->addWidget(selectRoundCombo);
    bar->addWidget(Label(QStringLiteral("%"), m));
    bar->addSeparator();
    bar->addWidget(selectFromCenterCheck);
    bar->addWidget(selectProportionCheck);
    bar->addSeparator();
    bar->addWidget(selectDeselectButton);
    bar->addSeparator();
    bar->addWidget(selectTransformButton);
    bar->addWidget(selectFreeButton);
    bar->addWidget(selectMeshButton);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::SelectShape, selectShapeCombo);
    setBarControl(TBarControl::SelectNew, selectNewAction);
    setBarControl(TBarControl::SelectAdd, selectAddAction);
    setBarControl(TBarControl::SelectSub, selectSubAction);
    setBarControl(TBarControl::SelectAnd, selectAndAction);

    // The wand and select pen bars connect their own deselect buttons to this same slot, so a
    // change to onSelectDeselect() affects three bars.
    connectNamed(selectDeselectButton, "pressed()", this, "onSelectDeselect()");
    connectNamed(selectTransformButton, "pressed()", this, "onSelectTransformTransform()");
    connectNamed(selectFreeButton, "pressed()", this, "onSelectTransformFree()");
    connectNamed(selectMeshButton, "pressed()", this, "onSelectTransformMesh()");
}

// Needs selectNewAction and its three companions from buildSelectBar; called earlier, it would add
// actions that do not exist yet.
void MainWindow::buildWandBar()
{
    wandBar = newOptionBar("WandBar", false);
    const int m = m_labelMargin;

    wandReferenceCombo = Combo(ReferenceItems(), 0);
    wandToleranceSlider = Slider(1, 254, 1);
    // The text is written by hand to match the slider's start value of 1, because no slot has run
    // at this point to fill it in. Change both together.
    wandToleranceValueLabel = Label(QStringLiteral("1"), m);
    wandAACheck = Check(Trans_StrMain(20), true);
    wandExpandCombo = Combo(ExpandItems(), 3);
    wandLeakCheck = Check(QString(), false, true);
    wandLeakCheck->setText(Trans_StrMain(160));
    wandLeakCombo = Combo(LeakItems(), 1, true);
    wandDeselectButton = Button(Trans_StrMain(122), true);

    QToolBar* bar = wandBar;
    // These are the same QAction objects as on the selection bar, not copies. A toolbar does not
    // own an action added this way, and an action can sit on several bars, so a mode checked on
    // one bar also shows as checked on the other.
    for (QAction* a : {selectNewAction, selectAddAction, selectSubAction, selectAndAction})
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(24), m));
    bar->addWidget(wandReferenceCombo);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(162), m));
    bar->addWidget(wandToleranceSlider);
    bar->addWidget(wandToleranceValueLabel);
    bar->addSeparator();
    bar->addWidget(wandAACheck);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(27), m));
    bar->addWidget(wandExpandCombo);
    bar->addWidget(Label(QStringLiteral("pixel"), m));
    bar->addSeparator();
    bar->addWidget(wandLeakCheck);
    bar->addWidget(wandLeakCombo);
    bar->addSeparator();
    bar->addWidget(wandDeselectButton);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::WandTolerance, wandToleranceSlider);
    setBarControl(TBarControl::WandLeak, wandLeakCheck);

    connectNamed(wandDeselectButton, "pressed()", this, "onSelectDeselect()");
}

// The snap actions are one set that the brush and dot brush bars show too, while the label in
// front of them is separate for each bar: an action can appear on many bars, but a widget has only
// one parent. The label and the snap actions must exist before this runs.
void MainWindow::buildSelectPenBar()
{
    selectPenBar = newOptionBar("SelectPenBar", true);
    selectPenBar->setFocusPolicy(Qt::NoFocus);

    selectPenAACheck = Check(Trans_StrMain(20), true);
    selectPenDeselectButton = Button(Trans_StrMain(122), true);

    QToolBar* bar = selectPenBar;
    bar->addWidget(snapLabelSelectPen);
    for (QAction* a : snapActions())
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(selectPenAACheck);
    bar->addSeparator();
    bar->addWidget(selectPenDeselectButton);
    addToolBar(Qt::TopToolBarArea, bar);

    connectNamed(selectPenDeselectButton, "pressed()", this, "onSelectDeselect()");
}

// The check box is the only control and starts checked; it is added straight to the bar and
// becomes its child.
void MainWindow::buildTextBar()
{
    textBar = newOptionBar("TextBar", false);
    textAACheck = Check(Trans_StrMain(20), true);
    textBar->addWidget(textAACheck);
    addToolBar(Qt::TopToolBarArea, textBar);
}

void MainWindow::buildSpoitBar()
{
    spoitBar = newOptionBar("SpoitBar", false);
    const int m = m_labelMargin;

    // Uses the first two ids of ReferenceItems(), so indexes 0 and 1 show the same texts as in the
    // other reference combos, and there is no index 2.
    spoitReferenceCombo = Combo(Texts({425, 426}), 0);
    // The four check boxes of this bar pass true for focus, so unlike the two combos they can take
    // the keyboard from the canvas when clicked.
    spoitIgnoreLayerColorCheck = Check(Trans_StrMain(124), false, true);
    spoitIgnoreDraftCheck = Check(Trans_StrMain(125), false, true);
    spoitTransparentCheck = Check(Trans_StrMain(300), false, true);
    spoitDragCheck = Check(Trans_StrMain(440), false, true);
    spoitAverageCombo = Combo(Texts({127, 128, 129}), 0);

    QToolBar* bar = spoitBar;
    bar->addWidget(Label(Trans_StrMain(24), m));
    bar->addWidget(spoitReferenceCombo);
    bar->addSeparator();
    bar->addWidget(spoitIgnoreLayerColorCheck);
    bar->addSeparator();
    bar->addWidget(spoitIgnoreDraftCheck);
    bar->addSeparator();
    bar->addWidget(spoitTransparentCheck);
    bar->addSeparator();
    bar->addWidget(spoitDragCheck);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(126), m));
    bar->addWidget(spoitAverageCombo);
    addToolBar(Qt::TopToolBarArea, bar);
}

void MainWindow::buildLiquifyBar()
{
    liquifyBar = newOptionBar("LiquifyBar", false);

    // Expansion is the mode that starts checked. The five actions are created, placed and
    // registered as Liquify0 to Liquify4 in one order: expansion, contraction, push, rotate right,
    // rotate left. Note that right is 3 and left is 4.
    liquifyExpansionAction = BarAction(this, ":/images/tool_liquify_expansion", 240, true, true);
    liquifyContractionAction = BarAction(this, ":/images/tool_liquify", 241, true, false);
    liquifyPushAction = BarAction(this, ":/images/tool_liquify_push", 242, true, false);
    liquifyRotateRightAction = BarAction(this, ":/images/tool_liquify_right", 243, true, false);
    liquifyRotateLeftAction = BarAction(this, ":/images/tool_liquify_left", 244, true, false);
    // Takes keyboard focus, unlike the tolerance and opacity sliders of the other bars. The label
    // below repeats the start value 50 as text, so the two have to be changed together.
    liquifyStrengthSlider = Slider(1, 100, 50, true);
    liquifyStrengthValueLabel = new QLabel(QStringLiteral("50"));
    liquifyFixedCheck = Check(Trans_StrMain(231), false);
    liquifyFixButton = Button(Trans_StrMain(232), true, true);

    QToolBar* bar = liquifyBar;
    for (QAction* a : {liquifyExpansionAction, liquifyContractionAction, liquifyPushAction,
                       liquifyRotateRightAction, liquifyRotateLeftAction})
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(new QLabel(Trans_StrMain(230)));
    bar->addWidget(liquifyStrengthSlider);
    bar->addWidget(liquifyStrengthValueLabel);
    bar->addSeparator();
    bar->addWidget(liquifyFixedCheck);
    bar->addWidget(liquifyFixButton);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::Liquify0, liquifyExpansionAction);
    setBarControl(TBarControl::Liquify1, liquifyContractionAction);
    setBarControl(TBarControl::Liquify2, liquifyPushAction);
    setBarControl(TBarControl::Liquify3, liquifyRotateRightAction);
    setBarControl(TBarControl::Liquify4, liquifyRotateLeftAction);
    setBarControl(TBarControl::LiquifyStrength, liquifyStrengthSlider);
    setBarControl(TBarControl::LiquifyFix, liquifyFixButton);
}

void MainWindow::buildPathBar()
{
    pathBar = newOptionBar("PathBar", false);

    // The two buttons are created without a parent and become exclusive when the bar adopts both.
    // The vertex button is checked, so the bar starts in the mode registered as PathOp0; the layer
    // button is PathOp1.
    pathOpVertexRadio = Radio(Trans_StrMain(320), true);
    pathOpLayerRadio = Radio(Trans_StrMain(321), false);
    // Starts checked, while the box with the same text on the eyedropper bar starts unchecked; the
    // two are separate controls with separate states.
    pathIgnoreDraftCheck = Check(Trans_StrMain(125), true, true);
    pathFrameLayerCheck = Check(Trans_StrMain(270), false, true);

    QToolBar* bar = pathBar;
    bar->addWidget(pathOpVertexRadio);
    bar->addWidget(pathOpLayerRadio);
    bar->addSeparator();
    bar->addWidget(pathIgnoreDraftCheck);
    bar->addSeparator();
    bar->addWidget(pathFrameLayerCheck);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::PathOp0, pathOpVertexRadio);
    setBarControl(TBarControl::PathOp1, pathOpLayerRadio);
}

// Holds a single label and no settings. The pointer is kept in nullLabel, so the text can be
// replaced later without rebuilding the bar.
void MainWindow::buildNullBar()
{
    nullBar = newOptionBar("NullBar", false);
    nullLabel = new QLabel(Trans_StrMain(37));
    nullBar->addWidget(nullLabel);
    addToolBar(Qt::TopToolBarArea, nullBar);
}
