/*
 * Checks the choice of the interface language in two steps: NChooseLanguage turns a menu index and
 * a system locale into a TLanguageChoice, and NApplyLanguage carries that out on a translation
 * manager. Qt's own translation is installed separately.
 */
#include <gtest/gtest.h>

#include "app/shell/language_choice.h"
#include "app/strings/translation.h"
#include "tests/app/support/ui_harness.h"

#include <QTranslator>

namespace {

// Index 0 follows the system locale, 1 turns translation off, and 2 to 13 name a language whatever
// the locale: 3 with en_US still gives simplified Chinese. Indexes outside that range, such as 14
// and -1, change nothing.
TEST(LanguageChoice, IndexAndSystemLocale)
{
    using C = TLanguageChoice;
    struct
    {
        int index;
        const char* system;
        C expected;
    } cases[] = {
        {3, "en_US", {C::SetLanguage, vesk::NLANG_ZH_HANS}},
        {13, "en_US", {C::SetLanguage, vesk::NLANG_PL}},
        {2, "de_DE", {C::SetLanguage, vesk::NLANG_JA}},
        {1, "de_DE", {C::TranslationOff, vesk::NLANG_EN}},
        {0, "de_CH", {C::SetLanguage, vesk::NLANG_DE}},
        {0, "zh_TW", {C::SetLanguage, vesk::NLANG_ZH_HANT}},
        {0, "zh_HK", {C::SetLanguage, vesk::NLANG_ZH_HANT}},
        {0, "zh_CN", {C::SetLanguage, vesk::NLANG_ZH_HANS}},
        {0, "bn_BD", {C::SetLanguage, vesk::NLANG_BN}},
        {0, "pt_BR", {C::SetLanguage, vesk::NLANG_PT}},
        {0, "ja_JP", {C::SetLanguage, vesk::NLANG_JA}},
        {0, "en_US", {C::TranslationOff, vesk::NLANG_EN}},
        {0, "en_GB", {C::TranslationOff, vesk::NLANG_EN}},
        {0, "C", {C::TranslationOff, vesk::NLANG_EN}},
        {0, "it_IT", {C::ManagerDefault, vesk::NLANG_EN}},
        {14, "de_DE", {C::Nothing, vesk::NLANG_EN}},
        {-1, "de_DE", {C::Nothing, vesk::NLANG_EN}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NChooseLanguage(c.index, QLocale(QString::fromLatin1(c.system))), c.expected)
            << c.index << " " << c.system;
}

// One manager goes through all three calls, so their order counts: Nothing must leave the Polish
// set before it in place.
TEST(LanguageChoice, AppliedToTheManager)
{
    CTranslationManager manager;
    NApplyLanguage(&manager, {TLanguageChoice::SetLanguage, vesk::NLANG_PL});
    EXPECT_TRUE(manager.TranslatePolish());
    NApplyLanguage(&manager, {TLanguageChoice::Nothing, vesk::NLANG_EN});
    EXPECT_TRUE(manager.TranslatePolish());
    NApplyLanguage(&manager, {TLanguageChoice::TranslationOff, vesk::NLANG_EN});
    EXPECT_FALSE(manager.DoTranslate());
}

TEST(LanguageChoice, QtsOwnTranslationIsInstalledOnlyWhereItExists)
{
    vesk::test::UiApp();
    // Parent of the installed translator, which is deleted with it at the end of the test and so
    // leaves the application too.
    QObject owner;
    EXPECT_TRUE(NInstallQtTranslation(&owner, QLocale(QLocale::German)));
    EXPECT_EQ(owner.findChildren<QTranslator*>().size(), 1);
    EXPECT_FALSE(NInstallQtTranslation(&owner, QLocale(QLocale::Hindi))) << "Qt has no Hindi translation";
    EXPECT_EQ(owner.findChildren<QTranslator*>().size(), 1) << "a translation that failed to load is deleted";
}

} // namespace
