// The Help menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onHelpOfficial() {}

void MainWindow::onHelpAbout() {}

void MainWindow::onHelpStaff() {}

void MainWindow::onHelpDebugDialog() {}

void MainWindow::onHelpDebugDialog2() {}

void MainWindow::onHelpBenchDialog() {}

void MainWindow::onHelpExportSettings() {}

void MainWindow::onHelpImportSettings() {}

void MainWindow::onHelpImportOldSettings() {}

void MainWindow::onHelpMT() {}

void MainWindow::onHelpBrushDirty() {}

void MainWindow::onHelpStrokeLog() {}

void MainWindow::onHelpEventThread() {}

void MainWindow::onHelpWintab() {}

void MainWindow::onHelpConfig() {}

void MainWindow::onHelpDebugUpdateRegion() {}

void MainWindow::onHelpDebugShowStroke() {}

void MainWindow::onHelpDebugShowFragment() {}

void MainWindow::onHelpDebugLayer() {}

void MainWindow::onHelpDebugLayerBound() {}

void MainWindow::onHelpDebugLayerTile() {}

void MainWindow::onHelpDebugCopyTile() {}

void MainWindow::onHelpDebugLayerTileEditCount() {}

void MainWindow::onHelpDebugViewDelay() {}

void MainWindow::onHelpDebugKeyState() {}

void MainWindow::onHelpDebugPxv() {}

void MainWindow::onHelpDebugTileAllocator() {}

void MainWindow::onHelpDebugImgHandle() {}

void MainWindow::onHelpDebug0() {}

void MainWindow::onHelpDebug1() {}

void MainWindow::onHelpDebug2() {}

void MainWindow::onHelpDebug3() {}

void MainWindow::onHelpDebug4() {}

void MainWindow::onHelpLangAuto() {}

void MainWindow::onHelpLangEnglish() {}

void MainWindow::onHelpLangJapanese() {}

void MainWindow::onHelpLangChineseSimp() {}

void MainWindow::onHelpLangChineseTrad() {}

void MainWindow::onHelpLangKorean() {}

void MainWindow::onHelpLangPortugues() {}

void MainWindow::onHelpLangSpanish() {}

void MainWindow::onHelpLangGerman() {}

void MainWindow::onHelpLangFrench() {}

void MainWindow::onHelpLangRussian() {}

void MainWindow::onHelpLangHindi() {}

void MainWindow::onHelpLangBengali() {}

void MainWindow::onHelpLangPolish() {}

void MainWindow::onHelpRestoreBrushKV() {}

void MainWindow::onHelpRestoreGrads() {}

void MainWindow::onHelpDeleteBrushKV() {}

void MainWindow::onHelpParentLayer() {}
