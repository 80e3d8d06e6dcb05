// Named parameters of SQL text: a name between two question marks, replaced
// by its value when the result set runs the query. A value that came from a
// String is written as an SQL text literal, so that no script value can
// change the statement around it.
#include <cmath>
#include <string>

#include "error_codes.h"
#include "platform/win_text.h"
#include "query.h"
#include "result_set.h"
#include "vlmrexpr.h"

namespace qsxdata {
namespace {

enum : uint32_t {
    kGetParameterName = 0x0400011C,
    kGetParameter = 0x0400011D,
    kSetParameter = 0x0400011E,
    kNumParameters = 0x0400011F,
};

constexpr int kNumberTextWidth = 256;  // at most 255 characters and the terminator

// Doubling keeps a quote from ending the SQL literal around it: O'Brien becomes O''Brien.
std::string DoubledQuotes(const std::string& value) {
    std::string out;
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

// Whether position `at` of the text lies inside a quoted text literal.
bool InsideLiteral(const std::string& text, size_t at) {
    // An odd number of quotes before the position means inside. In x = '?p?' one quote precedes
    // the mark, so it is inside; after 'it''s' there have been four, so it is outside.
    bool inside = false;
    for (size_t i = 0; i < at && i < text.size(); ++i)
        if (text[i] == '\'') inside = !inside;  // a doubled quote toggles twice
    return inside;
}

}  // namespace

// Segments refer to parameters by number, so both lists must be emptied together. The refusal flag
// is reset here too, which is why ParseParameters sets it only after this call.
void ResultSet::ClearParameters() {
    parameters.clear();
    segments.clear();
    parametersRefused = false;
}

// Splits the text into segments, each a stretch of plain text followed by a parameter number
// counted from 1. For a=?x? and b=?X? it makes one parameter, x, and the segments (0, 2, 1) and
// (5, 12, 1). It appends to the lists, so they must be empty beforehand.
bool ResultSet::ParseParameters(const std::string& source) {
    size_t at = 0;
    while (at < source.size()) {
        const size_t open = source.find('?', at);
        if (open == std::string::npos) break;
        const size_t close = source.find('?', open + 1);
        // A question mark without a partner is no parameter and stays in the text as part of the
        // tail.
        if (close == std::string::npos) break;
        const std::string name = source.substr(open + 1, close - open - 1);
        uint16_t number = 0;
        // Names match in any case, so a repeated name shares one parameter and one value. The
        // number stays 0 for a new name.
        for (size_t i = 0; i < parameters.size() && number == 0; ++i)
            if (lstrcmpiA(parameters[i].name.c_str(), name.c_str()) == 0) number = static_cast<uint16_t>(i + 1);
        // Past the table's limits the text's parameters are refused whole.
        if (segments.size() >= kParameterLimit || name.size() > kParameterTextLimit ||
            (number == 0 && parameters.size() >= kParameterLimit) || close > 0xFFFF) {
            ClearParameters();
            parametersRefused = true;
            return false;
        }
        if (number == 0) {
            parameters.push_back(Parameter{name, "", false});
            number = static_cast<uint16_t>(parameters.size());
        }
        segments.push_back(Segment{static_cast<uint16_t>(at), static_cast<uint16_t>(open), number});
        at = close + 1;
    }
    // The text after the last mark gets parameter number 0, which tells BuildText to copy through
    // to the end. A text ending in a mark needs no such segment.
    if (at < source.size()) {
        if (segments.size() >= kParameterLimit || at > 0xFFFF) {
            ClearParameters();
            parametersRefused = true;
            return false;
        }
        segments.push_back(Segment{static_cast<uint16_t>(at), 0, 0});
    }
    return true;
}

// The segments hold offsets into the query text, so they must come from parsing this same text.
// Table mode, or a text without parameters, returns it unchanged with its question marks.
std::string ResultSet::BuildText() const {
    if (!query) return {};
    const std::string& source = query->text;
    if (query->mode == kModeTable || parameters.empty()) return source;
    std::string out;
    for (const Segment& s : segments) {
        if (s.parameter == 0) {
            out += source.substr(s.literalStart);
            continue;
        }
        out += source.substr(s.literalStart, s.markAt - s.literalStart);
        const Parameter& p = parameters[s.parameter - 1];
        // Inside a literal the quotes are already there, so the value is only doubled: '?p?' with
        // O'Brien gives 'O''Brien'. Elsewhere a String gets its own quotes, a number goes in bare,
        // and a value never set becomes ''. The test reads the source text, so quotes in values
        // already inserted do not count.
        if (InsideLiteral(source, s.markAt)) out += DoubledQuotes(p.value);
        else if (p.fromString || p.value.empty()) out += "'" + DoubledQuotes(p.value) + "'";
        else out += p.value;
    }
    return out;
}

// Turns a script's number, counted from 1, or name into an index counted from 0, with -1 for no
// such parameter. Fractions are cut off, so 2.9 means parameter 2.
int ResultSet::ParameterOf(const ScrValue* reference) const {
    if (!reference) return -1;
    int number = 0;
    switch (TypeOf(*reference)) {
    case qsx::kScrInteger: number = static_cast<uint16_t>(reference->value.i16); break;
    case qsx::kScrLong: number = static_cast<uint16_t>(reference->value.i32); break;
    case qsx::kScrSingle: number = static_cast<int>(std::trunc(reference->value.f32)); break;
    case qsx::kScrDouble: number = static_cast<int>(std::trunc(reference->value.f64)); break;
    case qsx::kScrString: {
        std::string name = ArgumentText(reference);
        // A name may come plain or wrapped as in ?x?; question marks in another number or place
        // are refused.
        const size_t marks = std::count(name.begin(), name.end(), '?');
        if (marks == 2 && name.size() >= 2 && name.front() == '?' && name.back() == '?')
            name = name.substr(1, name.size() - 2);
        else if (marks != 0)
            return -1;
        for (size_t i = 0; i < parameters.size() && number == 0; ++i)
            if (lstrcmpiA(parameters[i].name.c_str(), name.c_str()) == 0) number = static_cast<int>(i + 1);
        break;
    }
    default: return -1;
    }
    // The number is still 0 when no name matched, so this catches unknown names as well as numbers
    // out of range.
    if (number <= 0 || static_cast<size_t>(number) > parameters.size()) return -1;
    return number - 1;
}

// Slot 0 is the result, slot 1 the parameter's number or name, and slot 2 the new value. The count
// is answered first because it needs no parameter.
void ResultSet::ParameterMethod(uint32_t id, ScrValue* result, uint16_t count, ScrValue* arguments) {
    if (!query) {
        Raise(kErrNoQuery);
        return;
    }
    if (id == kNumParameters) {
        if (result) SetInteger(result, static_cast<int32_t>(parameters.size()));
        return;
    }
    const int n = ParameterOf(count > 1 ? &arguments[1] : nullptr);
    if (n < 0) {
        Raise(kErrInvalidParam);
        // SetParameter answers False besides raising the error; the two getters leave the result
        // as it was.
        if (id == kSetParameter && result) SetBoolean(result, false);
        return;
    }
    Parameter& p = parameters[n];
    if (id == kGetParameterName) {
        if (result) SetString(result, p.name);
        return;
    }
    if (id == kGetParameter) {
        if (result) SetString(result, p.value);
        return;
    }
    if (id != kSetParameter) return;
    const ScrValue* value = count > 2 ? &arguments[2] : nullptr;
    char text[kNumberTextWidth + 8] = {};
    switch (value ? TypeOf(*value) : 0) {
    // Numbers are stored as text with fromString off, so BuildText writes them without quotes.
    case qsx::kScrInteger: p.value = doubletoa(value->value.i16, kNumberTextWidth, text); p.fromString = false; break;
    case qsx::kScrLong: p.value = doubletoa(value->value.i32, kNumberTextWidth, text); p.fromString = false; break;
    case qsx::kScrSingle: p.value = doubletoa(value->value.f32, kNumberTextWidth, text); p.fromString = false; break;
    case qsx::kScrDouble: p.value = doubletoa(value->value.f64, kNumberTextWidth, text); p.fromString = false; break;
    case qsx::kScrBoolean:
        // A script's True is stored as -1, and only that value is turned into the text for true.
        p.value = booltoa(value->value.i16 == -1, text, kNumberTextWidth);
        p.fromString = false;
        break;
    case qsx::kScrString: {
        const std::string given = ArgumentText(value);
        if (!FitsLimit(given, kParameterTextLimit)) {
            Raise(kErrInvalidParam);
            if (result) SetBoolean(result, false);
            return;
        }
        p.value = given;
        // The mark depends on the type and not the content: the String 5 is written as '5', the
        // Integer 5 as 5.
        p.fromString = true;
        break;
    }
    default: break;  // other values leave the text as it was
    }
    if (result) SetBoolean(result, true);
}

}  // namespace qsxdata
