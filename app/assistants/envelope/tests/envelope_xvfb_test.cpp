// The program on a private Xvfb server with real X input: over a python3-dbf
// table, View > New View > Envelope opens the envelope assistant; the sides
// are typed as 4.125 x 9.5 inches (landscape, as remembered), a return address is typed
// and Add puts five fields into the slots of the first address format;
// Create builds the envelope. Printed to "PDF file", pdfinfo reports a page
// 9.5 inches wide and 4.125 high and pdftotext finds the return address and
// the first record's address, the town and the code on one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <optional>
#include <string>

#include "assistant_on_xvfb.h"
#include "platform/testing/command_output.h"
#include "program_on_xvfb.h"

namespace envelope_xvfb {

namespace fs = std::filesystem;
using namespace platform::testing;
using test_pictures::CommandOutput;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kAssistant[] = "Envelope Assistant";

class EnvelopeAssistantOnXvfb : public assistants_xvfb::AssistantOnXvfb {
protected:
    EnvelopeAssistantOnXvfb()
        : AssistantOnXvfb("envelopeassistant", 339, assistants_xvfb::kAddressWriter, "PEOPLE.DBF") {}
};

TEST_F(EnvelopeAssistantOnXvfb, NewEnvelopeBuildsTheEnvelopeAndItPrintsTheAddress) {
    DrivenProgram program;
    ASSERT_TRUE(OpenAssistant(program, "e", kAssistant)) << "the envelope assistant did not open";
    ASSERT_EQ(x.Key("alt+n"), 0);  // the envelope step
    ASSERT_EQ(x.Key("alt+a"), 0);  // side A
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "4.125 in"}), 0);
    ASSERT_EQ(x.Key("alt+e"), 0);  // side B
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "9.5 in"}), 0);
    ASSERT_EQ(x.Key("alt+n"), 0);  // the return address
    ASSERT_EQ(x.Key("alt+w"), 0);
    ASSERT_EQ(x.Key("Tab"), 0);
    ASSERT_EQ(x.Key("ctrl+a"), 0);
    ASSERT_EQ(x.Tool({"type", "Quarn Ltd"}), 0);
    // The multi-line text keeps Alt+N to itself: Next is clicked, 290
    // pixels in and 317 down.
    const auto dialog = x.WindowRect(kAssistant);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(x.Click(dialog->left + 290, dialog->top + 317), 0);  // the address
    for (int field = 0; field < 5; ++field) ASSERT_EQ(x.Key("alt+a"), 0);
    ASSERT_EQ(x.Key("alt+c"), 0);  // Create
    ASSERT_TRUE(x.AwaitFocus(kTitle)) << "the assistant did not close";

    const fs::path pdf = home / "envelope.pdf";
    const std::string info = PrintToPdf(pdf);
    ASSERT_FALSE(info.empty());
    CloseProgram(program);
    // The printer's #10 envelope, 104.8 mm high, is 297.07 points.
    double width = 0, height = 0;
    const size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &width, &height), 2) << info;
    EXPECT_NEAR(width, 684, 0.5) << info;
    EXPECT_NEAR(height, 297, 0.5) << info;
    const std::string text = CommandOutput("pdftotext -f 1 -l 1 -layout '" + pdf.string() + "' - 2>/dev/null");
    EXPECT_NE(text.find("Quarn Ltd"), std::string::npos) << text;
    EXPECT_NE(text.find("Alice Smith"), std::string::npos) << text;
    EXPECT_NE(text.find("12 Elm Street"), std::string::npos) << text;
    EXPECT_NE(text.find("Springfield, 90210"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bob"), std::string::npos) << "the first record's page only:\n" << text;
}

}  // namespace envelope_xvfb
