// Time stamps, numbers and times as text, the client's text comparison and
// the known servers.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "platform/text_edge.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"
#include "value_codec.h"

namespace vorlo {
namespace {

using namespace std::chrono;

// Day numbers count from 1 January of the year 1 = 1.
constexpr int32_t kDayOf1970 = 719163;
// Matches the upper year limit in DayNumber, so a day number up to this one converts to a date and
// back.
constexpr uint32_t kLastDay = 3652059;  // 31 December 9999
// Hundredths of a second in a day: 24 * 360000 = 8640000. A valid time of day runs from 0 to
// 8639999.
constexpr uint32_t kDayLength = 8640000;

}  // namespace

// Gives kNoPart for a date that does not exist, such as 30 February, and for a year outside 1 to
// 9999. The callers that parse input rely on this as their date check.
uint32_t DayNumber(int y, unsigned m, unsigned d) {
    const year_month_day date{year{y}, month{m}, day{d}};
    if (!date.ok() || y < 1 || y > 9999) return kNoPart;
    // Counts the days from 1 January 1970 and shifts the result: that day itself gives 0 + 719163,
    // and 1 January of the year 1 gives 1.
    return static_cast<uint32_t>((sys_days(date) - sys_days(1970y / 1 / 1)).count() + kDayOf1970);
}

// The inverse of DayNumber, without a range check of its own. The number is widened to a signed
// type first, because days before 1970 give a negative offset that would wrap in 32 unsigned bits.
year_month_day DateOf(uint32_t number) {
    return year_month_day{sys_days(1970y / 1 / 1) + days(static_cast<int64_t>(number) - kDayOf1970)};
}

namespace {

// A stamp holds the time of day in its first four bytes and the day number in the last four. Every
// reader below depends on these offsets.
void PutStamp(uint8_t stamp[8], uint32_t date, uint32_t time) {
    bytes::Put32(stamp, time);
    bytes::Put32(stamp + 4, date);
}

// Reads the field as signed, so that a negative hour or minute is seen as negative by the range
// checks.
int32_t Word(const uint8_t* record, int at) { return static_cast<int32_t>(bytes::Get32(record + at)); }

// Places the text whole or not at all. A text of 5 bytes needs a size of at least 6 for the
// closing zero; with less room the buffer stays untouched and the answer is 0xFFFF.
uint16_t PlaceWhole(const std::string& text, char* buffer, uint16_t size) {
    if (!buffer || text.size() >= size) return 0xFFFF;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<uint16_t>(text.size());
}

// Folds to upper case in a Latin-1 style code page, where the capitals lie 32 below: 0xE9 becomes
// 0xC9. 0xF7 is left out because it is the division sign, and 0xFF because 0xDF is not its
// capital.
unsigned char FoldCase(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<unsigned char>(c - 32);
    return c;
}

}  // namespace

// Stamps the local date and time, not UTC.
void ClientCurrentTime(uint8_t stamp[8]) {
    const auto now = system_clock::now();
    const time_t t = system_clock::to_time_t(now);
    struct tm local {};
    localtime_r(&t, &local);
    // struct tm stops at whole seconds, so the hundredths come from the clock itself: 1234 ms
    // leaves 234 ms, which is 23 hundredths.
    const auto hundredths =
        static_cast<uint32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. 01:02:03 becomes
    // 360000 + 12000 + 300 = 372300 before the hundredths are added.
    PutStamp(stamp, DayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                              static_cast<unsigned>(local.tm_mday)),
             static_cast<uint32_t>(local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100) + hundredths);
}

// Fifteen significant digits keep 0.1 as "0.1". Large values come out with an exponent, such as
// "1e+20", which the formula parser can read back.
uint16_t ClientNumberToText(const double* number, char* text, uint16_t size) {
    if (!number) return 0xFFFF;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", *number);
    return PlaceWhole(buffer, text, size);
}

// Writes the date, the time or both, leaving out a part that is kNoPart. A part out of range gives
// 0xFFFF, and so does the all-zero stamp, as its date is 0.
uint16_t ClientTimeToText(const uint8_t stamp[8], char* text, uint16_t size) {
    const uint32_t time = bytes::Get32(stamp), date = bytes::Get32(stamp + 4);
    std::string out;
    char part[32];
    if (date != kNoPart) {
        if (date < 1 || date > kLastDay) return 0xFFFF;
        const year_month_day d = DateOf(date);
        std::snprintf(part, sizeof part, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                      static_cast<unsigned>(d.day()));
        out = part;
    }
    if (time != kNoPart) {
        if (time >= kDayLength) return 0xFFFF;
        // 372300 splits into 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 0 hundredths,
        // giving "01:02:03.00".
        std::snprintf(part, sizeof part, "%02u:%02u:%02u.%02u", time / 360000, time / 6000 % 60, time / 100 % 60,
                      time % 100);
        out += (out.empty() ? "" : " ") + std::string(part);
    }
    return PlaceWhole(out, text, size);
}

// The text comes with a length and need not end in a zero, so strtod works on a copy. Blanks after
// the number are accepted; anything else there, as in "12 x", is refused and *number stays as it
// was.
Status ClientTextToNumber(const char* text, uint16_t length, double* number) {
    if (!text || !number) return kStatusBadHandle;
    const std::string s(text, length);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (s.empty() || !end || *end) return kStatusBadValue;
    *number = v;
    return kStatusOk;
}

// Reads a date, a time or a date followed by a time, and sets the part not given to kNoPart. The
// stamp is written only once the whole text has been accepted.
Status ClientTextToTime(const char* text, uint16_t length, uint8_t stamp[8]) {
    if (!text || !stamp) return kStatusBadHandle;
    const std::string s(text, length);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, hu = 0, n = 0;
    uint32_t date = kNoPart, time = kNoPart;
    size_t at = 0;
    // sscanf does not count %n in its result, so 3 means that all three numbers were read. For
    // "12:30" the match stops at the first "-", and the text is then tried as a time from its
    // start.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3) {
        date = DayNumber(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
        if (date == kNoPart) return kStatusBadValue;
        at = static_cast<size_t>(n);
        while (at < s.size() && s[at] == ' ') ++at;
    }
    if (at < s.size()) {
        n = 0;
        // Each %n overwrites n once one more part has been read, so n ends at the last complete
        // part: 5 for "12:30", 8 for "12:30:15". Comparing it with the text size refuses
        // leftovers, as in "12:30:".
        const int got = std::sscanf(s.c_str() + at, "%2d:%2d%n:%2d%n.%2d%n", &h, &mi, &n, &se, &n, &hu, &n);
        if (got < 2 || at + static_cast<size_t>(n) != s.size() || h > 23 || mi > 59 || se > 59 || h < 0 || mi < 0 ||
            se < 0 || hu < 0)
            return kStatusBadValue;
        time = static_cast<uint32_t>(h * 360000 + mi * 6000 + se * 100 + hu);
    }
    if (date == kNoPart && time == kNoPart) return kStatusBadValue;
    PutStamp(stamp, date, time);
    return kStatusOk;
}

// 0 gives the earliest stamp, midnight on day 1; 1 gives the last hundredth of the last day; any
// other number gives the zero stamp that ClientTimeAdjust leaves alone.
void ClientTimeConstant(uint16_t which, uint8_t stamp[8]) {
    switch (which) {
        case 0: PutStamp(stamp, 1, 0); break;
        case 1: PutStamp(stamp, kLastDay, kDayLength - 1); break;
        default: PutStamp(stamp, 0, 0); break;
    }
}

// Stores both parts unchecked. Range checks happen where a stamp is read, as in ClientTimeToText
// and ClientTimeSplit.
void ClientTimeBuild(uint32_t date, uint32_t time, uint8_t stamp[8]) { PutStamp(stamp, date, time); }

// The date forms the upper half of each key, so the time of day counts only between stamps of the
// same day.
int ClientTimeCompare(const uint8_t a[8], const uint8_t b[8]) {
    const uint64_t ka = (static_cast<uint64_t>(bytes::Get32(a + 4)) << 32) | bytes::Get32(a);
    const uint64_t kb = (static_cast<uint64_t>(bytes::Get32(b + 4)) << 32) | bytes::Get32(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

uint32_t ClientTimeDate(const uint8_t stamp[8]) { return bytes::Get32(stamp + 4); }
uint32_t ClientTimeOfDay(const uint8_t stamp[8]) { return bytes::Get32(stamp); }

// The record holds 32-bit fields: year, month, day, weekday, hour, minute, second and hundredth
// from byte 0 on, and the stamp at byte 40. The weekday at byte 12 is not read, and a refused
// record stays unchanged.
Status ClientTimeFromRecord(uint8_t record[48]) {
    if (!record) return kStatusBadHandle;
    const int32_t h = Word(record, 16), mi = Word(record, 20), se = Word(record, 24), hu = Word(record, 28);
    const uint32_t date = DayNumber(Word(record, 0), static_cast<unsigned>(Word(record, 4)),
                                    static_cast<unsigned>(Word(record, 8)));
    if (date == kNoPart || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59 || hu < 0 || hu > 99) return 1;
    PutStamp(record + 40, date, static_cast<uint32_t>(h * 360000 + mi * 6000 + se * 100 + hu));
    return kStatusOk;
}

// tm_gmtoff counts seconds east of UTC while the zone counts hours west, so 3600 becomes -1 and
// -18000 becomes 5. Either pointer may be null.
void ClientTimeZone(int32_t* zone, int32_t* daylight) {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (daylight) *daylight = local.tm_isdst > 0 ? 1 : 0;
    if (zone) *zone = static_cast<int32_t>(-local.tm_gmtoff / 3600);
}

// The reverse of ClientTimeFromRecord: reads the stamp at byte 40 and fills the eight fields from
// byte 0. A date is required, but a missing time is read as midnight.
Status ClientTimeSplit(uint8_t record[48]) {
    if (!record) return 1;
    const uint32_t time = bytes::Get32(record + 40), date = bytes::Get32(record + 44);
    if (date < 1 || date > kLastDay || (time != kNoPart && time >= kDayLength)) return 1;
    const year_month_day d = DateOf(date);
    // c_encoding counts from Sunday = 0, so the field runs from 1 for Sunday to 7 for Saturday. 1
    // January 1970, a Thursday, gives 5.
    const unsigned dayOfWeek = std::chrono::weekday(sys_days(d)).c_encoding() + 1;
    const uint32_t t = time == kNoPart ? 0 : time;
    const int32_t fields[8] = {static_cast<int>(d.year()), static_cast<int32_t>(static_cast<unsigned>(d.month())),
                               static_cast<int32_t>(static_cast<unsigned>(d.day())), static_cast<int32_t>(dayOfWeek),
                               static_cast<int32_t>(t / 360000), static_cast<int32_t>(t / 6000 % 60),
                               static_cast<int32_t>(t / 100 % 60), static_cast<int32_t>(t % 100)};
    for (int i = 0; i < 8; ++i) bytes::Put32(record + i * 4, static_cast<uint32_t>(fields[i]));
    return kStatusOk;
}

// Moves by years and months on the calendar first, and then by days and time as plain amounts. The
// order matters, because the length of a month depends on where the first step lands.
void ClientTimeAdjust(uint8_t stamp[8], int32_t seconds, int32_t minutes, int32_t hours, int32_t days,
                      int32_t months, int32_t years) {
    if (!stamp) return;
    const uint32_t date = bytes::Get32(stamp + 4);
    if (date == 0) return;  // the "everything" constant stays as it is
    year_month_day ymd = DateOf(date);
    ymd = ymd + std::chrono::years(years) + std::chrono::months(months);
    // Adding months keeps the day of the month, which the new month may lack: 31 January plus one
    // month ends on the last day of February.
    if (!ymd.ok()) ymd = ymd.year() / ymd.month() / last;
    int64_t day = static_cast<int64_t>(DayNumber(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                                  static_cast<unsigned>(ymd.day()))) +
                  days;
    int64_t time = static_cast<int64_t>(bytes::Get32(stamp)) +
                   (static_cast<int64_t>(hours) * 3600 + minutes * 60 + seconds) * 100;
    // Rounds down, so that a negative time borrows a day. One second before midnight is -100,
    // which gives -1 day here and 8639900 as the time below.
    day += time >= 0 ? time / kDayLength : -((-time + kDayLength - 1) / kDayLength);
    time -= (time >= 0 ? time / kDayLength : -((-time + kDayLength - 1) / kDayLength)) * kDayLength;
    // Holds the day within the valid range while the time of day is kept.
    day = std::clamp<int64_t>(day, 1, kLastDay);
    PutStamp(stamp, static_cast<uint32_t>(day), static_cast<uint32_t>(time));
}

// The value already has the layout of a stamp. memmove allows both pointers to name the same
// bytes.
void ClientTimeOfValue(const uint8_t value[8], uint32_t, uint8_t stamp[8]) {
    if (value && stamp) std::memmove(stamp, value, 8);
}

// Compares in the ANSI code page, where FoldCase can work on single bytes. The lengths count UTF-8
// bytes, and a text that cannot be converted gives kStatusBadText without an answer.
Status ClientCompareText(const char* a, uint16_t lengthA, const char* b, uint16_t lengthB, uint16_t caseless,
                         int* answer) {
    if (!a || !b || !answer) return kStatusBadHandle;
    std::string ansiA, ansiB;
    if (!platform::Utf8ToAnsi(std::string_view(a, lengthA), ansiA) ||
        !platform::Utf8ToAnsi(std::string_view(b, lengthB), ansiB))
        return kStatusBadText;
    const size_t n = std::min(ansiA.size(), ansiB.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(ansiA[i]), cb = static_cast<unsigned char>(ansiB[i]);
        // Folding goes to upper case, which affects the order too: "a" sorts after "_" in an exact
        // comparison but before it in a caseless one.
        if (caseless) ca = FoldCase(ca), cb = FoldCase(cb);
        if (ca != cb) {
            *answer = ca < cb ? -1 : 1;
            return kStatusOk;
        }
    }
    *answer = ansiA.size() < ansiB.size() ? -1 : ansiA.size() > ansiB.size() ? 1 : 0;
    return kStatusOk;
}

// Hands the names over as an encoded text list in a movable global block. Nothing here frees the
// block once its handle has been passed out.
Status ClientKnownServers(Handle* list) {
    if (!list) return kStatusBadHandle;
    std::vector<char> section(32768);
    // Windows returns the section as "key=value" strings, each closed by a zero, with one more
    // zero after the last. The loop below therefore stops at an empty string.
    const DWORD n = GetPrivateProfileSectionA("Servers", section.data(), static_cast<DWORD>(section.size()), "NVORLO.INI");
    std::vector<std::string> names;
    for (size_t at = 0; at < n && section[at];) {
        const std::string entry = section.data() + at;
        at += entry.size() + 1;
        // The name is the part before the "=". A line without one, or with nothing before it, is
        // skipped.
        const size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0) names.push_back(entry.substr(0, eq));
    }
    const std::vector<uint8_t> block = EncodeTextList(names);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!h) return kStatusNoMemory;
    std::memcpy(GlobalLock(h), block.data(), block.size());
    GlobalUnlock(h);
    *list = HandleToU32(h);
    return kStatusOk;
}

}  // namespace vorlo
