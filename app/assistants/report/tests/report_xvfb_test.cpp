// The program on a private Xvfb server with real X input: over a python3-dbf
// table, View > New View > Report opens the report assistant on the layout
// of fields one under another; Next goes to the field step, Add (twice)
// chooses NAME and AGE and Create builds the report, shown in design with
// its fields by name; in Browse it shows its title, record 1's name and age
// and the page number, and not the memo, which was not chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assistant_on_xvfb.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Report Assistant";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0); NOTES M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice Smith', 42, 'Likes tea'))
t.close()
)";

class ReportAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    ReportAssistantOnXvfb() : AssistantOnXvfb("reportassistant", 349, kWriter, "PEOPLE.DBF", true) {}
    std::string Read(const ScreenRect& pane) {
        const ScreenRect all{pane.left, pane.top, pane.right - scrollWidth, pane.bottom - scrollHeight};
        return ReadScreen(all, "pane", ShotReading{"200%", "60%", 11});
    }
};

TEST_F(ReportAssistantOnXvfb, NewReportRunsTheAssistantAndTheReportShowsTheChosenFields) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "r", kAssistant)) << "the report assistant did not open";
    ASSERT_EQ(x.Key("alt+n"), 0);   // the field step
    ASSERT_EQ(x.Key("alt+a"), 0);   // NAME
    ASSERT_EQ(x.Key("alt+a"), 0);   // AGE, the next one down
    ASSERT_EQ(x.Key("alt+c"), 0);   // Create
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
    EXPECT_TRUE(program.WaitLine("view command 4502 shows Report 1")) << "the new report is not shown";
    // It opens in design: the body shows its fields by name, once.
    const ScreenRect pane = SettledPane(program);
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = Read(pane);
        return ocr.find("NAME") != std::string::npos && ocr.find("AGE") != std::string::npos &&
               ocr.find("Report 1") != std::string::npos;
    }, std::chrono::seconds(20))) << "design, tesseract read:\n" << ocr;
    EXPECT_EQ(ocr.find("Alice Smith"), std::string::npos) << "design shows no record:\n" << ocr;
    EXPECT_EQ(ocr.find("NOTES"), std::string::npos) << "the memo was not chosen:\n" << ocr;
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("b"), 0);   // Browse
    EXPECT_TRUE(Await([&] {
        ocr = Read(pane);
        return ocr.find("Alice Smith") != std::string::npos && ocr.find("42") != std::string::npos &&
               ocr.find("Report 1") != std::string::npos && ocr.find("Page 1") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    EXPECT_EQ(ocr.find("Likes tea"), std::string::npos) << "the memo was not chosen:\n" << ocr;
    CloseProgram(program);
}

}  // namespace
