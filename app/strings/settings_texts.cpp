#include "app/strings/settings_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

// Key names stay as written: the page shows the Windows and the Mac spelling side by side.
QString Trans_StrEnv(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_env, id);
}
