/*
 * Holds the one process-wide language state and applies it to the string table lookups. NLookup
 * asks NLookupLanguage for the column on every call, and that reads the manager behind Trans(), so
 * a new language or a switched translate flag takes effect at the next lookup without any refresh
 * of the tables.
 */
#include "app/strings/translation.h"

#include <QObject>

#include "app/strings/string_table.h"
#include "vesk/core/numbers.h"

CTranslationManager::CTranslationManager() : language(vesk::NLanguage(0)), translate(true) {}

QString CTranslationManager::LocaleStr() const
{
    return QString::fromStdString(vesk::NLanguageString(language));
}

QLocale CTranslationManager::LanguageToLocale(vesk::NLanguage language)
{
    return QLocale(QString::fromStdString(vesk::NLanguageString(language)));
}

QLocale CTranslationManager::Locale() const
{
    return LanguageToLocale(language);
}

QString CTranslationManager::PercentString100(int value)
{
    return QString::number(value, 10) + QStringLiteral(" %");
}

QString CTranslationManager::PercentString255(int value)
{
    return QString::number(vesk::ToAlpha100(value), 10) + QStringLiteral(" %");
}

CTranslationManager* Trans()
{
    // Never destroyed: tables may be read while the process winds down.
    static CTranslationManager* const manager = new CTranslationManager;
    return manager;
}

namespace kv::strings {

int NLookupLanguage()
{
    const CTranslationManager* m = Trans();
    const int l = int(m->Language());
    // Languages 10 to 12 have no column and must not reach Text(), which indexes the offsets
    // unchecked; they give 0.
    return m->DoTranslate() && l >= 1 && l < kTableLanguages ? l : 0;
}

QString NLookup(const TStringTable& table, int id)
{
    const int index = table.Find(id);
    if (index >= 0) {
        const int language = NLookupLanguage();
        const char* text = language ? table.Text(index, language) : nullptr;
        // Reached with a null text for English itself and for a row the language leaves without
        // text.
        if (!text) text = table.Text(index, 0);
        if (text) return QObject::tr(text);
    }
    return QString(QLatin1String(""));
}

} // namespace kv::strings
