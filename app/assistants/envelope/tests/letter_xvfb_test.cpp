// The program on a private Xvfb server with real X input: over a python3-dbf
// table, View > New View > Form Letter opens the form-letter assistant; a
// return address is typed, Add puts five fields into the slots of the
// first address format, no envelope is asked for and Create builds the
// letter, which takes the keys typed next (its View menu offers to delete
// the form letter; Alt+V, B reaches Browse). Printed
// from Browse with one Ctrl+P to "PDF file", there is one page per record:
// the return address, today's long date, that record's address with the
// values of its fields, and the closing, and no other record's.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "assistant_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "program_on_xvfb.h"

namespace letter_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;
using test_pictures::CommandOutput;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Form Letter Assistant";

class LetterAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    LetterAssistantOnXvfb()
        : AssistantOnXvfb("letterassistant", 353, assistants_xvfb::kAddressWriter, "PEOPLE.DBF", true) {}
    std::string PageText(const fs::path& pdf, int page) {
        const std::string n = std::to_string(page);
        return CommandOutput("pdftotext -f " + n + " -l " + n + " -layout '" + pdf.string() + "' - 2>/dev/null");
    }
    void Shot(const char* name) {
        Run("DISPLAY=" + server.Display() + " timeout 10 import -window root " + name);
    }
};

TEST_F(LetterAssistantOnXvfb, NewFormLetterPrintsOneLetterPerRecord) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "l", kAssistant)) << "the form-letter assistant did not open";
    const auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    // Next, Create and the steps' controls, as the dialog places them.
    const auto next = [&] { return x.Click(dialog->left + 290, dialog->top + 317); };
    ASSERT_EQ(x.Key("alt+n"), 0);  // the return address
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "Quarn Ltd"}), 0);
    // The multi-line text keeps Alt+N to itself: Next is clicked.
    ASSERT_EQ(next(), 0);  // the address
    for (int field = 0; field < 5; ++field) ASSERT_EQ(x.Key("alt+a"), 0);
    Shot("letter-xvfb-address.png");
    ASSERT_EQ(x.Key("alt+n"), 0);  // the salutation
    ASSERT_EQ(x.Key("alt+n"), 0);  // the closing
    ASSERT_EQ(x.Key("alt+n"), 0);  // the envelope
    ASSERT_EQ(x.Key("alt+o"), 0);  // no envelope
    Shot("letter-xvfb-envelope.png");
    ASSERT_EQ(x.Key("alt+c"), 0);  // Create
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";
    EXPECT_TRUE(program.WaitLine("view command 4513 shows ")) << "the new letter is not shown";
    Shot("letter-xvfb-design.png");
    // The View menu, built again for the letter, names its kind.
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_TRUE(program.WaitLine("menu popup"));
    const auto window = x.WindowRect(kTitle);
    ASSERT_TRUE(window);
    std::string ocr;
    EXPECT_TRUE(Await([&] {
        ocr = ReadScreen(ScreenRect{window->left, window->top, window->left + 400, window->top + 560}, "view-menu",
                         ShotReading{"300%", "", 6});
        return ocr.find("Delete Form Letter") != std::string::npos;
    }, std::chrono::seconds(20))) << "tesseract read:\n" << ocr;
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_EQ(x.Key("Escape"), 0);
    ASSERT_EQ(x.Key("alt+v"), 0);
    ASSERT_EQ(x.Key("b"), 0);  // Browse
    SettledPane(program);
    Shot("letter-xvfb-browse.png");

    const fs::path pdf = home / "letters.pdf";
    const std::string info = PrintToPdf(pdf);
    Shot("letter-xvfb-print.png");
    ASSERT_FALSE(info.empty());
    CloseProgram(program);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos)
        << "a letter for each record:\n" << info << CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    // The date prints in its long form: the weekday, the month's name and
    // the year.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    char longDate[64] = {};
    std::strftime(longDate, sizeof longDate, "%B", &today);
    const std::string month = longDate, year = std::to_string(today.tm_year + 1900);
    const struct {
        int page;
        const char* name;
        const char* street;
        const char* town;
        const char* other;
    } letters[] = {
        {1, "Alice Smith", "12 Elm Street", "Springfield, 90210", "Bob"},
        {2, "Bob Jones", "3 Oak Road", "Shelbyville, 10001", "Alice"},
    };
    for (const auto& letter : letters) {
        const std::string text = PageText(pdf, letter.page);
        for (const std::string& line : {std::string("Quarn Ltd"), std::string(letter.name), std::string(letter.street),
                                        std::string(letter.town), month, year, std::string("Sincerely,")})
            EXPECT_NE(text.find(line), std::string::npos) << line << " on page " << letter.page << ":\n" << text;
        // The return address heads the letter, inside the printer's reach;
        // the date follows it, then the inside address.
        EXPECT_LT(text.find("Quarn Ltd"), text.find(year)) << text;
        EXPECT_LT(text.find(year), text.find(letter.name)) << "the date comes before the address:\n" << text;
        EXPECT_LT(text.find(letter.name), text.find(letter.street)) << text;
        EXPECT_LT(text.find(letter.street), text.find(letter.town)) << text;
        EXPECT_EQ(text.find(letter.other), std::string::npos) << "one record's letter a page:\n" << text;
        EXPECT_EQ(text.find("<<"), std::string::npos) << "the fields hold their values:\n" << text;
    }
}

}  // namespace letter_xvfb
