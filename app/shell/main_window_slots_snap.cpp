// The Snap menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onSnapOff() {}

void MainWindow::onSnapParaShortcut() {}

void MainWindow::onSnapXY() {}

void MainWindow::onSnapFour() {}

void MainWindow::onSnapRadial() {}

void MainWindow::onSnapCircle() {}

void MainWindow::onSnapCurve() {}

void MainWindow::onSnap3D() {}

void MainWindow::onSnapGrid() {}

void MainWindow::onSnapGuide() {}

void MainWindow::onSnapSettingButton() {}

void MainWindow::onSnapAdd3D() {}

void MainWindow::onSnapDraw() {}

void MainWindow::onSnapDrawFade() {}

void MainWindow::onSnapSave() {}

void MainWindow::onSnap0() {}

void MainWindow::onSnap1() {}

void MainWindow::onSnap2() {}

void MainWindow::onSnap3() {}

void MainWindow::onSnap4() {}

void MainWindow::onSnap5() {}

void MainWindow::onSnap6() {}

void MainWindow::onSnap7() {}

void MainWindow::onSnap8() {}

void MainWindow::onSnap9() {}

void MainWindow::onSnapEdit() {}

void MainWindow::onSnapParaButton() {}
