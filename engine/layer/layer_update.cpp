// Change notifications: after a change of its pixels a layer brings the pyramid of its own image, the
// vector buffer, the effect, the halftone screen, the bound rectangle and (when asked) the thumbnails up
// to date. Pyramid and thumbnail work happens only while the document keeps mipmaps.
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

#include "engine/base/core.h"
#include "engine/base/system_settings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

enum TRefresh {
    kRefreshWhole,
    kRefreshRect,
    kRefreshBrush,
};

// Pyramids of at least this many level tiles over the rectangle collapse on the workers.
constexpr int kWorkerOptimizeTiles = 64;

// The pyramid's Optimize over the source rectangle r: the same tiles, each collapsed or cleaned by the
// same step, with rows of level tiles shared among the workers. A level tile of one value inside its level
// collapses too, the zeros a rebuild wrote beyond the level then reading as that value: no reader of a
// level looks beyond its size, and a layer of one colour keeps no level tile for its edges. A tile's step
// touches its own slot only, so the levels come out as the serial walk leaves them.
template <class TPyramid> void OptimizeOnWorkers(TPyramid& pyramid, const NRECT& r)
{
    using TLevel = std::remove_pointer_t<std::remove_cvref_t<decltype(pyramid.levels[0])>>;
    constexpr int K = TLevel::kTile;
    struct TRow
    {
        TLevel* level;
        int row, c0, c1;
    };
    std::vector<TRow> rows;
    int64_t tiles = 0;
    for (int k = 0; k < int(std::size(pyramid.levels)); ++k) {
        TLevel* level = pyramid.levels[k];
        NRECT t(r);
        t.AlignDiv(1 << (k + 1));
        if (!level || !level->tiles || t.IsNull()) continue;
        t.AlignDiv(K);
        const int c0 = std::max(t.x, 0), r0 = std::max(t.y, 0);
        const int c1 = int(std::min<int64_t>(int64_t(t.x) + t.width, level->cols));
        const int r1 = int(std::min<int64_t>(int64_t(t.y) + t.height, level->rows));
        for (int row = r0; row < r1 && c0 < c1; ++row) {
            rows.push_back(TRow{level, row, c0, c1});
            tiles += c1 - c0;
        }
    }
    if (!NMultiThread() || NMaxThread() < 2 || rows.size() < 2 || tiles < kWorkerOptimizeTiles) {
        pyramid.Optimize(r.x, r.y, r.width, r.height);
        return;
    }
    std::vector<void*> params;
    params.reserve(rows.size());
    for (TRow& row : rows)
        params.push_back(&row);
    NRunInfo run([](void* task) {
        const TRow& row = *static_cast<const TRow*>(GetTaskFuncParam(task));
        for (int c = row.c0; c < row.c1; ++c)
            row.level->OptimizeTile(c, row.row, true);
    });
    NRunTask(&run, params);
}

// The parallel path of the 8-, 32- and 64-bit pyramids; the collapse follows except for brush fragments.
// fed names the quadrants a feed wrote since the levels were sized (whole refreshes only).
template <class TPyramid>
void RefreshParallel(TPyramid& pyramid, const NRECT& r, TRefresh form,
                     std::shared_ptr<const std::vector<uint8_t>> fed = nullptr)
{
    if (fed)
        UpdateParallelGeneric(pyramid, r.x, r.y, r.width, r.height, false, std::move(fed));
    else
        CMipmapBoost::UpdateParallelCommon(pyramid, r.x, r.y, r.width, r.height, false);
    if (form != kRefreshBrush) OptimizeOnWorkers(pyramid, r);
}

// The pixel-exact path: whole rebuild or ten levels over the rectangle.
template <class TPyramid> void RefreshExact(TPyramid& pyramid, const NRECT& r, TRefresh form)
{
    if (form == kRefreshWhole)
        pyramid.UpdateAll();
    else
        pyramid.Update(r.x, r.y, r.width, r.height, 10);
    if (form != kRefreshBrush) pyramid.Optimize(r.x, r.y, r.width, r.height);
}

// The ten-level rectangle update of the one-bit pyramid: level 0 takes the coverage of each 2 x 2 block
// (0, 64, 128, 192 or 255), the later levels reduce the level above like the 8-bit pyramid.
void UpdateOneBitRect(CMipmapTile1& pyramid, const NRECT& rect)
{
    const CImageTile1* source = pyramid.source;
    if (!source) return;
    const int x0 = std::max(rect.x, 0);
    const int y0 = std::max(rect.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, source->width);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, source->height);
    if (rect.width <= 0 || rect.height <= 0 || x1 <= x0 || y1 <= y0) return;
    const NRECT clipped(x0, y0, int(x1 - x0), int(y1 - y0));
    NRECT r(clipped);
    r.Align(2);
    CImageTile8* level = pyramid.levels[0];
    const int ly1 = std::min(r.Bottom() / 2, level->height);
    const int lx1 = std::min(r.Right() / 2, level->width);
    for (int ly = r.y / 2; ly < ly1; ++ly) {
        for (int lx = r.x / 2; lx < lx1; ++lx) {
            TBpp1 p00, p10, p01, p11;
            source->PixelGet2x2(lx * 2, ly * 2, p00, p10, p01, p11);
            const int n = (p00 & 1) + (p10 & 1) + (p01 & 1) + (p11 & 1);
            const TBpp8 v = n == 4 ? 255 : TBpp8(n * 64);
            if (level->PixelGet(lx, ly) != v) level->PixelSet(lx, ly, v);
        }
    }
    for (int j = 1; j < 10; ++j) {
        r = clipped;
        r.Align(2 << j);
        r.Div(1 << j);
        CMipmapTile8::UpdateLevelRect(pyramid.levels[j], pyramid.levels[j - 1], r.x, r.y, r.width, r.height);
    }
}

template <class TImage> NRECT Whole(const TImage& image)
{
    return NRECT(0, 0, image.width, image.height);
}

} // namespace

// The pyramid of the kind's own image over the rectangle (the whole source for kRefreshWhole).
void CDovidLayer::RefreshPyramid(int form, const NRECT* rect, std::shared_ptr<const std::vector<uint8_t>> fed)
{
    if (pyramidHold > 0) {
        pyramidDue = true;
        return;
    }
    const TRefresh f = TRefresh(form);
    auto area = [&](const auto& image) { return f == kRefreshWhole || !rect ? Whole(image) : *rect; };
    // Only a whole rebuild can leave fed quadrants out: the feed wrote them for the whole source.
    if (f != kRefreshWhole) fed = nullptr;
    switch (prop.Type) {
    case kLayer64Bpp:
        RefreshParallel(mipmap64, area(img64), f, std::move(fed));
        break;
    case kLayer32Bpp:
    case kLayerPen:
        RefreshParallel(mipmap32, area(img32), f, std::move(fed));
        break;
    case kLayer8Bpp:
        RefreshParallel(mipmap8, area(img8), f, std::move(fed));
        break;
    case kLayer16Bpp:
        RefreshExact(mipmap16, area(img16), f);
        break;
    case kLayer1Bpp:
        if (f == kRefreshWhole) {
            CMipmapBoost::Update(mipmap1);
            mipmap1.Optimize(0, 0, img1.width, img1.height);
        } else {
            const NRECT r = area(img1);
            UpdateOneBitRect(mipmap1, r);
            if (f != kRefreshBrush) mipmap1.Optimize(r.x, r.y, r.width, r.height);
        }
        break;
    case kLayerText:
        // The rendered text changes as a whole; rectangle and brush forms leave its pyramid alone.
        if (f == kRefreshWhole) RefreshExact(mipmap32, Whole(img32), f);
        break;
    default:
        break;
    }
}

void CDovidLayer::HalftoneRefresh()
{
    EmptyHalftoneScreens();
    const NRECT r = img8.ColoredRect();
    UpdateHalftone(&r);
}

void CDovidLayer::ThumbRefresh()
{
    if (pyramidHold > 0) {
        thumbDue = true;
        return;
    }
    if (ShouldUpdateMipmap()) UpdateThumb(thumb64, thumb32, thumb16, thumb8, false);
}

void CDovidLayer::ReleasePyramid(std::shared_ptr<const std::vector<uint8_t>> fed)
{
    if (pyramidHold <= 0 || --pyramidHold > 0) return;
    // The thumbnails are drawn from the pyramid, so it comes first.
    if (std::exchange(pyramidDue, false)) RefreshPyramid(kRefreshWhole, nullptr, std::move(fed));
    if (std::exchange(thumbDue, false)) ThumbRefresh();
}

void CDovidLayer::OnUpdate(bool thumbnails)
{
    OnUpdateFed(nullptr, thumbnails);
}

bool CDovidLayer::OnUpdate(bool thumbnails, TProgressCallback progress)
{
    return OnUpdateFed(nullptr, thumbnails, progress);
}

bool CDovidLayer::OnUpdateFed(std::shared_ptr<const std::vector<uint8_t>> fed, bool thumbnails,
                              TProgressCallback progress)
{
    if (ShouldUpdateMipmap()) RefreshPyramid(kRefreshWhole, nullptr, std::move(fed));
    if (IsVector() && !UpdateVectorBuffer(progress)) return false;
    UpdateEffect(nullptr);
    if (Is8Bpp()) HalftoneRefresh();
    boundRect = ColoredRectLayer();
    if (thumbnails) ThumbRefresh();
    return true;
}

namespace {

// A change for the developer overlay of list `which`: kept while the overlay's switch is on, the list
// dropped otherwise.
void NoteChange(const CDovidLayer& layer, CLayerChangeList& list, bool which, const NRECT& r)
{
    const CDovidSystem* sys = layer.Core() ? layer.Core()->System() : nullptr;
    const bool on = sys && (which ? sys->debugSecondRect : sys->debugLayerRect);
    if (!on) {
        list.Drop();
        return;
    }
    const TLayerKindInfo* kind = LayerKindInfo(layer.Type());
    list.Add(r, kind ? kind->ownDepth : 0);
}

} // namespace

void CDovidLayer::OnUpdate(int x, int y, int width, int height, bool thumbnails)
{
    const NRECT r(x, y, width, height);
    NoteChange(*this, changeLists[0], false, r);
    if (ShouldUpdateMipmap()) RefreshPyramid(kRefreshRect, &r);
    if (IsVector()) UpdateVectorBuffer();
    UpdateEffect(&r);
    UpdateHalftone(&r);
    boundRect = ColoredRectLayer();
    if (thumbnails) ThumbRefresh();
}

void CDovidLayer::OnUpdate(const NRECT* r, bool thumbnails)
{
    if (!r) return;
    OnUpdate(r->x, r->y, r->width, r->height, thumbnails);
}

namespace {
// Starts the asynchronous parallel update of a pyramid and collapses its flat tiles once it is done.
template <class TPyramid, class TImage>
Future<bool> StartAsync(TPyramid& pyramid, const TImage& image,
                        std::shared_ptr<const std::vector<uint8_t>> fed)
{
    const int w = image.width;
    const int h = image.height;
    TPyramid* p = &pyramid;
    return UpdateParallelGeneric(pyramid, 0, 0, w, h, true, std::move(fed))
        .ThenValue(
            [p, w, h](bool) {
                p->Optimize(0, 0, w, h);
                return true;
            },
            NExecutor_CPUPool);
}
} // namespace

Future<bool> CDovidLayer::OnUpdateAsync(bool thumbnails,
                                        std::shared_ptr<const std::vector<uint8_t>> firstLevelDone)
{
    Promise<bool> ready;
    ready.SetValue(true);
    Future<bool> result = ready.GetFuture();
    if (ShouldUpdateMipmap()) {
        switch (prop.Type) {
        case kLayer1Bpp:
        case kLayer16Bpp:
        case kLayerText:
            RefreshPyramid(kRefreshWhole, nullptr);
            break;
        case kLayer8Bpp:
            result = StartAsync(mipmap8, img8, firstLevelDone);
            break;
        case kLayer32Bpp:
        case kLayerPen:
            result = StartAsync(mipmap32, img32, firstLevelDone);
            break;
        case kLayer64Bpp:
            result = StartAsync(mipmap64, img64, firstLevelDone);
            break;
        default:
            break;
        }
    }
    if (IsVector()) UpdateVectorBuffer();
    return std::move(result).ThenValue(
        [this, thumbnails](bool) {
            UpdateEffect(nullptr);
            if (Is8Bpp()) HalftoneRefresh();
            boundRect = ColoredRectLayer();
            if (thumbnails) ThumbRefresh();
            return true;
        },
        NExecutor_CPUPool);
}

namespace {
// Shows another image of the pyramid's depth in the levels, leaving the layer's pixels alone.
template <class TPyramid, class TImage>
void Preview(TPyramid& pyramid, const TImage* own, const TImage* image)
{
    if (!image) return;
    pyramid.source = image;
    CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, image->width, image->height, false);
    pyramid.source = own;
}
} // namespace

void CDovidLayer::OnUpdate(CImageTile64* image)
{
    if (ShouldUpdateMipmap()) Preview(mipmap64, &img64, image);
}

void CDovidLayer::OnUpdate(CImageTile32* image)
{
    if (ShouldUpdateMipmap()) Preview(mipmap32, &img32, image);
}

void CDovidLayer::OnUpdate(CImageTile8* image)
{
    if (ShouldUpdateMipmap()) Preview(mipmap8, &img8, image);
}

void CDovidLayer::OnUpdateClear()
{
    if (!mask || prop.Op == CDovidLayerProp::kOpLayer) {
        NVisitLayerImage<kVisitPen>(*this,
                                    [&](auto& image) { NLayerMipmap<decltype(image)>(*this).Clear(); });
        if (effect.Type() > 0) effect.Clear();
        ClearThumb();
        if (Is8Bpp()) HalftoneRefresh();
    } else {
        mask->mipmap.Clear();
        std::lock_guard<std::mutex> lock(thumbMutex);
        mask->Thumb.Fill(TBpp16(0));
    }
}

void CDovidLayer::OnUpdateBrush(const NRECT* rect)
{
    if (!rect) return;
    NoteChange(*this, changeLists[1], true, *rect);
    if (ShouldUpdateMipmap()) RefreshPyramid(kRefreshBrush, rect);
    UpdateEffect(rect);
}

void CDovidLayer::OnUpdateBrushClose()
{
    ThumbRefresh();
}

} // namespace vesk
