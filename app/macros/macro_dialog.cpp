/*
 * Runs the modal list of a document's macros and applies each command to the document at once, so
 * closing the dialog undoes nothing. MacOpenMacrosDialog checks access, commits the pending record
 * and shows the dialog with a MacrosDialog on its stack, which the handler reaches through a
 * window property. List rows carry macro numbers as item data; Selected turns the selection into
 * numbers, and the commands that edit or delete finish with Refill and UpdateButtons. A macro
 * picked with Run is only noted while the dialog is open and is queued after it closes.
 */
#include "macro_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "macro_references.h"
#include "macro_run.h"
#include "macro_to_script_dialog.h"
#include "message_box.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "rec_navigation.h"
#include "util_misc.h"
#include "view_context.h"

namespace macros {
namespace {

constexpr int kList = 560, kInMenu = 160;
constexpr int kNew = 520, kCopy = 530, kEdit = 540, kDelete = 550, kRun = 570, kConvert = 580;
constexpr int kMsgReferenced = 32814, kMsgTooMany = 32818, kMsgDeleteMacrosAsk = 33093;
constexpr int kStrNewMacro = 8296, kStrCopyOf = 308, kStrFunctionKeyBase = 432;
constexpr UINT kNotifyPropbox = 1540;
// Only fills in the number shown in the message; the check itself uses kMaxMacros.
constexpr int kMacroLimit = 8000;

// State of one run of the dialog: editAtOnce goes in, chosen comes out, and -1 means none in both.
// The document is not owned.
struct MacrosDialog {
    DocumentRecord* doc = nullptr;
    int editAtOnce = -1;
    int chosen = -1;
};

bool& DialogOpen() {
    static bool open = false;
    return open;
}

AMacroArray* ArrayOf(const MacrosDialog* d) { return d ? MacArrayEnsure(d->doc) : nullptr; }

HWND List(HWND dialog) { return GetDlgItem(dialog, kList); }

// Returns macro numbers, not row positions, in the order of the rows. The two can differ if the
// list box sorts its text, so callers must not use a row as a macro number.
std::vector<int> Selected(HWND dialog) {
    const int count = static_cast<int>(SendMessageA(List(dialog), LB_GETSELCOUNT, 0, 0));
    // The list box reports an error as a negative count, which is treated as nothing selected.
    std::vector<int> items(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) SendMessageA(List(dialog), LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
    std::vector<int> numbers;
    for (int i : items) numbers.push_back(static_cast<int>(SendMessageA(List(dialog), LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    return numbers;
}

// The list filled again with macro n selected (-1: the first selected one).
void Refill(HWND dialog, const MacrosDialog* d, int n) {
    // The selection has to be read before the reset below empties the list. After a deletion this
    // still gives the old number, so the row now carrying that number is selected.
    if (n == -1) {
        const std::vector<int> selected = Selected(dialog);
        n = selected.empty() ? -1 : selected.front();
    }
    HWND list = List(dialog);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const AMacroArray* array = ArrayOf(d);
    for (int i = 0; array && i < array->Count(); ++i) {
        const Macro30* m = array->At(i);
        std::string text = m->name;
        // The tab lines the key name up at the stop set in WM_INITDIALOG. Key 0 means no key; key
        // 5 loads string 432 + 5 = 437.
        if (m->functionKey) text += "\t" + app::UtilLoadText(kStrFunctionKeyBase + m->functionKey);
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The row comes from the add call, so the number lands on the right one wherever the list
        // box placed the text.
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    }
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = count - 1; i >= 0; --i) {
        if (static_cast<int>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) != n) continue;
        SendMessageA(list, LB_SETSEL, TRUE, i);
        SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
        break;
    }
    // Item data starts at 0, so -1 matched no row above; the first row is taken instead.
    if (n == -1 && count > 0) SendMessageA(list, LB_SETSEL, TRUE, 0);
    SetFocus(list);
}

void UpdateButtons(HWND dialog, const MacrosDialog* d) {
    const std::vector<int> selected = Selected(dialog);
    const size_t c = selected.size();
    const auto* view = static_cast<const views::ViewInstance*>(app::CurrentView().view);
    // Running needs exactly one macro and a current view that is not in design mode.
    const bool canRun = c == 1 && view && !(view->mode & views::kViewModeDesign);
    EnableWindow(GetDlgItem(dialog, kInMenu), c > 0);
    EnableWindow(GetDlgItem(dialog, kDelete), c > 0);
    for (int id : {kEdit, kCopy, kConvert}) EnableWindow(GetDlgItem(dialog, id), c == 1);
    EnableWindow(GetDlgItem(dialog, kRun), canRun);
    const AMacroArray* array = ArrayOf(d);
    UINT state = BST_UNCHECKED;
    for (size_t i = 0; array && i < c; ++i) {
        const Macro30* m = array->At(selected[i]);
        const UINT own = m && !(m->flags & kMacroHiddenFromMenu) ? BST_CHECKED : BST_UNCHECKED;
        // The first macro sets the state and later ones keep it only while they agree. Checked,
        // checked, unchecked ends as indeterminate, and it stays so because no single macro's
        // state equals that value.
        state = i == 0 ? own : state == own ? state : BST_INDETERMINATE;
    }
    CheckDlgButton(dialog, kInMenu, state);
}

// The stored flag is the reverse of the box: a checked box means kMacroHiddenFromMenu is clear. A
// mixed selection therefore becomes all shown on the first click and all hidden on the next.
void ToggleInMenu(HWND dialog, MacrosDialog* d) {
    // A clear or mixed box becomes set; a set one clear.
    const bool set = IsDlgButtonChecked(dialog, kInMenu) != BST_CHECKED;
    AMacroArray* array = ArrayOf(d);
    for (int n : Selected(dialog))
        if (Macro30* m = array ? array->At(n) : nullptr)
            m->flags = set ? static_cast<uint16_t>(m->flags & ~kMacroHiddenFromMenu)
                           : static_cast<uint16_t>(m->flags | kMacroHiddenFromMenu);
    MacMarkDocumentChanged(d->doc);
    UpdateButtons(dialog, d);
}

void DeleteSelected(HWND dialog, MacrosDialog* d) {
    AMacroArray* array = ArrayOf(d);
    const std::vector<int> selected = Selected(dialog);
    if (!array || selected.empty()) return;
    bool referenced = false;
    for (int n : selected) {
        MacReferenceArgument argument;
        argument.number = n;
        // One reference to one selected macro is enough, so the search is skipped after the first
        // hit. The result only changes which question is asked; both need a Yes.
        referenced = referenced || MacFindReferences(array, kRefMacro, argument) != 0;
    }
    if (app::ShowMessageId(referenced ? kMsgReferenced : kMsgDeleteMacrosAsk, MB_YESNO | MB_ICONQUESTION, {}) != IDYES) return;
    MacDeleteMacros(d->doc, selected);
    // Must follow the deletion but come before UpdateButtons, which looks up the selected numbers
    // in the shortened array.
    Refill(dialog, d, -1);
    MacMarkDocumentChanged(d->doc);
    UpdateButtons(dialog, d);
}

// New and Copy: a working macro edited as a new one.
void NewOrCopy(HWND dialog, MacrosDialog* d, bool copy) {
    AMacroArray* array = ArrayOf(d);
    if (!array) return;
    if (array->Count() > kMaxMacros) {
        app::ShowMessageId(kMsgTooMany, MB_OK | MB_ICONEXCLAMATION, {kMacroLimit});
        return;
    }
    const std::vector<int> selected = Selected(dialog);
    Macro30 working;
    // Copy without exactly one selected macro falls through to the new-macro branch.
    if (copy && selected.size() == 1 && array->At(selected[0])) {
        // Works on a copy, so editing or cancelling leaves the source macro as it is.
        working = *array->At(selected[0]);
        working.index = 0;
        char name[256] = {};
        std::snprintf(name, sizeof name, app::UtilLoadText(kStrCopyOf).c_str(), working.name.c_str());
        // The loaded text is a format that takes the source name. If the result is too long the
        // source name is kept, and MakeUniqueName below tells the two apart.
        if (std::strlen(name) <= kMacroNameMax) working.name = name;
    } else {
        working.name = app::UtilLoadText(kStrNewMacro).substr(0, kMacroNameMax);
        // A new macro starts with a step that switches to the current layout, when there is one,
        // followed by an empty step.
        MacStep view(kStepView);
        view.option = kViewSwitch;
        if (const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout))
            view.valueText = std::string(layout->name);
        working.steps.push_back(std::move(view));
        working.steps.emplace_back(kStepEmpty);
    }
    working.name = array->MakeUniqueName(working.name);
    // Passing -1 asks for a new macro. A cancelled edit returns -1 too, which makes Refill keep
    // the earlier selection.
    const int stored = MacEditMacro(d->doc, -1, &working);
    Refill(dialog, d, stored);
    UpdateButtons(dialog, d);
}

void EditSelected(HWND dialog, MacrosDialog* d) {
    const std::vector<int> selected = Selected(dialog);
    if (selected.size() != 1) return;
    const int stored = MacEditMacro(d->doc, selected[0], nullptr);
    // After a cancel the macro that was opened is selected again.
    Refill(dialog, d, stored >= 0 ? stored : selected[0]);
    UpdateButtons(dialog, d);
}

// Both ways of closing end with the same dialog result, so the choice to run travels in chosen,
// which stays -1 unless exactly one macro is selected.
void Finish(HWND dialog, MacrosDialog* d, bool run) {
    if (AMacroArray* array = ArrayOf(d)) d->doc->oldMacroCount = static_cast<uint16_t>(array->Count());
    const std::vector<int> selected = Selected(dialog);
    if (run && selected.size() == 1) d->chosen = selected[0];
    EndDialog(dialog, -1);
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG, hence the test under WM_COMMAND.
    auto* d = static_cast<MacrosDialog*>(GetPropA(dialog, app::PropName(0)));
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<MacrosDialog*>(lParam);
        SetPropA(dialog, app::PropName(0), d);
        INT tabStop = 83;
        SendMessageA(List(dialog), LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
        Refill(dialog, d, d->editAtOnce);
        UpdateButtons(dialog, d);
        // Posted rather than sent, so initialization finishes before the editor opens.
        // EditSelected then works on the row that Refill has just selected.
        if (d->editAtOnce >= 0) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kEdit, 0), 0);
        // FALSE keeps the focus Refill gave to the list; TRUE would let the dialog manager move it
        // to its default control.
        return FALSE;
    }
    case WM_COMMAND: {
        if (!d) return 0;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case kList:
            if (code == LBN_SELCHANGE) UpdateButtons(dialog, d);
            if (code == LBN_DBLCLK) EditSelected(dialog, d);
            return 1;
        case kInMenu: ToggleInMenu(dialog, d); return 1;
        case kDelete: DeleteSelected(dialog, d); return 1;
        case kNew: NewOrCopy(dialog, d, false); return 1;
        case kCopy: NewOrCopy(dialog, d, true); return 1;
        case kEdit: EditSelected(dialog, d); return 1;
        case kConvert: {
            const std::vector<int> selected = Selected(dialog);
            if (selected.size() == 1) MacToScriptDlgRun(d->doc, selected[0], dialog);
            return 1;
        }
        case kRun: Finish(dialog, d, true); return 1;
        case IDOK:
        case IDCANCEL: Finish(dialog, d, false); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}

}  // namespace

// The menu refresh is queued even when doc is null.
void MacMarkDocumentChanged(DocumentRecord* doc) {
    if (doc) doc->changedFlags |= 0x01;
    app::AppQueueMenuRefresh(0, 0);
}

void MacDeleteMacros(DocumentRecord* doc, std::vector<int> numbers) {
    AMacroArray* array = MacArray(doc);
    if (!array) return;
    std::sort(numbers.begin(), numbers.end());
    // Duplicates are dropped because a second pass with the same number would remove another macro
    // that had moved into its place.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Going down keeps the remaining numbers valid: {5, 2, 5} becomes {2, 5}, then 5 is removed
    // first and 2 still names the same macro.
    for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
        array->RemoveMacro(*n);
        // Runs after each single removal, with the same number, so the views stay in step with the
        // array before the next one goes.
        MacDeleteRenumberViews(doc, *n);
    }
}

int MacOpenMacrosDialog(DocumentRecord* doc, int n) {
    if (!doc || !app::ViewCheckDesignAccess(app::CurrentView().layout, 1)) return 0;
    // The pending record is committed first (outside design), from the
    // current view window.
    const auto* view = static_cast<const views::ViewInstance*>(app::CurrentView().view);
    // A failed commit gives up before the dialog is shown.
    if (view && !(view->mode & views::kViewModeDesign) && !app::RecCommitCurrent(1, 0)) return 0;
    if (HWND window = app::CurrentView().window) app::ViewMakeCurrent(window);
    MacrosDialog d;
    d.doc = doc;
    d.editAtOnce = n;
    DialogOpen() = true;
    // The call is modal, so the pointer to the local d stays valid for as long as the handler uses
    // it.
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kMacrosDialog,
                                                                 app::AppGetOwnerWindow(), DialogProc,
                                                                 reinterpret_cast<LPARAM>(&d));
    app::AppQueueMenuRefresh(0, 0);
    if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kNotifyPropbox, 1), 0);
    // The macro is looked up again before it is queued, so a number that no longer names one is
    // ignored.
    if (d.chosen >= 0 && MacArray(doc) && MacArray(doc)->At(d.chosen)) MacQueueRun(doc, d.chosen, nullptr);
    DialogOpen() = false;
    return static_cast<int>(result);
}

}  // namespace macros
