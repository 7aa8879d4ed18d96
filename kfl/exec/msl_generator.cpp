/*
 * Turns lowered units into the Metal source text of one group. MakeGroupUnits fixes each unit's
 * kernel name, and GroupSource then writes the prologue, the helpers some unit needs and one
 * kernel per unit through MSLKernelCommonGenerator. LayoutOf, the two buffer name functions and
 * BlockOutputs hold the conventions for buffers and result slots, so a change there changes the
 * kernel signatures or the meaning of their slots. The run seed is passed by reference through all
 * kernels, so the order of the units affects the random numbers they draw.
 */
#include "kfl/exec/msl_generator.h"

#include "kfl/ir/errors.h"
#include "vesk/core/numbers.h"

#include <sstream>

namespace kfl_msl_converter {

using namespace kfl_internal;
using kfl_clike_generator::Mangle;
using kfl_clike_generator::ScalarTypeName;

namespace {

const char kIgnoreUnused[] = "#pragma clang diagnostic ignored \"-Wunused-variable\"\n";

// Next is a 32-bit xorshift, which maps a zero state to zero; AddNextSeed therefore multiplies by
// 1 + nextSeed, so that coordinate 0 does not wipe the state. FNext can return exactly 1, because
// the largest integers and the divisor both round to 2^32 as floats.
const char kRandomGenerator[] = "struct RandomGenerator\n"
                                "{\n"
                                "    uint32_t _seed;\n"
                                "    RandomGenerator(uint32_t seed) : _seed(seed) {}\n"
                                "    uint32_t Next()\n"
                                "    {\n"
                                "        uint32_t x = _seed;\n"
                                "        x ^= x << 13;\n"
                                "        x ^= x >> 17;\n"
                                "        x ^= x << 5;\n"
                                "        _seed = x;\n"
                                "        return x;\n"
                                "    }\n"
                                "    void AddNextSeed( uint32_t nextSeed )\n"
                                "    {\n"
                                "        Next();\n"
                                "        _seed *= (1 + nextSeed);\n"
                                "    }\n"
                                "    float FNext()\n"
                                "    {\n"
                                "        return ((float)Next()) / 4294967295;\n"
                                "    }\n"
                                "};\n";

// An insertion sort of vecExtent independent columns stored interleaved, element j of column v at
// j*vecExtent+v. With vecExtent 2 and extent 3, {5,1, 3,2, 4,0} becomes {3,0, 4,1, 5,2}. The
// strict comparison keeps equal values in order, and an extent below 2 changes nothing.
const char kSortRoutine[] = "template <typename T>\n"
                            "void sort_1d( thread T* localbuf, int vecExtent, int extent )\n"
                            "{\n"
                            "    for (int j = 1; j < extent; j++) {\n"
                            "        for (int v = 0; v < vecExtent; v++) {\n"
                            "            T one = localbuf[j*vecExtent+v];\n"
                            "            int i = j - 1;\n"
                            "            while (i >= 0 && localbuf[i*vecExtent+v] > one) {\n"
                            "                localbuf[(i+1)*vecExtent+v] = localbuf[i*vecExtent+v];\n"
                            "                i--;\n"
                            "            }\n"
                            "            localbuf[(i+1)*vecExtent+v] = one;\n"
                            "        }\n"
                            "    }\n"
                            "}\n"
                            "void sort_int32_1d( thread int* localbuf, int vecExtent, int extent )\n"
                            "{\n"
                            "    sort_1d(localbuf, vecExtent, extent);\n"
                            "}\n"
                            "void sort_float32_1d( thread float* localbuf, int vecExtent, int extent )\n"
                            "{\n"
                            "    sort_1d(localbuf, vecExtent, extent);\n"
                            "}\n";

// Visits a node before its children and skips null ones, so callers may pass a missing body.
template <class F> void Walk(const IRElem* e, const F& visit)
{
    if (!e) return;
    visit(e);
    for (size_t i = 0, n = e->ChildCount(); i < n; ++i)
        Walk(e->Child(i), visit);
}

bool UsesSort(const IRElem* tree)
{
    bool found = false;
    Walk(tree, [&](const IRElem* e) {
        if (e->Kind() != ELEM_CALL_STMT) return;
        const std::string& name = static_cast<const CallStmt*>(e)->name;
        // These names have to match the wrappers in kSortRoutine, since a match is what puts that
        // text into the source.
        if (name == "sort_int32_1d" || name == "sort_float32_1d") found = true;
    });
    return found;
}

// The statements of a body; a body that is a single expression is its own value.
std::vector<const IRElem*> Statements(const IRElem* body)
{
    std::vector<const IRElem*> out;
    if (!body) return out;
    if (body->Kind() != ELEM_BODY) {
        out.push_back(body);
        return out;
    }
    const IRElem* list = body->Child(0);
    for (size_t i = 0, n = list ? list->ChildCount() : 0; i < n; ++i)
        out.push_back(list->Child(i));
    return out;
}

uint32_t ByteWidth(const Lane& lane)
{
    // Rounds up to whole bytes: a 1-bit lane takes 1 byte, a 16-bit lane 2.
    return (uint32_t(lane.width) + 7) / 8;
}

} // namespace

TBufferLayout LayoutOf(const Type& elementType)
{
    TBufferLayout layout;
    const std::vector<Lane>& lanes = elementType.lanes;
    // Two to four equal lanes share one buffer and lie side by side per grid point; anything else
    // gets a buffer per lane. Three equal float lanes make one buffer with lanes = 3, while a
    // float and an int lane, or five floats, make two and five buffers.
    bool equal = elementType.IsTuple() && lanes.size() >= 2 && lanes.size() <= 4;
    for (const Lane& l : lanes)
        if (!(l == lanes[0])) equal = false;
    if (equal) {
        layout.bufferLanes = {lanes[0]};
        layout.lanes = lanes.size();
    } else {
        layout.bufferLanes = lanes;
    }
    // Keeps bufferLanes from being empty, so every tensor has at least one buffer to declare.
    if (layout.bufferLanes.empty()) layout.bufferLanes = {Lane{1, 32}};
    return layout;
}

std::string InputBufferName(const std::string& tensor, size_t k)
{
    return Mangle("b_" + tensor + "." + std::to_string(k));
}

std::string OutputBufferName(const std::string& tensor, size_t k)
{
    // The extra ".out" keeps a tensor's output parameter distinct from its input parameter: for
    // tensor f and k = 1 the names mangled are "b_f.out.1" and "b_f.1".
    return Mangle("b_" + tensor + ".out" + "." + std::to_string(k));
}

std::vector<TBlockOutput> BlockOutputs(const TLBlock& block)
{
    std::vector<TBlockOutput> outputs;
    for (const IRElem* s : Statements(block.Body())) {
        if (!s || s->Kind() != ELEM_LET) continue;
        const auto* let = static_cast<const Let*>(s);
        const IRElem* value = s->Child(0);
        // Only top-level lets of scope 1 with a scalar value count. Their order in the body is the
        // slot order of param32_out, so reordering such lets moves the results.
        if (let->scope != 1 || !value || !value->type.IsScalar() || value->type.lanes.empty()) continue;
        outputs.push_back({value->type.lanes[0], let->name});
    }
    return outputs;
}

bool UsesRand(const IRElem* tree)
{
    bool found = false;
    Walk(tree, [&](const IRElem* e) {
        if (e->Kind() == ELEM_CALL && static_cast<const Call*>(e)->func == Call::RAND_F32) found = true;
    });
    return found;
}

MSLKernelCommonGenerator::MSLKernelCommonGenerator(std::string functionName, TLRoot& unit, std::ostream& out)
    : functionName(std::move(functionName)), unit(unit), out(out), printer(out)
{
    printer.loopIndexType = "int32_t";
    printer.override = kfl_clike_generator::FloatRemainderAsFmod;
    // Has to come before the Write methods, which read unit.tensorArgs and unit.scalarArgs for the
    // signature and the parameter lines.
    unit.PrepareKernelArgs();
}

void MSLKernelCommonGenerator::WriteInputLines()
{
    // The parameters carry no explicit buffer index, so Metal numbers them in the order of
    // declaration; the order of tensorArgs and of the lanes is thus part of the binding. Each line
    // can end in a comma because param32_in follows.
    for (const GlobalTensorLike* t : unit.tensorArgs) {
        const kfl_internal::TensorInfo info = t->TensorInfo();
        const TBufferLayout layout = LayoutOf(info.elementType);
        for (size_t k = 0; k < layout.bufferLanes.size(); ++k)
            out << "  device const " << ScalarTypeName(layout.bufferLanes[k]) << "* "
                << InputBufferName(info.name, k) << ",\n";
    }
}

void MSLKernelCommonGenerator::WriteScalarArgs(size_t first)
{
    // Each scalar takes one 32-bit slot whatever its kind; unsigned and float values are read by
    // casting the pointer, which keeps their bits. In a 2-D tensor kernel the first scalar sits in
    // slot 2, after the two extents.
    size_t index = first;
    for (const ScalarArg& a : unit.scalarArgs) {
        const std::string name = Mangle(a.name);
        if (a.kind == 1)
            out << "  const uint32_t " << name << " = ((constant uint32_t*)param32_in)[" << index << "];\n";
        else if (a.kind == 2)
            out << "  const float " << name << " = ((constant float*)param32_in)[" << index << "];\n";
        else
            out << "  const int32_t " << name << " = param32_in[" << index << "];\n";
        ++index;
    }
}

void MSLKernelCommonGenerator::WriteRandomGenerator(const std::string& seedName, int32_t& runSeed)
{
    // Adding as unsigned lets the counter wrap without signed overflow. Only kernels that draw
    // random numbers advance it: entering with 41, the first such kernel hashes its name with 42
    // and the next with 43.
    runSeed = int32_t(uint32_t(runSeed) + 1u);
    const uint32_t seed = vesk::N_murmur3_32(seedName.data(), seedName.size(), uint32_t(runSeed));
    // The executor takes the seed from this text, so the form of the line matters beyond the Metal
    // compiler.
    out << "  RandomGenerator rgen(" << seed << ");\n";
}

void MSLKernelCommonGenerator::WriteTensorKernel(TLTensor& t, int32_t& runSeed)
{
    const kfl_internal::TensorInfo info = t.TensorInfo();
    const size_t d = t.dimensions;
    if (d != 1 && d != 2) throw InternalError("Never reached here.");
    const TBufferLayout layout = LayoutOf(info.elementType);
    const auto* block = t.definition.Empty() ? nullptr : t.definition.get();
    if (!block || block->Kind() != ELEM_BLOCK) throw InternalError("Never reached here.");
    const std::vector<BlockParam>& params = static_cast<const BlockElem*>(block)->params;
    if (params.size() != d) throw InternalError("Never reached here.");

    out << "kernel void " << functionName << "(\n";
    for (size_t k = 0; k < layout.bufferLanes.size(); ++k)
        out << "  device " << ScalarTypeName(layout.bufferLanes[k]) << "* " << OutputBufferName(info.name, k)
            << ",\n";
    WriteInputLines();
    out << "  constant int32_t* param32_in,\n";
    out << "  " << (d == 1 ? "uint" : "uint2") << " grid_idx [[thread_position_in_grid]])\n";
    out << "{\n#pragma clang diagnostic push\n" << kIgnoreUnused;
    if (d == 1) {
        // The grid position is unsigned; as int32_t an expression such as x - 1 gives -1 at the
        // left edge instead of wrapping to a huge value.
        out << "  const int32_t " << Mangle(params[0].name) << " = (int32_t)grid_idx;\n";
    } else {
        out << "  const int32_t " << Mangle(params[0].name) << " = (int32_t)grid_idx.x;\n";
        out << "  const int32_t " << Mangle(params[1].name) << " = (int32_t)grid_idx.y;\n";
    }
    for (size_t i = 0; i < d; ++i)
        out << "  const int32_t " << Mangle(ExtentName(info.name, i)) << " = param32_in[" << i << "];\n";
    WriteScalarArgs(d);
    out << "#pragma clang diagnostic pop\n";

    const IRElem* body = t.Body();
    // All grid points start from the same seed, so each folds in its own coordinates, x before y,
    // to get a sequence of its own. The order matters, as every AddNextSeed steps the state first.
    if (UsesRand(body)) {
        WriteRandomGenerator(functionName, runSeed);
        if (d == 1) {
            out << "  rgen.AddNextSeed(grid_idx);\n";
        } else {
            out << "  rgen.AddNextSeed(grid_idx.x);\n";
            out << "  rgen.AddNextSeed(grid_idx.y);\n";
        }
    }
    const std::vector<const IRElem*> statements = Statements(body);
    if (statements.empty()) throw InternalError("Never reached here.");
    // The last statement is left out: it is the value of the grid point and is stored below.
    for (size_t i = 0; i + 1 < statements.size(); ++i) {
        out << "    ";
        printer.PrintStatement(statements[i]);
    }

    // The linear index of the grid point: x, or ((y*E0)+x).
    Expr index = MakeVariable(TypeI32(), params[0].name);
    // With E0 = 640, the point x = 3, y = 2 has index 2 * 640 + 3 = 1283.
    if (d == 2)
        index = Expr(new BinOp(TypeI32(), OP_ADD,
                               Expr(new BinOp(TypeI32(), OP_MUL, MakeVariable(TypeI32(), params[1].name),
                                              MakeVariable(TypeI32(), ExtentName(info.name, 0)))),
                               std::move(index)));
    const IRElem* value = statements.back();
    std::vector<const IRElem*> lanes;
    if (value->Kind() == ELEM_TUPLE) {
        const IRElem* list = value->Child(0);
        for (size_t i = 0, n = list ? list->ChildCount() : 0; i < n; ++i)
            lanes.push_back(list->Child(i));
    } else {
        lanes.push_back(value);
    }
    for (size_t i = 0; i < lanes.size(); ++i) {
        const size_t buffer = layout.Vector() ? 0 : i;
        if (buffer >= layout.bufferLanes.size()) throw InternalError("Never reached here.");
        out << "    " << OutputBufferName(info.name, buffer) << "[";
        // Lanes sharing a buffer are interleaved: with 3 lanes, lane 1 of point 1283 goes to 1283
        // * 3 + 1 = 3850. The index is cloned because the new expression takes ownership and later
        // lanes need it again.
        if (layout.Vector()) {
            Expr at = Expr(new BinOp(
                TypeI32(), OP_ADD,
                Expr(new BinOp(TypeI32(), OP_MUL, index.Clone(), MakeImmI32(int32_t(layout.lanes)))),
                MakeImmI32(int32_t(i))));
            printer.PrintExpr(at.get());
        } else {
            printer.PrintExpr(index.get());
        }
        out << "] = ";
        printer.PrintExpr(lanes[i]);
        out << ";\n";
    }
    out << "}\n";
}

void MSLKernelCommonGenerator::WriteBlockKernel(TLBlock& b, int32_t& runSeed)
{
    out << "kernel void " << functionName << "(\n";
    out << "  device int32_t* param32_out,\n";
    WriteInputLines();
    out << "  constant int32_t* param32_in,\n";
    out << "  uint grid_idx [[thread_position_in_grid]])\n";
    out << "{\n#pragma clang diagnostic push\n" << kIgnoreUnused;
    // A block has no extents of its own to pass, so its scalars start at slot 0.
    WriteScalarArgs(0);
    out << "#pragma clang diagnostic pop\n";
    if (UsesRand(b.Body())) WriteRandomGenerator(functionName, runSeed);
    // Unlike in a tensor kernel the last statement is printed too, because the results are lets
    // that the stores below read by name.
    for (const IRElem* s : Statements(b.Body()))
        printer.PrintStatement(s);
    const std::vector<TBlockOutput> outputs = BlockOutputs(b);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Lane& t = outputs[i].lane;
        // Every result fills one 32-bit slot, so output i is at index i. A 16-bit lane is cast to
        // the 32-bit type of its kind, while a 32-bit float is stored through a float pointer and
        // keeps its bits.
        const Lane w = ByteWidth(t) * 8 == 32 ? t : Lane{t.kind, 32};
        out << "  ((device " << ScalarTypeName(w) << "*)param32_out)[" << i << "] = ";
        if (!(w == t)) out << "(" << ScalarTypeName(w) << ")";
        out << Mangle(outputs[i].name) << ";\n";
    }
    out << "}\n";
}

std::vector<TGroupUnit> MakeGroupUnits(const std::vector<std::pair<TLRoot*, int32_t>>& entries)
{
    std::vector<TGroupUnit> units;
    // Null units and kinds other than 1 (tensor) and 2 (block) are dropped, so the result can be
    // shorter than the entries and positions need not match. The kind decides the static casts
    // here and in GroupSource, so it has to agree with the unit's real type.
    for (const auto& [unit, kind] : entries) {
        if (!unit) continue;
        if (kind == 1)
            units.push_back({unit, kind, Mangle("k_" + static_cast<TLTensor*>(unit)->name)});
        else if (kind == 2)
            units.push_back({unit, kind, UniqueName('k') + "_gblock"});
    }
    return units;
}

std::string GroupSource(const std::vector<TGroupUnit>& units, int32_t& runSeed)
{
    std::ostringstream out;
    out << kIgnoreUnused;
    bool random = false;
    bool sort = false;
    // A pass over all units comes first because the helpers must stand in the text before any
    // kernel that uses them, and each is written at most once.
    for (const TGroupUnit& u : units) {
        random = random || UsesRand(u.unit->Body());
        sort = sort || UsesSort(u.unit->Body());
    }
    out << "#include <metal_stdlib>\nusing namespace metal;\n";
    if (random) out << kRandomGenerator;
    if (sort) out << kSortRoutine;
    for (const TGroupUnit& u : units) {
        MSLKernelCommonGenerator generator(u.kernelName, *u.unit, out);
        if (u.kind == 1)
            generator.WriteTensorKernel(*static_cast<TLTensor*>(u.unit), runSeed);
        else if (u.kind == 2)
            generator.WriteBlockKernel(*static_cast<TLBlock*>(u.unit), runSeed);
    }
    return out.str();
}

} // namespace kfl_msl_converter
