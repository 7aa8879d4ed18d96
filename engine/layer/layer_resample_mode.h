// The interpolation of the layer resamples started on this thread while a scope lives: the canvas resample
// asked for the nearest pixel sets it around its layer calls, so that 32-bit colour images take the nearest
// source pixel instead of the area average. Other images keep their own filter.
#pragma once

namespace vesk {

class CResampleNearestScope
{
public:
    explicit CResampleNearestScope(bool on);
    ~CResampleNearestScope();
    CResampleNearestScope(const CResampleNearestScope&) = delete;
    CResampleNearestScope& operator=(const CResampleNearestScope&) = delete;

    // Whether a scope that asked for the nearest pixel lives on this thread.
    static bool Active();

private:
    bool previous;
};

} // namespace vesk
