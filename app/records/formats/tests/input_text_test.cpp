// Typed text converted to field values: stored, refused with the field's
// message, or left unchanged.
#include <cstring>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "input_text.h"

using namespace records;

namespace {

class InputText : public formattest::FormatFixture {
protected:
    // Decimals of -1 and a width of 0 leave a number without limits of its own. Only text takes
    // its storage size from the width; the other types get 8 bytes here, though a date or time
    // fills just 4.
    static FieldRecord Field(uint32_t type, uint32_t width = 0, int32_t decimals = -1) {
        FieldRecord f{};
        f.dataType = type;
        f.width = width;
        f.decimals = decimals;
        f.storageSize = type == kValueText ? static_cast<uint16_t>(width) : 8;
        return f;
    }
    // The buffer of a field holding no value.
    static std::vector<uint8_t> Empty(const FieldRecord& f) {
        std::vector<uint8_t> b(FldWorkBufferSize(&f), 0);
        // Byte 0 holds the flags and the value starts at byte 1, the layout the readers below rely
        // on.
        b[0] = kValueBlankFlag;
        return b;
    }
    // The value sits at an odd offset, so it is copied out rather than read through a double
    // pointer.
    static double NumberIn(const std::vector<uint8_t>& b) {
        double d = 0;
        std::memcpy(&d, b.data() + 1, 8);
        return d;
    }
    // Serves both dates and times, which are 32-bit values.
    static uint32_t WordIn(const std::vector<uint8_t>& b) {
        uint32_t w = 0;
        std::memcpy(&w, b.data() + 1, 4);
        return w;
    }
};

TEST_F(InputText, BadInputKeepsThePreviousValue) {
    // The unlimited number is used for malformed syntax, while the one of width 5 refuses the
    // well-formed 123456 because it has six digits.
    const FieldRecord number = Field(kValueNumber, 5, 2), freeNumber = Field(kValueNumber), text = Field(kValueText, 10),
                      date = Field(kValueDate), time = Field(kValueTime), memo = Field(kValueMemo),
                      picture = Field(kValuePicture);
    const std::string big(64 * 1024, 'x');
    struct Case {
        const FieldRecord* field;
        std::string text;
        int message;
    } cases[] = {
        {&freeNumber, "1e999", kMsgNotNumber},  {&freeNumber, "--3", kMsgNotNumber},
        {&freeNumber, "12.3.4", kMsgNotNumber}, {&freeNumber, "abc", kMsgNotNumber},
        {&freeNumber, "12,34,5", kMsgNotNumber}, {&freeNumber, "1,2345", kMsgNotNumber},
        {&freeNumber, ",5", kMsgNotNumber},     {&freeNumber, "1.5,000", kMsgNotNumber},
        {&number, "123456", kMsgDoesNotFit},    {&date, "31/02", kMsgNotDate},
        {&date, "2/30/2023", kMsgNotDate},      {&time, "25:61", kMsgNotTime},
        {&time, "12:30:75", kMsgNotTime},       {&time, "nothing", kMsgNotTime},
        {&text, big, kMsgDoesNotFit},           {&text, "short\x81", kMsgDoesNotFit},
        {&text, "0123456789x", kMsgDoesNotFit}, {&memo, "anything", kMsgCannotType},
        {&picture, "anything", kMsgCannotType},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = Empty(*c.field);
        // Clearing the blank flag makes the buffer count as holding a value, so a refusal has
        // something to preserve.
        buffer[0] = 0;
        if (buffer.size() > 1) buffer[1] = 0x5A;  // a previous value
        const std::vector<uint8_t> before = buffer;
        // Starting at 7 shows that the parser itself writes 0 on refusal; a variable left
        // untouched would fail the check.
        int changed = 7;
        EXPECT_EQ(FldParseInputText(buffer.data(), c.text.c_str(), nullptr, c.field, &changed), c.message)
            << c.text.substr(0, 20);
        // The whole buffer is compared, flag byte included, so a partial write before the refusal
        // would show up.
        EXPECT_EQ(buffer, before) << c.text.substr(0, 20);
        EXPECT_EQ(changed, 0) << c.text.substr(0, 20);
    }
}

// The comparison is on the converted value, not on the typed characters: 12.5 and 12.50 give the
// same double, and 12/31/24 must resolve to the year 2024 to match the first entry.
TEST_F(InputText, TheSameValueTypedAgainIsNoChange) {
    struct Case {
        FieldRecord field;
        const char* first;
        const char* again;
    } cases[] = {
        {Field(kValueNumber), "12.5", "12.50"},
        {Field(kValueText, 10), "Smith", "Smith"},
        {Field(kValueText, 10), "0123456789", "0123456789   "},  // blanks past the field are dropped
        {Field(kValueDate), "12/31/2024", "12/31/24"},
        {Field(kValueTime), "13:05", "1:05 PM"},
        {Field(kValueBoolean), "Yes", "true"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = Empty(c.field);
        int changed = 0;
        ASSERT_EQ(FldParseInputText(buffer.data(), c.first, nullptr, &c.field, &changed), 0) << c.first;
        // Going from blank to a value counts as a change, and the next check confirms that the
        // blank flag was removed.
        EXPECT_EQ(changed, 1) << c.first;
        EXPECT_EQ(buffer[0], 0) << c.first;
        // The second text goes into the same buffer without a reset, since the first value is what
        // it is compared with.
        ASSERT_EQ(FldParseInputText(buffer.data(), c.again, nullptr, &c.field, &changed), 0) << c.again;
        EXPECT_EQ(changed, 0) << c.again;
    }
}

TEST_F(InputText, ValuesOfEachType) {
    FieldRecord number = Field(kValueNumber, 8, 2), text = Field(kValueText, 10), date = Field(kValueDate),
                time = Field(kValueTime);
    std::vector<uint8_t> b = Empty(number);
    int changed = 0;
    ASSERT_EQ(FldParseInputText(b.data(), "-1,234.5", nullptr, &number, &changed), 0);
    EXPECT_EQ(NumberIn(b), -1234.5);
    FieldRecord freeNumber = Field(kValueNumber);
    // The buffer sized for the limited number is reused and still holds -1234.5, so this also
    // covers replacing one value with another.
    ASSERT_EQ(FldParseInputText(b.data(), "1,234,567.25", nullptr, &freeNumber, &changed), 0);
    EXPECT_EQ(NumberIn(b), 1234567.25);
    b = Empty(text);
    // Thirteen characters are typed into a field of ten. The three extra ones are blanks, so the
    // text is cut instead of refused, unlike 0123456789x in the refusal test.
    ASSERT_EQ(FldParseInputText(b.data(), "0123456789   ", nullptr, &text, &changed), 0);
    // Reading the bytes as a C string also checks that a terminator follows a value that fills the
    // field completely.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 1), "0123456789");
    b = Empty(date);
    ASSERT_EQ(FldParseInputText(b.data(), "7/4/1999", nullptr, &date, &changed), 0);
    EXPECT_EQ(WordIn(b), toDate(1999, 7, 4));
    b = Empty(time);
    ASSERT_EQ(FldParseInputText(b.data(), "13:05:09", nullptr, &time, &changed), 0);
    EXPECT_EQ(WordIn(b), toTime(13, 5, 9, 0));
}

// A logical field takes the Yes and No words, True and False, a beginning
// of any of them, 1 and 0; any other text is refused with the field's
// message and the value it held stays.
TEST_F(InputText, LogicalWordsRefusalsAndClearing) {
    const FieldRecord flag = Field(kValueBoolean);
    struct Case {
        const char* text;
        int16_t value;  // -1: refused
    } cases[] = {{"0", 0},     {"N", 0},      {"no", 0},      {"NO", 0},     {"n", 0},     {"Yes", 1},
                 {"1", 1},     {"F", 0},      {"f", 0},       {"False", 0},  {"FALSE", 0}, {"T", 1},
                 {"Y", 1},     {"ye", 1},     {"tr", 1},      {" Yes ", 1},  {"x", -1},    {"Nay", -1},
                 {"nope", -1}, {"maybe", -1}, {"Fred", -1},   {"falsely", -1}, {"2", -1},  {"yes no", -1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Empty(flag);
        b[0] = 0;
        // Holding 1 beforehand makes the outcomes distinguishable: an accepted No word must turn
        // it into 0, and a refused text such as Nay must leave it at 1.
        const int16_t held = 1;
        std::memcpy(b.data() + 1, &held, 2);
        int changed = 0;
        const int status = FldParseInputText(b.data(), c.text, nullptr, &flag, &changed);
        int16_t stored = -1;
        // Just two bytes are compared, the size of a logical value.
        std::memcpy(&stored, b.data() + 1, 2);
        if (c.value < 0) {
            EXPECT_EQ(status, kMsgNotLogical) << c.text;
            EXPECT_EQ(stored, held) << c.text;
            EXPECT_EQ(changed, 0) << c.text;
        } else {
            // A refusal here ends the test at once, since the stored value would then be the old
            // one and could match by chance.
            ASSERT_EQ(status, 0) << c.text;
            EXPECT_EQ(stored, c.value) << c.text;
        }
    }
    // Clearing a field that holds a value stores no value; an empty field
    // cleared again changes nothing.
    std::vector<uint8_t> b = Empty(flag);
    int changed = 0;
    // Gives the field a value and leaves changed at 1 from the blank start, ready for the clearing
    // below.
    FldParseInputText(b.data(), "Yes", nullptr, &flag, &changed);
    ASSERT_EQ(FldParseInputText(b.data(), "", nullptr, &flag, &changed), 0);
    EXPECT_EQ(changed, 1);
    // Equality with the flag means that no other bit of the first byte is set after clearing.
    EXPECT_EQ(b[0], kValueBlankFlag);
    // The variable still holds 1 from the first clearing, so the call must actively set it to 0
    // when there is nothing left to clear.
    ASSERT_EQ(FldParseInputText(b.data(), "", nullptr, &flag, &changed), 0);
    EXPECT_EQ(changed, 0);
}

}  // namespace
