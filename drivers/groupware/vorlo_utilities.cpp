/*
 * Provides the driver's shared helpers for memory, text, dates, ordering and ids; none of them
 * keeps state between calls. A memory block carries its own handle ahead of the caller's part, so
 * freeing and resizing need just the address. Escaping functions build the result aside, so that a
 * text which does not fit leaves an empty destination instead of a cut one. Day numbers and times
 * convert in both directions. Text conversion and comparison look up the client's entries on each
 * call, and TextOrder falls back to the local collation when the client cannot answer.
 */
#include "vorlo_utilities.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "vorlo_driver.h"

namespace lqvorlo {
namespace {

// Rank of each byte in the fallback order, indexed by the unsigned byte value; CollatedCompare
// subtracts two ranks to get its answer.
constexpr uint8_t kCollation[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xA3, 0xA4, 0x09, 0x0A, 0xA5, 0x0B, 0x0C,
    0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
    0x20, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0x1D, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0x1E, 0xB1, 0xB2,
    0x22, 0x23, 0x25, 0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
    0xB9, 0x30, 0x41, 0x43, 0x47, 0x4B, 0x55, 0x57, 0x59, 0x5B, 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x71,
    0x80, 0x82, 0x84, 0x86, 0x89, 0x8D, 0x97, 0x99, 0x9B, 0x9D, 0xA2, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE,
    0xBF, 0x2F, 0x40, 0x42, 0x46, 0x4A, 0x54, 0x56, 0x58, 0x5A, 0x64, 0x66, 0x68, 0x6A, 0x6C, 0x70,
    0x7F, 0x81, 0x83, 0x85, 0x88, 0x8C, 0x96, 0x98, 0x9A, 0x9C, 0xA1, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0x21, 0xCC, 0xD0, 0xC5, 0xD2, 0xD1, 0xD3, 0xDA, 0xDE, 0xCF, 0x3F, 0xCD, 0xC9, 0x1F, 0xC8, 0xD5,
    0xDD, 0xD7, 0x26, 0x28, 0xD6, 0xD4, 0xD9, 0xDF, 0xDC, 0x24, 0x7E, 0xCE, 0xCB, 0xCA, 0xD8, 0xC7,
    0x34, 0x32, 0x36, 0x3A, 0x38, 0x3C, 0x3E, 0x45, 0x4F, 0x4D, 0x51, 0x53, 0x5F, 0x5D, 0x61, 0x63,
    0x49, 0x6F, 0x75, 0x73, 0x77, 0x7B, 0x79, 0xC6, 0x7D, 0x91, 0x8F, 0x93, 0x95, 0x9F, 0x8B, 0x87,
    0x33, 0x31, 0x35, 0x39, 0x37, 0x3B, 0x3D, 0x44, 0x4E, 0x4C, 0x50, 0x52, 0x5E, 0x5C, 0x60, 0x62,
    0x48, 0x6E, 0x74, 0x72, 0x76, 0x7A, 0x78, 0xDB, 0x7C, 0x90, 0x8E, 0x92, 0x94, 0x9E, 0x8A, 0xA0,
};

// Days of a common year before month m at index m - 1 and through its end at index m, so February
// has 59 - 31 = 28. The leap day is added by the code that reads the table.
constexpr int32_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Counts the days of the years 1 to y - 1 by the Gregorian leap rule, which makes 1 January of
// year 1 day number 1. For 2000 it is 729635 + 499 + 4 - 19 = 730119.
int32_t DaysBeforeYear(int32_t y) {
    const int32_t p = y - 1;
    return p * 365 + p / 4 + p / 400 - p / 100;
}

int32_t YearLength(int32_t y) { return IsLeap(y) ? 366 : 365; }

// Folds case by subtracting 32 from codes 97 to 122 when both bytes lie between 65 and 122. Bytes
// outside that range, accented letters among them, must match exactly.
bool CaseBlindEqual(char a, char b) {
    auto lower = [](unsigned char c) { return c >= 97 ? c - 32 : c; };
    const auto ua = static_cast<unsigned char>(a), ub = static_cast<unsigned char>(b);
    if (ua >= 65 && ua <= 122 && ub >= 65 && ub <= 122) return lower(ua) == lower(ub);
    return a == b;
}

}  // namespace

// --- memory blocks

// The block's handle is in its first 4 bytes; the caller's part starts 8
// bytes in, so that records of pointers stay naturally aligned.
constexpr size_t kBlockHead = 8;

namespace {
// The address must come from AllocateBlock or ResizeBlock and must not be null, because the 8
// bytes before it are read unchecked.
HGLOBAL HandleOfBlock(const void* address) {
    return U32ToHandle(bytes::Get32(static_cast<const uint8_t*>(address) - kBlockHead));
}
}  // namespace

// The block stays locked from here until FreeBlock or ResizeBlock, which is what keeps the
// returned address fixed although the memory is moveable.
void* AllocateBlock(size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + kBlockHead);
    if (!h) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    bytes::Put32(p, HandleToU32(h));
    return p + kBlockHead;
}

int FreeBlock(void* address) {
    if (!address) return 0;
    // The handle is read before the unlock, since it lives inside the block that is about to go.
    HGLOBAL h = HandleOfBlock(address);
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
}

int ResizeBlock(void** address, size_t size) {
    if (!address) return kErrBadArgument;
    if (size == 0) {
        FreeBlock(*address);
        *address = nullptr;
        return 0;
    }
    if (!*address) {
        *address = AllocateBlock(size);
        return *address ? 0 : kErrNoMemory;
    }
    HGLOBAL h = HandleOfBlock(*address);
    // Gives up the lock so that the system can move the block while it changes size; any address
    // the caller kept from before may then be stale.
    GlobalUnlock(h);
    HGLOBAL grown = GlobalReAlloc(h, size + kBlockHead, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        GlobalLock(h);  // the old block stays valid at its address
        return kErrNoMemory;
    }
    auto* p = static_cast<uint8_t*>(GlobalLock(grown));
    // Reallocation may return a different handle, so the head is rewritten; later calls find the
    // block through this value alone.
    bytes::Put32(p, HandleToU32(grown));
    *address = p + kBlockHead;
    return 0;
}

size_t BlockSize(const void* address) {
    if (!address) return 0;
    return GlobalSize(HandleOfBlock(address));
}

// --- texts and paths

char* CopyWithEnd(char* destination, const char* source, size_t n) {
    // The destination needs n + 1 bytes and must not overlap the source. The returned end points
    // at the NUL, so the next piece can be copied straight there.
    std::memcpy(destination, source, n);
    destination[n] = 0;
    return destination + n;
}

const char* NextPathPart(const char* text, char separator, std::string& part) {
    // One leading separator is skipped, so the returned pointer can be passed back in to walk a
    // path: "a\b" gives "a" and then "b" with null. Two separators in a row yield an empty part.
    if (*text == separator) ++text;
    const char* end = std::strchr(text, separator);
    part.assign(text, end ? static_cast<size_t>(end - text) : std::strlen(text));
    return end;
}

// Returns a pointer into `path` itself; a path that ends in a separator gives an empty name. A
// forward slash does not count as a separator.
const char* FileNameOfPath(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    return name;
}

const char* FirstOfSet(const char* text, const char* set) {
    const char* p = std::strpbrk(text, set);
    return p;
}

const char* FindOutsideQuotes(const char* text, const char* pattern) {
    const char* first = std::strstr(text, pattern);
    if (!first) return nullptr;
    bool inside = false;
    bool balanced = true;
    int quotes = 0;
    // A first pass counts the unescaped quotes, because an odd number means that inside and
    // outside cannot be told apart.
    for (const char* p = text; *p; ++p)
        if (*p == '"' && (p == text || p[-1] != '\\')) ++quotes;
    balanced = quotes % 2 == 0;
    if (!balanced) return first;
    const size_t n = std::strlen(pattern);
    for (const char* p = text; *p; ++p) {
        if (*p == '"' && (p == text || p[-1] != '\\')) {
            inside = !inside;
            continue;
        }
        // Only the start of a match has to lie outside quotes; the pattern itself may run on into
        // a quoted text.
        if (!inside && std::strncmp(p, pattern, n) == 0) return p;
    }
    return nullptr;
}

bool DoubleBackslashes(char* destination, const char* text, size_t size) {
    if (!destination || size == 0) return false;
    std::string out;
    const size_t length = std::strlen(text);
    if (length >= size) {
        destination[0] = 0;
        return false;
    }
    // For a text of 4 characters with one backslash and size 6 the budget is 6 - 1 - 4 = 1, which
    // the doubled backslash uses up exactly.
    size_t budget = size - 1 - length;  // room left for added backslashes, the NUL kept
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '\\') {
            if (budget == 0) {
                destination[0] = 0;
                return false;
            }
            out += '\\';
            --budget;
        }
    }
    // The result was built apart from the destination, so `text` may be the same buffer.
    std::memcpy(destination, out.c_str(), out.size() + 1);
    return true;
}

bool QuoteForFormula(char* destination, const char* text, size_t size) {
    if (!destination || size == 0) return false;
    const size_t length = std::strlen(text);
    if (length + 3 > size) {  // two quotes and the NUL
        destination[0] = 0;
        return false;
    }
    // With a"b and size 7 the budget is 7 - 3 - 3 = 1: two quotes, three characters, one escape
    // and the NUL fill the buffer.
    size_t budget = size - 3 - length;
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '"') {
            if (budget == 0) {
                destination[0] = 0;
                return false;
            }
            out += '\\';
            --budget;
        }
        out += *p;
    }
    out += '"';
    std::memcpy(destination, out.c_str(), out.size() + 1);
    return true;
}

uint16_t NumberText(char* destination, uint16_t* size, int32_t value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    // On input `size` is the buffer's capacity with the NUL, so 125 needs at least 4. On failure
    // neither the buffer nor `size` is changed.
    if (!size || n >= *size) return 0xFFFF;
    std::memcpy(destination, text, static_cast<size_t>(n) + 1);
    *size = static_cast<uint16_t>(n);
    return static_cast<uint16_t>(n);
}

// The suffix goes inside the brackets to keep the name parenthesised: "(Due)" with "T" becomes
// "(DueT)".
std::string AppendTimeSuffix(const std::string& name, const std::string& suffix) {
    std::string out;
    if (name.size() >= 2 && name.front() == '(' && name.back() == ')')
        out = name.substr(0, name.size() - 1) + suffix + ")";
    else
        out = name + suffix;
    return out.substr(0, 32);
}

// Walks both texts in step. Thus @Max equals @max, but "A" and "a" in quotes differ.
int FormulaTextsEqual(const char* text1, const char* text2, size_t n) {
    bool inside = false;
    bool caseDiffInside = false;
    for (size_t i = 0; i < n; ++i) {
        const char a = text1[i], b = text2[i];
        // A text that ends before n characters matches only when the other ends at the same place.
        if (a == 0 || b == 0) return a == b ? (caseDiffInside ? -1 : 0) : -1;
        if (a == '"' && b == '"') {
            if (inside && caseDiffInside) return -1;  // a quoted text differs in case
            inside = !inside;
            continue;
        }
        // Inside quotes a backslash escapes the next character (a quote does not end the text there).
        if (inside && a == '\\' && b == '\\' && i + 1 < n) {
            // The escaped character is compared exactly, and skipping it here keeps an escaped
            // quote from switching `inside`.
            ++i;
            if (text1[i] != text2[i]) return -1;
            continue;
        }
        if (a == b) continue;
        if (!CaseBlindEqual(a, b)) return -1;
        // The difference is only noted here; the closing quote, the end of a text or the end of
        // the range turns it into -1.
        if (inside) caseDiffInside = true;
    }
    return caseDiffInside ? -1 : 0;
}

int AllowedInColumn(const char* formula) {
    static const char* const kRefused[] = {"@Command",       "@DbLookup",  "@DbColumn",
                                           "@DDEInitiate",   "@DDETerminate", "@DDEExecute",
                                           "@DDEPoke",       "@MailSend",  "@DocNumber"};
    // The formula is searched as plain text, so a listed name inside a quoted literal refuses it
    // too.
    for (const char* f : kRefused)
        if (std::strstr(formula, f)) return 0;
    return 1;
}

// --- calendar

int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
    // Gives -1 for a date that does not exist, such as 29 February in a common year. For 1 March
    // 2000 the sum is 730119 + 59 + 1 + 1 = 730180.
    if (year <= 0 || day <= 0 || month < 1 || month > 12) return -1;
    int32_t length = kDaysBefore[month] - kDaysBefore[month - 1];
    if (month == 2 && IsLeap(year)) ++length;
    if (day > length) return -1;
    return DaysBeforeYear(year) + kDaysBefore[month - 1] + day + (month > 2 && IsLeap(year) ? 1 : 0);
}

bool DateOfDayNumber(int32_t number, int32_t& year, int32_t& month, int32_t& day) {
    if (number <= 0) return false;
    // The average year length gives only an estimate; the two loops then move to the year whose
    // days contain the number.
    int32_t y = static_cast<int32_t>(number / 365.2425) + 1;
    while (y > 1 && DaysBeforeYear(y) >= number) --y;
    while (DaysBeforeYear(y) + YearLength(y) < number) ++y;
    int32_t inYear = number - DaysBeforeYear(y);  // 1-based day of the year
    const bool leap = IsLeap(y);
    int32_t m = 1;
    while (m < 12) {
        // `next` is the last day of month m, so the leap day counts from February on, while
        // `before` below takes it in only from March. Day 61 of 2000 passes 31 and 60, stops at
        // March and gives 61 - 60 = day 1.
        const int32_t next = kDaysBefore[m] + (leap && m >= 2 ? 1 : 0);
        if (inYear <= next) break;
        ++m;
    }
    const int32_t before = kDaysBefore[m - 1] + (leap && m > 2 ? 1 : 0);
    // Only the year is capped; month and day remain those of the computed date.
    year = y > 9999 ? 9999 : y;
    month = m;
    day = inYear - before;
    return true;
}

int32_t TimeValue(int32_t hour, int32_t minute, int32_t second, int32_t hundredth) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredth < 0 ||
        hundredth > 99)
        return -1;
    // Hundredths of a second since midnight; the largest value, 23:59:59.99, is 8639999.
    return hour * 360000 + minute * 6000 + second * 100 + hundredth;
}

void TimeOfValue(uint32_t value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& hundredth) {
    hundredth = static_cast<int32_t>(value % 100);
    second = static_cast<int32_t>(value / 100 % 60);
    minute = static_cast<int32_t>(value / 6000 % 60);
    const uint32_t h = value / 360000;
    // Values past the end of a day keep their minutes and seconds but have the hour held at 23, so
    // 9000000 reads as 23:00, not 25:00.
    hour = static_cast<int32_t>(h > 23 ? 23 : h);
}

// --- text order

int CollatedCompare(const char* text1, const char* text2) {
    const auto* a = reinterpret_cast<const unsigned char*>(text1);
    const auto* b = reinterpret_cast<const unsigned char*>(text2);
    for (; *a && *b; ++a, ++b) {
        if (*a == *b) continue;
        // Different bytes of equal rank would not decide the order, and the loop would go on.
        const int d = kCollation[*a] - kCollation[*b];
        if (d) return d;
    }
    if (!*a && !*b) return 0;
    // When one text is the beginning of the other, the shorter one comes first.
    return *a ? 1 : -1;
}

namespace {

bool ConvertThroughClient(uint16_t direction, std::string_view text, std::string& out, size_t room) {
    out.clear();
    auto convert = ClientEntry<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
    // Lengths travel as 16-bit values and 0xFFFF is the failure answer, so 0xFFFE is the longest
    // text that can be passed.
    if (!convert || text.size() > 0xFFFE) return false;
    if (text.empty()) return true;
    // One byte more than the room that is announced to the client, which is given as the buffer's
    // size less 1.
    std::string buffer(std::min<size_t>(room, 0xFFFE) + 1, '\0');
    const uint16_t n = convert(direction, text.data(), static_cast<uint16_t>(text.size()), buffer.data(),
                               static_cast<uint16_t>(buffer.size() - 1));
    if (n == 0xFFFF) return false;
    out.assign(buffer.data(), n);
    return true;
}

}  // namespace

bool ToClientText(std::string_view text, std::string& out, size_t room) {
    return ConvertThroughClient(0, text, out, room);
}

bool FromClientText(std::string_view text, std::string& out, size_t room) {
    return ConvertThroughClient(1, text, out, room);
}

int TextOrder(const char* text1, const char* text2) {
    auto convert = ClientEntry<vorlo::ConvertTextFn>(vorlo::kSlotConvertText);
    auto compare = ClientEntry<vorlo::CompareTextFn>(vorlo::kSlotCompareText);
    if (convert && compare) {
        char c1[509], c2[509];
        const uint16_t n1 = convert(0, text1, static_cast<uint16_t>(std::strlen(text1)), c1, 508);
        const uint16_t n2 = convert(0, text2, static_cast<uint16_t>(std::strlen(text2)), c2, 508);
        int answer = 0;
        // The client's order counts only when both conversions and the comparison succeed;
        // otherwise the unconverted texts go to the fallback.
        if (n1 != 0xFFFF && n2 != 0xFFFF && compare(c1, n1, c2, n2, 1, &answer) == 0) return answer;
    }
    return CollatedCompare(text1, text2);
}

// --- universal ids

std::string UnidText(const uint8_t unid[16]) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Writes 8 bytes from the highest index down, so each half reads as a little-endian 64-bit
    // number: byte 7 gives the first two digits and byte 15 digits 17 and 18.
    auto half = [&](int from) {
        for (int i = from + 7; i >= from; --i) {
            out += kDigits[unid[i] >> 4];
            out += kDigits[unid[i] & 15];
        }
    };
    half(0);
    half(8);
    return out;
}

bool UnidFromText(const char* text, uint8_t unid[16]) {
    if (!text || std::strlen(text) != 32) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // The byte each digit pair belongs to, the inverse of the order in UnidText.
    const int order[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    for (int k = 0; k < 16; ++k) {
        const int hi = digit(text[2 * k]), lo = digit(text[2 * k + 1]);
        // Bytes before the bad digit are already stored, so `unid` is meaningful only when the
        // result is true.
        if (hi < 0 || lo < 0) return false;
        unid[order[k]] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string TemporaryFileName(const std::string& folder, const std::string& prefix) {
    char name[MAX_PATH + 1] = {};
    for (int i = 0; i < 100; ++i)
        if (GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, name)) return name;
    return {};
}

std::string MakePrivateFolder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, which is
    // why it gets the string's own writable buffer.
    std::string folder = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    return mkdtemp(folder.data()) ? folder : std::string();
}

}  // namespace lqvorlo
