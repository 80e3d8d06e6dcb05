// A language without its own bundle starts with the English one.
#include <gtest/gtest.h>

#include "test_support.h"

TEST(LanguageFallback, UnknownLanguageLoadsEnglish) {
    exprtest::FreshConfigDir();
    ExpressionSettingsRecord* s = nullptr;
    ASSERT_EQ(ExprInit(exprtest::EngineBundle(), &s, nullptr, 0, "FR"), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->monthNames[0], "January");
    EXPECT_STREQ(s->functionNames[0], "Abs");
}
