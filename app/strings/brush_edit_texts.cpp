#include "app/strings/brush_edit_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

QString Trans_StrBrushEdit(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_brush_edit, id);
}

QString Trans_StrBrushOption(int id)
{
    return kv::strings::NLookup(kv::strings::kTable_brush_option, id);
}

QString Trans_BrushOptionName(const std::wstring& name)
{
    const QString caption = QString::fromStdWString(name);
    const kv::strings::TStringTable& table = kv::strings::kTable_brush_option;
    const QByteArray key = caption.toUtf8();
    constexpr int kJapanese = 1;
    for (int i = 0; i < table.count; ++i) {
        const char* stored = table.Text(i, kJapanese);
        if (stored && key == stored) return kv::strings::NLookup(table, table.ids[i]);
    }
    return caption;
}
