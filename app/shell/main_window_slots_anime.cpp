// The Animation menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onAnimeMode() {}

void MainWindow::onAnimeNextPrev() {}

void MainWindow::onAnimeNextPrevLoop() {}

void MainWindow::onAnimeBase() {}

void MainWindow::onAnimeSettings() {}

void MainWindow::onAnimeFirst() {}

void MainWindow::onAnimeLast() {}

void MainWindow::onAnimeBright() {}

void MainWindow::onAnimeOpacity() {}

void MainWindow::onAnimeColor() {}

void MainWindow::onAnimeUpper() {}

void MainWindow::onAnimeLower() {}

void MainWindow::onAnimePlay() {}

void MainWindow::onAnimeTimeline() {}

void MainWindow::onAnimeTimelineSettings() {}

void MainWindow::onAnimeOnion1() {}

void MainWindow::onAnimeOnion2() {}

void MainWindow::onAnimeOnion3() {}
