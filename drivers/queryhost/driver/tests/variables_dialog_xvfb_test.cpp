// The variables dialog on a private Xvfb server with real X input: a click
// on the value cell, typed text and Enter confirm the dialog with the text,
// for the caller's own pool and for a host prompt during a saved query's run
// against kldhost.
#include <gtest/gtest.h>

#include <sstream>

#include "form_samples.h"
#include "host_fixture.h"
#include "platform/testing/test_paths.h"
#include "xvfb_driver.h"
#include "xvfb_test_server.h"

namespace {

using namespace platform::testing;

// Clicks the first value cell of the dialog the program reports, types over
// its text and presses Enter.
void AnswerTheFirstVariable(XSide& x, DrivenProgram& program, const std::string& value) {
    auto ready = program.WaitLine("dialog ready");
    ASSERT_TRUE(ready) << "the dialog did not show";
    std::istringstream in(ready->substr(std::string("dialog ready").size()));
    long dx = 0, dy = 0;
    in >> dx >> dy;
    ASSERT_TRUE(x.AwaitFocus("Host Variables"));
    const auto dialog = x.WindowRect("Host Variables");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + dx, dialog->top + dy), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "20", "new" + value}), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "--delay", "20", value}), 0);
    ASSERT_EQ(x.Key("Return"), 0);
}

std::vector<std::string> DemoEnvironment(const XvfbServer& server) {
    return {"DISPLAY=" + server.Display(), "VELLOMAR_DISPLAY=sdl", "TMPDIR=" + ::testing::TempDir()};
}

TEST(VariablesDialogOnXvfb, TypedValueAndEnterConfirm) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    XvfbServer server;
    ASSERT_TRUE(server.Start(185, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram program;
    ASSERT_TRUE(program.Start({test_paths::Path("DEMO_PROGRAM")}, DemoEnvironment(server)));
    AnswerTheFirstVariable(x, program, "42");
    auto result = program.WaitLine("result");
    ASSERT_TRUE(result) << "Enter did not end the dialog";
    EXPECT_EQ(*result, "result 1 A=42");
    EXPECT_EQ(program.Exit(kXWait), std::optional<int>(0));
}

// kldhost's saved query STAFF_BY_DEPT asks for DEPT and MINID; the run gives
// DEPT, so the host's prompt for MINID reaches the dialog, where the user
// types 2: department D01 has one member with an id of at least 2.
class HostPromptOnXvfb : public kldtest::HostTest {};

TEST_F(HostPromptOnXvfb, TheUserAnswersAHostPromptDuringARun) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    StartHost("--catalogue", MakeCatalogue());
    XvfbServer server;
    ASSERT_TRUE(server.Start(185, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram program;
    std::vector<std::string> environment = DemoEnvironment(server);
    environment.push_back("VELLOMAR_CONFIG_DIR=" + dir_);
    ASSERT_TRUE(program.Start({test_paths::Path("DEMO_PROGRAM"), "--host", "SRVR=DEMO;DB=SALES", "SALES",
                               "STAFF_BY_DEPT", "04DEPT00003D01"},
                              environment));
    AnswerTheFirstVariable(x, program, "2");
    auto result = program.WaitLine("result");
    ASSERT_TRUE(result) << "the run did not end";
    EXPECT_EQ(*result, "result 0 rows 1 MINID=2");
    EXPECT_EQ(program.Exit(kXWait), std::optional<int>(0));
}

// A report form saved in kldhost's catalogue names a variable in its page
// footing: fetched through lqkld and read whole, the form's variable is
// asked in the driver's dialog, where the user types the value; the footing
// then holds it and the conversion gives the form's report fields.
TEST_F(HostPromptOnXvfb, AFormsVariableIsAnsweredInTheDriversDialog) {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is missing (scripts/packages.txt)";
    using namespace kldform_samples;
    std::string form = TableLine(1110, 2, 11) + "\n" + ColumnRow({"CHAR", "NAME", "", 0, 20, "", 1}) + "\n" +
                       ColumnRow({"NUMERIC", "SALARY", "SUM", 0, 12, "D2", 2}) + "\n" + TableLine(1310, 1) + "\n" +
                       TextRow(1, "LEFT", "Staff of &REGION") + "\n";
    StartHost("--catalogue", MakeCatalogue({"INSERT INTO kld_objects VALUES('SALES','STAFF_FORM','FORM','FORM','N',"
                                            "NULL,NULL,NULL,'Staff','" + form + "');"}));
    XvfbServer server;
    ASSERT_TRUE(server.Start(185, "1024x768x24")) << "Xvfb did not start";
    XSide x;
    ASSERT_TRUE(x.Open(server.Display()));
    DrivenProgram program;
    std::vector<std::string> environment = DemoEnvironment(server);
    environment.push_back("VELLOMAR_CONFIG_DIR=" + dir_);
    ASSERT_TRUE(program.Start({test_paths::Path("DEMO_PROGRAM"), "--form", "SRVR=DEMO;DB=SALES", "SALES", "STAFF_FORM"},
                              environment));
    AnswerTheFirstVariable(x, program, "North");
    auto result = program.WaitLine("result");
    ASSERT_TRUE(result) << "the conversion did not end";
    EXPECT_EQ(*result, "result 1 footing \"Staff of North\" fields 2 summaries 1");
    EXPECT_EQ(program.Exit(kXWait), std::optional<int>(0));
}

}  // namespace
