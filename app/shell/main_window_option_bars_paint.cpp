// The option bars of the painting tools: brush and eraser, dot brush, shape fill, lasso fill, bucket and
// gradient, with the layout and visibility rules of the bars whose controls come and go with a check box.
#include <QAction>
#include <QToolBar>

#include "app/commands/main_misc.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_option_bars_internal.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/ui_icons.h"

using namespace optionbar;

// Creates the controls, lets layoutOptionBrush() place them and hide the optional ones, then
// connects the signals. It must run before buildDotBar(), which copies the shape names out of
// brushShapeCombo.
void MainWindow::buildBrushBar()
{
    brushBar = newOptionBar("BrushBar", true);
    brushBar->setFocusPolicy(Qt::NoFocus);
    const int m = m_labelMargin;

    brushShapeCheck = Check(Trans_StrMain(117), false, true);
    // The combo index is the position in this list and does not follow the ids: index 4 shows text
    // 118 and index 5 shows text 115. The dot bar copies the list in this order, so one index
    // names the same shape on both bars.
    brushShapeCombo = Combo(Texts({111, 112, 113, 114, 118, 115, 119, 301, 116, 302}), 0);
    // The shape controls start disabled because the shape box starts unchecked. This is separate
    // from their visibility, which updateOptionBrush() controls.
    brushShapeCombo->setEnabled(false);
    brushFromCenterCheck = Check(Trans_StrMain(85), false, true);
    brushFromCenterCheck->setEnabled(false);
    brushRoundCheck = Check(Trans_StrMain(22), false);
    brushRoundCheck->setEnabled(false);
    brushRoundCombo = new QComboBox;
    MainMisc::InitRoundCombo(brushRoundCombo);
    brushRoundCombo->setEnabled(false);
    brushRoundPercentLabel = Label(QStringLiteral("%"), m);

    brushSymmetryCheck = Check(Trans_StrMain(205), false, true);
    brushSymmetryCombo = new QComboBox;
    initSymmetryComboBrush(brushSymmetryCombo);
    brushSymmetryCenterButton = Button(Trans_StrMain(207), false, true);

    // One suffix for both texts below, so the anti-alias box and the correction label end with the
    // same words.
    const QString global = QStringLiteral(" ") + Trans_StrKV(2200);
    brushAACheck = Check(Trans_StrMain(20) + global, true);
    brushCorrectionLabel = Label(Trans_StrMain(21) + global, m);
    QStringList latency;
    // Steps of 1 up to 40, then steps of 10 from 50 to 100, which makes 41 + 6 = 47 items. Up to
    // 40 the index equals the value; beyond that the value is 50 + (index - 41) * 10, so index 43
    // stands for 70. Code that needs the number has to read the text or do this conversion.
    for (int i = 0; i <= 40; ++i)
        latency << QString::number(i);
    for (int i = 50; i <= 100; i += 10)
        latency << QString::number(i);
    brushCorrectionCombo = Combo(latency, 0);
    // Above the 47 items in the list, so the popup can show them all without scrolling; Qt's
    // default would show 10.
    brushCorrectionCombo->setMaxVisibleItems(50);
    brushBothZeroCheck = Check(Trans_StrMain(172), false);

    // Has to come after every control exists, since the layout adds them all to the bar and ends
    // by reading the shape and symmetry boxes.
    layoutOptionBrush();
    addToolBar(Qt::TopToolBarArea, brushBar);

    // Connected last on purpose: an empty combo selects its first item as soon as one is inserted
    // and signals that change. With the slots attached earlier, filling the combos would already
    // call onBrushTypeIndex and the symmetry slot while the bar is half built.
    connectNamed(brushShapeCheck, "clicked(bool)", this, "onBrushShape(bool)");
    connectNamed(brushShapeCombo, "currentIndexChanged(int)", this, "onBrushTypeIndex(int)");
    connectNamed(brushSymmetryCheck, "clicked(bool)", this, "onBrushSymmetry(bool)");
    connectNamed(brushSymmetryCombo, "currentIndexChanged(int)", this, "onBrushSymmetryIndex(int)");
    connectNamed(brushSymmetryCenterButton, "clicked(bool)", this, "onBrushSymmetryCenter(bool)");
}

// Places the controls and records the actions that updateOptionBrush() later shows or hides. It
// appends to whatever the bar already holds, so a second call on the same bar would add the
// separators again.
void MainWindow::layoutOptionBrush()
{
    QToolBar* bar = brushBar;
    bar->addWidget(snapLabelBrush);
    for (QAction* a : snapActions())
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(brushShapeCheck);
    // addWidget wraps the control in a QAction and returns it. Inside a toolbar a control is shown
    // or hidden through that action; calling setVisible on the widget itself does not work. So the
    // action is kept for each control that comes and goes, and dropped for those that stay.
    brushShapeComboAction = bar->addWidget(brushShapeCombo);
    brushFromCenterAction = bar->addWidget(brushFromCenterCheck);
    brushRoundCheckAction = bar->addWidget(brushRoundCheck);
    brushRoundComboAction = bar->addWidget(brushRoundCombo);
    brushRoundPercentAction = bar->addWidget(brushRoundPercentLabel);
    bar->addSeparator();
    bar->addWidget(brushSymmetryCheck);
    brushSymmetryComboAction = bar->addWidget(brushSymmetryCombo);
    brushSymmetryCenterAction = bar->addWidget(brushSymmetryCenterButton);
    bar->addSeparator();
    bar->addWidget(brushAACheck);
    bar->addSeparator();
    bar->addWidget(brushCorrectionLabel);
    bar->addWidget(brushCorrectionCombo);
    bar->addSeparator();
    bar->addWidget(brushBothZeroCheck);
    // Both boxes start unchecked, so this first call hides the shape, rounding and symmetry
    // controls before the bar is shown.
    updateOptionBrush();
}

// Reads the two check boxes and sets visibility to match, so it can be called again at any time
// after the layout has stored the actions. It needs those actions to exist, and it does not touch
// the enabled flags set when the bar was built.
void MainWindow::updateOptionBrush()
{
    const bool shape = brushShapeCheck->isChecked();
    // The percent label is part of the group; left out, it would stay on the bar alone when the
    // rounding combo is hidden.
    for (QAction* a : {brushShapeComboAction, brushFromCenterAction, brushRoundCheckAction,
                       brushRoundComboAction, brushRoundPercentAction})
        a->setVisible(shape);
    const bool symmetry = brushSymmetryCheck->isChecked();
    brushSymmetryComboAction->setVisible(symmetry);
    brushSymmetryCenterAction->setVisible(symmetry);
}

// Follows the pattern of the brush bar: create, lay out, register, connect. It needs
// brushShapeCombo to be filled already, because its own shape list is copied from there.
void MainWindow::buildDotBar()
{
    dotBar = newOptionBar("DotBar", true);
    const int m = m_labelMargin;

    dotPixelCombo = Combo({"1", "2", "3"}, 0);
    dotPixelLabel = Label(QStringLiteral("pixel"), m);
    dotShapeCheck = Check(Trans_StrMain(117), false, true);
    dotShapeCombo = new QComboBox;
    dotShapeCombo->setFocusPolicy(Qt::NoFocus);
    dotShapeCombo->clear();
    // Copies the texts in index order, so both bars offer the same shapes at the same indexes. It
    // is a one-time copy: items added to the brush combo later do not appear here.
    for (int i = 0; i < brushShapeCombo->count(); ++i)
        dotShapeCombo->insertItem(dotShapeCombo->count(), brushShapeCombo->itemText(i));
    dotShapeCombo->setEnabled(false);
    dotSymmetryCheck = Check(Trans_StrMain(205), false, true);
    dotSymmetryCombo = new QComboBox;
    initSymmetryComboBrush(dotSymmetryCombo);
    dotSymmetryCenterButton = Button(Trans_StrMain(207), false, true);
    dotOpacityLabel = Label(Trans_StrMain(23), m);
    // Opacity is held on a scale up to 255, so the start value 255 is the "100%" written into the
    // label below. The lowest setting, 3, is a little over 1 percent (3 / 255), so the slider
    // cannot reach full transparency.
    dotAlphaSlider = Slider(3, 255, 255);
    dotAlphaLabel = Label(QStringLiteral("100%"), m);
    // Starts unchecked, unlike the same option on the brush, fill, lasso fill and bucket bars.
    dotAACheck = Check(Trans_StrMain(20), false);

    layoutOptionDot();
    addToolBar(Qt::TopToolBarArea, dotBar);
    setBarControl(TBarControl::DotSize, dotPixelCombo);
    setBarControl(TBarControl::DotAlpha, dotAlphaSlider);
    setBarControl(TBarControl::DotAntiAlias, dotAACheck);

    connectNamed(dotShapeCheck, "clicked(bool)", this, "onDotShape(bool)");
    connectNamed(dotShapeCombo, "currentIndexChanged(int)", this, "onDotTypeIndex(int)");
    connectNamed(dotSymmetryCheck, "clicked(bool)", this, "onDotSymmetry(bool)");
    connectNamed(dotSymmetryCombo, "currentIndexChanged(int)", this, "onDotSymmetryIndex(int)");
    connectNamed(dotSymmetryCenterButton, "clicked(bool)", this, "onDotSymmetryCenter(bool)");
}

// Keeps the actions of the shape combo and of the two symmetry controls, the ones that
// updateOptionDot() hides. The other controls stay visible, so what addWidget returns for them is
// not stored.
void MainWindow::layoutOptionDot()
{
    QToolBar* bar = dotBar;
    bar->addWidget(snapLabelDot);
    for (QAction* a : snapActions())
        bar->addAction(a);
    bar->addSeparator();
    bar->addWidget(dotPixelCombo);
    bar->addWidget(dotPixelLabel);
    bar->addSeparator();
    bar->addWidget(dotShapeCheck);
    dotShapeComboAction = bar->addWidget(dotShapeCombo);
    bar->addSeparator();
    bar->addWidget(dotSymmetryCheck);
    dotSymmetryComboAction = bar->addWidget(dotSymmetryCombo);
    dotSymmetryCenterAction = bar->addWidget(dotSymmetryCenterButton);
    bar->addSeparator();
    bar->addWidget(dotOpacityLabel);
    bar->addWidget(dotAlphaSlider);
    bar->addWidget(dotAlphaLabel);
    bar->addWidget(dotAACheck);
    updateOptionDot();
}

// The shape box governs one control here, the combo, since this bar has no rounding or from-centre
// options. As on the brush bar, the stored actions must exist before the call.
void MainWindow::updateOptionDot()
{
    dotShapeComboAction->setVisible(dotShapeCheck->isChecked());
    const bool symmetry = dotSymmetryCheck->isChecked();
    dotSymmetryComboAction->setVisible(symmetry);
    dotSymmetryCenterAction->setVisible(symmetry);
}

void MainWindow::buildFillBar()
{
    fillBar = newOptionBar("FillBar", false);
    const int m = m_labelMargin;

    fillShapeCombo = new QComboBox;
    fillShapeCombo->setFocusPolicy(Qt::NoFocus);
    // The combo index is the row number: 0 has the plain fill icon, 1 and 2 share the ellipse icon
    // and differ in their text, 3 has the polygon icon. The texts and their order match the
    // selection bar's shape combo, so an index means the same shape in both.
    const std::pair<const char*, int> shapes[] = {{":/images/tool_fill", 34},
                                                  {":/images/tool_fill_ellipse", 35},
                                                  {":/images/tool_fill_ellipse", 301},
                                                  {":/images/tool_fill_polygon", 36}};
    for (const auto& [icon, text] : shapes)
        fillShapeCombo->insertItem(fillShapeCombo->count(), UIIcon(QLatin1String(icon)), Trans_StrMain(text));
    fillGridCheck = Check(Trans_StrMain(123), false);
    fillSymmetryCheck = Check(Trans_StrMain(205), false, true);
    fillSymmetryCombo = new QComboBox;
    // Filled by a different helper than the symmetry combos of the brush and dot bars, so do not
    // assume that an index carries over between them.
    initSymmetryComboShape(fillSymmetryCombo);
    fillSymmetryCenterButton = Button(Trans_StrMain(207), false, true);
    fillAACheck = Check(Trans_StrMain(20), true);
    fillRoundCheck = Check(Trans_StrMain(22), false);
    fillRoundCombo = new QComboBox;
    MainMisc::InitRoundCombo(fillRoundCombo);
    fillFromCenterCheck = Check(Trans_StrMain(85), false);
    fillProportionCheck = Check(Trans_StrMain(86), false);
    fillAlphaSlider = Slider(3, 255, 255);
    fillAlphaLabel = Label(QStringLiteral("100%"), m);

    QToolBar* bar = fillBar;
    bar->addWidget(fillShapeCombo);
    bar->addSeparator();
    bar->addWidget(fillGridCheck);
    bar->addSeparator();
    bar->addWidget(fillSymmetryCheck);
    // The returned actions are not kept, so the symmetry combo and its button stay on this bar
    // whether or not the box is checked.
    bar->addWidget(fillSymmetryCombo);
    bar->addWidget(fillSymmetryCenterButton);
    bar->addSeparator();
    bar->addWidget(fillAACheck);
    bar->addSeparator();
    bar->addWidget(fillRoundCheck);
    bar->addWidget(fillRoundCombo);
    bar->addWidget(Label(QStringLiteral("%"), m));
    bar->addSeparator();
    bar->addWidget(fillFromCenterCheck);
    bar->addWidget(fillProportionCheck);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(23), m));
    bar->addWidget(fillAlphaSlider);
    bar->addWidget(fillAlphaLabel);
    // Takes the remaining width at the end of the bar, so the opacity slider and its label stay
    // next to the controls before them.
    bar->addWidget(Spacer());
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::FillShape, fillShapeCombo);
    setBarControl(TBarControl::FillAlpha, fillAlphaSlider);

    connectNamed(fillSymmetryCheck, "clicked(bool)", this, "onShapeSymmetry(bool)");
    connectNamed(fillSymmetryCombo, "currentIndexChanged(int)", this, "onShapeSymmetryIndex(int)");
    connectNamed(fillSymmetryCenterButton, "clicked(bool)", this, "onShapeSymmetryCenter(bool)");
}

// The controls are created here and placed by layoutOptionFillLasso(), because twelve of them
// appear only while the closed box is checked. That box starts unchecked, so the bar first shows
// just the box itself, the anti-alias box and the opacity controls.
void MainWindow::buildFillLassoBar()
{
    fillLassoBar = newOptionBar("FillLassoBar", false);
    const int m = m_labelMargin;

    fillLassoClosedCheck = Check(Trans_StrMain(211), false);
    fillLassoReferenceLabel = Label(Trans_StrMain(24), m);
    fillLassoReferenceCombo = Combo(ReferenceItems(), 0);
    fillLassoTargetCombo = Combo(Texts({212, 213, 214, 215}), 0);
    fillLassoToleranceLabel = Label(Trans_StrMain(162), m);
    // Starts at its minimum of 1, which the value label below repeats as fixed text; change the
    // two together.
    fillLassoToleranceSlider = Slider(1, 254, 1);
    fillLassoToleranceValueLabel = Label(QStringLiteral("1"), m);
    fillLassoNarrowCheck = Check(Trans_StrMain(219), true);
    fillLassoLeakCheck = Check(QString(), false, true);
    fillLassoLeakCheck->setText(Trans_StrMain(160));
    fillLassoLeakCombo = Combo(LeakItems(), 1, true);
    fillLassoExpandLabel = Label(Trans_StrMain(27), m);
    fillLassoExpandCombo = Combo(ExpandItems(), 3);
    fillLassoPixelLabel = Label(QStringLiteral("pixel"), m);
    fillLassoAACheck = Check(Trans_StrMain(20), true);
    fillLassoOpacityLabel = Label(Trans_StrMain(23), m);
    fillLassoAlphaSlider = Slider(3, 255, 255);
    fillLassoAlphaLabel = Label(QStringLiteral("100%"), m);
    fillLassoSpacer = Spacer();

    layoutOptionFillLasso();
    addToolBar(Qt::TopToolBarArea, fillLassoBar);
    setBarControl(TBarControl::FillLassoTolerance, fillLassoToleranceSlider);
    setBarControl(TBarControl::FillLassoAlpha, fillLassoAlphaSlider);
    setBarControl(TBarControl::FillLassoLeak, fillLassoLeakCheck);

    connectNamed(fillLassoClosedCheck, "clicked(bool)", this, "onFillLassoClosed(bool)");
}

// Adds the always visible box first, then the optional group, then the anti-alias and opacity
// controls, and finally hides the group if the box is unchecked. All the pointers must have been
// set by buildFillLassoBar().
void MainWindow::layoutOptionFillLasso()
{
    QToolBar* bar = fillLassoBar;
    bar->addWidget(fillLassoClosedCheck);
    // The order here is the order on the bar. Labels are listed with the controls they describe,
    // so that they come and go together.
    QWidget* group[] = {fillLassoReferenceLabel, fillLassoReferenceCombo,  fillLassoTargetCombo,
                        fillLassoToleranceLabel, fillLassoToleranceSlider, fillLassoToleranceValueLabel,
                        fillLassoNarrowCheck,    fillLassoLeakCheck,       fillLassoLeakCombo,
                        fillLassoExpandLabel,    fillLassoExpandCombo,     fillLassoPixelLabel};
    // The loop is bounded by the member array and not by the local one, so fillLassoGroupActions
    // must have exactly as many slots as group has entries, twelve here. More slots would read
    // past the end of group; fewer would leave the last controls off the bar. Adding a control
    // means changing both.
    for (size_t i = 0; i < fillLassoGroupActions.size(); ++i)
        fillLassoGroupActions[i] = bar->addWidget(group[i]);
    bar->addSeparator();
    bar->addWidget(fillLassoAACheck);
    bar->addSeparator();
    bar->addWidget(fillLassoOpacityLabel);
    bar->addWidget(fillLassoAlphaSlider);
    bar->addWidget(fillLassoAlphaLabel);
    bar->addWidget(fillLassoSpacer);
    updateOptionLasso();
}

// Shows or hides the twelve stored actions as one unit. It relies on the layout having filled
// every slot, since each pointer is used without a test.
void MainWindow::updateOptionLasso()
{
    const bool closed = fillLassoClosedCheck->isChecked();
    for (QAction* a : fillLassoGroupActions)
        a->setVisible(closed);
}

// Uses the same choices and start values as the lasso fill group: first reference, tolerance 1,
// expansion "0", leak "++". Here they are always visible, so no actions are stored and the layout
// needs no method of its own.
void MainWindow::buildBucketBar()
{
    bucketBar = newOptionBar("BucketBar", false);
    const int m = m_labelMargin;

    bucketReferenceCombo = Combo(ReferenceItems(), 0);
    bucketToleranceSlider = Slider(1, 254, 1);
    bucketToleranceValueLabel = Label(QStringLiteral("1"), m);
    bucketEraseCheck = Check(Trans_StrMain(165), false);
    bucketAACheck = Check(Trans_StrMain(20), true);
    bucketExpandCombo = Combo(ExpandItems(), 3);
    bucketLeakCheck = Check(QString(), false, true);
    // The leak box and its combo both take keyboard focus, while the other controls built for this
    // bar refuse it.
    bucketLeakCheck->setText(Trans_StrMain(160));
    bucketLeakCombo = Combo(LeakItems(), 1, true);

    QToolBar* bar = bucketBar;
    bar->addWidget(Label(Trans_StrMain(24), m));
    bar->addWidget(bucketReferenceCombo);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(162), m));
    bar->addWidget(bucketToleranceSlider);
    bar->addWidget(bucketToleranceValueLabel);
    bar->addSeparator();
    bar->addWidget(bucketEraseCheck);
    bar->addSeparator();
    bar->addWidget(bucketAACheck);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(27), m));
    bar->addWidget(bucketExpandCombo);
    bar->addWidget(Label(QStringLiteral("pixel"), m));
    bar->addSeparator();
    bar->addWidget(bucketLeakCheck);
    bar->addWidget(bucketLeakCombo);
    addToolBar(Qt::TopToolBarArea, bar);
    setBarControl(TBarControl::BucketTolerance, bucketToleranceSlider);
    setBarControl(TBarControl::BucketLeak, bucketLeakCheck);
}

void MainWindow::buildGradBar()
{
    gradBar = newOptionBar("GradBar", false);
    const int m = m_labelMargin;

    // Each of the three combos starts at its first entry, and the position in the id list is the
    // index that a reader of the combo gets, so reordering ids changes the meaning of an index.
    gradFillCombo = Combo(Texts({32, 33, 163, 164}), 0);
    gradShapeCombo = Combo(Texts({30, 31}), 0);
    gradSpreadCombo = Combo(Texts({137, 138, 139}), 0);
    // Created without a parent; the bar becomes its parent, and so its owner, when it is added
    // below.
    gradPreview = new WidgetGrad(nullptr);
    gradGridCheck = Check(Trans_StrMain(123), false);

    QToolBar* bar = gradBar;
    bar->addWidget(Label(Trans_StrMain(29), m));
    bar->addWidget(gradFillCombo);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(28), m));
    bar->addWidget(gradShapeCombo);
    bar->addSeparator();
    bar->addWidget(Label(Trans_StrMain(136), m));
    bar->addWidget(gradSpreadCombo);
    bar->addSeparator();
    bar->addWidget(gradPreview);
    bar->addSeparator();
    bar->addWidget(gradGridCheck);
    addToolBar(Qt::TopToolBarArea, bar);

    // Registered only after all three combos exist, with a separate id for fill kind, shape and
    // spread.
    setBarControl(TBarControl::GradKind, gradFillCombo);
    setBarControl(TBarControl::GradShape, gradShapeCombo);
    setBarControl(TBarControl::GradSpread, gradSpreadCombo);
}
