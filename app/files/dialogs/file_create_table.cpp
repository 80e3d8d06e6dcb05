// Creating the table a file dialog named when it does not exist.
#include "file_create_table.h"

#include <cstdio>

#include "error_report.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_user.h"
#include "table_location.h"

namespace files {
namespace {

constexpr int32_t kSequenceUpperBound = 0x7FFFFFFF;

int EngineRecordCount(TableHandle* table, int32_t* count) {
    return XRecordCount(table, reinterpret_cast<SlotWord>(count), 1);
}

// The table's own serial sequence (field 0): from `next` up, by one.
int EngineStartSequence(TableHandle* table, int32_t next) {
    int32_t value = next;
    return XWriteSequence(table, reinterpret_cast<SlotWord>(&value), 0, next, kSequenceUpperBound, 1, 1, 0);
}

int UseConnection(EngineConnectionRecord* connection) {
    return LocationEngineCalls().useConnection(connection);
}

const char* TypeName(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    if (!engine.types || typeIndex < 0 || static_cast<uint32_t>(typeIndex) >= engine.typeCount) return "";
    return engine.types[typeIndex].displayName;
}

}  // namespace

NewTableCalls& FileNewTableCalls() {
    static NewTableCalls calls{nullptr, EngineRecordCount, EngineStartSequence, UseConnection};
    return calls;
}

int FileCreateKeyTable(const NewTableRequest& request) {
    if (!request.tableSpec || !request.name) return -1;
    request.tableSpec->table = nullptr;
    NewTableCalls& calls = FileNewTableCalls();
    // Nothing in this program run can define a table: the name is refused
    // as any other missing table would be.
    if (!calls.defineAndCreate) return -1;
    if (app::ShowMessageId(kMsgCreateMissingTable, MB_OKCANCEL | MB_ICONQUESTION,
                           {app::MsgArg(request.name), app::MsgArg(TypeName(request.typeIndex))}) != IDOK)
        return -1;
    TableHandle* table = nullptr;
    if (calls.defineAndCreate(request.typeIndex, request.connection, request.name, request.options, &table) != 0 ||
        !table)
        return -1;
    int32_t count = 0;
    if (calls.recordCount(table, &count) == 0) calls.startSequence(table, count + 1);
    schema::ATableSpec& tableSpec = *request.tableSpec;
    tableSpec.table = table;
    tableSpec.typeIndex = request.typeIndex;
    tableSpec.readOnly = (request.options & kNewTableReadOnly) ? 1 : 0;
    if (tableSpec.name != request.name) std::snprintf(tableSpec.name, sizeof tableSpec.name, "%s", request.name);
    tableSpec.connection = request.connection;
    if (request.connection) calls.useConnection(request.connection);
    return 0;
}

}  // namespace files
