// The reading side of the PSD channel coding: the decoders, the assembly of decoded planes into the work
// image of a layer, the CMYK conversion, the skipping of the merged image and the header probes.
#include <iconv.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/layer/layer.h"
#include "formats/codec/psd_misc.h"
#include "formats/codec/psd_util.h"

namespace vesk {

namespace {

// Rows of rowBytes bytes from PackBits runs: row i takes table[first + i] packed bytes and goes to
// rowAt(i). Gives the bytes written over all rows; clean is whether the last row consumed exactly its count.
// A run that would leave its row, or data that ends early, fails (-1).
template <class F>
int64_t DecodeRLERows(const uint8_t* data, size_t size, int64_t rowBytes, int rows,
                      const std::vector<uint16_t>& table, size_t first, bool& clean, F&& rowAt)
{
    // One cursor runs through the packed bytes of all the rows and is never moved to the
    // boundaries the table implies, so a row whose last packet overshoots its count takes bytes
    // that belong to the next row.
    size_t at = 0;
    int64_t total = 0;
    clean = rows == 0;
    // The table may hold the counts of several planes one after another; first picks where this
    // plane's counts begin, and the whole range is checked here so that the loop can index without
    // a test.
    if (first + size_t(rows) > table.size()) return -1;
    for (int i = 0; i < rows; ++i) {
        const int64_t s = table[first + size_t(i)];
        uint8_t* row = rowAt(i);
        int64_t col = 0, used = 0;
        // Both the header byte and its data count towards s. With a count of 6, the bytes 2, a, b,
        // c, -3, d give a literal of three bytes (used 4) and then a run of 1 - (-3) = 4 times d
        // (used 6), so the row gets seven bytes.
        while (used < s) {
            if (at >= size) return -1;
            const int8_t n = int8_t(data[at++]);
            if (n >= 0) {
                const int64_t len = int64_t(n) + 1;
                if (col + len > rowBytes || at + size_t(len) > size) return -1;
                std::memcpy(row + col, data + at, size_t(len));
                at += size_t(len);
                col += len;
                used += len + 1;
            } else if (n != -128) {
                const int64_t len = 1 - int64_t(n);
                if (col + len > rowBytes || at >= size) return -1;
                std::memset(row + col, data[at++], size_t(len));
                col += len;
                used += 2;
            } else {
                // A header of -128 stands alone and writes nothing. Without its own branch it
                // would count as a run of 1 + 128 = 129 bytes.
                used += 1;
            }
        }
        // A row may stop short of rowBytes without failing here. Its remaining bytes are left as
        // they were, and the shortfall shows only in the total, which the callers compare with the
        // full plane.
        total += col;
        clean = used == s;
    }
    return total;
}

// Plain PackBits into out (null: count only) until n bytes; -1 when a run leaves the plane or data ends.
int64_t DecodeRLEStream(const uint8_t* data, size_t size, uint8_t* out, int64_t n, size_t& at)
{
    // There are no row counts in this form, so a run may cross from one row into the next and only
    // the plane's size n ends the loop. On success at stands just behind the last packet used,
    // which is how the callers learn where the following data starts.
    int64_t done = 0;
    at = 0;
    while (done < n) {
        if (at >= size) return -1;
        const int8_t h = int8_t(data[at++]);
        if (h >= 0) {
            const int64_t len = int64_t(h) + 1;
            if (done + len > n || at + size_t(len) > size) return -1;
            if (out) std::memcpy(out + done, data + at, size_t(len));
            at += size_t(len);
            done += len;
        } else if (h != -128) {
            const int64_t len = 1 - int64_t(h);
            if (done + len > n || at >= size) return -1;
            if (out) std::memset(out + done, data[at], size_t(len));
            ++at;
            done += len;
        }
    }
    return done;
}

// The planes are filled with big-endian samples straight from the file and swapped without asking
// for the host's byte order, which counts on a little-endian machine.
inline uint16_t Swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

// Walks Count(plane) samples from the address of the first row, so the rows must lie back to back
// without padding.
void SwapPlane(CImage16& plane)
{
    const int64_t n = Count(plane);
    uint16_t* p = RowOf(plane, 0);
    for (int64_t i = 0; i < n; ++i)
        p[i] = Swap16(p[i]);
}

// Inflates one whole plane in memory. It succeeds only when the stream reaches its own end and has
// produced exactly capacity bytes. Input left after that end is no failure: consumed then is
// smaller than size, and the caller can go on from there. On failure consumed stays 0.
bool Inflate(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t* consumed)
{
    if (consumed) *consumed = 0;
    // inflateInit reads the allocator and input fields of the structure, so they must be zero
    // before it is called.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    bool ok = true;
    size_t doneIn = 0, doneOut = 0;
    int rc = Z_OK;
    // zlib counts in 32-bit units: large planes go through in slices.
    while (rc == Z_OK) {
        const size_t inStep = std::min<size_t>(size - doneIn, 1u << 30);
        // Once the plane is full this step is 0. If the stream still has output to give, inflate
        // cannot advance and answers Z_BUF_ERROR, which ends the loop as a failure instead of
        // writing past the plane.
        const size_t outStep = std::min<size_t>(capacity - doneOut, 1u << 30);
        z.next_in = const_cast<Bytef*>(data + doneIn);
        z.avail_in = uInt(inStep);
        z.next_out = out + doneOut;
        z.avail_out = uInt(outStep);
        rc = inflate(&z, Z_NO_FLUSH);
        doneIn += inStep - z.avail_in;
        doneOut += outStep - z.avail_out;
        if (rc == Z_OK && inStep == z.avail_in && outStep == z.avail_out) break; // no progress
        if (rc == Z_BUF_ERROR) break;
    }
    if (rc != Z_STREAM_END) ok = false;
    // A stream that fills the plane exactly and ends there; more output than the plane is a failure too.
    if (ok && doneOut != capacity) ok = false;
    inflateEnd(&z);
    if (ok && consumed) *consumed = doneIn;
    return ok;
}

// The two overloads let the templates below take 8-bit and 16-bit planes alike. A 16-bit sample is
// cut, not rounded: 0x12FF gives 0x12. It must already be in host order.
inline uint8_t High(uint8_t v)
{
    return v;
}
inline uint8_t High(uint16_t v)
{
    return uint8_t(v >> 8);
}

// Byte offset of a channel id inside a TBpp32 (b, g, r, a), -1 for none.
int RGBOffset(int id)
{
    // Mask planes and extra channels fall to the default, and the -1 makes PutOffset and PutWord
    // leave the work image alone.
    switch (id) {
    case 0:
        return 2;
    case 1:
        return 1;
    case 2:
        return 0;
    case -1:
        return 3;
    default:
        return -1;
    }
}

// Writes one byte of every fourth and leaves the other three of each pixel untouched, so the
// planes of a layer can arrive in any order. Only the area common to both images is written.
template <class TPlane> void PutOffset(CImage32& work, const TPlane& plane, int offset)
{
    if (offset < 0) return;
    const int w = std::min(work.Width(), plane.Width());
    const int h = std::min(work.Height(), plane.Height());
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(work.PixelAddressNC(0, y)) + offset;
        const auto* src = RowOf(plane, y);
        for (int x = 0; x < w; ++x)
            dst[size_t(x) * 4] = High(src[x]);
    }
}

// With opaque off the alpha byte is kept, because the transparency plane may have been put there
// before the grey plane comes.
template <class TPlane> void PutGrey(CImage32& work, const TPlane& plane, bool opaque)
{
    const int w = std::min(work.Width(), plane.Width());
    const int h = std::min(work.Height(), plane.Height());
    for (int y = 0; y < h; ++y) {
        TBpp32* dst = work.PixelAddressNC(0, y);
        const auto* src = RowOf(plane, y);
        for (int x = 0; x < w; ++x) {
            const uint8_t v = High(src[x]);
            dst[x].r = dst[x].g = dst[x].b = v;
            if (opaque) dst[x].a = 255;
        }
    }
}

// The same for 64-bit work images (16-bit words b, g, r, a), whole samples.
void PutWord(CImage64& work, const CImage16& plane, int id)
{
    // The offset is the same number as for 32-bit pixels but counts 16-bit words here: red, id 0,
    // is word 2, which is byte 4 of the pixel.
    const int word = RGBOffset(id);
    if (word < 0) return;
    const int w = std::min(work.Width(), plane.Width());
    const int h = std::min(work.Height(), plane.Height());
    for (int y = 0; y < h; ++y) {
        uint16_t* dst = reinterpret_cast<uint16_t*>(work.PixelAddressNC(0, y)) + word;
        const uint16_t* src = RowOf(plane, y);
        for (int x = 0; x < w; ++x)
            dst[size_t(x) * 4] = src[x];
    }
}

void PutGrey(CImage64& work, const CImage16& plane, bool opaque)
{
    const int w = std::min(work.Width(), plane.Width());
    const int h = std::min(work.Height(), plane.Height());
    for (int y = 0; y < h; ++y) {
        TBpp64* dst = work.PixelAddressNC(0, y);
        const uint16_t* src = RowOf(plane, y);
        for (int x = 0; x < w; ++x) {
            dst[x].r = dst[x].g = dst[x].b = src[x];
            // Full opacity in 16-bit samples, the counterpart of 255 in the 32-bit version.
            if (opaque) dst[x].a = 65535;
        }
    }
}

// Works out to v * kf with the fraction cut off: v = 255 and kf = 0.5 give 127.5, stored as 127.
// kf must lie between 0 and 1 for the result to fit a byte.
inline uint8_t Formula(uint8_t v, double kf)
{
    return uint8_t((1.0 - (255.0 - v) / 255.0) * kf * 255.0);
}

// Each probe opens the file anew and closes it with f, so it disturbs no reader's position. A file
// shorter than 26 bytes fails.
bool ReadHeader26(const nstring& path, uint8_t header[26])
{
    CFileSeek f;
    if (!f.OpenRead(path)) return false;
    return f.Read(header, 26);
}

} // namespace

// Compares four bytes without knowing a length, so the caller must have at least that many.
bool CPSDUtil::Check8BPS(const void* bytes)
{
    return std::memcmp(bytes, "8BPS", 4) == 0;
}

bool CPSDUtil::Check8BIM(const void* bytes)
{
    return std::memcmp(bytes, "8BIM", 4) == 0;
}

// The value is set to 0 before reading, so a caller that ignores the answer still sees a defined
// number after a failed read.
bool CPSDUtil::Read16(CFileSeek& file, uint16_t& v)
{
    uint8_t b[2];
    v = 0;
    if (!file.Read(b, 2)) return false;
    v = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool CPSDUtil::Read32(CFileSeek& file, uint32_t& v)
{
    uint8_t b[4];
    v = 0;
    if (!file.Read(b, 4)) return false;
    // The bytes are widened before the shift: a first byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

// Allocates twice n bytes before it reads, so n has to be held against the remaining data first,
// as SeekImageData and CPSDChannelRows::Begin do. A count of zero or less gives an empty table and
// succeeds.
bool CPSDUtil::ReadRLECounts(CFileSeek& file, std::vector<uint16_t>& table, int64_t n)
{
    table.clear();
    if (n <= 0) return true;
    std::vector<uint8_t> raw(size_t(n) * 2);
    if (!file.Read(raw.data(), int64_t(raw.size()))) return false;
    table.resize(size_t(n));
    for (size_t i = 0; i < size_t(n); ++i)
        table[i] = uint16_t((raw[i * 2] << 8) | raw[i * 2 + 1]);
    return true;
}

// A lower bound for packed data: the best packet is two bytes for a run of 128. A row of 300 bytes
// needs at least (300 + 127) / 128 = 3 packets, 6 bytes. Lets a plane be refused for too little
// data before it is allocated.
int64_t CPSDUtil::MinRLESize(int64_t rows, int64_t rowBytes)
{
    return rows * 2 * ((rowBytes + 127) / 128);
}

// The table covers all planes and c is this plane's place in it, so its counts start at c *
// height; data, however, starts at the plane itself. As no row can exceed its width, a total equal
// to the full plane also proves that every row was filled.
bool CPSDUtil::UnPackRLE(const uint8_t* data, size_t size, CImage8& plane, int64_t expected,
                         const std::vector<uint16_t>& table, int c)
{
    CImageLockPixelGuard<CImage8> lock(&plane);
    bool clean = false;
    const int64_t total =
        DecodeRLERows(data, size, plane.Width(), plane.Height(), table, size_t(c) * size_t(plane.Height()),
                      clean, [&](int y) { return RowOf(plane, y); });
    return total == expected && clean;
}

// Packs are made of bytes, not samples, so a row is decoded as width * 2 bytes and expected, given
// in samples, is doubled for the comparison. The samples are swapped only after a complete decode;
// on failure the plane holds unswapped remains.
bool CPSDUtil::UnPackRLE(const uint8_t* data, size_t size, CImage16& plane, int64_t expected,
                         const std::vector<uint16_t>& table, int c)
{
    CImageLockPixelGuard<CImage16> lock(&plane);
    bool clean = false;
    const int64_t total = DecodeRLERows(data, size, int64_t(plane.Width()) * 2, plane.Height(), table,
                                        size_t(c) * size_t(plane.Height()), clean,
                                        [&](int y) { return reinterpret_cast<uint8_t*>(RowOf(plane, y)); });
    if (total != expected * 2 || !clean) return false;
    SwapPlane(plane);
    return true;
}

bool CPSDUtil::UnPackRLERows(const uint8_t* data, size_t size, uint8_t* out, int64_t rowBytes, int rows,
                             const std::vector<uint16_t>& table, size_t first)
{
    if (rows < 0 || first + size_t(rows) > table.size()) return false;
    size_t at = 0;
    for (int y = 0; y < rows; ++y) {
        // Each row is held to its own count: a count that takes a byte of the next row, or leaves one, is
        // damage even when the plane's bytes add up.
        const size_t count = table[first + size_t(y)];
        // at never passes size, so the subtraction cannot wrap; at + count is avoided for the same
        // reason.
        if (count > size - at) return false;
        bool clean = false;
        uint8_t* row = out + size_t(y) * size_t(rowBytes);
        // Passing exactly count bytes as the size makes a packet that reaches beyond the row's
        // share fail as if the data had ended.
        const int64_t made = DecodeRLERows(data + at, count, rowBytes, 1, table, first + size_t(y), clean,
                                           [row](int) { return row; });
        if (made != rowBytes || !clean) return false;
        at += count;
    }
    return true;
}

// consumed is set on failure too and then tells only how far decoding came, so it is usable as the
// plane's packed length only when the answer is true.
bool CPSDUtil::UnPackRLE_Old(const uint8_t* data, size_t size, uint8_t* out, int64_t n, size_t* consumed)
{
    size_t at = 0;
    const bool ok = DecodeRLEStream(data, size, out, n, at) == n;
    if (consumed) *consumed = at;
    return ok;
}

// Without counts the packed length can be found only by walking the packets; the null output makes
// the decoder do this without writing.
bool CPSDUtil::SeekRLE_Old(const uint8_t* data, size_t size, int64_t n, size_t* consumed)
{
    return UnPackRLE_Old(data, size, nullptr, n, consumed);
}

bool CPSDUtil::UnPackZip(const uint8_t* data, size_t size, CImage8& plane, int compression, size_t* consumed)
{
    CImageLockPixelGuard<CImage8> lock(&plane);
    if (!Inflate(data, size, RowOf(plane, 0), size_t(Count(plane)), consumed)) return false;
    if (compression == 3)
        for (int y = 0; y < plane.Height(); ++y) {
            uint8_t* r = RowOf(plane, y);
            // Compression 3 stores each sample as its difference from the left neighbour, modulo
            // 256, and starts afresh in every row. Stored 10, 5, 251 become 10, 15 and 266 - 256 =
            // 10.
            for (int x = 1; x < plane.Width(); ++x)
                r[x] = uint8_t(r[x] + r[x - 1]);
        }
    return true;
}

bool CPSDUtil::UnPackZip(const uint8_t* data, size_t size, CImage16& plane, int compression, size_t* consumed)
{
    CImageLockPixelGuard<CImage16> lock(&plane);
    if (!Inflate(data, size, reinterpret_cast<uint8_t*>(RowOf(plane, 0)), size_t(Count(plane)) * 2, consumed))
        return false;
    // The swap has to come before the sums: differences are taken between whole samples, and a
    // carry such as 0x00FF + 1 = 0x0100 would go the wrong way in swapped words.
    SwapPlane(plane);
    if (compression == 3)
        for (int y = 0; y < plane.Height(); ++y) {
            uint16_t* r = RowOf(plane, y);
            for (int x = 1; x < plane.Width(); ++x)
                r[x] = uint16_t(r[x] + r[x - 1]);
        }
    return true;
}

// Data longer than the plane is accepted and its surplus ignored; shorter data fails before a byte
// is written.
bool CPSDUtil::UnPackRaw(const uint8_t* data, size_t size, CImage8& plane)
{
    CImageLockPixelGuard<CImage8> lock(&plane);
    const size_t n = size_t(Count(plane));
    if (size < n) return false;
    std::memcpy(RowOf(plane, 0), data, n);
    return true;
}

bool CPSDUtil::UnPackRaw(const uint8_t* data, size_t size, CImage16& plane)
{
    CImageLockPixelGuard<CImage16> lock(&plane);
    const size_t n = size_t(Count(plane));
    if (size < n * 2) return false;
    std::memcpy(RowOf(plane, 0), data, n * 2);
    SwapPlane(plane);
    return true;
}

// A single plane brings no transparency with it, so the alpha of each pixel is set to opaque along
// with the grey.
void CPSDUtil::GetChannel1T(CImage32& work, const CImage8& plane)
{
    PutGrey(work, plane, true);
}
void CPSDUtil::GetChannel1T(CImage32& work, const CImage16& plane)
{
    PutGrey(work, plane, true);
}
// Grey with transparency: neither plane touches the other's bytes, and an id other than 0 and -1
// is ignored.
void CPSDUtil::GetChannel2T(CImage32& work, const CImage8& plane, int id)
{
    if (id == -1)
        PutOffset(work, plane, 3);
    else if (id == 0)
        PutGrey(work, plane, false);
}
void CPSDUtil::GetChannel2T(CImage32& work, const CImage16& plane, int id)
{
    if (id == -1)
        PutOffset(work, plane, 3);
    else if (id == 0)
        PutGrey(work, plane, false);
}
void CPSDUtil::GetChannel4T(CImage32& work, const CImage8& plane, int id)
{
    PutOffset(work, plane, RGBOffset(id));
}
void CPSDUtil::GetChannel4T(CImage32& work, const CImage16& plane, int id)
{
    PutOffset(work, plane, RGBOffset(id));
}

// The 64-bit versions make the same choices as the 32-bit ones but keep all 16 bits of each
// sample.
void CPSDUtil::GetChannel1T(CImage64& work, const CImage16& plane)
{
    PutGrey(work, plane, true);
}
void CPSDUtil::GetChannel2T(CImage64& work, const CImage16& plane, int id)
{
    if (id == -1)
        PutWord(work, plane, -1);
    else if (id == 0)
        PutGrey(work, plane, false);
}
void CPSDUtil::GetChannel4T(CImage64& work, const CImage16& plane, int id)
{
    PutWord(work, plane, id);
}

// Parks the four inks in the colour bytes of the work image until CMYK2RGB or CMYK2RGB_ICC
// converts them in place. They take all four bytes, so transparency needs the separate alpha
// plane.
void CPSDUtil::GetChannel5T(CImage32& work, CImage8& alpha, const CImage8& plane, int id)
{
    // Byte offsets by ink: cyan goes to a, magenta to g, yellow to b and black to r. The
    // conversions in CPSDMisc read them from the same places, so the two must change together.
    static const int kInk[4] = {3, 1, 0, 2};
    if (id >= 0 && id < 4) {
        PutOffset(work, plane, kInk[id]);
    } else if (id == -1) {
        const int w = std::min(alpha.Width(), plane.Width());
        const int h = std::min(alpha.Height(), plane.Height());
        for (int y = 0; y < h; ++y)
            std::memcpy(RowOf(alpha, y), RowOf(plane, y), size_t(w));
    }
}

bool CPSDUtil::CheckPSDHeader(const nstring& path, int& bits)
{
    uint8_t h[26];
    if (!ReadHeader26(path, h) || !Check8BPS(h)) return false;
    const int channels = (h[12] << 8) | h[13];
    const int mode = (h[24] << 8) | h[25];
    // Both narrow answers need a single channel: a greyscale file with one extra channel gives 32,
    // not 8. On failure bits is left as it was.
    bits = channels == 1 && mode == 0 ? 1 : channels == 1 && mode == 1 ? 8 : 32;
    return true;
}

// Looks at the mode alone, so unlike CheckPSDHeader it also says yes to greyscale files with
// further channels.
bool CPSDUtil::CheckPSDGray(const nstring& path)
{
    uint8_t h[26];
    if (!ReadHeader26(path, h) || !Check8BPS(h)) return false;
    return ((h[24] << 8) | h[25]) == 1;
}

bool CPSDUtil::PSDCanvas(const nstring& path, int& width, int& height, int& depth)
{
    uint8_t h[26];
    if (!ReadHeader26(path, h) || !Check8BPS(h)) return false;
    const auto be32 = [&h](int at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3];
    };
    const uint32_t rows = be32(14), columns = be32(18);
    // Keeps both sizes positive once they are ints. The outputs are written only after this test,
    // and no canvas limit is applied here.
    if (columns == 0 || rows == 0 || columns > 0x7FFFFFFF || rows > 0x7FFFFFFF) return false;
    width = int(columns);
    height = int(rows);
    depth = (h[22] << 8) | h[23];
    return true;
}

std::wstring CPSDMisc::ShiftJISToWide(const char* bytes, size_t n)
{
    std::wstring out;
    // The byte order is named so that no byte order mark is produced. The units are read back as
    // uint32_t and each becomes one wchar_t, which counts on a little-endian host with a 32-bit
    // wchar_t.
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == iconv_t(-1)) {
        // Without a converter only ASCII can be kept. Every other byte gives its own question
        // mark, so a two-byte character may become two of them.
        for (size_t i = 0; i < n; ++i)
            out.push_back(uint8_t(bytes[i]) < 0x80 ? wchar_t(bytes[i]) : L'?');
        return out;
    }
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    while (inLeft > 0) {
        uint32_t buffer[64];
        char* o = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        // Converts at most 64 characters a turn. E2BIG means only that the buffer is full, so the
        // loop goes on from where iconv moved in and inLeft; what was converted before an error is
        // kept as well.
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        const size_t got = (sizeof(buffer) - outLeft) / 4;
        for (size_t i = 0; i < got; ++i)
            out.push_back(wchar_t(buffer[i]));
        if (rc == size_t(-1) && errno != E2BIG) {
            // An undefined or cut sequence: one "?" for its first byte, then on.
            out.push_back(L'?');
            ++in;
            --inLeft;
            // Returns the converter to its initial state before it goes on in the middle of the
            // text.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

void CPSDMisc::SetLayerNameByUnicode(CDovidLayer& layer, const uint8_t* bytes, size_t n)
{
    layer.SetName(UnicodeToWide(bytes, n));
}

// Decodes big-endian UTF-16 and never fails: an odd last byte is dropped, and a surrogate without
// its partner becomes U+FFFD.
std::wstring CPSDMisc::UnicodeToWide(const uint8_t* bytes, size_t n)
{
    std::wstring name;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t u = (uint32_t(bytes[i]) << 8) | bytes[i + 1];
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            const uint32_t lo = (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
            if (lo >= 0xDC00 && lo < 0xE000) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else {
                // i is not moved past the second unit here, so that unit is decoded on its own in
                // the next turn and no character is lost.
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        if (u == 0) break; // a terminating zero some writers add
        name.push_back(wchar_t(u));
    }
    return name;
}

// Expects the inks where GetChannel5T puts them, stored inverted: 255 is no ink. kf is then the
// share of light that black lets through; r = 0 makes the pixel black whatever the other inks are.
// Alpha still holds cyan afterwards, so the caller must set it.
void CPSDMisc::CMYK2RGB(TBpp32& p)
{
    const double kf = 1.0 - (255.0 - p.r) / 255.0;
    // Copied before the results are written, since r, g and b are overwritten one after the other
    // and still hold inks.
    const uint8_t c = p.a, m = p.g, y = p.b;
    p.r = Formula(c, kf);
    p.g = Formula(m, kf);
    p.b = Formula(y, kf);
}

void CPSDMisc::CMYK2RGB(CImage32& work, const CImage8& alpha)
{
    CMYK2RGB_ICC(work, alpha, nullptr);
}

void CPSDMisc::CMYK2RGB(const CImage8& c, const CImage8& m, const CImage8& y, const CImage8& k, CImage32& dst)
{
    CMYK2RGB_ICC(c, m, y, k, dst, nullptr);
}

void CPSDMisc::CMYK2RGB_ICC(CImage32& work, const CImage8& alpha, void* transform)
{
    const int w = work.Width(), h = work.Height();
    std::vector<uint8_t> ink(size_t(w) * 4), rgb(size_t(w) * 3);
    for (int yy = 0; yy < h; ++yy) {
        TBpp32* row = work.PixelAddressNC(0, yy);
        // An alpha plane that is too narrow or has no such row is not used, and the row becomes
        // opaque.
        const uint8_t* a = yy < alpha.Height() && alpha.Width() >= w ? RowOf(alpha, yy) : nullptr;
        if (!transform) {
            for (int x = 0; x < w; ++x) {
                CMYK2RGB(row[x]);
                row[x].a = a ? a[x] : 255;
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // The file's inks are inverted, while the transform gets 255 as full ink, in the order
            // cyan, magenta, yellow, black. It must have been built for four bytes in and three
            // bytes out, red first.
            ink[size_t(x) * 4] = uint8_t(255 - row[x].a);
            ink[size_t(x) * 4 + 1] = uint8_t(255 - row[x].g);
            ink[size_t(x) * 4 + 2] = uint8_t(255 - row[x].b);
            ink[size_t(x) * 4 + 3] = uint8_t(255 - row[x].r);
        }
        cmsDoTransform(cmsHTRANSFORM(transform), ink.data(), rgb.data(), cmsUInt32Number(w));
        for (int x = 0; x < w; ++x)
            row[x] =
                TBpp32(rgb[size_t(x) * 3 + 2], rgb[size_t(x) * 3 + 1], rgb[size_t(x) * 3], a ? a[x] : 255);
    }
}

void CPSDMisc::CMYK2RGB_ICC(const CImage8& c, const CImage8& m, const CImage8& y, const CImage8& k,
                            CImage32& dst, void* transform)
{
    const int w = dst.Width(), h = dst.Height();
    // All four planes must have exactly the target's size, because the loops below index them
    // without further tests. Otherwise the target is left unchanged.
    for (const CImage8* p : {&c, &m, &y, &k})
        if (p->Width() != w || p->Height() != h) return;
    std::vector<uint8_t> ink(size_t(w) * 4), rgb(size_t(w) * 3);
    for (int yy = 0; yy < h; ++yy) {
        TBpp32* row = dst.PixelAddressNC(0, yy);
        const uint8_t *pc = RowOf(c, yy), *pm = RowOf(m, yy), *py = RowOf(y, yy), *pk = RowOf(k, yy);
        if (!transform) {
            for (int x = 0; x < w; ++x) {
                // Puts the inks into one pixel in the layout the single-pixel formula reads:
                // yellow in b, magenta in g, black in r, cyan in a.
                TBpp32 p(py[x], pm[x], pk[x], pc[x]);
                CMYK2RGB(p);
                p.a = 255;
                row[x] = p;
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            ink[size_t(x) * 4] = uint8_t(255 - pc[x]);
            ink[size_t(x) * 4 + 1] = uint8_t(255 - pm[x]);
            ink[size_t(x) * 4 + 2] = uint8_t(255 - py[x]);
            ink[size_t(x) * 4 + 3] = uint8_t(255 - pk[x]);
        }
        cmsDoTransform(cmsHTRANSFORM(transform), ink.data(), rgb.data(), cmsUInt32Number(w));
        for (int x = 0; x < w; ++x)
            row[x] = TBpp32(rgb[size_t(x) * 3 + 2], rgb[size_t(x) * 3 + 1], rgb[size_t(x) * 3], 255);
    }
}

bool CPSDMisc::SeekImageData(CFileSeek& file, int compression, int channels, int width, int height, int bits,
                             int64_t end)
{
    if (channels <= 0) return true;
    // A bitmap row is rounded up to whole bytes: 10 pixels take 2.
    const int64_t row = bits == 1 ? (int64_t(width) + 7) / 8 : int64_t(width);
    if (compression == 1) {
        // One count for each row of each channel: 3 channels of 100 rows make 300 counts, 600
        // bytes. That size is checked before the table is allocated, and the sum of the counts
        // then is the length of the packed data to pass over.
        const int64_t n = int64_t(channels) * height;
        if (n * 2 > end - file.Pos()) return false;
        std::vector<uint16_t> table;
        if (!CPSDUtil::ReadRLECounts(file, table, n)) return false;
        int64_t total = 0;
        for (uint16_t v : table)
            total += v;
        if (total > end - file.Pos()) return false;
        return total == 0 || file.Seek(total);
    }
    const int64_t total = row * height * channels;
    if (total > end - file.Pos()) return false;
    return total == 0 || file.Seek(total);
}

CPSDChannelRows::~CPSDChannelRows()
{
    // zip is a plain pointer to a z_stream, so zlib's own memory has to be released by hand before
    // the structure is deleted. It is null unless Begin started a stream.
    if (auto* z = static_cast<z_stream*>(zip)) {
        inflateEnd(z);
        delete z;
    }
}

// Prepares reading one channel in bands, so that the whole plane need not be in memory. data is
// the file position behind the compression field, and no read goes beyond data + length. The calls
// that follow are Next for each band from top to bottom, then Finish.
bool CPSDChannelRows::Begin(CFileSeek& file, int64_t data, int64_t length, int c, int w, int h, int b)
{
    compression = c, width = w, height = h, bytes = b;
    rowBytes = int64_t(w) * b;
    next = data, end = data + length;
    // A reader that already has a zlib stream is refused, as a second one would overwrite the
    // pointer to the first.
    if (c > 3 || length < 0 || w < 0 || h < 0 || zip) return false;
    if (c == 1) {
        if (2 * int64_t(h) > length || !CPSDUtil::SeekTo(file, data) ||
            !CPSDUtil::ReadRLECounts(file, counts, h))
            return false;
        next += 2 * int64_t(h);
        // Finish answers with this flag, so a plane without rows has to start out as clean.
        clean = h == 0;
    } else if (c >= 2) {
        auto* z = new z_stream{};
        if (inflateInit(z) != Z_OK) {
            delete z;
            return false;
        }
        zip = z;
    }
    return true;
}

// Drops the used front of the window and appends from the file until at least n bytes are there or
// the channel's data ends. False means fewer than n are available, but those that are remain
// usable.
bool CPSDChannelRows::Refill(CFileSeek& file, size_t n)
{
    in.erase(in.begin(), in.begin() + std::ptrdiff_t(at));
    at = 0;
    // Reads at least a whole chunk where the data allows it, so that small demands do not each
    // cost a file access.
    const int64_t want = std::min<int64_t>(end - next, std::max<int64_t>(kChunk, int64_t(n - in.size())));
    if (want > 0) {
        const size_t old = in.size();
        in.resize(old + size_t(want));
        // The position is set anew for each read, so several channel readers can take turns on the
        // same file.
        if (!CPSDUtil::SeekTo(file, next) || !file.Read(in.data() + old, want)) {
            in.resize(old);
            return false;
        }
        next += want;
    }
    return in.size() >= n;
}

// Delivers the next rows in the plane's order as raw bytes, with prediction and byte order still
// to be undone by Next. After a failure the state may stand in the middle of a row, so the reader
// cannot be continued.
bool CPSDChannelRows::Rows(CFileSeek& file, uint8_t* out, int rows)
{
    if (rows < 0 || row + rows > height) return false;
    const int64_t n = rowBytes * rows;
    if (compression == 0) {
        if (n > end - next || !CPSDUtil::SeekTo(file, next) || (n && !file.Read(out, n))) return false;
        next += n;
        row += rows;
        return true;
    }
    if (compression == 1) {
        // The input window is topped up to a whole packet (at most 129 bytes) before each one, so the
        // packets are read as from a plane held whole; only the data's end can cut one short.
        constexpr size_t kPacket = 129;
        const uint8_t* p = in.data() + at;
        const uint8_t* e = in.data() + in.size();
        for (int i = 0; i < rows; ++i, ++row) {
            uint8_t* line = out + rowBytes * i;
            const int64_t s = counts[size_t(row)];
            int64_t col = 0, used = 0;
            while (used < s) {
                if (size_t(e - p) < kPacket) {
                    // The position is saved before the window is refilled and both pointers are
                    // taken again afterwards, because a refill moves the remaining bytes and may
                    // reallocate the vector.
                    at = size_t(p - in.data());
                    Need(file, kPacket);
                    p = in.data() + at;
                    e = in.data() + in.size();
                }
                // The answer of Need is not used above, since near the end fewer than 129 bytes
                // are normal. Only an empty window or a packet longer than what is left is a
                // failure.
                if (p >= e) return false;
                const int8_t h = int8_t(*p++);
                if (h >= 0) {
                    const int64_t len = int64_t(h) + 1;
                    if (col + len > rowBytes || e - p < len) return false;
                    std::memcpy(line + col, p, size_t(len));
                    p += len;
                    col += len;
                    used += len + 1;
                } else if (h != -128) {
                    const int64_t len = 1 - int64_t(h);
                    if (col + len > rowBytes || p >= e) return false;
                    std::memset(line + col, *p++, size_t(len));
                    col += len;
                    used += 2;
                } else {
                    used += 1;
                }
            }
            // Stricter than DecodeRLERows: a row that comes out short fails at once rather than
            // through the total.
            if (col != rowBytes) return false;
            clean = used == s;
        }
        at = size_t(p - in.data());
        return true;
    }
    auto* z = static_cast<z_stream*>(zip);
    z->next_out = out;
    z->avail_out = uInt(n);
    while (z->avail_out > 0) {
        // zlib may still hold output of input it has taken: an empty input is offered too.
        if (at == in.size()) Need(file, 1);
        // Input and room are noted before the call, so that a turn with nothing to offer and
        // nothing produced ends as a failure instead of looping for ever.
        const size_t given = in.size() - at;
        const uInt room = z->avail_out;
        z->next_in = in.data() + at;
        z->avail_in = uInt(given);
        const int rc = inflate(z, Z_NO_FLUSH);
        // What zlib did not take stays in the window for the next turn or the next band.
        at = in.size() - z->avail_in;
        if (rc == Z_STREAM_END) {
            // Remembered for Finish, which must not ask a finished stream for more.
            ended = true;
            // A stream that ends before the plane does is short of it.
            if (z->avail_out > 0) return false;
            break;
        }
        if (rc != Z_OK || (given == 0 && z->avail_out == room)) return false;
    }
    row += rows;
    return true;
}

bool CPSDChannelRows::Next(CFileSeek& file, CImage8& band)
{
    CImageLockPixelGuard<CImage8> lock(&band);
    // Rows writes band.Height() rows of the reader's own width from the first row's address on, so
    // a band of another width would be filled askew or overrun.
    if (band.Width() != width || !Rows(file, RowOf(band, 0), band.Height())) return false;
    // Prediction starts again in every row, so a band needs nothing from the one before it.
    if (compression == 3)
        for (int y = 0; y < band.Height(); ++y) {
            uint8_t* r = RowOf(band, y);
            for (int x = 1; x < band.Width(); ++x)
                r[x] = uint8_t(r[x] + r[x - 1]);
        }
    return true;
}

bool CPSDChannelRows::Next(CFileSeek& file, CImage16& band)
{
    CImageLockPixelGuard<CImage16> lock(&band);
    if (band.Width() != width || !Rows(file, reinterpret_cast<uint8_t*>(RowOf(band, 0)), band.Height()))
        return false;
    SwapPlane(band);
    if (compression == 3)
        for (int y = 0; y < band.Height(); ++y) {
            uint16_t* r = RowOf(band, y);
            for (int x = 1; x < band.Width(); ++x)
                r[x] = uint16_t(r[x] + r[x - 1]);
        }
    return true;
}

// To be called after the last band: it checks that all rows were taken and that the packed data
// ends where the plane does, which the bands alone cannot tell.
bool CPSDChannelRows::Finish(CFileSeek& file)
{
    if (row != height) return false;
    // Raw data has no end of its own to check; Rows has already held every read to the channel's
    // length.
    if (compression == 0) return true;
    if (compression == 1) return clean;
    // The stream must end here: one more byte out of it is a plane too long.
    auto* z = static_cast<z_stream*>(zip);
    while (!ended) {
        if (at == in.size()) Need(file, 1);
        const size_t given = in.size() - at;
        // The stream's end may not have been reached although all the rows are out, because its
        // closing bytes produce no output. One spare byte of room lets inflate read them and shows
        // whether another sample byte would follow.
        uint8_t spare = 0;
        z->next_out = &spare;
        z->avail_out = 1;
        z->next_in = in.data() + at;
        z->avail_in = uInt(given);
        const int rc = inflate(z, Z_NO_FLUSH);
        at = in.size() - z->avail_in;
        if (z->avail_out == 0) return false;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK || given == 0) return false;
    }
    ended = true;
    return true;
}

} // namespace vesk
