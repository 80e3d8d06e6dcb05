/*
 * Runs the dialog that turns one send flags word into another. MailOptionsDialog keeps the word in
 * a local record whose address the dialog stores as a window property, and the handlers reach it
 * from there. Clicks only change controls: they enable or grey what depends on them and refill the
 * save-type list. The flags are rebuilt from the controls once, on OK. Which types the list offers
 * also depends on facts about the current view, answered by installable callbacks.
 */
#include "mail_options.h"

#include <string>

#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace files {
namespace {

constexpr const char* kStateProperty = "VlmMailOptions";
// Save-type masks: types 1 and 4; types 1 to 4; types 1, 2 and 4.
constexpr uint32_t kTypesOneAndFour = 211;
// Bit n stands for type n: 223 is binary 11011111, so bits 1 to 4 are set and bit 5 is clear. Bit
// 5 is clear in all three masks, so type 5 never appears in the list; it is only the default used
// by MailOptionsResult. Bits 0, 6 and 7 are not looked at when the list is filled.
constexpr uint32_t kTypesOneToFour = 223;
constexpr uint32_t kTypesOneTwoFour = 215;
constexpr uint32_t kTypeTwo = 0x4;

MailViewFacts& Facts() {
    static MailViewFacts facts;
    return facts;
}

// Holds the entry flags while the dialog runs and the resulting flags after OK.
struct DialogData {
    uint32_t flags;
};

// Null until InitDialog has set the property, and again once WM_DESTROY has removed it.
DialogData* DataOf(HWND dialog) { return static_cast<DialogData*>(GetPropA(dialog, kStateProperty)); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Enable(HWND dialog, int id, bool on) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, on ? TRUE : FALSE);
}

bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

// The selected entry's save type, 0 without a selection.
int SelectedType(HWND dialog) {
    const LRESULT index = SendDlgItemMessageA(dialog, kMailOptSaveTypeList, CB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    // The item data is the string id, so the type does not depend on the entry's position, which
    // shifts with the types offered. Id 710 gives 714 - 710 = type 4; an error result of -1 gives
    // 0.
    const LRESULT id = SendDlgItemMessageA(dialog, kMailOptSaveTypeList, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return id > 0 ? kMailSaveTypeStringBase - static_cast<int>(id) : 0;
}

MailOptionsState ReadState(HWND dialog) {
    MailOptionsState state;
    state.attach = Checked(dialog, kMailOptAttach);
    state.secondForm = Checked(dialog, kMailOptSecondForm);
    // A greyed check box keeps its check mark, so it counts only while it is enabled.
    state.typeChosen = Enabled(dialog, kMailOptSaveTypeCheck) && Checked(dialog, kMailOptSaveTypeCheck);
    state.viewInBody = Checked(dialog, kMailOptViewInBody);
    state.selectedType = SelectedType(dialog);
    return state;
}

// Fills the save-type list for the current choices, selecting `keep` again
// when it is still offered.
void FillSaveTypes(HWND dialog, int keep) {
    const uint32_t mask = MailSaveTypeMask(DataOf(dialog)->flags, ReadState(dialog), MailViewHasRecordState(),
                                           ViewUsesJoinedTables());
    HWND list = GetDlgItem(dialog, kMailOptSaveTypeList);
    if (!list) return;
    // This also drops the selection, which is why callers read the selected type beforehand and
    // pass it as `keep`. If that type is no longer offered, nothing is selected.
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int type = 1; type <= 5; ++type) {
        if (!(mask & (1u << type))) continue;
        const int stringId = kMailSaveTypeStringBase - type;
        const std::string text = app::UtilLoadText(stringId);
        const LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index < 0) continue;
        SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(index), stringId);
        if (type == keep) SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void OnSaveTypeCheck(HWND dialog) {
    const bool on = Enabled(dialog, kMailOptSaveTypeCheck) && Checked(dialog, kMailOptSaveTypeCheck);
    Enable(dialog, kMailOptSaveTypeList, on);
    // The attach box or the form may have changed since the list was last filled, so the types are
    // worked out again.
    if (on) FillSaveTypes(dialog, SelectedType(dialog));
}

void OnAttach(HWND dialog) {
    const bool on = Checked(dialog, kMailOptAttach);
    for (int id : {kMailOptFirstForm, kMailOptSecondForm, kMailOptSaveTypeCheck}) Enable(dialog, id, on);
    // Must follow the loop: it tests whether the save-type box is enabled, which the loop has just
    // decided.
    OnSaveTypeCheck(dialog);
}

void InitDialog(HWND dialog, DialogData* data) {
    // Comes first because FillSaveTypes reads the flags through this property. The form buttons
    // are likewise set before the list is filled, since the types offered depend on them.
    SetPropA(dialog, kStateProperty, data);
    const uint32_t flags = data->flags;
    CheckDlgButton(dialog, kMailOptViewInBody, (flags & kMailViewInBody) ? BST_CHECKED : BST_UNCHECKED);
    Enable(dialog, kMailOptViewInBody, !(flags & kMailNoViewInBody));
    CheckDlgButton(dialog, kMailOptSaveTypeCheck, (flags & kMailAttachCopy) ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(dialog, kMailOptFirstForm, kMailOptSecondForm,
                     (flags & kMailSecondForm) ? kMailOptSecondForm : kMailOptFirstForm);
    FillSaveTypes(dialog, MailPreselectedType(flags));
    OnAttach(dialog);
}

INT_PTR CALLBACK MailOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: InitDialog(dialog, reinterpret_cast<DialogData*>(lParam)); return TRUE;
        case WM_COMMAND: {
            DialogData* data = DataOf(dialog);
            // Other notifications, such as a new selection in the list, need no handling; the
            // selection is read when it is needed.
            if (!data || HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case kMailOptAttach: OnAttach(dialog); return TRUE;
                case kMailOptSaveTypeCheck: OnSaveTypeCheck(dialog); return TRUE;
                case kMailOptFirstForm:
                case kMailOptSecondForm: {
                    // Switching to the first form can take the selected type away. With 3 selected
                    // and types 1 to 4 offered, the list shrinks to 1 and 4 unless the two-types
                    // rule applies, and the selection is lost.
                    const int keep = SelectedType(dialog);
                    CheckRadioButton(dialog, kMailOptFirstForm, kMailOptSecondForm, LOWORD(wParam));
                    FillSaveTypes(dialog, keep);
                    return TRUE;
                }
                case IDOK:
                    data->flags = MailOptionsResult(data->flags, ReadState(dialog));
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        }
        // Windows expects a window's properties to be removed before the window is gone.
        case WM_DESTROY: RemovePropA(dialog, kStateProperty); return FALSE;
        default: return FALSE;
    }
}

}  // namespace

void MailInstallViewFacts(const MailViewFacts& facts) { Facts() = facts; }

bool MailViewHasRecordState() {
    if (Facts().hasRecordState) return Facts().hasRecordState();
    return app::CurrentView().view != nullptr;
}

bool ViewUsesJoinedTables() { return Facts().usesJoinedTables && Facts().usesJoinedTables(); }

// Under the two-types rule the view facts play no part. Otherwise type 2 needs an attached second
// form without joined tables, and type 3 needs a record state as well; types 1 and 4 are offered
// in every case.
uint32_t MailSaveTypeMask(uint32_t entryFlags, const MailOptionsState& state, bool hasRecordState,
                          bool joinedTables) {
    if (entryFlags & kMailTwoTypesRule)
        return state.attach && !state.secondForm ? kTypesOneAndFour : kTypesOneToFour;
    const bool wholeCopy = state.attach && state.secondForm && !joinedTables;
    uint32_t mask = hasRecordState && wholeCopy ? kTypesOneToFour : kTypesOneTwoFour;
    if (!wholeCopy) mask &= ~kTypeTwo;
    return mask;
}

uint32_t MailOptionsResult(uint32_t entryFlags, const MailOptionsState& state) {
    // Of the entry flags only the two-types rule is carried over; the rest is built anew.
    uint32_t low = kMailOptionsChosen | (entryFlags & kMailTwoTypesRule);
    if (state.attach) low |= kMailAttachCopy;
    if (state.viewInBody) low |= kMailViewInBody;
    uint32_t high = 0;
    if (state.attach) {
        // A ticked box without a selected entry also falls back to the default. Attach, second
        // form, type 3 and view in body give 0xC003000E; attach alone gives 0x40050006.
        const int type = state.typeChosen && state.selectedType > 0 ? state.selectedType : kMailSaveTypeDefault;
        high = kMailSaveCopyMode | (state.secondForm ? kMailSaveSecondForm : 0) | static_cast<uint32_t>(type);
    }
    return high << 16 | low;
}

uint32_t MailOptionsDialog(uint32_t flags) {
    DialogData data{flags};
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(
        app::App().resources, kMailOptionsTemplate, app::App().mainWindow, MailOptionsDlgProc,
        reinterpret_cast<LPARAM>(&data));
    // Any result other than IDOK returns the entry flags.
    return result == IDOK ? data.flags : flags;
}

}  // namespace files
