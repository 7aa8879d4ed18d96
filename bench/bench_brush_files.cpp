// The brush panel's start-up road: opening and saving a 500-brush list (mixed kinds, 100 unified brushes
// of three layers), beside TinyXML's own parse and print of the same file, so that the cost of the
// brush vocabulary over the XML library reads as a ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bench/support/scratch_folder.h"
#include "formats/resource/brush_list_file.h"
#include "tests/formats/resource/brush_fixture.h"
#include "vesk/core/string_convert.h"

namespace {

using namespace vesk;

std::string Folder()
{
    static const std::string folder = [] {
        struct stat st;
        const std::string base =
            ::stat("/dev/shm", &st) == 0 && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return vesk_bench::NScratchFolder("kv_bench_brush_", base);
    }();
    return folder;
}

struct TList
{
    std::vector<CBrushListItem> items;
    std::vector<CBrushListGroup> groups{{true, L"ink"}, {false, L"paint"}, {true, L"erase"}};
    std::string path = Folder() + "/BrushNew.xml";

    TList()
    {
        items.reserve(500);
        int kind = 0;
        for (int i = 0; i < 500; ++i) {
            items.emplace_back();
            CBrushInfo& b = items.back().brush;
            if (i % 5 == 0) {
                b = test::RichUnified();
            } else {
                // The other kinds in turn, the unified one left to the rich brushes.
                do
                    kind = (kind + 1) % kBrushLiquify;
                while (kind == kBrushUnified);
                b.SetType(kind);
                b.size = 3 + i % 40;
                b.alpha = 0.5 + (i % 5) * 0.1;
                if (b.UseBitmapFile())
                    b.unified.strokes[0].tips[0].file = L"tip" + std::to_wstring(i) + L".png";
                if (b.UseTextureFile() && i % 3 == 0) b.unified.strokes[0].textureFile = L"paper.png";
            }
            b.name = L"Brush " + std::to_wstring(i);
            b.group = i % 4 - 1;
        }
        CDovidFileBrush::SaveList(utf8_to_nstring(path), items, groups, 7, 120);
    }
};

const TList& List()
{
    static const TList list;
    return list;
}

void BM_OpenList(benchmark::State& state)
{
    const TList& list = List();
    const nstring path = utf8_to_nstring(list.path);
    for (auto _ : state) {
        std::vector<CBrushListItem> items;
        std::vector<CBrushListGroup> groups;
        int index = 0, scroll = 0;
        if (!CDovidFileBrush::OpenList(path, items, groups, index, scroll) || items.size() != 500)
            state.SkipWithError("the list did not open");
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

void BM_SaveList(benchmark::State& state)
{
    const TList& list = List();
    const nstring path = utf8_to_nstring(list.path);
    for (auto _ : state)
        if (!CDovidFileBrush::SaveList(path, list.items, list.groups, 7, 120)) state.SkipWithError("no save");
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond);

// What of the opening is the brush records themselves: 500 new list items, as the reader makes them.
void BM_NewRecords(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<CBrushListItem> items;
        items.reserve(500);
        for (int i = 0; i < 500; ++i)
            items.emplace_back();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_NewRecords)->Unit(benchmark::kMillisecond);

// The peer: TinyXML loading the same file into its document, and printing that document to a file.
void BM_TinyXmlParse(benchmark::State& state)
{
    const TList& list = List();
    for (auto _ : state) {
        TiXmlDocument xml;
        if (!xml.LoadFile(list.path.c_str())) state.SkipWithError("TinyXML did not load the list");
        benchmark::DoNotOptimize(xml.RootElement());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);

void BM_TinyXmlPrint(benchmark::State& state)
{
    const TList& list = List();
    TiXmlDocument xml;
    xml.LoadFile(list.path.c_str());
    const std::string out = Folder() + "/peer.xml";
    for (auto _ : state)
        if (!xml.SaveFile(out.c_str())) state.SkipWithError("TinyXML did not save");
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TinyXmlPrint)->Unit(benchmark::kMillisecond);

} // namespace
