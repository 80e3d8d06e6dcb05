/*
 * Runs a modeless dialog, one per view window, that offers either the fields of a chosen table or
 * a list of newly defined fields as a drag source. The state is found from the current view
 * through the Pickers map and from the dialog through a window property; Make creates it and
 * WM_NCDESTROY frees it. SetMode is the one place that switches between the two lists, and it also
 * refills the list, sets the controls and resizes the dialog. After a definition,
 * FldPickerAfterDefine collects the marked fields, offers them through FldPickerOfferNewFields and
 * only then clears the marks.
 */
#include "field_picker.h"

#include <map>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "document_records.h"
#include "define_fields.h"
#include "drag_source_list.h"
#include "field_id_arrays.h"
#include "list_controls.h"
#include "list_fill.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "trace.h"
#include "view_context.h"
#include "view_field_picker.h"
#include "view_modes.h"

namespace {

constexpr char kStateProp[] = "VlmFieldPicker";
// What define-fields answers when no field was current at OK.
constexpr uint32_t kNoField = 0xAAAAAAAA;
// The document option asking for new fields to be offered for placing.
constexpr uint16_t kDocOfferNewFields = 0x0400;
// The use mark of a field record: set on the fields a definition created.
constexpr uint32_t kFieldUseMark = 0x04;

struct PickerState {
    HWND view = nullptr;            // the view window the picker belongs to
    HWND window = nullptr;
    // May hold fields while the tables are shown; that is what enables the button for going back
    // to the new fields.
    std::vector<uint32_t> newFields;
    // Written by SetMode alone, so that the controls, the list and this flag agree.
    bool newFieldsMode = false;
    // Whether the picker was visible before the new fields were offered. It decides if finishing
    // returns to the tables or closes the picker.
    bool shownBefore = false;
};

// One picker per view window.
std::map<HWND, PickerState*>& Pickers() {
    // Allocated and never deleted, so the map still exists if a picker window is destroyed while
    // the program's statics are being torn down.
    static auto* pickers = new std::map<HWND, PickerState*>;
    return *pickers;
}

PickerState* CurrentPicker() {
    // The answer follows the current view: the same call finds another picker, or none, once a
    // different view is current.
    auto it = Pickers().find(app::CurrentView().window);
    return it == Pickers().end() ? nullptr : it->second;
}

PickerState* StateOf(HWND dialog) { return static_cast<PickerState*>(GetPropA(dialog, kStateProp)); }

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void Show(HWND dialog, int id, bool shown, bool enabled) {
    ShowWindow(Item(dialog, id), shown ? SW_SHOW : SW_HIDE);
    EnableWindow(Item(dialog, id), enabled);
}

DocumentRecord* Document() { return app::CurrentView().document; }

uint16_t ChosenTable(HWND dialog) {
    return ListChosenTable(Item(dialog, IDC_PICKER_TABLES));
}

void FillFields(HWND dialog) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    // Emptied before the table is checked, so having no document or no chosen table leaves an
    // empty list, not the previous table's fields.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const uint16_t table = ChosenTable(dialog);
    if (DocumentRecord* doc = Document(); doc && table) ListFillFields(doc, table, dialog, IDC_PICKER_FIELDS, 0);
}

void FillNewFields(HWND dialog, const PickerState& s) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (uint32_t id : s.newFields) {
        const FieldRecord* f = Document() ? schema::FldGetById(Document(), id) : nullptr;
        // An id whose record can no longer be found is skipped; it stays in newFields until that
        // list is next replaced.
        if (!f) continue;
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f->name));
        if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(id));
    }
}

// Control 11 sits just below the active button, the dialog ends half a
// line below it.
void Fit(HWND dialog, bool newFields) {
    RECT button{};
    GetWindowRect(Item(dialog, newFields ? IDC_PICKER_DONE : IDC_PICKER_DEFINE), &button);
    // The button's rectangle is in screen coordinates. Three pixels of gap are added before the
    // point is converted to the dialog's own coordinates, which SetWindowPos needs for a child.
    POINT below{button.left, button.bottom + 3};
    ScreenToClient(dialog, &below);
    HWND bottom = Item(dialog, IDC_PICKER_BOTTOM);
    RECT r{};
    GetWindowRect(bottom, &r);
    SetWindowPos(bottom, nullptr, below.x, below.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT half{0, 0, 4, 4};
    // Turns dialog units into pixels. Eight vertical units make one character height, so 4 is half
    // a line.
    MapDialogRect(dialog, &half);
    RECT client{}, window{};
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    // The title bar and borders: window height less client height. With 30 of those, below.y 200,
    // a bottom control 20 high and a half line of 8, the dialog becomes 200 + 20 + 8 + 30 = 258
    // pixels high.
    const int chrome = (window.bottom - window.top) - client.bottom;
    const int height = below.y + (r.bottom - r.top) + half.bottom + chrome;
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetMode(HWND dialog, PickerState& s, bool wantNew) {
    // A wish for new fields with none left falls back to the tables, so new-fields mode is not
    // entered with an empty newFields.
    s.newFieldsMode = wantNew && !s.newFields.empty();
    const bool n = s.newFieldsMode;
    Show(dialog, IDC_PICKER_DONE, n, n);
    Show(dialog, IDC_PICKER_NEW_LABEL, n, true);
    Show(dialog, IDC_PICKER_SHOW_NEW, !n, !n && !s.newFields.empty());
    Show(dialog, IDC_PICKER_LABEL, !n, true);
    Show(dialog, IDC_PICKER_DEFINE, !n, !n);
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    EnableWindow(combo, !n);
    // Set again at each switch, because the same list control serves both modes.
    if (DragSourceList* d = DragListOf(Item(dialog, IDC_PICKER_FIELDS))) d->removeOnDrop = n;
    if (n) {
        // New fields can come from several tables, so none is chosen until a field is selected.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        FillNewFields(dialog, s);
    } else {
        // New-fields mode leaves the combo without a choice. The first table has to be chosen
        // before FillFields reads the combo, or the list would stay empty.
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
        FillFields(dialog);
    }
    // Comes last because the dialog's height depends on which button is active in the new mode.
    Fit(dialog, n);
}

// The new fields are all placed (or given up): a picker that was not shown
// before the definition closes, another goes back to the tables.
void NewFieldsDone(HWND dialog, PickerState& s) {
    s.newFields.clear();
    // Posted, not sent: closing can destroy the dialog and delete the state, which the handlers up
    // the stack still hold by reference.
    if (!s.shownBefore) PostMessageA(dialog, WM_CLOSE, 0, 0);
    else SetMode(dialog, s, false);
}

void PlaceAtLowerRight(HWND dialog) {
    HWND parent = GetParent(dialog);
    if (!parent) parent = app::App().mainWindow;
    if (!parent) parent = app::CurrentView().window ? GetAncestor(app::CurrentView().window, GA_ROOT) : nullptr;
    if (!parent) return;
    RECT area{}, self{};
    GetWindowRect(parent, &area);
    GetWindowRect(dialog, &self);
    const int width = self.right - self.left, height = self.bottom - self.top;
    // Leaves room for a scroll bar and a small margin. With the parent's right edge at 1200, a
    // width of 200 and a 17 pixel scroll bar, x is 1200 - 200 - 17 - 8 = 975.
    const int x = area.right - width - GetSystemMetrics(SM_CXVSCROLL) - 8;
    const int y = area.bottom - height - GetSystemMetrics(SM_CYHSCROLL) - app::Neighbour().dialogs->StatusBarGetHeight() - 10;
    SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void OnInit(HWND dialog, PickerState* s) {
    SetPropA(dialog, kStateProp, s);
    // Set while CreateDialogParamA is still running; Make reads the window from here once that
    // call returns.
    s->window = dialog;
    PlaceAtLowerRight(dialog);
    DragListAttach(Item(dialog, IDC_PICKER_FIELDS), dialog);
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    if (DocumentRecord* doc = Document()) {
        ListFillTables(doc, combo, 0);
        const uint16_t main = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
        // The combo's item data holds the table number in the high word: table 3 is looked up as
        // 0x00030000.
        if (main >= 1 && main <= 255) ListSetCurSelByData(combo, static_cast<LPARAM>(main) << 16);
        // Without a usable main table, or when the combo does not list it, the first entry is
        // chosen.
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    // Does the first fill of the list, so it follows the choice of a table.
    SetMode(dialog, *s, false);
}

// The field under the list's caret (or its first selected one), 0 none.
uint32_t CurrentListField(HWND dialog) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    LRESULT at = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    // The list allows several selections, so the caret may sit on an unselected line. Both 0 and
    // the error value -1 lead to the first selected field instead.
    if (at < 0 || SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(at), 0) <= 0) {
        const std::vector<uint32_t> ids = DragListSelectedIds(list);
        return ids.empty() ? 0 : ids.front();
    }
    return static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// Chooses `table` in the combo; false (nothing chosen) when it is absent.
bool ChooseTable(HWND dialog, uint16_t table) {
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    if (ListChooseTable(combo, table)) return true;
    // An absent table clears the combo, so a caller that wants the old choice back must restore
    // it, as SelectField does.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return false;
}

// In new-fields mode the combo names the table of the selected field
// (none for a calculated or variable field).
void ShowTableOfSelection(HWND dialog) {
    const uint32_t field = CurrentListField(dialog);
    ChooseTable(dialog, schema::FieldIdIsOrdinary(field) ? FieldIdTable(field) : 0);
}

// Selects `field` in the list: its table in the combo first for a field of
// a real table. False when the list does not hold it.
bool SelectField(HWND dialog, uint32_t field) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    const PickerState* s = StateOf(dialog);
    // In new-fields mode the list does not belong to one table, so the combo and the list are left
    // as they are and only the present items are searched.
    if (s && !s->newFieldsMode && schema::FieldIdIsOrdinary(field) && ChosenTable(dialog) != FieldIdTable(field)) {
        const uint16_t before = ChosenTable(dialog);
        // The list is refilled only when the table was found. Otherwise the former table is chosen
        // again, since the list still shows its fields.
        if (ChooseTable(dialog, FieldIdTable(field))) FillFields(dialog);
        else ChooseTable(dialog, before);
    }
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) {
        if (static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)) != field) continue;
        // An index of -1 deselects all lines first, so the field ends up as the only selection.
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        SendMessageA(list, LB_SETSEL, TRUE, k);
        SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(k), 0);
        if (DragSourceList* d = DragListOf(list)) d->anchor = static_cast<int>(k);
        return true;
    }
    return false;
}

// Define Fields from the picker: the definition starts on the selected
// field; the field it returns is selected afterwards (unless the
// definition made new fields, which the picker now lists).
void DefineFromPicker(HWND dialog, PickerState& s) {
    // The state may be deleted during this call. The check below compares only its address with
    // the window property, which WM_NCDESTROY removes before the delete, and does so before
    // reading any member.
    const uint32_t chosen = DefineFieldsCommand(CurrentListField(dialog), 0, 0);
    // The definition may have closed the picker.
    if (StateOf(dialog) != &s || s.newFieldsMode) return;
    // Refills the list from the document, so the field just returned can be found in it.
    SetMode(dialog, s, false);
    if (chosen && chosen != kNoField) SelectField(dialog, chosen);
}

// DestroyWindow runs WM_NCDESTROY, which deletes s, so nothing may use s after it.
void OnClose(HWND dialog, PickerState& s) {
    ShowWindow(dialog, SW_HIDE);
    // A picker shown before the definition only hides.
    if (!(s.newFieldsMode && s.shownBefore)) DestroyWindow(dialog);
}

void ForgetInView(HWND dialog, const PickerState& s) {
    if (!s.view || !IsWindow(s.view)) return;
    // The view's link is cleared only if it still names this dialog; a link to another picker is
    // left alone.
    if (GetPropA(s.view, app::kViewFieldPickerProp) == dialog) app::ViewSetFieldPicker(s.view, nullptr);
}

void OnCommand(HWND dialog, PickerState& s, int id, int code) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    switch (id) {
    case IDC_PICKER_TABLES:
        // Changes of table count only while the tables are shown; in new-fields mode they must not
        // overwrite the list of new fields.
        if (code == CBN_SELCHANGE && !s.newFieldsMode) FillFields(dialog);
        break;
    case IDC_PICKER_FIELDS:
        if (code != LBN_SELCHANGE) break;
        SendMessageA(Item(dialog, IDC_PICKER_TABLES), CB_SHOWDROPDOWN, FALSE, 0);
        if (!s.newFieldsMode) break;
        // An empty list in new-fields mode means there is nothing left to place, so the mode ends
        // here.
        if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) NewFieldsDone(dialog, s);
        else ShowTableOfSelection(dialog);
        break;
    case IDC_PICKER_DEFINE: DefineFromPicker(dialog, s); break;
    case IDC_PICKER_DONE: {
        // The fields still listed stay to be offered again with 105.
        std::vector<uint32_t> left;
        const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k)
            left.push_back(static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
        // Rebuilt from the list itself, so fields removed from it are dropped: with five offered
        // and two taken out, three remain. This must precede SetMode, which refills the list.
        s.newFields = left;
        SetMode(dialog, s, false);
        break;
    }
    case IDC_PICKER_SHOW_NEW: SetMode(dialog, s, true); break;
    case IDCANCEL: PostMessageA(dialog, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

INT_PTR CALLBACK PickerProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    // Messages that arrive before WM_INITDIALOG find no property and get FALSE. For WM_INITDIALOG
    // itself the state comes from the creation parameter.
    PickerState* s = message == WM_INITDIALOG ? reinterpret_cast<PickerState*>(l) : StateOf(dialog);
    if (!s) return FALSE;
    switch (message) {
    // FALSE tells the dialog manager not to move the focus to a control of the picker.
    case WM_INITDIALOG: OnInit(dialog, s); return FALSE;
    case WM_COMMAND: OnCommand(dialog, *s, LOWORD(w), HIWORD(w)); return TRUE;
    case WM_ACTIVATE:
        // The picker stays above other windows only while it is active.
        SetWindowPos(dialog, LOWORD(w) != WA_INACTIVE ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return FALSE;
    case WM_CLOSE: OnClose(dialog, *s); return TRUE;
    case WM_NCDESTROY: {
        ForgetInView(dialog, *s);
        RemovePropA(dialog, kStateProp);
        // Looked up by the view it was made for, since another view may be current by now. The
        // entry goes before the state is deleted, so the map holds no dangling pointer.
        auto it = Pickers().find(s->view);
        if (it != Pickers().end() && it->second == s) Pickers().erase(it);
        delete s;
        return FALSE;
    }
    default: return FALSE;
    }
}

// Where the program holds the picker and its list to be, on the screen.
void TraceShown(HWND dialog) {
    if (!app::TraceEnabled()) return;
    RECT window{}, list{};
    GetWindowRect(dialog, &window);
    GetWindowRect(Item(dialog, IDC_PICKER_FIELDS), &list);
    app::Trace("field picker shown %ld %ld %ld %ld list %ld %ld %ld %ld", static_cast<long>(window.left),
               static_cast<long>(window.top), static_cast<long>(window.right), static_cast<long>(window.bottom),
               static_cast<long>(list.left), static_cast<long>(list.top), static_cast<long>(list.right),
               static_cast<long>(list.bottom));
}

bool& ReshowFlag() { return app::App().idle.fieldPicker; }

bool ViewTakesPicker() {
    const void* view = app::CurrentView().view;
    if (!view) return false;
    const uint32_t mode = app::Neighbour().views->ViewModeWord(view);
    // Preview overrides the other two: a view with both the design and preview bits set does not
    // take the picker.
    return (mode & (app::kModeDesign | app::kModeGrid)) && !(mode & app::kModePreview);
}

PickerState* Make() {
    HWND view = app::CurrentView().window;
    if (!view) return nullptr;
    // At most one picker exists per view, so repeated calls give back the same state.
    if (PickerState* s = CurrentPicker()) return s;
    auto* s = new PickerState;
    s->view = view;
    // Entered before the dialog is created, so CurrentPicker already finds it during OnInit; its
    // window is null until OnInit sets it.
    Pickers()[view] = s;
    HWND parent = app::App().mainWindow;
    if (!CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_FIELD_PICKER), parent, PickerProc,
                            reinterpret_cast<LPARAM>(s))) {
        Pickers().erase(view);
        delete s;
        return nullptr;
    }
    // The counterpart of ForgetInView, which takes this link back when the dialog goes.
    app::ViewSetFieldPicker(view, s->window);
    return s;
}

}  // namespace

HWND FldPickerWindow() {
    const PickerState* s = CurrentPicker();
    return s ? s->window : nullptr;
}

bool FldPickerShown() {
    HWND w = FldPickerWindow();
    return w && IsWindowVisible(w);
}

bool FldPickerInNewFieldsMode() {
    const PickerState* s = CurrentPicker();
    return s && s->newFieldsMode;
}

void FldPickerShow(int flag) {
    if (!app::CurrentView().view) return;
    // A nonzero flag only records the request and creates nothing here. Zero drops any pending
    // request and destroys the picker at once.
    if (flag) ReshowFlag() = true;
    else FldPickerCreate(0);
}

int FldPickerCreate(int flag) {
    // Any direct call settles the matter, so a request recorded earlier by FldPickerShow is
    // withdrawn first.
    ReshowFlag() = false;
    if (!app::CurrentView().window) return 0;
    if (!flag) {
        if (HWND w = FldPickerWindow()) {
            ShowWindow(w, SW_HIDE);
            DestroyWindow(w);
        }
        return 0;
    }
    PickerState* s = Make();
    if (!s) return 0;
    // The picker is made in either case and the result is 1, but it becomes visible only in a
    // design or grid view outside preview. It is shown without activation, so the focus stays
    // where it was.
    if (ViewTakesPicker()) {
        ShowWindow(s->window, SW_SHOWNOACTIVATE);
        TraceShown(s->window);
    }
    else if (HWND main = app::App().mainWindow) SetFocus(main);
    return 1;
}

// Unlike FldPickerCreate(0), this keeps the window and its state, including the new fields not yet
// placed.
void FldPickerHide() {
    ReshowFlag() = false;
    if (HWND w = FldPickerWindow()) ShowWindow(w, SW_HIDE);
}

void FieldListHide() { FldPickerHide(); }

int FldPickerCommand() {
    if (!app::CurrentView().window) return 0;
    // A picker put away by the user is destroyed: one only hidden would be
    // shown again when its view window is activated.
    if (FldPickerShown()) FldPickerCreate(0);
    else FldPickerCreate(1);
    return 1;
}

void FldPickerOfferNewFields(const std::vector<uint32_t>& fields, bool shownBefore) {
    PickerState* s = CurrentPicker();
    // An empty list takes an existing picker back to the tables but never creates one. A list with
    // fields creates the picker if needed; showing it is left to the caller.
    if (fields.empty()) {
        if (s && s->window) {
            s->newFields.clear();
            SetMode(s->window, *s, false);
        }
        return;
    }
    if (!s) s = Make();
    if (!s) return;
    s->newFields = fields;
    s->shownBefore = shownBefore;
    SetMode(s->window, *s, true);
}

void FldPickerSelectField(uint32_t field) {
    if (HWND w = FldPickerWindow()) SelectField(w, field);
}

void FldClearUseMarks(DocumentRecord* doc) {
    if (!doc) return;
    auto clear = [](TableRecord* table) {
        if (!table || !table->fields) return;
        // Clears just the mark and keeps the other bits: flags of 0x0C become 0x08.
        for (uint16_t i = 0; i < table->fieldCount; ++i) table->fields[i].flags &= ~kFieldUseMark;
    };
    for (uint16_t t = 1; t <= doc->tableCount; ++t) clear(doc->tables[t - 1]);
    clear(doc->calcTable);
    clear(doc->variableTable);
}

void FldPickerAfterDefine(DocumentRecord* doc, uint32_t field) {
    if (!doc) return;
    PickerState* s = CurrentPicker();
    if (doc->optionBits & kDocOfferNewFields) {
        AFieldIDArray marked;
        // Reads the use marks, so it has to run before FldClearUseMarks at the end of this
        // function.
        marked.AddMarkedFields(doc);
        std::vector<uint32_t> fresh;
        for (int k = 0; k < marked.GetSize(); ++k) fresh.push_back(marked.GetAt(k));
        const void* view = app::CurrentView().view;
        if (!fresh.empty() && view) {
            // The new fields are placed in design (or a grid layout); a view
            // browsing its records keeps browsing the record it is on.
            const uint32_t mode = app::Neighbour().views->ViewModeWord(view);
            if (mode & (app::kModeDesign | app::kModeGrid)) {
                // Asked before the offer, which may create the picker; the answer decides what
                // happens once the new fields are done.
                const bool shownBefore = FldPickerShown();
                FldPickerOfferNewFields(fresh, shownBefore);
                if (PickerState* made = CurrentPicker(); made && ViewTakesPicker())
                    ShowWindow(made->window, SW_SHOWNOACTIVATE);
            }
        } else if (fresh.empty() && s && s->window) {
            // Nothing new was defined: the empty offer clears old leftovers and refills the
            // table's fields from the document.
            FldPickerOfferNewFields({}, s->shownBefore);
        }
    } else if (s && s->window) {
        // With the option off, a picker still offering new fields gives them up; otherwise the
        // field from the definition is selected.
        if (s->newFieldsMode) NewFieldsDone(s->window, *s);
        else if (field && field != kNoField) SelectField(s->window, field);
    }
    // Runs whether or not the fields were offered, so these marks do not turn up as new fields
    // after the next definition.
    FldClearUseMarks(doc);
}
