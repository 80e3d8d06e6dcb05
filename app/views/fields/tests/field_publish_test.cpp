// Publishing a page: field objects describe their label and value (message
// 119) as publishing items in reading order; the items become a plain-text
// page and an HTML table, read back by Python's HTML parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fields/field_publish.h"
#include "fields_fixture.h"
#include "layout/units.h"
#include "objects/publish_items.h"

using namespace fieldtest;

namespace {

class FieldPublishTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        PublishResetPage(true);
        PublishResetColours();
        PublishSetRowTolerance(25);
    }
    void TearDown() override {
        PublishResetPage(true);
        PublishResetColours();
        FieldsTest::TearDown();
    }
    static PublishItem Item(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text) {
        PublishItem i;
        i.rect = LRect{left, top, right, bottom};
        i.text = text;
        i.fontHeight = 200;
        return i;
    }
    static std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const PublishItem& i : PublishItems()) out.push_back(i.text);
        return out;
    }
    // The cells of an HTML page as Python's parser reads them: one line
    // per cell, "row align colspan rowspan size |text|" (empty cells "row -").
    static std::string ParsedCells(const std::string& html) {
        const std::string dir = ::testing::TempDir();
        const std::string page = dir + "publish_page.html", script = dir + "publish_cells.py";
        std::ofstream(page, std::ios::binary) << html;
        std::ofstream(script) << R"(import sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.row, self.cell, self.out = 0, None, []
    def handle_starttag(self, tag, attrs):
        a = {k: (v or '') for k, v in attrs}
        if tag == 'tr': self.row += 1
        elif tag == 'td': self.cell = [a.get('align', '-'), a.get('colspan', '-'), a.get('rowspan', '-'), '-', '']
        elif tag == 'font' and self.cell is not None: self.cell[3] = a.get('size', '-')
        elif tag == 'br' and self.cell is not None: self.cell[4] += '/'
        elif self.cell is not None and tag in ('b', 'i', 'u', 's'): self.cell[4] += '<' + tag + '>'
    def handle_data(self, data):
        if self.cell is not None: self.cell[4] += data
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            c = self.cell
            self.out.append('%d -' % self.row if c[0] == '-' else '%d %s %s %s %s |%s|' % (self.row, c[0], c[1], c[2], c[3], c[4]))
            self.cell = None
p = Cells()
p.feed(open(sys.argv[1], encoding='latin-1').read())
print('\n'.join(p.out))
)";
        std::string out;
        if (FILE* f = popen(("/usr/bin/python3 " + script + " " + page).c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, f)) out += buffer;
            pclose(f);
        }
        return out;
    }
};

TEST_F(FieldPublishTest, FieldObjectsGiveTheirLabelThenValue) {
    records_.values[kName] = "Ada";
    records_.values[kAge] = "36";
    const uint16_t age = AddField(kAge, Px(20), Px(80), 0);
    const uint16_t name = AddField(kName, Px(20), Px(20));
    ASSERT_NE(age, 0);
    ASSERT_NE(name, 0);
    Slot(name)->style.textColour = 0x0000FF;
    for (uint16_t i : {age, name}) EXPECT_EQ(ObjSend(Slot(i), OM_HTML, kPublishHtml, reinterpret_cast<LPARAM>(&row_)), 1);
    // The later-placed name is above the age: reading order puts it first,
    // its label before its value on the same line.
    ASSERT_EQ(PublishItems().size(), 3u);
    const PublishItem& label = PublishItems()[0];
    const PublishItem& value = PublishItems()[1];
    EXPECT_EQ(label.text, "NAME");
    EXPECT_EQ(value.text.substr(0, 3), "Ada");
    EXPECT_EQ(PublishItems()[2].text.substr(0, 2), "36");
    EXPECT_EQ(value.textColour, 0x0000FFu) << "the object's text colour";
    LRect box{}, labelBox{};
    ObjSend(Slot(name), OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&box));
    ObjSend(Slot(name), OM_GETRECT, 4 | 0x40, reinterpret_cast<LPARAM>(&labelBox));
    EXPECT_EQ(value.rect.left, box.left);
    EXPECT_EQ(value.rect.top, box.top);
    EXPECT_EQ(value.rect.right, box.right);
    EXPECT_EQ(label.rect.left, labelBox.left);
    EXPECT_EQ(label.rect.right, labelBox.right) << "the label's own rectangle";
    EXPECT_EQ(label.rect.right, value.rect.left) << "the label ends where the value box starts";
    // Their edges joined the grid (HTML mode).
    const std::vector<int32_t>& x = PublishGridX();
    for (int32_t edge : {label.rect.left, value.rect.left, value.rect.right})
        EXPECT_NE(std::find(x.begin(), x.end(), edge), x.end()) << edge;

    // Hidden in data modes: left out while browsing, kept in design.
    PublishResetPage(true);
    Slot(age)->flags32 |= 0x10000000;
    ObjSend(Slot(age), OM_HTML, kPublishHtml, reinterpret_cast<LPARAM>(&row_));
    EXPECT_TRUE(PublishItems().empty());
    View()->mode = kViewModeDesign;
    ObjSend(Slot(age), OM_HTML, 0, reinterpret_cast<LPARAM>(&row_));
    EXPECT_EQ(PublishItems().size(), 1u);
    EXPECT_TRUE(PublishGridX().empty()) << "rich-text mode enters no edges";
}

TEST_F(FieldPublishTest, ReadingOrderGridAndColours) {
    // Tops 25 twips apart share a line (left first); 26 apart do not.
    PublishAddItem(Item(500, 125, 600, 300, "right"), true);
    PublishAddItem(Item(100, 100, 200, 300, "left"), true);
    PublishAddItem(Item(50, 126 + 100, 90, 300, "below"), true);
    PublishAddItem(Item(0, 0, 40, 20, "top"), true);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"top", "left", "right", "below"}));
    // Edges within the tolerance of one already there add nothing: 100
    // lies within 25 of 125, and 20 within 25 of 0.
    EXPECT_EQ(PublishGridY(), (std::vector<int32_t>{0, 125, 226, 300}));
    const size_t columns = PublishGridX().size();
    PublishAddItem(Item(110, 320, 590, 400, "inside"), true);
    EXPECT_EQ(PublishGridX().size(), columns) << "110 and 590 lie within 25 of 100 and 600";
    // The 257th distinct colour gets the default number 0.
    for (uint32_t c = 0; c < 256; ++c) ASSERT_EQ(PublishColourNumber(c * 7), static_cast<int>(c) + 1);
    EXPECT_EQ(PublishColourNumber(7), 2) << "a colour held keeps its number";
    EXPECT_EQ(PublishColourNumber(0xABCDEF), 0);
    // The plain-text page: a line end whenever the top changes.
    std::string text;
    ASSERT_TRUE(PublishTextPage(&text));
    EXPECT_EQ(text, "top\t\r\nleft\t\r\nright\t\r\nbelow\t\r\ninside\t\r\n");
    PublishResetPage(true);
    EXPECT_FALSE(PublishTextPage(&text)) << "an empty page gives no text";
    std::string html;
    EXPECT_FALSE(HtmlWritePageTable(false, &html));
}

TEST_F(FieldPublishTest, HtmlTableLaysItemsOnTheGrid) {
    PublishItem title = Item(0, 0, 600, 100, "Staff\nlist");
    title.style = kPublishCentre | kPublishBold;
    title.fontHeight = 30 * 20;
    PublishAddItem(title, true);
    PublishItem name = Item(0, 120, 200, 200, "NAME");
    name.fontHeight = 8 * 20;
    PublishAddItem(name, true);
    PublishItem value = Item(200, 110, 600, 200, "Ada");   // 10 twips lower: the same row
    value.style = kPublishRight | (7 << 7);                 // weight 700
    PublishAddItem(value, true);
    PublishAddItem(Item(200, 220, 400, 300, "36"), true);
    std::string html;
    ASSERT_TRUE(HtmlWritePageTable(false, &html));
    EXPECT_EQ(html.rfind("<table>", 0), 0u);
    EXPECT_NE(html.find("</table><br><hr>"), std::string::npos);
    EXPECT_NE(html.find("Staff<BR>list"), std::string::npos) << "line breaks written as <BR>";
    EXPECT_EQ(ParsedCells(html),
              "0 CENTER 3 1 6 |<b>Staff/list|\n"      // 30 points: size 6, all three columns
              "1 LEFT 1 1 1 |NAME|\n"                 // 8 points: size 1
              "1 RIGHT 2 1 2 |<b>Ada|\n"              // 10 points: 2; a weight over 500 is bold
              "2 -\n"                                 // the empty first column of the last row
              "2 LEFT 1 1 2 |36|\n");
    ASSERT_TRUE(HtmlWritePageTable(true, &html));
    EXPECT_EQ(html.rfind("<table border>", 0), 0u);
}

// Record data is text on the page: markup in it neither opens elements nor
// ends the cell, and every cell closes its FONT.
TEST_F(FieldPublishTest, HtmlCellTextIsEscaped) {
    PublishAddItem(Item(0, 0, 600, 100, "<script>alert(1)</script>"), true);
    PublishAddItem(Item(0, 120, 600, 200, "a & \"b\" <TD>\x01\r\nc"), true);
    std::string html;
    ASSERT_TRUE(HtmlWritePageTable(false, &html));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(ParsedCells(html),
              "0 LEFT 1 1 2 |<script>alert(1)</script>|\n"
              "1 LEFT 1 1 2 |a & \"b\" <TD>/c|\n");
    size_t cells = 0, closed = 0;
    for (size_t at = html.find("<TD "); at != std::string::npos; at = html.find("<TD ", at + 1)) ++cells;
    for (size_t at = html.find("</FONT></TD>"); at != std::string::npos; at = html.find("</FONT></TD>", at + 1)) ++closed;
    EXPECT_EQ(cells, 2u);
    EXPECT_EQ(closed, cells);
}

}  // namespace
