// The texts of the main window's menus: titles, sub-menu titles and action texts.
#pragma once

#include <QString>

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
