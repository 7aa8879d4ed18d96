/*
 * Runs the commands that insert, duplicate, remove, combine and dissolve layers on a fresh
 * InputFixture and checks the layer table, the undo labels and the timelapse log. Two tables drive
 * the broad checks: entries of kCases must succeed and be undone, entries of kRefusals must fail
 * and change nothing. The tests after them spell out single results. Doc and Names turn the
 * document into text so that states compare as strings. Positions rest on the fixture's order,
 * bottom first: 1bit 0, 8bit 1, 16bit 2, 64bit 3, pen 4, vector 5, child 6, folder 7, 32bit 8.
 */
#include "engine/command/layer_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/undo/undo_act.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/undo_fixture.h"

namespace vesk {
namespace {

using test::InputFixture;

// Everything the structural commands touch, including what the shared fingerprint leaves out.
std::string Doc(const CDovidEngine& e)
{
    std::string s = test::Fingerprint(e);
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        // One line per layer in table order, so a layer that changes place shows up here as well
        // as one whose mode or flags change.
        s += "mode " + std::to_string(int(l->Prop().Mode)) + " open " + std::to_string(l->OpenFolder()) +
             " locked " + std::to_string(l->Locked()) + " hasMask " + std::to_string(l->HasMask()) + "\n";
    }
    return s;
}

// The layer names bottom first, with the parent's name after a slash.
std::string Names(const InputFixture& f)
{
    std::string s;
    for (int i = 0; i < f.e.LayerCount(); ++i) {
        const CDovidLayer* l = f.e.LayerAt(i);
        // Narrows the wide name character by character, which is enough for the plain ASCII names
        // used here.
        s += std::string(l->Name().begin(), l->Name().end());
        // A layer outside any folder has no parent to find, so its name stands without a slash.
        if (const CDovidLayer* p = f.e.FindLayerByID(l->ParentID()))
            s += "/" + std::string(p->Name().begin(), p->Name().end());
        // The space follows the last name too, which is why the expected strings below end in one.
        s += " ";
    }
    return s;
}

// Selects several layers by name. The names are looked up at the time of the call, so after a move
// this must be called again rather than reusing old indices.
void Select(InputFixture& f, std::initializer_list<const wchar_t*> names)
{
    std::vector<int> list;
    for (const wchar_t* n : names)
        list.push_back(f.Index(n));
    f.e.SetActiveSelected(list);
}

// Insert takes the parent as an ID, not as an index: the ID stays the same while moves shift the
// folder's index.
int FolderID(InputFixture& f)
{
    return f.Layer(L"folder")->ID();
}

// One successful command. Each case gets its own fixture, so the indices written in run always
// refer to the starting order, and setup only has to choose the active or selected layers.
struct Case
{
    const char* name;
    std::function<void(InputFixture&)> setup;
    std::function<bool(InputFixture&)> run;
    // The exact text of the one undo step that run must add.
    const char* label;
    // What undo gives back beyond the layers: their multi-selection flags (the structural records
    // re-apply the active layer alone) and the pixel selections (whole-document snapshots restore them
    // without their size).
    bool flagsBack = true;
    // When false, Restored drops the pixel selection text from both sides of the comparison.
    bool selectionsBack = true;
};

// The document without what the case's undo record does not restore.
std::string Restored(std::string s, const Case& c)
{
    // The search text is five characters long, so p + 5 is the flag itself. Overwriting it with a
    // question mark keeps the length, and with it every later position.
    if (!c.flagsBack)
        for (size_t p = s.find(" sel "); p != std::string::npos; p = s.find(" sel ", p + 1))
            s[p + 5] = '?';
    // Cuts from the word up to the line end but keeps the newline, so the lines around it stay
    // separate and comparable.
    if (!c.selectionsBack)
        for (size_t p = s.find("select "); p != std::string::npos; p = s.find("select ", p + 1))
            s.erase(p, s.find('\n', p) - p);
    return s;
}

// clang-format off
const Case kCases[] = {
    {"insert one", [](InputFixture& f) { f.Activate(L"16bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 5, 2, -1) == 0x920; }, "Layer (Insert)"},
    {"insert one into folder", [](InputFixture& f) { f.Activate(L"1bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 7, 0, FolderID(f)) != 0; }, "Layer (Insert)"},
    {"insert folder", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 1, 7, -1) != 0; }, "Layer (Inserts)"},
    {"insert several", [](InputFixture& f) { Select(f, {L"1bit", L"16bit"}); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 9, 0, -1) != 0; }, "Layer (Inserts)", false},
    {"insert several into folder", [](InputFixture& f) { Select(f, {L"8bit", L"16bit"}); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 7, 1, FolderID(f)) != 0; }, "Layer (Inserts)", false},
    {"duplicate layer", [](InputFixture& f) { f.Activate(L"8bit"); },
     [](InputFixture& f) { return EventLayerDuplicate(f.event); }, "Layer (Duplicate)"},
    {"duplicate folder", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerDuplicate(f.event); }, "Folder (Duplicate)", true, false},
    {"duplicate several", [](InputFixture& f) { Select(f, {L"1bit", L"folder"}); },
     [](InputFixture& f) { return EventLayerDuplicate(f.event); }, "Layers (Duplicate)", true, false},
    {"remove layer", [](InputFixture& f) { f.Activate(L"64bit"); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }, "Layer (Delete)"},
    {"remove folder", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }, "Layer (Deletes)", true, false},
    {"remove several", [](InputFixture& f) { Select(f, {L"8bit", L"pen", L"folder"}); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }, "Layer (Deletes)", true, false},
    {"remove edited mask", [](InputFixture& f) { f.Activate(L"32bit"); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }, "Remove Mask"},
    {"combine", [](InputFixture& f) { Select(f, {L"1bit", L"16bit", L"folder"}); },
     [](InputFixture& f) { return EventLayerCombineInFolder(f.event); }, "Combine In Folder", false},
    {"combine one", [](InputFixture& f) { f.Activate(L"pen"); },
     [](InputFixture& f) { return EventLayerCombineInFolder(f.event); }, "Combine In Folder"},
    {"cancel folder", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerCancelFolder(f.event); }, "Cancel Folder"},
};
// clang-format on

TEST(LayerOrder, RunThenUndoGivesBackTheDocument)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        // Two layers get a pixel of their own before the state is taken, one at the top level and
        // one inside the folder, so the commands work on layers with content.
        f.Layer(L"8bit")->Img8().PixelSet(5, 7, 200);
        f.Layer(L"child")->Img32().PixelSet(9, 3, TBpp32::FromWord(0xFF102030));
        c.setup(f);
        // Taken after setup, because activating and selecting are not part of the step that is
        // undone.
        const std::string before = Doc(f.e);
        const size_t steps = f.UndoLabels().size();
        ASSERT_TRUE(c.run(f));
        // Without this check a command that reported success and did nothing would pass the undo
        // comparison below.
        EXPECT_NE(Doc(f.e), before);
        const std::vector<std::string> labels = f.UndoLabels();
        // Fatal on purpose: the next line reads the last label, which needs a list that is not
        // empty.
        ASSERT_EQ(labels.size(), steps + 1);
        EXPECT_EQ(labels.back(), c.label);
        // Checked before the undo, while the order the command made is still in place.
        EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
        int type = 0;
        CDovidUndoAct::UndoRedo(0, &f.e, &f.undoView, &f.undo, type);
        // Both sides go through Restored, so what the record leaves out is blanked equally and
        // everything else must match exactly.
        EXPECT_EQ(Restored(Doc(f.e), c), Restored(before, c));
    }
}

// One command that must be turned down. The reason lies in the arguments of run or in the state
// that setup makes, such as a lock or an empty selection.
struct Refusal
{
    const char* name;
    std::function<void(InputFixture&)> setup;
    std::function<bool(InputFixture&)> run; // true when the command answered success
};

// clang-format off
const Refusal kRefusals[] = {
    {"insert in place", [](InputFixture& f) { f.Activate(L"16bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 2, 2, -1) != 0; }},
    {"insert outside the table", [](InputFixture& f) { f.Activate(L"16bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 3, 40, -1) != 0; }},
    {"insert folder into its contents", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 6, 7, -1) != 0; }},
    {"insert folder into itself", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 7, 7, FolderID(f)) != 0; }},
    {"insert folder far into itself", [](InputFixture& f) { f.Activate(L"folder"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 2, 7, FolderID(f)) != 0; }},
    {"insert several into a moving folder", [](InputFixture& f) { Select(f, {L"1bit", L"folder"}); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 9, 0, FolderID(f)) != 0; }},
    {"insert several inside their span", [](InputFixture& f) { Select(f, {L"1bit", L"64bit"}); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 2, 0, -1) != 0; }},
    // A folder stands directly above its contents: a layer given the folder must land among them.
    {"insert one above the folder it joins", [](InputFixture& f) { f.Activate(L"1bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 9, 0, FolderID(f)) != 0; }},
    {"insert one far below the folder it joins", [](InputFixture& f) { f.Activate(L"1bit"); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 2, 0, FolderID(f)) != 0; }},
    {"insert several above the folder they join", [](InputFixture& f) { Select(f, {L"1bit", L"16bit"}); },
     [](InputFixture& f) { return EventLayerInsert(f.event, 9, 0, FolderID(f)) != 0; }},
    {"remove every layer", [](InputFixture& f) {
         // Selects the whole table. The 32bit layer is then pointed at its pixels, since a removal
         // aimed at a mask can succeed by taking off the mask alone, as the Remove Mask case
         // shows; the refusal here has to be about emptying the table.
         std::vector<int> all;
         for (int i = 0; i < f.e.LayerCount(); ++i) all.push_back(i);
         f.e.SetActiveSelected(all);
         f.Layer(L"32bit")->Prop().Op = CDovidLayerProp::kOpLayer;
     },
     [](InputFixture& f) { return EventLayerRemove(f.event); }},
    {"remove locked", [](InputFixture& f) { f.Activate(L"16bit"); f.Layer(L"16bit")->SetLocked(true); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }},
    {"remove inside locked folder", [](InputFixture& f) { f.Activate(L"child"); f.Layer(L"folder")->SetLocked(true); },
     [](InputFixture& f) { return EventLayerRemove(f.event); }},
    {"combine nothing", [](InputFixture& f) { f.e.LayerTable().ClearSelected(); },
     [](InputFixture& f) { return EventLayerCombineInFolder(f.event); }},
    {"cancel a layer", [](InputFixture& f) { f.Activate(L"child"); },
     [](InputFixture& f) { return EventLayerCancelFolder(f.event); }},
};
// clang-format on

TEST(LayerOrder, RefusalsRecordNothing)
{
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        c.setup(f);
        // Switched on after setup and before the command: an empty log proves something only while
        // recording is on.
        f.e.Timelapse().SetRecording(true);
        const std::string before = Doc(f.e);
        const size_t steps = f.UndoLabels().size();
        EXPECT_FALSE(c.run(f));
        // Compared without Restored, since no undo is involved: a refused command may not even
        // disturb the selection flags.
        EXPECT_EQ(Doc(f.e), before);
        EXPECT_EQ(f.UndoLabels().size(), steps);
        EXPECT_TRUE(f.lapse.calls.empty());
    }
}

TEST(LayerOrder, FullTableRefusesDuplicateAndCombine)
{
    InputFixture f;
    f.Activate(L"1bit");
    // Fills the table until it takes no more, giving every added entry its own ID from 1000
    // upwards. The entries go straight into the table, past the commands, so the history stays
    // empty for the last check.
    for (int id = 1000; f.e.CanAddLayer(); ++id) {
        CDovidLayer* l = f.e.LayerTable().Add();
        ASSERT_NE(l, nullptr);
        l->Prop().ID = id;
    }
    f.Activate(L"8bit");
    const std::string before = Doc(f.e);
    EXPECT_FALSE(EventLayerDuplicate(f.event));
    // Combining needs room as well, because the new folder is an entry of its own.
    EXPECT_FALSE(EventLayerCombineInFolder(f.event));
    EXPECT_EQ(Doc(f.e), before);
    EXPECT_TRUE(f.UndoLabels().empty());
}

TEST(LayerOrder, OneLayerMovesPastTheRemovalShift)
{
    InputFixture f;
    f.Activate(L"16bit");
    // The arguments are the target position, the index of the moved layer and the parent's ID, or
    // -1. The target counts positions before the move: once entry 2 is taken out, everything above
    // slides down by one, so target 5 ends up as index 4, between pen and vector.
    ASSERT_EQ(EventLayerInsert(f.event, 5, 2, -1), 0x920);
    EXPECT_EQ(f.Index(L"16bit"), 4);
    EXPECT_EQ(f.e.ActiveIndex(), 4);
    EXPECT_EQ(Names(f), "1bit 8bit 64bit pen 16bit vector child/folder folder 32bit ");
    // Dropped above the folder's child it joins the folder.
    ASSERT_NE(EventLayerInsert(f.event, 7, 4, -1), 0);
    // Target 7 was the folder's own index, so the layer slips in right below it at index 6. It
    // gets the folder as parent although -1 was passed.
    EXPECT_EQ(Names(f), "1bit 8bit 64bit pen vector child/folder 16bit/folder folder 32bit ");
}

TEST(LayerOrder, FolderMovesAsOneBlock)
{
    InputFixture f;
    // A second member so that the block is three entries.
    f.Activate(L"vector");
    // Target 6 for entry 5 leaves the layer where it is after the removal shift. Only its parent
    // changes, and that is enough for the command to count as a move.
    ASSERT_NE(EventLayerInsert(f.event, 6, 5, FolderID(f)), 0);
    ASSERT_EQ(Names(f), "1bit 8bit 16bit 64bit pen vector/folder child/folder folder 32bit ");
    f.Activate(L"folder");
    // The block is entries 5 to 7, with the folder on top. Moving down needs no shift, so it lands
    // at 1 to 3.
    ASSERT_NE(EventLayerInsert(f.event, 1, 7, -1), 0);
    EXPECT_EQ(Names(f), "1bit vector/folder child/folder folder 8bit 16bit 64bit pen 32bit ");
    // The active layer follows the folder to its new index 3 instead of staying at index 7.
    EXPECT_EQ(f.e.ActiveLayer()->Name(), L"folder");
    // Upwards the block ends below the target.
    ASSERT_NE(EventLayerInsert(f.event, 9, 3, -1), 0);
    // Target 9 is one past the top entry. With the three entries of the block taken out the start
    // becomes 6, so the folder ends at index 8.
    EXPECT_EQ(Names(f), "1bit 8bit 16bit 64bit pen 32bit vector/folder child/folder folder ");
    EXPECT_EQ(f.UndoLabels(),
              (std::vector<std::string>{"Layer (Insert)", "Layer (Inserts)", "Layer (Inserts)"}));
}

TEST(LayerOrder, SeveralLayersKeepFolderContentsAndSelection)
{
    InputFixture f;
    Select(f, {L"8bit", L"folder"}); // the folder's child is affected with it
    // Kept as an ID because the move changes the indices.
    const int activeID = f.e.ActiveLayer()->ID();
    ASSERT_NE(EventLayerInsert(f.event, 0, 1, -1), 0);
    // The moved entries end up next to each other and keep their relative order, though 16bit,
    // 64bit, pen and vector lay between them before.
    EXPECT_EQ(Names(f), "8bit child/folder folder 1bit 16bit 64bit pen vector 32bit ");
    EXPECT_EQ(f.e.ActiveLayer()->ID(), activeID);
    EXPECT_TRUE(f.e.LayerTable().Selected(f.Index(L"8bit")));
    EXPECT_TRUE(f.e.LayerTable().Selected(f.Index(L"folder")));
    // The child travelled with its folder but did not become selected itself.
    EXPECT_EQ(f.e.LayerTable().SelectedLayerIndices().size(), 2u);
    // Into another folder: only the outer layers change parent.
    f.Activate(L"vector");
    EventLayerCombineInFolder(f.event);
    // Combining leaves the new folder active, which is how its ID is found.
    const int outer = f.e.ActiveLayer()->ID();
    Select(f, {L"8bit", L"folder"});
    // The position right above vector is the one the new folder holds, so the layers land among
    // its contents. 8bit is at index 0 after the first move.
    ASSERT_NE(EventLayerInsert(f.event, f.Index(L"vector") + 1, 0, outer), 0);
    EXPECT_EQ(f.e.FindLayerByID(f.Layer(L"8bit")->ParentID()), f.e.FindLayerByID(outer));
    EXPECT_EQ(f.Layer(L"folder")->ParentID(), outer);
    // The inner folder carries its child along, so the child still names the inner folder as its
    // parent.
    EXPECT_EQ(f.Layer(L"child")->ParentID(), FolderID(f));
    EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
}

TEST(LayerOrder, DuplicateOfAnEmptyFolderIsAPlainCopy)
{
    InputFixture f;
    f.Activate(L"child");
    // Target 1 with parent -1 takes the child out of the folder and places it between 1bit and
    // 8bit.
    ASSERT_NE(EventLayerInsert(f.event, 1, 6, -1), 0); // the folder is empty now
    f.Activate(L"folder");
    const int count = f.e.LayerCount();
    ASSERT_TRUE(EventLayerDuplicate(f.event));
    EXPECT_EQ(f.e.LayerCount(), count + 1);
    // A folder with contents records Folder (Duplicate) instead.
    EXPECT_EQ(f.UndoLabels().back(), "Layer (Duplicate)");
    EXPECT_TRUE(f.e.ActiveLayer()->IsFolder());
    EXPECT_TRUE(f.e.IsEdit());
}

TEST(LayerOrder, RemovingWhileTheMaskIsEditedKeepsTheLayer)
{
    InputFixture f;
    f.Activate(L"32bit");
    const int count = f.e.LayerCount();
    ASSERT_TRUE(EventLayerRemove(f.event));
    // The mask is what the fixture's 32bit layer is being edited through, so the command takes
    // that off and the table keeps its length.
    EXPECT_EQ(f.e.LayerCount(), count);
    EXPECT_FALSE(f.Layer(L"32bit")->HasMask());
}

TEST(LayerOrder, CombineInsideAFolderNestsAndOpensIt)
{
    InputFixture f;
    // Closed first, so that finding it open afterwards can only come from the command.
    f.Layer(L"folder")->SetOpenFolder(false);
    f.System().layerFolderType = 1;
    f.e.Timelapse().SetRecording(true);
    // One layer from the top level and one from inside the folder: the result shows which parent
    // the new folder takes.
    Select(f, {L"8bit", L"child"});
    ASSERT_TRUE(EventLayerCombineInFolder(f.event));
    const CDovidLayer* made = f.e.ActiveLayer();
    ASSERT_TRUE(made->IsFolder());
    EXPECT_EQ(made->ParentID(), FolderID(f));
    EXPECT_EQ(made->Prop().Mode, kBlendNormal);
    EXPECT_TRUE(f.Layer(L"folder")->OpenFolder());
    // The new folder's name is read back and built into the expected string, so the test does not
    // depend on how folders are named.
    const std::string m(made->Name().begin(), made->Name().end());
    EXPECT_EQ(Names(f),
              "1bit 16bit 64bit pen vector 8bit/" + m + " child/" + m + " " + m + "/folder folder 32bit ");
    EXPECT_TRUE(f.e.LayerTable().CheckLayerRelation());
    // The counterpart to the refusals: a command that succeeds while recording does write to the
    // log.
    EXPECT_FALSE(f.lapse.calls.empty());
}

TEST(LayerOrder, CancelFolderKeepsItsContents)
{
    InputFixture f;
    f.Activate(L"folder");
    ASSERT_TRUE(EventLayerCancelFolder(f.event));
    // Only the folder's entry goes; the child keeps its place and loses its parent.
    EXPECT_EQ(Names(f), "1bit 8bit 16bit 64bit pen vector child 32bit ");
}

TEST(LayerOrder, OpenFolderRecordsNoStep)
{
    InputFixture f;
    const int i = f.Index(L"folder");
    const bool open = f.e.LayerAt(i)->OpenFolder();
    // Saved first, so that the edit flag checked at the end answers for the open command alone.
    f.e.Save();
    EventLayerOpenFolder(f.event, i, !open);
    EXPECT_EQ(f.e.LayerAt(i)->OpenFolder(), !open);
    // An index outside the table must be ignored.
    EventLayerOpenFolder(f.event, 99, open);
    EXPECT_TRUE(f.UndoLabels().empty());
    EXPECT_FALSE(f.e.IsEdit());
}

} // namespace
} // namespace vesk
