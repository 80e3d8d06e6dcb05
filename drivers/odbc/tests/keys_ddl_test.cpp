// Record ids of key columns and column definitions of generated DDL, on
// connections whose type rows the tests give.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "ddl_columns.h"
#include "expr_types.h"
#include "field_mapping.h"
#include "key_columns.h"
#include "vlmrexpr.h"

using namespace lqodbc;

namespace {

// Builds one row of a source's type list. The create text decides what follows the type name in
// the definitions below: "max length" gives VARCHAR(20), "precision,scale" gives DECIMAL(10,2),
// and "" gives a bare DOUBLE.
std::unique_ptr<TypeInfoRow> Row(const char* name, int16_t type, int32_t precision, const char* create,
                                 int32_t maxScale = 0) {
    auto r = std::make_unique<TypeInfoRow>();
    CopyText(r->typeName, sizeof r->typeName, name);
    r->dataType = type;
    r->precision = precision;
    r->maximumScale = maxScale;
    CopyText(r->createParameters, sizeof r->createParameters, create);
    return r;
}

// What a source offers: which of bit, date, time, timestamp types it has and
// its number row.
struct Offer {
    bool bit, date, time, timestamp;
    std::unique_ptr<TypeInfoRow> number;
};

// Takes the offer by value because it moves the number row out of it, so an offer serves one
// connection. A date, time, timestamp or bit type that is not offered leaves its row null; the
// text, binary and long text rows are there for each source.
std::unique_ptr<OdbcConnection> DdlConnection(Offer o) {
    auto c = std::make_unique<OdbcConnection>();
    c->quote = "\"";
    c->typeRows[0] = Row("VARCHAR", SQL_VARCHAR, 255, "max length");
    c->typeRows[1] = std::move(o.number);
    if (o.timestamp) c->typeRows[2] = Row("TIMESTAMP", SQL_TIMESTAMP, 26, "");
    if (o.date) c->typeRows[3] = Row("DATE", SQL_DATE, 10, "");
    if (o.time) c->typeRows[4] = Row("TIME", SQL_TIME, 8, "");
    if (o.bit) c->typeRows[5] = Row("BIT", SQL_BIT, 1, "");
    c->typeRows[6] = Row("BYTEA", SQL_LONGVARBINARY, 1000000, "");
    c->typeRows[7] = Row("CLOB", SQL_LONGVARCHAR, 2000000, "length");
    // The flags run bit, date, time, timestamp, while rows 2 to 5 run timestamp, date, time, bit.
    // The two orders must not be mixed up when a type is added.
    c->typeFlags[0] = o.bit;
    c->typeFlags[1] = o.date;
    c->typeFlags[2] = o.time;
    c->typeFlags[3] = o.timestamp;
    return c;
}

// The descriptor starts zeroed, so the short names copied here end in a null. The mark goes into
// the decimals: kVariableMark there makes a memo binary, and a date and the time after it the
// halves of one timestamp.
FieldDescriptor DdlField(uint32_t type, const char* name, uint32_t length, uint32_t mark = 0, bool key = false) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    f.decimals = mark;
    std::strncpy(f.name, name, 32);
    f.nativePosition = key ? kKeyFieldMark : 0;
    return f;
}

// Defines a single field, with the pair flag dropped since a lone field has no partner. The text
// keeps its trailing comma, which ColumnDefinitionList leaves off after the last column.
std::string One(const OdbcConnection& c, const FieldDescriptor& f, bool notNull = false) {
    bool pair = false;
    return ColumnDefinition(c, &f, 1, 0, pair, notNull);
}

}  // namespace

TEST(Ddl, DefinitionPerHostTypeAndSource) {
    const auto decimal = DdlConnection({true, true, true, true, Row("DECIMAL", SQL_DECIMAL, 28, "precision,scale", 4)});
    const auto plain = DdlConnection({false, false, false, false, Row("DOUBLE", SQL_DOUBLE, 15, "")});
    // The number row is itself a VARCHAR, so numbers are kept as text and the column name gets
    // _NUM9. With timestamps but no dates, a date becomes a TIMESTAMP column with _DATE9 on its
    // name.
    const auto textual = DdlConnection({false, false, false, true, Row("VARCHAR", SQL_VARCHAR, 255, "max length")});
    // The largest scale of 1 is below the two decimals a number column gets otherwise, so a length
    // of 10 gives NUMERIC(10,1) and not NUMERIC(10,2).
    const auto smallScale = DdlConnection({true, true, true, true, Row("NUMERIC", SQL_NUMERIC, 18, "precision,scale", 1)});
    // A number whose length is kVariableMark takes the row's precision, 28. A suffix marks a
    // column whose type does not tell the host type by itself, as VARCHAR(13) for a date. NOT NULL
    // is asked for on memo, boolean and picture fields too and must not appear there; a raw field
    // gives no column at all.
    struct Case {
        const OdbcConnection* c;
        FieldDescriptor f;
        bool notNull;
        const char* expected;
    } cases[] = {
        {decimal.get(), DdlField(kValueNumber, "AMT", kVariableMark), false, "\"AMT\" DECIMAL(28,2),"},
        {decimal.get(), DdlField(kValueNumber, "AMT", 10), true, "\"AMT\" DECIMAL(10,2) NOT NULL,"},
        {smallScale.get(), DdlField(kValueNumber, "AMT", 10), false, "\"AMT\" NUMERIC(10,1),"},
        {plain.get(), DdlField(kValueNumber, "AMT", 8), true, "\"AMT\" DOUBLE NOT NULL,"},
        {textual.get(), DdlField(kValueNumber, "AMT", 12), false, "\"AMT_NUM9\" VARCHAR(12),"},
        {plain.get(), DdlField(kValueText, "NAME", 20), true, "\"NAME\" VARCHAR(20) NOT NULL,"},
        {plain.get(), DdlField(kValueText, "a\"b", 5), false, "\"a\"\"b\" VARCHAR(5),"},
        {decimal.get(), DdlField(kValueDate, "D", 4), false, "\"D\" DATE,"},
        {textual.get(), DdlField(kValueDate, "D", 4), false, "\"D_DATE9\" TIMESTAMP,"},
        {plain.get(), DdlField(kValueDate, "D", 4), false, "\"D_DATE9\" VARCHAR(13),"},
        {plain.get(), DdlField(kValueTime, "T", 4), false, "\"T_TIME9\" VARCHAR(16),"},
        {decimal.get(), DdlField(kValueTime, "T", 4), false, "\"T\" TIME,"},
        {decimal.get(), DdlField(kValueMemo, "NOTES", 10), true, "\"NOTES\" CLOB(2000000),"},
        {decimal.get(), DdlField(kValueMemo, "BLOB", 10, kVariableMark), false, "\"BLOB\" BYTEA,"},
        {decimal.get(), DdlField(kValueBoolean, "PAID", 2), true, "\"PAID\" BIT,"},
        {plain.get(), DdlField(kValueBoolean, "PAID", 2), true, "\"PAID_LOGIC9\" VARCHAR(1),"},
        {plain.get(), DdlField(kValuePicture, "PHOTO", 10), true, "\"PHOTO_PICT9\" BYTEA,"},
        {plain.get(), DdlField(kValueTypeRaw, "RAW", 10), false, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(One(*k.c, k.f, k.notNull), k.expected) << k.f.name;
}

TEST(Ddl, ListJoinsTimestampPairAndMarksKeys) {
    const auto c = DdlConnection({false, true, true, true, Row("DOUBLE", SQL_DOUBLE, 15, "")});
    const FieldDescriptor fields[] = {
        DdlField(kValueText, "K", 10, 0, true),
        DdlField(kValueBoolean, "FLAG", 2, 0, true),  // a boolean key column never gets NOT NULL
        DdlField(kValueDate, "ORDERED", 4, kVariableMark),
        DdlField(kValueTime, "ORDERED_TIME", 4, kVariableMark),
        DdlField(kValueNumber, "N", 8),
    };
    // Five fields give four columns: the marked date and the marked time right after it become one
    // TIMESTAMP under the date's name. The last argument asks for NOT NULL on key fields, so K has
    // it and N does not.
    EXPECT_EQ(ColumnDefinitionList(*c, fields, 5, true),
              "\"K\" VARCHAR(10) NOT NULL,\"FLAG_LOGIC9\" VARCHAR(1),\"ORDERED\" TIMESTAMP,\"N\" DOUBLE");
    EXPECT_EQ(ColumnDefinitionList(*c, fields, 1, false), "\"K\" VARCHAR(10)");
    // No fields must give an empty text, with no comma to take off.
    EXPECT_EQ(ColumnDefinitionList(*c, fields, 0, true), "");
    // A time half alone (no date before it) is a time column of its own.
    EXPECT_EQ(ColumnDefinitionList(*c, fields + 3, 1, false), "\"ORDERED_TIME\" TIME");
}

// A slot is a 4-byte length followed by the value, and text and binary values have one byte more:
// VARCHAR(8) takes 4 + 8 + 1 = 13. Integers take 8 value bytes whatever their length, and a date
// takes its 6-byte structure even when the column reports 4.
TEST(Keys, SlotWidthsAndRefusedTypes) {
    struct Case {
        int16_t type;
        int32_t length;
        int expectedStatus;
        uint32_t width;
    } cases[] = {
        {SQL_INTEGER, 4, 0, 12},     {SQL_VARCHAR, 8, 0, 13},   {SQL_CHAR, 10, 0, 15},
        {SQL_DOUBLE, 8, 0, 12},      {SQL_BIGINT, 8, 0, 12},    {SQL_DATE, 6, 0, 10},
        {SQL_TIMESTAMP, 16, 0, 20},  {SQL_TYPE_DATE, 4, 0, 10}, {SQL_BINARY, 16, 0, 21},
        {0, 4, kErrKeyType, 0},      {SQL_GUID, 16, 0, 41},  // its 36-character text
    };
    for (const Case& k : cases) {
        std::vector<KeyColumnRecord> records;
        // No expected width is 99, so a size that was written can be told from one left alone.
        uint32_t size = 99;
        const int r = MakeKeyColumnRecords({{"K", k.type, "T", 0, k.length, 0, false}}, records, size);
        EXPECT_EQ(r, k.expectedStatus) << k.type;
        if (r == 0) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].slotWidth, k.width) << k.type;
            EXPECT_EQ(size, k.width);
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(size, 99u);  // nothing handed out on failure
        }
    }
    SQLSMALLINT c = 0;
    // The same type code falls back to text when the flag is false and is refused when it is true,
    // so the flag decides whether an unknown type may pass as characters.
    EXPECT_EQ(KeyCType(-97, false, c), 0);
    EXPECT_EQ(c, SQL_C_CHAR);
    EXPECT_EQ(KeyCType(-97, true, c), kErrKeyType);
    EXPECT_EQ(KeyCType(SQL_NUMERIC, true, c), 0);
    EXPECT_EQ(c, SQL_C_DOUBLE);
}

TEST(Keys, ConditionTestsNullSlotsWithoutMarker) {
    OdbcConnection c;
    c.quote = "\"";
    OdbcTableRecord t;
    t.connection = &c;
    ASSERT_EQ(MakeKeyColumnRecords({{"K1", SQL_INTEGER, "INT", 10, 4, 0, false}, {"K2", SQL_VARCHAR, "V", 8, 8, 0, false},
                                    {"K\"3", SQL_CHAR, "C", 2, 2, 0, false}},
                                   t.keys, t.head.recordIdSize),
              0);
    std::vector<uint8_t> id(t.head.recordIdSize);
    // The slots lie end to end with widths 12, 13 and 7, so their length words are at 0, 12 and
    // 25. A change to the slot widths moves these offsets.
    bytes::Put32(id.data(), 4);
    // A null slot becomes IS NULL because "= ?" matches no row for a null. It has no marker, so
    // the values bound to the condition must skip this slot or the later ones shift.
    bytes::Put32(id.data() + 12, static_cast<uint32_t>(kNullIndicator));
    bytes::Put32(id.data() + 25, 1);
    EXPECT_EQ(KeyCondition(t, id.data()), "(\"K1\" = ? AND \"K2\" IS NULL AND \"K\"\"3\" = ?)");
    EXPECT_EQ(KeyColumnList(t), "\"K1\",\"K2\",\"K\"\"3\"");
    c.quote = " ";  // no quoting: names as they stand
    // The id still holds three slots; the condition is built from the key records and takes no
    // notice of the bytes after the second.
    t.keys.resize(2);
    EXPECT_EQ(KeyCondition(t, id.data()), "(K1 = ? AND K2 IS NULL)");
}

TEST(Keys, HostValuesIntoSlots) {
    OdbcConnection c;
    c.quote = "\"";
    OdbcTableRecord t;
    t.connection = &c;
    // The second argument of each KeyValueFromHost call below is a position in this list, so a
    // column put in the middle changes what the later calls test.
    ASSERT_EQ(MakeKeyColumnRecords({{"N", SQL_INTEGER, "I", 10, 4, 0, false},
                                    {"C", SQL_CHAR, "C", 6, 6, 0, false},
                                    {"V", SQL_VARCHAR, "V", 6, 6, 0, false},
                                    {"D", SQL_TYPE_DATE, "D", 10, 6, 0, false},
                                    {"TS", SQL_TIMESTAMP, "T", 26, 16, 0, false},
                                    {"P_LOGIC9", SQL_VARCHAR, "V", 1, 1, 0, false},
                                    {"W_DATE9", SQL_VARCHAR, "V", 13, 13, 0, false},
                                    {"M", SQL_LONGVARCHAR, "L", 0, 100, 0, false}},
                                   t.keys, t.head.recordIdSize),
              0);
    // One buffer serves all the conversions, and bytes of an earlier value may stay behind the new
    // one. The length word, or for text the closing null, tells what belongs to the value.
    std::vector<uint8_t> slot(64);
    const double number = 42.9;
    const uint32_t day = 738000, time = 3723 * 100 + 45;  // 01:02:03.45
    const int16_t yes = 1;
    int y = 0, m = 0, d = 0;
    // The expected year, month and day come from the same day number, so no calendar date is
    // written out here.
    convDate(day, &y, &m, &d);
    auto length = [&] { return static_cast<int32_t>(bytes::Get32(slot.data())); };
    auto text = [&] { return std::string(reinterpret_cast<const char*>(slot.data() + 4)); };

    ASSERT_EQ(KeyValueFromHost(t, 0, DdlField(kValueNumber, "N", 8), &number, nullptr, false, slot.data()), 0);
    int32_t n = 0;
    std::memcpy(&n, slot.data() + 4, 4);
    EXPECT_EQ(length(), 4);
    // The fraction is cut off, not rounded: 42.9 gives 42.
    EXPECT_EQ(n, 42);
    ASSERT_EQ(KeyValueFromHost(t, 1, DdlField(kValueText, "C", 6), "ab", nullptr, false, slot.data()), 0);
    // A CHAR value is filled with blanks to the column's length, so "ab" has length 6; a VARCHAR
    // key would not be filled.
    EXPECT_EQ(length(), 6);
    EXPECT_EQ(text(), "ab    ");
    ASSERT_EQ(KeyValueFromHost(t, 2, DdlField(kValueText, "V", 6), "toolongtext", nullptr, false, slot.data()), 0);
    EXPECT_EQ(length(), 6);
    EXPECT_EQ(text(), "toolon");  // cut to the column, never past the slot
    ASSERT_EQ(KeyValueFromHost(t, 3, DdlField(kValueDate, "D", 4), &day, nullptr, false, slot.data()), 0);
    SQL_DATE_STRUCT date{};
    std::memcpy(&date, slot.data() + 4, sizeof date);
    EXPECT_EQ(length(), 6);
    EXPECT_EQ(date.year, y);
    EXPECT_EQ(date.month, m);
    EXPECT_EQ(date.day, d);
    ASSERT_EQ(KeyValueFromHost(t, 4, DdlField(kValueDate, "TS", 4, kVariableMark), &day, &time, true, slot.data()), 0);
    SQL_TIMESTAMP_STRUCT stamp{};
    std::memcpy(&stamp, slot.data() + 4, sizeof stamp);
    EXPECT_EQ(length(), 16);
    EXPECT_EQ(stamp.hour * 3600 + stamp.minute * 60 + stamp.second, 3723);
    // The fraction counts billionths of a second, so 45 hundredths are 450000000.
    EXPECT_EQ(stamp.fraction, 450000000u);
    // The date half of a pair whose time half has no value is NULL.
    EXPECT_EQ(KeyValueFromHost(t, 4, DdlField(kValueDate, "TS", 4, kVariableMark), &day, nullptr, true, slot.data()), 0);
    EXPECT_EQ(length(), kNullIndicator);
    EXPECT_EQ(KeyValueFromHost(t, 1, DdlField(kValueText, "C", 6), nullptr, nullptr, false, slot.data()), 0);
    EXPECT_EQ(length(), kNullIndicator);
    ASSERT_EQ(KeyValueFromHost(t, 5, DdlField(kValueBoolean, "P", 2), &yes, nullptr, false, slot.data()), 0);
    EXPECT_EQ(length(), 1);
    // The boolean goes into the text column as the byte 1, not as the character '1'.
    EXPECT_EQ(slot[4], 1);
    ASSERT_EQ(KeyValueFromHost(t, 6, DdlField(kValueDate, "W", 4), &day, nullptr, false, slot.data()), 0);
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
    EXPECT_EQ(text(), iso);
    // A long text column gets a key record but no value: the refusal comes when a value is
    // converted.
    EXPECT_EQ(KeyValueFromHost(t, 7, DdlField(kValueMemo, "M", 10), "x", nullptr, false, slot.data()), kErrKeyType);
}

// Keys of exact numbers wider than a double are kept as text: one number has
// one text, however it was typed or fetched; what is no number is kept.
TEST(KeyColumns, ExactNumberKeysHaveOneTextPerNumber) {
    // Signs, outer zeros, blanks and exponents are worked into plain digits: in "1.5E-3" the point
    // moves three places left to give 0.0015, and minus zero loses its sign. "1e99999" is a number
    // but stays as typed instead of being written out with its zeros.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1.5", "1.5"},           {"1.5000", "1.5"},         {"01.50", "1.5"},
        {"+2", "2"},              {"2.", "2"},               {".25", "0.25"},
        {"-0.000", "0"},          {"0000", "0"},             {"-007.0100", "-7.01"},
        {"1.5e3", "1500"},        {"1.5E-3", "0.0015"},      {"-12e-1", "-1.2"},
        {" 42.10 ", "42.1"},      {"1234567890123456789012.0000", "1234567890123456789012"},
        {"", ""},                 {"abc", "abc"},            {"1.2.3", "1.2.3"},
        {"1e", "1e"},             {"-", "-"},                {"1e99999", "1e99999"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberTextNormalForm(c.in), c.out) << '"' << c.in << '"';
}
