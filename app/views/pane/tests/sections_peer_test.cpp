// Peer: python3-olefile reads the VIEW and FONT sections of a saved
// document, and a checker written from the record tables of the file format
// (not from this code) parses every layout, page, part and font record.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout/units.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"
#include "platform/testing/test_paths.h"
#include "sections_fixture.h"

using namespace sections_test;

namespace {

// The checker's report on a saved document, one line a record.
std::vector<std::string> RunChecker(const std::string& path) {
    static debian_python::PythonSession python;
    int status = -1;
    std::vector<std::string> lines =
        debian_python::CheckerLines(python, {test_paths::Path("VIEW_CHECKER"), "read", path}, &status);
    EXPECT_EQ(status, 0);
    return lines;
}

// A tractor-feed label view's paper is the block of labels at the margins
// it was made with, past the feed's edge: saved so, and read back so.
TEST_F(ViewSections, ATractorFeedLabelViewsPaperIsSavedPastTheFeedsEdge) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    LabelDefinition def;
    def.columnsLessOne = 1;
    def.rows = 12;
    def.feed = 1;
    def.unitCode = kUnitInches;
    def.labelWidth = 2500;   // 2.5 x 0.75 inch, 0.2 and 0.1 inch apart,
    def.labelHeight = 750;   // a quarter inch in
    def.leftOffset = 250;
    def.horizontalGap = 200;
    def.verticalGap = 100;
    HGLOBAL h = LayoutCreate(doc, kKindLabels, &def);
    ASSERT_NE(h, nullptr);
    LayoutSetName(h, "Labels");
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    static debian_python::PythonSession python;
    int status = -1;
    const std::vector<std::string> lines =
        debian_python::CheckerLines(python, {test_paths::Path("VIEW_CHECKER"), "pages", path_}, &status);
    EXPECT_EQ(status, 0);
    // An inch is 23040 units: the paper starts 5760 + 3200 across, two labels
    // of 57600 with their gaps of 4608 wide, twelve of 17280 + 2304 high.
    const LRect paper{8960, 0, 8960 + 2 * (57600 + 4608), 12 * (17280 + 2304)};
    const std::string rect = std::to_string(paper.left) + " " + std::to_string(paper.top) + " " +
                             std::to_string(paper.right) + " " + std::to_string(paper.bottom);
    ASSERT_EQ(lines.size(), 1u);
    unsigned kind = 0;
    char rest[200] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "view Labels kind %u %199[^\n]", &kind, rest), 2) << lines[0];
    // The objects' mark (0x8) is whatever the last walk over them left.
    EXPECT_EQ(kind & ~unsigned{kKindObjectsMarked}, unsigned{kKindLabels | kKindPageGiven});
    EXPECT_EQ(std::string(rest), "paper " + rect + " content " + rect + " label 57600 17280 gaps 4608 2304");
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(DocLayoutCount(back), 1u);
    LayoutRecord* l = Lock(DocLayoutAt(back, 0));
    EXPECT_EQ(l->page.left, paper.left);
    EXPECT_EQ(l->page.right, paper.right);
    EXPECT_EQ(l->page.bottom, paper.bottom);
    GlobalUnlock(DocLayoutAt(back, 0));
}

TEST_F(ViewSections, OlefileReadsEveryRecordAsTheFormatGivesIt) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    DocumentRecord* doc = BuildDocument();
    AddForm(doc, "Orders form");
    HGLOBAL report = LayoutCreate(doc, kKindReport, nullptr);
    LayoutSetName(report, "Orders report");
    LayoutRecord* r = Lock(report);
    r->paperCode = 9;
    // Printer settings of 156 bytes are written as they are.
    r->printerSettings = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 156);
    auto* dm = static_cast<uint8_t*>(GlobalLock(r->printerSettings));
    std::strcpy(reinterpret_cast<char*>(dm), "Peer test printer");
    bytes::Put16(dm + 36, 156);
    GlobalUnlock(r->printerSettings);
    GlobalUnlock(report);
    ASSERT_EQ(docio::SaveDocument(doc, nullptr, nullptr), 0);
    const std::vector<std::string> lines = RunChecker(path_);
    const std::string fonts = std::string("fonts 1 1=") + FontFaceName(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"view Orders form kind 24 pages 2 objects 2,1 parts 1 printer 0 paper 0",
                                               "view Orders report kind 40 pages 1 objects 0 parts 1 printer 156 paper 9",
                                               fonts}));
    // Read back, the report keeps its printer settings.
    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    LayoutRecord* l = Lock(DocLayoutAt(back, 1));
    ASSERT_NE(l->printerSettings, nullptr);
    EXPECT_EQ(GlobalSize(l->printerSettings), 156u);
    EXPECT_EQ(l->paperCode, 9);
    GlobalUnlock(DocLayoutAt(back, 1));
}

}  // namespace

namespace {

// Older formats built by the checker from the record tables, packed into a
// compound file by gsf, read by the program.
TEST_F(ViewSections, OlderFormatsBuiltByTheCheckerLoad) {
    if (!debian_python::PythonModuleAvailable("olefile")) GTEST_SKIP() << "python3-olefile missing";
    if (access("/usr/bin/gsf", X_OK) != 0) GTEST_SKIP() << "gsf is not installed";
    answerConvert = true;
    for (const char* version : {"80000104", "8000004C"}) {
        const std::filesystem::path folder = dir_ / version;
        std::filesystem::create_directories(folder);
        const std::string build = "/usr/bin/python3 " + test_paths::Path("VIEW_CHECKER") + " build " + version + " '" +
                                  folder.string() + "'";
        ASSERT_EQ(std::system(build.c_str()), 0) << version;
        const std::string file = (folder / "OLD.VLM").string();
        const std::string pack = "cd '" + folder.string() + "' && /usr/bin/gsf createole OLD.VLM VERSION DOCUMENT > /dev/null";
        ASSERT_EQ(std::system(pack.c_str()), 0) << version;
        shown.clear();
        DocumentRecord* doc = Load(file);
        ASSERT_NE(doc, nullptr) << version << ": message " << (shown.empty() ? 0 : shown[0].id);
        EXPECT_TRUE(shown.empty()) << version << ": " << (shown.empty() ? 0 : shown[0].id);
        ASSERT_EQ(DocLayoutCount(doc), 1u) << version;
        LayoutRecord* l = Lock(DocLayoutAt(doc, 0));
        EXPECT_STREQ(l->name, "Old form");
        EXPECT_EQ(l->kind & kLayoutKindMask, kKindForm);
        EXPECT_EQ(l->paperCode, 256) << "not stored before 0x80000108";
        EXPECT_EQ(l->worksheetName, nullptr);
        EXPECT_STREQ(l->formName, "");
        EXPECT_EQ(l->unitCode, 4108);
        ASSERT_NE(l->root, nullptr);
        EXPECT_EQ(l->root->style.fillColour, 0xD0E8FFu);
        EXPECT_EQ(l->root->page, 1) << "a missing page field reads as 1";
        const LayoutPageEntry& page = l->current;
        const uint16_t a = page.firstObject;
        ASSERT_NE(a, 0);
        const uint16_t b = page.objects[a].next;
        ASSERT_NE(b, 0);
        EXPECT_EQ(page.objects[a].rect.left, 40 * 240);
        EXPECT_EQ(page.objects[a].style.fillColour, 0x0000FFu);
        EXPECT_EQ(page.objects[b].style.fillColour, 0xFF0000u);
        EXPECT_EQ(page.objects[a].part.part, l->root);
        EXPECT_EQ(page.objects[a].flags, 0xF);
        GlobalUnlock(DocLayoutAt(doc, 0));
    }
}

}  // namespace
