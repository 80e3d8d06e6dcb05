// Building display formats from the format dialog's choices and reading
// stored formats back into them.
#include "fmt_controls.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "byte_order.h"
#include "display_format.h"
#include "expr_code_walk.h"
#include "format_templates.h"
#include "locale_settings.h"
#include "vlmrexpr.h"

namespace pbx {
namespace {

// Codes of a date pattern in its stored form.
constexpr uint8_t kCodeMonth = 1;
constexpr uint8_t kCodeDay = 2;
constexpr uint8_t kCodeYear = 3;
// Values 1 to 9 are reserved in the stored form, so a character counts as literal text when it
// lies above kCodeDoubledQuote.
constexpr uint8_t kCodeQuote = 7;
constexpr uint8_t kCodeOtherQuote = 8;
constexpr uint8_t kCodeDoubledQuote = 9;

// Expression byte code operations and built-in functions read back here.
constexpr uint8_t kOpFunction = 15;
// The number operation is followed by an 8-byte double; the text, number-format and date-format
// operations by a length byte and that many characters. FirstCall depends on this layout.
constexpr uint8_t kOpNumber = 16;
constexpr uint8_t kOpText = 17;
constexpr uint8_t kOpNumberFormat = 23;
constexpr uint8_t kOpDateFormat = 26;
constexpr int kFunctionDateFormat = 17;
constexpr int kFunctionUpper = 58;
constexpr int kFunctionLower = 30;
constexpr int kFunctionProper = 40;
constexpr int kFunctionLead = 110;
constexpr int kFunctionDateStyle = 79;
constexpr int kFunctionTimeStyle = 80;
constexpr int kFunctionNumberFormat = 84;

// Limits on the length of a literal between date parts, counted after the quote codes are dropped.
// A longer one makes ParseInternal fail, and the pattern is then kept as free text.
constexpr size_t kQuotedLiteralMax = 6;
constexpr size_t kPlainLiteralMax = 5;
constexpr size_t kPatternMax = 100;
constexpr size_t kSuffixMax = 9;
constexpr int kTemplateRoom = 256;

// An empty string stands for a failed load; callers treat it as a missing template and give up.
std::string LoadString(int id) {
    char text[kTemplateRoom] = {};
    return app::LoadStringLocalized(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

// The character the language shows for a stored date-pattern code.
char ShownLetter(uint8_t code) {
    char text[2] = {static_cast<char>(code), '\0'};
    ConvDateFmtFrm(text);
    return text[0];
}

std::string ToDisplayForm(std::string internal) {
    ConvDateFmtFrm(internal.data());
    // Going through c_str() cuts the result at its terminator, in case the conversion in place has
    // shortened the text.
    return internal.c_str();
}

// A display-form pattern in stored form, as the expression library compiles
// it inside a date format; nullopt when it does not compile as one.
std::optional<std::string> ToInternalForm(const std::string& display) {
    const std::string templateText = LoadString(records::kStringDateFormatTemplate);
    std::vector<uint8_t> format(records::kFormatBlobMax, 0);
    // There is no direct conversion from display to stored form here, so the pattern is compiled
    // inside a small formula and the stored form is picked out of the resulting code.
    if (templateText.empty() || records::FmtCompileArgFormula(templateText.c_str(), format.data(), display.c_str()) == 0)
        return std::nullopt;
    const uint8_t* code = format.data() + records::kFormatHeaderSize;
    // The length word counts the header too, so the header is taken off to get the length of the
    // code alone.
    const uint32_t length = bytes::Get16(format.data()) - records::kFormatHeaderSize;
    for (uint32_t at = 0; at < length && code[at] != 0; at += exprOpLength(code + at)) {
        // The byte after the operation is the pattern's length, and the pattern itself starts at
        // the third byte.
        if (code[at] == kOpDateFormat) return std::string(reinterpret_cast<const char*>(code + at + 2), code[at + 1]);
    }
    return std::nullopt;
}

// One day, month or year part; `run` is how often its code is repeated, so four year codes in a
// row give a run of 4.
struct DatePart {
    uint8_t code;
    int run;
    std::string literal;  // the text before it
};

// `weekday` is 0 for none, 1 for the three-code form and 2 for the four-code form; `parts` holds
// at most three entries with different codes.
struct ParsedDate {
    int weekday = 0;
    std::vector<DatePart> parts;
};

// Reads a literal at `at`: a quoted one (its quote codes dropped, a doubled
// quote standing for the quote character) or a run of plain characters.
bool ReadLiteral(const std::string& p, size_t& at, std::string& literal) {
    // An empty literal is accepted: when a part code stands at `at`, neither branch consumes
    // anything and the result is true.
    const auto code = static_cast<uint8_t>(p[at]);
    if (code == kCodeQuote || code == kCodeOtherQuote) {
        for (++at; at < p.size() && static_cast<uint8_t>(p[at]) != code; ++at)
            literal += static_cast<uint8_t>(p[at]) == kCodeDoubledQuote ? ShownLetter(code) : p[at];
        // The closing quote is missing, so the pattern is rejected.
        if (at >= p.size()) return false;
        ++at;
        return literal.size() <= kQuotedLiteralMax;
    }
    // Stops at the first code from 1 to 9; a zero byte counts as a plain character.
    for (; at < p.size() && (static_cast<uint8_t>(p[at]) == 0 || static_cast<uint8_t>(p[at]) > kCodeDoubledQuote); ++at)
        literal += p[at];
    return literal.size() <= kPlainLiteralMax;
}

// Day runs of 3 or 4 are absent here because they mean a weekday, which ParseInternal accepts at
// the very start of the pattern and nowhere else.
bool RunFits(uint8_t code, int run) {
    switch (code) {
        case kCodeDay: return run <= 2;
        case kCodeMonth: return run <= 4;
        case kCodeYear: return run == 2 || run == 4;
        default: return false;
    }
}

// Splits a stored pattern into weekday, literals and parts. Day, day, "/", month, month, "/", then
// four year codes gives day run 2, month run 2 and year run 4, with "/" as the literal of the last
// two parts. Patterns the three part controls cannot hold give nullopt.
std::optional<ParsedDate> ParseInternal(const std::string& p) {
    ParsedDate parsed;
    size_t at = 0;
    while (at < p.size() && static_cast<uint8_t>(p[at]) == kCodeDay) ++at;
    // Day codes at the start are ambiguous: three or four are the weekday (4 - 2 = 2), while one
    // or two are the day of the month. In the latter case the position goes back to 0 and the loop
    // reads them again as a part.
    if (at >= 5) return std::nullopt;
    if (at >= 3) parsed.weekday = static_cast<int>(at) - 2;
    else at = 0;
    while (at < p.size()) {
        if (parsed.parts.size() == 3) return std::nullopt;  // text after the third part
        DatePart part{0, 0, {}};
        if (!ReadLiteral(p, at, part.literal)) return std::nullopt;
        if (at >= p.size()) return std::nullopt;  // a literal after the last part
        part.code = static_cast<uint8_t>(p[at]);
        if (part.code < kCodeMonth || part.code > kCodeYear) return std::nullopt;
        while (at < p.size() && static_cast<uint8_t>(p[at]) == part.code) ++at, ++part.run;
        if (!RunFits(part.code, part.run)) return std::nullopt;
        // Each part has one control, so a pattern showing the same part twice cannot be
        // represented.
        for (const DatePart& earlier : parsed.parts)
            if (earlier.code == part.code) return std::nullopt;
        parsed.parts.push_back(part);
    }
    return parsed;
}

// The parts in the order each order button lays them out.
const uint8_t* OrderOf(int order) {
    static const uint8_t kDayMonthYear[] = {kCodeDay, kCodeMonth, kCodeYear};
    static const uint8_t kMonthDayYear[] = {kCodeMonth, kCodeDay, kCodeYear};
    static const uint8_t kYearMonthDay[] = {kCodeYear, kCodeMonth, kCodeDay};
    // Values other than these two, kDateOrderFree included, get the year-first order, so the
    // result is never null.
    if (order == kDateOrderDayMonthYear) return kDayMonthYear;
    if (order == kDateOrderMonthDayYear) return kMonthDayYear;
    return kYearMonthDay;
}

// The first part alone decides the order, since the three orders begin with different codes;
// ApplyParsed then checks the remaining parts against it.
int OrderStartingWith(uint8_t code) {
    if (code == kCodeDay) return kDateOrderDayMonthYear;
    if (code == kCodeMonth) return kDateOrderMonthDayYear;
    return kDateOrderYearMonthDay;
}

// Applies a parsed pattern to the part controls; false when its parts stand
// in an order the controls cannot show.
bool ApplyParsed(const ParsedDate& parsed, FmtDateParts& parts) {
    // Works on a copy, so `parts` is unchanged when the result is false.
    FmtDateParts next = parts;
    if (!parsed.parts.empty()) {
        next.order = OrderStartingWith(parsed.parts[0].code);
        const uint8_t* order = OrderOf(next.order);
        for (size_t i = 1; i < parsed.parts.size(); ++i) {
            // Year, month, day matches order[1] and order[2]. Year then day fails at order[1] but
            // is allowed as the last part of a two-part pattern, with the month showing nothing.
            // Day, year, month fits neither test and is refused.
            const bool inPlace = parsed.parts[i].code == order[i];
            // The last part of the order may follow the first directly.
            const bool moved = i == 1 && parsed.parts.size() == 2 && parsed.parts[i].code == order[2];
            if (!inPlace && !moved) return false;
        }
    } else if (next.order == kDateOrderFree) {
        // A pattern without parts, such as a lone weekday, says nothing about order, so the
        // present one is kept unless it is free, which would hide the controls' values from
        // FmtDatePatternDisplay.
        next.order = kDateOrderDayMonthYear;
    }
    next.weekday = parsed.weekday;
    next.month = next.day = next.year = 0;
    for (int i = 0; i < 3; ++i) next.literals[i].clear();
    // Literals go by position in the pattern. For year then day, the text between them lands in
    // literals[1]; FmtDatePatternInternal writes it after the year, and the empty month then drops
    // literals[2]. Year runs of 2 and 4 are stored as 1 and 2 and doubled again when building.
    for (size_t i = 0; i < parsed.parts.size(); ++i) {
        const DatePart& part = parsed.parts[i];
        if (part.code == kCodeMonth) next.month = part.run;
        else if (part.code == kCodeDay) next.day = part.run;
        else next.year = part.run / 2;
        next.literals[i] = part.literal;
    }
    parts = next;
    return true;
}

std::string Printed(const std::string& templateText, const std::string& a, const std::string& b) {
    // Large enough for a template that uses each argument once; snprintf cuts off whatever would
    // go beyond.
    std::vector<char> text(templateText.size() + a.size() + b.size() + 1);
    std::snprintf(text.data(), text.size(), templateText.c_str(), a.c_str(), b.c_str());
    return text.data();
}

// The literals and calls of a format's code, up to its first function call.
struct FormatCall {
    // Stays -1 until the call is reached. The literals ahead of it in the code are its arguments,
    // in code order; of several date or number formats the last one is kept.
    int function = -1;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::optional<std::string> dateFormat, numberFormat;
};

std::optional<FormatCall> FirstCall(const uint8_t* format) {
    const uint16_t total = bytes::Get16(format);
    // A length of 0, as the "none" format stores it, ends here, as does one larger than a format
    // block can be.
    if (total <= records::kFormatHeaderSize || total > records::kFormatBlobMax) return std::nullopt;
    const uint8_t* code = format + records::kFormatHeaderSize;
    const uint32_t length = total - records::kFormatHeaderSize;
    // Must pass before the walk below, whose loop stops at a zero operation and has no length
    // check of its own.
    if (!exprCodeFits(code, length)) return std::nullopt;
    FormatCall call;
    for (uint32_t at = 0; code[at] != 0; at += exprOpLength(code + at)) {
        const uint8_t* op = code + at;
        const bool literal = op[0] == kOpText || op[0] == kOpDateFormat || op[0] == kOpNumberFormat;
        const std::string text = literal ? std::string(reinterpret_cast<const char*>(op + 2), op[1]) : std::string();
        switch (op[0]) {
            // The walk ends at the first function, so later operations do not matter; code that
            // calls no function falls through to nullopt.
            case kOpFunction: call.function = bytes::Get16(op + 1); return call;
            case kOpNumber: {
                double number = 0;
                // The double may stand at an odd address within the code, so it is copied and not
                // read through a cast pointer.
                std::memcpy(&number, op + 1, sizeof number);
                call.numbers.push_back(number);
                break;
            }
            case kOpText: call.texts.push_back(text); break;
            case kOpDateFormat: call.dateFormat = text; break;
            case kOpNumberFormat: call.numberFormat = text; break;
            default: break;
        }
    }
    return std::nullopt;
}

// Reads a call that names its date style by number. The style becomes a string id, and that string
// gives the pattern to put into the controls.
bool ReadDateStyle(const FormatCall& call, FmtControls& controls) {
    if (call.texts.empty() || call.numbers.empty()) return false;
    const double style = call.numbers[0];
    // Written as a negated range so that a NaN is refused too, before the conversion to int.
    if (!(style >= 1 && style <= 100)) return false;
    const int id = static_cast<int>(style) + kStringDateStyleBase;
    const std::string stored = LoadString(id);
    if (stored.empty()) return false;
    // Strings up to kStringDateStyleSlotted are templates that take the call's first text in two
    // places; those above are complete patterns.
    const std::string pattern = id > kStringDateStyleSlotted ? stored : Printed(stored, call.texts[0], call.texts[0]);
    // The result is ignored on purpose of the fallback: a pattern the part controls cannot show is
    // still kept as a free pattern, and the kind is a date either way.
    FmtSetDateParts(controls.date, pattern, true);
    return true;
}

bool ReadTimeStyle(const FormatCall& call, FmtControls& controls) {
    if (call.numbers.size() < 2 || call.texts.size() < 3) return false;
    // The second number selects the clock. A 24-hour format takes its one suffix from the second
    // text, a 12-hour format takes its two from the first and second; the separator is the third
    // text in both.
    controls.clock24 = call.numbers[1] == 1;
    if (controls.clock24) {
        controls.suffix1 = call.texts[1];
        controls.suffix2.clear();
    } else {
        controls.suffix1 = call.texts[0];
        controls.suffix2 = call.texts[1];
    }
    controls.timeSeparator = call.texts[2];
    // The sign is dropped and values outside 1 to 4 fall back to style 1: -3 reads as 3, and 7
    // reads as 1.
    const double style = std::fabs(call.numbers[0]);
    controls.timeStyle = style >= 1 && style <= 4 ? static_cast<int>(style) : 1;
    return true;
}

// The styles 1 to 4 match the order of the formula strings that FmtBuildFromControls loads from
// kStringTextStyleFormula on; 0 means the function is no text style.
int TextStyleOf(int function) {
    switch (function) {
        case kFunctionUpper: return 1;
        case kFunctionLower: return 2;
        case kFunctionProper: return 3;
        case kFunctionLead: return 4;
        default: return 0;
    }
}

// The kind a stored format reads back as, its controls set; 101 when none.
int ReadKind(const uint8_t* format, uint16_t mask, FmtControls& controls) {
    // A null or unreadable call gives "none". Each kind below is checked against `mask` before its
    // controls are changed, so a format that does not suit the value type leaves them as they
    // were.
    const std::optional<FormatCall> call = FirstCall(format);
    if (!call) return kFormatKindNone;
    switch (call->function) {
        case kFunctionDateFormat:
            if (!FmtKindEnabled(kFormatKindDate, mask) || !call->dateFormat) return kFormatKindNone;
            FmtSetDateParts(controls.date, *call->dateFormat, false);
            return kFormatKindDate;
        case kFunctionDateStyle:
            return FmtKindEnabled(kFormatKindDate, mask) && ReadDateStyle(*call, controls) ? kFormatKindDate
                                                                                           : kFormatKindNone;
        case kFunctionTimeStyle:
            return FmtKindEnabled(kFormatKindTime, mask) && ReadTimeStyle(*call, controls) ? kFormatKindTime
                                                                                           : kFormatKindNone;
        case kFunctionNumberFormat: {
            if (!call->numberFormat) return kFormatKindNone;
            std::string shown = *call->numberFormat;
            ConvNumFmtFrm(shown.data());
            shown = shown.c_str();
            // The bytes from offset 4 of the header hold the named format's id, as
            // FmtBuildFromControls stores it; 0 marks an ordinary number pattern.
            const uint32_t named = bytes::Get32(format + 4);
            if (named != 0 && FmtKindEnabled(kFormatKindNamed, mask)) {
                controls.namedPattern = shown;
                controls.namedId = named;
                return kFormatKindNamed;
            }
            // A named format whose kind is not enabled is reported as none and not passed off as a
            // plain number pattern.
            if (named != 0 || !FmtKindEnabled(kFormatKindNumber, mask)) return kFormatKindNone;
            controls.numberPattern = shown;
            return kFormatKindNumber;
        }
        default: {
            const int style = TextStyleOf(call->function);
            if (style == 0 || !FmtKindEnabled(kFormatKindText, mask)) return kFormatKindNone;
            controls.textStyle = style;
            return kFormatKindText;
        }
    }
}

// Cuts to nine characters and replaces an empty suffix with one space, so the compiled formula
// does not receive an empty argument.
std::string Suffix(const std::string& text) {
    const std::string cut = text.substr(0, kSuffixMax);
    return cut.empty() ? std::string(" ") : cut;
}

}  // namespace

// Date, time and number kinds are open to text values as well as to their own type, whereas the
// text kind needs the text bit. With kKindMaskDate alone, date and none are enabled.
bool FmtKindEnabled(int kind, uint16_t mask) {
    switch (kind) {
        case kFormatKindNone: return true;
        case kFormatKindDate: return (mask & (kKindMaskText | kKindMaskDate)) != 0;
        case kFormatKindTime: return (mask & (kKindMaskText | kKindMaskTime)) != 0;
        case kFormatKindNumber:
        case kFormatKindNamed: return (mask & (kKindMaskNumber | kKindMaskText)) != 0;
        case kFormatKindText: return (mask & kKindMaskText) != 0;
        default: return false;
    }
}

// The counterpart of FmtKindEnabled: the bits returned for a kind are the ones that enable it
// there, so a change to one has to be made in both.
uint16_t FmtKindOutMask(int kind) {
    switch (kind) {
        case kFormatKindDate: return kKindMaskText | kKindMaskDate;
        case kFormatKindTime: return kKindMaskText | kKindMaskTime;
        case kFormatKindNumber:
        case kFormatKindNamed: return kKindMaskNumber | kKindMaskText;
        case kFormatKindText: return kKindMaskText;
        default: return 0xFFFF;
    }
}

// Builds the stored pattern from the part controls. For day, month, year with the day off, month
// 2, year 2 and "/" in literals[1] and literals[2], the result is two month codes, a quoted "/"
// and four year codes; literals[1] goes with the missing day.
std::string FmtDatePatternInternal(const FmtDateParts& parts) {
    const uint8_t* order = OrderOf(parts.order);
    std::string pattern;
    const auto add = [&pattern](uint8_t code, int count) { pattern.append(static_cast<size_t>(count), static_cast<char>(code)); };
    const auto addLiteral = [&pattern](const std::string& literal) {
        std::string kept;
        // Quote characters and the values 0 to 9 are left out, since inside a pattern they would
        // be read as codes. If nothing remains, no empty pair of quotes is written.
        for (char c : literal)
            if (c != '"' && (static_cast<uint8_t>(c) > kCodeDoubledQuote)) kept += c;
        if (kept.empty()) return;
        pattern += static_cast<char>(kCodeQuote);
        pattern += kept;
        pattern += static_cast<char>(kCodeQuote);
    };
    // Weekday, literal, part, literal, part, literal, part: a part that shows
    // nothing drops the literal after it.
    bool dropLiteral = parts.weekday == 0;
    // Three day codes stand for weekday 1 and four for 2 or more, the reverse of the reading in
    // ParseInternal.
    if (parts.weekday > 0) add(kCodeDay, parts.weekday >= 2 ? 4 : 3);
    for (int slot = 0; slot < 3; ++slot) {
        if (!dropLiteral) addLiteral(parts.literals[slot]);
        int count = 0;
        if (order[slot] == kCodeDay) count = parts.day;
        else if (order[slot] == kCodeMonth) count = parts.month;
        else count = parts.year > 0 ? parts.year * 2 : 0;
        add(order[slot], count);
        // Remembered for the next slot. At the start the same flag is set when there is no
        // weekday, so literals[0] appears only after one.
        dropLiteral = count == 0;
    }
    if (pattern.size() > kPatternMax) pattern.resize(kPatternMax);
    return pattern;
}

std::string FmtDatePatternDisplay(const FmtDateParts& parts) {
    // A free pattern bypasses the part controls and is used as it was entered.
    if (parts.order == kDateOrderFree) return parts.pattern;
    return ToDisplayForm(FmtDatePatternInternal(parts));
}

bool FmtSetDateParts(FmtDateParts& parts, const std::string& pattern, bool displayForm) {
    // Stored before parsing, so the text survives when the parts cannot show it.
    parts.pattern = displayForm ? pattern : ToDisplayForm(pattern);
    // A display pattern has to compile first; one that does not ends up as a free pattern, like
    // one that fails to parse.
    const std::optional<std::string> internal = displayForm ? ToInternalForm(pattern) : pattern;
    std::optional<ParsedDate> parsed = internal ? ParseInternal(*internal) : std::nullopt;
    FmtDateParts next = parts;
    bool fits = parsed && ApplyParsed(*parsed, next);
    // Building drops text the controls cannot keep, for example a literal before the first part
    // when there is no weekday. Parsing the built pattern again makes the controls agree with what
    // will be written.
    if (fits && displayForm) {
        // Once more on the pattern as the controls build it.
        parsed = ParseInternal(FmtDatePatternInternal(next));
        fits = parsed && ApplyParsed(*parsed, next);
    }
    // The changes in `next` are discarded, so apart from the order and the pattern the parts keep
    // their earlier values.
    if (!fits) {
        parts.order = kDateOrderFree;
        return false;
    }
    next.pattern = parts.pattern;
    parts = next;
    return true;
}

bool FmtBuildFromControls(const FmtControls& controls, uint8_t* format) {
    if (!format) return false;
    // Everything is built in a scratch block and copied at the end, so `format` stays unchanged on
    // failure. The caller's block must have room for the compiled result, up to kFormatBlobMax.
    std::vector<uint8_t> built(records::kFormatBlobMax, 0);
    uint16_t length = 0;
    switch (controls.kind) {
        case kFormatKindNone:
            // "None" is a bare header with length 0, which FirstCall refuses and FmtReadBack
            // therefore reads as kFormatKindNone.
            bytes::Put16(built.data(), 0);
            bytes::Put16(built.data() + 2, records::kNoValueReference);
            std::memcpy(format, built.data(), records::kFormatHeaderSize);
            return true;
        case kFormatKindDate: {
            const std::string templateText = LoadString(records::kStringDateFormatTemplate);
            if (templateText.empty()) return false;
            // The template compiler takes the display form, so the controls' stored-form pattern
            // is converted before it is passed on.
            length = records::FmtCompileArgFormula(templateText.c_str(), built.data(),
                                                   FmtDatePatternDisplay(controls.date).c_str());
            break;
        }
        case kFormatKindTime:
            // The separator is cut to its first character and may be empty, unlike the suffixes,
            // which become a space.
            length = records::FmtCompileTemplateFormula(built.data(), controls.timeStyle, controls.clock24 ? 1 : 0,
                                                        Suffix(controls.suffix1).c_str(),
                                                        Suffix(controls.suffix2).c_str(),
                                                        controls.timeSeparator.substr(0, 1).c_str());
            break;
        case kFormatKindNumber:
        case kFormatKindNamed: {
            const std::string templateText = LoadString(records::kStringNumberFormatTemplate);
            if (templateText.empty()) return false;
            const bool named = controls.kind == kFormatKindNamed;
            length = records::FmtCompileArgFormula(templateText.c_str(), built.data(),
                                                   (named ? controls.namedPattern : controls.numberPattern).c_str());
            // Written after compiling, once the header is filled in; ReadKind later tells a named
            // format from a plain one by this id.
            if (named && length > 0) bytes::Put32(built.data() + 4, controls.namedId);
            break;
        }
        case kFormatKindText: {
            if (controls.textStyle < 1 || controls.textStyle > 4) return false;
            // Four consecutive strings hold the formulas, so style 1 loads the base id and style 4
            // the base plus 3.
            const std::string formula = LoadString(kStringTextStyleFormula + controls.textStyle - 1);
            if (formula.empty()) return false;
            length = records::FmtCompileFormula(formula.c_str(), built.data());
            break;
        }
        default: return false;
    }
    // A result no longer than the header contains no code, so it counts as a failure.
    if (length <= records::kFormatHeaderSize) return false;
    std::memcpy(format, built.data(), length);
    return true;
}

void FmtReadBack(const uint8_t* format, uint16_t mask, FmtControls& controls) {
    // Sets the kind and the controls belonging to it; settings of the other kinds keep their
    // previous values.
    controls.kind = format ? ReadKind(format, mask, controls) : kFormatKindNone;
}

// Makes a number that fills the pattern's digit places with 1, 2, 3 and so on. "#,##0.00" with "."
// as separator gives 1234 before the point, then 5 * 0.1 + 6 * 0.01, so 1234.56.
double FmtSampleNumber(const std::string& pattern, char decimalSeparator) {
    double whole = 0, fraction = 0, place = 0.1;
    int digit = 1;
    bool quoted = false, afterSeparator = false;
    for (char c : pattern) {
        if (c == '"') quoted = !quoted;
        // Quoted text may contain digit signs or separators that are not part of the number's
        // layout, so it is skipped.
        if (quoted || c == '"') continue;
        // Stops at the end of the first section; the digit places of later ones would otherwise be
        // added to the same number.
        if (c == ';' || c == '|') break;
        if (c == decimalSeparator) afterSeparator = true;
        if (c != '#' && c != '0') continue;
        if (afterSeparator) {
            fraction += digit * place;
            place /= 10;
        } else {
            whole = whole * 10 + digit;
        }
        // Digits run from 1 to 9, then 0, then 1 again, so ten places give 1234567890.
        digit = (digit + 1) % 10;
    }
    // Rounded to the decimals drawn so that 0.56 stays 0.56.
    const double scale = std::round(0.1 / place);
    return whole + std::round(fraction * scale) / scale;
}

// Passes the compiler's length on unchanged; ToInternalForm takes 0 from the same call as a
// failure.
uint16_t FmtCompileQuotedFormula(const char* templateText, uint8_t* format, const char* picture) {
    return records::FmtCompileArgFormula(templateText, format, picture);
}

}  // namespace pbx
