#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_qt.h"
#include "app/tools/transform_panels.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/numbers.h"

namespace {

using vesk::test::CActiveCanvasOnly;

// The glue's view of the main window: the same active canvas, and a record of the commits it was asked for.
class CRecordingHost : public vesk::CVormelHost
{
public:
    // Not owned: the test that sets it keeps the canvas alive for as long as the host is in use.
    WidgetCanvas* canvas = nullptr;
    // The commits in the order they arrive. They are recorded and not carried out, so the
    // transform stays open after each one.
    QStringList calls;

    QList<QMdiSubWindow*> SubWindows() const override { return {}; }
    QWidget* CanvasOf(QMdiSubWindow*) const override { return nullptr; }
    QWidget* ActiveCanvas() const override { return canvas; }
    QString WindowTitle(QMdiSubWindow*) const override { return {}; }
    void SetWindowTitle(QMdiSubWindow*, const QString&) override {}
    vesk::VormelCanvas* Controller(QWidget* w) const override
    {
        // The second check matters when both pointers are null: they compare equal, and the call
        // through canvas would then go through a null pointer.
        return w == canvas && canvas ? canvas->Canvas() : nullptr;
    }
    QString UndoMemoryText(QWidget*) const override { return {}; }
    void SetUndoMemoryText(QWidget*, const QString&) override {}
    void ApplyTransform(QWidget*) override { calls << "apply"; }
    void CancelTransform(QWidget*) override { calls << "cancel"; }
    void ResizeCanvasView(QWidget*) override {}
    bool StatusBarVisible() const override { return false; }
    void ShowStatusMessage(const QString&) override {}
    void SetDebugLine(int, const QString&) override {}
    void AppendDebugLog(const QString&) override {}
    bool ShowCanvasMemory() const override { return false; }
    int ShowTransformPanel(const vesk::TTransformPanelSetup&) override { return 0; }
    int ShowMeshPanel(const vesk::TMeshPanelSetup&) override { return 0; }
    void MeshDivisions(int& a, int& b) override { a = b = 3; }
};

class TransformPanels : public vesk::test::UiTest
{
protected:
    TransformPanels()
    {
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Canvas()->Initialize(64, 48, 350);
        canvas->resize(200, 150);
        main.active = canvas.get();
    }
    ~TransformPanels() override
    {
        // The main window holds a bare pointer, so it is cleared before the canvas is destroyed.
        // The panels are members and go only after this body, when the canvas no longer exists.
        main.active = nullptr;
        canvas.reset();
    }

    vesk::CDovidViewFloating* Floating() { return canvas->Canvas()->View()->Floating(); }

    // How many undo steps the transform has recorded since it began.
    int UndoSteps()
    {
        // The call that finds nothing left sets exhausted and is not counted. Counting really
        // undoes the steps, so afterwards the transform is back at its start and a second count
        // begins from zero.
        int steps = 0;
        for (bool exhausted = false;;) {
            Floating()->Undo(exhausted);
            if (exhausted) return steps;
            ++steps;
        }
    }

    CActiveCanvasOnly main;
    std::unique_ptr<WidgetCanvas> canvas;
    WidgetTransform panel{nullptr};
    WidgetTransformMesh mesh{nullptr};
};

TEST_F(TransformPanels, MoveButtonsStepOneOrTenPixelsWithOneUndoStepEach)
{
    Floating()->BeginTransform();
    QTest::mouseClick(panel.moveRightButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsX(), 1);
    panel.move10pxCheck->setChecked(true);
    QTest::mouseClick(panel.moveRightButton, Qt::LeftButton);
    // The offsets add up: 1 and then 10 make 11. Y grows downwards, so up gives -10. Left and down
    // at ten pixels bring the offset back to 1 and 0.
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsX(), 11);
    QTest::mouseClick(panel.moveUpButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsY(), -10);
    panel.onLeft();
    panel.onDown();
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsX(), 1);
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsY(), 0);
    // Five moves give five steps, whatever their length. The count has undone them all, so X reads
    // 0 afterwards.
    EXPECT_EQ(UndoSteps(), 5);
    EXPECT_DOUBLE_EQ(Floating()->TransformOfsX(), 0);
}

TEST_F(TransformPanels, FlipsAnchorAndPerspectiveReachTheTransform)
{
    Floating()->BeginTransform();
    QTest::mouseClick(panel.flipXButton, Qt::LeftButton);
    QTest::mouseClick(panel.flipYButton, Qt::LeftButton);
    // The second flip cancels the first, yet it is a step of its own: one flip in X and two in Y
    // make three.
    QTest::mouseClick(panel.flipYButton, Qt::LeftButton);
    EXPECT_TRUE(Floating()->TransformFlipX());
    EXPECT_FALSE(Floating()->TransformFlipY());
    EXPECT_EQ(UndoSteps(), 3);

    panel.onAnchorSelect(1);
    EXPECT_FALSE(Floating()->TransformCenter());
    EXPECT_EQ(vesk::AQ()->transformAnchor, 1);
    panel.onAnchorSelect(0);
    EXPECT_TRUE(Floating()->TransformCenter());

    panel.perspectiveCheck->setChecked(false);
    panel.onPersp();
    EXPECT_FALSE(Floating()->TransformPerspective());

    // One choice must reach three places: the interpolation of the view's drawing, its sampling
    // filter and the remembered setting. Both panels drive the same view but remember their choice
    // apart, in transformFilter and meshFilter.
    panel.onFilterSelect(0);
    EXPECT_EQ(canvas->Canvas()->View()->Draw()->interpolation, 0);
    EXPECT_EQ(canvas->Canvas()->View()->SamplingFilter(), vesk::PGF_NEAREST);
    EXPECT_EQ(vesk::AQ()->transformFilter, 0);
    mesh.onFilterSelect(2);
    EXPECT_EQ(canvas->Canvas()->View()->Draw()->interpolation, 2);
    EXPECT_EQ(canvas->Canvas()->View()->SamplingFilter(), vesk::PGF_BICUBIC);
    EXPECT_EQ(vesk::AQ()->meshFilter, 2);
}

TEST_F(TransformPanels, CaptionTruncatesTenthsTowardZero)
{
    Floating()->BeginTransform();
    // Angles are brought into the half turn either side of zero, so 270 reads -90 while 180 stays
    // 180. Cutting the tenths turns -12.34 into -12.3, where rounding down would give -12.4. -0.05
    // is cut to zero and shows no minus sign.
    const struct
    {
        double degrees;
        const char* caption;
    } cases[] = {{270, "-90 Degree"}, {12.34, "12.3 Degree"}, {-0.05, "0 Degree"},
                 {0, "0 Degree"},     {180, "180 Degree"},    {-12.34, "-12.3 Degree"}};
    for (const auto& c : cases) {
        Floating()->SetTransformRot(vesk::Rad(c.degrees));
        panel.updateCaption();
        EXPECT_EQ(panel.angleLabel->text(), QString(c.caption)) << c.degrees;
    }
    panel.updateControl();
    EXPECT_TRUE(panel.moveLeftButton->isEnabled());
    EXPECT_TRUE(panel.move10pxCheck->isEnabled());
}

TEST_F(TransformPanels, FreeTransformDisablesMovingAndEmptiesTheCaption)
{
    Floating()->BeginTransformFree();
    // The caption must be written as an empty string here, or the label would go on showing the
    // angle of an earlier transform.
    panel.updateCaption();
    panel.updateControl();
    EXPECT_EQ(panel.angleLabel->text(), "");
    for (QWidget* w :
         std::initializer_list<QWidget*>{panel.moveLeftButton, panel.moveUpButton, panel.moveDownButton,
                                         panel.moveRightButton, panel.move10pxCheck})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(panel.flipXButton->isEnabled());
}

TEST_F(TransformPanels, MeshDivisionsNeverGoOneByOne)
{
    Floating()->BeginTransformMesh();
    // The box index is one less than the number of divisions, and the mesh has one more point than
    // divisions: index 2 means 3 divisions and 4 columns of points.
    mesh.divXCombo->setCurrentIndex(2);
    EXPECT_EQ(Floating()->MeshColumns(), 4);
    EXPECT_EQ(Floating()->MeshRows(), 5);
    // Index 0 in both boxes would be a single cell. The box changed last keeps its value and the
    // other moves to index 1: choosing 0 for X gives 2 by 3 points, then choosing 0 for Y gives 3
    // by 2.
    mesh.divYCombo->setCurrentIndex(0);
    mesh.divXCombo->setCurrentIndex(0);
    EXPECT_EQ(mesh.divYCombo->currentIndex(), 1);
    EXPECT_EQ(Floating()->MeshColumns(), 2);
    EXPECT_EQ(Floating()->MeshRows(), 3);
    mesh.divYCombo->setCurrentIndex(0);
    EXPECT_EQ(mesh.divXCombo->currentIndex(), 1);
    EXPECT_EQ(Floating()->MeshColumns(), 3);
    EXPECT_EQ(Floating()->MeshRows(), 2);

    mesh.symmXCheck->setChecked(true);
    mesh.onCheckSymm(true);
    EXPECT_TRUE(Floating()->MeshSymmX());
    EXPECT_FALSE(Floating()->MeshSymmY());
    mesh.onCheckLock(true);
    EXPECT_TRUE(Floating()->meshLock);

    // Divisions hands back the box indexes, not the point counts, and turns the X box on again.
    // The boxes still stand at 1 and 0 from the steps above.
    int columns = -1, rows = -1;
    mesh.divXCombo->setEnabled(false);
    mesh.Divisions(columns, rows);
    EXPECT_TRUE(mesh.divXCombo->isEnabled());
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(rows, 0);
}

TEST_F(TransformPanels, OkAppliesOnlyAChangedTransformAndCancelCancels)
{
    CRecordingHost host;
    host.canvas = canvas.get();
    vesk::CVormelHost* before = vesk::AQ()->Host();
    // The host is a local object behind a shared pointer, so the old one must be put back before
    // this test returns. The checks in between use EXPECT, which does not leave the function
    // early.
    vesk::AQ()->SetHost(&host);

    Floating()->BeginTransform();
    // Nothing has changed yet, so OK is passed on as a cancel. After the move the same button
    // gives an apply.
    QTest::mouseClick(panel.okButton, Qt::LeftButton);
    QTest::mouseClick(panel.moveDownButton, Qt::LeftButton);
    QTest::mouseClick(panel.okButton, Qt::LeftButton);
    QTest::mouseClick(panel.cancelButton, Qt::LeftButton);
    QTest::mouseClick(mesh.okButton, Qt::LeftButton);
    QTest::mouseClick(mesh.cancelButton, Qt::LeftButton);
    EXPECT_EQ(host.calls, QStringList({"cancel", "apply", "cancel", "apply", "cancel"}));

    vesk::AQ()->SetHost(before);
}

TEST_F(TransformPanels, WithoutAnActiveCanvasNothingChanges)
{
    Floating()->BeginTransform();
    main.active = nullptr;
    panel.move10pxCheck->setChecked(true);
    // The other anchor is chosen below, so a write to the shared setting would show as a change.
    const int anchor = vesk::AQ()->transformAnchor;
    QTest::mouseClick(panel.moveRightButton, Qt::LeftButton);
    QTest::mouseClick(panel.flipXButton, Qt::LeftButton);
    panel.onAnchorSelect(anchor == 0 ? 1 : 0);
    panel.perspectiveCheck->setChecked(false);
    panel.onPersp();
    panel.angleLabel->setText("kept");
    panel.updateCaption();
    // Both boxes may stand at index 0 here, because the rule against a single cell is not applied
    // without a canvas.
    mesh.divXCombo->setCurrentIndex(0);
    mesh.divYCombo->setCurrentIndex(0);
    mesh.onCheckLock(true);
    panel.onButtonCancel();
    panel.onButtonOk();

    EXPECT_DOUBLE_EQ(Floating()->TransformOfsX(), 0);
    EXPECT_FALSE(Floating()->TransformFlipX());
    EXPECT_TRUE(Floating()->TransformCenter());
    EXPECT_TRUE(Floating()->TransformPerspective());
    EXPECT_EQ(vesk::AQ()->transformAnchor, anchor);
    EXPECT_EQ(panel.angleLabel->text(), "kept");
    EXPECT_EQ(mesh.divYCombo->currentIndex(), 0);
    EXPECT_FALSE(Floating()->meshLock);
    // Neither Cancel nor OK ended the transform. The undo count comes last because it would roll
    // back the values checked above.
    EXPECT_TRUE(Floating()->TypeRotZoom());
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(TransformPanels, ShowSetsThePanelsUpForTheGlue)
{
    Floating()->BeginTransformFree();
    vesk::TTransformPanelSetup setup;
    setup.interpolationEnabled = false;
    setup.interpolation = 1;
    setup.anchor = 1;
    setup.perspective = false;
    // Show returns 1 for this panel and 2 for the mesh panel. It also refreshes the controls, so
    // the move buttons are off at once under a free transform.
    EXPECT_EQ(panel.Show(setup), 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.filterCombo->isEnabled());
    EXPECT_EQ(panel.anchorCombo->currentIndex(), 1);
    EXPECT_FALSE(panel.perspectiveCheck->isChecked());
    EXPECT_FALSE(panel.moveLeftButton->isEnabled());

    // The free transform is ended first, since the same floating view now takes up the mesh.
    Floating()->EndTransform();
    Floating()->BeginTransformMesh();
    vesk::TMeshPanelSetup meshSetup;
    meshSetup.interpolation = 2;
    meshSetup.symmetryY = true;
    meshSetup.lock = true;
    EXPECT_EQ(mesh.Show(meshSetup), 2);
    EXPECT_TRUE(mesh.isVisible());
    EXPECT_TRUE(mesh.lockCheck->isChecked());
    EXPECT_TRUE(Floating()->MeshSymmY());
    EXPECT_FALSE(Floating()->MeshSymmX());
}

} // namespace
