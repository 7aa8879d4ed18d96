#include "vesk/transform/bilinear_row.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

namespace vesk {

#if VESK_SIMD_AVX2
namespace {

// Two taps left of the row and more right of it read 0: a clamped integer texel of -2 ... w then finds its
// pair in the buffer, and the quads are built sixteen at a time without leaving it.
constexpr int kPadLeft = 2;
constexpr int kPadRight = 22;

// Eight samples at the positions pos (16.16, already halved) from the tap quads of a level (entry i holds
// the taps of clamped texel i - 2: its pair on the upper row in the low bytes, on the lower row in the high
// ones, so one gather fetches all four); fy the fraction byte of the row. The weights and sums are those of
// BilinearBlend: every product and sum stays below 65536, so the 16-bit multiplies on 32-bit lanes are
// exact.
VESK_AVX2_INLINE __m256i Sample8(__m256i pos, const uint32_t* quads, __m256i c, __m256i f, __m256i lo,
                                 __m256i hi)
{
    using namespace lanes_avx2;
    const __m256i byte = Set(255);
    const __m256i ix = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(pos, 16), lo), hi);
    const __m256i idx = _mm256_add_epi32(ix, Set(kPadLeft));
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(pos, 8), byte);
    const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(quads), idx, 4);
    const __m256i p00 = _mm256_and_si256(g, byte), p10 = _mm256_and_si256(_mm256_srli_epi32(g, 8), byte);
    const __m256i p01 = _mm256_and_si256(_mm256_srli_epi32(g, 16), byte), p11 = _mm256_srli_epi32(g, 24);
    const __m256i a = _mm256_sub_epi32(Set(256), fx), b = _mm256_add_epi32(fx, Set(1));
    const __m256i w00 = _mm256_srli_epi32(_mm256_mullo_epi16(a, c), 8);
    const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi16(b, c), 8);
    const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi16(a, f), 8);
    const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(byte, w00), w10), w01);
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(w00, p00), _mm256_mullo_epi16(w10, p10)),
                         _mm256_add_epi32(_mm256_mullo_epi16(w01, p01), _mm256_mullo_epi16(w11, p11)));
    return Div255(sum);
}

// The tap quads of one level at one height, and that height's fraction byte.
struct TLevelRows
{
    const uint32_t* quads;
    int w;
    uint32_t fy;
};

VESK_AVX2_INLINE __m256i LevelSample8(__m256i pos, const TLevelRows& L)
{
    using namespace lanes_avx2;
    return Sample8(pos, L.quads, Set(255 - L.fy), Set(L.fy), Set(uint32_t(-2)), Set(uint32_t(L.w)));
}

// kTwo: the first level at the positions mixed with the second at the halved ones, m / 255 of it.
template <bool kTwo>
VESK_AVX2 void RowAvx2(uint8_t* out, const TLevelRows& first, const TLevelRows& second, uint32_t m, int32_t x,
                       int32_t dx, int64_t n, bool halved)
{
    using namespace lanes_avx2;
    const __m256i step = Set(uint32_t(8 * dx));
    const __m256i keep = Set(255 - m), take = Set(m);
    __m256i pos = _mm256_add_epi32(
        Set(uint32_t(x)), _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), Set(uint32_t(dx))));
    for (int64_t k = 0; k < n; k += 8, pos = _mm256_add_epi32(pos, step)) {
        // Halving toward zero: negative positions round up.
        const __m256i half = _mm256_srai_epi32(_mm256_add_epi32(pos, _mm256_srli_epi32(pos, 31)), 1);
        __m256i v = LevelSample8(kTwo || !halved ? pos : half, first);
        if constexpr (kTwo) {
            // (a (255 - m) + b m) / 255, every term below 65536 as in the samples.
            const __m256i b = LevelSample8(half, second);
            v = Div255(_mm256_add_epi32(_mm256_mullo_epi16(v, keep), _mm256_mullo_epi16(b, take)));
        }
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        const __m128i bytes = _mm_packus_epi16(words, words);
        if (n - k >= 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), bytes);
        } else {
            // The last one to seven bytes by stores of four, two and one: a copy of a length known only
            // here is a library call, dearer than the row's samples for the short rows of a small dab.
            uint64_t word = uint64_t(_mm_cvtsi128_si64(bytes));
            uint8_t* o = out + k;
            const int64_t left = n - k;
            if (left & 4) {
                const uint32_t four = uint32_t(word);
                std::memcpy(o, &four, 4);
                o += 4;
                word >>= 32;
            }
            if (left & 2) {
                const uint16_t two = uint16_t(word);
                std::memcpy(o, &two, 2);
                o += 2;
                word >>= 16;
            }
            if (left & 1) *o = uint8_t(word);
        }
    }
}

// Row j of w x h pixels into a padded buffer, or zeros when j lies outside. Out of line, so that the copy
// stays a library call: expanded in place it became a string move, slow for a tip's short rows.
[[gnu::noinline]] void PadRow(uint8_t* row, const TBpp8* pixels, int w, int h, int64_t j)
{
    std::memset(row, 0, size_t(kPadLeft + w + kPadRight));
    if (j >= 0 && j < h) std::memcpy(row + kPadLeft, pixels + j * int64_t(w), size_t(w));
}

// Whether the road takes an image of this width and the lane positions of a run (the lanes past n in the
// last group of eight included) in 32 bits.
bool Takes(const CImage8* image, int64_t x, int64_t dx, int64_t n)
{
    if (!image || !image->HasPixels() || n <= 0) return false;
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0 || w > kSampleRowMaxWidth) return false;
    constexpr int64_t kLimit = int64_t(1) << 30;
    const int64_t last = x + (n + 7) * dx;
    return std::max(std::abs(x), std::abs(last)) < kLimit && std::abs(dx) < kLimit / 8;
}

// Entries 0 ... n - 1 (rounded up to sixteen) of the quads of two padded rows: r0[i], r0[i + 1], r1[i],
// r1[i + 1] from the low byte up.
VESK_AVX2 void Quads(uint32_t* q, const uint8_t* r0, const uint8_t* r1, int n)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (int i = 0; i < n; i += 16) {
        const __m128i a = load(r0 + i), a1 = load(r0 + i + 1), b = load(r1 + i), b1 = load(r1 + i + 1);
        const __m128i top0 = _mm_unpacklo_epi8(a, a1), top1 = _mm_unpackhi_epi8(a, a1);
        const __m128i bot0 = _mm_unpacklo_epi8(b, b1), bot1 = _mm_unpackhi_epi8(b, b1);
        __m128i* out = reinterpret_cast<__m128i*>(q + i);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(top0, bot0));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(top0, bot0));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(top1, bot1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(top1, bot1));
    }
}

// The tap rows of a level at height y: the upper texel row, clamped so that rows outside the image read 0
// as their taps do, and the fraction byte.
int64_t TapRow(const CImage8* image, int64_t y)
{
    return std::clamp<int64_t>(y >> 16, -2, image->Height());
}
uint32_t TapFraction(int64_t y)
{
    return uint32_t((y >> 8) & 255);
}

// Entries of the quads of one height: clamped texels -2 ... w, written sixteen at a time.
int QuadCount(int w)
{
    return w + kPadLeft + 1;
}

// The tap quads of a level at height y, on the stack for the usual widths.
class CLevelRows
{
public:
    CLevelRows() = default;
    CLevelRows(const CImage8* image, int64_t y) { Build(image, y); }

    void Build(const CImage8* image, int64_t y)
    {
        const int w = image->Width();
        rows.w = w;
        rows.fy = TapFraction(y);
        const int64_t iy = TapRow(image, y);
        const size_t side = size_t(kPadLeft + w + kPadRight);
        uint8_t* r0 = bytes[0];
        uint8_t* r1 = bytes[1];
        uint32_t* q = quads;
        if (w > kStack) {
            heapBytes = std::make_unique<uint8_t[]>(2 * side);
            heapQuads = std::make_unique<uint32_t[]>(side);
            r0 = heapBytes.get();
            r1 = heapBytes.get() + side;
            q = heapQuads.get();
        }
        PadRow(r0, image->Pixels(), w, image->Height(), iy);
        PadRow(r1, image->Pixels(), w, image->Height(), iy + 1);
        Quads(q, r0, r1, QuadCount(w));
        rows.quads = q;
    }
    TLevelRows rows{};

private:
    static constexpr int kStack = 1024;
    uint8_t bytes[2][kPadLeft + kStack + kPadRight];
    uint32_t quads[kPadLeft + kStack + kPadRight];
    std::unique_ptr<uint8_t[]> heapBytes;
    std::unique_ptr<uint32_t[]> heapQuads;
};

// The quads of every height of one small level, built as runs first meet them, for the dabs of the thread
// that keeps them. `holders` counts the preparations that use it, which it is never taken from.
struct TKeptRows
{
    const CImage8* image = nullptr;
    int w = 0, h = 0, stride = 0;
    std::vector<TBpp8> pixels; // what the rows are built from
    std::vector<uint32_t> quads;
    std::vector<uint8_t> built;
    uint64_t used = 0;
    int holders = 0;

    bool Matches(const CImage8* i) const
    {
        return std::memcmp(pixels.data(), i->Pixels(), pixels.size()) == 0;
    }
    void Take(const CImage8* i)
    {
        image = i;
        w = i->Width();
        h = i->Height();
        // Quads writes whole groups of sixteen; the padded rows hold them.
        stride = (QuadCount(w) + 15) / 16 * 16;
        pixels.assign(i->Pixels(), i->Pixels() + size_t(w) * size_t(h));
        quads.resize(size_t(h + 3) * size_t(stride));
        built.assign(size_t(h + 3), 0);
    }
    // Inline, so that a dab's rows fetch their kept taps without a call; building a height's taps the
    // first time it is met stays out of line.
    TLevelRows At(int64_t iy, int64_t y)
    {
        const size_t r = size_t(iy + 2);
        uint32_t* q = quads.data() + r * size_t(stride);
        if (!built[r]) Build(q, r, iy);
        return {q, w, TapFraction(y)};
    }
    [[gnu::noinline]] void Build(uint32_t* q, size_t r, int64_t iy)
    {
        uint8_t rowBytes[2][kPadLeft + 256 + kPadRight];
        std::unique_ptr<uint8_t[]> wide;
        uint8_t* r0 = rowBytes[0];
        uint8_t* r1 = rowBytes[1];
        if (w > 256) {
            wide = std::make_unique<uint8_t[]>(2 * size_t(kPadLeft + w + kPadRight));
            r0 = wide.get();
            r1 = wide.get() + kPadLeft + w + kPadRight;
        }
        PadRow(r0, pixels.data(), w, h, iy);
        PadRow(r1, pixels.data(), w, h, iy + 1);
        Quads(q, r0, r1, QuadCount(w));
        built[r] = 1;
    }
};

constexpr int kKeptLevels = 4;
struct TKeptCache
{
    TKeptRows levels[kKeptLevels];
    uint64_t clock = 0;
};
thread_local TKeptCache tKept;

// The kept rows of a level for one preparation, or null when the level is too large or every slot is held.
TKeptRows* HoldRows(const CImage8* image)
{
    if (!image || !image->HasPixels()) return nullptr;
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0 || w > kSampleRowMaxWidth || int64_t(w) * h > kSampleRowKeptPixels) return nullptr;
    TKeptCache& c = tKept;
    TKeptRows* pick = nullptr;
    for (TKeptRows& k : c.levels)
        if (k.image == image && k.w == w && k.h == h) pick = &k;
    if (pick && !pick->Matches(image)) {
        if (pick->holders > 0) return nullptr;
        pick->Take(image);
    }
    if (!pick) {
        for (TKeptRows& k : c.levels)
            if (k.holders == 0 && (!pick || k.used < pick->used)) pick = &k;
        if (!pick) return nullptr;
        pick->Take(image);
    }
    pick->used = ++c.clock;
    ++pick->holders;
    return pick;
}

// The taps of a level at height y: from its kept rows, else built into `own`.
TLevelRows LevelAt(void* kept, const CImage8* image, int64_t y, CLevelRows& own)
{
    if (kept) return static_cast<TKeptRows*>(kept)->At(TapRow(image, y), y);
    own.Build(image, y);
    return own.rows;
}

TLevelRows KeptAt(void* kept, const CImage8* image, int64_t y)
{
    return static_cast<TKeptRows*>(kept)->At(TapRow(image, y), y);
}

} // namespace
#endif

CSampleRowLevels::CSampleRowLevels(const CImage8* tip, const CImage8* half) : tip(tip), half(half)
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2()) return;
    tipRows = HoldRows(tip);
    if (half) halfRows = HoldRows(half);
#endif
}

CSampleRowLevels::~CSampleRowLevels()
{
#if VESK_SIMD_AVX2
    for (void* k : {tipRows, halfRows})
        if (k) --static_cast<TKeptRows*>(k)->holders;
#endif
}

bool CSampleRowLevels::Bilinear(TBpp8* out, int64_t x, int64_t dx, int64_t y, int64_t n, bool halved) const
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2() || !out || !Takes(tip, x, dx, n)) return false;
    CLevelRows own;
    const TLevelRows level = LevelAt(tipRows, tip, halved ? y / 2 : y, own);
    RowAvx2<false>(out, level, level, 0, int32_t(x), int32_t(dx), n, halved);
    return true;
#else
    (void)out, (void)x, (void)dx, (void)y, (void)n, (void)halved;
    return false;
#endif
}

bool CSampleRowLevels::TriLinear(TBpp8* out, int64_t x, int64_t dx, int64_t y, int64_t n, uint32_t m) const
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2() || !out || m > 255 || !Takes(tip, x, dx, n) || !Takes(half, x, dx, n)) return false;
    if (tipRows && halfRows) {
        // Both levels kept, the usual small tip: no rows of its own to set up and take down for a short run.
        RowAvx2<true>(out, KeptAt(tipRows, tip, y), KeptAt(halfRows, half, y / 2), m, int32_t(x), int32_t(dx),
                      n, false);
        return true;
    }
    CLevelRows own[2];
    const TLevelRows first = LevelAt(tipRows, tip, y, own[0]);
    const TLevelRows second = LevelAt(halfRows, half, y / 2, own[1]);
    RowAvx2<true>(out, first, second, m, int32_t(x), int32_t(dx), n, false);
    return true;
#else
    (void)out, (void)x, (void)dx, (void)y, (void)n, (void)m;
    return false;
#endif
}

bool CSampleRowLevels::TriLinearRows(TBpp8* out, int64_t x, int64_t dx, const int64_t* ys, int64_t rows,
                                     int64_t n, uint32_t m) const
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2() || !out || !ys || rows <= 0 || m > 255 || !Takes(tip, x, dx, n) ||
        !Takes(half, x, dx, n))
        return false;
    if (!tipRows || !halfRows) {
        for (int64_t r = 0; r < rows; ++r)
            TriLinear(out + r * n, x, dx, ys[r], n, m);
        return true;
    }
    for (int64_t r = 0; r < rows; ++r)
        RowAvx2<true>(out + r * n, KeptAt(tipRows, tip, ys[r]), KeptAt(halfRows, half, ys[r] / 2), m,
                      int32_t(x), int32_t(dx), n, false);
    return true;
#else
    (void)out, (void)x, (void)dx, (void)ys, (void)rows, (void)n, (void)m;
    return false;
#endif
}

bool NSampleRowBilinear8(TBpp8* out, const CImage8* image, int64_t x, int64_t dx, int64_t y, int64_t n,
                         bool halved)
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2() || !out || !Takes(image, x, dx, n)) return false;
    const CLevelRows level(image, halved ? y / 2 : y);
    RowAvx2<false>(out, level.rows, level.rows, 0, int32_t(x), int32_t(dx), n, halved);
    return true;
#else
    (void)out, (void)image, (void)x, (void)dx, (void)y, (void)n, (void)halved;
    return false;
#endif
}

bool NSampleRowTriLinear8(TBpp8* out, const CImage8* tip, const CImage8* half, int64_t x, int64_t dx,
                          int64_t y, int64_t n, uint32_t m)
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2() || !out || m > 255 || !Takes(tip, x, dx, n) || !Takes(half, x, dx, n)) return false;
    const CLevelRows first(tip, y), second(half, y / 2);
    RowAvx2<true>(out, first.rows, second.rows, m, int32_t(x), int32_t(dx), n, false);
    return true;
#else
    (void)out, (void)tip, (void)half, (void)x, (void)dx, (void)y, (void)n, (void)m;
    return false;
#endif
}

} // namespace vesk
