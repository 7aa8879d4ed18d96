// The slots of the tool option bars' controls. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"

void MainWindow::updateBrushPreview() {}

void MainWindow::onBarDotPxChange(int) {}

void MainWindow::onBarDotAlphaChange(int) {}

void MainWindow::onBarDotAAChange(bool) {}

void MainWindow::onBarFillAlphaChange(int) {}

void MainWindow::onBarFillLassoToleranceChange(int) {}

void MainWindow::onBarFillLassoAlphaChange(int) {}

void MainWindow::onFillLassoLeakChanged(bool) {}

void MainWindow::onBarBucketToleranceChange(int) {}

void MainWindow::onBucketLeakChanged(bool) {}

void MainWindow::onDivideAddButton() {}

void MainWindow::onDivideDivButton() {}

void MainWindow::onBarWandToleranceChange(int) {}

void MainWindow::onWandLeakChanged(bool) {}

void MainWindow::onLiquify0() {}

void MainWindow::onLiquify1() {}

void MainWindow::onLiquify2() {}

void MainWindow::onLiquify3() {}

void MainWindow::onLiquify4() {}

void MainWindow::onBarLiquifyValueChange(int) {}

void MainWindow::onBarLiquifyValueReleased() {}

void MainWindow::onLiquifyDone(bool) {}

void MainWindow::onPathOp0(bool) {}

void MainWindow::onPathOp1(bool)
{
    vesk::AM()->Tool()->SetPathLayerSelect();
}
