/*
 * Gives each main window menu its own lookup function, all with the same body: the id is sought in
 * that menu's table through NLookup, which chooses the language and falls back to English.
 */
#include "app/strings/menu_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

using kv::strings::NLookup;

// The table argument is pasted onto kTable_, so it must be the exact name of a declared table; a
// wrong one fails to compile.
#define KV_MENU_TABLE(function, table)                                                                       \
    QString function(int id)                                                                                 \
    {                                                                                                        \
        return NLookup(kv::strings::kTable_##table, id);                                                     \
    }
KV_MENU_TABLE(Trans_StrMenuFile, menu_file)
KV_MENU_TABLE(Trans_StrMenuEdit, menu_edit)
KV_MENU_TABLE(Trans_StrMenuLayer, menu_layer)
KV_MENU_TABLE(Trans_StrMenuSelect, menu_select)
KV_MENU_TABLE(Trans_StrMenuSnap, menu_snap)
KV_MENU_TABLE(Trans_StrMenuTool, menu_tool)
KV_MENU_TABLE(Trans_StrMenuView, menu_view)
KV_MENU_TABLE(Trans_StrMenuWindow, menu_window)
KV_MENU_TABLE(Trans_StrMenuHelp, menu_help)
KV_MENU_TABLE(Trans_StrMenuProject, menu_project)
KV_MENU_TABLE(Trans_StrMenuAnime, menu_anime)
KV_MENU_TABLE(Trans_StrMenuColor, menu_color)
#undef KV_MENU_TABLE
