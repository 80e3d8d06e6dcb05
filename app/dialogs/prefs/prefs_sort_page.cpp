/*
 * Shows the shared field list pane for editing copies of the tables' default sorts, then moves the
 * edited copies into the document. The page forwards the pane's messages to the field list handler
 * while it is active, and OK makes that handler keep the shown table's choice. Outside the page,
 * the order is copy, edit, apply, free: PrefsApplyDefaultSorts takes over the copies it uses and
 * clears their entries, and PrefsFreeSortCopies releases the rest.
 */
#include "prefs_sort_page.h"

#include "app_state.h"
#include "byte_order.h"
#include "doc_file.h"
#include "expr_index.h"
#include "field_list_dialog.h"
#include "formulas.h"
#include "platform/win_commctrl.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"
#include "sort_list.h"
#include "VLMRES_ids.h"
#include "vlmrexpr.h"

namespace app {

BOOL PrefsSortPage::OnInitDialog() {
    ASubDialog::OnInitDialog();
    // Without a view there are no sorts to edit. The flag then keeps every later message, the
    // destroy step and OK away from a field list that was never started.
    active_ = state_ && PrefsHaveView();
    if (!active_) {
        ::EnableWindow(m_hWnd, FALSE);
        return FALSE;
    }
    return FldListInitDialog(m_hWnd, &state_->sortRequest);
}

// A command counts only with a control handle and the one or two notification codes the pane
// reacts to. The rest goes to the normal page handling.
bool PrefsSortPage::ForPane(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header && header->idFrom == static_cast<UINT_PTR>(IDC_SORT_CHOSEN);
    }
    if (message != WM_COMMAND || lParam == 0) return false;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDC_SORT_TABLE: return code == CBN_SELCHANGE;
    case IDC_SORT_OFFERED: return code == LBN_SELCHANGE || code == LBN_DBLCLK;
    case IDC_SORT_CLEAR:
    case IDC_SORT_ADD:
    case IDC_SORT_REMOVE: return code == BN_CLICKED;
    default: return false;
    }
}

LRESULT PrefsSortPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (active_ && ForPane(message, wParam, lParam)) return FldListDlgHandler(m_hWnd, message, wParam, lParam);
    // A window gets WM_DESTROY before its children are destroyed, so the pane's controls still
    // exist for this step. Clearing the flag makes it run once.
    if (active_ && message == WM_DESTROY) {
        FldListOnDestroy(m_hWnd);
        active_ = false;
    }
    return PrefsPage::WindowProc(message, wParam, lParam);
}

// OK keeps the shown table's chosen fields in its entry; save as defaults
// has nothing of this page to store.
void PrefsSortPage::Apply(int commandId) {
    if (active_ && commandId == IDOK) FldListHandleMessage(m_hWnd, IDOK, nullptr, 0);
}

ExpressionList** PrefsCopyDefaultSorts(DocumentRecord* doc) {
    if (!doc || doc->tableCount == 0) return nullptr;
    // Zeroed entries stand for tables without a default sort, so only the existing sorts need
    // filling in.
    auto** sorts = static_cast<ExpressionList**>(MemAllocZeroed(sizeof(ExpressionList*) * doc->tableCount));
    if (!sorts) return nullptr;
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        const TableRecord* t = schema::DocGetTable(doc, id);
        const ExpressionList* sort = t ? t->defaultSort : nullptr;
        if (sort)
            sorts[id - 1] =
                docfile::ListFromBytes(reinterpret_cast<const uint8_t*>(sort), docfile::ListBytes(sort));
    }
    return sorts;
}

void PrefsFreeSortCopies(ExpressionList** sorts, uint16_t count) {
    if (!sorts) return;
    // Entries that moved into a table are null by now and are skipped. The count must be the table
    // count the array was made with.
    for (uint16_t i = 0; i < count; ++i)
        if (sorts[i]) exprDelS(sorts[i]);
    MemFree(sorts);
}

namespace {

// The old sort, its compiled keys and their index leave the table.
void DropSort(TableRecord* t) {
    if (t->defaultSort) exprDelS(t->defaultSort);
    // The engine index can only be deleted through an open table's handle.
    if (t->sortIndex && TableIsOpen(t)) XDeleteIndex(t->engineTable, static_cast<SlotWord>(t->sortIndex));
    if (t->sortKeys) exprDelS(t->sortKeys);
    t->defaultSort = nullptr;
    t->sortIndex = 0;
    t->sortKeys = nullptr;
    t->sortKeysSize = 0;
}

// The engine's keys of the sort: each key's field compiled for the engine,
// with the key's direction. Null when a field has no formula.
ExpressionList* CompileKeys(DocumentRecord* doc, const ExpressionList* sort) {
    ExpressionList* keys = nullptr;
    if (exprCreateS(&keys) != 0) return nullptr;
    for (uint32_t i = 0; i < sorts::SortListKeyCount(sort); ++i) {
        uint8_t* formula = schema::FormulaForField(doc, sorts::SortListKeyField(sort, i), schema::kFormulaForEngine);
        const int s = formula ? exprAddS(FormulaCode(formula), bytes::Get16(formula + kFormulaCodeLengthAt),
                                         bytes::Get32(formula + kFormulaResultTypeAt),
                                         bytes::Get32(formula + kFormulaResultSizeAt),
                                         sorts::SortListKeyDirection(sort, i), &keys)
                              : -1;
        schema::FormulaFree(formula);
        // One failed field discards the whole list, since an index over part of the keys would
        // sort differently.
        if (s != 0) {
            exprDelS(keys);
            return nullptr;
        }
    }
    return keys;
}

}  // namespace

// An equal copy stays in the array and the table is untouched. A null copy removes the table's
// sort, a different one replaces it, and a table without a sort simply receives its copy.
bool PrefsApplyDefaultSorts(DocumentRecord* doc, ExpressionList** sorts, uint16_t mainTable) {
    if (!doc || !sorts) return false;
    bool mainChanged = false;
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        TableRecord* t = schema::DocGetTable(doc, id);
        if (!t) continue;
        // This is a reference, so clearing it after the move empties the array entry and leaves
        // the table as sole owner.
        ExpressionList*& copy = sorts[id - 1];
        if (!copy || (t->defaultSort && exprCmpS(t->defaultSort, copy) != 0)) {
            // Only a sort that was there changes what the view shows.
            if ((t->defaultSort || t->sortIndex) && id == mainTable) mainChanged = true;
            DropSort(t);
        }
        // A sort still present here equals its copy, and a null copy has nothing to install.
        if (t->defaultSort || !copy) continue;
        // The new sort replaces any bytes kept from the file.
        schema::DocHeapFree(t->sortOrderBlock);
        t->sortOrderBlock = nullptr;
        t->defaultSort = copy;
        copy = nullptr;
        t->sortKeys = CompileKeys(doc, t->defaultSort);
        // If the keys don't compile, the table keeps its new sort but gets no engine index.
        if (!t->sortKeys) continue;
        t->sortKeysSize = exprSizeS(t->sortKeys);
        docopen::ExprIndexRecord index{t->sortKeys, t->sortKeysSize, 0};
        docopen::TblBuildExprIndex(doc, id, &index, kSortIndexNoField, 1, 0);
        t->sortIndex = index.engineIndex;
        if (id == mainTable) mainChanged = true;
    }
    return mainChanged;
}

}  // namespace app
