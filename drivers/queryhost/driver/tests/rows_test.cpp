// Result columns described as engine fields and result rows converted into
// record buffers: skipped column types, time stamps in two fields, nulls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>

#include "expr_types.h"
#include "field_descriptors.h"
#include "ixf.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace {

using namespace lqkld_driver;

// A result read from lines the test writes.
class FileResult : public lqkld::AKccIxfResultConstructor {
public:
    // The order matters: the lines are written and the file is marked complete before ReadHeading
    // reads the heading records. After that the result stands at its first data row.
    explicit FileResult(const std::vector<std::string>& lines) {
        file_.OpenForWriting();
        for (const auto& l : lines) file_.Append(l);
        file_.MarkComplete();
        ReadHeading();
    }
};

// The argument counts the heading records, this one included. The test below passes 5, for the
// header, the table record and three columns, and it is written as 00005.
std::string Header(int heading) {
    char count[8];
    std::snprintf(count, sizeof count, "%05d", heading);
    return std::string("HIXF0000KLD320001001") + "20010305140700" + count + "Y  ";
}

TEST(ResultRows, TextLongTextAndTimeStampGiveThreeFields) {
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    // CHAR(4) at 1, LONG VARCHAR(6) at 6, TIMESTAMP at 23.
    FileResult result({Header(5), lqkld::WriteIxfTable("R", "", "", 3, ""),
                       lqkld::WriteIxfColumn("NAME", 1, 0, 0, "452", 4, 0, 0, 1, ""),
                       lqkld::WriteIxfColumn("NOTE", 1, 0, 0, "456", 6, 0, 0, 6, ""),
                       lqkld::WriteIxfColumn("WHEN", 1, 0, 0, "392", 0, 0, 0, 23, ""),
                       "D     Ann  00003abc         2001-03-05-14.07.09.500000",
                       "D     Bob  00001x          -"});
    std::vector<FieldDescriptor> fields;
    ASSERT_EQ(DescribeResult(&result, fields), 0);
    // Three columns and three fields, but not one for one: NOTE, the long text, is left out and
    // WHEN becomes a date and a time.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].valueType, kValueText);
    EXPECT_EQ(fields[1].valueType, kValueDate);
    EXPECT_EQ(fields[1].decimals, 0xFFFFu) << "the date carries its time in the next field";
    EXPECT_EQ(fields[2].valueType, kValueTime);
    EXPECT_STREQ(fields[2].name, "WHEN_Time");
    EXPECT_EQ(fields[2].declaredLength, 8u);
    // Positions count from 0 over the result's columns, with the skipped NOTE included, so WHEN is
    // 2.
    EXPECT_EQ(fields[2].nativePosition, 2u);

    TableHandle head{};
    head.fieldCount = 3;
    head.fields = fields.data();
    // The record size is worked out from the fields, so head must be filled in first. head.fields
    // points into the vector, which must not grow while head is in use.
    std::vector<uint8_t> buffer(DataBuffRecSize(&head) + 16);
    auto* record = reinterpret_cast<RecordBuffer*>(buffer.data());
    lqkld::LqkldRow row;
    ASSERT_TRUE(result.NextRow(row));
    ASSERT_EQ(ConvertRow(row, fields.data(), 3, 0, static_cast<uint32_t>(buffer.size()), buffer.data()), 0);
    // The value keeps its trailing blank, as the column is four characters wide.
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&fields[0], record)), "Ann ");
    uint32_t day = 0, time = 0;
    // The values are copied out because their place in the record need not be aligned for a
    // four-byte read.
    std::memcpy(&day, DataBuffGetValuePtr(&fields[1], record), 4);
    std::memcpy(&time, DataBuffGetValuePtr(&fields[2], record), 4);
    EXPECT_EQ(day, toDate(2001, 3, 5));
    // Times count hundredths of a second: 5040000 + 42000 + 900 = 5082900. The .500000 of the row
    // would have added 50.
    EXPECT_EQ(time, 14u * 360000 + 7 * 6000 + 9 * 100) << "microseconds dropped";

    // In this row a minus sign stands at position 22, just before the data of WHEN at 23, and
    // marks the value as null.
    ASSERT_TRUE(result.NextRow(row));
    ASSERT_EQ(ConvertRow(row, fields.data(), 3, 0, static_cast<uint32_t>(buffer.size()), buffer.data()), 0);
    EXPECT_EQ(DataBuffGetValuePtr(&fields[1], record), nullptr) << "a null time stamp gives no date";
    EXPECT_EQ(DataBuffGetValuePtr(&fields[2], record), nullptr) << "and no time";
    // Twelve bytes are too few for the record, which gives a code of its own.
    EXPECT_EQ(ConvertRow(row, fields.data(), 3, 0, 12, buffer.data()), -2000);
    // A row without the cells the fields need.
    EXPECT_EQ(ConvertRow(lqkld::LqkldRow(row.begin(), row.begin() + 1), fields.data(), 3, 0,
                         static_cast<uint32_t>(buffer.size()), buffer.data()),
              -1005);
    EXPECT_EQ(DescribeResult(nullptr, fields), -1025);
}

// Eight characters for the server and 18 for the database still fit; a ninth server character is
// refused as a whole.
TEST(Records, FieldsFitTheirWidthsWithTheirNul) {
    LqkldConnectionRecord c{};
    EXPECT_TRUE(FitInto(c.server, kServerWidth, "ABCDEFGH"));
    EXPECT_TRUE(FitInto(c.database, kDatabaseWidth, std::string(18, 'D')));
    EXPECT_EQ(std::strlen(c.database), 18u);
    EXPECT_FALSE(FitInto(c.server, kServerWidth, "ABCDEFGHI"));
    EXPECT_STREQ(c.server, "ABCDEFGH") << "a refused copy leaves the field";
}

TEST(TableProperties, TwoLinesAndALineEndGiveThreePieces) {
    const std::string path = (std::filesystem::temp_directory_path() / "lqkld-two-lines").string();
    std::ofstream(path) << "SELECT a\nFROM t\n";
    LqkldConnectionRecord c{};
    c.typeCode = 350;
    LqkldTableRecord t{};
    t.connection = &c;
    std::snprintf(t.fetchedFile, sizeof t.fetchedFile, "%s", path.c_str());
    int32_t length = 0;
    ASSERT_EQ(GetTableProperty(&t, 20, &length), 0);
    // 8 for SELECT a, 6 for FROM t, and three CR LF pairs. The third pair belongs to the empty
    // piece after the last line end.
    EXPECT_EQ(length, 8 + 6 + 6);
    char text[64] = {};
    ASSERT_EQ(GetTableProperty(&t, 21, text), 0);
    EXPECT_STREQ(text, "SELECT a\r\nFROM t\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
