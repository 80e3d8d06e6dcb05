/*
 * Keeps the assistant's list of chosen tables and the mode buttons, and opens the tables picked
 * for it. The program's table source picks a file, opens it, attaches the handle to a record of
 * the scratch document and answers whether that table's engine speaks SQL. The panel puts attached
 * ids into the shared context's chosen set, which also yields its FROM text and its saved item. A
 * change to the set raises a stamp in the context; the panel compares it with the stamp it last
 * saw to decide whether to refill when shown. Buttons are updated after the list and the set have
 * settled.
 */
#include "tables_panel.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app_state.h"
#include "document_records.h"
#include "error_report.h"
#include "file_locate.h"
#include "joins.h"
#include "name_rules.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "query_items.h"
#include "schema.h"
#include "table_create.h"
#include "table_open.h"

namespace {

constexpr UINT kTablesTitle = 40002;
constexpr UINT kTablesStepCaption = 40003;

// The size includes the terminating null, so "abc" takes 4 bytes. The block is not freed here; it
// passes to the caller, who gets null when the allocation fails.
HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    if (void* bytes = GlobalLock(block)) {
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
    }
    return block;
}

// Only the bits above the low byte mark an alias: flags of 0x0100 give 1 and count, flags of
// 0x00FF give 0 and do not.
bool IsAlias(const TableRecord* table) { return table && (table->tableFlags >> 8) != 0; }

}  // namespace

// ---- the program's sources

int AsstProgramTableSource::Choose(HWND owner, const SqlQueryContext& context, bool sameConnection,
                                   AsstTableChoice* choice) {
    rows::LocateRequest request;
    request.flags = rows::kLocateOther;
    request.owner = owner;
    rows::LocateChoice located;
    if (!rows::FileLocateDialog(request, &located)) return 0;
    if (located.typeIndex < 0) {
        // The all-types list: the type the file's extension names.
        const app::EngineLink& link = app::Engine();
        // The lookup's result is one above the type index, with 0 for no match: a result of 3
        // becomes index 2, while 0 becomes -1 and ends the choice.
        located.typeIndex = files::FileTypeIndexByExtension(located.path.c_str(), link.typeCount, link.types,
                                                            nullptr, 0) - 1;
        if (located.typeIndex < 0) return 0;
    }
    // AddTable asks for the same connection only when a table is already chosen, so the first
    // table is opened with a null connection and later ones with the context's.
    EngineConnectionRecord* connection = sameConnection ? context.connection : nullptr;
    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    if (XOpenTable(located.typeIndex, reinterpret_cast<SlotWord>(connection), located.path.c_str(), &handle,
                   &block) != 0)
        return 0;
    // The choice is filled only after the open has succeeded; every return of 0 above leaves it
    // untouched.
    choice->name = located.path;
    choice->typeIndex = located.typeIndex;
    choice->handle = handle;
    choice->connection = connection;
    choice->openBlock = block;
    return 1;
}

bool AsstProgramTableSource::Attach(DocumentRecord* scratch, uint16_t id, AsstTableChoice& choice) {
    // The handle is taken out of the choice before the attach, so the choice no longer refers to
    // it whether the attach succeeds or fails.
    TableHandle* handle = choice.handle;
    choice.handle = nullptr;
    return docopen::TblAttach(scratch, id, choice.name.c_str(), handle, static_cast<uint32_t>(choice.typeIndex),
                              choice.connection, nullptr, nullptr, {}, 0) == 1;
}

bool AsstProgramTableSource::Reopen(DocumentRecord* scratch, uint16_t id) {
    TableRecord* table = schema::DocGetTable(scratch, id);
    if (!table || !table->fileName[0]) return false;
    // The name gets a string of its own, because the attach below works on the very record whose
    // buffer holds it.
    const std::string name = table->fileName;
    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    if (XOpenTable(static_cast<int>(table->typeIndex), reinterpret_cast<SlotWord>(table->connection), name.c_str(),
                   &handle, &block) != 0)
        return false;
    return docopen::TblAttach(scratch, id, name.c_str(), handle, table->typeIndex, table->connection, nullptr,
                              nullptr, {}, 0) == 1;
}

bool AsstProgramTableSource::SpeaksSql(const TableRecord* table) {
    if (!table) return false;
    SlotWord answer = 0;
    // Two conditions must hold: the property call returns 0 for success, and the answer it wrote
    // is nonzero. A source that cannot answer therefore counts as one without SQL.
    return XGetPKProperty(static_cast<int>(table->typeIndex), 1, 0, reinterpret_cast<SlotWord>(&answer)) == 0 &&
           answer != 0;
}

// ---- the panel

AsstTablesPanel::AsstTablesPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstTableSource& source,
                                 Host& host)
    : ASqlAssPanel(kAsstTemplateTablesPanel, frame, kTablesTitle, kTablesStepCaption), context_(context),
      source_(source), host_(host) {
    // The context, source and host references are already bound here, which OnInitDialog needs:
    // its UpdateButtons reads the chosen tables and may ask the source.
    Create(kAsstTemplateTablesPanel, frame);
}

AsstTablesPanel::~AsstTablesPanel() {
    // The window is destroyed here, while this class's overrides still apply; once the base
    // destructor runs, messages would no longer reach them.
    if (m_hWnd) DestroyWindow();
}

BOOL AsstTablesPanel::OnInitDialog() {
    ASqlAssPanel::OnInitDialog();
    ::ShowWindow(::GetDlgItem(m_hWnd, kAsstTablesNote), SW_HIDE);
    ::CheckDlgButton(m_hWnd, kAsstModeNewDocument, BST_CHECKED);
    UpdateButtons();
    return TRUE;
}

AsstSpeaksSql AsstTablesPanel::SpeaksSqlTest() {
    // The test holds a pointer to this panel and must not be kept beyond the panel's life.
    return [this](const TableRecord* table) { return source_.SpeaksSql(table); };
}

BOOL AsstTablesPanel::IsReady() { return context_.chosen.Empty() ? FALSE : TRUE; }

void* AsstTablesPanel::GetPanelData(int mode) {
    // Mode 0 gives the FROM text as a memory block, or null when there is none; any other mode
    // gives a new list item, which the panel does not keep.
    if (mode == 0) {
        const std::optional<std::string> from = AsstChosenFromList(context_.chosen, SpeaksSqlTest());
        return from ? TextBlock(*from) : nullptr;
    }
    auto* item = new (std::nothrow) AsstTableListItem();
    if (!item) return nullptr;
    for (uint16_t id : context_.chosen.Ids()) {
        const TableRecord* table = schema::DocGetTable(context_.document, id);
        // An id without a record is skipped, so the item can have fewer rows than there are chosen
        // ids.
        if (!table) continue;
        AsstTableRow row;
        row.location = table->fileName;
        row.displayName = table->displayName;
        // The whole flags word is stored, not just the alias part, and LoadItem writes it back
        // whole.
        row.alias = table->tableFlags;
        row.engineWords[0] = table->storedEngineWords[0];
        row.engineWords[1] = table->storedEngineWords[1];
        item->rows.push_back(row);
    }
    return item;
}

void AsstTablesPanel::LoadItem(AsstQueryItem* item) {
    // The kind check is what makes the cast below valid. Rows are added to the tables already
    // chosen; nothing is cleared first.
    if (!item || item->GetKind() != kItemTableList || !context_.document) return;
    for (const AsstTableRow& row : static_cast<const AsstTableListItem*>(item)->rows) {
        const uint16_t id = context_.chosen.NewTableId();
        TableRecord* table = schema::DocGetTable(context_.document, id);
        if (!table) continue;
        // Connection, type index and file name must be in the record before Reopen, which reads
        // all three from it.
        table->connection = context_.connection;
        table->dataSourceType = context_.typeCode;
        table->typeIndex = static_cast<uint32_t>(context_.typeIndex);
        std::snprintf(table->fileName, sizeof table->fileName, "%s", row.location.c_str());
        table->tableFlags = row.alias;
        table->storedEngineWords[0] = row.engineWords[0];
        table->storedEngineWords[1] = row.engineWords[1];
        if (!source_.Reopen(context_.document, id)) {
            // A table that cannot be opened again is left out.
            schema::TblFreeRecord(context_.document, schema::DocGetTable(context_.document, id));
            continue;
        }
        // The record is looked up again after the attach instead of relying on the earlier
        // pointer. The display name is written only now, so the saved one stands whatever the
        // attach put there.
        table = schema::DocGetTable(context_.document, id);
        std::snprintf(table->displayName, sizeof table->displayName, "%s", row.displayName.c_str());
        context_.chosen.Add(id);
    }
    TablesChanged();
    Fill();
    // Taken after TablesChanged has raised the stamp; otherwise the next showing would refill a
    // list that is already current.
    tablesStampSeen_ = context_.tablesStamp;
    UpdateButtons();
}

int AsstTablesPanel::Mode() const {
    // Reads the buttons themselves, not mode_; 0 means that neither is checked.
    if (::IsDlgButtonChecked(m_hWnd, kAsstModeNewDocument) == BST_CHECKED) return kAsstModeNewDocument;
    if (::IsDlgButtonChecked(m_hWnd, kAsstModeReplaceTable) == BST_CHECKED) return kAsstModeReplaceTable;
    return 0;
}

void AsstTablesPanel::EnableStoredQuery(bool on) {
    ::EnableWindow(::GetDlgItem(m_hWnd, kAsstModeReplaceTable), on ? TRUE : FALSE);
}

bool AsstTablesPanel::FirstSpeaksSql() {
    if (context_.chosen.Empty()) return false;
    return source_.SpeaksSql(schema::DocGetTable(context_.document, context_.chosen.First()));
}

void AsstTablesPanel::Fill() {
    HWND list = List();
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (uint16_t id : context_.chosen.Ids()) {
        const TableRecord* table = schema::DocGetTable(context_.document, id);
        if (!table) continue;
        const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table->displayName));
        // Each entry carries its table id, so RemoveSelectedTable does not depend on list
        // positions matching the order of the chosen set. A negative index means the entry was not
        // added.
        if (at >= 0) ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
    }
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
}

void AsstTablesPanel::Shown() {
    // With 7 seen and the stamp raised to 8, the next showing refills the list and records 8;
    // further showings do nothing until the stamp moves again.
    if (context_.tablesStamp == tablesStampSeen_) return;
    tablesStampSeen_ = context_.tablesStamp;
    Fill();
    UpdateButtons();
}

void AsstTablesPanel::UpdateButtons() {
    HWND list = List();
    HWND add = ::GetDlgItem(m_hWnd, kAsstAddTableButton);
    HWND remove = ::GetDlgItem(m_hWnd, kAsstRemoveTableButton);
    const bool selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0) != LB_ERR;
    // Focus moves away before the button is disabled, since a disabled window that keeps the focus
    // would swallow keyboard input.
    if (!selected && ::GetFocus() == remove) ::SetFocus(add);
    ::EnableWindow(remove, selected ? TRUE : FALSE);
    // A source without SQL of its own runs on one table only.
    const bool more = context_.chosen.Empty() || FirstSpeaksSql();
    if (!more && ::GetFocus() == add) ::SetFocus(remove);
    ::EnableWindow(add, more ? TRUE : FALSE);
}

void AsstTablesPanel::RebuildJoins() {
    DocumentRecord* scratch = context_.document;
    if (!scratch) return;
    joins::JoinCompact(scratch);
    joins::JoinBuildMatrix(scratch);
}

// Does not touch tablesStampSeen_: a caller that has just refilled the list must record the new
// stamp itself.
void AsstTablesPanel::TablesChanged() { context_.tablesStamp = ++context_.changeCounter; }

void AsstTablesPanel::UpdateFrame() {
    if (m_pFrame) m_pFrame->UpdateState();
}

void AsstTablesPanel::Refresh() {
    // For changes made to the chosen set outside this panel. It raises no stamp and does not
    // update the frame.
    Fill();
    tablesStampSeen_ = context_.tablesStamp;
    RebuildJoins();
    UpdateButtons();
}

void AsstTablesPanel::Reset() {
    context_.chosen.Clear();
    RebuildJoins();
    ::SendMessageA(List(), LB_RESETCONTENT, 0, 0);
    TablesChanged();
    UpdateButtons();
}

void AsstTablesPanel::AddTable() {
    HWND list = List();
    // Read before anything is added, as it decides whether the new table must share the existing
    // connection.
    const bool first = context_.chosen.Empty();
    AsstTableChoice choice;
    HWND owner = app::App().mainWindow ? app::App().mainWindow : m_hWnd;
    if (source_.Choose(owner, context_, !first, &choice) == 1) {
        if (choice.storedSql) {
            // A stored query of the source: its statement is edited, no table added.
            host_.LoadSqlText(choice.storedSql->c_str());
            // The context takes over the query's source even though the chosen set stays as it
            // was.
            context_.typeIndex = choice.typeIndex;
            context_.connection = choice.connection;
        } else if (const uint16_t id = context_.chosen.NewTableId();
                   id && source_.Attach(context_.document, id, choice)) {
            // Reached only with a nonzero id and a successful attach, so a table that failed to
            // attach never enters the chosen set.
            context_.chosen.Add(id);
            const TableRecord* table = schema::DocGetTable(context_.document, id);
            // Listed by its stored name until the list is filled again.
            const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table->fileName));
            if (at >= 0) ::SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), id);
            // The next table chosen is opened over this connection, and LoadItem gives the same
            // type and connection to the records it restores.
            context_.typeIndex = choice.typeIndex;
            context_.connection = choice.connection;
            TablesChanged();
            // An alias needs its display name at once to be told apart from its table. For other
            // tables the seen stamp stays behind, so the next showing replaces the stored name.
            if (IsAlias(table)) {
                Fill();
                tablesStampSeen_ = context_.tablesStamp;
            }
        }
    }
    ::SetFocus(list);
    // An existing selection is kept; only a list without one gets its first entry selected.
    if (::SendMessageA(list, LB_GETCURSEL, 0, 0) == LB_ERR) ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    UpdateButtons();
    UpdateFrame();
}

void AsstTablesPanel::RemoveSelectedTable() {
    HWND list = List();
    const LRESULT at = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR) return;
    // The id must be read before the entry is deleted, because it is stored with the entry.
    const auto id = static_cast<uint16_t>(::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // The conditions go first, while the table is still among the chosen ones; the joins are
    // rebuilt only after it has left.
    host_.RemoveConditionsOfTable(id);
    context_.chosen.Remove(id);
    RebuildJoins();
    ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    TablesChanged();
    UpdateButtons();
    UpdateFrame();
}

void AsstTablesPanel::ModeClicked(int id) {
    const int other = id == kAsstModeNewDocument ? kAsstModeReplaceTable : kAsstModeNewDocument;
    ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, other, BST_UNCHECKED);
    if (id == kAsstModeNewDocument) {
        host_.NewQueryChosen();
        UpdateFrame();
        return;
    }
    if (!host_.StoredQueryChosen()) {
        ::CheckDlgButton(m_hWnd, kAsstModeNewDocument, BST_CHECKED);
        ::CheckDlgButton(m_hWnd, kAsstModeReplaceTable, BST_UNCHECKED);
        ::SetFocus(::GetDlgItem(m_hWnd, kAsstModeNewDocument));
        // OnCommand has already set mode_ to the refused mode. Without this reset, a second click
        // on that button would look like no change and be ignored.
        mode_ = kAsstModeNewDocument;
    }
}

void AsstTablesPanel::PaintSeparator() {
    RECT above{}, below{}, client{};
    HWND upper = ::GetDlgItem(m_hWnd, kAsstModeReplaceTable);
    HWND lower = ::GetDlgItem(m_hWnd, kAsstSeparatorBelow);
    if (!upper || !lower) return;
    ::GetWindowRect(upper, &above);
    ::GetWindowRect(lower, &below);
    POINT a{0, above.bottom}, b{0, below.top};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    ::GetClientRect(m_hWnd, &client);
    // The line lies midway between the two controls: with edges at 100 and 111 the integer
    // division gives 105, so the shadow line is drawn at 105 and the light one at 106, which looks
    // like a groove.
    const int y = (a.y + b.y) / 2;
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // The previous pen is kept so that it can be selected back before the two new pens are
    // deleted; a pen still selected into a device context must not be deleted.
    HGDIOBJ old = ::SelectObject(dc, shadow);
    ::MoveToEx(dc, 0, y, nullptr);
    ::LineTo(dc, client.right, y);
    ::SelectObject(dc, light);
    ::MoveToEx(dc, client.right, y + 1, nullptr);
    ::LineTo(dc, 0, y + 1);
    ::SelectObject(dc, old);
    ::DeleteObject(shadow);
    ::DeleteObject(light);
    ::EndPaint(m_hWnd, &ps);
}

BOOL AsstTablesPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    switch (id) {
    case kAsstAddTableButton: AddTable(); return TRUE;
    case kAsstRemoveTableButton: RemoveSelectedTable(); return TRUE;
    case kAsstTableList:
        if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons();
        return TRUE;
    case kAsstModeNewDocument:
    case kAsstModeReplaceTable:
        // The buttons check themselves: only a click that changes the mode counts.
        if (HIWORD(wParam) == BN_CLICKED && id != mode_) {
            // Set before ModeClicked, which may put it back when the host refuses the stored
            // query.
            mode_ = id;
            ModeClicked(id);
        }
        return TRUE;
    default: break;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// WM_SHOWWINDOW arrives before the visible state changes, so a panel coming into view still tests
// as not visible.
LRESULT AsstTablesPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only coming into view counts, not being shown again while in view.
    if (message == WM_SHOWWINDOW && wParam && !::IsWindowVisible(m_hWnd)) Shown();
    // The update region is only queried, not erased. When there is something to paint, BeginPaint
    // in PaintSeparator validates it and the base class does not see the message.
    if (message == WM_PAINT && ::GetUpdateRect(m_hWnd, nullptr, FALSE)) {
        PaintSeparator();
        return 0;
    }
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}
