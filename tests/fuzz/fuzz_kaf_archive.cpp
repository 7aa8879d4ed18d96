// Filter packages come from the store or from disk: any bytes must index, read and compile, or end in the
// zip reader's or the compiler's own errors; never a crash, a hang, a read past the input or an allocation
// that the archive's sizes alone ask for.
#include "kfl/ir/errors.h"
#include "kfl/package/png_decode_qt.h"
#include "kfl/package/zip_loader.h"
#include "kfl/package/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        cppunzip::MemoryFile file(data, size);
        const cppunzip::Archive archive(file);
        for (const cppunzip::Entry& entry : archive.ReadCentralDirectory()) {
            try {
                const std::vector<uint8_t> content = archive.OpenEntry(entry);
                if (content.size() > cppunzip::kMaxEntryBytes) __builtin_trap();
            } catch (const cppunzip::UnZipError&) {
            }
        }
    } catch (const cppunzip::UnZipError&) {
    }
    try {
        auto loader = std::make_unique<kfl::ZipLoader>(std::make_unique<cppunzip::MemoryFile>(data, size),
                                                       kfl_pal::DecodePng32);
        kfl::CompileArchive(std::move(loader));
    } catch (const cppunzip::UnZipError&) {
    } catch (const kfl_internal::Error&) {
    }
    return 0;
}
