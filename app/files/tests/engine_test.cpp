// Table locations and the name check through the real engine and the
// dBASE plug-in, over a table python3-dbf writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "error_report.h"
#include "file_dialog_accept.h"
#include "files_services.h"
#include "host_services.h"
#include "app_state.h"
#include "message_box.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "VLMRES_ids.h"
#include "linked_engine.h"
#include "platform/testing/debian_python.h"
#include "qengine.h"
#include "table_location.h"
#include "table_source.h"

namespace {

// Runs the file services against a started engine: the suite set-up installs them, starts the
// engine once with the host table they fill, and looks up the dBASE type whose extension is dbf.
// SetUp then empties a data folder and notes the current folder, which TearDown puts back because
// a test may change it. The tests open a table by relative name, reach the name check through the
// plug-in, and offer a file that is no table to the dialog's accept step. This script writes the
// table for the first of them, two records in the folder given as its argument.
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1] + '/orders.dbf', 'ITEM C(10); QTY N(4,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for r in [('pen', 3), ('ink', 12)]:
    t.append(r)
t.close()
)";

class FilesEngine : public ::testing::Test {
protected:
    // The services are installed before the host table is filled, and the table before XInit,
    // which receives a pointer to it. A failed start only leaves start_ non-zero here; SetUp turns
    // that into a failure of each test.
    static void SetUpTestSuite() {
        haveDbf_ = std::filesystem::exists(debian_python::kPython) && debian_python::PythonModuleAvailable("dbf");
        files::InstallFilesServices();
        app::FillInstalledHostServices(host_);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        start_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        if (start_ != 0) return;
        app::Engine().types = types;
        app::Engine().typeCount = count;
        // type_ is the zero-based index and stays -1 when no type matches, which SetUp checks.
        // Calls that take a one-based selector get type_ + 1.
        for (uint32_t i = 0; i < count; ++i)
            if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf") type_ = int(i);
    }
    static void TearDownTestSuite() {
        // The engine is closed only if it started. Resetting the link afterwards drops the type
        // pointer XInit handed out.
        if (start_ == 0) XExit();
        app::Engine() = app::EngineLink{};
    }
    void SetUp() override {
        ASSERT_EQ(start_, 0);
        ASSERT_GE(type_, 0);
        folder_ = schema_test::EngineFolder() + "/data";
        // Emptied for each test because one test counts the entries of the folder; a table left by
        // another would spoil the count.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        char here[1024] = {};
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_ = here;
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

    static inline HostCallbackTable host_{};
    static inline int start_ = -1;
    static inline int type_ = -1;
    static inline bool haveDbf_ = false;
    std::string folder_;
    std::string previous_;
};

TEST_F(FilesEngine, RelativeTableNameOpensInTheCurrentFolder) {
    if (!haveDbf_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    std::ofstream(folder_ + "/writer.py") << kWriter;
    // A non-zero status covers a script that failed as well as an interpreter that did not run, so
    // the open below is not blamed for a missing table.
    ASSERT_EQ(std::system((std::string(debian_python::kPython) + " " + folder_ + "/writer.py " + folder_).c_str()), 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    OpenParameterBlock params{};
    schema::ATableSpec tableSpec{};
    // The bare name resolves against the current folder, hence the chdir before it; the spec comes
    // back with the full path.
    ASSERT_EQ(files::FileMakeTablePath("orders.dbf", type_ + 1, nullptr, &params, &tableSpec, 1), files::kLocationOpened);
    EXPECT_EQ(std::string(tableSpec.name), folder_ + "/orders.dbf");
    ASSERT_NE(tableSpec.table, nullptr);
    EXPECT_EQ(tableSpec.readOnly, 1);
    uint32_t count = 0;
    // The count is returned through a pointer passed as a slot word; 2 matches the two records the
    // script appends.
    EXPECT_EQ(XRecordCount(tableSpec.table, reinterpret_cast<SlotWord>(&count), 0), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(schema::TblCloseSource(&tableSpec), 0);
    EXPECT_EQ(tableSpec.table, nullptr);

    schema::ATableSpec missing{};
    EXPECT_EQ(files::FileMakeTablePath("missing.dbf", type_ + 1, nullptr, &params, &missing, 0),
              files::kLocationNotFound);
    EXPECT_EQ(missing.table, nullptr);
}

// The dBASE plug-in asks the program's name check (host service 0).
TEST_F(FilesEngine, DbasePluginRefusesNamesThroughTheProgramsCheck) {
    constexpr SlotWord kTableNameCheck = 0xFFFF;
    // The check may rewrite the name in place, so writable arrays are passed: the last one loses
    // its blanks and quotes and becomes orders.
    char bad[] = "A:B";
    EXPECT_EQ(XChkFldName(type_, 0, 0, bad, kTableNameCheck, 0), -5506);
    char device[] = "nul";
    EXPECT_EQ(XChkFldName(type_, 0, 0, device, kTableNameCheck, 0), -5505);
    char fine[] = " \"orders\" ";
    EXPECT_EQ(XChkFldName(type_, 0, 0, fine, kTableNameCheck, 0), 0);
    EXPECT_STREQ(fine, "orders");
}

// A dialog asking for a table refuses a file that is no table: the record
// keeps its location and nothing is left open or created.
TEST_F(FilesEngine, AFileThatIsNoTableIsRefusedBeforeTheDialogCloses) {
    // The refusal is shown: a headless screen, the language bundle and an
    // answer for the message box.
    setenv("VELLOMAR_DISPLAY", "headless", 1);
    platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    ASSERT_NE(app::App().resources, nullptr);
    std::vector<int> shown;
    // The observer holds a reference to the local vector, so it must be taken off before the test
    // returns.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
    platform::ClearDialogAnswers();
    // Both message boxes get an answer, so the refusal is dismissed whichever of them shows it.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {platform::DialogStep::Key(VK_RETURN)});
    const std::string name = folder_ + "/letter.dbf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened.
    std::ofstream(name) << "Dear reader, this is no table.";
    files::FileDlgLocation location{};
    files::FileDlgRecord record;
    record.location = &location;
    const files::FileDlgTypeEntry entry{files::kTypeDataSource, type_, 0};
    EXPECT_EQ(files::FileDlgExOpenChosen(record, name.c_str(), &entry), 1);
    EXPECT_EQ(location.tableSpec.table, nullptr);
    EXPECT_STREQ(location.tableSpec.name, "");
    // The one entry is letter.dbf itself; a second would mean that the refused open left a file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
    // Reported once, under -9995, which the reporter words by the plug-in's
    // status for a file that is no dBASE table (-18).
    EXPECT_EQ(shown, std::vector<int>{-18});
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    FreeLibrary(app::App().resources);
    app::App().resources = nullptr;
}

}  // namespace
