// The canvas widget's forms of filling its new document: blank, a copy, an image or a file, each followed
// by the set-up common to every form.
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QStringList>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/picture_reader.h"
#include "app/widgets/progress.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/image_open.h"
#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/layer_table.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "formats/autosave/auto_save.h"
#include "formats/codec/psd_open.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "formats/pagedoc/doc_load.h"
#include "formats/pagedoc/doc_save.h"
#include "vesk/core/file.h"
#include "vesk/core/numbers.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// Fills the widget's document engine from a blank size, another engine, an image or a file, and
// ends each successful form in AfterInitialize. The file forms share one path: a TBusy opens the
// wait cursor and progress span, the format's reader fills the engine, the span is closed, and
// only then do message boxes report missing or left-out layers. Results go back through optional
// pointers: canceled for a stopped open, declared for the picture size a refusal should name, and
// whole, which is cleared when layers were left out. The auto-save forms also attach the document
// to an auto-save file.
nstring N(const std::wstring& s)
{
    return utf8_to_nstring(unicode_to_utf8(s));
}

// The picture a refusal of the open names: the canvas the file declares, or a bitmap material of its
// layers that holds more pixels than it, which is then what does not fit.
template <class TInfo> QSize RefusalPicture(const TInfo& info)
{
    // The products are taken in 64 bits, since 100000 x 100000 would overflow 32. A material of
    // 8000 x 8000 (64 million pixels) in a canvas of 4000 x 3000 (12 million) is the one returned;
    // on equal counts the canvas is.
    if (int64_t(info.materialWidth) * info.materialHeight > int64_t(info.width) * info.height)
        return QSize(info.materialWidth, info.materialHeight);
    return QSize(info.width, info.height);
}

// Brackets a file form: the wait cursor and the progress span, ended however the form leaves.
struct TBusy
{
    // The cursor is set before the progress span begins, and End undoes them in reverse. A
    // cancelable span must be chosen here, as it cannot be changed later.
    explicit TBusy(bool cancelable = false)
    {
        BeginWaitCursor();
        if (cancelable)
            BeforeQtProgressCancelable();
        else
            BeforeQtProgress();
    }
    void End()
    {
        // End is called by hand before message boxes and again by the destructor; the flag keeps
        // the second call from closing a span or wait cursor that belongs to someone else.
        if (ended) return;
        ended = true;
        AfterQtProgress();
        EndWaitCursor(0);
    }
    ~TBusy() { End(); }
    bool ended = false;
};

// A document that took fewer layers than its file holds: how many were left out, and that Save will ask
// for a new name. whole is cleared.
void WarnLeftOut(QWidget* parent, const std::wstring& path, const CDovidEngine& engine, int leftOut,
                 bool* whole)
{
    // whole is touched only when something was left out, so the caller must set it to true
    // beforehand. The file's total is rebuilt from both parts: 100 layers opened and 5 left out
    // are reported as 105.
    if (leftOut <= 0) return;
    if (whole) *whole = false;
    const int opened = engine.LayerCount();
    // The count left out takes the form its language gives it.
    QMessageBox::warning(parent, QString(),
                         Trans_StrMain(Trans_StrMainCountForm(leftOut, 985, 1060, 749))
                                 .arg(QString::number(opened), QString::number(opened + leftOut),
                                      QString::fromStdWString(path),
                                      QString::number(CDovidLayerTable::kMaxLayers),
                                      QString::number(leftOut)) +
                             QStringLiteral("\n\n") + Trans_StrMain(750));
}

void WarnMissing(QWidget* parent, const std::vector<std::wstring>& names)
{
    if (names.empty()) return;
    QString text = WidgetCanvas::Str(11) + QStringLiteral("\n\n");
    for (const std::wstring& n : names)
        text += QString::fromStdWString(n) + QStringLiteral(", ");
    QMessageBox::warning(parent, QString(), text);
}

// What a PSD that could not be read whole lost: missing layers, and the layers left empty by name (the
// first few of a long list).
QString PsdDamageText(const COpenPSD& reader)
{
    QString text = WidgetCanvas::Str(120);
    // Reports lost layers only when fewer records were read than the file lists, giving both
    // numbers.
    if (reader.ReadRecords() < reader.ListedRecords())
        text += QStringLiteral("\n\n") +
                WidgetCanvas::Str(121).arg(reader.ReadRecords()).arg(reader.ListedRecords());
    const std::vector<std::wstring>& emptied = reader.EmptiedLayers();
    if (!emptied.empty()) {
        // At most ten names are shown. With 12 emptied layers the text gives the count 12, ten
        // names and an ellipsis, which keeps the message box to a readable size.
        constexpr size_t kNamed = 10;
        QStringList names;
        for (size_t i = 0; i < emptied.size() && i < kNamed; ++i)
            names << QString::fromStdWString(emptied[i]);
        if (emptied.size() > kNamed) names << QStringLiteral("\u2026");
        text += QStringLiteral("\n\n") +
                WidgetCanvas::Str(122).arg(int(emptied.size())).arg(names.join(QStringLiteral(", ")));
    }
    return text;
}

} // namespace

void WidgetCanvas::Initialize(int width, int height, int dpi, TLayerType kind)
{
    if (!mCanvas) return;
    // The controller takes the layer kind before the dpi, the reverse of this function's own
    // order.
    mCanvas->Initialize(width, height, kind, dpi);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CDovidEngine& engine)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Copy(engine);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImageTile64& image)
{
    if (!mCanvas) return;
    // The image overloads differ only in the pixel type the engine is given. AfterInitialize comes
    // last in each because it works on the view and colour management of the filled document.
    mCanvas->Engine()->Initialize(&image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImageTile32& image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(&image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImageTile8& image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(&image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImageTile1& image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(&image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImage32* image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImage8* image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(image);
    AfterInitialize();
}

void WidgetCanvas::Initialize(CImage1* image)
{
    if (!mCanvas) return;
    mCanvas->Engine()->Initialize(image);
    AfterInitialize();
}

// Returns true only when the file was read, is complete and lost no layers to the layer limit. A
// file that fails to read still gets its warning and the common set-up, so the canvas stays
// usable, while false tells the caller that the document does not match the file.
bool WidgetCanvas::InitializePSD(const std::wstring& path, bool* canceled)
{
    if (!mCanvas) return false;
    COpenPSD reader;
    TBusy busy(true);
    const bool ok = reader.Open(N(path), mCanvas->Engine(), &QtProgress);
    const WidgetProcessing* processing = GetWidgetProcessing();
    // The cancel state is read while the progress span is still open, so nothing here depends on
    // it outliving the span.
    const bool stopped = processing && processing->Cancelled();
    // Closed before any message box, which would otherwise appear under the wait cursor and inside
    // a running progress span.
    busy.End();
    if (canceled) *canceled = stopped;
    if (stopped) return false;
    NAddDebugMerge(reader.Log());
    const QString file = QString::fromStdWString(path);
    if (ok && reader.MemoryShort()) {
        // What was read is not the file, and the file is not damaged: the open is refused with both sizes,
        // or, where the memory the layers needed was free and an allocation was refused all the same, as
        // memory that ran out.
        QString need, free;
        if (NMemoryFigures(reader.MemoryNeeded(), reader.MemoryAvailable(), &need, &free))
            QMessageBox::warning(this, QString(), Trans_StrMain(810).arg(file, need, free));
        else
            QMessageBox::warning(this, QString(), Trans_StrMain(870).arg(file));
        // A refusal for memory is returned like a user's stop, false with canceled set, and like a
        // stop it skips the common set-up.
        if (canceled) *canceled = true;
        return false;
    }
    if (!ok) {
        // Error codes 1 to 3 select texts 100 to 102, so code 2 gives 101. Any other code falls
        // back to text 100.
        const int code = reader.ErrorCode();
        QMessageBox::warning(this, QString(),
                             Str(code >= 1 && code <= 3 ? 99 + code : 100) + QStringLiteral("\n\n") + file);
    } else if (!reader.Complete()) {
        QMessageBox::warning(this, QString(), PsdDamageText(reader) + QStringLiteral("\n\n") + file);
    }
    AfterInitialize();
    bool whole = true;
    WarnLeftOut(this, path, *mCanvas->Engine(), reader.LayersLeftOut(), &whole);
    return ok && reader.Complete() && whole;
}

bool WidgetCanvas::InitializeQVP(const std::wstring& path, bool* whole, COpenBudget* budget, bool* canceled,
                                 QSize* declared)
{
    // Cleared first, so the caller reads a defined value even when there is no canvas. declared is
    // not written on that early return.
    if (canceled) *canceled = false;
    if (!mCanvas) return false;
    TBusy busy(true);
    const uint64_t t0 = NTick();
    CQVIOpenInfo info;
    info.budget = budget;
    const bool ok = CDovidFileQVP::Open(mCanvas->Engine(), N(path), nullptr, &info, &QtProgress);
    NCanvasAddBench(QString());
    NCanvasAddBench(QStringLiteral("OpenQVP: %1 [ms]").arg(NTick() - t0));
    CDovidBench& bench = DovidBench();
    // The decode and mipmap times have to be read before ClearQvp resets the figures for the next
    // open.
    NCanvasAddBench(
        QStringLiteral("(Decode) %1 [ms], (Mipmap) %2 [ms], ").arg(bench.Ms(41)).arg(bench.Ms(43)));
    bench.ClearQvp();
    if (ok)
        for (const auto& step : info.loadTimes)
            NCanvasAddBench(QString::fromStdWString(step.second) +
                            QStringLiteral(" -> %1 [ms]").arg(step.first));
    busy.End();
    if (canceled) *canceled = info.canceled;
    // Filled before the failure return, because a refused open is when the caller needs the size.
    if (declared) *declared = RefusalPicture(info);
    if (!ok) return false;
    AfterInitialize();
    WarnMissing(this, info.missingLayers);
    CDovidEngine* e = mCanvas->Engine();
    WarnLeftOut(this, path, *e, info.layersLeftOut, whole);
    // The layers' relations are checked once the document is set up, and are repaired only if the
    // user agrees. Answering No keeps them as read, and the open still counts as successful.
    if (!e->LayerTable().CheckLayerRelation()) {
        if (QMessageBox::warning(this, QString(), Str(27), QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes)
            e->LayerTable().RepairLayerRelation();
    }
    return true;
}

bool WidgetCanvas::InitializeQVI(const std::wstring& path, bool* whole, COpenBudget* budget, bool* canceled,
                                 QSize* declared)
{
    if (canceled) *canceled = false;
    if (!mCanvas) return false;
    TBusy busy(true);
    const uint64_t t0 = NTick();
    const nstring xml = N(path);
    // The second file sits beside the first under the same name with its extension changed, as
    // drawing.qvi and drawing.qvibin. Its size is looked up here because Open takes it as an
    // argument.
    const nstring bin = ChangeFileExt(xml, utf8_to_nstring(".qvibin"));
    const int64_t size = GetFileSize(bin);
    CQVIOpenInfo info;
    info.budget = budget;
    const bool ok = CDovidFileQVI::Open(mCanvas->Engine(), xml, bin, 0, size, nullptr, &info, &QtProgress);
    NCanvasAddBench(QString());
    NCanvasAddBench(QStringLiteral("OpenQVI: %1 [ms]").arg(NTick() - t0));
    busy.End();
    if (canceled) *canceled = info.canceled;
    if (declared) *declared = RefusalPicture(info);
    if (!ok) return false;
    AfterInitialize();
    WarnMissing(this, info.missingLayers);
    CDovidEngine* e = mCanvas->Engine();
    WarnLeftOut(this, path, *e, info.layersLeftOut, whole);
    if (!e->LayerTable().CheckLayerRelation()) {
        if (QMessageBox::warning(this, QString(), Str(27), QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes)
            e->LayerTable().RepairLayerRelation();
    }
    return true;
}

bool WidgetCanvas::InitializeQVZAndAttach(const std::wstring& path, bool* whole, COpenBudget* budget,
                                          bool* canceled, QSize* declared)
{
    if (canceled) *canceled = false;
    if (!mCanvas) return false;
    TBusy busy(true);
    nstring qvz, side;
    // Fills in the two auto-save paths, which must be ready before the call below, as that call
    // both loads the document and attaches it to them.
    CleanAutoSavePath(qvz, side);
    const uint64_t t0 = NTick();
    PXVOpenInfo info;
    info.budget = budget;
    const bool ok = mCanvas->SetupAutoSaveFromPXV(side, qvz, N(path), nullptr, &info, &QtProgress);
    NCanvasAddBench(QStringLiteral("SetupFromPXVAndAttach: %1 [ms]").arg(NTick() - t0));
    busy.End();
    if (canceled) *canceled = info.canceled;
    if (declared) *declared = RefusalPicture(info);
    if (!ok) return false;
    AfterInitialize();
    WarnMissing(this, info.missingLayers);
    WarnLeftOut(this, path, *mCanvas->Engine(), info.layersLeftOut, whole);
    return true;
}

// The first path is not used. The two others are handed to ResumeAutoSave in the opposite order to
// this function's parameters, so take care when changing either signature.
bool WidgetCanvas::ResumeQVZAndAttach(const std::wstring&, const std::wstring& qvzPath,
                                      const std::wstring& pathFile)
{
    if (!mCanvas) return false;
    TBusy busy;
    const uint64_t t0 = NTick();
    PXVOpenInfo info;
    const bool ok = mCanvas->ResumeAutoSave(N(pathFile), N(qvzPath), nullptr, &info);
    NCanvasAddBench(QStringLiteral("ResumeAndAttach: %1 [ms]").arg(NTick() - t0));
    busy.End();
    // Runs whether or not the resume worked, so the widget's scroll bars, icons and actions are
    // set up in both cases.
    AfterInitialize();
    // Resumed work has not been saved under its own file yet, so the document starts out as
    // edited.
    if (ok) mEdited = true;
    return ok;
}

void WidgetCanvas::SetupAutoSaveFromEngine(bool withProgress)
{
    PXVSaveInfo info;
    // The switch only decides whether the save reports its steps. The progress span itself is
    // opened and closed in either case, and the two calls must stay paired.
    if (withProgress) info.progress = &QtProgress;
    BeforeQtProgress();
    nstring qvz, side;
    CleanAutoSavePath(qvz, side);
    // True only when the set-up failed and memory was the cause. A success, or a failure for
    // another reason, clears a value left by an earlier attempt.
    mAutoSaveMemoryShort = !mCanvas->SetupAutoSaveFromEngine(side, qvz, &info) && info.memoryShort;
    AfterQtProgress();
}

void WidgetCanvas::AfterInitialize()
{
    if (!mCanvas) return;
    CDovidView* view = mCanvas->View();
    view->SetScrollBar(mHScrollBar, mVScrollBar);
    // The position in this list is the index given to SetMaterialOpIcon, so reordering the names
    // would put pictures on the wrong buttons.
    static const char* const kIcons[] = {":/images/material_op_rot", ":/images/material_op_up",
                                         ":/images/material_op_down", ":/images/material_op_delete",
                                         ":/images/material_op_prop"};
    // The bar's buttons are 30 client pixels square; the resources hold them as drawings.
    for (int i = 0; i < 5; ++i) {
        QImage picture = UIIcon(QString::fromLatin1(kIcons[i])).pixmap(QSize(30, 30)).toImage();
        // The picture is brought to 32-bit ARGB before it is copied into a CImage32. An icon that
        // cannot be loaded or copied is skipped and its slot is not set.
        if (!picture.isNull()) picture = picture.convertToFormat(QImage::Format_ARGB32);
        CImage32 icon;
        if (!picture.isNull() && GetQtImage(picture, icon)) view->Aux()->SetMaterialOpIcon(i, icon);
    }

    // This function may run again on the same widget, so the actions are made only once; a second
    // pass would append duplicates. Each has the widget as parent, which deletes it, so
    // mShareActions only refers to them.
    if (mShareActions.empty()) {
        struct TShare
        {
            const char* icon;
            int text;
            void (WidgetCanvas::*slot)();
        };
        // The rows set the order of mShareActions, so code that picks an action by position
        // depends on it. A null icon gives an action with text only.
        static const TShare kShare[] = {
            {nullptr, 30, &WidgetCanvas::onActVormelClear},
            {"share_site", 31, &WidgetCanvas::onActVormelGetShare},
            {"share_site", 32, &WidgetCanvas::onActVormelGetWeb},
            {nullptr, 41, &WidgetCanvas::onActVormelWork},
            {nullptr, 42, &WidgetCanvas::onActVormelBeginLapse},
            {nullptr, 43, &WidgetCanvas::onActVormelEndLapse},
            {"share_sketch", 34, &WidgetCanvas::onActVormelPixivShare},
            {"share_sketch", 35, &WidgetCanvas::onActVormelPixivWeb},
        };
        for (const TShare& s : kShare) {
            // The icon manager finds the drawing, so the icon check sees every name asked for.
            auto* action = s.icon
                               ? new QAction(UIIcon(QString::fromLatin1(s.icon)), Trans_StrKV(s.text), this)
                               : new QAction(Trans_StrKV(s.text), this);
            connect(action, &QAction::triggered, this, s.slot);
            mShareActions.push_back(action);
        }
    }
    UpdateDisplayProfile();
}

void WidgetCanvas::UpdateDisplayProfile()
{
    // mCanvas is used without a test, so a caller must make sure there is a canvas, as
    // AfterInitialize does.
    CDovidEngineCMS* cms = mCanvas->Engine()->CMS();
    if (!cms) return;
    const nstring path = NDisplayProfilePath();
    if (!path.empty()) {
        CFileRead file;
        // The profile is parsed from the file's buffer, so the file has to stay open during the
        // call. With no path, or a file that does not open, the display profile set earlier is
        // left as it was.
        if (file.Open(path)) cms->OpenProfileDisp(file.Buffer(), unsigned(file.Length()));
    }
    // Applied even when no profile was loaded, so the user's setting is always passed on.
    cms->SetUseMonitorProfile(AQ()->useMonitorProfile);
}
