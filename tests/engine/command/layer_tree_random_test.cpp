// Seeded random runs of the commands that reshape the folder tree, on a small document of painted layers
// and folders (empty and full, nested, pass-through and normal, open and closed), with the active layer and
// a selection of several layers picked before each step. After every step the tree must hold: each folder
// directly above the whole contiguous block of its contents, checked by the table itself and by ID. Then
// every step is undone and redone one by one, and each must give back exactly the document it recorded.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/command/layer_add.h"
#include "engine/command/layer_merge.h"
#include "engine/command/layer_order.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/layer_tree.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/undo_fixture.h"

namespace vesk::test {
namespace {

// Whether the tree holds, as text: "" when it does, else what is broken. The table's own check and one by
// ID that trusts none of the table's caches.
std::string TreeFault(const CDovidEngine& e)
{
    if (std::string f = LayerTreeFault(e); !f.empty()) return f;
    if (!e.LayerTable().CheckLayerRelation()) return "the table's relation check fails";
    return "";
}

// The tree as a line: each layer bottom first, its ID, a slash and its parent's ID, F for a folder.
std::string Tree(const CDovidEngine& e)
{
    std::string s;
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        s += " " + std::to_string(l->ID()) + (l->IsFolder() ? "F" : "") + "/" + std::to_string(l->ParentID());
    }
    return s;
}

struct TreeDoc
{
    static constexpr int kW = 48, kH = 32;

    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};
    CDovidUndo undo{&e};
    CTablet tablet;
    RecorderView undoView;
    CDovidEvent* event = nullptr;
    std::mt19937 rng;
    std::vector<std::string> trace;

    // Bottom first: a layer, a pass-through folder holding a layer and a normal folder with a layer and an
    // empty folder, an empty closed folder, two top layers.
    explicit TreeDoc(uint32_t seed) : rng(seed)
    {
        e.Initialize(kW, kH, kLayer32Bpp);
        e.AddSelect(kW, kH);
        view.Resize(kW, kH);
        event = new CDovidEvent(&view, &undo, &param.control, &tablet);
        e.SetActive(0);
        CDovidLayer* outer = e.AddLayerFolder(false, false);
        outer->SetOpenFolder(true);
        e.SetActive(e.FindLayerIndexByID(outer->ID()));
        e.AddLayer32(true, false);
        e.SetActive(e.FindLayerIndexByID(outer->ID()));
        CDovidLayer* inner = e.AddLayerFolder(true, false);
        inner->SetMode(kBlendNormal);
        inner->SetOpenFolder(true);
        const int innerID = inner->ID();
        e.SetActive(e.FindLayerIndexByID(innerID));
        e.AddLayer32(true, false);
        e.SetActive(e.FindLayerIndexByID(innerID));
        e.AddLayerFolder(true, false)->SetOpenFolder(true);
        e.SetActive(e.FindLayerIndexByID(outer->ID()));
        e.AddLayerFolder(false, false)->SetOpenFolder(false);
        e.AddLayer32(false, false);
        e.AddLayer32(false, false);
        for (int i = 0; i < e.LayerCount(); ++i)
            if (e.LayerAt(i)->Is32Bpp())
                Paint(e.LayerAt(i)->Img32(), 3 * i, 2 * i, 9, 7,
                      TBpp32::FromWord(0xFF102030u + 0x1F0701u * i));
        e.SetActive(0);
        undo.Clear();
    }
    ~TreeDoc() { delete event; }
    TreeDoc(const TreeDoc&) = delete;
    TreeDoc& operator=(const TreeDoc&) = delete;

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    int Any() { return Int(0, e.LayerCount() - 1); }

    // The active layer, and often a few more selected, as the layer list's clicks leave them.
    void Pick()
    {
        const int active = Any();
        e.SetActive(active);
        if (Chance(45) && e.LayerCount() > 1) {
            // Mostly rows next to the active one, as a user picks layers side by side; sometimes any.
            std::vector<int> list{active};
            for (int n = Int(1, 3); n > 0; --n)
                list.push_back(Chance(70) ? std::clamp(active + Int(-2, 2), 0, e.LayerCount() - 1) : Any());
            e.SetActiveSelected(list);
        }
        e.UpdateCopy();
    }

    struct TOp
    {
        const char* name;
        // The guard by which the menu or the list offers the command; null when it always runs.
        std::function<bool(TreeDoc&)> offered;
        std::function<void(TreeDoc&)> run;
    };
    static const std::vector<TOp>& Ops()
    {
        static const std::vector<TOp> ops = {
            {"AddLayer", [](TreeDoc& d) { return d.e.CanAddLayer(); },
             [](TreeDoc& d) { EventLayerAdd(d.event, LayerAdd32, d.Chance(30)); }},
            {"AddFolder", [](TreeDoc& d) { return d.e.CanAddLayer(); },
             [](TreeDoc& d) {
                 EventLayerAdd(d.event, d.Chance(50) ? LayerAddFolder : LayerAddFolderNormal);
             }},
            {"FolderAbove", [](TreeDoc& d) { return d.e.CanAddLayer(); },
             [](TreeDoc& d) { EventLayerAddFolderAbove(d.event, d.Chance(50)); }},
            {"CombineInFolder", [](TreeDoc& d) { return d.e.CanCombineInFolder(); },
             [](TreeDoc& d) { EventLayerCombineInFolder(d.event); }},
            {"CancelFolder", [](TreeDoc& d) { return d.e.CanCancelFolder(); },
             [](TreeDoc& d) { EventLayerCancelFolder(d.event); }},
            {"MergeDown", [](TreeDoc& d) { return d.e.CanMergeDownLayer(); },
             [](TreeDoc& d) { EventLayerMergeDown(d.event); }},
            {"MergeFolder", [](TreeDoc& d) { return d.e.CanMergeFolder(); },
             [](TreeDoc& d) { EventLayerMergeFolder(d.event); }},
            {"MergeSelected", [](TreeDoc& d) { return d.e.CanMergeSelected(); },
             [](TreeDoc& d) { EventLayerMergeSelected(d.event); }},
            {"Duplicate", [](TreeDoc& d) { return d.e.CanDuplicateLayer(); },
             [](TreeDoc& d) { EventLayerDuplicate(d.event); }},
            {"Remove", [](TreeDoc& d) { return d.e.LayerCount() > 4 && d.e.CanRemoveLayer(); },
             [](TreeDoc& d) { EventLayerRemove(d.event); }},
            // One row up or down, or into a folder anywhere, as drags in the layer list do.
            {"MoveUp", nullptr,
             [](TreeDoc& d) {
                 const int a = d.e.ActiveIndex();
                 if (d.e.CanLayerInsert(a + 2, a, -1)) EventLayerInsert(d.event, a + 2, a, -1);
             }},
            {"MoveDown", nullptr,
             [](TreeDoc& d) {
                 const int a = d.e.ActiveIndex();
                 if (a > 0 && d.e.CanLayerInsert(a - 1, a, -1)) EventLayerInsert(d.event, a - 1, a, -1);
             }},
            {"MoveIntoFolder", nullptr,
             [](TreeDoc& d) {
                 const CDovidLayer* f = d.e.LayerAt(d.Any());
                 const int to = d.Int(0, d.e.LayerCount()), from = d.e.ActiveIndex();
                 if (f->IsFolder() && d.e.CanLayerInsert(to, from, f->ID()))
                     EventLayerInsert(d.event, to, from, f->ID());
             }},
            {"OpenOrClose", nullptr,
             [](TreeDoc& d) {
                 // No step of its own, but it decides where the next added layer goes.
                 CDovidLayer* f = d.e.LayerAt(d.Any());
                 if (f->IsFolder()) f->SetOpenFolder(!f->OpenFolder());
             }},
        };
        return ops;
    }

    // One step: its count of undo records.
    int Step()
    {
        Pick();
        std::string picked;
        for (int i : e.SelectedIndexSimple())
            picked += " " + std::to_string(e.LayerAt(i)->ID());
        const TOp& op = Ops()[size_t(Int(0, int(Ops().size()) - 1))];
        const int before = undo.Count();
        if (op.offered && !op.offered(*this)) return 0;
        op.run(*this);
        trace.push_back(std::string(op.name) + " on" + picked + " ->" + Tree(e));
        return undo.Count() - before;
    }

    std::string Trace() const
    {
        std::string s;
        for (const std::string& t : trace)
            s += "\n  " + t;
        return s;
    }

    void Apply(int direction)
    {
        int type = -1;
        CDovidUndoAct::TStatus status = CDovidUndoAct::kNothing;
        CDovidUndoAct::UndoRedo(direction, &e, &undoView, &undo, type, &status);
        EXPECT_EQ(status, CDovidUndoAct::kApplied);
    }
};

// One seed: "" when every step, undo and redo kept the tree and gave back its document, else the first
// that did not, with the steps that led there.
std::string Replay(uint32_t seed, int steps)
{
    const TKeepEveryUndoStep keep;
    TreeDoc d(seed);
    const std::string seedText = "seed " + std::to_string(seed) + ": ";
    if (const std::string f = TreeFault(d.e); !f.empty()) return seedText + "the start " + f;
    std::vector<std::string> states{UndoState(d.e)};
    std::vector<int> pushed;
    for (int k = 0; k < steps; ++k) {
        const int n = d.Step();
        if (const std::string f = TreeFault(d.e); !f.empty())
            return seedText + "step " + std::to_string(k) + ": " + f + d.Trace();
        if (n <= 0) continue;
        pushed.push_back(n);
        states.push_back(UndoState(d.e));
    }
    for (int k = int(pushed.size()) - 1; k >= 0; --k) {
        for (int n = 0; n < pushed[size_t(k)]; ++n)
            d.Apply(0);
        if (const std::string f = TreeFault(d.e); !f.empty())
            return seedText + "undo of recorded step " + std::to_string(k) + ": " + f + d.Trace();
        if (UndoState(d.e) != states[size_t(k)])
            return seedText + "undo of recorded step " + std::to_string(k) + " gave another document" +
                   d.Trace();
    }
    for (size_t k = 0; k < pushed.size(); ++k) {
        for (int n = 0; n < pushed[k]; ++n)
            d.Apply(1);
        if (const std::string f = TreeFault(d.e); !f.empty())
            return seedText + "redo of recorded step " + std::to_string(k) + ": " + f + d.Trace();
        if (UndoState(d.e) != states[k + 1])
            return seedText + "redo of recorded step " + std::to_string(k) + " gave another document" +
                   d.Trace();
    }
    return "";
}

// Twelve seeds of forty steps each: about a second.
TEST(LayerTreeRandom, EveryCommandKeepsFoldersAboveTheirContentsThroughUndoAndRedo)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
        ASSERT_EQ(Replay(seed, 40), "");
}

} // namespace
} // namespace vesk::test
