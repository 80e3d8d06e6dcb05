// The plan of a report built from a converted host form: merge text, page
// heading and footing lines, the part list from the bundle's tables, the
// detail line across and in stacks, break and summary bands, crosstab axes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_services.h"
#include "form_conversion.h"
#include "form_expression.h"
#include "form_samples.h"
#include "format_fixture.h"
#include "kld_form_services.h"
#include "kld_merge_formats.h"
#include "kld_crosstab.h"
#include "kld_crosstab_cells.h"
#include "grid_parts.h"
#include "document_fields.h"
#include "grid_items.h"
#include "calc_fields.h"
#include "kld_merge_text.h"
#include "kld_part_tables.h"
#include "kld_report_plan.h"

namespace {

using namespace kldform;
using namespace kldform_samples;
using namespace kldimport;

// Joins the rows with a newline after each and feeds them to the form as one stream. Some tests
// call it twice on the same form, first with the columns and then with option lines; the second
// load adds to the first, so the columns are still there when the form is converted.
void Load(AKcfForm& form, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    std::istringstream in(text);
    form.Load(in);
}

// The header row's count is taken from the vector's size, so it agrees with the number of column
// rows that follow even when a test adds or drops a column.
std::vector<std::string> ColumnTable(const std::vector<ColumnSample>& columns) {
    std::vector<std::string> lines{TableLine(1110, static_cast<int>(columns.size()), 11)};
    for (const auto& c : columns) lines.push_back(ColumnRow(c));
    return lines;
}

// Sets just the five properties these tests vary and leaves the rest at the defaults of
// ColumnSample. The usage is the third argument, before the sequence, and an empty usage makes a
// plain detail column.
ColumnSample Column(const char* type, const char* heading, const char* usage, int sequence,
                    const char* editCode = "") {
    ColumnSample c;
    c.type = type;
    c.heading = heading;
    c.usage = usage;
    c.sequence = sequence;
    c.editCode = editCode;
    return c;
}

const MergeKeywords kKeywords{"Date", "Time", "Page"};

// A fixed-pitch face: 10 units a character, 200 a line.
constexpr int kCharWidth = 10, kTextHeight = 200;
// Page measurements with a predictable text width, so that expected rectangles can be worked out
// by hand: "ABCD" measures 40 by 200. The callback ignores its second argument. The default work
// area is far larger than the 1000-unit assistant rectangle, which gives a scale well above one; a
// test passes a smaller area to reach the other case.
PageTextMetrics Metrics(SIZE workArea = {245760, 184320}) {
    PageTextMetrics m;
    m.workArea = workArea;
    m.assistantRect = {0, 0, 1000, 1000};
    m.measure = [](const std::string& text, int) {
        return SIZE{static_cast<LONG>(kCharWidth * text.size()), kTextHeight};
    };
    return m;
}

// --- merge text ---

TEST(KldMergeText, HostVariablesBecomeMergeFields) {
    FakeDocument document;
    AKcfForm form;
    Load(form, ColumnTable({Column("CHAR", "NAME", "", 1), Column("NUMERIC", "PAY", "", 2, "D2"),
                            Column("DATE", "HIRED", "", 3, "TDMA/")}));
    ConvertForm(form, document, nullptr);
    // The calculation is put in by hand after the conversion. Its id 1 is what &CALC1 looks for,
    // and its name is what appears between the marks; &CALC7 finds no such id and must stay as
    // typed.
    auto calc = std::make_unique<FormCalcField>();
    calc->id = 1;
    calc->fieldName = "Bonus";
    form.calcFields.push_back(std::move(calc));

    // Positions count from one in the merged text, not in the host text. For "&AVG2/&MAX2-&MIN2
    // &STDEV2" each merged name takes 11 characters and is followed by one separator, so the
    // placeholders start at 1, 13, 25 and 37. Page, date and time fields yield no placeholder,
    // which is why the first case has empty lists.
    const struct {
        const char* host;
        const char* wanted;
        std::vector<size_t> positions;  // of the placeholders
        std::vector<int> columns;       // their column numbers, 0 none, -1 the calculation
    } cases[] = {
        {"Page &PAGE", "Page <<Page>>", {}, {}},
        {"Hired &3.", "Hired <<\"Result.C3\">>.", {7}, {3}},
        {"&COUNT2 rows", "<<S4426_2>> rows", {1}, {0}},
        {"&SUM2", "<<S4427_2>>", {1}, {2}},
        {"&AVG2/&MAX2-&MIN2 &STDEV2", "<<S4425_2>>/<<S4429_2>>-<<S4428_2>> <<S4430_2>>", {1, 13, 25, 37}, {2, 2, 2, 0}},
        {"&1,&12 &9", "<<\"Result.C1\">>,&12 &9", {1}, {1}},  // columns the form lacks stay
        {"&CALC1 &CALC7 &X", "<<Bonus>> &CALC7 &X", {1}, {-1}},
        {"&&1", "&<<\"Result.C1\">>", {2}, {1}},
        {"&", "&", {}, {}},
    };
    // The text is rewritten in place, while the result describes where the inserted fields ended
    // up. Each case therefore starts from a new string, and its host text serves as the failure
    // message.
    for (const auto& c : cases) {
        FormString text = c.host;
        const MergeTextResult r = FormTextToMergeText(text, kKeywords, form, document);
        EXPECT_EQ(text.Text(), c.wanted) << c.host;
        // The sizes have to agree before the loop below indexes both lists, so a mismatch ends the
        // test here.
        ASSERT_EQ(r.placeholders.size(), c.positions.size()) << c.host;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const MergePlaceholder& p = r.placeholders[i];
            EXPECT_EQ(p.position, c.positions[i]) << c.host;
            EXPECT_EQ(text.Text().substr(p.position - 1, 2), "<<") << c.host;
            // The length covers the field with both pairs of marks. For "<<Bonus>>" at position 1
            // the length is 9, so the closing pair is read at offset 7.
            EXPECT_EQ(text.Text().substr(p.position - 1 + p.length - 2, 2), ">>") << c.host;
            if (c.columns[i] > 0) {
                ASSERT_NE(p.column, nullptr) << c.host;
                EXPECT_EQ(p.column->number, c.columns[i]) << c.host;
            } else {
                // A count or a standard deviation has neither a column nor a calculation, because
                // its result does not take over the column's format. The -1 entry is the one that
                // requires a calculation.
                EXPECT_EQ(p.column, nullptr) << c.host;
                EXPECT_EQ(p.calc != nullptr, c.columns[i] < 0) << c.host;
            }
        }
    }
    FormString both = "&DATE &TIME <<Page>>";
    const MergeTextResult r = FormTextToMergeText(both, kKeywords, form, document);
    EXPECT_EQ(both.Text(), "<<Date>> <<Time>> <<Page>>");
    EXPECT_TRUE(r.hasDate && r.hasTime && r.hasPageNumber) << "merge text already there counts too";
}

// --- page heading and footing ---

std::function<MergeTextResult(FormString&)> Merger(AKcfForm& form, FakeDocument& document) {
    // Binds the form and the document into the one-argument callback that the page text functions
    // take. Both are captured by reference, so they must outlive the returned function.
    return [&form, &document](FormString& text) { return FormTextToMergeText(text, kKeywords, form, document); };
}

TEST(KldPageText, HeadingLinesRowsAndBlankLines) {
    FakeDocument document;
    AKcfForm form;
    Load(form, {ValueLine(1201, "2"), ValueLine(1202, "1"), TableLine(1210, 3), TextRow(2, "LEFT", "Second"),
                TextRow(1, "LEFT", "Left"), TextRow(1, "RIGHT", "Right")});
    const PageTextMetrics m = Metrics();
    const int lh = PageLineHeight(m);
    ASSERT_GT(lh, 0);
    std::vector<TitlePartPlan> parts;
    // For a heading the second argument is the top edge to start from and the result is the bottom
    // edge reached, which is where the next part of the page may begin. New parts are appended to
    // the vector.
    const int bottom = PlacePageText(form.pageHeading, 100, kPageHeading, m, Merger(form, document), parts);
    ASSERT_EQ(parts.size(), 4u) << "three lines and one blank line after";
    EXPECT_EQ(parts[0].rect.top, 100 + 2 * lh) << "two lines before";
    EXPECT_EQ(parts[1].rect.top, parts[0].rect.top) << "same line number, same row";
    // Justification is 0 for left and 2 for right here; the footing test below shows 1 for centre.
    EXPECT_EQ(parts[0].justify, 0);
    EXPECT_EQ(parts[1].justify, 2);
    EXPECT_EQ(parts[2].text, "Second");
    EXPECT_EQ(parts[2].rect.top, parts[0].rect.bottom);
    // A blank line is a real part holding five spaces, so it takes up height like a line with
    // text.
    EXPECT_EQ(parts[3].text, "     ");
    EXPECT_EQ(parts[3].rect.top, parts[2].rect.bottom);
    EXPECT_EQ(bottom, parts[3].rect.bottom);

    FormTextBlock empty;
    empty.linesBefore = 3;
    empty.linesAfter = 2;
    // With no text lines the starting edge comes back unchanged, although three lines before and
    // two after were asked for. The vector still holds the four parts of the earlier call, because
    // placing never clears it.
    EXPECT_EQ(PlacePageText(empty, 100, kPageHeading, m, Merger(form, document), parts), 100);
    EXPECT_EQ(parts.size(), 4u) << "a block without lines adds no blank lines";
}

TEST(KldPageText, FootingGrowsUpwardsInItsOwnOrder) {
    FakeDocument document;
    AKcfForm form;
    Load(form, {ValueLine(1301, "1"), ValueLine(1302, "1"), TableLine(1310, 2), TextRow(1, "CENTER", "First"),
                TextRow(2, "LEFT", "Second")});
    const PageTextMetrics m = Metrics();
    const int lh = PageLineHeight(m);
    std::vector<TitlePartPlan> parts(1);  // a heading line placed before
    // For a footing the start is the bottom edge, 900, and the result is the top edge reached.
    // Going upwards from there come the one line after, "Second", "First" and then the blank line
    // before.
    const int top = PlacePageText(form.pageFooting, 900, kPageFooting, m, Merger(form, document), parts);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_TRUE(parts[0].text.empty()) << "footing parts go after what was there";
    const TitlePartPlan* first = nullptr;
    const TitlePartPlan* second = nullptr;
    // The parts are looked up by text because the footing's order in the vector is itself under
    // test further down. The pointers stay valid because nothing is added to the vector after
    // this.
    for (const auto& p : parts) {
        if (p.text == "First") first = &p;
        if (p.text == "Second") second = &p;
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->rect.bottom, 900 - lh) << "one line after the footing";
    EXPECT_EQ(first->rect.bottom, second->rect.top) << "line 1 stands above line 2";
    EXPECT_EQ(first->justify, 1);
    EXPECT_EQ(parts[1].text, "     ") << "the blank line before, placed last, comes first";
    EXPECT_EQ(parts[1].rect.bottom, first->rect.top);
    EXPECT_EQ(top, parts[1].rect.top);
}

TEST(KldPageText, ColumnPositionTimeWidthAndScaleBelowOne) {
    FakeDocument document;
    AKcfForm form;
    const PageTextMetrics m = Metrics();
    // The integer division has to stay as it is: 245760 / 1000 gives 245, times 0.71 is 173.95,
    // cut to 173. Dividing in floating point would give 174.49 and so 174, and the rectangles
    // expected below are computed with the truncated value.
    const int cx = static_cast<int>(0.71 * (245760 / 1000));
    FormTextLine plain, atColumn, withTime;
    plain.text = "ABCD";
    atColumn.text = "ABCD";
    atColumn.position = 10;
    withTime.text = "&TIME";
    TitlePartPlan a, b, t;
    SetUpTitlePart(a, plain, 0, kPageHeading, m, Merger(form, document));
    SetUpTitlePart(b, atColumn, 0, kPageHeading, m, Merger(form, document));
    SetUpTitlePart(t, withTime, 0, kPageHeading, m, Merger(form, document));
    EXPECT_EQ(a.rect.left, 0);
    // In numbers, 16 * 10 * 10 / 173 is 9 after truncation.
    EXPECT_EQ(b.rect.left, 16 * kCharWidth * 10 / cx) << "ten character widths";
    // A column position moves the part sideways but does not change its width.
    EXPECT_EQ(b.rect.right - b.rect.left, a.rect.right - a.rect.left);
    const int c = kCharWidth, w = kCharWidth * static_cast<int>(std::string("<<Time>>").size());
    // The text is measured after merging, so "<<Time>>" counts with its 8 characters, 80 units.
    // With one character of margin and the five extra that makes 140 units, and 16 * 140 / 173
    // gives 12.
    EXPECT_EQ(t.rect.right, 16 * (c + w + 5 * c) / cx) << "five characters wider";
    EXPECT_TRUE(t.merge.hasTime);

    // An assistant rectangle taller and wider than the work area: scale 1.
    const PageTextMetrics small = Metrics({500, 500});
    // The integer ratio 500 / 1000 is 0 and could not serve as a divisor, so measurements are just
    // multiplied by 16 in this case: 16 * 200 = 3200 for the line height.
    EXPECT_EQ(PageLineHeight(small), kTextHeight * 16);
    TitlePartPlan s;
    // The merge function may be null for text without variables. The return value is the part's
    // height, and the right edge checked next is 16 * (10 + 40) = 800, one character of margin
    // added to the four of "ABCD".
    EXPECT_EQ(SetUpTitlePart(s, plain, 0, kPageHeading, small, nullptr), 16 * kTextHeight);
    EXPECT_EQ(s.rect.right, 16 * (kCharWidth + 4 * kCharWidth));
}

// --- the detail line ---

DetailArrangement Across(bool headings) {
    // A page 10000 wide and 4000 high with an 80-unit grid, filled from left to right. Tests that
    // stack fields downwards start from this and set the down flag and their own limits.
    DetailArrangement a;
    a.withHeadings = headings;
    a.area = {0, 0, 10000, 4000};
    a.xLimit = 10000;
    a.yLimit = 4000;
    a.charWidth = 100;
    a.gridX = a.gridY = 80;
    a.pageWidth = 10000;
    return a;
}

TEST(KldDetailLine, AcrossStacksAndNewLines) {
    {  // five columns that fit: one row
        // Each field is given as indent, width and height. Five of 1600 with an indent of one
        // 100-unit character need 8500 of the 10000, which leaves enough room for snapping each
        // left edge to the grid.
        const std::vector<DetailField> f(5, DetailField{1, 1600, 320});
        const DetailPlacement p = PlaceDetailFields(f, Across(true));
        ASSERT_EQ(p.placed, 5u);
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_EQ(p.objects[i].top, p.objects[0].top);
            EXPECT_GE(p.objects[i].left, p.objects[i - 1].right + 100) << "the column's indent apart";
        }
        EXPECT_EQ(p.pagesAdded, 0);
    }
    {  // down: the second stack 20 points right of the widest object
        DetailArrangement a = Across(false);
        a.down = true;
        a.yLimit = 2000;
        a.xLimit = 20000;
        const std::vector<DetailField> f{{0, 2000, 320}, {0, 3000, 320}, {0, 1000, 320}, {0, 1000, 320}};
        const DetailPlacement p = PlaceDetailFields(f, a);
        ASSERT_EQ(p.placed, 4u);
        EXPECT_EQ(p.objects[1].top, SnapTo(320 + kLineGap, 80));
        EXPECT_EQ(p.objects[2].left, SnapTo(3000 + kStackGap, 80));
        EXPECT_EQ(p.objects[2].top, 0);
        EXPECT_EQ(p.objects[3].top, p.objects[1].top);
    }
    {  // across without headings: a new line 3 points below, indented
        // Two fields of 6000 cannot share a line of 10000, so the second one has to go somewhere
        // else. This block and the next use the same fields and differ only in whether there are
        // headings.
        const std::vector<DetailField> f{{0, 6000, 320}, {0, 6000, 320}};
        const DetailPlacement p = PlaceDetailFields(f, Across(false));
        ASSERT_EQ(p.placed, 2u);
        EXPECT_EQ(p.objects[1].top, SnapTo(320 + kLineGap, 80));
        EXPECT_EQ(p.objects[1].left, SnapTo(kNewLineIndent, 80));
    }
    {  // across with headings: the layout widens by a page instead
        const std::vector<DetailField> f{{0, 6000, 320}, {0, 6000, 320}};
        const DetailPlacement p = PlaceDetailFields(f, Across(true));
        ASSERT_EQ(p.placed, 2u);
        // Headings share one top edge and take their left and right from the field beneath. A
        // field wrapped to a second line would put its heading over another one, so the field
        // moves to the start of the next page width instead.
        EXPECT_EQ(p.pagesAdded, 1);
        EXPECT_EQ(p.objects[1].left, 10000);
        EXPECT_EQ(p.objects[1].top, 0);
    }
}

TEST(KldDetailLine, FiveColumnsAcrossWithTheirHeadings) {
    FakeDocument document;
    AKcfForm form;
    // The two DEFAULT entries fall on the first and fifth columns, which are both CHAR, so right
    // alignment is expected there even though the columns hold text.
    const char* aligns[] = {"DEFAULT", "LEFT", "CENTER", "RIGHT", "DEFAULT"};
    std::vector<ColumnSample> columns;
    for (int i = 0; i < 5; ++i) {
        ColumnSample c = Column(i % 2 ? "NUMERIC" : "CHAR", "", "", i + 1);
        static const char* headings[] = {"H1", "H2", "H3", "H4", "H5"};
        c.heading = headings[i];
        c.headingAlign = aligns[i];
        c.width = 8;
        c.indent = 1;
        columns.push_back(c);
    }
    Load(form, ColumnTable(columns));
    ConvertForm(form, document, nullptr);
    ASSERT_EQ(form.reportFields.size(), 5u);
    // The 100 is the width of a character and the 320 the height of a field. A column of width 8
    // becomes (8 + 1) * 100 = 900 wide, so five of them with their indents still fit on one line.
    const std::vector<DetailField> fields = DetailFieldsOf(form.reportFields, 100, 320);
    const DetailPlacement p = PlaceDetailFields(fields, Across(true));
    ASSERT_EQ(p.placed, 5u);
    const std::vector<HeadingPlan> h = PlanColumnHeadings(form.reportFields, p, 640, 400);
    ASSERT_EQ(h.size(), 5u);
    const int wanted[] = {0x40, 0, 0x20, 0x40, 0x40};  // "DEFAULT" is the host's right
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(h[i].text, "H" + std::to_string(i + 1));
        EXPECT_EQ(h[i].alignment, wanted[i]) << i;
        EXPECT_EQ(h[i].rect.left, p.objects[i].left);
        EXPECT_EQ(h[i].rect.right, p.objects[i].right);
        EXPECT_EQ(h[i].rect.top, 640);
        EXPECT_EQ(p.objects[i].right - p.objects[i].left, 900) << "eight characters and one for room";
    }
}

TEST(KldDetailLine, FieldsThatFitNowhereAreLeftOut) {
    // Wider than a whole line, taller than a whole stack: placing stops
    // there rather than starting fresh lines for ever.
    const std::vector<DetailField> wide{{0, 1000, 320}, {0, 20000, 320}, {0, 1000, 320}};
    // The third field would fit, but placing ends at the first one that cannot. The count thus
    // always stands for the leading fields of the list, and the objects of a plan line up with the
    // fields by index.
    EXPECT_EQ(PlaceDetailFields(wide, Across(false)).placed, 1u);
    DetailArrangement down = Across(false);
    down.down = true;
    const std::vector<DetailField> tall{{0, 1000, 320}, {0, 1000, 5000}};
    EXPECT_EQ(PlaceDetailFields(tall, down).placed, 1u);
    const std::vector<DetailField> below{{0, 1000, 5000}};
    // Here the very first field is taller than the 4000 limit, so zero placed fields is a valid
    // result that a caller has to expect.
    EXPECT_EQ(PlaceDetailFields(below, Across(true)).placed, 0u);
    // The bottom is 100 + 400 plus the empty lines of 300 each, their number being the option less
    // one: 2 gives 800. An option of 0 must not count as minus one line, so the next check expects
    // 500.
    EXPECT_EQ(DetailBodyBottom(100, 400, 2, 300), 800) << "option 1501 of 2: one empty line under a record";
    EXPECT_EQ(DetailBodyBottom(100, 400, 0, 300), 500);
}

// --- breaks and summaries ---

TEST(KldBands, BreaksAsterisksAndFinalSummaryLine) {
    FakeDocument document;
    AKcfForm form;
    // The usages set up two break levels, the outer one by STATE. The X after BREAK2 keeps CITY as
    // a grouping level but hides its value, which the showsValue checks below depend on.
    Load(form, ColumnTable({Column("CHAR", "STATE", "BREAK1", 1), Column("CHAR", "CITY", "BREAK2X", 2),
                            Column("CHAR", "NAME", "", 3), Column("NUMERIC", "PAY", "SUM", 4, "D2")}));
    // These option and text rows are loaded into the same form on top of its columns, before the
    // conversion, so that the plan sees both.
    Load(form, {ValueLine(1502, "YES"), ValueLine(1503, "YES"), ValueLine(1402, "2"), TableLine(1410, 2),
                TextRow(1, "LEFT", "Grand"), TextRow(2, "LEFT", "total")});
    const FormConversion c = ConvertForm(form, document, nullptr);
    ASSERT_EQ(c.groupColumns.size(), 2u);
    const RECT detail{0, 200, 1000, 600}, group{0, 120, 1000, 190}, summary{0, 620, 1000, 700};
    // The detail and summary rectangles are passed by pointer because a report may have no such
    // part, as with the null arguments at the end of this test. The group rectangle is required.
    const BandsPlan plan = PlanBands(form, c, &detail, group, &summary);
    ASSERT_EQ(plan.bands.size(), 5u) << "leading and trailing per level, and the grand summary";
    // Bands come in pairs from the outermost level inwards, leading before trailing, so level n
    // starts at index 2 * (n - 1). The grand summary follows the last pair.
    const BandPlan& lead1 = plan.bands[0];
    const BandPlan& trail1 = plan.bands[1];
    const BandPlan& lead2 = plan.bands[2];
    const BandPlan& trail2 = plan.bands[3];
    EXPECT_EQ(lead1.flags, kBandSubSummary | kBandAbove);
    EXPECT_TRUE(lead1.showsValue);
    EXPECT_FALSE(lead2.showsValue) << "BREAK2X groups without its value";
    EXPECT_EQ(trail1.flags, kBandSubSummary | kBandBelow | kBandTrailing);
    ASSERT_EQ(trail1.text.size(), 1u);
    ASSERT_EQ(trail2.text.size(), 1u);
    EXPECT_EQ(trail1.text[0].text.Text(), "**") << "outer level";
    EXPECT_EQ(trail2.text[0].text.Text(), "*") << "innermost level";
    EXPECT_EQ(trail2.text[0].position, kTextRight);
    EXPECT_EQ(plan.LargestGroupIndex(), 2);
    const BandPlan& grand = plan.bands[4];
    // Just the low byte is compared, since a band may carry further bits above it, as the value
    // 0x142 at the end of this test does.
    EXPECT_EQ(grand.flags & 0xFF, kBandGrandSummary | kBandTrailing);
    EXPECT_EQ(grand.text.size(), 2u);
    EXPECT_EQ(SummaryLineOf(grand), 2) << "the totals on the final text's second line";

    AKcfForm plain;  // BREAK1 with a SUM, no footing text or marks: the total below the break
    Load(plain, ColumnTable({Column("CHAR", "STATE", "BREAK1", 1), Column("NUMERIC", "PAY", "SUM", 2)}));
    const FormConversion pc = ConvertForm(plain, document, nullptr);
    // A summary rectangle alone does not create a grand summary: this form has no final text, so
    // the plan holds just the leading and trailing bands of its single level.
    const BandsPlan pp = PlanBands(plain, pc, &detail, group, &summary);
    ASSERT_EQ(pp.bands.size(), 2u);
    EXPECT_TRUE(pp.bands[1].text.empty());
    EXPECT_EQ(SummaryLineOf(pp.bands[1]), 1);
    const BandsPlan none = PlanBands(plain, pc, nullptr, group, nullptr);
    EXPECT_EQ(none.bands[0].flags, 0x142) << "without a detail part the last grouping band trails";
}

TEST(KldBands, BadFormsGiveFewerBandsNeverACrash) {
    FakeDocument document;
    const RECT detail{0, 200, 1000, 600}, group{0, 120, 1000, 190}, summary{0, 620, 1000, 700};
    AKcfForm nine;  // nine break levels
    std::vector<ColumnSample> columns;
    static const char* usages[] = {"BREAK1", "BREAK2", "BREAK3", "BREAK4", "BREAK5", "BREAK6", "BREAK7", "BREAK8",
                                   "BREAK9"};
    for (int i = 0; i < 9; ++i) columns.push_back(Column("CHAR", "B", usages[i], i + 1));
    columns.push_back(Column("NUMERIC", "PAY", "SUM", 10));
    Load(nine, ColumnTable(columns));
    Load(nine, {ValueLine(1503, "YES")});
    const FormConversion c = ConvertForm(nine, document, nullptr);
    const BandsPlan plan = PlanBands(nine, c, &detail, group, &summary);
    // How many of the nine levels survive the conversion is left open here. The test ties the
    // bands to the converted group columns, two for each, so it holds for whatever limit the
    // conversion applies.
    EXPECT_EQ(plan.bands.size(), 2 * c.groupColumns.size());
    for (const BandPlan& b : plan.bands)
        if (b.flags & kBandTrailing) {
            ASSERT_FALSE(b.text.empty());
            // A level has one asterisk more than the number of levels inside it. With two levels
            // the outer gets 2 - 1 + 1 = 2 and the inner 2 - 2 + 1 = 1, as in the test above.
            EXPECT_EQ(static_cast<int>(b.text[0].text.Length()), plan.LargestGroupIndex() - b.groupIndex + 1);
        }

    AKcfForm empty;  // no columns at all
    // Nothing was loaded into this form. Conversion, band planning and detail placement must each
    // accept it and give empty results, even when all the rectangles are supplied.
    const FormConversion e = ConvertForm(empty, document, nullptr);
    EXPECT_TRUE(PlanBands(empty, e, &detail, group, &summary).bands.empty());
    EXPECT_EQ(PlaceDetailFields(DetailFieldsOf(empty.reportFields, 100, 320), Across(true)).placed, 0u);
}

// --- crosstab axes ---

TEST(KldCrossAxes, SlotsPairingAndTotals) {
    // The vector gets its full size at once because the pointers collected below point into it;
    // growing it later would leave them dangling.
    std::vector<FormColumn> columns(6);
    std::vector<FormColumn*> pointers;
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].number = static_cast<int>(i + 1);
        pointers.push_back(&columns[i]);
    }
    // The arguments are the axis's own field ids with their columns, then the value ids with
    // theirs, then the totals flag. The values take slot 0, so column 3 comes before the axis's
    // own column 2 although it was passed later.
    const AxisPlan one = PlanCrossAxis({0x10002}, {pointers[1]}, {0x10003}, {pointers[2]}, false);
    ASSERT_EQ(one.Count(), 2);
    EXPECT_TRUE(one.hasValues);
    EXPECT_TRUE(one.slots[0][0].value);
    EXPECT_EQ(one.slots[0][0].column, pointers[2]);
    EXPECT_EQ(one.slots[1][0].column, pointers[1]);

    const std::vector<uint32_t> six{1, 2, 3, 4, 5, 6};
    // Each id is paired with the column at the same index, so both lists must be cut at the same
    // point; otherwise a field would get its neighbour's heading and format.
    const AxisPlan rows = PlanCrossAxis(six, pointers, {}, {}, true);
    ASSERT_EQ(rows.Count(), kAxisOwnSlots) << "more than four grouping columns: the first four";
    for (int i = 0; i < rows.Count(); ++i) {
        EXPECT_EQ(rows.slots[i][0].fieldId, six[i]);
        EXPECT_EQ(rows.slots[i][0].column, pointers[i]) << "each field with the column of its position";
        EXPECT_TRUE(rows.slots[i][0].total);
    }
    EXPECT_FALSE(rows.hasValues);
}

// --- the part list, from the bundle's tables ---

class KldReportPlan : public formattest::FormatFixture {
protected:
    struct TableField {
        const char* name;
        uint32_t type;
    };
    // Table 1 holds NAME (text), PAY (number) and HIRED (date), or `fields`.
    void GiveTableFields(std::vector<TableField> fields = {{"NAME", kValueText}, {"PAY", kValueNumber},
                                                          {"HIRED", kValueDate}}) {
        TableRecord* t = schema::DocGetTable(doc_, 1);
        ASSERT_NE(t, nullptr);
        const auto n = static_cast<uint32_t>(fields.size());
        // The fixture's own field array is released before the pointer is replaced, and the new
        // one comes from the matching allocator, so whoever frees the table later can do so in the
        // usual way.
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * n)));
        // Members not set below have to read as zero. The cast to a void pointer keeps the
        // compiler from warning about clearing a class type as raw bytes.
        std::memset(static_cast<void*>(t->fields), 0, sizeof(FieldRecord) * n);
        t->fieldCount = static_cast<uint16_t>(n);
        for (uint32_t i = 0; i < n; ++i) {
            std::strcpy(t->fields[i].name, fields[i].name);
            t->fields[i].dataType = fields[i].type;
            t->fields[i].storageSize = fields[i].type == kValueText ? 40 : 8;
            // Engine field numbers follow the array index and start at zero, unlike the column
            // numbers of a form, which start at one.
            t->fields[i].engineFieldNumber = static_cast<uint32_t>(i);
        }
    }
};

TEST_F(KldReportPlan, MergeFieldsOfTheDocumentWithTheirColumnsFormats) {
    GiveTableFields();
    KldDocumentServices services(doc_, Settings(), "EN");
    AKcfForm form;
    Load(form, ColumnTable({Column("CHAR", "NAME", "", 1), Column("NUMERIC", "PAY", "", 2, "D2"),
                            Column("DATE", "HIRED", "", 3, "TDMA/")}));
    ConvertForm(form, services, nullptr);
    FormString text = "&3 &SUM2 &COUNT2 &9";
    const MergeTextResult r = FormTextToMergeText(text, kKeywords, form, services);
    ASSERT_EQ(r.placeholders.size(), 3u) << text.Text();
    // The first ampersand found must be the one in "&9", the last two characters of the text,
    // which proves that the three variables before it were all replaced.
    EXPECT_EQ(text.Text().find("&"), text.Text().size() - 2) << "only the missing column stays: " << text.Text();
    // Asking for the total over PAY with these arguments must lead to the field that the merged
    // text already names. If merging had made a separate summary under another name, the search
    // that follows would fail.
    const uint32_t total = schemaops::CalcFindOrCreateSummary(doc_, Settings(), kSummaryTotal,
                                                              static_cast<uint32_t>(form.columns[1]->fieldId), 0);
    ASSERT_NE(total, 0u);
    EXPECT_NE(text.Text().find(std::string("<<") + schema::FldGetById(doc_, total)->name + ">>"), std::string::npos)
        << "the total over PAY is the one field the text names: " << text.Text();
    // One format comes back for each placeholder, in the same order: the date, the total and the
    // count. A placeholder without a format keeps its place with a 0, so the indexes stay aligned.
    const std::vector<uint16_t> formats = MergeFieldFormats(doc_, r.placeholders);
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_NE(formats[0], 0) << "the date column's format";
    EXPECT_EQ(formats[1], FmtIdFromEditCode(doc_, *form.columns[1])) << "the total takes PAY's D2";
    EXPECT_NE(formats[1], 0);
    EXPECT_NE(formats[1], formats[0]);
    EXPECT_EQ(formats[2], 0) << "a count has no format";
}

TEST_F(KldReportPlan, BundleTablesReadAndStopAtTheirEnd) {
    FormPartVariant v;
    ASSERT_TRUE(ReadFormPartVariant(kReportPartTable, kReportPartType, 3, v));
    EXPECT_EQ(v.rect.right, 1000);
    ASSERT_NE(v.Find(kPartGroup), nullptr);
    ASSERT_NE(v.Find(kPartBreakSummary), nullptr);
    // A part that the variant does not list gives null, and planning relies on that to tell a
    // break report from a grouped one.
    EXPECT_EQ(v.Find(kPartGroupedSummary), nullptr);
    EXPECT_FALSE(ReadFormPartVariant(kReportPartTable, kReportPartType, 9, v)) << "no such variant";
    EXPECT_FALSE(ReadFormPartVariant(4242, kReportPartType, 1, v)) << "no such table";
    ASSERT_TRUE(ReadFormPartVariant(kCrosstabPartTable, kCrosstabPartType, 1, v));
    for (int id : {kPartCrossRows, kPartCrossColumns, kPartCrossValues}) EXPECT_NE(v.Find(id), nullptr) << id;
    std::vector<int32_t> styles;
    ASSERT_TRUE(ReadFormStyleVariant(kReportStyleTable, kStyleTableType, kReportStyleVariant, styles));
    // The count is exact because plans pick styles by index from this list, such as 7 to 10 for
    // the group part below. A style added to or removed from the bundle's table has to be matched
    // here.
    EXPECT_EQ(styles.size(), 31u) << "every style reference a report part names";
    EXPECT_FALSE(ReadFormStyleVariant(kReportStyleTable, kStyleTableType, 7, styles));
}

// Keeps the order of the plan, so the comparisons below check the sequence of the parts as well as
// which ones were chosen.
std::vector<int> PartIds(const ReportPlan& plan) {
    std::vector<int> ids;
    for (const auto& p : plan.parts) ids.push_back(p.id);
    return ids;
}

TEST_F(KldReportPlan, PartsChosenFromTheForm) {
    KldDocumentServices services(doc_, Settings(), "EN");
    std::vector<int32_t> styles;
    ASSERT_TRUE(ReadFormStyleVariant(kReportStyleTable, kStyleTableType, kReportStyleVariant, styles));
    const PageTextMetrics m = Metrics();
    // Runs the chain for one form: the conversion determines the report kind, the kind selects the
    // variant of the part table, and the plan is built from that variant. The cases below give
    // kind 1 for plain columns, 3 for a break and 5 for grouping.
    const auto plan = [&](AKcfForm& form, ReportPlan& out) {
        const FormConversion c = ConvertForm(form, services, nullptr);
        FormPartVariant v;
        // An EXPECT is needed in this lambda, because a fatal assertion returns without a value
        // and this function has to return a bool.
        EXPECT_TRUE(ReadFormPartVariant(kReportPartTable, kReportPartType, c.reportKind, v)) << c.reportKind;
        const auto merge = [&](FormString& t) { return FormTextToMergeText(t, kKeywords, form, services); };
        return PlanReport(form, c, v, styles, m, merge, out);
    };
    {
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "A", "", 1), Column("CHAR", "B", "", 2)}));
        ReportPlan p;
        ASSERT_TRUE(plan(form, p));
        EXPECT_EQ(p.reportKind, 1);
        EXPECT_EQ(PartIds(p), (std::vector<int>{kPartDetail, kPartPageNumber, kPartDate}));
        EXPECT_FALSE(p.Find(kPartPageNumber)->mayResizeFooting) << "the date part sizes the footing";
    }
    {
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "A", "", 1)}));
        Load(form, {ValueLine(1203, "0"), TableLine(1210, 1), TextRow(1, "CENTER", "Staff list"),
                    TableLine(1310, 1), TextRow(1, "LEFT", "&DATE  Page &PAGE")});
        ReportPlan p;
        ASSERT_TRUE(plan(form, p));
        EXPECT_EQ(PartIds(p), std::vector<int>{kPartDetail}) << "the footing shows date and page itself";
        ASSERT_EQ(p.titles.size(), 2u);
        // The detail part has to lie between the heading's bottom and the footing's top, so page
        // text of any height pushes it inwards rather than overlapping it.
        const RECT& d = p.Find(kPartDetail)->rect;
        EXPECT_EQ(p.headingBottom, p.titles[0].rect.bottom);
        EXPECT_GE(d.top, p.headingBottom);
        EXPECT_LE(d.bottom, p.footingTop);
    }
    {
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "STATE", "BREAK1", 1), Column("NUMERIC", "PAY", "SUM", 2)}));
        ReportPlan p;
        ASSERT_TRUE(plan(form, p));
        EXPECT_EQ(p.reportKind, 3);
        EXPECT_EQ(PartIds(p), (std::vector<int>{kPartDetail, kPartGroup, kPartBreakSummary, kPartPageNumber,
                                                kPartDate}));
        // The part carries the style values already looked up, in the order its table entry names
        // them, which is why 7 comes after 10.
        EXPECT_EQ(p.Find(kPartGroup)->styles, (std::vector<int32_t>{styles[8], styles[9], styles[10], styles[7]}));
    }
    {
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "REGION", "GROUP", 1), Column("NUMERIC", "PAY", "SUM", 2)}));
        ReportPlan p;
        ASSERT_TRUE(plan(form, p));
        EXPECT_EQ(p.reportKind, 5);
        // A grouped report prints one line per group, so its plan has no detail part. Bands for
        // such a form are planned with a null detail rectangle.
        EXPECT_EQ(PartIds(p), (std::vector<int>{kPartGroup, kPartGroupedSummary, kPartPageNumber, kPartDate}));
    }
    {  // a variant without the detail part's entry: the plan fails, never reads past the table
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "A", "", 1)}));
        const FormConversion c = ConvertForm(form, services, nullptr);
        FormPartVariant v;
        // The form converts to kind 1, as in the first case, but is deliberately given the variant
        // of kind 5, which does not list the detail part that a plain report needs.
        ASSERT_TRUE(ReadFormPartVariant(kReportPartTable, kReportPartType, 5, v));
        ReportPlan p;
        EXPECT_FALSE(PlanReport(form, c, v, styles, m, nullptr, p));
    }
}

TEST_F(KldReportPlan, CrosstabDefinitionFromTheFormsColumns) {
    GiveTableFields();
    KldDocumentServices services(doc_, Settings(), "EN");
    AKcfForm form;
    Load(form, ColumnTable({Column("CHAR", "NAME", "GROUP", 1), Column("DATE", "HIRED", "ACROSS", 2, "TDMA/"),
                            Column("NUMERIC", "PAY", "SUM", 3, "D2")}));
    Load(form, {ValueLine(1506, "YES")});
    const FormConversion c = ConvertForm(form, services, nullptr);
    ASSERT_TRUE(c.crosstab);
    const CrosstabAxes axes = CrosstabAxesOf(form, c);
    ASSERT_EQ(axes.rows.Count(), 1);
    ASSERT_EQ(axes.columns.Count(), 2) << "the values, then the across field";
    EXPECT_TRUE(axes.totals);
    grid::InstallDocumentFieldServices(doc_, Settings());  // as the program has the grids ask its document
    const std::unique_ptr<grid::GridSpec> definition = MakeFormCrossSpec(doc_, axes);
    // The services are global and refer to this test's document, so they are cleared as soon as
    // the definition is built and before any assertion could leave the test.
    grid::InstallDocumentFieldServices(nullptr, nullptr);
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->IsCrosstab());
    // Every heading over a field carries its column's format: the date of
    // the across column, D2 of the value.
    std::map<uint32_t, uint16_t> formats;
    std::map<uint32_t, std::string> titles;
    // The first part is the axis across and the second the axis down. Walking both gathers formats
    // and titles by field id, whichever level an item stands on.
    for (grid::GridPart* part : {definition->first, definition->second}) {
        auto* axis = dynamic_cast<grid::CrosstabAxis*>(part);
        ASSERT_NE(axis, nullptr);
        for (int level = 0; level < axis->LevelCount(); ++level)
            for (grid::GridItem* item : axis->Level(level)->items)
                if (item && item->GetFieldId()) {
                    // A value's heading shows its summary field over the value's own.
                    const auto* h = dynamic_cast<grid::CrosstabHeading*>(item);
                    // A value's heading refers to a summary field created for the crosstab, so its
                    // format would be filed under an id the form does not know. Using the base
                    // field instead lets the checks below look it up by the id of PAY.
                    const uint32_t key = h && (h->flags & grid::kItemSummaryValue) ? h->baseField : item->GetFieldId();
                    if (item->headingFormat) formats[key] = item->headingFormat->displayFormat;
                    // The title is reached through two pointers and either may be null, so both
                    // are tested before the text is read.
                    const auto* title = item->GetTitle();
                    if (title && *title) titles[key] = **title;
                }
    }
    const uint32_t hired = static_cast<uint32_t>(form.columns[1]->fieldId);
    const uint32_t pay = c.summaries.fieldData.at(0).fieldId;
    EXPECT_EQ(formats[hired], FmtIdFromEditCode(doc_, *form.columns[1]));
    // Looking up a missing key in the map yields 0, so without this check two absent formats would
    // pass the comparison above as equal.
    EXPECT_NE(formats[hired], 0);
    EXPECT_EQ(formats[pay], FmtIdFromEditCode(doc_, *c.summaries.columns.at(0))) << "D2 cells";
    EXPECT_NE(formats[pay], formats[hired]);
    EXPECT_EQ(titles[hired], "HIRED") << "the form's headings title the axes";
    EXPECT_EQ(titles[pay], "PAY");
    EXPECT_EQ(titles[static_cast<uint32_t>(form.columns[0]->fieldId)], "NAME");
    const auto* rows = dynamic_cast<grid::CrosstabAxis*>(definition->second);
    EXPECT_EQ(rows->LevelCount(), 1);
    ASSERT_EQ(rows->Level(0)->items.size(), 2u) << "the grouping field and its total";
}

// The value tables a crosstab's cells are read from: break fields down
// (outermost first) then across, the values with their summary kinds, the
// totals with flag 1506; no tables for a value no table can hold.
TEST_F(KldReportPlan, CrosstabCellTablesFollowTheAxes) {
    GiveTableFields({{"REGION", kValueText}, {"NAME", kValueText}, {"HIRED", kValueDate}, {"PAY", kValueNumber}});
    KldDocumentServices services(doc_, Settings(), "EN");
    grid::InstallDocumentFieldServices(doc_, Settings());
    // For each usage the table gives whether totals are requested, whether tables can be made and
    // the summary code expected. The code of the STDEV row is never compared, because that case
    // ends once the refusal is confirmed.
    const struct {
        const char* usage;
        bool totals;
        bool made;
        uint16_t code;
    } cases[] = {{"SUM", true, true, summaries::kSumTotal},
                 {"AVERAGE", false, true, summaries::kSumAverage},
                 {"MINIMUM", false, true, summaries::kSumMinimum},
                 {"COUNT", true, true, summaries::kSumCount},
                 {"STDEV", false, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.usage);
        AKcfForm form;
        Load(form, ColumnTable({Column("CHAR", "REGION", "GROUP", 1), Column("CHAR", "NAME", "GROUP", 2),
                                Column("DATE", "HIRED", "ACROSS", 3), Column("NUMERIC", "PAY", k.usage, 4)}));
        if (k.totals) Load(form, {ValueLine(1506, "YES")});
        const FormConversion c = ConvertForm(form, services, nullptr);
        ASSERT_TRUE(c.crosstab);
        const std::unique_ptr<grid::GridSpec> definition = MakeFormCrossSpec(doc_, CrosstabAxesOf(form, c));
        ASSERT_NE(definition, nullptr);
        // Each case gets its own empty maps, so finding them empty after a refusal shows that the
        // failed call left nothing half built behind.
        summaries::SummaryMaps maps;
        CrosstabCellTables tables;
        ASSERT_EQ(CrosstabMakeCellTables(*definition, &maps, &tables), k.made);
        if (!k.made) {
            EXPECT_TRUE(maps.maps.empty()) << "nothing added";
            continue;
        }
        const auto id = [&](int column) { return static_cast<uint32_t>(form.columns[static_cast<size_t>(column)]->fieldId); };
        // The key order decides how the cells are grouped: REGION, then NAME within it, then the
        // across field HIRED last.
        EXPECT_EQ(tables.cells->keyFields, (std::vector<uint32_t>{id(0), id(1), id(2)}));
        EXPECT_EQ(tables.cells->valueFields, std::vector<uint32_t>{id(3)});
        EXPECT_EQ(tables.cells->codes, std::vector<uint16_t>{k.code});
        EXPECT_FALSE(tables.cells->rollsUp);
        ASSERT_EQ(tables.rowTotals != nullptr, k.totals);
        if (!k.totals) continue;
        // Each total table leaves out the axis it sums over: row totals drop HIRED, column totals
        // drop REGION and NAME, and the grand total has no key fields. These tables roll up,
        // whereas the cells themselves do not.
        EXPECT_EQ(tables.rowTotals->keyFields, (std::vector<uint32_t>{id(0), id(1)}));
        EXPECT_EQ(tables.columnTotals->keyFields, std::vector<uint32_t>{id(2)});
        EXPECT_TRUE(tables.grandTotals->keyFields.empty());
        EXPECT_TRUE(tables.rowTotals->rollsUp && tables.columnTotals->rollsUp && tables.grandTotals->rollsUp);
    }
    // A worksheet has no axes to read cells by.
    summaries::SummaryMaps maps;
    CrosstabCellTables tables;
    grid::GridSpec sheet;
    EXPECT_FALSE(CrosstabMakeCellTables(sheet, &maps, &tables));
    grid::InstallDocumentFieldServices(nullptr, nullptr);
}

}  // namespace
