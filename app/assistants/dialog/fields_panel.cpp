/*
 * Moves fields of the chosen tables between a list of offered fields and a list of chosen columns,
 * and hands the result on as text or as an item to store. choices_ is the record behind the chosen
 * list: each row carries the address of its element, so rows and elements are added and erased
 * together. The context's table stamp tells when both lists are out of date, and Shown refills
 * them before the panel appears, reports whether it is ready or gives its data. The buttons stamp
 * the context first and then let the frame update itself.
 */
#include "fields_panel.h"

#include <cstring>
#include <new>
#include <utility>

#include "document_records.h"
#include "chosen_columns.h"
#include "list_rows.h"
#include "names.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "query_items.h"
#include "schema.h"

namespace {

constexpr UINT kFieldsTitle = 40008;
constexpr UINT kFieldsStepCaption = 40009;

}  // namespace

AsstFieldsPanel::AsstFieldsPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstSpeaksSql speaksSql)
    : ASqlAssPanel(kAsstTemplateFieldsPanel, frame, kFieldsTitle, kFieldsStepCaption), context_(context),
      speaksSql_(std::move(speaksSql)) {
    // The window is made in the body, once the members are set and virtual calls already reach
    // this class.
    Create(kAsstTemplateFieldsPanel, frame);
}

AsstFieldsPanel::~AsstFieldsPanel() {
    // Destroyed here while the members still exist, since the window procedure can still be called
    // during the destruction.
    if (m_hWnd) DestroyWindow();
}

BOOL AsstFieldsPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    UpdateButtons();
    return TRUE;
}

void AsstFieldsPanel::Shown() {
    // The seen stamp starts at 0, so a context still at 0 changes nothing. A stamp of 3 refills
    // the panel once, and later calls return here until the stamp moves again.
    if (context_.tablesStamp == tablesStampSeen_) return;
    tablesStampSeen_ = context_.tablesStamp;
    AsstFillTableCombo(Item(kAsstTableCombo), context_);
    // This has to come before TableStep: it erases the choices whose table or field went, and
    // TableStep withholds every field still in choices_.
    AsstFillChosenColumns(Item(kAsstChosenList), context_, speaksSql_, choices_);
    TableStep();
}

void AsstFieldsPanel::TableStep() {
    HWND offered = Item(kAsstOfferedList);
    ::SendMessageA(offered, LB_RESETCONTENT, 0, 0);
    const uint16_t id = AsstSelectedTable(Item(kAsstTableCombo));
    const TableRecord* table = schema::DocGetTable(context_.document, id);
    // A field's number in its id is one above its index, so index 2 becomes number 3. A nameless
    // field is passed over but still uses up its number. A null table leaves the list empty.
    for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
        const char* name = table->fields[i].name;
        if (!name[0]) continue;
        bool taken = false;
        // Both table and name must match, so a field of the same name in another table is still
        // offered.
        for (const AsstFieldChoice& c : choices_) taken = taken || (c.table == id && c.name == name);
        // A chosen column is not offered again.
        if (!taken) AsstAddListRow(offered, name, static_cast<LPARAM>(MakeFieldId(id, static_cast<uint16_t>(i + 1))));
    }
    ::SendMessageA(offered, LB_SETSEL, TRUE, 0);
    // A list box sends no LBN_SELCHANGE for a selection set by message, so the buttons are updated
    // by hand.
    UpdateButtons();
}

void AsstFieldsPanel::UpdateButtons() {
    const LRESULT chosen = ::SendMessageA(Item(kAsstChosenList), LB_GETCOUNT, 0, 0);
    ::EnableWindow(Item(kAsstAddButton), AsstSelectedRows(Item(kAsstOfferedList)).empty() ? FALSE : TRUE);
    ::EnableWindow(Item(kAsstRemoveButton), AsstSelectedRows(Item(kAsstChosenList)).empty() ? FALSE : TRUE);
    ::EnableWindow(Item(kAsstRemoveAllButton), chosen > 0 ? TRUE : FALSE);
}

void AsstFieldsPanel::FieldsChanged() {
    // The counter is raised before it is copied, so the stamp differs from the earlier ones, and
    // it is in place before the frame looks at the panel.
    context_.fieldsStamp = ++context_.changeCounter;
    if (m_pFrame) m_pFrame->UpdateState();
}

BOOL AsstFieldsPanel::IsReady() {
    // Columns whose table was taken off since the last refill must not be counted.
    Shown();
    return ::SendMessageA(Item(kAsstChosenList), LB_GETCOUNT, 0, 0) > 0 ? TRUE : FALSE;
}

void AsstFieldsPanel::AddSelected() {
    HWND offered = Item(kAsstOfferedList), chosen = Item(kAsstChosenList);
    const uint16_t table = AsstSelectedTable(Item(kAsstTableCombo));
    const std::vector<int> rows = AsstSelectedRows(Item(kAsstOfferedList));
    int last = -1;
    // From the bottom, so that deleting a row keeps the rows above in place;
    // the columns are then put in from the top.
    std::vector<std::pair<std::string, uint32_t>> taken;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        // The id and the text are read before the row is deleted, as both go with it.
        const auto field = static_cast<uint32_t>(::SendMessageA(offered, LB_GETITEMDATA, static_cast<WPARAM>(*r), 0));
        taken.emplace_back(AsstListText(offered, *r), field);
        ::SendMessageA(offered, LB_DELETESTRING, static_cast<WPARAM>(*r), 0);
    }
    // With rows 1 and 3 selected, taken holds 3 then 1; walking it backwards adds 1 then 3, which
    // keeps the offered order.
    for (auto t = taken.rbegin(); t != taken.rend(); ++t) {
        // The element must be in the list first, because the new row carries its address.
        choices_.push_back({table, t->first});
        last = AsstAddListRow(chosen, AsstColumnText(context_.document, t->second, speaksSql_),
                      reinterpret_cast<LPARAM>(&choices_.back()));
    }
    // Index -1 clears the whole selection, so just the last added column ends up selected. With
    // nothing added, last is still -1 and the focus stays where it was.
    if (last >= 0) {
        ::SendMessageA(chosen, LB_SETSEL, FALSE, -1);
        ::SendMessageA(chosen, LB_SETSEL, TRUE, last);
        ::SetFocus(chosen);
    }
    UpdateButtons();
    FieldsChanged();
}

void AsstFieldsPanel::RemoveSelected(bool all) {
    HWND chosen = Item(kAsstChosenList);
    std::vector<int> rows;
    if (all)
        for (LRESULT i = 0; i < ::SendMessageA(chosen, LB_GETCOUNT, 0, 0); ++i) rows.push_back(static_cast<int>(i));
    else rows = AsstSelectedRows(Item(kAsstChosenList));
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        auto* choice = reinterpret_cast<AsstFieldChoice*>(::SendMessageA(chosen, LB_GETITEMDATA, static_cast<WPARAM>(*r), 0));
        // Matched by address, not by name: LoadItem does not check for duplicates, and just the
        // element of this row may go.
        choices_.remove_if([&](const AsstFieldChoice& c) { return &c == choice; });
        ::SendMessageA(chosen, LB_DELETESTRING, static_cast<WPARAM>(*r), 0);
    }
    // Lists the offered fields again, so that a removed column of the table now in the combo comes
    // back.
    TableStep();
    if (!all) ::SetFocus(chosen);
    UpdateButtons();
    FieldsChanged();
}

void* AsstFieldsPanel::GetPanelData(int mode) {
    Shown();
    HWND chosen = Item(kAsstChosenList);
    const LRESULT count = ::SendMessageA(chosen, LB_GETCOUNT, 0, 0);
    if (mode == 0) {
        // Without columns there is no text, whereas mode 2 still returns an item, with no rows.
        if (count <= 0) return nullptr;
        std::string text;
        for (LRESULT i = 0; i < count; ++i) text += (i ? "," : "") + AsstListText(chosen, static_cast<int>(i));
        // One byte more than the text, for the closing zero. The caller receives the movable
        // block's handle, not a pointer.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (!block) return nullptr;
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
        }
        return block;
    }
    if (mode != 2) return nullptr;
    auto* item = new (std::nothrow) AsstFieldListItem();
    if (!item) return nullptr;
    for (LRESULT i = 0; i < count; ++i) {
        const auto* c = reinterpret_cast<const AsstFieldChoice*>(
            ::SendMessageA(chosen, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        const TableRecord* table = schema::DocGetTable(context_.document, c->table);
        // Names are stored instead of ids, and LoadItem looks them up again in the tables chosen
        // by then.
        item->rows.push_back({table ? table->displayName : "", c->name});
    }
    return item;
}

void AsstFieldsPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemFieldList) return;
    for (const AsstFieldRow& row : static_cast<const AsstFieldListItem*>(item)->rows) {
        const uint16_t table = AsstChosenTableNamed(context_, row.table);
        AsstFieldChoice choice{table, row.field};
        // A column whose table or field went is skipped.
        if (table && AsstChosenColumnField(context_, choice.table, choice.name)) choices_.push_back(choice);
    }
    // The lists are refilled right below, so the stamp counts as seen and the next Shown does not
    // repeat the work.
    tablesStampSeen_ = context_.tablesStamp;
    AsstFillTableCombo(Item(kAsstTableCombo), context_);
    AsstFillChosenColumns(Item(kAsstChosenList), context_, speaksSql_, choices_);
    TableStep();
}

BOOL AsstFieldsPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kAsstAddButton: AddSelected(); return TRUE;
    case kAsstRemoveButton: RemoveSelected(false); return TRUE;
    case kAsstRemoveAllButton: RemoveSelected(true); return TRUE;
    case kAsstTableCombo:
        if (code == CBN_SELCHANGE) TableStep();
        return TRUE;
    case kAsstOfferedList:
    case kAsstChosenList:
        // A double click does what the button for that list does.
        if (code == LBN_DBLCLK) id == kAsstOfferedList ? AddSelected() : RemoveSelected(false);
        else if (code == LBN_SELCHANGE) UpdateButtons();
        return TRUE;
    default: break;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

LRESULT AsstFieldsPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is nonzero when the window is about to be shown, so the lists are current before it
    // appears.
    if (message == WM_SHOWWINDOW && wParam) Shown();
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}
