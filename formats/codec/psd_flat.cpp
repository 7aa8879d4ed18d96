// The flat PSD readers (the merged image alone, no document), the thumbnail reader and the start-up entry
// that gives the engine's image loader its PSD reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "formats/codec/psd_misc.h"
#include "formats/codec/psd_open.h"
#include "formats/codec/psd_util.h"
#include "vesk/core/bits.h"

namespace vesk {

namespace {

// What every flat reader takes from the front of the file: the header, the palette and the resources (one
// of which the thumbnail reader keeps).
struct TPSDFront
{
    CFileSeek file;
    int64_t size = 0;
    int version = 0, channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    uint8_t palette[768] = {};
    std::vector<uint8_t> thumb; // resource 1036 when asked for
    // The layer count is negative: the merged image's first plane after the colours is its transparency.
    // Otherwise such a plane is an extra channel and the merged image is opaque.
    bool mergedAlpha = false;

    int64_t Remain() const { return std::max<int64_t>(0, size - file.Pos()); }

    // The header alone; false for a short file or another signature.
    bool Header(const nstring& path)
    {
        if (!file.OpenRead(path)) return false;
        size = GetFileSize(path);
        uint8_t h[26];
        if (!file.Read(h, 26) || !CPSDUtil::Check8BPS(h)) return false;
        version = (h[4] << 8) | h[5];
        channels = (h[12] << 8) | h[13];
        height = int((uint32_t(h[14]) << 24) | (uint32_t(h[15]) << 16) | (uint32_t(h[16]) << 8) | h[17]);
        width = int((uint32_t(h[18]) << 24) | (uint32_t(h[19]) << 16) | (uint32_t(h[20]) << 8) | h[21]);
        depth = (h[22] << 8) | h[23];
        mode = (h[24] << 8) | h[25];
        return true;
    }
    // Sizes the readers may allocate for.
    bool Bounded() const
    {
        return version == 1 && width >= 1 && height >= 1 && width <= CDovid::kMaxResolution &&
               height <= CDovid::kMaxResolution && channels >= 1 && channels <= 56;
    }
    // The colour mode data (skipped by its length in every mode) and the resources.
    bool Sections(bool wantThumb)
    {
        uint32_t n = 0;
        if (!CPSDUtil::Read32(file, n) || n > Remain()) return false;
        if (mode == 2 && n > 0) {
            const uint32_t take = std::min<uint32_t>(n, 768);
            if (!file.Read(palette, take)) return false;
            n -= take;
        }
        if (n && !file.Seek(n)) return false;
        if (!CPSDUtil::Read32(file, n) || n > Remain()) return false;
        const int64_t end = file.Pos() + n;
        while (end - file.Pos() >= 12) {
            uint8_t sig[4];
            uint16_t id = 0;
            uint8_t nameLen = 0;
            if (!file.Read(sig, 4) || !CPSDUtil::Check8BIM(sig)) break;
            if (!CPSDUtil::Read16(file, id) || !file.Read(&nameLen, 1)) break;
            const int64_t skip = nameLen + ((1 + nameLen) % 2);
            if (skip > end - file.Pos() || (skip && !file.Seek(skip))) break;
            uint32_t len = 0;
            if (!CPSDUtil::Read32(file, len) || len > end - file.Pos()) break;
            if (wantThumb && id == kPSDResThumbnail) {
                thumb.resize(len);
                if (len && !file.Read(thumb.data(), len)) return false;
                if (len & 1) file.Seek(1);
                return true;
            }
            const int64_t step = len + (len & 1);
            if (step > end - file.Pos()) break;
            if (step && !file.Seek(step)) break;
        }
        return CPSDUtil::SeekTo(file, end);
    }
    // The layer records from here to infoEnd, and the channel data their lengths give after them: a file
    // whose records or channel lengths do not fit the layer information is damaged, even though only its
    // merged image is read.
    bool RecordsFit(int64_t infoEnd, int records)
    {
        int64_t channelBytes = 0;
        for (int r = 0; r < records; ++r) {
            uint16_t n = 0;
            if (infoEnd - file.Pos() < 18 || !file.Seek(16) || !CPSDUtil::Read16(file, n) || n > 56)
                return false;
            for (int c = 0; c < n; ++c) {
                uint16_t id = 0;
                uint32_t length = 0;
                if (!CPSDUtil::Read16(file, id) || !CPSDUtil::Read32(file, length) || length < 2)
                    return false;
                channelBytes += length;
            }
            uint8_t blend[12];
            uint32_t extra = 0;
            if (!file.Read(blend, 12) || !CPSDUtil::Check8BIM(blend) || !CPSDUtil::Read32(file, extra) ||
                extra > infoEnd - file.Pos() || (extra && !file.Seek(extra)))
                return false;
        }
        return channelBytes <= infoEnd - file.Pos();
    }
    // Past the layer and mask section to the merged image's compression.
    bool ToMerged(int& compression)
    {
        uint32_t n = 0;
        if (!CPSDUtil::Read32(file, n) || n > Remain()) return false;
        const int64_t end = file.Pos() + n;
        uint32_t info = 0;
        uint16_t count = 0;
        if (n >= 6 && CPSDUtil::Read32(file, info) && info >= 2 && CPSDUtil::Read16(file, count)) {
            mergedAlpha = int16_t(count) < 0;
            if (info > end - file.Pos() + 2 || !RecordsFit(file.Pos() - 2 + info, std::abs(int16_t(count))))
                return false;
        }
        if (!CPSDUtil::SeekTo(file, end)) return false;
        uint16_t c = 0;
        if (!CPSDUtil::Read16(file, c)) return false;
        compression = c;
        return true;
    }
};

// The merged image's planes one after the other: next() decodes the following plane into out (rowBytes x
// height bytes). False when the data ends early or does not decode.
struct TPlanes
{
    TPSDFront& f;
    int compression;
    int64_t rowBytes;
    std::vector<uint16_t> table;
    std::vector<uint8_t> data;
    int next = 0;

    // Reads the row counts and checks that the rest of the file can hold every plane, so that a header
    // claiming a huge image over a few bytes is refused before the image is allocated.
    bool Start()
    {
        if (compression > 1) return false;
        const int64_t n = int64_t(f.channels) * f.height;
        if (compression == 0) return n * rowBytes <= f.Remain();
        if (n * 2 > f.Remain() || !CPSDUtil::ReadRLECounts(f.file, table, n)) return false;
        int64_t total = 0;
        for (const uint16_t count : table)
            total += count;
        return total <= f.Remain() && total >= f.channels * CPSDUtil::MinRLESize(f.height, rowBytes);
    }
    bool Next(std::vector<uint8_t>& out)
    {
        const int64_t planeBytes = rowBytes * f.height;
        int64_t length = planeBytes;
        if (compression == 1) {
            length = 0;
            for (int y = 0; y < f.height; ++y)
                length += table[size_t(next) * size_t(f.height) + size_t(y)];
            if (length < CPSDUtil::MinRLESize(f.height, rowBytes)) return false;
        }
        ++next;
        if (length > f.Remain()) return false;
        try {
            out.resize(size_t(planeBytes));
            data.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (length && !f.file.Read(data.data(), length)) return false;
        if (compression == 0) {
            out.swap(data);
            return true;
        }
        return CPSDUtil::UnPackRLERows(data.data(), data.size(), out.data(), rowBytes, f.height, table,
                                       size_t(next - 1) * size_t(f.height));
    }
};

// The colours of a transparent merged pixel were stored blended over white: take the white out again.
void UnblendWhite(TBpp32& p)
{
    if (p.a == 255) return;
    if (p.a == 0) {
        p = TBpp32();
        return;
    }
    auto one = [&](uint8_t c) {
        const int v = ((int(c) - (255 - p.a)) * 255 + p.a / 2) / p.a;
        return uint8_t(std::clamp(v, 0, 255));
    };
    p = TBpp32(one(p.b), one(p.g), one(p.r), p.a);
}

} // namespace

bool OpenPSD(const nstring& path, CImage32* image)
{
    if (!image) return false;
    TPSDFront f;
    if (!f.Header(path) || f.mode > 3 || !f.Bounded()) return false;
    const bool bitmap1 = f.mode == 0 && f.channels == 1;
    if (!bitmap1 && f.depth != 8 && f.depth != 16) return false;
    int compression = 0;
    if (!f.Sections(false) || !f.ToMerged(compression)) return false;
    const int bytes = f.depth == 16 ? 2 : 1;
    const int64_t rowBytes = bitmap1 ? (int64_t(f.width) + 7) / 8 : int64_t(f.width) * bytes;
    TPlanes planes{f, compression, rowBytes, {}, {}, 0};
    if (!planes.Start()) return false;
    if (!image->Resize(f.width, f.height) || image->Width() != f.width || image->Height() != f.height)
        return false;
    image->Fill(TBpp32::FromWord(0xFFFFFFFFu));
    CImageLockPixelGuard<CImage32> lock(image);
    std::vector<uint8_t> plane;
    for (int c = 0; c < f.channels; ++c) {
        if (!planes.Next(plane)) return false;
        for (int y = 0; y < f.height; ++y) {
            TBpp32* row = image->PixelAddressNC(0, y);
            const uint8_t* src = plane.data() + size_t(y) * size_t(rowBytes);
            if (bitmap1) {
                for (int x = 0; x < f.width; ++x)
                    if (src[x >> 3] & (0x80 >> (x & 7))) row[x] = TBpp32(0, 0, 0, 255);
                continue;
            }
            for (int x = 0; x < f.width; ++x) {
                const uint8_t v = src[size_t(x) * size_t(bytes)];
                TBpp32& p = row[x];
                if (f.mode == 1) {
                    if (c == 0) p.r = p.g = p.b = v;
                    if (c == 1 && f.mergedAlpha) {
                        p.a = v;
                        UnblendWhite(p);
                    }
                } else if (f.mode == 3) {
                    if (c == 0) p.r = v;
                    if (c == 1) p.g = v;
                    if (c == 2) p.b = v;
                    if (c == 3 && f.mergedAlpha) {
                        p.a = v;
                        UnblendWhite(p);
                    }
                } else if (f.mode == 2 && c == 0) {
                    p = TBpp32(f.palette[512 + v], f.palette[256 + v], f.palette[v], 255);
                }
            }
        }
    }
    return true;
}

bool OpenPSD(const nstring& path, CImage8* grey, CImage1* bits)
{
    TPSDFront f;
    if (!f.Header(path) || f.channels != 1 || (f.mode != 0 && f.mode != 1) || !f.Bounded()) return false;
    if (f.mode == 1 && f.depth != 8 && f.depth != 16) return false;
    if ((f.mode == 0 && !bits) || (f.mode == 1 && !grey)) return false;
    int compression = 0;
    if (!f.Sections(false) || !f.ToMerged(compression)) return false;
    const int bytes = f.mode == 1 && f.depth == 16 ? 2 : 1;
    const int64_t rowBytes = f.mode == 0 ? (int64_t(f.width) + 7) / 8 : int64_t(f.width) * bytes;
    TPlanes planes{f, compression, rowBytes, {}, {}, 0};
    if (!planes.Start()) return false;
    if (grey && (!grey->Resize(f.width, f.height) || grey->Width() != f.width)) return false;
    if (bits && (!bits->Resize(f.width, f.height) || bits->Width() != f.width)) return false;
    std::vector<uint8_t> plane;
    if (!planes.Next(plane)) return false;
    if (f.mode == 0) {
        CImageLockPixelGuard<CImage1> lock(bits);
        for (int y = 0; y < f.height; ++y) {
            uint8_t* row =
                reinterpret_cast<uint8_t*>(bits->Pixels()) + size_t(y) * CImage1::BlockBytes(f.width, 1);
            for (int64_t i = 0; i < rowBytes; ++i) {
                uint8_t b = plane[size_t(y) * size_t(rowBytes) + size_t(i)];
                CBitOp::UpsideDown8(b);
                row[i] = b;
            }
            // The spare bits past the width stay clear.
            if (f.width & 7) row[rowBytes - 1] &= uint8_t((1u << (f.width & 7)) - 1);
        }
        return true;
    }
    CImageLockPixelGuard<CImage8> lock(grey);
    for (int y = 0; y < f.height; ++y) {
        uint8_t* row = RowOf(*grey, y);
        for (int x = 0; x < f.width; ++x)
            row[x] = uint8_t(255 - plane[size_t(y) * size_t(rowBytes) + size_t(x) * size_t(bytes)]);
    }
    return true;
}

bool OpenPSDThumb(const nstring& path, CImage32* image, int* width, int* height,
                  const TPSDJpegDecoder& decoder)
{
    if (!image) return false;
    bool ok = false;
    TPSDFront f;
    if (f.Header(path)) {
        if (width) *width = f.width;
        if (height) *height = f.height;
        if (f.Sections(true) && f.thumb.size() >= 28) {
            const uint8_t* t = f.thumb.data();
            auto be32 = [&](size_t at) {
                return (uint32_t(t[at]) << 24) | (uint32_t(t[at + 1]) << 16) | (uint32_t(t[at + 2]) << 8) |
                       t[at + 3];
            };
            const uint32_t format = be32(0), w = be32(4), h = be32(8), rowBytes = be32(12), jpeg = be32(20);
            const size_t avail = f.thumb.size() - 28;
            if (format == 0 && w >= 1 && h >= 1 && w <= 4096 && h <= 4096 && rowBytes >= w * 3 &&
                uint64_t(rowBytes) * (h - 1) + uint64_t(w) * 3 <= avail) {
                if (image->Resize(int(w), int(h)) && image->Width() == int(w) && image->Height() == int(h)) {
                    CImageLockPixelGuard<CImage32> lock(image);
                    for (uint32_t y = 0; y < h; ++y) {
                        const uint8_t* src = t + 28 + size_t(y) * rowBytes;
                        TBpp32* row = image->PixelAddressNC(0, int(y));
                        for (uint32_t x = 0; x < w; ++x)
                            row[x] = TBpp32(src[x * 3], src[x * 3 + 1], src[x * 3 + 2], 255);
                    }
                    ok = true;
                }
            } else if (format == 1 && decoder && jpeg <= avail) {
                ok = decoder(image, f.thumb.data() + 28, int(jpeg));
            }
        }
    }
    if (!ok) {
        image->Resize(128, 128);
        // Squares of 16 pixels: the checker's period is two squares.
        image->FillChecker(TBpp32::FromWord(0xFFF0F0F0u), TBpp32::FromWord(0xFFD0D0D0u), 32);
    }
    return ok;
}

namespace {

bool OpenPSDImage(CImage32* image, const nstring& path)
{
    return OpenPSD(path, image);
}

} // namespace

void NInstallPSDOpener()
{
    NSetPSDOpener(&OpenPSDImage);
}

} // namespace vesk
