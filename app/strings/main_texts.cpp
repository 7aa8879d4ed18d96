/*
 * Looks up the main window's texts and picks the id that fits a number. Trans_StrMain returns a
 * text, while the form functions return only an id, whose text still has to be looked up and
 * filled. They all rest on Trans_StrMainCountForm, which follows the column NLookupLanguage gives,
 * so id and text agree only while the language stays the same between the two steps.
 */
#include "app/strings/main_texts.h"

#include "app/strings/string_table.h"
#include "app/strings/translation.h"

namespace {

constexpr int kAlreadyOpen = 52;

QString FillOnce(const QString& text, const QString& param)
{
    static const QString kMark = QStringLiteral("%1");
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(kMark); at >= 0; at = text.indexOf(kMark, from)) {
        out += text.mid(from, at - from);
        out += param;
        // The search goes on behind the mark in the source text, not in out: "%1 / %1" with "a%1"
        // ends as "a%1 / a%1".
        from = at + kMark.size();
    }
    out += text.mid(from);
    return out;
}

} // namespace

QString Trans_StrMain(int id)
{
    const QString text = kv::strings::NLookup(kv::strings::kTable_main, id);
    if (id != kAlreadyOpen) return text;
    return FillOnce(text, Trans()->StrParam());
}

int Trans_StrMainCountForm(int64_t count, int one, int few, int many)
{
    if (few == 0) few = many;
    const auto english = [&] { return count == 1 ? one : many; };
    constexpr int kRussian = 9;
    const int language = kv::strings::NLookupLanguage();
    if (language != kRussian) return english();
    // 21 has units 1 and tens 21, so one; 12 has units 2 but tens 12, so many.
    const int64_t tens = count % 100, units = count % 10;
    const int id = units == 1 && tens != 11                               ? one
                   : units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? few
                                                                          : many;
    const kv::strings::TStringTable& table = kv::strings::kTable_main;
    const int row = table.Find(id);
    return row >= 0 && table.Text(row, language) ? id : english();
}

int Trans_StrMainAddedLayersForm(int64_t added, int64_t leftOut)
{
    // A total after "of" takes the genitive in Russian: the singular for 1, 21, ... (not 11), the plural
    // for every other count, 2 to 4 included.
    const auto byCounts = [&](int oneOne, int oneFew, int oneMany, int manyOne, int manyFew, int manyMany) {
        // Chosen by leftOut first, then by added. In Russian, 1 added and 20 left out make 21, so
        // the first six ids apply and 1112 results if its row has Russian text.
        return Trans_StrMainCountForm(added, Trans_StrMainCountForm(leftOut, oneOne, oneFew, oneMany), 0,
                                      Trans_StrMainCountForm(leftOut, manyOne, manyFew, manyMany));
    };
    return Trans_StrMainCountForm(added + leftOut, byCounts(1110, 1111, 1112, 1113, 1114, 1115), 0,
                                  byCounts(988, 1062, 987, 986, 1061, 950));
}

int Trans_StrMainMissingRowsForm(int64_t rows)
{
    return Trans_StrMainCountForm(rows, 1116, 0, 782);
}
