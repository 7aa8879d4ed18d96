#include "app/shell/tablet_application.h"

#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QUrl>

#include "app/commands/main_misc.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "vesk/core/file.h"

TabletApplication::TabletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TabletApplication::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FileOpen:
        NRequestOpen(m_mainWindow, static_cast<QFileOpenEvent*>(e)->file());
        return true;
    case QEvent::TabletLeaveProximity:
        if (m_mainWindow) m_mainWindow->onTabletLeave();
        return true;
    case QEvent::TabletEnterProximity: {
        const QPointingDevice* device = static_cast<QTabletEvent*>(e)->pointingDevice();
        const bool eraser = device && device->pointerType() == QPointingDevice::PointerType::Eraser;
        if (m_mainWindow) m_mainWindow->onTabletEnter(eraser);
        return true;
    }
    default:
        return QApplication::event(e);
    }
}

namespace {

// Set while the queue is being opened. An open lets events through (its progress, a question it asks), and
// a request delivered there would open inside it and finish first: several files handed over at once would
// come up last first. Such a request joins the queue instead, behind the one opening.
bool gOpeningQueue = false;

} // namespace

void NRequestOpen(MainWindow* window, const QString& path)
{
    if (path.isEmpty()) return;
    gMacOpenParam << path;
    if (window && window->startupDone()) NOpenParkedRequests();
}

void NOpenParkedRequests()
{
    if (gOpeningQueue) return;
    struct TOpening
    {
        TOpening() { gOpeningQueue = true; }
        ~TOpening() { gOpeningQueue = false; }
    } opening;
    while (!gMacOpenParam.isEmpty())
        MainMisc::OpenImage(gMacOpenParam.takeFirst(), true, false);
}

QString NCommandLinePath(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return argument.isEmpty() ? argument : QFileInfo(argument).absoluteFilePath();
}

namespace {

const QLatin1String kEndOfOptions("--");
// Qt's web engine takes every argument after this one as its own.
const QLatin1String kWebEngineArguments("--webEngineArgs");

// The options of the command line, up to the first file-only part.
QStringList Options(const QStringList& arguments)
{
    QStringList options;
    for (const QString& a : arguments) {
        if (a == kEndOfOptions) break;
        if (a.startsWith(QLatin1Char('-'))) options << a;
    }
    return options;
}

} // namespace

QStringList NCommandLineFiles(const QStringList& arguments)
{
    QStringList files;
    bool options = true;
    for (const QString& a : arguments) {
        if (options && a == kEndOfOptions) {
            options = false;
            continue;
        }
        if (options && a == kWebEngineArguments) break;
        if (options && a.startsWith(QLatin1Char('-'))) continue;
        if (!a.isEmpty()) files << NCommandLinePath(a);
    }
    return files;
}

bool NSandboxOffOnCommandLine(const QStringList& arguments)
{
    return Options(arguments).contains(QLatin1String("--no-sandbox"));
}

QStringList NArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

std::optional<Qt::HighDpiScaleFactorRoundingPolicy> NReadRoundingPolicy(const QString& path)
{
    const vesk::nstring native = path.toStdWString();
    if (path.isEmpty() || !vesk::IsFileExists(native)) return std::nullopt;
    vesk::CFileSeek file;
    if (!file.OpenRead(native)) return std::nullopt;
    uint8_t byte = 0;
    if (!file.Read(&byte, 1)) return std::nullopt;
    if (byte == 0 || byte > 5) byte = 5;
    return Qt::HighDpiScaleFactorRoundingPolicy(byte);
}

void NApplyRoundingPolicy(const QString& path)
{
    if (const auto policy = NReadRoundingPolicy(path))
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(*policy);
}
