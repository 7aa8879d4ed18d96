// Finishing a parsed program for the run: every unit rewritten into kernel form, what each unit reads
// from outside collected, the kernels' arguments derived and the last reader of every tensor noted; and
// the whole compile of a script, which ends with that step.
#pragma once

#include "kfl/front/compile.h"
#include "kfl/front/program.h"

#include <functional>
#include <memory>
#include <string>

namespace kfl {

// The program-level tensor of a name: an input (input_u8 and input_u16 made on first use), then a
// tensor definition, then a constant tensor; null for none.
using TensorResolver = std::function<kfl_internal::GlobalTensorLike*(const std::string&)>;

// The first tensor definition (the result tensor included) or constant tensor of exactly that name.
kfl_internal::TLTensor* FindTLTensor(const KFLBinary& program, const std::string& name);
kfl_internal::ConstTensor* FindConstTensor(KFLBinary& program, const std::string& name);
TensorResolver MakeResolver(KFLBinary& program);

// Fills the unit's freeRefs from its finished body: external variables (a vector one lane by lane), one
// per name, and the program-level tensors its loads and samplers read, each once. A tensor read left in the
// body is an InternalError, as is a tensor the resolver cannot find.
void CollectUnitFreeRefs(kfl_internal::TLRoot& unit, const TensorResolver& resolve);

// Rewrites every unit, collects the free references of each, prepares the kernel arguments and notes
// every tensor's last reader; the result tensor stays readable after the last unit. A program without a
// result tensor is UserError TENSOR_NOT_FOUND before anything changes.
void FinishProgram(KFLBinary& program);

// The whole compile: parsing (kfl::ParseScript) and the finish step. Every failure is one of the
// compiler's errors and leaves nothing of the program.
std::unique_ptr<KFLBinary> CompileScript(const std::string& source, const ScriptStrings& strings,
                                         std::unique_ptr<kfl_parser::ResourceLoader> loader);

} // namespace kfl
