/*
 * Checks the list that holds a vector part's objects, together with the parallel list of their
 * selection flags. Both must keep the same count and the same filled slots through adding,
 * inserting, deleting and copying. These calls also normalise the selection, so that a list with
 * objects ends up with an active object that is selected. ListFixture names objects by single
 * letters, sets up a selection and reads order and selection back for comparison.
 */
#include "engine/layer/vector_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

// Names the objects so that their order can be read back as a string ("ANBC").
struct ListFixture
{
    CDovidVectorList list;

    // ASSERT_NE returns from the enclosing function, which must be void for that. A failure ends
    // the filling but not the calling test.
    void Fill(const std::string& names)
    {
        for (char c : names) {
            CDovidVector* v = list.Add();
            ASSERT_NE(v, nullptr);
            v->prop.name = nstring(1, nchar(c));
        }
    }
    std::string Order() const
    {
        std::string s;
        // An object without a name shows as a question mark, so a new object that nobody named is
        // visible in the order and no empty string is indexed.
        for (int i = 0; i < list.Count(); ++i)
            s += list[i]->prop.name.empty() ? '?' : char(list[i]->prop.name[0]);
        return s;
    }
    std::vector<int> SelectedIndexes() const
    {
        std::vector<int> out;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.Selected(i)) out.push_back(i);
        }
        return out;
    }
    // SelectOnly also selects the active object, so it is deselected again at the end when it is
    // not listed. This allows states such as an active object outside the selection.
    void Select(std::initializer_list<int> on, int active)
    {
        list.SelectOnly(active);
        for (int i : on)
            list.SetSelected(i, true);
        if (std::find(on.begin(), on.end(), active) == on.end()) list.SetSelected(active, false);
    }
    // The two lists stay in step whatever happens.
    void ExpectInStep() const
    {
        // The loop runs over the full capacity, not just the count: slots from the count upwards
        // must be null, so a stale pointer left by a delete is found as well as a gap.
        EXPECT_EQ(list.flags.count, list.items.count);
        // An empty list may not have made its slot array yet.
        for (int i = 0; i < CDovidVectorList::kCapacity; ++i) {
            EXPECT_EQ(list.items.items && list.items.items[i] != nullptr, i < list.Count()) << i;
            EXPECT_EQ(list.flags.items && list.flags.items[i] != nullptr, i < list.Count()) << i;
        }
    }
};

} // namespace

TEST(DovidVectorList, NewListAndVectorPartAreEmpty)
{
    CDovidLayerVector part;
    EXPECT_EQ(part.objectId, 0);
    EXPECT_EQ(part.List().Count(), 0);
    // The active index is 0 even without objects, so it does not prove that one exists; looking up
    // index 0 then gives null.
    EXPECT_EQ(part.List().Active(), 0);
    EXPECT_EQ(part.List().flags.count, 0);
    EXPECT_EQ(part.List()[0], nullptr);
    EXPECT_FALSE(part.List().Selected(0));
}

TEST(DovidVectorList, AddMakesTheNewObjectActiveAndTheOnlySelectedOne)
{
    ListFixture f;
    int index = -1;
    CDovidVector* a = f.list.Add(&index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(f.list.Active(), 0);
    EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{0});
    EXPECT_EQ(a->core, nullptr);
    EXPECT_EQ(a->prop.type, VectorNone);
    EXPECT_EQ(a->prop.visible, 1);

    // The first object is selected explicitly, so the second Add has something to clear.
    f.list.SetSelected(0, true);
    CDovidVector* b = f.list.Add(&index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(f.list[1], b);
    EXPECT_EQ(f.list.Active(), 1);
    EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{1});
    f.ExpectInStep();
}

TEST(DovidVectorList, InsertPlacesTheNewObjectOrAppends)
{
    const struct
    {
        // Indexes 0 to 2 put the new object before the one at that place. A negative index, the
        // count itself (3) or anything beyond it appends.
        int at;
        const char* order;
        int active;
    } cases[] = {
        {1, "ANBC", 1}, {0, "NABC", 0}, {2, "ABNC", 2}, {-1, "ABCN", 3}, {3, "ABCN", 3}, {99, "ABCN", 3},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.Fill("ABC");
        // Two objects are selected beforehand, and neither may stay selected once the new one is
        // in.
        f.Select({0, 2}, 0);
        CDovidVector* n = f.list.Insert(c.at);
        ASSERT_NE(n, nullptr) << c.at;
        n->prop.name = L"N";
        EXPECT_EQ(f.Order(), c.order) << c.at;
        EXPECT_EQ(f.list.Active(), c.active) << c.at;
        // The flag list keeps an active index of its own, which must agree with the one the list
        // reports.
        EXPECT_EQ(f.list.flags.active, c.active) << c.at;
        EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{c.active}) << c.at;
        f.ExpectInStep();
    }

    ListFixture empty;
    EXPECT_NE(empty.list.Insert(5), nullptr);
    EXPECT_EQ(empty.list.Count(), 1);
    EXPECT_EQ(empty.SelectedIndexes(), std::vector<int>{0});
}

TEST(DovidVectorList, DeleteClosesTheGapAndKeepsTheActiveIndexInRange)
{
    // Three steps explain the expected values. The flags move down with their objects, and the
    // active index is limited to the new range. Then, if nothing is selected, the active object
    // becomes selected; otherwise the active index goes to a selected one. For "active gone,
    // another selected", index 2 is limited to 1, but only object 0 is still selected, so 0
    // becomes active.
    const struct
    {
        const char* name;
        std::initializer_list<int> selected;
        int active;
        int del;
        bool done;
        const char* order;
        int wantActive;
        std::vector<int> wantSelected;
    } cases[] = {
        // The active index names a place, not an object: after the first is gone it names the next one.
        {"first, last active", {2}, 2, 0, true, "BC", 1, {1}},
        // A selected active object that moves down stays active through the normalisation.
        {"first, middle active", {1}, 1, 0, true, "BC", 0, {0}},
        {"first, middle active unselected", {0}, 1, 0, true, "BC", 1, {1}},
        {"only selected one", {1}, 1, 1, true, "AC", 1, {1}},
        {"last, active", {2}, 2, 2, true, "AB", 1, {1}},
        {"active gone, another selected", {0, 2}, 2, 2, true, "AB", 0, {0}},
        {"out of range", {1}, 1, 5, false, "ABC", 1, {1}},
        {"negative", {0}, 0, -1, false, "ABC", 0, {0}},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.Fill("ABC");
        f.Select(c.selected, c.active);
        EXPECT_EQ(f.list.Delete(c.del), c.done) << c.name;
        EXPECT_EQ(f.Order(), c.order) << c.name;
        EXPECT_EQ(f.list.Active(), c.wantActive) << c.name;
        EXPECT_EQ(f.SelectedIndexes(), c.wantSelected) << c.name;
        f.ExpectInStep();
    }

    ListFixture one;
    one.Fill("A");
    EXPECT_TRUE(one.list.Delete(0));
    EXPECT_EQ(one.list.Count(), 0);
    EXPECT_EQ(one.list.Active(), 0);
    // Deleting from an empty list fails and leaves both lists in step, although the active index 0
    // looks valid.
    EXPECT_FALSE(one.list.Delete(0));
    one.ExpectInStep();
}

TEST(DovidVectorList, AFullListRefusesNewObjectsButStillNormalisesTheSelection)
{
    ListFixture f;
    for (int i = 0; i < CDovidVectorList::kCapacity; ++i)
        ASSERT_NE(f.list.Add(), nullptr) << i;
    EXPECT_EQ(f.list.Count(), 1024);
    f.Select({5, 700}, 5);

    // The index starts at an impossible value to show that a refused Add does not write it. The
    // selection does change: of 5 and 700 only the active 5 stays.
    int index = -7;
    EXPECT_EQ(f.list.Add(&index), nullptr);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(f.list.Count(), 1024);
    EXPECT_EQ(f.list.flags.count, 1024);
    EXPECT_EQ(f.list.Active(), 5);
    EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{5});

    f.Select({9, 12}, 12);
    // A refused insert at the front must not shift anything, and the last slot would be the first
    // to lose its object.
    CDovidVector* last = f.list[1023];
    EXPECT_EQ(f.list.Insert(0), nullptr);
    EXPECT_EQ(f.list[1023], last);
    EXPECT_EQ(f.list.Active(), 12);
    EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{12});

    // Room again after a delete.
    EXPECT_TRUE(f.list.Delete(0));
    // The delete leaves 1023 objects, so the new one takes index 1023, the last slot.
    EXPECT_NE(f.list.Add(&index), nullptr);
    EXPECT_EQ(index, 1023);
    f.ExpectInStep();
}

TEST(DovidVectorList, CopyRebuildsTheObjectsAndTheirSelection)
{
    // The address is made up and only compared: Copy may store it in the new objects but must not
    // read through it.
    auto* document = reinterpret_cast<CDovidCore*>(0x1000);
    ListFixture src;
    src.Fill("ABC");
    src.list[1]->prop.type = VectorEllipse;
    src.list[1]->prop.lineWidth = 7;
    src.Select({0}, 0);

    ListFixture dst;
    // The target starts with five objects against three in the source, so the surplus slots must
    // be emptied too.
    dst.Fill("VWXYZ");
    dst.list.Copy(src.list, document);
    EXPECT_EQ(dst.Order(), "ABC");
    EXPECT_EQ(dst.list.Active(), 0);
    EXPECT_EQ(dst.SelectedIndexes(), std::vector<int>{0});
    for (int i = 0; i < 3; ++i) {
        // The copies are new objects, not shared pointers, and belong to the document passed in.
        EXPECT_NE(dst.list[i], src.list[i]);
        EXPECT_EQ(dst.list[i]->core, document);
    }
    EXPECT_EQ(dst.list[1]->prop.type, VectorEllipse);
    EXPECT_EQ(dst.list[1]->prop.lineWidth, 7);
    dst.ExpectInStep();

    // The copies are independent of the source.
    src.list[1]->prop.lineWidth = 1;
    EXPECT_EQ(dst.list[1]->prop.lineWidth, 7);

    // Several selected objects keep the topmost selected one active.
    src.Select({0, 1}, 1);
    dst.list.Copy(src.list, document);
    EXPECT_EQ(dst.list.Active(), 1);
    EXPECT_EQ(dst.SelectedIndexes(), (std::vector<int>{0, 1}));

    ListFixture empty;
    dst.list.Copy(empty.list, document);
    EXPECT_EQ(dst.list.Count(), 0);
    dst.ExpectInStep();
}

TEST(DovidVectorProp, KindPredicates)
{
    // Kinds are given as plain numbers, so a renumbered enumerator fails here. Kind 11 alone
    // cannot be moved and four kinds turn; a number such as -1 counts as movable but not turnable.
    for (int k = -1; k <= 13; ++k) {
        CDovidVectorProp p;
        p.type = TVectorType(k);
        EXPECT_EQ(p.Movable(), k != 11) << k;
        EXPECT_EQ(p.Rotable(), k == 2 || k == 5 || k == 9 || k == 10) << k;
    }
    CDovidVectorProp p;
    // Type, name and line width are moved off their defaults first, so Init has to reset them and
    // not just leave them alone.
    p.type = VectorText;
    p.name = L"x";
    p.lineWidth = 9;
    p.Init();
    EXPECT_EQ(p.type, VectorNone);
    EXPECT_TRUE(p.name.empty());
    EXPECT_EQ(p.lineWidth, 1);
    EXPECT_EQ(p.color.Word(), 0xFF000000u);
    EXPECT_EQ(p.dpi, 600);
}
