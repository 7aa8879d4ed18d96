// Checks that tests of layer commands share: whether the folder tree holds, judged by layer ID alone, and a
// guard that keeps every undo step in the history while a test replays many.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"

namespace vesk::test {

// "" when the tree holds, else what is broken: IDs are unique, every parent is a folder above its member,
// and every layer between them lies inside that folder too. Trusts none of the table's caches.
inline std::string LayerTreeFault(const CDovidEngine& e)
{
    std::set<int> ids;
    for (int i = 0; i < e.LayerCount(); ++i)
        if (!ids.insert(e.LayerAt(i)->ID()).second)
            return "repeated ID " + std::to_string(e.LayerAt(i)->ID());
    const auto inside = [&](int i, int folderID) {
        int id = e.LayerAt(i)->ParentID();
        for (int steps = 0; id != -1 && steps <= e.LayerCount(); ++steps) {
            if (id == folderID) return true;
            const CDovidLayer* up = e.FindLayerByID(id);
            if (!up) return false;
            id = up->ParentID();
        }
        return false;
    };
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        if (l->NoParent()) continue;
        const int p = e.FindLayerIndexByID(l->ParentID());
        if (p <= i || !e.LayerAt(p)->IsFolder())
            return "layer " + std::to_string(i) + " not below its folder";
        for (int j = i + 1; j < p; ++j)
            if (!inside(j, l->ParentID()))
                return "folder " + std::to_string(p) + " does not hold layer " + std::to_string(j);
    }
    return "";
}

// While it lives, no undo step is cut from the history, so that undoing every step of a replay reaches
// its start.
struct TKeepEveryUndoStep
{
    const int64_t saved = CDovidUndo::g_cutSize.load();
    TKeepEveryUndoStep() { CDovidUndo::g_cutSize = int64_t(1) << 40; }
    ~TKeepEveryUndoStep() { CDovidUndo::g_cutSize = saved; }
    TKeepEveryUndoStep(const TKeepEveryUndoStep&) = delete;
    TKeepEveryUndoStep& operator=(const TKeepEveryUndoStep&) = delete;
};

} // namespace vesk::test
