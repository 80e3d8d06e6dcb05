/*
 * Opens the table or SQL result its query names and holds one current row, with its number, edge
 * flags and the row count, for scripts to step through. Execute or the bridge opens the table,
 * SetUp sizes the row buffers and reads the first row, and later moves read into a spare buffer
 * that replaces the current row only on success. Close undoes this but keeps the query, its
 * parameters and two option flags. A module-wide list links the live sets so that a query can
 * reach those using it.
 */
#include "result_set.h"

#include <cstring>
#include <new>

#include "class_tables.h"
#include "error_codes.h"
#include "module_state.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "query.h"

namespace qsxdata {
namespace {

enum : uint32_t {
    kQuery = 256,
    kCurrentRow = 257,
    kIsReadOnly = 260,
    kIsBeginOfData = 263,
    kIsEndOfData = 264,
    kIsResultSetAvailable = 265,
};

// CallMethod tests two blocks of these numbers as ranges, 0x04000113 to 0x04000118 and 0x0400011C
// to 0x0400011F, so a new id inside either would be routed with that block.
enum : uint32_t {
    kExecute = 0x04000101,
    kNumColumns = 0x04000102,
    kNumRows = 0x04000103,
    kFirstRow = 0x04000104,
    kLastRow = 0x04000105,
    kNextRow = 0x04000106,
    kPrevRow = 0x04000107,
    kGetValue = 0x0400010B,
    kSetValue = 0x0400010C,
    kAddRow = 0x0400010D,
    kDeleteRow = 0x0400010E,
    kUpdateRow = 0x0400010F,
    kClose = 0x04000110,
    kOptions = 0x04000112,
    kFieldId = 0x04000113,
    kFieldSize = 0x04000118,
    kGetError = 0x04000119,
    kGetErrorMessage = 0x0400011A,
    kGetExtendedErrorMessage = 0x0400011B,
    kGetParameterName = 0x0400011C,
    kNumParameters = 0x0400011F,
};

constexpr int kEndOfTable = -1013;
constexpr SlotWord kScratchWrapper = 14;

SlotWord W(const void* p) { return reinterpret_cast<SlotWord>(p); }

}  // namespace

// The next link is read after the visit, so visit must not destroy the set it is given.
void ForEachResultSetOf(const Query* query, const std::function<void(ResultSet&)>& visit) {
    for (ResultSet* r = Module().liveResultSets; r; r = r->next)
        if (r->query == query) visit(*r);
}

bool IsLiveResultSet(const ResultSet* resultSet) {
    for (ResultSet* r = Module().liveResultSets; r; r = r->next)
        if (r == resultSet) return true;
    return false;
}

ResultSet::ResultSet() {
    next = Module().liveResultSets;
    Module().liveResultSets = this;
    Close();
}

ResultSet::~ResultSet() {
    // The set leaves the list and drops its query pointer before the reference is released. If
    // that deletes the query, its destructor walks the list and must not find this half-destroyed
    // set.
    for (ResultSet** at = &Module().liveResultSets; *at; at = &(*at)->next)
        if (*at == this) {
            *at = next;
            break;
        }
    Close();
    Query* old = query;
    query = nullptr;
    ReleaseReference(old);
}

// The first four bytes of a row buffer tell how many bytes are in use. With 40 used out of 100, 40
// are copied and the other 60 in the target keep their old content.
void ResultSet::CopyBuffer(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    uint32_t used = 0;
    std::memcpy(&used, from.data(), sizeof used);
    std::memcpy(to.data(), from.data(), std::min<size_t>(used, to.size()));
}

void ResultSet::Close() {
    if (table) XCloseTable(table);
    // SetUp takes this use after a successful open, hence the test on table as well: a connection
    // merely noted before an open has no use to release.
    if (table && engineConnection) UnuseConnection(engineConnection);
    FreeMemoTexts();
    table = nullptr;
    engineConnection = nullptr;
    block = OpenParameterBlock{};
    typeIndex = 0;
    mode = 1;
    text.clear();
    hasText = false;
    columnCount = 0;
    fields = nullptr;
    columns.clear();
    memos.clear();
    current.clear();
    saved.clear();
    read.clear();
    rowCount = 0;
    currentRow = 0;
    recordIdSize = recordSize = 0;
    // Only the two options a script sets survive: flags 2, 4 and 128 together (134) leave 128.
    flags &= kFlagOverride | kFlagOptimistic;
}

// With a connection, its type replaces the one passed in and the name is split: a category found
// in it is opened first, then the table by its own name. Without one, the whole name goes to the
// engine.
int ResultSet::Open(int type, EngineConnectionRecord* connection, const std::string& name) {
    block.words[0] = 8;
    if (connection) {
        type = static_cast<int>(connection->typeIndex);
        char cleared[520] = {}, category[520] = {}, tableName[520] = {};
        opsav_ParsePath(type, name.c_str(), cleared, category, tableName);
        if (category[0] != '\0') XOpenCategory(type, connection->handle, 1, W(category));
        typeIndex = type;
        return XOpenTable(type, connection->handle, tableName, &table, &block);
    }
    typeIndex = type;
    return XOpenTable(type, 0, name.c_str(), &table, &block);
}

// The four checks come before Close, so a call they refuse leaves the earlier result open and its
// row in place.
bool ResultSet::Execute() {
    if (!query) {
        Raise(kErrNoQuery);
        return false;
    }
    Connection* connection = query->connection;
    if (!connection) {
        Raise(kErrNoConnection);
        return false;
    }
    if (!connection->engineConnection && connection->typeIndex < 0) {
        Raise(kErrNotConnected);
        return false;
    }
    if (parametersRefused) {
        Raise(kErrInvalidParam);
        return false;
    }
    Close();
    engineConnection = connection->engineConnection;
    mode = query->mode;
    text = BuildText();
    hasText = true;
    int status;
    if (mode == kModeTable) {
        status = Open(connection->typeIndex, engineConnection, text);
    } else {
        typeIndex = engineConnection ? static_cast<int>(engineConnection->typeIndex) : connection->typeIndex;
        status = SQLOpen(engineConnection, typeIndex, text.c_str(), &table, &block);
    }
    // Unlike Query::Execute, this needs a table: a statement that yields none ends in
    // kErrExecuteOpen.
    if (status == 0 && table) {
        SetUp();
        return true;
    }
    // The state is reset by hand because Close, finding both a table and a connection, would
    // release a use that SetUp has not taken.
    if (table) XCloseTable(table);
    table = nullptr;
    block = OpenParameterBlock{};
    engineConnection = nullptr;
    typeIndex = 0;
    mode = 1;
    text.clear();
    hasText = false;
    Raise(kErrExecuteOpen);
    return false;
}

void ResultSet::SetUp() {
    if (engineConnection) UseConnection(engineConnection);
    XFieldList(table, &columnCount, &fields);
    const SlotWord code = block.words[1];
    if (code == kTypeCodeGroupware1 || code == kTypeCodeGroupware2) {
        // For these two type codes, fields of value type 6 with flag 2 are switched to type 4. The
        // field list is then fetched again, since the first one describes the table before the
        // change.
        std::vector<FieldDescriptor> changed;
        for (uint32_t i = 0; i < columnCount; ++i)
            if (fields[i].valueType == 6 && (fields[i].flags & 2)) {
                changed.push_back(fields[i]);
                changed.back().valueType = 4;
            }
        if (!changed.empty()) {
            XAlterTable(&table, static_cast<SlotWord>(changed.size()), W(changed.data()));
            XFieldList(table, &columnCount, &fields);
        }
    }
    columns.assign(columnCount, Column{});
    for (uint32_t i = 0; i < columnCount; ++i) SetDefaultTarget(i);
    if (block.words[0] & kFlagReadOnly) flags |= kFlagReadOnly;
    // -1 stands for an unknown count. LastRow and kNumRows then ask for an exact one, and NextRow
    // learns it on reaching the end.
    if (XRecordCount(table, W(&rowCount), 0) != 0) rowCount = -1;
    XRecIdSize(table, &recordIdSize);
    XRecordSize(table, &recordSize);
    // Room for the header even when the engine counts none.
    const size_t size = std::max<size_t>(recordSize, 8 + 4 * columnCount + 1 + recordIdSize);
    // With 3 columns and an 8-byte record id the header takes 8 + 12 + 1 + 8 = 29 bytes, with the
    // row state at offset 20 and the id at 21. The buffers share one size so that rows can be
    // copied between them.
    current.assign(size, 0);
    saved.assign(size, 0);
    read.assign(size, 0);
    memos.assign(columnCount, MemoEntry{});
    if (rowCount != 0) {
        int32_t count = 1;
        if (XReadFirst(table, 0, W(&count), static_cast<SlotWord>(current.size()), W(current.data())) == 0 &&
            count == 1) {
            currentRow = 1;
            flags = (flags | kFlagAvailable | kFlagBegin) & ~kFlagEnd;
            RowState(current) = kRowRead;
            return;
        }
    }
    // A first read that fails ends here too, not just a count of 0. Both edge flags are set
    // together, and without kFlagAvailable the row moves are refused.
    currentRow = 0;
    rowCount = 0;
    flags = (flags & ~kFlagAvailable) | kFlagBegin | kFlagEnd;
    DataBuffInit(columnCount, recordIdSize, Buffer(current));
    RowState(current) = kRowEmpty;
}

int ResultSet::CountRowsExactly() { return XRecordCount(table, W(&rowCount), 1); }

// Called only once read holds a good row, so a failed read leaves the current row and its number
// as they were. FinishWithoutCommit runs while current still holds the old row.
void ResultSet::TakeRow() {
    FinishWithoutCommit();
    CopyBuffer(current, read);
    RowState(current) = kRowRead;
}

bool ResultSet::FirstRow() {
    int status = 0;
    if (currentRow != 1) {
        int32_t count = 1;
        status = XReadFirst(table, 0, W(&count), static_cast<SlotWord>(read.size()), W(read.data()));
        if (status == 0 && count == 1) {
            TakeRow();
            currentRow = 1;
        }
    }
    if (currentRow == 1) {
        flags = (flags | kFlagBegin) & ~kFlagEnd;
        return true;
    }
    return status == 0;
}

bool ResultSet::LastRow() {
    // The last row gets its number from rowCount, so an unknown count is settled before the read.
    if (rowCount == -1 && CountRowsExactly() != 0) rowCount = -1;
    int status = 0;
    if (currentRow != rowCount) {
        int32_t count = 1;
        status = XReadLast(table, 0, W(&count), static_cast<SlotWord>(read.size()), W(read.data()));
        if (status == 0 && count == 1) {
            TakeRow();
            currentRow = rowCount;
        }
    }
    if (currentRow == rowCount) {
        flags = (flags | kFlagEnd) & ~kFlagBegin;
        return true;
    }
    return status == 0;
}

// Arriving at the last row does not set End. With 3 rows, the step from 2 to 3 returns true with
// both edge flags off; the next call returns false and sets End, so a script can loop until false.
bool ResultSet::NextRow() {
    if (currentRow != rowCount) {
        int32_t count = 1;
        const int status = XReadNext(table, 0, 0, W(CurrentRecordId()), W(&count),
                                     static_cast<SlotWord>(read.size()), W(read.data()));
        if (status == 0 && count == 1) {
            TakeRow();
            ++currentRow;
            flags &= ~(kFlagBegin | kFlagEnd);
            return true;
        }
        if (status == kEndOfTable || count == 0) {
            // The end of the table tells how many rows there are.
            rowCount = currentRow;
            flags = (flags | kFlagEnd) & ~kFlagBegin;
        }
        return false;
    }
    flags = (flags | kFlagEnd) & ~kFlagBegin;
    return false;
}

// Mirrors NextRow: Begin is set by the step that finds nothing earlier, not on arrival at row 1.
// Running out at this side leaves rowCount alone.
bool ResultSet::PrevRow() {
    if (currentRow != 1) {
        int32_t count = 1;
        const int status = XReadPrev(table, 0, 0, W(CurrentRecordId()), W(&count),
                                     static_cast<SlotWord>(read.size()), W(read.data()));
        if (status == 0 && count == 1) {
            TakeRow();
            --currentRow;
            flags &= ~(kFlagBegin | kFlagEnd);
            return true;
        }
        if (status == kEndOfTable || count == 0) flags = (flags | kFlagBegin) & ~kFlagEnd;
        return false;
    }
    flags = (flags | kFlagBegin) & ~kFlagEnd;
    return false;
}

void ResultSet::WriteCurrentRow(int32_t n) {
    if (n == currentRow) return;
    // The engine takes the signed distance and writes back how far it got. From row 2 to row 10
    // that is 8; if 3 comes back, the error is raised and the set stays on row 2, its buffer
    // untouched.
    int32_t distance = n - currentRow, count = 1;
    const int32_t wanted = distance;
    const int status = XRelativeRead(table, 0, 0, W(CurrentRecordId()), W(&distance), W(&count),
                                     static_cast<SlotWord>(read.size()), W(read.data()));
    if (status != 0 || distance != wanted || count != 1) {
        Raise(kCurrentRowFailed);
        return;
    }
    TakeRow();
    currentRow = n;
    if (n == 1) flags |= kFlagBegin;
    else flags &= ~kFlagBegin;
    if (flags & kFlagEnd) flags &= ~kFlagEnd;
    else if (n == rowCount) flags |= kFlagEnd;
}

void ResultSet::GetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    switch (id) {
    case kQuery: SetObject(value, query, kClassQuery); break;
    case kCurrentRow: SetLong(value, currentRow); break;
    case kIsReadOnly: SetBoolean(value, flags & kFlagReadOnly); break;
    case kIsBeginOfData: SetBoolean(value, flags & kFlagBegin); break;
    case kIsEndOfData: SetBoolean(value, flags & kFlagEnd); break;
    case kIsResultSetAvailable: SetBoolean(value, flags & kFlagAvailable); break;
    default: break;
    }
}

void ResultSet::SetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    if (id == kQuery) {
        // Anything but a query object clears the link. A table already open keeps its rows until
        // the next Execute or Close; only the parameters change with the query.
        ScriptObject* object =
            TypeOf(*value) == qsx::kScrObject ? static_cast<ScriptObject*>(value->value.object) : nullptr;
        Query* replacement = dynamic_cast<Query*>(object);
        Query* old = query;
        query = replacement;
        AddReference(replacement);
        ReleaseReference(old);
        ClearParameters();
        if (query && !query->text.empty() && !ParseParameters(query->text)) Raise(kErrInvalidParam);
    } else if (id == kCurrentRow) {
        if (!Available()) Raise(kErrNoDataAvailable);
        else WriteCurrentRow(ArgumentInteger(value, currentRow));
    }
}

void ResultSet::CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) {
    ScrValue* result = count > 0 ? &arguments[0] : nullptr;
    const ScrValue* first = count > 1 ? &arguments[1] : nullptr;
    switch (id) {
    case kGetError: GetError(result); return;
    case kGetErrorMessage: GetErrorMessage(result, first); return;
    case kGetExtendedErrorMessage: GetExtendedErrorMessage(result, first); return;
    case kOptions: {
        // 101 turns the optimistic flag on and 102 turns it off; 103 turns the override flag on,
        // and no option turns that off again. Other numbers change nothing and answer false.
        const int32_t option = ArgumentInteger(first, 0);
        if (option == 101) flags |= kFlagOptimistic;
        else if (option == 102) flags &= ~kFlagOptimistic;
        else if (option == 103) flags |= kFlagOverride;
        if (result) SetBoolean(result, option >= 101 && option <= 103);
        return;
    }
    case qsx::kQsxBridgeMethod: {
        if (!result) return;
        auto* record = first ? static_cast<qsx::QsxTableBridge*>(first->value.object) : nullptr;
        SetLong(result, Bridge(record));
        return;
    }
    default: break;
    }
    StartOperation();
    if (id >= kGetParameterName && id <= kNumParameters) {
        ParameterMethod(id, result, count, arguments);
        return;
    }
    if (id >= kFieldId && id <= kFieldSize) {
        ColumnInfo(id, result, count, arguments);
        return;
    }
    bool answer = false;
    switch (id) {
    case kExecute:
        // Without a query or a usable connection the result slot stays unwritten, while a run that
        // fails for another reason, such as refused parameters, answers false.
        if (!query || !query->connection ||
            (!query->connection->engineConnection && query->connection->typeIndex < 0)) {
            Execute();  // raises why it cannot run
            return;
        }
        answer = Execute();
        break;
    case kNumColumns:
        if (!table) Raise(kErrNoDataAvailable);
        else if (result) SetInteger(result, static_cast<int32_t>(columnCount));
        return;
    case kNumRows:
        if (!table) {
            Raise(kErrNoDataAvailable);
            return;
        }
        if (rowCount == -1 && CountRowsExactly() != 0) rowCount = -1;
        if (result) SetLong(result, rowCount);
        return;
    case kFirstRow:
    case kLastRow:
    case kNextRow:
    case kPrevRow:
        if (!Available()) {
            Raise(kErrNoDataAvailable);
            break;
        }
        // A new row that was never written is dropped before moving.
        if (RowState(current) == kRowNew) FinishWithoutCommit();
        answer = id == kFirstRow ? FirstRow() : id == kLastRow ? LastRow() : id == kNextRow ? NextRow() : PrevRow();
        break;
    case kGetValue: GetValue(result, first); return;
    case kSetValue: answer = SetValue(first, count > 2 ? &arguments[2] : nullptr); break;
    case kAddRow: answer = AddRow(); break;
    case kDeleteRow: answer = DeleteRow(); break;
    case kUpdateRow: answer = UpdateRow(); break;
    case kClose:
        Close();
        answer = true;
        break;
    default: return;
    }
    if (result) SetBoolean(result, answer);
}

int32_t ResultSet::Bridge(qsx::QsxTableBridge* record) {
    if (!record || record->size < sizeof(qsx::QsxTableBridge)) return -1;
    if (record->request == qsx::kQsxBridgeHandOver) {
        if (!IsLiveResultSet(this) || !table) return -1;
        // The pointers handed over are borrowed, with no use counted for them. Table and text stay
        // valid only until this set closes or opens something else.
        record->table = table;
        for (int i = 0; i < 5; ++i) record->openBlock[i] = block.words[i];
        record->mode = static_cast<uint16_t>(mode);
        record->text = text.c_str();
        record->typeIndex = typeIndex;
        record->connection = engineConnection;
        record->size = sizeof(qsx::QsxTableBridge);
        return 0;
    }
    if (record->request != qsx::kQsxBridgeAttach) return -1;
    auto* connection = new (std::nothrow)
        Connection(record->typeIndex, static_cast<EngineConnectionRecord*>(record->connection));
    if (!connection) return -1;
    auto* made = new (std::nothrow) Query(record->mode, record->text ? record->text : "", connection);
    if (!made) {
        delete connection;
        return -1;
    }
    Query* old = query;
    query = made;
    AddReference(made);
    ReleaseReference(old);
    mode = made->mode;
    text = BuildText();
    hasText = true;
    engineConnection = connection->engineConnection;
    typeIndex = connection->typeIndex;
    auto* given = static_cast<TableHandle*>(record->table);
    SlotWord wrapper = 0;
    std::string name;
    int type = typeIndex;
    EngineConnectionRecord* openConnection = engineConnection;
    // The table is opened anew, not shared. If property 14 is 0 or cannot be read, the name comes
    // from the given table and the type from openBlock[1], and a scratch table gets no connection.
    // Otherwise the record's own text, type and connection serve.
    if (!given || XGetTableProperty(given, kScratchWrapper, W(&wrapper)) != 0 || wrapper == 0) {
        name = given ? XTableName(given) : "";
        const uint32_t code = static_cast<uint32_t>(record->openBlock[1]);
        TypeIndexByCode(code, &type);
        openConnection = code == kTypeCodeScratch ? nullptr : static_cast<EngineConnectionRecord*>(record->connection);
    } else {
        name = record->text ? record->text : "";
    }
    block = OpenParameterBlock{};
    // Set before SetUp, which counts a use on this connection. For a scratch table it is null, so
    // no use is taken or later released.
    engineConnection = openConnection;
    const int status = Open(type, openConnection, name);
    // After a failed open table must be null, or a later Close would close it and release a use
    // that was not taken.
    if (status == 0 && table) SetUp();
    else table = nullptr;
    record->size = sizeof(qsx::QsxTableBridge);
    record->classId = &kClassIdTable[kClassResultSet];
    return status;
}

namespace {

ScriptObject* CreateResultSet(void* call) {
    auto* made = new (std::nothrow) ResultSet;
    auto* method = static_cast<qsx::ScrMethodCall*>(call);
    // When the creating call is itself a bridge call, with a result slot and a record, the bridge
    // runs on the new set at once. The set is returned even if that fails; the status is in the
    // result slot.
    if (made && method && method->methodId == qsx::kQsxBridgeMethod && method->count == 2)
        made->CallMethod(method->methodId, method->count, method->arguments);
    return made;
}

}  // namespace

VLMR_EXPORT uint16_t SAVellomarDataControlProc(void*, uint32_t message, void** object, void* call) {
    return AnswerClassMessage(message, object, call, &CreateResultSet);
}

}  // namespace qsxdata
