// Statements given to a data source that runs SQL itself: the rows of its
// select served by a result table, long memo values read again at their
// length, read-only results for statements that cannot be written back, and
// changes passed to the select.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "sql_sandbox.h"

namespace {

constexpr uint32_t kSqlSourceType = 206;

// The fake driver hands out the address of its own record and the tests read it through this type,
// so the order and sizes of the fields must agree with the driver's.
struct SelectLog {
    int opened;
    int closed;
    int memoReads;
    int lastReadOnly;
    char lastText[256];
    int logins;
    SlotWord lastConnection;
    char lastUser[64];
    char lastPassword[64];
    char lastServer[64];
    int tablesOpen;
    char givenTable[64];
};

// One engine serves the whole suite, while each test starts with a reset source and an empty log
// and ends without connections. The read helpers keep their position in the caller's buffer, which
// therefore has to hold the row read last.
class SqlSelect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new SqlSandbox(std::vector<std::pair<std::string, std::string>>{{"sqltest_select", "sqlsel"}});
        if (box_->Start() != 0) throw std::runtime_error("the engine does not start");
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    void SetUp() override {
        type_ = box_->TypeOf(kSqlSourceType);
        ASSERT_GE(type_, 0);
        // The first open loads the driver; its exports are reached afterwards.
        TableHandle* h = Open("select name from t");
        ASSERT_NE(h, nullptr);
        box_->api.XCloseTable(h);
        log_ = reinterpret_cast<SelectLog* (*)()>(box_->DriverExport("sqlsel", "FakeSelectLog"))();
        reset_ = reinterpret_cast<void (*)()>(box_->DriverExport("sqlsel", "FakeSelectReset"));
        rows_ = reinterpret_cast<int (*)(char*, int)>(box_->DriverExport("sqlsel", "FakeSelectRows"));
        ASSERT_TRUE(log_ && reset_ && rows_);
        // The open and close above have already left traces in the log, so it is cleared only now.
        // A lastReadOnly of -1 means that no select has been opened yet, as an open records 0 or
        // 1.
        reset_();
        *log_ = SelectLog{0, 0, 0, -1, "", 0, 0, "", "", "", 0, ""};
    }
    void TearDown() override {
        // The head of the list is taken each time until none is left; a record has to leave the
        // list before it is freed, or the next round would meet it again.
        while (EngineConnectionRecord* r = box_->api.GetConnectionList()) {
            box_->api.RemoveConnect(r);
            box_->api.FreeConnection(r);
        }
    }
    // Gives null for any non-zero status; a caller that wants the reason passes a place for it.
    TableHandle* Open(const char* sql, int* status = nullptr) {
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        const int r = box_->api.SQLOpen(nullptr, type_, sql, &h, &block);
        if (status) *status = r;
        return r == 0 ? h : nullptr;
    }
    // Asks the driver for the rows it stores, past the engine and its result table, as
    // id:name:amount entries such as "1:alpha:1.5;". This shows whether a change really reached
    // the source.
    std::string SourceRows() {
        char out[512];
        rows_(out, sizeof out);
        return out;
    }
    // Returns 0 only if the call succeeded and delivered exactly one row. An engine error is
    // passed on, and success with another count becomes 1, so a loop that runs while the result is
    // 0 stops at the end as well as on an error.
    int ReadFirst(TableHandle* h, std::vector<uint8_t>& buffer) {
        int32_t count = 1;
        const int r = box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                                           reinterpret_cast<SlotWord>(buffer.data()));
        return r == 0 && count == 1 ? 0 : (r ? r : 1);
    }
    int ReadNext(TableHandle* h, std::vector<uint8_t>& buffer) {
        // The id of the current row is copied out first, because the same buffer receives the next
        // row while the engine still needs the old id to find its place.
        std::vector<uint8_t> id(Id(h, buffer), Id(h, buffer) + h->recordIdSize);
        int32_t count = 1;
        const int r = box_->api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                                          static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
        return r == 0 && count == 1 ? 0 : (r ? r : 1);
    }
    // The record id follows a part whose length depends on the number of fields: with three fields
    // it starts at byte 8 + 4 * 3 + 1 = 21.
    static uint8_t* Id(TableHandle* h, std::vector<uint8_t>& buffer) { return buffer.data() + 8 + 4 * h->fieldCount + 1; }
    // A field without a value gives an empty string, so here it looks the same as an empty text.
    std::string Text(TableHandle* h, std::vector<uint8_t>& buffer, uint32_t field) {
        const void* v = box_->api.DataBuffGetValuePtr(&h->fields[field], reinterpret_cast<RecordBuffer*>(buffer.data()));
        return v ? static_cast<const char*>(v) : "";
    }
    // The field holds a reference that XReadMemo resolves together with the record id, so the
    // buffer must still contain the row the memo belongs to. The 64 KB buffer has room for the
    // 20000 characters of the longest memo tested. The text ends at the first zero byte or at the
    // reported length, whichever comes first, and a failed read gives "<error>", which no expected
    // text matches.
    std::string Memo(TableHandle* h, std::vector<uint8_t>& buffer, uint32_t field) {
        const void* reference = box_->api.DataBuffGetValuePtr(&h->fields[field], reinterpret_cast<RecordBuffer*>(buffer.data()));
        if (!reference) return "";
        std::vector<uint8_t> data(64 * 1024);
        uint32_t size = static_cast<uint32_t>(data.size()), length = 0;
        if (box_->api.XReadMemo(h, reinterpret_cast<SlotWord>(Id(h, buffer)), field, reinterpret_cast<SlotWord>(reference),
                                reinterpret_cast<SlotWord>(&size), reinterpret_cast<SlotWord>(data.data()),
                                reinterpret_cast<SlotWord>(&length), 0) != 0)
            return "<error>";
        return std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), length));
    }

    static SqlSandbox* box_;
    int type_ = -1;
    SelectLog* log_ = nullptr;
    void (*reset_)() = nullptr;
    int (*rows_)(char*, int) = nullptr;
};

SqlSandbox* SqlSelect::box_ = nullptr;

TEST_F(SqlSelect, RowsAndLongMemosOfTheSourcesSelect) {
    const char* sql = "SELECT name, amount, notes FROM sales WHERE amount > 0";
    TableHandle* h = Open(sql);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(log_->lastText, sql);  // the statement goes to the source as it stands
    EXPECT_EQ(log_->lastReadOnly, 0);
    std::vector<uint8_t> buffer(h->recordSize + 256);
    std::vector<std::string> names, notes;
    for (int r = ReadFirst(h, buffer); r == 0; r = ReadNext(h, buffer)) {
        names.push_back(Text(h, buffer, 0));
        notes.push_back(Memo(h, buffer, 2));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "alpha notes");
    EXPECT_EQ(notes[1], std::string(20000, 'm'));
    // Three rows with one read each would make only 3; the fourth read is the repetition for the
    // long memo.
    EXPECT_GE(log_->memoReads, 4);  // the long one twice
    box_->api.XCloseTable(h);
    // Each select opened for the statement must also have been closed, however many the engine
    // needed.
    EXPECT_EQ(log_->closed, log_->opened);
}

TEST_F(SqlSelect, StatementsThatCannotBeWrittenBackGiveReadOnlyResults) {
    // The last statement is the two-table case again with line breaks, so the comma has to be
    // noticed across lines.
    for (const char* sql : {"SELECT COUNT(*) FROM sales", "SELECT DISTINCT name FROM sales",
                            "SELECT name FROM sales, regions", "SELECT name FROM sales WHERE locked = 1",
                            "SELECT name FROM sales INNER JOIN regions ON sales.r = regions.r",
                            "SELECT name FROM sales UNION SELECT name FROM old_sales",
                            "SELECT name\r\nFROM sales,\r\n     regions"}) {
        TableHandle* h = Open(sql);
        ASSERT_NE(h, nullptr) << sql;
        // The statement with locked is a plain select on one table, so its form gives no reason
        // for a read-only open. Only the refused changes below are checked for it.
        if (!std::strstr(sql, "locked")) {
            EXPECT_EQ(log_->lastReadOnly, 1) << sql;
        }
        std::vector<uint8_t> buffer(h->recordSize + 256);
        ASSERT_EQ(ReadFirst(h, buffer), 0) << sql;
        // The row has been read and its id is valid, so a refusal comes from the result being
        // read-only and not from a missing position.
        EXPECT_NE(box_->api.XModifyRecord(h, reinterpret_cast<SlotWord>(buffer.data()), 0), 0) << sql;
        EXPECT_NE(box_->api.XDeleteRecord(h, 1, reinterpret_cast<SlotWord>(Id(h, buffer))), 0) << sql;
        box_->api.XCloseTable(h);
    }
    // Compared once after all statements: a single change that slipped through in any round would
    // show here.
    EXPECT_EQ(SourceRows(), "1:alpha:1.5;2:beta:3;3:gamma:4.5;");
}

// Follows one change of each kind to the source: beta goes from 3 to 99.25, delta is added as row
// 4 with amount 4, and alpha is deleted. Rows 2, 3 and 4 remain.
TEST_F(SqlSelect, ChangesGoBackThroughTheSelect) {
    TableHandle* h = Open("SELECT name, amount, notes FROM sales");
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buffer(h->recordSize + 256);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
    ASSERT_EQ(ReadFirst(h, buffer), 0);
    ASSERT_EQ(ReadNext(h, buffer), 0);
    ASSERT_EQ(Text(h, buffer, 0), "beta");
    const double amount = 99.25;
    box_->api.DataBuffSetValue(&h->fields[1], b, static_cast<uint32_t>(buffer.size()), &amount);
    ASSERT_EQ(box_->api.XModifyRecord(h, reinterpret_cast<SlotWord>(b), 0), 0);
    // The buffer still holds beta's row, so it is initialised again before the values of the new
    // row are set.
    box_->api.DataBuffInit(h->fieldCount, h->recordIdSize, b);
    box_->api.DataBuffSetValue(&h->fields[0], b, static_cast<uint32_t>(buffer.size()), "delta");
    const double four = 4;
    box_->api.DataBuffSetValue(&h->fields[1], b, static_cast<uint32_t>(buffer.size()), &four);
    ASSERT_EQ(box_->api.XInsertRecord(h, reinterpret_cast<SlotWord>(b), 0), 0);
    // The insert used the same buffer, so alpha is read again to have its id for the delete.
    ASSERT_EQ(ReadFirst(h, buffer), 0);
    ASSERT_EQ(Text(h, buffer, 0), "alpha");
    ASSERT_EQ(box_->api.XDeleteRecord(h, 1, reinterpret_cast<SlotWord>(Id(h, buffer))), 0);
    box_->api.XCloseTable(h);
    EXPECT_EQ(SourceRows(), "2:beta:99.25;3:gamma:4.5;4:delta:4;");
}

// A value the source completes as it stores an inserted row reaches the
// caller's buffer and the result's copy of the row.
TEST_F(SqlSelect, InsertedRowsShowWhatTheSourceStored) {
    TableHandle* h = Open("SELECT name, amount, notes FROM sales");
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buffer(h->recordSize + 256);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
    // Every row of the select is read first (the fake's select would also
    // deliver a row inserted while it runs).
    for (int r = ReadFirst(h, buffer); r == 0;) r = ReadNext(h, buffer);
    box_->api.DataBuffInit(h->fieldCount, h->recordIdSize, b);
    // Only the name is set; the amount is left for the source, which stores 100.
    box_->api.DataBuffSetValue(&h->fields[0], b, static_cast<uint32_t>(buffer.size()), "epsilon");
    ASSERT_EQ(box_->api.XInsertRecord(h, reinterpret_cast<SlotWord>(b), 0), 0);
    // A missing amount gives -1, which cannot be mistaken for the expected 100.
    auto amountOf = [&] {
        const void* v = box_->api.DataBuffGetValuePtr(&h->fields[1], b);
        double d = -1;
        if (v) std::memcpy(&d, v, sizeof d);
        return d;
    };
    // Nothing has been read since the insert, so these values can only come from the buffer the
    // insert was given.
    EXPECT_EQ(amountOf(), 100);
    EXPECT_EQ(Text(h, buffer, 0), "epsilon");
    // Reading the result from the start checks its own copy of the row. Collecting every match
    // also catches a second epsilon, which would make the list longer than one.
    std::vector<double> amounts;
    for (int r = ReadFirst(h, buffer); r == 0; r = ReadNext(h, buffer))
        if (Text(h, buffer, 0) == "epsilon") amounts.push_back(amountOf());
    EXPECT_EQ(amounts, std::vector<double>{100});
    box_->api.XCloseTable(h);
    EXPECT_EQ(SourceRows(), "1:alpha:1.5;2:beta:3;3:gamma:4.5;4:epsilon:100;");
}

// Tables that their driver serves through a select (table property 22):
// the select runs on the opened table and its rows come through a scratch
// table; changes go back unless the open or the select is read-only. The
// driver's own table comes back when the caller asks for it, or when the
// table needs no select.
TEST_F(SqlSelect, TablesTheirDriverServesThroughASelect) {
    // served tells whether the rows are expected through a select, writable whether a change to
    // them must succeed. For a table that is not served the loop ends early and writable is not
    // looked at.
    struct Case {
        const char* name;
        SlotWord flags;
        bool served, writable;
    };
    const Case cases[] = {
        {"served_sales", 0, true, true},
        {"served_sales", kOpenReadOnly, true, false},
        {"served locked", 0, true, false},  // the select reports that it cannot be changed
        {"served_sales", kOpenDriverTable, false, false},
        {"plain", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        // The cases share one source, so without the reset alpha's 7.75 from the first case would
        // still be there in the next.
        reset_();
        *log_ = SelectLog{0, 0, 0, -1, "", 0, 0, "", "", "", 0, ""};
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        block.words[0] = c.flags;
        ASSERT_EQ(box_->api.XOpenTable(type_, 0, c.name, &h, &block), 0);
        ASSERT_NE(h, nullptr);
        // The driver's own table is recognised by its single field, where the select delivers
        // three, and by the log showing no opened select.
        if (!c.served) {
            EXPECT_EQ(log_->opened, 0);
            EXPECT_EQ(h->fieldCount, 1u);
            EXPECT_STREQ(h->tableName, c.name);
            box_->api.XCloseTable(h);
            EXPECT_EQ(log_->tablesOpen, 0);
            continue;
        }
        EXPECT_EQ(log_->opened, 1);
        EXPECT_STREQ(log_->givenTable, c.name);
        EXPECT_STREQ(log_->lastText, c.name);
        // For "served locked" this is 0: the select is opened for changes, and the refusal shows
        // only when the row is modified below.
        EXPECT_EQ(log_->lastReadOnly, static_cast<int>(c.flags & kOpenReadOnly));
        ASSERT_EQ(h->fieldCount, 3u);
        std::vector<uint8_t> buffer(h->recordSize + 256);
        std::vector<std::string> names;
        std::string longNotes;
        for (int r = ReadFirst(h, buffer); r == 0; r = ReadNext(h, buffer)) {
            names.push_back(Text(h, buffer, 0));
            if (names.back() == "beta") longNotes = Memo(h, buffer, 2);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma"}));
        EXPECT_EQ(longNotes, std::string(20000, 'm'));
        ASSERT_EQ(ReadFirst(h, buffer), 0);
        const double amount = 7.75;
        box_->api.DataBuffSetValue(&h->fields[1], reinterpret_cast<RecordBuffer*>(buffer.data()),
                                   static_cast<uint32_t>(buffer.size()), &amount);
        const int changed = box_->api.XModifyRecord(h, reinterpret_cast<SlotWord>(buffer.data()), 0);
        // The comparison works both ways: a writable case must succeed and a read-only case must
        // fail.
        EXPECT_EQ(changed == 0, c.writable) << changed;
        EXPECT_EQ(SourceRows(), c.writable ? "1:alpha:7.75;2:beta:3;3:gamma:4.5;" : "1:alpha:1.5;2:beta:3;3:gamma:4.5;");
        box_->api.XCloseTable(h);
        EXPECT_EQ(log_->closed, 1);
        EXPECT_EQ(log_->tablesOpen, 0);  // the select gave the opened table back
    }
}

// A saved query file for a source that needs a log-in: the connection is
// made with the file's server, user and password, shared by a second open,
// and the statement runs on it.
TEST_F(SqlSelect, SavedQueryLogsInAndRunsTheStatementOnTheConnection) {
    const int queryType = box_->TypeOf(kTypeCodeSavedQuery);
    ASSERT_GE(queryType, 0);
    const std::string file = box_->File("sales.qry");
    std::ofstream(file, std::ios::binary) << "TYPE = \"Fake SQL server\"\r\nSERVER = sales-db\r\nUSER = ann\r\n"
                                          << "PWD = \"s3cret\"\r\nSELECT name\r\nFROM sales\r\n";
    // The log is not reset between the rounds, so a second log-in would raise the count to 2. The
    // table is closed at the end of each round, so the connection has to outlast the table that
    // caused it.
    for (int round = 0; round < 2; ++round) {
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        ASSERT_EQ(box_->api.XOpenTable(queryType, 0, file.c_str(), &h, &block), 0) << round;
        EXPECT_EQ(log_->logins, 1) << round;  // the second open shares the connection
        EXPECT_STREQ(log_->lastUser, "ann");
        EXPECT_STREQ(log_->lastPassword, "s3cret");
        EXPECT_STREQ(log_->lastServer, "sales-db");
        EXPECT_EQ(log_->lastConnection, 501);
        // Each carriage return and each line feed becomes one blank, so every line end of the file
        // leaves two, including the one after the last line.
        EXPECT_STREQ(log_->lastText, "SELECT name  FROM sales  ");
        std::vector<uint8_t> buffer(h->recordSize + 256);
        ASSERT_EQ(ReadFirst(h, buffer), 0);
        EXPECT_EQ(Text(h, buffer, 0), "alpha");
        box_->api.XCloseTable(h);
    }
    // Both tables are closed by now and the connection is still listed; an empty next shows that
    // the two opens made only one.
    EngineConnectionRecord* c = box_->api.GetConnectionList();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->server, "sales-db");
    EXPECT_EQ(c->next, nullptr);
    // A copy of the file keeps everything but the password.
    ASSERT_EQ(box_->api.CopyQuery(file.c_str(), box_->File("copy.dbf").c_str()), 0);
    // The copy was requested as copy.dbf but is found as copy.QRY: the extension given by the
    // caller is replaced.
    std::ifstream in(box_->File("copy.QRY"), std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copied, "TYPE = \"Fake SQL server\"\r\nSERVER = sales-db\r\nUSER = ann\r\nSELECT name\r\nFROM sales\r\n");
}

// On a connection, a qualifier the source opens as a category makes the
// name a category path; any other qualifier stays before a point.
TEST_F(SqlSelect, ParseFileNameGivesCategoryPathsOnAConnection) {
    EngineConnectionRecord* c = nullptr;
    ASSERT_EQ(box_->api.MakeConnection(kSqlSourceType, "srv", nullptr, "u", 0, "p", 0, &c), 0);
    // The expected names are in capitals whatever the statement uses. In the second case the
    // quotes around the qualifier, the alias x and the where clause all leave no trace in the
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"select a from owner.t", "OWNER\\T"},
        {"select a from \"OWNER\".t x where x.a = 1", "OWNER\\T"},
        {"select a from other.t", "OTHER.T"},
        {"select a from t", "T"},
    };
    for (const auto& [sql, expected] : cases) {
        // The old content makes sure that the expected name was written by this call and not left
        // from an earlier one.
        char name[261] = "stale";
        EXPECT_EQ(box_->api.SQLParseFileName(c, type_, sql, 0, name), 0) << sql;
        EXPECT_STREQ(name, expected) << sql;
    }
    char name[261];
    // The same statement gave OWNER\T on the connection, so the missing connection alone makes the
    // difference.
    EXPECT_EQ(box_->api.SQLParseFileName(nullptr, type_, "select a from owner.t", 0, name), 0);
    EXPECT_STREQ(name, "OWNER.T");  // without a connection no category is opened
}

}  // namespace
