// The driver frame: type records, log-in, field-name rules, properties, the pool.
#include <cstring>

#include "driver_fixture.h"
#include "driver_state.h"
#include "vlmrexpr.h"

using namespace lqdbf;

// Calls the driver's entry points directly and checks their status codes and the values they write
// back. Results arrive through out-parameters and buffers that the tests reuse, so the order of
// calls inside a test matters. DBLogin's choices are read back from the state behind Driver(),
// while table properties and the pool of open tables are checked through handles that the tests
// open and close themselves.
class Frame : public DriverTest {};

TEST_F(Frame, DescribesFourTypes) {
    DataSourceTypeRecord r{};
    // In and out: the type wanted goes in, counted from 1, and the number of types comes back. It
    // went in as 2 and returns as 4, so it must be set again before each call.
    uint32_t number = 2;
    ASSERT_EQ(DBInfo(&r, nullptr, nullptr, 1, &number, "EN"), 0);
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(r.typeCode, 7u);
    EXPECT_STREQ(r.displayName, "dBASE IV");
    EXPECT_STREQ(r.extensions, "dbf");
    EXPECT_STREQ(r.indexExtension, "mdx");
    EXPECT_EQ(r.capabilities[0].maxLength, 19u);
    EXPECT_EQ(r.capabilities[0].lengthLimit, 20u);
    EXPECT_EQ(r.capabilities[1].maxLength, 254u);
    EXPECT_EQ(r.flags252, 32u);
    EXPECT_EQ(r.maxFields, 255u);
    EXPECT_STRNE(r.openFilter, "");
    ASSERT_NE(r.furtherText, nullptr);
    // The text belongs to the caller once DBInfo returns and goes back through dfreeGFixed. Type 4
    // has none, so q can be filled again for type 3 without losing a pointer.
    dfreeGFixed(r.furtherText);

    DataSourceTypeRecord q{};
    number = 4;
    ASSERT_EQ(DBInfo(&q, nullptr, nullptr, 1, &number, "EN"), 0);
    EXPECT_STREQ(q.extensions, "qry");
    EXPECT_EQ(q.dbaseCap368, 0u);
    EXPECT_EQ(q.furtherText, nullptr);
    EXPECT_EQ(q.capabilities[0].maxLength, 0xFFFFu);
    number = 3;
    ASSERT_EQ(DBInfo(&q, nullptr, nullptr, 1, &number, "EN"), 0);
    EXPECT_EQ(q.flags252, 0u);
    dfreeGFixed(q.furtherText);
    number = 5;
    EXPECT_EQ(DBInfo(&q, nullptr, nullptr, 1, &number, "EN"), -1);
    // A language without its own bundle falls back to English.
    number = 1;
    EXPECT_EQ(DBInfo(nullptr, nullptr, nullptr, 1, &number, "DE"), 0);
}

TEST_F(Frame, VectorFillsItsSlotsAndLeaves74Empty) {
    const DriverFunctionVector* v = GetFuncVec();
    for (int slot : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 26, 29, 30, 31, 41, 48, 49, 53, 77, 89, 91, 107})
        EXPECT_NE(v->slots[slot], nullptr) << slot;
    for (int slot : {8, 23, 24, 25, 27, 74, 99}) EXPECT_EQ(v->slots[slot], nullptr) << slot;
}

TEST_F(Frame, LoginChoosesTheLockScheme) {
    // The last entry matters beyond the loop: the log-in without a method, below, expects the
    // scheme that DBASE3 left behind.
    struct Case { const char* method; uint32_t scheme; } cases[] = {
        {"DBASE4", kSchemeDbase4}, {"FOXPRO", kSchemeFox}, {"NONE", kNoSharing},
        {"dbase3/4", kSchemeDbase3}, {"DBASE3", kSchemeDbase3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DBLogin(1, c.method, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(Driver().lockScheme, c.scheme) << c.method;
    }
    DBLogin(1, nullptr, 1, 0, 1, 0, 0, 0);
    EXPECT_EQ(Driver().lockScheme, kSchemeDbase3);  // no text: unchanged
    EXPECT_TRUE(Driver().localSharing);
    EXPECT_TRUE(Driver().indexTimeCheck);
}

TEST_F(Frame, FieldNameRules) {
    // 33 characters, one more than a field name may have. Starting at kName33 + 1 leaves 32, which
    // is accepted.
    static const char kName33[] = "abcdefghijabcdefghijabcdefghijabc";
    struct Case { SlotWord type; const char* in; int result; const char* out; } cases[] = {
        {1, "  \"My Field\"  ", 0, "My Field"}, {1, "a\"b\"", -5013, ""},   {1, "\"\"", -5011, ""},
        {1, "\"", -5011, ""},                 {1, "\"open", 0, "open"},   {1, "\"x\" y", -5013, ""},
        {1, "  pad  ", 0, "pad"},             {10, "  pad", 0, "  pad"},  {1, "   ", -5011, ""},
        {1, "", -5011, ""},                   {1, kName33, -5012, ""},
        {1, kName33 + 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // ChkFldName strips quotes and blanks in place, so each case works on a writable copy.
        // Type 10 keeps its leading blanks.
        char name[80];
        std::snprintf(name, sizeof name, "%s", c.in);
        EXPECT_EQ(ChkFldName(c.type, 0, 0, name, 0, 0), c.result) << c.in;
        // A null `out` checks the status alone; after an error the buffer's content is not
        // compared.
        if (c.result == 0 && c.out) {
            EXPECT_STREQ(name, c.out);
        }
    }
    // The callback refuses only type index 1, so getting -5506 back also shows which index the
    // driver passed to it.
    host_.checkTableName = [](char*, int, int typeIndex) { return typeIndex == 1 ? -5506 : 0; };
    uint32_t number = 1;
    DBInfo(nullptr, nullptr, &host_, 1, &number, "EN");
    char table[] = "bad|name";
    EXPECT_EQ(ChkFldName(1, 0, 0, table, 0xFFFF, 0), -5506);
    // The result is 1 for equal names, the reverse of strcmp's zero. Case is ignored, but a longer
    // name with the same start does not match.
    EXPECT_EQ(CmpFldNm(0, 0, "Amount", "AMOUNT"), 1);
    EXPECT_EQ(CmpFldNm(0, 0, "Amount", "AMOUNT2"), 0);
}

TEST_F(Frame, PropertiesOfATableWithoutItsIndexFile) {
    DbfImage image;
    image.fields = {{"A", 'C', 3}};
    image.records = {Record(image, {"x"}), Record(image, {"y"}, true)};
    folder_.Write("props.dbf", image.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("props.dbf", &h), 0);
    SlotWord out = 0;
    EXPECT_EQ(GetTableProperty(h, 6, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetTableProperty(h, 7, &out), 0);
    // This property returns a pointer to text inside the integer out-parameter, hence the cast.
    EXPECT_STREQ(reinterpret_cast<const char*>(out), "props");
    EXPECT_EQ(GetTableProperty(h, 9, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetTableProperty(h, 3, &out), kEngineNotSupported);
    EXPECT_EQ(SetTableProperty(h, 9, 1), 0);          // OEM already
    EXPECT_EQ(SetTableProperty(h, 9, 0), -28);         // the flag lives in the index file
    // Setting property 8 changes how the next call is refused: the same request gave -28 before it
    // and is denied access after it.
    EXPECT_EQ(SetTableProperty(h, 8, 1), 0);
    EXPECT_EQ(SetTableProperty(h, 9, 0), kEngineAccessDenied);
    EXPECT_EQ(GetPKProperty(7, 11, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetPKProperty(10, 21, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetPKProperty(9, 11, 0, &out), 0);
    // `out` still held 1 from the call before, so the 0 shows that the property was written and
    // not just left alone.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(IsLocal(h), 1);
    EXPECT_EQ(CloseTable(h), 0);
}

TEST_F(Frame, ThirtyFirstOpenTableFindsNoSlot) {
    DbfImage image;
    image.fields = {{"A", 'C', 3}};
    std::vector<TableHandle*> open;
    for (int i = 0; i < 31; ++i) {
        const std::string name = "t" + std::to_string(i) + ".dbf";
        folder_.Write(name, image.Bytes());
        TableHandle* h = nullptr;
        const int r = Open(name, &h);
        // Indexes 0 to 29 take the 30 slots. The file t30.dbf is written even though its open
        // fails, and is used again below.
        if (i < 30) {
            ASSERT_EQ(r, 0) << i;
            open.push_back(h);
        } else {
            EXPECT_EQ(r, kStatusNoSlot);
        }
    }
    // One close must free a slot at once, so that the table refused before now opens.
    ASSERT_EQ(CloseTable(open.back()), 0);
    open.pop_back();
    TableHandle* h = nullptr;
    EXPECT_EQ(Open("t30.dbf", &h), 0);
    open.push_back(h);
    for (TableHandle* t : open) EXPECT_EQ(CloseTable(t), 0);
}
