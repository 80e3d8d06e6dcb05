#include "macro_define_dialog.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "macro_dialog.h"
#include "macro_run.h"
#include "macro_step_pages.h"
#include "message_box.h"
#include "neighbours.h"
#include "page_controls.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_hook_types.h"
#include "platform/win_hooks.h"
#include "platform/win_system.h"
#include "print_view.h"
#include "platform/win_user.h"
#include "tv_grid.h"
#include "view_context.h"

namespace macros {
// A namespace of its own: the file shares a unity unit with the Macros dialog.
namespace define_window {
namespace {

constexpr int kStrTypeHeading = 315, kStrSettingsHeading = 316, kStrFunctionKeyBase = 432;
constexpr DWORD kGridOptions = 0x2226;
constexpr int kNameRead = 30;
constexpr int kPrintMacroJob = 68;

struct DefineDialog {
    DocumentRecord* doc = nullptr;
    int n = kNoMacro;
    const Macro30* start = nullptr;
    std::unique_ptr<MacroDefinition> def;
    // The rows a drag carries (first and count) and the row they land
    // before (-1 until the grid asks whether they may land).
    int dragFirst = -1;
    int dragCount = 0;
    int dragTarget = -1;
    bool fillingNames = false;
    HWND window = nullptr;
    HHOOK keys = nullptr;  // the dialog's own keys, before the dialog manager's
};

LRESULT Send(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(window, message, w, l); }
HWND Grid(HWND dialog) { return GetDlgItem(dialog, kDefineGrid); }
// The type list lives in the grid, which edits its first column with it.
HWND Types(HWND dialog) { return GetDlgItem(Grid(dialog), kDefineTypes); }

int RowHeight(HWND dialog) {
    TEXTMETRICA metrics{};
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Send(dialog, WM_GETFONT)));
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    const int height = metrics.tmHeight - metrics.tmExternalLeading + 4;
    return height > 4 ? height : GetSystemMetrics(SM_CYHSCROLL) + 4;
}


// The name list: every named macro of the list being edited, the edited
// one selected and its current name in the edit field. The combo's own
// notifications while it is refilled are not the user's editing.
void FillNames(HWND dialog, DefineDialog& d) {
    const std::string name = d.def->Work().name;
    HWND names = GetDlgItem(dialog, kDefineName);
    d.fillingNames = true;
    Send(names, CB_RESETCONTENT);
    if (const AMacroArray* list = MacArray(d.doc))
        for (int i = 0; i < list->Count(); ++i)
            if (!list->At(i)->name.empty()) AddEntry(names, list->At(i)->name, i);
    const int number = d.def->Number();
    Send(names, CB_SETCURSEL, static_cast<WPARAM>(number >= 0 ? FindData(names, number) : -1));
    SetWindowTextA(names, name.c_str());
    d.fillingNames = false;
}

// The keys no other named macro has; the work macro's own selected.
void FillKeys(HWND dialog, const MacroDefinition& def) {
    HWND keys = GetDlgItem(dialog, kDefineKey);
    Send(keys, CB_RESETCONTENT);
    for (uint16_t key : def.OfferedKeys()) {
        const std::string name = app::UtilLoadText(kStrFunctionKeyBase + key);
        if (!name.empty()) AddEntry(keys, name, key);
    }
    const LRESULT at = FindData(keys, def.Work().functionKey);
    Send(keys, CB_SETCURSEL, static_cast<WPARAM>(at >= 0 ? at : 0));
}

void SetCell(HWND grid, int row, int column, const std::string& text) {
    Send(grid, kTvgRow, static_cast<WPARAM>(row), 1);
    Send(grid, kTvgColumn, static_cast<WPARAM>(column), 1);
    Send(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// One row per step of the work macro, each naming its step's type and
// summing up its settings; the
// grid's current cell is left where `row` and `column` say.
void ShowRows(HWND dialog, const MacroDefinition& def, int row, int column) {
    HWND grid = Grid(dialog);
    if (!grid) return;
    const auto& steps = def.Work().steps;
    const int wanted = static_cast<int>(steps.size());
    for (int rows = static_cast<int>(Send(grid, kTvgCount)); rows < wanted; ++rows)
        Send(grid, kTvgAddRow, static_cast<WPARAM>(RowHeight(dialog)));
    for (int rows = static_cast<int>(Send(grid, kTvgCount)); rows > wanted; --rows) {
        Send(grid, kTvgRow, static_cast<WPARAM>(rows - 1), 1);
        Send(grid, kTvgDeleteRows);
    }
    for (int r = 0; r < wanted; ++r) {
        SetCell(grid, r, 0, MacStepTypeName(steps[static_cast<size_t>(r)].type));
        const MacStep& step = steps[static_cast<size_t>(r)];
        SetCell(grid, r, 1, MacStepHasPage(step.type) ? MacStepSummary(step, def.Doc(), nullptr, def.Work().name) : std::string());
    }
    Send(grid, kTvgRow, static_cast<WPARAM>(row < wanted ? row : wanted - 1), 1);
    Send(grid, kTvgColumn, static_cast<WPARAM>(column), 1);
    InvalidateRect(grid, nullptr, TRUE);
}

// The shown step's page at the page frame's origin plus (3, 3) dialog
// units; every other page hidden.
void ShowPage(HWND dialog, const MacroDefinition& def) {
    RECT place{};
    GetWindowRect(GetDlgItem(dialog, kDefinePagePlace), &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    RECT offset{3, 3, 0, 0};
    MapDialogRect(dialog, &offset);
    for (int16_t type = 0; type <= kLastStepType; ++type) {
        const MacroStepPage* page = def.Page(type);
        HWND window = page ? page->Window() : nullptr;
        if (!window) continue;
        if (type != def.ShownType()) {
            ShowWindow(window, SW_HIDE);
            continue;
        }
        SetWindowPos(window, nullptr, place.left + offset.left, place.top + offset.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window, SW_SHOWNA);
    }
}

void ShowCurrentRow(HWND dialog, const MacroDefinition& def) {
    ShowRows(dialog, def, static_cast<int>(def.CurrentRow()), 0);
    Send(Grid(dialog), kTvgShowCell);
    ShowPage(dialog, def);
}

void UpdateOk(HWND dialog, const MacroDefinition& def) { EnableWindow(GetDlgItem(dialog, IDOK), def.OkEnabled()); }

HWND MakeGrid(HWND dialog) {
    HWND place = GetDlgItem(dialog, kDefineGridPlace);
    RECT area{};
    GetWindowRect(place, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(place, SW_HIDE);
    const int height = RowHeight(dialog);
    // Whole rows only.
    area.bottom = height * ((area.bottom - area.top + 2) / height) + area.top - 2;
    HWND grid = ViewCreateSampleWindow(dialog, &area, WS_CHILD | WS_BORDER | WS_TABSTOP | kGridOptions);
    if (!grid) return nullptr;
    SetWindowLongPtrA(grid, GWL_ID, kDefineGrid);
    RECT sample{};
    GetClientRect(GetDlgItem(dialog, kDefineTypeSample), &sample);
    const int typeWidth = sample.right / 4;
    RECT offScreen{-sample.right, -sample.bottom, typeWidth, sample.bottom};
    HWND types = CreateWindowExA(0, "COMBOBOX", "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | CBS_SORT |
                                     CBS_HASSTRINGS | CBS_DROPDOWNLIST,
                                 offScreen.left, offScreen.top, offScreen.right - offScreen.left,
                                 offScreen.bottom - offScreen.top + 8 * height, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDefineTypes)), nullptr, nullptr);
    Send(types, WM_SETFONT, static_cast<WPARAM>(Send(dialog, WM_GETFONT)), 0);
    for (const auto& [name, data] : MacStepTypeChoices()) AddEntry(types, name, data);
    const std::string typeHeading = app::UtilLoadText(kStrTypeHeading);
    const std::string settingsHeading = app::UtilLoadText(kStrSettingsHeading);
    Send(grid, kTvgAddColumn, static_cast<WPARAM>(typeWidth), reinterpret_cast<LPARAM>(typeHeading.c_str()));
    Send(grid, kTvgAttachEditor, 1, reinterpret_cast<LPARAM>(types));
    Send(grid, kTvgAddColumn, 0xFFFF, reinterpret_cast<LPARAM>(settingsHeading.c_str()));
    Send(grid, kTvgColumnReadOnly);
    Send(grid, kTvgColumn, 0, 1);
    Send(grid, kTvgHeaderFont, 0, 0x2200008);
    Send(grid, kTvgCellFont, 0, 0x2000008);
    ShowWindow(types, SW_HIDE);
    return grid;
}

void OnInit(HWND dialog, DefineDialog& d) {
    d.window = dialog;
    // The pages are made inside this window as their steps are shown.
    MacroPageFactory pages = MacDefinitionPages();
    if (!pages) pages = [dialog, doc = d.doc](int16_t type) { return MacMakeStepPage(type, doc, dialog); };
    d.def = std::make_unique<MacroDefinition>(d.doc, d.n, std::move(pages), d.start);
    ShowWindow(GetDlgItem(dialog, kDefinePagePlace), SW_HIDE);
    Send(GetDlgItem(dialog, kDefineName), CB_LIMITTEXT, kNameRead);
    HWND grid = MakeGrid(dialog);
    FillNames(dialog, d);
    FillKeys(dialog, *d.def);
    ShowCurrentRow(dialog, *d.def);
    if (grid) ShowWindow(grid, SW_SHOW);
    UpdateOk(dialog, *d.def);
}

// The grid made (row, column) current; 0 keeps the old cell when the user
// stays on a step whose settings are incomplete.
LRESULT OnCellChanged(HWND dialog, DefineDialog& d, LPARAM cell) {
    const int column = LOWORD(cell), row = HIWORD(cell);
    const size_t before = d.def->CurrentRow();
    const bool moved = d.def->MoveToRow(static_cast<size_t>(row));
    ShowRows(dialog, *d.def, moved ? row : static_cast<int>(before), moved ? column : 0);
    ShowPage(dialog, *d.def);
    if (!moved) {
        // The grid puts its cell back only when it still is where it went.
        Send(Grid(dialog), kTvgRow, static_cast<WPARAM>(row), 1);
        Send(Grid(dialog), kTvgColumn, static_cast<WPARAM>(column), 1);
    }
    return moved ? 1 : 0;
}

// Tab and Shift+Tab inside the grid: out of its first and last row to the
// name and OK, from row to row in the type column; other columns are the
// grid's own. Zero keeps the grid from moving itself.
LRESULT OnGridTab(HWND dialog, DefineDialog& d, bool shift, LPARAM cell) {
    const int column = LOWORD(cell), row = HIWORD(cell);
    const int last = static_cast<int>(d.def->Work().steps.size()) - 1;
    if (shift && row == 0) {
        if (column != 0) return 1;
        SetFocus(GetDlgItem(dialog, kDefineName));
        return 0;
    }
    if (!shift && row >= last) {
        SetFocus(GetDlgItem(dialog, IDOK));
        return 0;
    }
    if (column != 0) return 1;
    const int target = shift ? row - 1 : row + 1;
    HWND grid = Grid(dialog);
    Send(grid, kTvgRow, static_cast<WPARAM>(target), 1);
    if (!OnCellChanged(dialog, d, MAKELONG(0, target))) ShowRows(dialog, *d.def, row, 0);
    Send(grid, kTvgShowCell);
    return 0;
}

void OnTypeChosen(HWND dialog, DefineDialog& d) {
    const LPARAM data = SelectedData(Types(dialog));
    if (data < kStepTypeNameBase || data > kStepTypeNameBase + kLastStepType) return;
    d.def->ChooseType(static_cast<int16_t>(data - kStepTypeNameBase));
    ShowCurrentRow(dialog, *d.def);
}

void OnNameEdited(HWND dialog, DefineDialog& d) {
    char text[kNameRead + 1] = {};
    GetWindowTextA(GetDlgItem(dialog, kDefineName), text, sizeof text);
    d.def->SetName(text);
    UpdateOk(dialog, *d.def);
}

// The user picked another macro's name: switch to it, or put the edited
// one's name back when the user stays.
void OnNamePicked(HWND dialog, DefineDialog& d) {
    const LPARAM picked = SelectedData(GetDlgItem(dialog, kDefineName));
    if (picked >= 0 && d.def->SwitchTo(static_cast<int>(picked))) {
        FillNames(dialog, d);
        FillKeys(dialog, *d.def);
        ShowCurrentRow(dialog, *d.def);
    } else {
        FillNames(dialog, d);
    }
    UpdateOk(dialog, *d.def);
}

void OnKeyChosen(HWND dialog, DefineDialog& d) {
    const LPARAM key = SelectedData(GetDlgItem(dialog, kDefineKey));
    if (key >= 0) d.def->SetKey(static_cast<uint16_t>(key));
}

// A drag starts: the grid gives the axis (0 rows) and the run's first and
// last row.
void OnDragStart(DefineDialog& d, LPARAM run) {
    uint16_t words[3] = {};
    if (run) std::memcpy(words, reinterpret_cast<const void*>(run), sizeof words);
    const bool rows = run && words[0] == 0 && words[2] >= words[1];
    d.dragFirst = rows ? words[1] : -1;
    d.dragCount = rows ? words[2] - words[1] + 1 : 0;
    d.dragTarget = -1;
}

void OnRowsDropped(HWND dialog, DefineDialog& d) {
    if (d.dragFirst >= 0 && d.dragTarget >= 0)
        d.def->MoveRows(static_cast<size_t>(d.dragFirst), static_cast<size_t>(d.dragTarget),
                        static_cast<size_t>(d.dragCount));
    d.dragFirst = d.dragTarget = -1;
    d.dragCount = 0;
    ShowCurrentRow(dialog, *d.def);
}

void End(HWND dialog, int result) { EndDialog(dialog, result); }

HWND ShownPage(const DefineDialog& d) {
    const MacroStepPage* page = d.def ? d.def->Page(static_cast<int16_t>(d.def->ShownType())) : nullptr;
    HWND window = page ? page->Window() : nullptr;
    return window && IsWindowVisible(window) ? window : nullptr;
}

bool Within(HWND outer, HWND w) { return outer && w && (w == outer || IsChild(outer, w)); }

// Gives the focus to the first control of the page that takes it.
void FocusPage(HWND page) {
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    SetFocus(first ? first : page);
}

// The dialog's keys before the dialog manager's: Tab and Shift+Tab cycle
// through the name, the grid, the shown page, OK and Print; Ctrl+Tab goes
// from the grid to the page and from the page back to the grid (on the key
// going down; its release is taken as well). True when the key was taken.
bool PreTranslate(HWND dialog, const DefineDialog& d, const MSG& m) {
    if ((m.message != WM_KEYDOWN && m.message != WM_KEYUP) || m.wParam != VK_TAB || !Within(dialog, m.hwnd))
        return false;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (m.message == WM_KEYUP) return ctrl;
    HWND focus = GetFocus(), grid = Grid(dialog), page = ShownPage(d);
    HWND name = GetDlgItem(dialog, kDefineName), print = GetDlgItem(dialog, kDefinePrint);
    if (ctrl) {
        if (page && Within(page, focus)) {
            SetFocus(grid);
            return true;
        }
        if (page && Within(grid, focus)) {
            FocusPage(page);
            return true;
        }
        return false;
    }
    const bool fromName = Within(name, focus);
    if ((!shift && focus == print) || (shift && fromName)) {
        if (page) FocusPage(page);
        else SetFocus(shift ? print : name);
        return true;
    }
    if ((!shift && fromName) || (shift && focus == GetDlgItem(dialog, IDOK))) {
        SetFocus(grid);
        return true;
    }
    return false;
}

LRESULT OnCommand(HWND dialog, DefineDialog& d, int id, int code) {
    switch (id) {
    case kDefineName:
        if (d.fillingNames) return 1;
        if (code == CBN_EDITCHANGE) OnNameEdited(dialog, d);
        if (code == CBN_SELCHANGE) OnNamePicked(dialog, d);
        return 1;
    case kDefineKey:
        if (code == CBN_SELCHANGE) OnKeyChosen(dialog, d);
        return 1;
    case kDefineTypes:
        if (code == CBN_SELCHANGE) OnTypeChosen(dialog, d);
        return 1;
    case kDefineInsert:
        if (d.def->Insert()) ShowCurrentRow(dialog, *d.def);
        return 1;
    case kDefineDelete:
        d.def->Delete();
        ShowCurrentRow(dialog, *d.def);
        return 1;
    case kDefineClear:
        d.def->Clear();
        ShowCurrentRow(dialog, *d.def);
        return 1;
    case kDefinePrint:
        // The job asks the dialog for its pages with message 1224.
        app::PrintView(dialog, kPrintMacroJob, nullptr);
        return 1;
    case IDOK:
        if (const int stored = d.def->Ok(); stored != kDefinitionStaysOpen) End(dialog, stored);
        return 1;
    case kDefinitionDiscard:
        d.def->ForgetChanges();
        [[fallthrough]];
    case IDCANCEL:
        if (d.def->Cancel() != kDefinitionStaysOpen) End(dialog, -1);
        return 1;
    default: return 0;
    }
}

DefineDialog*& Current() {
    static DefineDialog* dialog = nullptr;
    return dialog;
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DefineDialog* d = Current();
    if (d && message == WM_INITDIALOG) {
        OnInit(dialog, *d);
        return TRUE;
    }
    if (!d || !d->def) return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    switch (message) {
    case kTvgNoteCellChanged: return OnCellChanged(dialog, *d, lParam);
    case kTvgNoteTab: return OnGridTab(dialog, *d, (wParam & 0x10) != 0, lParam);
    case kTvgNoteEscape: PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
    case kTvgNoteSelection: OnDragStart(*d, lParam); return 0;
    case kTvgNoteRemoval: d->dragTarget = HIWORD(lParam); return 1;
    case kTvgNoteEditState: OnRowsDropped(dialog, *d); return 0;
    case app::kMsgPrintPages:
        // The grid prints the steps under the macro's name.
        Send(Grid(dialog), kTvgPrint, wParam, reinterpret_cast<LPARAM>(d->def->Work().name.c_str()));
        return 1;
    case WM_COMMAND:
        if (OnCommand(dialog, *d, LOWORD(wParam), HIWORD(wParam))) return TRUE;
        return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    case WM_CLOSE: OnCommand(dialog, *d, IDCANCEL, 0); return TRUE;
    case WM_DESTROY:
        // The pages' windows go with this one; so do the pages.
        d->def.reset();
        return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}

LRESULT CALLBACK KeysHook(int code, WPARAM wParam, LPARAM lParam) {
    const DefineDialog* d = Current();
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && d && d->window && m && PreTranslate(d->window, *d, *m)) return 1;
    return CallNextHookEx(d ? d->keys : nullptr, code, wParam, lParam);
}

}  // namespace
}  // namespace define_window

using define_window::DefineDialog;

MacroPageFactory& MacDefinitionPages() {
    static MacroPageFactory pages;
    return pages;
}

int MacEditMacro(DocumentRecord* doc, int n, const Macro30* macro) {
    if (!doc) return -1;
    // Nothing queued runs while the macros are being edited.
    const bool queueing = MacSetQueueEnabled(doc, false);
    DefineDialog d;
    d.doc = doc;
    d.n = n;
    d.start = macro;
    DefineDialog* outer = std::exchange(define_window::Current(), &d);
    HWND owner = app::AppGetOwnerWindow();
    const bool hideOwner = owner && owner != app::App().mainWindow;
    if (hideOwner) ShowWindow(owner, SW_HIDE);
    d.keys = SetWindowsHookExA(WH_MSGFILTER, &define_window::KeysHook, nullptr, GetCurrentThreadId());
    const INT_PTR result =
        app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kMacroDefineDialog, owner,
                                                                        define_window::DialogProc, 0);
    if (d.keys) UnhookWindowsHookEx(d.keys);
    if (hideOwner) ShowWindow(owner, SW_SHOW);
    define_window::Current() = outer;
    // A dialog that could not open never took the list; one that ended
    // gives its pages up before their parent window is gone.
    d.def.reset();
    MacSetQueueEnabled(doc, queueing);
    return result >= 0 ? static_cast<int>(result) : -1;
}

}  // namespace macros
