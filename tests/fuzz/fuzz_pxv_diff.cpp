// Page-store difference containers from disk: both loaders, the page-id listing and a restore of what they
// accept must end in a result, never a crash, a read past the data or an allocation the file cannot justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/pagestore/page_diff.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

constexpr size_t kPage = 65536;

// A difference of a master whose first entry names one data page, and that page.
const std::vector<uint8_t>& SeedContainer()
{
    static const std::vector<uint8_t> bytes = [] {
        vesk::PXVDiffInfo info;
        info.masterPageId = 5;
        info.filePageNum = 3;
        std::vector<uint8_t> master(kPage, 0);
        master[0] = 'p', master[1] = 'x', master[2] = 'v', master[3] = 1;
        master[4] = 5;
        master[28] = 4; // page id of vidx 0
        master[36] = 2; // its fidx
        info.peInfo.push_back({1, 5, master});
        info.pageInfo.push_back({2, 4, std::vector<uint8_t>(kPage, 0x5A)});
        const std::string path = vesk::fuzz::ScratchPath("fuzz_pxv_diff", "seed.pac");
        vesk::SavePXVDiff(info, vesk::utf8_to_nstring(path));
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return out;
    }();
    return bytes;
}

// Input: byte 0 bit 0 takes the input itself as the container; otherwise the seed container with edits of
// four bytes each (24-bit offset, value), bit 1 cutting it to the last edit's offset.
std::vector<uint8_t> Apply(const uint8_t* data, size_t size)
{
    if (size > 0 && (data[0] & 1)) return std::vector<uint8_t>(data + 1, data + size);
    std::vector<uint8_t> file = SeedContainer();
    size_t last = file.size();
    for (size_t i = 1; !file.empty() && i + 4 <= size; i += 4) {
        last = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % file.size();
        file[last] = data[i + 3];
    }
    if (size > 0 && (data[0] & 2)) file.resize(last);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = vesk::fuzz::ScratchPath("fuzz_pxv_diff", "in.pac");
    {
        const std::vector<uint8_t> file = Apply(data, size);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const vesk::nstring npath = vesk::utf8_to_nstring(path);
    vesk::PXVDiffHeader header;
    vesk::LoadPXVDiffHeader(npath, header);
    vesk::PXVDiffInfo info;
    if (vesk::LoadPXVDiff(npath, info)) {
        std::vector<int64_t> ids;
        vesk::ListPageIdsFromPXVDiffHeader(info, ids);
        // Small files only: a restore lays out every page the header counts.
        if (info.filePageNum <= 16) {
            const std::string dest = vesk::fuzz::ScratchPath("fuzz_pxv_diff", "restored.qvz");
            const std::string prefix = vesk::fuzz::ScratchPath("fuzz_pxv_diff", "page_");
            vesk::ExtractPXVDiffBody(info, vesk::utf8_to_nstring(prefix));
            vesk::RestorePXVDiff(info, vesk::utf8_to_nstring(prefix), vesk::utf8_to_nstring(dest));
            std::remove(dest.c_str());
            for (const vesk::PXVDiffPage& p : info.pageInfo)
                std::remove((prefix + std::to_string(p.pageId) + ".page").c_str());
        }
    }
    std::remove(path.c_str());
    return 0;
}
