// The browse tests' fixture: PEOPLE.DBF (40 records written by python3-dbf)
// opened through the real engine and dBASE plug-in in a form view made
// current, python3-dbfread to read back what changed and sqlite3 over the
// same rows.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browse_commands.h"
#include "browse_commit.h"
#include "browse_install.h"
#include "current_record.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "edit_snapshot.h"
#include "error_report.h"
#include "editing.h"
#include "find_run.h"
#include "found_set_binding.h"
#include "found_set_services.h"
#include "frame_fixture.h"
#include "joins.h"
#include "layout/layouts.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "linked_engine.h"
#include "program_engine.h"
#include "marks.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "pane/view_pane.h"
#include "platform/win_gdi.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "record_commands.h"
#include "record_moves.h"
#include "rows.h"
#include "schema.h"
#include "scrolling.h"
#include "status_view_source.h"
#include "table_open.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"
#include "VLMRES_ids.h"


namespace browse_test {


namespace fs = std::filesystem;
using debian_python::kPython;
// Table numbers count from 1, so the record of this table is tables[kPeople - 1].
constexpr uint16_t kPeople = 1;
// Must match range(1, 41) in the writer script. Boston is city 4 of n % 5, so the IDs 4, 9 .. 39
// live there, eight people.
constexpr int kPeopleCount = 40;

// Forty people; every fifth lives in Boston; ages spread without ties at
// the top.
constexpr char kWriter[] = R"(
import csv, dbf, sys
folder = sys.argv[1]
cities = ['Austin', 'Denver', 'Salem', 'Dover', 'Boston']
t = dbf.Table(folder + '/PEOPLE.DBF', 'ID N(4,0); NAME C(20); CITY C(15); AGE N(3,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(folder + '/people.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['ID', 'NAME', 'CITY', 'AGE'])
    for n in range(1, 41):
        r = (n, 'Person %02d' % n, cities[n % 5], 18 + (n * 17) % 61)
        t.append(r)
        w.writerow(r)
t.close()
)";

// What python3-dbfread reads: one line "ID|NAME|CITY|AGE" per record that is
// not deleted.
constexpr char kReader[] = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437'):
    print('|'.join('' if r[k] is None else str(r[k]).strip() for k in ('ID', 'NAME', 'CITY', 'AGE')))
)";

// Answers each preference with its default, so a test does not depend on settings stored on the
// machine.
inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The progress dialog, and messages answered as a test chooses.
class Kit : public app::DialogKitServices {
public:
    // Counts the progress calls, so a test can tell whether a long operation reported any.
    int steps = 0;
    int DlgProgressStep() override {
        ++steps;
        return 0;
    }
};

// Builds in two layers: the suite writes the tables, the comparison database and the engine once,
// and each test gets its own copy of the tables, document, layout and view. Edits therefore stay
// within one test, while the CSV and SQLite rows remain the unchanged reference to compare with.
class BrowseTest : public commands_test::FrameFixture {
protected:
    // Failures are only recorded here in the status members; SetUp asserts on them, so each test
    // reports a broken preparation itself.
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/browse";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf, dbfread");
        if (!havePython_) return;
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it is run below.
        std::ofstream(folder_ + "/writer.py") << kWriter;
        std::ofstream(folder_ + "/reader.py") << kReader;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        // Runs after the writer, whose people.csv it imports. The old database is removed first,
        // because CREATE TABLE fails on an existing table, and the CSV's heading line is skipped.
        sqliteStatus_ = std::system(("cd " + folder_ +
                                     " && rm -f people.db && sqlite3 people.db 'CREATE TABLE people (ID INTEGER, "
                                     "NAME TEXT, CITY TEXT, AGE INTEGER);' '.import --csv --skip 1 people.csv people'")
                                        .c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
        python_ = std::make_unique<debian_python::PythonSession>();
    }
    static void TearDownTestSuite() {
        python_.reset();
        schema_test::StopProgramEngine(startStatus_);
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf or python3-dbfread is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        FrameFixture::SetUp();
        // A failed ASSERT leaves only the function it stands in, so SetUp has to look for the
        // failure itself after each helper that asserts.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        fs::create_directories(data_);
        CopyTables();
        ASSERT_TRUE(MakeFrame());
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        // Both plain message boxes are answered with OK, so an unexpected message is recorded in
        // shown instead of waiting for a user.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        rows::InstallRowsServices();
        views::InstallViewsServices();
        // Starts from the neighbours already installed and replaces the dialogs alone; a fresh
        // structure would drop the others.
        app::Neighbours n = app::Neighbour();
        n.dialogs = &kit_;
        app::InstallNeighbours(n);
        foundsets::InstallFoundSetServices();
        // As in the program: a view prepared for browsing binds its found set.
        app::SetFoundSetBinder(&foundsets::FoundSetBindPreparedView);
        browse::InstallBrowse();
        doc_ = schema::DocCreate("browse", 0);
        ASSERT_NE(doc_, nullptr);
        AttachPeople(doc_);
        if (HasFatalFailure()) return;
        AttachTables();
        if (HasFatalFailure()) return;
        // Comes after both attach steps, so that the matrix is built with the tables of a derived
        // fixture present as well.
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        instance_ = views::ViewInstanceCreate(nullptr);
        layout_ = views::LayoutCreate(doc_, views::kKindForm, nullptr, true);
        ASSERT_NE(instance_, nullptr);
        ASSERT_NE(layout_, nullptr);
        // The block stays locked for the whole test, which keeps view_ and the context's pointers
        // valid; TearDown unlocks it before freeing.
        view_ = static_cast<views::ViewInstance*>(GlobalLock(instance_));
        view_->document = doc_;
        view_->layout = layout_;
        view_->mode = views::kViewModeData;
        // Browse code finds its view, layout and document through this context, so it is filled
        // before the view is prepared.
        app::CurrentViewContext& c = app::CurrentView();
        c.viewHandle = instance_;
        c.view = view_;
        c.layoutHandle = layout_;
        c.layout = GlobalLock(layout_);
        c.document = doc_;
        // The view's data state for the main table has to exist before ViewPrepareBrowse, which
        // binds the found set through the binder installed above.
        ASSERT_NE(foundsets::ViewDataStateCreate(view_, doc_, kPeople, 0), nullptr);
        app::ViewPrepareBrowse();
        ASSERT_NE(browse::CurrentRow(), nullptr);
        browse::ViewSetPendingRecord(1);
    }
    // GoogleTest calls this after a skipped or failed SetUp too, when the document may never have
    // been made; hence the test of doc_.
    void TearDown() override {
        if (doc_) {
            // What hangs on the view is released while view_ is still locked; layout and view
            // follow, and the document they refer to closes last.
            editing::EditSnapshotFreeFor(view_);
            views::InstalledViewDataStateServices().release(view_);
            GlobalUnlock(layout_);
            views::LayoutFree(layout_);
            GlobalUnlock(instance_);
            views::ViewInstanceFree(instance_);
            app::CurrentView() = app::CurrentViewContext{};
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        app::SetFoundSetBinder(nullptr);
        views::InstallBrowseViewHooks(views::BrowseViewHooks{});
        views::InstallPaneServices(views::PaneServices{});
        views::InstallViewDataStateServices(views::ViewDataStateServices{});
        // The installed neighbours point at kit_, a member of this fixture, so they are replaced
        // before the object goes away.
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    // The suite's tables copied into the test's data folder (PEOPLE.DBF is
    // opened as table 1).
    virtual void CopyTables() { fs::copy_file(folder_ + "/PEOPLE.DBF", data_ + "/PEOPLE.DBF"); }
    // Further tables of a fixture, attached before the joins are built.
    virtual void AttachTables() {}
    // PEOPLE.DBF of the test's data folder opened as a document's table 1.
    void AttachPeople(DocumentRecord* doc) {
        const std::string path = data_ + "/PEOPLE.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        // The two calls report success differently: opening returns 0, attaching returns 1.
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        ASSERT_EQ(docopen::TblAttach(doc, kPeople, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
    }

    uint32_t Id(const char* name) const {
        const TableRecord* t = doc_->tables[kPeople - 1];
        // Names are compared without regard to case, and field numbers count from 1: AGE, at index
        // 3, becomes field 4 of the table.
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(kPeople, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    // The ID of a row's record (0 without one).
    int IdOf(app::RecPosBuffer* row) {
        const uint8_t* v = row ? editing::RowGetFieldValue(Id("ID"), row) : nullptr;
        // A missing value, or one whose first byte has the high bit set, reads as 0, which no
        // person has as ID.
        if (!v || (v[0] & 0x80)) return 0;
        double d = 0;
        // The number is a double starting at the second byte, an address that need not be aligned,
        // so it is copied out rather than read through a cast pointer.
        std::memcpy(&d, v + 1, sizeof d);
        return static_cast<int>(d);
    }
    int Current() { return IdOf(browse::CurrentRow()); }
    // A row positioned on the record with an ID.
    app::RecPosBuffer* RowOf(int id) {
        // Tries the records one after another. The row found belongs to the caller, who frees it
        // with RecPosFree; without a match it is freed here and the test is marked as failed.
        app::RecPosBuffer* row = app::RecPosAllocFor(doc_, 0);
        for (int ok = app::RecMoveFirst(row, kPeople); ok; ok = app::RecMoveNext(row, kPeople, 1))
            if (IdOf(row) == id) return row;
        app::RecPosFree(row);
        ADD_FAILURE() << "no record " << id;
        return nullptr;
    }
    // python3-dbfread's records of the table.
    std::vector<std::string> Read() { return ReadThrough("reader.py", "PEOPLE.DBF"); }
    // What a reader script of the suite's folder prints of a table of the
    // test's data folder, run in the suite's python3.
    std::vector<std::string> ReadThrough(const char* script, const char* table) {
        // Starts as a failure, so a run that never sets the status does not pass for a good one.
        int status = -1;
        const std::string out = python_->Run({folder_ + "/" + script, data_ + "/" + table}, &status);
        EXPECT_EQ(status, 0) << out;
        return debian_python::OutputLines(out);
    }
    std::vector<int> ReadIds() {
        std::vector<int> ids;
        // The conversion stops at the first bar: the line "12|Person 12|Salem|39" gives 12.
        for (const std::string& line : Read()) ids.push_back(std::atoi(line.c_str()));
        return ids;
    }
    // Runs against the suite's database, which keeps the forty original rows whatever a test
    // edits. The query stands in double quotes for the shell, so its text values need single
    // quotes, and it should select one whole number a row.
    static std::vector<int> Sqlite(const std::string& query) {
        std::vector<int> numbers;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 people.db \"" + query + "\"").c_str(), "r");
        if (!p) return numbers;
        char line[64];
        while (fgets(line, sizeof line, p)) numbers.push_back(std::atoi(line));
        pclose(p);
        return numbers;
    }
    // The IDs of the found set, first to last, as the user steps through it.
    std::vector<int> StepThrough() {
        std::vector<int> ids;
        // An empty found set gives an empty list. Otherwise the walk moves the view's current
        // record and leaves it on the last one.
        if (!browse::ViewFirstRecord()) return ids;
        ids.push_back(Current());
        while (browse::ViewNextRecord()) ids.push_back(Current());
        return ids;
    }
    // For boxes other than the two that SetUp answers, or to give those another reply.
    void Answer(int box, int button) { platform::AnswerDialog(box, {platform::DialogStep::Press(button)}); }

    // Inline statics are defined in the header itself and shared by the tests of the suite, like
    // the engine they describe.
    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    // python3-dbfread reads the tables through one interpreter for the suite.
    static inline std::unique_ptr<debian_python::PythonSession> python_;
    static inline bool havePython_ = false;
    // The statuses begin at -1, so a step that never ran fails the assertions in SetUp just as a
    // failed one does.
    static inline int writerStatus_ = -1;
    static inline int sqliteStatus_ = -1;
    static inline int startStatus_ = -1;
    static inline int dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
    HGLOBAL instance_ = nullptr;
    HGLOBAL layout_ = nullptr;
    views::ViewInstance* view_ = nullptr;
    Kit kit_;
    // The message ids in the order they appeared, filled by the observer set in SetUp.
    std::vector<int> shown;
};

}  // namespace browse_test
