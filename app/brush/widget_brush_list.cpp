/*
 * Owns the brush lists shown in the panel and makes the selected entry the engine's current brush.
 * Each slot has its own list, groups, selection and scroll position, which BindModel lends to the
 * model. A selection runs from SetBrush through the model to SetCurrentBrush, which switches the
 * engine and then refreshes the dependent panels. The engine and the thumbnail workers hold
 * pointers into the list vectors, so a change to those must happen inside a CListEdit. Folders,
 * debug sink and clock are shared by all instances.
 */
#include "app/brush/widget_brush_list.h"
#include "app/widgets/ui_icons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QScrollBar>
#include <QThread>

#include <chrono>
#include <mutex>

#include "app/brush/brush_editor_port.h"
#include "app/brush/brush_picture_say.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/brush_thumb_worker.h"
#include "app/strings/brush_list_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/data_folder.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_resource_pictures.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

namespace {

// Process-wide settings behind the static members. They can be set before any panel exists and
// outlive each one. foldersSet tells a chosen data folder from one not yet taken from the
// application.
struct TBrushListStatics
{
    bool foldersSet = false;
    TBrushFolders folders;
    QString presetFolder;
    std::function<void(const QString&)> debugSink;
    vesk::TTickSource clock = nullptr;
};

TBrushListStatics& Statics()
{
    static TBrushListStatics s;
    return s;
}

QString Slashed(QString folder)
{
    // An empty name stays empty; adding the slash would turn it into the root folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The array size comes from the header, so kBuiltinSetCount must change together with the entries.
// Too many names do not compile, while too few would leave null pointers at the end for the
// constructor to read.
const char* const kBuiltinSets[WidgetBrushList::kBuiltinSetCount] = {
    "001_4pen.qvb",
    "002_7pen.qvb",
    "003_10pen.qvb",
    "004_15pen.qvb",
    "005_20pen.qvb",
    "006_50pen.qvb",
    "007_pen_np.qvb",
    "008_pen_fade.qvb",
    "009_eraser.qvb",
    "010_analog.qvb",
    "011_let_mag.qvb",
    "012_let_mag2.qvb",
    "013_drawing.qvb",
    "014_ballpoint.qvb",
    "015_marker.qvb",
    "016_marker_tex.qvb",
    "017_fountain.qvb",
    "018_ruling.qvb",
    "019_usuzumi.qvb",
    "020_neon.qvb",
    "021_pencil.qvb",
    "022_pencil_canvas.qvb",
    "023_pencil_sketch.qvb",
    "024_pencil_keito.qvb",
    "025_airbrush.qvb",
    "026_airbrush2.qvb",
    "027_wc.qvb",
    "028_wc_blur.qvb",
    "029_wc_flat.qvb",
    "030_wc_honwari.qvb",
    "031_wc_jinwari.qvb",
    "032_wc_sketch.qvb",
    "033_wc_flat.qvb",
    "034_oil.qvb",
    "035_crayon.qvb",
    "036_oil.qvb",
    "037_flame.qvb",
    "038_flame_mix.qvb",
    "039_wet_acrylic.qvb",
    "040_artpen.qvb",
    "041_acrylic_kasure.qvb",
    "042_acrylic_gata.qvb",
    "043_smoke.qvb",
    "044_hake.qvb",
    "045_jinwari.qvb",
    "046_kasure.qvb",
    "047_grunge1.qvb",
    "048_grunge2.qvb",
    "049_gusha_tex.qvb",
    "050_moco_spo.qvb",
    "051_sabi_roller.qvb",
    "052_particle.qvb",
    "053_splash.qvb",
    "054_neon_sanpu.qvb",
    "055_hinoko.qvb",
    "056_prism.qvb",
    "057_prism_heart.qvb",
    "058_kirakira.qvb",
    "059_kirakira_tegaki.qvb",
    "060_blur.qvb",
    "061_smudge.qvb",
    "062_mix.qvb",
    "063_edge.qvb",
    "064_edge2.qvb",
    "065_edge_np.qvb",
    "066_symm_lr.qvb",
    "067_symm_rot.qvb",
    "068_symm_rot2.qvb",
    "069_kakeami.qvb",
    "070_tenbyou.qvb",
    "071_kusamura.qvb",
    "072_mangafur.qvb",
    "073_fas.qvb",
    "074_fas2.qvb",
    "075_frill.qvb",
    "076_circle.qvb",
    "077_moji.qvb",
    "078_brick_line.qvb",
    "079_lace5.qvb",
    "080_lace7.qvb",
    "081_onpu.qvb",
    "082_bbs.qvb",
    "083_cyber_line.qvb",
    "084_cyber_stamp.qvb",
    "085_cat_foot.qvb",
    "086_dog_foot.qvb",
    "087_goodjob_en.qvb",
    "088_spark.qvb",
    "089_flag.qvb",
    "090_stitch.qvb",
    "091_dot.qvb",
    "092_stripe.qvb",
    "093_keepout.qvb",
    "094_leather.qvb",
    "095_rose.qvb",
    "096_sunflower.qvb",
    "097_ivy.qvb",
    "098_brick_color.qvb",
    "099_big_katsu.qvb",
    "100_kestvormel.qvb",
};

// The benchmark span of one step of SetCurrentBrush.
class CBenchSpan
{
public:
    // Measures from construction to the end of the enclosing block, early exits included. It keeps
    // the pointer, not a copy, so the label must outlive the span, as string literals do. Copying
    // is barred because a copy would end the measurement twice.
    explicit CBenchSpan(const char* label) : label(label) { MainBenchBegin(); }
    ~CBenchSpan() { MainBenchEnd(QString::fromLatin1(label)); }
    CBenchSpan(const CBenchSpan&) = delete;
    CBenchSpan& operator=(const CBenchSpan&) = delete;

private:
    const char* label;
};

} // namespace

// --- Folders, hooks and diagnostics. ---

void WidgetBrushList::SetDataFolder(const QString& dataFolder)
{
    // Derives the four resource folders from one base, so "data" gives "data/brush_bitmap/" and
    // its siblings, and creates those that are missing. Bitmap, script and texture are also passed
    // to the engine; the path folder is only kept here.
    TBrushListStatics& s = Statics();
    const QString base = Slashed(dataFolder);
    s.folders.data = base;
    s.folders.bitmap = base + QStringLiteral("brush_bitmap/");
    s.folders.script = base + QStringLiteral("brush_script/");
    s.folders.texture = base + QStringLiteral("brush_texture/");
    s.folders.path = base + QStringLiteral("brush_path/");
    s.foldersSet = true;
    for (const QString* f : {&s.folders.bitmap, &s.folders.script, &s.folders.texture, &s.folders.path})
        QDir().mkpath(*f);
    vesk::CDovidFolder::SetBrushBitmap(s.folders.bitmap.toStdWString());
    vesk::CDovidFolder::SetBrushScript(s.folders.script.toStdWString());
    vesk::CDovidFolder::SetBrushTexture(s.folders.texture.toStdWString());
}

TBrushFolders WidgetBrushList::Folders()
{
    // Takes the application's data folder on the first call that finds it known. Before that the
    // returned paths are empty, so callers test for emptiness, as DeleteAll does.
    if (!Statics().foldersSet && vesk::gVormelQt && !vesk::AQ()->dataFolder.isEmpty())
        SetDataFolder(vesk::AQ()->dataFolder);
    return Statics().folders;
}

void WidgetBrushList::SetPresetFolder(const QString& folder)
{
    // An empty argument returns to the default folder beside the executable.
    Statics().presetFolder = folder.isEmpty() ? QString() : Slashed(folder);
}

QString WidgetBrushList::PresetFolder()
{
    if (!Statics().presetFolder.isEmpty()) return Statics().presetFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/brush_preset/");
}

void WidgetBrushList::SetDebugSink(std::function<void(const QString&)> sink)
{
    Statics().debugSink = std::move(sink);
}

void WidgetBrushList::AddDebug(const QString& text)
{
    // Both outlets are optional and independent: the text goes to the main window, to the sink, to
    // both or to neither.
    if (CMainServices* main = MainServices()) main->addDebug(text);
    if (Statics().debugSink) Statics().debugSink(text);
}

void WidgetBrushList::SetClock(vesk::TTickSource clock)
{
    Statics().clock = clock;
}

uint64_t WidgetBrushList::Now()
{
    return Statics().clock ? Statics().clock() : vesk::NTick();
}

QString WidgetBrushList::Str(int id)
{
    return Trans_StrBrushList(id);
}

// --- Edits of the lists. ---

WidgetBrushList::CListEdit::CListEdit(WidgetBrushList* panel)
{
    // The model's rows waiting for thumbnails point into the vectors about to change.
    panel->model.ClearPendingRows();
    // Blocks the calling thread until no thumbnail is being made in the background, since a worker
    // may still be reading a brush from these vectors.
    while (vesk::BrushThumbAsyncCount() != 0)
        QThread::msleep(1);
    // Keeps strokes out until the CListEdit is destroyed. SetCurrentBrush takes the same
    // non-recursive mutex, so calling it while an edit is alive on this thread would deadlock.
    // Close the edit's scope first, as DeleteAll does.
    lock = std::unique_lock<std::mutex>(vesk::AM()->Control()->StrokeLock());
    panel->ForgetCurrent();
}

WidgetBrushList::CListEdit::~CListEdit() = default;

// --- Construction. ---

WidgetBrushList::WidgetBrushList(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    model.rowMode = 1;
    // The model must be bound before OnResize, which lays it out. Setting the active index
    // afterwards only marks a row; the engine's brush changes when SetCurrentBrush runs.
    BindModel();
    OnResize();
    model.SetActiveIndex(0);

    const struct
    {
        const char* resource;
        vesk::CImage32* image;
    } icons[] = {{":/images/plus_18.png", &iconPlus}, {":/images/minus_18.png", &iconMinus}};
    // The icons are prepared in device pixels, so a scaled interface on a high-density screen
    // multiplies both factors: 1.5 and 2 give 3.
    const double scale = vesk::CDovid::UIMag() * devicePixelRatioF();
    for (const auto& icon : icons) {
        vesk::GetQtResource(QString::fromLatin1(icon.resource), *icon.image);
        vesk::CDovid::ApplyUIMag(icon.image, scale);
    }
    NGearImage(iconGear, scale);
    model.SetIconGear(&iconGear);
    model.SetIconPlus(&iconPlus);
    model.SetIconMinus(&iconMinus);

    actGroupName = new QAction(Str(8), this);
    actGroupDelete = new QAction(Str(9), this);
    actGroupRelease = new QAction(Str(15), this);
    actGroupUpper = new QAction(Str(11), this);
    actGroupLower = new QAction(Str(12), this);
    actExport = new QAction(Str(31) + QStringLiteral("..."), this);
    actImport = new QAction(Str(32) + QStringLiteral("..."), this);
    actConvert = new QAction(Str(34), this);

    connect(bar, &QScrollBar::valueChanged, this, &WidgetBrushList::onScroll);
    connect(bar, &QScrollBar::sliderReleased, this, &WidgetBrushList::onSliderReleased);
    connect(actGroupName, &QAction::triggered, this, &WidgetBrushList::onMenuGroupName);
    connect(actGroupDelete, &QAction::triggered, this, &WidgetBrushList::onMenuGroupDelete);
    connect(actGroupRelease, &QAction::triggered, this, &WidgetBrushList::onMenuGroupRelease);
    connect(actGroupUpper, &QAction::triggered, this, &WidgetBrushList::onMenuGroupUpper);
    connect(actGroupLower, &QAction::triggered, this, &WidgetBrushList::onMenuGroupLower);
    connect(actExport, &QAction::triggered, this, &WidgetBrushList::onMenuExport);
    connect(actImport, &QAction::triggered, this, &WidgetBrushList::onMenuImport);
    connect(actConvert, &QAction::triggered, this, &WidgetBrushList::onMenuConvert);

    InitPresetTextures();
    InitPresetSVGPath();
    timerId = startTimer(50, Qt::CoarseTimer);
    for (const char* name : kBuiltinSets)
        builtinSets << QString::fromLatin1(name);
}

WidgetBrushList::~WidgetBrushList()
{
    // The engine must not keep pointing into the lists about to go.
    vesk::CDovidControl* control = vesk::AM()->Control();
    const vesk::CBrushInfo* current = control->BrushInfo();
    // The engine's brush is recognised by address, so one that lives outside these lists stays
    // selected.
    for (auto& list : lists)
        for (const vesk::CBrushListItem& item : list)
            if (&item.brush == current) control->SetBrushInfo(nullptr);
    while (vesk::BrushThumbAsyncCount() != 0)
        QThread::msleep(1);
}

// --- The current brush. ---

vesk::CBrushInfo* WidgetBrushList::activeBrush()
{
    return vesk::AM()->Control()->BrushInfo();
}

void WidgetBrushList::SetCurrentBrush()
{
    vesk::VormelManager* am = vesk::AM();
    vesk::CDovidControl* control = am->Control();
    std::vector<vesk::CBrushListItem>* list = model.List();
    if (!list || list->empty()) {
        // With no list or an empty one, the engine falls back to its own pen brush, so drawing
        // still has a record to use.
        control->SetBrushInfo(control->PenBrush());
        return;
    }
    // Run before the index is used, because the element access below does no range check of its
    // own.
    model.ForceActiveIndex();
    const int a = ActiveIndex(Slot());
    vesk::CBrushInfo* brush = &(*list)[size_t(a)].brush;
    const int mode = am->Tool()->brushMode;
    // Only the same record in the same brush mode counts as unchanged. A switch of mode goes
    // through the full activation even when the address is the same.
    if (mode == lastMode) {
        if (brush == lastBrush) {
            AddDebug(QStringLiteral("Brush Not Changed"));
            return;
        }
        AddDebug(QStringLiteral("Current Brush: ") + QString::fromStdWString(brush->name));
    }
    {
        vesk::CWaitCursorScope wait;
        // Held through deactivation, activation and file loading, so code that takes the stroke
        // lock never meets a half-prepared brush.
        std::lock_guard<std::mutex> strokeLock(control->StrokeLock());
        brush->Deactivate();
        am->SetBrushInfo(brush);
        lastBrush = brush;
        lastMode = mode;
        {
            CBenchSpan span("bi->Activate: ");
            // Activated with the current foreground and background colours, after the engine
            // already points at the brush.
            brush->Activate(control->Color(), control->ColorBG());
        }
        // Taken after the stroke lock. Other code that needs both must keep this order, or two
        // threads could wait for each other.
        std::lock_guard<std::mutex> thumbLock(vesk::gBrushThumbMutex);
        // Only what this brush's files do is said below.
        vesk::NTakeBrushPictureFailure(nullptr);
        // The two kinds load their pictures differently, and tipsRead skips the file loading for
        // the older kind only.
        if (brush->IsUnified()) {
            LoadUnifiedMaterial(brush);
        } else if (!tipsRead) {
            CBenchSpan span("LoadBrushFiles: ");
            control->BrushResource()->LoadBrushFiles(brush);
        }
    }
    // A tip or texture the brush names that could not be read (damaged, too large, past the free memory) is
    // said with its file; the brush draws without it.
    NSayBrushPictureFailure(QApplication::activeWindow());
    // Both locks and the first wait cursor ended with the block above, so the failure message
    // appears with a normal cursor and holds up no stroke. The cursor returns here for the panel
    // refreshes.
    vesk::CWaitCursorScope wait;
    if (WidgetBrushControl* c = Man()->BrushControl()) {
        CBenchSpan span("updateControl: ");
        c->updateControl();
    }
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        CBenchSpan span("UpdateBrush/View: ");
        p->UpdateBrush();
        p->UpdateView();
    }
    if (EditDialogVisible()) {
        CBenchSpan span("getBrushInfo: ");
        GetEditDialog()->EditBrush(brush, true, true);
    }
    if (CMainServices* main = MainServices())
        if (WidgetCanvas* canvas = main->AC()) {
            CBenchSpan span("onUpdate: ");
            // The canvas widget can exist before it has a document or view, so both steps are
            // tested.
            if (canvas->Canvas() && canvas->Canvas()->View())
                canvas->Canvas()->View()->SetCurrentBrush(brush);
            canvas->onUpdate();
        }
    if (CMainServices* main = MainServices()) main->updateBSEditorControl();
    MainBenchAdd(QString());
}

void WidgetBrushList::SetBrush(int index)
{
    const int n = model.List() ? int(model.List()->size()) : 0;
    // An out-of-range index picks the nearest entry: in a list of five, 9 becomes 4 and -3 becomes
    // 0. An empty list gives -1, and SetCurrentBrush then uses the pen brush.
    index = n == 0 ? -1 : std::clamp(index, 0, n - 1);
    model.SetActiveIndex(index);
    SetCurrentBrush();
}

void WidgetBrushList::DeleteAll()
{
    {
        vesk::CWaitCursorScope wait;
        // Lives only in this inner block. The lock must be gone before SetCurrentBrush below asks
        // for it.
        CListEdit edit(this);
        vesk::CBrushListItem templ;
        templ.brush.SetUnified();
        lists[0].clear();
        // A cleared list gets one default brush straight away, so it is never left empty. The same
        // template, switched to eraser, then fills slot 2.
        lists[0].push_back(vesk::CBrushListItem(templ.brush));
        groups[0].clear();
        templ.brush.unified.SetEraser(true);
        lists[2].clear();
        lists[2].push_back(vesk::CBrushListItem(templ.brush));
        groups[2].clear();
        const TBrushFolders f = Folders();
        // This also deletes the files in the four resource folders on disk. Folders not yet known
        // are skipped.
        for (const QString* folder : {&f.bitmap, &f.texture, &f.script, &f.path})
            if (!folder->isEmpty()) vesk::RemoveDirFiles(*folder);
        // The previous pointer may lead to an element just destroyed, so it is dropped while
        // strokes are still locked out.
        vesk::AM()->Control()->SetBrushInfo(nullptr);
    }
    // The model is bound to one slot, which need not be one of those refilled above, so its size
    // is tested again.
    model.SetActiveIndex(model.List() && !model.List()->empty() ? 0 : -1);
    SetCurrentBrush();
    OnResize();
    SaveLists();
}

// --- Binding and layout. ---

void WidgetBrushList::BindModel()
{
    const int s = Slot();
    // The model receives pointers to this slot's entries, not copies. Its changes to selection and
    // scroll position land in the slot and are found again when the slot is next bound.
    model.Initialize(bar, 0, &lists[size_t(s)], &groups[size_t(s)], &activeIndices[size_t(s)],
                     &scrollPos[size_t(s)]);
}

void WidgetBrushList::SetViewType(int type)
{
    viewType = type;
    // Other view types leave the model on the slot bound last; only the layout is redone.
    if (type == 0 || type == 1) BindModel();
    OnResize();
}

void WidgetBrushList::OnResize()
{
    // The scroll bar takes a strip of this width at the right and the model the rest. A panel of
    // 300 with a strip of 20 leaves 280.
    const int b = vesk::CDovid::MagInt(20);
    const int w = width(), h = height();
    bar->setGeometry(w - b, 0, b, h);
    const double ratio = devicePixelRatioF();
    // Moving the window to a screen of another density changes the ratio, and the model must learn
    // it before the layout below.
    if (ratio != pixelRatio) {
        pixelRatio = ratio;
        model.uiMag = ratio;
        vesk::CDovid::ApplyUIMag(&iconGear, vesk::CDovid::UIMag() * ratio);
    }
    // At least one pixel each way, since a panel narrower than the bar would otherwise pass a
    // negative width.
    model.OnResize(std::max(1, w - b), std::max(1, h), 0, 0);
    update();
}

void WidgetBrushList::SetSimple(bool on)
{
    // The flag is inverted: simple rows are mode 0, and mode 1 is what the constructor sets.
    model.rowMode = on ? 0 : 1;
    // The row height changes, so every cached thumbnail has the wrong size.
    model.ClearThumbCache();
    OnResize();
}

void WidgetBrushList::ResizeScrollBar()
{
    // Uses the same strip as OnResize, without laying out the model again; the two widths must
    // agree.
    bar->setGeometry(width() - vesk::CDovid::MagInt(20), 0, vesk::CDovid::MagInt(20), height());
}

void WidgetBrushList::UpdateView()
{
    // Only schedules a repaint, so several calls in one pass of the event loop cost a single
    // paint.
    update();
}
