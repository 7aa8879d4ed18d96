// Until the caption texts land every text is empty, so the controller's setters keep or clear lines.
#include "engine/input/caption.h"

namespace vesk {

std::wstring CDovidCaption::Coord(const CDovidEvent*)
{
    return {};
} // canvas position of the pointer
std::wstring CDovidCaption::Default(const CDovidEvent*)
{
    return {};
} // tool hint
std::wstring CDovidCaption::Rect(const CDovidEvent*)
{
    return {};
} // size of the dragged rectangle
std::wstring CDovidCaption::Ruler(const CDovidEvent*)
{
    return {};
} // ruler length and angle
std::wstring CDovidCaption::Color(const CDovidEvent*)
{
    return {};
} // colour under the pointer
std::wstring CDovidCaption::Offset(const CDovidEvent*)
{
    return {};
} // offset of a move

} // namespace vesk
