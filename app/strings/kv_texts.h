// The product-wide texts: the dialogs, panels and commands without a table of their own (documents and
// export, comic projects, canvas and layer operations, brushes, colours and gradients, animation and the
// drawing aids, online services and settings). Dialogs read them through a base plus their own index.
#pragma once

#include <QString>

#include <string>

QString Trans_StrKV(int id);

// The gradient editor's names for the engine: the text of id 3000 + n as a wide string, one wide character
// per code point; empty where the id has no text.
std::wstring GName(int n);
