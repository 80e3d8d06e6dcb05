#include "sql_assistant.h"

#include <cstdlib>
#include <cstring>

#include "qengine_ops.h"
#include "schema.h"
#include "table_helpers.h"

TableRecord* AsstPickQueryTable(DocumentRecord* doc) {
    if (!doc) return nullptr;
    TableRecord* last = nullptr;
    const uint16_t count = schema::DocGetTableCount(doc);
    for (uint16_t id = 1; id <= count; ++id) {
        TableRecord* t = schema::DocGetTable(doc, id);
        if (!t) continue;
        if (t->queryText && t->queryText[0]) return t;
        last = t;
    }
    return last;
}

void AsstSqlRunText(char* text) {
    if (!text) return;
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
}

int AsstMapRunStatus(int status) {
    switch (status) {
    case -2002: return -9851;
    case -7016: return -9823;
    default: return status;
    }
}

char* SqlAsstResultUse::CopyStatement(const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void SqlAsstResultUse::FreeStatement(char* text) { std::free(text); }

void SqlAsstResultUse::CloseTable(TableHandle* handle) {
    if (handle && handle != kNoEngineTable) XCloseTable(handle);
}

namespace {

// Closes the open result and frees the stored query of a result nobody took.
void DropResult(SqlAsstResult& result, SqlAsstResultUse& use) {
    use.CloseTable(result.tableHandle);
    result.tableHandle = nullptr;
    AsstQueryItemFree(result.storedQuery);
    result.storedQuery = nullptr;
}

int UseResult(SqlAsstRunEnd& end, TableRecord* taken, SqlAsstResult& record, SqlAsstResultUse& use) {
    const int mode = end.givenTextWithoutQuery ? kAsstModeReplaceTable : end.chosenMode;
    if (mode == kAsstModeNewDocument) return use.OpenNewDocument(&record) == 0 ? 0 : 1;
    if (mode != kAsstModeReplaceTable || !taken) {
        DropResult(record, use);
        return 0;
    }
    if (use.CommitCurrentRecord() != 0) {
        DropResult(record, use);
        return -1;
    }
    const int status = use.ReplaceTable(taken, &record);
    use.AfterReplace(taken, status == 0);
    return status;
}

}  // namespace

int AsstTakeOverResult(SqlAsstRunEnd& end, bool tablePassedIn, TableRecord* taken, SqlAsstResult* callerRecord,
                       SqlAsstResultUse& use) {
    SqlAsstResult local{};
    SqlAsstResult& record = callerRecord ? *callerRecord : local;
    record = end.result;
    // From here the record owns the open result, not the dialog.
    end.result.tableHandle = nullptr;
    end.result.storedQuery = nullptr;
    record.statement = use.CopyStatement(end.result.statement);
    if (!record.statement) {
        DropResult(record, use);
        return -1;
    }
    if (tablePassedIn) return 0;
    const int status = UseResult(end, taken, record, use);
    if (!callerRecord) {
        use.FreeStatement(record.statement);
        record.statement = nullptr;
    }
    return status;
}
