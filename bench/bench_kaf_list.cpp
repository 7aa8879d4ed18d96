// The installed-filter list over folders of 10 and 100 packages (a 20 KB script, "strings.json" and a
// 256 x 256 thumbnail each): the header pass alone, the whole list until every thumbnail is on its card,
// and beside them libzip opening each package and reading its script.
#include "app/kfl/dialog_kfl_list.h"
#include "app/kfl/kaf_header.h"
#include "tests/kfl/package/zip_support.h"
#include "vesk/runtime/executor.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times three ways of going through a folder of packages: reading each header, reading each script
// through libzip, and filling the whole list widget. Folder() writes the packages on the first
// request for a size and hands the same directory to later benchmarks of that size. Each benchmark
// fetches its folder before its loop, so writing the packages is not timed. All three report
// packages per second, as passes times packages in the folder.
std::vector<uint8_t> Thumbnail(int seed)
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // The seed shifts only the red channel, so each package gets a different image. Masking with
    // 255 wraps the values: x = 40 with seed 0 gives 280, stored as 24.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgba((x * 7 + seed) & 255, (y * 3 + x * y) & 255, (x ^ y) & 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A folder of n packages, made once per size.
const QTemporaryDir& Folder(int n)
{
    // The map owns the directories until program exit, when QTemporaryDir deletes them from disk,
    // so the returned references stay valid while benchmarks run.
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    // A size not seen before gets an empty pointer here, which is filled below.
    std::unique_ptr<QTemporaryDir>& dir = folders[n];
    if (dir) return *dir;
    dir = std::make_unique<QTemporaryDir>();
    std::string script =
        "@title $TITLE\n@version \"1.0\"\n@param_i32 amount(SLIDER, min=0, max=255, init=9)\n";
    // Padding sits between the header lines and the definition, and the script ends up just past
    // 20480 bytes.
    while (script.size() < 20 * 1024)
        script += "# padding of a long script: comments and code the header pass reads past\n";
    script += "def result_u8 |x, y| { input_u8(x, y) }\n";
    const std::string json = "{\"en\": {\"TITLE\": \"Filter\"}, \"ja\": {\"TITLE\": \"Filter ja\"}}";
    for (int i = 0; i < n; ++i) {
        kfl_test::TZipLayout layout;
        layout.items = {{"f/f.kfl", kfl_test::NBytes(script)},
                        {"f/strings.json", kfl_test::NBytes(json)},
                        {"f/thumbnail.png", Thumbnail(i), false}};
        const std::vector<uint8_t> bytes = kfl_test::NWriteZip(layout);
        // Zero padding to three digits, as in p007.kaf, makes name order match number order for up
        // to 1000 packages.
        std::ofstream(dir->filePath(QStringLiteral("p%1.kaf").arg(i, 3, 10, QLatin1Char('0'))).toStdString(),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return *dir;
}

void HeaderPass(benchmark::State& state)
{
    const QDir folder(Folder(int(state.range(0))).path());
    for (auto _ : state) {
        // Listing the directory is inside the timed loop, here and in the libzip benchmark, so
        // both carry the same cost.
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.kaf")}, QDir::Files, QDir::Name);
        for (const QFileInfo& info : files) {
            KAFHeader header = ReadKAFHeader(info.absoluteFilePath().toStdWString());
            benchmark::DoNotOptimize(header);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(HeaderPass)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void LibzipScripts(benchmark::State& state)
{
    const QDir folder(Folder(int(state.range(0))).path());
    // Kept across packages and passes; the scripts are all equally long, so it is allocated only
    // for the first one.
    std::vector<char> buffer;
    for (auto _ : state) {
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.kaf")}, QDir::Files, QDir::Name);
        for (const QFileInfo& info : files) {
            int error = 0;
            zip_t* archive = zip_open(info.absoluteFilePath().toStdString().c_str(), ZIP_RDONLY, &error);
            if (!archive) continue;
            const zip_int64_t count = zip_get_num_entries(archive, 0);
            for (zip_int64_t i = 0; i < count; ++i) {
                const std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
                // The length test has to come first, since size() - 4 would wrap for a shorter
                // name. For "f/f.kfl", 7 characters long, the comparison starts at position 3.
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".kfl") != 0) continue;
                zip_stat_t st;
                zip_stat_index(archive, zip_uint64_t(i), 0, &st);
                buffer.resize(size_t(st.size));
                zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
                zip_fread(file, buffer.data(), st.size);
                zip_fclose(file);
                // Only the first script of a package is read; the remaining entries are not looked
                // at.
                break;
            }
            zip_close(archive);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(LibzipScripts)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void ListWithThumbnails(benchmark::State& state)
{
    const QDir folder(Folder(int(state.range(0))).path());
    for (auto _ : state) {
        // A new list for each pass, so no cards or thumbnails carry over; its destruction is timed
        // as well.
        WidgetKFLList list(nullptr);
        list.listKAF(folder);
        const auto& s = list.Executor()->State();
        // The pass ends when the finished count has caught up with the started count. Both the
        // main-thread executor and Qt's event queue are run from here, because this loop occupies
        // the thread that would otherwise serve them. The limit of 1 ms on event handling brings
        // control back to the check quickly.
        while (s->finished.load() < s->started) {
            vesk::NMainThreadExecutor_RunAll(vesk::NGetMainThreadExecutor());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
// Wall-clock time is used because the CPU time of this thread would leave out work done on other
// threads.
BENCHMARK(ListWithThumbnails)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
