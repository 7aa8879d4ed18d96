/*
 * Holds the pixels of a colour image in a store and answers reads, blended writes and whole-image
 * questions about them. The store is chosen or adopted at construction, and a cached direct
 * pointer to its memory is refreshed after a resize, a first lock and a last unlock; pixel
 * addresses come from that pointer, or from the store when it is null. Queries such as IsFlat lock
 * first and then walk the pixels as spans, through an AVX2 or a plain loop with the same result.
 * Copying and cropping resize first and blit afterwards, so a refused allocation ends them before
 * the blit.
 */
#include "vesk/image/image32.h"

#include <cstring>
#include <mutex>

#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/assert.h"
#include "vesk/core/numbers.h"
#include "vesk/core/simd.h"

namespace vesk {

namespace {

using TGuard = CImageLockPixelGuard<const CImage32>;

void CleanSpanPlain(TBpp32* s, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (s[i].a == 0) s[i] = TBpp32();
}

bool SpanIsFlatPlain(const TBpp32* s, int64_t n, uint32_t w)
{
    // An empty span counts as flat, which lets the AVX2 version hand over a tail of no pixels.
    for (int64_t i = 0; i < n; ++i)
        if (s[i].Word() != w) return false;
    return true;
}

#if VESK_SIMD_AVX2
// The plain loop's result eight pixels at a time. A block is stored only when one of its transparent
// pixels still has colour: most tiles are clean already, and their lines are then only read.
VESK_AVX2 void CleanSpanAvx2(TBpp32* s, int64_t n)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    const __m256i zero = _mm256_setzero_si256();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(s + i);
        const __m256i v = _mm256_loadu_si256(at);
        // clear has all bits set in lanes whose alpha is 0, and stale keeps the colour those lanes
        // still hold. The word 0x00123456 gives a non-zero stale and is stored as 0; 0x80123456
        // gives stale 0 and passes through the andnot unchanged.
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), zero);
        const __m256i stale = _mm256_and_si256(clear, v);
        if (!_mm256_testz_si256(stale, stale)) _mm256_storeu_si256(at, _mm256_andnot_si256(clear, v));
    }
    // Up to seven pixels remain after the last full block.
    CleanSpanPlain(s + i, n - i);
}

VESK_AVX2 bool SpanIsFlatAvx2(const TBpp32* s, int64_t n, uint32_t w)
{
    const __m256i want = _mm256_set1_epi32(int(w));
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const auto* at = reinterpret_cast<const __m256i*>(s + i);
        // XOR leaves 0 only where a pixel equals the wanted word, so one test of the four results
        // ORed together settles 32 pixels.
        const __m256i d0 = _mm256_xor_si256(_mm256_loadu_si256(at), want);
        const __m256i d1 = _mm256_xor_si256(_mm256_loadu_si256(at + 1), want);
        const __m256i d2 = _mm256_xor_si256(_mm256_loadu_si256(at + 2), want);
        const __m256i d3 = _mm256_xor_si256(_mm256_loadu_si256(at + 3), want);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3));
        if (!_mm256_testz_si256(any, any)) return false;
    }
    return SpanIsFlatPlain(s + i, n - i, w);
}
#endif

void CleanSpan(TBpp32* s, int64_t n)
{
#if VESK_SIMD_AVX2
    // The build switch only compiles the AVX2 version in; this run-time test decides whether it is
    // entered.
    if (NSimdAvx2()) return CleanSpanAvx2(s, n);
#endif
    CleanSpanPlain(s, n);
}

bool SpanIsFlat(const TBpp32* s, int64_t n, uint32_t w)
{
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) return SpanIsFlatAvx2(s, n, w);
#endif
    return SpanIsFlatPlain(s, n, w);
}

} // namespace

CImage32::CImage32()
{
    // Resize works through the store, so the store has to exist first.
    ChooseStore();
    Resize(1, 1);
}

CImage32::CImage32(int w, int h)
{
    ChooseStore();
    Resize(w, h);
}

// Only size and pixels come from other; the store, lock count and mutex are the new image's own.
CImage32::CImage32(const CImage32& other) : CImageBase()
{
    ChooseStore();
    if (Resize(other.width, other.height)) Blt(0, 0, &other);
}

// Takes ownership of adopted and keeps its kind of store, whatever NImagePixelLockEnabled says.
CImage32::CImage32(CImageBuffer32* adopted) : store(adopted)
{
    RefreshPointer();
}

CImage32::~CImage32() = default;

void CImage32::ChooseStore()
{
    if (NImagePixelLockEnabled())
        store = std::make_unique<CHandleImageBuffer32>();
    else
        store = std::make_unique<CHeapImageBuffer32>();
    RefreshPointer();
}

// Must run after anything that can move, map or unmap the store's memory, because PixelAddressNC
// prefers this cached pointer to asking the store.
void CImage32::RefreshPointer() const
{
    pixels = store->ConsecutiveMemory() ? store->Buffer() : nullptr;
}

bool CImage32::ResizeStore(int w, int h, bool* zeroed)
{
    // An unchanged size keeps the block and its contents, so a successful Resize does not mean
    // cleared pixels. AllocateFresh has set zeroed to false before coming here.
    if (w == width && h == height) return true;
    ForceWidthHeight(w, h);
    const bool ok = zeroed ? store->ResizeZeroed(w, h, *zeroed) : store->Resize(w, h);
    if (ok)
        SetWidthHeight(w, h, 4.0);
    else
        SetWidthHeight(1, 1, 4.0);
    RefreshPointer();
    return ok;
}

bool CImage32::Resize(int w, int h)
{
    return ResizeStore(w, h, nullptr);
}

bool CImage32::AllocateFresh(int w, int h, bool& zeroed)
{
    zeroed = false;
    // The store knows whether it holds raw allocator memory, which is all a cleared block can stand for.
    return ResizeStore(w, h, &zeroed);
}

// Locks nest: the first holder makes the store lock its memory, later ones only raise the count.
// The mutex spans the test and the increment, so a second thread cannot go on before the pointer
// has been refreshed.
void CImage32::LockPixel() const
{
    if (!NImagePixelLockEnabled()) return;
    std::lock_guard<NMutex> lock(pixelMutex);
    if (lockCount.load() == 0) {
        store->LockPixel();
        RefreshPointer();
    }
    lockCount.fetch_add(1);
}

void CImage32::UnlockPixel() const
{
    if (!NImagePixelLockEnabled()) return;
    std::lock_guard<NMutex> lock(pixelMutex);
    // An unlock without a lock is a caller's error; it must not unmap memory another holder still uses.
    if (!VESK_CHECK(lockCount.load() > 0)) return;
    // fetch_sub returns the count before the decrement, so 1 means the last holder is leaving. Two
    // nested locks count down 2, 1, 0 and unlock the store once.
    if (lockCount.fetch_sub(1) == 1) {
        store->UnlockPixel();
        RefreshPointer();
    }
}

bool CImage32::Copy(const CImage32& other)
{
    if (&other == this) return true;
    if (!Resize(other.width, other.height)) return false;
    return Blt(0, 0, &other);
}

bool CImage32::Crop(const NRECT* r)
{
    if (!r || r->IsNull() || (r->width == width && r->height == height)) return false;
    const NRECT all(width, height);
    const NRECT part = NRECT::And(r, &all);
    CImage32 cropped;
    // Refused memory for the copy leaves the image as it was.
    if (!cropped.Resize(part.width, part.height)) return false;
    // The negative offset moves the kept part to the origin and clipping drops the rest: for a 4 x
    // 4 part at (3, 2), source pixel (3, 2) lands on (0, 0) and (7, 2) falls outside.
    cropped.Blt(-part.x, -part.y, this);
    // A refusal at this step leaves the image 1 x 1 with its old pixels lost.
    if (!Resize(cropped.width, cropped.height)) return false;
    Blt(0, 0, &cropped);
    return true;
}

TBpp32* CImage32::CacheMT(int, int y) const
{
    // As unsigned, a negative y becomes a huge value, so one comparison rejects both ends.
    if (width == 0 || unsigned(y) >= unsigned(height)) return nullptr;
    return Row(y);
}

TBpp32* CImage32::CachePush(int, int y, int) const
{
    return CacheMT(0, y);
}

void CImage32::CachePush(TBpp32*, int, int, int) const {}

bool CImage32::CachePop(unsigned char*, int, int, int) const
{
    return true;
}

bool CImage32::IsLineColored(int, int, int) const
{
    return true;
}

void CImage32::PixelSet(int x, int y, TBpp32 c, uint8_t o)
{
    if (Inside(x, y)) vesk::PixelSet(PixelAddressNC(x, y), &c, o);
}

void CImage32::PixelSetDA(int x, int y, TBpp32 c, uint8_t o)
{
    if (Inside(x, y)) vesk::PixelSetDAStore(PixelAddressNC(x, y), c, o);
}

// Paints only where the pixel already has some alpha, so fully transparent areas stay as they are.
void CImage32::PixelSetPA(int x, int y, TBpp32 c, uint8_t o)
{
    if (!Inside(x, y)) return;
    TBpp32* p = PixelAddressNC(x, y);
    if (p->a != 0) vesk::PixelSet(p, &c, o);
}

// Replaces the pixel, without blending, when the new effective alpha is strictly higher. Alpha 200
// at opacity 128 gives 100, which replaces a pixel of alpha 80 but not one of 100.
void CImage32::PixelSetAbove(int x, int y, TBpp32 c, uint8_t o)
{
    if (!Inside(x, y)) return;
    TBpp32* p = PixelAddressNC(x, y);
    const uint32_t e = DivideBy255(uint32_t(c.a) * o);
    if (e > p->a) {
        *p = c;
        p->a = uint8_t(e);
    }
}

void CImage32::PixelSetAdd(int x, int y, TBpp32 c, uint8_t o)
{
    if (Inside(x, y)) vesk::PixelSetAdd(PixelAddressNC(x, y), &c, o);
}

void CImage32::PixelSetBlend(TPixelFunc f, int x, int y, TBpp32 c, uint8_t o)
{
    if (f && Inside(x, y)) f(PixelAddressNC(x, y), &c, o);
}

TBpp32 CImage32::PixelGetZF(int x, int y) const
{
    const TBpp32 v = PixelGet(x, y);
    return v.a ? v : TBpp32();
}

uint8_t CImage32::PixelGetY(int x, int y) const
{
    return Inside(x, y) ? ARGB2Y(*PixelAddressNC(x, y)) : 0;
}

TBpp32 CImage32::PixelGetLoop(int x, int y) const
{
    if (width <= 0 || height <= 0) return TBpp32();
    // Masking wraps negative values too: with width 8, x = -1 becomes 7. Other sizes need the
    // modulo, which is why an empty image has to leave earlier.
    if (powerOfTwo) {
        x &= width - 1;
        y &= height - 1;
    } else {
        x = int(IMod32(x, uint32_t(width)));
        y = int(IMod32(y, uint32_t(height)));
    }
    return *PixelAddressNC(x, y);
}

TBpp32 CImage32::PixelGetAverage2x2(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width - 1 || y >= height - 1) return TBpp32();
    return PixelGetAverage2x2NC(x, y);
}

// On or past the last column or row there is no full 2 x 2 block, so the nearest single pixel is
// returned unaveraged: in a 10 x 10 image both (9, 4) and (12, 4) give pixel (9, 4). Negative
// positions give 0.
TBpp32 CImage32::PixelGetAverage2x2Clamp(int x, int y) const
{
    if (x < 0 || y < 0) return TBpp32();
    const bool inX = x < width - 1, inY = y < height - 1;
    const int cx = inX ? x : width - 1;
    const int cy = inY ? y : height - 1;
    return inX && inY ? PixelGetAverage2x2NC(cx, cy) : PixelGet(cx, cy);
}

// The four pixels are gathered through row addresses, so stores without a direct pointer work too.
TBpp32 CImage32::PixelGetAverage2x2NC(int x, int y) const
{
    const TBpp32* top = PixelAddressNC(x, y);
    const TBpp32* bottom = PixelAddressNC(x, y + 1);
    const TBpp32 q[4] = {top[0], top[1], bottom[0], bottom[1]};
    return vesk::PixelGetAverage2x2(q, 2);
}

void CImage32::PixelGet2x2(int x, int y, TBpp32& a, TBpp32& b, TBpp32& c, TBpp32& d) const
{
    if (x >= 0 && y >= 0 && x < width - 1 && y < height - 1) {
        PixelGet2x2NC(x, y, a, b, c, d);
        return;
    }
    // Near an edge each pixel is clipped by itself: at x = -1, a and c read 0 while b and d come
    // from column 0.
    a = PixelGet(x, y);
    b = PixelGet(x + 1, y);
    c = PixelGet(x, y + 1);
    d = PixelGet(x + 1, y + 1);
}

void CImage32::PixelGet2x2NC(int x, int y, TBpp32& a, TBpp32& b, TBpp32& c, TBpp32& d) const
{
    const TBpp32* top = PixelAddressNC(x, y);
    const TBpp32* bottom = PixelAddressNC(x, y + 1);
    a = top[0];
    b = top[1];
    c = bottom[0];
    d = bottom[1];
}

// A cheap test of the four corners. True proves that the image has more than one colour; false
// proves nothing, since only diagonal pairs are compared.
bool CImage32::NeverFlat() const
{
    if (width < 2 || height < 2) return false;
    TGuard guard(this);
    const int r = width - 1, b = height - 1;
    return PixelGetNC(0, 0).Word() != PixelGetNC(r, b).Word() ||
           PixelGetNC(r, 0).Word() != PixelGetNC(0, b).Word();
}

bool CImage32::IsFlat(TBpp32 c) const
{
    TGuard guard(this);
    const uint32_t w = c.Word();
    bool flat = true;
    ForEachSpan([&](const TBpp32* s, int64_t n) {
        // ForEachSpan cannot be stopped, so once a row differs the remaining ones are skipped
        // through the flag.
        if (flat) flat = SpanIsFlat(s, n, w);
    });
    return flat;
}

bool CImage32::IsFlat(TBpp32* c) const
{
    TGuard guard(this);
    *c = PixelGetNC(0, 0);
    // The inner call locks again, which only raises the count.
    return IsFlat(*c);
}

bool CImage32::IsNull() const
{
    TGuard guard(this);
    return AllPixels([](const TBpp32& p) { return p.a == 0; });
}

bool CImage32::IncludeTransparency() const
{
    TGuard guard(this);
    return !AllPixels([](const TBpp32& p) { return p.a == 255; });
}

bool CImage32::IsSame(const CImage32* other) const
{
    if (!other || other->width != width || other->height != height) return false;
    if (other == this) return true;
    TGuard guard(this);
    TGuard otherGuard(other);
    const size_t rowSize = size_t(width) * sizeof(TBpp32);
    // One comparison needs direct pointers on both sides; otherwise rows are fetched from the
    // stores. Either way the match is bitwise, so colour hidden under alpha 0 counts as a
    // difference.
    if (pixels && other->pixels) return std::memcmp(pixels, other->pixels, rowSize * size_t(height)) == 0;
    for (int y = 0; y < height; ++y)
        if (std::memcmp(Row(y), other->Row(y), rowSize) != 0) return false;
    return true;
}

NRECT CImage32::DiffRect(const CImage32* other) const
{
    if (!other || other->width != width || other->height != height) return NRECT(0, 0, width, height);
    NRECT r;
    for (int y = 0; y < height; ++y) {
        const TBpp32* a = Row(y);
        const TBpp32* b = other->Row(y);
        for (int x = 0; x < width; ++x)
            if (a[x].Word() != b[x].Word()) r.Add(x, y);
    }
    return r;
}

// Zeroes colour left under alpha 0, so that bitwise comparisons such as IsSame and IsFlat treat
// all fully transparent pixels alike.
void CImage32::CleanColor()
{
    TGuard guard(this);
    ForEachSpan(CleanSpan);
}

} // namespace vesk
