// The string tables of the engine, the layer interface and the main window's menus. Each takes a text id
// and follows the lookup rule of translation.h; an id without a text gives an empty string.
#pragma once

#include <QString>

#include <string>

#include "engine/base/strings.h"
#include "vesk/blend/blend_mode.h"

// The engine's own texts (default layer and object names, cursor captions), as wide strings with one
// character per code point. Where the keyboard names its modifier keys as a Mac does, the key names in
// them are rewritten ("command", "option", "shift").
std::wstring Trans_Str(vesk::TDovidString id);

QString Trans_StrLayer(int id);
// The display name of a blend mode (Trans_StrLayer's ids 310 to 335); empty for inverse and unknown modes.
QString Trans_StrLayerBlend(vesk::TBlendMode mode);

QString Trans_StrMenuFile(int id);
QString Trans_StrMenuEdit(int id);
QString Trans_StrMenuLayer(int id);
QString Trans_StrMenuSelect(int id);
QString Trans_StrMenuSnap(int id);
QString Trans_StrMenuTool(int id);
QString Trans_StrMenuView(int id);
QString Trans_StrMenuWindow(int id);
QString Trans_StrMenuHelp(int id);
QString Trans_StrMenuProject(int id);
QString Trans_StrMenuAnime(int id);
QString Trans_StrMenuColor(int id);

namespace kv::strings {

// One wide character per code point (a surrogate pair becomes one character).
std::wstring NToWide(const QString& s);

// Makes the engine read its texts (vesk::S) from these tables in the current language. Called once at
// start-up, on the UI thread; the tables are constant data, so any thread may read them afterwards.
void NInstallStringSource();

} // namespace kv::strings
