// Page stores come from disk and from crashed sessions: opening one, read-only or for writing, and reading
// every page it lists must end in a clean result or a PXVError, never a crash, a SIGBUS or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/pagestore/page_store.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

using namespace pagestore;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Fill(PageStore& store, int64_t vidx, uint8_t value)
{
    uint8_t* page = store.MapVPage(vidx);
    std::memset(page, value, size_t(kPageSize));
    store.UnmapVPage(page, vidx);
}

// A valid store with entries in the master and in two page-entries pages, committed twice so both masters
// hold tables. The library is not coverage-instrumented, so inputs are applied as edits to it.
const std::vector<uint8_t>& SeedStore()
{
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = vesk::fuzz::ScratchPath("fuzz_page_store", "seed.qvz");
        std::remove(path.c_str());
        {
            PageStore store(RawPageMapper(vesk::to_nstring(path), false));
            {
                std::lock_guard<std::mutex> lock(store.Mutex());
                store.AddPEPage();
                store.AddPEPage();
            }
            for (int64_t v : {0, 1, 4093, 4094, 8189})
                Fill(store, v, uint8_t(v));
            store.Commit();
            Fill(store, 1, 0x55);
            store.FreeVPage(4093);
            store.Commit();
        }
        std::vector<uint8_t> out = ReadAll(path);
        std::remove(path.c_str());
        return out;
    }();
    return bytes;
}

// Input: a size byte (0 keeps the seed's pages, otherwise 0 ... 15 pages), a byte whose bit 7 adds a ragged
// tail of its low bits, then edits of (page byte, 16-bit offset rounded down to 4, value) where the value is
// one signed byte when the page byte's top bit is set, else 8 bytes.
std::vector<uint8_t> Apply(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file = SeedStore();
    if (size < 2) return file;
    if (data[0] != 0) file.resize(size_t(data[0] % 16) * size_t(kPageSize), 0);
    if (data[1] & 0x80) file.resize(file.size() + (data[1] & 0x7F), 0);
    const size_t pages = file.size() / size_t(kPageSize);
    size_t i = 2;
    while (pages > 0 && i + 3 <= size) {
        const bool small = data[i] & 0x80;
        const size_t page = size_t(data[i] & 0x7F) % pages;
        const size_t offset =
            std::min<size_t>(size_t(data[i + 1] | (data[i + 2] << 8)) & ~size_t(3), size_t(kPageSize) - 8);
        i += 3;
        int64_t value = 0;
        if (small) {
            if (i >= size) break;
            value = int8_t(data[i++]);
        } else {
            if (i + 8 > size) break;
            std::memcpy(&value, data + i, 8);
            i += 8;
        }
        std::memcpy(file.data() + page * size_t(kPageSize) + offset, &value, 8);
    }
    return file;
}

void ReadEvery(ReadablePageStore& store, int64_t lastVidx)
{
    volatile uint8_t sink = 0;
    for (int64_t v = 0; v <= lastVidx && v <= 9000; ++v) {
        if (!store.IsMappedVidx(v)) continue;
        try {
            const uint8_t* page = store.MapVPage(v);
            sink = sink + page[0] + page[kPageSize - 1];
            store.UnmapVPage(page, v);
        } catch (const vesk::PXVError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = vesk::fuzz::ScratchPath("fuzz_page_store", "in.qvz");
    WriteAll(path, Apply(data, size));
    try {
        auto reader = RPageStoreFactory::Create(RawPageMapper(vesk::to_nstring(path), true));
        ReadEvery(*reader, 4093 + 4095 * 2);
    } catch (const std::runtime_error&) {
    }
    try {
        PageStore store(RawPageMapper(vesk::to_nstring(path), false));
        ReadOnlyPageStoreAdapter current(&store);
        ReadEvery(current, store.WorkingEntries().LastVidx());
        for (int64_t v : {0, 1, 2, 4094}) {
            try {
                if (store.IsMappedVidx(v)) Fill(store, v, 0xAA);
            } catch (const vesk::PXVError&) {
            }
        }
        store.FreeVPage(store.TakeFreeVidx());
        store.Commit();
        auto reader = RPageStoreFactory::Create(RawPageMapper(vesk::to_nstring(path), true));
        ReadEvery(*reader, 4093 + 4095 * 2);
    } catch (const std::runtime_error&) {
    }
    std::remove(path.c_str());
    return 0;
}
