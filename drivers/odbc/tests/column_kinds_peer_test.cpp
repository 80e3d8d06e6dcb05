// Columns whose type the data sources report in their own ways: yes/no
// columns (PostgreSQL's boolean comes as the text "1"/"0"), uuid columns and
// long binary columns. Each is read, found and written as the tools see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pushdown_fixture.h"
#include "record_builder.h"
#include "field_mapping.h"
#include "odbc_slots.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// The value of field `index` of a record as text: "-" for a blank, yes/no
// as "t"/"f", texts as they are.
std::string KindsValue(const OdbcTableRecord* t, const uint8_t* record, uint32_t index) {
    const FieldDescriptor& f = t->head.fields[index];
    const void* v = DataBuffGetValuePtr(&f, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(record)));
    if (!v) return "-";
    if (f.valueType == kValueBoolean) return bytes::Get16(static_cast<const uint8_t*>(v)) ? "t" : "f";
    if (f.valueType == kValueText) return static_cast<const char*>(v);
    return "?";
}

// Field `index` of every record, in key order, joined by ",".
std::string KindsColumn(OdbcTableRecord* t, uint32_t index) {
    std::vector<uint8_t> area;
    std::string out;
    for (const uint8_t* p : AllRecords(t, area)) out += (out.empty() ? "" : ",") + KindsValue(t, p, index);
    return out;
}

constexpr char kUuidA[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char kUuidB[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

TEST_P(PushDown, YesNoColumnsAreBooleanFieldsReadFoundAndWritten) {
    const bool pg = GetParam();
    Tool("DROP TABLE IF EXISTS " + T("flags") + "; CREATE TABLE " + T("flags") +
         " (id INTEGER PRIMARY KEY, paid BOOLEAN);"
         " INSERT INTO " + T("flags") + (pg ? " VALUES (1,true),(2,false),(3,NULL),(4,true);"
                                            : " VALUES (1,1),(2,0),(3,NULL),(4,1);"));
    OdbcTableRecord* replaced = SwapIn("flags");
    ASSERT_NE(replaced, nullptr);
    ASSERT_EQ(table->head.fieldCount, 2u);
    EXPECT_EQ(table->fields[1].valueType, kValueBoolean);
    EXPECT_STREQ(table->fields[1].name, "paid");
    EXPECT_EQ(KindsColumn(table, 1), "t,f,-,t");

    // Finds of yes and no run at the source and give the engine's records.
    for (const char* value : {"Yes", "No"}) {
        int status = -1;
        Code code;
        code.Field(kValueBoolean, 2).Text(value).Op(8);
        EXPECT_EQ(Find(code, nullptr, &status), EngineFinds(code)) << value;
        EXPECT_EQ(status, 0) << value;
    }
    EXPECT_EQ(EngineFinds(Code().Field(kValueBoolean, 2).Text("Yes").Op(8)), "1,4");

    // Written values reach the tool as yes/no values.
    Record added(table);
    added.Number(0, 5).Boolean(1, true);
    ASSERT_EQ(InsertRecord(table, added.Buffer(), 0), 0) << TakeLastErrorText();
    Record second(table);
    second.Number(0, 6).Boolean(1, false);
    ASSERT_EQ(InsertRecord(table, second.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT id FROM " + T("flags") + " WHERE paid ORDER BY id;"), "1\n4\n5\n");
    EXPECT_EQ(Tool("SELECT id FROM " + T("flags") + " WHERE NOT paid ORDER BY id;"), "2\n6\n");
    SwapBack(replaced);

    // A select's yes/no column is a yes/no field too.
    OdbcTableRecord* select = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenSelect(login->connection, "SELECT id, paid FROM flags ORDER BY id", &select, flags, nullptr, 0), 0)
        << TakeLastErrorText();
    const auto paid = std::find_if(select->fields.begin(), select->fields.end(),
                                   [](const FieldDescriptor& f) { return std::string(f.name) == "paid"; });
    ASSERT_NE(paid, select->fields.end());
    EXPECT_EQ(paid->valueType, kValueBoolean);
    EXPECT_EQ(CloseSelect(select), 0);
}

TEST_P(PushDown, UuidColumnsAreTextsReadFoundAndWritten) {
    const bool pg = GetParam();
    const std::string a = kUuidA, b = kUuidB;
    Tool("DROP TABLE IF EXISTS " + T("tags") + "; CREATE TABLE " + T("tags") + " (id INTEGER PRIMARY KEY, tag UUID);"
         " INSERT INTO " + T("tags") + " VALUES (1,'" + a + "'),(2,NULL),(3,'" + b + "');");
    OdbcTableRecord* replaced = SwapIn("tags");
    ASSERT_NE(replaced, nullptr);
    ASSERT_EQ(table->head.fieldCount, 2u);
    EXPECT_EQ(table->fields[1].valueType, kValueText);
    if (pg) {
        EXPECT_EQ(table->fields[1].declaredLength, kGuidTextLength);
    }
    EXPECT_EQ(KindsColumn(table, 1), a + ",-," + b);

    int status = -1;
    Code code;
    code.Field(kValueText, 2).Text(b).Op(8);
    EXPECT_EQ(Find(code, nullptr, &status), "3");
    EXPECT_EQ(status, 0);
    // A uuid in capitals: a find that ignores case finds its row, one where
    // case counts finds what the engine's own comparison finds.
    std::string upper = b;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const bool caseSensitive : {true, false}) {
        Code capitals(caseSensitive);
        capitals.Field(kValueText, 2).Text(upper).Op(8);
        EXPECT_EQ(Find(capitals), EngineFinds(capitals)) << caseSensitive;
    }
    EXPECT_EQ(EngineFinds(Code(false).Field(kValueText, 2).Text(upper).Op(8)), "3");
    // Key searches over the uuid find it as read and, where the source holds
    // a uuid (not SQLite's text as written), in capitals too.
    const uint32_t width = table->fields[1].declaredLength + 1;
    ListOwner tagKey{Code().Field(kValueText, 2).List(kValueText, width)};
    int32_t byTag = 0;
    ASSERT_EQ(Index(table, tagKey.list, &byTag), 0);
    auto key = [&](const std::string& value) {
        std::vector<uint8_t> image(1 + width, 0);
        std::memcpy(image.data() + 1, value.data(), value.size());
        return image;
    };
    EXPECT_EQ(Read(byTag, key(b).data(), 0), "3");
    EXPECT_EQ(Read(byTag, key(a).data(), 1), "3");  // after a
    if (pg) {
        EXPECT_EQ(Read(byTag, key(upper).data(), 0), "3");
        EXPECT_EQ(Read(byTag, key(upper).data(), 3), "1");  // before b
    }

    const std::string c = "e4eaaaf2-d142-11e1-b3e4-080027620cdd";
    Record added(table);
    added.Number(0, 4).Text(1, c.c_str());
    ASSERT_EQ(InsertRecord(table, added.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT tag FROM " + T("tags") + " WHERE id = 4;"), c + "\n");
    if (!pg) {
        SwapBack(replaced);
        return;
    }
    // A text that is no uuid is refused with the server's reason; nothing is written.
    Record wrong(table);
    wrong.Number(0, 5).Text(1, "not-a-uuid");
    EXPECT_LT(InsertRecord(table, wrong.Buffer(), 0), 0);
    EXPECT_NE(TakeLastErrorText().find("uuid"), std::string::npos);
    EXPECT_EQ(Tool("SELECT count(*) FROM " + T("tags") + ";"), "4\n");
    SwapBack(replaced);
}

// A uuid key names its rows: a row is changed through its record id.
TEST_P(PushDown, UuidKeysNameTheirRows) {
    if (!GetParam()) GTEST_SKIP() << "SQLite keeps a uuid as text";
    const std::string a = kUuidA, b = kUuidB;
    Tool("DROP TABLE IF EXISTS " + T("keyed") + "; CREATE TABLE " + T("keyed") + " (id UUID PRIMARY KEY, n INTEGER);"
         " INSERT INTO " + T("keyed") + " VALUES ('" + a + "',1),('" + b + "',2);");
    OdbcTableRecord* replaced = SwapIn("keyed");
    ASSERT_NE(replaced, nullptr);
    ASSERT_GT(table->head.recordIdSize, 0u);
    std::vector<uint8_t> area;
    const std::vector<const uint8_t*> rows = AllRecords(table, area);
    ASSERT_EQ(rows.size(), 2u);
    // The second row changed through its record id.
    const uint8_t* row = rows[0];
    for (const uint8_t* p : rows)
        if (KindsValue(table, p, 0) == b) row = p;
    Record changed(table);
    std::memcpy(changed.bytes.data(), row, bytes::Get32(row));
    changed.Number(1, 20);
    ASSERT_EQ(ModifyRecord(table, changed.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT n FROM " + T("keyed") + " ORDER BY n;"), "1\n20\n");
    SwapBack(replaced);
}

// Columns a table does not show whole are named to the user: the open's
// flag 0x400 makes the main program report the driver's last text.
TEST_P(PushDown, ColumnsNotShownWholeAreNamedAtTheOpen) {
    const bool pg = GetParam();
    Tool("DROP TABLE IF EXISTS " + T("docs2") + "; CREATE TABLE " + T("docs2") + " (id INTEGER PRIMARY KEY, photo " +
         (pg ? "BYTEA" : "BLOB") + ", note VARCHAR(1000), name VARCHAR(20));"
          " INSERT INTO " + T("docs2") + " VALUES (1, " + (pg ? "'\\x010203'::bytea" : "X'010203'") + ", '" +
         std::string(600, 'n') + "', 'first');");
    TakeLastErrorText();
    OdbcTableRecord* plain = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login->connection, "people", &plain, flags, 0), 0);
    CloseTable(plain);
    EXPECT_EQ(flags[0] & 0x400, 0);
    EXPECT_EQ(TakeLastErrorText(), "");

    OdbcTableRecord* docs = nullptr;
    ASSERT_EQ(OpenTable(login->connection, "docs2", &docs, flags, 0), 0) << TakeLastErrorText();
    EXPECT_EQ(flags[0] & 0x400, 0x400);
    const std::string notice = TakeLastErrorText();
    EXPECT_NE(notice.find(pg ? "photo (bytea)" : "photo (BLOB)"), std::string::npos) << notice;
    EXPECT_NE(notice.find("not shown"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("note ("), std::string::npos) << notice;  // a memo, shown whole
    EXPECT_EQ(notice.find("name ("), std::string::npos) << notice;
    ASSERT_EQ(docs->head.fieldCount, 3u);

    // A change of the row leaves the column not shown as it was.
    std::swap(docs, table);
    std::vector<uint8_t> area;
    const std::vector<const uint8_t*> rows = AllRecords(table, area);
    ASSERT_EQ(rows.size(), 1u);
    Record changed(table);
    std::memcpy(changed.bytes.data(), rows[0], bytes::Get32(rows[0]));
    changed.Text(2, "second");
    ASSERT_EQ(ModifyRecord(table, changed.Buffer(), 0), 0) << TakeLastErrorText();
    EXPECT_EQ(Tool("SELECT name, length(note), length(photo) FROM " + T("docs2") + ";"), "second|600|3\n");
    std::swap(docs, table);
    CloseTable(docs);
}


// A select that cannot find its rows again (no record ids) still hands out
// the long texts of the row its cursor stands on, whole and as often as they
// are asked for, and a NULL as no value. The long text takes several chunks
// and stays below PostgreSQL's longest long text (8190).
TEST_P(PushDown, LongTextsOfASelectWithoutRecordIdsComeFromItsCurrentRow) {
    const std::string longText(6000, 'x');
    Tool("DROP TABLE IF EXISTS " + T("notes") + "; CREATE TABLE " + T("notes") + " (id INTEGER PRIMARY KEY, body TEXT);"
         " INSERT INTO " + T("notes") + " VALUES (1, 'first ''note''');"
         " INSERT INTO " + T("notes") + " VALUES (2, '" + longText + "');"
         " INSERT INTO " + T("notes") + " VALUES (3, NULL);");
    OdbcTableRecord* select = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenSelect(login->connection, ("SELECT id, body FROM " + T("notes") + " ORDER BY id").c_str(), &select,
                         flags, nullptr, 1),
              0)
        << TakeLastErrorText();
    ASSERT_EQ(select->head.recordIdSize, 0u);
    ASSERT_EQ(select->head.fieldCount, 2u);
    ASSERT_TRUE(IsLongField(select->fields[1])) << "the text column is a memo of the select";

    // The memo asked for with too little room first (its length), then again.
    const auto memo = [&](uint32_t room) {
        std::vector<uint8_t> text(room + 1, 0);
        uint8_t flag = 0, stamp[16];
        uint32_t length = room, needed = 0;
        const int status = ReadSelectMemo(select, nullptr, 1, &flag, &length, text.data(), &needed, stamp);
        if (status != 0) return "<status " + std::to_string(status) + ">";
        if (flag == kBlankFlag) return std::string("-");
        if (length == 0) return "<needs " + std::to_string(needed) + ">";
        return std::string(reinterpret_cast<const char*>(text.data()),
                           strnlen(reinterpret_cast<const char*>(text.data()), length));
    };
    std::vector<uint8_t> record(DataBuffRecSize(&select->head) + 64);
    std::vector<std::string> texts;
    for (;;) {
        SlotWord end = 0;
        ASSERT_EQ(ReadSelect(select, static_cast<SlotWord>(record.size()),
                             reinterpret_cast<RecordBuffer*>(record.data()), &end),
                  0);
        if (end) break;
        const std::string first = memo(4);
        const std::string whole = memo(32768);
        texts.push_back(first == "-" ? first : first + " " + whole);
        EXPECT_EQ(memo(32768), whole) << "asked again on the same row";
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"<needs 13> first 'note'", "<needs 6001> " + longText, "-"}));
    EXPECT_EQ(memo(32768), "-") << "past the last row";
    EXPECT_EQ(CloseSelect(select), 0);
}

}  // namespace
