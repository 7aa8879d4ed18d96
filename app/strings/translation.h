// The process-wide UI language state and the lookup rule every string table follows: the current
// language's own text when translation is on and the language has texts (1 to 9), else English, else an
// empty (not null) string. Found texts pass through QObject::tr, so an installed translator may replace them.
#pragma once

#include <QLocale>
#include <QString>

#include "vesk/core/language.h"

namespace kv::strings {
struct TStringTable;
}

class CTranslationManager
{
public:
    CTranslationManager();

    vesk::NLanguage Language() const { return language; }
    void SetLanguage(vesk::NLanguage l) { language = l; }
    bool DoTranslate() const { return translate; }
    void SetDoTranslate(bool on) { translate = on; }

    bool TranslateJapanese() const { return Is(vesk::NLanguage(1)); }
    bool TranslateChineseSimp() const { return Is(vesk::NLanguage(2)); }
    bool TranslateChineseTrad() const { return Is(vesk::NLanguage(3)); }
    bool TranslateKorean() const { return Is(vesk::NLanguage(4)); }
    bool TranslatePortugues() const { return Is(vesk::NLanguage(5)); }
    bool TranslateSpanish() const { return Is(vesk::NLanguage(6)); }
    bool TranslateGerman() const { return Is(vesk::NLanguage(7)); }
    bool TranslateFrench() const { return Is(vesk::NLanguage(8)); }
    bool TranslateRussian() const { return Is(vesk::NLanguage(9)); }
    bool TranslateHindi() const { return Is(vesk::NLanguage(10)); }
    bool TranslateBengali() const { return Is(vesk::NLanguage(11)); }
    bool TranslatePolish() const { return Is(vesk::NLanguage(12)); }

    // The language's code ("en", "ja", ...), whatever the translate flag; empty outside 0 to 12.
    QString LocaleStr() const;
    static QLocale LanguageToLocale(vesk::NLanguage language);
    QLocale Locale() const;
    // "50 %": the value as it is, and a 0-255 value on the 0-100 scale.
    static QString PercentString100(int value);
    static QString PercentString255(int value);

    // The text the main window's "already open" question puts for "%1".
    void SetStrParam(const QString& s) { param = s; }
    QString StrParam() const { return param; }

private:
    bool Is(vesk::NLanguage l) const { return translate && language == l; }

    vesk::NLanguage language;
    bool translate;
    QString param;
};

// The one manager, made on the first call (on the UI thread during start-up) and never destroyed.
CTranslationManager* Trans();

namespace kv::strings {

// The text of an id by the lookup rule; an empty, non-null string when the table has none.
QString NLookup(const TStringTable& table, int id);
// The column the lookup reads for the current state: the language when it has own texts and translation
// is on, else 0 (English).
int NLookupLanguage();

} // namespace kv::strings
