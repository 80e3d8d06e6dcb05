// Scripted answers for modal dialogs (tests): steps registered per template
// run against the real dialog and its controls.
#include <algorithm>
#include <cctype>
#include <map>

#include "dialog_internal.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_listview.h"

namespace platform::user {
namespace {

// Keeps a process-wide registry of scripted steps, refused keys and shown keys, and plays the
// steps of a key against a live dialog. Registration and lookup build keys the same way, so a
// number and a name each find their own script. RunAnswer applies the steps in order, drains
// messages after each one and stops once the dialog has ended. How "ended" and "drain" are decided
// depends on the thread-local ownLoop: callbacks while AnswerOwnLoopDialog is running for that
// dialog, otherwise the dialog's own state and the pending messages.
struct Answers {
    std::map<std::string, std::vector<DialogStep>> steps;
    std::vector<std::string> refused;
    std::vector<std::string> shown;
};

Answers& Registry() {
    static Answers answers;
    return answers;
}

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF,
// which a plain char above 127 could give.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string NumberKey(int id) { return "#" + std::to_string(id); }

void SetListViewState(HWND list, int index, UINT state, UINT mask) {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// As a plain click on the item: focus to the list, the others deselected,
// the item selected and focused (LVN_ITEMCHANGING/LVN_ITEMCHANGED), NM_CLICK.
void SelectInListView(HWND list, int index) {
    SetFocus(list);
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    // Index -1 addresses all items at once. Only LVIS_SELECTED is in the mask, so the focused item
    // keeps its focus state here. A single-selection list drops the old selection itself.
    if (!(GetWindowLongA(list, GWL_STYLE) & LVS_SINGLESEL)) SetListViewState(list, -1, 0, LVIS_SELECTED);
    SetListViewState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    RECT label{};
    // LVM_GETITEMRECT reads the wanted part of the item from left, then overwrites the whole
    // rectangle.
    label.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&label));
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    click.hdr.code = NM_CLICK;
    click.iItem = index;
    // The click lands on the label's left edge at half height: top 20 and bottom 36 give y = 28.
    click.ptAction = POINT{label.left, (label.top + label.bottom) / 2};
    LVITEMA data{};
    data.mask = LVIF_PARAM;
    data.iItem = index;
    if (SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data))) click.lParam = data.lParam;
    SendMessageA(GetParent(list), WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

void SelectInControl(HWND control, int index) {
    // A view window that holds its list as its first child (the file
    // dialogs' shell view): the choice is made in the list.
    HWND inner = GetWindow(control, GW_CHILD);
    if (!IsClass(control, WC_LISTVIEWA) && inner && IsClass(inner, WC_LISTVIEWA)) control = inner;
    if (IsClass(control, WC_LISTVIEWA)) {
        SelectInListView(control, index);
        return;
    }
    if (IsClass(control, "COMBOBOX")) {
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL sends no notification by itself, so the parent is told here.
        NotifyParent(control, CBN_SELCHANGE);
        return;
    }
    SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL is silent too. The notification goes out only with LBS_NOTIFY, since a list box
    // without that style does not report selection changes.
    if (GetWindowLongA(control, GWL_STYLE) & LBS_NOTIFY) NotifyParent(control, LBN_SELCHANGE);
}

// A control of the dialog, or of the current page when the dialog is a
// property sheet.
HWND AnswerControl(HWND dialog, int id) {
    // The dialog itself is searched first, so an id found both there and on the page resolves to
    // the dialog's control.
    if (HWND control = GetDlgItem(dialog, id)) return control;
    HWND page = PropertySheetPage(dialog);
    return page ? GetDlgItem(page, id) : nullptr;
}

}  // namespace

// MAKEINTRESOURCE(101) gives "#101", the name "about" gives "ABOUT", and null gives an empty key.
// The string "#101" yields the same key as the number 101.
std::string DialogKey(LPCSTR name) {
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return NumberKey(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
    return Upper(name);
}

bool DialogRefused(const std::string& key) {
    auto& r = Registry().refused;
    return std::find(r.begin(), r.end(), key) != r.end();
}

void NoteDialogShown(const std::string& key) { Registry().shown.push_back(key); }

bool AnswerRegistered(const std::string& key) { return Registry().steps.count(key) != 0; }

namespace {
// The dialog whose answers run in its owner's loop, while they run.
struct OwnLoop {
    HWND dialog = nullptr;
    // Both pointers borrow the arguments of AnswerOwnLoopDialog and are valid only while that call
    // runs.
    const std::function<bool()>* ended = nullptr;
    const std::function<void()>* pump = nullptr;
};
thread_local OwnLoop ownLoop;

bool InOwnLoop(HWND dialog) { return ownLoop.dialog && ownLoop.dialog == dialog; }

bool Ended(HWND dialog) {
    // IsWindow comes first, so the owner's callback is not asked about a window that is already
    // gone.
    if (InOwnLoop(dialog)) return !IsWindow(dialog) || (*ownLoop.ended)();
    return DialogEnded(dialog);
}

void Pump(HWND dialog) {
    if (InOwnLoop(dialog)) (*ownLoop.pump)();
    else PumpPendingMessages();
}
}  // namespace

// Callers check AnswerRegistered first: operator[] would insert an empty entry for an unknown key,
// which would then count as registered.
void RunAnswer(const std::string& key, HWND dialog) {
    std::vector<DialogStep> steps = Registry().steps[key];  // a step may register answers itself
    for (const DialogStep& step : steps) {
        // Checked before each step, so the steps left over are dropped once one of them closes the
        // dialog.
        if (Ended(dialog)) break;
        step.apply(dialog);
        Pump(dialog);
    }
}

}  // namespace platform::user

using namespace platform::user;

namespace platform {

DialogStep DialogStep::SetText(int id, std::string text) {
    return {[id, text](HWND d) {
        if (HWND control = AnswerControl(d, id)) SetWindowTextA(control, text.c_str());
    }};
}

// BM_SETCHECK sets the given state without notifying anyone, so BN_CLICKED is sent by hand. A
// missing control makes the step do nothing.
DialogStep DialogStep::Check(int id, UINT state) {
    return {[id, state](HWND d) {
        HWND control = AnswerControl(d, id);
        if (!control) return;
        SendMessageA(control, BM_SETCHECK, state, 0);
        NotifyParent(control, BN_CLICKED);
    }};
}

DialogStep DialogStep::Select(int id, int index) {
    return {[id, index](HWND d) {
        if (HWND control = AnswerControl(d, id)) SelectInControl(control, index);
    }};
}

DialogStep DialogStep::Press(int id) {
    return {[id](HWND d) {
        HWND control = AnswerControl(d, id);
        // A disabled button is skipped, as a real click would have no effect on it.
        if (control && IsWindowEnabled(control)) SendMessageA(control, BM_CLICK, 0, 0);
    }};
}

DialogStep DialogStep::Key(int virtualKey) {
    return {[virtualKey](HWND d) {
        HWND focus = GetFocus();
        // The key goes to the focused control if it lies inside the dialog, else to the dialog
        // window itself.
        HWND target = focus && IsChild(d, focus) ? focus : d;
        if (InOwnLoop(d)) {
            // Through the owner's loop, as a real key would come.
            PostMessageA(target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
            Pump(d);
            // The key-up is dropped when the key-down ended the dialog or moved the focus, because
            // target would no longer be the right receiver.
            if (Ended(d) || GetFocus() != target) return;
            PostMessageA(target, WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001u));
            Pump(d);
            return;
        }
        MSG down{target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1, 0, {}};
        // Handed straight to the dialog's keyboard handling without passing through the message
        // queue.
        IsDialogMessageA(d, &down);
        if (DialogEnded(d) || GetFocus() != target) return;  // the key moved on or closed the dialog
        MSG up{target, WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001u), 0, {}};
        IsDialogMessageA(d, &up);
    }};
}

DialogStep DialogStep::Run(std::function<void(HWND)> action) { return {std::move(action)}; }

PLATFORM_API void AnswerDialog(int templateId, std::vector<DialogStep> steps) {
    // A later registration for the same key replaces the earlier steps instead of adding to them.
    Registry().steps[NumberKey(templateId)] = std::move(steps);
}

PLATFORM_API void AnswerDialog(const char* templateName, std::vector<DialogStep> steps) {
    Registry().steps[DialogKey(templateName)] = std::move(steps);
}

PLATFORM_API bool AnswerOwnLoopDialog(int templateId, HWND dialog, const std::function<bool()>& ended,
                                      const std::function<void()>& pump) {
    const std::string key = NumberKey(templateId);
    // Noted before the check below, so the dialog is listed as shown even when false is returned.
    NoteDialogShown(key);
    if (!dialog || !AnswerRegistered(key)) return false;
    // Saved and put back at the end, so a step that opens another such dialog leaves this one's
    // callbacks in force afterwards.
    OwnLoop outer = ownLoop;
    ownLoop = OwnLoop{dialog, &ended, &pump};
    pump();
    RunAnswer(key, dialog);
    if (IsWindow(dialog)) pump();
    ownLoop = outer;
    return true;
}

PLATFORM_API void RefuseDialog(int templateId) { Registry().refused.push_back(NumberKey(templateId)); }

// Assigning a fresh object drops steps, refusals and the shown list together.
PLATFORM_API void ClearDialogAnswers() { Registry() = Answers{}; }

PLATFORM_API std::vector<std::string> DialogsShown() { return Registry().shown; }

}  // namespace platform
