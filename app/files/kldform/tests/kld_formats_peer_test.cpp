// Host edit codes' display formats applied by the expression library beside
// what Python's own formatting gives for the same meaning, and the picture
// text of each code as the format language receives it.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format_fixture.h"
#include "format_list.h"
#include "kld_edit_formats.h"
#include "platform/testing/python_session.h"

using namespace records;

namespace {

// Compares two independent renderings of one value: the format made from an edit code and applied
// by FmtFormatValue, and a line printed by a Python script. The Python session is shared by the
// suite.
class KldFormats : public formattest::FormatFixture {
protected:
    static void SetUpTestSuite() {
        FormatFixture::SetUpTestSuite();
        python_ = std::make_unique<debian_python::PythonSession>();
    }
    // Reverse order of the set-up: the session goes before the base fixture's suite state.
    static void TearDownTestSuite() {
        python_.reset();
        FormatFixture::TearDownTestSuite();
    }
    // The value shown through the format of the edit code on a column.
    std::string Ours(int dataType, const char* editCode, int width, uint32_t valueType, const void* value) {
        const kldform::FormColumn column(1, "H", dataType, "", 0, width, editCode, 1, "DEFAULT", "DEFAULT", 0);
        // The filler keeps an untouched blob from passing as an empty format: two bytes of 0xEE
        // would read as length 61166, not 0.
        std::vector<uint8_t> blob(kFormatBlobMax, 0xEE);
        kldimport::FmtFromEditCode(column, blob.data());
        // The blob starts with its own length, low byte first.
        const uint16_t length = static_cast<uint16_t>(blob[0] | (blob[1] << 8));
        EXPECT_GT(length, kFormatHeaderSize) << editCode;
        // A length no greater than the header means there is no picture text. EXPECT_GT does not
        // leave the function, so this return keeps such a blob out of the document's format list.
        if (length <= kFormatHeaderSize) return "(no format)";
        const uint16_t number = FmtFindOrAdd(doc_, blob.data());
        FieldRecord field{};
        field.dataType = valueType;
        char text[128] = {};
        FmtFormatValue(text, sizeof text, value, &field, number);
        return text;
    }
    // Runs the script and returns its output line by line. A failed run gives an empty list, which
    // the callers take as the reason to skip.
    std::vector<std::string> Python(const std::string& program) {
        const std::string path = Root() + "/edit_codes.py";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Python reads it.
        std::ofstream(path) << program;
        int status = -1;
        const std::string out = python_->Run({path}, &status);
        std::vector<std::string> lines;
        if (status != 0) return lines;
        size_t start = 0;
        // A line counts once its newline is found; text after the last newline is dropped.
        for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(out.substr(start, end - start));
        return lines;
    }
    static inline std::unique_ptr<debian_python::PythonSession> python_;
};

// The expected lines are used up in order through `at`, so the script's prints and the loops below
// must keep the same sequence: seven codes for each number, then the dates, then the times.
TEST_F(KldFormats, NumbersDatesAndTimesMatchPython) {
    const double numbers[] = {1234.25, -7};
    // For -7 the number lines are -$7.00, -7, -7.00%, -0007.00, 00007, -7 and -7e+00. The
    // zero-filled I2 text is seven places without its sign, so the minus brings it to the column's
    // eight.
    const std::string program =
        "import datetime\n"
        "def sign(x, text): return ('-' if x < 0 else '') + text\n"
        "for x in (1234.25, -7):\n"
        "    print(sign(x, f'${abs(x):,.2f}'))\n"   // D2
        "    print(sign(x, f'{abs(x):,.0f}'))\n"    // K0
        "    print(sign(x, f'{abs(x):,.2f}%'))\n"   // P2 (the field is divided by 100 first)
        "    print(sign(x, f'{abs(x):07.2f}'))\n"   // I2 on 8 places: zeros in front, a minus sign
        "    print(f'{abs(x):05.0f}')\n"             // J0 on 5 places: zeros in front, no sign
        "    print(sign(x, f'{abs(x):.0f}') if x < 0 else ' ' + f'{x:.0f}')\n"  // L: a blank for the plus
        "    print(sign(x, (lambda m, e: m.rstrip('0').rstrip('.') + 'e' + e)(*f'{abs(x):.8e}'.split('e'))))\n"  // E3 on 12
        "d = datetime.date(2026, 3, 9)\n"
        "print(d.strftime('%Y-%m-%d'))\n"           // TDY-
        "print(d.strftime('%m/%d/%y'))\n"           // TDMA/
        "print(d.strftime('%d.%m.%Y'))\n"           // TDD.
        "t = datetime.time(14, 5, 9)\n"
        "print(t.strftime('%H.%M.%S'))\n"           // TTS.
        "print(t.strftime('%-I:%M%p'))\n";         // TTU: hours without a leading zero, "AM"/"PM" as they stand
    const std::vector<std::string> expected = Python(program);
    if (expected.empty()) GTEST_SKIP() << "python3 is not installed";
    // Two numbers by seven codes make 14, and three dates and two times bring it to 19. A new code
    // needs its print line and this count changed too.
    ASSERT_EQ(expected.size(), 19u);
    size_t at = 0;
    for (const double x : numbers)
        for (const auto& [code, width] : {std::pair{"D2", 12}, {"K0", 12}, {"P2", 12}, {"I2", 8}, {"J0", 5},
                                          {"L", 8}, {"E3", 12}}) {
            // The percent format multiplies by 100 when it shows a value, so 1234.25 goes in as
            // 12.3425 and comes out as 1,234.25%.
            const double shown = code[0] == 'P' ? x / 100 : x;
            EXPECT_EQ(Ours(kldform::kFormNumeric, code, width, kValueNumber, &shown), expected[at++])
                << code << " " << x;
        }
    const uint32_t day = toDate(2026, 3, 9);
    for (const char* code : {"TDY-", "TDMA/", "TDD."})
        EXPECT_EQ(Ours(kldform::kFormDate, code, 10, kValueDate, &day), expected[at++]) << code;
    // Times are counted in hundredths of a second since midnight: 14:05:09 is 50709 seconds, or
    // 5070900.
    const uint32_t time = ((14 * 60 + 5) * 60 + 9) * 100;
    // The 24-hour style carries a blank as its suffix text.
    for (const char* code : {"TTS.", "TTU:"}) {
        std::string ours = Ours(kldform::kFormTime, code, 10, kValueTime, &time);
        // Only the 24-hour code loses one trailing blank; for the other code an extra blank would
        // be a mismatch.
        if (code[2] == 'S' && !ours.empty() && ours.back() == ' ') ours.pop_back();
        EXPECT_EQ(ours, expected[at++]) << code;
    }
}

// The script builds the date from bare numbers, giving 3/9/2026, because the short date has no
// leading zeros.
TEST_F(KldFormats, TheLocalesDateAndTimeFormats) {
    const std::vector<std::string> expected =
        Python("import datetime\nd = datetime.date(2026, 3, 9)\nprint(f'{d.month}/{d.day}/{d.year}')\n");
    if (expected.empty()) GTEST_SKIP() << "python3 is not installed";
    const uint16_t date = kldimport::FmtLocaleShortDate(doc_);
    ASSERT_NE(date, 0);
    EXPECT_EQ(kldimport::FmtLocaleShortDate(doc_), date) << "found again, not added twice";
    char text[64] = {};
    FmtFormatDate(text, sizeof text, toDate(2026, 3, 9), date);
    EXPECT_EQ(std::string(text), expected[0]) << "the locale's M/d/yyyy";
    const uint16_t time = kldimport::FmtLocaleTime(doc_);
    ASSERT_NE(time, 0);
    EXPECT_NE(time, date);
    // An afternoon time is used so that a 12-hour clock has to show PM.
    FmtFormatTime(text, sizeof text, ((14 * 60 + 5) * 60 + 9) * 100, time);
    EXPECT_NE(std::string(text).find("PM"), std::string::npos) << text << ": the 12-hour clock shows its PM text";
}

TEST_F(KldFormats, TypesWithoutFormatsAndMeasuring) {
    const kldform::FormColumn text(1, "H", kldform::kFormChar, "", 0, 10, "C", 1, "DEFAULT", "DEFAULT", 0);
    // With this filler a length of 0 can only come from FmtFromEditCode writing it, even for a
    // type that has no format.
    std::vector<uint8_t> blob(kFormatBlobMax, 0xEE);
    kldimport::FmtFromEditCode(text, blob.data());
    EXPECT_EQ(blob[0] | (blob[1] << 8), 0) << "a character column has no format";
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const SIZE one = kldimport::TextExtentFixedFont(dc, 12, "Courier New", 700, " ");
    // A wide letter and a narrow dot are measured ten times each; equal widths show that the face
    // found is really fixed-pitch.
    const SIZE ten = kldimport::TextExtentFixedFont(dc, 12, "Courier New", 700, "MMMMMMMMMM");
    const SIZE dots = kldimport::TextExtentFixedFont(dc, 12, "Courier New", 700, "..........");
    EXPECT_GT(one.cy, 0);
    EXPECT_EQ(ten.cx, dots.cx) << "a fixed-pitch face";
    // The tolerance allows one unit of rounding for each of the ten characters.
    EXPECT_NEAR(ten.cx, 10 * one.cx, 10);
    DeleteDC(dc);
}

}  // namespace
