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
#include "message_box.h"
#include "names.h"
#include "platform/display.h"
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

inline constexpr char kPython[] = "/usr/bin/python3";
inline constexpr int kOrders = 400;
inline constexpr char kWriter[] = R"(
import csv, dbf, sys
folder = sys.argv[1]
cities = ['Berlin', 'bern', 'Paris', 'PARIS', 'Oslo', 'Rome']
c = dbf.Table(folder + '/CUSTOMER.DBF', 'CUSTNO N(5,0); NAME C(20); CITY C(12); CREDIT N(6,0)', dbf_type='db3',
              codepage='cp437')
c.open(dbf.READ_WRITE)
with open(folder + '/customer.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['CUSTNO', 'NAME', 'CITY', 'CREDIT'])
    for n in range(1, 41):
        row = (n, 'Customer %d' % n, cities[n % 6], (n * 53) % 1000)
        c.append(row)
        w.writerow(row)
c.close()
o = dbf.Table(folder + '/ORDERS.DBF', 'ORDNO N(6,0); CUSTNO N(5,0); AMOUNT N(8,2); ITEM C(10)', dbf_type='db3',
              codepage='cp437')
o.open(dbf.READ_WRITE)
with open(folder + '/orders.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['ORDNO', 'CUSTNO', 'AMOUNT', 'ITEM'])
    for n in range(1, 401):
        row = (n, (n * 7) % 40 + 1, ((n * 37) % 1000) + 0.5, ['tool', 'food', 'toy', 'book', "o'clock"][n % 5])
        o.append(row)
        w.writerow(row)
o.close()
)";
inline constexpr char kSchema[] = R"(
CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT, CITY TEXT, CREDIT INTEGER);
CREATE TABLE orders (ORDNO INTEGER, CUSTNO INTEGER, AMOUNT REAL, ITEM TEXT);
.import --csv --skip 1 customer.csv customer
.import --csv --skip 1 orders.csv orders
)";

inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

inline int SchemaTexts(int id, char* buffer, int size) {
    const char* text = id == schema::kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// The view in find mode: its data state's find words and its layout.
class FindModeView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t findModeFind = 0, appliedFind = 0, foundSetFind = 0, mainTable = 2;
    bool findMode = false, hasFoundSet = false;
    HGLOBAL layout = nullptr;
    std::vector<std::pair<int, std::string>> messages;
    int internalErrors = 0, escapes = 0;
    std::string formula;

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
    int ShowMessage(int id, UINT, const char* text) override {
        messages.emplace_back(id, text ? text : "");
        return 1;
    }
    void QueueMenuRefresh() override {}
    void PostEscape() override { ++escapes; }
    uint32_t SummaryScopeOf(DocumentRecord*, uint32_t) override { return 1; }
    bool FormulaDialog(DocumentRecord*, char* text, uint32_t size) override {
        if (formula.empty()) return false;
        std::snprintf(text, size, "%s", formula.c_str());
        return true;
    }
};

struct Cell {
    uint16_t table;
    const char* field;
    const char* text;
};
using Request = std::vector<Cell>;

class FindMode : public ::testing::Test {
protected:
    static constexpr uint16_t kCustomer = 1, kOrdersTable = 2;

    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/data";
        fs::create_directories(folder_);
        havePython_ = std::system((std::string(kPython) + " -c 'import dbf' 2>/dev/null").c_str()) == 0;
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        std::ofstream(folder_ + "/schema.sql") << kSchema;
        sqliteStatus_ = std::system(("cd " + folder_ + " && sqlite3 rows.db < schema.sql").c_str());
        DataSourceTypeRecord* types = nullptr;
        startStatus_ = XInit(&types, &typeCount_, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        for (uint32_t i = 0; startStatus_ == 0 && i < typeCount_; ++i)
            if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
                dbaseType_ = static_cast<int>(i);
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        const char* build = std::getenv("VLMR_BUILD_DIR");
        const std::string bundles = std::string(build ? build : "..") + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        platform::ClearDialogAnswers();
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
        for (int box : {32605, 32610, 32611, 32612, 32613, 32614, 32615})
            platform::AnswerDialog(box, {platform::DialogStep::Key(VK_ESCAPE)});
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            reported_.emplace_back(id, args.empty() ? std::string() : args[0].Describe());
        });
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kCustomer, "CUSTOMER.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
        const uint32_t join = joins::JoinNew(doc_);
        ASSERT_EQ(joins::JoinSetTables(doc_, static_cast<uint16_t>(join), kOrdersTable, 0, kCustomer, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, static_cast<uint16_t>(join), Id(kOrdersTable, "CUSTNO"),
                                          Id(kCustomer, "CUSTNO")),
                  0);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        layout_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        view_.doc = doc_;
        view_.layout = layout_;
        InstallServices(&view_);
    }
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

    bool Attach(uint16_t id, const char* file) {
        const std::string path = folder_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = schema::DocGetTable(doc_, table);
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }

    // Types a condition into the request row the view shows.
    int Type(uint16_t request, uint16_t table, const char* field, const char* text) {
        app::RecPosSetRecordId(row_, view_.mainTable, request);
        return FindSetFieldCondition(row_, Id(table, field), text);
    }
    // The requests typed in find mode, one screen after the other, then
    // the find performed: tidied and compiled. Its index.
    uint16_t TypeFind(const std::vector<Request>& requests) {
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        EXPECT_NE(FindEnterFindMode(kNoFind), kNoFind);
        for (size_t r = 0; r < requests.size(); ++r) {
            if (r > 0) {
                EXPECT_NE(FindAddRequestRow(), kNoFind);
            }
            for (const Cell& c : requests[r]) {
                EXPECT_EQ(Type(static_cast<uint16_t>(r + 1), c.table, c.field, c.text), 1) << c.text;
            }
        }
        const uint16_t n = FindTidyCurrent(true);
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        return n;
    }
    const char* Text(uint16_t find, uint16_t request, uint16_t table, const char* field) {
        FindRecord* f = FindAt(doc_, find);
        if (!f || !f->matrix || request > f->requestRows) return nullptr;
        return FindMatrixCellText(MatrixRow(f->matrix, static_cast<uint16_t>(request - 1)), f->matrix->columns,
                                  Id(table, field));
    }

    // The record ids an engine find selects with `table` as the main table.
    Ids RunFind(EngineFind* find, uint16_t table) {
        EngineFind* f = FndCopyList(find);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        Ids ids;
        EXPECT_EQ(FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, &strategy,
                               table, doc_),
                  0);
        int more = 0;
        for (int calls = 0; calls <= kOrders && (more = FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr,
                                                                    doc_)) == 0;
             ++calls) {
        }
        EXPECT_EQ(more, kFindMoreDone);
        int32_t count = -1;
        EXPECT_EQ(FndExecCount(nullptr, result, &count), 0);
        for (int32_t n = 1; n <= count; ++n) {
            uint32_t id = 0;
            EXPECT_EQ(ReadSort(sortNumber, static_cast<uint32_t>(n), &id), 0);
            ids.insert(id);
        }
        dsortFree(sortNumber);
        FndResultFree(result);
        FndFree(f);
        return ids;
    }
    static Ids Sqlite(const std::string& query) {
        Ids ids;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return ids;
        char line[64];
        while (fgets(line, sizeof line, p)) ids.insert(static_cast<uint32_t>(std::strtoul(line, nullptr, 10)));
        pclose(p);
        return ids;
    }

    static inline std::string folder_;
    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1, sqliteStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    static inline uint32_t typeCount_ = 0;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBufferData* row_ = nullptr;
    HGLOBAL layout_ = nullptr;
    FindModeView view_;
    std::vector<std::pair<int, std::string>> reported_;
};

}  // namespace findtest
