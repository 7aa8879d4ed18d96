#include "tests/app/support/ui_harness.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStandardPaths>

#include <cstdlib>

#include "app/glue/vormel_qt.h"
#include "app/strings/translation.h"
#include "app/widgets/app_resources.h"
#include "app/widgets/progress.h"
#include "vesk/core/progress.h"

namespace vesk::test {

namespace {

std::atomic<uint64_t> gTicking{100000};
uint64_t Ticking()
{
    return gTicking += 700;
}

} // namespace

CTickingClocks::CTickingClocks()
{
    WidgetProcessing::SetClock(&Ticking);
    CCallbackInfo::SetClock(&Ticking);
}

CTickingClocks::~CTickingClocks()
{
    WidgetProcessing::SetClock(nullptr);
    CCallbackInfo::SetClock(nullptr);
}

namespace {

// The data folders of the tests that ended. Qt keeps the settings folder it first found for the life of
// the process, and its file and colour dialogs write their settings there when the program exits: a
// folder of an ended test can come back then. They are removed once more at exit, after Qt's own
// clean-up (which registers later, at the first dialog).
QStringList& EndedDataFolders()
{
    static QStringList* folders = [] {
        std::atexit([] {
            for (const QString& f : EndedDataFolders())
                QDir(f).removeRecursively();
        });
        return new QStringList;
    }();
    return *folders;
}

} // namespace

QApplication* UiApp()
{
    static QApplication* app = [] {
        EndedDataFolders();
        // A test program may make its own application object first (the shell's tests use the
        // program's); it gets the same set-up.
        auto* made = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!made) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            // A private runtime folder (made with mode 0700) instead of Qt's complaint and its default.
            static QTemporaryDir runtime;
            if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            static int argc = 1;
            static char name[] = "kestvormel_test";
            static char* argv[] = {name, nullptr};
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
            made = new QApplication(argc, argv);
        }
        // Tests stay off the network: the main window's delayed start shows no start-up page.
        if (qEnvironmentVariableIsEmpty("KV_NO_START_PAGE")) qputenv("KV_NO_START_PAGE", "1");
        // The program's names, so that the standard paths have the folders the program would use.
        QCoreApplication::setOrganizationName(QStringLiteral("Kestvormel"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestvormel"));
        QStandardPaths::setTestModeEnabled(true);
        NInitAppResources();
        return made;
    }();
    return app;
}

namespace {

const char* const kFolderVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                   "XDG_STATE_HOME"};

} // namespace

CTestDataFolder::CTestDataFolder()
{
    EndedDataFolders();
    QStandardPaths::setTestModeEnabled(true);
    for (const char* var : kFolderVars) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(var)) old = qgetenv(var);
        saved_.emplace_back(QByteArray(var), old);
    }
    if (!dir_.isValid()) return;
    const QString root = dir_.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + "/state"));
}

CTestDataFolder::~CTestDataFolder()
{
    if (dir_.isValid()) EndedDataFolders() << dir_.path();
    for (const auto& [var, old] : saved_) {
        if (old)
            qputenv(var.constData(), *old);
        else
            qunsetenv(var.constData());
    }
}

QString CTestDataFolder::appData() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(path);
    return path;
}

CModalAnswerer::CModalAnswerer()
{
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &CModalAnswerer::poll);
    timer_.start();
}

CModalAnswerer::~CModalAnswerer() = default;

void CModalAnswerer::pressButton(QMessageBox::StandardButton button)
{
    auto press = [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->button(button)) {
            box->button(button)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            ADD_FAILURE() << "expected a message box with the button " << int(button) << ", got "
                          << w->metaObject()->className();
            dialog->reject();
        }
    };
    answers_.push_back({std::move(press), true});
}

void CModalAnswerer::accept()
{
    answers_.push_back({[](QWidget* w) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->accept();
    }});
}

void CModalAnswerer::reject()
{
    answers_.push_back({[](QWidget* w) {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }});
}

void CModalAnswerer::chooseFile(const QString& path, const QString& nameFilter)
{
    auto choose = [path, nameFilter](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd) {
            ADD_FAILURE() << "expected a file dialog, got " << w->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
            return;
        }
        if (!nameFilter.isEmpty()) fd->selectNameFilter(nameFilter);
        fd->selectFile(path);
        static_cast<QDialog*>(fd)->accept(); // protected in QFileDialog, public in QDialog
    };
    answers_.push_back({std::move(choose), true});
}

void CModalAnswerer::answer(std::function<void(QWidget*)> fn)
{
    answers_.push_back({std::move(fn)});
}

TModalSeen NoteModal(QWidget* w)
{
    TModalSeen seen;
    seen.className = QString::fromLatin1(w->metaObject()->className());
    seen.title = w->windowTitle();
    seen.width = w->width();
    if (auto* box = qobject_cast<QMessageBox*>(w))
        seen.text = box->text();
    else if (auto* fd = qobject_cast<QFileDialog*>(w))
        seen.text = fd->nameFilters().join(QStringLiteral(";;"));
    if (QWindow* handle = w->windowHandle()) seen.over = handle->transientParent();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (seen.over && top->windowHandle() == seen.over)
            seen.overClass = QString::fromLatin1(top->metaObject()->className());
    return seen;
}

int TitleBarWidth(const QString& title)
{
    if (title.isEmpty()) return 0;
    // An icon, a close and a maximise button, and the frame's edges.
    constexpr int kBarButtons = 96;
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(title) +
           kBarButtons;
}

void CModalAnswerer::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    if (answers_.empty() && !rejectUnexpected_ && w == leftOpen_) return;
    if (!answers_.empty() && answers_.front().waitsOutProgress && qobject_cast<CancelDialog*>(w)) {
        // Seen once, left to the operation that closes it.
        if (w != leftOpen_) seen_.push_back(NoteModal(w));
        leftOpen_ = w;
        return;
    }
    TModalSeen seen = NoteModal(w);
    seen.answered = !answers_.empty();
    seen_.push_back(seen);
    if (answers_.empty()) {
        if (!rejectUnexpected_) {
            leftOpen_ = w;
            return;
        }
        // Nothing was expected: close it rather than hang the test.
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
        return;
    }
    auto fn = std::move(answers_.front().fn);
    answers_.pop_front();
    fn(w);
}

CUrlCapture::CUrlCapture()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

CUrlCapture::~CUrlCapture()
{
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void CUrlCapture::open(const QUrl& url)
{
    urls_.append(url);
}

// What the process holds for every test is where a fresh process has it when a test starts, and given back
// when it ends: the interface language (a window started in an English or unset locale switches
// translation off for the whole process) and the pointer's place.
namespace {

struct TProcessState
{
    NLanguage language = NLanguage(0);
    bool translate = true;
};

TProcessState& SavedProcessState()
{
    static TProcessState state;
    return state;
}

} // namespace

// The glue keeps the folders of the data folder it first saw, for the life of the process. Each test points
// it at its own data folder, as a test program of its own would find it, and away from it when the test
// ends: a test run in one process with others never meets the auto-save files, settings or scratch
// folders an earlier test left (an earlier window ended as a crash ends, say), and no later test or the
// program's end writes into a folder that is gone. Between tests the folders lie in one of the process,
// removed when it exits.
UiTest::UiTest()
{
    SavedProcessState() = {Trans()->Language(), Trans()->DoTranslate()};
    TestClock::Set(100000);
    // A pointer an earlier test left over the canvas would draw the brush cursor into this test's canvas
    // and hover what lies under it.
    static const QPoint start = QCursor::pos();
    if (QCursor::pos() != start) QCursor::setPos(start);
    if (gVormelQt && data.valid())
        gVormelQt->UseDataFolder(
            QDir(VormelQt::AppLocalPath(QString::fromUtf8(kProductName))).absolutePath());
}

UiTest::~UiTest()
{
    Trans()->SetLanguage(SavedProcessState().language);
    Trans()->SetDoTranslate(SavedProcessState().translate);
    if (!gVormelQt) return;
    static QTemporaryDir between;
    gVormelQt->UseDataFolder(between.path() + QStringLiteral("/data"));
}

} // namespace vesk::test
