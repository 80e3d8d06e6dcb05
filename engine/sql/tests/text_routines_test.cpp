// The engine's exported text routines, and which text form table data takes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "sql_sandbox.h"

namespace {

// One engine sandbox is started for the whole suite and shared through box_, and the tests call
// the exported routines through its api table. The settings written by WriteDataType outlast a
// test, so a test that changes them has to put them back.
class TextRoutines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new SqlSandbox();
        if (box_->Start() != 0) throw std::runtime_error("the engine does not start");
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    // Opens and closes the settings store on each call. DefaultTextIsAnsi builds a new
    // SettingsStore whenever it is called, so the next call sees the value without restarting the
    // engine.
    static void WriteDataType(const char* value) {
        HKEYIO store = KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
        KeyIoWriteString(store, HKEY_CURRENT_USER, "General", "sDefaultDataType", value);
        KeyIoClose(store);
    }
    static SqlSandbox* box_;
};

SqlSandbox* TextRoutines::box_ = nullptr;

// Offset of a found place in the text, -1 for none.
long At(const char* text, const char* found) { return found ? found - text : -1; }

TEST_F(TextRoutines, SearchesAnswerThePlaceOrNothing) {
    SqlApi& a = box_->api;
    const char* dotted = "a.b.\"c.d\".e";
    const char* quotedFirst = "\"a.b\".c";
    const char* allQuoted = "\"a.b\"";
    const char* unclosed = "x\"a.b";
    const char* unclosedLate = "a.b\"c.d";
    const char* sql = "Select NAME from Names";
    struct Case {
        const char* what;
        const char* text;
        const char* found;
        long at;  // -1: nothing found
    };
    // The searches run while this array is filled, and each gets the same pointer that stands in
    // the text column, since At subtracts the two. In a.b."c.d".e the dots are at 1, 3, 6 and 9,
    // and the one at 6 is quoted.
    const Case cases[] = {
        {"first char", dotted, a.FindChar(dotted, '.'), 1},
        {"last char", dotted, a.FindLastChar(dotted, '.'), 9},
        {"char absent", dotted, a.FindChar(dotted, 'z'), -1},
        {"no char in an empty text", "", a.FindLastChar("", '.'), -1},
        {"any of a set", dotted, a.FindAnyChar(dotted, "ec"), 5},
        {"none of a set", dotted, a.FindAnyChar(dotted, "xyz"), -1},
        {"first outside quotes", quotedFirst, a.FindCharOutsideQuotes(quotedFirst, '.'), 5},
        {"last outside quotes", dotted, a.FindLastCharOutsideQuotes(dotted, '.'), 9},
        {"only inside quotes", allQuoted, a.FindCharOutsideQuotes(allQuoted, '.'), -1},
        {"an unclosed quote ends the search", unclosed, a.FindCharOutsideQuotes(unclosed, '.'), -1},
        {"last before an unclosed quote", unclosedLate, a.FindLastCharOutsideQuotes(unclosedLate, '.'), 1},
        {"text ignoring case", sql, a.FindTextNoCase(sql, "name"), 7},
        {"text absent", sql, a.FindTextNoCase(sql, "where"), -1},
        {"last text, case counting", sql, a.FindLastText(sql, "ame"), 18},
        {"last text in capitals", sql, a.FindLastText(sql, "AME"), 8},
        {"last text absent", sql, a.FindLastText(sql, "xyz"), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.text, c.found), c.at) << c.what;
    EXPECT_EQ(a.HasLowercase("ABC 123"), 0);
    EXPECT_EQ(a.HasLowercase("ABc"), 1);
    EXPECT_EQ(a.HasLowercase("\xC9\xE9"), 1);  // capital and small e acute in the ANSI code page
    EXPECT_EQ(a.HasLowercase("\xC9"), 0);
    EXPECT_EQ(a.FindChar(nullptr, 'a'), nullptr);
}

TEST_F(TextRoutines, DefaultDataTypeComesFromTheSettings) {
    // The empty value falls back to the language library's string, which must not be OEM here.
    // OEM850 counts as ANSI because the whole word is compared, not its beginning.
    const std::pair<const char*, int> cases[] = {{"", 1}, {"OEM", 0}, {"oem", 0}, {"ANSI", 1}, {"OEM850", 1}};
    for (const auto& [value, ansi] : cases) {
        WriteDataType(value);
        EXPECT_EQ(box_->api.DefaultTextIsAnsi(), ansi) << value;
    }
    // Leaves the setting empty, so that later tests get the default again.
    WriteDataType("");
}

}  // namespace
