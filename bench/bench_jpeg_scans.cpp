// The open of a progressive JPEG of 100, 1,000 and 10,000 scans (a 1024 x 1024 grey picture whose last
// refinement scan is repeated), through the toolkit's reader as the picture open took it (one read that
// decodes every scan) beside the band reader of the open road (every scan counted, stopped at its work
// limit). The counters give the scans and the 8 x 8 blocks each road decoded: the old road's time grows
// with the scans without end, the new one's up to the limit and no further.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>

#include <map>

#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/picture_read.h"
#include "tests/formats/codec/picture_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

constexpr int kSide = 1024;

const vesk_picture_test::TBytes& File(int scans)
{
    static std::map<int, vesk_picture_test::TBytes> files;
    auto& bytes = files[scans];
    if (bytes.empty()) {
        const auto base = vesk_picture_test::Jpeg(kSide, kSide, 1, true,
                                                  [](int x, int y) { return uint8_t((x ^ y) & 0xF0); });
        bytes = vesk_picture_test::ManyScans(base, scans);
    }
    return bytes;
}

// The toolkit's image plugins are found through the application's library paths.
void NeedApplication()
{
    static int argc = 1;
    static char name[] = "bench_jpeg_scans";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

void BM_OldToolkitRead(benchmark::State& state)
{
    NeedApplication();
    const auto& bytes = File(int(state.range(0)));
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("the toolkit read nothing");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["scans"] = double(state.range(0));
    state.counters["file_KB"] = double(bytes.size()) / 1024.0;
}

void BM_NewBandReader(benchmark::State& state)
{
    const auto& bytes = File(int(state.range(0)));
    TPictureInfo info;
    for (auto _ : state) {
        CImageTile32 tiles;
        COpenBudget budget(uint64_t(4) << 30);
        CImageBands bands(tiles, budget, nullptr);
        const TPictureRead read = NReadJpegBands(bytes.data(), bytes.size(), bands, &info);
        if (read != TPictureRead::kWhole && read != TPictureRead::kScans) state.SkipWithError("not read");
    }
    state.counters["scans"] = double(info.scansRead);
    state.counters["blocks"] = double(info.work);
    state.counters["file_KB"] = double(bytes.size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_OldToolkitRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewBandReader)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
