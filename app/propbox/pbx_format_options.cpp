// The format-options window of the Propbox's format panel.
#include "pbx_format_options.h"

#include <algorithm>
#include <string>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "fmt_controls.h"
#include "neighbours.h"
#include "pbx_binding.h"
#include "pbx_target.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace pbx {
namespace {

// The control ids below are used on both the panel and this window, which lets one id address the
// matching control on either side.
constexpr int kClock24 = 110, kClock12 = 111;
constexpr int kSuffix1 = 112, kSuffix2 = 113, kSeparator = 118;
constexpr int kSample = 116, kApply = 149, kPattern = 152, kDescription = 153;
constexpr int kSuffix1Label = 159, kSuffix2Label = 160;
constexpr int kHelpButton = 11;
constexpr int kPatternLimit = 49;
constexpr int kTimeControls[] = {kClock24, kClock12, kSuffix1, kSuffix2, kSeparator, kSuffix1Label, kSuffix2Label};
constexpr int kTimeTexts[] = {kSuffix1, kSuffix2, kSeparator};
constexpr int kPatternTexts[] = {kPattern, kDescription};
constexpr char kStateProperty[] = "VlmFormatOptionsState";

// What the window keeps while it is open.
struct OptionsState {
    // The format panel this window edits; changes go into its controls as they are made.
    HWND panel = nullptr;
    // The window procedure that was in place before the subclassing; null until Init has stored
    // it.
    WNDPROC base = nullptr;
    int savedKind = 0;
    // False when the target gave no choice at opening; Cancel then writes none back.
    bool choiceSaved = false;
    intptr_t savedChoice = 0;
    std::string savedTexts[3];  // the time texts, or the pattern texts
    bool timeKind = false;
    // While a quoted text is being typed into the pattern: the kind and
    // choice to put back once the quotes balance.
    bool remembering = false;
    int rememberedKind = 0;
    bool rememberedChoiceValid = false;
    intptr_t rememberedChoice = 0;
    // Set while CopyFromPanel writes the controls, so that the change notifications this causes
    // are not sent back to the panel as if the user had typed.
    bool copying = false;
};

// Outlives the window, so only the first opening is centred.
bool& PlacedOnce() {
    static bool placed = false;
    return placed;
}

// Null before Init attaches the property and after WM_DESTROY removes it; callers must check.
OptionsState* StateOf(HWND dialog) { return static_cast<OptionsState*>(GetPropA(dialog, kStateProperty)); }

// Returns at most 255 characters; longer text is cut off.
std::string ItemText(HWND window, int id) {
    char text[256] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// Relies on the kind radios having consecutive ids. The result is 0 when none is checked, which
// SetKind takes as nothing to do.
int CheckedKind(HWND panel) {
    for (int id = kFormatKindNone; id <= kFormatKindText; ++id)
        if (IsDlgButtonChecked(panel, id) == BST_CHECKED) return id;
    return 0;
}

// The panel's format choice through the Propbox's get dispatch; false when
// the target gives none.
bool ReadChoice(intptr_t* value) {
    // The state goes in as a plain value, and a different state afterwards means there is no value
    // to use. The output is left untouched in that case.
    QruiValueRecord record;
    record.id = kPropFormatChoice;
    record.state = kQruiValue;
    Request request{&record, kQruiValue};
    PbxGetValue(request);
    if (record.state != kQruiValue) return false;
    *value = record.value;
    return true;
}

void WriteChoice(intptr_t value) {
    QruiValueRecord record;
    record.id = kPropFormatChoice;
    record.state = kQruiValue;
    record.value = value;
    Request request{&record, kQruiValue};
    PbxSetProperty(request);
}

void SetKind(HWND panel, int kind) {
    if (kind) CheckRadioButton(panel, kFormatKindNone, kFormatKindText, kind);
}

// The fallback serves both a missing string resource and an empty one.
std::string LabelText(int id, const char* fallback) {
    char text[64] = {};
    if (LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text) <= 0 || !text[0]) return fallback;
    return text;
}

// Copies what the panel shows into the window's controls.
void CopyFromPanel(HWND dialog, OptionsState* s) {
    s->copying = true;
    s->timeKind = CheckedKind(s->panel) == kFormatKindTime;
    for (int id : kTimeControls) ShowWindow(GetDlgItem(dialog, id), s->timeKind ? SW_SHOW : SW_HIDE);
    for (int id : kPatternTexts) ShowWindow(GetDlgItem(dialog, id), s->timeKind ? SW_HIDE : SW_SHOW);
    if (s->timeKind) {
        for (int id : kTimeTexts) SetDlgItemTextA(dialog, id, ItemText(s->panel, id).c_str());
        // A 24-hour clock has a single suffix, so the second field loses its label and is
        // disabled; a 12-hour clock uses the two fields for AM and PM.
        const bool clock24 = IsDlgButtonChecked(s->panel, kClock24) == BST_CHECKED;
        CheckRadioButton(dialog, kClock24, kClock12, clock24 ? kClock24 : kClock12);
        if (clock24) {
            SetDlgItemTextA(dialog, kSuffix1Label, LabelText(IDS_FMT_OPTIONS_24H_SUFFIX, "24H Suffix").c_str());
            SetDlgItemTextA(dialog, kSuffix2Label, "");
        } else {
            SetDlgItemTextA(dialog, kSuffix1Label, LabelText(IDS_FMT_OPTIONS_AM_SUFFIX, "AM Suffix").c_str());
            SetDlgItemTextA(dialog, kSuffix2Label, LabelText(IDS_FMT_OPTIONS_PM_SUFFIX, "PM Suffix").c_str());
        }
        EnableWindow(GetDlgItem(dialog, kSuffix2), !clock24);
    } else {
        for (int id : kPatternTexts) SetDlgItemTextA(dialog, id, ItemText(s->panel, id).c_str());
    }
    SetDlgItemTextA(dialog, kSample, ItemText(s->panel, kSample).c_str());
    s->copying = false;
}

void Refresh() { PbxRefresh(); }

// The panel applies its controls (its OK-less apply), then hears of the
// control that changed.
void ApplyToPanel(HWND panel, int changedId, int code) {
    // SendMessage returns only after the panel has handled the click, so callers can read the
    // panel's new sample right away. A changed id of 0 skips the second message.
    SendMessageA(panel, WM_COMMAND, MAKEWPARAM(kApply, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, kApply)));
    if (changedId)
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(changedId, code),
                     reinterpret_cast<LPARAM>(GetDlgItem(panel, changedId)));
}

void CentreOn(HWND dialog, HWND over) {
    RECT mine{}, theirs{};
    if (!over || !GetWindowRect(dialog, &mine) || !GetWindowRect(over, &theirs)) return;
    // If the other window spans 100 to 500 and this one is 200 wide, the left edge becomes 100 +
    // (400 - 200) / 2 = 200.
    const int width = mine.right - mine.left, height = mine.bottom - mine.top;
    SetWindowPos(dialog, nullptr, theirs.left + (theirs.right - theirs.left - width) / 2,
                 theirs.top + (theirs.bottom - theirs.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Subclass procedure that answers the kind query and otherwise passes messages on to the saved
// procedure. Without state or a saved procedure it falls back to the default processing.
LRESULT CALLBACK OptionsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OptionsState* s = StateOf(window);
    if (!s || !s->base) return DefWindowProcA(window, message, wParam, lParam);
    // The offset keeps the answer from being 0: the number kind gives 1104, and no checked kind
    // gives 1000.
    if (message == kMsgFormatOptionsKind) return CheckedKind(s->panel) + 1000;
    // Raises the window within its z-order without moving, sizing or consuming the message, which
    // still reaches the base procedure.
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return CallWindowProcA(s->base, window, message, wParam, lParam);
}

void Init(HWND dialog, OptionsState* s) {
    // The property must be attached before the subclassing, because OptionsWindowProc finds its
    // state and the base procedure through it.
    SetPropA(dialog, kStateProperty, s);
    s->base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OptionsWindowProc)));
    // Everything Cancel needs is read from the panel here, before the user can change anything
    // through this window.
    s->savedKind = CheckedKind(s->panel);
    s->choiceSaved = ReadChoice(&s->savedChoice);
    s->timeKind = s->savedKind == kFormatKindTime;
    const int* ids = s->timeKind ? kTimeTexts : kPatternTexts;
    const size_t count = s->timeKind ? std::size(kTimeTexts) : std::size(kPatternTexts);
    for (size_t i = 0; i < count; ++i) s->savedTexts[i] = ItemText(s->panel, ids[i]);
    // The limit holds for typing and pasting; text set by the program is not cut by it.
    SendDlgItemMessageA(dialog, kPattern, EM_LIMITTEXT, kPatternLimit, 0);
    CopyFromPanel(dialog, s);
    if (!PlacedOnce()) {
        CentreOn(dialog, Bound().window);
        PlacedOnce() = true;
    }
}

// Undoes the edits already made in the panel: first the kind, then the choice if one was read,
// then the texts saved by Init. The refresh comes last so that it shows the restored state.
void Cancel(HWND dialog, OptionsState* s) {
    SetKind(s->panel, s->savedKind);
    if (s->choiceSaved) WriteChoice(s->savedChoice);
    const int* ids = s->timeKind ? kTimeTexts : kPatternTexts;
    const size_t count = s->timeKind ? std::size(kTimeTexts) : std::size(kPatternTexts);
    for (size_t i = 0; i < count; ++i) SetDlgItemTextA(s->panel, ids[i], s->savedTexts[i].c_str());
    Refresh();
    EndDialog(dialog, IDCANCEL);
}

// The pattern typed here goes to the panel; an open quote keeps the kind
// and choice the panel had, put back once the quote is closed.
void PatternChanged(HWND dialog, OptionsState* s) {
    const std::string text = ItemText(dialog, kPattern);
    // An odd number of quotes means one is still open: 0 "k has one and is open, 0 "km" has two
    // and is closed.
    const bool open = std::count(text.begin(), text.end(), '"') % 2 != 0;
    // Only the first edit with an open quote records the kind and choice. Later keystrokes must
    // not overwrite them, since the panel may have reacted to the unfinished text by then.
    if (open && !s->remembering) {
        s->remembering = true;
        s->rememberedKind = CheckedKind(s->panel);
        s->rememberedChoiceValid = ReadChoice(&s->rememberedChoice);
    }
    SetDlgItemTextA(s->panel, kPattern, text.c_str());
    SendMessageA(s->panel, WM_COMMAND, MAKEWPARAM(kPattern, EN_CHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(s->panel, kPattern)));
    // This has to follow the panel's own handling of the change, which could otherwise replace the
    // kind and choice put back here.
    if (!open && s->remembering) {
        s->remembering = false;
        SetKind(s->panel, s->rememberedKind);
        if (s->rememberedChoiceValid) WriteChoice(s->rememberedChoice);
    }
    SetDlgItemTextA(dialog, kSample, ItemText(s->panel, kSample).c_str());
    Refresh();
}

// Returns TRUE for commands handled here and FALSE for the rest, including notifications caused by
// CopyFromPanel.
BOOL OnCommand(HWND dialog, OptionsState* s, int id, int code) {
    switch (id) {
        case IDOK:
            // The edits have already reached the panel as they were made, so OK has nothing to
            // transfer; it closes this window and hides the panel.
            EndDialog(dialog, IDOK);
            ShowWindow(s->panel, SW_HIDE);
            return TRUE;
        case IDCANCEL: Cancel(dialog, s); return TRUE;
        case kHelpButton:
            // Posted, not sent, so this handler returns before the main window deals with the help
            // command.
            PostMessageA(app::App().mainWindow, WM_COMMAND, kCmdFormatOptionsHelp, 0);
            return TRUE;
        case kClock24:
        case kClock12:
            if (s->copying) return FALSE;
            // CheckRadioButton sends no click notification, so the panel is told of the new clock
            // by the message that follows.
            CheckRadioButton(s->panel, kClock24, kClock12, id);
            SendMessageA(s->panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(s->panel, id)));
            ApplyToPanel(s->panel, 0, 0);
            Refresh();
            // The clock decides the suffix labels and whether the second field is enabled, so the
            // whole window is copied again.
            CopyFromPanel(dialog, s);
            return TRUE;
        case kSuffix1:
        case kSuffix2:
        case kSeparator: {
            if (code != EN_CHANGE || s->copying) return FALSE;
            SetDlgItemTextA(s->panel, id, ItemText(dialog, id).c_str());
            ApplyToPanel(s->panel, id, EN_CHANGE);
            // Only the sample is read back; rewriting the field being typed in would disturb the
            // caret.
            SetDlgItemTextA(dialog, kSample, ItemText(s->panel, kSample).c_str());
            Refresh();
            return TRUE;
        }
        case kPattern:
            if (code != EN_CHANGE || s->copying) return FALSE;
            PatternChanged(dialog, s);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK PbxFormatOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The kit's default processing calls back in: that call is not ours.
    if (app::DialogKitServices* kit = app::Neighbour().dialogs; kit && kit->defaultProcessing) {
        // The flag is good for one call, so it is cleared here and the next message is processed
        // normally.
        kit->defaultProcessing = false;
        return 0;
    }
    switch (message) {
        case WM_INITDIALOG:
            // The creation parameter is the state owned by PbxRunFormatOptions; without it the
            // window stays unattached and its commands are ignored.
            if (auto* s = reinterpret_cast<OptionsState*>(lParam)) Init(dialog, s);
            return TRUE;
        case WM_COMMAND: {
            // Controls can send notifications before WM_INITDIALOG has attached the state, and
            // those are left unhandled.
            OptionsState* s = StateOf(dialog);
            return s ? OnCommand(dialog, s, LOWORD(wParam), HIWORD(wParam)) : FALSE;
        }
        case WM_DESTROY:
            // The old procedure goes back before the property is removed, so messages that arrive
            // later no longer pass through OptionsWindowProc.
            if (OptionsState* s = StateOf(dialog); s && s->base)
                SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->base));
            RemovePropA(dialog, kStateProperty);
            return FALSE;
        default: return FALSE;
    }
}

// Opens the options window for a panel and returns the dialog's result, or -1 when the panel is
// not a live window or the dialog service is absent.
INT_PTR PbxRunFormatOptions(HWND panel) {
    if (!panel || !IsWindow(panel) || !app::Neighbour().dialogs) return -1;
    // The window keeps a pointer to this local, so the dialog call must not return before the
    // window is gone.
    OptionsState state;
    state.panel = panel;
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_FORMAT_OPTIONS, app::AppGetOwnerWindow(),
                                                 PbxFormatOptionsDlgProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace pbx
