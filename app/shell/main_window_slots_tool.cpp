// The Tool menu's tool slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::setBrushTool() {}

void MainWindow::setEraserTool() {}

void MainWindow::setDotTool() {}

void MainWindow::setLiquifyTool() {}

void MainWindow::setMoveTool() {}

void MainWindow::setFillTool() {}

void MainWindow::setFillLassoTool() {}

void MainWindow::setBucketTool() {}

void MainWindow::setGradTool() {}

void MainWindow::setSelectTool() {}

void MainWindow::setLassoTool() {}

void MainWindow::setWandTool() {}

void MainWindow::setSelectPenTool() {}

void MainWindow::setSelectEraserTool() {}

void MainWindow::setTextTool() {}

void MainWindow::setOpTool() {}

void MainWindow::setDivTool() {}

void MainWindow::setSpoitTool() {}

void MainWindow::setHandTool() {}

void MainWindow::onToolSettings() {}
