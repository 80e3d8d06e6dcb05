#include "field_picker.h"

#include <map>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "document_records.h"
#include "drag_source_list.h"
#include "list_controls.h"
#include "list_fill.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"
#include "view_modes.h"

namespace {

constexpr UINT kCmdDefineFields = 1009;
constexpr char kStateProp[] = "VlmFieldPicker";

struct PickerState {
    HWND view = nullptr;            // the view window the picker belongs to
    HWND window = nullptr;
    std::vector<uint32_t> newFields;
    bool newFieldsMode = false;
    bool shownBefore = false;
};

// One picker per view window.
std::map<HWND, PickerState*>& Pickers() {
    static auto* pickers = new std::map<HWND, PickerState*>;
    return *pickers;
}

PickerState* CurrentPicker() {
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
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at < 0) return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0)) >> 16);
}

void FillFields(HWND dialog) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const uint16_t table = ChosenTable(dialog);
    if (DocumentRecord* doc = Document(); doc && table) ListFillFields(doc, table, dialog, IDC_PICKER_FIELDS, 0);
}

void FillNewFields(HWND dialog, const PickerState& s) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (uint32_t id : s.newFields) {
        const FieldRecord* f = Document() ? schema::FldGetById(Document(), id) : nullptr;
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
    POINT below{button.left, button.bottom + 3};
    ScreenToClient(dialog, &below);
    HWND bottom = Item(dialog, IDC_PICKER_BOTTOM);
    RECT r{};
    GetWindowRect(bottom, &r);
    SetWindowPos(bottom, nullptr, below.x, below.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT half{0, 0, 4, 4};
    MapDialogRect(dialog, &half);
    RECT client{}, window{};
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    const int chrome = (window.bottom - window.top) - client.bottom;
    const int height = below.y + (r.bottom - r.top) + half.bottom + chrome;
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetMode(HWND dialog, PickerState& s, bool wantNew) {
    s.newFieldsMode = wantNew && !s.newFields.empty();
    const bool n = s.newFieldsMode;
    Show(dialog, IDC_PICKER_DONE, n, n);
    Show(dialog, IDC_PICKER_NEW_LABEL, n, true);
    Show(dialog, IDC_PICKER_SHOW_NEW, !n, !n && !s.newFields.empty());
    Show(dialog, IDC_PICKER_LABEL, !n, true);
    Show(dialog, IDC_PICKER_DEFINE, !n, !n);
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    EnableWindow(combo, !n);
    if (DragSourceList* d = DragListOf(Item(dialog, IDC_PICKER_FIELDS))) d->removeOnDrop = n;
    if (n) {
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        FillNewFields(dialog, s);
    } else {
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
        FillFields(dialog);
    }
    Fit(dialog, n);
}

// The new fields are all placed (or given up): a picker that was not shown
// before the definition closes, another goes back to the tables.
void NewFieldsDone(HWND dialog, PickerState& s) {
    s.newFields.clear();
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
    const int x = area.right - width - GetSystemMetrics(SM_CXVSCROLL) - 8;
    const int y = area.bottom - height - GetSystemMetrics(SM_CYHSCROLL) - app::Neighbour().dialogs->StatusBarGetHeight() - 10;
    SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void OnInit(HWND dialog, PickerState* s) {
    SetPropA(dialog, kStateProp, s);
    s->window = dialog;
    PlaceAtLowerRight(dialog);
    DragListAttach(Item(dialog, IDC_PICKER_FIELDS), dialog);
    HWND combo = Item(dialog, IDC_PICKER_TABLES);
    if (DocumentRecord* doc = Document()) {
        ListFillTables(doc, combo, 0);
        const uint16_t main = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
        if (main >= 1 && main <= 255) ListSetCurSelByData(combo, static_cast<LPARAM>(main) << 16);
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
    SetMode(dialog, *s, false);
}

void OnCommand(HWND dialog, PickerState& s, int id, int code) {
    HWND list = Item(dialog, IDC_PICKER_FIELDS);
    switch (id) {
    case IDC_PICKER_TABLES:
        if (code == CBN_SELCHANGE && !s.newFieldsMode) FillFields(dialog);
        break;
    case IDC_PICKER_FIELDS:
        if (code != LBN_SELCHANGE) break;
        SendMessageA(Item(dialog, IDC_PICKER_TABLES), CB_SHOWDROPDOWN, FALSE, 0);
        if (s.newFieldsMode && SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) NewFieldsDone(dialog, s);
        break;
    case IDC_PICKER_DEFINE:
        if (HWND main = app::App().mainWindow) PostMessageA(main, WM_COMMAND, kCmdDefineFields, 0);
        break;
    case IDC_PICKER_DONE: {
        // The fields still listed stay to be offered again with 105.
        std::vector<uint32_t> left;
        const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k)
            left.push_back(static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(k), 0)));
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
    PickerState* s = message == WM_INITDIALOG ? reinterpret_cast<PickerState*>(l) : StateOf(dialog);
    if (!s) return FALSE;
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, s); return FALSE;
    case WM_COMMAND: OnCommand(dialog, *s, LOWORD(w), HIWORD(w)); return TRUE;
    case WM_ACTIVATE:
        SetWindowPos(dialog, LOWORD(w) != WA_INACTIVE ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return FALSE;
    case WM_CLOSE:
        ShowWindow(dialog, SW_HIDE);
        DestroyWindow(dialog);
        return TRUE;
    case WM_NCDESTROY: {
        RemovePropA(dialog, kStateProp);
        auto it = Pickers().find(s->view);
        if (it != Pickers().end() && it->second == s) Pickers().erase(it);
        delete s;
        return FALSE;
    }
    default: return FALSE;
    }
}

bool& ReshowFlag() { return app::App().idle.fieldPicker; }

bool ViewTakesPicker() {
    const void* view = app::CurrentView().view;
    if (!view) return false;
    const uint32_t mode = app::Neighbour().views->ViewModeWord(view);
    return (mode & (app::kModeDesign | app::kModeGrid)) && !(mode & app::kModePreview);
}

PickerState* Make() {
    HWND view = app::CurrentView().window;
    if (!view) return nullptr;
    if (PickerState* s = CurrentPicker()) return s;
    auto* s = new PickerState;
    s->view = view;
    Pickers()[view] = s;
    HWND parent = app::App().mainWindow;
    if (!CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_FIELD_PICKER), parent, PickerProc,
                            reinterpret_cast<LPARAM>(s))) {
        Pickers().erase(view);
        delete s;
        return nullptr;
    }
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
    if (flag) ReshowFlag() = true;
    else FldPickerCreate(0);
}

int FldPickerCreate(int flag) {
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
    if (ViewTakesPicker()) ShowWindow(s->window, SW_SHOWNOACTIVATE);
    else if (HWND main = app::App().mainWindow) SetFocus(main);
    return 1;
}

void FldPickerHide() {
    ReshowFlag() = false;
    if (HWND w = FldPickerWindow()) ShowWindow(w, SW_HIDE);
}

void FieldListHide() { FldPickerHide(); }

int FldPickerCommand() {
    if (!app::CurrentView().window) return 0;
    if (FldPickerShown()) FldPickerHide();
    else FldPickerCreate(1);
    return 1;
}

void FldPickerOfferNewFields(const std::vector<uint32_t>& fields, bool shownBefore) {
    PickerState* s = CurrentPicker();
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
