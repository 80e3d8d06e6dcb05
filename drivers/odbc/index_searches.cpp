// Index rows at the data source: the distinct values or the groups of a
// push-down query (SeqSearchIdx, SeqMoreIdx) and the distinct values of one
// field (List, ListNext), fetched in batches of flagged values.
#include <cstring>
#include <map>

#include "field_mapping.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "record_rows.h"
#include "search_queries.h"
#include "sql_names.h"
#include "table_handles.h"
#include "value_conversion.h"

namespace lqodbc {
namespace {

// Marks the slots that StartList opens. ListNext searches with the same mark, so it does not pick
// up a cursor of another kind on the same table.
constexpr int32_t kListMode = 8;

// One result column, with the two sizes it has: binding.size is the room ODBC writes to in the
// slot's row buffer, size is what the engine gets in the delivered row. PutBatchValue goes from
// the first to the second.
struct BatchColumn {
    FieldDescriptor desc{};
    ResultBinding binding;
    uint32_t offset = 0;  // in the slot's row buffer
    uint32_t size = 0;    // value bytes in a delivered row
};

// How the rows of a cursor are delivered: a prefix of zeros (the record-id
// area of grouped rows), then per column a flag byte and the value.
struct BatchLayout {
    // The slot's cursor id at the time the layout was stored. CursorOf and ListNext compare it
    // with the slot's present id.
    int32_t cursorId = 0;
    uint32_t prefix = 0;
    std::vector<BatchColumn> columns;
    // Grouped rows of a table with one key column: each group's smallest
    // record id, bound in front of the columns, fills the prefix.
    const OdbcTableRecord* keyTable = nullptr;
    // ODBC writes to this buffer and to keyIndicators by address on each fetch, so neither may be
    // resized while the cursor is open.
    std::vector<uint8_t> keyArea;
    std::vector<SQLLEN> keyIndicators;
    // The extra byte per column is its flag: a prefix of 4 with columns of 8 and 21 bytes makes 4
    // + 9 + 22 = 35. FetchBatch steps through the caller's buffer by this size, so it must match
    // what PutBatchValue writes.
    uint32_t RowSize() const {
        uint32_t n = prefix;
        for (const BatchColumn& c : columns) n += 1 + c.size;
        return n;
    }
};

// The layouts live beside the slots, keyed by slot address. A slot can be used again for another
// cursor, so finding an entry is not enough: its cursorId has to match the slot's as well.
// References into a std::map stay valid while other entries come and go, which lets FetchBatch
// work on an entry directly.
std::map<const OdbcStatementSlot*, BatchLayout>& Layouts() {
    static std::map<const OdbcStatementSlot*, BatchLayout> layouts;
    return layouts;
}

// A size of 0 means the engine's own size for the field.
BatchColumn ColumnFor(const FieldDescriptor& f, uint32_t size, const SourceTypes& types) {
    BatchColumn c;
    c.desc = f;
    c.binding = ResultBindingOf(&c.desc, 1, 0, types);
    c.size = size ? size : XFieldSize(&c.desc);
    return c;
}

// Gives each column its place in the row buffer and binds it there. Both buffers get their full
// size before the first SQLBindCol, because ODBC keeps the addresses and a later growth would
// leave them dangling.
int BindBatch(OdbcStatementSlot* slot, BatchLayout& layout) {
    size_t size = 0;
    for (BatchColumn& c : layout.columns) {
        c.offset = static_cast<uint32_t>(size);
        // Moves on to the next multiple of 8 that is greater than the end of the value, so that
        // each value starts aligned and at least one byte follows it: from offset 0, a size of 5
        // leads to 8, and a size of 8 leads to 16.
        size += (c.binding.size + 8) & ~size_t{7};
    }
    try {
        slot->rowBuffer.assign(size + 8, 0);
        slot->indicators.assign(layout.columns.size(), SQL_NULL_DATA);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    SQLUSMALLINT first = 1;
    if (layout.keyTable) {
        layout.keyArea.assign(layout.keyTable->head.recordIdSize, 0);
        layout.keyIndicators.assign(layout.keyTable->keys.size(), SQL_NULL_DATA);
        if (const int r = BindKeyResultColumns(*layout.keyTable, slot->statement, layout.keyArea.data(),
                                               layout.keyIndicators.data(), 0);
            r != kOk)
            return r;
        // The key columns stand first in the select list, so with one key the layout's first
        // column is result column 2. SeqSearchIdx writes MIN(key) in front of the list to match.
        first = static_cast<SQLUSMALLINT>(1 + layout.keyTable->keys.size());
    }
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        const BatchColumn& c = layout.columns[i];
        const SQLRETURN r = SQLBindCol(slot->statement, static_cast<SQLUSMALLINT>(i + first), c.binding.cType,
                                       slot->rowBuffer.data() + c.offset, static_cast<SQLLEN>(c.binding.size),
                                       &slot->indicators[i]);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slot->statement, kErrBindColumn);
    }
    return kOk;
}

// Writes the flag byte and the value, with the unused bytes zeroed so that rows with equal values
// are equal byte for byte. A text is cut to size - 1 bytes and so ends in a zero: with size 21, at
// most 20 bytes are copied. A number, date, time or boolean whose column is too small for it stays
// zero.
void PutBatchValue(const BatchColumn& c, const ResultValue& v, uint8_t* out) {
    out[0] = v.blank ? kBlankFlag : 0;
    std::memset(out + 1, 0, c.size);
    if (v.blank) return;
    uint8_t* p = out + 1;
    switch (c.desc.valueType) {
        case kValueNumber: if (c.size >= 8) std::memcpy(p, &v.number, 8); break;
        case kValueText: std::memcpy(p, v.text.data(), std::min<size_t>(v.text.size(), c.size ? c.size - 1 : 0)); break;
        case kValueDate: if (c.size >= 4) std::memcpy(p, &v.day, 4); break;
        case kValueTime: if (c.size >= 4) std::memcpy(p, &v.time, 4); break;
        case kValueBoolean: if (c.size >= 2) std::memcpy(p, &v.boolean, 2); break;
        default: break;
    }
}

// Reads rows of the slot's cursor into `out` until `count` rows came or
// `space` bytes are used; at the end of the rows the slot is released.
int FetchBatch(OdbcConnection* c, OdbcStatementSlot* slot, const BatchLayout& layout, int32_t& count, uint8_t* out,
               uint64_t space) {
    const SourceTypes types = SourceTypesOf(*c);
    const SourceEncoding encoding = c->plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8;
    const uint32_t rowSize = layout.RowSize();
    const int32_t wanted = count;
    count = 0;
    int status = kOk;
    // The room is checked before the fetch, since a row taken from the cursor and not stored would
    // be lost to the next call. With rows of 35 bytes and a space of 100, the third would need
    // 105, so the batch ends at two.
    while (count < wanted && static_cast<uint64_t>(count + 1) * rowSize <= space) {
        const SQLRETURN r = SQLFetch(slot->statement);
        if (r == SQL_NO_DATA) {
            // The erase destroys the layout this function was given when it came from the map, so
            // nothing may read it from here on. The same holds for the error branch below.
            Layouts().erase(slot);
            ReleaseStatementSlot(slot);
            break;
        }
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
            const int s = StatementFailure(r, slot->statement, kErrFetch);
            // A row with a value out of range is left out and the fetch goes on; count does not
            // rise, so its place goes to the next row.
            if (s == kErrValueRange) continue;
            status = s;
            Layouts().erase(slot);
            ReleaseStatementSlot(slot);
            break;
        }
        uint8_t* row = out + static_cast<size_t>(count) * rowSize;
        std::memset(row, 0, layout.prefix);
        // The record id is copied only if it fits in the prefix. When the prefix is larger, the
        // bytes behind the id stay zero from the memset above.
        if (layout.keyTable && layout.prefix >= layout.keyArea.size()) {
            StoreKeyIndicators(*layout.keyTable, const_cast<uint8_t*>(layout.keyArea.data()),
                               layout.keyIndicators.data());
            std::memcpy(row, layout.keyArea.data(), layout.keyArea.size());
        }
        uint8_t* at = row + layout.prefix;
        int unmapped = 0;
        for (size_t i = 0; i < layout.columns.size(); ++i) {
            const BatchColumn& col = layout.columns[i];
            const ResultValue v = ConvertResultValue(&col.desc, 1, 0, slot->indicators[i],
                                                     slot->rowBuffer.data() + col.offset, types, encoding, &unmapped);
            PutBatchValue(col, v, at);
            at += 1 + col.size;
        }
        if (unmapped) LogUnmappedCharacters(unmapped);
        // The whole delivered row is kept as the cursor's position. For a list it is one flag byte
        // and one value, exactly what ListNext hands back as last.
        slot->lastKey.assign(row, row + rowSize);
        ++slot->rowsFetched;
        ++count;
        // The question is asked after every second row. On a cancel the slot and its layout stay
        // as they are, and count already includes the rows written.
        if (count % 2 == 0 && AskCancel()) return kErrCancelled;
    }
    return status;
}

// The order is fixed: the text is prepared, the parameters are bound, the statement runs, and only
// then are the result columns bound. The layout is stored after all of this has worked, so a
// failed start leaves no new entry and the caller deals with the slot.
int StartBatchCursor(OdbcTableRecord& t, OdbcStatementSlot* slot, const std::string& text,
                     std::vector<ParameterImage>& parameters, BatchLayout layout, bool* warned = nullptr) {
    const SQLHDBC dbc = ConnectionOf(t.connection, slot->statement);
    if (!dbc) return kErrInvalidHandle;
    int r = PrepareText(slot, text, warned);
    if (r == kOk) r = BindParameterImages(parameters, slot->statement, 1);
    if (r == kOk) {
        r = RunStatement(slot, dbc, nullptr);
        // A positive status from RunStatement is not a failure here and must not stop the columns
        // from being bound.
        if (r > 0) r = kOk;
    }
    if (r == kOk) r = BindBatch(slot, layout);
    if (r == kOk) {
        layout.cursorId = slot->cursorId;
        // This has to be a move: the vectors keep their heap buffers, and the key area's address
        // is already bound to the statement. A copy would have a buffer of its own that ODBC never
        // fills.
        Layouts()[slot] = std::move(layout);
    }
    return r;
}

// Finds an open cursor by its id, or gives null when the id is not positive, no slot has it, or
// the stored layout belongs to another cursor. The layout handed out points into the map and is
// valid until its entry is erased, which FetchBatch does at the end of the rows.
OdbcStatementSlot* CursorOf(OdbcConnection* c, SlotWord cursorId, const BatchLayout** layout) {
    if (cursorId <= 0) return nullptr;
    OdbcStatementSlot* slot =
        FindStatementSlot(c, 0, nullptr, static_cast<int>(cursorId), nullptr, nullptr, nullptr, 0);
    if (!slot) return nullptr;
    const auto it = Layouts().find(slot);
    if (it == Layouts().end() || it->second.cursorId != slot->cursorId) return nullptr;
    *layout = &it->second;
    return slot;
}

// An index split for a value list: the last part is the field whose values are listed, and the
// parts before it are fixed by the caller's key. For an index on A, B, C, the values of C are
// listed for one given A and B.
struct ListQuery {
    std::vector<KeyPart> leading;
    KeyPart listed;
};

// Fails for an unknown index and for a listed field of type memo, boolean or picture, so StartList
// does not have to deal with those types.
int ListQueryOf(const OdbcTableRecord& t, SlotWord index, ListQuery& q) {
    const ExpressionList* list = FindIndexList(&t, index);
    if (!list) return kErrBadArgument;
    std::vector<KeyPart> parts;
    if (KeyParts(t, list, parts) != kOk) return kErrBadArgument;
    q.listed = parts.back();
    parts.pop_back();
    q.leading = std::move(parts);
    const uint32_t type = t.fields[q.listed.field].valueType;
    if (type == kValueMemo || type == kValueBoolean || type == kValuePicture) return kErrBadArgument;
    return kOk;
}

// A listed or grouped column as the driver reads it: a text without its
// trailing blanks, and one of nothing but blanks as blank, so that values
// the engine reads alike ('x', 'x  '; NULL, '') come once. A source that
// cannot trim lists the column as stored.
std::string AsRead(const OdbcConnection& c, const FieldDescriptor& f, const std::string& column) {
    // Only texts have trailing blanks to deal with; other types are selected as they are.
    if (f.valueType != kValueText) return column;
    const int type = SqlTypeOf(f);
    // In a binary column a trailing byte that looks like a blank is data, so nothing is trimmed.
    if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) return column;
    const std::string trimmed = TrimmedText(SubjectOf(c), c.functionMasks[2], column);
    // A text of three blanks is trimmed to '' and NULLIF makes it NULL, while 'x  ' comes as 'x'.
    return trimmed.empty() ? column : "NULLIF(" + trimmed + ",'')";
}

// The field's reference is put into the source's encoding first and only then wrapped by AsRead.
std::string ListColumn(const OdbcTableRecord& t, size_t field) {
    const OdbcConnection& c = *t.connection;
    return AsRead(c, t.fields[field],
                  ToSourceText(c, FieldColumnRef(t.fields.data(), t.fields.size(), field, SourceTypesOf(c), c.quote,
                                                 true, "")));
}

// Starts a value list after `last` (none: from the first value).
int StartList(OdbcTableRecord& t, SlotWord index, const ListQuery& q, const uint8_t* key, const uint8_t* last,
              int32_t& count, uint8_t* out) {
    // A text uses two expressions: column, which keeps apart the values the engine keeps apart,
    // and ordered, which sorts them by bytes. Other types use the plain column for both.
    const bool isText = t.fields[q.listed.field].valueType == kValueText;
    const ProductSubject product = SubjectOf(*t.connection);
    const TextOrder order = TextOrderOf(t, q.listed.field);
    const std::string read = ListColumn(t, q.listed.field);
    // Values are grouped as the engine tells texts apart.
    const std::string column = isText ? ExactlyEqual(product, read, order) : read;
    const std::string ordered = isText ? InByteOrder(product, read, order) : read;
    std::string where;
    std::vector<ParameterImage> parameters;
    // With leading parts the list depends on the caller's key, so a missing key is refused; an
    // index of one field needs none.
    if (!q.leading.empty()) {
        if (!key) return kErrBadArgument;
        where = KeyComparison(t, q.leading, key, 0);
        if (where.empty()) return kErrBadArgument;
        if (const int r = KeyParameters(t, q.leading, key, parameters, 0); r != kOk) return kErrBadArgument;
    }
    if (last) {
        std::string after;
        if (last[0] & kBlankFlag) {
            after = column + " IS NOT NULL";  // every value follows a blank
        } else {
            std::vector<ParameterImage> lastValue;
            const std::vector<KeyPart> one{q.listed};
            if (const int r = KeyParameters(t, one, last, lastValue); r != kOk) return r;
            // The markers are matched by position. The leading key's condition stands first in the
            // text, so its parameters must come before the last value.
            parameters.insert(parameters.end(), lastValue.begin(), lastValue.end());
            // The comparison uses the same expression as ORDER BY. With another one, a continued
            // list could skip values or repeat them.
            after = ordered + ">?";
        }
        where = where.empty() ? after : where + " AND " + after;
    }
    // Grouping alone gives no order on every source: the values are ordered.
    const std::string text = "SELECT " + column + " FROM " + QualifiedName(t) + " " + t.alias +
                             (where.empty() ? "" : " WHERE " + where) + " GROUP BY " + column + " ORDER BY " + ordered;
    OdbcStatementSlot* slot = GetFreeStatementSlot(t.connection);
    if (!slot) return kErrNoSlot;
    // ListNext looks for kind, owner, search and the last delivered row; all of them have to be
    // set here for it to find this cursor again.
    slot->useMark = 1;
    slot->kind = kListMode;
    slot->owner = &t;
    slot->search = reinterpret_cast<void*>(index);
    slot->cursorId = NextCursorId();
    slot->rowsFetched = 0;
    slot->lastKey.clear();
    BatchLayout layout;
    // The value length of the index part sets the size of the entry. ListNext works out its entry
    // size by the same rule, and the two must agree for its comparison with the last row.
    layout.columns.push_back(ColumnFor(t.fields[q.listed.field], q.listed.valueLength, SourceTypesOf(*t.connection)));
    if (const int r = StartBatchCursor(t, slot, text, parameters, std::move(layout)); r != kOk) {
        // On a cancel the slot is left as it is; after any other failure it is given back.
        if (r != kErrCancelled) ReleaseStatementSlot(slot);
        return r;
    }
    return FetchBatch(t.connection, slot, Layouts()[slot], count, out, UINT64_MAX);
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

// Builds one SELECT from the push-down query, opens a cursor for it and delivers the first batch;
// SeqMoreIdx fetches the rest by the cursor id. A query with groups or summaries gives grouped
// rows, any other the distinct values of its output fields.
VLMR_EXPORT int SeqSearchIdx(OdbcTableRecord* t, SlotWord handle, int32_t* count, uint8_t* out, SlotWord* cursorOut,
                             SlotWord idAreaSize) {
    if (!t || !count || !out) return kErrBadArgument;
    // The request is set aside and the count cleared, so that each refusal before the fetch
    // reports no rows.
    const int32_t wanted = *count;
    *count = 0;
    const PushDownQuery* q = FindPushDown(handle);
    if (!q || q->owner != t) return kErrBadArgument;
    const bool grouped = !q->groupBy.empty() || !q->summaries.empty();
    if (!grouped && q->outputs.empty()) return kErrBadArgument;
    const bool joined = !q->joins.empty();
    const SourceTypes types = SourceTypesOf(*t->connection);
    BatchLayout layout;
    std::vector<std::string> columns, order;
    if (!grouped) {
        for (const PushDownOutput& o : q->outputs) {
            const OdbcConnection& c = *o.table->connection;
            std::string ref = ToSourceText(c, FieldColumnRef(o.table->fields.data(), o.table->fields.size(), o.field,
                                                             types, c.quote, true,
                                                             joined ? std::string_view(o.table->alias) : ""));
            if (ref.empty()) return kErrBadArgument;
            ref = AsRead(c, o.table->fields[o.field], ref);
            layout.columns.push_back(ColumnFor(o.table->fields[o.field], 0, types));
            // The values group by themselves: their order may be any expression
            // of them, but not beside DISTINCT (a joined select).
            const bool text = o.table->fields[o.field].valueType == kValueText && !joined;
            order.push_back((text ? InByteOrder(SubjectOf(c), ref, TextOrderOf(*o.table, o.field)) : ref) +
                            (o.ascending ? "" : " DESC"));
            columns.push_back(std::move(ref));
        }
    } else {
        // Only grouped rows have a record-id area in front. An idAreaSize of 0 or less means none.
        layout.prefix = idAreaSize > 0 ? static_cast<uint32_t>(idAreaSize) : 0;
        // The smallest id is selected only for a single key column and an area large enough to
        // take it; otherwise the prefix is delivered as zeros.
        if (t->keys.size() == 1 && layout.prefix >= t->head.recordIdSize && t->head.recordIdSize > 0)
            layout.keyTable = t;
        for (uint32_t f : q->groupBy) {
            layout.columns.push_back(ColumnFor(t->fields[f], 0, types));
            const std::string read = AsRead(*t->connection, t->fields[f],
                                            ToSourceText(*t->connection, FieldColumnRef(t->fields.data(),
                                                                                        t->fields.size(), f, types,
                                                                                        t->connection->quote, true, "")));
            // Groups are told apart as the engine tells texts apart.
            columns.push_back(t->fields[f].valueType == kValueText
                                  ? ExactlyEqual(SubjectOf(*t->connection), read, TextOrderOf(*t, f))
                                  : read);
        }
        // Groups are sorted by the very expressions they are grouped by, ascending.
        order = columns;
        // Summary results belong to no field of the table, so a descriptor is made up from type
        // and length. A text of length 21 is declared with 20; other types keep their length.
        for (const auto& [type, length] : q->summaryTypes) {
            FieldDescriptor d{};
            d.valueType = type;
            d.declaredLength = type == kValueText && length > 0 ? length - 1 : length;
            layout.columns.push_back(ColumnFor(d, 0, types));
        }
    }
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ",") + c;
    // DISTINCT is added only for a joined select without groups. Without a join, the GROUP BY
    // further down already makes the values distinct.
    std::string text = std::string("SELECT ") + (joined && !grouped ? "DISTINCT " : "");
    if (layout.keyTable)
        text += "MIN(" + ToSourceText(*t->connection, QuoteIdentifier(t->keys[0].columnName, t->connection->quote)) +
                ")" + (list.empty() && q->summaries.empty() ? "" : ", ");
    text += list;
    if (grouped) text += SummaryList(*q, columns.size());  // after the groups, or first after MIN(key)
    text += " FROM " + FromList(*t, *q);
    if (!q->joins.empty() || !q->conditions.empty()) text += " WHERE " + JoinConditionList(*q) + ConditionList(*q);
    // Summaries without groups have an empty list and so get neither GROUP BY nor ORDER BY: the
    // source returns one row for the whole selection.
    if (!list.empty()) {
        std::string orderList;
        for (const std::string& o : order) orderList += (orderList.empty() ? "" : ",") + o;
        text += " GROUP BY " + list + " ORDER BY " + orderList;
    }
    OdbcStatementSlot* slot = ClaimTableCursor(t->connection, t, reinterpret_cast<void*>(handle));
    if (!slot) return kErrNoSlot;
    // The id is passed on before the first fetch. If that fetch reaches the end, the slot is
    // released, and SeqMoreIdx then finds no cursor under this id.
    if (cursorOut) *cursorOut = slot->cursorId;
    std::vector<ParameterImage> none;
    bool warned = false;
    if (const int r = StartBatchCursor(*t, slot, text, none, std::move(layout), &warned); r != kOk) {
        if (r != kErrCancelled) ReleaseStatementSlot(slot);
        return r;
    }
    *count = wanted;
    const int r = FetchBatch(t->connection, slot, Layouts()[slot], *count, out, UINT64_MAX);
    if (r == kOk && warned && wanted > 0 && *count == 0) {
        Layouts().erase(slot);
        ReleaseStatementSlot(slot);
        return kErrNotAllowed;  // the source warned at prepare and found nothing: it refused
    }
    return r;
}

// Goes on with a cursor from SeqSearchIdx, taking the rows wanted from count and the bytes
// available from space.
VLMR_EXPORT int SeqMoreIdx(OdbcTableRecord* t, SlotWord cursorId, int32_t* count, uint8_t* out, SlotWord space) {
    if (!t || !count || !out) return kErrBadArgument;
    const BatchLayout* layout = nullptr;
    OdbcStatementSlot* slot = CursorOf(t->connection, cursorId, &layout);
    // A cursor released at the end of its rows can no longer be found, so this is the normal end:
    // success with no rows.
    if (!slot) {
        *count = 0;
        return kOk;
    }
    // A space whose low 32 bits are all set, such as -1, means no limit; any other value is the
    // size of out in bytes.
    const uint64_t room = static_cast<uint32_t>(space) == 0xFFFFFFFFu ? UINT64_MAX : static_cast<uint64_t>(space);
    return FetchBatch(t->connection, slot, *layout, *count, out, room);
}

// Delivers the first distinct values of the index's last field. A count of 0 or less is a success
// that runs no statement and leaves count as it is.
VLMR_EXPORT int List(OdbcTableRecord* t, SlotWord index, const uint8_t* key, int32_t* count, uint8_t* out) {
    if (!t || !count || !out) return kErrBadArgument;
    if (*count <= 0) return kOk;
    ListQuery q;
    if (const int r = ListQueryOf(*t, index, q); r != kOk) return r;
    return StartList(*t, index, q, key, nullptr, *count, out);
}

// Carries on after last, which must be a full entry as List delivered it, flag byte included. If
// no open cursor stands at that entry, a new statement starts behind the value, so the caller can
// continue even after the cursor is gone.
VLMR_EXPORT int ListNext(OdbcTableRecord* t, SlotWord index, const uint8_t* key, const uint8_t* last, int32_t* count,
                         uint8_t* out) {
    if (!t || !count || !out || !last) return kErrBadArgument;
    if (*count <= 0) return kOk;
    ListQuery q;
    if (const int r = ListQueryOf(*t, index, q); r != kOk) return r;
    const size_t entry = 1 + (q.listed.valueLength ? q.listed.valueLength : XFieldSize(&t->fields[q.listed.field]));
    // The open list that stopped at this value goes on without a new statement.
    if (OdbcStatementSlot* slot =
            FindStatementSlot(t->connection, kListMode, t, 0, reinterpret_cast<void*>(index), nullptr, last, entry)) {
        // The slot alone is not enough: a layout stored for an earlier cursor in it would read the
        // row buffer with the wrong offsets.
        const auto it = Layouts().find(slot);
        if (it != Layouts().end() && it->second.cursorId == slot->cursorId)
            return FetchBatch(t->connection, slot, it->second, *count, out, UINT64_MAX);
    }
    return StartList(*t, index, q, key, last, *count, out);
}
