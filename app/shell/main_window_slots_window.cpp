// The Window menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onWindowNewView() {}

void MainWindow::onWindowCanvasTiled() {}

void MainWindow::onWindowColor() {}

void MainWindow::onWindowColorHistory() {}

void MainWindow::onWindowPalette() {}

void MainWindow::onWindowBrushPreview() {}

void MainWindow::onWindowBrushControl() {}

void MainWindow::onWindowBrush() {}

void MainWindow::onWindowNavigator() {}

void MainWindow::onWindowLayer() {}

void MainWindow::onWindowProject() {}

void MainWindow::onWindowReference() {}

void MainWindow::onWindowBrushSize() {}

void MainWindow::onWindowFull() {}

void MainWindow::onWindowStatus() {}

void MainWindow::onWindowInitialize() {}

void MainWindow::onWindowShowHide() {}

void MainWindow::onWindowLock() {}
