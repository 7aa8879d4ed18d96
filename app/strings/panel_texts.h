// The texts of the docks and panels: brush dock, palette, text tool, transform and pattern, navigator,
// key bindings, colour balance, 3D scene and the filter-language screens.
#pragma once

#include <QString>

QString Trans_StrBorder(int id);
QString Trans_StrBrushBottom(int id);
QString Trans_StrBrushFolder(int id);
QString Trans_StrPalette(int id);
QString Trans_StrText(int id);
QString Trans_StrNavi(int id);
QString Trans_StrShortcut(int id);
QString Trans_StrWip(int id);
QString Trans_Str3D(int id);
QString Trans_StrKFL(int id);
// Unlike the other tables, an id without text gives a null string. Where the keyboard names its modifier
// keys as a Mac does, "Ctrl" becomes "command".
QString Trans_StrTransform(int id);
