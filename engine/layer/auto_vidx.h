// The page-store page index of one stored item (a material's pixels) and the release list it goes back
// to: when the holder is destroyed or takes another index, a non-empty index is appended to that list, so
// the store drops the page at its next save. Moving hands the index over and leaves the source empty.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

class AutoVidx
{
public:
    AutoVidx() = default;
    AutoVidx(std::vector<int64_t>* release, int64_t index) : release(release), index(index) {}
    AutoVidx(AutoVidx&& other) noexcept : release(other.release), index(other.index) { other.index = -1; }
    AutoVidx& operator=(AutoVidx&& other) noexcept
    {
        if (this != &other) {
            Give();
            release = other.release;
            index = other.index;
            other.index = -1;
        }
        return *this;
    }
    AutoVidx(const AutoVidx&) = delete;
    AutoVidx& operator=(const AutoVidx&) = delete;
    ~AutoVidx() { Give(); }

    int64_t Index() const { return index; }
    bool Empty() const { return index < 0; }
    std::vector<int64_t>* ReleaseList() const { return release; }
    // Lets go of the index without handing it to the release list (it names a stream of another store).
    int64_t Forget()
    {
        const int64_t v = index;
        index = -1;
        return v;
    }

private:
    void Give()
    {
        if (index >= 0 && release) release->push_back(index);
        index = -1;
    }

    std::vector<int64_t>* release = nullptr;
    int64_t index = -1;
};

} // namespace vesk
