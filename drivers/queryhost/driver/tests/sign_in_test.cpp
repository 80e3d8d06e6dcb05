// Sign-in through the login dialog's answer hook against kldhost, the help
// command to the main frame, and the driver's tables on the connection:
// fetched query texts and forms, runs whose prompts the injected resolver
// answers, and the row counter.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "LQKLD_ids.h"
#include "host_fixture.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "sign_in.h"
#include "variable_pool.h"

namespace {

using namespace lqkld_driver;
using platform::DialogStep;

// FrameProc and Owner are plain functions called back from outside and cannot reach the fixture,
// so the commands seen and the owner window are kept here. SetUp renews both for each test.
std::vector<WPARAM> g_frameCommands;
HWND g_owner = nullptr;

// Notes each command that arrives and still passes every message on, because creating and
// destroying the window depends on the default handling.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_frameCommands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The one callback set in host_; it returns the child window made in SetUp.
HWND Owner() { return g_owner; }

// SetUp pastes this text into a quoted SQL literal, so it must not contain a single quote. Its
// 1110 table has three columns, the last a time stamp, which makes four fields.
const char kFormBody[] =
    "H form of staff\n"
    "T 1210 001 003\n"
    "R 0001 LEFT   Staff list\n"
    "T 1110 003 011\n"
    "R CHAR    NAME                                     GROUP        0    12       1 DEFAULT  DEFAULT         \n"
    "R NUMERIC SALARY                                   SUM          0     9 P      2 DEFAULT  DEFAULT         \n"
    "R TIMEST  CHANGED                                               0    26       3 DEFAULT  DEFAULT         \n"
    "T 1180 001 004\n"
    "R 0001 calc\n"
    "E\n";

class SignInTest : public kldtest::HostTest {
protected:
    // The base fixture goes first because the profiles need its socket path. Both profiles lead to
    // the same socket, so one test host serves both transports. DBInfo comes after the windows, as
    // it is given host_, whose callback returns one of them, and InitDB follows it.
    void SetUp() override {
        kldtest::HostTest::SetUp();
        WriteProfile("HOSTA", "Transport=SRPI\nServer=HOSTA\nSocket=" + SocketPath() + "\n");
        WriteProfile("APPCSRV", "Transport=APPC\nDestination=HOSTB\nSecurity=PGM\nSocket=" + SocketPath() + "\n");
        StartHost("--catalogue",
                  MakeCatalogue({std::string("INSERT INTO kld_objects VALUES('SALES','STAFFFORM','FORM','SQL','N',"
                                             "NULL,NULL,NULL,'Staff form','") +
                                 kFormBody + "');"}));
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "VellomarWClass";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "VellomarWClass", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
        g_owner = CreateWindowExA(0, "VellomarWClass", "", WS_CHILD, 0, 0, 10, 10, frame_, nullptr, nullptr, nullptr);
        // The owner itself is a frame-class child: the walk must reach the top frame.
        g_owner = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame_, nullptr, nullptr, nullptr);
        // Cleared after the windows exist, so the tests count only commands sent from here on.
        g_frameCommands.clear();
        uint32_t number = 1;
        ASSERT_EQ(DBInfo(nullptr, LoadLibraryA("QENGRSEN.DLL"), &host_, 0, &number, "EN"), 0);
        ASSERT_EQ(InitDB(), 0);
    }
    // Dialog answers and the resolver are held outside the fixture and would reach the next test
    // if they stayed. The connection is logged out before ExitDB, and the base fixture goes last,
    // after everything that used it.
    void TearDown() override {
        platform::ClearDialogAnswers();
        lqkld::AKccVariablePool::SetResolver(nullptr);
        if (connection_) DBLogout(connection_);
        ExitDB(0);
        DestroyWindow(frame_);
        kldtest::HostTest::TearDown();
    }
    // Runs one complete DBLogin with a scripted dialog. The steps are queued before the call,
    // because the dialog opens and closes inside it. Any earlier connection is logged out first
    // and the pointer cleared, so a failed sign-in leaves nothing for TearDown to close a second
    // time. Without a userId an empty buffer is passed.
    int SignIn(uint32_t type, const std::string& connect, std::vector<DialogStep> steps, char* userId = nullptr) {
        std::snprintf(connect_, sizeof connect_, "%s", connect.c_str());
        char user[16] = {};
        display_[0] = 0;
        platform::AnswerDialog(IDD_KLD_LOGIN, std::move(steps));
        if (connection_) DBLogout(connection_);
        connection_ = nullptr;
        return DBLogin(type, userId ? userId : user, 0, connect_, display_, &connection_, 0, nullptr);
    }
    static std::string Text(HWND dialog, int id) {
        char text[64] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // With nothing selected the index is -1, the second message fails, and the zeroed buffer gives
    // an empty string. CB_GETLBTEXT takes no buffer size, so entries have to stay under 64
    // characters.
    static std::string Selected(HWND dialog) {
        char text[64] = {};
        const LRESULT i = SendDlgItemMessageA(dialog, IDC_KLD_SERVER, CB_GETCURSEL, 0, 0);
        SendDlgItemMessageA(dialog, IDC_KLD_SERVER, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Reads back what a sign-in has stored under "KLD Login".
    std::string Setting(const char* name) {
        char text[64] = {};
        KeyIoReadString(Globals().settings, HKEY_CURRENT_USER, "KLD Login", name, "", text, sizeof text);
        return text;
    }

    HWND frame_ = nullptr;
    LqkldConnectionRecord* connection_ = nullptr;
    // A member, not a local of SignIn, because DBLogin rewrites the connect string in place and
    // the tests look at it afterwards.
    char connect_[128] = {};
    char display_[128] = {};
    // Only the twelfth callback is set, so these tests run the driver with the others null.
    HostCallbackTable host_{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &Owner};
};

// The order of the parts matters: the successful sign-in stores HOSTA and SALES, and the last part
// expects to find them in the dialog.
TEST_F(SignInTest, AConnectStringPreselectsItsServerAndIsRewritten) {
    std::string server, database;
    ASSERT_EQ(SignIn(350, "SRVR=HOSTA;DB=SALES",
                     {DialogStep::Run([&](HWND d) {
                         server = Selected(d);
                         database = Text(d, IDC_KLD_DATABASE);
                     })}),
              -7002) << "no OK: the dialog was left open";
    EXPECT_EQ(server, "HOSTA");
    EXPECT_EQ(database, "SALES");
    ASSERT_EQ(SignIn(350, "SRVR=HOSTA;DB=SALES", {DialogStep::Press(IDOK)}), 0);
    // The string is rewritten with two exclamation marks in front.
    EXPECT_STREQ(connect_, "!!SRVR=HOSTA;DB=SALES");
    EXPECT_STREQ(display_, "KLDUSER@HOSTA.SALES");
    EXPECT_STREQ(connection_->server, "HOSTA");
    // A new connection starts with the signed-in user as its owner, until OpenCategory picks
    // another.
    EXPECT_STREQ(connection_->owner, "KLDUSER");
    EXPECT_EQ(connection_->typeCode, 350u);
    EXPECT_EQ(Setting("Server"), "HOSTA");
    EXPECT_EQ(Setting("Database"), "SALES");

    // Without the database marker the string is ignored: the remembered values fill the dialog.
    server.clear();
    // There is no DB= part here, so DEMO must not show up in the dialog. The server was cleared
    // above, which means HOSTA can only come from this run.
    EXPECT_EQ(SignIn(350, "SRVR=DEMO", {DialogStep::Run([&](HWND d) {
                                             server = Selected(d);
                                             database = Text(d, IDC_KLD_DATABASE);
                                         }),
                                         DialogStep::Press(IDCANCEL)}),
              -7002);
    EXPECT_EQ(server, "HOSTA");
    EXPECT_EQ(database, "SALES");
}

// The same user and password are typed for two servers. DEMO drops them, while APPCSRV, which
// SetUp gives Security=PGM, takes them.
TEST_F(SignInTest, TheDatabaseIsSqueezedAndSignOnFieldsFollowTheTransport) {
    ASSERT_EQ(SignIn(350, "SRVR=DEMO;DB=X",
                     {DialogStep::SetText(IDC_KLD_DATABASE, "  SALES   DB "), DialogStep::SetText(IDC_KLD_USER, "BOB"),
                      DialogStep::SetText(IDC_KLD_PASSWORD, "secret"), DialogStep::Press(IDOK)}),
              0);
    EXPECT_STREQ(connection_->database, "SALES DB");
    EXPECT_EQ(Setting("Database"), "SALES DB");
    EXPECT_STREQ(connection_->userId, "") << "SRPI asks for no sign-on";
    EXPECT_EQ(connection_->password[0], 0);

    // Starts false, so the check also fails if the step never runs.
    bool enabled = false;
    ASSERT_EQ(SignIn(350, "SRVR=APPCSRV;DB=SALES",
                     {DialogStep::Run([&](HWND d) { enabled = IsWindowEnabled(GetDlgItem(d, IDC_KLD_USER)); }),
                      DialogStep::SetText(IDC_KLD_USER, "BOB"), DialogStep::SetText(IDC_KLD_PASSWORD, "secret"),
                      DialogStep::Press(IDOK)}),
              0);
    EXPECT_TRUE(enabled);
    EXPECT_STREQ(connection_->userId, "BOB");
    // Compares all nine bytes. As a C string the field would look empty as soon as its first byte
    // was zero.
    EXPECT_EQ(std::string(connection_->password, sizeof connection_->password), std::string(9, '\0'))
        << "the password is zeroed once the connection is made";
    EXPECT_EQ(Setting("UserId"), "BOB");
}

// The help button is pressed first, then a step looks whether the window still exists, and only
// then does Cancel end the dialog. Hence the -7002.
TEST_F(SignInTest, HelpLeavesTheDialogOpenAndReachesTheFrame) {
    bool open = false;
    EXPECT_EQ(SignIn(350, "SRVR=DEMO;DB=SALES",
                     {DialogStep::Press(IDC_KLD_HELP), DialogStep::Run([&](HWND d) { open = IsWindow(d); }),
                      DialogStep::Press(IDCANCEL)}),
              -7002);
    EXPECT_TRUE(open);
    // Exactly one command: Cancel sends none to the frame.
    ASSERT_EQ(g_frameCommands.size(), 1u);
    EXPECT_EQ(g_frameCommands[0], MAKEWPARAM(2007, 32581));
}

// The first two cases have no dialog steps, as the names in the connect string are refused before
// any answer is needed. The third passes that check and then types 19 characters where 18 fit, so
// the dialog's own values are tested too.
TEST_F(SignInTest, NamesThatDoNotFitAreRefusedNotCut) {
    struct Case {
        const char* connect;
        std::vector<DialogStep> steps;
    };
    const Case cases[] = {
        {"SRVR=HOSTA12345;DB=SALES", {}},
        {"SRVR=HOSTA;DB=" "NINETEENCHARACTERSX", {}},
        {"SRVR=DEMO;DB=SALES", {DialogStep::SetText(IDC_KLD_DATABASE, std::string(19, 'D')), DialogStep::Press(IDOK)}},
    };
    for (const Case& c : cases) {
        // With the flag cleared, a text from property 27 must come from this case and not from the
        // one before.
        Globals().hasFailureText = false;
        EXPECT_EQ(SignIn(350, c.connect, c.steps), -7019) << c.connect;
        char text[kFailureTextRoom];
        EXPECT_EQ(GetPKProperty(350, 27, nullptr, text), 0) << c.connect;
        EXPECT_NE(std::string(text).find("too long"), std::string::npos);
    }
    char user[16] = "ANALYSTBOB";  // 10 characters from the caller's buffer
    EXPECT_EQ(SignIn(350, "SRVR=DEMO;DB=SALES", {}, user), -7019);
    // Type 351 gets as far as the dialog, so the code is that of the cancelled dialog and not the
    // -7051 of an unknown type.
    EXPECT_EQ(SignIn(351, "SRVR=DEMO;DB=SALES", {DialogStep::Press(IDCANCEL)}), -7002);
    EXPECT_EQ(DBLogin(350, nullptr, 0, connect_, nullptr, &connection_, 0, nullptr), -5100);
    EXPECT_EQ(DBLogin(350, user, 0, nullptr, nullptr, &connection_, 0, nullptr), -5102);
    EXPECT_EQ(DBLogin(353, user, 0, connect_, nullptr, &connection_, 0, nullptr), -7051);
    // No server defined at all: string 9.
    std::ofstream(Path("KLDPROF.INI"), std::ios::trunc) << "";
    // The emptied profile takes effect at once, so the servers are read anew for each sign-in. No
    // steps are needed, since the call fails without an answer.
    EXPECT_EQ(SignIn(350, "SRVR=DEMO;DB=SALES", {}), -5018);
    char text[kFailureTextRoom];
    ASSERT_EQ(GetPKProperty(350, 27, nullptr, text), 0);
    EXPECT_EQ(std::string(text), OwnString(IDS_KLD_NO_SERVER));
}

class TableTest : public SignInTest {
protected:
    // Signs in and then opens the owner SALES, because a new connection stands on the user's own
    // name. A failed ASSERT in here leaves only this helper; the test body goes on.
    void Open(uint32_t type) {
        ASSERT_EQ(SignIn(type, "SRVR=DEMO;DB=SALES", {DialogStep::Press(IDOK)}), 0);
        ASSERT_EQ(OpenCategory(connection_, 0, "SALES"), 0);
    }
};

// The first word of the block selects the kind of open: 0x200 fetches the query text into a file,
// and 0 opens the table bare. It is written back as 512 or as 1, so it has to be set again before
// each call that depends on it.
TEST_F(TableTest, AFetchedQueryHandsOutItsTextAndABareOpenHasNoFields) {
    Open(350);
    SlotWord block[5] = {0x200, 0, 0, 0, 0};
    LqkldTableRecord* t = nullptr;
    ASSERT_EQ(OpenTable(connection_, "STAFF", &t, block, 0), 0);
    EXPECT_EQ(block[0], 512);
    EXPECT_EQ(block[1], 350);
    // A fetched table is entered in the global list until CloseTable takes it out.
    EXPECT_EQ(Globals().openTables, t);
    char file[255] = {};
    ASSERT_EQ(GetTableProperty(t, 17, file), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    int32_t length = 0;
    ASSERT_EQ(GetTableProperty(t, 20, &length), 0);
    const std::string sql = "SELECT id, name, dept, salary, rating, hired, shift, changed FROM staff ORDER BY id";
    // The query has 83 characters, so the cut after 79 falls inside BY and leaves "Y id" for the
    // second piece. With three line ends the length is 83 + 6 = 89.
    const std::string want = sql.substr(0, 79) + "\r\n" + sql.substr(79) + "\r\n\r\n";
    std::vector<char> text(static_cast<size_t>(length) + 1);
    ASSERT_EQ(GetTableProperty(t, 21, text.data()), 0);
    EXPECT_EQ(std::string(text.data()), want);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(CloseTable(t), 0);
    EXPECT_EQ(Globals().openTables, nullptr);

    block[0] = 0;
    ASSERT_EQ(OpenTable(connection_, "STAFF", &t, block, 0), 0);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(t->head.fieldCount, 0u);
    EXPECT_EQ(Globals().openTables, nullptr) << "a bare open is not listed";
    EXPECT_EQ(CloseTable(t), 0);
    EXPECT_EQ(OpenTable(connection_, "", &t, block, 0), -5507);
    Globals().hasFailureText = false;
    // The comma expression puts the fetch request back into the block before passing it. The host
    // does not know the object, so the call fails and leaves a failure text behind.
    EXPECT_EQ(OpenTable(connection_, "NO_SUCH", &t, (block[0] = 0x200, block), 0), -4);
    EXPECT_EQ(Globals().hasFailureText, true);
}

// The form body from SetUp, read through the host: text is value type 1, a number 0 and a date 2,
// and the time stamp adds the fourth field.
TEST_F(TableTest, AFormIsDescribedByItsColumns) {
    Open(352);
    SlotWord block[5] = {};
    LqkldTableRecord* t = nullptr;
    ASSERT_EQ(OpenTable(connection_, "STAFFFORM", &t, block, 0), 0);
    ASSERT_EQ(t->head.fieldCount, 4u);
    EXPECT_STREQ(t->head.fields[0].name, "NAME");
    EXPECT_EQ(t->head.fields[0].valueType, 1u);
    EXPECT_EQ(t->head.fields[0].declaredLength, 12u);
    EXPECT_EQ(t->head.fields[1].valueType, 0u);
    EXPECT_EQ(t->head.fields[2].valueType, 2u);
    EXPECT_STREQ(t->head.fields[3].name, "CHANGED_Time");
    int32_t end = 0;
    char buffer[256];
    // A form has fields but no rows, so the first read already reports the end and the count below
    // is a valid 0.
    EXPECT_EQ(ReadSelect(t, sizeof buffer, buffer, &end), 0);
    EXPECT_EQ(end, 1);
    uint32_t count = 9;
    EXPECT_EQ(RecordCount(t, &count, 1), 0);
    EXPECT_EQ(count, 0u);
    CloseTable(t);
}

// One variable is given with the call and the query needs a second, which the resolver supplies.
// Both must then be found in the table's variables text and in the rows selected.
TEST_F(TableTest, APromptIsAnsweredByTheResolverAndTheVariablesAreKept) {
    Open(350);
    int asked = 0;
    lqkld::AKccVariablePool::SetResolver([&](lqkld::AKccVariablePool& pool) {
        ++asked;
        pool.Update("MINID", "2", "");
        return true;
    });
    // The fourth word is the address of an encoded variables text: 04, DEPT, 00003, D01. The
    // address is passed as a plain number, so the text has to outlive the call; a literal does.
    SlotWord block[5] = {0, 0, 0, reinterpret_cast<SlotWord>("04DEPT00003D01"), 1};
    LqkldTableRecord* t = nullptr;
    ASSERT_EQ(OpenSelect(connection_, "STAFF_BY_DEPT", &t, block, nullptr, 0), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t->rowsDelivered, 0u);
    char answered[64] = {};
    ASSERT_EQ(GetTableProperty(t, 19, answered), 0);
    // The answer is appended in the same encoding: 05, MINID, 00001, 2.
    EXPECT_STREQ(answered, "04DEPT00003D0105MINID000012") << "the answered variable is kept with the given one";
    uint32_t count = 0;
    ASSERT_EQ(RecordCount(t, &count, 1), 0);
    EXPECT_EQ(count, 1u) << "D01 with an id of at least 2: Cy's only";
    std::vector<char> buffer(t->head.recordSize);
    int32_t end = 0;
    ASSERT_EQ(ReadSelect(t, static_cast<SlotWord>(buffer.size()), buffer.data(), &end), 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(t->rowsDelivered, 1u);
    // The end is reported by the read after the last row, not together with it.
    ASSERT_EQ(ReadSelect(t, static_cast<SlotWord>(buffer.size()), buffer.data(), &end), 0);
    EXPECT_EQ(end, 1);
    // A buffer too small delivers nothing and keeps the counter.
    CloseSelect(t);
    ASSERT_EQ(OpenSelect(connection_, "STAFF", &t, block, nullptr, 0), 0);
    // The call succeeds and the end flag stays 0, so only the unchanged row counter shows that no
    // row was delivered.
    EXPECT_EQ(ReadSelect(t, 8, buffer.data(), &end), 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(t->rowsDelivered, 0u);
    char text[64] = {};
    ASSERT_EQ(GetTableProperty(t, 19, text), 0);
    // The variables given are kept even though this query asks for none.
    EXPECT_STREQ(text, "04DEPT00003D01") << "the run's variables";
    CloseSelect(t);

    // A refused resolver cancels the run; the result is dropped with its file.
    lqkld::AKccVariablePool::SetResolver([](lqkld::AKccVariablePool&) { return false; });
    block[3] = reinterpret_cast<SlotWord>("04DEPT00003D01");
    // A cancelled run gives the same -4 as a failed fetch, and the table must not stay in the
    // global list.
    EXPECT_EQ(OpenSelect(connection_, "STAFF_BY_DEPT", &t, block, nullptr, 0), -4);
    EXPECT_EQ(Globals().openTables, nullptr);
}

}  // namespace
