// The menu-state slots that run before a menu opens and after it closes. A command whose work is not built
// yet does nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onFileMenu() {}

void MainWindow::onEditMenu() {}

void MainWindow::onLayerMenu() {}

void MainWindow::onFilterMenu() {}

void MainWindow::onSelectMenu() {}

void MainWindow::onSnapMenu() {}

void MainWindow::onColorMenu() {}

void MainWindow::onBrushMenu() {}

void MainWindow::onViewMenu() {}

void MainWindow::onAnimeMenu() {}

void MainWindow::onProjectMenu() {}

void MainWindow::onToolMenu() {}

void MainWindow::onWindowMenu() {}

void MainWindow::onHelpMenu() {}

void MainWindow::onFilterKFLSubmenu() {}

void MainWindow::onMenuHide() {}
