/*
 * Encodes RGBA frames as an animated GIF held as a linked list of blocks, the header first and
 * then one block a frame. A frame is cooked, each pixel dithered into a short colour key, at
 * falling bit depths until fewer than 256 keys are in use; those keys become its palette and the
 * indices are LZW-compressed. The state keeps the last frame's keys, so unchanged pixels can be
 * left transparent and a changed rectangle cooked alone. Calls run begin, frames, end; the file
 * variants write blocks out on the way. Running out of memory releases the state.
 */
#include "formats/codec/gif_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vesk/core/simd.h"

#if VESK_SIMD_AVX2
#include <immintrin.h>
#endif

// Pixels with alpha below this turn transparent, so 0 hides none.
int msf_gif_alpha_threshold = 0;
// Copied into the header by msf_gif_begin, so a later change does not reach a stream already
// begun. In the GIF looping extension 0 means repeat without end.
uint16_t msf_gif_repeat_count = 0;

namespace {

// Bits of red, green and blue at each depth from 0 to 16; the three add up to the depth. Depth 8
// gives 3, 3, 2 and depth 16 gives 5, 6, 5.
constexpr int kRBits[17] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
constexpr int kGBits[17] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6};
constexpr int kBBits[17] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};
constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// One more than 2^16, for the transparent key that follows the colour keys at depth 16.
constexpr size_t kTableBytes = 65537;
constexpr size_t kLzwEntries = 4096 * 256;

int Bits(uint32_t n)
{
    // The count of leading zeros is undefined for 0, so 0 is taken as one bit. 255 gives 8 and 256
    // gives 9.
    return n == 0 ? 1 : 32 - __builtin_clz(n);
}

// (255 - (2^(8 - c) - 1)) / 255 x 257 in single precision, truncated.
int Multiplier(int c)
{
    // Leaves room for the dither added on top. For 5 bits the result is 249, so full strength is
    // 255 x 249 = 63495, and the largest dither step, 61440 >> 5 = 1920, brings it to 65415, still
    // within 16 bits.
    const float scaled = float(255 - ((1 << (8 - c)) - 1)) / 255.0f;
    return int(scaled * 257.0f);
}

msf_gif_block* NewBlock(size_t bytes)
{
    // Header and bytes share one allocation, so a single free releases a block and Emit can shrink
    // it with realloc. The bytes are not initialised.
    auto* b = static_cast<msf_gif_block*>(std::malloc(sizeof(msf_gif_block) + bytes));
    if (b) {
        b->next = nullptr;
        b->numBytes = bytes;
    }
    return b;
}

void Append(msf_gif_state* s, msf_gif_block* b)
{
    if (s->listTail)
        s->listTail->next = b;
    else
        s->listHead = b;
    s->listTail = b;
}

struct TCook
{
    int r, g, b;
    int mr, mg, mb;
    uint32_t transparent;
};

// One row of keys, the formula as it is written.
void CookRowPlain(const uint8_t* row, int width, int y, const TCook& c, uint32_t* keys, int threshold)
{
    // A key holds red in its lowest bits, then green, then blue. Each scaled channel is 16 bits
    // wide and is shifted until its leading bits are in place, and the mask drops those that spill
    // below. At depth 15 without dither, green 255 gives 63495 >> 6 = 992, which is 31 << 5.
    const int gShift = 16 - c.r - c.g, bShift = 16 - c.r - c.g - c.b;
    const uint32_t gMask = ((1u << c.g) - 1) << c.r, bMask = ((1u << c.b) - 1) << (c.r + c.g);
    for (int x = 0; x < width; ++x, row += 4) {
        if (row[3] < threshold) {
            keys[x] = c.transparent;
            continue;
        }
        const int k = kDither[y & 3][x & 3] * 4096;
        const uint32_t red = uint32_t(std::min(65535, row[0] * c.mr + (k >> c.r))) >> (16 - c.r);
        const uint32_t green = (uint32_t(std::min(65535, row[1] * c.mg + (k >> c.g))) >> gShift) & gMask;
        const uint32_t blue = (uint32_t(std::min(65535, row[2] * c.mb + (k >> c.b))) >> bShift) & bMask;
        keys[x] = red | green | blue;
    }
}

#if VESK_SIMD_AVX2
// Four pixels at a time; the keys equal those of the plain row.
__attribute__((target("avx2"))) void CookRowVector(const uint8_t* row, int width, int y, const TCook& c,
                                                   uint32_t* keys, int threshold)
{
    const int gShift = 16 - c.r - c.g, bShift = 16 - c.r - c.g - c.b;
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i top = _mm_set1_epi32(65535);
    const __m128i mr = _mm_set1_epi32(c.mr), mg = _mm_set1_epi32(c.mg), mb = _mm_set1_epi32(c.mb);
    const __m128i dither = _mm_setr_epi32(kDither[y & 3][0] * 4096, kDither[y & 3][1] * 4096,
                                          kDither[y & 3][2] * 4096, kDither[y & 3][3] * 4096);
    const __m128i kr = _mm_srl_epi32(dither, _mm_cvtsi32_si128(c.r));
    const __m128i kg = _mm_srl_epi32(dither, _mm_cvtsi32_si128(c.g));
    const __m128i kb = _mm_srl_epi32(dither, _mm_cvtsi32_si128(c.b));
    const __m128i sr = _mm_cvtsi32_si128(16 - c.r), sg = _mm_cvtsi32_si128(gShift),
                  sb = _mm_cvtsi32_si128(bShift);
    const __m128i gMask = _mm_set1_epi32(int(((1u << c.g) - 1) << c.r));
    const __m128i bMask = _mm_set1_epi32(int(((1u << c.b) - 1) << (c.r + c.g)));
    const __m128i limit = _mm_set1_epi32(threshold);
    const __m128i clear = _mm_set1_epi32(int(c.transparent));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i red = _mm_and_si128(px, byteMask);
        const __m128i green = _mm_and_si128(_mm_srli_epi32(px, 8), byteMask);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(px, 16), byteMask);
        const __m128i alpha = _mm_srli_epi32(px, 24);
        const __m128i kR = _mm_srl_epi32(_mm_min_epi32(_mm_add_epi32(_mm_mullo_epi32(red, mr), kr), top), sr);
        const __m128i kG = _mm_and_si128(
            _mm_srl_epi32(_mm_min_epi32(_mm_add_epi32(_mm_mullo_epi32(green, mg), kg), top), sg), gMask);
        const __m128i kB = _mm_and_si128(
            _mm_srl_epi32(_mm_min_epi32(_mm_add_epi32(_mm_mullo_epi32(blue, mb), kb), top), sb), bMask);
        const __m128i key = _mm_or_si128(kR, _mm_or_si128(kG, kB));
        const __m128i hidden = _mm_cmplt_epi32(alpha, limit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + x), _mm_blendv_epi8(key, clear, hidden));
    }
    // x is a multiple of 4 here, so the plain row, counting from 0 again, starts at the right
    // dither column.
    if (x < width) CookRowPlain(row + 4 * x, width - x, y, c, keys + x, threshold);
}
#endif

// The bit split, multipliers and transparent key of depth d.
TCook CookOf(int d)
{
    TCook c;
    c.r = kRBits[d];
    c.g = kGBits[d];
    c.b = kBBits[d];
    c.mr = Multiplier(c.r);
    c.mg = Multiplier(c.g);
    c.mb = Multiplier(c.b);
    c.transparent = 1u << d;
    return c;
}

// The keys of width pixels of row y, starting at a column that is a multiple of 4 (the dither's phase).
void CookRow(const uint8_t* row, int width, int y, const TCook& c, uint32_t* keys, int threshold, bool vector)
{
#if VESK_SIMD_AVX2
    // The flag must come from NSimdAvx2, since the vector row executes AVX2 instructions.
    if (vector) {
        CookRowVector(row, width, y, c, keys, threshold);
        return;
    }
#else
    (void)vector;
#endif
    CookRowPlain(row, width, y, c, keys, threshold);
}

// The keys of the frame at depth d into the current frame; answers the number of used keys below 2^d.
int Cook(msf_gif_state* s, const uint8_t* pixels, int pitch, int d)
{
    const TCook c = CookOf(d);
    uint32_t* counts = s->keyPixels;
    // Covers the colour keys and the transparent one after them. The counts outlive the call:
    // msf_gif_frame_rect adjusts them in place for the next frame.
    std::memset(counts, 0, (size_t(c.transparent) + 1) * sizeof(uint32_t));
    const int threshold = msf_gif_alpha_threshold;
    const bool vector = vesk::NSimdAvx2();
    const int w = s->width;
    uint32_t* keys = s->currentFrame.pixels;
    for (int y = 0; y < s->height; ++y) {
        uint32_t* out = keys + size_t(y) * size_t(w);
        CookRow(pixels + std::ptrdiff_t(y) * pitch, w, y, c, out, threshold, vector);
        for (int x = 0; x < w; ++x)
            ++counts[out[x]];
    }
    // The used-key table from the counts, and the number of used keys below 2^d.
    int count = 0;
    for (uint32_t j = 0; j < c.transparent; ++j) {
        s->used[j] = counts[j] != 0;
        count += s->used[j];
    }
    s->used[c.transparent] = counts[c.transparent] != 0;
    s->currentFrame.depth = d;
    s->currentFrame.count = count;
    s->currentFrame.rbits = c.r;
    s->currentFrame.gbits = c.g;
    s->currentFrame.bbits = c.b;
    return count;
}

// LSB-first codes into sub-blocks of 255 data bytes behind their length byte.
struct TBitWriter
{
    uint8_t* start; // the current sub-block's length byte
    uint32_t pos;   // bits from start

    void Put(uint32_t code, int width)
    {
        // pos starts at 8, past the length byte. A code of up to 12 bits shifted by up to 7 spans
        // at most three bytes, and it is ORed in, so the bytes ahead must already be zero.
        const uint32_t at = pos >> 3;
        const uint32_t shifted = code << (pos & 7);
        start[at] |= uint8_t(shifted);
        start[at + 1] |= uint8_t(shifted >> 8);
        start[at + 2] |= uint8_t(shifted >> 16);
        pos += uint32_t(width);
        // A sub-block is full at 256 bytes, 2048 bits. What spilled over lies where the next
        // length byte belongs, so it moves up by one byte, the higher one first. Position 2057
        // becomes 17: the 8 bits of the length byte and 9 spilled ones.
        if (pos >= 2048) {
            pos -= 2040;
            start += 256;
            start[2] = start[1];
            start[1] = start[0];
            start[0] = 255;
            std::memset(start + 3, 0, 256);
        }
    }
};

} // namespace

void msf_gif_free_state(msf_gif_state* s)
{
    if (!s) return;
    std::free(s->previousFrame.pixels);
    std::free(s->currentFrame.pixels);
    std::free(s->lzwMem);
    std::free(s->tlb);
    std::free(s->used);
    std::free(s->keyPixels);
    // Cleared pointers make a second release harmless, and the null listHead is how the frame and
    // end calls recognise a released state. The state struct itself is not freed.
    s->previousFrame.pixels = s->currentFrame.pixels = nullptr;
    s->lzwMem = nullptr;
    s->tlb = s->used = nullptr;
    s->keyPixels = nullptr;
    for (msf_gif_block* b = s->listHead; b;) {
        msf_gif_block* next = b->next;
        std::free(b);
        b = next;
    }
    s->listHead = s->listTail = nullptr;
}

int msf_gif_begin(msf_gif_state* s, int width, int height)
{
    if (!s) return 0;
    // Sides must fit the header's 16-bit fields, and their product must stay below 2^28: 16384 x
    // 16384 is refused, as 2^28 / 16384 is 16384. The null listHead makes later frame calls refuse
    // too.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || width >= (1 << 28) / height) {
        s->listHead = nullptr;
        return 0;
    }
    // Earlier contents are overwritten and not freed, so a state that still holds a stream must be
    // ended or released first.
    s->previousFrame = {};
    s->currentFrame = {};
    s->width = width;
    s->height = height;
    s->framesSubmitted = 0;
    s->listHead = s->listTail = nullptr;
    const size_t keys = size_t(width) * size_t(height) * 4;
    s->lzwMem = static_cast<int16_t*>(std::malloc(kLzwEntries * sizeof(int16_t)));
    s->tlb = static_cast<uint8_t*>(std::malloc(kTableBytes));
    s->used = static_cast<uint8_t*>(std::malloc(kTableBytes));
    s->keyPixels = static_cast<uint32_t*>(std::malloc(kTableBytes * sizeof(uint32_t)));
    s->previousFrame.pixels = static_cast<uint32_t*>(std::malloc(keys));
    s->currentFrame.pixels = static_cast<uint32_t*>(std::malloc(keys));
    msf_gif_block* header = NewBlock(32);
    if (header) Append(s, header);
    if (!s->lzwMem || !s->tlb || !s->used || !s->keyPixels || !s->previousFrame.pixels ||
        !s->currentFrame.pixels || !header) {
        msf_gif_free_state(s);
        return 0;
    }
    uint8_t* h = header->Bytes();
    std::memcpy(h, "GIF89a", 6);
    h[6] = uint8_t(width), h[7] = uint8_t(width >> 8);
    h[8] = uint8_t(height), h[9] = uint8_t(height >> 8);
    // No global colour table is declared, as each frame carries its own. The looping extension
    // that follows fills the block to its 32 bytes.
    h[10] = 0x70, h[11] = 0, h[12] = 0;
    h[13] = 0x21, h[14] = 0xFF, h[15] = 0x0B;
    std::memcpy(h + 16, "NETSCAPE2.0", 11);
    h[27] = 0x03, h[28] = 0x01;
    h[29] = uint8_t(msf_gif_repeat_count), h[30] = uint8_t(msf_gif_repeat_count >> 8);
    h[31] = 0;
    return 1;
}

namespace {

// The depth the last frame settled on, raised by what its colour count leaves room for, within maxBitDepth
// (clamped to 1 ... 16).
int StartDepth(const msf_gif_state* s, int maxBitDepth)
{
    const msf_gif_cooked& prev = s->previousFrame;
    // A last frame of depth 12 with 80 colours allows 12 + 160 / 80 = 14, while one with 200
    // colours adds nothing. A count of 0 adds 160, so the limit decides.
    return std::min(std::clamp(maxBitDepth, 1, 16), prev.depth + 160 / std::max(1, prev.count));
}

// Writes the current frame's rectangle (left, top, width x height) as one image: its palette from the keys
// the whole frame uses, its indices LZW-compressed; the block joins the list. False (the state released)
// when memory runs out.
bool Emit(msf_gif_state* s, int centiSeconds, int left, int top, int rw, int rh)
{
    const int w = s->width;
    const msf_gif_cooked& cur = s->currentFrame;
    const msf_gif_cooked& prev = s->previousFrame;
    const int d = cur.depth;
    const int r = cur.rbits, g = cur.gbits, b = cur.bbits;

    const size_t capacity = size_t(rw) * size_t(rh) * 3 / 2 + 1076;
    // Room beyond the worst case for the zeroed run ahead of the bit writer.
    msf_gif_block* block = NewBlock(capacity + 512);
    if (!block) {
        msf_gif_free_state(s);
        return false;
    }
    uint8_t* out = block->Bytes();

    // Palette: index 0 is transparent black; each used key gets the next index.
    uint8_t palette[256][3] = {};
    const uint32_t transparent = 1u << d;
    s->tlb[transparent] = 0;
    int size = 1;
    for (uint32_t j = 0; j < transparent; ++j) {
        if (!s->used[j]) continue;
        // Callers bring the used colour keys below 256 first, so with index 0 taken the last index
        // is at most 255.
        s->tlb[j] = uint8_t(size);
        auto widen = [](uint32_t v, int c) {
            v &= 0xFF;
            // Repeats the channel's bits downward so that full strength comes out as 255: 31 in 5
            // bits is 248, and 248 | 248 >> 5 is 255.
            return uint8_t(v | v >> c | v >> (2 * c) | v >> (3 * c));
        };
        palette[size][0] = widen(j << (8 - r), r);
        palette[size][1] = widen((j >> r) << (8 - g), g);
        palette[size][2] = widen((j >> (r + g)) << (8 - b), b);
        ++size;
    }
    // GIF's LZW codes start from at least 2 bits, so even a frame of one colour gets a table of 4
    // entries.
    const int tableBits = std::max(2, Bits(uint32_t(size - 1)));

    const bool hasTransparency = s->used[transparent] != 0;
    // The last frame must not show through transparent pixels, so its disposal changes from
    // staying in place (0x05) to being cleared to the background (0x09). This needs its block to
    // be the list's tail still, so it comes before Append.
    if (hasTransparency && s->framesSubmitted > 0) s->listTail->Bytes()[3] = 0x09;
    // Keys compare with the last frame's just when both have the same bit split. With transparency
    // the last frame is cleared away, so index 0 cannot stand for an unchanged pixel.
    const bool compatible = !hasTransparency && r == prev.rbits && g == prev.gbits && b == prev.bbits;

    uint8_t* p = out;
    const uint8_t head[18] = {0x21,
                              0xF9,
                              0x04,
                              0x05,
                              uint8_t(centiSeconds),
                              uint8_t(centiSeconds >> 8),
                              0,
                              0,
                              0x2C,
                              uint8_t(left),
                              uint8_t(left >> 8),
                              uint8_t(top),
                              uint8_t(top >> 8),
                              uint8_t(rw),
                              uint8_t(rw >> 8),
                              uint8_t(rh),
                              uint8_t(rh >> 8),
                              uint8_t(0x80 | (tableBits - 1))};
    std::memcpy(p, head, sizeof head);
    p += sizeof head;
    const size_t tableBytes = size_t(3) << tableBits;
    std::memset(p, 0, tableBytes);
    std::memcpy(p, palette, size_t(size) * 3);
    p += tableBytes;
    *p++ = uint8_t(tableBits);

    // LZW: P columns per code, -1 where no code is stored yet.
    const uint32_t clearCode = 1u << tableBits;
    const size_t columns = size_t(size);
    int16_t* table = s->lzwMem;
    const size_t tableSpan = 4096 * columns;
    std::fill(table, table + tableSpan, int16_t(-1));
    // The two codes after the palette's range mean clear and end of data; new strings are numbered
    // from there.
    uint32_t next = clearCode + 2;
    std::memset(p, 0, 258);
    p[0] = 255;
    TBitWriter bits{p, 8};
    bits.Put(clearCode, Bits(next - 1));

    const uint8_t* tlb = s->tlb;
    uint32_t code = 0;
    bool started = false;
    for (int y = top; y < top + rh; ++y) {
        const size_t at = size_t(y) * size_t(w) + size_t(left);
        const uint32_t* keys = cur.pixels + at;
        const uint32_t* before = prev.pixels + at;
        for (int x = 0; x < rw; ++x) {
            // Unchanged pixels share index 0, which lets the frame beneath show and gives LZW
            // longer runs.
            const uint32_t ix = compatible && keys[x] == before[x] ? 0u : tlb[keys[x]];
            if (!started) {
                code = ix;
                started = true;
                continue;
            }
            int16_t& entry = table[size_t(code) * columns + ix];
            if (entry >= 0) {
                code = uint32_t(entry);
                continue;
            }
            // The width follows next - 1 because a decoder's table is one entry behind: at next =
            // 8 a code takes 3 bits, at next = 9 it takes 4.
            bits.Put(code, Bits(next - 1));
            if (next < 4096) {
                entry = int16_t(next++);
            } else {
                // All 4096 codes are taken, so the decoder is told to start over and the table is
                // emptied in step with it. No entry is stored for this string.
                bits.Put(clearCode, Bits(next - 1));
                std::fill(table, table + tableSpan, int16_t(-1));
                next = clearCode + 2;
            }
            code = ix;
        }
    }
    bits.Put(code, std::min(12, Bits(next - 1)));
    // next may be 4096 here, which would take 13 bits, while GIF codes stop at 12.
    bits.Put(clearCode + 1, std::min(12, Bits(next)));
    uint8_t* end = bits.start;
    // At pos = 8 the sub-block has no data, and its length byte becomes the terminator. Otherwise
    // the length is filled in: pos = 30 means 4 bytes used and a length of 3.
    if (bits.pos > 8) {
        const uint32_t used = (bits.pos + 7) / 8;
        bits.start[0] = uint8_t(used - 1);
        end = bits.start + used;
    }
    *end++ = 0;

    block->numBytes = size_t(end - out);
    auto* shrunk = static_cast<msf_gif_block*>(std::realloc(block, sizeof(msf_gif_block) + block->numBytes));
    // A failed realloc leaves the old block allocated, and no list holds it yet, so it is freed by
    // hand.
    if (!shrunk) {
        std::free(block);
        msf_gif_free_state(s);
        return false;
    }
    Append(s, shrunk);
    return true;
}

} // namespace

int msf_gif_frame(msf_gif_state* s, uint8_t* pixelData, int centiSeconds, int maxBitDepth, int pitch)
{
    if (!s || !s->listHead || !pixelData) return 0;
    const int w = s->width, h = s->height;
    if (pitch == 0) pitch = w * 4;
    const uint8_t* first = pixelData;
    // With a negative pitch pixelData is the lowest address and the image's top row lies last: for
    // 3 rows at -400 reading starts at +800 and steps back by 400.
    if (pitch < 0) first = pixelData + std::ptrdiff_t(h - 1) * std::ptrdiff_t(-pitch);

    int d = StartDepth(s, maxBitDepth);
    // Ends by depth 7 at the latest, where 128 colour keys exist. As index 0 is reserved, 256 used
    // keys are one too many.
    for (;;) {
        const int count = Cook(s, first, pitch, d);
        if (count < 256 || d == 0) break;
        --d;
    }
    if (!Emit(s, centiSeconds, 0, 0, w, h)) return 0;
    std::swap(s->previousFrame, s->currentFrame);
    ++s->framesSubmitted;
    return 1;
}

int msf_gif_frame_rect(msf_gif_state* s, uint8_t* pixelData, int centiSeconds, int maxBitDepth, int pitch,
                       int left, int top, int rw, int rh)
{
    if (!s || !s->listHead || !pixelData) return 0;
    const int w = s->width, h = s->height;
    if (pitch == 0) pitch = w * 4;
    // Nothing changed: one pixel that shows the frame before.
    if (rw <= 0 || rh <= 0) left = top = 0, rw = rh = 1;
    msf_gif_cooked& prev = s->previousFrame;
    msf_gif_cooked& cur = s->currentFrame;
    const int d = StartDepth(s, maxBitDepth);
    // A frame at another depth differs everywhere; one that may hold transparent pixels could later be
    // disposed of to the background, which would clear its rectangle only.
    const bool inside = left >= 0 && top >= 0 && rw <= w - left && rh <= h - top;
    // The stored keys, counts and used table must be the last frame's at this same depth;
    // otherwise the whole frame is cooked. The caller vouches that pixels outside the rectangle
    // are unchanged, since the short path does not compare them.
    if (!inside || pitch < 0 || msf_gif_alpha_threshold > 0 || s->framesSubmitted == 0 || d != prev.depth)
        return msf_gif_frame(s, pixelData, centiSeconds, maxBitDepth, pitch);

    // Outside the rectangle the keys are the last frame's: the same pixels at the same depth, whose counts
    // and used-key table the last frame left. Cooked from the column of the rectangle's dither phase, the
    // keys go into the current frame's rows and their pixels move between the counts; a key is used while
    // it counts any.
    const TCook c = CookOf(d);
    const bool vector = vesk::NSimdAvx2();
    // left = 6 and rw = 5 give x0 = 4 and span = 7; columns 4 and 5 are cooked too but not written
    // out.
    const int x0 = left & ~3, span = left + rw - x0;
    uint32_t* counts = s->keyPixels;
    uint8_t* used = s->used;
    int count = prev.count;
    for (int y = top; y < top + rh; ++y) {
        const size_t at = size_t(y) * size_t(w) + size_t(x0);
        uint32_t* keys = cur.pixels + at;
        const uint32_t* before = prev.pixels + at;
        CookRow(pixelData + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x0) * 4, span, y, c, keys, 0, vector);
        for (int x = 0; x < span; ++x) {
            const uint32_t was = before[x], is = keys[x];
            if (was == is) continue;
            // count changes on a key's first and last pixel, so it stays equal to a full recount.
            // If it ends too high, Cook rebuilds these tables from nothing, so no change needs
            // undoing.
            if (--counts[was] == 0) {
                --count;
                used[was] = 0;
            }
            if (counts[is]++ == 0) {
                ++count;
                used[is] = 1;
            }
        }
    }
    // Too many colours at this depth: the frame is cooked whole again, lower.
    if (count >= 256) return msf_gif_frame(s, pixelData, centiSeconds, maxBitDepth, pitch);
    cur.depth = d;
    cur.count = count;
    cur.rbits = c.r;
    cur.gbits = c.g;
    cur.bbits = c.b;
    if (!Emit(s, centiSeconds, left, top, rw, rh)) return 0;
    // The last frame's keys become this one's: only the cooked rows changed.
    for (int y = top; y < top + rh; ++y) {
        const size_t at = size_t(y) * size_t(w) + size_t(x0);
        // Copied and not swapped, because the current buffer is up to date in the cooked spans
        // alone. The depth and bit split of prev match already.
        std::memcpy(prev.pixels + at, cur.pixels + at, size_t(span) * sizeof(uint32_t));
    }
    prev.count = count;
    ++s->framesSubmitted;
    return 1;
}

msf_gif_result msf_gif_end(msf_gif_state* s)
{
    msf_gif_result result = {};
    if (!s || !s->listHead) return result;
    size_t total = 1;
    for (msf_gif_block* b = s->listHead; b; b = b->next)
        total += b->numBytes;
    auto* buffer = static_cast<uint8_t*>(std::malloc(total));
    if (buffer) {
        uint8_t* p = buffer;
        for (msf_gif_block* b = s->listHead; b; b = b->next) {
            std::memcpy(p, b->Bytes(), b->numBytes);
            p += b->numBytes;
        }
        *p = 0x3B;
        result.data = buffer;
        result.dataSize = result.allocSize = total;
    }
    // Also reached when the buffer could not be allocated: the state is released either way, and
    // null data reports the failure. A buffer that was made passes to the caller, to be given to
    // msf_gif_free.
    result.contextPointer = s->customAllocatorContext;
    msf_gif_free_state(s);
    return result;
}

void msf_gif_free(msf_gif_result result)
{
    std::free(result.data);
}

int msf_gif_begin_to_file(msf_gif_state* s, int width, int height, msf_gif_write_fn func, void* filePointer)
{
    if (!s) return 0;
    s->fileWriteFunc = func;
    s->fileWriteData = filePointer;
    return msf_gif_begin(s, width, height);
}

int msf_gif_frame_to_file(msf_gif_state* s, uint8_t* pixelData, int centiSeconds, int maxBitDepth, int pitch)
{
    if (!msf_gif_frame(s, pixelData, centiSeconds, maxBitDepth, pitch)) return 0;
    // The newest frame stays queued: the next one may still change its disposal.
    msf_gif_block* head = s->listHead;
    // The first call writes the header block and each later one the frame before it, so one
    // frame's block stays in memory between calls. A missing or failing write function releases
    // the state.
    if (!s->fileWriteFunc || !s->fileWriteFunc(head->Bytes(), head->numBytes, 1, s->fileWriteData)) {
        msf_gif_free_state(s);
        return 0;
    }
    s->listHead = head->next;
    if (!s->listHead) s->listTail = nullptr;
    std::free(head);
    return 1;
}

int msf_gif_end_to_file(msf_gif_state* s)
{
    if (!s) return 0;
    msf_gif_write_fn func = s->fileWriteFunc;
    void* data = s->fileWriteData;
    // Joins the blocks still queued with the trailer byte for one last write.
    msf_gif_result result = msf_gif_end(s);
    if (!result.data || !func) {
        msf_gif_free(result);
        return 0;
    }
    const int written = int(func(result.data, result.dataSize, 1, data));
    msf_gif_free(result);
    return written;
}
