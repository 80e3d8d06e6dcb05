// The SQL assistant's run around its dialog: which table of the current
// document it edits, the statement as it runs, and what becomes of the
// result when the dialog ends.
#pragma once

#include <cstdint>

#include "chosen_tables.h"
#include "document_records.h"
#include "platform/win_types.h"
#include "qengine.h"
#include "query_items.h"

// The table description the assistant hands back (zero-filled before use):
// what a new document or a replaced SQL query table is opened from.
struct SqlAsstResult {
    uint32_t typeIndex;
    char name[261];
    TableHandle* tableHandle;  // the statement's open result
    uint32_t spare;
    EngineConnectionRecord* connection;
    char* statement;
    AsstQueryItem* storedQuery;  // kind 13
    OpenParameterBlock openBlock;
    char server[200];
    char user[200];
    uint8_t resultFlag;
};

// What the dialog leaves behind when it ends with result 0.
struct SqlAsstRunEnd {
    SqlAsstResult result;
    int chosenMode;               // 560 new document, 537 replace the table, 0 neither
    bool givenTextWithoutQuery;   // opened on a statement without a stored query
};

inline constexpr int kAsstModeNewDocument = 560;
inline constexpr int kAsstModeReplaceTable = 537;

// The table the assistant edits when it is opened without one: the first
// table (from id 1) that carries a statement, else the last table; null for
// a document without tables.
TableRecord* AsstPickQueryTable(DocumentRecord* doc);

// The statement as it runs: every carriage return and line feed a blank.
void AsstSqlRunText(char* text);

// A failed run's status as the user is told it: a statement the engine
// cannot convert (-2002) and -7016 have messages of their own.
int AsstMapRunStatus(int status);

// The program around the result: each call answers 0 on success. The
// document and replacement calls own the result's table handle and stored
// query from the moment they are called, whatever they answer.
class SqlAsstResultUse {
public:
    virtual ~SqlAsstResultUse() = default;
    // A copy of the statement the caller owns (null when memory is short),
    // released with FreeStatement.
    virtual char* CopyStatement(const char* text);
    virtual void FreeStatement(char* text);
    virtual int OpenNewDocument(SqlAsstResult* result) = 0;
    virtual int CommitCurrentRecord() = 0;
    virtual int ReplaceTable(TableRecord* table, SqlAsstResult* result) = 0;
    // After a replacement (whatever it answered): the view re-reads when it
    // was replaced, is prepared for browsing, and the document is changed.
    virtual void AfterReplace(TableRecord* table, bool replaced) = 0;
    virtual void CloseTable(TableHandle* handle);
};

// Takes over the result of a dialog that ended with 0. With a table passed
// in, the result goes to the caller's record; without, mode 560 opens a new
// document, 537 replaces `taken`, 0 does nothing more. A result nobody took
// (mode 0, a statement that could not be copied, a record that could not be
// committed) has its table closed and its stored query freed. 0 when the
// result was used, -1 when the statement could not be copied or the record
// not committed, 1 when the new document did not open, else the
// replacement's status.
int AsstTakeOverResult(SqlAsstRunEnd& end, bool tablePassedIn, TableRecord* taken, SqlAsstResult* callerRecord,
                       SqlAsstResultUse& use);

// The scratch schema, connection and result of one run of the assistant.
struct SqlQueryContext {
    DocumentRecord* document = nullptr;  // scratch, "SqlAssistant", no tables of the user's
    uint32_t typeCode = 0;
    int32_t typeIndex = -1;
    EngineConnectionRecord* connection = nullptr;
    EngineConnectionRecord* givenConnection = nullptr;
    char serverText[200] = {};
    char userText[200] = {};
    uint32_t changeCounter = 0;
    uint32_t tablesStamp = 0, joinStamp = 0, fieldsStamp = 0, sortStamp = 0;
    const char* givenSqlText = nullptr;
    AsstQueryItem* givenQuery = nullptr;
    SqlAsstResult result{};
    AsstChosenTableList chosen;  // the tables the query runs on, in the scratch document
};

// The data-source type code whose saved queries run on another host's type.
inline constexpr uint32_t kTypeCodeQueryHost = 350;
inline constexpr uint32_t kTypeCodeQueryHostRun = 206;

// The engine as the run of a statement uses it.
class SqlAsstEngine {
public:
    virtual ~SqlAsstEngine() = default;
    virtual uint32_t TypeCode(int typeIndex) = 0;
    // The index of a type code; false when the engine has no such type.
    virtual bool FindTypeIndex(uint32_t typeCode, uint32_t* typeIndex) = 0;
    // A connection for the type; null when it could not be made.
    virtual EngineConnectionRecord* Connect(uint32_t typeIndex) = 0;
    virtual int Open(EngineConnectionRecord* connection, int typeIndex, const char* text, TableHandle** handle,
                     OpenParameterBlock* block) = 0;
    // The first table named by the statement; false when none is found.
    virtual bool FirstTableName(EngineConnectionRecord* connection, int typeIndex, const char* text,
                                char name[261]) = 0;
    virtual void UseConnection(EngineConnectionRecord* connection) = 0;
    virtual void Report(int status, const char* tableName, DocumentRecord* scratch, int typeIndex) = 0;
};

// What the panels give the run: the first chosen table's name (null for
// none) and whether a chosen table's data-source choice carries its second
// word.
struct SqlAsstRunInput {
    const char* firstTableName = nullptr;
    bool choiceSecondWord = false;
    AsstQueryItem* storedQuery = nullptr;  // owned by the result once the statement ran
};

// Runs the statement (`text` is changed: line breaks become blanks) and
// fills context.result. 0 when it ran; else the failure is reported (or,
// for a query-host type without a runnable host, nothing happens) and the
// dialog stays open: 1 when nothing ran, else the mapped status.
int AsstRunStatement(SqlQueryContext& context, char* text, const SqlAsstRunInput& input, SqlAsstEngine& engine);

// The engine itself: the program's type table, SQLOpen, connections made
// through the document's log-in and failures told through ReportError.
class SqlAsstProgramEngine : public SqlAsstEngine {
public:
    explicit SqlAsstProgramEngine(const SqlQueryContext& context) : context_(context) {}
    uint32_t TypeCode(int typeIndex) override;
    bool FindTypeIndex(uint32_t typeCode, uint32_t* typeIndex) override;
    EngineConnectionRecord* Connect(uint32_t typeIndex) override;
    int Open(EngineConnectionRecord* connection, int typeIndex, const char* text, TableHandle** handle,
             OpenParameterBlock* block) override;
    bool FirstTableName(EngineConnectionRecord* connection, int typeIndex, const char* text,
                        char name[261]) override;
    void UseConnection(EngineConnectionRecord* connection) override;
    void Report(int status, const char* tableName, DocumentRecord* scratch, int typeIndex) override;

private:
    const SqlQueryContext& context_;
};

// Templates of the assistant's dialog: its own, and the linked form the
// spreadsheet product's query link opens.
inline constexpr int kAsstTemplateSql = 31000;
inline constexpr int kAsstTemplateSqlLinked = 31022;

// Whether the spreadsheet product's query link is waiting: both of its
// atoms exist. Atoms are per process here, so only a link made inside this
// program is seen.
bool AsstLinkedAtomsExist();

// How the dialog starts.
struct SqlAsstDialogStart {
    int templateId = kAsstTemplateSql;
    bool openedForTable = false;
    int connectPending = 0;
    int32_t connectTypeIndex = -1;
    bool linked = false;  // opened by the spreadsheet product's query link
};

// The dialog itself: runs modally on the context; its result, and when it is
// 0 (a statement ran), `end` filled.
class SqlAsstDialog {
public:
    virtual ~SqlAsstDialog() = default;
    virtual int Run(HWND parent, SqlQueryContext& context, const SqlAsstDialogStart& start, SqlAsstRunEnd* end) = 0;
};

// A context for a run: a scratch document "SqlAssistant" and, for a table,
// its connection, type, statement and stored query. False when the scratch
// document could not be made.
bool AsstContextInit(SqlQueryContext& context, const TableRecord* table, SqlAsstEngine& engine);
void AsstContextFree(SqlQueryContext& context);

// The assistant: on `table` (null: the current document's query table, or a
// new query), its result copied into `result` when a table was passed in,
// else used as the dialog's mode says. 0 when a statement ran and its result
// was taken over, -1 when it could not be used, 1 when the new document did
// not open, the replacement's status, or the dialog's own result when the
// user cancelled.
int AsstOpenSqlAssistant(HWND parent, TableRecord* table, SqlAsstResult* result, int connectPending,
                         DocumentRecord* current, bool linkedAtomsExist, SqlAsstDialog& dialog,
                         SqlAsstResultUse& use, SqlAsstEngine& engine);

// What the dialog's state update decides from its panels.
struct SqlAsstPanelsState {
    bool tablesReady = false, joinReady = false, fieldsReady = false;
    bool speaksSql = false;          // the first chosen table's source speaks its own SQL
    bool editedByHand = false;       // the SQL text panel's text
    bool newQueryOffered = false;    // button 564 enabled
    int conditionPanels = 1;
    bool currentIsCondition = false, currentIsSqlText = false;
    bool joinPanelShown = false;     // panel 1 is the join panel
    bool firstTableIsQueryResult = false;  // the current document's first table carries option 4
};
struct SqlAsstFrameState {
    bool okEnabled = false;
    int joinPanel = 0;                // +1 insert at position 1, -1 take out, 0 leave
    bool removeCondition = false;     // 559 enabled and shown
    bool regenerate = false;          // 558 enabled and shown
    bool allTabs = false;             // every tab enabled
    bool sqlTextTabOnly = false;      // only the SQL text tab (and the tables tab when tablesTab)
    bool tablesTab = true;
    bool storedQueryMode = false;     // tables panel in stored-query mode, 560/508/509 disabled
};
SqlAsstFrameState AsstFrameState(const SqlAsstPanelsState& s);
