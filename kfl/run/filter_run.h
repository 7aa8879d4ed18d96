// A compiled filter program over the layers of a canvas: the layers a program reads around a work layer,
// the engine's colours as its engine state, and the run into a work layer through the selection mask.
#pragma once

#include "engine/filter/filter_request.h"
#include "kfl/exec/metal_backend.h"
#include "kfl/front/program.h"
#include "kfl/run/run_engine.h"
#include "kfl/run/tensor_buffers.h"

#include <memory>
#include <utility>
#include <vector>

namespace vesk {
class CDovidEngine;
class CDovidView;
} // namespace vesk

namespace kfl {

// The reduction level of a work copy for a zoom: 0 above 1/2, L above 2^-(L + 1), down to 9; -1 below.
int WorkLevelForZoom(double zoom);

class InputTilesBuilder
{
public:
    explicit InputTilesBuilder(vesk::CDovidView* view) : view(view) {}
    InputTilesBuilder(const InputTilesBuilder&) = delete;
    InputTilesBuilder& operator=(const InputTilesBuilder&) = delete;

    // Starts from an empty map, so that each work layer reads its own layers: one entry per declared
    // input whose layer (layerIndex + offset) exists and is a 32-bit or 64-bit raster layer.
    void BuildInputTiles(KFLBinary& program, int layerIndex);
    // Adds, for declared inputs not yet present, reduced work copies of the layers for the view's zoom,
    // which the builder owns.
    void BuildWorkTiles(KFLBinary& program, int layerIndex);

    vesk::CDovidView* const view;
    std::vector<std::pair<int32_t, std::unique_ptr<vesk::CImageTile32>>> work32;
    std::vector<std::pair<int32_t, std::unique_ptr<vesk::CImageTile64>>> work64;
    kfl_runtime_common::InputTiles tiles;
};

// Writes the engine's foreground (kind 0) and background (kind 1) colours into the engine-state values
// as four floats, blue, green, red, alpha in 0 to 1.
void ApplyEngineState(KFLBinary& program, vesk::CDovidEngine& engine);

// Runs the program into the target; with a selection mask in the request through a scratch image merged
// into the target within the request's area. False when cancelled, the target then unchanged; errors of
// the run pass through, the target unchanged as well.
template <class Backend>
bool DoFilterKFL(KFLFacade<Backend>& facade, KFLBinary& program, kfl_runtime_common::InputTiles& inputs,
                 kfl_binary::TileReference& target, vesk::CFilterInfo* info);

namespace run_detail {
template <class Backend, class TTile>
bool RunMasked(KFLFacade<Backend>& facade, KFLBinary& program, kfl_runtime_common::InputTiles& inputs,
               TTile* target, int32_t kind, vesk::CFilterInfo* info)
{
    bool ok = false;
    // Freed on every way out, an exception of the run included.
    auto scratch = std::make_unique<TTile>(target->width, target->height, &ok);
    if (!ok) throw kfl_internal::SystemError(kfl_resource::GPU_BUFFER_ALLOCATION_FAILURE);
    kfl_binary::TileReference ref{kind, scratch.get()};
    if (!facade.Run(program, inputs, ref, info->callback)) return false;
    vesk::FilterMerge(info, target, scratch.get());
    return true;
}
} // namespace run_detail

template <class Backend>
bool DoFilterKFL(KFLFacade<Backend>& facade, KFLBinary& program, kfl_runtime_common::InputTiles& inputs,
                 kfl_binary::TileReference& target, vesk::CFilterInfo* info)
{
    if (!info || !info->mask) return facade.Run(program, inputs, target, info ? info->callback : nullptr);
    if (target.kind == kfl_binary::TileReference::Image64)
        return run_detail::RunMasked(facade, program, inputs, target.As64(), target.kind, info);
    return run_detail::RunMasked(facade, program, inputs, target.As32(), target.kind, info);
}

extern template bool DoFilterKFL(KFLFacade<kfl_runtime_metal::MetalBackend>&, KFLBinary&,
                                 kfl_runtime_common::InputTiles&, kfl_binary::TileReference&,
                                 vesk::CFilterInfo*);

} // namespace kfl
