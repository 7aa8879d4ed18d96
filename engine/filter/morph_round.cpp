#include "engine/filter/morph_round.h"

#include <algorithm>
#include <new>
#include <optional>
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
    explicit CRowReader(const CImageTile<TImg>& image)
        : image(image), rows(size_t(image.cols)), uniform(size_t(image.cols))
    {
    }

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
            rows[size_t(c)] = t ? tile_detail::TileRow(t, y & 127) : nullptr;
            uniform[size_t(c)] = TDepthOf<TImg>::Value(image.tileColors[i]);
        }
    }

    const CImageTile<TImg>& image;
    std::vector<const unsigned char*> rows;
    std::vector<uint8_t> uniform;
    int current = -1;
};

template <class TImg>
bool SquareInto(const CImageTile<TImg>& source, CImageTile<TImg>& out, int radius, const TPassKind& kind,
                TProgressCallback callback)
{
    CImageTile<TImg> rows;
    return morph_detail::RunPass(source, rows, radius, true, kind, callback) &&
           morph_detail::RunPass(rows, out, radius, false, kind, callback);
}

template <class TImg>
bool CrossInto(const CImageTile<TImg>& source, CImageTile<TImg>& out, int radius, TProgressCallback callback)
{
    const TPassKind kind{true, false};
    CImageTile<TImg> cols;
    return morph_detail::RunPass(source, out, radius, true, kind, callback) &&
           morph_detail::RunPass(source, cols, radius, false, kind, callback) &&
           morph_detail::RaiseInto(out, cols);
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
        CRowReader<TImg> input(in);
        auto get = [&](int x, int y) -> uint8_t {
            return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h) ? D::Value(in.PixelGet(x, y)) : 0;
        };
        CImageTile<TImg> bound, result;
        if (extend) {
            // Square above, cross below: the cross result becomes the result where they differ.
            if (!SquareInto(in, bound, r, TPassKind{true, false}, callback)) return false;
            if (!CrossInto(in, result, r, callback)) return false;
            CRowReader<TImg> upper(bound), lower(result);
            auto candidate = [&](int x, int y) { return upper.Get(x, y) != lower.Get(x, y); };
            auto put = [&](int x, int y, uint8_t v) { result.PixelSet(x, y, D::Pixel(v)); };
            in.LockPixel();
            const bool done = NRoundWalk(w, h, r, true, get, candidate, put, callback);
            in.UnlockPixel();
            if (!done) return false;
        } else {
            // The square shrink lies below the disc one: where it keeps the pixel full, so does the disc.
            const bool useBound = prePass == 1 || prePass == 2;
            if (useBound && !SquareInto(in, bound, r, TPassKind{false, prePass == 1}, callback)) return false;
            if (!result.Copy(in)) return false;
            std::optional<CRowReader<TImg>> lower;
            if (useBound) lower.emplace(bound);
            auto candidate = [&](int x, int y) {
                return input.Get(x, y) != 0 && (!lower || lower->Get(x, y) != D::kFull);
            };
            auto put = [&](int x, int y, uint8_t v) {
                if (v < input.Get(x, y)) result.PixelSet(x, y, D::Pixel(v));
            };
            in.LockPixel();
            const bool done = NRoundWalk(w, h, r, false, get, candidate, put, callback);
            in.UnlockPixel();
            if (!done) return false;
        }
        result.Optimize();
        return morph_detail::Commit(in, result);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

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
