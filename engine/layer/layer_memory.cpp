// Memory figures of a layer and the storage reductions: collapsing flat tiles and turning a one-colour
// 32-bit layer into a 1-bit or 8-bit layer of that colour, or a 0/255 8-bit layer into a 1-bit one.
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <utility>

namespace vesk {

namespace {

template <class TImage> constexpr uint64_t FullTileBytes()
{
    return uint64_t(TImage::kRunBytes) * TImage::kTile;
}

template <class TImage> uint64_t AllocatedTiles(const TImage& image)
{
    if (!image.tiles) return 0;
    uint64_t n = 0;
    for (int i = 0; i < image.tileCount; ++i)
        n += image.tiles[i] != nullptr;
    return n;
}

// Pixel memory of the allocated tiles; uniform tiles and the tables count nothing.
template <class TImage> uint64_t Allocated(const TImage& image)
{
    return AllocatedTiles(image) * FullTileBytes<TImage>();
}

// Allocated tiles, one 8-byte table entry per grid tile, the row cache once made (256 bytes per tile column
// per bit of depth) and 8 bytes of header.
template <class TImage> uint64_t Actual(const TImage& image)
{
    const uint64_t cols = uint64_t(std::max(image.cols, 0));
    const uint64_t rows = uint64_t(std::max(image.rows, 0));
    // Plain caches are made by their first row on any thread, and say so through the atomic line pointer.
    const bool made = NIsImageHandleEnabled() ? image.cacheHandle != nullptr
                                              : image.cacheBuffer.load(std::memory_order_acquire) != nullptr;
    const uint64_t cache = made ? cols * 256 * uint64_t(TImage::kDepth) : 0;
    return Allocated(image) + cols * rows * 8 + cache + 8;
}

template <class TPyramid> uint64_t PyramidAllocated(const TPyramid& pyramid)
{
    return uint64_t(std::max<int64_t>(pyramid.Size(), 0));
}

template <class TPyramid> uint64_t PyramidActual(const TPyramid& pyramid)
{
    uint64_t total = 0;
    for (const auto* level : pyramid.levels)
        total += Actual(*level);
    return total;
}

template <class TImage> uint64_t Plain(const TImage& image)
{
    return uint64_t(std::max<int64_t>(image.RowBytes(), 0)) * uint64_t(std::max(image.Height(), 0));
}

template <class P> bool IsZero(const P& v)
{
    const P zero{};
    return std::memcmp(&v, &zero, sizeof(P)) == 0;
}

// Hands the tiles of a fully built image to the layer's image of the same size. Only the layer image's
// resize can still be refused, and a refused resize leaves that image as it was, so either every tile
// arrives or nothing changes. Tile pointers are exchanged slot for slot; neither image is pixel-locked
// here, so no lock count travels with a tile.
template <class TImage> bool Adopt(TImage& dst, TImage& fresh, bool count)
{
    if (!dst.Resize(fresh.width, fresh.height)) return false;
    if (dst.tileCount != fresh.tileCount || !dst.tiles || !fresh.tiles) return dst.tileCount == 0;
    for (int i = 0; i < dst.tileCount; ++i) {
        std::swap(dst.tiles[i], fresh.tiles[i]);
        std::swap(dst.tileColors[i], fresh.tileColors[i]);
        if (count && (dst.tiles[i] || !IsZero(dst.tileColors[i]))) dst.editCounts.at(size_t(i)) += 1;
    }
    return true;
}

// Builds the reduced form of src (value maps each source pixel) into a new image of its size and, when
// every tile it needs could be allocated, hands it to dst. False leaves dst untouched. A uniform source
// tile stays uniform; a present one gives a present tile only where some pixel maps to a non-zero value.
template <class TDst, class TSrc, class F> bool ReduceInto(TDst& dst, const TSrc& src, bool count, F value)
{
    constexpr int K = TSrc::kTile;
    bool ok = false;
    TDst fresh(src.width, src.height, &ok);
    if (!ok) return false;
    {
        CImageLockPixelGuard<const TSrc> lockSrc(&src);
        CImageLockPixelGuard<TDst> lockFresh(&fresh);
        for (int r = 0; r < src.rows; ++r) {
            for (int c = 0; c < src.cols; ++c) {
                typename TSrc::P u{};
                const auto* tile = src.GetTile(c, r, &u);
                if (!tile) {
                    if (!IsZero(value(u))) fresh.SetTileColor(c, r, value(u));
                    continue;
                }
                const int w = std::min(K, src.width - c * K);
                const int h = std::min(K, src.height - r * K);
                bool painted = false;
                for (int y = 0; y < h && !painted; ++y)
                    for (int x = 0; x < w && !painted; ++x)
                        painted = !IsZero(value(tile->PixelGet(x, y)));
                if (!painted) continue;
                auto* out = fresh.AllocTile(c, r);
                if (!out) return false;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        out->PixelSet(x, y, value(tile->PixelGet(x, y)));
            }
        }
    }
    return Adopt(dst, fresh, count);
}

} // namespace

uint64_t CDovidLayer::Size() const
{
    uint64_t total =
        Allocated(img1) + Allocated(img8) + Allocated(img16) + Allocated(img32) + Allocated(img64);
    total += Allocated(copy1) + Allocated(copy8) + Allocated(copy16) + Allocated(copy32) + Allocated(copy64);
    total += PyramidAllocated(mipmap1) + PyramidAllocated(mipmap8) + PyramidAllocated(mipmap16) +
             PyramidAllocated(mipmap32) + PyramidAllocated(mipmap64);
    if (IsVector()) {
        const CDovidVectorList& list = vector.List();
        for (int i = 0; i < list.Count(); ++i) {
            const CDovidVector* object = list.Get(i);
            if (!object) continue;
            total += Allocated(object->img1) + Allocated(object->img8) + Allocated(object->img32);
            total += PyramidAllocated(object->mipmap1) + PyramidAllocated(object->mipmap8) +
                     PyramidAllocated(object->mipmap32);
        }
    }
    for (int i = 0; i < kSlots; ++i)
        total += Plain(folderBuffer32[i]) + Plain(clipBuffer32[i]);
    if (overlay.Exists()) total += overlay.Size();
    total += Allocated(effect.img32) + Allocated(effect.img64) + PyramidAllocated(effect.mipmap32) +
             PyramidAllocated(effect.mipmap64);
    return total;
}

uint64_t CDovidLayer::SizeView() const
{
    uint64_t kib = 0;
    NVisitLayerImage<kVisitPen>(*this, [&](const auto& image) {
        using I = std::decay_t<decltype(image)>;
        // Kibibytes: every depth's full tile is a whole number of them.
        kib = AllocatedTiles(image) * (FullTileBytes<I>() / 1024) +
              PyramidAllocated(NPickDepth<I>(mipmap1, mipmap8, mipmap16, mipmap32, mipmap64)) / 1024;
    });
    if (overlay.Exists()) kib += overlay.Size() / 1024;
    return kib;
}

uint64_t CDovidLayer::MaxSizeImg() const
{
    auto grid = [](const auto& image) {
        using TImage = std::decay_t<decltype(image)>;
        return uint64_t(std::max(image.cols, 0)) * uint64_t(std::max(image.rows, 0)) *
               FullTileBytes<TImage>();
    };
    return NVisitLayerImage<kVisitPen>(*this, grid, [](TLayerType) { return uint64_t(0); });
}

std::array<uint64_t, 11> CDovidLayer::SizeActual2() const
{
    std::array<uint64_t, 11> s{};
    s[0] = sizeof(CDovidLayer);
    for (int i = 0; i < kSlots; ++i)
        s[1] += Plain(folderBuffer32[i]) + Plain(clipBuffer32[i]) + Plain(folderBuffer64[i]) +
                Plain(clipBuffer64[i]);
    s[2] = Actual(img1) + Actual(img8) + Actual(img16) + Actual(img32) + Actual(img64);
    s[3] = Actual(copy1) + Actual(copy8) + Actual(copy16) + Actual(copy32) + Actual(copy64);
    s[4] = PyramidActual(mipmap64) + PyramidActual(mipmap32) + PyramidActual(mipmap16) +
           PyramidActual(mipmap8) + PyramidActual(mipmap1);
    s[5] = Actual(effect.img32) + Actual(effect.img64) + PyramidActual(effect.mipmap32) +
           PyramidActual(effect.mipmap64);
    s[6] = Actual(pen.img32) + Actual(pen.img64);
    s[7] = Actual(overlay.img) + PyramidActual(overlay.mipmap);
    {
        // The thumbnails may be replaced on another thread meanwhile.
        std::lock_guard<std::mutex> lock(thumbMutex);
        s[8] = Plain(thumb64) + Plain(thumb32) + Plain(thumb16) + Plain(thumb8);
        if (mask) s[9] = Plain(mask->Thumb);
    }
    if (mask) s[9] += Actual(mask->img) + PyramidActual(mask->mipmap);
    s[10] = halftone.SizeActual();
    return s;
}

uint64_t CDovidLayer::SizeActual() const
{
    const std::array<uint64_t, 11> s = SizeActual2();
    return std::accumulate(s.begin(), s.end(), uint64_t(0));
}

bool CDovidLayer::CanOptimizeType32(bool& oneBit, bool& eightBit, TBpp32& colour) const
{
    constexpr int K = CImageTile32::kTile;
    oneBit = true;
    eightBit = true;
    bool found = false;
    TBpp32 first;
    // False once two painted pixels differ in colour, which rules out both reductions.
    auto visit = [&](TBpp32 p) {
        if (p.a == 0) return true;
        if (p.a < 255) oneBit = false;
        if (!found) {
            found = true;
            first = p;
        } else if (p.r != first.r || p.g != first.g || p.b != first.b) {
            oneBit = false;
            eightBit = false;
            return false;
        }
        colour = TBpp32(p.b, p.g, p.r, 0);
        return true;
    };
    CImageLockPixelGuard<const CImageTile32> lock(&img32);
    for (int r = 0; r < img32.rows; ++r) {
        for (int c = 0; c < img32.cols; ++c) {
            TBpp32 u;
            const CImage32* tile = img32.GetTile(c, r, &u);
            if (!tile) {
                if (u.Word() != 0 && !visit(u)) return false;
                continue;
            }
            const int w = std::min(K, img32.width - c * K);
            const int h = std::min(K, img32.height - r * K);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (!visit(tile->PixelGetNC(x, y))) return false;
        }
    }
    return true;
}

bool CDovidLayer::CanOptimizeType8() const
{
    constexpr int K = CImageTile8::kTile;
    auto binary = [](TBpp8 v) { return v == 0 || v == 255; };
    CImageLockPixelGuard<const CImageTile8> lock(&img8);
    for (int r = 0; r < img8.rows; ++r) {
        for (int c = 0; c < img8.cols; ++c) {
            TBpp8 u = 0;
            const CImage8* tile = img8.GetTile(c, r, &u);
            if (!tile) {
                if (!binary(u)) return false;
                continue;
            }
            const int w = std::min(K, img8.width - c * K);
            const int h = std::min(K, img8.height - r * K);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (!binary(tile->PixelGet(x, y))) return false;
        }
    }
    return true;
}

bool CDovidLayer::OptimizeType32()
{
    TBpp32 colour = TBpp32::FromWord(0xFF000000);
    bool oneBit = false, eightBit = false;
    if (!CanOptimizeType32(oneBit, eightBit, colour)) return false;
    const bool count = !TileEditCountLocked();
    if (oneBit) {
        if (!ReduceInto(img1, img32, count, [](TBpp32 p) { return TBpp1(p.a != 0 ? 1 : 0); })) return false;
        prop.Type = kLayer1Bpp;
    } else {
        if (!ReduceInto(img8, img32, count, [](TBpp32 p) { return TBpp8(p.a); })) return false;
        prop.Type = kLayer8Bpp;
    }
    colour.a = 255;
    prop.Color = colour;
    ResizeMipmap();
    OnUpdate(true);
    UpdateHistogram();
    Edit();
    img32.Clear();
    mipmap32.Clear();
    return true;
}

bool CDovidLayer::OptimizeType8()
{
    if (!CanOptimizeType8()) return false;
    const bool count = !TileEditCountLocked();
    if (!ReduceInto(img1, img8, count, [](TBpp8 v) { return TBpp1(v == 255 ? 1 : 0); })) return false;
    prop.Type = kLayer1Bpp;
    ResizeMipmap();
    OnUpdate(true);
    UpdateHistogram();
    Edit();
    img8.Clear();
    mipmap8.Clear();
    // The anti-aliased halftone screen belonged to the grey pixels.
    img16.Clear();
    mipmap16.Clear();
    return true;
}

bool CDovidLayer::OptimizeType()
{
    switch (prop.Type) {
    case kLayer8Bpp:
        return OptimizeType8();
    case kLayer32Bpp:
        return OptimizeType32();
    default:
        return false;
    }
}

void CDovidLayer::Optimize()
{
    NVisitLayerImage(*this, [](auto& image) { image.Optimize(); });
}

} // namespace vesk
