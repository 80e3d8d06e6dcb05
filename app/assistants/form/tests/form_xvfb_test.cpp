// The program on a private Xvfb server with real X input: over a python3-dbf
// table, View > New View > Form opens the form assistant; Next goes to the
// field step and Back to the layout step, where the view is named; Add
// (twice) chooses NAME and AGE, Create builds the form under that name; the
// new view shows record 1's name and age as tesseract reads them, and not
// the memo, which was not chosen. The layout with a title, a date and a page
// number, chosen with the keys on the layout list, shows all three above
// the field; there a mouse click on the first tab goes back to name the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assistant_on_xvfb.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Form Assistant";
constexpr char kWriter[] = R"(
import dbf, sys, datetime
t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0); NOTES M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice Smith', 42, 'Likes tea'))
t.close()
)";

class FormAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    FormAssistantOnXvfb() : AssistantOnXvfb("formassistant", 229, kWriter, "PEOPLE.DBF", true) {}
    // What tesseract reads from the pane, scaled up twice.
    std::string Read(const ScreenRect& pane) {
        const ScreenRect all{pane.left, pane.top, pane.right - scrollWidth, pane.bottom - scrollHeight};
        return ReadScreen(all, "pane", ShotReading{"200%", "60%", 11});
    }
};

TEST_F(FormAssistantOnXvfb, NewFormRunsTheAssistantAndTheNewViewShowsTheChosenFields) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "f", kAssistant)) << "the form assistant did not open";
    ASSERT_EQ(x.Key("alt+n"), 0);   // Next: the field step
    ASSERT_EQ(x.Key("alt+b"), 0);   // Back: the layout step, where the view is named
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "People"}), 0);
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_EQ(x.Key("alt+a"), 0);   // NAME
    ASSERT_EQ(x.Key("alt+a"), 0);   // AGE, the next one down
    ASSERT_EQ(x.Key("alt+c"), 0);   // Create
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
    EXPECT_TRUE(program.WaitLine("view command 4501 shows People")) << "the new view is not the one named on the layout step";
    const ScreenRect pane = SettledPane(program);
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = Read(pane);
        return ocr.find("Alice Smith") != std::string::npos && ocr.find("42") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    EXPECT_EQ(ocr.find("Likes tea"), std::string::npos) << "the memo was not chosen:\n" << ocr;
    CloseProgram(program);
}

TEST_F(FormAssistantOnXvfb, TheTitledLayoutShowsTheTitleTheDateAndThePageNumber) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "f", kAssistant)) << "the form assistant did not open";
    ASSERT_EQ(x.Key("alt+l"), 0);   // the layout list
    ASSERT_EQ(x.Key("End"), 0);     // "With title, date and page"
    ASSERT_EQ(x.Key("alt+n"), 0);   // the field step
    // The first tab, clicked with the mouse, goes back to the layout step,
    // where the view is named: without the click the name would not change.
    const auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    // The tab "1. Layout" lies under the caption, 40 pixels in and 38 down.
    ASSERT_EQ(x.Click(dialog->left + 40, dialog->top + 38), 0);
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "Members"}), 0);
    ASSERT_EQ(x.Key("alt+n"), 0);
    ASSERT_EQ(x.Key("alt+a"), 0);   // NAME
    ASSERT_EQ(x.Key("alt+c"), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
    EXPECT_TRUE(program.WaitLine("view command 4501 shows Members"));
    const ScreenRect pane = SettledPane(program);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const std::string year = std::to_string(today.tm_year + 1900);
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = Read(pane);
        return ocr.find("Members") != std::string::npos && ocr.find("Page 1") != std::string::npos &&
               ocr.find(year) != std::string::npos && ocr.find("Alice Smith") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    CloseProgram(program);
}

}  // namespace
