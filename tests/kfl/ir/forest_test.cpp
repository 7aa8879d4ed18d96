/*
 * Checks the node tree beneath IR expressions: its links, erasing, cloning and detaching, followed
 * by unique names and the basic type helpers. Tests that build trees take a TLive first, do their
 * work in an inner block and call ExpectBack after it. The block matters because the handles must
 * be destroyed before the allocation counters are compared.
 */
#include "kfl/ir/errors.h"
#include "kfl/ir/forest.h"
#include "kfl/ir/ir_elem.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kfl_internal;
using kfl_forest::Node;
using kfl_test::IRText;

namespace {

Expr Var(const char* name, Type type = TypeI32())
{
    return MakeVariable(type, name);
}

// Records both counters when it is constructed and later expects the same values, not zero, so
// objects that were already alive elsewhere do not disturb a test. Declare it before the first
// expression is built.
struct TLive
{
    int32_t nodes = kfl_forest::g_node_alloc_count.load();
    int32_t elems = g_irelem_alloc_count.load();

    void ExpectBack() const
    {
        EXPECT_EQ(kfl_forest::g_node_alloc_count.load(), nodes);
        EXPECT_EQ(g_irelem_alloc_count.load(), elems);
    }
};

} // namespace

TEST(KflForest, LinksOfAChildAndItsErasure)
{
    TLive live;
    {
        Expr parent(new VectorElem());
        Node* p = parent.node;
        EXPECT_TRUE(p->IsRoot());
        // A node without children points to itself at both ends, not to null.
        EXPECT_EQ(p->firstChild, p);
        EXPECT_EQ(p->lastChild, p);

        parent->AddChild(Var("a"));
        Node* a = p->firstChild;
        EXPECT_EQ(p->lastChild, a);
        // Siblings form a ring closed by the parent: the first child's prev and the last child's
        // next are the parent. A loop over siblings therefore ends at the parent and finds no
        // null.
        EXPECT_EQ(a->prev, p);
        EXPECT_EQ(a->next, p);
        EXPECT_EQ(a->Parent(), p);
        EXPECT_EQ(a->elem->node, a);

        parent->AddChild(Var("b"));
        parent->AddChild(Var("c"));
        Node* b = kfl_forest::ChildAt(p, 1);
        Node* c = kfl_forest::ChildAt(p, 2);
        EXPECT_EQ(c->Parent(), p);
        // Erasing a middle child yields its next sibling, the last child the parent.
        EXPECT_EQ(kfl_forest::EraseNode(b), c);
        EXPECT_EQ(IRText(parent), "[(var i32 a) (var i32 c)]");
        EXPECT_EQ(kfl_forest::EraseNode(c), p);
        EXPECT_EQ(kfl_forest::EraseNode(a), p);
        // With the last child gone the node is back to pointing at itself.
        EXPECT_EQ(p->firstChild, p);
        EXPECT_EQ(p->lastChild, p);
        EXPECT_EQ(kfl_forest::ChildCount(p), 0u);
    }
    live.ExpectBack();
}

TEST(KflForest, DeepChainsAndLongListsDestroyAndCloneWithoutRecursion)
{
    TLive live;
    {
        Expr chain = Var("leaf");
        // The chain is moved into each new element. Copying it would clone the whole tree on every
        // round, since copying an Expr is a deep copy.
        for (int i = 0; i < 10000; ++i)
            chain = Expr(new SpreadElem(std::move(chain)));
        std::vector<Expr> items;
        for (int i = 0; i < 100000; ++i)
            items.push_back(MakeImmI32(i));
        Expr list(new ExprVector(std::move(items)));
        // 10000 spreads plus the leaf, and 100000 immediates plus their list.
        EXPECT_EQ(kfl_forest::g_node_alloc_count.load() - live.nodes, 10001 + 100001);

        Expr chainCopy = chain.Clone();
        Expr listCopy = list.Clone();
        EXPECT_EQ(kfl_forest::g_node_alloc_count.load() - live.nodes, 2 * (10001 + 100001));
        EXPECT_EQ(g_irelem_alloc_count.load() - live.elems, 2 * (10001 + 100001));

        const IRElem* e = chainCopy.get();
        int depth = 0;
        // Walks down with a loop, because a recursive helper such as IRText would need one stack
        // frame for each of the 10000 levels. Each copied node must also lead back to its own
        // element.
        while (e->Kind() == ELEM_SPREAD) {
            EXPECT_EQ(e->node->elem, e);
            e = e->Child(0);
            ++depth;
        }
        EXPECT_EQ(depth, 10000);
        EXPECT_EQ(static_cast<const Variable*>(e)->name, "leaf");
        // An ASSERT, because the next line reads the child at index 99999.
        ASSERT_EQ(listCopy->ChildCount(), 100000u);
        EXPECT_EQ(static_cast<const ImmElem*>(listCopy->Child(99999))->AsInt(), 99999);
        EXPECT_EQ(listCopy->Kind(), ELEM_VECTOR);
    }
    live.ExpectBack();
}

TEST(KflForest, CloneIsIndependentOfItsSource)
{
    TLive live;
    {
        std::vector<Expr> args;
        args.push_back(Var("x", TypeF32()));
        args.push_back(MakeImmF32(0.5f));
        Expr source = MakeBinOp(OP_ADD, Expr(new Call(TypeF32(), Call::ABS, std::move(args))), Var("y"));
        const std::string text = IRText(source);
        EXPECT_EQ(text,
                  "(binop f32 + (call f32 abs [(var f32 x) (imm f32 0.5)]) (call f32 cast [(var i32 y)]))");

        Expr copy = source;
        EXPECT_EQ(IRText(copy), text);
        EXPECT_NE(copy.get(), source.get());
        EXPECT_NE(copy->Child(0), source->Child(0));
        EXPECT_TRUE(copy.node->IsRoot());
        // The path runs from the addition to the abs call, to its argument list, to the variable
        // x. Changing a leaf this deep shows that the copy shares no level with the source.
        static_cast<Variable*>(copy->Child(0)->Child(0)->Child(0))->name = "changed";
        EXPECT_EQ(IRText(source), text);
        copy = Expr();
        EXPECT_EQ(IRText(source), text);
        // An element without a node is wrapped; an empty handle copies as empty.
        EXPECT_TRUE(Expr().Clone().Empty());
    }
    live.ExpectBack();
}

TEST(KflForest, DetachChildrenHandsOverEveryChild)
{
    TLive live;
    {
        std::vector<Expr> stmts;
        stmts.push_back(MakeLet("a", MakeImmI32(1)));
        stmts.push_back(Var("a"));
        Expr body(new BodyElem(std::move(stmts)));
        // A body has a single child, the list of its statements, so the first call yields one
        // handle and only the second call yields the two statements, in their order.
        std::vector<Expr> lists = kfl_forest::DetachChildren(body.get());
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(body->ChildCount(), 0u);
        EXPECT_TRUE(lists[0].node->IsRoot());
        std::vector<Expr> inner = kfl_forest::DetachChildren(lists[0].get());
        ASSERT_EQ(inner.size(), 2u);
        EXPECT_EQ(IRText(inner[0]), "(let a (imm i32 1))");
        EXPECT_EQ(IRText(inner[1]), "(var i32 a)");
    }
    live.ExpectBack();
}

TEST(KflUniqueName, CountsPerCharacterAndThreadFromZero)
{
    // The counters may have been advanced by earlier tests on this thread, so they are reset
    // before names are compared.
    ResetUniqueName();
    EXPECT_EQ(UniqueName('r'), "r0");
    EXPECT_EQ(UniqueName('t'), "t0");
    EXPECT_EQ(UniqueName('t'), "t1");
    EXPECT_EQ(UniqueName('r'), "r1");
    std::string other;
    // Joined before the result is read. The new thread starts at r0 and does not advance this
    // thread's counter, which goes on with r2.
    std::thread([&] { other = UniqueName('r'); }).join();
    EXPECT_EQ(other, "r0");
    EXPECT_EQ(UniqueName('r'), "r2");
    ResetUniqueName();
    EXPECT_EQ(UniqueName('r'), "r0");
}

TEST(KflType, EqualityLanesAndElements)
{
    EXPECT_EQ(Type(Lane{0, 32}).kind, TYPE_INT);
    EXPECT_EQ(Type(Lane{0, 32}), TypeI32());
    EXPECT_NE(TypeU16(), TypeU32());
    // A lane kind without a matching type gives a void type and no error.
    EXPECT_EQ(Type(Lane{5, 8}).kind, TYPE_VOID);
    EXPECT_EQ(Type::ElementAt(TypeF32V3(), 2), TypeF32());
    // A scalar ignores the index and returns itself, while a tuple checks it: three lanes allow 0
    // to 2.
    EXPECT_EQ(Type::ElementAt(TypeU8(), 7), TypeU8());
    EXPECT_THROW(Type::ElementAt(TypeF32V3(), 3), kfl_internal::Error);
    EXPECT_EQ(TypeDisplayName(TypeU8V4()), "u8v4");
    // Not every tuple has a display name of its own, so this name cannot tell tuple types apart.
    EXPECT_EQ(TypeDisplayName(TypeF32V4()), "tuple");
    EXPECT_EQ(TypeDisplayName(TypeU16()), "u16");
    EXPECT_EQ(ExtentName("img", 1), "extent.img.1");
}
