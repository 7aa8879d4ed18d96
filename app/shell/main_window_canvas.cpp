// New canvas windows, the hooks that show a new or opened canvas, the canvas depth switch, the command
// steps the slots share and the folders the save and import dialogs start in.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/docks/navigator_dock.h"
#include "app/document/dialog_new.h"
#include "app/document/qt_auto_save.h"
#include "app/export/save_format_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "vesk/core/key_state.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

nstring N(const std::wstring& s)
{
    return utf8_to_nstring(unicode_to_utf8(s));
}

} // namespace

// Runs the letters of steps from left to right, then work. A refusing step returns false and work
// is not called, but what earlier letters did stays done: with "TA" and no canvas, the transform
// has already been cancelled. True means only that work was run.
bool MainWindow::runCommand(const char* steps, const std::function<void(WidgetCanvas*)>& work)
{
    WidgetCanvas* canvas = nullptr;
    bool wait = false;
    bool clearKeys = false;
    for (const char* s = steps; *s; ++s) {
        switch (*s) {
        case 'T':
            AQ()->CancelTransform();
            break;
        case 'G':
            if (isMenuForbidden()) return false;
            break;
        case 'F':
            endFloating(true);
            break;
        case 'A':
            // Without this letter, work receives a null canvas and must not use it.
            canvas = AC();
            if (!canvas) return false;
            break;
        case 'Q':
            // Looks only at a canvas already picked, so Q has to stand after A; in "QA" it would
            // refuse nothing.
            if (canvas && canvas->Thread() && canvas->Thread()->Processing()) return false;
            break;
        case 'W':
            wait = true;
            break;
        case 'K':
            clearKeys = true;
            break;
        default:
            break;
        }
    }
    // W and K only set flags in the loop. The wait cursor thus starts after the last step that can
    // refuse, and no early return leaves it on.
    if (wait) BeginWaitCursor();
    work(canvas);
    if (wait) EndWaitCursor(0);
    // Done after work, wherever K stands in steps, so that key state gathered during the work is
    // cleared too.
    if (clearKeys) KeyEventClear();
    return true;
}

// Puts a canvas into the document area as the active, maximized sub-window and gives it its file
// name. The openers below call it before they set up the auto-save. With no canvas or no document
// area it returns without a sign, so callers cannot tell that nothing was shown.
void MainWindow::AfterInitChild0(WidgetCanvas* canvas, const std::wstring& path)
{
    if (!canvas || !m_central || !m_central->mdiArea) return;
    QMdiSubWindow* sub = m_central->mdiArea->addSubWindow(canvas, Qt::Window);
    // The sub-window's own menu carries the platform's close and other keys; File > Close owns the close
    // key, and two actions on one key make Qt refuse it for both.
    if (QMenu* system = sub->systemMenu())
        for (QAction* a : system->actions())
            a->setShortcuts({});
    sub->showMaximized();
    m_central->mdiArea->setActiveSubWindow(sub);
    canvas->Canvas()->Engine()->SetFileName(path);
    canvas->mReady = true;
    // The ruler is shared by every document; its placing was meant for the one in front before.
    endRulerPlacing();
    updateAllChildTitle();
    const CDovidEngine* e = canvas->Canvas()->Engine();
    const CDovidView* view = canvas->Canvas()->View();
    // One side that does not fit is enough: a 4000 by 600 canvas in a 1200 by 800 view is
    // adjusted, an 800 by 600 one is left alone. The view's size is read after showMaximized(),
    // not before.
    if (view->ClientWidth() < e->Width() || view->ClientHeight() < e->Height()) canvas->onViewZoomAdjust();
    if (m_navi) m_navi->thumbnail->OnResize(true);
}

void MainWindow::AfterInitChildNonQvz(WidgetCanvas* canvas, const std::wstring& path)
{
    AfterInitChild0(canvas, path);
    // AfterInitChild0 accepts a null canvas and just returns, so the test is needed again before
    // the canvas is used here.
    if (!canvas) return;
    canvas->SetupAutoSaveFromEngine(true);
    // Only an auto-save that was made gets its side file: one beside nothing would name nothing to recover.
    if (DovidPXVAutoSave* autoSave = canvas->Canvas()->Data()->AutoSave())
        if (autoSave->Attached()) WritePXVPathFile(autoSave->PathFile().Path(), N(path));
}

void MainWindow::pruneAutoSaveBackups()
{
    QtAutoSave::removeOldQvzTillLimit(QDir(AQ()->autosaveBackupFolder));
}

// The canvas must not be null, since it is used without a test after AfterInitChild0; the
// newCanvas overloads pass one they have made or tested. The side file gets an empty path, where
// AfterInitChildNonQvz writes the path of the opened file.
void MainWindow::AfterInitChildAsNewCanvas(WidgetCanvas* canvas)
{
    AfterInitChild0(canvas, L"Untitled");
    canvas->SetupAutoSaveFromEngine(false);
    if (DovidPXVAutoSave* autoSave = canvas->Canvas()->Data()->AutoSave())
        if (autoSave->Attached()) DovidPXVPathFile::SavePathTo(autoSave->PathFile().Path(), nstring());
}

// Null means either that no further canvas may be made, which is asked before the dialog opens, or
// that the dialog gave none.
WidgetCanvas* MainWindow::newCanvas()
{
    if (!AM()->CanCreateData()) return nullptr;
    WidgetCanvas* canvas = DialogNew::Execute(this, m_settings, m_paths.fileNewHistory);
    if (canvas) AfterInitChildAsNewCanvas(canvas);
    return canvas;
}

WidgetCanvas* MainWindow::newCanvas(int width, int height, int dpi, TLayerType kind)
{
    if (!AM()->CanCreateData()) return nullptr;
    auto* canvas = new WidgetCanvas(this);
    canvas->Initialize(width, height, dpi, kind);
    AfterInitChildAsNewCanvas(canvas);
    return canvas;
}

// image32 wins when both images are given. With neither, the canvas gets only AfterInitialize()
// and is still shown as a new one.
WidgetCanvas* MainWindow::newCanvas(CImageTile32* image32, CImageTile64* image64)
{
    if (!AM()->CanCreateData()) return nullptr;
    auto* canvas = new WidgetCanvas(this);
    if (image32)
        canvas->Initialize(*image32);
    else if (image64)
        canvas->Initialize(*image64);
    else
        canvas->AfterInitialize();
    AfterInitChildAsNewCanvas(canvas);
    return canvas;
}

// Changes the canvas to another layer channel after two questions. Nothing is touched until both
// are answered, and a canvas already in the wanted channel returns before the first.
void MainWindow::changeCanvasLC(int channel)
{
    WidgetCanvas* canvas = AC();
    if (!canvas) return;
    CDovidEngine* e = canvas->Canvas()->Engine();
    const TLayerChannel target = TLayerChannel(channel);
    if (e->LC() == target) return;
    // Channel 0 takes texts 500 and 502, any other channel 501 and 503.
    if (QMessageBox::warning(this, QString(), Trans_StrMain(channel == 0 ? 500 : 501),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QString(), Trans_StrMain(channel == 0 ? 502 : 503),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    BeginWaitCursor();
    beginBench();
    // No still makes the change, with the last argument false; only Cancel, handled above, stops
    // it.
    EventCanvasLC(canvas->Canvas()->Event(), target, answer == QMessageBox::Yes);
    uint64_t ms = 0;
    endBench(QStringLiteral("Canvas LC: "), ms);
    EndWaitCursor(0);
    dovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

bool MainWindow::askFlatSaveOptions(const QString& ext, bool& transparent, int& quality)
{
    return NAskFlatSaveOptions(this, ext, transparent, quality);
}

void MainWindow::canvasExport(WidgetCanvas* canvas, CanvasExport kind)
{
    switch (kind) {
    case CanvasExport::Image:
        MainMisc::FileExport(canvas);
        break;
    case CanvasExport::CMYK:
        MainMisc::FileExportCMYK(canvas);
        break;
    case CanvasExport::ICO:
        MainMisc::FileExportICO(canvas);
        break;
    case CanvasExport::Base64:
        MainMisc::FileExportBase64(canvas);
        break;
    case CanvasExport::AGIF:
        MainMisc::FileExportAGIF(canvas);
        break;
    case CanvasExport::APNG:
        MainMisc::FileExportAPNG(canvas);
        break;
    case CanvasExport::MP4:
        MainMisc::FileExportMP4(canvas);
        break;
    }
}

void MainWindow::timeLapseBegin(WidgetCanvas* canvas, const QString& path)
{
    // An empty path means that none was chosen and selects the overload without one.
    if (path.isEmpty())
        MainMisc::TimeLapseBegin(canvas);
    else
        MainMisc::TimeLapseBegin(canvas, path);
}

void MainWindow::timeLapseEnd(WidgetCanvas* canvas, bool offer)
{
    MainMisc::TimeLapseEnd(canvas, offer);
}

void MainWindow::saveThumbAuto(WidgetCanvas* canvas)
{
    MainMisc::SaveThumbAuto(canvas);
}

bool MainWindow::timeLapseAlways()
{
    return DialogLapse::gAlways;
}

// rgbOnly goes both ways: it presets the check box and takes the answer. On cancel it keeps the
// caller's value.
bool MainWindow::askPsdSaveOptions(bool& rgbOnly)
{
    DialogPsd dialog(this);
    dialog.checkRgb->setChecked(rgbOnly);
    if (dialog.exec() != QDialog::Accepted) return false;
    rgbOnly = dialog.SaveAsRGB();
    return true;
}
