// The auto-save against a real kill: a child process runs the real main window on a 2048 x 2048 canvas,
// paints and lets the window's own tick save; the parent kills it at random moments inside the passes and
// starts it again on the same folders. Every start must bring back the picture of the last committed pass,
// or of the pass that was being written when the kill came if its commit landed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/types.h>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagestore/page_store.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// The kill runs give a pass up to a minute of real time.
bool TicksUntil(const std::function<bool()>& done)
{
    return vesk::test::RunTicksUntil(done, 60000, 5);
}

constexpr char kFolderVariable[] = "KV_KILL_TEST_FOLDER";
constexpr char kSeedVariable[] = "KV_KILL_TEST_SEED";
constexpr int kSide = 2048;

void Say(const char* what, const QByteArray& hash)
{
    std::printf("%s %s\n", what, hash.isEmpty() ? "none" : hash.constData());
    std::fflush(stdout);
}

class AutoSaveKillChild : public vesk::test::UiTest
{
};

// The child's run; only the parent below starts it (it is disabled in a plain run). It prints "RESUMED"
// with the picture it started with, then for every round "PASS" with the picture the coming pass saves
// and "COMMIT" once that pass is committed.
TEST_F(AutoSaveKillChild, DISABLED_Run)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty()) << "started without its folder";
    MainWindow::setTickSource(&vesk::test::TestClock::Read);
    VormelData::SetAutoSaveClock(&vesk::test::TestClock::Read);
    AQ()->autosaveFolder = folder + QStringLiteral("/autosave/");
    AQ()->autosaveBackupFolder = folder + QStringLiteral("/autosave_backup/");
    ASSERT_TRUE(PrepareAutoSaveFolder(utf8_to_nstring(QDir::cleanPath(AQ()->autosaveFolder).toStdString())));
    QDir().mkpath(AQ()->autosaveBackupFolder);

    MainWindow w;
    w.resize(900, 700);
    w.show();
    ASSERT_TRUE(TicksUntil([&] { return w.startupDone(); }));
    WidgetCanvas* c = w.AC();
    if (c) {
        Say("RESUMED", vesk::test::CanvasPixelHash(c).toHex());
    } else {
        Say("RESUMED", QByteArray());
        c = w.newCanvas(kSide, kSide, 350, kLayer32Bpp);
        ASSERT_NE(c, nullptr);
    }
    DovidPXVAutoSave* state = c->Canvas()->Data()->AutoSave();
    ASSERT_TRUE(state && state->Attached());
    std::mt19937 random(qEnvironmentVariableIntValue(kSeedVariable));
    std::uniform_real_distribution<double> along(0.1, 0.9);
    for (int round = 0; round < 1000; ++round) {
        // A stroke between two points of the image, wherever the view shows it: the docks leave the canvas
        // a narrow, tall widget whose most part lies around the image, where a stroke paints nothing. The
        // points are drawn one by one, in a fixed order (arguments of one call are evaluated in any).
        const double x0 = along(random), y0 = along(random), x1 = along(random), y1 = along(random);
        vesk::test::MouseStroke(c, vesk::test::ImageToWidget(c, QPointF(kSide * x0, kSide * y0)),
                                vesk::test::ImageToWidget(c, QPointF(kSide * x1, kSide * y1)));
        ASSERT_TRUE(TicksUntil([&] { return c->Canvas()->Data()->Undo()->Serial() != state->SavedId(); }));
        Say("PASS", vesk::test::CanvasPixelHash(c).toHex());
        const int64_t before = state->CurrentAutoSavedPageId();
        ASSERT_TRUE(TicksUntil([&] {
            return state->CurrentAutoSavedPageId() > before &&
                   c->Canvas()->Data()->Undo()->Serial() == state->SavedId();
        }));
        Say("COMMIT", vesk::test::CanvasPixelHash(c).toHex());
    }
}

// Reads the child's lines as they come.
class Child
{
public:
    Child(const QString& folder, int seed)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFolderVariable), folder);
        env.insert(QString::fromLatin1(kSeedVariable), QString::number(seed));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A killed child never removes its temporary folders (its test's data folder among them): they are
        // made in the run's folder, which goes with them.
        const QString tmp = folder + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=AutoSaveKillChild.DISABLED_Run")});
    }
    ~Child() { Kill(); }

    // The next line with one of the words, up to ms; false when none came (the child ended or is stuck).
    bool Next(QByteArray& word, QByteArray& hash, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (process.canReadLine()) {
                const QList<QByteArray> parts = process.readLine().trimmed().split(' ');
                if (parts.size() == 2 &&
                    (parts[0] == "RESUMED" || parts[0] == "PASS" || parts[0] == "COMMIT")) {
                    word = parts[0];
                    hash = parts[1] == "none" ? QByteArray() : parts[1];
                    return true;
                }
            }
            if (process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(50);
        }
        return false;
    }
    void Kill()
    {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }

private:
    QProcess process;
};

void KillRuns(int kills)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::mt19937 random(20261228);
    QByteArray committed, inPass;
    bool started = false;
    int64_t passMs = 300;
    for (int run = 0; run <= kills; ++run) {
        Child child(folder.path(), int(random() % 100000));
        QByteArray word, hash;
        ASSERT_TRUE(child.Next(word, hash, 120000)) << "run " << run << " did not start";
        ASSERT_EQ(word, "RESUMED");
        if (started) {
            // The commit of the pass in progress may have landed before the kill, or not.
            EXPECT_TRUE(hash == committed || hash == inPass)
                << "run " << run << " came back with a picture of no pass";
            committed = inPass = hash;
        }
        started = true;
        if (run == kills) break;
        // A few whole rounds, then the kill at a random moment of the next pass.
        const int rounds = int(random() % 3);
        QElapsedTimer passTime;
        for (int i = 0; i <= rounds; ++i) {
            ASSERT_TRUE(child.Next(word, hash, 120000)) << "run " << run;
            ASSERT_EQ(word, "PASS");
            inPass = hash;
            passTime.start();
            if (i == rounds) break;
            ASSERT_TRUE(child.Next(word, hash, 120000)) << "run " << run;
            ASSERT_EQ(word, "COMMIT");
            ASSERT_EQ(hash, inPass);
            committed = hash;
            passMs = std::max<int64_t>(passTime.elapsed(), 1);
        }
        const int wait = int(random() % uint32_t(passMs + 1));
        if (child.Next(word, hash, wait)) {
            ASSERT_EQ(word, "COMMIT");
            committed = hash;
        }
        child.Kill();
    }
}

class MainWindowAutoSaveKill : public vesk::test::UiTest
{
};

// Three kills in a plain run; the soak run asks for more through KV_KILL_TEST_KILLS.
TEST_F(MainWindowAutoSaveKill, KilledRunsComeBackWithACommittedPicture)
{
    const int kills = qEnvironmentVariableIsSet("KV_KILL_TEST_KILLS")
                          ? qEnvironmentVariableIntValue("KV_KILL_TEST_KILLS")
                          : 3;
    KillRuns(kills);
}

} // namespace
