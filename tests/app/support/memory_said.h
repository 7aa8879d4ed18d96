// The figures of a refusal for memory or for address space, as the program words them.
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

// The figures of a refusal for address space under a limit on it: "… needs at least N MB of address
// space, and the limit … (L MB) leaves only M MB of it".
struct TAddressSpaceSaid
{
    bool found = false;
    int64_t needMB = 0;
    int64_t limitMB = 0;
    int64_t freeMB = 0;
};

inline TAddressSpaceSaid AddressSpaceSaid(const QString& text)
{
    static const QRegularExpression figures(QStringLiteral(
        "needs at least (\\d+) MB of address space, .* \\((\\d+) MB\\) leaves only (\\d+) MB"));
    const QRegularExpressionMatch m = figures.match(text);
    if (!m.hasMatch()) return {};
    return {true, m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong()};
}

} // namespace vesk::test
