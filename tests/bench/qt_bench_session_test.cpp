#include "bench/support/qt_bench_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_bench_support";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool Inside(const QString& path, const std::string& root)
{
    return QDir::cleanPath(path).startsWith(QString::fromStdString(root) + QLatin1Char('/'));
}

// A modal opened the way the program's message boxes are (exec, a nested event loop) ends without anyone
// answering it, and what it was comes back by name. A second timer is the test's own backstop, so that a
// watchdog that misses it fails the test instead of hanging it.
TEST(BenchModalWatchdog, ClosesModalsNothingAnswersAndNamesThem)
{
    App();
    vesk_bench::CModalWatchdog watchdog(20);
    struct TCase
    {
        bool messageBox;
        const char* expected;
    };
    const TCase cases[] = {
        {true, "QMessageBox \"Recovery\": Documents from the last session were reopened."},
        {false, "QDialog \"Plain dialog\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.expected);
        std::unique_ptr<QDialog> dialog;
        if (c.messageBox) {
            dialog = std::make_unique<QMessageBox>(
                QMessageBox::Information, QStringLiteral("Recovery"),
                QStringLiteral("Documents from the last session were reopened."), QMessageBox::Ok);
        } else {
            dialog = std::make_unique<QDialog>();
            dialog->setWindowTitle(QStringLiteral("Plain dialog"));
        }
        bool backstop = false;
        QTimer::singleShot(3000, dialog.get(), [&] {
            backstop = true;
            dialog->done(QDialog::Accepted);
        });
        QElapsedTimer t;
        t.start();
        const int result = dialog->exec();
        EXPECT_FALSE(backstop) << "the modal stayed open " << t.elapsed() << " ms";
        EXPECT_EQ(result, QDialog::Rejected);
        const std::vector<std::string> closed = watchdog.TakeClosed();
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0], c.expected);
    }
    EXPECT_TRUE(watchdog.TakeClosed().empty());
}

// Everything the toolkit and the program keep per user lands in the private folder while it stands, and the
// folder is gone, the user's folders named again, once it goes.
TEST(BenchHome, KeepsTheUsersFoldersOutAndLeavesNothing)
{
    App();
    const QByteArray homeBefore = qgetenv("HOME");
    std::string root;
    {
        const vesk_bench::CBenchHome home;
        ASSERT_TRUE(home.Valid());
        root = home.Root();
        EXPECT_EQ(QDir::cleanPath(QDir::homePath()).toStdString(), root);
        for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                                    QStandardPaths::GenericDataLocation, QStandardPaths::AppConfigLocation,
                                    QStandardPaths::GenericConfigLocation, QStandardPaths::CacheLocation,
                                    QStandardPaths::RuntimeLocation})
            EXPECT_TRUE(Inside(QStandardPaths::writableLocation(location), root))
                << int(location) << ": " << qPrintable(QStandardPaths::writableLocation(location));
        QSettings settings(QStringLiteral("Kestvormel"), QStringLiteral("Kestvormel"));
        settings.setValue(QStringLiteral("probe"), 1);
        settings.sync();
        EXPECT_TRUE(Inside(settings.fileName(), root)) << qPrintable(settings.fileName());
        EXPECT_TRUE(QFileInfo::exists(settings.fileName()));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root)));
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
}

} // namespace
