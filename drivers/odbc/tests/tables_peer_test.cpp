// Table handles on real data sources: opened, created, renamed, counted and
// dropped through the driver's slots, checked with sqlite3 and psql.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "LQODBC_ids.h"
#include "byte_order.h"
#include "column_updatability.h"
#include "ddl_columns.h"
#include "driver_session.h"
#include "expr_types.h"
#include "field_names.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "table_handles.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// One data source as the tests see it: the login, the peer's own tool and
// how the peer names a table of the test.
struct Source {
    bool postgres;
    std::unique_ptr<LoginBuffers> login;

    // The schema has to exist before the login. PostgreSQL is reached through its DSN, while
    // SQLite leaves the server text empty.
    explicit Source(bool pg) : postgres(pg) {
        // The login user's own schema: its tables are the user's to change.
        if (pg) EnsurePostgresSchema();
        login = std::make_unique<LoginBuffers>("", "", pg ? std::string("!!DSN=") + kPgDsn : std::string());
    }
    int Login() { return login->Login(TypeCodeOf(postgres ? kPgDriver : kSqliteDriver)); }
    // Borrowed from the login buffers and null or stale without a login, so tests assert Login()
    // first.
    OdbcConnection* C() const { return login->connection; }
    // Runs SQL outside the driver, so what the driver did is judged by a second program. Answers
    // are text with a line break after each row, hence comparisons with "1\n".
    std::string Tool(const std::string& sql) const { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); }
    // The name the engine gives and the name the tools use.
    std::string Name(const std::string& table) const { return table; }
    // Quoted, and on PostgreSQL with the schema, so the tool reaches the same table whatever its
    // search path is.
    std::string ToolName(const std::string& table) const {
        return postgres ? "postgres.\"" + table + "\"" : "\"" + table + "\"";
    }
    // Columns as the tool lists them, in order: "name type" lines.
    std::string Columns(const std::string& table) const {
        if (postgres)
            return Tool("SELECT column_name || ' ' || data_type FROM information_schema.columns WHERE table_schema = "
                        "'postgres' AND table_name = '" + table + "' ORDER BY ordinal_position;");
        return Tool("SELECT name || ' ' || type FROM pragma_table_info('" + table + "') ORDER BY cid;");
    }
    std::string Indexes(const std::string& table) const {
        if (postgres)
            return Tool("SELECT indexname FROM pg_indexes WHERE schemaname = 'postgres' AND tablename = '" + table +
                        "' ORDER BY 1;");
        // Unique indexes alone are listed here, while the PostgreSQL branch lists all of them. For
        // the tables made by these tests that comes to the same.
        return Tool("SELECT name FROM pragma_index_list('" + table + "') WHERE \"unique\" ORDER BY 1;");
    }
    // Both catalogues list views beside tables, so this also answers for the view in
    // CreateRenameDelete. The name is put into the SQL as it stands and must hold no quote.
    bool Exists(const std::string& table) const {
        if (postgres)
            return Tool("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                        "n.nspname = 'postgres' AND c.relname = '" + table + "';") == "1\n";
        return Tool("SELECT count(*) FROM sqlite_master WHERE name = '" + table + "';") == "1\n";
    }
    std::string Count(const std::string& table) const {
        return Tool("SELECT count(*) FROM " + ToolName(table) + ";");
    }
};

// Keeps the order of the keys, since callers compare it with the order of the primary key.
std::vector<std::string> KeyNames(const OdbcTableRecord* t) {
    std::vector<std::string> names;
    for (const KeyColumnRecord& k : t->keys) names.emplace_back(k.columnName);
    return names;
}

std::vector<std::string> FieldNames(const OdbcTableRecord* t) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < t->head.fieldCount; ++i) names.emplace_back(t->head.fields[i].name);
    return names;
}

SlotWord Property(OdbcTableRecord* t, int property) {
    // An unlikely start value, so a property that reports success without writing its answer is
    // noticed.
    SlotWord v = -12345;
    EXPECT_EQ(GetTableProperty(t, property, &v), 0) << property;
    return v;
}

int32_t Count(OdbcTableRecord* t) {
    int32_t n = -1;
    // A status above 0 is accepted as well; a count that was not delivered stays at -1.
    EXPECT_GE(RecordCount(t, &n, 1), 0) << TakeLastErrorText();
    return n;
}

FieldDescriptor Field(uint32_t type, const char* name, uint32_t length, bool key = false) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    std::strncpy(f.name, name, 32);
    // The key mark travels in nativePosition, which is how CreateTable learns which fields form
    // the key.
    f.nativePosition = key ? kKeyFieldMark : 0;
    return f;
}

// Every record id the table's key columns give, read as result columns;
// each selects exactly its own row again through the record condition.
void ExpectRecordIdsFindTheirRows(OdbcTableRecord* t, size_t rows) {
    OdbcConnection* c = t->connection;
    OdbcStatementSlot* read = GetFreeStatementSlot(c);
    ASSERT_NE(read, nullptr);
    // Marks the statement as taken; ReleaseStatementSlot gives it back.
    read->useMark = 1;
    const std::string select = "SELECT " + KeyColumnList(*t) + " FROM " + QualifiedName(*t);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(read->statement, (SQLCHAR*)select.c_str(), SQL_NTS))) << select;
    std::vector<std::vector<uint8_t>> ids;
    std::vector<uint8_t> id(t->head.recordIdSize);
    std::vector<SQLLEN> indicators(t->keys.size());
    // The key values are fetched straight into the id buffer, while their lengths arrive in a
    // separate array.
    ASSERT_EQ(BindKeyResultColumns(*t, read->statement, id.data(), indicators.data(), 0), 0);
    while (SQL_SUCCEEDED(SQLFetch(read->statement))) {
        // Moves the lengths of this row into the id. It has to come before the copy, because the
        // next fetch overwrites both buffers.
        StoreKeyIndicators(*t, id.data(), indicators.data());
        ids.push_back(id);
    }
    ReleaseStatementSlot(read);
    ASSERT_EQ(ids.size(), rows);

    for (std::vector<uint8_t>& one : ids) {
        OdbcStatementSlot* slot = GetFreeStatementSlot(c);
        slot->useMark = 1;
        const std::string text =
            "SELECT COUNT(*) FROM " + QualifiedName(*t) + " WHERE " + KeyCondition(*t, one.data());
        // Passed by reference and moved on by one for each key column bound.
        int parameter = 1;
        ASSERT_EQ(BindKeyCondition(*t, slot->statement, one.data(), parameter, -1), 0) << TakeLastErrorText();
        // ODBC reads bound parameters when the statement is executed, so spoiling the id between
        // binding and executing proves that the binding does not point into it.
        one.assign(one.size(), 0xEE);  // the bound values are the table's own copies
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(slot->statement, (SQLCHAR*)text.c_str(), SQL_NTS)))
            << text << TakeLastErrorText();
        SQLINTEGER n = -1;
        SQLLEN ind = 0;
        SQLBindCol(slot->statement, 1, SQL_C_LONG, &n, 0, &ind);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(slot->statement)));
        EXPECT_EQ(n, 1) << text;
        ReleaseStatementSlot(slot);
    }
}

void OpenKeyedTable(Source& s) {
    OdbcConnection* c = s.C();
    const std::string two = s.postgres ? "two" : "two";
    // Neither key column is unique by itself: 1 appears twice in k1 and 'ab' twice in k2, so a
    // condition that dropped one of them would find two rows. The blank k2 and the NULL name are
    // there for the checks further down.
    s.Tool("DROP TABLE IF EXISTS " + s.ToolName(two) +
           "; CREATE TABLE " + s.ToolName(two) +
           " (k1 INTEGER NOT NULL, k2 CHAR(6) NOT NULL, name VARCHAR(20), PRIMARY KEY (k1, k2));"
           "INSERT INTO " + s.ToolName(two) + " VALUES (1, 'ab', 'x'), (1, '      ', 'y'), (2, 'ab', NULL);");
    // The first word goes in as the wish for read-only and comes back as the way the table was
    // opened; the second comes back as the type code.
    SlotWord flags[2] = {0, 0};
    OdbcTableRecord* t = nullptr;
    ASSERT_EQ(OpenTable(c, s.Name(two).c_str(), &t, flags, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], c->typeCode);
    EXPECT_EQ(t->kind, kTableOfCatalogue);
    EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"k1", "k2", "name"}));
    // The key columns are the ones the tool reports as the primary key.
    const std::string toolKeys =
        s.postgres ? s.Tool("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                            "a.attnum = ANY(i.indkey) WHERE i.indrelid = 'postgres.two'::regclass AND i.indisprimary "
                            "ORDER BY array_position(i.indkey, a.attnum);")
                   : s.Tool("SELECT name FROM pragma_table_info('two') WHERE pk > 0 ORDER BY pk;");
    std::string ours;
    for (const std::string& k : KeyNames(t)) ours += k + "\n";
    EXPECT_EQ(ours, toolKeys);
    // The field index links a key column to its field, counted from 0. A key column that is not a
    // field has -1, as KeylessTables shows.
    EXPECT_EQ(t->keys[0].fieldIndex, 0);
    EXPECT_EQ(t->keys[1].fieldIndex, 1);
    // Field 3 is one past the last and has to answer 0 rather than be read.
    EXPECT_EQ(IsKeyField(t, 0) + IsKeyField(t, 1) + IsKeyField(t, 2) + IsKeyField(t, 3), 2);
    EXPECT_EQ(IsKeyField(t, 2), 0);
    // Property 13 is the number of key columns: two here, one for the table made in
    // CreateRenameDelete.
    EXPECT_EQ(Property(t, 13), 2);
    EXPECT_EQ(Property(t, 1), 0);
    EXPECT_EQ(Property(t, 8), 0);
    EXPECT_EQ(Property(t, 9), 0);
    EXPECT_EQ(Property(t, 16), 1);
    char text[261] = {};
    // Property 23 writes text through the same pointer that other properties use for a number, so
    // it needs a character buffer behind it.
    ASSERT_EQ(GetTableProperty(t, 23, reinterpret_cast<SlotWord*>(text)), 0);
    EXPECT_EQ(std::string(text), s.postgres ? "\"postgres\".\"two\"" : c->quote + "two" + c->quote);
    EXPECT_EQ(GetTableProperty(t, 99, flags), kErrNotSupported);

    // A blank CHAR key is found again (bound as blanks, never as NULL).
    ExpectRecordIdsFindTheirRows(t, 3);
    // A record id made from a record's field values selects that record.
    {
        std::vector<uint8_t> record(t->head.recordSize + 64);
        RecordBuffer* buffer = reinterpret_cast<RecordBuffer*>(record.data());
        // Space for the record id is laid out inside the record, and RecordIdFromRecord fills it
        // there from the field values.
        DataBuffInit(t->head.fieldCount, t->head.recordIdSize, buffer);
        const double k1 = 2;
        DataBuffSetValue(&t->head.fields[0], buffer, static_cast<uint32_t>(record.size()), &k1);
        DataBuffSetValue(&t->head.fields[1], buffer, static_cast<uint32_t>(record.size()), "ab");
        ASSERT_EQ(RecordIdFromRecord(*t, buffer, 0), 0);
        // The id lies after 9 bytes and four more for each field: with three fields at offset 9 +
        // 12 = 21.
        const uint8_t* id = record.data() + 9 + 4 * t->head.fieldCount;
        OdbcStatementSlot* slot = GetFreeStatementSlot(c);
        slot->useMark = 1;
        const std::string text = "SELECT " + c->quote + "name" + c->quote + " FROM " + QualifiedName(*t) + " WHERE " +
                                 KeyCondition(*t, id);
        int parameter = 1;
        ASSERT_EQ(BindKeyCondition(*t, slot->statement, id, parameter, -1), 0);
        // Two key columns were bound as parameters 1 and 2, so the next free number is 3.
        EXPECT_EQ(parameter, 3);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(slot->statement, (SQLCHAR*)text.c_str(), SQL_NTS))) << text;
        char name[32] = {};
        SQLLEN ind = 0;
        SQLBindCol(slot->statement, 1, SQL_C_CHAR, name, sizeof name, &ind);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(slot->statement)));
        EXPECT_EQ(ind, SQL_NULL_DATA);  // (2, 'ab') has no name
        // A second fetch without a row shows that the id selected one record and no more.
        EXPECT_EQ(SQLFetch(slot->statement), SQL_NO_DATA);
        ReleaseStatementSlot(slot);
    }

    // A second open is a record of its own; closing one leaves the other.
    OdbcTableRecord* second = nullptr;
    SlotWord flags2[2] = {0, 0};
    ASSERT_EQ(OpenTable(c, s.Name(two).c_str(), &second, flags2, 0), 0);
    EXPECT_NE(second, t);
    // Different aliases let one statement name the same table twice; IsSameTable still recognises
    // it.
    EXPECT_NE(second->alias, t->alias);
    EXPECT_EQ(IsSameTable(t, second), 1);
    EXPECT_EQ(Count(second), 3);
    EXPECT_EQ(CloseTable(t), 0);
    // The remaining record has to own its fields and keys, since t is gone by now.
    EXPECT_EQ(Count(second), 3);
    EXPECT_EQ(KeyNames(second), (std::vector<std::string>{"k1", "k2"}));
    ExpectRecordIdsFindTheirRows(second, 3);
    uint32_t size = 0, needed = 0;
    // Without a text buffer the call just reports the size it needs; the second call, with that
    // size, writes the text and counts the rows.
    EXPECT_EQ(MakeSelect(c, nullptr, &size, &needed, nullptr, second, nullptr), 0);
    std::string select(needed, '\0');
    size = needed;
    int32_t rows = 0;
    ASSERT_EQ(MakeSelect(c, nullptr, &size, &needed, select.data(), second, &rows), 0);
    EXPECT_EQ(rows, 3);
    const std::string q = c->quote;
    // The key columns come first, for the record id, and then all fields, so k1 and k2 appear
    // twice. c_str() cuts the buffer at the NUL that the size included.
    EXPECT_EQ(select.c_str(), "SELECT " + q + "k1" + q + "," + q + "k2" + q + "," + q + "k1" + q + "," + q + "k2" +
                                  q + "," + q + "name" + q + " FROM " + QualifiedName(*second) + " ");
    EXPECT_EQ(CloseTable(second), 0);

    // Read-only opens take the pseudo index.
    flags[0] = 1;
    ASSERT_EQ(OpenTable(c, s.Name(two).c_str(), &t, flags, 0), 0);
    // The wish for read-only in bit 0 comes back with 0x80 added, the same answer a table without
    // a key gets. There are no key columns to identify a record, so the record id has no size.
    EXPECT_EQ(flags[0], 0x81);
    EXPECT_EQ(t->indexName, "PSEUDO_INDEX");
    EXPECT_EQ(t->head.recordIdSize, 0u);
    EXPECT_EQ(Property(t, 8), 1);
    EXPECT_EQ(Property(t, 1), 1);
    CloseTable(t);

    EXPECT_EQ(OpenTable(c, s.Name("no_such_table").c_str(), &t, flags, 0), kErrTableNotFound);
    // t still held the closed record from above, so a null here shows that a failed open clears
    // it.
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(OpenTable(c, "", &t, flags, 0), kErrEmptyTableName);
}

void CreateRenameDelete(Source& s) {
    OdbcConnection* c = s.C();
    // The view seen stands before base in the list, because PostgreSQL does not drop a table that
    // a view still depends on.
    for (const char* t : {"made", "moved", "keyless", "seen", "base"})
        s.Tool(std::string("DROP VIEW IF EXISTS ") + s.ToolName(t) + "; DROP TABLE IF EXISTS " + s.ToolName(t) + ";");
    // Without a key field no table is made.
    FieldDescriptor noKey[] = {Field(kValueText, "a", 10)};
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {0, 0};
    EXPECT_EQ(CreateTable(c, s.Name("keyless").c_str(), 1, noKey, &t, flags), kErrKeyType);
    EXPECT_FALSE(s.Exists("keyless"));

    FieldDescriptor fields[] = {Field(kValueText, "code", 10, true), Field(kValueNumber, "qty", 8),
                                Field(kValueDate, "due", 4), Field(kValueBoolean, "paid", 2),
                                Field(kValueMemo, "notes", 10)};
    ASSERT_EQ(CreateTable(c, s.Name("made").c_str(), 5, fields, &t, flags), 0) << TakeLastErrorText();
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], c->typeCode);
    EXPECT_EQ(t->kind, kTableCreated);
    EXPECT_EQ(KeyNames(t), (std::vector<std::string>{"code"}));
    EXPECT_EQ(Property(t, 13), 1);
    EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"code", "qty", "due", "paid", "notes"}));
    // The length of 10 reaches the text column alone; the memo, declared with the same 10, is made
    // with a size of its own.
    EXPECT_EQ(s.Columns("made"), s.postgres ? "code character varying\nqty double precision\ndue date\n"
                                              "paid boolean\nnotes text\n"
                                            : "code varchar(10)\nqty double\ndue date\npaid bit\nnotes longvarchar(65536)\n");
    // Two unique indexes are expected: the one the driver makes, named after the table with _idx1,
    // and the one the database makes for the PRIMARY KEY clause.
    EXPECT_EQ(s.Indexes("made"), s.postgres ? "made_idx1\nmade_pkey\n" : "made_idx1\nsqlite_autoindex_made_1\n");
    if (s.postgres) {
        // The key column alone is NOT NULL; the other fields have to accept empty values.
        EXPECT_EQ(s.Tool("SELECT attnotnull FROM pg_attribute WHERE attrelid = 'postgres.made'::regclass AND attnum > 0 "
                         "ORDER BY attnum;"),
                  "t\nf\nf\nf\nf\n");
    }
    s.Tool("INSERT INTO " + s.ToolName("made") + " (code, qty) VALUES ('a', 1), ('b', 2), ('c', 3);");
    EXPECT_EQ(Count(t), 3);

    // Renamed by rebuilding: every row moves, the old name is gone.
    ASSERT_EQ(RenameTable(t, s.Name("moved").c_str()), 0) << TakeLastErrorText();
    EXPECT_FALSE(s.Exists("made"));
    EXPECT_EQ(s.Count("moved"), "3\n");
    // Compares the values too, since a copy into a wrong column would keep the count. SQLite
    // writes a double as 1.0 where PostgreSQL writes 1.
    EXPECT_EQ(s.Tool("SELECT code || ':' || qty FROM " + s.ToolName("moved") + " ORDER BY code;"),
              s.postgres ? "a:1\nb:2\nc:3\n" : "a:1.0\nb:2.0\nc:3.0\n");
    // The indexes carry the new name as well, so made and made_idx1 are free for another table.
    EXPECT_EQ(s.Indexes("moved"), s.postgres ? "moved_idx1\nmoved_pkey\n" : "moved_idx1\nsqlite_autoindex_moved_1\n");
    // t is still the open handle and now counts the table under its new name.
    EXPECT_EQ(Count(t), 3);

    // A table open twice is neither renamed nor dropped.
    OdbcTableRecord* other = nullptr;
    ASSERT_EQ(OpenTable(c, s.Name("moved").c_str(), &other, flags, 0), 0);
    EXPECT_EQ(flags[0], 0);  // opened again, the table keeps its key
    EXPECT_EQ(KeyNames(other), (std::vector<std::string>{"code"}));
    EXPECT_EQ(RenameTable(t, s.Name("made").c_str()), kErrOpenElsewhere);
    // The refused delete closes other, and with that t is the last record of the table, which is
    // why the next delete succeeds.
    EXPECT_EQ(DeleteTable(other), kErrOpenElsewhere);  // and the handle is closed
    EXPECT_TRUE(s.Exists("moved"));
    EXPECT_EQ(DeleteTable(t), 0);
    EXPECT_FALSE(s.Exists("moved"));

    // A view opens as kind 0 and is dropped as a view.
    s.Tool("CREATE TABLE " + s.ToolName("base") + " (id INTEGER PRIMARY KEY); CREATE VIEW " + s.ToolName("seen") +
           " AS SELECT id FROM " + s.ToolName("base") + ";");
    flags[0] = 1;  // opened read-only: not to be dropped
    ASSERT_EQ(OpenTable(c, s.Name("seen").c_str(), &t, flags, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(DeleteTable(t), kErrNotAllowed);
    EXPECT_TRUE(s.Exists("seen"));
    // Needed because the word is read and written by OpenTable; the read-only wish would otherwise
    // stay for the next open, and the view could not be dropped.
    flags[0] = 0;
    ASSERT_EQ(OpenTable(c, s.Name("seen").c_str(), &t, flags, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(t->kind, kTableView);
    EXPECT_EQ(DeleteTable(t), 0) << TakeLastErrorText();
    EXPECT_FALSE(s.Exists("seen"));
    EXPECT_TRUE(s.Exists("base"));
}

}  // namespace

TEST(Tables, SqliteOpenKeysPropertiesAndSecondOpen) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    OpenKeyedTable(s);
}

TEST(Tables, PostgresOpenKeysPropertiesAndSecondOpen) {
    // Has to come before Source, whose constructor already goes to PostgreSQL for the schema.
    SKIP_WITHOUT_POSTGRES();
    Source s(true);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    OpenKeyedTable(s);
}

TEST(Tables, SqliteCreateRenameDelete) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    CreateRenameDelete(s);
}

TEST(Tables, PostgresCreateRenameDelete) {
    SKIP_WITHOUT_POSTGRES();
    Source s(true);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    CreateRenameDelete(s);
}

// A table without key: sqlite3odbc names the row id pseudo column, which
// keys the table; PostgreSQL names nothing and the table opens read-only.
TEST(Tables, KeylessTables) {
    Source lite(false);
    ASSERT_EQ(lite.Login(), 0);
    lite.Tool("DROP TABLE IF EXISTS bare; CREATE TABLE bare (v TEXT); INSERT INTO bare VALUES ('a'), ('b');");
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {0, 0};
    ASSERT_EQ(OpenTable(lite.C(), "bare", &t, flags, 0), 0);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(KeyNames(t), (std::vector<std::string>{"_ROWID_"}));
    // The row id can be selected and compared but is not a column of the table, so no field
    // belongs to it.
    EXPECT_EQ(t->keys[0].fieldIndex, -1);
    EXPECT_TRUE(lite.C()->bestRowIdPseudo);
    SlotWord answer = 0;
    EXPECT_EQ(GetPKProperty(lite.C()->typeCode, 6, reinterpret_cast<SlotWord>(lite.C()), reinterpret_cast<char*>(&answer)),
              kErrNotSupported);
    ExpectRecordIdsFindTheirRows(t, 2);
    CloseTable(t);

    // Stands after the SQLite half, so that part is checked even where PostgreSQL is missing.
    SKIP_WITHOUT_POSTGRES();
    Source pg(true);
    ASSERT_EQ(pg.Login(), 0);
    pg.Tool("DROP TABLE IF EXISTS postgres.bare; CREATE TABLE postgres.bare (v text);");
    ASSERT_EQ(OpenTable(pg.C(), "bare", &t, flags, 0), 0);
    // flags went in as 0, so the driver itself turned the open into a read-only one.
    EXPECT_EQ(flags[0], 0x81);
    EXPECT_EQ(t->indexName, "PSEUDO_INDEX");
    EXPECT_TRUE(t->keys.empty());
    EXPECT_EQ(Property(t, 1), 1);
    CloseTable(t);
}

// Write masks after asking the data source which columns it lets a change
// write, from the masks given, one number per field.
std::string MasksAfterUpdatability(OdbcTableRecord* t, const std::vector<uint32_t>& preset, int attribute,
                                   int& status) {
    // Sets a known mask on each field first, so that a kept mask and a rewritten one can be told
    // apart in the answer.
    for (size_t i = 0; i < t->fields.size() && i < preset.size(); ++i) t->fields[i].flags = preset[i];
    status = ReadColumnUpdatability(*t, attribute);
    std::string masks;
    for (const FieldDescriptor& f : t->fields) masks += (masks.empty() ? "" : " ") + std::to_string(f.flags);
    return masks;
}

TEST(Tables, ColumnUpdatability) {
    for (const bool postgres : {false, true}) {
        if (postgres) SKIP_WITHOUT_POSTGRES();
        Source s(postgres);
        ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
        const std::string schema = postgres ? "postgres." : "";
        s.Tool("DROP TABLE IF EXISTS " + schema + "upd; CREATE TABLE " + schema +
               "upd (k INTEGER PRIMARY KEY, v VARCHAR(10), at TIMESTAMP);");
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {};
        ASSERT_EQ(OpenTable(s.C(), "upd", &t, flags, 0), 0) << TakeLastErrorText();
        // One TIMESTAMP column gives two neighbouring fields, a date and a time, so the masks
        // below have four numbers for three columns.
        ASSERT_EQ(FieldNames(t), (std::vector<std::string>{"k", "v", "at", "at_TIME"}));
        int status = 0;
        // psqlODBC reports primary-key columns as not updatable; sqlite3odbc
        // every column as updatable. A mask holding bit 0 is kept; the time
        // half of the timestamp follows its date half.
        EXPECT_EQ(MasksAfterUpdatability(t, {4, 4, 4, 5}, 10, status), postgres ? "1 0 0 0" : "0 0 0 0");
        EXPECT_EQ(status, 0) << TakeLastErrorText();
        // On PostgreSQL k goes from 5 to 1, as a column that is not updatable gets 1 whatever it
        // had. An updatable one keeps a mask with bit 0, so at stays 5, and at_TIME goes from 4 to
        // 5 with it; v had no bit 0 and becomes 0.
        EXPECT_EQ(MasksAfterUpdatability(t, {5, 4, 5, 4}, 10, status), postgres ? "1 0 5 5" : "5 0 5 5");
        EXPECT_EQ(status, 0);
        // Only SQL_COLUMN_UPDATABLE asks anything.
        EXPECT_EQ(MasksAfterUpdatability(t, {4, 4, 4, 4}, 9, status), "4 4 4 4");
        EXPECT_EQ(status, 0);
        // A table dropped behind the open record: the SELECT fails, masks
        // stay (sqlite3odbc describes the statement from the schema it read
        // before the drop, so only PostgreSQL refuses here).
        if (postgres) {
            s.Tool("DROP TABLE " + schema + "upd;");
            EXPECT_EQ(MasksAfterUpdatability(t, {4, 4, 4, 4}, 10, status), "4 4 4 4");
            // The failure shows in the status alone; no field may be left with half an answer.
            EXPECT_LT(status, 0);
        }
        CloseTable(t);
    }
}

// A binary column has no engine field: the table opens without it, a select
// that names a BINARY or VARBINARY column is refused.
TEST(Tables, BinaryColumnLeftOutOfTableRefusedInSelect) {
    for (const bool postgres : {false, true}) {
        if (postgres) SKIP_WITHOUT_POSTGRES();
        Source s(postgres);
        ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
        const std::string schema = postgres ? "postgres." : "";
        s.Tool("DROP TABLE IF EXISTS " + schema + "bin; CREATE TABLE " + schema + "bin (id INTEGER PRIMARY KEY, b " +
               (postgres ? "BYTEA" : "VARBINARY(8)") + ", v VARCHAR(10));");
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {};
        ASSERT_EQ(OpenTable(s.C(), "bin", &t, flags, 0), 0) << TakeLastErrorText();
        EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"id", "v"}));
        CloseTable(t);
        OdbcTableRecord* sel = nullptr;
        // psqlODBC describes BYTEA as long binary, which a select takes (as a
        // picture); sqlite3odbc's VARBINARY is refused.
        const int status = OpenSelect(s.C(), ("SELECT id, b FROM " + schema + "bin").c_str(), &sel, flags, nullptr, 0);
        EXPECT_EQ(status, postgres ? 0 : -9851) << TakeLastErrorText();
        // A refused select has to leave no record behind: sel is null where the status is an
        // error.
        EXPECT_EQ(sel == nullptr, !postgres);
        if (sel) CloseSelect(sel);
        // The same table without the binary column opens on both, so the refusal above came from
        // that column.
        ASSERT_EQ(OpenSelect(s.C(), ("SELECT id, v FROM " + schema + "bin").c_str(), &sel, flags, nullptr, 0), 0)
            << TakeLastErrorText();
        CloseSelect(sel);
    }
}

// CREATE UNIQUE INDEX refused (SQLite's index names are one name space, so an
// index of another table already holds "<table>_idx1"): the table is dropped
// again with -4104, except on the groupware's own SQL source, which keys the
// table by its document id.
TEST(Tables, RefusedKeyIndex) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    OdbcConnection* c = s.C();
    // The index of holder takes the name gw_idx1, so CREATE TABLE gw succeeds and the unique index
    // after it fails.
    s.Tool("DROP TABLE IF EXISTS gw; DROP TABLE IF EXISTS holder; CREATE TABLE holder (x INTEGER);"
           " CREATE INDEX gw_idx1 ON holder (x);");
    FieldDescriptor fields[] = {Field(kValueText, "code", 10, true), Field(kValueNumber, "qty", 8)};
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {};
    EXPECT_EQ(CreateTable(c, "gw", 2, fields, &t, flags), kErrIndexNotMade);
    EXPECT_EQ(t, nullptr);
    // The half-made table must be gone as well, or the second CreateTable below would meet an
    // existing gw.
    EXPECT_FALSE(s.Exists("gw"));

    OdbcTypeEntry* entry = MutableEntryForConnection(*c);
    ASSERT_NE(entry, nullptr);
    const std::string groupware = OwnString(IDS_ODBC_GROUPWARE_SQL);
    ASSERT_FALSE(groupware.empty());
    // Which text of the entry names the source depends on the type code, so the same one has to be
    // changed and put back.
    char* text = c->typeCode == kTypeGeneric ? entry->driverDescription : entry->displayName;
    const std::string saved = text;
    CopyText(text, sizeof entry->displayName, groupware);
    const int status = CreateTable(c, "gw", 2, fields, &t, flags);
    // Put back before the assertion, because a failed ASSERT leaves the test at once and later
    // tests would find the entry changed.
    CopyText(text, sizeof entry->displayName, saved);
    ASSERT_EQ(status, 0) << TakeLastErrorText();
    EXPECT_TRUE(s.Exists("gw"));
    // Without its index the table is kept here and keyed by a column that is not among the two
    // fields given.
    EXPECT_EQ(t->keyMode, kKeyDocumentId);
    EXPECT_EQ(t->indexName, "");
    ASSERT_EQ(t->keys.size(), 1u);
    EXPECT_STREQ(t->keys[0].columnName, "VdocID");
    EXPECT_EQ(t->keys[0].sqlType, SQL_FLOAT);
    EXPECT_STREQ(t->keys[0].typeName, "NUMBER");
    EXPECT_EQ(t->keys[0].slotWidth, 12u);
    EXPECT_EQ(t->keys[0].precision, 15u);
    // The one key column fills the whole record id, so both are 12 bytes wide.
    EXPECT_EQ(t->head.recordIdSize, 12u);
    CloseTable(t);
}

// A driver whose name holds the language's no-key-clause fragment gets its
// new tables without a PRIMARY KEY clause (keyed by their unique index), and
// a fixed-text key without a value stays an empty text rather than NULL.
TEST(Tables, DriverTakingNoKeyClause) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    OdbcConnection* c = s.C();
    const std::string fragment = OwnString(IDS_ODBC_NO_KEY_CLAUSE);
    ASSERT_FALSE(fragment.empty());
    // Makes sure the real driver name does not hold the fragment, so that the changed name below
    // is what makes the difference.
    ASSERT_FALSE(TakesNoKeyClause(*c)) << c->driverName;
    s.Tool("DROP TABLE IF EXISTS nk; DROP TABLE IF EXISTS pk;");
    FieldDescriptor fields[] = {Field(kValueText, "code", 10, true), Field(kValueNumber, "qty", 8)};
    SlotWord flags[2] = {};

    OdbcTableRecord* declared = nullptr;
    ASSERT_EQ(CreateTable(c, "pk", 2, fields, &declared, flags), 0) << TakeLastErrorText();
    // The counter-check: with the real name the table does get its PRIMARY KEY clause.
    EXPECT_NE(SqliteQuery("SELECT sql FROM sqlite_master WHERE name = 'pk';").find("PRIMARY KEY"), std::string::npos);

    const std::string saved = c->driverName;
    // The fragment stands in the middle of a longer name, so finding it anywhere within the name
    // has to be enough.
    c->driverName = "LIB" + Upper(fragment) + ".SO";
    EXPECT_TRUE(TakesNoKeyClause(*c));
    OdbcTableRecord* t = nullptr;
    const int status = CreateTable(c, "nk", 2, fields, &t, flags);
    ASSERT_EQ(status, 0) << TakeLastErrorText();
    EXPECT_EQ(SqliteQuery("SELECT sql FROM sqlite_master WHERE name = 'nk';").find("PRIMARY KEY"), std::string::npos);
    EXPECT_EQ(SqliteQuery("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'nk_idx1';"), "1\n");
    ASSERT_EQ(t->keys.size(), 1u);
    t->keys[0].sqlType = SQL_CHAR;  // the fixed-text case, whatever SQLite reports
    std::vector<uint8_t> slot(t->keys[0].slotWidth, 0xEE);
    ASSERT_EQ(KeyValueFromHost(*t, 0, t->fields[0], nullptr, nullptr, false, slot.data()), 0);
    // A key slot starts with a 32-bit length. The missing value gives 0, an empty text, where the
    // same call under the real driver name gives -1, the ODBC mark for NULL.
    EXPECT_EQ(static_cast<int32_t>(bytes::Get32(slot.data())), 0);
    c->driverName = saved;
    ASSERT_EQ(KeyValueFromHost(*t, 0, t->fields[0], nullptr, nullptr, false, slot.data()), 0);
    EXPECT_EQ(static_cast<int32_t>(bytes::Get32(slot.data())), -1);
    CloseTable(t);
    CloseTable(declared);
}

// On the groupware's own SQL source a name the catalogue lists but not as a
// TABLE opens read-only with read-only fields; a table opens as usual.
TEST(Tables, GroupwareSourceOpensNonTablesReadOnly) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0) << TakeLastErrorText();
    OdbcConnection* c = s.C();
    s.Tool("DROP VIEW IF EXISTS gwv; DROP TABLE IF EXISTS gwt; CREATE TABLE gwt (k INTEGER PRIMARY KEY, v TEXT);"
           " CREATE VIEW gwv AS SELECT k, v FROM gwt;");
    OdbcTypeEntry* entry = MutableEntryForConnection(*c);
    ASSERT_NE(entry, nullptr);
    char* text = c->typeCode == kTypeGeneric ? entry->driverDescription : entry->displayName;
    const std::string saved = text;
    CopyText(text, sizeof entry->displayName, OwnString(IDS_ODBC_GROUPWARE_SQL));
    OdbcTableRecord *table = nullptr, *view = nullptr;
    SlotWord tableFlags[2] = {}, viewFlags[2] = {};
    const int tableStatus = OpenTable(c, "gwt", &table, tableFlags, 0);
    const int viewStatus = OpenTable(c, "gwv", &view, viewFlags, 0);
    // Both tables are opened before the name is put back, and the results are asserted after it,
    // so a failure cannot leave the entry changed.
    CopyText(text, sizeof entry->displayName, saved);
    ASSERT_EQ(tableStatus, 0) << TakeLastErrorText();
    ASSERT_EQ(viewStatus, 0) << TakeLastErrorText();
    EXPECT_EQ(tableFlags[0] & 1, 0);
    EXPECT_EQ(table->fields[1].flags, 0u);
    // viewFlags went in as 0, so the read-only answer comes from the kind of object and not from
    // the caller.
    EXPECT_EQ(viewFlags[0] & 1, 1);
    ASSERT_EQ(view->fields.size(), 2u);
    for (const FieldDescriptor& f : view->fields) EXPECT_EQ(f.flags, 1u) << f.name;
    CloseTable(view);
    CloseTable(table);
    // Elsewhere the view's fields keep their masks.
    ASSERT_EQ(OpenTable(c, "gwv", &view, viewFlags, 0), 0) << TakeLastErrorText();
    for (const FieldDescriptor& f : view->fields) EXPECT_EQ(f.flags, 0u) << f.name;
    CloseTable(view);
}

TEST(Tables, CountByFetchingStopsAtEveryFiftiethRow) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0);
    // The recursive query fills the table with 1 to 120, enough to pass the fiftieth row twice and
    // end between two stops.
    s.Tool("DROP TABLE IF EXISTS many; CREATE TABLE many (v INTEGER);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
           "INSERT INTO many SELECT i FROM n;");
    OdbcConnection* c = s.C();
    struct Case {
        int cancelFrom;
        int status;
        int progressCalls;
    } cases[] = {{0, 0, 2}, {1, kErrCancelled, 1}, {2, kErrCancelled, 2}};
    for (const Case& k : cases) {
        OdbcStatementSlot* slot = GetFreeStatementSlot(c);
        slot->useMark = 1;
        // The counters are global, so each run sets them anew before it counts.
        g_progressCalls = 0;
        g_cancelFromCall = k.cancelFrom;
        int32_t n = -1;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(slot->statement, (SQLCHAR*)"SELECT * FROM many", SQL_NTS)));
        EXPECT_EQ(CountFetchedRows(slot, n), k.status) << k.cancelFrom;
        EXPECT_EQ(g_progressCalls, k.progressCalls) << k.cancelFrom;
        if (k.status == 0) {
            EXPECT_EQ(n, 120);
        }
        ReleaseStatementSlot(slot);
    }
    // Reset for the tests that follow, whose counts would otherwise be cancelled too.
    g_cancelFromCall = 0;
}

TEST(Tables, PrimaryKeyProperties) {
    struct Case {
        SlotWord type, property, argumentWord;
        int status;
        SlotWord value;
    } cases[] = {
        {220, 9, 0, 0, 3004},  {299, 9, 0, 0, 3005},   {150, 9, 0, kErrNotSupported, 0},
        {220, 10, 1, 0, 3004}, {299, 10, 2, 0, 3005},  {220, 10, 2, 0, 3001},
        {220, 10, 3, 0, 3000}, {220, 10, 4, kErrNotSupported, 0},
        {220, 13, 3004, 0, 1}, {220, 13, 3005, 0, 0},  {150, 13, 3004, 0, 0},
        {299, 16, 0, 0, 1},    {220, 28, 0, 0, 0},     {220, 17, 0, 0, 1},
        {220, 18, 0, 0, 2},    {220, 1, 0, 0, 1},      {220, 21, 0, 0, 0},
        {205, 6, 0, kErrNotSupported, 0}, {220, 40, 0, kErrNotSupported, 0},
    };
    for (const Case& k : cases) {
        SlotWord word = k.argumentWord, out = -1;
        // The argument is passed as the address of a word, not as its value; an argument of 0 in
        // the table means that no address is given.
        const int r = GetPKProperty(k.type, k.property, k.argumentWord ? reinterpret_cast<SlotWord>(&word) : 0,
                                    reinterpret_cast<char*>(&out));
        EXPECT_EQ(r, k.status) << k.type << " " << k.property;
        // The answer is compared on success alone, since a refused property need not write one.
        if (r == 0) {
            EXPECT_EQ(out, k.value) << k.type << " " << k.property;
        }
    }
}

// Text at the edge: UTF-8 unless the data source's entry names code page
// 1252; the name stored is what the tool then shows, byte for byte.
TEST(Tables, NamesCrossInTheSourcesCodePage) {
    {
        // The inner block closes the stream, so the new entry is in the file before a login looks
        // for it. It is appended, and the existing entries stay.
        std::ofstream ini(Env().folder + "/odbc.ini", std::ios::app);
        ini << "\n[lite1252]\nDriver = " << kSqliteDriver << "\nDatabase = " << Env().sqliteFile
            << "\nVellomarCodePage = 1252\n";
    }
    // The two logins store the same name differently, C3 A9 in UTF-8 and E9 in code page 1252, so
    // either may be left from an earlier run.
    SqliteQuery("DROP TABLE IF EXISTS \"caf\xC3\xA9\"; DROP TABLE IF EXISTS \"caf\xE9\";");
    FieldDescriptor key = Field(kValueText, "n\xE4me", 4, true);  // a key field of a 1252 name
    struct Case {
        const char* server;
        const char* stored;  // hex of the name in the catalogue
    } cases[] = {{"", "636166C3A9\n"}, {"!!DSN=lite1252", "636166E9\n"}};
    for (const Case& k : cases) {
        LoginBuffers b("", "", k.server);
        ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << k.server << TakeLastErrorText();
        // Only the second case names a server, the entry with the code page, and there the text
        // has to cross unchanged.
        EXPECT_EQ(b.connection->plainAnsiText, k.server[0] != 0);
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {0, 0};
        ASSERT_EQ(CreateTable(b.connection, "caf\xE9", 1, &key, &t, flags), 0) << k.server << TakeLastErrorText();
        CloseTable(t);
        // The pattern matches both spellings, so exactly one line also shows that the table of the
        // round before has been deleted.
        EXPECT_EQ(SqliteQuery("SELECT hex(name) FROM sqlite_master WHERE type = 'table' AND name LIKE 'caf%';"), k.stored);
        ASSERT_EQ(OpenTable(b.connection, "caf\xE9", &t, flags, 0), 0) << k.server;
        char text[261] = {};
        ASSERT_EQ(GetTableProperty(t, 23, reinterpret_cast<SlotWord*>(text)), 0);
        EXPECT_EQ(std::string(text), b.connection->quote + "caf\xE9" + b.connection->quote);
        ASSERT_EQ(t->head.fieldCount, 1u);
        // The engine's side sees the field name in code page 1252 in both rounds, whatever bytes
        // the catalogue holds.
        EXPECT_STREQ(t->head.fields[0].name, "n\xE4me");
        ASSERT_EQ(t->keys.size(), 1u) << k.server;
        EXPECT_EQ(t->keys[0].fieldIndex, 0);
        EXPECT_EQ(DeleteTable(t), 0);
    }
}

// The engine's name slots on a logged-in source and on its type alone.
TEST(Tables, NameSlots) {
    Source s(false);
    ASSERT_EQ(s.Login(), 0);
    const SlotWord type = s.C()->typeCode;
    // A reserved word is refused in any case, with -7057 for a field and -7056 for a table, also
    // when only the type is given. An empty name has a code of its own for each kind, and a blank
    // inside a name is accepted.
    struct Case {
        bool connected;
        const char* name;
        int kind;
        int status;
        const char* after;
    } cases[] = {
        {true, "ORDER", kValueText, -7057, "ORDER"},   {true, "order", kTableNameKind, -7056, "order"},
        {false, "Order", kValueNumber, -7057, "Order"}, {true, "qty", kValueNumber, 0, "qty"},
        {true, "two words", kValueText, 0, "two words"}, {true, "", kTableNameKind, -5507, ""},
        {true, "", kValueText, -5011, ""},
    };
    for (const Case& k : cases) {
        // ChkFldName takes a buffer it may write to, so the constant is copied first; in all these
        // cases the name has to come back unchanged.
        char name[64];
        std::strcpy(name, k.name);
        EXPECT_EQ(ChkFldName(type, k.connected ? s.C() : nullptr, 0, name, k.kind, nullptr), k.status) << k.name;
        EXPECT_STREQ(name, k.after);
    }
    char name[8] = "x";
    EXPECT_EQ(ChkFldName(12345, s.C(), 0, name, kValueText, nullptr), kErrNoDataSource);
    EXPECT_EQ(CmpFldNm(type, s.C(), "Qty", "Qty"), 1);
    // Equal names still compare as different when the type is unknown: this slot answers yes or no
    // and has no status to report.
    EXPECT_EQ(CmpFldNm(12345, s.C(), "Qty", "Qty"), 0);
    EXPECT_EQ(IsFieldTypeModifiable(s.C(), kValueMemo, 0), 1);
    EXPECT_EQ(IsFieldTypeModifiable(nullptr, kValuePicture, 0), 1);
}
