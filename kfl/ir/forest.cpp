/*
 * Keeps node links, element back links and the live-node count in step while trees are built,
 * edited, cloned and destroyed. Whether a link leads to a sibling or to the parent is decided by
 * looking back from the neighbour, so those tests must run before any link changes. DestroyNode
 * leaves the top node allocated, and EraseNode and the Expr destructor delete it themselves.
 * Outside a tree an Expr owns the root: Release gives it up for AppendChild, and DetachChildren
 * turns children back into handles.
 */
#include "kfl/ir/forest.h"

#include "kfl/ir/ir_elem.h"

namespace kfl_forest {

std::atomic<int32_t> g_node_alloc_count{0};

// Walks right to the last sibling, whose next is the parent, so the cost grows with the siblings
// that follow. A root gives null.
Node* Node::Parent() const
{
    const Node* n = this;
    while (Node* s = n->NextSibling())
        n = s;
    return n->next;
}

Node* NewNode(kfl_internal::IRElem* elem)
{
    Node* node = new Node(elem);
    g_node_alloc_count.fetch_add(1, std::memory_order_relaxed);
    if (elem) elem->node = node;
    return node;
}

Node* NodeOf(kfl_internal::IRElem* elem)
{
    if (!elem->node) NewNode(elem);
    return elem->node;
}

// The child must be a root, since its links are overwritten without telling its old neighbours.
void AppendChild(Node* parent, Node* child)
{
    if (!parent->HasChildren()) {
        parent->firstChild = child;
        child->prev = parent;
    } else {
        parent->lastChild->next = child;
        child->prev = parent->lastChild;
    }
    child->next = parent;
    parent->lastChild = child;
}

namespace {

// Takes the node out of its parent's child list; the node becomes a root. Returns what followed it.
Node* Unlink(Node* node)
{
    Node* const prev = node->prev;
    Node* const next = node->next;
    const bool prevIsSibling = prev && prev->next == node;
    const bool nextIsSibling = next && next->prev == node;
    Node* after = next;
    // An only child has the parent on both sides, so firstChild and lastChild are set back to the
    // parent itself, which is the childless form HasChildren tests for.
    if (prevIsSibling)
        prev->next = next;
    else if (prev)
        prev->firstChild = nextIsSibling ? next : prev;
    if (nextIsSibling)
        next->prev = prev;
    else if (next)
        next->lastChild = prevIsSibling ? prev : next;
    node->prev = node->next = nullptr;
    return after;
}

void FreeLeaf(Node* node)
{
    delete node->elem;
    delete node;
    g_node_alloc_count.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

void ReplaceNode(Node* node, Node* rep)
{
    Node* const prev = node->prev;
    Node* const next = node->next;
    const bool prevIsSibling = prev && prev->next == node;
    const bool nextIsSibling = next && next->prev == node;
    rep->prev = prev;
    rep->next = next;
    if (prevIsSibling)
        prev->next = rep;
    else if (prev)
        prev->firstChild = rep;
    if (nextIsSibling)
        next->prev = rep;
    else if (next)
        next->lastChild = rep;
    node->prev = node->next = nullptr;
}

Node* EraseNode(Node* node)
{
    // Unlinking comes first because DestroyNode leaves the top node's neighbours alone; they would
    // keep pointing at freed memory.
    Node* const after = Unlink(node);
    DestroyNode(node);
    delete node;
    return after;
}

void DestroyNode(Node* node)
{
    g_node_alloc_count.fetch_sub(1, std::memory_order_relaxed);
    // Down to a leaf, free it, back to its parent; every edge is walked down once and up once.
    Node* cur = node;
    for (;;) {
        while (cur->HasChildren())
            cur = cur->firstChild;
        if (cur == node) break;
        Node* const parent = cur->prev; // a leaf reached by first-child links is a first child
        // The next sibling now becomes the first child, so the next descent from the parent finds
        // it. The parent had to be read before this call clears prev.
        Unlink(cur);
        FreeLeaf(cur);
        cur = parent;
    }
    delete node->elem;
    // The node outlives this call, so it must not keep a pointer to the deleted element.
    node->elem = nullptr;
}

Node* CloneTree(const Node* node)
{
    Node* const root = NewNode(node->elem->Clone().release());
    // The copies of the nodes on the path from the root to the current one.
    std::vector<Node*> copies{root};
    const Node* cur = node;
    for (;;) {
        if (cur->HasChildren()) {
            cur = cur->firstChild;
        } else {
            // Up until a next sibling appears; the walk ends back at the root.
            while (cur != node && !cur->NextSibling()) {
                // Without a next sibling, next is the parent. The loop tests for the start node
                // first, so cloning a subtree never strays into that node's own siblings.
                cur = cur->next;
                copies.pop_back();
            }
            if (cur == node) break;
            cur = cur->next;
            // Drops the copy of the node just left, so that copies.back() is the copy of the new
            // node's parent.
            copies.pop_back();
        }
        Node* const copy = NewNode(cur->elem->Clone().release());
        AppendChild(copies.back(), copy);
        copies.push_back(copy);
    }
    return root;
}

size_t ChildCount(const Node* node)
{
    size_t n = 0;
    // The HasChildren test is needed because a childless node is its own firstChild; without it
    // the loop would count the node and its following siblings.
    for (const Node* c = node->HasChildren() ? node->firstChild : nullptr; c; c = c->NextSibling())
        ++n;
    return n;
}

Node* ChildAt(const Node* node, size_t i)
{
    for (Node* c = node->HasChildren() ? node->firstChild : nullptr; c; c = c->NextSibling())
        if (i-- == 0) return c;
    return nullptr;
}

std::vector<Node*> Children(const Node* node)
{
    std::vector<Node*> out;
    for (Node* c = node->HasChildren() ? node->firstChild : nullptr; c; c = c->NextSibling())
        out.push_back(c);
    return out;
}

std::vector<kfl_internal::Expr> DetachChildren(kfl_internal::IRElem* elem)
{
    std::vector<kfl_internal::Expr> out;
    if (!elem->node) return out;
    // Loops over a snapshot, since Unlink clears the next link that a direct walk would follow.
    for (Node* c : Children(elem->node)) {
        Unlink(c);
        kfl_internal::Expr e;
        e.elem = c->elem;
        e.node = c;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace kfl_forest

namespace kfl_internal {

// The element must not be null, as NodeOf reads it at once.
Expr::Expr(IRElem* elem) : elem(elem), node(kfl_forest::NodeOf(elem)) {}

Expr& Expr::operator=(Expr&& o) noexcept
{
    if (this != &o) {
        // Takes over the present tree and destroys it at the end of this block, once the new one
        // is in place.
        Expr old(std::move(*this));
        elem = o.elem;
        node = o.node;
        o.elem = nullptr;
        o.node = nullptr;
    }
    return *this;
}

Expr::~Expr()
{
    if (node) {
        kfl_forest::DestroyNode(node);
        delete node;
    }
}

Expr Expr::Clone() const
{
    Expr out;
    if (!node) return out;
    kfl_forest::Node* root = kfl_forest::CloneTree(node);
    out.elem = root->elem;
    out.node = root;
    return out;
}

kfl_forest::Node* Expr::Release()
{
    kfl_forest::Node* n = node;
    elem = nullptr;
    node = nullptr;
    return n;
}

} // namespace kfl_internal
