/*
 * Checks what the central widget does with dropped files and double clicks, what the shell host
 * reports about the sub windows, and how the progress functions change the widget's state. The
 * fixture builds a fresh WidgetCentral for each test. Documents come from the shared manager
 * behind vesk::AM() and the debug log view is set globally, so the fixture's destructor gives both
 * back before the next test.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <vector>

#include "app/glue/vormel_manager.h"
#include "app/shell/document_area.h"
#include "app/shell/shell_host.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/progress.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Collects log lines in place of the debug window: it reports itself as shown with the log ticked
// and the WM log not.
class LogDialog : public CDebugLogView
{
public:
    QStringList lines;
    bool IsShown() const override { return true; }
    bool AddLogChecked() const override { return true; }
    bool AddWMLogChecked() const override { return false; }
    QString FilterText() const override { return QString(); }
    void AddEdit(const QString& text) override
    {
        // Drops everything up to the first space and keeps later ones, so "12 /tmp/a b.png" would
        // be stored as "/tmp/a b.png".
        if (!text.isEmpty()) lines << text.section(QLatin1Char(' '), 1);
    }
    void SetLabel(int, const QString&) override {}
};

class DocumentArea : public ::testing::Test
{
protected:
    // A test's log view is a local variable that is already gone here, so the global pointer must
    // not outlive it. Freeing the held documents returns their slots for later tests.
    ~DocumentArea() override
    {
        NSetDebugLogView(nullptr);
        for (vesk::VormelData* data : held)
            vesk::AM()->FreeData(data);
    }

    // The caller owns the result, which has no parent to delete it.
    static QMimeData* Urls(const QList<QUrl>& urls)
    {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }

    // Members are built in the order of declaration: moved below central, this would let a widget
    // be created without an application, which Qt aborts on.
    QApplication* app = vesk::test::UiApp(); // before any widget
    WidgetCentral central;
    std::vector<vesk::VormelData*> held;
};

TEST_F(DocumentArea, DropHandsOnLocalFilesInOrderAndNeverARemoteOne)
{
    LogDialog log;
    NSetDebugLogView(&log);
    QStringList opened;
    // The connection is direct, so the list is complete as soon as OpenDropped returns.
    QObject::connect(&central, &WidgetCentral::fileDropped, [&](const QString& path) { opened << path; });
    std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")),
                                          QUrl(QStringLiteral("https://example.invalid/x.png")),
                                          QUrl::fromLocalFile(QStringLiteral("/tmp/c.qvp"))}));
    central.OpenDropped(data.get());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/tmp/a b.png"), QStringLiteral("/tmp/c.qvp")}));
    EXPECT_EQ(log.lines.value(0), QStringLiteral("/tmp/a b.png")) << "the decoded path";
    // The remote address is not opened, yet its path still reaches the log.
    EXPECT_TRUE(log.lines.contains(QStringLiteral("/x.png")));

    auto* text = new QMimeData;
    text->setText(QStringLiteral("/tmp/a.png"));
    central.OpenDropped(text);
    delete text;
    EXPECT_EQ(opened.size(), 2) << "data without URLs opens nothing";
}

TEST_F(DocumentArea, DropStopsWhenNoFurtherDocumentCanBeMade)
{
    // Leaves one slot free, provided that no document is held elsewhere.
    while (held.size() < size_t(vesk::VormelManager::kSlots - 1)) {
        vesk::VormelData* data = vesk::AM()->CreateData();
        ASSERT_NE(data, nullptr);
        held.push_back(data);
    }
    QStringList opened;
    // Creates a document for each file as opening it would. The first file takes the last slot, so
    // the second and third are no longer handed on; without this the slot would stay free. Keeping
    // the document in held lets the destructor free it.
    QObject::connect(&central, &WidgetCentral::fileDropped, [&](const QString& path) {
        opened << path;
        held.push_back(vesk::AM()->CreateData());
    });
    std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(QStringLiteral("/tmp/1.png")),
                                          QUrl::fromLocalFile(QStringLiteral("/tmp/2.png")),
                                          QUrl::fromLocalFile(QStringLiteral("/tmp/3.png"))}));
    central.OpenDropped(data.get());
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/1.png")});
}

TEST_F(DocumentArea, DoubleClickAsksForOpenOnlyWithoutAnActiveCanvas)
{
    // Sized so that both click points, (200, 150) and (5, 290), fall inside the area.
    central.resize(400, 300);
    central.show();
    QSignalSpy asked(&central, &WidgetCentral::fileOpenRequested);
    QWidget* viewport = central.mdiArea->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(asked.count(), 1);

    QMdiSubWindow* sub = central.mdiArea->addSubWindow(new QWidget);
    sub->show();
    central.mdiArea->setActiveSubWindow(sub);
    // The event goes straight to the viewport, so it is the active sub window that holds the
    // request back; the count stays at the 1 from the first click.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, 290));
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(DocumentArea, HostListsSubWindowsInCreationOrderWithTheActiveCanvas)
{
    CShellHost host(nullptr, &central);
    EXPECT_TRUE(host.SubWindows().isEmpty());
    EXPECT_EQ(host.ActiveCanvas(), nullptr);
    auto* first = new QWidget;
    auto* second = new QWidget;
    QMdiSubWindow* a = central.mdiArea->addSubWindow(first);
    QMdiSubWindow* b = central.mdiArea->addSubWindow(second);
    central.show();
    a->show();
    b->show();
    // By activation the order is now b, a, so the expected {a, b} shows that the list follows
    // creation.
    central.mdiArea->setActiveSubWindow(a);
    EXPECT_EQ(host.SubWindows(), (QList<QMdiSubWindow*>{a, b}));
    EXPECT_EQ(host.CanvasOf(b), second);
    EXPECT_EQ(host.ActiveCanvas(), first);
    host.SetWindowTitle(b, QStringLiteral("drawing.qvp"));
    EXPECT_EQ(host.WindowTitle(b), QStringLiteral("drawing.qvp"));
    EXPECT_FALSE(host.StatusBarVisible()) << "no main window, no status bar";
}

TEST_F(DocumentArea, ProgressWidgetIsTheProgramsOne)
{
    EXPECT_EQ(GetWidgetProcessing(), central.progress);
    EXPECT_TRUE(central.progress->isHidden());
    EXPECT_FALSE(central.Processing());
    // These free functions take no widget; they reach central because its progress widget is the
    // one GetWidgetProcessing returns. The two calls belong together, as the state lasts until the
    // second.
    BeforeQtProgress();
    EXPECT_TRUE(central.Processing());
    AfterQtProgress();
    EXPECT_FALSE(central.Processing());
}

} // namespace
