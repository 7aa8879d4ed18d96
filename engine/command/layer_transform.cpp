#include "engine/command/layer_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/command/command_scope.h"
#include "engine/document/edit_copy.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/layer_visit.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/free_transform.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_transform_preview.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/transform/texture_map.h"

namespace vesk {

namespace {

constexpr const char* kLabel = "Transform";

// Timing counters of the commit's phases.
constexpr int kBenchPutBack = 60;
constexpr int kBenchRecord = 61;
constexpr int kBenchErase = 62;
constexpr int kBenchTransform = 63;
constexpr int kBenchMove = 64;
constexpr int kBenchBookkeeping = 65;

// Quads per mesh cell side.
constexpr int kMeshSubdivisions = 40;

using TLayerData = CDovidViewFloating::LayerData;

// The reduced copy a mean scale a is drawn from: its index in a LayerData level array (1 the half-size
// copy, 9 the 1/512 one) and its scale, or 0 and 1 when the full source serves better (a > 1/2, or a scale
// so small that no copy is small enough).
int ReducedIndex(double a, double& scale)
{
    scale = 1.0;
    if (!(a <= 0.5) || a <= 1.0 / 1024) return 0;
    int level = 0;
    double limit = 0.25;
    while (level < 8 && !(a > limit)) {
        limit /= 2;
        ++level;
    }
    scale = std::ldexp(1.0, -(level + 1));
    return level + 1;
}

// The per-depth tile transforms under one name, so one template serves every plane.
#define VESK_LAYER_TRANSFORM_DEPTH(D, P, I)                                                                  \
    bool RotZoomOf(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src, double x,          \
                   double y, double angle, double zoomX, double zoomY, bool flipX, bool flipY,               \
                   TProgressCallback progress)                                                               \
    {                                                                                                        \
        return CDovidAct::RotZoom##D(info, dst, src, x, y, angle, zoomX, zoomY, flipX, flipY, progress);     \
    }                                                                                                        \
    bool FreeOf(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,                       \
                const TFloatingTransform& t, TProgressCallback progress)                                     \
    {                                                                                                        \
        return CDovidAct::FreeTransform##D(info, dst, src, t, progress);                                     \
    }                                                                                                        \
    bool MeshOf(const CTexmapInfo* info, CImageTile##D* dst, const CImageTile##D* src,                       \
                const TFloatingTransform& t, TProgressCallback progress)                                     \
    {                                                                                                        \
        return CDovidAct::Mesh##D(info, dst, src, t, kMeshSubdivisions, progress);                           \
    }
VESK_FOR_EACH_DEPTH(VESK_LAYER_TRANSFORM_DEPTH)
#undef VESK_LAYER_TRANSFORM_DEPTH

// Kernels of the selection: erase the selected part, keep only the selected part.
template <class TImage> constexpr TBltType kEraseKernel = TImage::kDepth >= 32 ? kBltSubAlpha : kBltSub;
template <class TImage> constexpr TBltType kKeepKernel = TImage::kDepth >= 32 ? kBltSubAlpha_I : kBltSub_I;

template <class TImage> void BltSelection(TBltType type, TImage& image, int x, int y, const CImageTile8& sel)
{
    CBltInfo<typename TImage::P> info;
    info.type = type;
    TImage::Blt(&info, &image, x, y, &sel, 0, 0, sel.width, sel.height);
}

template <class TImage> void FillRect(TImage& image, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    CBltInfo<typename TImage::P> info(kBltCopy);
    info.color = typename TImage::P{};
    image.Fill(&info, x, y, w, h);
}

class CCopyFeed;

// What every plane of one commit shares.
struct TCommit
{
    CDovidViewFloating* f = nullptr;
    CTexmapInfo info;        // the filter passed in
    CTexmapInfo infoNearest; // 1-bit planes
    TProgressCallback progress = nullptr;
    double angle = 0, zoomX = 1, zoomY = 1;
    bool flipX = false, flipY = false;
    // Mean scale of the rotate-zoom, and of the free transform.
    double meanRotZoom = 1, meanFree = 1;
    const CImageTile8* selection = nullptr; // null when the selection holds nothing
    bool erase = true;
    bool failed = false; // cancelled, or a layer could not grow
    // The document and its edit copy's feed, made when the active layer is drawn.
    CDovidEngine* e = nullptr;
    std::unique_ptr<CCopyFeed> copyFeed;
};

// What the workers call for each tile of the destination they finished drawing.
struct TTileDone
{
    void (*call)(void* context, int c, int r) = nullptr;
    void* context = nullptr;
};

// Feeds the pyramid of a layer's own image from the tile tasks of its transform: each tile is reduced into
// the levels by the worker that drew it, while the tile is still in its cache, and the rebuild when the
// commit releases the pyramid leaves those quadrants out. The layer's move after the transform sizes the
// image again and empties the levels: the fed level tiles are taken out before it and put back after it
// when every tile kept its place, and only the quadrants that lie wholly inside their images, from tiles
// the move left as they were, stay marked; the rebuild does the rest as always.
class CPyramidFeed
{
public:
    virtual ~CPyramidFeed() = default;
    // Once the image has grown: the levels sized for it and emptied, ready for the tile tasks.
    virtual void Start() = 0;
    virtual TTileDone Hook() = 0;
    virtual void BeforeMove() = 0;
    virtual void AfterMove() = 0;
    // What the rebuild may leave out; null when nothing.
    virtual std::shared_ptr<const std::vector<uint8_t>> Done() const = 0;
};

template <class TImage> class CPyramidFeedOf final : public CPyramidFeed
{
public:
    static constexpr int K = TImage::kTile;

    CPyramidFeedOf(CDovidLayer& owner, TImage& source) : layer(owner), image(source) {}

    void Start() override
    {
        auto& pyramid = NLayerMipmap<TImage&>(layer);
        if (pyramid.source != &image || !pyramid.Resize()) return;
        feed = std::make_unique<CMipmapFeed<TImage>>(&image, pyramid.levels, int(std::size(pyramid.levels)));
    }
    TTileDone Hook() override
    {
        return TTileDone{[](void* self, int c, int r) {
                             auto& me = *static_cast<CPyramidFeedOf*>(self);
                             if (me.feed) me.feed->Feed(c, r);
                         },
                         this};
    }

    void BeforeMove() override
    {
        if (!feed) return;
        ofsX = layer.OfsX();
        ofsY = layer.OfsY();
        grids.clear();
        grids.push_back(TGrid::Of(image));
        tilesBefore.assign(image.tiles, image.tiles + TileCountOf(image));
        colorsBefore.assign(image.tileColors, image.tileColors + TileCountOf(image));
        auto& pyramid = NLayerMipmap<TImage&>(layer);
        size_t count = grids[0].Count();
        for (int k = 0; k + 1 < Steps(); ++k)
            count += TGrid::Of(*pyramid.levels[k]).Count();
        // The grids must still be those the feed was made for.
        if (count != feed->Done().size()) {
            feed.reset();
            return;
        }
        for (int k = 0; k < Steps(); ++k) {
            TImage* level = pyramid.levels[k];
            grids.push_back(TGrid::Of(*level));
            if (!kept[k].Resize(level->width, level->height) || !kept[k].MoveTilesFrom(*level, 0, 0)) {
                // What was taken out is rebuilt like the rest.
                feed.reset();
                return;
            }
        }
    }

    void AfterMove() override
    {
        if (!feed) return;
        const std::vector<uint8_t> old = feed->Done();
        feed.reset();
        auto& pyramid = NLayerMipmap<TImage&>(layer);
        for (int k = 0; k < Steps(); ++k)
            if (!pyramid.levels[k]->MoveTilesFrom(kept[k], 0, 0)) return;
        const TGrid now = TGrid::Of(image);
        if (layer.OfsX() != ofsX || layer.OfsY() != ofsY || now.w < grids[0].w || now.h < grids[0].h ||
            pyramid.source != &image)
            return;
        // valid[k]: per tile of the image above level k in the old grid, whether its quadrant in level k
        // holds what the rebuild would write there now.
        const int steps = Steps();
        std::vector<std::vector<uint8_t>> valid(static_cast<size_t>(steps));
        size_t at = 0;
        for (int k = 0; k < Steps(); ++k) {
            const TGrid& above = grids[size_t(k)];
            std::vector<uint8_t>& v = valid[size_t(k)];
            v.assign(above.Count(), 0);
            for (int r = 0; r < above.rows; ++r)
                for (int c = 0; c < above.cols; ++c) {
                    const size_t i = size_t(r) * size_t(above.cols) + size_t(c);
                    if (!old[at + i] || !above.Inside(c, r)) continue;
                    if (k == 0) {
                        v[i] = Unmoved(c, r, now);
                        continue;
                    }
                    // A level tile carries on up what its four quadrants hold: each must hold.
                    const TGrid& below = grids[size_t(k - 1)];
                    bool all = true;
                    for (int q = 0; q < 4 && all; ++q) {
                        const int qc = 2 * c + (q & 1), qr = 2 * r + (q >> 1);
                        all = qc < below.cols && qr < below.rows && valid[size_t(k - 1)][below.Index(qc, qr)];
                    }
                    v[i] = all;
                }
            at += above.Count();
        }
        auto out = std::make_shared<std::vector<uint8_t>>();
        for (int k = 0; k < Steps(); ++k) {
            const TGrid above = k == 0 ? now : TGrid::Of(*pyramid.levels[k - 1]);
            const TGrid& before = grids[size_t(k)];
            for (int r = 0; r < above.rows; ++r)
                for (int c = 0; c < above.cols; ++c)
                    out->push_back(c < before.cols && r < before.rows ? valid[size_t(k)][before.Index(c, r)]
                                                                      : uint8_t(0));
        }
        done = std::move(out);
    }

    std::shared_ptr<const std::vector<uint8_t>> Done() const override { return done; }

private:
    struct TGrid
    {
        int w = 0, h = 0, cols = 0, rows = 0;
        static TGrid Of(const TImage& i)
        {
            return i.tiles ? TGrid{i.width, i.height, i.cols, i.rows} : TGrid{i.width, i.height, 0, 0};
        }
        size_t Count() const { return size_t(cols) * size_t(rows); }
        size_t Index(int c, int r) const { return size_t(r) * size_t(cols) + size_t(c); }
        // The tile lies wholly inside the image: no edge of the image cuts its reduction.
        bool Inside(int c, int r) const
        {
            return int64_t(c + 1) * K <= int64_t(w) && int64_t(r + 1) * K <= int64_t(h);
        }
    };

    static size_t TileCountOf(const TImage& i) { return i.tiles ? size_t(i.tileCount) : 0; }

    // The number of levels the feed reduces into: as far as the first missing one.
    int Steps()
    {
        auto& pyramid = NLayerMipmap<TImage&>(layer);
        int n = 0;
        while (n < int(std::size(pyramid.levels)) && pyramid.levels[n])
            ++n;
        return std::min(n, int(std::size(kept)));
    }

    // Tile (c, r) of the old grid stands in the image now as the same tile, or as the same uniform value.
    bool Unmoved(int c, int r, const TGrid& now) const
    {
        if (c >= now.cols || r >= now.rows) return false;
        const size_t before = grids[0].Index(c, r), after = now.Index(c, r);
        if (image.tiles[after] != tilesBefore[before]) return false;
        return tilesBefore[before] || image.tileColors[after] == colorsBefore[before];
    }

    CDovidLayer& layer;
    TImage& image;
    std::unique_ptr<CMipmapFeed<TImage>> feed;
    int ofsX = 0, ofsY = 0;
    // The grids before the move: the image's, then each level's.
    std::vector<TGrid> grids;
    std::vector<typename TImage::TTile*> tilesBefore;
    std::vector<typename TImage::P> colorsBefore;
    TImage kept[10];
    std::shared_ptr<const std::vector<uint8_t>> done;
};

// Fills the document's edit copy of the active layer from the tile tasks of its transform: each worker
// copies the tile it just drew while the tile is still in its cache, so the copy the commit must leave
// holding the new pixels takes only the tiles no task copied, or that the layer's move changed since, in a
// pass of its own. The move hands the image's tiles to a grid of another size or place; the copy's tiles
// follow by the same whole-tile shift, and a tile counts as copied only where the image holds the very
// tile the worker copied and no edge of either image crossed it.
class CCopyFeed
{
public:
    virtual ~CCopyFeed() = default;
    // Once the image has grown: the copy sized for it, ready for the tile tasks.
    virtual void Start() = 0;
    virtual void Tile(int c, int r) = 0;
    virtual void BeforeMove() = 0;
    virtual void AfterMove() = 0;
    // The copy brought up to date with the layer's image, as UpdateCopy leaves it.
    virtual void Finish(CDovidEngine& e) = 0;
};

template <class TImage> class CCopyFeedOf final : public CCopyFeed
{
public:
    static constexpr int K = TImage::kTile;

    CCopyFeedOf(CDovidLayer& owner, TImage& source, TImage& editCopy)
        : layer(owner), image(source), copy(editCopy)
    {
    }

    void Start() override
    {
        on = false;
        if (!image.tiles) return;
        if ((copy.width != image.width || copy.height != image.height || !copy.tiles) &&
            !copy.Resize(image.width, image.height))
            return;
        copied.assign(size_t(image.tileCount), nullptr);
        on = true;
    }

    void Tile(int c, int r) override
    {
        if (!on || !image.InGrid(c, r)) return;
        const size_t i = size_t(r) * size_t(image.cols) + size_t(c);
        // Only a tile that stays present is taken: a uniform one costs the last pass nothing.
        if (image.tiles[i] && NCopyTileUnfilled(copy, image, c, r)) copied[i] = image.tiles[i];
    }

    void BeforeMove() override
    {
        before = TPlace{layer.OfsX(), layer.OfsY(), image.width, image.height, image.cols, image.rows};
    }

    void AfterMove() override
    {
        if (!on) return;
        on = false;
        const TPlace now{layer.OfsX(), layer.OfsY(), image.width, image.height, image.cols, image.rows};
        if (copied.size() != size_t(before.cols) * size_t(before.rows)) return;
        const int sx = before.ofsX - now.ofsX, sy = before.ofsY - now.ofsY;
        if (sx % K != 0 || sy % K != 0 || !image.tiles) return;
        const int dc = sx / K, dr = sy / K;
        if (dc != 0 || dr != 0 || now.w != before.w || now.h != before.h) {
            if (NHandTilesToNewGrid(copy, now.w, now.h, dc, dr, [&] { return copy.Resize(now.w, now.h); }) !=
                TTileHandOver::kDone)
                return;
        }
        kept.assign(size_t(image.tileCount), 0);
        for (int r = 0; r < before.rows; ++r)
            for (int c = 0; c < before.cols; ++c) {
                const auto* tile = copied[size_t(r) * size_t(before.cols) + size_t(c)];
                const int nc = c + dc, nr = r + dr;
                if (!tile || !before.Inside(c, r) || nc < 0 || nr < 0 || nc >= now.cols || nr >= now.rows ||
                    !now.Inside(nc, nr))
                    continue;
                const size_t i = size_t(nr) * size_t(now.cols) + size_t(nc);
                kept[i] = image.tiles[i] == tile && copy.tiles[i] != nullptr;
            }
        on = true;
    }

    void Finish(CDovidEngine& e) override { NUpdateCopyKeeping(e, on ? &kept : nullptr); }

private:
    struct TPlace
    {
        int ofsX = 0, ofsY = 0, w = 0, h = 0, cols = 0, rows = 0;
        // The tile lies wholly inside the image: no edge cuts it, so a hand-over clears nothing of it.
        bool Inside(int c, int r) const
        {
            return int64_t(c + 1) * K <= int64_t(w) && int64_t(r + 1) * K <= int64_t(h);
        }
    };

    CDovidLayer& layer;
    TImage& image;
    TImage& copy;
    bool on = false;
    // Per tile of the grid the tasks drew in: the image's tile that was copied, else null.
    std::vector<const typename TImage::TTile*> copied;
    TPlace before;
    // Per tile of the grid after the move: the copy already holds it.
    std::vector<uint8_t> kept;
};

// What the workers call for each tile they finished: the edit copy first, then the pyramid, both while
// the tile is in cache.
struct TPlaneFeeds
{
    CCopyFeed* copy = nullptr;
    CPyramidFeed* pyramid = nullptr;
    TTileDone pyramidHook;

    TTileDone Hook()
    {
        if (!copy) return pyramidHook;
        return TTileDone{[](void* self, int c, int r) {
                             auto& me = *static_cast<TPlaneFeeds*>(self);
                             me.copy->Tile(c, r);
                             if (me.pyramidHook.call) me.pyramidHook.call(me.pyramidHook.context, c, r);
                         },
                         this};
    }
};

// Draws the source of one plane (level(k): its full image at 0, reduced copies above) into the image that
// target() gives once the layer or mask that owns it has grown as needed (null: refused memory). That image
// has its top-left at (ox, oy) on the canvas. The floating corners and mesh are in canvas coordinates on
// entry and on return. optimize: the image is optimised whole next, so the workers leave each tile they
// drew optimised while they still hold it; tileDone is called by them for each such tile.
template <class TImage, class FTarget, class FLevel>
bool DrawPlane(TCommit& c, FTarget target, FLevel level, bool reducible, bool nearest, int ox, int oy,
               CDovidLayer* growLayer, CDovidLayerMask* growMask, bool optimize = false,
               TTileDone tileDone = {})
{
    CDovidViewFloating* f = c.f;
    CTexmapInfo drawInfo = nearest ? c.infoNearest : c.info;
    drawInfo.optimize = optimize;
    drawInfo.tileDone = tileDone.call;
    drawInfo.tileDoneContext = tileDone.context;
    const CTexmapInfo* info = &drawInfo;
    const NRECT& r = f->Rect();
    auto pick = [&](double a, double& scale) -> const TImage* {
        const int k = reducible ? ReducedIndex(a, scale) : 0;
        if (k > 0)
            if (const TImage* reduced = level(k)) return reduced;
        scale = 1.0;
        return level(0);
    };
    f->MoveOffset(-ox, -oy);
    CDovidBenchBlock timing(kBenchTransform);
    if (f->TypeRotZoom()) {
        double scale = 1.0;
        const TImage* src = pick(c.meanRotZoom, scale);
        double cx = f->TransformOfsX_Align() + r.x + r.width / 2.0 - ox;
        double cy = f->TransformOfsY_Align() + r.y + r.height / 2.0 - oy;
        if (src) {
            TImage* dst = nullptr;
            if (!CLayerTransformMisc::RotateExpand(cx, cy, src->width * c.zoomX / scale,
                                                   src->height * c.zoomY / scale, c.angle, growLayer,
                                                   growMask) ||
                !(dst = target()) ||
                !RotZoomOf(info, dst, src, cx, cy, c.angle, c.zoomX / scale, c.zoomY / scale, c.flipX,
                           c.flipY, c.progress))
                c.failed = true;
        }
    } else {
        const bool free = f->TypeFree();
        double scale = 1.0;
        // The free transform maps the source's corners, so a reduced source needs no other scale.
        const TImage* src = free ? pick(c.meanFree, scale) : level(0);
        int sx = 0, sy = 0;
        if (src) {
            const bool grown = free
                                   ? CLayerTransformMisc::FreeTransformExpand(f, growLayer, growMask, sx, sy)
                                   : CLayerTransformMisc::MeshTransformExpand(f, growLayer, growMask, sx, sy);
            if (!grown) {
                c.failed = true;
            } else {
                TImage* dst = target();
                const TFloatingTransform t = FloatingTransformOf(*f);
                if (!dst ||
                    !(free ? FreeOf(info, dst, src, t, c.progress) : MeshOf(info, dst, src, t, c.progress)))
                    c.failed = true;
                f->MoveOffset(-sx, -sy);
            }
        }
    }
    f->MoveOffset(ox, oy);
    return !c.failed;
}

// Erases the source of a plane at (ox, oy) on the canvas: the selected pixels, else the transform
// rectangle (or the whole image when clearAll).
template <class TImage> void ErasePlane(const TCommit& c, TImage& image, int ox, int oy, bool clearAll)
{
    CDovidBenchBlock timing(kBenchErase);
    const NRECT& r = c.f->Rect();
    if (c.selection)
        BltSelection(kEraseKernel<TImage>, image, -ox, -oy, *c.selection);
    else if (clearAll)
        image.Clear();
    else
        FillRect(image, r.x - ox, r.y - oy, r.width, r.height);
}

// One raster plane of a floating layer: erase, then the lifted pixels transformed into place. The 8-, 32-
// and 64-bit pyramids are fed from the tile tasks (feed, when given), and so is the edit copy when the
// plane is the active layer's.
template <class TImage, class FLevel>
bool CommitPlane(TCommit& c, CDovidLayer* layer, TImage& image, FLevel level, bool nearest,
                 std::unique_ptr<CPyramidFeed>* feed = nullptr)
{
    const int ox = layer->OfsX(), oy = layer->OfsY();
    if (c.erase) ErasePlane(c, image, ox, oy, false);
    CPyramidFeed* fed = nullptr;
    if constexpr (std::is_same_v<TImage, CImageTile8> || std::is_same_v<TImage, CImageTile32> ||
                  std::is_same_v<TImage, CImageTile64>) {
        if (feed && layer->ShouldUpdateMipmap()) {
            auto made = std::make_unique<CPyramidFeedOf<TImage>>(*layer, image);
            fed = made.get();
            *feed = std::move(made);
        }
    }
    // The edit copy is the active layer's, of its depth.
    CCopyFeed* copying = nullptr;
    if (c.e && layer == c.e->ActiveLayer() && layer->Core() == c.e && !c.copyFeed) {
        CDovidEngine& e = *c.e;
        TImage& copy = NPickDepth<TImage&>(e.copy1, e.copy8, e.copy16, e.copy32, e.copy64);
        c.copyFeed = std::make_unique<CCopyFeedOf<TImage>>(*layer, image, copy);
        copying = c.copyFeed.get();
    }
    TPlaneFeeds feeds{copying, fed, fed ? fed->Hook() : TTileDone{}};
    // The layer's move after the commit optimises its image whole (a layer outside a document only
    // changes its offset).
    return DrawPlane<TImage>(
        c,
        [&image, fed, copying] {
            if (fed) fed->Start();
            if (copying) copying->Start();
            return &image;
        },
        level, !nearest, nearest, ox, oy, layer, nullptr, layer->Core() != nullptr, feeds.Hook());
}

bool CommitLayerPixels(TCommit& c, CDovidLayer* layer, const TLayerData& d, bool filterNearest,
                       std::unique_ptr<CPyramidFeed>& feed)
{
    switch (layer->Type()) {
    case kLayer64Bpp:
        return CommitPlane(
            c, layer, layer->Img64(), [&](int k) { return d.Level64(k); }, filterNearest, &feed);
    case kLayer32Bpp:
        return CommitPlane(
            c, layer, layer->Img32(), [&](int k) { return d.Level32(k); }, filterNearest, &feed);
    case kLayer16Bpp:
        return CommitPlane(
            c, layer, layer->Img16(), [&](int k) { return d.Level16(k); }, filterNearest);
    case kLayer8Bpp:
        return CommitPlane(
            c, layer, layer->Img8(), [&](int k) { return d.Level8(k); }, filterNearest, &feed);
    case kLayer1Bpp:
        // 1-bit coverage has no in-between values to filter: always nearest, never reduced.
        return CommitPlane(
            c, layer, layer->Img1(), [&](int k) { return d.Level1(k); }, true);
    default:
        return true;
    }
}

// The strokes of a pen layer follow the transform; the layer then redraws its pixels from them.
void CommitPen(const TCommit& c, CDovidEvent* event, CDovidLayer* layer)
{
    CDovidViewFloating* f = c.f;
    CDovidLayerPen& pen = layer->Pen();
    const CDovidTool* tool = event->Tool();
    const bool all = !(tool && tool->IsPath() && pen.SelectedNum() > 0);
    const NRECT& r = f->Rect();
    if (f->TypeRotZoom()) {
        CRotZoomParam p;
        p.cx = r.x + r.width / 2.0;
        p.cy = r.y + r.height / 2.0;
        p.sx = f->TransformFlipX() ? -c.zoomX : c.zoomX;
        p.sy = f->TransformFlipY() ? -c.zoomY : c.zoomY;
        p.angle = c.angle;
        p.tx = f->TransformOfsX_Align();
        p.ty = f->TransformOfsY_Align();
        pen.TransformRotZoom(p, all);
    } else if (f->TypeFree()) {
        std::vector<CVector2<double>> corners(4);
        for (int k = 0; k < 4; ++k)
            corners[size_t(k)] = f->FreeV(k);
        pen.TransformFree(r, corners, false, all);
    } else {
        // The same surface and subdivision as the pixels, so strokes and pixels land together.
        pen.TransformMesh(r, f->MeshColumns(), f->MeshRows(), f->State().mesh, kMeshSubdivisions, all);
    }
    layer->OnUpdatePen();
}

// Where a canvas point of the lifted part lands: the mapping the strokes of a pen layer follow.
class CFloatingPointMap
{
public:
    explicit CFloatingPointMap(const TCommit& commit)
        : c(commit), r(commit.f->Rect()),
          mesh(r, commit.f->MeshColumns(), commit.f->MeshRows(), commit.f->State().mesh, kMeshSubdivisions)
    {
        if (c.f->TypeFree())
            for (int k = 0; k < 4; ++k)
                corners.push_back(c.f->FreeV(k));
    }
    bool RotZoom() const { return c.f->TypeRotZoom(); }
    // Whether the point lies in the lifted part: inside the rectangle and, with a selection, selected.
    bool Lifted(const CVector2<double>& p) const
    {
        if (!(p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height)) return false;
        return !c.selection || c.selection->PixelGet(int(std::floor(p.x)), int(std::floor(p.y))) >= 128;
    }
    CVector2<double> Map(const CVector2<double>& p)
    {
        if (RotZoom()) {
            const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
            const double sx = c.flipX ? -c.zoomX : c.zoomX, sy = c.flipY ? -c.zoomY : c.zoomY;
            const double co = std::cos(c.angle), si = std::sin(c.angle);
            const double dx = (p.x - cx) * sx, dy = (p.y - cy) * sy;
            return CVector2<double>(cx + c.f->TransformOfsX_Align() + dx * co - dy * si,
                                    cy + c.f->TransformOfsY_Align() + dx * si + dy * co);
        }
        if (c.f->TypeFree()) {
            if (r.width <= 0 || r.height <= 0) return p;
            CVector2<double> v((p.x - r.x) / r.width, (p.y - r.y) / r.height);
            FreeTransform(v, corners);
            return v;
        }
        return mesh.Map(p);
    }

private:
    const TCommit& c;
    NRECT r;
    CMeshPointMap mesh;
    std::vector<CVector2<double>> corners;
};

// One vector object of a folder child follows the transform: every vertex is mapped; a box-shaped object
// moves its centre, and under a rotate-zoom also turns and scales its box.
void MapVector(CDovidVector& v, CFloatingPointMap& map, const TCommit& c)
{
    const bool rotZoom = map.RotZoom();
    const double sx = rotZoom ? std::fabs(c.zoomX) : 1.0, sy = rotZoom ? std::fabs(c.zoomY) : 1.0;
    auto width = [&] {
        if (rotZoom) v.prop.lineWidth = std::max(1, int(std::lround(v.prop.lineWidth * (sx + sy) / 2)));
    };
    if (v.prop.TypeVertex() && v.prop.type != VectorStroke) {
        for (CVector2<double>& p : v.points)
            p = map.Map(p);
        if (v.prop.type != VectorPolygon) width();
        return;
    }
    if (v.prop.type == VectorStroke) {
        for (CVectorStrokePoint& p : v.strokePoints) {
            const CVector2<double> q = map.Map(CVector2<double>(p.x, p.y));
            p.x = q.x;
            p.y = q.y;
        }
        width();
        return;
    }
    if (!v.prop.TypeRect()) return;
    const bool pixels = v.prop.type == VectorImage || v.prop.type == VectorText;
    const double w = pixels ? v.DisplayWidth() : v.rect.width, h = pixels ? v.DisplayHeight() : v.rect.height;
    const CVector2<double> centre = map.Map(CVector2<double>(v.rect.x + w / 2, v.rect.y + h / 2));
    double nw = w, nh = h;
    if (rotZoom) {
        if (pixels) {
            v.prop.zoomX *= sx;
            v.prop.zoomY *= sy;
            nw = v.DisplayWidth();
            nh = v.DisplayHeight();
        } else {
            v.rect.width = std::max(1, int(std::lround(w * sx)));
            v.rect.height = std::max(1, int(std::lround(h * sy)));
            nw = v.rect.width;
            nh = v.rect.height;
        }
        // A frame rectangle has no turn of its own; a mirrored box turns the other way.
        if (v.prop.type != VectorFrameRect)
            v.rotation = (c.flipX != c.flipY ? -v.rotation : v.rotation) + c.angle;
    }
    v.rect.x = int(std::lround(centre.x - nw / 2));
    v.rect.y = int(std::lround(centre.y - nh / 2));
    if (v.prop.type == Vector3D && rotZoom) v.Update3D();
}

// A text child under a rotate-zoom turns and scales as a box-shaped object does: its block turns by the
// transform's angle (the other way when mirrored in one direction, since a block cannot be mirrored) and
// its character size, spacing and edges scale by the mean of the two zooms.
void TurnAndScaleText(CDovidLayer& m, const TCommit& c)
{
    constexpr double kPi = 3.14159265358979323846;
    CTextBalloon& tb = m.Text().TB();
    double g = (c.flipX != c.flipY ? -tb.rotRad : tb.rotRad) + c.angle;
    g = std::remainder(g, 2 * kPi);
    tb.rotRad = g;
    const double s = (std::fabs(c.zoomX) + std::fabs(c.zoomY)) / 2;
    if (s > 0 && s != 1) {
        tb.cs *= s;
        tb.cm *= s;
        tb.lm *= s;
        auto edge = [s](int32_t& px) {
            if (px > 0) px = std::max(1, int(std::lround(px * s)));
        };
        edge(tb.edgePixel);
        edge(tb.edgePixel2);
    }
    m.UpdateText();
}

// Vector and text children carry no pixels to transform: the objects (or the text) that the lifted part
// holds follow the same mapping, so the committed folder shows what its preview showed.
void CommitShapeChild(TCommit& c, CDovidEvent* event, CDovidLayer* m)
{
    CFloatingPointMap map(c);
    bool moved = false;
    if (m->IsVector()) {
        CDovidVectorList& list = m->Vector().List();
        for (int i = 0; i < list.Count(); ++i) {
            CDovidVector* v = list.Get(i);
            if (!v || !v->prop.Movable()) continue;
            double cx = 0, cy = 0;
            v->RegionCenter(&cx, &cy);
            if (!map.Lifted(CVector2<double>(cx, cy))) continue;
            MapVector(*v, map, c);
            v->UpdateThumb();
            moved = true;
        }
    } else if (m->IsText()) {
        const NRECT painted = m->ColoredRectCanvas();
        if (painted.width > 0 && painted.height > 0) {
            const CVector2<double> centre(painted.x + painted.width / 2.0, painted.y + painted.height / 2.0);
            if (map.Lifted(centre)) {
                const CVector2<double> to = map.Map(centre);
                if (map.RotZoom()) TurnAndScaleText(*m, c);
                // The block is rendered anew at its new size and angle; its centre goes where the
                // transform takes the old one.
                const NRECT now = m->ColoredRectCanvas();
                const CVector2<double> from =
                    now.width > 0 && now.height > 0
                        ? CVector2<double>(now.x + now.width / 2.0, now.y + now.height / 2.0)
                        : centre;
                m->Move(int(std::lround(to.x - from.x)), int(std::lround(to.y - from.y)));
                moved = true;
            }
        }
    }
    if (moved) CDovidAct::LayerEdit(event->View(), m);
}

// A raster plane (pixels or mask) of a child of a transformed folder. The rectangle of its saved copy,
// cut to the selection, is what moves; with erase on the child loses the selected pixels, or everything
// when nothing is selected. Strong reductions are drawn from reduced copies of that rectangle whatever the
// filter; 1-bit planes take neither reductions nor any filter but nearest.
template <class TImage>
bool CommitChildPlane(TCommit& c, TImage& image, const TImage& saved, int ox, int oy, CDovidLayer* growLayer,
                      CDovidLayerMask* growMask)
{
    const NRECT& r = c.f->Rect();
    bool ok = false;
    TImage temp(r.width, r.height, &ok);
    if (!ok) {
        c.failed = true;
        return false;
    }
    {
        CDovidBenchBlock timing(kBenchErase);
        CBltInfo<typename TImage::P> copy(kBltCopy);
        TImage::Blt(&copy, &temp, 0, 0, &saved, r.x - ox, r.y - oy, r.width, r.height);
        // The floating copy shows only the selected part, in copy mode too.
        if (c.selection) BltSelection(kKeepKernel<TImage>, temp, -r.x, -r.y, *c.selection);
    }
    if (c.erase) ErasePlane(c, image, ox, oy, true);
    auto target = [&image] { return &image; };
    if constexpr (TImage::kDepth == 1) {
        const TImage* full = &temp;
        return DrawPlane<TImage>(
            c, target, [full](int k) { return k == 0 ? full : nullptr; }, false, true, ox, oy, growLayer,
            growMask);
    } else {
        CMipmapTile<TImage, TImage> reduced;
        reduced.source = &temp;
        const bool built = reduced.Resize();
        if (built) {
            CDovidBenchBlock timing(kBenchTransform);
            CMipmapBoost::UpdateParallelCommon(reduced, 0, 0, temp.width, temp.height, false);
            reduced.Optimize(0, 0, temp.width, temp.height);
        }
        const TImage* full = &temp;
        auto level = [&](int k) -> const TImage* {
            if (k == 0) return full;
            return k <= 10 ? reduced.levels[k - 1] : nullptr;
        };
        return DrawPlane<TImage>(c, target, level, built, false, ox, oy, growLayer, growMask);
    }
}

// The saved copy of a folder child, null when the floating record holds none.
const CDovidLayer* SavedChild(const TLayerData& d, const CDovidLayer* m)
{
    for (const auto& saved : d.folderLayers)
        if (saved && saved->ID() == m->ID() && saved->Type() == m->Type()) return saved.get();
    return nullptr;
}

bool CommitChildPixels(TCommit& c, CDovidLayer* m, const CDovidLayer* saved)
{
    const int ox = m->OfsX(), oy = m->OfsY();
    // Without a saved copy the child is read as it is now, which the put-back left as it was.
    const CDovidLayer* s = saved ? saved : m;
    return NVisitLayerImage(
        *m,
        [&](auto& image) {
            return CommitChildPlane(c, image, NLayerImage<decltype(image)>(*s), ox, oy, m, nullptr);
        },
        [](TLayerType) { return true; });
}

bool CommitFolder(TCommit& c, CDovidEvent* event, const TLayerData& d, bool includeHidden)
{
    CDovidEngine* e = event->Core();
    const int folderIndex = d.layerIndex;
    int first = 0, last = 0;
    if (!e->FolderRange(folderIndex, first, last)) return true;
    for (int i = first; i <= last && !c.failed; ++i) {
        CDovidLayer* m = e->LayerAt(i);
        if (!m || m->IsFolder() || i == folderIndex) continue;
        CCallbackInfo::SetPhase(i - first, std::max(1, last - first));
        if (m->Locked() || (!m->Visible() && !includeHidden)) continue;
        bool pixels = false, maskToo = false;
        m->OpLinked(pixels, maskToo);
        const CDovidLayer* saved = SavedChild(d, m);
        if (pixels && m->TypeBitmap()) {
            if (!CommitChildPixels(c, m, saved)) break;
            CDovidBenchBlock timing(kBenchMove);
            m->MoveLayer(0, 0);
            // The edit copy is the active layer's whole image: the commit brings it up to date once, after
            // every child, instead of copying it again for each one.
            CDovidAct::LayerEdit(event->View(), m, false);
        }
        // The strokes of a pen layer in the folder move with the folder's pixels.
        if (pixels && m->IsPen()) {
            CommitPen(c, event, m);
            CDovidAct::LayerEdit(event->View(), m, false);
        }
        if (pixels && (m->IsVector() || m->IsText())) CommitShapeChild(c, event, m);
        if (maskToo && m->HasMask()) {
            CDovidLayerMask* mask = m->Mask();
            const CDovidLayerMask* savedMask = saved && saved->HasMask() ? saved->Mask() : mask;
            if (!CommitChildPlane(c, mask->img, savedMask->img, mask->OfsX(), mask->OfsY(), nullptr, mask))
                break;
            m->MoveMask(0, 0);
            CDovidAct::LayerMaskEdit(event->View(), m);
        }
    }
    CCallbackInfo::InitPhase();
    return !c.failed;
}

// The mask of a floating layer: erased like the pixels, its lifted part transformed into an empty image of
// the mask's size, which is then laid over the mask, so that soft edges add to what they land on.
bool CommitMask(TCommit& c, CDovidLayer* layer, const TLayerData& d)
{
    CDovidLayerMask* mask = layer->Mask();
    const int ox = mask->OfsX(), oy = mask->OfsY();
    if (c.erase) ErasePlane(c, mask->img, ox, oy, false);
    CImageTile16 temp;
    auto target = [&]() -> CImageTile16* {
        return temp.Resize(mask->Width(), mask->Height()) ? &temp : nullptr;
    };
    // Mask reductions serve whatever the filter.
    if (!DrawPlane<CImageTile16>(
            c, target, [&](int k) { return d.LevelMask(k); }, true, false, ox, oy, nullptr, mask))
        return false;
    CDovidBenchBlock timing(kBenchTransform);
    const NRECT drawn = temp.ColoredRect();
    if (drawn.IsNull()) return true;
    CBltInfo<TBpp16> over(kBltNormal);
    over.color = TBpp16(0xFFFF);
    if (!CImageTile16::Blt(&over, &mask->img, drawn.x, drawn.y, &temp, drawn.x, drawn.y, drawn.width,
                           drawn.height))
        c.failed = true;
    return !c.failed;
}

// The selection follows a cut part by the whole-pixel offset.
void MoveSelection(CDovidView* view, CDovidSelect* sel, const CDovidViewFloating* f)
{
    CImageTile8& image = sel->img;
    bool ok = false;
    CImageTile8 moved(image, &ok);
    if (!ok) return;
    image.Clear();
    CBltInfo<TBpp8> add;
    add.type = kBltAdd;
    image.Blt(&add, int(f->TransformOfsX_Align()), int(f->TransformOfsY_Align()), &moved, 0, 0, moved.width,
              moved.height);
    image.Optimize();
    sel->ants.GetRegion(&image);
    CDovidAct::SelectEdit(view, sel);
}

// Grows the layer (else the mask) to hold the box (l, t)-(rt, b) in its coordinates.
bool ExpandToBox(double l, double t, double rt, double b, CDovidLayer* layer, CDovidLayerMask* mask,
                 int& shiftX, int& shiftY)
{
    shiftX = shiftY = 0;
    if (!layer && !mask) return true;
    const int w = layer ? layer->Width() : mask->Width();
    const int h = layer ? layer->Height() : mask->Height();
    const double left = l < 0 ? -l : 0;
    const double top = t < 0 ? -t : 0;
    constexpr double kMax = 1 << 30;
    // Sizes no image can take are refused before the integer conversions below could overflow.
    if (!(left < kMax && top < kMax && rt - w < kMax && b - h < kMax)) return false;
    const int right = rt > w ? int(std::ceil(rt)) - w : 0;
    const int bottom = b > h ? int(std::ceil(b)) - h : 0;
    if (right == 0 && bottom == 0 && left == 0 && top == 0) return true;
    if (int64_t(w) + int64_t(left) + 128 + (right) > INT32_MAX ||
        int64_t(h) + int64_t(top) + 128 + bottom > INT32_MAX)
        return false;
    const int left2 = (int(left) + 127) / 128 * 128;
    const int top2 = (int(top) + 127) / 128 * 128;
    // A refused growth leaves the size as it was.
    if (layer) {
        layer->Expand(top2, bottom, left2, right);
        if (layer->Width() != w + left2 + right || layer->Height() != h + top2 + bottom) return false;
        layer->SetOffset(layer->OfsX() - left2, layer->OfsY() - top2);
    } else {
        mask->Expand(top2, bottom, left2, right);
        if (mask->Width() != w + left2 + right || mask->Height() != h + top2 + bottom) return false;
        mask->SetOffset(mask->OfsX() - left2, mask->OfsY() - top2);
    }
    shiftX = left2;
    shiftY = top2;
    return true;
}

template <class FPoints>
bool ExpandToPoints(CDovidViewFloating* f, CDovidLayer* layer, CDovidLayerMask* mask, int& shiftX,
                    int& shiftY, FPoints points)
{
    double l = 0, t = 0, r = 0, b = 0;
    bool any = false;
    points([&](const CVector2<double>& p) {
        if (!any) {
            l = r = p.x;
            t = b = p.y;
            any = true;
        }
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    });
    shiftX = shiftY = 0;
    if (!any) return true;
    if (!ExpandToBox(l, t, r, b, layer, mask, shiftX, shiftY)) return false;
    if (shiftX || shiftY) f->MoveOffset(shiftX, shiftY);
    return true;
}

// Holds the pyramids and thumbnails of the floating layers for the length of a commit: the put-back, the
// growth, the transform, the move and the edit would each rebuild them whole. The layers are found again
// by their ids at the end, since a rolled-back step may have replaced them.
class CPyramidHolds
{
public:
    CPyramidHolds(CDovidEngine* engine, const CDovidViewFloating* f) : e(engine)
    {
        for (int i = 0; i < f->Num(); ++i)
            if (CDovidLayer* l = e->LayerAt(f->Layer(i).layerIndex)) {
                l->HoldPyramid();
                ids.push_back(l->ID());
            }
    }
    ~CPyramidHolds() { Release(); }
    // What a feed of the layer's levels wrote, for its rebuild at the release.
    void Fed(int id, std::shared_ptr<const std::vector<uint8_t>> done)
    {
        fed.emplace_back(id, std::move(done));
    }
    void Release()
    {
        for (const int id : ids)
            if (CDovidLayer* l = e->FindLayerByID(id)) {
                std::shared_ptr<const std::vector<uint8_t>> done;
                for (auto& [fedId, d] : fed)
                    if (fedId == id) done = std::move(d);
                l->ReleasePyramid(std::move(done));
            }
        ids.clear();
        fed.clear();
    }
    CPyramidHolds(const CPyramidHolds&) = delete;
    CPyramidHolds& operator=(const CPyramidHolds&) = delete;

private:
    CDovidEngine* e;
    std::vector<int> ids;
    std::vector<std::pair<int, std::shared_ptr<const std::vector<uint8_t>>>> fed;
};

// The document's work failed after its undo step was pushed: the step goes back and is forgotten.
int32_t Abandon(CDovidEvent* event, CDovidViewFloating* f)
{
    NRollBackStep(event);
    f->EndTransform();
    return 0;
}

} // namespace

bool CLayerTransformMisc::RotateExpand(double& cx, double& cy, double width, double height, double angle,
                                       CDovidLayer* layer, CDovidLayerMask* mask)
{
    const double c = std::cos(angle), s = std::sin(angle);
    double l = 0, t = 0, r = 0, b = 0;
    for (int k = 0; k < 4; ++k) {
        const double dx = (k & 1 ? 0.5 : -0.5) * width, dy = (k & 2 ? 0.5 : -0.5) * height;
        const double x = cx + dx * c - dy * s, y = cy + dx * s + dy * c;
        if (k == 0) {
            l = r = x;
            t = b = y;
        }
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
    }
    int sx = 0, sy = 0;
    if (!ExpandToBox(l, t, r, b, layer, mask, sx, sy)) return false;
    cx += sx;
    cy += sy;
    return true;
}

bool CLayerTransformMisc::FreeTransformExpand(CDovidViewFloating* floating, CDovidLayer* layer,
                                              CDovidLayerMask* mask, int& shiftX, int& shiftY)
{
    return ExpandToPoints(floating, layer, mask, shiftX, shiftY, [&](auto add) {
        for (int k = 0; k < 4; ++k)
            add(floating->FreeV(k));
    });
}

bool CLayerTransformMisc::MeshTransformExpand(CDovidViewFloating* floating, CDovidLayer* layer,
                                              CDovidLayerMask* mask, int& shiftX, int& shiftY)
{
    return ExpandToPoints(floating, layer, mask, shiftX, shiftY, [&](auto add) {
        for (int j = 0; j < floating->MeshRows(); ++j)
            for (int i = 0; i < floating->MeshColumns(); ++i)
                add(floating->Mesh(i, j));
    });
}

int32_t EventLayerTransform(CDovidEvent* event, int filter, bool includeHidden, TProgressCallback progress)
{
    if (!event || !event->Core() || !event->View() || !event->View()->Floating()) return 0;
    CDovidEngine* e = event->Core();
    CDovidView* view = event->View();
    CDovidViewFloating* f = view->Floating();
    if (!f->Active()) return 0;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);

    TCommit c;
    c.f = f;
    c.progress = progress;
    c.angle = f->TransformRot();
    c.zoomX = f->TransformZoomX();
    c.zoomY = f->TransformZoomY();
    c.flipX = f->TransformFlipX();
    c.flipY = f->TransformFlipY();
    c.info.filter = filter;
    c.info.opacity = 255;
    c.infoNearest = c.info;
    c.infoNearest.filter = PGF_NEAREST;
    const bool filterNearest = filter == PGF_NEAREST;
    CPyramidHolds holds(e, f);
    {
        CDovidBenchBlock timing(kBenchPutBack);
        // The step records the layers as they were before the lift, and the erase below then empties the
        // same part again: a layer the cut emptied whole takes its own tiles back instead of a copy.
        f->RestoreFloatingForCommit();
    }
    if (!f->Transformed()) {
        f->EndTransform();
        return 0;
    }
    // The layers the step records: those the commit draws, and the vector and text layers inside the
    // transformed folders, which follow the folder without pixels of their own.
    std::vector<int> set = e->TransformIndex(true);
    for (int i = 0; i < f->Num(); ++i) {
        const CDovidLayer* folder = e->LayerAt(f->Layer(i).layerIndex);
        int first = 0, last = 0;
        if (!folder || !folder->IsFolder() || !e->FolderRange(f->Layer(i).layerIndex, first, last)) continue;
        for (int k = first; k <= last; ++k)
            if (const CDovidLayer* m = e->LayerAt(k); m && (m->IsVector() || m->IsText())) set.push_back(k);
    }
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    CDovidUndo* undo = event->Undo();
    if (set.empty() || !undo) {
        f->EndTransform();
        return 0;
    }
    TimelapseRecorder& lapse = e->Timelapse();
    if (lapse.Recording()) {
        CDovidAct::RecordLayerSelection(event);
        lapse.RecordTransformFromFloating(f, filter);
    }
    const bool selectSwitch = f->movePart && f->cut;
    CDovidSelect* sel = e->CurrentSelect();
    {
        CDovidBenchBlock timing(kBenchRecord);
        bool recorded = false;
        if (set.size() == 1) {
            const CDovidLayer* only = e->LayerAt(set[0]);
            recorded = only && (selectSwitch && sel ? undo->PushUndoLayerSelect(only, set[0], sel, kLabel)
                                                    : undo->PushUndoLayer(only, set[0], kLabel));
        } else {
            recorded = undo->PushUndoLayerIndex(e, set, selectSwitch, kLabel);
        }
        if (!recorded) {
            f->EndTransform();
            return 0;
        }
    }

    c.meanRotZoom = (std::fabs(c.zoomX) + std::fabs(c.zoomY)) / 2;
    c.meanFree = f->FreeZoom();
    c.selection = sel && sel->img.SomeTileColored() ? &sel->img : nullptr;
    // A moved part in copy mode leaves its source; a transform always replaces it.
    c.erase = f->movePart ? f->cut : true;
    c.e = e;
    // Whether a layer's pixels were committed: the edit copy then follows the active layer, once, after
    // every layer is done.
    bool pixelsEdited = false;

    for (int i = 0; i < f->Num() && !c.failed; ++i) {
        const TLayerData& d = f->Layer(i);
        CDovidLayer* layer = e->LayerAt(d.layerIndex);
        if (!layer || layer->Locked() || (!layer->Visible() && !includeHidden)) continue;
        bool pixels = false, maskToo = false;
        layer->OpLinked(pixels, maskToo);
        maskToo = maskToo && layer->HasMask();
        bool drawn = false;
        std::unique_ptr<CPyramidFeed> feed;
        if (pixels && layer->TypeBitmap()) {
            if (!CommitLayerPixels(c, layer, d, filterNearest, feed)) break;
            drawn = true;
        }
        if (pixels && layer->IsPen()) CommitPen(c, event, layer);
        if (pixels && layer->IsFolder() && !CommitFolder(c, event, d, includeHidden)) break;
        if (maskToo) {
            if (!CommitMask(c, layer, d)) break;
            drawn = true;
        }
        CCopyFeed* copying = c.copyFeed && layer == e->ActiveLayer() ? c.copyFeed.get() : nullptr;
        if (drawn) {
            CDovidBenchBlock timing(kBenchMove);
            if (feed) feed->BeforeMove();
            if (copying) copying->BeforeMove();
            layer->Move(0, 0);
            if (feed) feed->AfterMove();
            if (copying) copying->AfterMove();
        }
        CDovidBenchBlock timing(kBenchBookkeeping);
        if (pixels) {
            CDovidAct::LayerEdit(view, layer, false);
            pixelsEdited = true;
        }
        if (maskToo) CDovidAct::LayerMaskEdit(view, layer);
        // Nothing writes the layer's pixels or levels after this, up to the release of its pyramid.
        if (feed) holds.Fed(layer->ID(), feed->Done());
    }
    if (c.failed) {
        const int32_t out = Abandon(event, f);
        // The tile tasks may have written the edit copy, and layers committed before the failure have not
        // refreshed it.
        e->UpdateCopy();
        return out;
    }
    if (pixelsEdited) {
        CDovidBenchBlock timing(kBenchBookkeeping);
        if (c.copyFeed)
            c.copyFeed->Finish(*e);
        else
            e->UpdateCopy();
    }

    if (selectSwitch && sel) MoveSelection(view, sel, f);
    f->EndTransform();
    {
        CDovidBenchBlock timing(kBenchBookkeeping);
        holds.Release();
    }
    return kLayerTransformUpdate;
}

void RegisterLayerTransformCommands()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.layerTransform = [](CDovidEvent* e, int filter, bool includeHidden) -> int32_t {
        return EventLayerTransform(e, filter, includeHidden, nullptr);
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
