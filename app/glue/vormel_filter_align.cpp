/*
 * Counts the active layer's colour values into histograms, and previews, commits and closes an
 * alignment of layers. The histogram code walks a tiled image under the draw lock and picks its
 * counter by the layer's pixel depth. An alignment preview sets moving offsets on the layers and
 * highlights the reference rectangle, while the commit hands the same three choices to the event
 * code and then takes the highlight off.
 */
#include <mutex>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "vesk/image/histogram.h"

namespace vesk {

namespace {

constexpr uint64_t kTilePixels = 128 * 128;

// A tile with its own pixels is counted by GetHistBuf. For the others GetTile returns null and
// leaves the tile's one colour in uniform, which is counted 16384 times in one step. The bins of
// all take three counts for such a pixel, one per channel.
template <class T> void CountColour(VormelFilterHistogram& h, const CImageTile<T>& image)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            typename CImageTile<T>::P uniform{};
            if (const T* tile = image.GetTile(c, r, &uniform)) {
                GetHistBuf(h.all.data(), tile);
                GetHistBuf(h.red.data(), h.green.data(), h.blue.data(), tile);
                continue;
            }
            // A fully transparent uniform tile shows no colour, so it stays out of the counts.
            if (uniform.a == 0) continue;
            int rr = uniform.r, gg = uniform.g, bb = uniform.b;
            // Eight bytes a pixel means 16-bit channels, which must shrink to the 256 bins: 0x8000
            // lands in bin 128.
            if constexpr (sizeof(uniform) == 8) {
                rr >>= 8;
                gg >>= 8;
                bb >>= 8;
            }
            h.all[size_t(rr)] += kTilePixels;
            h.all[size_t(gg)] += kTilePixels;
            h.all[size_t(bb)] += kTilePixels;
            h.red[size_t(rr)] += kTilePixels;
            h.green[size_t(gg)] += kTilePixels;
            h.blue[size_t(bb)] += kTilePixels;
        }
}

void CountGrey(VormelFilterHistogram& h, const CImageTile8& image)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            TBpp8 uniform{};
            if (const CImage8* tile = image.GetTile(c, r, &uniform))
                GetHistBuf(h.all.data(), tile);
            else
                h.all[uniform] += kTilePixels;
        }
}

} // namespace

void VormelFilter::GetHistogram(VormelCanvas* canvas, VormelFilterHistogram& histogram)
{
    // Existing bins are zeroed here and bins that resize adds start at zero, so without an active
    // layer the caller gets 256 zero counts per list.
    for (auto* a : {&histogram.all, &histogram.red, &histogram.green, &histogram.blue})
        std::fill(a->begin(), a->end(), 0);
    for (auto* a : {&histogram.all, &histogram.red, &histogram.green, &histogram.blue})
        a->resize(256);
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer) return;
    std::lock_guard<CDrawMutex> lock(e->DrawLock());
    if (layer->IsFolder()) {
        CImageTile32 composite;
        e->Raster()->RasterizeLayer(&composite, layer);
        CountColour(histogram, composite);
    } else if (layer->Is64Bpp()) {
        CountColour(histogram, layer->Img64());
    } else if (layer->Is32Bpp()) {
        CountColour(histogram, layer->Img32());
    } else if (layer->Is8Bpp()) {
        CountGrey(histogram, layer->Img8());
    }
}

bool VormelFilter::LayerAlign_Enabled(VormelCanvas*)
{
    return true;
}

void VormelFilter::LayerAlign_Preview(VormelCanvas* canvas, CLayerAlignMisc::TPos pos,
                                      CLayerAlignMisc::TBase base, CLayerAlignMisc::TRef ref)
{
    CDovidEngine* e = canvas->Engine();
    if (!e) return;
    NRECT reference;
    const std::vector<int> moves = CLayerAlignMisc::GetMoveList(canvas->Event(), pos, base, ref, reference);
    // The list is flat, three numbers per layer: its index, then x and y. Testing i + 2 against
    // the size handles an empty list and stops before an incomplete triple.
    for (size_t i = 0; i + 2 < moves.size(); i += 3) {
        CDovidLayer* layer = e->LayerAt(moves[i]);
        if (!layer) continue;
        layer->SetMoving(double(moves[i + 1]), double(moves[i + 2]));
        if (layer->IsVector()) {
            layer->OnUpdateVectorMoving();
            layer->OnUpdate(false);
        }
    }
    canvas->View()->SetHighlight(reference);
    canvas->OnUpdateViewDirty();
    InitLayerMoving(canvas);
}

void VormelFilter::LayerAlign(VormelCanvas* canvas, CLayerAlignMisc::TPos pos, CLayerAlignMisc::TBase base,
                              CLayerAlignMisc::TRef ref)
{
    EventLayerAlign(canvas->Event(), pos, base, ref);
    LayerAlign_Close(canvas);
}

void VormelFilter::LayerAlign_Close(VormelCanvas* canvas)
{
    canvas->View()->SetHighlight(NRECT());
    canvas->OnUpdateViewDirty();
}

} // namespace vesk
