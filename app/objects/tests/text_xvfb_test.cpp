// The program on a private Xvfb server with real X input, over a document
// on python3-dbf's ORDERS whose form holds a text object with a bold word
// and a reference to ORDNO: browse mode shows each record's number in
// place of the reference (tesseract reads it, record 1, then record 2 after
// Ctrl+Down); in design mode the text tool pressed on the object opens its
// editor, typed words and a Tab go in, a click beside it ends the edit,
// Ctrl+S saves, and the saved object holds the words as a formatted
// stream (python3-olefile reads the saved file) that a reopened program
// shows. With the rulers shown, the editor's paragraph stands on the
// horizontal ruler, whose handle dragged moves the text's indents; they are
// saved with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document_on_xvfb.h"
#include "platform/testing/test_paths.h"
#include "program_on_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

constexpr char kTitle[] = "Quarn Vellomar";
constexpr char kWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'ORDNO N(6,0); ITEM C(10)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for row in ((731, 'Lamp'), (732, 'Desk'), (733, 'Chair')):
    t.append(row)
t.close()
)";
// Every formatted text block in the VIEW streams of a document: a 16-byte
// head (first word 1, stream flag 0x10) before a stream of version 301
// (0x12D), its text length and its NUL-ended text; one line each, tabs as
// "\t".
constexpr char kStreamReader[] = R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
for entry in ole.listdir():
    if len(entry) != 2 or entry[0] != 'VIEW' or not entry[1].isdigit():
        continue
    data = ole.openstream(entry).read()
    at = data.find(b'\x2d\x01', 16)
    while at >= 16 and at + 6 <= len(data):
        n = struct.unpack_from('<I', data, at + 2)[0]
        head, text = data[at - 16:at], data[at + 6:at + 6 + n]
        if n and at + 6 + n < len(data) and data[at + 6 + n] == 0 and b'\0' not in text \
                and head[0] == 1 and head[1] == 0 and head[2] & 0x10:
            print(text.decode('latin-1').replace('\t', '\\t'))
        at = data.find(b'\x2d\x01', at + 1)
)";

class TextObjectOnXvfb : public views_xvfb::DocumentOnXvfb {
protected:
    TextObjectOnXvfb() : DocumentOnXvfb("text", 191, "dbf, olefile") {}

    void SetUp() override {
        DocumentOnXvfb::SetUp();
        if (SetUpStopped()) return;
        ASSERT_EQ(access("/usr/bin/tesseract", X_OK), 0) << "tesseract is missing (scripts/packages.txt)";
        const fs::path table = home / "data" / "ORDERS.DBF";
        ASSERT_EQ(RunPython("writer.py", kWriter, table.string()), 0);
        document = WriteDocument(table);
        ASSERT_FALSE(HasFailure());
        const std::string add = test_paths::Path("TEXT_FORM") + " add " + document.string() +
                                " 'Order <<ORDNO>> ships'";
        std::istringstream place(Output(add));
        std::string word;
        place >> word >> text.left >> text.top >> text.right >> text.bottom;
        ASSERT_EQ(word, "text") << "the text object was not added";
        std::ofstream(home / "streams.py") << kStreamReader;
    }
    // The texts of the formatted blocks python3-olefile finds in the document.
    std::string StoredStreams() {
        return Output(std::string(debian_python::kPython) + " " + (home / "streams.py").string() + " " + document.string());
    }
    // What a command prints; "<failed>" when it fails.
    std::string Output(const std::string& command) {
        const fs::path out = home / "out.txt";
        if (std::system((command + " > " + out.string()).c_str()) != 0) return "<failed>";
        return ReadWholeFile(out);
    }
    // Starts the program on the document; the pane's screen rectangle.
    ScreenRect Open(DrivenProgram& program) { return OpenDocument(program, document.string()); }
    // The text object's place on the screen (the form drawn from the
    // pane's corner at 100 %), a little widened.
    ScreenRect TextOn(const ScreenRect& pane) const {
        return ScreenRect{pane.left + text.left - 4, pane.top + text.top - 4, pane.left + text.right + 4,
                          pane.top + text.bottom + 4};
    }
    // What tesseract reads in a rectangle of the screen, scaled up three
    // times in black and white; the shot is kept as `name`.ppm.
    // The screen kept in VLMR_KEEP_SHOTS when that is set.
    void KeepScreen(const std::string& name) {
        const char* keep = std::getenv("VLMR_KEEP_SHOTS");
        if (!keep) return;
        const ScreenRect screen{0, 0, 1000, 700};
        platform::testing::WritePpm(fs::path(keep) / (name + ".ppm"), x.Grab(screen), screen.width(), screen.height());
    }
    std::string Read(const ScreenRect& r, const std::string& name) {
        return ReadScreen(r, name, ShotReading{"300%", "60%", 7});
    }
    bool Shows(const ScreenRect& r, const std::string& name, const std::string& wanted, std::string* read) {
        return Await([&] { return (*read = Read(r, name)).find(wanted) != std::string::npos; },
                     std::chrono::seconds(20));
    }
    void Menu(const char* alt, std::initializer_list<const char*> keys) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key(alt), 0);
        for (const char* k : keys) ASSERT_EQ(x.Key(k), 0);
    }
    void Quit(DrivenProgram& program) {
        ASSERT_TRUE(x.AwaitFocus(kTitle));
        ASSERT_EQ(x.Key("alt+F4"), 0);
        EXPECT_EQ(program.Exit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    fs::path document;
    ScreenRect text;
};

TEST_F(TextObjectOnXvfb, ReferencesShowEachRecordsValueAndTheTextToolEditsInPlace) {
    ASSERT_EQ(StoredStreams(), "Order <<10001\\t1\\t0>> ships\n") << "the document as written";
    DrivenProgram program;
    const ScreenRect pane = Open(program);
    const ScreenRect object = TextOn(pane);
    std::string read;
    EXPECT_TRUE(Shows(object, "record1", "Order 731 ships", &read)) << "record 1 read as: " << read;
    ASSERT_EQ(x.Key("ctrl+Down"), 0);
    EXPECT_TRUE(Shows(object, "record2", "Order 732 ships", &read)) << "record 2 read as: " << read;

    // Design mode shows the reference by the field's name.
    Menu("alt+v", {"d"});
    EXPECT_TRUE(Shows(object, "design", "ORDERS", &read)) << "design read as: " << read;
    // Layout > Tools > Text, then a press on the object: its editor opens
    // with the caret where the press was, here before the first letter.
    Menu("alt+l", {"o", "t"});
    ASSERT_EQ(x.Click(object.left + 5, object.top + 10), 0);
    const auto opened = program.WaitLine("text editor open");
    ASSERT_TRUE(opened) << "no editor opened";
    std::istringstream line(opened->substr(std::string("text editor open").size()));
    const ScreenRect editor = ParseRect(line);
    ASSERT_GT(editor.width(), 0);
    // The editor is framed in blue.
    const ScreenRect topEdge{editor.left, editor.top, editor.right, editor.top + 1};
    EXPECT_TRUE(Await([&] {
        const std::vector<uint32_t> edge = x.Grab(topEdge);
        return !edge.empty() && std::all_of(edge.begin(), edge.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0x0000FF; });
    })) << "no blue frame on the editor";
    const ScreenRect shown{editor.left, editor.top, editor.left + std::min<long>(editor.width(), 400),
                           editor.top + std::min<long>(editor.height(), 40)};
    std::vector<uint32_t> before = x.Grab(shown);
    ASSERT_EQ(x.Tool({"type", "Dear"}), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(shown) != before; })) << "the typed word did not show";
    before = x.Grab(shown);
    ASSERT_EQ(x.Key("Tab"), 0);
    EXPECT_TRUE(Await([&] { return x.Grab(shown) != before; })) << "the Tab did not move the text";
    // Inside the frame the editor shows the word, the tab's gap and the
    // reference by the field's name.
    const ScreenRect inside{shown.left + 2, shown.top + 2, shown.right - 2, shown.bottom - 2};
    EXPECT_TRUE(Shows(inside, "editor", "Dear", &read)) << "the editor read as: " << read;
    // A click beside the object ends the edit and stores the text.
    ASSERT_EQ(x.Click(pane.left + text.right + 60, object.top + 10), 0);
    const auto closed = program.WaitLine("text editor closed");
    ASSERT_TRUE(closed) << "the edit did not end";
    EXPECT_EQ(*closed, "text editor closed " + std::to_string(std::string("Dear\tOrder <<10001\t1\t0>> ships").size()))
        << "the stored text's length";
    const auto written = fs::last_write_time(document);
    Menu("ctrl+s", {});
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    Quit(program);

    // The stored block: a current stream holding the words, the tab and the
    // reference in its stored form.
    EXPECT_EQ(Output(test_paths::Path("TEXT_FORM") + " show " + document.string()),
              "stream\nDear\tOrder <<10001\t1\t0>> ships\n");
    EXPECT_EQ(StoredStreams(), "Dear\\tOrder <<10001\\t1\\t0>> ships\n") << "read by python3-olefile";

    DrivenProgram again;
    const ScreenRect pane2 = Open(again);
    const ScreenRect wider{pane2.left + text.left - 4, pane2.top + text.top - 4, pane2.left + text.right + 200,
                           pane2.top + text.bottom + 4};
    EXPECT_TRUE(Shows(wider, "reopened", "Dear", &read)) << "reopened read as: " << read;
    EXPECT_NE(read.find("731"), std::string::npos) << read;
    Quit(again);
}

// In design with the rulers shown, the text tool's editor shows its
// paragraph on the horizontal ruler; the handle under the left-indent
// marker dragged 48 pixels right moves both indents and the text with them.
TEST_F(TextObjectOnXvfb, TheTextRulerShowsTheEditedParagraphAndDraggingMovesItsIndents) {
    DrivenProgram program;
    Open(program);
    Menu("alt+v", {"d"});
    Menu("alt+v", {"r"});
    const auto shown = program.WaitLine("rulers shown 1 across");
    ASSERT_TRUE(shown) << "View > Rulers showed no rulers";
    std::istringstream across(shown->substr(std::string("rulers shown 1 across").size()));
    const ScreenRect ruler = ParseRect(across);
    ASSERT_GT(ruler.width(), 0);
    // The pane starts below the horizontal ruler, level with its left end.
    const ScreenRect object{ruler.left + text.left - 4, ruler.bottom + text.top - 4, ruler.left + text.right + 4,
                            ruler.bottom + text.bottom + 4};
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    Menu("alt+l", {"o", "t"});
    ASSERT_EQ(x.Click(object.left + 5, object.top + 10), 0);
    ASSERT_TRUE(program.WaitLine("text editor open")) << "no editor opened";
    auto markers = [&](const std::optional<std::string>& line) {
        std::vector<long> m(5, -1);
        if (!line) return m;
        std::istringstream in(line->substr(std::string("text ruler").size()));
        for (long& v : m) in >> v;
        return m;
    };
    const std::vector<long> placed = markers(program.WaitLine("text ruler"));
    ASSERT_GE(placed[0], 0) << "the ruler did not take the editor's paragraph";
    EXPECT_EQ(placed[2], placed[0]) << "no first-line indent";
    EXPECT_EQ(placed[3], placed[0]) << "no left indent";
    EXPECT_EQ(placed[4], placed[1]) << "no right indent";
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    const ScreenRect strip{ruler.left, ruler.top, std::min(ruler.right, ruler.left + 500), ruler.bottom};
    auto at = [&](const std::vector<uint32_t>& shot, long xx, long yy) {
        return shot[static_cast<size_t>(yy * strip.width() + xx)] & 0xFFFFFF;
    };
    const std::vector<uint32_t> before = x.Grab(strip);
    platform::testing::WritePpm(home / "text_ruler.ppm", before, strip.width(), strip.height());
    KeepScreen("text_ruler_screen");
    ASSERT_LT(placed[3], strip.width());
    // Beside the column the pointer's mark may cross.
    EXPECT_EQ(at(before, placed[3] + 2, 13), 0u) << "the left-indent marker's foot";

    const ScreenRect words{object.left, object.top, object.left + 300, object.bottom};
    const std::vector<uint32_t> textBefore = x.Grab(words);
    const long half = 48;   // pixels: half an inch at the server's 96 dots per inch
    ASSERT_EQ(x.Tool({"mousemove", std::to_string(ruler.left + placed[3]), std::to_string(ruler.top + 15), "mousedown",
                      "1", "mousemove", std::to_string(ruler.left + placed[3] + half / 2), std::to_string(ruler.top + 15),
                      "mousemove", std::to_string(ruler.left + placed[3] + half), std::to_string(ruler.top + 15),
                      "mouseup", "1"}),
              0);
    const std::vector<long> moved = markers(program.WaitLine("text ruler"));
    EXPECT_EQ(moved[3], placed[3] + half) << "the left indent after the drag";
    EXPECT_EQ(moved[2], placed[2] + half) << "the first line with it";
    EXPECT_EQ(moved[4], placed[4]) << "the right indent stays";
    program.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    const std::vector<uint32_t> after = x.Grab(strip);
    platform::testing::WritePpm(home / "text_ruler_moved.ppm", after, strip.width(), strip.height());
    EXPECT_EQ(at(after, moved[3] + 2, 13), 0u) << "the marker drawn at its new place";
    EXPECT_NE(at(after, placed[3] + 2, 13), 0u) << "and gone from the old one";
    EXPECT_TRUE(Await([&] { return x.Grab(words) != textBefore; })) << "the text did not move";
    KeepScreen("text_ruler_moved_screen");

    // The edit ended and saved, the reopened editor's ruler shows the
    // indents the stored text kept.
    ASSERT_EQ(x.Click(ruler.left + text.right + 60, object.top + 10), 0);
    ASSERT_TRUE(program.WaitLine("text editor closed")) << "the edit did not end";
    const auto written = fs::last_write_time(document);
    Menu("ctrl+s", {});
    EXPECT_TRUE(Await([&] { return fs::last_write_time(document) != written; })) << "nothing was saved";
    Quit(program);
    DrivenProgram again;
    Open(again);
    Menu("alt+v", {"d"});
    Menu("alt+v", {"r"});
    ASSERT_TRUE(again.WaitLine("rulers shown 1 across"));
    again.WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(5));
    Menu("alt+l", {"o", "t"});
    ASSERT_EQ(x.Click(object.left + 5, object.top + 10), 0);
    ASSERT_TRUE(again.WaitLine("text editor open")) << "no editor opened";
    const std::vector<long> reopened = markers(again.WaitLine("text ruler"));
    EXPECT_EQ(reopened, moved) << "the stored indents";
    Quit(again);
}

}  // namespace
