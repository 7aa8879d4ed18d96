#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/canvas/widget_canvas.h"
#include "app/docks/project_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

// Page documents of the comic project dock made and opened through the main window.
class ProjectDockPages : public vesk::test::UiTest
{
protected:
    ProjectDockPages()
    {
        w.resize(900, 700);
        w.show();
        folder = QDir(data.root()).filePath(QStringLiteral("book"));
        QDir().mkpath(folder);
        CDovidProjectView& m = dock.View()->Model();
        m.projectPath = (folder + QStringLiteral("/book.qvps")).toStdWString();
        m.SetPageNum(2);
        m.ext = "qvp";
        m.comicGuide.dpi = 72;
        m.comicGuide.inUse = true;
    }

    MainWindow w;
    WidgetProject dock;
    QString folder;
};

// A page from the project's guide is a new document of the guide's size, saved under its number; opening
// it again brings its window forward instead of a second copy, and a reopened page shows its number.
TEST_F(ProjectDockPages, NewFromProjectThenOpen)
{
    CDovidProjectView& m = dock.View()->Model();
    CDovidPage* page = m.Page(0);
    WidgetCanvas* c = dock.View()->NewPageProject(page, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w.AC(), c);
    const CDovidEngine* e = c->Canvas()->Engine();
    EXPECT_EQ(e->Width(), m.comicGuide.CanvasWidth(72));
    EXPECT_EQ(e->Height(), m.comicGuide.CanvasHeight(72));
    EXPECT_TRUE(e->comicGuide == m.comicGuide);
    EXPECT_EQ(page->fileName, L"0001.qvp");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/0001.qvp")));

    EXPECT_EQ(dock.View()->OpenPage(page), nullptr);
    EXPECT_EQ(w.Children().size(), 1u);

    w.Central()->mdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w.Children().empty());
    m.nombreInfo.position = 0;
    WidgetCanvas* reopened = dock.View()->OpenPage(page);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(w.Children().size(), 1u);
    EXPECT_EQ(reopened->Canvas()->Engine()->Overlays()->OverlayNum(), 1);
}

} // namespace
