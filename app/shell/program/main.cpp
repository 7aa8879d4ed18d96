// The program: reads the rounding policy, sets the image-memory policy (the tile allocator off), makes the
// application object and the one main window, and runs the event loop.
#include <QCoreApplication>
#include <QFileOpenEvent>

#include "app/glue/vormel_qt.h"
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
    // The web views of the online dialogs share the GUI's graphics contexts; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TabletApplication app(argc, argv);
    app.setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    app.setAttribute(Qt::AA_CompressTabletEvents, true);
    NInitAppResources();

    // This system sends no open-file events of its own: every file named on the command line becomes one,
    // so that it goes through the same parking as a request from the system. The application object has
    // taken its own options out of argc and argv.
    for (const QString& path : NCommandLineFiles(NArguments(argc, argv)))
        QCoreApplication::postEvent(&app, new QFileOpenEvent(path));

    auto* window = new MainWindow;
    window->setWindowTitle(title);
    app.setMainWindow(window);
    window->show();

    const int code = app.exec();
    delete window;
    return code;
}
