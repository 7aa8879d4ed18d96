// Kernel sources of whole groups, byte for byte against the sources kept beside their scripts.
#include "kfl/exec/msl_generator.h"

#include "kfl/back/finish.h"
#include "kfl/ir/errors.h"
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace kfl_internal;
using namespace kfl_msl_converter;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string DataPath(const std::string& name)
{
    return std::string(KV_TEST_DATA) + "/kfl/msl/" + name;
}

// The whole program as one group, the run seed starting where a run starts it.
std::string SourceOf(kfl::KFLBinary& p)
{
    p.seed = 7;
    p.runSeed = p.seed + 1;
    return GroupSource(MakeGroupUnits(p.unitOrder), p.runSeed);
}

TEST(KflMetalSource, GroupsMatchTheirGoldenSources)
{
    for (const char* name :
         {"ramp_1d", "gain_u8", "block_print", "rand_two", "box5", "median3", "accumulate", "warp_linear"}) {
        auto p = kfl::CompileScript(ReadFile(DataPath(std::string(name) + ".kfl")), {}, nullptr);
        const std::string golden = ReadFile(DataPath(std::string(name) + ".metal"));
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(SourceOf(*p), golden) << name;
    }
}

TEST(KflMetalSource, EachRandomGeneratorTakesTheNextRunSeed)
{
    auto p = kfl::CompileScript(ReadFile(DataPath("rand_two.kfl")), {}, nullptr);
    const std::string source = SourceOf(*p);
    // Two generators: the run seed went from seed + 1 to seed + 3.
    EXPECT_EQ(p->runSeed, 10);
    for (const auto& [kernel, runSeed] : {std::pair<std::string, uint32_t>{"_k_noise", 9},
                                          std::pair<std::string, uint32_t>{"_k_result_u8", 10}}) {
        const uint32_t seed = vesk::N_murmur3_32(kernel.data(), kernel.size(), runSeed);
        const std::string head = "kernel void " + kernel + "(";
        const size_t at = source.find(head);
        ASSERT_NE(at, std::string::npos) << kernel;
        EXPECT_EQ(source.find("  RandomGenerator rgen(", at),
                  source.find("  RandomGenerator rgen(" + std::to_string(seed) + ");\n", at))
            << kernel;
    }
    // A group without rand or sort has only the three header lines before its first kernel.
    auto plain = kfl::CompileScript(ReadFile(DataPath("ramp_1d.kfl")), {}, nullptr);
    const std::string text = SourceOf(*plain);
    EXPECT_EQ(text.substr(0, text.find("kernel void")),
              "#pragma clang diagnostic ignored \"-Wunused-variable\"\n#include <metal_stdlib>\nusing "
              "namespace metal;\n");
    EXPECT_EQ(plain->runSeed, 8);
}

TEST(KflMetalSource, LayoutsAndBlockOutputs)
{
    const TBufferLayout pixel = LayoutOf(TypeU8V4());
    EXPECT_EQ(pixel.lanes, 4u);
    ASSERT_EQ(pixel.bufferLanes.size(), 1u);
    EXPECT_EQ(pixel.bufferLanes[0], (Lane{1, 8}));
    const TBufferLayout mixed = LayoutOf(Type(TYPE_TUPLE, {{0, 32}, {2, 32}}));
    EXPECT_EQ(mixed.lanes, 1u);
    EXPECT_EQ(mixed.bufferLanes.size(), 2u);
    EXPECT_EQ(LayoutOf(TypeF32()).bufferLanes.size(), 1u);
    EXPECT_EQ(InputBufferName("in.a", 1), "_b_in_a_1");
    EXPECT_EQ(OutputBufferName("out.a", 0), "_b_out_a_out_0");

    // A block that is not the last thing printed still hands its visible scalar lets back in order.
    auto p = kfl::CompileScript(ReadFile(DataPath("block_print.kfl")), {}, nullptr);
    const auto* block = static_cast<const TLBlock*>(p->unitOrder[0].first);
    std::string names;
    for (const TBlockOutput& o : BlockOutputs(*block))
        names += o.name + ":" + std::to_string(o.lane.width) + " ";
    EXPECT_EQ(names, "u1_level:8 u2_count:32 t0:8 ");
}

} // namespace
