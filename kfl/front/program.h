// The compiled filter program: what a filter window owns and runs, with its parameters, inputs, units,
// engine-state entries and seeds.
#pragma once

#include "kfl/front/inline_funcs.h"
#include "kfl/ir/const_tensor.h"
#include "kfl/ir/ir_elem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kfl_binary {

// Widget kinds of a parameter.
enum ParamKind : int32_t {
    PARAM_INT_SLIDER = 0,
    PARAM_FLOAT_SLIDER = 1,
    PARAM_DIRECTION = 2,
    PARAM_CHECKBOX = 3,
    PARAM_POINTER = 4,
    PARAM_COLOR = 5,
    PARAM_DROPDOWN = 6,
};

// One declared parameter. The value words, integers as two's complement and floats as their bits, are by
// kind: 0 and 1 current, initial, minimum, maximum; 2 and 3 current, initial; 4 x, y; 5 four colour
// floats; 6 the current item index. The current value always comes first.
struct ParamInfo
{
    int32_t kind = PARAM_INT_SLIDER;
    std::string name;
    std::string label;
    std::vector<uint32_t> values;
    std::vector<std::string> items;
};

// A value the engine supplies before each run: kind 0 the foreground, 1 the background colour.
struct EngineStateEntry
{
    int32_t kind = 0;
    std::string name;
    // Four float words, blue, green, red, alpha.
    std::vector<uint32_t> values;
};

// One extent of a bounds annotation: kind 0 an immediate value, 1 a named extent (the variable's name).
struct BoundRecord
{
    int32_t kind = 0;
    int64_t value = 0;
    std::string name;
};

} // namespace kfl_binary

namespace kfl_internal {

// One thing a unit reads from outside: a program-level tensor or an external Variable element.
struct FreeRef
{
    enum : int32_t {
        Tensor = 0,
        Variable = 1,
    };
    const void* target = nullptr;
    int32_t kind = Tensor;

    const GlobalTensorLike* AsTensor() const { return static_cast<const GlobalTensorLike*>(target); }
    const kfl_internal::Variable* AsVariable() const
    {
        return static_cast<const kfl_internal::Variable*>(target);
    }
};

// A scalar the kernel receives: kind 0 int32, 1 uint32, 2 float32.
struct ScalarArg
{
    int32_t kind = 0;
    std::string name;

    bool operator==(const ScalarArg&) const = default;
};

// A top-level unit of the program: a tensor definition or a block. The members are filled by the passes
// and the code generator.
class TLRoot
{
public:
    using Pass = std::function<Expr(Expr)>;

    virtual ~TLRoot() = default;
    // The unit's body element, or null while it has none.
    virtual IRElem* Body() const = 0;
    // Replaces the body by what the pass makes of it; the old tree goes.
    virtual void Rewrite(const Pass& pass) = 0;

    // The tensors and scalars the kernel is given, from freeRefs: every tensor, each followed in scalarArgs
    // by its extents, and every scalar once, in the order the body first reads them. A tensor unit never
    // receives its own extents, which its kernel knows. Runs once; later calls return at once.
    void PrepareKernelArgs();

    // What the unit reads from outside, each once, in the order first read.
    std::vector<FreeRef> freeRefs;
    // Lane variables made for external vector variables, which freeRefs point to.
    std::vector<Expr> laneVariables;
    bool argsReady = false;
    std::vector<GlobalTensorLike*> tensorArgs;
    std::vector<ScalarArg> scalarArgs;
};

class TLTensor : public TLRoot, public GlobalTensorLike
{
public:
    TLTensor(std::string name, uint64_t dimensions) : name(std::move(name)), dimensions(dimensions) {}

    IRElem* Body() const override;
    void Rewrite(const Pass& pass) override;
    // The element type is the body's value type, u32 until the definition is complete.
    kfl_internal::TensorInfo TensorInfo() const override;

    std::string name;
    uint64_t dimensions;
    // The BlockElem whose parameters are the coordinates and whose child is the body.
    Expr definition;
};

class TLBlock : public TLRoot
{
public:
    struct Printed
    {
        Type type;
        std::string name;
    };

    IRElem* Body() const override { return body.get(); }
    void Rewrite(const Pass& pass) override;

    Expr body;
    std::vector<Printed> printList;
};

// Input types.
enum IOTensorType : int32_t {
    IO_U8 = 1,
    IO_U16 = 2,
};

// A canvas layer the program reads, relative to the layer it runs on.
class OneInputInfo : public GlobalTensorLike
{
public:
    OneInputInfo(int32_t ioType, kfl_internal::TensorInfo info) : ioType(ioType), info(std::move(info)) {}

    kfl_internal::TensorInfo TensorInfo() const override { return info; }

    int32_t ioType;
    kfl_internal::TensorInfo info;
};

// "" for 0, "_k" for k > 0, "_mk" for -k when k < 0.
std::string InputNameSuffix(int32_t k);
// input_u8 / input_u16 plus the suffix, two dimensions of four lanes of the type's channel width. Another
// type is an InternalError.
OneInputInfo MakeOneInputInfo(int32_t ioType, int32_t k);

} // namespace kfl_internal

namespace kfl {

class KFLBinary
{
public:
    // Draws the seed from the engine's generator and fills the registry with the predefined functions.
    KFLBinary();
    KFLBinary(KFLBinary&&) noexcept = default;
    KFLBinary& operator=(KFLBinary&&) noexcept = default;
    KFLBinary(const KFLBinary&) = delete;
    KFLBinary& operator=(const KFLBinary&) = delete;
    ~KFLBinary();

    // An input, then the first defined tensor, then the first constant tensor of that name; null if none.
    kfl_internal::GlobalTensorLike* FindProgramTensor(const std::string& name);
    // The input of that tensor name, else input number 0 of a plain input name (made on first use).
    kfl_internal::OneInputInfo* FindInput(const std::string& name);
    // Input k of input_u8 or input_u16, made on first use; null for any other name.
    kfl_internal::OneInputInfo* GetInput(const std::string& name, int32_t k);
    // The result tensor when the name is its name; the first of result_u8 and result_u16 to be asked for
    // becomes the result, after which the other is an ordinary name.
    kfl_internal::TLTensor* MatchResultTensor(const std::string& name);
    // Appended to the tensor list; a name may be added more than once.
    kfl_internal::TLTensor* AddTensor(const std::string& name, uint64_t dimensions);

    // Keyed by (input number, input type); the run keys its tiles by number alone.
    std::map<std::pair<int32_t, int32_t>, kfl_internal::OneInputInfo> inputs;
    std::map<std::string, kfl_internal::OneInputInfo*> inputsByName;
    std::string inputName = "input";
    std::string inputU8Name = "input_u8";
    std::string inputU16Name = "input_u16";
    std::unique_ptr<kfl_internal::TLTensor> resultTensor;
    std::string resultName = "result";
    std::string resultU8Name = "result_u8";
    std::string resultU16Name = "result_u16";
    // 0 none, 1 result_u8, 2 result_u16.
    int32_t resultKind = 0;
    std::vector<kfl_binary::ParamInfo> params;
    std::vector<kfl_binary::EngineStateEntry> engineState;
    std::vector<std::unique_ptr<kfl_internal::TLTensor>> tensors;
    std::vector<std::unique_ptr<kfl_internal::TLBlock>> blocks;
    std::vector<kfl_internal::ConstTensor> constTensors;
    // The run order: kind 1 a tensor definition, 2 a top-level block; a twice defined tensor is listed
    // twice.
    std::vector<std::pair<kfl_internal::TLRoot*, int32_t>> unitOrder;
    std::vector<kfl_internal::Expr> globalExprs;
    kfl_ir_util::InlineFuncRegistry inlineFuncs;
    std::map<std::string, std::vector<kfl_binary::BoundRecord>> bounds;
    std::string title = "(blank)";
    std::string version;
    int32_t seed;
    int32_t runSeed;
};

} // namespace kfl
