// The program's version text, the one place it is written: brush scripts read it, the start-up log records
// it, and the main window's initial-layout file forgets its layouts whenever it changes.
#pragma once

namespace vesk {

inline constexpr const char* kProgramVersion = "2.16.5";

} // namespace vesk
