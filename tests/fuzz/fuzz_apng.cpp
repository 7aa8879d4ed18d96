// PNG and animated PNG files are opened and converted from anywhere: any bytes must end the reading
// cleanly, with no crash, no hang and no allocation beyond the bounds the reader sets.
#include "formats/codec/apng.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/base/open_memory.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader accepts canvases up to 2 GiB; the fuzzer's memory limit does not, so large canvases are
    // left to the unit tests.
    for (size_t at = 8; at + 16 <= size;) {
        const uint32_t length = Be32(data + at);
        if (std::memcmp(data + at + 4, "IHDR", 4) == 0 &&
            uint64_t(Be32(data + at + 8)) * Be32(data + at + 12) > (1u << 20))
            return 0;
        if (length > size) break;
        at += 12 + size_t(length);
    }
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_apng", "in.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const vesk::nstring name = vesk::utf8_to_nstring(path);
    // Read as an array would be and as a conversion streams it: the first stops at the frame bound; the
    // stream never stops earlier, and is given up after a few times the bound, as a user would cancel it.
    int frames[2] = {0, 0};
    for (int streaming = 0; streaming < 2; ++streaming) {
        vesk::CApngDecoder decoder;
        decoder.SetStreaming(streaming == 1);
        if (!decoder.Open(name)) continue;
        vesk::CImage32 image;
        for (;;) {
            bool produced = false;
            int number = 0, num = 0, den = 0;
            const bool more = decoder.Decode(&image, &produced, &number, &num, &den);
            if (produced) ++frames[streaming];
            if (!streaming && frames[0] > vesk::CApngDecoder::kMaxFrames) __builtin_trap();
            if (!more || frames[streaming] >= 4 * vesk::CApngDecoder::kMaxFrames) break;
        }
    }
    if (frames[1] < frames[0]) __builtin_trap();
    // As File > Open loads it: each frame handed over without a copy, within a budget to which every byte
    // taken is given back.
    {
        vesk::COpenBudget budget(uint64_t(64) << 20);
        vesk::CApngDecoder decoder;
        decoder.SetStreaming(true);
        decoder.SetBudget(&budget);
        int sunk = 0;
        decoder.SetFrameSink(
            [&sunk](const vesk::CImage32&) { return ++sunk < 4 * vesk::CApngDecoder::kMaxFrames; });
        if (decoder.Open(name))
            while (decoder.Decode(nullptr, nullptr, nullptr, nullptr, nullptr)) {
            }
        decoder.Release();
        if (budget.Used() != 0) __builtin_trap();
    }
    vesk::CApngDecoder::TotalSec(name);
    int w = 0, h = 0, n = 0, plays = 0;
    vesk::CApngDecoder::IsAPNG(name, &w, &h, &n, &plays);
    return 0;
}
