/*
 * Shows one picture at a time from a list of reference files, in a canvas whose engine, view and
 * settings are separate from the main canvas. Adding or switching goes through importImage, which
 * stores the old view, reads the file through openPicture and then adds an entry or restores the
 * view of a listed one. Added pictures are shrunk and copied as PNG into the reference folder, and
 * the list of paths is rewritten after each change. Painting composes canvas and entry markers
 * into m_screen, in device pixels like the pointer positions. The list is loaded at the first
 * show.
 */
#include "app/panels/reference/reference_main.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>
#include <new>
#include <system_error>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/reference/reference_shrink.h"
#include "app/panels/reference/reference_window.h"
#include "app/panels/reference_view.h"
#include "app/strings/main_texts.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/pointer_round.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_open.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image_view.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/resample.h"

using namespace vesk;

namespace {

// Pi / 12, which is 15 degrees a step.
constexpr double kRotateStep = 3.14159265358979323846 / 12;
constexpr uint64_t kRefitMs = 5000;

nstring ToN(const QString& s)
{
    return s.toStdWString();
}

QString FromN(const nstring& s)
{
    return QString::fromStdWString(s);
}

// The entry's own flag: whether its view was fitted or restored once.
bool ViewSet(const TReferenceEntry& e)
{
    return e.hostValue != 0;
}

QImage ToQImage(const CImage32& picture)
{
    // Stays null when the picture is empty or the memory is refused. Saving a null image fails, so
    // callers take their failure path without a test of their own.
    QImage q(picture.Width(), picture.Height(), QImage::Format_ARGB32);
    if (!q.isNull()) SetQtImage(picture, q, 0);
    return q;
}

} // namespace

// One clock for all windows of the class; while it is null, Tick reads NTick.
TTickSource WidgetReferenceMain::s_tick = nullptr;

void WidgetReferenceMain::setTickSource(TTickSource source)
{
    s_tick = source;
}

uint64_t WidgetReferenceMain::Tick()
{
    return s_tick ? s_tick() : NTick();
}

WidgetReferenceMain::WidgetReferenceMain(QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<CDovidReferenceView>()),
      m_screen(std::make_unique<CImageView>())
{
    // Moves have to arrive without a button held, since updateCursor changes the cursor over
    // markers from the last position.
    setMouseTracking(true);
    setAcceptDrops(true);
    QPixmap spoit(QStringLiteral(":/images_cursor/cursor_spoit.png"));
    // The hot spot is at 4, 26 of the picture; a cross replaces the cursor when the resource does
    // not load.
    m_spoitCursor = spoit.isNull() ? QCursor(Qt::CrossCursor) : QCursor(spoit, 4, 26);
}

WidgetReferenceMain::~WidgetReferenceMain() = default;

QString WidgetReferenceMain::referenceFolder()
{
    // The folder name is appended directly, so dataFolder has to end with a slash.
    return AQ()->dataFolder + QStringLiteral("ref/");
}

QString WidgetReferenceMain::settingsPathNew() const
{
    return referenceFolder() + QStringLiteral("ReferenceNew.ini");
}

// Returns the path of a new, empty file, which the caller must fill or remove. An empty string
// means no file could be made.
QString WidgetReferenceMain::importRefPath() const
{
    const QString folder = referenceFolder();
    QDir().mkpath(folder);
    const QString base =
        folder +
        QStringLiteral("%1_%2").arg(QDateTime::currentSecsSinceEpoch()).arg(qulonglong(Tick() % 1000));
    // Two pictures copied within one millisecond would share a name; a taken name gets a number, and the
    // file is created here, exclusively, so that the next call sees it taken.
    for (int n = 0; n < 1000; ++n) {
        const QString path = n == 0 ? base + QStringLiteral(".png") : base + QStringLiteral("_%1.png").arg(n);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        // The open failed though the name is free, so the folder itself refuses the file and other
        // numbers would not help.
        if (!file.exists()) return QString();
    }
    return QString();
}

bool WidgetReferenceMain::isReferenceCopy(const QString& path)
{
    const QString folder = QFileInfo(referenceFolder()).canonicalFilePath();
    const QString parent = QFileInfo(path).canonicalPath();
    // Both paths come out empty when they cannot be resolved, and two empty strings would compare
    // equal, hence the tests. A file in a subfolder does not count as a copy, because its parent
    // is not the folder itself.
    return !folder.isEmpty() && !parent.isEmpty() && parent == folder;
}

// Shared by the drawing in updateView and the hit test in markerAt, both in device pixels. With s
// 20 and m 4, marker 2 starts at 4 + 2 * 24 = 52.
QRect WidgetReferenceMain::thumbRect(int i) const
{
    const double ratio = devicePixelRatioF();
    const int s = CDovid::MagInt(20, ratio);
    const int m = CDovid::MagInt(4, ratio);
    return QRect(m + i * (s + m), m, s, s);
}

// False means that the picture already fits or that a step failed. The result is built in a second
// image and copied back last, so a failed resize or stretch leaves the picture as it was.
bool WidgetReferenceMain::shrinkImage(CImage32& picture, int limit)
{
    if (picture.Width() <= limit && picture.Height() <= limit) return false;
    CWaitCursorScope wait;
    NAddDebug(QStringLiteral("Shrink src: %1 * %2").arg(picture.Width()).arg(picture.Height()));
    const NRECT fit = FitRect(limit, limit, picture.Width(), picture.Height());
    CImage32 small;
    // A very long, thin picture can fit to less than one pixel on its short side; it is refused
    // here.
    if (fit.width < 1 || fit.height < 1 || !small.Resize(fit.width, fit.height)) return false;
    if (!Stretch(&small, &picture, 0, 0, fit.width, fit.height, StretchAverage)) return false;
    if (!picture.Copy(small)) return false;
    NAddDebug(QStringLiteral("Shrink dest: %1 * %2").arg(picture.Width()).arg(picture.Height()));
    return true;
}

// Replaces what the canvas shows with a small grey picture. The list is not touched, so callers
// decide what happens to the entry.
void WidgetReferenceMain::showPlaceholder()
{
    CDovidEngine* engine = m_model->Canvas()->Engine();
    if (!engine) return;
    CImage32 grey;
    if (!grey.Resize(128, 128)) return;
    grey.Fill(TBpp32::FromWord(0xff404040));
    engine->Initialize(&grey);
    engine->SetCheckerBG(false);
    m_model->Canvas()->View()->AddDirty();
}

namespace {

// The destructor closes the progress even when the read throws, so the two calls stay paired.
struct TProgressSpan
{
    TProgressSpan() { BeforeQtProgressCancelable(); }
    ~TProgressSpan() { AfterQtProgress(); }
    TProgressSpan(const TProgressSpan&) = delete;
    TProgressSpan& operator=(const TProgressSpan&) = delete;
};

} // namespace

bool WidgetReferenceMain::openPicture(QString& path, bool copy, bool& copied, bool& canceled)
{
    // Set before the read so that the caller finds a value even when the read throws early.
    canceled = false;
    // Memory refused part way (an address-space limit refuses it long before the machine is full) ends
    // this import with the refusal said; the window shows its placeholder, never half a picture.
    try {
        return openPictureOrThrow(path, copy, copied, canceled);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    copied = false;
    showPlaceholder();
    NSayOutOfMemory(this, path);
    return false;
}

// Chooses the reader by the lower-case suffix: pictures that Qt supports, then the two document
// formats, and a warning for the rest. On success path may have been changed to the copy in the
// reference folder, and copied tells so.
bool WidgetReferenceMain::openPictureOrThrow(QString& path, bool copy, bool& copied, bool& canceled)
{
    copied = false;
    VormelCanvas* canvas = m_model->Canvas();
    CDovidEngine* engine = canvas->Engine();
    if (!engine) return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString native = QDir::toNativeSeparators(path);
    if (QtSupportImageExt(suffix)) {
        // Read as File > Open reads a picture (within the memory that is free, said when it is not), and
        // shrunk from its rows as they are read (a TIFF a band at a time) or from its tiles, never made flat
        // at the size the file declares.
        CPictureShrink shrunk(kShrinkLimit);
        QString lost;
        bool said = false;
        const bool read = NReadPictureRows(this, path, shrunk.Rows(), &lost, &said);
        CImage32& picture = shrunk.Result();
        if (!read) {
            // The reader sets said when it has already told the user, so one failure gives one
            // message.
            if (!said) warn(Trans_StrMain(850).arg(native));
            return false;
        }
        CWaitCursorScope wait;
        engine->Initialize(&picture);
        engine->SetCheckerBG(false);
        NAddDebug(QStringLiteral("Ref Import Qt"));
        // A copy that cannot be written does not fail the import: the picture is already shown,
        // and path keeps naming the original.
        if (copy) {
            const QString target = importRefPath();
            if (!target.isEmpty() && ToQImage(picture).save(target, "PNG")) {
                path = target;
                copied = true;
            } else if (!target.isEmpty()) {
                // importRefPath has already created the file, so a failed save would leave an
                // empty or partial one in the folder.
                QFile::remove(target);
            }
        }
        // Content that was lost is reported, but the import still counts as successful.
        if (!lost.isEmpty()) warn(Trans_StrMain(852).arg(native, lost));
        return true;
    }
    if (suffix != QLatin1String("qvp") && suffix != QLatin1String("qvz")) {
        warn(Trans_StrMain(850).arg(native));
        return false;
    }
    bool opened = false;
    {
        // A document's read and its composite show File > Open's progress and its Cancel; the span ends
        // however the read does, memory refused included.
        const TProgressSpan span;
        opened = openDocument(path, copy, copied, canceled);
    }
    // A Cancel was the user's own choice and needs no message.
    if (!opened && !canceled) warn(Trans_StrMain(850).arg(native));
    return opened;
}

namespace {

// The document of a native or a page-store file read into engine, with File > Open's progress; canceled
// tells whether its Cancel stopped the read, and *leftOut counts a page-store document's layers beyond what
// a document holds.
bool ReadDocument(CDovidEngine* engine, const QString& path, bool& canceled, int* leftOut)
{
    // A page-store file is the one case that writes *leftOut, so the caller has to set it to 0
    // beforehand.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("qvz")) {
        PXVOpenInfo info;
        const bool read = OpenPXVWithoutAttach(engine, ToN(path), nullptr, &info, &QtProgress);
        canceled = info.canceled;
        *leftOut = info.layersLeftOut;
        return read;
    }
    // Its vector objects are drawn once, by the composite.
    CQVIOpenInfo info;
    info.drawVectors = false;
    const bool read = CDovidFileQVP::Open(engine, ToN(path), nullptr, &info, &QtProgress);
    canceled = info.canceled;
    return read;
}

} // namespace

// Two routes. The first reads into a separate engine and shows the shrunk composite; the second
// reads the document straight into the window's engine. A qvp that is not copied goes directly to
// the second, and the first falls back to it when the shrink fails without a Cancel.
bool WidgetReferenceMain::openDocument(QString& path, bool copy, bool& copied, bool& canceled)
{
    VormelCanvas* canvas = m_model->Canvas();
    CDovidEngine* engine = canvas->Engine();
    // A page-store document is shown from its composite whether or not it is copied.
    const bool pageStore = QFileInfo(path).suffix().toLower() == QLatin1String("qvz");
    if (copy || pageStore) {
        // An added document is read apart and composited a few slices at a time into its shown size: a
        // canvas of thousands of pixels a side is never made flat at that size, its vector objects are
        // drawn once (by the composite), and a Cancel leaves the window showing what it showed.
        CDovidEngineParam param;
        CDovidEngine document(param);
        int leftOut = 0;
        // The window's engine has not been touched yet, so a failed or canceled read needs no
        // repair.
        if (!ReadDocument(&document, path, canceled, &leftOut)) return false;
        CImage32 flat;
        if (NShrinkDocument(document, kShrinkLimit, flat, &QtProgress, &canceled)) {
            engine->Initialize(&flat);
            engine->SetCheckerBG(false);
            NAddDebug(QStringLiteral("Ref Import QVP"));
            // What is shown is the composite of the layers that fit, said as such.
            if (leftOut > 0)
                warn(NLayersLeftOutText(path, document.LayerCount(), leftOut, CDovidLayerTable::kMaxLayers));
            const QString target = copy ? importRefPath() : QString();
            // With no copy wanted, or no file to put it in, the composite is shown and the entry
            // keeps the original path.
            if (target.isEmpty()) return true;
            if (ToQImage(flat).save(target, "PNG")) {
                path = target;
                copied = true;
            } else {
                QFile::remove(target);
            }
            return true;
        }
        // NShrinkDocument fails both on a Cancel and when it cannot do the work; the flag tells
        // them apart, and a Cancel must not start a second read.
        if (canceled) return false;
        // No room for the shrink: the document itself is shown, as when it is not copied.
    }
    // Asked before the engine is locked and overwritten, so a refused file leaves the current
    // picture standing.
    if (!VormelCanvas::CanOpenFile(ToN(path))) return false;
    bool read = false;
    int leftOut = 0;
    {
        // The read replaces the engine's content, so drawing is held off during it. The scope ends
        // before the placeholder and the warning below, so no message box opens under the lock.
        auto lock = LockDrawing(engine);
        if (pageStore) {
            PXVOpenInfo info;
            read = OpenPXVWithoutAttach(engine, ToN(path), nullptr, &info, &QtProgress);
            canceled = info.canceled;
            leftOut = info.layersLeftOut;
        } else {
            CQVIOpenInfo info;
            read = CDovidFileQVP::Open(engine, ToN(path), nullptr, &info, &QtProgress);
            canceled = info.canceled;
        }
    }
    if (!read) {
        // A stopped read leaves the reference canvas empty: the placeholder until another entry is shown.
        if (canceled) showPlaceholder();
        return false;
    }
    engine->SetCheckerBG(false);
    NAddDebug(QStringLiteral("Ref Import QVP"));
    if (leftOut > 0)
        warn(NLayersLeftOutText(path, engine->LayerCount(), leftOut, CDovidLayerTable::kMaxLayers));
    return true;
}

void WidgetReferenceMain::warn(const QString& text)
{
    QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
}

// With add the file becomes a new last entry; without it the listed entry at index is shown. The
// path is a copy of the caller's because openPicture may change it to the reference folder's file.
void WidgetReferenceMain::importImage(QString path, bool add, bool copy, bool storeView, int index)
{
    // Has to come first, while current and the canvas still belong to the entry being left.
    if (storeView) storeViewInfo();
    CDovidViewInfo* info = m_model->Canvas()->View()->Info();
    // A file that is not found is shown as the placeholder and its entry is kept, so it can be
    // shown again once the file is back. A file that exists but cannot be read is removed from the
    // list further down.
    if (!QFileInfo::exists(path)) {
        NAddDebug(QStringLiteral("Reference Image Not Found"));
        showPlaceholder();
        info->SetRot(0);
        m_model->OnZoomInit();
        m_model->current = index;
        m_model->ForceIndex();
        update();
        return;
    }
    bool copied = false, canceled = false;
    const bool opened = openPicture(path, copy, copied, canceled);
    // An added document stopped by its Cancel leaves the window and its list as they were.
    if (canceled && add) return;
    m_model->Canvas()->View()->AddDirty();
    // The entry is added even after a failed read. It is then the current one, so the onRemove
    // below takes away exactly this entry.
    if (add) {
        TReferenceEntry entry;
        // Taken after openPicture, so it names the copy when one was made.
        entry.path = ToN(path);
        m_model->entries.push_back(entry);
        m_model->current = int(m_model->entries.size()) - 1;
    } else {
        m_model->current = index;
        m_model->ForceIndex();
        // The stored view goes in first. An entry shown for the first time has none worth keeping,
        // so the fit below replaces it and sets hostValue, and later visits keep the stored view.
        restoreViewInfo();
        if (!m_model->entries.empty()) {
            TReferenceEntry& entry = m_model->entries[size_t(m_model->current)];
            if (!ViewSet(entry)) {
                m_model->OnZoomInit();
                entry.hostValue = 1;
            }
        }
    }
    // The reader has said why (the file and what is wrong with it, or the memory it needs). An entry whose
    // read the user stopped stays listed.
    if (!opened && !canceled) onRemove();
    saveSettings();
}

void WidgetReferenceMain::importImageAndInit(const QString& path)
{
    // The add commands and drops stop at the list's limit; past it an entry would be lost at restart.
    if (int(m_model->entries.size()) >= kMaxEntries) return;
    // Stored here because importImage is called with storeView off, and by its end current names
    // the new entry.
    if (!m_model->entries.empty()) storeViewInfo();
    const size_t before = m_model->entries.size();
    importImage(path, true, true, false, 0);
    // The count grows only when the add succeeded: a Cancel adds nothing, and a failed read
    // removes its entry again. The fit is stored at once so that returning to the entry finds it.
    if (m_model->entries.size() > before) {
        m_model->OnZoomInit();
        update();
        storeViewInfo();
    }
    refreshPanel();
    updateCursor();
}

void WidgetReferenceMain::onAddFile()
{
    const QString filter = QStringLiteral("All (*.png *.jpg *.jpeg *.bmp *.gif *.qvp)"
                                          ";;PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;GIF (*.gif)"
                                          ";;QVP (*.qvp)");
    const QString path = workaroundGetOpenFileName(this, QString(), GetQtDesktopPath(), filter);
    if (!path.isEmpty()) importImageAndInit(path);
}

void WidgetReferenceMain::onAddClipboard()
{
    QString path;
    {
        CWaitCursorScope wait;
        CImage32 image;
        if (!GetClipImage(image) || image.Width() < 1 || image.Height() < 1) return;
        // The import works on paths, so the clipboard picture goes through a file. One fixed name
        // is enough, because the import makes its own copy in the reference folder.
        path = AQ()->dataFolder + QStringLiteral("reference_clipboard.png");
        QSaveFile file(path);
        // QSaveFile replaces the target at commit, so any failure before that leaves the earlier
        // file whole and ends the command.
        if (!file.open(QIODevice::WriteOnly) || !ToQImage(image).save(&file, "PNG") || !file.commit()) return;
    }
    importImageAndInit(path);
}

void WidgetReferenceMain::onAddNetwork()
{
    const QString base = MainServices() ? MainServices()->webViewURL() : QString();
    importUrl(QUrl(base + QStringLiteral("kv_function/reference_image")));
}

void WidgetReferenceMain::onRemove()
{
    if (m_model->entries.empty()) return;
    m_model->ForceIndex();
    // Read before Clear, after which current may name another entry.
    const QString path = FromN(m_model->entries[size_t(m_model->current)].path);
    // Only the copies the window made are deleted: a file whose folder, links and ".." resolved, is the
    // reference folder itself.
    if (isReferenceCopy(path)) QFile::remove(path);
    // Entries can remain after this call, and current then names the one to show next.
    m_model->Clear();
    saveSettings();
    refreshPanel();
    if (!m_model->entries.empty()) {
        const int i = m_model->current;
        const QString next = FromN(m_model->entries[size_t(i)].path);
        // The view is not stored: the canvas still has the removed entry's view, which would
        // overwrite that of the next one. If the next file cannot be read either, importImage
        // calls back here, so unreadable entries drop out one after another.
        importImage(next, false, false, false, i);
        NAddDebug(QStringLiteral("%1 : %2").arg(i).arg(next));
    }
    update();
}

void WidgetReferenceMain::onZoomIn()
{
    m_model->OnZoomIn();
    update();
}

void WidgetReferenceMain::onZoomOut()
{
    m_model->OnZoomOut();
    update();
}

void WidgetReferenceMain::onZoomInit()
{
    m_model->OnZoomInit();
    update();
}

void WidgetReferenceMain::onLeft()
{
    m_model->Canvas()->View()->Info()->AddRot(kRotateStep);
    // update() alone would repaint the old composition; AddDirty tells the view that it has
    // changed.
    m_model->Canvas()->View()->AddDirty();
    update();
    refreshPanel();
}

void WidgetReferenceMain::onRight()
{
    m_model->Canvas()->View()->Info()->AddRot(-kRotateStep);
    m_model->Canvas()->View()->AddDirty();
    update();
    refreshPanel();
}

void WidgetReferenceMain::onNorot()
{
    m_model->Canvas()->View()->Info()->SetRot(0);
    m_model->Canvas()->View()->AddDirty();
    update();
    refreshPanel();
}

void WidgetReferenceMain::onFlip()
{
    CDovidViewInfo* info = m_model->Canvas()->View()->Info();
    // The next paint sets the mirror again in updateMirror, so the panel's flip mode has the last
    // word.
    info->SetUseMirror(!info->UseMirror());
    update();
}

// Kind 0 needs room in the list, kind 7 a rotation to undo, and the other listed kinds at least
// one entry. Unknown kinds are disabled.
bool WidgetReferenceMain::buttonEnabled(int kind) const
{
    const bool any = !m_model->entries.empty();
    switch (kind) {
    case 0:
        return int(m_model->entries.size()) < kMaxEntries;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
        return any;
    case 7:
        return m_model->Canvas()->View()->Info()->Rot() != 0;
    default:
        return false;
    }
}

void WidgetReferenceMain::loadSettings()
{
    // Starts the period in which resizeEvent fits the picture again.
    m_loadTime = Tick();
    const QString file = settingsPathNew();
    if (QFile::exists(file)) {
        QSettings settings(file, QSettings::IniFormat);
        for (int i = 0; i < kMaxEntries; ++i) {
            // The keys run path, path2, path3 and so on, without a path1; saveSettings must write
            // the same names. An empty or absent key is skipped, so gaps close up.
            const QString key = i == 0 ? QStringLiteral("path") : QStringLiteral("path%1").arg(i + 1);
            const QString path = settings.value(key).toString();
            if (path.isEmpty()) continue;
            TReferenceEntry entry;
            entry.path = ToN(path);
            m_model->entries.push_back(entry);
            NAddDebug(QStringLiteral("Ref Added: ") + path);
        }
    }
    // The list file stays until the list is written again, once, whatever becomes of the first entry.
    if (!m_model->entries.empty()) {
        // While this is set, saveSettings does nothing, even when importImage or onRemove calls
        // it.
        m_loading = true;
        importImage(FromN(m_model->entries[0].path), false, false, true, 0);
        m_loading = false;
        saveSettings();
    }
}

// Writes the paths alone. Zoom, position and rotation last as long as the window, and each start
// fits the pictures anew.
void WidgetReferenceMain::saveSettings()
{
    if (m_loading) return;
    const QString file = settingsPathNew();
    if (m_model->entries.empty()) {
        // No file stands for an empty list; loadSettings then adds nothing.
        QFile::remove(file);
        return;
    }
    QDir().mkpath(referenceFolder());
    // The settings writer fills a private file; its bytes replace the list file in one rename, so that a
    // failed write or a crash keeps the previous list.
    QTemporaryFile scratch(referenceFolder() + QStringLiteral("ReferenceNew.XXXXXX.ini"));
    if (!scratch.open()) return;
    // The file keeps its name and stays on disk until scratch is destroyed, so QSettings can open
    // it by name.
    scratch.close();
    {
        QSettings settings(scratch.fileName(), QSettings::IniFormat);
        settings.clear();
        for (size_t i = 0; i < m_model->entries.size(); ++i) {
            const QString key = i == 0 ? QStringLiteral("path") : QStringLiteral("path%1").arg(i + 1);
            settings.setValue(key, FromN(m_model->entries[i].path));
        }
        // Forces the writing now, so that status() covers it and the bytes read below are
        // complete.
        settings.sync();
        if (settings.status() != QSettings::NoError) return;
    }
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = written.readAll();
    QSaveFile out(file);
    // Leaving before commit discards the new content and keeps the previous list, also after a
    // short write.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return;
    out.commit();
}

// Writes the canvas view into the current entry, so it has to run before current changes. The
// mirror is not part of it, since updateMirror derives that at each paint.
void WidgetReferenceMain::storeViewInfo()
{
    if (m_model->entries.empty()) return;
    m_model->ForceIndex();
    const CDovidViewInfo* info = m_model->Canvas()->View()->Info();
    TReferenceEntry& e = m_model->entries[size_t(m_model->current)];
    e.viewX = info->ViewX();
    e.viewY = info->ViewY();
    e.zoom = info->Zoom();
    e.rotation = info->Rot();
    NAddDebug(QStringLiteral("storeViewInfo: index %1 zoom %2").arg(m_model->current).arg(e.zoom, 0, 'g', 6));
}

// The counterpart of storeViewInfo, called once current names the entry to show.
void WidgetReferenceMain::restoreViewInfo()
{
    if (m_model->entries.empty()) return;
    m_model->ForceIndex();
    CDovidViewInfo* info = m_model->Canvas()->View()->Info();
    const TReferenceEntry& e = m_model->entries[size_t(m_model->current)];
    info->SetView(e.viewX, e.viewY);
    info->SetZoom(e.zoom);
    info->SetRot(e.rotation);
    m_model->Canvas()->View()->AddDirty();
    NAddDebug(
        QStringLiteral("restoreViewInfo: index %1 zoom %2").arg(m_model->current).arg(e.zoom, 0, 'g', 6));
}

void WidgetReferenceMain::updateMirror()
{
    // Two flips cancel out: with the panel's flip mode on, sync on and the active canvas mirrored,
    // the picture is shown unmirrored.
    bool mirror = m_panel && m_panel->isFlipMode();
    CMainServices* main = MainServices();
    WidgetCanvas* active = main ? main->AC() : nullptr;
    if (AQ()->referenceSync && active && active->Canvas() && active->Canvas()->View()->Info()->UseMirror())
        mirror = !mirror;
    CDovidViewInfo* info = m_model->Canvas()->View()->Info();
    // Marked dirty on a change only, so an ordinary repaint does not force a new composition.
    if (info->UseMirror() != mirror) {
        info->SetUseMirror(mirror);
        m_model->Canvas()->View()->AddDirty();
    }
}

// Fills m_screen for paintEvent. The mirror is settled before the canvas composes its view, and
// the markers come last so that they lie over the picture.
void WidgetReferenceMain::updateView()
{
    // Taken from the application at each paint, so a changed colour shows at the next repaint.
    const TBpp32 bg = AM()->System()->outsideColor;
    m_model->Manager()->System()->outsideColor = bg;
    if (m_screen->Width() < 1 || m_screen->Height() < 1) return;
    if (m_model->entries.empty()) {
        m_screen->Fill(bg);
        return;
    }
    updateMirror();
    m_model->Canvas()->OnUpdateView();
    if (const CImageView* view = m_model->Canvas()->View()->View()) m_screen->Blt(0, 0, view);
    // A single picture leaves nothing to switch to, so it gets no markers; markerAt uses the same
    // limit.
    if (m_model->entries.size() < 2) return;
    for (int i = 0; i < int(m_model->entries.size()); ++i) {
        const QRect r = thumbRect(i);
        // A black square with a white one inset by 1 leaves a thin outline; the current entry gets
        // a dark centre inset by 3.
        m_screen->Fill(r.x(), r.y(), r.width(), r.height(), TBpp32::FromWord(0xff000000), 255);
        m_screen->Fill(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2, TBpp32::FromWord(0xffffffff),
                       255);
        if (i == m_model->current)
            m_screen->Fill(r.x() + 3, r.y() + 3, r.width() - 6, r.height() - 6, TBpp32::FromWord(0xff404040),
                           255);
    }
}

void WidgetReferenceMain::refreshPanel()
{
    if (m_panel) m_panel->updatePanel();
}

int WidgetReferenceMain::markerAt(int x, int y) const
{
    if (m_model->entries.size() < 2) return -1;
    for (int i = 0; i < int(m_model->entries.size()); ++i)
        if (thumbRect(i).contains(x, y)) return i;
    return -1;
}

void WidgetReferenceMain::updateCursor()
{
    // Later tests override earlier ones: first the hand or the forbidden sign, then the picking
    // cursor, then the arrow over a marker. The position is that of the last move event.
    const bool empty = m_model->entries.empty();
    CDovidEvent* event = m_model->Canvas()->Event();
    const bool down = event && event->Mouse() && event->Mouse()->MouseDown();
    QCursor cursor(empty ? Qt::ForbiddenCursor
                         : (down || m_rightDrag ? Qt::ClosedHandCursor : Qt::OpenHandCursor));
    if (m_panel && m_panel->isSpoitMode() && !m_rightDrag)
        cursor = empty ? QCursor(Qt::ForbiddenCursor) : m_spoitCursor;
    if (markerAt(m_lastX, m_lastY) >= 0) cursor = QCursor(Qt::ArrowCursor);
    setCursor(cursor);
}

void WidgetReferenceMain::devicePoint(const QPointF& p, int& x, int& y) const
{
    const double ratio = devicePixelRatioF();
    // Rounded to a whole logical pixel first and scaled afterwards: 10.4 at a ratio of 1.5 becomes
    // 10 and then 15.
    x = int(NRoundHalfAway(p.x()) * ratio);
    y = int(NRoundHalfAway(p.y()) * ratio);
}

void WidgetReferenceMain::pickColour(int x, int y)
{
    TBpp32 colour = TBpp32::FromWord(0);
    // Without a colour at this point the application's colour stays as it is.
    if (!m_model->OnSpoit(&colour, x, y)) return;
    AM()->Control()->SetColor(colour);
    if (CMainServices* main = MainServices()) main->colorPicked();
}

void WidgetReferenceMain::mousePressEvent(QMouseEvent* event)
{
    int x = 0, y = 0;
    devicePoint(event->position(), x, y);
    const int hit = markerAt(x, y);
    // The current entry's own marker is not a switch, so a press on it continues as an ordinary
    // press.
    if (hit >= 0 && hit != m_model->current) {
        const QString path = FromN(m_model->entries[size_t(hit)].path);
        importImage(path, false, false, true, hit);
        NAddDebug(QStringLiteral("%1 : %2").arg(hit).arg(path));
        // Keeps the release of this click from picking a colour out of the picture just opened.
        m_markerClick = true;
        refreshPanel();
        return;
    }
    const bool right = event->button() == Qt::RightButton;
    const bool spoit = m_panel && m_panel->isSpoitMode();
    // In picking mode the left button is kept from the model, so it does not start a drag, while
    // the right button still moves the view.
    if (!(spoit && !right)) {
        m_model->OnMouseDown(x, y);
        if (right) m_rightDrag = true;
    }
    updateCursor();
}

void WidgetReferenceMain::mouseMoveEvent(QMouseEvent* event)
{
    // Stored before updateCursor, which looks for a marker at this position.
    devicePoint(event->position(), m_lastX, m_lastY);
    if (m_model->OnMouseMove(m_lastX, m_lastY)) update();
    updateCursor();
}

void WidgetReferenceMain::mouseReleaseEvent(QMouseEvent* event)
{
    int x = 0, y = 0;
    devicePoint(event->position(), x, y);
    m_model->OnMouseUp(x, y);
    updateCursor();
    // The colour is picked at the release, unless the press was a right drag or a marker click.
    // Both flags are cleared after this test, not before.
    if (m_panel && m_panel->isSpoitMode() && !m_rightDrag && !m_markerClick) pickColour(x, y);
    m_rightDrag = false;
    m_markerClick = false;
    update();
}

void WidgetReferenceMain::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().isNull() && event->pixelDelta().isNull()) return;
    const CDovidSystem* app = AM()->System();
    // The reference canvas has a system of its own, so the application's wheel settings are copied
    // over at each event and a change applies at once.
    CDovidSystem* own = m_model->Manager()->System();
    own->wheelMode = app->wheelMode;
    own->wheelSmooth = app->wheelSmooth;
    own->wheelSmoothSens = app->wheelSmoothSens;
    int delta = event->angleDelta().y();
    // A set wheelMode reverses the direction: 120 becomes -120.
    if (app->wheelMode) delta = -delta;
    m_model->OnMouseWheel(delta);
    update();
}

void WidgetReferenceMain::paintEvent(QPaintEvent*)
{
    updateView();
    QPainter painter(this);
    m_screen->Display(&painter, true);
}

void WidgetReferenceMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double ratio = devicePixelRatioF();
    // The canvas and m_screen get the same size in device pixels, because updateView copies one
    // onto the other at 0, 0 without scaling. A width of 301 at a ratio of 1.5 gives 451, and a
    // collapsed window still gets 1.
    const int w = std::max(1, int(width() * ratio));
    const int h = std::max(1, int(height() * ratio));
    m_model->Manager()->System()->outsideColor = AM()->System()->outsideColor;
    m_model->Canvas()->OnResize(w, h);
    m_screen->Resize(w, h);
    // The first layouts of the window come within a few seconds of loading: each shows the picture whole.
    if (Tick() - m_loadTime < kRefitMs) {
        m_model->OnZoomInit();
        update();
    }
}

void WidgetReferenceMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted whatever is dragged; dropUrls later ignores data without URLs.
    event->acceptProposedAction();
}

void WidgetReferenceMain::dropEvent(QDropEvent* event)
{
    dropUrls(event->mimeData());
    event->acceptProposedAction();
}

void WidgetReferenceMain::dropUrls(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return;
    for (const QUrl& dropped : data->urls()) {
        const QUrl url = workaroundMimeDataUrl(dropped);
        const QString local = url.toLocalFile();
        // A URL that is not a local file has no local path and is handed to importUrl.
        if (local.isEmpty()) {
            importUrl(url);
            continue;
        }
        // A full list ends the loop, so the remaining URLs of the drop are skipped too.
        if (int(m_model->entries.size()) >= kMaxEntries) break;
        importImageAndInit(local);
    }
}

void WidgetReferenceMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_firstShow) return;
    // Cleared before loading, since loadSettings can open message boxes, whose event loop could
    // deliver another show event and load the list twice.
    m_firstShow = false;
    loadSettings();
    // Fits the picture once more after loading, now that the window is being shown.
    m_model->OnZoomInit();
    update();
    refreshPanel();
}
