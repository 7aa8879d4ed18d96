#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/docks/project_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

class ProjectDock : public vesk::test::UiTest
{
protected:
    ProjectDock()
    {
        folder = QDir(data.root()).filePath(QStringLiteral("book"));
        QDir().mkpath(folder);
        Model().projectPath = (folder + QStringLiteral("/book.qvps")).toStdWString();
        Model().SetPageNum(4);
    }
    CDovidProjectView& Model() { return dock.View()->Model(); }
    // A document with a comic guide in use, as a comic page is.
    std::unique_ptr<WidgetCanvas> Page(int width, int height, int dpi)
    {
        auto c = std::make_unique<WidgetCanvas>(nullptr);
        c->Canvas()->Initialize(width, height, dpi);
        c->Canvas()->Engine()->comicGuide.inUse = true;
        return c;
    }

    WidgetProject dock;
    QString folder;
};

TEST_F(ProjectDock, PageNamesAndSides)
{
    const struct
    {
        int n;
        const char* text;
    } numbers[] = {{7, "0007"},      {42, "0042"}, {123, "0123"}, {1234, "1234"},
                   {12345, "12345"}, {0, "0000"},  {-5, "000-5"}};
    for (const auto& c : numbers)
        EXPECT_EQ(WidgetProjectView::PageStr(c.n), QString::fromLatin1(c.text)) << c.n;
    EXPECT_EQ(WidgetProjectView::PageExt("qvp"), QStringLiteral(".qvp"));
    EXPECT_EQ(WidgetProjectView::PageExt("QVP"), QStringLiteral(".qvz"));
    EXPECT_EQ(WidgetProjectView::PageExt("qvz"), QStringLiteral(".qvz"));

    Model().begin = 1;
    Model().dir = 0;
    EXPECT_EQ(Model().Side(0), 1);
    EXPECT_EQ(Model().Side(1), 0);
    Model().dir = 1;
    EXPECT_EQ(Model().Side(0), 0);
    EXPECT_EQ(Model().Side(1), 1);
}

// Offsets from the page centre for an image of 20 x 30 on a trim frame of 1001 x 1400, worked by hand.
TEST_F(ProjectDock, NombreOffsets)
{
    const struct
    {
        int position, side;
        double dx, dy;
        int x, y;
    } cases[] = {
        {0, 1, 12, -8, 2, 662},     // 12 - 10, -8 + 700 - 30
        {0, 0, -12, -8, -22, 662},  // -12 - 10
        {1, 1, 12, -8, -488, 662},  // 12 - 500.5, truncated toward zero
        {1, 0, -12, -8, 468, 662},  // -12 + 500.5 - 20
        {2, 1, 12, -8, 492, 662},   // 12 + 500.5 - 20
        {2, 0, -12, -8, -512, 662}, // -12 - 500.5
        {3, 1, 12, -8, 480, -10},   // 500.5 - 20, -(20 / 2), no adjustments
        {3, 0, -12, -8, -500, -10}, // -500.5
        {7, 1, 12.7, -8.9, 12, -8}, // the adjustments alone
    };
    for (const auto& c : cases) {
        TNombrePlacement p;
        p.position = c.position;
        p.side = c.side;
        p.imageWidth = 20;
        p.imageHeight = 30;
        p.outerWidth = 1001;
        p.outerHeight = 1400;
        p.dx = c.dx;
        p.dy = c.dy;
        int x = 0, y = 0;
        NNombreOffset(p, &x, &y);
        EXPECT_EQ(x, c.x) << c.position << " " << c.side;
        EXPECT_EQ(y, c.y) << c.position << " " << c.side;
    }
}

// The page number lands on the document as an overlay: own position -1 takes the project's, both -1 draw
// nothing; a spread gets both numbers, a spread without a neighbour none.
TEST_F(ProjectDock, NombreOverlays)
{
    auto c = Page(2000, 2800, 350);
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidEngineOverlay* overlays = e->Overlays();
    WidgetProjectView* view = dock.View();
    CDovidPage* page = Model().Page(1);
    Model().begin = 1;
    Model().dir = 0;

    Model().nombreInfo.position = -1;
    page->nombrePos = -1;
    view->SetNombre(page, e, 1);
    EXPECT_EQ(overlays->OverlayNum(), 0);

    Model().nombreInfo.position = 0;
    Model().nombreInfo.adjustY = 10; // one centimetre toward the centre
    view->SetNombre(page, e, 1);
    ASSERT_EQ(overlays->OverlayNum(), 1);
    const COverlayImage* o = overlays->Overlay(0);
    const int w = o->width, h = o->height;
    ASSERT_GT(w, 0);
    const double oh = e->comicGuide.OuterHeightPx(350);
    EXPECT_EQ(o->ofsX, 1000 + int(0.0 - w / 2));
    EXPECT_EQ(o->ofsY, 1400 + int(-Cm2Pixel(1.0, 350) + oh * 0.5 - h));

    // Rebuilt from scratch each time; the page's own position wins over the project's.
    page->nombrePos = 3;
    view->SetNombre(page, e, 1);
    ASSERT_EQ(overlays->OverlayNum(), 1);
    EXPECT_EQ(overlays->Overlay(0)->ofsY, 1400 - w / 2);

    // A disabled number on a page without a guide draws nothing.
    e->comicGuide.inUse = false;
    page->hasComicFrame = true;
    page->nombreDisabled = true;
    view->SetNombre(page, e, 1);
    EXPECT_EQ(overlays->OverlayNum(), 0);
    e->comicGuide.inUse = true;

    // Pages 1 and 2 (indices 1 and 2 with begin 1) face each other; the last page of four has none.
    page->spread = true;
    ASSERT_NE(Model().NeighborIndex(1), -1);
    view->SetNombre(page, e, 1);
    EXPECT_EQ(overlays->OverlayNum(), 2);
    const int last = Model().PageCount() - 1;
    ASSERT_EQ(Model().NeighborIndex(last), -1);
    view->SetNombre(page, e, last);
    EXPECT_EQ(overlays->OverlayNum(), 0);
}

// Names from the project file open only files directly in the project folder.
TEST_F(ProjectDock, PageNamesStayInTheProjectFolder)
{
    WidgetProjectView* view = dock.View();
    CDovidPage page;
    const struct
    {
        const char* name;
        bool used;
    } names[] = {{"0001.qvp", true},      {"../x.qvp", false}, {"/tmp/x.qvp", false},
                 {"sub/0001.qvp", false}, {"0001.png", false}, {"..\\x.qvz", false}};
    for (const auto& c : names) {
        page.fileName = QString::fromLatin1(c.name).toStdWString();
        const QString path = view->PagePath(page);
        EXPECT_EQ(!path.isEmpty(), c.used) << c.name;
        if (c.used) {
            EXPECT_EQ(path, folder + QStringLiteral("/0001.qvp"));
        }
    }
    page.fileName = L"../x.qvp";
    modal.pressButton(QMessageBox::Ok);
    EXPECT_EQ(view->OpenPage(&page), nullptr);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrKV(3960));
}

// A new page is saved into the project folder under its page number and recorded; a page the canvas cannot
// write (it writes no QVZ) stays empty.
TEST_F(ProjectDock, SaveNewPageNamesItByNumber)
{
    auto c = Page(64, 64, 350);
    CDovidPage* page = Model().Page(2);
    Model().begin = 5;
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(dock.View()->SaveNewPage(c.get(), page, 2));
    EXPECT_TRUE(page->fileName.empty());
    EXPECT_EQ(modal.seen().size(), 1u);

    Model().ext = "qvp";
    ASSERT_TRUE(dock.View()->SaveNewPage(c.get(), page, 2));
    EXPECT_EQ(QString::fromStdWString(page->fileName), QStringLiteral("0007.qvp"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/0007.qvp")));
    EXPECT_EQ(QString::fromStdWString(c->Canvas()->Engine()->FileName()),
              folder + QStringLiteral("/0007.qvp"));
    int index = -1;
    EXPECT_TRUE(dock.View()->Included(folder + QStringLiteral("/0007.qvp"), &index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(dock.View()->Included(folder + QStringLiteral("/0008.qvp"), &index));
    EXPECT_EQ(index, -1);
}

// Clearing asks first, empties the record, saves the project and leaves the file alone.
TEST_F(ProjectDock, ClearKeepsTheFile)
{
    const QString file = folder + QStringLiteral("/0001.qvz");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("page");
    }
    Model().currentPage = 0;
    Model().Page(0)->fileName = L"0001.qvz";
    dock.UpdateControl();
    EXPECT_TRUE(dock.RemoveAction()->isEnabled());

    modal.pressButton(QMessageBox::Cancel);
    dock.onRemove();
    EXPECT_EQ(Model().Page(0)->fileName, L"0001.qvz");
    modal.pressButton(QMessageBox::Ok);
    dock.onRemove();
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_TRUE(modal.seen()[1].text.startsWith(Trans_StrKV(3962)));
    EXPECT_TRUE(modal.seen()[1].text.endsWith(QStringLiteral("\n\n[1] 0001.qvz")));
    EXPECT_TRUE(Model().Page(0)->fileName.empty());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/book.qvps")));
    EXPECT_FALSE(dock.RemoveAction()->isEnabled());
}

// Zoom steps by 1.25 within 70 ... 256 magnified pixels, and each end disables its action.
TEST_F(ProjectDock, ZoomStaysWithinBounds)
{
    Model().Close();
    dock.UpdateControl();
    EXPECT_FALSE(dock.ZoomInAction()->isEnabled());
    EXPECT_FALSE(dock.ZoomOutAction()->isEnabled());
    Model().SetPageNum(2);
    dock.UpdateControl();
    for (int i = 0; i < 10; ++i)
        dock.ZoomInAction()->trigger();
    EXPECT_EQ(CDovid::MagInt(Model().h), 256);
    EXPECT_FALSE(dock.ZoomInAction()->isEnabled());
    EXPECT_TRUE(dock.ZoomOutAction()->isEnabled());
    dock.ZoomOutAction()->trigger();
    EXPECT_EQ(Model().h, WidgetProject::ZoomedH(256, false));
    for (int i = 0; i < 20; ++i)
        dock.ZoomOutAction()->trigger();
    EXPECT_EQ(CDovid::MagInt(Model().h), 70);
    EXPECT_FALSE(dock.ZoomOutAction()->isEnabled());
    EXPECT_EQ(WidgetProject::ZoomedH(150, true), 188);
    EXPECT_EQ(WidgetProject::ZoomedH(150, false), 120);
}

} // namespace

namespace {

// A press on a drawn page makes it the current page and the dock's clear action follows it; a double click
// on a page whose name leads out of the project folder opens nothing and says so.
TEST_F(ProjectDock, PressSelectsAndDoubleClickOpens)
{
    Model().Page(1)->fileName = L"0002.qvz";
    Model().Page(2)->fileName = L"../x.qvz";
    dock.resize(300, 900);
    dock.show();
    dock.View()->grab(); // the view lays its pages out as it paints
    const NRECT r = Model().Page(1)->panelRect;
    ASSERT_GT(r.width, 0);
    const QPoint at(r.x + r.width / 2, r.y + r.height / 2);
    QTest::mouseMove(dock.View(), at);
    QTest::mousePress(dock.View(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(dock.View(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Model().currentPage, 1);
    EXPECT_TRUE(dock.RemoveAction()->isEnabled());

    const NRECT r2 = Model().Page(2)->panelRect;
    ASSERT_GT(r2.width, 0);
    const QPoint at2(r2.x + r2.width / 2, r2.y + r2.height / 2);
    QTest::mouseMove(dock.View(), at2);
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseDClick(dock.View(), Qt::LeftButton, Qt::NoModifier, at2);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, Trans_StrKV(3960));
}

} // namespace
