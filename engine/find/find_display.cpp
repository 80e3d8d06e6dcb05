// FndDisplay: the conditions of one field of one request back into text.
#include <cstring>
#include <string>

#include "find/find_block.h"
#include "find/find_document.h"
#include "find/find_tokens.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr size_t kPartRoom = 1024;
constexpr size_t kTextRoom = 16384;
constexpr uint32_t kSegmentZeroFill = 0x40;

// An empty token counts as absent. std::string::find would report it in every text, and every
// value would end up in quotes.
bool Contains(const std::string& s, const std::string& token) {
    return !token.empty() && s.find(token) != std::string::npos;
}

bool StartsWith(const std::string& s, const std::string& token) {
    return !token.empty() && s.size() >= token.size() && s.compare(0, token.size(), token) == 0;
}

// Called by exprDisplay for each field in a formula. On entry `size` is the room left; it is
// lowered by the characters without the NUL, so that the next piece can overwrite the NUL. Net
// Sales is written in double quotes because of its space and lowers `size` by 11.
int WriteFieldName(uint32_t fieldId, uint32_t* size, char* buffer, void* user) {
    const FieldRecord* f = FieldById(static_cast<const DocumentRecord*>(user), fieldId);
    if (!f) return -2;
    std::string name = f->name;
    if (name.find_first_of(" +-*/&=<>(),;:\"'") != std::string::npos) name = "\"" + name + "\"";
    if (name.size() + 1 > *size) return kExprBufferFull;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size -= static_cast<uint32_t>(name.size());
    return 0;
}

struct Writer {
    const FindTokenTable& tokens;
    const EngineFind* find;
    const DocumentRecord* doc;
    uint32_t fieldType;

    // Tells whether a text written bare would be read as search syntax. The two flags say whether
    // the stretch touches the start or the end of the whole value, because an edge space, the
    // exact-case token and the operators matter only there.
    bool NeedsQuotes(const std::string& v, bool firstStretch, bool lastStretch) const {
        if (v.empty()) return false;
        if (firstStretch && (v.front() == ' ' || StartsWith(v, tokens.exactCase))) return true;
        if (lastStretch && v.back() == ' ') return true;
        if (firstStretch)
            for (const FindOperator& op : tokens.operators)
                if (!op.text.empty() && v.size() >= op.text.size() &&
                    lstrcmpiA(v.substr(0, op.text.size()).c_str(), op.text.c_str()) == 0)
                    return true;
        return v.find('\'') != std::string::npos || v.find(tokens.listSeparator) != std::string::npos ||
               Contains(v, tokens.andToken) || Contains(v, tokens.rangeTwo) || Contains(v, tokens.rangeThree) ||
               v.find(tokens.wildcardRun) != std::string::npos || v.find(tokens.wildcardOne) != std::string::npos;
    }

    // Doubles each apostrophe inside the quotes: don't becomes 'don''t'. A lone apostrophe is
    // written as just two of them.
    static std::string Quoted(const std::string& v) {
        if (v == "'") return "''";
        std::string q = "'";
        for (char c : v) {
            q.push_back(c);
            if (c == '\'') q.push_back('\'');
        }
        return q + "'";
    }

    std::string Text(const std::string& v, bool first = true, bool last = true) const {
        return NeedsQuotes(v, first, last) ? Quoted(v) : v;
    }

    // Splits the text at the wildcards and quotes only the stretches between them, since a quoted
    // wildcard would become an ordinary character. With * as the run wildcard, a'b*c comes out as
    // 'a''b'*c.
    std::string Pattern(const std::string& v) const {
        std::string out, stretch;
        bool first = true;
        // The added NUL closes the last stretch through the same branch as a wildcard, but is not
        // written itself.
        for (char c : v + '\0') {
            if (c == tokens.wildcardRun || c == tokens.wildcardOne || c == '\0') {
                out += first ? Text(stretch, true, c == '\0') : Text(stretch, false, c == '\0');
                if (c) out.push_back(c);
                stretch.clear();
                first = false;
            } else {
                stretch.push_back(c);
            }
        }
        return out;
    }

    // Any failure of exprDisplay gives an empty string, so the condition then shows its operator
    // alone.
    std::string Formula(const FindOperand& o) const {
        char buffer[kPartRoom];
        uint32_t size = sizeof buffer;
        if (exprDisplay(FormulaCodeOf(find, o), &size, buffer, WriteFieldName, const_cast<DocumentRecord*>(doc)) != 0)
            return {};
        return buffer;
    }

    // An empty operand and a failed conversion both give an empty string. Only text and memo
    // values go through the quoting rules.
    std::string Value(const FindOperand& o) const {
        if (o.empty == kOperandEmpty) return {};
        char buffer[300] = {};
        int error = 0;
        switch (o.type) {
            case kValueNumber: return doubletoa(OperandNumber(o), 32, buffer) ? buffer : "";
            case kValueDate: return datetoa(OperandWord(o), sizeof buffer, buffer, &error, 0) && !error ? buffer : "";
            case kValueTime: return timetoa(OperandWord(o), sizeof buffer, 3, buffer, &error) && !error ? buffer : "";
            case kValueBoolean: {
                int16_t b;
                std::memcpy(&b, o.value, 2);
                return booltoa(b, buffer, sizeof buffer) ? buffer : "";
            }
            case kValueText:
            case kValueMemo: return Text(OperandText(find, o));
            case kOperandFormula: return tokens.formula + Formula(o);
            default: return {};
        }
    }

    std::string PartText(const FindPart& p) const {
        std::string s = p.exactCase ? tokens.exactCase : "";
        switch (p.op) {
            case kOpGreaterEqual: case kOpGreater: case kOpLessEqual: case kOpLess: case kOpNotEqual:
                s += tokens.OperatorText(p.op) + " " + Value(p.first);
                break;
            case kOpEqual:
                // An empty operand leaves just the equal operator. On text and memo fields the
                // operator must be written, because a bare value is how a begins-with condition is
                // shown; on other types the bare value stands for equality.
                if (p.first.empty == kOperandEmpty) s += tokens.OperatorText(kOpEqual);
                else if (fieldType == kValueText || fieldType == kValueMemo)
                    s += tokens.OperatorText(kOpEqual) + " " + Value(p.first);
                else s += Value(p.first);
                break;
            case kOpBeginsWith: s += Value(p.first); break;
            case kOpRange: s += Value(p.first) + tokens.rangeThree + Value(p.second); break;
            case kOpSoundsLike: s += tokens.OperatorText(kOpSoundsLike) + Value(p.first); break;
            case kOpIf: s += tokens.OperatorText(kOpIf) + Formula(p.first); break;
            // Uses the raw stored text, because Value would put the whole pattern in quotes as
            // soon as it saw a wildcard.
            case kOpLike: s += Pattern(OperandText(find, p.first)); break;
            default: break;
        }
        if (s.size() > kPartRoom) s.resize(kPartRoom);
        return s;
    }
};

}  // namespace
}  // namespace qengine::find

using namespace qengine::find;

// Returns 0 with a null `text` when the request has no conditions on the field. Otherwise the text
// is allocated from the document's segment.
VLMR_EXPORT int FndDisplay(EngineFind* find, uint32_t request, uint16_t fieldIndex, uint16_t tableId, char** text,
                           DocumentRecord* doc) {
    if (!find || Kind(find) != kKindConditions) return kExprNotSupported;
    const FindTokenTable* tokens = FindTokens();
    if (!tokens) return kExprOutOfMemory;
    *text = nullptr;
    const FindPart* first = FndGetExpr(find, request, tableId);
    if (!first) return 0;
    const FieldRecord* field = FieldOf(doc, tableId, fieldIndex);
    Writer w{*tokens, find, doc, field ? (field->dataType & 0xFFFF) : kValueText};
    std::string out;
    const FindPart* previous = nullptr;
    // The chain holds the conditions of all fields this request has in the table, so parts of
    // other fields are passed over until the chain ends.
    for (uint32_t n = PartNumber(find, first); n < PartCount(find); ++n) {
        const FindPart* p = Part(find, n);
        if (p->fieldIndex == fieldIndex && p->tableId == tableId) {
            if (previous) {
                // The separator comes from the last part shown, not from the one just before in
                // the chain. After other connectors, such as kConnectNextCell, nothing is put
                // between.
                if (previous->connector == kConnectAnd) out += " " + tokens->andToken + " ";
                else if (previous->connector == kConnectOr) out += std::string(1, tokens->listSeparator) + " ";
            }
            const std::string part = w.PartText(*p);
            // Stops at a whole condition before the text reaches 16384 characters.
            if (out.size() + part.size() >= kTextRoom) break;
            out += part;
            previous = p;
        }
        if (EndsChain(p->connector)) break;
    }
    if (out.empty()) return 0;
    auto* copy = static_cast<char*>(SubAlloc(kSegmentZeroFill, static_cast<uint32_t>(out.size() + 1), doc->segment));
    if (!copy) return -1;
    std::memcpy(copy, out.c_str(), out.size() + 1);
    *text = copy;
    return 0;
}
