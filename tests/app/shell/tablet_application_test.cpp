/*
 * Exercises how files reach the program from outside and how its start-up settings are read. Open
 * requests sent to the application and drops on the window collect in one global list until the
 * window's delayed start empties it; afterwards they open as documents at once. The command-line
 * tests check how arguments are sorted into paths and options, and the last suite reads a rounding
 * policy from the first byte of a file. The application object and the parked list outlive each
 * test, so the fixtures reset whatever they change there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "app/shell/tablet_application.h"
#include "engine/document/engine.h"
#include "formats/autosave/auto_save.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {
namespace {

// The shell's tests run on the program's own application object.
class ProgramApplication : public ::testing::Environment
{
public:
    // googletest calls this once before the first test. The platform variable has to be set before
    // the application is constructed, because Qt picks its platform plugin there; a value already
    // in the environment wins.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt keeps a reference to argc and the argv pointer for the application's whole life, so
        // all three must be static.
        static int argc = 1;
        static char name[] = "test_app_shell";
        static char* argv[] = {name, nullptr};
        // Created ahead of UiApp(), so that an instance of this type already exists when the
        // harness is set up.
        if (!QCoreApplication::instance()) new TabletApplication(argc, argv);
        UiApp();
    }
};
// Registration runs during static initialisation, before the tests start. googletest owns the
// environment from here on, so nothing may delete it through this pointer.
const auto* const kProgramApplication = ::testing::AddGlobalTestEnvironment(new ProgramApplication);

TabletApplication* App()
{
    // Gives null when no application exists or it is of another type; the first test asserts
    // against that.
    return qobject_cast<TabletApplication*>(QCoreApplication::instance());
}

class TabletApplicationTest : public UiTest
{
protected:
    void TearDown() override
    {
        // The window is a local of the test body and is already gone here, so the application must
        // not carry its pointer into the next test. Paths left in the global list would likewise
        // show up in the next test's expectations.
        App()->setMainWindow(nullptr);
        gMacOpenParam.clear();
    }
};

TEST_F(TabletApplicationTest, ParksEveryRequestInOrderBeforeStartUpCompletes)
{
    ASSERT_NE(App(), nullptr);
    MainWindow window;
    App()->setMainWindow(&window);
    // No ticks run in this test, so start-up stays incomplete through both requests.
    ASSERT_FALSE(window.startupDone());

    // Neither file is created: parking takes the path as it comes, without needing the file.
    QFileOpenEvent first(data.root() + "/first.qvp");
    QFileOpenEvent second(data.root() + "/second.qvp");
    EXPECT_TRUE(QCoreApplication::sendEvent(App(), &first));
    EXPECT_TRUE(QCoreApplication::sendEvent(App(), &second));
    EXPECT_EQ(GetMacOpenParam(), QStringList({data.root() + "/first.qvp", data.root() + "/second.qvp"}));
    EXPECT_EQ(window.AC(), nullptr);
}

TEST_F(TabletApplicationTest, ParksRequestsThatComeBeforeTheWindow)
{
    QFileOpenEvent request("/tmp/early.png");
    // No window has been set in this test. The event is still reported as handled, and its path
    // waits in the list.
    EXPECT_TRUE(App()->event(&request));
    EXPECT_EQ(GetMacOpenParam(), QStringList{"/tmp/early.png"});
}

TEST(CommandLinePath, NamesAnAbsoluteLocalPath)
{
    // Relative arguments resolve against the current folder, so the expected paths are built from
    // it. "sub/.." cancels out, "%20" in a file URL becomes a blank, and an empty argument stays
    // empty instead of naming the folder.
    const QString here = QDir::currentPath();
    EXPECT_EQ(NCommandLinePath("a.qvp"), here + "/a.qvp");
    EXPECT_EQ(NCommandLinePath("sub/../b c.png"), here + "/b c.png");
    EXPECT_EQ(NCommandLinePath("/x/y.qvz"), "/x/y.qvz");
    EXPECT_EQ(NCommandLinePath("file:///x/a%20b.png"), "/x/a b.png");
    EXPECT_EQ(NCommandLinePath(""), "");
}

// Options of the program, Qt and the web engine are never files; after a lone "--" every argument is one.
TEST(CommandLineFiles, OptionsAreNeverFiles)
{
    // A leading "./" in the expected files stands for the current folder. In the third case
    // "--no-sandbox" follows "--", so it is a file and the sandbox stays on. In the fourth,
    // "--webEngineArgs" ends the files, so "/b.png" is dropped, yet the "--no-sandbox" after it
    // still counts.
    const struct
    {
        QStringList arguments, files;
        bool sandboxOff;
    } cases[] = {
        {{"--no-sandbox", "/a.qvp"}, {"/a.qvp"}, true},
        {{"/a.qvp", "-x", "--disable-gpu", "/b.png"}, {"/a.qvp", "/b.png"}, false},
        {{"--", "--no-sandbox", "-c.png"}, {"./--no-sandbox", "./-c.png"}, false},
        {{"/a.qvp", "--webEngineArgs", "--no-sandbox", "/b.png"}, {"/a.qvp"}, true},
        {{"-", ""}, {}, false},
    };
    const QString here = QDir::currentPath() + "/";
    for (const auto& c : cases) {
        QStringList files = c.files;
        // The anchored pattern touches only the placeholder: "./-c.png" becomes the current folder
        // plus "/-c.png", while "/a.qvp" stays as it is.
        files.replaceInStrings(QRegularExpression("^\\./"), here);
        EXPECT_EQ(NCommandLineFiles(c.arguments), files) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(NSandboxOffOnCommandLine(c.arguments), c.sandboxOff) << c.arguments.join(' ').toStdString();
    }
}

// Files from outside the open dialog (the system's requests, the command line's, drops on the window) all
// take one road: parked in order until the delayed start, which opens them, then opened at once; every
// type File > Open takes opens on it as a document of that file.
class OpenRoad : public TabletApplicationTest
{
protected:
    // The delayed start reopens what the process's auto-save folder holds: earlier tests of this program
    // leave their documents there. This test starts from an empty one, and leaves one that stays.
    OpenRoad() { UseAutoSaveFolders(data.root() + "/session/"); }
    ~OpenRoad() override
    {
        // A function-local static lives until the program exits, so the auto-save paths set here
        // outlast this test's own folder.
        static QTemporaryDir afterwards;
        UseAutoSaveFolders(afterwards.path() + "/");
    }
    QString dir() const { return data.root() + "/files"; }
    // The format is passed separately from the name, which lets "f.jpe" and "e.jpeg" both be
    // written as JPEG.
    QString Picture(const QString& name, const char* format)
    {
        QDir().mkpath(dir());
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(0xFF336699);
        const QString path = dir() + "/" + name;
        EXPECT_TRUE(image.save(path, format)) << name.toStdString();
        return path;
    }
    QString Gif()
    {
        // A 1 x 1 picture: no writer of this build makes GIF files.
        static const unsigned char bytes[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                              0,   0xFF, 0xFF, 0xFF, 0,   0,   0, ',', 0, 0, 0,    0,
                                              1,   0,    1,    0,    0,   2,   2, 'D', 1, 0, ';'};
        QDir().mkpath(dir());
        QFile f(dir() + "/g.gif");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
        // The file is closed and flushed when f is destroyed on return, so the caller gets the
        // path of a complete file.
        return f.fileName();
    }
    QString Qvp()
    {
        QDir().mkpath(dir());
        CDovidEngineParam param;
        CDovidEngine doc(param);
        // 40 wide, unlike the 6 of Picture(), so a test can tell the two documents apart by width.
        doc.Initialize(40, 30, kLayer32Bpp);
        doc.AddLayer32(false, false);
        CQVISaveInfo info;
        const QString path = dir() + "/d.qvp";
        EXPECT_TRUE(CDovidFileQVP::Save(&doc, path.toStdWString(), &info));
        return path;
    }
    static void Drop(MainWindow& w, const QStringList& paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        // The event only points to the mime data; both are locals, which is enough because event()
        // is called directly and returns before they go.
        QDropEvent event(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the widget: the application routes drops only inside a drag it runs itself.
        static_cast<QObject*>(w.Central())->event(&event);
    }
    static QStringList OpenPaths(MainWindow& w)
    {
        QStringList out;
        // subWindowList() lists in creation order by default, so the result also shows the order
        // of opening. Subwindows that hold no canvas are skipped.
        for (QMdiSubWindow* sub : w.Central()->mdiArea->subWindowList())
            if (auto* c = qobject_cast<WidgetCanvas*>(sub->widget()))
                out << QString::fromStdWString(c->Canvas()->Engine()->FileName());
        return out;
    }
};

TEST_F(OpenRoad, RequestsWaitForTheDelayedStartThenOpenAtOnce)
{
    const QString qvp = Qvp(), png = Picture("p.png", "png");
    MainWindow w;
    App()->setMainWindow(&w);
    w.resize(1000, 700);
    w.show();
    QFileOpenEvent request(qvp);
    // The request goes first and the drop second; the list must keep that order across both
    // sources.
    QCoreApplication::sendEvent(App(), &request);
    Drop(w, {png});
    EXPECT_TRUE(OpenPaths(w).isEmpty()) << "nothing opens before the delayed start";
    EXPECT_EQ(GetMacOpenParam(), QStringList({qvp, png}));

    ASSERT_TRUE(RunTicksUntil([&] { return w.startupDone(); }));
    ASSERT_EQ(OpenPaths(w), QStringList({qvp, png}));
    EXPECT_TRUE(GetMacOpenParam().isEmpty());
    // Picture() makes images 6 wide and Qvp() a document 40 wide, so 6 can come only from the
    // picture, the last file opened.
    EXPECT_EQ(w.AC()->Canvas()->Engine()->Width(), 6);
    EXPECT_EQ(w.getOpenFolder(), dir()) << "the file's folder becomes the open folder";

    // After the start every type File > Open takes opens at once, by request and by drop alike.
    const QString psd = dir() + "/layered.psd";
    // KV_TEST_DATA has to be a string literal, since it is joined to the rest of the path at
    // compile time.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_DATA "/psd/layered_golden.psd"), psd));
    const QStringList requested = {Picture("j.jpg", "jpg"), Gif(), psd};
    const QStringList dropped = {Picture("b.bmp", "bmp"), Picture("e.jpeg", "jpg"), Picture("f.jpe", "jpg")};
    // Requests arrive one event per file, whereas the drop below carries three paths in one event.
    // No ticks run in between, so each file must open within its own call.
    for (const QString& path : requested) {
        QFileOpenEvent later(path);
        QCoreApplication::sendEvent(App(), &later);
    }
    Drop(w, dropped);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(modal.seen().empty()) << modal.seen().front().text.toStdString();
    EXPECT_EQ(OpenPaths(w), QStringList({qvp, png}) + requested + dropped);
    EXPECT_TRUE(GetMacOpenParam().isEmpty());
    EXPECT_GT(w.AC()->Canvas()->Engine()->LayerCount(), 0);
}

class RoundingPolicyFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/rounding_policy.dat"; }
    void write(const QByteArray& bytes)
    {
        // WriteOnly truncates, so each call replaces the earlier content, and the file is closed
        // on return before the reader opens it.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(RoundingPolicyFile, ReadsTheFirstByteAndClampsOddValuesToPassThrough)
{
    using P = Qt::HighDpiScaleFactorRoundingPolicy;
    // Bytes 1 to 4 select Round, Ceil, Floor and RoundPreferFloor; 0, 5 and everything tried above
    // 5 give PassThrough. The last case holds the bytes 3 and 1 and expects Floor, so the second
    // byte is ignored. Lengths are given explicitly because a zero byte would otherwise end the
    // string.
    const std::pair<QByteArray, P> cases[] = {
        {QByteArray(1, '\0'), P::PassThrough}, {QByteArray(1, 9), P::PassThrough},
        {QByteArray(1, 6), P::PassThrough},    {QByteArray(1, char(0xFF)), P::PassThrough},
        {QByteArray(1, 1), P::Round},          {QByteArray(1, 2), P::Ceil},
        {QByteArray(1, 3), P::Floor},          {QByteArray(1, 4), P::RoundPreferFloor},
        {QByteArray(1, 5), P::PassThrough},    {QByteArray("\x03\x01", 2), P::Floor},
    };
    for (const auto& [bytes, expected] : cases) {
        write(bytes);
        const auto policy = NReadRoundingPolicy(path());
        // Has to be an ASSERT, as the next line dereferences the optional. The cast prints 0xFF as
        // 255 even where char is signed.
        ASSERT_TRUE(policy.has_value()) << int(uint8_t(bytes[0]));
        EXPECT_EQ(*policy, expected) << int(uint8_t(bytes[0]));
    }
}

TEST_F(RoundingPolicyFile, MissingOrEmptyFileLeavesThePolicyAlone)
{
    // The policy is process-wide, so it is compared with its value on entry rather than with a
    // fixed one.
    const auto before = QGuiApplication::highDpiScaleFactorRoundingPolicy();
    EXPECT_FALSE(NReadRoundingPolicy(path()).has_value());
    EXPECT_FALSE(NReadRoundingPolicy(QString()).has_value());
    EXPECT_FALSE(NReadRoundingPolicy(dir.path()).has_value()); // a folder, not a file
    write(QByteArray());
    EXPECT_FALSE(NReadRoundingPolicy(path()).has_value());
    // The file exists but is still empty here, so applying it must change nothing.
    NApplyRoundingPolicy(path());
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(), before);
}

} // namespace
} // namespace vesk::test
