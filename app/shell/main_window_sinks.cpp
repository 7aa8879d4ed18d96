// The main window's diagnostics entry points: they only hand on to the sinks, which need no window state.
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/widgets/debug_sinks.h"

void MainWindow::updateStautsAutoSave(const QString& text)
{
    vesk::AQ()->updateStatusTitle(text);
}

void MainWindow::addDebugMs(const QString& text, unsigned long ms)
{
    NAddDebugMs(text, ms);
}

void MainWindow::addDebugWM(const QString& text)
{
    NAddDebugWM(text);
}

void MainWindow::addDebug(const std::vector<std::wstring>& lines)
{
    NAddDebug(lines);
}

void MainWindow::addDebugMerge(const std::vector<std::string>& lines)
{
    NAddDebugMerge(lines);
}

void MainWindow::setDebug(int index, const QString& text)
{
    NSetDebug(index, text);
}

void MainWindow::setDebugFps(int index, const QString& text, unsigned long ms)
{
    NSetDebugFps(index, text, ms);
}

void MainWindow::addBench(const std::vector<std::wstring>& lines)
{
    NAddBench(lines);
}
