// The rubber-band display of one canvas: the outlines the shape, selection and polygon tools show while
// they are dragged, queued for the view's overlay pass.
#pragma once

#include <cstdint>

namespace vesk {

class CDovidEvent;

class CDovidEventDisplay
{
public:
    explicit CDovidEventDisplay(CDovidEvent* owner) : event(owner) {}

    // Drops the drawing queued for the next overlay pass.
    void ClearQueue();

    CDovidEvent* event;
};

} // namespace vesk
