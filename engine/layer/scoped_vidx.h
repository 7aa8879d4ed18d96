// The page-store stream index of one saved item and the list of deleted streams it goes back to: when the
// holder is destroyed (or takes another index), a non-empty index is appended to that list, so the store
// can drop the stream at its next save.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

class ScopedVidx
{
public:
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    ScopedVidx() = default;
    ScopedVidx(std::vector<uint64_t>* deleted, uint64_t index) : deleted(deleted), index(index) {}
    ScopedVidx(const ScopedVidx&) = delete;
    ScopedVidx& operator=(const ScopedVidx&) = delete;
    ~ScopedVidx() { GiveBack(); }

    uint64_t Index() const { return index; }
    bool Empty() const { return index == kEmpty; }
    std::vector<uint64_t>* DeletedList() const { return deleted; }

    // Hands the current index back and holds the new one.
    void Set(std::vector<uint64_t>* list, uint64_t value)
    {
        GiveBack();
        deleted = list;
        index = value;
    }
    // Forgets the index without handing it back (the store took it over).
    uint64_t Release()
    {
        const uint64_t v = index;
        index = kEmpty;
        return v;
    }

private:
    void GiveBack()
    {
        if (index != kEmpty && deleted) deleted->push_back(index);
        index = kEmpty;
    }

    std::vector<uint64_t>* deleted = nullptr;
    uint64_t index = kEmpty;
};

} // namespace vesk
