// The driver frame: type record, names, creating, opening and closing.
#include <filesystem>

#include "scratch_fixture.h"

namespace fs = std::filesystem;

namespace {

// Checks what the driver does around the records: how it describes itself, cleans up names, and
// ties table files to the life of their handles. The tests call the driver's functions directly
// and take Make, Insert and Close from the fixture. Several of them open or close a table by hand
// beside the fixture, so the number of holders of a handle matters there.
class FrameTest : public ScratchTest {};

TEST_F(FrameTest, TypeRecordDescribesScratchTables) {
    DataSourceTypeRecord r{};
    // Null for both outputs is a permitted call and succeeds.
    EXPECT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(DBInfo(&r, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(r.typeCode, 16u);
    EXPECT_EQ(r.capabilities[1].maxLength, 256u);
    EXPECT_EQ(r.capabilities[0].maxLength, 0xFFFFu);
    EXPECT_EQ(r.capabilities[2].maxDecimals, 0u);
    EXPECT_EQ(r.capabilities[3].defineLimit, 32u);
    EXPECT_EQ(r.flags252, 32u);
    EXPECT_EQ(r.extensionCheck, 1u);
    EXPECT_STREQ(r.displayName, "ZZZ Data");
    EXPECT_STREQ(r.extensions, "ZZZ");
    EXPECT_EQ(r.maxFields, 256u);
    EXPECT_STREQ(r.openFilter, "Z-Database (*.ZZZ)|*.ZZZ|");
    int filled = 0;
    // Each slot in use adds one. The expected total is exact, so adding or removing a driver
    // function means changing it here as well.
    for (int i = 0; i < kDriverSlotCount; ++i) filled += GetFuncVec()->slots[i] != nullptr;
    EXPECT_EQ(filled, 50);
    EXPECT_EQ(GetFuncVec()->slots[kSlotReserved74], nullptr);
}

TEST_F(FrameTest, FieldNameChecks) {
    struct Case {
        const char* in;
        int status;
        const char* out;
    };
    // Blanks around the name and the quotes go away. A quote that opens the name may lack its
    // partner, but text before or after the quoted part is an error, as is a lone quote at the
    // end. The long name has 33 characters, one more than the 32 that the numbering test below
    // uses.
    const Case cases[] = {
        {"  \"Total\"  ", 0, "Total"},   {"\"\"", kEngineEmptyName, ""},
        {"\"Total\" x", kEngineUnbalancedQuote, ""}, {"x \"Total\"", kEngineUnbalancedQuote, ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567", kEngineNameTooLong, ""}, {"", kEngineEmptyName, ""},
        {"   ", kEngineEmptyName, ""},  {"abc\"", kEngineUnbalancedQuote, ""}, {" \"", kEngineEmptyName, ""},
        {" \"Open end", 0, "Open end"},
    };
    for (const Case& c : cases) {
        char name[300];
        // The check edits the name in place, so it needs a writable copy of the literal.
        std::snprintf(name, sizeof name, "%s", c.in);
        EXPECT_EQ(ChkFldName(16, 0, 0, name, 0, 0), c.status) << c.in;
        if (c.status == 0) {
            EXPECT_STREQ(name, c.out);
        }
    }
    char longTable[300];
    // Finds both sides of the limit for table names, which 0xFFFF in place of a field number
    // selects: 261 characters are refused, and cut to 260 they pass.
    std::memset(longTable, 'a', 261);
    longTable[261] = 0;
    EXPECT_EQ(ChkFldName(16, 0, 0, longTable, 0xFFFF, 0), kEngineTableNameTooLong);
    longTable[260] = 0;
    EXPECT_EQ(ChkFldName(16, 0, 0, longTable, 0xFFFF, 0), 0);
    // The answer is 1 for equal names and 0 for different ones, unlike strcmp.
    EXPECT_EQ(CmpFldNm(0, 0, "Name", "NAME"), 1);
    EXPECT_EQ(CmpFldNm(0, 0, "Name", "Nam"), 0);
}

// Names that differ only in case count as repeats, yet keep their own spelling. A full name of 32
// characters is cut to 30 to make room for "_1", so the result is again 32 long.
TEST_F(FrameTest, RepeatedFieldNamesAreNumbered) {
    std::vector<FieldDescriptor> f(5, FieldDescriptor{1, 10, 0, "", 0, 0, 0, 0, 0});
    std::strcpy(f[0].name, "Name");
    std::strcpy(f[1].name, "NAME");
    std::strcpy(f[2].name, "name");
    std::strcpy(f[3].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456");
    std::strcpy(f[4].name, "abcdefghijklmnopqrstuvwxyz123456");
    TableHandle* h = Make(f);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->fields[0].name, "Name");
    EXPECT_STREQ(h->fields[1].name, "NAME_1");
    EXPECT_STREQ(h->fields[2].name, "name_2");
    EXPECT_STREQ(h->fields[4].name, "abcdefghijklmnopqrstuvwxyz1234_1");
}

TEST_F(FrameTest, NamedTableOwnsItsFilesUntilTheLastClose) {
    // The process id keeps test runs that happen side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("lqzdb-frame-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string name = (dir / "t1.dbf").string();
    TableHandle* h = Make(TestFields(), name.c_str());
    ASSERT_NE(h, nullptr);
    // The given extension is replaced: t1.dbf leads to one file for the records and one for the
    // memos.
    EXPECT_TRUE(fs::exists(dir / "t1.ZZZ"));
    EXPECT_TRUE(fs::exists(dir / "t1.MMM"));
    EXPECT_STREQ(h->tableName, (dir / "t1.ZZZ").string().c_str());
    EXPECT_EQ(h->recordIdSize, 8u);

    // A second create of the same name finds the file taken.
    TableHandle* again = nullptr;
    SlotWord block[5] = {};
    const auto fields = TestFields();
    EXPECT_EQ(CreateTable(0, name.c_str(), 5, fields.data(), &again, block, nullptr), kEngineCannotCreateFile);

    TableHandle* opened = nullptr;
    // Opening a table that is already open returns the same handle and adds a holder, which the
    // two closes below depend on.
    EXPECT_EQ(OpenTable(0, h->tableName, &opened, block, nullptr), 0);
    EXPECT_EQ(opened, h);
    EXPECT_EQ(block[1], 16);
    std::string upper = h->tableName;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // The look-up of open tables respects case, so the upper-case path finds nothing.
    EXPECT_EQ(OpenTable(0, upper.c_str(), &opened, block, nullptr), kEngineNotFound);
    Insert(h, {"a", 1.0, {}, {}});
    CloseTable(h);  // one holder is left
    EXPECT_TRUE(fs::exists(dir / "t1.ZZZ"));
    Close(h);
    EXPECT_FALSE(fs::exists(dir / "t1.ZZZ"));
    EXPECT_FALSE(fs::exists(dir / "t1.MMM"));
    EXPECT_FALSE(fs::exists(dir / "t1.XXX"));
    fs::remove_all(dir);
}

TEST_F(FrameTest, UnnamedTablesGoToTheTemporaryFolder) {
    TableHandle* a = Make(TestFields(false));
    TableHandle* b = Make(TestFields(false));
    ASSERT_TRUE(a && b);
    EXPECT_NE(std::string(a->tableName), std::string(b->tableName));
    EXPECT_EQ(fs::path(a->tableName).extension(), ".ZZZ");
    // Finding the text at position 0 means that the file name begins with it.
    EXPECT_EQ(fs::path(a->tableName).filename().string().rfind("ZZZ", 0), 0u);
    EXPECT_TRUE(fs::exists(a->tableName));
    // Copied because the handle, and the name in it, may not be used after the close.
    const std::string path = a->tableName;
    Close(a);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FrameTest, PropertiesOfAPlainTable) {
    TableHandle* h = Make(TestFields());
    // Starts at -1, so a 0 found later was really written by the driver.
    SlotWord out = -1;
    EXPECT_EQ(GetPKProperty(16, 4, 0, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(GetPKProperty(16, 3, 0, &out), kEngineNotSupported);
    EXPECT_EQ(GetTableProperty(h, 8, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(GetTableProperty(h, 14, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(GetTableProperty(h, 9, &out), kEngineNotSupported);
    EXPECT_EQ(GetTableProperty(h, 16, &out), kEngineNotSupported);
    EXPECT_EQ(GetTableProperty(h, 2, &out), kEngineNotSupported);
    int sensitive = 5;
    EXPECT_EQ(GetCaseSensitivity(h, &sensitive), 0);
    EXPECT_EQ(sensitive, 0);
    EXPECT_EQ(IsSameTable(h, h), 1);
    TableHandle* other = Make(TestFields());
    EXPECT_EQ(IsSameTable(h, other), 0);
    // A refused delete leaves the table usable, as the insert and count that follow show.
    EXPECT_EQ(DeleteTable(h), kEngineNotSupported);
    int32_t count = -1;
    Insert(h, {"x", {}, {}, {}});
    EXPECT_EQ(RecordCount(h, &count, 0), 0);
    EXPECT_EQ(count, 1);
}

}  // namespace
