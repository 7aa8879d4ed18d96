// The text map of the main window's menus: for each menu and menu action whose text comes from a string
// table, where the text comes from, and whether its access-key group "(&X)" is taken out afterwards. The
// main window applies it once while it is being built.
#pragma once

#include <QString>
#include <span>

struct TMenuTextRow
{
    const char* object;    // object name of the menu or action on the form
    QString (*table)(int); // the string table; null for a fixed text
    int id;                // the id in the table
    const char16_t* fixed; // with a table: put after its text ("..."); without: the whole text; or null
    bool marker;           // the access-key group is removed from this object's text
};

std::span<const TMenuTextRow> NMenuTextMap();
// The text of a row in the current language; empty when its table has none.
QString NMenuText(const TMenuTextRow& row);
