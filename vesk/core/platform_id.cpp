/*
 * Answers are fixed when compiled: IsQt follows VESK_QT, the other five are constantly false.
 */
#include "vesk/core/platform_id.h"

#include "vesk/core/base.h"

namespace vesk {

bool IsWin32()
{
    return false;
}

bool IsQt()
{
    return VESK_QT != 0;
}

bool IsAndroid()
{
    return false;
}

bool IsIOS()
{
    return false;
}

bool IsUnity()
{
    return false;
}

bool IsWebAssembly()
{
    return false;
}

} // namespace vesk
