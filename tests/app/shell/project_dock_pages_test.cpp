#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>

#include "app/canvas/widget_canvas.h"
#include "app/docks/project_dock.h"
#include "app/document/project_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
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

// An empty page asks how to fill it: from the project's settings it becomes a saved page document; an
// existing file is linked only when it lies in the project folder, and the project file is saved.
TEST_F(ProjectDockPages, NewPageAsksHowToFillIt)
{
    CDovidProjectView& m = dock.View()->Model();
    const auto choose = [this](int radio) {
        modal.answer([radio](QWidget* w) {
            auto* d = qobject_cast<DialogProjectNewPage*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->RadioIndex(), 0) << "the first choice is checked at start";
            (radio == 0 ? d->radioProject : radio == 1 ? d->radioNew : d->radioFile)->setChecked(true);
            d->accept();
        });
    };
    choose(0);
    dock.View()->NewPage(m.Page(0), 0);
    EXPECT_EQ(m.Page(0)->fileName, L"0001.qvp");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/0001.qvp")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/book.qvps")));

    const QString outside = QDir(data.root()).filePath(QStringLiteral("outside.png"));
    QFile(outside).open(QIODevice::WriteOnly);
    choose(2);
    modal.chooseFile(outside);
    modal.pressButton(QMessageBox::Ok);
    dock.View()->NewPage(m.Page(1), 1);
    EXPECT_FALSE(m.Page(1)->Exists());
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(modal.seen().back().text, dock.View()->Str(60));

    const QString inside = folder + QStringLiteral("/0002.qvp");
    QFile::copy(folder + QStringLiteral("/0001.qvp"), inside);
    choose(2);
    modal.chooseFile(inside);
    dock.View()->NewPage(m.Page(1), 1);
    EXPECT_EQ(m.Page(1)->fileName, L"0002.qvp");
}

} // namespace
