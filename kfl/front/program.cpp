/*
 * Keeps the tensors, inputs and units of a filter program, finds them by name and works out what
 * each unit's kernel must be given. Inputs and the result tensor come into being the first time
 * their names are asked for, so a lookup can change the program. Units expose their body for
 * passes to replace, and PrepareKernelArgs turns their collected free references into tensor and
 * scalar arguments. It therefore has to run after freeRefs is filled, and it does its work only
 * once per unit.
 */
#include "kfl/front/program.h"

#include "kfl/ir/errors.h"
#include "vesk/core/numbers.h"

#include <set>

namespace kfl_internal {

IRElem* TLTensor::Body() const
{
    return definition.Empty() ? nullptr : definition->Child(0);
}

// Only the body under the definition is replaced; the definition node and its coordinate
// parameters stay. Without a definition or a child, the pass is not called.
void TLTensor::Rewrite(const Pass& pass)
{
    if (definition.Empty()) return;
    std::vector<Expr> children = kfl_forest::DetachChildren(definition.get());
    if (children.empty()) return;
    definition->AddChild(pass(std::move(children.front())));
}

kfl_internal::TensorInfo TLTensor::TensorInfo() const
{
    const IRElem* body = Body();
    return {name, 0, dimensions, body ? body->type : TypeU32()};
}

void TLBlock::Rewrite(const Pass& pass)
{
    if (body.Empty()) return;
    body = pass(std::move(body));
}

void TLRoot::PrepareKernelArgs()
{
    if (argsReady) return;
    argsReady = true;
    std::set<std::string> known;
    // The kernel declares its own extents from the grid: a second declaration would clash.
    if (const auto* tensor = dynamic_cast<const TLTensor*>(this))
        for (uint64_t d = 0; d < tensor->dimensions; ++d)
            known.insert(ExtentName(tensor->name, size_t(d)));
    // The extents of all tensors read are collected before any argument is made. In a single loop,
    // a variable with an extent's name that is read before its tensor would be passed twice.
    for (const FreeRef& ref : freeRefs)
        if (ref.kind == FreeRef::Tensor) {
            const kfl_internal::TensorInfo info = ref.AsTensor()->TensorInfo();
            for (uint64_t d = 0; d < info.dimensions; ++d)
                known.insert(ExtentName(info.name, size_t(d)));
        }
    for (const FreeRef& ref : freeRefs) {
        if (ref.kind == FreeRef::Tensor) {
            auto* tensor = const_cast<GlobalTensorLike*>(ref.AsTensor());
            tensorArgs.push_back(tensor);
            const kfl_internal::TensorInfo info = tensor->TensorInfo();
            // Extents are added as int32 without consulting known, which already holds them, so
            // each tensor may occur only once in freeRefs. A tensor of two dimensions adds two
            // scalars.
            for (uint64_t d = 0; d < info.dimensions; ++d)
                scalarArgs.push_back({0, ExtentName(info.name, size_t(d))});
            continue;
        }
        const kfl_internal::Variable* v = ref.AsVariable();
        // Skips a variable whose name is an extent or was already passed.
        if (!known.insert(v->name).second) continue;
        const int32_t kind = v->type.kind == TYPE_FLOAT ? 2 : v->type.kind == TYPE_UINT ? 1 : 0;
        scalarArgs.push_back({kind, v->name});
    }
}

// Gives "_3" for 3 and "_m3" for -3, so the name has no minus sign.
std::string InputNameSuffix(int32_t k)
{
    if (k == 0) return "";
    if (k > 0) return "_" + std::to_string(k);
    // Through 64 bits, so that the most negative number has its magnitude.
    return "_m" + std::to_string(-int64_t(k));
}

OneInputInfo MakeOneInputInfo(int32_t ioType, int32_t k)
{
    switch (ioType) {
    case IO_U8:
        return OneInputInfo(ioType, {"input_u8" + InputNameSuffix(k), 0, 2, TypeU8V4()});
    case IO_U16:
        return OneInputInfo(ioType, {"input_u16" + InputNameSuffix(k), 0, 2,
                                     Type(TYPE_TUPLE, std::vector<Lane>(4, Lane{1, 16}))});
    default:
        throw InternalError("Wrong IOTensorType for OneInputInfo creation. Should never happens.");
    }
}

} // namespace kfl_internal

namespace kfl {

KFLBinary::KFLBinary() : seed(vesk::NRand())
{
    // Wrapping addition: the generator may return the largest positive value.
    runSeed = int32_t(uint32_t(seed) + 1u);
    inlineFuncs.SetupPredefinedFunctions();
}

KFLBinary::~KFLBinary() = default;

kfl_internal::OneInputInfo* KFLBinary::GetInput(const std::string& name, int32_t k)
{
    int32_t type;
    if (name == inputU8Name)
        type = kfl_internal::IO_U8;
    else if (name == inputU16Name)
        type = kfl_internal::IO_U16;
    else
        return nullptr;
    // The type is part of the key, so input_u8 and input_u16 with the same number are separate
    // inputs.
    auto it = inputs.find({k, type});
    if (it != inputs.end()) return &it->second;
    kfl_internal::OneInputInfo input = kfl_internal::MakeOneInputInfo(type, k);
    const std::string tensorName = input.info.name;
    // Nodes of a std::map do not move when others are inserted, so this pointer stays valid as
    // more inputs are made.
    kfl_internal::OneInputInfo* made =
        &inputs.emplace(std::make_pair(k, type), std::move(input)).first->second;
    // Lets FindInput find a numbered input by its full name: input_u8 with k = -1 is listed as
    // input_u8_m1.
    inputsByName.emplace(tensorName, made);
    return made;
}

kfl_internal::OneInputInfo* KFLBinary::FindInput(const std::string& name)
{
    auto it = inputsByName.find(name);
    if (it != inputsByName.end()) return it->second;
    // A plain input name makes input 0 here. A suffixed name is found only if GetInput made that
    // input earlier.
    return GetInput(name, 0);
}

kfl_internal::TLTensor* KFLBinary::MatchResultTensor(const std::string& name)
{
    // Once a result exists, its kind is fixed and only its own name matches.
    if (resultTensor) return resultTensor->name == name ? resultTensor.get() : nullptr;
    if (name == resultU8Name) {
        resultTensor = std::make_unique<kfl_internal::TLTensor>(resultU8Name, 2);
        resultKind = 1;
        return resultTensor.get();
    }
    if (name == resultU16Name) {
        resultTensor = std::make_unique<kfl_internal::TLTensor>(resultU16Name, 2);
        resultKind = 2;
        return resultTensor.get();
    }
    resultKind = 0;
    return nullptr;
}

kfl_internal::TLTensor* KFLBinary::AddTensor(const std::string& name, uint64_t dimensions)
{
    tensors.push_back(std::make_unique<kfl_internal::TLTensor>(name, dimensions));
    return tensors.back().get();
}

kfl_internal::GlobalTensorLike* KFLBinary::FindProgramTensor(const std::string& name)
{
    if (kfl_internal::OneInputInfo* input = FindInput(name)) return input;
    for (const auto& t : tensors)
        if (t->name == name) return t.get();
    // Constant tensors are stored by value, so the pointer returned holds only until constTensors
    // grows.
    for (auto& c : constTensors)
        if (c.name == name) return &c;
    return nullptr;
}

} // namespace kfl
