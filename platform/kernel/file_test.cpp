/*
 * Runs the Win32 file calls against real files and checks both the result and the last error. The
 * fixture's helpers take short names and turn them into paths under dir_, while tests about
 * spelling or separators build the path themselves. Sharing is tested between handles of one
 * process and between processes, and later tests cover dispositions, pointers and sizes,
 * attributes, times, moves, copies and folders. The last error has to be read directly after the
 * call under test, because closing a handle or preparing a file may replace it.
 */
#include <fcntl.h>

#include <cstring>

#include "file_test_support.h"
#include "platform/win_openfile.h"

namespace {

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareNone = 0;
constexpr DWORD kShareRead = FILE_SHARE_READ;
// Leaves out FILE_SHARE_DELETE, so a handle opened with it still blocks deleting and moving.
// Several tests below depend on that.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

class FileTest : public TempFolderTest {};

// Two opens of one file, the second made while the first is still held. The outcome has to follow
// from both sides: each one's access must be allowed by the other's share mode.
struct ShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

TEST_F(FileTest, ShareModesInOneProcess)
{
    // In the third row the first handle shares only reading, so a second that also wants to write
    // is refused. The last two rows open with no access at all: such a handle can still deny
    // others through its share mode, but holds no right that an exclusive reader could object to.
    const ShareCase cases[] = {
        {kReadWrite, kShareNone, kRead, kShareAll, false},
        {kRead, kShareRead, kRead, kShareRead, true},
        {kRead, kShareRead, kReadWrite, kShareAll, false},  // writer refused under read-only sharing
        {kReadWrite, kShareAll, kReadWrite, kShareAll, true},
        {kWrite, kShareAll, kRead, kShareRead, false},  // the second would deny the first's writing
        {kRead, kShareAll, kRead, kShareNone, false},
        {0, kShareNone, kRead, kShareAll, false},
        {0, kShareAll, kRead, kShareNone, true},
    };
    WriteText("t.dat", "x");
    for (const auto& c : cases) {
        // Names the failing row by its access and share values in hex, as the loop would otherwise
        // not show which one it was.
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        // Both handles live in the same process, so this only works if sharing is tracked per
        // open. Ordinary POSIX record locks belong to the process and would never conflict here.
        HANDLE first = Open("t.dat", c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open("t.dat", c.secondAccess, c.secondShare);
        if (c.secondOpens) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        }
        CloseHandle(first);
        // Closing gives the file back.
        HANDLE again = Open("t.dat", c.secondAccess, c.secondShare);
        // The same open that may have been refused above must now succeed, which shows that the
        // first handle's claims ended with its close.
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST_F(FileTest, ExclusiveOpenAcrossProcessesAndReleasedWhenHolderDies)
{
    WriteText("t.dat", "x");
    // One pipe tells the parent that the child has the file open; the other keeps the child alive
    // until the parent has finished its checks.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened after the fork on purpose. A handle opened before it would be shared with the
        // parent, and its locks would outlive the child.
        HANDLE h = Open("t.dat", kReadWrite, kShareNone);
        char ok = h != INVALID_HANDLE_VALUE ? 1 : 0;
        (void)!::write(toParent[1], &ok, 1);
        (void)!::read(toChild[0], &ok, 1);
        ::_exit(0);  // dies holding the handle
    }
    char ok = 0;
    // Blocks until the child has tried its open, so the checks below cannot run too early.
    ASSERT_EQ(::read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(Open("t.dat", kRead, kShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileA(Path("t.dat").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Lets the child go on to _exit, which ends it without a CloseHandle. The wait must finish
    // before the file is opened again, or the child could still be holding it.
    ASSERT_EQ(::write(toChild[1], &ok, 1), 1);
    ::waitpid(pid, nullptr, 0);

    HANDLE h = Open("t.dat", kReadWrite, kShareNone);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // And the other way round: this process holds it, a child is refused.
    EXPECT_EQ(InChild([&] {
                  // A refusal is passed back as its error code; 0 would mean that the child got
                  // the file.
                  HANDLE other = Open("t.dat", kRead, kShareAll);
                  return other == INVALID_HANDLE_VALUE ? int(GetLastError()) : 0;
              }),
              int(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

// CREATE_ALWAYS empties an existing file, so the sharing check has to come before the truncation.
// Truncating as part of the open itself would lose the text even though the call fails.
TEST_F(FileTest, RefusedCreateAlwaysLeavesContentsAlone)
{
    WriteText("t.dat", "keep me");
    HANDLE holder = Open("t.dat", kRead, kShareRead);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("t.dat", kWrite, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(holder);
    EXPECT_EQ(ReadText("t.dat"), "keep me");
}

TEST_F(FileTest, DeleteNeedsShareDelete)
{
    WriteText("a.dat", "x");
    WriteText("b.dat", "x");
    HANDLE a = Open("a.dat", kRead, kShareAll);
    // Differs from the handle on a.dat only in FILE_SHARE_DELETE, so the different results below
    // come from that flag alone.
    HANDLE b = Open("b.dat", kRead, kShareAll | FILE_SHARE_DELETE);
    EXPECT_FALSE(DeleteFileA(Path("a.dat").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Moving counts as deleting the old name and is refused for the same reason.
    EXPECT_FALSE(MoveFileA(Path("a.dat").c_str(), Path("c.dat").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The delete succeeds while b is still open, and closing that handle afterwards has to work as
    // well.
    EXPECT_TRUE(DeleteFileA(Path("b.dat").c_str()));
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_TRUE(DeleteFileA(Path("a.dat").c_str()));
    EXPECT_FALSE(Exists("a.dat"));
}

TEST_F(FileTest, OpenFileTestsExistenceAndDeletes)
{
    WriteText("a.dat", "x");
    OFSTRUCT of{};
    EXPECT_EQ(OpenFile(Path("a.dat").c_str(), &of, OF_EXIST), 1);
    // The structure carries its own copy of the error, which must be 0 after a success.
    EXPECT_EQ(of.nErrCode, 0);
    EXPECT_EQ(std::string(of.szPathName), Path("a.dat"));
    // Uses the same structure again, so each call has to replace what the one before left in it.
    EXPECT_EQ(OpenFile(Path("none.dat").c_str(), &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, WORD(ERROR_FILE_NOT_FOUND));

    // A handle that does not share deleting keeps the file.
    HANDLE held = Open("a.dat", kRead, kShareAll);
    // The handle shares reading and writing but not deleting, so the delete is refused and
    // nErrCode holds the sharing error.
    EXPECT_EQ(OpenFile(Path("a.dat").c_str(), &of, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, WORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(Exists("a.dat"));
    CloseHandle(held);
    EXPECT_EQ(OpenFile(Path("a.dat").c_str(), &of, OF_DELETE), 1);
    EXPECT_FALSE(Exists("a.dat"));
    EXPECT_EQ(OpenFile(Path("a.dat").c_str(), &of, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, WORD(ERROR_FILE_NOT_FOUND));
    // Other actions are not offered.
    WriteText("b.dat", "x");
    // Style 0 is neither of the two supported actions and must be refused, even though the file
    // exists.
    EXPECT_EQ(OpenFile(Path("b.dat").c_str(), &of, 0), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, WORD(ERROR_INVALID_PARAMETER));
}

// One open of d.dat. If exists is set, the file is there beforehand with the text "old";
// contentsAfter then tells whether it was kept, emptied or never created.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;  // after the call
    const char* contentsAfter;  // nullptr: no file
};

TEST_F(FileTest, Dispositions)
{
    // CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still report
    // ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there before.
    // CREATE_NEW fails instead, with the different code ERROR_FILE_EXISTS.
    const DispositionCase cases[] = {
        {"CREATE_NEW on existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"CREATE_NEW on missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"CREATE_ALWAYS on existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"CREATE_ALWAYS on missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"OPEN_EXISTING on existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"OPEN_EXISTING on missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"OPEN_ALWAYS on existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"OPEN_ALWAYS on missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"TRUNCATE_EXISTING on existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"TRUNCATE_EXISTING on missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without the file. Removing one that is not there is no error, so the
        // first round needs no special case.
        std::filesystem::remove(Path("d.dat"));
        if (c.exists)
            WriteText("d.dat", "old");
        HANDLE h = Open("d.dat", kReadWrite, kShareNone, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // Checked after successful opens too: they must set ERROR_SUCCESS and not leave the code
        // of an earlier failure standing.
        EXPECT_EQ(GetLastError(), c.error);
        // Also runs when the open was refused. Closing the invalid handle then just fails and sets
        // its own error, so the check above has to come first.
        CloseHandle(h);
        if (c.contentsAfter)
            EXPECT_EQ(ReadText("d.dat"), c.contentsAfter);
        else
            EXPECT_FALSE(Exists("d.dat"));
    }
}

TEST_F(FileTest, OpenErrors)
{
    std::filesystem::create_directory(Path("sub"));
    // A missing folder and a missing file must give different codes. An existing folder is refused
    // as access denied, and the name with byte 0x81 as invalid rather than missing.
    struct {
        std::string path;
        DWORD access;
        DWORD error;
    } cases[] = {
        {Path("nofolder/x.dat"), kRead, ERROR_PATH_NOT_FOUND},
        {Path("missing.dat"), kRead, ERROR_FILE_NOT_FOUND},
        {Path("sub"), kRead, ERROR_ACCESS_DENIED},
        {Path("bad\x81name.dat"), kRead, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CreateFileA(c.path.c_str(), c.access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(FileTest, ReadWritePointerAndSize)
{
    HANDLE h = Open("io.dat", kReadWrite, kShareNone, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // The write left the pointer at 10, so four back is 6 and the next read gets the last four
    // digits.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "6789");
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // end of file is success with 0 bytes
    EXPECT_EQ(n, 0u);

    OVERLAPPED at{};
    // The offset in the structure decides where this read starts, not the file pointer, which
    // stands at the end of the file by now.
    at.Offset = 2;
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, &at));
    EXPECT_EQ(std::string(buf, n), "234");

    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
    // Twice 0x7FFFFFFF is 0xFFFFFFFE, the largest position that fits in 32 bits without looking
    // like the failure value 0xFFFFFFFF. Two more would be 0x100000000, which cannot be returned
    // without a high part, so that call must fail and not move the pointer.
    EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);  // needs the high part
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 0xFFFFFFFEu);  // left where it was

    // Beyond 4 GiB through the high part; the file stays sparse.
    LONG high = 1;
    // High part 1 and low part 5 make position 4294967301. SetEndOfFile then puts the end of the
    // file at the pointer, and the size must come back in the same two halves.
    EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
    EXPECT_EQ(sizeHigh, 1u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, (LONGLONG(1) << 32) + 5);

    LARGE_INTEGER move{}, where{};
    move.QuadPart = 3;
    ASSERT_TRUE(SetFilePointerEx(h, move, &where, FILE_BEGIN));
    // The same call also shortens: with the pointer at 3, only "012" of the digits is left.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(ReadText("io.dat"), "012");
}

TEST_F(FileTest, AccessIsCheckedPerHandle)
{
    WriteText("a.dat", "abc");
    // Both handles share reading and writing, so both opens succeed, and the refusals below can
    // only come from the access each handle was opened with.
    HANDLE reader = Open("a.dat", kRead, kShareAll);
    HANDLE writer = Open("a.dat", kWrite, kShareAll);
    char c;
    DWORD n;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ReadFile(writer, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST_F(FileTest, DiskFullIsReported)
{
    // On Linux, writes to this device fail as if the disk were full, so the error can be tested
    // without filling one.
    HANDLE h = CreateFileA("/dev/full", kWrite, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "/dev/full is not available";
    // Starts at a value the call would not produce, so the check below proves that a failed write
    // sets the count to 0.
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, "data", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

TEST_F(FileTest, BadHandles)
{
    HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0x1234));
    // A made-up value, the failure value of CreateFileA and null must all be turned down with an
    // error, not a crash.
    for (HANDLE h : {bogus, INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        DWORD n;
        char c;
        EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    HANDLE h = Open("x.dat", kReadWrite, kShareNone, CREATE_NEW);
    EXPECT_TRUE(CloseHandle(h));
    // A second close has to be recognised as stale, so a handle must be forgotten once it is
    // closed.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FileTest, DeleteOnCloseAndCaseInsensitiveNames)
{
    WriteText("DATA.dbf", "table");
    // Neither spelling matches the case of the name on disk, and the second also uses a backslash,
    // so case and separator are both covered.
    for (const std::string& name : {dir_ + "/data.DBF", dir_ + "\\Data.Dbf"}) {
        SCOPED_TRACE(name);
        HANDLE h = CreateFileA(name.c_str(), kRead, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        char buf[8];
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        // The buffer has no terminator, so the string is built from the count.
        EXPECT_EQ(std::string(buf, n), "table");
        CloseHandle(h);
    }
    // A new file takes the name as written.
    HANDLE created = Open("New.Tmp", kReadWrite, kShareNone, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    // The file must be visible under its name while the handle is open and disappear only with the
    // close.
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists("New.Tmp"));
    CloseHandle(created);
    EXPECT_FALSE(Exists("New.Tmp"));
}

TEST_F(FileTest, ReadOnlyAttribute)
{
    WriteText("ro.dat", "x");
    const std::string path = Path("ro.dat");
    // FILE_ATTRIBUTE_NORMAL stands for a file without other attributes, so it must not appear
    // together with read-only below.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
    // Read-only refuses opens for writing and deletes, while the plain read further down still
    // works.
    EXPECT_EQ(Open("ro.dat", kReadWrite, kShareAll), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE reader = Open("ro.dat", kRead, kShareAll);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // The attribute has to be cleared before the file can be deleted.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(path.c_str()));

    EXPECT_EQ(GetFileAttributesA(Path("gone").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(dir_.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FileTest, FileTimesRoundTrip)
{
    HANDLE h = Open("t.dat", kReadWrite, kShareNone, CREATE_NEW);
    // 2001-02-03 04:05:06 UTC in 100 ns steps since 1601.
    const uint64_t stamp = (uint64_t(981173106) + 11644473600ULL) * 10000000ULL;
    // The count is split into its low and high 32 bits; the first cast drops the upper half.
    const FILETIME written{DWORD(stamp), DWORD(stamp >> 32)};
    // Null pointers leave the creation and access times alone, so only the last write time is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    FILETIME created{}, accessed{}, lastWrite{};
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &lastWrite));
    // Both halves must come back exactly, so nothing may be rounded on the way through the host's
    // file times.
    EXPECT_EQ(lastWrite.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(lastWrite.dwHighDateTime, written.dwHighDateTime);
    // The creation time was not set here, so the test only asks that some time is reported.
    EXPECT_NE(created.dwHighDateTime, 0u);
    CloseHandle(h);
}

TEST_F(FileTest, MoveCopyAndFolders)
{
    WriteText("a.dat", "A");
    WriteText("b.dat", "B");
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // during the call it is passed to.
    const auto p = [&](const char* n) { return Path(n); };
    // The target resolves to the existing b.dat, which must not be replaced without the flag.
    EXPECT_FALSE(MoveFileA(p("a.dat").c_str(), p("B.DAT").c_str()));  // case-insensitive clash
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(MoveFileExA(p("a.dat").c_str(), p("b.dat").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText("b.dat"), "A");
    // The lookup of B.dat finds the source itself. It must be treated as a rename to the new
    // spelling and not as a clash.
    ASSERT_TRUE(MoveFileA(p("b.dat").c_str(), p("B.dat").c_str()));  // a change of case only
    EXPECT_TRUE(Exists("B.dat"));
    EXPECT_FALSE(Exists("b.dat"));

    EXPECT_FALSE(CopyFileA(p("missing").c_str(), p("c.dat").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(CopyFileA(p("B.dat").c_str(), p("c.dat").c_str(), TRUE));
    EXPECT_EQ(ReadText("c.dat"), "A");
    EXPECT_FALSE(CopyFileA(p("B.dat").c_str(), p("c.dat").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    // Both names lead to the same file. The copy must fail before the target is emptied, which the
    // unchanged contents confirm.
    EXPECT_FALSE(CopyFileA(p("B.dat").c_str(), p("b.DAT").c_str(), FALSE));  // onto itself
    EXPECT_EQ(ReadText("B.dat"), "A");

    ASSERT_TRUE(CreateDirectoryA(p("Sub").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(p("sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA(p("none/sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // An entry in the folder makes the removal fail. Deleting it through another spelling then
    // clears the way.
    WriteText("Sub/f", "");
    EXPECT_FALSE(RemoveDirectoryA(p("SUB").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileA(p("sub\\F").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(p("SUB").c_str()));
    EXPECT_FALSE(Exists("Sub"));
}

TEST_F(FileTest, CurrentFolderAndDriveType)
{
    // The current folder is shared by the whole process, so it is saved here and put back below
    // for the tests that follow.
    char saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    std::filesystem::create_directory(Path("Work"));
    ASSERT_TRUE(SetCurrentDirectoryA((dir_ + "\\work").c_str()));
    char now[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, now);
    // The host reports the current folder with symbolic links resolved, so it is compared with the
    // canonical path and not with Path itself.
    EXPECT_EQ(std::string(now, length), std::filesystem::canonical(Path("Work")).string());
    // The first length leaves out the terminator, while the size needed counts it, hence one more.
    EXPECT_EQ(GetCurrentDirectoryA(2, now), length + 1);  // too small: the size needed
    EXPECT_FALSE(SetCurrentDirectoryA(Path("none").c_str()));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));

    EXPECT_EQ(GetDriveTypeA(dir_.c_str()), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA(Path("none/x").c_str()), UINT(DRIVE_NO_ROOT_DIR));
    // Each call returns the mode it replaces, so the second one both checks the first and restores
    // the old mode.
    const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(old), UINT(SEM_FAILCRITICALERRORS));
}

}  // namespace
