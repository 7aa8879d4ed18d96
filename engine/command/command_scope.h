// Scopes the fill and selection commands share: the progress display, the wait cursor and the reference
// of the marked layers, each undone on every way out of the command, exceptions included.
#pragma once

#include <vector>

#include "engine/base/progress_hooks.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

// The document's work failed after its snapshot was taken: write the snapshot back and forget the step,
// so that neither the document nor the history shows the attempt.
inline void NRollBackStep(CDovidEvent* event)
{
    int type = -1;
    CDovidUndoAct::Undo(event->Core(), event->View(), event->Undo(), type);
    event->Undo()->DropUndone();
}

// The progress display is open for the rest of the scope.
class CProgressBracket
{
public:
    CProgressBracket() { BeforeProgress(true); }
    ~CProgressBracket() { AfterProgress(); }
    CProgressBracket(const CProgressBracket&) = delete;
    CProgressBracket& operator=(const CProgressBracket&) = delete;
};

// While the reference is the marked layers (on), every other non-folder layer is hidden; the property
// records taken before are written back when the scope ends, however it ends. The composite caches are
// emptied both ways, since rows cached before or during the search show another set of layers.
class CReferenceLayers
{
public:
    CReferenceLayers(CDovidEngine* e, bool on) : engine(on ? e : nullptr)
    {
        if (!engine) return;
        saved = engine->LayerTable().GetLayerProperties();
        engine->LayerTable().BeforeReferenceRasterize();
        engine->ClearCache();
    }
    ~CReferenceLayers() { Restore(); }
    CReferenceLayers(const CReferenceLayers&) = delete;
    CReferenceLayers& operator=(const CReferenceLayers&) = delete;

    void Restore()
    {
        if (!engine) return;
        engine->LayerTable().SetLayerProperties(saved);
        engine->ClearCache();
        engine = nullptr;
    }

private:
    CDovidEngine* engine;
    std::vector<CDovidLayerProp> saved;
};

} // namespace vesk
