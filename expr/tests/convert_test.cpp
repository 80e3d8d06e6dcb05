// ConvertVal over every source type and target type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Drives ConvertVal from a table of raw byte buffers and compares the bytes it writes back. A case
// names a source type, its bytes, a target and the expected outcome; the test feeds these in and
// reads two separate signals, the return value and the error flag. Small helpers turn numbers and
// strings into the exact byte layout on both sides. The suite set-up runs once and starts the
// engine with US settings, which the date and time texts in the table depend on.
class Convert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::SetYearWindow(80);
        exprtest::StartWithUsLocale();
    }
};

// The width of T decides how many bytes a case supplies or checks, so the table spells out
// uint32_t for dates and times and int16_t for booleans. A plain 1 would deduce int and give four
// bytes where a boolean has two.
template <typename T>
std::vector<uint8_t> ConvertBytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
// Copies size() + 1 bytes, so a result that lacks its terminating NUL fails the comparison.
std::vector<uint8_t> TerminatedText(const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); }

struct ConvertCase {
    const char* what;
    uint32_t sourceType;
    std::vector<uint8_t> source;
    ConversionTarget target;
    // The value expected in the error flag: 1 for a refused conversion, 0 for one that succeeded.
    int error;
    std::vector<uint8_t> expected;  // bytes of the result (texts with their NUL)
};

TEST_F(Convert, EverySourceIntoEveryTarget) {
    const uint32_t day = toDate(1999, 2, 5);
    // Times count hundredths of a second: 7 pm is 19 * 360000 = 6840000, and the cap 8639999 is
    // one less than 24 * 360000.
    const uint32_t time = toTime(13, 5, 7, 25);
    // The second member is the length. For text it counts characters without the NUL, so 3 cuts
    // "abcdefghijkl" to "abc", while the memo target with the same 3 takes the text whole.
    const ConversionTarget number{kValueNumber, 10, 2}, text{kValueText, 10, 0}, memo{kValueMemo, 3, 0},
        date{kValueDate, 4, 0}, timeT{kValueTime, 4, 0}, boolean{kValueBoolean, 2, 0};
    // Numbers lose their fraction on the way to a date (3.9 gives 3) and are clamped to
    // 0..3000000. A number too wide for its text becomes stars, whereas a long text is cut. A
    // boolean 2 becomes the number 1.0, but boolean to boolean keeps the stored -3.
    const ConvertCase cases[] = {
        {"number to number", kValueNumber, ConvertBytes(3.5), number, 0, ConvertBytes(3.5)},
        {"number to text", kValueNumber, ConvertBytes(-3.25), text, 0, TerminatedText("-3.25")},
        {"number to narrow text", kValueNumber, ConvertBytes(123456.0), {kValueText, 3, 0}, 0, TerminatedText("***")},
        {"number to date", kValueNumber, ConvertBytes(3.9), date, 0, ConvertBytes<uint32_t>(3)},
        {"number to date capped", kValueNumber, ConvertBytes(5e6), date, 0, ConvertBytes<uint32_t>(3000000)},
        {"negative number to date", kValueNumber, ConvertBytes(-4.0), date, 0, ConvertBytes<uint32_t>(0)},
        {"number to time capped", kValueNumber, ConvertBytes(9e6), timeT, 0, ConvertBytes<uint32_t>(8639999)},
        {"number to boolean", kValueNumber, ConvertBytes(0.5), boolean, 0, ConvertBytes<int16_t>(1)},
        {"tiny number to boolean", kValueNumber, ConvertBytes(1e-11), boolean, 0, ConvertBytes<int16_t>(0)},
        {"text to number", kValueText, TerminatedText("12.50"), number, 0, ConvertBytes(12.5)},
        {"bad text to number", kValueText, TerminatedText("abc"), number, 1, {}},
        {"text to text cut", kValueText, TerminatedText("abcdefghijkl"), {kValueText, 3, 0}, 0, TerminatedText("abc")},
        {"text to memo whole", kValueText, TerminatedText("abcdefghijkl"), memo, 0, TerminatedText("abcdefghijkl")},
        {"text to date", kValueText, TerminatedText("2/5/1999"), date, 0, ConvertBytes(day)},
        {"bad text to date", kValueText, TerminatedText("2/30/1999"), date, 1, {}},
        {"text to time", kValueText, TerminatedText("7 pm"), timeT, 0, ConvertBytes<uint32_t>(19 * 360000)},
        {"text to boolean", kValueText, TerminatedText("No"), boolean, 0, ConvertBytes<int16_t>(0)},
        {"memo to number", kValueMemo, TerminatedText("42"), number, 0, ConvertBytes(42.0)},
        {"date to number", kValueDate, ConvertBytes(day), number, 0, ConvertBytes(static_cast<double>(day))},
        {"date to text", kValueDate, ConvertBytes(day), text, 0, TerminatedText("2/5/1999")},
        {"date to date", kValueDate, ConvertBytes(day), date, 0, ConvertBytes(day)},
        {"date to time", kValueDate, ConvertBytes(day), timeT, 1, {}},
        {"date to boolean", kValueDate, ConvertBytes(day), boolean, 0, ConvertBytes<int16_t>(1)},
        {"time to number", kValueTime, ConvertBytes(time), number, 0, ConvertBytes(static_cast<double>(time))},
        {"time to text", kValueTime, ConvertBytes(time), {kValueText, 13, 0}, 0, TerminatedText("1:05:07.25 PM")},
        {"time to time", kValueTime, ConvertBytes(time), timeT, 0, ConvertBytes(time)},
        {"time to date", kValueTime, ConvertBytes(time), date, 1, {}},
        {"midnight to boolean", kValueTime, ConvertBytes<uint32_t>(0), boolean, 0, ConvertBytes<int16_t>(0)},
        {"boolean to number", kValueBoolean, ConvertBytes<int16_t>(2), number, 0, ConvertBytes(1.0)},
        {"boolean to text", kValueBoolean, ConvertBytes<int16_t>(1), text, 0, TerminatedText("Yes")},
        {"boolean to empty text", kValueBoolean, ConvertBytes<int16_t>(1), {kValueText, 0, 0}, 1, {}},
        {"boolean to date", kValueBoolean, ConvertBytes<int16_t>(1), date, 1, {}},
        {"boolean to time", kValueBoolean, ConvertBytes<int16_t>(1), timeT, 1, {}},
        {"boolean to boolean", kValueBoolean, ConvertBytes<int16_t>(-3), boolean, 0, ConvertBytes<int16_t>(-3)},
        {"picture source", kValuePicture, ConvertBytes<uint32_t>(1), number, 1, {}},
        {"picture target", kValueNumber, ConvertBytes(1.0), {kValuePicture, 4, 0}, 1, {}},
        {"unknown target", kValueNumber, ConvertBytes(1.0), {9, 4, 0}, 1, {}},
    };
    for (const ConvertCase& c : cases) {
        std::vector<uint8_t> out(64, 0xEE);
        // Starts at a value that no case expects, so a call that leaves the flag unset fails for
        // successes as well as refusals.
        int error = -1;
        // The return value is 0 even for refused conversions; the flag alone tells them apart.
        EXPECT_EQ(ConvertVal(c.sourceType, 0, c.source.data(), &c.target, &error, out.data()), 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Refused cases list no bytes, so their output is not compared.
        if (!c.expected.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected) << c.what;
        }
    }
}

TEST_F(Convert, BlankSourceWritesNothing) {
    const ConversionTarget targets[] = {{kValueNumber, 10, 2}, {kValueText, 10, 0}, {kValueBoolean, 2, 0}};
    for (const ConversionTarget& t : targets) {
        std::vector<uint8_t> out(16, 0xEE);
        // Starts at 0, the opposite of the expected 1. The value 1.0 converts without error when
        // it is not blank, so only the blank argument can raise the flag.
        int error = 0;
        const double v = 1;
        EXPECT_EQ(ConvertVal(kValueNumber, 1, &v, &t, &error, out.data()), 0);
        EXPECT_EQ(error, 1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
    }
}

}  // namespace
