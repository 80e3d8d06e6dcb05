// The program driver of the window tests reads a program's output while the
// test is busy elsewhere (taking a screenshot, waiting on the screen): a
// program that traces more than a pipe holds must not stall in its writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "xvfb_driver.h"

namespace {

using namespace platform::testing;

TEST(DrivenProgram, AProgramWritingMoreThanAPipeHoldsRunsOnWhileTheTestReadsNothing) {
    const std::filesystem::path done =
        std::filesystem::temp_directory_path() / ("vlmr-driver-done-" + std::to_string(getpid()));
    std::filesystem::remove(done);
    DrivenProgram program;
    // 20,000 lines of 12 bytes: close to four times what a pipe holds.
    ASSERT_TRUE(program.Start({"/bin/sh", "-c", "seq -f line-%06g 1 20000; : > " + done.string() + "; echo end"}, {}));
    EXPECT_TRUE(Await([&] { return std::filesystem::exists(done); }, std::chrono::seconds(10)))
        << "the program stalled writing while nobody read";
    ASSERT_TRUE(program.WaitLine("end"));
    ASSERT_EQ(program.seen().size(), 20001u);
    EXPECT_EQ(program.seen().front(), "line-000001");
    EXPECT_EQ(program.seen()[19999], "line-020000");
    EXPECT_FALSE(program.WaitLine("more", std::chrono::milliseconds(100))) << "a line after the program ended";
    EXPECT_EQ(program.Exit(std::chrono::seconds(5)), 0);
    std::filesystem::remove(done);
}

}  // namespace
