// The single-file document's 20-byte header and the extraction of its description, shared by the document
// reader and the thumbnail readers (which build without Qt, with UTF-8 paths).
//
// Layout: "qvipack" and a zero byte, a reserved u32 (0), X = the description's length and B = the
// container's length (u32, little-endian), then X bytes of description and B bytes of "PAC " container.
// The header is untrusted: it is accepted only when X and B fit inside the file and X stays within the
// description cap, so nothing is allocated or copied for a length the file cannot back.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"

namespace vesk {

struct TQVIPack
{
    char magic[8];
    uint32_t reserved;
    uint32_t xmlSize;
    uint32_t binSize;
};
static_assert(sizeof(TQVIPack) == 20, "the header is 20 bytes on disk");

constexpr int kQVIPackSize = 20;

namespace qvpthumb {

// The header from its 20 bytes on disk: true when the magic and the reserved field are right, X stays
// within the description cap and 20 + X + B does not pass fileSize.
bool ParseQVIPack(const uint8_t* bytes, int64_t length, int64_t fileSize, TQVIPack& header);

// Checks the header and reads only the description: xmlText receives its X bytes and a terminating zero,
// offset the container's start 20 + X, end its end 20 + X + B. False for a missing, short or damaged file.
bool OpenQVPPrepareMem(const nstring& path, std::vector<char>& xmlText, int64_t* offset, int64_t* end);

} // namespace qvpthumb

// A uniquely named file in the private temporary folder, created exclusively and removed when the object
// goes (on every path). The name is prefix, the process id, "_" and a unique part.
class CQVPTempFile
{
public:
    CQVPTempFile() = default;
    ~CQVPTempFile() { Remove(); }
    CQVPTempFile(const CQVPTempFile&) = delete;
    CQVPTempFile& operator=(const CQVPTempFile&) = delete;

    bool Create(const char* prefix);
    void Remove();
    const nstring& Path() const { return path; }

private:
    nstring path;
};

namespace qvpthumb {

// As OpenQVPPrepareMem, then the description is written into temp (created here). False, with temp
// removed, when the header is refused or the description cannot be written.
bool OpenQVPPrepare(const nstring& path, CQVPTempFile& temp, int64_t* offset, int64_t* end);

} // namespace qvpthumb

} // namespace vesk
