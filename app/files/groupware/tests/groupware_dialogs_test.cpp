// The groupware database dialogs: their rules as tables, and the copy and
// new-database dialogs run headless with scripted clicks over the client
// stand-in; what the stand-in stored is read back with sqlite3.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "groupware_copy.h"
#include "groupware_dialogs.h"
#include "groupware_files.h"
#include "platform/testing/command_output.h"
#include "platform/vorlo_client.h"
#include "platform/win_dialogs.h"
#include "platform/win_profile.h"
#include "platform/win_user.h"
#include "vorlo_builder.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

// Checks the groupware dialogs at two levels: two rule tables call the conversion functions
// directly, and the fixture's tests run whole commands. Such a test prepares its files, queues a
// script with AnswerDialog and then calls the command, which opens the dialog and plays the
// script. Steps copy what the dialog shows into local variables that are mostly checked after the
// command returns, and the result on disk is read through Sql. The script has to be queued before
// the command is called, since no user is there to answer.
std::string Sql(const std::string& file, const std::string& query) {
    // The query sits in double quotes so that its SQL literals can use single ones, and sqlite3's
    // errors arrive as text in the result.
    std::string out = test_pictures::CommandOutput("sqlite3 '" + file + "' \"" + query + "\" 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(GroupwareDialogRules, DaysCopied) {
    // With the box off the field is ignored and -1 asks for all documents. With it on the leading
    // number counts, so " 12x" is 12 and a text without one is 0. Too large a number stops at
    // 2147483647: 4294967295 squeezed into 32 bits would become -1 and mean all documents.
    const struct {
        bool limited;
        const char* field;
        int days;
    } cases[] = {{false, "3", -1},         {false, "", -1},  {true, "3", 3},          {true, "0", 0},
                 {true, "", 0},            {true, "abc", 0}, {true, " 12x", 12},
                 {true, "4294967295", 2147483647}, {true, "99999999999999999999", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(files::VorloCopyDays(c.limited, c.field), c.days) << c.field;
}

TEST(GroupwareDialogRules, OptionBoxes) {
    // 515 is 512 + 2 + 1 and turns the first three boxes on. The fourth works the other way round:
    // it is on while 1024 is absent, so 1539 = 515 + 1024 shows it off.
    const struct {
        uint16_t options;
        bool first, second, third, fourthOff;
        uint16_t back;  // the word the boxes make again
    } cases[] = {{515, true, true, true, true, 515},       {1539, true, true, true, false, 1539},
                 {4, false, false, false, true, 0},        {0, false, false, false, true, 0},
                 {0xFFFF, true, true, true, false, 1539}, {1024, false, false, false, false, 1024}};
    for (const auto& c : cases) {
        const files::NewDatabaseBoxes b = files::VorloOptionBoxes(c.options);
        EXPECT_EQ(b.first, c.first) << c.options;
        EXPECT_EQ(b.second, c.second) << c.options;
        EXPECT_EQ(b.third, c.third) << c.options;
        EXPECT_EQ(b.fourthOff, c.fourthOff) << c.options;
        // The way back keeps the bits of 1539 and drops the rest: 4 becomes 0 and 0xFFFF becomes
        // 1539.
        EXPECT_EQ(files::VorloOptionsFromBoxes(b), c.back) << c.options;
    }
}

// Adds a local data folder, a server named Hub and a loaded client to CoreTest. Message boxes get
// a scripted answer in SetUp, so a command that reports something does not block the run.
class GroupwareDialogs : public CoreTest {
protected:
    void SetUp() override {
        // Comes first because the folders below are made under root_, which CoreTest supplies.
        CoreTest::SetUp();
        data_ = root_ + "/config/vorlo-data";
        fs::create_directories(data_ + "/sub");
        fs::create_directories(root_ + "/hub");
        WritePrivateProfileStringA("Servers", "Hub", (root_ + "/hub").c_str(), "NVORLO.INI");
        // Messages are acknowledged with their default button.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
        // Loaded here because MakeSource needs the table to build its databases before the command
        // under test runs.
        table_ = vorlo::LoadClientTable();
        ASSERT_NE(table_, nullptr) << "client stand-in not loadable";
    }
    void TearDown() override {
        docfile::VorloUnloadClient();
        CoreTest::TearDown();
    }
    // A database with a form and `count` documents below the data folder.
    std::string MakeSource(const std::string& relative, const std::string& title, int count) {
        // Start and end are paired inside this method, so no client session of the test's own is
        // left open when the command begins, and the file is closed and complete by then.
        EXPECT_EQ(vorlo::Entry<vorlo::StartFn>(table_, vorlo::kSlotStart)(), 0);
        vorlo::Builder b(table_);
        const std::string file = data_ + "/" + relative;
        vorlo::Handle db = 0;
        EXPECT_EQ(b.CreateDatabase(file, title, db), 0);
        uint32_t form = 0;
        EXPECT_EQ(b.AddForm(db, "Person", {vorlo::FormField("Name", vorlo::kTypeText)}, form), 0);
        for (int i = 0; i < count; ++i) {
            uint32_t id = 0;
            EXPECT_EQ(b.AddDocument(db, "Person", {{"Name", "P" + std::to_string(i)}}, id), 0);
        }
        EXPECT_EQ(b.CloseDatabase(db), 0);
        vorlo::Entry<vorlo::EndFn>(table_, vorlo::kSlotEnd)();
        return file;
    }
    // Reads the folder list row by row. LB_GETTEXT is given no buffer size, so a row in these
    // tests must stay below 128 characters.
    static std::vector<std::string> Rows(HWND dialog) {
        std::vector<std::string> rows;
        HWND list = GetDlgItem(dialog, files::kCopyFolderList);
        for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[128] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    }
    static std::string Text(HWND dialog, int id) {
        // A field's text is cut at 255 characters, which the paths checked here stay well below.
        char text[256] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // LB_SETCURSEL sends the dialog no notification, so the double click is delivered by hand as
    // the WM_COMMAND a list box would send, with the list's handle in lParam.
    static void DoubleClick(HWND dialog, int row) {
        HWND list = GetDlgItem(dialog, files::kCopyFolderList);
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(files::kCopyFolderList, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    }
    int Count(int id) const {
        int n = 0;
        for (const ShownMessage& m : shown) n += m.id == id;
        return n;
    }
    // Message boxes shown other than by message id: the client's texts.
    int StatusBoxes() const {
        // Both kinds of message use the same two templates, so all such boxes are counted and
        // those recorded in `shown` taken off: two boxes with one recorded message leave 1 for the
        // client. This holds as long as each entry in `shown` opened one of these boxes.
        int n = 0;
        for (const std::string& key : platform::DialogsShown())
            n += key == "#" + std::to_string(IDD_MSGBOX_OK) || key == "#" + std::to_string(IDD_MSGBOX_OK_HELP);
        return n - static_cast<int>(shown.size());
    }

    std::string data_;
    const vorlo::ProcedureTable* table_ = nullptr;
};

TEST_F(GroupwareDialogs, CopyBrowsesLocalFoldersAndCopiesEverythingWithTheBoxOff) {
    const std::string source = MakeSource("sub/a.vkb", "Contacts", 4);
    std::vector<std::string> servers, root, sub;
    std::string sourceField, targetField, sizeField;
    // The start values are the opposite of what is expected, so a script that never ran fails the
    // checks.
    bool daysEnabledBefore = true, daysEnabledAfter = false;
    const std::string target = root_ + "/copy.vkb";
    platform::AnswerDialog(files::kCopyDatabaseTemplate,
                           {DialogStep::Run([&](HWND d) {
                                HWND combo = GetDlgItem(d, files::kCopyServerList);
                                for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
                                    char text[64] = {};
                                    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                                    servers.push_back(text);
                                }
                                root = Rows(d);
                                daysEnabledBefore = IsWindowEnabled(GetDlgItem(d, files::kCopyDaysField));
                                // Row 0 is [sub], and opening it refills the list. No step selects
                                // a row afterwards, yet the fields read next already hold a.vkb:
                                // the dialog fills them itself once the folder is open.
                                DoubleClick(d, 0);
                                sub = Rows(d);
                                sourceField = Text(d, files::kCopySourceField);
                                targetField = Text(d, files::kCopyTargetField);
                                sizeField = Text(d, files::kCopySizeText);
                            }),
                            // Box 101 on and off again: the days typed are not used.
                            DialogStep::Check(files::kCopyLimitBox, BST_CHECKED),
                            DialogStep::Run([&](HWND d) {
                                daysEnabledAfter = IsWindowEnabled(GetDlgItem(d, files::kCopyDaysField));
                            }),
                            DialogStep::SetText(files::kCopyDaysField, "0"),
                            DialogStep::Check(files::kCopyLimitBox, BST_UNCHECKED),
                            DialogStep::SetText(files::kCopyTargetField, target), DialogStep::Press(IDOK),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(files::VorloCopyDatabaseCommand(), 1);
    // The fixed entry for the local folder comes first, then the name SetUp wrote into the Servers
    // section.
    EXPECT_EQ(servers, (std::vector<std::string>{"Local", "Hub"}));
    EXPECT_EQ(root, (std::vector<std::string>{"[sub]"}));
    EXPECT_EQ(sub, (std::vector<std::string>{"a.vkb - Contacts"}));
    // The field holds the name without its folder; the folder opened in the list completes it, as
    // the copy does come from sub/a.vkb.
    EXPECT_EQ(sourceField, "a.vkb");
    EXPECT_EQ(targetField, "a.vkb");
    EXPECT_EQ(sizeField, std::to_string(fs::file_size(source)));
    EXPECT_FALSE(daysEnabledBefore);
    EXPECT_TRUE(daysEnabledAfter);
    EXPECT_EQ(Count(IDS_MSG_GROUPWARE_MADE), 1);
    // Days 0 would have copied nothing: every document came over.
    EXPECT_EQ(Sql(target, "SELECT count(*) FROM notes WHERE class = 1"),
              Sql(source, "SELECT count(*) FROM notes WHERE class = 1"));
    // The comparison before this one would also pass if both queries failed with the same error
    // text or both found nothing; the plain number rules that out.
    EXPECT_EQ(Sql(target, "SELECT count(*) FROM notes WHERE class = 1"), "4");
    EXPECT_EQ(docfile::VorloTable(), nullptr) << "the client is unloaded after the command";
}

TEST_F(GroupwareDialogs, ADatabaseRowInAFolderFillsTheSourceAndTheFile) {
    MakeSource("sub/a.vkb", "Contacts", 1);
    std::string sourceField, targetField, sizeField = "x";
    platform::AnswerDialog(files::kCopyDatabaseTemplate,
                           {DialogStep::Run([&](HWND d) {
                                HWND list = GetDlgItem(d, files::kCopyFolderList);
                                const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0,
                                                                reinterpret_cast<LPARAM>("mail\\a.vkb - Mail"));
                                // The size shown is taken from the row's item data, not from a
                                // file: no mail\a.vkb exists, and the field still has to show
                                // 4096.
                                SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), 4096);
                            }),
                            DialogStep::Select(files::kCopyFolderList, 1), DialogStep::Run([&](HWND d) {
                                sourceField = Text(d, files::kCopySourceField);
                                targetField = Text(d, files::kCopyTargetField);
                                sizeField = Text(d, files::kCopySizeText);
                                // Double-clicking a database opens nothing.
                                DoubleClick(d, 1);
                            }),
                            DialogStep::Select(files::kCopyFolderList, 0), DialogStep::Run([&](HWND d) {
                                EXPECT_EQ(Text(d, files::kCopySourceField), "") << "a folder row clears the fields";
                                // Both rows are still there; a double click that had opened or
                                // reloaded a folder would have dropped the one added by hand.
                                EXPECT_EQ(Rows(d).size(), 2u);
                            }),
                            DialogStep::Press(IDCANCEL)});
    files::VorloCopyDatabaseCommand();
    EXPECT_EQ(sourceField, "mail\\a.vkb");
    EXPECT_EQ(targetField, "a.vkb");
    EXPECT_EQ(sizeField, "4096");
}

TEST_F(GroupwareDialogs, AnUncreatableTargetShowsTheClientsTextAndTheDialogStays) {
    // The script picks no row, so both tries work on the source the dialog fills in when it opens.
    const std::string source = MakeSource("a.vkb", "Contacts", 2);
    const std::string blocker = root_ + "/blocker";
    { FILE* f = fopen(blocker.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
    bool openAfterFailure = false;
    int boxesAfterFailure = 0;
    const std::string good = root_ + "/good.vkb";
    platform::AnswerDialog(files::kCopyDatabaseTemplate,
                           {DialogStep::SetText(files::kCopyTargetField, blocker + "/t.vkb"), DialogStep::Press(IDOK),
                            DialogStep::Run([&](HWND d) {
                                openAfterFailure = IsWindow(d) && IsWindowVisible(d);
                                // Counted inside the script, between the two tries, so that boxes
                                // from the second copy cannot blur the number.
                                boxesAfterFailure = StatusBoxes();
                            }),
                            // A second try with a name that can be made.
                            DialogStep::Check(files::kCopyLimitBox, BST_CHECKED),
                            DialogStep::SetText(files::kCopyDaysField, "30"),
                            DialogStep::SetText(files::kCopyTargetField, good), DialogStep::Press(IDOK),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(files::VorloCopyDatabaseCommand(), 1);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(boxesAfterFailure, 1) << "the client's status is shown";
    EXPECT_EQ(Count(IDS_MSG_GROUPWARE_MADE), 1) << "only the second copy is confirmed";
    EXPECT_FALSE(fs::exists(blocker + "/t.vkb"));
    // The limit of 30 days takes in both documents, as they were made a moment ago.
    EXPECT_EQ(Sql(good, "SELECT count(*) FROM notes WHERE class = 1"), "2");
    // The source was closed after the failure: it can be removed and made again.
    EXPECT_EQ(Sql(source, "PRAGMA integrity_check"), "ok");
}

TEST_F(GroupwareDialogs, TheFrameCommandCreatesWithTheBoxesChosen) {
    bool boxes[4] = {};
    platform::AnswerDialog(files::kNewDatabaseTemplate,
                           {DialogStep::Run([&](HWND d) {
                                // The loop needs the four boxes to have consecutive ids, starting
                                // at kNewOptionFirst.
                                for (int i = 0; i < 4; ++i)
                                    boxes[i] = IsDlgButtonChecked(d, files::kNewOptionFirst + i) == BST_CHECKED;
                            }),
                            DialogStep::Check(files::kNewOptionFourthOff, BST_UNCHECKED),
                            DialogStep::SetText(files::kNewPathField, "made.vkb"), DialogStep::Press(IDOK)});
    // Clearing the fourth box adds 1024, and 515 + 1024 = 1539. The remaining 16384 of 17923 is
    // kChosenConfirmed, the bit that marks a choice accepted with OK.
    EXPECT_EQ(files::VorloNewDatabaseCommand(), 17923);
    EXPECT_TRUE(boxes[0] && boxes[1] && boxes[2] && boxes[3]) << "515 shows every box on";
    EXPECT_EQ(Count(IDS_MSG_GROUPWARE_MADE), 1);
    // The word is stored without the confirmed bit. The file lands under hub although the script
    // picks no server, so Hub is what the dialog proposes here.
    EXPECT_EQ(Sql(root_ + "/hub/made.vkb", "SELECT value FROM vorlo_database WHERE key = 'options'"), "1539");

    // The same name again: the client's text, then message 33514.
    platform::AnswerDialog(files::kNewDatabaseTemplate,
                           {DialogStep::SetText(files::kNewPathField, "made.vkb"), DialogStep::Press(IDOK)});
    // The confirmed bit says that OK was pressed, not that the database was made: it is set
    // although the creation is refused. The boxes are left alone this time, and the result has
    // 515, so the dialog starts from the default again and not from the 1539 chosen before.
    EXPECT_EQ(files::VorloNewDatabaseCommand(), 515 | files::kChosenConfirmed);
    EXPECT_EQ(Count(IDS_MSG_GROUPWARE_NOT_MADE), 1);
    EXPECT_EQ(StatusBoxes(), 1);
}

TEST_F(GroupwareDialogs, TheMacroEditorRecordsTheChoiceAndCreatesNothing) {
    // Passed in and out: the strings fill the dialog when it opens and take the choice on OK, and
    // the later calls in this test build on what they then hold.
    std::string server = "Hub", path = "recorded.vkb";
    std::string shownPath;
    platform::AnswerDialog(files::kNewDatabaseTemplate, {DialogStep::Run([&](HWND d) {
                                                             shownPath = Text(d, files::kNewPathField);
                                                         }),
                                                         DialogStep::SetText(files::kNewPathField, "other.vkb"),
                                                         DialogStep::Press(IDOK)});
    // Option 4 is not one the dialog keeps.
    EXPECT_EQ(files::VorloChooseDatabase(4, 1, &server, &path), files::kChosenConfirmed);
    EXPECT_EQ(shownPath, "recorded.vkb");
    EXPECT_EQ(server, "Hub");
    EXPECT_EQ(path, "other.vkb");
    // With 1 as the second argument the choice is handed back and nothing else happens: no message
    // and no file.
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(fs::exists(root_ + "/hub/other.vkb"));

    // Cancel gives 0 and leaves the strings.
    platform::AnswerDialog(files::kNewDatabaseTemplate, {DialogStep::Press(IDCANCEL)});
    // 0 cannot be mistaken for an accepted choice, since even an empty set of options comes back
    // with the confirmed bit after OK.
    EXPECT_EQ(files::VorloChooseDatabase(515, 1, &server, &path), 0);
    EXPECT_EQ(path, "other.vkb");

    // Not shown (a macro step playing the choice back): created, result 0.
    EXPECT_EQ(files::VorloChooseDatabase(1539 & ~files::kChosenConfirmed, 0, &server, &path), 0);
    // The database is made from the strings recorded above, on Hub under the name other.vkb. With
    // 0 as the second argument the call opens no dialog, which is why no script is queued for it.
    EXPECT_EQ(Sql(root_ + "/hub/other.vkb", "SELECT value FROM vorlo_database WHERE key = 'options'"), "1539");
    // Playing the choice back reports the creation as the frame command does, while recording and
    // cancelling reported nothing, so the count over the whole test is 1.
    EXPECT_EQ(Count(IDS_MSG_GROUPWARE_MADE), 1);
}

}  // namespace
