// The mouse button that hosts pass to the panel and widget models: the toolkit's button values, passed
// straight through.
#pragma once

#include <cstdint>

namespace vesk {

enum TButtonType : int32_t {
    ButtonLeft = 1,
    ButtonRight = 2,
    ButtonMiddle = 4,
};

} // namespace vesk
