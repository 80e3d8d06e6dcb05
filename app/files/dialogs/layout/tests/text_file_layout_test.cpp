// The rules of the text layouts without windows: default layouts from
// fields, what a stored layout shows, moving later starts, duplicate names,
// what OK accepts, and the delimiter a radio button stands for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "document_records.h"
#include "expr_types.h"
#include "qengine_text.h"
#include "text_file_layout.h"

namespace {

using files::FixedLayoutRow;

// Checks the layout rules on plain records and rows, so no dialog or engine has to run. Field and
// Entry build zeroed records with the few members the rules read, and the tests pass them or
// literal grid rows to the files:: functions. The rows carry numbers as text, just as the grid's
// cells do, with 144, 145 and 146 as the type ids of number, text and date. The tests share
// nothing but the two constant tables of width limits.
FieldRecord Field(const char* name, uint32_t type, uint32_t width, int32_t decimals = 0) {
    FieldRecord f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.dataType = type;
    f.width = width;
    f.decimals = decimals;
    return f;
}

FixedLengthFieldRecord Entry(const char* name, uint32_t type, uint32_t start, uint32_t width) {
    FixedLengthFieldRecord e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.valueType = type;
    e.startColumn = start;
    e.width = width;
    return e;
}

// A limit of 0 means no limit: with this table a text width of 300 stays 300.
constexpr uint32_t kNoCaps[8] = {};
// Indexed by value type; the 255 is what cuts the text width of 300 further down.
constexpr uint32_t kTextCaps[8] = {20, 255, 0, 0, 0, 0, 0, 0};

TEST(TextFileLayout, DefaultLayoutFromFieldsWidensDatesTimesAndNumbersAndChainsStarts) {
    const std::vector<FieldRecord> fields = {
        Field("Name", kValueText, 20),    Field("Born", kValueDate, 8),     Field("At", kValueTime, 0),
        Field("Price", kValueNumber, 6, 2), Field("Count", kValueNumber, 0), Field("Qty", kValueNumber, 4),
        Field("Long", kValueDate, 12)};
    FixedLengthFieldRecord* entries = files::FileFixedLayoutFromFields(static_cast<uint32_t>(fields.size()), fields.data());
    ASSERT_NE(entries, nullptr);
    // Text keeps its 20, a date of 8 grows to 10 and a time of 0 to 13. A number of 6 with two
    // decimals becomes 9 and one of 0 becomes 10, while the number of 4 and the date of 12 are
    // wide enough and stay.
    const uint32_t widths[] = {20, 10, 13, 9, 10, 4, 12};
    uint32_t start = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_STREQ(entries[i].name, fields[i].name);
        EXPECT_EQ(uint32_t{entries[i].valueType}, fields[i].dataType);
        EXPECT_EQ(uint32_t{entries[i].width}, widths[i]);
        EXPECT_EQ(uint32_t{entries[i].startColumn}, start);
        // Each field starts where the previous one ends: 1, 21, 31, 44, 53, 63, 67.
        start += widths[i];
    }
    // The same names give false; a renamed entry true; the types follow the fields.
    entries[2].valueType = kValueText;
    EXPECT_FALSE(files::FileFixedLayoutSameNames(static_cast<uint32_t>(fields.size()), fields.data(), entries));
    EXPECT_EQ(uint32_t{entries[2].valueType}, kValueTime);
    // Differs from "Name" in the case of one letter.
    std::strcpy(entries[0].name, "name");
    EXPECT_TRUE(files::FileFixedLayoutSameNames(1, fields.data(), entries)) << "case counts";
    EXPECT_EQ(files::FileFreeFixedFieldInfo(entries), 0);
}

TEST(TextFileLayout, AStoredLayoutIsShownWithPicturesMemosAndBareNumbersNormalised) {
    std::vector<FixedLengthFieldRecord> e = {Entry("A", kValueText, 3, 5), Entry("P", kValuePicture, 40, 9),
                                             Entry("M", kValueMemo, 1, 7), Entry("N", kValueNumber, 1, 0),
                                             Entry("Q", kValuePicture, 1, 4)};
    // A keeps start 3 and ends before 8. The picture gets width 0 and so leaves 8 to the memo,
    // whose 1024 columns put the number at 1032; its 13 columns end before 1045.
    files::FixedLayoutNormalise(e.data(), static_cast<uint32_t>(e.size()));
    EXPECT_EQ(uint32_t{e[0].startColumn}, 3u) << "the first start is kept";
    EXPECT_EQ(uint32_t{e[1].width}, 0u);
    EXPECT_EQ(uint32_t{e[1].startColumn}, 8u);
    EXPECT_EQ(uint32_t{e[2].width}, 1024u);
    EXPECT_EQ(uint32_t{e[2].startColumn}, 8u);
    EXPECT_EQ(uint32_t{e[3].width}, 13u);
    EXPECT_EQ(uint32_t{e[3].startColumn}, 1032u);
    EXPECT_EQ(files::FixedLayoutNextFree(e.data(), static_cast<uint32_t>(e.size())), 1045u)
        << "the trailing picture has no row";
    // Without entries the answer is 0, not column 1.
    EXPECT_EQ(files::FixedLayoutNextFree(e.data(), 0), 0u);
}

TEST(TextFileLayout, WideningAFieldMovesEveryLaterStart) {
    std::vector<FixedLayoutRow> rows = {{"A", 145, "1", "5"}, {"B", 145, "6", "4"}, {"C", 144, "10", "3"}, {}};
    // The change is +3, so 6 becomes 9 and 10 becomes 13. The blank last row has no start to move
    // and gets 1 + 3 = 4.
    files::FixedLayoutShiftStarts(rows, 0, 5, 8);  // A widened from 5 to 8
    EXPECT_EQ(rows[0].start, "1");
    EXPECT_EQ(rows[1].start, "9");
    EXPECT_EQ(rows[2].start, "13");
    EXPECT_EQ(rows[3].start, "4") << "an empty start takes the edited start plus the change";
    // Here the old and new values are starts, not widths: 7 - 9 = -2 takes C from 13 to 11.
    files::FixedLayoutShiftStarts(rows, 1, 9, 7);  // B's start moved back by 2
    EXPECT_EQ(rows[1].start, "9") << "the edited row itself is left as typed";
    EXPECT_EQ(rows[2].start, "11");
}

TEST(TextFileLayout, DuplicateNamesAreExactAndEmptyNamesNeverCount) {
    const std::vector<FixedLayoutRow> rows = {{"Name", 145, "", "3"}, {"name", 145, "", "3"}, {}, {}, {"Name", 145, "", "1"}};
    // The result is the index of the other row with the same name, here row 0.
    EXPECT_EQ(files::FixedLayoutDuplicate(rows, 4), 0);
    // "name" matches neither "Name", since case counts.
    EXPECT_EQ(files::FixedLayoutDuplicate(rows, 1), -1);
    // Rows 2 and 3 are both blank, yet this is no duplicate.
    EXPECT_EQ(files::FixedLayoutDuplicate(rows, 2), -1);
}

TEST(TextFileLayout, OkRaisesOverlappingStartsCapsWidthsAndSkipsUnnamedRows) {
    const std::string longName(40, 'x');
    const std::vector<FixedLayoutRow> rows = {
        {"First", 145, "5", "10"},     // a first start is used as typed
        {"Second", 144, "8", "4"},     // starts inside First: raised to 15
        {"", 145, "30", "9"},          // no name: ignored
        {longName, 145, "", "300"},    // empty start follows; 300 cut to 255
        {"Late", 146, "400", "10"}};   // a later start past the end is kept
    // First covers 5 to 14, so Second moves from 8 to 15 and covers 15 to 18. The long name has a
    // blank start and follows at 19; cut to 255 columns it ends before 274, so the typed 400
    // leaves a gap and is kept.
    const files::FixedLayoutAcceptance a = files::FixedLayoutAccept(rows, 2, kTextCaps);
    ASSERT_EQ(a.messageId, 0);
    ASSERT_EQ(a.entries.size(), 4u);
    EXPECT_EQ(uint32_t{a.entries[0].startColumn}, 5u);
    EXPECT_EQ(uint32_t{a.entries[1].startColumn}, 15u);
    EXPECT_EQ(uint32_t{a.entries[1].valueType}, kValueNumber);
    EXPECT_EQ(uint32_t{a.entries[2].startColumn}, 19u);
    EXPECT_EQ(uint32_t{a.entries[2].width}, 255u);
    // Names are cut to 32 characters, here from 40.
    EXPECT_EQ(std::string(a.entries[2].name), std::string(32, 'x'));
    EXPECT_EQ(uint32_t{a.entries[3].startColumn}, 400u);
    EXPECT_EQ(uint32_t{a.entries[3].valueType}, kValueDate);
    // Without a type record nothing is cut.
    EXPECT_EQ(uint32_t{files::FixedLayoutAccept(rows, 0, kNoCaps).entries[2].width}, 300u);
}

TEST(TextFileLayout, OkRefusals) {
    struct Case {
        const char* what;
        std::vector<FixedLayoutRow> rows;
        // The number of fields the layout had before; accepting fewer is refused.
        uint32_t previous;
        int message, argument;
        // Compared for a missing cell only, as the other refusals do not concern a single row.
        size_t row;
    };
    // The argument tells the message what to say: the heading of the missing column, or the
    // earlier field count, as in the last case, where two named rows meet a previous count of 3.
    const std::vector<Case> cases = {
        {"a named row without a type", {{"A", 145, "", "3"}, {"B", 0, "", "3"}}, 0, IDS_MSG_LAYOUT_CELL_MISSING,
         IDS_FIELDDEF_HEAD_TYPE, 1},
        {"a zero width", {{"A", 145, "", "0"}}, 0, IDS_MSG_LAYOUT_CELL_MISSING, IDS_LAYOUT_HEAD_WIDTH, 0},
        {"a missing width", {{"A", 145, "", ""}}, 0, IDS_MSG_LAYOUT_CELL_MISSING, IDS_LAYOUT_HEAD_WIDTH, 0},
        {"no named row", {{"", 145, "1", "3"}, {}}, 0, IDS_MSG_LAYOUT_EMPTY, 0, 0},
        {"fewer fields than before", {{"A", 145, "", "3"}, {"B", 145, "", "3"}}, 3, IDS_MSG_LAYOUT_TOO_FEW, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const files::FixedLayoutAcceptance a = files::FixedLayoutAccept(c.rows, c.previous, kTextCaps);
        EXPECT_EQ(a.messageId, c.message);
        EXPECT_EQ(a.argument, c.argument);
        if (c.message == IDS_MSG_LAYOUT_CELL_MISSING) {
            EXPECT_EQ(a.row, c.row);
        }
    }
}

TEST(TextFileLayout, TheDelimiterOfEachRadioButton) {
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterComma, "x"), ',') << "the box counts only for other";
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterSpace, ""), ' ');
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterTab, ""), '\t');
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterSemicolon, ""), ';');
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterOther, "|"), '|');
    // An empty box gives '\0', which stands for no delimiter.
    EXPECT_EQ(files::DelimiterOfRadio(files::kDelimiterOther, ""), '\0');
    // Goes from character to button and back. The box text is "|" in each round, so the first four
    // must come from their own buttons and the last from the box.
    for (char c : {',', ' ', '\t', ';', '|'})
        EXPECT_EQ(files::DelimiterOfRadio(files::DelimiterRadio(c), "|"), c);
}

}  // namespace
