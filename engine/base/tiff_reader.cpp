#include "engine/base/tiff_reader.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vesk/core/bits.h"
#include "vesk/core/file.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

namespace {

constexpr int kMaxSide = 32760;
constexpr int kDefaultDpi = 600;

// Random access to the input with its size known up front.
class CTiffInput
{
public:
    virtual ~CTiffInput() = default;
    virtual int64_t Size() const = 0;
    // Exactly n bytes from offset; false when any of them lies beyond the end or cannot be read.
    virtual bool ReadAt(int64_t offset, void* buffer, int64_t n) = 0;
};

class CTiffMemory : public CTiffInput
{
public:
    CTiffMemory(const void* data, size_t size) : data(static_cast<const uint8_t*>(data)), size(int64_t(size))
    {
    }
    int64_t Size() const override { return size; }
    bool ReadAt(int64_t offset, void* buffer, int64_t n) override
    {
        if (offset < 0 || n < 0 || offset > size || n > size - offset) return false;
        if (n > 0) std::memcpy(buffer, data + offset, size_t(n));
        return true;
    }

private:
    const uint8_t* data;
    int64_t size;
};

class CTiffFile : public CTiffInput
{
public:
    bool Open(const nstring& path)
    {
        if (!file.OpenRead(path) || !file.File()) return false;
        FILE* f = file.File();
        if (fseeko(f, 0, SEEK_END) != 0) return false;
        size = int64_t(ftello(f));
        return size >= 0;
    }
    int64_t Size() const override { return size; }
    bool ReadAt(int64_t offset, void* buffer, int64_t n) override
    {
        if (offset < 0 || n < 0 || offset > size || n > size - offset) return false;
        FILE* f = file.File();
        if (fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
        return std::fread(buffer, 1, size_t(n), f) == size_t(n);
    }

private:
    CFileSeek file;
    int64_t size = 0;
};

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

enum : uint16_t {
    kTypeShort = 3,
    kTypeLong = 4,
};

// One directory entry; raw holds the four value bytes as they stand in the file.
struct TEntry
{
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t raw[4] = {};

    bool Present() const { return count != 0; }
    // A single value stored in the entry itself; a SHORT sits in the first two bytes.
    uint32_t Value() const { return type == kTypeShort ? U16(raw) : U32(raw); }
    uint32_t Offset() const { return U32(raw); }
};

struct TDirectory
{
    bool any = false; // some entry this reader uses was found
    TEntry width, height, bits, compression, photometric, stripOffsets, samples, rowsPerStrip;
    // Resolution entries in directory order; the last one read wins.
    std::vector<uint32_t> resolutionOffsets;
};

bool ReadDirectory(CTiffInput& in, TDirectory& dir)
{
    uint8_t header[8];
    if (!in.ReadAt(0, header, 8)) return false;
    if (header[0] != 'I' || header[1] != 'I' || U16(header + 2) != 42 || U32(header + 4) != 8) return false;
    uint8_t countBytes[2];
    if (!in.ReadAt(8, countBytes, 2)) return false;
    const int n = U16(countBytes);
    for (int i = 0; i < n; ++i) {
        uint8_t e[12];
        // A directory cut short keeps the entries read so far.
        if (!in.ReadAt(10 + int64_t(i) * 12, e, 12)) break;
        TEntry entry;
        entry.type = U16(e + 2);
        entry.count = U32(e + 4);
        std::memcpy(entry.raw, e + 8, 4);
        TEntry* slot = nullptr;
        switch (U16(e)) {
        case 256:
            slot = &dir.width;
            break;
        case 257:
            slot = &dir.height;
            break;
        case 258:
            slot = &dir.bits;
            break;
        case 259:
            slot = &dir.compression;
            break;
        case 262:
            slot = &dir.photometric;
            break;
        case 273:
            slot = &dir.stripOffsets;
            break;
        case 277:
            slot = &dir.samples;
            break;
        case 278:
            slot = &dir.rowsPerStrip;
            break;
        case 282:
        case 283:
            dir.resolutionOffsets.push_back(entry.Offset());
            dir.any = true;
            continue;
        default:
            continue;
        }
        // A count of 0 would read as absent; such an entry still holds its one value.
        if (entry.count == 0) entry.count = 1;
        *slot = entry;
        dir.any = true;
    }
    return true;
}

// The strip offsets: a SHORT or LONG array, in the entry itself when it fits in four bytes. At most max
// values are read (the strips the image can use); false when the array lies outside the input.
bool ReadStripOffsets(CTiffInput& in, const TEntry& e, uint32_t max, std::vector<int64_t>& out)
{
    if (e.count == 1) {
        out.push_back(e.Value());
        return true;
    }
    int size;
    if (e.type == kTypeShort)
        size = 2;
    else if (e.type == kTypeLong)
        size = 4;
    else
        return false;
    const uint32_t n = e.count < max ? e.count : max;
    std::vector<uint8_t> bytes(size_t(n) * size_t(size));
    if (int64_t(e.count) * size <= 4)
        std::memcpy(bytes.data(), e.raw, bytes.size());
    else if (!in.ReadAt(e.Offset(), bytes.data(), int64_t(bytes.size())))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(size == 2 ? U16(&bytes[i * 2]) : U32(&bytes[i * 4]));
    return true;
}

bool ReadTIFF(CTiffInput& in, CImage32* image32, CImage8* image8, CImage1* image1, int* dpi, int* depthOut,
              TProgressCallback progress)
{
    if (dpi) *dpi = kDefaultDpi;
    TDirectory dir;
    if (!ReadDirectory(in, dir)) return false;
    if (dir.compression.Present() && dir.compression.Value() != 1) return false;
    if (!dir.any) return false;

    // SamplesPerPixel defaults to 1, as the format has it.
    const uint32_t samples = dir.samples.Present() ? dir.samples.Value() : 1;
    int depth = 0;
    if (dir.bits.count == 3) {
        uint8_t b[6];
        if (in.ReadAt(dir.bits.Offset(), b, 6) && U16(b) == 8 && U16(b + 2) == 8 && U16(b + 4) == 8)
            depth = 24;
    } else if (dir.bits.Present() && samples == 1) {
        const uint32_t bits = dir.bits.Value();
        depth = bits == 8 ? 8 : bits == 1 ? 1 : 0;
    }
    if (depthOut) *depthOut = depth;

    for (uint32_t offset : dir.resolutionOffsets) {
        uint8_t r[8];
        if (!in.ReadAt(offset, r, 8)) continue;
        const uint32_t num = U32(r), den = U32(r + 4);
        if (den == 0) continue;
        const uint32_t q = num / den;
        if (q > 0 && q <= uint32_t(INT_MAX) && dpi) *dpi = int(q);
    }

    if (!dir.stripOffsets.Present()) return false;
    if (depth == 0) return true;

    if ((depth == 1 && !image1) || (depth == 8 && !image8) || (depth == 24 && !image32)) return false;
    const uint32_t w32 = dir.width.Present() ? dir.width.Value() : 0;
    const uint32_t h32 = dir.height.Present() ? dir.height.Value() : 0;
    if (w32 < 1 || w32 > uint32_t(kMaxSide) || h32 < 1 || h32 > uint32_t(kMaxSide)) return false;
    const int w = int(w32), h = int(h32);
    const int64_t rowBytes = depth == 1 ? (int64_t(w) + 7) / 8 : depth == 8 ? int64_t(w) : int64_t(w) * 3;

    // Rows per strip: one strip holds everything unless the file says otherwise; a single offset always
    // means every row in one run.
    uint32_t rps = dir.rowsPerStrip.Present() ? dir.rowsPerStrip.Value() : 0;
    if (rps == 0 || rps > h32 || dir.stripOffsets.count == 1) rps = h32;
    const uint32_t strips = (h32 + rps - 1) / rps;
    if (dir.stripOffsets.count < strips) return false;
    std::vector<int64_t> offsets;
    if (!ReadStripOffsets(in, dir.stripOffsets, strips, offsets) || offsets.size() != strips) return false;
    // Every strip lies inside the input, and together they need no more bytes than it has: strips that
    // overlap (all at one offset, say) would otherwise let a small file claim a picture far larger than
    // its bytes.
    int64_t total = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        const int64_t rowsInStrip = std::min<int64_t>(rps, int64_t(h32) - int64_t(s) * rps);
        total += rowsInStrip * rowBytes;
        if (offsets[s] + rowsInStrip * rowBytes > in.Size() || total > in.Size()) return false;
    }

    bool sized = false;
    if (depth == 1) sized = image1->Resize(w, h) && image1->Width() == w && image1->Height() == h;
    if (depth == 8) sized = image8->Resize(w, h) && image8->Width() == w && image8->Height() == h;
    if (depth == 24) sized = image32->Resize(w, h) && image32->Width() == w && image32->Height() == h;
    if (!sized) return false;

    const bool invert = dir.photometric.Present() && dir.photometric.Value() == 1;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    CImageLockPixelGuard<CImage1> lock1(depth == 1 ? image1 : nullptr);
    CImageLockPixelGuard<CImage8> lock8(depth == 8 ? image8 : nullptr);
    CImageLockPixelGuard<CImage32> lock32(depth == 24 ? image32 : nullptr);
    for (int y = 0; y < h; ++y) {
        const uint32_t s = uint32_t(y) / rps;
        const int64_t at = offsets[s] + int64_t(uint32_t(y) - s * rps) * rowBytes;
        if (!in.ReadAt(at, row.data(), rowBytes)) return false;
        if (depth == 1) {
            for (int64_t i = 0; i < rowBytes; ++i) {
                uint8_t b = invert ? uint8_t(~row[size_t(i)]) : row[size_t(i)];
                CBitOp::UpsideDown8(b);
                image1->PixelSet8(int(i * 8), y, TBpp1(b));
            }
        } else if (depth == 8) {
            for (int x = 0; x < w; ++x)
                image8->PixelSetNC(x, y, invert ? TBpp8(~row[size_t(x)]) : row[size_t(x)]);
        } else {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &row[size_t(x) * 3];
                image32->PixelSetNC(x, y, TBpp32(p[2], p[1], p[0], 255));
            }
        }
        CallbackPercent(progress, y, h);
    }
    return true;
}

} // namespace

bool OpenTIFF(CImage32* image32, CImage8* image8, CImage1* image1, int* dpi, int* depth, const nstring& path,
              TProgressCallback progress)
{
    CTiffFile file;
    if (!file.Open(path)) {
        if (dpi) *dpi = kDefaultDpi;
        return false;
    }
    return ReadTIFF(file, image32, image8, image1, dpi, depth, progress);
}

bool OpenTIFFMemory(CImage32* image32, CImage8* image8, CImage1* image1, int* dpi, int* depth,
                    const void* data, size_t size, TProgressCallback progress)
{
    CTiffMemory memory(data, size);
    return ReadTIFF(memory, image32, image8, image1, dpi, depth, progress);
}

} // namespace vesk
