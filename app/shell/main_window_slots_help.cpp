// The Help menu's command slots: the web site, About box and staff page, the interface language, the
// developer windows and switches and the network entry points of the web-service code.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <limits>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/developer/dialog_debug.h"
#include "app/dialogs/developer/dialog_debug2.h"
#include "app/dialogs/developer/dialog_debug_pxv.h"
#include "app/dialogs/developer/widget_stroke_debug.h"
#include "app/dialogs/dialog_about.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/dialog_ad.h"
#include "app/online/dialog_post_vormel.h"
#include "app/online/dialog_store.h"
#include "app/online/vormel_net.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_bench.h"
#include "app/shell/shell_globals.h"
#include "app/strings/kv_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/command/layer_merge.h"
#include "engine/document/engine.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/tile_group.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// The value under this key replaces the default below it. Either one should end in a slash,
// because onHelpOfficial resolves a relative language folder against it.
const QString kOfficialKey = QStringLiteral("web/official");
const QString kOfficialDefault = QStringLiteral("https://kestvormel.example/");

} // namespace

// Reads the decimal text typed for the tile group threshold. Parsing in 64 bits lets the range
// check see a value too large for the result: "4294967295" is kept, while "4294967296" gives 0
// instead of wrapping. Empty, negative or non-numeric text also gives 0, so the caller cannot tell
// a rejected text from a typed "0".
uint32_t NParseTileGroupThreshold(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > std::numeric_limits<uint32_t>::max()) return 0;
    return uint32_t(value);
}

// Falls back to the default both when the key is unset and when the window has no settings object,
// so it can be called without one.
QUrl MainWindow::officialUrl() const
{
    const QString text =
        m_settings ? m_settings->value(kOfficialKey, kOfficialDefault).toString() : kOfficialDefault;
    return QUrl(text);
}

void MainWindow::onHelpOfficial()
{
    CWaitCursorScope wait;
    QUrl url = officialUrl();
    // Resolving replaces whatever follows the last slash of the path: "/a/b/" becomes "/a/b/ja/",
    // but "/a/b" becomes "/a/ja/". The language value 1 is not the menu index of onHelpLangIndex,
    // where 1 is English and Japanese is 2.
    if (Trans()->Language() == NLanguage(1)) url = url.resolved(QUrl(QStringLiteral("ja/")));
    if (!QDesktopServices::openUrl(url)) MainMisc::WarnNotOpened(url.toDisplayString());
}

// The hosts are bare names, since the scheme and the closing slash are added here; that slash also
// makes the language folder land at the root. Only the primary host gets the folder, so the sketch
// address is the same in every language.
void MainWindow::openShareSite(bool sketch)
{
    const QString host = sketch ? VormelNet::gNet.sketchHost : VormelNet::gNet.primaryHost;
    QUrl url(QStringLiteral("https://") + host + QStringLiteral("/"));
    if (!sketch && Trans()->Language() == NLanguage(1)) url = url.resolved(QUrl(QStringLiteral("ja/")));
    VormelNet::gOpenUrl(url);
}

void MainWindow::onHelpAbout()
{
    auto* about = new DialogAbout(this);
    // The hidden gesture opens the developer windows; the box has closed itself by then.
    connect(about, &DialogAbout::debugUnlocked, this, &MainWindow::createDialogDebug);
    // The window is the context object, so the connection cannot call into it once it has gone.
    connect(about, &DialogAbout::benchUnlocked, this, [this] { CreateDialogBench(this); });
    about->exec();
    delete about;
}

void MainWindow::onHelpStaff()
{
    auto* staff = new DialogStaff(this);
    staff->exec();
    delete staff;
}

namespace {

// The developer windows live until the main window goes; the globals must not outlive them.
template <class Dialog> Dialog* MakeLongLived(Dialog*& global, QWidget* parent)
{
    // Makes the window on the first call and returns the same one afterwards. After the window is
    // destroyed the global is null again, so the next call makes a new one.
    if (!global) {
        global = new Dialog(parent);
        // The lambda keeps a reference to the caller's pointer and writes through it when the
        // window dies, long after this function has returned. Pass only pointers with static
        // lifetime here, never a local one.
        QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
    }
    return global;
}

} // namespace

void MainWindow::onHelpDebugDialog()
{
    DialogDebug* d = MakeLongLived(gDialogDebug, this);
    // A newly made window is not yet visible, so the first call shows it and later calls
    // alternate.
    d->setVisible(!d->isVisible());
}

void MainWindow::createDialogDebug()
{
    // Has to be read before MakeLongLived, which fills the global; afterwards a new window could
    // not be told from an old one, and the title and stay-on-top setup belongs to the creation
    // alone.
    const bool made = gDialogDebug == nullptr;
    DialogDebug* d = MakeLongLived(gDialogDebug, this);
    if (made) {
        d->setWindowTitle(QStringLiteral("Debug Log"));
        SetModelessDialogStayOnTop(d);
    }
    // Shows instead of toggling, so repeating the gesture leaves an open window open.
    d->show();
}

void MainWindow::onHelpDebugDialog2()
{
    DialogDebug2* d = MakeLongLived(gDialogDebug2, this);
    d->setVisible(!d->isVisible());
}

void MainWindow::onHelpExportSettings()
{
    MainMisc::OnHelpExportSettings();
}

void MainWindow::onHelpImportSettings()
{
    MainMisc::OnHelpImportSettings();
}

void MainWindow::onHelpImportOldSettings()
{
    copyOldSettingsDialog();
}

void MainWindow::onHelpMT()
{
    NSetMultiThread(!NMultiThread());
}

void MainWindow::onHelpBrushDirty()
{
    CDovid::SetUpdateDirty(!CDovid::UpdateDirty());
}

void MainWindow::onHelpStrokeLog()
{
    // Both the central area and its panel may be absent, in which case the command does nothing.
    WidgetStrokeDebug* panel = m_central ? m_central->strokeDebug : nullptr;
    if (!panel) return;
    panel->setVisible(!panel->isVisible());
    // Every showing starts from a fresh log.
    panel->clearLog();
}

void MainWindow::onHelpEventThread()
{
    CDovidSystem* s = AM()->System();
    // Any non-zero value counts as on and goes to 0, and 0 goes to 1, so a stored 2 becomes 0 and
    // then 1. The other system switches below turn over in the same way.
    s->eventThread = s->eventThread ? 0 : 1;
}

void MainWindow::onHelpWintab() {}

void MainWindow::onHelpConfig()
{
    MainMisc::OpenLocalFolder(AQ()->dataFolder);
}

void MainWindow::onHelpDebugUpdateRegion()
{
    CDovidSystem* s = AM()->System();
    s->debugUpdateFlash = s->debugUpdateFlash ? 0 : 1;
}

void MainWindow::onHelpDebugShowStroke()
{
    CDovidSystem* s = AM()->System();
    s->debugStrokeMark = s->debugStrokeMark ? 0 : 1;
    // Only the active canvas is told of the change. With no canvas open the switch is still turned
    // over.
    if (WidgetCanvas* c = AC()) c->onResize();
}

void MainWindow::onHelpDebugShowFragment()
{
    CDovidSystem* s = AM()->System();
    s->debugFragmentMark = s->debugFragmentMark ? 0 : 1;
    if (WidgetCanvas* c = AC()) c->onResize();
}

void MainWindow::onHelpDebugLayer()
{
    CDovid::SetDebugLayerID(!CDovid::DebugLayerID());
    dovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_BRUSHLIST);
}

void MainWindow::onHelpDebugLayerBound()
{
    CDovidSystem* s = AM()->System();
    s->debugBoundRect = s->debugBoundRect ? 0 : 1;
    dovidUpdate(DOVID_UPDATE_CHILD);
}

void MainWindow::onHelpDebugLayerTile()
{
    CDovidSystem* s = AM()->System();
    s->debugTileLabel = s->debugTileLabel ? 0 : 1;
    dovidUpdate(DOVID_UPDATE_CHILD);
}

void MainWindow::onHelpDebugCopyTile()
{
    CDovidSystem* s = AM()->System();
    s->debugCopyTiles = s->debugCopyTiles ? 0 : 1;
    dovidUpdate(DOVID_UPDATE_CHILD);
}

void MainWindow::onHelpDebugLayerTileEditCount()
{
    CDovidSystem* s = AM()->System();
    s->debugTileEdits = s->debugTileEdits ? 0 : 1;
    dovidUpdate(DOVID_UPDATE_CHILD);
}

void MainWindow::onHelpDebugViewDelay()
{
    CDovidSystem* s = AM()->System();
    s->viewDelay = s->viewDelay ? 0 : 1;
}

void MainWindow::onHelpDebugKeyState() {}

void MainWindow::onHelpDebugPxv()
{
    auto* dialog = new DialogDebugPxv(this, m_autoSave.streamStatistics());
    // The fields are read while the dialog still exists, and it is deleted only afterwards. Any
    // result other than acceptance leaves all four settings as they were.
    if (dialog->exec() == QDialog::Accepted)
        applyDebugPxv(dialog->tileGroupMax->text(), dialog->tileGroupSave->isChecked(),
                      dialog->streamStats->isChecked(), dialog->streamGc->isChecked());
    delete dialog;
}

// Takes plain values instead of the dialog, so the settings can be applied without showing one.
// All four are written on each call, including those the user left alone.
void MainWindow::applyDebugPxv(const QString& threshold, bool tileGroupSave, bool streamStats, bool streamGc)
{
    // Text that cannot be read is not refused: it stores 0, so "70000" sets 70000 but "70k" sets
    // 0.
    NSetTileGroupSizeThreshold(NParseTileGroupThreshold(threshold));
    NEnableTileGroupSave(tileGroupSave);
    m_autoSave.setStreamStatistics(streamStats);
    NFLAGS_pxv_enable_stream_gc.store(streamGc);
}

void MainWindow::onHelpDebugTileAllocator()
{
    NFLAGS_enable_tile_alloc.store(!NFLAGS_enable_tile_alloc.load());
    QMessageBox::information(this, QString(), QStringLiteral("Change allocator before allocate anything."));
}

void MainWindow::onHelpDebugImgHandle()
{
    NFLAGS_enable_img_handle.store(!NFLAGS_enable_img_handle.load());
    QMessageBox::information(this, QString(),
                             QStringLiteral("Enable image handle before allocate anything."));
}

void MainWindow::onHelpDebug0()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    EventLayerMergeSelected(c->Canvas()->Event());
    // The refresh does not depend on the result of the merge, so it also runs when nothing was
    // merged.
    dovidUpdate(DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void MainWindow::onHelpDebug1() {}

void MainWindow::onHelpDebug2() {}

void MainWindow::onHelpDebug3() {}

void MainWindow::onHelpDebug4() {}

// Takes the menu index, where 0 is automatic and 1 to 13 are the languages in the order of the
// slots below.
void MainWindow::onHelpLangIndex(int index)
{
    // Choosing the current entry neither shows the message nor closes the window. The comparison
    // is with the pending index: after going from 1 to 2 with the close refused, choosing 2 again
    // returns here, while choosing 1 asks and closes again.
    if (index == m_languageIndex) return;
    // The box has only an OK button, so however it is dismissed the index changes and the window
    // is asked to close.
    QMessageBox::information(this, QString(), Str(66), QMessageBox::Ok);
    // The running program keeps its language; the close sequence saves the index for the next start, and
    // a refused close keeps it for the next close that goes through.
    m_languageIndex = index;
    close();
}

// The numbers passed by these slots are what is saved for the next start, so renumbering them
// would change the meaning of an index already stored.
void MainWindow::onHelpLangAuto()
{
    onHelpLangIndex(0);
}

void MainWindow::onHelpLangEnglish()
{
    onHelpLangIndex(1);
}

void MainWindow::onHelpLangJapanese()
{
    onHelpLangIndex(2);
}

void MainWindow::onHelpLangChineseSimp()
{
    onHelpLangIndex(3);
}

void MainWindow::onHelpLangChineseTrad()
{
    onHelpLangIndex(4);
}

void MainWindow::onHelpLangKorean()
{
    onHelpLangIndex(5);
}

void MainWindow::onHelpLangPortugues()
{
    onHelpLangIndex(6);
}

void MainWindow::onHelpLangSpanish()
{
    onHelpLangIndex(7);
}

void MainWindow::onHelpLangGerman()
{
    onHelpLangIndex(8);
}

void MainWindow::onHelpLangFrench()
{
    onHelpLangIndex(9);
}

void MainWindow::onHelpLangRussian()
{
    onHelpLangIndex(10);
}

void MainWindow::onHelpLangHindi()
{
    onHelpLangIndex(11);
}

void MainWindow::onHelpLangBengali()
{
    onHelpLangIndex(12);
}

void MainWindow::onHelpLangPolish()
{
    onHelpLangIndex(13);
}

void MainWindow::onHelpRestoreBrushKV()
{
    // Closing the box without pressing OK counts as a refusal, here and in the two commands like
    // it below.
    if (QMessageBox::question(this, QString(), Trans_StrKV(0), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    WidgetBrush* dock = Man()->Brush();
    if (!dock || !dock->List()) return;
    // The wait cursor starts only after the last early return, so no path leaves it on.
    const int id = vesk::BeginWaitCursor();
    dock->List()->RestorePreset();
    vesk::EndWaitCursor(id);
}

void MainWindow::onHelpRestoreGrads()
{
    if (QMessageBox::question(this, QString(), Trans_StrKV(1), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    const int id = vesk::BeginWaitCursor();
    m_grads.clear();
    DialogGradEdit::initGrads(m_grads);
    // The old index may lie beyond the end of the new list: 20 would be out of range if the
    // defaults were fewer. List and index are both settled before UpdateDialogGrad is called.
    m_gradIndex = 0;
    vesk::EndWaitCursor(id);
    UpdateDialogGrad();
}

void MainWindow::onHelpDeleteBrushKV()
{
    if (QMessageBox::question(this, QString(), Trans_StrKV(2), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    WidgetBrush* dock = Man()->Brush();
    if (!dock || !dock->List()) return;
    const int id = vesk::BeginWaitCursor();
    dock->List()->DeleteAll();
    vesk::EndWaitCursor(id);
}

void MainWindow::onHelpParentLayer()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    // The command returns the update flags for what it changed, and they go straight to the
    // refresh, unlike the fixed set in onHelpDebug0.
    dovidUpdate(EventRemoveLayerRelation(c->Canvas()->Event()));
}

// Each network slot calls this before its request. Whatever floats is ended on every call, but the
// rest runs only when Init returns true. Connecting the same manager twice would hand each reply
// to replyFinished twice.
void MainWindow::initHttp()
{
    endFloating(true);
    const uint64_t t0 = NTick();
    if (!VormelNet::gHttp.Init(this)) return;
    connect(VormelNet::gHttp.manager, &QNetworkAccessManager::finished, this, &MainWindow::replyFinished);
    // The manager goes with this window; the client must not keep a pointer to it (or to its replies)
    // beyond that.
    connect(VormelNet::gHttp.manager, &QObject::destroyed, [] {
        // Touches only globals: when a window deletes its children, the members of MainWindow have
        // already been destroyed.
        VormelNet::gHttp.manager = nullptr;
        VormelNet::gHttp.replies.clear();
        VormelNet::gReply.clear();
    });
    addDebug(QString::number(NTick() - t0) + QStringLiteral(" ms [Http::Init]"));
}

void MainWindow::replyFinished(QNetworkReply* reply)
{
    VormelNet::onReplyFinished(reply);
}

void MainWindow::onBrushDownload(int id)
{
    addDebug(QStringLiteral("onBrushDownload: %1").arg(id));
    // Comes before the request so that the client has been set up and its replies reach
    // replyFinished; the slots below keep the same order.
    initHttp();
    VormelNet::brushDownload(id);
}

void MainWindow::onKFLDownload(int id)
{
    initHttp();
    VormelNet::kflDownload(id);
}

void MainWindow::onTemplateDownload(int id)
{
    initHttp();
    VormelNet::templateDownload(id);
}

void MainWindow::onPixivSketchToken()
{
    initHttp();
    VormelNet::inquirePixivSketchToken();
}

void MainWindow::onPixivSketchPost()
{
    initHttp();
    VormelNet::postPixivSketchDialog();
}

void MainWindow::openBrushStore(QWidget* from)
{
    // The parent is the top-level window holding the calling widget, so the modal store opens over
    // that window, which may be a separate dialog. A null widget means the main window.
    auto* store = new DialogBrushStore(from ? from->window() : this);
    store->exec();
    delete store;
}

void MainWindow::shareVormelGet()
{
    NShareVormelGet();
}
