/*
 * Shows the finds of the current view's document in a modal dialog and lets the user run, edit,
 * sort, copy, rename or delete them. A row carries the find's name as its text and its marks as
 * item data; a button handler goes from row to name to find index anew, because indexes and rows
 * can change with an action. The DialogState lives on the stack of NamedFindDialogRun and is
 * reached through DWLP_USER. Typed finds are edited in the view itself: the dialog hides, and a
 * nested message loop runs until the edit ends. Named records are kept alive by reference counts,
 * and the list is rebuilt from the records after a change.
 */
#include "named_find_dialog.h"

#include <cstring>

#include "app_state.h"
#include "assistant_services.h"
#include "find_mode.h"
#include "find_run.h"
#include "find_assistant.h"
#include "find_dialog_shared.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "message_box.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace asst {
namespace {

// Width and height of one mark. The marks stand side by side in the bitmap, so mark 1 starts at x
// = 16.
constexpr int kMarkSize = 16;
// The find-mode commands that perform the typed requests, cancel them, or
// hand them to the find assistant.
constexpr int kCmdPerformFind = 3403;
constexpr int kCmdBrowseMode = 4322;
constexpr int kCmdFindPerform = 4339;
constexpr int kCmdCancelFind = 4403;
constexpr int kCmdFindAssistant = 4445;
constexpr int kCmdCloseMain = 1014;
constexpr UINT kMsgCloseRequest = 1013;

// The unnamed current find is told from the named ones by this text alone, so no stored find may
// take it as its name; IsReservedName guards that.
std::string CurrentFindName() { return LoadText(finds::kStringCurrentFind); }

bool IsReservedName(const std::string& name) {
    return name == CurrentFindName() || name == LoadText(finds::kStringAllRecords);
}

// What a row shows and which buttons it allows. A typed find with a sort gets the conditions, sort
// and typed marks; a record with a sort alone gets just kEntrySort, which leaves the Edit button
// off.
uintptr_t MarksOf(const finds::FindRecord* f) {
    uintptr_t marks = 0;
    if (f->engineFind || f->matrix || f->kind == finds::kKindFind || f->topType != finds::kTopNone ||
        f->specialKind != finds::kSpecialNone)
        marks |= kEntryConditions;
    if (f->sort) marks |= kEntrySort;
    if (f->kind == finds::kKindFind) marks |= kEntryTyped;
    return marks;
}

// A snapshot of the view's finds, taken anew by each handler. The sort is borrowed from the view:
// code here passes it on or copies from it, but does not free it.
struct ViewFinds {
    finds::FindView view;
    DocumentRecord* doc = nullptr;
    uint16_t current = finds::kNoFind;   // the view's found-set find
    const ExpressionList* sort = nullptr;  // the view's current sort
};

// Without a current view the result has a null document, which NamedFindEntries turns into an
// empty list.
ViewFinds CurrentViewFinds() {
    ViewFinds v;
    if (!finds::Services().CurrentView(&v.view)) return v;
    v.doc = v.view.doc;
    v.current = v.view.foundSetFind ? *v.view.foundSetFind : finds::kNoFind;
    v.sort = v.view.foundSetSort ? *v.view.foundSetSort : nullptr;
    return v;
}

// The state shared by the dialog's handlers and the nested edit loop. An endCode of 0 or more
// means the dialog is on its way out, and handlers then leave the list alone.
struct DialogState {
    NamedFindHost& host;
    HWND dialog = nullptr;
    HBITMAP marks = nullptr;
    int itemHeight = 0;
    int findColumn = 0, sortColumn = 0;
    bool editing = false;     // the find-mode edit's loop runs
    uint16_t edited = finds::kNoFind;
    bool editHeld = false;    // the edit holds a reference on the edited find
    bool ownerWasEnabled = false;
    int endCode = -1;         // set when a close during the edit ends the dialog
};

HWND List(HWND dialog) { return GetDlgItem(dialog, kNamedFindList); }

// LB_GETSELCOUNT answers -1 on an error, which counts as no selection here.
std::vector<int> Selection(HWND dialog) {
    HWND list = List(dialog);
    const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(count > 0 ? static_cast<size_t>(count) : 0);
    if (!rows.empty())
        SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(rows.size()), reinterpret_cast<LPARAM>(rows.data()));
    return rows;
}

// An invalid row gives an empty string, which the restore command relies on when OnlySelected
// returns -1. LB_GETTEXTLEN leaves out the terminator and may report more than the real length,
// hence the extra byte and the cut at the first null.
std::string RowText(HWND dialog, int row) {
    HWND list = List(dialog);
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Callers pass rows taken from the selection. LB_GETITEMDATA answers a bad row with LB_ERR, which
// would read here as all marks set.
uintptr_t RowMarks(HWND dialog, int row) {
    return static_cast<uintptr_t>(SendMessageA(List(dialog), LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

// The one selected row; -1 for none or several.
int OnlySelected(HWND dialog) {
    const std::vector<int> rows = Selection(dialog);
    return rows.size() == 1 ? rows[0] : -1;
}

// Brings buttons and name edit in line with the selection. With two rows selected just Delete
// stays on; with the current find alone selected Delete is off. The name edit keeps its text
// unless exactly one row is selected.
void UpdateButtons(HWND dialog) {
    const std::vector<int> rows = Selection(dialog);
    const bool one = rows.size() == 1;
    const bool current = one && RowText(dialog, rows[0]) == CurrentFindName();
    // The test of `one` must come first, since rows may be empty.
    EnableWindow(GetDlgItem(dialog, kNamedFindEdit), one && (RowMarks(dialog, rows[0]) & kEntryConditions));
    for (int id : {kNamedFindSort, kNamedFindSaveAs, kNamedFindPerform}) EnableWindow(GetDlgItem(dialog, id), one);
    EnableWindow(GetDlgItem(dialog, kNamedFindNew), rows.size() <= 1);
    EnableWindow(GetDlgItem(dialog, kNamedFindDelete), rows.size() > 1 || (one && !current));
    if (one) SetDlgItemTextA(dialog, kNamedFindNameEdit, RowText(dialog, rows[0]).c_str());
}

void SelectRow(HWND dialog, int row) {
    HWND list = List(dialog);
    // Index -1 addresses all rows, so the old selection is cleared before the new row is set.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    if (row >= 0) SendMessageA(list, LB_SETSEL, TRUE, row);
    // LB_SETSEL sends no LBN_SELCHANGE, so the buttons have to be updated by hand.
    UpdateButtons(dialog);
}

// Compares the text exactly, where LB_FINDSTRINGEXACT would ignore case and could pick a find
// whose name differs just in its capitals.
int RowNamed(HWND dialog, const std::string& name) {
    const LRESULT count = SendMessageA(List(dialog), LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        if (RowText(dialog, i) == name) return i;
    return -1;
}

void FillList(HWND dialog) {
    HWND list = List(dialog);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const NamedFindEntry& e : NamedFindEntries(CurrentViewFinds().doc)) {
        // The marks go to the row the list box returns, since a sorted list may insert the name
        // anywhere.
        const LRESULT row = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
        if (row >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(e.marks));
    }
    const int current = RowNamed(dialog, CurrentFindName());
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The current find is preferred, then the first row; -1 on an empty list leaves nothing
    // selected.
    SelectRow(dialog, current >= 0 ? current : count > 0 ? 0 : -1);
    // UpdateButtons writes the edit for a single selected row, so an empty list would otherwise
    // keep the last name.
    if (count == 0) SetDlgItemTextA(dialog, kNamedFindNameEdit, "");
}

// Selects by name because row numbers shift when finds come and go. If the name is gone, the
// selection FillList made stands.
void Refill(HWND dialog, const std::string& reselect) {
    FillList(dialog);
    const int row = RowNamed(dialog, reselect);
    if (row >= 0) SelectRow(dialog, row);
}

void MarkChanged(DocumentRecord* doc) { finds::Services().DocSetChanged(doc); }

// The find a row stands for: the current find for string 9687's entry.
uint16_t FindOfRow(HWND dialog, int row) {
    return finds::FindLookupByName(CurrentViewFinds().doc, RowText(dialog, row).c_str());
}

// The current find (or the current sort alone) made a named find of the
// view's table, under `name`; its index, 0 when refused.
uint16_t NameTheCurrentFind(const std::string& name) {
    return finds::FindStoreNamed(finds::kNoFind, name.c_str(), true);
}

// ---- the name dialog ----

struct NameState {
    // The document in which the typed name must still be free.
    DocumentRecord* doc;
    // Filled by CheckName once the name is accepted.
    std::string name;
};

// Returning false keeps the dialog open for another try. An accepted name is not empty, not
// reserved and not yet used in the document, so callers of FindNameDialogRun need not test it
// again.
bool CheckName(HWND dialog, NameState& s) {
    char text[finds::kFindNameSize] = {};
    GetDlgItemTextA(dialog, kFindNameEdit, text, sizeof text);
    if (!text[0]) {
        SetDlgItemTextA(dialog, kFindNameEdit, "");
        return false;
    }
    finds::FindServices& services = finds::Services();
    // Tested before the lookup, so that a reserved name gets its own message even when the lookup
    // would know it.
    if (IsReservedName(text)) {
        services.ShowMessage(kMsgFindNameReserved, kIconInformation, text);
        return false;
    }
    if (finds::FindLookupByName(s.doc, text) != finds::kNoFind) {
        services.ShowMessage(kMsgFindNameOfOther, kIconInformation, text);
        return false;
    }
    s.name = text;
    return true;
}

INT_PTR CALLBACK FindNameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it; commands that arrive while the controls are created
    // are turned away below.
    auto* s = reinterpret_cast<NameState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // One less than the buffer, which leaves room for the terminator.
        SendDlgItemMessageA(dialog, kFindNameEdit, EM_LIMITTEXT, finds::kFindNameSize - 1, 0);
        return TRUE;
    case WM_COMMAND:
        if (!s) return FALSE;
        if (LOWORD(wParam) == IDOK) {
            if (CheckName(dialog, *s)) EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// ---- find-mode editing ----

// The dialog's owner (the main frame) takes the keys and the mouse while
// requests are typed, and is the modal dialog's disabled owner again after.
void HandOverToOwner(DialogState& s) {
    HWND owner = GetWindow(s.dialog, GW_OWNER);
    // A modal dialog normally has its owner disabled. The state is remembered rather than assumed,
    // so that TakeBackFromOwner restores what was there.
    s.ownerWasEnabled = owner && IsWindowEnabled(owner);
    ShowWindow(s.dialog, SW_HIDE);
    if (!owner) return;
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
    SetActiveWindow(owner);
}

// May run twice for one edit: FilterEditMessage calls it again after the find assistant has
// closed, which puts the owner back to the remembered state and the dialog back on top.
void TakeBackFromOwner(DialogState& s) {
    HWND owner = GetWindow(s.dialog, GW_OWNER);
    if (owner) EnableWindow(owner, s.ownerWasEnabled);
    ShowWindow(s.dialog, SW_SHOW);
    SetWindowPos(s.dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Clearing `editing` lets the loop in EditInFindMode stop once the current message is done. Find
// mode is left before the dialog reappears.
void EndEdit(DialogState& s) {
    s.editing = false;
    s.host.EndFindModeEdit();
    TakeBackFromOwner(s);
}

// The flag makes the release happen once at most, so the ways out of an edit may each call this.
// It needs s.edited, which is therefore reset after the loop and not before.
void GiveBackEditHold(DialogState& s) {
    if (s.editHeld) finds::FindRelease(CurrentViewFinds().doc, s.edited);
    s.editHeld = false;
}

// The typed requests become the edited find (under its name, or a name
// asked now); false when editing goes on.
bool PerformTypedFind(DialogState& s) {
    // The request in edit is stored in the find, which stays in find mode.
    if (finds::Services().RecCommitCurrent(0, 0) == 0) return false;
    DocumentRecord* doc = CurrentViewFinds().doc;
    const finds::FindRecord* old = finds::FindAt(doc, s.edited);
    // The name is copied now because the record may be changed or released below. It is empty for
    // a new request and for the unnamed current find, and then a name is asked for.
    std::string name = old ? old->name : "";
    const uint16_t made = finds::FindTidyCurrent(true);
    if (made == finds::kNoFind) {
        // Nothing was typed, or it did not compile (reported): the finds
        // stay as they were.
        GiveBackEditHold(s);
        return true;
    }
    if (name.empty()) {
        const std::optional<std::string> typed = FindNameDialogRun(s.dialog, doc);
        // Cancelling the name leaves the hold and find mode as they are, so the user can go on
        // typing and perform the find again.
        if (!typed) return false;
        name = *typed;
    }
    // Set when a named find was opened. For example, a record held by its name alone has count 1,
    // rises to 2 for the edit, and drops through 1 to 0 here, as the new record takes its place.
    if (s.editHeld) {
        // The edit's own reference, then the name's.
        GiveBackEditHold(s);
        // The record is looked up again after the release. The name goes from the old find before
        // the new one receives it, so the two do not carry it together.
        if (finds::FindAt(doc, s.edited) && finds::FindAt(doc, s.edited)->name[0]) finds::FindDeleteNamed(s.edited);
    }
    // Fetched after the deletion rather than before, so that the pointer is not older than the
    // last change to the finds.
    finds::FindRecord* f = finds::FindAt(doc, made);
    if (!f) return true;
    finds::FindCopyName(f->name, name.c_str());
    // The reference that belongs to the name. NamedFindEntries passes over records with a count of
    // 0.
    finds::FindAddRef(doc, made);
    MarkChanged(doc);
    return true;
}

// The filter of the edit's loop; true when the message was taken.
bool FilterEditMessage(DialogState& s, const MSG& m) {
    // The loop hands over just what it takes from the queue, so a command has to be posted to be
    // seen here; one sent straight to a window does not pass this filter.
    const bool command = m.message == WM_COMMAND;
    const int id = command ? LOWORD(m.wParam) : 0;
    // Enter comes as WM_CHAR because TranslateMessage in the edit loop queues the character, which
    // then passes through here before the view could get it.
    if ((m.message == WM_CHAR && m.wParam == 13) ||
        (command && (id == kCmdPerformFind || id == kCmdBrowseMode || id == kCmdFindPerform))) {
        // When the requests could not be performed or the name was cancelled, the key is still
        // swallowed and editing goes on.
        if (PerformTypedFind(s)) EndEdit(s);
        return true;
    }
    if ((m.message == WM_CHAR && m.wParam == 27) || (command && id == kCmdCancelFind)) {
        // The view gets its Esc while it is still in find mode; EndEdit leaves that mode
        // afterwards.
        s.host.PassEscapeToView();
        GiveBackEditHold(s);
        EndEdit(s);
        return true;
    }
    if (command && id == kCmdFindAssistant) {
        s.host.PassEscapeToView();
        GiveBackEditHold(s);
        EndEdit(s);
        // The edit is fully ended first, so the assistant opens over the visible dialog and not
        // during find mode.
        s.host.RunFindAssistant(s.dialog, "");
        TakeBackFromOwner(s);
        return true;
    }
    // The low four bits of a WM_SYSCOMMAND are used by the system and must be masked: 0xF063 &
    // 0xFFF0 gives 0xF060, which is SC_CLOSE.
    const bool closing = m.message == WM_CLOSE || m.message == WM_QUERYENDSESSION || m.message == kMsgCloseRequest ||
                         (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) ||
                         (command && id == kCmdCloseMain);
    if (closing) {
        GiveBackEditHold(s);
        EndEdit(s);
        // Tells EditInFindMode to end the dialog after its loop, and its callers to return without
        // refilling the list.
        s.endCode = 0;
        // The close reaches its window once the dialog is gone.
        PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        return true;
    }
    return false;
}

// Edits find `index` (0: a new request) in find mode; with `held` the
// caller took a reference on it for the edit, which the edit gives back.
void EditInFindMode(DialogState& s, uint16_t index, bool held) {
    s.edited = index;
    s.editHeld = held;
    // On refusal the dialog has not been hidden yet, so giving back the hold is enough.
    if (!s.host.BeginFindModeEdit(index)) {
        GiveBackEditHold(s);
        return;
    }
    s.editing = true;
    HandOverToOwner(s);
    // From here the view takes the keys and the mouse (the first field's edit
    // may have given the frame the keyboard before it was enabled).
    if (app::TraceEnabled()) app::Trace("named finds editing %u", static_cast<unsigned>(index));
    // A nested loop inside the dialog's own button handler: the handler does not return until the
    // edit is over. The IsWindow test ends it if the dialog is destroyed meanwhile.
    while (s.editing && IsWindow(s.dialog)) {
        MSG m{};
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Idle work runs when the queue is empty, and then the thread sleeps until the next
            // message.
            s.host.Idle();
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // PeekMessage has removed the WM_QUIT, so it is posted again for the outer loops to
            // see.
            PostQuitMessage(static_cast<int>(m.wParam));
            GiveBackEditHold(s);
            EndEdit(s);
            s.endCode = 0;
            break;
        }
        // The filter goes first, since a later step would hand Enter and Esc to the windows as
        // ordinary keys.
        if (FilterEditMessage(s, m)) continue;
        if (!IsDialogMessageA(s.dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    s.edited = finds::kNoFind;
    if (s.endCode >= 0) EndDialog(s.dialog, s.endCode);
}

// ---- the buttons ----

void EditFind(DialogState& s) {
    const int row = OnlySelected(s.dialog);
    if (row < 0) return;
    const std::string name = RowText(s.dialog, row);
    DocumentRecord* doc = CurrentViewFinds().doc;
    const uint16_t index = FindOfRow(s.dialog, row);
    const finds::FindRecord* f = finds::FindAt(doc, index);
    if (!f) return;
    // Just finds typed as requests can be shown in find mode; the other kinds open in the
    // assistant under their name.
    if (f->kind != finds::kKindFind) {
        s.host.RunFindAssistant(s.dialog, name.c_str());
    } else {
        // The unnamed current find is not held, so performing the edit neither releases nor
        // deletes it and asks for a name instead.
        const bool held = f->name[0] != 0;
        if (held) finds::FindAddRef(doc, index);
        EditInFindMode(s, index, held);
        if (s.endCode >= 0) return;
    }
    Refill(s.dialog, name);
}

void Perform(DialogState& s) {
    const int row = OnlySelected(s.dialog);
    if (row < 0) return;
    const std::string name = RowText(s.dialog, row);
    const ViewFinds v = CurrentViewFinds();
    const uint16_t index = FindOfRow(s.dialog, row);
    const bool current = name == CurrentFindName();
    // The current row may stand for a sort without a find; its index is then kNoFind and the
    // branch at the end runs the sort alone.
    if (!current || index != finds::kNoFind) {
        RecordFindStep(index);
        const int result = finds::FindRunNamed(name.c_str());
        // Nothing found keeps the dialog open. No is the default answer; Yes goes straight to
        // editing the same row.
        if (result == kMsgNothingFound) {
            if (finds::Services().ShowMessage(kMsgNothingFound, MB_YESNO | MB_DEFBUTTON2 | kIconQuestion, nullptr) ==
                IDYES)
                EditFind(s);
            return;
        }
        // Any other status but 0 leaves the dialog open with its selection.
        if (result != 0) return;
        const finds::FindRecord* f = finds::FindAt(v.doc, index);
        // For the current typed find its own sort is run as a further step after the find.
        if (current && f && f->kind == finds::kKindFind && f->sort) {
            s.host.RunSort(f->sort);
            finds::Services().ViewPrepareBrowse();
        }
        EndDialog(s.dialog, 0);
        return;
    }
    if (v.sort) {
        RecordFindStep(index);
        s.host.RunSort(v.sort);
        finds::Services().ViewPrepareBrowse();
        EndDialog(s.dialog, 0);
    }
}

void NewFind(DialogState& s) {
    const int choice = app::ShowThreeButtonMessage(kStringNewFindQuestion, kStringNewFindAssistant,
                                                   kStringNewFindTyped, kStringNewFindCancel, {});
    if (choice == 1) {
        s.host.RunFindAssistant(s.dialog, "");
    } else if (choice == 2) {
        // Busy for the whole nested edit, and cleared before the endCode test so that the early
        // return cannot leave it set.
        app::Neighbour().script->OleSetBusy(1);
        EditInFindMode(s, finds::kNoFind, false);
        app::Neighbour().script->OleSetBusy(0);
        if (s.endCode >= 0) return;
    } else {
        return;
    }
    MarkChanged(CurrentViewFinds().doc);
    FillList(s.dialog);
}

void EditSortOfFind(DialogState& s) {
    const int row = OnlySelected(s.dialog);
    if (row < 0) return;
    std::string name = RowText(s.dialog, row);
    const ViewFinds v = CurrentViewFinds();
    const uint16_t index = FindOfRow(s.dialog, row);
    const finds::FindRecord* f = finds::FindAt(v.doc, index);
    // A row that stands for the sort alone has no record, so the dialog starts from the view's
    // sort.
    const ExpressionList* start = f ? f->sort : v.sort;
    // After a successful EditSort this list belongs to this function: it goes either into a record
    // or to exprDelS. Null is a valid choice and leaves the find without a sort.
    ExpressionList* chosen = nullptr;
    if (!s.host.EditSort(v.view.mainTable, start, &chosen)) return;
    uint16_t target = index;
    // A sort chosen for the current find is kept under a new name. If the name is cancelled or
    // refused, the target is kNoFind and the chosen list is freed below.
    if (name == CurrentFindName()) {
        const std::optional<std::string> typed = FindNameDialogRun(s.dialog, v.doc);
        target = typed ? NameTheCurrentFind(*typed) : finds::kNoFind;
        if (target != finds::kNoFind) name = *typed;
    }
    // Looked up anew, because naming the current find may have changed the records since `f` was
    // fetched.
    finds::FindRecord* t = finds::FindAt(v.doc, target);
    if (!t) {
        if (chosen) exprDelS(chosen);
        return;
    }
    // `start` may point to this very list, so it is freed after the sort dialog is done with it.
    if (t->sort) exprDelS(t->sort);
    t->sort = chosen;
    if (!t->sortTable) t->sortTable = v.view.mainTable;
    MarkChanged(v.doc);
    Refill(s.dialog, name);
}

void SaveAs(DialogState& s) {
    const int row = OnlySelected(s.dialog);
    if (row < 0) return;
    const ViewFinds v = CurrentViewFinds();
    // The name is asked for before anything is copied, so cancelling leaves the document
    // untouched.
    const std::optional<std::string> typed = FindNameDialogRun(s.dialog, v.doc);
    if (!typed) return;
    const std::string from = RowText(s.dialog, row);
    const uint16_t index = FindOfRow(s.dialog, row);
    // Three cases: a named find is copied as it is, the current find is copied with the view's
    // sort filled in, and a current sort without a find is stored directly under the name.
    if (from != CurrentFindName() && index != finds::kNoFind) {
        const uint16_t copy = finds::FindCopy(v.doc, v.doc, index, false);
        finds::FindRecord* f = finds::FindAt(v.doc, copy);
        if (!f) return;
        finds::FindCopyName(f->name, typed->c_str());
        finds::FindAddRef(v.doc, copy);
    } else if (index != finds::kNoFind) {
        // The current find stays the view's; its copy takes the name and,
        // without a sort of its own, the view's sort.
        const uint16_t copy = finds::FindCopy(v.doc, v.doc, index, false);
        finds::FindRecord* f = finds::FindAt(v.doc, copy);
        if (!f) return;
        if (!f->sort && v.sort) exprExtractS(v.sort, kAllTables, &f->sort, nullptr, nullptr);
        if (!f->sortTable) f->sortTable = v.view.mainTable;
        finds::FindCopyName(f->name, typed->c_str());
        finds::FindAddRef(v.doc, copy);
    } else if (NameTheCurrentFind(*typed) == finds::kNoFind) {
        return;
    }
    MarkChanged(v.doc);
    Refill(s.dialog, *typed);
}

// Reached from the Rename command, which NameEditProc also sends for Enter. The list is refilled
// under the new name, so the renamed find stays selected.
void Rename(DialogState& s) {
    finds::FindServices& services = finds::Services();
    const int row = OnlySelected(s.dialog);
    if (row < 0) {
        SetDlgItemTextA(s.dialog, kNamedFindNameEdit, "");
        services.Beep();
        return;
    }
    char text[finds::kFindNameSize] = {};
    GetDlgItemTextA(s.dialog, kNamedFindNameEdit, text, sizeof text);
    const std::string from = RowText(s.dialog, row);
    if (!text[0]) {
        services.Beep();
        return;
    }
    // Must come before the lookup, which would find this same find and report its name as taken.
    if (from == text) return;
    const ViewFinds v = CurrentViewFinds();
    if (IsReservedName(text) || finds::FindLookupByName(v.doc, text) != finds::kNoFind) {
        services.ShowMessage(kMsgFindNameTaken, kIconInformation, text);
        return;
    }
    const uint16_t index = FindOfRow(s.dialog, row);
    // The current find has no name to change, so it is stored as a named find instead.
    if (from == CurrentFindName()) {
        if (NameTheCurrentFind(text) == finds::kNoFind) return;
    } else if (finds::FindStoreNamed(index, text, false) == finds::kNoFind) {
        return;
    }
    MarkChanged(v.doc);
    Refill(s.dialog, text);
}

// Walks the macros' references to finds. The callback captures nothing and reports through the
// context pointer; it returns each reference as it received it.
bool UsedByMacro(DocumentRecord* doc, uint16_t index) {
    struct Probe {
        uint16_t index;
        bool used;
    } probe{index, false};
    finds::Services().ForEachMacroFindRef(
        doc,
        [](uint16_t ref, void* context) {
            auto* p = static_cast<Probe*>(context);
            if (ref == p->index) p->used = true;
            return ref;
        },
        &probe);
    return probe.used;
}

void Delete(DialogState& s) {
    finds::FindServices& services = finds::Services();
    const ViewFinds v = CurrentViewFinds();
    // The names are gathered up front. Each find is looked up by name when its turn comes, so an
    // earlier deletion cannot make a remembered index wrong.
    std::vector<std::string> names;
    for (int row : Selection(s.dialog)) names.push_back(RowText(s.dialog, row));
    for (const std::string& name : names) {
        if (services.ShowMessage(kMsgDeleteFind, MB_YESNO | kIconQuestion, name.c_str()) != IDYES) continue;
        // Delete is enabled for several rows whatever they are, so the current find can be among
        // them; it is passed over.
        if (name == CurrentFindName()) continue;
        const uint16_t index = finds::FindLookupByName(v.doc, name.c_str());
        // A find that may not be replaced is reported, and the loop goes on with the next name.
        if (!finds::FindCanReplace(index, false)) {
            services.ShowMessage(kMsgFindNotDeleted, kIconStop, name.c_str());
            continue;
        }
        if (UsedByMacro(v.doc, index)) {
            services.Beep();
            // Any answer but Yes keeps the find, so the macro's reference stays valid.
            if (services.ShowMessage(kMsgFindUsedByMacro, MB_YESNO | kIconQuestion, name.c_str()) != IDYES) continue;
        }
        finds::FindDeleteNamed(index);
        SetDlgItemTextA(s.dialog, kNamedFindNameEdit, "");
    }
    FillList(s.dialog);
}

// ---- the list's look ----

void MeasureItem(DialogState& s, MEASUREITEMSTRUCT* m) {
    if (!s.itemHeight) {
        HWND list = List(s.dialog);
        HDC dc = GetDC(list);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        // The list's font is not ours, so it is taken out of the device context before that is
        // released.
        if (old) SelectObject(dc, old);
        ReleaseDC(list, dc);
        s.itemHeight = static_cast<int>(metrics.tmHeight) + 2;
    }
    m->itemHeight = static_cast<UINT>(s.itemHeight > kMarkSize ? s.itemHeight : kMarkSize);
}

// White is transparent; on a selected row the mark takes the selection's
// text colour, which stands out from the selection's background.
void DrawMark(HDC dc, HBITMAP marks, int which, int x, int top, int height, bool selected) {
    if (!marks) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, marks);
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF onSelection = GetSysColor(COLOR_HIGHLIGHTTEXT);
    // Centres the mark on the column and in the row: with x = 200, top = 40 and height = 18 it
    // starts at 192, 41.
    const int left = x - kMarkSize / 2, y0 = top + (height - kMarkSize) / 2;
    for (int y = 0; y < kMarkSize; ++y)
        for (int i = 0; i < kMarkSize; ++i) {
            // Mark `which` covers the columns from which * 16 on, so mark 1 is read from 16 to 31.
            // CLR_INVALID stands for a point outside the bitmap and is skipped like white.
            const COLORREF c = GetPixel(source, which * kMarkSize + i, y);
            if (c != white && c != CLR_INVALID) SetPixel(dc, left + i, y0 + y, selected ? onSelection : c);
        }
    // A bitmap can be selected into one device context at a time and cannot be deleted while
    // selected, so it has to come out before the next mark and before WM_DESTROY.
    SelectObject(source, old);
    DeleteDC(source);
}

void DrawItem(DialogState& s, const DRAWITEMSTRUCT* d) {
    // The list box sends -1 when it is empty and has just the focus to show.
    if (d->itemID == static_cast<UINT>(-1)) return;
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    // A system brush, which must not be deleted.
    HBRUSH back = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    FillRect(d->hDC, &d->rcItem, back);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::string text = RowText(s.dialog, static_cast<int>(d->itemID));
    RECT clip = d->rcItem;
    clip.left += 2;
    // Long names are cut before the first mark: with the column at 200 the text ends at 190, two
    // pixels left of the mark.
    clip.right = s.findColumn - kMarkSize / 2 - 2;
    // DT_NOPREFIX shows an ampersand in a name as typed instead of underlining the next letter.
    DrawTextA(d->hDC, text.c_str(), -1, &clip, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    const int height = d->rcItem.bottom - d->rcItem.top;
    if (d->itemData & kEntryConditions) DrawMark(d->hDC, s.marks, 0, s.findColumn, d->rcItem.top, height, selected);
    if (d->itemData & kEntrySort) DrawMark(d->hDC, s.marks, 1, s.sortColumn, d->rcItem.top, height, selected);
}

// The mark columns stand under the centres of the two headings.
void PlaceColumns(DialogState& s) {
    HWND list = List(s.dialog);
    auto centre = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(s.dialog, id), &r);
        POINT p{(r.left + r.right) / 2, r.top};
        ScreenToClient(list, &p);
        return static_cast<int>(p.x);
    };
    s.findColumn = centre(kNamedFindFindHeading);
    s.sortColumn = centre(kNamedFindSortHeading);
}

// The name edit keeps Enter (rename) and Esc (restore) for itself; Tab and
// Shift+Tab move on as in any dialog.
constexpr char kEditProcProp[] = "NamedFindEditProc";

LRESULT CALLBACK NameEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // The edit's own procedure, kept as a window property by InitDialog.
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(edit, kEditProcProp));
    const bool enterOrEsc = wParam == VK_RETURN || wParam == VK_ESCAPE;
    switch (message) {
    case WM_GETDLGCODE: {
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        LRESULT code = CallWindowProcA(previous, edit, message, wParam, lParam);
        // The dialog manager asks with the key's message in lParam, which is null in a general
        // query. Without this flag it would take Enter for the default button and Esc for
        // IDCANCEL, closing the dialog.
        if (m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (!enterOrEsc) break;
        SendMessageA(GetParent(edit), WM_COMMAND, wParam == VK_RETURN ? kNamedFindRename : kNamedFindRestore, 0);
        return 0;
    case WM_CHAR:
        // The characters that follow the two handled keys are dropped; a single-line edit would
        // beep at them.
        if (wParam == 13 || wParam == 27) return 0;
        break;
    // The last message of the window: the old procedure is put back and the property removed,
    // while the local copy still serves the final call.
    case WM_NCDESTROY:
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropA(edit, kEditProcProp);
        break;
    default: break;
    }
    return CallWindowProcA(previous, edit, message, wParam, lParam);
}

void InitDialog(HWND dialog, DialogState& s) {
    // Stored before the list is filled, since drawing the rows needs the state through DWLP_USER.
    s.dialog = dialog;
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
    HWND edit = GetDlgItem(dialog, kNamedFindNameEdit);
    SendMessageA(edit, EM_LIMITTEXT, finds::kFindNameSize - 1, 0);
    // SetWindowLongPtrA returns the procedure it replaces, which NameEditProc needs for each
    // message it passes on.
    SetPropA(edit, kEditProcProp,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameEditProc))));
    // If the bitmap cannot be loaded, DrawMark draws nothing and the list still works. WM_DESTROY
    // deletes it.
    s.marks = LoadBitmapA(app::App().resources, MAKEINTRESOURCE(kBitmapFindMarks));
    PlaceColumns(s);
    FillList(dialog);
}

bool OnCommand(DialogState& s, int id, int code) {
    HWND dialog = s.dialog;
    switch (id) {
    case IDOK:
    // Closing gives 1, while a performed find or a close during an edit gives 0.
    case IDCANCEL: EndDialog(dialog, 1); return true;
    case kNamedFindRename: Rename(s); return true;
    // Refills with the selected name, which writes it back over whatever was typed. Without a
    // single selected row the name is empty and FillList's own choice stands.
    case kNamedFindRestore: Refill(dialog, RowText(dialog, OnlySelected(dialog))); return true;
    case kNamedFindSort: EditSortOfFind(s); return true;
    case kNamedFindNew: NewFind(s); return true;
    case kNamedFindSaveAs: SaveAs(s); return true;
    case kNamedFindDelete: Delete(s); return true;
    case kNamedFindPerform: Perform(s); return true;
    case kNamedFindEdit: EditFind(s); return true;
    case kNamedFindList:
        if (code == LBN_SELCHANGE) UpdateButtons(dialog);
        if (code == LBN_DBLCLK) {
            const int row = OnlySelected(dialog);
            if (row < 0) return true;
            // A double click edits what the row has: its conditions first, its sort if that is all
            // there is.
            if (RowMarks(dialog, row) & kEntryConditions) EditFind(s);
            else if (RowMarks(dialog, row) & kEntrySort) EditSortOfFind(s);
        }
        return true;
    default: return false;
    }
}

INT_PTR CALLBACK NamedFindProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *reinterpret_cast<DialogState*>(lParam));
        SetFocus(List(dialog));
        // FALSE keeps the focus on the list; TRUE would let the dialog manager set it to the
        // default control.
        return FALSE;
    case WM_MEASUREITEM:
        // Sent before WM_INITDIALOG, while the list is made.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kMarkSize + 2;
        // Without a state the height stays at 18, which holds any mark.
        if (s) MeasureItem(*s, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        if (!s) return FALSE;
        DrawItem(*s, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (!s) return FALSE;
        return OnCommand(*s, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_DESTROY:
        if (s && s->marks) {
            DeleteObject(s->marks);
            s->marks = nullptr;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

std::vector<NamedFindEntry> NamedFindEntries(DocumentRecord* doc) {
    std::vector<NamedFindEntry> entries;
    if (!doc) return entries;
    ViewFinds v = CurrentViewFinds();
    // When the view shows another document, its current find and sort mean nothing here, so just
    // the named finds are listed.
    if (v.doc != doc) v = ViewFinds{};
    const finds::FindRecord* current = finds::FindAt(doc, v.current);
    // A current find that has a name is listed once, by the loop below. An unnamed one comes first
    // under the reserved text, and a sort without a live find gets an entry with the sort mark
    // alone.
    if (current && current->refCount != 0 && !current->name[0])
        entries.push_back({CurrentFindName(), MarksOf(current) | (v.sort ? kEntrySort : 0)});
    else if ((!current || current->refCount == 0) && v.sort)
        entries.push_back({CurrentFindName(), kEntrySort});
    // Indexes start at 1, as 0 is kNoFind.
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        const finds::FindRecord* f = finds::FindAt(doc, i);
        if (f && f->refCount != 0 && f->name[0]) entries.push_back({f->name, MarksOf(f)});
    }
    return entries;
}

bool NamedFindHost::MayOpen() { return app::ViewCheckDesignAccess(app::CurrentView().layout, 1) != 0; }

int NamedFindHost::RunFindAssistant(HWND owner, const char* name) {
    // `run` stays false: from this dialog the assistant defines a find without running it. An
    // empty name starts a new one.
    FindAssistantStart start;
    start.name = name ? name : "";
    return AsstRunFindAssistant(owner, start, ProgramFindAssistantHost());
}

bool NamedFindHost::BeginFindModeEdit(uint16_t index) {
    finds::FindServices& services = finds::Services();
    // The Propbox stays closed while requests are typed.
    app::PropertyPanelServices* panels = app::Neighbour().panels;
    propboxWasOpen_ = panels->PbxGetWindow() != nullptr;
    if (propboxWasOpen_) panels->PbxClose();
    // The record in edit is committed before the view changes mode. If either step fails, the
    // Propbox comes back and the caller sees an unchanged view.
    if (services.RecCommitCurrent(1, 2) == 0 || !finds::ViewEnterFindMode(index)) {
        if (propboxWasOpen_) panels->PbxOpen(0);
        return false;
    }
    return true;
}

// The counterpart of BeginFindModeEdit, called once for each edit that began; the Propbox returns
// only if that call had closed it.
void NamedFindHost::EndFindModeEdit() {
    finds::ViewLeaveFindMode();
    finds::Services().ViewPrepareBrowse();
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
    if (propboxWasOpen_) app::Neighbour().panels->PbxOpen(0);
    propboxWasOpen_ = false;
}

void NamedFindHost::PassEscapeToView() {
    // Sent rather than posted, so the view has dealt with it before the caller leaves find mode.
    if (HWND window = app::CurrentView().window) SendMessageA(window, WM_CHAR, 27, 0);
}

int NamedFindHost::RunSort(const ExpressionList* sort) {
    return foundsets::FindRunForView(finds::kNoFind, sort, 0, nullptr);
}

bool NamedFindHost::EditSort(uint16_t table, const ExpressionList* start, ExpressionList** chosen) {
    constexpr int kSortDialog = 32714;
    // True just for IDOK; the caller then owns the list in `chosen`.
    return app::Neighbour().dialogs->FldListDialogRun(kSortDialog, 1, table, start, chosen) == IDOK;
}

void NamedFindHost::Refreshed() { finds::Services().RefillFindCombo(); }

NamedFindHost& ProgramNamedFindHost() {
    static NamedFindHost host;
    return host;
}

// Returns -1 when the view may not be changed, else the dialog's end code. The state can live on
// the stack because the call is modal. Refreshed runs however the dialog ended, as its changes are
// made at once and not on closing.
int NamedFindDialogRun(HWND parent, NamedFindHost& host) {
    if (!host.MayOpen()) return -1;
    DialogState state{host};
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kTemplateNamedFinds, parent,
                                                                 NamedFindProc, reinterpret_cast<LPARAM>(&state));
    host.Refreshed();
    return static_cast<int>(result);
}

// Hands the program the two functions that open the dialogs on the main window. Opened this way
// the assistant has `run` set, so OK also runs the find, unlike from NamedFindHost.
void InstallNamedFindDialog() {
    InstallFindAssistantRunner([] {
        FindAssistantStart start;
        start.run = true;
        const int result = AsstRunFindAssistant(app::App().mainWindow, start, ProgramFindAssistantHost());
        if (app::TraceEnabled()) app::Trace("find assistant %d", result);
    });
    InstallNamedFindRunner([] {
        const int result = NamedFindDialogRun(app::App().mainWindow, ProgramNamedFindHost());
        if (app::TraceEnabled())
            app::Trace("named finds %d %zu", result, NamedFindEntries(CurrentViewFinds().doc).size());
    });
}

std::optional<std::string> FindNameDialogRun(HWND owner, DocumentRecord* doc) {
    NameState state{doc, {}};
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kTemplateFindName, owner,
                                                                 FindNameProc, reinterpret_cast<LPARAM>(&state));
    // Cancelling and a dialog that could not be opened both come back as no name.
    if (result != IDOK) return std::nullopt;
    return state.name;
}

}  // namespace asst
