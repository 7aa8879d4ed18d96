#include "engine/input/event_display.h"

namespace vesk {

void CDovidEventDisplay::ClearQueue() {} // filled with the rubber-band outlines

} // namespace vesk
