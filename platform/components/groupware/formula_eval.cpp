/*
 * Parses formula text into trees of nodes and evaluates them against a note. Compile runs the
 * parser once and keeps one tree per statement; Evaluate then walks the trees in order and can be
 * repeated, as it changes neither the trees nor the note. Eval and Call do the walking and call
 * each other for nested expressions. Values are lists of numbers, times or texts, and operators
 * work on whole lists or on first elements. The parser checks function names and argument counts,
 * so evaluation relies on them unchecked. EncodeFormulaValue turns a result into typed bytes.
 */
#include "formula_eval.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "formula_functions.h"
#include "formula_text_match.h"
#include "value_codec.h"

namespace vorlo {

// Only numbers can be true, and one nonzero element is enough. Texts, times and an empty list are
// false, so SELECT "1" selects nothing.
bool FormulaValue::True() const {
    if (kind == kNumber) return std::any_of(numbers.begin(), numbers.end(), [](double d) { return d != 0; });
    return false;
}

namespace {

// Bounds the recursion of the parser. A parenthesis costs two levels, one in Primary and one in
// Expression, so 99 nested pairs are accepted and the 100th is refused.
constexpr int kMaxDepth = 200;

// Comparisons, arithmetic, "&" and "|" all share kBinary; the operator itself is kept as text in
// the node.
enum class Op { kLiteral, kItem, kNot, kNegate, kBinary, kCall };

// The name is written without the "@", and the counts are enforced while parsing.
struct Function {
    const char* name;
    int minArgs;
    int maxArgs;  // -1: any number
};

// The @-functions the stand-in evaluates.
constexpr Function kFunctions[] = {
    {"If", 3, -1},       {"Success", 0, 0},    {"Failure", 1, 1},        {"Text", 1, 1},
    {"Trim", 1, 1},      {"UpperCase", 1, 1},  {"LowerCase", 1, 1},      {"ProperCase", 1, 1},
    {"Length", 1, 1},    {"IsAvailable", 1, 1}, {"IsUnavailable", 1, 1}, {"DocumentUniqueID", 0, 0},
    {"All", 0, 0},       {"True", 0, 0},       {"False", 0, 0},          {"Contains", 2, 2},
    {"Begins", 2, 2},    {"Ends", 2, 2},       {"Left", 2, 2},           {"Right", 2, 2},
    {"TextToNumber", 1, 1}, {"Matches", 2, 2},      {"Soundex", 1, 1},        {"DocNumber", 0, 0},
};

}  // namespace

// Which fields count depends on op: literal for kLiteral, name for kItem and kCall, binary with
// two args for kBinary, and a single arg for kNot and kNegate. The two marks are set only on the
// top node of a statement.
struct FormulaNode {
    Op op = Op::kLiteral;
    FormulaValue literal;
    std::string name;  // item or function
    std::string binary;
    std::vector<std::unique_ptr<FormulaNode>> args;
    bool select = false;  // a SELECT statement
    bool comment = false; // a REM statement
};

namespace {

using NodePtr = std::unique_ptr<FormulaNode>;

// A recursive descent parser with one method for each level of binding, from "|" as the loosest
// through "&", "!", comparison, "+" and "-", "*" and "/", to the unary minus. Since "!" binds more
// loosely than a comparison, !a = b means !(a = b). A null node means failure, with the message in
// error_. The text is only viewed, so it must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Semicolons separate statements, and one after the last statement is allowed. A blank text
    // returns false without a message, which Compile reports as an empty formula.
    bool Statements(std::vector<NodePtr>& out) {
        for (;;) {
            Skip();
            if (at_ >= s_.size()) return !out.empty();
            auto statement = Statement();
            if (!statement) return false;
            out.push_back(std::move(statement));
            Skip();
            if (at_ >= s_.size()) return true;
            if (s_[at_] != ';') return Fail("\";\" expected");
            ++at_;
        }
    }
    // After a failure this is the place where parsing stopped, which Compile reports as the error
    // position.
    size_t at() const { return at_; }
    const std::string& error() const { return error_; }

private:
    // Keeps the first message, which comes from the innermost method. An unclosed text after REM
    // is thus reported as "text not closed", although Statement then calls Fail with its own
    // message.
    bool Fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    void Skip() {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
    // Matches a whole word without regard to case, so an item called Selected is not taken for
    // SELECT. On a mismatch only blanks have been passed.
    bool Keyword(const char* word) {
        Skip();
        const size_t n = std::strlen(word);
        if (s_.size() - at_ < n || strncasecmp(s_.data() + at_, word, n) != 0) return false;
        if (at_ + n < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[at_ + n])) || s_[at_ + n] == '_'))
            return false;
        at_ += n;
        return true;
    }
    // The length of an exponent ("E", a sign, digits) `from` characters after
    // the position, as numbers are written by the number-to-text entry; 0 for none.
    size_t ExponentLength(size_t from) const {
        size_t n = from;
        if (at_ + n >= s_.size() || (s_[at_ + n] != 'e' && s_[at_ + n] != 'E')) return 0;
        ++n;
        if (at_ + n < s_.size() && (s_[at_ + n] == '+' || s_[at_ + n] == '-')) ++n;
        // Remembers where the digits start, so that an "E" or "E+" without digits counts as no
        // exponent. For "1e+20" with from = 1, n ends at 5 and the length is 4.
        const size_t digits = n;
        while (at_ + n < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_ + n]))) ++n;
        return n > digits ? n - from : 0;
    }
    // Tests only whether the text goes on with the token. "<" would also match the start of "<=",
    // so callers must try longer operators first.
    bool Take(std::string_view token) {
        Skip();
        if (s_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }

    // The two keywords are tested before anything else, so an item named REM or SELECT cannot open
    // a statement.
    NodePtr Statement() {
        if (Keyword("REM")) {
            // A remark is parsed like any expression but must come out as a single text literal.
            // It stays in the list as a marked node that Evaluate passes over.
            auto text = Expression(0);
            if (!text || text->op != Op::kLiteral || text->literal.kind != FormulaValue::kText) {
                Fail("REM takes a text");
                return nullptr;
            }
            text->comment = true;
            return text;
        }
        const bool select = Keyword("SELECT");
        auto e = Expression(0);
        if (e) e->select = select;
        return e;
    }

    // The entry for statements, parentheses and function arguments. Each use goes one level
    // deeper, which lets Not and Unary enforce kMaxDepth.
    NodePtr Expression(int depth) { return Or(depth + 1); }

    // Passes a failure on from either side, so the callers need not test the right operand
    // themselves.
    NodePtr Binary(NodePtr left, std::string op, NodePtr right) {
        if (!left || !right) return nullptr;
        auto n = std::make_unique<FormulaNode>();
        n->op = Op::kBinary;
        n->binary = std::move(op);
        n->args.push_back(std::move(left));
        n->args.push_back(std::move(right));
        return n;
    }

    // The loop groups from the left: a | b | c becomes (a | b) | c.
    NodePtr Or(int depth) {
        auto left = And(depth);
        while (left && Take("|")) left = Binary(std::move(left), "|", And(depth));
        return left;
    }
    NodePtr And(int depth) {
        auto left = Not(depth);
        while (left && Take("&")) left = Binary(std::move(left), "&", Not(depth));
        return left;
    }
    NodePtr Not(int depth) {
        if (depth > kMaxDepth) {
            Fail("nested too deeply");
            return nullptr;
        }
        Skip();
        // "!=" is not a negation. With no left operand before it, it falls through to Primary,
        // which refuses it as unexpected.
        if (at_ < s_.size() && s_[at_] == '!' && s_.substr(at_, 2) != "!=") {
            ++at_;
            auto inner = Not(depth + 1);
            if (!inner) return nullptr;
            auto n = std::make_unique<FormulaNode>();
            n->op = Op::kNot;
            n->args.push_back(std::move(inner));
            return n;
        }
        return Compare(depth);
    }
    // Takes at most one comparison. In a = b = c the second "=" is left unread, and the statement
    // then fails because a ";" was expected.
    NodePtr Compare(int depth) {
        auto left = Add(depth);
        if (!left) return nullptr;
        // The two-character operators come first, or "<=" would be read as "<" followed by a stray
        // "=". "<>" is stored as "!=", so evaluation deals with one spelling only.
        for (const char* op : {"!=", "<>", "<=", ">=", "=", "<", ">"})
            if (Take(op)) return Binary(std::move(left), std::strcmp(op, "<>") == 0 ? "!=" : op, Add(depth));
        return left;
    }
    // Groups from the left, so 7 - 2 - 1 gives 4 and not 6.
    NodePtr Add(int depth) {
        auto left = Multiply(depth);
        for (;;) {
            if (!left) return nullptr;
            if (Take("+"))
                left = Binary(std::move(left), "+", Multiply(depth));
            else if (Take("-"))
                left = Binary(std::move(left), "-", Multiply(depth));
            else
                return left;
        }
    }
    NodePtr Multiply(int depth) {
        auto left = Unary(depth);
        for (;;) {
            if (!left) return nullptr;
            if (Take("*"))
                left = Binary(std::move(left), "*", Unary(depth));
            else if (Take("/"))
                left = Binary(std::move(left), "/", Unary(depth));
            else
                return left;
        }
    }
    // Binds tighter than "*" and "/", so in -2 * 3 the 2 is negated first. Repeated signs recurse,
    // hence the depth check here as well.
    NodePtr Unary(int depth) {
        if (depth > kMaxDepth) {
            Fail("nested too deeply");
            return nullptr;
        }
        if (Take("-")) {
            auto inner = Unary(depth + 1);
            if (!inner) return nullptr;
            auto n = std::make_unique<FormulaNode>();
            n->op = Op::kNegate;
            n->args.push_back(std::move(inner));
            return n;
        }
        return Primary(depth);
    }

    NodePtr TextLiteral() {
        std::string text;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            if (s_[at_] == '\\') {
                // A backslash at the very end has nothing to take, so the text counts as not
                // closed.
                if (++at_ >= s_.size()) break;
            }
            text.push_back(s_[at_++]);
        }
        if (at_ >= s_.size()) {
            Fail("text not closed");
            return nullptr;
        }
        ++at_;
        auto n = std::make_unique<FormulaNode>();
        n->literal = FormulaValue::Text(std::move(text));
        return n;
    }

    // Chooses the kind of operand by its first character alone.
    NodePtr Primary(int depth) {
        Skip();
        if (at_ >= s_.size()) {
            Fail("value expected");
            return nullptr;
        }
        const char c = s_[at_];
        if (c == '"') return TextLiteral();
        if (c == '(') {
            ++at_;
            auto inner = Expression(depth + 1);
            if (inner && !Take(")")) {
                Fail("\")\" expected");
                return nullptr;
            }
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const char* begin = s_.data() + at_;
            size_t n = 0;
            // Collects digits and dots without judging them. "1.2.3" is taken as a whole, and
            // strtod then stops at the second dot, which gives "bad number".
            while (at_ + n < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_ + n])) || s_[at_ + n] == '.'))
                ++n;
            n += ExponentLength(n);
            // strtod needs a closing zero, which the viewed text does not promise.
            const std::string digits(begin, n);
            char* end = nullptr;
            const double d = std::strtod(digits.c_str(), &end);
            if (!end || *end) {
                Fail("bad number");
                return nullptr;
            }
            at_ += n;
            auto node = std::make_unique<FormulaNode>();
            node->literal = FormulaValue::Number(d);
            return node;
        }
        if (c == '@') {
            ++at_;
            const std::string name = Name();
            const Function* f = nullptr;
            for (const Function& k : kFunctions)
                if (strcasecmp(k.name, name.c_str()) == 0) f = &k;
            // Declared outside the condition because f may point to it until the end of this
            // branch.
            Function more{};
            if (!f && TimeOrNumberFunction(name, more.name, more.minArgs, more.maxArgs)) f = &more;
            if (!f) {
                Fail("unknown function @" + name);
                return nullptr;
            }
            auto node = std::make_unique<FormulaNode>();
            node->op = Op::kCall;
            // Stores the spelling of the table, not that of the formula: @uppercase becomes
            // "UpperCase". Call relies on this, as it compares names exactly.
            node->name = f->name;
            // The parentheses may be left out, so @True and @True() are the same.
            if (Take("(")) {
                if (!Take(")")) {
                    do {
                        auto arg = Expression(depth + 1);
                        if (!arg) return nullptr;
                        node->args.push_back(std::move(arg));
                    } while (Take(";"));
                    if (!Take(")")) {
                        Fail("\")\" expected");
                        return nullptr;
                    }
                }
            }
            const int count = static_cast<int>(node->args.size());
            // @If takes pairs of condition and value plus one final value, so its count must be
            // odd: 3 or 5 arguments pass, 4 do not.
            if (count < f->minArgs || (f->maxArgs >= 0 && count > f->maxArgs) ||
                (node->name == std::string("If") && count % 2 == 0)) {
                Fail("wrong number of arguments for @" + name);
                return nullptr;
            }
            return node;
        }
        // The item need not exist. Nothing is looked up until the formula is evaluated on a note.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '$' || c == '_') {
            auto node = std::make_unique<FormulaNode>();
            node->op = Op::kItem;
            node->name = Name();
            return node;
        }
        Fail(std::string("unexpected \"") + c + "\"");
        return nullptr;
    }

    // Can return an empty name when an "@" is followed by something else, which then fails as an
    // unknown function.
    std::string Name() {
        const size_t begin = at_;
        while (at_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '_' || s_[at_] == '$'))
            ++at_;
        return std::string(s_.substr(begin, at_ - begin));
    }

    std::string_view s_;
    // Only ever moves forward; the parser looks ahead but does not step back.
    size_t at_ = 0;
    std::string error_;
};

// An item of the note as a value; a missing item is an empty text.
FormulaValue ItemValue(const StoredNote& note, const std::string& name) {
    // The first item of that name decides, whatever the case of its letters.
    for (const StoredItem& item : note.items) {
        if (strcasecmp(item.name.c_str(), name.c_str()) != 0) continue;
        FormulaValue v;
        const auto* p = item.value.data();
        const size_t n = item.value.size();
        switch (item.type) {
        case kTypeNumber:
            v.kind = FormulaValue::kNumber;
            // A value that is too short leaves a number without elements, which is false in a
            // condition and makes arithmetic give 0.
            if (n >= 8) {
                const uint64_t bits = bytes::Get64(p);
                double d;
                std::memcpy(&d, &bits, 8);
                v.numbers = {d};
            }
            return v;
        case kTypeNumberList:
            v.kind = FormulaValue::kNumber;
            // Stops at the stated count or at the end of the bytes, whichever comes first. A count
            // of 5 in 20 bytes yields two numbers, as 4 + 8 * 2 = 20.
            for (size_t k = 0; n >= 4 && k < bytes::Get16(p) && 4 + 8 * (k + 1) <= n; ++k) {
                const uint64_t bits = bytes::Get64(p + 4 + 8 * k);
                double d;
                std::memcpy(&d, &bits, 8);
                v.numbers.push_back(d);
            }
            return v;
        case kTypeTime:
            v.kind = FormulaValue::kTime;
            if (n >= 8) v.times = {bytes::Get64(p)};
            return v;
        case kTypeText:
            v.texts = {std::string(item.value.begin(), item.value.end())};
            return v;
        case kTypeTextList: {
            std::vector<std::string_view> entries;
            // A list that cannot be decoded becomes a value with no elements, not one empty text.
            if (DecodeTextList(p, n, entries))
                for (auto e : entries) v.texts.emplace_back(e);
            return v;
        }
        default:
            return FormulaValue::Text("");
        }
    }
    return FormulaValue::Text("");
}

// Looks at the name only, so an item with an empty value is available. ItemValue cannot tell that
// case from a missing item.
bool Available(const StoredNote& note, const std::string& name) {
    return std::any_of(note.items.begin(), note.items.end(),
                       [&](const StoredItem& i) { return strcasecmp(i.name.c_str(), name.c_str()) == 0; });
}

// The same format as ClientNumberToText, so a number reads alike in both places.
std::string NumberText(double d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

// Converts each element on its own, so the list keeps its length and an empty list stays empty.
FormulaValue AsText(const FormulaValue& v) {
    if (v.kind == FormulaValue::kText) return v;
    FormulaValue out;
    if (v.kind == FormulaValue::kNumber)
        for (double d : v.numbers) out.texts.push_back(NumberText(d));
    else
        for (uint64_t t : v.times) out.texts.push_back(StampText(t));
    return out;
}

// Numbers and times are turned into text first, so functions such as @UpperCase accept any kind
// and return a text for each element.
template <typename Fn>
FormulaValue MapTexts(const FormulaValue& v, Fn fn) {
    FormulaValue out = AsText(v);
    for (std::string& t : out.texts) t = fn(t);
    return out;
}

// Drops blanks at both ends and shrinks inner runs to one: "  a   b " gives "a b". A blank is only
// noted when seen and is written once another character follows, so one at the end never gets out.
std::string Trim(const std::string& t) {
    std::string out;
    bool space = false;
    for (char c : t) {
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

// Truth values are the numbers 1 and 0, which FormulaValue::True understands.
FormulaValue Truth(bool b) { return FormulaValue::Number(b ? 1 : 0); }

// Compares element by element (any pair matching), numbers by value and texts by bytes.
bool CompareValues(const FormulaValue& a, const FormulaValue& b, const std::string& op) {
    // Turns an order of below, equal to or above 0 into the answer for op. As any pair may match,
    // the list 1, 2 is both "=" and "!=" to 1, and an empty list matches nothing, even with "!=".
    auto test = [&](int order) {
        if (op == "=") return order == 0;
        if (op == "!=") return order != 0;
        if (op == "<") return order < 0;
        if (op == ">") return order > 0;
        if (op == "<=") return order <= 0;
        return order >= 0;
    };
    if (a.kind == FormulaValue::kNumber && b.kind == FormulaValue::kNumber) {
        for (double x : a.numbers)
            for (double y : b.numbers)
                if (test(x < y ? -1 : x > y ? 1 : 0)) return true;
        return false;
    }
    if (a.kind == FormulaValue::kTime && b.kind == FormulaValue::kTime) {
        for (uint64_t x : a.times)
            for (uint64_t y : b.times)
                if (test(x < y ? -1 : x > y ? 1 : 0)) return true;
        return false;
    }
    // Mixed kinds are compared as text, where the number 10 is less than the text "9".
    const FormulaValue ta = AsText(a), tb = AsText(b);
    for (const std::string& x : ta.texts)
        for (const std::string& y : tb.texts)
            if (test(x.compare(y))) return true;
    return false;
}

FormulaValue Arithmetic(const FormulaValue& a, const FormulaValue& b, const std::string& op) {
    // A text on either side makes "+" join. This is tested before the stamp arithmetic, so a time
    // plus a text is a text.
    if (op == "+" && (a.kind == FormulaValue::kText || b.kind == FormulaValue::kText)) {
        const FormulaValue ta = AsText(a), tb = AsText(b);
        FormulaValue out;
        const size_t n = std::max(ta.texts.size(), tb.texts.size());
        // The shorter list repeats its last element: A, B, C plus 1, 2 gives A1, B2, C2. An empty
        // list counts as "", which also keeps size() - 1 from wrapping.
        for (size_t k = 0; k < n; ++k) {
            const std::string x = ta.texts.empty() ? "" : ta.texts[std::min(k, ta.texts.size() - 1)];
            const std::string y = tb.texts.empty() ? "" : tb.texts[std::min(k, tb.texts.size() - 1)];
            out.texts.push_back(x + y);
        }
        return out;
    }
    // Sums that involve times are tried before the plain numbers; a false return means the
    // operands are left to the code below.
    if (FormulaValue stamp; StampArithmetic(a, b, op, stamp)) return stamp;
    // Kinds that do not fit the operator, and empty lists, give 0 instead of an error.
    if (a.kind != FormulaValue::kNumber || b.kind != FormulaValue::kNumber || a.numbers.empty() || b.numbers.empty())
        return FormulaValue::Number(0);
    // Only the first element of each list takes part, unlike the joining of texts above.
    const double x = a.numbers[0], y = b.numbers[0];
    if (op == "+") return FormulaValue::Number(x + y);
    if (op == "-") return FormulaValue::Number(x - y);
    if (op == "*") return FormulaValue::Number(x * y);
    // Dividing by 0 gives 0, so no infinity enters the result.
    return FormulaValue::Number(y == 0 ? 0 : x / y);
}

std::string UnidText(const uint8_t unid[16]) {
    // 32 digits and a closing zero. Each step writes its own zero, which the next one overwrites.
    char out[33];
    for (int k = 0; k < 16; ++k) std::snprintf(out + 2 * k, 3, "%02X", unid[k]);
    return out;
}

// What a formula is evaluated on: the document and, in a view, its entry's
// position ("2.1"; empty elsewhere).
struct EvalContext {
    const StoredNote& note;
    std::string_view docNumber;
};

// Declared ahead because Call and Eval call each other.
FormulaValue Eval(const FormulaNode& n, const EvalContext& cx);

// Indexes the arguments without checking, because the parser refused any other count.
FormulaValue Call(const FormulaNode& n, const EvalContext& cx) {
    const StoredNote& note = cx.note;
    const std::string& f = n.name;
    // Evaluates an argument at the moment it is asked for, and again each time. @If thus evaluates
    // only the conditions it needs and the value it returns.
    auto arg = [&](size_t k) { return Eval(*n.args[k], cx); };
    if (f == "If") {
        // Steps through the pairs and leaves the last argument as the fallback. With 5 arguments,
        // k takes 0 and 2, and argument 4 is the default.
        for (size_t k = 0; k + 1 < n.args.size(); k += 2)
            if (arg(k).True()) return arg(k + 1);
        return arg(n.args.size() - 1);
    }
    if (f == "Success" || f == "All" || f == "True") return Truth(true);
    if (f == "False") return Truth(false);
    // Failure returns its message as text, which is never true, while Success gives 1. A caller
    // can tell the two apart by kind.
    if (f == "Failure") return AsText(arg(0));
    if (f == "Text") return AsText(arg(0));
    if (f == "Trim") return MapTexts(arg(0), Trim);
    if (f == "UpperCase" || f == "LowerCase" || f == "ProperCase") {
        return MapTexts(arg(0), [&](std::string t) {
            bool start = true;
            for (char& c : t) {
                const auto u = static_cast<unsigned char>(c);
                if (f == "UpperCase" || (f == "ProperCase" && start))
                    c = static_cast<char>(std::toupper(u));
                else
                    c = static_cast<char>(std::tolower(u));
                // Only a blank starts a new word, so ProperCase turns "new-york city" into
                // "New-york City".
                start = c == ' ';
            }
            return t;
        });
    }
    if (f == "Length") {
        FormulaValue out;
        // Set explicitly, so that an empty list still gives a value of the number kind. Lengths
        // are counted in bytes.
        out.kind = FormulaValue::kNumber;
        for (const std::string& t : AsText(arg(0)).texts) out.numbers.push_back(static_cast<double>(t.size()));
        return out;
    }
    if (f == "IsAvailable" || f == "IsUnavailable") {
        // Looks at the argument's node and does not evaluate it, because a missing item would just
        // give an empty text. Anything but a plain item name counts as unavailable.
        const FormulaNode& a = *n.args[0];
        const bool there = a.op == Op::kItem && Available(note, a.name);
        return Truth(f == "IsAvailable" ? there : !there);
    }
    if (f == "DocumentUniqueID") return FormulaValue::Text(UnidText(note.unid));
    if (f == "Contains" || f == "Begins" || f == "Ends") {
        // One matching pair is enough. Case matters, and an empty search text matches every text.
        const FormulaValue a = AsText(arg(0)), b = AsText(arg(1));
        for (const std::string& x : a.texts)
            for (const std::string& y : b.texts) {
                if (f == "Contains" && x.find(y) != std::string::npos) return Truth(true);
                if (f == "Begins" && x.compare(0, y.size(), y) == 0) return Truth(true);
                // The size test must come first, as the subtraction would wrap for a text shorter
                // than its ending.
                if (f == "Ends" && x.size() >= y.size() && x.compare(x.size() - y.size(), y.size(), y) == 0)
                    return Truth(true);
            }
        return Truth(false);
    }
    if (f == "Left" || f == "Right") {
        const FormulaValue count = arg(1);
        const double c = count.kind == FormulaValue::kNumber && !count.numbers.empty() ? count.numbers[0] : 0;
        // A count that is missing, negative or not a number gives empty texts. Fractions are cut
        // off: 2.9 takes two bytes.
        const size_t k = c <= 0 ? 0 : static_cast<size_t>(c);
        return MapTexts(arg(0), [&](const std::string& t) {
            // Limits the count to the text, so asking for 5 of "abc" returns all of it.
            const size_t m = std::min(k, t.size());
            return f == "Left" ? t.substr(0, m) : t.substr(t.size() - m);
        });
    }
    if (f == "TextToNumber") {
        FormulaValue out;
        out.kind = FormulaValue::kNumber;
        for (const std::string& t : AsText(arg(0)).texts) {
            char* end = nullptr;
            const double d = std::strtod(t.c_str(), &end);
            // The whole text must be a number, or the element becomes 0. A trailing blank is
            // refused here, although ClientTextToNumber accepts it.
            out.numbers.push_back(end && end != t.c_str() && !*end ? d : 0);
        }
        return out;
    }
    if (f == "Matches") {
        const FormulaValue pattern = AsText(arg(1));
        for (const std::string& x : AsText(arg(0)).texts)
            for (const std::string& y : pattern.texts)
                if (TextMatches(x, y)) return Truth(true);
        return Truth(false);
    }
    if (f == "Soundex") return MapTexts(arg(0), [](const std::string& t) { return SoundexOf(t); });
    // An empty text when the formula is not evaluated for a view entry.
    if (f == "DocNumber") return FormulaValue::Text(std::string(cx.docNumber));
    const char* known = nullptr;
    int minArgs = 0, maxArgs = 0;
    // The same lookup the parser used. The counts it fills in are not needed again, and all
    // arguments are evaluated before the call.
    if (TimeOrNumberFunction(f, known, minArgs, maxArgs)) {
        std::vector<FormulaValue> values;
        for (size_t k = 0; k < n.args.size(); ++k) values.push_back(arg(k));
        return CallTimeOrNumberFunction(f, values);
    }
    // A name added to kFunctions without a branch above would end up here and give an empty text.
    return FormulaValue::Text("");
}

FormulaValue Eval(const FormulaNode& n, const EvalContext& cx) {
    const StoredNote& note = cx.note;
    switch (n.op) {
    case Op::kLiteral:
        return n.literal;
    case Op::kItem:
        return ItemValue(note, n.name);
    case Op::kNot:
        // Texts are never true, so negating any text gives 1.
        return Truth(!Eval(*n.args[0], cx).True());
    case Op::kNegate: {
        FormulaValue v = Eval(*n.args[0], cx);
        if (v.kind != FormulaValue::kNumber) return FormulaValue::Number(0);
        for (double& d : v.numbers) d = -d;
        return v;
    }
    case Op::kBinary: {
        const std::string& op = n.binary;
        // The right side is evaluated only if the left one has not settled the answer; the same
        // holds for "|". Both are therefore handled before the line that evaluates both operands.
        if (op == "&") return Truth(Eval(*n.args[0], cx).True() && Eval(*n.args[1], cx).True());
        if (op == "|") return Truth(Eval(*n.args[0], cx).True() || Eval(*n.args[1], cx).True());
        const FormulaValue a = Eval(*n.args[0], cx), b = Eval(*n.args[1], cx);
        if (op == "+" || op == "-" || op == "*" || op == "/") return Arithmetic(a, b, op);
        return Truth(CompareValues(a, b, op));
    }
    case Op::kCall:
        return Call(n, cx);
    }
    return FormulaValue::Text("");
}

}  // namespace

// Defined here because destroying the statements needs the complete FormulaNode, which only this
// file defines.
CompiledFormula::~CompiledFormula() = default;

// On failure returns null and sets errorAt and error. On success neither is touched.
std::unique_ptr<CompiledFormula> CompiledFormula::Compile(std::string_view text, size_t& errorAt, std::string& error) {
    auto f = std::unique_ptr<CompiledFormula>(new CompiledFormula);
    Parser p(text);
    if (!p.Statements(f->statements_)) {
        errorAt = p.at();
        error = p.error().empty() ? "empty formula" : p.error();
        return nullptr;
    }
    return f;
}

// Returns the value of the last statement that is not a remark; a formula made only of remarks
// gives an empty text.
FormulaValue CompiledFormula::Evaluate(const StoredNote& note, bool& selected, std::string_view docNumber) const {
    const EvalContext cx{note, docNumber};
    // Without a SELECT statement every note is selected. With several, the last one decides.
    selected = true;
    FormulaValue last = FormulaValue::Text("");
    for (const auto& s : statements_) {
        if (s->comment) continue;
        FormulaValue v = Eval(*s, cx);
        if (s->select) selected = v.True();
        last = std::move(v);
    }
    return last;
}

// The result is a two-byte type followed by the value in the layout that ItemValue reads for that
// type.
std::vector<uint8_t> EncodeFormulaValue(const FormulaValue& v) {
    // Numbers and times: one 8-byte value, or a list (u16 count, u16 0, the values).
    auto eight = [](uint16_t single, uint16_t list, const std::vector<uint64_t>& values) {
        // Anything but exactly one element is written as a list, so an empty value becomes a list
        // with a count of 0.
        const bool isList = values.size() != 1;
        // Two bytes of type, and for a list also the count and a zero word. One number takes 2 + 8
        // = 10 bytes, three take 6 + 24 = 30.
        const size_t head = isList ? 6 : 2;
        std::vector<uint8_t> out(head + 8 * values.size(), 0);
        bytes::Put16(out.data(), isList ? list : single);
        if (isList) bytes::Put16(out.data() + 2, static_cast<uint32_t>(values.size()));
        for (size_t k = 0; k < values.size(); ++k) bytes::Put64(out.data() + head + 8 * k, values[k]);
        return out;
    };
    if (v.kind == FormulaValue::kNumber) {
        std::vector<uint64_t> bits(v.numbers.size());
        for (size_t k = 0; k < bits.size(); ++k) std::memcpy(&bits[k], &v.numbers[k], 8);
        return eight(kTypeNumber, kTypeNumberList, bits);
    }
    if (v.kind == FormulaValue::kTime) return eight(kTypeTime, kTypeTimeList, v.times);
    // A single text is stored as its bare bytes; none or several go through the text list
    // encoding.
    const std::vector<uint8_t> body =
        v.texts.size() == 1 ? std::vector<uint8_t>(v.texts[0].begin(), v.texts[0].end()) : EncodeTextList(v.texts);
    std::vector<uint8_t> out(2 + body.size(), 0);
    bytes::Put16(out.data(), v.texts.size() == 1 ? kTypeText : kTypeTextList);
    // An empty body may have no storage, and memcpy must not be given a null pointer.
    if (!body.empty()) std::memcpy(out.data() + 2, body.data(), body.size());
    return out;
}

}  // namespace vorlo
