/*
 * Shows the active layer's opacity, blend mode and flags and turns user input into layer commands.
 * The shared path is short: a slot ends any open transform or floating selection, looks up the
 * active canvas and layer anew, runs an Event... command and then refreshes the views that show
 * the result. Opacity has a second path, because the track bar calls plain functions that reach
 * the panel through gLayerPanel. During a drag the layer is written directly for speed of display,
 * and the release alone issues the command, starting from the value that the press kept in
 * gLayerAlpha.
 */
#include "app/docks/layer_property.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_layer_opacity.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/kv_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/brush/brush_info.h"
#include "engine/command/layer_property.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

WidgetLayerPanel* gLayerPanel = nullptr;
int gLayerAlpha = 255;

namespace {

// Null unless the services, the canvas widget and its document canvas are all there, so callers
// holding a non-null result may use c->Canvas() without another test.
WidgetCanvas* ActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

void Refresh(int flags)
{
    if (CMainServices* m = MainServices()) m->dovidUpdate(flags);
}

void UpdateUndoRedo()
{
    if (CMainServices* m = MainServices()) m->updateUndoRedo();
}

void EndFloating()
{
    if (CMainServices* m = MainServices()) m->endFloating(true);
}

void CancelTransform()
{
    if (VormelQt* q = AQ()) q->CancelTransform();
}

// Takes null, so it can be wrapped straight around ActiveCanvas(). A non-null layer proves that
// the canvas is non-null too, which is why callers test the layer alone and then use both.
CDovidLayer* ActiveLayer(WidgetCanvas* c)
{
    return c ? c->Canvas()->Engine()->ActiveLayer() : nullptr;
}

WidgetLayerList* List()
{
    WidgetLayer* dock = Man()->Layer();
    return dock ? dock->list : nullptr;
}

WidgetLayerBottom* Bottom()
{
    WidgetLayer* dock = Man()->Layer();
    return dock ? dock->bottom : nullptr;
}

} // namespace

WidgetLayerPanel::WidgetLayerPanel(QWidget* parent) : QWidget(parent)
{
    // The track bar's callbacks carry no object, so this pointer is how they find the panel. The
    // panel made last is the one they reach.
    gLayerPanel = this;
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(4, 4, 4, 4);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(Str(0)), 2);
    alphaBar = new WidgetTrackbarSimple(nullptr);
    alphaBar->pressCallback = gLayerAlphaPress;
    alphaBar->moveCallback = gLayerAlphaMove;
    alphaBar->releaseCallback = gLayerAlphaRelease;
    alphaBar->wheelUpCallback = gLayerAlphaWheelUp;
    alphaBar->wheelDownCallback = gLayerAlphaWheelDown;
    // Dragging stops at 3: a layer is never made fully transparent by accident.
    alphaBar->bar.InitRange(3, 255, 255);
    alphaBar->bar.SetEnable(false);
    alphaBar->setEnabled(false);
    row1->addWidget(alphaBar, 5);
    alphaLabel = new ClickableLabel(nullptr);
    alphaLabel->setText(QStringLiteral("100 %"));
    row1->addWidget(alphaLabel, 1);
    // The labels keep their words and the percentage whole; the bar and the box give up the width.
    for (int i = 0; i < row1->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(row1->itemAt(i)->widget()))
            label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    connect(alphaLabel, &ClickableLabel::clicked, this, &WidgetLayerPanel::onLabelAlpha);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(Str(1)), 2);
    modeCombo = new QComboBox;
    modeCombo->setFocusPolicy(Qt::NoFocus);
    modeCombo->setMaxVisibleItems(30);
    addLayerBlend(modeCombo);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so updatePanel can
    // refill and select without issuing a blend command.
    connect(modeCombo, &QComboBox::activated, this, &WidgetLayerPanel::modeChange);
    row2->addWidget(modeCombo, 6);
    row2->itemAt(0)->widget()->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    layout->addLayout(row2);

    // The numbers passed in are ids of the layer text table, while Str adds 300 itself, hence the
    // subtraction: 302 becomes Str(2), which looks up 302 again. The slot hangs on clicked rather
    // than toggled, so setChecked in updatePanel does not run a command.
    auto check = [this](int text, int tip, void (WidgetLayerPanel::*slot)()) {
        auto* box = new QCheckBox(Str(text - 300));
        box->setCheckable(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setMinimumWidth(CDovid::MagInt(10));
        box->setToolTip(Str(tip - 300));
        if (slot) connect(box, &QCheckBox::clicked, this, slot);
        return box;
    };
    checkProtect = check(302, 350, &WidgetLayerPanel::onProtect);
    checkClip = check(303, 351, &WidgetLayerPanel::onClip);
    checkLock = check(304, 352, &WidgetLayerPanel::onLock);
    checkShowActive = check(331, 353, &WidgetLayerPanel::onShowActive);
    checkReference = check(308, 354, &WidgetLayerPanel::onReference);
    // The add commands read this box; it has no slot of its own.
    checkAddBelow = check(309, 355, nullptr);
    // Three boxes to a row where every row of three fits the dock's first width, else two: a language with
    // longer words widens the dock to its widest pair instead of stacking the boxes one to a row, which left
    // the layer list below room for hardly one layer. Each row takes only its own boxes' widths (no columns
    // shared across rows), and no box is ever narrower than its text.
    QCheckBox* const boxes[] = {checkProtect,    checkClip,      checkLock,
                                checkShowActive, checkReference, checkAddBelow};
    constexpr int kBoxes = 6;
    const int room = CDovid::MagInt(WidgetLayer::kHintWidth) - 4 * CDovid::MagInt(4);
    // A style may answer -1 here, meaning that it has no single spacing value; that counts as no
    // gap.
    const int gap = std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    // Width of the widest row when the boxes are split into rows of the given count. With three
    // columns and first boxes of 60, 70 and 80 and a gap of 6, the first row needs 60 + 76 + 86 =
    // 222; the second row is summed alike and the larger sum is returned.
    const auto widestRow = [&](int columns) {
        int widest = 0;
        for (int first = 0; first < kBoxes; first += columns) {
            int width = 0;
            for (int i = first; i < std::min(kBoxes, first + columns); ++i)
                width += boxes[i]->sizeHint().width() + (i > first ? gap : 0);
            widest = std::max(widest, width);
        }
        return widest;
    };
    // Only words that would make a pair wider than half as much again as the first width stack one to a row.
    const int columns = widestRow(3) <= room ? 3 : widestRow(2) <= room * 3 / 2 ? 2 : 1;
    for (int first = 0; first < kBoxes; first += columns) {
        auto* row = new QHBoxLayout;
        for (int i = first; i < std::min(kBoxes, first + columns); ++i) {
            // An explicit minimum width would override the size hint in the layout. Zero withdraws
            // the one set at creation, so that the Minimum policy holds the box at the width of
            // its text.
            boxes[i]->setMinimumWidth(0);
            boxes[i]->setSizePolicy(QSizePolicy::Minimum, boxes[i]->sizePolicy().verticalPolicy());
            row->addWidget(boxes[i]);
        }
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addStretch();
    setLayout(layout);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // Action i stands for 10 * i + 10 percent, from 10 at index 0 to 100 at index 9; onActAlpha
    // repeats this formula, so the two must change together. The lambda copies i, since the loop
    // variable is gone when the action fires.
    for (int i = 0; i < 10; ++i) {
        actAlpha[i] = new QAction(QStringLiteral("%1 %").arg(10 * i + 10), this);
        connect(actAlpha[i], &QAction::triggered, this, [this, i]() { onActAlpha(i); });
    }
    // Left without text, as onLabelAlpha writes the current percentage before each showing of the
    // menu.
    actAlphaCustom = new QAction(QString(), this);
    connect(actAlphaCustom, &QAction::triggered, this, &WidgetLayerPanel::onActAlphaCustom);
    actAlphaDialog = new QAction(Trans_StrKV(2902), this);
    connect(actAlphaDialog, &QAction::triggered, this, &WidgetLayerPanel::onActAlphaDialog);
    // Must stay last: it uses the combo, the bar, the labels and the boxes built above.
    updatePanel();
}

WidgetLayerPanel::~WidgetLayerPanel()
{
    // Clears the pointer only if it still names this panel, so a panel made later keeps its
    // registration.
    if (gLayerPanel == this) gLayerPanel = nullptr;
}

QString WidgetLayerPanel::Str(int n)
{
    return Trans_StrLayer(300 + n);
}

// Appends without clearing, which lets updateModeCombo put its extra entry first. The order is
// that of the blend list, and the index conversions in updatePanel and modeChange rely on it.
void WidgetLayerPanel::addLayerBlend(QComboBox* combo)
{
    int count = 0;
    const CBrushInfo::TBlendListItem* items = CBrushInfo::BlendListKV(&count);
    for (int i = 0; i < count; ++i)
        combo->addItem(Trans_StrLayer(items[i].textId));
}

// A folder gets one more entry at the top, which moves the blend list down by one: its first mode
// is at index 0 for a plain layer and at index 1 for a folder. That is why the index conversions
// are told whether the layer is a folder. The refill loses the selection, so the caller sets it
// afterwards.
void WidgetLayerPanel::updateModeCombo(bool noThrough)
{
    modeCombo->clear();
    const CDovidLayer* layer = ActiveLayer(ActiveCanvas());
    if (!noThrough && layer && layer->IsFolder())
        modeCombo->addItem(Trans_StrLayer(CBrushInfo::kBlendThroughTextId));
    addLayerBlend(modeCombo);
}

// Copies the layer's state into the controls and never the other way. The setters used here do not
// emit the signals the slots are connected to, so it may be called after any command without
// starting another.
void WidgetLayerPanel::updatePanel()
{
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (layer) {
        CDovidEngine* e = c->Canvas()->Engine();
        // Refilled on each call, before the index is set, because the new active layer may be a
        // folder where the last one was not.
        updateModeCombo(false);
        modeCombo->setEnabled(true);
        modeCombo->setCurrentIndex(CBrushInfo::Blend2IndexKV(layer->Mode(), layer->IsFolder()));
        alphaBar->bar.SetEnable(true);
        alphaBar->setEnabled(true);
        alphaBar->bar.SetPos(0, layer->Alpha());
        alphaBar->update();
        checkProtect->setEnabled(layer->TypeARGB());
        checkProtect->setChecked(layer->ProtectAlpha());
        // With no layers the index handed over is -1 instead of a position in the stack.
        checkClip->setEnabled(e->CanClippingLayer(e->LayerCount() > 0 ? e->ActiveIndex() : -1));
        checkClip->setChecked(layer->Clipping());
        checkLock->setEnabled(true);
        checkLock->setChecked(layer->Locked());
        checkReference->setEnabled(true);
        checkReference->setChecked(layer->Referenced());
        checkShowActive->setEnabled(true);
        checkShowActive->setChecked(e->SoloMode());
        checkAddBelow->setEnabled(true);
        alphaLabel->setEnabled(true);
        alphaLabel->setText(CTranslationManager::PercentString255(layer->Alpha()));
    } else {
        modeCombo->setCurrentIndex(0);
        modeCombo->setEnabled(false);
        alphaBar->bar.SetEnable(false);
        alphaBar->setEnabled(false);
        for (QCheckBox* box : {checkProtect, checkClip, checkLock, checkShowActive, checkReference}) {
            box->setEnabled(false);
            box->setChecked(false);
        }
        // Its state is the user's choice for the next add, kept while no document is open.
        checkAddBelow->setEnabled(false);
        alphaLabel->setEnabled(false);
        alphaLabel->setText(QStringLiteral("---"));
    }
    update();
}

// A preview writes the value into the layer and repaints, with no command and no panel refresh.
// Otherwise a command is issued and the panel and the other views follow. Both ways limit the
// value, so 300 becomes 255 and -5 becomes 0.
void WidgetLayerPanel::setLayerAlpha(int alpha, bool preview)
{
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (!layer) return;
    if (preview) {
        layer->SetAlpha(uint8_t(std::clamp(alpha, 0, 255)));
        c->onUpdateOperating();
        return;
    }
    {
        // The block ends the wait cursor once the canvas is updated, before the panels are
        // refreshed.
        CWaitCursorScope wait;
        EventLayerAlpha(c->Canvas()->Event(), std::clamp(alpha, 0, 255));
        c->onUpdateDirty();
    }
    updatePanel();
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
}

// WidgetNaviMain::CheckDirty asks this to hold its preview back while a drag is under way.
bool WidgetLayerPanel::alphaSliderChanging() const
{
    return alphaBar->bar.Dragging();
}

bool WidgetLayerPanel::addBelow() const
{
    const bool key = ModifierKeydown(ModifierKeyShift) || ModifierKeydown(ModifierKeyCommand);
    // Comparing with != acts as an exclusive or: the key turns the box's choice round for one
    // command. A ticked box with Shift held gives true != true, so not below. Holding both keys
    // counts as one.
    return checkAddBelow->isChecked() != key;
}

void WidgetLayerPanel::alphaPress()
{
    CDovidLayer* layer = ActiveLayer(ActiveCanvas());
    if (!layer) return;
    // Kept before alphaMove overwrites the layer's value. alphaMove is called at once, so a click
    // without any movement also takes effect.
    gLayerAlpha = layer->Alpha();
    alphaMove();
}

void WidgetLayerPanel::alphaMove()
{
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (!layer) return;
    const int a = std::clamp(int(alphaBar->bar.Pos(0)), 0, 255);
    alphaLabel->setText(CTranslationManager::PercentString255(a));
    layer->SetAlpha(uint8_t(a));
    c->onUpdateOperating();
}

// Turns a whole drag into one command. After a drag from 255 to 128 the layer holds 128; it is put
// back to 255, and the command then records the change from 255 to 128.
void WidgetLayerPanel::alphaRelease()
{
    // Read first, so that a refresh of the bar during the steps below cannot replace the value the
    // user let go at.
    const int a = int(alphaBar->bar.Pos(0));
    if (VormelQt* q = AQ()) q->ApplyTransform();
    CDovidLayer* layer = ActiveLayer(ActiveCanvas());
    if (!layer) return;
    // Back to the value before the drag, so that the one undo step spans the whole drag.
    layer->SetAlpha(uint8_t(std::clamp(gLayerAlpha, 0, 255)));
    setLayerAlpha(a, false);
}

void WidgetLayerPanel::alphaWheel(int delta)
{
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (!layer) return;
    // Rounds to the nearest percent, without which stepping could stick. 70 % is stored as 178,
    // and 17800 / 255 gives 69, which the next line cuts to 60; a step up would then land on 70
    // again. With 127 added the result is 70 and the step reaches 80.
    const int percent = (layer->Alpha() * 100 + 127) / 255;
    // Cuts to a multiple of ten before stepping: from 55 % a step up gives 60 and a step down
    // gives 40. The range goes down to 0, below the 3 at which dragging stops.
    const int next = std::clamp(delta + percent / 10 * 10, 0, 100);
    alphaLabel->setText(CTranslationManager::PercentString100(next));
    const int a = next * 255 / 100;
    // At either end the value stays the same, so turning on adds no command.
    if (a == layer->Alpha()) return;
    alphaBar->bar.SetPos(0, a);
    alphaBar->update();
    update();
    EventLayerAlpha(c->Canvas()->Event(), a);
    c->onUpdateDirty();
}

// The menu lives on the stack and is filled anew each time; the actions belong to the panel and
// outlive it. exec blocks until the menu closes, and the chosen action's slot does the work.
void WidgetLayerPanel::onLabelAlpha()
{
    // The percentage last chosen in the opacity dialog.
    actAlphaCustom->setText(QString::number(DialogLayerOpacity::gAlpha100) + QStringLiteral(" %"));
    QMenu menu;
    for (QAction* a : actAlpha)
        menu.addAction(a);
    menu.addSeparator();
    menu.addAction(actAlphaCustom);
    menu.addAction(actAlphaDialog);
    menu.exec(QCursor::pos());
}

void WidgetLayerPanel::onActAlpha(int i)
{
    CancelTransform();
    if (!ActiveCanvas()) return;
    setLayerAlpha(ToAlpha255(10 * i + 10), false);
}

void WidgetLayerPanel::onActAlphaCustom()
{
    CancelTransform();
    if (!ActiveCanvas()) return;
    // gAlpha100 is a percentage and needs converting, whereas the dialog's getAlpha below is
    // passed on unconverted.
    setLayerAlpha(ToAlpha255(DialogLayerOpacity::gAlpha100), false);
}

void WidgetLayerPanel::onActAlphaDialog()
{
    CancelTransform();
    if (!ActiveCanvas()) return;
    DialogLayerOpacity dialog(window());
    // setLayerAlpha looks the active layer up again, so no layer pointer is held across the modal
    // dialog.
    if (dialog.exec() == QDialog::Accepted) setLayerAlpha(dialog.getAlpha(), false);
}

void WidgetLayerPanel::modeChange(int index)
{
    CancelTransform();
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (!layer) return;
    // The folder flag must match the one the combo was filled with, since index 0 means the extra
    // entry for a folder and the first blend mode for other layers.
    EventLayerBlend(c->Canvas()->Event(), CBrushInfo::Index2BlendKV(index, layer->IsFolder()));
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD);
}

// This order is shared by the check box slots: the transform is cancelled, what floats is ended,
// and only then is the active layer looked up and changed.
void WidgetLayerPanel::onProtect()
{
    CancelTransform();
    EndFloating();
    doProtect(true);
}

void WidgetLayerPanel::onClip()
{
    CancelTransform();
    EndFloating();
    doClip(true);
}

void WidgetLayerPanel::onLock()
{
    CancelTransform();
    EndFloating();
    doLock(true);
}

void WidgetLayerPanel::onShowActive()
{
    CancelTransform();
    EndFloating();
    if (WidgetCanvas* c = ActiveCanvas()) c->onViewActiveLayer();
}

void WidgetLayerPanel::onReference()
{
    CancelTransform();
    EndFloating();
    doReference(true);
}

void WidgetLayerPanel::doVisible(bool visible)
{
    WidgetCanvas* c = ActiveCanvas();
    CDovidLayer* layer = ActiveLayer(c);
    if (!layer) return;
    CDovidEngine* e = c->Canvas()->Engine();
    const CDovidSystem* system = AM() ? AM()->System() : nullptr;
    // Without settings at hand the change is treated as undoable. The undo step is taken before
    // SetVisible, because it has to hold the old state.
    if (!system || system->undoLayerVisible) {
        EventBeforeChangeLayerVisible(e, c->Canvas()->Event()->Undo());
    } else {
        // No undo step: the document still counts as changed, so that closing asks.
        layer->SetEdited(true);
        c->mEdited = true;
    }
    layer->SetVisible(visible);
    Refresh(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
    UpdateUndoRedo();
}

// The argument is not read, here and in the other do... methods with an unnamed bool: the command
// is given no wanted state.
void WidgetLayerPanel::doProtect(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!ActiveLayer(c)) return;
    EventLayerProtectAlpha(c->Canvas()->Event());
    UpdateUndoRedo();
}

void WidgetLayerPanel::doClip(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!ActiveLayer(c)) return;
    {
        // Clipping alters the composed picture, so the canvas is redrawn under a wait cursor and
        // the navigator is refreshed as well.
        CWaitCursorScope wait;
        EventLayerClipping(c->Canvas()->Event());
        c->onUpdateDirty();
    }
    if (WidgetLayerList* list = List()) list->UpdateView();
    Refresh(DOVID_UPDATE_NAVI_R);
}

void WidgetLayerPanel::doLock(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!ActiveLayer(c)) return;
    EventLayerLocked(c->Canvas()->Event());
    if (WidgetLayerList* list = List()) list->UpdateView();
    if (WidgetLayerBottom* bottom = Bottom()) bottom->updatePanel();
    UpdateUndoRedo();
}

void WidgetLayerPanel::doReference(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!ActiveLayer(c)) return;
    CDovidEngine* e = c->Canvas()->Engine();
    EventLayerReference(c->Canvas()->Event(), e->LayerCount() > 0 ? e->ActiveIndex() : -1);
    if (WidgetLayerList* list = List()) list->UpdateView();
    if (WidgetLayerBottom* bottom = Bottom()) bottom->updatePanel();
    UpdateUndoRedo();
}

// No check box of this panel leads here, so only the list and the undo buttons are refreshed.
void WidgetLayerPanel::doDraft(bool)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!ActiveLayer(c)) return;
    EventLayerDraft(c->Canvas()->Event());
    if (WidgetLayerList* list = List()) list->UpdateView();
    UpdateUndoRedo();
}

// The null test in this and the following callbacks covers the time before the panel is made and
// after it is destroyed.
void gLayerAlphaPress()
{
    if (gLayerPanel) gLayerPanel->alphaPress();
}

void gLayerAlphaMove()
{
    if (gLayerPanel) gLayerPanel->alphaMove();
}

void gLayerAlphaRelease()
{
    if (gLayerPanel) gLayerPanel->alphaRelease();
}

void gLayerAlphaWheel(int delta)
{
    if (gLayerPanel) gLayerPanel->alphaWheel(delta);
}

// The step is in percentage points, not in the 0 to 255 scale of the layer.
void gLayerAlphaWheelUp()
{
    gLayerAlphaWheel(10);
}

void gLayerAlphaWheelDown()
{
    gLayerAlphaWheel(-10);
}
