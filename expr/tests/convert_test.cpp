// ConvertVal over every source type and target type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

class Convert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        exprtest::FreshConfigDir();
        exprtest::SetYearWindow(80);
        exprtest::StartWithUsLocale();
    }
};

template <typename T>
std::vector<uint8_t> Bytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); }

struct Case {
    const char* what;
    uint32_t sourceType;
    std::vector<uint8_t> source;
    ConversionTarget target;
    int error;
    std::vector<uint8_t> expected;  // bytes of the result (texts with their NUL)
};

TEST_F(Convert, EverySourceIntoEveryTarget) {
    const uint32_t day = toDate(1999, 2, 5);
    const uint32_t time = toTime(13, 5, 7, 25);
    const ConversionTarget number{kValueNumber, 10, 2}, text{kValueText, 10, 0}, memo{kValueMemo, 3, 0},
        date{kValueDate, 4, 0}, timeT{kValueTime, 4, 0}, boolean{kValueBoolean, 2, 0};
    const Case cases[] = {
        {"number to number", kValueNumber, Bytes(3.5), number, 0, Bytes(3.5)},
        {"number to text", kValueNumber, Bytes(-3.25), text, 0, Text("-3.25")},
        {"number to narrow text", kValueNumber, Bytes(123456.0), {kValueText, 3, 0}, 0, Text("***")},
        {"number to date", kValueNumber, Bytes(3.9), date, 0, Bytes<uint32_t>(3)},
        {"number to date capped", kValueNumber, Bytes(5e6), date, 0, Bytes<uint32_t>(3000000)},
        {"negative number to date", kValueNumber, Bytes(-4.0), date, 0, Bytes<uint32_t>(0)},
        {"number to time capped", kValueNumber, Bytes(9e6), timeT, 0, Bytes<uint32_t>(8639999)},
        {"number to boolean", kValueNumber, Bytes(0.5), boolean, 0, Bytes<int16_t>(1)},
        {"tiny number to boolean", kValueNumber, Bytes(1e-11), boolean, 0, Bytes<int16_t>(0)},
        {"text to number", kValueText, Text("12.50"), number, 0, Bytes(12.5)},
        {"bad text to number", kValueText, Text("abc"), number, 1, {}},
        {"text to text cut", kValueText, Text("abcdefghijkl"), {kValueText, 3, 0}, 0, Text("abc")},
        {"text to memo whole", kValueText, Text("abcdefghijkl"), memo, 0, Text("abcdefghijkl")},
        {"text to date", kValueText, Text("2/5/1999"), date, 0, Bytes(day)},
        {"bad text to date", kValueText, Text("2/30/1999"), date, 1, {}},
        {"text to time", kValueText, Text("7 pm"), timeT, 0, Bytes<uint32_t>(19 * 360000)},
        {"text to boolean", kValueText, Text("No"), boolean, 0, Bytes<int16_t>(0)},
        {"memo to number", kValueMemo, Text("42"), number, 0, Bytes(42.0)},
        {"date to number", kValueDate, Bytes(day), number, 0, Bytes(static_cast<double>(day))},
        {"date to text", kValueDate, Bytes(day), text, 0, Text("2/5/1999")},
        {"date to date", kValueDate, Bytes(day), date, 0, Bytes(day)},
        {"date to time", kValueDate, Bytes(day), timeT, 1, {}},
        {"date to boolean", kValueDate, Bytes(day), boolean, 0, Bytes<int16_t>(1)},
        {"time to number", kValueTime, Bytes(time), number, 0, Bytes(static_cast<double>(time))},
        {"time to text", kValueTime, Bytes(time), {kValueText, 13, 0}, 0, Text("1:05:07.25 PM")},
        {"time to time", kValueTime, Bytes(time), timeT, 0, Bytes(time)},
        {"time to date", kValueTime, Bytes(time), date, 1, {}},
        {"midnight to boolean", kValueTime, Bytes<uint32_t>(0), boolean, 0, Bytes<int16_t>(0)},
        {"boolean to number", kValueBoolean, Bytes<int16_t>(2), number, 0, Bytes(1.0)},
        {"boolean to text", kValueBoolean, Bytes<int16_t>(1), text, 0, Text("Yes")},
        {"boolean to empty text", kValueBoolean, Bytes<int16_t>(1), {kValueText, 0, 0}, 1, {}},
        {"boolean to date", kValueBoolean, Bytes<int16_t>(1), date, 1, {}},
        {"boolean to time", kValueBoolean, Bytes<int16_t>(1), timeT, 1, {}},
        {"boolean to boolean", kValueBoolean, Bytes<int16_t>(-3), boolean, 0, Bytes<int16_t>(-3)},
        {"picture source", kValuePicture, Bytes<uint32_t>(1), number, 1, {}},
        {"picture target", kValueNumber, Bytes(1.0), {kValuePicture, 4, 0}, 1, {}},
        {"unknown target", kValueNumber, Bytes(1.0), {9, 4, 0}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(64, 0xEE);
        int error = -1;
        EXPECT_EQ(ConvertVal(c.sourceType, 0, c.source.data(), &c.target, &error, out.data()), 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()), c.expected) << c.what;
        }
    }
}

TEST_F(Convert, BlankSourceWritesNothing) {
    const ConversionTarget targets[] = {{kValueNumber, 10, 2}, {kValueText, 10, 0}, {kValueBoolean, 2, 0}};
    for (const ConversionTarget& t : targets) {
        std::vector<uint8_t> out(16, 0xEE);
        int error = 0;
        const double v = 1;
        EXPECT_EQ(ConvertVal(kValueNumber, 1, &v, &t, &error, out.data()), 0);
        EXPECT_EQ(error, 1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
    }
}

}  // namespace
