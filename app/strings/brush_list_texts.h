// The texts of the brush and eraser lists: basic, scripted and built-in preset brush names, the group menu,
// the brush file dialogs and the list's messages.
#pragma once

#include <QString>

// The built-in preset brushes are 1001 + their place in the preset list.
QString Trans_StrBrushList(int id);
