// The Filter menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onFilterLast() {}

void MainWindow::onFilterLevel() {}

void MainWindow::onFilterBright() {}

void MainWindow::onFilterHue() {}

void MainWindow::onFilterToneCurve() {}

void MainWindow::onFilterPoster() {}

void MainWindow::onFilterColorBalance() {}

void MainWindow::onFilterGradMap() {}

void MainWindow::onFilterNegaPosi() {}

void MainWindow::onFilterMonoY() {}

void MainWindow::onFilterMonoRGB() {}

void MainWindow::onFilterChannelOp() {}

void MainWindow::onFilterChromaticAberration() {}

void MainWindow::onFilterUnsharpMask() {}

void MainWindow::onFilterGauss() {}

void MainWindow::onFilterMotionBlur() {}

void MainWindow::onFilterLensBlur() {}

void MainWindow::onFilterMedian() {}

void MainWindow::onFilterMosaic() {}

void MainWindow::onFilterExtract() {}

void MainWindow::onFilterSwirl() {}

void MainWindow::onFilterWave() {}

void MainWindow::onFilterCloud() {}

void MainWindow::onFilterSand() {}

void MainWindow::onFilterWagara() {}

void MainWindow::onFilterNoise() {}

void MainWindow::onFilterLineConcent() {}

void MainWindow::onFilterLineRyusen() {}

void MainWindow::onFilterLineUrchin() {}

void MainWindow::onFilterFullSize() {}

void MainWindow::onFilterKFLDialog() {}

void MainWindow::onFilterKFLStore() {}

void MainWindow::onFilterKFLEditor() {}

void MainWindow::onFilterKAFImport() {}

void MainWindow::onFilterKFLDelete() {}

void MainWindow::onFilterAboutKFL() {}
