// Column references resolved against the one table of a statement, the
// result fields described, their names made unique, the order resolved.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "document_records.h"
#include "sql_list.h"
#include "sql_result.h"
#include "vlmrexpr.h"

namespace qengine::sql {
namespace {

// Upper bound, in characters, for names taken from item text and for names rewritten to be unique.
constexpr size_t kMaxColumnName = 32;
constexpr int kUnknownColumn = -2004;

// Travels through exprFindFld's untyped user pointer, so ResolveOne can reach both the parse's
// column nodes and the source fields.
struct ResolveWalk {
    SqlParse* parse;
    ResultState* state;
};

// Rewrites one field operation's operand in place: byte 0 becomes the value type, bytes 1 to 4
// turn from a column node reference into a field id, bytes 5 and 6 become the length. On an error
// the operand stays as it was.
int ResolveOne(uint8_t* operands, void* user) {
    auto* w = static_cast<ResolveWalk*>(user);
    uint32_t operand;
    std::memcpy(&operand, operands + 1, 4);
    const ColumnNode* node = w->parse->ColumnOf(operand);
    // All-columns and ORDER BY position nodes have no single field to stand for, so inside an
    // expression they are refused.
    if (!node || node->kind != kColumnSingle) return kSyntaxError;
    // A qualifier is only checked here; the name is then looked up in the one source whichever
    // table it named. The special table numbers lie beyond the list and fail the size test.
    if (node->table != kNoQualifierTable) {
        const auto& tables = w->parse->tables();
        if (node->table >= tables.size() || tables[node->table].kind != kTableNamed) return kSyntaxError;
    }
    const auto& fields = w->state->sourceFields;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (strcasecmp(fields[i].name, node->name.c_str()) != 0) continue;
        // Field ids count from 1: the source's first field, i = 0, gets index 1 of table 1.
        const uint32_t id = MakeFieldId(1, static_cast<uint16_t>(i + 1));
        const uint16_t length = static_cast<uint16_t>(XFieldSize(&fields[i]));
        operands[0] = static_cast<uint8_t>(fields[i].valueType);
        std::memcpy(operands + 1, &id, 4);
        std::memcpy(operands + 5, &length, 2);
        return 0;
    }
    return kUnknownColumn;
}

// The column node of code that is one unresolved field reference, or null.
const ColumnNode* OnlyColumn(const SqlParse& parse, const std::vector<uint8_t>& code) {
    // Ten bytes are the case operation, the field operation with its 7 operand bytes, and the end
    // operation; the u32 operand therefore starts at offset 3.
    if (code.size() != 10 || code[1] != kOpField) return nullptr;
    uint32_t operand;
    std::memcpy(&operand, code.data() + 3, 4);
    return parse.ColumnOf(operand);
}

// Builds the same ten-byte layout that OnlyColumn recognises, but already resolved.
std::vector<uint8_t> FieldCode(const FieldDescriptor& f, uint16_t index0) {
    std::vector<uint8_t> code{kOpCaseInsensitive, kOpField, static_cast<uint8_t>(f.valueType)};
    const uint32_t id = MakeFieldId(1, static_cast<uint16_t>(index0 + 1));
    const uint16_t length = static_cast<uint16_t>(XFieldSize(&f));
    uint8_t b[6];
    std::memcpy(b, &id, 4);
    std::memcpy(b + 4, &length, 2);
    code.insert(code.end(), b, b + 6);
    code.push_back(0);
    return code;
}

// The item's text with each run of blanks written as one blank, at most 32 characters.
std::string ItemName(std::string_view text) {
    std::string name;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        // A blank is written only once another character follows, which drops leading and trailing
        // runs: "  a  +  b " becomes "a + b".
        if (blank && !name.empty()) name.push_back(' ');
        blank = false;
        name.push_back(c);
    }
    // The cut can fall just after a blank, so trailing blanks are trimmed again afterwards.
    if (name.size() > kMaxColumnName) name.resize(kMaxColumnName);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

int CaseOf(uint32_t, uint32_t* caseSensitive, void* user) {
    *caseSensitive = static_cast<uint32_t>(*static_cast<int*>(user));
    return 0;
}

}  // namespace

// Run this once per code: a second pass would take the field ids written by the first for column
// node references. A failure may leave the code partly resolved.
int ResolveColumns(SqlParse& parse, ResultState& state, uint8_t* code) {
    ResolveWalk w{&parse, &state};
    const int r = exprFindFld(code, ResolveOne, &w);
    if (r != 0) return r;
    exprSetCase(code, CaseOf, &state.caseSensitive);
    return 0;
}

// Keeps state.fields, state.plainField and state.code in step, one entry in each per result
// column. ResolveOrder relies on them, so this must run before it.
int BuildResultFields(SqlParse& parse, ResultState& state, const ExpressionList* select) {
    const uint32_t parts = ListPartCount(select);
    const auto& texts = parse.selectTexts();
    auto addPlain = [&](uint16_t index0) {
        FieldDescriptor d = state.sourceFields[index0];
        d.driverWord2 = index0;
        state.fields.push_back(d);
        state.plainField.push_back(index0);
        // A plain field gets code as well, because ResolveOrder copies it when ORDER BY gives the
        // column's position.
        state.code.push_back(FieldCode(state.sourceFields[index0], index0));
    };
    for (uint32_t i = 0; i < parts; ++i) {
        std::vector<uint8_t> code = ListPartCode(select, i);
        const ColumnNode* node = OnlyColumn(parse, code);
        // Must come before ResolveColumns, which refuses an all-columns node.
        if (node && node->kind == kColumnAll) {
            for (size_t t = 0; t < parse.tables().size(); ++t)
                if (node->table == kEveryTable || node->table == t) {
                    if (parse.tables()[t].kind != kTableNamed) return kSyntaxError;
                    for (size_t f = 0; f < state.sourceFields.size(); ++f) addPlain(static_cast<uint16_t>(f));
                }
            continue;
        }
        if (int r = ResolveColumns(parse, state, code.data()); r != 0) return r;
        uint32_t fieldId = 0;
        // An item that is just one source field becomes a plain column, which lets CopyBack write
        // its changes to the source.
        if (GetExprField(code.data(), &fieldId) == 0 && FieldIdTable(fieldId) == 1) {
            addPlain(static_cast<uint16_t>(FieldIdIndex(fieldId) - 1));
            continue;
        }
        uint32_t type = 0, length = 0;
        if (int r = exprType(code.data(), &type, &length); r != 0) return r;
        FieldDescriptor d{};
        d.valueType = type;
        // Text is declared one shorter than the expression's length: 11 gives 10, and 0 stays 0
        // instead of wrapping round.
        d.declaredLength = type == kValueText ? (length > 0 ? length - 1 : 0) : length;
        d.decimals = type == kValueNumber ? 255 : 0;
        d.flags = 1;
        // Texts are indexed by select item, not by result column, since an all-columns item adds
        // several columns.
        const std::string name = i < texts.size() ? ItemName(parse.text().substr(texts[i].start, texts[i].end - texts[i].start))
                                                  : std::string();
        std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
        state.fields.push_back(d);
        state.plainField.push_back(-1);
        state.code.push_back(std::move(code));
    }
    MakeColumnNamesUnique(state.fields);
    return 0;
}

// The earliest holder keeps its name. Three columns called "name" become "name", "na_2" and
// "na_3".
void MakeColumnNamesUnique(std::vector<FieldDescriptor>& fields) {
    auto taken = [&](const char* name) {
        for (const FieldDescriptor& f : fields)
            if (strcasecmp(f.name, name) == 0) return true;
        return false;
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned n = 1;
        for (size_t j = i + 1; j < fields.size(); ++j) {
            if (strcasecmp(fields[i].name, fields[j].name) != 0) continue;
            char suffix[16];
            std::string candidate;
            do {
                std::snprintf(suffix, sizeof suffix, "_%u", ++n);
                const std::string base = fields[j].name;
                const size_t s = std::strlen(suffix);
                // A name shorter than the suffix is replaced by it entirely: a second "a" becomes
                // "_2".
                candidate = base.size() >= s ? base.substr(0, base.size() - s) + suffix : std::string(suffix);
                // Cuts from the front so that the distinguishing suffix survives.
                if (candidate.size() > kMaxColumnName) candidate = candidate.substr(candidate.size() - kMaxColumnName);
            } while (taken(candidate.c_str()));
            std::snprintf(fields[j].name, sizeof fields[j].name, "%s", candidate.c_str());
        }
    }
}

// Works on copies and a new list, so *order is replaced only after every part has succeeded; on
// failure the caller still has the old list.
int ResolveOrder(SqlParse& parse, ResultState& state, ExpressionList** order) {
    ExpressionList* built = nullptr;
    if (exprCreateS(&built) != 0) return kEngineOutOfMemory;
    ListGuard guard(built);
    const uint32_t parts = ListPartCount(*order);
    for (uint32_t i = 0; i < parts; ++i) {
        std::vector<uint8_t> code = ListPartCode(*order, i);
        const uint32_t ascending = ListPartAscending(*order, i);
        uint32_t type = 0, length = 0;
        const ColumnNode* node = OnlyColumn(parse, code);
        if (node && node->kind == kColumnNumber) {
            const int32_t n = node->number;
            // Positions count result columns from 1, after all-columns items are expanded: with
            // three source fields, "*, x" makes x position 4.
            if (n < 1 || static_cast<size_t>(n) > state.fields.size()) return -4103;
            const uint32_t t = state.fields[n - 1].valueType;
            if (t == kValueMemo || t == kValuePicture) return -1038;
            // This code was resolved by BuildResultFields, so it must skip ResolveColumns.
            code = state.code[n - 1];
        } else if (int r = ResolveColumns(parse, state, code.data()); r != 0) {
            return r;
        }
        // Type and length are asked for only now, because resolving fills them into the field
        // operands.
        if (int r = exprType(code.data(), &type, &length); r != 0) return r;
        if (int r = exprAddS(code.data(), static_cast<uint32_t>(code.size()), type, length, ascending, &guard.list); r != 0)
            return r;
    }
    exprDelS(*order);
    *order = guard.Release();
    return 0;
}

}  // namespace qengine::sql
