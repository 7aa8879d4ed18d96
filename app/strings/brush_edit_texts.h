// The brush editor's texts: the dialog and its brush types and option pages, the unified brush's stroke
// pages, the live preview and the SVG path editor (whose dialogs add 3000 to their own index).
#pragma once

#include <QString>

#include <string>

QString Trans_StrBrushEdit(int id);
// The brush option table's text of an id.
QString Trans_StrBrushOption(int id);

// The caption of a brush option in the current language. A brush stores its option captions in Japanese,
// the language its kinds were first written in; a caption the option table knows shows in the current
// language, any other (a script's own) as it stands.
QString Trans_BrushOptionName(const std::wstring& name);
