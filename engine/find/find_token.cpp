// FndGetToken: a find's chains as formula text, compiled for a driver.
#include "find/find_token.h"

#include <cstring>
#include <vector>

#include "core/engine_internal.h"
#include "find/find_document.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "qengine_find.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Function numbers of the expression library used by the text.
constexpr int kFnIsBlank = 24;
constexpr int kFnLeft = 25;
constexpr int kFnLength = 26;
constexpr int kFnLike = 27;
constexpr int kFnBeginsWith = 39;
constexpr int kFnExact = 69;
constexpr int kFnSoundsLike = 70;

constexpr char kNoFieldText[] = "NO_FIELD_REFERENCE";
constexpr char kSampleText[] = "Sample";
// Both the first size of the text and code buffers and the step they grow by when the expression
// library reports them full.
constexpr size_t kFormulaRoom = 1024;
constexpr size_t kNameRoom = 300;

const ExpressionSettingsRecord* Settings() {
    return static_cast<const ExpressionSettingsRecord*>(Engine().exprSettings);
}

// The number is an index into the settings' function names. Without settings, or with a null
// entry, the result is an empty string, so callers can concatenate it without a null check.
std::string FunctionName(int number) {
    const ExpressionSettingsRecord* s = Settings();
    const char* name = s ? s->functionNames[number] : nullptr;
    return name ? name : "";
}

// wordOperators: and, not, or.
std::string Word(int which) {
    const ExpressionSettingsRecord* s = Settings();
    const char* word = s ? s->wordOperators[which] : nullptr;
    return word ? word : "";
}
std::string AndWord() { return Word(0); }
std::string NotWord() { return Word(1); }
std::string OrWord() { return Word(2); }

// Fields of these tables are written by bare name: FieldNameText gives them neither a table
// qualifier nor a driver conversion.
bool IsPseudoTable(uint16_t table) {
    return table == kTableCalculated || table == kTableVariable || table == kTablePlacedCalc || table == kTableUnused;
}

// A name in double quotes; a double quote inside it is doubled so that the
// text stays one name.
std::string Quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        q.push_back(c);
        if (c == '"') q.push_back('"');
    }
    return q + "\"";
}

// Any of these characters would split the name or end it early in a formula, and a name of digits
// only, such as 2024, would read as a number. An empty name stays unquoted.
bool NeedsQuotes(const std::string& name) {
    if (name.empty()) return false;
    if (name.find_first_of(" '<>=+-/*(),.\t\"") != std::string::npos) return true;
    return name.find_first_not_of("0123456789") == std::string::npos;
}

// The driver's form of a name, then quoted where the formula language needs it.
std::string ConvertedName(const std::string& name, const TableRecord* t, uint32_t flags, bool convert) {
    std::string out = name;
    bool changed = false;
    if (convert && t) {
        std::vector<char> buffer(kNameRoom, '\0');
        // The buffer is zeroed and the copy stops three bytes short of its end, so the name stays
        // terminated whatever its length. A nonzero result from the conversion leaves the name as
        // it was, with changed still false.
        std::memcpy(buffer.data(), name.data(), std::min(name.size(), kNameRoom - 3));
        if (XFldNmConvert(static_cast<int>(t->typeIndex), 0, buffer.data()) == 0) {
            std::string converted = buffer.data();
            // A conversion that put the name in quotes: the quoting is done here.
            if (converted.size() >= 2 && converted.front() == '"' && converted.back() == '"')
                converted = converted.substr(1, converted.size() - 2);
            changed = converted != name;
            out = converted;
        }
    }
    // Three separate reasons to quote: the caller wants all names quoted, the driver altered this
    // one and the caller asked for quotes then, or the formula language could not read it bare.
    // Quotes the driver added were removed above, so a name is not wrapped twice.
    if ((flags & kNameQuoteAll) || ((flags & kNameQuoteChanged) && changed) || NeedsQuotes(out)) return Quoted(out);
    return out;
}

// Keeps what follows the last dot before the last colon, and joins the part after the colon with
// an underscore: db.owner.Orders:1 gives Orders_1, and db.Orders gives Orders. A dot after the
// colon does not count.
std::string ShortQualifier(const std::string& name) {
    const size_t colon = name.rfind(':');
    std::string head = colon == std::string::npos ? name : name.substr(0, colon);
    const size_t dot = head.rfind('.');
    std::string out = dot == std::string::npos ? head : head.substr(dot + 1);
    if (colon != std::string::npos) out += "_" + name.substr(colon + 1);
    return out;
}

// Names are compared without regard to case. A match makes FieldNameText qualify the table field
// even in a document of one table, since the bare name would fit both fields.
bool SameNameAsPseudoField(const DocumentRecord* doc, const char* name) {
    for (const uint16_t table : {kTableCalculated, kTableVariable}) {
        const TableRecord* t = TableById(doc, table);
        if (!t) continue;
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (lstrcmpiA(t->fields[i].name, name) == 0) return true;
    }
    return false;
}

// Callback for exprDisplay; user is the document. The text must fit with its terminator, but only
// its length is taken off the room left. A full buffer is reported with the code that makes
// Formula retry with more room, while an unresolved field gives -2, which ends the attempt.
int WriteName(uint32_t fieldId, uint32_t* size, char* buffer, void* user) {
    const std::string text = FieldNameText(fieldId, static_cast<const DocumentRecord*>(user), kNameCompiledText);
    if (text.empty()) return -2;
    if (text.size() + 1 > *size) return kExprBufferFull;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size -= static_cast<uint32_t>(text.size());
    return 0;
}

// Single quotes around a text; one inside it is doubled.
std::string TextLiteral(const char* text) {
    // A quote inside is doubled so that it does not end the literal: O'Neil becomes 'O''Neil'.
    std::string q = "'";
    for (const char* p = text; *p; ++p) {
        q.push_back(*p);
        if (*p == '\'') q.push_back('\'');
    }
    return q + "'";
}

struct TextWriter {
    const EngineFind* f;
    const DocumentRecord* doc;

    bool Formula(const FindOperand& o, std::string* out) const {
        std::vector<char> buffer(kFormulaRoom);
        for (;;) {
            // Set again on each round, because the callback counts this value down while the text
            // is written.
            uint32_t size = static_cast<uint32_t>(buffer.size());
            const int r = exprDisplay(FormulaCodeOf(f, o), &size, buffer.data(), WriteName,
                                      const_cast<DocumentRecord*>(doc));
            if (r == 0) break;
            // Only a full buffer is worth another try. The size grows from 1024 in steps of 1024,
            // and the last attempt is made with 65 times 1024 bytes; any other error fails at
            // once.
            if (r != kExprBufferFull || buffer.size() > 64 * kFormulaRoom) return false;
            buffer.resize(buffer.size() + kFormulaRoom);
        }
        *out = "(" + std::string(buffer.data()) + ")";
        return true;
    }

    bool Value(const FindOperand& o, std::string* out) const {
        // Formulas are taken first, so the empty mark is looked at only for constants. Every false
        // from here makes the whole chain fail, so no condition is dropped silently from the text.
        if (o.type == kOperandFormula) return Formula(o, out);
        if (o.empty == kOperandEmpty) {
            *out = "''";
            return true;
        }
        char buffer[300] = {};
        int error = 0;
        switch (o.type) {
            // A number that cannot be converted leaves the text empty, which the last line of the
            // method turns into a failure.
            case kValueNumber: *out = doubletoa(OperandNumber(o), 32, buffer) ? buffer : ""; break;
            case kValueText:
            case kValueMemo: *out = TextLiteral(OperandText(f, o)); return true;
            // Dates and times as texts: the comparison converts them to the field's type.
            case kValueDate:
                if (!datetoa(OperandWord(o), sizeof buffer, buffer, &error, 1) || error) return false;
                *out = TextLiteral(buffer);
                return true;
            case kValueTime:
                if (!timetoa(OperandWord(o), sizeof buffer, 3, buffer, &error) || error) return false;
                *out = TextLiteral(buffer);
                return true;
            case kValueBoolean: {
                int16_t b;
                std::memcpy(&b, o.value, 2);
                *out = booltoa(b, buffer, sizeof buffer) ? TextLiteral(buffer) : "";
                break;
            }
            default: return false;
        }
        return !out->empty();
    }

    static std::string Call(int function, const std::string& arguments) {
        return FunctionName(function) + "(" + arguments + ")";
    }

    bool Part(const FindPart& p, std::string* out) const {
        // The part counts fields from 0 and field ids count from 1, hence the added one.
        const std::string field = FieldNameText(MakeFieldId(p.tableId, static_cast<uint16_t>(p.fieldIndex + 1)), doc,
                                                kNameCompiledText);
        // Only a formula condition may lack a field, because its text is the formula alone.
        if (field.empty() && p.op != kOpIf) return false;
        std::string v, v2;
        const bool empty = p.first.type != kOperandFormula && p.first.empty == kOperandEmpty;
        // Indexed by operator code, with the same codes as the operator table in find_tokens.cpp:
        // 1 is >=, 2 is >, 5 is <=, 6 is <, 7 is = and 8 is <>. The blanks keep the positions
        // aligned.
        static const char* const kTokens[] = {"", ">=", ">", "", "", "<=", "<", "=", "<>"};
        switch (p.op) {
            case kOpEqual:
                // An equality with an empty operand asks whether the field is blank, not whether
                // it equals ''. With a value it falls through and is written like the ordering
                // comparisons.
                if (empty) {
                    *out = Call(kFnIsBlank, field);
                    return true;
                }
                [[fallthrough]];
            case kOpGreaterEqual: case kOpGreater: case kOpLessEqual: case kOpLess:
                if (!Value(p.first, &v)) return false;
                *out = field + kTokens[p.op] + v;
                return true;
            case kOpNotEqual:
                if (empty) {
                    *out = "(" + NotWord() + " " + Call(kFnIsBlank, field) + ")";
                    return true;
                }
                if (!Value(p.first, &v)) return false;
                *out = field + "<>" + v;
                return true;
            case kOpRange:
                // Both limits must be writable. The parentheses keep the pair together under a
                // surrounding OR: a range from 10 to 20 gives (field>=10 and field<=20), with the
                // AND word of the settings.
                if (!Value(p.first, &v) || !Value(p.second, &v2)) return false;
                *out = "(" + field + ">=" + v + " " + AndWord() + " " + field + "<=" + v2 + ")";
                return true;
            case kOpBeginsWith:
                // Argument order differs by function: the plain form takes the value first and the
                // field second, while the sounds-like and like calls take the field first.
                if (!Value(p.first, &v)) return false;
                // The exact-case form: the field's first characters equal the value exactly.
                if (p.exactCase) *out = Call(kFnExact, Call(kFnLeft, field + "," + Call(kFnLength, v)) + "," + v);
                else *out = Call(kFnBeginsWith, v + "," + field);
                return true;
            case kOpSoundsLike:
                if (!Value(p.first, &v)) return false;
                *out = Call(kFnSoundsLike, field + "," + v);
                return true;
            case kOpLike:
                if (!Value(p.first, &v)) return false;
                *out = Call(kFnLike, field + "," + v);
                return true;
            case kOpIf: return Formula(p.first, out);
            default: return false;
        }
    }
};

// A single item comes back without parentheses. The list must not be empty, which the callers
// ensure by adding an item or checking first.
std::string Joined(const std::vector<std::string>& items, const std::string& word) {
    if (items.size() == 1) return items.front();
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? " " + word + " " : "") + items[i];
    return out + ")";
}

// One chain: AND groups (connector 0) inside OR groups (connector 1) inside
// cells (connector 2), each parenthesised when it has more than one member.
bool ChainText(const TextWriter& w, uint32_t first, std::string* out) {
    const uint32_t count = PartCount(w.f);
    std::vector<std::string> cells, ors, ands;
    for (uint32_t n = first; n < count; ++n) {
        const FindPart& p = *Part(w.f, n);
        std::string text;
        if (!w.Part(p, &text)) return false;
        ands.push_back(text);
        // The last part of the find closes the chain even if its connector announces another, so
        // the open groups are still flushed.
        const bool end = EndsChain(p.connector) || n + 1 == count;
        // Each connector says how its part joins the next one, so a group is closed only when a
        // weaker link follows. Parts A and B, or C, next cell D run as: A waits, B closes (A and
        // B), C closes ((A and B) or C), D ends the chain, giving (((A and B) or C) and D).
        if (p.connector == kConnectAnd && !end) continue;
        ors.push_back(Joined(ands, AndWord()));
        ands.clear();
        if (p.connector == kConnectOr && !end) continue;
        cells.push_back(Joined(ors, OrWord()));
        ors.clear();
        if (end) break;
    }
    if (cells.empty()) return false;
    *out = Joined(cells, AndWord());
    return true;
}

}  // namespace

std::string FieldNameText(uint32_t fieldId, const DocumentRecord* doc, uint32_t flags) {
    if (fieldId == kNoFieldId) return kNoFieldText;
    if (fieldId == MakeFieldId(kTableUnused, 0)) return kSampleText;
    const FieldRecord* f = FieldById(doc, fieldId);
    // A nameless field stands for the one its remapId names. The id moves along with it, so the
    // table looked up below is that of the final field. Eight hops at most, so a circular chain
    // ends.
    for (int hops = 0; f && !f->name[0] && hops < 8; ++hops) {
        fieldId = f->remapId;
        f = FieldById(doc, fieldId);
    }
    if (!f || !f->name[0]) return {};
    const uint16_t table = FieldIdTable(fieldId);
    const bool pseudo = IsPseudoTable(table);
    const TableRecord* t = pseudo ? nullptr : TableById(doc, table);
    bool qualify = false;
    if (!pseudo && !(flags & kNameNeverQualify))
        qualify = (flags & kNameAlwaysQualify) || doc->tableCount > 1 || SameNameAsPseudoField(doc, f->name);
    const bool convert = (flags & (kNameQuoteAll | kNameConvert)) != 0;
    std::string text;
    if (qualify && t) {
        // Qualifier and field name are quoted separately, so the dot stays outside the quotes:
        // "Order Lines".Price. The qualifier is not passed through the driver's conversion.
        const std::string qualifier = flags & kNameShortQualifier ? ShortQualifier(t->displayName) : t->displayName;
        text = ConvertedName(qualifier, nullptr, flags, false) + ".";
    }
    return text + ConvertedName(f->name, pseudo ? nullptr : t, flags, convert && !pseudo);
}

bool ChainsAsText(const EngineFind* f, uint32_t first, uint16_t table, bool allRequests, const DocumentRecord* doc,
                  std::string* text) {
    const TextWriter w{f, doc};
    if (!ChainText(w, first, text)) return false;
    if (!allRequests) return true;
    const int row = FindRow(f, table);
    if (row < 0) return true;
    std::vector<std::string> chains{*text};
    for (uint32_t r = 0; r < RequestCount(f); ++r) {
        const uint16_t start = RowSlot(f, static_cast<uint32_t>(row), r);
        // Part numbers decide what counts as later: the chain already written and those before it
        // are skipped, as are requests with no chain for this table.
        if (start == kNoPart || start <= first) continue;
        std::string chain;
        if (!ChainText(w, start, &chain)) return false;
        chains.push_back(chain);
    }
    *text = Joined(chains, OrWord());
    // Joined has put parentheses around several chains; at the outermost level they are not needed
    // and come off again.
    if (chains.size() > 1) *text = text->substr(1, text->size() - 2);
    return true;
}

ExpressionList* CompileConditionText(const std::string& text, const DocumentRecord* doc, uint16_t table) {
    NameContext names{doc, table, 0};
    std::vector<uint8_t> code(kFormulaRoom);
    for (;;) {
        uint32_t length = static_cast<uint32_t>(code.size());
        uint32_t position = 0;
        const int r = exprParse(text.c_str(), &length, code.data(), ResolveName, nullptr, &position, &names);
        if (r == 0) {
            // On success length holds the bytes used; the vector is cut to it because its size is
            // handed to exprAddS below.
            code.resize(length);
            break;
        }
        if (r != kExprBufferFull || code.size() > 256 * kFormulaRoom) return nullptr;
        code.resize(code.size() + kFormulaRoom);
    }
    uint32_t type = kValueBoolean, size = 2;
    if (exprType(code.data(), &type, &size) != 0) return nullptr;
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) != 0) return nullptr;
    if (exprAddS(code.data(), static_cast<uint32_t>(code.size()), type, size, 1, &list) != 0) {
        // The list exists already when adding fails, so it is deleted here; on success it passes
        // to the caller.
        exprDelS(list);
        return nullptr;
    }
    return list;
}

}  // namespace qengine::find

using namespace qengine::find;

VLMR_EXPORT ExpressionList* FndGetToken(EngineFind* find, const FindPart* first, uint16_t tableId, int oneRequest,
                                        DocumentRecord* doc) {
    if (!find || Kind(find) != kKindConditions || !doc) return nullptr;
    // Without a starting part, the chain of the first table in the first request is used, and the
    // caller's tableId is replaced by that table.
    if (!first) {
        const uint16_t table = FndGetTableId(find, 0);
        if (table == kFreeRow) return nullptr;
        first = FndGetExpr(find, 0, table);
        if (!first) return nullptr;
        tableId = table;
    }
    std::string text;
    // A oneRequest of zero adds the later requests' chains of the same table.
    if (!ChainsAsText(find, PartNumber(find, first), tableId, oneRequest == 0, doc, &text)) return nullptr;
    return CompileConditionText(text, doc, tableId);
}
