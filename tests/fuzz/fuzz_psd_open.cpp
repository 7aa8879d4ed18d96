// A PSD file opened from the canvas becomes a whole document: any bytes must open, be refused with an error
// code, or end their reading early, without a crash, a hang or an allocation beyond what the input and the
// canvas limit justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/codec/psd_open.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_psd_open", "in.psd");
    vesk::fuzz::WriteScratch(path, data, size);
    // The run's one document, without pyramids: Open re-initialises it, and a file of a thousand layers
    // would otherwise spend its time on their display instead of on reading them.
    vesk::fuzz::CFuzzDocument& engine = vesk::fuzz::RunDocument(false);
    vesk::COpenPSD reader;
    // The last byte chooses the layer kind of 16-bit files, so both assemblies are reached.
    reader.Set16Bit(size && (data[size - 1] & 1));
    const bool ok = reader.Open(vesk::utf8_to_nstring(path), &engine, nullptr);
    // A refused header leaves a document all the same, and an accepted one keeps the header's size.
    if (engine.LayerCount() < 1 && !ok) __builtin_trap();
    if (ok && reader.ErrorCode() != 0) __builtin_trap();
    vesk::fuzz::FreeLayers(engine);
    return 0;
}
