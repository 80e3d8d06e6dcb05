// A document of two tables that python3-dbf writes (customers and their
// orders) through the real engine, a view in find mode over it, and
// sqlite3 over the same rows imported with its CSV import.
#pragma once

#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "condition_matrix.h"
#include "find/find_block.h"
#include "find_compact.h"
#include "find_compile.h"
#include "find_mode.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "formulas.h"
#include "joins.h"
#include "linked_engine.h"
#include "peer_tables.h"
#include "message_box.h"
#include "names.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace findtest {

namespace fs = std::filesystem;
using namespace finds;
using Ids = std::set<uint32_t>;

// Runs the find code against a document of two joined tables and gives the tests two answers to
// compare, the engine's record ids from RunFind and sqlite3's from Sqlite. The tables are prepared
// once per suite, while SetUp builds a new document, joins it and installs the view as the find
// services. Type stores one condition in a request row, and TypeFind takes a find from entering
// find mode to the compiled result. The view lends out the addresses of its find indexes, so tests
// and find code read and change the same state. TearDown has to undo the global hooks because they
// outlive a test.
inline constexpr const char* kPython = schema_test::PeerTables::kPython;
inline constexpr int kOrders = 400;

// Hands back the caller's default, so preferences kept on the machine cannot change a result.
inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// Returns the length without the terminator, as LoadString does. Ids other than the missing
// field's get an empty text.
inline int SchemaTexts(int id, char* buffer, int size) {
    const char* text = id == schema::kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// The view in find mode: its data state's find words and its layout.
class FindModeView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    // The main table starts as 2, which is kOrdersTable; a test on customers has to change it
    // before typing.
    uint16_t findModeFind = 0, appliedFind = 0, foundSetFind = 0, mainTable = 2;
    bool findMode = false, hasFoundSet = false;
    HGLOBAL layout = nullptr;
    std::vector<std::pair<int, std::string>> messages;
    int internalErrors = 0, escapes = 0;
    // While this is empty the formula dialog acts as if it had been cancelled.
    std::string formula;

    // Clears the answer first, so members not set here keep their defaults, then lends out the
    // addresses of the find indexes: the find code writes straight into this object. Without a
    // found set the pointer to its index is null, which differs from a found set whose index is
    // kNoFind.
    bool CurrentView(FindView* out) override {
        *out = FindView{};
        out->doc = doc;
        out->findModeFind = &findModeFind;
        out->appliedFind = &appliedFind;
        out->foundSetFind = hasFoundSet ? &foundSetFind : nullptr;
        out->mainTable = mainTable;
        out->findMode = findMode;
        out->layout = layout;
        out->layoutName = "Orders";
        out->partCode = 16;
        return true;
    }
    void SetFindMode(bool on) override { findMode = on; }
    void InternalError() override { ++internalErrors; }
    // A null text is kept as an empty string, so tests can compare id and text as a pair.
    int ShowMessage(int id, UINT, const char* text) override {
        messages.emplace_back(id, text ? text : "");
        return 1;
    }
    void QueueMenuRefresh() override {}
    void PostEscape() override { ++escapes; }
    // One scope for whichever field is asked about; the test of summaries in the condition field
    // list counts on it.
    uint32_t SummaryScopeOf(DocumentRecord*, uint32_t) override { return 1; }
    // A cancelled dialog leaves the caller's text untouched. Otherwise the formula is cut to fit
    // size, terminator included.
    bool FormulaDialog(DocumentRecord*, char* text, uint32_t size) override {
        if (formula.empty()) return false;
        std::snprintf(text, size, "%s", formula.c_str());
        return true;
    }
};

// One condition as a user would type it. Cells of the same Request must hold together, while
// separate requests are alternatives. The pointers are not owned, so the texts have to outlive the
// typing.
struct Cell {
    uint16_t table;
    const char* field;
    const char* text;
};
using Request = std::vector<Cell>;

class FindMode : public ::testing::Test {
protected:
    // The ids follow from the order in SetUp: customers are attached as table 1 and orders to the
    // table appended next.
    static constexpr uint16_t kCustomer = 1, kOrdersTable = 2;

    static void SetUpTestSuite() {
        // Orders name customers 1..40; items include a quote.
        schema_test::PeerTables::Prepare(schema_test::kCustomerOrdersWriter, schema_test::kCustomerOrdersImport,
                                         "40 " + std::to_string(kOrders) + " 40 \"tool|food|toy|book|o'clock\"");
    }
    static void TearDownTestSuite() { schema_test::PeerTables::Finish(); }

    // Skipping or a failed assertion leaves before the later steps run, so doc_ may still be null
    // when TearDown comes.
    void SetUp() override {
        if (!schema_test::PeerTables::HavePython()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_TRUE(schema_test::PeerTables::Ready());
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // Answers left by an earlier test go first. The ones queued next close message boxes and
        // the numbered dialogs by a key, so that a run does not wait for a user.
        platform::ClearDialogAnswers();
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
        for (int box : {32605, 32610, 32611, 32612, 32613, 32614, 32615})
            platform::AnswerDialog(box, {platform::DialogStep::Key(VK_ESCAPE)});
        // The observer captures this fixture, so TearDown must remove it before the object is
        // gone.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            reported_.emplace_back(id, args.empty() ? std::string() : args[0].Describe());
        });
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kCustomer, "CUSTOMER.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
        // The join pairs CUSTNO of both tables, and its matrix is built once the pair is in place.
        // This is what lets a condition on a customer's city select orders. The table and pair
        // calls report success with 0, JoinBuildMatrix with 1.
        const uint32_t join = joins::JoinNew(doc_);
        ASSERT_EQ(joins::JoinSetTables(doc_, static_cast<uint16_t>(join), kOrdersTable, 0, kCustomer, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, static_cast<uint16_t>(join), Id(kOrdersTable, "CUSTNO"),
                                          Id(kCustomer, "CUSTNO")),
                  0);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        // A handle for the view to show as its layout; nothing is written into the block here.
        layout_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        view_.doc = doc_;
        view_.layout = layout_;
        InstallServices(&view_);
    }
    // The services go first, then what hangs on the document (find list, row buffer, record
    // positions), and the document itself after them. A skipped test has no document and nothing
    // to undo.
    void TearDown() override {
        if (!doc_) return;
        InstallServices(nullptr);
        FindListDestroy(doc_);
        app::RecPosFree(row_);
        GlobalFree(layout_);
        app::DocFreeRecPos(doc_);
        docopen::DocCloseAndDestroy(doc_);
        schema::SetStringReader(nullptr);
        schema::SetPreferenceReader(nullptr);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }

    bool Attach(uint16_t id, const char* file) { return schema_test::PeerTables::Attach(doc_, id, file); }
    uint32_t Id(uint16_t table, const char* name) const { return schema_test::PeerTables::FieldId(doc_, table, name); }

    // Types a condition into the request row the view shows.
    int Type(uint16_t request, uint16_t table, const char* field, const char* text) {
        // In find mode the record id of the main table is the request number, counted from 1, even
        // when the condition belongs to another table.
        app::RecPosSetRecordId(row_, view_.mainTable, request);
        return FindSetFieldCondition(row_, Id(table, field), text);
    }
    // The requests typed in find mode, one screen after the other, then
    // the find performed: tidied and compiled. Its index.
    uint16_t TypeFind(const std::vector<Request>& requests) {
        // Starts outside find mode with no find being edited, whatever the test did before.
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        EXPECT_NE(FindEnterFindMode(kNoFind), kNoFind);
        for (size_t r = 0; r < requests.size(); ++r) {
            // Entering find mode brings the first request row along, so three requests need two
            // added rows.
            if (r > 0) {
                EXPECT_NE(FindAddRequestRow(), kNoFind);
            }
            for (const Cell& c : requests[r]) {
                EXPECT_EQ(Type(static_cast<uint16_t>(r + 1), c.table, c.field, c.text), 1) << c.text;
            }
        }
        const uint16_t n = FindTidyCurrent(true);
        // Leaves find mode by hand; the returned index is then the caller's way to the compiled
        // find.
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        return n;
    }
    const char* Text(uint16_t find, uint16_t request, uint16_t table, const char* field) {
        FindRecord* f = FindAt(doc_, find);
        // Requests count from 1 and matrix rows from 0, so request 2 reads row 1 and request 0
        // must not be passed. A missing find, matrix or row gives null, as a cell without a
        // condition is expected to.
        if (!f || !f->matrix || request > f->requestRows) return nullptr;
        return FindMatrixCellText(MatrixRow(f->matrix, static_cast<uint16_t>(request - 1)), f->matrix->columns,
                                  Id(table, field));
    }

    // The record ids an engine find selects with `table` as the main table.
    Ids RunFind(EngineFind* find, uint16_t table) {
        return schema_test::PeerTables::RunFind(doc_, find, table, kOrders);
    }
    static Ids Sqlite(const std::string& query) { return schema_test::PeerTables::Sqlite(query); }
    static inline const std::string& folder_ = schema_test::PeerTables::Folder();

    DocumentRecord* doc_ = nullptr;
    app::RecPosBufferData* row_ = nullptr;
    HGLOBAL layout_ = nullptr;
    FindModeView view_;
    // Messages seen by the application's observer; those shown through the find services land in
    // view_.messages instead.
    std::vector<std::pair<int, std::string>> reported_;
};

}  // namespace findtest
