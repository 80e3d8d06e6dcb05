// The SQL assistant's window on a document's SQL query table, through the
// real engine over a table python3-dbf wrote: the statement edited in the
// panel and confirmed with OK replaces the table by the rows sqlite3 (over
// the same rows, read by python3-dbf) returns for it; failures stay in the
// dialog; the stored query goes with the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assistant_services.h"
#include "dialog_kit.h"
#include "document_io.h"
#include "engine_fixture.h"
#include "open_document.h"
#include "qengine_ops.h"
#include "qengine_sql.h"
#include "table_open.h"
#include "query_items.h"
#include "query_table.h"
#include "schema.h"
#include "sql_assistant_dialog.h"

namespace {

using namespace docopen;
using namespace docopen_test;
using platform::DialogStep;
using Rows = std::vector<std::string>;

// Ten significant digits, the same format the sqlite script prints with, so that a value read
// through the engine and one from sqlite3 compare as equal text: 15.0 gives "15" on both sides.
std::string Number(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", d);
    return b;
}

// Every row of an open table, its cells joined by "|".
Rows ReadAll(TableHandle* h) {
    // Walks the table with one XReadFirst and then XReadNext calls, one row per call, each started
    // from the id of the row before. A read that fails ends the loop just as the end of the table
    // does, so the caller sees it only as missing rows.
    Rows rows;
    std::vector<uint8_t> buffer(h->recordSize + 256);
    std::vector<uint8_t> id(h->recordIdSize);
    // Passed by address: it goes in as the number of rows wanted and comes back as the number
    // delivered. It has to be set to 1 again before each further read.
    int32_t count = 1;
    int r = XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                       reinterpret_cast<SlotWord>(buffer.data()));
    while (r == 0 && count == 1) {
        auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
        std::string row;
        for (uint32_t i = 0; i < h->fieldCount; ++i) {
            // The separator is written before the value is looked at, so a field without a value
            // leaves an empty cell and later columns keep their place, as in "1||20".
            if (i) row += "|";
            const void* v = DataBuffGetValuePtr(&h->fields[i], b);
            if (!v) continue;
            if (h->fields[i].valueType == kValueText) {
                row += static_cast<const char*>(v);
            } else {
                // Any field that is not text is taken as an eight-byte double. It is copied out
                // because its place in the byte buffer need not be aligned for a double.
                double d;
                std::memcpy(&d, v, 8);
                row += Number(d);
            }
        }
        rows.push_back(row);
        // The row's id stands behind 8 bytes, 4 bytes for each field and one more byte; with three
        // fields the copy starts at byte 21. It must be taken before the next read, which
        // overwrites the buffer while still needing the id to know where to go on.
        std::memcpy(id.data(), buffer.data() + 8 + 4 * h->fieldCount + 1, id.size());
        count = 1;
        r = XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                      static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
    }
    return rows;
}

// What sqlite3 returns for `query` over the rows python3-dbf reads from the
// table (as table orders).
inline constexpr char kSqliteOverDbf[] = R"(
import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('create table orders (ID real, CUSTOMER text, AMOUNT real)')
for r in t:
    db.execute('insert into orders values (?, ?, ?)', (r.id, r.customer.rstrip(), r.amount))
for row in db.execute(sys.argv[2]):
    print('|'.join('%.10g' % c if isinstance(c, (int, float)) else str(c) for c in row))
)";

// Opens ORDERS.DBF as a document for each test and offers the steps the tests are built from: turn
// table 1 into a query table, script the dialog's answers, run the assistant, then compare the
// engine's rows with sqlite3's. The answers are queued with AnswerDialog before OpenAssistant is
// called, because that call returns only when the dialog has closed.
class SqlAssistantWindow : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it is
        // checked here before its results are used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        table = data + "/a/ORDERS.DBF";
        ASSERT_NE(OpenDocumentFromFrame(table.c_str(), 0), nullptr);
        doc = OpenDocuments()[0].document;
    }
    // Writes the script beside the data, runs it on the table's file and returns its output lines
    // as rows. The query stands in double quotes on the shell's command line, so it must contain
    // none itself; that is why callers write FROM orders here and not From(), which quotes the
    // path.
    Rows Sqlite(const std::string& query) {
        const std::string script = data + "/sqlite_over_dbf.py";
        if (FILE* f = std::fopen(script.c_str(), "w")) {
            std::fputs(kSqliteOverDbf, f);
            std::fclose(f);
        }
        Rows rows;
        FILE* p = popen((std::string(kPython) + " " + script + " '" + table + "' \"" + query + "\"").c_str(), "r");
        if (!p) return rows;
        // A printed row has to fit in 255 characters with its line break, or it would come back as
        // two rows.
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            rows.push_back(s);
        }
        // A script that failed, for instance on a query sqlite3 rejects, shows up here as a
        // nonzero status and not just as a puzzling difference in rows.
        EXPECT_EQ(pclose(p), 0) << query;
        return rows;
    }
    // For the engine the table is its file's full path, in double quotes.
    std::string From() const { return "FROM \"" + table + "\""; }
    // Table 1 becomes an SQL query table on `statement`, without a stored
    // query (as a statement typed elsewhere leaves it).
    void MakeQueryTable(const std::string& statement) {
        // Two steps: SQLOpen runs the statement and fills the handle and open block, then the
        // document's table takes them over. No stored query is set, so the table's queryItem stays
        // null. Tables are numbered from 1 here, while doc->tables counts from 0.
        QueryResultTable r;
        r.typeIndex = static_cast<uint32_t>(DbaseType());
        r.name = "ORDERS";
        r.statement = statement.c_str();
        ASSERT_EQ(SQLOpen(nullptr, DbaseType(), statement.c_str(), &r.tableHandle, &r.openBlock), 0);
        ASSERT_EQ(DocReplaceTableWithQuery(doc, 1, r), 0);
    }
    // Types `text` into the SQL text panel as the user does.
    static void Type(HWND dialog, const std::string& text) {
        // The cast holds only for the assistant's own window, so the handle must be the one a step
        // of the kAsstTemplateSql dialog receives.
        auto* d = static_cast<ASqlAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
        HWND panel = d->SqlTextPanel()->m_hWnd;
        HWND edit = GetDlgItem(panel, kAsstSqlTextEdit);
        SetWindowTextA(edit, text.c_str());
        // The change notice is sent to the panel explicitly, so the panel handles the new text
        // whether or not setting it by program raised a notice.
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(kAsstSqlTextEdit, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
    }
    static std::string EditText(HWND dialog) {
        auto* d = static_cast<ASqlAssistantDlg*>(CWnd::FromHandlePermanent(dialog));
        return d->SqlTextPanel()->Text();
    }
    // Runs the assistant to its end and returns 0 after a successful OK or IDCANCEL after Cancel.
    // With the defaults the result goes into the document's table; with a table and a record it is
    // left in the record for the caller to apply.
    int OpenAssistant(TableRecord* given = nullptr, SqlAsstResult* record = nullptr) {
        const SqlQueryContext none;
        SqlAsstProgramEngine engine(none);
        SqlAsstWindowDialog dialog;
        SqlAsstProgramUse use(doc);
        return AsstOpenSqlAssistant(frame->m_hWnd, given, record, 0, doc, false, dialog, use, engine);
    }
    void TearDown() override {
        // Loops over a copy, since closing a document's window can change the list of open
        // documents during the loop.
        for (const OpenDocument& d : std::vector<OpenDocument>(OpenDocuments())) SendMessageA(d.window, WM_CLOSE, 0, 0);
        // Messages left by the closings are handled before the base class takes down what they may
        // still refer to.
        platform::PumpPendingMessages();
        OpenThroughEngine::TearDown();
    }

    std::string table;
    DocumentRecord* doc = nullptr;
};

// Follows one confirmed edit through to the document: what the dialog offered, the rows, the
// statement kept for running and the text kept for editing. The step writes into locals by
// reference, so they must live until OpenAssistant has returned.
TEST_F(SqlAssistantWindow, ConfirmedStatementReplacesTheQueryTableWithTheRowsSqliteReturns) {
    MakeQueryTable("SELECT ID, CUSTOMER, AMOUNT " + From());
    TableRecord* t = doc->tables[0];
    const std::string typed = "SELECT ID, AMOUNT\r\n" + From() + "\r\nWHERE AMOUNT > 15 ORDER BY ID DESC";
    std::string shownText;
    // Both start false, so a true value can only come from the dialog step having run.
    bool newQueryOffered = false, okEnabled = false;
    platform::AnswerDialog(kAsstTemplateSql, {DialogStep::Run([&](HWND dialog) {
                                                  shownText = EditText(dialog);
                                                  newQueryOffered = IsWindowVisible(GetDlgItem(dialog, 564));
                                                  Type(dialog, typed);
                                                  okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                              }),
                                              DialogStep::Press(IDOK)});
    ASSERT_EQ(OpenAssistant(), 0);
    EXPECT_EQ(shownText, "SELECT ID, CUSTOMER, AMOUNT " + From()) << "the table's statement is offered";
    EXPECT_TRUE(newQueryOffered);
    EXPECT_TRUE(okEnabled);

    // The record itself must be the same one: the query is replaced inside it, and pointers to it
    // stay good.
    ASSERT_EQ(doc->tables[0], t);
    ASSERT_TRUE(TableIsOpen(t));
    const Rows expected = Sqlite("SELECT ID, AMOUNT FROM orders WHERE AMOUNT > 15 ORDER BY ID DESC");
    // Guards the comparison below, which would also pass if both sides returned no rows.
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(ReadAll(t->engineTable), expected);
    EXPECT_EQ(t->recordCount, 2);
    // The statement runs (and is kept) with blanks for its line breaks; the
    // stored query keeps the text as typed.
    EXPECT_EQ(std::string(t->queryText), "SELECT ID, AMOUNT  " + From() + "  WHERE AMOUNT > 15 ORDER BY ID DESC");
    const auto* stored = static_cast<const AsstSqlQueryItem*>(t->queryItem);
    ASSERT_NE(stored, nullptr);
    // Checked before any member is read, because the cast above relies on the item being of this
    // kind.
    ASSERT_EQ(stored->GetKind(), kItemSqlQuery);
    EXPECT_EQ(stored->text.text, typed);
    EXPECT_EQ(stored->text.edited, 1u);
    EXPECT_TRUE(doc->changedFlags & 0x02);
    // No message was reported along the way.
    EXPECT_TRUE(shown.empty());
}

TEST_F(SqlAssistantWindow, AStatementTheEngineRefusesIsReportedAndTheDialogStays) {
    MakeQueryTable("SELECT ID " + From());
    TableRecord* t = doc->tables[0];
    bool stillOpen = false;
    // OK on this text must not end the dialog: the next step looks at the window after the
    // refusal, and only the final Cancel closes it, so IDCANCEL is what the call returns.
    platform::AnswerDialog(kAsstTemplateSql, {DialogStep::Run([&](HWND dialog) { Type(dialog, "SELEC nothing"); }),
                                              DialogStep::Press(IDOK),
                                              DialogStep::Run([&](HWND dialog) { stillOpen = IsWindow(dialog); }),
                                              DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(OpenAssistant(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(shown.empty()) << "the refusal is reported";
    EXPECT_EQ(std::string(t->queryText), "SELECT ID " + From()) << "the table is untouched";
    EXPECT_EQ(t->queryItem, nullptr);
    // Still the three rows of the original statement.
    EXPECT_EQ(t->recordCount, 3);
}

TEST_F(SqlAssistantWindow, OpenedForATableTheResultGoesToTheCallersRecord) {
    MakeQueryTable("SELECT ID, AMOUNT " + From());
    TableRecord* t = doc->tables[0];
    // Kept to show that a confirmed result leaves the given table's handle alone.
    TableHandle* before = t->engineTable;
    const std::string typed = "SELECT ID, CUSTOMER " + From() + " WHERE ID < 3";
    platform::AnswerDialog(kAsstTemplateSql,
                           {DialogStep::Run([&](HWND dialog) { Type(dialog, typed); }), DialogStep::Press(IDOK)});
    SqlAsstResult record{};
    ASSERT_EQ(OpenAssistant(t, &record), 0);
    EXPECT_EQ(t->engineTable, before) << "the caller decides what becomes of its table";
    ASSERT_NE(record.tableHandle, nullptr);
    ASSERT_NE(record.statement, nullptr);
    // The typed text has no line breaks, so the statement comes back unchanged.
    EXPECT_EQ(std::string(record.statement), typed);
    EXPECT_EQ(ReadAll(record.tableHandle), Sqlite("SELECT ID, CUSTOMER FROM orders WHERE ID < 3"));

    // The failed open takes it as the table's new source.
    QueryResultTable r;
    r.typeIndex = record.typeIndex;
    r.name = record.name;
    r.tableHandle = record.tableHandle;
    r.connection = record.connection;
    r.statement = record.statement;
    r.storedQuery = record.storedQuery;
    r.openBlock = record.openBlock;
    ASSERT_EQ(DocReplaceTableWithQuery(doc, 1, r), 0);
    // The record's statement is the caller's to free, and only after the replacement has read it.
    std::free(record.statement);
    const auto* stored = static_cast<const AsstSqlQueryItem*>(t->queryItem);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->text.text, typed);
    // Rows with ID below 3, two of them.
    EXPECT_EQ(t->recordCount, 2);
}

TEST_F(SqlAssistantWindow, AStoredQueryKeepsWhatItsOtherPanelsHeld) {
    MakeQueryTable("SELECT ID " + From());
    TableRecord* t = doc->tables[0];
    // Built by hand with a table row, a sort row and a text, so that parts the text panel does not
    // show have something to lose.
    auto* stored = new AsstSqlQueryItem();
    stored->tables.rows.push_back({table, "ORDERS", 0, {0, 0}});
    stored->sorts.rows.push_back({"ORDERS", "ID", 1});
    stored->text.edited = 1;
    stored->text.text = "SELECT ID " + From();
    t->queryItem = stored;
    // Starts true, so the false expected later proves that the step ran and found the control
    // hidden.
    bool newQueryOffered = true;
    std::string shownText;
    platform::AnswerDialog(kAsstTemplateSql, {DialogStep::Run([&](HWND dialog) {
                                                  shownText = EditText(dialog);
                                                  newQueryOffered = IsWindowVisible(GetDlgItem(dialog, 564));
                                                  Type(dialog, "SELECT AMOUNT " + From());
                                              }),
                                              DialogStep::Press(IDOK)});
    ASSERT_EQ(OpenAssistant(), 0);
    EXPECT_EQ(shownText, "SELECT ID " + From());
    EXPECT_FALSE(newQueryOffered) << "a stored query is edited, not started over";
    // Fetched again from the table, because the confirmed query may have replaced the item that
    // was put there.
    const auto* now = static_cast<const AsstSqlQueryItem*>(t->queryItem);
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->tables.rows.size(), 1u);
    EXPECT_EQ(now->tables.rows[0].location, table);
    // The sort row survives although the new statement has no ORDER BY: only the text part is
    // changed by typing.
    ASSERT_EQ(now->sorts.rows.size(), 1u);
    EXPECT_EQ(now->sorts.rows[0].descending, 1u);
    EXPECT_EQ(now->text.text, "SELECT AMOUNT " + From());
    EXPECT_EQ(ReadAll(t->engineTable), Sqlite("SELECT AMOUNT FROM orders"));
}

TEST_F(SqlAssistantWindow, AQueryTableThatFailsToOpenIsMendedInTheAssistantAndSavedWithItsItem) {
    // Lets an open that fails reach the assistant, so the DocOpenDocTable calls below bring up the
    // dialog. The last line of the test installs the default services again.
    asst::InstallAssistantServices(nullptr, &asst::OpenSqlAssistantForTable);
    MakeQueryTable("SELECT ID " + From());
    TableRecord* t = doc->tables[0];
    // The stored statement names a column the table does not have, and the
    // table is closed as a document read from its file leaves it.
    XCloseTable(t->engineTable);
    // Cleared after the close, so that the table counts as not open and no closed handle is left
    // behind.
    t->engineTable = nullptr;
    schema::DocHeapFree(t->queryText);
    const std::string broken = "SELECT NOSUCH " + From();
    // The text belongs to the document's heap, so the old one is released and the new one
    // allocated there, in the document's segment.
    t->queryText = schema::DocHeapStrDup(broken.c_str(), doc->segment);
    const std::string typed = "SELECT ID, CUSTOMER " + From() + " WHERE AMOUNT < 30";
    std::string offered;
    platform::AnswerDialog(kAsstTemplateSql, {DialogStep::Run([&](HWND dialog) {
                                                  offered = EditText(dialog);
                                                  Type(dialog, typed);
                                              }),
                                              DialogStep::Press(IDOK)});
    uint32_t access = 0;
    int differs = 0;
    OpenContext context;
    // The stored statement cannot run, so 0 is only possible because the open went on with the
    // statement typed in the dialog.
    EXPECT_EQ(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0) << "the assistant's result opened it";
    EXPECT_EQ(offered, broken);
    ASSERT_TRUE(TableIsOpen(t));
    EXPECT_EQ(ReadAll(t->engineTable), Sqlite("SELECT ID, CUSTOMER FROM orders WHERE AMOUNT < 30"));
    EXPECT_EQ(std::string(t->queryText), typed);

    // Saved, the table keeps the statement and the stored query.
    const std::string path = data + "/QUERY.VLM";
    // The document takes the new path as its name before saving, so the file read back below is
    // this one.
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
    ASSERT_EQ(docio::DocPrepareOpenRequest(path.c_str(), true, &request), 0);
    DocumentRecord* back = nullptr;
    void* view = nullptr;
    uint16_t find = 0;
    // Reads the file into a second document, so the checks see what was saved and not what is
    // still in memory; it is discarded once they are done.
    ASSERT_TRUE(docio::ReadDocument(&request, 0, docio::kOpenRecordsOnly, &view, &find, &back, nullptr));
    const TableRecord* saved = back->tables[0];
    ASSERT_NE(saved->queryText, nullptr);
    EXPECT_EQ(std::string(saved->queryText), typed);
    const auto* stored = static_cast<const AsstSqlQueryItem*>(saved->queryItem);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetKind(), kItemSqlQuery);
    EXPECT_EQ(stored->text.text, typed);
    docio::DocDiscard(back);

    // Cancelled, the open fails as it did and the table stays as it was.
    schema::DocHeapFree(t->queryText);
    t->queryText = schema::DocHeapStrDup(broken.c_str(), doc->segment);
    XCloseTable(t->engineTable);
    t->engineTable = nullptr;
    platform::AnswerDialog(kAsstTemplateSql, {DialogStep::Press(IDCANCEL)});
    // Same broken statement, but Cancel gives the open nothing to go on with, so its error comes
    // through and the statement is kept for another try.
    EXPECT_NE(DocOpenDocTable(doc, 1, &access, &differs, context, 0), 0);
    EXPECT_FALSE(TableIsOpen(t));
    EXPECT_EQ(std::string(t->queryText), broken);
    asst::InstallAssistantServices();
}

}  // namespace
