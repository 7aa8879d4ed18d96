/*
 * Drives the 3D layer editor through its actions, fields and synthetic input, and checks the
 * object list, the camera, the caption and the undo history. The fixture adds a 3D layer and loads
 * its object into the dialog, whose view then edits a working copy. Accepting the dialog in the
 * layer property command is what carries the copy back to the layer, with an undo step. Answers to
 * modal dialogs are queued before the call that opens them, because that call returns only once
 * the dialog is closed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "app/dialogs/scene3d/dialog_3d.h"
#include "app/dialogs/scene3d/panel_3d.h"
#include "app/glue/vormel_manager.h"
#include "app/panels/object_list_3d.h"
#include "app/strings/panel_texts.h"
#include "engine/base/system_settings.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_data.h"
#include "tests/app/dialogs/layer_window.h"
#include "tests/support/alloc_refusal.h"
#include "vesk/core/key_state.h"
#include "vesk/scene3d/scene_raster.h"
#include "vesk/scene3d/scene_view.h"

namespace vesk {
namespace {

// A canvas whose active layer is the program's new 3D layer (a stage and a box), the editor loaded with
// its object and shown modelessly; the opener's test runs it modally.
class Editor3D : public test::LayerWindowTest
{
protected:
    // The layer has to exist before GetStyle, because Object() finds the object through the active
    // layer. Every test therefore starts with two objects in the list, the stage and one box.
    Editor3D()
    {
        window.onLayerAdd3D();
        d = OpenDialog3D();
        d->GetStyle(Object());
    }
    // The wheel mode and the held-key table are not part of the dialog, so a reversed wheel or a
    // Space left down would carry over into the next test unless both are put back here.
    ~Editor3D() override
    {
        if (d->isVisible()) d->hide();
        AM()->System()->wheelMode = 0;
        KeyEventClear();
    }
    // Looked up at each call rather than kept, so a test reads the object that is in place after
    // an accepted edit or an undo.
    CDovidVector* Object() const
    {
        CDovidVectorList& list = Active()->Vector().List();
        return list.Get(list.Active());
    }
    // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller
    // carries on.
    void Show()
    {
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    }
    // The editor's working copy, not the list in the layer's object. The two may differ until an
    // edit is accepted, so tests of the stored result read Object()->objects3D instead.
    CObjects3DList& List() const { return d->view()->list(); }
    CObject3D* ActiveObject() const { return d->view()->activeObject(); }
    Widget3DPanelProp* Prop() const { return d->panel()->prop(); }
    // Changes the selection in the list directly and then refreshes the property rows, the panel's
    // actions, the caption and the cursor by hand, since the tests read all of these right
    // afterwards.
    void Select(int index)
    {
        List().SelectOnly(index);
        Prop()->applyProperty();
        d->panel()->updateControl();
        d->updateCaption();
        d->view()->updateCursor();
    }
    // The delta goes in as the angle delta, where 120 is one notch of an ordinary wheel and a
    // positive value means turned away from the user. The pixel delta stays empty.
    void Wheel(int delta)
    {
        const QPointF at(50, 50);
        QWheelEvent e(at, d->view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(d->view(), &e);
    }
    // A double click as the toolkit delivers one: press, release, double click, release.
    static void DoubleClick(QWidget* w, const QPoint& p)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    }
    // A pointer move as the tracking delivers it, whatever the cursor did before.
    static void Hover(QWidget* w, const QPoint& p)
    {
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }

    // Set in the constructor from OpenDialog3D. The fixture hides the dialog at the end but does
    // not delete it.
    Dialog3D* d = nullptr;
};

TEST_F(Editor3D, NewObjectsAreNumberedPerKindAndNumbersAreNotReused)
{
    Show();
    Widget3DPanel* p = d->panel();
    p->actionAddBox->trigger();
    p->actionAddBox->trigger();
    EXPECT_EQ(ActiveObject()->name, L"Box2");
    p->actionDelete->trigger();
    // The last index holds the newest object still in the list, which is the first box added here.
    Select(List().count - 1);
    EXPECT_EQ(ActiveObject()->name, L"Box1");
    p->actionDelete->trigger();
    p->actionAddBox->trigger();
    // Both added boxes are gone by now, but the counter still stands at 2, so the next name is
    // Box3 and not Box1.
    EXPECT_EQ(ActiveObject()->name, L"Box3");
    p->actionAddPlane->trigger();
    EXPECT_EQ(ActiveObject()->name, L"Plane1");
    p->actionAddCamera->trigger();
    EXPECT_EQ(ActiveObject()->name, L"Camera1");
    EXPECT_TRUE(ActiveObject()->defaultCamera) << "the only camera";
    p->actionAddCamera->trigger();
    EXPECT_EQ(ActiveObject()->name, L"Camera2");
    EXPECT_FALSE(ActiveObject()->defaultCamera);
    p->actionDuplicate->trigger();
    // Two objects at the start, two boxes added and both deleted, then a box, a plane, two cameras
    // and the duplicate: 2 + 2 - 2 + 5 = 7.
    EXPECT_EQ(List().count, 7) << "Stage, Box1 and the five added or duplicated";
    EXPECT_TRUE(d->view()->view().changed);

    // A full list: every add and the duplicate do nothing and no counter moves.
    Select(1);
    // Fills the list directly instead of through the panel. Each Add has to succeed up to 1024
    // objects, or the limit checked below would not be the one reached.
    while (List().count < 1024) {
        int at = 0;
        ASSERT_NE(List().Add(&at), nullptr);
    }
    // Selecting again also updates the panel, so the enabled states read next are those for the
    // full list.
    Select(1);
    for (QAction* a : {p->actionAddBox, p->actionAddPlane, p->actionAddCamera, p->actionDuplicate})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(p->actionDelete->isEnabled());
    const int counts[3] = {List().primitiveCount[0], List().primitiveCount[1], List().primitiveCount[2]};
    // Triggering a disabled action does nothing, so the view's slots are called directly to show
    // that they respect the limit themselves.
    d->view()->onAddBox();
    d->view()->onAddPlane();
    d->view()->onAddCamera();
    d->view()->onDuplicate();
    EXPECT_EQ(List().count, 1024);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List().primitiveCount[i], counts[i]) << i;
}

TEST_F(Editor3D, EveryToolHasItsIcon)
{
    Widget3DPanel* p = d->panel();
    for (QAction* a :
         {d->actionCamera, d->actionSelect, d->actionMove, d->actionRotate, d->actionMerge, d->actionGround,
          p->actionAddBox, p->actionAddPlane, p->actionAddCamera, p->actionDuplicate, p->actionDelete})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
}

TEST_F(Editor3D, TheWheelStepsTheCameraOnlyInCameraModeAndFollowsTheReversal)
{
    Show();
    CScene3D& camera = d->view()->scene();
    const double start = camera.distance;
    Wheel(120);
    EXPECT_EQ(camera.distance, start) << "no camera mode";

    d->actionCamera->trigger();
    // Small deltas add up: 40 + 40 = 80 falls short of a notch and leaves the distance alone, and
    // the third 40 reaches 120 and makes the step.
    Wheel(40);
    Wheel(40);
    EXPECT_EQ(camera.distance, start);
    Wheel(40);
    const double away = camera.distance;
    EXPECT_GT(away, start) << "turned away from the user: the camera backs off";
    // With the mode at 1 the same positive delta works the other way and brings the camera closer.
    AM()->System()->wheelMode = 1;
    Wheel(120);
    EXPECT_LT(camera.distance, away);
}

TEST_F(Editor3D, CameraModeTakesOverTheToolsAndTheCaptionFollows)
{
    Show();
    d->actionRotate->trigger();
    EXPECT_EQ(d->view()->view().mode, CScene3DView::ModeRotate);
    d->actionCamera->trigger();
    for (QAction* a : {d->actionSelect, d->actionMove, d->actionRotate})
        EXPECT_FALSE(a->isEnabled());
    // Rotate stays checked underneath while camera mode reports the select mode. Switching the
    // camera off reads the checked tool again, which is how the rotate mode comes back.
    EXPECT_EQ(d->view()->view().mode, CScene3DView::ModeSelect);
    EXPECT_TRUE(d->view()->view().cameraDrag);
    EXPECT_EQ(d->caption()->text(), Dialog3D::Str(31));
    EXPECT_EQ(d->view()->cursor().shape(), Qt::OpenHandCursor);
    d->actionCamera->trigger();
    EXPECT_TRUE(d->actionRotate->isEnabled());
    EXPECT_EQ(d->view()->view().mode, CScene3DView::ModeRotate) << "back to the tool still checked";

    // The stage cannot be moved: caption 34 and the forbidden cursor; a box can.
    d->actionMove->trigger();
    EXPECT_FALSE(d->actionRotate->isChecked());
    Select(List().StageIndex());
    EXPECT_EQ(d->caption()->text(), QStringLiteral("Stage cannot be controlled"));
    EXPECT_EQ(d->view()->cursor().shape(), Qt::ForbiddenCursor);
    // With exactly two objects, 1 - StageIndex() is the box wherever the stage sits: a stage at 0
    // gives 1, a stage at 1 gives 0.
    Select(1 - List().StageIndex());
    EXPECT_EQ(d->caption()->text(), Dialog3D::Str(32));
    EXPECT_EQ(d->view()->cursor().shape(), Qt::SizeAllCursor);

    // Hiding resets the tools and lets go of a held Space.
    d->actionCamera->trigger();
    // The key is entered in the table without a release to follow, so it is hiding the editor that
    // has to clear it.
    KeyEventDown(Qt::Key_Space);
    d->hide();
    EXPECT_FALSE(IsKeydown(Qt::Key_Space));
    Show();
    EXPECT_TRUE(d->actionSelect->isChecked());
    EXPECT_FALSE(d->actionMove->isChecked());
    EXPECT_FALSE(d->actionCamera->isChecked());
    // Camera mode had disabled the tools, so the reset has to enable them again as well as uncheck
    // it.
    EXPECT_TRUE(d->actionMove->isEnabled());
    EXPECT_EQ(d->view()->view().mode, CScene3DView::ModeSelect);
    EXPECT_FALSE(d->view()->view().cameraDrag);
}

TEST_F(Editor3D, SpaceHeldInTheEditorTurnsADragIntoACameraMove)
{
    Show();
    Select(1 - List().StageIndex());
    // With the move tool on, a plain drag is meant for the box. The held Space is what redirects
    // this one to the camera, so the box's position is saved for comparison.
    d->actionMove->trigger();
    const double px = ActiveObject()->px, pz = ActiveObject()->pz;
    CScene3D& camera = d->view()->scene();
    const double ry = camera.ry, rx = camera.rx;
    QTest::keyPress(d->view(), Qt::Key_Space);
    ASSERT_TRUE(IsKeydown(Qt::Key_Space)) << "the editor's keys reach the held-key table";
    QWidget* v = d->view();
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(v, QPoint(140, 120));
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(140, 120));
    QTest::keyRelease(d->view(), Qt::Key_Space);
    EXPECT_FALSE(IsKeydown(Qt::Key_Space));
    // A change in either angle is enough; the test does not fix how far 40 pixels across and 20
    // down turn the camera.
    EXPECT_TRUE(camera.ry != ry || camera.rx != rx) << "the camera turned";
    EXPECT_EQ(ActiveObject()->px, px) << "the box stayed";
    EXPECT_EQ(ActiveObject()->pz, pz);
}

TEST_F(Editor3D, ClosingAsksOnlyAfterChangesThatCount)
{
    Show();
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(modal.seen().empty()) << "unchanged";

    // Loading the object again gives the next case a fresh working copy without changes.
    d->GetStyle(Object());
    Show();
    d->panel()->actionAddCamera->trigger();
    // Clears the mark left by adding the camera, so that only the slider and the Update button can
    // raise the question on closing.
    d->view()->view().changed = false;
    Prop()->slider()->setValue(60);
    Prop()->buttonUpdate()->click();
    d->close();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(modal.seen().empty()) << "field of view and Update do not count";

    d->GetStyle(Object());
    Show();
    Select(1 - List().StageIndex());
    // One typed digit in a size field is a change that counts. Cancel keeps the editor open with
    // that change in place, so the next close asks again, and OK then lets it go.
    QTest::keyClicks(Prop()->editX(), "5");
    modal.pressButton(QMessageBox::Cancel);
    d->close();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, QStringLiteral("Close without applying updates?"));
    modal.pressButton(QMessageBox::Ok);
    d->close();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(Editor3D, TheOpenerStoresAnAcceptedEditWithOneUndoStep)
{
    d->hide();
    const int steps = Steps();
    // Escape rejects at once, changed or not, and leaves the object alone.
    modal.answer([](QWidget* w) {
        // The handler runs while onLayerPropDialog is still waiting for the dialog, so the edit
        // and the answer to it both happen inside that call.
        auto* e = static_cast<Dialog3D*>(w);
        e->panel()->actionAddBox->trigger();
        QTest::keyClick(e, Qt::Key_Escape);
    });
    window.onLayerPropDialog();
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(Object()->objects3D->count, 2);
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(modal.seen().size(), 1u) << "no warning";

    modal.answer([](QWidget* w) {
        auto* e = static_cast<Dialog3D*>(w);
        EXPECT_EQ(e->view()->list().count, 2) << "a fresh working copy";
        e->panel()->actionAddBox->trigger();
        e->panel()->okButton()->click();
    });
    window.onLayerPropDialog();
    ASSERT_EQ(Object()->objects3D->count, 3);
    // The rejected session added a box too, yet this one is again Box1: the name counter belongs
    // to the working copy and was dropped with it.
    EXPECT_EQ(Object()->objects3D->Get(2)->name, L"Box1");
    EXPECT_EQ(Steps(), steps + 1);
    ASSERT_NE(Undo()->NextUndo(), nullptr);
    EXPECT_EQ(Undo()->NextUndo()->label, "Vector(3D)");
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(Object()->objects3D->count, 2);
}

// When memory runs out as the undo step copies the object, Layer > Show Layer Property Dialog's accepted
// edit is refused: the scene stays, a warning says why, and the step the history closed is empty, so undo
// passes over it without changing the scene.
TEST_F(Editor3D, ARefusedUndoRecordCancelsTheEditAndSaysSo)
{
    d->hide();
    const int steps = Steps();
    QAction* open = window.findChild<QAction*>(QStringLiteral("action_LayerPropDialog"));
    ASSERT_NE(open, nullptr);
    // Announces each menu that holds the action, as a real opening would, so that any state set at
    // that moment is in place before the action is checked and triggered.
    for (QMenu* m : window.findChildren<QMenu*>())
        if (m->actions().contains(open)) Q_EMIT m->aboutToShow();
    ASSERT_TRUE(open->isEnabled() && open->isVisible());
    modal.answer([](QWidget* w) {
        auto* e = static_cast<Dialog3D*>(w);
        e->panel()->actionAddBox->trigger();
        // The step's copy of the object is the one block of its size the accepted edit asks for.
        test::RefuseAllocationOfSize(sizeof(CDovidVector));
        // The refusal is armed only after the box was added, so that nothing allocated for adding
        // it can use the refusal up before OK is pressed.
        e->panel()->okButton()->click();
    });
    // Meant for the warning that follows the editor. The list of seen dialogs then holds the
    // editor first and the message box second.
    modal.pressButton(QMessageBox::Ok);
    open->trigger();
    // Shows that the refusal really struck. The call after it disarms the refusal in any case, so
    // a failed expectation cannot spoil a later allocation.
    EXPECT_FALSE(test::RefusalPending());
    test::RefuseAllocationOfSize(0);
    EXPECT_EQ(modal.pending(), 0);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(modal.seen()[1].text, Trans_Str3D(42));
    EXPECT_EQ(Object()->objects3D->count, 2) << "the edit was applied";
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_EQ(Undo()->NextUndo()->type, UNDO_NONE);
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(Object()->objects3D->count, 2);

    // The next edit is recorded and applied as usual.
    modal.clearSeen();
    modal.answer([](QWidget* w) {
        auto* e = static_cast<Dialog3D*>(w);
        e->panel()->actionAddBox->trigger();
        e->panel()->okButton()->click();
    });
    open->trigger();
    EXPECT_EQ(Object()->objects3D->count, 3);
    EXPECT_EQ(Undo()->NextUndo()->label, "Vector(3D)");
    EXPECT_EQ(modal.seen().size(), 1u) << "no warning";
}

TEST_F(Editor3D, ThePropertyRowsFollowTheActiveObject)
{
    Show();
    Widget3DPanelProp* prop = Prop();
    Select(List().StageIndex());
    // The stage shows rows 0 and 2 to 4. The camera further down is the opposite case, with row 5
    // shown and row 0 hidden.
    const bool stageRows[8] = {true, false, true, true, true, false, false, false};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(prop->row(r)->isVisible(), stageRows[r]) << r;
    EXPECT_EQ(prop->editX()->text(), "364");
    EXPECT_EQ(prop->editZ()->text(), "273");
    EXPECT_FALSE(d->panel()->actionDuplicate->isEnabled());
    EXPECT_FALSE(d->panel()->actionDelete->isEnabled());

    // A cube has no long side; a size typed away from it gives the spin box back, keeping 1.
    Select(1 - List().StageIndex());
    CObject3D* box = ActiveObject();
    // The fields apply their text at each key, without Return. After the loop the box measures 50
    // on all three sides, which makes it the cube.
    for (QLineEdit* e : {prop->editX(), prop->editY(), prop->editZ()}) {
        e->selectAll();
        QTest::keyClicks(e, "50");
    }
    EXPECT_EQ(box->box.x, 50);
    EXPECT_FALSE(prop->spinLong()->isEnabled());
    EXPECT_EQ(prop->spinLong()->value(), 1);
    prop->editY()->selectAll();
    QTest::keyClicks(prop->editY(), "8");
    EXPECT_EQ(box->box.y, 8);
    EXPECT_TRUE(prop->spinLong()->isEnabled());
    EXPECT_EQ(prop->spinLong()->value(), 1);
    prop->editZ()->selectAll();
    QTest::keyClicks(prop->editZ(), "q");
    EXPECT_EQ(box->box.z, 0) << "a letter gives 0 at once";

    // A camera: the slider moves the view's field of view only, and "Update" stores it.
    d->panel()->actionAddCamera->trigger();
    CObject3D* cam = ActiveObject();
    ASSERT_EQ(cam->type, Primitive3DCamera);
    EXPECT_TRUE(prop->row(5)->isVisible());
    EXPECT_FALSE(prop->row(0)->isVisible());
    EXPECT_FALSE(prop->buttonUpdate()->isEnabled());
    EXPECT_FALSE(prop->checkDefault()->isEnabled()) << "the default camera";
    const double stored = cam->camera.angle;
    // A slider reports only a real change of value, so the target must differ from the stored
    // angle: 70 if that is 60, otherwise 60.
    prop->slider()->setValue(int(stored) == 60 ? 70 : 60);
    EXPECT_EQ(cam->camera.angle, stored);
    EXPECT_EQ(d->view()->scene().angle, prop->slider()->value());
    EXPECT_EQ(prop->fovLabel()->text(), QString::number(prop->slider()->value()) + " deg");
    EXPECT_TRUE(prop->buttonUpdate()->isEnabled());
    prop->buttonUpdate()->click();
    EXPECT_EQ(cam->camera.angle, prop->slider()->value());
    EXPECT_FALSE(prop->buttonUpdate()->isEnabled());

    // A second camera made default takes the flag from the first.
    d->panel()->actionAddCamera->trigger();
    CObject3D* second = ActiveObject();
    // The new camera is active but not the default, so its box can be checked. Once checked it is
    // disabled, so the flag can be handed to another camera but not simply cleared.
    EXPECT_TRUE(prop->checkDefault()->isEnabled());
    prop->checkDefault()->click();
    EXPECT_TRUE(second->defaultCamera);
    EXPECT_FALSE(cam->defaultCamera);
    EXPECT_FALSE(prop->checkDefault()->isEnabled());
}

TEST_F(Editor3D, ADoubleClickRenamesAndSelectsTheRow)
{
    Show();
    Widget3DPanelList* rows = d->panel()->list();
    const int h = rows->model().RowHeight();
    // The highest index is on top: the stage (0) is the second row, the box (1) the first.
    const QPoint stageRow(rows->model().CellWidth() + 30, h + h / 2);
    ASSERT_EQ(List().Get(0)->name, L"Stage");
    // The box is made active first, so that finding index 0 active afterwards proves that the
    // double click selected the stage's row. That holds even though the rename is rejected.
    Select(1);
    modal.reject();
    Hover(rows, stageRow);
    DoubleClick(rows, stageRow);
    EXPECT_EQ(List().Get(0)->name, L"Stage");
    EXPECT_EQ(List().active, 0);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].title, QStringLiteral("3D Object Property"));

    Select(1);
    modal.answer([](QWidget* w) {
        auto* rename = static_cast<Dialog3DProp*>(w);
        EXPECT_EQ(rename->getName(), QStringLiteral("Stage"));
        rename->setName(QStringLiteral("Floor"));
        rename->accept();
    });
    Hover(rows, stageRow);
    DoubleClick(rows, stageRow);
    EXPECT_EQ(List().Get(0)->name, L"Floor");
    EXPECT_EQ(List().active, 0);
    EXPECT_FALSE(d->view()->view().changed) << "a rename is no change to close over";
}

} // namespace
} // namespace vesk
