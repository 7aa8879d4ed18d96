// Every string table's lookup function by the name of its data file, for the tests that walk the tables.
#pragma once

#include <QString>

#include <functional>
#include <map>

#include "app/strings/brush_edit_texts.h"
#include "app/strings/brush_list_texts.h"
#include "app/strings/document_texts.h"
#include "app/strings/engine_texts.h"
#include "app/strings/filter_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/menu_texts.h"
#include "app/strings/panel_texts.h"
#include "app/strings/settings_texts.h"
#include "app/strings/translation.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"

namespace strings_test {

using TTable = std::function<QString(int)>;

// Gives the string-table tests one map from a data file's name to the lookup that serves it, so a
// test can read the rows of a file and ask for the same ids through the program's own functions.
// The lookups follow the process-wide language at the time of each call, not when the map is
// built, so the same map serves a test that switches languages in a loop. A key here has to match
// the data file's name exactly.
inline const std::map<QString, TTable>& Tables()
{
    // Built on the first call and shared after that, so the returned reference stays good for
    // later callers. The plain functions convert to TTable as they are; the engine's takes a
    // vesk::TDovidString and gives a wide string, so a lambda casts the id and converts the text.
    static const std::map<QString, TTable> tables = {
        {"engine", [](int id) { return QString::fromStdWString(Trans_Str(vesk::TDovidString(id))); }},
        {"brush_list", Trans_StrBrushList},
        {"brush_edit", Trans_StrBrushEdit},
        {"brush_option", Trans_StrBrushOption},
        {"filter", Trans_StrFilter},
        {"layer", Trans_StrLayer},
        {"main", Trans_StrMain},
        {"menu_file", Trans_StrMenuFile},
        {"menu_edit", Trans_StrMenuEdit},
        {"menu_layer", Trans_StrMenuLayer},
        {"menu_select", Trans_StrMenuSelect},
        {"menu_snap", Trans_StrMenuSnap},
        {"menu_tool", Trans_StrMenuTool},
        {"menu_view", Trans_StrMenuView},
        {"menu_window", Trans_StrMenuWindow},
        {"menu_help", Trans_StrMenuHelp},
        {"menu_project", Trans_StrMenuProject},
        {"menu_anime", Trans_StrMenuAnime},
        {"menu_color", Trans_StrMenuColor},
        {"scene3d", Trans_Str3D},
        {"border", Trans_StrBorder},
        {"brush_bottom", Trans_StrBrushBottom},
        {"brush_folder", Trans_StrBrushFolder},
        {"child", Trans_StrChild},
        {"material", Trans_StrMaterial},
        {"kfl", Trans_StrKFL},
        {"new", Trans_StrNew},
        {"png", Trans_StrPng},
        {"raster", Trans_StrRaster},
        {"print", Trans_StrPrint},
        {"resize", Trans_StrResize},
        {"reso", Trans_StrReso},
        {"rotate", Trans_StrRotate},
        {"palette", Trans_StrPalette},
        {"text", Trans_StrText},
        {"transform", Trans_StrTransform},
        {"navi", Trans_StrNavi},
        {"shortcut", Trans_StrShortcut},
        {"wip", Trans_StrWip},
        {"env", Trans_StrEnv},
        {"kv", Trans_StrKV},
    };
    return tables;
}

} // namespace strings_test
