// The tool bars of the main window: the tool bar, the undo bar, the snap actions the brush, dot and
// select-pen bars share, and the sixteen option bars in the order the saved window state knows them; with
// the enabling of the controls that depend on the active document.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/command/layer_move.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"

using namespace vesk;

namespace {

// Builds the window's tool bars and later enables or disables controls on them from the state of
// the active document. One table drives the snap actions: InitToolbar walks it to create each
// action, store it through its member pointer and register its bar control, and only then runs the
// option bar builders. updateControl and updateSnapButton read the active canvas and its objects
// afresh at each call, and do nothing while the control they test first is null.
struct TSnapActionRow
{
    QAction* MainWindow::*member;
    const char* icon;
    int tip;
    TBarControl control;
};

// The ten ruler kinds in kind order, then the setting action.
const TSnapActionRow kSnapActions[] = {
    {&MainWindow::snapOffAction, ":/images/snap_off", 15, TBarControl::SnapOff},
    {&MainWindow::snapParaAction, ":/images/snap_para", 16, TBarControl::SnapParallel},
    {&MainWindow::snapXYAction, ":/images/snap_xy", 17, TBarControl::SnapCrisscross},
    {&MainWindow::snapFourAction, ":/images/snap_four", 54, TBarControl::SnapFour},
    {&MainWindow::snapRadialAction, ":/images/snap_radial", 18, TBarControl::SnapRadial},
    {&MainWindow::snapCircleAction, ":/images/snap_circle", 57, TBarControl::SnapCircle},
    {&MainWindow::snapCurveAction, ":/images/snap_curve", 58, TBarControl::SnapCurve},
    {&MainWindow::snap3DAction, ":/images/snap_3d", 120, TBarControl::Snap3D},
    {&MainWindow::snapGridAction, ":/images/snap_grid", 97, TBarControl::SnapGrid},
    {&MainWindow::snapGuideAction, ":/images/snap_guide", 98, TBarControl::SnapGuide},
    {&MainWindow::snapSettingAction, ":/images/snap_setting", 19, TBarControl::SnapSetting},
};

QLabel* SnapLabel(int margin)
{
    auto* label = new QLabel(Trans_StrMain(65));
    label->setMargin(margin);
    return label;
}

QToolButton* UndoButton(QObject* parent, const char* name, const char* icon, int tip)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(CreateAction(QLatin1String(icon), QString(), parent, true));
    button->setFocusPolicy(Qt::NoFocus);
    // Must follow setDefaultAction, which copies the action's own tool tip onto the button and
    // would overwrite this one.
    button->setToolTip(Trans_StrMain(tip));
    return button;
}

} // namespace

// The list follows the table: index 0 is the off action, 1 to 9 the other ruler kinds, 10 the
// setting action. The pointers are usable only after InitToolbar has filled the members.
std::vector<QAction*> MainWindow::snapActions() const
{
    std::vector<QAction*> list;
    for (const TSnapActionRow& row : kSnapActions)
        list.push_back(this->*row.member);
    return list;
}

void MainWindow::InitToolbar()
{
    m_labelMargin = CDovid::MagInt(4);

    toolBar = new QToolBar;
    toolBar->setIconSize(QSize(CDovid::MagInt(24), CDovid::MagInt(24)));
    // QMainWindow matches saved tool bar positions by object name, so renaming a bar loses its
    // stored place.
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    SetToolBarAction();
    addToolBar(Qt::LeftToolBarArea, toolBar);

    undoBar = new QToolBar;
    undoBar->setObjectName(QStringLiteral("UndoBar"));
    undoButton = UndoButton(this, "UndoUndo", ":/images/icon_undo", 63);
    redoButton = UndoButton(this, "UndoRedo", ":/images/icon_redo", 64);
    undoBar->addWidget(undoButton);
    undoBar->addWidget(redoButton);
    addToolBar(Qt::TopToolBarArea, undoBar);
    setBarControl(TBarControl::UndoUndo, undoButton);
    setBarControl(TBarControl::UndoRedo, redoButton);

    // A widget can sit in only one bar, so each of the three bars gets its own label, while one
    // QAction can be added to several.
    snapLabelBrush = SnapLabel(m_labelMargin);
    snapLabelDot = SnapLabel(m_labelMargin);
    snapLabelSelectPen = SnapLabel(m_labelMargin);
    for (const TSnapActionRow& row : kSnapActions) {
        QAction* a = CreateAction(QLatin1String(row.icon), QString(), this, true);
        this->*row.member = a;
        a->setCheckable(row.member != &MainWindow::snapSettingAction);
        a->setChecked(row.member == &MainWindow::snapOffAction);
        a->setToolTip(Trans_StrMain(row.tip));
        setBarControl(row.control, a);
    }
    snapActionGroup = new QActionGroup(this);
    // The exclusive group keeps one ruler kind checked at a time. The setting action is not a kind
    // and is not checkable, so it stays out.
    for (const TSnapActionRow& row : kSnapActions)
        if (row.member != &MainWindow::snapSettingAction) snapActionGroup->addAction(this->*row.member);
    snapActionGroup->setExclusive(true);

    buildBrushBar();
    buildDotBar();
    buildFillBar();
    buildFillLassoBar();
    buildBucketBar();
    buildGradBar();
    buildMoveBar();
    buildDivideBar();
    buildSelectBar();
    buildWandBar();
    buildSelectPenBar();
    buildTextBar();
    buildSpoitBar();
    buildLiquifyBar();
    buildPathBar();
    buildNullBar();

    // Has to come after the builders: updateControl tests only selectDeselectButton for null and
    // uses the other controls directly.
    updateControl();
}

QToolBar* MainWindow::newOptionBar(const char* name, bool smallIcons)
{
    auto* bar = new QToolBar;
    bar->setObjectName(QLatin1String(name));
    if (smallIcons) bar->setIconSize(QSize(CDovid::MagInt(18), CDovid::MagInt(18)));
    // qstrcmp gives 0 for equal names, so every option bar except BrushBar starts hidden.
    if (qstrcmp(name, "BrushBar") != 0) bar->setVisible(false);
    return bar;
}

void MainWindow::SetToolBarAction()
{
    if (!toolBar) return;
    const std::vector<QAction*> actions = toolActions();
    std::array<QAction*, MainToolVisible::kCount> byFlag{};
    // Moves actions from list order to the slot of their visibility flag. Index 3 is passed over,
    // and a list shorter than 19 leaves the slots of the absent indexes null, as the array starts
    // zeroed.
    for (int index = 0; index < 19; ++index)
        if (index != 3 && size_t(index) < actions.size()) byFlag[ToolFlagOf(index)] = actions[size_t(index)];
    m_toolVisible.FillToolBar(toolBar, byFlag);
}

void MainWindow::updateSnapButton()
{
    if (!snapSettingAction) return;
    const CDovidAlign* ruler = AM()->Align();
    const int kind = ruler->Brush();
    WidgetCanvas* c = AC();
    // Kinds count along the snap table from 0, so 1 (parallel) and 3 to 7 (four to 3D) have
    // settings, while off, crisscross, grid and guide do not. Kind 2, for example, gives false and
    // the button is disabled.
    const bool settable = kind == 1 || (kind >= 3 && kind <= 7);
    snapSettingAction->setEnabled(c && c->Canvas() && !ruler->setting && settable);
}

void MainWindow::updateControl()
{
    if (!selectDeselectButton) return;
    WidgetCanvas* c = AC();
    // A null at any link of this chain leaves the engine null. The defaults below then stand:
    // everything is disabled except the bucket's reference combo.
    VormelCanvas* vc = c ? c->Canvas() : nullptr;
    CDovidEngine* e = vc ? vc->Engine() : nullptr;

    bool selection = false, transform = false, grid = false, determine = false, move1px = false;
    bool divide = false, liquify = false, bucketReference = true;
    if (e) {
        const CDovidSelect* s = e->CurrentSelect();
        selection = s && s->HasContent();
        transform = vc->CanBeginTransformLayer();
        grid = AM()->System()->grid.Enabled();
        determine = CanLayerMoveDetermine(vc->Event());
        move1px = CanLayerMove1px(vc->Event());
        bool material = false;
        // Fills both flags, of which only the divide answer is used here.
        e->CanMaterialOp(material, divide);
        const CDovidBrushDensity* d = e->Density();
        liquify = d && d->liqA.SomeTileColored();
        const CDovidLayer* layer = e->ActiveLayer();
        // Only an active layer whose OpMask() is true turns the combo off; having no active layer
        // leaves it on.
        bucketReference = !(layer && layer->OpMask());
    }
    for (QPushButton* b : {selectDeselectButton, wandDeselectButton, selectPenDeselectButton})
        b->setEnabled(selection);
    for (QPushButton* b : {selectTransformButton, selectFreeButton, selectMeshButton})
        b->setEnabled(transform);
    for (QCheckBox* b : {fillGridCheck, gradGridCheck, selectGridCheck})
        b->setEnabled(grid);
    moveDetermineButton->setEnabled(determine);
    for (QAction* a : {moveLeftAction, moveUpAction, moveDownAction, moveRightAction})
        a->setEnabled(move1px);
    divideAddButton->setEnabled(e != nullptr);
    divideDivButton->setEnabled(divide);
    liquifyFixButton->setEnabled(liquify);
    bucketReferenceCombo->setEnabled(bucketReference);
}
