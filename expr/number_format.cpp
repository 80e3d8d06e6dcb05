// Number display formats: compiling pattern texts into control bytes, the
// shown form, and formatting doubles with conditional and signed sections.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display_formats.h"
#include "expr_state.h"
#include "text_compare.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

char Byte(NumberFormatByte b) { return static_cast<char>(b); }

// An optional condition "<n", "=n" or ">n" (with blanks around) at `i`;
// returns where the section's body starts.
size_t CompileCondition(char* text, size_t length, size_t i) {
    // The condition is packed in place: "<12 0" becomes the operator byte, a byte of value 12 and
    // two blanks, and the body starts at index 4. When no valid condition is found, the text is
    // left untouched and is read as an ordinary body.
    size_t p = i;
    while (p < length && IsSpaceOrTab(text[p])) ++p;
    if (p >= length || !std::strchr("<=>", text[p])) return i;
    const char op = text[p++];
    while (p < length && IsSpaceOrTab(text[p])) ++p;
    if (p >= length || !IsDigit(text[p])) return i;
    // The running value is capped at 1000, so a long row of digits cannot overflow and still fails
    // the range test below.
    int n = 0;
    while (p < length && IsDigit(text[p])) n = std::min(n * 10 + (text[p++] - '0'), 1000);
    while (p < length && IsSpaceOrTab(text[p])) ++p;
    // The bound has to fit one byte, and it must not be 0, because a zero byte would end the
    // stored format early.
    const bool valid = n <= 255 && (op == '<' ? n > 1 : n != 0);
    if (!valid) return i;
    text[i] = Byte(op == '<' ? kNfFewerDigits : op == '=' ? kNfEqualDigits : kNfMoreDigits);
    text[i + 1] = static_cast<char>(n);
    for (size_t k = i + 2; k < p; ++k) text[k] = ' ';
    return p;
}

// These flags belong to one section and start afresh after each ';' or '|'.
struct SectionState {
    bool placeholderSeen = false;
    bool decimalSeen = false;
    bool exponentSeen = false;
};

}  // namespace

// Replaces pattern characters by control bytes one for one, so the length never changes and the
// caller's buffer is enough. Characters with no meaning in a pattern stay as literals. A quote
// that is never closed gives a syntax error, and by then the text before it has already been
// rewritten.
int CompileNumberFormat(char* text, size_t length) {
    const char decimalSep = DecimalSeparator();
    const char thousandSep = Settings().thousandSep;
    SectionState section;
    size_t i = CompileCondition(text, length, 0);
    while (i < length) {
        const char c = text[i];
        if (c == '"') {
            size_t close = i + 1;
            for (;; ++close) {
                if (close >= length) return kExprSyntaxError;
                // Only the outer quotes become control bytes. A doubled quote inside stays as two
                // characters, and ReadItems later reduces it to one.
                if (text[close] != '"') continue;
                if (close + 1 < length && text[close + 1] == '"') {
                    ++close;
                    continue;
                }
                break;
            }
            text[i] = text[close] = Byte(kNfQuote);
            i = close + 1;
            continue;
        }
        if (c == '#' || c == '0') {
            // The first placeholder of a section gets a code of its own, but formatting treats it
            // like the others of its kind.
            const bool first = !section.placeholderSeen;
            section.placeholderSeen = true;
            text[i] = Byte(c == '#' ? (first ? kNfFirstDigit : kNfDigit) : (first ? kNfFirstZero : kNfZero));
        } else if (c == '%') {
            text[i] = Byte(kNfPercent);
        } else if ((c == 'E' || c == 'e') && !section.exponentSeen) {
            section.exponentSeen = true;
            text[i] = Byte(c == 'E' ? kNfExponentUpper : kNfExponentLower);
            // A sign counts as a control character only directly behind the exponent letter;
            // elsewhere '+' and '-' are literals.
            if (i + 1 < length && (text[i + 1] == '+' || text[i + 1] == '-'))
                text[i + 1] = Byte(text[i + 1] == '+' ? kNfExponentPlus : kNfExponentMinus), ++i;
        } else if (c == ';') {
            text[i] = Byte(kNfNegativeSection);
            section = SectionState{};
        } else if (c == '|') {
            text[i] = Byte(kNfConditionalSection);
            section = SectionState{};
            // CompileCondition already returns the index where the next section's body begins, so
            // the common step at the loop's end is skipped.
            i = CompileCondition(text, length, i + 1);
            continue;
        } else if (c == decimalSep) {
            // Only the first separator ahead of any exponent is the real decimal point; later ones
            // are merely shown. As this test precedes the one for grouping, the decimal meaning
            // wins if both separators are the same character.
            const bool point = !section.decimalSeen && !section.exponentSeen;
            section.decimalSeen = true;
            text[i] = Byte(point ? kNfDecimalPoint : kNfLaterDecimal);
        } else if (thousandSep != '\0' && c == thousandSep) {
            text[i] = Byte(kNfGrouping);
        }
        ++i;
    }
    return kExprOk;
}

namespace {

using PatternBytes = std::basic_string_view<unsigned char>;

bool IsCondition(unsigned char b) { return b == kNfEqualDigits || b == kNfFewerDigits || b == kNfMoreDigits; }

struct Section {
    unsigned char condition = 0;  // 0 when the section has none
    int bound = 0;
    // A view into the caller's format, which must outlive the section.
    PatternBytes body;
};

// Returns at least one section, even for an empty format, which NumFmtMaxDigit relies on when it
// takes the front one.
std::vector<Section> SplitSections(PatternBytes format) {
    std::vector<Section> sections;
    size_t start = 0;
    for (;;) {
        size_t end = format.find(kNfConditionalSection, start);
        PatternBytes part = format.substr(start, end == PatternBytes::npos ? PatternBytes::npos : end - start);
        Section s;
        if (part.size() >= 2 && IsCondition(part[0])) {
            s.condition = part[0];
            s.bound = part[1];
            part.remove_prefix(2);
        }
        s.body = part;
        sections.push_back(s);
        if (end == PatternBytes::npos) return sections;
        start = end + 1;
    }
}

// The bound counts integer digits: "=3" holds from 100 up to 1000, "<3" below 100 and ">3" from
// 1000 on. The small tolerance lets a value that arithmetic left just under a power of ten count
// as having reached it. The test sees the magnitude before any percent scaling or rounding.
bool ConditionHolds(const Section& s, double v) {
    const double eps = 1e-10;
    switch (s.condition) {
        case kNfEqualDigits: return v >= std::pow(10.0, s.bound - 1) - eps && v < std::pow(10.0, s.bound) - eps;
        case kNfFewerDigits: return v < std::pow(10.0, s.bound - 1) - eps;
        case kNfMoreDigits: return v >= std::pow(10.0, s.bound) - eps;
        default: return true;
    }
}

// The value rounded to `decimals` places from its first 15 significant digits,
// as "integer.fraction" (fraction exactly `decimals` long).
std::string FixedDecimal(double v, int decimals) {
    // Integer and fraction digits share a budget of 15: 1234.5 has 4 integer digits and is printed
    // with 11 decimals. Values below 1 count no integer digits, which also keeps zero away from
    // log10. Callers pass magnitudes, never negative values.
    const int integerDigits = v < 1 ? 0 : static_cast<int>(std::floor(std::log10(v))) + 1;
    const int significant = std::max(0, 15 - integerDigits);
    std::string s(integerDigits + significant + 8, '\0');
    int n = std::snprintf(s.data(), s.size(), "%.*f", significant, v);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (static_cast<int>(frac.size()) <= decimals) return whole + "." + frac + std::string(decimals - frac.size(), '0');
    // Rounding works on the decimal text, not on the binary value: 1.005 prints as
    // 1.00500000000000, so two decimals give 1.01 although the stored double lies slightly below
    // 1.005.
    const bool up = frac[decimals] >= '5';
    std::string digits = whole + frac.substr(0, decimals);
    if (up) {
        // The carry runs leftwards through the nines: 9.996 at two decimals has the digits 999,
        // which turn to 000 and get a leading 1, giving 10.00.
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[k] == '9') digits[k--] = '0';
        if (k < 0) digits.insert(digits.begin(), '1');
        else ++digits[k];
    }
    return digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

enum class Region { kInteger, kFraction, kExponent };

struct Item {
    unsigned char code;   // control byte, or 0 for literal text
    std::string literal;
    Region region;
};

// Splits a section into control bytes and literals, each tagged with the region it stands in. The
// region only moves forward, from integer to fraction to exponent, so a placeholder after the
// exponent letter always belongs to the exponent.
std::vector<Item> ReadItems(PatternBytes part) {
    std::vector<Item> items;
    Region region = Region::kInteger;
    for (size_t i = 0; i < part.size(); ++i) {
        const unsigned char b = part[i];
        if (b == kNfQuote) {
            std::string text;
            for (++i; i < part.size() && part[i] != kNfQuote; ++i) {
                text += static_cast<char>(part[i]);
                // Of a doubled quote the first is kept and the second skipped.
                if (part[i] == '"' && i + 1 < part.size() && part[i + 1] == '"') ++i;
            }
            items.push_back({0, text, region});
            continue;
        }
        if (b == kNfDecimalPoint && region == Region::kInteger) region = Region::kFraction;
        if (b == kNfExponentUpper || b == kNfExponentLower) region = Region::kExponent;
        // This range test and the ones in IsPlaceholder depend on the numeric order of the control
        // bytes, so a new code must not be slipped in carelessly.
        if (b >= kNfPercent && b <= kNfExponentMinus) items.push_back({b, "", region});
        else items.push_back({0, std::string(1, static_cast<char>(b)), region});
    }
    return items;
}

bool IsPlaceholder(unsigned char b) { return b >= kNfZero && b <= kNfFirstDigit; }
bool ShowsZero(unsigned char b) { return b == kNfZero || b == kNfFirstZero; }

struct Layout {
    bool percent = false, grouping = false, exponent = false;
    int decimals = 0;
};

Layout Examine(const std::vector<Item>& items) {
    Layout l;
    for (const Item& it : items) {
        l.percent |= it.code == kNfPercent;
        l.grouping |= it.code == kNfGrouping;
        l.exponent |= it.code == kNfExponentUpper || it.code == kNfExponentLower;
        // The number of fraction placeholders sets the rounding: "0.0#" rounds to two places.
        if (IsPlaceholder(it.code) && it.region == Region::kFraction) ++l.decimals;
    }
    return l;
}

// Writes the digits of one region from its right end (the output is built
// reversed); the region's leftmost placeholder takes all remaining digits.
class DigitFiller {
public:
    DigitFiller(std::string digits, bool grouping) : digits_(std::move(digits)), grouping_(grouping) {}
    // With 1234567 and "#,##0", the three right placeholders take 7, 6 and 5, and the leftmost
    // takes 4, 3, 2 and 1, giving 1,234,567. Once the digits run out, a zero placeholder writes 0
    // and a '#' writes nothing.
    void Fill(unsigned char placeholder, bool leftmost, std::string& out) {
        if (leftmost && left_ > 0) {
            while (left_ > 0) Put(out);
        } else if (left_ > 0) {
            Put(out);
        } else if (ShowsZero(placeholder)) {
            Zero(out);
        }
    }

private:
    void Separate(std::string& out) {
        // The separator goes in just before a further digit, so none can end up in front of the
        // number. Where the pattern places its grouping character has no influence.
        if (grouping_ && written_ > 0 && written_ % 3 == 0) out += Settings().thousandSep;
    }
    void Put(std::string& out) {
        Separate(out);
        out += digits_[--left_];
        ++written_;
    }
    void Zero(std::string& out) {
        Separate(out);
        out += '0';
        ++written_;
    }
    std::string digits_;
    bool grouping_;
    // Initialised from digits_, so it must stay declared after that member.
    size_t left_ = digits_.size();
    int written_ = 0;
};

// Builds the output from right to left and reverses it at the end, because digits are assigned to
// placeholders from the right. Takes a magnitude; the sign is the caller's concern.
std::string FormatPart(const std::vector<Item>& items, double v) {
    const Layout layout = Examine(items);
    if (layout.percent) v *= 100;
    int exponent = 0;
    std::string fixed = FixedDecimal(v, layout.decimals);
    if (layout.exponent && v > 0) {
        exponent = static_cast<int>(std::floor(std::log10(v)));
        fixed = FixedDecimal(v / std::pow(10.0, exponent), layout.decimals);
        // Rounding can lift the mantissa to 10: 9.996 at two decimals gives "10.00", so the
        // exponent is raised by one and 0.9996 is formatted as "1.00" instead.
        if (fixed.rfind("10", 0) == 0) fixed = FixedDecimal(v / std::pow(10.0, ++exponent), layout.decimals);
    }
    const size_t dot = fixed.find('.');
    std::string whole = fixed.substr(0, dot);
    // Without its leading zeros the integer part of 0.5 is empty, so '#' shows nothing there while
    // '0' still writes a zero.
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
    const std::string fraction = fixed.substr(dot + 1);

    // The scan runs from right to left, so the last index stored for a region is its leftmost
    // placeholder.
    int leftmost[3] = {-1, -1, -1};
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (IsPlaceholder(items[i].code)) leftmost[static_cast<int>(items[i].region)] = i;
    bool signWritten = false;
    for (const Item& it : items) signWritten |= it.code == kNfExponentPlus || it.code == kNfExponentMinus;

    DigitFiller integer(whole, layout.grouping), exponentDigits(std::to_string(std::abs(exponent)), false);
    int fractionIndex = layout.decimals;
    bool trailing = true, fractionWritten = false;
    std::string out;
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        const Item& it = items[i];
        const bool first = leftmost[static_cast<int>(it.region)] == i;
        if (it.code == 0) {
            // Literals go in backwards, so that the final reversal restores them.
            out.append(it.literal.rbegin(), it.literal.rend());
        } else if (IsPlaceholder(it.code) && it.region == Region::kExponent) {
            exponentDigits.Fill(it.code, first, out);
        } else if (IsPlaceholder(it.code) && it.region == Region::kFraction) {
            const char digit = fraction[--fractionIndex];
            // Zeros at the right end of the fraction are dropped under '#': 1.5 with "0.0#" gives
            // "1.5". Once a digit has been written, later zeros are kept, as they lie inside the
            // number.
            if (trailing && !ShowsZero(it.code) && digit == '0') continue;
            trailing = false;
            fractionWritten = true;
            out += digit;
        } else if (IsPlaceholder(it.code)) {
            integer.Fill(it.code, first, out);
        } else if (it.code == kNfDecimalPoint) {
            // The point appears only when a fraction digit was written, so 3 with "0.##" gives "3"
            // without a trailing point.
            if (fractionWritten) out += DecimalSeparator();
        } else if (it.code == kNfLaterDecimal) {
            out += DecimalSeparator();
        } else if (it.code == kNfPercent) {
            out += '%';
        } else if (it.code == kNfExponentPlus || it.code == kNfExponentMinus) {
            // With "E+" the sign is always shown, with "E-" only for a negative exponent.
            if (exponent < 0) out += '-';
            else if (it.code == kNfExponentPlus) out += '+';
        } else if (it.code == kNfExponentUpper || it.code == kNfExponentLower) {
            // Without a sign in the pattern, a negative exponent still needs its minus. It is
            // added before the letter because the reversal then puts it behind, as in E-3.
            if (!signWritten && exponent < 0) out += '-';
            out += it.code == kNfExponentUpper ? 'E' : 'e';
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The first section whose condition holds is used, so their order matters; if none holds, the
// result is empty.
std::string FormatWithPattern(PatternBytes format, double value) {
    const double magnitude = std::fabs(value);
    for (const Section& s : SplitSections(format)) {
        if (!ConditionHolds(s, magnitude)) continue;
        PatternBytes body = s.body;
        while (!body.empty() && body[0] == ' ' && s.condition) body.remove_prefix(1);
        const size_t split = body.find(kNfNegativeSection);
        const bool negative = value < 0;
        if (negative && split != PatternBytes::npos) {
            PatternBytes part = body.substr(split + 1);
            // A further ';' ends the negative section, and whatever follows it is ignored. This
            // section gets no automatic minus, so the pattern has to show the sign itself.
            part = part.substr(0, part.find(kNfNegativeSection));
            return FormatPart(ReadItems(part), magnitude);
        }
        std::string text = FormatPart(ReadItems(body.substr(0, split)), magnitude);
        return negative ? "-" + text : text;
    }
    return "";
}

}  // namespace
}  // namespace expr

using namespace expr;

// The stored format is read up to its NUL. `bufferSize` counts the NUL; an
// output that does not fit is shown as stars across the buffer.
VLMR_EXPORT int NumFormat(const char* format, double value, char* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(format ? format : "");
    // An infinite or undefined value (a formula can overflow) has no digits to show.
    std::string text = std::isfinite(value) ? FormatWithPattern(PatternBytes(bytes), value) : std::string(bufferSize, '*');
    // Five digits need 6 bytes with the NUL, so a buffer of 5 receives four stars. The row of
    // stars for a non-finite value is one too long on purpose of this test and is cut here as
    // well.
    if (text.size() + 1 > static_cast<size_t>(bufferSize)) text.assign(static_cast<size_t>(bufferSize) - 1, '*');
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size()) + 1;
}

// Picks the section meant for the largest numbers: the highest "more digits" bound, then the
// unconditional section, then the highest "equal", then "fewer". The result points into the
// caller's format and is not NUL-terminated at the section's end, so its length must be taken from
// `sectionLength`.
VLMR_EXPORT const char* NumFmtMaxDigit(const char* format, int* sectionLength) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(format ? format : "");
    const std::vector<Section> sections = SplitSections(PatternBytes(bytes));
    const Section* more = nullptr;
    const Section* equal = nullptr;
    const Section* fewer = nullptr;
    const Section* plain = nullptr;
    for (const Section& s : sections) {
        if (s.condition == kNfMoreDigits && (!more || s.bound > more->bound)) more = &s;
        if (s.condition == kNfEqualDigits && (!equal || s.bound > equal->bound)) equal = &s;
        if (s.condition == kNfFewerDigits && (!fewer || s.bound >= fewer->bound)) fewer = &s;
        if (s.condition == 0) {
            plain = &s;
            // FormatWithPattern never gets past an unconditional section, so later ones are not
            // considered.
            break;
        }
    }
    const Section* chosen = more ? more : plain ? plain : equal ? equal : fewer;
    if (!chosen) chosen = &sections.front();
    if (sectionLength) *sectionLength = static_cast<int>(chosen->body.size());
    return reinterpret_cast<const char*>(chosen->body.data());
}

// Turns control bytes back into pattern characters in place, with the separators of the current
// settings rather than those in force at compile time.
VLMR_EXPORT int ConvNumFmtFrm(char* format) {
    if (!format) return 0;
    // Indexed by control byte; the zero entries among the codes are the separators, which are
    // handled by their own branches.
    static const char kShown[] = {0, ';', '%', 'E', 'e', 0, 0, 0, '0', '0', '#', '#', '"', '+', '-', '=', '<', '>', '|'};
    const size_t length = std::strlen(format);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(format[i]);
        if (b == kNfGrouping) {
            format[i] = Settings().thousandSep;
        } else if (b == kNfDecimalPoint || b == kNfLaterDecimal) {
            format[i] = DecimalSeparator();
        } else if (IsCondition(b) && i + 1 < length) {
            format[i] = kShown[b];
            // The bound's digits spread over the blanks CompileCondition left behind: a byte of
            // value 12 and one blank become "12" again, and the length limit keeps the copy inside
            // the text.
            std::string digits = std::to_string(static_cast<unsigned char>(format[i + 1]));
            digits.copy(format + i + 1, std::min(digits.size(), length - i - 1));
            i += digits.size();
        } else if (b >= 1 && b <= kNfConditionalSection) {
            format[i] = kShown[b];
        }
    }
    return kExprOk;
}
