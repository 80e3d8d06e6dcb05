// The form model and its reader over sample files written from the file's
// column layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "form_model.h"
#include "form_sort.h"
#include "form_samples.h"
#include "strip_down_form.h"

namespace {

using namespace kldform;
using namespace kldform_samples;

// Ends each record with a line feed, the last one included, so a record that must stay
// unterminated has to be appended outside this call, as the 1506 value is in EveryRecordKind.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// Feeds the text through the stream form of Load. A form may be loaded more than once, and
// UnreadableFilesAndLongLines depends on what the first load left behind.
void LoadText(AKcfForm& form, const std::string& text) {
    std::istringstream in(text);
    form.Load(in);
}

TEST(FormReader, EveryRecordKind) {
    // The initializers follow the member order of ColumnSample: type, heading, usage, indent,
    // width, edit code, sequence, the two alignments, flag and definition. Inserting a member
    // there shifts these values silently wherever the types still fit.
    ColumnSample name{"CHAR", "LAST_NAME", "BREAK1", 0, 15, "", 2, "LEFT", "DEFAULT", "YES", ""};
    ColumnSample pay{"NUMERIC", "PAY", "SUM", 2, 9, "D2", 1, "CENTER", "RIGHT", "Yes", "&1 * 2"};
    const std::string text = Lines({
        "H KLD FORM 4.1",
        "* a comment V 1501 001 9",
        TableLine(1110, 2, 11), ColumnRow(name), ColumnRow(pay),
        TableLine(1180, 1, 5), CalcRow(7, 8, "K", "YES", "&2 + 1"),
        TableLine(1210, 5, 3),
        TextRow(1, "APPEND", "first"),    // APPEND as a block's first row: a line of its own
        TextRow(1, "APPEND", "  more"),   // later rows extend it, keeping their blanks
        "R 0002 LEFT",                    // shorter than 15: nothing
        "R               ",               // blank from column 3: nothing
        TextRow(3, "CENTER", "Title   "),
        TableLine(1310, 1, 3), TextRow(1, "DEFAULT", "page"),
        ValueLine(1201, "2"), ValueLine(1202, " 3 "),
        ValueLine(1402, "NONE"), ValueLine(1513, "COLUMNS"), ValueLine(1511, "12abc"),
        ValueLine(1502, "YES   "), ValueLine(1503, "Yes"), ValueLine(1514, "YES"),
        ValueLine(1501, "77", 40),        // a length past the text takes the rest of the line
        ValueLine(2901, "YES"),           // before any 2790: ignored
        TableLine(2910, 1, 3), "V 1515 001 4",  // a detail table before any 2790: rows left to the loop
        ValueLine(2790, "1"), ValueLine(2901, "YES"), ValueLine(2904, "2"),
        ValueLine(3080, "2"), ValueLine(3203, "5"),
        ValueLine(3080, "2"), ValueLine(3204, "6"),  // the later break of level 2 replaces the first
        TableLine(3210, 1, 3), TextRow(1, "RIGHT", "Total"),
        TableLine(4711, 2, 3), "R skipped", ValueLine(1505, "YES"),  // unknown table: the loop reads its rows
    }) + ValueLine(1506, "YES");  // no line feed: not interpreted
    AKcfForm form;
    LoadText(form, text);
    EXPECT_EQ(form.loaded, 1);
    EXPECT_EQ(form.headerText.Text(), "H KLD FORM 4.1");
    ASSERT_EQ(form.columns.size(), 2u);
    const FormColumn& c1 = *form.columns[0];
    EXPECT_EQ(c1.number, 1);
    // The sample says LAST_NAME; the reader is expected to turn the underscore into a blank.
    EXPECT_EQ(c1.heading.Text(), "LAST NAME");
    EXPECT_EQ(c1.usage.Text(), "BREAK1");
    EXPECT_EQ(c1.width, 15);
    EXPECT_EQ(c1.flag, 1);
    EXPECT_EQ(c1.headingAlign, kAlignLeft);
    const FormColumn& c2 = *form.columns[1];
    EXPECT_EQ(c2.dataType, kFormNumeric);
    EXPECT_EQ(c2.indent, 2);
    EXPECT_EQ(c2.editCode.Text(), "D2");
    EXPECT_EQ(c2.flag, 0) << "\"Yes\" is not a true flag";
    EXPECT_EQ(c2.definition.Text(), "&1 * 2");
    // The key is a base for the kind of usage plus a number within it: SUM is an aggregate with
    // base 5000, and its sequence 1 gives 5001.
    EXPECT_EQ(c2.sortKey, 5001);
    ASSERT_EQ(form.calcs.size(), 1u);
    EXPECT_EQ(form.calcs[0]->id, 7);
    EXPECT_EQ(form.calcs[0]->width, 8);
    EXPECT_EQ(form.calcs[0]->flag, 1);
    EXPECT_EQ(form.calcs[0]->expression.Text(), "&2 + 1");

    // The table announces five rows but yields two lines: "first" opens one, "  more" joins it,
    // the short and the blank row add nothing, and "Title" opens the second.
    ASSERT_EQ(form.pageHeading.lines.size(), 2u);
    EXPECT_EQ(form.pageHeading.lines[0]->position, kTextAppend);
    EXPECT_EQ(form.pageHeading.lines[0]->text.Text(), "first  more");
    EXPECT_EQ(form.pageHeading.lines[1]->position, kTextCenter);
    EXPECT_EQ(form.pageHeading.lines[1]->text.Text(), "Title");
    // The number comes from the row itself, not from its place in the block: this line has index 1
    // but keeps number 3.
    EXPECT_EQ(form.pageHeading.lines[1]->lineNumber, 3);
    EXPECT_EQ(form.pageHeading.linesBefore, 2);
    // The value was written as " 3 ", so blanks around a number must not disturb it.
    EXPECT_EQ(form.pageHeading.linesAfter, 3);
    ASSERT_EQ(form.pageFooting.lines.size(), 1u);
    // The keyword DEFAULT is expected to give position 0.
    EXPECT_EQ(form.pageFooting.lines[0]->position, 0);

    EXPECT_EQ(form.finalSummaryLine, 0);
    EXPECT_EQ(form.option1513, -2);
    // Only the leading digits count: "12abc" reads as 12.
    EXPECT_EQ(form.option1511, 12);
    // The stored value is "YES" with three trailing blanks, which must still count as true,
    // whereas the differently cased "Yes" of 1503 must not.
    EXPECT_EQ(form.flag1502, 1);
    EXPECT_EQ(form.flag1503, 0);
    EXPECT_EQ(form.orderByUsage, 1);
    EXPECT_EQ(form.option1501, 77);
    EXPECT_EQ(form.option1515, 4) << "the rows of a detail table before any detail reach the parse loop";
    ASSERT_EQ(form.details.size(), 1u);
    // The 2901 value occurs twice, and only the one after 2790 has a detail to go to.
    EXPECT_EQ(form.details[0]->body.flag, 1);
    EXPECT_EQ(form.details[0]->body.linesAfter, 2);
    ASSERT_EQ(form.breaks.size(), 1u);
    const FormBreak* level2 = form.BreakAt(2);
    ASSERT_NE(level2, nullptr);
    // Value 3203 had set 5 on the first break of level 2. The second 3080 starts a new break, so
    // that 5 must not carry over, while 3204 then sets the lines after to 6.
    EXPECT_EQ(level2->footing.linesBefore, 0) << "the first break of the level is gone";
    EXPECT_EQ(level2->footing.linesAfter, 6);
    ASSERT_EQ(level2->footing.lines.size(), 1u);
    EXPECT_EQ(level2->footing.lines[0]->text.Text(), "Total");
    // Table 4711 announces two rows, and this value line stands where the second would be. It
    // takes effect only because the reader does not skip an unknown table's rows by their count.
    EXPECT_EQ(form.flag1505, 1);
    EXPECT_EQ(form.flag1506, 0) << "a last line without a line feed is not read";
}

TEST(FormReader, ValueForms) {
    struct Case {
        int id;
        const char* text;
        // A pointer to member lets one loop check a different field of the form for each case.
        int AKcfForm::*member;
        int expected;
    } cases[] = {
        {1402, "NONE", &AKcfForm::finalSummaryLine, 0},  {1402, "3", &AKcfForm::finalSummaryLine, 3},
        {1513, "DEFAULT", &AKcfForm::option1513, -1},   {1513, "COLUMNS", &AKcfForm::option1513, -2},
        {1513, "-4", &AKcfForm::option1513, -4},        {1504, "YES ", &AKcfForm::usageInGroupHeadings, 1},
        {1504, "Yes", &AKcfForm::usageInGroupHeadings, 0}, {1515, "x9", &AKcfForm::option1515, 0},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps a value set by an earlier one from satisfying a later
        // check.
        AKcfForm form;
        LoadText(form, ValueLine(c.id, c.text) + "\n");
        EXPECT_EQ(form.*c.member, c.expected) << c.id << " " << c.text;
    }
}

// Runs the same text through both readers and compares the six column fields checked below. The
// calculation table in front and the cut-off last row make both readers pass over foreign rows and
// cope with missing fields.
TEST(FormReader, SameColumnRowsAsTheDriversReader) {
    ColumnSample a{"TIMEST", "WHEN", "", 0, 26, "", 3};
    ColumnSample b{"UNKNOWN", "CODE", "GROUP", 1, 4, "C", 2};
    const std::string text = Lines({TableLine(1180, 1), CalcRow(1, 5, "", "", "&1"), TableLine(1110, 3),
                                    ColumnRow(a), ColumnRow(b), "R NUMERIC"});
    AKcfForm form;
    LoadText(form, text);
    // The reduced reader gets a stream of its own, since loading the form has already consumed the
    // first one.
    std::istringstream in(text);
    const AKcfStripDownForm stripped(in);
    // Must stop the test on a mismatch, because the loop indexes the form's columns by the other
    // reader's count.
    ASSERT_EQ(form.columns.size(), stripped.Count());
    for (size_t i = 0; i < stripped.Count(); ++i) {
        const FormColumn& full = *form.columns[i];
        const FormColumn& reduced = stripped.Columns()[i];
        EXPECT_EQ(full.heading, reduced.heading);
        EXPECT_EQ(full.dataType, reduced.dataType);
        EXPECT_EQ(full.usage, reduced.usage);
        EXPECT_EQ(full.width, reduced.width);
        EXPECT_EQ(full.sequence, reduced.sequence);
        EXPECT_EQ(full.definition, reduced.definition);
    }
}

// An unreadable file is an empty form; a line past 7,289 characters keeps
// its first 7,289 and its rest never becomes a record.
TEST(FormReader, UnreadableFilesAndLongLines) {
    AKcfForm missing;
    missing.Load((std::filesystem::temp_directory_path() / "no-such-folder-kld" / "form.kld").string());
    // The loaded mark is set even though nothing could be read, so it cannot serve as a sign of
    // success; an empty form has to be recognised by its contents.
    EXPECT_EQ(missing.loaded, 1);
    EXPECT_TRUE(missing.columns.empty());
    AKcfForm folder;
    folder.Load(std::filesystem::temp_directory_path().string());  // opens, but every read fails
    EXPECT_EQ(folder.loaded, 1);
    EXPECT_TRUE(folder.headerText.Empty());

    // One "H" and 7,288 letters make exactly 7,289 characters, the longest line that is kept
    // whole.
    const std::string header = "H" + std::string(7288, 'a');
    AKcfForm form;
    // The second line is far too long only through trailing blanks, so its value 9 still counts.
    // The 1511 line after it shows that discarding stops at the line feed.
    LoadText(form, header + "\nV 1501 001 9" + std::string(200000, ' ') + "\n" + ValueLine(1511, "5") + "\n");
    EXPECT_EQ(form.headerText.Text(), header);
    // Without a line feed after the header, the value record starts at character 7,290 of the same
    // line and must vanish with the rest of it.
    LoadText(form, header + ValueLine(1515, "8") + "\n");
    EXPECT_EQ(form.headerText.Text(), header);
    EXPECT_EQ(form.option1515, 0) << "the rest of a long line is not a record";
    // This 9 and the 5 below come from the first load; the second text does not set them, and
    // loading again leaves them in place.
    EXPECT_EQ(form.option1501, 9);
    EXPECT_EQ(form.option1511, 5);
}

// Fields of a row that ends early are what the row holds: nothing is read
// past it, and texts taken as they stand are not padded.
TEST(FormReader, ShortRowsReadOnlyWhatTheyHold) {
    AKcfForm form;
    // The rows stop inside different fields. In "R 003 00012 D2" the edit code starts at column 12
    // counted from 0 and ends after two of its five characters; "R 4" ends within the id.
    LoadText(form, Lines({TableLine(1180, 2), "R 003 00012 D2", "R 4", TableLine(1110, 2), "R CHAR    NAME", "R"}));
    ASSERT_EQ(form.calcs.size(), 2u);
    EXPECT_EQ(form.calcs[0]->id, 3);
    EXPECT_EQ(form.calcs[0]->width, 12);
    EXPECT_EQ(form.calcs[0]->editCode.Text(), "D2");
    EXPECT_TRUE(form.calcs[0]->expression.Empty());
    EXPECT_EQ(form.calcs[1]->id, 4);
    ASSERT_EQ(form.columns.size(), 2u);
    EXPECT_EQ(form.columns[0]->heading.Text(), "NAME");
    // A bare "R" still adds a column, with an unknown type and empty texts, so the column count
    // follows the rows.
    EXPECT_EQ(form.columns[1]->dataType, kFormUnknown);
    EXPECT_TRUE(form.columns[1]->definition.Empty());
}

TEST(FormModel, ColumnRules) {
    struct Case {
        const char* type;
        const char* usage;
        const char* dataAlign;
        bool isBreak;
        // The level is the single digit right after BREAK: BREAK3X gives 3, BREAK12 gives 1, and
        // BREAK without a digit gives 0.
        int level;
        bool aggregate;
        // Breaks sort by 1000 plus their level; the others add the sequence, here 4, to 2000 for
        // GROUP, 5000 for an aggregate and 3000 for the remaining usages listed.
        int sortKey;
        const char* dataAlignText;
    } cases[] = {
        {"CHAR", "BREAK", "DEFAULT", true, 0, false, 1000, "RIGHT"},
        {"CHAR", "BREAK3X", "LEFT", true, 3, false, 1003, "LEFT"},
        {"CHAR", "BREAK12", "DEFAULT", true, 1, false, 1001, "RIGHT"},
        {"UNKNOWN", "", "DEFAULT", false, 0, false, 3004, "RIGHT"},
        {"NUMERIC", "ACROSS", "DEFAULT", false, 0, false, 3004, "LEFT"},
        {"NUMERIC", "GROUP", "CENTER", false, 0, false, 2004, "CENTER"},
        {"NUMERIC", "OMIT", "DEFAULT", false, 0, false, 3004, "LEFT"},
        {"NUMERIC", "AVERAGE", "DEFAULT", false, 0, true, 5004, "LEFT"},
    };
    for (const Case& c : cases) {
        // The sequence is fixed at 4, which differs from the break levels in the table, so a key
        // built from the wrong number shows up.
        const FormColumn column(1, "H", FormDataTypeOf(c.type), c.usage, 0, 5, "", 4, "DEFAULT", c.dataAlign, 0);
        EXPECT_EQ(column.IsBreak(), c.isBreak) << c.usage;
        EXPECT_EQ(column.BreakLevel(), c.level) << c.usage;
        EXPECT_EQ(column.IsAggregate(), c.aggregate) << c.usage;
        EXPECT_EQ(column.sortKey, c.sortKey) << c.usage;
        EXPECT_STREQ(column.DataAlignText(), c.dataAlignText) << c.type << " " << c.usage;
        EXPECT_STREQ(column.HeadingAlignText(), "RIGHT");
    }
}

TEST(FormModel, QuicksortAndBlocks) {
    std::vector<int> values{5, 1, 4, 1, 9, 2, 6, 5, 3};
    // The comparison returns a negative, zero or positive number rather than a bool. Subtracting
    // is fine for these small values but could overflow for ints of large magnitude.
    FormSort(values, [](int a, int b) { return a - b; });
    EXPECT_EQ(values, (std::vector<int>{1, 1, 2, 3, 4, 5, 5, 6, 9}));
    // A fixed seed repeats the same arrays on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int run = 0; run < 50; ++run) {
        std::vector<int> many(static_cast<size_t>(random() % 300));
        // Up to 299 elements share only 20 different values, which forces many duplicates, the
        // demanding case for partitioning.
        for (int& v : many) v = static_cast<int>(random() % 20);
        std::vector<int> wanted = many;
        std::sort(wanted.begin(), wanted.end());
        FormSort(many, [](int a, int b) { return a - b; });
        // Equal ints cannot be told apart, so this proves the order but says nothing about whether
        // the sort is stable.
        EXPECT_EQ(many, wanted);
    }
    std::vector<int> one{3};
    FormSort(one, [](int a, int b) { return a - b; });
    EXPECT_EQ(one, std::vector<int>{3});
    FormTextBlock block;
    // The numbers are deliberately out of order, and the highest, 4, belongs to the line without
    // text. HighestUsedLine therefore has to look at both number and text, and it is checked
    // before sorting.
    for (const auto& [n, text] : std::vector<std::pair<int, const char*>>{{4, ""}, {2, "b"}, {3, "c"}, {1, "a"}}) {
        block.lines.push_back(std::make_unique<FormTextLine>());
        block.lines.back()->lineNumber = n;
        block.lines.back()->text = text;
    }
    EXPECT_EQ(block.HighestUsedLine(), 3) << "a line without text does not count";
    block.SortByLineNumber();
    // The line without text takes part in the sort and stays in the block as number 4.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block.lines[static_cast<size_t>(i)]->lineNumber, i + 1);
    EXPECT_EQ(FormCalcField::KindOfEditCode("P1"), 1);
    EXPECT_EQ(FormCalcField::KindOfEditCode("C"), 2);
    // An empty edit code is expected to fall into the same kind as "C".
    EXPECT_EQ(FormCalcField::KindOfEditCode(""), 2);
}

}  // namespace
