// The CPU executor of lowered kernel IR: every unit of a group becomes a compute function of the device,
// computing exactly what its printed kernel text computes in C++ (8- and 16-bit operands promote to int,
// lets and stores narrow, comparisons give 0 or 1, operands evaluate left to right; where C++ leaves a
// result undefined, the choices of kfl/exec/msl_scalar.h). A function runs a band of the grid in row
// segments of up to 256 grid points held as structure of arrays; values that depend only on immediates,
// parameters and extents are computed once per dispatch. The lane loops are compiled once per vector level
// (vesk/core/simd.h) and run at the process's level; a row of neighbouring elements is read and written
// as whole words. Every road gives the same bytes.
#pragma once

#include "kfl/exec/msl_generator.h"
#include "platform/metal/metal_device.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kfl_exec {

// The compiled kernels of one group, by kernel function name.
struct TLibrary
{
    std::map<std::string, std::shared_ptr<const kv_metal::CComputeFunction>> kernels;
};

// Builds one kernel per unit. The source is the group's generated text: every unit's kernel must be in it,
// and a unit drawing random numbers takes its generator's seed from it. Anything that cannot run is
// SystemError METAL_COMPILATION_ERROR with the reason.
std::unique_ptr<TLibrary> CompileGroup(const std::string& source,
                                       const std::vector<kfl_msl_converter::TGroupUnit>& units);

// Grid points per segment, 1 to 256 (256 unless set): results do not depend on it.
void SetSegmentWidth(int32_t width);
int32_t SegmentWidth();

// Tests only: every lane through the plain scalar formulas (the C library's fmin and fmax, one element
// read or written at a time), the road the faster ones are held against; false unless set.
void SetPlainRoad(bool plain);

// The executor's float min and max: kfl_msl::min and max (the C library's fmin and fmax) bit for bit,
// NaNs and signed zeros included, computed without a library call.
float LaneMin(float x, float y);
float LaneMax(float x, float y);

// Bytes of local arrays one worker may hold for a segment; a kernel whose arrays do not fit even one
// grid point traps.
constexpr size_t kLocalArrayBytesPerWorker = size_t(4) << 20;

} // namespace kfl_exec
