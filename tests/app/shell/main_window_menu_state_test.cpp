#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "engine/select/select_command.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MenuState : public vesk::test::UiTest
{
protected:
    MenuState()
    {
        w.resize(900, 700);
        w.show();
        ui = w.form();
    }
    ~MenuState() override { AQ()->mruFiles.clear(); }

    WidgetCanvas* Open() { return w.newCanvas(128, 128, 72, kLayer32Bpp); }
    // A free-form selection of pixels with its outline shown.
    static void SelectSquare(CDovidSelect* s)
    {
        for (int y = 20; y < 60; ++y)
            for (int x = 20 + (y % 3); x < 60; ++x)
                s->img.PixelSet(x, y, TBpp8(255));
        s->type = CDovidSelect::TypeFree;
        s->ants.GetRegion(&s->img);
    }

    MainWindow w;
    MainWindowForm* ui = nullptr;
};

// Without a document only what needs none is enabled; with one the document items come on, and a second
// layer enables the items that need two.
TEST_F(MenuState, DocumentItemsFollowTheActiveCanvasAndItsLayers)
{
    w.updateMenus();
    EXPECT_TRUE(ui->action_FileNew->isEnabled());
    for (QAction* a : {ui->action_FileSave, ui->action_FileExport, ui->action_EditUndo, ui->action_LayerAdd1,
                       ui->action_LayerMergeAll, ui->action_SelectAll, ui->action_ViewZoomIn,
                       ui->action_AnimeMode, ui->action_HelpParentLayer})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(ui->menu_HelpLanguage->isEnabled());

    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    w.updateMenus();
    for (QAction* a : {ui->action_FileSave, ui->action_FileExport, ui->action_LayerAdd1, ui->action_SelectAll,
                       ui->action_ViewZoomIn, ui->action_AnimeMode, ui->action_HelpParentLayer})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a :
         {ui->action_LayerMergeAll, ui->action_FileExportAGIF, ui->action_FileExportAPNG,
          ui->action_FileExportMP4, ui->action_FileSerial, ui->action_EditUndo, ui->action_SelectDeselect})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // A document open keeps the language where it is.
    EXPECT_FALSE(ui->menu_HelpLanguage->isEnabled());
    // Items the menus always hide stay hidden with a canvas.
    EXPECT_FALSE(ui->action_Edit8bit->isVisible());

    c->Canvas()->Engine()->AddLayer32(true, false);
    w.updateMenus();
    for (QAction* a : {ui->action_LayerMergeAll, ui->action_FileExportAGIF, ui->action_FileExportAPNG,
                       ui->action_FileExportMP4, ui->action_FileSerial})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// With every document slot taken nothing that opens one more is enabled.
TEST_F(MenuState, FullDocumentSlotsDisableNewDocuments)
{
    int opened = 0;
    while (AM()->CanCreateData() && opened < 40)
        opened += Open() ? 1 : 0;
    EXPECT_EQ(opened, 32);
    w.updateMenus();
    for (QAction* a :
         {ui->action_FileNew, ui->action_FileNewClip, ui->action_FileRasterize, ui->action_WindowNewView})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(ui->action_FileSave->isEnabled());
}

// A shown selection enables the selection edits; after Rectize, Rectize itself is off. Rotating a bitmap
// layer by degrees needs no pixel selection and fewer than two selected layers.
TEST_F(MenuState, SelectionItemsFollowTheSelection)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    w.updateMenus();
    EXPECT_TRUE(ui->action_LayerRotateDeg->isEnabled());
    EXPECT_FALSE(ui->action_SelectBorder->isEnabled());

    SelectSquare(e->CurrentSelect());
    w.updateMenus();
    for (QAction* a : {ui->action_SelectDeselect, ui->action_SelectInverse, ui->action_SelectExpand,
                       ui->action_SelectContract, ui->action_SelectGauss, ui->action_SelectRectize,
                       ui->action_SelectBorder, ui->action_EditTrimming})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(ui->action_LayerRotateDeg->isEnabled());

    EventSelectRectize(c->Canvas()->Event());
    w.updateMenus();
    EXPECT_FALSE(ui->action_SelectRectize->isEnabled());
    EXPECT_TRUE(ui->action_SelectDeselect->isEnabled());

    EventSelectDeselect(c->Canvas()->Event());
    e->AddLayer32(true, false);
    w.updateMenus();
    EXPECT_TRUE(ui->action_LayerRotateDeg->isEnabled());
    e->LayerTable().SetSelected(0, true);
    e->LayerTable().SetSelected(1, true);
    w.updateMenus();
    EXPECT_FALSE(ui->action_LayerRotateDeg->isEnabled());
}

// A text layer enables the text refresh; animation mode enables the onion-skin items and checks the frame
// count.
TEST_F(MenuState, TextLayersAndAnimationMode)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    w.updateMenus();
    EXPECT_FALSE(ui->action_EditUpdateText->isEnabled());
    EXPECT_FALSE(ui->action_AnimeOnionNum2->isEnabled());
    EXPECT_FALSE(ui->action_AnimeMode->isChecked());

    e->AddLayerText(true, false);
    e->Animation()->SetEnabled(true);
    e->Animation()->SetOnionNum(2);
    w.updateMenus();
    EXPECT_TRUE(ui->action_EditUpdateText->isEnabled());
    EXPECT_TRUE(ui->action_AnimeMode->isChecked());
    EXPECT_TRUE(ui->action_AnimeOnionNum2->isEnabled());
    EXPECT_TRUE(ui->action_AnimeOnionNum2->isChecked());
    EXPECT_FALSE(ui->action_AnimeOnionNum1->isChecked());
    EXPECT_TRUE(ui->action_AnimeOnionUpper->isEnabled());
    e->Animation()->SetEnabled(false);
}

// The recent-file entries show the stored paths, a project file marked as one; the rest are hidden.
TEST_F(MenuState, RecentFilesShowTheirPaths)
{
    AQ()->mruFiles = {QStringLiteral("/a/one.qvp"), QStringLiteral("/a/two.QVPS"),
                      QStringLiteral("/b/three.png")};
    w.onFileMenu();
    QAction* files[] = {ui->action_File0, ui->action_File1, ui->action_File2, ui->action_File3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(files[i]->isVisible(), i < 3) << i;
    EXPECT_EQ(ui->action_File0->text(), QStringLiteral("/a/one.qvp"));
    EXPECT_EQ(ui->action_File1->text(), QStringLiteral("/a/two.QVPS [Project]"));
    EXPECT_TRUE(ui->menu_FileRecent->isEnabled());
    AQ()->mruFiles.clear();
    w.onFileMenu();
    EXPECT_FALSE(ui->menu_FileRecent->isEnabled());
}

// A shortcut of an item that its menu would show greyed out does nothing: the menus are refreshed before
// the shortcut fires. The same key works once the item applies.
TEST_F(MenuState, ShortcutOfADisabledItemDoesNothing)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ui->action_SelectDeselect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    ui->action_SelectDeselect->setEnabled(true); // as a stale menu state would leave it
    QSignalSpy fired(ui->action_SelectDeselect, &QAction::triggered);
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 0);
    EXPECT_FALSE(ui->action_SelectDeselect->isEnabled());

    SelectSquare(c->Canvas()->Engine()->CurrentSelect());
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 1);
    EXPECT_FALSE(c->Canvas()->Engine()->CurrentSelect()->HasContent());
}

} // namespace
