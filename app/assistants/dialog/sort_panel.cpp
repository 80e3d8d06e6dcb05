/*
 * Moves fields of one table at a time into an ordered list of sort columns and gives that list out
 * as ORDER BY text or as a stored item. The choices live in a std::list, and the rows of the
 * chosen list box carry the addresses of their choices, so a row and its choice have to go
 * together. Refilling is put off until the panel is shown or asked for its data, and happens when
 * the context's tables stamp differs from the one last seen. Adding, removing or turning a column
 * moves the sort stamp on and has the frame update its state.
 */
#include "sort_panel.h"

#include <cstring>
#include <new>
#include <utility>

#include "document_records.h"
#include "fields_panel.h"
#include "list_fill.h"
#include "chosen_columns.h"
#include "list_rows.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "query_items.h"
#include "schema.h"

namespace {

constexpr UINT kSortTitle = 40010;
constexpr UINT kSortStepCaption = 40011;
constexpr uint32_t kSortableFields = 0x350;

// The row must exist: for a bad one LB_GETITEMDATA gives LB_ERR, which is not null as a pointer.
AsstSortChoice* ChoiceAt(HWND list, int row) {
    return reinterpret_cast<AsstSortChoice*>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

}  // namespace

AsstSortPanel::AsstSortPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstSpeaksSql speaksSql)
    : ASqlAssPanel(kAsstTemplateSortPanel, frame, kSortTitle, kSortStepCaption), context_(context),
      speaksSql_(std::move(speaksSql)) {
    // Called from this constructor's body, when the members are set and this class's overrides
    // already take part in creating the window.
    Create(kAsstTemplateSortPanel, frame);
}

AsstSortPanel::~AsstSortPanel() {
    // The window goes while the overrides and choices_ still exist; by the time the base
    // destructor runs they are gone.
    if (m_hWnd) DestroyWindow();
}

BOOL AsstSortPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    UpdateButtons();
    return TRUE;
}

// An unchanged stamp returns at once, which keeps the table picked and the selected rows when the
// panel is hidden and shown again.
void AsstSortPanel::Shown() {
    if (context_.tablesStamp == tablesStampSeen_) return;
    tablesStampSeen_ = context_.tablesStamp;
    AsstFillTableCombo(Item(kAsstTableCombo), context_);
    AsstFillChosenColumns(Item(kAsstChosenList), context_, speaksSql_, choices_);
    TableStep();
}

void AsstSortPanel::TableStep() {
    HWND offered = Item(kAsstOfferedList);
    ::SendMessageA(offered, LB_RESETCONTENT, 0, 0);
    // 0 means no table is picked, and the offered list then stays empty.
    const uint16_t id = AsstSelectedTable(Item(kAsstTableCombo));
    // Memo, picture, summary and variable fields cannot be sorted on.
    if (id) ListFillFields(context_.document, id, m_hWnd, kAsstOfferedList, kSortableFields);
    // A sort column is not offered again; the fields panel's columns are,
    // since a column may be both shown and sorted on.
    for (LRESULT row = ::SendMessageA(offered, LB_GETCOUNT, 0, 0) - 1; row >= 0; --row) {
        // Going from the last row up, a deletion does not shift the rows still to be looked at.
        // The table id is compared too, since two tables may have fields of the same name.
        const std::string name = AsstListText(offered, static_cast<int>(row));
        for (const AsstSortChoice& c : choices_)
            if (c.table == id && c.name == name) {
                ::SendMessageA(offered, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
                // The row is gone; going on could delete its neighbour, which now has the same
                // index.
                break;
            }
    }
    ::SendMessageA(offered, LB_SETSEL, TRUE, 0);
    // Selecting a row from code sends no LBN_SELCHANGE, so the buttons have to be brought up to
    // date here.
    UpdateButtons();
}

void AsstSortPanel::UpdateButtons() {
    const LRESULT chosen = ::SendMessageA(Item(kAsstChosenList), LB_GETCOUNT, 0, 0);
    const bool columnSelected = !AsstSelectedRows(Item(kAsstChosenList)).empty();
    ::EnableWindow(Item(kAsstAddButton), AsstSelectedRows(Item(kAsstOfferedList)).empty() ? FALSE : TRUE);
    ::EnableWindow(Item(kAsstRemoveButton), columnSelected ? TRUE : FALSE);
    ::EnableWindow(Item(kAsstRemoveAllButton), chosen > 0 ? TRUE : FALSE);
    ::EnableWindow(Item(kAsstAscendingButton), columnSelected ? TRUE : FALSE);
    ::EnableWindow(Item(kAsstDescendingButton), columnSelected ? TRUE : FALSE);
}

void AsstSortPanel::SortChanged() {
    // Takes the next value of the context's counter: from 7, both the counter and the stamp become
    // 8, and whoever kept the old stamp sees a difference.
    context_.sortStamp = ++context_.changeCounter;
    if (m_pFrame) m_pFrame->UpdateState();
}

void AsstSortPanel::AddSelected() {
    HWND offered = Item(kAsstOfferedList), chosen = Item(kAsstChosenList);
    const uint16_t table = AsstSelectedTable(Item(kAsstTableCombo));
    const std::vector<int> rows = AsstSelectedRows(Item(kAsstOfferedList));
    int last = -1;
    // From the bottom, so that deleting a row keeps the rows above in place;
    // the columns are then put in from the top, ascending.
    std::vector<std::pair<std::string, uint32_t>> taken;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        const auto field = static_cast<uint32_t>(::SendMessageA(offered, LB_GETITEMDATA, static_cast<WPARAM>(*r), 0));
        // Text and field id are read before the row that holds them is deleted. With rows 1 and 4
        // selected, `taken` holds 4 then 1, and the second loop adds 1 then 4.
        taken.emplace_back(AsstListText(offered, *r), field);
        ::SendMessageA(offered, LB_DELETESTRING, static_cast<WPARAM>(*r), 0);
    }
    for (auto t = taken.rbegin(); t != taken.rend(); ++t) {
        // The choice keeps the plain name from the offered list, while its row shows what
        // AsstColumnText makes of the field. The row's text is what later goes into the clause.
        choices_.push_back({table, t->first, false});
        last = AsstAddListRow(chosen, AsstColumnText(context_.document, t->second, speaksSql_),
                              reinterpret_cast<LPARAM>(&choices_.back()));
    }
    // Of the chosen columns, the last one added alone ends up selected, ready for the direction
    // buttons.
    if (last >= 0) {
        ::SendMessageA(chosen, LB_SETSEL, FALSE, -1);
        ::SendMessageA(chosen, LB_SETSEL, TRUE, last);
        ::SetFocus(chosen);
    }
    UpdateButtons();
    SortChanged();
}

void AsstSortPanel::RemoveSelected(bool all) {
    HWND chosen = Item(kAsstChosenList);
    std::vector<int> rows;
    if (all)
        for (LRESULT i = 0; i < ::SendMessageA(chosen, LB_GETCOUNT, 0, 0); ++i) rows.push_back(static_cast<int>(i));
    else rows = AsstSelectedRows(Item(kAsstChosenList));
    // Highest row first, so the indexes collected above stay right while rows are deleted.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        const AsstSortChoice* choice = ChoiceAt(chosen, *r);
        // Compared by address, so an equal choice belonging to another row stays.
        choices_.remove_if([&](const AsstSortChoice& c) { return &c == choice; });
        ::SendMessageA(chosen, LB_DELETESTRING, static_cast<WPARAM>(*r), 0);
    }
    // Offers the removed fields again where they belong to the table now picked.
    TableStep();
    if (!all) ::SetFocus(chosen);
    UpdateButtons();
    SortChanged();
}

void AsstSortPanel::SetDirection(bool descending) {
    HWND chosen = Item(kAsstChosenList);
    const std::vector<int> rows = AsstSelectedRows(Item(kAsstChosenList));
    if (rows.empty()) return;
    for (int row : rows)
        if (AsstSortChoice* choice = ChoiceAt(chosen, row)) choice->descending = descending;
    // The row's text stays the same; the direction is held in the choice and becomes " DESC" when
    // the clause is built.
    SortChanged();
}

void* AsstSortPanel::GetPanelData(int mode) {
    // The tables may have changed since the panel was last shown, so the lists are brought up to
    // date before they are read.
    Shown();
    HWND chosen = Item(kAsstChosenList);
    const LRESULT count = ::SendMessageA(chosen, LB_GETCOUNT, 0, 0);
    if (mode == 0) {
        if (count <= 0) return nullptr;
        std::string text;
        for (LRESULT i = 0; i < count; ++i) {
            const int row = static_cast<int>(i);
            // NAME and a descending CITY give "NAME,CITY DESC".
            text += (i ? "," : "") + AsstListText(chosen, row);
            if (ChoiceAt(chosen, row)->descending) text += " DESC";
        }
        // One byte more for the terminator. The block belongs to the caller.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (!block) return nullptr;
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
        }
        return block;
    }
    if (mode != 2) return nullptr;
    // The caller owns the item. Without columns it is an item with no rows, where mode 0 gives
    // null.
    auto* item = new (std::nothrow) AsstSortListItem();
    if (!item) return nullptr;
    for (LRESULT i = 0; i < count; ++i) {
        const AsstSortChoice* c = ChoiceAt(chosen, static_cast<int>(i));
        // The table goes in by display name, not id, because LoadItem looks it up among the chosen
        // tables by name.
        const TableRecord* table = schema::DocGetTable(context_.document, c->table);
        item->rows.push_back({table ? table->displayName : "", c->name, c->descending ? 1u : 0u});
    }
    return item;
}

// Adds the item's columns behind those already in choices_. Loading does not count as a change:
// the sort stamp and the frame are left alone.
void AsstSortPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemSortList) return;
    for (const AsstSortRow& row : static_cast<const AsstSortListItem*>(item)->rows) {
        const uint16_t table = AsstChosenTableNamed(context_, row.table);
        AsstSortChoice choice{table, row.field, row.descending == 1};
        // A column whose table or field went is skipped.
        if (table && AsstChosenColumnField(context_, choice.table, choice.name)) choices_.push_back(choice);
    }
    // Noting the stamp here keeps the next Shown from filling the lists a second time.
    tablesStampSeen_ = context_.tablesStamp;
    AsstFillTableCombo(Item(kAsstTableCombo), context_);
    AsstFillChosenColumns(Item(kAsstChosenList), context_, speaksSql_, choices_);
    TableStep();
}

BOOL AsstSortPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kAsstAddButton: AddSelected(); return TRUE;
    case kAsstRemoveButton: RemoveSelected(false); return TRUE;
    case kAsstRemoveAllButton: RemoveSelected(true); return TRUE;
    case kAsstAscendingButton: SetDirection(false); return TRUE;
    case kAsstDescendingButton: SetDirection(true); return TRUE;
    case kAsstTableCombo:
        if (code == CBN_SELCHANGE) TableStep();
        return TRUE;
    case kAsstOfferedList:
    case kAsstChosenList:
        if (code == LBN_DBLCLK) id == kAsstOfferedList ? AddSelected() : RemoveSelected(false);
        else if (code == LBN_SELCHANGE) UpdateButtons();
        return TRUE;
    default: break;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

LRESULT AsstSortPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A non-zero wParam means the window is about to be shown, so the lists are current before it
    // appears.
    if (message == WM_SHOWWINDOW && wParam) Shown();
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}
