#include "app/strings/brush_list_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

QString Trans_StrBrushList(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_brush_list, id);
}
