#include "kfl/front/program.h"

#include "kfl/ir/errors.h"
#include "vesk/core/numbers.h"

namespace kfl_internal {

IRElem* TLTensor::Body() const
{
    return definition.Empty() ? nullptr : definition->Child(0);
}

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
    auto it = inputs.find({k, type});
    if (it != inputs.end()) return &it->second;
    kfl_internal::OneInputInfo input = kfl_internal::MakeOneInputInfo(type, k);
    const std::string tensorName = input.info.name;
    kfl_internal::OneInputInfo* made =
        &inputs.emplace(std::make_pair(k, type), std::move(input)).first->second;
    inputsByName.emplace(tensorName, made);
    return made;
}

kfl_internal::OneInputInfo* KFLBinary::FindInput(const std::string& name)
{
    auto it = inputsByName.find(name);
    if (it != inputsByName.end()) return it->second;
    return GetInput(name, 0);
}

kfl_internal::TLTensor* KFLBinary::MatchResultTensor(const std::string& name)
{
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
    for (auto& c : constTensors)
        if (c.name == name) return &c;
    return nullptr;
}

} // namespace kfl
