#include "engine/document/layer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/document/engine.h"

using namespace vesk;

namespace {

struct LayerSpec
{
    int id;
    int parent;
    TLayerType type = kLayer32Bpp;
    bool clip = false;
    TBlendMode mode = TBlendMode(1);
};

// A table built bottom first from the specs, its parent cache refreshed.
void Fill(CDovidLayerTable& t, const std::vector<LayerSpec>& specs)
{
    for (const LayerSpec& s : specs) {
        CDovidLayer* l = t.Add();
        l->SetID(s.id);
        l->SetParentID(s.parent);
        l->SetType(s.type);
        l->SetClipping(s.clip);
        l->SetMode(s.mode);
    }
    t.UpdateLayerParentIndex();
}

std::vector<int> IDs(const CDovidLayerTable& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.Count(); ++i)
        out.push_back(t.LayerAt(i)->ID());
    return out;
}

constexpr TLayerType F = kLayerFolder;
constexpr TBlendMode kThrough = TBlendMode(0);

} // namespace

TEST(DovidLayerTable, PrimitivesKeepActiveAndSelection)
{
    CDovidLayerTable t;
    Fill(t, {{1, -1}, {2, -1}, {3, -1}, {4, -1}});
    // Deleting below the active layer: its selection flag moves down with it, so it stays active.
    t.SelectOnly(2);
    ASSERT_TRUE(t.DeleteLayerAt(1));
    EXPECT_EQ(t.ActiveIndex(), 1);
    EXPECT_EQ(t.ActiveLayer()->ID(), 3);
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{1});
    // Deleting the active layer activates the one sliding into its index.
    ASSERT_TRUE(t.DeleteLayerAt(1));
    EXPECT_EQ(t.ActiveLayer()->ID(), 4);
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{1});
    // Deleting the active top layer makes the new top active.
    t.Insert(0)->SetID(9);
    t.SelectOnly(2);
    ASSERT_TRUE(t.DeleteLayerAt(2));
    EXPECT_EQ(t.ActiveIndex(), 1);
    EXPECT_TRUE(t.Selected(1));
    EXPECT_EQ(t.FlagCount(), t.Count());
    EXPECT_FALSE(t.DeleteLayerAt(5));

    // An insert at or past the count appends; the new layer is active and alone selected.
    t.SetSelected(0, true);
    CDovidLayer* added = t.Insert(99);
    EXPECT_EQ(t.LayerAt(t.Count() - 1), added);
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{t.Count() - 1});

    // With the active layer unselected, the topmost selected one becomes active.
    CDovidLayerTable u;
    Fill(u, {{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}});
    u.SelectOnly(0);
    u.SetSelected(0, false);
    u.SetSelected(2, true);
    u.SetSelected(5, true);
    u.NormalizeSelection();
    EXPECT_EQ(u.ActiveIndex(), 5);
}

TEST(DovidLayerTable, FullTableRefusesInsert)
{
    CDovidLayerTable t;
    for (int i = 0; i < CDovidLayerTable::kMaxLayers; ++i)
        ASSERT_NE(t.Add(), nullptr);
    t.SelectOnly(10);
    EXPECT_EQ(t.Insert(3), nullptr);
    EXPECT_EQ(t.Add(), nullptr);
    EXPECT_EQ(t.Count(), CDovidLayerTable::kMaxLayers);
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{10});
}

TEST(DovidLayerTable, MoveLayerEntry)
{
    struct Case
    {
        int to, from;
        bool moved;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {3, 0, true, {2, 3, 4, 1}},  {0, 3, true, {4, 1, 2, 3}},  {2, 1, true, {1, 3, 2, 4}},
        {4, 0, false, {1, 2, 3, 4}}, {1, 1, false, {1, 2, 3, 4}}, {-1, 2, false, {1, 2, 3, 4}},
        {1, 4, false, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CDovidLayerTable t;
        Fill(t, {{1, -1}, {2, -1}, {3, -1}, {4, -1}});
        t.SelectOnly(c.from >= 0 && c.from < 4 ? c.from : 0);
        const int movedID = c.from >= 0 && c.from < 4 ? t.LayerAt(c.from)->ID() : 0;
        EXPECT_EQ(t.MoveLayerEntry(c.to, c.from), c.moved) << c.to << " " << c.from;
        EXPECT_EQ(IDs(t), c.ids) << c.to << " " << c.from;
        if (c.moved) {
            EXPECT_EQ(t.ActiveIndex(), c.to);
            // The flag travels with its layer.
            EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{c.to});
            EXPECT_EQ(t.ActiveLayer()->ID(), movedID);
        }
    }
}

TEST(DovidLayerTable, StreamsGoToPendingSetOnlyWhileAttached)
{
    CDovidLayerTable t;
    Fill(t, {{1, -1}, {2, -1}, {3, -1}});
    for (int i = 0; i < 3; ++i)
        t.LayerAt(i)->Streams().push_back(100 + i);
    t.DeleteLayerAt(0);
    EXPECT_TRUE(t.PendingStreams().empty());
    t.SetFinalizeStreams(true);
    t.LayerAt(0)->GarbageStreams().push_back(7);
    t.DeleteAll();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.PendingStreams(), (std::set<int64_t>{7, 101, 102}));
}

TEST(DovidLayerTable, DeleteAllLeavesATableThatFillsAfresh)
{
    // A full table with several layers selected and the active one in the middle, as a document is left
    // before another file is opened into it.
    CDovidLayerTable t;
    while (t.Add())
        t.LayerAt(t.Count() - 1)->SetID(t.Count());
    ASSERT_EQ(t.Count(), CDovidLayerTable::kMaxLayers);
    t.SelectOnly(500);
    t.SetSelected(3, true);
    t.SetSelected(1000, true);
    t.DeleteAll();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.FlagCount(), 0);
    EXPECT_EQ(t.ActiveIndex(), 0);
    EXPECT_EQ(t.ActiveLayer(), nullptr);
    EXPECT_TRUE(t.SelectedLayerIndices().empty());

    // What it is filled with next keeps its order, one flag per layer, and the last added alone selected.
    Fill(t, {{1, -1}, {2, -1}});
    t.Insert(1)->SetID(3);
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(t.FlagCount(), 3);
    EXPECT_EQ(t.ActiveIndex(), 1);
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{1});
    ASSERT_TRUE(t.DeleteLayerAt(1));
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 2}));
    EXPECT_EQ(t.SelectedLayerIndices(), std::vector<int>{t.ActiveIndex()});
}

TEST(DovidLayerTable, FolderRanges)
{
    // 0 a(in 10), 1 b(in 11), 2 folder 11 (in 10), 3 folder 10, 4 empty folder 12, 5 top.
    CDovidLayerTable t;
    Fill(t, {{1, 10}, {2, 11}, {11, 10, F}, {10, -1, F}, {12, -1, F}, {5, -1}});
    int first = 0, last = 0;
    EXPECT_TRUE(t.FolderRange(3, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(t.FolderRange(4, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_TRUE(t.FolderRange2(4, first, last));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 4);
    EXPECT_TRUE(t.FolderRange2(2, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(t.FolderRange2(5, first, last));
    EXPECT_EQ(t.BelongLayerIndex(3), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(t.BelongLayerIndex(4).empty());
    EXPECT_TRUE(t.BelongLayerIndex(0).empty());

    EXPECT_TRUE(t.ExistsParent(1, 10));
    EXPECT_TRUE(t.BelongFolder(1, 10));
    EXPECT_FALSE(t.ExistsParent(5, 10));
    EXPECT_EQ(t.FolderIndex(1), 2);
    EXPECT_EQ(t.RootLayerIndex(1), 3);
    EXPECT_EQ(t.RootLayerIndex(5), 5);
    EXPECT_EQ(t.FindRootFolderByID(2), t.LayerAt(3));
    EXPECT_EQ(t.FindRootFolderByID(5), nullptr);
    bool clipped = true;
    EXPECT_EQ(t.LayerIndent(1, clipped), 2);
    EXPECT_FALSE(clipped);

    // Closing the outer folder hides its whole block from the layer list.
    t.LayerAt(2)->SetOpenFolder(false);
    std::vector<CDovidLayer*> shown;
    std::vector<int> rows;
    t.UILayerList(shown, rows);
    EXPECT_EQ(rows, (std::vector<int>{0, 2, 3, 4, 5}));
    t.LayerAt(3)->SetOpenFolder(false);
    t.OpenBelongFolder(1);
    EXPECT_TRUE(t.LayerAt(2)->OpenFolder() && t.LayerAt(3)->OpenFolder());
}

TEST(DovidLayerTable, RelationCheckAndRepair)
{
    // Layer 2 names a plain layer as parent; layer 3 sits inside folder A (10) but names folder B (20);
    // folder 30 names a missing parent.
    CDovidLayerTable t;
    Fill(t, {{1, -1}, {2, 1}, {3, 20}, {4, 10}, {10, -1, F}, {5, 20}, {20, -1, F}, {30, 99, F}});
    EXPECT_TRUE(t.CheckLayerRelation(0));
    EXPECT_FALSE(t.CheckLayerRelation(1));
    EXPECT_FALSE(t.CheckLayerRelation(2));
    EXPECT_TRUE(t.CheckLayerRelation(5));
    EXPECT_FALSE(t.CheckLayerRelation(7));
    EXPECT_FALSE(t.CheckLayerRelation());

    t.RepairLayerRelation();
    EXPECT_TRUE(t.CheckLayerRelation());
    // The folder with the missing parent stays in place at the top level; the broken layers move to the
    // top in their former order, the last of them active.
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 4, 10, 5, 20, 30, 2, 3}));
    EXPECT_EQ(t.LayerAt(5)->ParentID(), -1);
    EXPECT_EQ(t.LayerAt(6)->ParentID(), -1);
    EXPECT_EQ(t.LayerAt(7)->ParentID(), -1);
    EXPECT_EQ(t.ActiveIndex(), 7);

    CDovidLayerTable empty;
    EXPECT_TRUE(empty.CheckLayerRelation());
    empty.RepairLayerRelation();
}

TEST(DovidLayerTable, ClippingQueries)
{
    // 0 base, 1 clipped, 2 clipped pass-through folder, 3 clipped, 4 unclipped, 5 clipped.
    CDovidLayerTable t;
    Fill(t, {{1, -1},
             {2, -1, kLayer32Bpp, true},
             {3, -1, F, true, kThrough},
             {4, -1, kLayer32Bpp, true},
             {5, -1},
             {6, -1, kLayer32Bpp, true}});
    EXPECT_TRUE(t.ClipBase(0));
    EXPECT_FALSE(t.ClipBase(1));
    EXPECT_TRUE(t.ClipBase(4));
    EXPECT_FALSE(t.ClipBase(5));
    EXPECT_EQ(t.ClipBaseIndex(3), 0);
    EXPECT_EQ(t.ClipBaseIndex(0), -1);
    // The clipped ordinary layer 3 closes the group, not 1; the pass-through folder does not count.
    EXPECT_EQ(t.MergeClippingIndex(1), -1);
    EXPECT_EQ(t.MergeClippingIndex(3), 0);
    EXPECT_EQ(t.MergeClippingIndex(5), 4);
    EXPECT_EQ(t.MergeClippingIndex(0), -1);

    // Only a pass-through folder between: the group closes at the layer below it.
    CDovidLayerTable u;
    Fill(u, {{1, -1}, {2, -1, kLayer32Bpp, true}, {3, -1, F, true, kThrough}});
    EXPECT_EQ(u.MergeClippingIndex(1), 0);

    NRECT r;
    int base = 0;
    EXPECT_EQ(t.ClipBuffer32(3, r, base, 2), t.LayerAt(2)->ClipBuffer32(2));
    EXPECT_EQ(base, 2);
    EXPECT_EQ(t.ClipBuffer64(1, r, base, 0), t.LayerAt(0)->ClipBuffer64(0));
    EXPECT_EQ(base, 0);
}

TEST(DovidLayerTable, FolderIndexThroughAndVisibility)
{
    // 0 leaf in 11, 1 pass-through 11 (alpha 128) in 12, 2 pass-through 12 (alpha 128) in 13, 3 normal 13.
    CDovidLayerTable t;
    Fill(t, {{1, 11}, {11, 12, F, false, kThrough}, {12, 13, F, false, kThrough}, {13, -1, F}});
    t.LayerAt(1)->SetAlpha(128);
    t.LayerAt(2)->SetAlpha(128);
    bool visible = true;
    int alpha = 255;
    EXPECT_EQ(t.FolderIndexThrough(0, visible, alpha, -1), 3);
    EXPECT_EQ(alpha, 64);
    EXPECT_TRUE(visible);
    alpha = 255;
    t.LayerAt(2)->SetVisible(false);
    EXPECT_EQ(t.FolderIndexThrough(0, visible, alpha, 2), 3);
    EXPECT_EQ(alpha, 128);
    EXPECT_TRUE(visible);
    EXPECT_EQ(t.FolderIndexThrough(0, visible, alpha, -1), 3);
    EXPECT_FALSE(visible);
    visible = true;
    EXPECT_EQ(t.FolderIndexThrough(3, visible, alpha, -1), -1);

    bool broken = true;
    EXPECT_FALSE(t.LayerVisibleFast(0, broken));
    EXPECT_FALSE(broken);
    t.LayerAt(2)->SetVisible(true);
    EXPECT_TRUE(t.LayerVisibleFast(0, broken));
    // A layer cached as its own parent answers false instead of climbing forever.
    t.LayerAt(0)->SetParentIndex(0);
    EXPECT_FALSE(t.LayerVisibleFast(0, broken));
    EXPECT_TRUE(broken);
    EXPECT_FALSE(t.LayerVisibleFast(9, broken));
    EXPECT_TRUE(broken);
    alpha = 255;
    EXPECT_EQ(t.FolderIndexThrough(0, visible, alpha, -1), -1);
}

TEST(DovidLayerTable, FolderRectCountsEveryBitmapDepth)
{
    CDovidLayerTable t;
    Fill(t, {{1, 10, kLayer16Bpp}, {2, 10, kLayer8Bpp}, {10, -1, F}});
    for (int i = 0; i < 2; ++i)
        t.LayerAt(i)->Initialize(t.LayerAt(i)->Type(), 512, 512, nullptr);
    t.LayerAt(0)->Img16().PixelSet(300, 300, TBpp16(0xFFFF), 0xFFFF);
    EXPECT_EQ(t.FolderRect(2, false).width, 128);
    EXPECT_EQ(t.FolderRect(2, true).width, 1);
    t.LayerAt(1)->Img8().PixelSet(10, 10, TBpp8(200));
    t.LayerAt(1)->SetOffset(5, 0);
    const NRECT r = t.FolderRect(2, true);
    EXPECT_EQ(r.x, 15);
    EXPECT_EQ(r.Right(), 301);
    EXPECT_TRUE(t.FolderRect(0, true).IsNull());
}

TEST(DovidLayerTable, PropertiesAndReferences)
{
    CDovidLayerTable t;
    Fill(t, {{1, 10}, {10, -1, F}, {3, -1}, {4, -1}});
    std::vector<CDovidLayerProp> saved = t.GetLayerProperties();
    t.LayerAt(1)->SetReferenced(true);
    t.LayerAt(3)->SetReferenced(true);
    t.BeforeReferenceRasterize();
    EXPECT_TRUE(t.LayerAt(0)->Visible());
    EXPECT_TRUE(t.LayerAt(1)->Visible());
    EXPECT_FALSE(t.LayerAt(2)->Visible());
    EXPECT_TRUE(t.LayerAt(3)->Visible());
    saved.pop_back();
    EXPECT_FALSE(t.SetLayerProperties(saved));
    EXPECT_FALSE(t.LayerAt(2)->Visible());
    saved.push_back(t.LayerAt(3)->Prop());
    EXPECT_TRUE(t.SetLayerProperties(saved));
    EXPECT_TRUE(t.LayerAt(2)->Visible());
    EXPECT_FALSE(t.LayerAt(1)->Referenced());
}

// Random adds (layers and folders, at the bottom or top of a folder or the top level), removals of
// leaves and empty folders, folder cancels and moves of leaves to the top, against a plain model.
TEST(DovidLayerTable, RandomOperationsKeepInvariants)
{
    struct Node
    {
        int id, parent;
        bool folder;
    };
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        CDovidEngine e(nullptr, nullptr, nullptr, nullptr);
        e.Initialize(64, 64);
        CDovidLayerTable& t = e.LayerTable();
        t.SetFinalizeStreams(true);
        std::vector<Node> model;
        std::set<int64_t> removedStreams;
        auto index = [&](int id) {
            for (size_t i = 0; i < model.size(); ++i) {
                if (model[i].id == id) return int(i);
            }
            return -1;
        };
        auto first = [&](int folder) {
            int f = index(folder);
            std::set<int> inside{folder};
            while (f > 0 && inside.count(model[size_t(f - 1)].parent)) {
                --f;
                if (model[size_t(f)].folder) inside.insert(model[size_t(f)].id);
            }
            return f;
        };
        for (int step = 0; step < 150; ++step) {
            const int op = int(rng() % 10);
            if (op < 5 || model.empty()) {
                // Add below or on top of a random folder's contents, or at the top level.
                std::vector<int> folders;
                for (const Node& n : model) {
                    if (n.folder) folders.push_back(n.id);
                }
                int parent = -1, at = int(model.size());
                if (!folders.empty() && rng() % 3 != 0) {
                    parent = folders[rng() % folders.size()];
                    at = rng() % 2 ? index(parent) : first(parent);
                } else if (!model.empty() && rng() % 2) {
                    at = 0;
                }
                const bool folder = rng() % 3 == 0;
                const int id = e.MaxLayerID() + 1;
                CDovidLayer* l = t.Insert(at);
                if (!l) continue;
                l->SetID(id);
                l->SetParentID(parent);
                l->SetType(folder ? kLayerFolder : kLayer32Bpp);
                l->Streams().push_back(id);
                model.insert(model.begin() + at, Node{id, parent, folder});
                e.SetActive(at);
            } else if (op < 7) {
                // Remove a leaf or an empty folder.
                const int i = int(rng() % model.size());
                if (model[size_t(i)].folder && first(model[size_t(i)].id) != i) continue;
                removedStreams.insert(model[size_t(i)].id);
                e.DeleteLayerAt(i);
                model.erase(model.begin() + i);
                e.SetActive();
            } else if (op < 9) {
                const int i = int(rng() % model.size());
                const Node n = model[size_t(i)];
                e.CancelFolder(i);
                if (n.folder) {
                    for (Node& m : model) {
                        if (m.parent == n.id) m.parent = n.parent;
                    }
                    removedStreams.insert(n.id);
                    model.erase(model.begin() + i);
                }
            } else {
                // A leaf moves to the top level at the top of the stack.
                const int i = int(rng() % model.size());
                if (model[size_t(i)].folder) continue;
                t.LayerAt(i)->SetParentID(-1);
                Node n = model[size_t(i)];
                n.parent = -1;
                model.erase(model.begin() + i);
                model.push_back(n);
                t.MoveLayerEntry(t.Count() - 1, i);
                e.SetActive();
            }

            ASSERT_EQ(t.Count(), int(model.size()));
            ASSERT_EQ(t.FlagCount(), t.Count());
            std::set<int> ids;
            for (int i = 0; i < t.Count(); ++i) {
                ASSERT_EQ(t.LayerAt(i)->ID(), model[size_t(i)].id) << "step " << step;
                ASSERT_EQ(t.LayerAt(i)->ParentID(), model[size_t(i)].parent) << "step " << step;
                ids.insert(t.LayerAt(i)->ID());
            }
            ASSERT_EQ(ids.size(), model.size());
            if (!model.empty()) {
                ASSERT_TRUE(t.Selected(t.ActiveIndex())) << "step " << step << " op " << op;
            }
            ASSERT_TRUE(t.CheckLayerRelation()) << "step " << step;
            ASSERT_EQ(t.PendingStreams(), removedStreams);
        }
    }
}
