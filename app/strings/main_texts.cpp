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
    const int64_t tens = count % 100, units = count % 10;
    const int id = units == 1 && tens != 11                               ? one
                   : units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? few
                                                                          : many;
    const kv::strings::TStringTable& table = kv::strings::kTable_main;
    const int row = table.Find(id);
    return row >= 0 && table.Text(row, language) ? id : english();
}
