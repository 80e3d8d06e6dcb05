// The format dialog's choices built into display formats (compiled and run
// by the expression library) and stored formats read back into them.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "byte_order.h"
#include "fmt_controls.h"
#include "format_fixture.h"
#include "pbx_date_marks.h"
#include "platform/qruin22.h"

using namespace pbx;

namespace {

// FmtBuildFromControls is given no buffer size, so the buffer has the largest size a format may
// have. It starts zeroed, so nothing stale can be mistaken for a format.
std::vector<uint8_t> NewFormat() { return std::vector<uint8_t>(records::kFormatBlobMax, 0); }

class FormatControls : public formattest::FormatFixture {
protected:
    // The format of `controls` evaluated on a value of `type`.
    static std::string Shown(const FmtControls& controls, uint32_t type, const void* value) {
        // `value` must point to what `type` calls for: a double for numbers, a 32-bit integer for
        // dates and times, and the characters themselves for text. A failed build is reported but
        // does not stop the evaluation.
        std::vector<uint8_t> format = NewFormat();
        EXPECT_TRUE(FmtBuildFromControls(controls, format.data()));
        char text[256] = {};
        int length = 0;
        records::FmtEvalFormulaText(type, format.data(), value, &length, text, sizeof text);
        return text;
    }
    static std::string ShownDate(const FmtControls& controls, int year, int month, int day) {
        const uint32_t date = toDate(year, month, day);
        return Shown(controls, kValueDate, &date);
    }
    // The result of FmtSetDateParts is ignored on purpose: a pattern that does not fit the part
    // controls is kept as a free pattern and can still be built.
    static FmtControls DateControls(const char* pattern) {
        FmtControls controls;
        controls.kind = kFormatKindDate;
        FmtSetDateParts(controls.date, pattern, true);
        return controls;
    }
    static std::string LoadText(int id) {
        char text[256] = {};
        app::LoadStringLocalized(id, text, sizeof text);
        return text;
    }
};

// Zero means the part is absent. For weekday, 1 is DDD and 2 is DDDD; month counts its letters
// from 1 to 4; day is 1 or 2 digits; year is 1 for YY and 2 for YYYY. The first literal follows
// the weekday, and the other two stand between the three ordered parts.
struct DatePartsCase {
    const char* pattern;
    bool fits;
    int order, weekday, month, day, year;
    const char* literals[3];
};

// Patterns that do not fit share one outcome: the order becomes free and the parts take a fixed
// set of values, month 3, day 1, year 2 and a comma as the last literal, whatever could be read
// before the mismatch.
TEST_F(FormatControls, DisplayPatternsSetThePartControls) {
    const std::vector<DatePartsCase> cases = {
        {"D/M/YY", true, kDateOrderDayMonthYear, 0, 1, 1, 1, {"", "/", "/"}},
        {"DD MMMM YYYY", true, kDateOrderDayMonthYear, 0, 4, 2, 2, {"", " ", " "}},
        {"dd mmmm yyyy", true, kDateOrderDayMonthYear, 0, 4, 2, 2, {"", " ", " "}},
        {"MMM D, YYYY", true, kDateOrderMonthDayYear, 0, 3, 1, 2, {"", " ", ", "}},
        {"YYYY-MM-DD", true, kDateOrderYearMonthDay, 0, 2, 2, 2, {"", "-", "-"}},
        {"DDDD, D MMMM YYYY", true, kDateOrderDayMonthYear, 2, 4, 1, 2, {", ", " ", " "}},
        {"DDD", true, kDateOrderDayMonthYear, 1, 0, 0, 0, {"", "", ""}},
        // The year after the month moves to the third place; the literal
        // before it stays between the parts.
        {"MM/YY", true, kDateOrderMonthDayYear, 0, 2, 0, 1, {"", "/", ""}},
        {"D\" of \"MMMM", true, kDateOrderDayMonthYear, 0, 4, 1, 0, {"", " of ", ""}},
        // Without a weekday there is no text before the first part.
        {"\"On \"D/M/YY", true, kDateOrderDayMonthYear, 0, 1, 1, 1, {"", "/", "/"}},
        {"YYY/MM/DD", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"MMMMM D, YYYY", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D/Y/M", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"DDD D", true, kDateOrderDayMonthYear, 1, 0, 1, 0, {" ", "", ""}},
        {"DDDDD", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D/M/YY/D", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D/M/YY !", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D/M/Y", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"Q YYYY", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D\"long text\"M", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
        {"D//////M", false, kDateOrderFree, 0, 3, 1, 2, {"", "", ","}},
    };
    for (const DatePartsCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        FmtDateParts parts;
        EXPECT_EQ(FmtSetDateParts(parts, c.pattern, true), c.fits);
        // The pattern is kept as typed even when it does not fit, since a free format is built
        // from it.
        EXPECT_EQ(parts.pattern, c.pattern);
        EXPECT_EQ(parts.order, c.order);
        EXPECT_EQ(parts.weekday, c.weekday);
        EXPECT_EQ(parts.month, c.month);
        EXPECT_EQ(parts.day, c.day);
        EXPECT_EQ(parts.year, c.year);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(parts.literals[i], c.literals[i]) << i;
    }
}

struct ShownDateCase {
    const char* pattern;
    int year, month, day;
    const char* shown;
};

// Each pattern goes through the whole path: split into parts, built into a compiled format, then
// evaluated on the date. For 5 May 1967 the quoted Q is copied and the bare Q becomes the quarter,
// giving Q2.
TEST_F(FormatControls, DateFormatsBuiltFromThePartsShowTheDate) {
    const std::vector<ShownDateCase> cases = {
        {"D/M/YY", 1967, 2, 5, "5/2/67"},
        {"DD MMMM YYYY", 1967, 2, 5, "05 February 1967"},
        {"DDDD, MMMM D, YYYY", 1967, 2, 5, "Sunday, February 5, 1967"},
        {"YYYY-MM-DD", 1957, 6, 23, "1957-06-23"},
        {"MM/YY", 2000, 2, 29, "02/00"},
        {"D\" o'clock \"MMM", 1999, 12, 31, "31 o'clock Dec"},
        // A free pattern is compiled as typed.
        {"\"Q\"Q YYYY", 1967, 5, 5, "Q2 1967"},
    };
    for (const ShownDateCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ShownDate(DateControls(c.pattern), c.year, c.month, c.day), c.shown);
    }
    // Parts chosen in the lists, with a weekday and its literal.
    FmtControls controls;
    controls.kind = kFormatKindDate;
    // The values are order, weekday, month, day, year, literals and pattern. Year first gives Sun,
    // a blank, 67, a point and blank, Feb, a blank and 05.
    controls.date = FmtDateParts{kDateOrderYearMonthDay, 1, 3, 2, 1, {" ", ". ", " "}, ""};
    EXPECT_EQ(ShownDate(controls, 1967, 2, 5), "Sun 67. Feb 05");
    // A part shown as none drops the literal after it.
    controls.date.month = 0;
    EXPECT_EQ(ShownDate(controls, 1967, 2, 5), "Sun 67. 05");
}

TEST_F(FormatControls, EveryPredefinedDatePatternComesBackFromItsFormat) {
    int count = 0;
    for (int id = kStringFirstDatePattern; id <= kStringLastDatePattern; ++id) {
        const std::string pattern = LoadText(id);
        // The loop stops at the first missing string, and the count after it turns a gap in the
        // range into a failure.
        if (pattern.empty()) break;
        ++count;
        SCOPED_TRACE(pattern);
        const FmtControls chosen = DateControls(pattern.c_str());
        std::vector<uint8_t> format = NewFormat();
        ASSERT_TRUE(FmtBuildFromControls(chosen, format.data()));
        const uint32_t date = toDate(1967, 2, 5);
        char text[128] = {};
        int length = 0;
        EXPECT_EQ(records::FmtEvalFormulaText(kValueDate, format.data(), &date, &length, text, sizeof text), 1);
        EXPECT_GT(length, 0);
        FmtControls read;
        // The format is read back into fresh controls, so what is compared can only have come from
        // the stored bytes.
        FmtReadBack(format.data(), kKindMaskDate, read);
        EXPECT_EQ(read.kind, kFormatKindDate);
        // The comparison covers the whole structure. The pattern text is blanked on both sides for
        // ordered dates, but it still counts for free ones, where it is the only record of the
        // layout.
        FmtDateParts expected = chosen.date, got = read.date;
        // Parts read from a format show their literals quoted in 133.
        if (expected.order != kDateOrderFree) expected.pattern = got.pattern = "";
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(count, kStringLastDatePattern - kStringFirstDatePattern + 1);
}

// Formats written with a numeric date style hold no pattern, so reading one has to turn the style
// into parts. Style 9 comes back with a blank as its literal although a slash was passed, so the
// separator does not apply to it.
TEST_F(FormatControls, DateStyleFormatsReadBackAsTheirPatterns) {
    struct Case {
        const char* formula;
        int order, month, day, year;
        const char* literal;
    };
    const std::vector<Case> cases = {
        {"DateText(Value, '-', 2)", kDateOrderDayMonthYear, 1, 1, 1, "-"},
        {"DateText(Value, '.', 3)", kDateOrderYearMonthDay, 1, 1, 1, "."},
        {"DateText(Value, '/', 9)", kDateOrderMonthDayYear, 4, 1, 2, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        std::vector<uint8_t> format = NewFormat();
        // Compiling returns the size of the format, so only a result larger than the header means
        // that a formula was stored.
        ASSERT_GT(records::FmtCompileFormula(c.formula, format.data()), records::kFormatHeaderSize);
        FmtControls read;
        FmtReadBack(format.data(), kKindMaskDate, read);
        EXPECT_EQ(read.kind, kFormatKindDate);
        EXPECT_EQ(read.date.order, c.order);
        EXPECT_EQ(read.date.month, c.month);
        EXPECT_EQ(read.date.day, c.day);
        EXPECT_EQ(read.date.year, c.year);
        // Literal 1 stands between the first and second parts, where the separator of the style
        // shows.
        EXPECT_EQ(read.date.literals[1], c.literal);
        // Built again from the controls, it shows what the style showed.
        const uint32_t date = toDate(1967, 2, 5);
        char styled[64] = {};
        int length = 0;
        records::FmtEvalFormulaText(kValueDate, format.data(), &date, &length, styled, sizeof styled);
        // The rebuilt format may be stored differently, so the two are compared by the text they
        // show and not by their bytes.
        EXPECT_EQ(ShownDate(read, 1967, 2, 5), styled);
    }
}

// The sample has one digit for each place in the pattern, counted up from 1: four places and two
// decimals give 1234.56, and ten places run on through 9 to 0. A zero inside quotes is not a
// place, so the fourth pattern gives 12. Only the section before the semicolon counts.
TEST_F(FormatControls, NumberPatternsShowTheirSampleNumber) {
    struct Case {
        const char* pattern;
        double sample;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"###0.00", 1234.56, "1234.56"},
        {"0.000", 1.234, "1.234"},
        {"#,##0.00;(#,##0.00)", 1234.56, "1,234.56"},
        {"\"No. 0\"#0", 12, "No. 012"},
        {"#########0.0", 1234567890.1, "1234567890.1"},
        {"0%", 1, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const double sample = FmtSampleNumber(c.pattern, '.');
        EXPECT_DOUBLE_EQ(sample, c.sample);
        FmtControls controls;
        controls.kind = kFormatKindNumber;
        controls.numberPattern = c.pattern;
        EXPECT_EQ(Shown(controls, kValueNumber, &sample), c.shown);
    }
    // The decimal mark is a parameter, so a comma can split the places just as the point does
    // above.
    EXPECT_DOUBLE_EQ(FmtSampleNumber("###0,00", ','), 1234.56);
}

TEST_F(FormatControls, TimeSuffixesKeepTheirSlotsBothWays) {
    // Times are counted in hundredths of a second since midnight, so 14:30:05 is 5220500.
    const uint32_t afternoon = (14 * 3600 + 30 * 60 + 5) * 100;
    FmtControls controls;
    controls.kind = kFormatKindTime;
    controls.clock24 = true;
    // Style 3 shows hours and minutes, so the five seconds are missing from the text below; style
    // 2, used further down, shows them.
    controls.timeStyle = 3;
    controls.suffix1 = " h";
    controls.suffix2 = " ";
    controls.timeSeparator = ".";
    EXPECT_EQ(Shown(controls, kValueTime, &afternoon), "14.30 h");
    std::vector<uint8_t> format = NewFormat();
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    FmtControls read;
    FmtReadBack(format.data(), kKindMaskTime, read);
    EXPECT_EQ(read.kind, kFormatKindTime);
    EXPECT_TRUE(read.clock24);
    EXPECT_EQ(read.suffix1, " h");
    // With the 24-hour clock only the first suffix is shown, and the blank given as the second one
    // comes back empty.
    EXPECT_EQ(read.suffix2, "");
    EXPECT_EQ(read.timeSeparator, ".");
    EXPECT_EQ(read.timeStyle, 3);

    // The 12-hour clock, its first suffix emptied: one blank is stored.
    controls.clock24 = false;
    controls.timeStyle = 2;
    controls.suffix1 = "";
    // A suffix is cut to nine characters when the format is built, so this one ends after the
    // single letter a, both in the shown text and when read back.
    controls.suffix2 = " pm and a long tail";
    controls.timeSeparator = ":";
    EXPECT_EQ(Shown(controls, kValueTime, &afternoon), "2:30:05 pm and a");
    const uint32_t morning = 9 * 3600 * 100;
    // Morning times take the first suffix and afternoon times the second. The trailing blank here
    // is the one stored for the empty suffix.
    EXPECT_EQ(Shown(controls, kValueTime, &morning), "9:00:00 ");
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    // A text field accepts every kind, so the time format is recognised under the text mask too.
    FmtReadBack(format.data(), kKindMaskText, read);
    EXPECT_EQ(read.kind, kFormatKindTime);
    EXPECT_FALSE(read.clock24);
    EXPECT_EQ(read.suffix1, " ");
    EXPECT_EQ(read.suffix2, " pm and a");
}

// Which kinds can be chosen depends on the value types of the field: text offers all six, a number
// offers none, number and named, and an empty mask leaves only the choice of no format.
TEST_F(FormatControls, KindsFollowTheValueTypes) {
    struct Case {
        uint16_t mask;
        std::vector<int> enabled;
    };
    const std::vector<Case> cases = {
        {kKindMaskText, {101, 102, 103, 104, 105, 106}},
        {kKindMaskNumber, {101, 104, 105}},
        {kKindMaskDate, {101, 102}},
        {kKindMaskTime, {101, 103}},
        {0, {101}},
    };
    for (const Case& c : cases) {
        std::vector<int> enabled;
        for (int kind = kFormatKindNone; kind <= kFormatKindText; ++kind)
            if (FmtKindEnabled(kind, c.mask)) enabled.push_back(kind);
        EXPECT_EQ(enabled, c.enabled) << c.mask;
    }
    // The other direction gives the types a kind can serve. The masks are 4 + 2, 8 + 2 and 2 + 1,
    // so bit 2 is common to these three kinds, and no format goes with every type.
    EXPECT_EQ(FmtKindOutMask(kFormatKindDate), 6);
    EXPECT_EQ(FmtKindOutMask(kFormatKindTime), 10);
    EXPECT_EQ(FmtKindOutMask(kFormatKindNamed), 3);
    EXPECT_EQ(FmtKindOutMask(kFormatKindNone), 0xFFFF);
}

TEST_F(FormatControls, NamedFormatsOpenOnTheNamedKind) {
    FmtControls controls;
    controls.kind = kFormatKindNamed;
    controls.namedPattern = "#,##0.00 \"kr\"";
    controls.namedId = 1053;
    // This pattern is not used while the kind is named. It is set now for the switch to a plain
    // number format later in the test.
    controls.numberPattern = "0";
    std::vector<uint8_t> format = NewFormat();
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    // The id is kept as 32 bits at byte 4 of the header. It is what tells a named format from a
    // plain number format when both are read back.
    EXPECT_EQ(bytes::Get32(format.data() + 4), 1053u);
    FmtControls read;
    FmtReadBack(format.data(), kKindMaskNumber, read);
    EXPECT_EQ(read.kind, kFormatKindNamed);
    EXPECT_EQ(read.namedPattern, controls.namedPattern);
    EXPECT_EQ(read.namedId, 1053u);
    // A date field cannot take it; a plain number format clears the id.
    FmtReadBack(format.data(), kKindMaskDate, read);
    EXPECT_EQ(read.kind, kFormatKindNone);
    controls.kind = kFormatKindNumber;
    // The same buffer is built into again, so the id left by the named format has to be
    // overwritten and not merely skipped.
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    EXPECT_EQ(bytes::Get32(format.data() + 4), 0u);
    FmtReadBack(format.data(), kKindMaskNumber, read);
    EXPECT_EQ(read.kind, kFormatKindNumber);
    EXPECT_EQ(read.numberPattern, "0");
}

TEST_F(FormatControls, TextStylesAndNoFormat) {
    // The styles in order are all capitals, all small letters, a capital for each word, and a
    // capital for the first letter only. The third also starts a new word after an apostrophe,
    // hence the capital S.
    const char* const shown[] = {"MCDONALD'S OLD BARN", "mcdonald's old barn", "Mcdonald'S Old Barn",
                                 "Mcdonald's old barn"};
    const char* value = "mcDONALD's old barn";
    for (int style = 1; style <= 4; ++style) {
        FmtControls controls;
        controls.kind = kFormatKindText;
        controls.textStyle = style;
        SCOPED_TRACE(style);
        EXPECT_EQ(Shown(controls, kValueText, value), shown[style - 1]);
        std::vector<uint8_t> format = NewFormat();
        ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
        FmtControls read;
        FmtReadBack(format.data(), kKindMaskText, read);
        EXPECT_EQ(read.kind, kFormatKindText);
        EXPECT_EQ(read.textStyle, style);
        // The format itself is intact, but a number field does not offer the text kind, so it
        // reads as no format.
        FmtReadBack(format.data(), kKindMaskNumber, read);
        EXPECT_EQ(read.kind, kFormatKindNone);
    }
    std::vector<uint8_t> format = NewFormat();
    FmtControls controls;
    controls.kind = kFormatKindText;
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    controls.kind = kFormatKindNone;
    // Choosing no format over a buffer that holds a text format must set its length to 0, which is
    // how an empty format is stored.
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    EXPECT_EQ(bytes::Get16(format.data()), 0);
    FmtControls read;
    // The kind is set to something else first, so the check fails if reading leaves the controls
    // untouched.
    read.kind = kFormatKindText;
    FmtReadBack(format.data(), kKindMaskText, read);
    EXPECT_EQ(read.kind, kFormatKindNone);
    // A style outside the list builds nothing and leaves the format alone.
    controls.kind = kFormatKindText;
    controls.textStyle = 5;
    // The first byte is given a marker value, so a write made before the style is rejected would
    // show.
    format[0] = 0x55;
    EXPECT_FALSE(FmtBuildFromControls(controls, format.data()));
    EXPECT_EQ(format[0], 0x55);
}

TEST_F(FormatControls, FormatsThatCannotBeReadShowNoFormat) {
    std::vector<uint8_t> format = NewFormat();
    FmtControls controls = DateControls("DD MMMM YYYY");
    ASSERT_TRUE(FmtBuildFromControls(controls, format.data()));
    // The first two bytes hold the total length. The cases change only that number and leave the
    // compiled formula behind it valid, so it is the length check that is tested.
    const uint16_t total = bytes::Get16(format.data());
    struct Case {
        const char* what;
        uint16_t total;
    };
    const std::vector<Case> cases = {
        {"longer than a format", static_cast<uint16_t>(records::kFormatBlobMax + 1)},
        {"cut before its end", static_cast<uint16_t>(total - 3)},
        {"header only", static_cast<uint16_t>(records::kFormatHeaderSize)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> broken = format;
        bytes::Put16(broken.data(), c.total);
        FmtControls read;
        // Starting from the date kind makes sure that a rejected format actively resets the
        // controls.
        read.kind = kFormatKindDate;
        FmtReadBack(broken.data(), kKindMaskText, read);
        EXPECT_EQ(read.kind, kFormatKindNone) << c.what;
    }
    // A function the dialog does not build.
    ASSERT_GT(records::FmtCompileFormula("Length(Value)", format.data()), records::kFormatHeaderSize);
    // The formula compiles and could be evaluated, but no choice in the dialog produces it. The
    // controls still hold the date kind, which must be replaced.
    FmtReadBack(format.data(), kKindMaskText, controls);
    EXPECT_EQ(controls.kind, kFormatKindNone);
    // A time style without its texts.
    ASSERT_GT(records::FmtCompileFormula("TimeText(Value, 2, 0)", format.data()), records::kFormatHeaderSize);
    FmtReadBack(format.data(), kKindMaskText, controls);
    EXPECT_EQ(controls.kind, kFormatKindNone);
}

// The pattern is placed inside a formula string delimited by apostrophes, so its own apostrophe
// would end that string early. Doubled, it is compiled as one character, and 7 shows as 7 o'k.
TEST_F(FormatControls, QuotedFormulaDoublesApostrophes) {
    std::vector<uint8_t> format = NewFormat();
    ASSERT_GT(FmtCompileQuotedFormula("FormatNumber(Value, '%s')", format.data(), "0 \"o'k\""),
              records::kFormatHeaderSize);
    const double value = 7;
    char text[64] = {};
    int length = 0;
    ASSERT_EQ(records::FmtEvalFormulaText(kValueNumber, format.data(), &value, &length, text, sizeof text), 1);
    EXPECT_STREQ(text, "7 o'k");
}

TEST_F(FormatControls, DefaultDateFormatsAreMarkedInABuiltList) {
    const char* const texts[] = {"Short", "2/5/1967", "Long", "SUNDAY, FEBRUARY 05, 1967", "2/5/1967"};
    std::vector<pbx::ChoiceItem> items;
    for (size_t i = 0; i < std::size(texts); ++i) items.push_back({texts[i], static_cast<int32_t>(i), 0});
    std::vector<uint8_t> block(1024, 0);
    QruiValueRecord record;
    // The record carries the address of the block and, on input, its capacity. WriteChoices
    // replaces the size with the length of the list it built.
    record.value = reinterpret_cast<intptr_t>(block.data());
    record.size = static_cast<uint16_t>(block.size());
    pbx::Request request{&record, kQruiValue};
    pbx::WriteChoices(request, items.data(), items.size());
    ASSERT_EQ(record.state, kQruiValue);
    const uint16_t built = record.size;
    // Walks the built list as it lies in the block: a header, then for each item its text with the
    // closing zero and a tail of fixed size with the mark 4 bytes in. The mark is copied out
    // because texts of varying length leave it at unaligned addresses.
    const auto marks = [&] {
        std::vector<uint32_t> ids;
        size_t at = sizeof(QruiChoiceHeader);
        for (size_t i = 0; i < items.size(); ++i) {
            at += std::strlen(reinterpret_cast<const char*>(block.data() + at)) + 1;
            QruiItemMark mark;
            std::memcpy(&mark, block.data() + at + 4, sizeof mark);
            ids.push_back(mark.id == pbx::kDefaultDateMark && mark.kind == pbx::kDefaultDateMarkKind ? 1 : 0);
            at += kQruiItemTail;
        }
        return ids;
    };
    // The locale's short and long date on 5 February 1967: the first equal
    // item of each, case ignored.
    EXPECT_EQ(pbx::PbxMarkDefaultDateFormats(request, toDate(1967, 2, 5)), 2);
    // The last text equals the second one but stays unmarked, since only the first match of each
    // default format gets a mark.
    EXPECT_EQ(marks(), (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    // A list that is not built yet, and one cut short, are left alone.
    std::fill(block.begin(), block.end(), 0);
    // The size now holds the length of the previous list, so it is set back to the full capacity
    // before the list is built again without marks.
    record.size = static_cast<uint16_t>(block.size());
    pbx::WriteChoices(request, items.data(), items.size());
    record.state = 1;
    EXPECT_EQ(pbx::PbxMarkDefaultDateFormats(request, toDate(1967, 2, 5)), 0);
    record.state = kQruiValue;
    // Twelve bytes past the header is far less than five items need, so the walk meets the end of
    // the list before its last item.
    record.size = static_cast<uint16_t>(sizeof(QruiChoiceHeader) + 12);
    EXPECT_EQ(pbx::PbxMarkDefaultDateFormats(request, toDate(1967, 2, 5)), 0);
    record.size = built;
    // Both refused calls must leave no mark behind, not even on items that come before the cut.
    EXPECT_EQ(marks(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

}  // namespace
