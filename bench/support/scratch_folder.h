// Scratch folders of a benchmark program: each is removed with everything in it when the program ends,
// whichever object holds its path (many set-ups live for the whole run and are never deleted) and whether
// or not a row failed.
#pragma once

#include <string>

namespace vesk_bench {

// A fresh folder <base>/<prefix>XXXXXX, made private to the user; base is the temporary folder ($TMPDIR,
// else /tmp) when empty. The path comes back without a trailing slash, or empty when no folder could be
// made.
std::string NScratchFolder(const std::string& prefix, const std::string& base = {});

// Removes every scratch folder made so far; the program's end does it too.
void NRemoveScratchFolders();

} // namespace vesk_bench
