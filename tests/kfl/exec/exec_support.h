// A small driver for the executor suites: runs a finished program on the compute backend the way a filter
// run does (groups ending at top-level blocks, one library and one wait per group), over an input image
// held as interleaved channels.
#pragma once

#include "kfl/exec/metal_backend.h"
#include "kfl/front/program.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kfl_test {

struct TRunImage
{
    int32_t width = 0;
    int32_t height = 0;
    // 4 channels per pixel, 8 or 16 bits each, as bytes in memory order.
    std::vector<uint8_t> bytes;
};

struct TRunOptions
{
    int32_t workers = 1;
    int32_t segmentWidth = 256;
    // Parameter words by name, replacing the program's current values.
    std::map<std::string, std::vector<uint32_t>> params;
};

struct TRunResult
{
    std::vector<uint8_t> result;
    std::map<std::string, uint32_t> values;
    std::vector<std::string> sources;
    // The first buffer of every tensor that had buffers, by tensor name.
    std::map<std::string, std::vector<uint8_t>> tensors;
};

std::unique_ptr<kfl::KFLBinary> CompileText(const std::string& script);
// Runs every group; errors of the backend leave as they come.
TRunResult RunProgram(kfl::KFLBinary& program, const TRunImage& input, const TRunOptions& options = {});

} // namespace kfl_test
