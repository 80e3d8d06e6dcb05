// The mirror folders' names and map: valid file names for server, category
// and table names, the source names behind them, the folders' slots, time
// stamps across a month's end, and the dialogs' starting folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "core_fixture.h"
#include "file_dialog_folder.h"
#include "mirror_names.h"
#include "platform/win_files.h"
#include "str_helpers.h"

namespace {

// Checks the naming side of the mirror folders, from single names up to the dialogs that must stay
// out of them. Plain tests cover the functions that need no stored state: safe names, encoded
// table names and time stamps. The MirrorMap tests first register names or folders and then query
// them, since lookups answer only from what was added before. That map outlives a single test, so
// the fixture empties it at the end of each one. The last test registers a real folder on disk and
// watches where a file dialog would start.
TEST(MirrorNames, NamesAreMadeValidFileNames) {
    const struct {
        std::string name, safe;
        bool changed;
    } cases[] = {
        {"x/y", "x_y", true},
        {"a*b'c:d<e>f\\g|h", "a_b_c_d_e_f_g_h", true},
        {"what?\"", "what?\"", false},                 // the question mark and quote stay
        {std::string("\x01z\x7f"), "_z_", true},
        {"caf\xe9", "caf_", true},                     // outside the shown ranges
        {"\xc9t\xe9", "\xc9t_", true},                  // 0xA0-0xDF stays
        {"Sales 2024", "Sales 2024", false},
        {".", "_", true},                               // never the folder itself
        {"..", "__", true},                             // nor its parent
        {". .", "___", true},                           // only dots and blanks
        {"..x", "..x", false},
    };
    // The name is changed in place, so each case works on a copy; the return value tells whether
    // anything was replaced.
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(files::MirrorSafeName(name), c.changed) << c.name;
        EXPECT_EQ(name, c.safe) << c.name;
    }
}

// The callback answers true when a candidate is already in use. The context must point to a set of
// strings, as the cast is unchecked.
bool TakenIn(const std::string& candidate, const void* context) {
    return static_cast<const std::set<std::string>*>(context)->count(candidate) != 0;
}

TEST(MirrorNames, TableNamesAreEncodedAndCollisionsGetOtherSubstitutes) {
    const std::set<std::string> none;
    // Each special character has its own first substitute, in the order the "<>:\"/\\|" case
    // shows, and moves to another one when the candidate is taken. For "a<b" with "a(b", "a)b" and
    // "a=b" taken, the fourth substitute gives "a'b". Once all seven are taken, the first choice
    // returns with a number, counted from 2.
    const struct {
        std::string name;
        std::set<std::string> taken;
        std::string encoded;
    } cases[] = {
        {"a<b", none, "a(b"},
        {"a<b", {"a(b"}, "a)b"},                       // the next substitute
        {"a<b", {"a(b", "a)b", "a=b"}, "a'b"},
        {"<>:\"/\\|", none, "()='-_]"},
        {"plain", {"plain"}, "plain"},                 // nothing to encode: unchanged
        {"x:y", {"x=y", "x(y", "x)y", "x'y", "x-y", "x_y", "x]y"}, "x=y_2"},  // all taken: numbered
        {"x:y", {"x=y", "x(y", "x)y", "x'y", "x-y", "x_y", "x]y", "x=y_2"}, "x=y_3"},
        {"p<q>", {"p(q)"}, "p)q)"},                    // the first encoded character changes first
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::MirrorEncodeName(c.name, &TakenIn, &c.taken), c.encoded) << c.name;
}

class MirrorMap : public CoreTest {
protected:
    void TearDown() override {
        files::MirrorForgetAll();
        CoreTest::TearDown();
    }
};

TEST_F(MirrorMap, ShownNamesLeadBackToTheirSources) {
    files::MirrorAddShownName("x_y", "x/y", "C:\\TMP\\ODBC");
    std::string path, name;
    ASSERT_TRUE(files::MirrorShownSource("c:\\tmp\\odbc\\X_Y", &path, &name)) << "any case";
    // The path comes back in the case it was registered with, not the case of the query, and with
    // the source name in place of the shown one.
    EXPECT_EQ(path, "C:\\TMP\\ODBC\\x/y");
    EXPECT_EQ(name, "x/y");
    // A name inside a renamed folder is kept under the folder's source.
    files::MirrorAddShownName("a(b", "a<b", "C:\\TMP\\ODBC\\x_y");
    ASSERT_TRUE(files::MirrorShownSource("C:\\TMP\\ODBC\\x_y\\a(b", &path, &name));
    // Both levels are translated, x_y to x/y and a(b to a<b, which relies on the outer folder
    // having been added first.
    EXPECT_EQ(path, "C:\\TMP\\ODBC\\x/y\\a<b");
    EXPECT_EQ(name, "a<b");
    files::MirrorRemoveShownName("C:\\TMP\\ODBC\\X_Y\\A(B");
    EXPECT_FALSE(files::MirrorShownSource("C:\\TMP\\ODBC\\x_y\\a(b", nullptr, nullptr));
    EXPECT_FALSE(files::MirrorShownSource("C:\\TMP\\ODBC\\other", nullptr, nullptr));
}

TEST_F(MirrorMap, FoldersKeepTheirSlotsAndTheNearestConnectionIsFound) {
    EXPECT_EQ(files::MirrorGetProp("", files::kMirrorLevel), 0u);
    // A slot can be set only after MirrorAddFolder has registered the folder.
    EXPECT_FALSE(files::MirrorSetProp("C:\\TMP\\ODBC", files::kMirrorLevel, 1)) << "not a mirror folder";
    ASSERT_TRUE(files::MirrorAddFolder("C:\\TMP\\ODBC"));
    ASSERT_TRUE(files::MirrorAddFolder("C:\\TMP\\ODBC\\SALES"));
    ASSERT_TRUE(files::MirrorAddFolder("C:\\TMP\\ODBC\\SALES\\ORDERS"));
    // Neither case nor a closing backslash matters to the lookup.
    EXPECT_TRUE(files::MirrorIsFolder("c:\\tmp\\odbc\\sales\\"));
    EXPECT_FALSE(files::MirrorIsFolder("C:\\TMP"));
    EXPECT_TRUE(files::MirrorSetProp("C:\\TMP\\ODBC", files::kMirrorLevel, 1));
    EXPECT_FALSE(files::MirrorSetProp("C:\\TMP\\ODBC", 6, 1)) << "five slots";
    EXPECT_EQ(files::MirrorGetProp("c:\\tmp\\odbc", files::kMirrorLevel), 1u);
    // A slot that was never set reads as 0, the same answer as for the empty path above.
    EXPECT_EQ(files::MirrorGetProp("C:\\TMP\\ODBC", files::kMirrorTypeCode), 0u);

    // All three folders are registered, but none has an entry yet, so there is nothing to find.
    EXPECT_EQ(files::MirrorFindConnection("C:\\TMP\\ODBC\\SALES\\ORDERS\\x.dbf"), nullptr);
    files::MirrorEntry sales{};
    // Slots hold plain numbers, so the entry goes in as its address and MirrorFindConnection hands
    // back that same pointer.
    files::MirrorSetProp("C:\\TMP\\ODBC\\SALES", files::kMirrorEntry, reinterpret_cast<uintptr_t>(&sales));
    // The search climbs from x.dbf past ORDERS, which has no entry, and stops at SALES.
    EXPECT_EQ(files::MirrorFindConnection("C:\\TMP\\ODBC\\SALES\\ORDERS\\x.dbf"), &sales);
    EXPECT_EQ(files::MirrorFindConnection("C:\\TMP\\ODBC\\SALES"), &sales);
    EXPECT_EQ(files::MirrorFindConnection("C:\\TMP\\ODBC"), nullptr) << "only at or above";
}

// Ten special characters: every candidate taken ends after a bounded
// search with a numbered name instead of 7^10 tries.
TEST(MirrorNames, ACollisionSearchIsBounded) {
    int asked = 0;
    // The lambda captures nothing so that it can be passed as a plain function; the counter
    // therefore travels through the context. Casting const away is allowed because asked itself is
    // not const.
    const auto takenUntilFive = [](const std::string& candidate, const void* context) {
        ++*static_cast<int*>(const_cast<void*>(context));
        return !candidate.ends_with("_5");
    };
    const std::string encoded = files::MirrorEncodeName("<<<<<<<<<<", takenUntilFive, &asked);
    // The unnumbered tries all fail, then _2, _3 and _4; the numbered name starts again from the
    // first substitute for all ten characters.
    EXPECT_EQ(encoded, "((((((((((_5");
    // The 4 stands for the numbered tries _2 to _5, on top of the limit for unnumbered ones.
    EXPECT_LE(asked, static_cast<int>(files::kMirrorEncodeCandidates) + 4);
}

TEST(MirrorTimeStamps, AListingAtAMonthsEndAgesIntoTheNextMonth) {
    // One full day of 86400 seconds plus one second.
    EXPECT_EQ(files::MirrorTimeStamp(1970, 1, 2, 0, 0, 1), 86401u);
    EXPECT_EQ(files::MirrorTimeStamp(2026, 12, 17, 8, 0, 0), 1797494400u);
    // The last second of a month comes before the first of the next one.
    EXPECT_LT(files::MirrorTimeStamp(2026, 1, 31, 23, 59, 59), files::MirrorTimeStamp(2026, 2, 1, 0, 0, 0));
    // A difference of exactly 1 shows that January's real length is counted; an order check alone
    // would also pass with a gap.
    EXPECT_EQ(files::MirrorTimeStamp(2026, 2, 1, 0, 0, 0) - files::MirrorTimeStamp(2026, 1, 31, 23, 59, 59), 1u);
    EXPECT_LT(files::MirrorTimeStamp(2026, 12, 31, 23, 0, 0), files::MirrorTimeStamp(2027, 1, 1, 0, 0, 0));
    const uint32_t now = files::MirrorTimeStampNow();
    EXPECT_GT(now, files::MirrorTimeStamp(2026, 1, 1, 0, 0, 0));
    // The clock is read twice, so a small gap is allowed. The signed casts keep the difference
    // from wrapping when the second reading is the larger.
    EXPECT_LE(std::llabs(static_cast<long long>(now) - static_cast<long long>(std::time(nullptr))), 2) << "seconds since 1970";
}

TEST_F(MirrorMap, ADialogNeverStartsInAMirrorFolder) {
    namespace fs = std::filesystem;
    const std::string mirror = root_ + "/mirror";
    const std::string remembered = root_ + "/remembered";
    fs::create_directories(mirror);
    fs::create_directories(remembered);
    files::MirrorAddFolder(mirror);
    char program[261] = {};
    ASSERT_NE(app::AppGetProgramFolder(program), 0);
    // A result of 1 means the candidate was a mirror folder and was replaced, by the remembered
    // folder if there is one, otherwise by the program folder; 0 leaves it as it was.
    const struct {
        const char* what;
        std::string initial;      // empty: the current folder is the candidate
        std::string preference;
        int result;
        std::string startsIn;
    } cases[] = {
        {"no mirror", root_, "", 0, root_},
        {"the remembered folder", mirror, remembered, 1, remembered},
        {"the program folder", mirror, "", 1, program},
        {"the current folder", "", remembered, 1, remembered},
    };
    // The current folder belongs to the whole process, so it is saved here and put back after the
    // loop for later tests.
    const fs::path before = fs::current_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files::FileDlgFolderPrefSet(c.preference);
        EXPECT_EQ(files::FileDlgFolderPrefGet(), c.preference);
        files::FileDlgRecord record;
        // The record only points at the text in the case table, which outlives it.
        record.ofn.lpstrInitialDir = c.initial.empty() ? nullptr : c.initial.c_str();
        if (c.initial.empty()) fs::current_path(mirror);
        EXPECT_EQ(files::FileDlgInitFolder(record), c.result);
        // Without an initial folder the result shows in the process's current folder, not in the
        // record. fs::equivalent compares the folders themselves, so another spelling of the same
        // path still matches.
        if (c.initial.empty())
            EXPECT_TRUE(fs::equivalent(fs::current_path(), c.startsIn)) << fs::current_path();
        else
            EXPECT_EQ(std::string(record.ofn.lpstrInitialDir), c.startsIn);
    }
    fs::current_path(before);
}

}  // namespace
