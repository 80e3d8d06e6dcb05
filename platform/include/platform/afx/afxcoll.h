// Arrays, lists and maps of the class library, with value semantics: copies
// copy the elements (object and pointer collections copy the pointers).
// Lists and maps hand out POSITION cursors; a cursor stays valid while other
// elements are added or removed.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/afx/afxobject.h"
#include "platform/afx/afxstr.h"

// Supplies the growable array, linked list and hash map behind the named collection classes at the
// end. The array wraps a std::vector and reports a bad index by throwing std::out_of_range. The
// list owns heap nodes and hands out their addresses as POSITION, an opaque pointer that is cast
// back to a node before use. The map joins that list, which keeps the entries in order, to an
// unordered_map that finds them by key through pointers into the list's nodes. Each insertion or
// removal in a map must therefore update both.
struct AfxPosition;
using POSITION = AfxPosition*;
// A non-null marker that names no node; List::At rejects it just as it rejects null.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1L))

namespace afx_detail {

// Elements sit contiguously in one vector, so growing may move them: pointers from GetData and
// references from ElementAt must not be kept across a call that adds elements.
template <class T>
class Array : public CObject {
public:
    using Arg = const T&;
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    // An empty array gives -1, so a loop up to and including this bound runs zero times.
    int GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_items.empty(); }
    // A negative size counts as 0 and `growBy` is ignored, since the vector manages its own
    // capacity. Added elements are value-initialized: zero, null or an empty string.
    void SetSize(int size, int growBy = -1) { (void)growBy; m_items.resize(static_cast<size_t>(std::max(size, 0))); }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { m_items.clear(); }
    const T& GetAt(int i) const { return m_items.at(Index(i)); }
    void SetAt(int i, Arg v) { m_items.at(Index(i)) = v; }
    T& ElementAt(int i) { return m_items.at(Index(i)); }
    T& operator[](int i) { return ElementAt(i); }
    const T& operator[](int i) const { return GetAt(i); }
    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }
    // On an array of 2, setting index 5 grows it to 6 and leaves elements 2 to 4 at their default
    // value. A negative index skips the growth and throws in SetAt.
    void SetAtGrow(int i, Arg v) {
        if (i >= GetSize()) SetSize(i + 1);
        SetAt(i, v);
    }
    int Add(Arg v) { m_items.push_back(v); return GetUpperBound(); }
    // Returns the index of the first appended element: adding 2 elements to 3 returns 3 and leaves
    // 5.
    int Append(const Array& other) {
        int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    void Copy(const Array& other) { m_items = other.m_items; }
    // Inserting past the end grows the array first.
    void InsertAt(int i, Arg v, int count = 1) {
        if (i < 0 || count <= 0) throw std::out_of_range("InsertAt");
        // Index 5 in an array of 2 first fills up to 5 elements, so the iterator below is valid
        // and the new element lands at 5.
        if (i > GetSize()) SetSize(i);
        m_items.insert(m_items.begin() + i, static_cast<size_t>(count), v);
    }
    void InsertAt(int i, const Array* other) {
        if (i < 0 || !other) throw std::out_of_range("InsertAt");
        if (i > GetSize()) SetSize(i);
        // The copy keeps the source range valid when `other` is this array, as inserting would
        // otherwise invalidate the iterators being read.
        std::vector<T> copy = other->m_items;
        m_items.insert(m_items.begin() + i, copy.begin(), copy.end());
    }
    void RemoveAt(int i, int count = 1) {
        // Checked here because vector::erase does no range check. A count of 0 is allowed and
        // removes nothing.
        if (i < 0 || count < 0 || i + count > GetSize()) throw std::out_of_range("RemoveAt");
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
    }

protected:
    size_t Index(int i) const {
        if (i < 0) throw std::out_of_range("array index");
        return static_cast<size_t>(i);
    }
    std::vector<T> m_items;
};

// A doubly linked list whose nodes are the POSITION cursors.
template <class T>
class List : public CObject {
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };

public:
    using Arg = const T&;
    List() = default;
    // Nodes are duplicated, not shared, since each list deletes its own in the destructor.
    List(const List& other) : CObject(other) { AddTail(&other); }
    List& operator=(const List& other) {
        if (this != &other) { RemoveAll(); AddTail(&other); }
        return *this;
    }
    ~List() override { RemoveAll(); }

    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }
    T& GetHead() { return Checked(m_head)->value; }
    const T& GetHead() const { return Checked(m_head)->value; }
    T& GetTail() { return Checked(m_tail)->value; }
    const T& GetTail() const { return Checked(m_tail)->value; }
    POSITION GetHeadPosition() const { return Pos(m_head); }
    POSITION GetTailPosition() const { return Pos(m_tail); }
    // The cursor moves on before the value is returned, so the caller may then remove the returned
    // element by its old position. At the last element `p` becomes null, which ends a walk.
    T& GetNext(POSITION& p) { Node* n = At(p); p = Pos(n->next); return n->value; }
    const T& GetNext(POSITION& p) const { Node* n = At(p); p = Pos(n->next); return n->value; }
    T& GetPrev(POSITION& p) { Node* n = At(p); p = Pos(n->prev); return n->value; }
    const T& GetPrev(POSITION& p) const { Node* n = At(p); p = Pos(n->prev); return n->value; }
    T& GetAt(POSITION p) { return At(p)->value; }
    const T& GetAt(POSITION p) const { return At(p)->value; }
    void SetAt(POSITION p, Arg v) { At(p)->value = v; }

    POSITION AddHead(Arg v) { return InsertBefore(GetHeadPosition(), v); }
    POSITION AddTail(Arg v) { return InsertAfter(GetTailPosition(), v); }
    void AddTail(const List* other) {
        for (Node* n = other ? other->m_head : nullptr; n; n = n->next) AddTail(n->value);
    }
    // Walks `other` backwards so its order survives: putting [a, b] before [c] adds b, then a, and
    // gives [a, b, c].
    void AddHead(const List* other) {
        for (Node* n = other ? other->m_tail : nullptr; n; n = n->prev) AddHead(n->value);
    }
    // A null position means the head, so this also serves AddHead on an empty list, where both
    // neighbours are null.
    POSITION InsertBefore(POSITION p, Arg v) {
        Node* next = p ? At(p) : m_head;
        return Link(new Node{v, next ? next->prev : m_tail, next});
    }
    // A null position means the tail, the mirror of InsertBefore.
    POSITION InsertAfter(POSITION p, Arg v) {
        Node* prev = p ? At(p) : m_tail;
        return Link(new Node{v, prev, prev ? prev->next : m_head});
    }
    // The value is copied out before its node is deleted. On an empty list GetHead throws before
    // anything changes.
    T RemoveHead() { T v = GetHead(); RemoveAt(Pos(m_head)); return v; }
    T RemoveTail() { T v = GetTail(); RemoveAt(Pos(m_tail)); return v; }
    void RemoveAt(POSITION p) {
        // The neighbours, or the head and tail when there are none, are joined around the node
        // before it is deleted.
        Node* n = At(p);
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        delete n;
        --m_count;
    }
    void RemoveAll() {
        while (m_head) RemoveAt(Pos(m_head));
    }
    // The search starts after `after`, so passing the previous result back finds the next
    // duplicate.
    POSITION Find(Arg v, POSITION after = nullptr) const {
        for (Node* n = after ? At(after)->next : m_head; n; n = n->next)
            if (n->value == v) return Pos(n);
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index. In a list of 2, index 1 gives the
    // tail, while index 2 runs off the end and gives null.
    POSITION FindIndex(int index) const {
        if (index < 0) return nullptr;
        Node* n = m_head;
        while (n && index-- > 0) n = n->next;
        return Pos(n);
    }

private:
    static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    static Node* At(POSITION p) {
        if (!p || p == BEFORE_START_POSITION) throw std::out_of_range("list position");
        return reinterpret_cast<Node*>(p);
    }
    static Node* Checked(Node* n) {
        if (!n) throw std::out_of_range("empty list");
        return n;
    }
    // Expects the node's prev and next to be set already. A null prev makes it the new head and a
    // null next the new tail.
    POSITION Link(Node* n) {
        (n->prev ? n->prev->next : m_head) = n;
        (n->next ? n->next->prev : m_tail) = n;
        ++m_count;
        return Pos(n);
    }
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

template <class K>
struct KeyHash {
    size_t operator()(const K& k) const { return std::hash<K>()(k); }
};
// Hashes the string's text, so separate CString objects with the same text hash alike.
template <>
struct KeyHash<CString> {
    size_t operator()(const CString& k) const { return std::hash<std::string>()(k.str()); }
};

// A hash map that walks its entries in insertion order; GetNextAssoc steps
// past an entry before returning it, so the caller may remove that entry.
template <class K, class V, class KArg = const K&>
class Map : public CObject {
public:
    Map() = default;
    // The index holds pointers into the map's own list, so a copy has to rebuild it rather than
    // copy it.
    Map(const Map& other) : CObject(other) { CopyFrom(other); }
    Map& operator=(const Map& other) {
        if (this != &other) { RemoveAll(); CopyFrom(other); }
        return *this;
    }
    int GetCount() const { return static_cast<int>(m_index.size()); }
    int GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_index.empty(); }
    // A miss leaves `value` untouched. K(key) builds the stored key type from the argument, such
    // as a CString from an LPCSTR.
    BOOL Lookup(KArg key, V& value) const {
        auto it = m_index.find(K(key));
        if (it == m_index.end()) return FALSE;
        value = it->second->value;
        return TRUE;
    }
    // Reading a missing key adds it with a default value, so use Lookup to test for presence. The
    // returned reference outlives later insertions because list nodes do not move.
    V& operator[](KArg key) {
        auto it = m_index.find(K(key));
        if (it != m_index.end()) return it->second->value;
        POSITION p = m_order.AddTail(Entry{K(key), V()});
        Entry& e = m_order.GetAt(p);
        m_index.emplace(e.key, &e);
        return e.value;
    }
    void SetAt(KArg key, const V& value) { (*this)[key] = value; }
    // Finding the key is a hash lookup, but finding its list node is a walk from the head, so
    // removal slows as the map grows.
    BOOL RemoveKey(KArg key) {
        auto it = m_index.find(K(key));
        if (it == m_index.end()) return FALSE;
        Entry* e = it->second;
        m_index.erase(it);
        for (POSITION p = m_order.GetHeadPosition(); p; m_order.GetNext(p))
            if (&m_order.GetAt(p) == e) { m_order.RemoveAt(p); break; }
        return TRUE;
    }
    // The index is cleared first so that it does not point at deleted entries.
    void RemoveAll() { m_index.clear(); m_order.RemoveAll(); }
    POSITION GetStartPosition() const { return m_order.GetHeadPosition(); }
    // Advances `p`, then copies the key and value out. Only the entry just returned may be
    // removed; removing the one `p` now names would leave the cursor dangling.
    void GetNextAssoc(POSITION& p, K& key, V& value) const {
        const Entry& e = m_order.GetNext(p);
        key = e.key;
        value = e.value;
    }
    void InitHashTable(UINT size, BOOL = TRUE) { m_index.reserve(size); }
    // The bucket count can exceed the size given to InitHashTable and grows with the map.
    UINT GetHashTableSize() const { return static_cast<UINT>(m_index.bucket_count()); }

private:
    struct Entry {
        K key;
        V value;
        // Entries compare by key alone; the value plays no part.
        bool operator==(const Entry& o) const { return key == o.key; }
    };
    // Walking the source in list order and inserting each entry keeps the insertion order in the
    // copy.
    void CopyFrom(const Map& other) {
        for (POSITION p = other.m_order.GetHeadPosition(); p;) {
            const Entry& e = other.m_order.GetNext(p);
            (*this)[e.key] = e.value;
        }
    }
    List<Entry> m_order;
    std::unordered_map<K, Entry*, KeyHash<K>> m_index;
};

using MapStringToPtr = Map<CString, void*, LPCSTR>;
using MapStringToOb = Map<CString, CObject*, LPCSTR>;
using MapStringToString = Map<CString, CString, LPCSTR>;
using MapWordToPtr = Map<WORD, void*>;
using MapWordToOb = Map<WORD, CObject*>;
using MapPtrToPtr = Map<void*, void*>;
using MapPtrToWord = Map<void*, WORD>;

}  // namespace afx_detail

// The named class adds only its run-time class information; all behaviour comes from the template
// base.
#define AFX_COLLECTION(name, base)                              \
    class PLATFORM_API name : public afx_detail::base {        \
        DECLARE_DYNAMIC(name)                                   \
    public:                                                     \
    };

// The pointer and object collections do not own what they point to: removing an element or
// destroying the collection drops the pointer and deletes nothing.
AFX_COLLECTION(CByteArray, Array<BYTE>)
AFX_COLLECTION(CWordArray, Array<WORD>)
AFX_COLLECTION(CDWordArray, Array<DWORD>)
AFX_COLLECTION(CUIntArray, Array<UINT>)
AFX_COLLECTION(CPtrArray, Array<void*>)
AFX_COLLECTION(CObArray, Array<CObject*>)
AFX_COLLECTION(CStringArray, Array<CString>)
AFX_COLLECTION(CPtrList, List<void*>)
AFX_COLLECTION(CObList, List<CObject*>)
AFX_COLLECTION(CStringList, List<CString>)
AFX_COLLECTION(CMapStringToPtr, MapStringToPtr)
AFX_COLLECTION(CMapStringToOb, MapStringToOb)
AFX_COLLECTION(CMapStringToString, MapStringToString)
AFX_COLLECTION(CMapWordToPtr, MapWordToPtr)
AFX_COLLECTION(CMapWordToOb, MapWordToOb)
AFX_COLLECTION(CMapPtrToPtr, MapPtrToPtr)
AFX_COLLECTION(CMapPtrToWord, MapPtrToWord)
