/*
 * Keeps a number under entry as a sign, integer digits and decimal digits, apart from the text
 * drawn for it. The picture is split and scanned once, at construction. After that SetValue, Type,
 * Backspace and Paste change the parts, Value joins them into a plain number, and Shown walks the
 * picture's codes to lay them out. The sign picks the section in use, and with it whether a
 * decimal point is accepted and how many decimals fit.
 */
#include "number_template.h"

#include <algorithm>
#include <cctype>

namespace views {

namespace {

// Codes of a compiled number picture.
constexpr unsigned char kNegativeSection = 1;
constexpr unsigned char kPercent = 2;
constexpr unsigned char kGrouping = 5;
constexpr unsigned char kLaterDecimal = 6;
constexpr unsigned char kDecimalPoint = 7;
constexpr unsigned char kFirstDigitCode = 8;
constexpr unsigned char kLastDigitCode = 11;
constexpr unsigned char kQuote = 12;
constexpr unsigned char kLastCode = 14;   // above: a fixed character

bool IsDigitCode(unsigned char c) { return c >= kFirstDigitCode && c <= kLastDigitCode; }
bool IsDecimalCode(unsigned char c) { return c == kLaterDecimal || c == kDecimalPoint; }

}  // namespace

// Quoted characters are literal text and count for nothing here. Digit places after a decimal code
// give the number of decimals, so the codes 8 7 8 8 yield 2.
NumberTemplate::Section NumberTemplate::Read(const std::string& codes) {
    Section s;
    s.codes = codes;
    bool quoted = false;
    for (unsigned char c : codes) {
        if (c == kQuote) quoted = !quoted;
        if (quoted || c == kQuote) continue;
        if (c == kGrouping) s.grouping = true;
        if (IsDecimalCode(c)) s.decimalPoint = true;
        else if (IsDigitCode(c) && s.decimalPoint) ++s.decimals;
    }
    return s;
}

NumberTemplate::NumberTemplate(const std::string& picture, size_t capacity, char decimalSeparator,
                               char thousandsSeparator)
    : capacity_(std::max<size_t>(capacity, 1)), decimal_(decimalSeparator), thousands_(thousandsSeparator) {
    // With no code 1 in the picture, the first substr takes all of it and the negative section
    // stays empty, which InUse and Shown read as having none.
    const size_t split = picture.find(static_cast<char>(kNegativeSection));
    positive_ = Read(picture.substr(0, split));
    if (split != std::string::npos) negativeSection_ = Read(picture.substr(split + 1));
}

void NumberTemplate::SetValue(const std::string& value) {
    integer_.clear();
    decimals_.clear();
    // The sign has to be set before the loop, because InUse() picks by it the section whose
    // decimals bound the decimal part.
    negative_ = !value.empty() && value[0] == '-';
    inDecimals_ = false;
    bool afterPoint = false;
    for (char c : value) {
        if (c == decimal_) afterPoint = true;
        // Grouping separators and other characters are skipped, and digits beyond the room are
        // dropped: with two decimals and a point as separator, "1.239" keeps "23".
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        std::string& part = afterPoint ? decimals_ : integer_;
        const size_t room = afterPoint ? InUse().decimals : capacity_;
        if (part.size() < room) part += c;
    }
}

std::string NumberTemplate::Value() const {
    // A sign without digits still counts as an empty value, while decimals without integer digits
    // get a leading zero.
    if (integer_.empty() && decimals_.empty()) return std::string();
    std::string out = negative_ ? "-" : "";
    out += integer_.empty() ? "0" : integer_;
    if (!decimals_.empty()) out += decimal_ + decimals_;
    return out;
}

std::string NumberTemplate::IntegerText() const {
    std::string typed;
    for (size_t i = 0; i < integer_.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three: 12345 gets it
        // before the 3, and with capacity 6 the result is "_12,345".
        if (InUse().grouping && i > 0 && (integer_.size() - i) % 3 == 0) typed += thousands_;
        typed += integer_[i];
    }
    return std::string(capacity_ - std::min(capacity_, integer_.size()), '_') + typed;
}

std::string NumberTemplate::Shown() const {
    const Section& s = InUse();
    // A negative section supplies its own marks, so the minus is added only when there is none.
    std::string shown = negative_ && negativeSection_.codes.empty() ? "-" : "";
    bool quoted = false, integerDone = false, afterPoint = false;
    size_t decimal = 0;
    for (unsigned char c : s.codes) {
        if (c == kQuote) {
            quoted = !quoted;
        } else if (quoted || c > kLastCode) {
            shown += static_cast<char>(c);
        } else if (c == kPercent) {
            shown += '%';
        } else if (IsDecimalCode(c)) {
            shown += decimal_;
            afterPoint = true;
        } else if (IsDigitCode(c) && afterPoint) {
            // Decimal places not typed yet show as '_'.
            shown += decimal < decimals_.size() ? decimals_[decimal] : '_';
            ++decimal;
        } else if (IsDigitCode(c) && !integerDone) {
            shown += IntegerText();   // the whole integer part at its first digit place
            integerDone = true;
        }
    }
    return shown;
}

bool NumberTemplate::Type(char c) {
    if (c == '-') {
        negative_ = !negative_;
        inDecimals_ = false;
        return true;
    }
    if (c == decimal_) {
        if (!InUse().decimalPoint || inDecimals_) return false;
        inDecimals_ = true;
        return true;
    }
    // A digit is an alphanumeric character that is not a letter.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (inDecimals_) {
        if (decimals_.size() >= InUse().decimals) return false;
        decimals_ += c;
        return true;
    }
    if (integer_.size() >= capacity_) return false;
    // A lone zero gives way to the next digit, so 0 then 5 is "5", not "05".
    if (integer_ == "0") integer_.clear();
    integer_ += c;
    return true;
}

// Steps back over the decimals, then over the point, then into the integer part: after typing
// "12.3", three calls leave "1".
void NumberTemplate::Backspace() {
    if (inDecimals_ && !decimals_.empty()) decimals_.pop_back();
    else if (inDecimals_) inDecimals_ = false;
    else if (!integer_.empty()) integer_.pop_back();
}

bool NumberTemplate::Paste(const std::string& text) {
    bool taken = false;
    // Type stands before the || so that it runs for each character even after one was taken.
    for (char c : text) taken = Type(c) || taken;
    return taken;
}

}  // namespace views
