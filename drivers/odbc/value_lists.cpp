// Indexes of ODBC tables: a table has no index files of the driver's own, so
// an index is a remembered key (an expression list) that searches turn into
// ORDER BY and key conditions. GetIndexes tells which fields can be sorted
// on and which form the key.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "expr_to_sql.h"
#include "odbc_slots.h"
#include "pushdown_query.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

constexpr int kErrMemoKey = -1038;
constexpr int kErrTooManyIndexes = -1028;

// Lets each early return in Index free its list through exprDelS.
struct ListDeleter {
    void operator()(ExpressionList* l) const { exprDelS(l); }
};
using OwnedList = std::unique_ptr<ExpressionList, ListDeleter>;

// Per table the index slots; an empty slot may be reused.
std::map<const OdbcTableRecord*, std::vector<OwnedList>>& Indexes() {
    // A handle is the position in the vector plus 1, so slots are emptied in place and never
    // erased one by one; erasing would shift the handles behind them.
    static std::map<const OdbcTableRecord*, std::vector<OwnedList>> indexes;
    return indexes;
}


// Carries the table into the field walk and the finding back out, as the callback has just one
// user pointer.
struct FieldCheck {
    const OdbcTableRecord* table;
    bool longField = false;
};

// Called for the fields of a key expression. It returns 0 in every case and reports only through
// longField.
int CheckField(uint8_t* operands, void* user) {
    auto* check = static_cast<FieldCheck*>(user);
    uint32_t id = 0;
    std::memcpy(&id, operands + 1, 4);
    ExprFieldRef ref;
    // A field that resolves for expressions is accepted; only the others are tested for a long
    // type.
    if (FieldForExpression(*check->table, id, ref) == kOk) return 0;
    const uint32_t table = id >> 16;
    uint32_t index = id & 0xFFFF;
    // The high half of the id is a table number, the low half a field number. With a table number
    // the fields count from 1: 0x00010003 means index 2. With table 0 the number is used as it is.
    if (table != 0 && index > 0) --index;
    if (index < check->table->fields.size() && IsLongType(check->table->fields[index].valueType)) check->longField = true;
    return 0;
}

}  // namespace

// The list still belongs to its slot, so the pointer is good only until that index is deleted or
// the table forgotten. An unknown table, a handle out of range and an emptied slot all give null.
const ExpressionList* FindIndexList(const OdbcTableRecord* t, SlotWord handle) {
    const auto it = Indexes().find(t);
    if (it == Indexes().end() || handle <= 0 || static_cast<size_t>(handle) > it->second.size()) return nullptr;
    return it->second[handle - 1].get();
}

// The map is keyed by the record's address, so this must run before the address can serve another
// table, which would otherwise inherit the old indexes.
void ForgetTableIndexes(const OdbcTableRecord* t) { Indexes().erase(t); }

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int Index(OdbcTableRecord* t, const ExpressionList* list, int32_t* handleOut) {
    if (!t || !list || !handleOut) return kErrBadArgument;
    uint32_t id = 0, ascending = 0;
    // A key that is one plain field needs only the type check below; other keys are tried as SQL
    // later.
    const bool plainField = GetSortField(list, &id, &ascending, -1) == 0;
    if (plainField) {
        const uint32_t table = id >> 16;
        uint32_t index = id & 0xFFFF;
        if (table != 0 && index > 0) --index;
        if (index < t->fields.size() && IsLongType(t->fields[index].valueType)) return kErrMemoKey;
    }
    ExpressionList* raw = nullptr;
    if (const int r = exprExtractS(list, kAllTables, &raw, nullptr, nullptr); r != 0) return r;
    OwnedList copy(raw);
    // The SQL text is thrown away. Building it now refuses an untranslatable key here instead of
    // at the first search.
    if (!plainField) {
        std::string text;
        if (const int r = ExprToSqlForTable(*t, ListPartCode(copy.get(), 0), 32760, false, false, text); r != kOk)
            return r;
        FieldCheck check{t};
        exprFindFldS(copy.get(), CheckField, &check);
        if (check.longField) return kErrMemoKey;
    }
    std::vector<OwnedList>& slots = Indexes()[t];
    // An equal key gets the existing handle and the new copy is freed, so both callers share one
    // index.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] && exprCmpS(slots[i].get(), copy.get()) == 0) {
            *handleOut = static_cast<int32_t>(i + 1);
            return kOk;
        }
    // Fills a gap first: with handles 1 and 3 in use, the next index gets 2. The limit is tested
    // afterwards, so a full table can still reuse a gap.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) {
            slots[i] = std::move(copy);
            *handleOut = static_cast<int32_t>(i + 1);
            return kOk;
        }
    if (slots.size() >= static_cast<size_t>(kMaxIndexes)) return kErrTooManyIndexes;
    slots.push_back(std::move(copy));
    *handleOut = static_cast<int32_t>(slots.size());
    return kOk;
}

VLMR_EXPORT int DeleteIndex(OdbcTableRecord* t, SlotWord handle) {
    if (!t) return kOk;
    // Handle 0 drops every index of the table.
    if (handle == 0) {
        Indexes().erase(t);
        ReleaseSlots(t->connection, nullptr);
        return kOk;
    }
    // The handle may belong to a pushed-down query instead. That is tried first, and on success
    // the index slots stay untouched.
    if (DeletePushDown(handle)) {
        ReleaseSlots(t->connection, reinterpret_cast<void*>(handle));
        return kOk;
    }
    const auto it = Indexes().find(t);
    // Emptying the slot keeps the other handles valid. A handle that matches nothing is no error.
    if (it != Indexes().end() && handle > 0 && static_cast<size_t>(handle) <= it->second.size()) it->second[handle - 1].reset();
    ReleaseSlots(t->connection, reinterpret_cast<void*>(handle));
    return kOk;
}

// The map is both request and answer: its first four bytes hold the request on entry, so it needs
// at least four bytes even for a table with fewer fields. A request of -2 asks for the key fields,
// any other for the sortable ones, marked 2.
VLMR_EXPORT int GetIndexes(OdbcTableRecord* t, uint8_t* map) {
    if (!t || !map) return kErrBadArgument;
    int32_t first = 0;
    std::memcpy(&first, map, 4);
    const size_t n = t->fields.size();
    if (first != -2) {
        for (size_t i = 0; i < n; ++i) map[i] = IsLongType(t->fields[i].valueType) ? 0 : 2;
        return kOk;
    }
    // The request has been read by now; this overwrites it.
    std::memset(map, 0, n);
    const bool exact = t->connection->identifierCase == SQL_IC_SENSITIVE;
    bool any = false;
    for (const KeyColumnRecord& k : t->keys)
        for (size_t i = 0; i < n; ++i) {
            // The time half of a pair is never marked as a key field.
            if (IsPairTime(t->fields.data(), n, i)) continue;
            const bool same = exact ? std::strcmp(t->fields[i].name, k.columnName) == 0
                                    : EqualNoCase(t->fields[i].name, k.columnName);
            if (same) {
                map[i] = 1;
                any = true;
            }
        }
    // Without a matching key column, all fields that are not long form the key together: number,
    // text and memo give 1, 1, 0.
    if (!any)
        for (size_t i = 0; i < n; ++i) map[i] = IsLongType(t->fields[i].valueType) ? 0 : 1;
    return kOk;
}
