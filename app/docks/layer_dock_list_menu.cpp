// The layer list's right-click menu, its commands, the layer colour tags and the property pop-ups.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_layer_id.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/dialogs/scene3d/dialog_3d.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/layer_texts.h"
#include "app/strings/menu_texts.h"
#include "app/strings/panel_texts.h"
#include "app/text/text_dialog.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_convert.h"
#include "engine/command/layer_merge.h"
#include "engine/command/layer_order.h"
#include "engine/command/layer_property.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_object.h"
#include "engine/select/select_layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"

using namespace vesk;

namespace {

// Indexed by tag. Entry 0 only keeps the index in step with the tag: uiColor returns a default
// TBpp32 for it without reading the table.
constexpr uint32_t kUIColors[11] = {0,          0xffa4e4e5, 0xff7d9be7, 0xffd497f7, 0xffed8798, 0xfff2b967,
                                    0xfff0ec87, 0xffb7e9ab, 0xff79c07e, 0xffad9676, 0xffbbbbbb};

void Refresh(int flags)
{
    if (CMainServices* m = MainServices()) m->dovidUpdate(flags);
    // A command on the layers changes the document's memory, which the canvas's tab shows.
    if (flags & (DOVID_UPDATE_LAYER | DOVID_UPDATE_LAYER_R))
        if (WidgetCanvas* c = NLayerDockCanvas()) c->updateCanvasCaption();
}

// Times an engine command into the benchmark log, with the undo history's last record time after it
// when asked.
template <class F> void Timed(const char* label, CDovidUndo* undo, F&& work)
{
    CMainServices* m = MainServices();
    if (m) m->beginBench();
    // The work is done even without main services; only the log lines are lost.
    work();
    uint64_t ms = 0;
    if (!m) return;
    m->endBench(QString::fromLatin1(label), ms);
    // The history is asked after the work, so the time belongs to the step the command has just
    // recorded. Callers pass null to leave that line out.
    if (undo) {
        m->addBench(QStringLiteral("PushUndo: %1 [ms]").arg(undo->PushTime()));
        m->addBench(QString());
    }
}

} // namespace

// Runs once, from the constructor. The actions and the two submenus are children of the list and
// are reused each time the menu opens; buildContextMenu sets their states anew each time.
void WidgetLayerList::createMenuActions()
{
    auto make = [this](const QString& text, void (WidgetLayerList::*slot)()) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actFore2Lc = make(Str(0), &WidgetLayerList::onMenuFore2Lc);
    actLc2Fore = make(Str(1), &WidgetLayerList::onMenuLc2Fore);
    actCombineInFolder = make(Str(4), &WidgetLayerList::onMenuCombineInFolder);
    actCancelFolder = make(Str(12), &WidgetLayerList::onMenuCancelFolder);
    actMergeFolder = make(Str(10), &WidgetLayerList::onMenuMergeFolder);
    actMergeSelected = make(Str(11), &WidgetLayerList::onMenuMergeSelected);
    menuConvert = new QMenu(Trans_StrMenuLayer(17), this);
    actConvert32 = make(Trans_StrMenuLayer(18), &WidgetLayerList::onMenuConvert32);
    actConvert8 = make(Trans_StrMenuLayer(19), &WidgetLayerList::onMenuConvert8);
    actConvert1 = make(Trans_StrMenuLayer(23), &WidgetLayerList::onMenuConvert1);
    actConvertLC8 = make(QStringLiteral("8 bit/ch"), &WidgetLayerList::onMenuConvertLC8);
    actConvertLC16 = make(QStringLiteral("16 bit/ch"), &WidgetLayerList::onMenuConvertLC16);
    actConvertOpt = make(Str(14), &WidgetLayerList::onMenuConvertOpt);
    menuText = new QMenu(Str(15), this);
    actTextToImage = make(Str(9), &WidgetLayerList::onMenuTextToImage);
    actTextCopyProp = make(Str(16), &WidgetLayerList::onMenuTextCopyProp);
    actTextPasteProp = make(Str(17), &WidgetLayerList::onMenuTextPasteProp);
    actImportAsSelection = make(Str(5), &WidgetLayerList::onMenuImportAsSelection);
    actImportAsSelectionAdd = make(Str(6), &WidgetLayerList::onMenuImportAsSelectionAdd);
    actLayerMaskEnable = make(Str(13), &WidgetLayerList::onMenuLayerMaskEnable);
    actImportImageFile = make(Str(7), &WidgetLayerList::onMenuImportImageFile);
    actEditID = make(QStringLiteral("Edit Layer ID..."), &WidgetLayerList::onMenuEditID);
    // The eleven tag entries take their texts from Str(20) to Str(30), in tag order. The index is
    // captured by value, so each action keeps its own tag after the loop ends.
    for (int i = 0; i < 11; ++i) {
        actUIColor[size_t(i)] = new QAction(Str(20 + i), this);
        connect(actUIColor[size_t(i)], &QAction::triggered, this, [this, i]() { onUIColor(i); });
    }
    // Qt flips the check mark of a checkable action when it is clicked. That mark is only
    // provisional: the next buildContextMenu sets it again from the document.
    for (QAction* a : {actConvertLC8, actConvertLC16, actLayerMaskEnable})
        a->setCheckable(true);
    for (QAction* a : actUIColor)
        a->setCheckable(true);
}

TBpp32 WidgetLayerList::uiColor(int tag) const
{
    // The range test also guards the table: tag 11 would read past its end. Tag 3 gives
    // 0xffd497f7.
    return tag >= 1 && tag <= 10 ? TBpp32::FromWord(kUIColors[tag]) : TBpp32();
}

// Entries answer to two different layers: the line colour, text and tag entries follow the clicked
// row, while the mask and optimise entries follow the active layer. Most of the others ask the
// engine or the command whether it could run. Without a canvas all the pointers below are null,
// and each entry's test covers that by disabling it.
void WidgetLayerList::buildContextMenu(QMenu& menu)
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEngine* e = c ? c->Canvas()->Engine() : nullptr;
    CDovidEvent* ev = c ? c->Canvas()->Event() : nullptr;
    // rightClickIndex can be -1 here, so this counts on LayerAt giving null for an index that is
    // not a row.
    const CDovidLayer* clicked = e ? e->LayerAt(rightClickIndex) : nullptr;
    const CDovidLayer* active = e ? e->ActiveLayer() : nullptr;

    // Shared by both colour entries: the clicked layer must be 1-bit or 8-bit, and at least one
    // layer must be selected.
    const bool ruleF =
        clicked && (clicked->Is1Bpp() || clicked->Is8Bpp()) && !e->SelectedIndexBitmap().empty();
    const bool ruleC = ev && (CanEventLayerConvertLC8(ev) || CanEventLayerConvertLC16(ev));
    // Optimising is offered only where it would gain something. A 32-bit layer must fit into 1 or
    // 8 bits, which CanOptimizeType32 reports through the two flags; the colour it also fills in
    // is not needed here. An 8-bit layer has its own test, and other types are never offered it.
    bool ruleO = false;
    if (active && active->Type() == kLayer32Bpp) {
        bool oneBit = false, eightBit = false;
        TBpp32 colour;
        ruleO = active->CanOptimizeType32(oneBit, eightBit, colour) && (oneBit || eightBit);
    } else if (active && active->Is8Bpp()) {
        ruleO = active->CanOptimizeType8();
    }
    const bool text = clicked && clicked->IsText();

    actFore2Lc->setEnabled(ruleF);
    actLc2Fore->setEnabled(ruleF);
    actCombineInFolder->setEnabled(e && e->CanCombineInFolder());
    actCancelFolder->setEnabled(e && e->CanCancelFolder());
    actMergeFolder->setEnabled(e && e->CanMergeFolder());
    actMergeSelected->setEnabled(e && e->CanMergeSelected());
    actConvert32->setEnabled(ev && CanEventLayerConvertARGB(ev));
    actConvert8->setEnabled(ev && CanEventLayerConvertDensity(ev));
    actConvert1->setEnabled(ev && CanEventLayerConvertMono(ev));
    actConvertLC8->setEnabled(ruleC);
    actConvertLC8->setChecked(e && e->LC8());
    actConvertLC16->setEnabled(ruleC);
    actConvertLC16->setChecked(e && e->LC16());
    actConvertOpt->setEnabled(ruleO);
    actTextToImage->setEnabled(text);
    actTextCopyProp->setEnabled(text);
    // Needs a text layer to paste onto as well as a style copied earlier in this run.
    actTextPasteProp->setEnabled(text && styleCopied);
    menuText->setEnabled(text);
    actImportAsSelection->setEnabled(e && e->CanLayerToSelect());
    actImportAsSelectionAdd->setEnabled(e && e->CanLayerToSelect());
    actLayerMaskEnable->setEnabled(active && active->HasMask());
    // HasMask is tested first because Mask() is dereferenced right after it.
    actLayerMaskEnable->setChecked(active && active->HasMask() && active->Mask()->Enabled);
    actImportImageFile->setEnabled(e && e->CanAddLayer());
    actEditID->setEnabled(c != nullptr);
    for (int i = 0; i < 11; ++i) {
        QAction* a = actUIColor[size_t(i)];
        a->setEnabled(clicked != nullptr);
        // The tag is recognised by comparing colours, since the layer holds a colour and not a tag
        // number. A layer whose colour is not in the table shows no entry checked.
        a->setChecked(clicked && clicked->UIColor().Word() == uiColor(i).Word());
    }

    menu.addAction(actFore2Lc);
    menu.addAction(actLc2Fore);
    menu.addSeparator();
    menu.addAction(actCombineInFolder);
    menu.addAction(actCancelFolder);
    menu.addSeparator();
    menu.addAction(actMergeFolder);
    menu.addAction(actMergeSelected);
    menu.addSeparator();
    // The submenus outlive the menu they are shown in, so they are emptied first or their entries
    // would pile up. QMenu::clear deletes the separators, which the submenu owns, but not the
    // actions, which belong to the list.
    menuConvert->clear();
    menuConvert->addAction(actConvert32);
    menuConvert->addAction(actConvert8);
    menuConvert->addAction(actConvert1);
    menuConvert->addSeparator();
    menuConvert->addAction(actConvertLC8);
    menuConvert->addAction(actConvertLC16);
    menuConvert->addSeparator();
    menuConvert->addAction(actConvertOpt);
    menu.addMenu(menuConvert);
    menuText->clear();
    menuText->addAction(actTextToImage);
    menuText->addSeparator();
    menuText->addAction(actTextCopyProp);
    menuText->addAction(actTextPasteProp);
    menu.addMenu(menuText);
    menu.addSeparator();
    menu.addAction(actImportAsSelection);
    menu.addAction(actImportAsSelectionAdd);
    menu.addSeparator();
    menu.addAction(actLayerMaskEnable);
    menu.addSeparator();
    menu.addAction(actImportImageFile);
    // The ID entry shows only when the layer ID debug setting is on; its action exists either way.
    if (CDovid::DebugLayerID()) {
        menu.addSeparator();
        menu.addAction(actEditID);
    }
    menu.addSeparator();
    for (QAction* a : actUIColor)
        menu.addAction(a);
}

void WidgetLayerList::runContextMenu(const QPoint& globalPos)
{
    // The menu can live on the stack because it owns none of the list's actions. exec blocks until
    // the menu closes, and the slot of the chosen entry has run by the time it returns.
    QMenu menu;
    buildContextMenu(menu);
    menu.exec(globalPos);
}

void WidgetLayerList::onMenuFore2Lc()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c || rightClickIndex < 0) return;
    // The clicked row serves only as a guard above; the command is given the event and no index.
    EventLayerApplyForeColor(c->Canvas()->Event());
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
}

void WidgetLayerList::onMenuLc2Fore()
{
    WidgetCanvas* c = NLayerDockCanvas();
    const CDovidLayer* layer = c ? c->Canvas()->Engine()->LayerAt(rightClickIndex) : nullptr;
    if (!layer || !AM() || !AM()->Control()) return;
    // Takes the colour of the clicked row, not of the active layer, and sets it as the current
    // drawing colour. The layer itself is not changed.
    AM()->Control()->SetColor(layer->Color());
    // The colour dock follows through its refresh step.
    Refresh(DOVID_UPDATE_COLOR_CHANGE);
}

void WidgetLayerList::onMenuCombineInFolder()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    // No history is passed, so unlike the two merge commands this one logs no undo time.
    Timed("CombineInFolder: ", nullptr, [&]() { EventLayerCombineInFolder(c->Canvas()->Event()); });
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuCancelFolder()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    EventLayerCancelFolder(c->Canvas()->Event());
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuMergeFolder()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    // The history is handed over so that the time spent recording the undo step is logged beside
    // the merge itself.
    Timed("MergeFolder: ", c->Canvas()->Event()->Undo(),
          [&]() { EventLayerMergeFolder(c->Canvas()->Event()); });
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuMergeSelected()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    Timed("MergeSelected: ", c->Canvas()->Event()->Undo(),
          [&]() { EventLayerMergeSelected(c->Canvas()->Event()); });
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuConvert32()
{
    // The conversions go to the main window by command name. The compiler does not check the
    // string, so renaming a command there means changing it here too.
    NInvokeMainCommand("onLayerConvertARGB");
}

void WidgetLayerList::onMenuConvert8()
{
    NInvokeMainCommand("onLayerConvertDensity");
}

void WidgetLayerList::onMenuConvert1()
{
    NInvokeMainCommand("onLayerConvert1");
}

void WidgetLayerList::onMenuConvertLC8()
{
    NInvokeMainCommand("onLayerConvertLC8");
}

void WidgetLayerList::onMenuConvertLC16()
{
    NInvokeMainCommand("onLayerConvertLC16");
}

void WidgetLayerList::onMenuConvertOpt()
{
    NInvokeMainCommand("onLayerConvertOpt");
}

void WidgetLayerList::importAsSelection(bool add)
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    CDovidEngine* e = c->Canvas()->Engine();
    const CDovidLayer* active = e->ActiveLayer();
    // The source is the active layer, or -1 in an empty document. The third argument is the mark
    // kind, in the place where mousePress passes record.markKind: 1 when the layer's OpMask() is
    // set, 0 otherwise.
    EventSelectImportLayer(c->Canvas()->Event(), e->LayerCount() > 0 ? e->ActiveIndex() : -1,
                           active && active->OpMask() ? 1 : 0, 0, add);
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuImportAsSelection()
{
    importAsSelection(false);
}

void WidgetLayerList::onMenuImportAsSelectionAdd()
{
    importAsSelection(true);
}

void WidgetLayerList::onMenuLayerMaskEnable()
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidLayer* active = c ? c->Canvas()->Engine()->ActiveLayer() : nullptr;
    // Tested again although the menu greys the entry out, since the next line dereferences the
    // mask.
    if (!active || !active->HasMask()) return;
    active->Mask()->Enabled = !active->Mask()->Enabled;
    // No undo step: the document still counts as changed, so that closing asks.
    active->SetEdited(true);
    c->mEdited = true;
    Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_LAYER_R);
}

void WidgetLayerList::onMenuImportImageFile()
{
    NInvokeMainCommand("onFileOpenAsLayer");
}

void WidgetLayerList::onMenuTextToImage()
{
    // Turning text into an image is the same main command as onMenuConvert32.
    NInvokeMainCommand("onLayerConvertARGB");
}

void WidgetLayerList::onMenuTextCopyProp()
{
    WidgetCanvas* c = NLayerDockCanvas();
    const CDovidLayer* active = c ? c->Canvas()->Engine()->ActiveLayer() : nullptr;
    if (!active) return;
    copiedStyle = active->Text().TB();
    // Lets the next buildContextMenu enable the paste entry. Nothing here resets it, so the style
    // stays available after a switch to another document.
    styleCopied = true;
}

void WidgetLayerList::onMenuTextPasteProp()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c || !styleCopied) return;
    EventLayerApplyTextStyle(c->Canvas()->Event(), copiedStyle);
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
}

void WidgetLayerList::onMenuEditID()
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidLayer* active = c ? c->Canvas()->Engine()->ActiveLayer() : nullptr;
    if (!active) return;
    DialogLayerID dialog(MainAsQWidget());
    dialog.editID->setText(QString::number(active->ID()));
    dialog.editParentID->setText(QString::number(active->ParentID()));
    if (dialog.exec() != QDialog::Accepted) return;
    // The layer pointer from before the dialog is not used again: applyLayerID looks up the canvas
    // and its active layer afresh.
    applyLayerID(dialog.editID->text(), dialog.editParentID->text());
}

bool WidgetLayerList::applyLayerID(const QString& id, const QString& parentId)
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEngine* e = c ? c->Canvas()->Engine() : nullptr;
    CDovidLayer* active = e ? e->ActiveLayer() : nullptr;
    if (!active) return false;
    const int newId = DialogLayerID::ParseField(id);
    const int newParent = DialogLayerID::ParseField(parentId);
    // Checked before anything is recorded, so a refused pair leaves neither a change nor an empty
    // undo step.
    const QString refusal = DialogLayerID::Refusal(e, e->ActiveIndex(), newId, newParent);
    if (!refusal.isEmpty()) {
        QMessageBox::warning(MainAsQWidget(), QString(), refusal);
        return false;
    }
    // Must come before the setters below: it records the properties with the old IDs, which are
    // what undo has to bring back.
    c->Canvas()->Event()->Undo()->PushUndoLayerProp(e->ActiveIndex(), active->Prop(), active->Effect().Prop(),
                                                    std::string());
    active->SetID(newId);
    active->SetParentID(newParent);
    e->SetActive();
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_LAYER_R);
    return true;
}

void WidgetLayerList::onUIColor(int tag)
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    // Tag 0 takes the same path as the others: uiColor turns it into the default colour, which
    // stands for no tag.
    EventLayerUIColor(c->Canvas()->Event(), uiColor(tag));
    Refresh(DOVID_UPDATE_LAYER);
}

// Reached from a release that asked for properties and from a double click on a row's name. The
// index is checked against the layer count here, so a stale or negative one does nothing.
void WidgetLayerList::PropPopup(int index)
{
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEngine* e = c ? c->Canvas()->Engine() : nullptr;
    CDovidLayer* layer = e && index >= 0 && index < e->LayerCount() ? e->LayerAt(index) : nullptr;
    if (!layer) return;
    // A vector layer holding exactly one object, a 3D scene, opens the 3D editor; every other vector layer
    // opens nothing. The text and property dialogs record their own steps.
    if (layer->IsText())
        DialogText::Execute(e, c->Canvas()->Event()->Undo(), layer, index);
    else if (layer->IsVector())
        Edit3D(c, layer);
    else
        DialogLayerProp::Execute(c->Canvas()->View(), c->Canvas()->Event()->Undo(), layer);
    // Runs whatever happened above, even if the dialog was cancelled or no editor opened, because
    // none of the results is tested.
    c->onUpdateDirty();
    update();
    Refresh(DOVID_UPDATE_NAVI_R);
}

void WidgetLayerList::Edit3D(WidgetCanvas* c, CDovidLayer* layer)
{
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidVectorList& list = layer->Vector().List();
    CDovidVector* object = list.Get(list.Active());
    // The step is recorded for, and the scene re-rendered in, the active layer: that must be this one.
    if (e->ActiveLayer() != layer || list.Count() != 1 || !object || object->prop.type != Vector3D) return;
    Dialog3D* dialog = OpenDialog3D();
    // The dialog works on its own copy of the settings: GetStyle loads them from the object, and
    // only SetStyle, after acceptance, writes them back. A cancelled dialog therefore leaves the
    // object as it was.
    dialog->GetStyle(object);
    if (dialog->exec() != QDialog::Accepted) return;
    // The indices for the undo step are read after the dialog closes, with -1 standing for an
    // empty list.
    const int layerIndex = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    const int objectIndex = list.Count() > 0 ? list.Active() : -1;
    // Without its undo step the edit could not be taken back: it is refused rather than applied.
    if (!c->Canvas()->Event()->Undo()->PushUndoVector(object, layerIndex, objectIndex, "Vector(3D)")) {
        QMessageBox::warning(this, QString(), Trans_Str3D(42));
        return;
    }
    // Comes after the undo step, which has to hold the object as it was before this write. The
    // re-render then uses the new settings.
    dialog->SetStyle(object);
    CDovidAct::AfterEdit3D(e);
    if (CMainServices* m = MainServices()) m->updateUndoRedo();
}

void WidgetLayerList::PropPopupVector(int index, int objectIndex)
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    // Opens the text dialog on one object of a vector layer. When it reports false, nothing is
    // refreshed, unlike PropPopup, which refreshes in either case.
    if (!DialogText::ExecuteVector(c->Canvas()->Engine(), c->Canvas()->Event()->Undo(), index, objectIndex))
        return;
    // Passes no flags, so the canvas caption is not updated; the canvas redraw comes from the next
    // call.
    Refresh(0);
    c->onUpdateDirty();
}
