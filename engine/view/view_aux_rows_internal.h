// The store of the view's client overlay image: the pixels of a heap store, every row reached through its
// address here, so that the rows written since the marks were last cleared are known and a whole merge
// reads only those instead of the whole overlay.
#pragma once

#include "vesk/image/image.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk {

class CAuxRowsBuffer32 final : public CImageBuffer32
{
public:
    void Free() override
    {
        heap.Free();
        marks.assign(marks.size(), 1);
    }
    bool Resize(int w, int h) override
    {
        const bool ok = heap.Resize(w, h);
        width = heap.Width();
        height = heap.Height();
        marks.assign(size_t(height), 1);
        return ok;
    }
    // Every write comes through here, and marks its row (while marking is on); reads through the image may
    // mark a row too, which only makes the merge look at it.
    TBpp32* PixelAddressNC(int x, int y) override
    {
        if (marking) marks[size_t(y)] = 1;
        return heap.Buffer() + (int64_t(y) * width + x);
    }
    const TBpp32* PixelAddressNC(int x, int y) const override
    {
        return heap.Buffer() + (int64_t(y) * width + x);
    }
    // No direct pointer: the image must address each row here.
    bool ConsecutiveMemory() const override { return false; }
    TBpp32* Buffer() override { return nullptr; }
    const TBpp32* Buffer() const override { return nullptr; }

    bool Marked(int y) const { return marks[size_t(y)] != 0; }
    int64_t MarkedRows() const { return int64_t(std::count(marks.begin(), marks.end(), uint8_t(1))); }
    void ClearMarks() { std::fill(marks.begin(), marks.end(), uint8_t(0)); }
    // Writes whose place the caller records itself leave the marks alone.
    void SetMarking(bool on) { marking = on; }

private:
    CHeapImageBuffer32 heap;
    std::vector<uint8_t> marks;
    bool marking = true;
};

} // namespace vesk
