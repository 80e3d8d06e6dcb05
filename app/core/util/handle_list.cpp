/*
 * Keeps 32-bit handles in a doubly linked list whose nodes are carved from malloc'd blocks and
 * recycled through a free list. The insert methods take a node from NewNode, then link the
 * neighbours and ends; RemoveAt returns the node to the free list, and memory goes back only in
 * RemoveAll. One cursor, stored in the list, serves Next, so two walks over the same list disturb
 * each other. The free functions wrap this for callers that may hold a null list.
 */
#include "handle_list.h"

#include <cstdlib>
#include <new>

namespace app {

namespace {
// The cursor value that means "past the last node".
AHandleList::Node* const kPastLast = reinterpret_cast<AHandleList::Node*>(~uintptr_t{0});
}  // namespace

// A size of 0 becomes 1, because NewNode relies on a new block yielding at least one node.
AHandleList::AHandleList(uint16_t blockSize) : blockSize_(blockSize ? blockSize : 1) {}

AHandleList::~AHandleList() { RemoveAll(); }

AHandleList::Node* AHandleList::NewNode(Node* prev, Node* next, uint32_t handle) {
    if (!free_) {
        // A block header followed by blockSize_ nodes, all put on the free list.
        void* raw = std::malloc(sizeof(Block) + sizeof(Node) * blockSize_);
        if (!raw) throw std::bad_alloc();
        auto* block = static_cast<Block*>(raw);
        block->next = blocks_;
        blocks_ = block;
        Node* nodes = reinterpret_cast<Node*>(block + 1);
        // Pushing from the last node down leaves nodes[0] on top, so nodes are handed out in
        // address order.
        for (int i = blockSize_ - 1; i >= 0; --i) {
            nodes[i].next = free_;
            free_ = &nodes[i];
        }
    }
    Node* node = free_;
    free_ = free_->next;
    node->prev = prev;
    node->next = next;
    node->handle = handle;
    ++count_;
    return node;
}

AHandleList::Node* AHandleList::AddHead(uint32_t handle) {
    Node* node = NewNode(nullptr, head_, handle);
    if (head_) head_->prev = node;
    else tail_ = node;
    head_ = node;
    return node;
}

AHandleList::Node* AHandleList::AddTail(uint32_t handle) {
    Node* node = NewNode(tail_, nullptr, handle);
    if (tail_) tail_->next = node;
    else head_ = node;
    tail_ = node;
    return node;
}

AHandleList::Node* AHandleList::InsertBefore(Node* position, uint32_t handle) {
    if (!position) return AddHead(handle);
    Node* node = NewNode(position->prev, position, handle);
    if (position->prev) position->prev->next = node;
    else head_ = node;
    position->prev = node;
    return node;
}

AHandleList::Node* AHandleList::InsertAfter(Node* position, uint32_t handle) {
    if (!position) return AddTail(handle);
    Node* node = NewNode(position, position->next, handle);
    if (position->next) position->next->prev = node;
    else tail_ = node;
    position->next = node;
    return node;
}

void AHandleList::RemoveAt(Node* node) {
    if (!node) return;
    // Moves the cursor off the node while its next link still belongs to the list, so a caller may
    // remove handles during a walk without skipping the following one.
    if (cursor_ == node) cursor_ = node->next ? node->next : kPastLast;
    if (node->prev) node->prev->next = node->next;
    else head_ = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail_ = node->prev;
    node->next = free_;
    free_ = node;
    --count_;
}

AHandleList::Node* AHandleList::Find(uint32_t handle, Node* startAfter) const {
    for (Node* n = startAfter ? startAfter->next : head_; n; n = n->next)
        if (n->handle == handle) return n;
    return nullptr;
}

AHandleList::Node* AHandleList::FindIndex(uint32_t index) const {
    if (index >= count_) return nullptr;
    Node* n = head_;
    while (index--) n = n->next;
    return n;
}

// Every Node pointer handed out earlier is invalid after this, since the nodes live inside the
// freed blocks.
void AHandleList::RemoveAll() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
    head_ = tail_ = free_ = cursor_ = nullptr;
    count_ = 0;
}

uint32_t AHandleList::Next() {
    // The end is reported once, then the cursor rewinds itself: a list of 5 and 7 yields 5, 7, 0,
    // 5. A stored handle of 0 looks the same as the end.
    if (cursor_ == kPastLast) {
        cursor_ = nullptr;
        return 0;
    }
    if (!cursor_) {
        if (!head_) return 0;
        cursor_ = head_;
    }
    const uint32_t handle = cursor_->handle;
    cursor_ = cursor_->next ? cursor_->next : kPastLast;
    return handle;
}

AHandleList* HandleListCreate(uint32_t blockSize) {
    return new (std::nothrow) AHandleList(static_cast<uint16_t>(blockSize));
}

void HandleListDestroy(AHandleList* list) { delete list; }

AHandleList::Node* HandleListAddTail(AHandleList* list, uint32_t handle) {
    // Keeps the exception from crossing the C-callable interface; NewNode throws before any link
    // changes, so the list stays intact.
    try {
        return list ? list->AddTail(handle) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int HandleListContains(AHandleList* list, uint32_t handle) { return list && list->Find(handle) ? 1 : 0; }

uint16_t HandleListCount(AHandleList* list) { return list ? static_cast<uint16_t>(list->Count()) : 0; }

void HandleListRemove(AHandleList* list, uint32_t handle) {
    // Removes the first match only; an absent handle gives null, which RemoveAt ignores.
    if (list) list->RemoveAt(list->Find(handle));
}

void HandleListRewind(AHandleList* list) {
    if (list) list->Rewind();
}

uint32_t HandleListNext(AHandleList* list) { return list ? list->Next() : 0; }

}  // namespace app
