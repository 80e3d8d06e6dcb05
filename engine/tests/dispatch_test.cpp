// The engine's answers for empty slots, the number checks and the wrapping of
// tables in scratch-table caches, with fake drivers in a sandbox installation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine_sandbox.h"

namespace {

// Mirror of the fake driver's record of its last cache creation.
struct CacheRequest {
    // The words handed to the scratch driver. The test reads the driver's own memory through this
    // struct, so the order and sizes of the fields must stay the same as in the fake driver.
    SlotWord source[15];
    SlotWord fieldCount;
    const FieldDescriptor* fields;
};

// The tests reach the engine in two ways: through the sandbox's api table, and through Op for
// routines exported by name. SetUp shuts the engine down and empties the folder, so each test adds
// its drivers first and then calls Start.
class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = std::make_unique<EngineSandbox>();
        std::ofstream ini(box_->folder() + "/config/WIN.INI");
        // The number checks depend on these marks: $ as currency, a point for decimals and a comma
        // for groups. They are fixed here so that the results do not follow the machine's own
        // settings.
        ini << "[intl]\niCountry=1\nsLanguage=ENU\nsCurrency=$\nsDecimal=.\nsThousand=,\nsList=,\n";
    }
    static void TearDownTestSuite() { box_.reset(); }

    void SetUp() override {
        box_->api.exit();
        box_->ClearDrivers();
    }

    // Does not call exit itself but relies on SetUp for that. count_ includes the engine's
    // built-in types here. A failed ASSERT leaves only this method, not the test that called it.
    void Start() {
        HostCallbackTable host{};
        ASSERT_EQ(box_->api.init(&types_, &count_, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0), 0);
    }

    int IndexOf(const char* library) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (std::strcmp(types_[i].libraryName, library) == 0) return static_cast<int>(i);
        return -1;
    }

    // Callers pass decltype(&Name) as Fn, so the signature comes from the header's declaration and
    // need not be repeated.
    template <typename Fn>
    static Fn Op(const char* name) { return box_->Export<Fn>(name); }

    static std::unique_ptr<EngineSandbox> box_;
    DataSourceTypeRecord* types_ = nullptr;
    uint32_t count_ = 0;
};
std::unique_ptr<EngineSandbox> Dispatch::box_;

// Special values for the decimals of a field. The length can also be (uint32_t)-2, but there it is
// a negative power of ten, not the mark for integers.
constexpr uint32_t kPrecision = static_cast<uint32_t>(-1);
constexpr uint32_t kInteger = static_cast<uint32_t>(-2);

TEST_F(Dispatch, NumberChecksFollowTheFieldSize) {
    Start();
    const auto validNum = Op<decltype(&XValidNum)>("XValidNum");
    struct Case {
        uint32_t length, decimals;
        const char* text;
        int accepted;
        double value;
    };
    // With kPrecision the length limits the digits before the point: 123.45 has three and fits
    // length 3, while 1234.5 has four and does not. A length of -2 wants a value below 0.01, so
    // 0.005 passes and 0.05 fails.
    const Case cases[] = {
        {8, 2, "(1,234.50)", 1, -1234.5},     // parentheses make it negative
        {8, 2, "$12-", 1, -12},               // currency before, minus after
        {8, 2, " - 5 ", 1, -5},
        {8, 2, "12 %", 1, 0.12},
        {8, 2, "--5", 0, 0},                  // a sign twice
        {8, 2, "$5$", 0, 0},                  // currency twice
        {8, 2, "12)", 0, 0},                  // ")" without "("
        {8, 2, "(12", 0, 0},                  // "(" without ")"
        {8, 2, "1.2.3", 0, 0},
        {8, 2, "12abc", 0, 0},
        {4, 0, "1234", 1, 1234},
        {4, 0, "-1234", 0, 0},                // the sign needs a place too
        {3, 0, "1,234", 0, 0},                // grouped digits all count
        {4, 0, "0001", 1, 1},                 // leading zeros do not
        {15, kInteger, "40000", 0, 0},
        {15, kInteger, "-32767", 1, -32767},
        {10, kInteger, "40000", 1, 40000},    // only length 15 is a short integer
        {3, kPrecision, "123.45", 1, 123.45},
        {3, kPrecision, "1234.5", 0, 0},
        {static_cast<uint32_t>(-2), kPrecision, "0.005", 1, 0.005},  // below 10^-2
        {static_cast<uint32_t>(-2), kPrecision, "0.05", 0, 0},
        {static_cast<uint32_t>(-2), kPrecision, "1", 0, 0},
    };
    for (const Case& c : cases) {
        FieldDescriptor field{0, c.length, c.decimals, "N", 0, 0, 0, 0, 0};
        // Start values that no accepted row expects, so a check that accepts the text but forgets
        // to write its results is noticed.
        double value = 99;
        int status = -1;
        EXPECT_EQ(validNum(&field, c.text, &value, &status), c.accepted) << c.text;
        // For a refused text only the return value is checked; what is left in value and status is
        // not laid down here.
        if (c.accepted) {
            EXPECT_NEAR(value, c.value, 1e-9) << c.text;
            EXPECT_EQ(status, 0) << c.text;
        }
    }
    double value = 0;
    int status = -1;
    EXPECT_EQ(validNum(nullptr, "1,234,567.5", &value, &status), 1);  // no field: any size
    EXPECT_DOUBLE_EQ(value, 1234567.5);
}

TEST_F(Dispatch, NumberMarkScanSharesItsFlags) {
    Start();
    const auto xtra = Op<decltype(&XValidNumXtra)>("XValidNumXtra");
    // The same flags go into the scan before the digits and the one after them. That is how a
    // closing parenthesis can be matched with its opening one, and a second currency sign refused.
    int currency = 0, percent = 0, open = 0, close = 0, minus = 0;
    const char* text = " ($ 12)";
    const char* cursor = text;
    ASSERT_EQ(xtra(&cursor, &currency, &percent, &open, &close, &minus, 1), 1);
    EXPECT_EQ(cursor, text + 4);  // on the first digit
    // The opening parenthesis and the currency sign were each counted once.
    EXPECT_EQ(currency + open, 2);
    // Steps over the digits 1 and 2, which the scan does not do itself, and lands on the closing
    // parenthesis.
    cursor += 2;
    ASSERT_EQ(xtra(&cursor, &currency, &percent, &open, &close, &minus, 1), 1);
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(close, 1);
    const char* again = "(";
    EXPECT_EQ(xtra(&again, &currency, &percent, &open, &close, &minus, 1), 0);  // "(" a second time
}

TEST_F(Dispatch, FieldNameDefaultsWhenTheDriverHasNone) {
    box_->AddDriver("one", "lqone.so");
    Start();
    const int one = IndexOf("lqone.so");
    ASSERT_GE(one, 0);
    const auto check = Op<decltype(&XChkFldName)>("XChkFldName");
    const auto compare = Op<decltype(&XCmpFldNm)>("XCmpFldNm");
    const auto convert = Op<decltype(&XFldNmConvert)>("XFldNmConvert");

    struct CheckCase { const char* name; int result; };
    // A plain dot or a quote inside a quoted name gives -5014, and a quote that is never closed
    // -5013. The last name has 33 characters and is too long.
    const CheckCase checks[] = {
        {"Name", 0}, {"", -5011}, {"\"\"", -5011}, {"\"abc", -5013}, {"a.b", -5014},
        {"\"a.b\"", 0}, {"\"a\"b\"", -5014}, {"abcdefghijklmnopqrstuvwxyz0123456", -5012},
    };
    for (const CheckCase& c : checks) {
        // The routine takes a buffer it may write to, so each name is copied out of its literal
        // first.
        char name[64];
        std::strcpy(name, c.name);
        EXPECT_EQ(check(one, 0, 0, name, 0, 0), c.result) << c.name;
        EXPECT_STREQ(name, c.name) << "without conversion the name stays";
    }
    char accented[] = "Caf\xE9";        // the OEM set has it: unchanged
    char euro[] = "Price\x80";          // the OEM set lacks it: replaced
    EXPECT_EQ(check(one, 0, 1, accented, 0, 0), 0);
    EXPECT_STREQ(accented, "Caf\xE9");
    EXPECT_EQ(check(one, 0, 1, euro, 0, 0), 0);
    EXPECT_STRNE(euro, "Price\x80");
    char name[8] = "Name";
    // count_ is one past the last type, the smallest index that has to be refused.
    EXPECT_EQ(check(static_cast<int>(count_), 0, 0, name, 0, 0), -3001);  // no such type

    EXPECT_EQ(compare(one, 0, "Name", "NAME"), 1);
    EXPECT_EQ(compare(one, 0, "Name", "Names"), 0);

    struct ConvertCase { const char* in; const char* out; };
    // A space or a hyphen makes quotes necessary. A name already in quotes must not get a second
    // pair.
    const ConvertCase conversions[] = {
        {"first name", "\"first name\""}, {"a-b", "\"a-b\""}, {"\"a b\"", "\"a b\""}, {"Letters", "Letters"},
    };
    for (const ConvertCase& c : conversions) {
        // The name is converted in place, so the buffer needs room for two more quotes and the
        // closing zero.
        char buffer[64];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(convert(one, 0, buffer), 0);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST_F(Dispatch, Code203RefusesCreateDeleteAndAlter) {
    box_->AddDriver("one", "lqone.so");
    box_->AddDriver("cached", "lqcached.so");
    Start();
    const int plain = IndexOf("lqone.so"), odbc = IndexOf("lqcached.so");
    // The rule under test hangs on type code 203, so the fake driver is checked for it first.
    ASSERT_EQ(types_[odbc].typeCode, 203u);
    // The ordinary driver supports all three slots, which shows that the refusal comes from the
    // type and not from the engine as a whole.
    for (int slot : {kSlotCreateTable, kSlotDeleteTable, kSlotAlterTable}) {
        EXPECT_EQ(box_->api.isSupported(plain, slot), 1) << slot;
        EXPECT_EQ(box_->api.isSupported(odbc, slot), 0) << slot;
    }
    EXPECT_EQ(box_->api.isSupported(odbc, kSlotOpenTable), 1);
}

TEST_F(Dispatch, TableThatNeedsACacheIsWrappedInAScratchTable) {
    box_->AddDriver("cached", "lqcached.so");
    box_->AddDriver("scratch", "lqscratch.so");
    Start();
    const int source = IndexOf("lqcached.so"), scratch = IndexOf("lqscratch.so");

    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // The first word carries the open flags into the call and the table's answer out of it, so it
    // is checked again afterwards with another meaning.
    block.words[0] = kOpenReadOnly;
    ASSERT_EQ(box_->api.openTable(source, 0, "orders", &h, &block), 0);
    ASSERT_NE(h, nullptr);
    // The handle given to the caller belongs to the scratch driver, not to the driver that was
    // asked to open the table.
    EXPECT_EQ(h->driverRow, types_[scratch].driverRow);
    EXPECT_EQ(block.words[0], 1 | kOpenKeep400);  // property 8, and the driver's 0x400 kept
    EXPECT_EQ(block.words[1], 16);
    const auto* request = reinterpret_cast<const CacheRequest* (*)()>(
        box_->DriverExport("lqscratch.so", "FakeLastCache"))();
    const SlotWord* words = request->source;
    // Word 4 carries the address of the source table, the only way for the test to reach it, since
    // the caller never receives that handle.
    const auto* wrapped = reinterpret_cast<const TableHandle*>(words[4]);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->driverRow, types_[source].driverRow);
    EXPECT_STREQ(wrapped->tableName, "orders");
    EXPECT_EQ(words[1], 4);  // the source's record-id size
    EXPECT_EQ(words[2], 1);  // read-only
    EXPECT_EQ(words[3], 1);
    for (int w : {0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(words[w], 0) << "word " << w;
    EXPECT_EQ(request->fieldCount, 2);
    // The cache is described with the source table's own field array, the same pointer and not a
    // copy.
    EXPECT_EQ(request->fields, wrapped->fields);

    // With 0x20 the caller gets the driver's own table.
    TableHandle* own = nullptr;
    OpenParameterBlock direct{};
    direct.words[0] = kOpenDriverTable;
    ASSERT_EQ(box_->api.openTable(source, 0, "orders", &own, &direct), 0);
    EXPECT_EQ(own->driverRow, types_[source].driverRow);
    // Still the one creation from the first open: the direct open made no second cache.
    EXPECT_EQ(box_->Counters("lqscratch.so")[kCreateTable], 1);
    box_->api.closeTable(own);
    box_->api.closeTable(h);
    // The source table is closed separately, after the scratch table built on it. The cast is
    // needed only because the test looked at it through a const pointer.
    box_->api.closeTable(const_cast<TableHandle*>(wrapped));
}

TEST_F(Dispatch, CacheThatCannotBeMadeClosesTheTable) {
    box_->AddDriver("cached", "lqcached.so");  // no scratch-table type registered
    Start();
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // The source table opens, but there is no type to hold its cache. The whole call then fails,
    // with no handle given out and the source closed exactly once, so nothing stays open behind
    // the caller's back.
    EXPECT_EQ(box_->api.openTable(IndexOf("lqcached.so"), 0, "orders", &h, &block), -2008);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(box_->Counters("lqcached.so")[kCloseTable], 1);
}

}  // namespace
