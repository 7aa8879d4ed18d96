/*
 * Checks a list of fixed capacity that owns its items through pointers and keeps an active index,
 * optionally with a parallel list of selection flags. Most tests are tables: a row sets up a fresh
 * list, runs one operation and compares the order, the active index and the selection with the
 * expected values. Items count themselves, so a leaked or doubly destroyed item shows as a wrong
 * live count. The flags list must go through the same inserts and deletes as the item list, or the
 * two lose step.
 */
#include "vesk/core/class_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

// Counts the objects that exist. A copied item would skip the counting constructor yet still run
// the destructor, so unexpected copies would disturb the count too.
struct Item
{
    static int live;
    int id = -1; // -1: made by the operation under test
    Item() { ++live; }
    ~Item() { --live; }
};
int Item::live = 0;

using List = class_array<Item, 8>;

// Gives the items ids 0 ... n-1 so that the order can be read back later. A null flags pointer
// selects the plain Add. The function returns void because ASSERT_NE needs that, and a failed
// assertion leaves this helper but not the calling test.
void Fill(List& list, List::Flags* flags, int n)
{
    for (int i = 0; i < n; ++i) {
        Item* p = flags ? list.Add(*flags) : list.Add();
        ASSERT_NE(p, nullptr);
        p->id = i;
    }
}

std::vector<int> Ids(const List& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(list[i]->id);
    return out;
}

// Flags are stored as items of their own list, so flags[i] is a pointer and must be dereferenced
// to get the value.
std::vector<int> Selected(const List::Flags& flags)
{
    std::vector<int> out;
    for (int i = 0; i < flags.count; ++i) {
        if (*flags[i]) out.push_back(i);
    }
    return out;
}

enum class Op { Add, Insert, Delete, Normalize, SelectOnly };

} // namespace

TEST(class_array, InsertDeleteAndSelection)
{
    struct Case
    {
        const char* name;
        bool selectable;
        int n;                // items 0 .. n-1 before the operation
        int active;           // active index before
        std::vector<int> sel; // selected flags before (selectable lists)
        Op op;
        int arg;
        std::vector<int> ids; // order after; -1 is the new item
        int activeAfter;
        std::vector<int> selAfter;
        int result; // non-null / true / count
    };
    // Deleting before the active item keeps the index, not the item: with index 2 active, deleting
    // 0 leaves index 2, now item 3. With flags, the active index must end on a selected item. When
    // items 0 and 2 are selected and active item 0 is deleted, item 2 slides to index 1 and
    // becomes active. If nothing stays selected, the active index itself gets selected.
    const std::vector<Case> cases = {
        {"insert into empty appends", false, 0, 0, {}, Op::Insert, 5, {-1}, 0, {}, 1},
        {"insert at front", false, 3, 2, {}, Op::Insert, 0, {-1, 0, 1, 2}, 0, {}, 1},
        {"insert in the middle", false, 3, 0, {}, Op::Insert, 1, {0, -1, 1, 2}, 1, {}, 1},
        {"insert at old count appends", false, 3, 0, {}, Op::Insert, 3, {0, 1, 2, -1}, 3, {}, 1},
        {"insert past the end appends", false, 3, 0, {}, Op::Insert, 9, {0, 1, 2, -1}, 3, {}, 1},
        {"insert at negative appends", false, 3, 0, {}, Op::Insert, -1, {0, 1, 2, -1}, 3, {}, 1},
        {"delete active last", false, 4, 3, {}, Op::Delete, 3, {0, 1, 2}, 2, {}, 1},
        {"delete before active keeps index", false, 4, 2, {}, Op::Delete, 0, {1, 2, 3}, 2, {}, 1},
        {"delete the only item", false, 1, 0, {}, Op::Delete, 0, {}, 0, {}, 1},
        // A list that never held an item has no slot array yet.
        {"delete from a list never filled", false, 0, 0, {}, Op::Delete, 0, {}, 0, {}, 0},
        {"normalize a list never filled", true, 0, 0, {}, Op::Normalize, 0, {}, 0, {}, 0},
        {"select only in a list never filled", true, 0, 0, {}, Op::SelectOnly, 0, {}, 0, {}, 0},
        {"delete out of range", false, 3, 1, {}, Op::Delete, 3, {0, 1, 2}, 1, {}, 0},
        {"delete negative", false, 3, 1, {}, Op::Delete, -1, {0, 1, 2}, 1, {}, 0},
        {"normalize: active to top selected", true, 5, 1, {3}, Op::Normalize, 0, {0, 1, 2, 3, 4}, 3, {3}, 5},
        {"normalize: highest selected", true, 5, 0, {1, 4}, Op::Normalize, 0, {0, 1, 2, 3, 4}, 4, {1, 4}, 5},
        {"normalize: empty selection", true, 5, 1, {}, Op::Normalize, 0, {0, 1, 2, 3, 4}, 1, {1}, 5},
        {"normalize: valid kept", true, 5, 2, {0, 2}, Op::Normalize, 0, {0, 1, 2, 3, 4}, 2, {0, 2}, 5},
        {"select only", true, 5, 0, {0, 1, 4}, Op::SelectOnly, 2, {0, 1, 2, 3, 4}, 2, {2}, 5},
        {"select only, out of range", true, 5, 0, {0, 1}, Op::SelectOnly, -1, {0, 1, 2, 3, 4}, 0, {0, 1}, 5},
        {"selectable add", true, 3, 0, {0, 2}, Op::Add, 0, {0, 1, 2, -1}, 3, {3}, 1},
        {"selectable insert", true, 3, 2, {2}, Op::Insert, 1, {0, -1, 1, 2}, 1, {1}, 1},
        {"sel. delete active item", true, 4, 3, {3}, Op::Delete, 3, {0, 1, 2}, 2, {2}, 1},
        {"sel. delete, other kept", true, 4, 1, {1, 3}, Op::Delete, 3, {0, 1, 2}, 1, {1}, 1},
        {"sel. delete, to remaining", true, 4, 0, {0, 2}, Op::Delete, 0, {1, 2, 3}, 1, {1}, 1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        List::Flags flags;
        Fill(list, c.selectable ? &flags : nullptr, c.n);
        // Adding moves the active index to the new item, so the row's starting state has to be set
        // after the fill.
        list.active = c.active;
        if (c.selectable) {
            flags.active = c.active;
            // Adding with flags also selects the new item, so old flags are cleared before the
            // row's own selection is applied.
            for (int i = 0; i < flags.count; ++i)
                *flags[i] = 0;
            for (int i : c.sel)
                *flags[i] = 1;
        }

        int result = 0;
        switch (c.op) {
        case Op::Add:
            result = (c.selectable ? list.Add(flags) : list.Add()) != nullptr;
            break;
        case Op::Insert:
            result = (c.selectable ? list.Insert(c.arg, flags) : list.Insert(c.arg)) != nullptr;
            break;
        case Op::Delete:
            result = c.selectable ? list.Delete(c.arg, flags) : list.Delete(c.arg);
            break;
        case Op::Normalize:
            result = list.NormalizeSelection(flags);
            break;
        case Op::SelectOnly:
            list.SelectOnly(c.arg, flags);
            // The row expects the item count here: SelectOnly is judged by the active index and
            // the flags, also when its index is out of range.
            result = list.count;
            break;
        }

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Ids(list), c.ids);
        EXPECT_EQ(list.active, c.activeAfter);
        // Holds after refused calls as well: no item may be created and then lost.
        EXPECT_EQ(Item::live, list.count);
        // Slots behind the last item must be null. A list that never held an item has no slot
        // array, so items is tested first.
        for (int i = list.count; list.items && i < List::Capacity(); ++i)
            EXPECT_EQ(list.items[i], nullptr) << i;
        if (c.selectable) {
            EXPECT_EQ(flags.count, list.count);
            EXPECT_EQ(Selected(flags), c.selAfter);
            EXPECT_EQ(flags.active, list.active);
        }
    }
    EXPECT_EQ(Item::live, 0);
}

TEST(class_array, FullListRefusesAndLeavesEverythingAlone)
{
    List list;
    List::Flags flags;
    Fill(list, &flags, List::Capacity());
    // Gives a known selection, so that a refused Add or Insert would show if it moved the active
    // index or the flags.
    list.SelectOnly(2, flags);

    Item* kept = list[5];
    EXPECT_EQ(list.Add(), nullptr);
    EXPECT_EQ(list.Insert(0), nullptr);
    EXPECT_EQ(list.Add(flags), nullptr);
    EXPECT_EQ(list.Insert(1, flags), nullptr);
    EXPECT_EQ(list.count, List::Capacity());
    EXPECT_EQ(flags.count, List::Capacity());
    EXPECT_EQ(list.active, 2);
    EXPECT_EQ(Selected(flags), (std::vector<int>{2}));
    // A refused call must not leave behind an item that it had already constructed.
    EXPECT_EQ(Item::live, List::Capacity());

    // Item pointers survive inserts and deletes elsewhere; only the pointer array moves.
    list.Delete(0, flags);
    list.Insert(0, flags);
    // The item went from slot 5 to 4 and back to 5, and its address stayed the same.
    EXPECT_EQ(list[5], kept);
    // An index outside the list gives null, so callers can test the pointer.
    EXPECT_EQ(list[-1], nullptr);
    EXPECT_EQ(list[List::Capacity()], nullptr);

    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(Item::live, 0);
    EXPECT_EQ(list.NormalizeSelection(flags), 0); // an empty list is left alone
}

TEST(class_array, DestructionDestroysTheItems)
{
    {
        // The inner scope ends the list's life before the count is checked, so the destructor
        // alone has to destroy all 1024 items.
        class_array<Item, 1024> big;
        for (int i = 0; i < 1024; ++i)
            ASSERT_NE(big.Add(), nullptr);
        EXPECT_EQ(big.Add(), nullptr);
        EXPECT_EQ(Item::live, 1024);
    }
    EXPECT_EQ(Item::live, 0);
}

TEST(class_array, MoveBlockAndGather)
{
    // Items a ... e are ids 0 ... 4.
    struct Block
    {
        int to, from, n;
        bool done;
        std::vector<int> order;
        int active;
    };
    // The target is an index in the order before the move, and count means the end. Moving b from
    // 1 to 3 puts it in front of d, at index 2 once its old place has closed. A move that succeeds
    // makes the last item of the block active; a refused one leaves the 4 that filling set.
    const Block blocks[] = {
        {0, 3, 2, true, {3, 4, 0, 1, 2}, 1},  // d e a b c
        {5, 0, 2, true, {2, 3, 4, 0, 1}, 4},  // c d e a b
        {3, 1, 1, true, {0, 2, 1, 3, 4}, 2},  // a c b d e
        {2, 0, 2, true, {0, 1, 2, 3, 4}, 1},  // to just behind the block: no change of order
        {2, 2, 1, false, {0, 1, 2, 3, 4}, 4}, // to = from
        {-1, 2, 1, false, {0, 1, 2, 3, 4}, 4}, {6, 2, 1, false, {0, 1, 2, 3, 4}, 4},
        {0, 5, 1, false, {0, 1, 2, 3, 4}, 4},  {0, -1, 1, false, {0, 1, 2, 3, 4}, 4},
        {0, 2, 0, false, {0, 1, 2, 3, 4}, 4}, // n < 1
        {0, 3, 3, false, {0, 1, 2, 3, 4}, 4}, // from + n > count
        {3, 1, 3, false, {0, 1, 2, 3, 4}, 4}, // target inside the block
    };
    for (const Block& c : blocks) {
        List list;
        Fill(list, nullptr, 5);
        EXPECT_EQ(list.MoveBlock(c.to, c.from, c.n), c.done) << c.to << " " << c.from << " " << c.n;
        EXPECT_EQ(Ids(list), c.order) << c.to << " " << c.from << " " << c.n;
        EXPECT_EQ(list.active, c.active) << c.to << " " << c.from << " " << c.n;
        EXPECT_EQ(Item::live, 5);
    }

    struct Gather
    {
        int to;
        std::vector<int> list;
        bool done;
        std::vector<int> order;
    };
    // The target again counts in the old order: for 4 with items 0 and 2, both stood before e, so
    // the pair starts at 4 - 2 = 2. The list of indices must be strictly ascending and inside the
    // table; otherwise nothing moves.
    const Gather gathers[] = {
        {4, {0, 2}, true, {1, 3, 0, 2, 4}},    // b d a c e
        {0, {2, 4}, true, {2, 4, 0, 1, 3}},    // c e a b d
        {9, {1, 2}, true, {0, 3, 4, 1, 2}},    // to beyond the end is the end
        {1, {0, 1, 2}, true, {0, 1, 2, 3, 4}}, // the start is kept inside the table
        {0, {}, false, {0, 1, 2, 3, 4}},       {0, {2, 1}, false, {0, 1, 2, 3, 4}}, // not ascending
        {0, {1, 1}, false, {0, 1, 2, 3, 4}},                                        // a repeated index
        {0, {3, 5}, false, {0, 1, 2, 3, 4}},                                        // outside the table
        {0, {-1, 2}, false, {0, 1, 2, 3, 4}},
    };
    for (const Gather& c : gathers) {
        List list;
        Fill(list, nullptr, 5);
        EXPECT_EQ(list.MoveGather(c.to, c.list), c.done) << c.to;
        EXPECT_EQ(Ids(list), c.order) << c.to;
        EXPECT_EQ(list.active, 4) << c.to; // the gather leaves the active index to the caller
        EXPECT_EQ(Item::live, 5);
    }

    List one;
    Fill(one, nullptr, 1);
    // With five items, a target just behind the block was accepted; a list of one item refuses it.
    EXPECT_FALSE(one.MoveBlock(1, 0, 1));
    EXPECT_FALSE(one.MoveGather(0, std::vector<int>{0}));
    EXPECT_EQ(Ids(one), (std::vector<int>{0}));
}
