#include "platform/macshim/macshim.h"

namespace vesk {

void NSetNativeWindowResizable(void* /*nativeView*/) {}

} // namespace vesk
