// Failing file operations on demand: one of them, or all from one on.
#include "file_test_support.h"
#include "platform/file_fault.h"

namespace {

class FileFaultTest : public TempFolderTest {
protected:
    // The fault settings are process-wide, so they are switched off before the base class cleans
    // up and before another test runs.
    void TearDown() override {
        platform::SetFileOpFaultAt(-1);
        TempFolderTest::TearDown();
    }
    // Creates, writes, moves and deletes one file: true for each call that worked.
    std::vector<bool> FourOperations() {
        std::vector<bool> ok;
        HANDLE h = CreateFileA(Path("a.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ok.push_back(h != INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // When the create failed, WriteFile is not called and takes no operation number.
        ok.push_back(h != INVALID_HANDLE_VALUE && WriteFile(h, "x", 1, &written, nullptr));
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        ok.push_back(MoveFileA(Path("a.dat").c_str(), Path("b.dat").c_str()));
        // A failed move leaves the file under its first name, so the delete has to follow the
        // result.
        ok.push_back(DeleteFileA(Path(ok[2] ? "b.dat" : "a.dat").c_str()));
        return ok;
    }
};

TEST_F(FileFaultTest, OneOperationFailsOnceOrAllFailFromOneOn) {
    platform::SetFileOpFaultAt(-1);
    EXPECT_EQ(FourOperations(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(platform::FileOpsCounted(), 4);
    // Counting from 0, operation 2 is the move. CloseHandle is not counted.
    platform::SetFileOpFaultAt(2);
    EXPECT_EQ(FourOperations(), (std::vector<bool>{true, true, false, true}));
    platform::SetFileOpsFailFrom(1);
    EXPECT_EQ(FourOperations(), (std::vector<bool>{true, false, false, false}));
    // The delete failed as well in the last round, so a.dat is removed once the fault is off.
    platform::SetFileOpFaultAt(-1);
    DeleteFileA(Path("a.dat").c_str());
}

}  // namespace
