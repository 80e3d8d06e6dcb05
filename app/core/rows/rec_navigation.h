// Moving rows from record to record: the positioning is decided here
// (the found set for the main table, the join path for related tables, the
// request list in find mode) and the reading is the records subsystem's.
#pragma once

#include <cstdint>

#include "rec_pos.h"

namespace app {

// 1 when a record was reached, 0 otherwise.
int RecMoveFirst(RecPosBuffer* buffer, uint16_t table);
int RecMoveNext(RecPosBuffer* buffer, uint16_t table, int keepBounds);
int RecMoveFirstForPanel(RecPosBuffer* buffer, int panel);
int RecMoveNextForPanel(RecPosBuffer* buffer, int panel);
int RecMovePrevInLayout(RecPosBuffer* buffer);

// The row kept by a field-bearing design object, made on first use when the
// object's flags ask for one (0x40 last record of the body table, 0x01 first
// record of the body panel); null otherwise.
RecPosBuffer* RecGetObjectPos(ObjSlotData* object);

// Positions table t of `buffer` on the record `source` shows, through t's
// cached record list (flags bit 0 refresh the cached entry, bit 1 also
// when sorted, 0x8000 backwards). 1 unless the lookup failed.
int RecLocateInCache(RecPosBuffer* buffer, const RecPosBuffer* source, uint16_t table, int flags);
// Summary position of the row before a commit; *result bit 0: a new main
// record. The commit's result, or 1.
int RecCheckSummaryPosition(RecPosBuffer* buffer, uint16_t* result);
// Commits the current record. Mode 1 save and repaint, 2 leave. Results:
// 0 refused, 1 done, 2 a new record was stored (mode 1).
inline constexpr int kCommitSave = 1;
inline constexpr int kCommitLeave = 2;
int RecCommitCurrent(int flag, int mode);

// The expression library's last-record test: 1 when the row has no next
// record of its main table (a copy of the row is moved; the row stays);
// 1 without a row.
int RowIsLastRecord(DocumentRecord* doc, const RecPosBuffer* row, uint16_t mainTable);

// The row an evaluation works on, for the last-record test. Evaluations
// over a row other than the current view's open a scope around their
// evaluation; without one the current view's row is used.
class ExprRowScope {
public:
    ExprRowScope(DocumentRecord* doc, const RecPosBuffer* row, uint16_t mainTable);
    ~ExprRowScope();
    ExprRowScope(const ExprRowScope&) = delete;
    ExprRowScope& operator=(const ExprRowScope&) = delete;

private:
    DocumentRecord* savedDoc_;
    const RecPosBuffer* savedRow_;
    uint16_t savedTable_;
    bool savedSet_;
};

// Installs the rows' last-record test behind the engine's record callback
// (ExprNextRecordExists).
void InstallViewRows();

}  // namespace app
