// A worksheet painted as a form's object into a metafile and drawn by
// libwmf's wmf2svg: the titles, then the records row by row, come out as the
// grid drew them, each row below the one before, the number column on the
// right of its cells.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "grid_view_fixture.h"

using namespace gridview;
using namespace gridview_test;

namespace {

struct SvgText {
    double x, y;
    std::string text;
};

// The <text> elements of wmf2svg's picture with the translation of their
// transform, in document order.
std::vector<SvgText> SvgTexts(const std::string& svg) {
    const std::regex text(
        "<text[^>]*matrix\\([-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\\)\"\\s*>([^<]*)</text>");
    std::vector<SvgText> texts;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        texts.push_back({std::stod((*it)[1].str()), std::stod((*it)[2].str()), (*it)[3].str()});
    return texts;
}

TEST_F(GridViewTest, Wmf2svgReadsTheWorksheetsTitlesAndRecordsRowByRow) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    source.n = 200;
    auto definition = Worksheet(&source, {1500, 900});
    // The second column holds field 3, numbers.
    static_cast<grid::FieldColumnItem*>(static_cast<grid::GridListPart*>(definition->first)->ItemAtIndex(1))->SetFieldId(3);
    constexpr int kWidth = 300, kHeight = 500;
    GridView* view = Host(*definition, kWidth, kHeight);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);
    HDC meta = CreateMetaFileA(nullptr);
    ASSERT_NE(meta, nullptr);
    SetTwipsMapping(meta);
    view->PaintAsObject(meta);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    const std::vector<TextRecord> drawn = TextsOf(mf);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, kWidth * 15, kHeight * 15}, 1440);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);

    const std::string base = ::testing::TempDir() + "worksheet-" + std::to_string(getpid());
    const std::string wmf = base + ".wmf", svg = base + ".svg";
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null").c_str()), 0);
    std::stringstream read;
    read << std::ifstream(svg).rdbuf();
    std::remove(wmf.c_str());
    std::remove(svg.c_str());
    const std::vector<SvgText> texts = SvgTexts(read.str());

    // What the grid drew: the two titles, then "1:r" and "3:r" for the
    // records that fit, in order.
    const int rowHeight = static_cast<int>(view->RowAxis()->ItemAt(*view->Header(kRowHeader0)->FirstVisible())->GetExtent());
    const int bodyRows = (view->PaneAt(kBodyTopLeft)->Rect().bottom - view->PaneAt(kBodyTopLeft)->Rect().top) * 15 / rowHeight;
    ASSERT_GT(bodyRows, 10);
    std::vector<std::string> expected{"F1", "F2"};
    for (int r = 0; r < bodyRows; ++r) {
        expected.push_back("1:" + std::to_string(r));
        expected.push_back("3:" + std::to_string(r));
    }
    std::vector<std::string> ours, theirs;
    for (const TextRecord& t : drawn) ours.push_back(t.text);
    for (const SvgText& t : texts) theirs.push_back(t.text);
    std::sort(ours.begin(), ours.end());
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(ours, sortedExpected) << "the grid drew the records that fit";
    std::map<std::string, SvgText> at;
    for (const SvgText& t : texts) at.emplace(t.text, t);
    ASSERT_EQ(at.size(), expected.size()) << "wmf2svg read " << texts.size() << " texts:\n" << read.str().substr(0, 2000);
    for (const std::string& want : expected) ASSERT_TRUE(at.count(want)) << want << " is missing";

    // Row by row: each record below the one before, its two cells on one
    // line, the titles above the first record.
    EXPECT_LT(at["F1"].y, at["1:0"].y);
    EXPECT_DOUBLE_EQ(at["F1"].y, at["F2"].y);
    for (int r = 0; r < bodyRows; ++r) {
        const std::string a = "1:" + std::to_string(r), b = "3:" + std::to_string(r);
        EXPECT_DOUBLE_EQ(at[a].y, at[b].y) << "record " << r;
        if (r) {
            EXPECT_GT(at[a].y, at["1:" + std::to_string(r - 1)].y) << "record " << r;
        }
    }
    // Columns: the first starts at its title; the number column's text
    // stands right of the middle of its cells (libwmf measures text with
    // its own fonts, so only the sides are compared).
    const double unit = (at["F2"].x - at["F1"].x) / 1500.0;  // svg units per twip
    ASSERT_GT(unit, 0);
    EXPECT_NEAR(at["1:0"].x, at["F1"].x, 1.0) << "text and title 3 pixels in";
    EXPECT_GT(at["3:0"].x, at["F2"].x + 900 * unit / 3) << "numbers on the right";
}

}  // namespace
