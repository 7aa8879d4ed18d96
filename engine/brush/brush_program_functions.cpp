// Placeholder until the script functions land: registers nothing. The file with the bs_* functions
// replaces this one whole.
#include "engine/brush/brush_program.h"

namespace vesk {

void RegisterBrushScriptFunctions(lua_State*) {}

} // namespace vesk
