// Restructuring by copy on keyed tables pxlib wrote: the conversion plan
// (texts widened and cut, text to number and back, memo values kept and
// turned into text), refusals for key columns, write faults that leave the
// old family and the handle as they were, sequences carried over, and
// pxlib reading the restructured table.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}


#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine_errors.h"
#include "platform/file_fault.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_number_text.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "px_walk.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// ID I (key), NAME A10, TXT A8, NUM N, NOTE M 20 (declared 30).
const std::vector<KeyedField> kAlterFields = {
    {"ID", pxfLong, 4}, {"NAME", pxfAlpha, 10}, {"TXT", pxfAlpha, 8}, {"NUM", pxfNumber, 8}, {"NOTE", pxfMemoBLOb, 30}};
// The columns start at offsets 0, 4, 14, 22 and 30, which AlterStored relies on; 60 bytes in
// total.
constexpr size_t kAlterRecordSize = 4 + 10 + 8 + 8 + 30;

// One source row. The texts and numbers are picked so that the conversions meet values that fit,
// values that do not, and blanks.
struct AlterRow {
    int id;
    std::string name, txt;
    double num;
    // Set: NUM is stored blank, and its converted text must come out empty rather than as "0".
    bool numBlank;
};

// As numbers, the texts of rows 1, 4 and 5 have a value ("x9y" gives 9) while "abc" and the empty
// text have none. 123456 and 1e20 are too wide for a text of five.
const std::vector<AlterRow> kRows = {
    {1, "alpha", "12.50", 123456, false}, {2, "bravo", "abc", 0.25, false}, {3, "charlie", "", 0, true},
    {4, "delta", "-7.125", -3, false},    {5, "echo", "x9y", 1e20, false},
};

// Lengths grow by 10 a row, from 15 characters for id 1 to 51 for id 5, so some notes are shorter
// and some longer than the 20 bytes a record holds of them.
std::string AlterNoteOf(int id) { return "note " + std::to_string(id) + std::string(static_cast<size_t>(id) * 9, '#'); }

// NOTE's 30 bytes from offset 30 stay zero here; SetUp hands the memo values over separately as
// blobs.
std::string AlterStored(const AlterRow& r) {
    std::string s(kAlterRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(r.id, p);
    PutTextField(r.name, 10, p + 4);
    PutTextField(r.txt, 8, p + 14);
    PutNumberField(r.num, p + 22, r.numBlank);
    return s;
}

// One entry of a conversion plan. `oldPosition` counts the existing columns from 0, and -1 turns
// into 0xFFFFFFFF, which asks for a new column. As value type the tests use 0 for a number, 1 for
// text and 0xFFFFFFFF to drop the column.
FieldDescriptor Change(int oldPosition, uint32_t valueType, uint32_t width, const char* name) {
    FieldDescriptor d{};
    d.valueType = valueType;
    d.declaredLength = width;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.nativePosition = static_cast<uint32_t>(oldPosition);
    return d;
}

class PxAlter : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> records;
        std::vector<PxlibBlob> blobs;
        for (const AlterRow& r : kRows) {
            records.push_back(AlterStored(r));
            // The record was pushed just before, so its 0-based index is size - 1; 4 is NOTE's
            // position in kAlterFields.
            blobs.push_back(PxlibBlob{records.size() - 1, 4, AlterNoteOf(r.id)});
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(stem_, kAlterFields, 1, records, blobs, true));
        Open();
    }
    void Open() {
        SlotWord block[2] = {0, 0};
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h_, block, nullptr), 0);
    }
    void TearDown() override {
        // The fault is process state: it is lifted before the close, which may write, and so that
        // the next test does not inherit it.
        platform::SetWriteFaultAfter(-1);
        // Null when a test has closed the table itself.
        if (h_) CloseTable(h_);
        PxResetDriverForTests();
    }
    // The stored records in key order. The walk stops at the chain's end and at an error alike, so
    // a broken chain shows up only as a list that is too short.
    std::vector<std::string> Records() {
        std::vector<std::string> out;
        PxTableHandle* t = AsPx(h_);
        PxCursor c;
        while (PxStep(t, &c, 1) == 0) out.emplace_back(reinterpret_cast<const char*>(PxAt(t, c)), t->data->RecordSize());
        return out;
    }
    std::set<std::string> Files() const { return folder_.Names(); }
    // Reads the memo of a stored record through the slot. The record id is the first four bytes,
    // the stored ID key; offset and width play no part in the read. `text` is left as it was when
    // the read fails.
    int Memo(const std::string& record, int offset, int width, std::string* text) {
        std::vector<uint8_t> id(record.begin(), record.begin() + 4);
        std::vector<uint8_t> buffer(4096);
        uint32_t capacity = static_cast<uint32_t>(buffer.size()), length = 0;
        uint8_t reference[16] = {}, stamp[16] = {};
        (void)offset;
        (void)width;
        const int r = ReadMemo(h_, id.data(), 4, reference, &capacity, buffer.data(), &length, stamp);
        // The value is cut at its first zero byte, or at the length given back when it has none.
        if (r == 0) text->assign(reinterpret_cast<const char*>(buffer.data()), strnlen(reinterpret_cast<const char*>(buffer.data()), length));
        return r;
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
};

TEST(PxNumberText, ParsesAndFormatsAsTheRestructureNeeds) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    // 255 decimals leaves these values unrounded. Characters around the digits are passed over, as
    // "x9y" shows, and a text without digits is no number.
    for (const Case& c : std::vector<Case>{{"12.50", true, 12.5}, {"abc", false, 0}, {"", false, 0},
                                           {"-7.125", true, -7.125}, {"x9y", true, 9}, {"  .5", true, 0.5},
                                           {"1.25", true, 1.25}}) {
        double v = -1;
        EXPECT_EQ(ParseDecimalText(c.text, std::strlen(c.text), 255, &v), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    // With two decimals the value is rounded, not cut: 2.346 becomes 2.35.
    ASSERT_TRUE(ParseDecimalText("2.346", 5, 2, &v));
    EXPECT_DOUBLE_EQ(v, 2.35);
    // The width counts one place more than the characters that fit: width 6 leaves five, so the
    // six digits of 123456 become five stars. Decimals are given up first, as 3.14159 at width 5
    // shows, and stars appear only when the whole part does not fit.
    EXPECT_EQ(FormatNumberText(123456, 6), "*****");
    EXPECT_EQ(FormatNumberText(0.25, 6), "0.25");
    EXPECT_EQ(FormatNumberText(-3, 6), "-3");
    EXPECT_EQ(FormatNumberText(12.5, 9), "12.5");
    EXPECT_EQ(FormatNumberText(3.14159, 5), "3.14");
    EXPECT_EQ(FormatNumberText(0.000001, 4), "0");
    // Seven characters with the sign: they just fit at width 8 and turn into six stars at width 7.
    EXPECT_EQ(FormatNumberText(-123456, 8), "-123456");
    EXPECT_EQ(FormatNumberText(-123456, 7), "******");
}

TEST_F(PxAlter, ConvertsColumnsByThePlanAndPxlibReadsTheResult) {
    // NAME 10 -> 20, TXT -> number, NUM -> text of 5, NOTE kept, a new
    // column at the end.
    std::vector<FieldDescriptor> changes = {Change(1, 1, 20, "NAME"), Change(2, 0, 0, "TXT"),
                                            Change(3, 1, 5, "NUM"), Change(-1, 1, 6, "EXTRA")};
    ASSERT_EQ(AlterTable(&h_, static_cast<SlotWord>(changes.size()), changes.data()), 0);
    PxTableHandle* t = AsPx(h_);
    // Five old columns and EXTRA. NOTE has no entry in the plan and is kept for that reason.
    ASSERT_EQ(t->fields.size(), 6u);
    EXPECT_STREQ(t->fields[5].name, "EXTRA");
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), kRows.size());
    // ID 4 | NAME 20 | TXT N 8 | NUM A5 | NOTE 30 | EXTRA 6
    for (size_t i = 0; i < records.size(); ++i) {
        // The widened NAME shifts what follows: TXT is now at 24, NUM at 32, NOTE at 37 and EXTRA
        // at 67.
        const auto* p = reinterpret_cast<const uint8_t*>(records[i].data());
        EXPECT_EQ(GetTextField(p + 4, 20), kRows[i].name);
        double expected = 0;
        const bool number = ParseDecimalText(kRows[i].txt.c_str(), kRows[i].txt.size(), 255, &expected);
        bool blank = false;
        const double got = GetNumberField(p + 24, &blank);
        // A text without a number in it becomes a blank, not a zero.
        EXPECT_EQ(blank, !number) << i;
        if (number) {
            EXPECT_DOUBLE_EQ(got, expected) << i;
        }
        // Width 6 stands for the five characters of the new column.
        EXPECT_EQ(GetTextField(p + 32, 5), kRows[i].numBlank ? "" : FormatNumberText(kRows[i].num, 6)) << i;
        EXPECT_EQ(GetTextField(p + 67, 6), "");
        std::string note;
        ASSERT_EQ(Memo(records[i], 37, 30, &note), 0) << i;
        EXPECT_EQ(note, AlterNoteOf(kRows[i].id));
    }
    EXPECT_EQ(GetTextField(reinterpret_cast<const uint8_t*>(records[0].data()) + 32, 5), "*****");
    EXPECT_EQ(GetTextField(reinterpret_cast<const uint8_t*>(records[1].data()) + 32, 5), "0.25");
    // No temporary family is left; pxlib reads the new table and its memos.
    EXPECT_EQ(Files(), (std::set<std::string>{"T.DB", "T.PX", "T.MB", "T.VMX"}));
    // Closed before pxlib opens the file, and nulled so that TearDown does not close it twice.
    CloseTable(h_);
    h_ = nullptr;
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, records);
    std::string note;
    // Records count from 0 here, so 2 is the row with id 3, whose 33-character note is longer than
    // the part kept in the record.
    ASSERT_TRUE(PxlibBlobValue(stem_, 2, 37, 30, &note));
    EXPECT_EQ(note, AlterNoteOf(3));
}

TEST_F(PxAlter, KeyColumnsAndBadEntriesAreRefusedAndLeaveTheTable) {
    const std::vector<uint8_t> db = folder_.Read("T.DB");
    const std::set<std::string> files = Files();
    // The ways a plan can be refused: dropping the key, giving the key another type, naming
    // position 9 in a table of five columns, and a text of 300 where an alpha column ends at 255.
    std::vector<FieldDescriptor> drop = {Change(0, 0xFFFFFFFFu, 0, "ID")};
    EXPECT_EQ(AlterTable(&h_, 1, drop.data()), -1043);
    std::vector<FieldDescriptor> retype = {Change(0, 1, 10, "ID")};
    EXPECT_EQ(AlterTable(&h_, 1, retype.data()), -1043);
    std::vector<FieldDescriptor> beyond = {Change(9, 1, 10, "X")};
    EXPECT_EQ(AlterTable(&h_, 1, beyond.data()), kEngineBadArgument);
    std::vector<FieldDescriptor> badWidth = {Change(1, 1, 300, "NAME")};
    EXPECT_EQ(AlterTable(&h_, 1, badWidth.data()), -5016);
    // A refusal must come before anything is written: same bytes, same files, and a handle that
    // still walks the rows.
    EXPECT_EQ(folder_.Read("T.DB"), db);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Records().size(), kRows.size());
}

TEST_F(PxAlter, WriteFaultsLeaveTheOldFamilyAndTheHandle) {
    // Dropping NOTE would do away with the memo file, so this plan also shows that T.MB outlives a
    // failed attempt.
    std::vector<FieldDescriptor> changes = {Change(2, 0, 0, "TXT"), Change(4, 0xFFFFFFFFu, 0, "NOTE")};
    const std::vector<std::string> before = Records();
    const std::set<std::string> files = Files();
    const std::vector<uint8_t> db = folder_.Read("T.DB"), mb = folder_.Read("T.MB");
    // Growing limits move the fault from the very first write to later stages of the copy.
    for (const int64_t limit : {0, 100, 2100, 4500, 6200, 9000}) {
        platform::SetWriteFaultAfter(limit);
        EXPECT_NE(AlterTable(&h_, static_cast<SlotWord>(changes.size()), changes.data()), 0) << limit;
        // Lifted before the checks, which read through the handle.
        platform::SetWriteFaultAfter(-1);
        EXPECT_EQ(Files(), files) << limit;
        EXPECT_EQ(folder_.Read("T.DB"), db) << limit;
        EXPECT_EQ(folder_.Read("T.MB"), mb) << limit;
        EXPECT_EQ(Records(), before) << limit;
    }
    // The same plan works once the fault is gone, so the failures above came from the fault and
    // left the table fit for another try.
    ASSERT_EQ(AlterTable(&h_, static_cast<SlotWord>(changes.size()), changes.data()), 0);
    EXPECT_EQ(AsPx(h_)->fields.size(), 4u);
    // Without a memo column the new family has no .MB.
    EXPECT_EQ(Files(), (std::set<std::string>{"T.DB", "T.PX", "T.VMX"}));
}

TEST_F(PxAlter, SequencesOfKeptColumnsFollowThemAndIndexesGo) {
    int32_t column = -1;
    // Position 3 is NUM (next 10, step 5) and position 2 is TXT (next 7, step 1); the differing
    // values tell below whose sequence survived.
    ASSERT_EQ(WriteSequence(h_, &column, 3, 10, 1000, 1, 5, 0), 0);
    ASSERT_EQ(WriteSequence(h_, &column, 2, 7, 1000, 1, 1, 0), 0);
    // Dropping TXT moves NUM from 3 to 2; TXT's sequence goes with it.
    std::vector<FieldDescriptor> changes = {Change(2, 0xFFFFFFFFu, 0, "TXT")};
    ASSERT_EQ(AlterTable(&h_, 1, changes.data()), 0);
    int32_t next = 0, maximum = 0, minimum = 0, increment = 0, cycle = 0, exhausted = 0;
    // Position 2 must now give NUM's values. A sequence left at its old position would answer 7
    // and 1.
    ASSERT_EQ(ReadSequence(h_, 2, &next, &maximum, &minimum, &increment, &cycle, &exhausted), 0);
    EXPECT_EQ(next, 10);
    EXPECT_EQ(increment, 5);
    // Position 3 is NOTE now, which never had a sequence.
    EXPECT_NE(ReadSequence(h_, 3, &next, &maximum, &minimum, &increment, &cycle, &exhausted), 0);
}

}  // namespace
