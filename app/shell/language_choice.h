// The user-interface language chosen at start-up from "language/index" of "Language.ini" (0 automatic,
// 1 English, 2..13 the languages 1..12) and the system locale, and Qt's own translation for it.
#pragma once

#include <QLocale>

#include "vesk/core/language.h"

class CTranslationManager;
class QObject;

struct TLanguageChoice
{
    enum TKind {
        TranslationOff, // English texts without the tables
        SetLanguage,    // language below
        ManagerDefault, // automatic, and the system language has no table: the manager stays as it is
        Nothing,        // an index outside 0..13: nothing is set
    };
    TKind kind = Nothing;
    vesk::NLanguage language = vesk::NLANG_EN;

    bool operator==(const TLanguageChoice&) const = default;
};

// The choice for a stored index and the system locale.
TLanguageChoice NChooseLanguage(int index, const QLocale& system);
// Applies the choice to the translation manager.
void NApplyLanguage(CTranslationManager* manager, const TLanguageChoice& choice);
// Loads Qt's own "qt" translation for the locale from Qt's translations folder and installs it, parented to
// parent; false (and nothing installed) when there is none for the locale.
bool NInstallQtTranslation(QObject* parent, const QLocale& locale);
// The name of the font family that draws the language's interface texts: the Noto CJK face of its script
// for Japanese, Chinese and Korean (Debian's fonts-noto-cjk), empty for the languages the default font draws.
QString NLanguageFontFamily(vesk::NLanguage language);
// Makes the application's font the current language's: the family above in front of the default one while
// the manager translates into a language that has one, else the font the application started with.
void NApplyLanguageFont(const CTranslationManager* manager);
