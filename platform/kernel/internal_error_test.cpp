#include "platform/vlmrsup.h"

#include <gtest/gtest.h>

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
    EXPECT_NE(first.find("kernel_internal_error_test+0x"), std::string::npos) << first;
    EXPECT_EQ(output.find('\n', firstEnd + 1), output.size() - 1) << "one line per report";
}
