// Liquify: every pixel of the updated area is resampled from the layer's saved pixels (its copy buffer)
// at its own position plus the displacement the brush accumulated there. Each update starts again from
// the saved pixels, so repeated strokes over one area resample the picture once and never blur it step
// by step.
//
// Threads: the saving into the copy buffer and every allocation of destination tiles happen on the
// calling thread; the jobs then only read the saved pixels and the displacement field and each writes its
// own destination tile.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

// One destination tile. The saved image and the destination tile have the layer's depth.
template <class TTileImage> struct TLiquifyJob
{
    const CImage64* field = nullptr; // displacement at this canvas tile, null for none
    int32_t col = 0, row = 0;        // the canvas tile
    int32_t ofsX = 0, ofsY = 0;      // the layer's offset on the canvas
    TPixelGetFilter filter = PGF_NEAREST;
    const TTileImage* saved = nullptr;
    typename TTileImage::TTile* dst = nullptr;
};

template <class TTileImage> typename TTileImage::P Nearest(const TTileImage& saved, int64_t u, int64_t v)
{
    const int64_t x = u >> 16;
    const int64_t y = v >> 16;
    if (x < 0 || y < 0 || x >= saved.width || y >= saved.height) return {};
    return saved.PixelGet(int(x), int(y));
}

// The saved tile an interpolating sampler last read. Taps that all lie in one saved tile are read from
// that tile alone (or are its uniform value, which both samplers give back for equal taps): the same
// result as sampling the tile image, without a tile lookup per tap or per pixel.
template <class TTileImage> class CSavedTileReader
{
public:
    using P = typename TTileImage::P;

    explicit CSavedTileReader(const TTileImage& saved) : saved(saved) {}

    // False when the taps (ix - before ... ix + after, likewise in y) cross a tile or an edge, or the tile
    // has no direct pixels.
    template <bool kBicubic> bool Sample(int64_t u, int64_t v, P& out)
    {
        constexpr int before = kBicubic ? 1 : 0;
        constexpr int after = kBicubic ? 2 : 1;
        const int64_t x0 = (u >> 16) - before, x1 = (u >> 16) + after;
        const int64_t y0 = (v >> 16) - before, y1 = (v >> 16) + after;
        if (x0 < 0 || y0 < 0 || x1 >= saved.width || y1 >= saved.height) return false;
        if ((x0 >> 7) != (x1 >> 7) || (y0 >> 7) != (y1 >> 7)) return false;
        const int c = int(x0 >> 7), r = int(y0 >> 7);
        if (c != col || r != row) Load(c, r);
        if (absent) {
            out = uniform;
            return true;
        }
        if (!base) return false;
        const int64_t tu = u - (int64_t(c) << 23);
        const int64_t tv = v - (int64_t(r) << 23);
        if constexpr (kBicubic)
            out = BicubicInBuffer(base, stride, tu, tv);
        else
            out = BilinearInBuffer(base, stride, tu, tv);
        return true;
    }

private:
    void Load(int c, int r)
    {
        col = c;
        row = r;
        uniform = P{};
        const auto* tile = saved.GetTile(c, r, &uniform);
        absent = tile == nullptr;
        base = nullptr;
        if (tile && tile->Width() >= 128 && tile->Height() >= 128) base = PixelBuffer(tile, stride);
    }

    const TTileImage& saved;
    int col = -1, row = -1;
    bool absent = false;
    P uniform{};
    const P* base = nullptr;
    ptrdiff_t stride = 0;
};

// Fills one tile. Positions are 16.16 in 64 bits: layers moved far or wide reach beyond 32767 pixels.
template <class TTileImage, TPixelGetFilter kFilter> void FillLiquifyTile(const TLiquifyJob<TTileImage>& job)
{
    using P = typename TTileImage::P;
    constexpr bool kOneBit = TTileImage::kDepth == 1;
    const int64_t x0 = int64_t(job.col) * 128 - job.ofsX;
    const int64_t y0 = int64_t(job.row) * 128 - job.ofsY;
    const TTileImage& saved = *job.saved;
    [[maybe_unused]] CSavedTileReader<TTileImage> reader(saved);
    for (int r = 0; r < 128; ++r) {
        const TBpp64* shift = job.field ? job.field->PixelAddressNC(0, r) : nullptr;
        for (int c = 0; c < 128; ++c) {
            int64_t u = (x0 + c) * 65536;
            int64_t v = (y0 + r) * 65536;
            if (shift) {
                const uint64_t w = shift[c].Word();
                u += int32_t(uint32_t(w));
                v += int32_t(uint32_t(w >> 32));
            }
            P out{};
            // On a whole pixel both interpolations give the pixel itself; taking it directly also keeps the
            // deep-colour bicubic path, whose single-precision sums round, from touching unmoved pixels.
            if constexpr (kOneBit || kFilter == PGF_NEAREST) {
                out = Nearest(saved, u, v);
            } else if (((u | v) & 0xffff) == 0) {
                out = Nearest(saved, u, v);
            } else if constexpr (kFilter == PGF_BICUBIC) {
                if (!reader.template Sample<true>(u, v, out)) PixelGetBC(&saved, u, v, out, false);
            } else {
                if (!reader.template Sample<false>(u, v, out)) PixelGetAA(&saved, u, v, out);
            }
            job.dst->PixelSetNC(c, r, out);
        }
    }
}

template <class TTileImage> void RunLiquifyJob(const TLiquifyJob<TTileImage>& job)
{
    switch (job.filter) {
    case PGF_BICUBIC:
        FillLiquifyTile<TTileImage, PGF_BICUBIC>(job);
        break;
    case PGF_BILINEAR:
        FillLiquifyTile<TTileImage, PGF_BILINEAR>(job);
        break;
    default:
        FillLiquifyTile<TTileImage, PGF_NEAREST>(job);
        break;
    }
}

template <class TTileImage> void LiquifyFunc(void* task)
{
    RunLiquifyJob(*static_cast<const TLiquifyJob<TTileImage>*>(GetTaskFuncParam(task)));
}

} // namespace

// The task workers, one per depth.
struct CUpdateLiquifyThread64
{
    static void Func(void* task) { LiquifyFunc<CImageTile64>(task); }
};
struct CUpdateLiquifyThread32
{
    static void Func(void* task) { LiquifyFunc<CImageTile32>(task); }
};
struct CUpdateLiquifyThread16
{
    static void Func(void* task) { LiquifyFunc<CImageTile16>(task); }
};
struct CUpdateLiquifyThread8
{
    static void Func(void* task) { LiquifyFunc<CImageTile8>(task); }
};
struct CUpdateLiquifyThread1
{
    static void Func(void* task) { LiquifyFunc<CImageTile1>(task); }
};

namespace {

template <class TTileImage>
void Liquify(TTileImage& image, TTileImage& copy, const std::vector<NRECT>& newTiles,
             const CImageTile64* field, TPixelGetFilter filter, const NRECT& area, int ofsX, int ofsY,
             void (*func)(void*))
{
    using P = typename TTileImage::P;
    CImageLockPixelGuard<TTileImage> lockImage(&image);
    CImageLockPixelGuard<TTileImage> lockCopy(&copy);

    // Save the tiles coming within reach for the first time. A saved tile is always allocated in the copy,
    // so that the visit below knows it from the tiles that were never saved.
    for (const NRECT& t : newTiles) {
        const int c = t.x / 128;
        const int r = t.y / 128;
        if (!copy.InGrid(c, r)) continue;
        copy.CopyTile(c, r, image);
        copy.AllocTile(c, r);
    }

    NRECT range = area;
    range.AlignDiv(128);
    std::vector<TLiquifyJob<TTileImage>> jobs;
    jobs.reserve(size_t(std::max(0, range.width)) * size_t(std::max(0, range.height)));
    for (int i = range.y; i < range.Bottom(); ++i) {
        for (int j = range.x; j < range.Right(); ++j) {
            const int lc = j - ofsX / 128;
            const int lr = i - ofsY / 128;
            P uniform{};
            if (copy.InGrid(lc, lr)) {
                if (!std::as_const(copy).GetTile(lc, lr, &uniform) && uniform == P{}) continue;
            } else if (copy.defaultColor == P{}) {
                continue;
            }
            auto* dst = image.AllocTile(lc, lr);
            if (!dst) continue;
            const CImage64* shift = nullptr;
            if (field && field->InGrid(j, i)) {
                TBpp64 unused;
                shift = field->GetTile(j, i, &unused);
            }
            jobs.push_back({shift, j, i, ofsX, ofsY, filter, &copy, dst});
        }
    }
    if (jobs.empty()) return;
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (auto& job : jobs)
        params.push_back(&job);
    NRunInfo run(func);
    NRunTask(&run, params);
}

} // namespace

void CDovidLayer::OnUpdateLiquify(const std::vector<NRECT>& newTiles, const CImageTile64* field,
                                  TPixelGetFilter filter, const NRECT& area)
{
    switch (prop.Type) {
    case kLayer64Bpp:
        Liquify(img64, NLayerCopyToWrite(*this, img64), newTiles, field, filter, area, prop.OfsX, prop.OfsY,
                &CUpdateLiquifyThread64::Func);
        break;
    case kLayer32Bpp:
        Liquify(img32, NLayerCopyToWrite(*this, img32), newTiles, field, filter, area, prop.OfsX, prop.OfsY,
                &CUpdateLiquifyThread32::Func);
        break;
    case kLayer16Bpp:
        Liquify(img16, NLayerCopyToWrite(*this, img16), newTiles, field, filter, area, prop.OfsX, prop.OfsY,
                &CUpdateLiquifyThread16::Func);
        break;
    case kLayer8Bpp:
        Liquify(img8, NLayerCopyToWrite(*this, img8), newTiles, field, filter, area, prop.OfsX, prop.OfsY,
                &CUpdateLiquifyThread8::Func);
        break;
    case kLayer1Bpp:
        Liquify(img1, NLayerCopyToWrite(*this, img1), newTiles, field, filter, area, prop.OfsX, prop.OfsY,
                &CUpdateLiquifyThread1::Func);
        break;
    default:
        break;
    }
}

} // namespace vesk
