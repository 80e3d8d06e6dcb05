// Editing records over python3-dbf tables through the real engine and dBASE
// plug-in: typed values and memos committed and read back by python3-dbf,
// another user's change detected, a second engine handle's lock, new records,
// deletes along joins, failing writes.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "byte_order.h"
#include "calc_order.h"
#include "commit_checks.h"
#include "platform/file_fault.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "formulas.h"
#include "detail_walk.h"
#include "recalc.h"
#include "vlmrexpr.h"
#include "edit_snapshot.h"
#include "editing.h"
#include "frame_fixture.h"
#include "error_report.h"
#include "names.h"
#include "table_helpers.h"
#include "VLMRES_ids.h"
#include "auto_enter.h"
#include "joins.h"
#include "linked_engine.h"
#include "program_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "field_values.h"
#include "doc_utils.h"
#include "validation.h"
#include "variable_fields.h"
#include "view_context.h"

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;
constexpr uint16_t kCustomers = 1, kOrders = 2;

constexpr char kWriter[] = R"(
import dbf, sys
folder = sys.argv[1]
c = dbf.Table(folder + '/CUSTOMER.DBF', 'CUSTNO N(6,0); NAME C(20); AMOUNT N(8,2); NOTES M', dbf_type='db3', codepage='cp437')
c.open(dbf.READ_WRITE)
for n in range(1, 6):
    c.append((n, 'Customer %d' % n, n * 1.5, 'note %d' % n))
c.close()
o = dbf.Table(folder + '/ORDERS.DBF', 'ORDNO N(7,0); CUSTNO N(6,0)', dbf_type='db3', codepage='cp437')
o.open(dbf.READ_WRITE)
for n in range(1, 9):
    o.append((n, 1 + n % 3))
o.close()
w = dbf.Table(folder + '/WIDE.DBF', 'CUSTNO N(6,0); FIRST C(60); SECOND C(60)', dbf_type='db3', codepage='cp437')
w.open(dbf.READ_WRITE)
w.append((1, 'first', 'second'))
w.close()
)";

// What python3-dbf reads: one line per record "deleted|CUSTNO|NAME|NOTES" or
// "deleted|ORDNO|CUSTNO".
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
def text(r, name):
    try:
        return str(r[name]).strip()
    except TypeError:
        # python3-dbf cannot read a memo pointer of zeros (the driver's mark of a freed memo)
        return '?'
for r in t:
    d = '1' if dbf.is_deleted(r) else '0'
    print('|'.join([d] + [text(r, n) for n in t.field_names]))
t.close()
)";

// What python3-dbfread reads of the customers: one line per live record
// "CUSTNO|NAME|NOTES" (a half-written record would show as a mixed line).
constexpr char kDbfreadReader[] = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437'):
    # the driver's soft line breaks (0x8D 0x0A) in long memo lines are no part of the text
    print('%d|%s|%s' % (r['CUSTNO'], r['NAME'].strip(), (r['NOTES'] or '').replace('\u00ec\n', '')))
)";

constexpr char kChanger[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
r = t[int(sys.argv[2])]
if sys.argv[3] == 'delete':
    dbf.delete(r)
else:
    with r:
        r.name = sys.argv[3]
t.close()
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

class EditingTest : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/editing";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf");
        haveDbfread_ = debian_python::PythonModuleAvailable("dbfread");
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        std::ofstream(folder_ + "/reader.py") << kReader;
        std::ofstream(folder_ + "/changer.py") << kChanger;
        std::ofstream(folder_ + "/read_with_dbfread.py") << kDbfreadReader;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
        python_ = std::make_unique<debian_python::PythonSession>();
    }
    static void TearDownTestSuite() {
        python_.reset();
        schema_test::StopProgramEngine(startStatus_);
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        fs::create_directories(data_);
        for (const char* name : {"CUSTOMER.DBF", "CUSTOMER.DBT", "ORDERS.DBF", "WIDE.DBF"})
            fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        rows::InstallRowsServices();
        // Tables shared on the local disk, locked the dBASE III+ way.
        ASSERT_EQ(XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
        doc_ = schema::DocCreate("editing", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kCustomers, "CUSTOMER.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        ASSERT_EQ(joins::JoinSetTables(doc_, join, kOrders, 0, kCustomers, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, Id(kOrders, "CUSTNO"), Id(kCustomers, "CUSTNO")), 0);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        app::CurrentView().document = doc_;
        app::CurrentView().view = &viewToken_;
        rows::ViewRowsSetup setup;
        setup.mainTable = kCustomers;
        setup.detailTable = kOrders;
        rows::RowsAttachView(&viewToken_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
    }
    void TearDown() override {
        editing::SetWriteFault(nullptr);
        editing::SetEditLocksOnStart(false);
        if (doc_) {
            editing::EditSnapshotFreeFor(&viewToken_);
            rows::RowsDetachView(&viewToken_);
            app::RecPosFree(row_);
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        if (dbaseType_ >= 0) XDBLogin(dbaseType_, reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 0, 0);
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    bool Attach(uint16_t id, const char* file) {
        const std::string path = data_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = doc_->tables[table - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    std::string Shown(const char* field) {
        const uint8_t* v = editing::RowGetFieldValue(Id(kCustomers, field), row_);
        if (!v || v[0] == 0x80) return "";
        if ((doc_->tables[0]->fields[FieldIdIndex(Id(kCustomers, field)) - 1].dataType & 0xFFFF) == 0) {
            double d = 0;
            std::memcpy(&d, v + 1, 8);
            char text[40];
            std::snprintf(text, sizeof text, "%g", d);
            return text;
        }
        std::string text = reinterpret_cast<const char*>(v + 1);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // python3-dbf's view of a table, one line per record.
    std::vector<std::string> Read(const char* file) {
        int status = -1;
        const std::string out = python_->Run({folder_ + "/reader.py", data_ + "/" + file}, &status);
        EXPECT_EQ(status, 0) << out;
        return debian_python::OutputLines(out);
    }
    // python3-dbfread's view of the customers (empty when it cannot read them).
    std::vector<std::string> ReadCustomersWithDbfread() {
        int status = -1;
        const std::vector<std::string> lines =
            debian_python::OutputLines(python_->Run({folder_ + "/read_with_dbfread.py", data_ + "/CUSTOMER.DBF"}, &status));
        EXPECT_EQ(status, 0) << (lines.empty() ? "" : lines.back());
        return lines;
    }
    void OtherUser(int record, const std::string& what) {
        int status = -1;
        const std::string out =
            python_->Run({folder_ + "/changer.py", data_ + "/CUSTOMER.DBF", std::to_string(record), what}, &status);
        ASSERT_EQ(status, 0) << out;
    }
    // A second table over the customers' file in the customers' alias group,
    // joined to them by the customer number: its place in the row shows the
    // same record. 0 on failure.
    uint16_t AttachAliasOfCustomers() {
        const uint16_t alias = schema::DocAppendTable(doc_)->tableId;
        if (!Attach(alias, "CUSTOMER.DBF")) return 0;
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        if (joins::JoinSetTables(doc_, join, alias, 0, kCustomers, 0) != 0 ||
            joins::JoinAddFieldPair(doc_, join, Id(alias, "CUSTNO"), Id(kCustomers, "CUSTNO")) != 0 ||
            joins::JoinBuildMatrix(doc_) != 1 || !app::DocLayoutRecPosFor(doc_))
            return 0;
        doc_->tables[kCustomers - 1]->tableFlags |= uint16_t{kCustomers} << 8;
        doc_->tables[alias - 1]->tableFlags |= uint16_t{kCustomers} << 8;
        app::RecPosFree(row_);
        row_ = app::RecPosAllocFor(doc_, 0);
        if (!row_ || rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst) != 1) return 0;
        const TableRecord* t = doc_->tables[kCustomers - 1];
        std::memcpy(rows::RowImageAt(doc_, row_, alias), rows::RowImageAt(doc_, row_, kCustomers), t->recordImageSize);
        return alias;
    }
    int Set(const char* field, const char* text) {
        int flags = 0;
        return editing::FldSetText(row_, Id(kCustomers, field), text, &flags);
    }
    int Commit() {
        uint16_t flags = 0;
        return editing::RowCommit(row_, &flags);
    }

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    // python3-dbf and python3-dbfread read and change the tables through one
    // interpreter for the suite.
    static inline std::unique_ptr<debian_python::PythonSession> python_;
    static inline bool havePython_ = false;
    static inline bool haveDbfread_ = false;
    static inline int writerStatus_ = -1;
    static inline int startStatus_ = -1;
    static inline int dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    int viewToken_ = 0;
    std::vector<int> shown;
};

TEST_F(EditingTest, TypedValueIsCommittedAndReadByPythonDbf) {
    ASSERT_EQ(Set("NAME", "Zed"), 1);
    EXPECT_EQ(Shown("NAME"), "Zed");
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");  // nothing written before commit
    editing::EditSnapshot* s = editing::EditSnapshotOf();
    ASSERT_NE(s, nullptr);
    const editing::UndoStep* undo = s->undo.get();
    // The same value typed again stores nothing and records no undo step.
    ASSERT_EQ(Set("NAME", "Zed"), 1);
    EXPECT_EQ(s->undo.get(), undo);
    // Blanks past the field's size are accepted.
    ASSERT_EQ(Set("NAME", "Zed                           "), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Zed|1.5|note 1");
    EXPECT_EQ(Shown("NAME"), "Zed");
}

TEST_F(EditingTest, BadTypedTextKeepsTheValueAndRecordsNoUndo) {
    struct Case {
        const char* field;
        const char* text;
        int message;
    } cases[] = {{"AMOUNT", "--3", 32979}, {"AMOUNT", "1e999", 32979}, {"AMOUNT", "abc", 32979},
                 {"NAME", "a text far longer than twenty characters", 32977}};
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(Set(c.field, c.text), 0) << c.text;
        ASSERT_FALSE(shown.empty()) << c.text;
        EXPECT_EQ(shown.front(), c.message) << c.text;
    }
    EXPECT_EQ(Shown("AMOUNT"), "1.5");
    EXPECT_EQ(Shown("NAME"), "Customer 1");
    editing::EditSnapshot* s = editing::EditSnapshotOf();
    EXPECT_TRUE(!s || !s->undo);
}

TEST_F(EditingTest, UndoTwiceRestoresTheChange) {
    ASSERT_EQ(Set("NAME", "First"), 1);
    ASSERT_EQ(editing::RowUndoLastChange(row_), 1);
    EXPECT_EQ(Shown("NAME"), "Customer 1");
    ASSERT_EQ(editing::RowUndoLastChange(row_), 1);
    EXPECT_EQ(Shown("NAME"), "First");
}

TEST_F(EditingTest, AnotherUsersChangeAsksAndEachAnswerDoesItsPart) {
    struct Case {
        int answer;
        int committed;
        const char* inFile;
        const char* shown;
    } cases[] = {{IDYES, 1, "Mine", "Mine"}, {IDNO, 1, "Theirs", "Theirs"}, {IDCANCEL, 0, "Theirs", "Mine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        shown.clear();
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
        ASSERT_EQ(Set("NAME", "Mine"), 1);
        OtherUser(0, "Theirs");
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(c.answer)});
        EXPECT_EQ(Commit(), c.committed);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), fields::kMsgChangedByOther);
        EXPECT_EQ(Read("CUSTOMER.DBF")[0], std::string("0|1|") + c.inFile + "|1.5|note 1");
        EXPECT_EQ(Shown("NAME"), c.shown);
        uint16_t flags = 0;
        editing::RowCancelEdit(row_, &flags);
        OtherUser(0, "Customer 1");
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
    }
}

// Another user holds the record's lock: a second handle on the table file
// (the driver keeps one open table per file within a process, so a second
// engine handle would share this one's locks).
TEST_F(EditingTest, AnotherHandleHoldingTheLock) {
    const std::string path = data_ + "/CUSTOMER.DBF";
    uint8_t header[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(header), sizeof header);
    }
    const DWORD headerLength = header[8] | (header[9] << 8), recordLength = header[10] | (header[11] << 8);
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(other, headerLength, 0, recordLength, 0)) << "record 1";
    // The edit cannot begin: the engine's retry question is the host's (none
    // here, so the read ends as declined); nothing more is said, the row is
    // unchanged and no edit is left.
    for (bool lockOnStart : {true, false}) {
        editing::SetEditLocksOnStart(lockOnStart);
        shown.clear();
        EXPECT_EQ(Set("NAME", "Blocked"), 0);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(Shown("NAME"), "Customer 1");
        EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
    }
    // Locked while the edit was open: the commit ends without a message and
    // writes nothing; the user's values stay to commit again.
    UnlockFile(other, headerLength, 0, recordLength, 0);
    ASSERT_EQ(Set("NAME", "Later"), 1);
    ASSERT_TRUE(LockFile(other, headerLength, 0, recordLength, 0));
    shown.clear();
    EXPECT_EQ(Commit(), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Shown("NAME"), "Later");
    EXPECT_NE(editing::EditSnapshotOf(), nullptr);
    UnlockFile(other, headerLength, 0, recordLength, 0);
    CloseHandle(other);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Later|1.5|note 1");
}

TEST_F(EditingTest, RecordDeletedByAnotherUserCountsAsCommitted) {
    ASSERT_EQ(Set("NAME", "Gone"), 1);
    OtherUser(0, "delete");
    uint16_t flags = 0;
    EXPECT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(flags & editing::kCommitMainRecordGone, editing::kCommitMainRecordGone);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), fields::kMsgRecordGone);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "1|1|Customer 1|1.5|note 1");
}

TEST_F(EditingTest, MemoIsCommittedAndNegativeLengthCountsAsChanged) {
    const uint32_t notes = Id(kCustomers, "NOTES");
    const char text[] = "a longer note written through the rows";
    ASSERT_EQ(editing::FldSetTextHandle(notes, row_, text, sizeof text), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], std::string("0|1|Customer 1|1.5|") + text);
    // The same text again is no change, unless its length comes negative.
    ASSERT_EQ(editing::FldSetTextHandle(notes, row_, text, sizeof text), 1);
    editing::EditSnapshot* s = editing::EditSnapshotOf();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tables[0].state & editing::kEntryChanged, 0);
    ASSERT_EQ(editing::FldSetTextHandle(notes, row_, text, -static_cast<int32_t>(sizeof text)), 1);
    EXPECT_EQ(s->tables[0].state & editing::kEntryChanged, editing::kEntryChanged);
}

TEST_F(EditingTest, NewRecordIsInsertedOrCancelledBackToTheFirst) {
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    ASSERT_EQ(Set("CUSTNO", "99"), 1);
    ASSERT_EQ(Set("NAME", "Newcomer"), 1);
    ASSERT_EQ(Commit(), 1);
    std::vector<std::string> lines = Read("CUSTOMER.DBF");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].substr(0, 14), "0|99|Newcomer|");
    // Cancelling a new record returns the row to the first record.
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    ASSERT_EQ(Set("NAME", "Never"), 1);
    uint16_t flags = 0;
    editing::RowCancelEdit(row_, &flags);
    EXPECT_EQ(Shown("NAME"), "Customer 1");
    EXPECT_EQ(Read("CUSTOMER.DBF").size(), 6u);
}

TEST_F(EditingTest, MemoFailureAfterInsertRemovesTheRecord) {
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    ASSERT_EQ(Set("CUSTNO", "77"), 1);
    const char text[] = "memo that cannot be written";
    ASSERT_EQ(editing::FldSetTextHandle(Id(kCustomers, "NOTES"), row_, text, sizeof text), 1);
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "memo") == 0 ? -1006 : 0; });
    EXPECT_EQ(Commit(), 0);
    std::vector<std::string> lines = Read("CUSTOMER.DBF");
    for (size_t i = 5; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], '1') << lines[i];  // removed again
    EXPECT_EQ(Shown("CUSTNO"), "77");  // the user's values stay
    editing::SetWriteFault(nullptr);
    EXPECT_EQ(Commit(), 1);
    lines = Read("CUSTOMER.DBF");
    EXPECT_EQ(lines.back(), std::string("0|77||None|") + text);
}

TEST_F(EditingTest, DeleteRemovesRelatedRecordsOfADeleteRelatedJoin) {
    JoinRecord* join = joins::JoinBetween(doc_, kOrders, kCustomers);
    ASSERT_NE(join, nullptr);
    (join->sideA.tableId == kOrders ? join->sideA : join->sideB).sideOption |= editing::kJoinDeleteRelated;
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);  // customer 2: orders 1, 4, 7
    ASSERT_EQ(editing::RowDeleteRecord(row_, kCustomers, true), 1);
    const std::vector<std::string> customers = Read("CUSTOMER.DBF");
    EXPECT_EQ(customers[1][0], '1');
    EXPECT_EQ(customers[0][0], '0');
    const std::vector<std::string> orders = Read("ORDERS.DBF");
    ASSERT_EQ(orders.size(), 8u);
    for (const std::string& line : orders) {
        const bool ofTwo = line.substr(line.rfind('|')) == "|2";
        EXPECT_EQ(line[0], ofTwo ? '1' : '0') << line;
    }
}

// A delete that fails leaves the record stored and the table's count as it
// was: another handle holding the record's lock (the engine's retry question
// is the host's, none here, so the delete ends as declined and is not
// reported again), or a failing delete, which is reported and releases the
// engine's lock on the record.
TEST_F(EditingTest, AFailedDeleteKeepsTheRecordAndReleasesItsLock) {
    TableRecord* customers = doc_->tables[kCustomers - 1];
    customers->recordCount = 5;
    const std::string path = data_ + "/CUSTOMER.DBF";
    uint8_t header[12] = {};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    const DWORD headerLength = header[8] | (header[9] << 8), recordLength = header[10] | (header[11] << 8);
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(other, headerLength, 0, recordLength, 0)) << "record 1";
    shown.clear();
    EXPECT_EQ(editing::RowDeleteRecord(row_, kCustomers, true), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0][0], '0');
    EXPECT_EQ(customers->recordCount, 5);
    UnlockFile(other, headerLength, 0, recordLength, 0);

    // The engine holds record 1 when its delete fails.
    const editing::RecordId shownId = editing::RecordIdOf(
        customers, reinterpret_cast<const RecordBuffer*>(rows::RowImageAt(doc_, row_, kCustomers) + 1));
    const uint32_t id = SlotRecordNumber(shownId.data());
    ASSERT_EQ(id, 1u);
    std::vector<uint8_t> stored(customers->recordBufferSize + 4096u);
    uint32_t one = 1;
    ASSERT_EQ(XReadRecord(customers->engineTable, reinterpret_cast<SlotWord>(&one), reinterpret_cast<SlotWord>(&id),
                          static_cast<SlotWord>(stored.size()), reinterpret_cast<SlotWord>(stored.data()), 1),
              0);
    EXPECT_FALSE(LockFile(other, headerLength, 0, recordLength, 0)) << "the engine holds record 1";
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "delete") == 0 ? -1006 : 0; });
    shown.clear();
    EXPECT_EQ(editing::RowDeleteRecord(row_, kCustomers, true), 0);
    editing::SetWriteFault(nullptr);
    EXPECT_EQ(shown, std::vector<int>{fields::kMsgRecordNotDeleted});
    EXPECT_TRUE(LockFile(other, headerLength, 0, recordLength, 0)) << "the lock was released";
    UnlockFile(other, headerLength, 0, recordLength, 0);
    CloseHandle(other);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0][0], '0');
    EXPECT_EQ(customers->recordCount, 5);
}

TEST_F(EditingTest, NewRecordTakesItsAutoEnterValuesAndADuplicateItsSource) {
    FieldRecord* name = &doc_->tables[0]->fields[FieldIdIndex(Id(kCustomers, "NAME")) - 1];
    schema::AutoEnterRecord* data = schema::AutoEnterNew(schema::kAutoData, "Anonymous", doc_->segment);
    ASSERT_EQ(schema::AutoEnterBuild(doc_->tables[0], data, name), 0);
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    EXPECT_EQ(Shown("NAME"), "Anonymous");
    ASSERT_EQ(Set("CUSTNO", "42"), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF").back().substr(0, 15), "0|42|Anonymous|");
    // A duplicate keeps the values of the record it copies.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, true), 0);
    EXPECT_EQ(Shown("NAME"), "Customer 1");
    ASSERT_EQ(Set("CUSTNO", "43"), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF").back(), "0|43|Customer 1|1.5|note 1");
    // The copy has a memo block of its own: changing it leaves the source's note.
    ASSERT_EQ(editing::FldSetTextHandle(Id(kCustomers, "NOTES"), row_, "copy's own", 11), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF").back(), "0|43|Customer 1|1.5|copy's own");
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");
}

// CUSTNO comes before AMOUNT in the table but is entered from it: a new
// record makes AMOUNT's value first, as the calculation order says.
TEST_F(EditingTest, AutoEnterValuesOfANewRecordFollowTheCalculationOrder) {
    TableRecord* customers = doc_->tables[0];
    FieldRecord* custno = &customers->fields[FieldIdIndex(Id(kCustomers, "CUSTNO")) - 1];
    FieldRecord* amount = &customers->fields[FieldIdIndex(Id(kCustomers, "AMOUNT")) - 1];
    uint8_t* formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("AMOUNT * 2", doc_, kCustomers, 0, &formula), 0);
    schema::AutoEnterRecord* twice = schema::AutoEnterNew(schema::kAutoCreationFormula, formula, doc_->segment);
    schema::FormulaFree(formula);
    ASSERT_EQ(schema::AutoEnterBuild(customers, twice, custno), 0);
    ASSERT_EQ(schema::AutoEnterBuild(customers, schema::AutoEnterNew(schema::kAutoData, "21", doc_->segment), amount), 0);
    ASSERT_EQ(fields::DocRebuildFieldInfo(doc_), 1);
    EXPECT_EQ(std::vector<uint16_t>(customers->calculationOrder, customers->calculationOrder + 4),
              (std::vector<uint16_t>{3, 1, 2, 4}));
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    EXPECT_EQ(Shown("CUSTNO"), "42");
    EXPECT_EQ(Shown("AMOUNT"), "21");
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF").back().substr(0, 10), "0|42||21.0");
}

TEST_F(EditingTest, ARelatedOnlyChangeWritesOnlyThatTable) {
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, rows::kMoveFirst, 0), 1);  // customer 1's first order
    std::ifstream before(data_ + "/CUSTOMER.DBF", std::ios::binary);
    const std::string customers{std::istreambuf_iterator<char>(before), {}};
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "ORDNO"), "300", &flags), 1);
    ASSERT_EQ(Commit(), 1);
    std::ifstream after(data_ + "/CUSTOMER.DBF", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), customers);
    const std::vector<std::string> orders = Read("ORDERS.DBF");
    EXPECT_NE(std::find(orders.begin(), orders.end(), "0|300|1"), orders.end());
}

TEST_F(EditingTest, NewRelatedRecordGetsItsParentsKeyAndAnEmptyKeyIsRefused) {
    ASSERT_EQ(editing::RowStartNewRecord(row_, kOrders, false), 0);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "ORDNO"), "500", &flags), 1);
    const uint8_t* key = editing::RowGetFieldValue(Id(kOrders, "CUSTNO"), row_);
    ASSERT_NE(key, nullptr);
    double custno = 0;
    std::memcpy(&custno, key + 1, 8);
    EXPECT_EQ(custno, 1.0);  // copied from customer 1
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "CUSTNO"), "", &flags), 1);
    shown.clear();
    EXPECT_EQ(Commit(), 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), fields::kMsgEmptyJoinKey);
    EXPECT_EQ(Read("ORDERS.DBF").size(), 8u);
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "CUSTNO"), "1", &flags), 1);
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(Read("ORDERS.DBF").back(), "0|500|1");
}

TEST_F(EditingTest, FailingWriteLeavesTheStoredRecordAndKeepsTheValues) {
    ASSERT_EQ(Set("NAME", "Unsaved"), 1);
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "modify") == 0 ? -1006 : 0; });
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");
    EXPECT_EQ(Shown("NAME"), "Unsaved");
    editing::SetWriteFault(nullptr);
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Unsaved|1.5|note 1");
}

// A commit that fails at any one of its file writes (the record, the record
// count, a memo block, the memo header), for a changed record and for a new
// one: python3-dbfread reads the table with the old record or the new one,
// never part of each; the row keeps the user's values, and the next commit
// stores them once.
TEST_F(EditingTest, ACommitFailingAtEachWriteLeavesWholeRecords) {
    if (!haveDbfread_) GTEST_SKIP() << "python3-dbfread is not installed for /usr/bin/python3";
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(IDOK)});
    std::vector<std::string> before = ReadCustomersWithDbfread();
    ASSERT_EQ(before.size(), 5u);
    for (bool insert : {false, true}) {
        bool faultReached = true;
        int64_t n = 0;
        for (; faultReached && n < 100; ++n) {
            const std::string number = std::to_string(insert ? 60 + n : 1), name = "Name " + std::to_string(n),
                              note = "note of write " + std::to_string(n) + std::string(600, '.');
            SCOPED_TRACE((insert ? "insert, failing write " : "change, failing write ") + std::to_string(n));
            if (insert) {
                ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
                ASSERT_EQ(Set("CUSTNO", number.c_str()), 1);
            } else {
                ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
            }
            ASSERT_EQ(Set("NAME", name.c_str()), 1);
            ASSERT_EQ(editing::FldSetTextHandle(Id(kCustomers, "NOTES"), row_, note.c_str(),
                                                static_cast<int32_t>(note.size() + 1)),
                      1);
            platform::SetFileOpFaultAt(n);
            const int committed = Commit();
            const int64_t counted = platform::FileOpsCounted();
            platform::SetFileOpFaultAt(-1);
            faultReached = counted > n;
            const std::string line = number + "|" + name + "|" + note;
            std::vector<std::string> after = ReadCustomersWithDbfread();
            std::vector<std::string> expected = before;
            if (insert) {
                expected.push_back(line);
            } else {
                expected[0] = line;
            }
            if (!committed) {
                EXPECT_EQ(after, before);  // nothing of the new values
                EXPECT_EQ(Shown("NAME"), name);
                EXPECT_EQ(Shown("CUSTNO"), number);
                ASSERT_EQ(Commit(), 1);
                after = ReadCustomersWithDbfread();
            }
            EXPECT_EQ(after, expected);
            before = after;
        }
        EXPECT_GE(n, 3) << "the commit writes through the file operations counted";
        EXPECT_FALSE(faultReached);
    }
}

// Commit writes table by table without a transaction: a failing second
// table leaves the first written and the user's values in the row; the next
// commit writes what is left.
TEST_F(EditingTest, AFailingSecondTableLeavesTheFirstWritten) {
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(IDOK)});
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, rows::kMoveFirst, 0), 1);  // customer 1's first order
    int flags = 0;
    ASSERT_EQ(Set("NAME", "Written first"), 1);
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "ORDNO"), "400", &flags), 1);
    editing::SetWriteFault(
        [](const char* step, uint16_t table) { return std::strcmp(step, "modify") == 0 && table == kOrders ? -1006 : 0; });
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Written first|1.5|note 1");
    std::vector<std::string> orders = Read("ORDERS.DBF");
    EXPECT_EQ(std::find(orders.begin(), orders.end(), "0|400|1"), orders.end());
    const uint8_t* ordno = editing::RowGetFieldValue(Id(kOrders, "ORDNO"), row_);
    ASSERT_NE(ordno, nullptr);
    double shownOrder = 0;
    std::memcpy(&shownOrder, ordno + 1, sizeof shownOrder);
    EXPECT_EQ(shownOrder, 400.0);
    editing::SetWriteFault(nullptr);
    EXPECT_EQ(Commit(), 1);
    orders = Read("ORDERS.DBF");
    EXPECT_NE(std::find(orders.begin(), orders.end(), "0|400|1"), orders.end());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Written first|1.5|note 1");
}

// No to another user's change reloads that table only: the edit of the
// row's other table is still written.
TEST_F(EditingTest, NoToAnotherUsersChangeKeepsTheOtherTablesEdit) {
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, rows::kMoveFirst, 0), 1);
    int flags = 0;
    ASSERT_EQ(Set("NAME", "Mine"), 1);
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "ORDNO"), "500", &flags), 1);
    OtherUser(0, "Theirs");
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDNO)});
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Theirs|1.5|note 1");
    EXPECT_EQ(Shown("NAME"), "Theirs");
    const std::vector<std::string> orders = Read("ORDERS.DBF");
    EXPECT_NE(std::find(orders.begin(), orders.end(), "0|500|1"), orders.end());
}

// Another user's change made while this user was still typing (the row
// showed the record, the typed value not yet entered) is asked about at the
// commit: No keeps theirs; Yes writes this user's value over it.
TEST_F(EditingTest, AChangeMadeBeforeTheTypedValueWasEnteredIsAskedAbout) {
    for (int answer : {IDNO, IDYES}) {
        const std::string theirs = answer == IDNO ? "Theirs" : "Theirs again";
        OtherUser(0, theirs);
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(answer)});
        ASSERT_EQ(Set("NAME", "Mine"), 1) << answer;
        EXPECT_EQ(Commit(), 1) << answer;
        EXPECT_EQ(Read("CUSTOMER.DBF")[0], answer == IDNO ? "0|1|Theirs|1.5|note 1" : "0|1|Mine|1.5|note 1");
        EXPECT_EQ(Shown("NAME"), answer == IDNO ? "Theirs" : "Mine");
    }
}

// The failed write's OK/Cancel box (an engine status whose message offers
// both): OK keeps the edit to commit again; Cancel gives it up, the view
// window being sent Escape. The values stay in the row either way.
TEST_F(EditingTest, CancelOnAFailedWriteSendsTheViewEscape) {
    HWND view = CreateWindowExA(0, "STATIC", "view", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    app::CurrentView().window = view;
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "modify") == 0 ? -1007 : 0; });
    for (int answer : {IDOK, IDCANCEL}) {
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(answer)});
        ASSERT_EQ(Set("NAME", answer == IDOK ? "Kept" : "Dropped"), 1);
        EXPECT_EQ(Commit(), 0) << answer;
        MSG escape{};
        const bool sent = PeekMessageA(&escape, view, WM_CHAR, WM_CHAR, PM_REMOVE) && escape.wParam == VK_ESCAPE;
        EXPECT_EQ(sent, answer == IDCANCEL) << answer;
        EXPECT_EQ(Shown("NAME"), answer == IDOK ? "Kept" : "Dropped") << answer;
    }
    editing::SetWriteFault(nullptr);
    app::CurrentView().window = nullptr;
    DestroyWindow(view);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");
}

// A unique NAME and an AMOUNT that must be the customer number of some
// order (orders belong to customers 1 to 3), with their indexes built as
// the document's open builds them.
TEST_F(EditingTest, TypedValuesMeetTheUniqueAndLookupRulesOfTheOpenDocument) {
    // A refused value's box offers OK and Cancel: Cancel gives the value up.
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(IDCANCEL)});
    for (const auto& [field, unique, lookup] : {std::tuple{"NAME", true, 0u},
                                                std::tuple{"AMOUNT", false, Id(kOrders, "CUSTNO")}}) {
        schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
        rule->unique = unique;
        rule->lookupField = lookup;
        ASSERT_EQ(schema::ValidationCheckBounds(doc_->tables[0], rule, schema::FldGetById(doc_, Id(kCustomers, field))),
                  0);
    }
    ASSERT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    const struct {
        const char* field;
        const char* text;
        int message;  // 0: taken
    } cases[] = {
        {"NAME", "Customer 2", schema::kValidUnique},
        {"AMOUNT", "2", 0},  // the record keeps its own unique name
        {"AMOUNT", "4", schema::kValidLookup},
        {"NAME", "Zed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shown.clear();
        EXPECT_EQ(Set(c.field, c.text), c.message ? 0 : 1);
        EXPECT_EQ(shown, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Zed|2.0|note 1");
    // Another record may not take the name now stored.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);
    shown.clear();
    EXPECT_EQ(Set("NAME", "Zed"), 0);
    EXPECT_EQ(shown, std::vector<int>{schema::kValidUnique});
    EXPECT_EQ(Shown("NAME"), "Customer 2");
}

// AMOUNT must be the number of some order: a number the row's order is being
// given passes before it is stored, through the records interface the rules
// read the edit by.
TEST_F(EditingTest, ALookupValueHeldByTheOrderBeingEditedPasses) {
    platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(IDCANCEL)});
    schema::ValidationRecord* rule = schema::ValidationNew(doc_->segment);
    rule->lookupField = Id(kOrders, "ORDNO");
    ASSERT_EQ(schema::ValidationCheckBounds(doc_->tables[0], rule, schema::FldGetById(doc_, Id(kCustomers, "AMOUNT"))),
              0);
    ASSERT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, rows::kMoveFirst, 0), 1);  // customer 1's first order
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(row_, Id(kOrders, "ORDNO"), "300", &flags), 1);
    for (const auto& [text, taken] : {std::pair{"301", false}, std::pair{"300", true}}) {
        SCOPED_TRACE(text);
        shown.clear();
        EXPECT_EQ(Set("AMOUNT", text), taken ? 1 : 0);
        EXPECT_EQ(shown, taken ? std::vector<int>{} : std::vector<int>{schema::kValidLookup});
    }
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|300.0|note 1");
    const std::vector<std::string> orders = Read("ORDERS.DBF");
    EXPECT_NE(std::find(orders.begin(), orders.end(), "0|300|1"), orders.end());
}

TEST_F(EditingTest, TypingIntoACalculatedFieldDoesNothing) {
    int flags = 0;
    EXPECT_EQ(editing::FldSetText(row_, MakeFieldId(kTableCalculated, 1), "5", &flags), 0);
    EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
}

// A table used twice (an alias group over one file): the value typed into
// one shows in the other's place of the row too.
TEST_F(EditingTest, AnAliasShowsTheNewValueTwice) {
    const uint16_t alias = AttachAliasOfCustomers();
    ASSERT_NE(alias, 0);
    ASSERT_EQ(Set("NAME", "Twice"), 1);
    const uint8_t* other = editing::RowGetFieldValue(MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "NAME"))), row_);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(other + 1), "Twice");
    uint16_t& aliasMarks = doc_->tables[alias - 1]->fields[FieldIdIndex(Id(kCustomers, "NAME")) - 1].optionFlags;
    EXPECT_NE(aliasMarks & 0x8000, 0);
    // Undo hands the restored value to the alias as well: its field is marked
    // for redrawing and shows the first name again.
    aliasMarks &= static_cast<uint16_t>(~0xC000);
    ASSERT_EQ(editing::RowUndoLastChange(row_), 1);
    EXPECT_NE(aliasMarks & 0x8000, 0);
    other = editing::RowGetFieldValue(MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "NAME"))), row_);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other + 1)).rfind("Customer 1", 0), 0u);
}

// Both places of the record changed (a name and a note through the first,
// an amount through the alias): one edit of the record takes them all, the
// record and its note are written once, and nothing is left to commit.
TEST_F(EditingTest, ChangesThroughBothPlacesOfARecordAreWrittenOnce) {
    const uint16_t alias = AttachAliasOfCustomers();
    ASSERT_NE(alias, 0);
    ASSERT_EQ(Set("NAME", "Twice"), 1);
    const std::string note(700, 'q');
    ASSERT_EQ(editing::FldSetTextHandle(Id(kCustomers, "NOTES"), row_, note.c_str(),
                                        static_cast<int32_t>(note.size() + 1)),
              1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(row_, MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "AMOUNT"))), "7", &flags), 1);
    shown.clear();
    static std::vector<std::string> writes;
    writes.clear();
    editing::SetWriteFault([](const char* step, uint16_t table) {
        writes.push_back(std::string(step) + " " + std::to_string(table));
        return 0;
    });
    ASSERT_EQ(Commit(), 1);
    editing::SetWriteFault(nullptr);
    EXPECT_EQ(writes, (std::vector<std::string>{"memo 1", "modify 1"}));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0].substr(0, 30), "0|1|Twice|7.0|" + note.substr(0, 16));
    std::ifstream memo(data_ + "/CUSTOMER.DBT", std::ios::binary);
    const std::string blocks{std::istreambuf_iterator<char>(memo), {}};
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 'q'), 700) << "the note is written once";
    if (editing::EditSnapshot* s = editing::EditSnapshotOf()) {
        for (const editing::TableEdit& e : s->tables)
            EXPECT_EQ(e.state & (editing::kEntryChanged | editing::kEntryLocked), 0);
    }
    // Typed again through the alias's place: its own write, no other user.
    ASSERT_EQ(editing::FldSetText(row_, MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "NAME"))), "Again", &flags), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0].substr(0, 30), "0|1|Again|7.0|" + note.substr(0, 16));
}

// A write refused for a duplicate key (engine -3004) names the key's values,
// the table and the key fields; the values stay to commit again, and the
// memo the driver wrote before the refusal is not taken for another user's.
TEST_F(EditingTest, DuplicateKeyMessageNamesTheKeyValues) {
    std::vector<std::string> texts;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.push_back(id);
        if (id == fields::kMsgDuplicateKey)
            for (const app::MsgArg& a : args) texts.push_back(a.text ? a.text : "");
    });
    TableRecord* t = doc_->tables[kCustomers - 1];
    t->fields[FieldIdIndex(Id(kCustomers, "NAME")) - 1].flags |= 0x10;  // the field has an index
    t->fields[FieldIdIndex(Id(kCustomers, "CUSTNO")) - 1].flags |= 0x10;
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "modify") == 0 ? -3004 : 0; });
    ASSERT_EQ(Set("NAME", "Taken"), 1);
    const char note[] = "a note written before the refusal";
    ASSERT_EQ(editing::FldSetTextHandle(Id(kCustomers, "NOTES"), row_, note, sizeof note), 1);
    EXPECT_EQ(Commit(), 0);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1, Taken");
    EXPECT_EQ(texts[2], "CUSTNO, NAME");
    EXPECT_EQ(Shown("NAME"), "Taken");
    editing::SetWriteFault(nullptr);
    shown.clear();
    EXPECT_EQ(Commit(), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], std::string("0|1|Taken|1.5|") + note);
}

// The duplicate-key message lists the key values only while they fit in 99
// characters (a longer list shows an empty text); the key field names stay.
TEST_F(EditingTest, DuplicateKeyValuesLongerThan99CharactersShowEmpty) {
    std::vector<std::string> texts;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        if (id == fields::kMsgDuplicateKey)
            for (const app::MsgArg& a : args) texts.push_back(a.text ? a.text : "");
    });
    const uint16_t wide = schema::DocAppendTable(doc_)->tableId;
    ASSERT_TRUE(Attach(wide, "WIDE.DBF"));
    const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
    ASSERT_EQ(joins::JoinSetTables(doc_, join, wide, 0, kCustomers, 0), 0);
    ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, Id(wide, "CUSTNO"), Id(kCustomers, "CUSTNO")), 0);
    ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
    ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
    rows::RowsDetachView(&viewToken_);
    rows::ViewRowsSetup setup;
    setup.mainTable = kCustomers;
    setup.detailTable = wide;
    rows::RowsAttachView(&viewToken_, setup);
    app::RecPosFree(row_);
    row_ = app::RecPosAllocFor(doc_, 0);
    ASSERT_NE(row_, nullptr);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
    ASSERT_EQ(rows::RowSeekFoundSet(row_, wide, rows::kMoveFirst, 0), 1);
    for (const char* name : {"CUSTNO", "FIRST", "SECOND"})
        doc_->tables[wide - 1]->fields[FieldIdIndex(Id(wide, name)) - 1].flags |= 0x10;  // the field has an index
    editing::SetWriteFault([](const char* step, uint16_t) { return std::strcmp(step, "modify") == 0 ? -3004 : 0; });
    const std::string fifty(50, 'f');
    const struct {
        std::string second;
        std::string values;
    } cases[] = {{std::string(44, 's'), "1, " + fifty + ", " + std::string(44, 's')},  // 99 characters
                 {std::string(45, 's'), ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.size());
        int flags = 0;
        ASSERT_EQ(editing::FldSetText(row_, Id(wide, "FIRST"), fifty.c_str(), &flags), 1);
        ASSERT_EQ(editing::FldSetText(row_, Id(wide, "SECOND"), c.second.c_str(), &flags), 1);
        texts.clear();
        EXPECT_EQ(Commit(), 0);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], c.values);
        EXPECT_EQ(texts[2], "CUSTNO, FIRST, SECOND");
    }
}

// A variable field's typed value stays in the edit until commit makes it the
// document's current value; cancel drops it, undo puts the previous one back,
// a refused text leaves no edit, and no table is written for it.
TEST_F(EditingTest, AVariableValueBecomesTheDocumentsOnCommit) {
    const uint32_t variable = schemaops::VariableFieldNew(doc_, 0);  // a number
    ASSERT_NE(variable, 0u);
    ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
    app::RecPosFree(row_);
    row_ = app::RecPosAllocFor(doc_, 0);
    ASSERT_NE(row_, nullptr);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveFirst), 1);
    TableRecord* vt = doc_->variableTable;
    ASSERT_NE(vt->currentRecord, nullptr);
    const auto number = [](const uint8_t* v) {
        double d = -1;
        if (v && !(v[0] & 0x80)) std::memcpy(&d, v + 1, sizeof d);
        return d;
    };
    const auto documentValue = [&] {
        FieldDescriptor scratch{};
        const FieldRecord* f = schema::FldGetById(doc_, variable);
        const void* v = DataBuffGetValuePtr(schema::FldDescriptor(vt, f, &scratch), vt->currentRecord);
        double d = -1;
        if (v) std::memcpy(&d, v, sizeof d);
        return d;
    };
    const std::vector<std::string> customersBefore = Read("CUSTOMER.DBF");
    enum Step { kCommit, kCancel, kUndoThenCommit };
    struct Case {
        const char* text;
        Step then;
        int stored;
        double shownDuringEdit;
        double documentAfter;
    } cases[] = {
        {"42", kCommit, 1, 42, 42},
        {"7", kCancel, 1, 7, 42},
        {"8", kUndoThenCommit, 1, 8, 42},
        {"abc", kCommit, 0, 42, 42},  // refused by the field's own rules
    };
    int flags = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shown.clear();
        EXPECT_EQ(editing::FldSetText(row_, variable, c.text, &flags), c.stored);
        EXPECT_EQ(number(editing::RowGetFieldValue(variable, row_)), c.shownDuringEdit);
        EXPECT_EQ(editing::EditSnapshotOf() != nullptr, c.stored == 1);
        EXPECT_EQ(shown.empty(), c.stored == 1);
        if (c.stored) {
            EXPECT_EQ(documentValue(), c.text == cases[0].text ? -1 : 42);  // not before the commit
        }
        if (c.then == kCancel) {
            uint16_t cancelFlags = 0;
            editing::RowCancelEdit(row_, &cancelFlags);
        } else {
            if (c.then == kUndoThenCommit) {
                ASSERT_EQ(editing::RowUndoLastChange(row_), 1);
                EXPECT_EQ(number(editing::RowGetFieldValue(variable, row_)), 42);
            }
            EXPECT_EQ(Commit(), 1);
        }
        EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
        EXPECT_EQ(documentValue(), c.documentAfter);
        EXPECT_EQ(number(editing::RowGetFieldValue(variable, row_)), c.documentAfter);
    }
    // With a typed value of the record in the same edit: both are kept.
    ASSERT_EQ(editing::FldSetText(row_, variable, "5", &flags), 1);
    ASSERT_EQ(Set("NAME", "Both"), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(documentValue(), 5);
    std::vector<std::string> customers = Read("CUSTOMER.DBF");
    EXPECT_EQ(customers[0], "0|1|Both|1.5|note 1");
    customers[0] = customersBefore[0];
    EXPECT_EQ(customers, customersBefore);  // the variable alone never wrote the table
}

// Calculated fields of the document, compiled in the customers' context
// (named first, so they may name each other).
class RecalcTest : public EditingTest {
protected:
    void Calculated(std::vector<std::pair<const char*, const char*>> formulas) {
        TableRecord* calc = doc_->calcTable;
        ASSERT_NE(calc, nullptr);
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * formulas.size()));
        calc->fieldCount = static_cast<uint16_t>(formulas.size());
        for (size_t i = 0; i < formulas.size(); ++i) {
            std::strcpy(calc->fields[i].name, formulas[i].first);
            calc->fields[i].dataType = kValueNumber;
            calc->fields[i].storageSize = 8;
        }
        for (size_t i = 0; i < formulas.size(); ++i) {
            uint8_t* block = nullptr;
            ASSERT_EQ(schema::FormulaCompile(formulas[i].second, doc_, kCustomers, 0, &block), 0) << formulas[i].second;
            calc->fields[i].formula = block;
            calc->fields[i].dataType = bytes::Get32(block + kFormulaResultTypeAt);
        }
        ASSERT_EQ(fields::TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    }
    uint32_t Calc(uint16_t index) const { return MakeFieldId(kTableCalculated, index); }
    bool Marked(uint16_t index) const { return doc_->calcTable->fields[index - 1].optionFlags & 0x8000; }
    double Number(uint32_t fieldId) {
        const uint8_t* v = editing::RowGetFieldValue(fieldId, row_);
        double d = -1;
        if (v && !(v[0] & 0x80)) std::memcpy(&d, v + 1, 8);
        return d;
    }
    int SetOrder(const char* field, const char* text) {
        int flags = 0;
        return editing::FldSetText(row_, Id(kOrders, field), text, &flags);
    }
    // python3-dbf reads ORDERS.DBF into sqlite3, which sums the order numbers of a customer.
    double SqliteOrderSum(int customer) {
        const std::string out = data_ + "/sum.txt";
        const std::string command = std::string(kPython) + " -c \"import dbf, sqlite3, sys\n"
            "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
            "db = sqlite3.connect(':memory:'); db.execute('create table o (ordno, custno)')\n"
            "db.executemany('insert into o values (?, ?)', [(r.ordno, r.custno) for r in t if not dbf.is_deleted(r)])\n"
            "print(db.execute('select sum(ordno) from o where custno = ?', (int(sys.argv[2]),)).fetchone()[0] or 0)\" " +
            data_ + "/ORDERS.DBF " + std::to_string(customer) + " > " + out;
        EXPECT_EQ(std::system(command.c_str()), 0);
        double sum = -1;
        std::ifstream(out) >> sum;
        return sum;
    }
};

TEST_F(RecalcTest, TypingMarksTheFieldsThatDependOnItInCalculationOrderAndNoOthers) {
    Calculated({{"PLUS", "DOUBLE + 1"}, {"DOUBLE", "AMOUNT * 2"}, {"LEN", "Length(NAME)"}});
    ASSERT_EQ(Set("AMOUNT", "4"), 1);
    EXPECT_TRUE(Marked(1));  // through DOUBLE, which comes first in calculation order
    EXPECT_TRUE(Marked(2));
    EXPECT_FALSE(Marked(3));
    EXPECT_EQ(Number(Calc(2)), 8);
    EXPECT_EQ(Number(Calc(1)), 9);
    // Undo recalculates too, and the marks end with the edit.
    ASSERT_EQ(editing::RowUndoLastChange(row_), 1);
    EXPECT_EQ(Number(Calc(1)), 4);
    ASSERT_EQ(Commit(), 1);
    EXPECT_FALSE(Marked(1) || Marked(2));
    // A new edit starts without the marks of the last one.
    ASSERT_EQ(Set("NAME", "Other"), 1);
    EXPECT_FALSE(Marked(1) || Marked(2));
    EXPECT_TRUE(Marked(3));
}

TEST_F(RecalcTest, ACachedValueOfARelatedRecordGoesWhenItsFieldChanges) {
    Calculated({{"ORD10", "ORDNO * 10"}, {"AMT", "AMOUNT + 0"}});
    const double first = Number(Calc(1));
    EXPECT_EQ(first, 30);  // customer 1's first order is order 3
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);  // computed in the orders: kept; the main table's not
    EXPECT_EQ(Number(Calc(1)), first);
    ASSERT_EQ(Set("AMOUNT", "7"), 1);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);  // another field changed: still valid
    ASSERT_EQ(SetOrder("ORDNO", "300"), 1);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 0u);
    EXPECT_EQ(Number(Calc(1)), 3000);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Number(Calc(1)), 3000);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);
}

// A formula defined anew is computed anew: the values the view keeps for
// related records go when the calculated table's order is rebuilt.
TEST_F(RecalcTest, NoValueOfAnOldFormulaIsShownAfterTheRebuild) {
    Calculated({{"ORD10", "ORDNO * 10"}});
    EXPECT_EQ(Number(Calc(1)), 30);
    ASSERT_EQ(editing::ValueCacheActiveCount(), 1u);
    FieldRecord& field = doc_->calcTable->fields[0];
    schema::FormulaFree(field.formula);
    field.formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("ORDNO * 100", doc_, kCustomers, 0, &field.formula), 0);
    ASSERT_EQ(fields::TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 0u);
    EXPECT_EQ(Number(Calc(1)), 300);
    // Rebuilding an ordinary table's order leaves the values alone.
    ASSERT_EQ(fields::TblRebuildFieldInfo(doc_, kOrders), 1);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);
}

TEST_F(RecalcTest, APlacedSummaryIsTheSumSqliteGivesOverTheSameRecords) {
    Calculated({{"TOTAL", "Sum(ORDNO)"}, {"COUNT", "Count(ORDNO)"}});
    for (int customer = 1; customer <= 5; ++customer) {
        SCOPED_TRACE(customer);
        if (customer > 1) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);
        }
        EXPECT_EQ(Number(Calc(1)), SqliteOrderSum(customer));
    }
}

TEST_F(RecalcTest, AChangedKeyWithAnEditedRelatedRecordAsksFirst) {
    struct Case {
        int answer;
        int stored;
        const char* custno;
        const char* orderInFile;
    } cases[] = {{IDCANCEL, 0, "1", "0|3|1"}, {IDOK, 1, "7", "0|300|1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        shown.clear();
        ASSERT_EQ(SetOrder("ORDNO", "300"), 1);
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(c.answer)});
        EXPECT_EQ(Set("CUSTNO", "7"), c.stored);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], editing::kMsgRelatedWouldChange);
        EXPECT_EQ(Shown("CUSTNO"), c.custno);
        EXPECT_EQ(Read("ORDERS.DBF")[2], c.orderInFile);
        if (c.answer == IDCANCEL) {
            EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|1.5|note 1");
            uint16_t flags = 0;
            editing::RowCancelEdit(row_, &flags);
        }
    }
    // OK: the related order was written first; the orders follow the new key.
    const uint8_t* orders = rows::RowImageAt(doc_, row_, kOrders);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders[0], rows::kStateUnread);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|7|Customer 1|1.5|note 1");
}

// A macro step run record after record: once OK was given, a key change that
// reaches an edited related record goes on without asking again (the related
// edit is still committed first); without the agreement each record asks.
TEST_F(RecalcTest, AnAgreementGivenOnceIsNotAskedAgain) {
    uint8_t* formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Length(NAME) + 10", doc_, kCustomers, 0, &formula), 0);  // 20
    editing::KeyChangeAgreement agreement;
    struct Case {
        editing::KeyChangeAgreement* agreement;
        int answer;  // 0: no question expected
        const char* custno;
        const char* order;  // the related order typed before the step
    } cases[] = {{&agreement, IDOK, "20", "301"}, {&agreement, 0, "20", "302"}, {nullptr, IDCANCEL, "3", "303"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.custno);
        if (&c != cases) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);
        }
        ASSERT_EQ(SetOrder("ORDNO", c.order), 1);
        if (c.answer) platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(c.answer)});
        shown.clear();
        int changed = 0;
        const int result = editing::FldSetFromFormula(row_, Id(kCustomers, "CUSTNO"), formula, &changed, c.agreement);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), editing::kMsgRelatedWouldChange), c.answer ? 1 : 0);
        EXPECT_EQ(Shown("CUSTNO"), c.custno);
        if (c.answer == IDCANCEL) {
            EXPECT_NE(result, 0);
            uint16_t flags = 0;
            editing::RowCancelEdit(row_, &flags);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(changed, 1);
            ASSERT_EQ(Commit(), 1);
        }
    }
    EXPECT_TRUE(agreement.agreed);
    schema::FormulaFree(formula);
    // python3-dbf reads the new keys and the related orders written before them.
    const std::vector<std::string> customers = Read("CUSTOMER.DBF"), orders = Read("ORDERS.DBF");
    EXPECT_EQ(customers[0].substr(0, 5), "0|20|");
    EXPECT_EQ(customers[1].substr(0, 5), "0|20|");
    EXPECT_EQ(customers[2].substr(0, 4), "0|3|");
    EXPECT_EQ(orders[2], "0|301|1");  // customer 1's first order, order 3
    EXPECT_EQ(orders[0], "0|302|2");  // customer 2's first order, order 1
    EXPECT_EQ(orders[1], "0|2|3");    // the cancelled step wrote nothing
}

TEST_F(RecalcTest, ALookupThroughTheJoinFollowsAChangedKey) {
    Calculated({{"ORD10", "ORDNO * 10"}});
    EXPECT_EQ(Number(Calc(1)), 30);
    shown.clear();
    ASSERT_EQ(Set("CUSTNO", "2"), 1);  // no related edit: no question
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(rows::RowImageAt(doc_, row_, kOrders)[0], rows::kStateUnread);
    ASSERT_EQ(Commit(), 1);
    // Customer 1 now carries number 2: its first related order is order 1.
    EXPECT_EQ(Number(Calc(1)), 10);
}

TEST_F(RecalcTest, FieldSetFromAFormula) {
    Calculated({{"DOUBLE", "AMOUNT * 2"}, {"BROKEN", "AMOUNT + 1"}});
    doc_->calcTable->fields[1].formula[2] |= 0x08;  // damaged: its value cannot be had when evaluated
    struct Case {
        const char* formula;
        int result;
        int changed;
        bool editOpen;
        const char* amount;
        std::vector<int> messages;
    } cases[] = {
        {"AMOUNT", 0, 0, false, "1.5", {}},                    // its own value: the record stays unedited
        {"Sum(ORDNO)", editing::kMsgFormulaFailed, 0, false, "1.5", {editing::kMsgFormulaFailed}},
        {"BROKEN * 2", editing::kMsgFormulaFailed, 0, false, "1.5", {editing::kMsgFormulaFailed}},
        {"Concat(NAME, 'x')", -1, 0, false, "1.5", {32979}},  // the field's own rules refuse the text
        {"AMOUNT * 2", 0, 1, true, "3", {}},
        {"1.005", 0, 1, true, "", {}},                       // stored as the typed text would be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        shown.clear();
        uint8_t* formula = nullptr;
        ASSERT_EQ(schema::FormulaCompile(c.formula, doc_, kCustomers, 0, &formula), 0);
        int changed = -1;
        EXPECT_EQ(editing::FldSetFromFormula(row_, Id(kCustomers, "AMOUNT"), formula, &changed), c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(editing::EditSnapshotOf() != nullptr, c.editOpen);
        if (*c.amount) {
            EXPECT_EQ(Shown("AMOUNT"), c.amount);
        } else {
            const std::string fromFormula = Shown("AMOUNT");
            uint16_t flags = 0;
            editing::RowCancelEdit(row_, &flags);
            ASSERT_EQ(Set("AMOUNT", c.formula), 1);
            EXPECT_EQ(Shown("AMOUNT"), fromFormula);
        }
        if (c.changed) {
            EXPECT_TRUE(Marked(1));
        }
        uint16_t flags = 0;
        editing::RowCancelEdit(row_, &flags);
        dfreeGFixed(formula);
    }
    uint8_t* formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("AMOUNT * 2", doc_, kCustomers, 0, &formula), 0);
    int changed = 0;
    ASSERT_EQ(editing::FldSetFromFormula(row_, Id(kCustomers, "AMOUNT"), formula, &changed), 0);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1|3.0|note 1");
    dfreeGFixed(formula);
}

// The script host hears of each new record started in the view.
struct EventLog : app::ScriptHostServices {
    std::vector<std::pair<int, intptr_t>> events;
    int ScrRaiseViewEvent(HWND, int event, intptr_t argument) override {
        events.emplace_back(event, argument);
        return 0;
    }
};

TEST_F(RecalcTest, ANewRecordRaisesItsEventAndItsAutoEnterValuesRecalculate) {
    Calculated({{"DOUBLE", "AMOUNT * 2"}, {"LEN", "Length(NAME)"}});
    FieldRecord* amount = &doc_->tables[0]->fields[FieldIdIndex(Id(kCustomers, "AMOUNT")) - 1];
    schema::AutoEnterRecord* data = schema::AutoEnterNew(schema::kAutoData, "21", doc_->segment);
    ASSERT_EQ(schema::AutoEnterBuild(doc_->tables[0], data, amount), 0);
    EventLog log;
    app::Neighbours n = app::Neighbour();
    n.script = &log;
    app::InstallNeighbours(n);
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], (std::pair<int, intptr_t>{55504, kCustomers}));
    EXPECT_TRUE(Marked(1));
    EXPECT_FALSE(Marked(2));
    EXPECT_EQ(Number(Calc(1)), 42);
    uint16_t flags = 0;
    editing::RowCancelEdit(row_, &flags);
}

// An inserted record: the view's script event 55505 with its table, and
// command 2023 posted to the main frame.
TEST_F(RecalcTest, AnInsertedRecordRaisesItsEventAndPostsTheCommand) {
    EventLog log;
    app::Neighbours n = app::Neighbour();
    n.script = &log;
    app::InstallNeighbours(n);
    HWND frame = app::App().mainWindow;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(editing::RowStartNewRecord(row_, kCustomers, false), 0);
    ASSERT_EQ(Set("CUSTNO", "88"), 1);
    log.events.clear();
    for (MSG pending{}; PeekMessageA(&pending, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE);) {
    }
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(log.events, (std::vector<std::pair<int, intptr_t>>{{55505, kCustomers}}));
    bool posted = false;
    for (MSG m{}; PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE);) posted = posted || LOWORD(m.wParam) == 2023;
    EXPECT_TRUE(posted);
}

TEST_F(RecalcTest, MarksSavedAndRestoredAndTheJoinPathMarkedAffected) {
    Calculated({{"TOTAL", "Sum(ORDNO)"}});
    TableRecord* customers = doc_->tables[kCustomers - 1];
    TableRecord* orders = doc_->tables[kOrders - 1];
    customers->fields[0].optionFlags |= 0x8000;
    orders->tableFlags |= 0x10;
    const editing::SavedMarks saved = editing::TblSaveMarks(doc_);
    editing::ClearChangeMarks(doc_);
    orders->tableFlags &= ~0x30;
    customers->fields[1].optionFlags |= 0x4000;
    editing::TblRestoreMarks(doc_, saved);
    EXPECT_EQ(customers->fields[0].optionFlags & 0xC000, 0x8000);
    EXPECT_EQ(customers->fields[1].optionFlags & 0xC000, 0x4000);  // marks set meanwhile stay
    EXPECT_EQ(orders->tableFlags & 0x30, 0x10);
    editing::ClearChangeMarks(doc_);
    orders->tableFlags &= ~0x30;
    struct Case {
        bool includeSelf;
        uint16_t ordersFlags;
        bool ordersFieldsMarked;
    } cases[] = {{false, 0x10, false}, {true, 0x20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.includeSelf);
        editing::TblMarkJoinedAffected(doc_, kOrders, c.includeSelf);
        EXPECT_EQ(customers->tableFlags & 0x20, 0x20);
        EXPECT_NE(customers->fields[2].optionFlags & 0x8000, 0);
        EXPECT_EQ(orders->tableFlags & 0x30, c.ordersFlags);
        EXPECT_EQ((orders->fields[0].optionFlags & 0x8000) != 0, c.ordersFieldsMarked);
        EXPECT_EQ(Marked(1), (FormulaFlags(doc_->calcTable->fields[0].formula) & 0x02) != 0);
        editing::ClearChangeMarks(doc_);
        customers->tableFlags &= ~0x30;
        orders->tableFlags &= ~0x30;
    }
}

TEST_F(RecalcTest, ExpressionInputIsStoredAsTypedText) {
    struct Case {
        const char* field;
        const char* formula;
        bool handle;
    } cases[] = {{"NAME", "Concat(NAME, '!')", false}, {"NOTES", "Concat('n: ', AMOUNT * 2)", true},
                 {"AMOUNT", "AMOUNT + 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        uint8_t* formula = nullptr;
        ASSERT_EQ(schema::FormulaCompile(c.formula, doc_, kCustomers, 0, &formula), 0);
        int flags = 0;
        const int stored = c.handle ? editing::FldSetTextHandleFromExpression(Id(kCustomers, c.field), row_, formula, false)
                                    : editing::FldSetTextFromExpression(row_, Id(kCustomers, c.field), formula, &flags);
        EXPECT_EQ(stored, 1);
        dfreeGFixed(formula);
    }
    // A value that cannot be had is reported once and stores nothing.
    shown.clear();
    uint8_t* summary = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Sum(ORDNO)", doc_, kCustomers, 0, &summary), 0);
    int flags = 0;
    EXPECT_EQ(editing::FldSetTextFromExpression(row_, Id(kCustomers, "AMOUNT"), summary, &flags), 0);
    EXPECT_EQ(shown, std::vector<int>{editing::kMsgFormulaFailed});
    dfreeGFixed(summary);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Customer 1!|2.5|n: 3");
}

// A number field's value in a row (-1 for no row or no value).
double NumberIn(editing::Row* r, uint32_t field) {
    double d = -1;
    if (const void* v = r ? rows::RowFieldValue(r, field) : nullptr) std::memcpy(&d, v, sizeof d);
    return d;
}

// The walk over related records: each with the following one, a filter, a stop.
TEST_F(RecalcTest, TheRelatedRecordsWalk) {
    struct Visit {
        DocumentRecord* doc;
        uint32_t ordno;
        std::vector<std::pair<double, double>> seen;  // this order, the following one (-1: none)
        int answer;
    } visit{doc_, Id(kOrders, "ORDNO"), {}, 1};
    const editing::DetailAction action = [](editing::Row* r, editing::Row* following, uint16_t table, void* context) {
        auto* v = static_cast<Visit*>(context);
        EXPECT_EQ(table, kOrders);
        v->seen.emplace_back(NumberIn(r, v->ordno), NumberIn(following, v->ordno));
        return v->answer;
    };
    const editing::DetailFilter all = [](uint16_t, uint16_t, void*) { return 1; };
    EXPECT_EQ(editing::RowForEachDetailRecord(row_, kCustomers, all, action, &visit), 1);
    const std::vector<std::pair<double, double>> expected{{3, 6}, {6, -1}};  // customer 1's orders
    EXPECT_EQ(visit.seen, expected);
    EXPECT_EQ(SqliteOrderSum(1), 3 + 6);
    // The cascade filter takes only joins that delete related records.
    visit.seen.clear();
    EXPECT_EQ(editing::RowForEachDetailRecord(row_, kCustomers, &editing::RowCascadeFilter, action, &visit), 1);
    EXPECT_TRUE(visit.seen.empty());
    // The action's 0 ends the walk.
    visit.answer = 0;
    EXPECT_EQ(editing::RowForEachDetailRecord(row_, kCustomers, all, action, &visit), 0);
    EXPECT_EQ(visit.seen.size(), 1u);
    // The row itself stays on its records.
    EXPECT_EQ(Shown("NAME"), "Customer 1");
}

// A new related record being entered follows its parent's changed key.
TEST_F(RecalcTest, ANewRelatedRecordTakesItsParentsChangedKey) {
    ASSERT_EQ(editing::RowStartNewRecord(row_, kOrders, false), 0);
    ASSERT_EQ(SetOrder("ORDNO", "500"), 1);
    shown.clear();
    ASSERT_EQ(Set("CUSTNO", "9"), 1);
    EXPECT_TRUE(shown.empty());  // a new related record has no stored values to lose: no question
    EXPECT_EQ(Number(Id(kOrders, "CUSTNO")), 9);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(Read("ORDERS.DBF").back(), "0|500|9");
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|9|Customer 1|1.5|note 1");
}

// A modification value that changes a key at commit while a related record
// has changes of its own: asked first; Cancel keeps the edit unwritten.
TEST_F(RecalcTest, AKeyChangedByAModificationValueAsksFirst) {
    uint8_t* formula = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Length(NAME) + 100", doc_, kCustomers, 0, &formula), 0);
    FieldRecord* custno = &doc_->tables[0]->fields[FieldIdIndex(Id(kCustomers, "CUSTNO")) - 1];
    schema::AutoEnterRecord* modified = schema::AutoEnterNew(schema::kAutoModificationFormula, formula, doc_->segment);
    ASSERT_NE(modified, nullptr);
    ASSERT_EQ(schema::AutoEnterBuild(doc_->tables[0], modified, custno), 0);
    dfreeGFixed(formula);
    ASSERT_EQ(SetOrder("ORDNO", "300"), 1);
    ASSERT_EQ(Set("NAME", "Renamed"), 1);
    struct Case {
        int answer;
        int committed;
        const char* customerInFile;
        const char* orderInFile;
    } cases[] = {{IDCANCEL, 0, "0|1|Customer 1|1.5|note 1", "0|3|1"}, {IDOK, 1, "0|107|Renamed|1.5|note 1", "0|300|1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        shown.clear();
        platform::AnswerDialog(IDD_MSGBOX_OKCANCEL, {platform::DialogStep::Press(c.answer)});
        EXPECT_EQ(Commit(), c.committed);
        EXPECT_EQ(shown, std::vector<int>{editing::kMsgRelatedWouldChange});
        EXPECT_EQ(Read("CUSTOMER.DBF")[0], c.customerInFile);
        EXPECT_EQ(Read("ORDERS.DBF")[2], c.orderInFile);
        if (!c.committed) {
            EXPECT_EQ(Shown("CUSTNO"), "1");  // the key as it was
            EXPECT_EQ(Shown("NAME"), "Renamed");
        }
    }
}

// The value cache when full, and its flush of the records a row shows.
TEST_F(RecalcTest, TheValueCacheMakesRoomAndFlushesTheRowsRecords) {
    Calculated({{"ORD10", "ORDNO * 10"}});
    // The ids of dBASE records: their record numbers' four bytes.
    const auto Id = [](uint32_t number) {
        return editing::RecordId(reinterpret_cast<const char*>(&number), sizeof number);
    };
    const uint8_t value[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t a = MakeFieldId(kTableCalculated, 1), b = MakeFieldId(kTableCalculated, 2);
    for (uint32_t record = 1; record <= editing::kValueCacheLimit; ++record)
        ASSERT_EQ(editing::ValueCacheStore(kOrders, Id(1000 + record), a, value, sizeof value), 1);
    // Full: a record's other values make room for its new one ...
    EXPECT_EQ(editing::ValueCacheStore(kOrders, Id(1001), b, value, sizeof value), 1);
    EXPECT_EQ(editing::ValueCacheFind(kOrders, Id(1001), a), nullptr);
    ASSERT_NE(editing::ValueCacheFind(kOrders, Id(1001), b), nullptr);
    EXPECT_EQ(*editing::ValueCacheFind(kOrders, Id(1001), b), std::vector<uint8_t>(value, value + sizeof value));
    // ... a record without values there finds none while every value is active ...
    EXPECT_EQ(editing::ValueCacheStore(kOrders, Id(9999), a, value, sizeof value), 0);
    // ... and takes the place of inactive ones.
    doc_->calcTable->fields[0].optionFlags |= 0x8000;
    editing::ValueCacheInvalidate(doc_);
    doc_->calcTable->fields[0].optionFlags &= ~0x8000u;
    EXPECT_EQ(editing::ValueCacheActiveCount(), 0u);  // field b is no field of the document: inactive too
    EXPECT_EQ(editing::ValueCacheStore(kOrders, Id(9999), a, value, sizeof value), 1);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);
    // A flush drops the values of the records the row shows, and only those.
    EXPECT_EQ(Number(a), 30);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 2u);
    editing::ValueCacheFlush(row_);
    EXPECT_EQ(editing::ValueCacheActiveCount(), 1u);
    EXPECT_NE(editing::ValueCacheFind(kOrders, Id(9999), a), nullptr);
}

}  // namespace

namespace {

// Another program changing a customer's note: "new" through python3-dbf,
// which writes the note to a new block; "place" over the old note's bytes
// (a note of the same length), as a program that reuses a value's blocks
// does — this program's driver among them.
constexpr char kNoteChanger[] = R"(
import dbf, struct, sys
table, record, how, text = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
if how == 'new':
    t = dbf.Table(table)
    t.open(dbf.READ_WRITE)
    with t[record] as r:
        r.notes = text
    t.close()
    sys.exit(0)
d = open(table, 'rb').read()
header, length = struct.unpack('<HH', d[8:12])
offset, at = 1, 32
while d[at] != 0x0D:
    name, size = d[at:at + 11].split(b'\0')[0], d[at + 16]
    if name == b'NOTES':
        field = (offset, size)
    offset += size
    at += 32
start = header + record * length + field[0]
block = int(d[start:start + field[1]])
with open(table[:-4] + '.DBT', 'r+b') as memo:
    memo.seek(block * 512)
    assert memo.read(512).index(b'\x1a') == len(text)
    memo.seek(block * 512)
    memo.write(text.encode('cp437'))
)";

}  // namespace

// Another user changed a customer's note after the view showed it, while
// this user typed the name or the note: the commit asks as it does for the
// other fields, whether the note went to a new block or over the old one.
// No shows theirs; Yes writes this user's values. This user's own write is
// no other user's: the next edit of the record asks nothing.
TEST_F(EditingTest, ANoteAnotherUserChangedSinceItWasShownIsAskedAbout) {
    const std::string changer = folder_ + "/note_changer.py";
    std::ofstream(changer) << kNoteChanger;
    const uint32_t notes = Id(kCustomers, "NOTES");
    const struct {
        const char* how;
        bool typeNote;
        int answer;
        const char* inFile;
        const char* name;
    } cases[] = {
        {"new", false, IDNO, "0|1|Customer 1|1.5|note A", "Customer 1"},
        {"place", false, IDNO, "0|2|Customer 2|3.0|note A", "Customer 2"},
        {"place", false, IDYES, "0|3|Mine|4.5|note A", "Mine"},
        {"new", false, IDYES, "0|4|Mine|6.0|note A", "Mine"},
        {"place", true, IDNO, "0|5|Customer 5|7.5|note A", "Customer 5"},
    };
    for (int n = 0; n < static_cast<int>(std::size(cases)); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(n);
        if (n > 0) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);
        }
        std::string text;
        ASSERT_TRUE(editing::RowGetLongText(row_, notes, &text));
        ASSERT_EQ(text, "note " + std::to_string(n + 1));
        const std::string command = std::string(kPython) + " " + changer + " " + data_ + "/CUSTOMER.DBF " +
                                    std::to_string(n) + " " + c.how + " 'note A'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        shown.clear();
        const int typed = c.typeNote ? editing::FldSetTextHandle(notes, row_, "mine", 5) : Set("NAME", "Mine");
        ASSERT_EQ(typed, 1);
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(c.answer)});
        EXPECT_EQ(Commit(), 1);
        EXPECT_EQ(shown, std::vector<int>{fields::kMsgChangedByOther});
        EXPECT_EQ(Read("CUSTOMER.DBF")[n], c.inFile);
        EXPECT_EQ(Shown("NAME"), c.name);
        ASSERT_TRUE(editing::RowGetLongText(row_, notes, &text));
        EXPECT_EQ(text, "note A");
        shown.clear();
        ASSERT_EQ(Set("NAME", "Again"), 1);
        EXPECT_EQ(Commit(), 1);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(Read("CUSTOMER.DBF")[n].substr(0, 10), "0|" + std::to_string(n + 1) + "|Again|");
    }
}

// A note the view never showed, given a new block by another user before
// this user's typed name was entered, or after: the record names another
// note than the row read, which the commit asks about like any other field.
TEST_F(EditingTest, ANoteMovedByAnotherUserIsAskedAboutUnshown) {
    const std::string changer = folder_ + "/note_changer.py";
    std::ofstream(changer) << kNoteChanger;
    for (bool afterTheTypedName : {false, true}) {
        SCOPED_TRACE(afterTheTypedName);
        const int record = afterTheTypedName ? 1 : 0;
        if (afterTheTypedName) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, rows::kMoveNext), 1);
        }
        const std::string command = std::string(kPython) + " " + changer + " " + data_ + "/CUSTOMER.DBF " +
                                    std::to_string(record) + " new theirs";
        if (!afterTheTypedName) {
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        shown.clear();
        ASSERT_EQ(Set("NAME", "Mine"), 1);
        if (afterTheTypedName) {
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDNO)});
        EXPECT_EQ(Commit(), 1);
        EXPECT_EQ(shown, std::vector<int>{fields::kMsgChangedByOther});
        EXPECT_EQ(Read("CUSTOMER.DBF")[record],
                  afterTheTypedName ? "0|2|Customer 2|3.0|theirs" : "0|1|Customer 1|1.5|theirs");
    }
}

// One record in two places of an alias group: a write through either place
// shows in the other, so that an edit through the other compares with what
// this user wrote — nothing is asked about this user's own write, and
// another user's change made since is asked about (No shows it in both).
TEST_F(EditingTest, AWriteThroughOnePlaceOfAnAliasGroupShowsInTheOther) {
    const uint16_t alias = AttachAliasOfCustomers();
    ASSERT_NE(alias, 0);
    const uint32_t aliasAmount = MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "AMOUNT")));
    const auto aliasName = [&] {
        const uint8_t* v = editing::RowGetFieldValue(MakeFieldId(alias, FieldIdIndex(Id(kCustomers, "NAME"))), row_);
        std::string text = v && v[0] != 0x80 ? reinterpret_cast<const char*>(v + 1) : "";
        return text.erase(text.find_last_not_of(' ') + 1);
    };
    int flags = 0;
    ASSERT_EQ(Set("NAME", "Mine"), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_EQ(aliasName(), "Mine");
    shown.clear();
    ASSERT_EQ(editing::FldSetText(row_, aliasAmount, "7", &flags), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Mine|7.0|note 1");
    EXPECT_EQ(Shown("AMOUNT"), "7");
    OtherUser(0, "Theirs");
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(IDNO)});
    ASSERT_EQ(editing::FldSetText(row_, aliasAmount, "8", &flags), 1);
    EXPECT_EQ(Commit(), 1);
    EXPECT_EQ(shown, std::vector<int>{fields::kMsgChangedByOther});
    EXPECT_EQ(Read("CUSTOMER.DBF")[0], "0|1|Theirs|7.0|note 1");
    EXPECT_EQ(aliasName(), "Theirs");
    EXPECT_EQ(Shown("NAME"), "Theirs");
    EXPECT_EQ(Shown("AMOUNT"), "7");
}
