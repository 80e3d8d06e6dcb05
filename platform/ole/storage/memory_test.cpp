// Byte arrays and streams in global memory, and storages built in memory and
// moved to and from files the way documents are composed and snapshotted.
#include <gtest/gtest.h>

#include "platform/win_memory.h"
#include "test_support.h"

namespace {

using namespace storage_test;

// Copies the block while it is locked, because the pointer holds good only between GlobalLock and
// GlobalUnlock. The length comes from GlobalSize, so a comparison with the result also checks that
// the block has no spare bytes at its end.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> out(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

TEST(MemoryStream, BytesLieInItsGlobalBlockAndGoWithIt) {
    size_t live = platform::LiveMemoryBlockCount();
    {
        Ref<IStream> s;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.put()), S_OK);
        auto data = Pattern(5000, 1);
        ULONG put = 0;
        ASSERT_EQ(s->Write(data.data(), 3000, &put), S_OK);
        // The second write continues at offset 3000 and has to grow the block to 5000 bytes. The
        // block is compared whole below, so it must be resized to the exact length and not to a
        // rounded capacity.
        ASSERT_EQ(s->Write(data.data() + 3000, 2000, &put), S_OK);
        HGLOBAL block = nullptr;
        ASSERT_EQ(GetHGlobalFromStream(s.get(), &block), S_OK);
        EXPECT_TRUE(BlockBytes(block) == data);

        LARGE_INTEGER back;
        // Ten bytes before the end is offset 4990. Asking for 20 bytes there still succeeds but
        // delivers 10, so tail[9] is the stream's last byte, data[4999].
        back.QuadPart = -10;
        ASSERT_EQ(s->Seek(back, STREAM_SEEK_END, nullptr), S_OK);
        uint8_t tail[20];
        ULONG got = 0;
        ASSERT_EQ(s->Read(tail, sizeof tail, &got), S_OK);
        EXPECT_EQ(got, 10u);
        EXPECT_EQ(tail[9], data[4999]);

        ULARGE_INTEGER size;
        size.QuadPart = 0;
        ASSERT_EQ(s->SetSize(size), S_OK);
        STATSTG st{};
        ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(st.cbSize.QuadPart, 0u);
        // Growing again from zero must reuse the same handle: block was fetched before both
        // resizes and is still the one measured here.
        size.QuadPart = 7;
        ASSERT_EQ(s->SetSize(size), S_OK);
        EXPECT_EQ(GlobalSize(block), 7u);
    }
    // The stream was created with TRUE, so its last release frees the block and the count returns
    // to where it began.
    EXPECT_EQ(platform::LiveMemoryBlockCount(), live);

    // A caller's block is kept when the stream does not own it.
    HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 4);
    {
        Ref<IStream> s;
        ASSERT_EQ(CreateStreamOnHGlobal(mine, FALSE, s.put()), S_OK);
        STATSTG st{};
        ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
        // A stream laid over an existing block starts with that block's size, 4 bytes, without
        // anything being written.
        EXPECT_EQ(st.cbSize.QuadPart, 4u);
    }
    EXPECT_EQ(GlobalSize(mine), 4u);
    // GlobalFree returns null on success, so this both releases the caller's block and shows that
    // the stream had not freed it already.
    EXPECT_EQ(GlobalFree(mine), nullptr);

    Ref<ILockBytes> foreign(new VectorLockBytes());
    HGLOBAL none = nullptr;
    Ref<IStream> other;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, other.put()), S_OK);
    // This byte array was not made by CreateILockBytesOnHGlobal, so there is no handle to give and
    // the call must report a bad argument.
    EXPECT_EQ(GetHGlobalFromILockBytes(foreign.get(), &none), E_INVALIDARG);
}

TEST(MemoryStorage, LivesInAGlobalBlockAndOpensAgainFromIt) {
    Ref<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, lb.put()), S_OK);
    {
        Ref<IStorage> stg;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(lb.get(), kCreateMode, 0, stg.put()), S_OK);
        ASSERT_EQ(PutStream(stg.get(), ".o", Pattern(40, 1)), S_OK);
        // With 40 and 6000 bytes the two streams fall on either side of the 4096-byte mini-stream
        // limit, so the block holds both kinds of sector chain.
        ASSERT_EQ(PutStream(stg.get(), ".s", Pattern(6000, 2)), S_OK);
        Ref<IStorage> again;
        // Without STGM_CREATE, bytes that already hold a storage are refused and not overwritten.
        // The read of .s further down confirms that the contents survived this attempt.
        EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, again.put()),
                  STG_E_FILEALREADYEXISTS);
    }
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(lb.get(), &block), S_OK);
    auto bytes = BlockBytes(block);
    // The smallest file has a header, a FAT sector and a directory sector, 3 * 512 = 1536 bytes.
    // The storage was released at the end of the scope above, so its contents have been written to
    // lb by now.
    ASSERT_GE(bytes.size(), 1536u);
    EXPECT_EQ(bytes[0], 0xD0);
    EXPECT_EQ(StgIsStorageILockBytes(lb.get()), S_OK);

    Ref<IStorage> stg;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb.get(), nullptr, kOpenRead, nullptr, 0, stg.put()), S_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(stg.get(), ".s", got), S_OK);
    EXPECT_TRUE(got == Pattern(6000, 2));
}

// Compose in memory and copy into a new file at close; later snapshot the
// file into memory and copy one section from the snapshot into another file.
TEST(MemoryStorage, DocumentComposedInMemoryAndSnapshottedBack) {
    TempDir temp;
    std::string doc = temp.File("doc.vdb"), section = temp.File("section.vdb");
    {
        Ref<ILockBytes> lb;
        Ref<IStorage> memory, table, file;
        ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, lb.put()), S_OK);
        // The transacted root holds its changes back from lb until Commit. lb is declared before
        // the storages, so it is destroyed after them and stays valid while they are released.
        ASSERT_EQ(StgCreateDocfileOnILockBytes(lb.get(), kCreateMode | STGM_TRANSACTED, 0, memory.put()), S_OK);
        ASSERT_EQ(memory->CreateStorage("TABLE_3", kCreateMode, 0, 0, table.put()), S_OK);
        // Stream i has i bytes and seed i, so a stream stored under the wrong name would differ in
        // both length and content.
        for (int i = 1; i <= 50; ++i) ASSERT_EQ(PutStream(table.get(), std::to_string(i).c_str(), Pattern(i, i)), S_OK);
        ASSERT_EQ(PutStream(memory.get(), "VERSION", Pattern(8, 0)), S_OK);
        table.Reset();
        ASSERT_EQ(memory->Commit(STGC_DEFAULT), S_OK);
        ASSERT_EQ(StgCreateDocfile(doc.c_str(), kCreateMode, 0, file.put()), S_OK);
        // Zero exclusions and a null name list copy everything below the root. The file is written
        // and its exclusive hold dropped when the scope ends, which the open below depends on.
        ASSERT_EQ(memory->CopyTo(0, nullptr, nullptr, file.get()), S_OK);
    }
    Ref<IStorage> opened, snapshot, table, out;
    ASSERT_EQ(StgOpenStorage(doc.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, opened.put()), S_OK);
    Ref<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, lb.put()), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb.get(), kCreateMode, 0, snapshot.put()), S_OK);
    ASSERT_EQ(opened->CopyTo(0, nullptr, nullptr, snapshot.get()), S_OK);
    // With the file closed, whatever is read from here on has to come from the copy in memory.
    opened.Reset();
    ASSERT_EQ(snapshot->OpenStorage("TABLE_3", nullptr, kOpenRead, nullptr, 0, table.put()), S_OK);
    ASSERT_EQ(StgCreateDocfile(section.c_str(), kCreateMode, 0, out.put()), S_OK);
    // Copying from TABLE_3 puts its children directly under the new root, so section.vdb lists 50
    // streams and neither TABLE_3 nor VERSION.
    ASSERT_EQ(table->CopyTo(0, nullptr, nullptr, out.get()), S_OK);
    // The release writes the direct-mode file and ends the exclusive hold, so the same path can be
    // opened again on the next line.
    out.Reset();

    ASSERT_EQ(StgOpenStorage(section.c_str(), nullptr, kOpenRead, nullptr, 0, out.put()), S_OK);
    EXPECT_EQ(ListElements(out.get()).size(), 50u);
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(out.get(), "37", got), S_OK);
    EXPECT_TRUE(got == Pattern(37, 37));
}

}  // namespace
