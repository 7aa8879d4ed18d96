// The two figures of a refusal for memory, as the program words them: "… needs at least N MB of memory,
// and only M MB are free".
#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>

namespace vesk::test {

struct TMemorySaid
{
    bool found = false;
    int64_t needMB = 0;
    int64_t freeMB = 0;
};

// The figures of the first such phrase in text; found is false when it has none.
inline TMemorySaid MemorySaid(const QString& text)
{
    static const QRegularExpression figures(
        QStringLiteral("needs at least (\\d+) MB of memory, and only (\\d+) MB are free"));
    const QRegularExpressionMatch m = figures.match(text);
    if (!m.hasMatch()) return {};
    return {true, m.captured(1).toLongLong(), m.captured(2).toLongLong()};
}

} // namespace vesk::test
