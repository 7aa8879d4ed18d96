// The Select menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onSelectAll() {}

void MainWindow::onSelectDeselect() {}

void MainWindow::onSelectInverse() {}

void MainWindow::onSelectExpand() {}

void MainWindow::onSelectContract() {}

void MainWindow::onSelectGauss() {}

void MainWindow::onSelectRectize() {}

void MainWindow::onSelectFromLayerOpacity() {}

void MainWindow::onSelectFromLayerBrightness() {}

void MainWindow::onSelectFore() {}

void MainWindow::onSelectHighlight() {}

void MainWindow::onSelectAnts() {}

void MainWindow::onSelectBorder() {}

void MainWindow::onSelectTransform() {}

void MainWindow::onSelectFree() {}

void MainWindow::onSelectMesh() {}

void MainWindow::onSelectNew() {}

void MainWindow::onSelectAdd() {}

void MainWindow::onSelectSub() {}

void MainWindow::onSelectAnd() {}
