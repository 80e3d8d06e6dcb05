// Peer: python3-olefile reads the VIEW and FONT sections of a saved
// document, and a checker written from the record tables of the file format
// (not from this code) parses every layout, page, part and font record.
#include <cstdio>

#include "sections_fixture.h"

using namespace sections_test;

namespace {

std::vector<std::string> RunChecker(const std::string& path) {
    const std::string command = std::string("/usr/bin/python3 ") + VIEW_CHECKER + " read '" + path + "' 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

TEST_F(ViewSections, OlefileReadsEveryRecordAsTheFormatGivesIt) {
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile missing";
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
