/*
 * Turns Windows bitmap bytes into colour pixels, whole into an image or band by band, and writes
 * an image as an icon with a PNG inside. Both decoders check the header, fill a 256-entry palette
 * and hold the sizes against the byte count before they touch the output, then share one converter
 * for uncompressed rows. The band decoder passes its rows through a cursor that commits finished
 * bands in storage order, and it also walks run-length data. Two lighter checks judge a file from
 * its headers without decoding pixels.
 */
#include "formats/codec/bitmap_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/dovid.h"
#include "engine/base/image_bands.h"
#include "formats/codec/apng.h"
#include "formats/native/safe_save.h"
#include "vesk/core/byte_order.h"
#include "vesk/core/file.h"
#include "vesk/image/image32.h"

namespace vesk {

namespace {

constexpr uint64_t kFileHeader = 14;

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

int32_t Le32s(const uint8_t* p)
{
    return int32_t(NGetLE32(p));
}

// One channel of a bit-field pixel: the bits under the mask, widened to 8 bits.
struct TField
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // A zero mask leaves max at 0, which Get answers with 0; countr_zero gives 32 for it, and
    // shifting by that would be undefined.
    explicit TField(uint32_t m) : mask(m)
    {
        if (!m) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    // Rounds to nearest by adding half of max before dividing. Mask 0x7C00 gives shift 10 and max
    // 31, so a field of 16 becomes (4080 + 15) / 31 = 132. The product is 64-bit because a wide
    // field times 255 overflows 32 bits.
    uint8_t Get(uint32_t v) const
    {
        if (!max) return 0;
        const uint32_t x = (v & mask) >> shift;
        return uint8_t((uint64_t(x) * 255 + max / 2) / max);
    }
};

// Once shifted down, a single run of ones shares no bit with its successor: 0b111 & 0b1000 is 0,
// while 0b101 & 0b110 leaves 0b100. A full 32-bit mask wraps to 0 and passes, and so does an
// absent one.
bool ContiguousMask(uint32_t m)
{
    if (!m) return true;
    const uint32_t s = m >> std::countr_zero(m);
    return (s & (s + 1)) == 0;
}

// One stored row of an uncompressed palette or 24/32-bit bitmap into colour pixels.
void PlainRow(const uint8_t* src, TBpp32* dst, int32_t width, int bits, const TBpp32* palette)
{
    // Palette indices are not checked here, so the palette must have all 256 entries, however few
    // the file supplies.
    switch (bits) {
    case 1:
        // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by 5.
        for (int32_t x = 0; x < width; ++x)
            dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int32_t x = 0; x < width; ++x)
            dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x)
            dst[x] = palette[src[x]];
        break;
    case 24:
        for (int32_t x = 0; x < width; ++x, src += 3)
            dst[x] = TBpp32(src[0], src[1], src[2], 255);
        break;
    default:
        for (int32_t x = 0; x < width; ++x, src += 4)
            dst[x] = TBpp32(src[0], src[1], src[2], 255);
        break;
    }
}

// The band that holds the row being written, moved in the order the file stores its rows: a band left
// behind is committed, and so is every band passed over on the way, with the background colour.
class CBandCursor
{
public:
    // The bands must have begun already, since bottom-up reading starts at the last one. Clearing
    // at once gives the background to pixels the file leaves out.
    CBandCursor(CImageBands& out, bool topDown, TBpp32 background)
        : out(out), topDown(topDown), background(background), current(topDown ? 0 : out.Bands() - 1)
    {
        out.Clear(background);
    }
    // The row's pixels; null when a commit stopped the read.
    TBpp32* Row(int32_t row)
    {
        const int want = row / CImageBands::kBand;
        // current moves one way, so rows must be asked for in storage order: rising for top-down,
        // falling for bottom-up. A row of a band already left would never be found.
        while (current != want) {
            if (!out.Commit(current)) return nullptr;
            current += topDown ? 1 : -1;
            out.Clear(background);
        }
        return out.BandRow(row - current * CImageBands::kBand);
    }
    // Commits the band in hand and every one after it in storage order.
    bool Finish()
    {
        for (; current >= 0 && current < out.Bands(); current += topDown ? 1 : -1) {
            if (!out.Commit(current)) return false;
            out.Clear(background);
        }
        return true;
    }

private:
    CImageBands& out;
    const bool topDown;
    const TBpp32 background;
    int current;
};

} // namespace

TBitmapBands DecodeBitmapBands(const uint8_t* data, uint64_t size, CImageBands& out, TBitmapBandsInfo* info)
{
    TBitmapBandsInfo ignored;
    if (!info) info = &ignored;
    *info = TBitmapBandsInfo();
    if (!data || size < kFileHeader + 4 || data[0] != 'B' || data[1] != 'M') return TBitmapBands::kBad;
    const uint8_t* head = data + kFileHeader;
    const uint32_t infoSize = NGetLE32(head);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return TBitmapBands::kOtherForm;
    if (kFileHeader + infoSize > size) return TBitmapBands::kBad;
    const uint64_t pixelOffset = NGetLE32(data + 10);
    const int32_t width = Le32s(head + 4);
    const int32_t rawHeight = Le32s(head + 8);
    const int bits = Le16(head + 14);
    const uint32_t compression = NGetLE32(head + 16);
    uint32_t used = NGetLE32(head + 32);
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (!rle && compression != 0) return TBitmapBands::kOtherForm;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return TBitmapBands::kOtherForm;
    if (width < 1 || width > CDovid::kMaxResolution) return TBitmapBands::kBad;
    // A negative height marks rows stored top-down. INT32_MIN is refused because its negation does
    // not fit an int32_t.
    if (rawHeight == 0 || rawHeight == INT32_MIN) return TBitmapBands::kBad;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (height > CDovid::kMaxResolution) return TBitmapBands::kBad;
    info->dotsPerMeterX = std::max(0, Le32s(head + 24));
    info->dotsPerMeterY = std::max(0, Le32s(head + 28));

    TBpp32 palette[256];
    // Entries past the file's own table stay opaque black, so an index beyond used still has a
    // defined colour.
    for (TBpp32& c : palette)
        c = TBpp32(0, 0, 0, 255);
    if (bits <= 8) {
        const uint64_t after = kFileHeader + infoSize;
        const uint32_t full = 1u << bits;
        if (used == 0) used = full;
        if (used > full || after + uint64_t(used) * 4 > size) return TBitmapBands::kBad;
        for (uint32_t i = 0; i < used; ++i) {
            const uint8_t* e = data + after + 4 * i;
            palette[i] = TBpp32(e[0], e[1], e[2], 255);
        }
    }
    if (pixelOffset > size) return TBitmapBands::kBad;
    if (!rle) {
        // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
        // = 4 words, 16 bytes. The offset was checked just above, so size - pixelOffset cannot
        // wrap.
        const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
        if (stride * uint64_t(height) > size - pixelOffset) return TBitmapBands::kBad;
    }
    if (!out.Begin(width, height)) return TBitmapBands::kStopped;

    CBandCursor cursor(out, topDown, rle ? palette[0] : TBpp32());
    const auto imageRow = [&](int32_t stored) { return topDown ? stored : height - 1 - stored; };
    if (!rle) {
        const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
        for (int32_t row = 0; row < height; ++row) {
            TBpp32* dst = cursor.Row(imageRow(row));
            if (!dst) return TBitmapBands::kStopped;
            PlainRow(data + pixelOffset + stride * uint64_t(row), dst, width, bits, palette);
        }
        return cursor.Finish() ? TBitmapBands::kWhole : TBitmapBands::kStopped;
    }

    // Run-length data: pairs of a count and a value, a count of 0 opening an escape (end of line, end of
    // bitmap, a delta, or a run of literal pixels padded to a 16-bit boundary).
    const uint8_t* p = data + pixelOffset;
    const uint8_t* const end = data + size;
    int32_t x = 0, y = 0;
    TBpp32* row = cursor.Row(imageRow(0));
    if (!row) return TBitmapBands::kStopped;
    const auto put = [&](int index) { row[x++] = palette[index]; };
    // A move past the last row succeeds without asking the cursor, since imageRow would name a row
    // outside the image; the loop then ends on y. False means that a commit stopped the read.
    const auto moveTo = [&](int32_t ny) {
        y = ny;
        if (y >= height) return true;
        row = cursor.Row(imageRow(y));
        return row != nullptr;
    };
    bool ended = false;
    while (y < height) {
        if (end - p < 2) break;
        const int n = p[0], v = p[1];
        p += 2;
        if (n > 0) {
            // Pixels past the right edge are dropped. With 4 bits the two halves of v alternate:
            // count 5 and value 0x12 give 1 2 1 2 1.
            for (int i = 0; i < n && x < width; ++i)
                put(bits == 8 ? v : ((i & 1) ? v & 15 : v >> 4));
            continue;
        }
        if (v == 0) {
            x = 0;
            if (!moveTo(y + 1)) return TBitmapBands::kStopped;
        } else if (v == 1) {
            ended = true;
            break;
        } else if (v == 2) {
            if (end - p < 2) break;
            // A delta moves from the present column, without the return to 0 that an end of line
            // makes. Once x reaches width, runs write nothing until the next end of line.
            x += p[0];
            const int32_t dy = p[1];
            p += 2;
            if (dy && !moveTo(y + dy)) return TBitmapBands::kStopped;
        } else {
            // Five literal pixels take 5 bytes padded to 6 with 8 bits, and 3 bytes padded to 4
            // with 4 bits. The check uses the unpadded size, so a last run that lacks just its pad
            // byte is still drawn, and the min below keeps p from passing end.
            const uint64_t bytes = bits == 8 ? uint64_t(v) : (uint64_t(v) + 1) / 2;
            const uint64_t padded = (bytes + 1) & ~uint64_t(1);
            if (uint64_t(end - p) < bytes) break;
            for (int i = 0; i < v && x < width; ++i)
                put(bits == 8 ? p[i] : ((i & 1) ? p[i >> 1] & 15 : p[i >> 1] >> 4));
            p += std::min<uint64_t>(padded, uint64_t(end - p));
        }
    }
    // A file whose data run out before its last row (with no end of bitmap) lost the rows not reached.
    if (!ended && y < height) info->rowsLost = height - y;
    // Runs after a cut too, so that bands not reached are committed in the background colour. With
    // height 10 and data ending at y = 7, rowsLost is 3, the row in progress included.
    if (!cursor.Finish()) return TBitmapBands::kStopped;
    return info->rowsLost > 0 ? TBitmapBands::kCut : TBitmapBands::kWhole;
}

bool DecodeBitmapDIB(CImage32* image, const uint8_t* data, uint64_t size)
{
    if (!image || !data || size < kFileHeader + 40) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const uint64_t pixelOffset = NGetLE32(data + 10);
    const uint8_t* info = data + kFileHeader;
    const uint32_t infoSize = NGetLE32(info);
    if (infoSize != 40 && infoSize != 108 && infoSize != 124) return false;
    if (kFileHeader + infoSize > size) return false;
    const int32_t width = Le32s(info + 4);
    const int32_t rawHeight = Le32s(info + 8);
    const int bits = Le16(info + 14);
    const uint32_t compression = NGetLE32(info + 16);
    uint32_t used = NGetLE32(info + 32);

    if (width < 1 || width > CDovid::kMaxResolution) return false;
    if (rawHeight == 0 || rawHeight == INT32_MIN) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (height > CDovid::kMaxResolution) return false;

    // Where the colour table or the masks of a 40-byte header start.
    uint64_t after = kFileHeader + infoSize;
    bool fields = false;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == 3) {
        if (bits != 32) return false;
        fields = true;
        // Three masks follow a 40-byte header and none is for alpha, so masks[3] stays 0. Longer
        // headers hold four masks inside, at offset 40, within the infoSize bytes already checked.
        if (infoSize == 40) {
            if (after + 12 > size) return false;
            for (int i = 0; i < 3; ++i)
                masks[i] = NGetLE32(data + after + 4 * i);
            after += 12;
        } else {
            for (int i = 0; i < 4; ++i)
                masks[i] = NGetLE32(info + 40 + 4 * i);
        }
        // TField takes a mask for one run of bits, so a mask with gaps is refused here.
        for (const uint32_t m : masks)
            if (!ContiguousMask(m)) return false;
    } else if (compression != 0) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

    TBpp32 palette[256];
    for (TBpp32& c : palette)
        c = TBpp32(0, 0, 0, 255);
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        if (used == 0) used = full;
        if (used > full) return false;
        if (after + uint64_t(used) * 4 > size) return false;
        for (uint32_t i = 0; i < used; ++i) {
            const uint8_t* e = data + after + 4 * i;
            palette[i] = TBpp32(e[0], e[1], e[2], 255);
        }
    }

    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (pixelOffset > size || stride * uint64_t(height) > size - pixelOffset) return false;
    // Must stay after the last check, since leaving the image unchanged on refusal rests on this
    // order.
    if (!image->Resize(width, height)) return false;

    const TField fr(masks[0]), fg(masks[1]), fb(masks[2]), fa(masks[3]);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* src = data + pixelOffset + stride * uint64_t(row);
        TBpp32* dst = image->PixelAddressNC(0, topDown ? row : height - 1 - row);
        if (!fields) {
            PlainRow(src, dst, width, bits, palette);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, src += 4) {
            const uint32_t v = NGetLE32(src);
            // An absent alpha mask means opaque, whereas an absent colour mask gives 0.
            dst[x] = TBpp32(fb.Get(v), fg.Get(v), fr.Get(v), masks[3] ? fa.Get(v) : 255);
        }
    }
    return true;
}

bool OpenBitmapDIB(CImage32* image, const nstring& path)
{
    if (!image) return false;
    CFileRead file;
    if (!file.Open(path)) return false;
    return DecodeBitmapDIB(image, file.Buffer(), file.Length());
}

bool CheckBitmapHeader(const nstring& path, int* bitCount, bool* compressed, bool* coloured)
{
    if (coloured) *coloured = false;
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t head[54];
    if (!file.Read(head, sizeof head)) return false;
    if (head[0] != 'B' || head[1] != 'M') return false;
    const int bits = Le16(head + 14 + 14);
    const bool packed = NGetLE32(head + 14 + 16) != 0;
    // Filled in before the form is judged, so a caller who gets false can still see the depth or
    // compression behind it.
    if (bitCount) *bitCount = bits;
    if (compressed) *compressed = packed;
    if ((bits != 1 && bits != 8 && bits != 24) || packed) return false;
    if (bits == 8) {
        uint32_t used = NGetLE32(head + 14 + 32);
        // A count of zero, or one too large, is taken as 256, which keeps the read within table.
        if (used == 0 || used > 256) used = 256;
        uint8_t table[256 * 4];
        if (!file.Read(table, int64_t(used) * 4)) return false;
        bool any = false;
        for (uint32_t i = 0; i < used; ++i) {
            const uint8_t* e = table + 4 * i;
            if (e[1] != e[2] || e[1] != e[0]) any = true;
        }
        if (coloured) *coloured = any;
    }
    return true;
}

bool BitmapPixelsCutShort(const nstring& path)
{
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t head[kFileHeader + 40] = {};
    // The first 30 bytes cover the 12-byte header form, whose files may be shorter than 54 bytes;
    // the longer form reads its other 24 bytes below.
    if (!file.Read(head, int64_t(kFileHeader + 16))) return false;
    if (head[0] != 'B' || head[1] != 'M') return false;
    const uint64_t size = uint64_t(std::max<int64_t>(0, GetFileSize(path)));
    const uint64_t pixelOffset = NGetLE32(head + 10);
    const uint8_t* info = head + kFileHeader;
    const uint32_t infoSize = NGetLE32(info);
    uint64_t width = 0, height = 0;
    int bits = 0;
    if (infoSize == 12) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        bits = Le16(info + 10);
    } else {
        if (infoSize < 40 || !file.Read(head + kFileHeader + 16, 24)) return false;
        const int32_t w = Le32s(info + 4), h = Le32s(info + 8);
        if (w <= 0 || h == 0 || h == INT32_MIN) return false;
        width = uint64_t(w);
        height = uint64_t(h < 0 ? -int64_t(h) : int64_t(h));
        bits = Le16(info + 14);
        // Run-length and embedded JPEG or PNG data have no row length to check against.
        const uint32_t compression = NGetLE32(info + 16);
        if (compression != 0 && compression != 3 && compression != 6) return false;
    }
    if (width == 0 || height == 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // The rows start no earlier than the offset the header gives, so the check never refuses more than
    // is really missing.
    const uint64_t stride = (width * uint64_t(bits) + 31) / 32 * 4;
    // Whole rows are counted by division, since stride times height could overflow; stride is at
    // least 4, as width and bits are not zero. With 1000 bytes left and a stride of 16, 62 rows
    // fit, so a height of 63 answers true.
    if (pixelOffset >= size) return true;
    return (size - pixelOffset) / stride < height;
}

bool EncodeIco(const CImage32& image, std::vector<uint8_t>& out)
{
    out.clear();
    const int w = image.Width(), h = image.Height();
    if (w < 1 || h < 1 || w > 256 || h > 256) return false;
    std::vector<uint8_t> png;
    if (!CApngEncoder::EncodePng(image, png)) return false;
    out.resize(22 + png.size());
    uint8_t* p = out.data();
    std::memset(p, 0, 22);
    p[2] = 1; // icon
    p[4] = 1; // one image
    // Each side has a single byte, so 256 is stored as 0, which the format reads as 256.
    p[6] = uint8_t(w & 0xFF);
    p[7] = uint8_t(h & 0xFF);
    p[10] = 1;  // colour planes
    p[12] = 32; // bits per pixel
    NPutLE32(p + 14, uint32_t(png.size()));
    NPutLE32(p + 18, 22);
    std::memcpy(p + 22, png.data(), png.size());
    return true;
}

bool SaveIco(const nstring& path, const CImage32& image)
{
    std::vector<uint8_t> bytes;
    // Encoded before the save begins, so an image that cannot become an icon leaves the target
    // alone.
    if (!EncodeIco(image, bytes)) return false;
    CSafeSave save;
    if (!save.Begin(path)) return false;
    CFileSeek file;
    bool ok = file.OpenWrite(save.Temp());
    // A failed open skips the write, yet Commit is still called, with false, so the save is
    // concluded on both paths. The file is closed before that.
    ok = ok && file.Write(bytes.data(), int64_t(bytes.size()));
    file.Close();
    return save.Commit(ok && !file.WriteFailed());
}

} // namespace vesk
