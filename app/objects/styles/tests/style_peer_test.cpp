// A saved document's STYLE storage read by python3-olefile and a decoder of
// the record written from the file format alone.
#include "load_fixture.h"

#include <fstream>

#include "platform/testing/python_session.h"
#include "style_stream.h"

using namespace load_test;
using namespace styles;

namespace {

// Checks the saved STYLE record with a decoder that shares no code with the C++ reader. The test
// saves a document holding two styles and an empty entry, and the script opens the file with
// olefile, walks the record field by field and prints one line for the test to compare. The script
// also asserts that the fields use up the record to its last byte, so an extra or missing field
// fails even where the printed values agree.
constexpr char kStyleChecker[] = R"(
import olefile, struct, sys

def main(path):
    o = olefile.OleFileIO(path)
    names = [e for e in o.listdir() if e[0] == 'STYLE' and e[1] != 'HEADER']
    assert len(names) == 1, names
    data = o.openstream(names[0]).read()
    total, kind = struct.unpack_from('<IH', data, 0)
    assert kind == 20 and total == len(data), (kind, total, len(data))
    at = [6]
    def take(fmt):
        v = struct.unpack_from('<' + fmt, data, at[0]); at[0] += struct.calcsize('<' + fmt); return v
    def text():
        n, = take('B')
        if n == 255: n, = take('H')
        s = data[at[0]:at[0] + n].decode('cp1252'); at[0] += n; return s
    def font():
        size, = take('I'); take('9H'); face, = take('H'); return size, face
    def object_style():
        flags = take('7H'); colours = take('5I'); take('2H'); take('5H'); take('2H'); return flags, colours
    tag, count = take('HH')
    assert tag == 779 and count == 1, (tag, count)
    tag, n, array_kind = take('HHH')
    assert tag == 769 and array_kind == 1
    text()
    out = []
    for i in range(n):
        tag, = take('H')
        if tag == 0:
            out.append('-'); continue
        assert tag == 770, tag
        parent, parent_kind = take('HH')
        take('2H'); take('4H'); take('2H'); take('3H')
        size, face = font(); font()
        flags, colours = object_style(); object_style()
        name = text(); description = text()
        fill = '%06x' % colours[0] if flags[0] else 'none'
        owner = '' if parent == 0xFFFF else '%d/%d' % (parent, parent_kind)
        out.append('%s:%s:%s:%d:%s' % (name, owner, fill, size, description))
    assert at[0] == len(data), (at[0], len(data))
    print(';'.join(out))

main(sys.argv[1])
)";

class StylePeer : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        InstallStyleSection();
    }
    void TearDown() override {
        LoadTest::TearDown();
        UninstallStyleSection();
    }
};

TEST_F(StylePeer, OlefileReadsTheStyleRecord) {
    debian_python::PythonSession python;
    int status = -1;
    python.Run({"-c", "import olefile"}, &status);
    const std::string checker = (dir_ / "style_checker.py").string();
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(checker) << kStyleChecker;
    DocumentRecord* doc = BuildDocument();
    auto arrays = std::make_unique<AStyleArrayArray>();
    auto own = std::make_unique<AStyleArray>();
    AStyleSheet base;
    base.name = "Default";
    // The script prints the fill only if the first flag word is set; "Heading" sets no flags and
    // so shows "none".
    base.objectStyle.flags = kDefFill;
    base.objectStyle.fill = 0xC0FFEE;
    base.font.size = 11;
    own->AddStyle(base);
    own->entries.push_back(nullptr);
    AStyleSheet heading;
    heading.name = "Heading";
    // Too long for a one-byte length, so this drives the script's other branch: a byte of 255,
    // then the length in 16 bits.
    heading.description = std::string(300, 'x');  // a long string
    heading.parent = StyleRef{0, 1};
    // Pushed directly, since AddStyle would fill the empty entry instead of leaving it at index 1.
    own->entries.push_back(std::make_unique<AStyleSheet>(heading));  // after an empty entry
    arrays->SetAt(1, std::move(own));
    StyleArraysSet(doc, std::move(arrays));
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);

    const std::string out = python.Run({checker, path_}, &status, true);
    // Only a missing olefile module skips the test; another failure of the script reaches the
    // assertion below with its output.
    if (status != 0 && out.find("No module named 'olefile'") != std::string::npos) GTEST_SKIP() << "python3-olefile";
    ASSERT_EQ(status, 0) << out;
    // "Default" has no parent, hence the empty second part. The unset font size of "Heading" is
    // -1, which the script reads unsigned as 4294967295.
    EXPECT_EQ(out, "Default::c0ffee:11:;-;Heading:0/1:none:4294967295:" + std::string(300, 'x') + "\n");
}

}  // namespace
