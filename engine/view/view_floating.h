// The floating selection and transform state of a view. Only what the redraw reads so far: a view has no
// floating operation until the transform commands fill this in.
#pragma once

namespace vesk {

class CDovidView;

class CDovidViewFloating
{
public:
    explicit CDovidViewFloating(CDovidView* v) : view(v) {}

    CDovidView* View() const { return view; }
    // A floating selection or transform is being shown.
    bool Active() const { return false; }

private:
    CDovidView* view; // not owned
};

} // namespace vesk
