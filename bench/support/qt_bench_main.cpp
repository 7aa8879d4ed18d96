// The main of the benchmarks that drive widgets or the canvas controller: an offscreen application over
// folders of the run's own, then every registered benchmark. A row during which a modal window opened fails
// with the window's name: nothing would answer it, and the run would wait forever.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/qt_bench_session.h"

namespace {

// The console table, with the rows that met a modal window marked as errors.
class CModalRowReporter : public benchmark::ConsoleReporter
{
public:
    CModalRowReporter(OutputOptions options, vesk_bench::CModalWatchdog& watchdog)
        : ConsoleReporter(options), watchdog_(watchdog)
    {
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        const std::vector<std::string> closed = watchdog_.TakeClosed();
        if (closed.empty()) return ConsoleReporter::ReportRuns(reports);
        std::vector<Run> marked = reports;
        for (Run& run : marked) {
            run.error_occurred = true;
            run.error_message = "a modal window opened, which nothing answers: " + Join(closed);
        }
        failed = true;
        ConsoleReporter::ReportRuns(marked);
    }

    static std::string Join(const std::vector<std::string>& items)
    {
        std::string out;
        for (const std::string& s : items)
            out += (out.empty() ? "" : "; ") + s;
        return out;
    }

    bool failed = false;

private:
    vesk_bench::CModalWatchdog& watchdog_;
};

bool HasArg(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window's delayed start shows no start-up page: benchmarks stay off the network.
    qputenv("KV_NO_START_PAGE", "1");
    const vesk_bench::CBenchHome home;
    if (!home.Valid()) {
        std::fprintf(stderr, "no private home folder could be made in the temporary folder\n");
        return 1;
    }
    // The console table, in colour on a terminal only so that logs stay plain; another output format keeps
    // the library's reporter, and the program's status tells of a modal.
    const bool console =
        !HasArg(argc, argv, "--benchmark_format=") || HasArg(argc, argv, "--benchmark_format=console");
    int options = benchmark::ConsoleReporter::OO_None;
    if (::isatty(STDOUT_FILENO)) options |= benchmark::ConsoleReporter::OO_Color;
    if (HasArg(argc, argv, "--benchmark_counters_tabular=true"))
        options |= benchmark::ConsoleReporter::OO_Tabular;

    int status = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        vesk_bench::CModalWatchdog watchdog;
        CModalRowReporter reporter(benchmark::ConsoleReporter::OutputOptions(options), watchdog);
        if (console)
            benchmark::RunSpecifiedBenchmarks(&reporter);
        else
            benchmark::RunSpecifiedBenchmarks();
        const std::vector<std::string> late = watchdog.TakeClosed();
        if (!late.empty())
            std::fprintf(stderr, "a modal window opened, which nothing answers: %s\n",
                         CModalRowReporter::Join(late).c_str());
        if (reporter.failed || !late.empty()) status = 1;
        benchmark::Shutdown();
    }
    return status;
}
