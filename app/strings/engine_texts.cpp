#include "app/strings/engine_texts.h"

#include <QObject>

#include "app/strings/layer_texts.h"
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
        for (const auto& key : kKeys)
            text.replace(QObject::tr(key[0]), QObject::tr(key[1]), Qt::CaseSensitive);
    }
    return kv::strings::NToWide(text);
}

namespace kv::strings {

std::wstring NToWide(const QString& s)
{
    std::wstring out;
    out.reserve(size_t(s.size()));
    for (const char32_t c : s.toUcs4())
        out.push_back(wchar_t(c));
    return out;
}

namespace {

std::u16string EngineText(int id)
{
    const QString text = QString::fromStdWString(Trans_Str(vesk::TDovidString(id)));
    return text.toStdU16String();
}

std::u16string LayerText(int id)
{
    return Trans_StrLayer(id).toStdU16String();
}

const vesk::TStringSource kSource{&EngineText, &LayerText};

} // namespace

void NInstallStringSource()
{
    vesk::SetStringSource(&kSource);
}

} // namespace kv::strings
