// The filter preview of a view. Only what the redraw reads so far: no filter work is ever active until
// the filter previews fill this in.
#pragma once

namespace vesk {

class CDovidView;

class CDovidViewFilter
{
public:
    explicit CDovidViewFilter(CDovidView* v) : view(v) {}

    CDovidView* View() const { return view; }
    bool WorkActive() const { return false; }
    bool PatternMode() const { return false; }
    // Whether the work layers had to be rebuilt for a changed level.
    bool WorkUpdateNeeded(int /*size*/) { return false; }
    // Redraws the view with the pattern preview.
    void Pattern_Preview() {}
    // Stored tiles of the preview's 8-bit selection image.
    unsigned SelectTileNum() const { return 0; }

private:
    CDovidView* view; // not owned
};

} // namespace vesk
