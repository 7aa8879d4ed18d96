// The program: reads the rounding policy, sets the image-memory policy (the tile allocator off), makes the
// application object, hands its files to the program already running for this user and display (and
// ends) or makes the one main window and runs the event loop. Where the system refuses the start memory or
// a thread that it cannot do without, the program says so and ends instead of aborting.
#include <sys/mman.h>

#include <cstdio>
#include <new>
#include <system_error>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileOpenEvent>
#include <QMessageBox>

#include "app/glue/vormel_qt.h"
#include "app/shell/instance_handover.h"
#include "app/shell/main_window.h"
#include "app/shell/tablet_application.h"
#include "app/strings/main_texts.h"
#include "app/widgets/app_resources.h"
#include "platform/singleinstance/signal_end.h"
#include "vesk/core/file.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

namespace {

const char kProduct[] = "Kestvormel";

// Address space held back from the start, given up when the start is refused: the message box that says
// why needs some of its own, which a start that ran out has none of. Reserved only, it costs no memory.
constexpr size_t kHeldBack = size_t(32) << 20;
void* g_heldBack = MAP_FAILED;

// Under an address-space limit, room held from the start's check until the session bus's thread is made.
constexpr size_t kBusRoom = size_t(4) << 20;
void* g_busRoom = MAP_FAILED;

void GiveBackBusRoom()
{
    if (g_busRoom != MAP_FAILED) ::munmap(g_busRoom, kBusRoom);
    g_busRoom = MAP_FAILED;
}

void GiveBackHeldSpace()
{
    GiveBackBusRoom();
    if (g_heldBack != MAP_FAILED) ::munmap(g_heldBack, kHeldBack);
    g_heldBack = MAP_FAILED;
}

// The toolkit asks for the session bus as the window is built (the menu bar, the accessibility bridge),
// and the bus answers from a thread of its own, made at the first question. Where that thread cannot be
// made the toolkit is not told: the question waits for ever, and the start hangs with no window and no
// word. The window's build may use up the threads the system gives (an address-space limit, a limit on the
// tasks of the session) before its menu bar asks, so the bus is asked here first, once the application
// object exists; under an address-space limit its thread goes into the room held for it. What the build
// runs out of later is refused with a box, which needs the bus as well.
void StartSessionBusThread()
{
    GiveBackBusRoom();
    (void)QDBusConnection::sessionBus();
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

// The address space a start needs besides the stacks of its threads. Once the window shows with a small
// picture open the program holds some 605 MiB of it beside the stacks: 375 MiB of libraries (the web
// engine's alone maps 150 MiB, whether it runs or not), the fonts, the heaps with their one extra arena
// under a limit, and the room held back for a refusal's box. The budget of an open keeps 64 MiB of what is
// left back. Below it the start does not fail in our code but in the toolkit's libraries, which end it
// with a signal (the font library on a refused allocation) or hang it (the session bus waits for ever for a
// thread of its own that could not start): there is no refusal to catch, so the limit is checked before
// anything starts.
constexpr uint64_t kStartRoom = uint64_t(720) << 20;
// What opening a photo takes besides: 4000 x 3000 pixels from a file of some 20 MB, held while it is read,
// the pixels read into tiles and the layer's copy of them (46 MiB each), the view's smaller levels of them
// and the heaps' growth on the workers that read it. Measured without the graphics driver on 15
// processors, such a photo opened from 870 MiB on and was refused at 850; the start's need is 954 MiB.
constexpr uint64_t kPictureRoom = uint64_t(128) << 20;
// Threads made besides the pools' workers and the toolkit's (one each processor): the sequential pool's,
// the display's event reader, the session bus's, the window's own worker (four, counted in a running
// program) and room for the libraries'.
constexpr uint64_t kOtherThreads = 8;

// What the box that says a start is refused needs: the libraries, the toolkit's display connection and its
// fonts, some 425 MiB. Under less the line on the standard error is all there is.
constexpr uint64_t kBoxRoom = uint64_t(480) << 20;

// Whether the toolkit would show a window: a display to show it on, and no platform that draws nowhere
// (where a box would wait for ever for a click nobody can give).
bool OnADisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// On a display the toolkit loads a graphics driver for the graphics context the web views share, unless it
// is told to take none. The software driver maps some 170 MiB of libraries (its code generator's alone is
// 111 MiB) and its heaps, and makes two threads a processor and one more of its own (its rasterisers, its
// shader queue, its disk cache's). Measured on a display on 15 processors, a start that then opens a photo
// needs some 250 MiB more with it than without, 62 MiB of that the stacks of its 31 threads.
constexpr uint64_t kGraphicsDriverRoom = uint64_t(200) << 20;
constexpr uint64_t kGraphicsDriverThreadsEachProcessor = 2;
constexpr uint64_t kGraphicsDriverOtherThreads = 1;

bool LoadsAGraphicsDriver()
{
    return OnADisplay() && qgetenv("QT_XCB_GL_INTEGRATION") != "none";
}

// The address space this start needs: the room above with a photo's open, the stacks of every thread it
// makes, and the graphics driver with its threads where one loads.
uint64_t StartNeed()
{
    const uint64_t processors = uint64_t(vesk::NProcessorNum());
    const uint64_t stack = vesk::NThreadStackBytes();
    const uint64_t driver =
        LoadsAGraphicsDriver()
            ? kGraphicsDriverRoom +
                  (kGraphicsDriverThreadsEachProcessor * processors + kGraphicsDriverOtherThreads) * stack
            : 0;
    return kStartRoom + kPictureRoom + vesk::NWorkerStackBytes() + (processors + kOtherThreads) * stack +
           driver;
}

// Says that the address-space limit leaves the start too little room, on the standard error and, where
// there is a display and room for it, in a box; returns the exit code, 0 when there is room. Nothing of the
// program has started yet.
int RefuseWithoutRoom(int& argc, char** argv)
{
    const uint64_t cap = vesk::NAddressSpaceLimit();
    const uint64_t need = StartNeed();
    if (cap == 0 || cap >= need) return 0;
    const qulonglong MiB = 1 << 20;
    const QString text = Trans_StrMain(980).arg(QString::number(qulonglong(cap) / MiB),
                                                QString::number((qulonglong(need) + MiB - 1) / MiB));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (cap >= kBoxRoom && OnADisplay()) {
        // The box needs no graphics driver, and one that runs out of the room left while it loads may end
        // the program on a signal before the box shows (the software driver frees a block twice).
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        try {
            QApplication app(argc, argv);
            QMessageBox::critical(nullptr, QString::fromLatin1(kProduct), text);
        } catch (const std::exception&) {
            // The line above has said it.
        }
    }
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

    // Its end leaves no empty private temporary folder behind.
    vesk::NRemoveTempFolderAtExit();
    // Nor does an end by a signal (a logout, a kill), which leaves the documents' auto-saves for the next
    // start to offer back: the normal quit would ask about them, and nobody answers a logout.
    kv::NRemoveOwnedFilesOnSignalEnd();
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
    StartSessionBusThread();
    // The window that a refusal cuts short is left as it stands: the program only says why and ends.
    try {
        return RunWindow(app, argc, argv, title, displayOption);
    } catch (const std::bad_alloc& e) {
        return StartRefused(e.what(), true);
    } catch (const std::system_error& e) {
        return StartRefused(e.what(), true);
    } catch (const vesk::FException& e) {
        // A task whose worker could not be made is dropped unrun, and its waiter told so.
        return StartRefused(e.what(), true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    vesk::NLimitThreadStacks();
    if (const int refused = RefuseWithoutRoom(argc, argv)) return refused;
    vesk::NKeepAddressSpaceFromTileRange(StartNeed());
    g_heldBack = ::mmap(nullptr, kHeldBack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (vesk::NAddressSpaceLimit() != 0)
        g_busRoom = ::mmap(nullptr, kBusRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc& e) {
        return StartRefused(e.what(), false);
    } catch (const std::system_error& e) {
        return StartRefused(e.what(), false);
    } catch (const vesk::FException& e) {
        return StartRefused(e.what(), false);
    }
}
