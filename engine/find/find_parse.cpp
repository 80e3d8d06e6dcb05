// FndParse: the conditions typed into one cell become a chain of find parts.
#include <cstring>
#include <string>
#include <vector>

#include "find/find_block.h"
#include "find/find_document.h"
#include "find/find_tokens.h"
#include "platform/win_text.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Turns the text typed into one cell into find parts appended to a find block, linked by "and" and
// "or" connectors. FndParse looks up the token table and the field, then Parser::Run loops: it
// reads an operator, has ParseValue turn the value into an operand, adds a part, and may widen
// that part into a range when a range token follows. A value is either a formula, compiled and
// stored with a header, or a literal converted to the field's type. One cursor moves through the
// text, and each step leaves it just behind what it has used.
constexpr int kUnclosedQuote = 33010;
constexpr int kEmptyValue = 33014;
constexpr int kNotNumber = 32979;
constexpr int kNotDate = 32980;
constexpr int kNotTime = 32981;
constexpr int kBadConnector = -2012;
constexpr int kUnusableCalc = -2004;
constexpr int kVariableTableCondition = -2008;
constexpr uint32_t kMaxFormulaRoom = 65535;

bool StartsWithToken(const char* p, const std::string& token) {
    // An empty token matches nothing. If it matched, Run would take it for the exact-case mark
    // over and over without moving on.
    if (token.empty()) return false;
    for (size_t i = 0; i < token.size(); ++i)
        if (!p[i] || platform::AnsiUpper(p[i]) != platform::AnsiUpper(token[i])) return false;
    return true;
}

const char* SkipSpaces(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The state of one parse. The find block is reached through `handle`, whose address goes to the
// calls that store values or add parts; pointers from Part and Bytes are therefore fetched anew
// after such calls instead of being kept.
struct Parser {
    const FindTokenTable& tokens;
    EngineFind** handle;
    uint16_t table;
    uint16_t fieldIndex;
    DocumentRecord* doc;
    const FieldRecord* field;
    const char* p;

    // A condition without a field record is treated as one on text.
    uint32_t FieldType() const { return field ? (field->dataType & 0xFFFF) : kValueText; }

    bool RangeTokenAt(const char* q, size_t* length) const {
        // The order matters when one token begins the other: rangeThree is tried first, so no rest
        // of it is left behind in the text.
        for (const std::string* t : {&tokens.rangeThree, &tokens.rangeTwo})
            if (StartsWithToken(q, *t)) {
                *length = t->size();
                return true;
            }
        return false;
    }

    bool LiteralEndsAt(const char* q) const {
        size_t n;
        return *q == tokens.listSeparator || StartsWithToken(q, tokens.andToken) || RangeTokenAt(q, &n);
    }

    // Scans a literal; unquoted wildcards are reported.
    int ScanLiteral(std::string* out, bool* wildcard) {
        *wildcard = false;
        size_t keep = 0;  // characters that trailing-space trimming must not cut (quoted)
        while (*p && !LiteralEndsAt(p)) {
            // A doubled quote stands for one quote character, inside or outside quotes: it''s
            // gives it's. This test has to come before the one for an opening quote.
            if (*p == '\'' && p[1] == '\'') {
                out->push_back('\'');
                p += 2;
                keep = out->size();
            } else if (*p == '\'') {
                ++p;
                for (;;) {
                    // The text ended inside quotes. Separators, "and" and range tokens are not
                    // looked for in there, so quoting is how a value can contain them.
                    if (!*p) return kUnclosedQuote;
                    if (*p == '\'' && p[1] == '\'') {
                        out->push_back('\'');
                        p += 2;
                    } else if (*p == '\'') {
                        ++p;
                        break;
                    } else {
                        out->push_back(*p++);
                    }
                }
                // With 'a ' and one more space behind the quote, the value grows to "a" plus two
                // spaces; keep is 2, so only the space typed outside is trimmed.
                keep = out->size();
            } else {
                if (*p == tokens.wildcardRun || *p == tokens.wildcardOne) *wildcard = true;
                out->push_back(*p++);
            }
        }
        while (out->size() > keep && out->back() == ' ') out->pop_back();
        return 0;
    }

    // Accepts spaces around one number with an optional minus. With "." and "," as separators,
    // "-1,234.5" passes; "-" fails for want of a digit, "1 2" because text remains after the inner
    // space, and "1.2.3" at its second point. Thousands separators are not checked for position.
    static bool PlainNumber(const std::string& s, char decimal, char thousands) {
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i < s.size() && s[i] == '-') ++i;
        bool digits = false, point = false;
        for (; i < s.size() && s[i] != ' '; ++i) {
            if (s[i] >= '0' && s[i] <= '9') digits = true;
            else if (s[i] == decimal && !point) point = true;
            else if (s[i] != thousands) return false;
        }
        while (i < s.size() && s[i] == ' ') ++i;
        return digits && i == s.size();
    }

    // The operand keeps the place of the text within the find block, not a pointer; a place of 0
    // means that storing failed.
    int StoreTextOperand(FindOperand* o, const std::string& s) {
        const uint32_t at = StoreText(handle, s.c_str(), s.empty());
        if (!at) return kExprOutOfMemory;
        o->type = kValueText;
        o->empty = s.empty() ? kOperandEmpty : 0;
        SetOperandWord(*o, at);
        return 0;
    }

    int ConvertLiteral(uint8_t* op, const std::string& s, FindOperand* o) {
        const uint32_t type = FieldType();
        // Pattern and sound comparisons work on text, so their value stays text even on a number
        // or date field.
        if (*op == kOpSoundsLike || *op == kOpLike || type == kValueText || type == kValueMemo)
            return StoreTextOperand(o, s);
        o->type = static_cast<uint16_t>(type);
        // "Begins with" is what a condition without an operator gets, and on a typed field it
        // turns into "equal". The caller sees the change through `op`.
        if (*op == kOpBeginsWith) *op = kOpEqual;
        const bool blank = s.find_first_not_of(' ') == std::string::npos;
        // A value of spaces alone on a typed field stands for an empty field and skips the
        // conversions, which would reject it or, for a boolean, read it as a value.
        if (blank) {
            o->empty = kOperandEmpty;
            return 0;
        }
        int error = 0;
        switch (type) {
            case kValueNumber: {
                if (!PlainNumber(s, tokens.decimalSeparator, tokens.thousandsSeparator)) return kNotNumber;
                const double v = atodouble(s.c_str(), 0, -1, &error);
                if (error) return kNotNumber;
                std::memcpy(o->value, &v, 8);
                return 0;
            }
            case kValueDate: {
                const uint32_t d = atodate(s.c_str(), &error);
                if (error || d == kInvalidDate) return kNotDate;
                SetOperandWord(*o, d);
                return 0;
            }
            case kValueTime: {
                const uint32_t t = atotime(s.c_str(), &error);
                if (error || t == kInvalidTime) return kNotTime;
                SetOperandWord(*o, t);
                return 0;
            }
            case kValueBoolean: {
                const int16_t b = static_cast<int16_t>(atobool(s.c_str()) ? 1 : 0);
                // The boolean fills two of the eight value bytes; the others are cleared so that
                // none is left undefined.
                std::memset(o->value, 0, 8);
                std::memcpy(o->value, &b, 2);
                return 0;
            }
            default:
                return StoreTextOperand(o, s);
        }
    }

    bool FollowedByConnector(const char* q) const {
        q = SkipSpaces(q);
        return *q == tokens.listSeparator || StartsWithToken(q, tokens.andToken);
    }

    // Nothing marks where a formula ends, so the whole remaining text is compiled first. If that
    // fails at a spot where a connector follows, the text is cut there and compiled again. For
    // "x*2, 7" with a comma as list separator, a failure reported at position 3 leaves "x*2" for
    // the second try.
    int ParseFormula(uint32_t comparedType, FindOperand* o) {
        std::string text(p);
        std::vector<uint8_t> code(kMaxFormulaRoom);
        NameContext names{doc, table, 0};
        size_t cut = text.size();
        for (;;) {
            // Set again on each try, as the call also returns the length of the code through it.
            uint32_t length = static_cast<uint32_t>(code.size());
            uint32_t position = 0;
            const int r = exprParse(text.c_str(), &length, code.data(), ResolveName, nullptr, &position, &names);
            if (r == 0) {
                code.resize(length);
                break;
            }
            if (r == kExprOutOfMemory) return r;
            if (r >= 33010 && r <= 33013) return r;
            // Each cut must lie before the last one and after the start, so the text shrinks with
            // every retry and the loop ends.
            if (position < cut && position > 0 && FollowedByConnector(text.c_str() + position)) {
                cut = position;
                text.resize(cut);
                continue;
            }
            return r;
        }
        uint32_t resultType = kValueBoolean, resultSize = 2;
        exprType(code.data(), &resultType, &resultSize);
        // Stored as a header of four 32-bit words, then the code: 40 bytes of code take
        // kFormulaHeaderSize + 40, with 40 in the first word.
        const uint32_t at = ReserveValue(handle, kFormulaHeaderSize + static_cast<uint32_t>(code.size()));
        if (!at) return kExprOutOfMemory;
        const uint32_t header[4] = {static_cast<uint32_t>(code.size()), resultType, resultSize, comparedType};
        std::memcpy(Bytes(*handle) + at, header, sizeof header);
        std::memcpy(Bytes(*handle) + at + kFormulaHeaderSize, code.data(), code.size());
        o->type = kOperandFormula;
        SetOperandWord(*o, at);
        // Moves past the compiled text alone, so the connector that ended it is still there for
        // Run.
        p += text.size();
        const uint8_t* stored = Bytes(*handle) + at + kFormulaHeaderSize;
        // Once the flag is set for the block, later formulas skip this check.
        if (!(Flags(*handle) & kFlagOtherTable) && FormulaRefersToOtherTable(stored, table, doc))
            AddFlags(*handle, kFlagOtherTable);
        if (FormulaUsesUnusableCalc(Bytes(*handle) + at + kFormulaHeaderSize, doc)) return kUnusableCalc;
        return 0;
    }

    // Parses one value into `o`; may change the operator and fill `prefix` (like patterns).
    int ParseValue(uint8_t* op, FindOperand* o, FindOperand* prefix) {
        p = SkipSpaces(p);
        // An "if" condition is a formula by nature and needs no formula token; it is compared as a
        // boolean.
        if (*op == kOpIf) return ParseFormula(kValueBoolean, o);
        if (StartsWithToken(p, tokens.formula)) {
            p += tokens.formula.size();
            return ParseFormula(FieldType(), o);
        }
        std::string literal;
        bool wildcard = false;
        if (const int r = ScanLiteral(&literal, &wildcard); r != 0) return r;
        if (*op == kOpBeginsWith && wildcard) *op = kOpLike;
        // Nothing typed after the operator makes sense just for "equal" and "not equal", where it
        // asks for empty or filled fields.
        if (literal.empty() && *op != kOpEqual && *op != kOpNotEqual) return kEmptyValue;
        if (*op == kOpLike && prefix) {
            // The prefix is what stands before the first wildcard: with * as the run wildcard,
            // "ab*c" gives "ab" and "*c" gives an empty text. A pattern without wildcards is its
            // own prefix.
            const size_t stop = literal.find_first_of(std::string{tokens.wildcardRun, tokens.wildcardOne});
            if (const int r = StoreTextOperand(prefix, literal.substr(0, stop)); r != 0) return r;
        }
        return ConvertLiteral(op, literal, o);
    }

    uint8_t ReadOperator() {
        // The first match wins, so an operator that begins with another one, as ">=" does with
        // ">", has to stand before it in the table.
        for (const FindOperator& op : tokens.operators)
            if (StartsWithToken(p, op.text)) {
                p += op.text.size();
                return op.code;
            }
        return kOpBeginsWith;
    }

    int Run(int* firstPart) {
        uint8_t exact = 0;
        int last = -1;
        for (;;) {
            p = SkipSpaces(p);
            if (!*p) break;
            // The mark may come before the operator and holds for one condition; it is reset after
            // the connector.
            if (StartsWithToken(p, tokens.exactCase)) {
                exact = 1;
                p += tokens.exactCase.size();
                continue;
            }
            uint8_t op = ReadOperator();
            FindOperand first{}, second{};
            second.type = kOperandNone;
            if (const int r = ParseValue(&op, &first, &second); r != 0) return r;
            int n = 0;
            if (const int r = FndAddExpr(&n, op, table, fieldIndex, &first, &second, exact, handle); r != 0) return r;
            if (*firstPart < 0) *firstPart = n;
            last = n;
            p = SkipSpaces(p);
            // The text ends with this value, so the part keeps the connector it was added with.
            if (!*p) return 0;
            size_t rangeLength = 0;
            if ((op == kOpBeginsWith || op == kOpLike || op == kOpEqual) && RangeTokenAt(p, &rangeLength)) {
                p += rangeLength;
                FindOperand upper{};
                // The upper bound has no operator of its own. Whatever ParseValue makes of this
                // one is dropped, as the part becomes a range.
                uint8_t upperOp = kOpBeginsWith;
                if (const int r = ParseValue(&upperOp, &upper, nullptr); r != 0) return r;
                // Copied after the upper bound is parsed, since that may have stored more in the
                // find block.
                FindOperand lower = Part(*handle, n)->first;
                // Typing "like" before 10..20 on a number field leaves the lower bound as text and
                // the upper as a number; the lower is converted so that both have the field's
                // type.
                if (lower.type != upper.type) {
                    // A pattern's first bound is converted as a plain value of the field.
                    if (lower.type == kValueText && FieldType() != kValueText && FieldType() != kValueMemo) {
                        uint8_t plain = kOpBeginsWith;
                        if (const int r = ConvertLiteral(&plain, OperandText(*handle, lower), &lower); r != 0) return r;
                    }
                }
                FindPart* part = Part(*handle, n);
                part->op = kOpRange;
                part->first = lower;
                part->second = upper;
                p = SkipSpaces(p);
                if (!*p) return 0;
            }
            FindPart* part = Part(*handle, n);
            if (*p == tokens.listSeparator) {
                part->connector = kConnectOr;
                ++p;
            } else if (StartsWithToken(p, tokens.andToken)) {
                part->connector = kConnectAnd;
                p += tokens.andToken.size();
            } else {
                // Something other than a connector follows the value, for instance a second range
                // token as in 1..2..3.
                return kBadConnector;
            }
            exact = 0;
        }
        // Reached when the text stops after a connector, as in "5,": the "or" already set on the
        // last part would point to a condition that never came. A blank cell has no last part.
        if (last >= 0) Part(*handle, last)->connector = kConnectEnd;
        return 0;
    }
};

}  // namespace
}  // namespace qengine::find

using namespace qengine::find;

// Blank or null text returns 0 with *firstPart at -1. On an error, parts added before it stay in
// the find block and *firstPart may already name the first of them, so the return value has to be
// checked first.
VLMR_EXPORT int FndParse(const char* text, EngineFind** handle, uint16_t tableId, uint16_t fieldIndex,
                         int* firstPart, DocumentRecord* doc) {
    if (tableId == kFreeRow || tableId == kTableVariable) return kVariableTableCondition;
    *firstPart = -1;
    const FindTokenTable* tokens = FindTokens();
    if (!tokens) return kExprOutOfMemory;
    Parser parser{*tokens, handle, tableId, fieldIndex, doc, FieldOf(doc, tableId, fieldIndex), text ? text : ""};
    return parser.Run(firstPart);
}
