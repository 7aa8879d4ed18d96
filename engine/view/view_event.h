// The navigation handler of a view (hand, zoom and rotate drags). Only its link to the view so far.
#pragma once

namespace vesk {

class CDovidView;

class CDovidViewEvent
{
public:
    explicit CDovidViewEvent(CDovidView* v) : view(v) {}

    CDovidView* View() const { return view; }

private:
    CDovidView* view; // not owned
};

} // namespace vesk
