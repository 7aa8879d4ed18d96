/*
 * Blurs an image with a power mean over a disc, weighting each pixel's colour by its alpha. Init
 * copies the image into a source, which the sweeps only read, and a result, which they write.
 * Process or ProcessMT is then called repeatedly, each call sweeping rows from currentRow until
 * its time budget, the rows or the caller's patience run out. Along a row the sampler builds its
 * sums once with InitCue, then slides them with Next, using one ring buffer per disc line to know
 * which pixel leaves.
 */
#include "engine/effect/lens_blur.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/core/progress.h"
#include "vesk/core/tick.h"
#include "vesk/raster/circle_sample.h"

namespace vesk {

namespace {

inline double Power(double c, double p)
{
    // For p = 2 this avoids pow and keeps the square of an integer channel exact, on which the
    // exact sums rely.
    return p == 2.0 ? c * c : std::pow(c, p);
}

// The four terms of a pixel.
template <class P> void Terms(const P& px, double p, double* t)
{
    // Weighting by alpha keeps the hidden colour of fully transparent pixels out of the blur.
    const double a = px.a;
    t[0] = a;
    t[1] = Power(px.r, p) * a;
    t[2] = Power(px.g, p) * a;
    t[3] = Power(px.b, p) * a;
}

template <class TTile> typename TTile::P Clamped(const TTile* image, int64_t x, int64_t y)
{
    // Positions outside the image repeat its nearest edge pixel, so the disc holds the same number
    // of pixels everywhere.
    x = std::clamp<int64_t>(x, 0, image->width - 1);
    y = std::clamp<int64_t>(y, 0, image->height - 1);
    return image->PixelGet(int(x), int(y));
}

// Neumaier's step: the sum and the running compensation of what the rounding dropped.
inline void Compensated(double& s, double& c, double v)
{
    // The smaller operand loses bits in s + v, and the branches recover them from the larger one:
    // with s = 1e16 and v = 1, t stays 1e16 and c gains 1. Floating-point reordering by the
    // compiler would cancel this out.
    const double t = s + v;
    if (std::fabs(s) >= std::fabs(v))
        c += (s - t) + v;
    else
        c += (v - t) + s;
    s = t;
}

} // namespace

template <class TTile> bool CLensBlurRingBuffer::Init(const TTile* image, int x, int y, int len, double p)
{
    length = std::max(len, 1);
    position = 0;
    terms.assign(size_t(length) * 4, 0.0);
    for (int i = 0; i < length; ++i)
        Terms(Clamped(image, int64_t(x) + i, y), p, &terms[size_t(i) * 4]);
    return true;
}

void CLensBlurRingBuffer::Push(const double* t, double* old)
{
    // position marks the oldest entry, the leftmost pixel of the line. In a line of 3 holding x =
    // 5, 6, 7, pushing 8 hands back 5 and leaves 6 as the next to go.
    double* slot = &terms[size_t(position) * 4];
    for (int k = 0; k < 4; ++k) {
        old[k] = slot[k];
        slot[k] = t[k];
    }
    if (++position == length) position = 0;
}

// edges receives two points per disc line, left then right, and has to be filled before InitCue,
// which sizes the ring buffers from it.
void CLensBlurSampler::InitEdge(int radius)
{
    edges.clear();
    CCircleMisc::GetCircleEdge(edges, std::max(radius, 0));
}

// With 16-bit channels a term can reach 65535^3, about 2.8e14, so a 64-bit sum could overflow
// beyond some 32,000 pixels, a disc radius of about 100. The exact sums therefore use 128 bits.
void CLensBlurSampler::Add(const double* t)
{
    for (int k = 0; k < 4; ++k) {
        if (exact)
            exactSum[k] += __int128(int64_t(t[k]));
        else
            Compensated(sum[k], comp[k], t[k]);
    }
}
void CLensBlurSampler::Sub(const double* t)
{
    for (int k = 0; k < 4; ++k) {
        if (exact)
            exactSum[k] -= __int128(int64_t(t[k]));
        else
            Compensated(sum[k], comp[k], -t[k]);
    }
}

template <class TTile> unsigned CLensBlurSampler::InitCue(const TTile* image, int x, int y, double p)
{
    // With p = 2 every term is an integer below 2^53, exact in a double: the sums can be exact.
    exact = p == 2.0;
    // The sums start afresh for each row, so rounding left over from sliding does not carry on,
    // and rows can be swept in any order with the same result.
    for (int k = 0; k < 4; ++k) {
        exactSum[k] = 0;
        sum[k] = comp[k] = 0.0;
    }
    const size_t rows = edges.size() / 2;
    lines.assign(rows, CLensBlurRingBuffer());
    unsigned n = 0;
    for (size_t k = 0; k < rows; ++k) {
        const NPOS l = edges[2 * k], r = edges[2 * k + 1];
        CLensBlurRingBuffer& line = lines[k];
        line.Init(image, x + l.x, y + l.y, r.x - l.x + 1, p);
        for (int i = 0; i < line.Length(); ++i)
            Add(line.TermsAt(i));
        n += unsigned(line.Length());
    }
    return n;
}

// Moves the disc one pixel right: each line gains the pixel at its right edge and loses its
// oldest. x must be one more than in the preceding InitCue or Next call, or the rings no longer
// match the disc.
template <class TTile> void CLensBlurSampler::Next(const TTile* image, int x, int y, double p)
{
    for (size_t k = 0; k < lines.size(); ++k) {
        const NPOS r = edges[2 * k + 1];
        double t[4], old[4];
        Terms(Clamped(image, int64_t(x) + r.x, int64_t(y) + r.y), p, t);
        lines[k].Push(t, old);
        Sub(old);
        Add(t);
    }
}

void CLensBlurSampler::Sum(double* a, double* r, double* g, double* b) const
{
    double* out[4] = {a, r, g, b};
    for (int k = 0; k < 4; ++k)
        *out[k] = exact ? double(exactSum[k]) : sum[k] + comp[k];
}

namespace {

// Sweeps row y from column x over width pixels: the blurred pixels, through the mask, straight into the
// result's tiles (made real by Init); no count advances here.
template <class TTile>
void SweepRow(const TTile* src, TTile* dst, CLensBlurSampler& sampler, double p, int y, int x, int width,
              const CImageTile8* mask, int32_t ofsX, int32_t ofsY)
{
    using P = typename TTile::P;
    using C = decltype(P().a);
    const double full = double(C(~C(0)));
    if (width <= 0 || y < 0 || y >= src->height) return;
    std::optional<effect_detail::CMaskReader> maskReader;
    if (mask) maskReader.emplace(mask);
    unsigned n = 0;
    for (int i = 0; i < width; ++i) {
        const int px = x + i;
        // This also runs for columns outside the image, since Next needs each step in turn; only
        // the write is skipped. The count n from the first column holds for the whole row, because
        // edge pixels are repeated and not left out.
        if (i == 0)
            n = sampler.InitCue(src, px, y, p);
        else
            sampler.Next(src, px, y, p);
        if (px < 0 || px >= src->width) continue;
        const unsigned m = maskReader ? maskReader->At(int64_t(px) + ofsX, int64_t(y) + ofsY) : 255;
        if (m == 0) continue;
        double sa, sr, sg, sb;
        sampler.Sum(&sa, &sr, &sg, &sb);
        const double mean = sa / n;
        P v{};
        if (mean != 0.0) {
            auto channel = [&](double s) {
                // Dividing by mean leaves the alpha-weighted mean of c^p. For two equally opaque
                // pixels of 0 and 200 with p = 2, q is 20000 and the channel 141, where a plain
                // mean gives 100.
                const double q = s / n / mean;
                // The negated test sends NaN to 0 as well, along with zero and any negative
                // rounding remainder.
                if (!(q > 0.0)) return C(0);
                const double c = p == 2.0 ? std::sqrt(q) : std::pow(q, 1.0 / p);
                return C(std::clamp(c, 0.0, full));
            };
            v.r = channel(sr);
            v.g = channel(sg);
            v.b = channel(sb);
            v.a = C(std::clamp(mean, 0.0, full));
        }
        // Init made every result tile real; the const lookup leaves the counts to the driver.
        P uniform;
        auto* tile = const_cast<typename TTile::TTile*>(
            static_cast<const TTile*>(dst)->GetTile(px >> 7, y >> 7, &uniform));
        if (!tile) continue;
        P& d = effect_detail::RowOf(tile, y & 127)[px & 127];
        // The old value comes from the source, so sweeping a row again gives the same pixels.
        d = m == 255 ? v : effect_detail::MixAll(m, v, src->PixelGet(px, y));
    }
}

} // namespace

template <class TTile>
bool CLensBlur::Start(const CFilterInfo* info, const TTile& image, TTile& src, TTile& dst, int r, double p)
{
    // Stays true until everything is ready, so a failed Start leaves Process and ProcessMT nothing
    // to do.
    done = true;
    cancelled = false;
    if (info) request = *info;
    rect = request.rect;
    currentRow = rect.y;
    radius = std::max(r, 0);
    exponent = p;
    source32.Clear();
    result32.Clear();
    source64.Clear();
    result64.Clear();
    if (!info) return false;
    if (!src.Copy(image) || !dst.Copy(image)) return false;
    // All tiles are allocated up front because the sweeps, which may run on workers, only look
    // tiles up.
    for (int row = 0; row < dst.rows; ++row)
        for (int col = 0; col < dst.cols; ++col)
            if (!dst.AllocTile(col, row)) return false;
    // A power mean needs a finite positive exponent: anything else processes nothing.
    if (!std::isfinite(p) || p <= 0.0) return true;
    done = false;
    return true;
}

bool CLensBlur::Init(const CFilterInfo* info, const CImageTile32& image, int r, double p)
{
    depth = 32;
    return Start(info, image, source32, result32, r, p);
}
bool CLensBlur::Init(const CFilterInfo* info, const CImageTile64& image, int r, double p)
{
    depth = 64;
    return Start(info, image, source64, result64, r, p);
}

void CLensBlur::Touch(int y0, int y1)
{
    // y1 is exclusive: y0 = 120 and y1 = 136 cover tile rows 0 and 1, as 135 >> 7 is 1.
    const int r0 = std::max(y0, 0) >> 7, r1 = (std::max(y1, 1) - 1) >> 7;
    const int c0 = std::max(rect.x, 0) >> 7, c1 = (std::max(rect.x + rect.width, 1) - 1) >> 7;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            if (depth == 32)
                result32.AllocTile(c, r);
            else
                result64.AllocTile(c, r);
        }
}

void CLensBlur::Process(unsigned long budget)
{
    if (done) return;
    if (rect.height <= 0) {
        done = true;
        return;
    }
    CLensBlurSampler sampler;
    sampler.InitEdge(radius);
    const uint64_t start = NTick();
    CImageLockPixelGuard<CImageTile32> l1(&source32), l2(&result32);
    CImageLockPixelGuard<CImageTile64> l3(&source64), l4(&result64);
    CImageLockPixelGuard<const CImageTile8> l5(request.mask);
    const int bottom = rect.y + rect.height;
    // At least one row is swept even with a budget of 0, so repeated calls make progress.
    do {
        if (depth == 32)
            SweepRow<CImageTile32>(&source32, &result32, sampler, exponent, currentRow, rect.x, rect.width,
                                   request.mask, request.maskOfsX, request.maskOfsY);
        else
            SweepRow<CImageTile64>(&source64, &result64, sampler, exponent, currentRow, rect.x, rect.width,
                                   request.mask, request.maskOfsX, request.maskOfsY);
        Touch(currentRow, currentRow + 1);
        if (!CallbackPercent(request.callback, currentRow - rect.y, rect.height)) {
            // currentRow is not advanced and done stays false, so a later call repeats this row.
            cancelled = true;
            break;
        }
        if (++currentRow >= bottom) {
            done = true;
            break;
        }
    } while (NTick() - start < budget);
}

// Sweeps one row with the record's own sampler, whose rings change at each pixel. Workers of a
// batch may write different rows of the same tile.
void CLensBlurThread::Func(void* task)
{
    auto* rec = static_cast<CLensBlurThread*>(GetTaskFuncParam(task));
    if (rec->depth == 32)
        SweepRow<CImageTile32>(rec->source32, rec->result32, *rec->sampler, rec->exponent, rec->y, rec->x,
                               rec->width, rec->mask, rec->maskOfsX, rec->maskOfsY);
    else
        SweepRow<CImageTile64>(rec->source64, rec->result64, *rec->sampler, rec->exponent, rec->y, rec->x,
                               rec->width, rec->mask, rec->maskOfsX, rec->maskOfsY);
}

void CLensBlur::ProcessMT(unsigned long budget)
{
    if (done) return;
    if (rect.height <= 0) {
        done = true;
        return;
    }
    const uint64_t start = NTick();
    CImageLockPixelGuard<CImageTile32> l1(&source32), l2(&result32);
    CImageLockPixelGuard<CImageTile64> l3(&source64), l4(&result64);
    CImageLockPixelGuard<const CImageTile8> l5(request.mask);
    const int bottom = rect.y + rect.height;
    do {
        std::vector<CLensBlurThread> records;
        for (int y = currentRow; y < std::min(currentRow + 16, bottom); ++y) {
            CLensBlurThread rec;
            rec.depth = depth;
            rec.source32 = &source32;
            rec.result32 = &result32;
            rec.source64 = &source64;
            rec.result64 = &result64;
            rec.sampler = std::make_unique<CLensBlurSampler>();
            rec.sampler->InitEdge(radius);
            rec.exponent = exponent;
            rec.y = y;
            rec.x = rect.x;
            rec.width = rect.width;
            rec.mask = request.mask;
            rec.maskOfsX = request.maskOfsX;
            rec.maskOfsY = request.maskOfsY;
            records.push_back(std::move(rec));
        }
        // Pointers are taken only once records is complete, since push_back may move its elements.
        std::vector<void*> params;
        for (auto& rec : records)
            params.push_back(&rec);
        // The run gets no callback: progress is reported after each batch of up to 16 rows, and
        // cancelling takes effect there.
        NRunInfo run(&CLensBlurThread::Func);
        NRunTask(&run, params);
        // The workers wrote pixels only: each touched tile's count advances once for the batch.
        Touch(currentRow, std::min(currentRow + 16, bottom));
        if (!CallbackPercent(request.callback, currentRow - rect.y, rect.height)) {
            cancelled = true;
            break;
        }
        // This may pass bottom: 40 rows from 0 go as 16, 16 and 8, and currentRow ends at 48.
        currentRow += 16;
        if (currentRow >= bottom) {
            done = true;
            break;
        }
    } while (NTick() - start < budget);
}

// Drops the results along with the sources, so a result must be taken before this call.
void CLensBlur::Clear()
{
    source32.Clear();
    result32.Clear();
    source64.Clear();
    result64.Clear();
}

} // namespace vesk
