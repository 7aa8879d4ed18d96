/*
 * Checks the functions that send debug lines, labels and benchmark results to whichever log view
 * is registered, using two fakes that record what they receive. The registered views and the line
 * counter are global and shared by the tests. Each test therefore registers its own fake and
 * compares numbers with the counter as read at its start, never with fixed values.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/widgets/debug_sinks.h"
#include "vesk/core/tick.h"

namespace {

class TestDebugDialog : public CDebugLogView
{
public:
    bool shown = true;
    bool addLog = true;
    bool addWMLog = false;
    QString filter;
    QStringList paragraphs;
    QString labels[9];

    bool IsShown() const override { return shown; }
    bool AddLogChecked() const override { return addLog; }
    bool AddWMLogChecked() const override { return addWMLog; }
    QString FilterText() const override { return filter; }
    void AddEdit(const QString& text) override { paragraphs << text; }
    void SetLabel(int index, const QString& text) override
    {
        // There are nine slots, so an index of 9 is dropped here and not written past the end of
        // the array.
        if (index >= 0 && index < 9) labels[index] = text;
    }
};

class TestBenchDialog : public CBenchLogView
{
public:
    bool shown = true;
    QStringList lines;
    bool IsShown() const override { return shown; }
    void AddEdit(const QString& text) override { lines << text; }
};

class DebugSinks : public ::testing::Test
{
protected:
    ~DebugSinks() override
    {
        // The fakes die with the fixture while the registration is global. This body runs before
        // the members are destroyed, so the global pointers never outlive them.
        NSetDebugLogView(nullptr);
        NSetBenchLogView(nullptr);
    }
    TestDebugDialog dialog;
    TestBenchDialog bench;
};

TEST_F(DebugSinks, NothingIsWrittenOrCountedWhileTheDialogIsMissingOrHidden)
{
    const uint32_t before = NDebugLineCounter();
    NAddDebug(QStringLiteral("lost"));
    NAddDebugWM(QStringLiteral("lost"));
    NSetDebugLogView(&dialog);
    dialog.shown = false;
    NAddDebug(QStringLiteral("lost"));
    dialog.shown = true;
    // The dialog is shown again here, so the unchecked box is the only thing that can stop this
    // line.
    dialog.addLog = false;
    NAddDebug(QStringLiteral("lost"));
    EXPECT_EQ(NDebugLineCounter(), before);
    EXPECT_TRUE(dialog.paragraphs.isEmpty());

    dialog.addLog = true;
    NAddDebug(QStringLiteral("text"));
    // A line is written as two paragraphs, the numbered text and an empty one. Its number is the
    // counter's value before it is raised.
    ASSERT_EQ(dialog.paragraphs.size(), 2);
    EXPECT_EQ(dialog.paragraphs[0], QStringLiteral("[%1] text").arg(before));
    EXPECT_EQ(dialog.paragraphs[1], QString());
}

TEST_F(DebugSinks, FilterIsCaseSensitiveAndFilteredLinesTakeNoNumber)
{
    NSetDebugLogView(&dialog);
    // "Brush" is found in "Brushing" but not in "Working", and "brush" in neither. One of the four
    // lines passes, so the counter rises by one.
    dialog.filter = QStringLiteral("Brush");
    const uint32_t n = NDebugLineCounter();
    NAddDebug(QStringLiteral("isMenuForbidden Working"));
    NAddDebug(QStringLiteral("isMenuForbidden Brushing"));
    dialog.filter = QStringLiteral("brush");
    NAddDebug(QStringLiteral("isMenuForbidden Brushing"));
    NAddDebug(QStringLiteral("isMenuForbidden Working"));
    EXPECT_EQ(dialog.paragraphs,
              (QStringList{QStringLiteral("[%1] isMenuForbidden Brushing").arg(n), QString()}));
    EXPECT_EQ(NDebugLineCounter(), n + 1);
}

TEST_F(DebugSinks, WindowManagerLinesShareTheCounterButNotTheGateOrFilter)
{
    NSetDebugLogView(&dialog);
    dialog.filter = QStringLiteral("zzz");
    const uint32_t n = NDebugLineCounter();
    NAddDebugWM(QStringLiteral("wm"));
    EXPECT_TRUE(dialog.paragraphs.isEmpty()) << "\"Add WM Log\" starts unchecked";
    dialog.addWMLog = true;
    // The ordinary log box is now off and "zzz" does not occur in "wm", yet the line is written:
    // only its own box decides.
    dialog.addLog = false;
    NAddDebugWM(QStringLiteral("wm"));
    EXPECT_EQ(dialog.paragraphs.value(0), QStringLiteral("[%1] wm").arg(n));
}

TEST_F(DebugSinks, DerivedLineForms)
{
    NSetDebugLogView(&dialog);
    const uint32_t n = NDebugLineCounter();
    NAddDebugMs(QStringLiteral("open "), 12);
    NAddDebug(std::vector<std::wstring>{L"a\u00e9", L"b"});
    // The merged form starts with a newline and ends each part with one, so two parts give
    // "\nx\né\n" and an empty list gives "\n". The bytes c3 a9 are read as UTF-8.
    NAddDebugMerge({"x", "\xc3\xa9"});
    NAddDebugMerge({});
    const QStringList written = {
        QStringLiteral("[%1] open 12 [ms]").arg(n), QStringLiteral("[%1] a\u00e9").arg(n + 1),
        QStringLiteral("[%1] b").arg(n + 2), QStringLiteral("[%1] \nx\n\u00e9\n").arg(n + 3),
        QStringLiteral("[%1] \n").arg(n + 4)};
    QStringList numbered;
    // Steps by two to skip the empty paragraph after each line.
    for (int i = 0; i < dialog.paragraphs.size(); i += 2)
        numbered << dialog.paragraphs[i];
    EXPECT_EQ(numbered, written);
}

TEST_F(DebugSinks, LabelsAndFramesPerSecond)
{
    NSetDebug(0, QStringLiteral("no dialog"));
    NSetDebugLogView(&dialog);
    dialog.shown = false; // labels are set whether the dialog is shown or not
    NSetDebugFps(1, QStringLiteral("move"), 16);
    NSetDebug(9, QStringLiteral("ignored"));
    EXPECT_EQ(dialog.labels[1], QStringLiteral("move: 16 ms -> 62 fps"));
    struct
    {
        unsigned long ms;
        int fps;
    } cases[] = {{0, 0}, {1, 1000}, {16, 62}, {1000, 1}, {1001, 0}, {2000, 0}};
    // The rate is 1000 divided by the time with the fraction cut: 16 ms gives 62.5 and so 62, and
    // anything above 1000 ms gives 0. A time of 0 gives 0 and is never divided by.
    for (const auto& c : cases)
        EXPECT_EQ(NFpsOfMs(c.ms), c.fps) << c.ms;
}

TEST_F(DebugSinks, BenchmarkSpanReturnsItsMillisecondsWithOrWithoutTheDialog)
{
    const uint64_t begin = vesk::NTick();
    EXPECT_LT(NEndBench(QStringLiteral("merge "), begin), 1000u);
    // Moving the start back 250 ms stands for elapsed time without waiting, so only a lower bound
    // is certain.
    EXPECT_GE(NEndBench(QStringLiteral("merge "), begin - 250), 250u);

    NSetBenchLogView(&bench);
    bench.shown = false;
    NAddBench(QStringLiteral("hidden"));
    NEndBench(QStringLiteral("hidden "), begin);
    EXPECT_TRUE(bench.lines.isEmpty());
    bench.shown = true;
    const uint64_t ms = NEndBench(QStringLiteral("merge "), begin - 5000);
    NAddBench(std::vector<std::wstring>{L"one", L"two"});
    // The expected text uses the returned value, so the exact time does not matter. Benchmark
    // lines carry no number and no empty paragraph.
    EXPECT_EQ(bench.lines, (QStringList{QStringLiteral("merge %1 [ms]").arg(ms), QStringLiteral("one"),
                                        QStringLiteral("two")}));
}

} // namespace
