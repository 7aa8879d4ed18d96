// A PSD file opened from the canvas becomes a whole document: any bytes must open, be refused with an error
// code, or end their reading early, without a crash, a hang or an allocation beyond what the input and the
// canvas limit justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/document/engine.h"
#include "formats/codec/psd_open.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_psd_open", "in.psd");
    vesk::fuzz::WriteScratch(path, data, size);
    // Making an engine costs far more than reading a small file; Open re-initialises the whole document.
    static vesk::CDovidEngineParam param;
    static vesk::CDovidEngine engine{param};
    vesk::COpenPSD reader;
    // The last byte chooses the layer kind of 16-bit files, so both assemblies are reached.
    reader.Set16Bit(size && (data[size - 1] & 1));
    const bool ok = reader.Open(vesk::utf8_to_nstring(path), &engine, nullptr);
    // A refused header leaves a document all the same, and an accepted one keeps the header's size.
    if (engine.LayerCount() < 1 && !ok) __builtin_trap();
    if (ok && reader.ErrorCode() != 0) __builtin_trap();
    return 0;
}
