// Arrays, lists and maps: growth, insertion, removal, iteration and copies.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afx/afxcoll.h"

namespace {
// Exercises arrays, lists and maps with short scripts of calls whose results can be followed by
// hand. This helper copies an array into a vector through GetSize and the index operator, so that
// one comparison checks length, order and values together. The tests build on the state left by
// their earlier calls, so a changed line shifts the expected values after it. Copies are altered
// to prove that the source keeps its content.
template <class A>
std::vector<typename std::decay_t<decltype(std::declval<A>()[0])>> Items(const A& a) {
    std::vector<std::decay_t<decltype(a[0])>> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(a[i]);
    return out;
}
}  // namespace

TEST(Arrays, GrowInsertAndRemove) {
    CDWordArray a;
    EXPECT_EQ(a.Add(10), 0);
    EXPECT_EQ(a.Add(20), 1);
    a.SetAtGrow(4, 50);  // fills the gap with zeros
    EXPECT_EQ(Items(a), (std::vector<DWORD>{10, 20, 0, 0, 50}));
    // The last argument is a count: two 15s go in at index 1 and 20 moves to index 3.
    a.InsertAt(1, 15, 2);
    EXPECT_EQ(Items(a), (std::vector<DWORD>{10, 15, 15, 20, 0, 0, 50}));
    // Drops the three items 20, 0 and 0 from index 3 on; 50 closes the gap.
    a.RemoveAt(3, 3);
    EXPECT_EQ(Items(a), (std::vector<DWORD>{10, 15, 15, 50}));
    // The size is 4, so indexes 4 and 5 become zeros and 7 lands at index 6.
    a.InsertAt(6, 7);  // past the end grows first
    EXPECT_EQ(Items(a), (std::vector<DWORD>{10, 15, 15, 50, 0, 0, 7}));
    EXPECT_EQ(a.GetUpperBound(), 6);
    // Only indexes 5 and 6 remain from there, so a count of 3 reaches beyond the end.
    EXPECT_THROW(a.RemoveAt(5, 3), std::out_of_range);
    EXPECT_THROW(a.GetAt(7), std::out_of_range);
    CUIntArray b;
    b.Add(1);
    b.Add(2);
    CUIntArray c;
    c.Add(9);
    c.InsertAt(0, &b);
    // Returns the index of the first appended item, here the old size of 3.
    EXPECT_EQ(c.Append(b), 3);
    EXPECT_EQ(Items(c), (std::vector<UINT>{1, 2, 9, 1, 2}));
    c.SetSize(2);
    EXPECT_EQ(Items(c), (std::vector<UINT>{1, 2}));
}

TEST(Arrays, CopiesAreIndependent) {
    CStringArray names;
    names.Add("alpha");
    names.Add("beta");
    CStringArray copy = names;
    copy[0] = "gamma";
    EXPECT_STREQ(names[0], "alpha");
    EXPECT_STREQ(copy[0], "gamma");
    CObArray objects;
    objects.Add(&names);
    CObArray shallow;
    shallow.Copy(objects);
    EXPECT_EQ(shallow[0], &names);  // pointer collections copy the pointers
    EXPECT_TRUE(names.IsKindOf(RUNTIME_CLASS(CStringArray)));
}

TEST(Lists, PositionsWalkBothWaysAndSurviveOtherRemovals) {
    CPtrList list;
    int v[4] = {0, 1, 2, 3};
    POSITION p1 = list.AddTail(&v[1]);
    list.AddHead(&v[0]);
    POSITION p3 = list.AddTail(&v[3]);
    list.InsertBefore(p3, &v[2]);
    std::vector<void*> forward, backward;
    // GetNext returns the item at p and advances p, which is null after the last item.
    for (POSITION p = list.GetHeadPosition(); p;) forward.push_back(list.GetNext(p));
    for (POSITION p = list.GetTailPosition(); p;) backward.push_back(list.GetPrev(p));
    EXPECT_EQ(forward, (std::vector<void*>{&v[0], &v[1], &v[2], &v[3]}));
    EXPECT_EQ(backward, (std::vector<void*>{&v[3], &v[2], &v[1], &v[0]}));
    EXPECT_EQ(list.Find(&v[2]), list.FindIndex(2));
    // The search begins after the given position, so the head itself is not found.
    EXPECT_EQ(list.Find(&v[0], list.GetHeadPosition()), nullptr);
    list.RemoveHead();
    // v[1] and v[2] are left, so p1 has outlived the removal of the node before it.
    list.RemoveAt(p3);
    EXPECT_EQ(list.GetAt(p1), &v[1]);  // untouched cursor still valid
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.RemoveTail(), &v[2]);
    EXPECT_EQ(list.GetHead(), list.GetTail());
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_THROW(list.GetHead(), std::out_of_range);
    CStringList strings;
    strings.AddTail("a");
    CStringList copy = strings;
    // GetHead gives a reference, so this writes into the copy's own node.
    copy.GetHead() = "b";
    EXPECT_STREQ(strings.GetHead(), "a");
}

TEST(Maps, LookupReplaceRemoveAndWalk) {
    CMapStringToPtr map;
    int a = 1, b = 2, c = 3;
    map.SetAt("alpha", &a);
    map["beta"] = &b;
    map.SetAt("gamma", &c);
    map.SetAt("alpha", &c);  // replaces, keeps the count
    EXPECT_EQ(map.GetCount(), 3);
    void* found = nullptr;
    EXPECT_TRUE(map.Lookup("alpha", found));
    EXPECT_EQ(found, &c);
    EXPECT_FALSE(map.Lookup("ALPHA", found));  // keys are case-sensitive
    // Removing the entry just returned while walking is allowed.
    std::vector<CString> seen;
    for (POSITION p = map.GetStartPosition(); p;) {
        CString key;
        void* value;
        map.GetNextAssoc(p, key, value);
        seen.push_back(key);
        // GetNextAssoc has already moved p past this entry, so the walk still sees all three keys.
        if (key == "beta") map.RemoveKey(key);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_FALSE(map.RemoveKey("beta"));
    CMapStringToPtr copy = map;
    copy.RemoveAll();
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(Maps, WordAndPointerKeys) {
    CMapWordToPtr words;
    words[7] = &words;
    words[0xffff] = nullptr;
    void* v = nullptr;
    // The return value, not the pointer, tells a stored null from a missing key.
    EXPECT_TRUE(words.Lookup(0xffff, v));
    EXPECT_EQ(v, nullptr);
    EXPECT_FALSE(words.Lookup(8, v));
    CMapPtrToPtr pointers;
    pointers.SetAt(&words, &pointers);
    EXPECT_TRUE(pointers.Lookup(&words, v));
    EXPECT_EQ(v, &pointers);
    CMapStringToOb objects;
    objects.SetAt("w", &words);
    CObject* o = nullptr;
    EXPECT_TRUE(objects.Lookup("w", o));
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CMapWordToPtr)));
}
