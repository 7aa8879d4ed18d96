/*
 * Computes a disc-shaped maximum or minimum by bracketing it between cheap row and column passes
 * and walking the pixels the bracket leaves open. Round builds the bracket, creates the
 * destination tiles, runs one walk per tile row on the task runner and finally commits. The walks
 * share the source, the bound and the result, whose pixels stay locked meanwhile; each walk writes
 * to its own tile row and reads through its own row readers. The caller's image stays untouched
 * until the commit, so a refusal or failed allocation before that leaves it as it was.
 */
#include "engine/filter/morph_round.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/filter/morph_pass_internal.h"

namespace vesk {

namespace {

using morph_detail::TDepthOf;
using morph_detail::TPassKind;

// Reads pixels of one row after another (in any order within the row) without a tile lookup per pixel.
template <class TImg> class CRowReader
{
public:
    // Keeps a reference, so the image must outlive the reader.
    explicit CRowReader(const CImageTile<TImg>& image)
        : image(image), rows(size_t(image.cols)), uniform(size_t(image.cols))
    {
    }

    // Does no bounds check: x and y must lie within the image's tiles.
    uint8_t Get(int x, int y)
    {
        if (y != current) Load(y);
        const unsigned char* p = rows[size_t(x >> 7)];
        if (!p) return uniform[size_t(x >> 7)];
        if constexpr (std::is_same_v<TImg, CImage1>)
            return uint8_t((p[(x & 127) >> 3] >> (x & 7)) & 1);
        else
            return p[x & 127];
    }

private:
    void Load(int y)
    {
        current = y;
        for (int c = 0; c < image.cols; ++c) {
            const int i = (y >> 7) * image.cols + c;
            const TImg* t = image.tiles[i];
            // The pointer is cached until another row is loaded, so tiles must not be created or
            // replaced while a reader is in use.
            rows[size_t(c)] = t ? tile_detail::TileRow(t, y & 127) : nullptr;
            uniform[size_t(c)] = TDepthOf<TImg>::Value(image.tileColors[i]);
        }
    }

    const CImageTile<TImg>& image;
    std::vector<const unsigned char*> rows;
    std::vector<uint8_t> uniform;
    int current = -1;
};

// The column pass runs on the row pass's output, which yields the full square: with radius 1, a
// lone bright pixel at (5, 5) first covers x 4 to 6, then those three columns over y 4 to 6.
template <class TImg>
bool SquareInto(const CImageTile<TImg>& source, CImageTile<TImg>& out, int radius, const TPassKind& kind,
                TProgressCallback callback)
{
    CImageTile<TImg> rows;
    return morph_detail::RunPass(source, rows, radius, true, kind, callback) &&
           morph_detail::RunPass(rows, out, radius, false, kind, callback);
}

// Both passes read the source, so their maximum is a plus shape: with radius 1 a lone bright pixel
// becomes five pixels, not nine. The arms lie inside the disc, hence the result can't exceed the
// disc's.
template <class TImg>
bool CrossInto(const CImageTile<TImg>& source, CImageTile<TImg>& out, int radius, TProgressCallback callback)
{
    const TPassKind kind{true, false};
    CImageTile<TImg> cols;
    return morph_detail::RunPass(source, out, radius, true, kind, callback) &&
           morph_detail::RunPass(source, cols, radius, false, kind, callback) &&
           morph_detail::RaiseInto(out, cols);
}

// One band of tile rows of the disc walk, for the task runner.
template <class F> struct TBandJob
{
    const F* walk = nullptr;
    int row = 0;
    static void Func(void* task)
    {
        const auto* job = static_cast<const TBandJob*>(GetTaskFuncParam(task));
        (*job->walk)(job->row);
    }
};

// Runs walk(tile row) for every tile row on the task runner; false when the callback refused.
template <class F> bool RunBands(int tileRows, const F& walk, TProgressCallback callback)
{
    std::vector<TBandJob<F>> jobs;
    // Sized before any address is taken, since growing the vector later would invalidate the
    // params.
    jobs.resize(size_t(tileRows));
    std::vector<void*> params;
    for (int r = 0; r < tileRows; ++r) {
        jobs[size_t(r)].walk = &walk;
        jobs[size_t(r)].row = r;
        params.push_back(&jobs[size_t(r)]);
    }
    NRunInfo info(&TBandJob<F>::Func, callback);
    NRunTask(&info, params);
    return info.state != 1;
}

// Writes v at (x, y) into a tile that the calling thread created.
template <class TImg> void PutRaw(CImageTile<TImg>& image, int x, int y, uint8_t v)
{
    TImg* t = image.tiles[(y >> 7) * image.cols + (x >> 7)];
    if (!t) return;
    // A 1-bit write reads and rewrites a whole byte, so two threads must not share one; bands
    // split at tile rows ensure this.
    morph_detail::WriteTileRow<TImg>(tile_detail::TileRow(t, y & 127), x & 127, &v, 1);
}

template <class TImg>
bool Round(CImageTile<TImg>* image, int radius, bool extend, int prePass, TProgressCallback callback)
{
    using D = TDepthOf<TImg>;
    if (!image) return false;
    if (radius <= 0 || !image->tiles) return true;
    // A disc reaching past the far corner covers the whole image already; a larger one changes nothing.
    const int r = int(std::min<int64_t>(radius, int64_t(image->width) + image->height));
    const int w = image->width, h = image->height;
    try {
        CImageTile<TImg>& in = *image;
        auto get = [&](int x, int y) -> uint8_t {
            return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h) ? D::Value(in.PixelGet(x, y)) : 0;
        };
        CImageTile<TImg> bound, result;
        // Without a bound, as in a shrink with another prePass, candidate tests skip it and each
        // non-zero pixel is walked.
        const bool useBound = extend || prePass == 1 || prePass == 2;
        if (extend) {
            // Square above, cross below: the cross result becomes the result where they differ.
            if (!SquareInto(in, bound, r, TPassKind{true, false}, callback)) return false;
            if (!CrossInto(in, result, r, callback)) return false;
        } else {
            // The square shrink lies below the disc one: where it keeps the pixel full, so does the disc.
            if (useBound && !SquareInto(in, bound, r, TPassKind{false, prePass == 1}, callback)) return false;
            if (!useBound && !bound.Resize(w, h)) return false;
            // Starting from a copy settles the skipped pixels: a zero stays zero, and where the
            // square minimum is full the pixel itself is full.
            if (!result.Copy(in)) return false;
        }
        // Every tile that can hold a candidate is created here, so that the bands only write pixels.
        for (int ty = 0; ty < in.rows; ++ty)
            for (int tx = 0; tx < in.cols; ++tx) {
                const int i = ty * in.cols + tx;
                const bool boundFlat = useBound && !bound.tiles[i];
                const uint8_t b = boundFlat ? D::Value(bound.tileColors[i]) : 0;
                bool none;
                // A flat bound alone doesn't settle an extend tile: with the square at 255 and the
                // cross at 0, the disc's rim may run through it. Both must be flat and equal.
                if (extend)
                    none = boundFlat && !result.tiles[i] && D::Value(result.tileColors[i]) == b;
                else
                    none = (!in.tiles[i] && D::Value(in.tileColors[i]) == 0) || (boundFlat && b == D::kFull);
                if (!none && !result.AllocTile(tx, ty)) return false;
            }
        auto walk = [&](int band) {
            // For a height of 300, band 2 starts at row 256 and has 44 rows.
            const int y0 = band * 128, rows = std::min(128, h - y0);
            // In the extend, lower reads the result that put writes to, so a pixel's candidate
            // answer holds only until its own put.
            CRowReader<TImg> input(in), lower(extend ? result : bound), upper(bound);
            // Shifts to image coordinates before the bounds test, so a negative band row still
            // reads real pixels of the band above.
            auto bandGet = [&](int x, int y) { return get(x, y + y0); };
            auto put = [&](int x, int y, uint8_t v) { PutRaw(result, x, y + y0, v); };
            if (extend) {
                auto candidate = [&](int x, int y) { return upper.Get(x, y + y0) != lower.Get(x, y + y0); };
                NRoundWalk(w, rows, r, true, bandGet, candidate, put, nullptr);
            } else {
                auto candidate = [&](int x, int y) {
                    return input.Get(x, y + y0) != 0 && (!useBound || lower.Get(x, y + y0) != D::kFull);
                };
                NRoundWalk(w, rows, r, false, bandGet, candidate, put, nullptr);
            }
        };
        in.LockPixel();
        bound.LockPixel();
        result.LockPixel();
        bool done = false;
        try {
            done = RunBands(in.rows, walk, callback);
        } catch (...) {
            // Rethrown after unlocking, so that running out of memory still ends as false below
            // while other exceptions reach the caller.
            result.UnlockPixel();
            bound.UnlockPixel();
            in.UnlockPixel();
            throw;
        }
        // The locks must be gone before Commit, which swaps tiles instead of copying them when
        // neither image is locked.
        result.UnlockPixel();
        bound.UnlockPixel();
        in.UnlockPixel();
        if (!done) return false;
        result.Optimize();
        return morph_detail::Commit(in, result);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

// The prePass of 0 has no effect here, as an extend uses its bound regardless.
bool ExtendRound(CImageTile8* image, int radius, TProgressCallback callback)
{
    return Round(image, radius, true, 0, callback);
}
bool ExtendRound(CImageTile1* image, int radius, TProgressCallback callback)
{
    return Round(image, radius, true, 0, callback);
}
bool ShrinkRound(CImageTile8* image, int radius, int prePass, TProgressCallback callback)
{
    return Round(image, radius, false, prePass, callback);
}
bool ShrinkRound(CImageTile1* image, int radius, int prePass, TProgressCallback callback)
{
    return Round(image, radius, false, prePass, callback);
}

} // namespace vesk
