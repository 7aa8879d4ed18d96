// The program: reads the rounding policy, sets the image-memory policy (the tile allocator off), makes the
// application object, hands its files to the program already running for this user and display (and
// ends) or makes the one main window and runs the event loop.
#include <QCoreApplication>
#include <QFileOpenEvent>

#include "app/glue/vormel_qt.h"
#include "app/shell/instance_handover.h"
#include "app/shell/main_window.h"
#include "app/shell/tablet_application.h"
#include "app/widgets/app_resources.h"
#include "vesk/memory/image_memory.h"

int main(int argc, char** argv)
{
    const QString product = QStringLiteral("Kestvormel");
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
    window->show();

    const int code = app.exec();
    instance.Stop();
    app.setMainWindow(nullptr);
    delete window;
    return code;
}
