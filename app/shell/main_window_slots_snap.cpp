// The snap slots: the ten ruler kinds of the snap actions and the Snap menu, the start of placing a ruler's
// points, and the saved rulers of the active document. The ruler itself is the one shared by all documents.
#include <QAction>
#include <QActionGroup>
#include <QLineEdit>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/command/layer_add.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"

using namespace vesk;

void MainWindow::onSnap(int kind)
{
    if (isMenuForbidden()) {
        // A pressed snap action checked itself; the check mark goes back to the ruler in use.
        applySnapButton();
        return;
    }
    addDebug(QStringLiteral("onSnap: %1").arg(kind));
    const std::vector<QAction*> actions = snapActions();
    if (kind >= 1 && kind <= 10) {
        actions[size_t(kind - 1)]->setChecked(true);
    } else {
        // No kind checked: the exclusive group must let go to allow that.
        snapActionGroup->setExclusive(false);
        for (int i = 0; i < 10; ++i)
            actions[size_t(i)]->setChecked(false);
        snapActionGroup->setExclusive(true);
    }

    CDovidAlign* ruler = AM()->Align();
    // Placing the points belongs to the ruler it was started for: left on, every later drag would place
    // points of a ruler no longer chosen (with Off, a pen that paints nothing).
    endRulerPlacing();
    if (kind >= 1 && kind <= 10) ruler->SetBrush(CDovidAlign::TBrush(kind - 1));
    snapSettingAction->setEnabled(ruler->TypeBrushSettings());
    if ((kind == 4 && ruler->quadState < 4) || (kind == 7 && ruler->curveSaved.size() <= 2))
        onSnapSettingButton();
    if (WidgetCanvas* c = AC()) c->onUpdateDirty();
}

void MainWindow::onSnapOff()
{
    onSnap(1);
    updateSnapButton();
}

void MainWindow::onSnapParaButton()
{
    onSnap(2);
    updateSnapButton();
}

void MainWindow::onSnapParaShortcut()
{
    // The key switches the placing of the parallel's direction: it starts unless a placing was on.
    const bool placing = AM()->Align()->setting;
    onSnap(2);
    if (WidgetCanvas* c = AC()) {
        AM()->Align()->setting = !placing;
        showRulerHint();
        c->onUpdate();
    }
    updateSnapButton();
}

void MainWindow::onSnapXY()
{
    onSnap(3);
    updateSnapButton();
}

void MainWindow::onSnapFour()
{
    onSnap(4);
    updateSnapButton();
}

void MainWindow::onSnapRadial()
{
    onSnap(5);
    updateSnapButton();
}

void MainWindow::onSnapCircle()
{
    onSnap(6);
    updateSnapButton();
}

void MainWindow::onSnapCurve()
{
    onSnap(7);
    updateSnapButton();
}

void MainWindow::onSnap3D()
{
    onSnap(8);
    updateSnapButton();
}

void MainWindow::onSnapGrid()
{
    onSnap(9);
    updateSnapButton();
}

void MainWindow::onSnapGuide()
{
    onSnap(10);
    updateSnapButton();
}

void MainWindow::onSnapSettingButton()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    CDovidAlign* ruler = AM()->Align();
    ruler->BeginSetting();
    if (ruler->BrushPara()) {
        double x = 0, y = 0;
        c->Canvas()->View()->GetViewCenter(x, y);
        ruler->center = CVector2<int32_t>(int32_t(x), int32_t(y));
    } else if (ruler->BrushFour()) {
        ruler->quadState = 0;
    } else if (ruler->BrushCurve()) {
        ruler->curve.clear();
        ruler->curveSaved.clear();
    }
    showRulerHint();
    c->onUpdate();
    updateSnapButton();
}

void MainWindow::endRulerPlacing()
{
    CDovidAlign* ruler = AM()->Align();
    if (!ruler->setting) return;
    ruler->setting = false;
    showRulerHint();
    if (WidgetCanvas* c = AC()) c->onUpdate();
    updateSnapButton();
}

void MainWindow::showRulerHint()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    c->Canvas()->Event()->SetCaptionDefault();
    AQ()->updateStatusTitle();
}

// A 3D perspective layer above the active one, with the operation tool chosen to place it.
void MainWindow::onSnapAdd3D()
{
    MainMisc::OnLayerAdd(LayerAdd3D, false);
    setOpTool();
}

void MainWindow::onSnapDraw()
{
    MainMisc::OnSnapDraw(false);
}

void MainWindow::onSnapDrawFade()
{
    MainMisc::OnSnapDraw(true);
}

// The current ruler under a name the user gives, at the front of the active document's list.
void MainWindow::onSnapSave()
{
    MainMisc::OnSnapSave();
}

void MainWindow::loadSnap(int index)
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    std::vector<CSnapData>& list = c->Canvas()->Engine()->snaps;
    if (index < 0 || index >= int(list.size())) return;
    const CSnapData copy = list[size_t(index)];
    if (index != 0) {
        list.erase(list.begin() + index);
        list.insert(list.begin(), copy);
    }
    copy.Set(AM()->Align());
    applySnapButton();
    c->onUpdateDirty();
}

void MainWindow::onSnap0()
{
    loadSnap(0);
}

void MainWindow::onSnap1()
{
    loadSnap(1);
}

void MainWindow::onSnap2()
{
    loadSnap(2);
}

void MainWindow::onSnap3()
{
    loadSnap(3);
}

void MainWindow::onSnap4()
{
    loadSnap(4);
}

void MainWindow::onSnap5()
{
    loadSnap(5);
}

void MainWindow::onSnap6()
{
    loadSnap(6);
}

void MainWindow::onSnap7()
{
    loadSnap(7);
}

void MainWindow::onSnap8()
{
    loadSnap(8);
}

void MainWindow::onSnap9()
{
    loadSnap(9);
}

void MainWindow::onSnapEdit()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    CDovidEngine* e = c->Canvas()->Engine();
    const std::vector<CSnapData> copy = e->snaps;
    auto* dialog = new DialogSnapEdit(this);
    dialog->Init(e);
    if (dialog->exec() != QDialog::Accepted) e->snaps = copy;
    delete dialog;
}
