// The program on a private Xvfb server with real X input: a document given
// properties and a routing that waits for its next recipient (written by
// files_write_info_document over a python3-dbf table) is given a new view
// and saved with File > Save, closed, opened again and saved a second time. After each
// save python3-olefile, through a checker written from the format's tables,
// reads the same properties and routing as the writer left, with one more
// save counted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ID N(5,0); CUSTOMER C(20)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(3):
    t.append((i + 1, 'Customer %d' % (i + 1)))
t.close()
)";

class DocInfoOnXvfb : public ProgramOnXvfb {
protected:
    DocInfoOnXvfb() : ProgramOnXvfb("docinfo", 185, "dbf, olefile") {}

    void SetUp() override {
        ProgramOnXvfb::SetUp();
        if (SetUpStopped()) return;
        const std::string table = (home / "data" / "ORDERS.DBF").string();
        ASSERT_EQ(RunPython("writer.py", kWriter, table), 0);
        ASSERT_EQ(std::system((test_paths::Path("WRITE_DOCUMENT") + " " + table + " >/dev/null").c_str()), 0);
        document = home / "data" / "ORDERS.VLM";
        ASSERT_TRUE(fs::exists(document));
    }

    // The checker's lines for the document: the INFO fields, then the
    // routing message.
    std::vector<std::string> Checked() {
        const std::string out = Run(std::string("/usr/bin/python3 ") + test_paths::Path("DOCINFO_CHECKER") +
                                    " check " + document.string());
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        return lines;
    }

    void MenuKeys(DrivenProgram& program, const char* menu, const char* key) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        program.Drain();
        ASSERT_EQ(x.Key(menu), 0);
        ASSERT_TRUE(program.WaitLine("menu popup")) << menu << " did not drop";
        ASSERT_EQ(x.Key(key), 0);
    }

    // Opens the document in the program, changes it (a new view, so that
    // File > Save is offered), saves it from the File menu and ends the
    // program.
    void OpenChangeSaveAndQuit() {
        DrivenProgram program;
        ASSERT_TRUE(program.Start({test_paths::Path("VELLOMAR_PROGRAM"), "-Q", document.string()}, Environment()));
        ASSERT_TRUE(program.WaitLine("frame ready")) << "the frame did not come up";
        const auto opened = program.WaitLine("document open");
        ASSERT_EQ(opened.value_or("<not opened>"),
                  "document open " + document.string() + " tables 1 first ORDERS records 3");
        MenuKeys(program, "alt+v", "d");  // View > Design
        ASSERT_TRUE(program.WaitLine("icon bar context")) << "no design mode";
        MenuKeys(program, "alt+v", "n");  // View > New View > New View...
        ASSERT_TRUE(program.WaitLine("menu popup")) << "the New View pop-up did not open";
        ASSERT_EQ(x.Key("n"), 0);
        ASSERT_TRUE(program.WaitLine("view command 4208 shows ")) << "New View showed no view";
        MenuKeys(program, "alt+v", "b");  // View > Browse
        const auto before = fs::last_write_time(document);
        MenuKeys(program, "alt+f", "s");  // File > Save
        ASSERT_TRUE(Await([&] { return fs::last_write_time(document) != before; })) << "File > Save wrote nothing";
        ASSERT_TRUE(x.AwaitFocus(kTitle)) << "a message stood after the save";
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0)) << "a question held the exit";
    }

    fs::path document;
};

// The lines that a save changes: the save's own time and the count.
bool SaveLine(const std::string& line) {
    return line.rfind("modified-", 0) == 0 || line.rfind("saves=", 0) == 0;
}

std::string Line(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key, 0) == 0) return line;
    return "<no " + key + ">";
}

TEST_F(DocInfoOnXvfb, PropertiesAndAPendingRoutingOutliveFileSaveAndReopening) {
    const std::vector<std::string> written = Checked();
    ASSERT_EQ(Line(written, "author="), "author='Ann\\n\\nLee'");
    ASSERT_EQ(Line(written, "second="), "second='two lines'");
    ASSERT_EQ(Line(written, "subject="), "subject='Quarterly figures'");
    ASSERT_EQ(Line(written, "saves="), "saves='1'");
    ASSERT_EQ(Line(written, "route="), "route=1 return=0 current=0");
    ASSERT_EQ(Line(written, "recipients="), "recipients=ann@example.org,bob@example.org");

    for (const char* saves : {"saves='2'", "saves='3'"}) {
        OpenChangeSaveAndQuit();
        if (HasFatalFailure()) return;
        const std::vector<std::string> saved = Checked();
        ASSERT_EQ(saved.size(), written.size()) << ::testing::PrintToString(saved);
        for (size_t i = 0; i < written.size(); ++i) {
            if (!SaveLine(written[i])) EXPECT_EQ(saved[i], written[i]);
        }
        EXPECT_EQ(Line(saved, "saves="), saves);
    }
}

}  // namespace
