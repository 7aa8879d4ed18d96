// The Project menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onProjectNew() {}

void MainWindow::onProjectClose() {}

void MainWindow::onProjectSerialExport() {}

void MainWindow::onProjectSettings() {}

void MainWindow::onProjectThumb0() {}

void MainWindow::onProjectThumb1() {}

void MainWindow::onProjectThumb2() {}

void MainWindow::onProjectThumb3() {}

void MainWindow::onProjectThumb4() {}
