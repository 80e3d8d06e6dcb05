#include "platform/vlmrsup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(InternalError, EachReportCountsAndWritesOneLineNamingTheCaller)
{
    unsigned long before = platform::InternalErrorCount();
    testing::internal::CaptureStderr();
    VlmrSupInternalError();
    VlmrSupInternalError();
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::InternalErrorCount(), before + 2);

    auto firstEnd = output.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    std::string first = output.substr(0, firstEnd);
    EXPECT_NE(first.find("internal error #" + std::to_string(before + 1)), std::string::npos) << first;
    // The caller is this test, so the report names the program it runs in
    // (a program of its own or one shared with the folder's other tests).
    EXPECT_NE(first.find(std::string(program_invocation_short_name) + "+0x"), std::string::npos) << first;
    EXPECT_EQ(output.find('\n', firstEnd + 1), output.size() - 1) << "one line per report";
}
