// The engine's own texts (default layer and object names, cursor captions) and the source through which
// the engine reads them.
#pragma once

#include <QString>

#include <string>

#include "engine/base/strings.h"

// The text of an id as a wide string with one character per code point. Where the keyboard names its
// modifier keys as a Mac does, the key names in it are rewritten ("command", "option", "shift").
std::wstring Trans_Str(vesk::TDovidString id);

namespace kv::strings {

// One wide character per code point (a surrogate pair becomes one character).
std::wstring NToWide(const QString& s);

// Makes the engine read its texts (vesk::S) from the tables in the current language. Called once at
// start-up, on the UI thread; the tables are constant data, so any thread may read them afterwards.
void NInstallStringSource();

} // namespace kv::strings
