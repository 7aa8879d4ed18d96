// The texts of the cursor caption of a canvas: coordinates, sizes, offsets, colours and hints for the
// current tool and gesture, made from the controller's state.
#pragma once

#include <string>

namespace vesk {

class CDovidEvent;

class CDovidCaption
{
public:
    static std::wstring Coord(const CDovidEvent* e);
    static std::wstring Default(const CDovidEvent* e);
    static std::wstring Rect(const CDovidEvent* e);
    static std::wstring Ruler(const CDovidEvent* e);
    static std::wstring Color(const CDovidEvent* e);
    static std::wstring Offset(const CDovidEvent* e);
};

} // namespace vesk
