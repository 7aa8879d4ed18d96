// The CPU executor: scripts and hand-built kernels run on the compute backend, checked against the
// numbers their printed C++ gives.
#include "kfl/exec/cpu_executor.h"

#include "kfl/exec/metal_backend.h"
#include "kfl/exec/msl_scalar.h"
#include "kfl/ir/errors.h"
#include "tests/kfl/exec/exec_support.h"
#include "vesk/core/numbers.h"
#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

using namespace kfl_internal;
using kfl_test::RunProgram;
using kfl_test::TRunImage;

// A file that cannot be opened gives an empty string here, not an error. Binary mode hands the
// script over with its line endings as stored.
std::string ReadScript(const std::string& name)
{
    std::ifstream in(std::string(KV_TEST_DATA) + "/kfl/" + name + ".kfl", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small RGBA8 image whose channels vary with x and y.
TRunImage Pixels(int32_t w, int32_t h)
{
    TRunImage image{w, h, {}};
    // Channels vary fastest, then x, then y, which is the interleaved order that TRunImage::bytes
    // needs. Pixel (1, 0) is 37, 90, 143, 196; larger sums keep their low eight bits, and alpha
    // varies like the other channels.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 4; ++c)
                image.bytes.push_back(uint8_t((x * 37 + y * 91 + c * 53) & 0xff));
    return image;
}

TEST(KflExecutor, InvertKeepsAlphaAndInvertsTheRest)
{
    auto p = kfl_test::CompileText(ReadScript("invert_u8"));
    const TRunImage in = Pixels(5, 3);
    const auto out = RunProgram(*p, in);
    // A size mismatch must end the test here, because the loop indexes out.result by the input's
    // size.
    ASSERT_EQ(out.result.size(), in.bytes.size());
    for (size_t i = 0; i < in.bytes.size(); ++i)
        EXPECT_EQ(out.result[i], i % 4 == 3 ? in.bytes[i] : 255 - in.bytes[i]) << i;
}

Expr Imm(const Type& type, int32_t v)
{
    // For unsigned types v carries the bit pattern, so Imm(u32, -7) stands for 0xfffffff9.
    return Expr(new ImmElem(type, v));
}
Expr ImmF(float v)
{
    return MakeImmF32(v);
}
Expr Var(const Type& type, const std::string& name)
{
    return MakeVariable(type, name);
}
Expr Bin(const Type& type, int32_t op, Expr l, Expr r)
{
    return Expr(new BinOp(type, op, std::move(l), std::move(r)));
}
Expr Cast(const Type& type, Expr e)
{
    std::vector<Expr> args;
    args.push_back(std::move(e));
    return Expr(new Call(type, Call::CAST, std::move(args)));
}
Expr LetOf(const std::string& name, Expr value)
{
    return Expr(new Let(name, std::move(value), 1));
}
// Refers to the index that RunKernel declares for its block, so it has a meaning only inside such
// a body. With the default n of 1 it is 0 at run time.
Expr I()
{
    return Var(TypeI32(), "i");
}
Expr FI()
{
    return Cast(TypeF32(), I());
}
template <class... E> std::vector<Expr> List(E&&... items)
{
    // Each argument is moved from, even a named Expr, so one node must not be passed to two lists.
    // The comma fold runs left to right, which keeps the statements in written order and the value
    // last.
    std::vector<Expr> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

// Runs a one-dimensional kernel of n elements, index i, whose body is the statements; the last one is
// the element's value. Answers the first buffer's bytes.
std::vector<uint8_t> RunKernel(std::vector<Expr> statements, int32_t n = 1, int32_t seed = 5,
                               vesk::TProgressCallback callback = nullptr, bool* completed = nullptr)
{
    TLTensor t("probe", 1);
    // The body takes over the statements, and the block's single index i must match the one
    // dimension given to the tensor above.
    t.definition = Expr(new BlockElem({{"i", TypeI32()}}, Expr(new BodyElem(std::move(statements)))));
    t.NoteReader(0);
    const auto units = kfl_msl_converter::MakeGroupUnits({{&t, 1}});
    int32_t runSeed = seed;
    const std::string source = kfl_msl_converter::GroupSource(units, runSeed);
    kfl_runtime_metal::MetalBackend backend;
    auto library = backend.CompileLibrary(backend.device.get(), source, units);
    auto pipeline = backend.MakePipeline(backend.device.get(), library.get(), units[0].kernelName);
    auto command = backend.BeginCommand(*pipeline, n, 1, backend.queue.get());
    const auto layout = kfl_msl_converter::LayoutOf(t.TensorInfo().elementType);
    // Lane widths are in bits and are rounded up to whole bytes: (32 + 7) / 8 = 4, so 11 elements
    // of one i32 lane need 44 bytes. Only the first lane buffer is made and bound, so a body's
    // element type has to fit in one buffer.
    auto buffer = backend.NewBuffer(size_t(n) * layout.lanes * ((layout.bufferLanes[0].width + 7) / 8));
    command.encoder->SetBuffer(buffer, 0, 0);
    // The slots follow the same layout as in RunProgram: the output buffer first, then the extents
    // as 32-bit words, here just n.
    command.encoder->SetBytes(&n, 4, 1);
    // The contents may be read only after this wait. A caller that passes completed judges the
    // outcome itself; for the others an unfinished run fails the test.
    const bool done = backend.Wait(backend.DispatchAndCommit(command), callback);
    if (completed)
        *completed = done;
    else
        EXPECT_TRUE(done);
    const auto* b = static_cast<const uint8_t*>(buffer->Contents());
    // The bytes are copied out because the buffer and the backend are local and go away on return.
    return std::vector<uint8_t>(b, b + buffer->Length());
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t i = 0)
{
    // Copying avoids any alignment demand on the byte vector. The index counts words, not bytes,
    // and the vector must hold at least 4 * i + 4 bytes.
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + 4 * i, 4);
    return w;
}
uint32_t Bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST(KflExecutor, ArithmeticFollowsThePrintedCxx)
{
    const Type u8 = TypeU8(), i32 = TypeI32(), f32 = TypeF32(), u32 = TypeU32();
    struct TCase
    {
        const char* what;
        // A function and not a finished list, because RunKernel consumes the tree it is given;
        // each call builds a new one.
        std::function<std::vector<Expr>()> body;
        // The first four output bytes as a raw word, which lets int, unsigned and float cases
        // share one comparison.
        uint32_t expected;
    };
    // One element is run, so I() is 0 throughout. It serves directly as the zero divisor, and I()
    // + 33 is the shift count 33, which modulo 32 is 1, so 1 << 1 gives 2. In the division above
    // INT_MAX, 0xfffffffe / 3 is 0x55555554.
    const std::vector<TCase> cases = {
        {"u8 operands promote to int before the comparison",
         [&] {
             // The sum has to stay 300 although its node is typed u8. Narrowed to a byte it would
             // be 44, and the comparison would give 0.
             return List(LetOf("a", Imm(u8, 200)), LetOf("b", Imm(u8, 100)),
                         Bin(i32, OP_GT, Bin(u8, OP_ADD, Var(u8, "a"), Var(u8, "b")), Imm(i32, 255)));
         },
         1},
        {"a u8 let narrows the sum",
         [&] {
             // Storing 300 in the u8 let leaves 300 - 256 = 44. The cast then widens it to the
             // four bytes that Word reads.
             return List(LetOf("a", Imm(u8, 200)), LetOf("s", Bin(u8, OP_ADD, Var(u8, "a"), Imm(u8, 100))),
                         Cast(i32, Var(u8, "s")));
         },
         44},
        {"comparisons give 0 or 1",
         [&] { return List(Bin(i32, OP_ADD, Bin(i32, OP_LT, I(), Imm(i32, 5)), Imm(i32, 1))); }, 2},
        {"division by zero gives 0", [&] { return List(Bin(i32, OP_DIV, Imm(i32, 7), I())); }, 0},
        {"remainder by zero gives 0", [&] { return List(Bin(i32, OP_MOD, Imm(i32, 7), I())); }, 0},
        {"INT_MIN / -1 gives INT_MIN",
         [&] { return List(Bin(i32, OP_DIV, Imm(i32, INT32_MIN), Bin(i32, OP_SUB, I(), Imm(i32, 1)))); },
         0x80000000u},
        {"signed overflow wraps",
         [&] { return List(Bin(i32, OP_ADD, Imm(i32, INT32_MAX), Bin(i32, OP_ADD, I(), Imm(i32, 1)))); },
         0x80000000u},
        {"shift counts are taken modulo 32",
         [&] { return List(Bin(i32, OP_SHL, Imm(i32, 1), Bin(i32, OP_ADD, I(), Imm(i32, 33)))); }, 2},
        {"a right shift of a negative int keeps the sign",
         [&] { return List(Bin(i32, OP_SHR, Imm(i32, -8), Imm(i32, 1))); }, uint32_t(-4)},
        {"a right shift of an unsigned word fills with zeros",
         [&] {
             // INT32_MIN is the word 0x80000000 here, and a shift by 4 gives 0x08000000. A
             // sign-keeping shift would give 0xf8000000.
             return List(
                 Bin(u32, OP_SHR, Imm(u32, INT32_MIN), Cast(u32, Bin(i32, OP_ADD, I(), Imm(i32, 4)))));
         },
         0x08000000u},
        {"unsigned division by zero gives 0",
         [&] { return List(Bin(u32, OP_DIV, Imm(u32, -7), Cast(u32, I()))); }, 0},
        {"unsigned products wrap",
         [&] {
             // 0x10001 * 0x10000 is 0x100010000, of which the low 32 bits are 0x10000.
             return List(
                 Bin(u32, OP_MUL, Imm(u32, 0x10001), Cast(u32, Bin(i32, OP_ADD, I(), Imm(i32, 0x10000)))));
         },
         0x10000u},
        {"unsigned division of words above INT_MAX",
         [&] { return List(Bin(u32, OP_DIV, Imm(u32, -2), Cast(u32, Bin(i32, OP_ADD, I(), Imm(i32, 3))))); },
         0x55555554u},
        {"0xffffffff is unsigned and -1 meets it as such",
         [&] { return List(Bin(i32, OP_GT, Imm(u32, -1), Bin(i32, OP_SUB, I(), Imm(i32, 1)))); }, 0},
        {"1e10 saturates into int", [&] { return List(Cast(i32, Bin(f32, OP_ADD, ImmF(1e10f), FI()))); },
         0x7fffffffu},
        {"-1e10 saturates into int", [&] { return List(Cast(i32, Bin(f32, OP_SUB, FI(), ImmF(1e10f)))); },
         0x80000000u},
        {"NaN becomes 0", [&] { return List(Cast(i32, Bin(f32, OP_DIV, FI(), FI()))); }, 0},
        {"a float into u8 saturates",
         [&] { return List(Cast(i32, Cast(u8, Bin(f32, OP_ADD, ImmF(300.7f), FI())))); }, 255},
        {"a negative float into u8 is 0",
         [&] { return List(Cast(i32, Cast(u8, Bin(f32, OP_SUB, FI(), ImmF(0.2f))))); }, 0},
        {"float remainder is fmod",
         [&] { return List(Bin(f32, OP_MOD, Bin(f32, OP_SUB, FI(), ImmF(5.5f)), ImmF(2.0f))); }, Bits(-1.5f)},
        {"a u8 variable assignment narrows",
         [&] {
             // The addition is done in int and gives 260. The store then returns to the u8 type
             // that m got from its first value, leaving 260 - 256 = 4.
             return List(Expr(new VarLet("m", Imm(u8, 250))),
                         Expr(new VarStore("m", Bin(i32, OP_ADD, Cast(i32, Var(u8, "m")), Imm(i32, 10)))),
                         Cast(i32, Var(u8, "m")));
         },
         4},
    };
    for (const TCase& c : cases) {
        const std::vector<uint8_t> out = RunKernel(c.body());
        ASSERT_GE(out.size(), 4u) << c.what;
        EXPECT_EQ(Word(out), c.expected) << c.what;
    }
}

TEST(KflExecutor, RandAdvancesOnlyWhereTheConditionalEvaluatesIt)
{
    const Type i32 = TypeI32(), f32 = TypeF32();
    // Every call makes a new node, so the two uses below are two separate draws.
    auto rand = [] { return Expr(new Call(TypeF32(), Call::RAND_F32, {})); };
    // a = i even ? rand : 0; the value is a second draw.
    auto body = [&] {
        // Multiplied by 0, a adds nothing, so the value shows only how far the generator has
        // moved: the second number for even i, the first for odd i.
        return List(LetOf("a", Expr(new IfEl(Bin(i32, OP_EQ, Bin(i32, OP_MOD, I(), Imm(i32, 2)), Imm(i32, 0)),
                                             rand(), ImmF(0.0f)))),
                    Bin(f32, OP_ADD, Bin(f32, OP_MUL, Var(f32, "a"), ImmF(0.0f)), rand()));
    };
    const int32_t n = 9;
    const std::vector<uint8_t> out = RunKernel(body(), n, 5);
    const std::string name = "_k_probe";
    // The base seed is a hash of the kernel's name, which is the tensor's name after "_k_". The
    // hash is seeded with 6 where RunKernel was given 5.
    const uint32_t seed = vesk::N_murmur3_32(name.data(), name.size(), 6);
    for (int32_t x = 0; x < n; ++x) {
        // Each element derives its own state from x, so its numbers do not depend on which
        // elements ran before it. Adding 1 keeps the factor for x = 0 from being zero.
        uint32_t s = kfl_msl::RandomNext(seed) * (1u + uint32_t(x));
        // Only even x has spent a draw inside the conditional. An executor that advanced all lanes
        // there would put odd x one number ahead and fail below.
        if (x % 2 == 0) s = kfl_msl::RandomNext(s);
        s = kfl_msl::RandomNext(s);
        float v;
        std::memcpy(&v, out.data() + 4 * x, 4);
        EXPECT_EQ(v, kfl_msl::RandomToFloat(s)) << x;
    }
}

TEST(KflExecutor, ALocalArrayIndexOutsideTheArrayTraps)
{
    const Type i32 = TypeI32();
    auto body = [&](int32_t at) {
        // With i = 0 the index is simply at. The array has four elements, so 3 is the last index
        // inside and 4 the first one outside. The store stands before the load and so meets the
        // bad index first.
        return List(Expr(new AllocateStmt(i32, "arr", Imm(i32, 4))),
                    Expr(new StoreStmt("arr", Bin(i32, OP_ADD, I(), Imm(i32, at)), Imm(i32, 9))),
                    Expr(new LoadExpr(i32, "arr", {"arr", 1, 1, i32}, Bin(i32, OP_ADD, I(), Imm(i32, at)))));
    };
    EXPECT_EQ(Word(RunKernel(body(3), 1)), 9u);
    try {
        RunKernel(body(4), 1);
        ADD_FAILURE() << "the store past the array ran";
    } catch (const SystemError& e) {
        // The whole message is compared, so a different backend error would not pass for the trap.
        EXPECT_EQ(std::string(e.what()), ResFormat(kfl_resource::METAL_COMMAND_BUFFER_ERROR, "5"));
    }
    // Something the executor cannot run is refused when the library is built, with the reason.
    try {
        // Only the fixed prefix is looked for in the message; the reason itself is not compared
        // but is printed if the check fails.
        RunKernel(List(Bin(TypeF32(), OP_AND, FI(), ImmF(1.0f))));
        ADD_FAILURE() << "a bitwise and of floats was compiled";
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("Metal compilation failure: "), std::string::npos) << e.what();
    }
}

TEST(KflExecutor, LoopsOverUniformAndPerLaneBoundsSumAlike)
{
    const Type i32 = TypeI32();
    // s = 0; for j in [0, 5) s += j (uniform); for k in [0, i) s += 1 (per lane).
    auto body = [&] {
        std::vector<Expr> loop1 =
            List(Expr(new VarStore("s", Bin(i32, OP_ADD, Var(i32, "s"), Var(i32, "j")))));
        // The amount added is a constant 1, so this loop's share of the sum equals the number of
        // times the lane went round.
        std::vector<Expr> loop2 = List(Expr(new VarStore("s", Bin(i32, OP_ADD, Var(i32, "s"), Imm(i32, 1)))));
        return List(Expr(new VarLet("s", Imm(i32, 0))),
                    Expr(new ForStmt("j", Imm(i32, 0), Imm(i32, 5), Expr(new BodyElem(std::move(loop1))))),
                    Expr(new ForStmt("k", Imm(i32, 0), I(), Expr(new BodyElem(std::move(loop2))))),
                    Var(i32, "s"));
    };
    const int32_t n = 11;
    const std::vector<uint8_t> out = RunKernel(body(), n);
    // The uniform loop gives every element 0 + 1 + 2 + 3 + 4 = 10, and the second adds x. Element
    // 0 never enters the second loop and stays at 10, while element 10 goes round ten times and
    // ends at 20, so lanes of one run must be able to leave the loop at different times.
    for (int32_t x = 0; x < n; ++x)
        EXPECT_EQ(Word(out, size_t(x)), uint32_t(10 + x)) << x;
}

// Answering false asks the waiting run to stop.
bool Cancel(vesk::CCallbackInfo)
{
    return false;
}

TEST(KflExecutor, ACancelledLongLoopStopsAtItsBackEdge)
{
    const Type i32 = TypeI32();
    std::vector<Expr> loop = List(Expr(new VarStore("s", Bin(i32, OP_ADD, Var(i32, "s"), Var(i32, "j")))));
    // It starts as true, so the check below can pass only if RunKernel wrote false. Passing its
    // address also turns off RunKernel's own expectation that the run completes.
    bool completed = true;
    const auto start = std::chrono::steady_clock::now();
    // INT32_MAX rounds for 4096 elements are about 8.8e12 additions, so a return within the time
    // limit means the loop was left early and not run to its end.
    RunKernel(
        List(Expr(new VarLet("s", Imm(i32, 0))),
             Expr(new ForStmt("j", Imm(i32, 0), Imm(i32, INT32_MAX), Expr(new BodyElem(std::move(loop))))),
             Var(i32, "s")),
        4096, 5, &Cancel, &completed);
    EXPECT_FALSE(completed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(KflExecutor, PredefinedColourFunctionsGiveTheirNumbers)
{
    auto run = [](const std::string& script) {
        auto p = kfl_test::CompileText(script);
        return RunProgram(*p, Pixels(2, 1));
    };
    auto floats = [](const std::vector<uint8_t>& bytes) {
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    };
    // The result must read probe, because RunProgram skips a tensor that has no reader. The x % 2
    // keeps the index inside the two elements.
    const std::string reader = "def result_u8 |x, y| { let p = probe(x % 2) u8[u8(p), 0, 0, 255] }\n";
    const auto gamma =
        floats(run("@bounds(2)\ndef probe |i| { gamma2linear(ifel(i == 0, 0.04045, 0.04)) }\n" + reader)
                   .tensors.at("probe"));
    ASSERT_EQ(gamma.size(), 2u);
    // The two inputs sit on either side of the branch: 0.04045 itself takes the power form and
    // 0.04 the linear one. The expected values use float arithmetic throughout, so exact equality
    // is asked for.
    EXPECT_EQ(gamma[0], std::pow((0.04045f + 0.055f) / 1.055f, 2.4f));
    EXPECT_EQ(gamma[1], 0.04f / 12.9231f);
    const auto linear =
        floats(run("@bounds(2)\ndef probe |i| { linear2gamma(ifel(i == 0, 0.0031308, 0.003)) }\n" + reader)
                   .tensors.at("probe"));
    ASSERT_EQ(linear.size(), 2u);
    // Here too the threshold value 0.0031308 belongs to the power form, and 0.003 to the linear
    // one.
    EXPECT_EQ(linear[0], 1.055f * std::pow(0.0031308f, 1.0f / 2.4f) - 0.055f);
    EXPECT_EQ(linear[1], 0.003f * 12.9231f);

    // Out-of-range channels clamp, 1.5 to 255 and -0.2 to 0. The scaled value is truncated, not
    // rounded: 0.5 * 255 = 127.5 gives 127.
    const auto colour = run("def result_u8 |x, y| { to_u8color([1.5, -0.2, 0.5, 1.0]) }\n").result;
    EXPECT_EQ(std::vector<uint8_t>(colour.begin(), colour.begin() + 4),
              (std::vector<uint8_t>{255, 0, 127, 255}));

    // The result reads back and back reads xyz, so both tensors have a reader and leave a buffer
    // to inspect.
    const auto xyz = run("@bounds(1)\ndef xyz |i| { lbgr_to_xyz([1.0, 1.0, 1.0]) }\n@bounds(1)\n"
                         "def back |i| { xyz_to_lbgr(xyz(i)) }\n"
                         "def result_u8 |x, y| { let b = back(0)\n u8[u8(b.x), u8(b.y), u8(b.z), 255] }\n");
    const auto there = floats(xyz.tensors.at("xyz"));
    const auto back = floats(xyz.tensors.at("back"));
    ASSERT_EQ(there.size(), 3u);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(there[0], 0.9505f, 1e-6f);
    EXPECT_NEAR(there[1], 1.0001f, 1e-6f);
    EXPECT_NEAR(there[2], 1.0887f, 1e-6f);
    // The way there and back is held to 2e-3, a wider band than the 1e-6 of the forward step.
    for (float v : back)
        EXPECT_NEAR(v, 1.0f, 2e-3f);
}

TEST(KflExecutor, NestedUserFunctionsRun)
{
    auto p = kfl_test::CompileText("fn g |x: f32| { x * 2.0 }\nfn f |x: f32| { g(x) + x }\n"
                                   "def result_u8 |x, y| {\n let v = f(f32(x))\n u8[u8(v), 0, 0, 255] }\n");
    const auto out = RunProgram(*p, Pixels(5, 2));
    // f(x) is 2x + x = 3x. The second row is checked: for x = 4 the red byte is at 4 * (5 + 4) =
    // 36 and must be 12.
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(out.result[size_t(4 * (5 + x))], 3 * x) << x;
}

TEST(KflExecutor, SegmentWidthsAndWorkerCountsGiveTheSameBytes)
{
    std::vector<std::string> scripts;
    for (const char* name : {"invert_u8", "levels", "xyza", "user_function", "print_block", "const_literal"})
        scripts.push_back(ReadScript(name));
    scripts.push_back(ReadScript("msl/rand_two"));
    scripts.push_back(ReadScript("msl/gain_u8"));
    // Width 7 divides neither the 37 columns nor the 851 pixels, so some segment has to end short.
    const TRunImage in = Pixels(37, 23);
    for (const std::string& script : scripts) {
        std::vector<uint8_t> first;
        for (int32_t width : {1, 7, 64, 256})
            for (int32_t workers : {1, 8}) {
                // The script is compiled again for each run because RunProgram writes to the
                // program. The fixed seed makes scripts that draw random numbers comparable.
                auto p = kfl_test::CompileText(script);
                p->seed = 11;
                kfl_test::TRunOptions options;
                options.segmentWidth = width;
                options.workers = workers;
                const auto out = RunProgram(*p, in, options);
                // The first run, width 1 with one worker, becomes the reference for the other
                // seven.
                if (first.empty()) first = out.result;
                EXPECT_EQ(out.result, first)
                    << script.substr(0, 40) << " width " << width << " workers " << workers;
            }
    }
    // RunProgram leaves its last width set. Putting back the default matters to tests that go
    // through RunKernel, which sets none.
    kfl_exec::SetSegmentWidth(256);
}

// The executor's float min and max against the library's fmin and fmax on every pair of the special
// values (signed zeros, infinities, quiet and signalling NaNs of either sign and other payloads,
// subnormals) and on random bit patterns, NaN patterns among them.
TEST(KflExecutor, LaneMinAndMaxAreTheLibrarysBitForBit)
{
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    auto value = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    };
    // The loops below rely on this list having 17 entries; adding one means changing both 17s
    // there.
    std::vector<uint32_t> words = {0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x00000001u,
                                   0x807fffffu, 0x7f7fffffu, 0x7f800000u, 0xff800000u, 0x7fc00000u,
                                   0xffc00000u, 0x7fc12345u, 0xffd00001u, 0x7f812345u, 0xff812345u,
                                   0x7f800001u, 0x3f000000u};
    // A fixed seed gives the same words on every run, so a failing pair can be reproduced.
    std::mt19937 rng(5);
    for (int i = 0; i < 4000; ++i) {
        // The OR sets all eight exponent bits, and such a pattern is an infinity when its fraction
        // is zero and a NaN otherwise.
        const uint32_t w = rng();
        words.push_back(i % 4 == 0 ? (w | 0x7f800000u) : w); // a quarter infinities and NaNs
    }
    // A pair with a listed value on either side is always tried. When both are random, j moves by
    // 97: for i = 20 it takes 0 to 17 one by one, then 114, 211 and so on, which avoids some 16
    // million pairs.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = 0; j < words.size(); j += (i < 17 || j < 17) ? 1 : 97) {
            const float x = value(words[i]), y = value(words[j]);
            // The bits are compared because as floats a NaN differs from itself and -0.0 equals
            // 0.0, which would hide or invent differences.
            ASSERT_EQ(bits(kfl_exec::LaneMin(x, y)), bits(kfl_msl::min(x, y)))
                << std::hex << words[i] << " " << words[j];
            ASSERT_EQ(bits(kfl_exec::LaneMax(x, y)), bits(kfl_msl::max(x, y)))
                << std::hex << words[i] << " " << words[j];
        }
}

// The faster roads of the executor (word-wise reads and writes of neighbouring elements, min, max and
// clamp without a call) against the plain road, bit for bit: colour, 16-bit and loop kernels, a linear
// sampler, local tensors, and float clamps, minima and maxima that meet NaNs, infinities and signed zeros, on
// random pixels, at a segment width that leaves a short last segment and on several workers.
TEST(KflExecutor, FasterRoadsGiveThePlainRoadsBytes)
{
    struct Case
    {
        std::string script;
        bool wide;
    };
    std::vector<Case> cases;
    for (const char* name : {"invert_u8", "levels", "xyza", "local_box", "median", "msl/box5", "msl/median3",
                             "msl/warp_linear", "msl/gain_u8", "msl/accumulate"})
        cases.push_back({ReadScript(name), false});
    cases.push_back({ReadScript("invert_u16"), true});
    // The divisor f32(x % 3) - 1.0 is -1, 0 or 1, so every third column divides by zero and q
    // becomes infinite or NaN there. An infinite q.z times 0.0 then feeds a NaN to min.
    cases.push_back({"def result_u8 |x, y| {\n let c = to_ncolor(input_u8(x, y))\n"
                     " let q = (c - 0.5) / (f32(x % 3) - 1.0)\n"
                     " let m = [min(q.x, c.y), max(q.y, -0.0), min(0.0, q.z * 0.0), max(q.w, c.x)]\n"
                     " let s = saturate(m) + clamp(q, -1.0, 1.0)\n"
                     " to_u8color(ifel(isnan(s.x), [0.25, 0.5, 0.75, 1.0], s * 0.5)) }\n",
                     false});
    TRunImage in8 = Pixels(53, 19), in16{53, 19, {}};
    std::mt19937 rng(77);
    for (auto& b : in8.bytes)
        b = uint8_t(rng());
    // Four channels of two bytes make eight bytes per pixel, the size RunProgram requires before
    // it copies a 16-bit input.
    in16.bytes.resize(size_t(53) * 19 * 8);
    for (auto& b : in16.bytes)
        b = uint8_t(rng());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 60));
        for (int32_t width : {256, 20})
            for (int32_t workers : {1, 4}) {
                // The level object lives until the lambda returns, so it covers compiling as well
                // as running. The road is a separate switch, set before the run and cleared after
                // it.
                auto run = [&](bool plain, vesk::TSimdLevel level) {
                    vesk::CSimdLevelForTests at(level);
                    kfl_exec::SetPlainRoad(plain);
                    auto p = kfl_test::CompileText(c.script);
                    p->seed = 3;
                    kfl_test::TRunOptions options;
                    options.segmentWidth = width;
                    options.workers = workers;
                    auto out = RunProgram(*p, c.wide ? in16 : in8, options);
                    kfl_exec::SetPlainRoad(false);
                    return out.result;
                };
                // The reference is made anew for each width and worker count, so the comparisons
                // below differ from it only in road and SIMD level.
                const std::vector<uint8_t> plain = run(true, vesk::TSimdLevel::Plain);
                // Without this, runs that all gave nothing would compare as equal.
                EXPECT_FALSE(plain.empty());
                for (vesk::TSimdLevel level : {vesk::TSimdLevel::Plain, vesk::TSimdLevel::Avx2}) {
                    EXPECT_EQ(run(false, level), plain) << "width " << width << " level " << int(level);
                    EXPECT_EQ(run(true, level), plain) << "width " << width << " level " << int(level);
                }
            }
    }
    kfl_exec::SetSegmentWidth(256);
}

} // namespace
