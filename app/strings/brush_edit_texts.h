// The brush editor's texts: the dialog and its brush types and option pages, the unified brush's stroke
// pages, the live preview and the SVG path editor (whose dialogs add 3000 to their own index).
#pragma once

#include <QString>

QString Trans_StrBrushEdit(int id);
