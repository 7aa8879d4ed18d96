/*
 * Drives a real MainWindow through its tool bar, tool actions and option bars, and checks what
 * arrives in the widgets and in the engine's tool settings. Each test gets its own window from the
 * fixture, but the state reached through AM(), Trans() and CDovid is shared by all windows, so
 * tests put back what they change there. Control runs two ways: signals of clicked widgets reach
 * window slots at once, while applyControl reads the widgets and writes the settings in one go.
 * updateControl goes the other way and sets enabled states from the open document. Tests therefore
 * call applyControl or updateControl explicitly wherever the result depends on it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/command/layer_move.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// Fixture owning one window per test. The tool, the grid flag and the move mode live outside the
// window and would carry over into the next test, so the destructor resets them; a test that
// leaves other shared state changed has to restore it itself.
class MainWindowBars : public vesk::test::UiTest
{
protected:
    MainWindowBars() { w.resize(1200, 700); }
    // The body runs before the member w is destroyed, so the shared state is reset while the
    // window still exists.
    ~MainWindowBars() override
    {
        AM()->Tool()->SetBrushPen();
        AM()->System()->grid.SetEnabled(false);
        AM()->Control()->moveUndoEach = true;
    }

    // Shows the window, adds a 64 by 64 canvas and lets the queued events run, so callers get a
    // canvas whose pending show and layout work has been handled. Callers assert that the result
    // is not null before using it.
    WidgetCanvas* openCanvas()
    {
        w.show();
        WidgetCanvas* c = w.newCanvas(64, 64, 72, kLayer32Bpp);
        QApplication::processEvents();
        return c;
    }

    MainWindow w;
};

// Connections made by the bars themselves (the rest go through the bar-control table of InitConnect):
// disconnecting answers whether exactly this connection was made.
bool Wired(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    // The digits are the prefixes that Qt's SIGNAL and SLOT macros put before a signature, 2 for a
    // signal and 1 for a slot. The check consumes what it finds: the connection is gone
    // afterwards, so asking twice for the same one gives false the second time. Only string-based
    // connections match; one made to a lambda or a member function pointer is not found this way.
    return QObject::disconnect(sender, QByteArray("2") + signal, receiver, QByteArray("1") + slot);
}

// The nineteen tool actions stand in one exclusive group in creation order; only the brush starts checked,
// which selects no tool; each triggers its slot by its own signature; their tips are the English texts.
TEST_F(MainWindowBars, ToolActionsInOneExclusiveGroup)
{
    MainWindow second;
    const std::vector<QAction*> actions = second.toolActions();
    // An assertion that stops the test, because the loops below index the list up to 18.
    ASSERT_EQ(actions.size(), 19u);
    EXPECT_TRUE(second.toolBrushAction->isChecked());
    // Only a trigger selects a tool: a check mark set from the program (as the start-up sets the brush's)
    // leaves the tool alone.
    AM()->Tool()->SetViewMove();
    actions[1]->setChecked(true);
    EXPECT_TRUE(AM()->Tool()->IsViewMove()) << "checking an action must not select its tool";
    // Puts the check mark back on the brush, since the loop below expects it to be the one checked
    // action.
    second.toolBrushAction->setChecked(true);
    EXPECT_EQ(second.toolActionGroup->actions(), QList<QAction*>(actions.begin(), actions.end()));
    EXPECT_TRUE(second.toolActionGroup->isExclusive());
    for (QAction* a : actions) {
        EXPECT_TRUE(a->isCheckable());
        EXPECT_TRUE(a->text().isEmpty());
        // Compares two truth values: the brush must be checked and each other action must not be.
        EXPECT_EQ(a->isChecked(), a == second.toolBrushAction);
        EXPECT_EQ(a->toolTip(), a->statusTip());
    }
    EXPECT_EQ(second.toolBrushAction->toolTip(), "Brush Tool");
    EXPECT_EQ(second.toolEraserAction->toolTip(), "Eraser Tool");
    EXPECT_EQ(second.toolFillLassoAction->toolTip(), "Lasso Fill");
    EXPECT_EQ(second.toolLiquifyAction->toolTip(), "Liquify Tool");
    EXPECT_EQ(second.toolEyedropperAction->toolTip(), "Eyedropper Tool");

    // Creation order is the tool index order: triggering each selects that tool and moves the check mark.
    for (int i = 0; i < 19; ++i) {
        // Covers both directions of the link: the trigger must reach the tool with the same index,
        // and the exclusive group must take the mark away from the other eighteen.
        actions[size_t(i)]->trigger();
        EXPECT_EQ(second.currentToolIndex(), i) << i;
        for (int j = 0; j < 19; ++j)
            EXPECT_EQ(actions[size_t(j)]->isChecked(), i == j) << i << " " << j;
    }
    // A tool chosen by the Tool menu checks its tool-bar action too.
    second.form()->action_ToolLiquify->trigger();
    EXPECT_TRUE(second.toolLiquifyAction->isChecked());
    EXPECT_FALSE(second.toolHandAction->isChecked());
}

// The tips are read in the start-up's language; a language without texts shows the English ones.
TEST_F(MainWindowBars, TipsInTheStartUpLanguage)
{
    // The translation switch and the language are shared by all windows, so both are saved here
    // and written back at the end.
    const bool translate = Trans()->DoTranslate();
    const vesk::NLanguage language = Trans()->Language();
    Trans()->SetDoTranslate(true);
    // The folder has to exist before the settings file can be written into it.
    QDir().mkpath(vesk::AQ()->dataFolder);
    const QString file = vesk::AQ()->dataFolder + QStringLiteral("Language.ini");
    // Each pair holds a language index and whether English tips are expected: index 13 falls back
    // to English, index 2 has its own texts.
    for (const auto& [index, english] : {std::pair{13, true}, std::pair{2, false}}) {
        // The temporary QSettings object is destroyed at the end of this statement, which writes
        // the value to the file. The window built on the next line can then read it during
        // start-up.
        QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("language/index"), index);
        MainWindow window;
        ASSERT_EQ(window.languageIndex(), index);
        EXPECT_EQ(window.toolBrushAction->toolTip() == "Brush Tool", english) << index;
        EXPECT_FALSE(window.toolBrushAction->toolTip().isEmpty()) << index;
        // The expected text is looked up under the language the new window has just set, so the
        // same line holds for the fallback and for the translated case.
        EXPECT_EQ(window.toolBrushAction->toolTip(), Trans_StrMain(1)) << index;
        EXPECT_EQ(window.snapOffAction->toolTip(), Trans_StrMain(15)) << index;
        EXPECT_EQ(window.nullLabel->text(), Trans_StrMain(37)) << index;
        EXPECT_EQ(window.dotAlphaLabel->text(), "100%") << "literals stay untranslated";
    }
    // Without the removal, later windows would start with the language index written last.
    QFile::remove(file);
    Trans()->SetDoTranslate(translate);
    Trans()->SetLanguage(language);
}

// A tool refused while the canvas is busy leaves the check mark on the tool in use.
TEST_F(MainWindowBars, RefusedToolKeepsTheCheckMark)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    w.toolMoveAction->trigger();
    // Sets the flag directly to imitate a held mouse button, which is enough to make the canvas
    // count as busy. It is cleared again before the checks, so the window is not torn down in that
    // state.
    canvas->Canvas()->Event()->Mouse()->mouseDown = true;
    // A checkable action takes the check mark before it emits its signal. By the time the tool
    // change is refused the mark has already moved to the text tool, so the refusal has to bring
    // it back actively.
    w.toolTextAction->trigger();
    canvas->Canvas()->Event()->Mouse()->mouseDown = false;
    // Index 4 is the move tool in creation order.
    EXPECT_EQ(w.currentToolIndex(), 4);
    EXPECT_TRUE(w.toolMoveAction->isChecked());
    EXPECT_FALSE(w.toolTextAction->isChecked());
}

// Magnified bars ask their icons for larger pictures; the drawings give them at full size.
TEST_F(MainWindowBars, IconsRenderAtTheMagnifiedSize)
{
    // The magnification is static and so outlives this test; it is restored after the loop.
    const double saved = CDovid::UIMag();
    // The icons are drawings: each renders at the full size the magnified bar asks for.
    for (const auto& [mag, side] : {std::pair{1.99, 24}, std::pair{2.0, 48}}) {
        CDovid::SetUIMag(mag);
        // Built after the factor is set, so that its bars and icons are made under that factor.
        MainWindow window;
        for (QAction* a : {window.toolBrushAction, window.toolHandAction, window.snapCircleAction,
                           window.moveLeftAction}) {
            ASSERT_FALSE(a->icon().isNull()) << mag;
            // QIcon does not enlarge stored pixmaps, so an icon holding just a 24 pixel picture
            // would answer a request for 48 with a width of 24 and fail here.
            EXPECT_EQ(a->icon().pixmap(QSize(side, side)).width(), side) << mag;
        }
    }
    CDovid::SetUIMag(saved);
}

// The tool bar always has its five separators; hidden tools leave their group empty; liquify never shows.
TEST_F(MainWindowBars, ToolBarContentFollowsTheVisibilityFlags)
{
    const std::vector<QAction*> actions = w.toolActions();
    // Writes the bar as a string: a bar stands for a separator and a letter for a tool, with a for
    // index 0 up to s for index 18. An action missing from the tool list would get index 19 and
    // show up as t.
    auto layout = [&]() {
        QString s;
        for (QAction* a : w.toolBar->actions()) {
            if (a->isSeparator())
                s += '|';
            else
                s += QChar('a' + int(std::find(actions.begin(), actions.end(), a) - actions.begin()));
        }
        return s;
    };
    // The order on the bar is not the creation order: h and i, indexes 7 and 8, come before f and
    // g, indexes 5 and 6. The letter d, index 3, is the liquify tool and is absent.
    EXPECT_EQ(layout(), "abc|e|hifg|jklmn|opq|rs");
    // The flag and the rebuild are separate steps: the bar is read again after SetToolBarAction
    // has laid it out anew. Tool 4 is the letter e, which leaves two separators side by side.
    w.setToolVisible(4, false);
    w.SetToolBarAction();
    EXPECT_EQ(layout(), "abc||hifg|jklmn|opq|rs");
    for (int i = 0; i < 19; ++i)
        w.setToolVisible(i, false);
    w.SetToolBarAction();
    EXPECT_EQ(layout(), "|||||");
}

// Eighteen bars in creation order under their stored names, in their areas, with their icon sizes and
// start visibility; the undo bar's buttons and the option bars' item lists and start states.
TEST_F(MainWindowBars, BarsAndControlsAsBuilt)
{
    const char* names[] = {"ToolBar",      "UndoBar", "BrushBar", "DotBar",     "FillBar",   "FillLassoBar",
                           "BucketBar",    "GradBar", "MoveBar",  "DivideBar",  "SelectBar", "WandBar",
                           "SelectPenBar", "TextBar", "SpoitBar", "LiquifyBar", "PathBar",   "NullBar"};
    // Direct children come back in the order they were created, which is what lets the names be
    // compared by position.
    const QList<QToolBar*> bars = w.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 18);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(bars[i]->objectName(), names[i]);
        EXPECT_EQ(w.toolBarArea(bars[i]), i == 0 ? Qt::LeftToolBarArea : Qt::TopToolBarArea) << names[i];
        // Uses isHidden because the window itself is not shown in this test, so isVisible would be
        // false for all bars. Positions 0 to 2, the tool, undo and brush bars, start unhidden.
        EXPECT_EQ(bars[i]->isHidden(), i > 2) << names[i];
    }
    EXPECT_EQ(w.toolBar->iconSize(), QSize(CDovid::MagInt(24), CDovid::MagInt(24)));
    for (QToolBar* bar : {w.brushBar, w.dotBar, w.selectPenBar})
        EXPECT_EQ(bar->iconSize(), QSize(CDovid::MagInt(18), CDovid::MagInt(18)));
    EXPECT_EQ(w.brushBar->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.undoButton->objectName(), "UndoUndo");
    EXPECT_EQ(w.redoButton->objectName(), "UndoRedo");
    EXPECT_EQ(w.undoButton->toolTip(), "Undo");
    EXPECT_EQ(w.redoButton->focusPolicy(), Qt::NoFocus);

    // The steps widen after 40: entry 40 reads 40, entry 41 reads 50 and entry 46 reads 100. Past
    // 40 the index is therefore no longer the number shown.
    ASSERT_EQ(w.brushCorrectionCombo->count(), 47);
    EXPECT_EQ(w.brushCorrectionCombo->itemText(40), "40");
    EXPECT_EQ(w.brushCorrectionCombo->itemText(41), "50");
    EXPECT_EQ(w.brushCorrectionCombo->itemText(46), "100");
    EXPECT_EQ(w.brushShapeCombo->count(), 10);
    // The two boxes mirror each other by index, so their lists must agree entry by entry.
    ASSERT_EQ(w.dotShapeCombo->count(), w.brushShapeCombo->count());
    for (int i = 0; i < w.brushShapeCombo->count(); ++i)
        EXPECT_EQ(w.dotShapeCombo->itemText(i), w.brushShapeCombo->itemText(i));
    EXPECT_EQ(w.brushAACheck->text(), "Anti-aliasing (Global)");
    EXPECT_EQ(w.brushRoundCombo->currentText(), "80");
    EXPECT_TRUE(w.brushRoundCombo->isEditable());
    for (QComboBox* gap : {w.bucketLeakCombo, w.wandLeakCombo, w.fillLassoLeakCombo}) {
        EXPECT_EQ(gap->count(), 5);
        // Built at "++"; the start-up's settings load puts an absent level key at "+".
        EXPECT_EQ(gap->currentText(), "+");
    }
    // Seven entries centred on zero: the settings test below gets -3 from index 0, 1 from index 4
    // and 3 from index 6, so the starting text 0 belongs to index 3.
    for (QComboBox* expand : {w.bucketExpandCombo, w.wandExpandCombo, w.fillLassoExpandCombo}) {
        EXPECT_EQ(expand->count(), 7);
        EXPECT_EQ(expand->currentText(), "0");
    }
    for (QSliderAlpha* s : {w.bucketToleranceSlider, w.wandToleranceSlider, w.fillLassoToleranceSlider}) {
        EXPECT_EQ(s->minimum(), 1);
        EXPECT_EQ(s->maximum(), 254);
        EXPECT_EQ(s->value(), 1);
    }
    // The range is in 255ths, not in percent. The lowest value 3 is about 1.2 percent, which the
    // label shows as 1.
    for (QSliderAlpha* s : {w.dotAlphaSlider, w.fillAlphaSlider, w.fillLassoAlphaSlider}) {
        EXPECT_EQ(s->minimum(), 3);
        EXPECT_EQ(s->maximum(), 255);
        EXPECT_EQ(s->value(), 255);
    }
    // The text set at construction has no space before the percent sign, whereas the text written
    // when the slider moves has one, as in "50 %".
    EXPECT_EQ(w.dotAlphaLabel->text(), "100%");
    EXPECT_EQ(w.spoitReferenceCombo->count(), 2);
    EXPECT_EQ(w.bucketReferenceCombo->count(), 3);
    EXPECT_EQ(w.divideXSpin->minimum(), 1);
    EXPECT_EQ(w.divideYSpin->maximum(), 100);
    EXPECT_EQ(w.divideUnitXCombo->currentText(), "mm");
    EXPECT_FALSE(w.moveAmountEdit->isEnabled());
    EXPECT_EQ(w.moveAmountEdit->text(), "10");
    EXPECT_TRUE(w.pathOpVertexRadio->isChecked());
    EXPECT_EQ(w.nullLabel->text(), "No Option");
    EXPECT_TRUE(w.liquifyExpansionAction->isChecked());
    EXPECT_TRUE(w.selectNewAction->isChecked());
    // The four selection modes are the same objects on the select and wand bars.
    for (QAction* a : {w.selectNewAction, w.selectAddAction, w.selectSubAction, w.selectAndAction}) {
        EXPECT_TRUE(w.selectBar->actions().contains(a));
        EXPECT_TRUE(w.wandBar->actions().contains(a));
    }
}

// Selecting a tool shows its option bar and hides the others.
TEST_F(MainWindowBars, ToolsShowTheirOptionBar)
{
    // isVisible is true only when the parent window is shown too, so without this call each
    // comparison with the expected bar would fail.
    w.show();
    // One row for each of the nineteen tool indexes. Some tools share a bar: 0 and 1 the brush
    // bar, 9 and 10 the selection bar, 12 and 13 the selection pen bar.
    const std::pair<int, QToolBar*> cases[] = {
        {0, w.brushBar},   {1, w.brushBar},   {2, w.dotBar},        {3, w.liquifyBar},    {4, w.moveBar},
        {5, w.bucketBar},  {6, w.gradBar},    {7, w.fillBar},       {8, w.fillLassoBar},  {9, w.selectBar},
        {10, w.selectBar}, {11, w.wandBar},   {12, w.selectPenBar}, {13, w.selectPenBar}, {14, w.textBar},
        {15, w.pathBar},   {16, w.divideBar}, {17, w.spoitBar},     {18, w.nullBar},
    };
    const QList<QToolBar*> bars = w.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    for (const auto& [tool, bar] : cases) {
        w.setTool(tool);
        // Skips the first two bars, the tool bar and the undo bar, which do not depend on the
        // tool.
        for (QToolBar* b : bars.mid(2))
            EXPECT_EQ(b->isVisible(), b == bar) << tool << " " << b->objectName().toStdString();
    }
}

// The shape box of the fill and select bars re-selects its tool, whose shape decides which corner, centre
// and proportion options apply; the lasso selection turns them all off.
TEST_F(MainWindowBars, ShapeToolsEnableTheirOptions)
{
    // round check, round combo, from centre, proportion for the shapes 0 rectangle .. 3 polygon
    const bool expected[4][4] = {{true, true, true, true},
                                 {false, false, true, true},
                                 {false, true, true, true},
                                 {true, true, false, false}};
    struct TBar
    {
        QComboBox* shape;
        QCheckBox* round;
        QComboBox* roundCombo;
        QCheckBox* center;
        QCheckBox* proportion;
        int tool;
    };
    const TBar bars[] = {
        {w.fillShapeCombo, w.fillRoundCheck, w.fillRoundCombo, w.fillFromCenterCheck, w.fillProportionCheck,
         7},
        {w.selectShapeCombo, w.selectRoundCheck, w.selectRoundCombo, w.selectFromCenterCheck,
         w.selectProportionCheck, 9},
    };
    for (const TBar& bar : bars) {
        w.setTool(bar.tool);
        // A combo box signals a change only when its index really changes. Each step here differs
        // from the one before it, and the run ends on the rectangle.
        for (int shape : {1, 2, 3, 0}) {
            bar.shape->setCurrentIndex(shape);
            // Gathered in the column order of the table above, so that position i means the same
            // option in both arrays.
            const bool got[4] = {bar.round->isEnabled(), bar.roundCombo->isEnabled(), bar.center->isEnabled(),
                                 bar.proportion->isEnabled()};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got[i], expected[shape][i]) << bar.tool << " shape " << shape << " option " << i;
            EXPECT_TRUE(bar.shape->isEnabled());
        }
    }
    // Shape 2 is the super ellipse, the row in which the corner check is off while the roundness
    // combo stays on.
    w.selectShapeCombo->setCurrentIndex(2);
    EXPECT_TRUE(AM()->Tool()->IsSelectSuperEllipse());
    w.setLassoTool();
    for (QWidget* c :
         std::initializer_list<QWidget*>{w.selectShapeCombo, w.selectRoundCheck, w.selectRoundCombo,
                                         w.selectFromCenterCheck, w.selectProportionCheck})
        EXPECT_FALSE(c->isEnabled());
    // Selecting the rectangular tool again has to undo what the lasso switched off, because both
    // tools share this bar.
    w.setSelectTool();
    EXPECT_TRUE(w.selectShapeCombo->isEnabled());
}

// The closed-area controls of the lasso fill come with "Closed Area" and are adjustable only with it.
TEST_F(MainWindowBars, LassoFillGroupFollowsClosedArea)
{
    w.show();
    w.setTool(8);
    // Counts visible actions instead of widgets, because a widget placed on a tool bar is shown
    // and hidden through the action that holds it.
    auto shown = [this]() {
        int n = 0;
        for (QAction* a : w.fillLassoGroupActions)
            n += a->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 0);
    // The anti-aliasing box is not part of the group and stays visible with the closed area off.
    EXPECT_TRUE(w.fillLassoAACheck->isVisible());
    w.fillLassoClosedCheck->click();
    EXPECT_EQ(shown(), 12);
    // Two steps with different duties: the click shows the group at once, applyControl then sets
    // which of its controls can be used.
    w.applyControl();
    EXPECT_TRUE(w.fillLassoTargetCombo->isEnabled());
    EXPECT_FALSE(w.fillLassoLeakCombo->isEnabled()) << "the gap combo also needs its own box";
    w.fillLassoLeakCheck->click();
    w.applyControl();
    EXPECT_TRUE(w.fillLassoLeakCombo->isEnabled());
    // The gap box is still checked at this point, so the checks below show that the closed area
    // alone decides: its level combo goes off as well.
    w.fillLassoClosedCheck->click();
    EXPECT_EQ(shown(), 0);
    w.applyControl();
    for (QWidget* c : std::initializer_list<QWidget*>{
             w.fillLassoReferenceCombo, w.fillLassoTargetCombo, w.fillLassoToleranceSlider,
             w.fillLassoNarrowCheck, w.fillLassoLeakCheck, w.fillLassoLeakCombo, w.fillLassoExpandCombo})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(AM()->Control()->fillLassoClosed);
}

// The brush shape kind and its equal-sides flag from the Shape box and the shape combo; none for a
// selection tool; the corner roundness from the editable text.
TEST_F(MainWindowBars, ApplyControlBrushShape)
{
    CDovidControl* c = AM()->Control();
    // Ten entries map to eight kinds. Entries 3 and 4 both give kind 4 and entries 5 and 6 both
    // give kind 5, told apart by the equal-sides flag. From entry 7 on the kind is the index minus
    // one, so 7 gives 6. Kind 0 is kept for no shape.
    const std::pair<int, bool> kinds[] = {{1, false}, {2, false}, {3, false}, {4, false}, {4, true},
                                          {5, false}, {5, true},  {6, false}, {7, false}, {8, false}};
    w.brushShapeCheck->click();
    for (int i = 0; i < 10; ++i) {
        w.brushShapeCombo->setCurrentIndex(i);
        w.applyControl();
        EXPECT_EQ(c->brushShape, kinds[i].first) << i;
        EXPECT_EQ(c->brushShapeAspect, kinds[i].second) << i;
    }
    // The Shape box is still checked here, so the zero comes from the selection tool alone.
    AM()->Tool()->SetSelectRect();
    w.applyControl();
    EXPECT_EQ(c->brushShape, 0);
    AM()->Tool()->SetBrushPen();
    // A second click unchecks the box, so the zero now comes from the box while a brush is in use.
    w.brushShapeCheck->click();
    w.applyControl();
    EXPECT_EQ(c->brushShape, 0);

    // The text is a percentage stored as a fraction: 45 becomes 0.45. Text that is not a number
    // and empty text both become 0.
    for (const auto& [text, value] : {std::pair{"45", 0.45}, std::pair{"abc", 0.0}, std::pair{"", 0.0}}) {
        w.brushRoundCombo->setEditText(text);
        w.selectRoundCombo->setEditText(text);
        w.fillRoundCombo->setEditText(text);
        w.applyControl();
        EXPECT_DOUBLE_EQ(c->brushShapeRoundness, value) << text;
        EXPECT_DOUBLE_EQ(c->selectRoundness, value) << text;
        EXPECT_DOUBLE_EQ(c->fillRoundness, value) << text;
    }
}

// The other feeds of the option bars, read at the moment applyControl runs.
TEST_F(MainWindowBars, ApplyControlFeedsTheToolSettings)
{
    CDovidControl* c = AM()->Control();
    // Index 41 is the entry reading 50, past the point where index and number part, so the setting
    // has to go through the conversion function.
    w.brushCorrectionCombo->setCurrentIndex(41);
    w.dotPixelCombo->setCurrentIndex(2);
    // 51 of 255 is an alpha of 0.2, expected as a fraction and not as the slider's number.
    w.dotAlphaSlider->setValue(51);
    // The expansion is the index minus 3, so indexes 0, 6 and 4 give -3, 3 and 1, as checked
    // below.
    w.bucketExpandCombo->setCurrentIndex(0);
    w.wandExpandCombo->setCurrentIndex(6);
    w.fillLassoExpandCombo->setCurrentIndex(4);
    w.bucketToleranceSlider->setValue(77);
    w.gradFillCombo->setCurrentIndex(3);
    w.gradShapeCombo->setCurrentIndex(1);
    w.gradSpreadCombo->setCurrentIndex(2);
    w.divideXSpin->setValue(9);
    w.divideUnitYCombo->setCurrentIndex(0);
    w.spoitAverageCombo->setCurrentIndex(2);
    w.applyControl();
    EXPECT_EQ(c->brushCorrection, CDovidUI::BrushLatencyIndexToValue_Global(41));
    EXPECT_EQ(c->DotBrush()->dotSize, 3);
    EXPECT_DOUBLE_EQ(c->DotBrush()->alpha, 51 / 255.0);
    EXPECT_EQ(c->DotBrush()->property.mode, 2);
    EXPECT_EQ(c->bucketExtend, -3);
    EXPECT_EQ(c->wandExtend, 3);
    EXPECT_EQ(c->fillLassoExtend, 1);
    EXPECT_EQ(c->bucketThreshold, 77);
    EXPECT_EQ(c->gradOption, 3);
    EXPECT_EQ(c->gradType, GradRadial);
    EXPECT_EQ(int(c->gradSpread), 2);
    EXPECT_EQ(c->divGapX, 9);
    EXPECT_EQ(c->divUnitY, 0);
    EXPECT_EQ(c->spoitRadius, 2);

    // Gap closing: 0 while unchecked, the level's width while checked.
    for (int* leak : {&c->bucketLeak, &c->wandLeak, &c->fillLassoLeak})
        EXPECT_EQ(*leak, 0);
    // setChecked does not emit the clicked signal that the slots are connected to. The widths
    // below therefore come from applyControl reading the boxes itself.
    for (QCheckBox* box : {w.bucketLeakCheck, w.wandLeakCheck, w.fillLassoLeakCheck})
        box->setChecked(true);
    // Level index 2 stands for a width of 8, the same on all three bars.
    for (QComboBox* level : {w.bucketLeakCombo, w.wandLeakCombo, w.fillLassoLeakCombo})
        level->setCurrentIndex(2);
    w.applyControl();
    for (int* leak : {&c->bucketLeak, &c->wandLeak, &c->fillLassoLeak})
        EXPECT_EQ(*leak, 8);

    // The eyedropper's ignore boxes need the canvas reference.
    w.spoitReferenceCombo->setCurrentIndex(1);
    w.applyControl();
    EXPECT_FALSE(w.spoitIgnoreDraftCheck->isEnabled());
    EXPECT_EQ(c->spoitSource, 1);

    // "Snap to grid" only for its own tool.
    w.fillGridCheck->setChecked(true);
    w.applyControl();
    EXPECT_EQ(AM()->Align()->Shape(), CDovidAlign::ShapeNoneValue);
    AM()->Tool()->SetFillEllipse();
    w.applyControl();
    EXPECT_EQ(AM()->Align()->Shape(), CDovidAlign::ShapeGridValue);
    AM()->Tool()->SetGrad();
    w.applyControl();
    EXPECT_EQ(AM()->Align()->Shape(), CDovidAlign::ShapeNoneValue);
}

// The arrows' step: 1 unless the amount box is checked, then the text clamped to 1..10000 (not a number: 1).
TEST_F(MainWindowBars, MoveStep)
{
    EXPECT_EQ(w.getMovePx(), 1);
    // The box starts unchecked; this click enables the edit and makes its text count.
    w.moveAmountCheck->click();
    EXPECT_TRUE(w.moveAmountEdit->isEnabled());
    // Both ends of the range are crossed: 25000 is cut to 10000, while 0 and -5 are raised to 1.
    // Unreadable and empty text also give 1, so an arrow still moves the layer.
    for (const auto& [text, step] : {std::pair{"10", 10}, std::pair{"25000", 10000}, std::pair{"0", 1},
                                     std::pair{"-5", 1}, std::pair{"abc", 1}, std::pair{"", 1}}) {
        w.moveAmountEdit->setText(text);
        EXPECT_EQ(w.getMovePx(), step) << text;
    }
    w.moveAmountCheck->click();
    EXPECT_FALSE(w.moveAmountEdit->isEnabled());
    // The edit still takes text set from the program while disabled, but the step ignores it once
    // the box is unchecked.
    w.moveAmountEdit->setText("40");
    EXPECT_EQ(w.getMovePx(), 1);
}

// Without a document the document-dependent controls are off and the bucket reference on; with one they
// follow the document.
TEST_F(MainWindowBars, UpdateControlFollowsTheDocument)
{
    // Reads the fifteen states anew at each call, so it has to be called after updateControl to
    // see the effect.
    auto documentControls = [this]() {
        return std::vector<bool>{w.selectDeselectButton->isEnabled(),    w.wandDeselectButton->isEnabled(),
                                 w.selectPenDeselectButton->isEnabled(), w.selectTransformButton->isEnabled(),
                                 w.selectFreeButton->isEnabled(),        w.selectMeshButton->isEnabled(),
                                 w.fillGridCheck->isEnabled(),           w.gradGridCheck->isEnabled(),
                                 w.selectGridCheck->isEnabled(),         w.moveDetermineButton->isEnabled(),
                                 w.moveLeftAction->isEnabled(),          w.moveRightAction->isEnabled(),
                                 w.divideAddButton->isEnabled(),         w.divideDivButton->isEnabled(),
                                 w.liquifyFixButton->isEnabled()};
    };
    // The grid is switched on first, so that the grid boxes being off below is due to the missing
    // document and not to the grid.
    AM()->System()->grid.SetEnabled(true);
    w.updateControl();
    for (bool on : documentControls())
        EXPECT_FALSE(on);
    EXPECT_TRUE(w.bucketReferenceCombo->isEnabled());

    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    CDovidEngine* e = canvas->Canvas()->Engine();
    w.updateControl();
    EXPECT_TRUE(w.divideAddButton->isEnabled());
    EXPECT_TRUE(w.fillGridCheck->isEnabled());
    EXPECT_TRUE(w.selectGridCheck->isEnabled());
    // These expectations are asked of the engine itself, so the test ties the button to the
    // engine's rule without fixing what that rule answers for a new canvas.
    EXPECT_EQ(w.moveLeftAction->isEnabled(), CanLayerMove1px(canvas->Canvas()->Event()));
    EXPECT_EQ(w.selectTransformButton->isEnabled(), canvas->Canvas()->CanBeginTransformLayer());
    bool first = false, second = false;
    // Fills both flags by reference; the second one is what the divide button follows.
    e->CanMaterialOp(first, second);
    EXPECT_EQ(w.divideDivButton->isEnabled(), second);
    EXPECT_FALSE(w.selectDeselectButton->isEnabled());
    EXPECT_FALSE(w.liquifyFixButton->isEnabled());

    // The three deselect buttons, on different bars, depend on the same fact: whether the document
    // has a selection.
    w.onSelectAll();
    QApplication::processEvents();
    w.updateControl();
    EXPECT_TRUE(w.selectDeselectButton->isEnabled());
    EXPECT_TRUE(w.wandDeselectButton->isEnabled());
    EXPECT_TRUE(w.selectPenDeselectButton->isEnabled());

    // The grid boxes need both a document and an enabled grid; the document is still open here, so
    // the grid alone turns the box off.
    AM()->System()->grid.SetEnabled(false);
    w.updateControl();
    EXPECT_FALSE(w.gradGridCheck->isEnabled());

    // Any content in this buffer stands for a pending liquify change. It is emptied again right
    // after the check, so the mask check below starts without it.
    e->Density()->liqA.Fill(TBpp64(1, 0, 0, 0));
    w.updateControl();
    EXPECT_TRUE(w.liquifyFixButton->isEnabled());
    e->Density()->liqA.Clear();

    // With a mask on the active layer the choice of reference is switched off, although a document
    // is open.
    e->ActiveLayer()->CreateMask();
    w.updateControl();
    EXPECT_FALSE(w.bucketReferenceCombo->isEnabled());
}

// Every control connected by the bars reaches its slot by the exact signature, and every bar control the
// action wiring connects is registered.
TEST_F(MainWindowBars, ControlsReachTheirSlots)
{
    // Signatures are written as Qt stores them, without parameter names. A slot may take fewer
    // arguments than its signal sends, as onSnapParaButton does with triggered(bool).
    const struct
    {
        QObject* sender;
        const char* signal;
        const char* slot;
    } rows[] = {
        {w.brushShapeCheck, "clicked(bool)", "onBrushShape(bool)"},
        {w.brushShapeCombo, "currentIndexChanged(int)", "onBrushTypeIndex(int)"},
        {w.brushSymmetryCheck, "clicked(bool)", "onBrushSymmetry(bool)"},
        {w.brushSymmetryCombo, "currentIndexChanged(int)", "onBrushSymmetryIndex(int)"},
        {w.brushSymmetryCenterButton, "clicked(bool)", "onBrushSymmetryCenter(bool)"},
        {w.dotShapeCheck, "clicked(bool)", "onDotShape(bool)"},
        {w.dotShapeCombo, "currentIndexChanged(int)", "onDotTypeIndex(int)"},
        {w.dotSymmetryCheck, "clicked(bool)", "onDotSymmetry(bool)"},
        {w.dotSymmetryCombo, "currentIndexChanged(int)", "onDotSymmetryIndex(int)"},
        {w.dotSymmetryCenterButton, "clicked(bool)", "onDotSymmetryCenter(bool)"},
        {w.fillSymmetryCheck, "clicked(bool)", "onShapeSymmetry(bool)"},
        {w.fillSymmetryCombo, "currentIndexChanged(int)", "onShapeSymmetryIndex(int)"},
        {w.fillSymmetryCenterButton, "clicked(bool)", "onShapeSymmetryCenter(bool)"},
        {w.fillLassoClosedCheck, "clicked(bool)", "onFillLassoClosed(bool)"},
        {w.gradFillCombo, "activated(int)", "onGradFill(int)"},
        {w.gradShapeCombo, "activated(int)", "updateGradPreview(int)"},
        {w.gradSpreadCombo, "activated(int)", "updateGradPreview(int)"},
        {w.moveEachCheck, "clicked(bool)", "onBarMoveEach(bool)"},
        {w.moveDetermineButton, "pressed()", "onBarMoveDetermin()"},
        {w.moveLeftAction, "triggered(bool)", "onBarMoveLeft(bool)"},
        {w.moveUpAction, "triggered(bool)", "onBarMoveUp(bool)"},
        {w.moveDownAction, "triggered(bool)", "onBarMoveDown(bool)"},
        {w.moveRightAction, "triggered(bool)", "onBarMoveRight(bool)"},
        {w.moveAmountCheck, "clicked(bool)", "onBarMoveAmount(bool)"},
        {w.selectDeselectButton, "pressed()", "onSelectDeselect()"},
        {w.wandDeselectButton, "pressed()", "onSelectDeselect()"},
        {w.selectPenDeselectButton, "pressed()", "onSelectDeselect()"},
        {w.selectTransformButton, "pressed()", "onSelectTransformTransform()"},
        {w.selectFreeButton, "pressed()", "onSelectTransformFree()"},
        {w.selectMeshButton, "pressed()", "onSelectTransformMesh()"},
        {w.toolBrushAction, "triggered()", "setBrushTool()"},
        {w.toolEyedropperAction, "triggered()", "setSpoitTool()"},
        {w.undoButton, "clicked()", "onEditUndo()"},
        {w.snapParaAction, "triggered(bool)", "onSnapParaButton()"},
        {w.dotAlphaSlider, "valueChanged(int)", "onBarDotAlphaChange(int)"},
        {w.bucketLeakCheck, "clicked(bool)", "onBucketLeakChanged(bool)"},
        {w.liquifyStrengthSlider, "sliderReleased()", "onBarLiquifyValueReleased()"},
        {w.pathOpLayerRadio, "clicked(bool)", "onPathOp1(bool)"},
    };
    // Read before the loop, which takes connections away as it checks them. After the loop this
    // window's controls no longer reach the listed slots, so nothing that relies on them may
    // follow in this test.
    EXPECT_EQ(w.connectFailures(), 0);
    for (const auto& row : rows)
        EXPECT_TRUE(Wired(row.sender, row.signal, &w, row.slot)) << row.signal << " " << row.slot;
    // Walks the enumeration by number, which needs its values to run from 0 to Count without gaps.
    // BrushSoftEdge is the one entry not required to have a control.
    for (int i = 0; i < int(TBarControl::Count); ++i)
        if (TBarControl(i) != TBarControl::BrushSoftEdge) {
            EXPECT_NE(w.barControl(TBarControl(i)), nullptr) << i;
        }
}

// The slots behind the controls.
TEST_F(MainWindowBars, OptionBarSlots)
{
    // Shape on either bar checks both and enables both combos; either combo moves the other.
    w.dotShapeCheck->click();
    EXPECT_TRUE(w.brushShapeCheck->isChecked());
    EXPECT_TRUE(w.brushShapeCombo->isEnabled());
    EXPECT_TRUE(w.dotShapeCombo->isEnabled());
    EXPECT_TRUE(w.brushShapeComboAction->isVisible()) << "the mirrored bar shows its dependent controls";
    // Entry 6 is kind 5 in the table of the brush shape test. The setting is already updated here
    // without the test calling applyControl.
    w.dotShapeCombo->setCurrentIndex(6);
    EXPECT_EQ(w.brushShapeCombo->currentIndex(), 6);
    EXPECT_EQ(AM()->Control()->brushShape, 5);
    w.brushShapeCombo->setCurrentIndex(3);
    EXPECT_EQ(w.dotShapeCombo->currentIndex(), 3);
    EXPECT_TRUE(w.brushRoundCheck->isEnabled());
    EXPECT_TRUE(w.brushFromCenterCheck->isEnabled());
    w.brushShapeCombo->setCurrentIndex(0);
    EXPECT_FALSE(w.brushRoundCheck->isEnabled());
    EXPECT_FALSE(w.brushFromCenterCheck->isEnabled());
    // With entry 7 the roundness combo is usable while the corner check is not, so the two must
    // not be tied to one another.
    w.brushShapeCombo->setCurrentIndex(7);
    EXPECT_FALSE(w.brushRoundCheck->isEnabled());
    EXPECT_TRUE(w.brushRoundCombo->isEnabled());

    // Gap boxes enable their level combos and keep the level (the lasso fill's only with "Closed Area").
    w.fillLassoClosedCheck->click();
    w.applyControl();
    for (const auto& [box, level] :
         {std::pair{w.bucketLeakCheck, w.bucketLeakCombo}, std::pair{w.wandLeakCheck, w.wandLeakCombo},
          std::pair{w.fillLassoLeakCheck, w.fillLassoLeakCombo}}) {
        level->setCurrentIndex(3);
        // The boxes start unchecked, so the three clicks mean on, off and on. The level chosen
        // before them must survive the time it was disabled.
        box->click();
        EXPECT_TRUE(level->isEnabled()) << box->parentWidget()->objectName().toStdString();
        box->click();
        EXPECT_FALSE(level->isEnabled());
        box->click();
        EXPECT_EQ(level->currentIndex(), 3);
    }

    // Value labels.
    w.dotAlphaSlider->setValue(128);
    EXPECT_EQ(w.dotAlphaLabel->text(), "50 %");
    w.fillAlphaSlider->setValue(3);
    EXPECT_EQ(w.fillAlphaLabel->text(), "1 %");
    w.fillLassoAlphaSlider->setValue(255);
    // The slider starts at 255, so the call above changes nothing and sends no signal. This one
    // does, and 254 of 255, about 99.6 percent, must be rounded up to 100 and not cut to 99.
    w.fillLassoAlphaSlider->setValue(254);
    EXPECT_EQ(w.fillLassoAlphaLabel->text(), "100 %");
    w.wandToleranceSlider->setValue(200);
    EXPECT_EQ(w.wandToleranceValueLabel->text(), "200");
    w.liquifyStrengthSlider->setValue(7);
    EXPECT_EQ(w.liquifyStrengthValueLabel->text(), "7");

    // Selection and liquify modes: one checked at a time, by hand.
    w.selectSubAction->trigger();
    EXPECT_EQ(AM()->Control()->selectMode, 2);
    EXPECT_FALSE(w.selectNewAction->isChecked());
    EXPECT_TRUE(w.selectSubAction->isChecked());
    w.selectSubAction->trigger();
    EXPECT_TRUE(w.selectSubAction->isChecked()) << "pressing the checked mode keeps it";
    // Called directly, the slot moves the check marks only. The setting keeps the 2 written by the
    // earlier trigger, so a caller that wants a new mode has to set it separately.
    w.onSelectOp(3);
    EXPECT_TRUE(w.selectAndAction->isChecked());
    EXPECT_FALSE(w.selectSubAction->isChecked());
    EXPECT_EQ(AM()->Control()->selectMode, 2) << "onSelectOp leaves the setting";
    w.selectNewAction->trigger();
    EXPECT_EQ(AM()->Control()->selectMode, 0);
    // Here the trigger writes the type into the liquify brush: push is 2 and expansion is 0.
    w.liquifyPushAction->trigger();
    EXPECT_EQ(AM()->Control()->LiquifyBrush()->property.liquify[0], 2);
    EXPECT_FALSE(w.liquifyExpansionAction->isChecked());
    // As with the selection modes, the marks can be set by number: 4 is the left rotation.
    w.onLiquifyType(4);
    EXPECT_TRUE(w.liquifyRotateLeftAction->isChecked());
    EXPECT_FALSE(w.liquifyPushAction->isChecked());
    w.liquifyExpansionAction->trigger();
    EXPECT_EQ(AM()->Control()->LiquifyBrush()->property.liquify[0], 0);

    w.pathOpLayerRadio->click();
    EXPECT_EQ(AM()->Tool()->pathMode, 1);
    EXPECT_FALSE(w.pathOpVertexRadio->isChecked());
    w.pathOpVertexRadio->click();
    EXPECT_EQ(AM()->Tool()->pathMode, 0);
}

// The arrows move the active layer by the step; without "Determine by Each Drag" the offset joins a
// pending move, and with it on each arrow first commits what floats, then moves at once.
TEST_F(MainWindowBars, MoveArrowsMoveTheLayer)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    CDovidEvent* ev = canvas->Canvas()->Event();
    CDovidLayer* layer = canvas->Canvas()->Engine()->ActiveLayer();
    ASSERT_TRUE(layer && layer->Type32());
    // Paints a square of two by two pixels with its corner at 10, 10, whose position can be
    // followed through the moves.
    for (int y = 10; y < 12; ++y)
        for (int x = 10; x < 12; ++x)
            layer->Img32().PixelSet(x, y, TBpp32::FromWord(0xFF000000));
    // The coloured area is found in the layer's own coordinates and then shifted by the layer's
    // offset. The result is the place on the canvas, whether a move changed the pixels or the
    // offset.
    auto content = [layer]() {
        NRECT r = layer->ColoredRectDetail();
        r.Move(layer->OfsX(), layer->OfsY());
        return std::pair{r.x, r.y};
    };
    ASSERT_EQ(content(), std::pair(10, 10));
    w.setMoveTool();
    w.updateControl();
    // Triggering a disabled action does nothing, so the moves below would prove nothing without
    // this.
    ASSERT_TRUE(w.moveRightAction->isEnabled());

    w.moveEachCheck->setChecked(false);
    // setChecked does not run the box's clicked slot, so applyControl has to carry the new mode
    // into the settings before the arrow is used.
    w.applyControl();
    w.moveRightAction->trigger();
    EXPECT_TRUE(CanLayerMoveDetermine(ev)) << "the nudge waits to be determined";
    // A pending move is not yet part of the layer, so the square is still found at its old place.
    EXPECT_EQ(content(), std::pair(10, 10));

    w.moveEachCheck->click();
    w.applyControl();
    w.moveAmountCheck->click();
    w.moveAmountEdit->setText("5");
    // The pending step of 1 to the right is committed first, giving 11, 10, and then this arrow
    // moves 5 down to 11, 15.
    w.moveDownAction->trigger();
    EXPECT_FALSE(CanLayerMoveDetermine(ev)) << "the pending move was committed first";
    EXPECT_EQ(content(), std::pair(11, 15));
    // Five to the left and five up from 11, 15 lead to 6, 10, each applied at once.
    w.moveLeftAction->trigger();
    w.moveUpAction->trigger();
    EXPECT_EQ(content(), std::pair(6, 10));
}

} // namespace
