/*
 * Runs a session of the SQL assistant from start to end. The table to edit is loaded into a
 * scratch context, the dialog works on that context, and its result goes to the caller's record,
 * into a new document or in place of a table. AsstRunStatement opens the statement and fills the
 * context's result; AsstOpenSqlAssistant joins the other steps. The open table handle and the
 * stored query change owner on the way, so a step that does not hand them on has to drop them.
 * Dialog, engine and document actions are reached through the interfaces passed in.
 */
#include "sql_assistant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win_user.h"
#include "qengine_ops.h"
#include "schema.h"
#include "table_helpers.h"

// Ids count from 1 and gaps among them are skipped. The loop stops at the first statement that is
// not empty, so `last` matters only when no table carries one.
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

// Changes the text in place, character for character, so its length stays the same and a CR LF
// pair becomes two blanks.
void AsstSqlRunText(char* text) {
    if (!text) return;
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
}

// A status without a case of its own, 0 included, passes through unchanged.
int AsstMapRunStatus(int status) {
    switch (status) {
    case -2002: return -9851;
    case -7016: return -9823;
    default: return status;
    }
}

// Null text is copied as an empty string, so a null answer means only that memory ran out. The
// copy comes from malloc; a subclass that allocates differently must override FreeStatement too.
char* SqlAsstResultUse::CopyStatement(const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

void SqlAsstResultUse::FreeStatement(char* text) { std::free(text); }

// kNoEngineTable is not null, yet it must not reach XCloseTable either.
void SqlAsstResultUse::CloseTable(TableHandle* handle) {
    if (handle && handle != kNoEngineTable) XCloseTable(handle);
}

namespace {

// Closes the open result and frees the stored query of a result nobody took.
void DropResult(SqlAsstResult& result, SqlAsstResultUse& use) {
    // Both pointers are cleared once released, because the record may be the caller's and would
    // otherwise keep a dead handle and query.
    use.CloseTable(result.tableHandle);
    result.tableHandle = nullptr;
    AsstQueryItemFree(result.storedQuery);
    result.storedQuery = nullptr;
}

// A statement given without a stored query is put back in its table whatever mode the dialog
// chose. With no table to replace, the result is dropped and that still counts as success.
int UseResult(SqlAsstRunEnd& end, TableRecord* taken, SqlAsstResult& record, SqlAsstResultUse& use) {
    const int mode = end.givenTextWithoutQuery ? kAsstModeReplaceTable : end.chosenMode;
    if (mode == kAsstModeNewDocument) return use.OpenNewDocument(&record) == 0 ? 0 : 1;
    if (mode != kAsstModeReplaceTable || !taken) {
        DropResult(record, use);
        return 0;
    }
    // The commit comes before the replacement, while the result still belongs to this function, so
    // a failed commit has to drop it. After ReplaceTable is called nothing may be dropped here.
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
    // The struct copy left this pointer on the dialog's own text. The record needs a separate
    // copy, which FreeStatement can release.
    record.statement = use.CopyStatement(end.result.statement);
    if (!record.statement) {
        DropResult(record, use);
        return -1;
    }
    if (tablePassedIn) return 0;
    const int status = UseResult(end, taken, record, use);
    // The local record ends with this call, so its statement is freed here; OpenNewDocument and
    // ReplaceTable can rely on that text only while they run.
    if (!callerRecord) {
        use.FreeStatement(record.statement);
        record.statement = nullptr;
    }
    return status;
}

namespace {

// A saved query of the query host runs on a connection of the host's
// runnable type; false when there is none to be had.
bool RedirectQueryHost(SqlQueryContext& context, SqlAsstEngine& engine) {
    // A type index of -1 means no type is known yet and needs no redirecting. The context is
    // changed only after both the type and a connection were found.
    if (context.typeIndex == -1 || engine.TypeCode(context.typeIndex) != kTypeCodeQueryHost) return true;
    uint32_t index = 0;
    if (!engine.FindTypeIndex(kTypeCodeQueryHostRun, &index)) return false;
    EngineConnectionRecord* connection = engine.Connect(index);
    if (!connection) return false;
    context.typeCode = kTypeCodeQueryHostRun;
    context.typeIndex = static_cast<int32_t>(index);
    context.connection = context.givenConnection = connection;
    return true;
}

// Longer names are cut to 260 characters, and the terminator is kept.
void CopyName(char name[261], const char* text) {
    std::snprintf(name, 261, "%s", text);
}

}  // namespace

int AsstRunStatement(SqlQueryContext& context, char* text, const SqlAsstRunInput& input, SqlAsstEngine& engine) {
    AsstSqlRunText(text);
    if (!RedirectQueryHost(context, engine)) return 1;
    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    const int status = engine.Open(context.connection, context.typeIndex, text ? text : "", &handle, &block);
    char parsed[261] = {};
    // Parsed before the status is looked at, since both the failure report and the result's name
    // may need it.
    const bool haveParsed = engine.FirstTableName(context.connection, context.typeIndex, text ? text : "", parsed);
    if (status != 0) {
        const int mapped = AsstMapRunStatus(status);
        engine.Report(mapped, haveParsed ? parsed : "sqlasst", context.document, context.typeIndex);
        return mapped;
    }
    engine.UseConnection(context.connection);
    if (input.choiceSecondWord) block.words[0] |= 1;
    SqlAsstResult& r = context.result;
    r = SqlAsstResult{};
    r.typeIndex = static_cast<uint32_t>(context.typeIndex);
    // The chosen table's name comes first, then the one found in the statement, then a fixed name.
    CopyName(r.name, input.firstTableName && input.firstTableName[0] ? input.firstTableName
                     : haveParsed                                     ? parsed
                                                                      : "sqlasst");
    r.tableHandle = handle;
    r.connection = context.connection;
    // Only the pointer is stored, so `text` must stay alive until AsstTakeOverResult has copied
    // it.
    r.statement = text;
    r.storedQuery = input.storedQuery;
    r.openBlock = block;
    return 0;
}

bool AsstContextInit(SqlQueryContext& context, const TableRecord* table, SqlAsstEngine& engine) {
    context.document = schema::DocCreate("SqlAssistant", 0);
    if (!context.document) return false;
    context.chosen.SetDocument(context.document);
    if (!table) return true;
    context.typeCode = table->dataSourceType;
    uint32_t index = table->typeIndex;
    // A table with a connection keeps its own type index. Without one the index is looked up by
    // type code, and when that fails the context stays at -1.
    if (table->connection || engine.FindTypeIndex(table->dataSourceType, &index))
        context.typeIndex = static_cast<int32_t>(index);
    context.connection = context.givenConnection = table->connection;
    context.givenSqlText = table->queryText;
    context.givenQuery = table->queryItem;
    return true;
}

void AsstContextFree(SqlQueryContext& context) {
    if (context.document) schema::DocDestroy(context.document, 1);
    context.document = nullptr;
    context.chosen = AsstChosenTableList{};
}

int AsstOpenSqlAssistant(HWND parent, TableRecord* table, SqlAsstResult* result, int connectPending,
                         DocumentRecord* current, bool linkedAtomsExist, SqlAsstDialog& dialog,
                         SqlAsstResultUse& use, SqlAsstEngine& engine) {
    const bool passedIn = table != nullptr;
    TableRecord* taken = passedIn ? table : AsstPickQueryTable(current);
    SqlAsstDialogStart start;
    start.openedForTable = passedIn;
    if (taken) {
        start.connectPending = connectPending;
        start.connectTypeIndex = static_cast<int32_t>(taken->typeIndex);
    } else if (linkedAtomsExist) {
        start.templateId = kAsstTemplateSqlLinked;
        start.linked = true;
    }
    SqlQueryContext context;
    if (!AsstContextInit(context, taken, engine)) return -1;
    SqlAsstRunEnd end{};
    int status = dialog.Run(parent, context, start, &end);
    // Only a dialog that ended with 0 leaves a result to take over; the context is freed either
    // way.
    if (status == 0) status = AsstTakeOverResult(end, passedIn, taken, result, use);
    AsstContextFree(context);
    return status;
}

bool AsstLinkedAtomsExist() { return GlobalFindAtomA("Tabra Query") && GlobalFindAtomA("Tabra SHORTCUTS"); }

SqlAsstFrameState AsstFrameState(const SqlAsstPanelsState& s) {
    SqlAsstFrameState f;
    // Text edited by hand is enough for OK. Otherwise tables and fields must be ready, and the
    // joins too if the source speaks its own SQL.
    f.okEnabled = s.editedByHand || (s.tablesReady && (!s.speaksSql || s.joinReady) && s.fieldsReady);
    if (s.speaksSql && !s.joinPanelShown) f.joinPanel = 1;
    if (!s.speaksSql && s.joinPanelShown) f.joinPanel = -1;
    // Removal needs at least two condition panels, so one remains.
    f.removeCondition = s.conditionPanels >= 2 && s.currentIsCondition;
    f.regenerate = s.currentIsSqlText && s.editedByHand && !s.newQueryOffered;
    if (s.editedByHand) {
        f.sqlTextTabOnly = true;
        f.tablesTab = !s.newQueryOffered;
    } else {
        f.allTabs = s.tablesReady;
        f.tablesTab = true;
    }
    f.storedQueryMode = s.firstTableIsQueryResult;
    return f;
}
