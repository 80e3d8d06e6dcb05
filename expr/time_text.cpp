// Times of day: hundredths of a second since midnight, read from and written
// as text on the 12- or 24-hour clock.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "expr_state.h"
#include "text_compare.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

constexpr uint32_t kHour = 360000, kMinute = 6000, kSecond = 100;


// Numbers the text leaves out stay 0, so "7" reads as 7:00:00.00.
struct TimeParts {
    uint64_t number[4] = {0, 0, 0, 0};  // hours, minutes, seconds, hundredths
    int count = 0;
    std::string suffix;
};

// Hours, minutes and seconds; of the fourth number only the first two digits
// count, one digit meaning tenths.
TimeParts ReadTimeParts(const char* text) {
    TimeParts t;
    const char* p = text;
    const char* afterLast = text;
    while (*p && t.count < 4) {
        while (*p && !IsDigit(*p)) ++p;
        if (!*p) break;
        uint64_t v = 0;
        int digits = 0;
        while (IsDigit(*p)) {
            if (t.count < 3) {
                // Digits stop counting once v reaches 100000000, so v stays below 1000000000 and
                // the sum in atotime cannot overflow 64 bits.
                if (v < 100000000) v = v * 10 + (*p - '0');
            } else if (digits < 2) {
                v = v * 10 + (*p - '0');
            }
            ++digits;
            ++p;
        }
        // A lone digit is tenths: "5" becomes 50, while "05" stays 5 and "057" is cut to 5.
        if (t.count == 3 && digits == 1) v *= 10;
        t.number[t.count++] = v;
        afterLast = p;
    }
    // afterLast stays behind the last number although p ran on looking for another: "7:30 pm"
    // leaves 7, 30 and the suffix "pm".
    std::string_view rest(afterLast);
    while (!rest.empty() && IsSpaceOrTab(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && IsSpaceOrTab(rest.back())) rest.remove_suffix(1);
    t.suffix = rest;
    return t;
}

std::string TwoDigits(int v) {
    char b[12];  // room for any int
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace
}  // namespace expr

using namespace expr;

VLMR_EXPORT uint32_t toTime(int hours, int minutes, int seconds, int hundredths) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 60 || seconds < 0 || seconds > 59 || hundredths < 0 ||
        hundredths > 99) {
        return kInvalidTime;
    }
    return hours * kHour + minutes * kMinute + seconds * kSecond + hundredths;
}

VLMR_EXPORT int convTime(uint32_t time, int* hours, int* minutes, int* seconds, int* hundredths) {
    // An hour past 23 is reported as 23, but the smaller parts still come from the uncapped time.
    // Each output pointer may be null.
    uint32_t h = time / kHour;
    if (hours) *hours = h > 23 ? 23 : static_cast<int>(h);
    if (minutes) *minutes = static_cast<int>(time / kMinute % 60);
    if (seconds) *seconds = static_cast<int>(time / kSecond % 60);
    if (hundredths) *hundredths = static_cast<int>(time % 100);
    return 0;
}

VLMR_EXPORT uint32_t atotime(const char* text, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    TimeParts t = ReadTimeParts(text ? text : "");
    if (t.count == 0) {
        *error = 1;
        return 0;
    }
    const ExpressionSettingsRecord& s = Settings();
    uint64_t h = t.number[0];
    // An empty suffix never matches: a locale without AM/PM texts must not
    // turn every morning hour into an afternoon one.
    if (!s.use24Hour && !t.suffix.empty()) {
        // Hour 12 with the AM text is midnight, and with the PM text it stays 12. If pmText is
        // "pm", "7:30 pm" gives hour 19, so the result is 19 * 360000 + 30 * 6000 = 7020000.
        if (h == 12 && EqualsIgnoreCase(t.suffix, FieldText(s.amText))) h = 0;
        else if (h >= 1 && h <= 11 && EqualsIgnoreCase(t.suffix, FieldText(s.pmText))) h += 12;
    }
    // Parts are not range-checked but carry over: "1:75" comes out as 2:15.
    uint64_t v = h * kHour + t.number[1] * kMinute + t.number[2] * kSecond + t.number[3];
    return static_cast<uint32_t>(v % kTimeValuesPerDay);
}

// `parts` says how far to go: 0 hours, 1 minutes, 2 seconds, 3 hundredths. Zero seconds are left
// out unless hundredths follow. A time that does not fit leaves an empty string, while a suffix
// that does not fit is dropped and the time kept; both set the error.
VLMR_EXPORT char* timetoa(uint32_t time, int bufferLength, int parts, char* buffer, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    if (!buffer || bufferLength < 3 || parts < 0 || parts > 3) {
        *error = 1;
        if (buffer && bufferLength > 0) buffer[0] = '\0';
        return buffer;
    }
    const ExpressionSettingsRecord& s = Settings();
    int h, m, sec, hh;
    convTime(time % kTimeValuesPerDay, &h, &m, &sec, &hh);
    // With use24Hour set this suffix serves every hour; the 12-hour clock swaps in amText before
    // noon.
    std::string suffix(s.pmText, strnlen(s.pmText, sizeof s.pmText));
    if (!s.use24Hour) {
        if (h < 12) suffix.assign(s.amText, strnlen(s.amText, sizeof s.amText));
        if (h == 0) h = 12;
        else if (h > 12) h -= 12;
    }
    std::string out = (h < 10 && s.hourLeadingZero) ? TwoDigits(h) : std::to_string(h);
    if (parts >= 1) out += TimeSeparator() + TwoDigits(m);
    const auto left = [&] { return bufferLength - static_cast<int>(out.size()); };
    // Lack of room drops these parts without an error. With a bufferLength of 12, "7:30" leaves 8,
    // too few for hundredths, so the second test tries the seconds alone.
    if (parts == 3 && hh != 0 && left() > 8) {
        out += TimeSeparator() + TwoDigits(sec) + DecimalSeparator() + TwoDigits(hh);
    } else if (parts >= 2 && sec != 0 && left() > 5) {
        out += TimeSeparator() + TwoDigits(sec);
    }
    if (out.size() >= static_cast<size_t>(bufferLength)) {
        *error = 1;
        buffer[0] = '\0';
        return buffer;
    }
    if (!suffix.empty()) {
        // The strict comparison keeps a byte for the NUL: "7:30 PM" needs a bufferLength of at
        // least 8.
        if (out.size() + 1 + suffix.size() < static_cast<size_t>(bufferLength)) out += ' ' + suffix;
        else *error = 1;
    }
    out.copy(buffer, out.size());
    buffer[out.size()] = '\0';
    return buffer;
}
