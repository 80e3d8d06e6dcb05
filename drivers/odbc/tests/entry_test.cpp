// The driver entry and what needs no data source: the type table and its
// record image, SQLSTATE mapping, product predicates, connect-string values.
#include <gtest/gtest.h>

#include <cstring>

#include "ddl_columns.h"
#include "driver_session.h"
#include "drivermgr/type_record_image.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// Copies the bytes with memcpy because some fields read here, such as the one at 494, don't start
// on a multiple of four. The value is in host byte order, and nothing checks that at + 4 stays
// inside the image.
uint32_t Word(const uint8_t* image, size_t at) {
    uint32_t v;
    std::memcpy(&v, image + at, 4);
    return v;
}

TEST(TypeTable, FixtureDriversThenTheGenericType) {
    const auto& types = Types();
    // ASSERT rather than EXPECT: on an empty table the test must stop before types.back() is
    // evaluated.
    ASSERT_EQ(types.size(), 5u);
    EXPECT_EQ(TypeCodeOf(kSqliteDriver), 220);
    EXPECT_EQ(TypeCodeOf(kPgDriver), 221);
    EXPECT_EQ(TypeCodeOf(kBrokenDriver), 222);
    EXPECT_EQ(TypeCodeOf(kUnusedDriver), 223);
    EXPECT_EQ(types.back().typeCode, 299u);
    EXPECT_STREQ(types.back().displayName, "ODBC Data Sources");
}

TEST(TypeTable, RecordImageAtTheStoredOffsets) {
    const DataSourceTypeRecord& pg = Types()[1];
    uint8_t image[kTypeRecordImageSize];
    qengine::WriteTypeRecordImage(pg, image);
    // Eight slots of 28 bytes fill offsets 0 to 223, so the type code checked after the loop comes
    // directly at 8 * 28 = 224. Slot 2 is the one exception, with 0 in its second word, at 2 * 28
    // + 4 = 60.
    for (int type = 0; type < 8; ++type) {
        const size_t at = static_cast<size_t>(type) * 28;
        EXPECT_EQ(Word(image, at), 0xffffu);
        EXPECT_EQ(Word(image, at + 4), type == 2 ? 0u : 0xffffu);
        EXPECT_EQ(Word(image, at + 12), 32u);
        EXPECT_EQ(Word(image, at + 20), 1u);
    }
    EXPECT_EQ(Word(image, 224), 221u);
    EXPECT_EQ(Word(image, 240), 8u);
    EXPECT_EQ(Word(image, 244), 1u);
    EXPECT_EQ(Word(image, 248), 1u);
    EXPECT_EQ(Word(image, 252), 16u);
    EXPECT_EQ(Word(image, 340), 1u);
    EXPECT_EQ(Word(image, 364), 1u);
    for (size_t at : {336u, 344u, 352u, 356u, 360u, 372u, 376u, 380u, 384u}) EXPECT_EQ(Word(image, at), 0u) << at;
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 422), kPgDriver);
    EXPECT_EQ(image[490], 0);
    EXPECT_EQ(Word(image, 494), 250u);
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 502), "PostgreSQL ANSI (*.*)|*.*|");

    const DataSourceTypeRecord& generic = Types().back();
    // Reuses the buffer without clearing it, so each field checked below must be overwritten. The
    // text at 502 is now shorter than the one before and matches only if its own terminator is
    // written.
    qengine::WriteTypeRecordImage(generic, image);
    EXPECT_EQ(Word(image, 240), 8u);
    EXPECT_EQ(Word(image, 252), 14u);
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 256), "Data source");
    EXPECT_STREQ(reinterpret_cast<const char*>(image + 502), "ODBC Data Sources|*.*|");
}

// The number is both input and output. With no record, the call succeeds and leaves 3 in place;
// with a record but a number of 0, it fails with -1.
TEST(TypeTable, DBInfoWithoutRecordKeepsTheNumber) {
    Types();
    uint32_t number = 3;
    EXPECT_EQ(DBInfo(nullptr, nullptr, &Host(), 1, &number, "EN"), 0);
    EXPECT_EQ(number, 3u);
    number = 0;
    DataSourceTypeRecord r{};
    EXPECT_EQ(DBInfo(&r, nullptr, &Host(), 1, &number, "EN"), -1);
}

TEST(TypeTable, RulesOfTheBuild) {
    Types();  // loads the language bundles
    const TypeTableTexts texts = LoadTypeTableTexts();
    struct Case {
        const char* driver;
        int code;
        const char* name;
        int kind;
    };
    // Names are matched by their text, and two drivers may share one code, as both INFORMIX
    // entries do with 211. The unmatched names fit 220 plus their position in the result: Plain
    // Driver at 2 gets 222, the next one 223. In that next name ";" and ":" each turn into a
    // space, hence the double space after "Text".
    const Case cases[] = {
        {"Vellomar File Driver", 203, "Vellomar File Driver", kKindFileDriver},
        {"Vellomar Desktop Driver", 202, "Vellomar Desktop Driver", kKindSecondSpecial},
        {"Plain Driver", 222, "Plain Driver", kKindDriver},
        {"My Text; Files:x", 223, "ODBC - My Text  Files x", kKindDriver},
        {"Ostrel Server 4", 210, "Ostrel SQL", kKindDriver},
        {"INFORMIX 7 driver", 211, "INFORMIX", kKindDriver},
        {"Another INFORMIX", 211, "INFORMIX", kKindDriver},
        {"Sybase SQL Server 11", 209, "Sybase SQL Server", kKindDriver},
    };
    std::vector<std::string> drivers = {"Vellomar File Driver", "Vellomar Desktop Driver", "Vorlo SQL Driver"};
    // Cases 202 and 203 are already in the list, so this adds the other six in table order. That
    // makes nine names; one is dropped and the generic type is appended, giving nine entries. The
    // hidden driver uses up no position, which keeps entries[i] lined up with cases[i].
    for (const Case& c : cases)
        if (c.code >= 209 || c.code == 222 || c.code == 223) drivers.push_back(c.driver);
    const std::vector<OdbcTypeEntry> entries = BuildTypeEntries(drivers, texts);
    ASSERT_EQ(entries.size(), std::size(cases) + 1);  // the groupware driver is hidden; 299 ends the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(entries[i].typeCode, cases[i].code) << cases[i].driver;
        EXPECT_STREQ(entries[i].displayName, cases[i].name) << cases[i].driver;
        EXPECT_EQ(entries[i].kind, cases[i].kind) << cases[i].driver;
        // The description keeps the driver name exactly as passed in, even where the display name
        // was shortened or rewritten.
        EXPECT_STREQ(entries[i].driverDescription, cases[i].driver);
    }
    EXPECT_EQ(entries.back().typeCode, kTypeGeneric);
    // An empty driver list is valid and still gives the generic entry.
    const std::vector<OdbcTypeEntry> none = BuildTypeEntries({}, texts);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].typeCode, kTypeGeneric);
}

TEST(Errors, SqlStateMap) {
    // States are looked up whole and without regard to case, not by their class: 42000 gives -7045
    // while 42P01 gives 0. Zero is the answer for a state with no mapping, including an empty one.
    const std::pair<const char*, int> cases[] = {
        {"08001", -7019}, {"08S01", -5101}, {"IM002", -5102}, {"S0002", -1001}, {"s0002", -1001},
        {"S1000", -7044}, {"37000", -7045}, {"42000", -7045}, {"23505", -3004}, {"28000", -5100},
        {"42P01", 0},     {"57014", 0},     {"", 0},
    };
    for (const auto& [state, status] : cases) EXPECT_EQ(MapSqlState(state), status) << state;
    EXPECT_EQ(MapSqlState(nullptr), 0);
}

TEST(Errors, LastErrorTextIsReadOnce) {
    Types();
    char text[512] = {};
    SetLastErrorText("near \"SELEC\": syntax error");
    EXPECT_EQ(GetPKProperty(299, 27, 0, text), 0);
    EXPECT_STREQ(text, "near \"SELEC\": syntax error");
    // The first read consumed the text. The buffer still holds the old message, so a caller has to
    // go by the return code and not by the contents.
    EXPECT_EQ(GetPKProperty(299, 27, 0, text), -3001);
    EXPECT_EQ(GetPKProperty(299, 3, 0, text), -3001);
}

// ALTER TABLE ADD of several columns in each product's form.
TEST(Products, AddColumnFormsPerProduct) {
    Types();
    auto named = [](const char* driver) {
        ProductSubject s;
        s.named = true;
        s.text = driver;
        s.dbmsName = "X";
        return s;
    };
    const std::string head = "ALTER TABLE t ADD ";
    const std::vector<std::string> two = {"a INT", "b VARCHAR(4)"};
    struct Case {
        ProductSubject product;
        std::vector<std::string> definitions;
        std::vector<std::string> statements;
        bool eachAlone;
    };
    // Three forms for the same two columns: ADD repeated within one statement, one statement per
    // column, and a single parenthesised list. A single column reports eachAlone as true even for
    // the product that otherwise combines them, since its one statement then holds one column.
    const std::vector<Case> cases = {
        {named("Kelvo ODBC"), two, {"ALTER TABLE t ADD a INT ADD b VARCHAR(4)"}, false},
        {named("Quillon 3"), two, {"ALTER TABLE t ADD a INT", "ALTER TABLE t ADD b VARCHAR(4)"}, true},
        {named("PostgreSQL ANSI"), two, {"ALTER TABLE t ADD (a INT,b VARCHAR(4))"}, false},
        {named("Kelvo ODBC"), {"a INT"}, {"ALTER TABLE t ADD a INT"}, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really writes its output argument.
        bool eachAlone = !c.eachAlone;
        EXPECT_EQ(AddColumnStatements(c.product, head, c.definitions, eachAlone), c.statements) << c.product.text;
        EXPECT_EQ(eachAlone, c.eachAlone) << c.product.text;
    }
}

TEST(Products, PredicatesOnInjectedNames) {
    Types();
    auto named = [](const char* driver) {
        ProductSubject s;
        s.named = true;
        s.text = driver;
        s.dbmsName = "X";
        return s;
    };
    // Describes a product through its type entry: text is the display name, and the driver name is
    // held separately in typeDriver. The named form above puts the driver name in text instead,
    // and the predicates treat the two differently.
    auto typed = [](const char* display, const char* driver = "") {
        ProductSubject s;
        s.text = display;
        s.typeDriver = driver;
        s.dbmsName = "X";
        return s;
    };
    // The same driver name satisfies IsSybaseDriver but not IsSybase, so the two aren't
    // interchangeable. IsSybase does accept the display name, whatever its case.
    EXPECT_TRUE(IsSybaseDriver(named("INTERSOLV OEM 2.12 32-BIT Sybase")));
    EXPECT_FALSE(IsSybase(named("INTERSOLV OEM 2.12 32-BIT Sybase")));
    EXPECT_TRUE(IsSybase(typed("sybase sql server")));
    EXPECT_TRUE(IsInformix(named("INFORMIX 7.2")));
    EXPECT_TRUE(IsInformix(typed("Informix")));
    EXPECT_FALSE(IsInformix(typed("PostgreSQL ANSI")));
    EXPECT_TRUE(IsKelvo(named("Kelvo ODBC")));
    ProductSubject early = named("Kelvo ODBC");
    // An empty dbmsName makes IsKelvo false even though the driver name matches, which is why both
    // helpers fill it in.
    early.dbmsName.clear();
    EXPECT_FALSE(IsKelvo(early));
    // For an unknown product the dbmsName decides, and its case matters: "KELVO DB" fails while
    // "Kelvo DB" matches.
    ProductSubject unknown;
    unknown.known = false;
    unknown.dbmsName = "KELVO DB";
    EXPECT_FALSE(IsKelvo(unknown));
    unknown.dbmsName = "Kelvo DB";
    EXPECT_TRUE(IsKelvo(unknown));
    EXPECT_FALSE(IsInformix(unknown));
    // Both subjects show the same display name, so only typeDriver can tell the variant apart.
    EXPECT_TRUE(IsProduct210Variant(typed("Ostrel SQL", "Ostrel Lite driver")));
    EXPECT_FALSE(IsProduct210Variant(typed("Ostrel SQL", "Ostrel driver")));
    EXPECT_TRUE(IsProduct204205210(typed("Mendel Server")));
    EXPECT_TRUE(IsProductS68(typed("rastev")));
    // A display name must match as a whole, so a trailing " 2" rules it out, whereas a driver name
    // is searched for the word anywhere in it.
    EXPECT_FALSE(IsProductS68(typed("rastev 2")));
    EXPECT_TRUE(IsProductS68(named("the Rastev driver")));
    for (const char* plain : {"SQLite3", "PostgreSQL ANSI"}) {
        const ProductSubject s = typed(plain);
        EXPECT_FALSE(IsProduct205(s) || IsProduct204Or210(s) || IsInformix(s) || IsKelvo(s) || IsSybase(s) ||
                     IsProductS67(s) || IsProductS68(s) || IsProductS70OrS72(s) || IsGroupwareSqlType(s))
            << plain;
    }
}

TEST(Settings, FieldsOfATemplate) {
    // Indexes count from zero, and one past the last field gives an empty string, not an error.
    // Only the given separator splits, so "dbf,ndx" stays one field.
    EXPECT_EQ(GetSettingField("a;b;c", 2, ";"), "c");
    EXPECT_EQ(GetSettingField("a;b;c", 3, ";"), "");
    EXPECT_EQ(GetSettingField("a;b;c", 0, ";"), "a");
    EXPECT_EQ(GetSettingField("x;srv;,/;db;dbf,ndx", 4, ";"), "dbf,ndx");
}

TEST(ConnectStrings, ValuesNeverAddAttributes) {
    EXPECT_EQ(BraceValue("plain"), "plain");
    // A semicolon, a closing brace or a leading space causes bracing, and a closing brace inside
    // is doubled so that it can't end the value early.
    EXPECT_EQ(BraceValue("u;Database=/x"), "{u;Database=/x}");
    EXPECT_EQ(BraceValue("a}b"), "{a}}b}");
    EXPECT_EQ(BraceValue(" edge"), "{ edge}");
    // Builds DSN=x;UID={u;PWD=1};PWD={p}}w;Driver=y}; which must parse as three attributes. The
    // PWD and Driver inside the braces stay part of the values.
    const std::string s = "DSN=x;UID=" + BraceValue("u;PWD=1") + ";PWD=" + BraceValue("p}w;Driver=y") + ";";
    const auto attributes = ParseConnectString(s);
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(AttributeValue(s, "uid"), "u;PWD=1");
    EXPECT_EQ(AttributeValue(s, "PWD"), "p}w;Driver=y");
    EXPECT_FALSE(AttributeValue(s, "Driver").has_value());
    EXPECT_EQ(RemoveAttributes(s, {"UID", "PWD"}), "DSN=x;");
    // The key is found regardless of case but keeps its position and original spelling. The new
    // value is braced when needed, and the result ends with a semicolon even if the input didn't.
    EXPECT_EQ(ReplaceAttribute("DSN=a;DATABASE=one;X=1", "database", "t;w"), "DSN=a;DATABASE={t;w};X=1;");
}

TEST(ConnectStrings, ChangedPasswordReplacesTheOld) {
    // The new password takes over the PWD attribute in kept, and NEWPWD disappears. The remainder
    // drops the user and both passwords, leaving the rest in order.
    const ReturnedCredentials r = SettleCredentials("DSN=s;UID=ann;PWD=old;NEWPWD={n;ew};HOST=h");
    EXPECT_EQ(r.user, "ann");
    EXPECT_EQ(r.password, "n;ew");
    EXPECT_EQ(AttributeValue(r.kept, "PWD"), "n;ew");
    EXPECT_FALSE(AttributeValue(r.kept, "NEWPWD").has_value());
    EXPECT_EQ(r.remainder, "DSN=s;HOST=h;");
    const ReturnedCredentials plain = SettleCredentials("DSN=s;PWD=x");
    EXPECT_FALSE(plain.user.has_value());
    EXPECT_EQ(plain.password, "x");
    EXPECT_EQ(plain.kept, "DSN=s;PWD=x");
}

TEST(Catalogue, UserNameAmongTheOwners) {
    using V = std::vector<std::string>;
    EXPECT_EQ(OrderOwnerCategories({"A", "C"}, "B"), (V{"A", "B", "C"}));
    // Ordering ignores case: by byte value "B" would sort before "a". In the last check "b"
    // already counts as the user name, so nothing is added and its spelling stays.
    EXPECT_EQ(OrderOwnerCategories({"a", "c"}, "B"), (V{"a", "B", "c"}));
    EXPECT_EQ(OrderOwnerCategories({"A", "AA"}, "B"), (V{"A", "AA", "B"}));
    EXPECT_EQ(OrderOwnerCategories({}, "B"), (V{"B"}));
    EXPECT_EQ(OrderOwnerCategories({"A", "b", "C"}, "B"), (V{"A", "b", "C"}));
}

TEST(Names, SplittingTableNames) {
    Types();
    OdbcConnection c;
    c.typeCode = 9998;  // no entry: an ordinary driver
    // Captures the connection by reference, so each setting changed below carries over into later
    // calls until it is set again.
    auto split = [&](const char* name) {
        const TableNameParts p = SplitTableName(c, "REC", name, 1);
        return p.qualifier + "|" + p.owner + "|" + p.table;
    };
    c.qualifierSeparator = ".";
    c.qualifierKind = 2;
    c.categoryMode = 2;
    EXPECT_EQ(split("owner.table"), "|owner|table");
    c.categoryMode = 3;
    CopyText(c.currentCategory, sizeof c.currentCategory, "db1");
    EXPECT_EQ(split("owner.table"), "db1|owner|table");
    // With 0 as the last argument the qualifier comes from the "REC" argument; with 1, as in
    // split, it came from the current category.
    EXPECT_EQ(SplitTableName(c, "REC", "owner.table", 0).qualifier, "REC");
    c.qualifierSeparator = "@";
    c.namingFlags = kNamingOwners;
    CopyText(c.userName, sizeof c.userName, "ann");
    // The part before "@" is the qualifier. With kNamingOwners the rest splits at the dot, and a
    // missing owner is filled from userName; without that flag the dot stays in the table name, as
    // in "t.x".
    EXPECT_EQ(split("q@o.t"), "q|o|t");
    EXPECT_EQ(split("q@t"), "q|ann|t");
    c.namingFlags = 0;
    c.qualifierKind = 3;
    EXPECT_EQ(split("q@t.x"), "q||t.x");
    c.qualifierSeparator.clear();
    c.categoryMode = 2;
    // The current category set earlier, "db1", now supplies the owner instead of the qualifier.
    EXPECT_EQ(split("plain"), "|db1|plain");
    c.categoryMode = 0;
    EXPECT_EQ(split("o.t"), "|o|t");

    // A file-based type: the path is the qualifier.
    OdbcTypeEntry file;
    file.typeCode = 203;
    file.kind = kKindFileDriver;
    // The driver state outlives this test, so the entry goes in at the front and is erased from
    // there below. The checks in between are EXPECTs, which don't leave the test on failure, so
    // the erase is still reached.
    Driver().types.insert(Driver().types.begin(), file);
    c.typeCode = 203;
    // Splits at the last backslash, or after the drive colon if there is none; the colon stays
    // with the qualifier.
    EXPECT_EQ(split("C:\\DATA\\CUST.DBF"), "C:\\DATA||CUST.DBF");
    EXPECT_EQ(split("C:CUST.DBF"), "C:||CUST.DBF");
    EXPECT_EQ(split("CUST.DBF"), "||CUST.DBF");
    EXPECT_EQ(StripTableExtension(c, "CUST.DBF"), "CUST");
    Driver().types.erase(Driver().types.begin());
    c.typeCode = 9998;
    c.qualifierKind = 1;
    EXPECT_EQ(StripTableExtension(c, "CUST.DBF"), "CUST.DBF");

    std::string unique;
    // The suffix is the number in hex, and the return value is the number used. With a limit of 12
    // the name may take 8 characters: "T_" and "AB" use four, leaving "orde" from "orders". A
    // limit of 0 means no shortening, and a starting number of 0 is replaced by a nonzero one.
    EXPECT_EQ(MakeUniqueName(c, "orders", "T_", unique, 12, 0xAB), 0xABu);
    EXPECT_EQ(unique, "T_ordeAB");  // ends four characters before the limit
    EXPECT_EQ(MakeUniqueName(c, "o", "T_", unique, 0, 0x1F), 0x1Fu);
    EXPECT_EQ(unique, "T_o1F");
    EXPECT_NE(MakeUniqueName(c, "o", "T_", unique, 0, 0), 0u);
}

TEST(Names, TextHelpers) {
    EXPECT_TRUE(IsWrappedIn("\"ab\"", "\""));
    // One quote can't serve as both the opening and the closing one, and an empty wrapper never
    // counts as wrapping.
    EXPECT_FALSE(IsWrappedIn("\"", "\""));
    EXPECT_FALSE(IsWrappedIn("ab", ""));
    // The same text is expected at both ends, so "[" doesn't pair with "]" and the input comes
    // back unchanged.
    EXPECT_EQ(UnwrapText("[x]", "["), "[x]");
    EXPECT_EQ(UnwrapText("'x'", "'"), "x");
    EXPECT_EQ(WrapText("x", "'"), "'x'");
    // Text that is already wrapped isn't wrapped a second time.
    EXPECT_EQ(WrapText("'x'", "'"), "'x'");
    EXPECT_EQ(LastPathComponent("a\\b/c.d"), "c.d");
}

}  // namespace
