// The SQL assistant's run around its dialog: which table of the current
// document it edits, the statement as it runs, and what becomes of the
// result when the dialog ends.
#pragma once

#include <cstdint>

#include "document_records.h"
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
