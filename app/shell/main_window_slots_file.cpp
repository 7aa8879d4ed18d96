// The File menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onFileNew() {}

void MainWindow::onFileNewClip() {}

void MainWindow::onFileNewTemplate() {}

void MainWindow::onFileOpen() {}

void MainWindow::onFileOpenAsLayer() {}

void MainWindow::onFileAutoBackup() {}

void MainWindow::onFileSave() {}

void MainWindow::onFileSaveAs() {}

void MainWindow::onFileSaveAsDate() {}

void MainWindow::onFileRasterize() {}

void MainWindow::onFileSerial() {}

void MainWindow::onFilePrint() {}

void MainWindow::onFileEnv() {}

void MainWindow::onFileEnvBrush() {}

void MainWindow::onFileStylusAPI() {}

void MainWindow::onFileShortcut() {}

void MainWindow::onFileClose() {}

void MainWindow::onFileExit() {}

void MainWindow::onFileExport() {}

void MainWindow::onFileExportCMYK() {}

void MainWindow::onFileExportICO() {}

void MainWindow::onFileExportBase64() {}

void MainWindow::onFileExportAGIF() {}

void MainWindow::onFileExportAPNG() {}

void MainWindow::onFileExportMP4() {}

void MainWindow::onFileLapseBegin() {}

void MainWindow::onFileLapseEnd() {}

void MainWindow::onFileLapseAlways() {}

void MainWindow::onFileLapseFolder() {}

void MainWindow::onFileLapseManage() {}

void MainWindow::onFileMRU0() {}

void MainWindow::onFileMRU1() {}

void MainWindow::onFileMRU2() {}

void MainWindow::onFileMRU3() {}

void MainWindow::onFileMRU4() {}

void MainWindow::onFileMRU5() {}

void MainWindow::onFileMRU6() {}

void MainWindow::onFileMRU7() {}

void MainWindow::onFileMRUFolder0() {}

void MainWindow::onFileMRUFolder1() {}

void MainWindow::onFileMRUFolder2() {}

void MainWindow::onFileMRUFolder3() {}

void MainWindow::onFileMRUFolder4() {}

void MainWindow::onFileMRUFolder5() {}

void MainWindow::onFileMRUFolder6() {}

void MainWindow::onFileMRUFolder7() {}

void MainWindow::onFileMRU(int) {}

void MainWindow::onFileMRUFolder(int) {}
