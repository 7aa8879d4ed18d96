// The state of a roller tip, per stroke layer and symmetric copy.
#pragma once

namespace vesk {

struct CDovidBrushRoller
{
};

} // namespace vesk
