/*
 * Holds one text, either SQL or a table name, with a counted reference to the connection it runs
 * against, and serves script reads, writes and calls on them. New text first drops the parameters
 * of each result set that uses this query; SQL is then parsed again by those sets. Running SQL
 * here closes a resulting table at once, so rows are reached through a result set instead.
 */
#include "query.h"

#include <new>

#include "class_tables.h"
#include "error_codes.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "qengine_sql.h"
#include "result_set.h"

namespace qsxdata {
namespace {

enum : uint32_t { kSql = 512, kTableName = 513, kConnection = 515 };
enum : uint32_t {
    kGetError = 0x04000205,
    kGetErrorMessage = 0x04000206,
    kGetExtendedErrorMessage = 0x04000207,
    kExecute = 0x04000208,
};

constexpr int kNoResultColumns = -7016;

}  // namespace

void AddReference(ScriptObject* object) {
    if (object) ++object->references;
}

// A count that is already zero is left alone, so deletion happens only on the step from 1 to 0.
void ReleaseReference(ScriptObject* object) {
    if (object && object->references > 0 && --object->references == 0) delete object;
}

Query::Query(uint32_t newMode, const std::string& newText, Connection* newConnection) {
    SetConnection(newConnection);
    ResetText();
    // Longer text is cut to 8191 characters here, whereas SetProperty refuses it.
    text = newText.substr(0, kQueryTextLimit);
    mode = newMode;
}

Query::~Query() {
    ResetText();
    SetConnection(nullptr);
}

void Query::ResetText() {
    text.clear();
    mode = kModeSql;
    ForEachResultSetOf(this, [](ResultSet& r) { r.ClearParameters(); });
}

void Query::SetConnection(Connection* replacement) {
    Connection* old = connection;
    connection = replacement;
    // The new reference is taken before the old one is released. Setting the same connection again
    // at a count of 1 goes 1, 2, 1; the other order would reach 0 and delete it.
    AddReference(replacement);
    ReleaseReference(old);
}

void Query::GetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    switch (id) {
    case kSql:
        if (mode == kModeSql) SetString(value, text);
        break;
    case kTableName:
        if (mode == kModeTable) SetString(value, text);
        break;
    case kConnection:
        if (connection) SetObject(value, connection, kClassConnection);
        else Raise(kErrNoConnSet);
        break;
    default: break;
    }
}

void Query::SetProperty(uint32_t id, ScrValue* value) {
    StartOperation();
    if (!value) return;
    switch (id) {
    case kSql:
    case kTableName: {
        const std::string newText = ArgumentText(value);
        // Text past the limit is refused whole: a cut statement could mean something else.
        if (!FitsLimit(newText, kQueryTextLimit)) {
            Raise(kErrExecuteQuery);
            break;
        }
        ResetText();
        // Each set parses newText even after another has refused it. The text is stored in either
        // case, so a refusal raises an error but does not bring the old text back.
        bool refused = false;
        if (id == kSql)
            ForEachResultSetOf(this, [&](ResultSet& r) { refused |= !r.ParseParameters(newText); });
        text = newText;
        mode = id == kSql ? kModeSql : kModeTable;
        if (refused) Raise(kErrInvalidParam);
        break;
    }
    case kConnection: {
        // A value that is no object, or an object of another class, becomes null here and so
        // clears the connection.
        ScriptObject* object = TypeOf(*value) == qsx::kScrObject ? static_cast<ScriptObject*>(value->value.object)
                                                                 : nullptr;
        SetConnection(dynamic_cast<Connection*>(object));
        break;
    }
    default: break;
    }
}

void Query::CallMethod(uint32_t id, uint16_t count, ScrValue* arguments) {
    ScrValue* result = count > 0 ? &arguments[0] : nullptr;
    const ScrValue* first = count > 1 ? &arguments[1] : nullptr;
    switch (id) {
    case kGetError: GetError(result); break;
    case kGetErrorMessage: GetErrorMessage(result, first); break;
    case kGetExtendedErrorMessage: GetExtendedErrorMessage(result, first); break;
    case kExecute: {
        StartOperation();
        if (!connection) {
            Raise(kErrNoConnection);
            break;
        }
        // Either an engine record or a type index of 0 or more will do. With neither, the error is
        // raised and the result slot stays unwritten.
        if (!connection->engineConnection && connection->typeIndex < 0) {
            Raise(kErrNotConnected);
            break;
        }
        const bool done = Execute();
        if (!done) Raise(kErrExecuteQuery);
        if (result) SetBoolean(result, done);
        break;
    }
    default: StartOperation(); break;
    }
}

bool Query::Execute() {
    if (mode != kModeSql) return false;
    EngineConnectionRecord* record = connection->engineConnection;
    const int type = record ? static_cast<int>(record->typeIndex) : connection->typeIndex;
    OpenParameterBlock block{};
    TableHandle* table = nullptr;
    const int status = SQLOpen(record, type, text.c_str(), &table, &block);
    // A statement that yields no table still counts as done, so kNoResultColumns passes along with
    // 0.
    if (status != 0 && status != kNoResultColumns) return false;
    // Use counts: SQLOpen takes no use of the connection, so closing its
    // result releases none either.
    if (table) XCloseTable(table);
    return true;
}

namespace {

ScriptObject* CreateQuery(void*) { return new (std::nothrow) Query; }

}  // namespace

VLMR_EXPORT uint16_t SAVellomarQueryControlProc(void*, uint32_t message, void** object, void* call) {
    return AnswerClassMessage(message, object, call, &CreateQuery);
}

}  // namespace qsxdata
