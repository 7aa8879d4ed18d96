#include <gtest/gtest.h>

#include "app/strings/main_texts.h"
#include "app/strings/translation.h"

namespace {

struct LanguageScope
{
    vesk::NLanguage language = Trans()->Language();
    bool translate = Trans()->DoTranslate();
    QString param = Trans()->StrParam();
    LanguageScope(int l, const QString& p)
    {
        Trans()->SetLanguage(vesk::NLanguage(l));
        Trans()->SetDoTranslate(true);
        Trans()->SetStrParam(p);
    }
    ~LanguageScope()
    {
        Trans()->SetLanguage(language);
        Trans()->SetDoTranslate(translate);
        Trans()->SetStrParam(param);
    }
};

} // namespace

// The already-open question takes the file name from the string parameter, once and only where the
// language's text has the placeholder.
TEST(MainTexts, AlreadyOpenFillsTheParameter)
{
    struct Case
    {
        int language;
        const char* param;
        const char* text;
    };
    const Case cases[] = {
        {0, "a.qvp", "a.qvp is already opened, proceed?"},
        {0, "", " is already opened, proceed?"},
        {0, "x%1y", "x%1y is already opened, proceed?"},
        {0, "%2", "%2 is already opened, proceed?"},
        {7, "a.qvp", "a.qvp ist bereits geöffnet.  Weitermachen?"},
        {1, "a.qvp", "既に開いていますが、続行しますか？"},
        {2, "%1", "已开启，是否继续执行？"},
        {3, "a.qvp", "已開啟，確定繼續執行嗎？"},
        {4, "a.qvp", "이미 열려 있는 파일입니다. 계속하시겠습니까?"},
        {9, "b", "b уже открыт. Продолжить?"},
        {10, "a.qvp", "a.qvp is already opened, proceed?"},
        {12, "", " is already opened, proceed?"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language, QString::fromUtf8(c.param));
        EXPECT_EQ(Trans_StrMain(52), QString::fromUtf8(c.text)) << c.language << " " << c.param;
        EXPECT_EQ(Trans()->StrParam(), QString::fromUtf8(c.param)) << "the parameter stays set";
    }
    // No other id reads the parameter: their placeholders stay for their callers.
    LanguageScope scope(0, "a.qvp");
    EXPECT_TRUE(Trans_StrMain(92).startsWith("%1 could not be opened"));
    EXPECT_EQ(Trans_StrMain(604), "Import %1 filters");
}

TEST(MainTexts, EdgesAndGivenForms)
{
    {
        LanguageScope scope(0, "");
        for (int id : {0, 25, 26, 53, 714, -1})
            EXPECT_TRUE(Trans_StrMain(id).isEmpty()) << id;
        EXPECT_EQ(Trans_StrMain(1), "Brush Tool");
        EXPECT_EQ(Trans_StrMain(710).left(8), "You do n");
        EXPECT_EQ(Trans_StrMain(183), QString::fromUtf8("Import ACO\u3000Format"));
        EXPECT_TRUE(Trans_StrMain(203).startsWith(' '));
        EXPECT_TRUE(Trans_StrMain(260).contains("launch normaly"));
    }
    const QString english121 = [] {
        LanguageScope scope(0, "");
        return Trans_StrMain(121);
    }();
    EXPECT_FALSE(english121.isEmpty());
    for (int l : {10, 11, 12}) {
        LanguageScope scope(l, "");
        EXPECT_EQ(Trans_StrMain(121), english121) << l;
    }
    for (int l : {4, 6}) {
        LanguageScope scope(l, "");
        EXPECT_FALSE(Trans_StrMain(203).startsWith(' ')) << l;
        EXPECT_FALSE(Trans_StrMain(203).isEmpty()) << l;
    }
    LanguageScope de(7, "");
    EXPECT_FALSE(Trans_StrMain(602).endsWith(' '));
    EXPECT_FALSE(Trans_StrMain(132).contains('\n'));
}
