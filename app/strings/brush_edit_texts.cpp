#include "app/strings/brush_edit_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

QString Trans_StrBrushEdit(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_brush_edit, id);
}
