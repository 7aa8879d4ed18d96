/*
 * Builds the brush dock from a search row, the list and a button bar, and turns files into
 * brushes. The row and the bar find the list through their parent dock, or through the panel
 * registry when they have another parent. An add button calls the list first and refreshes the
 * buttons, controls and preview afterwards, since these show the list's new state. A script file
 * is copied into its folder, tried there against a time limit, and reaches the list only if it
 * passes; other dropped files become brush records without a trial.
 */
#include "app/brush/widget_brush.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/brush_edit_texts.h"
#include "app/strings/brush_list_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "app/widgets/progress.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/stroke_engine.h"
#include "formats/resource/abr_import.h"
#include "formats/resource/brush_xml.h"
#include "vesk/core/file.h"
#include "vesk/core/path.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"

WidgetBrush* NBrushDock()
{
    return Man()->Brush();
}

namespace {

WidgetBrushList* DockList()
{
    WidgetBrush* dock = NBrushDock();
    return dock ? dock->List() : nullptr;
}

// Copies source into folder under the seconds since 1970, "_" and its file name; a name already taken
// gets "_2", "_3" ... before the extension. Empty when the copy failed.
QString CopyInto(const QString& source, const QString& folder, QString& baseName)
{
    // The folder is joined to the name as it stands, so it must end with a separator. A file
    // round.png copied at second 1700000000 becomes 1700000000_round.png, and a second copy within
    // that second becomes 1700000000_round_2.png.
    const QFileInfo info(source);
    // baseName() stops at the first dot, so "soft.round.png" gives the brush name "soft". It is
    // set even when the copy then fails.
    baseName = info.baseName();
    const QString wanted =
        folder + QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char('_') + info.fileName();
    const QString target = QString::fromStdWString(vesk::NoDuplicatePath(wanted.toStdWString()));
    if (!QFile::copy(source, target)) {
        QMessageBox::warning(MainAsQWidget(), QString(),
                             Trans_StrMain(603) + QStringLiteral("\n\n") + info.fileName());
        return QString();
    }
    // A copy takes over the source's permissions; without this, a copy of a read-only file could
    // not be changed later by its owner.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    // Only the file name goes back, not the folder: brush records name their files relative to the
    // brush folders.
    return QFileInfo(target).fileName();
}

} // namespace

// --- The search box. ---

WidgetBrushTop::WidgetBrushTop(QWidget* parent) : QWidget(parent)
{
    check = new QCheckBox(Str(30), this);
    edit = new QLineEdit(Trans_StrBrushEdit(2), this);
    button = new QPushButton(Str(31), this);
    // None of the three takes the focus by a click or by Tab; the field is given it by setFocus in
    // onCheck and onButton.
    for (QWidget* w :
         {static_cast<QWidget*>(check), static_cast<QWidget*>(edit), static_cast<QWidget*>(button)})
        w->setFocusPolicy(Qt::NoFocus);
    // The box and the button keep their words whole; the field gives up the width. Where a language's words
    // leave the field too little room at the dock's first width, the box goes on a row of its own above.
    edit->setMinimumWidth(10);
    for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(button)})
        w->setSizePolicy(QSizePolicy::Minimum, w->sizePolicy().verticalPolicy());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    const int m = vesk::CDovid::MagInt(3);
    row->setContentsMargins(m, m, m, m);
    // Room is what the field would get in a single row. Unscaled, with a row spacing of 6, 240 - 6
    // - 12 leaves 222: a box of 90 and a button of 60 leave 72, so one row is enough, while a box
    // of 140 leaves 22, below the limit of 30, and moves up.
    const int room = vesk::CDovid::MagInt(WidgetBrush::kHintWidth) - 2 * m - 2 * row->spacing() -
                     check->sizeHint().width() - button->sizeHint().width();
    if (room >= vesk::CDovid::MagInt(30)) {
        row->addWidget(check, 2);
    } else {
        auto* above = new QHBoxLayout;
        // No bottom margin here, because the row below brings its own top margin.
        above->setContentsMargins(m, m, m, 0);
        above->addWidget(check);
        outer->addLayout(above);
    }
    row->addWidget(edit, 3);
    row->addWidget(button, 2);
    outer->addLayout(row);
    // clicked and textEdited report the user's actions only, so text set by code, as in
    // openSettings, does not filter the list.
    connect(check, &QCheckBox::clicked, this, &WidgetBrushTop::onCheck);
    connect(edit, &QLineEdit::textEdited, this, &WidgetBrushTop::onEdit);
    connect(button, &QPushButton::clicked, this, &WidgetBrushTop::onButton);
    updateControl();
}

QString WidgetBrushTop::Str(int id)
{
    return Trans_StrBrushBottom(id);
}

QString WidgetBrushTop::SearchText() const
{
    return edit->text();
}

void WidgetBrushTop::updateList()
{
    auto* dock = qobject_cast<WidgetBrush*>(parentWidget());
    // Outside a WidgetBrush parent the cast gives null, and the registry's dock is used instead.
    WidgetBrushList* list = dock ? dock->List() : DockList();
    if (!list) return;
    // Type 1 is the search result and type 0 the ordinary list. The search runs before the switch
    // to type 1, so that the list does not show the result of an earlier text. Everything after it
    // works on the list type just set.
    const int t = check->isChecked() ? 1 : 0;
    if (t == 1) list->ApplySearch();
    list->SetListType(t);
    list->SetViewType(list->GetViewType());
    list->SetCurrentBrush();
    list->UpdateView();
}

void WidgetBrushTop::updateControl()
{
    edit->setEnabled(check->isChecked());
    button->setEnabled(check->isChecked());
}

void WidgetBrushTop::onCheck(bool checked)
{
    // The order matters: the field must be enabled before it can take the focus, and the list must
    // have its new type before updatePanel reads it to enable or lock the buttons.
    updateControl();
    updateList();
    if (auto* dock = qobject_cast<WidgetBrush*>(parentWidget())) dock->Bottom()->updatePanel();
    if (checked) edit->setFocus(Qt::OtherFocusReason);
}

void WidgetBrushTop::onEdit(const QString&)
{
    updateList();
}

void WidgetBrushTop::onButton(bool)
{
    // clear() does not emit textEdited, so the list has to be updated by hand.
    edit->clear();
    updateList();
    edit->setFocus(Qt::OtherFocusReason);
}

void WidgetBrushTop::openSettings(QSettings* settings)
{
    // When the key is missing, the field keeps the text from the constructor; a saved empty text
    // does replace it.
    if (settings && settings->contains(QStringLiteral("brushList/brushSearch")))
        edit->setText(settings->value(QStringLiteral("brushList/brushSearch")).toString());
}

void WidgetBrushTop::saveSettings(QSettings* settings)
{
    if (settings) settings->setValue(QStringLiteral("brushList/brushSearch"), edit->text());
}

// --- The button bar. ---

WidgetBrushBottom::WidgetBrushBottom(QWidget* parent) : QWidget(parent)
{
    toolBar = new QToolBar(this);
    const int s = vesk::CDovid::MagInt(20);
    toolBar->setIconSize(QSize(s, s));
    // Makes one toolbar button. The same text serves as tooltip and status tip, and the slot is a
    // member of this bar, so the connection ends with it.
    auto tool = [this](const char* icon, int tip, void (WidgetBrushBottom::*slot)()) {
        QAction* a = toolBar->addAction(UIIcon(QString::fromLatin1(icon)), QString());
        a->setToolTip(Str(tip));
        a->setStatusTip(Str(tip));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actStore = tool(":/images/icon_shop", 21, &WidgetBrushBottom::onAddStore);
    toolBar->addSeparator();
    actAdd = tool(":/images/icon_file", 0, &WidgetBrushBottom::onAdd);
    actFolder = tool(":/images/icon_folder", 7, &WidgetBrushBottom::onFolder);
    actDuplicate = tool(":/images/icon_copy", 1, &WidgetBrushBottom::onDuplicate);
    toolBar->addSeparator();
    actRemove = tool(":/images/icon_trash", 2, &WidgetBrushBottom::onRemove);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);

    const QString old = Str(40);
    // These actions are children of the bar, not of a menu: onAdd builds a new menu each time and
    // only borrows them, so they and their connections outlive it.
    auto entry = [this](const QString& text, void (WidgetBrushBottom::*slot)()) {
        auto* a = new QAction(text + QStringLiteral("..."), this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    menuImportQVB = entry(Str(12), &WidgetBrushBottom::onImportQVB);
    menuAddScript = entry(Str(5), &WidgetBrushBottom::onAddScript);
    menuAddNormal = entry(old + Str(0), &WidgetBrushBottom::onAddNormal);
    menuAddBitmap = entry(old + Str(4), &WidgetBrushBottom::onAddBitmap);
    menuAddCanvasMerged = entry(old + Str(10), &WidgetBrushBottom::onAddCanvasMerged);
    menuAddCanvasLayer = entry(old + Str(11), &WidgetBrushBottom::onAddCanvasLayer);
    menuAddPreset = entry(old + Str(20), &WidgetBrushBottom::onAddPreset);
}

QString WidgetBrushBottom::Str(int id)
{
    return Trans_StrBrushBottom(id);
}

WidgetBrushList* WidgetBrushBottom::List() const
{
    auto* dock = qobject_cast<WidgetBrush*>(parentWidget());
    return dock ? dock->List() : DockList();
}

// Brings everything that shows the current brush up to date. The control and preview panels may be
// missing from the registry, so each is checked on its own.
void WidgetBrushBottom::updateAll()
{
    updatePanel();
    if (WidgetBrushControl* c = Man()->BrushControl()) c->updateControl();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        p->UpdateBrush();
        p->UpdateView();
    }
}

// Each use defines one slot that forwards to the list and then refreshes the panels. The refresh
// runs even when there is no list or the call added nothing, so a list call need not report
// whether it changed something.
#define KV_BRUSH_BOTTOM_SLOT(slot, call)                                                                     \
    void WidgetBrushBottom::slot()                                                                           \
    {                                                                                                        \
        if (WidgetBrushList* list = List()) list->call;                                                      \
        updateAll();                                                                                         \
    }
KV_BRUSH_BOTTOM_SLOT(onAddStore, AddBrushStore())
KV_BRUSH_BOTTOM_SLOT(onFolder, AddFolder())
KV_BRUSH_BOTTOM_SLOT(onDuplicate, DuplicateActiveBrush())
KV_BRUSH_BOTTOM_SLOT(onAddEraser, AddBrushEraser())
KV_BRUSH_BOTTOM_SLOT(onAddNormal, AddBrushNormal())
KV_BRUSH_BOTTOM_SLOT(onAddUnified, AddBrushUnified())
KV_BRUSH_BOTTOM_SLOT(onAddPreset, AddBrushPreset())
KV_BRUSH_BOTTOM_SLOT(onAddUnifiedPreset, AddBrushPresetUnified())
KV_BRUSH_BOTTOM_SLOT(onAddScript, AddBrushScript())
KV_BRUSH_BOTTOM_SLOT(onAddBitmap, AddBrushBitmap())
KV_BRUSH_BOTTOM_SLOT(onAddCanvasMerged, AddBrushCanvas(0))
KV_BRUSH_BOTTOM_SLOT(onAddCanvasLayer, AddBrushCanvas(1))
KV_BRUSH_BOTTOM_SLOT(onExportQVB, ExportQVB())
KV_BRUSH_BOTTOM_SLOT(onImportQVB, ImportQVB())
#undef KV_BRUSH_BOTTOM_SLOT

void WidgetBrushBottom::onAdd()
{
    // With the eraser as the current tool there is nothing to choose: an eraser brush is added at
    // once and the menu is not shown. onAddEraser does its own refresh.
    if (vesk::AM()->Tool()->IsBrushEraser()) {
        onAddEraser();
        return;
    }
    QMenu menu(this);
    const QList<QAction*> entries = {menuImportQVB,       menuAddScript,      menuAddNormal, menuAddBitmap,
                                     menuAddCanvasMerged, menuAddCanvasLayer, menuAddPreset};
    // Separators are placed by position: after the first entry, after the second and before the
    // last. Adding or moving an entry therefore moves the groups too, and these index tests must
    // be changed with it.
    for (int i = 0; i < entries.size(); ++i) {
        if (i == entries.size() - 1) menu.addSeparator();
        menu.addAction(entries[i]);
        if (i == 0 || i == 1) menu.addSeparator();
    }
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    // Any link of this chain may be missing; engine is then null and the layer entry is disabled.
    vesk::CDovidEngine* engine = canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
    menuAddCanvasMerged->setEnabled(canvas != nullptr);
    // Worked out at each opening, since the canvas and its layers change between openings. A
    // document with 1 layer leaves this entry disabled, one with 2 enables it.
    menuAddCanvasLayer->setEnabled(engine && engine->LayerCount() != 1);
    // exec returns only after the menu closes, so the menu can live on the stack.
    menu.exec(QCursor::pos());
}

void WidgetBrushBottom::onRemove()
{
    WidgetBrushList* list = List();
    // The last entry of the shown list cannot be removed. updatePanel disables the button for the
    // same sizes, but the slot checks again for itself.
    if (!list || !list->ShownList() || list->ShownList()->size() <= 1) return;
    QStringList names;
    // The selected indexes count positions in the shown list, so the names must be read from that
    // same list, before the deletion shifts them.
    for (int i : list->Model().SelectedIndex())
        names << QString::fromStdWString((*list->ShownList())[size_t(i)].brush.name);
    const QString text = Str(3) + QStringLiteral("\n\n") + names.join(QStringLiteral(", "));
    if (QMessageBox::question(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    list->DeleteActiveBrush();
    updatePanel();
    if (WidgetBrushPreview* p = Man()->BrushPreview()) {
        p->UpdateBrush();
        p->UpdateView();
    }
}

// Sets the buttons from the list's state and must be called again after a change of its type or
// size. While a search is shown, or without a list, all five are off. Otherwise adding is possible
// even in an empty list, duplicating needs 1 entry and removing needs 2.
void WidgetBrushBottom::updatePanel()
{
    WidgetBrushList* list = List();
    if (!list || list->GetListType() == 1) {
        for (QAction* a : {actStore, actAdd, actFolder, actDuplicate, actRemove})
            a->setEnabled(false);
        return;
    }
    const size_t n = list->ShownList() ? list->ShownList()->size() : 0;
    actStore->setEnabled(true);
    actAdd->setEnabled(true);
    actFolder->setEnabled(true);
    actDuplicate->setEnabled(n > 0);
    actRemove->setEnabled(n > 1);
}

// --- The dock. ---

WidgetBrush::WidgetBrush(QWidget* parent) : QWidget(parent)
{
    top = new WidgetBrushTop(this);
    list = new WidgetBrushList(this);
    bottom = new WidgetBrushBottom(this);
    // The lambda keeps the pointer, not the text, so the list gets what the field holds at the
    // moment it asks.
    list->SetSearchSource([t = top] { return t->SearchText(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(top, 1);
    layout->addWidget(list, 100);
    layout->addWidget(bottom, 1);
    setMinimumHeight(100);
    setAcceptDrops(true);
    // This comes last because the bar asks the dock for its list, which must already be set.
    bottom->updatePanel();
}

QSize WidgetBrush::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(kHintWidth), vesk::CDovid::MagInt(80));
}

// Turns the record into a bitmap brush whose first stroke takes the picture as its tip. A null
// record is ignored.
void WidgetBrush::InitBitmapBrush(vesk::CBrushInfo* brush, const QString& file, const QString& name)
{
    if (!brush) return;
    brush->SetBitmap();
    brush->unified.strokes[0].TipAlloc(0)->SetFile(file.toStdWString());
    brush->name = name.toStdWString();
    brush->SetSizeMin(0.8);
    brush->SetSize(70, true);
}

// Here file is the bare name that CopyBrushBS returns, not a path; both records in
// AddBrushScriptFile are set up through this method, so the trial tests what is later added.
void WidgetBrush::InitProgramBrush(vesk::CBrushInfo* brush, const QString& file, const QString& name)
{
    if (!brush) return;
    brush->SetProgram();
    brush->property.script = file.toStdWString();
    brush->name = name.toStdWString();
    brush->SetSizeMin(0.8);
    brush->SetSize(70, true);
}

QString WidgetBrush::CopyBrush(const QString& source, QString& baseName)
{
    return CopyInto(source, WidgetBrushList::Folders().bitmap, baseName);
}

QString WidgetBrush::CopyBrushBS(const QString& source, QString& baseName)
{
    return CopyInto(source, WidgetBrushList::Folders().script, baseName);
}

// Installs a script in stages: copy it, check the program, draw a sample, then add a brush. Each
// refusal after the copy goes through one lambda that also deletes the file. A failed copy has
// already shown its own warning, so it just returns false.
bool WidgetBrush::AddBrushScriptFile(const QString& path)
{
    // The script is tried where it will live, under its final name, so that the engine's script folder
    // never changes; a refused script is removed again.
    QString base;
    const QString file = CopyBrushBS(path, base);
    if (file.isEmpty()) return false;
    const QString installed = WidgetBrushList::Folders().script + file;
    // Defined after the test for an empty name, so installed names a real file whenever this
    // removes it.
    auto refuse = [&](const QString& text) {
        QFile::remove(installed);
        QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
        return false;
    };
    vesk::CBrushInfo trial;
    InitProgramBrush(&trial, file, base);
    vesk::CBrushStroke stroke;
    stroke.SetInfo(&trial);
    bool checked = false;
    std::string error;
    // The inner braces end the wait cursor and the engine before a message box can open; the error
    // text is copied out because the engine is gone after them.
    uint64_t t0 = WidgetBrushList::Now();
    {
        vesk::CWaitCursorScope wait;
        vesk::CDovidBrush engine;
        checked = engine.CheckProgram(&stroke);
        error = engine.ProgramError();
    }
    // The time is judged before the result, so a script that is both slow and faulty gets the load
    // message. A check of 1000 ms passes, one of 1001 ms is refused.
    if (WidgetBrushList::Now() - t0 >= kHighLoadMs) return refuse(Trans_StrBrushBottom(6));
    if (checked) {
        vesk::CImage32 image;
        image.Resize(512, 256);
        // The clock starts again, so checking and drawing each have the full limit: 600 ms for
        // each passes, although the sum is above it.
        t0 = WidgetBrushList::Now();
        {
            vesk::CWaitCursorScope wait;
            (void)preview.Draw(&trial, &image, 0);
        }
        if (WidgetBrushList::Now() - t0 >= kHighLoadMs) return refuse(Trans_StrBrushBottom(6));
    }
    if (!checked)
        return refuse(Trans_StrBrushList(7) + QStringLiteral("\n\n") + QString::fromStdString(error));
    // The list gets a new record rather than the trial one, so nothing the trial left in its
    // record is carried along.
    vesk::CBrushInfo b;
    InitProgramBrush(&b, file, base);
    (void)vesk::CDovidBrushProgram::SetParam(&b, true, true);
    return list->AddBrush(b, true) != nullptr;
}

// Imports a brush set and returns false when nothing was added, either because it held no brushes
// or because the user cancelled.
bool WidgetBrush::AddAbrFile(const QString& path)
{
    std::vector<vesk::ABRBrushItem> items;
    {
        // The scope ends the wait cursor before the question below is shown.
        vesk::CWaitCursorScope wait;
        const TBrushFolders f = WidgetBrushList::Folders();
        items = vesk::ImportABR(path.toStdWString(), vesk::nstring(), vesk::nstring(),
                                f.bitmap.toStdWString(), f.texture.toStdWString(), false);
    }
    if (items.empty()) return false;
    // -1 stands for no group. A set with a single brush skips the question and is added loose;
    // with two or more, Yes puts them all into one new group.
    int group = -1;
    if (items.size() >= 2) {
        const auto answer =
            QMessageBox::information(this, QString(), Trans_StrBrushList(14),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return false;
        if (answer == QMessageBox::Yes) group = list->AddFolder(L"ABR");
    }
    // The progress calls form a pair around the loop, so a new early exit from the loop would also
    // have to reach AfterQtProgress.
    BeforeQtProgress();
    for (vesk::ABRBrushItem& item : items) {
        // A negative index from AddFolder also ends in the other branch, so the brushes are then
        // added loose, as after No.
        if (group >= 0) {
            item.brush.group = group;
            list->AddBrush(item.brush, false);
        } else {
            list->AddBrush(item.brush, true);
        }
    }
    AfterQtProgress();
    return true;
}

void WidgetBrush::DropFiles(const QStringList& paths)
{
    const TBrushFolders f = WidgetBrushList::Folders();
    QStringList failed;
    for (const QString& path : paths) {
        // Only the part after the last dot counts, in lower case: "a.b.PNG" is taken as png. Files
        // with a suffix not tested below are passed over without a message.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("png") || suffix == QLatin1String("qvp")) {
            // Taken as Add Bitmap Brush takes a file: a picture that cannot be read is said, not added.
            QString base, file;
            if (!WidgetBrushList::AcceptGalleryFile(path, base, file)) continue;
            vesk::CBrushInfo b;
            InitBitmapBrush(&b, file, base);
            list->AddBrush(b, true);
        } else if (suffix == QLatin1String("qvb")) {
            vesk::CBrushInfo b;
            if (!vesk::CDovidFileQVB::Import(path.toStdWString(), b, f.bitmap.toStdWString(),
                                             f.texture.toStdWString())) {
                // Failed names are collected and shown in a single message at the end, so one bad
                // file neither stops the rest nor opens a box of its own.
                failed << QFileInfo(path).fileName();
                continue;
            }
            list->AddBrush(b, true);
        } else if (suffix == QLatin1String("bs")) {
            // The result is not added to failed, because a refused script has already shown its
            // own message.
            AddBrushScriptFile(path);
        }
    }
    if (!failed.isEmpty())
        QMessageBox::warning(this, QString(),
                             Trans_StrMain(67) + QStringLiteral("\n\n") + failed.join(QStringLiteral(", ")));
    list->OnResize();
}

// Key events arrive accepted, and the base handler would ignore them to pass them to the parent.
// These empty handlers therefore stop at the dock the keys its children leave over.
void WidgetBrush::keyPressEvent(QKeyEvent*) {}

void WidgetBrush::keyReleaseEvent(QKeyEvent*) {}

void WidgetBrush::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted, whatever it carries; the sorting happens only at the drop.
    event->acceptProposedAction();
}

void WidgetBrush::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // The URL goes through the platform workaround before the local file test, so the test
        // sees the corrected form. Addresses that are not local files are left out.
        const QUrl u = workaroundMimeDataUrl(url);
        if (u.isLocalFile()) paths << u.toLocalFile();
    }
    DropFiles(paths);
    event->acceptProposedAction();
}

void WidgetBrush::showEvent(QShowEvent* event)
{
    // Told on every show, and in hideEvent on every hide, whoever caused it, so PanelState() keeps
    // up with the dock.
    panelState.OnShow();
    QWidget::showEvent(event);
}

void WidgetBrush::hideEvent(QHideEvent* event)
{
    panelState.OnHide();
    QWidget::hideEvent(event);
}
