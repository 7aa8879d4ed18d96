// Menu state: just before a menu opens, and for all menus before a shortcut is dispatched, every item's
// enabled, checked, visible and text state is computed from the program's state, so that a shortcut is
// refused exactly when its item is greyed out.
//
// Each menu is one table of rows: the item, what it is set to first, and what it becomes while a canvas is
// active. The rules read only cheap predicates; the only loops are the count of selected layers and the
// scan of the selection's tile table.
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/brush_script/dialog_bs.h"
#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_canvas_tiled.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/docks/colour_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/menu_texts.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/command/layer_add.h"
#include "engine/command/layer_convert.h"
#include "engine/command/layer_flip.h"
#include "engine/command/layer_move.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

using A = TFormAction;

// What the rules read, gathered once per refresh.
struct TMenuState
{
    // One refresh's snapshot of raw pointers. StateOf fills it and each update function keeps it
    // as a local, so the cached answers below live no longer than that refresh and cannot go stale
    // between two menus.
    MainWindow* window = nullptr;
    // Null exactly when canvas is null, since StateOf clears it if the widget has no canvas.
    WidgetCanvas* widget = nullptr;
    // This is the test for an active canvas. While it is null, engine, event, layer and select are
    // null too, so a rule that dereferences one of them may run only after canvas has been
    // checked.
    VormelCanvas* canvas = nullptr;
    CDovidEngine* engine = nullptr;
    CDovidEvent* event = nullptr;
    CDovidLayer* layer = nullptr;   // the active layer, null when the index is out of range
    CDovidSelect* select = nullptr; // the current selection
    // Three values rather than a bool, so that "no content" can be remembered as 0 and is not
    // mistaken for "not scanned" and scanned again.
    int selectionTiles = -1;        // -1: not scanned yet; else 1 when some tile holds pixels or a value
    int selectedLayers = -1;        // -1: not counted yet

    // Scans on the first call and answers from selectionTiles after that. A null selection is
    // stored as 0, so it counts as having no content.
    bool SelectionHasContent()
    {
        // The conditional binds last: the line reads as (select && HasContent()) ? 1 : 0, so
        // HasContent is not called on a null selection.
        if (selectionTiles < 0) selectionTiles = select && select->HasContent() ? 1 : 0;
        return selectionTiles == 1;
    }
    // The ants flag is tested first, so the tile scan is skipped when it already settles the
    // answer. A true result also proves that select is not null, which the rule for
    // action_SelectRectize relies on when it reads the selection's type.
    bool SelectionPresent() { return (select && select->ants.Enabled()) || SelectionHasContent(); }
    // This is the opposite of SelectionHasContent, not of SelectionPresent. With ants enabled but
    // no content in the tiles, SelectionPresent and SelectionEmpty are both true.
    bool SelectionEmpty() { return !SelectionHasContent(); }
    // Counts the layers flagged in the layer table, once per refresh. It dereferences engine
    // without a test, so it needs an active canvas.
    int SelectedLayers()
    {
        // The count goes from -1 to 0 before the loop, so a document with no selected layer is
        // cached as 0 and not counted again on the next call.
        if (selectedLayers < 0) {
            selectedLayers = 0;
            const CDovidLayerTable& table = engine->LayerTable();
            const int n = engine->LayerCount();
            for (int i = 0; i < n; ++i)
                if (table.Selected(i)) ++selectedLayers;
        }
        return selectedLayers;
    }
    // Includes the null test, so a rule that has seen true here may use layer directly.
    bool Bitmap() const { return layer && layer->TypeBitmap(); }
    // The two guards that walk every selected layer's tiles, asked once per refresh however many items
    // they decide.
    int moveAlign = -1;
    // Same coding as moveAlign: -1 until asked, then 0 or 1.
    int beginTransform = -1;
    // Ten rows of the layer menu share this answer: the move by offset and the nine alignments.
    // The guard behind it therefore runs once for them instead of ten times.
    bool MoveAlign()
    {
        if (moveAlign < 0) moveAlign = CanLayerMoveAlign(event) ? 1 : 0;
        return moveAlign == 1;
    }
    // Shared by the transform, free and mesh rows of the select menu. It calls through canvas, so
    // it is valid only with an active canvas.
    bool BeginTransform()
    {
        if (beginTransform < 0) beginTransform = canvas->CanBeginTransformLayer() ? 1 : 0;
        return beginTransform == 1;
    }
};

// Collects what the rules need from the active canvas. Without one it returns early with just the
// window set, and the caller must then stay away from the engine. The two guards, the tile scan
// and the layer count are not run here; they wait until a rule asks for them.
TMenuState StateOf(MainWindow* w)
{
    TMenuState s;
    s.window = w;
    s.widget = w->AC();
    s.canvas = s.widget ? s.widget->Canvas() : nullptr;
    // A widget without a canvas is treated like no widget at all, so callers need to test canvas
    // alone.
    if (!s.canvas) {
        s.widget = nullptr;
        return s;
    }
    s.engine = s.canvas->Engine();
    s.event = s.canvas->Event();
    // The active index is checked at both ends because it need not name a layer. With 3 layers,
    // index 2 gives the last layer, while -1 or 3 leaves layer null and the rules that test it
    // answer false.
    const int active = s.engine->ActiveIndex();
    s.layer = active >= 0 && active < s.engine->LayerCount() ? s.engine->LayerAt(active) : nullptr;
    s.select = s.engine->CurrentSelect();
    return s;
}

using TPred = bool (*)(TMenuState&);

// Default bits of a row, applied whether or not a canvas is active.
enum : unsigned {
    // Separate bits, so one row can carry several defaults: kDisable | kHide is 1 + 4 = 5, which
    // greys the item and hides it.
    kDisable = 1u,
    kEnable = 2u,
    kHide = 4u,
    kUncheck = 8u,
};

// One item's rules. The predicates are plain function pointers, so a lambda used in a row must
// capture nothing and has to take what it needs from its TMenuState argument.
struct TMenuRow
{
    A action;
    // Bits of the enum above; 0 would leave the item untouched in the first pass.
    unsigned defaults;
    TPred enabled; // with a canvas; null leaves the state as the defaults left it
    // With a canvas; null leaves the tick as it stands, and a row whose item carries no tick
    // passes null here.
    TPred checked;
};

// Works in two passes: the defaults of all rows, then, with a canvas, the predicates, whose
// answers override the enabled state and the tick. Visibility is not touched in the second pass,
// so a kHide row stays hidden even when its rule enables it. The state is passed by non-const
// reference because predicates fill its caches, which later rows and the caller then reuse.
void ApplyRows(MainWindowForm* ui, TMenuState& s, std::initializer_list<TMenuRow> rows)
{
    for (const TMenuRow& r : rows) {
        QAction* a = ui->action(r.action);
        // The bits are applied in this order, so kEnable would win over kDisable in a row that had
        // both.
        if (r.defaults & kDisable) a->setEnabled(false);
        if (r.defaults & kEnable) a->setEnabled(true);
        if (r.defaults & kHide) a->setVisible(false);
        if (r.defaults & kUncheck) a->setChecked(false);
    }
    // Rules dereference engine, event and canvas without testing them. This return is what makes
    // that valid, and it leaves the items at their defaults when no canvas is active.
    if (!s.canvas) return;
    for (const TMenuRow& r : rows) {
        QAction* a = ui->action(r.action);
        // A null predicate means "no rule", not "false". Rows such as action_LayerConvertMask use
        // that to stay greyed here and be decided by their caller afterwards.
        if (r.enabled) a->setEnabled(r.enabled(s));
        // In Qt, setChecked can emit toggled but not triggered, so refreshing a tick does not run
        // a command that is connected to triggered.
        if (r.checked) a->setChecked(r.checked(s));
    }
}

// The rule for items that need nothing but an active canvas. A null rule would not do instead,
// since the item would then keep its kDisable default.
bool Yes(TMenuState&)
{
    return true;
}

void Enable(QAction* a, bool on)
{
    a->setEnabled(on);
}

} // namespace

// Sets the items directly rather than through rows, because several depend on more than the
// canvas: whether new data can be created, the clipboard, the time-lapse settings and the lists of
// recent paths. The canvas flag is combined into the conditions that need it, so the whole
// function runs with or without one.
void MainWindow::updateFileMenu()
{
    TMenuState s = StateOf(this);
    MainWindowForm* ui = m_ui;
    const bool canvas = s.canvas != nullptr;
    VormelManager* m = AM();
    // Asked once and used for three items: new, new from clipboard and rasterize.
    const bool create = m->CanCreateData();
    // Zero without a canvas, so the engine is not touched and the test for two layers below fails
    // by itself.
    const int layers = canvas ? s.engine->LayerCount() : 0;
    Enable(ui->action_FileNew, create);
    // The clipboard is asked only when new data can be created at all.
    Enable(ui->action_FileNewClip, create && m->HasClipboard());
    for (QAction* a :
         {ui->action_FileOpenAsLayer, ui->action_FileSave, ui->action_FileSaveAs, ui->action_FileSaveAsDate,
          ui->action_FileExport, ui->action_FileExportCMYK, ui->action_FileExportICO,
          ui->action_FileExportBase64, ui->action_FilePrint, ui->action_FileClose})
        Enable(a, canvas);
    // Needs both: a canvas to rasterize and room to create the data that results.
    Enable(ui->action_FileRasterize, canvas && create);
    ui->action_FileStylusAPI->setVisible(false);
    ui->action_FileExportMP4->setVisible(true);
    // Serial and animated output need at least two layers: with 1 layer these four items are grey,
    // with 2 they are enabled.
    for (QAction* a : {ui->action_FileSerial, ui->action_FileExportAGIF, ui->action_FileExportAPNG,
                       ui->action_FileExportMP4})
        Enable(a, canvas && layers >= 2);
    // While the "always" setting is on, begin and end are both greyed, whatever the recording
    // state. With it off exactly one of the two is enabled on an active canvas: begin while idle,
    // end while recording.
    const bool always = DialogLapse::gAlways;
    // A start time of 0 means that no recording is running on this canvas widget.
    const bool recording = canvas && s.widget->mLapseStartMs != 0;
    Enable(ui->action_FileLapseBegin, canvas && !recording && !always);
    Enable(ui->action_FileLapseEnd, canvas && recording && !always);
    Enable(ui->action_FileLapseAlways, true);
    ui->action_FileLapseAlways->setChecked(always);
    ui->action_FileLapseManage->setVisible(false);

    // Eight fixed menu slots, filled from the front of the recent list. The loop bound below has
    // to match the number of slots.
    QAction* files[] = {ui->action_File0, ui->action_File1, ui->action_File2, ui->action_File3,
                        ui->action_File4, ui->action_File5, ui->action_File6, ui->action_File7};
    const QStringList& mruFiles = AQ()->mruFiles;
    for (int i = 0; i < 8; ++i) {
        // With 3 recent files, slots 0 to 2 are shown and slots 3 to 7 hidden. Entries from the
        // ninth on have no slot and do not appear.
        files[i]->setVisible(i < mruFiles.size());
        // Leaves before the list is indexed, since reading past the end of a QStringList is not
        // allowed.
        if (i >= mruFiles.size()) continue;
        // A copy, so the tag added below changes the item's label and not the stored path.
        QString text = mruFiles[i];
        // suffix() gives the part after the last dot, and it is lowered before comparing, so
        // "a.b.QVPS" is tagged as well.
        if (QFileInfo(text).suffix().toLower() == QLatin1String("qvps"))
            text += QStringLiteral(" [") + Trans_StrKV(3990) + QStringLiteral("]");
        files[i]->setText(text);
    }
    // The sub-menu itself is greyed when it would open with no visible recent file.
    ui->menu_FileRecent->setEnabled(!mruFiles.isEmpty());
    QAction* folders[] = {ui->action_FileFolder0, ui->action_FileFolder1, ui->action_FileFolder2,
                          ui->action_FileFolder3, ui->action_FileFolder4, ui->action_FileFolder5,
                          ui->action_FileFolder6, ui->action_FileFolder7};
    const QStringList& mruFolders = AQ()->mruFolders;
    // Folders follow the same slot scheme as the files, but their paths are shown unchanged, with
    // no tag.
    for (int i = 0; i < 8; ++i) {
        folders[i]->setVisible(i < mruFolders.size());
        if (i < mruFolders.size()) folders[i]->setText(mruFolders[i]);
    }
    ui->menu_FileRecentFolder->setEnabled(!mruFolders.isEmpty());
}

// Mostly a table: the commands that need only a canvas use Yes, while undo, redo, the clipboard
// items, trimming and the text update ask for more. Paste asks the program-wide manager for a
// clipboard, but as its rule runs in the second pass it still needs an active canvas.
void MainWindow::updateEditMenu()
{
    TMenuState s = StateOf(this);
    ApplyRows(
        m_ui, s,
        {
            {A::action_EditUndo, kDisable, [](TMenuState& s) { return s.canvas->CanUndo(); }, nullptr},
            {A::action_EditRedo, kDisable, [](TMenuState& s) { return s.canvas->CanRedo(); }, nullptr},
            {A::action_EditCut, kDisable, [](TMenuState& s) { return s.engine->CanEditCut(false); }, nullptr},
            {A::action_EditCopy, kDisable, [](TMenuState& s) { return s.engine->CanEditCopy(); }, nullptr},
            {A::action_EditCopyMerged, kDisable, Yes, nullptr},
            {A::action_EditPaste, kDisable, [](TMenuState&) { return AM()->HasClipboard(); }, nullptr},
            {A::action_EditTrimming, kDisable,
             [](TMenuState& s) { return s.select && s.select->ants.Enabled(); }, nullptr},
            {A::action_EditResolution, kDisable, Yes, nullptr},
            {A::action_EditResize, kDisable, Yes, nullptr},
            {A::action_EditExpansion, kDisable, Yes, nullptr},
            {A::action_EditRotateLeft, kDisable, Yes, nullptr},
            {A::action_EditRotateRight, kDisable, Yes, nullptr},
            {A::action_EditMirror, kDisable, Yes, nullptr},
            {A::action_EditUpdateText, kDisable, [](TMenuState& s) { return s.engine->IncludeTextLayer(); },
             nullptr},
            {A::action_Edit8bit, kDisable | kHide, Yes, [](TMenuState& s) { return s.engine->LC8(); }},
            {A::action_Edit16bit, kDisable | kHide, Yes, [](TMenuState& s) { return s.engine->LC16(); }},
        });
    // Both gamma switches are static settings of CDovid and not part of a canvas, so they are set
    // outside the table and their ticks are right with no canvas open.
    m_ui->action_EditDrawGamma->setVisible(false);
    m_ui->action_EditDrawGamma->setChecked(CDovid::DrawGamma());
    m_ui->action_EditLayerGamma->setVisible(false);
    m_ui->action_EditLayerGamma->setChecked(CDovid::LayerGamma());
}

// Runs in two stages. The table sets the items that one predicate can decide and greys the rest;
// the code after it then enables those that depend on several facts about the active layer. The
// order matters: running the table last would grey out again what the second stage has enabled.
void MainWindow::updateLayerMenu()
{
    TMenuState s = StateOf(this);
    // Captures nothing, so it converts to the function pointer that a row expects and can be
    // shared by the rows that add a layer.
    auto canAdd = [](TMenuState& s) { return s.engine->CanAddLayer(); };
    ApplyRows(
        m_ui, s,
        {
            {A::action_LayerAdd1, kDisable, canAdd, nullptr},
            {A::action_LayerAddDensity, kDisable, canAdd, nullptr},
            {A::action_LayerAddARGB, kDisable, canAdd, nullptr},
            {A::action_LayerAddPen, kDisable | kHide, canAdd, nullptr},
            {A::action_LayerAddAdjust, kDisable | kHide, canAdd, nullptr},
            {A::action_LayerAddVector, kDisable | kHide, canAdd, nullptr},
            {A::action_LayerAddFolder, kDisable, canAdd, nullptr},
            {A::action_LayerAddMask, kDisable, canAdd, nullptr},
            {A::action_LayerAddStencil, kDisable, canAdd, nullptr},
            {A::action_LayerDuplicate, kDisable, [](TMenuState& s) { return s.engine->CanDuplicateLayer(); },
             nullptr},
            {A::action_LayerMerge, kDisable, [](TMenuState& s) { return s.engine->CanMergeDownLayer(); },
             nullptr},
            {A::action_LayerMergeAll, kDisable, [](TMenuState& s) { return s.engine->LayerCount() >= 2; },
             nullptr},
            {A::action_LayerMergeFolder, kDisable, [](TMenuState& s) { return s.engine->CanMergeFolder(); },
             nullptr},
            {A::action_LayerCombineInFolder, kDisable,
             [](TMenuState& s) { return s.engine->CanCombineInFolder(); }, nullptr},
            {A::action_LayerRemove, kDisable, [](TMenuState& s) { return s.engine->CanRemoveLayer(); },
             nullptr},
            {A::action_LayerAddLM, kDisable | kHide,
             [](TMenuState& s) { return CanEventLayerAddLM(s.event); }, nullptr},
            {A::action_LayerRemoveLM, kDisable | kHide,
             [](TMenuState& s) { return CanEventLayerRemoveLM(s.event); }, nullptr},
            {A::action_LayerApplyLM, kDisable | kHide,
             [](TMenuState& s) { return CanEventLayerApplyLM(s.event); }, nullptr},
            {A::action_LayerEnableLM, kDisable | kHide,
             [](TMenuState& s) { return CanEventLayerEnableLM(s.event); },
             [](TMenuState& s) { return s.layer && s.layer->MergeMask(); }},
            {A::action_LayerConvert1, kDisable,
             [](TMenuState& s) { return CanEventLayerConvertMono(s.event); }, nullptr},
            {A::action_LayerConvertDensity, kDisable,
             [](TMenuState& s) { return CanEventLayerConvertDensity(s.event); }, nullptr},
            {A::action_LayerConvertARGB, kDisable,
             [](TMenuState& s) { return CanEventLayerConvertARGB(s.event); }, nullptr},
            {A::action_LayerConvertMask, kDisable, nullptr, nullptr},
            {A::action_LayerConvertStencil, kDisable, nullptr, nullptr},
            {A::action_LayerVisible, kDisable, Yes,
             [](TMenuState& s) { return s.layer && s.layer->Visible(); }},
            {A::action_LayerProtectAlpha, kDisable,
             [](TMenuState& s) { return s.layer && (s.layer->Is32Bpp() || s.layer->Is64Bpp()); },
             [](TMenuState& s) { return s.layer && s.layer->ProtectAlpha(); }},
            {A::action_LayerClipping, kDisable,
             [](TMenuState& s) {
                 // A document without layers passes -1 instead of the active index, so the engine
                 // is not handed an index that names no layer.
                 return s.engine->CanClippingLayer(s.engine->LayerCount() > 0 ? s.engine->ActiveIndex() : -1);
             },
             [](TMenuState& s) { return s.layer && s.layer->Clipping(); }},
            {A::action_LayerLock, kDisable, Yes, [](TMenuState& s) { return s.layer && s.layer->Locked(); }},
            {A::action_LayerDraft, kDisable, Yes, [](TMenuState& s) { return s.layer && s.layer->Draft(); }},
            {A::action_LayerPropDialog, kDisable, Yes, nullptr},
            {A::action_LayerVertically, kDisable, [](TMenuState& s) { return CanEventLayerFlip(s.event); },
             nullptr},
            {A::action_LayerHorizontally, kDisable, [](TMenuState& s) { return CanEventLayerFlip(s.event); },
             nullptr},
            {A::action_LayerClear, kDisable, [](TMenuState& s) { return s.engine->CanClearLayer(); },
             nullptr},
            {A::action_LayerClearThrough, kDisable,
             [](TMenuState& s) { return s.engine->CanClearThroughLayer(); }, nullptr},
            {A::action_LayerFill, kDisable, [](TMenuState& s) { return s.engine->CanFillLayer(); }, nullptr},
            {A::action_LayerRotateDeg, kDisable, nullptr, nullptr},
            {A::action_LayerMaterialProperty, kDisable, nullptr, nullptr},
            {A::action_LayerMaterialDivide, kDisable, nullptr, nullptr},
            {A::action_LayerAddKoma, kDisable, nullptr, nullptr},
            {A::action_LayerRasterizeMaterial, kDisable, nullptr, nullptr},
            {A::action_LayerAlign, kDisable,
             [](TMenuState& s) { return VormelFilter::LayerAlign_Enabled(s.canvas); }, nullptr},
            {A::action_LayerMoveOfs, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign0, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign1, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign2, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign3, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign4, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign5, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign6, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign7, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
            {A::action_LayerAlign8, kDisable, [](TMenuState& s) { return s.MoveAlign(); }, nullptr},
        });
    // Greyed and hidden before the canvas test, so this also holds when the function returns early
    // below.
    m_ui->action_LayerConvertLC8->setEnabled(false);
    m_ui->action_LayerConvertLC8->setVisible(false);
    m_ui->action_LayerConvertLC16->setEnabled(false);
    m_ui->action_LayerConvertLC16->setVisible(false);
    if (!s.canvas) return;
    // The two conversions are offered as a pair: if just one of them is possible, for example lc8
    // true and lc16 false, both items are enabled, and the ticks tell which form the layer has
    // now.
    const bool lc8 = CanEventLayerConvertLC8(s.event), lc16 = CanEventLayerConvertLC16(s.event);
    m_ui->action_LayerConvertLC8->setEnabled(lc8 || lc16);
    m_ui->action_LayerConvertLC16->setEnabled(lc8 || lc16);
    // The null test is needed because the two guards are given the event and not the layer, so
    // their answer does not prove here that layer is set.
    if ((lc8 || lc16) && s.layer) {
        m_ui->action_LayerConvertLC8->setChecked(s.layer->LC8());
        m_ui->action_LayerConvertLC16->setChecked(s.layer->LC16());
    }
    // The mask and stencil conversions have no rule in the table and are enabled only here, for a
    // layer with 8 bits per pixel.
    if (s.layer && s.layer->Is8Bpp()) {
        // Both ticks are cleared first, so an 8-bit layer that is not masking shows neither and
        // keeps no tick from the layer that was active before.
        for (QAction* a : {m_ui->action_LayerConvertMask, m_ui->action_LayerConvertStencil}) {
            a->setEnabled(true);
            a->setChecked(false);
        }
        // Only a masking layer has a kind to show, so its ticks are read inside this test.
        if (s.layer->Masking()) {
            m_ui->action_LayerConvertMask->setChecked(s.layer->MaskingTypeMask());
            m_ui->action_LayerConvertStencil->setChecked(s.layer->MaskingTypeStencil());
        }
    }
    // These five items were greyed by the table. A bitmap layer can enable any of them, a text
    // layer only the rotation, and other layers leave them grey.
    if (s.Bitmap()) {
        // Rotating a bitmap layer needs a selection without content and fewer than two selected
        // layers. An enabled ants flag alone does not block it, since SelectionEmpty looks at the
        // tiles. The layers are counted only if the selection is empty.
        m_ui->action_LayerRotateDeg->setEnabled(s.SelectionEmpty() && s.SelectedLayers() < 2);
        // CanMaterialOp answers through its two arguments: the first decides the property item,
        // the second the divide item.
        bool first = false, second = false;
        s.engine->CanMaterialOp(first, second);
        m_ui->action_LayerMaterialProperty->setEnabled(first);
        m_ui->action_LayerMaterialDivide->setEnabled(second);
        m_ui->action_LayerAddKoma->setEnabled(!s.layer->Locked());
        m_ui->action_LayerRasterizeMaterial->setEnabled(s.layer->Overlay().Exists());
    } else if (s.layer && s.layer->IsText()) {
        // For a text layer neither the selection nor the number of selected layers is considered.
        m_ui->action_LayerRotateDeg->setEnabled(true);
    }
}

// Turns the whole menu off first and then, with a canvas, turns on what MainMisc::FilterEnabled
// allows. A filter is therefore decided in one place by its index, and the same test serves its
// own item and the "last filter" item.
void MainWindow::updateFilterMenu()
{
    MainWindowForm* ui = m_ui;
    ui->action_FilterLast->setEnabled(false);
    // Put back to the bare label on each refresh, so the name of an earlier filter does not stay
    // when there is no canvas or no last filter.
    ui->action_FilterLast->setText(Trans_StrMenuLayer(86));
    // A filter added to the menu belongs in this list and in the indexed table below: this one
    // greys it without a canvas, the table enables it with one. The last five entries have no
    // index, so they stay grey.
    for (QAction* a : {ui->action_FilterLevel,
                       ui->action_FilterBright,
                       ui->action_FilterHue,
                       ui->action_FilterToneCurve,
                       ui->action_FilterPoster,
                       ui->action_FilterGradMap,
                       ui->action_FilterNegaPosi,
                       ui->action_FilterMonoY,
                       ui->action_FilterMonoRGB,
                       ui->action_FilterChannelOp,
                       ui->action_FilterChromaticAberration,
                       ui->action_FilterUnsharpMask,
                       ui->action_FilterGauss,
                       ui->action_FilterMotionBlur,
                       ui->action_FilterLensBlur,
                       ui->action_FilterMosaic,
                       ui->action_FilterExtract,
                       ui->action_FilterCloud,
                       ui->action_FilterSand,
                       ui->action_FilterWagara,
                       ui->action_FilterNoise,
                       ui->action_FilterLineConcent,
                       ui->action_FilterLineRyusen,
                       ui->action_FilterLineUrchin,
                       ui->action_FilterColorBalance,
                       ui->action_FilterMedian,
                       ui->action_FilterSwirl,
                       ui->action_FilterWave,
                       ui->action_FilterFullSize})
        a->setEnabled(false);
    ui->action_FilterKFLDialog->setEnabled(false);
    ui->action_FilterKFLDialog->setVisible(false);
    // The sub-menu is hidden through its menuAction(), which is the entry that stands for it in
    // the parent menu. The other hidden items include the five filters without an index.
    for (QAction* a :
         {ui->action_FilterKFLStore, ui->menu_FilterKFL->menuAction(), ui->action_FilterColorBalance,
          ui->action_FilterMedian, ui->action_FilterSwirl, ui->action_FilterWave, ui->action_FilterFullSize})
        a->setVisible(false);
    // From here on a canvas exists. Without one the menu stays as set above, completely grey.
    if (!AC()) return;
    // Each remembered filter's item by its index; the others have none and stay off.
    const std::pair<QAction*, int> indexed[] = {
        {ui->action_FilterLevel, FilterIndexLevel},
        {ui->action_FilterBright, FilterIndexBright},
        {ui->action_FilterHue, FilterIndexHue},
        {ui->action_FilterToneCurve, FilterIndexToneCurve},
        {ui->action_FilterPoster, FilterIndexPoster},
        {ui->action_FilterGradMap, FilterIndexGradMap},
        {ui->action_FilterNegaPosi, FilterIndexNegaPosi},
        {ui->action_FilterMonoY, FilterIndexMonoY},
        {ui->action_FilterMonoRGB, FilterIndexMonoRGB},
        {ui->action_FilterChannelOp, FilterIndexChannelOp},
        {ui->action_FilterChromaticAberration, FilterIndexChromaticAberration},
        {ui->action_FilterUnsharpMask, FilterIndexUnsharpMask},
        {ui->action_FilterGauss, FilterIndexGauss},
        {ui->action_FilterMotionBlur, FilterIndexMotionBlur},
        {ui->action_FilterLensBlur, FilterIndexLensBlur},
        {ui->action_FilterMosaic, FilterIndexMosaic},
        {ui->action_FilterExtract, FilterIndexLineExtract},
        {ui->action_FilterCloud, FilterIndexCloud},
        {ui->action_FilterSand, FilterIndexSand},
        {ui->action_FilterWagara, FilterIndexWagara},
        {ui->action_FilterNoise, FilterIndexNoise},
        {ui->action_FilterLineConcent, FilterIndexLineConcent},
        {ui->action_FilterLineRyusen, FilterIndexLineRyusen},
        {ui->action_FilterLineUrchin, FilterIndexLineUrchin},
    };
    for (const auto& [action, index] : indexed)
        action->setEnabled(MainMisc::FilterEnabled(index));
    // The same test as for the filter's own item, so repeating the last filter is refused whenever
    // choosing it directly would be.
    ui->action_FilterLast->setEnabled(MainMisc::FilterEnabled(m_lastFilterIndex));
    // Depends only on a filter having been remembered, not on its being enabled, so a greyed item
    // still names the filter it would repeat.
    if (m_lastFilterIndex != FilterIndexNone)
        ui->action_FilterLast->setText(Trans_StrMenuLayer(86) + QStringLiteral(" -> ") +
                                       MainMisc::FilterName(m_lastFilterIndex));
}

// Most rules rest on SelectionPresent, whose tile scan is cached in the state, so the table costs
// at most one scan however many rows ask. The highlight and ants items show a program setting and
// are ticked after the table, with or without a canvas.
void MainWindow::updateSelectMenu()
{
    TMenuState s = StateOf(this);
    auto present = [](TMenuState& s) { return s.SelectionPresent(); };
    ApplyRows(
        m_ui, s,
        {
            {A::action_SelectAll, kDisable, Yes, nullptr},
            {A::action_SelectDeselect, kDisable, present, nullptr},
            {A::action_SelectInverse, kDisable, present, nullptr},
            {A::action_SelectExpand, kDisable, present, nullptr},
            {A::action_SelectContract, kDisable, present, nullptr},
            {A::action_SelectGauss, kDisable, present, nullptr},
            {A::action_SelectRectize, kDisable,
             [](TMenuState& s) { return s.SelectionPresent() && s.select->type != CDovidSelect::TypeRect; },
             nullptr},
            {A::action_SelectFromOpacity, kDisable,
             [](TMenuState& s) {
                 // A bitmap layer must have at least one coloured tile to give a selection. A
                 // folder is accepted without looking into it, and other layers or a null layer
                 // give false.
                 return s.Bitmap() ? s.layer->SomeTileColored() : (s.layer && s.layer->IsFolder());
             },
             nullptr},
            {A::action_SelectFromBrightness, kDisable,
             [](TMenuState& s) {
                 // The same condition as for selecting from opacity; the two should be changed
                 // together.
                 return s.Bitmap() ? s.layer->SomeTileColored() : (s.layer && s.layer->IsFolder());
             },
             nullptr},
            {A::action_SelectFore, kDisable, Yes, nullptr},
            {A::action_SelectTransform, kDisable,
             [](TMenuState& s) {
                 // Stays enabled while a transform is already running, shown by a non-zero mode,
                 // even if a new one could not begin. The free and mesh items lack this second
                 // half and follow BeginTransform alone.
                 return s.BeginTransform() || s.canvas->View()->Floating()->TransformMode() != 0;
             },
             nullptr},
            {A::action_SelectFree, kDisable, [](TMenuState& s) { return s.BeginTransform(); }, nullptr},
            {A::action_SelectMesh, kDisable, [](TMenuState& s) { return s.BeginTransform(); }, nullptr},
            {A::action_SelectBorder, kDisable,
             [](TMenuState& s) { return s.Bitmap() && s.SelectionPresent(); }, nullptr},
            {A::action_SelectHighlight, kEnable, nullptr, nullptr},
        });
    // One setting drives two ticks: 1 is ants, 2 is highlight, 3 is both, and other values tick
    // neither. With 3, for instance, both comparisons below succeed.
    const int m = AM()->System()->selectMode;
    m_ui->action_SelectHighlight->setChecked(m == 2 || m == 3);
    m_ui->action_SelectAnts->setChecked(m == 1 || m == 3);
}

// Combines two sources: the ruler, which belongs to the program and is read even without a canvas,
// and the saved snaps, which belong to the active engine. Unlike the other refreshes it also
// writes program state, namely the ruler's view centre at the end.
void MainWindow::updateSnapMenu()
{
    TMenuState s = StateOf(this);
    MainWindowForm* ui = m_ui;
    CDovidAlign* ruler = AM()->Align();
    // Used as an index into the list below, so the items must stand in the order of the ruler's
    // brush values.
    const int kind = int(ruler->brush);
    QAction* kinds[] = {ui->action_SnapOff,   ui->action_SnapParallel, ui->action_SnapCrisscross,
                        ui->action_SnapFour,  ui->action_SnapRadial,   ui->action_SnapCircle,
                        ui->action_SnapCurve, ui->action_Snap3D,       ui->action_SnapGrid,
                        ui->action_SnapGuide};
    // Ticks exactly the item whose position equals the kind: for kind 4 that is action_SnapRadial.
    // A value outside 0 to 9 would tick none.
    for (int i = 0; i < 10; ++i)
        kinds[i]->setChecked(kind == i);
    const bool canvas = s.canvas != nullptr;
    ui->action_SnapAdd3D->setEnabled(canvas);
    // Drawing along the ruler needs the curve kind, a curve that has points, and a bitmap layer to
    // draw on.
    const bool draw = canvas && kind == CDovidAlign::BrushCurveValue && !ruler->curve.empty() && s.Bitmap();
    ui->action_SnapDraw->setEnabled(draw);
    ui->action_SnapDrawFade->setEnabled(draw);
    // Kinds 1, 3, 4, 5 and 6 are, by their place in the list above, parallel, four, radial, circle
    // and curve. The others have nothing to adjust or save here, and both commands are also
    // refused while ruler->setting is true.
    const bool settings = (kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 6) && !ruler->setting;
    ui->action_SnapSettings->setEnabled(canvas && settings);
    ui->action_SnapSave->setEnabled(canvas && settings);
    QAction* saved[] = {ui->action_Snap0, ui->action_Snap1, ui->action_Snap2, ui->action_Snap3,
                        ui->action_Snap4, ui->action_Snap5, ui->action_Snap6, ui->action_Snap7,
                        ui->action_Snap8, ui->action_Snap9};
    // All ten slots are hidden before the canvas test, so snaps of a canvas that was active
    // earlier do not linger after a switch or a close.
    for (QAction* a : saved)
        a->setVisible(false);
    ui->action_SnapEdit->setEnabled(false);
    if (!canvas) return;
    const std::vector<CSnapData>& snaps = s.engine->snaps;
    // Limited by the slots as well as by the snaps: 12 saved snaps fill the 10 slots and 3 fill
    // the first three.
    const int shown = std::min(int(snaps.size()), int(std::size(saved)));
    for (int i = 0; i < shown; ++i) {
        saved[i]->setText(MainMisc::SnapString(snaps[size_t(i)]));
        saved[i]->setVisible(true);
    }
    // Looks at the whole list and not at the slots, so one saved snap is enough to open the
    // editor.
    ui->action_SnapEdit->setEnabled(!snaps.empty());
    double cx = 0, cy = 0;
    s.canvas->View()->GetViewCenter(cx, cy);
    // The ruler receives the current view centre in whole pixels. The cast cuts the fraction off,
    // so 100.7 becomes 100. As updateMenus calls this function, the value is renewed before a
    // shortcut too, not just when the menu opens.
    ruler->viewCenter = CVector2<int32_t>{int32_t(cx), int32_t(cy)};
}

// Reads the colour dock, the palette and the tool control, none of which needs a canvas. The dock
// and the palette may be missing, so each use of them is guarded and falls back to an unticked or
// greyed item.
void MainWindow::updateColorMenu()
{
    MainWindowForm* ui = m_ui;
    const CDovidControl* control = AM()->Control();
    // -1 when there is no dock or no picker. It matches none of the types 0 to 2, so no picker
    // item is ticked.
    const int type = m_color && m_color->picker ? m_color->picker->Type() : -1;
    ui->action_ColorBar->setChecked(type == 0);
    ui->action_ColorWheel->setChecked(type == 1);
    ui->action_ColorWheel2->setChecked(type == 2);
    ui->action_ColorFixTriangle->setChecked(m_color && m_color->picker &&
                                            m_color->picker->Model().FixTriangle());
    // The setting applies to picker type 2 alone. Its tick is still shown for other types, on a
    // greyed item.
    ui->action_ColorFixTriangle->setEnabled(type == 2);
    ui->action_ColorTrans->setChecked(control->TransparentFore());
    // Swapping is refused while the foreground is transparent.
    ui->action_ColorSwap->setEnabled(!control->TransparentFore());
    ui->action_ColorSelectedPalette->setEnabled(AC() != nullptr);
    ui->action_ColorSelectedPalette->setVisible(false);
    // Clearing and both exports share one condition: a palette that has something to clear.
    const bool any = m_palette && m_palette->canClearPalette();
    for (QAction* a :
         {ui->action_ColorClearPalette, ui->action_ColorExportPalette, ui->action_ColorExportACO})
        a->setEnabled(any);
    ui->action_ColorImportPalette->setEnabled(true);
    ui->action_ColorImportACO->setEnabled(true);
    // A display factor above 1.0 counts as large; exactly 1.0 is the normal size.
    ui->action_ColorLargePalette->setChecked(m_palette && m_palette->list->model.ShowMul() > 1.0);
    ui->action_ColorLockPalette->setChecked(m_palette && m_palette->list->model.Locked());
    // Greyed while the gradient dialog is open, so the command cannot be given a second time.
    ui->action_ColorGradEdit->setEnabled(!DialogGradVisible());
}

// Works from the brush list of the dock, which may not exist. The fallbacks n = 0 and i = 0 are
// chosen so that the comparisons below come out false and the items that need a list are greyed
// without further tests.
void MainWindow::updateBrushMenu()
{
    MainWindowForm* ui = m_ui;
    WidgetBrush* dock = Man()->Brush();
    WidgetBrushList* list = dock ? dock->List() : nullptr;
    const int n = list && list->ShownList() ? int(list->ShownList()->size()) : 0;
    const int i = list ? list->ActiveIndex(list->Slot()) : 0;
    // List type 1 blocks adding, importing and removing; adding a group and duplicating go further
    // and ask for type 0.
    const bool found = list && list->GetListType() == 1;
    // With three brushes, index 0 offers only next, index 1 both, and index 2 only previous. The
    // test for n > 1 turns both off for a single brush.
    ui->action_BrushPrev->setEnabled(i != 0 && n > 1);
    ui->action_BrushNext->setEnabled(i < n - 1 && n > 1);
    // Besides a suitable list, the current tool has to be a brush pen.
    const bool add = list && AM()->Tool()->IsBrushPen() && !found;
    for (QAction* a : {ui->action_BrushAdd, ui->action_BrushAddMaterial, ui->action_BrushAddScript,
                       ui->action_BrushImport})
        a->setEnabled(add);
    ui->action_BrushExportAll->setEnabled(false);
    ui->action_BrushExportAll->setVisible(false);
    // Needs more than one brush in the shown list, so the last one cannot be removed from here.
    ui->action_BrushRemove->setEnabled(n > 1 && !found);
    ui->action_BrushAddGroup->setEnabled(list && list->GetListType() == 0);
    ui->action_BrushDuplicate->setEnabled(list && list->GetListType() == 0);
    const CBrushInfo* brush = list ? list->activeBrush() : nullptr;
    const std::vector<double>& sizes = WidgetBrushSize::SizeList();
    // Takes the size list as ascending, with the smallest at the front and the largest at the
    // back. If it ran from 1 to 500, a brush at 500 would offer only the previous size and one at
    // 1 only the next.
    ui->action_BrushPrevSize->setEnabled(brush && !sizes.empty() && brush->curSize > sizes.front());
    ui->action_BrushNextSize->setEnabled(brush && !sizes.empty() && sizes.back() > brush->curSize);
    const CBrushProperty& p = AM()->Control()->BrushInfo()->property;
    // Takes the type from the list's active brush and the property from the control's brush info.
    // The item is grey when baseA and baseB are both -1; one value other than -1 is enough.
    ui->action_BrushInitBase->setEnabled(brush && p.ScriptBaseEnabled(int(brush->Type())) &&
                                         (p.baseA != -1 || p.baseB != -1));
    ui->action_BrushListSimple->setVisible(false);
    ui->action_BrushListSimple->setChecked(list && list->IsSimple());
    // The dialog pointer may be null, which counts as closed, like a dialog that exists but is
    // hidden.
    ui->action_BrushBS->setChecked(gDialogBS && gDialogBS->isVisible());
    ui->action_BrushEdit->setChecked(list && list->EditDialogVisible());
}

// Goes through the tools by index, so toolAction, toolVisible and NToolIndexOf must agree on the
// numbering from 0 to 18. It needs no canvas: the current tool and the settings belong to the
// program.
void MainWindow::updateToolMenu()
{
    const CDovidTool& t = *AM()->Tool();
    const CDovidSystem& sys = *AM()->System();
    m_ui->action_ToolLiquify->setVisible(false);
    const int current = NToolIndexOf(t, sys);
    for (int i = 0; i < 19; ++i) {
        if (i == 16) continue; // the divide tool's item is left alone
        QAction* a = toolAction(i);
        // A tool that toolVisible refuses has its item greyed, so its shortcut is refused along
        // with it.
        a->setEnabled(toolVisible(i));
        // A tool state of no index (the super ellipse) counts as index 0 but checks nothing.
        bool on = current == i;
        // Index 0 asks the tool itself and ignores the comparison, because current can be 0
        // without a brush pen being active.
        if (i == 0) on = t.IsBrushPen();
        a->setChecked(on);
    }
}

// Has three parts: switch off what depends on a canvas, switch it on again from the view and the
// engine if there is one, and finally show the program-wide settings, which apply in both cases.
void MainWindow::updateViewMenu()
{
    TMenuState s = StateOf(this);
    MainWindowForm* ui = m_ui;
    for (QAction* a :
         {ui->action_ViewZoomIn, ui->action_ViewZoomOut, ui->action_ViewZoomAdjust, ui->action_ViewZoom100,
          ui->action_ViewZoom200, ui->action_ViewFlip, ui->action_ViewFlipInit, ui->action_ViewRight,
          ui->action_ViewLeft, ui->action_ViewActiveLayer, ui->action_ViewCMS, ui->action_ViewCMSProof,
          ui->action_ViewCMSSettings, ui->action_ViewBG, ui->menu_ViewGuidesEdit->menuAction(),
          ui->action_ViewComicShow, ui->action_ViewComicSettings})
        a->setEnabled(false);
    // These three also lose their tick, because it describes the canvas and would otherwise
    // outlive it.
    for (QAction* a : {ui->action_ViewGray, ui->action_ViewTrans, ui->action_ViewCheckerDark}) {
        a->setEnabled(false);
        a->setChecked(false);
    }
    const CDovidSystem& sys = *AM()->System();
    if (s.canvas) {
        const CDovidViewInfo* info = s.canvas->View()->Info();
        // Items that need only a canvas are enabled together here; those with a further condition
        // follow one by one.
        for (QAction* a : {ui->action_ViewZoomIn, ui->action_ViewZoomOut, ui->action_ViewZoomAdjust,
                           ui->action_ViewFlip, ui->action_ViewRight, ui->action_ViewLeft,
                           ui->action_ViewCMSSettings, ui->action_ViewComicSettings, ui->action_ViewBG,
                           ui->menu_ViewGuidesEdit->menuAction(), ui->action_ViewGuidesAdd,
                           ui->action_ViewActiveLayer, ui->action_ViewGray, ui->action_ViewTrans})
            a->setEnabled(true);
        // An exact comparison: at a zoom of 1.0 the 100 percent item is grey because it would
        // change nothing, while at 1.01 it is available.
        ui->action_ViewZoom100->setEnabled(info->Zoom() != 1.0);
        ui->action_ViewZoom200->setEnabled(info->Zoom() != 2.0);
        ui->action_ViewFlip->setChecked(info->UseMirror());
        // Offered if there is something to reset: a rotation, a mirrored view or both.
        ui->action_ViewFlipInit->setEnabled(info->Rot() != 0.0 || info->UseMirror());
        ui->action_ViewActiveLayer->setChecked(s.engine->SoloMode());
        CDovidEngine* e = s.engine;
        ui->action_ViewComicShow->setEnabled(e->comicGuide.inUse);
        ui->action_ViewComicShow->setChecked(e->comicGuide.visible);
        // The colour management object can be null, so each of the four uses tests it first, and
        // the items are then grey and unticked.
        CDovidEngineCMS* cms = e->CMS();
        ui->action_ViewCMS->setEnabled(cms && cms->CanTransformDisp());
        ui->action_ViewCMS->setChecked(cms && cms->Enabled());
        // Soft proofing needs colour management switched on as well as a usable CMYK transform, so
        // switching it off greys this item too.
        ui->action_ViewCMSProof->setEnabled(cms && cms->Enabled() && cms->CanTransformCMYK());
        ui->action_ViewCMSProof->setChecked(cms && cms->CMYKSoftProof());
        ui->action_ViewGray->setChecked(e->GreyView());
        ui->action_ViewTrans->setChecked(e->CheckerBG());
        // The dark variant has a meaning only while the checker background is shown.
        ui->action_ViewCheckerDark->setEnabled(e->CheckerBG());
        ui->action_ViewCheckerDark->setChecked(e->CheckerDark());
        ui->action_ViewGuidesClear->setEnabled(!e->guides.empty());
    }
    ui->action_ViewGrid->setChecked(sys.grid.Enabled());
    ui->action_ViewPixelGrid->setChecked(sys.grid.PixelGrid());
    // One value drives two opposite ticks, so exactly one of response and performance is ticked.
    ui->action_ViewPriorityResponse->setChecked(sys.viewDelay != 0);
    ui->action_ViewPriorityPerformance->setChecked(sys.viewDelay == 0);
    // The items and the delays in steps are paired by position. A stored delay of 40 ticks the
    // second item, and a value that is not in the list ticks none. The tick is kept while
    // performance mode greys all three.
    QAction* ms[] = {ui->action_ViewPriorityMs0, ui->action_ViewPriorityMs1, ui->action_ViewPriorityMs2};
    const uint64_t steps[] = {20, 40, 80};
    for (int i = 0; i < 3; ++i) {
        ms[i]->setEnabled(sys.viewDelay != 0);
        ms[i]->setChecked(sys.viewDelayMs == steps[i]);
    }
    ui->action_ViewRuler->setChecked(sys.rulerShown != 0);
    ui->action_ViewGuides->setChecked(sys.guidesShown != 0);
    ui->action_ViewBrushSize->setChecked(sys.brushSizeShown != 0);
    // Hiding the cursor can be chosen only while the brush size is shown.
    ui->action_ViewHideBrushCursor->setEnabled(sys.brushSizeShown != 0);
    ui->action_ViewHideBrushCursor->setChecked(hideBrushCursor());
    // The unit is one number, 0 for cm, 1 for inch and 2 for pixel, so at most one of the three is
    // ticked.
    ui->action_ViewRulerCm->setChecked(sys.rulerUnit == 0);
    ui->action_ViewRulerInch->setChecked(sys.rulerUnit == 1);
    ui->action_ViewRulerPixel->setChecked(sys.rulerUnit == 2);
}

// Opens up in stages. Without a canvas only the onion settings are available; with one, the mode
// switch and the timeline items follow; the onion items come last, when animation is enabled for
// that engine. Each early return leaves the later items greyed by the reset at the top.
void MainWindow::updateAnimeMenu()
{
    TMenuState s = StateOf(this);
    MainWindowForm* ui = m_ui;
    QAction* onion[] = {
        ui->action_AnimeOnionNextPrev, ui->action_AnimeOnionNextPrevLoop, ui->action_AnimeOnionNum1,
        ui->action_AnimeOnionNum2,     ui->action_AnimeOnionNum3,         ui->action_AnimeOnionBase,
        ui->action_AnimeOnionFirst,    ui->action_AnimeOnionLast,         ui->action_AnimeOnionBright,
        ui->action_AnimeOnionOpacity,  ui->action_AnimeOnionColor,        ui->action_AnimeOnionUpper,
        ui->action_AnimeOnionLower,    ui->action_AnimeOnionPlay};
    ui->action_AnimeMode->setEnabled(false);
    for (QAction* a : onion)
        a->setEnabled(false);
    ui->action_AnimeTimeline->setEnabled(false);
    ui->action_AnimeTimelineSettings->setEnabled(false);
    ui->action_AnimeOnionSettings->setEnabled(true);
    ui->action_AnimeTimeline->setVisible(false);
    ui->action_AnimeTimelineSettings->setVisible(false);
    if (!s.canvas) return;
    const CDovidEngineAnimation* anime = s.engine->Animation();
    ui->action_AnimeMode->setEnabled(true);
    ui->action_AnimeTimeline->setEnabled(true);
    ui->action_AnimeTimelineSettings->setEnabled(true);
    // The mode ticks are set before the test for animation, so the greyed items still show which
    // mode is stored.
    const int mode = anime->OnionMode();
    ui->action_AnimeOnionBright->setChecked(mode == 0);
    ui->action_AnimeOnionOpacity->setChecked(mode == 1);
    ui->action_AnimeOnionColor->setChecked(mode == 2);
    // First and last are two sides of one program setting, so exactly one of them is ticked.
    const bool first = AM()->System()->onionBeneath != 0;
    ui->action_AnimeOnionFirst->setChecked(first);
    ui->action_AnimeOnionLast->setChecked(!first);
    ui->action_AnimeMode->setChecked(anime->Enabled());
    if (!anime->Enabled()) return;
    // For items whose enabling and tick are decided together; reaching this point already means
    // that they are enabled.
    auto both = [](QAction* a, bool on) {
        a->setEnabled(true);
        a->setChecked(on);
    };
    both(ui->action_AnimeOnionBase, anime->FirstFrameAlways());
    both(ui->action_AnimeOnionNextPrev, anime->ShowOnion());
    both(ui->action_AnimeOnionNextPrevLoop, anime->LoopOnion());
    both(ui->action_AnimeOnionNum1, anime->OnionNum() == 1);
    both(ui->action_AnimeOnionNum2, anime->OnionNum() == 2);
    both(ui->action_AnimeOnionNum3, anime->OnionNum() == 3);
    both(ui->action_AnimeOnionPlay, gDialogOnionPlay && gDialogOnionPlay->isVisible());
    // Only enabled here, as their ticks were set above, before the test for animation.
    for (QAction* a : {ui->action_AnimeOnionFirst, ui->action_AnimeOnionLast, ui->action_AnimeOnionBright,
                       ui->action_AnimeOnionOpacity, ui->action_AnimeOnionColor})
        a->setEnabled(true);
    // Moving up or down between frames needs at least two of them.
    const bool frames = anime->GetFrameLayerIndex().size() >= 2;
    ui->action_AnimeOnionUpper->setEnabled(frames);
    ui->action_AnimeOnionLower->setEnabled(frames);
}

void MainWindow::updateProjectMenu() {}

// Reports what is on screen now, asking the docks, the tiled canvas dialog, the status bar and the
// window itself instead of keeping its own record, so the ticks follow however a panel was opened
// or closed.
void MainWindow::updateWindowMenu()
{
    MainWindowForm* ui = m_ui;
    const bool canvas = AC() != nullptr;
    for (QAction* a : {ui->action_WindowProject, ui->action_WindowP0, ui->action_WindowP1})
        a->setVisible(false);
    // A new view needs a canvas to show and permission to create data.
    ui->action_WindowNewView->setEnabled(AM()->CanCreateData() && canvas);
    ui->action_WindowCanvasTiled->setEnabled(canvas);
    ui->action_WindowCanvasTiled->setChecked(gDialogCanvasTiled && gDialogCanvasTiled->isVisible());
    // While the panels are hidden as a group, the items for single panels are greyed, so one
    // cannot be toggled by itself.
    for (QAction* a : {ui->action_WindowInitialize, ui->action_WindowColor, ui->action_WindowColorHistory,
                       ui->action_WindowPalette, ui->action_WindowBrushPreview, ui->action_WindowBrushControl,
                       ui->action_WindowBrush, ui->action_WindowNavigator, ui->action_WindowLayer,
                       ui->action_WindowProject, ui->action_WindowReference, ui->action_WindowBrushSize})
        a->setEnabled(!m_panelsHidden);
    // The ten dock items in the docks' fixed order, each ticked while its dock shows.
    QAction* docks[] = {ui->action_WindowColor,        ui->action_WindowColorHistory,
                        ui->action_WindowPalette,      ui->action_WindowBrushPreview,
                        ui->action_WindowBrushControl, ui->action_WindowBrush,
                        ui->action_WindowNavigator,    ui->action_WindowLayer,
                        ui->action_WindowReference,    ui->action_WindowBrushSize};
    // Position i in the list is used as TDockId(i), so a change of order in one must be made in
    // the other, or an item would show the state of a different dock. A dock that does not exist
    // is shown unticked.
    for (int i = 0; i < int(std::size(docks)); ++i) {
        const QDockWidget* dock = dockOf(TDockId(i));
        docks[i]->setChecked(dock && dock->isVisible());
    }
    // QMainWindow::statusBar() creates an empty bar if the window has none, so this refresh can
    // bring one into being.
    ui->action_WindowStatus->setChecked(statusBar() && statusBar()->isVisible());
    ui->action_WindowFull->setChecked(isFullScreen());
}

// Gathers switches that hold for the whole program, partly from the system settings and partly
// from global flags. Only the parent layer item depends on a canvas.
void MainWindow::updateHelpMenu()
{
    MainWindowForm* ui = m_ui;
    const CDovidSystem& sys = *AM()->System();
    // The whole debug sub-menu appears only when a debug dialog exists.
    ui->menu_HelpDebug->menuAction()->setVisible(GetDialogDebug() != nullptr);
    ui->action_HelpDebugUpdateRegion->setChecked(sys.debugUpdateFlash != 0);
    ui->action_HelpDebugEnableTileAllocator->setChecked(NFLAGS_enable_tile_alloc.load());
    ui->action_HelpDebugEnableImgHandle->setChecked(NFLAGS_enable_img_handle.load());
    // Reads the same setting as the response and performance items of the view menu, so the two
    // menus agree.
    ui->action_HelpDebugViewDelay->setChecked(sys.viewDelay != 0);
    ui->action_HelpImportOldSettings->setVisible(false);
    ui->action_HelpMT->setChecked(NMultiThread());
    ui->action_HelpBrushDirty->setChecked(CDovid::UpdateDirty());
    ui->action_HelpEventThread->setChecked(sys.eventThread != 0);
    // The language cannot be changed while a child window is open.
    ui->menu_HelpLanguage->setEnabled(!AQ()->hasOpenChild());
    // The order is that of m_languageIndex: 0 ticks the automatic choice, 2 Japanese, 13 Polish. A
    // new language has to be placed at its index, and the loop bound below raised.
    QAction* langs[] = {ui->action_HelpAuto,        ui->action_HelpEnglish,     ui->action_HelpJapanese,
                        ui->action_HelpChineseSimp, ui->action_HelpChineseTrad, ui->action_HelpKorean,
                        ui->action_HelpPortugues,   ui->action_HelpSpanish,     ui->action_HelpGerman,
                        ui->action_HelpFrench,      ui->action_HelpRussian,     ui->action_HelpHindi,
                        ui->action_HelpBengali,     ui->action_HelpPolish};
    for (int i = 0; i < 14; ++i)
        langs[i]->setChecked(m_languageIndex == i);
    // Hidden whatever their state. The three languages among them still take part in the loop
    // above, because leaving them out would shift the positions.
    for (QAction* a :
         {ui->action_HelpHindi, ui->action_HelpBengali, ui->action_HelpPolish, ui->action_HelpDebugDialog,
          ui->action_HelpDebugDialog2, ui->action_HelpBenchDialog, ui->action_HelpWintab})
        a->setVisible(false);
    ui->action_HelpWintab->setEnabled(sys.WintabEnabled());
    ui->action_HelpParentLayer->setEnabled(AC() != nullptr);
}

// The refresh that precedes a shortcut: the key may belong to a menu that was not opened, so its
// item could still show an old state. A menu that is missing from this list would have its
// shortcuts judged by stale items. Each call takes its own TMenuState, so nothing cached is
// carried from one menu to the next.
void MainWindow::updateMenus()
{
    updateFileMenu();
    updateEditMenu();
    updateLayerMenu();
    updateFilterMenu();
    updateSelectMenu();
    updateSnapMenu();
    updateColorMenu();
    updateBrushMenu();
    updateToolMenu();
    updateViewMenu();
    updateAnimeMenu();
    updateWindowMenu();
    updateHelpMenu();
}

// This slot and those like it below refresh just the menu that is about to open, which is enough
// for display; the full pass is left to updateMenus.
void MainWindow::onFileMenu()
{
    updateFileMenu();
}

void MainWindow::onEditMenu()
{
    updateEditMenu();
}

void MainWindow::onLayerMenu()
{
    updateLayerMenu();
}

void MainWindow::onFilterMenu()
{
    updateFilterMenu();
}

void MainWindow::onSelectMenu()
{
    updateSelectMenu();
}

// Opening this menu also hands the current view centre to the ruler, as a side effect of the
// refresh.
void MainWindow::onSnapMenu()
{
    updateSnapMenu();
}

void MainWindow::onColorMenu()
{
    updateColorMenu();
}

void MainWindow::onBrushMenu()
{
    updateBrushMenu();
}

void MainWindow::onViewMenu()
{
    updateViewMenu();
}

void MainWindow::onAnimeMenu()
{
    updateAnimeMenu();
}

void MainWindow::onProjectMenu() {}

void MainWindow::onToolMenu()
{
    updateToolMenu();
}

void MainWindow::onWindowMenu()
{
    updateWindowMenu();
}

void MainWindow::onHelpMenu()
{
    updateHelpMenu();
}

// Removing a filter-language filter is offered in its list's dialog, never from the sub-menu.
void MainWindow::onFilterKFLSubmenu()
{
    m_ui->action_FilterKFLDelete->setEnabled(false);
}

// An Alt press that opened a menu must not still count as held once the menu is gone.
void MainWindow::onMenuHide()
{
    // An open menu takes the keyboard, so the release of Alt can go to the menu and miss the
    // program's own record of held keys. Reporting the release here brings that record up to date,
    // also when the menu was opened with the mouse.
    KeyEventUp(uint64_t(Qt::Key_Alt));
}
