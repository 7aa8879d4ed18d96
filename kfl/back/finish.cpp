/*
 * Turns a parsed program into one that is ready to run, in passes that build on one another. First
 * the unit bodies are rewritten. Then a walk over each finished body records what it reads from
 * outside, looking tensors up by name through a resolver. Last, the kernel arguments are derived
 * from those records, and the tensors read are told which position in the unit order reads them. A
 * pass relies on what the one before left in the program, so their order is fixed.
 */
#include "kfl/back/finish.h"

#include "kfl/back/passes.h"
#include "kfl/ir/errors.h"

#include <algorithm>
#include <unordered_set>

namespace kfl {

using namespace kfl_internal;

TLTensor* FindTLTensor(const KFLBinary& program, const std::string& name)
{
    for (const auto& t : program.tensors)
        if (t->name == name) return t.get();
    // The result tensor is held apart from the list, so a listed tensor of the same name is found
    // first.
    if (program.resultTensor && program.resultTensor->name == name) return program.resultTensor.get();
    return nullptr;
}

ConstTensor* FindConstTensor(KFLBinary& program, const std::string& name)
{
    for (ConstTensor& c : program.constTensors)
        if (c.name == name) return &c;
    return nullptr;
}

TensorResolver MakeResolver(KFLBinary& program)
{
    // The resolver keeps a reference to the program and must not outlive it.
    return [&program](const std::string& name) -> GlobalTensorLike* {
        if (OneInputInfo* input = program.FindInput(name)) return input;
        if (TLTensor* t = FindTLTensor(program, name)) return t;
        return FindConstTensor(program, name);
    };
}

void CollectUnitFreeRefs(TLRoot& unit, const TensorResolver& resolve)
{
    const IRElem* body = unit.Body();
    if (!body || !body->node) return;
    std::unordered_set<const void*> tensors;
    // Every use of a program-level value is an element of its own: the first of each name stands for
    // all, as the kernel receives each name once.
    std::unordered_set<std::string> names;
    // References already in the list seed both sets, so a second call on the same body adds none
    // of them again.
    for (const FreeRef& r : unit.freeRefs)
        if (r.kind == FreeRef::Tensor)
            tensors.insert(r.target);
        else
            names.insert(r.AsVariable()->name);
    auto addTensor = [&](const TensorInfo& info) {
        if (info.local) return;
        GlobalTensorLike* tensor = resolve(info.name);
        if (!tensor) throw InternalError("A tensor no program-level object answers to: " + info.name);
        if (tensors.insert(tensor).second) unit.freeRefs.push_back({tensor, FreeRef::Tensor});
    };
    auto addVariable = [&](const Variable* v) {
        if (names.insert(v->name).second) unit.freeRefs.push_back({v, FreeRef::Variable});
    };
    // Pre-order through the node links: bodies nest as deep as the script does.
    const kfl_forest::Node* const root = body->node;
    const kfl_forest::Node* n = root;
    for (;;) {
        const IRElem* e = n->elem;
        switch (e->Kind()) {
        case ELEM_VARIABLE: {
            const auto* v = static_cast<const Variable*>(e);
            if (!v->External()) break;
            if (!v->type.IsTuple()) {
                addVariable(v);
                break;
            }
            // The first lane's name stands for the whole tuple: once c.0 is known, a further use
            // of c builds no lanes.
            if (names.count(v->name + ".0")) break;
            Expr lanes = MakeLaneVariables(v->type, v->name, 1);
            for (Expr& lane : kfl_forest::DetachChildren(lanes->Child(0))) {
                // The reference list holds plain pointers, so the lane elements move into the
                // unit, which has to keep them alive.
                addVariable(static_cast<const Variable*>(lane.get()));
                unit.laneVariables.push_back(std::move(lane));
            }
            break;
        }
        case ELEM_LOAD_EXPR:
            addTensor(static_cast<const LoadExpr*>(e)->tensor);
            break;
        case ELEM_SAMPLER_CALL: {
            const IRElem* sampler = e->Child(0);
            if (sampler && sampler->Kind() == ELEM_SAMPLER)
                addTensor(static_cast<const SamplerElem*>(sampler)->tensor);
            break;
        }
        case ELEM_TENSOR_CALL:
            throw InternalError("Never reached here");
        default:
            break;
        }
        if (n->HasChildren()) {
            n = n->firstChild;
            continue;
        }
        // The next link of a last child leads back to its parent, so this climbs until a node with
        // a sibling, or the root, is reached.
        while (n != root && !n->NextSibling())
            n = n->next;
        if (n == root) return;
        n = n->NextSibling();
    }
}

void FinishProgram(KFLBinary& program)
{
    if (!program.resultTensor || !program.resultTensor->Body())
        throw UserError(kfl_resource::TENSOR_NOT_FOUND, program.resultU8Name);
    auto isUnit = [](const std::pair<TLRoot*, int32_t>& entry) {
        return entry.first && (entry.second == 1 || entry.second == 2);
    };
    const kfl_ir_util::InlineFuncRegistry& registry = program.inlineFuncs;
    for (auto& entry : program.unitOrder)
        if (isUnit(entry))
            entry.first->Rewrite([&](Expr body) { return RewriteBody(std::move(body), registry); });
    // Collecting waits until the units are rewritten, because the walk throws on a tensor call
    // that is still in a body.
    const TensorResolver resolve = MakeResolver(program);
    for (auto& entry : program.unitOrder)
        if (isUnit(entry)) CollectUnitFreeRefs(*entry.first, resolve);
    for (size_t i = 0; i < program.unitOrder.size(); ++i) {
        if (!isUnit(program.unitOrder[i])) continue;
        TLRoot& unit = *program.unitOrder[i].first;
        unit.PrepareKernelArgs();
        for (GlobalTensorLike* t : unit.tensorArgs)
            t->NoteReader(int32_t(i));
    }
    // One past the last position: with five entries in the order, units are noted as 0 to 4 and
    // this final read as 5. Skipped entries count as positions too.
    program.resultTensor->NoteReader(int32_t(program.unitOrder.size()));
}

std::unique_ptr<KFLBinary> CompileScript(const std::string& source, const ScriptStrings& strings,
                                         std::unique_ptr<kfl_parser::ResourceLoader> loader)
{
    std::unique_ptr<KFLBinary> program = ParseScript(source, strings, std::move(loader));
    FinishProgram(*program);
    return program;
}

} // namespace kfl
