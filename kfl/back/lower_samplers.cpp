// Sampler calls become lets of plain tensor reads: the coordinate mode decides how coordinates turn into
// indices (and weights), the address mode what a read outside the tensor gives.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"

namespace kfl_internal {

namespace {

// What a read does with an index outside the tensor: nothing, move it to the nearest edge, or give
// the sampler's border value. The linear modes and Read1D treat ADDRESS_NONE as clamping.
enum : int32_t { ADDRESS_NONE = 0, ADDRESS_CLAMP_TO_EDGE = 1, ADDRESS_BORDER = 2 };

Expr CopyOf(const IRElem* e)
{
    return Expr(kfl_forest::CloneTree(e->node)->elem);
}

Expr F32(float v)
{
    return MakeImmF32(v);
}

Expr Bin(int32_t op, Expr a, Expr b)
{
    return MakeBinOp(op, std::move(a), std::move(b));
}

Expr FVar(const std::string& name)
{
    return MakeVariable(TypeF32(), name);
}

Expr IVar(const std::string& name)
{
    return MakeVariable(TypeI32(), name);
}

// The call has the type of its first argument, read before that argument is moved away.
Expr Call3(int32_t func, Expr a, Expr b, Expr c)
{
    const Type type = a->type;
    std::vector<Expr> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    args.push_back(std::move(c));
    return Expr(new Call(type, func, std::move(args)));
}

Expr Abs(Expr a)
{
    const Type type = a->type;
    std::vector<Expr> args;
    args.push_back(std::move(a));
    return Expr(new Call(type, Call::ABS, std::move(args)));
}

Expr LetOf(const std::string& name, Expr value)
{
    return Expr(new Let(name, std::move(value), 1));
}

Type LaneTypeOf(const Type& type, size_t k)
{
    return type.IsTuple() ? Type::ElementAt(type, k) : type;
}

// Lowers one sampler call. Lower picks the path by coordinate mode, the helpers append lets to one
// list, and that list is moved out at the end, so an object serves for a single call. The results
// are bound under ResultVarName of the call's name, one per lane.
class CSamplerLowering
{
public:
    explicit CSamplerLowering(SamplerCall& call) : call(call)
    {
        const IRElem* s = call.Child(0);
        if (!s || s->Kind() != ELEM_SAMPLER || !call.Child(1)) throw InternalError(kfl_resource::GENERAL_NYI);
        sampler = static_cast<const SamplerElem*>(s);
        // The name is written back to the call, because the result lets are named after it.
        if (call.name.empty()) call.name = UniqueName('r');
        // These pointers are borrowed from the call, which is why each use of a coordinate takes a
        // copy.
        for (size_t i = 0; call.Child(1)->Child(i); ++i)
            coords.push_back(call.Child(1)->Child(i));
    }

    std::vector<Expr> Lower()
    {
        const TensorInfo& d = sampler->tensor;
        // Mode 0 takes the coordinates as indices, mode 1 scales them by the extents and picks one
        // element, and the rest interpolate linearly between neighbours.
        switch (sampler->coord) {
        case 0:
            if (sampler->address == ADDRESS_NONE) throw InternalError("Never reached here.");
            Need(2);
            Bind(Read2D(CopyOf(coords[0]), CopyOf(coords[1]), sampler->address));
            return std::move(out);
        case 1: {
            Need(2);
            const std::string t1 = UniqueName('t'), t2 = UniqueName('t'), t3 = UniqueName('t'),
                              t4 = UniqueName('t');
            // Each adjusted coordinate is bound to a name of its own before it is scaled.
            out.push_back(LetOf(t1, PullInside(CopyOf(coords[0]))));
            out.push_back(LetOf(t2, PullInside(CopyOf(coords[1]))));
            // On an extent of 8, a coordinate of 0.5 gives 4.0 and index 4. A coordinate of 1.0
            // was pulled to 0.999999, so it gives about 7.99999 and index 7, where 8 would lie
            // past the end.
            out.push_back(
                LetOf(t3, MakeCast(TypeI32(), Bin(OP_MUL, FVar(t1), MakeCast(TypeF32(), Extent(0))))));
            out.push_back(
                LetOf(t4, MakeCast(TypeI32(), Bin(OP_MUL, FVar(t2), MakeCast(TypeF32(), Extent(1))))));
            Bind(Read2D(IVar(t3), IVar(t4), sampler->address));
            return std::move(out);
        }
        default:
            return d.dimensions == 1 ? Linear1D() : Linear2D();
        }
    }

private:
    void Need(size_t n) const
    {
        // Both the number of coordinates and the tensor's dimensions must match, since the reads
        // build one index per dimension.
        if (coords.size() != n || sampler->tensor.dimensions != n)
            throw InternalError(kfl_resource::GENERAL_NYI);
    }

    Expr Extent(size_t dim) const { return MakeExtentRef(sampler->tensor, dim); }
    Expr Last(size_t dim) const { return MakeSubImm(Extent(dim), 1); }

    // A coordinate of 1.0 reads the last element, not one past it.
    static Expr PullInside(Expr c)
    {
        // Only values within 0.000001 of 1.0, on either side, are replaced. A coordinate such as
        // 1.5 stays as it is and is left to the address mode.
        Expr near = Bin(OP_LT, Abs(Bin(OP_SUB, Expr(c), F32(1.0f))), F32(0.000001f));
        return Expr(new IfEl(std::move(near), F32(0.999999f), std::move(c)));
    }

    // True for an index below 0 or above the last one: with an extent of 8, both -1 and 8 are
    // outside while 7 is inside.
    Expr Out(Expr x, size_t dim) const
    {
        Expr below = Bin(OP_LT, Expr(x), MakeImmI32(0));
        Expr above = Bin(OP_GT, std::move(x), Last(dim));
        return Bin(OP_LOGICAL_OR, std::move(below), std::move(above));
    }

    // The inRange flag is passed as 1 only by the clamped reads, whose indices have been limited
    // to the extent; the other reads pass 0.
    Expr Element(std::vector<Expr> indices, uint8_t inRange) const
    {
        const TensorInfo& d = sampler->tensor;
        return Expr(new TensorCall(d.elementType, d, 0, inRange, 0, std::move(indices)));
    }

    // The border value is the sampler's own child and is copied, because a linear read in two
    // dimensions uses it four times.
    Expr Border() const
    {
        if (!sampler->Child(0) || !sampler->Child(0)->Child(0))
            throw InternalError(kfl_resource::GENERAL_NYI);
        return CopyOf(sampler->Child(0)->Child(0));
    }

    Expr Read2D(Expr i, Expr j, int32_t address) const
    {
        std::vector<Expr> at;
        if (address == ADDRESS_CLAMP_TO_EDGE) {
            at.push_back(Call3(Call::CLAMP, std::move(i), MakeImmI32(0), Last(0)));
            at.push_back(Call3(Call::CLAMP, std::move(j), MakeImmI32(0), Last(1)));
            return Element(std::move(at), 1);
        }
        if (address == ADDRESS_BORDER) {
            // The test takes its own copies of both indices, so it has to be built before they are
            // moved into the read.
            Expr outside = Bin(OP_LOGICAL_OR, Out(Expr(i), 0), Out(Expr(j), 1));
            at.push_back(std::move(i));
            at.push_back(std::move(j));
            return Expr(new IfEl(std::move(outside), Border(), Element(std::move(at), 0)));
        }
        at.push_back(std::move(i));
        at.push_back(std::move(j));
        return Element(std::move(at), 0);
    }

    // Every address mode but the border clamps here, ADDRESS_NONE included, since linear sampling
    // also asks for the element after the lower index.
    Expr Read1D(Expr i) const
    {
        std::vector<Expr> at;
        if (sampler->address == ADDRESS_BORDER) {
            Expr outside = Out(Expr(i), 0);
            at.push_back(std::move(i));
            return Expr(new IfEl(std::move(outside), Border(), Element(std::move(at), 0)));
        }
        at.push_back(Call3(Call::CLAMP, std::move(i), MakeImmI32(0), Last(0)));
        return Element(std::move(at), 1);
    }

    // Binds the final value to the call's result names. A tuple element becomes a tuple let, which
    // the statement lowering then splits into one let per lane.
    void Bind(Expr value)
    {
        const Type type = value->type;
        if (type.IsTuple()) {
            std::vector<std::string> names;
            for (size_t k = 0; k < type.lanes.size(); ++k)
                names.push_back(ResultVarName(call.name, k));
            out.push_back(Expr(new TupleLet(std::move(names), std::move(value))));
        } else {
            out.push_back(LetOf(ResultVarName(call.name, 0), std::move(value)));
        }
    }

    std::vector<std::string> Names(size_t n)
    {
        std::vector<std::string> names;
        for (size_t k = 0; k < n; ++k)
            names.push_back(UniqueName('t'));
        return names;
    }

    // A single lane is bound with a plain let, as its value is not a tuple that could be taken
    // apart.
    void BindLanes(const std::vector<std::string>& names, Expr value)
    {
        if (names.size() == 1)
            out.push_back(LetOf(names[0], std::move(value)));
        else
            out.push_back(Expr(new TupleLet(names, std::move(value))));
    }

    // At least one lane, so that an element type without a lane list still gets a name and a
    // result.
    size_t Lanes() const { return std::max<size_t>(1, sampler->tensor.elementType.lanes.size()); }

    Expr LaneVar(const std::string& name, size_t k) const
    {
        return MakeVariable(LaneTypeOf(sampler->tensor.elementType, k), name);
    }

    // p * (1.0 - w) + q * w, in float.
    static Expr Mix(Expr p, Expr q, const std::string& w)
    {
        // The weight belongs to the second value: p = 10, q = 20 and w = 0.25 give 7.5 + 5 = 12.5.
        return Bin(OP_ADD, Bin(OP_MUL, MakeCast(TypeF32(), std::move(p)), Bin(OP_SUB, F32(1.0f), FVar(w))),
                   Bin(OP_MUL, MakeCast(TypeF32(), std::move(q)), FVar(w)));
    }

    // Scales the coordinate by the last index, splits it into a whole index and a fraction, and
    // mixes the two neighbouring elements lane by lane. With an extent of 5, a coordinate of 0.625
    // gives position 2.5, so elements 2 and 3 each count half.
    std::vector<Expr> Linear1D()
    {
        if (coords.size() != 1) throw InternalError(kfl_resource::GENERAL_NYI);
        const size_t n = Lanes();
        const std::string a = UniqueName('t'), b = UniqueName('t'), c = UniqueName('t'), f = UniqueName('t');
        const std::vector<std::string> A = Names(n), B = Names(n);
        out.push_back(LetOf(a, Bin(OP_MUL, CopyOf(coords[0]), MakeCast(TypeF32(), Last(0)))));
        out.push_back(LetOf(b, MakeCast(TypeI32(), FVar(a))));
        out.push_back(LetOf(c, Bin(OP_ADD, IVar(b), MakeImmI32(1))));
        out.push_back(LetOf(f, Bin(OP_SUB, FVar(a), MakeCast(TypeF32(), IVar(b)))));
        BindLanes(A, Read1D(IVar(b)));
        // At a coordinate of 1.0 the upper index is one past the end; the address mode covers that
        // read, and its weight is then 0.
        BindLanes(B, Read1D(IVar(c)));
        for (size_t k = 0; k < n; ++k) {
            const Type lane = LaneTypeOf(sampler->tensor.elementType, k);
            // The mix is computed in float and cast back, so the result has the lane's own type.
            out.push_back(LetOf(ResultVarName(call.name, k),
                                MakeCast(lane, Mix(LaneVar(A[k], k), LaneVar(B[k], k), f))));
        }
        return std::move(out);
    }

    // The same scheme in two dimensions: four reads around the position, mixed along the first
    // dimension and then along the second.
    std::vector<Expr> Linear2D()
    {
        Need(2);
        const size_t n = Lanes();
        const std::string X = UniqueName('t'), Y = UniqueName('t'), x0 = UniqueName('t'),
                          y0 = UniqueName('t'), x1 = UniqueName('t'), y1 = UniqueName('t'),
                          fx = UniqueName('t'), fy = UniqueName('t');
        const std::vector<std::string> P = Names(n), Q = Names(n), R = Names(n), S = Names(n);
        // The factor is the extent minus one, unlike mode 1, so that 0.0 and 1.0 fall exactly on
        // the first and last elements.
        out.push_back(LetOf(X, Bin(OP_MUL, CopyOf(coords[0]), MakeCast(TypeF32(), Last(0)))));
        out.push_back(LetOf(Y, Bin(OP_MUL, CopyOf(coords[1]), MakeCast(TypeF32(), Last(1)))));
        out.push_back(LetOf(x0, MakeCast(TypeI32(), FVar(X))));
        out.push_back(LetOf(y0, MakeCast(TypeI32(), FVar(Y))));
        out.push_back(LetOf(x1, Bin(OP_ADD, IVar(x0), MakeImmI32(1))));
        out.push_back(LetOf(y1, Bin(OP_ADD, IVar(y0), MakeImmI32(1))));
        out.push_back(LetOf(fx, Bin(OP_SUB, FVar(X), MakeCast(TypeF32(), IVar(x0)))));
        out.push_back(LetOf(fy, Bin(OP_SUB, FVar(Y), MakeCast(TypeF32(), IVar(y0)))));
        // The upper indices can reach one past the end, so a sampler without an address mode reads
        // with clamping.
        const int32_t address = sampler->address == ADDRESS_NONE ? ADDRESS_CLAMP_TO_EDGE : sampler->address;
        // P and Q share the lower second index, R and S the upper one; Q and S take the upper
        // first index.
        BindLanes(P, Read2D(IVar(x0), IVar(y0), address));
        BindLanes(Q, Read2D(IVar(x1), IVar(y0), address));
        BindLanes(R, Read2D(IVar(x0), IVar(y1), address));
        BindLanes(S, Read2D(IVar(x1), IVar(y1), address));
        for (size_t k = 0; k < n; ++k) {
            const Type lane = LaneTypeOf(sampler->tensor.elementType, k);
            // With P = 0, Q = 8, R = 4, S = 12, fx = 0.5 and fy = 0.25, top is 4 and bottom is 8,
            // and the result is 4 * 0.75 + 8 * 0.25 = 5.
            Expr top = Mix(LaneVar(P[k], k), LaneVar(Q[k], k), fx);
            Expr bottom = Mix(LaneVar(R[k], k), LaneVar(S[k], k), fx);
            Expr mixed = Bin(OP_ADD, Bin(OP_MUL, std::move(top), Bin(OP_SUB, F32(1.0f), FVar(fy))),
                             Bin(OP_MUL, std::move(bottom), FVar(fy)));
            out.push_back(LetOf(ResultVarName(call.name, k), MakeCast(lane, std::move(mixed))));
        }
        return std::move(out);
    }

    SamplerCall& call;
    const SamplerElem* sampler = nullptr;
    std::vector<IRElem*> coords;
    std::vector<Expr> out;
};

} // namespace

std::vector<Expr> LowerSamplerCall(Expr statement)
{
    // The statement is a parameter and so outlives the lowering object, which keeps a reference to
    // it and pointers into its tree.
    return CSamplerLowering(*static_cast<SamplerCall*>(statement.get())).Lower();
}

} // namespace kfl_internal
