// Push-down queries and the Ext slots that describe them piece by piece.
// Every condition, join and summary is translated into SQL when it is added,
// so a formula the data source cannot take fails the slot at once and the
// engine does that work itself.
#include "pushdown_query.h"

#include <cstring>
#include <map>
#include <memory>

#include "expr_to_sql.h"
#include "odbc_slots.h"
#include "search_queries.h"
#include "table_handles.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// Keeps the engine's push-down queries in one process-wide map and fills them through the Ext
// slots. ExtCreate registers a query and hands out its number; the other slots look that number up
// and append translated SQL conditions, joins, groupings and summaries. Text is translated before
// it is stored, so a refused expression adds nothing to the query. The map owns the queries, which
// hold raw table pointers, so ForgetTableSearches has to run before a table record is freed.
std::map<uint32_t, std::unique_ptr<PushDownQuery>>& Queries() {
    static std::map<uint32_t, std::unique_ptr<PushDownQuery>> queries;
    return queries;
}
uint32_t g_nextHandle = kFirstPushDownHandle;

constexpr size_t kTranslationRoom = 32760;

// The upper 16 bits of a field id are the table number: 0x7FFE0003 gives 0x7FFE, a pseudo table,
// while 0x00010003 gives 1, an ordinary one.
bool IsPseudoTable(uint32_t fieldId) {
    const uint32_t t = fieldId >> 16;
    return t == 0x7FFD || t == 0x7FFE || t == 0x7FFF || t == 0xAAAA;
}

// Translates one list part for table `t`; fields of other tables are
// resolved through the engine's question when the query has one.
int TranslatePart(const PushDownQuery* q, OdbcTableRecord& t, const uint8_t* code, bool condition,
                  std::string& out) {
    // Without a callback there is nobody to ask about other tables, so the fields are resolved
    // against t alone.
    if (!q || !q->callback) return ExprToSqlForTable(t, code, kTranslationRoom, condition, true, out);
    const SqlDialect d = DialectOf(*t.connection);
    const ExprFieldResolver resolve = [&](uint32_t id, ExprFieldRef& ref) -> int {
        // Pseudo tables are refused before the callback, which has no table to give for them.
        if (IsPseudoTable(id)) return kErrNotTranslatable;
        TableHandle* owner = nullptr;
        uint32_t field = 0;
        if (const int r = q->callback(id, &owner, &field, q->context); r != 0) return r;
        auto* table = reinterpret_cast<OdbcTableRecord*>(owner);
        // The engine's pointer is checked against the open tables before its members are read. The
        // table must share t's connection, since one statement cannot reach across two.
        if (!table || !IsOpenTable(table) || table->connection != t.connection || field >= table->fields.size())
            return kErrNotTranslatable;
        const uint32_t type = table->fields[field].valueType;
        if (type == kValueMemo || type == kValuePicture) return kErrNotTranslatable;
        // The reference carries the alias of the field's own table, not that of t, so equal column
        // names in joined tables stay distinct.
        ref = FieldRefOf(*table, field, &table->alias);
        return kOk;
    };
    std::string text;
    const int r = ExprToSql(d, code, kTranslationRoom, condition, t.alias, resolve, text);
    // On failure out keeps its old value; only a complete translation is converted to the source's
    // text.
    if (r == kOk) out = ToSourceText(*t.connection, text);
    return r;
}

bool JoinsTable(const PushDownQuery& q, const OdbcTableRecord* t) {
    for (const PushDownJoin& j : q.joins)
        if (j.table == t) return true;
    return false;
}

// A table counts as used when it is the owner, a joined table or the source of an output column.
bool Uses(const PushDownQuery& q, const OdbcTableRecord* t) {
    if (q.owner == t || JoinsTable(q, t)) return true;
    for (const PushDownOutput& o : q.outputs)
        if (o.table == t) return true;
    return false;
}

}  // namespace

uint32_t ListPartCount(const ExpressionList* list) {
    uint32_t n = 0;
    // Copying the bytes avoids any alignment demand on the engine's list memory.
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(list) + kListCountOffset, 4);
    return n;
}

// Nothing is bounds-checked here, so callers keep part below ListPartCount. For part 2, word 4 the
// read starts at kListPartsOffset + 2 * kListPartSize + 16.
uint32_t ListPartWord(const ExpressionList* list, uint32_t part, uint32_t word) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(list) + kListPartsOffset + part * kListPartSize + 4 * word, 4);
    return v;
}

// Word 0 of a part is the code's byte offset from the start of the whole list, not from the part.
const uint8_t* ListPartCode(const ExpressionList* list, uint32_t part) {
    return reinterpret_cast<const uint8_t*>(list) + ListPartWord(list, part, 0);
}

PushDownQuery* FindPushDown(SlotWord handle) {
    // The range is tested before the cast, otherwise 0x100010000 would be cut to 0x10000 and could
    // find somebody else's query.
    if (handle < kFirstPushDownHandle || handle > UINT32_MAX) return nullptr;
    const auto it = Queries().find(static_cast<uint32_t>(handle));
    return it == Queries().end() ? nullptr : it->second.get();
}

bool IsPushDownHandle(SlotWord handle) { return FindPushDown(handle) != nullptr; }

// Erasing destroys the query, so pointers obtained earlier from FindPushDown for this handle must
// not be used afterwards.
bool DeletePushDown(SlotWord handle) {
    if (!FindPushDown(handle)) return false;
    Queries().erase(static_cast<uint32_t>(handle));
    return true;
}

void ForgetTableSearches(const OdbcTableRecord* t) {
    for (auto it = Queries().begin(); it != Queries().end();) {
        // A query goes entirely even if the table was merely joined to it. erase returns the
        // following entry, which keeps the loop's iterator valid.
        if (Uses(*it->second, t)) it = Queries().erase(it);
        else ++it;
    }
    ForgetTableIndexes(t);
    ForgetPrintMode(t);
}

}  // namespace lqodbc

using namespace lqodbc;

// The query is built privately and enters the map only after every output has been accepted. An
// early return therefore frees it and leaves holder unwritten. A null list is allowed and gives a
// query without outputs.
VLMR_EXPORT int ExtCreate(OdbcTableRecord* t, const ExpressionList* list, int32_t* holder,
                          EngineFieldFn callback, void* context) {
    if (!t || !holder) return kErrBadArgument;
    std::unique_ptr<PushDownQuery> q;
    try {
        q = std::make_unique<PushDownQuery>();
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    q->owner = t;
    q->callback = callback;
    q->context = context;
    const uint32_t parts = list ? ListPartCount(list) : 0;
    for (uint32_t i = 0; i < parts; ++i) {
        uint32_t id = 0;
        // An output has to be a single real field; a part from which no field id can be read is
        // refused.
        if (GetExprField(ListPartCode(list, i), &id) != 0 || IsPseudoTable(id)) return kErrNotSupported;
        PushDownOutput out;
        out.ascending = ListPartWord(list, i, 4);
        if (callback) {
            TableHandle* owner = nullptr;
            // A nonzero answer from the engine's callback is returned unchanged rather than turned
            // into a driver error.
            if (const int r = callback(id, &owner, &out.field, context); r != 0) return r;
            out.table = reinterpret_cast<OdbcTableRecord*>(owner);
            if (!out.table || !IsOpenTable(out.table)) return kErrNotSupported;
        } else {
            ExprFieldRef ref;
            if (FieldForExpression(*t, id, ref) != kOk) return kErrNotSupported;
            out.table = t;
            out.field = static_cast<uint32_t>(ref.index);
        }
        if (out.field >= out.table->fields.size()) return kErrNotSupported;
        // Records that at least one output lies outside the owner table.
        if (out.table != t) q->otherTableOutputs = true;
        q->outputs.push_back(out);
    }
    const uint32_t handle = g_nextHandle++;
    // After 0xFFFFFFFF the counter wraps to 0 and restarts at 0x10000, because FindPushDown
    // rejects anything lower.
    if (g_nextHandle == 0) g_nextHandle = kFirstPushDownHandle;
    Queries()[handle] = std::move(q);
    *holder = static_cast<int32_t>(handle);
    return kOk;
}

// Adding A, B, a null list and then C stores "A", "B", "", "C": two groups, the first with A and
// B, the second with C. A failed translation stores nothing.
VLMR_EXPORT int ExtAddExpr(OdbcTableRecord* t, SlotWord holder, const ExpressionList* list) {
    PushDownQuery* q = FindPushDown(holder);
    if (!t || !q) return kErrBadArgument;
    if (!list) {
        q->conditions.emplace_back();  // the next conditions form a group of their own (OR)
        return kOk;
    }
    if (ListPartCount(list) != 1) return kErrBadArgument;
    std::string text;
    if (const int r = TranslatePart(q, *t, ListPartCode(list, 0), true, text); r != kOk) return r;
    q->conditions.push_back(std::move(text));
    return kOk;
}

VLMR_EXPORT int ExtAddJoin(SlotWord, SlotWord holder, OdbcTableRecord* first, const ExpressionList* firstList,
                           OdbcTableRecord* second, const ExpressionList* secondList) {
    PushDownQuery* q = FindPushDown(holder);
    if (!q || !first || !second || !firstList || !secondList) return kErrBadArgument;
    // Only tables of this driver on one connection can be joined at the source.
    if (!IsOpenTable(first) || !IsOpenTable(second) || first->connection != second->connection)
        return kErrBadArgument;
    const uint32_t parts = ListPartCount(firstList);
    // The two lists are paired by position, so they must have the same length.
    if (parts != ListPartCount(secondList)) return kErrBadArgument;
    // Joining a table a second time reports success and keeps the first join's text.
    if (JoinsTable(*q, second)) return kOk;
    std::string text;
    for (uint32_t i = 0; i < parts; ++i) {
        std::string a, b;
        // Each side is translated against its own table as a value, not as a condition. Two pairs
        // produce a1=b1 AND a2=b2.
        if (const int r = ExprToSqlForTable(*first, ListPartCode(firstList, i), kTranslationRoom, false, true, a);
            r != kOk)
            return r;
        if (const int r = ExprToSqlForTable(*second, ListPartCode(secondList, i), kTranslationRoom, false, true, b);
            r != kOk)
            return r;
        if (!text.empty()) text += " AND ";
        text += a + "=" + b;
    }
    q->joins.push_back({second, text});
    return kOk;
}

// Answers 1 or 0, not an error code; null or closed tables give 0.
VLMR_EXPORT int ExtJoinTrue(OdbcTableRecord* first, OdbcTableRecord* second) {
    if (!first || !second || !IsOpenTable(first) || !IsOpenTable(second)) return 0;
    return first->connection == second->connection ? 1 : 0;
}

VLMR_EXPORT int ExtCombine(SlotWord, SlotWord target, SlotWord source) {
    PushDownQuery* to = FindPushDown(target);
    const PushDownQuery* from = FindPushDown(source);
    if (!to || !from) return kErrBadArgument;
    // Inserting a vector's own range into itself is undefined, as growth may invalidate the
    // iterators, so combining a query with itself ends here.
    if (to == from) return kOk;
    to->conditions.insert(to->conditions.end(), from->conditions.begin(), from->conditions.end());
    to->joins.insert(to->joins.end(), from->joins.begin(), from->joins.end());
    return kOk;
}

VLMR_EXPORT int ExtAddGroupBy(SlotWord, SlotWord holder, const ExpressionList* list, EngineFieldFn callback,
                              void* context) {
    PushDownQuery* q = FindPushDown(holder);
    if (!q || !list) return kErrBadArgument;
    // Fields gather here first, so a refusal halfway through the list leaves the query's grouping
    // as it was.
    std::vector<uint32_t> added;
    for (uint32_t i = 0; i < ListPartCount(list); ++i) {
        uint32_t id = 0;
        if (GetExprField(ListPartCode(list, i), &id) != 0 || IsPseudoTable(id)) return kErrNotSupported;
        uint32_t field = 0;
        if (callback) {
            TableHandle* owner = nullptr;
            if (const int r = callback(id, &owner, &field, context); r != 0) return r;
            // Grouping works on the owner's fields only, since groupBy stores bare indexes with no
            // table beside them.
            if (reinterpret_cast<OdbcTableRecord*>(owner) != q->owner) return kErrNotSupported;
        } else {
            ExprFieldRef ref;
            if (FieldForExpression(*q->owner, id, ref) != kOk) return kErrNotSupported;
            field = static_cast<uint32_t>(ref.index);
        }
        if (field >= q->owner->fields.size()) return kErrNotSupported;
        added.push_back(field);
    }
    q->groupBy.insert(q->groupBy.end(), added.begin(), added.end());
    return kOk;
}

VLMR_EXPORT int ExtAddSummary(OdbcTableRecord* t, SlotWord holder, const ExpressionList* list, SlotWord, SlotWord) {
    PushDownQuery* q = FindPushDown(holder);
    if (!t || !q || !list) return kErrBadArgument;
    std::vector<std::string> added;
    std::vector<std::pair<uint32_t, uint32_t>> types;
    for (uint32_t i = 0; i < ListPartCount(list); ++i) {
        types.emplace_back(ListPartWord(list, i, 1), ListPartWord(list, i, 2));
        std::string text;
        // The summary functions count as conditions here.
        if (const int r = TranslatePart(q, *t, ListPartCode(list, i), true, text); r != kOk) return r;
        added.push_back(std::move(text));
    }
    // Both vectors grow by the same number of entries, and only after all parts are translated, so
    // summaries[i] and summaryTypes[i] keep describing the same summary.
    q->summaries.insert(q->summaries.end(), added.begin(), added.end());
    q->summaryTypes.insert(q->summaryTypes.end(), types.begin(), types.end());
    return kOk;
}
