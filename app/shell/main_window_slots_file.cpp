// The File menu's command slots.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/export/dialog_print.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/dialog_store.h"
#include "app/settings/dialog_brush_env.h"
#include "app/settings/dialog_env.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/base/system_settings.h"
#include "engine/command/clipboard.h"
#include "engine/document/engine.h"
#include "vesk/core/key_state.h"

using namespace vesk;

void MainWindow::onFileNew()
{
    runCommand("GF", [this](WidgetCanvas*) { newCanvas(); });
    // Runs once the command has returned, whether or not it got as far as newCanvas.
    KeyEventClear();
}

void MainWindow::onFileNewClip()
{
    runCommand("GF", [this](WidgetCanvas*) {
        const int source = NChooseClipboard(this);
        // Source 0 is the program's own clipboard and 1 the system's; with another value no canvas
        // is made.
        if (source == 0)
            fileNewClipOwn();
        else if (source == 1)
            fileNewClipSys();
    });
}

// Each check that can fail comes before the canvas widget is created, so a refused or empty
// clipboard leaves no half-made document behind.
void MainWindow::fileNewClipSys()
{
    if (!AM()->CanCreateData()) return;
    CClipImage clip;
    if (!GetClipImage(clip)) return;
    auto* canvas = new WidgetCanvas(this);
    // The kind tells which of the clip's images is filled: 32 and 8 name theirs, and any other
    // value is taken as the 1-bit image.
    if (clip.kind == 32)
        canvas->Initialize(&clip.image32);
    else if (clip.kind == 8)
        canvas->Initialize(&clip.image8);
    else
        canvas->Initialize(&clip.image1);
    // The resolution comes from the copyDpi setting and is set before the canvas is handed on as a
    // new document, so that the hand-over already sees it. The program's own clipboard path does
    // not set one here.
    canvas->Canvas()->Engine()->SetDpiAndUpdate(AM()->System()->copyDpi);
    AfterInitChildAsNewCanvas(canvas);
}

// The held document belongs to the clipboard and is only lent to Initialize. Without one, or when
// no further document can be created, nothing happens.
void MainWindow::fileNewClipOwn()
{
    CDovidEngine* held = AM()->Clipboard().Document();
    if (!held || !AM()->CanCreateData()) return;
    auto* canvas = new WidgetCanvas(this);
    canvas->Initialize(*held);
    AfterInitChildAsNewCanvas(canvas);
}

// Runs its dialog directly and not through runCommand, unlike most commands of this menu.
void MainWindow::onFileNewTemplate()
{
    auto* store = new DialogNewTemplate(this);
    store->exec();
    delete store;
    // The modal run put the floating docks behind the main window.
    RaiseDockWidgets();
}

void MainWindow::onFileOpen()
{
    runCommand("F", [this](WidgetCanvas*) {
        const QString path = MainMisc::OpenImageDialog(getOpenFolder());
        // An empty path means that no file was chosen, and then nothing is opened.
        if (!path.isEmpty()) MainMisc::OpenImage(path, true, false);
    });
}

// Does the same as onFileOpen with a given start folder but without runCommand, since
// onFileMRUFolder already calls it from inside one. A new caller has to bring its own runCommand
// if it needs that check.
void MainWindow::fileOpenFolder(const QString& folder)
{
    const QString path = MainMisc::OpenImageDialog(folder);
    if (!path.isEmpty()) MainMisc::OpenImage(path, true, false);
}

// The canvas is used without a null test, here and in the save and export slots below, so they
// count on runCommand calling them with a canvas. A changed flag string must keep that true.
void MainWindow::onFileOpenAsLayer()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileOpenAsLayer(); });
}

void MainWindow::onFileAutoBackup()
{
    runCommand("FW", [](WidgetCanvas*) { MainMisc::OpenLocalFolder(AQ()->autosaveBackupFolder); });
}

void MainWindow::onFileSave()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileSave(); });
}

void MainWindow::onFileSaveAs()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileSaveAs(); });
}

void MainWindow::onFileSaveAsDate()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileSaveAsDate(); });
}

void MainWindow::onFileRasterize()
{
    runCommand("F", [](WidgetCanvas*) { MainMisc::OnFileRasterize(); });
}

void MainWindow::onFileSerial()
{
    runCommand("F", [](WidgetCanvas*) { MainMisc::OnFileSerial(); });
}

void MainWindow::onFilePrint()
{
    runCommand("FA", [this](WidgetCanvas* c) { DialogPrint::Execute(this, c); });
}

void MainWindow::onFileEnv()
{
    runCommand("F", [](WidgetCanvas*) { DialogEnv::Execute(); });
}

void MainWindow::onFileEnvBrush()
{
    runCommand("F", [this](WidgetCanvas*) {
        // The dialog receives the addresses of the window's own fields, so a value written through
        // them is the window's at once, with no copying back afterwards. The applyTablet callback
        // then puts the tablet settings into force.
        TEnvBrushMain main;
        main.tabletApi = &m_tabletApi;
        main.brushCoord = &m_brushCoord;
        main.tailEraserTool = &m_tailEraserTool;
        main.applyTablet = [this]() { applyTabletSettings(); };
        DialogEnvBrush::Execute(main);
    });
}

void MainWindow::onFileStylusAPI()
{
    runCommand("F", [this](WidgetCanvas*) { showDialogTabletAPI(); });
}

// The dialog works on its own copy of the choice. Only an accepted dialog writes it back, and the
// field is assigned before applyTabletSettings so that the new choice is the one applied;
// cancelling changes nothing.
void MainWindow::showDialogTabletAPI()
{
    DialogTabletAPI dialog(this);
    dialog.SetTabletAPI(m_tabletApi);
    if (dialog.exec() != QDialog::Accepted) return;
    m_tabletApi = dialog.GetTabletAPI();
    applyTabletSettings();
}

void MainWindow::onFileShortcut()
{
    runCommand("F", [this](WidgetCanvas*) { runShortcutEditor(); });
}

void MainWindow::onFileClose()
{
    runCommand("F", [this](WidgetCanvas*) {
        // Without a central area or an active sub-window there is nothing to close. close() sends
        // a close event that the sub-window can refuse, so the document may still be open
        // afterwards.
        if (QMdiSubWindow* sub = Central() ? Central()->mdiArea->activeSubWindow() : nullptr) sub->close();
    });
}

void MainWindow::onFileExit()
{
    // close() goes through the window's close event, which can refuse it, so the program may well
    // keep running after this command.
    runCommand("F", [this](WidgetCanvas*) { close(); });
}

void MainWindow::onFileExport()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExport(); });
}

void MainWindow::onFileExportCMYK()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportCMYK(); });
}

void MainWindow::onFileExportICO()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportICO(); });
}

void MainWindow::onFileExportBase64()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportBase64(); });
}

void MainWindow::onFileExportAGIF()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportAGIF(); });
}

void MainWindow::onFileExportAPNG()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportAPNG(); });
}

void MainWindow::onFileExportMP4()
{
    runCommand("FAK", [](WidgetCanvas* c) { c->fileExportMP4(); });
}

void MainWindow::onFileLapseBegin()
{
    runCommand("FA", [](WidgetCanvas* c) { MainMisc::TimeLapseBegin(c); });
}

void MainWindow::onFileLapseEnd()
{
    runCommand("FA", [](WidgetCanvas* c) { MainMisc::TimeLapseEnd(c, true); });
}

// One command works as a switch. When on, it ends the recording of every open canvas and clears
// the flag without a dialog; when off, it asks for the settings first, and a cancelled dialog
// leaves the flag off.
void MainWindow::onFileLapseAlways()
{
    if (DialogLapse::gAlways) {
        // The canvases are ended with false here, where the menu's own end command passes true.
        for (WidgetCanvas* c : Children())
            MainMisc::TimeLapseEnd(c, false);
        DialogLapse::gAlways = false;
        return;
    }
    DialogLapse dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Turning the switch on sets the flag and takes over the dialog's settings; this slot does not
    // itself call TimeLapseBegin for canvases that are already open.
    DialogLapse::gAlways = true;
    dialog.GetSettings();
}

void MainWindow::onFileLapseFolder()
{
    MainMisc::OpenLocalFolder(m_paths.folderTimelapse);
}

void MainWindow::onFileLapseManage()
{
    DialogLapseManager dialog(this);
    dialog.exec();
}

// This slot and the seven after it each stand for one fixed menu entry and pass its zero-based
// place in the list of recent files. The folder slots further down do the same for recent folders.
void MainWindow::onFileMRU0()
{
    onFileMRU(0);
}

void MainWindow::onFileMRU1()
{
    onFileMRU(1);
}

void MainWindow::onFileMRU2()
{
    onFileMRU(2);
}

void MainWindow::onFileMRU3()
{
    onFileMRU(3);
}

void MainWindow::onFileMRU4()
{
    onFileMRU(4);
}

void MainWindow::onFileMRU5()
{
    onFileMRU(5);
}

void MainWindow::onFileMRU6()
{
    onFileMRU(6);
}

void MainWindow::onFileMRU7()
{
    onFileMRU(7);
}

void MainWindow::onFileMRUFolder0()
{
    onFileMRUFolder(0);
}

void MainWindow::onFileMRUFolder1()
{
    onFileMRUFolder(1);
}

void MainWindow::onFileMRUFolder2()
{
    onFileMRUFolder(2);
}

void MainWindow::onFileMRUFolder3()
{
    onFileMRUFolder(3);
}

void MainWindow::onFileMRUFolder4()
{
    onFileMRUFolder(4);
}

void MainWindow::onFileMRUFolder5()
{
    onFileMRUFolder(5);
}

void MainWindow::onFileMRUFolder6()
{
    onFileMRUFolder(6);
}

void MainWindow::onFileMRUFolder7()
{
    onFileMRUFolder(7);
}

void MainWindow::onFileMRU(int index)
{
    runCommand("F", [index](WidgetCanvas*) {
        // There are eight slots whatever the length of the list, so the index is checked on use:
        // with three recent files, 0 to 2 open one and 3 to 7 do nothing.
        if (index < 0 || index >= AQ()->mruFiles.size()) return;
        MainMisc::OpenImage(AQ()->mruFiles[index], true, false);
    });
}

// A recent folder is not opened as such: it becomes the start folder of the file dialog, and the
// file chosen there is opened. The index is checked as in onFileMRU.
void MainWindow::onFileMRUFolder(int index)
{
    runCommand("F", [this, index](WidgetCanvas*) {
        if (index < 0 || index >= AQ()->mruFolders.size()) return;
        fileOpenFolder(AQ()->mruFolders[index]);
    });
}

void MainWindow::importAsLayer(const QString& path)
{
    // The layer dock's list does the import; while the dock or its list does not exist, the path
    // is dropped without a message.
    if (m_widgetLayer && m_widgetLayer->list) m_widgetLayer->list->ImportAsLayer(path);
}
