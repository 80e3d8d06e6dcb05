// End to end through the query engine: sign in to kldhost, browse owners
// and saved objects, run saved queries with variables and read their rows
// as engine records, equal to the sqlite3 tool's rows on the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "expr_types.h"
#include "platform/win_user.h"
#include "variables_dialog.h"

namespace {

using lqkldtest::EngineHostTest;

// Checks the whole path from sign-in to records by reading the same data twice. ReadAll takes rows
// through the engine and turns each field into text, while Expected gets them from the sqlite3
// tool, splits the CSV and builds the same texts, so a plain comparison shows any difference.
// SignIn and Select wrap the engine calls that the tests repeat. Further tests cover failure
// texts, refused variables and the unloading of the driver.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the index skips the second: "a""b"
            // gives a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cells.back() += line[++i];
            else if (c == '"') quoted = false;
            else cells.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Applied to engine and sqlite3 texts alike, so trailing blanks never count as a difference.
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The engine passes value back as it was given, so it carries the address of the vector to fill.
int Names(const char* name, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(name);
    return 0;
}

class EngineTest : public EngineHostTest {
protected:
    void SetUp() override {
        EngineHostTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so each step must check before
        // the next one builds on it.
        if (HasFatalFailure()) return;
        StartHost("--catalogue", MakeCatalogue());
        if (HasFatalFailure()) return;
        StartEngine();
    }

    // Reads every row of an open select as texts: numbers with %.6g, dates
    // and times as their day numbers and hundredths, "" for no value.
    std::vector<std::vector<std::string>> ReadAll(TableHandle* h) {
        std::vector<std::vector<std::string>> rows;
        auto readSelect = Get<decltype(&XReadSelect)>("XReadSelect");
        auto valuePtr = Get<decltype(&DataBuffGetValuePtr)>("DataBuffGetValuePtr");
        std::vector<uint8_t> buffer(h->recordSize + 64);
        // Bounds the loop, so a driver that never reports the end fails the comparison instead of
        // hanging the test.
        for (int guard = 0; guard < 1000; ++guard) {
            // Starts as neither answer: if the call does not write the flag, the loop stops rather
            // than reading an unfilled buffer.
            int32_t end = -1;
            EXPECT_EQ(readSelect(h, static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()),
                                 reinterpret_cast<SlotWord>(&end)),
                      0);
            if (end != 0) break;
            std::vector<std::string> row;
            for (uint32_t f = 0; f < h->fieldCount; ++f) {
                const FieldDescriptor& field = h->fields[f];
                const void* v = valuePtr(&field, reinterpret_cast<RecordBuffer*>(buffer.data()));
                char text[64] = "";
                if (!v) {
                    row.emplace_back();
                    continue;
                }
                switch (field.valueType) {
                case kValueNumber: {
                    double d;
                    // Copied out because a value inside a packed record need not be aligned for a
                    // double.
                    std::memcpy(&d, v, sizeof d);
                    std::snprintf(text, sizeof text, "%.6g", d);
                    row.emplace_back(text);
                    break;
                }
                case kValueText: row.push_back(TrimRight(static_cast<const char*>(v))); break;
                // Dates and times both arrive as 32-bit numbers.
                default: {
                    uint32_t u;
                    std::memcpy(&u, v, sizeof u);
                    row.push_back(std::to_string(u));
                    break;
                }
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The sqlite3 tool's rows in the same texts: `kinds` gives per column
    // n number, t text, d date, h time, s time stamp (date and time).
    std::vector<std::vector<std::string>> Expected(const std::string& sql, const std::string& kinds) {
        // The engine's own function numbers the days, so both sides count from the same day.
        auto toDate = Get<uint32_t (*)(int, int, int)>("toDate");
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Sqlite(sql)) {
            const auto cells = SplitCsv(line);
            std::vector<std::string> row;
            for (size_t i = 0; i < kinds.size() && i < cells.size(); ++i) {
                const std::string& c = cells[i];
                // Takes year, month and day from fixed places in YYYY-MM-DD text.
                const auto date = [&] { return std::to_string(toDate(std::atoi(c.substr(0, 4).c_str()),
                                                                     std::atoi(c.substr(5, 2).c_str()),
                                                                     std::atoi(c.substr(8, 2).c_str()))); };
                // Hundredths of a second since midnight: 08:30:15 gives 2880000 + 180000 + 1500 =
                // 3061500. The offset is 0 for a plain time and 11 in a time stamp, past the date
                // and its separator. Fractions of a second are dropped.
                const auto time = [&](size_t at) {
                    return std::to_string(std::atoi(c.substr(at, 2).c_str()) * 360000 +
                                          std::atoi(c.substr(at + 3, 2).c_str()) * 6000 +
                                          std::atoi(c.substr(at + 6, 2).c_str()) * 100);
                };
                char text[64];
                switch (kinds[i]) {
                case 'n':
                    // Must use the same format as ReadAll. Six digits hide rounding noise, but
                    // also real differences beyond the sixth digit.
                    std::snprintf(text, sizeof text, "%.6g", std::strtod(c.c_str(), nullptr));
                    row.push_back(c.empty() ? "" : text);
                    break;
                case 't': row.push_back(TrimRight(c)); break;
                case 'd': row.push_back(c.empty() ? "" : date()); break;
                case 'h': row.push_back(c.empty() ? "" : time(0)); break;
                // One time stamp gives two cells, as the driver makes two fields of it; an empty
                // one gives two empty cells.
                case 's':
                    row.push_back(c.empty() ? "" : date());
                    row.push_back(c.empty() ? "" : time(11));
                    break;
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The checks here do not stop the test, so callers assert that the connection is not 0 before
    // using it. The last check shows that the engine puts !! in front of the caller's connect
    // string.
    SlotWord SignIn(uint32_t code) {
        SlotWord connection = 0;
        std::string display;
        EXPECT_EQ(Login(TypeIndex(code), "SRVR=DEMO;DB=SALES", connection, &display), 0);
        EXPECT_EQ(display, "KLDUSER@DEMO.SALES");
        EXPECT_EQ(connect_, "!!SRVR=DEMO;DB=SALES");
        return connection;
    }

    // Words 3 and 4 are the ones OpenSelect reads as the encoded variables and the flag for
    // decoding them; null variables skip decoding. On failure the handle stays null and only
    // result tells why.
    TableHandle* Select(uint32_t code, SlotWord connection, const char* name, const char* variables, int* result) {
        OpenParameterBlock block{};
        block.words[3] = reinterpret_cast<SlotWord>(variables);
        block.words[4] = 1;
        TableHandle* h = nullptr;
        *result = Get<decltype(&XOpenSelect)>("XOpenSelect")(TypeIndex(code), connection, name, &h, &block, 0, 0);
        if (*result == 0) {
            EXPECT_EQ(block.words[1], static_cast<SlotWord>(code));
        }
        return h;
    }
};

TEST_F(EngineTest, SignInBrowsesOwnersAndObjectsByType) {
    ASSERT_GE(TypeIndex(350), 0);
    ASSERT_GE(TypeIndex(351), 0);
    ASSERT_GE(TypeIndex(352), 0);
    const int queries = TypeIndex(350);
    const SlotWord c = SignIn(350);
    ASSERT_NE(c, 0);
    std::vector<std::string> owners, tables;
    ASSERT_EQ(Get<decltype(&XGetCategories)>("XGetCategories")(queries, c, reinterpret_cast<SlotWord>(&Names),
                                                               reinterpret_cast<SlotWord>(&owners)),
              0);
    EXPECT_EQ(owners, (std::vector<std::string>{"HR", "SALES"}));
    // The owner has to be chosen first, as the table list that follows is for the current owner.
    ASSERT_EQ(Get<decltype(&XOpenCategory)>("XOpenCategory")(queries, c, 0, reinterpret_cast<SlotWord>("SALES")), 0);
    ASSERT_EQ(Get<decltype(&XGetTables)>("XGetTables")(queries, c, reinterpret_cast<SlotWord>(&Names),
                                                       reinterpret_cast<SlotWord>(&tables)),
              0);
    EXPECT_EQ(tables, (std::vector<std::string>{"STAFF", "STAFF_BY_DEPT"})) << "queries only, in the host's order";
    char owner[16] = {};
    // Carries the buffer size in and the used length out: 6 is the five letters of SALES and the
    // NUL.
    uint32_t size = sizeof owner;
    ASSERT_EQ(Get<decltype(&XGetCurrentCat)>("XGetCurrentCat")(queries, c, reinterpret_cast<SlotWord>(&size),
                                                               reinterpret_cast<SlotWord>(owner)),
              0);
    EXPECT_STREQ(owner, "SALES");
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(Get<decltype(&XDBLogout)>("XDBLogout")(queries, c), 0);

    const SlotWord p = SignIn(351);
    // Names only appends, so the query names from above would otherwise remain.
    tables.clear();
    Get<decltype(&XOpenCategory)>("XOpenCategory")(TypeIndex(351), p, 0, reinterpret_cast<SlotWord>("SALES"));
    Get<decltype(&XGetTables)>("XGetTables")(TypeIndex(351), p, reinterpret_cast<SlotWord>(&Names),
                                             reinterpret_cast<SlotWord>(&tables));
    EXPECT_EQ(tables, (std::vector<std::string>{"MONTHLY"}));
    int r = 0;
    TableHandle* h = Select(351, p, "MONTHLY", nullptr, &r);
    ASSERT_EQ(r, 0);
    // The procedure's single row must hold the same number that sqlite3 counts in the staff table.
    EXPECT_EQ(ReadAll(h), Expected("SELECT count(*) FROM staff", "n"));
    Get<decltype(&XCloseSelect)>("XCloseSelect")(h);
    Get<decltype(&XDBLogout)>("XDBLogout")(TypeIndex(351), p);
}

TEST_F(EngineTest, SavedQueriesWithVariablesArriveAsRecordsEqualToSqlite) {
    const SlotWord c = SignIn(350);
    ASSERT_NE(c, 0);
    Get<decltype(&XOpenCategory)>("XOpenCategory")(TypeIndex(350), c, 0, reinterpret_cast<SlotWord>("SALES"));
    int r = 0;
    TableHandle* h = Select(350, c, "STAFF", nullptr, &r);
    ASSERT_EQ(r, 0);
    // Eight columns are selected, and the time stamp among them takes two fields: 8 + 1 = 9.
    ASSERT_EQ(h->fieldCount, 9u) << "the time stamp gives a date and a time field";
    EXPECT_STREQ(h->fields[8].name, "changed_Time");
    const auto want = Expected("SELECT id, name, dept, salary, rating, hired, shift, changed FROM staff ORDER BY id",
                               "nttnndhs");
    // Guards the comparison below: if the sqlite3 tool gave nothing, two empty lists would count
    // as equal.
    ASSERT_EQ(want.size(), 3u);
    EXPECT_EQ(ReadAll(h), want);
    uint32_t count = 0;
    // The final argument must not be 0, or RecordCount refuses the call. The count covers the
    // whole result, even after all rows have been read.
    EXPECT_EQ(Get<decltype(&XRecordCount)>("XRecordCount")(h, reinterpret_cast<SlotWord>(&count), 1), 0);
    EXPECT_EQ(count, 3u);
    Get<decltype(&XCloseSelect)>("XCloseSelect")(h);

    // Variables travel as the encoded text; a quote stays data.
    h = Select(350, c, "STAFF_BY_DEPT", "04DEPT00003D0105MINID000011", &r);
    ASSERT_EQ(r, 0);
    // Each variable is a two-digit name length, the name, a five-digit value length and the value.
    // So 04 DEPT 00003 D01 sets DEPT to D01, and 05 MINID 00001 1 sets MINID to 1.
    EXPECT_EQ(ReadAll(h), Expected("SELECT id, name FROM staff WHERE dept = 'D01' AND id >= 1 ORDER BY id", "nt"));
    char text[64] = {};
    int32_t length = 0;
    auto property = Get<decltype(&XGetTableProperty)>("XGetTableProperty");
    EXPECT_EQ(property(h, 18, reinterpret_cast<SlotWord>(&length)), 0);
    EXPECT_EQ(property(h, 19, reinterpret_cast<SlotWord>(text)), 0);
    EXPECT_EQ(std::string(text), "04DEPT00003D0105MINID000011");
    // 14 characters for DEPT and 13 for MINID, without the NUL.
    EXPECT_EQ(length, 27);
    Get<decltype(&XCloseSelect)>("XCloseSelect")(h);
    h = Select(350, c, "STAFF_BY_DEPT", "04DEPT00004D0'105MINID000011", &r);
    ASSERT_EQ(r, 0);
    // The value is the four characters D0'1, which match no department. A successful open with no
    // rows shows that the quote did not end the literal in the statement.
    EXPECT_TRUE(ReadAll(h).empty());
    Get<decltype(&XCloseSelect)>("XCloseSelect")(h);
    Get<decltype(&XDBLogout)>("XDBLogout")(TypeIndex(350), c);
}

TEST_F(EngineTest, AHostFailureTextIsFetchedOnce) {
    const SlotWord c = SignIn(350);
    ASSERT_NE(c, 0);
    int r = 0;
    Select(350, c, "NO_SUCH_QUERY", nullptr, &r);
    // The host's exception comes back as this code, with its text stored for the property call
    // below.
    EXPECT_EQ(r, -4);
    std::vector<char> text(4096, 0);
    auto pk = Get<decltype(&XGetPKProperty)>("XGetPKProperty");
    ASSERT_EQ(pk(TypeIndex(350), 27, 0, reinterpret_cast<SlotWord>(text.data())), 0);
    EXPECT_NE(std::string(text.data()).find("not found"), std::string::npos) << text.data();
    // The first call used the text up, so a second one has nothing to give.
    EXPECT_EQ(pk(TypeIndex(350), 27, 0, reinterpret_cast<SlotWord>(text.data())), -3001);
    // A bad encoded text is refused before any traffic.
    Select(350, c, "STAFF_BY_DEPT", "04DEPT00009D01", &r);
    // The text promises nine characters for the value but only three follow, so decoding stops
    // before a result reader is made.
    EXPECT_EQ(r, -2008);
    Get<decltype(&XDBLogout)>("XDBLogout")(TypeIndex(350), c);
}

// The variables dialog's grid class has its window procedure in the driver:
// once the engine has unloaded the driver no such class may remain, or the
// next grid made would call into unmapped code.
TEST_F(EngineTest, TheGridClassDoesNotOutliveTheDriver) {
    // Must name the private copy, because the engine binds the driver from its own folder.
    const std::string plugin = Path("engine/vellomar/lqkld.so");
    auto showDialog = [&] {
        // RTLD_NOLOAD finds the driver only if the engine has it loaded, but still adds a
        // reference. The dlclose below gives that back, or the later check would find the driver
        // kept alive by the test itself.
        void* driver = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!driver) return std::string("<driver not loaded>");
        auto dialog = reinterpret_cast<decltype(&DoKldVarResDlg)>(dlsym(driver, "DoKldVarResDlg"));
        bool grid = false;
        // The grid exists only while the dialog is open, so it is looked up in a step that runs
        // before OK.
        platform::AnswerDialog(IDD_KLD_VARIABLES,
                               {platform::DialogStep::Run([&](HWND d) { grid = GetDlgItem(d, IDC_KLD_VARIABLES_GRID); }),
                                platform::DialogStep::Press(IDOK)});
        lqkld_driver::KLDVariableDialogBlock block{nullptr, nullptr, 0, nullptr};
        const int r = dialog ? dialog(&block) : -1;
        dlclose(driver);
        return std::to_string(r) + (grid ? " grid" : " no grid");
    };
    ASSERT_EQ(showDialog(), "1 grid");
    Get<decltype(&XExit)>("XExit")();
    // Keeps TearDown from calling XExit a second time.
    started_ = false;
    void* left = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (left) dlclose(left);
    EXPECT_EQ(left, nullptr) << "the engine keeps the driver loaded after its exit";
    WNDCLASSA wc{};
    EXPECT_FALSE(GetClassInfoA(nullptr, "LBOX", &wc)) << "the grid class outlived the driver";

    // The driver loaded again makes its grid anew.
    StartEngine();
    // Shows that a full sign-in works after the restart, before the grid is tried again.
    SignIn(350);
    EXPECT_EQ(showDialog(), "1 grid");
}

}  // namespace
