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
