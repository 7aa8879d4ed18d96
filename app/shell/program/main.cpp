// The program: reads the rounding policy, sets the image-memory policy (the tile allocator off), makes the
// application object, hands its files to the program already running for this user and display (and
// ends) or makes the one main window and runs the event loop. Where the system refuses the start memory or
// a thread that it cannot do without, the program says so and ends instead of aborting.
#include <sys/mman.h>

#include <cstdio>
#include <new>
#include <system_error>

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QMessageBox>

#include "app/glue/vormel_qt.h"
#include "app/shell/instance_handover.h"
#include "app/shell/main_window.h"
#include "app/shell/tablet_application.h"
#include "app/strings/main_texts.h"
#include "app/widgets/app_resources.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

namespace {

const char kProduct[] = "Kestvormel";

// Address space held back from the start, given up when the start is refused: the message box that says
// why needs some of its own, which a start that ran out has none of. Reserved only, it costs no memory.
constexpr size_t kHeldBack = size_t(32) << 20;
void* g_heldBack = MAP_FAILED;

void GiveBackHeldSpace()
{
    if (g_heldBack != MAP_FAILED) ::munmap(g_heldBack, kHeldBack);
    g_heldBack = MAP_FAILED;
}

// Says why the start failed, on the standard error and, once the application object exists, in a message
// box; returns the program's exit code. The words may find no memory either: a plain line is then all
// there is.
int StartRefused(const char* why, bool box)
{
    GiveBackHeldSpace();
    try {
        const QString text = Trans_StrMain(715).arg(QString::fromLocal8Bit(why));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (box) QMessageBox::critical(nullptr, QString::fromLatin1(kProduct), text);
    } catch (const std::exception&) {
        std::fprintf(
            stderr, "The program could not start: the system gave it no more memory or threads (%s).\n", why);
    }
    return 1;
}

// The address space a start needs besides its worker threads' stacks. Below about 1.1 GiB (with 15
// processors) the start does not fail in our code but in the toolkit's libraries, which end it with a
// signal (the font library on a refused allocation) or hang it (a thread of the session bus that could not
// start): there is no refusal to catch, so the limit is checked before anything starts.
constexpr uint64_t kStartRoom = uint64_t(912) << 20;

// The address space this start needs: the room above, and the stacks of the worker pools.
uint64_t StartNeed()
{
    return kStartRoom + vesk::NWorkerStackBytes();
}

// Says on the standard error that the address-space limit leaves the start too little room, and returns
// the exit code; 0 when there is room. Nothing has started yet: the toolkit that would show a box is the
// part that fails under such a limit, so the line is all there is.
int RefuseWithoutRoom()
{
    const uint64_t cap = vesk::NAddressSpaceLimit();
    const uint64_t need = StartNeed();
    if (cap == 0 || cap >= need) return 0;
    const qulonglong MiB = 1 << 20;
    const QString text =
        Trans_StrMain(980).arg(qulonglong(cap) / MiB).arg((qulonglong(need) + MiB - 1) / MiB);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

int RunWindow(TabletApplication& app, int& argc, char** argv, const QString& title,
              const QString& displayOption)
{
    app.setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    app.setAttribute(Qt::AA_CompressTabletEvents, true);

    // The application object has taken its own options out of argc and argv: the rest name files, apart
    // from the options of the program and of the web engine, which are never open requests.
    const QStringList files = NCommandLineFiles(NArguments(argc, argv));

    // The program that runs already for this user and display takes the files (a bare start raises it).
    kv::CSingleInstance instance;
    if (NHandOverToRunningProgram(instance, files, NInstanceKey(displayOption))) return 0;

    NInitAppResources();
    // This system sends no open-file events of its own: every path of the command line becomes one, so that
    // it goes through the same parking as a request from the system.
    for (const QString& file : files)
        QCoreApplication::postEvent(&app, new QFileOpenEvent(file));
    // Files of later starts come after this start's own.
    NServeOpenRequests(instance, app);

    auto* window = new MainWindow;
    window->setWindowTitle(title);
    app.setMainWindow(window);
    // A closing window takes no more files: the next start becomes the running program and opens them.
    QObject::connect(window, &MainWindow::closingStarted, &app, [&instance] { instance.Stop(); });
    int code = 0;
    try {
        window->show();
        code = app.exec();
    } catch (...) {
        window->dropStartMarker();
        throw;
    }
    instance.Stop();
    app.setMainWindow(nullptr);
    delete window;
    return code;
}

int Run(int argc, char** argv)
{
    const QString product = QString::fromLatin1(kProduct);
    // "rounding_policy.dat" lies in the application's local data folder; without the file the policy stays
    // Qt's default. It is read before the application object exists, which fixes the policy.
    NApplyRoundingPolicy(vesk::VormelQt::RoundingPolicyPathV3(product));

    vesk::NInitImageMemory();

    // The web engine reads no switch from the program's own options: the user's sandbox switch reaches it
    // through the engine's variable, set before anything can start the engine.
    if (NSandboxOffOnCommandLine(NArguments(argc, argv))) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    const QString title = product + QStringLiteral(" (64bit)");
    const QString displayOption = NDisplayOption(argc, argv);
    // The web views of the online dialogs share the GUI's graphics contexts; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TabletApplication app(argc, argv);
    // The window that a refusal cuts short is left as it stands: the program only says why and ends.
    try {
        return RunWindow(app, argc, argv, title, displayOption);
    } catch (const std::bad_alloc& e) {
        return StartRefused(e.what(), true);
    } catch (const std::system_error& e) {
        return StartRefused(e.what(), true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const int refused = RefuseWithoutRoom()) return refused;
    g_heldBack = ::mmap(nullptr, kHeldBack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc& e) {
        return StartRefused(e.what(), false);
    } catch (const std::system_error& e) {
        return StartRefused(e.what(), false);
    }
}
