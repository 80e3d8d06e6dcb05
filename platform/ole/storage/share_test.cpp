// Share modes of compound files on disk, inside one process and between two.
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

namespace {

using namespace storage_test;

// The result another process gets opening `file` with `mode`.
HRESULT OpenInOtherProcess(const std::string& file, DWORD mode) {
    // The probe is looked up under the build directory, or under the current directory when the
    // variable is not set.
    const char* build = std::getenv("VLMR_BUILD_DIR");
    std::string probe = std::string(build ? build : ".") + "/bin/tests/storage_share_probe";
    char command[1024];
    // The mode is passed in hexadecimal because the probe parses it with base 16. The quotes keep
    // paths with blanks in one argument.
    std::snprintf(command, sizeof command, "'%s' '%s' %X", probe.c_str(), file.c_str(), static_cast<unsigned>(mode));
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return E_FAIL;
    unsigned result = 0;
    int fields = std::fscanf(pipe, "%X", &result);
    int rc = pclose(pipe);
    // The probe exits with 0 and prints a code even when the open fails, so a bad exit or
    // unreadable output means that the probe itself did not work. E_UNEXPECTED keeps that case
    // apart from the share results the tests expect.
    return fields == 1 && rc == 0 ? static_cast<HRESULT>(result) : E_UNEXPECTED;
}

class Share : public ::testing::Test {
protected:
    // Leaves a closed file with one known stream. The storage is released on return, so its
    // exclusive hold does not disturb the opens under test.
    void SetUp() override {
        Ref<IStorage> stg;
        ASSERT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, stg.put()), S_OK);
        ASSERT_EQ(PutStream(stg.get(), "VERSION", Pattern(8, 1)), S_OK);
    }
    TempDir temp_;
    std::string path_ = temp_.File("shared.vdb");
};

constexpr DWORD kReadDenyWrite = STGM_READ | STGM_SHARE_DENY_WRITE;

TEST_F(Share, ExclusiveOpenShutsOutOtherProcesses) {
    {
        Ref<IStorage> held;
        ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite, nullptr, 0, held.put()), S_OK);
        EXPECT_EQ(OpenInOtherProcess(path_, kOpenWrite), STG_E_ACCESSDENIED);
        EXPECT_EQ(OpenInOtherProcess(path_, kReadDenyWrite), STG_E_ACCESSDENIED);
    }
    // The same request now succeeds, which shows that the refusals came from the held storage and
    // not from the path or the probe.
    EXPECT_EQ(OpenInOtherProcess(path_, kOpenWrite), S_OK);

    // Readers that deny writing admit each other but no writer.
    Ref<IStorage> reader;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kReadDenyWrite, nullptr, 0, reader.put()), S_OK);
    EXPECT_EQ(OpenInOtherProcess(path_, kReadDenyWrite), S_OK);
    // The writer is refused although the reader only reads, because the reader's share mode denies
    // writing to others.
    EXPECT_EQ(OpenInOtherProcess(path_, kOpenWrite), STG_E_ACCESSDENIED);
}

TEST_F(Share, ConflictingOpensInOneProcess) {
    Ref<IStorage> first, second;
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite, nullptr, 0, first.put()), S_OK);
    EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite, nullptr, 0, second.put()), STG_E_ACCESSDENIED);
    // The in-use probe: exclusive read/write fails, and so does reading.
    EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kReadDenyWrite, nullptr, 0, second.put()), STG_E_ACCESSDENIED);
    // Creating over a file in use must be refused before anything is overwritten; the VERSION
    // bytes read at the end of the test are still those from SetUp.
    EXPECT_EQ(StgCreateDocfile(path_.c_str(), kCreateMode, 0, second.put()), STG_E_ACCESSDENIED);
    first.Reset();

    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, kReadDenyWrite, nullptr, 0, first.put()), S_OK);
    EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kReadDenyWrite, nullptr, 0, second.put()), S_OK);
    Ref<IStorage> writer;
    // Both readers are still held here, and each of them denies writing.
    EXPECT_EQ(StgOpenStorage(path_.c_str(), nullptr, kOpenWrite, nullptr, 0, writer.put()), STG_E_ACCESSDENIED);
    // A transacted reader that denies nothing still gets in beside them.
    Ref<IStorage> shared;
    // This open asks for reading only, so it does not conflict with the others' ban on writers,
    // and by denying nothing it places no demand on them.
    ASSERT_EQ(StgOpenStorage(path_.c_str(), nullptr, STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE, nullptr, 0,
                             shared.put()),
              S_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(GetStream(shared.get(), "VERSION", got), S_OK);
    EXPECT_TRUE(got == Pattern(8, 1));
}

}  // namespace
