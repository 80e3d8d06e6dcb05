// Entry templates of dates, times and masks: their shapes from the locale's
// order and separators or the picture's codes, typing into groups, autofill
// from a fixed clock, deletion inside groups, paste and the value text
// handed back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry_template.h"
#include "entry_template_window.h"
#include "locale_settings.h"

namespace views {
namespace {

TemplateClock Noon() {
    TemplateClock c;
    c.year = 2026, c.month = 12, c.day = 17;
    c.hours = 14, c.minutes = 30, c.seconds = 5;
    return c;
}

void TypeAll(EntryTemplate& t, const std::string& keys) {
    for (char c : keys) t.Type(c);
}

TEST(EntryTemplate, ShapesFollowTheLocale) {
    struct Case {
        EntryTemplate t;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {EntryTemplate::ForDate(kOrderDayMonthYear, '.', true), "__.__.____"},
        {EntryTemplate::ForDate(kOrderYearMonthDay, '-', true), "____-__-__"},
        {EntryTemplate::ForDate(kOrderYearMonthDay, '-', false), "__-__-__"},
        {EntryTemplate::ForDate(kOrderMonthDayYear, '/', false), "__/__/__"},
        {EntryTemplate::ForTime(kPrecisionHundredths, "", "", true, ':', ','), "__:__:__,__"},
        {EntryTemplate::ForTime(kPrecisionMinutes, "", "", true, ':', '.'), "__:__"},
        {EntryTemplate::ForTime(kPrecisionHours, "", "", true, ':', '.'), "__"},
        {EntryTemplate::ForTime(kPrecisionSeconds, " AM", " PM", false, ':', '.'), "__:__:__ __"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.Shown(), c.shown);
        EXPECT_EQ(c.t.Value(), "");   // nothing typed
        EXPECT_EQ(c.t.Caret(), 0u);
    }
}

TEST(EntryTemplate, DigitsFillTheGroupsInTheLocaleOrder) {
    struct Case {
        int order;
        char separator;
        bool fourDigits;
        const char* keys;
        const char* shown;
        const char* value;
    };
    const Case cases[] = {
        {kOrderMonthDayYear, '/', true, "12242023", "12/24/2023", "12/24/2023"},
        {kOrderDayMonthYear, '.', true, "24122023", "24.12.2023", "24.12.2023"},
        {kOrderYearMonthDay, '-', true, "20231224", "2023-12-24", "2023-12-24"},
        {kOrderDayMonthYear, '.', false, "241223", "24.12.23", "24.12.23"},
        {kOrderDayMonthYear, '.', true, "241220239", "24.12.2023", "24.12.2023"},   // a ninth digit is refused
        {kOrderDayMonthYear, '.', true, "24a12", "24.12.____", "24.12"},              // letters are refused
    };
    for (const Case& c : cases) {
        EntryTemplate t = EntryTemplate::ForDate(c.order, c.separator, c.fourDigits);
        TypeAll(t, c.keys);
        EXPECT_EQ(t.Shown(), c.shown) << c.keys;
        EXPECT_EQ(t.Value(), c.value) << c.keys;
    }
    EntryTemplate t = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    EXPECT_TRUE(t.Type('2'));
    EXPECT_FALSE(t.Type('x'));
    EXPECT_EQ(t.Caret(), 1u);
    EXPECT_TRUE(t.Type('4'));
    EXPECT_EQ(t.Caret(), 3u);   // over the separator
}

TEST(EntryTemplate, SeparatorFillsAnEmptyGroupFromTheClockAndMovesOn) {
    EntryTemplate t = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    t.SetClock(&Noon);
    EXPECT_TRUE(t.Type('.'));
    EXPECT_EQ(t.Shown(), "17.__.____");
    EXPECT_EQ(t.Caret(), 3u);
    TypeAll(t, "5.");            // a group half typed: the caret moves on, nothing filled
    EXPECT_EQ(t.Shown(), "17.5_.____");
    EXPECT_EQ(t.Caret(), 6u);
    EXPECT_TRUE(t.Type(' '));    // a blank fills as well
    EXPECT_EQ(t.Shown(), "17.5_.2026");
    EXPECT_EQ(t.Value(), "17.5.2026");

    EntryTemplate ymd = EntryTemplate::ForDate(kOrderYearMonthDay, '-', false);
    ymd.SetClock(&Noon);
    TypeAll(ymd, "---");
    EXPECT_EQ(ymd.Shown(), "26-12-17");

    EntryTemplate off = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    off.SetClock(&Noon);
    off.SetFormatOff(true);
    EXPECT_TRUE(off.Type('.'));
    EXPECT_EQ(off.Shown(), "__.__.____");
    EXPECT_EQ(off.Caret(), 0u);
    TypeAll(off, "3.");          // a typed group still moves on
    EXPECT_EQ(off.Caret(), 3u);
}

TEST(EntryTemplate, TimesTakeLettersOnlyInTheirAmPmPlaces) {
    EntryTemplate t = EntryTemplate::ForTime(kPrecisionSeconds, " AM", " PM", false, ':', '.');
    t.SetClock(&Noon);
    TypeAll(t, "0930");
    EXPECT_FALSE(t.Type('P'));   // the caret is on the seconds
    EXPECT_TRUE(t.Type(':'));    // seconds from the clock, on to the AM/PM places
    EXPECT_EQ(t.Shown(), "09:30:05 __");
    EXPECT_EQ(t.Caret(), 9u);
    TypeAll(t, "PM");
    EXPECT_EQ(t.Shown(), "09:30:05 PM");
    EXPECT_EQ(t.Value(), "09:30:05PM");

    // The hour group on a 12-hour clock writes the AM/PM text with it.
    EntryTemplate h = EntryTemplate::ForTime(kPrecisionMinutes, "AM", "PM", false, ':', '.');
    h.SetClock(&Noon);
    h.Type(':');
    EXPECT_EQ(h.Shown(), "02:__ PM");

    EntryTemplate hundredths = EntryTemplate::ForTime(kPrecisionHundredths, "", "", true, ':', ',');
    TypeAll(hundredths, "01020304");
    EXPECT_EQ(hundredths.Value(), "01:02:03,04");
}

TEST(EntryTemplate, ValuesComeInAndGoOutInTheTemplateOrder) {
    EntryTemplate dmy = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    dmy.SetValue("2023-12-24");
    EXPECT_EQ(dmy.Raw(), "24122023");
    EXPECT_EQ(dmy.Shown(), "24.12.2023");
    dmy.SetValue("not a date");
    EXPECT_EQ(dmy.Shown(), "__.__.____");
    EXPECT_EQ(dmy.Value(), "");

    EntryTemplate ymd = EntryTemplate::ForDate(kOrderYearMonthDay, '/', false);
    ymd.SetValue("2023-12-24");
    EXPECT_EQ(ymd.Shown(), "23/12/24");

    // A 12-hour clock: afternoon hours shown from 1 to 12, the locale's AM
    // text without its leading blank.
    EntryTemplate time = EntryTemplate::ForTime(kPrecisionSeconds, " AM", " PM", false, ':', '.');
    time.SetValue("13:05:09");
    EXPECT_EQ(time.Shown(), "01:05:09 PM");
    time.SetValue("00:15:00");
    EXPECT_EQ(time.Shown(), "12:15:00 AM");
}

TEST(EntryTemplate, DeletingPullsTheRestOfTheGroupLeft) {
    EntryTemplate t = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    t.SetValue("2023-12-24");
    t.Select(1, 1);   // on the second place of the day
    t.Backspace();
    EXPECT_EQ(t.Shown(), "4_.12.2023");
    EXPECT_EQ(t.Caret(), 0u);
    t.Select(3, 3);
    t.Delete();
    EXPECT_EQ(t.Shown(), "4_.2_.2023");
    EXPECT_EQ(t.Value(), "4.2.2023");
    t.Select(6, 6);
    t.Backspace();    // before the year: the month's last place
    EXPECT_EQ(t.Shown(), "4_.2_.2023");

    EntryTemplate across = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    across.SetValue("2023-12-24");
    across.Select(0, 4);   // the day and the month's first digit
    across.Backspace();
    EXPECT_EQ(across.Shown(), "__.2_.2023");
    EXPECT_TRUE(across.Type('3'));   // typing over the emptied group
    EXPECT_EQ(across.Shown(), "3_.2_.2023");

    // Typing into a selection replaces it.
    EntryTemplate typed = EntryTemplate::ForDate(kOrderMonthDayYear, '/', true);
    typed.SetValue("2023-12-24");
    typed.Select(3, 5);
    typed.Type('9');
    EXPECT_EQ(typed.Shown(), "12/9_/2023");

    // The AM/PM text is cut, not shifted, and the digits stay padded.
    EntryTemplate time = EntryTemplate::ForTime(kPrecisionMinutes, "AM", "PM", false, ':', '.');
    time.SetValue("13:05");
    time.Select(6, 8);
    time.Backspace();
    EXPECT_EQ(time.Shown(), "01:05 __");
    EXPECT_EQ(time.Value(), "01:05");
}

TEST(EntryTemplate, PasteTakesOnlyADateOrTime) {
    EntryTemplate t = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    TypeAll(t, "01");
    EXPECT_FALSE(t.Paste("Lyon"));
    EXPECT_EQ(t.Shown(), "01.__.____");
    EXPECT_TRUE(t.Paste("2023-12-24"));
    EXPECT_EQ(t.Shown(), "24.12.2023");

    EntryTemplate time = EntryTemplate::ForTime(kPrecisionSeconds, "", "", true, ':', '.');
    EXPECT_FALSE(time.Paste("abc"));
    EXPECT_TRUE(time.Paste("23:59:58"));
    EXPECT_EQ(time.Value(), "23:59:58");
}

// A picture as compiled codes: "#" 10, "0" 8, "%" 2, "." 7, '"' quotes;
// anything else, and anything quoted, a fixed character.
std::string Codes(const std::string& picture) {
    std::string codes;
    bool quoted = false;
    for (char c : picture) {
        if (c == '"') quoted = !quoted;
        if (quoted && c != '"') {
            codes += c;
            continue;
        }
        switch (c) {
            case '#': codes += '\x0A'; break;
            case '0': codes += '\x08'; break;
            case '%': codes += '\x02'; break;
            case '.': codes += '\x07'; break;
            case '"': codes += '\x0C'; break;
            default: codes += c; break;
        }
    }
    return codes;
}

// Keys into a template: "<" is Backspace.
void Keys(EntryTemplate& t, const std::string& keys) {
    for (char c : keys) {
        if (c == '<') t.Backspace();
        else t.Type(c);
    }
}

TEST(EntryTemplate, MasksKeepTheirFixedCharactersAndTakeDigitsUpToTheField) {
    struct Case {
        const char* picture;
        size_t width;
        const char* keys;
        const char* shown;
        const char* value;
    };
    const Case cases[] = {
        {"(###) ###-####", 256, "", "(___) ___-____", ""},
        {"(###) ###-####", 256, "5551234567", "(555) 123-4567", "5551234567"},
        {"(###) ###-####", 256, "555x-12", "(555) 12_-____", "55512"},              // letters and "-" refused
        {"(###) ###-####", 256, "55512345678", "(555) 123-4567", "5551234567"},     // no eleventh digit
        {"(###) ###-####", 256, "5551234567<", "(555) 123-456_", "555123456"},
        {"###-###-####", 5, "1234567", "123-45_-____", "12345"},                    // the field holds five
        {"00000-0000", 256, "123456789", "12345-6789", "123456789"},
        {"00000-0000", 256, "12345<6", "12346-____", "12346"},
        {"\"No.\" ###-###", 256, "123456", "No. 123-456", "123456"},              // quoted digits are fixed
        {"##.##.##", 256, "1234", "12.34.__", "1234"},
    };
    for (const Case& c : cases) {
        EntryTemplate t = EntryTemplate::ForMask(Codes(c.picture), c.width, '.');
        EXPECT_TRUE(t.IsMask());
        Keys(t, c.keys);
        EXPECT_EQ(t.Shown(), c.shown) << c.picture << " <- " << c.keys;
        EXPECT_EQ(t.Value(), c.value) << c.picture << " <- " << c.keys;
    }
    // The caret starts on the first place and steps over fixed characters.
    EntryTemplate phone = EntryTemplate::ForMask(Codes("(###) ###-####"), 256, '.');
    EXPECT_EQ(phone.Caret(), 1u);
    Keys(phone, "555");
    EXPECT_EQ(phone.Caret(), 6u);
    EXPECT_FALSE(phone.Type('/')) << "a mask fills no group from the clock";
}

TEST(EntryTemplate, TheCaretStopsOnTypablePlacesAndWaitsOnTheFirstUnfilledOne) {
    EntryTemplate phone = EntryTemplate::ForMask(Codes("(###) ###-####"), 256, '.');
    phone.SetValue("55512");   // "(555) 12_-____"
    EntryTemplate date = EntryTemplate::ForDate(kOrderDayMonthYear, '.', true);
    date.SetValue("2023-12-24");   // "24.12.2023"
    struct Case {
        const EntryTemplate* t;
        size_t from;
        bool forward;
        size_t at;
    };
    const Case cases[] = {
        {&phone, 5, true, 6},    // over ") " to the next digit
        {&phone, 5, false, 4},   // back to just after "555"
        {&phone, 9, true, 8},    // not past the first unfilled place
        {&phone, 13, true, 8},
        {&phone, 0, false, 1},   // never before the first place
        {&date, 3, true, 3},
        {&date, 10, true, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t->SnapCaret(c.from, c.forward), c.at) << c.t->Shown() << " from " << c.from;
    EXPECT_EQ(phone.HomeCaret(), 1u);
    EXPECT_EQ(phone.EndCaret(), 8u);
    EXPECT_EQ(date.EndCaret(), 10u);
}

TEST(EntryTemplate, AMaskTakesAStoredTextAndPastedDigits) {
    EntryTemplate t = EntryTemplate::ForMask(Codes("(###) ###-####"), 256, '.');
    t.SetValue("5551234567");
    EXPECT_EQ(t.Shown(), "(555) 123-4567");
    t.SetValue("55512");
    EXPECT_EQ(t.Shown(), "(555) 12_-____");
    EXPECT_EQ(t.Value(), "55512");

    EntryTemplate narrow = EntryTemplate::ForMask(Codes("###-####"), 4, '.');
    narrow.SetValue("1234567");
    EXPECT_EQ(narrow.Shown(), "123-4___") << "cut to the field's width";

    EntryTemplate pasted = EntryTemplate::ForMask(Codes("(###) ###-####"), 256, '.');
    EXPECT_FALSE(pasted.Paste("abc"));
    EXPECT_EQ(pasted.Shown(), "(___) ___-____");
    EXPECT_TRUE(pasted.Paste("555-12ab34"));
    EXPECT_EQ(pasted.Shown(), "(555) 123-4___");
    EXPECT_EQ(pasted.Value(), "5551234");
}

// A format's code behind its 8-byte header: a call of the time function
// with its numbers (precision, 24-hour clock) and texts (AM, PM, separator).
std::vector<uint8_t> TimeFormat(double precision, double clock24, const std::vector<std::string>& texts) {
    std::vector<uint8_t> code = {21, 0, 0, 0, 0, 0, 0, 0};
    for (double n : {precision, clock24}) {
        code.push_back(19);
        code.push_back(16);
        const size_t at = code.size();
        code.resize(at + sizeof n);
        std::memcpy(code.data() + at, &n, sizeof n);
    }
    for (const std::string& t : texts) {
        code.insert(code.end(), {19, 17, static_cast<uint8_t>(t.size())});
        code.insert(code.end(), t.begin(), t.end());
        code.push_back(0);
    }
    code.insert(code.end(), {15, 80, 0, 6, 0, 0});
    std::vector<uint8_t> blob(8, 0);
    const auto total = static_cast<uint16_t>(blob.size() + code.size());
    std::memcpy(blob.data(), &total, 2);
    blob[2] = blob[3] = 0xFF;
    blob.insert(blob.end(), code.begin(), code.end());
    return blob;
}

TEST(EntryTemplate, ATimeFormatGivesItsPrecisionClockAndTexts) {
    const app::LocaleRecord& locale = app::Locale();
    const char decimal = locale.decimalSep ? locale.decimalSep : '.';
    struct Case {
        double precision, clock24;
        std::vector<std::string> texts;
        std::string shown;
        const char* typed;
        std::string value;
    };
    const Case cases[] = {
        {1, 1, {"", "", "."}, std::string("__.__.__") + decimal + "__", "13053007", std::string("13.05.30") + decimal + "07"},
        {-3, 0, {" am", " pm", ":"}, "__:__ __", "0945", "09:45"},   // the am/pm places are not typed
        {4, 1, {"", "", ":"}, "__", "23", "23"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> blob = TimeFormat(c.precision, c.clock24, c.texts);
        EntryTemplate t;
        ASSERT_TRUE(FldTimeTemplateOf(blob.data(), &t)) << c.shown;
        EXPECT_EQ(t.Shown(), c.shown);
        TypeAll(t, c.typed);
        EXPECT_EQ(t.Value(), c.value) << c.typed;
    }
    EntryTemplate t;
    EXPECT_FALSE(FldTimeTemplateOf(nullptr, &t));
    std::vector<uint8_t> upper = TimeFormat(1, 1, {});
    upper[upper.size() - 5] = 58;   // Upper, not the time function
    EXPECT_FALSE(FldTimeTemplateOf(upper.data(), &t));
}

}  // namespace
}  // namespace views
