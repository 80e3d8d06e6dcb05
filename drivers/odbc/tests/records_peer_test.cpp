// Records of real data sources through the driver's slots: rows the tools
// wrote are read sequentially and by record id, rows written through the
// driver (one by one, in bulk, inside a transaction) are what the tools then
// read, and memo and picture values travel both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "driver_session.h"
#include "expr_types.h"
#include "key_columns.h"
#include "memo_read.h"
#include "memo_values.h"
#include "qengine.h"
#include "record_changes.h"
#include "record_builder.h"
#include "record_rows.h"
#include "source_text.h"
#include "table_handles.h"
#include "vlmrexpr.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

struct Source {
    bool postgres;
    std::unique_ptr<LoginBuffers> login;

    explicit Source(bool pg) : postgres(pg) {
        if (pg) EnsurePostgresSchema();
        login = std::make_unique<LoginBuffers>("", "", pg ? std::string("!!DSN=") + kPgDsn : std::string());
    }
    int Login() { return login->Login(TypeCodeOf(postgres ? kPgDriver : kSqliteDriver)); }
    OdbcConnection* C() const { return login->connection; }
    std::string Tool(const std::string& sql) const { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); }
    std::string T(const std::string& table) const { return postgres ? "postgres." + table : table; }
    // A fresh table as the tool makes it.
    void Make(const std::string& table, const std::string& columns, const std::string& rows = "") const {
        Tool("DROP TABLE IF EXISTS " + T(table) + "; CREATE TABLE " + T(table) + " (" + columns + ");" +
             (rows.empty() ? "" : " INSERT INTO " + T(table) + " VALUES " + rows + ";"));
    }
    std::string Blob() const { return postgres ? "BYTEA" : "LONGVARBINARY"; }
};

class Records : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) SKIP_WITHOUT_POSTGRES();
        source = std::make_unique<Source>(GetParam());
        ASSERT_EQ(source->Login(), 0) << TakeLastErrorText();
    }
    void TearDown() override {
        for (OdbcTableRecord* t : opened) CloseTable(t);
        opened.clear();
        source.reset();
    }
    OdbcTableRecord* Open(const std::string& table) {
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {};
        const int r = OpenTable(source->C(), table.c_str(), &t, flags, 0);
        EXPECT_EQ(r, 0) << TakeLastErrorText();
        if (t) opened.push_back(t);
        return t;
    }
    std::unique_ptr<Source> source;
    std::vector<OdbcTableRecord*> opened;
};

uint32_t Used(const uint8_t* b) { return bytes::Get32(b); }
const uint8_t* IdOf(const OdbcTableRecord* t, const uint8_t* b) { return b + 9 + 4 * t->head.fieldCount; }

// One record as the tools print a row: "|" between values, NULL as empty,
// numbers times 100 as whole numbers, dates as YYYY-MM-DD; memo fields left out.
std::string RowText(const OdbcTableRecord* t, uint8_t* record) {
    std::string out;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) {
        const FieldDescriptor& f = t->head.fields[i];
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) continue;
        if (!out.empty()) out += "|";
        const void* v = DataBuffGetValuePtr(&f, reinterpret_cast<RecordBuffer*>(record));
        if (!v) continue;
        char text[64];
        switch (f.valueType) {
            case kValueNumber: {
                double d;
                std::memcpy(&d, v, 8);
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d * 100 + (d < 0 ? -0.5 : 0.5)));
                out += text;
                break;
            }
            case kValueText: out += SourceTextFromAnsi(static_cast<const char*>(v), SourceEncoding::kUtf8); break;
            case kValueDate: {
                int y = 0, m = 0, d = 0;
                convDate(bytes::Get32(static_cast<const uint8_t*>(v)), &y, &m, &d);
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
                out += text;
                break;
            }
            case kValueBoolean: out += bytes::Get16(static_cast<const uint8_t*>(v)) ? "t" : "f"; break;
            default: break;
        }
    }
    return out;
}

// Records back to back in `area`, as text rows, and their record ids.
void Collect(const OdbcTableRecord* t, uint8_t* area, int32_t count, std::vector<std::string>& rows,
             std::vector<std::vector<uint8_t>>* ids = nullptr) {
    uint8_t* p = area;
    for (int32_t i = 0; i < count; ++i) {
        rows.push_back(RowText(t, p));
        if (ids) ids->emplace_back(IdOf(t, p), IdOf(t, p) + t->head.recordIdSize);
        p += Used(p);
    }
}

// Every record of the table through a sequential cursor, `perCall` at a time
// in an area of `space` bytes.
std::vector<std::string> ReadAll(OdbcTableRecord* t, int32_t perCall, uint32_t space,
                                 std::vector<std::vector<uint8_t>>* ids = nullptr) {
    std::vector<uint8_t> area(space);
    std::vector<std::string> rows;
    SlotWord cursor = 0;
    int32_t count = perCall;
    EXPECT_EQ(SeqReadStart(t, &cursor, 0, &count, space, reinterpret_cast<RecordBuffer*>(area.data())), 0)
        << TakeLastErrorText();
    for (int guard = 0; count > 0 && guard < 10000; ++guard) {
        Collect(t, area.data(), count, rows, ids);
        count = perCall;
        EXPECT_EQ(SeqReadMore(t, cursor, &count, space, reinterpret_cast<RecordBuffer*>(area.data())), 0);
    }
    SeqClose(t, cursor);
    return rows;
}

// ReadRecord of `count` ids; the records delivered are counted by their
// used lengths up to the zero length that ends them.
int Read(OdbcTableRecord* t, int32_t count, const uint8_t* ids, std::vector<uint8_t>& area, int lock,
         int32_t* delivered) {
    std::fill(area.begin(), area.end(), 0xcc);
    int32_t told = count;
    const int r = ReadRecord(t, &told, ids, static_cast<SlotWord>(area.size()),
                             reinterpret_cast<RecordBuffer*>(area.data()), lock);
    *delivered = 0;
    for (size_t at = 0; at + 4 <= area.size() && Used(area.data() + at) != 0 && *delivered < count;
         at += Used(area.data() + at))
        ++*delivered;
    if (r == 0) EXPECT_EQ(told, *delivered) << "the count told back differs from the records delivered";
    else EXPECT_EQ(told, 0) << "a refused read told of records";
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

const char kItemsColumns[] = "k INT PRIMARY KEY, name VARCHAR(20), amount DOUBLE PRECISION, made DATE, note TEXT";
const char kItemsRows[] =
    "(1, 'alpha', 2.5, '2024-03-05', 'first'), (2, 'beta', -3.25, NULL, NULL), (3, NULL, NULL, '1999-12-31', ''),"
    " (4, 'Zürich €', 10, '2000-02-29', 'x'), (5, 'e', 0, '2024-01-01', NULL), (6, 'f', 1, NULL, NULL),"
    " (7, 'g', 7, NULL, NULL)";
const char kItemsTool[] =
    "SELECT (k * 100) || '|' || coalesce(name, '') || '|' || coalesce(CAST(CAST(amount * 100 AS INTEGER) AS VARCHAR(20)), "
    "'') || '|' || coalesce(CAST(made AS VARCHAR(10)), '') FROM ";

std::string ToolRows(const Source& s, const std::string& table) {
    return s.Tool(std::string(kItemsTool) + s.T(table) + " ORDER BY k;");
}

TEST_P(Records, SequentialReadsGiveTheToolsRows) {
    source->Make("items", kItemsColumns, kItemsRows);
    OdbcTableRecord* t = Open("items");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->keys.size(), 1u);
    EXPECT_STREQ(t->keys[0].columnName, "k");
    const std::vector<std::string> tool = Lines(ToolRows(*source, "items"));
    ASSERT_EQ(tool.size(), 7u);
    // Batches of 3, of as many as fit, and an area that holds one record at
    // most: each row that does not fit comes first in the next batch.
    EXPECT_EQ(Sorted(ReadAll(t, 3, t->head.recordSize * 4)), tool);
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize * 50)), tool);
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize + 8)), tool);

    // A closed cursor answers no rows and no error.
    std::vector<uint8_t> area(t->head.recordSize * 4);
    SlotWord cursor = 0;
    int32_t count = 2;
    ASSERT_EQ(SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SeqClose(t, cursor), 0);
    count = 2;
    EXPECT_EQ(SeqReadMore(t, cursor, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    EXPECT_EQ(count, 0);
}

TEST_P(Records, ReadRecordFetchesRowsByTheirIds) {
    source->Make("items", kItemsColumns, kItemsRows);
    OdbcTableRecord* t = Open("items");
    ASSERT_NE(t, nullptr);
    std::vector<std::vector<uint8_t>> ids;
    const std::vector<std::string> all = ReadAll(t, -1, t->head.recordSize * 50, &ids);
    ASSERT_EQ(ids.size(), 7u);
    std::vector<uint8_t> three;
    std::vector<std::string> wanted;
    for (size_t i : {0u, 3u, 6u}) {
        three.insert(three.end(), ids[i].begin(), ids[i].end());
        wanted.push_back(all[i]);
    }
    std::vector<uint8_t> area(t->head.recordSize * 4);
    int32_t count = 3;
    ASSERT_EQ(Read(t, count, three.data(), area, 0, &count), 0)
        << TakeLastErrorText();
    ASSERT_EQ(count, 3);
    std::vector<std::string> got;
    Collect(t, area.data(), count, got);
    EXPECT_EQ(Sorted(got), Sorted(wanted));

    // A locked read of two is refused and holds nothing; of one it holds a
    // statement until UnlockRecord.
    count = 2;
    EXPECT_EQ(Read(t, count, three.data(), area, 1, &count), -2008);
    EXPECT_EQ(t->slot, nullptr);
    count = 1;
    ASSERT_EQ(Read(t, count, three.data(), area, 1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(RowText(t, area.data()), wanted[0]);
    EXPECT_NE(t->slot, nullptr);
    EXPECT_EQ(UnlockRecord(t), 0);
    EXPECT_EQ(t->slot, nullptr);

    // A row another user deleted is not delivered; when none is left the
    // read says so.
    source->Tool("DELETE FROM " + source->T("items") + " WHERE k = 4;");
    count = 3;
    ASSERT_EQ(Read(t, count, three.data(), area, 0, &count), 0);
    EXPECT_EQ(count, 2);
    count = 1;
    EXPECT_EQ(Read(t, count, ids[3].data(), area, 0, &count),
              -1013);
    EXPECT_EQ(count, 0);
    count = 0;
    EXPECT_EQ(Read(t, count, three.data(), area, 0, &count), -2008);
}

TEST_P(Records, InsertChangeAndDeleteReachTheTool) {
    source->Make("items", kItemsColumns, "(1, 'alpha', 2.5, '2024-03-05', 'first')");
    OdbcTableRecord* t = Open("items");
    ASSERT_NE(t, nullptr);
    Record r(t);
    r.Number(0, 9).Text(1, "neu  ").Number(2, 12.75).Date(3, 2023, 7, 14);
    ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    // The record id names the new row.
    int32_t count = 1;
    std::vector<uint8_t> area(t->head.recordSize * 2);
    ASSERT_EQ(Read(t, count, r.Id(), area, 0, &count), 0);
    EXPECT_EQ(RowText(t, area.data()), "900|neu|1275|2023-07-14");
    EXPECT_EQ(ToolRows(*source, "items"), "100|alpha|250|2024-03-05\n900|neu|1275|2023-07-14\n");

    // A change writes the fields it changed; a key change moves the record id along.
    r.Text(1, "ge\xe4ndert").Number(0, 10);
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(ToolRows(*source, "items"), "100|alpha|250|2024-03-05\n1000|geändert|1275|2023-07-14\n");
    r.Number(2, 1);
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(ToolRows(*source, "items"), "100|alpha|250|2024-03-05\n1000|geändert|100|2023-07-14\n");
    // A change map that marks only the memo field runs nothing.
    std::vector<uint8_t> memoOnly(t->head.fieldCount, 0);
    memoOnly[4] = 1;
    r.Number(2, 555);
    EXPECT_EQ(ModifyRecordWith(*t, r.Buffer(), memoOnly.data()), 0);
    EXPECT_EQ(ToolRows(*source, "items"), "100|alpha|250|2024-03-05\n1000|geändert|100|2023-07-14\n");

    // Another user deleted the row: the change and the delete say so.
    source->Tool("DELETE FROM " + source->T("items") + " WHERE k = 10;");
    EXPECT_EQ(ModifyRecord(t, r.Buffer(), 0), -1013);
    EXPECT_EQ(DeleteRecord(t, 1, r.Id()), -1013);

    // Three ids in one statement, one of them already gone: two rows go and
    // the cached count falls by two.
    source->Tool("INSERT INTO " + source->T("items") + " VALUES (2, 'b', 1, NULL, NULL), (3, 'c', 1, NULL, NULL);");
    std::vector<std::vector<uint8_t>> ids;
    ReadAll(t, -1, t->head.recordSize * 10, &ids);
    ASSERT_EQ(ids.size(), 3u);
    std::vector<uint8_t> batch = ids[0];
    batch.insert(batch.end(), ids[1].begin(), ids[1].end());
    batch.insert(batch.end(), r.Id(), r.Id() + t->head.recordIdSize);
    t->rowCount = 3;
    ASSERT_EQ(DeleteRecord(t, 3, batch.data()), 0) << TakeLastErrorText();
    EXPECT_EQ(t->rowCount, 1);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("items") + ";"), "1\n");
    EXPECT_EQ(DeleteRecord(t, 0, batch.data()), -17);
}

TEST_P(Records, NewRowOfAKeyTheSourceMakesIsFoundAgain) {
    // SQLite's own row id stands for the key of a table without a declared
    // key (a keyless PostgreSQL table opens read-only).
    if (GetParam()) GTEST_SKIP() << "no key the data source fills itself";
    source->Make("auto", "name VARCHAR(20)");
    OdbcTableRecord* t = Open("auto");
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->readOnly);
    const int nameField = 0;
    Record a(t), b(t), c(t);
    a.Text(nameField, "one");
    b.Text(nameField, "two");
    c.Text(nameField, "two");
    ASSERT_EQ(InsertRecord(t, a.Buffer(), 0), 0) << TakeLastErrorText();
    ASSERT_EQ(InsertRecord(t, b.Buffer(), 0), 0) << TakeLastErrorText();
    // Two rows hold "two" now: the second new row gets no record id rather
    // than one that could name the other row.
    ASSERT_EQ(InsertRecord(t, c.Buffer(), 0), 0) << TakeLastErrorText();
    const std::vector<uint8_t> empty(t->head.recordIdSize, 0);
    EXPECT_NE(std::vector<uint8_t>(a.Id(), a.Id() + t->head.recordIdSize), empty);
    EXPECT_NE(std::vector<uint8_t>(b.Id(), b.Id() + t->head.recordIdSize), empty);
    EXPECT_EQ(std::vector<uint8_t>(c.Id(), c.Id() + t->head.recordIdSize), empty);
    a.Text(nameField, "uno");
    ASSERT_EQ(ModifyRecord(t, a.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT name FROM " + source->T("auto") + " ORDER BY name;"), "two\ntwo\nuno\n");
}

// Blank fields of columns that refuse NULL but have a default (a key drawn
// from a sequence) or that the driver reports auto-incremented are left to
// the data source; the new row's values are read back into the record id
// and the record. Bulk inserts prepare again when a row leaves other columns
// out than the row before.
TEST_P(Records, BlankColumnsWithDefaultsAreLeftToTheSource) {
    const bool pg = GetParam();
    // SQLite's INTEGER PRIMARY KEY takes the row id when given NULL; the
    // driver names the row id, not the column, as the table's key.
    const std::vector<std::string> keys =
        pg ? std::vector<std::string>{"k SERIAL PRIMARY KEY", "k INT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"}
           : std::vector<std::string>{"k INTEGER PRIMARY KEY"};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        source->Make("serials", key + ", name VARCHAR(20), qty INT NOT NULL DEFAULT 7, note VARCHAR(10) DEFAULT 'd'");
        OdbcTableRecord* t = Open("serials");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->keys.size(), 1u);
        // A nullable column with a default keeps the NULL it is given. The
        // record of a new SQLite row shows its row id in the key column.
        EXPECT_EQ(t->filledBySource, (std::vector<uint8_t>{static_cast<uint8_t>(pg ? 1 : 0), 0, 1, 0}));
        const char* const names[] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i) {
            Record r(t);
            r.Text(1, names[i]);
            if (i == 1) r.Number(2, 2);
            ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << names[i] << " " << TakeLastErrorText();
            // The record shows what the row holds and its id names the row.
            const std::string expected =
                std::to_string(100 * (i + 1)) + "|" + names[i] + "|" + (i == 1 ? "200" : "700") + "|";
            EXPECT_EQ(RowText(t, r.bytes.data()), expected);
            int32_t count = 1;
            std::vector<uint8_t> area(t->head.recordSize * 2);
            ASSERT_EQ(Read(t, count, r.Id(), area, 0, &count), 0) << names[i];
            EXPECT_EQ(RowText(t, area.data()), expected);
            if (i == 2) {
                r.Text(1, "drei");
                ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
            }
        }
        const std::string rows = "SELECT k || '|' || name || '|' || qty || '|' || coalesce(note, '-') FROM " +
                                 source->T("serials") + " ORDER BY k;";
        EXPECT_EQ(source->Tool(rows), "1|one|7|-\n2|two|2|-\n3|drei|7|-\n");

        // Bulk rows of both shapes, one after the other (a sequence goes on
        // from its last value, SQLite's row id from the largest).
        ASSERT_EQ(BeginInsert(t), 0);
        for (int i = 0; i < 6; ++i) {
            Record r(t);
            r.Text(1, ("bulk " + std::to_string(i)).c_str());
            if (i % 2) r.Number(0, 100 + i).Number(2, i);
            ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << i << " " << TakeLastErrorText();
        }
        EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("serials") + ";"), "3\n");
        ASSERT_EQ(EndInsert(t), 0) << TakeLastErrorText();
        EXPECT_EQ(source->Tool("SELECT k || '|' || name || '|' || qty FROM " + source->T("serials") +
                               " WHERE k > 3 ORDER BY k;"),
                  pg ? "4|bulk 0|7\n5|bulk 2|7\n6|bulk 4|7\n101|bulk 1|1\n103|bulk 3|3\n105|bulk 5|5\n"
                     : "4|bulk 0|7\n101|bulk 1|1\n102|bulk 2|7\n103|bulk 3|3\n104|bulk 4|7\n105|bulk 5|5\n");

        // Two rows alike: the second gets no record id, but its row is written.
        Record a(t), b(t);
        a.Text(1, "same");
        b.Text(1, "same");
        ASSERT_EQ(InsertRecord(t, a.Buffer(), 0), 0);
        ASSERT_EQ(InsertRecord(t, b.Buffer(), 0), 0);
        const std::vector<uint8_t> empty(t->head.recordIdSize, 0);
        EXPECT_NE(std::vector<uint8_t>(a.Id(), a.Id() + t->head.recordIdSize), empty);
        EXPECT_EQ(std::vector<uint8_t>(b.Id(), b.Id() + t->head.recordIdSize), empty);
        EXPECT_EQ(DataBuffGetValuePtr(&t->head.fields[2], b.Buffer()), nullptr);
        EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("serials") + " WHERE name = 'same';"), "2\n");
        CloseTable(t);
        opened.pop_back();
    }
}

TEST_P(Records, BulkRowsAreInvisibleUntilEndInsert) {
    source->Make("bulk", "k INT PRIMARY KEY, name VARCHAR(20)");
    OdbcTableRecord* t = Open("bulk");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(BeginInsert(t), 0);
    EXPECT_EQ(BeginInsert(t), -5515);
    for (int i = 1; i <= 40; ++i) {
        Record r(t);
        r.Number(0, i).Text(1, ("row " + std::to_string(i)).c_str());
        ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << i << TakeLastErrorText();
    }
    EXPECT_EQ(t->bulkState, 2);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("bulk") + ";"), "0\n");
    ASSERT_EQ(EndInsert(t), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT count(*), sum(k), max(name) FROM " + source->T("bulk") + ";"), "40|820|row 9\n");
    // Autocommit is back: a single insert is seen at once.
    Record r(t);
    r.Number(0, 41);
    ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("bulk") + ";"), "41\n");
    // A duplicate key fails its row only; the bulk insert goes on.
    ASSERT_EQ(BeginInsert(t), 0);
    Record dup(t), fresh(t);
    dup.Number(0, 5);
    fresh.Number(0, 50);
    EXPECT_LT(InsertRecord(t, dup.Buffer(), 0), 0);
    TakeLastErrorText();
    // The rows before and after the failed one stay.
    EXPECT_EQ(InsertRecord(t, fresh.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(EndInsert(t), 0);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("bulk") + " WHERE k = 50;"), "1\n");
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("bulk") + " WHERE k = 5;"), "1\n");
}

TEST_P(Records, TransactionsCommitAndRollBack) {
    source->Make("tx", "k INT PRIMARY KEY, name VARCHAR(20)", "(1, 'kept')");
    OdbcTableRecord* t = Open("tx");
    ASSERT_NE(t, nullptr);
    OdbcConnection* c = source->C();
    int32_t on = -1;
    EXPECT_GE(GetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&on)), 0);
    EXPECT_EQ(on, 1);
    int32_t off = 0;
    EXPECT_GE(SetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&off)), 0);
    EXPECT_GE(GetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&on)), 0);
    EXPECT_EQ(on, 0);

    Record r(t);
    r.Number(0, 2).Text(1, "new");
    ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("tx") + ";"), "1\n");
    EXPECT_EQ(Transaction(c, 1), 0);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("tx") + ";"), "2\n");

    ASSERT_EQ(DeleteRecord(t, 1, r.Id()), 0) << TakeLastErrorText();
    EXPECT_EQ(Transaction(c, 2), 0);
    EXPECT_EQ(source->Tool("SELECT name FROM " + source->T("tx") + " ORDER BY k;"), "kept\nnew\n");
    EXPECT_EQ(Transaction(c, 3), -3001);

    int32_t back = 1;
    EXPECT_GE(SetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&back)), 0);
    r.Text(1, "auto");
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT name FROM " + source->T("tx") + " WHERE k = 2;"), "auto\n");

    // The table-name filter keeps its first 259 characters; an empty text
    // changes nothing.
    const std::string longFilter(300, 'f');
    EXPECT_EQ(SetConnectionProperty(c, 2, reinterpret_cast<SlotWord>(longFilter.c_str())), 0);
    EXPECT_EQ(SetConnectionProperty(c, 2, reinterpret_cast<SlotWord>("")), 0);
    char filter[300] = {};
    EXPECT_EQ(GetConnectionProperty(c, 2, reinterpret_cast<SlotWord>(filter)), 0);
    EXPECT_EQ(std::string(filter), std::string(259, 'f'));
    EXPECT_EQ(SetConnectionProperty(c, 9, 0), -3001);
}


TEST(MemoStamps, DigestAndPictureStamp) {
    const std::vector<uint8_t> abc = Digest("abc");
    EXPECT_EQ(abc, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 97, 98, 99}));
    // Pieces roll into the same digest as the whole text.
    std::vector<uint8_t> pieces(16, 0);
    const std::string text(5000, 'q');
    RollMemoDigest(pieces.data(), reinterpret_cast<const uint8_t*>(text.data()), 4096);
    RollMemoDigest(pieces.data(), reinterpret_cast<const uint8_t*>(text.data()) + 4096, 904);
    EXPECT_EQ(pieces, Digest(text));

    uint8_t a[16], b[16];
    MakePictureStamp(a);
    MakePictureStamp(b);
    EXPECT_EQ(bytes::Get32(a + 12), 0xF1F2F3F4u);
    EXPECT_EQ(a[12], 0xF4);
    EXPECT_NE(bytes::Get32(a + 8), bytes::Get32(b + 8));
    size_t start = 0;
    EXPECT_TRUE(StampedPicture(a, 16, start));
    EXPECT_EQ(start, 16u);
    const uint8_t old[] = {0xF4, 0xF3, 0xF2, 0xF1, 'p', 'n', 'g'};
    EXPECT_TRUE(StampedPicture(old, sizeof old, start));
    EXPECT_EQ(start, 4u);
    const uint8_t plain[20] = {1, 2, 3};
    EXPECT_FALSE(StampedPicture(plain, sizeof plain, start));
    EXPECT_EQ(WritePieces(40016), (std::vector<size_t>{32768, 7248}));
    EXPECT_EQ(WritePieces(32768), (std::vector<size_t>{32768}));
}

TEST_P(Records, MemosAndPicturesTravelBothWays) {
    source->Make("docs", "k INT PRIMARY KEY, note TEXT, photo_pict9 " + source->Blob(),
                 "(1, 'abc', NULL), (2, NULL, NULL), (3, 'tool text', NULL)");
    source->Tool(GetParam() ? "UPDATE postgres.docs SET photo_pict9 = '\\x0102030405' WHERE k = 3;"
                            : "UPDATE docs SET photo_pict9 = x'0102030405' WHERE k = 3;");
    OdbcTableRecord* t = Open("docs");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 3u);
    ASSERT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueMemo));
    ASSERT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValuePicture));
    std::vector<std::vector<uint8_t>> ids;
    ReadAll(t, -1, t->head.recordSize * 10, &ids);
    ASSERT_EQ(ids.size(), 3u);
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
        return bytes::Get32(a.data() + 4) < bytes::Get32(b.data() + 4);
    });

    // "abc" read whole (room exactly its length and NUL), with its digest;
    // one byte less room delivers nothing and tells the length.
    MemoRead m = ReadValue(t, ids[0].data(), 1, 4);
    ASSERT_EQ(m.status, 0) << TakeLastErrorText();
    EXPECT_EQ(m.flag, 0);
    EXPECT_EQ(m.length, 4u);
    EXPECT_EQ(std::string(m.bytes.begin(), m.bytes.end()), std::string("abc", 4));
    EXPECT_EQ(std::vector<uint8_t>(m.stamp, m.stamp + 16), Digest("abc"));
    m = ReadValue(t, ids[0].data(), 1, 3);
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.flag, 0);
    EXPECT_EQ(m.information, 4u);
    EXPECT_EQ(std::vector<uint8_t>(m.stamp, m.stamp + 16), Digest("abc"));
    // NULL memo and a picture without our stamp read blank.
    m = ReadValue(t, ids[1].data(), 1, 100);
    EXPECT_EQ(m.flag, kBlankFlag);
    m = ReadValue(t, ids[2].data(), 2, 100);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.flag, kBlankFlag);
    EXPECT_EQ(m.length, 0u);

    // A memo of many pieces with characters beyond ASCII, written and read.
    std::string text;
    for (int i = 0; text.size() < 7000; ++i) text += "Zeile " + std::to_string(i) + " \xe9t\xe9\n";
    uint8_t flag[4] = {9, 9, 9, 9};
    ASSERT_EQ(WriteMemo(t, ids[1].data(), 1, flag, static_cast<SlotWord>(text.size() + 1),
                        reinterpret_cast<const uint8_t*>(text.c_str())),
              0)
        << TakeLastErrorText();
    EXPECT_EQ(flag[0], 0);
    m = ReadValue(t, ids[1].data(), 1, 20000);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.length, text.size() + 1);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(m.bytes.data())) == text);
    EXPECT_EQ(std::vector<uint8_t>(m.stamp, m.stamp + 16), Digest(text));
    // The data source holds it in UTF-8: each "\xe9" takes two bytes there.
    const std::string bytesStored = source->Tool(
        std::string("SELECT ") + (GetParam() ? "octet_length(note)" : "length(CAST(note AS BLOB))") + " FROM " +
        source->T("docs") + " WHERE k = 2;");
    EXPECT_EQ(bytesStored, std::to_string(text.size() + std::count(text.begin(), text.end(), '\xe9')) + "\n");

    // A picture of 40,000 bytes: stored behind its 16-byte stamp, read back
    // without it.
    std::vector<uint8_t> picture(40000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(WriteMemo(t, ids[0].data(), 2, flag, 40000, picture.data()), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(std::string("SELECT ") + (GetParam() ? "octet_length" : "length") + "(photo_pict9) FROM " +
                           source->T("docs") + " WHERE k = 1;"),
              "40016\n");
    m = ReadValue(t, ids[0].data(), 2, 50000);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.flag, 0);
    EXPECT_EQ(m.bytes, picture);
    EXPECT_EQ(bytes::Get32(m.stamp + 12), 0xF1F2F3F4u);
    m = ReadValue(t, ids[0].data(), 2, 39999);
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.information, 40000u);

    // An empty value makes the column NULL.
    ASSERT_EQ(WriteMemo(t, ids[0].data(), 1, flag, 0, nullptr), 0);
    EXPECT_EQ(flag[0], kBlankFlag);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("docs") + " WHERE note IS NULL;"), "1\n");
    // A record another user deleted takes no value.
    source->Tool("DELETE FROM " + source->T("docs") + " WHERE k = 3;");
    EXPECT_EQ(WriteMemo(t, ids[2].data(), 1, flag, 2, reinterpret_cast<const uint8_t*>("x")), -1013);
    EXPECT_EQ(ReadValue(t, ids[2].data(), 1, 100).flag, kBlankFlag);
    EXPECT_EQ(WriteMemo(t, ids[0].data(), 0, flag, 2, reinterpret_cast<const uint8_t*>("x")), -2008);
}


// Which memo and picture values a record holds, as the engine sees them
// before it reads any: the key, then 1 or 0 for each long field.
std::string LongValuesHeld(const OdbcTableRecord* t, uint8_t* record) {
    double key = 0;
    if (const void* v = DataBuffGetValuePtr(&t->head.fields[0], reinterpret_cast<RecordBuffer*>(record)))
        std::memcpy(&key, v, sizeof key);
    std::string out = std::to_string(static_cast<int>(key)) + "|";
    for (uint32_t i = 1; i < t->head.fieldCount; ++i)
        if (IsLongField(t->head.fields[i]))
            out += DataBuffGetValuePtr(&t->head.fields[i], reinterpret_cast<RecordBuffer*>(record)) ? "1" : "0";
    return out;
}

// A NULL or empty memo and picture is blank in the record, read in a batch
// or by its id; a value written makes it held, a blank written blank again.
TEST_P(Records, BlankMemosAndPicturesStayBlankInTheRecord) {
    source->Make("blanks", "k INT PRIMARY KEY, note TEXT, photo_pict9 " + source->Blob(),
                 std::string("(1, 'abc', NULL), (2, NULL, NULL), (3, '', ") + (GetParam() ? "'\\x'" : "x''") + ")");
    OdbcTableRecord* t = Open("blanks");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValuePicture));
    const auto held = [&](std::vector<std::vector<uint8_t>>* ids) {
        std::vector<uint8_t> area(t->head.recordSize * 10);
        SlotWord cursor = 0;
        int32_t count = -1;
        EXPECT_EQ(SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0)
            << TakeLastErrorText();
        std::vector<std::string> out;
        uint8_t* p = area.data();
        for (int32_t i = 0; i < count; ++i, p += Used(p)) {
            out.push_back(LongValuesHeld(t, p));
            if (ids) ids->emplace_back(IdOf(t, p), IdOf(t, p) + t->head.recordIdSize);
        }
        SeqClose(t, cursor);
        return Sorted(out);
    };
    std::vector<std::vector<uint8_t>> ids;
    EXPECT_EQ(held(&ids), (std::vector<std::string>{"1|10", "2|00", "3|00"}));
    ASSERT_EQ(ids.size(), 3u);
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
        return bytes::Get32(a.data() + 4) < bytes::Get32(b.data() + 4);
    });
    std::vector<uint8_t> area(t->head.recordSize * 4);
    int32_t delivered = 0;
    ASSERT_EQ(Read(t, 1, ids[1].data(), area, 0, &delivered), 0);
    EXPECT_EQ(LongValuesHeld(t, area.data()), "2|00");

    uint8_t flag[4] = {};
    const uint8_t picture[3] = {7, 8, 9};
    ASSERT_EQ(WriteMemo(t, ids[1].data(), 2, flag, 3, picture), 0) << TakeLastErrorText();
    ASSERT_EQ(WriteMemo(t, ids[0].data(), 1, flag, 0, nullptr), 0) << TakeLastErrorText();
    EXPECT_EQ(held(nullptr), (std::vector<std::string>{"1|00", "2|01", "3|00"}));
    ASSERT_EQ(Read(t, 1, ids[1].data(), area, 0, &delivered), 0);
    EXPECT_EQ(LongValuesHeld(t, area.data()), "2|01");
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("blanks") + " WHERE note IS NULL;"), "2\n");
}

// A change writes only the fields it touched: what the other columns hold
// and their fields cannot show (fractions of a second, digits beyond a
// double's, trailing blanks) stays as the tool wrote it. A field the change
// touched is written whole: seconds and hundredths, every digit of the
// number.
TEST_P(Records, AChangeWritesOnlyTheFieldsItTouched) {
    const bool pg = GetParam();
    source->Make("kept", "k INT PRIMARY KEY, name VARCHAR(20), at TIMESTAMP, price NUMERIC(18,4), code VARCHAR(10)",
                 "(1, 'a', '2024-03-05 10:20:30.123', 12345678901234.5678, 'pad  '),"
                 " (2, 'b', '2023-01-02 03:04:05', 1.5, 'x')");
    OdbcTableRecord* t = Open("kept");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 6u);  // the timestamp is a date and a time field
    const std::string others = pg ? "SELECT at, price, '[' || code || ']' FROM postgres.kept WHERE k = 1;"
                                  : "SELECT at, price, typeof(price), '[' || code || ']' FROM kept WHERE k = 1;";
    const std::string before = source->Tool(others);
    ASSERT_NE(before, "");
    std::vector<std::vector<uint8_t>> ids;
    ReadAll(t, -1, t->head.recordSize * 4, &ids);
    ASSERT_EQ(ids.size(), 2u);
    const auto readBack = [&](int key, Record& r) {
        for (const auto& id : ids) {
            if (bytes::Get32(id.data() + 4) != static_cast<uint32_t>(key)) continue;
            std::vector<uint8_t> area(t->head.recordSize * 2);
            int32_t count = 1;
            ASSERT_EQ(Read(t, count, id.data(), area, 0, &count), 0) << TakeLastErrorText();
            std::memcpy(r.bytes.data(), area.data(), Used(area.data()));
            return;
        }
        FAIL() << "no record " << key;
    };
    Record r(t);
    readBack(1, r);
    r.Text(1, "changed");
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT name FROM " + source->T("kept") + " WHERE k = 1;"), "changed\n");
    EXPECT_EQ(source->Tool(others), before);
    // Nothing changed: nothing is written.
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(others), before);

    // The time and the number of row 2 changed: written with their seconds,
    // hundredths and every digit.
    Record s(t);
    readBack(2, s);
    if (pg) s.Time(3, 11, 22, 33, 45).Text(4, "123456789012.3456");  // 18 digits: a text field
    else s.Time(3, 11, 22, 33, 45).Number(4, 123456789012.3456);     // SQLite keeps doubles
    ASSERT_EQ(ModifyRecord(t, s.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(pg ? "SELECT at, price, code FROM postgres.kept WHERE k = 2;"
                              : "SELECT at, printf('%.4f', price), code FROM kept WHERE k = 2;"),
              pg ? "2023-01-02 11:22:33.45|123456789012.3456|x\n" : "2023-01-02 11:22:33.450|123456789012.3456|x\n");

    // A new row keeps its seconds too.
    Record n(t);
    n.Number(0, 3).Text(1, "new").Date(2, 2022, 12, 31).Time(3, 23, 59, 58, 0);
    if (pg) n.Text(4, "987654321098.7654");
    else n.Number(4, 987654321098.7654);
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(pg ? "SELECT at, price FROM postgres.kept WHERE k = 3;"
                              : "SELECT substr(at, 1, 19), printf('%.4f', price) FROM kept WHERE k = 3;"),
              "2022-12-31 23:59:58|987654321098.7654\n");
}

// Exact numbers of more digits than a double holds are read as the column's
// text and written back so: every digit survives a read, an unchanged write
// and a changed one.
TEST_P(Records, WideExactNumbersKeepEveryDigit) {
    // SQLite itself keeps a NUMERIC value as a double: there it stays a number.
    if (!GetParam()) GTEST_SKIP() << "SQLite keeps no exact numbers";
    source->Make("wide_sums", "k INT PRIMARY KEY, name VARCHAR(10), total NUMERIC(20,4)",
                 "(1, 'a', '1234567890123456.7891'), (2, 'b', NULL)");
    OdbcTableRecord* t = Open("wide_sums");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 3u);
    EXPECT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValueText));
    std::vector<std::vector<uint8_t>> ids;
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize * 4, &ids)),
              (std::vector<std::string>{"100|a|1234567890123456.7891", "200|b|"}));
    ASSERT_EQ(ids.size(), 2u);
    const std::string total = "SELECT k, total FROM " + source->T("wide_sums") + " ORDER BY k;";
    const std::string before = source->Tool(total);
    ASSERT_EQ(before, "1|1234567890123456.7891\n2|\n");
    for (const auto& id : ids) {
        const int key = static_cast<int>(bytes::Get32(id.data() + 4));
        std::vector<uint8_t> area(t->head.recordSize * 2);
        int32_t count = 1;
        ASSERT_EQ(Read(t, count, id.data(), area, 0, &count), 0) << TakeLastErrorText();
        Record r(t);
        std::memcpy(r.bytes.data(), area.data(), Used(area.data()));
        if (key == 1) {
            // Another field changed: the number stays as it was.
            r.Text(1, "changed");
            ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
            EXPECT_EQ(source->Tool(total), before);
        } else {
            r.Text(2, "-9876543210987654.3219");
            ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
        }
    }
    Record n(t);
    n.Number(0, 3).Text(1, "new").Text(2, "1000000000000000.0001");
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(total),
              "1|1234567890123456.7891\n2|-9876543210987654.3219\n3|1000000000000000.0001\n");
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize * 4)),
              (std::vector<std::string>{"100|changed|1234567890123456.7891", "200|b|-9876543210987654.3219",
                                        "300|new|1000000000000000.0001"}));
}

// A key of exact numbers wider than a double: keys that differ only past
// the fifteenth digit are different records, each read and changed by its
// own id.
TEST_P(Records, WideExactNumberKeysNameTheirOwnRecords) {
    if (!GetParam()) GTEST_SKIP() << "SQLite keeps no exact numbers";
    source->Make("wide_keys", "k NUMERIC(22) PRIMARY KEY, name VARCHAR(10)",
                 "(1234567890123456789011, 'a'), (1234567890123456789012, 'b'), (1234567890123456789013, 'c')");
    OdbcTableRecord* t = Open("wide_keys");
    ASSERT_NE(t, nullptr);
    std::vector<std::vector<uint8_t>> ids;
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize * 4, &ids)),
              (std::vector<std::string>{"1234567890123456789011|a", "1234567890123456789012|b",
                                        "1234567890123456789013|c"}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    const std::string rows = "SELECT k, name FROM " + source->T("wide_keys") + " ORDER BY k;";
    std::vector<uint8_t> area(t->head.recordSize * 2);
    for (const auto& id : ids) {
        int32_t count = 1;
        ASSERT_EQ(Read(t, count, id.data(), area, 0, &count), 0) << TakeLastErrorText();
        ASSERT_EQ(count, 1);
        Record r(t);
        std::memcpy(r.bytes.data(), area.data(), Used(area.data()));
        const std::string read = RowText(t, area.data());
        if (read.back() != 'b') continue;
        r.Text(1, "changed");
        ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    }
    EXPECT_EQ(source->Tool(rows),
              "1234567890123456789011|a\n1234567890123456789012|changed\n1234567890123456789013|c\n");
    // A new record's id, made from its fields, reads it back.
    Record n(t);
    n.Text(0, "1234567890123456789014").Text(1, "d");
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    std::vector<std::vector<uint8_t>> after;
    EXPECT_EQ(ReadAll(t, -1, t->head.recordSize * 5, &after).size(), 4u);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(std::unique(after.begin(), after.end()), after.end());
}

// A key of an exact number column with a scale: the id made from a typed
// value ("1.5") is the id the fetched row ("1.5000", as psql shows it) has,
// byte for byte, so one record never has two ids; a new record's id is the
// one the next read gives it.
TEST_P(Records, ScaledNumberKeysTypedOrFetchedGiveOneId) {
    if (!GetParam()) GTEST_SKIP() << "SQLite keeps no exact numbers";
    source->Make("scaled_keys", "k NUMERIC(20,4) PRIMARY KEY, name VARCHAR(10)",
                 "(1.5, 'a'), (-0.25, 'b'), (1234567890123456, 'c')");
    ASSERT_EQ(source->Tool("SELECT k FROM " + source->T("scaled_keys") + " ORDER BY name;"),
              "1.5000\n-0.2500\n1234567890123456.0000\n");
    OdbcTableRecord* t = Open("scaled_keys");
    ASSERT_NE(t, nullptr);
    std::vector<std::vector<uint8_t>> ids;
    const std::vector<std::string> rows = ReadAll(t, -1, t->head.recordSize * 4, &ids);
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* typed;
        char name;
    } cases[] = {{"1.5", 'a'}, {"1.50", 'a'}, {"-.25", 'b'}, {"1234567890123456", 'c'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Record r(t);
        r.Text(0, c.typed);
        ASSERT_EQ(RecordIdFromRecord(*t, r.Buffer(), 0), 0);
        const std::vector<uint8_t> made(r.Id(), r.Id() + t->head.recordIdSize);
        size_t row = rows.size();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].back() == c.name) row = i;
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(made, ids[row]);
    }
    // A record added with a typed key: its id is among the ids read after.
    Record n(t);
    n.Text(0, "7.1").Text(1, "d");
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT k FROM " + source->T("scaled_keys") + " WHERE name = 'd';"), "7.1000\n");
    const std::vector<uint8_t> added(n.Id(), n.Id() + t->head.recordIdSize);
    std::vector<std::vector<uint8_t>> after;
    ASSERT_EQ(ReadAll(t, -1, t->head.recordSize * 5, &after).size(), 4u);
    EXPECT_NE(std::find(after.begin(), after.end(), added), after.end());
}

// Columns with the suffix of a host value type the data source lacked when
// another program made them: read and written under their stored names,
// also where this data source has the type.
TEST_P(Records, SuffixColumnsAreReadAndWrittenUnderTheirStoredNames) {
    const bool pg = GetParam();
    source->Make("suffixed",
                 "k INT PRIMARY KEY, paid_LOGIC9 VARCHAR(1), start_TIME9 VARCHAR(16), due_DATE9 TIMESTAMP,"
                 " amount_NUM9 VARCHAR(20), opened_DATE9 VARCHAR(13)",
                 "(1, '1', '10:20:30', '2024-03-05 00:00:00', '12.5', '2020-02-29'), (2, '0', NULL, NULL, NULL, NULL)");
    OdbcTableRecord* t = Open("suffixed");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 6u);
    EXPECT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueBoolean));
    EXPECT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValueTime));
    EXPECT_EQ(t->fields[3].valueType, static_cast<uint32_t>(kValueDate));
    EXPECT_EQ(t->fields[4].valueType, static_cast<uint32_t>(kValueNumber));
    EXPECT_EQ(t->fields[5].valueType, static_cast<uint32_t>(kValueDate));
    std::vector<std::vector<uint8_t>> ids;
    std::vector<uint8_t> area(t->head.recordSize * 8);
    SlotWord cursor = 0;
    int32_t count = -1;
    const int started = SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
    // A select that fails delivers nothing.
    if (started != 0) {
        EXPECT_EQ(count, 0);
    }
    ASSERT_EQ(started, 0) << TakeLastErrorText();
    SeqClose(t, cursor);
    std::vector<std::string> rows;
    Collect(t, area.data(), count, rows, &ids);
    EXPECT_EQ(Sorted(rows), (std::vector<std::string>{"100|t||2024-03-05|1250|2020-02-29", "200|f||||"}));
    const uint8_t* first = area.data();
    if (bytes::Get32(ids[0].data() + 4) != 1) first += Used(area.data());
    const void* start = DataBuffGetValuePtr(&t->head.fields[2], reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(first)));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(bytes::Get32(static_cast<const uint8_t*>(start)), toTime(10, 20, 30, 0));

    // A change and a new row reach the suffix columns.
    Record r(t);
    std::memcpy(r.bytes.data(), first, Used(first));
    r.Boolean(1, false).Time(2, 11, 22, 33, 45).Number(4, 7.25);
    ASSERT_EQ(ModifyRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    Record n(t);
    n.Number(0, 3).Boolean(1, true).Date(3, 2025, 1, 31).Number(4, -2).Date(5, 2019, 12, 24);
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    const std::string check = "SELECT k, paid_LOGIC9, coalesce(start_TIME9, '-'), coalesce(substr(CAST(due_DATE9 AS "
                              "VARCHAR(30)), 1, 10), '-'), CAST(amount_NUM9 AS DOUBLE PRECISION) * 4, opened_DATE9 FROM " +
                              source->T("suffixed") + " WHERE k <> 2 ORDER BY k;";
    EXPECT_EQ(source->Tool(check), pg ? "1|0|11:22:33.45|2024-03-05|29|2020-02-29\n3|1|-|2025-01-31|-8|2019-12-24\n"
                                      : "1|0|11:22:33.45|2024-03-05|29.0|2020-02-29\n3|1|-|2025-01-31|-8.0|2019-12-24\n");
}

// Blanks stay blank both ways: a blank logical is written as NULL, not
// false.
TEST_P(Records, ABlankLogicalIsWrittenBlank) {
    source->Make("flags", std::string("k INT PRIMARY KEY, paid ") + (GetParam() ? "BOOLEAN" : "BIT"), "(1, NULL)");
    OdbcTableRecord* t = Open("flags");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueBoolean));
    Record n(t);
    n.Number(0, 2);
    ASSERT_EQ(InsertRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(DataBuffGetValuePtr(&t->head.fields[1], n.Buffer()), nullptr);
    n.Boolean(1, true);
    ASSERT_EQ(ModifyRecord(t, n.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("flags") + " WHERE paid IS NULL;"), "1\n");
    Record blank(t);
    blank.Number(0, 2);
    std::memcpy(blank.Id(), n.Id(), t->head.recordIdSize);
    ASSERT_EQ(ModifyRecord(t, blank.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("flags") + " WHERE paid IS NULL;"), "2\n");
    const std::vector<std::string> rows = ReadAll(t, -1, t->head.recordSize * 4);
    EXPECT_EQ(Sorted(rows), (std::vector<std::string>{"100|", "200|"}));
}

TEST_P(Records, CancelWhileTheFirstRowsComeKeepsTheCursor) {
    std::string rows;
    for (int i = 1; i <= 100; ++i) rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ", 'r')");
    source->Make("many", "k INT PRIMARY KEY, name VARCHAR(20)", rows);
    OdbcTableRecord* t = Open("many");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> area(t->head.recordSize * 120);
    SlotWord cursor = 0;
    int32_t count = -1;
    g_progressCalls = 0;
    g_cancelFromCall = 3;
    const int r = SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
    g_cancelFromCall = 0;
    ASSERT_EQ(r, -999);
    ASSERT_GT(count, 0);
    ASSERT_LT(count, 100);
    std::vector<std::string> got;
    Collect(t, area.data(), count, got);
    // The cursor stays open under its id and goes on where it stopped.
    int32_t more = -1;
    ASSERT_EQ(SeqReadMore(t, cursor, &more, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    EXPECT_EQ(count + more, 100);
    Collect(t, area.data(), more, got);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got.size(), 100u);
}

TEST_P(Records, TextLongerThanItsColumnIsCut) {
    // SQLite keeps 5,000 characters in a VARCHAR(10); the field holds 10.
    source->Make("wide", "k INT PRIMARY KEY, name VARCHAR(10)");
    source->Tool(GetParam() ? "INSERT INTO postgres.wide VALUES (1, 'short');"
                            : "INSERT INTO wide VALUES (1, 'short'), (2, printf('%.5000c', 'x'));");
    OdbcTableRecord* t = Open("wide");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields[1].declaredLength, 10u);
    const std::vector<std::string> got = Sorted(ReadAll(t, -1, t->head.recordSize * 4));
    if (GetParam()) EXPECT_EQ(got, (std::vector<std::string>{"100|short"}));
    else EXPECT_EQ(got, (std::vector<std::string>{"100|short", "200|xxxxxxxxxx"}));
}

// A text the row holds longer than its field shows: a column wider than a
// text field (psqlODBC reports VARCHAR(400) as VARCHAR once its largest
// VARCHAR is bigger, and the table opens with flag 0x400), and on SQLite a
// text longer than its column's width. A change of another field of the row
// keeps the whole text; a change of the text writes the user's.
TEST_P(Records, TextsLongerThanTheirFieldsOutliveChangesOfTheirRows) {
    const bool pg = GetParam();
    std::unique_ptr<LoginBuffers> wide;
    OdbcConnection* c = source->C();
    if (pg) {
        wide = std::make_unique<LoginBuffers>("", "", std::string("!!DSN=") + kPgDsn + ";MaxVarcharSize=1000");
        ASSERT_EQ(wide->Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
        c = wide->connection;
    }
    const std::string longText = pg ? "'head' || repeat('x', 390) || 'tail'" : "'head' || printf('%.390c', 'x') || 'tail'";
    source->Make("longnotes", std::string("k INT PRIMARY KEY, note VARCHAR(") + (pg ? "400" : "10") + "), n INT",
                 "(1, " + longText + ", 1), (2, 'short', 2)");
    const std::string tool = "SELECT k, length(note), substr(note, length(note) - 3), n FROM " + source->T("longnotes") +
                             " ORDER BY k;";
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(c, "longnotes", &t, flags, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(flags[0] & 0x400, pg ? 0x400 : 0);
    EXPECT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueText));
    EXPECT_EQ(t->fields[1].declaredLength, pg ? 255u : 10u);
    std::vector<std::vector<uint8_t>> ids;
    const std::vector<std::string> rows = ReadAll(t, -1, t->head.recordSize * 4, &ids);
    ASSERT_EQ(rows.size(), 2u);
    const size_t first = rows[0].rfind("100|head", 0) == 0 ? 0 : 1;
    EXPECT_EQ(rows[first], "100|head" + std::string(pg ? 251 : 6, 'x') + "|100");

    // Read with a lock and changed as the program does it: once in another
    // field, once in the text itself, and the short row's text.
    auto change = [&](size_t row, int field, const char* text, double number) {
        std::vector<uint8_t> area(t->head.recordSize * 2);
        int32_t count = 1;
        EXPECT_EQ(Read(t, count, ids[row].data(), area, 1, &count), 0) << TakeLastErrorText();
        Record r(t);
        std::memcpy(r.bytes.data(), area.data(), Used(area.data()));
        if (text) r.Text(field, text);
        else r.Number(field, number);
        return ModifyRecord(t, r.Buffer(), 0);
    };
    ASSERT_EQ(change(first, 2, nullptr, 5), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(tool), "1|398|tail|5\n2|5|hort|2\n");
    ASSERT_EQ(change(1 - first, 1, "brief", 0), 0) << TakeLastErrorText();
    ASSERT_EQ(change(first, 1, "mine", 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(tool), "1|4|mine|5\n2|5|rief|2\n");
    CloseTable(t);
}

TEST_P(Records, DecimalColumnsAreNumbersAsTheToolShowsThem) {
    // SQLite's ODBC driver reports DECIMAL as text and gives the size of a
    // "(12,3)" as 3: read as such, 12345.678 came back as "123".
    source->Make("prices", "k INT PRIMARY KEY, price DECIMAL(12,3), qty NUMERIC(10,2), code VARCHAR(12)",
                 "(1, 12345.678, 98765.43, 'a'), (2, -0.5, 1, NULL), (3, NULL, NULL, 'c')");
    OdbcTableRecord* t = Open("prices");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 4u);
    for (int i : {1, 2}) EXPECT_EQ(t->fields[i].valueType, kValueNumber) << t->fields[i].name;
    EXPECT_EQ(t->fields[3].declaredLength, 12u);
    const char kTool[] = "SELECT (k * 100) || '|' || coalesce(CAST(CAST(round(price * 100) AS INTEGER) AS VARCHAR(20)), '')"
                         " || '|' || coalesce(CAST(CAST(round(qty * 100) AS INTEGER) AS VARCHAR(20)), '') || '|' ||"
                         " coalesce(code, '') FROM ";
    const std::vector<std::string> tool = Lines(source->Tool(kTool + source->T("prices") + " ORDER BY k;"));
    ASSERT_EQ(tool, (std::vector<std::string>{"100|1234568|9876543|a", "200|-50|100|", "300|||c"}));
    EXPECT_EQ(Sorted(ReadAll(t, -1, t->head.recordSize * 8)), tool);

    // A number written into them reaches the tool as a number.
    Record r(t);
    r.Number(0, 4).Number(1, 98765.125).Number(2, -7.5).Text(3, "d");
    ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Lines(source->Tool(kTool + source->T("prices") + " WHERE k = 4;")),
              (std::vector<std::string>{"400|9876513|-750|d"}));
}

FieldDescriptor Entry(uint32_t type, uint32_t length, const char* name, uint32_t oldIndex) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    std::strncpy(f.name, name, 32);
    f.nativePosition = oldIndex;
    return f;
}

TEST_P(Records, FieldsAddedAndRemovedKeepTheRows) {
    source->Make("shape", "k INT PRIMARY KEY, name VARCHAR(20), gone INT", "(1, 'a', 5), (2, 'b', 6)");
    OdbcTableRecord* t = Open("shape");
    ASSERT_NE(t, nullptr);
    const std::string columns = GetParam()
        ? "SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns WHERE "
          "table_schema = 'postgres' AND table_name = 'shape';"
        : "SELECT group_concat(name, ',') FROM pragma_table_info('shape');";
    // Two fields in one step.
    const FieldDescriptor add[] = {Entry(kValueNumber, 8, "price", 0xFFFFFFFFu), Entry(kValueText, 12, "tag", 0xFFFFFFFFu)};
    ASSERT_EQ(AlterTable(&t, 2, add), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(columns), "k,name,gone,price,tag\n");
    ASSERT_EQ(t->head.fieldCount, 5u);
    EXPECT_STREQ(t->fields[4].name, "tag");
    // The handle reads and writes the new layout.
    Record r(t);
    r.Number(0, 3).Text(1, "c").Number(3, 1.25).Text(4, "neu");
    ASSERT_EQ(InsertRecord(t, r.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT k, name, gone, price * 4, tag FROM " + source->T("shape") + " ORDER BY k;"),
              GetParam() ? "1|a|5||\n2|b|6||\n3|c||5|neu\n" : "1|a|5||\n2|b|6||\n3|c||5.0|neu\n");

    // One field removed; the rows stay.
    const FieldDescriptor drop[] = {Entry(0xFFFFFFFFu, 0, "gone", 2)};
    ASSERT_EQ(AlterTable(&t, 1, drop), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool(columns), "k,name,price,tag\n");
    EXPECT_EQ(t->head.fieldCount, 4u);
    EXPECT_EQ(source->Tool("SELECT count(*) FROM " + source->T("shape") + ";"), "3\n");

    // A field that does not exist; no field left.
    const FieldDescriptor missing[] = {Entry(0xFFFFFFFFu, 0, "x", 9)};
    EXPECT_EQ(AlterTable(&t, 1, missing), -1039);
    const FieldDescriptor all[] = {Entry(0xFFFFFFFFu, 0, "", 0), Entry(0xFFFFFFFFu, 0, "", 1),
                                   Entry(0xFFFFFFFFu, 0, "", 2), Entry(0xFFFFFFFFu, 0, "", 3)};
    EXPECT_EQ(AlterTable(&t, 4, all), -17);
}

// Changes ALTER TABLE cannot make rebuild the table: a renamed field, a text
// becoming a number (row by row), a number becoming text; the rows and their
// long values come along, and a failed copy leaves the table as it was.
TEST_P(Records, FieldsRenamedAndRetypedByARebuild) {
    const std::string memo = GetParam() ? "TEXT" : "LONGVARCHAR";
    source->Make("remade", "k INT PRIMARY KEY, name VARCHAR(20), amount VARCHAR(10), price DOUBLE PRECISION, note " + memo,
                 "(1, 'a', ' 2.5', 10, 'first note'), (2, 'b', NULL, 20.5, NULL), (3, 'O''c', '-4', 30, 'x')");
    OdbcTableRecord* t = Open("remade");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->head.fieldCount, 5u);
    const std::string columns = GetParam()
        ? "SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) FROM "
          "information_schema.columns WHERE table_schema = 'postgres' AND table_name = 'remade';"
        : "SELECT group_concat(name || ':' || lower(type), ',') FROM pragma_table_info('remade');";
    const FieldDescriptor retype[] = {Entry(kValueText, 20, "label", 1), Entry(kValueNumber, 8, "amount", 2),
                                      Entry(kValueText, 12, "price", 3)};
    ASSERT_EQ(AlterTable(&t, 3, retype), 0) << TakeLastErrorText();
    EXPECT_STREQ(t->fields[1].name, "label");
    EXPECT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValueNumber));
    EXPECT_EQ(t->fields[3].valueType, static_cast<uint32_t>(kValueText));
    EXPECT_EQ(source->Tool("SELECT CAST(k AS INTEGER), label, amount * 2, note FROM " + source->T("remade") +
                           " ORDER BY k;"),
              GetParam() ? "1|a|5|first note\n2|b||\n3|O'c|-8|x\n" : "1|a|5.0|first note\n2|b||\n3|O'c|-8.0|x\n");
    const std::string prices = source->Tool("SELECT price FROM " + source->T("remade") + " ORDER BY k;");
    EXPECT_EQ(prices.substr(0, 2), "10") << prices;
    EXPECT_NE(prices.find("20.5"), std::string::npos) << prices;
    // No temporary table is left behind.
    const std::string tables = GetParam()
        ? source->Tool("SELECT count(*) FROM information_schema.tables WHERE table_name LIKE 'tmp%';")
        : source->Tool("SELECT count(*) FROM sqlite_master WHERE name LIKE 'tmp%';");
    EXPECT_EQ(tables, "0\n");

    // A number becoming text alone: one INSERT ... SELECT where the source converts.
    const FieldDescriptor toText[] = {Entry(kValueText, 12, "amount", 2)};
    ASSERT_EQ(AlterTable(&t, 1, toText), 0) << TakeLastErrorText();
    EXPECT_EQ(t->fields[2].valueType, static_cast<uint32_t>(kValueText));
    const std::string amounts = source->Tool("SELECT amount FROM " + source->T("remade") + " ORDER BY k;");
    EXPECT_EQ(amounts.substr(0, 4), "2.5\n") << amounts;
    EXPECT_EQ(source->Tool("SELECT note FROM " + source->T("remade") + " WHERE k = 1;"), "first note\n");

    // A text that is no number: the copy fails, the table stays as it was.
    ASSERT_EQ(source->Tool("UPDATE " + source->T("remade") + " SET label = 'x1' WHERE k = 2;"), "");
    const std::string before = source->Tool(columns) + source->Tool("SELECT * FROM " + source->T("remade") + " ORDER BY k;");
    const FieldDescriptor toNumber[] = {Entry(kValueNumber, 8, "label", 1)};
    EXPECT_LT(AlterTable(&t, 1, toNumber), 0);
    EXPECT_EQ(source->Tool(columns) + source->Tool("SELECT * FROM " + source->T("remade") + " ORDER BY k;"), before);
    EXPECT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueText));
}

// A DROP the data source refuses for the second field: the first is gone
// already, the table is rebuilt without the second.
TEST_P(Records, ARefusedDropRebuildsTheTable) {
    if (GetParam()) GTEST_SKIP() << "PostgreSQL drops an indexed column with its index";
    source->Make("dropped", "k INT PRIMARY KEY, a INT, b INT", "(1, 10, 100), (2, 20, 200)");
    source->Tool("CREATE INDEX dropped_b ON dropped (b);");
    OdbcTableRecord* t = Open("dropped");
    ASSERT_NE(t, nullptr);
    const FieldDescriptor drop[] = {Entry(0xFFFFFFFFu, 0, "a", 1), Entry(0xFFFFFFFFu, 0, "b", 2)};
    ASSERT_EQ(AlterTable(&t, 2, drop), 0) << TakeLastErrorText();
    EXPECT_EQ(source->Tool("SELECT group_concat(name, ',') FROM pragma_table_info('dropped');"), "k\n");
    EXPECT_EQ(source->Tool("SELECT CAST(k AS INTEGER) FROM dropped ORDER BY k;"), "1\n2\n");
    EXPECT_EQ(t->head.fieldCount, 1u);
}

INSTANTIATE_TEST_SUITE_P(Sources, Records, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });


// PostgreSQL only: a statement that runs long, and a server that ends the
// driver's connections under it.
class PgRecords : public Records {};

// PostgreSQL's text limit of the driver counts characters: a memo of 8,190
// characters of two UTF-8 bytes each is read and written; one more is too
// long.
TEST_P(PgRecords, MemoLimitCountsCharactersNotBytes) {
    source->Make("long_notes", "k INT PRIMARY KEY, body TEXT",
                 "(1, repeat('ü', 8190)), (2, repeat('ü', 8191)), (3, NULL)");
    OdbcTableRecord* t = Open("long_notes");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields[1].valueType, static_cast<uint32_t>(kValueMemo));
    std::vector<std::vector<uint8_t>> ids;
    ReadAll(t, -1, t->head.recordSize * 4, &ids);
    ASSERT_EQ(ids.size(), 3u);
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
        return bytes::Get32(a.data() + 4) < bytes::Get32(b.data() + 4);
    });
    MemoRead m = ReadValue(t, ids[0].data(), 1, 9000);
    ASSERT_EQ(m.status, 0) << TakeLastErrorText();
    EXPECT_EQ(m.length, 8191u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes.data())), std::string(8190, '\xfc'));
    EXPECT_EQ(ReadValue(t, ids[1].data(), 1, 9000).status, -4005);
    TakeLastErrorText();
    // 6,160 characters, 9,240 bytes at the data source.
    const std::string text = std::string(3080, '\xfc') + std::string(3080, 'a');
    uint8_t flag[4] = {};
    ASSERT_EQ(WriteMemo(t, ids[2].data(), 1, flag, static_cast<SlotWord>(text.size() + 1),
                        reinterpret_cast<const uint8_t*>(text.c_str())),
              0)
        << TakeLastErrorText();
    EXPECT_EQ(PsqlQuery("SELECT length(body), octet_length(body) FROM postgres.long_notes WHERE k = 3;"), "6160|9240\n");
    m = ReadValue(t, ids[2].data(), 1, 9000);
    ASSERT_EQ(m.status, 0) << TakeLastErrorText();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes.data())), text);
}

TEST_P(PgRecords, CancelWhileTheStatementRunsLeavesNoCursor) {
    RunPsql("DROP VIEW IF EXISTS postgres.slow; CREATE VIEW postgres.slow AS SELECT g AS k FROM "
            "generate_series(1, 3) g CROSS JOIN LATERAL (SELECT pg_sleep(5)) s;");
    OdbcTableRecord* t = Open("slow");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> area(t->head.recordSize * 8);
    SlotWord cursor = 0;
    int32_t count = -1;
    // The user cancels at the second look, once the statement runs.
    g_progressCalls = 0;
    g_cancelFromCall = 2;
    const auto began = std::chrono::steady_clock::now();
    const int r = SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
    g_cancelFromCall = 0;
    EXPECT_EQ(r, -999);
    EXPECT_EQ(count, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(4));
    EXPECT_EQ(FindTableCursor(source->C(), t, false), nullptr);
    count = -1;
    EXPECT_EQ(SeqReadMore(t, cursor, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    EXPECT_EQ(count, 0);
}

TEST_P(PgRecords, ServerEndingTheConnectionsGivesClearStatuses) {
    std::string rows;
    for (int i = 1; i <= 50; ++i) rows += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ", 'r')");
    source->Make("gone", "k INT PRIMARY KEY, name VARCHAR(20)", rows);
    OdbcTableRecord* t = Open("gone");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> area(t->head.recordSize * 60);
    SlotWord cursor = 0;
    int32_t count = 5;
    ASSERT_EQ(SeqReadStart(t, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    ASSERT_EQ(BeginInsert(t), 0);
    Record first(t);
    first.Number(0, 100);
    ASSERT_EQ(InsertRecord(t, first.Buffer(), 0), 0);
    const auto kill = [] {
        PsqlQuery("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                  "AND backend_type = 'client backend';");
    };
    kill();
    // The scan goes on from what the driver already holds, or ends with a
    // status; nothing crashes and no row is invented.
    int32_t more = -1;
    const int scan = SeqReadMore(t, cursor, &more, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
    EXPECT_LE(scan, 0);
    EXPECT_LE(count + more, 50);
    Record second(t);
    second.Number(0, 101);
    EXPECT_LT(InsertRecord(t, second.Buffer(), 0), 0);
    TakeLastErrorText();
    EXPECT_LT(EndInsert(t), 0);
    TakeLastErrorText();
    EXPECT_EQ(t->bulkState, 0);
    // The bulk rows were never committed; the table is as the tool made it.
    EXPECT_EQ(PsqlQuery("SELECT count(*), max(k) FROM postgres.gone;"), "50|50\n");
    int32_t n = 1;
    std::vector<uint8_t> id(t->head.recordIdSize, 0);
    bytes::Put32(id.data(), 4);
    bytes::Put32(id.data() + 4, 7);
    EXPECT_LT(ReadRecord(t, &n, id.data(), area.size(), reinterpret_cast<RecordBuffer*>(area.data()), 0), 0);
    TakeLastErrorText();
}

// A unique check deferred to the commit: the commit fails, the transaction
// says so with the server's text, the row is not in the table, and the login
// goes on.
TEST_P(PgRecords, ACommitTheServerRefusesFails) {
    source->Make("deferred", "k INT PRIMARY KEY, name VARCHAR(20), tag INT UNIQUE DEFERRABLE INITIALLY DEFERRED",
                 "(1, 'a', 1)");
    OdbcTableRecord* t = Open("deferred");
    ASSERT_NE(t, nullptr);
    OdbcConnection* c = source->C();
    int32_t off = 0, on = 1;
    ASSERT_GE(SetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&off)), 0);
    Record twin(t);
    twin.Number(0, 2).Text(1, "twin").Number(2, 1);
    ASSERT_EQ(InsertRecord(t, twin.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_LT(Transaction(c, 1), 0);
    EXPECT_NE(TakeLastErrorText().find("deferred"), std::string::npos);
    EXPECT_EQ(PsqlQuery("SELECT count(*) FROM postgres.deferred;"), "1\n");
    twin.Number(2, 2);
    ASSERT_EQ(InsertRecord(t, twin.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Transaction(c, 1), 0);
    ASSERT_GE(SetConnectionProperty(c, 1, reinterpret_cast<SlotWord>(&on)), 0);
    EXPECT_EQ(PsqlQuery("SELECT k, tag FROM postgres.deferred ORDER BY k;"), "1|1\n2|2\n");
}

INSTANTIATE_TEST_SUITE_P(Server, PgRecords, ::testing::Values(true), [](const auto&) { return "PostgreSQL"; });

// The condition of a read by record ids, as written for the data source.
TEST(RecordConditions, InListOrKeyConditions) {
    OdbcConnection c;
    c.quote = "\"";
    OdbcTableRecord t;
    t.connection = &c;
    KeyColumnRecord k;
    std::strcpy(k.columnName, "K");
    k.sqlType = SQL_INTEGER;
    k.slotWidth = 12;
    t.keys = {k};
    t.head.recordIdSize = 12;
    std::vector<uint8_t> ids(36, 0);
    for (int i = 0; i < 3; ++i) bytes::Put32(ids.data() + 12 * i, 4);
    EXPECT_TRUE(InFormFits(t, ids.data(), 3));
    EXPECT_EQ(RecordCondition(t, ids.data(), 3, true), "\"K\" IN (?,?,?)");
    EXPECT_FALSE(InFormFits(t, ids.data(), 1));
    bytes::Put32(ids.data() + 12, static_cast<uint32_t>(-1));  // a NULL key value
    EXPECT_FALSE(InFormFits(t, ids.data(), 3));
    EXPECT_EQ(RecordCondition(t, ids.data(), 3, false), "(\"K\" = ?) OR (\"K\" IS NULL) OR (\"K\" = ?)");
    KeyColumnRecord k2 = k;
    std::strcpy(k2.columnName, "L");
    t.keys = {k, k2};
    t.head.recordIdSize = 24;
    std::vector<uint8_t> pairs(48, 0);
    EXPECT_FALSE(InFormFits(t, pairs.data(), 2));
    EXPECT_EQ(RecordCondition(t, pairs.data(), 2, false), "(\"K\" = ? AND \"L\" = ?) OR (\"K\" = ? AND \"L\" = ?)");
}

}  // namespace
