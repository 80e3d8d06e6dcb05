// Compound files written to disk and read back: nested storages, streams on
// both sides of the mini-stream limit and past the header's FAT list, class
// ids, direct and transacted commits, and the file-level errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace {

using namespace storage_test;

class RoundTrip : public ::testing::Test {
protected:
    TempDir temp_;
    // Members are initialized in declaration order, so temp_ must stay above path_, whose
    // initializer calls it.
    std::string path_ = temp_.File("doc.vdb");
};

// Sizes around the mini-stream limit, one past a mini sector, and one large
// enough that the FAT outgrows the 109 sectors listed in the header.
const size_t kSizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000, 8u << 20};

TEST_F(RoundTrip, NestedStoragesKeepEveryStreamByteForByte) {
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, root.put()), S_OK);
        Ref<IStorage> a, b;
        ASSERT_EQ(root->CreateStorage("DOCINFO", kCreateMode, 0, 0, a.put()), S_OK);
        ASSERT_EQ(a->CreateStorage("TABLE_7", kCreateMode, 0, 0, b.put()), S_OK);
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            std::string name = "s" + std::to_string(kSizes[i]);
            // Deals the sizes out in turn: the root gets 0, 64, 4096 and 8 MiB, a gets 1, 65 and
            // 4097, and b gets 63, 4095 and 100000. Reading back must use the same rule to find
            // them.
            IStorage* where = i % 3 == 0 ? root.get() : i % 3 == 1 ? a.get() : b.get();
            ASSERT_EQ(PutStream(where, name.c_str(), Pattern(kSizes[i], i)), S_OK) << name;
        }
        // The temporary Ref releases the new storage at the end of the statement, leaving one with
        // no children in the file.
        ASSERT_EQ(a->CreateStorage("EMPTY", kCreateMode, 0, 0, Ref<IStorage>().put()), S_OK);
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.put()), S_OK);
    Ref<IStorage> a, b;
    ASSERT_EQ(root->OpenStorage("DOCINFO", nullptr, kOpenRead, nullptr, 0, a.put()), S_OK);
    ASSERT_EQ(a->OpenStorage("TABLE_7", nullptr, kOpenRead, nullptr, 0, b.put()), S_OK);
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        std::string name = "s" + std::to_string(kSizes[i]);
        IStorage* where = i % 3 == 0 ? root.get() : i % 3 == 1 ? a.get() : b.get();
        std::vector<uint8_t> got;
        ASSERT_EQ(GetStream(where, name.c_str(), got), S_OK) << name;
        // The pattern is rebuilt from the same size and index used for writing, so nothing has to
        // be remembered between the two halves.
        EXPECT_TRUE(got == Pattern(kSizes[i], i)) << name;
    }
    auto listed = ListElements(a.get());
    // Shorter names first, then case-blind order.
    const std::vector<std::pair<std::string, DWORD>> expected = {
        {"s1", STGTY_STREAM},      {"s65", STGTY_STREAM},      {"EMPTY", STGTY_STORAGE},
        {"s4097", STGTY_STREAM}, {"TABLE_7", STGTY_STORAGE}};
    // Length decides first: s1, s65, then the five-character names, where EMPTY comes before s4097
    // because E precedes S, and last TABLE_7.
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(ListElements(b.get()).size(), 3u);
}

TEST_F(RoundTrip, ClassIdsAndStateBitsAreKept) {
    const CLSID root_id = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID sub_id = {0xcafef00d, 0x1111, 0x2222, {9, 8, 7, 6, 5, 4, 3, 2}};
    {
        Ref<IStorage> root, sub;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, root.put()), S_OK);
        ASSERT_EQ(WriteClassStg(root.get(), root_id), S_OK);
        ASSERT_EQ(root->CreateStorage("OBJ", kCreateMode, 0, 0, sub.put()), S_OK);
        // The root's class id was set through the WriteClassStg helper and this one through the
        // interface, so both routes are checked after reopening.
        ASSERT_EQ(sub->SetClass(sub_id), S_OK);
        // The second argument is a mask of the bits to change. With 0xFF the low eight bits are
        // replaced by 0xF0, and Stat must report that value after reopening.
        ASSERT_EQ(sub->SetStateBits(0xF0, 0xFF), S_OK);
    }
    Ref<IStorage> root, sub;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRead, nullptr, 0, root.put()), S_OK);
    CLSID got{};
    ASSERT_EQ(ReadClassStg(root.get(), &got), S_OK);
    EXPECT_TRUE(got == root_id);
    ASSERT_EQ(root->OpenStorage("OBJ", nullptr, kOpenRead, nullptr, 0, sub.put()), S_OK);
    STATSTG st{};
    ASSERT_EQ(sub->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_TRUE(st.clsid == sub_id);
    EXPECT_EQ(st.grfStateBits, 0xF0u);
    // STATFLAG_NONAME asks for no name, so the pointer stays null and there is no string to free.
    EXPECT_EQ(st.pwcsName, nullptr);
}

TEST_F(RoundTrip, DirectModeWritesOnReleaseTransactedOnlyOnCommit) {
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, root.put()), S_OK);
        // This version, 10 bytes with seed 1, reaches the disk through the release alone and is
        // the baseline for the later checks.
        ASSERT_EQ(PutStream(root.get(), "VERSION", Pattern(10, 1)), S_OK);
    }
    std::vector<uint8_t> got;
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite | STGM_TRANSACTED, nullptr, 0, root.put()), S_OK);
        ASSERT_EQ(PutStream(root.get(), "VERSION", Pattern(20, 2)), S_OK);
        // Within the transaction the uncommitted 20 bytes are already visible to reads through the
        // same root.
        ASSERT_EQ(GetStream(root.get(), "VERSION", got), S_OK);
        EXPECT_EQ(got.size(), 20u);
    }  // released without commit: dropped
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite | STGM_TRANSACTED, nullptr, 0, root.put()), S_OK);
        ASSERT_EQ(GetStream(root.get(), "VERSION", got), S_OK);
        // Finding the 10-byte version again shows that the release without Commit left the file
        // unchanged.
        EXPECT_TRUE(got == Pattern(10, 1));

        Ref<IStream> open;
        ASSERT_EQ(root->OpenStream("VERSION", nullptr, kOpenWrite, 0, open.put()), S_OK);
        ASSERT_EQ(open->Write("xyz", 3, nullptr), S_OK);
        // Revert discards the three bytes just written and also cuts off stream objects opened
        // before it. The old pointer then answers STG_E_REVERTED, while the root can still open
        // the stream afresh.
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(open->Write("xyz", 3, nullptr), STG_E_REVERTED);
        ASSERT_EQ(GetStream(root.get(), "VERSION", got), S_OK);
        EXPECT_TRUE(got == Pattern(10, 1));

        ASSERT_EQ(PutStream(root.get(), "HEADER", Pattern(118, 3)), S_OK);
        // Committing after the Revert covers HEADER alone; the reopening below finds it although
        // the root was opened transacted.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRead, nullptr, 0, root.put()), S_OK);
    ASSERT_EQ(GetStream(root.get(), "HEADER", got), S_OK);
    EXPECT_TRUE(got == Pattern(118, 3));
}

TEST_F(RoundTrip, StreamsRewrittenInPlaceAndResizedAcrossTheMiniLimit) {
    {
        Ref<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, root.put()), S_OK);
        ASSERT_EQ(PutStream(root.get(), "grow", Pattern(100, 1)), S_OK);
        ASSERT_EQ(PutStream(root.get(), "shrink", Pattern(9000, 2)), S_OK);
        // The size is 6 + 3 * 112 = 342 bytes: a 6-byte head followed by three entries of 112
        // bytes.
        ASSERT_EQ(PutStream(root.get(), "HEADER", Pattern(6 + 3 * 112, 3)), S_OK);
    }
    // Each step commits, so later steps read what the earlier ones wrote.
    for (int step = 0; step < 3; ++step) {
        Ref<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite, nullptr, 0, root.put()), S_OK);
        Ref<IStream> grow, shrink, header;
        ASSERT_EQ(root->OpenStream("grow", nullptr, kOpenWrite, 0, grow.put()), S_OK);
        ASSERT_EQ(root->OpenStream("shrink", nullptr, kOpenWrite, 0, shrink.put()), S_OK);
        ASSERT_EQ(root->OpenStream("HEADER", nullptr, kOpenWrite, 0, header.put()), S_OK);
        ULARGE_INTEGER size;
        // The stream grow goes from 100 bytes up to 5000, then to 4095 and 70, while shrink comes
        // down from 9000 through the same sizes. Step 0 takes grow over the 4096-byte limit, and
        // step 1 brings both streams back under it.
        size.QuadPart = step == 0 ? 5000 : step == 1 ? 4095 : 70;
        ASSERT_EQ(grow->SetSize(size), S_OK);
        ASSERT_EQ(shrink->SetSize(size), S_OK);
        LARGE_INTEGER at{};
        // The entry starts at 6 + 112 = 118 and its 112 bytes end before offset 230, so the head
        // and the other two entries must stay untouched.
        at.QuadPart = 6 + 112;  // the second entry
        ASSERT_EQ(header->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
        // Each step writes its own fill value, 0xA0 to 0xA2, so the final contents tell which step
        // wrote last.
        std::vector<uint8_t> entry(112, static_cast<uint8_t>(0xA0 + step));
        ASSERT_EQ(header->Write(entry.data(), 112, nullptr), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRead, nullptr, 0, root.put()), S_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(root.get(), "grow", got), S_OK);
    ASSERT_EQ(got.size(), 70u);
    // The final 70 bytes lie within both original lengths and were never cut away by a resize, so
    // they must still match the start of the first pattern. The pattern is built at its original
    // size, which also gives std::equal enough bytes to read.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), Pattern(100, 1).begin()));
    ASSERT_EQ(GetStream(root.get(), "shrink", got), S_OK);
    ASSERT_EQ(got.size(), 70u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), Pattern(9000, 2).begin()));
    ASSERT_EQ(GetStream(root.get(), "HEADER", got), S_OK);
    auto expected = Pattern(6 + 3 * 112, 3);
    // Applies the last step's fill to the original pattern over offsets 118 to 229, the range the
    // loop rewrote each time.
    std::fill(expected.begin() + 118, expected.begin() + 230, 0xA2);
    EXPECT_TRUE(got == expected);
}

TEST_F(RoundTrip, ThousandsOfStreamsInOneStorage) {
    constexpr int kCount = 3000;
    {
        Ref<IStorage> root, view;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, root.put()), S_OK);
        ASSERT_EQ(root->CreateStorage("VIEW", kCreateMode, 0, 0, view.put()), S_OK);
        for (int i = 1; i <= kCount; ++i)
            ASSERT_EQ(PutStream(view.get(), std::to_string(i).c_str(), Pattern(i % 200, i)), S_OK);
    }
    Ref<IStorage> root, view;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenRead, nullptr, 0, root.put()), S_OK);
    ASSERT_EQ(root->OpenStorage("VIEW", nullptr, kOpenRead, nullptr, 0, view.put()), S_OK);
    auto listed = ListElements(view.get());
    ASSERT_EQ(listed.size(), size_t{kCount});
    // Under this order 1 comes first, and the four-digit names come last, ending with 3000.
    EXPECT_EQ(listed.front().first, "1");  // shorter names sort first
    EXPECT_EQ(listed.back().first, "3000");
    // The picks include the first and last names of several lengths. For 1000 and 3000 the size i
    // % 200 is zero, so empty streams are looked up among the thousands too.
    for (int i : {1, 9, 10, 999, 1000, 2048, kCount}) {
        std::vector<uint8_t> got;
        ASSERT_EQ(GetStream(view.get(), std::to_string(i).c_str(), got), S_OK);
        EXPECT_TRUE(got == Pattern(i % 200, i)) << i;
    }
}

TEST_F(RoundTrip, FileLevelResults) {
    std::string plain = temp_.File("plain.txt");
    std::ofstream(plain) << "not a compound file, but longer than the eight signature bytes";
    std::string missing = temp_.File("missing.vdb");
    Ref<IStorage> stg;
    // S_FALSE is a success code, so a readable file of another kind is an answer and not an error.
    // The exact value is compared because SUCCEEDED would accept it as well.
    EXPECT_EQ(StgIsStorageFile(plain.c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(missing.c_str()), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kOpenRead, nullptr, 0, stg.put()), STG_E_FILENOTFOUND);
    EXPECT_TRUE(FAILED(StgOpenStorage(plain.c_str(), nullptr, kOpenRead, nullptr, 0, stg.put())));
    // Without STGM_CREATE an existing file is refused, whatever it contains, and not replaced.
    EXPECT_EQ(StgCreateDocfile(plain.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, stg.put()),
              STG_E_FILEALREADYEXISTS);
    ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, stg.put()), S_OK);
    EXPECT_EQ(StgIsStorageFile(path_.c_str()), STG_E_ACCESSDENIED);  // held exclusively
    stg.Reset();
    // The same call succeeds once the creator has let go, so the refusal above came from the
    // exclusive hold and not from the file's contents.
    EXPECT_EQ(StgIsStorageFile(path_.c_str()), S_OK);
}

TEST_F(RoundTrip, TemporaryStorageGoesAwayWithTheLastRelease) {
    Ref<IStorage> stg;
    // A null name asks for a generated file name, which is why the test has to get the path from
    // Stat.
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreateMode | STGM_DELETEONRELEASE, 0, stg.put()), S_OK);
    ASSERT_EQ(PutStream(stg.get(), "DBF", Pattern(50000, 4)), S_OK);
    STATSTG st{};
    ASSERT_EQ(stg->Stat(&st, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(st.pwcsName, nullptr);
    // The name is copied before its task memory is freed, and the copy is still needed after the
    // storage is gone.
    std::string name = st.pwcsName;
    CoTaskMemFree(st.pwcsName);
    // Calling rfind with position 0 can match at the very start only, so this tests that the
    // generated path begins with the test's own directory.
    EXPECT_EQ(name.rfind(temp_.path(), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(name));
    stg.Reset();
    EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
