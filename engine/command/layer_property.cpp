/*
 * Applies property changes from the layer panel to the document's layers. A command that writes
 * values takes the document lock, works out which layers are concerned, pushes an undo step while
 * the old values are still in place, and writes only if that push succeeded. The on/off commands
 * and opacity hand this sequence to Toggle as small read, write and compare functions; the others
 * spell it out because they choose or refuse layers in their own way. Time-lapse logging follows
 * the undo push, so a refused command leaves neither a step nor an entry. Callers get no result: a
 * refused command simply returns.
 */
#include "engine/command/layer_property.h"

#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/edit_record.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/text_part.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/text/text_balloon.h"

#include <type_traits>
#include <vector>

namespace vesk {

namespace {

// Null for a null event as well as for an event without an engine, so one test at the top of a
// command covers both.
CDovidEngine* EngineOf(CDovidEvent* event)
{
    return event ? event->Core() : nullptr;
}

// Must run before the write, because it reads the properties the layer holds now. It also fails
// when there is no layer at index, so a caller that stops on false needs no null check of its own.
bool PushProp(CDovidEvent* event, CDovidEngine* e, int index, const std::string& label)
{
    const CDovidLayer* l = e->LayerAt(index);
    return l && event->Undo()->PushUndoLayerProp(index, l->Prop(), l->Effect().Prop(), label);
}

// The toggle pattern: the new value comes from the active layer; one selected layer gets the first label
// and a one-layer record, several the second label and a record of them all. filter (may be null) picks
// which of several listed layers change; same tells whether a layer already holds the value. False when
// nothing was recorded (and so nothing changed): a command that would change no layer records and logs
// nothing. log receives the time-lapse recorder and the new value after the layer selection is logged,
// once the undo step is stored; null logs nothing.
template <class TRead, class TWrite, class TSame, class TValue = std::invoke_result_t<TRead, CDovidLayer*>>
bool Toggle(CDovidEvent* event, const char* one, const char* many, TRead read, TWrite write, TSame same,
            void (*log)(TimelapseRecorder&, std::type_identity_t<TValue>),
            bool (*filter)(const CDovidEngine*, int) = nullptr)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return false;
    CDovidLayer* active = e->ActiveLayer();
    if (!active) return false;
    // Ended before the value is read and the step is pushed, so whatever ending the liquify does
    // to the document comes before this command's own step.
    CDovidAct::EndLiquify(event);
    // Read once, before any write, and then given to every layer that changes. If the active layer
    // is visible and a second selected one is hidden, Visible yields false for both: the active
    // layer is hidden and the second, already at false, is left alone.
    const auto value = read(active);
    // A lambda so that both branches can log at the same point, after the push and before the
    // write. Recording is tested first, so the layer selection is not logged on its own.
    auto record = [&] {
        if (!log || !e->Timelapse().Recording()) return;
        CDovidAct::RecordLayerSelection(event);
        log(e->Timelapse(), value);
    };
    const std::vector<int> list = e->LayerTable().SelectedLayerIndices();
    // An empty selection also lands here and works on the active layer. The filter is not
    // consulted in this branch.
    if (list.size() <= 1) {
        if (same(active, value) || !PushProp(event, e, e->ActiveIndex(), one)) return false;
        record();
        write(active, value);
        return true;
    }
    // Collected before the push, so that a selection with nothing to change is refused without a
    // step. The step itself covers the whole list, including layers that are not written.
    std::vector<CDovidLayer*> changed;
    for (int i : list)
        if ((!filter || filter(e, i)) && !same(e->LayerAt(i), value)) changed.push_back(e->LayerAt(i));
    if (changed.empty() || !event->Undo()->PushUndoLayerProps(e, list, many)) return false;
    record();
    for (CDovidLayer* l : changed)
        write(l, value);
    return true;
}

} // namespace

// The engine test has to precede the lock, since it is also what catches a null event.
void EventLayerVisible(CDovidEvent* event)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    // The read function returns the opposite of the present state, so with a single layer the
    // comparison can never refuse the command.
    if (Toggle(
            event, "Visible", "Visible2", [](CDovidLayer* l) { return !l->Visible(); },
            [](CDovidLayer* l, bool v) { l->SetVisible(v); },
            [](CDovidLayer* l, bool v) { return l->Visible() == v; },
            [](TimelapseRecorder& t, bool v) { t.RecordLayerVisibilityChanged(v); }))
        EngineOf(event)->Edit();
}

// The new value comes from the active layer even when the filter leaves that layer out. If the
// filter rejects every differing layer, nothing is recorded and the view is not marked. No path
// returns between the two cursor calls, so the wait cursor is put back in each case.
void EventLayerClipping(CDovidEvent* event)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    const int cursor = BeginWaitCursor();
    if (Toggle(
            event, "Clipping", "Clipping2", [](CDovidLayer* l) { return !l->Clipping(); },
            [](CDovidLayer* l, bool v) { l->SetClipping(v); },
            [](CDovidLayer* l, bool v) { return l->Clipping() == v; },
            [](TimelapseRecorder& t, bool v) { t.RecordLayerClippingChanged(v); },
            [](const CDovidEngine* e, int i) { return e->LayerVisibleUI(i); })) {
        if (event->View()) event->View()->AddDirty();
        EngineOf(event)->Edit();
    }
    EndWaitCursor(cursor);
}

void EventLayerProtectAlpha(CDovidEvent* event)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    if (Toggle(
            event, "ProtectAlpha", "ProtectAlpha2", [](CDovidLayer* l) { return !l->ProtectAlpha(); },
            [](CDovidLayer* l, bool v) { l->SetProtectAlpha(v); },
            [](CDovidLayer* l, bool v) { return l->ProtectAlpha() == v; },
            [](TimelapseRecorder& t, bool v) { t.RecordLayerProtectAlphaChanged(v); }))
        EngineOf(event)->Edit();
}

void EventLayerLocked(CDovidEvent* event)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    if (Toggle(
            event, "Locked", "Locked2", [](CDovidLayer* l) { return !l->Locked(); },
            [](CDovidLayer* l, bool v) { l->SetLocked(v); },
            [](CDovidLayer* l, bool v) { return l->Locked() == v; },
            [](TimelapseRecorder& t, bool v) { t.RecordLayerLockedChanged(v); }))
        EngineOf(event)->Edit();
}

// A null log means that not even the layer selection is logged. Toggle takes its value type from
// the read function alone, which is why nullptr and plain lambdas both convert to the log
// parameter.
void EventLayerDraft(CDovidEvent* event)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    if (Toggle(
            event, "Draft", "Draft2", [](CDovidLayer* l) { return !l->Draft(); },
            [](CDovidLayer* l, bool v) { l->SetDraft(v); },
            [](CDovidLayer* l, bool v) { return l->Draft() == v; }, nullptr))
        EngineOf(event)->Edit();
}

// The value does not depend on the layer, so here a single layer can refuse: 128 sent to a layer
// at 128 records nothing. With selected layers at 128, 200 and 255, only the last two are written,
// while the step covers all three.
void EventLayerAlpha(CDovidEvent* event, int opacity)
{
    if (!EngineOf(event)) return;
    auto lock = event->LockDocument();
    // The log keeps the opacity as the command received it; the layers take it cut to a byte.
    if (Toggle(
            event, "Opacity", "Opacity2", [opacity](CDovidLayer*) { return opacity; },
            [](CDovidLayer* l, int v) { l->SetAlpha(uint8_t(v)); },
            [](CDovidLayer* l, int v) { return l->Alpha() == uint8_t(v); },
            [](TimelapseRecorder& t, int v) { t.RecordLayerOpacityChanged(v); }))
        EngineOf(event)->Edit();
}

void EventLayerBlend(CDovidEvent* event, TBlendMode mode)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    CDovidLayer* active = e->ActiveLayer();
    if (!active) return;
    CDovidAct::EndLiquify(event);
    // Started after the last early return; from here on the outcome is carried in done, so the
    // cursor is restored on every path.
    const int cursor = BeginWaitCursor();
    bool done = false;
    // Pass-through is a folder's mode only; a layer that already has the mode is not a change.
    auto changes = [&](const CDovidLayer* l) {
        return l->Mode() != mode && (mode != TBlendMode(0) || l->IsFolder());
    };
    if (e->LayerTable().SelectedLayerIndices().size() > 1) {
        const std::vector<int> list = e->SelectedIndexSimple();
        std::vector<CDovidLayer*> changed;
        for (int i : list)
            if (changes(e->LayerAt(i))) changed.push_back(e->LayerAt(i));
        // With mode 0 and a list of one folder in another mode and two ordinary layers, the step
        // covers all three and only the folder is written. Without the folder, changed is empty
        // and no step is pushed.
        if (!changed.empty() && event->Undo()->PushUndoLayerProps(e, list, "Layers Propert (Blend)")) {
            for (CDovidLayer* l : changed)
                l->SetMode(mode);
            done = true;
        }
    } else if (active->Mode() != mode && PushProp(event, e, e->ActiveIndex(), "Layer Property (Blend)")) {
        active->SetMode(mode);
        done = true;
    }
    if (done && e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayerBlendModeChanged(int(mode));
    }
    // Comes after the modes are written, since the change may have switched a folder into or out
    // of pass-through.
    if (done) {
        if (event->View()) event->View()->AddDirty();
        e->Edit();
        e->CacheThroughFolderFast(false);
    }
    EndWaitCursor(cursor);
}

void EventLayerReference(CDovidEvent* event, int index)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    if (index < 0 || index >= e->LayerCount()) return;
    CDovidAct::EndLiquify(event);
    // The whole table is recorded, because clearing the old reference can touch a layer anywhere
    // in it.
    std::vector<int> all(e->LayerCount());
    for (int i = 0; i < e->LayerCount(); ++i)
        all[i] = i;
    if (!event->Undo()->PushUndoLayerProps(e, all, "Reference")) return;
    // The layer at index is skipped so that its old flag survives to be inverted below. With the
    // reference on layer 1, a press on 2 clears 1 and sets 2; another press on 2 leaves no
    // reference at all.
    for (int i = 0; i < e->LayerCount(); ++i)
        if (i != index) e->LayerAt(i)->SetReferenced(false);
    e->LayerAt(index)->SetReferenced(!e->LayerAt(index)->Referenced());
    // A second press on the reference layer clears the reference, which is not logged.
    if (e->LayerAt(index)->Referenced() && e->Timelapse().Recording())
        e->Timelapse().RecordLayerReferenceChanged(e->LayerAt(index)->ID());
    e->Edit();
}

void EventLayerOp(CDovidEvent* event, int index, CDovidLayerProp::TOperand op, const std::string& label)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    CDovidLayer* l = e->LayerAt(index);
    if (index < 0 || index >= e->LayerCount() || !l) return;
    const bool onMask = l->Prop().Op == CDovidLayerProp::kOpMask;
    // Only a real switch gets through: a target that is already set returns, and so does any
    // operand other than mask or layer. Any present operand other than the mask counts as the
    // layer's pixels.
    if (op == CDovidLayerProp::kOpMask ? onMask : op == CDovidLayerProp::kOpLayer ? !onMask : true) return;
    if (!PushProp(event, e, index, label)) return;
    l->SetOp(op);
}

void EventLayerMaskLink(CDovidEvent* event, int index, const std::string& label)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    if (index < 0 || index >= e->LayerCount()) return;
    CDovidLayer* l = e->LayerAt(index);
    if (!l || !l->HasMask()) return;
    if (!PushProp(event, e, index, label)) return;
    // Flipped in place in the layer's own record, so the push above has to come first.
    l->Prop().MaskLink = !l->Prop().MaskLink;
}

void EventLayerRename(CDovidEvent* event, int index, const std::wstring& name)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    if (index < 0 || index >= e->LayerCount()) return;
    // No comparison with the old name is made, so renaming to the same name still records a step.
    // A missing layer also stops here, which the uses of LayerAt below rely on.
    if (!PushProp(event, e, index, "Rename")) return;
    if (e->Timelapse().Recording())
        e->Timelapse().RecordLayerRenamed(e->LayerAt(index)->ID(), unicode_to_utf8(name));
    e->LayerAt(index)->SetName(name);
    if (event->View()) event->View()->AddDirty();
    e->Edit();
}

void EventLayerApplyTextStyle(CDovidEvent* event, const CTextBalloon& style)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    const std::vector<int> list = e->SelectedIndexText();
    if (list.empty()) return;
    // The change lies in the text block and not in the property record, so the layers are recorded
    // through the layer form of the undo step.
    if (!event->Undo()->PushUndoLayerIndex(e, list, false, "TextStyle")) return;
    for (int i : list) {
        CDovidLayer* l = e->LayerAt(i);
        CTextBalloon& tb = l->Text().TB();
        // Copied out before the style overwrites the block, because the style brings lines of its
        // own. UpdateText runs only once these are back, so the layer is renewed from the new
        // settings with its old words.
        const std::vector<nstring> lines = tb.GetLines();
        tb.Copy(style);
        tb.SetLines(lines);
        l->UpdateText();
    }
}

// Takes no lock itself and must be called before the first eye is switched, since the step takes
// the visibility as it stands at the call.
void EventBeforeChangeLayerVisible(CDovidEngine* engine, CDovidUndo* undo)
{
    if (!engine || !undo) return;
    undo->PushUndoLayerVisibles(engine, "Layer Visible");
}

void EventLayerApplyForeColor(CDovidEvent* event)
{
    CDovidEngine* e = EngineOf(event);
    if (!e || !event->Control()) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    // An empty list returns before the push, so no step without layers is left behind.
    const std::vector<int> list = e->SelectedIndexBitmap();
    if (list.empty()) return;
    const TBpp32 color = event->Control()->Color();
    if (!event->Undo()->PushUndoLayerProps(e, list, "LayerColor")) return;
    for (int i : list)
        if (e->LayerAt(i)->TypeLayerColor()) e->LayerAt(i)->SetColor(color);
}

// Every affected layer is written without comparing its present tag, so giving layers the colour
// they already have still records a step.
void EventLayerUIColor(CDovidEvent* event, TBpp32 color)
{
    CDovidEngine* e = EngineOf(event);
    if (!e) return;
    auto lock = event->LockDocument();
    const std::vector<int> list = e->AffectedLayerIndex();
    if (list.empty()) return;
    if (!event->Undo()->PushUndoLayerProps(e, list, "UI Color")) return;
    for (int i : list)
        e->LayerAt(i)->SetUIColor(color);
    e->Edit();
}

} // namespace vesk
