// The application object: a QApplication that turns the system's open-file requests and pen proximity
// into calls on the main window; the one road by which files reach the program from outside its open
// dialog; and the start-up's high-DPI rounding policy read from its one-byte file.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <optional>

class MainWindow;

class TabletApplication : public QApplication
{
    Q_OBJECT
public:
    TabletApplication(int& argc, char** argv);

    // Stored by main once the window is titled, before it is shown; until then requests are parked.
    void setMainWindow(MainWindow* window) { m_mainWindow = window; }
    MainWindow* mainWindow() const { return m_mainWindow; }

    // Open-file requests and pen proximity enter/leave: handled, true. Everything else: the base's answer.
    bool event(QEvent* e) override;

private:
    MainWindow* m_mainWindow = nullptr;
};

// A file that reaches the program from outside its open dialog: named on the command line, dropped on the
// window or sent by the system. Before window's delayed start has finished (or while there is no window)
// it is parked, after the others that came before it; afterwards it opens at once (or, when it comes while
// an earlier request is still opening, right after the requests before it), by its type as File > Open
// opens it, its folder becoming the open folder.
void NRequestOpen(MainWindow* window, const QString& path);
// The delayed start's step: opens every parked request in the order they came, those that come while
// these open included, and leaves none parked.
void NOpenParkedRequests();
// The path a command-line argument names: a "file:" address as its local file, a relative path against the
// current folder.
QString NCommandLinePath(const QString& argument);
// What the command line (the arguments after the program's name, once the application object has taken Qt's
// own options out) asks the program to open, each as NCommandLinePath gives it. Options of the program and of
// the web engine are never files: an argument starting with "-" is an option, "--webEngineArgs" hands all
// that follows to the web engine, and after a lone "--" every argument is a file, however it is named.
QStringList NCommandLineFiles(const QStringList& arguments);
// Whether the user switched the web engine's sandbox off on the command line ("--no-sandbox" among the
// options). The engine itself reads no such switch from the program's own options, so main hands it on.
bool NSandboxOffOnCommandLine(const QStringList& arguments);
// The arguments after the program's name as the C library gives them, decoded as file names are.
QStringList NArguments(int argc, char** argv);

// The rounding policy stored in the file: none when the file is missing, cannot be opened or is empty.
// A byte of 0 or above 5 reads as 5 (pass-through).
std::optional<Qt::HighDpiScaleFactorRoundingPolicy> NReadRoundingPolicy(const QString& path);

// Sets the policy of the file, if it holds one, for the application object still to be made.
void NApplyRoundingPolicy(const QString& path);
