// The Layer menu's command slots, also run by the layer dock's buttons and menus. The engine commands
// record their own undo steps; the slots choose the guards and the refresh.
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_comic_panel.h"
#include "app/dialogs/dialog_layer_merge.h"
#include "app/dialogs/dialog_layer_move.h"
#include "app/dialogs/dialog_layer_rotate.h"
#include "app/docks/colour_history.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_add.h"
#include "engine/command/layer_convert.h"
#include "engine/command/layer_fill.h"
#include "engine/command/layer_flip.h"
#include "engine/command/layer_material.h"
#include "engine/command/layer_merge.h"
#include "engine/command/layer_move.h"
#include "engine/command/layer_order.h"
#include "engine/command/layer_property.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "vesk/core/key_state.h"

using namespace vesk;

namespace {

// The guard letters of each layer command (see MainWindow::runCommand); the structure changes carry Q so
// that they never run while the input thread still holds queued input.
enum class TLayerCommand : int {
    Structure,
    Flag,
    FlagVisible,
    Convert,
    Masking,
    Paint,
    Align,
    AlignDialog,
    Material,
    MaterialRasterize,
    Handler,
    Count
};

constexpr std::array<const char*, size_t(TLayerCommand::Count)> kLayerSteps = {
    "AQTGF", // Structure: duplicate, delete, merge, merge all, merge folder, combine in folder
    "AF",    // Flag: protect alpha, clipping, lock, draft
    "A",     // FlagVisible: what floats stays
    "AF",    // Convert
    "A",     // Masking: ends what floats itself, only for an 8-bit layer
    "TGFAW", // Paint: fill, clear, clear through, flip
    "AF",    // Align
    "AFK",   // AlignDialog
    "TGF",   // Material
    "AF",    // MaterialRasterize
    "F",     // Handler: rotate by degrees, divide material, add a comic panel
};

constexpr int kLayerRefresh = DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R;
constexpr int kStructureRefresh = DOVID_UPDATE_LAYER_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_NAVI_R;
constexpr int kPaintRefresh = DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD;

// The refresh after a fill or clear of the active layer, whose tiles and so the document's memory change.
void PaintRefresh(MainWindow* w, WidgetCanvas* c)
{
    w->dovidUpdate(kPaintRefresh);
    c->updateCanvasCaption();
}

// The refresh after a change of the layers: the list and navigator, then the active canvas's picture and
// caption.
void LayerRefresh(MainWindow* w)
{
    w->dovidUpdate(kLayerRefresh);
    if (WidgetCanvas* c = w->AC()) {
        c->onUpdateDirty();
        c->updateCanvasCaption();
    }
}

bool Layer(MainWindow* w, TLayerCommand kind, const std::function<void(WidgetCanvas*)>& work)
{
    return w->runCommand(kLayerSteps[size_t(kind)], work);
}

} // namespace

void MainWindow::onLayerAddARGB()
{
    MainMisc::OnLayerAdd(LayerAddColor, false);
}

void MainWindow::onLayerAddDensity()
{
    MainMisc::OnLayerAdd(LayerAddDensity, false);
}

void MainWindow::onLayerAdd1()
{
    MainMisc::OnLayerAdd(LayerAdd1, false);
}

void MainWindow::onLayerAddPen()
{
    MainMisc::OnLayerAdd(LayerAddPen, false);
}

void MainWindow::onLayerAddAdjust()
{
    MainMisc::OnLayerAdd(LayerAddAdjust, false);
}

void MainWindow::onLayerAddVector()
{
    MainMisc::OnLayerAdd(LayerAddVector, false);
}

void MainWindow::onLayerAdd3D()
{
    MainMisc::OnLayerAdd(LayerAdd3D, false);
}

namespace {

// The folder kind of the environment setting: 0 pass-through, anything else normal blending.
TLayerAddType FolderKind()
{
    return AM()->System()->layerFolderType == 0 ? LayerAddFolder : LayerAddFolderNormal;
}

} // namespace

void MainWindow::onLayerAddFolder()
{
    MainMisc::OnLayerAdd(FolderKind(), false);
}

void MainWindow::doLayerAdd1(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAdd1, choosePlacement);
}

void MainWindow::doLayerAddDensity(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAddDensity, choosePlacement);
}

void MainWindow::doLayerAddARGB(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAddColor, choosePlacement);
}

void MainWindow::doLayerAddPen(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAddPen, choosePlacement);
}

void MainWindow::doLayerAddAdjust(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAddAdjust, choosePlacement);
}

void MainWindow::doLayerAddVector(bool choosePlacement)
{
    MainMisc::OnLayerAdd(LayerAddVector, choosePlacement);
}

void MainWindow::doLayerAddFolder(bool choosePlacement)
{
    MainMisc::OnLayerAdd(FolderKind(), choosePlacement);
}

void MainWindow::onLayerAddMask()
{
    addMaskStencil(0);
}

void MainWindow::onLayerAddStencil()
{
    addMaskStencil(1);
}

void MainWindow::addMaskStencil(int which)
{
    if (which == 0) MainMisc::OnLayerAdd(LayerAddMask, false);
    if (which == 1) MainMisc::OnLayerAdd(LayerAddStencil, false);
    dovidUpdate(kStructureRefresh);
}

void MainWindow::onLayerAddLM()
{
    MainMisc::OnLayerLM(0);
}

void MainWindow::onLayerRemoveLM()
{
    MainMisc::OnLayerLM(1);
}

void MainWindow::onLayerApplyLM()
{
    MainMisc::OnLayerLM(2);
}

void MainWindow::onLayerEnableLM()
{
    MainMisc::OnLayerLM(3);
}

void MainWindow::onLayerDuplicate()
{
    Layer(this, TLayerCommand::Structure, [this](WidgetCanvas* c) {
        // Copies that would pass the most layers a document holds are refused in words.
        if (MainMisc::SayLayersDoNotFit(this, c, MainMisc::LayersToDuplicate(c))) return;
        EventLayerDuplicate(c->Canvas()->Event());
        LayerRefresh(this);
    });
}

void MainWindow::sayLayersDoNotFitForKey(const QKeyEvent* key)
{
    if (!key || !m_ui) return;
    const QKeySequence pressed(key->keyCombination());
    // Each needs one more layer, or as many as duplicating the selection adds, and says why in its text.
    const struct
    {
        QAction* action;
        bool duplicate;
        int text = 951; // of the refusal: by default, that nothing was added
    } adds[] = {
        {m_ui->action_LayerAdd1, false},
        {m_ui->action_LayerAddDensity, false},
        {m_ui->action_LayerAddARGB, false},
        {m_ui->action_LayerAddPen, false},
        {m_ui->action_LayerAddAdjust, false},
        {m_ui->action_LayerAddVector, false},
        {m_ui->action_LayerAddFolder, false},
        {m_ui->action_LayerAddMask, false},
        {m_ui->action_LayerAddStencil, false},
        {m_ui->action_LayerCombineInFolder, false},
        {m_ui->action_LayerDuplicate, true},
        // Merging a folder needs room for one more layer while it works, so a full document refuses it.
        {m_ui->action_LayerMergeFolder, false, 990},
    };
    for (const auto& add : adds) {
        if (!add.action || add.action->isEnabled() || !add.action->isVisible() ||
            !add.action->shortcuts().contains(pressed))
            continue;
        WidgetCanvas* c = AC();
        const int more = add.duplicate ? MainMisc::LayersToDuplicate(c) : 1;
        if (!c || !c->Canvas() || c->Canvas()->Engine()->LayerCount() + more <= CDovidLayerTable::kMaxLayers)
            return;
        // A disabled action takes no key: the message comes after the key's own handling, not inside it.
        QPointer<WidgetCanvas> canvas(c);
        QTimer::singleShot(0, this, [this, canvas, more, text = add.text]() {
            if (canvas) MainMisc::SayLayersDoNotFit(this, canvas, more, text);
        });
        return;
    }
}

void MainWindow::onLayerRemove()
{
    Layer(this, TLayerCommand::Structure, [this](WidgetCanvas* c) {
        CDovidEngine* e = c->Canvas()->Engine();
        if (!e->CanRemoveLayer()) return;
        if (m_layerRemoveWarning) {
            const CDovidLayer* layer = e->ActiveLayer();
            const QString text = Str(450) + QStringLiteral("\n\n(") + Str(451) + QStringLiteral(")\n\n") +
                                 (layer ? QString::fromStdWString(layer->Name()) : QString());
            if (QMessageBox::information(this, QString(), text, QMessageBox::Ok | QMessageBox::Cancel) !=
                QMessageBox::Ok)
                return;
        }
        EventLayerRemove(c->Canvas()->Event());
        LayerRefresh(this);
    });
}

void MainWindow::onLayerMerge()
{
    Layer(this, TLayerCommand::Structure, [this](WidgetCanvas* c) {
        EventLayerMergeDown(c->Canvas()->Event());
        LayerRefresh(this);
    });
}

// The merge options come from the merge dialog.
void MainWindow::onLayerMergeAll()
{
    Layer(this, TLayerCommand::Structure, [](WidgetCanvas*) { DialogLayerMerge::Execute(); });
}

void MainWindow::onLayerMergeFolder()
{
    Layer(this, TLayerCommand::Structure, [this](WidgetCanvas* c) {
        EventLayerMergeFolder(c->Canvas()->Event());
        LayerRefresh(this);
    });
}

void MainWindow::onLayerCombineInFolder()
{
    Layer(this, TLayerCommand::Structure, [this](WidgetCanvas* c) {
        // The folder that would hold the selection is one layer more.
        if (MainMisc::SayLayersDoNotFit(this, c, 1)) return;
        EventLayerCombineInFolder(c->Canvas()->Event());
        LayerRefresh(this);
    });
}

namespace {

// A flag of the active layer turned over through its undoable command; nothing without an active layer.
void ToggleFlag(MainWindow* w, TLayerCommand kind, void (*command)(CDovidEvent*))
{
    Layer(w, kind, [w, command](WidgetCanvas* c) {
        if (!c->Canvas()->Engine()->ActiveLayer()) return;
        command(c->Canvas()->Event());
        LayerRefresh(w);
    });
}

} // namespace

void MainWindow::onLayerVisible()
{
    ToggleFlag(this, TLayerCommand::FlagVisible, &EventLayerVisible);
}

void MainWindow::onLayerProtectAlpha()
{
    ToggleFlag(this, TLayerCommand::Flag, &EventLayerProtectAlpha);
}

void MainWindow::onLayerClipping()
{
    ToggleFlag(this, TLayerCommand::Flag, &EventLayerClipping);
}

void MainWindow::onLayerLock()
{
    ToggleFlag(this, TLayerCommand::Flag, &EventLayerLocked);
}

void MainWindow::onLayerDraft()
{
    ToggleFlag(this, TLayerCommand::Flag, &EventLayerDraft);
}

// The property popup belongs to the layer list.
void MainWindow::onLayerPropDialog()
{
    Layer(this, TLayerCommand::FlagVisible, [](WidgetCanvas* c) {
        WidgetLayer* dock = Man()->Layer();
        if (dock && dock->list) dock->list->PropPopup(c->Canvas()->Engine()->ActiveIndex());
    });
}

namespace {

using TConvertTimed = bool (*)(CDovidEvent*, uint64_t&, uint64_t&);

// A conversion timed into the benchmark sinks. A failure is reported (except for the optimising one,
// which has nothing to say when nothing fits a smaller kind) and the layers are refreshed either way.
void Convert(MainWindow* w, TConvertTimed convert, bool timings, bool report, const char* label)
{
    Layer(w, TLayerCommand::Convert, [=](WidgetCanvas* c) {
        w->beginBench();
        uint64_t undoMs = 0, convertMs = 0;
        const bool done = convert(c->Canvas()->Event(), undoMs, convertMs);
        if (!done && report) QMessageBox::warning(w, QString(), Trans_StrMain(700), QMessageBox::Ok);
        if (timings)
            NAddBench(std::vector<std::wstring>{L"", L"Undo: " + std::to_wstring(undoMs),
                                                L"Convert: " + std::to_wstring(convertMs)});
        if (!report) c->update();
        uint64_t elapsed = 0;
        w->endBench(QString::fromLatin1(label), elapsed);
        LayerRefresh(w);
    });
}

bool ConvertDensity(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    return EventLayerConvertDensity(event, false, undoMs, convertMs);
}

} // namespace

void MainWindow::onLayerConvertARGB()
{
    Convert(this, &EventLayerConvertARGB, true, true, "Convert ARGB: ");
}

void MainWindow::onLayerConvertDensity()
{
    Convert(this, &ConvertDensity, false, true, "Convert Density: ");
}

void MainWindow::onLayerConvert1()
{
    Convert(this, &EventLayerConvertMono, false, true, "Convert Mono: ");
}

void MainWindow::onLayerConvertLC8()
{
    Convert(this, &EventLayerConvertLC8, true, true, "Convert LC8: ");
}

void MainWindow::onLayerConvertLC16()
{
    Convert(this, &EventLayerConvertLC16, true, true, "Convert LC16: ");
}

void MainWindow::onLayerConvertOpt()
{
    Convert(this, &EventLayerConvertOpt, true, false, "Convert Opt: ");
}

namespace {

// Masking of an 8-bit layer: the kind chosen again turns masking off, the other kind changes the kind and
// keeps it on.
void SwitchMasking(MainWindow* w, int kind)
{
    Layer(w, TLayerCommand::Masking, [w, kind](WidgetCanvas* c) {
        CDovidEngine* e = c->Canvas()->Engine();
        CDovidLayer* layer = e->ActiveLayer();
        if (!layer || !layer->Is8Bpp()) return;
        w->endFloating(true);
        c->Canvas()->Data()->Undo()->PushUndoLayerProp(e->ActiveIndex(), layer->Prop(),
                                                       layer->Effect().Prop(), std::string());
        if (!layer->Masking())
            layer->SetMasking(true);
        else if (layer->MaskingType() == kind)
            layer->SetMasking(false);
        layer->SetMaskingType(kind);
        LayerRefresh(w);
    });
}

} // namespace

void MainWindow::onLayerConvertMask()
{
    SwitchMasking(this, 0);
}

void MainWindow::onLayerConvertStencil()
{
    SwitchMasking(this, 1);
}

void MainWindow::onLayerFill()
{
    Layer(this, TLayerCommand::Paint, [this](WidgetCanvas* c) {
        beginBench();
        EventLayerFill(c->Canvas()->Event());
        PaintRefresh(this, c);
        if (m_colorHistory && m_colorHistory->isVisible()) m_colorHistory->onAdd();
        uint64_t elapsed = 0;
        endBench(QStringLiteral("onLayerFill: "), elapsed);
    });
}

void MainWindow::onLayerClear()
{
    Layer(this, TLayerCommand::Paint, [this](WidgetCanvas* c) {
        beginBench();
        EventLayerClear(c->Canvas()->Event());
        PaintRefresh(this, c);
        uint64_t elapsed = 0;
        endBench(QStringLiteral("onEditClear: "), elapsed);
    });
}

void MainWindow::onLayerClearThrough()
{
    Layer(this, TLayerCommand::Paint, [this](WidgetCanvas* c) {
        beginBench();
        EventLayerClearThrough(c->Canvas()->Event());
        PaintRefresh(this, c);
        uint64_t elapsed = 0;
        endBench(QStringLiteral("onLayerClearThrough: "), elapsed);
    });
}

void MainWindow::onLayerRotateV()
{
    Layer(this, TLayerCommand::Paint,
          [this](WidgetCanvas* c) { dovidUpdate(EventLayerUpsideDown(c->Canvas()->Event())); });
}

void MainWindow::onLayerRotateH()
{
    Layer(this, TLayerCommand::Paint,
          [this](WidgetCanvas* c) { dovidUpdate(EventLayerMirror(c->Canvas()->Event())); });
}

void MainWindow::onLayerMoveOfs()
{
    DialogLayerMove::Execute();
}

void MainWindow::onLayerAlign(int code)
{
    Layer(this, TLayerCommand::Align, [this, code](WidgetCanvas* c) {
        EventLayerMoveAlign(c->Canvas()->Event(), code);
        dovidUpdate(kStructureRefresh);
    });
}

// The alignment dialog belongs to the command handlers; what its preview left running ends here. The
// dialog runs an event loop in which the document may be closed.
void MainWindow::onLayerAlign()
{
    Layer(this, TLayerCommand::AlignDialog, [](WidgetCanvas* c) {
        QPointer<WidgetCanvas> guard(c);
        MainMisc::OnLayerAlign(c);
        if (guard) VormelFilter::EndModelessPreview(c->Canvas());
        KeyEventClear();
    });
}

void MainWindow::onLayerAlign0()
{
    onLayerAlign(0);
}

void MainWindow::onLayerAlign1()
{
    onLayerAlign(1);
}

void MainWindow::onLayerAlign2()
{
    onLayerAlign(2);
}

void MainWindow::onLayerAlign3()
{
    onLayerAlign(3);
}

void MainWindow::onLayerAlign4()
{
    onLayerAlign(4);
}

void MainWindow::onLayerAlign5()
{
    onLayerAlign(5);
}

void MainWindow::onLayerAlign6()
{
    onLayerAlign(6);
}

void MainWindow::onLayerAlign7()
{
    onLayerAlign(7);
}

void MainWindow::onLayerAlign8()
{
    onLayerAlign(8);
}

void MainWindow::onLayerRotateDegree()
{
    Layer(this, TLayerCommand::Handler, [](WidgetCanvas*) { DialogLayerRotate::Execute(); });
}

void MainWindow::onLayerMaterialProperty()
{
    Layer(this, TLayerCommand::Material, [](WidgetCanvas*) { DialogMaterialProp::Execute(); });
}

// The canvas's material bar asks for this after its press: the press still holds the button down, so the
// menu guards that a held button trips do not apply.
void MainWindow::showMaterialProperty()
{
    DialogMaterialProp::Execute();
}

void MainWindow::onLayerMaterialDivide()
{
    Layer(this, TLayerCommand::Handler, [](WidgetCanvas*) { DialogMaterialDivide::Execute(); });
}

// The panel's rule when it exists; the keys alone otherwise.
bool MainWindow::layerAddBelow()
{
    if (gLayerPanel) return gLayerPanel->addBelow();
    return ModifierKeydown(ModifierKeyShift) || ModifierKeydown(ModifierKeyCommand);
}

// The dialog adds the panel borders with the width offered from the last use; after an addition the
// divide tool is chosen, so that the new panels can be divided at once, and the width is kept.
void MainWindow::onLayerMaterialAddKoma()
{
    Layer(this, TLayerCommand::Handler, [this](WidgetCanvas*) {
        int width = m_frameWidth;
        if (!DialogMaterialKoma::Execute(width)) return;
        m_frameWidth = width;
        setDivTool();
    });
}

void MainWindow::onLayerMaterialRasterize()
{
    Layer(this, TLayerCommand::MaterialRasterize, [this](WidgetCanvas* c) {
        EventMergeMaterial(c->Canvas()->Event(), "Merge Material");
        dovidUpdate(kStructureRefresh);
    });
}
