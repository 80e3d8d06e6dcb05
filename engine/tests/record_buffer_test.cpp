/*
 * Checks how field values are stored in, moved within, compared in and copied between packed
 * record buffers. A buffer starts with its used size, has an offset per field slot from byte 8,
 * then the record id, then the values without gaps; both the used size and the offsets count from
 * the buffer's start. The tests set values through DataBuffSetValue, then read the raw header
 * through Buffer and the values through DataBuffGetValuePtr. A setter or copy answers 0 on
 * success, or the size needed when the capacity is too small.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win_text.h"

#include "qengine.h"

namespace {

// The type decides what the value pointer must point at: in these tests a double for 0, a
// terminated string for 1, a uint32_t for 2 and 4, an int16_t for 5. The slot picks the entry in
// the offset table.
FieldDescriptor Field(uint32_t type, uint32_t slot, uint32_t length = 10) {
    FieldDescriptor f{};
    f.valueType = type;
    f.valueSlot = slot;
    f.declaredLength = length;
    return f;
}

double NumberAt(const void* p) {
    double d;
    std::memcpy(&d, p, sizeof d);  // values are packed, not aligned
    return d;
}

// DataBuffInit is not told the capacity, so it must cover at least 9 + 4 * fields + idSize bytes.
// The RecordBuffer is a view into the vector, and resizing that would leave earlier rb() pointers
// dangling.
struct Buffer {
    explicit Buffer(uint32_t fields, uint32_t idSize, size_t capacity = 256) : bytes(capacity) {
        DataBuffInit(fields, idSize, rb());
    }
    RecordBuffer* rb() { return reinterpret_cast<RecordBuffer*>(bytes.data()); }
    uint32_t used() const { uint32_t u; std::memcpy(&u, bytes.data(), 4); return u; }
    uint32_t offset(uint32_t slot) const { uint32_t o; std::memcpy(&o, bytes.data() + 8 + 4 * slot, 4); return o; }
    std::vector<uint8_t> bytes;
};

TEST(RecordBuffer, InitLaysOutAnEmptyBuffer) {
    Buffer b(3, 8);
    // 9 fixed bytes, three 4-byte offsets and the 8-byte record id make 29; unset fields take no
    // value bytes.
    EXPECT_EQ(b.used(), 9u + 12 + 8);
    EXPECT_EQ(b.bytes[6], 3);
}

TEST(RecordBuffer, LongerTextMovesToTheEndAndNullFreesItsBytes) {
    Buffer b(3, 4);
    const FieldDescriptor name = Field(1, 0), amount = Field(0, 1), note = Field(1, 2);
    const double n = 12.5;
    // Values start at 9 + 12 + 4 = 25: "abc" takes 4 bytes at 25, the number 8 at 29 and "xy" 3 at
    // 37, so 40 bytes are used.
    ASSERT_EQ(DataBuffSetValue(&name, b.rb(), 256, "abc"), 0u);
    ASSERT_EQ(DataBuffSetValue(&amount, b.rb(), 256, &n), 0u);
    ASSERT_EQ(DataBuffSetValue(&note, b.rb(), 256, "xy"), 0u);
    const uint32_t amountAt = b.offset(1), noteAt = b.offset(2);

    // The old 4 bytes go and 14 are appended: amount moves to 25, note to 33, name to 36, with 50
    // bytes used. The 13 characters are kept whole although the declared length is 10.
    ASSERT_EQ(DataBuffSetValue(&name, b.rb(), 256, "a longer text"), 0u);
    EXPECT_EQ(b.offset(0), b.used() - 14);             // now last in the block
    EXPECT_EQ(b.offset(1), amountAt - 4);               // values behind the old one moved down
    EXPECT_EQ(b.offset(2), noteAt - 4);
    EXPECT_STREQ(static_cast<char*>(DataBuffGetValuePtr(&name, b.rb())), "a longer text");
    EXPECT_EQ(NumberAt(DataBuffGetValuePtr(&amount, b.rb())), 12.5);

    ASSERT_EQ(DataBuffSetValue(&name, b.rb(), 256, "ab"), 0u);  // shorter: in place
    EXPECT_EQ(b.offset(0), b.used() - 3);
    const uint32_t before = b.used();
    // Null removes the 3 bytes of "xy", so name, stored behind them, moves down but must still be
    // found through its offset.
    ASSERT_EQ(DataBuffSetValue(&note, b.rb(), 256, nullptr), 0u);
    EXPECT_EQ(DataBuffGetValuePtr(&note, b.rb()), nullptr);
    EXPECT_EQ(b.used(), before - 3);
    EXPECT_STREQ(static_cast<char*>(DataBuffGetValuePtr(&name, b.rb())), "ab");
}

TEST(RecordBuffer, AValueTakenFromTheSameBufferSurvivesTheMove) {
    Buffer b(3, 4, 1024);
    const FieldDescriptor first = Field(1, 0, 400), second = Field(1, 1, 400), third = Field(1, 2, 400);
    const std::string longText(300, 'L');  // beyond the small copy kept on the stack
    // The values lie in slot order with 3, 15 and 301 bytes. Setting first from second removes the
    // 3 bytes in front of the source, so the pointer passed in no longer marks the start of the
    // text once the bytes close up.
    ASSERT_EQ(DataBuffSetValue(&first, b.rb(), 1024, "ab"), 0u);
    ASSERT_EQ(DataBuffSetValue(&second, b.rb(), 1024, "a middle value"), 0u);
    ASSERT_EQ(DataBuffSetValue(&third, b.rb(), 1024, longText.c_str()), 0u);
    // Longer than the current value: the old bytes go, the copy lands at the end.
    ASSERT_EQ(DataBuffSetValue(&first, b.rb(), 1024, DataBuffGetValuePtr(&second, b.rb())), 0u);
    EXPECT_STREQ(static_cast<char*>(DataBuffGetValuePtr(&first, b.rb())), "a middle value");
    // Here the source is the 301-byte text, which moves down by the 15 bytes that second gives up.
    ASSERT_EQ(DataBuffSetValue(&second, b.rb(), 1024, DataBuffGetValuePtr(&third, b.rb())), 0u);
    EXPECT_EQ(static_cast<char*>(DataBuffGetValuePtr(&second, b.rb())), longText);
    EXPECT_EQ(static_cast<char*>(DataBuffGetValuePtr(&third, b.rb())), longText);
    // Shorter: in place, from a value that moves down as the bytes close up.
    ASSERT_EQ(DataBuffSetValue(&third, b.rb(), 1024, DataBuffGetValuePtr(&first, b.rb())), 0u);
    // Third shrank from 301 to 15 bytes, so first, its source, moved down by 286.
    EXPECT_STREQ(static_cast<char*>(DataBuffGetValuePtr(&third, b.rb())), "a middle value");
    EXPECT_EQ(static_cast<char*>(DataBuffGetValuePtr(&second, b.rb())), longText);
}

TEST(RecordBuffer, OemTextComparesAsConvertedBytes) {
    const FieldDescriptor text = Field(1, 0);
    // The last pair shows that conversion matters: as unconverted bytes 0xE9 is above 0xE8, but as
    // OEM bytes 0x82 is below 0x8A, so the answer turns from 1 to -1.
    const struct { const char *a, *b; int expected; } cases[] = {
        {"abc", "abc", 0}, {"abc", "abcd", -1}, {"abcd", "abc", 1}, {"", "", 0}, {"", "a", -1},
        {"Z", "a", -1}, {"\xe9", "e", 1}, {"x\xe9", "x\xe8", -1},  // é is 0x82 in 437, è 0x8A
    };
    for (const auto& c : cases) {
        std::vector<char> oa(std::strlen(c.a) + 1), ob(std::strlen(c.b) + 1);
        CharToOemA(c.a, oa.data());
        CharToOemA(c.b, ob.data());
        const int r = std::strcmp(oa.data(), ob.data());
        // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the
        // comparison.
        const int converted = (r > 0) - (r < 0);
        EXPECT_EQ(DataBuffCmpValues(&text, c.a, c.b, 1), converted) << c.a << " vs " << c.b;
        EXPECT_EQ(converted, c.expected) << c.a << " vs " << c.b;
    }
}

TEST(RecordBuffer, TooSmallCapacityAnswersTheSizeNeededAndChangesNothing) {
    Buffer b(1, 0, 64);
    const FieldDescriptor text = Field(1, 0, 100);
    const std::vector<uint8_t> before = b.bytes;
    const std::string big(80, 'x');
    // The empty buffer uses 9 + 4 = 13 bytes and the text needs 80 + 1, so the answer is 94, above
    // the capacity of 64.
    EXPECT_EQ(DataBuffSetValue(&text, b.rb(), 64, big.c_str()), 13u + 81);
    EXPECT_EQ(b.bytes, before);
}

TEST(RecordBuffer, CompareValues) {
    const FieldDescriptor number = Field(0, 0), text = Field(1, 0), boolean = Field(5, 0), date = Field(2, 0);
    struct Case { const FieldDescriptor* field; const void* a; const void* b; int oem; int expected; };
    const double one = 1.0, near = 1.0 + 1e-14, apart = 1.0 + 1e-12;
    const int16_t t1 = 1, tm1 = -1, f = 0;
    const uint32_t d1 = 5, d2 = 0x80000000u;
    // Numbers 1e-14 apart count as equal, those 1e-12 apart do not. "a" sorts before "B" when case
    // is ignored, but after it as OEM bytes (0x61 against 0x42). Booleans 1 and -1 are both true,
    // dates compare unsigned, and null sorts before a value and equals null.
    const Case cases[] = {
        {&number, &one, &near, 0, 0},   {&number, &one, &apart, 0, -1}, {&number, &apart, &one, 0, 1},
        {&text, "a", "B", 0, -1},       {&text, "a", "B", 1, 1},        {&text, "Name", "NAME", 0, 0},
        {&boolean, &t1, &tm1, 0, 0},    {&boolean, &t1, &f, 0, 1},      {&date, &d1, &d2, 0, -1},
        {&number, nullptr, &one, 0, -1}, {&number, nullptr, nullptr, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataBuffCmpValues(c.field, c.a, c.b, c.oem), c.expected)
            << "type " << c.field->valueType << " case " << (&c - cases);
}

TEST(RecordBuffer, CopyBetweenRecordIdSizes) {
    Buffer src(2, 8);
    const FieldDescriptor a = Field(1, 0), b = Field(0, 1);
    const double n = 3.0;
    DataBuffSetValue(&a, src.rb(), 256, "hello");
    DataBuffSetValue(&b, src.rb(), 256, &n);
    // With two fields the id starts at 9 + 8 = 17.
    std::memset(src.bytes.data() + 17, 0xAB, 8);  // the record id

    Buffer wide(2, 12);
    ASSERT_EQ(DataBuffCopyBuff(8, src.rb(), 12, 256, wide.rb()), 0u);
    EXPECT_EQ(wide.used(), src.used() + 4);
    EXPECT_EQ(wide.offset(0), src.offset(0) + 4);
    EXPECT_EQ(wide.offset(1), src.offset(1) + 4);
    // The destination id covers bytes 17 to 28. Zeros there show that an id of another size is not
    // carried over, since the source id holds 0xAB.
    for (int i = 17; i < 29; ++i) EXPECT_EQ(wide.bytes[i], 0) << i;
    EXPECT_STREQ(static_cast<char*>(DataBuffGetValuePtr(&a, wide.rb())), "hello");
    EXPECT_EQ(NumberAt(DataBuffGetValuePtr(&b, wide.rb())), 3.0);

    // 32 bytes hold the empty layout of 9 + 8 + 12 = 29, but not the 43 bytes that the copy needs.
    Buffer small(2, 12, 32);
    EXPECT_EQ(DataBuffCopyBuff(8, src.rb(), 12, 32, small.rb()), src.used() + 4);

    Buffer same(2, 8);
    ASSERT_EQ(DataBuffCopyBuff(8, src.rb(), 8, 256, same.rb()), 0u);
    EXPECT_EQ(std::memcmp(same.bytes.data(), src.bytes.data(), src.used()), 0);
}

TEST(RecordBuffer, RecordSizeAndCompareBuffersSkipMemos) {
    FieldDescriptor fields[3] = {Field(1, 0, 20), Field(4, 1), Field(9, 2, 6)};
    TableHandle table{};
    table.fieldCount = 3;
    table.fields = fields;
    table.recordIdSize = 4;
    // Id, three offsets, fixed bytes, then the largest value sizes: 20 characters plus terminator,
    // 4 for the memo, and the 6 declared for type 9.
    EXPECT_EQ(DataBuffRecSize(&table), 4u + 12 + 9 + 21 + 4 + 6);

    Buffer x(3, 4), y(3, 4);
    const uint32_t memo1 = 1, memo2 = 2;
    DataBuffSetValue(&fields[0], x.rb(), 256, "same");
    DataBuffSetValue(&fields[0], y.rb(), 256, "SAME");
    DataBuffSetValue(&fields[1], x.rb(), 256, &memo1);
    DataBuffSetValue(&fields[1], y.rb(), 256, &memo2);
    // The memo values 1 and 2 differ, yet the records compare equal; the third field is unset in
    // both.
    EXPECT_EQ(DataBuffCmpBuffs(&table, x.rb(), y.rb(), 0), 0);
    DataBuffSetValue(&fields[0], y.rb(), 256, "samf");
    EXPECT_EQ(DataBuffCmpBuffs(&table, x.rb(), y.rb(), 0), -1);
}

}  // namespace
