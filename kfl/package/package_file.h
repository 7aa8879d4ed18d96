// A package file on disk as the zip reader's byte source.
#pragma once

#include "kfl/package/zip_reader.h"
#include "vesk/core/file.h"

#include <memory>
#include <string>

// The file through the engine's stdio stream; each read positions the stream anew. Offsets are 64-bit, so
// packages of 2 GiB and more read correctly.
class CFSeekFileImpl : public cppunzip::File
{
public:
    // "Fail to fseek." / "Fail to fseek(2)." / "Fail to fread."; a read of no bytes (at the file end) fails.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t length) override;

    vesk::CFileSeek stream;
};

namespace kfl_pal {

// Opens the file at the path for reading; its size is measured now. "Fail to open." when it cannot be
// opened.
std::unique_ptr<cppunzip::File> GetZipFile(const std::wstring& path);

} // namespace kfl_pal
