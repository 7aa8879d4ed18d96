/*
 * Connects a canvas view to a filter program by gathering the layers it reads and filling in its
 * colour state. BuildInputTiles starts the tile map afresh with references to layer images, and
 * BuildWorkTiles then fills gaps with reduced copies held by the builder. ApplyEngineState has to
 * come before the run, because the run copies the state words into its own value table when it
 * starts.
 */
#include "kfl/run/filter_run.h"

#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"

#include <cstring>

namespace kfl {

int WorkLevelForZoom(double zoom)
{
    // The limit halves with the level and the comparison is strict: zoom 0.5 fails 0.5, passes
    // 0.25 and gives level 1. Level 9 needs a zoom above 1/1024.
    double limit = 0.5;
    for (int level = 0; level <= 9; ++level, limit /= 2)
        if (zoom > limit) return level;
    return -1;
}

namespace {

// The input offsets a program declares, each once, ascending.
std::vector<int32_t> InputKeys(const KFLBinary& program)
{
    // Comparing with the last key alone drops neighbouring repeats, so this relies on the inputs
    // being iterated in ascending order of offset.
    std::vector<int32_t> keys;
    for (const auto& [key, input] : program.inputs)
        if (keys.empty() || keys.back() != key.first) keys.push_back(key.first);
    return keys;
}

} // namespace

void InputTilesBuilder::BuildInputTiles(KFLBinary& program, int layerIndex)
{
    tiles.clear();
    vesk::CDovidEngine* core = view ? view->Core() : nullptr;
    if (!core) return;
    for (int32_t k : InputKeys(program)) {
        // Offsets may be negative, and the 64-bit sum cannot overflow. Layer 0 with offset -1
        // gives -1 and is skipped.
        const int64_t i = int64_t(layerIndex) + k;
        if (i < 0 || i >= core->LayerCount()) continue;
        vesk::CDovidLayer* layer = core->LayerAt(int(i));
        if (!layer) continue;
        if (layer->Is64Bpp())
            tiles.emplace(k, kfl_binary::TileReference{kfl_binary::TileReference::Image64, &layer->Img64()});
        else if (layer->Is32Bpp())
            tiles.emplace(k, kfl_binary::TileReference{kfl_binary::TileReference::Image32, &layer->Img32()});
    }
}

void InputTilesBuilder::BuildWorkTiles(KFLBinary& program, int layerIndex)
{
    vesk::CDovidEngine* core = view ? view->Core() : nullptr;
    vesk::CDovidViewFilter* filter = view ? view->Filter() : nullptr;
    if (!core || !filter || !view->Info()) return;
    const int level = WorkLevelForZoom(view->Info()->Zoom());
    for (int32_t k : InputKeys(program)) {
        if (tiles.count(k)) continue;
        const int64_t i = int64_t(layerIndex) + k;
        if (i < 0 || i >= core->LayerCount()) continue;
        vesk::CDovidLayer* layer = core->LayerAt(int(i));
        if (!layer || !(layer->Is64Bpp() || layer->Is32Bpp())) continue;
        vesk::CDovidViewFilter::Data data;
        filter->SetupOneWorkLayer(data, level, layer, 32);
        if (layer->Is64Bpp() && data.work64) {
            tiles.emplace(k,
                          kfl_binary::TileReference{kfl_binary::TileReference::Image64, data.work64.get()});
            // Moving the pointer does not move the image, so the address just put into the map
            // stays valid for as long as the builder keeps the copy.
            work64.emplace_back(k, std::move(data.work64));
        } else if (layer->Is32Bpp() && data.work32) {
            tiles.emplace(k,
                          kfl_binary::TileReference{kfl_binary::TileReference::Image32, data.work32.get()});
            work32.emplace_back(k, std::move(data.work32));
        }
        data.Clear();
    }
}

void ApplyEngineState(KFLBinary& program, vesk::CDovidEngine& engine)
{
    const vesk::CDovidControl* control = engine.Control();
    if (!control) return;
    for (kfl_binary::EngineStateEntry& e : program.engineState) {
        if (e.kind != 0 && e.kind != 1) continue;
        const vesk::TBpp32 c = e.kind == 0 ? control->Color() : control->ColorBG();
        const uint8_t bytes[4] = {c.b, c.g, c.r, c.a};
        // Missing words are padded with zero before the float bits are copied in; a byte of 255
        // becomes 1.0 and 51 becomes 0.2.
        if (e.values.size() < 4) e.values.resize(4, 0);
        for (size_t n = 0; n < 4; ++n) {
            const float f = float(bytes[n] / 255.0);
            std::memcpy(&e.values[n], &f, 4);
        }
    }
}

template bool DoFilterKFL(KFLFacade<kfl_runtime_metal::MetalBackend>&, KFLBinary&,
                          kfl_runtime_common::InputTiles&, kfl_binary::TileReference&, vesk::CFilterInfo*);

} // namespace kfl
