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

// In Russian a file's total after "из" takes the genitive (the singular for 1, 21, 31, ... and not 11 or
// 111; the plural for every other count, 2 to 4 included), while the count added takes the verb's form and
// the count left out the nominative's three: each text reads so for totals of 1, 2, 5, 11, 21, 22 and 111,
// however they split into the layers added and those left out. Other languages keep their one and many.
TEST(MainTexts, RussianTotalsAfterOfAgreeWithTheirCount)
{
    const auto one = [](int64_t n) { return n % 10 == 1 && n % 100 != 11; };
    const auto few = [](int64_t n) { return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14); };
    const auto text = [](int id, const QStringList& args) {
        QString t = Trans_StrMain(id);
        for (int i = 0; i < args.size(); ++i)
            t.replace(QStringLiteral("%%1").arg(i + 1), args[i]);
        return t;
    };
    for (const int64_t total : {1, 2, 5, 11, 21, 22, 111}) {
        SCOPED_TRACE(total);
        LanguageScope russian(9, "");
        const QString n = QString::number(total);
        EXPECT_EQ(
            text(Trans_StrMainMissingRowsForm(total), {QStringLiteral("1"), n}).toStdString(),
            QStringLiteral("не хватает 1 из %1 %2").arg(n, one(total) ? "строки" : "строк").toStdString());
        // Every split of the total with at least one layer left out.
        for (int64_t leftOut = 1; leftOut <= total; ++leftOut) {
            const int64_t added = total - leftOut;
            const QString said = text(Trans_StrMainAddedLayersForm(added, leftOut),
                                      {QString::number(added), n, QStringLiteral("a.qvz"),
                                       QStringLiteral("1024"), QString::number(leftOut)});
            const QString want =
                QStringLiteral(
                    "%1 %2 из %3 %4 из a.qvz: документ вмещает не более 1024 слоёв, поэтому %5 %6.")
                    .arg(one(added) ? "Добавлен" : "Добавлено", QString::number(added), n,
                         one(total) ? "слоя" : "слоёв", QString::number(leftOut),
                         one(leftOut)   ? "слой не добавлен"
                         : few(leftOut) ? "слоя не добавлено"
                                        : "слоёв не добавлено");
            ASSERT_EQ(said.toStdString(), want.toStdString())
                << added << " added, " << leftOut << " left out";
        }
    }
    // English and German say a total of one in the singular and any other in the plural.
    const struct
    {
        int language;
        int64_t added, leftOut;
        const char* start;
    } others[] = {
        {0, 0, 1, "0 of 1 layer of a.qvz were added"},     {0, 1, 1, "1 of 2 layers of a.qvz was added"},
        {0, 20, 1, "20 of 21 layers of a.qvz were added"}, {7, 0, 1, "0 von 1 Ebene aus a.qvz wurden"},
        {7, 20, 1, "20 von 21 Ebenen aus a.qvz wurden"},
    };
    for (const auto& o : others) {
        LanguageScope scope(o.language, "");
        const QString said =
            text(Trans_StrMainAddedLayersForm(o.added, o.leftOut),
                 {QString::number(o.added), QString::number(o.added + o.leftOut), QStringLiteral("a.qvz"),
                  QStringLiteral("1024"), QString::number(o.leftOut)});
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(o.start))) << said.toStdString();
    }
    {
        LanguageScope english(0, "");
        EXPECT_EQ(text(Trans_StrMainMissingRowsForm(1), {"1", "1"}).toStdString(),
                  "1 of its 1 row is missing");
        EXPECT_EQ(text(Trans_StrMainMissingRowsForm(21), {"3", "21"}).toStdString(),
                  "3 of its 21 rows are missing");
    }
}
