/*
 * Serves the texts of the engine, the layer interface and the menus from constant tables through
 * NLookup, and gives the engine a way to read the first two. NInstallStringSource registers
 * kSource, whose two functions call Trans_Str and Trans_StrLayer on each request and convert the
 * result to UTF-16. Nothing is cached here, so a change of language shows from the next lookup on.
 */
#include "app/strings/tables.h"

#include <QObject>

#include "app/strings/string_table.h"
#include "app/strings/translation.h"
#include "platform/keystate/keystate.h"

using kv::strings::NLookup;

std::wstring Trans_Str(vesk::TDovidString id)
{
    QString text = NLookup(kv::strings::kTable_engine, int(id));
    if (kv::NMacKeyNames() && !text.isEmpty()) {
        // In this order: "Maj" last, so that it cannot eat the start of a longer name first.
        static const char* const kKeys[][2] = {
            {"Alt", "option"},   {"Ctrl", "command"},        {"Shift", "shift"}, {"Mayús", "shift"},
            {"STRG", "command"}, {"Umschalttaste", "shift"}, {"Maj", "shift"},
        };
        // Both names pass through tr, so an installed translator can change what is searched for
        // and what is put in. Without one, "Ctrl+Alt" becomes "command+option".
        for (const auto& key : kKeys)
            text.replace(QObject::tr(key[0]), QObject::tr(key[1]), Qt::CaseSensitive);
    }
    return kv::strings::NToWide(text);
}

QString Trans_StrLayer(int id)
{
    return NLookup(kv::strings::kTable_layer, id);
}

QString Trans_StrLayerBlend(vesk::TBlendMode mode)
{
    // Layer text ids by blend mode value 0 to 24; -1: the mode has no name.
    static constexpr int kIds[] = {315, 310, 311, 312, 335, 330, -1,  328, 313, 314, 316, 317, 318,
                                   329, 319, 320, 332, 333, 321, 322, 323, 324, 325, 326, 334};
    // The range test has to come before the array is read. Mode 1 gives id 310; mode 6 holds -1
    // and gives the empty text, as does 25, one past the end.
    const int m = int(mode);
    if (m < 0 || m >= int(sizeof(kIds) / sizeof(kIds[0])) || kIds[m] < 0) return QString(QLatin1String(""));
    return Trans_StrLayer(kIds[m]);
}

#define KV_MENU_TABLE(function, table)                                                                       \
    QString function(int id)                                                                                 \
    {                                                                                                        \
        return NLookup(kv::strings::kTable_##table, id);                                                     \
    }
KV_MENU_TABLE(Trans_StrMenuFile, menu_file)
KV_MENU_TABLE(Trans_StrMenuEdit, menu_edit)
KV_MENU_TABLE(Trans_StrMenuLayer, menu_layer)
KV_MENU_TABLE(Trans_StrMenuSelect, menu_select)
KV_MENU_TABLE(Trans_StrMenuSnap, menu_snap)
KV_MENU_TABLE(Trans_StrMenuTool, menu_tool)
KV_MENU_TABLE(Trans_StrMenuView, menu_view)
KV_MENU_TABLE(Trans_StrMenuWindow, menu_window)
KV_MENU_TABLE(Trans_StrMenuHelp, menu_help)
KV_MENU_TABLE(Trans_StrMenuProject, menu_project)
KV_MENU_TABLE(Trans_StrMenuAnime, menu_anime)
KV_MENU_TABLE(Trans_StrMenuColor, menu_color)
#undef KV_MENU_TABLE

namespace kv::strings {

std::wstring NToWide(const QString& s)
{
    std::wstring out;
    // A string never has more code points than UTF-16 units, so this one reservation is enough.
    out.reserve(size_t(s.size()));
    for (const char32_t c : s.toUcs4())
        out.push_back(wchar_t(c));
    return out;
}

namespace {

std::u16string EngineText(int id)
{
    // Goes through Trans_Str rather than NLookup, so the engine gets the rewritten key names too.
    const QString text = QString::fromStdWString(Trans_Str(vesk::TDovidString(id)));
    return text.toStdU16String();
}

std::u16string LayerText(int id)
{
    return Trans_StrLayer(id).toStdU16String();
}

// Needs static storage, since the engine is handed its address.
const vesk::TStringSource kSource{&EngineText, &LayerText};

} // namespace

void NInstallStringSource()
{
    vesk::SetStringSource(&kSource);
}

} // namespace kv::strings
