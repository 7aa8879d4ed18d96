/*
 * Looks up the texts of the docks and panels through NLookup, one function for each table. All but
 * Trans_StrTransform share one body from a macro; that one also reports a missing text as null and
 * adapts key names to the keyboard.
 */
#include "app/strings/panel_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"
#include "platform/keystate/keystate.h"

#define KV_TABLE(function, table)                                                                            \
    QString function(int id)                                                                                 \
    {                                                                                                        \
        return kv::strings::NLookup(kv::strings::kTable_##table, id);                                        \
    }
KV_TABLE(Trans_StrBorder, border)
KV_TABLE(Trans_StrBrushBottom, brush_bottom)
KV_TABLE(Trans_StrBrushFolder, brush_folder)
KV_TABLE(Trans_StrPalette, palette)
KV_TABLE(Trans_StrText, text)
KV_TABLE(Trans_StrNavi, navi)
KV_TABLE(Trans_StrShortcut, shortcut)
KV_TABLE(Trans_StrWip, wip)
KV_TABLE(Trans_Str3D, scene3d)
KV_TABLE(Trans_StrKFL, kfl)
#undef KV_TABLE

QString Trans_StrTransform(int id)
{
    const kv::strings::TStringTable& table = kv::strings::kTable_transform;
    const int index = table.Find(id);
    // The panels test for a null text; every row has its English text, so only a missing row gives one.
    if (index < 0 || !table.Text(index, 0)) return QString();
    QString text = kv::strings::NLookup(table, id);
    // Works on the finished text, after the language is chosen: on such a keyboard "Ctrl+T"
    // becomes "command+T", while a lower-case "ctrl" stays.
    if (kv::NMacKeyNames())
        text.replace(QStringLiteral("Ctrl"), QStringLiteral("command"), Qt::CaseSensitive);
    return text;
}
