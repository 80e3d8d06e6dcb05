// The program on a private Xvfb server with real X input: over a python3-dbf
// table, View > New View > Mailing Labels opens the mailing-label assistant
// on its address page with the first stock format (2.625 x 1 inch labels);
// Add puts five fields into the slots of the first address layout, the
// label page takes two across and Create builds the label view. Printed to "PDF file", the one
// page holds both records' labels side by side, each address on its lines
// with the gaps its fields leave closed up.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "assistant_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "program_on_xvfb.h"

namespace label_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;
using test_pictures::CommandOutput;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Mailing Label Assistant";

class LabelAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    LabelAssistantOnXvfb() : AssistantOnXvfb("labelassistant", 343, assistants_xvfb::kAddressWriter, "PEOPLE.DBF") {}
};

TEST_F(LabelAssistantOnXvfb, NewMailingLabelsBuildsTheLabelsAndTheyPrintSideBySide) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "m", kAssistant)) << "the mailing-label assistant did not open";
    for (int field = 0; field < 5; ++field) ASSERT_EQ(x.Key("alt+a"), 0);
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root label-xvfb-address.png");
    // The printer's margins leave room for two of these labels across: the
    // label page (the list's second entry, 40 pixels in and 49 down) takes 2.
    const auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + 40, dialog->top + 49), 0);
    ASSERT_EQ(x.Key("alt+a"), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "2"}), 0);
    Run("DISPLAY=" + server.Display() + " timeout 10 import -window root label-xvfb-label.png");
    ASSERT_EQ(x.Key("alt+c"), 0);  // Create
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";

    const fs::path pdf = home / "labels.pdf";
    const std::string info = PrintToPdf(pdf);
    ASSERT_FALSE(info.empty());
    CloseProgram(program);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << "two labels fill one page:\n" << info;
    const std::string text = CommandOutput("pdftotext -f 1 -l 1 -layout '" + pdf.string() + "' - 2>/dev/null");
    // Across first: the two labels stand side by side, so each line of the
    // first label shares its printed line with the same line of the second.
    const auto lineWith = [&](const std::string& a, const std::string& b) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(a);
            if (at != std::string::npos && line.find(b, at) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(lineWith("Alice", "Bob")) << text;
    EXPECT_TRUE(lineWith("Smith", "Jones")) << text;
    EXPECT_TRUE(lineWith("12 Elm Street", "3 Oak Road")) << text;
    EXPECT_TRUE(lineWith("Springfield", "Shelbyville")) << text;
    EXPECT_TRUE(lineWith("90210", "10001")) << text;
    // The address's lines in their order, the town's suffix after it.
    EXPECT_LT(text.find("Alice"), text.find("12 Elm Street")) << text;
    EXPECT_LT(text.find("12 Elm Street"), text.find("Springfield")) << text;
    // The town, its suffix and the code slide left together, closing the
    // rest of the town's field.
    EXPECT_TRUE(lineWith("Springfield, 90210", "Shelbyville, 10001")) << text;
}

}  // namespace label_xvfb
