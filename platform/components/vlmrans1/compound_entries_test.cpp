// The support library's compound-file entries over the platform's storage.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace {

// Exclusive sharing is what makes the second open fail in the first test, and compound files also
// require it for the streams created inside them.
constexpr DWORD kCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

class Ans1 : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern then holds the name of a
        // new directory, separate for each test.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/ans1-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(Ans1, CreateWriteClassOpenAndRecognise) {
    const std::string path = dir_ + "/doc.vlm", plain = dir_ + "/plain.txt";
    const CLSID cls = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    IStorage* root = nullptr;
    ASSERT_EQ(AnsStgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(AnsWriteClassStg(root, cls), S_OK);
    // A second open while the first holds it exclusively: the in-use status.
    IStorage* again = nullptr;
    // The failure code itself is not compared, only the status AnsStatusOf maps it to. The -1 is
    // the fallback for codes without a status of their own.
    const HRESULT denied = AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                             &again);
    EXPECT_EQ(AnsStatusOf(denied, -1), kStatusInUse);
    // The exclusive hold must end here, or the reopening below would be refused as well.
    root->Release();

    FILE* f = std::fopen(plain.c_str(), "wb");
    std::fputs("not a compound file, just text that is long enough to be read", f);
    std::fclose(f);
    EXPECT_EQ(AnsStgIsStorageFile(path.c_str()), 0);
    EXPECT_NE(AnsStgIsStorageFile(plain.c_str()), 0);
    EXPECT_NE(AnsStgIsStorageFile((dir_ + "/missing.vlm").c_str()), 0);

    ASSERT_EQ(AnsStgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    CLSID read{};
    ASSERT_EQ(ReadClassStg(root, &read), S_OK);
    EXPECT_TRUE(read == cls);
    root->Release();
    // A missing file yields the caller's fallback, while S_OK yields 0 whatever the fallback is.
    EXPECT_EQ(AnsStatusOf(STG_E_FILENOTFOUND, -2), -2);
    EXPECT_EQ(AnsStatusOf(S_OK, -2), 0);
}

TEST_F(Ans1, MemoryStreamsAndByteArrays) {
    IStream* stream = nullptr;
    // With a null block the stream allocates its own memory, and TRUE ties that memory to the
    // stream's lifetime.
    ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("abcdef", 6, &written), S_OK);
    HGLOBAL block = nullptr;
    ASSERT_EQ(AnsGetHGlobalFromStream(stream, &block), S_OK);
    ASSERT_NE(block, nullptr);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(bytes, "abcdef", 6), 0);
    // The block belongs to the stream, so it is unlocked, and done with, before the release that
    // frees it.
    GlobalUnlock(block);
    stream->Release();

    ILockBytes* array = nullptr;
    ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &array), S_OK);
    IStorage* mem = nullptr;
    ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(array, kCreate, 0, &mem), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(mem->CreateStream("VERSION", kCreate, 0, 0, &s), S_OK);
    s->Release();
    // The stream and the storage are released first; the array has its own reference and can still
    // be examined for the finished compound file.
    mem->Release();
    EXPECT_EQ(StgIsStorageILockBytes(array), S_OK);
    array->Release();
}

}  // namespace
