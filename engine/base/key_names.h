// Display names of the key codes the key-state query knows, for texts that list the keys held during a
// stroke.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// The name of a key code of IsKeydown; empty for a code without a name.
std::wstring NKString(uint64_t key);

} // namespace vesk
