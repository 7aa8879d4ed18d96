// The node forest that owns every IR element, and the owning handles of expression trees.
//
// A node links to its neighbours through four pointers, the parent threaded through the sibling links:
// prev is the previous sibling or, for a first child, the parent; next is the next sibling or, for a last
// child, the parent; a root has neither. A node without children has itself as first and last child.
// Elements never own each other: ownership runs only through nodes.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace kfl_internal {
class IRElem;
class Expr;
} // namespace kfl_internal

namespace kfl_forest {

struct Node
{
    explicit Node(kfl_internal::IRElem* elem) : firstChild(this), lastChild(this), elem(elem) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool IsRoot() const { return prev == nullptr && next == nullptr; }
    bool HasChildren() const { return firstChild != this; }
    // Null when the neighbour is the parent (or there is none).
    Node* NextSibling() const { return next != nullptr && next->prev == this ? next : nullptr; }
    Node* PrevSibling() const { return prev != nullptr && prev->next == this ? prev : nullptr; }
    Node* Parent() const;

    Node* prev = nullptr;
    Node* firstChild;
    Node* lastChild;
    Node* next = nullptr;
    kfl_internal::IRElem* elem;
};

// Nodes alive; atomics so that counting stays exact whichever thread compiles.
extern std::atomic<int32_t> g_node_alloc_count;

// A new root node owning the element, counted; sets the element's back link.
Node* NewNode(kfl_internal::IRElem* elem);
// The element's node, created as a root first when it has none.
Node* NodeOf(kfl_internal::IRElem* elem);
// Appends a root node as the parent's last child.
void AppendChild(Node* parent, Node* child);
// Unlinks the node, destroys its subtree and element and frees it; returns the position that followed it
// among the parent's children: its next sibling, or the parent when it was the last child.
Node* EraseNode(Node* node);
// Destroys the node's descendants, children before parents, and its element, uncounting the node and every
// descendant; frees every descendant but not the node itself. Iterative, so depth costs no stack.
void DestroyNode(Node* node);
// Puts the root node rep where node stands among its parent's children and makes node a root, which the
// caller then owns.
void ReplaceNode(Node* node, Node* rep);
// A new root whose subtree has the node's shape, every element a Clone of the source's; back links set.
// Iterative in pre-order.
Node* CloneTree(const Node* node);

size_t ChildCount(const Node* node);
// Null past the last child.
Node* ChildAt(const Node* node, size_t i);
std::vector<Node*> Children(const Node* node);

// The element's children as owning handles, in order; the element's node keeps none.
std::vector<kfl_internal::Expr> DetachChildren(kfl_internal::IRElem* elem);

} // namespace kfl_forest

namespace kfl_internal {

// Owns one expression tree through its root node. Moving empties the source; a copy is a deep copy.
class Expr
{
public:
    Expr() = default;
    // Wraps the element, taking its node (made when missing). The element must not have a parent.
    explicit Expr(IRElem* elem);
    Expr(Expr&& o) noexcept : elem(o.elem), node(o.node) { o.elem = nullptr, o.node = nullptr; }
    Expr& operator=(Expr&& o) noexcept;
    Expr(const Expr& o) : Expr(o.Clone()) {}
    Expr& operator=(const Expr& o) { return *this = o.Clone(); }
    ~Expr();

    bool Empty() const { return node == nullptr; }
    explicit operator bool() const { return node != nullptr; }
    IRElem* operator->() const { return elem; }
    IRElem* get() const { return elem; }
    Expr Clone() const;
    // Gives up the tree: the root node, which the caller now owns; the handle is empty.
    kfl_forest::Node* Release();

    IRElem* elem = nullptr;
    kfl_forest::Node* node = nullptr;
};

// A handle typed to one element class; converts to Expr by moving.
template <class T> class ExprT
{
public:
    ExprT() = default;
    explicit ExprT(T* elem) : expr(elem) {}
    // The caller vouches that the handle holds a T.
    explicit ExprT(Expr&& e) : expr(std::move(e)) {}

    T* operator->() const { return static_cast<T*>(expr.elem); }
    T* get() const { return static_cast<T*>(expr.elem); }
    bool Empty() const { return expr.Empty(); }
    ExprT Clone() const { return ExprT(expr.Clone()); }
    operator Expr() && { return std::move(expr); }

    Expr expr;
};

} // namespace kfl_internal
