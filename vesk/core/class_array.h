// Fixed-capacity ordered list of owned objects with an active entry, optionally paired with a list of
// selection flags (one byte, 1 or 0, per item) that is kept in step with it. The pointer array is allocated
// once at full capacity, so adding never reallocates and item pointers stay valid while others move. It is
// made by the first Add, not by the constructor: every layer carries several of these lists (overlay items,
// vector objects and their selection flags), and most of them stay empty, where the array would cost 8 KiB
// each. Every slot read lies below count, so an empty list never touches the missing array.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace vesk {

template <class T, int N> class class_array
{
    static_assert(N > 0, "a list holds at least one entry");

public:
    using Flags = class_array<uint8_t, N>;

    int32_t count = 0;
    std::unique_ptr<T*[]> items; // [0, count) are the items in order; the rest are null; null while empty
    int32_t active = 0;          // meaningful only while it lies in [0, count)

    class_array() = default;
    ~class_array() { Clear(); }
    class_array(const class_array&) = delete;
    class_array& operator=(const class_array&) = delete;

    static constexpr int Capacity() { return N; }

    T* Get(int i) const { return i >= 0 && i < count && i < N ? items[i] : nullptr; }
    T* operator[](int i) const { return Get(i); }

    void Clear()
    {
        for (int i = 0; i < count; ++i) {
            delete items[i];
            items[i] = nullptr;
        }
        count = 0;
    }

    // A new default item at the end, made active; null when the list is full.
    T* Add()
    {
        if (count >= N) return nullptr;
        if (!items) items.reset(new T*[N]());
        T* p = new T();
        items[count] = p;
        active = count;
        ++count;
        return p;
    }

    // A new default item at index, shifting the items from index on; an index out of range appends.
    // The new item is made active. Null when the list is full.
    T* Insert(int index)
    {
        if (count >= N) return nullptr;
        const int old = count;
        T* p = Add();
        if (old >= 1 && index >= 0 && index < count && index != old) {
            std::memmove(&items[index + 1], &items[index], size_t(old - index) * sizeof(T*));
            items[index] = p;
            active = index;
        }
        return p;
    }

    // Destroys item index and closes the gap; false, with nothing changed, for an index out of range.
    bool Delete(int index)
    {
        if (index < 0 || index >= count) return false;
        delete items[index];
        std::memmove(&items[index], &items[index + 1], size_t(count - 1 - index) * sizeof(T*));
        items[count - 1] = nullptr;
        --count;
        // The active index is only kept in range; a caller that needs another active item chooses it.
        if (active >= count)
            active = active - 1 < 0 ? 0 : active - 1;
        else if (active < 0)
            active = 0;
        return true;
    }

    // Moves the n entries from `from` on so that they stand before the entry that was at index `to` (to =
    // count: the end); the block's last entry becomes active. Only pointers move. False, with nothing
    // changed, for a block outside the list, n < 1, to = from, or a target inside the block.
    bool MoveBlock(int to, int from, int n)
    {
        if (count < 2 || n < 1 || from < 0 || from >= count || int64_t(from) + n > count) return false;
        if (to < 0 || to > count || to == from || (to > from && to < from + n)) return false;
        const int s = to < from ? to : to - n;
        T* block[N];
        std::memcpy(block, &items[from], size_t(n) * sizeof(T*));
        std::memmove(&items[from], &items[from + n], size_t(count - from - n) * sizeof(T*));
        std::memmove(&items[s + n], &items[s], size_t(count - n - s) * sizeof(T*));
        std::memcpy(&items[s], block, size_t(n) * sizeof(T*));
        active = s + n - 1;
        return true;
    }

    // Gathers the listed entries, in list order, into one run that starts at `to` (when `to` lies before
    // the first listed entry) or ends just before it; the other entries keep their order around the run.
    // The active index is left to the caller. False, with nothing changed, on a list of fewer than two
    // entries, an empty index list, or one that is not strictly ascending within 0 ... count - 1.
    template <class TList> bool MoveGather(int to, const TList& list)
    {
        const int64_t n = int64_t(std::size(list));
        if (count < 2 || n < 1 || n > count) return false;
        int previous = -1;
        for (const int i : list) {
            if (i <= previous || i >= count) return false;
            previous = i;
        }
        const int t = to < 0 ? 0 : (to > count ? count : to);
        const int first = *std::begin(list);
        int s = t < first ? t : t - int(n);
        s = s < 0 ? 0 : (s > count - 1 ? count - 1 : s);
        T* old[N];
        std::memcpy(old, items.get(), size_t(count) * sizeof(T*));
        bool listed[N] = {};
        int k = s;
        for (const int i : list) {
            items[k++] = old[i];
            listed[i] = true;
        }
        int from = 0;
        for (int slot = 0; slot < count; ++slot) {
            if (slot >= s && slot < s + n) continue;
            while (listed[from])
                ++from;
            items[slot] = old[from++];
        }
        return true;
    }

    // The selectable forms: the flag list changes in step, and afterwards the new item is the active and
    // only selected one.
    T* Add(Flags& flags)
    {
        // A full list is refused before anything changes, the selection included.
        if (count >= N) return nullptr;
        flags.Add();
        T* p = Add();
        SelectNew(flags);
        return p;
    }

    T* Insert(int index, Flags& flags)
    {
        if (count >= N) return nullptr;
        flags.Insert(index);
        T* p = Insert(index);
        SelectNew(flags);
        return p;
    }

    bool Delete(int index, Flags& flags)
    {
        flags.Delete(index);
        const bool done = Delete(index);
        NormalizeSelection(flags);
        return done;
    }

    // Makes index the active and only selected item; nothing for an index out of range.
    void SelectOnly(int index, Flags& flags)
    {
        if (index < 0 || index >= count) return;
        active = index;
        if (index < flags.count) {
            flags.active = index;
            ClearFlags(flags);
            *flags.items[index] = 1;
        }
        NormalizeSelection(flags);
    }

    // An empty selection selects the active item; a selection without the active item moves the active
    // item to the topmost (highest-index) selected one. Answers the count.
    int NormalizeSelection(Flags& flags)
    {
        if (count == 0) return count;
        bool any = false;
        for (int i = 0; i < flags.count && !any; ++i)
            any = IsSet(flags, i);
        if (!any && active >= 0 && active < count) {
            ClearFlags(flags);
            if (active < flags.count && flags.items[active]) *flags.items[active] = 1;
            flags.active = active;
        }
        if (!IsSet(flags, active)) {
            for (int i = count - 1; i >= 0; --i) {
                if (IsSet(flags, i)) {
                    active = i;
                    flags.active = i;
                    break;
                }
            }
        }
        return count;
    }

private:
    // What clearing the flags and normalising the selection leave after an add, in one pass over the flags
    // instead of three: the new active item alone selected.
    void SelectNew(Flags& flags)
    {
        ClearFlags(flags);
        if (active < 0 || active >= count) return;
        if (active < flags.count && flags.items[active]) *flags.items[active] = 1;
        flags.active = active;
    }

    static bool IsSet(const Flags& flags, int i)
    {
        return i >= 0 && i < flags.count && flags.items[i] && *flags.items[i] == 1;
    }
    static void ClearFlags(Flags& flags)
    {
        for (int i = 0; i < flags.count; ++i) {
            if (flags.items[i]) *flags.items[i] = 0;
        }
    }
};

} // namespace vesk
