#include <gtest/gtest.h>

#include <cstdint>

#include "app/strings/main_texts.h"
#include "app/widgets/picture_reader.h"
#include "tests/app/support/memory_said.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The words of a refused open for the bytes it needed and the bytes that were free: a need that is past
// what is free reads as past it, and one that is not gets no figures at all.
TEST(MemoryRefusalText, TheNeedAsReadIsPastWhatIsFreeAsReadOrNoFiguresAreSaid)
{
    struct TCase
    {
        const char* what;
        uint64_t needed;
        uint64_t available;
        int64_t needMB; // -1: the memory ran out, no figures
        int64_t freeMB;
    };
    const TCase cases[] = {
        {"a count short of what was free (both read as 60 before)", 59 * kMiB + kMiB / 2,
         59 * kMiB + 9 * kMiB / 10, -1, -1},
        {"a need just what was free", 60 * kMiB, 60 * kMiB, -1, -1},
        {"a byte past a whole free figure", 60 * kMiB + 1, 60 * kMiB, 61, 60},
        {"a whole need a byte past what is free", 60 * kMiB, 60 * kMiB - 1, 60, 59},
        {"both inside the same megabyte", 59 * kMiB + 3 * kMiB / 4, 59 * kMiB + kMiB / 4, 60, 59},
        {"a photo's pixels against little room", 46 * kMiB, 13 * kMiB + 7 * kMiB / 10, 46, 13},
        {"nothing free", 1, 0, 1, 0},
        {"the largest figures", UINT64_MAX, UINT64_MAX - 1, int64_t(UINT64_MAX / kMiB + 1),
         int64_t((UINT64_MAX - 1) / kMiB)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = NOpenMemoryText(QStringLiteral("/tmp/p.png"), 4000, 3000, c.needed, c.available);
        const vesk::test::TMemorySaid said = vesk::test::MemorySaid(text);
        if (c.needMB < 0) {
            EXPECT_EQ(text.toStdString(), Trans_StrMain(870).arg(QStringLiteral("/tmp/p.png")).toStdString());
            continue;
        }
        ASSERT_TRUE(said.found) << text.toStdString();
        EXPECT_EQ(said.needMB, c.needMB) << text.toStdString();
        EXPECT_EQ(said.freeMB, c.freeMB) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("4000 × 3000"))) << text.toStdString();
    }
}

// Every pair of byte counts about a megabyte's edge: where the need is past what is free, the figures say
// so as read; where it is not, NMemoryFigures gives none and sets nothing.
TEST(MemoryRefusalText, AroundEveryMegabytesEdgeTheFiguresNeverMeetOrCross)
{
    const int64_t nudges[] = {-1, 0, 1, int64_t(kMiB / 2)};
    for (uint64_t a = 0; a <= 3; ++a)
        for (const int64_t da : nudges)
            for (uint64_t n = 0; n <= 3; ++n)
                for (const int64_t dn : nudges) {
                    if (int64_t(a * kMiB) + da < 0 || int64_t(n * kMiB) + dn < 0) continue;
                    const uint64_t available = uint64_t(int64_t(a * kMiB) + da);
                    const uint64_t needed = uint64_t(int64_t(n * kMiB) + dn);
                    QString need = QStringLiteral("x"), free = QStringLiteral("y");
                    const bool said = NMemoryFigures(needed, available, &need, &free);
                    EXPECT_EQ(said, needed > available) << needed << " / " << available;
                    if (!said) {
                        EXPECT_EQ((need + free).toStdString(), "xy");
                        continue;
                    }
                    EXPECT_GT(need.toLongLong(), free.toLongLong()) << needed << " / " << available;
                    // Neither figure is rounded past the bytes it reads: the need not under them, the free
                    // not over them.
                    EXPECT_GE(uint64_t(need.toLongLong()) * kMiB, needed);
                    EXPECT_LE(uint64_t(free.toLongLong()) * kMiB, available);
                }
}

} // namespace
