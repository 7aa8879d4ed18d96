#include "app/strings/filter_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

QString Trans_StrFilter(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_filter, id);
}

QString Trans_StrFilter_Preview()
{
    return Trans_StrFilter(503);
}
