// Name rules: the table-name check, types by extension, day numbers of file
// times and hexadecimal texts; the engine's host service 0 through the
// installed subsystem.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <string>

#include "error_report.h"
#include "name_rules.h"
#include "path_text.h"

namespace {

using files::FileCheckTableName;

// Checks the rules for names and paths mostly by tables of inputs and expected results. Check
// copies each name into a writable buffer, because the table-name check tidies the text in place,
// and returns its code: 0 for a good name, a negative number for a refusal. Tests that depend on
// data source types run in a fixture that swaps six made-up types into the engine's link and
// restores it afterwards. The time zone and home folder tests change the environment of the whole
// process and set those variables back at their end.
int Check(const std::string& text, std::string* tidied = nullptr, int typeIndex = 0) {
    std::string buffer = text;
    // Makes the terminating zero part of the buffer's own size.
    buffer.resize(text.size() + 1);
    const int r = FileCheckTableName(buffer.data(), 0, typeIndex);
    // Reading through c_str stops at the first zero, since the tidied text can be shorter than the
    // buffer.
    if (tidied) *tidied = buffer.c_str();
    return r;
}

TEST(NameRules, TableNameCheck) {
    struct Case {
        std::string name;
        int result;
    };
    // The codes tell the reasons apart: -5505 for a device name in either case, also with a period
    // after it; -5506 for a blank or a separator inside the name; -5507 when nothing is left after
    // blanks and quotes are removed; -5500 above 260 characters. CONTACTS passes because the
    // device name must be the whole name.
    const Case cases[] = {
        {"orders", 0},
        {"con", -5505},
        {"Con", -5505},
        {"CON.", -5505},
        {"lpt3", -5505},
        {"CONTACTS", 0},
        {"COM5", 0},
        {"ORDER DATA", -5506},
        {"A:B", -5506},
        {"a/b", -5506},
        {"a\\b", -5506},
        {"a+b", -5506},
        {"\t", -5507},
        {"\"\"", -5507},
        {"", -5507},
        {std::string(260, 'a'), 0},
        {std::string(261, 'a'), -5500},
        {std::string(10000, 'a'), -5500},
        {"caf\xe9", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.name), c.result) << c.name.substr(0, 20);
    std::string tidied;
    // The outer blanks and quotes go before the characters are judged, so they do not cause -5506.
    // The 16 characters shrink to 10.
    EXPECT_EQ(Check("  \"orders.dbf\"  ", &tidied), 0);
    EXPECT_EQ(tidied, "orders.dbf");
}

// Puts six types in place of the engine's own. Check takes the index from 0, while
// FileTypeIndexByExtension answers from 1, so the spreadsheet type is 4 in one test and 5 in the
// other.
class TypedNames : public ::testing::Test {
protected:
    void SetUp() override {
        previous = app::Engine();
        const uint32_t codes[] = {1, 7, 4, 7, 50, 4};
        const char* lists[] = {"dbf", "dbf", "txt;csv", "dbf", "wk1;wks;wrk;wr1;wk3;wk4;Tabra", "tab;txt"};
        for (size_t i = 0; i < std::size(codes); ++i) {
            types[i] = DataSourceTypeRecord{};
            types[i].typeCode = codes[i];
            // The cast satisfies a non-const field; the texts are literals and must not be written
            // to.
            types[i].extensions = const_cast<char*>(lists[i]);
        }
        // Index 4 alone has its extensions checked.
        types[4].extensionCheck = 1;
        app::Engine().types = types;
        app::Engine().typeCount = std::size(codes);
    }
    // The link points at the fixture's array, so it has to be restored before the fixture is
    // destroyed.
    void TearDown() override { app::Engine() = previous; }
    DataSourceTypeRecord types[6];
    app::EngineLink previous;
};

TEST_F(TypedNames, ExtensionChecksLookAfterTheLastPeriod) {
    EXPECT_EQ(Check("budget.wk4", nullptr, 4), 0);
    EXPECT_EQ(Check("budget.Tabra", nullptr, 4), 0);
    EXPECT_EQ(Check("budget.v2.wk4", nullptr, 4), 0);
    // Just the text after the last period counts: the wk4 in the middle does not help, while
    // budget.v2.wk4 passes.
    EXPECT_EQ(Check("budget.wk4.bak", nullptr, 4), -5503);
    EXPECT_EQ(Check("budget.backup", nullptr, 4), -5501);
    EXPECT_EQ(Check("budget", nullptr, 4), 0);  // the driver adds the extension
    // Without the extension-check flag, or with type 0, no extension rule.
    EXPECT_EQ(Check("budget.backup", nullptr, 3), 0);
    EXPECT_EQ(Check("budget.backup", nullptr, 0), 0);
}

TEST_F(TypedNames, TypeByExtension) {
    const char* extra[] = {"VLM;VLT", "rpt"};
    // A positive answer is a type's number from 1, a negative one the number of the extra list
    // that matched, and 0 means no match.
    const auto type = [&](const char* path) { return files::FileTypeIndexByExtension(path, 6, types, extra, 2); };
    // Types 1, 2 and 4 all list dbf. The answer is 2, the first of them with code 7, not the
    // highest match.
    EXPECT_EQ(type("/d/orders.dbf"), 2);  // the first dBASE IV type
    EXPECT_EQ(type("/d/orders.DBF"), 2);
    EXPECT_EQ(type("/d/notes.TXT"), 3);   // the first delimited-text type
    EXPECT_EQ(type("/d/notes.csv"), 3);
    EXPECT_EQ(type("/d/sheet.wk4"), 5);
    EXPECT_EQ(type("/d/a.tab"), 6);       // the highest type that lists it
    EXPECT_EQ(type("/d/doc.vlm"), -1);
    EXPECT_EQ(type("/d/x.rpt"), -2);
    EXPECT_EQ(type("/d/x.zzz"), 0);
    // The period belongs to the folder, so the file has no extension.
    EXPECT_EQ(type("/d.dir/noextension"), 0);
}

// The day number of a file time is that of the instant's local date, in
// winter as in summer.
TEST(NameRules, DayNumbersInLocalTime) {
    const char* before = getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 719163 is the day number of 1970-01-01, and 20468 whole days lie between it and 2026-01-15.
    const int32_t day20260115 = 719163 + 20468;
    // 2026-01-15 22:30 UTC is 23:30 in Berlin (winter time, one hour ahead).
    EXPECT_EQ(files::FileTimeToDayNumber(1768516200), day20260115);
    // Times of day are in hundredths of a second: 84600 seconds give 8460000.
    EXPECT_EQ(files::FileTimeToTimeOfDay(1768516200), (23 * 3600 + 30 * 60) * 100);
    // 2026-07-15 22:30 UTC is 00:30 of the 16th in Berlin (summer time).
    EXPECT_EQ(files::FileTimeToDayNumber(1784154600), day20260115 + 181 + 1);
    EXPECT_EQ(files::FileTimeToTimeOfDay(1784154600), 30 * 60 * 100);
    // An unset TZ means the system's zone but an empty one means UTC, so the two cases are
    // restored differently.
    if (before) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(NameRules, SpreadsheetRanges) {
    struct Case {
        const char* reference;
        bool parsed;
        const char* file;
        const char* range;
    };
    const Case cases[] = {
        {"/data/budget.wk4!totals:RANGE", true, "/DATA/BUDGET.WK4", "TOTALS"},
        {"sales.Tabra!Q1:range", true, "SALES.TABRA", "Q1"},
        {"old.wks!A:RANGE", true, "OLD.WKS", "A"},
        {"budget.wk4:RANGE", false, "", ""},
        {"budget.xls!totals:RANGE", false, "", ""},
        {"budget.wk4!totals", false, "", ""},
        {"budget.wk4!:RANGE", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both buffers start with a text, so a refused reference must be seen to empty them. An
        // accepted one returns both parts in capitals.
        char file[261] = "x", range[261] = "x";
        EXPECT_EQ(files::FileParseSpreadsheetRange(c.reference, file, range), c.parsed) << c.reference;
        EXPECT_STREQ(file, c.file) << c.reference;
        EXPECT_STREQ(range, c.range) << c.reference;
    }
}

TEST(NameRules, HexadecimalTexts) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Nine digits keep the low 32 bits, so 123456789 loses its leading 1, and ten digits give 0.
    // FFFFFFFF fills the sign bit and reads as -1.
    const Case cases[] = {{"1f", 31},        {"0x1F", 31}, {"ff", 255},         {"1g", 0},
                          {"", 0},           {"1fh", 496}, {"123456789", 0x23456789},
                          {"1234567890", 0}, {"FFFFFFFF", -1}};
    for (const Case& c : cases) EXPECT_EQ(files::StrParseHex(c.text), c.value) << c.text;
}

TEST(NameRules, PathHelpers) {
    char path[files::kPathBuffer] = "/";
    ASSERT_NE(files::PathAddComponent(path, "data"), nullptr);
    EXPECT_STREQ(path, "/data");
    ASSERT_NE(files::PathAddComponent(path, "t.dbf"), nullptr);
    EXPECT_STREQ(path, "/data/t.dbf");
    // A component that does not fit is refused whole, and the path keeps its former text.
    EXPECT_EQ(files::PathAddComponent(path, std::string(300, 'x').c_str()), nullptr);
    EXPECT_STREQ(path, "/data/t.dbf");
    char out[files::kPathBuffer] = {};
    EXPECT_TRUE(files::PathJoin("/a/", "b", out));
    EXPECT_STREQ(out, "/a/b");
    EXPECT_STREQ(files::NameLastDot("a.b.c"), ".c");
    EXPECT_TRUE(files::TempFolder(out));
    // The closing slash lets a caller append a file name directly.
    EXPECT_EQ(out[std::strlen(out) - 1], '/');
}

TEST(NameRules, FoldersAndFiles) {
    // An array, not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char folder[] = "/tmp/files-paths-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    EXPECT_TRUE(files::FolderExists(root.c_str()));
    EXPECT_FALSE(files::FolderHasEntries(root.c_str()));
    EXPECT_FALSE(files::FileExistsAsFile(root.c_str()));
    const std::string file = root + "/t.dbf";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(files::FolderHasEntries(root.c_str()));
    EXPECT_TRUE(files::FileExistsAsFile(file.c_str()));
    EXPECT_FALSE(files::FolderExists(file.c_str()));
    char out[files::kPathBuffer] = {};
    EXPECT_TRUE(files::PathCutToExisting((root + "/gone/deeper/x.dbf").c_str(), out));
    EXPECT_EQ(std::string(out), root);
    // No part of this path exists, so the result is false and the root left in out by the call
    // before is cleared.
    EXPECT_TRUE(files::PathCutToExisting("relative-nowhere/x", out) == false);
    EXPECT_STREQ(out, "");
    char path[files::kPathBuffer] = "/data/sub/t.dbf";
    char* name = nullptr;
    // The split happens in the caller's buffer: the path ends before the last slash, and name
    // gives what followed it. Without a slash the result is null and the text stays whole.
    ASSERT_NE(files::PathSplitLast(path, &name), nullptr);
    EXPECT_STREQ(path, "/data/sub");
    EXPECT_STREQ(name, "t.dbf");
    char bare[files::kPathBuffer] = "t.dbf";
    EXPECT_EQ(files::PathSplitLast(bare, &name), nullptr);
    EXPECT_STREQ(bare, "t.dbf");
    const size_t tempLength = files::TempFolderCopy(out);
    EXPECT_GT(tempLength, 0u);
    EXPECT_EQ(tempLength, std::strlen(out));
    // The file goes first, since a folder must be empty to be removed.
    std::remove(file.c_str());
    std::remove(root.c_str());
}

TEST(NameRules, DesktopIsTheXdgFolderElseHome) {
    char folder[] = "/tmp/files-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string home = folder;
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // With this variable set, the settings would be looked for there and not in .config below the
    // temporary home.
    unsetenv("XDG_CONFIG_HOME");
    char out[files::kPathBuffer] = {};
    EXPECT_TRUE(files::DesktopFolder(out));
    // Without a user-dirs.dirs file the home folder itself is the desktop.
    EXPECT_EQ(std::string(out), home);
    ASSERT_EQ(system(("mkdir -p " + home + "/.config " + home + "/Schreibtisch").c_str()), 0);
    FILE* f = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file holds $HOME as plain text, so the reader has to replace it with the home folder.
    std::fputs("# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", f);
    std::fclose(f);
    EXPECT_TRUE(files::DesktopFolder(out));
    EXPECT_EQ(std::string(out), home + "/Schreibtisch");
    EXPECT_TRUE(files::DesktopFolderName(out));
    EXPECT_STREQ(out, "Schreibtisch");
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
}

}  // namespace
