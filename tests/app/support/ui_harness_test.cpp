/*
 * Exercises the UI test fixture itself, with real Qt dialogs, environment variables, URL calls and
 * resources. A test queues its answers first and then makes a blocking call; the answerer's
 * zero-interval timer fires inside that call's nested event loop, takes the front answer and
 * closes the dialog. The test afterwards compares the call's result with the record in seen(). The
 * folder tests build a second set of folders inside the fixture's own and check what stands once
 * the inner one is destroyed.
 */
#include "tests/app/support/ui_harness.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include "app/glue/vormel_qt.h"
#include "app/widgets/progress.h"
#include "vesk/core/progress.h"

namespace vesk::test {
namespace {

// Adds nothing to the base, but every TEST_F gets a fresh object, so the answer queue, the seen
// list and the captured URLs start empty.
class UiHarness : public UiTest
{
};

TEST_F(UiHarness, AnswersMessageBoxesInOrderAndRejectsTheUnexpected)
{
    modal.pressButton(QMessageBox::Cancel);
    modal.pressButton(QMessageBox::Ok);
    EXPECT_EQ(QMessageBox::question(nullptr, QString(), "first?", QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Cancel);
    EXPECT_EQ(QMessageBox::question(nullptr, QString(), "second?", QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Ok);

    // No answer left: the box is closed with its escape answer instead of hanging the test.
    QDialog unexpected;
    unexpected.setWindowTitle("surprise");
    // With the queue empty, poll() records the dialog and calls reject(), which ends exec().
    EXPECT_EQ(unexpected.exec(), QDialog::Rejected);

    ASSERT_EQ(modal.seen().size(), 3u);
    EXPECT_EQ(modal.seen()[0].text, "first?");
    EXPECT_EQ(modal.seen()[1].text, "second?");
    EXPECT_TRUE(modal.seen()[1].answered);
    EXPECT_EQ(modal.seen()[2].title, "surprise");
    EXPECT_FALSE(modal.seen()[2].answered);
    EXPECT_EQ(modal.pending(), 0);
}

TEST_F(UiHarness, AcceptsAndRejectsDialogs)
{
    modal.accept();
    modal.reject();
    QDialog d;
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.exec(), QDialog::Rejected);
}

TEST_F(UiHarness, CanLeaveAnUnexpectedDialogOpen)
{
    modal.setRejectUnexpected(false);
    QDialog d;
    // Fires only once exec() runs its event loop. The answerer polls many times in those 30 ms,
    // yet records the dialog once, because it remembers the widget it left open.
    QTimer::singleShot(30, &d, &QDialog::accept);
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_FALSE(modal.seen()[0].answered);
}

// A long operation offers its cancel dialog after five seconds, which a loaded machine reaches where an idle
// one does not: the answer meant for the message box after the operation waits it out, and the dialog is
// left to the operation, not cancelled.
TEST_F(UiHarness, ABoxsAnswerWaitsOutALongOperationsCancelDialog)
{
    WidgetProcessing progress;
    progress.hide();
    NSetWidgetProcessing(&progress);
    {
        // Must live through the reports: each reading of the clock adds 700 ms, so eight further
        // readings add 5600 ms and pass the five seconds without real waiting.
        CTickingClocks clocks;
        modal.pressButton(QMessageBox::Ok);
        BeforeQtProgressCancelable();
        vesk::CCallbackInfo info;
        info.SetPercent(10);
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(QtProgress(info)) << "report " << i;
        EXPECT_TRUE(progress.DialogShown());
        EXPECT_TRUE(progress.Dialog()->isVisible());
        AfterQtProgress();
    }
    // Taken back while progress, a local of this test, still exists.
    NSetWidgetProcessing(nullptr);
    EXPECT_EQ(QMessageBox::question(nullptr, QString(), "done?", QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Ok);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[0].className, QStringLiteral("CancelDialog"));
    EXPECT_FALSE(modal.seen()[0].answered);
    EXPECT_EQ(modal.seen()[1].text, QStringLiteral("done?"));
    EXPECT_TRUE(modal.seen()[1].answered);
    EXPECT_EQ(modal.pending(), 0);
}

TEST_F(UiHarness, ChoosesAFileByNameAndFilter)
{
    // The file has to exist, since an open dialog does not accept a missing one. Only its name
    // matters here, not its pixels.
    const QString path = data.root() + "/picture.png";
    ASSERT_TRUE(QImage(4, 4, QImage::Format_ARGB32).save(path));
    const QString filters = "Documents (*.qvp);;Images (*.png)";
    modal.chooseFile(path, "Images (*.png)");
    QString chosenFilter;
    // Qt's own dialog is required: the answerer looks for a QFileDialog among the application's
    // modal widgets, which a native dialog would not provide.
    const QString chosen = QFileDialog::getOpenFileName(nullptr, "Open", data.root(), filters, &chosenFilter,
                                                        QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(chosen, path);
    EXPECT_EQ(chosenFilter, "Images (*.png)");
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].className, "QFileDialog");
    EXPECT_EQ(modal.seen()[0].text, filters);
}

TEST_F(UiHarness, DataFoldersArePrivateAndRestored)
{
    // This is already the fixture's private home, so the inner object must restore that value and
    // not the one the process started with.
    const QByteArray homeBefore = qgetenv("HOME");
    QString appData;
    {
        CTestDataFolder inner;
        ASSERT_TRUE(inner.valid());
        appData = inner.appData();
        EXPECT_TRUE(appData.startsWith(inner.root())) << appData.toStdString();
        EXPECT_TRUE(
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).startsWith(inner.root()));
        // Declared after inner, so the file is closed before the folder holding it is removed.
        QFile f(appData + "/marker");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
    EXPECT_FALSE(QFile::exists(appData + "/marker"));
    EXPECT_FALSE(data.appData().startsWith(appData));
}

// Tests run one after another in one process: each finds the glue's folders (auto-saves, scratch, settings)
// in its own data folder, and no folder of an ended test comes back.
TEST_F(UiHarness, EachTestGivesTheGlueItsOwnDataFolder)
{
    // TestBody is pure virtual in the base, so an empty one lets the test create and destroy a
    // whole fixture by hand.
    struct Next : UiTest
    {
        void TestBody() override {}
    };
    EXPECT_TRUE(AQ()->autosaveFolder.startsWith(data.root())) << AQ()->autosaveFolder.toStdString();
    QString ended;
    for (int i = 0; i < 2; ++i) {
        {
            Next next;
            EXPECT_TRUE(AQ()->autosaveFolder.startsWith(next.data.root())) << i;
            EXPECT_TRUE(AQ()->tmpFolder.startsWith(next.data.root())) << i;
            EXPECT_TRUE(QFileInfo(AQ()->autosaveFolder).isDir()) << i;
            ended = next.data.root();
        }
        // The ended fixture has moved the glue to a folder of the process, which must exist too.
        // The second round shows that a new fixture can take over from there.
        EXPECT_FALSE(AQ()->dataFolder.startsWith(ended)) << i;
        EXPECT_TRUE(QFileInfo(AQ()->autosaveFolder).isDir()) << i;
        EXPECT_FALSE(QFileInfo::exists(ended)) << i;
    }
}

TEST_F(UiHarness, CapturesUrlsInsteadOfOpeningThem)
{
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl("https://example.org/page")));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl::fromLocalFile(data.root())));
    ASSERT_EQ(urls.urls().size(), 2);
    EXPECT_EQ(urls.urls()[0], QUrl("https://example.org/page"));
    EXPECT_EQ(urls.urls()[1].toLocalFile(), data.root());
}

TEST_F(UiHarness, LoadsTheApplicationResources)
{
    EXPECT_FALSE(QImage(":/images/curve_close.png").isNull());
    // A missing image has width 0, so this also proves the larger one loaded, given that the
    // smaller is not null.
    EXPECT_EQ(QImage(":/images/curve_close_x2.png").width(), 2 * QImage(":/images/curve_close.png").width());
}

} // namespace
} // namespace vesk::test
