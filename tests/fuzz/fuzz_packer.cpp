// Container files come from disk and from documents of unknown origin: any bytes must be walked and
// decoded without a crash, a hang or an allocation beyond what the file can justify.
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TScratch
{
    std::string input = vesk::fuzz::ScratchPath("fuzz_packer", "in.pac");
    std::string output = vesk::fuzz::ScratchPath("fuzz_packer", "out.pac");
    ~TScratch()
    {
        std::remove(input.c_str());
        std::remove(output.c_str());
    }
};

// A valid container with raw, compressed and empty entries. The library is not coverage-instrumented,
// so inputs are also applied as edits to this file to reach deep into the reader.
const std::string& SeedContainer()
{
    static const std::string bytes = [] {
        const std::string path = vesk::fuzz::ScratchPath("fuzz_packer", "seed.pac");
        vesk::CPackerEncode w;
        w.Open(vesk::to_nstring(path));
        const uint8_t version[4] = {1, 0, 0, 0};
        w.AddData(version, 4, "_Version_", 0);
        std::string text(3000, 'x');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + (i * 7) % 26);
        w.AddData(text.data(), int32_t(text.size()), "layer0", 1);
        w.AddData(nullptr, 0, "a", 1);
        w.AddData(text.data(), 200, "a", 0);
        w.Save();
        std::string out;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char block[4096];
            size_t n;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0)
                out.append(block, n);
            std::fclose(f);
        }
        std::remove(path.c_str());
        return out;
    }();
    return bytes;
}

// Even first byte: the input is the file. Odd: the seed container, cut to a length taken from bytes 1-2
// and changed by the (offset, xor) pairs that follow.
std::string MakeFile(const uint8_t* data, size_t size)
{
    if (size == 0 || (data[0] & 1) == 0) return std::string(reinterpret_cast<const char*>(data), size);
    std::string file = SeedContainer();
    if (size >= 3) {
        size_t keep = (size_t(data[1]) << 8 | data[2]) * 2;
        if (keep < file.size()) file.resize(keep);
    }
    for (size_t i = 3; i + 2 < size && !file.empty(); i += 3) {
        size_t at = (size_t(data[i]) << 8 | data[i + 1]) % file.size();
        file[at] = char(file[at] ^ data[i + 2]);
    }
    return file;
}

void Check(bool ok, const vesk::TPackerHeader& header, uint8_t* payload)
{
    if (payload) {
        if (!ok || header.rawSize <= 0) __builtin_trap();
        // Every byte handed over must be readable.
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < header.rawSize; ++i)
            sum = uint8_t(sum + payload[i]);
        std::free(payload);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TScratch scratch;
    // One output file for the whole run, rewritten from its start by each input.
    static vesk::CFileSeek target;
    static const bool targetOpen = target.OpenWrite(vesk::to_nstring(scratch.output));
    const std::string& input = scratch.input;
    const std::string file = MakeFile(data, size);
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    // The first header's name, when there is one, so the payload paths are reached.
    char first[65] = {};
    if (file.size() >= 132) std::memcpy(first, file.data() + 68, 64);
    // The input's last byte picks the other names asked for: each call walks the same headers, so two
    // names an input are as good as four and cost half.
    const char* names[] = {first, "_Version_", "a", "layer0"};
    const unsigned pick = size > 0 ? data[size - 1] : 0;
    const char* asked[] = {first, names[pick % 4]};

    vesk::CPackerDecode reader;
    reader.SetOffset(size > 0 && (data[0] & 1) == 0 ? data[0] % 6 / 2 : 0);
    if (!reader.Open(vesk::to_nstring(input))) return 0;
    for (const char* name : asked) {
        vesk::TPackerHeader header;
        uint8_t* payload = nullptr;
        bool ok = reader.Get(name, header, payload);
        Check(ok, header, payload);
        reader.GetHeader(name, header);
    }
    // The one-call reader opens the file itself.
    {
        vesk::TPackerHeader header;
        uint8_t* direct = nullptr;
        bool ok =
            vesk::CPackerDecode::GetDirect(vesk::to_nstring(input), 0, names[pick / 4 % 4], header, direct);
        Check(ok, header, direct);
    }
    // Walks the whole container without a match.
    vesk::TPackerHeader header;
    reader.GetHeader("\x01no such entry", header);

    if (targetOpen && target.SeekSet()) reader.Get(first, "copy", target);
    return 0;
}
