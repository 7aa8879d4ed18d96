// The tree builder through which the parser builds a program: the builtin table with its argument checks,
// the scopes and declarations, and the resolution of a call by name.
#pragma once

#include "kfl/front/program.h"
#include "kfl/front/token.h"
#include "kfl/ir/errors.h"
#include "kfl/ir/ir_elem.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kfl_parser {

// Where a script's image resources come from.
class ResourceLoader
{
public:
    virtual ~ResourceLoader() = default;
    // True when the image was found and decoded into the target.
    virtual bool LoadImage(const std::string& name, vesk::CImageTile<vesk::CImage32, 128>& image) = 0;
};

// A plain script has no resources.
class NullLoader : public ResourceLoader
{
public:
    bool LoadImage(const std::string&, vesk::CImageTile<vesk::CImage32, 128>&) override { return false; }
};

struct TensorLiteral;

// One coordinate between the bars of a tensor definition; a blank one (written _) has a fresh 't' name.
struct TensorArg
{
    bool blank = false;
    std::string name;
};

// A block parameter and the type its callee gives it.
struct BlockParamToken
{
    Token token;
    kfl_internal::Type type;
};

// A parameter of a user function: its name and declared type.
struct FunctionParam
{
    Token token;
    kfl_internal::Type type;
};

struct NamedArg;

// reduce<T>.METHOD(...) with its arguments arranged by the method's names, the block last.
struct ReduceCall
{
    Token receiver;
    Token tensor;
    Token method;
    std::vector<kfl_internal::Expr> args;
};

// A checked reduction of a local tensor: what a reduction to a scalar and a definition by reduction are
// built from.
struct PreparedReduce
{
    Token at;
    std::string tensorName;
    kfl_internal::TensorInfo tensor;
    kfl_internal::Expr dim;
    kfl_internal::Expr init;
    kfl_internal::ExprT<kfl_internal::BlockElem> step;
};

using ErrorAtToken = std::function<ParseError(const std::string& message, const Token& token)>;
using ErrorHere = std::function<ParseError(const std::string& message)>;

// The argument checks of one builtin call. Positions and counts are over the argument types, a spread
// contributing one type per lane; every failure throws the error the callback makes.
struct ArgChecker
{
    ArgChecker(std::string name, const std::vector<kfl_internal::Expr>& args, const ErrorHere* error);

    ArgChecker& Count(uint64_t n);
    ArgChecker& IntOrIntTuple(uint64_t i);
    ArgChecker& IntTuple(uint64_t i);
    ArgChecker& IntCondition(uint64_t i, uint64_t j);
    ArgChecker& SameType(uint64_t i, uint64_t j);
    ArgChecker& SameDim(uint64_t i, uint64_t j);
    ArgChecker& Vector(uint64_t i);
    ArgChecker& F32Vector(uint64_t i);
    ArgChecker& F32OrF32Vector(uint64_t i);
    ArgChecker& F32OrF32Tuple(uint64_t i);
    ArgChecker& NumericVector(uint64_t i);
    ArgChecker& SameNumericVector(uint64_t i, uint64_t j);
    ArgChecker& SameF32(uint64_t i, uint64_t j);
    ArgChecker& Scalar(uint64_t i);
    ArgChecker& Homogeneous();

    // Formats the message of the id with the builtin's name as {0} and throws it.
    template <class... A> [[noreturn]] void Fail(kfl_resource::ResId id, const A&... rest) const
    {
        Raise(kfl_internal::ResFormat(id, name, rest...));
    }
    [[noreturn]] void Raise(const std::string& message) const;

    std::string name;
    std::vector<kfl_internal::Type> types;
    const ErrorHere* error;
};

// The inner name of a declared variable: 'u', the counter, '_' and the source name; "_" stays "_".
std::string InternalName(const std::string& name);

class TreeBuilder
{
public:
    using Builtin = std::function<kfl_internal::Expr(std::vector<kfl_internal::Expr>)>;

    struct Scope
    {
        // Declares the name in this scope; a name already declared here is UserError 27 and leaves the
        // scope unchanged. A vector-typed variable also gets its lane variables.
        kfl_internal::Expr& Declare(const std::string& name, kfl_internal::Expr expr);

        std::map<std::string, kfl_internal::Expr> variables;
        std::map<std::string, kfl_internal::TensorInfo> localTensors;
        std::map<std::string, kfl_internal::Expr> samplers;
        // Keyed by the variable's internal name; one variable per lane, in lane order.
        std::map<std::string, std::vector<kfl_internal::Expr>> laneVariables;
        std::vector<kfl_binary::BoundRecord> pendingBounds;
        // The @ of the statement that left the pending bounds.
        Token boundsAt;
    };

    // Top-level states.
    enum : int32_t {
        AT_TOP = 0,
        IN_TENSOR_DEF = 1,
        IN_BLOCK = 2,
    };

    TreeBuilder();
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;
    ~TreeBuilder();

    // Fills the builtin table; run once by the constructor.
    void SetupPrimitives();
    // Each binds a name unless it is bound already: the first binding stays.
    void Register0(const std::string& name, std::function<kfl_internal::Expr()> maker);
    void RegisterCast(const std::string& name, const kfl_internal::Type& type);
    void RegisterIfEl(const std::string& name);
    void RegisterFloatVectorizableCall(const std::string& name, int32_t func);
    void RegisterReturnFirstArgTypeCall(const std::string& name, int32_t func, uint64_t argCount);
    void RegisterInlineFunc(const kfl_ir_util::InlineFunction& function);
    // Registers a builtin of its own; false when the name was bound already.
    bool RegisterOwn(const std::string& name, Builtin function);
    bool IsBuiltin(const std::string& name) const { return builtins.count(name) != 0; }

    // In the global scope; a name already global is UserError 25.
    kfl_internal::Expr& DeclareGlobal(const std::string& name, kfl_internal::Expr expr);
    // Pushes the scope of a tensor definition with its coordinates as i32 variables.
    void EnterTensorScope(const std::vector<TensorArg>& args);

    // A tensor read, a sampler call or a builtin call, by what the name is bound to, innermost first:
    // local tensor, named sampler, program tensor, builtin. An unknown name is ParseError 140 at the token.
    kfl_internal::Expr HandleCallByName(const Token& name, std::vector<kfl_internal::Expr> args);
    // The innermost local tensor or named sampler of the name: one of the two pointers, or neither.
    struct LocalName
    {
        const kfl_internal::TensorInfo* tensor = nullptr;
        const kfl_internal::Expr* sampler = nullptr;
    };
    LocalName FindLocalName(const std::string& name) const;
    void CheckSamplerCallArgs(const kfl_internal::Expr& sampler, const std::vector<kfl_internal::Expr>& args);
    kfl_internal::Expr MakeProgramTensorCall(kfl_internal::GlobalTensorLike& tensor,
                                             std::vector<kfl_internal::Expr> args);

    // The errors of the builder, through the parser's callbacks (a positionless ParseError without them).
    ParseError ErrorAt(const std::string& message, const Token& token) const;
    ParseError ErrorAtCurrent(const std::string& message) const;
    const ErrorHere* CurrentErrorFactory() const { return &errorHere; }
    // The message of the id at the token, through the parser's callback; with none installed the call
    // throws std::bad_function_call.
    ParseError ReportError(const Token& token, kfl_resource::ResId id, uint64_t a, uint64_t b) const;
    // Moves the outermost scope's expressions out, for the program to keep: the named values in name
    // order, then the lane-variable lists and the samplers, each in name order. Empty husks stay.
    std::vector<kfl_internal::Expr> TakeGlobalExprs();
    // The IR operator code of a binary operator's parser code; power, pipeline and unknown codes are an
    // InternalError.
    static int32_t BinOpCodeOf(int32_t parserCode);
    // Checks tuple operands lane by lane, then builds the typed node.
    kfl_internal::Expr HandleBinOp(int32_t op, kfl_internal::Expr left, kfl_internal::Expr right);

    // Power builds the pow call typed as its left operand; the other codes go through HandleBinOp.
    kfl_internal::Expr HandleInfixOp(int32_t parserCode, kfl_internal::Expr left, kfl_internal::Expr right);
    // Unary minus: immediates fold; a scalar becomes 0 - x; any other operand is ParseError 46.
    kfl_internal::Expr MakeNegate(kfl_internal::Expr operand);
    kfl_internal::Expr MakeLogicalNot(kfl_internal::Expr operand);
    // A copy of what the name is bound to, innermost local scope first; a global comes out external.
    kfl_internal::Expr ReferVariable(const Token& name);

    ParseError MakeErrorAt(const Token& token, kfl_resource::ResId id, const std::string& arg) const;
    void CheckAt(bool condition, const Token& token, kfl_resource::ResId id, const std::string& arg) const;

    // Top-level tensor definitions and constant tensors.
    void EnterTensorDef(const Token& name, const std::vector<TensorArg>& args);
    void HandleTensorDefAndLeave(const Token& name, const std::vector<TensorArg>& args,
                                 kfl_internal::ExprT<kfl_internal::BodyElem> body);
    void HandleConstTensorLiteral(const Token& name, const TensorLiteral& literal);
    void HandleImageTensor(const Token& name, const Token& file);
    void CheckResultType(const std::string& name, const kfl_internal::TLTensor& tensor) const;

    // Parameters.
    void HandleParamI32(const Token& name, int32_t widget, std::vector<NamedArg> args);
    void HandleIntSlider(const Token& name, std::vector<NamedArg> args);
    void HandleCheckBox(const Token& name, std::vector<NamedArg> args);
    void HandleDropdown(const Token& name, std::vector<NamedArg> args);
    void HandleParamF32(const Token& name, bool direction, std::vector<NamedArg> args);
    void HandleFloatSlider(const Token& name, std::vector<NamedArg> args);
    void HandleDirection(const Token& name, std::vector<NamedArg> args);
    void HandlePointer(const Token& name, const std::string& label);
    void HandleColorPicker(const Token& name, std::vector<NamedArg> args);

    // Lets, bounds and local tensors.
    kfl_internal::Expr HandleLet(const Token& name, kfl_internal::Expr value);
    kfl_internal::Expr HandleTupleLet(const std::vector<Token>& names, kfl_internal::Expr value);
    void DeclareSampler(const std::string& name, kfl_internal::Expr sampler);
    // A local list (inside a tensor definition) takes only positive integer immediates whose product is
    // small enough for per-pixel storage; the @ token is where a refusal is reported.
    std::vector<kfl_internal::Expr> HandleBounds(std::vector<kfl_binary::BoundRecord>& target, bool local,
                                                 const Token& at, std::vector<kfl_internal::Expr> extents);
    void EnterLocalTensorDef(const Token& name, const std::vector<TensorArg>& coordinates);
    kfl_internal::Expr HandleLocalTensorDefAndLeave(const Token& name,
                                                    const std::vector<TensorArg>& coordinates,
                                                    kfl_internal::ExprT<kfl_internal::BodyElem> body);
    void DeclareLocalTensor(const std::string& name, const kfl_internal::TensorInfo& tensor);
    // A local tensor of the scopes, innermost first, else a program-level tensor; nothing when neither.
    std::optional<kfl_internal::TensorInfo> FindTensorInfo(const std::string& name);

    // Blocks after calls.
    std::vector<BlockParamToken> BlockParamTypes(const Token& receiver, const Token& tensor,
                                                 const Token& callee,
                                                 const std::vector<kfl_internal::Expr>& args,
                                                 const std::vector<Token>& params);
    void EnterBlock(const std::vector<BlockParamToken>& params);

    // User functions.
    void EnterFunctionDef(const std::vector<FunctionParam>& params);
    void HandleFunctionDefAndLeave(const Token& name, const std::vector<FunctionParam>& params,
                                   kfl_internal::ExprT<kfl_internal::BodyElem> body);

    // Tensor methods: extent, extentf, is_inside, sum and for_each.
    kfl_internal::Expr HandleTensorMethodCall(const Token& name, const Token& method,
                                              std::vector<kfl_internal::Expr> args);
    kfl_internal::Expr HandleTensorExtentCall(const Token& name, const Token& method,
                                              std::vector<kfl_internal::Expr> args);
    kfl_internal::Expr HandleTensorExtentICall(const Token& name, const Token& method,
                                               std::vector<kfl_internal::Expr> args);
    // One extent (of an integer immediate dimension below the count) or the tuple of all of them.
    kfl_internal::Expr BuildExtentExpr(const kfl_internal::TensorInfo& tensor, const Token& method,
                                       const std::vector<kfl_internal::Expr>& args,
                                       const std::function<kfl_internal::Expr(const std::string&)>& extent);
    kfl_internal::Expr HandleTensorIsInsideCall(const Token& name, const Token& method,
                                                std::vector<kfl_internal::Expr> args);
    kfl_internal::Expr MakeIsInside(const kfl_internal::TensorInfo& tensor, const Token& method,
                                    std::vector<kfl_internal::Expr> args);

    // Reductions.
    PreparedReduce PrepareReduceToScalar(ReduceCall call);
    kfl_internal::ExprT<kfl_internal::BlockElem>
    MakeFindFirstIndexBlock(kfl_internal::ExprT<kfl_internal::BlockElem> block, int64_t dim,
                            const Token& method);
    kfl_internal::Expr HandleReduceToScalar(ReduceCall call);
    kfl_internal::Expr HandleDefByReduce(const Token& name, PreparedReduce reduce);

    // Samplers. Local tensors cannot be sampled.
    kfl_internal::GlobalTensorLike* FindSamplerTarget(const Token& target, int32_t kind, int32_t k);
    kfl_internal::Expr MakeSampler(kfl_internal::GlobalTensorLike& target,
                                   std::map<std::string, kfl_internal::Expr> args);
    void CheckBorderValue(const kfl_internal::TensorInfo& tensor, int32_t address,
                          const std::map<std::string, kfl_internal::Expr>& args) const;

    // mut! trans<T>.METHOD!(...).
    kfl_internal::Expr HandleTransform(const Token& tensor, const Token& method,
                                       std::vector<kfl_internal::Expr> args);

    // Top-level blocks.
    void EnterTopLevelBlock();
    void LeaveTopLevelBlock(std::vector<kfl_internal::Expr> statements);
    kfl_internal::Expr HandlePrintExpr(kfl_internal::Expr value);

    Scope& GlobalScope() { return scopes.front(); }
    Scope& CurrentScope() { return scopes.back(); }

    std::unique_ptr<ResourceLoader> loader;
    std::map<std::string, Builtin> builtins;
    std::list<Scope> scopes;
    kfl_internal::TLRoot* currentUnit = nullptr;
    int32_t topLevelState = AT_TOP;
    std::unique_ptr<kfl_internal::TLBlock> openBlock;
    std::unique_ptr<kfl::KFLBinary> program;
    ErrorAtToken errorAtToken;
    ErrorHere errorHere;
    std::vector<kfl_binary::BoundRecord> pendingBounds;

private:
    // Index reads: one index per dimension, each an integer scalar.
    void CheckTensorIndices(const kfl_internal::TensorInfo& tensor,
                            const std::vector<kfl_internal::Expr>& args);
};

} // namespace kfl_parser

namespace kfl_internal {

// name + "." + i.
std::string NameDotIndex(const std::string& name, size_t i);
// One variable per lane of a vector-typed variable, named after its lane, external as the variable is.
std::vector<Expr> MakeLaneVariables(const Variable& variable);

} // namespace kfl_internal
