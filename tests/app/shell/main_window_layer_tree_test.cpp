// Layer-tree and undo faults reached through the main window's menus: each command is triggered as its
// menu item, after the menu has refreshed and shows it enabled, and the document it leaves is checked.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowLayerTree : public vesk::test::UiTest
{
protected:
    MainWindowLayerTree()
    {
        w.resize(1000, 700);
        w.show();
        ui = w.form();
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
    }
    ~MainWindowLayerTree() override
    {
        DialogLayerMerge::gHidden = false;
        DialogLayerMerge::gText = false;
        DialogLayerMerge::gBG = false;
    }
    CDovidEngine* Engine() const { return c->Canvas()->Engine(); }
    int Steps() const { return c->Canvas()->Data()->Undo()->Count(); }

    // The menu item as a user reaches it: the menu refreshes as it opens, and only an enabled item runs.
    ::testing::AssertionResult Choose(QMenu* menu, QAction* action)
    {
        Q_EMIT menu->aboutToShow();
        if (!action->isEnabled())
            return ::testing::AssertionFailure() << action->objectName().toStdString() << " is disabled";
        action->trigger();
        return ::testing::AssertionSuccess();
    }

    MainWindow w;
    MainWindowForm* ui = nullptr;
    WidgetCanvas* c = nullptr;
};

// Merge All keeping hidden layers, with a hidden folder inside a visible one: both folders stay, so the
// hidden one never names a parent that was merged away; undo gives the tree back.
TEST_F(MainWindowLayerTree, MergeAllKeepingHiddenKeepsTheFolderAroundAHiddenFolder)
{
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine();
    CDovidLayer* outer = e->AddLayerFolder(true, false);
    ASSERT_NE(outer, nullptr);
    outer->SetName(L"outer");
    outer->SetOpenFolder(true);
    const int outerID = outer->ID();
    e->SetActive(e->FindLayerIndexByID(outerID));
    ASSERT_NE(e->AddLayer32(true, false), nullptr);
    e->SetActive(e->FindLayerIndexByID(outerID));
    CDovidLayer* inner = e->AddLayerFolder(true, false);
    ASSERT_NE(inner, nullptr);
    inner->SetName(L"inner");
    inner->SetVisible(false);
    const int innerID = inner->ID();
    e->SetActive();
    ASSERT_EQ(inner->ParentID(), outerID);
    ASSERT_TRUE(e->LayerTable().CheckLayerRelation());
    const int layers = e->LayerCount(), steps = Steps();

    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogLayerMerge*>(widget);
        ASSERT_NE(d, nullptr);
        d->hiddenCheck->setChecked(true);
        d->textCheck->setChecked(false);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->menu_Layer, ui->action_LayerMergeAll));
    ASSERT_EQ(Steps(), steps + 1);
    EXPECT_TRUE(e->LayerTable().CheckLayerRelation());
    const int innerAt = e->FindLayerIndexByID(innerID), outerAt = e->FindLayerIndexByID(outerID);
    ASSERT_GE(innerAt, 0);
    ASSERT_GE(outerAt, 0) << "the folder holding the kept hidden folder stays";
    EXPECT_EQ(e->LayerAt(innerAt)->ParentID(), outerID);

    ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
    EXPECT_EQ(e->LayerCount(), layers);
    EXPECT_TRUE(e->LayerTable().CheckLayerRelation());
}

// Image Size leaves an image object's zooms at fractions; a turn of the canvas rounds its box, and undoing
// the turn must give the box back exactly, not turn the rounded one back.
TEST_F(MainWindowLayerTree, UndoOfARotateAfterImageSizeGivesBackTheVectorObject)
{
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = Engine();
    CDovidLayer* vector = e->AddLayerVector(true, false);
    ASSERT_NE(vector, nullptr);
    CImage32 pixels(7, 5);
    pixels.Fill(TBpp32::FromWord(0xFF2040C0));
    CDovidVector* object = vector->Vector().List().Add();
    ASSERT_TRUE(object->SetImg32(pixels, VectorImage));
    object->rect = NRECT(33, 21, 7, 5);
    vector->UpdateVectorBuffer();

    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogCanvasReso2*>(widget);
        ASSERT_NE(d, nullptr);
        d->setWidth(173);
        d->setHeight(129);
        d->accept();
    });
    ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditResolution));
    ASSERT_EQ(e->Width(), 173);
    auto box = [e] {
        const CDovidVector* v = e->LayerAt(e->LayerCount() - 1)->Vector().List().Get(0);
        return std::to_string(v->rect.x) + "," + std::to_string(v->rect.y) + " " +
               std::to_string(v->rect.width) + "x" + std::to_string(v->rect.height);
    };
    ASSERT_TRUE(e->LayerAt(e->LayerCount() - 1)->IsVector());
    const std::string resampled = box();
    for (QAction* turn : {ui->action_EditRotateRight, ui->action_EditRotateLeft, ui->action_EditMirror}) {
        SCOPED_TRACE(turn->objectName().toStdString());
        ASSERT_TRUE(Choose(ui->menu_Edit, turn));
        ASSERT_TRUE(Choose(ui->menu_Edit, ui->action_EditUndo));
        EXPECT_EQ(box(), resampled);
    }
}

} // namespace
