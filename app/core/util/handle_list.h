// A doubly linked list of 32-bit handles with a built-in iteration cursor,
// and the C-callable interface the whole program uses on it.
#pragma once

#include <cstdint>

namespace app {

class AHandleList {
public:
    struct Node {
        Node* next;
        Node* prev;
        uint32_t handle;
    };

    explicit AHandleList(uint16_t blockSize = 10);
    ~AHandleList();
    AHandleList(const AHandleList&) = delete;
    AHandleList& operator=(const AHandleList&) = delete;

    Node* AddHead(uint32_t handle);
    Node* AddTail(uint32_t handle);
    Node* InsertBefore(Node* position, uint32_t handle);  // null: AddHead
    Node* InsertAfter(Node* position, uint32_t handle);   // null: AddTail
    void RemoveAt(Node* node);
    Node* Find(uint32_t handle, Node* startAfter = nullptr) const;
    Node* FindIndex(uint32_t index) const;
    void RemoveAll();

    Node* Head() const { return head_; }
    Node* Tail() const { return tail_; }
    uint32_t Count() const { return count_; }

    // The cursor: rewound (before the first node), past the last, or the
    // next node to return.
    void Rewind() { cursor_ = nullptr; }
    uint32_t Next();

private:
    Node* NewNode(Node* prev, Node* next, uint32_t handle);

    struct Block {
        Block* next;
    };
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t count_ = 0;
    Node* free_ = nullptr;
    Block* blocks_ = nullptr;
    uint16_t blockSize_;
    Node* cursor_ = nullptr;
};

AHandleList* HandleListCreate(uint32_t blockSize);  // taken as 16 bits
void HandleListDestroy(AHandleList* list);
AHandleList::Node* HandleListAddTail(AHandleList* list, uint32_t handle);
int HandleListContains(AHandleList* list, uint32_t handle);
uint16_t HandleListCount(AHandleList* list);
void HandleListRemove(AHandleList* list, uint32_t handle);
void HandleListRewind(AHandleList* list);
uint32_t HandleListNext(AHandleList* list);

}  // namespace app
