// Storage and stream operations on a memory-backed compound file: names,
// create/open/destroy/rename, open-element conflicts, access modes, stream
// positioning and sizes, whole-storage copies.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace storage_test;

// Googletest builds a new fixture object for each test, so a test starts with an empty compound
// file of its own.
class Elements : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes_, kCreateMode, 0, root_.put()), S_OK);
    }
    // The raw pointer lets a test reopen the same bytes after root_ is gone; keep_ holds the
    // reference. It must stay declared before keep_, because members are initialised in
    // declaration order.
    VectorLockBytes* bytes_ = new VectorLockBytes();
    Ref<ILockBytes> keep_{bytes_};
    // Declared last so that it is released first, while keep_ still holds the bytes beneath it.
    Ref<IStorage> root_;
};

TEST_F(Elements, NamesAreCheckedAndMatchedWithoutCase) {
    // The limit is 31 characters: this name is accepted, and the same name with one x added, 32
    // characters, is refused.
    const std::string longest(31, 'n');
    struct Case {
        std::string name;
        HRESULT expected;
    } cases[] = {{"", STG_E_INVALIDNAME},          {"a/b", STG_E_INVALIDNAME},  {"a\\b", STG_E_INVALIDNAME},
                 {"a:b", STG_E_INVALIDNAME},       {"a!b", STG_E_INVALIDNAME},  {longest + "x", STG_E_INVALIDNAME},
                 {longest, S_OK},                  {"\x05Summary", S_OK},       {"TABLE_12", S_OK}};
    for (const auto& c : cases) EXPECT_EQ(PutStream(root_.get(), c.name.c_str(), {1}), c.expected) << c.name;

    ASSERT_EQ(PutStream(root_.get(), "Book", Pattern(5, 1)), S_OK);
    std::vector<uint8_t> got;
    EXPECT_EQ(GetStream(root_.get(), "BOOK", got), S_OK);
    EXPECT_TRUE(got == Pattern(5, 1));
    ASSERT_EQ(PutStream(root_.get(), "\xC4pfel", {1}), S_OK);  // folded like any letter
    // 0xC4 and 0xE4 are the upper and lower case of one accented letter in the Windows Latin code
    // page, so folding has to reach beyond ASCII.
    EXPECT_EQ(GetStream(root_.get(), "\xE4PFEL", got), S_OK);
}

TEST_F(Elements, CreateOpenAndTheirErrors) {
    ASSERT_EQ(PutStream(root_.get(), "HEADER", Pattern(118, 1)), S_OK);
    Ref<IStream> s;
    Ref<IStorage> sub;
    EXPECT_EQ(root_->CreateStream("HEADER", kOpenWrite, 0, 0, s.put()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root_->OpenStream("MISSING", nullptr, kOpenRead, 0, s.put()), STG_E_FILENOTFOUND);
    // Asking for a storage where a stream has that name counts as not found, and the out pointer
    // stays null.
    EXPECT_EQ(root_->OpenStorage("HEADER", nullptr, kOpenRead, nullptr, 0, sub.put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(sub.get(), nullptr);

    // An open element cannot be opened again, nor replaced.
    ASSERT_EQ(root_->OpenStream("HEADER", nullptr, kOpenRead, 0, s.put()), S_OK);
    Ref<IStream> again;
    EXPECT_EQ(root_->OpenStream("HEADER", nullptr, kOpenRead, 0, again.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root_->CreateStream("HEADER", kCreateMode, 0, 0, again.put()), STG_E_ACCESSDENIED);
    // The open object is what ties up the element, so dropping its reference makes the next open
    // succeed.
    s.Reset();
    EXPECT_EQ(root_->OpenStream("HEADER", nullptr, kOpenRead, 0, again.put()), S_OK);
    // Still holding this stream would make the replacing CreateStream below fail with
    // STG_E_ACCESSDENIED, as it did above.
    again.Reset();

    // STGM_CREATE replaces a stream with an empty one, or a storage with a stream.
    ASSERT_EQ(root_->CreateStorage("QUICKVIEW", kCreateMode, 0, 0, sub.put()), S_OK);
    // Gives the storage a child, so that replacing it by a stream has a subtree to remove and not
    // just one entry.
    ASSERT_EQ(PutStream(sub.get(), "x", {1, 2}), S_OK);
    sub.Reset();
    ASSERT_EQ(root_->CreateStream("HEADER", kCreateMode, 0, 0, s.put()), S_OK);
    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 0u);
    s.Reset();
    ASSERT_EQ(root_->CreateStream("QUICKVIEW", kCreateMode, 0, 0, s.put()), S_OK);
    EXPECT_EQ(ListElements(root_.get()).size(), 2u);
}

TEST_F(Elements, DestroyAndRename) {
    Ref<IStorage> sub;
    ASSERT_EQ(root_->CreateStorage("QUICKVIEW", kCreateMode, 0, 0, sub.put()), S_OK);
    Ref<IStream> inner;
    ASSERT_EQ(sub->CreateStream("1", kCreateMode, 0, 0, inner.put()), S_OK);
    // Open objects do not block destruction. Both sub and inner outlive their element and answer
    // STG_E_REVERTED from then on.
    EXPECT_EQ(root_->DestroyElement("quickview"), S_OK);
    EXPECT_EQ(inner->Write("a", 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(sub->CreateStream("2", kCreateMode, 0, 0, Ref<IStream>().put()), STG_E_REVERTED);
    EXPECT_EQ(root_->DestroyElement("QUICKVIEW"), STG_E_FILENOTFOUND);
    // Re-created under the same name, it starts empty.
    ASSERT_EQ(root_->CreateStorage("QUICKVIEW", kCreateMode, 0, 0, sub.put()), S_OK);
    EXPECT_TRUE(ListElements(sub.get()).empty());
    sub.Reset();

    ASSERT_EQ(PutStream(root_.get(), "old", Pattern(300, 1)), S_OK);
    ASSERT_EQ(PutStream(root_.get(), "other", {}), S_OK);
    // A rename does not replace: a name taken by an empty stream is still taken, and the result is
    // access denied rather than already exists.
    EXPECT_EQ(root_->RenameElement("old", "other"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root_->RenameElement("old", "a/b"), STG_E_INVALIDNAME);
    EXPECT_EQ(root_->RenameElement("gone", "new"), STG_E_FILENOTFOUND);
    ASSERT_EQ(root_->RenameElement("old", "New"), S_OK);
    std::vector<uint8_t> got;
    EXPECT_EQ(GetStream(root_.get(), "old", got), STG_E_FILENOTFOUND);
    ASSERT_EQ(GetStream(root_.get(), "new", got), S_OK);
    EXPECT_TRUE(got == Pattern(300, 1));
    ASSERT_EQ(root_->RenameElement("New", "NEW"), S_OK);  // same name, other case
    // NEW, other and QUICKVIEW remain; NEW comes first whether names are ordered by length (3, 5,
    // 9) or by letter.
    EXPECT_EQ(ListElements(root_.get())[0].first, "NEW");
}

// Checks modes at two levels: a read-only stream in a writable storage, then a read-only root that
// limits what may be done with its children.
TEST_F(Elements, AccessModesAreEnforced) {
    ASSERT_EQ(PutStream(root_.get(), "data", Pattern(10, 1)), S_OK);
    Ref<IStream> s;
    ASSERT_EQ(root_->OpenStream("data", nullptr, kOpenRead, 0, s.put()), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    ULARGE_INTEGER size;
    size.QuadPart = 1;
    // Would cut the 10 bytes to 1; the full pattern read back at the end shows that the refused
    // calls changed nothing.
    EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
    s.Reset();
    // Gives up the writable root before the same bytes are opened again; bytes_ stays valid
    // because keep_ still refers to it.
    root_.Reset();

    Ref<IStorage> ro;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes_, nullptr, kOpenRead, nullptr, 0, ro.put()), S_OK);
    EXPECT_EQ(ro->OpenStream("data", nullptr, kOpenWrite, 0, s.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->CreateStream("new", kCreateMode, 0, 0, s.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(ro->DestroyElement("data"), STG_E_ACCESSDENIED);
    // With nothing to write, committing a read-only storage is a success and not an access error.
    EXPECT_EQ(ro->Commit(STGC_DEFAULT), S_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(ro.get(), "data", got), S_OK);
    EXPECT_TRUE(got == Pattern(10, 1));
}

TEST_F(Elements, StreamPositionsReadsAndSizes) {
    Ref<IStream> s;
    ASSERT_EQ(root_->CreateStream("s", kCreateMode, 0, 0, s.put()), S_OK);
    auto data = Pattern(1000, 7);
    ASSERT_EQ(s->Write(data.data(), 1000, nullptr), S_OK);

    // Rows build on each other. 100 before the end of 1000 gives 900; moving by -901 would give
    // -1, so it fails and leaves 900. Seeking to 2000 is allowed though 1000 bytes exist, and the
    // unknown origin 7 leaves that position alone.
    struct Seek {
        int64_t move;
        DWORD origin;
        HRESULT result;
        uint64_t position;
    } seeks[] = {{10, STREAM_SEEK_SET, S_OK, 10},       {5, STREAM_SEEK_CUR, S_OK, 15},
                 {-100, STREAM_SEEK_END, S_OK, 900},    {-901, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 900},
                 {2000, STREAM_SEEK_SET, S_OK, 2000},   {0, 7, STG_E_INVALIDFUNCTION, 2000}};
    for (const auto& k : seeks) {
        LARGE_INTEGER move;
        move.QuadPart = k.move;
        EXPECT_EQ(s->Seek(move, k.origin, nullptr), k.result) << k.move;
        ULARGE_INTEGER at;
        LARGE_INTEGER zero{};
        // A zero move from the current position reads it without changing it.
        ASSERT_EQ(s->Seek(zero, STREAM_SEEK_CUR, &at), S_OK);
        EXPECT_EQ(at.QuadPart, k.position) << k.move;
    }

    // Reading past the end reports what it got; a write past the end fills the gap with zeros.
    uint8_t buf[64];
    // Starts at 99 so that the 0 checked below must have been stored by Read.
    ULONG got = 99;
    EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // Lands at offset 2000, which makes the size 2001 and turns offsets 1000 to 1999 into the gap.
    ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
    LARGE_INTEGER at;
    at.QuadPart = 990;
    ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    // Covers offsets 990 to 1053, so buf[9] is offset 999, the last byte of the pattern, and
    // buf[10] is offset 1000, the first of the gap.
    ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    ASSERT_EQ(got, 64u);
    EXPECT_EQ(buf[9], data[999]);
    EXPECT_EQ(buf[10], 0);
    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 2001u);
    EXPECT_STREQ(st.pwcsName, "s");
    // STATFLAG_DEFAULT returns an allocated name, which the caller has to free.
    CoTaskMemFree(st.pwcsName);

    // A clone starts at the same place and moves on its own.
    Ref<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    ASSERT_EQ(clone->Read(buf, 4, &got), S_OK);
    EXPECT_EQ(got, 4u);
    ULARGE_INTEGER pos;
    LARGE_INTEGER zero{};
    ASSERT_EQ(s->Seek(zero, STREAM_SEEK_CUR, &pos), S_OK);
    // The original stays at 990 + 64 = 1054 while the clone has moved on to 1058.
    EXPECT_EQ(pos.QuadPart, 1054u);
}

TEST_F(Elements, CopyToMergesWholeStoragesAndHonoursExclusions) {
    const CLSID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(WriteClassStg(root_.get(), id), S_OK);
    ASSERT_EQ(PutStream(root_.get(), "VERSION", Pattern(10, 1)), S_OK);
    ASSERT_EQ(PutStream(root_.get(), "skip", Pattern(10, 2)), S_OK);
    Ref<IStorage> sub, deep;
    ASSERT_EQ(root_->CreateStorage("STYLE", kCreateMode, 0, 0, sub.put()), S_OK);
    ASSERT_EQ(PutStream(sub.get(), "big", Pattern(70000, 3)), S_OK);
    ASSERT_EQ(sub->CreateStorage("deep", kCreateMode, 0, 0, deep.put()), S_OK);
    ASSERT_EQ(PutStream(deep.get(), "leaf", Pattern(5, 4)), S_OK);
    deep.Reset();
    // Copying a storage into itself or below it would never end.
    EXPECT_EQ(root_->CopyTo(0, nullptr, nullptr, sub.get()), STG_E_ACCESSDENIED);
    // An open element is denied to others, so STYLE is let go before root_ is copied as a whole.
    sub.Reset();

    Ref<ILockBytes> other_bytes(new VectorLockBytes());
    Ref<IStorage> other, other_style;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(other_bytes.get(), kCreateMode, 0, other.put()), S_OK);
    // The target already has a STYLE with a stream of its own, which tells merging from replacing.
    ASSERT_EQ(other->CreateStorage("STYLE", kCreateMode, 0, 0, other_style.put()), S_OK);
    ASSERT_EQ(PutStream(other_style.get(), "kept", Pattern(3, 5)), S_OK);
    other_style.Reset();

    char skip[] = "SKIP";
    // The list ends with a null pointer, and its entries match without case: SKIP leaves out the
    // stream skip.
    char* exclude[] = {skip, nullptr};
    ASSERT_EQ(root_->CopyTo(0, nullptr, exclude, other.get()), S_OK);
    CLSID got_id{};
    ASSERT_EQ(ReadClassStg(other.get(), &got_id), S_OK);
    EXPECT_TRUE(got_id == id);
    std::vector<uint8_t> got;
    EXPECT_EQ(GetStream(other.get(), "skip", got), STG_E_FILENOTFOUND);
    ASSERT_EQ(other->OpenStorage("STYLE", nullptr, kOpenRead, nullptr, 0, sub.put()), S_OK);
    ASSERT_EQ(GetStream(sub.get(), "kept", got), S_OK);  // merged, not replaced
    ASSERT_EQ(GetStream(sub.get(), "big", got), S_OK);
    EXPECT_TRUE(got == Pattern(70000, 3));
    ASSERT_EQ(sub->OpenStorage("deep", nullptr, kOpenRead, nullptr, 0, deep.put()), S_OK);
    ASSERT_EQ(GetStream(deep.get(), "leaf", got), S_OK);
    EXPECT_TRUE(got == Pattern(5, 4));
    sub.Reset();
    deep.Reset();

    // Excluding the stream interface copies storages only.
    Ref<ILockBytes> third_bytes(new VectorLockBytes());
    Ref<IStorage> third;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(third_bytes.get(), kCreateMode, 0, third.put()), S_OK);
    // VERSION and skip are streams and drop out, which leaves STYLE as the one element listed at
    // the top.
    ASSERT_EQ(root_->CopyTo(1, &IID_IStream, nullptr, third.get()), S_OK);
    auto listed = ListElements(third.get());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "STYLE");

    // Moving renames across storages and removes the source.
    ASSERT_EQ(root_->MoveElementTo("VERSION", third.get(), "V2", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(GetStream(root_.get(), "VERSION", got), STG_E_FILENOTFOUND);
    ASSERT_EQ(GetStream(third.get(), "V2", got), S_OK);
    EXPECT_TRUE(got == Pattern(10, 1));
}

}  // namespace
