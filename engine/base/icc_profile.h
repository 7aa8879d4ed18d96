// Finders of the ICC profile embedded in a PNG file (its iCCP chunk) or a JPEG file (its APP2 segments).
//
// Image files come from anywhere: every length is checked against what remains of the input before
// anything is read or allocated, a compressed profile may not inflate past kIccProfileMax bytes, and
// only APP2 segments that name themselves ICC_PROFILE and are long enough to hold their header count.
//
// The unit needs no Qt, so the fuzz target builds it against the Qt-free library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/file.h"

namespace vesk {

// The largest profile accepted, inflated or gathered.
inline constexpr size_t kIccProfileMax = size_t(16) << 20;

// Random access to the bytes of an image file.
class CIccInput
{
public:
    virtual ~CIccInput() = default;
    virtual int64_t Size() const = 0;
    // Exactly n bytes at offset; false (nothing promised about buffer) when they are not all there.
    virtual bool ReadAt(int64_t offset, void* buffer, int64_t n) = 0;
};

class CIccMemoryInput : public CIccInput
{
public:
    CIccMemoryInput(const void* data, size_t size) : data(static_cast<const uint8_t*>(data)), size(size) {}
    int64_t Size() const override { return int64_t(size); }
    bool ReadAt(int64_t offset, void* buffer, int64_t n) override;

private:
    const uint8_t* data;
    size_t size;
};

class CIccFileInput : public CIccInput
{
public:
    bool Open(const nstring& path);
    int64_t Size() const override { return size; }
    bool ReadAt(int64_t offset, void* buffer, int64_t n) override;

private:
    CFileSeek file;
    int64_t size = 0;
};

// What the PNG scan found.
enum TPngIcc : int {
    kPngIccNone = 0,     // no iCCP chunk before the end, a damaged chunk list or an empty file
    kPngIccUnusable = 1, // an iCCP chunk of an unknown compression method or without a name ending
    kPngIccProfile = 2,  // an iCCP chunk whose profile inflated into the output
    kPngIccCorrupt = 3,  // an iCCP chunk whose data does not inflate (or inflates past the maximum)
};

// Walks the chunks after the 8-byte signature (which is not checked) up to the first iCCP chunk. The
// output holds the inflated profile for kPngIccProfile and is empty otherwise.
TPngIcc NFindPngIcc(CIccInput& in, std::vector<uint8_t>& profile);

// Gathers the profile data of every ICC APP2 segment before the start of scan, in file order; the chunk
// numbers are not examined. False (and an empty output) when there is none or the file is no JPEG; a
// damaged segment list ends the search with what was gathered before it.
bool NFindJpegIcc(CIccInput& in, std::vector<uint8_t>& profile);

} // namespace vesk
