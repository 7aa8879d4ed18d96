// The View menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onViewZoomIn() {}

void MainWindow::onViewZoomOut() {}

void MainWindow::onViewZoomAdjust() {}

void MainWindow::onViewZoom100() {}

void MainWindow::onViewZoom200() {}

void MainWindow::onViewLeft() {}

void MainWindow::onViewFlipInit() {}

void MainWindow::onViewRight() {}

void MainWindow::onViewFlip() {}

void MainWindow::onViewActiveLayer() {}

void MainWindow::onViewCMS() {}

void MainWindow::onViewCMSProof() {}

void MainWindow::onViewCMSSettings() {}

void MainWindow::onViewGrid() {}

void MainWindow::onViewPixelGrid() {}

void MainWindow::onViewGridSettings() {}

void MainWindow::onViewRuler() {}

void MainWindow::onViewGuides() {}

void MainWindow::onViewBrushSize() {}

void MainWindow::onViewHideBrushCursor() {}

void MainWindow::onViewComicShow() {}

void MainWindow::onViewComicSettings() {}

void MainWindow::onViewGray() {}

void MainWindow::onViewTrans() {}

void MainWindow::onViewCheckerDark() {}

void MainWindow::onViewBG() {}

void MainWindow::onViewPriorityResponse() {}

void MainWindow::onViewPriorityPerformance() {}

void MainWindow::onViewPriorityMs0() {}

void MainWindow::onViewPriorityMs1() {}

void MainWindow::onViewPriorityMs2() {}

void MainWindow::onViewRulerCm() {}

void MainWindow::onViewRulerInch() {}

void MainWindow::onViewRulerPixel() {}

void MainWindow::onViewGuidesAdd() {}

void MainWindow::onViewGuidesClear() {}
