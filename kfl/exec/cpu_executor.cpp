/*
 * Turns lowered kernel IR into flat register programs and runs them on the CPU, a segment of
 * neighbouring x positions at a time. CompileGroup takes each unit to CompileTensor or
 * CompileBlock, which bind buffers, parameter words and names first and then let CCompiler walk
 * the body and append instructions to a TProgram. Pure instructions with uniform operands land in
 * the prologue, which CKernel::Prepare runs once per dispatch at width one; the rest lands in
 * main, which CKernel::Run executes for each segment of a band. Prepare's result carries the
 * uniform values, array sizes and segment width over to Run, so it has to come first. IR that
 * cannot be compiled throws from CannotRun, while a trap or a cancel while running comes back as
 * false.
 */
#include "kfl/exec/cpu_executor.h"

#include "kfl/exec/msl_scalar.h"
#include "kfl/ir/errors.h"
#include "vesk/core/simd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>

namespace kfl_exec {

using namespace kfl_internal;
using kfl_msl_converter::LayoutOf;
using kfl_msl_converter::TBufferLayout;

namespace {

// Registers hold 32-bit words read as int, uint or float by the operation.
typedef int32_t ai32 __attribute__((may_alias));
typedef uint32_t au32 __attribute__((may_alias));
// Register memory is allocated as uint32_t. Without may_alias, reading it through a float pointer
// would break strict aliasing, and the optimiser could reorder the accesses.
typedef float af32 __attribute__((may_alias));

// Upper bound of lanes in one segment; SetSegmentWidth and Prepare both clamp to it.
constexpr int32_t kMaxSegment = 256;
// Budget for the whole register file of one segment: registers times lanes times four bytes.
constexpr size_t kRegisterBytes = 24 * 1024;
// Read for a dispatch in Prepare alone; Run takes the width from TPrepared, so a change does not
// reach a dispatch already prepared.
std::atomic<int32_t> g_segmentWidth{kMaxSegment};
std::atomic<bool> g_plainRoad{false};

// The compiler's common exit for IR it does not handle. Being noreturn, it lets Value and
// CallValue end their default cases without a return.
[[noreturn]] void CannotRun(const std::string& why)
{
    throw SystemError(kfl_resource::METAL_COMPILATION_ERROR, why);
}

// The C++ type of a value once 8- and 16-bit operands are promoted.
enum TCt : uint8_t { CT_I32, CT_U32, CT_F32 };
// The type a value is kept in: what a let, a store or a buffer narrows it to.
enum TStore : uint8_t { ST_I8, ST_U8, ST_I16, ST_U16, ST_I32, ST_U32, ST_F32 };

// Only widths 8 and 16 are told apart; any other width is kept as 32 bits, so a one-bit unsigned
// lane becomes ST_U32. Kind 2 is ST_F32 whatever its width.
TStore StoreOf(const Lane& l)
{
    if (l.kind == 2) return ST_F32;
    if (l.kind == 1) return l.width == 8 ? ST_U8 : l.width == 16 ? ST_U16 : ST_U32;
    return l.width == 8 ? ST_I8 : l.width == 16 ? ST_I16 : ST_I32;
}
// Follows C++ integer promotion: 8- and 16-bit values, unsigned ones too, are computed as int. Two
// ST_U8 values 200 and 100 therefore add up to 300 and do not wrap at 256 until something narrows
// them.
TCt Promoted(TStore s)
{
    return s == ST_F32 ? CT_F32 : s == ST_U32 ? CT_U32 : CT_I32;
}
TStore StoreOfCt(TCt c)
{
    return c == CT_F32 ? ST_F32 : c == CT_U32 ? ST_U32 : ST_I32;
}
// Relies on the order of TStore: the two 8-bit types first, then the two 16-bit ones, then the
// rest.
size_t StoreBytes(TStore s)
{
    return s <= ST_U8 ? 1 : s <= ST_U16 ? 2 : 4;
}
// The usual arithmetic conversions of C++: float wins, then uint. Comparing int -1 with uint 1
// happens in CT_U32, where -1 takes part as 4294967295.
TCt Common(TCt a, TCt b)
{
    if (a == CT_F32 || b == CT_F32) return CT_F32;
    if (a == CT_U32 || b == CT_U32) return CT_U32;
    return CT_I32;
}
// Lane 0 decides for the whole vector, as in VectorTypeName; no lanes at all counts as int.
TCt VectorCt(const std::vector<Lane>& lanes)
{
    const int32_t k = lanes.empty() ? 0 : lanes[0].kind;
    return k == 1 ? CT_U32 : k == 2 ? CT_F32 : CT_I32;
}

// The order carries meaning: PureOp takes everything up to and including OP_MATH3 as pure, so a
// new operation has to be placed on the right side of that line.
enum TOp : uint8_t {
    OP_IMM,
    OP_PARAM,
    OP_ARITH,
    OP_CMP,
    OP_LOGIC,
    OP_CONV,
    OP_TRUTH,
    OP_NOT,
    OP_SELECT,
    OP_MATH1,
    OP_MATH2,
    OP_MATH3,
    OP_RAND_INIT,
    OP_RAND,
    OP_LOAD_BUF,
    OP_LOAD_LOCAL,
    OP_STORE_LOCAL,
    OP_STORE_OUT,
    OP_BLOCK_OUT,
    OP_COPY,
    OP_VAR_STORE,
    OP_LOOP,
    OP_MASKED,
    OP_SORT,
    OP_LOAD_VEC,
    OP_STORE_VEC,
};

// A pure operation depends only on its operands and on the dispatch's parameters, so Emit may run
// it once in the prologue. Loads are left out, so even a load at a uniform index stays in main, in
// its place among the stores and masks.
bool PureOp(TOp op)
{
    return op <= OP_MATH3;
}

// One flat instruction for all operations; which fields count depends on op, and -1 in a register
// field means no register.
struct TIns
{
    TOp op = OP_IMM;
    TCt ct = CT_I32;  // the operation's type
    TCt ct2 = CT_I32; // a conversion's source, a loop bound's type
    TStore st = ST_I32;
    // Register ids, with two exceptions: OP_PARAM keeps the parameter's word index in b, and
    // OP_LOOP keeps a 0/1 flag for uniform bounds in c.
    int32_t dst = -1, a = -1, b = -1, c = -1;
    int32_t aux = 0; // operator or function code, binding, array, word index, body start
    int32_t end = 0; // index after a loop body or an arm
    // The raw bits of an immediate, the seed of OP_RAND_INIT, or the lane count of OP_LOAD_VEC and
    // OP_STORE_VEC.
    uint32_t bits = 0;
    // The lane registers of a whole-element read or write of a vector buffer.
    int32_t lanes[4] = {-1, -1, -1, -1};
};

// The compiler's handle on a register. Several handles may name one register with different types,
// since going between int and uint changes only how the word is read.
struct TReg
{
    int32_t id = -1;
    TCt ct = CT_I32;
    // Set when the value is the same in all lanes and comes from the prologue; NewReg also lists
    // such a register in uniformRegs, so that Run spreads it.
    bool uniform = false;
    // The narrowest type the value is known to fit unchanged (ST_F32: nothing known).
    TStore fits = ST_F32;
};

// Whether every value of type a is a value of type b, so that narrowing into b changes nothing.
bool Fits(TStore a, TStore b)
{
    if (a == b) return true;
    // U8 fits I16 because 255 is below 32767, but U16 does not because 65535 is above it, and I8
    // fits no unsigned type because of its negative values. The 32-bit types and float fit only
    // themselves.
    switch (a) {
    case ST_U8:
        return b == ST_U16 || b == ST_I16 || b == ST_I32;
    case ST_I8:
        return b == ST_I16 || b == ST_I32;
    case ST_U16:
        return b == ST_I32;
    case ST_I16:
        return b == ST_I32;
    default:
        return false;
    }
}

// An array declared in the kernel. Its elements take one 32-bit word per lane whatever st is; st
// tells what a stored value is narrowed to.
struct TLocalArray
{
    TStore st = ST_I32;
    // A uniform register holding the element count, which Prepare reads after the prologue has
    // run.
    int32_t countReg = -1;
};

// A compiled kernel. Jump targets inside main are indices into it, so inserting or removing an
// instruction after compilation would break the loops and masked arms.
struct TProgram
{
    std::vector<TIns> prologue;
    std::vector<TIns> main;
    int32_t regs = 0;
    // Registers that the prologue fills with one value each and that Run copies to all lanes
    // before main starts.
    std::vector<int32_t> uniformRegs;
    std::vector<TLocalArray> arrays;
    // The binding of the parameter words, which follows the unit's own buffers and its inputs.
    int32_t paramBinding = 0;
    // Registers for the position, refilled for each segment; -1 where the kernel has no such
    // index, as in a block.
    int32_t xReg = -1, yReg = -1;
    int32_t randReg = -1;
    bool block = false;
    int32_t dims = 0;
};

// --- Running ---

struct TCtx
{
    uint32_t* regs = nullptr;
    // W is the stride between registers and n the count of lanes in use. A row of 300 at W 256
    // runs with n 256 and then n 44, while the stride stays 256.
    int32_t W = 1;
    int32_t n = 1;
    const kv_metal::TDispatch* dispatch = nullptr;
    std::vector<uint32_t*> arrays;
    std::vector<int64_t> counts;
    const std::atomic<bool>* cancel = nullptr;
    // The plain road: every lane through the scalar formulas, no word-wise reads and writes.
    bool plain = false;
    // The vector level's loops: AVX2 where the process runs at that level.
    bool avx2 = false;
    bool trapped = false;
    bool cancelled = false;
    std::vector<std::vector<uint8_t>> masks;

    // Registers lie one after another, W words each: register 3 at W 256 starts at word 768.
    uint32_t* R(int32_t id) const { return regs + size_t(id) * size_t(W); }
    uint8_t* Mask(size_t depth)
    {
        // One buffer per nesting depth. Growing the outer vector moves the inner ones but keeps
        // their storage, so mask pointers already handed out for shallower depths stay valid.
        if (masks.size() <= depth) masks.resize(depth + 1);
        masks[depth].resize(size_t(W));
        return masks[depth].data();
    }
};

namespace plain_lanes {
#include "kfl/exec/cpu_lanes.inc"
} // namespace plain_lanes

#if VESK_SIMD_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2_lanes {
#include "kfl/exec/cpu_lanes.inc"
} // namespace avx2_lanes
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Runs code[from, to) over the segment, through the loops of the context's vector level.
bool Exec(const std::vector<TIns>& code, int32_t from, int32_t to, TCtx& c, const uint8_t* mask, size_t depth)
{
#if VESK_SIMD_AVX2
    // Both namespaces hold the same loops, built once for the base instruction set and once for
    // AVX2. The flag must be set only where the processor has AVX2, else the call would hit an
    // illegal instruction.
    if (c.avx2) return avx2_lanes::Exec(code, from, to, c, mask, depth);
#endif
    return plain_lanes::Exec(code, from, to, c, mask, depth);
}

// What every band of one dispatch shares: the uniform values, the arrays' sizes and the segment width.
struct TPrepared
{
    // The prologue's whole register file at width one, indexed by register id; registers that main
    // fills are still zero here.
    std::vector<uint32_t> uniform;
    std::vector<int64_t> counts;
    int32_t width = 1;
    // Makes Run return false for each band of the dispatch before it touches anything.
    bool trap = false;
};

// Prepare and Run are const and keep their working state in locals, so the bands of a dispatch can
// share one kernel and one TPrepared while each call to Run has registers and arrays of its own.
class CKernel : public kv_metal::CComputeFunction
{
public:
    explicit CKernel(TProgram program) : p_(std::move(program)) {}

    // Runs the prologue with a single lane, reads the array sizes out of its registers and settles
    // the segment width. Failure is not thrown but recorded in trap, so the caller still gets a
    // result to hand to Run.
    std::shared_ptr<const void> Prepare(const kv_metal::TDispatch& dispatch) const override
    {
        auto out = std::make_shared<TPrepared>();
        std::vector<uint32_t> regs(size_t(std::max(p_.regs, 1)), 0);
        TCtx c;
        c.regs = regs.data();
        c.W = 1;
        c.n = 1;
        c.dispatch = &dispatch;
        c.plain = g_plainRoad.load();
        c.avx2 = vesk::NSimdAvx2();
        // The context needs a cancel flag to point at; the prologue gets one that stays false.
        std::atomic<bool> never{false};
        c.cancel = &never;
        if (!Exec(p_.prologue, 0, int32_t(p_.prologue.size()), c, nullptr, 0)) {
            out->trap = true;
            return out;
        }
        out->uniform = regs;
        uint64_t words = 0;
        for (const TLocalArray& a : p_.arrays) {
            // The count is read as a signed int. A negative one marks a trap and is then taken as
            // zero, which keeps the unsigned sum in words from wrapping.
            const int64_t count = int32_t(regs[size_t(a.countReg)]);
            if (count < 0) out->trap = true;
            out->counts.push_back(std::max<int64_t>(count, 0));
            words += uint64_t(std::max<int64_t>(count, 0));
        }
        // A block is a single run and gets one lane. Otherwise the wanted width is halved down to
        // 32 at the least until the registers fit the budget: 100 registers need 102400 bytes at
        // 256 lanes, 51200 at 128 and 25600 at 64, all above 24576, so the width ends at 32.
        int32_t width = p_.block ? 1 : std::clamp(g_segmentWidth.load(), 1, kMaxSegment);
        // A segment's registers stay within the first-level cache where they can.
        while (width > 32 && size_t(p_.regs) * size_t(width) * 4 > kRegisterBytes)
            width /= 2;
        // Local arrays are held once per lane, so they limit the width too: 1000 words of arrays
        // cost 4000 bytes a lane, and fit is how many such lanes the worker's budget holds. If not
        // even one fits, the dispatch traps; the width is still kept at one or more.
        if (words) {
            const uint64_t fit = kLocalArrayBytesPerWorker / (words * 4);
            if (fit == 0) out->trap = true;
            width = int32_t(std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(width), fit)));
        }
        out->width = width;
        return out;
    }

    // Works through the band row by row in segments of W lanes. It returns false on a recorded
    // trap, on cancel or when Exec fails, and true only after the whole band has run.
    bool Run(const kv_metal::TDispatch& dispatch, const void* preparedData, const kv_metal::TBand& band,
             int32_t, const std::atomic<bool>& cancel) const override
    {
        const auto* prepared = static_cast<const TPrepared*>(preparedData);
        if (!prepared || prepared->trap) return false;
        const int32_t W = prepared->width;
        // The lower bound of one register keeps data() pointing at real storage for a program that
        // has none.
        std::vector<uint32_t> regs(size_t(std::max(p_.regs, 1)) * size_t(W), 0);
        std::vector<std::vector<uint32_t>> arrays;
        TCtx c;
        c.regs = regs.data();
        c.W = W;
        c.dispatch = &dispatch;
        c.cancel = &cancel;
        c.plain = g_plainRoad.load();
        c.avx2 = vesk::NSimdAvx2();
        c.counts = prepared->counts;
        for (int64_t count : prepared->counts) {
            // The pointer is taken at once although the outer vector may still grow: moving an
            // inner vector keeps its storage. For a count of zero data() may be null, so counts
            // has to be consulted before an element is touched.
            arrays.emplace_back(size_t(count) * size_t(W), 0);
            c.arrays.push_back(arrays.back().data());
        }
        // Main reads all operands as W lanes, so each uniform value is spread out. Once per call
        // is enough, because instructions in main write only to registers that are not uniform.
        for (int32_t r : p_.uniformRegs) {
            uint32_t* d = c.R(r);
            std::fill(d, d + W, prepared->uniform[size_t(r)]);
        }
        for (int32_t y = band.y0; y < band.y1; ++y) {
            for (int32_t x0 = band.x0; x0 < band.x1; x0 += W) {
                // Checked once per segment, which bounds how long a cancel waits. Relaxed order
                // will do, as no other data is read on the strength of the flag.
                if (cancel.load(std::memory_order_relaxed)) return false;
                c.n = std::min(W, band.x1 - x0);
                // Lane l stands for position x0 + l: in the segment starting at 256, lane 5 holds
                // 261.
                if (p_.xReg >= 0) {
                    uint32_t* xs = c.R(p_.xReg);
                    for (int32_t l = 0; l < c.n; ++l)
                        xs[l] = uint32_t(x0 + l);
                }
                if (p_.yReg >= 0) std::fill(c.R(p_.yReg), c.R(p_.yReg) + c.n, uint32_t(y));
                if (!Exec(p_.main, 0, int32_t(p_.main.size()), c, nullptr, 0)) return false;
            }
        }
        return true;
    }

private:
    TProgram p_;
};

// --- Compiling ---

struct TName
{
    TReg reg;
    // The register can be written again by OP_VAR_STORE, so IsPure keeps expressions that read
    // this name out of the memo.
    bool mutableVar = false;
};

struct TBufferRef
{
    int32_t binding = 0;
    TStore st = ST_I32;
};

// The items of a node that keeps them in a list under child 0, as bodies, tuples and calls do. A
// null node or list gives no items, but null items are passed on, so callers that use an item must
// check it.
std::vector<const IRElem*> ListOf(const IRElem* e)
{
    std::vector<const IRElem*> out;
    const IRElem* list = e ? e->Child(0) : nullptr;
    for (size_t i = 0, n = list ? list->ChildCount() : 0; i < n; ++i)
        out.push_back(list->Child(i));
    return out;
}

// True for two to four identical lanes, the elements that are read and written as a vector at
// index times lane count. One lane, mixed lanes or more than four are not.
bool IsHomogeneous(const Type& type)
{
    if (!type.IsTuple() || type.lanes.size() < 2 || type.lanes.size() > 4) return false;
    for (const Lane& l : type.lanes)
        if (!(l == type.lanes[0])) return false;
    return true;
}

// Walks the IR once and appends to the program as it goes, giving back registers for the values.
// It keeps a reference to the program, so it must not be used once the program has been moved into
// a CKernel.
class CCompiler
{
public:
    // The outermost memo scope; Scalar writes to memo_.back(), which needs at least one.
    explicit CCompiler(TProgram& p) : p_(p) { memo_.emplace_back(); }

    std::map<std::string, TName> names;
    std::map<std::string, TBufferRef> buffers;
    std::map<std::string, int32_t> arrays;

    // Registers are not reused, which is what lets the memo and the names hold on to them. The
    // price is a larger register file, and so perhaps a narrower segment.
    TReg NewReg(TCt ct, bool uniform)
    {
        TReg r{p_.regs++, ct, uniform};
        if (uniform) p_.uniformRegs.push_back(r.id);
        return r;
    }

    // Appends the instruction with a new destination; a pure one of uniform operands goes to the
    // once-per-dispatch part.
    TReg Emit(TIns in, TCt resultCt, std::initializer_list<TReg> operands)
    {
        // No operands at all counts as uniform, which sends immediates and parameters to the
        // prologue. The operand list has to name each register the instruction reads and main
        // computes: with one left out, it could run in the prologue before its input exists.
        bool uniform = PureOp(in.op);
        for (const TReg& r : operands)
            uniform = uniform && r.uniform;
        TReg d = NewReg(resultCt, uniform);
        in.dst = d.id;
        (uniform ? p_.prologue : p_.main).push_back(in);
        return d;
    }

    // For instructions that act by their effect or whose destination the caller has chosen; they
    // keep their order in main.
    void EmitEffect(const TIns& in) { p_.main.push_back(in); }

    // Keyed by type as well as bits, since int 0 and 0.0f have the same bits. Immediates sit in
    // the prologue and hold for all lanes, so unlike the memo this cache needs no scopes.
    TReg Imm(TCt ct, uint32_t bits)
    {
        const auto key = std::make_pair(int32_t(ct), bits);
        auto it = imms_.find(key);
        if (it != imms_.end()) return it->second;
        TIns in;
        in.op = OP_IMM;
        in.bits = bits;
        return imms_[key] = Emit(in, ct, {});
    }
    TReg ImmI(int32_t v) { return Imm(CT_I32, uint32_t(v)); }
    TReg ImmF(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Imm(CT_F32, bits);
    }

    // Copies paramBinding into the instruction, so that has to be set before the first call. The
    // word index travels in b, where other operations have a register.
    TReg Param(size_t word, TCt ct)
    {
        TIns in;
        in.op = OP_PARAM;
        in.aux = p_.paramBinding;
        in.b = int32_t(word);
        return Emit(in, ct, {});
    }

    // Brings a value to int, uint or float; only a step to or from float costs an instruction.
    TReg ToCt(TReg r, TCt ct)
    {
        if (r.ct == ct) return r;
        // Between int and uint the word stays as it is and only the handle changes. What was known
        // of the range is dropped on the way to uint: -1 fits ST_I8, but read as uint it is
        // 4294967295.
        if (r.ct != CT_F32 && ct != CT_F32) return {r.id, ct, r.uniform, ct == CT_U32 ? ST_F32 : r.fits};
        TIns in;
        in.op = OP_CONV;
        in.ct2 = r.ct;
        in.st = StoreOfCt(ct);
        in.a = r.id;
        return Emit(in, ct, {r});
    }

    // Narrows a value to the type it is kept in. The result of an 8- or 16-bit narrowing is an int
    // again, as promotion would make it on the next use.
    TReg ToStore(TReg r, TStore st)
    {
        if (st == ST_I32 || st == ST_U32 || st == ST_F32) return ToCt(r, Promoted(st));
        // A value loaded from an ST_U8 buffer goes into ST_I16 without an instruction, and keeps
        // the tighter ST_U8 as its known range. A float is converted in any case.
        if (r.ct != CT_F32 && Fits(r.fits, st)) return {r.id, CT_I32, r.uniform, r.fits};
        TIns in;
        in.op = OP_CONV;
        in.ct2 = r.ct;
        in.st = st;
        in.a = r.id;
        TReg d = Emit(in, CT_I32, {r});
        d.fits = st;
        return d;
    }

    // Gives int 0 or 1, the form that logic operations and masks take. The source type has to go
    // along in ct2: -0.0f has a bit set and yet is false.
    TReg Truth(TReg r)
    {
        TIns in;
        in.op = OP_TRUTH;
        in.ct2 = r.ct;
        in.a = r.id;
        return Emit(in, CT_I32, {r});
    }

    TReg Arith(int32_t code, TReg a, TReg b)
    {
        // The code is the IR's operator and goes into aux, while op takes the TOp kind. A shift
        // does not bring its operands to a common type: its result has the type of the left one,
        // so an int shifted by a uint stays an int.
        if (code == OP_SHL || code == OP_SHR) {
            if (a.ct == CT_F32 || b.ct == CT_F32) CannotRun("a shift of a float value");
            TIns in;
            in.op = OP_ARITH;
            in.ct = a.ct;
            in.aux = code;
            in.a = a.id;
            in.b = b.id;
            return Emit(in, a.ct, {a, b});
        }
        const TCt ct = Common(a.ct, b.ct);
        if (ct == CT_F32 && (code == OP_AND || code == OP_OR || code == OP_XOR))
            CannotRun("a bitwise operator on a float value");
        a = ToCt(a, ct);
        b = ToCt(b, ct);
        TIns in;
        in.ct = ct;
        in.a = a.id;
        in.b = b.id;
        in.aux = code;
        // The comparison codes lie together from OP_EQ to OP_GT. Their result is an int 0 or 1,
        // while ct still gives the type the operands are compared in.
        if (code >= OP_EQ && code <= OP_GT) {
            in.op = OP_CMP;
            return Emit(in, CT_I32, {a, b});
        }
        in.op = OP_ARITH;
        return Emit(in, ct, {a, b});
    }

    // Both arms have been computed by now and each lane takes one of them. As with the C++
    // conditional operator, int and float arms meet in float.
    TReg Select(TReg cond, TReg a, TReg b)
    {
        const TCt ct = Common(a.ct, b.ct);
        a = ToCt(a, ct);
        b = ToCt(b, ct);
        TIns in;
        in.op = OP_SELECT;
        in.c = cond.id;
        in.a = a.id;
        in.b = b.id;
        return Emit(in, ct, {cond, a, b});
    }

    // The arm runs only where the condition (a 0/1 value) is set (then) or clear (else).
    template <class F> void Masked(TReg cond, bool then, const F& body)
    {
        // Kept as an index, not a reference, because the body appends to main and may reallocate
        // it. The same index is used to fill in end once the arm's length is known.
        const size_t at = p_.main.size();
        TIns in;
        in.op = OP_MASKED;
        in.c = cond.id;
        in.aux = then ? 0 : 1;
        p_.main.push_back(in);
        // Values computed in the arm exist only in the lanes that ran it. Their memo scope is
        // dropped with the arm, so that later code does not pick up registers other lanes have not
        // filled.
        memo_.emplace_back();
        body();
        memo_.pop_back();
        p_.main[at].end = int32_t(p_.main.size());
    }

    bool IsPure(const IRElem* e) const
    {
        // Whether the same text gives the same value each time in one scope. Random draws, local
        // arrays and mutable variables do not; buffer loads do, since the buffers a kernel can
        // read are its inputs and its results go to other bindings.
        if (!e) return true;
        if (e->Kind() == ELEM_CALL && static_cast<const Call*>(e)->func == Call::RAND_F32) return false;
        if (e->Kind() == ELEM_LOAD_EXPR && static_cast<const LoadExpr*>(e)->tensor.local) return false;
        if (e->Kind() == ELEM_VARIABLE) {
            auto it = names.find(static_cast<const Variable*>(e)->name);
            if (it != names.end() && it->second.mutableVar) return false;
        }
        for (size_t i = 0, n = e->ChildCount(); i < n; ++i)
            if (!IsPure(e->Child(i))) return false;
        return true;
    }

    // Where evaluating in lanes the C++ would not evaluate could change or trap something.
    static bool Guarded(const IRElem* e)
    {
        if (!e) return false;
        if (e->Kind() == ELEM_CALL && static_cast<const Call*>(e)->func == Call::RAND_F32) return true;
        if (e->Kind() == ELEM_LOAD_EXPR) return true;
        for (size_t i = 0, n = e->ChildCount(); i < n; ++i)
            if (Guarded(e->Child(i))) return true;
        return false;
    }

    // The expression's text serves as its identity: two elements that print alike share one
    // register, so whatever changes a value has to show in the text.
    std::string Key(const IRElem* e)
    {
        std::ostringstream s;
        kfl_clike_generator::ExprToCLike printer(s);
        printer.override = kfl_clike_generator::FloatRemainderAsFmod;
        printer.PrintExpr(e);
        return s.str();
    }

    TReg Scalar(const IRElem* e)
    {
        if (!e) CannotRun("a missing operand");
        // Only compound expressions are worth a key; variables and immediates already have a
        // lookup of their own.
        const bool memoable = (e->Kind() == ELEM_BINOP || e->Kind() == ELEM_CALL ||
                               e->Kind() == ELEM_LOAD_EXPR || e->Kind() == ELEM_IFEL) &&
                              IsPure(e);
        std::string key;
        if (memoable) {
            key = Key(e);
            // Any scope still on the stack was opened around the current place, so its values are
            // present in all lanes that get here.
            for (auto it = memo_.rbegin(); it != memo_.rend(); ++it) {
                auto found = it->find(key);
                if (found != it->end()) return found->second;
            }
        }
        // Inner expressions may open scopes but close them again before Value returns, so the
        // result is stored in the scope that was innermost on entry.
        std::vector<TReg> lanes = Value(e);
        if (lanes.size() != 1) CannotRun("a vector value where a scalar is needed");
        if (memoable) memo_.back()[key] = lanes[0];
        return lanes[0];
    }

    // Reads one word at an index already converted to int. The storage type is recorded in fits,
    // which spares a narrowing when the value goes on into the same or a wider type.
    TReg Load(const LoadExpr* load, TReg index)
    {
        TIns in;
        in.a = index.id;
        if (load->tensor.local) {
            auto it = arrays.find(load->name);
            if (it == arrays.end()) CannotRun("a read of the undeclared array " + load->name);
            in.op = OP_LOAD_LOCAL;
            in.aux = it->second;
            TReg d = Emit(in, Promoted(p_.arrays[size_t(it->second)].st), {index});
            d.fits = p_.arrays[size_t(it->second)].st;
            return d;
        }
        auto it = buffers.find(load->name);
        if (it == buffers.end()) CannotRun("a read of the unbound buffer " + load->name);
        in.op = OP_LOAD_BUF;
        in.aux = it->second.binding;
        in.st = it->second.st;
        TReg d = Emit(in, Promoted(it->second.st), {index});
        d.fits = it->second.st;
        return d;
    }

    // The lanes of a builtin's argument written as value(e) or as itself.
    std::vector<TReg> ArgLanes(const IRElem* e)
    {
        std::vector<TReg> lanes = Value(e);
        // Several lanes take the type of lane 0, as the parts of a vector constructor would. A
        // single lane keeps its own type and leaves the choice to the builtin.
        if (lanes.size() > 1) {
            const TCt ct = VectorCt(e->type.lanes);
            for (TReg& r : lanes)
                r = ToCt(r, ct);
        }
        return lanes;
    }

    // A one-lane argument serves for each lane of the others; a wider one has to have lane i.
    static TReg LaneOf(const std::vector<TReg>& v, size_t i) { return v.size() == 1 ? v[0] : v[i]; }

    // Splits a builtin into one scalar operation per lane. A clamp of three lanes between two
    // scalars becomes three M3 calls that share both bounds.
    std::vector<TReg> Lanewise(size_t width, const std::vector<std::vector<TReg>>& args,
                               const std::function<TReg(const std::vector<TReg>&)>& f)
    {
        std::vector<TReg> out;
        for (size_t i = 0; i < width; ++i) {
            std::vector<TReg> ops;
            for (const auto& a : args)
                ops.push_back(LaneOf(a, i));
            out.push_back(f(ops));
        }
        return out;
    }

    TReg M1(int32_t func, TReg a)
    {
        // abs of an integer stays an integer, so large values are not rounded through float; the
        // other one-argument functions work in float.
        const bool intAbs = func == Call::ABS && a.ct != CT_F32;
        if (!intAbs) a = ToCt(a, CT_F32);
        TIns in;
        in.op = OP_MATH1;
        in.aux = func;
        in.ct = a.ct;
        in.a = a.id;
        // isinf and isnan answer with an int flag although their operand is float.
        const bool flag = func == Call::ISINF || func == Call::ISNAN;
        return Emit(in, flag ? CT_I32 : a.ct, {a});
    }
    TReg M2(int32_t func, TReg a, TReg b)
    {
        TCt ct = CT_F32;
        // min and max of integers stay integers in the common type; pow, atan2 and step are
        // computed in float.
        if (func == Call::MIN || func == Call::MAX) ct = Common(a.ct, b.ct);
        a = ToCt(a, ct);
        b = ToCt(b, ct);
        TIns in;
        in.op = OP_MATH2;
        in.aux = func;
        in.ct = ct;
        in.a = a.id;
        in.b = b.id;
        return Emit(in, ct, {a, b});
    }
    TReg M3(int32_t func, TReg a, TReg b, TReg c)
    {
        TCt ct = CT_F32;
        // Only clamp keeps integers, in the type common to all three operands; mix and smoothstep
        // work in float.
        if (func == Call::CLAMP) ct = Common(Common(a.ct, b.ct), c.ct);
        a = ToCt(a, ct);
        b = ToCt(b, ct);
        c = ToCt(c, ct);
        TIns in;
        in.op = OP_MATH3;
        in.aux = func;
        in.ct = ct;
        in.a = a.id;
        in.b = b.id;
        in.c = c.id;
        return Emit(in, ct, {a, b, c});
    }

    // Adds from lane 0 upwards, which fixes the rounding order: (1,2,3) and (4,5,6) give (4 + 10)
    // + 18 = 32. One lane on each side gives the plain product.
    TReg Dot(const std::vector<TReg>& a, const std::vector<TReg>& b)
    {
        const size_t n = std::max(a.size(), b.size());
        TReg sum = Arith(OP_MUL, ToCt(LaneOf(a, 0), CT_F32), ToCt(LaneOf(b, 0), CT_F32));
        for (size_t i = 1; i < n; ++i)
            sum = Arith(OP_ADD, sum, Arith(OP_MUL, ToCt(LaneOf(a, i), CT_F32), ToCt(LaneOf(b, i), CT_F32)));
        return sum;
    }

    std::vector<TReg> CallValue(const Call* call)
    {
        const std::vector<const IRElem*> a = ListOf(call);
        // A missing or null argument becomes a named error here, so the cases below can use arg
        // without checks.
        auto arg = [&](size_t i) -> const IRElem* {
            if (i >= a.size() || !a[i])
                CannotRun(std::string("a call of ") + Call::FuncName(call->func) + " without its arguments");
            return a[i];
        };
        const int32_t f = call->func;
        switch (f) {
        case Call::CAST: {
            if (call->type.lanes.empty()) CannotRun("a cast without a type");
            return {ToStore(Scalar(arg(0)), StoreOf(call->type.lanes[0]))};
        }
        case Call::RAND_F32: {
            if (p_.randReg < 0) CannotRun("rand_f32 without a random generator");
            TIns in;
            in.op = OP_RAND;
            // The state register is not passed to Emit as an operand. OP_RAND is not pure, so it
            // stays in main even so, and each call in the IR makes a draw of its own.
            in.a = p_.randReg;
            return {Emit(in, CT_F32, {})};
        }
        case Call::NOT: {
            TReg t = Truth(Scalar(arg(0)));
            TIns in;
            in.op = OP_NOT;
            in.ct2 = CT_I32;
            in.a = t.id;
            return {Emit(in, CT_I32, {t})};
        }
        case Call::POW:
            // An integer pow is computed in float and cut back to int: 3 to the 4th gives 81,
            // while results above 16777216 may lose their low digits.
            if (call->type.kind == TYPE_INT) {
                TReg x = ToCt(Scalar(arg(0)), CT_F32);
                TReg y = ToCt(Scalar(arg(1)), CT_F32);
                return {ToCt(M2(Call::POW, x, y), CT_I32)};
            }
            [[fallthrough]];
        case Call::ATAN2:
        case Call::MAX:
        case Call::MIN: {
            const auto x = ArgLanes(arg(0));
            const auto y = ArgLanes(arg(1));
            return Lanewise(std::max(x.size(), y.size()), {x, y},
                            [&](const std::vector<TReg>& o) { return M2(f, o[0], o[1]); });
        }
        case Call::ABS:
        case Call::CEIL:
        case Call::COS:
        case Call::EXP:
        case Call::EXP2:
        case Call::FLOOR:
        case Call::FRACT:
        case Call::ISINF:
        case Call::ISNAN:
        case Call::LOG:
        case Call::LOG2:
        case Call::ROUND:
        case Call::SIN:
        case Call::SQRT:
        case Call::TAN:
        case Call::TRUNC:
        case Call::SATURATE:
        case Call::SIGN: {
            const auto x = ArgLanes(arg(0));
            return Lanewise(x.size(), {x}, [&](const std::vector<TReg>& o) { return M1(f, o[0]); });
        }
        case Call::ALL:
        case Call::ANY: {
            const auto x = Value(arg(0));
            // Folds the lanes' truth values from the left, so the argument needs at least one
            // lane. All lanes are evaluated; there is no short circuit.
            TReg acc = Truth(x[0]);
            for (size_t i = 1; i < x.size(); ++i) {
                TIns in;
                in.op = OP_LOGIC;
                in.aux = f == Call::ALL ? OP_LOGICAL_AND : OP_LOGICAL_OR;
                TReg t = Truth(x[i]);
                in.a = acc.id;
                in.b = t.id;
                acc = Emit(in, CT_I32, {acc, t});
            }
            return {acc};
        }
        case Call::CLAMP:
        case Call::MIX:
        case Call::SMOOTHSTEP: {
            const auto x = ArgLanes(arg(0));
            const auto y = ArgLanes(arg(1));
            const auto z = ArgLanes(arg(2));
            return Lanewise(std::max({x.size(), y.size(), z.size()}), {x, y, z},
                            [&](const std::vector<TReg>& o) { return M3(f, o[0], o[1], o[2]); });
        }
        case Call::STEP: {
            const auto x = ArgLanes(arg(0));
            const auto y = ArgLanes(arg(1));
            return Lanewise(std::max(x.size(), y.size()), {x, y},
                            [&](const std::vector<TReg>& o) { return M2(f, o[0], o[1]); });
        }
        case Call::DOT:
            return {Dot(ArgLanes(arg(0)), ArgLanes(arg(1)))};
        case Call::LENGTH: {
            const auto x = ArgLanes(arg(0));
            return {M1(Call::SQRT, Dot(x, x))};
        }
        case Call::DISTANCE: {
            const auto x = ArgLanes(arg(0));
            const auto y = ArgLanes(arg(1));
            const auto d = Lanewise(std::max(x.size(), y.size()), {x, y}, [&](const std::vector<TReg>& o) {
                // Converted before the subtraction, because 2 - 5 in uint would wrap to 4294967293
                // and not give -3.
                return Arith(OP_SUB, ToCt(o[0], CT_F32), ToCt(o[1], CT_F32));
            });
            return {M1(Call::SQRT, Dot(d, d))};
        }
        case Call::NORMALIZE: {
            const auto x = ArgLanes(arg(0));
            // Computed once, ahead of the lanes, so that all of them divide by the same register.
            const TReg len = M1(Call::SQRT, Dot(x, x));
            return Lanewise(x.size(), {x}, [&](const std::vector<TReg>& o) {
                return Arith(OP_DIV, ToCt(o[0], CT_F32), len);
            });
        }
        case Call::CROSS: {
            const auto x = ArgLanes(arg(0));
            const auto y = ArgLanes(arg(1));
            if (x.size() != 3 || y.size() != 3) CannotRun("cross of vectors that are not three lanes wide");
            // With i and j from (1,2), (2,0), (0,1) this gives x, y and z. For (1,0,0) and (0,1,0)
            // only term(0,1) is not zero: 1*1 - 0*0 = 1, which makes (0,0,1).
            auto term = [&](size_t i, size_t j) {
                return Arith(OP_SUB, Arith(OP_MUL, x[i], y[j]), Arith(OP_MUL, x[j], y[i]));
            };
            return {term(1, 2), term(2, 0), term(0, 1)};
        }
        default:
            CannotRun(std::string("the builtin ") + Call::FuncName(f));
        }
    }

    // The registers of an expression, one per lane: a scalar gives one, and a tuple strings
    // together the lanes of its members. Scalar is the entry with the memo and calls this for the
    // work.
    std::vector<TReg> Value(const IRElem* e)
    {
        if (!e) CannotRun("a missing operand");
        switch (e->Kind()) {
        case ELEM_IMM: {
            const auto* imm = static_cast<const ImmElem*>(e);
            if (e->type.kind == TYPE_FLOAT) return {ImmF(imm->AsFloat())};
            // A hexadecimal literal is an int while its value fits one.
            if (e->type.kind == TYPE_UINT && imm->AsUInt() > 0x7fffffffu) return {Imm(CT_U32, imm->AsUInt())};
            return {ImmI(imm->AsInt())};
        }
        case ELEM_VARIABLE: {
            const std::string& name = static_cast<const Variable*>(e)->name;
            // Names are looked up whole; the lanes of a vector let stand under name.0, name.1 and
            // so on.
            auto it = names.find(name);
            if (it == names.end()) CannotRun("the unknown name " + name);
            return {it->second.reg};
        }
        case ELEM_BINOP: {
            const int32_t code = static_cast<const BinOp*>(e)->op;
            if (code == OP_LOGICAL_OR || code == OP_LOGICAL_AND) {
                TReg left = Truth(Scalar(e->Child(0)));
                // With nothing guarded on the right, both sides are computed in all lanes and
                // joined, which is cheaper than a mask. In i < n && a[i] > 0 the load is guarded,
                // so it runs only in lanes where i < n.
                if (!Guarded(e->Child(1))) {
                    TReg right = Truth(Scalar(e->Child(1)));
                    TIns in;
                    in.op = OP_LOGIC;
                    in.aux = code;
                    in.a = left.id;
                    in.b = right.id;
                    return {Emit(in, CT_I32, {left, right})};
                }
                // The right operand runs only where the left one does not decide.
                TReg right;
                // For && the right side runs where the left is 1, for || where it is 0. The Select
                // afterwards fills the other lanes with the deciding constant, so what the right
                // register holds there does not show.
                Masked(left, code == OP_LOGICAL_AND, [&] { right = Truth(Scalar(e->Child(1))); });
                return {code == OP_LOGICAL_OR ? Select(left, ImmI(1), right) : Select(left, right, ImmI(0))};
            }
            if (code < 0 || code >= OP_LOGICAL_OR) CannotRun("the operator code " + std::to_string(code));
            TReg left = Scalar(e->Child(0));
            TReg right = Scalar(e->Child(1));
            return {Arith(code, left, right)};
        }
        case ELEM_IFEL: {
            TReg cond = Truth(Scalar(e->Child(0)));
            const IRElem* then = e->Child(1);
            const IRElem* otherwise = e->Child(2);
            // Arms without loads or random draws are both computed and one is picked per lane.
            // Otherwise each arm gets its own mask, and with it its own memo scope.
            if (!Guarded(then) && !Guarded(otherwise)) {
                TReg a = Scalar(then);
                TReg b = Scalar(otherwise);
                return {Select(cond, a, b)};
            }
            TReg a, b;
            Masked(cond, true, [&] { a = Scalar(then); });
            Masked(cond, false, [&] { b = Scalar(otherwise); });
            // Both arms are converted outside them: a conversion is pure and cannot trap.
            return {Select(cond, a, b)};
        }
        case ELEM_CALL:
            return CallValue(static_cast<const Call*>(e));
        case ELEM_TUPLE: {
            std::vector<TReg> out;
            for (const IRElem* m : ListOf(e))
                for (const TReg& r : Value(m))
                    out.push_back(r);
            return out;
        }
        case ELEM_LOAD_EXPR: {
            const auto* load = static_cast<const LoadExpr*>(e);
            TReg index = ToCt(Scalar(e->Child(0)), CT_I32);
            // Anything but two to four equal lanes is read as a single register.
            if (!IsHomogeneous(e->type)) return {Load(load, index)};
            const size_t n = e->type.lanes.size();
            const TCt ct = VectorCt(e->type.lanes);
            auto buffer = buffers.find(load->name);
            // A vector buffer is read by one instruction that fills all lane registers. Its index
            // counts whole elements, unlike the word index that the local array road below works
            // out.
            if (!load->tensor.local && buffer != buffers.end()) {
                TIns in;
                in.op = OP_LOAD_VEC;
                in.a = index.id;
                in.aux = buffer->second.binding;
                in.st = buffer->second.st;
                in.bits = uint32_t(n);
                std::vector<TReg> out;
                for (size_t i = 0; i < n; ++i) {
                    TReg r = NewReg(Promoted(in.st), false);
                    r.fits = in.st;
                    in.lanes[i] = r.id;
                    // The load is appended after this loop, so only a change between int and uint,
                    // which emits nothing, can stand here; a float conversion would run ahead of
                    // the load.
                    out.push_back(ToCt(r, ct));
                }
                EmitEffect(in);
                return out;
            }
            // A vector in a local array takes n consecutive elements: with four lanes, index 5
            // starts at 20 and lane 2 is at 22.
            const TReg base = Arith(OP_MUL, index, ImmI(int32_t(n)));
            std::vector<TReg> out;
            for (size_t i = 0; i < n; ++i)
                out.push_back(ToCt(Load(load, i ? Arith(OP_ADD, base, ImmI(int32_t(i))) : base), ct));
            return out;
        }
        default:
            CannotRun("an element of kind " + std::to_string(e->Kind()));
        }
    }

    // A later binding of the same name replaces the earlier one; expressions already compiled keep
    // the register they took.
    void Bind(const std::string& name, TReg r, bool mutableVar = false) { names[name] = {r, mutableVar}; }

    // A mutable variable needs a register of its own. The source may be an immediate, a memoized
    // value or another name's register, and writing to it would change all their uses.
    TReg Copy(TReg r)
    {
        TReg d = NewReg(r.ct, false);
        TIns in;
        in.op = OP_COPY;
        in.dst = d.id;
        in.a = r.id;
        EmitEffect(in);
        return d;
    }

    void Statement(const IRElem* e)
    {
        if (!e) CannotRun("a missing statement");
        switch (e->Kind()) {
        case ELEM_BODY:
            for (const IRElem* s : ListOf(e))
                Statement(s);
            return;
        case ELEM_LET: {
            const IRElem* value = e->Child(0);
            if (!value || value->type.lanes.empty()) CannotRun("a let without a value");
            // No store is made: the name simply stands for the register, narrowed first to the
            // type the let declares.
            Bind(static_cast<const Let*>(e)->name, ToStore(Scalar(value), StoreOf(value->type.lanes[0])));
            return;
        }
        case ELEM_VAR_LET: {
            const IRElem* value = e->Child(0);
            if (!value || value->type.lanes.empty()) CannotRun("a variable without a value");
            const TStore st = StoreOf(value->type.lanes[0]);
            TReg r = Copy(ToStore(Scalar(value), st));
            Bind(static_cast<const VarLet*>(e)->name, r, true);
            // Kept by register so that later assignments narrow to the declared type; the handle
            // itself knows only int, uint or float.
            varStores_[r.id] = st;
            return;
        }
        case ELEM_VAR_STORE: {
            const std::string& name = static_cast<const VarStore*>(e)->name;
            auto it = names.find(name);
            if (it == names.end() || !it->second.mutableVar) CannotRun("an assignment to " + name);
            TReg v = ToStore(Scalar(e->Child(0)), varStores_.at(it->second.reg.id));
            TIns in;
            in.op = OP_VAR_STORE;
            in.dst = it->second.reg.id;
            in.a = v.id;
            EmitEffect(in);
            return;
        }
        case ELEM_VECTOR_LET: {
            const IRElem* value = e->Child(0);
            if (!value || value->type.lanes.size() > 4) CannotRun("a vector let without a vector value");
            const std::string& name = static_cast<const VectorLet*>(e)->name;
            // For isinf and isnan the lanes are int flags already, so they are taken as int
            // whatever kind the vector's own lanes have.
            const bool flags =
                value->Kind() == ELEM_CALL && (static_cast<const Call*>(value)->func == Call::ISINF ||
                                               static_cast<const Call*>(value)->func == Call::ISNAN);
            std::vector<TReg> lanes = Value(value);
            if (lanes.size() != value->type.lanes.size())
                CannotRun("a vector let of " + name + " with other lanes");
            const TCt ct = flags ? CT_I32 : VectorCt(value->type.lanes);
            // A three-lane v is bound as v.0, v.1 and v.2, each narrowed to its own lane type. The
            // vector's bare name is not bound.
            for (size_t i = 0; i < lanes.size(); ++i)
                Bind(name + "." + std::to_string(i),
                     ToStore(ToCt(lanes[i], ct), StoreOf(value->type.lanes[i])));
            return;
        }
        case ELEM_ALLOCATE_STMT: {
            const auto* a = static_cast<const AllocateStmt*>(e);
            if (a->elementType.lanes.empty()) CannotRun("an array without an element type");
            TReg count = ToCt(Scalar(e->Child(0)), CT_I32);
            // Prepare sizes the arrays before main runs, so the count has to come from the
            // prologue. The declaration itself adds no store to main.
            if (!count.uniform) CannotRun("the array " + a->name + " of a size that is not a constant");
            // The index into p_.arrays is also the index into TCtx::arrays and counts, which
            // Prepare and Run build in the same order.
            arrays[a->name] = int32_t(p_.arrays.size());
            p_.arrays.push_back({StoreOf(a->elementType.lanes[0]), count.id});
            return;
        }
        case ELEM_STORE_STMT: {
            const std::string& name = static_cast<const StoreStmt*>(e)->name;
            auto it = arrays.find(name);
            if (it == arrays.end()) CannotRun("a store into the undeclared array " + name);
            const TStore st = p_.arrays[size_t(it->second)].st;
            const IRElem* value = e->Child(1);
            if (!value) CannotRun("a store without a value");
            // C++ evaluates the stored value before the element it goes to.
            std::vector<TReg> lanes = Value(value);
            TReg index = ToCt(Scalar(e->Child(0)), CT_I32);
            const bool vector = IsHomogeneous(value->type);
            if (!vector && lanes.size() != 1) CannotRun("a store of several lanes into " + name);
            // A vector goes to consecutive elements from index times lane count, the same layout
            // Value reads back.
            const TReg base = vector ? Arith(OP_MUL, index, ImmI(int32_t(lanes.size()))) : index;
            for (size_t i = 0; i < lanes.size(); ++i) {
                TReg v = ToStore(lanes[i], st);
                TIns in;
                in.op = OP_STORE_LOCAL;
                in.aux = it->second;
                in.a = (i ? Arith(OP_ADD, base, ImmI(int32_t(i))) : base).id;
                in.b = v.id;
                EmitEffect(in);
            }
            return;
        }
        case ELEM_COMPOUND_ASSIGNMENT: {
            const IRElem* target = e->Child(0);
            if (!target || target->Kind() != ELEM_LOAD_EXPR)
                CannotRun("an addition into something not an array");
            const auto* load = static_cast<const LoadExpr*>(target);
            auto it = arrays.find(load->name);
            if (it == arrays.end()) CannotRun("an addition into the undeclared array " + load->name);
            const TStore st = p_.arrays[size_t(it->second)].st;
            TReg v = Scalar(e->Child(1));
            TReg index = ToCt(Scalar(target->Child(0)), CT_I32);
            // The sum is formed in the promoted type and narrowed once: adding 10 to an ST_U8
            // element of 250 gives int 260 before ToStore cuts it down.
            TReg sum = ToStore(Arith(OP_ADD, Load(load, index), v), st);
            TIns in;
            in.op = OP_STORE_LOCAL;
            in.aux = it->second;
            in.a = index.id;
            in.b = sum.id;
            EmitEffect(in);
            return;
        }
        case ELEM_CALL_STMT: {
            const std::string& name = static_cast<const CallStmt*>(e)->name;
            const std::vector<const IRElem*> a = ListOf(e);
            // Three arguments are needed, the first of them the plain name of an array. The two
            // callees differ here only in the type the elements are compared in.
            if ((name != "sort_int32_1d" && name != "sort_float32_1d") || a.size() != 3 || !a[0] ||
                a[0]->Kind() != ELEM_VARIABLE)
                CannotRun("the call of " + name);
            auto it = arrays.find(static_cast<const Variable*>(a[0])->name);
            if (it == arrays.end()) CannotRun("a sort of something not an array");
            TIns in;
            in.op = OP_SORT;
            in.ct = name == "sort_float32_1d" ? CT_F32 : CT_I32;
            in.aux = it->second;
            in.b = ToCt(Scalar(a[1]), CT_I32).id;
            in.c = ToCt(Scalar(a[2]), CT_I32).id;
            EmitEffect(in);
            return;
        }
        case ELEM_FOR_STMT: {
            const std::string& name = static_cast<const ForStmt*>(e)->name;
            // Evaluated before the loop variable is bound, so it may still refer to an outer
            // variable of the same name.
            TReg begin = ToCt(Scalar(e->Child(0)), CT_I32);
            TReg var = NewReg(CT_I32, false);
            const size_t at = p_.main.size();
            TIns in;
            in.op = OP_LOOP;
            in.dst = var.id;
            in.a = begin.id;
            p_.main.push_back(in);
            // Values that depend on the loop variable change with each turn, and a loop may make
            // no turn at all, so nothing computed inside may be reused after it.
            memo_.emplace_back();
            Bind(name, var);
            // Compiled after the OP_LOOP instruction so that it can be evaluated again on each
            // turn, as a C++ loop condition is. The code runs: OP_LOOP at at, the bound in [at +
            // 1, aux), the body in [aux, end). A uniform bound leaves the middle part empty.
            TReg end = Scalar(e->Child(1));
            p_.main[at].b = end.id;
            p_.main[at].ct2 = end.ct;
            // Not a register but a flag: with both bounds uniform, all lanes make the same number
            // of turns.
            p_.main[at].c = begin.uniform && end.uniform;
            p_.main[at].aux = int32_t(p_.main.size());
            Statement(e->Child(2));
            memo_.pop_back();
            p_.main[at].end = int32_t(p_.main.size());
            return;
        }
        // These kinds emit nothing, but they must be listed: in the default case Value would
        // reject them.
        case ELEM_TENSOR_ITERATOR:
        case ELEM_REDUCE_TO_SCALAR:
        case ELEM_EXEC_TENSOR_INITIALIZE:
        case ELEM_TRANSFORM_TENSOR:
        case ELEM_DEF_BY_REDUCE:
            return;
        default:
            // An expression as a statement is compiled for its effects, such as a random draw, and
            // its registers are dropped.
            Value(e);
            return;
        }
    }

    // Only a change between integer and float needs a conversion first. An int 300 for ST_U8 is
    // passed on whole, and its low byte is 44.
    void StoreOut(int32_t binding, TStore st, TReg index, TReg value)
    {
        TIns in;
        in.op = OP_STORE_OUT;
        in.aux = binding;
        in.st = st;
        in.a = index.id;
        // Writing the low bytes of an integer is its narrowing already.
        in.b = (value.ct != CT_F32 && st != ST_F32 ? value : ToStore(value, st)).id;
        EmitEffect(in);
    }

    // All lanes of the element at index, in lane order, as the stores of ((index*n)+i) write them.
    void StoreVector(int32_t binding, TStore st, TReg index, const std::vector<TReg>& values)
    {
        // The instruction has four lane slots, so values may hold four at most. Conversions that
        // ToStore emits land in front of the store, since it is appended last.
        TIns in;
        in.op = OP_STORE_VEC;
        in.aux = binding;
        in.st = st;
        in.a = index.id;
        in.bits = uint32_t(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            in.lanes[i] = (values[i].ct != CT_F32 && st != ST_F32 ? values[i] : ToStore(values[i], st)).id;
        EmitEffect(in);
    }

    // The output's place in the block's list is also its word, so each output takes exactly one
    // 32-bit word.
    void BlockOut(int32_t word, TReg value)
    {
        TIns in;
        in.op = OP_BLOCK_OUT;
        in.aux = word;
        in.a = value.id;
        EmitEffect(in);
    }

private:
    TProgram& p_;
    // Text to register, one map per open scope with the innermost last. Masked and the for
    // statement push and pop in pairs.
    std::vector<std::map<std::string, TReg>> memo_;
    std::map<std::pair<int32_t, uint32_t>, TReg> imms_;
    std::map<int32_t, TStore> varStores_;
};

// A body that is a single expression counts as a list of that one element, and a null body as
// empty.
std::vector<const IRElem*> BodyStatements(const IRElem* body)
{
    if (!body) return {};
    if (body->Kind() != ELEM_BODY) return {body};
    return ListOf(body);
}

// The seed a kernel's text gives its random generator.
uint32_t SeedIn(const std::string& source, const std::string& kernel)
{
    const std::string head = "kernel void " + kernel + "(";
    const size_t at = source.find(head);
    // The next kernel's head ends the search range: a marker beyond it belongs to another kernel
    // and must not lend its seed. The caller has already checked that the head itself is in the
    // source.
    const size_t next = source.find("kernel void ", at + head.size());
    const std::string marker = "  RandomGenerator rgen(";
    const size_t seed = source.find(marker, at);
    if (seed == std::string::npos || (next != std::string::npos && seed > next))
        CannotRun("no random generator in the kernel " + kernel);
    return uint32_t(std::strtoul(source.c_str() + seed + marker.size(), nullptr, 10));
}

// The input buffers of a unit bound after its own ones; the parameter words come next.
int32_t BindInputs(CCompiler& cc, const TLRoot& unit, int32_t next)
{
    // Hands out one binding per buffer of each input, in argument order. Starting at 1 with inputs
    // of one and two buffers, they get 1, 2 and 3, and 4 is returned for the parameter words. The
    // names carry the buffer's number, as in b_name.0, and loads look them up in that form.
    for (const GlobalTensorLike* t : unit.tensorArgs) {
        const kfl_internal::TensorInfo info = t->TensorInfo();
        const TBufferLayout layout = LayoutOf(info.elementType);
        for (size_t k = 0; k < layout.bufferLanes.size(); ++k)
            cc.buffers["b_" + info.name + "." + std::to_string(k)] = {next++, StoreOf(layout.bufferLanes[k])};
    }
    return next;
}

// Each argument takes one parameter word in the order of scalarArgs, starting at first. For a
// tensor the extents fill the words before that.
void BindScalarArgs(CCompiler& cc, const TLRoot& unit, size_t first)
{
    size_t word = first;
    for (const ScalarArg& a : unit.scalarArgs) {
        const TCt ct = a.kind == 1 ? CT_U32 : a.kind == 2 ? CT_F32 : CT_I32;
        cc.Bind(a.name, cc.Param(word++, ct));
    }
}

// Compiles a tensor whose body gives the value of one element at x, or at x and y. The last
// statement is that value and the ones before it are run for their effects.
std::shared_ptr<const kv_metal::CComputeFunction> CompileTensor(TLTensor& t, const std::string& source,
                                                                const std::string& kernel)
{
    TProgram p;
    CCompiler cc(p);
    const kfl_internal::TensorInfo info = t.TensorInfo();
    const TBufferLayout layout = LayoutOf(info.elementType);
    const IRElem* block = t.definition.Empty() ? nullptr : t.definition.get();
    if (!block || block->Kind() != ELEM_BLOCK || (t.dimensions != 1 && t.dimensions != 2))
        CannotRun("the tensor " + info.name + " has no one- or two-dimensional definition");
    const auto& params = static_cast<const BlockElem*>(block)->params;
    if (params.size() != t.dimensions)
        CannotRun("the tensor " + info.name + " has other indices than dimensions");
    p.dims = int32_t(t.dimensions);
    const int32_t nOut = int32_t(layout.bufferLanes.size());
    // The tensor's own buffers take bindings 0 to nOut - 1. This has to be set before the extents
    // are read, because Param copies it.
    p.paramBinding = BindInputs(cc, t, nOut);

    TReg x = cc.NewReg(CT_I32, false);
    p.xReg = x.id;
    cc.Bind(params[0].name, x);
    TReg y;
    if (t.dimensions == 2) {
        y = cc.NewReg(CT_I32, false);
        p.yReg = y.id;
        cc.Bind(params[1].name, y);
    }
    std::vector<TReg> extents;
    for (size_t i = 0; i < t.dimensions; ++i) {
        extents.push_back(cc.Param(i, CT_I32));
        // The extents are also bound by name, so the body can use them like any other variable.
        cc.Bind(ExtentName(info.name, i), extents.back());
    }
    BindScalarArgs(cc, t, t.dimensions);

    const IRElem* body = t.Body();
    if (kfl_msl_converter::UsesRand(body)) {
        TReg state = cc.NewReg(CT_U32, false);
        p.randReg = state.id;
        TIns in;
        // Seeds the generator in each lane from the position and the kernel's seed, ahead of the
        // body's first draw. In one dimension b stays -1.
        in.op = OP_RAND_INIT;
        in.dst = state.id;
        in.a = x.id;
        in.b = t.dimensions == 2 ? y.id : -1;
        in.bits = SeedIn(source, kernel);
        cc.EmitEffect(in);
    }
    const std::vector<const IRElem*> statements = BodyStatements(body);
    if (statements.empty()) CannotRun("the tensor " + info.name + " has an empty body");
    for (size_t i = 0; i + 1 < statements.size(); ++i)
        cc.Statement(statements[i]);

    // Row by row: at y 2 and x 3 with a first extent of 10, the element is 2 * 10 + 3 = 23.
    TReg index = t.dimensions == 2 ? cc.Arith(OP_ADD, cc.Arith(OP_MUL, y, extents[0]), x) : x;
    std::vector<TReg> lanes;
    const IRElem* value = statements.back();
    if (value->Kind() == ELEM_TUPLE) {
        for (const IRElem* m : ListOf(value))
            lanes.push_back(cc.Scalar(m));
    } else {
        lanes.push_back(cc.Scalar(value));
    }
    // Fewer lanes than the layout has are accepted and stored one by one below; more would have no
    // place to go.
    if (layout.Vector() ? lanes.size() > layout.lanes : lanes.size() > layout.bufferLanes.size())
        CannotRun("the tensor " + info.name + " stores more lanes than it has");
    if (layout.Vector() && lanes.size() == layout.lanes) {
        cc.StoreVector(0, StoreOf(layout.bufferLanes[0]), index, lanes);
        return std::make_shared<CKernel>(std::move(p));
    }
    // A vector layout keeps its lanes side by side in one buffer: with four lanes, element 5
    // starts at 20. Otherwise lane i has buffer i to itself and all of them use the same index.
    const TReg base = layout.Vector() ? cc.Arith(OP_MUL, index, cc.ImmI(int32_t(layout.lanes))) : index;
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (layout.Vector())
            cc.StoreOut(0, StoreOf(layout.bufferLanes[0]), cc.Arith(OP_ADD, base, cc.ImmI(int32_t(i))),
                        lanes[i]);
        else
            cc.StoreOut(int32_t(i), StoreOf(layout.bufferLanes[i]), index, lanes[i]);
    }
    return std::make_shared<CKernel>(std::move(p));
}

// Compiles a block, which runs once with a single lane and gives back named values. Inputs start
// at binding 1, after the block's own buffer, and the scalar arguments start at word 0, as there
// are no extents.
std::shared_ptr<const kv_metal::CComputeFunction> CompileBlock(TLBlock& b, const std::string& source,
                                                               const std::string& kernel)
{
    TProgram p;
    p.block = true;
    CCompiler cc(p);
    p.paramBinding = BindInputs(cc, b, 1);
    BindScalarArgs(cc, b, 0);
    if (kfl_msl_converter::UsesRand(b.Body())) {
        TReg state = cc.NewReg(CT_U32, false);
        p.randReg = state.id;
        TIns in;
        in.op = OP_RAND_INIT;
        in.dst = state.id;
        // A block has no position, so a and b stay -1 and the seed alone starts the generator.
        in.bits = SeedIn(source, kernel);
        cc.EmitEffect(in);
    }
    for (const IRElem* s : BodyStatements(b.Body()))
        cc.Statement(s);
    const std::vector<kfl_msl_converter::TBlockOutput> outputs = kfl_msl_converter::BlockOutputs(b);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Lane& t = outputs[i].lane;
        // Rounds the width up to whole bytes and keeps the lane if that makes 32 bits; other
        // widths become 32 bits of the same kind. One bit rounds to 8, so a one-bit flag is given
        // out as a full word.
        const Lane w = (uint32_t(t.width) + 7) / 8 * 8 == 32 ? t : Lane{t.kind, 32};
        // Looked up after the body is compiled, so the name must have been bound by it. A mutable
        // variable keeps its register, which by now holds the last value assigned.
        auto it = cc.names.find(outputs[i].name);
        if (it == cc.names.end()) CannotRun("the block output " + outputs[i].name);
        cc.BlockOut(int32_t(i), cc.ToStore(it->second.reg, StoreOf(w)));
    }
    return std::make_shared<CKernel>(std::move(p));
}

} // namespace

// Gives code outside the lanes the same min formula that the plain loops use, so both agree on the
// result.
float LaneMin(float x, float y)
{
    return plain_lanes::LaneMinMax<true>(x, y);
}
float LaneMax(float x, float y)
{
    return plain_lanes::LaneMinMax<false>(x, y);
}

void SetSegmentWidth(int32_t width)
{
    g_segmentWidth.store(std::clamp(width, 1, kMaxSegment));
}

// The wanted width; Prepare may settle on a narrower one for a given kernel.
int32_t SegmentWidth()
{
    return g_segmentWidth.load();
}

// Read at the start of each Prepare and Run, so it applies to calls made after it.
void SetPlainRoad(bool plain)
{
    g_plainRoad.store(plain);
}

// Compiles each unit of a group under its kernel name. If one cannot be compiled, the exception
// leaves with the library undelivered, so the caller gets either the whole group or nothing.
std::unique_ptr<TLibrary> CompileGroup(const std::string& source,
                                       const std::vector<kfl_msl_converter::TGroupUnit>& units)
{
    auto library = std::make_unique<TLibrary>();
    for (const kfl_msl_converter::TGroupUnit& u : units) {
        if (!u.unit) continue;
        // The program is built from the IR, but the seed is read from the text, so the kernel has
        // to be present there under the same name.
        if (source.find("kernel void " + u.kernelName + "(") == std::string::npos)
            CannotRun("the source has no kernel " + u.kernelName);
        // The kind decides which type the unit is cast to and so has to match the object; units of
        // other kinds get no entry in the library.
        if (u.kind == 1)
            library->kernels[u.kernelName] =
                CompileTensor(*static_cast<TLTensor*>(u.unit), source, u.kernelName);
        else if (u.kind == 2)
            library->kernels[u.kernelName] =
                CompileBlock(*static_cast<TLBlock*>(u.unit), source, u.kernelName);
    }
    return library;
}

} // namespace kfl_exec
