// The byte code of a condition or summary column as an @-formula. The code
// is postfix: operands are kept as texts on a stack and each operator or
// function joins the texts it takes into one. Whatever cannot be written so
// that the formula means exactly the condition is refused with -2003, and
// the engine keeps the condition.
#include "formula_translation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vlmrexpr.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

// Depth limit of the operand stack; Push answers kErrBufferSmall beyond it.
constexpr size_t kMaxOperands = 180;
constexpr size_t kMaxLiteral = 512;
constexpr size_t kMaxFieldText = 4096;
// Function numbers from here to kLastSummary are summaries, and their code is two bytes longer
// than that of other functions.
constexpr int kFirstSummary = 61;
constexpr int kLastSummary = 68;

// One entry of the translation stack: the formula text so far and the type it yields. The unquoted
// text is kept beside a literal because dates, times and patterns are read from it and not from
// the quoted form.
struct Operand {
    Operand() = default;
    Operand(std::string t, int ty, bool lit = false, std::string r = {})
        : text(std::move(t)), type(ty), literal(lit), raw(std::move(r)) {}
    std::string text;
    int type = kOperandEmpty;
    bool literal = false;  // a quoted text literal; `raw` holds its text
    std::string raw;
};

// Reads a u16 or u32 of the byte code (little-endian, as the library writes).
uint32_t CodeWord(const uint8_t* p, size_t bytes) {
    // Put together byte by byte, so neither alignment nor the machine's byte order matters: 34 12
    // gives 0x1234.
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// The digit groups of a literal (anything else separates them); false when
// there are more than `most` or a group has more than four digits, except
// that a fourth group (hundredths) keeps its first two digits.
bool DigitGroups(const std::string& text, size_t most, std::vector<int>& groups, size_t* end = nullptr) {
    groups.clear();
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // Tested before the group is added, so one group too many refuses the whole literal
        // instead of being dropped.
        if (groups.size() == most) return false;
        // Only the time reading asks for four groups. In 10:20:30.7654 the last one is cut to 76.
        const bool hundredths = most == 4 && groups.size() == 3;
        if (j - i > 4 && !hundredths) return false;
        groups.push_back(std::atoi(text.substr(i, hundredths ? 2 : j - i).c_str()));
        // Points behind all digits of the group, the cut ones included, so that LiteralTime finds
        // the AM or PM marker there.
        if (end) *end = j;
        i = j;
    }
    return true;
}

// Today's date from the client's own clock and text form. Any text that does not read as three
// numbers joined by hyphens gives false, and the literal is then refused.
bool Today(int& year, int& month, int& day) {
    auto now = ClientEntry<CurrentTimeFn>(kSlotCurrentTime);
    auto text = ClientEntry<TimeToTextFn>(kSlotTimeToText);
    if (!now || !text) return false;
    uint8_t stamp[8];
    now(stamp);
    // One byte of the zeroed buffer is held back from the call, so sscanf finds a terminator.
    char buffer[80] = {};
    const uint16_t n = text(stamp, buffer, sizeof buffer - 1);
    if (n == 0xFFFF) return false;
    return std::sscanf(buffer, "%d-%d-%d", &year, &month, &day) == 3;
}

}  // namespace

// Parts the literal leaves out come from today: "15" is the 15th of this month, "3/15" is March 15
// of this year. With three groups the order is month, day, year. On false the outputs may be
// partly set.
bool LiteralDate(const std::string& raw, int& year, int& month, int& day) {
    std::vector<int> g;
    if (!DigitGroups(raw, 3, g) || g.empty()) return false;
    if (g.size() > 1 && g.back() == 0) g.pop_back();
    if (!Today(year, month, day)) return false;
    if (g.size() == 1) day = g[0];
    if (g.size() >= 2) month = g[0], day = g[1];
    // A year below 100 is placed in a century by the engine's own window, so that both sides
    // agree; larger years are taken as written.
    if (g.size() == 3) year = g[2] < 100 ? exprWindowYear(g[2]) : g[2];
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index into kDays.
    return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1] && year >= 1;
}

// Missing minutes and seconds are zero. "2:30 PM" gives 14, 30, 0 and "12:05 am" gives 0, 5, 0.
bool LiteralTime(const std::string& raw, int& hours, int& minutes, int& seconds) {
    std::vector<int> g;
    size_t end = 0;
    if (!DigitGroups(raw, 4, g, &end) || g.empty()) return false;
    hours = g[0], minutes = g.size() > 1 ? g[1] : 0, seconds = g.size() > 2 ? g[2] : 0;
    // Hundredths round the seconds; 59 stays, as no carry is written.
    if (g.size() == 4 && g[3] >= 50 && seconds < 59) ++seconds;
    while (end < raw.size() && raw[end] == ' ') ++end;
    // Only the first character after the digits and spaces decides, in either case, so "p", "PM"
    // and "p.m." read alike.
    const char marker = end < raw.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(raw[end]))) : 0;
    if (marker == 'a' && hours == 12) hours = 0;
    // 12 PM stays 12, and an hour already past 12 is not moved again.
    if (marker == 'p' && hours != 0 && hours < 12) hours += 12;
    if (hours > 23) hours = 23;
    // Minutes or seconds past 59 make no time of day.
    return minutes <= 59 && seconds <= 59;
}

namespace {

// "@Date(y;m;d)" of a literal read as month, day and year.
int DateOfLiteral(const Operand& o, std::string& out) {
    int year = 0, month = 0, day = 0;
    // Only a text literal has a `raw` to read; a text field or a built-up text is refused. `out`
    // may be the operand's own text, as in Reconcile, which works because `raw` is read before
    // `out` is written. "3/15/2024" gives "@Date(2024;03;15)".
    if (!o.literal || !LiteralDate(o.raw, year, month, day)) return kErrNotTranslatable;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "@Date(%04d;%02d;%02d)", year, month, day);
    out = buffer;
    return kOk;
}

// "@Time(h;m;s)" of a literal read as hours, minutes, seconds, hundredths.
int TimeOfLiteral(const Operand& o, std::string& out) {
    // Minutes or seconds past 59 make no time of day; the condition stays with the engine.
    int hours = 0, minutes = 0, seconds = 0;
    // Works as DateOfLiteral does; "2:30 PM" gives "@Time(14;30;00)".
    if (!o.literal || !LiteralTime(o.raw, hours, minutes, seconds)) return kErrNotTranslatable;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "@Time(%02d;%02d;%02d)", hours, minutes, seconds);
    out = buffer;
    return kOk;
}

// A name with a space or an operator sign, or one starting with a digit, would be read as several
// parts once it stands bare in a formula. An empty name is refused too.
bool IsPlainItemName(const char* name) {
    if (!name[0] || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '$') return false;
    return true;
}

// The library's function number, how its arguments are written and what it yields.
enum TextArgs { kNoTextArgs, kFirstTextArg, kLastTextArg, kAllTextArgs };
// Describes a function that is written as its name and its arguments in their given order, with
// nothing special about it.
struct Generic {
    int number;
    const char* name;
    int result;  // an operand type, or -2 for the type of the last argument
    TextArgs textArgs;
    // The argument counts the client's function takes; byte code giving
    // another count cannot be written as a formula that means anything.
    size_t minArgs = 1;
    size_t maxArgs = 1;
};
// Searched from the top by number after Special has declined it. A number found in neither place
// makes the expression untranslatable. Entries without counts take exactly one argument.
constexpr Generic kGeneric[] = {
    {0, "@Abs", kOperandNumber, kNoTextArgs},        {1, "@ACos", kOperandNumber, kNoTextArgs},
    {3, "@ASin", kOperandNumber, kNoTextArgs},       {4, "@ATan", kOperandNumber, kNoTextArgs},
    {8, "@Char", kOperandText, kNoTextArgs},         {10, "@Cos", kOperandNumber, kNoTextArgs},
    {12, "@Day", kOperandNumber, kNoTextArgs},       {14, "@Weekday", kOperandNumber, kNoTextArgs},
    {18, "@Exp", kOperandNumber, kNoTextArgs},       {20, "@Repeat", kOperandText, kFirstTextArg, 2, 2},
    {21, "@Hour", kOperandNumber, kNoTextArgs},      {23, "@If", -2, kNoTextArgs, 3, 99},
    {25, "@Left", kOperandText, kFirstTextArg, 2, 2},      {26, "@Length", kOperandNumber, kAllTextArgs},
    {28, "@Ln", kOperandNumber, kNoTextArgs},        {29, "@Log", kOperandNumber, kNoTextArgs},
    {30, "@LowerCase", kOperandText, kAllTextArgs},  {31, "@Middle", kOperandText, kLastTextArg, 3, 3},
    {32, "@Minute", kOperandNumber, kNoTextArgs},    {33, "@Modulo", kOperandNumber, kNoTextArgs, 2, 2},
    {34, "@Month", kOperandNumber, kNoTextArgs},     {38, "@Power", kOperandNumber, kNoTextArgs, 2, 2},
    {40, "@ProperCase", kOperandText, kAllTextArgs}, {42, "@Random", kOperandNumber, kNoTextArgs, 0, 0},
    {44, "@Right", kOperandText, kFirstTextArg, 2, 2},     {45, "@Round", kOperandNumber, kNoTextArgs, 1, 2},
    {46, "@Second", kOperandNumber, kNoTextArgs},    {47, "@Sign", kOperandNumber, kNoTextArgs},
    {48, "@Sin", kOperandNumber, kNoTextArgs},       {51, "@Sqrt", kOperandNumber, kNoTextArgs},
    {52, "@Tan", kOperandNumber, kNoTextArgs},       {56, "@Trim", kOperandText, kAllTextArgs},
    {57, "@Round", kOperandNumber, kNoTextArgs, 1, 2},     {58, "@UpperCase", kOperandText, kAllTextArgs},
    {60, "@Year", kOperandNumber, kNoTextArgs},      {81, "@TextToTime", kOperandTime, kAllTextArgs},
    {82, "@TextToTime", kOperandDate, kAllTextArgs},
};

std::string Wrap(const char* before, const std::string& text, const char* after) {
    return std::string(before) + text + after;
}

// Translates one expression: Run walks the code, Step picks the handler of an operation, and the
// handlers exchange operands through `stack_`. Nothing resets the stack, so an object serves for
// one Run. The table and the code are held by reference and must outlive it.
class Translator {
public:
    Translator(const VorloTable& t, const uint8_t* code, size_t length, size_t outSize, VorloSummaryInfo* summary,
               VorloFieldMapFn map, void* context)
        : t_(t), code_(code), length_(length), outSize_(outSize), summary_(summary), map_(map), context_(context) {}

    // Succeeds only at operation 0 with exactly one filled operand left. For a number field Qty,
    // the literal 5, operation 2 and operation 0, the stack holds "Qty", then "Qty" and "5", then
    // "Qty>5", and the result is "(Qty>5)".
    int Run(bool booleanRequired, std::string& formula) {
        size_t at = 0;
        while (at < length_) {
            const uint8_t op = code_[at];
            if (op == 0) {
                if (stack_.size() != 1 || stack_[0].type == kOperandEmpty) return kErrNotTranslatable;
                if (booleanRequired && stack_[0].type != kOperandBoolean) return kErrNotTranslatable;
                if (summary_) summary_->type = stack_[0].type;
                formula = "(" + stack_[0].text + ")";
                // The extra byte is the terminator that TranslateExpression copies along.
                return formula.size() + 1 > outSize_ ? kErrBufferSmall : kOk;
            }
            // One byte unless the handler sets another length, which those with data behind the
            // operation code do.
            size_t step = 1;
            if (const int r = Step(op, at, step)) return r;
            // Stops as soon as an operand cannot fit. The 3 stands for the two parentheses Run
            // adds and the terminator.
            for (const Operand& o : stack_)
                if (o.text.size() + 3 > outSize_) return kErrBufferSmall;
            at += step;
        }
        return kErrNotTranslatable;  // no end operation inside the code's length
    }

private:
    // Written as a subtraction so that a large count cannot wrap around. It relies on `at` not
    // being past the end, which the loop in Run ensures.
    bool Has(size_t at, size_t bytes) const { return bytes <= length_ - at; }

    int Push(Operand o) {
        if (stack_.size() >= kMaxOperands) return kErrBufferSmall;
        stack_.push_back(std::move(o));
        return kOk;
    }
    // The stack must not be empty; callers check its size first.
    Operand Pop() {
        Operand o = std::move(stack_.back());
        stack_.pop_back();
        return o;
    }

    int Step(uint8_t op, size_t at, size_t& step) {
        switch (op) {
            case 1: return Compare("<");
            case 2: return Compare(">");
            case 3: return Compare("<=");
            case 4: return Compare(">=");
            case 8: return Compare("=");
            case 9: return Compare("!=");
            case 5:
                // Only a condition can be negated. No parentheses are added, as grouping is
                // written by operation 18.
                if (stack_.empty() || stack_.back().type != kOperandBoolean) return kErrNotTranslatable;
                stack_.back().text = "!" + stack_.back().text;
                stack_.back().literal = false;
                return kOk;
            case 6: return Logical("&");
            case 7: return Logical("|");
            case 10: return Arithmetic("+");
            case 11: return Arithmetic("-");
            case 12: return Binary("*", kOperandNumber);
            case 13: return Binary("/", kOperandNumber);
            case 14:
                if (stack_.empty() || stack_.back().type == kOperandEmpty) return kErrNotTranslatable;
                // The result counts as a number whatever the operand was, and a literal loses its
                // raw text.
                stack_.back() = Operand{"-" + stack_.back().text, kOperandNumber};
                return kOk;
            case 15: return Function(at, step);
            case 16: return NumberLiteral(at, step);
            case 17: return TextLiteral(at, step);
            case 18:
                // Carries the grouping of the source into the formula. A literal in parentheses no
                // longer counts as one, so it is not read as a date, a time or a pattern later.
                if (stack_.empty() || stack_.back().type == kOperandEmpty) return kErrNotTranslatable;
                stack_.back().text = Wrap("(", stack_.back().text, ")");
                stack_.back().literal = false;
                return kOk;
            // A placeholder that Function replaces when a function has no arguments. Left anywhere
            // else it makes the expression untranslatable.
            case 20: return Push(Operand{"", kOperandEmpty});
            case 21: return FieldReference(at, step);
            case 22: return SkippedBlock(at, step);
            // Number and date formats and date or time literals have no
            // formula form here.
            case 23: case 26: case 27: case 28: return kErrNotTranslatable;
            default: return kOk;  // argument separators, case marks and unknown codes
        }
    }

    int NumberLiteral(size_t at, size_t& step) {
        // The operation byte and an eight-byte double.
        if (!Has(at, 9)) return kErrNotTranslatable;
        double v;
        // Copied out because the value may stand at an address that is not aligned for a double.
        std::memcpy(&v, code_ + at + 1, 8);
        // An infinite or undefined value has no literal: its text would read as an item name.
        if (!std::isfinite(v)) return kErrNotTranslatable;
        auto convert = ClientEntry<NumberToTextFn>(kSlotNumberToText);
        char text[41] = {};
        // The client writes the number, so the text follows its own conventions. A missing entry
        // point is handled like a failed conversion.
        const uint16_t n = convert ? convert(&v, text, 40) : 0xFFFF;
        if (n == 0xFFFF || n == 0) return kErrNotTranslatable;
        step = 9;
        return Push(Operand{std::string(text, n), kOperandNumber});
    }

    int TextLiteral(size_t at, size_t& step) {
        // The layout is the operation, a length byte, the characters and a zero: a text of three
        // characters takes 6 bytes.
        if (!Has(at, 2)) return kErrNotTranslatable;
        const size_t n = code_[at + 1];
        // The bounds test comes first, since the terminator it guards is read in the same
        // condition.
        if (!Has(at, n + 3) || code_[at + 2 + n] != 0) return kErrNotTranslatable;
        std::string raw(reinterpret_cast<const char*>(code_ + at + 2), n);
        // QuoteForFormula takes a C string and would end at an inner zero, leaving a shorter
        // literal than the condition has.
        if (raw.find('\0') != std::string::npos) return kErrNotTranslatable;
        std::string quoted;
        if (const int r = QuoteLiteral(raw, quoted)) return r;
        step = n + 3;
        // `raw` stays unquoted and in the engine's character set for the later readings.
        return Push(Operand{quoted, kOperandText, true, raw});
    }

    // A text literal in quotes and the client's character set; a literal
    // that does not fit is refused rather than cut.
    static int QuoteLiteral(const std::string& raw, std::string& out) {
        char quoted[kMaxLiteral + 1];
        if (!QuoteForFormula(quoted, raw.c_str(), sizeof quoted)) return kErrNotTranslatable;
        // Checked again after the conversion, which can change the number of bytes.
        if (!ToClientText(quoted, out, kMaxLiteral) || out.size() > kMaxLiteral) return kErrNotTranslatable;
        return kOk;
    }

    // Eight bytes: the operation, the operand type, a four-byte field id and two bytes not looked
    // at. The high half of the id names the table and the low half the field, so 0x00020005 is
    // field 5 of table 2.
    int FieldReference(size_t at, size_t& step) {
        if (!Has(at, 8)) return kErrNotTranslatable;
        const int type = code_[at + 1];
        const uint32_t id = CodeWord(code_ + at + 2, 4);
        // Fields of the calculated tables have no item in a document that a formula could name.
        for (uint16_t calculated : kCalculatedTableIds)
            if ((id >> 16) == calculated) return kErrNotTranslatable;
        uint32_t field = id & 0xFFFF;
        // The caller's map can turn the id into another field index or refuse it with a nonzero
        // result. Without a map the low half is the index.
        if (map_ && map_(id, &field, context_) != 0) return kErrNotTranslatable;
        // Tested after the mapping, so an index supplied by the map is checked as well.
        if (field >= t_.head.fieldCount || !t_.fieldInfos || !t_.fieldInfos[field]) return kErrNotTranslatable;
        const VorloFieldInfo& info = *t_.fieldInfos[field];
        if (info.itemType == kTypeComposite) return kErrNotTranslatable;
        // Lists have an error of their own, so the caller can tell them from other refusals.
        if (info.itemType == kTypeTextList || info.itemType == kTypeNumberList || info.itemType == kTypeTimeList)
            return kErrListField;
        // The formula lies in the same memory block as the field info, at an offset from its
        // start, so `info` has to stay a reference; a copy would leave the offset pointing
        // elsewhere.
        const char* formula = reinterpret_cast<const char*>(&info) + info.defaultOffset;
        std::string text;
        // A computed field still counts as stored when its default is applied on a change.
        const bool stored = !(info.flags & kFieldComputed) || (info.flags & kFieldDefaultOnChange);
        // A field whose value is not kept in the document is replaced by its own formula. The
        // parentheses hold that formula together when an operator is put beside it.
        if (((info.flags & kFieldNeverWritten) && info.defaultLength) || (!stored && info.defaultLength)) {
            text = Wrap("(", std::string(formula, info.defaultLength), ")");
        } else if (stored) {
            if (!IsPlainItemName(info.Name())) return kErrNotTranslatable;
            text = info.Name();
        } else {
            return kErrNotTranslatable;  // computed, but no formula to write
        }
        if (text.size() > kMaxFieldText) return kErrNotTranslatable;
        // The type comes from the byte code and not from the item, so @Text makes the value match
        // what the rest of the expression expects.
        if (type == kOperandText) text = Wrap("@Text(", text, ")");
        step = 8;
        return Push(Operand{text, type});
    }

    // The operation is followed by a two-byte length and the block itself. With the operation at 0
    // and a length of 8 the block ends at 11, where the summary function is looked for.
    int SkippedBlock(size_t at, size_t& step) {
        if (!Has(at, 3)) return kErrNotTranslatable;
        const size_t end = at + 3 + CodeWord(code_ + at + 1, 2);
        // A summary: the block holds the summarised expression and the
        // summary function follows it.
        if (end + 3 <= length_ && code_[end] == 15) {
            const uint32_t number = CodeWord(code_ + end + 1, 2);
            if (number >= kFirstSummary && number <= 65) {
                // Only the three header bytes are passed over, so Run goes on into the block and
                // translates the summarised expression. Function then expects the summary because
                // of the flag.
                step = 3;
                summaryNext_ = true;
                return kOk;
            }
        }
        return kErrSkippedBlock;
    }

    // The right operand was pushed last and so comes off first. Both texts may be rewritten by
    // Reconcile before they are joined.
    int Compare(const char* op) {
        if (stack_.size() < 2) return kErrNotTranslatable;
        Operand right = Pop();
        Operand left = Pop();
        if (const int r = Reconcile(left, right)) return r;
        return Push(Operand{left.text + op + right.text, kOperandBoolean});
    }

    // Rewrites the two sides so that they can be compared, and refuses pairs that are not listed.
    // A date field Due against the literal "3/15/2024" becomes "@Date(Due)" and
    // "@Date(2024;03;15)".
    static int Reconcile(Operand& left, Operand& right) {
        const int l = left.type, r = right.type;
        if (r == kOperandNumber && (l == kOperandNumber || l == kOperandText)) return kOk;
        if (r == kOperandText && l == kOperandNumber) return kOk;
        // Both sides are put in upper case, so the comparison ignores case.
        if (r == kOperandText && l == kOperandText) {
            left.text = Wrap("@UpperCase(", left.text, ")");
            right.text = Wrap("@UpperCase(", right.text, ")");
            return kOk;
        }
        // The text must be a literal, as its date is worked out now and not when the formula runs.
        if (r == kOperandText && l == kOperandDate) {
            left.text = Wrap("@Date(", left.text, ")");
            return DateOfLiteral(right, right.text);
        }
        if (r == kOperandText && l == kOperandTime) {
            left.text = Wrap("@Time(", left.text, ")");
            return TimeOfLiteral(right, right.text);
        }
        // The condition is turned into the words NO and YES, so it can be compared with a text
        // such as "yes" in any case.
        if (r == kOperandText && l == kOperandBoolean) {
            right.text = Wrap("@UpperCase(", right.text, ")");
            left.text = Wrap("@If(", left.text, "=0;\"NO\";\"YES\")");
            return kOk;
        }
        if (r == kOperandDate && l == kOperandText) return DateOfLiteral(left, left.text);
        // @Date drops the time of day, so two values on the same day count as equal.
        if (r == kOperandDate && l == kOperandDate) {
            left.text = Wrap("@Date(", left.text, ")");
            right.text = Wrap("@Date(", right.text, ")");
            return kOk;
        }
        if (r == kOperandTime && l == kOperandText) return TimeOfLiteral(left, left.text);
        // @Time drops the date, so only the time of day is compared.
        if (r == kOperandTime && l == kOperandTime) {
            left.text = Wrap("@Time(", left.text, ")");
            right.text = Wrap("@Time(", right.text, ")");
            return kOk;
        }
        return kErrNotTranslatable;
    }

    int Logical(const char* op) {
        if (stack_.size() < 2) return kErrNotTranslatable;
        // Numbers are not accepted as conditions, and an empty operand fails here as well.
        if (stack_.back().type != kOperandBoolean || stack_[stack_.size() - 2].type != kOperandBoolean)
            return kErrNotTranslatable;
        return Binary(op, kOperandBoolean);
    }

    // The empty operand stands only where a function without arguments
    // takes its place; anywhere else nothing could be written for it.
    bool TopTwoFilled() const {
        return stack_.size() >= 2 && stack_.back().type != kOperandEmpty &&
               stack_[stack_.size() - 2].type != kOperandEmpty;
    }

    // Joins the texts without parentheses, relying on operation 18 for the grouping. Operand types
    // other than empty are not checked here, which is left to the callers.
    int Binary(const char* op, int result) {
        if (!TopTwoFilled()) return kErrNotTranslatable;
        Operand right = Pop();
        Operand left = Pop();
        return Push(Operand{left.text + op + right.text, result});
    }

    // Sets the result type and adjusts the operands in place before Binary takes them off. The
    // right type is looked at first, and a date or time on either side decides the result. "Start"
    // as a time plus "6000" gives "Start+(6000/8640000)".
    int Arithmetic(const char* op) {
        if (!TopTwoFilled()) return kErrNotTranslatable;
        // These references into the stack hold only until Binary pops, so nothing may be pushed
        // before that.
        Operand& right = stack_.back();
        Operand& left = stack_[stack_.size() - 2];
        int result = kOperandNumber;
        if (right.type == kOperandDate) {
            result = kOperandDate;
        } else if (right.type == kOperandTime) {
            left.text = Wrap("(", left.text, "/8640000)");
            result = kOperandTime;
        } else if (left.type == kOperandDate) {
            result = kOperandDate;
        } else if (left.type == kOperandTime) {
            right.text = Wrap("(", right.text, "/8640000)");
            result = kOperandTime;
        }
        return Binary(op, result);
    }

    // A date or time argument as text; other kinds than number and text refused.
    static int TextArgument(Operand& o) {
        // Changes the operand itself, type included, so the caller can go on using it.
        if (o.type == kOperandDate || o.type == kOperandTime) {
            o.text = Wrap("@Text(", o.text, ")");
            o.type = kOperandText;
            return kOk;
        }
        return o.type == kOperandNumber || o.type == kOperandText ? static_cast<int>(kOk) : static_cast<int>(kErrNotTranslatable);
    }

    // The operation, a two-byte function number and a two-byte argument count, with two more bytes
    // for a summary.
    int Function(size_t at, size_t& step) {
        if (!Has(at, 5)) return kErrNotTranslatable;
        const int number = static_cast<int>(CodeWord(code_ + at + 1, 2));
        const size_t count = CodeWord(code_ + at + 3, 2);
        const bool summaryFunction = number >= kFirstSummary && number <= kLastSummary;
        step = summaryFunction ? 7 : 5;
        if (!Has(at, step)) return kErrNotTranslatable;
        // While a summary is awaited no other function is accepted, so a summarised expression
        // that contains a function call is refused. A summary without its block, or without a
        // place to report it, is refused too.
        if (summaryFunction || summaryNext_) {
            // The summary is computed by the caller; the formula is its argument.
            if (!summaryNext_ || !summaryFunction || !summary_ || count != 1 || stack_.empty())
                return kErrNotTranslatable;
            summaryNext_ = false;
            summary_->summary = true;
            // The argument stays on the stack and becomes the formula. Its type is filled in when
            // Run reaches the end operation.
            summary_->function = number;
            return kOk;
        }
        // Must come before the next line, which steps back `count` entries from the end of the
        // stack.
        if (count > stack_.size()) return kErrNotTranslatable;
        // Copied in the order they were pushed, so args[0] is the first argument.
        std::vector<Operand> args(stack_.end() - static_cast<std::ptrdiff_t>(count), stack_.end());
        stack_.resize(stack_.size() - count);
        // An argument-less function takes the place of the empty operand before it.
        if (count == 0) {
            // The byte code leaves an empty operand in front of such a call. It has to go, or Run
            // would find two entries at the end.
            if (stack_.empty() || stack_.back().type != kOperandEmpty) return kErrNotTranslatable;
            stack_.pop_back();
        }
        for (const Operand& a : args)
            if (a.type == kOperandEmpty) return kErrNotTranslatable;
        Operand result;
        // The value 1 means that Special does not know the number; 0 and the error codes are
        // final.
        if (const int r = Special(number, args, result); r != 1) {
            if (r) return r;
            return Push(std::move(result));
        }
        for (const Generic& g : kGeneric) {
            if (g.number != number) continue;
            // @If takes pairs of condition and value and a closing value, so its count has to be
            // odd: 3, 5 and so on.
            if (count < g.minArgs || count > g.maxArgs || (number == 23 && count % 2 == 0)) return kErrNotTranslatable;
            if (count == 0) return Push(Operand{g.name, g.result});
            for (size_t i = 0; i < count; ++i) {
                // Only the places that need text are converted, so the count in @Left stays a
                // number.
                const bool text = g.textArgs == kAllTextArgs || (g.textArgs == kFirstTextArg && i == 0) ||
                                  (g.textArgs == kLastTextArg && i + 1 == count);
                if (text)
                    if (const int r = TextArgument(args[i])) return r;
            }
            std::string text = std::string(g.name) + "(";
            // For function 25 with "@Text(Name)" and "3" this builds "@Left(@Text(Name);3)".
            for (size_t i = 0; i < count; ++i) text += (i ? ";" : "") + args[i].text;
            text += ")";
            // The -2 of @If gives the result the type of its closing value.
            return Push(Operand{text, g.result == -2 ? args.back().type : g.result});
        }
        return kErrNotTranslatable;
    }

    // The functions written in their own way: 0 and the result, 1 when the
    // number is not one of them, else an error.
    static int Special(int number, std::vector<Operand>& a, Operand& out) {
        const size_t n = a.size();
        auto need = [&](size_t count) { return n == count; };
        auto textArgs = [&]() {
            for (Operand& o : a)
                if (const int r = TextArgument(o)) return r;
            return static_cast<int>(kOk);
        };
        switch (number) {
            case 5:
                // The two arguments change places in the formula.
                if (!need(2) || a[1].text.size() >= 64) return kErrNotTranslatable;
                out = {"@ATan2(" + a[1].text + ";" + a[0].text + ")", kOperandNumber};
                return kOk;
            case 7: {
                if (!need(2) || a[0].text.size() + a[1].text.size() >= kMaxLiteral) return kErrNotTranslatable;
                // The first argument is written several times, once for each test and once as the
                // value. For text an empty value also counts as missing, so the second argument is
                // used then too.
                const std::string& x = a[0].text;
                out.type = a[0].type;
                out.text = a[0].type == kOperandText
                               ? "@If((@IsAvailable(" + x + ")&@Length(" + x + ")!=0);" + x + ";" + a[1].text + ")"
                               : "@If(@IsAvailable(" + x + ");" + x + ";" + a[1].text + ")";
                return kOk;
            }
            case 9: {
                // Any number of arguments from one up is joined with "+". The parentheses keep the
                // sum whole beside other operators.
                if (n == 0) return kErrNotTranslatable;
                if (const int r = textArgs()) return r;
                std::string text = "(";
                for (size_t i = 0; i < n; ++i) text += (i ? "+" : "") + a[i].text;
                out = {text + ")", kOperandText};
                return kOk;
            }
            case 11:
                // The year moves to the front: 3, 15 and 2024 become "@Date(2024;3;15)".
                if (!need(3) || a[2].text.size() >= 64) return kErrNotTranslatable;
                out = {"@Date(" + a[2].text + ";" + a[0].text + ";" + a[1].text + ")", kOperandDate};
                return kOk;
            case 16:
            case 41:
                if (!need(1)) return kErrNotTranslatable;
                // The argument gets parentheses so that the factor applies to all of it and not
                // just to its first term.
                out = {std::string(number == 16 ? "57.29577951308 * (" : "0.01745329251994 * (") + a[0].text + ")",
                       kOperandNumber};
                return kOk;
            case 24:
                if (!need(1)) return kErrNotTranslatable;
                out.type = kOperandBoolean;
                // An empty text counts as unavailable as well, in line with function 7.
                out.text = a[0].type == kOperandText
                               ? "(@IsUnavailable(" + a[0].text + ")|@Length(" + a[0].text + ")=0)"
                               : "@IsUnavailable(" + a[0].text + ")";
                return kOk;
            case 27: return Matches(a, out);
            case 36: case 54: case 78:
                // No arguments are left to write; Function has already taken the placeholder off
                // the stack.
                if (n != 0) return kErrNotTranslatable;
                out = number == 36   ? Operand{"3.141593", kOperandNumber}
                      : number == 54 ? Operand{"@Today", kOperandDate}
                                     : Operand{"@Time(@Today)", kOperandTime};
                return kOk;
            case 39:
                if (!need(2)) return kErrNotTranslatable;
                if (const int r = textArgs()) return r;
                if (a[0].text.size() + a[1].text.size() >= 500) return kErrNotTranslatable;
                // The arguments change places, since @Begins takes the text before its beginning.
                // Upper case on both sides makes the test ignore case.
                out = {"@Begins(@UpperCase(" + a[1].text + ");@UpperCase(" + a[0].text + "))", kOperandBoolean};
                return kOk;
            case 53:
                if (n < 3 || n > 4) return kErrNotTranslatable;
                out = {"@Time(" + a[0].text + ";" + a[1].text + ";" + a[2].text + ")", kOperandTime};
                return kOk;
            case 69:
            case 70:
                if (!need(2)) return kErrNotTranslatable;
                if (const int r = textArgs()) return r;
                out = {number == 69 ? a[0].text + "=" + a[1].text
                                    : "(@Soundex(" + a[0].text + ")=@Soundex(" + a[1].text + "))",
                       kOperandBoolean};
                return kOk;
            case 83:
                if (!need(1) || a[0].text.size() >= 64) return kErrNotTranslatable;
                // Any text with an F in either case or a zero in it gives 0, everything else 1:
                // "False" gives 0 and "True" gives 1.
                out = {"@If(@Contains(" + a[0].text + ";\"F\");0;@Contains(" + a[0].text + ";\"f\");0;@Contains(" +
                           a[0].text + ";\"0\");0;1)",
                       kOperandBoolean};
                return kOk;
            default: return 1;
        }
    }

    // The pattern is one quoted literal whose pattern characters are
    // escaped, so the text matches only what the condition matches.
    static int Matches(std::vector<Operand>& a, Operand& out) {
        // The pattern has to be known now, because its characters are escaped during the
        // translation and not by the formula.
        if (a.size() != 2 || !a[1].literal) return kErrNotTranslatable;
        if (const int r = TextArgument(a[0])) return r;
        std::string pattern;
        for (char c : a[1].raw) {
            // A zero character would match the end of this list, but TextLiteral lets none into
            // `raw`. The signs * and ? are not in the list and keep their meaning, so a+b* becomes
            // a\+b*.
            if (std::strchr("!&+\\{|}", c)) pattern += '\\';
            pattern += c;
        }
        std::string quoted;
        if (const int r = QuoteLiteral(pattern, quoted)) return r;
        // The combined text is limited as well, on top of the limit on the pattern.
        if (a[0].text.size() + quoted.size() >= kMaxLiteral) return kErrNotTranslatable;
        out = {"@Matches(" + a[0].text + ";" + quoted + ")", kOperandBoolean};
        return kOk;
    }

    const VorloTable& t_;
    const uint8_t* code_;
    size_t length_;
    size_t outSize_;
    VorloSummaryInfo* summary_;
    VorloFieldMapFn map_;
    void* context_;
    // Operands not yet used, the latest at the back.
    std::vector<Operand> stack_;
    // Set by SkippedBlock on entering a summary's block and cleared by the Function call that ends
    // it.
    bool summaryNext_ = false;
};

// The end of a quoted text starting at `p` (on its opening quote): the
// character after the closing quote, or null when it does not close.
char* QuotedEnd(char* p) {
    for (++p; *p; ++p) {
        // A backslash takes the next character with it, so an escaped quote does not close the
        // text. The test of p[1] keeps a final backslash from stepping over the terminator.
        if (*p == '\\' && p[1]) ++p;
        else if (*p == '"') return p + 1;
    }
    return nullptr;
}

// A keyword as a word of its own (a name such as "Premium" holds no REM).
bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
// `text` is the start of the whole string and tells whether there is a character before `p`.
// `word` must be in upper case, since only the text's side is converted.
bool KeywordAt(const char* text, const char* p, const char* word) {
    const size_t n = std::strlen(word);
    if (p > text && IsNameCharacter(p[-1])) return false;
    // Makes sure the text is long enough before p[n] is read below.
    for (size_t i = 0; i < n; ++i)
        if (!p[i]) return false;
    if (IsNameCharacter(p[n])) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
    return true;
}

// The next `word` at or after `p` outside quoted text; null at the end or
// at a quoted text that does not close.
char* NextKeyword(char* text, char* p, const char* word) {
    while (*p) {
        if (*p == '"') {
            // Goes over the quoted text in one step, so a keyword inside it is not found.
            p = QuotedEnd(p);
            if (!p) return nullptr;
        } else if (KeywordAt(text, p, word)) {
            return p;
        } else {
            ++p;
        }
    }
    return nullptr;
}

}  // namespace

int TranslateExpression(const VorloTable& table, const uint8_t* code, size_t codeLength, char* out, size_t outSize,
                        bool booleanRequired, VorloSummaryInfo* summary, VorloFieldMapFn map, void* context) {
    // Missing code or a missing output is reported with the same error as an output that is too
    // small.
    if (!code || !out || outSize == 0) return kErrBufferSmall;
    // Leaves an empty string in the output when the translation fails later.
    out[0] = 0;
    try {
        // Cleared on each call. After a failure it may hold values from the part already
        // translated.
        if (summary) *summary = VorloSummaryInfo{};
        Translator translator(table, code, codeLength, outSize, summary, map, context);
        std::string formula;
        if (const int r = translator.Run(booleanRequired, formula)) return r;
        // Run has checked that the formula and its terminator fit.
        std::memcpy(out, formula.c_str(), formula.size() + 1);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

// Works in place and only shortens the text, so no extra room is needed.
void CleanSelectionFormula(char* text) {
    // Comment statements: REM, its quoted text, up to and including the ";".
    for (char* p = text; (p = NextKeyword(text, p, "REM"));) {
        char* q = p + 3;
        while (*q && *q != '"') ++q;
        char* end = *q ? QuotedEnd(q) : nullptr;
        char* semicolon = end ? std::strchr(end, ';') : nullptr;
        // An unfinished comment ends the cleaning at once: the rest stays as it is, repeated
        // SELECT words included.
        if (!semicolon) return;
        // `p` now stands on the text after the comment, so the next search also finds a REM that
        // follows directly. The text REM "x"; SELECT A becomes SELECT A with its leading space.
        std::memmove(p, semicolon + 1, std::strlen(semicolon + 1) + 1);
    }
    // Only the first SELECT outside quoted text stays.
    char* first = NextKeyword(text, text, "SELECT");
    if (!first) return;
    // Only the word is removed and its expression stays: SELECT a; SELECT b keeps both a and b
    // under the first SELECT.
    for (char* p = first + 6; (p = NextKeyword(text, p, "SELECT"));) std::memmove(p, p + 6, std::strlen(p + 6) + 1);
}

}  // namespace lqvorlo
