// Tables and documents through the real engine and dBASE plug-in over
// tables that python3-dbf writes: a .DBF opened as a new document window,
// its table's fields and record count, display names of tables on one file
// and on two files of one name, a moved document's table found in the
// document's folder, and bad input that leaves no window behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_window.h"
#include "error_report.h"
#include "frame_fixture.h"
#include "LQDBF_ids.h"
#include "linked_engine.h"
#include "message_box.h"
#include "names.h"
#include "expr_index.h"
#include "join_lookup.h"
#include "neighbours.h"
#include "platform/display.h"
#include "privileges.h"
#include "open_document.h"
#include "open_names.h"
#include "platform/mempool.h"
#include "vlmrexpr.h"
#include "document_io.h"
#include "document_loader.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"

namespace {

namespace fs = std::filesystem;
using namespace docopen;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kWriter[] = R"(
import dbf, sys
for folder, rows in ((sys.argv[1], 3), (sys.argv[2], 2)):
    t = dbf.Table(folder + '/ORDERS.DBF', 'ID N(5,0); CUSTOMER C(20); AMOUNT N(8,2)', dbf_type='db3',
                  codepage='cp437')
    t.open(dbf.READ_WRITE)
    for i in range(rows):
        t.append((i + 1, 'Customer %d' % (i + 1), 10.5 * (i + 1)))
    t.close()
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class OpenThroughEngine : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        const std::string base = schema_test::EngineFolder() + "/written";
        fs::create_directories(base + "/a");
        fs::create_directories(base + "/b");
        havePython_ = fs::exists(kPython) &&
                      std::system((std::string(kPython) + " -c 'import dbf' 2>/dev/null").c_str()) == 0;
        if (havePython_) {
            std::ofstream(base + "/writer.py") << kWriter;
            writerStatus_ = std::system(
                (std::string(kPython) + " " + base + "/writer.py " + base + "/a " + base + "/b").c_str());
        }
        // The scratch-table plug-in beside the dBASE one.
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code ec;
        fs::copy_file(std::string(build ? build : ".") + "/lib/vellomar/lqzdb.so",
                      schema_test::EngineFolder() + "/vellomar/lqzdb.so", fs::copy_options::skip_existing, ec);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        startStatus_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        if (startStatus_ == 0) {
            app::Engine().types = types;
            app::Engine().typeCount = count;
        }
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        // Fresh copies of the written tables for each test.
        data = root + "/data";
        for (const char* sub : {"a", "b"}) {
            fs::create_directories(data + "/" + sub);
            fs::copy_file(schema_test::EngineFolder() + "/written/" + sub + "/ORDERS.DBF",
                          data + "/" + sub + "/ORDERS.DBF");
        }
        ASSERT_TRUE(MakeFrame());
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            std::string described;
            for (const app::MsgArg& a : args) described += a.Describe() + " ";
            shown.push_back({id, described});
        });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    void TearDown() override {
        DestroyFrame();
        platform::PumpPendingMessages();
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }
    static int DbaseType() {
        const app::EngineLink& link = app::Engine();
        for (uint32_t i = 0; i < link.typeCount; ++i)
            if (link.types[i].typeCode == kTypeCodeDbase3 && std::string(link.types[i].inlineExtension) == "dbf")
                return static_cast<int>(i);
        return -1;
    }
    TableHandle* OpenRaw(const std::string& path) {
        OpenParameterBlock block{};
        block.words[0] = kAccessNormal;
        TableHandle* h = nullptr;
        EXPECT_EQ(XOpenTable(DbaseType(), 0, path.c_str(), &h, &block), 0) << path;
        return h;
    }

    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1;
    static inline int startStatus_ = -1;
    std::string data;
    std::vector<std::pair<int, std::string>> shown;
};

TEST_F(OpenThroughEngine, ADbfOpensAsANewDocumentInADocumentWindow) {
    const std::string path = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown.empty());
    char text[64] = {};
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ(text, "FFchild");
    EXPECT_EQ(GetParent(window), frame->m_hWndMDIClient);
    EXPECT_EQ(Active(), window);
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "ORDERS.VLM");
    HWND pane = GetDlgItem(window, app::kViewPaneId);
    ASSERT_NE(pane, nullptr);
    GetClassNameA(pane, text, sizeof text);
    EXPECT_STREQ(text, app::kViewPaneClass);
    EXPECT_EQ(GetPropA(pane, app::kPaneOwnerProp), window);

    ASSERT_EQ(OpenDocuments().size(), 1u);
    DocumentRecord* doc = OpenDocuments()[0].document;
    EXPECT_EQ(std::string(doc->name), data + "/a/ORDERS.VLM");
    ASSERT_EQ(doc->tableCount, 1);
    const TableRecord* t = doc->tables[0];
    EXPECT_STREQ(t->displayName, "ORDERS");
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3);
    EXPECT_TRUE(TableIsOpen(t));
    ASSERT_EQ(t->fieldCount, 3);
    const char* names[] = {"ID", "CUSTOMER", "AMOUNT"};
    const uint32_t types[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(t->fields[i].name, names[i]);
        EXPECT_EQ(t->fields[i].dataType & 0xFFFF, types[i]) << names[i];
        EXPECT_EQ(t->fields[i].engineFieldNumber, static_cast<uint32_t>(i));
    }
    EXPECT_NE(t->currentRecord, nullptr) << "record buffer built";

    // The same file again, numbered while the name is taken.
    OpenRequest again;
    again.path = path;
    again.flags = kOpenNumberedName;
    HWND second = OpenDocumentFile(again);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 2u);
    EXPECT_EQ(std::string(OpenDocuments()[1].document->name), data + "/a/1ORDERS.VLM");

    // Closing a window frees its document.
    SendMessageA(second, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(OpenDocuments().size(), 1u);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    EXPECT_TRUE(OpenDocuments().empty());
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(OpenThroughEngine, BadInputIsReportedAndLeavesNoWindow) {
    std::ofstream(data + "/broken.dbf") << "this is not a table";
    std::ofstream(data + "/notes.xyz") << "x";
    struct Case {
        std::string what;
        std::string path;
        int message;
        std::string named;
    } cases[] = {
        {"missing table file", data + "/gone/ORDERS.DBF", 0x10000 - 1001, "ORDERS.DBF"},
        {"a file the engine refuses, with its status", data + "/broken.dbf", 0x10000 - 9995, "broken.dbf number:-"},
        {"longer than a path", data + "/" + std::string(300, 'x') + ".dbf", kMsgPathTooLong, "xxx"},
        {"no data source for the extension", data + "/notes.xyz", 0x10000 - 9996, "notes.xyz"},
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(OpenDocumentFromFrame(c.path.c_str(), 0), nullptr) << c.what;
        platform::PumpPendingMessages();
        EXPECT_EQ(ChildCount(), 0) << c.what;
        EXPECT_TRUE(OpenDocuments().empty()) << c.what;
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_EQ(shown[0].first & 0xFFFF, c.message) << c.what;
        EXPECT_NE(shown[0].second.find(c.named), std::string::npos) << c.what << ": " << shown[0].second;
    }
}

TEST_F(OpenThroughEngine, DisplayNamesOfOneTableTwiceAndOfTwoFilesOfOneName) {
    DocumentRecord* doc = schema::DocCreate("names", 0);
    ASSERT_NE(doc, nullptr);
    const std::string a = data + "/a/ORDERS.DBF", b = data + "/b/ORDERS.DBF";
    const uint32_t type = static_cast<uint32_t>(DbaseType());
    ASSERT_EQ(TblAttach(doc, 1, a.c_str(), OpenRaw(a), type, nullptr, nullptr, nullptr, {}, 0), 1);
    ASSERT_EQ(TblAttach(doc, schema::DocAppendTable(doc)->tableId, b.c_str(), OpenRaw(b), type, nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    EXPECT_STREQ(doc->tables[0]->displayName, "ORDERS");
    EXPECT_STREQ(doc->tables[1]->displayName, "ORDERS_2");
    EXPECT_EQ(doc->tables[1]->recordCount, 2);
    ASSERT_EQ(TblAttach(doc, schema::DocAppendTable(doc)->tableId, a.c_str(), OpenRaw(a), type, nullptr, nullptr,
                        nullptr, {}, 0),
              1);
    EXPECT_STREQ(doc->tables[0]->displayName, "ORDERS:1");
    EXPECT_STREQ(doc->tables[2]->displayName, "ORDERS:2");
    EXPECT_EQ(doc->tables[2]->fieldCount, 3) << "the alias copies the group head's fields";
    EXPECT_STREQ(doc->tables[1]->displayName, "ORDERS_2");
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, AMovedDocumentFindsItsTableInItsOwnFolder) {
    DocumentRecord* doc = schema::DocCreate("moved", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    const std::string stored = root + "/old/ORDERS.DBF";
    std::snprintf(t->fileName, sizeof t->fileName, "%s", stored.c_str());
    std::strcpy(t->displayName, "ORDERS");
    t->dataSourceType = kTypeCodeDbase3;
    OpenContext context;
    context.documentPath = data + "/a/ORDERS.VLM";
    context.storedPath = root + "/old/ORDERS.VLM";
    uint32_t access = 0xFFFF;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_EQ(differs, 1);
    EXPECT_EQ(std::string(t->fileName), data + "/a/ORDERS.DBF") << "the found path is kept";
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(t->fieldCount, 3);
    EXPECT_EQ(access & 0x01, 0u) << "opened for writing";
    DocCloseAndDestroy(doc);

    // Found nowhere; no driver for the stored type.
    doc = schema::DocCreate("lost", 0);
    t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", stored.c_str());
    t->dataSourceType = kTypeCodeDbase3;
    context.documentPath = root + "/elsewhere/ORDERS.VLM";
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(t));
    t->dataSourceType = 0x7777;
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNoDriver);
    // Read-only at the caller's request.
    t->dataSourceType = kTypeCodeDbase3;
    context.documentPath = data + "/b/ORDERS.VLM";
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 1), 0);
    EXPECT_EQ(access & 0x01, 1u);
    EXPECT_NE(t->accessMarks & kMarkReadOnly, 0);
    EXPECT_EQ(t->recordCount, 2);
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, AMissingNormTableIsReplacedByAnEmptyScratchTable) {
    DocumentRecord* doc = schema::DocCreate("kept", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = doc->tables[0];
    std::snprintf(t->fileName, sizeof t->fileName, "%s", (root + "/gone/KEPT.DBF").c_str());
    std::strcpy(t->displayName, "KEPT");
    t->dataSourceType = kTypeCodeDbase3;
    t->tableFlags = 0x02;
    t->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
    std::memset(static_cast<void*>(t->fields), 0, 2 * sizeof(FieldRecord));
    t->fieldCount = 2;
    std::strcpy(t->fields[0].name, "NAME");
    t->fields[0].dataType = 1;
    t->fields[0].width = 20;
    std::strcpy(t->fields[1].name, "QTY");
    t->fields[1].width = 6;
    OpenContext context;
    context.documentPath = root + "/gone/KEPT.VLM";
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kMsgNormTableMissing);
    EXPECT_EQ(shown[0].second.find("KEPT") != std::string::npos, true) << shown[0].second;
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 0);
    EXPECT_EQ(t->tableFlags & 0x0A, 0x0A) << "now the document's own scratch table";
    EXPECT_STREQ(t->displayName, "KEPT");
    EXPECT_EQ(doc->forceFullSave, 1);
    ASSERT_EQ(t->fieldCount, 2);
    EXPECT_STREQ(t->fields[0].name, "NAME");
    EXPECT_STREQ(t->fields[1].name, "QTY");
    std::string scratch = XTableName(t->engineTable);
    DocCloseAndDestroy(doc);
    EXPECT_FALSE(fs::exists(scratch)) << "the scratch table goes with the document";
}

// Records the progress dialog an index build opens.
class RecordingProgress : public app::DialogKitServices {
public:
    std::vector<std::string> calls;
    void DlgProgressOpen(int32_t phases) override { calls.push_back("open " + std::to_string(phases)); }
    void DlgProgressSetPhase(int32_t step, int32_t phase) override {
        calls.push_back("phase " + std::to_string(step) + " " + std::to_string(phase));
    }
    void DlgProgressSetRange(int32_t ticks) override { calls.push_back("range " + std::to_string(ticks)); }
    void DlgProgressClose() override { calls.push_back("close"); }
};

TEST_F(OpenThroughEngine, AnExpressionIndexIsBuiltFromTheFieldUnderTheProgressDialog) {
    const std::string path = data + "/a/ORDERS.DBF";
    ASSERT_NE(OpenDocumentFromFrame(path.c_str(), 0), nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    RecordingProgress progress;
    app::Neighbours n{};
    n.dialogs = &progress;
    app::InstallNeighbours(n);
    ExprIndexRecord index;
    EXPECT_EQ(TblBuildExprIndex(doc, 1, &index, MakeFieldId(1, 2), 0, 0), 0);
    app::InstallNeighbours(app::Neighbours{});
    EXPECT_NE(index.expression, nullptr);
    EXPECT_GT(index.size, 0u);
    EXPECT_GT(index.engineIndex, 0);
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"open 1", "phase 1 5", "range 3", "close"}));
    // The expression is kept; a table that is not there gives the no-expression answer.
    ExpressionList* kept = index.expression;
    EXPECT_EQ(TblBuildExprIndex(doc, 1, &index, 0, 0, 0), 0);
    EXPECT_EQ(index.expression, kept);
    ExprIndexRecord none;
    EXPECT_EQ(TblBuildExprIndex(doc, 7, &none, MakeFieldId(7, 1), 0, 0), kIndexNoExpression);
    exprDelS(index.expression);
}

TEST_F(OpenThroughEngine, FieldListsMatchByNameAndKeepWhatTheDocumentKnows) {
    DocumentRecord* doc = schema::DocCreate("fields", 0);
    ASSERT_NE(doc, nullptr);
    const std::string a = data + "/a/ORDERS.DBF";
    TableRecord* t = doc->tables[0];
    t->typeIndex = static_cast<uint32_t>(DbaseType());
    t->dataSourceType = kTypeCodeDbase3;
    t->engineTable = OpenRaw(a);
    // The document knows AMOUNT first (with a text of its own), a field the
    // table lost, and an empty slot.
    t->fields = static_cast<FieldRecord*>(dallocGFixed(3 * sizeof(FieldRecord)));
    std::memset(static_cast<void*>(t->fields), 0, 3 * sizeof(FieldRecord));
    t->fieldCount = 3;
    std::strcpy(t->fields[0].name, "amount");
    t->fields[0].text = schema::DocHeapStrDup("kept", doc->segment);
    std::strcpy(t->fields[1].name, "GONE");
    ASSERT_EQ(TblLoadFieldList(t, 1), 1);
    ASSERT_EQ(t->fieldCount, 4);
    EXPECT_STREQ(t->fields[0].name, "AMOUNT");
    EXPECT_EQ(t->fields[0].engineFieldNumber, 2u);
    ASSERT_NE(t->fields[0].text, nullptr);
    EXPECT_STREQ(t->fields[0].text, "kept");
    EXPECT_STREQ(t->fields[1].name, "GONE") << "a field the table lost stays for the schema refresh";
    EXPECT_STREQ(t->fields[2].name, "ID") << "the empty slot is taken";
    EXPECT_STREQ(t->fields[3].name, "CUSTOMER") << "then a new record at the end";
    // Without matching, position decides and the array shrinks.
    ASSERT_EQ(TblLoadFieldList(t, 0), 1);
    ASSERT_EQ(t->fieldCount, 3);
    EXPECT_STREQ(t->fields[0].name, "ID");
    EXPECT_STREQ(t->fields[0].text, "kept") << "the record keeps its definitions";
    DocCloseAndDestroy(doc);
}

// The table's document saved by the loader, read by python3-olefile, and
// opened again from its file after its folder moved.
TEST_F(OpenThroughEngine, ASavedDocumentOpensAgainAfterItsFolderMoved) {
    docopen::InstallDocumentLoader();
    const std::string path = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(path.c_str(), 0);
    ASSERT_NE(window, nullptr);
    DocumentRecord* doc = OpenDocuments()[0].document;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    const std::string document = data + "/a/ORDERS.VLM";
    ASSERT_TRUE(fs::exists(document));
    const std::string check = "import olefile, sys\n"
                              "o = olefile.OleFileIO(sys.argv[1])\n"
                              "names = ['/'.join(e) for e in o.listdir()]\n"
                              "blob = b''.join(o.openstream(n).read() for n in names if n.startswith('TABLE/'))\n"
                              "sys.exit(0 if b'ORDERS' in blob and b'CUSTOMER' in blob else 1)\n";
    std::ofstream(root + "/check.py") << check;
    EXPECT_EQ(std::system((std::string(kPython) + " " + root + "/check.py " + document).c_str()), 0)
        << "python3-olefile does not find the table and its fields";

    fs::rename(data + "/a", data + "/moved");
    const std::string moved = data + "/moved/ORDERS.VLM";
    HWND again = OpenDocumentFromFrame(moved.c_str(), 0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(OpenDocuments().size(), 1u);
    const TableRecord* t = OpenDocuments()[0].document->tables[0];
    EXPECT_TRUE(TableIsOpen(t));
    EXPECT_EQ(t->recordCount, 3);
    EXPECT_EQ(std::string(t->fileName), data + "/moved/ORDERS.DBF");
    SendMessageA(again, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    SetDocumentReader(nullptr);
}

// A table of `doc` stored at `path` as a dBASE table named ORDERS.
TableRecord* StoreOrders(DocumentRecord* doc, uint16_t n, const std::string& path) {
    TableRecord* t = schema::DocGetTable(doc, n);
    std::snprintf(t->fileName, sizeof t->fileName, "%s", path.c_str());
    std::strcpy(t->displayName, "ORDERS");
    t->dataSourceType = kTypeCodeDbase3;
    return t;
}

TEST_F(OpenThroughEngine, AnAliasOpensThroughItsGroupHeadWhereverThatWasFound) {
    DocumentRecord* doc = schema::DocCreate("aliases", 0);
    ASSERT_NE(doc, nullptr);
    // Both stored where the document used to be; the head is found in the
    // document's folder and the alias follows it there.
    TableRecord* head = StoreOrders(doc, 1, root + "/old/ORDERS.DBF");
    schema::DocAppendTable(doc);
    TableRecord* alias = StoreOrders(doc, 2, root + "/old/ORDERS.DBF");
    head->tableFlags = alias->tableFlags = 0x0100;
    OpenContext context;
    context.documentPath = data + "/a/ORDERS.VLM";
    uint32_t access = 0;
    int differs = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    context.documentPath = root + "/elsewhere/ORDERS.VLM";  // its own candidates find nothing
    ASSERT_EQ(DocOpenDocTable(doc, 2, &access, &differs, context, 0), 0);
    EXPECT_EQ(differs, 1);
    EXPECT_EQ(std::string(alias->fileName), data + "/a/ORDERS.DBF");
    EXPECT_EQ(XIsSameTable(head->engineTable, alias->engineTable), 1);
    EXPECT_EQ(alias->recordCount, 3);
    EXPECT_EQ(alias->fieldCount, 3);
    DocCloseAndDestroy(doc);

    // Without an open head the alias has only its own paths.
    doc = schema::DocCreate("alone", 0);
    head = StoreOrders(doc, 1, root + "/old/ORDERS.DBF");
    schema::DocAppendTable(doc);
    alias = StoreOrders(doc, 2, root + "/old/ORDERS.DBF");
    head->tableFlags = alias->tableFlags = 0x0100;
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_EQ(DocOpenDocTable(doc, 2, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(alias));
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, SqlTablesRunTheirStatementUnlessTheLoadRefusesThem) {
    DocumentRecord* doc = schema::DocCreate("sql", 0);
    ASSERT_NE(doc, nullptr);
    TableRecord* t = StoreOrders(doc, 1, "ORDERS");
    const std::string statement = "select id, customer from \"" + data + "/a/ORDERS.DBF\" where id > 1";
    t->queryText = schema::DocHeapStrDup(statement.c_str(), doc->segment);
    OpenContext context;
    context.documentPath = data + "/a/SQL.VLM";
    context.readerFlags = kReaderNoSql;
    uint32_t access = 0;
    int differs = 0;
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), kOpenNotFound);
    EXPECT_FALSE(TableIsOpen(t));
    context.readerFlags = 0;
    ASSERT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_TRUE(TableIsOpen(t));
    ASSERT_EQ(t->fieldCount, 2) << "the statement's columns, not the file's";
    EXPECT_STREQ(t->fields[1].name, "CUSTOMER");
    EXPECT_EQ(t->dataSourceType, kTypeCodeDbase3) << "the table keeps its own type for the next save";
    DocCloseAndDestroy(doc);

    // A statement over a missing file gives the engine's status.
    doc = schema::DocCreate("sql missing", 0);
    t = StoreOrders(doc, 1, "GONE");
    const std::string missing = "select id from \"" + root + "/gone/GONE.DBF\"";
    t->queryText = schema::DocHeapStrDup(missing.c_str(), doc->segment);
    const int status = DocOpenDocTable(doc, 1, &access, &differs, context, 0);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(TableIsOpen(t));
    DocCloseAndDestroy(doc);
}

// The 17-byte value the dBASE driver keeps for a password text.
std::vector<uint8_t> PasswordValue(const std::string& text) {
    std::vector<uint8_t> v(17, 0);
    v[0] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) v[i + 1] = static_cast<uint8_t>(std::toupper(text[i]) ^ 0x5A);
    return v;
}

void Keep(TableRecord* t, int which, const std::string& text) {
    const std::vector<uint8_t> v = PasswordValue(text);
    std::memcpy(t->storedPasswords[which], v.data(), v.size());
    t->storedPasswordLength[which] = static_cast<uint8_t>(v.size());
}

TEST_F(OpenThroughEngine, StoredPasswordsOpenAProtectedTableAsTheUsersListAllows) {
    const std::string path = data + "/a/ORDERS.DBF";
    {
        TableHandle* h = OpenRaw(path);
        ASSERT_NE(h, nullptr);
        const std::vector<uint8_t> secret = PasswordValue("secret"), reader = PasswordValue("reader");
        ASSERT_EQ(XSetPassword(h, 2, reinterpret_cast<SlotWord>(secret.data()), 0), 0);
        XCloseTable(h);
        OpenParameterBlock block{};
        block.words[0] = kAccessNormal;
        block.words[2] = reinterpret_cast<SlotWord>(secret.data());
        h = nullptr;
        ASSERT_EQ(XOpenTable(DbaseType(), 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(XSetPassword(h, 1, reinterpret_cast<SlotWord>(reader.data()), 0), 0);
        XCloseTable(h);
    }
    int asked = 0;
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {platform::DialogStep::Run([&](HWND) { ++asked; }),
                                                       platform::DialogStep::Press(IDCANCEL)});
    struct Case {
        const char* what;
        bool usersList;
        uint32_t rights;
        const char* first;
        const char* second;
        int readOnly;
        int status;
        int readOnlyAnswer;
        int asked;
    } cases[] = {
        {"the first password opens for writing", true, 0, "secret", "reader", 0, 0, 0, 0},
        {"read-only access takes the second", true, 0, "wrong", "reader", 1, 0, 1, 0},
        {"read-only without a second takes the first", true, 0, "secret", "", 1, 0, 1, 0},
        {"a wrong password leaves it to the driver's question", true, 0, "wrong", "", 0, -999, 0, 1},
        {"no users list passes none", false, 0, "secret", "reader", 0, -999, 0, 1},
        {"a user with every right passes none", true, kRightCompared, "secret", "reader", 0, -999, 0, 1},
    };
    for (const Case& c : cases) {
        DocumentRecord* doc = schema::DocCreate("protected", 0);
        ASSERT_NE(doc, nullptr);
        TableRecord* t = StoreOrders(doc, 1, path);
        Keep(t, 0, c.first);
        if (c.second[0]) Keep(t, 1, c.second);
        APrivileges list(doc);
        list.entries.push_back(new AUserEntry("clerk"));
        list.entries[0]->rights = c.rights;
        doc->privileges = c.usersList ? &list : nullptr;
        OpenContext context;
        context.documentPath = data + "/a/ORDERS.VLM";
        uint32_t access = 0;
        int differs = 0;
        asked = 0;
        EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, c.readOnly), c.status) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(static_cast<int>(access & 0x01), c.readOnlyAnswer) << c.what;
        }
        doc->privileges = nullptr;
        DocCloseAndDestroy(doc);
    }
}

// Records the stored find and the start-up macro a document asks for.
class StartupDoubles : public app::RecordsServices, public app::MacroServices {
public:
    std::vector<std::string> calls;
    int FindRunForView(int find, int sort, int a, int b) override {
        calls.push_back("find " + std::to_string(find) + " " + std::to_string(sort) + " " + std::to_string(a) + " " +
                        std::to_string(b));
        return 0;
    }
    int MacStartupIndex(DocumentRecord*) override { return 2; }
    void MacQueueRun(DocumentRecord*, int macro, void*) override { calls.push_back("macro " + std::to_string(macro)); }
};

TEST_F(OpenThroughEngine, ADocumentRunsItsFindAndStartupMacroUnlessADesignerHoldsShift) {
    docopen::InstallDocumentLoader();
    StartupDoubles doubles;
    app::Neighbours n{};
    n.records = &doubles;
    n.macros = &doubles;
    app::InstallNeighbours(n);
    const std::string table = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(table.c_str(), 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(doubles.calls.empty()) << "a data file runs neither";
    DocumentRecord* doc = OpenDocuments()[0].document;
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();

    const std::string document = data + "/a/ORDERS.VLM";
    auto openAndClose = [&] {
        doubles.calls.clear();
        HWND opened = OpenDocumentFromFrame(document.c_str(), 0);
        EXPECT_NE(opened, nullptr);
        if (opened) SendMessageA(opened, WM_CLOSE, 0, 0);
        platform::PumpPendingMessages();
        return doubles.calls;
    };
    // The document names no find: all records.
    const std::vector<std::string> both{"find 0 0 1 0", "macro 2"};
    EXPECT_EQ(openAndClose(), both);

    // Shift held by a user with design access (no users list, no view).
    platform::display::Event e{};
    e.kind = platform::display::Event::KeyDown;
    e.virtualKey = VK_SHIFT;
    e.window = platform::DisplayWindowId(frame->m_hWnd);
    platform::display::InjectEvent(e);
    platform::PumpPendingMessages();
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_TRUE(openAndClose().empty());
    e.kind = platform::display::Event::KeyUp;
    platform::display::InjectEvent(e);
    platform::PumpPendingMessages();
    app::InstallNeighbours(app::Neighbours{});
    SetDocumentReader(nullptr);
}

TEST_F(OpenThroughEngine, DesignRightsComeFromTheUsersList) {
    DocumentRecord* doc = schema::DocCreate("rights", 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(DocUserHasDesignRight(doc)) << "no list, no view: nothing to protect";
    APrivileges list(doc);
    list.entries.push_back(new AUserEntry("first"));
    list.entries.push_back(new AUserEntry("second"));
    list.entries[1]->rights = kRightDesign;
    doc->privileges = &list;
    EXPECT_FALSE(DocUserHasDesignRight(doc)) << "without a login the first entry counts";
    list.SetCurrentUser(list.entries[1]);
    EXPECT_TRUE(DocUserHasDesignRight(doc));
    doc->privileges = nullptr;
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, AJoinsKeyExpressionsAreFreedByNumber) {
    DocumentRecord* doc = schema::DocCreate("joins", 0);
    ASSERT_NE(doc, nullptr);
    JoinRecord* join = static_cast<JoinRecord*>(dallocGFixed(sizeof(JoinRecord)));
    std::memset(static_cast<void*>(join), 0, sizeof(JoinRecord));
    ASSERT_EQ(exprCreateS(&join->sideA.keyExpression), 0);
    ASSERT_EQ(exprCreateS(&join->sideB.keyExpression), 0);
    join->sideA.expressionState = 1;
    doc->joins = join;
    doc->joinCount = 1;
    JoinFreeKeyExpressions(doc, 0);
    JoinFreeKeyExpressions(doc, 2);
    EXPECT_NE(join->sideA.keyExpression, nullptr) << "numbers that name no join change nothing";
    JoinFreeKeyExpressions(doc, 1);
    EXPECT_EQ(join->sideA.keyExpression, nullptr);
    EXPECT_EQ(join->sideB.keyExpression, nullptr);
    EXPECT_EQ(join->sideA.expressionState, 0);
    doc->joins = nullptr;
    doc->joinCount = 0;
    dfreeGFixed(join);
    DocCloseAndDestroy(doc);
}

TEST_F(OpenThroughEngine, OpenFlagsDecideWhetherTheTablesOpen) {
    docopen::InstallDocumentLoader();
    StartupDoubles doubles;
    app::Neighbours n{};
    n.records = &doubles;
    n.macros = &doubles;
    app::InstallNeighbours(n);
    const std::string table = data + "/a/ORDERS.DBF";
    HWND window = OpenDocumentFromFrame(table.c_str(), 0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(docio::SaveDocument(OpenDocuments()[0].document, nullptr, nullptr), 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    platform::PumpPendingMessages();
    const std::string document = data + "/a/ORDERS.VLM";
    auto open = [&](uint32_t flags, bool* tableOpen) {
        doubles.calls.clear();
        OpenRequest request;
        request.path = document;
        request.flags = flags;
        HWND opened = OpenDocumentFile(request);
        if (opened) {
            *tableOpen = TableIsOpen(OpenDocuments()[0].document->tables[0]);
            SendMessageA(opened, WM_CLOSE, 0, 0);
            platform::PumpPendingMessages();
        }
        return opened != nullptr;
    };
    // Records only: no table opens and nothing starts.
    bool tableOpen = true;
    ASSERT_TRUE(open(kOpenNoIndexes, &tableOpen));
    EXPECT_FALSE(tableOpen);
    EXPECT_TRUE(doubles.calls.empty());

    // A missing table fails the open, unless the flags ignore table failures.
    fs::rename(table, data + "/a/AWAY.DBF");
    shown.clear();
    EXPECT_FALSE(open(0, &tableOpen));
    EXPECT_FALSE(shown.empty()) << "the missing table is reported";
    EXPECT_EQ(ChildCount(), 0);
    tableOpen = true;
    ASSERT_TRUE(open(kOpenDriverTables, &tableOpen));
    EXPECT_FALSE(tableOpen);
    app::InstallNeighbours(app::Neighbours{});
    SetDocumentReader(nullptr);
}

}  // namespace
