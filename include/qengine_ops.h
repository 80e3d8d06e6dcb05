// The engine's forwarding operations as one table, expanded both into the
// exported declarations (qengine.h) and into their definitions.
//
// HANDLE_RETRY(name, slot, arity): handle first, lock retry through host entry 1.
// HANDLE_PLAIN(name, slot, arity): handle first, no retry; empty slot -3001.
// TYPE_PLAIN(name, slot, arity): type index first (not passed on); loads the driver.
// TYPE_CODE(name, slot, arity): type index first; the type code is passed first.
#pragma once

// Each row pairs an exported name with the driver slot it forwards to and the number of SlotWord
// arguments that follow the leading one. The including code passes its own macro as X, so one row
// yields both the declaration and the definition, and the arity picks the matching
// QENGINE_PARAMS_n and QENGINE_ARGS_n lists below. The list a row stands in sets its calling rule:
// a row moved from here to the plain list would lose the lock retry. Arity leaves out the handle,
// so XDeleteRecord with 2 takes three parameters in all.
#define QENGINE_HANDLE_RETRY_OPS(X) \
    X(XBeginInsert, kSlotBeginInsert, 0) \
    X(XCompactTable, kSlotCompactTable, 0) \
    X(XCopyTable, kSlotCopyTable, 1) \
    X(XDeleteIndex, kSlotDeleteIndex, 1) \
    X(XDeleteRecord, kSlotDeleteRecord, 2) \
    X(XDeleteSelectRecord, kSlotDeleteSelectRecord, 2) \
    X(XDeleteSequence, kSlotDeleteSequence, 1) \
    X(XEndInsert, kSlotEndInsert, 0) \
    X(XFieldSequence, kSlotFieldSequence, 2) \
    X(XGetExtIdx, kSlotGetExtIdx, 3) \
    X(XGetIndexes, kSlotGetIndexes, 1) \
    X(XGetPassword, kSlotGetPassword, 2) \
    X(XGetSequence, kSlotGetSequence, 2) \
    X(XInsertRecord, kSlotInsertRecord, 2) \
    X(XInsertSelectRecord, kSlotInsertSelectRecord, 2) \
    X(XList, kSlotList, 4) \
    X(XListNext, kSlotListNext, 5) \
    X(XModifyRecord, kSlotModifyRecord, 2) \
    X(XModifySelectRecord, kSlotModifySelectRecord, 2) \
    X(XReadFirst, kSlotReadFirst, 4) \
    X(XReadLast, kSlotReadLast, 4) \
    X(XReadMemo, kSlotReadMemo, 7) \
    X(XReadNext, kSlotReadNext, 6) \
    X(XReadPrev, kSlotReadPrev, 6) \
    X(XReadRecord, kSlotReadRecord, 5) \
    X(XReadSelectMemo, kSlotReadSelectMemo, 7) \
    X(XReadSelectRecord, kSlotReadSelectRecord, 5) \
    X(XReadSequence, kSlotReadSequence, 7) \
    X(XRecordCount, kSlotRecordCount, 2) \
    X(XRelativeRead, kSlotRelativeRead, 7) \
    X(XSearch, kSlotSearch, 6) \
    X(XSearchCount, kSlotSearchCount, 3) \
    X(XSearchIdx, kSlotSearchIdx, 5) \
    X(XSearchNext, kSlotSearchNext, 8) \
    X(XSearchNextIdx, kSlotSearchNextIdx, 7) \
    X(XSeqClose, kSlotSeqClose, 1) \
    X(XSeqMoreIdx, kSlotSeqMoreIdx, 4) \
    X(XSeqReadMore, kSlotSeqReadMore, 4) \
    X(XSeqReadStart, kSlotSeqReadStart, 5) \
    X(XSeqSearchIdx, kSlotSeqSearchIdx, 5) \
    X(XSeqSearchStart, kSlotSeqSearchStart, 7) \
    X(XSetExtIdx, kSlotSetExtIdx, 1) \
    X(XSetPassword, kSlotSetPassword, 3) \
    X(XUnlockRecord, kSlotUnlockRecord, 0) \
    X(XUnlockSelectRecord, kSlotUnlockSelectRecord, 0) \
    X(XWriteMemo, kSlotWriteMemo, 5) \
    X(XWriteSelectMemo, kSlotWriteSelectMemo, 5) \
    X(XWriteSequence, kSlotWriteSequence, 7)

// Rows here have the same form as the retried ones, so the compiler does not notice an operation
// put in the wrong list; only its behaviour on a lock or an empty slot changes.
#define QENGINE_HANDLE_PLAIN_OPS(X) \
    X(XCloseTable, kSlotCloseTable, 0) \
    X(XDeleteTable, kSlotDeleteTable, 0) \
    X(XRenameTable, kSlotRenameTable, 1) \
    X(XCloseSelect, kSlotCloseSelect, 0) \
    X(XReadSelect, kSlotReadSelect, 3) \
    X(XCreateQuery, kSlotCreateQuery, 5) \
    X(XReadCache, kSlotReadCache, 1) \
    X(XCloseCache, kSlotCloseCache, 0) \
    X(XExtCreate, kSlotExtCreate, 4) \
    X(XExtAddExpr, kSlotExtAddExpr, 2) \
    X(XExtAddJoin, kSlotExtAddJoin, 5) \
    X(XExtCombine, kSlotExtCombine, 2) \
    X(XExtAddGroupBy, kSlotExtAddGroupBy, 4) \
    X(XExtAddSummary, kSlotExtAddSummary, 4) \
    X(XFlush, kSlotFlush, 1) \
    X(XHold, kSlotHold, 1) \
    X(XGetSecondaryIndexes, kSlotGetSecondaryIndexes, 2) \
    X(XGetSecondaryIndexInfo, kSlotGetSecondaryIndexInfo, 3) \
    X(XSetTableProperty, kSlotSetTableProperty, 2) \
    X(XGetTableProperty, kSlotGetTableProperty, 2) \
    X(XValidateCursorState, kSlotValidateCursorState, 2) \
    X(XResetCursor, kSlotResetCursor, 2) \
    X(XStoreCursorState, kSlotStoreCursorState, 3) \
    X(XLockCursor, kSlotLockCursor, 1) \
    X(XFindIndex, kSlotFindIndex, 2) \
    X(XGetIdxDataFromRecord, kSlotGetIdxDataFromRecord, 6) \
    X(XGetRowForm, kSlotGetRowForm, 2) \
    X(XGetFormInfo, kSlotGetFormInfo, 2) \
    X(XDirectInit, kSlotDirectInit, 1) \
    X(XDirectClose, kSlotDirectClose, 1) \
    X(XDirectInc, kSlotDirectInc, 3) \
    X(XDirectConvFld, kSlotDirectConvFld, 7) \
    X(XGetFieldProperty, kSlotGetFieldProperty, 3) \
    X(XGetRecordProperty, kSlotGetRecordProperty, 3) \
    X(XIsLocal, kSlotIsLocal, 0)

// Arity counts the words after the type index, and only these reach the driver: XDBLogout with 1
// takes two parameters and hands on one. The slot is a column of its own because it cannot always
// be built from the name, as XExprToSQL and kSlotExprToSql differ in case.
#define QENGINE_TYPE_PLAIN_OPS(X) \
    X(XCategoryShortToLong, kSlotCategoryShortToLong, 4) \
    X(XDBLogout, kSlotDBLogout, 1) \
    X(XExprToSQL, kSlotExprToSql, 8) \
    X(XGetCategories, kSlotGetCategories, 3) \
    X(XGetCategoryInfo, kSlotGetCategoryInfo, 6) \
    X(XGetConnectionID, kSlotGetConnectionID, 3) \
    X(XGetCurrentCat, kSlotGetCurrentCat, 3) \
    X(XGetSpecialCurrentCat, kSlotGetSpecialCurrentCat, 3) \
    X(XGetTables, kSlotGetTables, 3) \
    X(XMakeSelect, kSlotMakeSelect, 7) \
    X(XOpenCategory, kSlotOpenCategory, 3)

// The type code takes the place of the type index in the driver call, so the driver gets one word
// more than the arity: XGetPKProperty with 3 passes four.
#define QENGINE_TYPE_CODE_OPS(X) \
    X(XGetConnectionInfoByID, kSlotGetConnectionInfoByID, 5) \
    X(XGetPKProperty, kSlotGetPKProperty, 3) \
    X(XGetSpecialCategories, kSlotGetSpecialCategories, 3) \
    X(XOpenSpecialCategory, kSlotOpenSpecialCategory, 4)

// Parameter and argument lists of the forwarders by arity.
#define QENGINE_PARAMS_0
// The comma comes first because the list follows a fixed first parameter; with arity 0 the list is
// empty and leaves no stray comma.
#define QENGINE_PARAMS_1 , SlotWord a1
// Each list extends the one before it, so arity 2 expands to ", SlotWord a1, SlotWord a2".
#define QENGINE_PARAMS_2 QENGINE_PARAMS_1, SlotWord a2
#define QENGINE_PARAMS_3 QENGINE_PARAMS_2, SlotWord a3
#define QENGINE_PARAMS_4 QENGINE_PARAMS_3, SlotWord a4
#define QENGINE_PARAMS_5 QENGINE_PARAMS_4, SlotWord a5
#define QENGINE_PARAMS_6 QENGINE_PARAMS_5, SlotWord a6
#define QENGINE_PARAMS_7 QENGINE_PARAMS_6, SlotWord a7
// Eight is the largest arity in the tables (XSearchNext and XExprToSQL); a row with more needs a
// further list both here and among the arguments.
#define QENGINE_PARAMS_8 QENGINE_PARAMS_7, SlotWord a8
#define QENGINE_ARGS_0
// The names must stay those of the parameter lists, since a forwarder's body uses them to pass on
// what its signature declares.
#define QENGINE_ARGS_1 , a1
// Built up like the parameters, which keeps the order: arity 2 gives ", a1, a2".
#define QENGINE_ARGS_2 QENGINE_ARGS_1, a2
#define QENGINE_ARGS_3 QENGINE_ARGS_2, a3
#define QENGINE_ARGS_4 QENGINE_ARGS_3, a4
#define QENGINE_ARGS_5 QENGINE_ARGS_4, a5
#define QENGINE_ARGS_6 QENGINE_ARGS_5, a6
#define QENGINE_ARGS_7 QENGINE_ARGS_6, a7
#define QENGINE_ARGS_8 QENGINE_ARGS_7, a8
