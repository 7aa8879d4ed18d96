/*
 * Writes the active document's auto-save in small slices and brings left-over documents back at
 * start-up. A tick notes the active document's id, checks whether the user or the engine is busy,
 * then lets the per-canvas step run slices and report them. On disk a document is a pair of files
 * sharing a stem, its decimal id: recovery walks the path files, the sweep walks the page stores
 * that have none. Recovery drops the path file of an entry it gives up, so a sweep run afterwards
 * can move that page store to the backups.
 */
#include "app/document/qt_auto_save.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/path_file.h"
#include "formats/pagestore/page_store.h"
#include "vesk/core/file.h"
#include "vesk/core/key_state.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

using namespace vesk;

namespace {

// The two files of a document differ only in these suffixes: 1700000000_auto_save.qvz belongs with
// 1700000000_auto_save_path.txt. Recovery and sweep find the partner by cutting one suffix and
// adding the other.
const QString kQvzSuffix = QStringLiteral("_auto_save.qvz");
const QString kPathSuffix = QStringLiteral("_auto_save_path.txt");
const QString kMarker = QStringLiteral("resume_trial.dat");
const QString kActiveRecord = QStringLiteral("active_document.txt");

// Shared by all QtAutoSave objects. It must be installed before recovery runs: while it is null an
// entry counts as not reopened and loses its path file.
QtAutoSave::TCanvasResumer gResumer = nullptr;

nstring ToN(const QString& s)
{
    return utf8_to_nstring(s.toStdString());
}

QString FromN(const nstring& s)
{
    return QString::fromStdString(nstring_to_utf8(s));
}

QStringList FilesMatching(const QDir& folder, const QString& pattern)
{
    return folder.entryList({pattern}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDir::Unsorted);
}

// Modal: exec runs its own event loop until the box is closed, so timers can fire before this
// returns.
void Inform(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, Main());
    box.exec();
}

// A saved QVZ document as new as its auto-save makes the auto-save worthless. A document that is gone or
// unreadable does not: that is when its auto-save matters most.
bool AutoSaveWorthResuming(const QString& documentPath, const QString& qvzPath)
{
    // -1 means no usable commit. For the auto-save that leaves nothing to bring back; for the
    // document itself it counts in favour of resuming.
    const int64_t autoSaved = GetLastCommitedPageId(ToN(qvzPath));
    if (autoSaved == -1) return false;
    // Commit ids can be compared only between two page stores, so a document under any other name
    // is resumed without a comparison.
    if (documentPath.size() < 4 || !documentPath.endsWith(QStringLiteral(".qvz"))) return true;
    const int64_t saved = GetLastCommitedPageId(ToN(documentPath));
    // With the auto-save at commit 120, a document at 119 is resumed and one at 120 is not.
    return saved == -1 || saved < autoSaved;
}

// The order of pruning: names that carry no stamp first, then stamps as unsigned 32-bit numbers, so that
// stamps past 2038 (written negative by older runs) still count as the newest.
struct TPruneKey
{
    bool stamped = false;
    uint32_t stamp = 0;
    QString name;
};

TPruneKey PruneKey(const QString& name)
{
    TPruneKey key;
    key.name = name;
    // Cuts at the first dot, then at the first underscore, so 1700000000_auto_save.qvz gives the
    // stamp 1700000000. Path files and backups can therefore be sorted by the same key.
    const QString base = name.section(QLatin1Char('.'), 0, 0);
    key.stamped = NAutoSaveIdFromName(base.section(QLatin1Char('_'), 0, 0), key.stamp);
    return key;
}

bool PruneBefore(const TPruneKey& a, const TPruneKey& b)
{
    if (a.stamped != b.stamped) return !a.stamped;
    if (a.stamped && a.stamp != b.stamp) return a.stamp < b.stamp;
    // Reached by two unstamped names or by equal stamps, such as -1 and 4294967295, which become
    // the same 32-bit number. The name then decides, so the result does not depend on the listing
    // order.
    return a.name < b.name;
}

} // namespace

TAutoSaveRun NRunAutoSaveSlices(const std::function<int()>& process, const std::function<uint64_t()>& clock)
{
    TAutoSaveRun run;
    uint64_t spent = 0;
    for (;;) {
        const uint64_t t0 = clock();
        int result = DovidPXVAutoSave::kSliceNothing;
        try {
            result = process();
        } catch (const std::runtime_error& e) {
            run.failed = true;
            run.error = e.what();
            break;
        }
        const uint64_t took = clock() - t0;
        if (result == DovidPXVAutoSave::kSlicePassStarted) continue;
        if (result == DovidPXVAutoSave::kSliceLayers) {
            run.worked = true;
            spent += took;
            // The budget is tested after a slice, never during one, so a run can overshoot by its
            // last slice: 40, 40 and 30 ms total 110, and the third slice ends the run.
            if (spent <= 99) continue;
            break;
        }
        if (result == DovidPXVAutoSave::kSliceCommitted) {
            run.worked = true;
            run.completed = true;
        }
        break;
    }
    return run;
}

bool NAutoSaveMustWait(const TAutoSavePause& pause)
{
    if (pause.buttonHeld) return true;
    // An empty keyDown skips the keyboard test instead of being called, which would throw.
    if (pause.keyDown)
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt})
            if (pause.keyDown(uint64_t(key))) return true;
    return pause.transforming || pause.filterPreview || pause.engineWorking;
}

QString NAutoSaveStatus(bool completed, int64_t passWriteMs, int64_t sincePassStartMs, uint64_t passBytes)
{
    // Whole kilobytes, rounded down: 10240 bytes show as 10K, 1023 as 0K.
    if (completed)
        return Trans_StrMain(131) + QStringLiteral(" - ") + QString::number(passBytes / 1024) +
               QStringLiteral("K bytes");
    return Trans_StrMain(130) + QLatin1Char(' ') + QString::number(passWriteMs) + QLatin1Char('/') +
           QString::number(sincePassStartMs) + QStringLiteral(" [ms]");
}

QString NAutoSaveStreamLine(const QString& label, const std::vector<int64_t>& ids)
{
    if (ids.empty()) return QString();
    QString line = label + QStringLiteral("(%1) ").arg(ids.size());
    for (int64_t id : ids)
        line += QString::number(id) + QStringLiteral(", ");
    return line;
}

bool NAutoSaveIdFromName(const QString& base, uint32_t& id)
{
    const bool negative = base.startsWith(QLatin1Char('-'));
    const QString digits = negative ? base.mid(1) : base;
    // At most ten digits keep the 64-bit sum far from overflow; the exact 32-bit limits are tested
    // below.
    if (digits.isEmpty() || digits.size() > 10) return false;
    int64_t value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (negative) value = -value;
    // Accepts both the signed and the unsigned reading of 32 bits: -1 passes and becomes
    // 4294967295, while 4294967296 has ten digits but is refused.
    if (value == 0 || value < INT32_MIN || value > int64_t(UINT32_MAX)) return false;
    // Written on success only. Callers start with id at 0 and may take an unchanged 0 as "no id".
    id = uint32_t(value);
    return true;
}

TAutoSaveResume NResumeAutoSaves(const QDir& folder, const TAutoSaveResumer& resume,
                                 const std::function<bool(const QString& qvzPath)>& inUse)
{
    TAutoSaveResume result;
    const QStringList pathFiles = FilesMatching(folder, QLatin1Char('*') + kPathSuffix);
    // Returns before the marker is taken, so a start with nothing to recover does not touch it.
    if (pathFiles.isEmpty()) return result;
    const QString marker = folder.absoluteFilePath(kMarker);
    // The marker is held for as long as the recovery runs: one that a live process holds is a recovery
    // under way (another instance started at the same time), one that nobody holds was left by a crash.
    kv::CLiveMarker running;
    const kv::CLiveMarker::TTake take = running.Take(marker.toStdString(), false);
    if (take.liveHolder) return result;
    if (take.LeftBehind()) {
        // The last recovery never finished: one of these files may be what crashed it.
        running.Release(false);
        QFile::remove(marker);
        // Only the path files go. The page stores stay, now without a partner, and are left for
        // the sweep.
        for (const QString& name : pathFiles)
            QFile::remove(folder.absoluteFilePath(name));
        result.previousFailed = true;
        return result;
    }
    // Without a held marker a crash during reopening would go unnoticed next time, so nothing is
    // tried and the path files stay.
    if (!take.held) return result;
    const std::string folderPath = QDir::cleanPath(folder.absolutePath()).toStdString();
    // Ids rise with every document a run makes, so in their order the documents come back in the order
    // their tabs stood; the folder's listing order is the file system's own.
    std::vector<TPruneKey> order;
    for (const QString& name : pathFiles)
        order.push_back(PruneKey(name));
    std::sort(order.begin(), order.end(), PruneBefore);
    QStringList discarded;
    for (const TPruneKey& key : order) {
        const QString& name = key.name;
        const QString pathFile = QDir::toNativeSeparators(folder.absoluteFilePath(name));
        const QString stem = name.left(name.size() - kPathSuffix.size());
        const QString qvzPath = QDir::toNativeSeparators(folder.absoluteFilePath(stem + kQvzSuffix));
        // Skipped, not discarded: the open document still needs its path file.
        if (inUse && inUse(qvzPath)) continue;
        uint32_t id = 0;
        // The whole stem must be a number here, which is stricter than the sort key:
        // 12_b_auto_save_path.txt sorts under stamp 12, but its stem 12_b is refused and the path
        // file is discarded.
        if (!NAutoSaveIdFromName(stem, id)) {
            discarded << pathFile;
            continue;
        }
        // A live document's files, of this process or of another: not left over.
        kv::CLiveIdClaim claim(folderPath, id);
        if (!claim.Held()) continue;
        QString documentPath = FromN(DovidPXVPathFile::LoadPathFrom(ToN(pathFile)));
        // A document never saved leaves an empty path file; it comes back under the unnamed title.
        if (documentPath.isEmpty()) documentPath = QStringLiteral("Untitled");
        // The order matters: resume opens a window, so it is called only after the commit ids show
        // that the auto-save is worth it.
        if (!AutoSaveWorthResuming(documentPath, qvzPath) ||
            !resume(documentPath.toStdWString(), qvzPath.toStdWString(), pathFile.toStdWString(), id,
                    claim)) {
            discarded << pathFile;
            continue;
        }
        ++result.reopened;
    }
    // Deletion waits until all entries were tried, so a crash while reopening one of them leaves
    // the whole set of path files on disk.
    for (const QString& pathFile : discarded)
        QFile::remove(pathFile);
    // Reached only when the loop has run to its end; a crash before this point leaves the marker
    // that the next start reads as an unfinished recovery.
    running.Release(true);
    return result;
}

bool NWriteActiveDocumentId(const QDir& folder, uint32_t id)
{
    // The id is stored as decimal text through the path file's writer, so it has to be read back
    // through LoadPathFrom.
    return DovidPXVPathFile::SavePathTo(ToN(folder.absoluteFilePath(kActiveRecord)),
                                        ToN(QString::number(id)));
}

uint32_t NReadActiveDocumentId(const QDir& folder)
{
    const QString path = folder.absoluteFilePath(kActiveRecord);
    if (!QFileInfo(path).isFile()) return 0;
    uint32_t id = 0;
    // 0 can stand for "none" because the parser refuses it as an id.
    return NAutoSaveIdFromName(FromN(DovidPXVPathFile::LoadPathFrom(ToN(path))).trimmed(), id) ? id : 0;
}

void QtAutoSave::setCanvasResumer(TCanvasResumer resumer)
{
    gResumer = resumer;
}

void QtAutoSave::autoSave()
{
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    if (!canvas || !canvas->Canvas()) return;
    // Comes before the busy test, so a change of tab is recorded even while the user keeps a
    // button or key down.
    noteActive(canvas);
    VormelCanvas* vc = canvas->Canvas();
    TAutoSavePause pause;
    pause.buttonHeld = vc->MouseDown();
    pause.keyDown = [](uint64_t key) { return IsKeydown(key); };
    pause.transforming = vc->View()->Floating()->TransformMode() != 0;
    pause.filterPreview = vc->View()->Filter()->WorkActive();
    // A long command owns the document while its progress lets this timer run, its pool tasks writing.
    pause.engineWorking = vc->Engine()->Working() || NCanvasReaders::Held(vc->Event());
    if (NAutoSaveMustWait(pause)) return;
    autoSave(canvas);
}

void QtAutoSave::autoSave(WidgetCanvas* canvas)
{
    // This overload does not look at keys, mouse or engine state; a caller that cares has to test
    // them first, as the tick does.
    if (!canvas || !canvas->Canvas()) return;
    VormelData* data = canvas->Canvas()->Data();
    DovidPXVAutoSave* state = data->AutoSave();
    if (!state) return;
    state->SetStatistics(mStreamStats);
    CDovidEngine* engine = data->Engine();
    CDovidUndo* undo = data->Undo();
    if (!state->NeedProcess(engine, undo)) return;
    const TAutoSaveRun run = NRunAutoSaveSlices([&]() { return state->Process(engine, undo); },
                                                []() { return uint64_t(NTick()); });
    // Taken right after the run, before the warning box below can let other events in.
    const QString status =
        NAutoSaveStatus(run.completed, state->PassTime(), state->SincePassStart(), state->PassBytes());
    CMainServices* main = MainServices();
    if (run.completed) {
        canvas->onUpdateDebug();
        pxvpack::PXVPackerEncode& packer = state->Packer();
        if (mStreamStats && (!packer.allocatedVidx.empty() || !packer.deletedVidx.empty())) {
            for (const QString& line :
                 {NAutoSaveStreamLine(QStringLiteral("QVZ: Stream New"), packer.allocatedVidx),
                  NAutoSaveStreamLine(QStringLiteral("QVZ: Stream Del"), packer.deletedVidx)})
                if (!line.isEmpty() && main) main->addDebug(line);
            // Emptied once printed, so the next commit reports its own ids only.
            packer.allocatedVidx.clear();
            packer.deletedVidx.clear();
        }
        if (NFLAGS_pxv_enable_stream_gc.load()) {
            if (main) main->addDebug(QStringLiteral("QVZ: Verify and Clear GC DebInfo."));
            packer.deletedForVerify.clear();
            packer.gcDeletedForVerify.clear();
        }
    }
    if (run.failed) {
        if (main) main->addDebug(QStringLiteral("Auto Save: ") + QString::fromStdString(run.error));
        Inform(QMessageBox::Warning, Trans_StrMain(132));
    }
    if (run.worked && !status.isEmpty()) AQ()->updateStatusTitle(status);
}

void QtAutoSave::noteActive(WidgetCanvas* canvas)
{
    const uint32_t id = uint32_t(canvas->DocumentId());
    // The tick comes often; comparing with the last noted id avoids rewriting the record while the
    // same document stays active.
    if (id == 0 || id == mActiveNoted) return;
    const nstring folder = NCanvasAutoSaveFolder();
    if (folder.empty() || !QFileInfo(FromN(folder)).isDir()) return;
    // Remembered only after a successful write, so a failed one is tried again on the next tick.
    if (NWriteActiveDocumentId(QDir(FromN(folder)), id)) mActiveNoted = id;
}

void QtAutoSave::resumeAutoSaveCanvas(const QDir& autoSaveFolder)
{
    // Guarded pointers: a canvas destroyed before the loop below reads as null there and is
    // skipped.
    std::vector<std::pair<uint32_t, QPointer<WidgetCanvas>>> reopened;
    const TAutoSaveResume result = NResumeAutoSaves(
        autoSaveFolder,
        [&reopened](const std::wstring& documentPath, const std::wstring& qvzPath,
                    const std::wstring& pathFile, uint32_t id, kv::CLiveIdClaim& claim) {
            if (!gResumer || !gResumer(documentPath, qvzPath, pathFile)) return false;
            // The canvas is taken from the main window, not from the resumer's return value, so
            // the resumer must have made it the active one.
            WidgetCanvas* canvas = MainServices() ? MainServices()->AC() : nullptr;
            if (!canvas || !canvas->Canvas()) return false;
            // The claim is moved only after the last check that can fail; until then it still
            // belongs to the recovery loop.
            canvas->AdoptDocumentId(id, std::move(claim));
            // Gives the engine the document's own path in place of the auto-save file's; the
            // caption is refreshed after it.
            canvas->Canvas()->Engine()->SetFileName(documentPath);
            canvas->updateCanvasCaption();
            reopened.emplace_back(id, canvas);
            return true;
        },
        [](const QString& qvzPath) {
            // A document opened before recovery ran writes these files already: a second window on them
            // would have two writers on one page store.
            const QString target = QFileInfo(qvzPath).absoluteFilePath();
            for (int i = 0; i < VormelManager::kSlots; ++i) {
                VormelData* data = AM()->Slot(i);
                if (!data || !data->AutoSave()) continue;
                const QString open = FromN(data->AutoSave()->AutoSavePath());
                // Both paths go through QFileInfo, so a difference in separators does not hide
                // that they name the same file.
                if (!open.isEmpty() && QFileInfo(open).absoluteFilePath() == target) return true;
            }
            return false;
        });
    // Each reopened document became the active one in turn; the one that was active before the crash is
    // again.
    const uint32_t active = NReadActiveDocumentId(autoSaveFolder);
    for (const auto& [id, canvas] : reopened)
        if (id == active && canvas)
            for (QWidget* w = canvas; w; w = w->parentWidget())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
                    break;
                }
    if (result.previousFailed) Inform(QMessageBox::Information, Trans_StrMain(260));
    if (result.reopened > 0) Inform(QMessageBox::Information, Trans_StrMain(134));
}

void QtAutoSave::sweepNonLinkAutosave(const QDir& autoSaveFolder, const QDir& backupFolder)
{
    const std::string folderPath = QDir::cleanPath(autoSaveFolder.absolutePath()).toStdString();
    for (const QString& name : FilesMatching(autoSaveFolder, QLatin1Char('*') + kQvzSuffix)) {
        const QString stem = name.left(name.size() - kQvzSuffix.size());
        // A page store with a path file is still linked to a document and is not moved.
        if (QFileInfo::exists(autoSaveFolder.absoluteFilePath(stem + kPathSuffix))) continue;
        // A live process may be between making its auto-save file and naming its document in the path file.
        uint32_t id = 0;
        kv::CLiveIdClaim claim;
        if (NAutoSaveIdFromName(stem, id)) claim = kv::CLiveIdClaim(folderPath, id);
        // A name without an id has nobody to claim it and is moved. With an id, the claim stays in
        // scope until the move is done.
        if (id != 0 && !claim.Held()) continue;
        moveToBackupDir(QDir::toNativeSeparators(autoSaveFolder.absoluteFilePath(name)).toStdWString(),
                        backupFolder);
    }
    removeOldQvzTillLimit(backupFolder);
}

void QtAutoSave::moveToBackupDir(const std::wstring& path, const QDir& backupFolder)
{
    NMoveFileIntoFolder(QString::fromStdWString(path), backupFolder.absolutePath());
}

void QtAutoSave::removeOldQvzTillLimit(const QDir& backupFolder, int limit)
{
    if (limit < 0) return;
    const QStringList names = backupFolder.entryList(
        {QStringLiteral("*.qvz")}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    if (names.size() <= limit) return;
    std::vector<TPruneKey> keys;
    keys.reserve(size_t(names.size()));
    for (const QString& name : names)
        keys.push_back(PruneKey(name));
    std::sort(keys.begin(), keys.end(), PruneBefore);
    // With 33 names and a limit of 30, the indexes 0, 1 and 2 are deleted. Adding the limit to i,
    // rather than subtracting it from the size, keeps the unsigned arithmetic from wrapping.
    for (size_t i = 0; i + size_t(limit) < keys.size(); ++i)
        NRemoveFile(ToN(backupFolder.absoluteFilePath(keys[i].name)));
}
