// The native document pair targets: the input is split into a description and a companion (a
// little-endian u32 length of the description first, the companion after it), written to scratch files of
// the process and opened into a live document. Every input must open or be refused without a crash, a hang
// or an allocation beyond what the input and the canvas limit justify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace vesk::fuzz {

// Opens the input's pair into engine with info's mode; false for an input too short to split. An opened
// pair must leave a usable document with at least one layer, and a refusal must say why.
inline bool OpenQVIPair(const char* target, CDovidEngine& engine, CQVIOpenInfo& info, const uint8_t* data,
                        size_t size)
{
    if (size < 4) return false;
    const size_t xmlSize =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    if (xmlSize > size - 4) return false;
    // The pair in memory-backed scratch space: a disk-backed folder costs more than the reading.
    static const std::string xml = ScratchPath(target, "doc.qvi");
    static const std::string bin = ScratchPath(target, "doc.qvibin");
    WriteScratch(xml, data + 4, xmlSize);
    WriteScratch(bin, data + 4 + xmlSize, size - 4 - xmlSize);
    const bool opened = CDovidFileQVI::Open(&engine, utf8_to_nstring(xml), &info);
    if (opened ? engine.LayerCount() < 1 : info.error.empty()) __builtin_trap();
    std::remove(xml.c_str());
    std::remove(bin.c_str());
    return true;
}

} // namespace vesk::fuzz
