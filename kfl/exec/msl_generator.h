// The kernel source of one group of units: a fixed header, the support code the group needs (random
// numbers, a sort routine) and one kernel function per unit, its statements printed by the C-like printer.
#pragma once

#include "kfl/exec/clike_printer.h"
#include "kfl/front/program.h"

#include <ostream>
#include <string>
#include <vector>

namespace kfl_msl_converter {

// How a tensor's element type lies in device buffers: a vector of 2 to 4 equal lanes is one interleaved
// buffer of that lane (lanes = n); any other type is one buffer per lane (lanes = 1).
struct TBufferLayout
{
    std::vector<kfl_internal::Lane> bufferLanes;
    size_t lanes = 1;

    bool Vector() const { return lanes > 1; }
};
TBufferLayout LayoutOf(const kfl_internal::Type& elementType);

// "_b_" + tensor + "_" + k, and "_b_" + tensor + "_out_" + k for a kernel's own buffers.
std::string InputBufferName(const std::string& tensor, size_t k);
std::string OutputBufferName(const std::string& tensor, size_t k);

// One output of a top-level block: a visible scalar let standing directly in its body.
struct TBlockOutput
{
    kfl_internal::Lane lane;
    std::string name;
};
std::vector<TBlockOutput> BlockOutputs(const kfl_internal::TLBlock& block);

// True when any element of the tree calls rand_f32.
bool UsesRand(const kfl_internal::IRElem* tree);

class MSLKernelCommonGenerator
{
public:
    MSLKernelCommonGenerator(std::string functionName, kfl_internal::TLRoot& unit, std::ostream& out);

    // The tensor kernel of unit t; the program's run seed advances once when it uses random numbers.
    void WriteTensorKernel(kfl_internal::TLTensor& t, int32_t& runSeed);
    // The single-thread kernel of a top-level block, which hands its scalar lets back in param32_out.
    void WriteBlockKernel(kfl_internal::TLBlock& b, int32_t& runSeed);

    const std::string functionName;
    kfl_internal::TLRoot& unit;
    std::ostream& out;
    kfl_clike_generator::ExprToCLike printer;

private:
    void WriteInputLines();
    void WriteScalarArgs(size_t first);
    void WriteRandomGenerator(const std::string& seedName, int32_t& runSeed);
};

// A unit of a group with the name of its kernel function: "_k_" + the mangled tensor name, or a fresh
// "k<n>_gblock" for a block.
struct TGroupUnit
{
    kfl_internal::TLRoot* unit = nullptr;
    // 1 a tensor kernel, 2 a top-level block.
    int32_t kind = 0;
    std::string kernelName;
};
// Entries of other kinds or without a unit are left out.
std::vector<TGroupUnit> MakeGroupUnits(const std::vector<std::pair<kfl_internal::TLRoot*, int32_t>>& entries);

// The whole source of a group; the run seed advances once per random-number generator written, in unit
// order. An element the printer cannot print is InternalError "Never reached here.".
std::string GroupSource(const std::vector<TGroupUnit>& units, int32_t& runSeed);

} // namespace kfl_msl_converter
