// Filter packages as the filter list and the compile open them: a package file opened, its directory
// indexed and one 1 MB deflated entry read whole (CRC-32 checked), and a 200-entry package opened and
// indexed, in MB/s of entry content and packages per second, beside libzip and minizip on the same files.
#include "kfl/package/package_file.h"
#include "kfl/package/zip_loader.h"
#include "kfl/package/zip_reader.h"
#include "tests/kfl/package/zip_support.h"

#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds two packages once in a temporary folder and times opening them with the package loader,
// libzip and minizip. The first Files() call writes both packages, and every benchmark takes its
// path from that shared object. The three ReadLarge loops open an archive, read one entry whole
// and compare the size. The three IndexMany loops open an archive, go through its entries and
// compare the count. Each pass opens the archive afresh, so opening is part of the measured time.
constexpr size_t kLargeBytes = size_t(1) << 20;
constexpr int kManyEntries = 200;

// Text-like content that deflates about three to one, as scripts and images of packages do.
std::vector<uint8_t> Content(size_t n)
{
    std::vector<uint8_t> out(n);
    // The fixed seed makes the bytes the same on every run. Unsigned arithmetic wraps, so the
    // sequence is well defined: the first step gives s = 3554416254, whose upper half 54236 leaves
    // 2 modulo 23, hence 'c'. Letters run from 'a' to 'w', and about one byte in thirteen becomes
    // a space.
    uint32_t s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        out[i] = uint8_t('a' + ((s >> 16) % 23));
        if ((s >> 8) % 13 == 0) out[i] = ' ';
    }
    return out;
}

struct TFiles
{
    std::string large, many;
    TFiles()
    {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        const std::string folder =
            std::filesystem::temp_directory_path() / ("bench_kaf_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        large = folder + "/large.kaf";
        many = folder + "/many.kaf";
        kfl_test::TZipLayout one;
        one.items = {{"filter/", {}},
                     {"filter/main.kfl", kfl_test::NBytes("def result_u8 |x, y| { input_u8(x, y) }\n")},
                     {"filter/images/big.png", Content(kLargeBytes)}};
        Write(large, kfl_test::NWriteZip(one));
        kfl_test::TZipLayout lots;
        // Sizes run from 600 to 799 bytes. As the generator restarts for each call, every entry is
        // a prefix of the longer ones.
        for (int i = 0; i < kManyEntries; ++i)
            lots.items.push_back({"filter/images/tile_" + std::to_string(i) + ".png", Content(600 + i)});
        Write(many, kfl_test::NWriteZip(lots));
    }
    ~TFiles() { std::filesystem::remove_all(std::filesystem::path(large).parent_path()); }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed when this statement ends, before
        // a benchmark opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

const TFiles& Files()
{
    // Built on the first call and destroyed at normal program exit, which removes the folder.
    static TFiles files;
    return files;
}

std::wstring Wide(const std::string& s)
{
    // Each byte becomes one wide character with no decoding, so the path has to be ASCII.
    return std::wstring(s.begin(), s.end());
}

// Satisfies the decoder parameter of the loader; the benchmarks here ask only for raw bytes and
// the index.
bool NoDecode(const std::vector<uint8_t>&, vesk::CImageTile<vesk::CImage32, 128>&)
{
    return false;
}

void BM_ReadLarge_Kaf(benchmark::State& state)
{
    const std::wstring path = Wide(Files().large);
    for (auto _ : state) {
        kfl::ZipLoader loader(kfl_pal::GetZipFile(path), NoDecode);
        // The name has no "filter/" in front, while the libzip and minizip loops spell out the
        // full name stored in the archive.
        const std::vector<uint8_t> bytes = loader.ReadEntry("images/big.png");
        if (bytes.size() != kLargeBytes) state.SkipWithError("short entry");
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts content after inflation, not the size of the package, so the three rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_ReadLarge_Libzip(benchmark::State& state)
{
    // Allocated once outside the timed loop, whereas the loader's loop gets a new vector in every
    // pass.
    std::vector<uint8_t> bytes(kLargeBytes);
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(Files().large.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t index = zip_name_locate(archive, "filter/images/big.png", 0);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
        const zip_int64_t n = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        zip_close(archive);
        if (n != zip_int64_t(kLargeBytes)) state.SkipWithError("short entry");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_ReadLarge_Minizip(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kLargeBytes);
    for (auto _ : state) {
        unzFile archive = unzOpen64(Files().large.c_str());
        unzLocateFile(archive, "filter/images/big.png", 1);
        unzOpenCurrentFile(archive);
        size_t total = 0;
        int n;
        // Each call continues at the offset reached so far. Once the buffer is full the requested
        // length is 0, the call returns 0 and the loop ends; a negative error code ends it too and
        // leaves the total short.
        while ((n = unzReadCurrentFile(archive, bytes.data() + total, unsigned(bytes.size() - total))) > 0)
            total += size_t(n);
        // Closing checks the CRC-32, as ours and libzip's do.
        const int crc = unzCloseCurrentFile(archive);
        unzClose(archive);
        if (total != kLargeBytes || crc != UNZ_OK) state.SkipWithError("short entry");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_IndexMany_Kaf(benchmark::State& state)
{
    const std::wstring path = Wide(Files().many);
    for (auto _ : state) {
        kfl::ZipLoader loader(kfl_pal::GetZipFile(path), NoDecode);
        // The package has no entry for the folder itself, so the expected count is exactly the 200
        // images.
        if (loader.Index().size() != size_t(kManyEntries)) state.SkipWithError("entries missing");
    }
    // One item is one package opened and indexed, not one entry.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_IndexMany_Libzip(benchmark::State& state)
{
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(Files().many.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t n = zip_get_num_entries(archive, 0);
        // Summing the name lengths gives the name lookups a result that is used, so they can't be
        // optimised away.
        size_t names = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* name = zip_get_name(archive, zip_uint64_t(i), 0);
            names += name ? std::char_traits<char>::length(name) : 0;
        }
        zip_close(archive);
        if (n != kManyEntries) state.SkipWithError("entries missing");
        benchmark::DoNotOptimize(names);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_IndexMany_Minizip(benchmark::State& state)
{
    for (auto _ : state) {
        unzFile archive = unzOpen64(Files().many.c_str());
        int n = 0;
        // The longest name, "filter/images/tile_199.png", has 26 characters, so it fits with its
        // terminator.
        char name[256];
        // The walk ends on any status but UNZ_OK, the end of the list included; an early stop
        // shows up in the count below.
        for (int r = unzGoToFirstFile(archive); r == UNZ_OK; r = unzGoToNextFile(archive)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            ++n;
        }
        unzClose(archive);
        if (n != kManyEntries) state.SkipWithError("entries missing");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_ReadLarge_Kaf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLarge_Libzip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLarge_Minizip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexMany_Kaf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexMany_Libzip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexMany_Minizip)->Unit(benchmark::kMicrosecond);

} // namespace
