// One entry of the brush and eraser lists, and one group of such a list. The brush panels and the brush
// list file build them; the list panel shows them.
#pragma once

#include "engine/brush/brush_info.h"

#include <cstdint>
#include <string>

namespace vesk {

class CBrushListItem
{
public:
    // Counts the items made in this run, so that every item has its own id; the UI thread makes them.
    static int32_t gCountID;

    CBrushInfo brush;
    bool selected = false;
    int32_t id;

    CBrushListItem() : id(gCountID++) {}
    explicit CBrushListItem(const CBrushInfo& b) : brush(b), id(gCountID++) {}
};

class CBrushListGroup
{
public:
    bool open = false;
    std::wstring name;

    CBrushListGroup() = default;
    CBrushListGroup(bool o, const std::wstring& n) : open(o), name(n) {}
};

} // namespace vesk
