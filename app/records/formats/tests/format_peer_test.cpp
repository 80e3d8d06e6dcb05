// Numbers and dates shown through display formats beside what Python's own
// formatting gives for the same pattern, where the two sets of rules agree.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "byte_order.h"
#include "format_fixture.h"
#include "format_list.h"

using namespace records;

namespace {

struct NumberCase {
    const char* pattern;  // ours
    const char* python;   // the same pattern as Python's format() writes it
    double value;
};

// The strftime column uses %-d and %-m, a C library extension that drops the leading zero, to pair
// with the single-letter d and M of the patterns.
struct DateCase {
    const char* pattern;
    const char* strftime;
    int year, month, day;
};

// No value lies exactly halfway at the digit it is rounded to, so the expected text doesn't depend
// on how ties are broken: 1234567.891 under #,##0 gives 1,234,568, and -7.26 under 0.0 gives -7.3.
const NumberCase kNumbers[] = {
    {"#,##0.00", ",.2f", 1234.567},     {"#,##0.00", ",.2f", -98765.4321}, {"#,##0.00", ",.2f", 1e6},
    {"#,##0.00", ",.2f", 0.25},         {"0.000", ".3f", 3.14159},         {"0.000", ".3f", 12},
    {"#,##0", ",.0f", 1234567.891},     {"0", ".0f", 42.2},                {"0.0", ".1f", -7.26},
    {"#,##0.000", ",.3f", 987654.3219},
};

// The days include the leap day of 2000 and 1 March 2100, which follows a 28-day February; a wrong
// century rule would shift them. 1957-06-23 under M/d/yy gives 6/23/57.
const DateCase kDates[] = {
    {"dd/MM/yyyy", "%d/%m/%Y", 1967, 2, 5},    {"yyyy-MM-dd", "%Y-%m-%d", 2024, 12, 31},
    {"MMMM d, yyyy", "%B %-d, %Y", 2000, 2, 29}, {"ddd, MMM dd yy", "%a, %b %d %y", 1999, 7, 4},
    {"dddd", "%A", 1900, 1, 1},                {"d MMMM yyyy", "%-d %B %Y", 2100, 3, 1},
    {"M/d/yy", "%-m/%-d/%y", 1957, 6, 23},
};

// Runs a Python program and gives its output lines.
std::vector<std::string> PythonLines(const std::string& program, const std::string& folder) {
    const std::string path = folder + "/peer.py";
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before Python opens it.
    std::ofstream(path) << program;
    std::vector<std::string> lines;
    // LC_ALL=C fixes %A, %a, %B and %b to the English names, whatever locale the test runs under.
    // Without an interpreter the shell prints nothing to standard output, so the result stays
    // empty and the tests skip.
    FILE* pipe = popen(("LC_ALL=C /usr/bin/python3 " + path).c_str(), "r");
    if (!pipe) return lines;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    pclose(pipe);
    return lines;
}

class FormatPeer : public formattest::FormatFixture {
protected:
    // Compiles the formula, registers it in the fixture's document and formats through the number
    // that gives. The value pointer must match the type: a double for a number, a 32-bit day for a
    // date.
    std::string Ours(uint32_t type, const void* value, const std::string& formula) {
        std::vector<uint8_t> format(kFormatBlobMax, 0);
        // A result no larger than the header would mean that no compiled formula follows it.
        EXPECT_GT(FmtCompileFormula(formula.c_str(), format.data()), kFormatHeaderSize) << formula;
        const uint16_t number = FmtFindOrAdd(doc_, format.data());
        FieldRecord field{};
        field.dataType = type;
        char text[128] = {};
        FmtFormatValue(text, sizeof text, value, &field, number);
        return text;
    }
};

TEST_F(FormatPeer, NumbersMatchPythonsFormatting) {
    std::string program;
    for (const NumberCase& c : kNumbers) {
        char line[128];
        // Seventeen significant digits reproduce a double exactly, so Python formats the very
        // value given to Ours.
        std::snprintf(line, sizeof line, "print(format(%.17g, '%s'))\n", c.value, c.python);
        program += line;
    }
    const std::vector<std::string> expected = PythonLines(program, Root());
    if (expected.empty()) GTEST_SKIP() << "python3 is not installed";
    // The loop pairs output line i with case i, so the counts must agree before either is indexed;
    // a script that stops early fails here.
    ASSERT_EQ(expected.size(), std::size(kNumbers));
    for (size_t i = 0; i < expected.size(); ++i) {
        const NumberCase& c = kNumbers[i];
        EXPECT_EQ(Ours(kValueNumber, &c.value, std::string("FormatNumber(Value, '") + c.pattern + "')"), expected[i])
            << c.pattern << " " << c.value;
    }
}

TEST_F(FormatPeer, DatesMatchPythonsStrftime) {
    std::string program = "import datetime\n";
    for (const DateCase& c : kDates) {
        char line[160];
        // The strftime pattern goes in as an argument, so snprintf copies its percent signs
        // unchanged.
        std::snprintf(line, sizeof line, "print(datetime.date(%d, %d, %d).strftime('%s'))\n", c.year, c.month, c.day,
                      c.strftime);
        program += line;
    }
    const std::vector<std::string> expected = PythonLines(program, Root());
    if (expected.empty()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(expected.size(), std::size(kDates));
    for (size_t i = 0; i < expected.size(); ++i) {
        const DateCase& c = kDates[i];
        const uint32_t day = toDate(c.year, c.month, c.day);
        EXPECT_EQ(Ours(kValueDate, &day, std::string("FormatDate(Value, '") + c.pattern + "')"), expected[i])
            << c.pattern;
    }
}

}  // namespace
