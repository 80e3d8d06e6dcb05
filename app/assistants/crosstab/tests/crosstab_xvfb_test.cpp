// The program on a private Xvfb server with real X input: over a python3-dbf
// table of sales, View > New View > Crosstab opens the crosstab assistant;
// its steps choose REGION for the rows, YEAR for the columns and SALES for
// the values, and Create builds the crosstab view and makes it the current
// one, in Browse.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document_on_xvfb.h"
#include "program_on_xvfb.h"

namespace {

using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Crosstab Assistant";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'REGION C(10); YEAR N(4,0); SALES N(6,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in (('North', 2021, 120), ('South', 2021, 80), ('North', 2022, 150), ('South', 2022, 95)):
    t.append(row)
t.close()
)";

class CrosstabAssistantOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    CrosstabAssistantOnXvfb() : DocumentOnXvfb("crosstabassistant", 367, "dbf") {}
    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        table = (home / "data" / "SALES.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
    }
    std::string table;
};

TEST_F(CrosstabAssistantOnXvfb, NewCrosstabBuildsTheGridOfTheChosenFields) {
    DrivenProgram program;
    const ScreenRect first = OpenDocument(program, table);
    ASSERT_GT(first.width(), 100);
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("n"), 0);
    ASSERT_EQ(x.Key("t"), 0);
    ASSERT_TRUE(x.AwaitFocus(kAssistant)) << "the crosstab assistant did not open";
    const auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    // Each field list starts on REGION; YEAR is its second line and SALES
    // its third, 119 and 132 pixels down the dialog.
    const auto pick = [&](int y) { return x.Click(dialog->left + 45, dialog->top + y); };
    ASSERT_EQ(x.Key("alt+n"), 0);   // the rows
    ASSERT_EQ(x.Key("alt+a"), 0);   // REGION
    ASSERT_EQ(x.Key("alt+n"), 0);   // the columns
    ASSERT_EQ(pick(119), 0);
    ASSERT_EQ(x.Key("alt+a"), 0);   // YEAR
    ASSERT_EQ(x.Key("alt+n"), 0);   // the values
    ASSERT_EQ(pick(132), 0);
    ASSERT_EQ(x.Key("alt+a"), 0);   // SALES
    // The values step's "Calculate" shares Alt+C: Create is clicked.
    ASSERT_EQ(x.Click(dialog->left + 373, dialog->top + 317), 0);
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
    EXPECT_TRUE(program.WaitLine("view command 4521 shows Crosstab 1")) << "the new crosstab is not shown";
    // The status bar names the view now current, in Browse.
    const auto window = x.WindowRect(kTitle);
    ASSERT_TRUE(window);
    const ScreenRect status{window->left + 4, window->bottom - 26, window->left + 230, window->bottom - 4};
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(status, "status", ShotReading{"400%", "", 6});
        return ocr.find("Crosstab") != std::string::npos && ocr.find("Browse") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    ASSERT_EQ(x.Key("alt+F4"), 0);
    if (!program.Exit(std::chrono::seconds(5))) {
        x.Key("n");
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }
}

}  // namespace
