/*
 * Decides the interface language, applies it to the translation manager and fits Qt's own texts
 * and the application font to it. NChooseLanguage changes no state; its result takes effect
 * through NApplyLanguage. NApplyLanguageFont reads the language back from the manager, so it has
 * to run after that step to see the new one.
 */
#include "app/shell/language_choice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/strings/translation.h"

namespace {

constexpr int kAutomatic = 0;
constexpr int kEnglish = 1;
constexpr int kFirstLanguage = 2;
// Must grow with the language list: an index above it, such as 14, falls through to Nothing.
constexpr int kLastLanguage = 13;

TLanguageChoice Set(vesk::NLanguage language)
{
    return {TLanguageChoice::SetLanguage, language};
}

TLanguageChoice Automatic(const QLocale& system)
{
    switch (system.language()) {
    case QLocale::C: // the POSIX locale of an unconfigured system shows English texts
    case QLocale::English:
        return {TLanguageChoice::TranslationOff, vesk::NLANG_EN};
    case QLocale::Bengali:
        return Set(vesk::NLANG_BN);
    case QLocale::Chinese: {
        // The territory alone picks the script: zh_TW and zh_HK give Traditional, zh_CN and zh_SG
        // Simplified.
        const QLocale::Territory t = system.territory();
        return Set(t == QLocale::Taiwan || t == QLocale::HongKong ? vesk::NLANG_ZH_HANT
                                                                  : vesk::NLANG_ZH_HANS);
    }
    case QLocale::French:
        return Set(vesk::NLANG_FR);
    case QLocale::German:
        return Set(vesk::NLANG_DE);
    case QLocale::Hindi:
        return Set(vesk::NLANG_HI);
    case QLocale::Japanese:
        return Set(vesk::NLANG_JA);
    case QLocale::Korean:
        return Set(vesk::NLANG_KO);
    case QLocale::Polish:
        return Set(vesk::NLANG_PL);
    case QLocale::Portuguese:
        return Set(vesk::NLANG_PT);
    case QLocale::Russian:
        return Set(vesk::NLANG_RU);
    case QLocale::Spanish:
        return Set(vesk::NLANG_ES);
    default:
        // The language here is just a filler, as NApplyLanguage reads that field for SetLanguage
        // alone; operator== does compare it, though.
        return {TLanguageChoice::ManagerDefault, vesk::NLANG_EN};
    }
}

} // namespace

TLanguageChoice NChooseLanguage(int index, const QLocale& system)
{
    if (index == kEnglish) return {TLanguageChoice::TranslationOff, vesk::NLANG_EN};
    // English takes index 1, so stored indexes run one ahead of the enumeration: 2 becomes value 1
    // and 13 becomes 12. The range test keeps other numbers out of the cast.
    if (index >= kFirstLanguage && index <= kLastLanguage) return Set(vesk::NLanguage(index - 1));
    if (index == kAutomatic) return Automatic(system);
    return {};
}

void NApplyLanguage(CTranslationManager* manager, const TLanguageChoice& choice)
{
    if (!manager) return;
    if (choice.kind == TLanguageChoice::TranslationOff) manager->SetDoTranslate(false);
    if (choice.kind == TLanguageChoice::SetLanguage) manager->SetLanguage(choice.language);
}

bool NInstallQtTranslation(QObject* parent, const QLocale& locale)
{
    // installTranslator takes no ownership, so the parent must live as long as the translation is
    // wanted; a destroyed translator drops out of the application.
    auto* translator = new QTranslator(parent);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString NLanguageFontFamily(vesk::NLanguage language)
{
    switch (language) {
    case vesk::NLANG_JA:
        return QStringLiteral("Noto Sans CJK JP");
    case vesk::NLANG_ZH_HANS:
        return QStringLiteral("Noto Sans CJK SC");
    case vesk::NLANG_ZH_HANT:
        return QStringLiteral("Noto Sans CJK TC");
    case vesk::NLANG_KO:
        return QStringLiteral("Noto Sans CJK KR");
    default:
        return QString();
    }
}

void NApplyLanguageFont(const CTranslationManager* manager)
{
    // Fonts need a QApplication; under a plain QCoreApplication nothing is done.
    if (!manager || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Each main window of the process applies its language again, so the starting font is kept.
    static const QFont original = QApplication::font();
    // With translation off the family is empty, which leads back to the starting font.
    const QString family = manager->DoTranslate() ? NLanguageFontFamily(manager->Language()) : QString();
    QFont font = original;
    // A family that is not installed leaves the starting font in place. Where it is, the original
    // family comes second and supplies the characters the first lacks.
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) font.setFamilies({family, original.family()});
    // Setting the font notifies the widgets, so an unchanged one is not set again.
    if (QApplication::font() != font) QApplication::setFont(font);
}
