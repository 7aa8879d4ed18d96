// The watercolour-edge effect of a layer: the edges of the layer's alpha detected, spread to the chosen
// width and applied to a copy of the layer pixels, for the whole layer or a changed rectangle.
#include "engine/layer/layer.h"

#include <vector>

#include "engine/base/perf_counter.h"
#include "vesk/blend/blt_info.h"
#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

namespace {

// The result tiles mirror the image's size; a size change empties both and resizes the pyramid.
template <class TResult, class TPyramid> void Fit(TResult& result, TPyramid& pyramid, int w, int h)
{
    if (result.width == w && result.height == h && result.tiles) return;
    result.Resize(w, h);
    pyramid.Resize();
}

// The timing counters of a rectangle update's stages, shown in the developer statistics.
enum : int { kBenchDetect = 34, kBenchSpread = 35, kBenchCopy = 36, kBenchApply = 37, kBenchPyramid = 38 };

template <class TPyramid> void RebuildPyramid(TPyramid& pyramid, const NRECT* rect)
{
    if (rect) {
        CDovidBenchBlock bench(kBenchPyramid);
        CMipmapBoost::Update(pyramid, rect->x, rect->y, rect->width, rect->height);
    } else {
        pyramid.UpdateAll();
    }
}

template <class TImage, class TPyramid>
void UpdateEdge(CDovidLayerEffect& e, const TImage& image, TImage& result, TPyramid& pyramid,
                const NRECT* rect, bool rebuildPyramid)
{
    if (e.Type() == 0) {
        e.Clear();
        return;
    }
    // A rectangle update builds on a current result of the image's size; anything else is rebuilt whole.
    if (rect && (result.width != image.width || result.height != image.height || !result.tiles ||
                 e.EdgeMap.width != image.width || e.EdgeMap.height != image.height))
        rect = nullptr;
    const CWcEdgeParam param = e.Param();
    if (param.mode < 0) {
        // Not an edge kind: the result only mirrors the layer.
        if (rect) {
            result.CopyRect(image, rect);
        } else {
            Fit(result, pyramid, image.width, image.height);
            result.Copy(image);
        }
    } else if (rect) {
        // Edges up to the spread width beyond the rectangle reach into it; only the rectangle itself is
        // taken over, and no scratch map is touched.
        // Detection and spreading run as one pass over the rectangle's reach, so their time is counted as
        // detection; the spreading counter is still opened so that it is reported, as when spreading is
        // skipped.
        std::vector<uint8_t> edges;
        NRECT area;
        {
            CDovidBenchBlock detect(kBenchDetect);
            area = CWcEdge::EdgeRect(&image, *rect, CDovidLayerEffect::kEdgeThreshold, param,
                                     e.WcPixel() >= 2, &edges);
        }
        {
            CDovidBenchBlock spread(kBenchSpread);
        }
        {
            CDovidBenchBlock copy(kBenchCopy);
            CWcEdge::StoreRect(&e.EdgeMap, *rect, area, edges.data());
            result.CopyRect(image, rect);
        }
        CDovidBenchBlock apply(kBenchApply);
        CWcEdge::ApplyRect(edges.data(), area, &result, param);
    } else {
        if (e.EdgeMap.width != image.width || e.EdgeMap.height != image.height || !e.EdgeMap.tiles)
            e.EdgeMap.Resize(image.width, image.height);
        else
            e.EdgeMap.Clear();
        CWcEdge::Get(&image, &e.EdgeMap, nullptr, CDovidLayerEffect::kEdgeThreshold, param);
        if (e.WcPixel() >= 2) CWcEdge::ExtendBlur8(&e.EdgeMap, param, nullptr);
        Fit(result, pyramid, image.width, image.height);
        result.Copy(image);
        CWcEdge::Apply(&e.EdgeMap, &result, param, nullptr);
    }
    if (rebuildPyramid) RebuildPyramid(pyramid, rect);
}

// The colour forms: the layer's coverage in the layer colour, converted by the copy kernel of the pair
// (an 8-bit or 16-bit value becomes the alpha, a set bit the colour itself, a clear bit nothing).
template <class TImage>
void UpdateColour(CDovidLayerEffect& e, const TImage& image, const NRECT* rect, TBpp32 colour,
                  bool rebuildPyramid)
{
    if (e.Type() == 0) {
        e.Clear();
        return;
    }
    CImageTile32& result = e.img32;
    CBltInfo<TBpp32> info(kBltCopy);
    info.color = colour;
    if (rect && (result.width != image.width || result.height != image.height || !result.tiles))
        rect = nullptr;
    if (rect) {
        CImageTile32::Blt(&info, &result, rect->x, rect->y, &image, rect->x, rect->y, rect->width,
                          rect->height);
    } else {
        // A result of another size would show a stale effect: it takes the image's size first.
        Fit(result, e.mipmap32, image.width, image.height);
        if (!image.tiles || !result.tiles) return;
        using P = typename TImage::P;
        constexpr int K = TImage::kTile;
        for (int r = 0; r < image.rows; ++r) {
            for (int c = 0; c < image.cols; ++c) {
                P uniform{};
                const auto* tile = image.GetTile(c, r, &uniform);
                if (!tile && uniform == P{}) {
                    result.FreeTile(c, r);
                    continue;
                }
                CImageTile32::Blt(&info, &result, c * K, r * K, &image, c * K, r * K, K, K);
            }
        }
    }
    if (rebuildPyramid) RebuildPyramid(e.mipmap32, rect);
}

} // namespace

CDovidLayerEffect::CDovidLayerEffect()
{
    mipmap32.source = &img32;
    mipmap64.source = &img64;
    mipmap32.Resize();
    mipmap64.Resize();
}

bool CDovidLayerEffect::Resize(int w, int h)
{
    width = w;
    height = h;
    return prop.Type != 0 ? SizeImages(w, h) : SizeImages(0, 0);
}

bool CDovidLayerEffect::SizeImages(int w, int h)
{
    EdgeMap.Resize(w, h);
    img32.Resize(w, h);
    img64.Resize(w, h);
    mipmap32.Resize();
    return mipmap64.Resize();
}

void CDovidLayerEffect::SizeForKind()
{
    if (prop.Type == 0) return;
    const auto fits = [&](const auto& image) {
        return image.tiles && image.width == width && image.height == height;
    };
    if (!fits(EdgeMap) || !fits(img32) || !fits(img64)) SizeImages(width, height);
}

void CDovidLayerEffect::SetType(TEffectType t)
{
    prop.Type = t;
    SizeForKind();
}

void CDovidLayerEffect::CopyProp(const CDovidLayerEffect& src)
{
    prop = src.prop;
    SizeForKind();
}

void CDovidLayerEffect::Clear()
{
    EdgeMap.Clear();
    img32.Clear();
    img64.Clear();
    mipmap32.Clear();
    mipmap64.Clear();
}

void CDovidLayerEffect::SetProp(const Property& p)
{
    SetType(p.Type);
    SetWcPixel(p.WcPixel);
    SetWcAlpha(p.WcAlpha);
    SetWcIgnoreEdge(p.WcIgnoreEdge);
}

CWcEdgeParam CDovidLayerEffect::Param() const
{
    CWcEdgeParam param;
    if (prop.Type == 1) param.mode = 0;
    if (prop.Type == 2) param.mode = 1;
    param.strength = prop.WcAlpha;
    param.width = prop.WcPixel;
    param.ignoreBorder = prop.WcIgnoreEdge;
    return param;
}

void CDovidLayerEffect::Update(const CImageTile64& image, const NRECT* rect, bool rebuildPyramid)
{
    UpdateEdge(*this, image, img64, mipmap64, rect, rebuildPyramid);
}

void CDovidLayerEffect::Update(const CImageTile32& image, const NRECT* rect, bool rebuildPyramid)
{
    UpdateEdge(*this, image, img32, mipmap32, rect, rebuildPyramid);
}

void CDovidLayerEffect::Update(const CImageTile8& image, const NRECT* rect, TBpp32 colour,
                               bool rebuildPyramid)
{
    UpdateColour(*this, image, rect, colour, rebuildPyramid);
}

void CDovidLayerEffect::Update(const CImageTile16& image, const NRECT* rect, TBpp32 colour,
                               bool rebuildPyramid)
{
    UpdateColour(*this, image, rect, colour, rebuildPyramid);
}

void CDovidLayerEffect::Update(const CImageTile1& image, const NRECT* rect, TBpp32 colour,
                               bool rebuildPyramid)
{
    UpdateColour(*this, image, rect, colour, rebuildPyramid);
}

void CDovidLayer::UpdateEffect(const NRECT* rect)
{
    if (effect.Type() == 0) return;
    const bool upkeep = ShouldUpdateMipmap();
    switch (prop.Type) {
    case kLayer64Bpp:
        effect.Update(img64, rect, upkeep);
        break;
    case kLayer32Bpp:
    case kLayerText:
    case kLayerPen:
        effect.Update(img32, rect, upkeep);
        break;
    case kLayer16Bpp:
        effect.Update(img16, rect, prop.Color, upkeep);
        break;
    case kLayer8Bpp:
        effect.Update(img8, rect, prop.Color, upkeep);
        break;
    case kLayer1Bpp:
        effect.Update(img1, rect, prop.Color, upkeep);
        break;
    default:
        break;
    }
}

} // namespace vesk
