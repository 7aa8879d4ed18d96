/*
 * Converts layers between pixel depths, and bakes a few effects into the active layer's pixels. A
 * depth conversion maps the source through a per-pixel rule into a separate image, swaps that
 * image's tiles into the layer, then changes the layer's type and runs a shared closing sequence.
 * Because the work goes into a separate image, a refused allocation while mapping leaves the
 * source pixels as they were. The two whole-pixel filters work in place instead, so they can stop
 * with part of the image changed. The document-wide loops at the end call the per-layer
 * conversions and ignore their results, so a refused layer keeps its depth and the loop goes on.
 */
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/document/engine.h"
#include "engine/document/working_scope_internal.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"

namespace vesk {

namespace {

// Tells whether a pixel equals the value-initialised one. Build treats that value as "nothing to
// store", for source and target pixels alike.
template <class P> bool Zero(const P& v)
{
    return tile_detail::SameValue(v, P{});
}

// Fills fresh, sized to src, from src tile by tile: value(p, x, y) is the target pixel for source pixel p
// at (x, y). Every rule maps the zero pixel to zero, so an absent zero tile is skipped whole; another
// absent tile maps to one uniform value unless the rule depends on the position. A target tile is made
// only for the first value other than zero. False when memory was refused.
template <class TDst, class TSrc, class F>
bool Build(TDst& fresh, const TSrc& src, bool positional, TProgressCallback callback, F value)
{
    using PS = typename TSrc::P;
    using PD = typename TDst::P;
    constexpr int K = TSrc::kTile;
    if (!fresh.Resize(src.width, src.height)) return false;
    CImageLockPixelGuard<const TSrc> lockSrc(&src);
    CImageLockPixelGuard<TDst> lockFresh(&fresh);
    for (int r = 0; r < src.rows; ++r) {
        for (int c = 0; c < src.cols; ++c) {
            // GetTile returns null for an absent tile, and u then holds the uniform value that
            // stands for all its pixels.
            PS u{};
            const auto* tile = src.GetTile(c, r, &u);
            // Relies on every rule giving zero for zero. A rule that broke this would still leave
            // these tiles empty, while zero pixels inside real tiles would be mapped, so the
            // result would depend on how the source happens to be stored.
            if (!tile && Zero(u)) continue;
            // One call at (0, 0) stands for the whole tile, which holds only if the rule ignores x
            // and y. A rule that reads the position must pass positional as true, and the uniform
            // tile is then walked pixel by pixel.
            if (!tile && !positional) {
                const PD v = value(u, 0, 0);
                if (!Zero(v)) fresh.SetTileColor(c, r, v);
                continue;
            }
            // Tiles on the right and bottom edges may reach past the image. If K were 128, a width
            // of 300 would give the third column min(128, 300 - 256) = 44 pixels.
            const int w = std::min(K, src.width - c * K);
            const int h = std::min(K, src.height - r * K);
            typename TDst::TTile* out = nullptr;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The rule gets image coordinates, not tile coordinates, so a screen pattern
                    // runs on across tile borders.
                    const PD v = value(tile ? tile->PixelGet(x, y) : u, c * K + x, r * K + y);
                    if (Zero(v)) continue;
                    // Allocation waits for the first value to store, so a tile whose pixels all
                    // map to zero stays absent. On refusal fresh is left half built and the caller
                    // must drop it.
                    if (!out && !(out = fresh.AllocTileNC(c, r))) return false;
                    out->PixelSetNC(x, y, v);
                }
            }
        }
        CallbackPercent(callback, r + 1, src.rows);
    }
    return true;
}

// Hands the tiles of a fully built image to the layer's image, slot for slot. Only the resize of the
// layer's image can be refused, and then it stays as it was.
template <class TImage> bool TakeTiles(TImage& dst, TImage& fresh)
{
    if (!dst.Resize(fresh.width, fresh.height)) return false;
    // Nothing to hand over counts as success only for an image without tiles; a differing tile
    // count or a missing tile table is a failure.
    if (dst.tileCount != fresh.tileCount || !dst.tiles || !fresh.tiles) return dst.tileCount == 0;
    for (int i = 0; i < dst.tileCount; ++i) {
        // Swapping needs no pixel copy and leaves the layer's previous tiles in fresh, which the
        // caller owns. The uniform colours have to move along with the tiles, or absent tiles
        // would show the wrong value.
        std::swap(dst.tiles[i], fresh.tiles[i]);
        std::swap(dst.tileColors[i], fresh.tileColors[i]);
    }
    return true;
}

// A colour composited onto the empty pixel at an opacity.
TBpp32 OntoEmpty(TBpp32 c, uint8_t o)
{
    TBpp32 d{};
    PixelSetDA(&d, &c, o);
    return d;
}
TBpp64 OntoEmpty(TBpp64 c, uint16_t o)
{
    TBpp64 d{};
    PixelSetDA(&d, &c, o);
    return d;
}

// The grey store over the empty pixel: v at full opacity, else v·o / 255 truncated.
TBpp8 GreyAt(uint32_t v, uint32_t o)
{
    // For example, v = 200 at o = 128 gives 25600 / 255 = 100.
    return TBpp8(o >= 255 ? v : v * o / 255);
}

// A source of the colour conversions reads its screened rendering when the grey layer shows a screen.
bool Screened(const CDovidLayer& layer)
{
    return layer.Is8Bpp() && layer.HalftoneType() != 0;
}

// The coloured kinds draw their whole image onto a canvas-sized target; text draws its block at its
// offset.
template <class TDst> bool BuildFromBlock(TDst& fresh, const CImageTile32& block, int w, int h, int x, int y)
{
    if (!fresh.Resize(w, h)) return false;
    CBltInfo<typename TDst::P> info(kBltNormalDA);
    TDst::Blt(&info, &fresh, x, y, &block, 0, 0, block.width, block.height);
    return true;
}

// The steps after the new image has been handed over.
void FinishConversion(CDovidEngine& engine, CDovidLayer* layer, uint64_t maxCount)
{
    // maxCount was read before the conversion, so the new count is above every count the layer had
    // then: 41 becomes 42.
    layer->SetTileEditCount(maxCount + 1);
    layer->Optimize();
    layer->ClearUnusedBuffer();
    // UpdateCopy refreshes the copy of the active layer, which need not be the layer converted
    // here, and picks the copy by that layer's depth. The new type must therefore be set before
    // this point, and Optimize comes first so that the copy takes the optimised tiles.
    engine.UpdateCopy();
    layer->ResizeMipmap();
    layer->OnUpdate();
}

// The grey and one-bit targets also need their overlay brought to the matching depth, after the
// common steps are done.
void FinishGrey(CDovidEngine& engine, CDovidLayer* layer, uint64_t maxCount, bool oneBit)
{
    FinishConversion(engine, layer, maxCount);
    if (oneBit)
        layer->Overlay().Convert1bpp();
    else
        layer->Overlay().Convert8bpp();
    layer->Overlay().Update();
}

} // namespace

// Returns false for a null layer, one already at 64 bits, a type without a case below, or refused
// memory. The type changes only after the tiles have been taken over.
bool CDovidEngine::ConvertLayerTo64bpp(CDovidLayer* layer, TProgressCallback callback)
{
    if (!layer || layer->Is64Bpp()) return false;
    CWorkingScope scope(*this);
    const uint64_t maxCount = layer->MaxTileEditCount();
    const TBpp64 c = Bpp64(layer->Color());
    // Only the lowest bit counts. A clear bit gives the zero pixel, as Build requires.
    auto fromBit = [c](TBpp1 b, int, int) { return b & 1 ? c : TBpp64{}; };
    CImageTile64 fresh;
    bool ok = false;
    switch (layer->Type()) {
    case kLayer1Bpp:
        ok = Build(fresh, layer->Img1(), false, callback, fromBit);
        break;
    case kLayer8Bpp:
        // The grey value serves as opacity for the layer colour. Multiplying by 257 spreads 8 bits
        // over the full 16-bit range: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
        if (Screened(*layer))
            ok = Build(fresh, layer->Img1(), false, callback, fromBit);
        else
            ok = Build(fresh, layer->Img8(), false, callback,
                       [c](TBpp8 v, int, int) { return OntoEmpty(c, uint16_t(v * 257u)); });
        break;
    case kLayer16Bpp:
        ok = Build(fresh, layer->Img16(), false, callback,
                   [c](TBpp16 d, int, int) { return OntoEmpty(c, d); });
        break;
    case kLayer32Bpp:
        // A fully transparent pixel loses any colour it still carries and becomes the zero pixel,
        // so it takes no storage.
        ok = Build(fresh, layer->Img32(), false, callback,
                   [](TBpp32 p, int, int) { return p.a == 0 ? TBpp64{} : Bpp64(p); });
        break;
    case kLayerVector: {
        // The objects are rendered at 32 bits first and then drawn into the 64-bit image. The
        // constructor reports through ok whether the buffer could be made.
        CImageTile32 objects(width, height, &ok);
        if (ok) {
            layer->Vector().RenderObjects(width, height, &objects, layer->AA());
            ok = BuildFromBlock(fresh, objects, width, height, 0, 0);
        }
        break;
    }
    case kLayerText:
        ok = BuildFromBlock(fresh, layer->Img32(), width, height, layer->Text().OfsX(), layer->Text().OfsY());
        // The pixels now cover the canvas rather than the text block, so the layer takes the
        // canvas size. This comes after the block has been read from Img32.
        if (ok) layer->Resize(width, height);
        break;
    default:
        return false;
    }
    if (!ok || !TakeTiles(layer->Img64(), fresh)) return false;
    layer->SetType(kLayer64Bpp);
    layer->Edit();
    FinishConversion(*this, layer, maxCount);
    return true;
}

bool CDovidEngine::ConvertLayerTo32bpp(CDovidLayer* layer, TProgressCallback callback)
{
    if (!layer || layer->Is32Bpp()) return false;
    CWorkingScope scope(*this);
    const uint64_t maxCount = layer->MaxTileEditCount();
    const TBpp32 c = layer->Color();
    auto fromBit = [c](TBpp1 b, int, int) { return b & 1 ? c : TBpp32{}; };
    CImageTile32 fresh;
    bool ok = false;
    switch (layer->Type()) {
    case kLayer1Bpp:
        ok = Build(fresh, layer->Img1(), false, callback, fromBit);
        break;
    case kLayer8Bpp:
        if (Screened(*layer))
            ok = Build(fresh, layer->Img1(), false, callback, fromBit);
        else
            ok = Build(fresh, layer->Img8(), false, callback,
                       [c](TBpp8 v, int, int) { return OntoEmpty(c, v); });
        break;
    case kLayer16Bpp:
        // As a grey density of the high byte.
        ok = Build(fresh, layer->Img16(), false, callback,
                   [c](TBpp16 d, int, int) { return OntoEmpty(c, uint8_t(d >> 8)); });
        break;
    case kLayer64Bpp:
        // Only the all-zero pixel stays empty: a transparent pixel keeps its narrowed colour.
        ok = Build(fresh, layer->Img64(), false, callback, [](TBpp64 p, int, int) { return Bpp32(p); });
        break;
    case kLayerVector:
        ok = fresh.Resize(width, height);
        // The target already has the renderer's format, so no intermediate image is needed here.
        if (ok) layer->Vector().RenderObjects(width, height, &fresh, layer->AA());
        break;
    case kLayerText:
        ok = BuildFromBlock(fresh, layer->Img32(), width, height, layer->Text().OfsX(), layer->Text().OfsY());
        if (ok) layer->Resize(width, height);
        break;
    case kLayerPen:
        // Its strokes are drawn into the 32-bit image, which becomes its pixels.
        ok = true;
        break;
    default:
        return false;
    }
    // For a pen layer fresh was never sized; handing it over would resize the layer's image to
    // nothing and lose the strokes.
    if (!ok || (!layer->IsPen() && !TakeTiles(layer->Img32(), fresh))) return false;
    layer->SetType(kLayer32Bpp);
    layer->Edit();
    FinishConversion(*this, layer, maxCount);
    return true;
}

// Grey is stored as density, so dark pixels give high values, and both white and transparent give
// 0. applyColour matters only for a one-bit source.
bool CDovidEngine::ConvertLayerTo8bpp(CDovidLayer* layer, bool applyColour, TProgressCallback callback)
{
    if (!layer || layer->Is8Bpp()) return false;
    CWorkingScope scope(*this);
    const uint64_t maxCount = layer->MaxTileEditCount();
    CImageTile8 fresh;
    bool ok = false;
    bool recolour = false;
    switch (layer->Type()) {
    case kLayer64Bpp:
        ok = Build(fresh, layer->Img64(), false, callback, [](TBpp64 p, int, int) {
            if (p.a == 0) return TBpp8(0);
            const uint32_t y = ARGB2Y(p);
            // Brightness is inverted, cut to 8 bits and scaled by alpha. With y = 32767 and alpha
            // 32768, (65535 - 32767) >> 8 = 128 and 32768 >> 8 = 128, giving 128 * 128 / 255 = 64.
            if (y >= 65535) return TBpp8(0);
            return GreyAt((65535 - y) >> 8, p.a >> 8);
        });
        break;
    case kLayer32Bpp:
        ok = Build(fresh, layer->Img32(), false, callback, [](TBpp32 p, int, int) {
            if (p.a == 0) return TBpp8(0);
            const uint32_t y = ARGB2Y(p);
            // For example, y = 100 at alpha 128 gives 155 * 128 / 255 = 77.
            return y <= 254 ? GreyAt(255 - y, p.a) : TBpp8(0);
        });
        break;
    case kLayer16Bpp:
        ok = Build(fresh, layer->Img16(), false, callback, [](TBpp16 d, int, int) { return Bpp8(d); });
        break;
    case kLayer1Bpp: {
        // With applyColour the brightness of the layer colour goes into the density: a colour of
        // brightness 55 stores 200 for each set bit. Otherwise set bits become 255 and the layer
        // colour is kept.
        const TBpp8 v = applyColour ? TBpp8(255 - ARGB2Y(layer->Color())) : TBpp8(255);
        ok = Build(fresh, layer->Img1(), false, callback,
                   [v](TBpp1 b, int, int) { return b & 1 ? v : TBpp8(0); });
        recolour = applyColour;
        break;
    }
    default:
        return false;
    }
    if (!ok || !TakeTiles(layer->Img8(), fresh)) return false;
    layer->SetType(kLayer8Bpp);
    layer->Edit();
    layer->SetProtectAlpha(false);
    // The colour's brightness is already in the pixels, so the layer colour is reset; keeping it
    // would apply the lightness twice. This runs before FinishGrey so that the final update sees
    // the new colour.
    if (recolour) layer->SetColor(TBpp32::FromWord(0xFF000000));
    FinishGrey(*this, layer, maxCount, false);
    return true;
}

bool CDovidEngine::ConvertLayerTo1bpp(CDovidLayer* layer, TProgressCallback callback)
{
    if (!layer || layer->Is1Bpp()) return false;
    CWorkingScope scope(*this);
    const uint64_t maxCount = layer->MaxTileEditCount();
    CImageTile1 fresh;
    bool ok = false;
    switch (layer->Type()) {
    case kLayer64Bpp:
        ok = Build(fresh, layer->Img64(), false, callback, [](TBpp64 p, int, int) {
            if (p.a == 0) return TBpp1(0);
            // The pixel is laid over opaque white before the threshold, so faint ink counts as
            // light. Black at alpha 64 ends near 191 of 255 in the 32-bit case and gives a clear
            // bit.
            TBpp64 d(65535, 65535, 65535, 65535);
            PixelSetDA(&d, &p, uint16_t(65535));
            return TBpp1(ARGB2Y(d) <= 32766 ? 1 : 0);
        });
        break;
    case kLayer32Bpp:
        ok = Build(fresh, layer->Img32(), false, callback, [](TBpp32 p, int, int) {
            if (p.a == 0) return TBpp1(0);
            TBpp32 d(255, 255, 255, 255);
            PixelSetDA(&d, &p, uint8_t(255));
            // Brightness 127 sets the bit and 128 leaves it clear.
            return TBpp1(ARGB2Y(d) <= 127 ? 1 : 0);
        });
        break;
    case kLayer8Bpp:
        // A screened layer is dithered from its grey values by position, hence the positional
        // flag: even a uniform tile yields a dot pattern. The test for v != 0 keeps zero mapping
        // to zero, whatever the screen would return.
        if (layer->HalftoneType() != 0) {
            const CHalftoneData& cells = layer->Halftone();
            ok = Build(fresh, layer->Img8(), true, callback, [&cells](TBpp8 v, int x, int y) {
                return TBpp1(v != 0 && (cells.DitherPixel(x, y, v) & 1) ? 1 : 0);
            });
        } else {
            // Without a screen the cut is at half density: 127 gives 0 and 128 gives 1.
            ok = Build(fresh, layer->Img8(), false, callback,
                       [](TBpp8 v, int, int) { return TBpp1(v >= 128 ? 1 : 0); });
        }
        break;
    case kLayer16Bpp:
        ok = Build(fresh, layer->Img16(), false, callback,
                   [](TBpp16 d, int, int) { return TBpp1(d >= 32768 ? 1 : 0); });
        break;
    default:
        return false;
    }
    if (!ok || !TakeTiles(layer->Img1(), fresh)) return false;
    layer->SetType(kLayer1Bpp);
    layer->Edit();
    layer->SetProtectAlpha(false);
    FinishGrey(*this, layer, maxCount, true);
    return true;
}

// Sets the document's channel depth, then moves only the layers stored at the other colour depth.
// Grey, one-bit, text and vector layers keep their type.
void CDovidEngine::ConvertLC(TLayerChannel lc)
{
    SetLC(lc);
    for (int i = 0; i < LayerCount(); ++i) {
        CDovidLayer* layer = LayerAt(i);
        if (!layer) continue;
        if (lc == kLayerChannel16 && layer->Is32Bpp()) ConvertLayerTo64bpp(layer);
        if (lc == kLayerChannel8 && layer->Is64Bpp()) ConvertLayerTo32bpp(layer);
    }
}

namespace {

// Applies a whole-pixel filter to every tile of the image, absent ones made first, over the image's
// part of each tile.
bool FilterEveryTile(CImageTile32& image, TFilterType type, TBpp32 colour, TProgressCallback callback)
{
    constexpr int K = CImageTile32::kTile;
    CImageLockPixelGuard<CImageTile32> lock(&image);
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            CImage32* tile = image.AllocTile(c, r);
            // The filter works in place, so a refusal here leaves the tiles before this one
            // already changed.
            if (!tile) return false;
            tile->Filter(0, 0, std::min(K, image.width - c * K), std::min(K, image.height - r * K), type,
                         colour);
        }
        CallbackStep(callback, r + 1, image.rows);
    }
    return true;
}

} // namespace

bool CDovidEngine::ConvertLayerDisableAlpha(TProgressCallback callback)
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer || !layer->Is32Bpp()) return false;
    layer->Edit();
    CWorkingScope scope(*this);
    // The result is kept rather than returned at once, because the steps below must run even after
    // a failure: some tiles may have changed, and the copy, mipmap and display have to follow
    // them.
    const bool ok = FilterEveryTile(layer->Img32(), FilterFlatten, TBpp32::FromWord(0xFFFFFFFF), callback);
    layer->Img32().Optimize();
    UpdateCopy();
    layer->Mipmap32().Resize();
    layer->OnUpdate();
    return ok;
}

// Works in the same order as ConvertLayerDisableAlpha, with the caller's colour passed to the
// filter.
bool CDovidEngine::ConvertLayerBright(TBpp32 colour, TProgressCallback callback)
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer || !layer->Is32Bpp()) return false;
    layer->Edit();
    CWorkingScope scope(*this);
    const bool ok = FilterEveryTile(layer->Img32(), FilterLumaToAlpha, colour, callback);
    layer->Img32().Optimize();
    UpdateCopy();
    layer->Mipmap32().Resize();
    layer->OnUpdate();
    return ok;
}

// Makes the screen of the active grey layer permanent: each pixel becomes 255 or 0, and the layer
// stays at 8 bits.
bool CDovidEngine::ConvertFixHalftone(TProgressCallback callback)
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer || !layer->Is8Bpp()) return false;
    layer->Edit();
    CWorkingScope scope(*this);
    const CHalftoneData& cells = layer->Halftone();
    int ox = 0, oy = 0;
    // The screen is shifted by an offset worked out from the layer's own position, and that shift
    // is added to each pixel's coordinates below.
    CDovidLayer::GetHalftoneOffset(cells, layer->OfsX(), layer->OfsY(), ox, oy);
    CImageTile8 fresh;
    const bool ok = Build(fresh, layer->Img8(), true, callback, [&cells, ox, oy](TBpp8 v, int x, int y) {
        return TBpp8(v != 0 && (cells.DitherPixel(x + ox, y + oy, v) & 1) ? 255 : 0);
    });
    if (!ok || !TakeTiles(layer->Img8(), fresh)) return false;
    layer->Img8().Optimize();
    UpdateCopy();
    // Type 0 turns the screen off, so the baked dots are not screened again. It must follow Build,
    // which reads the cells and would otherwise find the screen already changed.
    layer->SetHalftone(0, layer->HalftoneLine(), true);
    layer->OnUpdate();
    return true;
}

// Layers already at 32 bits are turned away by the conversion itself, so only null entries and
// folders are filtered out here.
void CDovidEngine::ForceColorLayer()
{
    for (int i = 0; i < LayerCount(); ++i)
        if (CDovidLayer* layer = LayerAt(i); layer && !layer->IsFolder()) ConvertLayerTo32bpp(layer);
}

// Pen layers have no 64-bit case and stay as they are.
void CDovidEngine::ForceColorLayer64()
{
    for (int i = 0; i < LayerCount(); ++i)
        if (CDovidLayer* layer = LayerAt(i); layer && !layer->IsFolder()) ConvertLayerTo64bpp(layer);
}

// Grey layers lose their screen, and one-bit layers become 8-bit with their colour kept. Vector
// layers are only rasterised to 32-bit colour, and other types are left alone.
void CDovidEngine::ForceGrayLayer()
{
    for (int i = 0; i < LayerCount(); ++i) {
        CDovidLayer* layer = LayerAt(i);
        if (!layer) continue;
        if (layer->Is8Bpp()) {
            layer->SetHalftone(0, 60, true);
            layer->UpdateHalftone();
        } else if (layer->Is1Bpp()) {
            ConvertLayerTo8bpp(layer, false);
        } else if (layer->IsVector()) {
            ConvertLayerTo32bpp(layer);
        }
    }
}

} // namespace vesk
