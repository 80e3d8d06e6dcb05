// Typed numbers and finds through the started query engine, with the
// system's German locale and no WIN.INI: the engine reads numbers with the
// separators the program's locale gives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_state.h"
#include "calc_eval.h"
#include "display_format.h"
#include "input_text.h"
#include "linked_engine.h"
#include "locale_settings.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_find.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"
#include "vlmrexpr.h"

using namespace records;

// The C library's newlocale keeps a copy of LOCPATH it never frees; tell
// the leak checker so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // A leak is dropped when a function in its allocation stack matches this pattern, so other
    // leaks in the tests are still reported.
    return "leak:argz_add_sep\n";
}

namespace {

// One order record shown by every row: its total.
class OneOrder : public app::RecordsServices {
public:
    // Table 1 is the table the find test fills in and the one its field ids name, so the three
    // have to agree.
    uint16_t DataStateMainTable(const void*) override { return 1; }
    const void* RowGetFieldValue(uint32_t fieldId, void*) override {
        // Field 1 of table 1 is the only one with a value; a request for another field gets a null
        // pointer.
        return fieldId == MakeFieldId(1, 1) ? value : nullptr;
    }
    // Byte 0 holds the flags and bytes 1 to 8 the double. The test copies each total to value + 1
    // and leaves the flag byte at zero, so the value never counts as blank.
    uint8_t value[9] = {};
};

// The engine is started once for the suite and the tests share it, along with the environment and
// the current view. A test that changes the view or the installed neighbours has to put them back
// itself.
class EngineNumbers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string root = schema_test::EngineFolder();
        const std::string locales = root + "/locales";
        std::filesystem::create_directories(locales);
        // The locale is built into the engine's own folder, so the machine need not have German
        // installed. The output is thrown away; the exit status alone decides whether the tests
        // run or are skipped.
        const std::string command = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
        german_ = std::system(command.c_str()) == 0;
        if (german_) {
            setenv("LOCPATH", locales.c_str(), 1);
            // LC_ALL outranks the single categories and these outrank LANG, so a value left in the
            // environment would hide the German setting made through LANG below.
            unsetenv("LC_ALL");
            unsetenv("LC_NUMERIC");
            unsetenv("LC_TIME");
            setenv("LANG", "de_DE.UTF-8", 1);
        }
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        void* settings = nullptr;
        // The environment is complete before the engine starts. XInit hands back the expression
        // settings through its pointer argument, and the locale code below loads into that same
        // record.
        startStatus_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, &settings, "EN", 0, 0);
        if (startStatus_ == 0) {
            app::LocaleReset();
            app::LocaleLoadSettings(static_cast<ExpressionSettingsRecord*>(settings));
            FmtBuildDefaults();
        }
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
        app::LocaleReset();
    }
    void SetUp() override {
        // A fatal failure or a skip in SetUp keeps the test body from running, so the tests never
        // call an engine that did not start.
        ASSERT_EQ(startStatus_, 0);
        if (!german_) GTEST_SKIP() << "localedef or the locale sources are not installed";
        ASSERT_FALSE(std::filesystem::exists(schema_test::EngineFolder() + "/config/WIN.INI"));
    }
    static inline HostCallbackTable host_{};
    // Stays at -1 until XInit has run, so a suite whose setup stopped early fails in SetUp and
    // does not call XExit.
    static inline int startStatus_ = -1;
    static inline bool german_ = false;
};

// Both directions are checked: typed text to stored double, then double and date back to text.
// With a decimal comma and a grouping period, "1.234,56" is stored as 1234.56, while a second
// comma as in "12,34,5" is refused.
TEST_F(EngineNumbers, NumbersTypedAndShownInGermanForms) {
    FieldRecord number{};
    number.dataType = kValueNumber;
    number.width = 10;
    number.decimals = 2;
    struct Case {
        const char* typed;
        int message;
        double value;
    } cases[] = {
        {"1,5", 0, 1.5},           {"1.234,56", 0, 1234.56}, {"-0,25", 0, -0.25},
        {"12,34,5", kMsgNotNumber, 0}, {"1e999", kMsgNotNumber, 0}, {"--3", kMsgNotNumber, 0},
    };
    for (const Case& c : cases) {
        // The buffer starts out flagged blank, with the same layout as a row value: one flag byte,
        // then the eight bytes of the double.
        uint8_t buffer[9] = {kValueBlankFlag};
        int changed = 0;
        EXPECT_EQ(FldParseInputText(buffer, c.typed, nullptr, &number, &changed), c.message) << c.typed;
        // A refused text has no number to compare, so only its message is checked.
        if (c.message) continue;
        double stored = 0;
        // The double begins at an odd offset in the buffer; copying it avoids a misaligned read.
        std::memcpy(&stored, buffer + 1, sizeof stored);
        EXPECT_EQ(stored, c.value) << c.typed;
    }
    char text[32] = {};
    const double value = 1.5;
    FmtFormatValue(text, sizeof text, &value, &number, kFormatNone);
    EXPECT_STREQ(text, "1,5");
    FmtFormatDate(text, sizeof text, toDate(2024, 12, 31), kFormatShortDate);
    EXPECT_STREQ(text, "31.12.2024");
}

// The find text uses the decimal comma, so the limit must come out as 150.5. If the comma were
// dropped as a separator the limit would be 1505 and none of the four totals would match.
TEST_F(EngineNumbers, RowsAgainstAnEngineFind) {
    DocumentRecord* doc = schema::DocCreate("orders", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* orders = schema::DocGetTable(doc, 1);
    std::strcpy(orders->displayName, "orders");
    orders->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    orders->fieldCount = 1;
    std::strcpy(orders->fields[0].name, "total");
    orders->fields[0].dataType = kValueNumber;
    orders->fields[0].storageSize = 8;
    OneOrder rows;
    app::Neighbours n{};
    n.records = &rows;
    app::InstallNeighbours(n);
    app::CurrentView().document = doc;
    EngineFind* find = FndAlloc(1, 1);
    // FndParse stores the index of the parsed condition here, and FndAddTblPtr then ties that
    // index to the table. The find is passed by address, so the later calls use the pointer as
    // FndParse left it.
    int first = -1;
    ASSERT_EQ(FndParse(">150,5", &find, 1, 0, &first, doc), 0);
    ASSERT_EQ(FndAddTblPtr(&find, 0, 1, static_cast<uint16_t>(first)), 0);
    // The comparison is strict: 100 and 150.5 are not matched, 150.75 and 250 are. Each pass
    // overwrites the same row value, so one row object serves for all four.
    for (double total : {100.0, 150.5, 150.75, 250.0}) {
        std::memcpy(rows.value + 1, &total, sizeof total);
        EXPECT_EQ(CalcFindMatchesRow(find, &rows), total > 150.5 ? 1 : 0) << total;
    }
    FndFree(find);
    // The view and the neighbours are global and would otherwise keep pointers to the destroyed
    // document and to the local row object.
    app::CurrentView().document = nullptr;
    app::InstallNeighbours(app::Neighbours{});
    schema::DocDestroy(doc, 1);
}

}  // namespace
