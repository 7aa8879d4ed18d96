// The program's version text: written into the start-up log and the initial-layout file, whose recorded
// layouts are forgotten whenever it changes.
#pragma once

inline constexpr const char* kKestvormelVersion = "2.16.5";
