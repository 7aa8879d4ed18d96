// Layer type conversion commands (described in layer_convert.h).
#include "engine/command/layer_convert.h"

#include <functional>
#include <mutex>
#include <vector>

#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

using TLock = std::lock_guard<CDrawMutex>;
using TList = std::vector<int>;

// The steps every conversion shares: list, snapshots, conversion of each listed layer bottom first.
// reapplyActive re-applies the active layer at the end on every way out, for the panels to see its kind.
bool Convert(CDovidEvent* event, const std::function<TList(const CDovidEngine&)>& list,
             const std::function<void(CDovidEngine&, CDovidLayer*)>& convert, const char* label,
             uint64_t& undoMs, uint64_t& convertMs, bool reapplyActive = false)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    // The lock covers listing, snapshots and conversion, so the indexes in the list still name the
    // same layers when they are used.
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    // There is no return between here and EndWaitCursor, which keeps the wait cursor balanced; a
    // new early exit would have to restore it as well.
    const int cursor = BeginWaitCursor();
    // Listed once, after the liquify edit has ended: the same indexes drive the snapshots and the
    // conversion, so no layer is converted without a snapshot.
    const TList layers = list(*e);
    bool done = false;
    if (!layers.empty()) {
        uint64_t start = NTick();
        // Snapshots come before the first conversion, because converting replaces the pixels they
        // must keep. When recording fails the loop is skipped, yet undoMs still gets the time
        // spent trying.
        const bool recorded = event->Undo()->PushUndoLayerIndex(e, layers, false, label);
        undoMs = NTick() - start;
        if (recorded) {
            start = NTick();
            for (const int i : layers)
                convert(*e, e->LayerAt(i));
            // Covers the conversion loop alone; refreshing the edit copy and the view is not
            // counted.
            convertMs = NTick() - start;
            // The edit copy holds the active layer in its old kind; strokes and cancels read it.
            e->UpdateCopy();
            e->Edit();
            event->View()->UpdateViewDirty();
            done = true;
        }
    }
    // Reached with an empty list or a failed recording too; only the exit for a missing engine
    // skips it.
    if (reapplyActive) e->SetActive();
    EndWaitCursor(cursor);
    return done;
}

// Runs the same list function as the matching command, so an enabled menu entry and the command
// agree on which layers qualify.
bool Guard(CDovidEvent* event, const std::function<TList(const CDovidEngine&)>& list)
{
    const CDovidEngine* e = event->Core();
    if (!e) return false;
    const CDovidViewFloating* floating = event->View() ? event->View()->Floating() : nullptr;
    // Convert makes no such test itself, so a caller that needs this refusal has to ask the guard
    // first.
    if (floating && floating->TransformMode() != 0) return false;
    return !list(*e).empty();
}

// The list functions are shared by command and guard. The number names the target kind, and an
// empty list means nothing qualifies.
TList ToMono(const CDovidEngine& e)
{
    return e.SelectedIndexConvert(1);
}
TList ToDensity(const CDovidEngine& e)
{
    return e.SelectedIndexConvert(8);
}
// 32 asks for colour in general: it is also passed in a 16-bit-per-channel document, where the
// layers found become 64-bit.
TList ToARGB(const CDovidEngine& e)
{
    return e.SelectedIndexConvert(32);
}
// The LC lists count bits per channel, not per pixel: 8 here goes with 32-bit layers, 16 below
// with 64-bit ones.
TList ToLC8(const CDovidEngine& e)
{
    return e.SelectedIndexConvertLC(8);
}
TList ToLC16(const CDovidEngine& e)
{
    return e.SelectedIndexConvertLC(16);
}
TList ToOpt(const CDovidEngine& e)
{
    return e.SelectedIndexConvertOpt();
}

} // namespace

bool EventLayerConvertMono(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    return Convert(
        event, ToMono, [](CDovidEngine& e, CDovidLayer* l) { e.ConvertLayerTo1bpp(l); }, "Layer (to 1bpp)",
        undoMs, convertMs);
}

bool EventLayerConvertMono(CDovidEvent* event)
{
    // Convert leaves both times unwritten when the list is empty, so they start at zero; the short
    // forms then drop them.
    uint64_t a = 0, b = 0;
    return EventLayerConvertMono(event, a, b);
}

bool EventLayerConvertDensity(CDovidEvent* event, bool applyColour, uint64_t& undoMs, uint64_t& convertMs)
{
    return Convert(
        event, ToDensity,
        [applyColour](CDovidEngine& e, CDovidLayer* l) { e.ConvertLayerTo8bpp(l, applyColour); },
        "Layer (to 8bpp)", undoMs, convertMs);
}

bool EventLayerConvertDensity(CDovidEvent* event, bool applyColour)
{
    uint64_t a = 0, b = 0;
    return EventLayerConvertDensity(event, applyColour, a, b);
}

bool EventLayerConvertARGB(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    return Convert(
        event, ToARGB,
        [](CDovidEngine& e, CDovidLayer* l) {
            // The document's depth picks the target, while the undo label reads 32bpp in both
            // cases.
            if (e.LC16())
                e.ConvertLayerTo64bpp(l);
            else
                e.ConvertLayerTo32bpp(l);
        },
        "Layer (to 32bpp)", undoMs, convertMs);
}

bool EventLayerConvertARGB(CDovidEvent* event)
{
    uint64_t a = 0, b = 0;
    return EventLayerConvertARGB(event, a, b);
}

bool EventLayerConvertLC8(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    // Unlike the ARGB command this goes to 32-bit whatever the document's depth; the choice of
    // layers rests on ToLC8 alone.
    return Convert(
        event, ToLC8, [](CDovidEngine& e, CDovidLayer* l) { e.ConvertLayerTo32bpp(l); }, "Layer (to 8bit/ch)",
        undoMs, convertMs);
}

bool EventLayerConvertLC8(CDovidEvent* event)
{
    uint64_t a = 0, b = 0;
    return EventLayerConvertLC8(event, a, b);
}

bool EventLayerConvertLC16(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    return Convert(
        event, ToLC16, [](CDovidEngine& e, CDovidLayer* l) { e.ConvertLayerTo64bpp(l); },
        "Layer (to 16bit/ch)", undoMs, convertMs);
}

bool EventLayerConvertLC16(CDovidEvent* event)
{
    uint64_t a = 0, b = 0;
    return EventLayerConvertLC16(event, a, b);
}

bool EventLayerConvertOpt(CDovidEvent* event, uint64_t& undoMs, uint64_t& convertMs)
{
    // The layer picks its own new kind here, so the result can differ from layer to layer in one
    // run. The final true asks Convert to re-apply the active layer.
    return Convert(
        event, ToOpt, [](CDovidEngine&, CDovidLayer* l) { l->OptimizeType(); }, "Layer (Type Optimize)",
        undoMs, convertMs, true);
}

bool EventLayerConvertOpt(CDovidEvent* event)
{
    uint64_t a = 0, b = 0;
    return EventLayerConvertOpt(event, a, b);
}

bool CanEventLayerConvertMono(CDovidEvent* event)
{
    return Guard(event, ToMono);
}

bool CanEventLayerConvertDensity(CDovidEvent* event)
{
    return Guard(event, ToDensity);
}

bool CanEventLayerConvertARGB(CDovidEvent* event)
{
    return Guard(event, ToARGB);
}

bool CanEventLayerConvertLC8(CDovidEvent* event)
{
    return Guard(event, ToLC8);
}

bool CanEventLayerConvertLC16(CDovidEvent* event)
{
    return Guard(event, ToLC16);
}

} // namespace vesk
