/*
 * Moves row buffers to first and next records and commits the current one. A move reads document,
 * view, tables and mode once, then picks its route: find mode steps requests, the main table moves
 * directly, and related tables are sought under their parent row. Panel moves add ordered panels
 * and relation paths on top of this. The last-record test reuses the same forward step on a copy,
 * for a scoped evaluation row or else the view's row.
 */
#include "rec_navigation.h"

#include "joins.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "view_context.h"
#include "view_modes.h"

namespace app {

namespace {

constexpr int kSeekFirst = 0;
constexpr int kSeekNext = 1;
constexpr int kMoveFirst = 0;
constexpr int kMoveNext = 1;
constexpr int kPathNoRepeat = 0x8000;
constexpr uint32_t kDataSorted = 0x01;
constexpr uint32_t kDataGrouped = 0x02;
constexpr uint32_t kViewNoUpdate = 0x10;
constexpr int kStatusPaneRecord = 3;
constexpr int kStatusPaneCount = 11;
constexpr UINT kObjMsgLeaveRow = 65;

// What a move reads of the view it works for.
struct RowContext {
    DocumentRecord* doc = nullptr;
    void* view = nullptr;
    uint16_t main = 0;
    uint16_t detail = 0;
    bool find = false;
    uint32_t dataState = 0;
};

RowContext CurrentRows() {
    RowContext c;
    c.doc = CurrentView().document;
    c.view = CurrentView().view;
    c.main = CurrentMainTable();
    c.detail = CurrentDetailTable();
    c.find = CurrentInFindMode();
    c.dataState = CurrentDataState();
    return c;
}

bool TableKnown(const RowContext& c, uint16_t t) { return c.doc && t != 0 && t <= c.doc->tableCount; }

// Positions t on its first record, moving parents of unknown status first by recursion. With main
// table 1, table 2 under 1 and table 3 under 2, nothing known yet, a call for 3 calls itself for 2
// and then for 1, and the moves run in the order 1, 2, 3. A related table left empty under an
// empty parent still answers 1; a parent that could not be positioned answers 0.
int MoveFirst(const RowContext& c, RecPosBuffer* buffer, uint16_t t) {
    if (!c.doc || !buffer) return 0;
    RecPosSetStatus(c.doc, buffer, kVariableTableId, kRowLoaded);
    if (!TableKnown(c, t)) {
        VlmrSupInternalError();
        return 0;
    }
    if (c.find) return Neighbour().grids->RowStepTablePosition(buffer, t, kSeekFirst);
    RecordsServices* records = Neighbour().records;
    int result = 0;
    if (t == c.main) {
        result = records->RowMoveTableRecord(buffer, t, kMoveFirst);
    } else {
        const uint16_t parent = joins::DocGetJoinEntry(c.doc, c.main, t);
        if (parent && RecPosStatus(c.doc, buffer, parent) == kRowUnknown && !MoveFirst(c, buffer, parent)) {
            RecPosSetStatus(c.doc, buffer, t, kRowEmpty);
            return 0;
        }
        if (parent && RecPosStatus(c.doc, buffer, parent) == kRowEmpty) {
            // No parent record: no record of t either, unless the found set
            // keeps t's record beside the parent's (rows of the detail path).
            RecPosSetStatus(c.doc, buffer, t, kRowEmpty);
            result = 1;
            const FoundSetData* found = c.view ? Neighbour().views->ViewFoundSet(c.view) : nullptr;
            const bool onDetailPath = t == c.detail || records->JoinPathContains(c.main, t, c.detail);
            uint32_t id = 0;
            // The stored id is used only when main and detail tables differ and the found set has
            // one for this parent; otherwise t stays empty.
            if (c.main != c.detail && found && onDetailPath &&
                records->FoundSetRelatedId(found, t, parent, RecPosRecordId(buffer, parent), &id))
                RecPosSetRecordId(buffer, t, id);
        } else {
            RecPosSetStatus(c.doc, buffer, t, kRowUnknown);
            result = records->RowSeekFoundSet(buffer, t, kSeekFirst, 0);
        }
        if (!result) VlmrSupInternalError();
    }
    records->RecPosMarkDependents(buffer, t);
    return result;
}

int MoveNext(const RowContext& c, RecPosBuffer* buffer, uint16_t t, int keepBounds) {
    if (!c.doc || !buffer) return 0;
    if (!TableKnown(c, t)) {
        VlmrSupInternalError();
        return 0;
    }
    RecordsServices* records = Neighbour().records;
    int result = 0;
    if (c.find) {
        result = Neighbour().grids->RowStepTablePosition(buffer, t, kSeekNext);
    } else if (t == c.main) {
        // A row that no longer sorts where it stood is read again first.
        if ((c.dataState & kDataSorted) && RecPosStatus(c.doc, buffer, t) != kRowEmpty &&
            records->RowCompareSortOrder(buffer, buffer, t) == -1 && !records->RowReload(buffer)) {
            VlmrSupInternalError();
            return 0;
        }
        result = records->RowMoveTableRecord(buffer, t, kMoveNext);
    } else {
        result = records->RowSeekFoundSet(buffer, t, kSeekNext, keepBounds);
    }
    if (result) records->RecPosMarkDependents(buffer, t);
    return result;
}

int BodyPanel() {
    const void* layout = CurrentView().layout;
    return layout ? Neighbour().views->LayoutBodyPanel(layout) : 0;
}

uint16_t PanelTableOf(int panel) {
    const void* layout = CurrentView().layout;
    return layout ? Neighbour().views->PanelTable(layout, panel) : 0;
}

// The last-record test's row: an evaluation's scope, else the current view's.
struct EvaluationRow {
    DocumentRecord* doc = nullptr;
    const RecPosBuffer* row = nullptr;
    uint16_t main = 0;
    // Tells a scope that is in place from none at all, as a scope may itself hold a null document
    // or row.
    bool set = false;
};
EvaluationRow& ScopeRow() {
    static EvaluationRow row;
    return row;
}

// The scope wins over the view; without a view the row is null, and RowIsLastRecord then answers
// 1.
int LastRecordTest(void*) {
    const EvaluationRow& scope = ScopeRow();
    if (scope.set) return RowIsLastRecord(scope.doc, scope.row, scope.main);
    const void* view = CurrentView().view;
    const RecPosBuffer* row = view ? Neighbour().views->ViewRowBuffer(view) : nullptr;
    return RowIsLastRecord(CurrentView().document, row, CurrentMainTable());
}

}  // namespace

int RecMoveFirst(RecPosBuffer* buffer, uint16_t table) { return MoveFirst(CurrentRows(), buffer, table); }

int RecMoveNext(RecPosBuffer* buffer, uint16_t table, int keepBounds) {
    return MoveNext(CurrentRows(), buffer, table, keepBounds);
}

int RecMoveFirstForPanel(RecPosBuffer* buffer, int panel) {
    const RowContext c = CurrentRows();
    ViewsServices* views = Neighbour().views;
    RecordsServices* records = Neighbour().records;
    const void* layout = CurrentView().layout;
    const uint16_t table = PanelTableOf(panel);
    // A panel that handles the move itself has the final word. The body panel is excluded here by
    // a test; RecMoveNextForPanel needs none, having returned for the body already.
    if (int moved = 0; panel != BodyPanel() && views->PanelOrderedMove(buffer, panel, kMoveFirst, &moved))
        return moved;
    if (table != c.main && layout && views->PanelHasPath(layout, panel)) {
        records->RecPosPrepareJoin(buffer, table);
        views->RowMoveAlongPath(buffer, c.main, table, kMoveFirst, 0);
        return 1;
    }
    if (panel == BodyPanel()) {
        // With a separate detail table, the table's dependents are marked and its status goes back
        // to unknown before the walk down to the detail table begins.
        if (c.main != c.detail) {
            records->RecPosMarkDependents(buffer, table);
            RecPosSetStatus(c.doc, buffer, table, kRowUnknown);
            return views->RowMoveAlongPath(buffer, table, c.detail, kMoveFirst, kPathNoRepeat);
        }
        if (table == c.main) return 1;
    }
    // A panel on the main table shows the row already held: this answers 1 without a move and
    // RecMoveNextForPanel answers 0, which makes it one row.
    if (table == c.main) return 1;
    return MoveFirst(c, buffer, table);
}

int RecMoveNextForPanel(RecPosBuffer* buffer, int panel) {
    const RowContext c = CurrentRows();
    ViewsServices* views = Neighbour().views;
    if (panel == BodyPanel()) {
        // Grouped data has its own step through the members of a group; find mode skips it even if
        // the state bit is set.
        if (!c.find && (c.dataState & kDataGrouped)) return Neighbour().records->RowNextGroupMember(buffer);
        if (c.detail == c.main) return MoveNext(c, buffer, c.main, 1);
        return views->RowMoveAlongPath(buffer, c.main, c.detail, kMoveNext, kPathNoRepeat);
    }
    if (int moved = 0; views->PanelOrderedMove(buffer, panel, kMoveNext, &moved)) return moved;
    const uint16_t table = PanelTableOf(panel);
    if (table == c.main) return 0;
    // A panel with a relation path steps from the main table across the
    // tables between; others under the table they hang from.
    const void* layout = CurrentView().layout;
    const uint16_t from =
        layout && views->PanelHasPath(layout, panel) ? c.main : joins::DocGetJoinEntry(c.doc, c.main, table);
    return views->RowMoveAlongPath(buffer, from, table, kMoveNext, 0);
}

int RecMovePrevInLayout(RecPosBuffer* buffer) {
    return Neighbour().records->RecMovePrevForPanel(buffer, BodyPanel());
}

// Gives the row an object keeps, creating it on first use. Flag 0x40 asks for the last record and
// wins over 0x01, which asks for the first; with neither, no row is created. The object keeps the
// new row, so callers must not free it.
RecPosBuffer* RecGetObjectPos(ObjSlotData* object) {
    if (!object) return nullptr;
    ViewsServices* views = Neighbour().views;
    if (RecPosBuffer* kept = views->ObjKeptRow(object)) return kept;
    const uint32_t flags = views->ObjFlags(object);
    if (!(flags & 0x40) && !(flags & 0x01)) return nullptr;
    RecPosBuffer* row = RecPosAlloc(0);
    if (!row) return nullptr;
    if (flags & 0x40) Neighbour().records->RecMoveLastForBody(row);
    else RecMoveFirstForPanel(row, BodyPanel());
    views->ObjSetKeptRow(object, row);
    return row;
}

// Locates the cached entry of table t for buffer, going by source. Answers 1 with nothing done in
// find mode, and for sorted data unless flags has the bit of value 2.
int RecLocateInCache(RecPosBuffer* buffer, const RecPosBuffer* source, uint16_t t, int flags) {
    const RowContext c = CurrentRows();
    if (c.find || ((c.dataState & kDataSorted) && !(flags & 2))) return 1;
    if (!c.doc || !buffer || !source) return 0;
    RecordsServices* records = Neighbour().records;
    RecPosBuffer* scratch = nullptr;
    const RecPosBuffer* from = source;
    if (RecPosStatus(c.doc, source, t) == kRowNew) {
        // When both rows are new there is no step back: with the bit of value 1 the buffer is
        // located against itself, and the answer is 1 either way.
        if (RecPosStatus(c.doc, buffer, t) == kRowNew) {
            if (flags & 1) records->RowLocateCachedEntry(buffer, buffer, t, flags);
            return 1;
        }
        // A new record stands after the record before it in its panel.
        const void* layout = CurrentView().layout;
        const int tablePanel = layout ? Neighbour().views->LayoutPanelOfTable(layout, t) : 0;
        const int panel = tablePanel ? tablePanel : BodyPanel();
        scratch = RecPosDuplicateFor(c.doc, source);
        RecPosBuffer* moved = scratch ? scratch : const_cast<RecPosBuffer*>(source);
        records->RecMovePrevForPanel(moved, panel);
        from = moved;
    }
    int result = 1;
    if (RecPosStatus(c.doc, buffer, t) != kRowEmpty && records->RowLocateCachedEntry(buffer, from, t, flags) < 0) {
        VlmrSupInternalError();
        result = 0;
    }
    RecPosFree(scratch);
    return result;
}

// Works only when the view's data has summaries; otherwise, in find mode or without a view, it
// answers 1 at once with *result 0. Bit 0 of *result stands for a new main record, which
// RecCommitCurrent turns into its answer 2.
int RecCheckSummaryPosition(RecPosBuffer* buffer, uint16_t* result) {
    uint16_t scratchResult = 0;
    uint16_t& word = result ? *result : scratchResult;
    word = 0;
    const RowContext c = CurrentRows();
    RecordsServices* records = Neighbour().records;
    if (c.find || !c.view || !records->DataStateHasSummaries(c.view)) return 1;
    Neighbour().views->ViewClearUndo(c.view);
    int committed = 1;
    if (records->DocAnyTableFlagged(c.doc)) {
        committed = records->RowCommit(&word);
    } else {
        RecPosBuffer* row = buffer ? buffer : Neighbour().views->ViewRowBuffer(c.view);
        records->SummaryUpdateMaps(row, c.main);
        if (RecPosStatus(c.doc, row, c.main) == kRowNew) word |= 1;
        // An edit snapshot replaces the caller's buffer and the view's saved row, but not for a
        // new record, nor when the view's own row was used.
        if (buffer && records->EditSnapshotFlag() && !(word & 1)) {
            if (const auto* snapshot = static_cast<const RecPosBuffer*>(records->EditSnapshotRow())) {
                RecPosCopyFor(c.doc, buffer, snapshot);
                if (RecPosBuffer* saved = Neighbour().views->ViewSavedRow(c.view))
                    RecPosCopyFor(c.doc, saved, snapshot);
            }
        }
    }
    if (committed == 1) records->SummaryFreeViewBlocks(c.view);
    return committed;
}

// Returns 0 on failure, 1 when done and 2 when a save stored a new record; a grid layout hands the
// whole job to GridCommit. The row is duplicated before the commit because the later comparisons
// need it both as it was and as it is.
int RecCommitCurrent(int flag, int mode) {
    CurrentViewContext& ctx = CurrentView();
    ViewsServices* views = Neighbour().views;
    RecordsServices* records = Neighbour().records;
    if (ctx.layout && LayoutIsGrid(views->LayoutKindWord(ctx.layout)))
        return Neighbour().grids->GridCommit(ctx.window, mode);
    views->StatusRefreshPane(kStatusPaneRecord);
    void* view = ctx.view;
    RecPosBuffer* row = view ? views->ViewRowBuffer(view) : nullptr;
    if (!view || !row) return 1;
    // A pending edit that cannot be refreshed stops here, before find, commit or repositioning
    // have begun.
    if (views->ViewHasPendingEdit(view) && !views->ViewRefreshRecord(view)) return 0;
    if (mode == kCommitSave && !(views->ViewFlags(view) & kViewNoUpdate) && ctx.window) UpdateWindow(ctx.window);

    const RowContext c = CurrentRows();
    RecPosBuffer* saved = RecPosDuplicateFor(c.doc, row);
    RecPosBuffer* repositioned = nullptr;
    if (c.find) {
        if (mode == kCommitSave) {
            records->FindPerformCurrent(0);
            views->StatusRefreshPane(kStatusPaneRecord);
            views->StatusRefreshPane(kStatusPaneCount);
        } else if (mode == kCommitLeave) {
            records->RowCancelEdit(0, mode);
        }
        // Any other mode keeps the request being typed: moving between
        // requests must neither run nor drop the find.
    } else if (c.main && records->RowCompareSortOrder(row, row, c.main) != -1) {
        // The view re-positions on the record next to this one afterwards.
        repositioned = RecPosDuplicateFor(c.doc, row);
        // The row before is tried first, and the one after it only when that move fails.
        if (repositioned && !records->RecMovePrevForPanel(repositioned, BodyPanel()))
            RecMoveNextForPanel(repositioned, BodyPanel());
    }
    uint16_t summary = 0;
    const int committed = RecCheckSummaryPosition(nullptr, &summary);
    int result = 1;
    if (!committed) {
        // After a failed commit the row is redrawn only when the body panel's table differs from
        // the saved copy.
        if (saved && !RecPosEqual(saved, row, PanelTableOf(BodyPanel()))) views->ViewRedrawRow(view, row);
        result = 0;
    } else if (mode == kCommitSave) {
        const bool newStored = (summary & 1) != 0;
        if (ctx.layout && views->LayoutHasRepeatingPanels(ctx.layout)) views->ViewRepaintRows(view);
        if (newStored && !c.find) {
            const int32_t number = views->ViewRecordNumber(view);
            // A number of 5 becomes 4 after a new record was stored; -1 is left as it is.
            if (number != -1) views->ViewSetRecordNumber(view, number - 1);
        }
        if (repositioned) {
            views->ViewSetCurrentRow(view, repositioned);  // the view owns it now
            repositioned = nullptr;
        }
        result = newStored ? 2 : 1;
    } else {
        if (saved && !RecPosEqual(saved, row, c.main)) {
            records->DocReplaceSavedRows(c.doc, saved, row);
            views->ViewRedrawRow(view, saved);
        }
        const bool panels = ctx.layout && views->LayoutHasRepeatingPanels(ctx.layout);
        if (panels) views->ViewFreePanelRows(view);
        if (flag) {
            views->ViewRepaintRows(view);
            if (ctx.layout && views->LayoutBodyPanel(ctx.layout)) {
                views->ViewFreePanelRows(view);
                const uint32_t count = views->LayoutObjectCount(ctx.layout);
                for (uint32_t i = 1; i <= count; ++i) {
                    ObjSlotData* object = views->LayoutObjectSlot(ctx.layout, i);
                    if (object && views->ObjTypeCode(object) == 13)
                        Neighbour().objects->ObjProc(object, kObjMsgLeaveRow, 4, 0);
                }
            }
        }
        result = 1;
    }
    // After a save the view owns repositioned and the pointer is null by now; in other modes the
    // unused duplicate is freed here.
    RecPosFree(repositioned);
    RecPosFree(saved);
    return result;
}

// Answers 1 when a step forward fails, and also for a missing document, row or table or a failed
// copy, so having no row counts as being on the last.
int RowIsLastRecord(DocumentRecord* doc, const RecPosBuffer* row, uint16_t mainTable) {
    if (!doc || !row || mainTable == 0) return 1;
    // The move is tried on a copy: the row being evaluated stays where it is.
    RecPosBuffer* copy = RecPosDuplicateFor(doc, row);
    if (!copy) return 1;
    RowContext c = CurrentRows();
    c.doc = doc;
    c.main = mainTable;
    // Find mode is switched off and main set to the table asked for, so MoveNext takes its main
    // table branch; keepBounds plays no part there.
    c.find = false;
    const int moved = MoveNext(c, copy, mainTable, 1);
    RecPosFree(copy);
    return moved ? 0 : 1;
}

// Saves the scope in force and installs its own, so scopes can nest and must end in reverse order:
// when an inner scope for row B is destroyed, row A of the outer one applies again. The row is
// only pointed to and has to outlive the scope.
ExprRowScope::ExprRowScope(DocumentRecord* doc, const RecPosBuffer* row, uint16_t mainTable) {
    EvaluationRow& scope = ScopeRow();
    savedDoc_ = scope.set ? scope.doc : nullptr;
    savedRow_ = scope.set ? scope.row : nullptr;
    savedTable_ = scope.set ? scope.main : 0;
    savedSet_ = scope.set;
    scope = EvaluationRow{doc, row, mainTable, true};
}

ExprRowScope::~ExprRowScope() { ScopeRow() = EvaluationRow{savedDoc_, savedRow_, savedTable_, savedSet_}; }

void InstallViewRows() { SetLastRecordTest(&LastRecordTest); }

}  // namespace app
