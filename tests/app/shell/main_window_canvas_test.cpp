#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowCanvas : public vesk::test::UiTest
{
};

// File > New shows a maximised, ready default canvas; a document larger than the window is fitted into it.
TEST_F(MainWindowCanvas, NewCanvasIsShownAndFitted)
{
    MainWindow w;
    w.resize(900, 700);
    w.show();
    w.onFileNew();
    WidgetCanvas* c = w.AC();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->mReady);
    EXPECT_TRUE(c->parentWidget()->isMaximized());
    EXPECT_EQ(c->Canvas()->Engine()->Width(), 2000);
    EXPECT_EQ(c->Canvas()->Engine()->Dpi(), 350);
    EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()), QStringLiteral("Untitled"));
    EXPECT_LT(c->Canvas()->View()->CanvasZoom(), 1.0);
    EXPECT_TRUE(c->Canvas()->Data()->AutoSave()->Attached());
}

// Without a document the canvas commands ask nothing and do nothing.
TEST_F(MainWindowCanvas, CanvasCommandsNeedACanvas)
{
    MainWindow w;
    w.show();
    vesk::test::CModalAnswerer answers;
    w.onFileSave();
    w.onFileSaveAs();
    w.onFileSaveAsDate();
    w.onFileOpenAsLayer();
    w.onFileExport();
    w.onFilePrint();
    w.onFileClose();
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_TRUE(w.Children().empty());
}

} // namespace
