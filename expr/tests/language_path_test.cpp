// The language's own bundle is tried first, also in the installed folder
// named by the settings; a bundle without "FuncGroup" fails the start.
#include <gtest/gtest.h>

#include "platform/testing/test_paths.h"
#include "test_support.h"

TEST(LanguagePath, LanguageBundleFromInstalledPathWithoutGroupsFails) {
    exprtest::FreshConfigDir();
    exprtest::SetInstalledPath(test_paths::Path("EXPR_TEST_BUNDLE_DIR"));
    ExpressionSettingsRecord* s = nullptr;
    EXPECT_EQ(ExprInit(exprtest::EngineBundle(), &s, nullptr, 0, "XX"), kExprNoFunctionGroups);
    EXPECT_EQ(s, nullptr);
}
