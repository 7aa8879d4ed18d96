// The Project menu's command slots. The program keeps the Project menu out of its menu bar, its actions
// hidden, so they do nothing.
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
