// Field mapping, suffix columns, SQL names and value images, on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_session.h"
#include "field_mapping.h"
#include "field_names.h"
#include "odbc_driver.h"
#include "source_text.h"
#include "sql_names.h"
#include "table_columns.h"
#include "value_conversion.h"
#include "vlmrexpr.h"

using namespace lqodbc;

namespace {

// Checks the driver's conversion rules one at a time: columns to fields, fields back to column
// references, names to SQL text, and values to and from their bound images. Map and Field build
// the descriptors, and Encode builds a parameter image from one of them. Many tests walk a table
// of cases and print the case's own name or text when it fails. Expected texts and status codes
// are written out as literals, so a deliberate change of a rule has to be repeated in its table.
// Map returns no fields for a column that is left out or refused, so indexing its result needs a
// column known to give one.
std::vector<FieldDescriptor> Map(const std::string& name, int sqlType, uint32_t size, MapContext context,
                                 int* status = nullptr, SourceTypes types = {}) {
    std::vector<FieldDescriptor> out;
    // The 2 given to each column comes back as the scale in LengthsMarksAndRecordedTypes. 32 is
    // the longest field name, which SplitNamesAndLimits replaces by 8 to see a name cut.
    const int r = MapColumnToFields({name, sqlType, size, 2}, context, types, false, 32, out);
    if (status) *status = r;
    return out;
}

// Builds a descriptor directly, without the mapping, so that a test can combine marks, lengths and
// types as it needs them.
FieldDescriptor Field(ValueType type, const char* name, uint32_t length = 10, uint32_t mark = 0, int sqlType = 0) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    // The variable mark travels in the decimals word, so a caller that wants a marked field passes
    // kVariableMark here and not a number of decimals.
    f.decimals = mark;
    // strncpy writes no terminator after a name of 32 characters. The zeroed descriptor supplies
    // it, as the name array has room for 32 characters and the end.
    std::strncpy(f.name, name, 32);
    f.driverWord2 = static_cast<uint32_t>(sqlType);
    return f;
}

}  // namespace

// Type, suffix and context together decide the fields. A plain timestamp splits into a date and a
// time, while a suffix narrows it to one field, in either case of letters: "ALARM_time9" gives the
// time ALARM. On character columns _NUM9 and _DATE9 count in a table but not in a select, where
// "AMOUNT_NUM9" stays text under its full name; _LOGIC9 and _PICT9 count in both.
TEST(FieldMapping, ColumnsGiveTheirFields) {
    struct Case {
        const char* column;
        int sqlType;
        MapContext context;
        std::vector<std::pair<std::string, uint32_t>> fields;  // name, value type
    } cases[] = {
        {"ORDERED", SQL_TIMESTAMP, MapContext::kTable, {{"ORDERED", kValueDate}, {"ORDERED_TIME", kValueTime}}},
        {"ORDERED_DATE9", SQL_TIMESTAMP, MapContext::kTable, {{"ORDERED", kValueDate}}},
        {"ALARM_time9", SQL_TIMESTAMP, MapContext::kSelect, {{"ALARM", kValueTime}}},
        {"PAID_LOGIC9", SQL_VARCHAR, MapContext::kTable, {{"PAID", kValueBoolean}}},
        {"PAID_LOGIC9", SQL_VARCHAR, MapContext::kSelect, {{"PAID", kValueBoolean}}},
        {"AMOUNT_NUM9", SQL_VARCHAR, MapContext::kTable, {{"AMOUNT", kValueNumber}}},
        {"AMOUNT_NUM9", SQL_VARCHAR, MapContext::kSelect, {{"AMOUNT_NUM9", kValueText}}},
        {"DUE_DATE9", SQL_CHAR, MapContext::kSelect, {{"DUE_DATE9", kValueText}}},
        {"PHOTO", SQL_LONGVARBINARY, MapContext::kTable, {}},
        {"PHOTO", SQL_LONGVARBINARY, MapContext::kSelect, {{"PHOTO", kValueMemo}}},
        {"PHOTO_PICT9", SQL_LONGVARBINARY, MapContext::kTable, {{"PHOTO", kValuePicture}}},
        {"PHOTO_PICT9", SQL_LONGVARBINARY, MapContext::kSelect, {{"PHOTO", kValuePicture}}},
        {"NOTES", SQL_LONGVARCHAR, MapContext::kTable, {{"NOTES", kValueMemo}}},
        {"RAW", SQL_BINARY, MapContext::kTable, {}},
        {"FLAG", SQL_BIT, MapContext::kTable, {{"FLAG", kValueBoolean}}},
        {"BIG", SQL_BIGINT, MapContext::kTable, {{"BIG", kValueNumber}}},
    };
    for (const Case& c : cases) {
        int status = 0;
        auto fields = Map(c.column, c.sqlType, 20, c.context, &status);
        // Success is the number of fields, so 0 is the proper answer for PHOTO in a table, which
        // is left out without an error. A wrong count ends the test before the lists are compared
        // by index.
        ASSERT_EQ(status, static_cast<int>(c.fields.size())) << c.column;
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, c.fields[i].first) << c.column;
            EXPECT_EQ(fields[i].valueType, c.fields[i].second) << c.column;
        }
    }
}

// Follows what the mapping records besides name and value type: the declared length, the variable
// mark, the scale and the SQL type used later for binding.
TEST(FieldMapping, LengthsMarksAndRecordedTypes) {
    // The date half keeps the column's size of 26 and its scale of 2. The time half gets a length
    // of 8 and scale 0, and both carry the mark that ties them to one timestamp column.
    auto split = Map("ORDERED", SQL_TIMESTAMP, 26, MapContext::kTable);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].declaredLength, 26u);
    EXPECT_EQ(split[1].declaredLength, 8u);
    EXPECT_EQ(VariableMarkOf(split[0]), kVariableMark);
    EXPECT_EQ(VariableMarkOf(split[1]), kVariableMark);
    EXPECT_EQ(ScaleOf(split[0]), 2);
    EXPECT_EQ(ScaleOf(split[1]), 0);

    // A table reads a decimal of 10 digits as a double; the same column in a select, checked
    // below, keeps SQL_DECIMAL.
    EXPECT_EQ(SqlTypeOf(Map("PRICE", SQL_DECIMAL, 10, MapContext::kTable)[0]), SQL_DOUBLE);
    // Exact numbers of more than 15 digits are their text, in their own type.
    for (const int type : {SQL_NUMERIC, SQL_DECIMAL}) {
        // 20 digits give a text of 22, two characters more than the digits. At 15 digits the
        // column is still a number, which fixes the border from both sides.
        const FieldDescriptor wide = Map("TOTAL", type, 20, MapContext::kTable)[0];
        EXPECT_EQ(wide.valueType, static_cast<uint32_t>(kValueText));
        EXPECT_EQ(wide.declaredLength, 22u);
        EXPECT_EQ(SqlTypeOf(wide), type);
        EXPECT_EQ(Map("TOTAL", type, 15, MapContext::kTable)[0].valueType, static_cast<uint32_t>(kValueNumber));
    }
    EXPECT_EQ(SqlTypeOf(Map("PRICE", SQL_DECIMAL, 10, MapContext::kSelect)[0]), SQL_DECIMAL);
    // The mark belongs to the decimal and not to numbers in general: the integer in the next check
    // has none.
    EXPECT_EQ(VariableMarkOf(Map("PRICE", SQL_DECIMAL, 10, MapContext::kSelect)[0]), kVariableMark);
    EXPECT_EQ(VariableMarkOf(Map("N", SQL_INTEGER, 10, MapContext::kSelect)[0]), 0u);
    // In a table the suffix sets the length and the column's own 30 is ignored: 8 for a number, 13
    // for a date, 16 for a time. In a select AT_TIME9 is ordinary text and keeps 30.
    EXPECT_EQ(Map("AMOUNT_NUM9", SQL_VARCHAR, 30, MapContext::kTable)[0].declaredLength, 8u);
    EXPECT_EQ(Map("DUE_DATE9", SQL_CHAR, 30, MapContext::kTable)[0].declaredLength, 13u);
    EXPECT_EQ(Map("AT_TIME9", SQL_CHAR, 30, MapContext::kTable)[0].declaredLength, 16u);
    EXPECT_EQ(Map("AT_TIME9", SQL_CHAR, 30, MapContext::kSelect)[0].declaredLength, 30u);
    // A bit column has length 1 in a table whatever size was reported, while a select passes the
    // reported 3 through.
    EXPECT_EQ(Map("FLAG", SQL_BIT, 3, MapContext::kTable)[0].declaredLength, 1u);
    EXPECT_EQ(Map("FLAG", SQL_BIT, 3, MapContext::kSelect)[0].declaredLength, 3u);
    SourceTypes types;
    // A text column reported with size 0 takes the source's longest text, 255, instead of becoming
    // a field without room.
    types.textMaximum = 255;
    EXPECT_EQ(Map("T", SQL_VARCHAR, 0, MapContext::kTable, nullptr, types)[0].declaredLength, 255u);
}

TEST(FieldMapping, SplitNamesAndLimits) {
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
    auto split = Map(thirty, SQL_TIMESTAMP, 26, MapContext::kTable);
    ASSERT_EQ(split.size(), 2u);
    // 30 characters and "_TIME" would make 35, so the base is cut to 27 to keep the ending whole:
    // 27 + 5 = 32.
    EXPECT_EQ(std::string(split[1].name), thirty.substr(0, 27) + "_TIME");
    EXPECT_EQ(std::strlen(split[1].name), 32u);

    // A long suffix column keeps its suffix: the field name is cut after it
    // was removed, so that name and suffix name the column again.
    const std::string longName = std::string(30, 'D') + "_DATE9";
    // The column name has 36 characters. Cut to 32 first it would end in "_D", the suffix would be
    // lost and the timestamp would split into two fields.
    auto date = Map(longName, SQL_TIMESTAMP, 26, MapContext::kTable);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(std::string(date[0].name), std::string(30, 'D'));

    std::vector<FieldDescriptor> out;
    // The last number is the name limit: 13 characters are cut to 8, and the cut is no error, as
    // the status is still one field.
    EXPECT_EQ(MapColumnToFields({"NAME_TOO_LONG", SQL_CHAR, 5, 0}, MapContext::kTable, {}, false, 8, out), 1);
    EXPECT_STREQ(out[0].name, "NAME_TOO");

    // The count has to agree with what the mapping yields for the same column: two for a plain
    // timestamp, one once a suffix has picked a half.
    EXPECT_EQ(ColumnFieldCount("ORDERED", SQL_TIMESTAMP), 2);
    EXPECT_EQ(ColumnFieldCount("ORDERED_DATE9", SQL_TIMESTAMP), 1);
    EXPECT_EQ(ColumnFieldCount("X", SQL_VARCHAR), 1);
}

TEST(FieldMapping, UnsupportedTypes) {
    int status = 0;
    // The same binary column that a table leaves out with status 0 is an error in a select.
    Map("RAW", SQL_BINARY, 8, MapContext::kSelect, &status);
    EXPECT_EQ(status, -9851);
    Map("RAW", SQL_VARBINARY, 8, MapContext::kSelect, &status);
    EXPECT_EQ(status, -9851);
    // A uuid is read as its text.
    const std::vector<FieldDescriptor> guid = Map("G", SQL_GUID, 16, MapContext::kSelect, &status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(guid.size(), 1u);
    EXPECT_EQ(guid[0].valueType, kValueText);
    // The 16 reported for the column is not used as the length, since the text form of a uuid is
    // longer than its 16 bytes.
    EXPECT_EQ(guid[0].declaredLength, kGuidTextLength);
    // Type -96 depends on the second argument alone: refused with false, accepted with true.
    EXPECT_FALSE(IsSupportedSqlType(-96, false));
    EXPECT_TRUE(IsSupportedSqlType(-96, true));
    // The list passes over -2 and -3, the binary types that the calls above refuse.
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -7, -6, -5, -4, -1}) EXPECT_TRUE(IsSupportedSqlType(t, false)) << t;
}

// Checks the way back from a field to its column. When the source lacks a type, the column carries
// the suffix that says what its text means; when the source has the type, the plain name is used.
TEST(SuffixColumns, ReferencesFollowWhatTheSourceOffers) {
    SourceTypes none;
    none.bit = none.date = none.time = none.timestamp = false;
    // Makes numbers travel as text, which is what turns PRICE into PRICE_NUM9 in the first
    // expected list.
    none.numericDataType = SQL_VARCHAR;
    SourceTypes all;
    std::vector<FieldDescriptor> f = {Field(kValueNumber, "PRICE"),   Field(kValueDate, "DUE"),
                                      Field(kValueTime, "AT"),        Field(kValueBoolean, "PAID"),
                                      Field(kValuePicture, "PHOTO"),  Field(kValueMemo, "NOTES"),
                                      Field(kValueDate, "ORDERED", 26, kVariableMark),
                                      Field(kValueTime, "ORDERED_TIME", 8, kVariableMark)};
    // Expected by field index. Picture and memo do not depend on the source's types: PHOTO has its
    // suffix in both lists and NOTES has none in either. The last two fields are the halves of one
    // timestamp, so both name the column ORDERED, and ORDERED_TIME never appears in SQL.
    const char* withNone[] = {"\"PRICE_NUM9\"", "\"DUE_DATE9\"", "\"AT_TIME9\"", "\"PAID_LOGIC9\"",
                              "\"PHOTO_PICT9\"", "\"NOTES\"", "\"ORDERED\"", "\"ORDERED\""};
    const char* withAll[] = {"PRICE", "DUE", "AT", "PAID", "PHOTO_PICT9", "NOTES", "ORDERED", "ORDERED"};
    for (size_t i = 0; i < f.size(); ++i) {
        // The sixth argument asks for quoting, so the same quote text gives quoted names here and
        // bare ones in the next check.
        EXPECT_EQ(FieldColumnRef(f.data(), f.size(), i, none, "\"", true, ""), withNone[i]);
        EXPECT_EQ(FieldColumnRef(f.data(), f.size(), i, all, "\"", false, ""), withAll[i]);
    }
    // The table alias is written in front of the quoted column and is not itself quoted.
    EXPECT_EQ(FieldColumnRef(f.data(), f.size(), 0, none, "\"", true, "T1"), "T1.\"PRICE_NUM9\"");
    // A blank quote text writes names unquoted.
    EXPECT_EQ(FieldColumnRef(f.data(), f.size(), 0, none, " ", true, ""), "PRICE_NUM9");
    // A time read from a varying "_TIME9" column is no pair half.
    std::vector<FieldDescriptor> g = {Field(kValueDate, "D", 13, kVariableMark),
                                      Field(kValueTime, "AT", 16, kVariableMark)};
    // Both fields are marked and stand next to each other like ORDERED and its time, but their
    // names are unrelated and their lengths are 13 and 16 instead of 26 and 8. Each therefore
    // keeps a column of its own.
    EXPECT_EQ(FieldColumnRef(g.data(), g.size(), 1, none, "\"", false, ""), "AT_TIME9");
    EXPECT_EQ(FieldColumnRef(g.data(), g.size(), 0, none, "\"", false, ""), "D_DATE9");
}

// Whatever the name holds, the result has to read as a single identifier, which is why inner
// quotes are doubled. A name already quoted correctly passes unchanged. "a"b" with its outer
// quotes only looks quoted: the inner quote stands alone, so all three quotes are doubled and a
// new pair is put around them.
TEST(SqlNames, HostileNamesStayOneIdentifier) {
    struct Case {
        const char* name;
        const char* quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\"\"b\""},
        {"x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\""},
        {"\"", "\"\"\"\""},
        {"\"open", "\"\"\"open\""},
        {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""},
        {"\"quoted\"", "\"quoted\""},
        {"\"a\"\"b\"", "\"a\"\"b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteIdentifierOnce(c.name, "\""), c.quoted) << c.name;
        // The result must be recognised as quoted by the same test that decides whether to quote,
        // whichever way it was reached.
        EXPECT_TRUE(IsQuotedIdentifier(QuoteIdentifierOnce(c.name, "\""), "\"")) << c.name;
    }
    const std::string longName(200, 'n');
    // Quoting does not shorten: 200 characters come back whole between their quotes.
    EXPECT_EQ(QuoteIdentifier(longName, "\""), "\"" + longName + "\"");
    EXPECT_EQ(QuoteIdentifier("a`b", "`"), "`a``b`");
    // A blank quote text is treated like any other here and put on both sides, unlike in
    // FieldColumnRef, which then writes the bare name.
    EXPECT_EQ(QuoteIdentifier("t", " "), " t ");
    // One quote character is both the first and the last of its text, but cannot open and close
    // it.
    EXPECT_FALSE(IsQuotedIdentifier("\"", "\""));
    EXPECT_FALSE(IsQuotedIdentifier("\"a\"b\"", "\""));
}

// The parts are joined from the outermost to the table name. An empty part disappears together
// with its separator, so a database without an owner gives two parts and not an empty one between
// them. Each part is quoted on its own, and a part that is already quoted stays as it is.
TEST(SqlNames, TableReferences) {
    EXPECT_EQ(TableReference({"", "", "cust"}, "\"", "."), "\"cust\"");
    EXPECT_EQ(TableReference({"", "a", "t1"}, "\"", "."), "\"a\".\"t1\"");
    EXPECT_EQ(TableReference({"db", "a", "t1"}, "\"", "."), "\"db\".\"a\".\"t1\"");
    EXPECT_EQ(TableReference({"db", "", "t1"}, "`", "."), "`db`.`t1`");
    EXPECT_EQ(TableReference({"", "", "\"Mixed\""}, "\"", "."), "\"Mixed\"");
    EXPECT_EQ(TableReference({"", "", "x\"; DROP TABLE t; --"}, "\"", ""), "\"x\"\"; DROP TABLE t; --\"");
    EXPECT_EQ(TableReference({"", "", "cust"}, " ", ""), " cust ");
}

// Catalogue functions read an underscore as "any one character", so an unescaped t_1 would also
// find tx1. Only underscores are escaped: the percent sign in "50%_off" stays. Without an escape
// text, or with a version that is empty or below 3, the name is passed on unchanged.
TEST(SqlNames, CatalogueNamesEscapeUnderscores) {
    struct Case {
        const char* name;
        const char* version;
        const char* escape;
        std::string pattern;
    } cases[] = {
        {"t_1", "03.52", "\\", "t\\_1"},
        {"a_b_c", "03.00", "\\", "a\\_b\\_c"},
        {"plain", "03.52", "\\", "plain"},
        {"t_1", "02.50", "\\", "t_1"},  // before ODBC 3 the escape is not used
        {"t_1", "03.52", "", "t_1"},      // no escape named
        {"t_1", "", "\\", "t_1"},
        {"50%_off", "03.80", "!", "50%!_off"},
        {"", "03.52", "\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeUnderscores(c.name, c.version, c.escape), c.pattern) << c.name;
    // 128 characters at most; a longer result leaves the name as it is.
    const std::string fits = std::string(64, 'a') + std::string(32, '_');
    // 64 letters and 32 underscores, each now two characters, make exactly 128.
    EXPECT_EQ(EscapeUnderscores(fits, "03.52", "\\").size(), 128u);
    const std::string over = fits + "_";
    // One more underscore would make 130. The name is then left whole and unescaped, since a
    // pattern cut short would name something else.
    EXPECT_EQ(EscapeUnderscores(over, "03.52", "\\"), over);
}

// Derives a column's size from what the catalogue reports. In "VARCHAR(300,1)" the reported 1 is
// replaced by the first declared number, 300, which is then cut to 255 and flagged. "NUMERIC(,2)"
// has no first number, so the reported 2 stands. A radix of 2 counts bits, and 53 bits hold 15
// full decimal digits. A size of -1 and the interval type give 0.
TEST(FieldMapping, CatalogueColumnSizes) {
    struct Case {
        int16_t sqlType;
        const char* typeName;
        int64_t precision;
        int16_t radix;
        uint32_t size;
        bool shortened;
    } cases[] = {
        {SQL_VARCHAR, "VARCHAR", 2000, 0, 255, true},  // read as the text type's 255, flagged
        {SQL_CHAR, "CHAR", 256, 0, 255, true},
        {SQL_CHAR, "CHAR", 255, 0, 255, false},
        {SQL_VARCHAR, "VARCHAR", 40, 10, 40, false},
        {SQL_LONGVARCHAR, "TEXT", 2000, 0, 2000, false},  // long text is a memo, never cut
        {SQL_DOUBLE, "FLOAT", 53, 2, 15, false},          // 53 bits: 15 decimal digits
        {SQL_INTEGER, "INTEGER", 10, 10, 10, false},
        {SQL_CHAR, "INTERVAL DAY", 12, 0, 0, false},
        {SQL_VARCHAR, "VARCHAR", -1, 0, 0, false},
        // SQLite's driver reports the second number of "(m,n)" as the size.
        {SQL_VARCHAR, "DECIMAL(12,3)", 3, 0, 12, false},
        {SQL_DOUBLE, "NUMERIC(10,2)", 2, 0, 10, false},
        {SQL_VARCHAR, "VARCHAR(300,1)", 1, 0, 255, true},
        {SQL_VARCHAR, "VARCHAR(20)", 20, 0, 20, false},
        {SQL_VARCHAR, "NUMERIC(,2)", 2, 0, 2, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so that a function that forgets to set the
        // flag fails in each case.
        bool shortened = !c.shortened;
        EXPECT_EQ(CatalogueColumnSize(c.sqlType, c.typeName, c.precision, c.radix, 255, shortened), c.size)
            << c.typeName << " " << c.precision;
        EXPECT_EQ(shortened, c.shortened) << c.typeName << " " << c.precision;
    }
}

// The declared name corrects the reported type. DECIMAL counts in either case of letters and with
// or without digits in brackets, but DEC alone does not, and DECIMAL_TEXT reported as long text
// remains long text.
TEST(FieldMapping, SqliteDeclaredTypes) {
    const struct {
        int16_t reported;
        const char* typeName;
        int16_t read;
    } cases[] = {
        {SQL_VARCHAR, "DECIMAL", SQL_DOUBLE},   {SQL_VARCHAR, "decimal(12,3)", SQL_DOUBLE},
        {SQL_CHAR, "DECIMAL(5)", SQL_DOUBLE},   {SQL_VARCHAR, "VARCHAR(20)", SQL_VARCHAR},
        {SQL_VARCHAR, "DEC", SQL_VARCHAR},      {SQL_DOUBLE, "NUMERIC(10,2)", SQL_DOUBLE},
        {SQL_LONGVARCHAR, "DECIMAL_TEXT", SQL_LONGVARCHAR},
        // SQLite keeps its numbers as doubles, whatever their declared digits.
        {SQL_VARCHAR, "DECIMAL(20,4)", SQL_DOUBLE}, {SQL_NUMERIC, "NUMERIC(20,4)", SQL_DOUBLE},
        {SQL_DECIMAL, "DECIMAL(18,2)", SQL_DOUBLE},
    };
    for (const auto& c : cases) EXPECT_EQ(SqliteColumnType(c.reported, c.typeName), c.read) << c.typeName;
}

TEST(SqlNames, DateAndTimeLiteralsPerProduct) {
    odbctest::Types();  // loads the product names
    // Gives each product the same dbmsName, so that the differences between the cases come from
    // the display text alone.
    auto product = [](const char* display) {
        ProductSubject s;
        s.text = display;
        s.dbmsName = "X";
        return s;
    };
    const uint32_t day = toDate(2020, 1, 2);
    // None of the expected time literals shows the 55: they stop at whole seconds.
    const uint32_t time = toTime(10, 15, 30, 55);
    struct Case {
        const char* product;
        const char* date;
        const char* time;
    } cases[] = {
        {"INFORMIX", "DATE(\"01/02/2020\")", "(INTERVAL (10:15:30) HOUR TO SECOND)"},
        {"Kelvo", "DAYS('2020-01-02')", "(HOUR('10.15.30')*3600+MINUTE('10.15.30')*60+SECOND('10.15.30'))"},
        {"Sybase SQL Server", "{fn JULIAN_DAY({d '2020-01-02'})}", "{fn SECONDS_SINCE_MIDNIGHT({t '10:15:30'})}"},
        {"Ostrel SQL", "{fn JULIAN_DAY({d '2020-01-02'})}", "{fn SECONDS_SINCE_MIDNIGHT({t '10:15:30'})}"},
        {"SQLite3", "", ""},
    };
    for (const Case& c : cases) {
        // SQLite3 gets an empty string for both values, so a caller has to be ready for a product
        // without a literal.
        EXPECT_EQ(DateLiteral(product(c.product), day), c.date) << c.product;
        EXPECT_EQ(TimeLiteral(product(c.product), time), c.time) << c.product;
    }
}

namespace {

// Encodes one value and expects status 0, so a caller need only look at the image. The source
// holds the address of the descriptor, which outlives the call even when a temporary is passed. A
// blank is given as a null value, length 0 and kBlankFlag.
ParameterImage Encode(uint32_t type, const FieldDescriptor& f, const void* value, uint32_t length,
                      SourceTypes types = {}, uint8_t flag = 0) {
    ParameterSource s;
    s.valueType = type;
    s.field = &f;
    s.flag = flag;
    s.value = value;
    s.valueLength = length;
    ParameterImage image;
    EXPECT_EQ(EncodeParameter(s, types, false, SourceEncoding::kUtf8, image), 0);
    return image;
}

}  // namespace

TEST(ParameterImages, ValuesAsTheyTravel) {
    const FieldDescriptor text = Field(kValueText, "NAME", 10, kVariableMark, SQL_VARCHAR);
    // The length of 5 counts the four characters and the end. Trailing blanks are not sent, which
    // leaves two bytes and an indicator of 2.
    ParameterImage t = Encode(kValueText, text, "ab  ", 5);
    EXPECT_EQ(t.cType, SQL_C_CHAR);
    EXPECT_EQ(t.sqlType, SQL_VARCHAR);
    EXPECT_EQ(t.indicator, 2);
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "ab");
    EXPECT_EQ(Encode(kValueText, Field(kValueText, "C", 4, 0, SQL_CHAR), "ab", 3).sqlType, SQL_CHAR);
    // 1252 text travels as UTF-8.
    ParameterImage e = Encode(kValueText, text, "\xe9\x80", 3);
    EXPECT_EQ(std::string(e.bytes.begin(), e.bytes.end()), "\xc3\xa9\xe2\x82\xac");
    // The indicator counts encoded bytes and not characters: two for the accented letter and three
    // for the euro sign.
    EXPECT_EQ(e.indicator, 5);

    const FieldDescriptor time = Field(kValueTime, "AT", 8, 0, SQL_TIME);
    const uint32_t t1 = toTime(10, 15, 30, 55);
    // The ODBC time structure ends at seconds, so the 55 cannot be sent. The image reports this
    // through timeLowered and gives the value really sent in loweredTime.
    ParameterImage ti = Encode(kValueTime, time, &t1, 4);
    SQL_TIME_STRUCT ts{};
    // Copied out because a byte buffer need not be aligned for the structure.
    std::memcpy(&ts, ti.bytes.data(), sizeof ts);
    EXPECT_EQ(ts.hour, 10);
    EXPECT_EQ(ts.minute, 15);
    EXPECT_EQ(ts.second, 30);
    EXPECT_TRUE(ti.timeLowered);
    EXPECT_EQ(ti.loweredTime, toTime(10, 15, 30, 0));

    const FieldDescriptor flag = Field(kValueBoolean, "PAID", 1, 0, SQL_BIT);
    // A blank boolean stays blank: NULL, never false.
    ParameterImage blank = Encode(kValueBoolean, flag, nullptr, 0, {}, kBlankFlag);
    EXPECT_EQ(blank.cType, SQL_C_BIT);
    EXPECT_EQ(blank.indicator, SQL_NULL_DATA);
    SourceTypes noBit;
    noBit.bit = false;
    const int16_t yes = 1;
    // Without a bit type the boolean is sent as the character 1, although the field itself was
    // recorded as SQL_BIT.
    ParameterImage b = Encode(kValueBoolean, flag, &yes, 2, noBit);
    EXPECT_EQ(b.cType, SQL_C_CHAR);
    EXPECT_EQ(b.sqlType, SQL_CHAR);
    // Comparing as a C string also requires the bytes to carry their terminator.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.bytes.data()), "1");

    // Blanks travel as NULL with their own C type.
    EXPECT_EQ(Encode(kValueNumber, Field(kValueNumber, "N"), nullptr, 0, {}, kBlankFlag).indicator, SQL_NULL_DATA);
    // A date has no C type of its own in these images, so even its blank is bound as a timestamp.
    EXPECT_EQ(Encode(kValueDate, Field(kValueDate, "D"), nullptr, 0, {}, kBlankFlag).cType, SQL_C_TIMESTAMP);
    const char memo[] = "long";
    // This memo has content and no blank flag, yet its indicator is NULL. The indicator alone
    // therefore does not show that a memo was blank.
    EXPECT_EQ(Encode(kValueMemo, Field(kValueMemo, "M"), memo, 5).indicator, SQL_NULL_DATA);

    ParameterSource bad;
    bad.valueType = 7;
    bad.field = &text;
    ParameterImage image;
    // Called directly, because Encode would report the refused value type as a failure.
    EXPECT_EQ(EncodeParameter(bad, {}, false, SourceEncoding::kUtf8, image), -1038);
}

// A split timestamp is sent as one value from its date field, with the time handed along as the
// partner, and is read back in the same way.
TEST(ParameterImages, TimestampPairIsOneValue) {
    std::vector<FieldDescriptor> f = {Field(kValueDate, "ORDERED", 26, kVariableMark, SQL_TIMESTAMP),
                                      Field(kValueTime, "ORDERED_TIME", 8, kVariableMark, SQL_TIMESTAMP)};
    const uint32_t day = toDate(2021, 12, 31), time = toTime(23, 59, 58, 25);
    ParameterSource s;
    s.valueType = kValueDate;
    s.field = &f[0];
    s.value = &day;
    s.pair = true;
    s.partnerTime = &time;
    ParameterImage image;
    ASSERT_EQ(EncodeParameter(s, {}, false, SourceEncoding::kUtf8, image), 0);
    // Has to hold before the image is read back, since the conversion below takes the bytes for a
    // whole structure.
    ASSERT_EQ(image.bytes.size(), sizeof(SQL_TIMESTAMP_STRUCT));
    EXPECT_EQ(image.cType, SQL_C_TIMESTAMP);
    // Read back through the pair's own slot.
    const ResultValue v = ConvertResultValue(f.data(), f.size(), 0, 16, image.bytes.data(), {}, SourceEncoding::kUtf8, nullptr);
    EXPECT_FALSE(v.blank);
    EXPECT_EQ(v.day, day);
    EXPECT_TRUE(v.hasTime);
    EXPECT_EQ(v.time, time);
    // The time half binds nothing of its own, as its value comes with the date half.
    EXPECT_EQ(ResultBindingOf(f.data(), f.size(), 1, {}).size, 0u);
}

TEST(ResultValues, FetchedColumnsBecomeEngineValues) {
    std::vector<FieldDescriptor> f = {Field(kValueText, "NAME", 10, 0, SQL_CHAR),
                                      Field(kValueBoolean, "PAID", 1, 0, SQL_CHAR),
                                      Field(kValueTime, "AT", 16, 0, SQL_CHAR),
                                      Field(kValueDate, "DUE", 13, 0, SQL_CHAR)};
    SourceTypes none;
    none.bit = none.date = none.time = none.timestamp = false;
    // Converts column i of the list above. The source has no bit, date or time type, so each value
    // arrives as text and the field's value type decides how it is read.
    auto convert = [&](size_t i, const char* bound, SQLLEN indicator, int* unmapped = nullptr) {
        return ConvertResultValue(f.data(), f.size(), i, indicator, reinterpret_cast<const uint8_t*>(bound), none,
                                  SourceEncoding::kUtf8, unmapped);
    };
    // Text of nothing but blanks is a blank value, the same as NULL.
    EXPECT_TRUE(convert(0, "     ", 5).blank);
    // The NULL indicator counts before the buffer, whose "abc" is ignored.
    EXPECT_TRUE(convert(0, "abc", SQL_NULL_DATA).blank);
    EXPECT_EQ(convert(0, "ab  ", 4).text, "ab");
    EXPECT_EQ(convert(0, "\xc3\xa9\xe2\x82\xac", 5).text, "\xe9\x80");
    int unmapped = 0;
    // The literal is split because the b would otherwise be read as another digit of the hex
    // escape. The three bytes of the Chinese character give one question mark and the stray last
    // byte another, so two are counted.
    EXPECT_EQ(convert(0, "a\xe4\xb8\xad" "b\xff", 6, &unmapped).text, "a?b?");
    EXPECT_EQ(unmapped, 2);
    struct Bool {
        const char* text;
        int value;
    } bools[] = {{"N", 0}, {"n", 0}, {"0", 0}, {"F", 0}, {"f", 0}, {"Y", 1}, {"1", 1}, {"T", 1}};
    for (const Bool& b : bools) EXPECT_EQ(convert(1, b.text, 1).boolean, b.value) << b.text;
    // An empty boolean is blank and must not turn into false.
    EXPECT_TRUE(convert(1, "", 0).blank);
    EXPECT_EQ(convert(2, "'10:15:30'", 10).time, toTime(10, 15, 30, 0));
    // A date that cannot be read gives a blank value and not an error.
    EXPECT_TRUE(convert(3, "not a date", 10).blank);
}

// The counter is added to and not reset: the first call adds nothing and the next two add one
// each, which makes the 2 checked below. An overlong sequence becomes a single question mark,
// since decoding it would put a terminator inside the text.
TEST(SourceText, AnsiEdge) {
    int unmapped = 0;
    EXPECT_EQ(AnsiFromSourceText("caf\xc3\xa9", SourceEncoding::kUtf8, &unmapped), "caf\xe9");
    EXPECT_EQ(AnsiFromSourceText("\xc3", SourceEncoding::kUtf8, &unmapped), "?");  // cut sequence
    EXPECT_EQ(AnsiFromSourceText("\xc0\x80", SourceEncoding::kUtf8, &unmapped), "?");  // overlong NUL
    EXPECT_EQ(unmapped, 2);
    // Text of an ANSI source passes through byte for byte in both directions.
    EXPECT_EQ(AnsiFromSourceText("\xe9", SourceEncoding::kAnsi, &unmapped), "\xe9");
    EXPECT_EQ(SourceTextFromAnsi("\xe9", SourceEncoding::kAnsi), "\xe9");
}

// The kind chooses the status, so one fault has a code for fields and another for tables. ORDER is
// refused without being in the keyword list, and LIMIT only through that list, both in either case
// of letters.
TEST(NameChecks, FieldAndTableNames) {
    NamingValues quoted;
    quoted.quote = "\"";
    quoted.separator = ".";
    // Without a quote text a name has to stand bare in SQL, so a blank inside it or a digit at its
    // start is refused.
    NamingValues bare = quoted;
    bare.quote.clear();
    // Without a date type the column would be named with _DATE9 as well: 28 + 6 = 34 characters,
    // which is refused with -5012. With a date type the same 28 characters pass.
    NamingValues noDate = quoted;
    noDate.hasDate = false;
    const std::string date28(28, 'D');
    const std::vector<std::string> keywords = {"LIMIT"};
    struct Case {
        const NamingValues* naming;
        const char* name;
        int kind;
        int status;
    } cases[] = {
        {&quoted, "ORDER", kValueNumber, -7057},
        {&quoted, "order", kValueText, -7057},
        {&quoted, "ORDER", kTableNameKind, -7056},
        {&quoted, "limit", kValueText, -6053},
        {&quoted, "LIMIT", kTableNameKind, -6052},
        {&quoted, "with blank", kValueText, 0},
        {&bare, "with blank", kValueText, -5014},
        {&bare, "1ST", kValueText, -5014},
        {&bare, "1ST", kTableNameKind, -5506},
        {&quoted, "", kValueText, -5011},
        {&quoted, "", kTableNameKind, -5507},
        {&noDate, date28.c_str(), kValueDate, -5012},
        {&quoted, date28.c_str(), kValueDate, 0},
        {&quoted, "OWNER.TAB", kTableNameKind, 0},
        {&quoted, "TAB.", kTableNameKind, -5506},
        {&quoted, "A.B.C.D", kTableNameKind, -5506},
    };
    for (const Case& c : cases) {
        // CheckName may rewrite the name it is given, so each case hands it a copy.
        std::string name = c.name;
        EXPECT_EQ(CheckName(*c.naming, keywords, name, c.kind, nullptr), c.status) << c.name << " kind " << c.kind;
    }
    // The owner part of a qualified name is held to the owner length.
    NamingValues shortOwner = quoted;
    shortOwner.maxOwner = 4;
    std::string qualified = "OWNERX.TAB";
    // OWNERX has six characters against the four allowed, so the name fails although TAB alone
    // would pass.
    EXPECT_EQ(CheckName(shortOwner, {}, qualified, kTableNameKind, nullptr), -5500);
    // Case as the data source keeps it.
    NamingValues upper = quoted;
    // In ODBC's numbering 1 means that names are kept in upper case and 3 that case matters. The
    // bare name is therefore raised to CUST, while the quoted one loses its quotes and keeps its
    // letters.
    upper.identifierCase = 1;
    upper.quotedIdentifierCase = 3;
    std::string plain = "Cust", wrapped = "\"Cust\"";
    ASSERT_EQ(CheckName(upper, {}, plain, kTableNameKind, nullptr), 0);
    ASSERT_EQ(CheckName(upper, {}, wrapped, kTableNameKind, nullptr), 0);
    EXPECT_EQ(plain, "CUST");
    EXPECT_EQ(wrapped, "Cust");
}
