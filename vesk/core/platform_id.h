// Which platform and toolkit the library runs on. This is the Linux desktop build: Qt underneath in the
// application, no toolkit in the Qt-free library.
#pragma once

namespace vesk {

bool IsWin32();
bool IsQt();
bool IsAndroid();
bool IsIOS();
bool IsUnity();
bool IsWebAssembly();

} // namespace vesk
