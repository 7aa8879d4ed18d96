/*
 * Reads and writes still and animated PNG files chunk by chunk, with zlib for the pixel data. The
 * decoder is opened on a file and then called once per chunk: it gathers compressed data until a
 * chunk of another kind follows, then draws the frame onto a canvas, hands it out and applies the
 * frame's disposal. Memory is charged to an optional budget on the way. The encoder appends frames
 * to a temporary file and rewrites the frame count after each further one, and Close puts the file
 * in place. A separate chunk walk answers questions about a file without decoding pixels.
 */
#include "formats/codec/apng.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "engine/base/dovid.h"
#include "engine/base/open_memory.h"
#include "formats/codec/png_chunk_internal.h"
#include "formats/native/safe_save.h"
#include "vesk/blend/blt_info.h"

namespace vesk {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPiece = 8192;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t Be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void PutBe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    NPngPutChunk(out, type, data.data(), uint32_t(data.size()));
}

void PutHeader(std::vector<uint8_t>& out, int w, int h)
{
    std::vector<uint8_t> d;
    NPngPutBe32(d, uint32_t(w));
    NPngPutBe32(d, uint32_t(h));
    // Eight bits per sample, colour type 6 (RGBA), then zlib compression, the standard filters and
    // no interlacing. These complete the 13 bytes of an IHDR, and DeflateRows packs its rows in
    // just this layout.
    d.insert(d.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", d);
}

void PutAnimationControl(std::vector<uint8_t>& out, uint32_t frames, uint32_t plays)
{
    std::vector<uint8_t> d;
    NPngPutBe32(d, frames);
    NPngPutBe32(d, plays);
    PutChunk(out, "acTL", d);
}

// The sum of the bytes of a filtered row taken as signed values, the measure by which a row's filter is
// chosen: the smaller, the better the row tends to compress.
uint32_t SignedSum(const uint8_t* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // A byte of 255 counts as -1 and adds 1; 128 counts as -128 and adds 128, since the value
        // is widened to int before it is negated.
        const int v = int8_t(p[i]);
        sum += uint32_t(v < 0 ? -v : v);
    }
    return sum;
}

// The PNG filters of one row of 4-byte pixels, each into its own buffer after its filter byte; the filter
// whose bytes have the smallest signed sum is chosen, the heuristic of the reference library. Returns the
// buffer to compress.
const uint8_t* FilterRow(const uint8_t* raw, const uint8_t* prev, size_t n, std::vector<uint8_t> (&f)[5])
{
    NPngFilterRow(raw, prev, n, 4, f[1].data() + 1, f[2].data() + 1, f[3].data() + 1, f[4].data() + 1);
    int best = 0;
    // The unfiltered row is measured where it lies and copied behind its filter byte only if it
    // wins. The comparison below is strict, so on equal sums the lower filter number stays.
    uint32_t bestSum = SignedSum(raw, n);
    for (int k = 1; k < 5; ++k) {
        const uint32_t sum = SignedSum(f[k].data() + 1, n);
        if (sum < bestSum) best = k, bestSum = sum;
    }
    if (best == 0) {
        std::memcpy(f[0].data() + 1, raw, n);
        return f[0].data();
    }
    return f[best].data();
}

// The zlib stream of the rectangle's rows, each a filter byte and the filtered R, G, B, A bytes per pixel.
bool DeflateRows(const CImage32& image, const NRECT& r, std::vector<uint8_t>& out)
{
    out.clear();
    // The sums are formed in 64 bits, so a large offset plus a large width cannot wrap round and
    // pass the test against the image's size.
    if (r.width < 1 || r.height < 1 || r.x < 0 || r.y < 0 || r.x + int64_t(r.width) > image.Width() ||
        r.y + int64_t(r.height) > image.Height())
        return false;
    z_stream z{};
    // Filtered rows take zlib longer to pack than raw ones: level 5 keeps a still as fast to write as raw
    // rows at the default level were, and within a few percent of the default level's size.
    if (deflateInit(&z, 5) != Z_OK) return false;
    const size_t n = size_t(r.width) * 4;
    const size_t rowBytes = n + 1;
    // PNG filters take the row above the first one as zeros, so prev has to start out cleared.
    std::vector<uint8_t> raw(n), prev(n, 0);
    std::vector<uint8_t> filtered[5];
    for (int k = 0; k < 5; ++k) {
        filtered[k].resize(rowBytes);
        // The filter byte is set once for each buffer; FilterRow writes only behind it.
        filtered[k][0] = uint8_t(k);
    }
    // Only a starting size: room for two packed rows or 64 KB, whichever is more. The loop below
    // doubles it when less than 4096 bytes are left.
    out.resize(std::max<size_t>(1 << 16, deflateBound(&z, uLong(rowBytes)) * 2));
    size_t used = 0;
    bool ok = true;
    for (int y = 0; y < r.height && ok; ++y) {
        const TBpp32* src = image.PixelAddressNC(0, r.y + y) + r.x;
        uint8_t* d = raw.data();
        for (int x = 0; x < r.width; ++x, d += 4) {
            const TBpp32 c = src[x];
            d[0] = c.r;
            d[1] = c.g;
            d[2] = c.b;
            d[3] = c.a;
        }
        const uint8_t* row = FilterRow(raw.data(), prev.data(), n, filtered);
        // The row just read becomes the previous one. The pointer from FilterRow stays good across
        // the swap because it leads into one of the filtered buffers, never into raw.
        raw.swap(prev);
        z.next_in = const_cast<uint8_t*>(row);
        z.avail_in = uInt(rowBytes);
        const int flush = y + 1 == r.height ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            if (out.size() - used < 4096) out.resize(out.size() * 2);
            z.next_out = out.data() + used;
            // zlib counts its room in a uInt, so a very large buffer is offered in portions of at
            // most 1 GB.
            const size_t room = std::min<size_t>(out.size() - used, 1u << 30);
            z.avail_out = uInt(room);
            const int ret = deflate(&z, flush);
            used += room - z.avail_out;
            if (ret == Z_STREAM_END) break;
            // Z_BUF_ERROR only says that this call could make no progress, which happens when the
            // call before it used the input and the output room up together. It is therefore no
            // failure.
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            // The row is finished when its input is consumed and output room is left over. With no
            // room left zlib may still hold bytes back, so the loop goes round again. The last row
            // ends at Z_STREAM_END instead.
            if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out != 0) break;
        }
    }
    deflateEnd(&z);
    out.resize(ok ? used : 0);
    return ok;
}

// fcTL, then the compressed data in pieces of at most 8192 bytes: IDAT for the first frame, fdAT with
// their sequence numbers after it.
bool PutFrame(std::vector<uint8_t>& out, const CImage32& image, const NRECT& r, int delayNum,
              uint32_t delayDen, uint32_t& sequence, bool first)
{
    std::vector<uint8_t> d;
    // Frame controls and fdAT pieces draw on one counter, while IDAT carries no number. If the
    // first frame took 0 and the second packs to 20000 bytes, the second has its control numbered
    // 1 and then pieces of 8192, 8192 and 3616 bytes numbered 2, 3 and 4.
    NPngPutBe32(d, sequence++);
    NPngPutBe32(d, uint32_t(r.width));
    NPngPutBe32(d, uint32_t(r.height));
    NPngPutBe32(d, uint32_t(r.x));
    NPngPutBe32(d, uint32_t(r.y));
    PutBe16(d, uint32_t(delayNum));
    PutBe16(d, delayDen);
    d.push_back(0); // dispose: none
    d.push_back(0); // blend: source
    PutChunk(out, "fcTL", d);
    std::vector<uint8_t> packed;
    // The control chunk is already in out at this point and its number is used up, so false means
    // a frame without data, not an untouched buffer.
    if (!DeflateRows(image, r, packed)) return false;
    for (size_t at = 0; at < packed.size(); at += kPiece) {
        const uint32_t piece = uint32_t(std::min<size_t>(kPiece, packed.size() - at));
        if (first) {
            NPngPutChunk(out, "IDAT", packed.data() + at, piece);
        } else {
            uint8_t seq[4] = {uint8_t(sequence >> 24), uint8_t(sequence >> 16), uint8_t(sequence >> 8),
                              uint8_t(sequence)};
            ++sequence;
            NPngPutChunk(out, "fdAT", seq, 4, packed.data() + at, piece);
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Chunk helpers

bool CApng::CheckPngHeader(const uint8_t* bytes)
{
    return std::memcmp(bytes, kSignature, 8) == 0;
}

void CApng::SetPngHeader(uint8_t* bytes)
{
    std::memcpy(bytes, kSignature, 8);
}

bool CApng::CheckChunkType(const uint8_t* bytes, const char* type)
{
    return std::memcmp(bytes, type, 4) == 0;
}

void CApng::SetChunkType(uint8_t* bytes, const char* type)
{
    std::memcpy(bytes, type, 4);
}

// bytes must lead to the four letters of the type, which need no terminator. A type outside the
// table gives kChunkOther, which Decode passes over by its length.
int CApng::GetChunkType(const uint8_t* bytes)
{
    static const struct
    {
        const char* name;
        int code;
    } kTypes[] = {{"IHDR", kChunkIHDR}, {"IEND", kChunkIEND}, {"IDAT", kChunkIDAT},
                  {"tRNS", kChunktRNS}, {"iCCP", kChunkiCCP}, {"PLTE", kChunkPLTE},
                  {"acTL", kChunkacTL}, {"fcTL", kChunkfcTL}, {"fdAT", kChunkfdAT}};
    for (const auto& t : kTypes)
        if (CheckChunkType(bytes, t.name)) return t.code;
    return kChunkOther;
}

// ---------------------------------------------------------------------------------------------------------
// Reader

namespace {

// Short skips (checksums, sequence numbers) are read past: a seek would drop the stream's buffer.
bool Skip(CFileSeek& file, int64_t n)
{
    // The limit is the size of scratch, so the read below cannot run past it.
    if (n > 64) return file.Seek(n);
    uint8_t scratch[64];
    return n <= 0 || file.Read(scratch, n);
}

// Zero channels mark a pairing of colour type and depth that PNG does not permit; the callers test
// for that before they use bits.
struct TLayout
{
    int channels = 0;
    int bits = 0; // per pixel
};

// Gives the bits of one whole pixel: colour type 2 at depth 16 has 3 channels and 48 bits. A
// palette image has one channel, the index, at up to 8 bits.
TLayout LayoutOf(const CApng::TPngHeader& h)
{
    const int d = h.depth;
    switch (h.colourType) {
    case 0:
        if (d == 1 || d == 2 || d == 4 || d == 8 || d == 16) return {1, d};
        break;
    case 2:
        if (d == 8 || d == 16) return {3, 3 * d};
        break;
    case 3:
        if (d == 1 || d == 2 || d == 4 || d == 8) return {1, d};
        break;
    case 4:
        if (d == 8 || d == 16) return {2, 2 * d};
        break;
    case 6:
        if (d == 8 || d == 16) return {4, 4 * d};
        break;
    default:
        break;
    }
    return {};
}

// Undoes a row's filter in place. n excludes the filter byte, and bpp is the distance in bytes to
// the pixel on the left, at least 1. The rows must come in order, and each row is worked from left
// to right, because the bytes to the left and above must already be restored. Sums wrap at 256 as
// the filters require. Type 0 changes nothing, and neither does a type above 4, which the callers
// handle themselves.
void Unfilter(uint8_t* row, const uint8_t* prev, size_t n, int bpp, int type)
{
    switch (type) {
    case 1:
        for (size_t i = size_t(bpp); i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        break;
    case 3:
        // The first pixel has no left neighbour, which counts as zero, so the average is half the
        // byte above.
        for (size_t i = 0; i < size_t(bpp) && i < n; ++i)
            row[i] = uint8_t(row[i] + (prev[i] >> 1));
        // The two bytes are added as int, so 255 and 255 give 510 and then 255; the carry is not
        // lost before halving.
        for (size_t i = size_t(bpp); i < n; ++i)
            row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        break;
    case 4:
        // With zeros for the left and upper-left bytes the Paeth predictor comes out as the byte
        // above, so the call is spared here.
        for (size_t i = 0; i < size_t(bpp) && i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        for (size_t i = size_t(bpp); i < n; ++i)
            row[i] = uint8_t(row[i] + CApngDecoder::PaethPredictor(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    default:
        break;
    }
}

// Sample i of a row of samples of depth bits (1, 2, 4, 8 or 16; 16 gives the full value).
inline uint32_t Sample(const uint8_t* row, size_t i, int depth)
{
    switch (depth) {
    case 8:
        return row[i];
    case 16:
        return Be16(row + 2 * i);
    default: {
        // Samples are packed from the high bits down. At depth 2, sample 5 starts at bit 10, which
        // is bit 2 of byte 1: the shift is 8 - 2 - 2 = 4 and the mask is 3.
        const size_t bit = i * size_t(depth);
        return (row[bit >> 3] >> (8 - depth - int(bit & 7))) & ((1u << depth) - 1);
    }
    }
}

// One unfiltered row of pw pixels into out.
void ConvertRow(const uint8_t* raw, int pw, const CApng::TPngHeader& h, const TBpp32* palette,
                const CApng::TTransparency& key, TBpp32* out)
{
    const int d = h.depth;
    switch (h.colourType) {
    case 6:
        if (d == 8) {
            for (int x = 0; x < pw; ++x, raw += 4)
                out[x] = TBpp32(raw[2], raw[1], raw[0], raw[3]);
        } else {
            // Samples of 16 bits are stored high byte first, so the even offsets pick the high
            // bytes and the low ones are dropped.
            for (int x = 0; x < pw; ++x, raw += 8)
                out[x] = TBpp32(raw[4], raw[2], raw[0], raw[6]);
        }
        break;
    case 2: {
        // A colour key needs three 16-bit values; a shorter chunk leaves the row opaque. The key
        // is compared with the samples at full depth, before reduction to 8 bits, so a 16-bit
        // pixel that differs only in a low byte is not made transparent.
        const bool keyed = key.length >= 6;
        const uint32_t kr = Be16(key.bytes), kg = Be16(key.bytes + 2), kb = Be16(key.bytes + 4);
        const int step = d == 8 ? 3 : 6;
        for (int x = 0; x < pw; ++x, raw += step) {
            uint32_t r, g, b;
            if (d == 8) {
                r = raw[0], g = raw[1], b = raw[2];
                out[x] = TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255);
            } else {
                r = Be16(raw), g = Be16(raw + 2), b = Be16(raw + 4);
                out[x] = TBpp32(raw[4], raw[2], raw[0], 255);
            }
            if (keyed && r == kr && g == kg && b == kb) out[x].a = 0;
        }
        break;
    }
    case 4:
        if (d == 8) {
            for (int x = 0; x < pw; ++x, raw += 2)
                out[x] = TBpp32(raw[0], raw[0], raw[0], raw[1]);
        } else {
            for (int x = 0; x < pw; ++x, raw += 4)
                out[x] = TBpp32(raw[0], raw[0], raw[0], raw[2]);
        }
        break;
    case 0: {
        const bool keyed = key.length >= 2;
        const uint32_t k = Be16(key.bytes);
        const uint32_t max = (1u << d) - 1;
        for (int x = 0; x < pw; ++x) {
            const uint32_t v = Sample(raw, size_t(x), d);
            // Scales the sample range to 0 to 255: at depth 2 the values 0, 1, 2 and 3 become 0,
            // 85, 170 and 255. The key below is compared with v, not with this scaled grey.
            const uint8_t g = d == 16 ? uint8_t(v >> 8) : uint8_t(v * 255 / max);
            out[x] = TBpp32(g, g, g, keyed && v == k ? 0 : 255);
        }
        break;
    }
    case 3:
        if (d == 8) {
            // Any byte is a usable index, because Open fills the palette with opaque black and
            // PLTE and tRNS replace only the entries they hold.
            for (int x = 0; x < pw; ++x)
                out[x] = palette[raw[x]];
        } else {
            for (int x = 0; x < pw; ++x)
                out[x] = palette[Sample(raw, size_t(x), d)];
        }
        break;
    default:
        break;
    }
}

// Inflates exactly n bytes into out; false when the stream ends early or is damaged.
bool InflateExactly(z_stream& z, uint8_t* out, size_t n)
{
    // The stream keeps its place between calls, so each call carries on where the last row ended.
    // The stream may end exactly with the last byte wanted; one more call after that finds no
    // bytes and answers false. Input that runs out early gives a code other than Z_OK and fails
    // too.
    z.next_out = out;
    z.avail_out = uInt(n);
    while (z.avail_out) {
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (ret == Z_STREAM_END) return z.avail_out == 0;
        if (ret != Z_OK) return false;
    }
    return true;
}

} // namespace

// Predicts from the left (a), above (b) and upper-left (c) byte, taking the one nearest to a + b -
// c. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is returned. On
// ties a goes before b and b before c; this order is part of the format, and a change would garble
// rows.
int CApngDecoder::PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

bool CApngDecoder::DecodeFrame(int w, int h, const CApng::TPngHeader& header, std::vector<uint8_t>& data,
                               const TBpp32* palette, const CApng::TTransparency& key, CImage32* image)
{
    std::vector<uint8_t> packed;
    // Takes the compressed bytes over and leaves data empty on every way out, so the next frame
    // never starts with leftovers of this one.
    packed.swap(data);
    if (!image || w < 1 || h < 1 || !image->Resize(w, h)) return false;
    if (header.filter != 0) {
        image->Fill(TBpp32(0, 0, 0, 255));
        return false;
    }
    const TLayout layout = LayoutOf(header);
    if (!layout.channels || packed.empty() || packed.size() > UINT32_MAX) {
        image->Fill(TBpp32());
        return false;
    }
    // Pixels smaller than a byte are filtered against the byte before them, hence the lower limit
    // of 1.
    const int bpp = std::max(1, layout.bits / 8);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        image->Fill(TBpp32());
        return false;
    }
    z.next_in = packed.data();
    z.avail_in = uInt(packed.size());

    struct TPass
    {
        int x0, y0, dx, dy;
    };
    static constexpr TPass kSequential[1] = {{0, 0, 1, 1}};
    // The seven Adam7 passes as first column, first row, column step and row step. Their order is
    // that of the rows in the stream.
    static constexpr TPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const bool interlaced = header.interlace == 1;
    const TPass* passes = interlaced ? kAdam7 : kSequential;
    const int passCount = interlaced ? 7 : 1;
    const size_t maxRow = (size_t(w) * size_t(layout.bits) + 7) / 8;
    std::vector<uint8_t> cur(maxRow + 1), prev(maxRow + 1);
    std::vector<TBpp32> line(interlaced ? size_t(w) : 0);
    bool ok = true;
    for (int p = 0; p < passCount && ok; ++p) {
        const TPass& ps = passes[p];
        // A pass that starts outside the image has no rows in the stream at all, not even filter
        // bytes, so nothing may be inflated for it. At width 4 this holds for the second pass,
        // which starts in column 4.
        if (ps.x0 >= w || ps.y0 >= h) continue;
        // Rounded up, so that a started step counts. At width 10 the fourth pass starts in column
        // 2 with step 4 and has (10 - 2 + 3) / 4 = 2 pixels, in columns 2 and 6.
        const int pw = (w - ps.x0 + ps.dx - 1) / ps.dx;
        const int ph = (h - ps.y0 + ps.dy - 1) / ps.dy;
        const size_t rowBytes = (size_t(pw) * size_t(layout.bits) + 7) / 8;
        // Each pass is filtered like an image of its own, so the row above its first row is zeros
        // again.
        std::fill(prev.begin(), prev.begin() + rowBytes + 1, uint8_t(0));
        for (int j = 0; j < ph; ++j) {
            if (!InflateExactly(z, cur.data(), rowBytes + 1)) {
                ok = false;
                break;
            }
            const int type = cur[0];
            uint8_t* raw = cur.data() + 1;
            Unfilter(raw, prev.data() + 1, rowBytes, bpp, type);
            const int y = ps.y0 + j * ps.dy;
            TBpp32* target = interlaced ? line.data() : image->PixelAddressNC(0, y);
            // An unknown filter type costs only this row, which is painted opaque black; its bytes
            // still serve as the row above for the next.
            if (type > 4) {
                std::fill(target, target + pw, TBpp32(0, 0, 0, 255));
            } else {
                ConvertRow(raw, pw, header, palette, key, target);
            }
            if (interlaced) {
                TBpp32* row = image->PixelAddressNC(0, y);
                // The pixels of a pass lie side by side in line and are spread to their own
                // columns here, leaving those of the other passes alone.
                for (int i = 0; i < pw; ++i)
                    row[ps.x0 + i * ps.dx] = line[size_t(i)];
            }
            // Only now may the buffers change places: raw lies in cur and was needed until the
            // pixels were converted.
            cur.swap(prev);
        }
    }
    inflateEnd(&z);
    // A stream that fails half way leaves no partial picture: the rows already written are
    // cleared.
    if (!ok) image->Fill(TBpp32());
    return ok;
}

CApngDecoder::~CApngDecoder()
{
    Release();
}

// Gives up the pictures, the compressed data with its capacity, and what is still charged to the
// budget. Open calls it first, so a decoder can be used for one file after another.
void CApngDecoder::Release()
{
    canvas.Resize(1, 1);
    frameImage.Resize(1, 1);
    std::vector<uint8_t>().swap(data);
    Give(taken);
    dataTaken = 0;
}

// Charges bytes before they are allocated. Without a budget it agrees to any amount and leaves
// taken alone. A refusal is noted in refused, which tells a stop for lack of memory from one for a
// bad file.
bool CApngDecoder::Take(uint64_t bytes)
{
    if (!budget) return true;
    if (!budget->Take(bytes)) {
        refused = true;
        return false;
    }
    taken += bytes;
    return true;
}

void CApngDecoder::Give(uint64_t bytes)
{
    // Never gives back more than was charged. Without a budget taken stays 0, so the callers may
    // give back their amounts without asking whether one is set.
    bytes = std::min(bytes, taken);
    if (budget) budget->Give(bytes);
    taken -= bytes;
}

bool CApngDecoder::Open(const nstring& path)
{
    Release();
    refused = sinkStopped = false;
    fileSize = GetFileSize(path);
    file.Close();
    header = {};
    control = {};
    animFrames = animPlays = 0;
    data.clear();
    key = {};
    previous = CApng::kChunkOther;
    n = 0;
    hiddenDefault = true;
    damaged = broken = capped = headerSeen = defaultInAnimation = controlPending = false;
    loss = {};
    deferred = nullptr;
    fresh = false;
    producedCount = 0;
    producedBytes = 0;
    touched.SetNull();
    changed.SetNull();
    // Opaque black is what an index beyond the end of PLTE shows, and the alpha of 255 holds for
    // entries that tRNS does not reach.
    for (TBpp32& c : palette)
        c = TBpp32(0, 0, 0, 255);
    if (!file.OpenRead(path)) return false;
    uint8_t sig[8];
    if (!file.Read(sig, 8) || !CApng::CheckPngHeader(sig)) {
        file.Close();
        return false;
    }
    return true;
}

// Ends decoding for a fault or a limit, marked by broken. With the file closed, further calls of
// Decode return false at once. The ordinary ends close the file without coming here.
bool CApngDecoder::Stop()
{
    broken = true;
    file.Close();
    return false;
}

void CApngDecoder::Touch(int x, int y, int w, int h)
{
    const NRECT r(x, y, w, h);
    touched.Add(&r);
}

// Makes the canvas hold the picture it stands for. Two pieces of work are put off until here:
// copying a default image that was decoded straight into the caller's array, and clearing a new
// canvas. It must run before the canvas is read or partly drawn over. In either case the whole
// canvas counts as touched.
void CApngDecoder::Settle()
{
    if (deferred || fresh) Touch(0, 0, canvas.Width(), canvas.Height());
    if (deferred) {
        canvas.Copy(*deferred);
        deferred = nullptr;
    } else if (fresh) {
        canvas.Fill(TBpp32());
    }
    fresh = false;
}

void CApngDecoder::Produce(CImage32* image, bool* produced, int* delayNum, int* delayDen)
{
    ++producedCount;
    producedNow = true;
    // The touched area is handed over and emptied before Dispose runs, so what disposal alters is
    // counted as a change of the next frame.
    changed = touched;
    touched.SetNull();
    producedBytes += uint64_t(canvas.Width()) * uint64_t(canvas.Height()) * 4;
    // The receivers are tried in order: a slot already filled, the frame callback, the caller's
    // array, then the single image. Only the first that applies gets the frame.
    if (deferred) {
        // The frame already lies in the caller's array.
    } else if (frameSink) {
        Settle();
        if (!frameSink(canvas)) sinkStopped = true;
    } else if (sink) {
        Settle();
        CImage32* slot = sink->count < kMaxFrames ? sink->Add() : nullptr;
        if (slot) slot->Copy(canvas);
    } else if (image) {
        Settle();
        image->Copy(canvas);
    }
    if (produced) *produced = true;
    if (delayNum) *delayNum = control.delayNum;
    if (delayDen) *delayDen = control.delayDen;
}

// Runs after Produce, so the frame is handed out before its area is cleared (1) or the picture
// from before it comes back (2). With any other value the frame stays as the ground for the next.
// kept holds a picture only in the second case.
void CApngDecoder::Dispose(const CImage32& kept, int x, int y, int w, int h)
{
    if (control.dispose == 1 || control.dispose == 2) {
        Settle();
        // The picture kept before the frame differs from the canvas within the frame only.
        Touch(x, y, w, h);
    }
    if (control.dispose == 1) {
        canvas.Fill(x, y, w, h, TBpp32());
    } else if (control.dispose == 2) {
        canvas.Copy(kept);
    }
}

// Handles one chunk per call and is to be called until it answers false. A frame's data is known
// to be complete only when a chunk of another kind follows, so the frame comes out of the call
// that reads that next chunk. The call that answers false may still give a last frame, so produced
// has to be looked at then as well.
bool CApngDecoder::Decode(CImage32* image, bool* produced, int* frame, int* delayNum, int* delayDen)
{
    if (produced) *produced = false;
    producedNow = false;
    if (frame) *frame = n;
    if (!file.File()) return false;
    uint8_t head[8];
    const bool headRead = file.Read(head, 8);
    const uint32_t length = headRead ? Be32(head) : 0;
    const int type = headRead ? CApng::GetChunkType(head + 4) : CApng::kChunkOther;
    // The data and the checksum must lie within the file. A file cut inside a chunk may still have
    // finished the frame before it.
    if (!headRead || length > uint32_t(INT32_MAX) || int64_t(length) + 4 > fileSize - file.Pos()) {
        if (Ends(CApng::kChunkOther)) Complete(true, image, produced, delayNum, delayDen);
        return Stop();
    }
    // This has to come before the chunk is taken in: a following fcTL would overwrite the control
    // values that the finished frame still needs for its place, delay and disposal.
    if (Ends(type) && !Complete(false, image, produced, delayNum, delayDen)) return Stop();
    // The callback asked to stop, which is an ordinary end; broken stays unset.
    if (sinkStopped) {
        file.Close();
        return false;
    }
    if (type == CApng::kChunkIEND) {
        file.Close();
        return false;
    }
    // An empty chunk has done its part once it has ended the data before it; previous is left as
    // it is.
    if (length != 0) {
        uint8_t fixed[26];
        // Reads the part of a chunk with a fixed layout and passes over the bytes after it. The
        // length must have been checked to be at least need, since the difference is unsigned. The
        // 26 bytes of an fcTL are the longest such part.
        auto readFixed = [&](uint32_t need) {
            if (!file.Read(fixed, need)) return false;
            return length == need || file.Seek(int64_t(length - need));
        };
        switch (type) {
        case CApng::kChunkIHDR: {
            if (length < 13 || !readFixed(13)) return Stop();
            header.width = Be32(fixed);
            header.height = Be32(fixed + 4);
            header.depth = fixed[8];
            header.colourType = fixed[9];
            header.compression = fixed[10];
            header.filter = fixed[11];
            header.interlace = fixed[12];
            loss.width = header.width;
            loss.height = header.height;
            if (header.width < 1 || header.height < 1) return Stop();
            // Checked before the sizes are narrowed to int and before memory is charged for the
            // canvas.
            if (!CanvasFits(header.width, header.height)) {
                loss.tooLarge = true;
                return Stop();
            }
            if (!Take(uint64_t(header.width) * header.height * 4) ||
                !canvas.Resize(int(header.width), int(header.height)))
                return Stop();
            Touch(0, 0, int(header.width), int(header.height));
            // Cleared when first used: a default image overwrites it whole.
            deferred = nullptr;
            fresh = true;
            headerSeen = true;
            break;
        }
        case CApng::kChunkPLTE: {
            // Only whole entries count, 256 at the most. Below, just the colour bytes are written,
            // so an alpha that tRNS set earlier survives.
            const uint32_t entries = std::min<uint32_t>(length / 3, 256);
            uint8_t rgb[256 * 3];
            if (entries && !file.Read(rgb, entries * 3)) return Stop();
            for (uint32_t i = 0; i < entries; ++i) {
                palette[i].r = rgb[3 * i];
                palette[i].g = rgb[3 * i + 1];
                palette[i].b = rgb[3 * i + 2];
            }
            if (length > entries * 3 && !file.Seek(int64_t(length - entries * 3))) return Stop();
            break;
        }
        case CApng::kChunktRNS: {
            const uint32_t count = std::min<uint32_t>(length, 256);
            // The same bytes serve two purposes: as the colour key of grey and RGB images and as
            // the alphas of the first palette entries. ConvertRow uses the one that fits the
            // colour type.
            if (!file.Read(key.bytes, count)) return Stop();
            key.length = int(count);
            for (uint32_t i = 0; i < count; ++i)
                palette[i].a = key.bytes[i];
            if (length > count && !file.Seek(int64_t(length - count))) return Stop();
            break;
        }
        case CApng::kChunkIDAT:
        case CApng::kChunkfdAT: {
            if (!headerSeen) return Stop();
            uint32_t skip = 0;
            if (type == CApng::kChunkfdAT) {
                if (length < 4) return Stop();
                skip = 4;
                if (!Skip(file, 4)) return Stop();
            }
            const uint32_t piece = length - skip;
            if (piece) {
                // Charged before the buffer grows. dataTaken adds up the pieces of one frame so
                // that Complete can give them back together.
                if (!Take(piece)) return Stop();
                dataTaken += piece;
                // The pieces of a frame form one zlib stream, so they are joined in file order and
                // inflated only when the last has come.
                const size_t at = data.size();
                data.resize(at + piece);
                if (!file.Read(data.data() + at, piece)) return Stop();
            }
            break;
        }
        case CApng::kChunkacTL:
            if (length < 8 || !readFixed(8)) return Stop();
            animFrames = Be32(fixed);
            animPlays = Be32(fixed + 4);
            loss.declared = animFrames;
            break;
        case CApng::kChunkfcTL: {
            // A frame control followed by another holds no data: that frame draws nothing and shows the
            // picture before it for its time, as a frame whose data does not inflate does.
            if (controlPending && n > 0 && !producedNow) {
                // Makes Complete take the path of an animation frame although no data came. data
                // is empty, so decoding fails, the canvas stays as it is and is handed out with
                // the old control's delay. The new control is read only afterwards.
                previous = CApng::kChunkfdAT;
                if (!Complete(false, image, produced, delayNum, delayDen)) return Stop();
                if (sinkStopped) {
                    file.Close();
                    return false;
                }
            }
            if (length < 26 || !readFixed(26)) return Stop();
            control.sequence = Be32(fixed);
            control.width = Be32(fixed + 4);
            control.height = Be32(fixed + 8);
            control.x = Be32(fixed + 12);
            control.y = Be32(fixed + 16);
            control.delayNum = Be16(fixed + 20);
            control.delayDen = Be16(fixed + 22);
            control.dispose = fixed[24];
            control.blend = fixed[25];
            // A frame must lie inside the canvas.
            if (!headerSeen || control.width < 1 || control.height < 1 ||
                uint64_t(control.x) + control.width > header.width ||
                uint64_t(control.y) + control.height > header.height)
                return Stop();
            // One image is done and the first control of the file comes only now, so the default
            // image is not part of the animation. Complete then leaves n alone for the next frame,
            // and n ends as the number of animation frames: 1, 1, 2, 3 after a default image and
            // three frames.
            if (n == 1 && control.sequence == 0) hiddenDefault = false;
            // A control before the default image makes it the animation's first frame.
            if (n == 0) defaultInAnimation = true;
            controlPending = true;
            break;
        }
        default:
            if (!file.Seek(int64_t(length))) return Stop();
            break;
        }
        previous = type;
    }
    if (!Skip(file, 4)) return Stop();
    if (file.Pos() >= fileSize) {
        // A file without its end chunk still has its last frame, unless this call gave one already.
        if (Ends(CApng::kChunkOther) && !producedNow) Complete(true, image, produced, delayNum, delayDen);
        file.Close();
        return false;
    }
    return true;
}

// True when the run of data chunks before this one is over. In IDAT, IDAT, fcTL the second IDAT
// answers false and the fcTL true.
bool CApngDecoder::Ends(int type) const
{
    return (previous == CApng::kChunkfdAT && type != CApng::kChunkfdAT) ||
           (previous == CApng::kChunkIDAT && type != CApng::kChunkIDAT);
}

bool CApngDecoder::Complete(bool atEnd, CImage32* image, bool* produced, int* delayNum, int* delayDen)
{
    // Draws, hands out and disposes the frame whose data has been gathered. False means that a
    // limit or the budget ended decoding; a damaged frame still gives true, as the animation goes
    // on after it.
    const uint64_t canvasBytes = uint64_t(canvas.Width()) * uint64_t(canvas.Height()) * 4;
    // A stream holds no frames, so only the frame number's range bounds it.
    const bool roomForFrame =
        streaming && !sink ? producedCount < std::numeric_limits<int>::max()
                           : producedCount < kMaxFrames && producedBytes + canvasBytes <= kMaxFrameBytes;
    if (!roomForFrame) {
        capped = true;
        return false;
    }
    // The copy that a frame disposed to the previous picture keeps goes when this call ends.
    uint64_t keptBytes = 0;
    struct TGiveBack
    {
        CApngDecoder* decoder;
        // A reference, because keptBytes is set only later: the destructor has to see the amount
        // at the end of the call, not the 0 of now.
        const uint64_t& bytes;
        ~TGiveBack() { decoder->Give(bytes); }
    } keptBack{this, keptBytes};
    const bool fromControl = previous == CApng::kChunkfdAT || defaultInAnimation;
    const bool animated = previous == CApng::kChunkfdAT;
    // Reset so that the same data is not completed a second time; the two values above had to be
    // read from it first.
    previous = CApng::kChunkOther;
    if (animated) {
        Settle();
        CImage32 kept;
        // The copy has to be made after Settle and before anything is drawn, or it would not be
        // the picture that disposal brings back.
        if (control.dispose == 2) {
            if (!Take(canvasBytes)) return false;
            keptBytes = canvasBytes;
            kept.Copy(canvas);
        }
        const int fw = int(control.width), fh = int(control.height);
        Touch(int(control.x), int(control.y), fw, fh);
        if (header.interlace != 1) {
            // A frame whose data does not inflate draws nothing: the picture before it holds for its time.
            damaged = !DrawRows(int(control.x), int(control.y), fw, fh);
        } else {
            // Interlaced rows come pass by pass: the frame is put together in a picture of its own first.
            const uint64_t frameBytes = uint64_t(fw) * uint64_t(fh) * 4;
            if (!Take(frameBytes)) return false;
            damaged = !DecodeFrame(fw, fh, header, data, palette, key, &frameImage);
            if (!damaged) {
                if (control.blend == 0) {
                    // Blend 0 replaces the pixels with their alpha; otherwise the frame is laid
                    // over what the canvas holds.
                    canvas.Blt(int(control.x), int(control.y), &frameImage);
                } else {
                    CBltInfo<TBpp32> over(kBltNormalDA);
                    canvas.Blt(&over, int(control.x), int(control.y), &frameImage);
                }
            }
            frameImage.Resize(1, 1);
            Give(frameBytes);
        }
        Give(dataTaken);
        dataTaken = 0;
        // Data that ends with the file is a frame cut short: missing, not shown.
        if (damaged && atEnd) return true;
        Produce(image, produced, delayNum, delayDen);
        // The first animation frame after a default image outside the animation takes that image's
        // place in the count, once only.
        if (n == 1 && !hiddenDefault) {
            hiddenDefault = true;
        } else {
            ++n;
        }
        Dispose(kept, int(control.x), int(control.y), int(control.width), int(control.height));
    } else {
        CImage32 kept;
        if (control.dispose == 2) {
            if (!Take(canvasBytes)) return false;
            keptBytes = canvasBytes;
            Settle();
            kept.Copy(canvas);
        }
        // The default image covers the canvas. Read into an array, it is decoded straight into its slot,
        // which stands for the canvas until a later frame needs it.
        CImage32* slot = !atEnd && sink && sink->count < kMaxFrames ? sink->Add() : nullptr;
        // The image about to be decoded covers everything, so neither a pending clearing nor an
        // earlier slot has to be carried out first.
        deferred = nullptr;
        fresh = false;
        Touch(0, 0, int(header.width), int(header.height));
        damaged = !DecodeFrame(int(header.width), int(header.height), header, data, palette, key,
                               slot ? slot : &canvas);
        Give(dataTaken);
        dataTaken = 0;
        // No slot is added at the end of the file, so a default image cut short leaves no blank
        // entry in the array.
        if (damaged && atEnd) return true;
        // Set only after decoding. If there is no slot the image lies in the canvas, and Produce
        // passes it on from there.
        deferred = slot;
        Produce(image, produced, delayNum, delayDen);
        ++n;
        Dispose(kept, int(control.x), int(control.y), int(header.width), int(header.height));
    }
    if (fromControl) {
        controlPending = false;
        // Only frames of the animation are counted, beginning with 1, so a damaged third frame is
        // listed as 3. The list stops growing at kListed entries while damagedCount goes on.
        ++loss.read;
        if (damaged) {
            ++loss.damagedCount;
            if (loss.damaged.size() < TApngLoss::kListed) loss.damaged.push_back(loss.read);
        }
    }
    return true;
}

// Draws a frame that is not interlaced straight into the canvas, row by row, without a picture of
// its own. The rectangle must lie inside the canvas, which Decode checks when it reads the
// control. The gathered data is used up whatever the result.
bool CApngDecoder::DrawRows(int x, int y, int w, int h)
{
    std::vector<uint8_t> packed;
    packed.swap(data);
    const TLayout layout = LayoutOf(header);
    if (header.filter != 0 || !layout.channels || packed.empty() || packed.size() > UINT32_MAX) return false;
    const size_t rowBytes = (size_t(w) * size_t(layout.bits) + 7) / 8;
    const int bpp = std::max(1, layout.bits / 8);
    const bool over = control.blend != 0;
    // The data is checked whole before the first row is drawn: a frame that does not inflate must leave
    // the canvas as it was, and a second inflation costs far less than a picture of the frame.
    const auto pass = [&](bool draw) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return false;
        z.next_in = packed.data();
        z.avail_in = uInt(packed.size());
        std::vector<uint8_t> cur(rowBytes + 1), prev(rowBytes + 1, 0);
        CImage32 line;
        // A row buffer is needed only when rows are blended; replacing rows are converted in place
        // in the canvas.
        bool ok = !draw || !over || (line.Resize(w, 1) && line.Width() == w);
        const CBltInfo<TBpp32> blend(kBltNormalDA);
        for (int j = 0; j < h && ok; ++j) {
            if (!InflateExactly(z, cur.data(), rowBytes + 1)) {
                ok = false;
                break;
            }
            // The checking pass only inflates: filters and pixels cannot fail, so the number of
            // bytes is all that matters.
            if (!draw) continue;
            const int type = cur[0];
            uint8_t* raw = cur.data() + 1;
            Unfilter(raw, prev.data() + 1, rowBytes, bpp, type);
            TBpp32* target = over ? line.PixelAddressNC(0, 0) : canvas.PixelAddressNC(x, y + j);
            if (type > 4) {
                std::fill(target, target + w, TBpp32(0, 0, 0, 255));
            } else {
                ConvertRow(raw, w, header, palette, key, target);
            }
            if (over) canvas.Blt(&blend, x, y + j, &line);
            cur.swap(prev);
        }
        inflateEnd(&z);
        return ok;
    };
    return pass(false) && pass(true);
}

bool CApngDecoder::Decode(const nstring& path, class_array<CImage32, kMaxFrames>* frames)
{
    if (!Open(path)) return false;
    // With sink set, Produce adds each frame to the array, so the loop passes no image. True means
    // that the file opened with a PNG signature; how far decoding got is left in broken, capped,
    // refused and loss.
    sink = frames;
    bool produced = false;
    int frame = 0, num = 0, den = 0;
    while (Decode(nullptr, &produced, &frame, &num, &den)) {
    }
    // Dropped without Settle, which spares a copy of the whole picture and leaves no pointer into
    // the caller's array behind.
    deferred = nullptr; // the canvas is not needed any more
    sink = nullptr;
    return true;
}

namespace {

// Walks the chunks of a PNG file: visit(type, the first bytes of its data (at most 26), length) for each
// until the visit answers false. Answers false for a file without the signature.
template <class TVisit> bool WalkChunks(const nstring& path, TVisit visit)
{
    const int64_t size = GetFileSize(path);
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t sig[8];
    if (!file.Read(sig, 8) || !CApng::CheckPngHeader(sig)) return false;
    uint8_t head[8], body[26];
    while (file.Pos() + 8 <= size && file.Read(head, 8)) {
        const uint32_t length = Be32(head);
        if (int64_t(length) + 4 > size - file.Pos()) break;
        const int type = CApng::GetChunkType(head + 4);
        const uint32_t take = std::min<uint32_t>(length, sizeof body);
        // Only take bytes of body belong to this chunk; beyond them lie bytes of earlier chunks or
        // none at all. A visit therefore has to test the length before it reads a field.
        if (take && !file.Read(body, take)) break;
        if (!visit(type, body, length)) return true;
        // Passes the rest of the data and the four bytes of the checksum.
        if (!file.Seek(int64_t(length - take) + 4)) break;
        if (type == CApng::kChunkIEND) break;
    }
    return true;
}

} // namespace

bool CApngDecoder::CanvasFits(int64_t w, int64_t h)
{
    const int64_t side = CDovid::kMaxResolution;
    // The tests run from left to right, so the product is formed only from positive sides within
    // kMaxResolution. The factor 4 is the size of a pixel in bytes.
    return w >= 1 && h >= 1 && w <= side && h <= side && uint64_t(w) * uint64_t(h) * 4 <= kMaxFrameBytes;
}

bool CApngDecoder::IsAPNG(const nstring& path, int* width, int* height, int* frames, int* plays)
{
    bool animated = false;
    WalkChunks(path, [&](int type, const uint8_t* d, uint32_t length) {
        if (type == CApng::kChunkIHDR && length >= 8) {
            if (width) *width = int(Be32(d));
            if (height) *height = int(Be32(d + 4));
        } else if (type == CApng::kChunkacTL && length >= 8) {
            if (frames) *frames = int(Be32(d));
            if (plays) *plays = int(Be32(d + 4));
            animated = true;
            // The walk ends at acTL, which comes after IHDR, so the size is known by then. For a
            // still image the size may be filled in although the answer is false.
            return false;
        }
        return true;
    });
    return animated;
}

bool CApngDecoder::IsAPNG(const nstring& path)
{
    return IsAPNG(path, nullptr, nullptr, nullptr, nullptr);
}

double CApngDecoder::TotalSec(const nstring& path)
{
    double total = 0;
    // A denominator of 0 stands for 100, as the format lays down: 5 over 0 adds 0.05 seconds, 3
    // over 24 adds 0.125. A file that is no animation gives 0.
    ForEachDelay(path, [&total](int num, int den) { total += double(num) / double(den ? den : 100); });
    return total;
}

bool CApngDecoder::ForEachDelay(const nstring& path, const std::function<void(int num, int den)>& visit)
{
    // The file is walked twice: the first time to find out whether it is an animation, so that
    // visit is not called at all for a still image.
    if (!IsAPNG(path)) return false;
    WalkChunks(path, [&](int type, const uint8_t* d, uint32_t length) {
        if (type == CApng::kChunkfcTL && length >= 26) visit(Be16(d + 20), Be16(d + 22));
        return true;
    });
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writer

CApngEncoder::CApngEncoder() = default;

CApngEncoder::~CApngEncoder()
{
    // An encoder that goes out of use while a file is open finishes that file, exactly as an
    // explicit Close does.
    Close();
}

void CApngEncoder::Initialize()
{
    state = 0;
    delayDen = 24;
    frames = sequence = 0;
    controlPos = 0;
    failed = false;
}

bool CApngEncoder::Open(const nstring& target, uint32_t den, uint32_t playCount)
{
    // A file still open is finished first; Initialize resets the counts and the failure mark that
    // Close needs for it.
    Close();
    Initialize();
    path = target;
    delayDen = den;
    plays = playCount;
    auto made = std::make_unique<CSafeSave>();
    if (!made->Begin(target)) return false;
    if (!file.OpenWrite(made->Temp()) || !file.Write(kSignature, 8)) {
        file.Close();
        return false; // the temporary goes with the save
    }
    // Handed over only once the file is open and has its signature. Add and Close both test save,
    // so after a failed Open they do nothing.
    save = std::move(made);
    state = 1;
    return true;
}

bool CApngEncoder::WriteBytes(const std::vector<uint8_t>& bytes)
{
    // A failure sticks: later writes cannot clear it, Add refuses further frames, and Close passes
    // it on to Commit.
    if (!file.Write(bytes.data(), int64_t(bytes.size()))) failed = true;
    return !failed;
}

bool CApngEncoder::Add(const CImage32& image, int delayNum)
{
    return Add(image, NRECT(0, 0, image.Width(), image.Height()), delayNum);
}

bool CApngEncoder::Add(const CImage32& image, const NRECT& rect, int delayNum)
{
    if (state != 1 || !save || !file.File() || failed) return false;
    std::vector<uint8_t> out;
    const bool first = frames == 0;
    if (first) {
        PutHeader(out, image.Width(), image.Height());
        // The place of the acTL chunk, kept so that its count can be rewritten. After the 8 bytes
        // of the signature and the 25 of the IHDR chunk it is 33.
        controlPos = file.Pos() + int64_t(out.size());
        PutAnimationControl(out, 1, plays);
    }
    // A rectangle that does not fit keeps its control chunk without data, as a failed compression does.
    PutFrame(out, image, rect, delayNum, delayDen, sequence, first);
    if (!WriteBytes(out)) return false;
    ++frames;
    if (!first) {
        // The declared count follows every frame, so a recording cut short still plays what it holds.
        const int64_t end = file.Pos();
        std::vector<uint8_t> control;
        PutAnimationControl(control, frames, plays);
        // Seek moves onward from the current place, so each jump starts from the beginning of the
        // file. The new chunk is as long as the old one and covers it exactly. Without the way
        // back to end, the next frame would overwrite the first.
        if (!file.SeekSet() || !file.Seek(controlPos) || !WriteBytes(control) || !file.SeekSet() ||
            !file.Seek(end))
            failed = true;
    }
    return !failed && !file.WriteFailed();
}

bool CApngEncoder::Encode(uint8_t** out, uint64_t* size, const CImage32& image, const NRECT& rect)
{
    // Both results are set before anything can fail. On success the caller owns the buffer and
    // releases it with free; it holds a bare zlib stream of filtered rows, without PNG chunks.
    if (out) *out = nullptr;
    if (size) *size = 0;
    std::vector<uint8_t> packed;
    if (!out || !DeflateRows(image, rect, packed)) return false;
    *out = static_cast<uint8_t*>(std::malloc(packed.empty() ? 1 : packed.size()));
    if (!*out) return false;
    std::memcpy(*out, packed.data(), packed.size());
    if (size) *size = packed.size();
    return true;
}

bool CApngEncoder::Close()
{
    if (!save) return false;
    if (frames > 0) {
        std::vector<uint8_t> end;
        NPngPutChunk(end, "IEND", nullptr, 0);
        WriteBytes(end);
    }
    // The file has to be closed before Commit, which puts the finished temporary in the target's
    // place.
    file.Close();
    const bool landed = save->Commit(!failed && !file.WriteFailed());
    // Without a save the encoder counts as closed: a second Close answers false and does nothing.
    save.reset();
    return landed;
}

bool CApngEncoder::EncodePng(const CImage32& image, std::vector<uint8_t>& out)
{
    // out is replaced, not extended. When false is returned it holds only the beginning of a file.
    out.assign(kSignature, kSignature + 8);
    if (image.Width() < 1 || image.Height() < 1) return false;
    PutHeader(out, image.Width(), image.Height());
    PutAnimationControl(out, 1, 0);
    uint32_t sequence = 0;
    if (!PutFrame(out, image, NRECT(0, 0, image.Width(), image.Height()), 1, 1, sequence, true)) return false;
    NPngPutChunk(out, "IEND", nullptr, 0);
    return true;
}

bool CApngEncoder::SavePng(const nstring& target, const CImage32& image)
{
    CApngEncoder encoder;
    if (!encoder.Open(target, 1, 0)) return false;
    const bool added = encoder.Add(image, 1);
    // Close stands first so that it runs even when the image could not be added; otherwise the
    // result of Add would skip it.
    return encoder.Close() && added;
}

} // namespace vesk
