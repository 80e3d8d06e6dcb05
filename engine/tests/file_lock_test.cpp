/*
 * Checks that byte-range locks hold between processes. A forked child locks bytes 100 to 109 of a
 * temporary file and keeps them until told to exit, while the parent tries ranges inside and
 * outside that span. Two pipes set the order: one reports that the lock is held, the other lets
 * the child go.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qengine.h"
#include "platform/win_files.h"

namespace {

std::string TempFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qengine-lock-XXXXXX").string();
    // mkstemp also creates the file, which Open needs because it uses OPEN_EXISTING.
    const int fd = mkstemp(tmpl.data());
    close(fd);
    return tmpl;
}

HANDLE Open(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileLock, RangeHeldByAnotherProcessFailsAfterTheRetries) {
    const std::string path = TempFile();
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        HANDLE h = Open(path);
        const char ok = LockFile(h, 100, 0, 10, 0) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        // _exit ends the child at once, without running the test framework's exit handlers a
        // second time.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    HANDLE h = Open(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto start = std::chrono::steady_clock::now();
    // Bytes 105 and 106 lie within the child's range.
    EXPECT_EQ(flock(h, 105, 2), 33);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(850));  // three tries, 300 ms apart, then 300 ms
    EXPECT_EQ(flock(h, 0, 0), 0);                       // length 0: nothing to lock
    EXPECT_EQ(flock(h, 200, 10), 0);                    // a free range
    EXPECT_EQ(fulock(h, 200, 10), 0);

    (void)!write(release[1], "x", 1);
    int status = 0;
    // Waiting for the child's end ensures that its lock is gone before the next attempt.
    waitpid(child, &status, 0);
    EXPECT_EQ(flock(h, 100, 10), 0);  // free once the other process is gone
    EXPECT_EQ(fulock(h, 100, 10), 0);
    CloseHandle(h);
    std::filesystem::remove(path);
}

}  // namespace
