// The Layer menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onLayerAddARGB() {}

void MainWindow::onLayerAddDensity() {}

void MainWindow::onLayerAdd1() {}

void MainWindow::onLayerAddFolder() {}

void MainWindow::onLayerAddMask() {}

void MainWindow::onLayerAddStencil() {}

void MainWindow::onLayerDuplicate() {}

void MainWindow::onLayerMerge() {}

void MainWindow::onLayerMergeFolder() {}

void MainWindow::onLayerCombineInFolder() {}

void MainWindow::onLayerRemove() {}

void MainWindow::onLayerMergeAll() {}

void MainWindow::onLayerMaterialAddKoma() {}

void MainWindow::onLayerMaterialRasterize() {}

void MainWindow::onLayerFill() {}

void MainWindow::onLayerClear() {}

void MainWindow::onLayerClearThrough() {}

void MainWindow::onLayerAlign() {}

void MainWindow::onLayerVisible() {}

void MainWindow::onLayerProtectAlpha() {}

void MainWindow::onLayerClipping() {}

void MainWindow::onLayerLock() {}

void MainWindow::onLayerDraft() {}

void MainWindow::onLayerPropDialog() {}

void MainWindow::onLayerConvertARGB() {}

void MainWindow::onLayerConvertDensity() {}

void MainWindow::onLayerConvert1() {}

void MainWindow::onLayerConvertLC8() {}

void MainWindow::onLayerConvertLC16() {}

void MainWindow::onLayerConvertMask() {}

void MainWindow::onLayerConvertStencil() {}

void MainWindow::onLayerMaterialProperty() {}

void MainWindow::onLayerMaterialDivide() {}

void MainWindow::onLayerRotateV() {}

void MainWindow::onLayerRotateH() {}

void MainWindow::onLayerRotateDegree() {}

void MainWindow::onLayerMoveOfs() {}

void MainWindow::onLayerAlign0() {}

void MainWindow::onLayerAlign1() {}

void MainWindow::onLayerAlign2() {}

void MainWindow::onLayerAlign3() {}

void MainWindow::onLayerAlign4() {}

void MainWindow::onLayerAlign5() {}

void MainWindow::onLayerAlign6() {}

void MainWindow::onLayerAlign7() {}

void MainWindow::onLayerAlign8() {}
