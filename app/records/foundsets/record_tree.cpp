/*
 * Keeps records in a height-balanced tree for lookup by id and in a linked list for display order;
 * each node belongs to both. The tree routines take the address of the link to a subtree, so a
 * rotation can put another node on top without knowing the parent. Insert and delete answer
 * whether the subtree's height changed, and each level uses that answer to adjust its own balance
 * on the way back up. The RecordTree functions own the nodes and keep the tree, the list and the
 * count in step.
 */
#include "record_tree.h"

#include <algorithm>
#include <cstring>

namespace foundsets {

RecordTreeNode* TreeSearch(RecordTreeNode* root, TreeCompare compare, const void* key, void* context) {
    while (root) {
        const int c = compare(key, root, context);
        if (c == 0) return root;
        root = c < 0 ? root->left : root->right;
    }
    return nullptr;
}

// Needs a right child. The subtree between q and r changes sides, which keeps the key order; the
// balance fields are left to the caller.
void TreeRotateLeft(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    RecordTreeNode* r = q->right;
    q->right = r->left;
    r->left = q;
    *link = r;
}

void TreeRotateRight(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    RecordTreeNode* l = q->left;
    q->left = l->right;
    l->right = q;
    *link = l;
}

int TreeBalanceLeft(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    RecordTreeNode* l = q->left;
    if (l->balance == kLeftHigher) {
        TreeRotateRight(link);
        q->balance = kEven;
        l->balance = kEven;
        return 1;
    }
    // Here the subtree stays as high as it was before the deletion, so the answer 0 stops the
    // rebalancing further up.
    if (l->balance == kEven) {  // only while deleting
        TreeRotateRight(link);
        q->balance = kLeftHigher;
        l->balance = kRightHigher;
        return 0;
    }
    // l leans right, so a single rotation would only move the excess height across. Its right
    // child r is lifted above both l and q instead, and r's two subtrees are shared out between
    // them.
    RecordTreeNode* r = l->right;
    TreeRotateLeft(&q->left);
    TreeRotateRight(link);
    // Example: q's right side and l's left side have height 1, r's left subtree 1 and its right
    // subtree 0. l receives the 1 and is even; q receives the 0 against its own 1 and becomes
    // right higher.
    q->balance = r->balance == kLeftHigher ? kRightHigher : kEven;
    l->balance = r->balance == kRightHigher ? kLeftHigher : kEven;
    r->balance = kEven;
    return 1;
}

int TreeBalanceRight(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    RecordTreeNode* r = q->right;
    if (r->balance == kRightHigher) {
        TreeRotateLeft(link);
        q->balance = kEven;
        r->balance = kEven;
        return 1;
    }
    if (r->balance == kEven) {
        TreeRotateLeft(link);
        q->balance = kRightHigher;
        r->balance = kLeftHigher;
        return 0;
    }
    // The mirror image of the double rotation in TreeBalanceLeft: the left child of r ends on top.
    RecordTreeNode* l = r->left;
    TreeRotateRight(&q->right);
    TreeRotateLeft(link);
    q->balance = l->balance == kRightHigher ? kLeftHigher : kEven;
    r->balance = l->balance == kLeftHigher ? kRightHigher : kEven;
    l->balance = kEven;
    return 1;
}

int TreeInsert(RecordTreeNode** link, RecordTreeNode* node, TreeCompare compare, const void* key, void* context,
               bool* inserted) {
    RecordTreeNode* q = *link;
    if (!q) {
        // The links and balance are reset because RecordTreeUpdate inserts a node again that still
        // carries those of its former place.
        node->left = node->right = nullptr;
        node->balance = kEven;
        *link = node;
        if (inserted) *inserted = true;
        return 1;
    }
    const int c = compare(key, q, context);
    if (c == 0) {
        if (inserted) *inserted = false;
        return 0;
    }
    if (c < 0) {
        // An answer of 0 covers both a duplicate key and a side that did not grow; in either case
        // the balances from here up stay valid.
        if (!TreeInsert(&q->left, node, compare, key, context, inserted)) return 0;
        switch (q->balance) {
            case kRightHigher: q->balance = kEven; return 0;
            case kEven: q->balance = kLeftHigher; return 1;
            // The rotation brings the subtree back to its height before the insertion, hence 0.
            // Inserting 30, 20, 10 leaves 30 left higher after 20; adding 10 makes it too high on
            // the left, and 20 moves to the top.
            default: TreeBalanceLeft(link); return 0;
        }
    }
    if (!TreeInsert(&q->right, node, compare, key, context, inserted)) return 0;
    switch (q->balance) {
        case kLeftHigher: q->balance = kEven; return 0;
        case kEven: q->balance = kRightHigher; return 1;
        default: TreeBalanceRight(link); return 0;
    }
}

namespace {

// The left side of the node at *link shrank; 1 when the subtree did.
int LeftShrank(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    // Losing height on the higher side lowers the whole subtree. From even, the right side still
    // holds the height, so nothing changes above.
    switch (q->balance) {
        case kLeftHigher: q->balance = kEven; return 1;
        case kEven: q->balance = kRightHigher; return 0;
        default: return TreeBalanceRight(link);
    }
}

int RightShrank(RecordTreeNode** link) {
    RecordTreeNode* q = *link;
    switch (q->balance) {
        case kRightHigher: q->balance = kEven; return 1;
        case kEven: q->balance = kLeftHigher; return 0;
        default: return TreeBalanceLeft(link);
    }
}

// Unlinks the rightmost node of the subtree at *link into *out.
int TakeRightmost(RecordTreeNode** link, RecordTreeNode** out) {
    RecordTreeNode* q = *link;
    // The rightmost node has no right child, so its left subtree can simply take its place.
    if (!q->right) {
        *out = q;
        *link = q->left;
        return 1;
    }
    return TakeRightmost(&q->right, out) ? RightShrank(link) : 0;
}

}  // namespace

int TreeDelete(RecordTreeNode** link, TreeCompare compare, const void* key, void* context, RecordTreeNode** removed) {
    RecordTreeNode* q = *link;
    if (!q) {
        if (removed) *removed = nullptr;
        return 0;
    }
    const int c = compare(key, q, context);
    if (c < 0) return TreeDelete(&q->left, compare, key, context, removed) ? LeftShrank(link) : 0;
    if (c > 0) return TreeDelete(&q->right, compare, key, context, removed) ? RightShrank(link) : 0;
    if (removed) *removed = q;
    // With at most one child, that child (or null) moves up and the subtree is one level lower.
    // The removed node keeps its old child pointers.
    if (!q->left || !q->right) {
        *link = q->left ? q->left : q->right;
        return 1;
    }
    // Two children: the rightmost node of the left subtree takes q's place.
    RecordTreeNode* heir = nullptr;
    // This may rotate the left subtree or empty it, so q->left must be read only afterwards.
    // Deleting 20 from 10, 20, 30 takes 10 as heir, leaves the left side null and ends with 10 on
    // top, right higher.
    const int shrank = TakeRightmost(&q->left, &heir);
    heir->left = q->left;
    heir->right = q->right;
    // The heir starts with q's balance, which describes the heights before the left side shrank;
    // LeftShrank then corrects it.
    heir->balance = q->balance;
    *link = heir;
    return shrank ? LeftShrank(link) : 0;
}

// The node comes last and is not read after the call, so the routine may free it.
int TreeVisit(RecordTreeNode* root, int (*routine)(RecordTreeNode*, void*), void* argument) {
    if (!root) return 0;
    if (const int r = TreeVisit(root->right, routine, argument)) return r;
    if (const int r = TreeVisit(root->left, routine, argument)) return r;
    return routine(root, argument);
}

int CompareIds(const std::string& a, const std::string& b) {
    // Comparing as numbers matters: on a little-endian machine 256 is stored as 00 01 00 00 and
    // would sort before 255 byte by byte.
    if (a.size() == 4 && b.size() == 4) {
        uint32_t x = 0, y = 0;
        std::memcpy(&x, a.data(), 4);
        std::memcpy(&y, b.data(), 4);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareRecordIds(const void* key, const RecordTreeNode* node, void*) {
    return CompareIds(*static_cast<const std::string*>(key), node->recordId);
}

RecordTreeNode* RecordTreeFind(RecordTree* tree, const std::string& recordId) {
    return tree ? TreeSearch(tree->root, &CompareRecordIds, &recordId, nullptr) : nullptr;
}

RecordTreeNode* RecordTreeAdd(RecordTree* tree, const std::string& id, const uint8_t* image, uint32_t size, uint32_t rowSlot,
                              uint8_t status) {
    if (!tree || !image) return nullptr;
    // A known record keeps its place in the list and its status; only the image and the row slot
    // are replaced.
    if (RecordTreeNode* known = RecordTreeFind(tree, id)) {
        known->image.assign(image, image + size);
        known->rowSlot = rowSlot;
        return known;
    }
    auto* node = new RecordTreeNode;
    node->image.assign(image, image + size);
    node->rowSlot = rowSlot;
    node->recordId = id;
    node->status = status ? status : 1;
    bool inserted = false;
    TreeInsert(&tree->root, node, &CompareRecordIds, &id, nullptr, &inserted);
    node->previous = tree->last;
    if (tree->last) tree->last->next = node;
    else tree->first = node;
    tree->last = node;
    ++tree->count;
    return node;
}

bool RecordTreeRemove(RecordTree* tree, const std::string& recordId) {
    if (!tree) return false;
    RecordTreeNode* node = nullptr;
    // TreeDelete only unlinks from the tree, so the list neighbours, or the head's ends, are
    // joined before the node is freed.
    TreeDelete(&tree->root, &CompareRecordIds, &recordId, nullptr, &node);
    if (!node) return false;
    (node->previous ? node->previous->next : tree->first) = node->next;
    (node->next ? node->next->previous : tree->last) = node->previous;
    --tree->count;
    delete node;
    return true;
}

bool RecordTreeUpdate(RecordTree* tree, const std::string& oldId, const std::string& id, const uint8_t* image, uint32_t size) {
    if (!tree) return false;
    RecordTreeNode* node = nullptr;
    // The node leaves the tree under its old id before the key changes, since its position depends
    // on that key. The list links are not touched, so it keeps its display place.
    TreeDelete(&tree->root, &CompareRecordIds, &oldId, nullptr, &node);
    if (!node) return false;
    node->image.assign(image, image + size);
    node->recordId = id;
    bool inserted = false;
    TreeInsert(&tree->root, node, &CompareRecordIds, &id, nullptr, &inserted);
    if (!inserted) {  // another node knows the new id: this one goes
        (node->previous ? node->previous->next : tree->first) = node->next;
        (node->next ? node->next->previous : tree->last) = node->previous;
        --tree->count;
        delete node;
    }
    return true;
}

void RecordTreeClear(RecordTree* tree) {
    if (!tree) return;
    // Walking the list reaches every node without recursion; next is saved before the delete.
    for (RecordTreeNode* n = tree->first; n;) {
        RecordTreeNode* next = n->next;
        delete n;
        n = next;
    }
    *tree = RecordTree{};
}

int32_t RecordTreeCountBetween(const RecordTree* tree, const std::string& a, const std::string& b) {
    if (!tree) return 0;
    // The ends may come in either order: with ids 3, 5, 8 and 9 in the tree, both 3 to 9 and 9 to
    // 3 give 2.
    const bool ordered = CompareIds(a, b) <= 0;
    const std::string& low = ordered ? a : b;
    const std::string& high = ordered ? b : a;
    int32_t n = 0;
    for (const RecordTreeNode* node = tree->first; node; node = node->next)
        if (CompareIds(node->recordId, low) > 0 && CompareIds(node->recordId, high) < 0) ++n;
    return n;
}

}  // namespace foundsets
