// Start-up: the settings record filled from the English bundles, the
// caller's Yes/No texts and character table, and repeated starts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EXPSTR_ids.h"
#include "platform/testing/test_paths.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "test_support.h"

namespace {

// Starts the engine repeatedly with different caller modules and inspects the settings record each
// start hands out. The Start helper wraps ExprInit, checks its status and, on success, that record
// and callback table agree; tests then read names, texts and tables from the record. Some of that
// data comes from the English language library and some from the calling module, which is why the
// tests swap callers. The configuration directory is prepared once, before the first start.
class ExprStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exprtest::FreshConfigDir(); }

    ExpressionSettingsRecord* Start(HMODULE caller, int expected = 0) {
        ExpressionSettingsRecord* s = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        // Start returns a value, and gtest's ASSERT macros work only in void functions, so
        // failures here do not stop it. Callers check the returned pointer themselves.
        EXPECT_EQ(ExprInit(caller, &s, &callbacks, 0, "EN"), expected);
        if (expected == 0) {
            EXPECT_NE(callbacks, nullptr);
            if (s && callbacks) {
                // On char pointers EXPECT_EQ compares addresses, so record and table must share
                // one separator buffer; a change made through one is seen through the other.
                EXPECT_EQ(s->separators, callbacks->separators);
            }
        }
        return s;
    }
    static HMODULE TestBundle(const char* name) {
        HMODULE h = LoadLibraryA((test_paths::Path("EXPR_TEST_BUNDLE_DIR") + "/" + name).c_str());
        EXPECT_NE(h, nullptr) << name;
        return h;
    }
};

TEST_F(ExprStart, FillsTheRecordFromTheEnglishBundles) {
    ExpressionSettingsRecord* s = Start(exprtest::EngineBundle());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->functionNames[0], "Abs");
    EXPECT_STREQ(s->functionNames[122], "InMonth");
    EXPECT_STREQ(s->functionNames[86], "");  // no operation, no name
    // A null pointer closes the name array one past the last function, whereas a gap inside it is
    // an empty string.
    EXPECT_EQ(s->functionNames[kBuiltinFunctionCount], nullptr);
    EXPECT_STREQ(s->monthNames[0], "January");
    EXPECT_STREQ(s->shortMonthNames[11], "Dec");
    EXPECT_STREQ(s->dayNames[0], "Sunday");
    EXPECT_STREQ(s->shortDayNames[6], "Sat");
    EXPECT_STREQ(s->quarterNames[0], "1st");
    EXPECT_STREQ(s->longQuarterNames[3], "Fourth");
    EXPECT_STREQ(s->wordOperators[0], "and");
    EXPECT_STREQ(s->wordOperators[1], "not");
    EXPECT_STREQ(s->wordOperators[2], "or");
    EXPECT_STREQ(s->numberWords[0], "zero");
    EXPECT_STREQ(s->numberWords[21], "twenty-one");
    EXPECT_STREQ(s->scaleWords[0], "billion");
    EXPECT_STREQ(s->scaleWords[3], "hundred");
    EXPECT_STREQ(s->tooLargeWord, "too big");
    EXPECT_STREQ(s->thousandthsWord, "thousandths");
    EXPECT_EQ(s->scaleWordsFlag, 1u);
    // Exactly eight characters are read, so nothing here relies on a NUL after them.
    EXPECT_EQ(std::string(s->separators, 8), "MDYQTH\"'");
    EXPECT_EQ(s->characterTable[0], 0);
    EXPECT_EQ(s->characterTable[7], 3);
    EXPECT_EQ(s->characterTable[255], 8);
    EXPECT_STREQ(s->yesText, "Yes");
    EXPECT_STREQ(s->noText, "No");
    EXPECT_EQ(s->yesLength, 3u);
    EXPECT_EQ(s->noLength, 2u);
    // -1 marks a function without a fixed argument count; the group word shows the same as 0xFFFF.
    EXPECT_EQ(s->argumentCounts[80], -1);
    EXPECT_EQ(s->summaryStateSizes[66], 20);
    EXPECT_NE(s->languageLibrary, nullptr);
}

TEST_F(ExprStart, SoundsLikeGroupsAreUpperCasedWithTheirCodes) {
    ExpressionSettingsRecord* s = Start(exprtest::EngineBundle());
    ASSERT_NE(s, nullptr);
    // Guards the fixed index 0 below and shows that the groups were really loaded.
    ASSERT_GT(s->soundsLikeCount, 10u);
    EXPECT_STREQ(s->soundsLikeGroups[0], "PH");
    EXPECT_EQ(s->soundsLikeCodes[0], 'B');  // PH sounds like F, which is in the B group
    for (unsigned i = 0; i < s->soundsLikeCount; ++i) {
        for (const char* p = s->soundsLikeGroups[i]; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z') << i;
        if (std::string(s->soundsLikeGroups[i]) == "GH") {
            EXPECT_EQ(s->soundsLikeCodes[i], 0) << "silent group";
        }
    }
}

TEST_F(ExprStart, FunctionNamesAgreeWithTheirGroupsAndEditorTexts) {
    ExpressionSettingsRecord* s = Start(exprtest::EngineBundle());
    ASSERT_NE(s, nullptr);
    // Collects the names seen so far; insert reports false for a repeat, which exposes two
    // functions sharing a name.
    std::set<std::string> names;
    for (int n = 0; n < kBuiltinFunctionCount; ++n) {
        const std::string name = s->functionNames[n];
        const uint32_t group = static_cast<uint32_t>(s->functionGroups[n]);
        // An unused slot must have a zero group as well, and has no counts or editor texts to
        // compare.
        if (name.empty()) {
            EXPECT_EQ(group, 0u) << n;
            continue;
        }
        EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
        const uint32_t count = s->argumentCounts[n] < 0 ? 0xFFFFu : static_cast<uint32_t>(s->argumentCounts[n]);
        EXPECT_EQ(FunctionArgumentWord(s->functionGroups[n]), count) << name;
        const uint32_t category = FunctionCategoryBits(s->functionGroups[n]);
        // Exactly one category bit may be set: 8 & 7 is 0 and passes, while 12 & 11 is 8 and
        // fails. The bound keeps the bit within the low eight.
        EXPECT_TRUE(category != 0 && (category & (category - 1)) == 0 && category < 256) << name;
        char syntax[128] = "";
        // Syntax texts are numbered in step with the function index, so inserting a function means
        // shifting both.
        EXPECT_GT(LoadStringA(s->languageLibrary, IDS_FUNCTION_SYNTAX_FIRST + n, syntax, sizeof syntax), 0) << name;
        // rfind with position 0 tests only the start of the text, so the syntax for Abs has to
        // begin with "Abs(".
        EXPECT_EQ(std::string(syntax).rfind(name + "(", 0), 0u) << syntax;
    }
    for (unsigned id = IDS_FUNCTION_CATEGORY_FIRST; id < IDS_FUNCTION_CATEGORY_FIRST + 9; ++id) {
        char text[32] = "";
        EXPECT_GT(LoadStringA(s->languageLibrary, id, text, sizeof text), 0) << id;
    }
    char placeholder[4] = "";
    // LoadStringA returns the length without the NUL, so the placeholder is a single character.
    EXPECT_EQ(LoadStringA(s->languageLibrary, IDS_SYNTAX_PLACEHOLDER, placeholder, sizeof placeholder), 1);
}

TEST_F(ExprStart, YesAndNoComeFromTheCallerOrDefault) {
    ExpressionSettingsRecord* own = Start(TestBundle("CALLERTEXTS.DLL"));
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->yesText, "Ja");
    EXPECT_EQ(own->noLength, 4u);
    // The character table comes from the caller too. The fallback case below shows the split: Yes
    // and No fall back to defaults, while the table is still the caller's own.
    EXPECT_EQ(own->characterTable[1], 8);
    ExpressionSettingsRecord* fallback = Start(TestBundle("CALLERNOTEXTS.DLL"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->yesText, "Yes");
    EXPECT_STREQ(fallback->noText, "No");
    EXPECT_EQ(fallback->characterTable[0], 5);
}

TEST_F(ExprStart, MissingCharacterTableFailsTheStart) {
    HMODULE noTable = LoadLibraryA("EXPSTREN.DLL");
    // The library itself must load, so that the failure below can only come from the table it
    // lacks.
    ASSERT_NE(noTable, nullptr);
    Start(noTable, kExprOutOfMemory);
    Start(nullptr, kExprOutOfMemory);
}

TEST_F(ExprStart, RepeatedStartsMakeNewRecordsWithOneLibrary) {
    ExpressionSettingsRecord* first = Start(exprtest::EngineBundle());
    ExpressionSettingsRecord* second = Start(exprtest::EngineBundle());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each start yields its own record, so pointers kept from an earlier start do not follow a
    // later one, while the language library is shared.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->languageLibrary, second->languageLibrary);
    // Both output pointers may be null when the caller wants only the start itself.
    EXPECT_EQ(ExprInit(exprtest::EngineBundle(), nullptr, nullptr, 0, "EN"), 0);
    EXPECT_EQ(ExprExit(), 0);
    EXPECT_EQ(jpncmp(), 0);
}

}  // namespace
