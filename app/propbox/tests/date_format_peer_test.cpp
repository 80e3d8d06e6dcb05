// Date formats built from the format dialog's part controls, shown on a
// table of dates beside what GNU date prints for the same layout in the C
// locale.
#include <cstdio>
#include <string>
#include <vector>

#include "fmt_controls.h"
#include "platform/testing/command_output.h"
#include "format_fixture.h"

using namespace pbx;

namespace {

struct PeerFormat {
    const char* pattern;  // as typed into the dialog
    const char* date;     // the same layout for GNU date
};

// A single D or M pairs with the GNU form that has a dash, which drops the leading zero: 5
// February 1967 gives 5/2/67 for the second entry, while DD gives 05.
const PeerFormat kFormats[] = {
    {"DD MMMM YYYY", "%d %B %Y"},         {"D/M/YY", "%-d/%-m/%y"},
    {"MM/DD/YYYY", "%m/%d/%Y"},           {"YYYY-MM-DD", "%Y-%m-%d"},
    {"DDDD, MMMM D, YYYY", "%A, %B %-d, %Y"}, {"DDD, D MMM YYYY", "%a, %-d %b %Y"},
    {"MMM-YY", "%b-%y"},                  {"D.M.YYYY", "%-d.%-m.%Y"},
};

// The table includes the leap day of 2000, the day after the end of February in 1900, which had no
// leap day, and both ends of a year.
const char* const kDates[] = {"1967-02-05", "1957-06-23", "2000-02-29", "1999-12-31", "2024-01-01", "1900-03-01",
                              "2038-01-19", "1970-07-04"};

// The layout is passed to the shell in single quotes, so it may hold spaces but no apostrophe. The
// C locale fixes the month and weekday names to English.
std::string GnuDate(const char* date, const char* layout) {
    const std::string command = std::string("LC_ALL=C date -d ") + date + " +'" + layout + "'";
    std::string out = test_pictures::CommandOutput(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class DateFormatPeer : public formattest::FormatFixture {};

TEST_F(DateFormatPeer, PartControlsShowDatesAsGnuDatePrintsThem) {
    // The tool is tried once on a known date, so a missing or different date command stops the
    // test here instead of failing for each pair.
    ASSERT_EQ(GnuDate("1967-02-05", "%d %B %Y"), "05 February 1967") << "GNU date is needed";
    for (const PeerFormat& f : kFormats) {
        SCOPED_TRACE(f.pattern);
        FmtControls controls;
        controls.kind = kFormatKindDate;
        ASSERT_TRUE(FmtSetDateParts(controls.date, f.pattern, true));
        std::vector<uint8_t> format(records::kFormatBlobMax, 0);
        ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
        for (const char* date : kDates) {
            int year = 0, month = 0, day = 0;
            ASSERT_EQ(std::sscanf(date, "%d-%d-%d", &year, &month, &day), 3);
            // The value is evaluated as a 32-bit date number, the form the format library takes by
            // pointer.
            const uint32_t value = toDate(year, month, day);
            char text[128] = {};
            int length = 0;
            ASSERT_EQ(records::FmtEvalFormulaText(kValueDate, format.data(), &value, &length, text, sizeof text), 1);
            EXPECT_EQ(text, GnuDate(date, f.date)) << date;
        }
    }
}

}  // namespace
