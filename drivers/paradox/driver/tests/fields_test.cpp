// Column mapping onto the engine's value types and the decoding of stored
// records into RecordBuffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "px_table.h"
#include "px_values.h"

using namespace lqpdx;

namespace {

// One row of the mapping table: the first three members are the stored column handed to
// PxMapFieldType, the rest are what it must answer through the descriptor and its two flag
// outputs.
struct MapCase {
    uint8_t type;
    int width;
    const char* name;
    uint32_t valueType, declared, subtype;
    const char* shownName;
    bool memo, readOnly;
};

TEST(PxFields, ColumnsMapOntoValueTypes) {
    // The numbers are written out as literals, so a changed mapping shows up here. For memo,
    // formatted and binary columns the expected declared length is the width less 10 (30 gives 20,
    // 15 gives 5), while graphic and OLE keep their 12.
    const MapCase cases[] = {
        {kTypeAlpha, 8, "START_TIME9", 3, 11, 0, "START", false, false},
        {kTypeAlpha, 9, "START_TIME9", 1, 9, 0, "START_TIME9", false, false},   // not width 8: text
        {kTypeAlpha, 1, "PAID_LOGIC9", 5, 1, 0, "PAID", false, false},
        {kTypeAlpha, 8, "start_time9", 1, 8, 0, "start_time9", false, false},   // suffix test is exact
        {kTypeAlpha, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 20, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, false},
        {kTypeNumber, 8, "NOTE_MEMO9", 4, 10, 0, "NOTE", true, false},
        {kTypeNumber, 8, "LOGO_PICT9", 6, 10, 0, "LOGO", true, false},
        {kTypeNumber, 8, "AMOUNT", 0, 0, 0, "AMOUNT", false, false},
        {kTypeMoney, 8, "PRICE", 0, 0, kSubMoney, "PRICE", false, false},
        {kTypeShort, 2, "QTY", 0, 15, kSubShort, "QTY", false, false},
        {kTypeDate, 4, "DAY", 2, 8, 0, "DAY", false, false},
        {kTypeMemo, 30, "M", 4, 20, kSubMemo, "M", true, false},
        {kTypeFormatted, 20, "F", 4, 10, kSubFormatted, "F", true, false},
        {kTypeBinary, 15, "B", 4, 5, kSubBinary, "B", true, false},
        {kTypeGraphic, 12, "G", 6, 12, kSubGraphic, "G", true, false},
        {kTypeOle, 12, "O", 6, 12, kSubOle, "O", true, false},
        {kTypeLong, 4, "I", 0, 0, 0, "I", false, false},
        {kTypeAutoInc, 4, "AUTO", 0, 0, 0, "AUTO", false, false},
        {kTypeLogical, 1, "L", 5, 1, 0, "L", false, false},
        {kTypeTime, 4, "T", 3, 11, 0, "T", false, false},
        {kTypeTimestamp, 8, "STAMP", 2, 8, 0, "STAMP", false, true},
        {kTypeBcd, 17, "BCD", 0, 0, 0, "BCD", false, true},
        {kTypeBytes, 6, "Y", kValueTypeRaw, 6, 0, "Y", false, true},
    };
    for (const MapCase& c : cases) {
        PxField f;
        f.type = c.type;
        f.width = c.width;
        f.name = c.name;
        // Zeroed for each row, so a subtype the mapping leaves unset compares as 0 and nothing
        // carries over from the row before.
        FieldDescriptor d{};
        bool memo = false, readOnly = false;
        PxMapFieldType(f, &d, &memo, &readOnly);
        // These checks do not stop the loop, and the column name in the message tells which row
        // failed.
        EXPECT_EQ(d.valueType, c.valueType) << c.name;
        EXPECT_EQ(d.declaredLength, c.declared) << c.name;
        EXPECT_EQ(d.driverWord2, c.subtype) << c.name;
        EXPECT_STREQ(d.name, c.shownName) << c.name;
        EXPECT_EQ(memo, c.memo) << c.name;
        EXPECT_EQ(readOnly, c.readOnly) << c.name;
    }
}

// A table of three columns: S key, A 8 time, A 1 boolean.
PxTableHandle MakeTable() {
    PxTableHandle t;
    // Each entry gives type, width, offset and name. The offsets are running sums of the widths,
    // 0, 2 and 10, which makes a stored record 11 bytes long.
    const PxField columns[] = {{kTypeShort, 2, 2, 0, "K"}, {kTypeAlpha, 8, 8, 2, "AT_TIME9"},
                               {kTypeAlpha, 1, 1, 10, "ON_LOGIC9"}};
    for (int i = 0; i < 3; ++i) {
        FieldDescriptor d{};
        bool memo = false, readOnly = false;
        PxMapFieldType(columns[i], &d, &memo, &readOnly);
        // Slot and native position both equal the column index, so the tests find the value offset
        // of column i at byte 8 + 4 * i of the buffer.
        d.valueSlot = d.nativePosition = static_cast<uint32_t>(i);
        t.fields.push_back(d);
        t.columns.push_back({columns[i].type, columns[i].width, columns[i].offset});
    }
    t.head.fieldCount = 3;
    // The record id is the stored key, here the two bytes of the short column K.
    t.head.recordIdSize = 2;
    return t;
}

TEST(PxFields, RecordIntoBuffer) {
    PxTableHandle t = MakeTable();
    // Offsets, status byte, id, then a number, a time text of 11 and a boolean.
    EXPECT_EQ(PxRecordBufferSize(t), 2u + 12 + 9 + 8 + 4 + 2);
    uint8_t record[11] = {};
    PutShortField(-5, record);
    std::memcpy(record + 2, "23595999", 8);
    record[10] = 'n';
    uint8_t buffer[64];
    // Has to stop the test on failure, since the offsets used below are read out of this buffer.
    ASSERT_TRUE(PxRecordToBuffer(t, record, sizeof buffer, buffer));
    uint32_t used, offset;
    std::memcpy(&used, buffer, 4);
    EXPECT_EQ(used, 8u + 12 + 1 + 2 + 8 + 4 + 2);
    // The id follows 8 header bytes, three 4-byte offsets and the status byte: 8 + 12 + 1 = 21.
    EXPECT_EQ(std::memcmp(buffer + 21, record, 2), 0);  // the record id is the stored key
    double number;
    // Offsets count from the start of the buffer. Values are packed without padding, so they are
    // copied out rather than read through a cast pointer.
    std::memcpy(&offset, buffer + 8, 4);
    std::memcpy(&number, buffer + offset, 8);
    EXPECT_EQ(number, -5.0);
    uint32_t hundredths;
    std::memcpy(&offset, buffer + 12, 4);
    std::memcpy(&hundredths, buffer + offset, 4);
    // The last hundredth of a day: 8280000 + 354000 + 5900 + 99 = 8639999, one short of 24 hours.
    EXPECT_EQ(hundredths, 23u * 360000 + 59 * 6000 + 59 * 100 + 99);
    int16_t on;
    std::memcpy(&offset, buffer + 16, 4);
    std::memcpy(&on, buffer + offset, 2);
    EXPECT_EQ(on, 0);
    // Too little space is refused, never overrun.
    EXPECT_FALSE(PxRecordToBuffer(t, record, used - 1, buffer));
}

TEST(PxFields, BlankFieldsHaveNoValue) {
    PxTableHandle t = MakeTable();
    // Zero bytes are the blank form of both text columns; only the key gets a value.
    uint8_t record[11] = {};
    PutShortField(1, record);
    uint8_t buffer[64];
    ASSERT_TRUE(PxRecordToBuffer(t, record, sizeof buffer, buffer));
    // Slot 0 is left out because the key holds 1. An offset of 0 can mark a missing value because
    // the buffer starts with its own size, so no value can lie there.
    for (int slot = 1; slot < 3; ++slot) {
        uint32_t offset;
        std::memcpy(&offset, buffer + 8 + 4 * slot, 4);
        EXPECT_EQ(offset, 0u) << slot;
    }
}

}  // namespace
